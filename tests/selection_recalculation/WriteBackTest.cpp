// The outdoor-unit page's write-back: the grouping and all its lines are stored together,
// or, when the database refuses any of them, none is, in memory as in the database.
#include <gtest/gtest.h>

#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/selection_recalculation/RecalculationFixture.h"

namespace qvtest {
namespace {

LineSpec heatLoadInWriteBack(double heat) {
  LineSpec l;
  l.category = "VRF2PKVL";
  l.type = "QJX";
  l.heat = heat;
  return l;
}

TEST_F(RecalculationTest, AWriteBackRefusedHalfWayWritesNothing) {
  // The second line's unit is refused, after the grouping and the first line were written.
  Exec(userPath, {"CREATE EXCEPTION E_REFUSED 'unit refused'",
                  "CREATE TRIGGER T_REFUSE FOR INDOOR_UNIT_SELECTION BEFORE UPDATE AS BEGIN "
                  "IF (NEW.IS_ID = 12 AND NEW.IS_IU_CODE IS NOT NULL) THEN EXCEPTION E_REFUSED; END"});
  Load({heatLoadInWriteBack(3.0), heatLoadInWriteBack(5.0)});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  ASSERT_EQ(ChosenCode(), "VRO-8KVL2");

  EXPECT_THROW(WriteBackCalculation(calc, sel->IBQ_Groups, sel->MemT_Selection), EAbort);
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].contains("The database refused a value")) << services.Errors[0].toStdString();
  // Nothing is stored, now or at the next commit.
  if (dm->IBTransaction_User->InTransaction()) dm->IBTransaction_User->CommitRetaining();
  EXPECT_EQ(Committed(userPath, "SELECT COALESCE(GR_OU_CODE, '') || '/' || GR_CALCULATED FROM GROUPS WHERE GR_ID = 1")
                .toString(),
            "/0");
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IU_CODE IS NOT NULL").toInt(), 0);
  // The screen shows what is stored.
  TDataSet* g = sel->IBQ_Groups;
  EXPECT_EQ(g->FieldByName("GR_ID")->AsInteger(), 1);
  EXPECT_EQ(g->FieldByName("GR_OU_CODE")->AsString(), "");
  EXPECT_EQ(g->FieldByName("GR_CALCULATED")->AsInteger(), 0);
  TMemTable* lines = sel->MemT_Selection;
  EXPECT_EQ(lines->RecordCount(), 2);
  for (lines->First(); !lines->Eof(); lines->Next()) {
    SCOPED_TRACE(lines->FieldByName("IS_ID")->AsInteger());
    EXPECT_EQ(lines->FieldByName("IS_IU_CODE")->AsString(), "");
    EXPECT_TRUE(lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->IsNull());
  }
}

TEST_F(RecalculationTest, AWriteBackIsCommittedWhole) {
  Load({heatLoadInWriteBack(3.0), heatLoadInWriteBack(5.0)});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  WriteBackCalculation(calc, sel->IBQ_Groups, sel->MemT_Selection);
  EXPECT_TRUE(services.Errors.isEmpty());
  EXPECT_EQ(Committed(userPath, "SELECT GR_OU_CODE || '/' || GR_CALCULATED FROM GROUPS WHERE GR_ID = 1").toString(),
            "VRO-8KVL2/1");
  EXPECT_EQ(Committed(userPath, "SELECT LIST(IS_IU_CODE) FROM (SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION ORDER BY "
                                "IS_ID)")
                .toString(),
            "QJX-1.0KVL3,QJX-2.0KVL3");
}

}  // namespace
}  // namespace qvtest
