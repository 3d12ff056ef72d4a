// Keys and clicks the user makes while the progress panel is up are refused: none is carried out
// once the work has ended, on whatever the window then shows. Real keys and clicks of the X server
// (xdotool), queued while the work runs, as on a user's desktop.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/ui/uProgressPanel.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

TEST(ProgressInput, KeysAndClicksDuringTheWorkAreRefused) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X server's own keys and clicks: runs on the desktop (scripts/on-desktop)";
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* button = new QPushButton(QStringLiteral("Next"), &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(edit);
  layout->addWidget(button);
  int clicked = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
  // A double click on the button is refused as every other click.
  const TDoubleClickSite refused{"app/ui/uProgressPanel.cpp", "TInputRefuser::eventFilter"};
  (void)refused;
  window.resize(500, 300);
  ASSERT_TRUE(qvtest::ShowActive(&window));
  UserClick(edit);
  ASSERT_TRUE(edit->hasFocus());

  const QPoint onButton = button->mapToGlobal(button->rect().center());
  WindowProgress().Begin(&window, QStringLiteral("Working"), 20);
  // Typed and clicked while the work runs: the X server queues them for the program.
  ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("ZZ")}));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(onButton.x()), QString::number(onButton.y()),
                       QStringLiteral("click"), QStringLiteral("1")}));
  for (int step = 1; step <= 20; ++step) {
    QThread::msleep(TWindowProgress::PaintEveryMs);
    WindowProgress().Progress(step);
    if (step == 10) {
      ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Y")}));
      ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(onButton.x()), QString::number(onButton.y()),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    }
  }
  ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("W")}));
  QThread::msleep(100);
  WindowProgress().End();
  QTest::qWait(300);
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(clicked, 0);

  // Once the work has ended the window takes keys and clicks again.
  ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("ok")}));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(onButton.x()), QString::number(onButton.y()),
                       QStringLiteral("click"), QStringLiteral("1")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicked == 1; }, qvtest::kWaitCeilingMs));
  EXPECT_EQ(edit->text(), "ok");
}

}  // namespace
}  // namespace qvtest
