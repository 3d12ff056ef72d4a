// Change-over-box groups: the box of a group follows its lines, the two hooks with their
// questions answered both ways, and the limits of a grouping's outdoor unit.
#include <gtest/gtest.h>

#include <deque>

#include <QCoreApplication>

#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/selection_data/SelectionFixture.h"

namespace qvtest {
namespace {

// Heat-recovery lines (CH boxes XB-6.0R1 4 units 6 HP, XB-6.0R2 8/6, XB-10.0R1 4/10, XB-10.0R2 8/10):
// grouping 3 on an outdoor unit of at most 4 boxes holds 51, 52 (box group 1, an oversized box),
// 53 and 54 (group 7), 55 (group 8); outside groupings 61, 62 (group 2), 63, the heat exchanger
// 64, 65, and 66 of another heat-recovery range in group 5.
class ChBoxTest : public SelectionTest {
 protected:
  void SetUp() override {
    // The modules are created on the filled database, which is filled once per process.
    createModules = false;
    SelectionTest::SetUp();
    ASSERT_FALSE(HasFailure());
    FillOnce(userPath, QStringLiteral("ChBoxTest"), [this] { fillLines(); });
    ASSERT_FALSE(HasFailure());
    CreateModules();
    LoadSelection();
    TMemTable* memT = sel->MemT_Selection;
    memT->FieldByName("IS_CH_CODE")->OnChange = [this](TField* f) { sel->CheckChBoxCodeChange(f); };
    memT->FieldByName("IS_CHBOX_GROUP")->OnChange = [this](TField* f) { sel->CheckChBoxGroupChange(f); };
    SelectionServices().SetLastUsedStep = [this](int step, bool force) { lastUsedSteps << step * (force ? -1 : 1); };
  }
  void fillLines() {
    Exec(userPath,
         {"DROP TRIGGER T_REFUSE",
          "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (3, 'Recovery', 'VRO-6KDM3', 0)",
          "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (5, 1, 'Lab', 5)",
          "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (6, 1, 'Wing', 6)",
          line(51, 5, "3", "QJX-2.0KVL3", "1", "'XB-10.0R2'"), line(52, 5, "3", "QJX-2.0KVL3", "1", "'XB-10.0R2'"),
          line(53, 5, "3", "QJX-2.5KVL3", "NULL", "NULL"), line(54, 5, "3", "QJX-2.0KVL3", "7", "'XB-6.0R1'"),
          line(55, 5, "3", "QJX-2.0KVL3", "8", "'XB-6.0R1'"),
          line(61, 6, "NULL", "QJX-2.0KVL3", "2", "'XB-6.0R1'"), line(62, 6, "NULL", "QJX-2.0KVL3", "2", "'XB-6.0R1'"),
          line(63, 6, "NULL", "QJX-2.5KVL3", "NULL", "NULL"),
          "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
          "IS_POWER_MODE) VALUES (64, 6, 'VOR', 'VRF3PKDM', 'VOR-502KVL', 2)",
          line(65, 6, "NULL", "QJX-2.0KVL3", "NULL", "NULL"),
          "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
          "IS_POWER_MODE, IS_CHBOX_GROUP, IS_CH_CODE) VALUES (66, 6, 'QJX', 'VRF3PKVRT', 'QJX-2.0KVL3', 2, 5, "
          "'XB-6.0R1')"});
  }

  static QString line(int id, int room, const char* group, const char* code, const char* chGroup, const char* chCode) {
    return QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                          "IS_IU_CODE, IS_POWER_MODE, IS_CHBOX_GROUP, IS_CH_CODE) VALUES (%1, %2, %3, 'QJX', "
                          "'VRF3PKDM', '%4', 2, %5, %6)")
        .arg(id)
        .arg(room)
        .arg(group, code, chGroup, chCode);
  }

  // Types the value into the line's column, as the grid does.
  void type(int lineId, const char* column, const QVariant& value) {
    TMemTable* memT = sel->MemT_Selection;
    ASSERT_TRUE(memT->Locate("IS_ID", lineId));
    memT->Edit();
    memT->FieldByName(column)->SetValue(value);
    if (IsEditMode(memT->State())) memT->Post();
  }
  // The line's group and box as "group/box", in memory and as stored.
  QString box(int lineId) {
    TMemTable* memT = sel->MemT_Selection;
    if (!memT->Locate("IS_ID", lineId)) return "missing";
    return memT->FieldByName("IS_CHBOX_GROUP")->AsString() + '/' + memT->FieldByName("IS_CH_CODE")->AsString();
  }
  QString stored(int lineId) {
    return committed(QStringLiteral("SELECT COALESCE(IS_CHBOX_GROUP, '') || '/' || COALESCE(IS_CH_CODE, '') FROM "
                                    "INDOOR_UNIT_SELECTION WHERE IS_ID = %1")
                         .arg(lineId))
        .toString();
  }

  QList<int> lastUsedSteps;
};

TEST_F(ChBoxTest, BoxesCountRunsOfGroupNumbersInLineOrder) {
  struct Case {
    std::vector<int> groups;
    int boxes;
  } cases[] = {{{1, 2, 1}, 3}, {{1, 1, 2}, 2}, {{0, 1, 0, 1}, 1}, {{0, 0}, 0}, {{3, 3, 3, 4, 4, 3}, 3}};
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  for (const Case& c : cases) {
    calc->SetFiltered(false);
    while (!calc->IsEmpty()) {
      calc->First();
      calc->Delete();
    }
    int id = 1;
    for (int g : c.groups) {
      calc->Append();
      calc->FieldByName("IS_ID")->SetAsInteger(id++);
      calc->FieldByName("IS_CHBOX_GROUP")->SetAsInteger(g);
      calc->Post();
    }
    QVariant boxes;
    sel->GetChBoxGroupInfo(3, -1, boxes);
    EXPECT_EQ(boxes.toInt(), c.boxes) << c.groups.size();
  }
}

TEST_F(ChBoxTest, FiguresOfAGroup) {
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 51));
  QVariant v;
  sel->GetChBoxGroupInfo(0, 0, v);
  EXPECT_EQ(v.toInt(), 8);
  sel->GetChBoxGroupInfo(1, -1, v);
  EXPECT_EQ(v.toInt(), 2);
  sel->GetChBoxGroupInfo(2, 2, v);
  EXPECT_NEAR(v.toDouble(), 4.0, 1e-9);
  // Visible lines: the grouping's; the group sizes still count every line.
  sel->SetSelectionFilter("GR_ID=3", true, false);
  sel->GetChBoxGroupInfo(4, -1, v);
  EXPECT_EQ(v.toString(), "5,4,1=2,7=1,8=1");
  sel->GetChBoxGroupInfo(3, -1, v);
  EXPECT_EQ(v.toInt(), 3);
  EXPECT_TRUE(sel->UsesChBoxes(0));
  EXPECT_TRUE(sel->UsesChBoxes(1));
  EXPECT_FALSE(sel->UsesChBoxes(2));
  sel->SetSelectionFilter("GR_ID=1", true, false);
  EXPECT_FALSE(sel->UsesChBoxes(0));
  // The smallest box: by units alone, then by power too (selection by reference).
  sel->CurrentStep = 7;
  EXPECT_EQ(sel->SmallestChBox(0, "VRF3PKDM"), "");
  EXPECT_EQ(sel->SmallestChBox(2, "VRF3PKDM"), "XB-6.0R1");
  EXPECT_EQ(sel->SmallestChBox(2, "VRF2PKVL"), "");
  EXPECT_TRUE(sel->ChBoxFilterCategory.isEmpty());
  EXPECT_FALSE(sel->IBQ_lkup_CHBox->Filtered());
}

// Horse powers that add up to a box's capacity on paper land a hair above or below it in binary
// (1.6 + 3.2 + 1.2 gives 6.000000000000001): the box of exactly that capacity still takes the
// group, as the smallest box and in the list of boxes the page offers.
TEST_F(ChBoxTest, AGroupAddingUpToABoxCapacityTakesThatBox) {
  struct Case {
    std::vector<double> horsePowers;
    const char* smallest;
    QStringList listed;
  } cases[] = {
      {{1.6, 3.2, 1.2}, "XB-6.0R1", {"XB-10.0R1", "XB-10.0R2", "XB-6.0R1", "XB-6.0R2"}},
      {{0.8, 0.8, 0.8, 1.0, 1.5, 1.5, 1.8, 1.8}, "XB-10.0R2", {"XB-10.0R2"}},
      {{0.8, 0.8, 0.8, 1.2, 1.2, 1.2, 1.6, 2.4}, "XB-10.0R2", {"XB-10.0R2"}},
      {{2.0, 2.0, 2.1}, "XB-10.0R1", {"XB-10.0R1", "XB-10.0R2"}},  // 6.1 HP: over the 6 HP boxes
  };
  sel->CurrentStep = 7;
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  for (const Case& c : cases) {
    double sum = 0;
    for (double hp : c.horsePowers) sum += hp;
    SCOPED_TRACE(QString::number(sum, 'g', 17).toStdString());
    calc->SetFiltered(false);
    while (!calc->IsEmpty()) {
      calc->First();
      calc->Delete();
    }
    int id = 1;
    for (double hp : c.horsePowers) {
      calc->Append();
      calc->FieldByName("IS_ID")->SetAsInteger(id++);
      calc->FieldByName("IS_CHBOX_GROUP")->SetAsInteger(4);
      calc->FieldByName("iu_selected_horse_power")->SetAsFloat(hp);
      calc->Post();
    }
    EXPECT_EQ(sel->SmallestChBox(4, "VRF3PKDM"), QString::fromLatin1(c.smallest));
    sel->FilterChBoxes("VRF3PKDM", static_cast<int>(c.horsePowers.size()), sum);
    QStringList listed;
    TIBQuery* boxes = sel->IBQ_lkup_CHBox;
    for (boxes->First(); !boxes->Eof(); boxes->Next()) listed << boxes->FieldByName("CH_CODE")->AsString();
    sel->UnfilterChBoxes();
    listed.sort();
    EXPECT_EQ(listed, c.listed);
  }
}

// The edge cases of the group column outside the outdoor-unit step, with the questions that ask
// whether groupings may go.
TEST_F(ChBoxTest, TypingAGroupRefitsTheBoxesOfTheGroup) {
  sel->CurrentStep = 7;
  // A third line: all three take the smallest box for three units and their 6.5 HP.
  type(63, "IS_CHBOX_GROUP", 2);
  for (int id : {61, 62, 63}) {
    EXPECT_EQ(box(id), "2/XB-10.0R1") << id;
    EXPECT_EQ(stored(id), "2/XB-10.0R1") << id;
  }
  EXPECT_TRUE(services.Questions.isEmpty());
  EXPECT_EQ(lastUsedSteps, QList<int>{-7});
  // A heat exchanger joins the group without a box; the others are fitted again.
  type(64, "IS_CHBOX_GROUP", 2);
  EXPECT_EQ(box(64), "2/");
  EXPECT_EQ(stored(64), "2/");
  EXPECT_EQ(box(61), "2/XB-10.0R1");
  // A group number used by lines of another range is refused.
  type(65, "IS_CHBOX_GROUP", 5);
  EXPECT_EQ(services.Messages, QStringList{"The CH Box Group you have chosen is in another technology category."});
  EXPECT_EQ(services.MessageKinds, QList<TCoreServices::TMessageKind>{TCoreServices::mkError});
  EXPECT_EQ(services.MessageWaits, QList<int>{1}) << "the check runs under the hourglass";
  EXPECT_EQ(services.WaitDepth, 0);
  EXPECT_EQ(box(65), "/");
  EXPECT_EQ(stored(65), "/");
  // Leaving a group fits the group left.
  type(63, "IS_CHBOX_GROUP", QVariant());
  EXPECT_EQ(box(63), "/");
  EXPECT_EQ(box(61), "2/XB-6.0R1");
}

TEST_F(ChBoxTest, ABoxForALineWithoutGroupMakesANewGroup) {
  sel->CurrentStep = 7;
  type(65, "IS_CH_CODE", "XB-6.0R2");
  EXPECT_EQ(box(65), "9/XB-6.0R2");  // the highest group (8) plus one; a group of one keeps its box
  EXPECT_EQ(stored(65), "9/XB-6.0R2");
  // A box chosen for a line of a group goes to the whole group, under the hourglass.
  services.WaitsBegun = 0;
  type(61, "IS_CH_CODE", "XB-10.0R2");
  EXPECT_GT(services.WaitsBegun, 0);
  EXPECT_EQ(services.WaitDepth, 0);
  EXPECT_EQ(box(62), "2/XB-10.0R2");
  EXPECT_EQ(stored(62), "2/XB-10.0R2");
  // No box: the line leaves its group.
  type(61, "IS_CH_CODE", QVariant());
  EXPECT_EQ(box(61), "/");
  EXPECT_EQ(stored(61), "/");
}

// A line of a grouping joining a group of lines of a grouping costs the groupings: asked twice.
TEST_F(ChBoxTest, JoiningAGroupOfAGroupingIsAskedTwice) {
  sel->CurrentStep = 7;
  const QString question =
      "These CH Box Groupings are affected to at least one Selection Grouping.\nIf you change the CH Box Grouping of "
      "this IU , the Selection Groupings will be deleted.\nThis includes outdoor and indoor unit selection and all "
      "drawings. Do you want to continue ?";
  struct Case {
    std::deque<bool> answers;
    int questions;
  } refusals[] = {{{false}, 1}, {{true, false}, 2}};
  for (const Case& c : refusals) {
    services.Answers = c.answers;
    services.Questions.clear();
    type(53, "IS_CHBOX_GROUP", 1);
    EXPECT_EQ(services.Questions.size(), c.questions);
    EXPECT_EQ(services.Questions.value(0), question);
    EXPECT_EQ(box(53), "/");
    EXPECT_EQ(stored(53), "/");
    EXPECT_EQ(box(51), "1/XB-10.0R2");
    EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 3").toInt(), 1);
  }
  services.Answers = {true, true};
  services.Questions.clear();
  type(53, "IS_CHBOX_GROUP", 1);
  EXPECT_EQ(services.Questions.size(), 2);
  EXPECT_EQ(services.QuestionKinds.value(0), TCoreServices::mkConfirmation);
  // The grouping went, the lines were read again, and the group of three has the smallest box.
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 3").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID = 3").toInt(), 0);
  for (int id : {51, 52, 53}) EXPECT_EQ(stored(id), "1/XB-10.0R1") << id;
  EXPECT_EQ(box(53), "1/XB-10.0R1");
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 53);
}

// On the outdoor-unit step, with an outdoor unit of at most 4 boxes and 3 in use: choosing a box
// for a line without group (a fourth box) is refused, typing a fourth group number is not.
TEST_F(ChBoxTest, TheOutdoorUnitLimitIsReachedByABoxAndExceededByAGroup) {
  sel->CurrentStep = 10;
  sel->SetSelectionFilter("GR_ID=3", true, false);
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 3));
  type(53, "IS_CH_CODE", "XB-6.0R1");
  EXPECT_EQ(services.Messages, QStringList{"There are too many CH Box."});
  EXPECT_EQ(services.MessageKinds, QList<TCoreServices::TMessageKind>{TCoreServices::mkWarning});
  EXPECT_EQ(box(53), "/");
  EXPECT_EQ(stored(53), "/");
  services.Messages.clear();
  type(53, "IS_CHBOX_GROUP", 9);
  EXPECT_TRUE(services.Messages.isEmpty());
  EXPECT_EQ(box(53), "9/XB-6.0R1");
  EXPECT_EQ(stored(53), "9/XB-6.0R1");
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 3);  // the page's grouping stays current
  // A fifth is too many.
  type(53, "IS_CHBOX_GROUP", QVariant());
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 52));
  type(52, "IS_CHBOX_GROUP", 10);
  type(53, "IS_CHBOX_GROUP", 11);
  EXPECT_EQ(services.Messages, QStringList{"There are too many CH Box."});
  EXPECT_EQ(box(53), "/");
  // A group of another selection grouping is refused here.
  services.Messages.clear();
  type(53, "IS_CHBOX_GROUP", 2);
  EXPECT_EQ(services.Messages.value(0).section('\n', 0, 0),
            "The CH Box Group you have chosen is in another Selection Group.");
  EXPECT_EQ(box(53), "/");
}

// With drawings on the grouping, a change on the outdoor-unit step is asked as a warning, twice.
TEST_F(ChBoxTest, AChangeThatCostsTheDrawingsIsAskedTwice) {
  Exec(userPath, {"INSERT INTO DRAWING (DR_ID, GR_ID) VALUES (1, 3)"});
  sel->CurrentStep = 10;
  sel->SetSelectionFilter("GR_ID=3", true, false);
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 3));
  services.Answers = {true, false};
  type(55, "IS_CHBOX_GROUP", 7);
  EXPECT_EQ(services.Questions.size(), 2);
  EXPECT_EQ(services.QuestionKinds.value(0), TCoreServices::mkWarning);
  EXPECT_EQ(box(55), "8/XB-6.0R1");
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 3").toInt(), 1);
  services.Answers = {true, true};
  type(55, "IS_CHBOX_GROUP", 7);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 3").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 3").toInt(), 1);
  EXPECT_EQ(stored(55), "7/XB-6.0R1");
  EXPECT_EQ(stored(54), "7/XB-6.0R1");
}

TEST_F(ChBoxTest, RecheckFitsEveryGroupWhoseBoxNoLongerTakesIt) {
  // Group 2 grows to five lines and 10 HP behind the rules' back.
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET IS_CHBOX_GROUP = 2, IS_CH_CODE = 'XB-6.0R1' WHERE IS_ID IN (63, 64, 65)"});
  LoadSelection();
  sel->CurrentStep = 7;
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 61));
  EXPECT_FALSE(sel->ChBoxFitsGroup());
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 51));
  EXPECT_TRUE(sel->ChBoxFitsGroup());
  sel->RecheckChBoxGroups();
  for (int id : {61, 62, 63, 65}) EXPECT_EQ(stored(id), "2/XB-10.0R2") << id;
  EXPECT_EQ(stored(64), "2/");  // the heat exchanger
  EXPECT_EQ(stored(51), "1/XB-10.0R2");  // a box larger than needed still takes its group
  EXPECT_TRUE(services.Questions.isEmpty());
}

// Giving a group its box lets pending work run once the table is back on the line and its
// controls are on again; clearing a line's box does not.
TEST_F(ChBoxTest, GivingAGroupItsBoxLetsPendingWorkRun) {
  sel->CurrentStep = 7;
  TMemTable* memT = sel->MemT_Selection;
  const struct {
    const char* name;
    int group;
    const char* code;
    bool runs;
  } cases[] = {{"a group of two lines", 2, "XB-10.0R2", true},
               {"the box the group has already", 2, "XB-10.0R2", true},
               {"no group: the line's box is cleared", 0, "XB-10.0R2", false},
               {"no box: the line's box is cleared", 2, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(memT->Locate("IS_ID", 63));
    bool ran = false;
    int lineSeen = 0;
    bool controlsOffSeen = true;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          ran = true;
          lineSeen = memT->FieldByName("IS_ID")->AsInteger();
          controlsOffSeen = memT->ControlsDisabled();
        },
        Qt::QueuedConnection);
    sel->SetChBoxGroupCode(QString::fromLatin1(c.code), c.group);
    EXPECT_EQ(ran, c.runs);
    if (c.runs) {
      EXPECT_EQ(lineSeen, 63);
      EXPECT_FALSE(controlsOffSeen);
      EXPECT_EQ(box(61), "2/XB-10.0R2");
      EXPECT_EQ(box(62), "2/XB-10.0R2");
    }
    QCoreApplication::processEvents();
    if (IsEditMode(memT->State())) memT->Cancel();
  }
}

TEST_F(ChBoxTest, DistributionAgainstTheMainBranches) {
  sel->CurrentStep = 10;
  sel->SetSelectionFilter("GR_ID=3", true, false);
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 3));
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 51));
  EXPECT_TRUE(sel->CheckChBoxDistribution(1, true));
  EXPECT_TRUE(sel->CheckChBoxDistribution(0, false));
  // Groups 1 and 7 of two lines fill the range's two main branches, with 2 units left to place.
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  ASSERT_TRUE(calc->Locate("IS_ID", 55));
  calc->Edit();
  calc->FieldByName("IS_CHBOX_GROUP")->SetAsInteger(7);
  calc->Post();
  calc->Append();
  calc->FieldByName("IS_ID")->SetAsInteger(56);
  calc->FieldByName("GR_ID")->SetAsInteger(3);
  calc->FieldByName("IS_IU_CODE")->SetAsString("QJX-2.0KVL3");
  calc->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString("VRF3PKDM");
  calc->Post();
  EXPECT_TRUE(sel->CheckChBoxDistribution(1, false));
  EXPECT_FALSE(sel->CheckChBoxDistribution(1, true));
  ASSERT_EQ(services.Messages.size(), 1);
  EXPECT_TRUE(services.Messages[0].startsWith("You have selected 2 CH Boxes connected to more than 1 IU - Because the "
                                              "number of main branches is limited to 2,"));
  EXPECT_TRUE(services.Messages[0].endsWith("You can add only one more IU or one more CH Box with one IU."));
}

}  // namespace
}  // namespace qvtest
