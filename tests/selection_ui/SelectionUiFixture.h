#pragma once
// The started program (offscreen) on a fresh user database with the catalogue, one project with
// revision 1 made current; helpers that drive the pages with real key and mouse events and
// answer the program's dialogs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_GridEditors.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/startup/uForm_Splash.h"
#include "app/startup/uStartup.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionPages.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/TestManager.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace qvtest {

// Where the tests leave their pictures of the pages: beside the test program, to look at.
inline QString grabDir() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/selection_ui_pictures");
  QDir().mkpath(dir);
  return dir;
}

class SelectionUiTest : public FirebirdTest {
 public:
  void SetUp() override {
    caseTimers() = new QObject;
    FirebirdTest::SetUp();
    manager = TestManager();
    manager->DatabaseHost.clear();
    SplashClock = {[this] { return now; }, [this](int ms) { now += ms; }};
    aliasDir = RootDir() + QStringLiteral("/data/");
    QFile::remove(reference());
    QFile::remove(user());
    ASSERT_TRUE(QFile::copy(CreateReferenceDatabase(), reference()));
    ASSERT_TRUE(QFile::copy(CreateUserDatabase(), user()));
    if (!referenceSql.isEmpty()) AppDbTest::Exec(reference(), referenceSql);
    AppDbTest::Exec(user(), {"INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')",
                             "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
                             "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower')",
                             "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')"});
    if (!extraSql.isEmpty()) AppDbTest::Exec(user(), extraSql);
    answerer.Default = [this](TMessageForm& d) { d.done(d.Button(mrYes) ? answerYesNo : mrOk); };
    ASSERT_TRUE(StartApplication({}));
    // The language the product lines are offered in (start-up read the settings).
    Manager->LanguageCode = language;
    services = SelectionServices();
    SelectionServices().CurrentRevisionId = [] { return 1; };
    SelectionServices().RevisionShortLabel = [] { return QStringLiteral("A"); };
    EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
    QApplication::processEvents();
    modals = std::make_unique<ModalWatch>();
  }
  void TearDown() override {
    if (modals) {
      EXPECT_TRUE(modals->Stray.isEmpty()) << "dialogs nobody answered: " << modals->Stray.join(", ").toStdString();
      EXPECT_TRUE(modals->Unanswered().isEmpty())
          << "dialogs expected but never shown: " << modals->Unanswered().join(", ").toStdString();
      modals.reset();
    }
    delete caseTimers();
    caseTimers() = nullptr;
    SelectionServices() = services;
    FreeApplicationObjects();
    ResetSplashClock();
    QFile::remove(reference());
    QFile::remove(user());
  }

  QString reference() const { return aliasDir + "REFERENCE.GDB"; }
  QString user() const { return aliasDir + "USER.GDB"; }
  QVariant committed(const QString& sql) const { return AppDbTest::Committed(user(), sql); }

  // A left click in the middle of a widget.
  // A control of the shown page, which the main window hosts.
  template <class T = QWidget>
  static T* control(const char* name) {
    return Form_Draw->findChild<T*>(QString::fromLatin1(name));
  }
  // A left click in the middle of a widget; check boxes and radio buttons on their mark.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    const bool mark = w->inherits("QAbstractButton") && !w->inherits("TAA_ButtonEx");
    QTest::mouseClick(w, Qt::LeftButton, {}, mark ? QPoint(8, w->height() / 2) : w->rect().center());
    QApplication::processEvents();
  }
  void next() { click(Form_Draw->AA_Button_Next); }
  void previous() { click(Form_Draw->AA_Button_Previous); }
  // Parent of the case's single-shot timers: one still waiting when the case ends goes with it
  // instead of firing in the next case.
  static QObject*& caseTimers() {
    static QObject* owner = nullptr;
    return owner;
  }
  // Runs `action` on the modal dialog that the next step opens.
  static void onModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, caseTimers(), [action] {
      QWidget* w = QApplication::activeModalWidget();
      if (w) action(w);
    });
  }
  void openTypePage() {
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Selection_Type, nullptr, true));
    QApplication::processEvents();
  }
  // Waits until the condition holds (at most ms).
  static bool waitFor(const std::function<bool()>& condition, int ms = kWaitCeilingMs) {
    return QTest::qWaitFor(condition, ms);
  }
  // Stores a SELECTION row for revision 1.
  void storeSelection(int mode, int bits) {
    AppDbTest::Exec(user(), {QStringLiteral("INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, "
                                            "SE_SELECTION_TCS, SE_USE_SENSIBLE_CF) VALUES (1, 1, %1, 1, %2, '0')")
                                 .arg(mode)
                                 .arg(bits),
                             "SET GENERATOR SELECTION_ID TO 10"});
  }
  TMemTable* lines() const { return DataModule_Selection->MemT_Selection; }
  TAA_DBGrid* grid() const { return Form_Selection->AA_DBGrid_IU_Selection; }
  int storedLines(int room = 0) const {
    return committed(room ? QStringLiteral("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE RO_ID = %1").arg(room)
                          : QStringLiteral("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION"))
        .toInt();
  }
  // Goes to the grid cell of the current line's column, types over it as a user does (the first key
  // replaces the cell's text; Backspace empties it), then Enter.
  void typeInto(const QString& field, const QString& text) {
    TAA_DBGrid* g = grid();
    // Keys are dropped while the grid holds its input for a change still to run (as ClickGridCell).
    ASSERT_TRUE(waitFor([g] { return !g->IsInputLocked(); }, kWaitCeilingMs)) << "the grid still holds its input";
    g->HideEditor();
    for (int i = 0; i < g->Columns().Count(); ++i)
      if (g->Columns()[i]->FieldName() == field) g->SetSelectedIndex(i);
    g->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(g, text);
    if (text.isEmpty()) QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Backspace);
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Return);
    QApplication::processEvents();
  }

  TManager* manager = nullptr;
  qint64 now = 0;
  QString aliasDir;
  QStringList extraSql;
  QStringList referenceSql;  // changes to the catalogue, made before the program starts
  QString language = QStringLiteral("EN");
  MessageDialogAnswerer answerer;
  QStringList& dialogs = answerer.Texts;
  int answerYesNo = mrYes;
  TSelectionServices services;
  std::unique_ptr<ModalWatch> modals;
};

}  // namespace qvtest
