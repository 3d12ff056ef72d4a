/*
 * Pins down the decision rules of the piping page by calling free functions with plain inputs and
 * comparing what they return, without building a window. The rules with many combinations run from
 * tables: each row is packed into the input struct or arguments, and a failed row prints its
 * inputs while the rows after it still run. The tests share no state, but inside the
 * recommendation and document tests the steps build on each other, so their order matters. The
 * document test alone touches the disk, in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "drawings/ui/uPipingDrawingRules.h"

namespace {

TEST(PipingRules, RuleRowVisibility) {
  struct Case {
    int row;
    const char *cur, *max;
    bool bit2, wmb, chbox;
    int units;
    // previous is the row's state before the call. Outside the two rows with an empty cur or max
    // it is the opposite of expected, so a rule that merely returned the old state would fail
    // there. Keep that when adding rows.
    bool previous, expected;
  } cases[] = {
      {1, "10", "100", true, false, false, 0, true, false},   // bit 2 hides row 1
      {1, "10", "100", true, true, false, 0, false, true},    // unless WMB
      {2, "10", "100", false, true, false, 0, true, false},   // WMB hides row 2
      {3, "", "100", false, false, false, 0, true, true},     // empty value keeps the state
      {3, "5", "", false, false, false, 0, false, false},
      {3, "5", "0", false, false, false, 0, true, false},     // a maximum of 0 hides
      {10, "0", "0", false, false, true, 0, false, true},     // except CH-box height with CH boxes
      {10, "0", "0", false, false, false, 0, true, false},
      {16, "0", "5", false, false, false, 2, false, true},    // twin rule only with 2 units
      {16, "0", "5", false, false, false, 3, true, false},
      {17, "0", "5", false, false, false, 3, false, true},
      {18, "0", "5", false, false, false, 3, true, false},
      {18, "1", "5", false, false, false, 3, false, true},    // a value shows whatever the count
      {5, "0", "5", false, false, false, 0, false, true},
  };
  for (const Case& c : cases) {
    TRuleRowInput in{c.row, c.cur, c.max, c.bit2, c.wmb, c.chbox, c.units};
    EXPECT_EQ(RuleRowVisible(in, c.previous), c.expected) << "row " << c.row << " cur " << c.cur << " max " << c.max;
  }
}

// The labels come back as a list compared in order, so a change of order fails as much as a
// missing label.
TEST(PipingRules, RecommendationLabels) {
  TRecommendationInput none;
  EXPECT_EQ(VisibleRecommendationLabels(none), QStringList{"Label_NoPipingRecommendation"});
  TRecommendationInput kvrt;
  kvrt.Kvrt = true;
  EXPECT_EQ(VisibleRecommendationLabels(kvrt), QStringList{"Label_IU_Exceeded"});
  // Set on top of Kvrt, this swaps the exceeded label for the not exceeded one; the two flags
  // after it each append a label of their own.
  kvrt.FirstMultikitRaised = true;
  kvrt.LengthsNotFilled = true;
  kvrt.ChargeAboveMaximum = true;
  EXPECT_EQ(VisibleRecommendationLabels(kvrt),
            (QStringList{"Label_IU_Not_Exceeded", "Label_NoLength", "Label_Warning_Additional_Refrigerant"}));
  TRecommendationInput pipe;
  // The index picks the pipe size: entry 2 yields the OneInchFiveEight label. With a label to
  // show, Label_NoPipingRecommendation is left out.
  pipe.PipeNotAvailable[2] = true;
  pipe.Restriction2 = true;
  EXPECT_EQ(VisibleRecommendationLabels(pipe),
            (QStringList{"Label_AvailablePiping_OneInchFiveEight", "Label_Warning_Branch_Restriction2"}));
}

TEST(PipingRules, PopupHeights) {
  EXPECT_EQ(LegendClientHeight(false), 207);
  EXPECT_EQ(LegendClientHeight(true), 232);
  EXPECT_EQ(LegendFrameHeight(false), 153);
  EXPECT_EQ(PropertiesClientHeight(true), 480);
  EXPECT_EQ(PropertiesClientHeight(false), 457);
}

TEST(PipingRules, CreationOptionCodes) {
  struct Case {
    TCreationChoice choice;
    int branch, model, units;
    bool list2, headers;
    int bit;
    // Empty means no choice was made, which differs from code 0. A branch gives its index plus 1,
    // a drawing its model plus 100: 17 becomes 117.
    std::optional<int> expected;
  } cases[] = {
      {TCreationChoice::Automatic, 0, 0, 3, true, false, 1, 0},
      {TCreationChoice::Automatic, 0, 0, 4, true, false, 1, 1},      // four units, outdoor unit in list 2
      {TCreationChoice::Automatic, 0, 0, 4, false, true, 128, 1},    // headers on a header bit
      {TCreationChoice::Automatic, 0, 0, 4, false, true, 1, 0},      // headers on another bit
      {TCreationChoice::Automatic, 0, 0, 4, false, false, 2, 0},
      {TCreationChoice::MultiBranch, 0, 0, 4, false, false, 1, 1},
      {TCreationChoice::MultiBranch, 1, 0, 4, false, false, 1, 2},
      {TCreationChoice::MultiBranch, 2, 0, 4, false, false, 1, 3},
      {TCreationChoice::FromDrawing, 0, 17, 4, false, false, 1, 117},
      {TCreationChoice::None, 0, 0, 4, false, false, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    TCreationInput in{c.choice, c.branch, c.model, c.units, c.list2, c.headers, c.bit};
    EXPECT_EQ(CreationOptionCode(in), c.expected) << int(c.choice) << " " << c.branch << " " << c.units;
  }
}

TEST(PipingRules, PipingLimits) {
  struct Case {
    const char *code, *tech;
    int r, m, n;
    // Between R and M the total falls in a straight line from the unit's own 500 to 300, then
    // loses its fraction: R 10, M 16, n 12 gives 500 - 200 * 2 / 6 = 433.33, so 433. n equal to R
    // still counts as within R.
    double expectedTotal, expectedFirst, expectedMk;
  } cases[] = {
      {"VRO-12KVRTH", "VRF2PKVRTH", 10, 16, 12, 433, 40, 30},  // interpolated
      {"VRO-12KVRT", "VRF2PKVRT", 10, 16, 12, 300, 40, 30},    // plain KVRT: 300
      {"VRO-12KVRT1E", "VRF2PKVRT", 10, 16, 12, 433, 40, 30},  // KVRT1E interpolates
      {"VRO-12KVRTH", "VRF2PKVRTH", 10, 16, 16, 300, 40, 30},  // at M: 300
      {"VRO-12KVRTH", "VRF2PKVRTH", 10, 16, 20, 300, 40, 30},  // beyond M never under 300
      {"VRO-12KVRTH", "VRF2PKVRTH", 16, 16, 18, 300, 40, 30},  // R equal to M: the end value
      {"VRO-12KVRTH", "VRF2PKVRTH", 10, 16, 10, 500, 90, 45},  // within R: the unit's own limits
      // 400 m on paper, 399.99999999999994 in binary: still 400 once truncated.
      {"VRO-12KVRTH", "VRF2PKVRTH", 12, 18, 15, 400, 40, 30},
      {"VRO-12KVRTH", "VRF2PKVRTH", 4, 40, 13, 450, 40, 30},
  };
  for (const Case& c : cases) {
    // 500, 90 and 45 are what a count within R gets back; the 30 expected beyond R is not among
    // these inputs, so it comes from the rule itself.
    TOutdoorLimits ou{c.code, c.tech, c.r, c.m, 500, 40, 90, 45};
    const TPipingLimits l = ComputePipingLimits(ou, c.n);
    EXPECT_EQ(l.Total, c.expectedTotal) << c.code << " n=" << c.n << " r=" << c.r;
    EXPECT_EQ(l.FirstMkitIu, c.expectedFirst) << c.code << " n=" << c.n;
    EXPECT_EQ(l.MkitToIu, c.expectedMk) << c.code << " n=" << c.n;
  }
}

TEST(PipingRules, ZoomTextAndFit) {
  EXPECT_EQ(ParseZoomText("250%"), 2.5);
  // Parsing does not limit the value; the range 0.3 to 2.0 is applied by ClampZoom afterwards.
  EXPECT_EQ(ClampZoom(*ParseZoomText("250%")), 2.0);
  EXPECT_EQ(ParseZoomText("%75"), 0.75);
  EXPECT_EQ(ParseZoomText(" 40 "), 0.4);
  EXPECT_FALSE(ParseZoomText("abc").has_value());
  // Whole percentages only: a fraction is refused, not rounded.
  EXPECT_FALSE(ParseZoomText("12.5").has_value());
  EXPECT_FALSE(ParseZoomText("").has_value());
  EXPECT_EQ(ClampZoom(0.1), 0.3);
  EXPECT_EQ(ZoomText(0.75), "75%");
  // A drawing wider than the window: below 1; a small one: exactly 1; no cells: the current zoom.
  EXPECT_DOUBLE_EQ(FitCellZoom(1.0, 1200, 2400, 600), 0.5);
  EXPECT_DOUBLE_EQ(FitCellZoom(0.8, 1200, 600, 336), 1.0);
  EXPECT_DOUBLE_EQ(FitCellZoom(0.8, 1200, 0, 0), 0.8);
  // 1200 / 12000 would be 0.1, so the fit stops at the lower zoom limit.
  EXPECT_DOUBLE_EQ(FitCellZoom(1.0, 1200, 12000, 600), 0.3);
}

TEST(PipingRules, GermanConnectorRule) {
  const QStringList both = {"Loktube YT", "Loktube YP"};
  struct Case {
    const char *language, *country;
    int expected;
  } cases[] = {{"DE", "Germany", 1}, {"EN", "Germany", 2}, {"DE", "Austria", 2}, {"FR", "France", 2}};
  for (const Case& c : cases) EXPECT_EQ(ConnectorItems(c.language, c.country, both).size(), c.expected) << c.language << c.country;
  // Language and country must both match before the list is cut to the YT connector.
  EXPECT_EQ(ConnectorItems("DE", "Germany", both).first(), "Loktube YT");
  EXPECT_EQ(ConnectorItems("DE", "Germany", {"Loktube YT"}).size(), 1);
}

TEST(PipingRules, DocumentFallBackToEnglish) {
  EXPECT_EQ(ForcePdfExtension("a"), "a.pdf");
  EXPECT_EQ(ForcePdfExtension("a.pdf"), "a.pdf");
  // The extension check is case sensitive, so an upper-case one gets a second extension.
  EXPECT_EQ(ForcePdfExtension("a.PDF"), "a.PDF.pdf");
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  auto touch = [&](const QString& name) {
    QFile f(folder + name);
    // ASSERT_TRUE leaves only the lambda, which must therefore return void. The file is closed
    // when f goes out of scope, leaving an empty file to be found by name.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  const QString prefix = "LOKRING_ASSEMBLY_INSTRUCTIONS_";
  EXPECT_TRUE(FindShippedDocument(folder, prefix, "FR").isEmpty());  // none at all: nothing
  touch(prefix + "EN.pdf");
  EXPECT_EQ(FindShippedDocument(folder, prefix, "FR"), folder + prefix + "EN.pdf");
  // With both files present the requested language wins over English.
  touch(prefix + "FR.pdf");
  EXPECT_EQ(FindShippedDocument(folder, prefix, "FR"), folder + prefix + "FR.pdf");
  EXPECT_EQ(FindShippedDocument(folder, "VULKAN_LOKRING_", "FR"), QString());
}

}  // namespace
