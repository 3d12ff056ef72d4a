// The exchange commands of the project pages: what they ask, what they tell, the project lock
// around them; and the project folders named after labels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "app/uProjectFolders.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/System.h"
#include "tests/app_exchange/ExchangeFixture.h"
#include "tests/support/Skips.h"
#include "tests/support/TestNamespace.h"

namespace qvtest {
namespace {

class ExchangeCommandTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    sys::SetShellOpener([this](const QString& path) {
      opened << path;
      return true;
    });
  }
  void TearDown() override {
    sys::SetShellOpener({});
    ExchangeTest::TearDown();
  }
  // The user answers the next dialog with this file (and format).
  void Answer(const QString& file, int filterIndex = 1) {
    services.OnChooseFile = [file, filterIndex](TFileChoice& choice) {
      choice.FileName = file;
      choice.FilterIndex = filterIndex;
      return true;
    };
  }
  QStringList opened;
};

TEST_F(ExchangeCommandTest, NothingToExportDoesNothing) {
  TImportExport exchange;
  project->IBQuery_Project_Search->SQL().SetText("SELECT PR_ID, PR_LONG_LABEL, US_ID FROM PROJECT WHERE PR_ID < 0");
  project->IBQuery_Project_Search->Open();
  for (int operation : {TImportExport::ExportOperation, TImportExport::DuplicateOperation}) {
    EXPECT_EQ(exchange.Execute(project->IBQuery_Project_Search, nullptr, false, 0, operation), TExchangeOutcome::Nothing);
    EXPECT_EQ(exchange.Execute(project->IBQuery_Project_Search, project->IBQuery_Revision, false, 1, operation),
              TExchangeOutcome::Nothing);
  }
  // A cancelled dialog ends the command silently.
  project->OpenProject(1000);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ImportOperation),
            TExchangeOutcome::Nothing);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ExportOperation),
            TExchangeOutcome::Nothing);
  EXPECT_EQ(services.FileChoices.size(), 2);
  EXPECT_TRUE(services.Informations.isEmpty());
  EXPECT_TRUE(services.Errors.isEmpty());
}

TEST_F(ExchangeCommandTest, AnExportAsksWhereAndInWhichFormatThenOpensTheFolder) {
  TImportExport exchange;
  project->OpenProject(1000);
  const QString file = DataDir() + "chosen.qpr";
  Answer(file, 2);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ExportOperation),
            TExchangeOutcome::Succeeded);
  ASSERT_EQ(services.FileChoices.size(), 1);
  const TFileChoice& asked = services.FileChoices[0];
  EXPECT_TRUE(asked.Save);
  EXPECT_EQ(asked.Title, "Export Project As");
  const QString folderName = "L'été__.._Ωμέγα_東京";
  EXPECT_EQ(asked.FileName, folderName);
  EXPECT_EQ(asked.Directory, manager->WorkingDir + folderName + "/");
  EXPECT_TRUE(QFileInfo(asked.Directory).isDir());
  EXPECT_EQ(asked.Filter, "Quarvelon (*.qpr)|*.qpr|Quarvelon v1.0 (Old) (*.qpr)|*.qpr");
  EXPECT_EQ(asked.FilterIndex, 1);
  EXPECT_EQ(services.Informations, QStringList{"Export of your project is successful."});
  EXPECT_EQ(opened, QStringList{DataDir().chopped(1)});
  // The older format was chosen, and stays chosen for the next silent export.
  EXPECT_EQ(Committed(file, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), ExchangeOldVersion);
  EXPECT_EQ(exchange.SaveFilterIndex, 2);

  // Silent: into the revision folder under its folder name, no dialog, no message.
  services.Informations.clear();
  project->IBQuery_Revision->First();
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, project->IBQuery_Revision, true, 1, TImportExport::ExportOperation),
            TExchangeOutcome::Succeeded);
  const QString revisionName = "L'été__.._Ωμέγα_東京_Rév._..ab";
  const QString silent = manager->WorkingDir + folderName + "/" + revisionName + "/" + revisionName + ".qpr";
  EXPECT_TRUE(QFileInfo(silent).isFile()) << silent.toStdString();
  EXPECT_EQ(services.FileChoices.size(), 1);
  EXPECT_TRUE(services.Informations.isEmpty());
  EXPECT_EQ(opened.size(), 1);
}

TEST_F(ExchangeCommandTest, ARevisionFileImportedAsAProjectIsExplained) {
  TImportExport exchange;
  const QString file = DataDir() + "revision.qpr";
  ASSERT_TRUE(exchange.ExportToFile(1, 1100, ExchangeFormatCurrent, file));
  project->OpenProject(2000);
  Answer(file);
  const auto before = Fingerprint();
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ImportOperation),
            TExchangeOutcome::Failed);
  EXPECT_EQ(services.FileChoices.value(0).Title, "Import Project From");
  EXPECT_EQ(services.FileChoices.value(0).Directory, manager->WorkingDir);
  EXPECT_EQ(services.Errors, QStringList{"An error occurred during the import of the project.\nThere is no project in this "
                                         "file.\n" + file + "\nMaybe there are revisions in it."});
  EXPECT_EQ(Fingerprint(), before);

  // A file that is not one of ours.
  services.Errors.clear();
  const QString letter = DataDir() + "letter.qpr";
  QFile f(letter);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Dear customer,\n");
  f.close();
  Answer(letter);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, true, 1, TImportExport::ImportOperation),
            TExchangeOutcome::Failed);
  EXPECT_EQ(services.Errors, QStringList{"An error occurred during the import of the revision.\nThis file is not a Quarvelon "
                                         "file.\n" + letter});
  EXPECT_EQ(exchange.OpenDirectory, DataDir().chopped(1));
  EXPECT_EQ(Fingerprint(), before);
}

// After a revision import, failed or not, the revision list is read again: it starts on its
// first revision.
TEST_F(ExchangeCommandTest, ARevisionImportReadsTheRevisionsAgainAlsoWhenItFails) {
  TImportExport exchange;
  project->OpenProject(1000);
  TIBQuery* revisions = project->IBQuery_Revision;
  ASSERT_GE(revisions->RecordCount(), 2);
  revisions->First();
  const int first = revisions->FieldByName("RE_ID")->AsInteger();
  const QString letter = DataDir() + "letter.qpr";
  QFile f(letter);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Dear customer,\n");
  f.close();
  revisions->Last();
  ASSERT_NE(revisions->FieldByName("RE_ID")->AsInteger(), first);
  Answer(letter);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, revisions, true, 1, TImportExport::ImportOperation),
            TExchangeOutcome::Failed);
  EXPECT_EQ(revisions->FieldByName("RE_ID")->AsInteger(), first);
}

// Failures of the file system say their cause: an export onto a folder, a cache folder that
// cannot be made; nothing changes in the user database.
TEST_F(ExchangeCommandTest, FileSystemFailuresSayWhy) {
  TImportExport exchange;
  const QString good = DataDir() + "good.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, good));
  project->OpenProject(1000);
  const auto before = Fingerprint();

  const QString folder = DataDir() + "folder.qpr";
  ASSERT_TRUE(QDir().mkpath(folder));
  Answer(folder);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ExportOperation),
            TExchangeOutcome::Failed);
  EXPECT_EQ(services.Errors, QStringList{"An error occurred during the export of your project.\n" + folder +
                                         " is a folder. Choose a file name."});
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // A folder to import, and a folder of the system that holds no files: each said for what it
  // is, as an error, never a bare information.
  const struct {
    int operation;
    QString file, message;
  } causes[] = {
      {TImportExport::ImportOperation, folder,
       "An error occurred during the import of the project.\n" + folder + " is a folder. Choose a file."},
      {TImportExport::ImportOperation, DataDir() + "missing.qpr",
       "An error occurred during the import of the project.\nFile " + DataDir() + "missing.qpr not found."},
      {TImportExport::ExportOperation, "/proc/project.qpr",
       "An error occurred during the export of your project.\nYou are not allowed to write /proc/project.qpr."},
  };
  for (const auto& c : causes) {
    SCOPED_TRACE(c.file.toStdString());
    services.Errors.clear();
    services.Informations.clear();
    Answer(c.file);
    EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, c.operation), TExchangeOutcome::Failed);
    EXPECT_EQ(services.Errors, QStringList{c.message});
    EXPECT_TRUE(services.Informations.isEmpty()) << services.Informations.join('\n').toStdString();
    EXPECT_EQ(Fingerprint(), before);
  }

  // The cache folder is a file: no private copy can be made.
  services.Errors.clear();
  const QString blocked = DataDir() + "cache-is-a-file";
  QFile f(blocked);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const bool cacheSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
  const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", blocked.toUtf8());
  const auto restoreCache = qScopeGuard([&] {
    if (cacheSet)
      qputenv("XDG_CACHE_HOME", oldCache);
    else
      qunsetenv("XDG_CACHE_HOME");
  });
  Answer(good);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ImportOperation),
            TExchangeOutcome::Failed);
  EXPECT_EQ(services.Errors, QStringList{"An error occurred during the import of the project.\nThe program cannot write "
                                         "its temporary files in " + blocked + "/Quarvelon/tmp. Check that this folder can "
                                         "be created and written."});
  EXPECT_EQ(Fingerprint(), before);
}

// A full disk and a read-only one say so; a file already there stays whole and no scratch copy
// is left beside it. Run in a mount namespace of its own, where the folders can be such disks.
TEST_F(ExchangeCommandTest, FullAndReadOnlyDisksSayWhy) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status =
      RunTestInNamespace(TTestNamespace::Mounts, "ExchangeCommandTest.DISABLED_FullAndReadOnlyDisksInNamespace", 120000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] ExchangeCommandTest.DISABLED_FullAndReadOnlyDisksInNamespace")) << output.toStdString();
}

TEST_F(ExchangeCommandTest, DISABLED_FullAndReadOnlyDisksInNamespace) {
  if (!InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  TImportExport exchange;
  project->OpenProject(1000);
  const auto before = Fingerprint();
  const struct {
    const char* what;
    bool full;
    const char* message;
  } cases[] = {
      {"a full disk", true, "There is not enough free space on the disk to write %1."},
      {"a read-only disk", false, "%1 cannot be written: its disk is read-only."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = DataDir() + (c.full ? "full" : "readonly");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/project.qpr";
    const QByteArray older = "an older export, kept whole";
    {
      QFile f(target);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(older);
    }
    QString error;
    ASSERT_TRUE(c.full ? MountTinyDisk(folder, 64, &error) : MountReadOnly(folder, &error)) << error.toStdString();
    const auto unmount = qScopeGuard([&] { EXPECT_TRUE(Unmount(folder)); });
    if (c.full) {  // the tiny disk hides the folder's file: put it there again
      QFile f(target);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(older);
    }
    services.Errors.clear();
    Answer(target);
    EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ExportOperation),
              TExchangeOutcome::Failed);
    EXPECT_EQ(services.Errors,
              QStringList{"An error occurred during the export of your project.\n" + QString(c.message).arg(target)});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), older);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"project.qpr"});
    EXPECT_EQ(Fingerprint(), before);
  }
}

// A good file met by a full disk of the engine's lock files (the data home's) is not refused as
// "not a Quarvelon file": the import says the disk is full and changes nothing.
TEST_F(ExchangeCommandTest, AGoodFileMetByAFullDiskIsNotCalledForeign) {
  const QString unavailable = NamespaceUnavailable(TTestNamespace::Mounts);
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status = RunTestInNamespace(TTestNamespace::Mounts,
                                        "ExchangeCommandTest.DISABLED_AGoodFileMetByAFullDiskInNamespace", 120000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] ExchangeCommandTest.DISABLED_AGoodFileMetByAFullDiskInNamespace"))
      << output.toStdString();
}

TEST_F(ExchangeCommandTest, DISABLED_AGoodFileMetByAFullDiskInNamespace) {
  if (!InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  TImportExport exchange;
  const QString good = DataDir() + "good.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, good));
  project->OpenProject(1000);
  const auto before = Fingerprint();
  const QString lock = qEnvironmentVariable("FIREBIRD_LOCK");
  ASSERT_FALSE(lock.isEmpty());
  QString error;
  ASSERT_TRUE(MountTinyDisk(lock, 64, &error)) << error.toStdString();
  {
    const auto detach = qScopeGuard([&] { EXPECT_TRUE(DetachMount(lock)); });
    QFile filler(lock + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    services.Errors.clear();
    Answer(good);
    EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ImportOperation),
              TExchangeOutcome::Failed);
    EXPECT_EQ(services.Errors, QStringList{"An error occurred during the import of the project.\nThe disk is full: "
                                           "free some space on it and try again."});
  }
  EXPECT_EQ(Fingerprint(), before);
}

// The project this workstation holds stays locked through an export, and a revision imported
// or duplicated into it goes in although its row is locked.
TEST_F(ExchangeCommandTest, TheHeldProjectStaysLockedAndTakesNewRevisions) {
  TImportExport exchange;
  const QString file = DataDir() + "revision.qpr";
  ASSERT_TRUE(exchange.ExportToFile(1, 2100, ExchangeFormatCurrent, file));
  project->OpenProject(1000);
  project->LockProject();

  Answer(DataDir() + "project.qpr");
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 0, TImportExport::ExportOperation),
            TExchangeOutcome::Succeeded);
  EXPECT_TRUE(project->HoldsLock());

  Answer(file);
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, nullptr, false, 1, TImportExport::ImportOperation),
            TExchangeOutcome::Succeeded)
      << services.Errors.join("\n").toStdString();
  project->IBQuery_Revision->First();
  EXPECT_EQ(exchange.Execute(project->IBQuery_Project, project->IBQuery_Revision, false, 1,
                             TImportExport::DuplicateOperation),
            TExchangeOutcome::Succeeded)
      << services.Errors.join("\n").toStdString();
  EXPECT_EQ(services.Informations, (QStringList{"Export of your project is successful.", "Import of the revision is successful.",
                                                "The duplication of your revision is successful."}));
  EXPECT_TRUE(project->HoldsLock());
  EXPECT_TRUE(project->IsProjectLocked(1000, true));
  // The revision list shows both new revisions, committed.
  EXPECT_EQ(project->IBQuery_Revision->RecordCount(), 4);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM REVISION WHERE PR_ID = 1000").toInt(), 4);
  project->UnlockProject();
}

TEST_F(ExchangeCommandTest, FolderNamesStayInsideTheWorkingFolder) {
  struct Case {
    QString project, revision, folder, revisionFolder;
  } cases[] = {
      // Blanks become "_"; the characters a file name may not hold, separators too, go.
      {"Site: North?", "Rev 1", "Site_North", "Site_North_Rev_1"},
      {"Hall A/B\\C: North?", "r1", "Hall_ABC_North", "Hall_ABC_North_r1"},
      // What would lead out of the working folder, or into it, never stands as a name.
      {"..", "..", "__", "..___"},
      {".", "/", "_", "._"},
      {"./.", "r", "__", ".._r"},
      {"a/../../b", "c\\d", "a....b", "a....b_cd"},
      {QString(60, 'x') + " end", "r", QString(50, 'x'), QString(50, 'x') + "_r"},
      {"  ", "", "__", "___"},
      // Control characters go; other spaces than the blank stay as typed.
      {"tab\there<>|*\"", "ok", "tabhere", "tabhere_ok"},
      {QString::fromUtf8("line\nbreak\u00A0kept"), "ok", QString::fromUtf8("linebreak\u00A0kept"),
       QString::fromUtf8("linebreak\u00A0kept_ok")},
  };
  project->OpenProject(1000);
  const QString root = QFileInfo(manager->WorkingDir).canonicalFilePath() + "/";
  for (const Case& c : cases) {
    Exec(userPath, {QStringLiteral("UPDATE PROJECT SET PR_LONG_LABEL = '%1' WHERE PR_ID = 1000").arg(QString(c.project).replace("'", "''")),
                    QStringLiteral("UPDATE REVISION SET RE_SHORT_LABEL = '%1' WHERE RE_ID = 1100").arg(c.revision)});
    project->OpenProject(1000);
    EXPECT_EQ(GetProjectFolderName(), c.folder) << c.project.toStdString();
    EXPECT_EQ(GetRevisionFolderName(), c.revisionFolder) << c.project.toStdString();
    const QString folder = GetRevisionFolder(nullptr, nullptr, "../..");
    EXPECT_TRUE(QFileInfo(folder).canonicalFilePath().startsWith(root)) << folder.toStdString();
    EXPECT_EQ(folder, manager->WorkingDir + c.folder + "/" + c.revisionFolder + "/____/");
  }
  // The grouping comes from the source start-up sets.
  TIBQuery groups;
  groups.SetDatabase(dm->IBDatabase_User);
  groups.SetTransaction(dm->IBTransaction_User);
  groups.SQL().SetText("SELECT * FROM GROUPS WHERE GR_ID = 1102");
  groups.Open();
  SetCurrentGroupingSource([&groups]() -> TDataSet* { return &groups; });
  EXPECT_EQ(GetGroupFolderName(), QString::fromUtf8("linebreak\u00A0kept_ok_G1102"));
  EXPECT_EQ(GetGroupFolder(nullptr, nullptr, nullptr, " CAD "),
            manager->WorkingDir + QString::fromUtf8("linebreak\u00A0kept/linebreak\u00A0kept_ok/linebreak\u00A0kept_ok_G1102/CAD/"));
  SetCurrentGroupingSource({});
  EXPECT_EQ(GetGroupFolderName(), QString::fromUtf8("linebreak\u00A0kept_ok_"));

  // A link inside the working folder that leads out of it is not followed.
  Exec(userPath, {"UPDATE PROJECT SET PR_LONG_LABEL = 'linked' WHERE PR_ID = 1000"});
  project->OpenProject(1000);
  QDir().mkpath(DataDir() + "outside");
  ASSERT_TRUE(QFile::link(DataDir() + "outside", manager->WorkingDir + "linked"));
  EXPECT_THROW(GetProjectFolder(), EFolderError);
}

// Long labels of other scripts: every folder can be made (a name within the file system's bytes),
// no character is split, and labels that differ keep different folders.
TEST_F(ExchangeCommandTest, LongLabelsOfOtherScriptsGetFoldersOfTheirOwn) {
  const QString chinese = QString::fromUtf8("上海浦东国际机场航站楼空调改造工程");  // 17 characters, 3 bytes each
  QString projectLabel;
  while (projectLabel.size() < 200) projectLabel += chinese;
  projectLabel.truncate(200);
  const QString revision = projectLabel.left(49) + QString::fromUtf8("甲");
  const QString emoji = QString::fromUtf8("\U0001F600");  // two UTF-16 units
  TIBQuery groups;
  groups.SetDatabase(dm->IBDatabase_User);
  groups.SetTransaction(dm->IBTransaction_User);
  groups.SQL().SetText("SELECT * FROM GROUPS WHERE GR_ID = 1102");
  auto labels = [&](const QString& p, const QString& r, const QString& g) {
    Exec(userPath, {QStringLiteral("UPDATE PROJECT SET PR_LONG_LABEL = '%1' WHERE PR_ID = 1000").arg(p),
                    QStringLiteral("UPDATE REVISION SET RE_SHORT_LABEL = '%1' WHERE RE_ID = 1100").arg(r),
                    QStringLiteral("UPDATE GROUPS SET GR_SHORT_NAME = '%1' WHERE GR_ID = 1102").arg(g)});
    project->OpenProject(1000);
    groups.Close();
    groups.Open();
  };
  SetCurrentGroupingSource([&groups]() -> TDataSet* { return &groups; });
  const auto resetSource = qScopeGuard([] { SetCurrentGroupingSource({}); });

  labels(projectLabel, revision, revision.right(50));
  QStringList made;
  for (const QString& folder : {GetProjectFolder(), GetRevisionFolder(), GetGroupFolder(nullptr, nullptr, nullptr, "CAD_Export")}) {
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    for (const QString& name : folder.mid(manager->WorkingDir.size()).split('/', Qt::SkipEmptyParts)) {
      EXPECT_LE(name.toUtf8().size() + QByteArray("_CAD_Export.txt").size(), 255) << name.toStdString();
      EXPECT_FALSE(name.contains(QChar(0xFFFD)));
    }
    made << folder;
  }
  EXPECT_TRUE(GetRevisionFolderName().startsWith(projectLabel.left(20)));
  // The exports of the revision and the lists go there.
  project->IBQuery_Revision->First();
  EXPECT_EQ(TImportExport().Execute(project->IBQuery_Project, project->IBQuery_Revision, true, 1, TImportExport::ExportOperation),
            TExchangeOutcome::Succeeded)
      << services.Errors.join("\n").toStdString();

  // Revision labels that differ only past what the bytes allow, or only in a character outside
  // the basic plane at the cut: two folders.
  const QStringList revisions{revision, revision.left(49) + QString::fromUtf8("乙"), QString(49, 'r') + emoji,
                              QString(49, 'r') + QString::fromUtf8("\U0001F601")};
  QSet<QString> names;
  for (const QString& r : revisions) {
    labels(projectLabel, r, "G");
    const QString name = GetRevisionFolderName();
    EXPECT_FALSE(name.contains(QChar(0xFFFD))) << name.toStdString();
    EXPECT_FALSE(names.contains(name)) << name.toStdString();
    names << name;
    EXPECT_TRUE(QFileInfo(GetRevisionFolder()).isDir());
  }
  // Labels the cut to 50 characters makes equal share their folder, as before.
  labels(QString(50, 'a') + "1", "r", "G");
  const QString first = GetRevisionFolderName();
  labels(QString(50, 'a') + "2", "r", "G");
  EXPECT_EQ(GetRevisionFolderName(), first);
  EXPECT_EQ(first, QString(50, 'a') + "_r");
}

}  // namespace
}  // namespace qvtest
