/*
 * Builds a user database with one selection whose lines all belong to group 1, runs the
 * recalculation on it and reads back the result. SetUp must run before Load, which fills the
 * tables with SQL before it creates the modules and loads the selection. Recalculate then works on
 * those datasets, and the remaining methods read the tables held by calc, moving their cursors.
 */
#include "tests/selection_recalculation/RecalculationFixture.h"

#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uSelection_Calculation_Sub.h"

namespace qvtest {

namespace {

// Turns a load into an SQL literal: an unset QVariant gives NULL, text is quoted, and 3.0 becomes
// a bare 3.
QString sqlValue(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
  if (v.typeId() == QMetaType::QString) return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
  return v.toString();
}

}  // namespace

void RecalculationTest::SetUp() {
  SelectionModulesTest::SetUp();
  // A fatal failure in the base only returns from the base's SetUp, so it has to be checked here.
  if (HasFatalFailure()) return;
  // The lambda looks up chooser at call time, so a test may set it after SetUp.
  services.OnChooseOutdoorUnit = [this](TDataSet* heating, TDataSet* cooling) {
    ++chooserCalls;
    if (chooser) chooser(heating, cooling);
  };
  failures.clear();
  chooserCalls = 0;
}

void RecalculationTest::TearDown() {
  delete calc;
  // Nulling the pointer keeps a repeated TearDown from deleting it twice.
  calc = nullptr;
  SelectionModulesTest::TearDown();
}

void RecalculationTest::Load(const std::vector<LineSpec>& lines, const QStringList& groupAssignments) {
  QStringList sql = {
      "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED, GR_USE_SENSIBLE_CF, "
      "GR_USE_TEMPERATURE_CF, GR_USE_LENGTH_CF, GR_USE_DEFROSTING_CF, GR_FAN_SPEED, GR_INDOOR_HEATING_TEMP, "
      "GR_OUTDOOR_HEATING_TEMP, GR_INDOOR_COOLING_TEMP, GR_OUTDOOR_COOLING_TEMP, GR_PIPING_MAX_LENGTH, "
      "GR_PIPING_MAX_HEIGHT) VALUES (1, 'West wing', 1, 0, 0, 0, 0, 0, 1, 20, 5, 19, 35, 5, 0)",
      QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (1, 1, "
                     "'Office', '1', %1)")
          .arg(lines.size())};
  // Runs after the insert, so a given assignment overrides that column's default above.
  if (!groupAssignments.isEmpty())
    sql << QStringLiteral("UPDATE GROUPS SET %1 WHERE GR_ID = 1").arg(groupAssignments.join(QStringLiteral(", ")));
  // Incremented before use: the lines get IS_ID 11, 12 and so on, and the refusing trigger in the
  // write-back test relies on 12.
  int id = 10;
  for (const LineSpec& l : lines) {
    sql << QStringLiteral(
               "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_HEAT_LOAD, IS_TOTAL_COOLING_LOAD, "
               "IS_SENSIBLE_COOLING_LOAD, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE, "
               "IS_CHBOX_GROUP) VALUES (%1, 1, 1, %2, %3, %4, '%5', '%6', %7, %8, %9)")
               .arg(++id)
               .arg(sqlValue(l.heat), sqlValue(l.total), sqlValue(l.sensible), l.type, l.category,
                    l.unit.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + l.unit + QLatin1Char('\''))
               .arg(l.powerMode)
               .arg(l.chboxGroup ? QString::number(l.chboxGroup) : QStringLiteral("NULL"));
  }
  // Keeps generated ids clear of the fixed ones inserted above.
  sql << "SET GENERATOR ROOM_ID TO 100" << "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100";
  Exec(userPath, sql);

  CreateModules();
  LoadSelection();
  ASSERT_EQ(sel->MemT_Selection->RecordCount(), int(lines.size()));
  if (!sel->IBQ_Groups->Active()) {
    sel->IBQ_Groups->ParamByName(QStringLiteral("SE_ID")).SetAsInteger(1);
    sel->IBQ_Groups->Open();
  }
  // Leaves the cursor on group 1 for Recalculate, which passes this dataset on.
  ASSERT_TRUE(sel->IBQ_Groups->Locate(QStringLiteral("GR_ID"), 1));
}

bool RecalculationTest::Recalculate(int mode, bool manual) {
  return RecalculateGroup(calc, mode, manual, sel->MemT_Selection, sel->IBQ_Groups);
}

TDataSet* RecalculationTest::Chosen() const {
  // The flag tells which of the two candidate tables holds the choice; its first row is taken.
  TDataSet* t = calc->ChosenFromHeatingTable ? calc->HeatingCandidates : calc->CoolingCandidates;
  t->First();
  return t;
}

QString RecalculationTest::ChosenCode() const { return Chosen()->FieldByName("GR_OU_CODE")->AsString(); }

double RecalculationTest::ChosenValue(const char* field) const { return Chosen()->FieldByName(field)->AsFloat(); }

QStringList RecalculationTest::LineUnits() const {
  QStringList units;
  TMemTable* l = calc->Lines;
  // Leaves Lines at its end, so callers must reposition before reading a row.
  for (l->First(); !l->Eof(); l->Next())
    units << l->FieldByName("IS_IU_CODE")->AsString() + QLatin1Char('/') + l->FieldByName("IS_POWER_MODE")->AsString();
  return units;
}

}  // namespace qvtest
