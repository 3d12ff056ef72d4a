/*
 * Brackets each dialog test with a main window, made after the base fixture is set up and deleted
 * before it is torn down, and supplies the helpers its steps call.
 */
#include "tests/selection_dialogs/DialogFixture.h"

#include <QApplication>

#include "platform/data/TDataSet.h"
#include "selection/uSelection_Sql.h"
#include "tests/support/GridClicks.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace qvtest {

void DialogTest::SetUp() {
  SelectionTest::SetUp();
  draw = new TForm_Draw;
  draw->resize(1024, 743);
}

void DialogTest::TearDown() {
  delete draw;
  // Objects released with deleteLater are destroyed here, while the base fixture still stands.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SelectionTest::TearDown();
}

void DialogTest::ClickCell(TAA_DBGrid* grid, const QString& field, int recNo) { ClickGridCell(grid, field, recNo); }

void DialogTest::Activate(QWidget* dialog) {
  // A failure is recorded without stopping, so the steps that follow still run and can close the
  // dialog.
  EXPECT_TRUE(qvtest::ShowActive(dialog));
}

QWidget* DialogTest::Focused(QWidget* fallback) {
  QWidget* w = QApplication::focusWidget();
  return w ? w : fallback;
}

void DialogTest::Grab(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("QV_GRAB_DIR");
  if (!dir.isEmpty()) widget->grab().save(dir + "/" + name + ".png");
}

QVariant DialogTest::Pending(const QString& sql) { return SelectUserValue(TSqlStatement(sql)); }

}  // namespace qvtest
