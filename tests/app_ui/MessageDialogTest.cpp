/*
 * Drives the modal message dialog through ShowMessageDialog, which blocks until the dialog closes,
 * so the answers are queued beforehand. A test fills an Answerer with callbacks, one for each
 * expected showing, then compares the returned result code and the number of showings. Titles,
 * icons and layout are read from TMessageForm objects that are built directly and not run.
 * UiServices().GetText is shared state, so the test that replaces it sets it back to null. The
 * last test covers TDialogsGiveWay, which closes dialogs that nobody answers.
 */
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/ui/uFileDialogs.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"
#include "tests/support/MessageDialogAnswerer.h"

namespace {

// Answers each dialog in turn with the next action and counts the dialogs shown.
struct Answerer : qvtest::MessageDialogAnswerer {
  Answerer() : MessageDialogAnswerer(nullptr) {}
  // The references only give shorter names to members of the base, which is constructed first.
  // Pushing to actions therefore fills the very sequence the base plays.
  std::vector<Answer>& actions = Sequence;
  int& shown = Shown;
};

// The result code selects the button, so the dialog must have one for it. The code is captured by
// value because the callback runs after this function has returned.
std::function<void(TMessageForm&)> Click(int result) {
  return [result](TMessageForm& d) { d.Button(result)->click(); };
}
// The key goes to the dialog itself and not to a button, so the dialog decides which answer it
// stands for.
std::function<void(TMessageForm&)> Key(Qt::Key key) {
  return [key](TMessageForm& d) { QTest::keyClick(&d, key); };
}

}  // namespace

// maxShowings limits how often the dialog appears, and repeatWhile is the answer that brings it
// back. A different answer ends the run and is returned: with a limit of 3 and mrOk repeating, OK
// then Cancel gives mrCancel after 2 showings. A limit of 0 shows nothing and returns mrNone.
TEST(MessageDialog, RepetitionAndResults) {
  struct Case {
    const char* name;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int maxShowings, repeatWhile;
    std::vector<int> answers;
    int expected, expectedShown;
  } cases[] = {
      {"double confirmation, Yes twice", mtConfirmation, mbYesNo, 2, mrYes, {mrYes, mrYes}, mrYes, 2},
      {"double confirmation, No first", mtConfirmation, mbYesNo, 2, mrYes, {mrNo}, mrNo, 1},
      {"warning repeated while OK, three times", mtWarning, mbOKCancel, 3, mrOk, {mrOk, mrOk, mrOk}, mrOk, 3},
      {"warning repeated while OK, Cancel second", mtWarning, mbOKCancel, 3, mrOk, {mrOk, mrCancel}, mrCancel, 2},
      {"no showings", mtError, mbOK, 0, -1, {}, mrNone, 0},
      {"single error", mtError, mbOK, 1, -1, {mrOk}, mrOk, 1},
      {"warning with Ignore", mtWarning, mbOK | mbIgnore, 1, -1, {mrIgnore}, mrIgnore, 1},
  };
  for (const Case& c : cases) {
    Answerer answerer;
    for (int a : c.answers) answerer.actions.push_back(Click(a));
    EXPECT_EQ(ShowMessageDialog("text", c.type, c.buttons, 0, c.maxShowings, c.repeatWhile), c.expected) << c.name;
    EXPECT_EQ(answerer.shown, c.expectedShown) << c.name;
  }
}

// Each button set is shown twice, once for Enter and once for Escape. In the table OK is the
// default even when Yes is present. Escape prefers Cancel, then No, and gives mrOk when OK is the
// only button.
TEST(MessageDialog, DefaultAndEscapeButtons) {
  struct Case {
    TMsgDlgButtons buttons;
    const char* defaultName;  // "" = none
    int enterResult, escapeResult;
  } cases[] = {
      {mbOKCancel, "OK", mrOk, mrCancel},
      {mbYesNo, "Yes", mrYes, mrNo},
      {mbYes | mbNo | mbCancel, "Yes", mrYes, mrCancel},
      {mbRetry | mbCancel, "Retry", mrRetry, mrCancel},
      {mbOK, "OK", mrOk, mrOk},
      {mbYes | mbNo | mbOK, "OK", mrOk, mrNo},
  };
  for (const Case& c : cases) {
    {
      // The inner scope ends this Answerer before the one for Escape is made, so the two never
      // answer the same dialog.
      Answerer answerer;
      answerer.actions.push_back([&](TMessageForm& d) {
        // The object name is compared because captions vary with the language: Yes reads "&Oui"
        // when no GetText is set.
        EXPECT_EQ(d.DefaultButton() ? d.DefaultButton()->objectName() : QString(), QString(c.defaultName));
        QTest::keyClick(&d, Qt::Key_Return);
      });
      EXPECT_EQ(ShowMessageDialog("text", mtConfirmation, c.buttons), c.enterResult) << c.defaultName;
    }
    Answerer answerer;
    answerer.actions.push_back(Key(Qt::Key_Escape));
    EXPECT_EQ(ShowMessageDialog("text", mtConfirmation, c.buttons), c.escapeResult) << c.defaultName;
  }
}

// The ticks are called by hand, so the test does not wait for the one-second timer. Starting from
// 3, the four readings are 3s, 2s, 1s and plain OK, the last one enabled. The fourth tick comes
// after the end and must leave OK able to answer.
TEST(MessageDialog, CountdownKeepsOkDisabledAndCountsDown) {
  Answerer answerer;
  QStringList captions;
  std::vector<bool> enabled;
  answerer.actions.push_back([&](TMessageForm& d) {
    QPushButton* ok = d.Button(mrOk);
    EXPECT_TRUE(d.CountdownTimer.isActive());
    EXPECT_EQ(d.CountdownTimer.interval(), 1000);
    for (int tick = 0; tick < 4; ++tick) {
      // Caption and state are read before the tick, so the first reading shows the dialog as it
      // opened.
      captions << ok->text();
      enabled.push_back(ok->isEnabled());
      d.CountdownTick();
    }
    EXPECT_FALSE(d.CountdownTimer.isActive());
    ok->click();
  });
  EXPECT_EQ(ShowMessageDialog("text", mtWarning, mbOK, 3), mrOk);
  EXPECT_EQ(captions, QStringList({"OK (3s)", "OK (2s)", "OK (1s)", "OK"}));
  EXPECT_EQ(enabled, std::vector<bool>({false, false, false, true}));
}

TEST(MessageDialog, CountdownBlocksEnterUntilOver) {
  Answerer answerer;
  answerer.actions.push_back([](TMessageForm& d) {
    d.Button(mrOk)->click();  // ignored: OK still disabled
    // Yes is held back as well; had this click counted, the dialog would no longer be visible
    // below.
    d.Button(mrYes)->click();
    EXPECT_TRUE(d.isVisible());
    // Three ticks use up the countdown of 3 without waiting for the timer.
    d.CountdownTick(), d.CountdownTick(), d.CountdownTick();
    // Once the countdown is over, Enter answers with the default button again.
    QTest::keyClick(&d, Qt::Key_Return);
  });
  EXPECT_EQ(ShowMessageDialog("text", mtConfirmation, mbYesNo | mbOK, 3), mrOk);
}

// Closing by itself gives mrCancel although there is no Cancel button, so a caller can tell it
// from an answer. Escape on the same lone OK button gives mrOk.
TEST(MessageDialog, AutoCloseReturnsCancelEvenWithOnlyOk) {
  Answerer answerer;  // nobody answers
  EXPECT_EQ(ShowMessageDialog("text", mtInformation, mbOK, 0, 1, -1, 30), mrCancel);
  EXPECT_EQ(answerer.shown, 1);
}

// Without GetText the built-in French titles apply, and mtReminder and mtOutOfRange share those of
// information and warning. With GetText each of the six types has a title key of its own.
TEST(MessageDialog, TitlesAndIcons) {
  struct Case {
    TMsgDlgType type;
    const char* fallback;
    const char* english;
    bool icon;
  } cases[] = {
      {mtWarning, "Avertissement", "Warning", true},     {mtError, "Erreur", "Error", true},
      {mtInformation, "Information", "Information", true}, {mtConfirmation, "Confirmation", "Confirm", true},
      {mtReminder, "Information", "Reminder", true},     {mtOutOfRange, "Avertissement", "Out of range", true},
  };
  // A key missing from this table yields an empty string, as QHash::value returns a default value.
  const QHash<QString, QString> english = {{"SMsgDlgWarning", "Warning"},        {"SMsgDlgError", "Error"},
                                           {"SMsgDlgInformation", "Information"}, {"SMsgDlgConfirm", "Confirm"},
                                           {"SMsgDlgReminder", "Reminder"},       {"SMsgDlgOutOfRange", "Out of range"},
                                           {"SMsgDlgYes", "&Yes"}};
  for (const Case& c : cases) {
    // Needed in every round, since the round before leaves its lambda installed.
    UiServices().GetText = nullptr;
    EXPECT_EQ(MessageDialogTitle(c.type), c.fallback);
    UiServices().GetText = [&](const QString& key) { return english.value(key); };
    EXPECT_EQ(MessageDialogTitle(c.type), c.english);
    TMessageForm form("text", c.type, mbOK, 0, 0, nullptr);
    EXPECT_EQ(form.IconImage != nullptr, c.icon);
  }
  EXPECT_EQ(MessageDialogCaption(0), "&Yes");
  // This also has to happen before the test ends: the lambda refers to the local table, which
  // GetText would outlive.
  UiServices().GetText = nullptr;
  EXPECT_EQ(MessageDialogCaption(0), "&Oui");

  // mtCustom takes the application title as its heading and has no icon, so the title must be set
  // before the form is built.
  SetApplicationTitle("Quarvelon");
  TMessageForm custom("text", mtCustom, mbOK, 0, 0, nullptr);
  EXPECT_EQ(custom.TitleLabel->text(), "Quarvelon");
  EXPECT_EQ(custom.IconImage, nullptr);
}

// The form is never shown, so these positions must already be final when the constructor returns.
TEST(MessageDialog, ButtonsInBitOrderLeftToRight) {
  TMessageForm form("a longer message text", mtConfirmation, mbHelp | mbYes | mbNo | mbCancel, 0, 0, nullptr);
  const QPushButton* yes = form.Button(mrYes);
  const QPushButton* no = form.Button(mrNo);
  const QPushButton* cancel = form.Button(mrCancel);
  ASSERT_TRUE(yes && no && cancel);
  EXPECT_LT(yes->x(), no->x());
  EXPECT_LT(no->x(), cancel->x());
  // The button row keeps 8 pixels free below it.
  EXPECT_EQ(yes->y(), form.height() - yes->height() - 8);
  EXPECT_GE(form.width(), cancel->x() + cancel->width());
  // The message sits below the title band and above the buttons.
  EXPECT_LT(form.MessageLabel->geometry().bottom(), yes->y());
}

// A message never grows past the screen: a word wider than a line (a host name or path pasted
// in) breaks inside, and a text taller than the screen scrolls; nothing of it is lost.
TEST(MessageDialog, StaysWithinTheScreenWhateverTheText) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Row {
    const char* name;
    QString text;
  };
  const Row rows[] = {
      {"a 5,000-character host name", "The database server does not answer:\r\n\r\n" + QString(5000, 'h') +
                                          ":QUARVELON_REFERENCE: connection refused"},
      {"many short lines", QString("line of text\n").repeated(500)},
      {"one long line of words", QString("word ").repeated(3000)},
  };
  for (const Row& row : rows) {
    TMessageForm form(row.text, mtError, mbOK, 0, 0, nullptr);
    EXPECT_LE(form.width(), screen.width()) << row.name;
    EXPECT_LE(form.height(), screen.height()) << row.name;
    // Wrapping must not alter the text itself, for example by inserting line breaks into the long
    // host name.
    EXPECT_EQ(form.MessageLabel->text(), row.text) << row.name;
    const QPushButton* ok = form.Button(mrOk);
    ASSERT_TRUE(ok);
    EXPECT_LE(ok->geometry().right(), form.width()) << row.name;
    // The whole text is reachable: on the dialog or in its scrolling box.
    const QWidget* box = form.findChild<QWidget*>("MessageScroll");
    // Inside a scrolling box the label may be taller than the dialog, so it is the box that has to
    // fit above the button.
    const QRect visible = box ? box->geometry() : form.MessageLabel->geometry();
    EXPECT_LT(visible.bottom(), ok->y()) << row.name;
    EXPECT_LE(visible.right(), form.width()) << row.name;
  }
}

// While a TDialogsGiveWay lives, every modal dialog closes as Escape closes it, whether it was open
// when it came or opened later: a message whose countdown holds its only button back, a question,
// the program's file dialog. Once it is gone, dialogs wait for their answer again.
TEST(DialogsGiveWay, EveryModalDialogClosesAsEscapeDoes) {
  // The escaped column holds what Escape returns: mrOk for a lone OK button even during its
  // countdown, mrNo for a question, 0 for the file dialog. The question asked twice repeats only
  // on mrYes, so mrNo ends it at the first showing.
  const struct {
    const char* name;
    std::function<int()> show;
    int escaped;
  } cases[] = {
      {"a message counting down", [] { return ShowMessageDialog("Wait", mtWarning, mbOK, 5); }, mrOk},
      {"a question", [] { return ShowMessageDialog("Sure?", mtConfirmation, mbYesNo); }, mrNo},
      {"a question asked twice", [] { return ShowMessageDialog("Sure?", mtConfirmation, mbYesNo, 0, 2, mrYes); }, mrNo},
      {"the file dialog",
       [] {
         TFileChoice choice;
         choice.Directory = QDir::tempPath();
         return int(ShowFileDialog(choice, nullptr));
       },
       0},
  };
  // A dialog that does not give way is hidden after 5 s, so that the test goes on to fail.
  bool stuck = false;
  // The timer fires from the event loop of the open dialog, because show() does not return before
  // that dialog closes. It keeps repeating, so it covers all the cases.
  QTimer unstick;
  unstick.setInterval(5000);
  QObject::connect(&unstick, &QTimer::timeout, [&stuck] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      stuck = true;
      modal->hide();
    }
  });
  unstick.start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::unique_ptr<TDialogsGiveWay> giveWay;
      // The 50 ms delay lets the dialog open first. The pointer lives outside the lambda so that
      // the object stays alive until show() has returned.
      QTimer::singleShot(50, [&giveWay] { giveWay = std::make_unique<TDialogsGiveWay>(); });
      EXPECT_EQ(c.show(), c.escaped) << "open when the end came";
    }
    {
      TDialogsGiveWay giveWay;
      EXPECT_EQ(c.show(), c.escaped) << "opened afterwards";
    }
    EXPECT_FALSE(stuck);
    // Cleared so that one stuck dialog does not fail the cases after it.
    stuck = false;
  }
  // No TDialogsGiveWay is alive here. Giving way would return mrNo, so mrYes proves that the
  // dialog waited for the click.
  Answerer answerer;
  answerer.actions.push_back(Click(mrYes));
  EXPECT_EQ(ShowMessageDialog("Sure?", mtConfirmation, mbYesNo), mrYes);
}
