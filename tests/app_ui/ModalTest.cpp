/*
 * Exercises the modal dialog frame: TForm_Draw runs a dialog through ShowModalForm or RunModal,
 * which return 1 for OK and 2 for Cancel, while ShowModalForm gives 0 when the frame is busy.
 * These calls block, so a test first queues its actions with Then, and they run once the dialog's
 * loop turns. Parameters go in and results come back through TForm_Infos. Required fields are
 * found through callbacks registered once for the whole process, with plain line edits as the
 * fields. Further tests cover parameter lists, dragging by the title and report languages.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"

#include <QLabel>
#include "app/ui/uForm_Draw.h"
#include "tests/support/WindowActivation.h"

namespace {

// Line edits marked "RequiredField" stand for data edits bound to a required field.
void RegisterLineEditKind() {
  // The fixture calls this before each of its tests, while the registration is meant to happen
  // once per process.
  static bool done = false;
  if (done) return;
  done = true;
  // The return value tells whether the control is of this kind; missing is written only when it
  // is. An edit without the property is never missing, because an unset property converts to
  // false.
  RegisterRequiredFieldKind({[](QWidget* control, bool& missing) {
                               auto* edit = qobject_cast<QLineEdit*>(control);
                               if (!edit) return false;
                               missing = edit->property("RequiredField").toBool() && edit->text().isEmpty();
                               return true;
                             },
                             [](QWidget* control, std::function<void()> check) {
                               auto* edit = qobject_cast<QLineEdit*>(control);
                               if (!edit) return false;
                               // textChanged also fires for setText, which the tests rely on, but
                               // not when the text stays the same. With the edit as context, the
                               // connection ends when the edit is deleted.
                               QObject::connect(edit, &QLineEdit::textChanged, edit, [check] { check(); });
                               return true;
                             }});
}

QLineEdit* RequiredEdit(QWidget* parent, const char* name, int tag) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setProperty("RequiredField", true);
  SetTag(edit, tag);
  return edit;
}

// The two edits differ only in name and tag. A change in Bound (tag 0) starts a check and a change
// in Unbound (tag 3) does not, yet an empty Unbound still counts as missing.
class TRequiredPage : public TForm_Main {
 public:
  explicit TRequiredPage(QWidget* parent = nullptr) : TForm_Main(parent) {
    Bound = RequiredEdit(this, "Edit_Bound", 0);
    Unbound = RequiredEdit(this, "Edit_Unbound", 3);
  }
  QLineEdit* Bound;
  QLineEdit* Unbound;
};

// Carries one value through a dialog: PrepareDialog copies parameter 0 into the edit, and OK hands
// the text back as result 0. Save counts its calls and returns SaveAgrees, which lets a test make
// the dialog refuse to close.
class TTestDialog : public TForm_Ancestor_Modal {
 public:
  explicit TTestDialog(QWidget* parent = nullptr) : TForm_Ancestor_Modal(parent) {
    Edit_Name = RequiredEdit(this, "Edit_Name", 0);
    Edit_Name->setGeometry(20, 60, 200, 24);
  }
  void PrepareDialog() override { Edit_Name->setText(GetParam0().toString()); }
  void AA_Button_OKClick(QObject* sender) override {
    // The result is stored before the base handles the click, since that call may save and close
    // the dialog.
    SetResult(0, Edit_Name->text());
    TForm_Ancestor_Modal::AA_Button_OKClick(sender);
  }
  bool Save(bool) override {
    ++Saves;
    return SaveAgrees;
  }
  QLineEdit* Edit_Name;
  bool SaveAgrees = true;
  int Saves = 0;
};

struct ModalFrame : ::testing::Test {
  TForm_Draw* draw = nullptr;
  void SetUp() override {
    RegisterLineEditKind();
    draw = new TForm_Draw;
  }
  void TearDown() override {
    delete draw;
    // Closed dialogs are freed by deferred deletion, which needs an event loop. Sending those
    // events here keeps a dialog from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Runs the action inside the dialog's modal loop.
  template <class F>
  void Then(F action) {
    // A zero timer waits until an event loop runs, so Then must come before the blocking call.
    // With draw as context, an action still pending is dropped when draw is deleted.
    QTimer::singleShot(0, draw, action);
  }
};

}  // namespace

// A parameter that was never set is both empty and zero, while a stored 0 is zero but not empty.
// Reading past the end extends the list: index 9 makes five entries ten, and index 12 makes them
// thirteen.
TEST(FormParams, ReadingGrowsAndTestsEmptiness) {
  TForm_Ancestor form;
  // The second entry has the type int but holds no value, so it is null although it is valid.
  form.Params = {QVariant(), QVariant(QMetaType::fromType<int>()), 0, 1, "text"};
  struct Case {
    int index;
    bool empty, zero;
  } cases[] = {{0, true, true}, {1, true, true}, {2, false, true}, {3, false, false}, {4, false, false}, {9, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(form.IsParamEmpty(c.index), c.empty) << c.index;
    EXPECT_EQ(form.IsParamZero(c.index), c.zero) << c.index;
  }
  EXPECT_EQ(form.Params.size(), 10);
  EXPECT_FALSE(form.GetParam(12).isValid());
  EXPECT_EQ(form.Params.size(), 13);
  // A negative count must neither shrink the list nor fail.
  form.EnsureParamCount(-1);
  EXPECT_EQ(form.Params.size(), 13);
  form.SetParam1("one");
  EXPECT_EQ(form.GetParam1().toString(), "one");
}

// The check looks at both required edits but runs only when the bound one changes. Filling Unbound
// therefore leaves Next disabled until Bound goes from "a" to "ab".
TEST_F(ModalFrame, RequiredFieldsEnableAndDisableNext) {
  QPointer<TRequiredPage> page;
  ASSERT_TRUE(draw->OpenPage(page, nullptr, true));
  ASSERT_TRUE(page);
  QPointer<TRequiredPage> second;
  page->Bound->setText("a");  // the unbound one is still empty: it counts
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  page->Unbound->setText("b");  // not bound: no check runs
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  page->Bound->setText("ab");
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());
  page->Bound->clear();
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  delete page.data();
}

TEST_F(ModalFrame, OkReturnsResultsAndOne) {
  QPointer<TTestDialog> dialog;
  TForm_Infos infos{{"initial"}};
  // The dialog does not exist yet at this point. ShowModalForm fills the pointer before the action
  // runs, which is why it is captured by reference.
  Then([&] {
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Edit_Name->text(), "initial");
    EXPECT_TRUE(dialog->Edit_Name->isVisible());
    dialog->Edit_Name->setText("typed");
    dialog->AA_Button_OK->OnClick(dialog->AA_Button_OK);
  });
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr, &infos), 1);
  EXPECT_EQ(infos.Result<QString>(0), "typed");
  // The deletion is only posted when the dialog closes, so it is carried out by hand before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialog);  // the dialog frees itself
}

// Cancelling calls Save too, and a false return keeps the dialog open. Escape is refused once,
// then the caption button closes the dialog with 2 after Save agrees.
TEST_F(ModalFrame, CancelStillSavesAndARefusingDialogStaysOpen) {
  QPointer<TTestDialog> dialog;
  int savesWhenRefused = 0;
  Then([&] {
    dialog->SaveAgrees = false;
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Read now, before the second attempt can add to the count.
    savesWhenRefused = dialog->Saves;
    dialog->SaveAgrees = true;
    dialog->CaptionButton_Close->OnClick(dialog->CaptionButton_Close);
  });
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 2);
  EXPECT_EQ(savesWhenRefused, 1);
}

TEST_F(ModalFrame, RequiredFieldDisablesOkAndEnter) {
  QPointer<TTestDialog> dialog;
  Then([&] {
    // The edit starts out empty, and clearing an empty edit emits no textChanged. Text goes in
    // first so that clearing it starts a check.
    dialog->Edit_Name->setText("x");
    dialog->Edit_Name->clear();
    EXPECT_FALSE(dialog->AA_Button_OK->Enabled());
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    dialog->Edit_Name->setText("y");
    EXPECT_TRUE(dialog->AA_Button_OK->Enabled());
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 1);
}

TEST_F(ModalFrame, ButtonsAndTitlePlaces) {
  // Created by hand so that the layout can be measured before the dialog is shown; RunModal later
  // runs this same instance.
  QPointer<TTestDialog> dialog = TForm_Ancestor::CreateWithParams<TTestDialog>(qApp, nullptr);
  dialog->SetCaption("EDIT");
  dialog->OriginalCaption = "EDIT";
  dialog->resize(500, 300);
  dialog->FormResize();  // a hidden window gets its resize event when shown
  // OK starts 60 from the left and Cancel ends 20 before the right edge, at x = 500 - 130 - 20 =
  // 350. Both stand at y = 300 - 34 - 15 = 251.
  EXPECT_EQ(dialog->AA_Button_OK->geometry(), QRect(60, 300 - 34 - 15, 130, 34));
  EXPECT_EQ(dialog->AA_Button_Cancel->geometry(), QRect(500 - 130 - 20, 300 - 34 - 15, 130, 34));
  // The close button is as far from the right edge as it is from the top.
  EXPECT_EQ(dialog->CaptionButton_Close->x(), 500 - dialog->CaptionButton_Close->width() - dialog->CaptionButton_Close->y());
  dialog->SwapButtons = true;
  // The swap takes effect only when the layout runs again; Cancel then stands at 60, where OK was.
  dialog->FormResize();
  EXPECT_EQ(dialog->AA_Button_Cancel->x(), 60);
  EXPECT_EQ(dialog->SkinStyle, 9);
  EXPECT_EQ(dialog->SkinFrame, 1);
  EXPECT_EQ(dialog->HostForm, dialog.data());
  Then([&] {
    EXPECT_EQ(dialog->Label_Title->text(), "EDIT");
    EXPECT_EQ(dialog->PreviousPage, nullptr);
    dialog->AA_Button_Cancel->OnClick(dialog->AA_Button_Cancel);
  });
  EXPECT_EQ(draw->RunModal(dialog, nullptr), 2);
}

TEST(ModalDrag, TitleDragsTheDialogWithTheLeftButtonOnly) {
  // The test owns this dialog, which has no parent and is never closed here.
  std::unique_ptr<TTestDialog> owned(TForm_Ancestor::CreateWithParams<TTestDialog>(nullptr, nullptr));
  TTestDialog& dialog = *owned;
  dialog.show();
  dialog.move(100, 100);
  QLabel* title = dialog.Label_Title;
  // Moves carry the button of the last press (Qt drops button-less moves); after the
  // release that still shows the drag has ended.
  Qt::MouseButton held = Qt::NoButton;
  // The local position stays the same in every event, so only the global position can move the
  // dialog.
  auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint global) {
    if (type == QEvent::MouseButtonPress) held = button;
    const bool move = type == QEvent::MouseMove;
    QMouseEvent e(type, QPointF(5, 5), QPointF(global), move ? Qt::NoButton : button, move ? held : button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(title, &e);
  };
  // Events of other kinds pass the filter untouched.
  QEvent other(QEvent::FontChange);
  QCoreApplication::sendEvent(title, &other);
  EXPECT_EQ(dialog.pos(), QPoint(100, 100));

  send(QEvent::MouseButtonPress, Qt::RightButton, {300, 300});
  send(QEvent::MouseMove, Qt::NoButton, {320, 290});
  EXPECT_EQ(dialog.pos(), QPoint(100, 100)) << "a right-button press starts no drag";

  send(QEvent::MouseButtonPress, Qt::LeftButton, {300, 300});
  send(QEvent::MouseMove, Qt::NoButton, {310, 295});
  send(QEvent::MouseMove, Qt::NoButton, {330, 305});
  // The offset counts from the press: (330,305) minus (300,300) is (30,5), added to the start
  // (100,100). Adding up both moves would give (140,100) instead.
  EXPECT_EQ(dialog.pos(), QPoint(130, 105));
  send(QEvent::MouseButtonRelease, Qt::LeftButton, {330, 305});
  send(QEvent::MouseMove, Qt::NoButton, {400, 400});
  EXPECT_EQ(dialog.pos(), QPoint(130, 105)) << "released: the dialog stays";
}

TEST_F(ModalFrame, ClosingTheWindowActsAsCancel) {
  QPointer<TTestDialog> dialog;
  Then([&] { dialog->close(); });
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 2);
}

// A busy frame returns 0 at once and creates no dialog, so no action has to be queued to close
// one.
TEST_F(ModalFrame, NothingOpensWhileSwitching) {
  QPointer<TTestDialog> dialog;
  draw->Busy = true;
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 0);
  EXPECT_FALSE(dialog);
  draw->Busy = false;
}

// Seven codes give their own language, and EL, RU, HU and FI fall back to English. PL and an empty
// code give an empty name.
TEST(ReportLanguage, ByLanguageCode) {
  struct Case {
    const char* code;
    const char* language;
  } cases[] = {{"NL", "Dutch"},   {"FR", "French"},  {"DE", "German"},  {"IT", "Italian"}, {"PT", "Portuguese"},
               {"ES", "Spanish"}, {"EN", "English"}, {"EL", "English"}, {"RU", "English"}, {"HU", "English"},
               {"FI", "English"}, {"PL", ""},        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ReportLanguageFor(c.code), c.language) << c.code;
}

TEST_F(ModalFrame, OkMovesTheFocusSoTheEditorCommitsBeforeSaving) {
  // An editor that commits its text when it loses the focus, as data edits do.
  struct TCommitDialog : TTestDialog {
    using TTestDialog::TTestDialog;
    QString committed, committedAtSave;
    // Takes a copy of committed as saving begins. If the focus moved only later, the copy would
    // still be empty.
    bool Save(bool forward) override {
      committedAtSave = committed;
      return TTestDialog::Save(forward);
    }
  };
  QPointer<TCommitDialog> dialog;
  Then([&] {
    // Focus needs an active window; without one the edit would not lose it and editingFinished
    // would not fire.
    EXPECT_TRUE(qvtest::ShowActive(dialog));
    QObject::connect(dialog->Edit_Name, &QLineEdit::editingFinished, dialog,
                     [d = dialog.data()] { d->committed = d->Edit_Name->text(); });
    dialog->Edit_Name->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), dialog->Edit_Name);
    QTest::keyClicks(dialog->Edit_Name, "typed");
    // The handler is called directly, without a mouse click or key, so only the OK handling itself
    // can move the focus.
    dialog->AA_Button_OK->OnClick(dialog->AA_Button_OK);
    if (dialog->isVisible()) dialog->AA_Button_Cancel->OnClick(dialog->AA_Button_Cancel);  // never hang
  });
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 1);
  // The dialog still exists here, because its deferred deletion has not been processed yet.
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->committedAtSave, "typed");
}

TEST_F(ModalFrame, TheSameDialogOpensAgainRightAfterClosing) {
  // The first dialog frees itself only when the event loop turns again.
  QPointer<TTestDialog> dialog;
  auto answerOk = [&] {
    Then([&] {
      if (dialog) dialog->AA_Button_OK->OnClick(dialog->AA_Button_OK);
    });
  };
  answerOk();
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 1);
  // No events are flushed between the two calls, so the pointer may still refer to the closed
  // dialog when the second one starts.
  answerOk();
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 1);
}
