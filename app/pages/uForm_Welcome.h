// The welcome page (where the work starts and returns), the first-run page (records the
// company and its first user) and the change-user dialog of the project page, with the two
// routines several pages share: releasing the current project and remembering the user.
#pragma once

#include <QPointer>
#include <QTimer>

#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Ancestor.h"

class QLabel;
class QProgressDialog;
class TAA_ButtonEx;
class TAA_DBEdit;
class TAA_DBGrid;
class TAA_DBLookupComboBox;
class TDataModule_Identification;
class TDataSource;

// Ends the project lock, commits the open transactions of both databases and closes the
// selection: afterwards no project is open here.
void ReleaseCurrentProject();
// Remembers the identification module's current user as the last identified one.
void StoreCurrentUser();
// Registry key of the last identified user (values "Name" and "FirstName").
extern const char* const CurrentUserKey;

class TForm_Welcome : public TForm_Main {
 public:
  explicit TForm_Welcome(QWidget* parent = nullptr);
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TAA_ButtonEx* AA_Button_New_Project;
  TAA_ButtonEx* AA_Button_Open_Project;
  TAA_ButtonEx* AA_Button_EditCompany;
  TAA_ButtonEx* AA_Button_Parameters;
  TAA_ButtonEx* AA_Button_Choose_Language;
  TAA_ButtonEx* AA_Button_User_Manual;
  QLabel* Label_YBX_Version;
  QLabel* PJHotLabel_License;
  QProgressDialog* JvProgressDialog_Translation;
  QTimer Timer_Translation;

  void FormCreate() override;
  void EnterPage() override;
  void FormResize() override;
  void PreparePage();
  void UpdateOpenButton();

  void NewProjectClick();
  void OpenProjectClick();
  void EditCompanyClick();
  void ParametersClick();
  void ChooseLanguageClick();
  void UserManualClick();
  void LicenseClick();
  // Changes the program's language (the language dialog's follow-up once the user confirmed).
  void ChangeLanguage(const QString& code, int languageId, bool translateReference);

  // The licence document of a language in the folder: "LICENSE_<code>.pdf" for a code of two
  // capital letters when it exists, else "LICENSE_EN.pdf"; empty when that is missing too.
  static QString LicenseFile(const QString& folder, const QString& languageCode);

 private:
  TFormTexts texts_{QStringLiteral("TForm_Welcome")};
};
extern QPointer<TForm_Welcome> Form_Welcome;

class TForm_First_Run : public TForm_Main {
 public:
  explicit TForm_First_Run(QWidget* parent = nullptr);
  // Frees the data sources while the page is whole: their controls report to it as they let go.
  ~TForm_First_Run() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TDataSource* DataSource_Company;
  TDataSource* DataSource_User;
  QLabel* Label_Heading;
  QLabel* Label_Company;
  QLabel* Label_User;
  QLabel* Label_Mandatory;
  TAA_DBEdit* AA_DBEdit_Company;
  TAA_DBEdit* AA_DBEdit_Address;
  TAA_DBEdit* AA_DBEdit_Postal_Code;
  TAA_DBEdit* AA_DBEdit_City;
  TAA_DBLookupComboBox* AA_DBLookupComboBox_Country;
  TAA_DBEdit* AA_DBEdit_Name;
  TAA_DBEdit* AA_DBEdit_First_Name;
  TAA_DBEdit* AA_DBEdit_JobTitle;
  TAA_DBEdit* AA_DBEdit_Phone_Number;
  TAA_DBEdit* AA_DBEdit_Fax_Number;
  TAA_DBEdit* AA_DBEdit_Email;
  TAA_DBLookupComboBox* AA_DBLookupComboBox_TypeOfUser;

  void FormCreate() override;
  void EnterForward() override;
  bool Leave(bool forward) override;
  void NextClick(QObject* sender) override;

 private:
  void bindSources(bool bound);
  TFormTexts texts_{QStringLiteral("TForm_First_Run")};
};
extern QPointer<TForm_First_Run> Form_First_Run;

class TForm_Change_User : public TForm_Ancestor_Modal {
 public:
  explicit TForm_Change_User(QWidget* parent = nullptr);
  ~TForm_Change_User() override;

  TDataModule_Identification* DataModule;  // private, owned by the dialog
  TDataSource* DataSource_Users;
  TAA_DBGrid* AA_DBGrid_Users;
  TAA_DBEdit* AA_DBEdit_Name;
  TAA_DBEdit* AA_DBEdit_First_Name;
  TAA_DBEdit* AA_DBEdit_Function;
  TAA_DBEdit* AA_DBEdit_Phone_Number;
  TAA_DBEdit* AA_DBEdit_Fax_Number;
  TAA_DBEdit* AA_DBEdit_Email;
  TAA_DBLookupComboBox* AA_DBLookupComboBox_TypeOfUser;
  TAA_ButtonEx* AA_ButtonEx_New_User;
  TAA_ButtonEx* AA_ButtonEx_Delete_User;

  void FormCreate() override;
  void done(int result) override;
  bool Save(bool forward) override;
  void NewUserClick();
  void DeleteUserClick();

 private:
  int closing_ = 0;
  TFormTexts texts_{QStringLiteral("TForm_Change_User")};
};
