#pragma once
// The program's reference catalogue and an empty user database made by the test, with the
// reference and selection data modules created on them as start-up does; the selection
// services answer revision 1. A fixture fills the user database, then creates the modules.
#include <memory>

#include "app/uDataModule_Reference.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/AppDbFixture.h"

namespace qvtest {

class SelectionModulesTest : public AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    refPath = CreateReferenceDatabase();
    userPath = CreateUserDatabase();
    ASSERT_FALSE(HasFailure());
    savedServices = SelectionServices();
    SelectionServices().CurrentRevisionId = [] { return 1; };
  }
  void TearDown() override {
    sel.reset();
    DataModule_Selection = nullptr;
    reference.reset();
    DataModule_Reference = nullptr;
    SelectionServices() = savedServices;
    AppDbTest::TearDown();
  }

  void CreateModules() {
    Connect(dm->IBDatabase_Reference, refPath);
    Connect(dm->IBDatabase_User, userPath);
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
    sel = std::make_unique<TDataModule_Selection>();
    DataModule_Selection = sel.get();
  }
  // Opens revision 1's selection and loads it.
  void LoadSelection() {
    sel->IBQ_Selection->Close();
    sel->IBQ_Selection->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(1);
    sel->IBQ_Selection->Open();
    sel->LoadSelection(1);
  }

  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TDataModule_Selection> sel;
  TSelectionServices savedServices;
};

}  // namespace qvtest
