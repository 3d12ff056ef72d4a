// The three piping popups over a loaded drawing of a fresh project.
#include <QLabel>
#include <QTimer>

#include "drawings/ui/uPipingDrawingRules.h"

#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

class PipingPopupsTest : public DrawingDocumentTest {};

TEST_F(PipingPopupsTest, LegendRecommendationsAndPropertiesOfAPlainDrawing) {
  TDrawingObject view;
  TDrawingDocument& doc = view.Document();
  view.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  ASSERT_FALSE(IsKvrtCode(doc.TechnologyCategory));

  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Legend, false), 0);
  EXPECT_EQ(Form_Piping_Drawing_Legend->height(), 207);
  EXPECT_TRUE(Form_Piping_Drawing_Legend->Label_Main_Branch->isHidden());
  Form_Piping_Drawing_Legend->Timer_Close->setInterval(20);
  Form_Piping_Drawing_Legend->Timer_Close->start();
  EXPECT_TRUE(WaitFor([] { return Form_Piping_Drawing_Legend.isNull(); }));
  EXPECT_TRUE(Form_Piping_Drawing_Legend.isNull()) << "the close timer frees the legend";

  // The calculation of the new drawing finds no length entered: its warning shows with its
  // translated text after a hyphen.
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  ASSERT_TRUE(doc.Calculation.LengthsNotFilled);
  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Recommendation, false), 0);
  auto* none = Form_Piping_Recommendation->findChild<QLabel*>("Label_NoPipingRecommendation");
  EXPECT_FALSE(none->isHidden());
  EXPECT_EQ(none->text(), "No piping recommendation available");
  auto* noLength = Form_Piping_Recommendation->findChild<QLabel*>("Label_NoLength");
  EXPECT_FALSE(noLength->isHidden());
  EXPECT_TRUE(noLength->text().startsWith("- Information: The lengths of that scheme"));
  EXPECT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Recommendation, false), -1);
  EXPECT_TRUE(Form_Piping_Recommendation.isNull());

  // With the lengths filled the warning goes.
  doc.Calculation.LengthsNotFilled = false;
  TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Recommendation, false);
  EXPECT_TRUE(Form_Piping_Recommendation->findChild<QLabel*>("Label_NoLength")->isHidden());
  delete Form_Piping_Recommendation.data();

  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Properties, false), 0);
  EXPECT_EQ(Form_Piping_Drawing_Properties->height(), 457);
  EXPECT_TRUE(Form_Piping_Drawing_Properties->Label_Oil_Provided->isHidden());
  delete Form_Piping_Drawing_Properties.data();
}

TEST_F(PipingPopupsTest, PropertiesShowOilNoteAndRuleValues) {
  Exec(userPath, {"UPDATE DRAWING SET DR_OIL_TO_PROVIDE = 1, DR_LEN_TOTAL = 120, "
                  "DR_HEIGHT_BTW_IU = 3 WHERE DR_ID = 1"});
  TDrawingObject view;
  view.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Properties, false);
  auto* p = Form_Piping_Drawing_Properties.data();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->height(), 480);
  EXPECT_FALSE(p->Label_Oil_Provided->isHidden());
  EXPECT_FALSE(p->Current(2)->isHidden());
  EXPECT_EQ(p->Current(2)->text(), "120");
  delete p;
}

// On a French or German desktop the rule values read with a comma; the oil note still reads
// its amount.
TEST_F(PipingPopupsTest, PropertiesShowRuleValuesWithTheDesktopsSeparator) {
  Exec(userPath, {"UPDATE DRAWING SET DR_OIL_TO_PROVIDE = 0.4, DR_LEN_TOTAL = 120.5 WHERE DR_ID = 1"});
  TDrawingObject view;
  view.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Properties, false);
    auto* p = Form_Piping_Drawing_Properties.data();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->Label_Oil_Provided->isHidden());
    EXPECT_EQ(p->Current(2)->text().toStdString(), QString::fromLatin1(name) == "en_US" ? "120.5" : "120,5");
    delete p;
  }
}

TEST_F(PipingPopupsTest, PropertiesShowTheLimitsAndBrokenRulesOfTheLastRun) {
  TDrawingObject view;
  TDrawingDocument& doc = view.Document();
  view.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  EnterLengths(doc, 500);
  doc.RequestCalculation(false);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  ASSERT_EQ(doc.PropertiesWarningLevel, 2);
  TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Properties, false);
  auto* p = Form_Piping_Drawing_Properties.data();
  ASSERT_TRUE(p);
  // The farthest unit's 514 m and the 522 m after the first multikit against the unit's limits
  // (240 m for the latter), in red; the height between the units holds.
  ASSERT_EQ(QString(TForm_Piping_Drawing_Properties::Column(3)), "DR_LEN_TOTAL_FIRST_MKIT_IU");
  EXPECT_EQ(p->Current(3)->text(), "522");
  EXPECT_EQ(p->Max(3)->text(), "240");
  EXPECT_FALSE(p->Current(3)->styleSheet().isEmpty());
  EXPECT_EQ(p->Current(1)->text(), "514");
  EXPECT_FALSE(p->Max(1)->text().isEmpty());
  EXPECT_FALSE(p->Current(1)->styleSheet().isEmpty());
  delete p;
}

}  // namespace
}  // namespace qvtest
