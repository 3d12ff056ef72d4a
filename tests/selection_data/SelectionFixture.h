#pragma once
// The program's reference catalogue and a user database holding one project with a
// selection: rooms "Office" (two lines of a VRF category), "Shop" (a packaged line, its
// unit count 0), "Store" (no line) and "Hall" (a VRF line), groupings 1 and 2. The
// reference and selection data modules are created on them as start-up does.
#include <QStringList>

#include <memory>

#include "app/uDataModule_Reference.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace qvtest {

class SelectionTest : public AppDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the modules on the databases; called by SetUp unless createModules is false.
  void CreateModules();
  // Opens revision 1's selection and loads it.
  void LoadSelection();
  QVariant committed(const QString& sql) const { return Committed(userPath, sql); }
  // Moves the line table to the line.
  void goToLine(int lineId);

  bool createModules = true;
  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TDataModule_Selection> sel;
  CoreServicesStub services;
  QStringList& errors = services.Errors;
  QStringList& informations = services.Informations;
  int openedProject = -1;
  TSelectionServices savedServices;
};

}  // namespace qvtest
