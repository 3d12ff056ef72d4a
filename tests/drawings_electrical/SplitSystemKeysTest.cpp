// The split-system drawing's properties popup, with the user's clicks and keys. On a desktop, with
// the X server's own: the popup opens beside the window the user types in without taking its
// keyboard; a click on a unit's height cell gives the popup the keyboard, so the height typed there
// is stored in the user's language, and nothing reaches the window below. Everywhere: what is
// typed while the drawing calculates is what is stored.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_GridEditors.h"
#include "app/ui/uApplication.h"
#include "app/ui/uUiServices.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TMemTable.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/GridClicks.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace {

using namespace qvtest;

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }
bool clickAt(QWidget* widget, QPoint at) { return qvtest::XClickAt(widget->mapToGlobal(at)); }

class SplitSystemKeys : public qvtest::DrawingDocumentTest {};

// The popup's rows in a table of the test's own, as the drawing page hands them over, and a window
// below the popup with a line edit, made the program's main window; all given back at the end.
struct PopupSurroundings {
  explicit PopupSurroundings(TDrawingDocument& document) {
    FillPropertiesTable(document, &properties);
    ElectricalDrawingServices().PropertiesOf = [this](TDrawingObject*) { return &properties; };
    ElectricalDrawingServices().SplitSystemMode = IsSplitSystemDrawing;
    (new QVBoxLayout(&typing))->addWidget(edit);
    typing.setGeometry(20, 20, 500, 200);
    SetUiMainWindow(&typing);
  }
  ~PopupSurroundings() {
    SetUiMainWindow(nullptr);
    ElectricalDrawingServices().PropertiesOf = savedOf;
    ElectricalDrawingServices().SplitSystemMode = savedMode;
  }
  const decltype(ElectricalDrawingServices().PropertiesOf) savedOf = ElectricalDrawingServices().PropertiesOf;
  const decltype(ElectricalDrawingServices().SplitSystemMode) savedMode = ElectricalDrawingServices().SplitSystemMode;
  TMemTable properties;
  QWidget typing;
  QLineEdit* edit = new QLineEdit(&typing);
};

TEST_F(SplitSystemKeys, AHeightTypedInThePropertiesPopupIsStored) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X server's own keys and clicks: runs on the desktop (scripts/on-desktop)";
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  ASSERT_TRUE(IsSplitSystemDrawing(&doc));
  PopupSurroundings around(doc.Document());
  TMemTable& properties = around.properties;
  QWidget& typing = around.typing;
  QLineEdit* edit = around.edit;
  ASSERT_TRUE(qvtest::ShowActive(&typing));
  ASSERT_TRUE(clickAt(edit, edit->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, qvtest::kWaitCeilingMs));

  const int item = value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND IS_ID = 5").toInt();
  double height = 3.5;
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    const qvtest::ScopedLocale locale(name);
    height += 0.25;
    edit->clear();
    using Popup = TForm_Electrical_Drawing_2_Properties;
    QPointer<Popup> popup = new Popup(&typing);
    const auto freed = qScopeGuard([&] { delete popup.data(); });
    popup->InitPopup(&doc);
    popup->move(typing.x() + 560, typing.y());
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::qWait(200);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "shown without taking the keyboard";

    TAA_DBGrid* grid = popup->AA_DBGrid_Data;
    ASSERT_TRUE(properties.Locate("DI_ID", item));
    int column = -1;
    for (int i = 0; i < grid->Columns().Count(); ++i)
      if (grid->Columns()[i]->FieldName() == QLatin1String("FI_HEIGHT")) column = i + grid->IndicatorOffset();
    ASSERT_GE(column, 0);
    const QRect cell = grid->GetCellBounds(column, grid->CurrentRecordRow());
    ASSERT_FALSE(cell.isEmpty());
    // A click on the cell, F2 to edit it, its text selected and replaced, then Enter.
    ASSERT_TRUE(clickAt(grid->viewport(), cell.center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && popup->isAncestorOf(QApplication::focusWidget()); }, qvtest::kWaitCeilingMs))
        << "the click gave the popup the keyboard";
    const QString typed = QLocale().toString(height, 'f', 2);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("F2"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), typed}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    TMemTable* items = doc.Document().Items();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return items->Locate("DI_ID", item) && std::abs(items->FieldByName("DI_PIPING_HEIGHT")->AsFloat() - height) < 1e-9;
        },
        5000))
        << typed.toStdString() << " typed, " << items->FieldByName("DI_PIPING_HEIGHT")->AsFloat() << " stored";
    EXPECT_EQ(edit->text(), "") << "nothing typed in the window below";
    doc.Document().StopTimers();
  }
}


// A length or height typed while the calculation of the entry before it is pending or running: the
// calculation's end fills the popup's rows again from the drawing (as the piping page does), and
// the text in the cell's editor is kept, however the cell was reached and the value confirmed; a
// value beyond the stored bound is refused with its message. The run is held until the text is in
// the editor, then let go: its results come while the user types.
TEST_F(SplitSystemKeys, WhatIsTypedWhileTheDrawingCalculatesIsStored) {
  const sys::TErrorBoundary previousBoundary = sys::SetErrorBoundary(&ShowException);
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  ASSERT_TRUE(IsSplitSystemDrawing(&doc));
  TDrawingDocument& document = doc.Document();
  document.CalculationEnabled = true;
  // The request's timer is fired by the test: "pending" lasts as long as the case needs.
  document.TimerThreadCalc->setInterval(3600 * 1000);
  const auto held = std::make_shared<std::atomic<bool>>(true);
  document.CalculationWork = [held](const QList<TCalculationItem>& items, const std::atomic<bool>& cancel) -> QVariant {
    while (*held && !cancel) QThread::msleep(1);
    return QVariant(int(items.size()));
  };
  PopupSurroundings around(document);
  TMemTable& properties = around.properties;
  QWidget& typing = around.typing;
  QLineEdit* edit = around.edit;
  ASSERT_GE(properties.RecordCount(), 2);
  using Popup = TForm_Electrical_Drawing_2_Properties;
  QPointer<Popup> popup = new Popup(&typing);
  int results = 0;
  // The piping page's end of a calculation: the rows filled again from the drawing.
  document.OnCalculationResult = [&](const QVariant&) {
    ++results;
    if (popup) popup->RefillRows([&] {
        FillPropertiesTable(document, &properties);
        return &properties;
      });
  };
  const auto restore = qScopeGuard([&] {
    *held = false;
    document.OnCalculationResult = {};
    document.StopTimers();
    document.WaitForCalculation();
    delete popup.data();
    sys::SetErrorBoundary(previousBoundary);
  });
  typing.show();
  popup->InitPopup(&doc);
  popup->move(typing.x() + 560, typing.y());
  popup->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  TAA_DBGrid* grid = popup->AA_DBGrid_Data;
  const bool desktop = QGuiApplication::platformName() == QLatin1String("xcb");
  MessageDialogAnswerer dialogs;

  // The request waiting on its timer starts now; false when none waits.
  const auto start = [&] {
    if (!document.TimerThreadCalc->isActive()) return false;
    QTimerEvent tick(document.TimerThreadCalc->timerId());
    QCoreApplication::sendEvent(document.TimerThreadCalc, &tick);
    return QTest::qWaitFor([&] { return document.CalculationRunning(); }, kWaitCeilingMs);
  };
  // Every run asked for has ended and its results are applied.
  const auto settle = [&] {
    *held = false;
    for (int i = 0; i < 5 && (start() || document.CalculationRunning()); ++i)
      EXPECT_TRUE(QTest::qWaitFor([&] { return !document.CalculationRunning(); }, kWaitCeilingMs));
    Flush();
  };
  const auto reachAndType = [&](const QString& field, int row, int other, int way, const QString& text, bool xClick = false) {
    enum { Click, Arrows, DoubleClick, F2 };
    if (xClick) {
      // The X server's own click: the window manager gives the popup the keyboard as the user's does.
      ASSERT_TRUE(XClickAt(grid->viewport()->mapToGlobal(GridCellPoint(grid, field, row))));
      ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isActiveWindow() && grid->Editor() && grid->Editor()->hasFocus(); }, kWaitCeilingMs))
          << "the click gave the popup no keyboard";
    } else if (way == Arrows) {
      UserClick(grid->viewport(), GridCellPoint(grid, field, other));
      UserWindowKey(grid, other > row ? Qt::Key_Up : Qt::Key_Down);
    } else if (way == DoubleClick) {
      UserDoubleClick(grid->viewport(), GridCellPoint(grid, field, row));
    } else {
      UserClick(grid->viewport(), GridCellPoint(grid, field, row));
      if (way == F2) UserWindowKey(grid, Qt::Key_F2);
    }
    // Editing at the end: the old text goes with Backspace, key by key.
    if ((way == DoubleClick || way == F2) && grid->Editor())
      for (qsizetype i = grid->Editor()->text().size(); i > 0; --i) UserWindowKey(grid, Qt::Key_Backspace);
    UserType(grid, text);
  };
  const auto stored = [&](const QString& field, int row) {
    properties.SetRecNo(row);
    const int id = properties.FieldByName("DI_ID")->AsInteger();
    const double shown = properties.FieldByName(field)->AsFloat();
    TMemTable* items = document.Items();
    const bool found = items->Locate("DI_ID", id);
    const double item = found ? items->FieldByName(field == "FI_LENGTH" ? "DI_PIPING_LENGTH" : "DI_PIPING_HEIGHT")->AsFloat() : -1e9;
    return std::make_pair(shown, item);
  };

  enum class Confirm { Tab, Enter, ClickOtherCell, ClickElsewhere };
  const char* const wayNames[] = {"click, type over", "arrows, type over", "double click, type at the end", "F2, type at the end"};
  const char* const confirmNames[] = {"Tab", "Enter", "a click on another cell", "a click on the window below"};
  int entries = 0;
  for (const char* locale : {"de_DE", "en_US"}) {
    const ScopedLocale scoped(locale);
    const QString field = QLatin1String(locale) == QLatin1String("de_DE") ? QStringLiteral("FI_LENGTH") : QStringLiteral("FI_HEIGHT");
    const double beyond = field == QLatin1String("FI_LENGTH") ? 600 : 150;
    for (const bool running : {false, true})
      for (int way = 0; way < 4; ++way)
        for (const Confirm confirm : {Confirm::Tab, Confirm::Enter, Confirm::ClickOtherCell, Confirm::ClickElsewhere})
          for (const bool refused : {false, true}) {
            if (refused && (way == 1 || way == 3)) continue;  // the refusal by two ways in and every way out
            // A window manager moves the keyboard between windows, after the X server's own clicks.
            if (confirm == Confirm::ClickElsewhere && (!desktop || way != 0)) continue;
            const int row = 1, other = 2;
            const double first = 0.5 + 0.25 * (entries % 4), typed = 2.5 + 0.25 * (entries % 5);
            ++entries;
            const QString typedText = refused ? QString::number(beyond) : QLocale().toString(typed, 'f', 2);
            SCOPED_TRACE(testing::Message() << locale << ' ' << field.toStdString() << (running ? ", running: " : ", pending: ")
                                            << wayNames[way] << ", " << confirmNames[int(confirm)] << ", \""
                                            << typedText.toStdString() << '"');
            settle();
            *held = true;
            // The entry before: its value confirmed with Enter asks for the calculation.
            reachAndType(field, row, other, 0, QLocale().toString(first, 'f', 2));
            UserWindowKey(grid, Qt::Key_Return);
            ASSERT_TRUE(document.TimerThreadCalc->isActive()) << "the entry before asked for no calculation";
            if (running) {
              ASSERT_TRUE(start());
            }
            // The value typed, not confirmed yet, while the run waits or goes on.
            reachAndType(field, row, other, way, typedText, confirm == Confirm::ClickElsewhere);
            if (!running) {
              ASSERT_TRUE(start());
            }
            const int before = results, said = dialogs.Shown;
            *held = false;
            ASSERT_TRUE(QTest::qWaitFor([&] { return results > before && !document.CalculationRunning(); }, kWaitCeilingMs))
                << "the run's results never came";
            Flush();
            switch (confirm) {
              case Confirm::Tab: UserWindowKey(grid, Qt::Key_Tab); break;
              case Confirm::Enter: UserWindowKey(grid, Qt::Key_Return); break;
              case Confirm::ClickOtherCell: UserClick(grid->viewport(), GridCellPoint(grid, field, other)); break;
              case Confirm::ClickElsewhere:
                ASSERT_TRUE(qvtest::XClickAt(edit->mapToGlobal(edit->rect().center())));
                // The X server's click arrives when it does: the keyboard moves, or a refused value
                // is said and keeps the keyboard in its cell.
                EXPECT_TRUE(QTest::qWaitFor([&] { return refused ? dialogs.Shown > said : edit->hasFocus(); }, kWaitCeilingMs));
                break;
            }
            Flush();
            settle();
            if (grid->HoldsTypedText()) {
              ADD_FAILURE() << "the typed text was never written";
              UserWindowKey(grid, Qt::Key_Escape);
            }
            const auto [shown, item] = stored(field, row);
            const double expected = refused ? first : typed;
            EXPECT_NEAR(shown, expected, 1e-4) << "in the popup's row";
            EXPECT_NEAR(item, expected, 1e-4) << "in the drawing's item";
            EXPECT_EQ(dialogs.Shown - said, refused ? 1 : 0) << dialogs.Texts.mid(said).join(QStringLiteral(" | ")).toStdString();
            if (confirm == Confirm::ClickElsewhere) {
              // Back in the popup, as the user clicks there next.
              UserClick(grid->viewport(), GridCellPoint(grid, field, other));
              Flush();
            }
          }
  }
  EXPECT_GE(entries, 40);
  // A refill with nothing typed runs at once and leaves the user's row current: the next arrow
  // or click starts there.
  settle();
  UserWindowKey(grid, Qt::Key_Escape);
  UserClick(grid->viewport(), GridCellPoint(grid, "FI_HEIGHT", 2));
  ASSERT_EQ(properties.RecNo(), 2);
  const int before = results;
  ASSERT_FALSE(grid->HoldsTypedText());
  document.OnCalculationResult(QVariant());
  EXPECT_EQ(results, before + 1);
  EXPECT_EQ(properties.RecNo(), 2) << "the refill moved the current row";
}

}  // namespace
