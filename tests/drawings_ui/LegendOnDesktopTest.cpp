// The piping legend on a desktop whose window manager decorates and places the windows it is
// given (openbox, i3): wherever the window manager puts it, the legend leaves the page's PREVIOUS
// and NEXT in reach.
#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/uUiServices.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace {

// The main window's bottom bar as the program lays it out: PREVIOUS and NEXT left of the right
// end, CLOSE at the left, 70 pixels above the bottom.
class MainWindow : public QWidget {
 public:
  MainWindow() {
    setObjectName(QStringLiteral("Form_Draw"));
    for (const char* name : {"AA_Button_Close", "AA_Button_Previous", "AA_Button_Next"}) {
      auto* button = new QPushButton(QString::fromLatin1(name).mid(10).toUpper(), this);
      button->setObjectName(QString::fromLatin1(name));
      button->resize(130, 34);
      buttons << button;
    }
  }
  QList<QPushButton*> buttons;

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int y = height() - 34 - 70;
    buttons[0]->move(20, y);
    buttons[2]->move(width() - 130 - 400, y);
    buttons[1]->move(buttons[2]->x() - 130, y);
  }
};

QRect OnScreen(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

TEST(LegendOnDesktop, TheLegendLeavesPreviousAndNextInReach) {
  MainWindow main;
  main.resize(1000, 700);
  ASSERT_TRUE(qvtest::ShowActive(&main));
  qvtest::Flush();
  QWidget* previous = UiMainWindow();
  SetUiMainWindow(&main);
  const auto restore = qScopeGuard([previous] { SetUiMainWindow(previous); });
  // Twice: shown again, the legend goes to the same place.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QObject owner;
    ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&owner, Form_Piping_Drawing_Legend, false), 0);
    QWidget* legend = Form_Piping_Drawing_Legend.data();
    ASSERT_TRUE(legend);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(legend, qvtest::kWaitCeilingMs));
    // The window manager places and frames the new window before it shows it; the popup may move
    // once more then.
    const auto clear = [&] {
      for (QPushButton* button : main.buttons)
        if (legend->frameGeometry().intersects(OnScreen(button))) return false;
      return true;
    };
    (void)QTest::qWaitFor(clear, 2000);
    const QRect area = legend->frameGeometry();
    for (QPushButton* button : main.buttons)
      EXPECT_FALSE(area.intersects(OnScreen(button)))
          << "the legend " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height() << " covers "
          << button->objectName().toStdString() << " at " << OnScreen(button).x() << "," << OnScreen(button).y()
          << " (main " << main.geometry().x() << "," << main.geometry().y() << " " << main.width() << "x"
          << main.height() << ")";
    EXPECT_TRUE(main.geometry().contains(legend->geometry())) << "the legend left the program's window";
    delete legend;
    qvtest::Flush();
  }
}

}  // namespace
