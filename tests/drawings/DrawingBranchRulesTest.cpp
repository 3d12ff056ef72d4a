// Branch rules, item-tree walks and the cell menu of the drawing document: warnings on trees
// built row by row, the warning level, the junction check, and the menu's names and offers
// read from its model (nothing painted).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <set>

#include "tests/drawings/DrawingDocumentFixture.h"

namespace qvtest {
namespace {

class DrawingBranchRulesTest : public DrawingDocumentTest {
 protected:
  // Rows appended to an empty drawing: each (parent index or -1, kind); their bookmarks.
  QList<int> buildTree(TDrawingDocument& doc, const QList<QPair<int, int>>& rows) {
    QList<int> bookmarks, ids;
    TMemTable* t = doc.Items();
    for (const auto& [parent, kind] : rows) {
      bookmarks << doc.AppendItem(kind, 2);
      ids << t->FieldByName("DI_ID")->AsInteger();
      if (parent >= 0) {
        t->Edit();
        t->FieldByName("DI_PARENT")->SetValue(ids[parent]);
        t->Post();
      }
    }
    return bookmarks;
  }
  // An empty drawing (5) loaded read-only: the rows come from buildTree.
  void loadEmpty(TDrawingDocument& doc) {
    doc.LoadDrawing(5, 0, true, 1);
    ASSERT_TRUE(doc.Items());
    ASSERT_EQ(doc.Items()->RecordCount(), 0);
  }
};

TEST_F(DrawingBranchRulesTest, BranchWarningsFromTheWalk) {
  // OU - K1 - (K2 - (K4, K5), K3 - (K6, K7)): three branch points, K1 at depth 0, K2 and K3 at 1.
  const QList<QPair<int, int>> wide = {{-1, ikOutdoorUnit}, {0, ikMultikit}, {1, ikMultikit}, {1, ikMultikit},
                                       {2, ikMultikit},     {2, ikMultikit}, {3, ikMultikit}, {3, ikMultikit}};
  // OU - K1 - K2 - K3 - (K4, K5): one branch point with two multikits above it.
  const QList<QPair<int, int>> deep = {{-1, ikOutdoorUnit}, {0, ikMultikit}, {1, ikMultikit},
                                       {2, ikMultikit},     {3, ikMultikit}, {3, ikMultikit}};
  struct Case {
    const char* name;
    const QList<QPair<int, int>>* tree;
    int warnBranchesStored;  // warning number of branches minus one
    int warnMultikits;
    bool branchWarning, multikitWarning;
  };
  const Case cases[] = {
      {"third branch point at warning number 3", &wide, 2, 5, true, false},
      {"three branch points at warning number 4", &wide, 3, 5, false, false},
      {"a branch point one multikit down", &wide, 3, 1, false, true},
      {"two multikits above at warning number 2", &deep, 3, 2, false, true},
      {"two multikits above at warning number 3", &deep, 3, 3, false, false},
  };
  for (const Case& c : cases) {
    TDrawingDocument doc;
    loadEmpty(doc);
    buildTree(doc, *c.tree);
    doc.WarnBranches = c.warnBranchesStored;
    doc.WarnMultikitsBeforeBranch = c.warnMultikits;
    EXPECT_TRUE(doc.CheckBranchRules()) << c.name;
    EXPECT_EQ(doc.Calculation.WarnBranchCount, c.branchWarning) << c.name;
    EXPECT_EQ(doc.Calculation.WarnMultikitsBeforeBranch, c.multikitWarning) << c.name;
  }
  // Without an outdoor unit: false, and the warnings of an earlier walk are cleared.
  TDrawingDocument doc;
  loadEmpty(doc);
  buildTree(doc, {{-1, ikMultikit}, {0, ikMultikit}, {0, ikMultikit}});
  doc.Calculation.WarnBranchCount = doc.Calculation.WarnMultikitsBeforeBranch = true;
  EXPECT_FALSE(doc.CheckBranchRules());
  EXPECT_FALSE(doc.Calculation.WarnBranchCount);
  EXPECT_FALSE(doc.Calculation.WarnMultikitsBeforeBranch);
}

TEST_F(DrawingBranchRulesTest, WarningLevelByGroup) {
  struct Case {
    bool first, second, third;
    int level;
  };
  const Case cases[] = {{false, false, false, 0}, {true, false, false, 3}, {true, true, false, 1},
                        {false, true, false, 1},  {true, true, true, 2},   {false, false, true, 2}};
  TDrawingDocument doc;
  int shown = 0;
  doc.WarningPopups.ShowPiping = [&] { ++shown; };
  doc.WarningPopups.ProcessMessages = [] {};
  for (const Case& c : cases) {
    doc.Calculation = TDrawing_Calculation();
    doc.Calculation.PipeNotAvailable[2] = c.first;
    doc.Calculation.UnitsNotOnDrawing = c.second;
    doc.Calculation.ChargeAboveMaximum = c.third;
    doc.UpdateWarningLevel();
    EXPECT_EQ(doc.RecommendationLevel, c.level) << c.first << c.second << c.third;
    shown = 0;
    doc.ShowRuleWarnings(false, 2);
    // Level 0 forces no popup open; 3 only in mode 1.
    EXPECT_EQ(shown, c.level == 1 || c.level == 2 ? 1 : 0);
  }
  EXPECT_TRUE(services.Warnings.isEmpty());
  doc.RuleWarningLevel = 2;
  doc.ShowRuleWarnings(false, 2);
  EXPECT_EQ(services.Warnings.size(), 1);
}

TEST_F(DrawingBranchRulesTest, AJunctionIsJudgedByTheMultikitAboveAChangeOverBox) {
  TDrawingDocument doc;
  loadEmpty(doc);
  // OU - K1 - K2 - CH - (pipe, K3)
  const QList<int> b = buildTree(
      doc, {{-1, ikOutdoorUnit}, {0, ikMultikit}, {1, ikMultikit}, {2, ikChBox}, {3, ikPipe}, {3, ikMultikit}});
  EXPECT_EQ(doc.FindNodeAbove(b[4], true), b[2]);
  EXPECT_EQ(doc.FindNodeAbove(b[4], false), b[3]);
  EXPECT_EQ(doc.FindAncestorOfType(b[4], ikOutdoorUnit), b[0]);
  EXPECT_EQ(doc.FindAncestorOfType(b[0], ikOutdoorUnit), 0);
  EXPECT_EQ(doc.FindNodeBelow(b[0]), ikMultikit);
  EXPECT_EQ(doc.FindNodeBelow(b[4]), ikNone);
  // Two multikits on the way up from K2.
  EXPECT_FALSE(doc.CanJoinBranch(b[4], 1, 5));
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].endsWith(" (1)")) << services.Errors[0].toStdString();
  EXPECT_TRUE(doc.CanJoinBranch(b[4], 2, 5));
  EXPECT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(doc.TreeErrors.isEmpty());
}

// The junction check lets pending work run once it has judged, refused or not (the refusal's
// message paints before the drop goes on).
TEST_F(DrawingBranchRulesTest, AJunctionCheckLetsPendingWorkRun) {
  TDrawingDocument doc;
  loadEmpty(doc);
  const QList<int> b = buildTree(
      doc, {{-1, ikOutdoorUnit}, {0, ikMultikit}, {1, ikMultikit}, {2, ikChBox}, {3, ikPipe}, {3, ikMultikit}});
  for (const int maxMultikits : {1, 2}) {
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    EXPECT_EQ(doc.CanJoinBranch(b[4], maxMultikits, 5), maxMultikits == 2);
    EXPECT_TRUE(ran) << "limit " << maxMultikits;
    QCoreApplication::processEvents();
  }
}

// Leaving a piping drawing judges its junctions as the editor did when they were added: the
// editor adds one while fewer than the stored limit stand, so a drawing the editor could make is
// left, one beyond it is refused, and a drawing without a junction is never refused (a line
// whose catalogue value is 0, 1 or negative stores 0).
TEST_F(DrawingBranchRulesTest, LeavingADrawingRefusesOnlyJunctionsTheEditorRefuses) {
  struct Counting : TDrawingDocument {
    int saves = 0;
    void SaveItems() override { ++saves; }
  };
  // OU - K1 - (K2 - (K3, K4), ...): each tree holds `junctions` junctions and one kit K with a
  // single kit below it, where the editor is asked for one more.
  auto tree = [](int junctions) {
    QList<QPair<int, int>> rows = {{-1, ikOutdoorUnit}, {0, ikMultikit}, {1, ikMultikit}};  // K, its one kit
    int parent = 0;
    for (int j = 0; j < junctions; ++j) {
      const int kit = rows.size();
      rows << QPair<int, int>{parent, ikMultikit} << QPair<int, int>{kit, ikMultikit} << QPair<int, int>{kit, ikMultikit};
      parent = kit + 1;
    }
    return rows;
  };
  struct Case {
    const char* line;
    int stored;  // max(0, catalogue value - 1)
    bool headersOfAVrfLine;
    int junctions;
    bool left;
  };
  const Case cases[] = {
      {"multi-split (0), no junction", 0, false, 0, true},
      {"combination line (1), no junction", 0, false, 0, true},
      {"combination line (1), one junction", 0, false, 1, false},
      {"centrifugal (2), one junction", 1, false, 1, true},
      {"centrifugal (2), two junctions", 1, false, 2, false},
      {"Tessaly (3), the three-branch template's two junctions", 2, false, 2, true},
      {"Tessaly (3), three junctions", 2, false, 3, false},
      {"KELDA VRF (2) with headers, two junctions", 1, true, 2, true},
      {"KELDA VRF (2) with headers, three junctions", 1, true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    services.Errors.clear();
    Counting doc;
    loadEmpty(doc);
    const QList<int> b = buildTree(doc, tree(c.junctions));
    doc.MaxBranches = c.stored;
    doc.UseHeaders = c.headersOfAVrfLine;
    doc.Series.KeldaVrf = c.headersOfAVrfLine;
    ASSERT_EQ(doc.Calculation.CountJunctions(doc.Items()), c.junctions);
    EXPECT_EQ(doc.StopCalculation(), c.left);
    EXPECT_EQ(doc.saves, 1) << "saved, refused or not";
    EXPECT_EQ(services.Errors.size(), c.left ? 0 : 1);
    // One junction fewer was one the editor allowed: that drawing always leaves.
    if (c.junctions > 0 && !c.headersOfAVrfLine) {
      Counting fewer;
      loadEmpty(fewer);
      const QList<int> f = buildTree(fewer, tree(c.junctions - 1));
      fewer.MaxBranches = c.stored;
      const bool added = fewer.CanJoinBranch(f[2], 10, c.stored);
      EXPECT_EQ(added, c.left) << "the editor and the leave agree";
      services.Errors.clear();
    }
    Q_UNUSED(b);
  }
}

TEST_F(DrawingBranchRulesTest, PipeFormsOfferedByPlaceAndPipes) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  const int rows = page.sheet.YCellsCount();
  const int x = page.sheet.XCellsCount() - 4;
  ASSERT_GT(rows, 12);
  struct Case {
    const char* name;
    int y, input;
    TPipeSet outputs;
    bool inHeader;
    std::set<int> forms;
  };
  const Case cases[] = {
      {"north input in the middle", 10, 1, 0, false, {4, 6, 7}},
      {"north input, east already out", 10, 1, PipeBit(2), false, {4, 7}},
      {"south input in the middle", 10, 3, 0, false, {4, 8, 9}},
      {"row 0 never turns north", 0, 4, 0, false, {5, 8}},
      {"last row never turns south", rows - 1, 2, 0, false, {5, 7}},
      {"part of a header: straight only", 10, 2, 0, true, {5}},
  };
  for (const Case& c : cases) {
    TAA_CellObject* cell = page.manager.NewCell();
    cell->SetContainerKind(2);
    cell->SetGridX(x);
    cell->SetGridY(c.y);
    cell->SetInputPipe(static_cast<quint8>(c.input));
    cell->SetOutputPipes(c.outputs);
    docView.PopupMenu.clear();
    docView.BuildCellMenu(cell, c.inHeader ? QStringLiteral("HDR") : QString(), c.inHeader);
    const TCellMenuItem& pipe = docView.PopupMenu.last();
    EXPECT_EQ(pipe.Name, "MNU_PP_1");
    std::set<int> forms;
    for (const TCellMenuItem& sub : pipe.Items) {
      forms.insert(sub.Image);
      EXPECT_EQ(sub.Name, "MNU_PP_1_" + QString::number(sub.Image));
    }
    EXPECT_EQ(forms, c.forms) << c.name;
    EXPECT_EQ(pipe.Enabled, !c.forms.empty()) << c.name;
    // A header cell offers no kit.
    EXPECT_EQ(docView.PopupMenu.size(), c.inHeader ? 1 : 2) << c.name;
    page.manager.FreeCell(cell);
  }
}

TEST_F(DrawingBranchRulesTest, PressFittedKitChoicesAndTheGermanRule) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  TAA_CellObject* cell = page.manager.NewCell();
  cell->SetContainerKind(2);
  cell->SetGridX(page.sheet.XCellsCount() - 4);
  cell->SetGridY(10);
  cell->SetInputPipe(1);

  // An ordinary multikit item: enabled with free places around the cell.
  docView.BuildCellMenu(cell, QString(), false);
  ASSERT_TRUE(docView.PopupMenu.first().Find("MNU_MK_"));
  EXPECT_TRUE(docView.PopupMenu.first().Enabled);
  EXPECT_TRUE(docView.PopupMenu.first().Clickable);

  doc.PressFitted = true;
  cell->BranchGlyph = 1;
  cell->Multikit = 0;
  struct Case {
    const char* language;
    const char* country;
    bool ypEnabled;
  };
  for (const Case& c : {Case{"DE", "Germany", false}, Case{"FR", "Germany", true}, Case{"DE", "France", true}}) {
    docView.LanguageCode = [&] { return QString::fromLatin1(c.language); };
    docView.CompanyCountryCode = [&] { return QString::fromLatin1(c.country); };
    docView.PopupMenu.clear();
    docView.BuildCellMenu(cell, QString(), false);
    const TCellMenuItem& kit = docView.PopupMenu.first();
    EXPECT_EQ(kit.Name, "MNU_MO_2");
    ASSERT_EQ(kit.Items.size(), 3);
    EXPECT_EQ(kit.Items[0].Caption, "LOKTUBE YT");
    EXPECT_FALSE(kit.Items[0].Enabled);  // the cell's own connector
    EXPECT_EQ(kit.Find("MNU_MK__1")->Caption, "LOKTUBE YP");
    EXPECT_EQ(kit.Find("MNU_MK__1")->Enabled, c.ypEnabled) << c.language << " " << c.country;
    EXPECT_TRUE(kit.Find("MNU_MK__2")->Enabled);
    EXPECT_EQ(kit.Find("MNU_MK__2")->Data.Value, "2");
  }
}

}  // namespace
}  // namespace qvtest
