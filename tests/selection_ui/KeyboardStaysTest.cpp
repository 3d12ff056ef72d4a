// The windows the program shows on its own (tips, hints, popups) leave the keyboard where the user
// was typing. Whether a new window takes the keyboard is the window manager's choice, made from
// what the X server tells it about the window: some (i3 among them) give the keyboard to every new
// window that does not say "do not focus me" (_NET_WM_USER_TIME 0, no input in WM_HINTS); openbox
// never gives it to a tool window shown beside the program's main window. So the windows are read
// on the X server, and the user's keys are typed there (xdotool), under either window manager
// (scripts/on-desktop).
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/ui/uForm_Ancestor_Popup.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uUiServices.h"
#include "selection_ui/uForm_Selection.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"
#include "tests/support/XClicks.h"

namespace qvtest {
namespace {

// What the X server tells a window manager about a window when it is mapped.
struct XWindowFacts {
  bool read = false;                   // found on the X server (by xwininfo and xprop, of x11-utils)
  bool overrideRedirect = false;       // the window manager leaves it alone (tooltips, menus)
  std::optional<qulonglong> userTime;  // of the user's action that showed it; 0: none, not focused
  std::optional<bool> input;           // WM_HINTS: whether the window manager may give it the keys
};

QString ProcessOutput(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

XWindowFacts ReadXWindow(WId id) {
  XWindowFacts facts;
  const QString window = QString::number(id);
  const QString info = ProcessOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
  facts.read = !info.isEmpty();
  facts.overrideRedirect = info.contains(QStringLiteral("Override Redirect State: yes"));
  const auto property = [](const QString& id, const QString& name) {
    return ProcessOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"), name});
  };
  // The time may be kept on a window of its own (_NET_WM_USER_TIME_WINDOW).
  QString timeWindow = window;
  const auto match = [](const char* pattern, const QString& text) {
    return QRegularExpression(QString::fromLatin1(pattern)).match(text);
  };
  const QRegularExpressionMatch other =
      match("window id # (0x[0-9a-fA-F]+)", property(window, QStringLiteral("_NET_WM_USER_TIME_WINDOW")));
  if (other.hasMatch()) timeWindow = other.captured(1);
  const QRegularExpressionMatch time =
      match("_NET_WM_USER_TIME = (\\d+)", property(timeWindow, QStringLiteral("_NET_WM_USER_TIME")));
  if (time.hasMatch()) facts.userTime = time.captured(1).toULongLong();
  const QRegularExpressionMatch input =
      match("Client accepts input or input focus: (\\w+)", property(window, QStringLiteral("WM_HINTS")));
  if (input.hasMatch()) facts.input = input.captured(1) == QLatin1String("True");
  return facts;
}

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

// A popup with a field the user types in once he clicks it.
class TypedPopup : public TForm_Ancestor_Popup {
 public:
  using TForm_Ancestor_Popup::TForm_Ancestor_Popup;
  int InitPopup(QObject*) override {
    (new QLineEdit(this))->setGeometry(20, 60, 200, 24);
    return 0;
  }
};

struct ShownWindow {
  const char* name;
  // Shows the window over the typing window; returns it.
  std::function<QWidget*(QWidget* typing)> show;
  bool managed;  // by the window manager (else an override-redirect window it never focuses)
  bool typedIn;  // the user may click into it and type: it may take the keyboard from a click
};

QPointer<TForm_Ancestor_Popup> shownPopup;
QPointer<TypedPopup> shownTypedPopup;

TEST(KeyboardStays, WhenTheProgramShowsAWindowOnItsOwn) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "the keyboard moves between windows as a window manager moves it: runs on the desktop "
                    "(scripts/on-desktop)";
  const ShownWindow cases[] = {
      {"the indoor-unit step's technology tip",
       [](QWidget*) -> QWidget* {
         ShowTechnologyTip(1);
         return WaitFor([] { return Form_TC_Info && Form_TC_Info->isVisible(); }) ? Form_TC_Info : nullptr;
       },
       true, false},
      {"a popup of a page",
       [](QWidget*) -> QWidget* {
         TForm_Ancestor_Popup::TogglePopup(nullptr, shownPopup, false);
         return shownPopup;
       },
       true, false},
      {"a popup with a field",
       [](QWidget*) -> QWidget* {
         TForm_Ancestor_Popup::TogglePopup(nullptr, shownTypedPopup, false);
         return shownTypedPopup;
       },
       true, true},
      {"a balloon hint",
       [](QWidget* typing) -> QWidget* {
         auto* tip = new TAA_ToolTip(typing);
         tip->Title = QStringLiteral("Hint");
         tip->Prompt = {QStringLiteral("A hint")};
         tip->ShowAt(typing);
         return tip;
       },
       false, false},
  };
  for (const ShownWindow& c : cases) {
    SCOPED_TRACE(c.name);
    auto typing = std::make_unique<QWidget>();
    auto* edit = new QLineEdit(typing.get());
    (new QVBoxLayout(typing.get()))->addWidget(edit);
    typing->resize(600, 400);
    SetUiMainWindow(typing.get());
    ASSERT_TRUE(qvtest::ShowActive(typing.get()));
    UserClick(edit);
    ASSERT_TRUE(edit->hasFocus());
    // The user clicks into the field on the X server itself (not only in the program), as the
    // window manager sees it: the time of the user's last action it compares a new window's with.
    // The next window comes once the program has taken the click in.
    ASSERT_TRUE(qvtest::XClickHandled(edit->mapToGlobal(edit->rect().center()))) << "the click reached no window of the program";

    QWidget* shown = c.show(typing.get());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QTest::qWait(300);  // the window manager's answer to the new window

    // What the window manager was told when the window was mapped.
    // The widget's own id may be stale: a window whose visual changed was made anew.
    const XWindowFacts facts = ReadXWindow(shown->windowHandle()->winId());
    ASSERT_TRUE(facts.read);
    if (c.managed) {
      EXPECT_FALSE(facts.overrideRedirect);
      EXPECT_EQ(facts.userTime, std::optional<qulonglong>(0)) << "the window manager may focus it on showing";
      if (!c.typedIn) {
        EXPECT_EQ(facts.input, std::optional<bool>(false)) << "the window manager may give it the keyboard";
      }
    } else {
      EXPECT_TRUE(facts.overrideRedirect);
    }

    // The user goes on typing: his keys reach the field.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QLatin1String("ab"); }, kWaitCeilingMs))
        << "the field holds \"" << edit->text().toStdString() << "\"";
    EXPECT_EQ(QGuiApplication::focusWindow(), typing->windowHandle());

    // A message of the program comes and goes: the window manager hands the keyboard back to a
    // window of its choice.
    {
      QWidget message;
      message.resize(200, 100);
      ASSERT_TRUE(qvtest::ShowActive(&message));
      QTest::qWait(200);  // read, as a message is, once the window manager is done showing it
    }
    // The window manager's choice, made when it gets round to it on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() != nullptr; }, kWaitCeilingMs));
    QTest::qWait(100);
    EXPECT_EQ(QGuiApplication::focusWindow(), typing->windowHandle());
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("cd")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QLatin1String("abcd"); }, kWaitCeilingMs))
        << "the field holds \"" << edit->text().toStdString() << "\"";
    CloseTechnologyTip();
    delete shownPopup.data();
    delete shownTypedPopup.data();
    SetUiMainWindow(nullptr);
  }
}

}  // namespace
}  // namespace qvtest
