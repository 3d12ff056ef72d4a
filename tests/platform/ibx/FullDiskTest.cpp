// The embedded engine's lock files on a disk that fills. The engine makes them sparse and maps
// them: the first touch of a page the disk has no room for would kill the process (SIGBUS). An
// attachment where the disk has no room for them is refused, saying so; one made while there was
// room has them whole on the disk, so that a disk that fills afterwards fails a write with the
// system's "No space left on device", and the database stays sound. In a mount namespace of the
// test's own, where the lock folder and the database lie on one tiny disk.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/TestNamespace.h"

namespace {

qint64 freeBytes(const QString& folder) {
  struct statvfs disk {};
  return ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 ? qint64(disk.f_bavail) * qint64(disk.f_frsize)
                                                                       : -1;
}

// The disk's room taken, then `room` bytes given back from the filler's end.
void leaveRoom(const QString& disk, qint64 room) {
  QFile filler(disk + QStringLiteral("/filler"));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
  const QByteArray block(4096, 'f');
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  filler.close();
  ASSERT_TRUE(filler.resize(qMax<qint64>(0, filler.size() - room)));
}

// One statement in a transaction of its own; `parameter` is :DATA.
void run(TIBDatabase& db, const QString& sql, const QVariant& parameter = QVariant()) {
  TIBTransaction transaction(&db);
  TIBSQL q(&db);
  q.SetTransaction(&transaction);
  transaction.StartTransaction();
  q.SetSQL(sql);
  if (parameter.isValid()) q.ParamByName(QStringLiteral("DATA")).SetValue(parameter);
  q.ExecQuery();
  q.Close();
  transaction.Commit();
}

void open(TIBDatabase& db, const QString& path) {
  db.SetDatabaseName(path);
  db.Params() = QStringList{QStringLiteral("user_name=sysdba")};
  db.Open();
}

}  // namespace

TEST(EngineFullDisk, AttachmentsAreRefusedWhereTheLockFilesDoNotFitAndTheOthersFailWritesOnly) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status = qvtest::RunTestInNamespace(qvtest::TTestNamespace::Mounts,
                                                "EngineFullDisk.DISABLED_InNamespace", 300000, &output);
  EXPECT_EQ(status, 0) << "exit status " << status << " (-1: killed by a signal)\n" << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] EngineFullDisk.DISABLED_InNamespace")) << output.toStdString();
}

// Where no mount namespace can be made (an unshare that the machine refuses), the test says why,
// once, and skips; with CI set it fails instead, so that CI never passes the full disks unrun.
TEST(EngineFullDisk, WithoutANamespaceItSkipsAndFailsInCI) {
  if (qvtest::NamespaceUnavailableForGood()) GTEST_SKIP() << "a namespace of the tests needs root; this run is not root";
  QTemporaryDir tools;
  ASSERT_TRUE(tools.isValid());
  QFile unshare(tools.filePath(QStringLiteral("unshare")));
  ASSERT_TRUE(unshare.open(QIODevice::WriteOnly));
  unshare.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n");
  unshare.close();
  ASSERT_TRUE(unshare.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  const struct {
    const char* name;
    bool ci;
    int status;
    const char* says;
  } cases[] = {
      {"on a machine of its own", false, 0, "[  SKIPPED ]"},
      {"in CI", true, 1, "cannot run here, which CI does not accept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_TEST_TOOLS_DIR"), tools.path());
    if (c.ci) env.insert(QStringLiteral("CI"), QStringLiteral("1"));
    else env.remove(QStringLiteral("CI"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=EngineFullDisk.AttachmentsAreRefused*")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), c.status) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String(c.says))) << output.toStdString();
    // The option once, then the tool's own reason.
    EXPECT_TRUE(output.contains(
        QStringLiteral("unshare -m does not work here: unshare: unshare failed: Operation not permitted")))
        << output.toStdString();
  }
}

TEST(EngineFullDisk, DISABLED_InNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString disk = dir.filePath(QStringLiteral("disk"));
  ASSERT_TRUE(QDir().mkpath(disk));
  QString error;
  ASSERT_TRUE(qvtest::MountTinyDisk(disk, 32 * 1024, &error)) << error.toStdString();
  const auto detach = qScopeGuard([&] { qvtest::DetachMount(disk); });
  // The engine of this process, not yet loaded, takes its lock folder from here.
  const QString lock = disk + QStringLiteral("/lock");
  ASSERT_TRUE(QDir().mkpath(lock));
  qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
  const QString path = disk + QStringLiteral("/test.fdb");

  // Made while there is room: a table of some 600 pages, whose reading takes as many page locks.
  {
    TIBDatabase db;
    db.SetDatabaseName(path);
    db.Params() = QStringList{QStringLiteral("user_name=sysdba"), QStringLiteral("page_size=8192")};
    db.CreateDatabase();
    run(db, QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(4000))"));
    run(db, QStringLiteral("CREATE TABLE B (DATA BLOB SUB_TYPE 0)"));
    TIBSQL q(&db);
    TIBTransaction transaction(&db);
    q.SetTransaction(&transaction);
    transaction.StartTransaction();
    q.SetSQL(QStringLiteral("INSERT INTO T (ID, TXT) VALUES (:ID, :TXT)"));
    for (int id = 1; id <= 1200; ++id) {
      q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
      q.ParamByName(QStringLiteral("TXT")).SetAsString(QString(4000, QChar(u'a' + id % 26)));
      q.ExecQuery();
    }
    q.Close();
    transaction.Commit();
    db.Close();
  }

  // Too little room for a lock table, or room for the attachment's check but not for its files
  // whole: refused, the disk named, nothing left attached.
  const struct {
    const char* what;
    qint64 room;
  } refusals[] = {{"no room for a lock table", 512 * 1024}, {"room for a lock table but not for all its files", 1536 * 1024}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    ASSERT_NO_FATAL_FAILURE(leaveRoom(disk, refusal.room));
    TIBDatabase db;
    try {
      open(db, path);
      ADD_FAILURE() << "attached with " << freeBytes(disk) << " bytes free";
    } catch (const EIBDiskFull& e) {
      EXPECT_EQ(e.Folder(), lock);
      EXPECT_TRUE(e.IsDiskFull());
    }
    EXPECT_FALSE(db.Connected());
    QFile::remove(disk + QStringLiteral("/filler"));
  }

  // Attached with room: its lock files are whole on the disk.
  TIBDatabase db;
  open(db, path);
  for (const QFileInfo& file : QDir(lock).entryInfoList(QDir::Files)) {
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &status), 0);
    EXPECT_GE(qint64(status.st_blocks) * 512, qint64(status.st_size)) << file.fileName().toStdString();
  }
  // The disk fills: reading the whole table (its page locks) goes on; a write that needs room
  // fails, saying the disk is full, and changes nothing.
  ASSERT_NO_FATAL_FAILURE(leaveRoom(disk, 0));
  ASSERT_EQ(freeBytes(disk), 0);
  {
    TIBTransaction transaction(&db);
    TIBSQL q(&db);
    q.SetTransaction(&transaction);
    transaction.StartTransaction();
    q.SetSQL(QStringLiteral("SELECT COUNT(*), SUM(CHAR_LENGTH(TXT)) FROM T"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).Value().toInt(), 1200);
    EXPECT_EQ(q.Fields(1).Value().toLongLong(), 1200LL * 4000);
    q.Close();
    transaction.Commit();
  }
  try {
    run(db, QStringLiteral("INSERT INTO B (DATA) VALUES (:DATA)"), QByteArray(4 << 20, 'x'));
    ADD_FAILURE() << "4 MB written on a full disk";
  } catch (const EIBError& e) {
    EXPECT_TRUE(e.IsDiskFull()) << e.what();
    EXPECT_TRUE(e.SystemErrors().contains(ENOSPC)) << e.what();
  }
  db.Close();
  QFile::remove(disk + QStringLiteral("/filler"));
  open(db, path);
  run(db, QStringLiteral("INSERT INTO B (DATA) VALUES (:DATA)"), QByteArray(16, 'y'));
  TIBSQL count(&db);
  TIBTransaction transaction(&db);
  count.SetTransaction(&transaction);
  transaction.StartTransaction();
  count.SetSQL(QStringLiteral("SELECT COUNT(*), (SELECT COUNT(*) FROM T) FROM B"));
  count.ExecQuery();
  EXPECT_EQ(count.Fields(0).Value().toInt(), 1) << "only the write made with room";
  EXPECT_EQ(count.Fields(1).Value().toInt(), 1200);
  count.Close();
  transaction.Commit();
  db.Close();
}
