#pragma once
// The user database's PARAMETERS rows for the pages that edit them, in a transaction of
// their own.

#include <memory>

#include "app/uDataModule_Ancestor.h"

class TIBQuery;
class TIBTransaction;
class TIBUpdateSQL;

class TDataModule_Parameters : public TDataModule_Ancestor {
 public:
  explicit TDataModule_Parameters(QObject* owner = nullptr);
  // Adds the module to the objects start-up makes (uStartupRegistry.h).
  static void Register();
  // Commits IBTransaction_Parameters when it is still running.
  ~TDataModule_Parameters() override;

  TIBQuery* IBQuery_Parameters;
  TIBTransaction* IBTransaction_Parameters;

 private:
  std::unique_ptr<TIBTransaction> transaction_;
  std::unique_ptr<TIBUpdateSQL> update_;
};

extern TDataModule_Parameters* DataModule_Parameters;
