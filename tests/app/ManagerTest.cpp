// The application manager without databases: folders, the working-folder move,
// temporary files, versions, texts and languages.
#include <QCoreApplication>
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Registry.h"
#include "app/uManager.h"
#include "app/uProjectFolders.h"
#include "app/uTextOr.h"
#include "tests/support/QtPrinters.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/KillAtCall.h"
#include "tests/support/Skips.h"
#include "app/uTranslation.h"
#include "tests/support/ShippedLanguages.h"

namespace {

void touch(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath("settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath("settings"));
    QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).clear();
    QDir().mkpath(root.filePath("docs"));
    QDir().mkpath(root.filePath("temp"));
  }
  void TearDown() override { i18n::LangManager().SetLanguageID(i18n::DefaultLanguageID); }

  TManagerEnvironment env(const QString& exeDir, const QString& currentDir) {
    return {root.filePath(exeDir), root.filePath(currentDir), root.filePath("temp"), root.filePath("docs"),
            root.filePath("data/Quarvelon")};
  }
  QString path(const QString& relative) { return root.filePath(relative); }

  QTemporaryDir root;
  qvtest::CoreServicesStub services;
  QStringList& messages = services.Informations;
};

TEST_F(ManagerTest, InstallFolderIsLiftedOnlyAboveAFolderNamedBin) {
  struct Case {
    const char* exeDir;
    const char* installDir;
  } cases[] = {
      {"inst/Bin", "inst/"}, {"inst/bin", "inst/"}, {"inst/BIN/", "inst/"},
      {"inst/Binx", "inst/Binx/"}, {"inst/xBin", "inst/xBin/"}, {"inst", "inst/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exeDir);
    TManager m(env(c.exeDir, "cur"));
    EXPECT_EQ(m.ExeDir, path(c.exeDir).endsWith('/') ? path(c.exeDir) : path(c.exeDir) + '/');
    EXPECT_EQ(m.InstallDir, path(c.installDir));
    EXPECT_EQ(m.DataDir, path(c.installDir) + "Data/");
    EXPECT_EQ(m.ProductDescDir, path(c.installDir) + "ProductDesc/");
    EXPECT_EQ(m.UserManualDir, path(c.installDir) + "UserManual/");
    EXPECT_EQ(m.CADDir, path(c.installDir) + "CAD/");
    EXPECT_EQ(m.PDFDir, path(c.installDir) + "PDF/");
    EXPECT_EQ(m.PDFTKDir, path(c.installDir) + "PDF/PDFTK/");
    EXPECT_EQ(m.CurrentDir, path("cur/"));
    EXPECT_EQ(m.TempDir, path("temp/"));
  }
}

// Without a folder given, temporary files go to the user's own cache, which nobody else may
// enter, never to the temporary folder every user shares.
TEST_F(ManagerTest, TheTemporaryFolderIsTheUsersOwn) {
  const QByteArray keptCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
  TManagerEnvironment e = env("inst", "cur");
  e.TempDir.clear();
  TManager m(e);
  qputenv("XDG_CACHE_HOME", keptCache);
  EXPECT_EQ(m.TempDir, path("cache/Quarvelon/tmp/"));
  const QFileDevice::Permissions mode = QFile::permissions(m.TempDir);
  EXPECT_EQ(mode & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(mode & 0x0077, 0);  // no way in for the group or others
}

TEST_F(ManagerTest, OldWorkingFolderBesideTheIniFileMovesToDocuments) {
  QDir().mkpath(path("docs/Quarvelon"));
  touch(path("cur/WorkingDir/Project A/plan.qpr"), "plan");
  TManager m(env("inst/Bin", "cur"));
  EXPECT_EQ(m.WorkingDir, path("docs/Quarvelon/WorkingDir/"));
  EXPECT_FALSE(QFileInfo::exists(path("cur/WorkingDir")));
  QFile moved(path("docs/Quarvelon/WorkingDir/Project A/plan.qpr"));
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), "plan");
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ManagerTest, WhenProgramRunsFromItsOwnFolderTheInstallFolderIsTheOldCandidate) {
  QDir().mkpath(path("docs/Quarvelon"));
  touch(path("inst/WorkingDir/a.txt"));
  touch(path("inst/Bin/WorkingDir/b.txt"));  // beside the program: not a candidate
  TManager m(env("inst/Bin", "inst/Bin"));
  EXPECT_TRUE(QFileInfo::exists(path("docs/Quarvelon/WorkingDir/a.txt")));
  EXPECT_FALSE(QFileInfo::exists(path("inst/WorkingDir")));
  EXPECT_TRUE(QFileInfo::exists(path("inst/Bin/WorkingDir/b.txt")));
}

TEST_F(ManagerTest, FailedCopyKeepsBothFoldersAndTellsTheUser) {
  QDir().mkpath(path("docs/Quarvelon"));
  touch(path("cur/WorkingDir/a.txt"));
  // A file in the new folder that cannot be replaced stops the copy.
  QDir().mkpath(path("docs/Quarvelon/WorkingDir/a.txt"));
  TManager m(env("inst/Bin", "cur"));
  EXPECT_TRUE(QFileInfo::exists(path("cur/WorkingDir/a.txt")));
  EXPECT_EQ(m.WorkingDir, path("docs/Quarvelon/WorkingDir/"));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("A problem occurs during copy from old WorkingDir :\r\n" + path("cur/WorkingDir/")));
  EXPECT_TRUE(messages[0].endsWith("Please check your disk space and your access rights"));
}

TEST_F(ManagerTest, StartedInsideTheDocumentsFolderTheWorkingFolderIsKept) {
  // Old and new candidates name one folder (directly or through a link): copying it onto
  // itself and deleting the "old" one would delete every project file.
  QDir().mkpath(path("docs/Quarvelon"));
  touch(path("docs/Quarvelon/WorkingDir/Project A/plan.qpr"), "plan");
  ASSERT_TRUE(QFile::link(path("docs/Quarvelon"), path("linked")));
  for (const char* current : {"docs/Quarvelon", "linked"}) {
    SCOPED_TRACE(current);
    TManager m(env("inst/Bin", current));
    EXPECT_EQ(m.WorkingDir, path("docs/Quarvelon/WorkingDir/"));
    QFile kept(path("docs/Quarvelon/WorkingDir/Project A/plan.qpr"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "plan");
    EXPECT_TRUE(messages.isEmpty());
  }
}

TEST_F(ManagerTest, TheWorkingFolderIsMadeInTheDocumentsFolderOnTheFirstStart) {
  // A new user: the documents folder has no folder of the program yet.
  {
    TManager m(env("inst/Bin", "cur"));
    EXPECT_EQ(m.WorkingDir, path("docs/Quarvelon/WorkingDir/"));
    EXPECT_TRUE(QFileInfo(m.WorkingDir).isDir());
  }
  // An old working folder moves into it.
  touch(path("cur/WorkingDir/a.txt"));
  {
    TManager m(env("inst/Bin", "cur"));
    EXPECT_EQ(m.WorkingDir, path("docs/Quarvelon/WorkingDir/"));
    EXPECT_TRUE(QFileInfo::exists(path("docs/Quarvelon/WorkingDir/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("cur/WorkingDir/a.txt")));
  }
}

// A new account has no documents folder: it is made with the working folder. When it cannot be
// made, the data home takes the working folder; an older one moves into whichever was made.
TEST_F(ManagerTest, WithoutADocumentsFolderTheWorkingFolderIsStillMade) {
  const struct {
    const char* name;
    const char* inTheWay;  // a file where a folder should be
    const char* workingDir;
  } cases[] = {
      {"no documents folder", nullptr, "docs/Quarvelon/WorkingDir/"},
      {"a file named like the documents folder", "docs", "data/Quarvelon/WorkingDir/"},
      {"a file in place of the program's folder", "docs/Quarvelon", "data/Quarvelon/WorkingDir/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(path("docs")).removeRecursively();
    QFile::remove(path("docs"));
    QDir(path("data")).removeRecursively();
    if (c.inTheWay) touch(path(c.inTheWay));
    touch(path("cur/WorkingDir/Project A/plan.qpr"), "plan");
    TManager m(env("inst/Bin", "cur"));
    EXPECT_EQ(m.WorkingDir, path(c.workingDir));
    EXPECT_TRUE(QFileInfo(m.WorkingDir).isDir());
    EXPECT_TRUE(QFileInfo::exists(m.WorkingDir + "Project A/plan.qpr")) << "the old folder moves into it";
    EXPECT_FALSE(QFileInfo::exists(path("cur/WorkingDir")));
    EXPECT_TRUE(messages.isEmpty());
    // Started again, it stays where it is.
    TManager again(env("inst/Bin", "cur"));
    EXPECT_EQ(again.WorkingDir, m.WorkingDir);
  }
}

TEST_F(ManagerTest, WhereNoFolderCanBeMadeTheOldOneStaysElseTheDocumentsPathIsKept) {
  QDir(path("docs")).removeRecursively();
  touch(path("docs"));
  touch(path("data"));
  {
    TManager m(env("inst/Bin", "cur"));
    EXPECT_EQ(m.WorkingDir, path("docs/Quarvelon/WorkingDir/")) << "never an empty path";
    // What cannot be made there is said with the folder and why.
    TManager* kept = Manager;
    Manager = &m;
    auto restore = qScopeGuard([&] { Manager = kept; });
    try {
      GetProjectFolder();
      ADD_FAILURE() << "a project folder was made";
    } catch (const EFolderError& e) {
      EXPECT_EQ(e.Message(), "Can not create : " + path("docs/Quarvelon/WorkingDir/") + "\n" + path("docs") + ": " +
                                 qt_error_string(ENOTDIR));
    }
  }
  touch(path("cur/WorkingDir/a.txt"));
  TManager m(env("inst/Bin", "cur"));
  EXPECT_EQ(m.WorkingDir, path("cur/WorkingDir/"));
  EXPECT_TRUE(QFileInfo::exists(path("cur/WorkingDir/a.txt")));
}

TEST_F(ManagerTest, TemporaryFilesOfTheirPatternsAreDeletedReadOnlyIncluded) {
  // With what a killed revision book leaves: a stored check list's copy, its PDF and the word
  // processor's folder of the run.
  const QStringList gone = {"YBX1.tmp",          "YBX2.tmp.pdf",       "YBX3.tmp.pdf.pdf",
                            "YBX4.tmp.doc",      "YBXro.tmp",          "YBXACME_G_1_Check_List.tmp.odt",
                            "YBXB_Report.tmp.docx", "YBXwp-Ab12Cd/0.odt", "YBXwp-Ab12Cd/0.pdf"};
  const QStringList kept = {"YBX5.pdf", "ABC.tmp", "YBX6.tmp.txt", "YBX7.tmp.pdf.pdf.pdf", "YBX8.doc", "wp-1/0.odt"};
  for (const QString& f : gone + kept) {
    QDir().mkpath(QFileInfo(path("temp/" + f)).path());
    touch(path("temp/" + f));
  }
  QFile::setPermissions(path("temp/YBXro.tmp"), QFileDevice::ReadOwner);
  TManager m(env("inst", "cur"));
  for (const QString& f : gone) EXPECT_FALSE(QFileInfo::exists(path("temp/" + f))) << f.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("temp/YBXwp-Ab12Cd")));
  for (const QString& f : kept) EXPECT_TRUE(QFileInfo::exists(path("temp/" + f))) << f.toStdString();
}

TEST_F(ManagerTest, VersionTextsSortInVersionOrder) {
  EXPECT_EQ(FormatVersionText({6, 3, 2, 0}, 0), "006000.000300.000020.000000");
  EXPECT_LT(FormatVersionText({6, 3, 2, 0}, 0), FormatVersionText({6, 4, 0, 0}, 0));
  EXPECT_LT(FormatVersionText({1, 0, 0, 33}, 0), FormatVersionText({1, 1, 0, 2}, 0));
  TManager m(env("inst", "cur"));
  const QStringList parts = m.DisplayVersion.split('.');
  ASSERT_EQ(parts.size(), 4);
  EXPECT_EQ(m.ExeVersion, FormatVersionText({parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()}, 0));
  // Newer than the last schema change the program knows.
  EXPECT_GT(m.ExeVersion, QString("007000.000100.000010.000000"));
}

TEST_F(ManagerTest, ManagerVersionIsTheProgramsFileVersion) {
  TManager m(env("inst", "cur"));
  const QString program = QCoreApplication::applicationFilePath();
  EXPECT_EQ(GetFileVersionText(program, 0), m.ExeVersion);
  EXPECT_EQ(GetFileVersionText(program, 1), m.DisplayVersion);
}

TEST_F(ManagerTest, DefaultsBeforeAnyDatabaseIsRead) {
  TManager m(env("inst", "cur"));
  EXPECT_TRUE(m.ShowHeaderPrint);
  EXPECT_TRUE(m.DisplayGrid);
  EXPECT_EQ(m.DisplayUnit, 1);
  EXPECT_FALSE(m.SensibleCalc || m.TempCalc || m.PipingCalc || m.DefrostingCalc);
  EXPECT_EQ(m.LanguageCode, "");
  EXPECT_EQ(m.LanguageID, 0);
  EXPECT_FALSE(m.LanguageAvailable);
  ASSERT_EQ(m.Sections->Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.Sections->GetItem(i)->SectionId, i + 1);
  EXPECT_EQ(m.Sections->CurrentSection(), nullptr);
}

TEST_F(ManagerTest, GetTextCoversTheNamedTextsAndIgnoresCase) {
  TManager m(env("inst", "cur"));
  EXPECT_EQ(m.GetText("_STEP"), "STEP");
  EXPECT_EQ(m.GetText("_step"), m.GetText("_STEP"));
  EXPECT_EQ(m.GetText("_MsgErr0002"), "can't connect to database.");
  EXPECT_EQ(m.GetText("_MsgConf_Quit"), "Quit Quarvelon ?");
  EXPECT_EQ(m.GetText("Title_Selection_Groups"), "IU Groupings");
  EXPECT_EQ(m.GetText("Title_End_Project"), "");
  EXPECT_EQ(m.GetText("_MsgErr_asked_Out_Temp"), m.GetText("_MsgErr_Asked_Out_Temp"));
  EXPECT_FALSE(m.GetText("_MsgErr_Asked_Out_Temp").isEmpty());
  EXPECT_EQ(m.GetText("_MsgWarn_Additional_Refrigernt"), "");  // not a key
  EXPECT_EQ(m.GetText(""), "");
  // Keys the program names without a given text have one of ours.
  EXPECT_FALSE(m.GetText("_Text_Fan_Speed_High").isEmpty());
  EXPECT_EQ(m.GetText("_MsgInfo_AvailablePiping_ThreeQuartersInch").right(4), "3/4\"");
  EXPECT_TRUE(m.GetText("_MsgErr_No_Diameter_Correction_Factor").contains("\r\n"));
}

TEST_F(ManagerTest, LanguageFileWithTheRegistryIdentifierTranslates) {
  touch(path("inst/Dutch.lng"), "[Language]\nID=1043\nName=Nederlands\n[Constants]\n_STEP=STAP\n");
  {
    TAA_Registry r;
    ASSERT_TRUE(r.OpenKey(LocalesKey, true));
    r.WriteString("LanguageCode", "NL");
    r.WriteInteger("LanguageID", 1043);
  }
  TManager m(env("inst", "cur"));
  EXPECT_EQ(m.LanguageCode, "NL");
  EXPECT_EQ(m.LanguageID, 1043);
  EXPECT_TRUE(m.LanguageAvailable);
  EXPECT_EQ(m.GetText("_step"), "STAP");
  EXPECT_EQ(m.GetText("_MsgConf_Quit"), "Quit Quarvelon ?");  // missing in the file: English
}

// A text with a fallback: the text of the key, else the fallback.
TEST_F(ManagerTest, TextOrFallsBackOnMissingKeysAndWithoutManager) {
  TManager m(env("inst", "cur"));
  TManager* const global = Manager;
  Manager = &m;
  const auto restore = qScopeGuard([global] { Manager = global; });
  EXPECT_EQ(TextOr("_MsgConf_Quit", "Leave ?"), "Quit Quarvelon ?");
  EXPECT_EQ(TextOr("_No_Such_Key", "Pièce"), "Pièce");
  EXPECT_EQ(TextOr("Title_End_Project", "End"), "End");  // a key with an empty text
  Manager = nullptr;
  EXPECT_EQ(TextOr("_MsgConf_Quit", "Leave ?"), "Leave ?");
}

// While the settings name no language (nothing chose one yet), the desktop's is taken: the
// language file that speaks it (the language's first country before another), its code from the
// desktop's locale; a desktop no file speaks keeps English, and a chosen language wins.
TEST_F(ManagerTest, WithoutAChosenLanguageTheDesktopsIsTaken) {
  touch(path("inst/Canadien.lng"), "[Language]\nID=3084\nName=Français (Canada)\n[Constants]\n_STEP=ÉTAPE CA\n");
  touch(path("inst/French.lng"), "[Language]\nID=1036\nName=Français\n[Constants]\n_STEP=ÉTAPE\n");
  const struct {
    const char* what;
    QLocale desktop;
    const char* chosenCode;  // in the settings; null: none
    const char* code;
    qint32 id;
    const char* step;
  } cases[] = {
      {"French desktop", QLocale(QLocale::French, QLocale::France), nullptr, "FR", 1036, "ÉTAPE"},
      {"French of Belgium", QLocale(QLocale::French, QLocale::Belgium), nullptr, "FR", 1036, "ÉTAPE"},
      {"German desktop, no German file", QLocale(QLocale::German, QLocale::Germany), nullptr, "", 0, "STEP"},
      {"C locale", QLocale::c(), nullptr, "", 0, "STEP"},
      {"English chosen on a French desktop", QLocale(QLocale::French, QLocale::France), "EN", "EN", 1033, "STEP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).clear();
    if (c.chosenCode) {
      TAA_Registry r;
      ASSERT_TRUE(r.OpenKey(LocalesKey, true));
      r.WriteString("LanguageCode", c.chosenCode);
      r.WriteInteger("LanguageID", 1033);
    }
    TManagerEnvironment e = env("inst", "cur");
    e.DesktopLocale = c.desktop;
    TManager m(e);
    EXPECT_EQ(m.LanguageCode.toStdString(), c.code);
    EXPECT_EQ(m.LanguageID, c.id);
    EXPECT_EQ(m.GetText("_STEP").toStdString(), c.step);
    // Nothing is written: the choice stays the user's to make.
    if (!c.chosenCode) {
      EXPECT_FALSE(QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).contains("Locales/LanguageCode"));
    }
    i18n::LangManager().SetLanguageID(i18n::DefaultLanguageID);
  }
}

// A language file too large to be read is refused, and the program's log says so: support finds
// why a language is missing from the list.
TEST_F(ManagerTest, AnOversizedLanguageFileIsLoggedInTheProgramsLog) {
  QByteArray huge = "[Language]\nID=1040\nName=Italiano\n[Constants]\n";
  huge += QByteArray(int(i18n::MaxLangFileBytes), 'x');
  touch(path("inst/Huge.lng"), huge);
  TManager m(env("inst", "cur"));
  QFile log(m.WorkingDir + "Quarvelon.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("Language file " + path("inst/Huge.lng") + " is too large")) << text.toStdString();
}

// The language's code and identifier left half-written by an earlier version (the program ended
// between the two): the identifier follows the code, written first, so the interface speaks the
// language the catalogue and the documents were brought into.
TEST_F(ManagerTest, ALanguagePairLeftHalfWrittenFollowsItsCode) {
  touch(path("inst/French.lng"), "[Language]\nID=1036\nName=Fran\xc3\xa7\x61is\n[Constants]\n_STEP=\xc3\x89TAPE\n");
  const struct {
    const char* name;
    const char* code;
    int id;  // 0: no identifier stored
    int expected;
  } cases[] = {
      {"the code without its identifier", "FR", 0, 1036},
      {"the code with the earlier language's identifier", "FR", 1033, 1036},
      {"a whole pair", "FR", 1036, 1036},
      {"back to English, the identifier still French", "EN", 1036, 1033},
      {"a code without a language file", "RU", 1036, 1036},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).clear();
    {
      TAA_Registry r;
      ASSERT_TRUE(r.OpenKey(LocalesKey, true));
      r.WriteString("LanguageCode", c.code);
      if (c.id) r.WriteInteger("LanguageID", c.id);
    }
    TManager m(env("inst", "cur"));
    EXPECT_EQ(m.LanguageCode, c.code);
    EXPECT_EQ(m.LanguageID, c.expected);
  }
}

// kill -9 at every moment of a language change's settings write: the settings file holds the
// earlier language's code and identifier, or the new one's, never one of each.
TEST_F(ManagerTest, ALanguageSavedAndKilledAtAnyMomentLeavesOneWholePair) {
  const QString file = path("settings/Veltora/Quarvelon.conf");
  const auto seed = [] {
    TAA_Registry r;
    ASSERT_TRUE(r.OpenKey(LocalesKey, true));
    r.WriteString("LanguageCode", "DE");
    r.WriteInteger("LanguageID", 1031);
  };
  // The pair as the file holds it, read from its text: no cache of this process stands between.
  const auto pair = [&file] {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QString("(no file)");
    QString code = "-", id = "-";
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.startsWith("LanguageCode=")) code = QString::fromUtf8(line.mid(13)).trimmed();
      if (line.startsWith("LanguageID=")) id = QString::fromUtf8(line.mid(11)).trimmed();
    }
    return code + " " + id;
  };
  seed();
  const QString before = pair();
  const auto save = [] { return SaveLanguageSettings("FR", 1036) ? 0 : 1; };
  const qvtest::TKillAtCall whole = qvtest::RunKilledAtCall(save, 0);
  if (!whole.Traced) {
    QV_SKIP_UNLESS_CI("this machine does not let a test trace its child process");
  }
  ASSERT_EQ(whole.ExitCode, 0);
  const QString after = pair();
  ASSERT_NE(after, before);
  ASSERT_GE(whole.Calls, 1);
  for (int at = 1; at <= whole.Calls; ++at) {
    SCOPED_TRACE(at);
    seed();
    ASSERT_EQ(pair(), before);
    EXPECT_TRUE(qvtest::RunKilledAtCall(save, at).Killed);
    const QString left = pair();
    EXPECT_TRUE(left == before || left == after) << left.toStdString() << " (before: " << before.toStdString()
                                                 << ", after: " << after.toStdString() << ")";
  }
}

TEST_F(ManagerTest, UnknownLanguageIdentifierKeepsEnglish) {
  {
    TAA_Registry r;
    ASSERT_TRUE(r.OpenKey(LocalesKey, true));
    r.WriteInteger("LanguageID", 1049);
  }
  TManager m(env("inst", "cur"));
  EXPECT_FALSE(m.LanguageAvailable);
  EXPECT_EQ(m.GetText("_STEP"), "STEP");
}

// On a French desktop the failed copy is said in French, with both folders. (Last of these
// tests: the process keeps the shipped languages it reads.)
TEST_F(ManagerTest, AFailedCopyIsSaidInTheDesktopsLanguage) {
  QDir().mkpath(path("docs/Quarvelon"));
  touch(path("cur/WorkingDir/a.txt"));
  QDir().mkpath(path("docs/Quarvelon/WorkingDir/a.txt"));
  // The shipped files, known to the process as the program's own (its languages are read once).
  qvtest::ShippedLanguages shipped;
  TManagerEnvironment e = env("inst/Bin", "cur");
  e.DesktopLocale = QLocale(QLocale::French, QLocale::France);
  TManager m(e);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Un problème est survenu lors de la copie de l'ancien dossier de travail :\r\n" +
                                     path("cur/WorkingDir/") + "\r\n"))
      << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(path("docs/Quarvelon/WorkingDir/"))) << messages[0].toStdString();
}

}  // namespace
