#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCoreServices.h"
#include "app/ui/uAbort.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uApplication.h"
#include "app/ui/uForm_About.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uLog.h"
#include "platform/ibx/IBError.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TestManager.h"
#include "tests/support/UserGestures.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uUiServices.h"
#include "platform/sys/System.h"
#include "tests/support/MessageDialogAnswerer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

TEST(Log, AppendsTimeTabAndText) {
  QTemporaryDir dir;
  UiServices().WorkingDir = [&] { return dir.path() + "/"; };
  EXPECT_TRUE(WriteLogLine("first"));
  EXPECT_TRUE(WriteLogLine("second"));
  // A message with line breaks of every kind stays one line of the log.
  EXPECT_TRUE(WriteLogLine("can't connect\r\n\r\nfile\nmissing\rhere"));
  QFile file(dir.path() + "/Quarvelon.log");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  const QRegularExpression format("^\\d\\d:\\d\\d:\\d\\d \\d\\d\\d\\tsecond$");
  EXPECT_TRUE(format.match(lines[1]).hasMatch()) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith("\tcan't connect  file missing here")) << lines[2].toStdString();
  UiServices().WorkingDir = nullptr;
}

TEST(Log, UnwritableFileFailsQuietlyAndNoWorkingFolderUsesTheProgramsLogFolder) {
  QTemporaryDir dir;
  UiServices().WorkingDir = [&] { return dir.path() + "/missing/folder/"; };
  EXPECT_FALSE(WriteLogLine("lost"));
  UiServices().WorkingDir = [] { return QString(); };
  qputenv("QUARVELON_HOME", dir.path().toUtf8());
  EXPECT_EQ(LogFolder(), dir.path() + "/Logs/");
  EXPECT_TRUE(WriteLogLine("kept"));
  EXPECT_TRUE(QFile::exists(dir.path() + "/Logs/Quarvelon.log"));
  qunsetenv("QUARVELON_HOME");
  UiServices().WorkingDir = nullptr;
}


TEST(ErrorBoundary, ShowsErrorsAndSwallowsTheSilentAbort) {
  qvtest::MessageDialogAnswerer recorder;
  EXPECT_FALSE(RunGuarded([] { throw EAbort(); }));
  EXPECT_TRUE(recorder.Texts.isEmpty());
  EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("Disk full"); }));
  EXPECT_EQ(recorder.Texts, QStringList({"Disk full"}));
  EXPECT_TRUE(RunGuarded([] {}));
  EXPECT_EQ(recorder.Texts.size(), 1);
}

// An engine's refusal, a fault of the standard library and an error of no known type reach the
// user as a headline and a cause in the user's language, never as their English words.
TEST(ErrorBoundary, SaysEngineAndInnerFailuresByTheirCause) {
  qvtest::TestManager();  // the texts of the language in use come through the manager
  const qvtest::ShippedLanguages languages;
  const struct {
    quint32 language;
    QStringList said;
  } cases[] = {
      {i18n::DefaultLanguageID,
       {"The database did not carry out the operation.\nAnother user or window is changing the same data; try "
        "again in a moment.",
        "The work stopped on an unexpected error.\nThe details are written in the program's log.",
        "The work stopped on an unexpected error.\nThe details are written in the program's log."}},
      {1036,
       {"La base de données n'a pas effectué l'opération.\nUn autre utilisateur ou une autre fenêtre modifie les "
        "mêmes données ; réessayez dans un instant.",
        "Le travail s'est arrêté sur une erreur inattendue.\nLes détails sont écrits dans le journal du programme.",
        "Le travail s'est arrêté sur une erreur inattendue.\nLes détails sont écrits dans le journal du programme."}},
      {1031,
       {"Die Datenbank hat den Vorgang nicht ausgeführt.\nEin anderer Benutzer oder ein anderes Fenster ändert "
        "dieselben Daten; versuchen Sie es gleich noch einmal.",
        "Die Arbeit wurde durch einen unerwarteten Fehler abgebrochen.\nDie Einzelheiten stehen im Protokoll des "
        "Programms.",
        "Die Arbeit wurde durch einen unerwarteten Fehler abgebrochen.\nDie Einzelheiten stehen im Protokoll des "
        "Programms."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    qvtest::MessageDialogAnswerer recorder;
    EXPECT_FALSE(RunGuarded([] { throw EIBError("lock conflict on no wait transaction", {ibx::kLockConflict}); }));
    EXPECT_FALSE(RunGuarded([] { (void)std::vector<int>().at(3); }));
    EXPECT_FALSE(RunGuarded([] { throw 42; }));
    EXPECT_EQ(recorder.Texts, c.said);
  }
}

namespace {
struct ManagerFixture : ::testing::Test {
  QWidget main;
  TAA_ButtonEx* button = new TAA_ButtonEx(&main);
  QLabel* control = new QLabel("field", &main);
  TMessage_Manager manager;
  bool foreground = true;
  void SetUp() override {
    main.resize(1024, 743);
    control->setGeometry(100, 100, 80, 20);
    main.show();
    SetUiMainWindow(&main);
    manager.IsForeground = [this] { return foreground; };
    manager.AttachButton("Messages", button);
  }
  void TearDown() override {
    manager.Clear(true);
    SetUiMainWindow(nullptr);
  }
};
}  // namespace

TEST_F(ManagerFixture, SameTextTwiceReusesOneBalloonTip) {
  manager.ShowMessage("Too long", false, false, control, 2, 7);
  manager.ShowMessage(" Too long ", false, false, control, 2, 7);
  ASSERT_EQ(manager.ToolTips().size(), 1);
  TAA_ToolTip* tip = manager.ToolTips().first();
  EXPECT_EQ(tip->BackGroundColor, QColor(227, 188, 174));
  EXPECT_EQ(tip->TimeOut, 4000);
  manager.ShowMessage("Other", false, false, control, 1, 8);
  EXPECT_EQ(manager.ToolTips().size(), 2);
  manager.ClearToolTips(7);
  ASSERT_EQ(manager.ToolTips().size(), 1);
  EXPECT_EQ(manager.ToolTips().first()->BackGroundColor, QColor(219, 225, 240));
}

// A page's hint goes when a modal dialog opens over the page: it would float over the dialog's
// texts until its time ran out. A window that is not modal leaves it.
TEST_F(ManagerFixture, AHintEndsWhenAModalDialogOpens) {
  manager.ShowMessage("Use the right click", false, false, control, 1, 3);
  ASSERT_EQ(manager.ToolTips().size(), 1);
  QPointer<TAA_ToolTip> tip = manager.ToolTips().first();
  ASSERT_TRUE(tip->isVisible());
  QWidget plain;
  plain.show();
  EXPECT_TRUE(tip && tip->isVisible()) << "a window that is not modal";
  bool hiddenInDialog = false;
  QDialog dialog(&main);
  QTimer::singleShot(0, &dialog, [&] {
    hiddenInDialog = !tip || !tip->isVisible();
    dialog.reject();
  });
  dialog.exec();
  EXPECT_TRUE(hiddenInDialog);
}

// Without a message the button stays hidden and opens nothing: its window would be empty.
TEST_F(ManagerFixture, TheMessageButtonShowsOnlyWithAMessage) {
  EXPECT_TRUE(button->isHidden());
  manager.ToggleMessageWindow(button);
  EXPECT_FALSE(manager.MessageWindow);
  manager.ShowMessage("warning");
  EXPECT_FALSE(button->isHidden());
  button->OnClick(button);
  ASSERT_TRUE(manager.MessageWindow);
  EXPECT_EQ(manager.MessageWindow->Text, "warning");
  button->OnClick(button);  // closes it
  EXPECT_FALSE(manager.MessageWindow);
  manager.Clear(false);
  EXPECT_TRUE(button->isHidden());
  // Attached again while a message stands, it shows at once.
  manager.ShowMessage("again");
  manager.AttachButton("Messages", button);
  EXPECT_FALSE(button->isHidden());
}

TEST_F(ManagerFixture, BackgroundProgramOnlyClears) {
  manager.ShowMessage("warning");
  EXPECT_EQ(manager.LastMessage, "warning");
  EXPECT_TRUE(manager.BlinkTimer.isActive());
  foreground = false;
  manager.ShowMessage("later", false, false, control, 2);
  EXPECT_TRUE(manager.LastMessage.isEmpty());
  EXPECT_TRUE(manager.ToolTips().isEmpty());
  EXPECT_FALSE(manager.BlinkTimer.isActive());
  EXPECT_TRUE(button->isHidden());
}

TEST_F(ManagerFixture, ButtonBlinksBetweenTwoSkins) {
  const TForm_Resource* r = FormResource();
  manager.ShowMessage("warning");
  EXPECT_TRUE(button->isVisible());
  manager.BlinkTick();
  EXPECT_EQ(button->CurrentPicture(), r->Picture("ImageOver_Exclam"));
  manager.BlinkTick();
  EXPECT_EQ(button->CurrentPicture(), r->Picture("ImageIdle_Exclam"));
  button->hide();
  manager.BlinkTick();
  EXPECT_FALSE(manager.BlinkTimer.isActive());
}

// Every blinking starts on the bright skin, also after one that stopped on it (cleared, or its
// window opened).
TEST_F(ManagerFixture, EveryBlinkingStartsOnTheBrightSkin) {
  const TForm_Resource* r = FormResource();
  // The skin shown, the mouse away from the button (a closing window may have put it there).
  const auto shown = [this] {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    return button->CurrentPicture();
  };
  manager.ShowMessage("first");
  manager.BlinkTick();
  ASSERT_EQ(shown(), r->Picture("ImageOver_Exclam"));
  manager.Clear(false);
  manager.ShowMessage("second");
  manager.BlinkTick();
  EXPECT_EQ(shown(), r->Picture("ImageOver_Exclam"));
  manager.ToggleMessageWindow(button);  // opening the window stops it on the dim skin
  manager.ToggleMessageWindow(button);
  EXPECT_EQ(shown(), r->Picture("ImageIdle_Exclam"));
  manager.ShowMessage("third");
  manager.BlinkTick();
  EXPECT_EQ(shown(), r->Picture("ImageOver_Exclam"));
  // A message while it blinks keeps its rhythm.
  manager.ShowMessage("fourth");
  manager.BlinkTick();
  EXPECT_EQ(shown(), r->Picture("ImageIdle_Exclam"));
}

TEST_F(ManagerFixture, MessageWindowCollectsLinesWithoutTrailingBreaks) {
  manager.ShowMessage("first\r\n\r\n", true);
  ASSERT_TRUE(manager.MessageWindow);
  EXPECT_FALSE(manager.BlinkTimer.isActive());
  manager.ShowMessage("second");
  EXPECT_EQ(manager.MessageWindow->Memo->toPlainText(), "first\nsecond");
  manager.ShowMessage("third", false, true);
  EXPECT_EQ(manager.MessageWindow->Memo->toPlainText(), "third");
  // Placed in the main window's bottom right corner.
  EXPECT_EQ(manager.MessageWindow->geometry().bottomRight(), main.geometry().bottomRight());
  manager.ToggleMessageWindow();
  QApplication::processEvents();
  EXPECT_FALSE(manager.MessageWindow);
}

TEST(Popup, ToggleTwiceClosesAndReturnsMinusOne) {
  QPointer<TForm_Message> popup;
  EXPECT_EQ(TForm_Ancestor_Popup::TogglePopup(nullptr, popup, false), 0);
  EXPECT_TRUE(popup);
  EXPECT_EQ(TForm_Ancestor_Popup::TogglePopup(nullptr, popup, false), -1);
  EXPECT_FALSE(popup);
  EXPECT_EQ(TForm_Ancestor_Popup::TogglePopup(nullptr, popup, true), 0);
  EXPECT_FALSE(popup);
}

TEST(About, ShowsVersionAndClosesOnKey) {
  UiServices().DisplayVersion = [] { return QString("7.2.0.0"); };
  QPointer<TForm_About> about = new TForm_About;
  EXPECT_EQ(about->Label_YBX_Version->text(), "v7.2.0.0");
  EXPECT_EQ(about->Label_ByORV->text(), "");
  about->show();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(about, &key);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(about);
  UiServices().DisplayVersion = nullptr;
}

// Any key closes the box, Shift alone too: Shift+Tab closes it on its Shift, and the box, freed
// once that stroke is handled, gets none of the strokes after it (the test's keys go stroke by
// stroke, as the keyboard sends them).
TEST(About, ShiftAloneClosesTheBoxAndNoLaterStrokeReachesIt) {
  QPointer<TForm_About> about = new TForm_About;
  about->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  EXPECT_FALSE(qvtest::WindowKeyStrokes(about->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier));
  EXPECT_FALSE(about);
}

TEST(About, TheLinksOpenTheirAddressesAndLeaveTheBoxOpen) {
  QStringList opened;
  sys::SetShellOpener([&](const QString& address) {
    opened << address;
    return true;
  });
  QPointer<TForm_About> about = new TForm_About;
  about->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  for (QLabel* link : {about->Label_Link_Maker, about->Label_Link_Product}) {
    const QPoint onText(link->fontMetrics().horizontalAdvance(QStringLiteral("ht")), link->height() / 2);
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, onText);
    QApplication::processEvents();
    ASSERT_TRUE(about) << link->objectName().toStdString() << " closed the box";
  }
  EXPECT_EQ(opened, QStringList({TForm_About::LinkAddress("MakerUrl"), TForm_About::LinkAddress("ProductUrl")}));
  // A click beside the links still closes it.
  QTest::mouseClick(about->Label_ByORV, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(about);
  sys::SetShellOpener({});
}

#include <QTableView>
#include <QThread>

#include <atomic>
#include <thread>

#include "app/uManager.h"
#include "app/ui/uDebug.h"
#include "app/ui/uSharedVariables.h"

TEST(DebugWindows, OnlyTheExactArgumentCreatesThemHidden) {
  QTemporaryDir dir;
  TManagerEnvironment env;
  env.ExeDir = env.CurrentDir = env.TempDir = env.DocumentsDir = dir.path();
  Manager = new TManager(env);  // the debug mode needs one; keep it out of the user's folders
  EXPECT_EQ(CreateDebugWindows({"prog", "Debug", "debug2"})[0], nullptr);
  const auto windows = CreateDebugWindows({"prog", "host", "debug"});
  for (TfDebug* w : windows) {
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
  }
  EXPECT_EQ(windows[1]->x(), 0);
  EXPECT_EQ(windows[2]->y(), 100);
  windows[0]->show();
  windows[0]->close();
  EXPECT_TRUE(windows[0]->Closed);
  EXPECT_FALSE(windows[0]->isVisible());
  EXPECT_EQ(windows[0]->AA_DBGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
  for (TfDebug* w : windows) delete w;
  delete Manager;
  Manager = nullptr;
}

TEST(SharedVariables, GlobalLockIsReentrantAndExcludesOtherThreads) {
  std::atomic<bool> otherGotIt{false};
  std::thread other;
  {
    TGlobalLockGuard outer;
    TGlobalLockGuard inner;  // the same thread may enter again
    other = std::thread([&] {
      AcquireGlobalLock();
      otherGotIt = true;
      ReleaseGlobalLock();
    });
    QThread::msleep(20);
    EXPECT_FALSE(otherGotIt);
  }
  other.join();
  EXPECT_TRUE(otherGotIt);
}

TEST(SharedVariables, PicturesOfTheHolders) {
  EXPECT_NE(IconBullet(), nullptr);
  for (const char* name : {"Image_VUQ4055", "Image_VUQ130", "Image_VUQ90", "Image_VUQ72", "Image_VUQ65", "Image_VUN"})
    EXPECT_NE(ResourceDataPicture(name), nullptr) << name;
  EXPECT_EQ(ResourceDataPicture("ImageIdle_New"), nullptr);
}

// The core's messages and questions reach the program's message dialog.
TEST(UserServices, MessagesOfAKindAndQuestionsAskedTwice) {
  InstallUserServices();
  const auto back = qScopeGuard([] { SetCoreServices(nullptr); });
  qvtest::MessageDialogAnswerer dialogs;
  QStringList titles;
  dialogs.Default = [&titles](TMessageForm& dialog) {
    titles << dialog.TitleLabel->text();
    dialog.done(mrOk);
  };
  CoreServices().ShowMessage("Too many", TCoreServices::mkOutOfRange);
  EXPECT_EQ(dialogs.Texts, QStringList{"Too many"});
  EXPECT_EQ(titles, QStringList{MessageDialogTitle(mtOutOfRange)});

  struct Case {
    std::vector<int> answers;
    bool agreed;
    int shown;
  } cases[] = {{{mrNo}, false, 1}, {{mrYes, mrNo}, false, 2}, {{mrYes, mrYes}, true, 2}};
  for (const Case& c : cases) {
    dialogs.Texts.clear();
    dialogs.Shown = 0;
    dialogs.Sequence.clear();
    for (int a : c.answers) dialogs.Sequence.push_back(qvtest::MessageDialogAnswerer::Close(a));
    EXPECT_EQ(CoreServices().Confirm("Delete?", TCoreServices::mkWarning, 2), c.agreed);
    EXPECT_EQ(dialogs.Texts.size(), c.shown);
  }
}

TEST(UserServices, APassingWarningRepeatsWhileAnsweredOkAndClosesByItself) {
  InstallUserServices();
  const auto back = qScopeGuard([] { SetCoreServices(nullptr); });
  // Answered OK: shown again, at most the showings asked for.
  qvtest::MessageDialogAnswerer answered(qvtest::MessageDialogAnswerer::Close(mrOk));
  CoreServices().ShowPassingWarning("Limits exceeded", 60000, 2);
  EXPECT_EQ(answered.Texts, QStringList({"Limits exceeded", "Limits exceeded"}));
  // Left alone: it closes by itself, and is not shown again.
  qvtest::MessageDialogAnswerer ignored([](TMessageForm&) {});
  CoreServices().ShowPassingWarning("Limits exceeded", 50, 2);
  EXPECT_EQ(ignored.Shown, 1);
}

// A popup's title reads on the skin's title band: its colour stands out from the band under it
// (contrast ratio of at least 4.5, as for body text).
TEST(PopupLook, TheTitleStandsOutFromItsBand) {
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  TForm_Message popup;
  popup.SetCaption("RCS Control detail");
  popup.show();
  QApplication::processEvents();
  const QImage picture = popup.grab().toImage();
  const QRect title = popup.Label_Title->geometry();
  // The band beside the text, where the label paints nothing.
  const QColor band = picture.pixelColor(title.right() - 2, title.center().y());
  const QColor text = popup.Label_Title->palette().color(QPalette::WindowText);
  const double a = luminance(band), b = luminance(text);
  EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << band.name().toStdString() << " / "
                                                                    << text.name().toStdString();
}
