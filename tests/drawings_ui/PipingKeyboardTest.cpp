// The piping drawing typed on as a user does on a desktop: labels edited with the keyboard while
// the drawing's popups open, close and come back, keys sent to whatever window the window manager
// made active.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_Label.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "selection/uDataModule_Selection.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/UserGestures.h"
#include "tests/support/XClicks.h"
#include "tests/drawings_ui/PipingView.h"

namespace qvtest {
namespace {

class PipingKeyboardTest : public DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    Exec(dm->IBDatabase_User, {"UPDATE GROUPS SET GR_CALCULATED = 1 WHERE GR_ID = 1"});
    savedSelection = SelectionServices();
    SelectionServices().CurrentRevisionId = [] { return 1; };
    DrawingServices().CurrentGroupId = [] { return 1; };
    selection = std::make_unique<TDataModule_Selection>();
    DataModule_Selection = selection.get();
    drawing = std::make_unique<TDatamodule_Drawing>();
    Datamodule_Drawing = drawing.get();
    savedMain = UiMainWindow();
  }
  void TearDown() override {
    delete Form_Piping_Recommendation.data();
    delete Form_Piping_Drawing_Properties.data();
    delete Form_Piping_Drawing_Legend.data();
    delete Form_Technical_Data.data();
    delete Form_Piping_Drawing.data();
    SetUiMainWindow(savedMain);
    drawing.reset();
    Datamodule_Drawing = nullptr;
    selection.reset();
    DataModule_Selection = nullptr;
    SelectionServices() = savedSelection;
    DrawingServices().CurrentGroupId = savedServices.CurrentGroupId;
    DrawingDocumentTest::TearDown();
  }
  // The piping page of grouping 1's new drawing, the program's main window as far as its popups
  // go, entered past its entry message; the calculation of the drawing without lengths has
  // brought up the recommendations.
  TForm_Piping_Drawing* enteredPage() {
    selection->OpenRevisionSelection();
    selection->IBQ_Groups->Open();
    if (!selection->IBQ_Groups->Locate("GR_ID", 1)) return nullptr;
    drawing->OpenDrawings(1, 1);
    if (!drawing->IBQ_Drawing->Locate("DR_ID", 1)) return nullptr;
    TForm_Infos infos(TForm_Params{0, "VRF2PKVL"});
    Form_Piping_Drawing = TForm_Ancestor::CreateWithParams<TForm_Piping_Drawing>(nullptr, &infos);
    TForm_Piping_Drawing* page = Form_Piping_Drawing;
    SetUiMainWindow(page);
    page->resize(1200, 800);
    page->FormResize();
    page->show();
    if (!qvtest::ShowActive(page)) return nullptr;
    MessageDialogAnswerer answers(MessageDialogAnswerer::Close(mrOk));
    page->EnterForward();
    if (!QTest::qWaitFor([&] { return page->MessageShown; }, kWaitCeilingMs)) return nullptr;
    if (!TimersFired({page->Timer_Message})) return nullptr;
    delete Form_Piping_Drawing_Legend.data();
    if (!QTest::qWaitFor([&] { return !page->Drawing->Document().Busy(); }, kWaitCeilingMs)) return nullptr;
    return page;
  }
  // Keys as the window system delivers them: to the window that has the keyboard, whichever
  // that is, and in it to its focus widget.
  static void type(const QString& keys) {
    for (QChar c : keys) {
      QWindow* window = QGuiApplication::focusWindow();
      ASSERT_TRUE(window) << "no window has the keyboard";
      QTest::keyClick(window, c.toLatin1());
    }
  }
  static void press(Qt::Key key) {
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_TRUE(window) << "no window has the keyboard";
    QTest::keyClick(window, key);
  }
  // Until no edit, calculation or calculation request of the drawing is left (a busy machine fires
  // the request's timer late), and what its end posted (a popup shown or closed) is handled.
  static void settle(TForm_Piping_Drawing* page) {
    const TDrawingDocument& doc = page->Drawing->Document();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !doc.Busy() && !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive(); }, kWaitCeilingMs))
        << "the drawing's calculation does not end";
    Flush();
  }
  // The editable labels of the sheet in the order Tab walks them.
  static TAA_LabelList labels(TForm_Piping_Drawing* page) { return page->AA_DrawingManager_Pipe->TabOrder(); }
  static void clickLabel(TForm_Piping_Drawing* page, TAA_Label* label) {
    UserClick(page->AA_Drawing_Pipe, label->Bounds().center());
  }
  static TAA_Label* editedLabel(TForm_Piping_Drawing* page) {
    for (TAA_Label* l : labels(page))
      if (l->EditorOpen()) return l;
    return nullptr;
  }

  TSelectionServices savedSelection;
  std::unique_ptr<TDataModule_Selection> selection;
  std::unique_ptr<TDatamodule_Drawing> drawing;
  QWidget* savedMain = nullptr;
};

// A label of the sheet by its cell and slot, which stay when the labels are made again.
struct LabelPlace {
  QVariant cell;
  int slot = -1;
};

// Lengths and heights typed field after field with Tab, as the page's tip says, while the
// recommendations popup is closed and the calculation runs after each change: every figure lands
// in its field, and the popup's closing hands the keyboard back to a widget that still exists.
TEST_F(PipingKeyboardTest, FiguresTypedWithTabLandInTheirFieldsAcrossThePopupsClosing) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "the keyboard moves between windows as a window manager moves it: runs on the desktop "
                    "(scripts/on-desktop)";
  TForm_Piping_Drawing* page = enteredPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(Form_Piping_Recommendation) << "a new drawing without lengths shows its recommendations";
  UserClick(Form_Piping_Recommendation->CaptionButton_Close);
  ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation.isNull(); }, kWaitCeilingMs));
  settle(page);

  const auto placeOf = [](TAA_Label* label) {
    LabelPlace p{label->Cell()->Data, -1};
    for (int i = 0; i < label->Cell()->LabelSlots(); ++i)
      if (label->Cell()->Label(i) == label) p.slot = i;
    return p;
  };
  const auto labelAt = [page](const LabelPlace& p) -> TAA_Label* {
    TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(p.cell);
    return cell ? cell->Label(p.slot) : nullptr;
  };
  std::vector<LabelPlace> places;
  for (TAA_Label* l : labels(page)) places.push_back(placeOf(l));
  ASSERT_GE(places.size(), 6u);

  // The second field clicked, then Escape: nothing changes.
  clickLabel(page, labelAt(places[1]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(places[1])->EditorOpen(); }, kWaitCeilingMs));
  const QString before = labelAt(places[1])->Value();
  press(Qt::Key_Escape);
  settle(page);
  EXPECT_FALSE(labelAt(places[1])->EditorOpen());
  EXPECT_EQ(labelAt(places[1])->Value(), before);

  // The first field, and figures typed through Tab into the next ones at a typist's pace.
  clickLabel(page, labelAt(places[0]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(places[0])->EditorOpen(); }, kWaitCeilingMs));
  const QStringList typed = {"12", "3", "5", "1", "4"};
  for (const QString& value : typed) {
    type(value);
    press(Qt::Key_Tab);
  }
  press(Qt::Key_Escape);
  settle(page);
  for (int i = 0; i < typed.size(); ++i) {
    TAA_Label* label = labelAt(places[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Value(), typed[i]) << "field " << i;
  }
  if (Form_Piping_Recommendation) {
    UserClick(Form_Piping_Recommendation->CaptionButton_Close);
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation.isNull(); }, kWaitCeilingMs));
  }
  settle(page);

  // The next field after the popup: its figure is kept.
  const LabelPlace last = places[5];
  clickLabel(page, labelAt(last));
  ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(last)->EditorOpen(); }, kWaitCeilingMs));
  type("7");
  press(Qt::Key_Tab);
  settle(page);
  if (Form_Piping_Recommendation) {
    UserClick(Form_Piping_Recommendation->CaptionButton_Close);
    settle(page);
  }
  ASSERT_TRUE(labelAt(last));
  EXPECT_EQ(labelAt(last)->Value(), "7");
}

// A click where a popup's cross was, after the popup closed with it (on a desktop it lands on the
// window's frame), leaves the next click to the sheet: a click on a segment's length label opens
// its editor, the figure typed and Tab store it, the view stays on the drawing, and "Drawing fit"
// brings the drawing back wherever the view was scrolled. So after each popup of the page,
// closed with its cross and a label clicked at once. With the X server's own clicks on a desktop.
TEST_F(PipingKeyboardTest, AClickAfterAPopupClosesOpensTheLabelsEditor) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "the keyboard and the clicks go where a window manager sends them: runs on the desktop "
                    "(scripts/on-desktop)";
  // A click at a point of the screen, on whatever is there, with the X server's own click; the
  // clicks after it come after it (the X server keeps their order).
  const auto clickAtScreen = [](QPoint global) { ASSERT_TRUE(qvtest::XClickAt(global)); };
  // A click on a window of the program, once the program has handled it.
  const auto clickOn = [](QWidget* widget, QPoint at) {
    ASSERT_TRUE(qvtest::XClickHandled(widget->mapToGlobal(at))) << "the click reached no window of the program";
  };
  TForm_Piping_Drawing* page = enteredPage();
  ASSERT_TRUE(page);
  settle(page);
  // The part of the sheet shown holds some of the drawing.
  const auto drawingInView = [page] { return qvtest::PipingDrawingInView(page); };
  ASSERT_TRUE(drawingInView());
  const std::pair<const char*, TAA_ButtonEx*> buttons[] = {
      {"recommendations", nullptr}, {"properties", page->AA_ButtonEx_Prop}, {"legend", page->AA_ButtonEx_Legend}};
  int figure = 3;
  for (const auto& [name, button] : buttons) {
    SCOPED_TRACE(name);
    if (button) {
      clickOn(button, button->rect().center());
      settle(page);
    }
    // The popup whose cross no other popup covers.
    QList<TForm_Ancestor_Popup*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TForm_Ancestor_Popup*>(top); p && p->isVisible() && p->CaptionButton_Close) shown << p;
    TForm_Ancestor_Popup* popup = nullptr;
    for (TForm_Ancestor_Popup* p : shown) {
      const QPoint at = p->CaptionButton_Close->mapToGlobal(p->CaptionButton_Close->rect().center());
      if (std::none_of(shown.begin(), shown.end(), [&](TForm_Ancestor_Popup* o) { return o != p && o->frameGeometry().contains(at); }))
        popup = p;
    }
    ASSERT_TRUE(popup) << "the popup is shown";
    // Where the window manager placed it, once it did.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QRect placed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::exchange(placed, popup->frameGeometry()) == popup->frameGeometry(); }, kWaitCeilingMs));
    QPointer<TForm_Ancestor_Popup> open(popup);
    const QPoint cross = popup->CaptionButton_Close->mapToGlobal(popup->CaptionButton_Close->rect().center());
    clickOn(popup->CaptionButton_Close, popup->CaptionButton_Close->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, kWaitCeilingMs))
        << popup->metaObject()->className() << " at " << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << " "
        << popup->width() << "x" << popup->height() << ", its cross at " << cross.x() << "," << cross.y()
        << (popup->CaptionButton_Close->isVisible() ? " shown" : " hidden");
    // Where the cross was, at once; then the length label.
    clickAtScreen(cross);
    // Other popups the button opened with it go too.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TForm_Ancestor_Popup*>(top); p && p->isVisible() && p->CaptionButton_Close) {
        clickOn(p->CaptionButton_Close, p->CaptionButton_Close->rect().center());
        settle(page);
      }
    TAA_Label* length = labels(page).front();
    const LabelPlace place{length->Cell()->Data, [&] {
                             for (int i = 0; i < length->Cell()->LabelSlots(); ++i)
                               if (length->Cell()->Label(i) == length) return i;
                             return -1;
                           }()};
    clickOn(page->AA_Drawing_Pipe, length->Bounds().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editedLabel(page) == length; }, kWaitCeilingMs))
        << "the click on \"" << length->Caption().toStdString() << "\" opened no editor";
    const QString typed = QString::number(figure++);
    type(typed);
    press(Qt::Key_Tab);
    settle(page);
    TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(place.cell);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->Label(place.slot)->Value(), typed);
    EXPECT_TRUE(drawingInView()) << "Tab threw the view off the drawing";
    press(Qt::Key_Escape);
    settle(page);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TForm_Ancestor_Popup*>(top); p && p->isVisible() && p->CaptionButton_Close) {
        clickOn(p->CaptionButton_Close, p->CaptionButton_Close->rect().center());
        settle(page);
      }
  }
}

// Scrolled to an empty part of the sheet with the scroll bars, the view shows the drawing again
// with "Drawing fit" from the zoom menu, and so with "Auto drawing fit".
TEST_F(PipingKeyboardTest, DrawingFitBringsTheDrawingBackWhereverTheViewWas) {
  TForm_Piping_Drawing* page = enteredPage();
  ASSERT_TRUE(page);
  settle(page);
  const auto drawingInView = [page] { return qvtest::PipingDrawingInView(page); };
  ASSERT_TRUE(drawingInView());
  for (QAction* fit : {page->DrawingFit, page->AutoDrawingFit}) {
    SCOPED_TRACE(fit->text().toStdString());
    for (QScrollBar* bar : {page->ScrollBox_Drawing->horizontalScrollBar(), page->ScrollBox_Drawing->verticalScrollBar()})
      bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    ASSERT_FALSE(drawingInView()) << "the sheet reaches past the drawing";
    if (fit->isCheckable() && fit->isChecked()) fit->trigger();  // unchecked first, as a click does
    fit->trigger();
    settle(page);
    EXPECT_TRUE(drawingInView()) << "the view stays on an empty part of the sheet";
  }
}

}  // namespace
}  // namespace qvtest
