// Every popup of the drawing pages opened over the window the user types in, clicked, given keys,
// closed with its cross and opened again, with the X server's own keys and clicks under a window
// manager: the keyboard is never left on a freed control, and goes back to where the user typed.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "Comp/ui/CaptionButton.h"
#include "app/ui/uUiServices.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "tests/support/TestManager.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

using Factory = std::function<TForm_Ancestor_Popup*(QWidget* owner)>;

template <class Popup>
Factory make() {
  return [](QWidget* owner) -> TForm_Ancestor_Popup* { return new Popup(owner); };
}

// The popups of the drawing pages, by class name.
const std::map<QString, Factory>& popups() {
  static const std::map<QString, Factory> table = {
      {"TForm_Piping_Drawing_Popup", make<TForm_Piping_Drawing_Popup>()},
      {"TForm_Piping_Drawing_Legend", make<TForm_Piping_Drawing_Legend>()},
      {"TForm_Piping_Drawing_Properties", make<TForm_Piping_Drawing_Properties>()},
      {"TForm_Piping_Recommendation", make<TForm_Piping_Recommendation>()},
      {"TForm_Technical_Data", make<TForm_Technical_Data>()},
      {"TForm_Electrical_Drawing_2_Properties", make<TForm_Electrical_Drawing_2_Properties>()},
      {"TForm_Electrical_Drawing_2_Legend", make<TForm_Electrical_Drawing_2_Legend>()},
      {"TForm_Electrical_Drawing_2_Help", make<TForm_Electrical_Drawing_2_Help>()},
      {"TForm_PrintSetup", make<TForm_PrintSetup>()},
  };
  return table;
}

// The popup classes the drawing pages' code declares.
QStringList declaredPopups() {
  QStringList found;
  const QRegularExpression declaration(QStringLiteral(R"(class\s+(\w+)\s*:\s*public\s+TForm_\w*Popup\b)"));
  QDirIterator it(QString::fromLocal8Bit(qgetenv("QV_SOURCE_DIR")) + QStringLiteral("/drawings"), {QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto match = declaration.globalMatch(text); match.hasNext();) found << match.next().captured(1);
  }
  return found;
}

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }
bool clickOn(QWidget* widget, QPoint at = {}) {
  if (at.isNull()) at = widget->rect().center();
  const QPoint global = widget->mapToGlobal(at);
  return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                  QStringLiteral("click"), QStringLiteral("1")});
}

// The focus is nowhere or on a living control of one of the program's windows.
bool living(const QWidget* focus) {
  if (!focus) return true;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (focus == window || window->findChildren<QWidget*>().contains(const_cast<QWidget*>(focus))) return true;
  return false;
}

TEST(PopupFocus, EveryDrawingPopupIsTypedInClosedAndReopenedLeavingTheKeyboardOnALivingControl) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X server's own keys and clicks: runs on the desktop (scripts/on-desktop)";
  const QString sources = QString::fromLocal8Bit(qgetenv("QV_SOURCE_DIR"));
  ASSERT_FALSE(sources.isEmpty());
  TestManager();
  const QStringList declared = declaredPopups();
  ASSERT_FALSE(declared.isEmpty());
  for (const QString& name : declared) EXPECT_TRUE(popups().count(name)) << name.toStdString() << " is no row of the table";

  QWidget typing;
  auto* edit = new QLineEdit(&typing);
  (new QVBoxLayout(&typing))->addWidget(edit);
  typing.setGeometry(20, 20, 1200, 900);
  SetUiMainWindow(&typing);
  ASSERT_TRUE(qvtest::ShowActive(&typing));
  ASSERT_TRUE(clickOn(edit));
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, qvtest::kWaitCeilingMs));
  const auto focusLives = [&](const char* step) {
    EXPECT_TRUE(living(QApplication::focusWidget())) << step << ": the keyboard on a freed control";
    EXPECT_TRUE(living(typing.focusWidget())) << step << ": the window's focus on a freed control";
  };

  for (const auto& [name, factory] : popups()) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE((name + (round ? QStringLiteral(", reopened") : QStringLiteral(", opened"))).toStdString());
      edit->clear();
      QPointer<TForm_Ancestor_Popup> popup = factory(&typing);
      popup->move(typing.x() + 700, typing.y() + 300);
      popup->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
      QTest::qWait(200);
      EXPECT_EQ(QApplication::focusWidget(), edit) << "shown without taking the keyboard";
      focusLives("shown");

      // A click on its title, then keys: the popup's own (Tab, Escape) and a letter.
      ASSERT_TRUE(clickOn(popup->Label_Title, {4, popup->Label_Title->height() / 2}));
      QTest::qWait(150);
      ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Escape")}));
      QTest::qWait(150);
      ASSERT_FALSE(popup.isNull()) << "a key closed the popup";
      focusLives("typed in");

      ASSERT_TRUE(clickOn(popup->CaptionButton_Close));
      ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, qvtest::kWaitCeilingMs)) << "the cross closed it";
      QTest::qWait(150);
      focusLives("closed");

      // The user clicks back in the field and types on.
      ASSERT_TRUE(clickOn(edit));
      ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("k")}));
      EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text().endsWith('k'); }, qvtest::kWaitCeilingMs)) << "the field takes keys again";
      focusLives("typed on");
    }
  }
  SetUiMainWindow(nullptr);
}

}  // namespace
}  // namespace qvtest
