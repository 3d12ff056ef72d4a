// The three piping popups over a loaded drawing of a fresh project.
#include <QLabel>
#include <QTimer>

#include "drawings/ui/uPipingDrawingRules.h"

#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "platform/i18n/LangManager.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestManager.h"

#include <QFrame>
#include <QScopeGuard>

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

  // The popup base's result (-1) comes back from the properties' filling.
  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Properties, false), -1);
  ASSERT_TRUE(Form_Piping_Drawing_Properties);
  EXPECT_EQ(Form_Piping_Drawing_Properties->height(), 457);
  EXPECT_TRUE(Form_Piping_Drawing_Properties->Label_Oil_Provided->isHidden());
  delete Form_Piping_Drawing_Properties.data();
}

// Each popup shows its icon in its title band, left of its title.
TEST(PipingPopupIcons, EachPopupHasItsIcon) {
  std::unique_ptr<TForm_Ancestor_Popup> popups[] = {std::make_unique<TForm_Piping_Drawing_Legend>(),
                                                    std::make_unique<TForm_Piping_Drawing_Properties>(),
                                                    std::make_unique<TForm_Piping_Recommendation>()};
  for (const auto& popup : popups) {
    EXPECT_FALSE(popup->Image_Icon->pixmap().isNull()) << popup->objectName().toStdString();
    EXPECT_LT(popup->Image_Icon->geometry().right(), popup->Label_Title->x()) << popup->objectName().toStdString();
  }
}

// The legend's frame is 178 high with the main-branch line and 153 without it; in every language
// the five other texts lie whole inside the shorter frame, and the main-branch line only in the
// taller one.
TEST(PipingLegend, TextsLieWholeInTheFrameInEachLanguage) {
  TestManager();
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  const auto english = qScopeGuard([&] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  for (const quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    ASSERT_TRUE(lang.SetLanguageID(language));
    for (const bool kvrt : {false, true}) {
      SCOPED_TRACE(testing::Message() << "language " << language << (kvrt ? ", KVRT" : ", other technology"));
      TForm_Piping_Drawing_Legend legend;
      legend.ShowMainBranch(kvrt);
      ASSERT_TRUE(legend.Frame_Legend);
      EXPECT_EQ(legend.height(), LegendClientHeight(kvrt));
      EXPECT_EQ(legend.Frame_Legend->height(), LegendFrameHeight(kvrt));
      EXPECT_TRUE(legend.rect().contains(legend.Frame_Legend->geometry()));
      EXPECT_GE(legend.Frame_Legend->y(), legend.Label_Title->geometry().bottom()) << "below the title";
      const QRect shorter(0, 0, legend.Frame_Legend->width(), LegendFrameHeight(false));
      for (int i = 1; i <= 5; ++i) {
        auto* text = legend.findChild<QLabel*>(QStringLiteral("Label_Legend%1").arg(i));
        ASSERT_TRUE(text) << i;
        EXPECT_EQ(text->parentWidget(), legend.Frame_Legend.data()) << i;
        EXPECT_TRUE(shorter.contains(text->geometry())) << i << ": " << text->geometry().bottom();
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << i << ": the text is cut";
      }
      QLabel* last = legend.Label_Main_Branch;
      EXPECT_EQ(last->parentWidget(), legend.Frame_Legend.data());
      EXPECT_EQ(last->isHidden(), !kvrt);
      EXPECT_GE(last->y(), LegendFrameHeight(false)) << "the shorter frame leaves it out";
      EXPECT_LE(last->geometry().bottom(), LegendFrameHeight(true) - 1);
      EXPECT_GE(last->height(), last->heightForWidth(last->width()));
    }
  }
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
  ASSERT_EQ(doc.RuleWarningLevel, 2);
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

// After a run with heights, every rule shown reads on a line of its own: the height between the
// outdoor unit and the units (a value without a caption of its own) stays out of sight rather
// than over the height between the units.
TEST_F(PipingPopupsTest, PropertiesShowEachRuleOnItsOwnLine) {
  TDrawingObject view;
  TDrawingDocument& doc = view.Document();
  view.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  EnterLengths(doc);
  doc.RequestCalculation(false);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  TForm_Ancestor_Popup::TogglePopup(&view, Form_Piping_Drawing_Properties, false);
  auto* p = Form_Piping_Drawing_Properties.data();
  ASSERT_TRUE(p);
  const auto guard = qScopeGuard([p] { delete p; });
  ASSERT_EQ(QString(TForm_Piping_Drawing_Properties::Column(4)), "DR_HEIGHT_OU_IU");
  ASSERT_FALSE(p->Current(5)->isHidden()) << "the height between the units shows";
  EXPECT_TRUE(p->Current(4)->isHidden()) << p->Current(4)->text().toStdString();
  EXPECT_TRUE(p->Max(4)->isHidden()) << p->Max(4)->text().toStdString();
  QList<QLabel*> shown;
  for (QLabel* label : p->findChildren<QLabel*>())
    if (!label->isHidden() && !label->text().isEmpty() && label->parentWidget() == p) shown << label;
  // Lines 14 pixels apart may touch by a pixel or two; texts over each other share most of a line.
  for (int i = 0; i < shown.size(); ++i)
    for (int j = i + 1; j < shown.size(); ++j)
      EXPECT_LT(shown[i]->geometry().intersected(shown[j]->geometry()).height(), 5)
          << shown[i]->objectName().toStdString() << " \"" << shown[i]->text().toStdString() << "\" lies over "
          << shown[j]->objectName().toStdString() << " \"" << shown[j]->text().toStdString() << "\"";
}

}  // namespace
}  // namespace qvtest
