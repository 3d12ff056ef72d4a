// The product-line loop of the indoor-unit step walked end to end: from the type step through the
// chosen product lines to the groupings or correction-factors step and back, with NEXT and
// PREVIOUS clicked on the main window, the type step's variant dialogs answered and the line
// checks shown.
#include <QLabel>
#include <QScrollBar>

#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_KELDA.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "tests/selection_ui/SelectionUiFixture.h"

namespace {

using qvtest::SelectionUiTest;

const char* const kUnfinished = "The selection must be finished to proceed to the next step.";

// Lines stored before the walk, one room each. A line without a unit code fails its check by
// reference; one without a range fails the check by load.
struct StoredLine {
  int bit;
  const char* type;
  const char* category;  // nullptr: none chosen yet
  const char* unit;      // nullptr: none chosen yet
  const char* outdoorUnit = nullptr;  // packaged lines: their combination's grouping
};

QStringList storeLines(const std::vector<StoredLine>& lines) {
  QStringList sql;
  int id = 0;
  const auto text = [](const char* v) { return v ? QStringLiteral("'%1'").arg(QLatin1String(v)) : QStringLiteral("NULL"); };
  for (const StoredLine& l : lines) {
    ++id;
    QString group = QStringLiteral("NULL");
    if (l.outdoorUnit) {
      sql << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED, GR_SORT_ORDER) "
                            "VALUES (%1, 'Grouping %1', '%2', 0, %1)")
                 .arg(id)
                 .arg(QLatin1String(l.outdoorUnit));
      group = QString::number(id);
    }
    sql << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'Room %1', 1)")
               .arg(id)
        << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                          "IS_IU_CODE, IS_POWER_MODE, IS_HEAT_LOAD) VALUES (%1, %1, %2, '%3', %4, %5, %6, 2.0)")
               .arg(id)
               .arg(group, QLatin1String(l.type), text(l.category), text(l.unit))
               .arg(l.outdoorUnit ? 2 : 0);
  }
  sql << "SET GENERATOR ROOM_ID TO 100" << "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100"
      << "SET GENERATOR GROUPS_ID TO 100";
  return sql;
}

// Finished lines of each product line the walks use.
const StoredLine kTessalyByLoad{1, "QJX", "VRF2PKVL", nullptr};
const StoredLine kTessaly{1, "QJX", "VRF2PKVL", "QJX-2.0KVL3"};
const StoredLine kWmbVrf{1024, "KLD", "WMB_VRF", "KLD-1.0KVL3"};
const StoredLine kWmbVrfUnfinished{1024, "KLD", "WMB_VRF", nullptr};
const StoredLine kQj{16, "QJX", "QJ", "QCI-4.0QJ1C", "QCO-4QJ1"};
const StoredLine kMono{8, "VUM1", "MONO", "RAI-25VUM1ZB1", "RVO-25VUNZB1"};
const StoredLine kKelda{4, "QJX", "KELDA", "KEI-2.5QJXE", "KEO-2.5KE1"};
const StoredLine kKeldaUnfinished{4, "QJX", "KELDA", nullptr, "KEO-2.5KE1"};
const StoredLine kDavrelUnfinished{32, "ZQDM", "DAVREL", nullptr, "DCO-4DV1"};

// Where a click leaves the walk: a page, on the indoor-unit step its product line, and the
// message dialogs the click showed (joined by '|').
constexpr int kType = -1, kGroupings = -2, kFactors = -3;
enum TClick { Next, Previous };
struct Stop {
  TClick click;
  int at;  // a product line of the indoor-unit step, or kType, kGroupings, kFactors
  const char* messages = "";
};

struct WalkCase {
  const char* name;
  int mode;
  int bits;
  std::vector<StoredLine> lines;
  const char* variantDialog;  // the type step's sub-dialog that NEXT opens, answered with OK
  const char* caption;        // of the indoor-unit step
  std::vector<Stop> stops;    // from the first product line, entered from the type step
};

QString pageName(int at) {
  switch (at) {
    case kType: return QStringLiteral("the type step");
    case kGroupings: return QStringLiteral("the groupings step");
    case kFactors: return QStringLiteral("the correction-factors step");
    default: return QStringLiteral("product line %1 of the indoor-unit step").arg(at);
  }
}

QString whereNow() {
  TForm_Main* page = Form_Draw->CurrentPage;
  if (page && page == Form_Selection_Type) return pageName(kType);
  if (page && page == Form_Selection_Groups) return pageName(kGroupings);
  if (page && page == Form_Selection_Correction_Factors) return pageName(kFactors);
  if (page && page == Form_Selection) return pageName(DataModule_Selection->CurrentTechnology);
  return page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("no page");
}

class ProductLineLoopTest : public SelectionUiTest, public ::testing::WithParamInterface<WalkCase> {
 protected:
  // Waits (bounded) until the walk stands at `at`.
  ::testing::AssertionResult standsAt(int at) {
    const QString wanted = pageName(at);
    if (waitFor([&] { return whereNow() == wanted; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << wanted.toStdString() << ", stands at "
                                         << whereNow().toStdString() << "; messages: "
                                         << dialogs.join('|').toStdString();
  }
};

TEST_P(ProductLineLoopTest, WalksTheChosenLines) {
  const WalkCase& c = GetParam();
  storeSelection(c.mode, c.bits);
  qvtest::AppDbTest::Exec(user(), storeLines(c.lines));
  openTypePage();
  ASSERT_TRUE(standsAt(kType));
  if (c.variantDialog)
    modals->Expect(c.variantDialog, [](QWidget* w) {
      QTest::mouseClick(static_cast<TForm_Ancestor_Modal*>(w)->AA_Button_OK, Qt::LeftButton);
    });
  modals->SetStage(QStringLiteral("NEXT on the type step"));
  next();
  int first = 0;
  for (int bit : ProductLineLoop())
    if (!first && (c.bits & bit)) first = bit;
  ASSERT_TRUE(standsAt(first));
  EXPECT_EQ(Form_Selection->Caption(), QString::fromLatin1(c.caption));
  EXPECT_EQ(Form_Draw->Label_Header_Title->text(), QString::fromLatin1(c.caption)) << "what the user reads";
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
  int n = 0;
  for (const Stop& stop : c.stops) {
    ++n;
    const QString from = whereNow();
    SCOPED_TRACE(QStringLiteral("click %1 (%2 from %3)").arg(n).arg(stop.click == Next ? "NEXT" : "PREVIOUS", from).toStdString());
    modals->SetStage(QStringLiteral("%1 from %2").arg(stop.click == Next ? "NEXT" : "PREVIOUS", from));
    dialogs.clear();
    if (stop.click == Next)
      next();
    else
      previous();
    EXPECT_TRUE(standsAt(stop.at));
    EXPECT_EQ(dialogs.join('|'), QString::fromLatin1(stop.messages));
    if (stop.at == kGroupings) {
      EXPECT_FALSE(Form_Selection_Groups->AA_DBGrid_IU_Groups->horizontalScrollBar()->isVisible())
          << "the lines' columns fit the grid"; }
    if (stop.at == kGroupings || stop.at == kFactors)
      Form_Draw->grab().save(qvtest::grabDir() + QStringLiteral("/loop-%1-%2.png").arg(QLatin1String(c.name)).arg(n));
  }
}

// bits: 1 Tessaly, 4 KELDA combination, 8 mono/multi, 16 QJ, 32 DAVREL, 1024 WMB_VRF.
const WalkCase kWalks[] = {
    {"TessalyThenCentrifugalVrfByLoad", 1, 1 | 1024, {kTessalyByLoad, kWmbVrf}, "TForm_Selection_Type_Centrifuge",
     "SELECTION",
     {{Next, 1024}, {Next, kGroupings}, {Previous, 1024}, {Previous, 1}, {Previous, kType}}},
    {"AnUnfinishedCentrifugalVrfLineKeepsItsLine", 2, 1 | 1024, {kTessaly, kWmbVrfUnfinished},
     "TForm_Selection_Type_Centrifuge", "SELECTION",
     {{Next, 1024}, {Next, 1024, kUnfinished}, {Previous, 1}}},
    {"QjThenMonoMultiReachTheCorrectionFactors", 2, 16 | 8, {kQj, kMono}, nullptr, "SELECTION",
     {{Next, 8}, {Next, kFactors}}},
    {"PreviousFromQjReturnsToTheTypeStep", 2, 16 | 8, {kQj, kMono}, nullptr, "SELECTION",
     {{Next, 8}, {Previous, 16}, {Previous, kType}}},
    // NEXT from KELDA checks its own lines only; PREVIOUS checks nothing; leaving the step
    // checks every line.
    {"KeldaAndDavrelByReference", 2, 4 | 32, {kKelda, kDavrelUnfinished}, "TForm_Selection_Type_KELDA", "SELECTION",
     {{Next, 32}, {Previous, 4}, {Next, 32}, {Next, 32, kUnfinished}}},
    {"AnUnfinishedKeldaLineRefusesNext", 2, 4 | 32, {kKeldaUnfinished, kDavrelUnfinished},
     "TForm_Selection_Type_KELDA", "SELECTION", {{Next, 4, kUnfinished}, {Previous, kType}}},
    // Stored by load without Tessaly: nothing is checked.
    {"ByLoadWithoutTessalyChecksNothing", 1, 4 | 32, {kKeldaUnfinished, kDavrelUnfinished},
     "TForm_Selection_Type_KELDA", "SELECTION", {{Next, 32}, {Next, kFactors}}},
    {"OnlyTessalyByLoadNamesTheMode", 1, 1, {kTessalyByLoad}, nullptr, "SELECTION : BY LOAD",
     {{Next, kGroupings}, {Previous, 1}}},
    {"OnlyTessalyByReferenceNamesTheMode", 2, 1, {kTessaly}, nullptr, "SELECTION : BY REFERENCE", {}},
    {"AnUnfinishedTessalyLineByLoadRefusesNext", 1, 1 | 16, {{1, "QJX", nullptr, nullptr}, kQj}, nullptr,
     "SELECTION", {{Next, 1, "The selection must be finished to proceed to the next step."}}},
};

TEST_F(SelectionUiTest, AProductLineWithoutLinesHidesNext) {
  storeSelection(2, 16 | 8);
  qvtest::AppDbTest::Exec(user(), storeLines({kMono}));
  openTypePage();
  // The combinations dialog that an empty packaged line opens once the page is entered is not the
  // point here: the user declines it, whenever it comes (on a busy machine, before NEXT's click has
  // been handled to its end).
  modals->Expect("TForm_Selection_KELDA", [](QWidget* dialog) {
    click(static_cast<TForm_Selection_KELDA*>(dialog)->AA_Button_Cancel);
  });
  next();
  ASSERT_EQ(whereNow(), pageName(16));
  ASSERT_TRUE(waitFor([this] { return modals->Unanswered().isEmpty() && !Form_Selection->CombinationsOpen; },
                      qvtest::kWaitCeilingMs));
  EXPECT_FALSE(Form_Draw->AA_Button_Next->isVisible()) << "NEXT waits for a line";
  click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(whereNow(), pageName(16));
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
  previous();
  EXPECT_EQ(whereNow(), pageName(kType));
  EXPECT_TRUE(Form_Draw->AA_Button_Next->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Walks, ProductLineLoopTest, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
