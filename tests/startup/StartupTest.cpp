// The real start-up on fresh databases (offscreen), the splash's minimum time, shut-down, and the
// program file's single-instance rule.
#include <QCheckBox>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Open_Project.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"
#include "app/uCommonRoutines.h"
#include "app/pages/uProjectPageServices.h"
#include "app/pages/uProjectPages.h"
#include "app/startup/uForm_Splash.h"
#include "app/ui/uSkinManager.h"
#include "app/startup/uStartup.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uCoreServices.h"
#include "app/uManager.h"
#include "app/uSeams.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uApplication.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessageDialog.h"
#include "controls/uControlsPages.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Switch.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Product_Description.h"
#include "documents/uForm_Quotation.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uElectricalServices.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "platform/data/DB.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/sys/ShutdownWatcher.h"
#include "platform/sys/System.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/PageTimers.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uSelectionPageServices.h"
#include "selection_ui/uSelectionPages.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/PageTimers.h"
#include "tests/support/TestNamespace.h"
#include "tests/support/TestManager.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/MessageDialogAnswerer.h"

namespace {

// A clock that only moves when start-up sleeps, so a fast start is as fast as a machine can be.
struct FakeClock {
  qint64 now = 0;
  int sleeps = 0;
  void Install() {
    SplashClock = {[this] { return now; },
                   [this](int ms) {
                     now += ms;
                     ++sleeps;
                   }};
  }
};

class StartupTest : public qvtest::FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    manager = qvtest::TestManager();
    manager->LanguageCode.clear();
    manager->DatabaseHost.clear();
    clock.Install();
    aliasDir = qvtest::RootDir() + QStringLiteral("/data/");
    QFile::remove(aliasDir + "REFERENCE.GDB");
    QFile::remove(aliasDir + "USER.GDB");
    answerer.Default = [this](TMessageForm& d) { d.done(d.Button(mrYes) ? answerYesNo : mrOk); };
  }
  void TearDown() override {
    FreeApplicationObjects();
    ResetSplashClock();
    QFile::remove(aliasDir + "REFERENCE.GDB");
    QFile::remove(aliasDir + "USER.GDB");
  }

  // Fresh databases behind the aliases of the process's Firebird root.
  void MakeDatabases() {
    ASSERT_TRUE(QFile::copy(CreateReferenceDatabase(), reference()));
    ASSERT_TRUE(QFile::copy(CreateUserDatabase(), user()));
  }
  QString reference() const { return aliasDir + "REFERENCE.GDB"; }
  QString user() const { return aliasDir + "USER.GDB"; }

  static void Exec(const QString& path, const QString& sql) { qvtest::AppDbTest::Exec(path, {sql}); }
  // Work left uncommitted on the user connection of the started program: a second company.
  static void leaveACompanyUncommitted() {
    TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
    if (!transaction->InTransaction()) transaction->StartTransaction();
    TIBSQL q(DataModule_Main->IBDatabase_User);
    q.SetTransaction(transaction);
    q.SetSQL("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (2, 'Uncommitted')");
    q.ExecQuery();
    q.Close();
  }
  static QVariant Read(const QString& path, const QString& sql) { return qvtest::AppDbTest::Committed(path, sql); }

  TManager* manager = nullptr;
  FakeClock clock;
  QString aliasDir;
  qvtest::MessageDialogAnswerer answerer;
  QStringList& dialogs = answerer.Texts;
  int answerYesNo = mrYes;
};

TEST_F(StartupTest, NoCompanyOpensTheFirstRunPage) {
  MakeDatabases();
  ASSERT_TRUE(StartApplication({}));
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
  ASSERT_TRUE(Form_First_Run);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data());
  EXPECT_FALSE(Form_Welcome) << "the welcome page is made when first opened";
  EXPECT_TRUE(Form_Selection && Form_Selection_Type);
  EXPECT_FALSE(Form_Project_End) << "a later step's page is made when first opened";
  EXPECT_FALSE(Form_Splash);
  EXPECT_FALSE(Form_Draw->isVisible()) << "the main window shows when the message loop starts";
  // First-run goes on to the welcome page.
  Form_First_Run->NextClick(nullptr);
  ASSERT_TRUE(Form_Welcome);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
}

// A first start on a French desktop, nothing chosen in the settings yet: the splash and the
// first-run page speak French, and the settings stay unwritten. Checked in a fresh run of this
// program under LANG=fr_FR.UTF-8 (a process reads the desktop's locale once), whose home and
// settings are its own.
TEST_F(StartupTest, AFirstStartOnAFrenchDesktopSpeaksFrench) {
  if (qEnvironmentVariableIsSet("QV_FRENCH_DESKTOP_RUN")) {
    ASSERT_EQ(QLocale::system().language(), QLocale::French);
    EXPECT_FALSE(QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).contains("Locales/LanguageCode"));
    // The language files beside the program, as an installation puts them; the manager reads
    // its languages as the program's start does.
    const QString folder = qvtest::SourcePath(QStringLiteral("resources/lang"));
    for (const QString& file : QDir(folder).entryList({"*.lng"})) {
      QFile::remove(manager->ExeDir + file);
      ASSERT_TRUE(QFile::copy(folder + u'/' + file, manager->ExeDir + file));
    }
    manager->LoadLanguages();
    MakeDatabases();
    ASSERT_TRUE(StartApplication({}));
    EXPECT_EQ(manager->LanguageCode, "FR");
    ASSERT_TRUE(Form_First_Run);
    EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data());
    EXPECT_EQ(Form_First_Run->Label_Heading->text().toStdString(), "Veuillez enregistrer votre société et son premier utilisateur");
    EXPECT_EQ(Form_Draw->AA_Button_Next->Caption().toStdString(), "SUIVANT");
    EXPECT_EQ(Form_Draw->AA_Button_Close->Caption().toStdString(), "FERMER");
    auto* splash = new TForm_Splash;
    EXPECT_EQ(splash->ProgressBar_Load->format().toStdString(), "Chargement en cours, veuillez patienter...");
    delete splash;
    EXPECT_FALSE(QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).contains("Locales/LanguageCode"));
    return;
  }
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QString::fromLatin1(name));
  env.insert("LANG", "fr_FR.UTF-8");
  env.insert("QV_FRENCH_DESKTOP_RUN", "1");
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StartupTest.AFirstStartOnAFrenchDesktopSpeaksFrench"});
  ASSERT_TRUE(run.waitForFinished(600000));
  const QString output = QString::fromLocal8Bit(run.readAll());
  EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(StartupTest, ACompanyOpensTheWelcomePage) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  ASSERT_TRUE(StartApplication({}));
  ASSERT_TRUE(Form_Welcome);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  EXPECT_FALSE(Form_First_Run);
  EXPECT_EQ(manager->ErrorText, QString());
  // The welcome page's version label moves the window as the main window's own surfaces do: a
  // double-click on it maximises the window.
  Form_Draw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Draw));
  ASSERT_TRUE(Form_Welcome->Label_YBX_Version->isVisible());
  QTest::mouseDClick(Form_Welcome->Label_YBX_Version, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(Form_Draw->isMaximized());
}

// The catalogue is read as it is used: start-up to the welcome page leaves the tables of the later
// steps unread, and the first use of one fills it from the database.
TEST_F(StartupTest, StartUpLeavesTheCatalogueTablesOfLaterStepsUnread) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  ASSERT_TRUE(StartApplication({}));
  ASSERT_TRUE(DataModule_Reference && DataModule_Selection);
  TDataModule_Reference* ref = DataModule_Reference;
  for (TMemTable* t : {ref->kbmMemTable_Indoor_Unit, ref->kbmMemTable_Outdoor_Unit, ref->kbmMemTable_CF_Temperature,
                       ref->MemT_Section_And_Multikit_Diameter, DataModule_Selection->kbmMemTable_IU_Reference,
                       DataModule_Selection->kbmMemTable_IU_Reference_Selection_Process})
    EXPECT_TRUE(t->LoadPending()) << t->objectName().toStdString();
  for (TMemTable* t : DataModule_Selection->CombinationTables) EXPECT_TRUE(t->LoadPending()) << t->objectName().toStdString();

  EXPECT_EQ(ref->kbmMemTable_Indoor_Unit->RecordCount(), Read(reference(), "SELECT COUNT(*) FROM INDOOR_UNIT").toInt());
  TMemTable* process = DataModule_Selection->kbmMemTable_IU_Reference_Selection_Process;
  EXPECT_GT(process->RecordCount(), 0);
  EXPECT_FALSE(DataModule_Selection->kbmMemTable_IU_Reference->LoadPending()) << "made with the process table";
}

TEST_F(StartupTest, TheStandAloneEditionOpensTheSelectionPage) {
  MakeDatabases();
  Exec(reference(), "UPDATE PARAMETERS SET PA_INTEGER_1 = 1 WHERE PA_CODE = 'autonomeversion'");
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  ASSERT_TRUE(StartApplication({}));
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data());
  EXPECT_FALSE(Form_Welcome || Form_First_Run);
}

TEST_F(StartupTest, AMissingDatabaseEndsWithTheConnectionError) {
  // Only the reference database exists: the user alias names no file.
  ASSERT_TRUE(QFile::copy(CreateReferenceDatabase(), reference()));
  EXPECT_FALSE(StartApplication({}));
  ASSERT_EQ(dialogs.size(), 1);
  const QString expected = QStringLiteral("Quarvelon ") + manager->GetText("_MsgErr0002") + "\r\n\r\n";
  EXPECT_TRUE(dialogs[0].startsWith(expected)) << dialogs[0].toStdString();
  EXPECT_FALSE(manager->ErrorText.isEmpty());
  EXPECT_TRUE(dialogs[0].endsWith(manager->ErrorText));
  EXPECT_TRUE(manager->ErrorText.startsWith(user() + ": ")) << "the missing file is named";
  EXPECT_FALSE(Form_Draw->isVisible());
  EXPECT_FALSE(Form_Welcome || Form_First_Run || Form_Selection);
  EXPECT_EQ(StartupCreationOrder(), QStringList({"TForm_Draw", "TForm_Splash", "TDataModule_Main"}));
}

TEST_F(StartupTest, AReferenceDatabaseOfAnotherSchemaEndsWithItsFileNamed) {
  // A database that opens but holds none of the reference tables.
  ASSERT_TRUE(QFile::copy(CreateDatabaseFromSql("OTHER.GDB", "CREATE TABLE SOMETHING_ELSE (A INTEGER);\n"), reference()));
  ASSERT_TRUE(QFile::copy(CreateUserDatabase(), user()));
  EXPECT_EQ(RunApplication({}), 1);
  ASSERT_EQ(dialogs.size(), 1);
  const QString expected = QStringLiteral("Quarvelon ") + manager->GetText("_MsgErr0002") + "\r\n\r\n";
  EXPECT_TRUE(dialogs[0].startsWith(expected)) << dialogs[0].toStdString();
  EXPECT_TRUE(dialogs[0].contains("QUARVELON_REFERENCE = " + reference())) << dialogs[0].toStdString();
  EXPECT_FALSE(Form_Draw->isVisible());
}

TEST_F(StartupTest, AMissingClientLibraryIsNamed) {
  MakeDatabases();
  const auto load = StartupServices().LoadDatabaseClient;
  StartupServices().LoadDatabaseClient = [] { return false; };
  EXPECT_FALSE(StartApplication({}));
  StartupServices().LoadDatabaseClient = load;
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0].endsWith("\r\n\r\nCan't load libfbclient.so.2")) << dialogs[0].toStdString();
  EXPECT_EQ(DataModule_Main, nullptr);
}

TEST_F(StartupTest, ALaterFailureIsShownAndEndsWithAFailureStatus) {
  MakeDatabases();
  RegisterStartupObjects();
  TStartupEntry* project = StartupRegistry().Find("TDataModule_Project");
  ASSERT_NE(project, nullptr);
  project->Create = [] { throw std::runtime_error("project module broken"); };
  const int status = RunApplication({});
  project->Create = nullptr;
  EXPECT_NE(status, 0);
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0].contains("project module broken")) << dialogs[0].toStdString();
  EXPECT_FALSE(Form_Draw->isVisible());
}

TEST_F(StartupTest, AFailedConnectionEndsWithAFailureStatus) {
  EXPECT_EQ(RunApplication({}), 1);
  EXPECT_EQ(dialogs.size(), 1);
}

TEST_F(StartupTest, CommandLineHost) {
  // The host is taken before the connection; "debug" exactly and blanks are no host.
  struct Case {
    QStringList args;
    QString host;
  } cases[] = {{{}, ""}, {{"   "}, ""}, {{"debug"}, ""}, {{"Debug"}, "Debug"}, {{"  server1 "}, "server1"}};
  for (const Case& c : cases) {
    manager->DatabaseHost.clear();
    MakeDatabases();
    const bool started = StartApplication(c.args);
    // A host that does not answer falls back to the local engine by the bare alias.
    EXPECT_TRUE(started) << c.args.join(',').toStdString();
    EXPECT_EQ(manager->DatabaseHost, c.host) << c.args.join(',').toStdString();
    FreeApplicationObjects();
    QFile::remove(reference());
    QFile::remove(user());
    dialogs.clear();
  }
}

TEST_F(StartupTest, PagesAreCreatedAndRegisteredInOrder) {
  MakeDatabases();
  ASSERT_TRUE(StartApplication({}));
  const QStringList expected = {
      "TForm_Draw", "TForm_Splash", "TDataModule_Main", "TDataModule_Reference", "TDataModule_Parameters",
      "TDataModule_Identification", "TDataModule_Project", "TDataModule_Selection", "TDatamodule_Drawing", "TDataModule_Switch",
      "TCCTP_Autonome",
      "TForm_Selection_Type", "TForm_Selection", "TForm_First_Run", "TForm_Selection_Groups"};
  EXPECT_EQ(StartupCreationOrder(), expected) << "the other step pages are made when first opened";

  struct Step {
    int section, step, order;
    const char* className;
    const char* title;
    bool reachable;
    bool created;
  } table[] = {
      {1, 2, 0, "TForm_Welcome", "Title_Welcome", true, false},
      {1, 3, 1, "TForm_Open_Project", "Title_Open_Project", true, false},
      {1, 4, 2, "TForm_Project", "Title_Project", true, false},
      {2, 6, 0, "TForm_Selection_Type", "Title_Type_Of_Selection", true, true},
      {2, 7, 1, "TForm_Selection", "Title_Selection", true, true},
      {2, 8, 2, "TForm_Selection_Groups", "Title_Selection_Groups", false, true},
      {2, 9, 3, "TForm_Selection_Correction_Factors", "Title_Group", false, false},
      {2, 10, 4, "TForm_Selection_Outdoor_Unit", "Title_Outdoor_Unit", false, false},
      {2, 12, 5, "TForm_Selection_Regulation_2", "Title_Regulation", false, false},
      {3, 13, 0, "TForm_Piping_Drawing_Menu", "Title_Drawing_Menu", true, false},
      {3, 14, 1, "TForm_Lokring_Menu", "Title_Lokring_Menu", false, false},
      {3, 15, 2, "TForm_Piping_Drawing", "Title_Drawing_Piping", false, false},
      {4, 16, 0, "TForm_Electrical_Drawing_2", "Title_Electrical_Drawing_Regulation", true, false},
      {4, 17, 1, "TForm_Electrical_Drawing_1", "Title_Electrical_Drawing_Power_Supply", false, false},
      {5, 19, 0, "TForm_Product_Description", "Title_Product_Description", true, false},
      {6, 20, 0, "TForm_Quotation", "Title_Quotation", true, false},
      {6, 21, 1, "TForm_Lokring_Quotation", "Title_Lokring_Quotation", false, false},
      {7, 22, 0, "TForm_Commission", "Title_Commission", true, false},
      {7, 23, 1, "TForm_Switch", "Title_Switch", true, false},
      {8, 24, 0, "TForm_Project_End", "Title_End_Project", true, false},
  };
  int registered = 0;
  for (int s = 0; s < manager->Sections->Count(); ++s) registered += manager->Sections->GetItem(s)->Steps.Count();
  EXPECT_EQ(registered, int(std::size(table))) << "each step page registers once";
  for (const Step& t : table) {
    SCOPED_TRACE(t.className);
    TMain_Section* section = manager->Sections->FindSection(t.section);
    ASSERT_TRUE(section);
    TStep* step = section->Steps.FindStepByOrder(t.order);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->StepId, t.step);
    ASSERT_TRUE(step->PageClass);
    EXPECT_EQ(step->PageClass->ClassName, QString(t.className));
    EXPECT_EQ(step->PageClass->TitleKey, QString(t.title));
    EXPECT_EQ(step->PageClass->DirectlyReachable, t.reachable);
    EXPECT_EQ(step->MadePage() != nullptr, t.created);
    // Reachable as its class says before its page exists: PREVIOUS and the sections count it.
    EXPECT_EQ(step->DirectlyReachable, t.reachable);
    // Asked for, the step makes its page once, which binds itself to the step.
    QObject* page = step->Page();
    ASSERT_TRUE(page);
    auto* made = qobject_cast<TForm_Main*>(page);
    ASSERT_TRUE(made && made->PageClass());
    EXPECT_EQ(made->PageClass()->ClassName, QString(t.className));
    EXPECT_EQ(made->Step, step);
    EXPECT_EQ(step->Page(), page);
    EXPECT_EQ(step->DirectlyReachable, t.reachable);
  }
  EXPECT_EQ(StartupCreationOrder(), expected) << "a page made when asked for is no start-up object";
  // Each page keeps its own skin once created.
  EXPECT_EQ(std::make_pair(Form_Switch->SkinStyle, Form_Switch->SkinVariant), std::make_pair(quint8(7), quint8(11)));
  EXPECT_EQ(std::make_pair(Form_Selection->SkinStyle, Form_Selection->SkinVariant), std::make_pair(quint8(6), quint8(5)));
  // The default-controls page has no step that would make it: the outdoor-unit step's seam makes
  // it when first asked for, and gives the same page again.
  EXPECT_TRUE(Form_Selection_Regulation.isNull()) << "made at start-up";
  ASSERT_TRUE(SelectionPageServices().RegulationPage);
  TForm_Main* regulation = SelectionPageServices().RegulationPage();
  ASSERT_TRUE(regulation);
  EXPECT_EQ(regulation, static_cast<TForm_Main*>(Form_Selection_Regulation.data()));
  EXPECT_EQ(SelectionPageServices().RegulationPage(), regulation);
  EXPECT_EQ(StartupCreationOrder(), expected) << "a page made when asked for is no start-up object";
  // Pages that are no step of a section.
  EXPECT_EQ(Form_Selection_Regulation->SectionId(), 0);
  EXPECT_EQ(Form_First_Run->StepId(), 1);
}

TEST_F(StartupTest, SectionsLeadToTheirPages) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  Exec(user(), "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Owner', 1)");
  ASSERT_TRUE(StartApplication({}));
  // From a new project NEXT walks every registered step in step order.
  QStringList walked{Form_Draw->CurrentPage->PageClass()->ClassName};
  Form_Welcome->NewProjectClick();
  walked << Form_Draw->CurrentPage->PageClass()->ClassName;
  for (int i = 0; i < 30 && Form_Draw->CurrentPage != Form_Project_End.data(); ++i) {
    // The piping drawing page holds its user until its entry message had its turn.
    EXPECT_TRUE(qvtest::PageTimersFired());
    if (Form_Draw->CurrentPage == Form_Selection_Type.data()) Form_Selection_Type->AA_CheckBox_TessalySelection->setChecked(true);
    TForm_Main* before = Form_Draw->CurrentPage;
    try {
      before->NextClick(nullptr);
    } catch (const EAbort&) {
      // the silent abort with which a page refuses to be left (the program's boundary swallows it)
    }
    if (Form_Draw->CurrentPage == before) {
      // A step whose check needs data this empty project lacks (chosen units, calculated
      // groupings) keeps its page: the walk goes on with the next step's page.
      const std::vector<TStep*> steps = Manager->Sections->AllSteps();
      for (size_t k = 0; k + 1 < steps.size(); ++k) {
        if (steps[k]->Page() != before) continue;
        for (size_t n = k + 1; n < steps.size(); ++n)
          if (auto* next = qobject_cast<TForm_Main*>(steps[n]->Page())) {
            Form_Draw->ShowPage(next, before, false);  // backward: the empty page passes no check
            break;
          }
        break;
      }
    }
    walked << Form_Draw->CurrentPage->PageClass()->ClassName;
  }
  // Every step but the open-project page, which a new project passes by, and the connection-piece
  // list, which a revision without press-fitted pieces passes by.
  EXPECT_FALSE(walked.contains("TForm_Lokring_Quotation"));
  EXPECT_EQ(walked.size(), 18) << walked.join(',').toStdString();
  EXPECT_EQ(walked.last(), "TForm_Project_End");
  // Every section once visited: its button opens its first page (section 1 its open-project page).
  const struct {
    int section;
    TForm_Main* page;
  } sections[] = {{2, Form_Selection_Type}, {3, Form_Piping_Drawing_Menu}, {4, Form_Electrical_Drawing_2},
                  {5, Form_Product_Description}, {6, Form_Quotation}, {7, Form_Commission},
                  {1, Form_Open_Project}};
  for (const auto& s : sections) {
    Form_Draw->GoToSection(s.section);
    EXPECT_EQ(Form_Draw->CurrentPage.data(), s.page) << "section " << s.section;
    EXPECT_FALSE(Form_Draw->StepLabelText().isEmpty());
  }
}

TEST_F(StartupTest, SplashStaysItsMinimumTime) {
  // The splash on its own: closing before the minimum time is refused.
  clock.now = 1000;
  auto* splash = new TForm_Splash;
  splash->Start();
  EXPECT_EQ(splash->ProgressBar_Load->value(), 1);
  EXPECT_EQ(splash->ProgressBar_Load->maximum(), 27);
  clock.now = 2499;
  EXPECT_FALSE(splash->CanClose());
  EXPECT_FALSE(splash->close());
  EXPECT_EQ(Form_Splash, splash);
  clock.now = 2500;
  EXPECT_TRUE(splash->CanClose());
  EXPECT_TRUE(splash->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Form_Splash, nullptr);

  // A start that takes no time still waits the whole minimum, in 1 ms sleeps.
  clock.now = 0;
  clock.sleeps = 0;
  MakeDatabases();
  ASSERT_TRUE(StartApplication({}));
  EXPECT_EQ(clock.now, 1500);
  EXPECT_EQ(clock.sleeps, 1500);
}

TEST_F(StartupTest, SplashStepsFillTheBar) {
  auto* splash = new TForm_Splash;
  splash->Start();
  // Half way, the progress and the bar's edge stand out from the band they lie on.
  for (int i = 0; i < 13; ++i) SplashStep();
  const QImage shot = splash->grab().toImage();
  const QRect bar = splash->ProgressBar_Load->geometry();
  if (!qEnvironmentVariableIsEmpty("QV_SHOTS")) shot.save(qEnvironmentVariable("QV_SHOTS") + "/splash.png");
  const auto distance = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  const QColor band = shot.pixelColor(bar.left() - 6, bar.center().y());
  const QColor done = shot.pixelColor(bar.left() + 20, bar.top() + 4);
  const QColor todo = shot.pixelColor(bar.right() - 20, bar.top() + 4);
  const QColor edge = shot.pixelColor(bar.right() - 20, bar.top());
  EXPECT_GT(distance(done, band), 150) << done.name().toStdString() << " on " << band.name().toStdString();
  EXPECT_GT(distance(done, todo), 150) << done.name().toStdString() << " beside " << todo.name().toStdString();
  EXPECT_GT(distance(edge, band), 150) << edge.name().toStdString() << " on " << band.name().toStdString();
  for (int i = 0; i < 15; ++i) SplashStep();
  EXPECT_EQ(splash->ProgressBar_Load->value(), 27);
  // Its background, painted straight onto it, is its skin's.
  TImage picture;
  picture.resize(splash->size());
  SkinManager()->PaintBackground(&picture, 1, 0, 0);
  EXPECT_EQ(splash->Image_Background->grab().toImage().convertToFormat(QImage::Format_RGB32),
            picture.Picture.toImage().convertToFormat(QImage::Format_RGB32));
  delete splash;
  EXPECT_EQ(Form_Splash, nullptr);
  SplashStep();  // no splash: nothing happens
}

TEST_F(StartupTest, TranslationOnlyWhenNeverTranslated) {
  struct Case {
    const char* language;
    const char* state;  // TP_INTEGER_1 of the 'LNG' row before start
    const char* languageAfter;
  } cases[] = {{"FR", "NULL", "FR"}, {"FR", "0", "EN"}, {"", "NULL", "EN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.state);
    MakeDatabases();
    Exec(reference(), QStringLiteral("UPDATE TRANSLATION_PARAMETERS SET TP_INTEGER_1 = %1 WHERE TP_CODE = 'LNG'")
                          .arg(QString::fromLatin1(c.state)));
    manager->LanguageCode = QString::fromLatin1(c.language);
    ASSERT_TRUE(StartApplication({}));
    FreeApplicationObjects();
    EXPECT_EQ(Read(reference(), "SELECT TP_STRING_1 FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'").toString(),
              QString::fromLatin1(c.languageAfter));
    QFile::remove(reference());
    QFile::remove(user());
  }
  manager->LanguageCode.clear();
}

TEST_F(StartupTest, QuittingRollsBackAndDeletesTemporaryFiles) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->CloseWaitAgreedMs = Form_Draw->CloseWaitRefusedMs = 0;
  Form_Draw->show();

  leaveACompanyUncommitted();

  const QString temp = manager->TempDir;
  QFile(temp + "YBX1234.tmp").open(QIODevice::WriteOnly);
  QFile(temp + "other.tmp").open(QIODevice::WriteOnly);

  answerYesNo = mrNo;
  EXPECT_FALSE(Form_Draw->close());
  EXPECT_TRUE(Form_Draw->isVisible());
  answerYesNo = mrYes;
  EXPECT_TRUE(Form_Draw->close());
  ASSERT_EQ(dialogs.size(), 2);
  EXPECT_TRUE(dialogs[1].contains(manager->GetText("_MsgConf_Quit")));

  ShutDownApplication();
  EXPECT_EQ(DataModule_Main, nullptr);
  EXPECT_FALSE(QFile::exists(temp + "YBX1234.tmp"));
  EXPECT_TRUE(QFile::exists(temp + "other.tmp"));
  QFile::remove(temp + "other.tmp");
  FreeApplicationObjects();
  EXPECT_EQ(Read(user(), "SELECT COUNT(*) FROM COMPANY WHERE CO_LONG_NAME = 'Firm' AND CO_LOGO IS NULL").toInt(), 1);
}

namespace {
volatile sig_atomic_t g_libraryHandlerRan = 0;
void libraryHandler(int) { g_libraryHandlerRan = 1; }
}  // namespace

TEST_F(StartupTest, SigtermClosesTheMainWindowAsCloseDoesWithoutAsking) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  sys::TShutdownWatcher watcher;
  WatchSystemShutdown(watcher);
  // The database client puts a SIGTERM handler of its own in place when it first connects (in
  // this process that happened long ago): start-up must take the signal back.
  struct sigaction library {};
  library.sa_handler = libraryHandler;
  sigemptyset(&library.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &library, nullptr), 0);
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->CloseWaitAgreedMs = Form_Draw->CloseWaitRefusedMs = 0;
  Form_Draw->show();

  leaveACompanyUncommitted();

  // A question is open when the signal comes: it is cancelled, and no "Quit ?" is asked.
  answerer.Default = [](TMessageForm&) { ::raise(SIGTERM); };
  int question = -1;
  QTimer::singleShot(0, [&] { question = ShowMessageDialog("Save the drawing?", mtConfirmation, mbYesNo); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(15000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(g_libraryHandlerRan, 0);
  EXPECT_NE(question, mrYes);
  EXPECT_EQ(dialogs, QStringList{"Save the drawing?"});
  EXPECT_FALSE(Form_Draw->isVisible());
  EXPECT_TRUE(watcher.Ending());

  // The engine is still there for the clean-up, which rolls the open work back.
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(DataModule_Main->IBTransaction_User);
  q.SetSQL("SELECT COUNT(*) FROM COMPANY");
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).Value().toInt(), 2) << "the open work is still there";
  q.Close();
  ShutDownApplication();
  FreeApplicationObjects();
  EXPECT_EQ(Read(user(), "SELECT COUNT(*) FROM COMPANY WHERE CO_LONG_NAME = 'Firm' AND CO_LOGO IS NULL").toInt(), 1);
}

// The server went away under the running program: one message in the program's words, then the
// main window closes without the "Quit ?" question, and what fails meanwhile shows nothing.
TEST_F(StartupTest, ALostConnectionIsSaidOnceAndClosesTheProgramWithoutAsking) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  EndWhenConnectionLost();
  const auto reset = qScopeGuard([] { SetConnectionLostEnd(nullptr); });
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->CloseWaitAgreedMs = Form_Draw->CloseWaitRefusedMs = 0;
  Form_Draw->show();
  leaveACompanyUncommitted();

  const auto lost = [] {
    return std::make_exception_ptr(
        EIBError("Error reading data from the connection.", {ibx::kNetworkError, ibx::kNetReadError}));
  };
  QTimer::singleShot(0, [&] {
    ShowException(lost());
    ShowException(lost());  // the same loss met again by the next statement
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(15000);
  EXPECT_EQ(QApplication::exec(), 1);
  EXPECT_EQ(dialogs, QStringList{manager->GetText("_MsgErr_Connection_Lost_End")});
  EXPECT_FALSE(Form_Draw->isVisible());
  ShutDownApplication();
  FreeApplicationObjects();
  EXPECT_EQ(Read(user(), "SELECT COUNT(*) FROM COMPANY WHERE CO_LONG_NAME = 'Firm' AND CO_LOGO IS NULL").toInt(), 1);
}

// The data home's disk fills once the program runs (the databases and the engine's lock files on
// one small disk, filled after start-up): opening a project, which the engine's sparse lock files
// ended with SIGBUS, still works; a change the disk has no room for is said once, naming the disk,
// and the program ends as after a lost connection; the database keeps what was committed and
// passes the engine's validation. In a mount namespace of the test's own.
TEST(StartupFullDisk, ADataHomeThatFillsWhileRunningIsSaidAndTheProgramEnds) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status = qvtest::RunTestInNamespace(qvtest::TTestNamespace::Mounts,
                                                "StartupTest.DISABLED_DataHomeFillsWhileRunningInNamespace", 600000,
                                                &output);
  EXPECT_EQ(status, 0) << "exit status " << status << " (-1: killed by a signal)\n" << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] StartupTest.DISABLED_DataHomeFillsWhileRunningInNamespace"))
      << output.toStdString();
}

TEST_F(StartupTest, DISABLED_DataHomeFillsWhileRunningInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  // One small disk for the process's whole Firebird root, made before the engine first loads
  // here: its configuration, the databases behind its aliases, the engine's lock and sort folders.
  const QString root = qvtest::RootDir();
  QString error;
  ASSERT_TRUE(qvtest::MountTinyDisk(root, 64 * 1024, &error)) << error.toStdString();
  ASSERT_TRUE(ibx::MakeFirebirdRoot(root, ibx::ProgramAliases(aliasDir), &error)) << error.toStdString();
  for (const QString& folder : {aliasDir, ibx::LockDir(root), ibx::EngineTempDir(root)})
    ASSERT_TRUE(QDir().mkpath(folder));
  // This process's own, not those of the process that started it.
  qputenv("FIREBIRD_LOCK", QFile::encodeName(ibx::LockDir(root)));
  qputenv("FIREBIRD_TMP", QFile::encodeName(ibx::EngineTempDir(root)));
  MakeDatabases();
  qvtest::AppDbTest::Exec(user(), {"INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')",
                                   "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
                                   "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, "
                                   "'P1', 'Tower')"});
  const QString savedDataDir = manager->DataDir;
  manager->DataDir = aliasDir;
  EndWhenDiskFull();
  const auto reset = qScopeGuard([&] {
    SetDiskFullEnd(nullptr, nullptr);
    manager->DataDir = savedDataDir;
  });
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->CloseWaitAgreedMs = Form_Draw->CloseWaitRefusedMs = 0;
  Form_Draw->show();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());

  // The disk fills, to its last byte.
  {
    QFile filler(root + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 16, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1 && filler.flush()) {
    }
  }
  ASSERT_EQ(FreeDiskBytes(root), 0);

  // OPEN A PROJECT: the list of the projects, read from the database once the page is up; NEXT
  // takes the one found, which the project page opens.
  const auto click = [](QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); };
  click(Form_Welcome->AA_Button_Open_Project);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Open_Project.data());
  ASSERT_TRUE(qvtest::PageTimersFired());
  ASSERT_EQ(Form_Open_Project->DataModule->IBQuery_Project_Search->RecordCount(), 1);
  click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Project.data());
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();

  // A change the disk has no room for (the firm's logo, of 8 MB), met as a page's save meets it.
  QTimer::singleShot(0, [] {
    RunGuarded([] {
      TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
      if (!transaction->InTransaction()) transaction->StartTransaction();
      TIBSQL q(DataModule_Main->IBDatabase_User);
      q.SetTransaction(transaction);
      q.SetSQL("UPDATE COMPANY SET CO_LOGO = :LOGO WHERE CO_ID = 1");
      q.ParamByName("LOGO").SetAsBytes(QByteArray(8 << 20, 'L'));
      q.ExecQuery();
      q.Close();
      transaction->Commit();
    });
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(60000);
  EXPECT_EQ(QApplication::exec(), 1);
  EXPECT_TRUE(DiskFullSaid());
  EXPECT_EQ(dialogs, QStringList{"The disk of " + root + "/data is full: the last change was not saved and the "
                                 "program closes. Free some space on it and start the program again."});
  EXPECT_FALSE(Form_Draw->isVisible());
  ShutDownApplication();
  FreeApplicationObjects();

  // Room again: what was committed is there, the change that did not fit is not, and the engine
  // finds the database sound.
  ASSERT_TRUE(QFile::remove(root + QStringLiteral("/filler")));
  EXPECT_EQ(Read(user(), "SELECT COUNT(*) FROM COMPANY WHERE CO_LONG_NAME = 'Firm' AND CO_LOGO IS NULL").toInt(), 1);
  EXPECT_EQ(Read(user(), "SELECT PR_LONG_LABEL FROM PROJECT WHERE PR_ID = 1").toString(), "Tower");
  QProcess validation;
  validation.setProcessChannelMode(QProcess::MergedChannels);
  validation.start(QStringLiteral("gfix"), {"-v", "-full", "-n", "-user", "SYSDBA", user()});
  ASSERT_TRUE(validation.waitForFinished(120000));
  EXPECT_EQ(validation.exitCode(), 0) << validation.readAll().toStdString();
  EXPECT_EQ(validation.readAll().trimmed(), QByteArray()) << "the engine's validation found faults";
  EXPECT_TRUE(qvtest::DetachMount(root, &error)) << error.toStdString();
}

TEST_F(StartupTest, TheProjectCaptionFollowsProjectAndStaysAcrossPageSwitches) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  ASSERT_TRUE(StartApplication({}));
  QLabel* caption = Form_Draw->Label_Top_Left;
  QLabel* label = Form_Draw->Label_Project;
  // The open project and revision whose labels the selection steps put into the caption.
  const TSelectionServices kept = SelectionServices();
  const auto restore = qScopeGuard([kept] { SelectionServices() = kept; });
  SelectionServices().ProjectLongLabel = [] { return QStringLiteral("Tower A"); };
  SelectionServices().RevisionShortLabel = [] { return QStringLiteral("b"); };
  SelectionServices().SetProjectCaption("TOWER A - B", true);
  // A page switch shows the main window's controls by their tags.
  Form_Draw->OpenPage(Form_Selection_Type, Form_Draw->CurrentPage, true);
  EXPECT_NE(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  EXPECT_EQ(caption->text(), "TOWER A - B");
  EXPECT_EQ(label->text(), "PROJECT :");
  EXPECT_TRUE(caption->isVisibleTo(Form_Draw));
  EXPECT_TRUE(label->isVisibleTo(Form_Draw));
  EXPECT_GT(caption->x(), label->x()) << "the caption follows the label";
  SelectionServices().SetProjectCaption(QString(), false);
  EXPECT_FALSE(caption->isVisibleTo(Form_Draw));
  EXPECT_FALSE(label->isVisibleTo(Form_Draw));
}

TEST(ProgramFile, ASecondInstanceEndsAtOnceAndKeepsTheTemporaryFiles) {
  QTemporaryDir temp, home, runtime;
  ASSERT_TRUE(temp.isValid() && home.isValid() && runtime.isValid());
  // This process holds the lock of a user whose runtime folder is `runtime`.
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  sys::SingleInstance running;
  const bool held = running.Acquire(QStringLiteral("quarvelon"));
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
  ASSERT_TRUE(held);
  QFile(temp.filePath("YBX1.tmp")).open(QIODevice::WriteOnly);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", temp.path());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.remove("XDG_SESSION_ID");
  env.insert("QUARVELON_HOME", home.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(QV_QUARVELON_EXE), {});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(QFile::exists(temp.filePath("YBX1.tmp")));
  EXPECT_TRUE(QDir(home.path()).isEmpty()) << "the second copy touched nothing";
}

}  // namespace

// The program's registration fills every seam a lower layer calls; one left empty is named.
TEST_F(StartupTest, RegistrationFillsEverySeam) {
  RegisterStartupObjects();
  EXPECT_EQ(UnsetSeams(), QStringList());
  // Each mechanism listed its seams.
  for (const char* seam : {"TCoreServices", "TSelectionServices::RevisionChanged", "TDrawingServices::ShowError",
                           "TProjectPageServices::PrintRevision", "TElectricalDrawingServices::CentralControlCount",
                           "TDrawingPrintServices::CutLineOf", "TPipingDrawingServices::PrintSetup",
                           "TFramePageServices::ChooseOutdoorUnit"})
    EXPECT_TRUE(ListedSeams().contains(QLatin1String(seam))) << seam;

  // A seam emptied is named, whatever its kind.
  struct Case {
    const char* seam;
    std::function<void()> clear;
  } cases[] = {
      {"TProjectPageServices::PrintRevision", [] { ProjectPageServices().PrintRevision = nullptr; }},
      {"TSelectionServices::ClearLaterSteps", [] { SelectionServices().ClearLaterSteps = nullptr; }},
      {"TElectricalDrawingServices::PropertiesOf", [] { ElectricalDrawingServices().PropertiesOf = nullptr; }},
      {"TDrawingPrintServices::ExtendedLengthOf", [] { DrawingPrintServices().ExtendedLengthOf = nullptr; }},
      {"TPipingDrawingServices::PrintConnectionRecap", [] { PipingDrawingServices().PrintConnectionRecap = nullptr; }},
      {"TCoreServices", [] { SetCoreServices(nullptr); }},
  };
  for (const Case& c : cases) {
    c.clear();
    EXPECT_EQ(UnsetSeams(), QStringList{QLatin1String(c.seam)});
    WireSeams();
    EXPECT_EQ(UnsetSeams(), QStringList()) << c.seam;
  }

  // The controls step's seams, filled by the controls libraries' registration.
  EXPECT_TRUE(ListedSeams().contains("TSelectionPageServices::RegulationPage"));
  EXPECT_TRUE(ListedSeams().contains("TSelectionPageServices::CentralControlCompatibility"));
}

// PRINT on the project page opens the revision book's dialog, which CLOSE closes.
TEST_F(StartupTest, PrintOnTheProjectPageOpensTheRevisionBookDialog) {
  MakeDatabases();
  Exec(user(), "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  ASSERT_TRUE(StartApplication({}));
  ASSERT_TRUE(EnsureStepPage(Form_Project));
  // A shut-down of an earlier test may have asked the event loop to end once it had ended, which
  // leaves every later loop (a dialog's) ending at once: a loop run to its end clears that.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  qvtest::ModalWatch modals;
  // The project page's PRINT, then the end page's when the project page was never made: it is
  // made when first asked for.
  const std::function<TAA_ButtonEx*()> prints[] = {
      [] { return Form_Project->AA_ButtonEx_Print_Revision; },
      []() -> TAA_ButtonEx* {
        delete Form_Project.data();
        if (!Form_Draw->OpenPage(Form_Project_End, nullptr, true)) return nullptr;
        return Form_Project_End->AA_Button_Print_Revision_Number;
      }};
  for (const auto& print : prints) {
    QString caption;
    modals.Expect("TForm_Print_Revision", [&](QWidget* w) {
      auto* dialog = static_cast<TForm_Ancestor_Modal*>(w);
      caption = dialog->Caption();
      dialog->AA_Button_Cancel->OnClick(dialog->AA_Button_Cancel);
    });
    TAA_ButtonEx* button = print();
    ASSERT_TRUE(button);
    button->OnClick(button);
    EXPECT_EQ(caption, "PRINT REVISION NUMBER");
    EXPECT_TRUE(Form_Project);
  }
  EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(u' ').toStdString();
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
}
