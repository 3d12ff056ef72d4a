// Exchange files: round trips of a project, a revision and a duplicate with every row, blob and
// item tree kept under new keys; the older format through the upgrade; bad files refused with
// the user database unchanged.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include <algorithm>

#include "Comp/AA_Fonctions.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uProjectFolders.h"
#include "platform/data/DB.h"
#include "platform/ibx/IBQuery.h"
#include "tests/app_exchange/ExchangeFixture.h"

namespace qvtest {
namespace {

int ProjectOfRevision(const QString& path, int revision) {
  return AppDbTest::Committed(path, QStringLiteral("SELECT PR_ID FROM REVISION WHERE RE_ID = %1").arg(revision)).toInt();
}

TEST_F(ExchangeTest, AProjectComesBackWithEveryRowUnderNewKeys) {
  TImportExport exchange;
  const QString file = DataDir() + "project.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, file));
  EXPECT_EQ(Committed(file, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), manager->ExeVersion);
  EXPECT_EQ(Committed(file, "SELECT COUNT(*) FROM PROJECT").toInt(), 1);

  ASSERT_TRUE(exchange.Import(0, 1, false, file));
  ASSERT_EQ(exchange.ImportedKeys.size(), 1);
  const int copy = exchange.ImportedKeys[0];
  EXPECT_NE(copy, 1000);
  const QSet<QString> leftOut{"PR_LAST_USED_REVISION", "RE_LAST_USED_STEP"};
  const auto source = Canonical(0, 1000, leftOut);
  const auto imported = Canonical(0, copy, leftOut);
  for (auto it = source.cbegin(); it != source.cend(); ++it) {
    EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(imported.value(it.key()), it.value()) << it.key().toStdString();
  }
  // Keys are new: no row of the copy shares a key with the source.
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT COUNT(*) FROM REVISION WHERE PR_ID = %1 AND RE_ID > 10000").arg(copy)).toInt(), 2);
  EXPECT_TRUE(Committed(userPath, QStringLiteral("SELECT PR_LAST_USED_REVISION FROM PROJECT WHERE PR_ID = %1").arg(copy)).isNull());
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT COUNT(*) FROM REVISION WHERE PR_ID = %1 AND RE_LAST_USED_STEP IS NULL")
                                    .arg(copy))
                .toInt(),
            2);
  // The other project is untouched and the copy's user is the one given.
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT US_ID FROM PROJECT WHERE PR_ID = %1").arg(copy)).toInt(), 1);
}

TEST_F(ExchangeTest, ARevisionJoinsAnotherProject) {
  TImportExport exchange;
  const QString file = DataDir() + "revision.qpr";
  ASSERT_TRUE(exchange.ExportToFile(1, 1100, ExchangeFormatCurrent, file));
  EXPECT_EQ(Committed(file, "SELECT COUNT(*) FROM PROJECT").toInt(), 0);
  EXPECT_EQ(Committed(file, "SELECT COUNT(*) FROM REVISION").toInt(), 1);

  ASSERT_TRUE(exchange.Import(1, 2000, false, file));
  ASSERT_EQ(exchange.ImportedKeys.size(), 1);
  const int revision = exchange.ImportedKeys[0];
  EXPECT_EQ(ProjectOfRevision(userPath, revision), 2000);
  // The project key is the one place the copy differs.
  const QSet<QString> skip{"PR_ID", "RE_LAST_USED_STEP"};
  EXPECT_EQ(Canonical(1, revision, skip), Canonical(1, 1100, skip));
  EXPECT_TRUE(Committed(userPath, QStringLiteral("SELECT RE_LAST_USED_STEP FROM REVISION WHERE RE_ID = %1").arg(revision)).isNull());
}

TEST_F(ExchangeTest, DuplicatesAreLabelledAsCopiesAndKeepEverythingElse) {
  TImportExport exchange;
  ASSERT_TRUE(exchange.Duplicate(0, 1000, 1));
  ASSERT_EQ(exchange.ImportedKeys.size(), 1);
  const int project = exchange.ImportedKeys[0];
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT PR_LONG_LABEL FROM PROJECT WHERE PR_ID = %1").arg(project)).toString(),
            QStringLiteral("Duplicate L'été / .. Ωμέγα 東京"));
  const QSet<QString> skip{"PR_LONG_LABEL", "PR_LAST_USED_REVISION", "RE_LAST_USED_STEP"};
  EXPECT_EQ(Canonical(0, project, skip), Canonical(0, 1000, skip));

  // A revision twice, then the copy of a copy.
  QList<int> copies;
  for (int source : {1200, 1200}) {
    ASSERT_TRUE(exchange.Duplicate(1, source, 1000));
    copies << exchange.ImportedKeys.value(0);
  }
  ASSERT_TRUE(exchange.Duplicate(1, copies[0], 1000));
  copies << exchange.ImportedKeys.value(0);
  const QStringList expected{"Duplicate Revision 2", "Duplicate Revision 2", "Duplicate Duplicate Revision 2"};
  for (int i = 0; i < copies.size(); ++i) {
    const QString where = QStringLiteral(" FROM REVISION WHERE RE_ID = %1").arg(copies[i]);
    EXPECT_EQ(Committed(userPath, "SELECT RE_SHORT_LABEL" + where).toString(), expected[i]);
    EXPECT_EQ(Committed(userPath, "SELECT RE_DATE" + where).toDate(), QDate::currentDate());
    EXPECT_EQ(Committed(userPath, "SELECT PR_ID" + where).toInt(), 1000);
  }
  const QSet<QString> revisionSkip{"RE_SHORT_LABEL", "RE_DATE"};
  EXPECT_EQ(Canonical(1, copies[1], revisionSkip), Canonical(1, 1200, revisionSkip));

  // A label at its column's width is cut, not refused.
  Exec(userPath, {QStringLiteral("UPDATE REVISION SET RE_SHORT_LABEL = '%1' WHERE RE_ID = 2100").arg(QString(50, 'x'))});
  ASSERT_TRUE(exchange.Duplicate(1, 2100, 2000));
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT RE_SHORT_LABEL FROM REVISION WHERE RE_ID = %1").arg(exchange.ImportedKeys.value(0)))
                .toString(),
            ("Duplicate " + QString(50, 'x')).left(50));
}

// The older format holds only its columns and no press-fitted pieces; its import goes through
// the upgrade on the private copy, and the chosen file stays as it was.
TEST_F(ExchangeTest, TheOlderFormatIsWrittenWithItsColumnsAndReadThroughTheUpgrade) {
  Connect(dm->IBDatabase_Reference, CreateReferenceDatabase());
  TImportExport exchange;
  const QString file = DataDir() + "old.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatOld, file));
  EXPECT_EQ(Committed(file, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), ExchangeOldVersion);
  EXPECT_EQ(Committed(file, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'LOKRING_RECAP'").toInt(), 0);
  EXPECT_EQ(Committed(file, "SELECT COUNT(*) FROM DRAWING_ITEMS").toInt(), 12);
  // Columns of the older tables only.
  QSet<QString> newer;
  {
    const QString current = DataDir() + "USER_EMPTY";
    TIBDatabase a, b;
    TIBTransaction ta(&a), tb(&b);
    a.SetDefaultTransaction(&ta);
    b.SetDefaultTransaction(&tb);
    Connect(&a, current);
    Connect(&b, file);
    auto columns = [](TIBDatabase* db) {
      QSet<QString> out;
      TIBSQL q(db);
      q.SetSQL("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
      for (q.ExecQuery(); !q.Eof(); q.Next()) out << q.Fields(0).AsString();
      return out;
    };
    newer = columns(&a) - columns(&b);
    ta.Commit();
    tb.Commit();
  }
  EXPECT_TRUE(newer.contains("DI_MULTIKIT"));
  const QByteArray before = FileHash(file);

  ASSERT_TRUE(exchange.Import(0, 1, false, file));
  EXPECT_EQ(FileHash(file), before);
  const int copy = exchange.ImportedKeys.value(0);
  // What the upgrade itself fills in is left out of the comparison with the newer columns.
  QSet<QString> skip = newer + QSet<QString>{"PR_LAST_USED_REVISION", "RE_LAST_USED_STEP", "R3_UNIT"};
  auto source = Canonical(0, 1000, skip);
  source.remove("LOKRING_RECAP");
  auto imported = Canonical(0, copy, skip);
  EXPECT_TRUE(imported.value("LOKRING_RECAP").isEmpty());
  imported.remove("LOKRING_RECAP");
  EXPECT_EQ(imported, source);
  // The upgrade set the press-fitted defaults on every drawing of the copy.
  const QString drawings = QStringLiteral(
      "SELECT COUNT(DISTINCT D.DR_ID) FROM DRAWING D JOIN INDOOR_UNIT_SELECTION I ON I.GR_ID = D.GR_ID "
      "JOIN ROOM R ON R.RO_ID = I.RO_ID JOIN SELECTION S ON S.SE_ID = R.SE_ID JOIN REVISION V ON V.RE_ID = S.RE_ID "
      "WHERE V.PR_ID = %1");
  EXPECT_EQ(Committed(userPath, drawings.arg(copy) + " AND D.DR_USE_LOKRING = 0").toInt(), 4);
  EXPECT_EQ(Committed(userPath, drawings.arg(copy)).toInt(), 4);
}

// A drawing whose tree holds more items than one statement's worth gets every parent back.
TEST_F(ExchangeTest, ALargeItemTreeKeepsEveryParent) {
  QStringList s;
  for (int i = 0; i < 1200; ++i)
    s << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, DI_X) VALUES (%1, 1130, %2, %3)")
             .arg(5000 + i)
             .arg(i == 0 ? QStringLiteral("1140") : QString::number(5000 + (i - 1) / 2))
             .arg(i);
  Exec(userPath, s);
  TImportExport exchange;
  ASSERT_TRUE(exchange.Duplicate(1, 1100, 1000));
  const QSet<QString> skip{"RE_SHORT_LABEL", "RE_DATE", "RE_LAST_USED_STEP"};
  const auto copy = Canonical(1, exchange.ImportedKeys.value(0), skip);
  EXPECT_EQ(copy.value("DRAWING_ITEMS").size(), 1206);
  EXPECT_EQ(copy, Canonical(1, 1100, skip));
}

// A failure half-way leaves nothing of the import behind, and work pending in the user
// transaction before it stays.
TEST_F(ExchangeTest, AnImportThatFailsHalfWayLeavesNothing) {
  TImportExport exchange;
  const QString file = DataDir() + "project.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, file));
  Exec(userPath, {"CREATE EXCEPTION QV_INJECTED 'injected failure'",
                  "CREATE TRIGGER QV_FAIL FOR LOKRING_RECAP BEFORE INSERT AS BEGIN EXCEPTION QV_INJECTED; END"});
  const auto before = Fingerprint();
  project->OpenProject(2000);
  project->IBQuery_Project->Edit();
  project->IBQuery_Project->FieldByName("PR_CITY")->SetAsString("pending");
  project->IBQuery_Project->Post();
  try {
    (void)exchange.Import(0, 1, false, file);  // raises
    ADD_FAILURE() << "no error";
  } catch (const EProcess_Error& e) {
    // The trigger's refusal said as its cause; its own words ("injected failure") only in the log.
    EXPECT_EQ(e.Message(), "Import process failed during import of LOKRING_RECAP\nThe database refused a value: it is "
                           "outside the allowed values, too long, missing or already used.");
  }
  dm->IBTransaction_User->CommitRetaining();
  auto after = Fingerprint();
  EXPECT_NE(after["PROJECT"], before["PROJECT"]);  // the pending edit
  EXPECT_EQ(Committed(userPath, "SELECT PR_CITY FROM PROJECT WHERE PR_ID = 2000").toString(), "pending");
  after.remove("PROJECT");
  auto expected = before;
  expected.remove("PROJECT");
  EXPECT_EQ(after, expected);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM PROJECT").toInt(), 2);
}

// The system asks the program to end in the middle of an export or an import (its progress is
// answered "stop" at the fourth table): the export leaves no file, the import takes back every
// row it had copied, and what the user had pending stays as it was.
TEST_F(ExchangeTest, TheSystemEndingThemStopsAnExportAndAnImportWithNothingStored) {
  struct StopAt : TCoreServices {
    int at = 3;
    QStringList texts;
    int highest = -1;
    TCoreServices* before = SetCoreServices(this);
    ~StopAt() override { SetCoreServices(before); }
    void BeginProgress(const QString& text, int) override { texts << text; }
    bool Progress(int position) override {
      highest = std::max(highest, position);
      return position < at;
    }
  };
  TImportExport exchange;
  const QString file = DataDir() + "project.qpr";
  {
    StopAt stop;
    EXPECT_THROW((void)exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, DataDir() + "stopped.qpr"), EAbort);
    EXPECT_FALSE(QFile::exists(DataDir() + "stopped.qpr"));
    EXPECT_EQ(stop.texts, QStringList{"Exporting the project\u2026"});
    EXPECT_EQ(stop.highest, 3);
  }
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, file));
  const auto before = Fingerprint();
  StopAt stop;
  EXPECT_THROW((void)exchange.Import(0, 1, false, file), EAbort);
  EXPECT_EQ(stop.texts, QStringList{"Importing the project\u2026"});
  EXPECT_EQ(stop.highest, 3);
  dm->IBTransaction_User->CommitRetaining();
  EXPECT_EQ(Fingerprint(), before);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM PROJECT").toInt(), 2);
}

// The user database's connection ended by the server in the middle of an import: the message
// says so, in the program's words.
TEST_F(ExchangeTest, AConnectionLostMidImportIsSaid) {
  TImportExport exchange;
  const QString file = DataDir() + "project.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, file));
  // The first press-fitted piece ends the importing connection from another one.
  Exec(userPath, {QStringLiteral("CREATE TRIGGER QV_CUT FOR LOKRING_RECAP BEFORE INSERT AS BEGIN "
                                 "EXECUTE STATEMENT 'DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ' || CURRENT_CONNECTION "
                                 "WITH AUTONOMOUS TRANSACTION ON EXTERNAL '%1' AS USER 'SYSDBA'; END")
                      .arg(userPath)});
  QString message;
  try {
    (void)exchange.Import(0, 1, false, file);  // raises
  } catch (const EExchangeError& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = QString::fromStdString(e.what());
  }
  EXPECT_EQ(message, "Import process failed during import of LOKRING_RECAP\n"
                     "The connection to the database server was lost: nothing of this operation was kept.");
  try {
    dm->IBDatabase_User->Close();
  } catch (...) {  // the connection is gone
  }
}

// Each bad file is refused with its message before anything is written.
TEST_F(ExchangeTest, BadFilesAreRefusedAndTheUserDatabaseStaysAsItWas) {
  TImportExport exchange;
  const QString good = DataDir() + "good.qpr";
  ASSERT_TRUE(exchange.ExportToFile(0, 1000, ExchangeFormatCurrent, good));
  const QString revisionFile = DataDir() + "revision.qpr";
  ASSERT_TRUE(exchange.ExportToFile(1, 1100, ExchangeFormatCurrent, revisionFile));
  QFile goodFile(good);
  ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
  const QByteArray goodBytes = goodFile.readAll();
  goodFile.close();

  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(DataDir() + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return f.fileName();
  };
  auto altered = [&](const QString& name, const QStringList& statements) {
    const QString path = write(name, goodBytes);
    Exec(path, statements);
    return path;
  };
  const QString notDatabase = write("text.qpr", "This is a letter, not a database.\n");
  const QString truncated = write("truncated.qpr", goodBytes.left(goodBytes.size() / 3));
  const QString otherSchema = CreateReferenceDatabase("other.qpr");
  const QString extraTrigger =
      altered("trigger.qpr", {"CREATE TRIGGER QV_OWN FOR PROJECT BEFORE UPDATE AS BEGIN NEW.PR_CITY = 'x'; END"});
  const QString changedTrigger = altered(
      "changed.qpr", {"ALTER TRIGGER TRIG_LOKRING_RECAP_GenId AS BEGIN NEW.LR_ID = GEN_ID(LOKRING_RECAP_ID, 2); END"});
  const QString procedure = altered("procedure.qpr", {"CREATE PROCEDURE QV_OWN AS BEGIN END"});
  const QString connectTrigger = altered(
      "connect.qpr", {"CREATE TRIGGER QV_ON_CONNECT ON CONNECT AS BEGIN UPDATE PROJECT SET PR_CITY = 'changed'; END"});

  // A newer program's file; its version written with one more digit, so that only its numbers
  // tell it is newer.
  TFileVersion own;
  ASSERT_TRUE(ReadVersionText(manager->ExeVersion, own));
  const QString newerVersion = QString::asprintf("%07d.%06d.%06d.%06d", own.Major + 1000, own.Minor, own.Release, own.Build);
  const QString setVersion = "UPDATE PARAMETERS SET PA_SHORT_NAME = '%1' WHERE PA_CODE = 'version'";
  const QString newer = altered("newer.qpr", {setVersion.arg(newerVersion)});
  const QString notAVersion = altered("abc.qpr", {setVersion.arg("abc")});
  // Rows whose owners were taken out with the file's keys.
  const QString roomsWithoutSelection = altered(
      "orphan-rooms.qpr", {"ALTER TABLE ROOM DROP CONSTRAINT FK_ROOM_SELECTION", "DELETE FROM SELECTION WHERE SE_ID = 1101"});
  const QString revisionsWithoutProject =
      altered("orphan-revisions.qpr", {"UPDATE REVISION SET PR_ID = 999 WHERE RE_ID = 1200"});
  const QString strayGrouping = altered("stray-grouping.qpr", {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME) VALUES (777, 'stray')"});
  const QString failingColumn = altered("computed.qpr", {"ALTER TABLE ROOM ADD QV_RATIO COMPUTED BY (RO_ID / 0)"});
  // Columns changed outside the program: one widened, holding a value this program cannot hold,
  // and one retyped.
  const QString widened = altered("widened.qpr", {"ALTER TABLE PROJECT ALTER COLUMN PR_CITY TYPE VARCHAR(500)",
                                                  "UPDATE PROJECT SET PR_CITY = LPAD('', 400, 'x')"});
  const QString retyped = altered("retyped.qpr", {"ALTER TABLE ROOM ALTER COLUMN RO_VOLUME TYPE VARCHAR(40)"});
  QFile::copy(revisionFile, DataDir() + "orphan-lines.qpr");
  const QString linesWithoutRoom = DataDir() + "orphan-lines.qpr";
  Exec(linesWithoutRoom, {"ALTER TABLE INDOOR_UNIT_SELECTION DROP CONSTRAINT FK_INDOOR_UNIT_SELECTION_ROOM",
                          "UPDATE INDOOR_UNIT_SELECTION SET RO_ID = 999 WHERE IS_ID = 1120"});

  const QString notQuarvelon = "This file is not a Quarvelon file.\n";
  const QString notWhole =
      "This file is damaged: some of its rows belong to no project or revision in it. Nothing was imported.\n";
  struct Case {
    const char* what;
    QString file;
    int level;
    QString message;
  } cases[] = {
      {"not a database", notDatabase, 0, notQuarvelon + notDatabase},
      {"truncated", truncated, 0, notQuarvelon + truncated},
      {"another schema", otherSchema, 0, notQuarvelon + otherSchema},
      {"an extra trigger", extraTrigger, 0, notQuarvelon + extraTrigger},
      {"a schema trigger changed", changedTrigger, 1, notQuarvelon + changedTrigger},
      {"a procedure", procedure, 0, notQuarvelon + procedure},
      {"a database trigger", connectTrigger, 1, notQuarvelon + connectTrigger},
      {"a revision file as a project", revisionFile, 0, "There is no project in this file."},
      {"a missing file", DataDir() + "missing.qpr", 0, "File " + DataDir() + "missing.qpr not found."},
      {"a folder", DataDir().chopped(1), 0, DataDir().chopped(1) + " is a folder. Choose a file."},
      {"a newer version", newer, 0,
       QString("This file was written by a newer version of the program (%1.%2.%3.%4) than this one (%5). Nothing was "
               "imported: install the newer version to import it.\n")
               .arg(own.Major / 1000 + 1)
               .arg(own.Minor / 100)
               .arg(own.Release / 10)
               .arg(own.Build)
               .arg(manager->DisplayVersion) +
           newer},
      {"a version that is none", notAVersion, 1,
       "The version written in this file (abc) cannot be read. Nothing was imported.\n" + notAVersion},
      {"rooms without their selection", roomsWithoutSelection, 0, notWhole + roomsWithoutSelection},
      {"a revision without its project", revisionsWithoutProject, 0, notWhole + revisionsWithoutProject},
      {"a grouping of no line", strayGrouping, 1, notWhole + strayGrouping},
      {"a line without its room", linesWithoutRoom, 1, notWhole + linesWithoutRoom},
      {"a widened column", widened, 0,
       "This file was changed outside the program: these columns do not have the type this program gives them: "
       "PROJECT.PR_CITY VARCHAR(500) (VARCHAR(200)). Nothing was imported.\n" + widened},
      {"a retyped column", retyped, 0,
       "This file was changed outside the program: these columns do not have the type this program gives them: "
       "ROOM.RO_VOLUME VARCHAR(40) (DOUBLE PRECISION). Nothing was imported.\n" + retyped},
      {"a value the engine cannot compute", failingColumn, 0,
       "A value in this file cannot be read: the file is damaged. Nothing was imported.\n" + failingColumn},
  };
  const auto before = Fingerprint();
  for (const Case& c : cases) {
    const QByteArray fileBefore = FileHash(c.file);
    QString message;
    bool result = true;
    try {
      result = exchange.Import(c.level, c.level == 0 ? 1 : 2000, false, c.file);
    } catch (const EExchangeError& e) {
      message = e.Message();
      result = false;
    }
    EXPECT_FALSE(result) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(FileHash(c.file), fileBefore) << c.what;
    if (dm->IBTransaction_User->InTransaction()) dm->IBTransaction_User->CommitRetaining();
    EXPECT_EQ(Fingerprint(), before) << c.what;
  }
  // The private copies are gone.
  EXPECT_TRUE(QDir(PrivateTempDir()).entryList({"YBX*"}, QDir::Files).isEmpty());
  // The good file, for comparison, goes in.
  EXPECT_TRUE(exchange.Import(0, 1, false, good));
}

}  // namespace
}  // namespace qvtest
