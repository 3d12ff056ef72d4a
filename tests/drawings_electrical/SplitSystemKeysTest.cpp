// The split-system drawing's properties popup on a desktop, with the X server's own clicks and keys:
// the popup opens beside the window the user types in without taking its keyboard; a click on a
// unit's height cell gives the popup the keyboard, so the height typed there is stored in the
// user's language, and nothing reaches the window below.
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/ui/uUiServices.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TMemTable.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"

namespace {

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }
bool clickAt(QWidget* widget, QPoint at) { return qvtest::XClickAt(widget->mapToGlobal(at)); }

class SplitSystemKeys : public qvtest::DrawingDocumentTest {};

TEST_F(SplitSystemKeys, AHeightTypedInThePropertiesPopupIsStored) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X server's own keys and clicks: runs on the desktop (scripts/on-desktop)";
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  ASSERT_TRUE(IsSplitSystemDrawing(&doc));
  TMemTable properties;
  FillPropertiesTable(doc.Document(), &properties);
  const auto savedOf = ElectricalDrawingServices().PropertiesOf;
  const auto savedMode = ElectricalDrawingServices().SplitSystemMode;
  ElectricalDrawingServices().PropertiesOf = [&properties](TDrawingObject*) { return &properties; };
  ElectricalDrawingServices().SplitSystemMode = IsSplitSystemDrawing;

  QWidget typing;
  auto* edit = new QLineEdit(&typing);
  (new QVBoxLayout(&typing))->addWidget(edit);
  typing.setGeometry(20, 20, 500, 200);
  SetUiMainWindow(&typing);
  const auto restore = qScopeGuard([&] {
    SetUiMainWindow(nullptr);
    ElectricalDrawingServices().PropertiesOf = savedOf;
    ElectricalDrawingServices().SplitSystemMode = savedMode;
  });
  typing.show();
  typing.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
  ASSERT_TRUE(clickAt(edit, edit->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && popup->isAncestorOf(QApplication::focusWidget()); }, 5000))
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

}  // namespace
