// The open-project page: finds projects by name, customer, revision dates and status, opens the
// chosen one on the project page under the lock, and creates, deletes, imports, exports or
// duplicates projects.
#pragma once

#include <QDate>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Ancestor.h"

class QLineEdit;
class QRadioButton;
class TAA_ButtonEx;
class TAA_DBDateTimePicker;
class TAA_DBGrid;
class TDataModule_Project;
class TDataSource;
class TEntryLineEdit;
class TIBQuery;

// The search of the open-project page: the statement and its parameters (texts and dates are
// always bound, never written into the statement).
struct TProjectSearch {
  QString SQL;
  QVariantMap Params;
};
// status: -1 any, 0 quotation, 1 order.
TProjectSearch BuildProjectSearch(const QString& name, const QString& customer, const QDate& from, const QDate& to,
                                  int status);

class TForm_Open_Project : public TForm_Main {
 public:
  explicit TForm_Open_Project(QWidget* parent = nullptr);
  // Frees the data sources while the page is whole: their controls report to it as they let go.
  ~TForm_Open_Project() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TDataModule_Project* DataModule;  // private: its search query and lock test
  TDataSource* DataSource_Search;
  TEntryLineEdit* Edit_Search_Name;
  TEntryLineEdit* Edit_Search_Customer;
  TAA_DBDateTimePicker* AA_DBDateTimePicker_Date1;
  TAA_DBDateTimePicker* AA_DBDateTimePicker_Date2;
  QRadioButton* AA_RadioButton_Status_Unknown;
  QRadioButton* AA_RadioButton_Status_Project;
  QRadioButton* AA_RadioButton_Status_Execution;
  TAA_ButtonEx* AA_Button_Search;
  TAA_DBGrid* AA_DBGrid_Search;
  TAA_ButtonEx* AA_ButtonEx_New_Project;
  TAA_ButtonEx* AA_ButtonEx_Delete_Project;
  TAA_ButtonEx* AA_ButtonEx_Import_Project;
  TAA_ButtonEx* AA_ButtonEx_Export_Project;
  TAA_ButtonEx* AA_ButtonEx_Duplicate_Project;
  QTimer Timer_SetFocus;

  void FormCreate() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;
  bool PageKeyPress(QKeyEvent* event) override;
  void FormResize() override;

  void PreparePage();
  void Timer_SetFocusTimer();
  void BuildSearch();
  // Runs the search with a new statement or the same one again, keeping the project of the key
  // (0: the current row's) current when it is still found.
  void RunSearch(const TProjectSearch* statement, int key);
  void NewProject();
  void DeleteProject();
  void Exchange(int operation);

 private:
  TIBQuery* search() const;
  bool hasResult() const;
  void setNextEnabled(bool enabled);
  TFormTexts texts_{QStringLiteral("TForm_Open_Project")};
};
extern QPointer<TForm_Open_Project> Form_Open_Project;
