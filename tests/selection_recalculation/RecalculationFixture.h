#pragma once
// The program's catalogue and a user database holding one selection whose lines all
// belong to grouping 1; the reference and selection data modules loaded on them as the
// outdoor-unit page finds them. A test describes the grouping and its lines, then loads.
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/SelectionModulesFixture.h"

namespace qvtest {

struct LineSpec {
  QString category, type, unit;  // unit empty: none given
  int powerMode = 2;
  QVariant heat, total, sensible;
  int chboxGroup = 0;
};

class RecalculationTest : public SelectionModulesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Grouping 1 with its calculation settings (no correction factor switched on) and the
  // given extra column values, its lines in one room; then the modules and the selection.
  void Load(const std::vector<LineSpec>& lines, const QStringList& groupAssignments = {});
  // Recalculates grouping 1 from the page's line table.
  bool Recalculate(int mode, bool manual = false);
  // The chosen candidate row (after a successful calculation).
  TDataSet* Chosen() const;
  QString ChosenCode() const;
  double ChosenValue(const char* field) const;
  // The calculation's lines, in order: unit code and power mode.
  QStringList LineUnits() const;

  TSelection_Calculation* calc = nullptr;
  CoreServicesStub services;
  QStringList& failures = services.Failures;
  int chooserCalls = 0;
  // What the chooser does; unset, it takes nothing.
  std::function<void(TDataSet* heating, TDataSet* cooling)> chooser;
};

}  // namespace qvtest
