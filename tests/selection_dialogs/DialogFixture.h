#pragma once
// The selection dialogs over a fresh user database with the catalogue: the selection fixture
// of tests/selection_data, a main window to centre on, and helpers that drive a data grid and
// the dialog's buttons with real mouse and key events while the dialog runs modally.
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/ui/uForm_Draw.h"
#include "tests/selection_data/SelectionFixture.h"

namespace qvtest {

class DialogTest : public SelectionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the steps inside the dialog's modal loop (they must close it).
  void During(std::function<void()> steps) {
    QTimer::singleShot(0, draw, [steps] { steps(); });
  }
  // A click in the middle of a grid cell: the column of the field, the record's row on screen.
  static void ClickCell(TAA_DBGrid* grid, const QString& field, int recNo);
  // Makes the dialog the active window, as the window system does when it shows.
  static void Activate(QWidget* dialog);
  // The widget with the keyboard focus (the fallback when none has it).
  static QWidget* Focused(QWidget* fallback);
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
  // Saves the widget to $QV_GRAB_DIR/<name>.png when the variable is set.
  static void Grab(QWidget* widget, const QString& name);
  // Reads in the user transaction (work not committed yet included).
  static QVariant Pending(const QString& sql);

  TForm_Draw* draw = nullptr;
};

}  // namespace qvtest
