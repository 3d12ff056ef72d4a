// The watch that closes dialogs nobody answers: an answer that takes long on a busy machine is
// not cut short, and a dialog nobody answers is still closed and named.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/ModalWatch.h"
#include "tests/support/Waits.h"

namespace {

constexpr int kPatienceMs = 50;

// What the answer does before it closes the dialog lasts several patiences: a slow machine's
// answer, turning the event loop meanwhile as the tests' waits do.
void SlowAnswer() { (void)qvtest::WaitFor([] { return false; }, 6 * kPatienceMs); }

TEST(ModalWatch, ASlowAnswerIsLeftToFinish) {
  struct Case {
    const char* way;
    bool expected;  // through Expect, or found by the test itself
  } cases[] = {{"Expect", true}, {"Answering", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    qvtest::ModalWatch modals(kPatienceMs);
    QDialog dialog;
    bool answered = false;
    const auto answer = [&](QWidget* w) {
      SlowAnswer();
      answered = true;
      static_cast<QDialog*>(w)->accept();
    };
    if (c.expected) {
      modals.Expect("QDialog", answer);
    } else {
      QTimer::singleShot(0, &dialog, [&] { modals.Answering(&dialog, [&] { answer(&dialog); }); });
    }
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(", ").toStdString();
  }
}

TEST(ModalWatch, ADialogNobodyAnswersIsClosedAndNamed) {
  qvtest::ModalWatch modals(kPatienceMs);
  QDialog dialog;
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(modals.Stray, QStringList{"QDialog"});
}

}  // namespace
