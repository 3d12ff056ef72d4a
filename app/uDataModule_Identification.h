#pragma once
// The company recorded in the user database and its users, for the first-run, company
// and change-user pages.

#include <QString>

#include <functional>
#include <memory>

#include "app/uDataModule_Ancestor.h"
#include "platform/data/DB.h"

class TIBQuery;
class TIBTransaction;
class TIBUpdateSQL;

class TDataModule_Identification : public TDataModule_Ancestor {
 public:
  // With open: opens IBQuery_Company and applies the language.
  explicit TDataModule_Identification(QObject* owner = nullptr, bool open = true);
  // Adds the module to the objects start-up makes (uStartupRegistry.h).
  static void Register();
  // Commits the users' transaction when it is still running.
  ~TDataModule_Identification() override;

  TIBQuery* IBQuery_Company;  // in DataModule_Main's user transaction
  TIBQuery* IBQuery_User;     // in IBTransaction_User below
  TIBTransaction* IBTransaction_User;

  void IBQuery_UserNewRecord();
  // A user still named by a project cannot be deleted: the user is told and the delete
  // aborted silently; other errors take their course.
  void IBQuery_UserDeleteError(EDatabaseError& error, TDataAction& action);

  // CU_CODE of the company's current row; empty when there is none.
  QString CompanyCountryCode() const;

 private:
  std::unique_ptr<TIBTransaction> userTransaction_;
  std::unique_ptr<TIBUpdateSQL> companyUpdate_, userUpdate_;
};

extern TDataModule_Identification* DataModule_Identification;

// Shows an error message with an OK button; the user interface sets it, the default
// writes to the program's log output.
