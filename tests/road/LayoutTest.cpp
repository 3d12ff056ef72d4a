// Every page of the program, hosted in the real main window as the program switches to it,
// shows its controls inside its frame and its texts whole, in English, French and German.
#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractScrollArea>
#include <QWheelEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QFileDialog>
#include <QScreen>
#include <QScopeGuard>
#include <QSettings>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTextEdit>
#include <QWindow>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/pages/uForm_Dialogs.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uForm_About.h"
#include "controls/ui/uForm_Selection_Select_CSS.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "tests/support/FirebirdTest.h"
#include "app/pages/uProjectPages.h"
#include "app/ui/uFileDialogs.h"
#include "app/startup/uForm_Splash.h"
#include "app/uSections.h"
#include "app/uStartupRegistry.h"
#include "controls/ui/uForm_Choose_Switch.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "documents/uForm_Print_Revision.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_CAD_Export.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "selection_ui/uForm_Selection_Choose_OU.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_KELDA.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uForm_selection_Load_Calculation.h"
#include "selection_ui/uForm_selection_Load_Calculation_model.h"
#include "selection_ui/uSelectionPages.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/grids/AA_Grids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uSkinManager.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppText.h"
#include "app/uReportLayout.h"
#include "tests/road/PageLayout.h"
#include "tests/road/ProgramWindows.h"
#include "tests/support/PageTimers.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"
#include "tests/road/PageTexts.h"
#include "tests/road/RoadFixture.h"

namespace {

using qvtest::AllPages;
using qvtest::ClassOf;
using qvtest::ReachableWindows;

class LayoutTest : public qvtest::RoadFixture {
 protected:
  // A firm and its default user: the program starts on the welcome page without asking for them.
  void AddFirmAndOwner() {
    Exec("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
    Exec("INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Owner', 1)");
  }
};

// The dialogs the welcome page and the message facility open by the program's own action.
const char* const kOpenedByTheProgram[] = {"TForm_Edit_Company", "TForm_Parameters", "TForm_Language", "TMessageForm"};

// The classes of the program's windows, found in its headers: every class derived, directly or
// through another, from a dialog (pages and message dialogs are dialogs too) or from the popup
// base; a class only derived from (a base of its own) is no window of its own.
QStringList WindowClassesInCode() {
  return qvtest::ClassesInCodeDerivedFrom({QStringLiteral("QDialog"), QStringLiteral("TForm_Ancestor_Popup")});
}

TEST_F(LayoutTest, EveryPageFitsItsFrameInEachLanguage) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  Form_Welcome->NewProjectClick();
  ASSERT_NE(Form_Draw->CurrentPage.data(), Form_Welcome.data()) << "a new project opens";
  // A long name: the caption in the top band reaches the step's title.
  const QString longName = QStringLiteral("Residence Les Jardins du Parc, Building B, North Wing");
  TAA_DBEdit* name = Form_Project->AA_DBEdit_Project_Name;
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, longName);
  EXPECT_TRUE(qvtest::PageTimersFired());
  ASSERT_EQ(name->text(), longName) << "the name was not typed";
  Form_Draw->OpenPage(Form_First_Run, Form_Draw->CurrentPage, false);
  const struct {
    const char* language;
    quint32 id;
  } languages[] = {{"English", i18n::DefaultLanguageID}, {"French", 1036}, {"German", 1031}};
  qvtest::TTranslationCheck translations;
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    // Each page's texts in English, which the other languages must not show any more.
    const bool english = l.id == i18n::DefaultLanguageID;
    translations.Translated = translations.Same = 0;
    SetLanguage(l.id);
    for (TForm_Main* page : AllPages()) {
      const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
      // Backward, as PREVIOUS does: an empty new project passes no page's check on the way out.
      if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
      // The drawing page keeps its user until its entry message had its turn.
      EXPECT_TRUE(qvtest::PageTimersFired());
      if (Form_Draw->CurrentPage != page) {
        ADD_FAILURE() << l.language << ": " << name.toStdString() << " could not be shown (from "
                      << (Form_Draw->CurrentPage ? Form_Draw->CurrentPage->metaObject()->className() : "") << "; "
                      << answerer.Texts.join('|').toStdString() << ")";
        continue;
      }
      // Screenshots as the user sees the window (QV_ROAD_SHOTS names their folder).
      if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty()) {
        QApplication::processEvents();
        QScreen* screen = Form_Draw->screen();
        const QPixmap shot = screen ? screen->grabWindow(Form_Draw->winId()) : QPixmap();
        (shot.isNull() ? Form_Draw->grab() : shot)
            .save(QStringLiteral("%1/%2-%3.png").arg(shots, QString::fromLatin1(l.language), name));
      }
      for (const QString& fault : qvtest::PageLayoutFaults(page)) ADD_FAILURE() << l.language << ": " << fault.toStdString();
      for (const QString& fault : translations.Check(english, name, qvtest::PageTexts(page)))
        ADD_FAILURE() << l.language << ": " << fault.toStdString();
      // Entered, a step page makes its step the current one: its section button, the step's
      // title, and PREVIOUS and NEXT answer for it.
      const TMain_Section* section = Manager->Sections->CurrentSection();
      if (page->Step && (!section || section->Steps.GetCurrentStep() != page->Step))
        ADD_FAILURE() << l.language << ": " << name.toStdString() << " shown, but the current step is "
                      << (section && section->Steps.GetCurrentStep() && section->Steps.GetCurrentStep()->PageClass
                              ? section->Steps.GetCurrentStep()->PageClass->ClassName.toStdString()
                              : std::string("none"));
    }
    // The popups and dialogs the pages open, made as the program makes them; the file dialogs
    // speak the language too (Qt's own texts).
    TFileChoice choice;
    choice.Save = true;
    choice.Title = QStringLiteral("Export");
    choice.Directory = home.path();
    choice.Filter = QStringLiteral("Text (*.txt)|*.txt");
    std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"QFileDialog", [&] { return MakeFileDialog(choice, Form_Draw); }}};
    for (auto& made : ReachableWindows()) windows.push_back(std::move(made));
    for (const auto& [window, make] : windows) {
      const std::unique_ptr<QWidget> made(make());
      const QMap<QString, QString> texts = qvtest::WindowTexts(made.get(), QString::fromLatin1(window));
      // The zoom window writes only the memo's text and hint (the description has none): data.
      if (QLatin1String(window) != QLatin1String("TAA_ZipForm")) {
        EXPECT_FALSE(texts.isEmpty()) << window << " shows texts";
      }
      for (const QString& fault : translations.Check(english, QString::fromLatin1(window), texts))
        ADD_FAILURE() << l.language << ": " << fault.toStdString();
      // The piping legend's texts stand whole in its frame, with the main-branch line and without.
      if (auto* legend = dynamic_cast<TForm_Piping_Drawing_Legend*>(made.get()))
        for (const bool mainBranch : {false, true}) {
          legend->ShowMainBranch(mainBranch);
          for (const QString& fault : qvtest::WindowLayoutFaults(legend, QString::fromLatin1(window)))
            ADD_FAILURE() << l.language << ": " << fault.toStdString();
        }
    }
    if (!english)
      std::cout << "[ TEXTS    ] " << l.language << ": " << translations.Translated << " texts translated, "
                << translations.Same << " kept as in English" << std::endl;
  }
  std::cout << "[ TEXTS    ] the same in every language: "
            << qvtest::TextsSameInEveryLanguage().join(QStringLiteral("; ")).toStdString() << std::endl;
}

// Every dialog and popup the main window opens, shown in English, French and German: its
// controls inside it and each text whole. The welcome page's dialogs and the message dialogs
// open as the program opens them; the popups and the other dialogs are made as their pages make
// them. Says how many it opened in each language.
TEST_F(LayoutTest, EveryDialogAndPopupShowsItsTextsWholeInEachLanguage) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Welcome.data()));
  const struct {
    const char* language;
    quint32 id;
  } languages[] = {{"English", i18n::DefaultLanguageID}, {"French", 1036}, {"German", 1031}};
  // A modal dialog opened by the program's own action, checked while it shows and cancelled.
  const auto whileModal = [](const QString& name, const std::function<void()>& open, QStringList& faults) {
    bool seen = false;
    // Dies with this step: a timer no dialog's loop ran (nothing opened) must not run later, with
    // what the step held gone.
    QObject thisStep;
    QTimer::singleShot(0, &thisStep, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen = true;
      faults << qvtest::WindowLayoutFaults(dialog, name);
      dialog->reject();
    });
    open();
    return seen;
  };
  const auto longPath = QStringLiteral("/home/user/Documents/Quarvelon/Residence Les Jardins du Parc/Product_Description.odt");
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    SetLanguage(l.id);
    QStringList faults;
    int opened = 0;
    const std::pair<const char*, std::function<void()>> modals[] = {
        {"TForm_Edit_Company", [] { Form_Welcome->EditCompanyClick(); }},
        {"TForm_Parameters", [] { Form_Welcome->ParametersClick(); }},
        {"TForm_Language", [] { Form_Welcome->ChooseLanguageClick(); }},
        {"TMessageForm confirmation",
         [] { ShowMessageDialog(Manager->GetText(QStringLiteral("_MsgConf_Delete_User")), mtConfirmation, mbYesNo); }},
        {"TMessageForm error",
         [&] {
           ShowMessageDialog(Manager->GetText(QStringLiteral("_MsgErr_Document_Missing")).replace(QStringLiteral("%1"), longPath),
                             mtError, mbOK);
         }},
    };
    // The message dialogs stay open for the check: the fixture's answerer leaves them.
    answerer.Default = nullptr;
    for (const auto& [name, open] : modals) {
      if (whileModal(QString::fromLatin1(name), open, faults)) ++opened;
      else ADD_FAILURE() << l.language << ": " << name << " did not open";
    }
    answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk);
    const auto windows = ReachableWindows();
    for (const auto& [window, make] : windows) {
      const std::unique_ptr<QWidget> made(make());
      EXPECT_EQ(ClassOf(made.get()).toStdString(), window) << "made in its place";
      made->show();
      QApplication::processEvents();
      faults << qvtest::WindowLayoutFaults(made.get(), QString::fromLatin1(window));
      ++opened;
    }
    for (const QString& fault : faults)
      ADD_FAILURE() << l.language << ": " << fault.toStdString();
    EXPECT_EQ(opened, int(std::size(modals) + std::size(windows)));
    std::cout << "[ WINDOWS  ] " << l.language << ": " << opened << " dialogs and popups opened, "
              << faults.size() << " texts cut" << std::endl;
  }
}

// The checks above reach every window class of the program's code: each page, and each class
// made on the dialog, popup and message bases, is shown in the three languages; a class no check
// opens fails here.
TEST_F(LayoutTest, TheChecksOpenEveryWindowClassOfTheCode) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  Form_Welcome->NewProjectClick();
  ASSERT_NE(Form_Draw->CurrentPage.data(), Form_Welcome.data()) << "a new project opens";
  Form_Draw->OpenPage(Form_First_Run, Form_Draw->CurrentPage, false);
  QSet<QString> reached;
  int pages = 0;
  for (TForm_Main* page : AllPages()) {
    reached << ClassOf(page);
    ++pages;
  }
  for (const auto& [window, make] : ReachableWindows()) {
    const std::unique_ptr<QWidget> made(make());
    reached << ClassOf(made.get());
  }
  for (const char* window : kOpenedByTheProgram) reached << QString::fromLatin1(window);
  const QStringList inCode = WindowClassesInCode();
  ASSERT_GT(inCode.size(), 40) << "the window classes were found: " << inCode.join(u' ').toStdString();
  for (const QString& window : inCode)
    EXPECT_TRUE(reached.contains(window)) << window.toStdString() << " is a window of the program that no layout check opens";
  // A class the checks name that the code no longer has: the list went stale.
  for (const QString& window : std::as_const(reached))
    EXPECT_TRUE(inCode.contains(window)) << window.toStdString() << " is opened by the checks but is no window class of the code";
  std::cout << "[ WINDOWS  ] " << inCode.size() << " window classes in the code: " << pages << " pages, "
            << inCode.size() - pages << " dialogs, popups and message windows" << std::endl;
}

// ---- The keyboard in every window ------------------------------------------------------------

// The control a focused widget belongs to: a grid for its editor, the owner of a focus proxy.
QWidget* ControlOf(QWidget* focused, QWidget* window) {
  for (QWidget* w = focused; w && w != window; w = w->parentWidget())
    if (qobject_cast<TAA_CustomGrid*>(w) || qobject_cast<TDbHdrCtrlGrid*>(w)) return w;
  return focused;
}

// Shown to the user: visible, and inside its window (not placed off it to be out of sight).
bool SeenInWindow(QWidget* w, QWidget* window) {
  if (!w->isVisible()) return false;
  const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
  return window->rect().intersects(place) && place.width() > 0 && place.height() > 0;
}

// The controls Tab must reach in the window: shown, enabled, taking Tab, not a part of another
// control (a focus proxy's owner stands for it; a card grid's fields are edited from their card).
QList<QWidget*> TabControls(QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isWindow() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isEnabled() ||
        !SeenInWindow(w, window))
      continue;
    bool part = false;
    for (QWidget* up = w->parentWidget(); up && up != window && !part; up = up->parentWidget())
      part = qobject_cast<TAA_CustomGrid*>(up) || qobject_cast<TDbHdrCtrlGrid*>(up) || (up->focusProxy() == w);
    if (!part) controls << w;
  }
  return controls;
}

// Asks the window system to give the window the keyboard and waits until the widgets have it: the
// X server's own answer handled, then the application's active window and focus (on a desktop,
// keys sent before went to the window before; an activation Qt declared ahead of the X server's
// answer could still be taken back in the middle of the walk).
bool TakeKeyboard(QWidget* window) { return qvtest::ShowActive(window); }

// Walks the window with Tab (Shift+Tab going back), keys through its window as the keyboard sends
// them, Ctrl+Tab out of a grid as out of Qt's own views: every control reached is one the user
// sees, the keyboard leaves every grid, and every control is reached. Returns the faults; adds
// the controls reached to `reached`.
QStringList KeyboardWalkFaults(QWidget* window, const QString& name, bool forward, QSet<QWidget*>& reached) {
  QStringList faults;
  const QList<QWidget*> controls = TabControls(window);
  if (controls.isEmpty()) return faults;
  QWindow* handle = window->windowHandle();
  if (!handle) return {name + ": no window"};
  const QPointer<QWidget> alive = window;
  if (!TakeKeyboard(window)) {
    faults << name + QStringLiteral(": the window does not get the keyboard");
    QApplication::setActiveWindow(window);
  }
  // The walk starts on the first control; where the keyboard was before is no step of it.
  if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window ||
      !SeenInWindow(QApplication::focusWidget(), window))
    controls.first()->setFocus(Qt::OtherFocusReason);
  QList<QPointer<QWidget>> guarded;
  for (QWidget* control : controls) guarded << control;
  QSet<QWidget*> seen;
  const int presses = 2 * int(controls.size()) + 4;
  for (int i = 0; i < presses; ++i) {
    // A window that any key closes (the about box) is left, not walked.
    if (!window->isVisible()) break;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window) {
      const QWidget* active = QApplication::activeWindow();
      faults << QStringLiteral("%1: the keyboard left the window after %2 keys (for %3)")
                    .arg(name)
                    .arg(i)
                    .arg(active ? QString::fromLatin1(active->metaObject()->className()) + u' ' + active->objectName() : QStringLiteral("no window"));
      break;
    }
    QWidget* control = ControlOf(focused, window);
    const bool grid = control != focused || qobject_cast<TAA_CustomGrid*>(control) || qobject_cast<TDbHdrCtrlGrid*>(control);
    const QString what = name + u'/' + (control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->objectName());
    if (!SeenInWindow(focused, window) && !(grid && SeenInWindow(control, window)))
      faults << QStringLiteral("%1: Tab reached it, out of sight").arg(what);
    seen << control;
    // A multi-line editor keeps Tab for its text; Ctrl+Tab leaves it, as it leaves a grid.
    const auto* plain = qobject_cast<QPlainTextEdit*>(focused);
    const auto* rich = qobject_cast<QTextEdit*>(focused);
    const bool multiLine = (plain && !plain->isReadOnly() && !plain->tabChangesFocus()) || (rich && !rich->isReadOnly() && !rich->tabChangesFocus());
    const bool keepsTab = grid || multiLine;
    const Qt::KeyboardModifiers modifiers = (keepsTab ? Qt::ControlModifier : Qt::NoModifier) | (forward ? Qt::NoModifier : Qt::ShiftModifier);
    // A window that closes and frees itself on a stroke (the about box on Shift, before its Tab)
    // gets no more of them, and the walk of it ends.
    if (!qvtest::WindowKeyStrokes(handle, forward || keepsTab ? Qt::Key_Tab : Qt::Key_Backtab, modifiers) || !alive)
      return faults;
    if (keepsTab) {
      QWidget* after = QApplication::focusWidget();
      if (after && ControlOf(after, window) == control && controls.size() > 1) {
        faults << QStringLiteral("%1: the keyboard does not leave the %2 with %3")
                      .arg(what, grid ? QStringLiteral("grid") : QStringLiteral("text"), forward ? "Ctrl+Tab" : "Ctrl+Shift+Tab");
        // The walk goes on past it.
        const qsizetype at = controls.indexOf(focused);
        if (at >= 0) controls.at((at + (forward ? 1 : controls.size() - 1)) % controls.size())->setFocus(Qt::OtherFocusReason);
      }
    }
  }
  faults.removeDuplicates();
  for (const QPointer<QWidget>& control : guarded) {
    // A control the walk made go (a page that builds its controls anew) is no longer to reach.
    if (!control || seen.contains(control) || !TabControls(window).contains(control)) continue;
    faults << QStringLiteral("%1/%2: %3 never reaches it").arg(name, control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->objectName(),
                                                              forward ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab"));
  }
  reached.unite(seen);
  return faults;
}

// Escape with the keyboard on each control of the dialog (a multi-line editor aside) is CANCEL.
QStringList EscapeFaults(const std::function<QWidget*()>& make, const QString& name) {
  QStringList faults;
  int count = 0;
  for (int i = 0;; ++i) {
    QPointer<QWidget> made = make();
    const auto free = qScopeGuard([&made] { delete made.data(); });
    // A dialog that the key frees (or that frees itself while the keyboard comes) is gone, not
    // touched again.
    const QPointer<QDialog> dialog = qobject_cast<QDialog*>(made.data());
    if (!dialog) return faults;
    dialog->show();
    (void)TakeKeyboard(dialog);
    if (!dialog) break;
    const QList<QWidget*> controls = TabControls(dialog);
    count = int(controls.size());
    if (i >= count) {
      dialog->hide();
      break;
    }
    QWidget* control = controls.at(i);
    if (qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTextEdit*>(control)) continue;
    const QString what = control->objectName();
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    if (dialog && dialog->isVisible()) {
      faults << QStringLiteral("%1/%2: Escape there leaves the dialog open").arg(name, what);
      dialog->hide();
    }
  }
  return faults;
}

// The Part's data controls move the keyboard on with Enter, as Tab does (Enter like Tab).
bool EnterMovesOnFrom(QWidget* control) {
  if (auto* edit = qobject_cast<TAA_DBEdit*>(control)) return edit->AA_EnterLikeTab();
  if (auto* box = qobject_cast<TAA_DBCheckBox*>(control)) return box->AA_EnterLikeTab();
  if (auto* combo = qobject_cast<TAA_DBLookupComboBox*>(control)) return combo->AA_EnterLikeTab();
  for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
    if (auto* combo = qobject_cast<TAA_DBLookupComboBox*>(up)) return combo->AA_EnterLikeTab();
  return false;
}

// The dialog's OK: the button that accepts what was entered.
QWidget* OkButtonOf(QWidget* dialog) {
  for (const char* name : {"AA_Button_OK", "OKButton"})
    if (auto* ok = dialog->findChild<QWidget*>(QLatin1String(name)); ok && ok->isVisible() && ok->window() == dialog) return ok;
  return nullptr;
}

// What became of a dialog after a key or a click: open or closed, with which result, and how many
// messages it gave.
struct DialogOutcome {
  bool Open = true;
  int Result = 0;
  qsizetype Messages = 0;
  bool operator==(const DialogOutcome&) const = default;
  QString Said() const {
    return Open ? QStringLiteral("stays open, %1 messages").arg(Messages)
                : QStringLiteral("closes%1, %2 messages")
                      .arg(Result < 0 ? "" : Result == QDialog::Accepted ? " with OK" : " with Cancel")
                      .arg(Messages);
  }
};

// Opens the dialog afresh, hands it to `act` while it shows, and closes what is left of it.
using DialogSession = std::function<void(const std::function<void(QDialog*)>& act)>;

// Catches Enter once it reaches the dialog itself (no control kept it), so the dialog's OK does not
// run: OK prints, exports or imports in some of them.
class TEnterCatcher : public QObject {
 public:
  explicit TEnterCatcher(QWidget* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
  bool Reached = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_ || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    Reached = true;
    return true;
  }

 private:
  QWidget* dialog_;
};

// Enter with the keyboard on each control of the dialog acts as OK (a multi-line editor aside; a
// data control that takes Enter as Tab moves the keyboard on instead). In the program's dialogs
// Enter that reaches the dialog is OK (its key handler); in the others, Enter must do what a
// click on OK does.
QStringList EnterFaults(const DialogSession& session, const QString& name, const QStringList& messages) {
  QStringList faults;
  // A dialog the key freed at once is closed, its result gone with it.
  const auto outcome = [&messages](const QPointer<QDialog>& dialog, qsizetype before) {
    DialogOutcome o;
    const auto* modal = qobject_cast<TForm_Ancestor_Modal*>(dialog.data());
    o.Open = dialog && dialog->isVisible() && !(modal && modal->Released());
    o.Result = o.Open ? 0 : dialog ? dialog->result() : -1;
    o.Messages = messages.size() - before;
    return o;
  };
  DialogOutcome reference;
  int count = -1;
  bool ownDialog = false;
  session([&](QDialog* shown) {
    const QPointer<QDialog> dialog = shown;
    QWidget* ok = OkButtonOf(dialog);
    if (!ok) return;
    count = int(TabControls(dialog).size());
    ownDialog = qobject_cast<TForm_Ancestor_Modal*>(shown);
    if (ownDialog) return;
    const qsizetype before = messages.size();
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, ok->mapTo(dialog, ok->rect().center()));
    reference = outcome(dialog, before);
  });
  for (int i = 0; i < count; ++i)
    session([&](QDialog* shown) {
      const QPointer<QDialog> dialog = shown;
      const QList<QWidget*> controls = TabControls(dialog);
      if (i >= controls.size()) return;
      QWidget* control = controls.at(i);
      if (qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTextEdit*>(control)) return;
      control->setFocus(Qt::TabFocusReason);
      const qsizetype before = messages.size();
      const QString what = name + u'/' + (control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->objectName());
      // A grid that edits its cells takes Enter to edit the cell or to put its value in (the
      // grid's rule, as Qt's views take it while they edit).
      if (auto* grid = qobject_cast<TAA_CustomGrid*>(ControlOf(control, dialog)); grid && (grid->GridOptions() & Editing)) return;
      const bool movesOn = EnterMovesOnFrom(control);
      const QPointer<QWidget> guarded = control;
      // A focused push button takes Enter for itself, as on any Qt dialog.
      bool pressedItself = false;
      if (auto* button = qobject_cast<QPushButton*>(control))
        QObject::connect(button, &QPushButton::clicked, dialog, [&pressedItself] { pressedItself = true; });
      std::unique_ptr<TEnterCatcher> catcher(ownDialog ? new TEnterCatcher(dialog) : nullptr);
      QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
      const DialogOutcome got = outcome(dialog, before);
      if (pressedItself) return;
      if (movesOn) {
        QWidget* now = QApplication::focusWidget();
        if (!got.Open || !now || now->window() != dialog || ControlOf(now, dialog) == guarded)
          faults << QStringLiteral("%1: Enter there does not move the keyboard on (%2)").arg(what, got.Said());
      } else if (catcher) {
        if (!catcher->Reached) faults << QStringLiteral("%1: the control keeps Enter from OK").arg(what);
      } else if (!(got == reference)) {
        faults << QStringLiteral("%1: Enter there %2; OK %3").arg(what, got.Said(), reference.Said());
      }
    });
  return faults;
}

// Every window the code's inventory finds, walked with the keyboard in English, French and German:
// Tab and Shift+Tab reach every control the user sees and none that is out of sight, the keyboard
// leaves every grid (Ctrl+Tab), and Escape cancels a dialog wherever the keyboard is. Says how
// many windows and controls it walked.
TEST_F(LayoutTest, TheKeyboardWalksEveryWindow) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  const struct {
    const char* language;
    quint32 id;
  } languages[] = {{"English", i18n::DefaultLanguageID}, {"French", 1036}, {"German", 1031}};
  // QV_WALK_LANGUAGES ("English", "French,German") walks those alone: a desktop run of its own.
  const QStringList only = qEnvironmentVariable("QV_WALK_LANGUAGES").split(u',', Qt::SkipEmptyParts);
  for (const auto& l : languages) {
    if (!only.isEmpty() && !only.contains(QLatin1String(l.language))) continue;
    SCOPED_TRACE(l.language);
    SetLanguage(l.id);
    QStringList faults;
    QSet<QWidget*> reached;
    int windows = 0, controls = 0;
    const auto walk = [&](QWidget* window, const QString& name) {
      // A popup that takes no keys refuses the keyboard: nothing to walk.
      if (window->windowFlags() & Qt::WindowDoesNotAcceptFocus) return;
      ++windows;
      controls += int(TabControls(window).size());
      const QPointer<QWidget> alive = window;
      for (const bool forward : {true, false})
        if (alive) faults << KeyboardWalkFaults(window, name, forward, reached);
    };
    // The dialogs the program opens by its own action, walked while they show, then cancelled
    // with Escape.
    const std::pair<const char*, std::function<void()>> modals[] = {
        {"TForm_Edit_Company", [] { Form_Welcome->EditCompanyClick(); }},
        {"TForm_Parameters", [] { Form_Welcome->ParametersClick(); }},
        {"TForm_Language", [] { Form_Welcome->ChooseLanguageClick(); }},
        {"TMessageForm", [] { ShowMessageDialog(Manager->GetText(QStringLiteral("_MsgConf_Delete_User")), mtConfirmation, mbYesNo); }},
    };
    answerer.Default = nullptr;
    for (const auto& [name, open] : modals) {
      bool seen = false;
      // Dies with this step: a timer no dialog's loop ran (nothing opened) must not run later, with
      // what the step held gone.
      QObject thisStep;
      QTimer::singleShot(0, &thisStep, [&, name = QString::fromLatin1(name)] {
        // Escape may close the dialog and free it (a form that frees itself) before the check.
        const QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        walk(dialog, name);
        if (dialog) qvtest::WindowKeyStrokes(dialog->windowHandle(), Qt::Key_Escape);
        if (dialog && dialog->isVisible()) {
          faults << name + QStringLiteral(": Escape leaves it open");
          dialog->reject();
        }
      });
      open();
      if (!seen) faults << QString::fromLatin1(name) + QStringLiteral(": did not open");
    }
    answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk);
    // Enter in the dialogs the program opens (the message dialog's answer is its own button).
    for (const auto& [name, open] : modals) {
      if (QLatin1String(name) == QLatin1String("TMessageForm")) continue;
      const DialogSession session = [&open](const std::function<void(QDialog*)>& act) {
        // Dies with this step: a timer no dialog's loop ran (nothing opened) must not run later, with
        // what the step held gone.
        QObject thisStep;
        QTimer::singleShot(0, &thisStep, [&] {
          const QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          if (!dialog) return;
          (void)TakeKeyboard(dialog);
          act(dialog);
          const auto* modal = qobject_cast<TForm_Ancestor_Modal*>(dialog.data());
          if (dialog && dialog->isVisible() && !(modal && modal->Released())) dialog->reject();
        });
        open();
      };
      if (l.id == i18n::DefaultLanguageID) faults << EnterFaults(session, QString::fromLatin1(name), answerer.Texts);
    }
    for (const auto& [window, make] : ReachableWindows()) {
      {
        // A window that frees itself on the way (closed by a key) is gone, not freed twice.
        QPointer<QWidget> made = make();
        made->show();
        QApplication::processEvents();
        walk(made, QString::fromLatin1(window));
        delete made.data();
      }
      if (l.id != i18n::DefaultLanguageID) continue;
      faults << EscapeFaults(make, QString::fromLatin1(window));
      const DialogSession session = [&make](const std::function<void(QDialog*)>& act) {
        QPointer<QWidget> made = make();
        const auto free = qScopeGuard([&made] { delete made.data(); });
        auto* dialog = qobject_cast<QDialog*>(made.data());
        if (!dialog) return;
        dialog->show();
        (void)TakeKeyboard(dialog);
        act(dialog);
      };
      faults << EnterFaults(session, QString::fromLatin1(window), answerer.Texts);
    }
    // The pages, each in the main window as the program shows it. The equipment list leaves no
    // window active once entered on this platform: walked, but its faults only said, not failed.
    Form_Welcome->NewProjectClick();
    QStringList left;
    for (TForm_Main* page : AllPages()) {
      const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
      if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
      EXPECT_TRUE(qvtest::PageTimersFired());
      if (Form_Draw->CurrentPage != page) continue;
      const qsizetype before = faults.size();
      walk(Form_Draw, name);
      if (name == u"TForm_Quotation") {
        left << faults.mid(before);
        faults.resize(before);
      }
    }
    if (!left.isEmpty()) std::cout << "[ KEYBOARD ] left: " << left.join(QStringLiteral("; ")).toStdString() << std::endl;
    for (const QString& fault : std::as_const(faults)) ADD_FAILURE() << l.language << ": " << fault.toStdString();
    std::cout << "[ KEYBOARD ] " << l.language << ": " << windows << " windows walked, " << controls << " controls to reach, "
              << reached.size() << " reached, " << faults.size() << " faults" << std::endl;
  }
}

// ---- Choosing with the keyboard -------------------------------------------------------------

// What the user chose in the control: a box's tick, a list's or a grid's row, a card.
QList<int> ChoiceOf(QWidget* control) {
  QList<int> choice;
  // A box's grey (an empty field) is a state of its own: ticking it is a choice.
  if (auto* box = qobject_cast<QCheckBox*>(control)) choice << box->checkState();
  else if (auto* button = qobject_cast<QAbstractButton*>(control)) choice << button->isChecked();
  if (auto* combo = qobject_cast<QComboBox*>(control)) choice << combo->currentIndex();
  if (auto* view = qobject_cast<QAbstractItemView*>(control)) choice << view->currentIndex().row();
  if (auto* grid = qobject_cast<TAA_CustomGrid*>(control)) choice << grid->CurrentRow();
  if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(control); grid && grid->GetDataSource() && grid->GetDataSource()->DataSet())
    choice << grid->GetDataSource()->DataSet()->RecNo();
  if (auto* cards = qobject_cast<TDbHdrCtrlGrid*>(control)) {
    choice << cards->PanelIndex();
    if (cards->DataSource() && cards->DataSource()->DataSet()) choice << cards->DataSource()->DataSet()->RecNo();
  }
  if (auto* list = qobject_cast<TCustomDBLookupControl*>(control); list && list->ListDataSet()) choice << list->ListDataSet()->RecNo();
  return choice;
}

// Whether the mouse could choose something else in the control: a box, or a list with more than
// one row.
bool HasChoice(QWidget* control) {
  if (auto* radio = qobject_cast<QRadioButton*>(control)) return !radio->isChecked();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->isCheckable();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->count() > 1;
  if (auto* view = qobject_cast<QAbstractItemView*>(control)) return view->model() && view->model()->rowCount(view->rootIndex()) > 1;
  if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(control))
    return grid->GetDataSource() && grid->GetDataSource()->DataSet() && grid->GetDataSource()->DataSet()->Active() &&
           grid->GetDataSource()->DataSet()->RecordCount() > 1;
  if (auto* grid = qobject_cast<TAA_CustomGrid*>(control)) return grid->RowCount() - grid->FixedRowCount() > 1;
  if (auto* cards = qobject_cast<TDbHdrCtrlGrid*>(control)) return cards->RecordCount() > 1;
  if (auto* list = qobject_cast<TCustomDBLookupControl*>(control); list && list->ListDataSet())
    return list->ListDataSet()->Active() && list->ListDataSet()->RecordCount() > 1;
  return false;
}

// Each control of the window the mouse chooses in (boxes, lists, grids' rows, cards) chooses with
// the keyboard too: Space ticks a box, Down (Up at the end) moves a list's row. Counts the
// controls it tried.
QStringList KeyboardChoiceFaults(QWidget* window, const QString& name, int& tried) {
  QStringList faults;
  // A popup that takes no keys refuses the keyboard: nothing to choose with keys in it.
  if (!window->windowHandle() || (window->windowFlags() & Qt::WindowDoesNotAcceptFocus) || !TakeKeyboard(window)) return faults;
  for (const QPointer<QWidget> control : TabControls(window)) {
    if (!control || !control->isVisible() || !control->isEnabled() || !HasChoice(control)) continue;
    ++tried;
    const QString what = name + u'/' + (control->objectName().isEmpty() ? ClassOf(control) : control->objectName());
    const QList<int> before = ChoiceOf(control);
    const bool box = qobject_cast<QAbstractButton*>(control) != nullptr;
    // A data box over no record has nothing to hold a tick: a choice there must not insert a
    // blank record (the page would post it without its keys).
    auto* dataBox = dynamic_cast<TCustomDBCheckBox*>(control.data());
    TDataSet* data = dataBox && dataBox->DataSource() ? dataBox->DataSource()->DataSet() : nullptr;
    const bool noRecord = data && data->State() == dsBrowse && data->IsEmpty();
    const auto insertedBlank = [&] {
      if (!noRecord || data->State() != dsInsert) return false;
      faults << QStringLiteral("%1: a tick over no record inserts a blank record").arg(what);
      data->Cancel();
      return true;
    };
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->windowHandle(), box ? Qt::Key_Space : Qt::Key_Down);
    qvtest::Flush();
    if (control && ChoiceOf(control) == before && !box) {
      QTest::keyClick(window->windowHandle(), Qt::Key_Up);
      qvtest::Flush();
    }
    // A drop-down list chooses once opened: Alt+Down, Down, Enter.
    if (control && ChoiceOf(control) == before && !box) {
      qvtest::WindowKeyStrokes(window->windowHandle(), Qt::Key_Down, Qt::AltModifier);
      qvtest::Flush();
      qvtest::AwaitPopupKeyboard();  // the hand's keys come once the list has the keyboard
      QWindow* list = QApplication::activePopupWidget() ? QApplication::activePopupWidget()->windowHandle() : window->windowHandle();
      QTest::keyClick(list, Qt::Key_Down);
      QTest::keyClick(list, Qt::Key_Return);
      qvtest::Flush();
    }
    // A choice may close a message over the window: the keys go to the window again.
    if (QApplication::activeWindow() != window) (void)TakeKeyboard(window);
    if (insertedBlank()) continue;
    if (control && ChoiceOf(control) == before && box) {
      // A box whose first tick is lost: Space once more.
      QTest::keyClick(window->windowHandle(), Qt::Key_Space);
      qvtest::Flush();
      if (insertedBlank()) continue;
      if (control && ChoiceOf(control) != before) {
        faults << QStringLiteral("%1: the first Space does not tick it, the second does").arg(what);
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        qvtest::Flush();
        continue;
      }
      // A box the mouse cannot tick either (its data cannot be edited now) offers no choice.
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, QPoint(8, control->height() / 2)));
      qvtest::Flush();
      if (insertedBlank()) continue;
      if (control && ChoiceOf(control) == before) {
        --tried;
        continue;
      }
      faults << QStringLiteral("%1: the mouse ticks it, Space does not").arg(what);
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, QPoint(8, control->height() / 2)));
      qvtest::Flush();
      continue;
    }
    if (control && ChoiceOf(control) == before)
      faults << QStringLiteral("%1: no key chooses in it (Down, Up, Alt+Down)").arg(what);
    // The choice is undone with the keys, so that the later pages and tests find what the user
    // chose (a box ticked again, a list's row back up).
    for (int undo = 0; undo < 3 && control && control->isVisible() && ChoiceOf(control) != before; ++undo) {
      if (QApplication::activeWindow() != window) (void)TakeKeyboard(window);
      control->setFocus(Qt::TabFocusReason);
      QTest::keyClick(window->windowHandle(), box ? Qt::Key_Space : undo == 1 ? Qt::Key_Down : Qt::Key_Up);
      qvtest::Flush();
    }
    // An open list closes again.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  return faults;
}

// Everything the mouse chooses in the windows and pages of the inventory, the keyboard chooses
// too. Says how many controls it tried.
TEST_F(LayoutTest, TheKeyboardChoosesWhatTheMouseChooses) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  ASSERT_TRUE(TakeKeyboard(Form_Draw));
  QStringList faults;
  int tried = 0, windows = 0;
  const std::pair<const char*, std::function<void()>> modals[] = {
      {"TForm_Edit_Company", [] { Form_Welcome->EditCompanyClick(); }},
      {"TForm_Parameters", [] { Form_Welcome->ParametersClick(); }},
      {"TForm_Language", [] { Form_Welcome->ChooseLanguageClick(); }},
  };
  for (const auto& [name, open] : modals) {
    // Dies with this step: a timer no dialog's loop ran (nothing opened) must not run later, with
    // what the step held gone.
    QObject thisStep;
    QTimer::singleShot(0, &thisStep, [&, name = QString::fromLatin1(name)] {
      const QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ++windows;
      faults << KeyboardChoiceFaults(dialog, name, tried);
      if (dialog) dialog->reject();
    });
    open();
  }
  for (const auto& [window, make] : ReachableWindows()) {
    QPointer<QWidget> made = make();
    const auto free = qScopeGuard([&made] { delete made.data(); });
    made->show();
    ++windows;
    faults << KeyboardChoiceFaults(made, QString::fromLatin1(window), tried);
  }
  Form_Welcome->NewProjectClick();
  for (TForm_Main* page : AllPages()) {
    const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
    if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
    EXPECT_TRUE(qvtest::PageTimersFired());
    if (Form_Draw->CurrentPage != page) continue;
    ++windows;
    faults << KeyboardChoiceFaults(Form_Draw, name, tried);
  }
  faults.removeDuplicates();
  for (const QString& fault : std::as_const(faults)) ADD_FAILURE() << fault.toStdString();
  EXPECT_GT(tried, 10) << "controls to choose in were found";
  std::cout << "[ CHOICE   ] " << windows << " windows and pages, " << tried << " controls to choose in, " << faults.size()
            << " faults" << std::endl;
}

// ---- Hints over dialogs ------------------------------------------------------------------------

// The hints shown outside the dialog: a page's tips and balloons, Qt's tooltip.
QStringList HintsOver(QWidget* dialog) {
  QStringList hints;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top == dialog || !(top->property(kHintProperty).toBool() || top->inherits("QTipLabel"))) continue;
    bool inside = false;
    for (const QWidget* p = top; p && !inside; p = p->parentWidget()) inside = p == dialog;
    if (!inside) hints << ClassOf(top) + u' ' + top->objectName();
  }
  return hints;
}

// Shows a page's hint and Qt's tooltip over the main window, as hovering and typing on the page do.
void ShowHintsOnThePage() {
  MessageManager()->ShowMessage(QStringLiteral("Use the right click"), false, false, Form_Draw->AA_Button_Next, 1, 3);
  QToolTip::showText(Form_Draw->AA_Button_Next->mapToGlobal(QPoint(4, 4)), QStringLiteral("Next step"), Form_Draw->AA_Button_Next);
}

// No hint of the page stays over any dialog: neither one shown before the dialog opened nor one
// the page shows while it is open. Says how many dialogs it opened.
TEST_F(LayoutTest, NoHintStaysOverADialog) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  ASSERT_TRUE(TakeKeyboard(Form_Draw));
  QStringList faults;
  int dialogs = 0;
  // A hint put away goes at once, Qt's tooltip after its fade (300 ms); one that stays longer than
  // 1.5 s stays until its own time runs out (4 s and more), as before the mend.
  const auto gone = [](QWidget* dialog) { return QTest::qWaitFor([dialog] { return HintsOver(dialog).isEmpty(); }, 1500); };
  const auto check = [&faults, &gone](QWidget* dialog, const QString& name) {
    if (!gone(dialog))
      for (const QString& hint : HintsOver(dialog)) faults << QStringLiteral("%1: the hint %2 shown before stays over it").arg(name, hint);
    ShowHintsOnThePage();
    if (!gone(dialog))
      for (const QString& hint : HintsOver(dialog)) faults << QStringLiteral("%1: the hint %2 shows over it").arg(name, hint);
  };
  const std::pair<const char*, std::function<void()>> modals[] = {
      {"TForm_Edit_Company", [] { Form_Welcome->EditCompanyClick(); }},
      {"TForm_Parameters", [] { Form_Welcome->ParametersClick(); }},
      {"TForm_Language", [] { Form_Welcome->ChooseLanguageClick(); }},
      {"TMessageForm", [] { ShowMessageDialog(Manager->GetText(QStringLiteral("_MsgConf_Delete_User")), mtConfirmation, mbYesNo); }},
  };
  answerer.Default = nullptr;
  for (const auto& [name, open] : modals) {
    ShowHintsOnThePage();
    // Dies with this step: a timer no dialog's loop ran (nothing opened) must not run later, with
    // what the step held gone.
    QObject thisStep;
    QTimer::singleShot(0, &thisStep, [&, name = QString::fromLatin1(name)] {
      const QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ++dialogs;
      check(dialog, name);
      if (dialog) dialog->reject();
    });
    open();
  }
  answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk);
  // The dialogs the pages open, modal as the program opens them.
  for (const auto& [window, make] : ReachableWindows()) {
    QPointer<QWidget> made = make();
    const auto free = qScopeGuard([&made] { delete made.data(); });
    if (!qobject_cast<QDialog*>(made.data())) continue;
    made->hide();
    ShowHintsOnThePage();
    made->setWindowModality(Qt::ApplicationModal);
    made->show();
    ++dialogs;
    check(made, QString::fromLatin1(window));
  }
  faults.removeDuplicates();
  for (const QString& fault : std::as_const(faults)) ADD_FAILURE() << fault.toStdString();
  EXPECT_GT(dialogs, 15);
  std::cout << "[ HINTS    ] " << dialogs << " dialogs opened over the page's hints, " << faults.size() << " faults" << std::endl;
}

// ---- The wheel in every window ---------------------------------------------------------------

// The views of the window the wheel may scroll: the scroll areas (grids, lists, editors, previews,
// drawings) and the controls that carry a scroll bar of their own (card grids, lookup lists),
// shown in it.
QList<QWidget*> WheelViews(QWidget* window) {
  QList<QWidget*> views;
  for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
    if (area->window() == window && SeenInWindow(area, window)) views << area;
  for (TDbHdrCtrlGrid* cards : window->findChildren<TDbHdrCtrlGrid*>())
    if (cards->window() == window && SeenInWindow(cards, window)) views << cards;
  return views;
}

// Where the view stands: its vertical bar, its grid's current and top rows, its data set's record.
QList<int> ViewPlace(QWidget* view) {
  QList<int> place;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) place << area->verticalScrollBar()->value();
  if (auto* grid = qobject_cast<TAA_CustomGrid*>(view)) place << grid->CurrentRow() << grid->TopRow();
  if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(view); grid && grid->GetDataSource() && grid->GetDataSource()->DataSet())
    place << grid->GetDataSource()->DataSet()->RecNo();
  if (auto* cards = qobject_cast<TDbHdrCtrlGrid*>(view)) {
    place << cards->VerticalScrollBar()->value() << cards->PanelIndex();
    if (cards->DataSource() && cards->DataSource()->DataSet()) place << cards->DataSource()->DataSet()->RecNo();
  }
  if (auto* list = qobject_cast<TCustomDBLookupControl*>(view); list && list->ListDataSet()) place << list->ListDataSet()->RecNo();
  return place;
}

// Whether the wheel has anything to scroll in the view: a taller content, or more than one row.
bool ViewScrolls(QWidget* view) {
  // A data grid shows as many rows as it has room for: its records tell.
  if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(view))
    return grid->GetDataSource() && grid->GetDataSource()->DataSet() && grid->GetDataSource()->DataSet()->Active() &&
           grid->GetDataSource()->DataSet()->RecordCount() > 1;
  if (auto* grid = qobject_cast<TAA_CustomGrid*>(view)) return grid->RowCount() - grid->FixedRowCount() > 1;
  if (auto* cards = qobject_cast<TDbHdrCtrlGrid*>(view)) return cards->RecordCount() > 1;
  if (auto* list = qobject_cast<TCustomDBLookupControl*>(view); list && list->ListDataSet())
    return list->ListDataSet()->RecordCount() > 1;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) return area->verticalScrollBar()->maximum() > 0;
  return false;
}

// A turn of the wheel over the view's middle, delivered to its window as the window system does.
void TurnWheel(QWidget* view, int delta) {
  QWidget* window = view->window();
  QWidget* over = qobject_cast<QAbstractScrollArea*>(view) ? static_cast<QAbstractScrollArea*>(view)->viewport() : view;
  const QPointF at = window->mapFromGlobal(over->mapToGlobal(QPointF(over->rect().center())));
  QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // From the window system (sendEvent would mark it the program's own): a widget that does not
  // take it hands it on to its parents.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QCoreApplication::instance()->notify(window->windowHandle(), &wheel);
}

// The wheel scrolls each view of the window that has anything to scroll: a turn one way or the
// other moves it. Counts the views found and those that scroll.
QStringList WheelFaults(QWidget* window, const QString& name, int& found, int& scrolling) {
  QStringList faults;
  if (!window->windowHandle()) return faults;
  for (QWidget* view : WheelViews(window)) {
    ++found;
    // A disabled view takes no input until its page enables it.
    if (!view->isEnabled() || !ViewScrolls(view)) continue;
    ++scrolling;
    const QList<int> before = ViewPlace(view);
    TurnWheel(view, -120);
    QApplication::processEvents();
    bool moved = ViewPlace(view) != before;
    // At its end already: the other way.
    if (!moved) {
      TurnWheel(view, 120);
      QApplication::processEvents();
      moved = ViewPlace(view) != before;
    }
    if (!moved) {
      QWidget* over = qobject_cast<QAbstractScrollArea*>(view) ? static_cast<QAbstractScrollArea*>(view)->viewport() : view;
      QWidget* under = window->childAt(window->mapFromGlobal(over->mapToGlobal(over->rect().center())));
      const auto* area = qobject_cast<QAbstractScrollArea*>(view);
      faults << QStringLiteral("%1/%2: the wheel does not scroll it (%3 under the pointer%4)")
                    .arg(name, view->objectName().isEmpty() ? ClassOf(view) : view->objectName(),
                         under ? ClassOf(under) + u' ' + under->objectName() : QStringLiteral("nothing"),
                         area ? QStringLiteral(", its bar 0..%1%2").arg(area->verticalScrollBar()->maximum())
                                    .arg(area->verticalScrollBar()->isVisible() ? "" : ", hidden")
                              : QString());
    }
  }
  return faults;
}

// Every view of every window and page the inventory finds scrolls with the wheel turned over it,
// as on any desktop. Says how many views it found and how many had anything to scroll.
TEST_F(LayoutTest, TheWheelScrollsEveryView) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  QStringList faults;
  int found = 0, scrolling = 0, windows = 0;
  const std::pair<const char*, std::function<void()>> modals[] = {
      {"TForm_Edit_Company", [] { Form_Welcome->EditCompanyClick(); }},
      {"TForm_Parameters", [] { Form_Welcome->ParametersClick(); }},
      {"TForm_Language", [] { Form_Welcome->ChooseLanguageClick(); }},
  };
  for (const auto& [name, open] : modals) {
    // Dies with this step: a timer no dialog's loop ran (nothing opened) must not run later, with
    // what the step held gone.
    QObject thisStep;
    QTimer::singleShot(0, &thisStep, [&, name = QString::fromLatin1(name)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ++windows;
      faults << WheelFaults(dialog, name, found, scrolling);
      dialog->reject();
    });
    open();
  }
  for (const auto& [window, make] : ReachableWindows()) {
    QPointer<QWidget> made = make();
    const auto free = qScopeGuard([&made] { delete made.data(); });
    made->show();
    (void)QTest::qWaitForWindowExposed(made);
    ++windows;
    faults << WheelFaults(made, QString::fromLatin1(window), found, scrolling);
  }
  Form_Welcome->NewProjectClick();
  for (TForm_Main* page : AllPages()) {
    const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
    if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
    EXPECT_TRUE(qvtest::PageTimersFired());
    if (Form_Draw->CurrentPage != page) continue;
    ++windows;
    faults << WheelFaults(Form_Draw, name, found, scrolling);
  }
  faults.removeDuplicates();
  for (const QString& fault : std::as_const(faults)) ADD_FAILURE() << fault.toStdString();
  EXPECT_GT(scrolling, 5) << "views with something to scroll were found";
  std::cout << "[ WHEEL    ] " << windows << " windows and pages, " << found << " views found, " << scrolling
            << " with something to scroll, " << faults.size() << " faults" << std::endl;
}

// No data grid of the program's pages and dialogs shows the indicator column: the columns have
// the grid's whole width.
TEST_F(LayoutTest, NoGridOfThePagesAndDialogsShowsTheIndicatorColumn) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  auto check = [](QWidget* window, const QString& name) {
    const QList<TAA_DBGrid*> grids = window->findChildren<TAA_DBGrid*>();
    for (TAA_DBGrid* grid : grids)
      EXPECT_FALSE(grid->Options() & dgIndicator) << name.toStdString() << "/" << grid->objectName().toStdString();
    return grids.size();
  };
  qsizetype grids = 0;
  for (TForm_Main* page : AllPages())
    grids += check(page, page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className()));
  // Page controls live on the main window once the pages were made.
  grids += check(Form_Draw, QStringLiteral("TForm_Draw"));
  const std::pair<const char*, std::function<QWidget*()>> windows[] = {
      {"TForm_Language", [] { return new TForm_Language; }},
      {"TForm_Change_User", [] { return new TForm_Change_User; }},
      {"TForm_selection_Load_Calculation", [] { return new TForm_selection_Load_Calculation; }},
      {"TForm_selection_Load_Calculation_model", [] { return new TForm_selection_Load_Calculation_model; }},
      {"TForm_Selection_KELDA", [] { return new TForm_Selection_KELDA; }},
      {"TForm_CAD_Export", [] { return new TForm_CAD_Export; }},
      {"TForm_Electrical_Drawing_2_Properties", [] { return new TForm_Electrical_Drawing_2_Properties; }},
      {"TForm_Choose_Switch", [] { return new TForm_Choose_Switch; }}};
  for (const auto& [window, make] : windows) {
    const std::unique_ptr<QWidget> made(make());
    grids += check(made.get(), QString::fromLatin1(window));
  }
  EXPECT_GT(grids, 20) << "the grids were found";
}

// The check finds each kind of fault on a page made to have it: a text cut in a dialog, a caption
// running into its value, a colon dropped alone under its caption, a word of a printed column
// title broken over two lines, a printed caption longer than its place, a caption below the
// readable size, a control over the skin's logo, and a window of the program over NEXT, over a button of the page or over a grid's rows.
TEST_F(LayoutTest, TheCheckFindsEachKindOfFault) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  Form_Welcome->NewProjectClick();
  TAA_DBEdit* name = Form_Project->AA_DBEdit_Project_Name;
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  QTest::keyClicks(name, QStringLiteral("Tower"));
  EXPECT_TRUE(qvtest::PageTimersFired());
  // The project's page, with a grid of the project's rows (its revisions).
  TForm_Main* page = Form_Draw->CurrentPage;
  ASSERT_EQ(page, Form_Project.data());
  TAA_DBGrid* grid = nullptr;
  for (QWidget* control : page->FormControls())
    if (auto* g = qobject_cast<TAA_DBGrid*>(control); g && g->isVisible() && !grid) {
      TDataSet* rows = g->GetDataSource() ? g->GetDataSource()->DataSet() : nullptr;
      if (rows && rows->Active() && rows->RecordCount() > 0) grid = g;
    }
  ASSERT_TRUE(grid) << "no grid with rows on the project's page";
  ASSERT_TRUE(qvtest::PageLayoutFaults(page).isEmpty()) << qvtest::PageLayoutFaults(page).join('\n').toStdString();

  const auto found = [](const QStringList& faults, const QString& part) {
    return std::any_of(faults.begin(), faults.end(), [&part](const QString& f) { return f.contains(part); });
  };
  QFont bold = Form_Draw->font();
  bold.setBold(true);
  // On the page: a caption running into its value and a control over the skin's logo.
  const QString caption = QStringLiteral("Section de la ligne d'alimentation :");
  auto* runs = new QLabel(caption, page);
  runs->setObjectName(QStringLiteral("Label_Runs"));
  auto* value = new QLabel(QStringLiteral("5G2.5"), page);
  value->setObjectName(QStringLiteral("Label_Value"));
  auto* panel = new QFrame(page);
  panel->setObjectName(QStringLiteral("Panel_Over_Logo"));
  // A caption made smaller than the readable size to fit its place.
  auto* tiny = new QLabel(QStringLiteral("TEMPÉRATURES DU GROUPEMENT"), page);
  tiny->setObjectName(QStringLiteral("Label_Tiny"));
  QFont small = bold;
  small.setPointSizeF(6);
  tiny->setFont(small);
  Form_Draw->grab();  // the background as painted now
  QRect logo;
  for (const TSkinPart& part : Form_Draw->PaintedSkinParts)
    if (part.Name.startsWith(u"ImageLogo")) logo = part.Area;
  ASSERT_FALSE(logo.isEmpty()) << "the page's skin draws no logo";
  Form_Draw->ShowFormControls(page, true);
  runs->setGeometry(300, 600, 120, 20);
  value->setGeometry(420, 600, 80, 20);
  panel->setGeometry(logo.center().x() - 20, logo.center().y() - 20, 40, 40);
  tiny->setGeometry(300, 630, 150, 12);
  const QStringList onPage = qvtest::PageLayoutFaults(page);
  EXPECT_TRUE(found(onPage, "Label_Runs: its text \"" + caption + "\"")) << onPage.join('\n').toStdString();
  EXPECT_TRUE(found(onPage, "Panel_Over_Logo")) << onPage.join('\n').toStdString();
  EXPECT_TRUE(found(onPage, QStringLiteral("Label_Tiny: its text \"TEMPÉRATURES DU GROUPEMENT\" is drawn at 6.0 pt")))
      << onPage.join('\n').toStdString();
  for (QWidget* w : {static_cast<QWidget*>(runs), static_cast<QWidget*>(value),
                     static_cast<QWidget*>(panel), static_cast<QWidget*>(tiny)})
    delete w;

  // Windows of the program over NEXT, over a button of the page's toolbar and over the grid's row.
  TAA_ButtonEx* tool = nullptr;
  for (QWidget* control : page->FormControls())
    if (auto* button = qobject_cast<TAA_ButtonEx*>(control); button && button->isVisible() && !tool) tool = button;
  ASSERT_TRUE(tool) << "no button on the project's page";
  const QByteArray toolName = "TForm_Project/" + tool->objectName().toLatin1();
  const std::pair<QWidget*, const char*> covered[] = {{static_cast<QWidget*>(Form_Draw->AA_Button_Next), "AA_Button_Next"},
                                                      {tool, toolName.constData()},
                                                      {grid->viewport(), "the rows of"}};
  for (const auto& [over, what] : covered) {
    QWidget hint(Form_Draw, Qt::Tool | Qt::FramelessWindowHint);
    hint.setObjectName(QStringLiteral("Hint"));
    const QPoint at = over == grid->viewport() ? grid->viewport()->mapToGlobal(grid->GetCellBounds(grid->IndicatorOffset(), grid->TitleOffset()).center())
                                                : over->mapToGlobal(over->rect().center());
    hint.setGeometry(QRect(at - QPoint(30, 10), QSize(60, 20)));
    hint.show();
    const QStringList faults = qvtest::PageLayoutFaults(page);
    EXPECT_TRUE(found(faults, QStringLiteral("the window Hint")) && found(faults, QString::fromLatin1(what)))
        << what << ": " << faults.join('\n').toStdString();
  }

  // A dialog of its own whose caption is cut.
  QDialog dialog;
  auto* cut = new QLabel(QStringLiteral("DONNÉES TECHNIQUES :"), &dialog);
  cut->setObjectName(QStringLiteral("Label_Technical_Data"));
  cut->setFont(bold);
  cut->setGeometry(20, 20, 100, 20);
  // A picture button whose two lines fill its 30 px: the accent of their first capital is off
  // its top though the lines' boxes fit.
  QPixmap bar(150, 30);
  bar.fill(QColor(38, 49, 60));
  auto* reset = new TAA_ButtonEx(&dialog);
  reset->setObjectName(QStringLiteral("AA_Button_Reset"));
  reset->setFont(Form_Draw->font());
  reset->SetPictureIdle(&bar);
  reset->SetCaption(QStringLiteral("RÉINITIALISER LA SÉLECTION"));
  CaptionBesideIcon(reset);
  reset->setGeometry(140, 20, 150, 30);
  const QStringList inDialog = qvtest::WindowLayoutFaults(&dialog, QStringLiteral("Dialog"));
  EXPECT_TRUE(found(inDialog, "Dialog/Label_Technical_Data: text \"DONNÉES TECHNIQUES :\"")) << inDialog.join('\n').toStdString();
  EXPECT_TRUE(found(inDialog, "Dialog/AA_Button_Reset: caption \"RÉINITIALISER LA SÉLECTION\" has")) << inDialog.join('\n').toStdString();

  // A printed column title with a word wider than its column, and a caption longer than its place.
  TppReport report;
  TppLabel* title = AddReportLabel(report.TitleBand(), QStringLiteral("Programmateur"), 0, 0, 12, 7, true);
  title->SetName(QStringLiteral("ppLabel_Timer"));
  title->WordWrap = true;
  TppLabel* label = AddReportLabel(report.TitleBand(), caption, 20, 0, 45, 9);
  label->SetName(QStringLiteral("ppLabel_Line_Size"));
  // A wrapped caption whose colon drops to a line of its own.
  TppLabel* dropped = AddReportLabel(report.TitleBand(), caption, 80, 0, 60, 9);
  dropped->SetName(QStringLiteral("ppLabel_Dropped"));
  dropped->WordWrap = true;
  QRect bounds = dropped->Bounds();
  bounds.setWidth(ppTextWidth(dropped->Font, QStringLiteral("Section de la ligne d'alimentation")) + 200);
  dropped->SetBounds(bounds);
  const QStringList printed = qvtest::PrintedTextFaults(&report, QStringLiteral("Report"));
  EXPECT_TRUE(found(printed, "Report/ppLabel_Dropped: \"" + caption + "\" leaves \":\" alone")) << printed.join('\n').toStdString();
  EXPECT_TRUE(found(printed, "Report/ppLabel_Timer: the word \"Programmateur\"")) << printed.join('\n').toStdString();
  EXPECT_TRUE(found(printed, "Report/ppLabel_Line_Size: \"" + caption + "\" needs")) << printed.join('\n').toStdString();
}

// The control drawing's popups open where they hide none of the page's buttons: the technical
// data (in French it links the firm's documentation) stays clear of the toolbar under the
// drawing and of its print button, however long its link, and so does each popup the toolbar
// opens.
TEST_F(LayoutTest, TheControlDrawingsPopupsKeepOffItsButtons) {
  AddFirmAndOwner();
  ASSERT_TRUE(StartApplication({}));
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  Form_Welcome->NewProjectClick();
  ASSERT_NE(Form_Draw->CurrentPage.data(), Form_Welcome.data()) << "a new project opens";
  TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2;
  if (!page) {
    Form_Draw->OpenPage(Form_Electrical_Drawing_2, Form_Draw->CurrentPage, false);
    page = Form_Electrical_Drawing_2;
  }
  ASSERT_TRUE(page);
  if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
  EXPECT_TRUE(qvtest::PageTimersFired());
  ASSERT_EQ(Form_Draw->CurrentPage.data(), static_cast<TForm_Main*>(page));
  manager->LanguageCode = QStringLiteral("FR");
  const auto defaultLink = qScopeGuard([] { QSettings().remove(QStringLiteral("TechnicalData/FrenchLink")); });
  // The link as shipped, and one long enough for the popup to reach the print button.
  for (const QString& link : {TechnicalDataLinkAddress(), TechnicalDataLinkAddress() + QStringLiteral("/systemes-de-regulation")}) {
    SCOPED_TRACE(link.toStdString());
    QSettings().setValue(QStringLiteral("TechnicalData/FrenchLink"), link);
    ASSERT_TRUE(page->AA_ButtonEx_Print_Drawing->isVisible());
    const QRect print(page->AA_ButtonEx_Print_Drawing->mapToGlobal(QPoint()), page->AA_ButtonEx_Print_Drawing->size());
    ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(page->Document(), Form_Technical_Data, false), 1);
    ASSERT_TRUE(Form_Technical_Data && Form_Technical_Data->isVisible());
    EXPECT_FALSE(Form_Technical_Data->frameGeometry().intersects(print))
        << "the popup " << Form_Technical_Data->frameGeometry().x() << "," << Form_Technical_Data->frameGeometry().y()
        << " hides the print button " << print.x() << "," << print.y();
    for (const QString& fault : qvtest::PageLayoutFaults(page)) ADD_FAILURE() << fault.toStdString();
    delete Form_Technical_Data.data();
    // The toolbar's own popups.
    for (TAA_ButtonEx* button : {page->AA_ButtonEx_Prop, page->AA_ButtonEx_Legend, page->AA_ButtonEx_Help}) {
      SCOPED_TRACE(button->objectName().toStdString());
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      EXPECT_TRUE(qvtest::PageTimersFired());
      for (const QString& fault : qvtest::PageLayoutFaults(page)) ADD_FAILURE() << fault.toStdString();
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      EXPECT_TRUE(qvtest::PageTimersFired());
    }
  }
}

}  // namespace
