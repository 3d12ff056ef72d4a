#pragma once
// The program's reference catalogue and a user database holding one project with a
// selection: rooms "Office" (two lines of a VRF category), "Shop" (a packaged line, its
// unit count 0), "Store" (no line) and "Hall" (a VRF line), groupings 1 and 2. The
// reference and selection data modules are created on them as start-up does.
#include <QStringList>

#include "tests/support/CoreServicesStub.h"
#include "tests/support/SelectionModulesFixture.h"

namespace qvtest {

class SelectionTest : public SelectionModulesTest {
 protected:
  void SetUp() override;

  QVariant committed(const QString& sql) const { return Committed(userPath, sql); }
  // Moves the line table to the line.
  void goToLine(int lineId);
  // The project above, written into the user database.
  void fillUser();

  // SetUp creates the modules on the databases unless this is false.
  bool createModules = true;
  CoreServicesStub services;
  QStringList& errors = services.Errors;
  QStringList& informations = services.Informations;
  int openedProject = -1;
};

}  // namespace qvtest
