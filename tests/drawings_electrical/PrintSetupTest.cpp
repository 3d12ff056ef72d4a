// The drawing print setup popup against a drawing row: the paper read (A4 by default) and
// stored at once, the cut line of a piping drawing, and the drawing report on A4 and A3.
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TMemTable.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/PdfTools.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/GO_Layouts.h"
#include "tests/support/TestManager.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/UserGestures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QVBoxLayout>

#include "Comp/ui/CaptionButton.h"

namespace {

struct FakeCutLine {
  // Starts at -1, a place no test expects, so a later 450 or 300 shows that the popup really moved
  // the line.
  double position = -1;
  bool visible = false;
  int visibleCalls = 0;
  // The callbacks set the position, read it, show or hide the line, and give the default position
  // 450. The first three capture this, so the fake has to live longer than a popup that holds
  // them.
  TDrawingCutLine Line() {
    return {[this](double p) { position = p; }, [this] { return position; },
            [this](bool v) {
              visible = v;
              ++visibleCalls;
            },
            [] { return 450.0; }};
  }
};

class PrintSetup : public ::testing::Test {
 protected:
  TMemTable drawing;
  std::unique_ptr<TDrawingObject> document;
  FakeCutLine cut;
  // False makes CutLineOf answer nullopt, a drawing without a cut line. Tests that want the line
  // set it before Open().
  bool withCut = false;
  // The quality passed with each print, in order; a test that installs its own PrintHandler leaves
  // this list empty.
  QList<int> printed;

  void SetUp() override {
    qvtest::TestManager();
    // Both column sets exist side by side: DrawingType 1 works on the columns ending in _1 and
    // DrawingType 3 on those ending in _2. A test can therefore also see that the other set stays
    // untouched.
    for (const char* n : {"1", "2"}) {
      drawing.FieldDefs().Add(QStringLiteral("DR_PAPER_SIZE_") + n, ftString, 10);
      drawing.FieldDefs().Add(QStringLiteral("DR_SPLIT_X_") + n, ftFloat);
      drawing.FieldDefs().Add(QStringLiteral("DR_DISPLAY_CUT_DRAWING_") + n, ftInteger);
    }
    drawing.CreateTable();
    // One posted row with no values: the state of a drawing whose print setup was never stored.
    drawing.Append();
    drawing.Post();
    document = std::make_unique<TDrawingObject>();
    DrawingPrintServices().DrawingRow = [this] { return &drawing; };
    DrawingPrintServices().CutLineOf = [this](TDrawingObject*) -> std::optional<TDrawingCutLine> {
      if (!withCut) return std::nullopt;
      return cut.Line();
    };
    DrawingPrintServices().PrintHandler = [this](TDrawingObject*, int quality) { printed << quality; };
  }
  void TearDown() override {
    // The popup goes first, while the row, the document and the fake line are still there, because
    // closing it still hides the cut line. Deleting a null pointer does nothing, so a test may
    // have closed it already.
    delete Form_PrintSetup.data();
    DrawingPrintServices().DrawingRow = {};
    DrawingPrintServices().CutLineOf = {};
    DrawingPrintServices().PrintHandler = {};
    // Set by one test only, with references to that test's local widgets; left in place it would
    // point to destroyed objects in the next test.
    DrawingPrintServices().PanelHiddenWhilePrinting = {};
  }
  // Form_PrintSetup becomes null when the popup is destroyed, so tests delete the popup before
  // calling this again and get a new one that reads the row afresh.
  TForm_PrintSetup* Open() {
    TForm_Ancestor_Popup::TogglePopup(document.get(), Form_PrintSetup, false);
    return Form_PrintSetup;
  }
  // Reads the table's current row, the only one; a column never written reads as an empty text.
  QString Field(const char* name) { return drawing.FieldByName(name)->AsString(); }
};

}  // namespace

TEST_F(PrintSetup, EmptyPaperOpensOnA4AndAClickStoresAtOnce) {
  document->Document().DrawingType = 3;
  TForm_PrintSetup* popup = Open();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->PaperColumn(), "DR_PAPER_SIZE_2");
  EXPECT_TRUE(popup->AA_RadioButton_A4->isChecked());
  EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "");  // opening stores nothing
  // No cut line: only the paper choice and the print button.
  EXPECT_FALSE(popup->AA_CheckBox_Display_Cut_Drawing->isVisibleTo(popup));
  EXPECT_FALSE(popup->XiTrackBar_PrintQuality->isVisibleTo(popup));
  // As high as the A4 button's foot (its top plus its height) and 30.
  EXPECT_EQ(popup->height(), popup->AA_RadioButton_A4->y() + popup->AA_RadioButton_A4->height() + 30);

  popup->AA_RadioButton_A3->click();
  EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "A3");
  EXPECT_EQ(document->Document().PaperSize, "A3");
  // DrawingType 3 stores in the _2 column only.
  EXPECT_EQ(Field("DR_PAPER_SIZE_1"), "");
  popup->AA_RadioButton_A4->click();
  EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "A4");

  // Read back: a stored "A3" opens checked; an unknown paper reads as A4.
  popup->AA_RadioButton_A3->click();
  delete Form_PrintSetup.data();
  EXPECT_TRUE(Open()->AA_RadioButton_A3->isChecked());
  delete Form_PrintSetup.data();
  // Written straight to the row, since the popup itself offers only A4 and A3.
  drawing.Edit();
  drawing.FieldByName("DR_PAPER_SIZE_2")->SetAsString("Letter");
  drawing.Post();
  EXPECT_TRUE(Open()->AA_RadioButton_A4->isChecked());
}

// The mouse on the popup shown as the user sees it, the popup's own dragging and double-click
// filters in place: a click on a paper's circle or text chooses and stores it; a double click
// chooses it and prints on it.
TEST_F(PrintSetup, TheMouseChoosesThePaperAndADoubleClickPrintsOnIt) {
  document->Document().DrawingType = 3;
  TForm_PrintSetup* popup = Open();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  QStringList printedOn;
  // Replaces the fixture's handler and notes the paper at the moment of printing, so the double
  // click passes only if the new paper reached the document before the print began.
  DrawingPrintServices().PrintHandler = [&](TDrawingObject* d, int) { printedOn << d->Document().PaperSize; };
  // Six pixels from the left edge lies on the circle; half the width lies on the text.
  const QPoint circle(6, popup->AA_RadioButton_A3->height() / 2);
  const QPoint text(popup->AA_RadioButton_A3->width() / 2, popup->AA_RadioButton_A3->height() / 2);
  // Each round goes to A3 and back to A4, so every click has to change the choice, and the double
  // click on A3 below starts from the other paper.
  for (const QPoint& at : {circle, text}) {
    qvtest::UserClick(popup->AA_RadioButton_A3, at);
    EXPECT_TRUE(popup->AA_RadioButton_A3->isChecked());
    EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "A3");
    EXPECT_EQ(document->Document().PaperSize, "A3");
    qvtest::UserClick(popup->AA_RadioButton_A4, at);
    EXPECT_TRUE(popup->AA_RadioButton_A4->isChecked());
    EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "A4");
  }
  EXPECT_TRUE(printedOn.isEmpty()) << "a click prints nothing";
  const qvtest::TDoubleClickSite site{"drawings/electrical/uForm_PrintSetup.cpp", "TForm_PrintSetup::eventFilter"};
  SCOPED_TRACE(site.Wiring);
  qvtest::UserDoubleClick(popup->AA_RadioButton_A3, text);
  // Exactly one entry: the several mouse events of a double click must not print twice.
  EXPECT_EQ(printedOn, QStringList({"A3"}));
  EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "A3");
  // The popup's title still drags it.
  const QPoint before = popup->pos();
  QWindow* window = popup->windowHandle();
  const QPoint title = popup->Label_Title->geometry().center();
  // Sent to the window and not to the label, so the event takes the usual way through Qt to the
  // widget under the point.
  QTest::mousePress(window, Qt::LeftButton, {}, title);
  QTest::mouseMove(window, title + QPoint(30, 20));
  QTest::mouseRelease(window, Qt::LeftButton, {}, title + QPoint(30, 20));
  EXPECT_NE(popup->pos(), before);
}

// On a desktop, with real keys and clicks of the X server: the popup opens without taking the
// keyboard from the window the user types in; a click in it gives it the keyboard, so an arrow
// key moves the paper choice there and types nothing in the window below; closed with its cross,
// it hands the keyboard back to a living control; reopened, it takes the keys again.
TEST_F(PrintSetup, ItsControlsTakeTheKeysOnceClickedAndGiveThemBackOnClosing) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X server's own keys and clicks: runs on the desktop (scripts/on-desktop)";
  // True only for exit code 0, so a missing or failing xdotool stops the test at its ASSERT.
  const auto xdotool = [](const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
  };
  const auto clickOn = [&](QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
  };
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(edit);
  window.setGeometry(50, 50, 400, 200);
  ASSERT_TRUE(qvtest::ShowActive(&window));
  ASSERT_TRUE(clickOn(edit));
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, qvtest::kWaitCeilingMs));
  document->Document().DrawingType = 3;

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "reopened" : "opened");
    TForm_PrintSetup* popup = Open();
    ASSERT_NE(popup, nullptr);
    // The window below covers about 50 to 450 across and 50 to 250 down; at 600,300 the popup
    // leaves the edit field free to be clicked.
    popup->move(600, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // A fixed wait, since nothing is expected to happen: a late change of focus gets time to show
    // before the check.
    QTest::qWait(200);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "shown without taking the keyboard";

    ASSERT_TRUE(clickOn(popup->AA_RadioButton_A3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->AA_RadioButton_A3->isChecked(); }, qvtest::kWaitCeilingMs));
    // The arrow that leads from A3 to A4 depends on the layout: Up when A4 stands above, otherwise
    // Left.
    const bool above = popup->AA_RadioButton_A4->y() < popup->AA_RadioButton_A3->y();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), above ? QStringLiteral("Up") : QStringLiteral("Left")}));
    // A letter means nothing to a radio button, but it would appear in the edit field if the
    // keyboard were still there.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->AA_RadioButton_A4->isChecked(); }, qvtest::kWaitCeilingMs))
        << "the arrow key reached the popup";
    EXPECT_EQ(Field("DR_PAPER_SIZE_2"), "A4");
    EXPECT_EQ(edit->text(), "") << "nothing typed in the window below";

    ASSERT_TRUE(clickOn(popup->CaptionButton_Close));
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_PrintSetup.isNull(); }, qvtest::kWaitCeilingMs));
    ASSERT_TRUE(clickOn(edit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, qvtest::kWaitCeilingMs));
    EXPECT_EQ(window.focusWidget(), edit);
    // Leaves the field empty for the second round's check.
    edit->clear();
  }
}

TEST_F(PrintSetup, PipingCutLineAtHalfTheExtentShownByTheStoredChoice) {
  document->Document().DrawingType = 1;
  withCut = true;
  TForm_PrintSetup* popup = Open();
  EXPECT_EQ(popup->CutPositionColumn(), "DR_SPLIT_X_1");
  EXPECT_TRUE(popup->AA_CheckBox_Display_Cut_Drawing->isVisibleTo(popup));
  EXPECT_EQ(cut.position, 450);  // no stored position: the document's default
  EXPECT_FALSE(popup->AA_CheckBox_Display_Cut_Drawing->isChecked());
  EXPECT_EQ(popup->XiTrackBar_PrintQuality->value(), 2);
  EXPECT_EQ(popup->height(), popup->AA_CheckBox_Display_Cut_Drawing->y() + popup->AA_CheckBox_Display_Cut_Drawing->height() +
                                 popup->XiTrackBar_PrintQuality->height() + 30);

  popup->AA_CheckBox_Display_Cut_Drawing->click();
  EXPECT_TRUE(cut.visible);
  EXPECT_EQ(Field("DR_DISPLAY_CUT_DRAWING_1"), "1");
  EXPECT_TRUE(document->Document().PrintCut);
  EXPECT_EQ(document->Document().CutPosition, 450);
  // No paper was clicked here, yet ticking the cut line has filled the empty paper column with A4.
  EXPECT_EQ(Field("DR_PAPER_SIZE_1"), "A4");

  // Closing hides the line and leaves the stored choice.
  delete Form_PrintSetup.data();
  EXPECT_FALSE(cut.visible);
  EXPECT_EQ(Field("DR_DISPLAY_CUT_DRAWING_1"), "1");

  // A stored position and choice: the line stands there and shows as soon as the popup opens.
  drawing.Edit();
  // Differs from the default 450, so the check below tells a position that was read from one that
  // was assumed.
  drawing.FieldByName("DR_SPLIT_X_1")->SetAsFloat(300);
  drawing.Post();
  popup = Open();
  EXPECT_EQ(cut.position, 300);
  EXPECT_TRUE(popup->AA_CheckBox_Display_Cut_Drawing->isChecked());
  EXPECT_TRUE(cut.visible);

  popup->XiTrackBar_PrintQuality->setValue(3);
  popup->AA_ButtonEx_Print->OnClick(popup->AA_ButtonEx_Print);
  EXPECT_EQ(printed, QList<int>{3});
  EXPECT_TRUE(popup->isEnabled());
}

TEST(DrawingReport, GraphicObjectsOnA4AndA3) {
  qvtest::TestManager();
  QTemporaryDir dir;
  for (const char* paper : {"A4", "A3"}) {
    TDrawingReport report;
    qvtest::BuildControlLayout(*report.ppGO_Drawing_Full->ObjectManager(), 40);
    report.SetPaper(paper);
    report.ppLabel_Title->Caption = QStringLiteral("Grouping 1 - Control system");
    TppReport* r = report.ppReport_Drawing;
    r->DeviceType = ppDevice::PDF;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
    r->PDFSettings.OutputFile = dir.filePath(QStringLiteral("drawing_%1.pdf").arg(paper));
    ASSERT_TRUE(r->Print()) << r->LastError().toStdString();
    const QString pdf = r->PDFSettings.OutputFile;
    EXPECT_EQ(pdftools::Info(pdf, "Pages"), "1");
    // The text begins with the page width in points of 1/72 inch: A4 is 210 mm, 210 / 25.4 * 72 =
    // 595.28, and A3 is 297 mm, 841.89. Comparing only the start allows for rounding.
    EXPECT_TRUE(pdftools::Info(pdf, "Page size").startsWith(QString(paper) == "A4" ? "595.2" : "841.8"))
        << pdftools::Info(pdf, "Page size").toStdString();
    EXPECT_TRUE(pdftools::Text(pdf).contains("Grouping 1 - Control system"));
    const QString png = pdftools::FirstPagePng(pdf);
    // QV_KEEP_PDF names a folder that receives the page's picture for viewing; without it the
    // picture is not kept.
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(png, qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/drawing_%1.png").arg(paper));
  }
}

TEST_F(PrintSetup, PagePanelHiddenWhilePrintingAndShownAfterwards) {
  document->Document().DrawingType = 1;
  QWidget page;
  auto* panel = new QWidget(&page);
  // A child of a hidden widget is never visible, so without this the panel would read as hidden
  // for the wrong reason.
  page.show();
  DrawingPrintServices().PanelHiddenWhilePrinting = [&](TDrawingObject* d) { return d == document.get() ? panel : nullptr; };
  QList<bool> visibleWhilePrinting;
  bool fail = false;
  DrawingPrintServices().PrintHandler = [&](TDrawingObject*, int) {
    // Noted before the throw, so the failed print adds its entry too and the list ends with two.
    visibleWhilePrinting << panel->isVisible();
    if (fail) throw std::runtime_error("printer gone");
  };
  TForm_PrintSetup* popup = Open();
  popup->PrintDrawing();
  EXPECT_EQ(visibleWhilePrinting, QList<bool>{false});
  EXPECT_TRUE(panel->isVisible());

  // A failed print still gives the panel back.
  fail = true;
  // The error has to reach the caller, and the panel and the popup must be usable again by then.
  EXPECT_THROW(popup->PrintDrawing(), std::runtime_error);
  EXPECT_EQ(visibleWhilePrinting, (QList<bool>{false, false}));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(popup->isEnabled());
}

// The print-quality hint is the user's language's.
TEST(PrintSetupTexts, TheQualityHintIsTranslated) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  const struct {
    quint32 id;
    const char* start;
  } cases[] = {{i18n::DefaultLanguageID, "1 : normal quality, 2 : good quality, 3 : best quality"},
               {1036, "1 : qualité normale, 2 : bonne qualité, 3 : meilleure qualité"},
               {1031, "1 : normale Qualität, 2 : gute Qualität, 3 : beste Qualität"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Chosen before the popup is built, so its texts are made in this language.
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    TForm_PrintSetup popup;
    const QString hint = popup.XiTrackBar_PrintQuality->toolTip();
    // Only the start is compared, as the hint goes on with the resolutions; the expected texts are
    // UTF-8 because of their accents.
    EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.start))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("1200 dpi"))) << hint.toStdString();
  }
}

// Each caption of the popup shows whole in its language ("Qualité d'impression" was cut), and
// none runs into the print button.
TEST(PrintSetupTexts, EveryCaptionShowsWhole) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  // The casts give the list a single element type, which the loop needs.
  for (const quint32 id : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE((*languages).SetLanguageID(id));
    TForm_PrintSetup popup;
    for (QLabel* label : {popup.Label_PaperSize, popup.Label_Drawing, popup.Label_PrintQuality}) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
          << label->text().toStdString();
      EXPECT_LE(label->geometry().right(), popup.width()) << label->text().toStdString();
      EXPECT_FALSE(label->geometry().intersects(popup.AA_ButtonEx_Print->geometry())) << label->text().toStdString();
    }
    QCheckBox* box = popup.AA_CheckBox_Display_Cut_Drawing;
    // The size hint counts the tick box and its spacing as well as the text, so the text's width
    // alone would not be enough here.
    EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
  }
}
