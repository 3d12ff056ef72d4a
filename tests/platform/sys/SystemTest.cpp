#include "platform/sys/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "platform/sys/Processes.h"

using namespace sys;

namespace {

TEST(System, FoldersEndWithASlash) {
  EXPECT_TRUE(TempDir().endsWith('/'));
  EXPECT_TRUE(QFileInfo(TempDir()).isDir());
  EXPECT_TRUE(DocumentsDir().endsWith('/'));
  EXPECT_FALSE(HostName().isEmpty());
}

// Every missing level is made; what cannot be made says which level failed and why.
TEST(System, MakeFolderMakesEveryLevelOrSaysWhy) {
  QTemporaryDir dir;
  const QString root = dir.path();
  QFile file(root + "/file");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const struct {
    const char* path;
    bool made;
    QString why;
  } cases[] = {
      {"/a/b/c", true, {}},
      {"/a/b/c/", true, {}},  // already there
      {"/a/../d", true, {}},
      {"/file", false, qt_error_string(ENOTDIR)},
      {"/file/sub/deeper", false, root + "/file: " + qt_error_string(ENOTDIR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    QString why = "unchanged";
    EXPECT_EQ(MakeFolder(root + c.path, &why), c.made);
    EXPECT_EQ(QFileInfo(root + c.path).isDir(), c.made);
    EXPECT_EQ(why, c.made ? QString("unchanged") : c.why);
  }
  QString why;
  EXPECT_FALSE(MakeFolder("", &why));
  EXPECT_EQ(why, qt_error_string(ENOENT));
}

TEST(System, UniqueTempFilesAreNewAndCarryThePrefix) {
  const QString a = UniqueTempFileName("YBX");
  const QString b = UniqueTempFileName("YBX");
  ASSERT_FALSE(a.isEmpty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(QFileInfo(a).fileName().startsWith("YBX")) << a.toStdString();
  EXPECT_TRUE(QFileInfo(a).isFile());
  EXPECT_EQ(QFileInfo(a).path() + '/', TempDir());
  QFile::remove(a);
  QFile::remove(b);
}

TEST(System, SingleInstanceLockIsHeldUntilReleased) {
  const QString name = QStringLiteral("qv-test-%1").arg(CurrentProcessId());
  auto first = std::make_unique<SingleInstance>();
  ASSERT_TRUE(first->Acquire(name));
  SingleInstance second;
  EXPECT_FALSE(second.Acquire(name));
  first.reset();
  EXPECT_TRUE(second.Acquire(name));
}

// The lock is the open file's: a holder that dies, however, leaves nothing that blocks the next
// start, and the file lies in the user's runtime folder, not in the shared temporary folder.
TEST(System, SingleInstanceEndsWithItsHolderProcess) {
  const QString name = QStringLiteral("qv-test-holder-%1").arg(CurrentProcessId());
  SingleInstance probe;
  const QString file = probe.LockFileName(name);
  EXPECT_TRUE(file.startsWith(RuntimeDir())) << file.toStdString();
  EXPECT_NE(QFileInfo(file).path() + '/', TempDir()) << file.toStdString();
  QProcess holder;
  // One process from the lock to its end (no fork), so killing it ends every holder of the file.
  holder.start("flock", {"--no-fork", "--nonblock", file, "sh", "-c", "echo held; exec sleep 30"});
  ASSERT_TRUE(holder.waitForReadyRead(5000)) << "flock(1) from util-linux runs the holder";
  EXPECT_FALSE(probe.Acquire(name)) << "a second copy ends at once";
  holder.kill();  // SIGKILL: no clean-up runs in the holder
  holder.waitForFinished();
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_TRUE(probe.Acquire(name)) << "a crashed copy's lock is gone";
}

TEST(System, SingleInstanceLocksArePerUserRuntimeFolder) {
  // Two users have two runtime folders: each one's program holds its own lock.
  QTemporaryDir a, b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  const QString name = QStringLiteral("qv-test-user-%1").arg(CurrentProcessId());
  SingleInstance first, second, again;
  qputenv("XDG_RUNTIME_DIR", a.path().toLocal8Bit());
  EXPECT_EQ(RuntimeDir(), a.path() + '/');
  ASSERT_TRUE(first.Acquire(name));
  EXPECT_FALSE(again.Acquire(name));
  qputenv("XDG_RUNTIME_DIR", b.path().toLocal8Bit());
  EXPECT_TRUE(second.Acquire(name));
  EXPECT_TRUE(QFileInfo::exists(b.filePath(name + ".lock")));
  qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(System, ShellOpenUsesTheInstalledOpener) {
  QStringList opened;
  SetShellOpener([&](const QString& path) {
    opened << path;
    return path != "refused";
  });
  EXPECT_TRUE(ShellOpen("/tmp/a document.pdf"));
  EXPECT_FALSE(ShellOpen("refused"));
  SetShellOpener({});
  EXPECT_EQ(opened, QStringList({"/tmp/a document.pdf", "refused"}));
  EXPECT_FALSE(ShellOpen(QString()));
}

TEST(Processes, ListsThisProcessWithItsExecutable) {
  const auto list = ListProcesses();
  const auto self = std::find_if(list.begin(), list.end(), [](const ProcessEntry& e) { return e.pid == CurrentProcessId(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->exeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(self->uid, CurrentUserId());
}

// An ended child is gone even while it waits to be reaped.
TEST(Processes, ExistsWhileRunningAndSignalsEndIt) {
  QProcess child;
  child.start("/bin/sleep", {"30"});
  ASSERT_TRUE(child.waitForStarted());
  const qint64 pid = child.processId();
  EXPECT_TRUE(ProcessExists(pid));
  EXPECT_TRUE(SendSignal(pid, SIGTERM));
  for (int i = 0; i < 5000 && ProcessExists(pid); ++i) QThread::msleep(1);
  EXPECT_FALSE(ProcessExists(pid));
  child.waitForFinished();
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(ProcessExists(0));
  EXPECT_FALSE(SendSignal(0, SIGTERM));
}

}  // namespace
