#include "platform/sys/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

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

// A lock file left by a process that is gone does not block the next start.
TEST(System, SingleInstanceTakesOverALockOfADeadProcess) {
  const QString name = QStringLiteral("qv-test-stale-%1").arg(CurrentProcessId());
  QProcess holder;
  holder.start("/bin/sh", {"-c", "echo $$; sleep 30"});
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  const qint64 deadPid = holder.readLine().trimmed().toLongLong();
  holder.kill();
  holder.waitForFinished();
  QFile lock(TempDir() + name + ".lock");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(QByteArray::number(deadPid) + "\nsh\n" + HostName().toUtf8() + "\n");
  lock.close();
  SingleInstance instance;
  EXPECT_TRUE(instance.Acquire(name));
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
