// The project page (the current project, its user and its revisions; the project stays locked
// against other workstations while it is open here) and the end-of-project page.
#pragma once

#include <QPointer>

#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Ancestor.h"

class QLabel;
class QRadioButton;
class TAA_ButtonEx;
class TAA_DBDateTimePicker;
class TAA_DBEdit;
class TAA_DBGrid;
class TAA_DBMemo;
class TDataSource;

class TForm_Project : public TForm_Main {
 public:
  explicit TForm_Project(QWidget* parent = nullptr);
  // Frees the data sources while the page is whole: their controls report to it as they let go.
  ~TForm_Project() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TDataSource* DataSource_Project_Form;
  TDataSource* DataSource_User;
  TDataSource* DataSource_Revision;
  TDataSource* DataSource_Company;
  TAA_DBEdit* AA_DBEdit_Project_Name;
  TAA_DBEdit* AA_DBEdit_Address;
  TAA_DBEdit* AA_DBEdit_Postal_Code;
  TAA_DBEdit* AA_DBEdit_City;
  TAA_DBEdit* AA_DBEdit_Name;
  TAA_DBEdit* AA_DBEdit_First_Name;
  TAA_DBEdit* AA_DBEdit_Phone_Number;
  TAA_DBEdit* AA_DBEdit_Fax_Number;
  TAA_DBEdit* AA_DBEdit_Job_Title;
  TAA_DBEdit* AA_DBEdit_Email;
  TAA_DBGrid* AA_DBGrid_Revision;
  TAA_DBEdit* AA_DBEdit_Label;
  TAA_DBDateTimePicker* AA_DBDateTimePicker_Date;
  TAA_DBEdit* AA_DBEdit_Customer;
  TAA_DBMemo* AA_DBMemo_Description;
  QRadioButton* AA_RadioButton_Status_Project;
  QRadioButton* AA_RadioButton_Status_Execution;
  TAA_ButtonEx* AA_ButtonEx_ChangeUser;
  TAA_ButtonEx* AA_ButtonEx_Delete_Project;
  TAA_ButtonEx* AA_ButtonEx_Import_Project;
  TAA_ButtonEx* AA_ButtonEx_Export_Project;
  TAA_ButtonEx* AA_ButtonEx_Duplicate_Project;
  TAA_ButtonEx* AA_ButtonEx_Print_Revision;
  TAA_ButtonEx* AA_ButtonEx_New_Revision;
  TAA_ButtonEx* AA_ButtonEx_Delete_Revision;
  TAA_ButtonEx* AA_ButtonEx_Import_Revision;
  TAA_ButtonEx* AA_ButtonEx_Export_Revision;
  TAA_ButtonEx* AA_ButtonEx_Duplicate_Revision;

  void FormCreate() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;

  void LoadProject();
  void RevisionChange();
  void AddRevision();
  void DeleteRevision();
  void DeleteProject();
  void ChangeUser();
  void PrintRevision();
  // level 0 the project, 1 the current revision; operation 0 import, 1 export, 2 duplicate.
  void Exchange(int level, int operation);
  void SetStatus(int status);

 private:
  void bindSources(bool bound);
  // Makes a new project with its first revision, both or neither (see LoadProject).
  void createProject();
  // Appends a revision and stores it unless the project row is still being inserted; commits
  // nothing.
  void appendRevision();
  void showProjectButtons(bool visible);
  void setNextEnabled(bool enabled);
  bool loading_ = false;
  TFormTexts texts_{QStringLiteral("TForm_Project")};
};
extern QPointer<TForm_Project> Form_Project;

class TForm_Project_End : public TForm_Main {
 public:
  explicit TForm_Project_End(QWidget* parent = nullptr);
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TAA_ButtonEx* AA_Button_Print_Revision_Number;
  TAA_ButtonEx* AA_Button_Go_To_Welcome;
  QLabel* Label_End;

  void FormCreate() override;
  void EnterPage() override;
  void FormResize() override;

 private:
  TFormTexts texts_{QStringLiteral("TForm_Project_End")};
};
extern QPointer<TForm_Project_End> Form_Project_End;
