// The windows the program shows on its own (tips, hints, popups) leave the keyboard where the user
// was typing: on a desktop the window manager would otherwise make each the active window.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/ui/uForm_Ancestor_Popup.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uUiServices.h"
#include "selection_ui/uForm_Selection.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

struct ShownWindow {
  const char* name;
  // Shows the window over the typing window; returns it.
  std::function<QWidget*(QWidget* typing)> show;
};

QPointer<TForm_Ancestor_Popup> shownPopup;

TEST(KeyboardStays, WhenTheProgramShowsAWindowOnItsOwn) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "the keyboard moves between windows as a window manager moves it: runs on the desktop "
                    "(scripts/on-desktop)";
  const ShownWindow cases[] = {
      {"the indoor-unit step's technology tip",
       [](QWidget*) -> QWidget* {
         ShowTechnologyTip(1);
         return WaitFor([] { return Form_TC_Info && Form_TC_Info->isVisible(); }) ? Form_TC_Info : nullptr;
       }},
      {"a popup of a page",
       [](QWidget*) -> QWidget* {
         TForm_Ancestor_Popup::TogglePopup(nullptr, shownPopup, false);
         return shownPopup;
       }},
      {"a balloon hint",
       [](QWidget* typing) -> QWidget* {
         auto* tip = new TAA_ToolTip(typing);
         tip->Title = QStringLiteral("Hint");
         tip->Prompt = {QStringLiteral("A hint")};
         tip->ShowAt(typing);
         return tip;
       }},
  };
  for (const ShownWindow& c : cases) {
    SCOPED_TRACE(c.name);
    auto typing = std::make_unique<QWidget>();
    auto* edit = new QLineEdit(typing.get());
    (new QVBoxLayout(typing.get()))->addWidget(edit);
    typing->resize(600, 400);
    SetUiMainWindow(typing.get());
    typing->show();
    typing->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(typing.get()));
    UserClick(edit);
    ASSERT_TRUE(edit->hasFocus());
    // The user clicks into the field on the X server itself (not only in the program), as the
    // window manager sees it: the time of the user's last action it compares a new window's with.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      const QPoint at = edit->mapToGlobal(edit->rect().center());
      ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("1")}),
                0);
      QTest::qWait(100);
    }

    QWidget* shown = c.show(typing.get());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QTest::qWait(300);  // the window manager's answer to the new window
    // A message of the program comes and goes: the window manager hands the keyboard back to a
    // window of its choice.
    {
      QWidget message;
      message.resize(200, 100);
      message.show();
      message.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&message));
    }
    (void)QTest::qWaitFor([] { return QGuiApplication::focusWindow() != nullptr; }, 2000);
    QTest::qWait(100);
    // Keys go where the window system sends them: the window with the keyboard.
    for (const char key : {'a', 'b'}) {
      QWindow* focus = QGuiApplication::focusWindow();
      ASSERT_TRUE(focus) << "no window has the keyboard";
      QTest::keyClick(focus, key);
    }
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(QGuiApplication::focusWindow(), typing->windowHandle());
    CloseTechnologyTip();
    delete shownPopup.data();
    SetUiMainWindow(nullptr);
  }
}

}  // namespace
}  // namespace qvtest
