// A dialog the walk leaves open ends in a failure that names it, never in a wait without end.
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/road/DialogGuard.h"

namespace {

// The ceiling of these cases: any will do, as a dialog nobody answers stays open for ever.
constexpr int kCeilingMs = 300;

TEST(DialogGuard, AMessageBoxNobodyAnswersFailsNamingItsTitleAndText) {
  qvtest::DialogGuard guard(kCeilingMs);
  guard.Step = QStringLiteral("commission");
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Ouvrir"), QStringLiteral("Fichier introuvable."));
  int result = -1;
  EXPECT_NONFATAL_FAILURE(result = box.exec(),
                          "after the step commission: QMessageBox \"Ouvrir\": Fichier introuvable.; closed");
  EXPECT_EQ(result, QMessageBox::Rejected);
  EXPECT_EQ(guard.Closed, QStringList{"QMessageBox \"Ouvrir\": Fichier introuvable."});
}

// A box over the dialog that opened it (a file dialog refusing the typed name): both close, or
// the walk's answer would open the box again.
TEST(DialogGuard, TheDialogsUnderTheOneLeftOpenCloseWithIt) {
  qvtest::DialogGuard guard(kCeilingMs);
  QDialog outer;
  outer.setWindowTitle(QStringLiteral("Import Checklist File From"));
  int inner = -1;
  QTimer::singleShot(0, &outer, [&] {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Open"), QStringLiteral("File not found."), QMessageBox::Ok, &outer);
    inner = box.exec();
  });
  int result = -1;
  EXPECT_NONFATAL_FAILURE(result = outer.exec(), "QMessageBox \"Open\": File not found., over QDialog \"Import Checklist File From\"");
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(inner, QDialog::Rejected);
  EXPECT_EQ(guard.Closed.size(), 2);
}

// A dialog answered within the ceiling is no failure, however many come one after another.
TEST(DialogGuard, DialogsAnsweredInTimePass) {
  qvtest::DialogGuard guard(kCeilingMs * 10);
  for (int i = 0; i < 3; ++i) {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  }
  EXPECT_TRUE(guard.Closed.isEmpty());
}

// An answer that takes longer than the ceiling, key after key (on a busy machine), is left to
// finish; only a dialog that nothing reaches for the whole ceiling is closed.
TEST(DialogGuard, ASlowAnswerIsLeftToFinish) {
  qvtest::DialogGuard guard(kCeilingMs);
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  QTimer::singleShot(0, &dialog, [&] {
    QElapsedTimer answering;
    answering.start();
    while (answering.elapsed() < 3 * kCeilingMs) {
      QTest::keyClick(edit, Qt::Key_A);
      QTest::qWait(kCeilingMs / 3);
    }
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(guard.Closed.isEmpty()) << guard.Closed.join(u',').toStdString();
  EXPECT_GE(edit->text().size(), 3);
}

}  // namespace
