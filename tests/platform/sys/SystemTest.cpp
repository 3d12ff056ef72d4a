#include "platform/sys/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <functional>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/sys/Processes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/KillAtCall.h"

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

QByteArray readAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// Every way of writing a file, on a disk that takes only the first 64 KiB of one: each says why,
// leaves the earlier file as it was and nothing beside it; with room, each writes the whole file.
TEST(System, FilesAreWrittenWholeOrNotAtAll) {
  QTemporaryDir dir;
  const QString target = dir.filePath("list.txt"), source = dir.filePath("source.bin");
  QByteArray content;
  for (int i = 0; content.size() < 202000; ++i) content += QByteArray::number(i) + ';';
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
  }
  const struct {
    const char* way;
    std::function<bool(QString*)> write;
  } ways[] = {
      {"parts", [&](QString* why) { return WriteWholeFile(target, {content.left(1000), content.mid(1000)}, why); }},
      {"scratch parts",
       [&](QString* why) {
         return WriteWholeFile(target, {content.left(1000), content.mid(1000)}, why, TFileAccess::AsUmask,
                               TFileDurability::Scratch);
       }},
      {"scratch stream moved back to its start",
       [&](QString* why) {
         TWholeFile f(target, TFileAccess::AsUmask, TFileDurability::Scratch);
         if (f.Open()) {
           f.write(QByteArray(1000, 'x'));
           f.write(content.mid(1000));
           if (f.seek(0)) f.write(content.left(1000));
         }
         return f.Commit(why);
       }},
      {"copy", [&](QString* why) { return CopyWholeFile(source, target, why); }},
      {"stream whose writer looks at no count",
       [&](QString* why) {
         TWholeFile f(target);
         if (f.Open())
           for (qsizetype at = 0; at < content.size(); at += 4000) f.write(content.mid(at, 4000));
         EXPECT_EQ(f.BytesOffered(), content.size());
         return f.Commit(why);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    ASSERT_TRUE(WriteWholeFile(target, {"the earlier file"}));
    QString why;
    {
      const qvtest::TFileSizeLimit disk(64 * 1024);
      ASSERT_TRUE(disk.IsSet());
      EXPECT_FALSE(way.write(&why));
    }
    EXPECT_EQ(why, qt_error_string(EFBIG));
    EXPECT_EQ(readAll(target), QByteArray("the earlier file"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"list.txt", "source.bin"}));
    why = "unchanged";
    EXPECT_TRUE(way.write(&why));
    EXPECT_EQ(why, "unchanged");
    EXPECT_EQ(readAll(target), content);
  }
}

// A file the program keeps is forced to the disk before it takes its name, and its folder after; a
// scratch file (read back in the same run, then deleted) is written whole as well, but never
// waits for the disk. Counted in a child process, whose every call is seen.
TEST(System, OnlyFilesThatAreKeptAreForcedToTheDisk) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath("written.bin");
  const QByteArray content(300000, 'q');
  const struct {
    const char* what;
    TFileDurability durability;
    bool synced;
  } cases[] = {{"kept", TFileDurability::Durable, true}, {"scratch", TFileDurability::Scratch, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(replacing ? "over an earlier file" : "new");
      QFile::remove(target);
      if (replacing) {
        ASSERT_TRUE(WriteWholeFile(target, {"earlier"}));
      }
      const qvtest::TKillAtCall run = qvtest::RunKilledAtCall(
          [&] { return WriteWholeFile(target, {content.left(7), content.mid(7)}, nullptr, TFileAccess::AsUmask,
                                      c.durability)
                           ? 0
                           : 1; },
          0, qvtest::TKillMoments::Syncs);
      ASSERT_TRUE(run.Traced);
      EXPECT_EQ(run.ExitCode, 0);
      EXPECT_EQ(run.Calls > 0, c.synced) << run.Calls << " calls";
      EXPECT_EQ(readAll(target), content);
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"written.bin"});
    }
  }
}

// What cannot be begun says why too, and an unfinished file never replaces the earlier one.
TEST(System, WholeFileThatCannotBeMadeOrIsLeftUnfinished) {
  QTemporaryDir dir;
  QString why;
  EXPECT_FALSE(WriteWholeFile(dir.filePath("no/such/folder/x.txt"), {"x"}, &why));
  EXPECT_EQ(why, qt_error_string(ENOENT));
  EXPECT_FALSE(CopyWholeFile(dir.filePath("missing"), dir.filePath("x.txt"), &why));
  EXPECT_TRUE(why.startsWith(dir.filePath("missing") + ": ")) << why.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.txt")));

  const QString target = dir.filePath("kept.txt");
  ASSERT_TRUE(WriteWholeFile(target, {"kept"}));
  for (const TFileDurability durability : {TFileDurability::Durable, TFileDurability::Scratch}) {
    {
      TWholeFile f(target, TFileAccess::AsUmask, durability);
      ASSERT_TRUE(f.Open());
      EXPECT_EQ(f.write("new"), 3);
    }  // never committed
    EXPECT_EQ(readAll(target), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
  }
  EXPECT_FALSE(WriteWholeFile(dir.filePath("no/such/folder/y.txt"), {"y"}, &why, TFileAccess::AsUmask,
                              TFileDurability::Scratch));
  EXPECT_EQ(why, qt_error_string(ENOENT));
}

}  // namespace

namespace {
mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
}  // namespace

// A new file takes the umask, or its owner's read and write only when it is to be private; a
// file written over keeps its mode, and its owner and group when the writer may give them (a
// program run as root edits an account's file and leaves it the account's).
TEST(System, WholeFilesKeepTheOwnerAndModeOfTheFileTheyReplace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const mode_t umask = ::umask(022);
  const auto restore = qScopeGuard([&] { ::umask(umask); });
  const struct {
    const char* what;
    TFileAccess access;
    mode_t made;
  } cases[] = {{"as the umask", TFileAccess::AsUmask, 0644}, {"its owner's only", TFileAccess::OwnerOnly, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = dir.filePath(QString::fromLatin1(c.what));
    ASSERT_TRUE(WriteWholeFile(file, {"first"}, nullptr, c.access));
    EXPECT_EQ(modeOf(file), c.made);
    for (const mode_t kept : {mode_t(0640), mode_t(0604), mode_t(0600)}) {
      ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), kept), 0);
      ASSERT_TRUE(WriteWholeFile(file, {"again"}, nullptr, c.access));
      EXPECT_EQ(modeOf(file), kept);
    }
  }
  if (::geteuid() != 0) return;  // giving a file to another account needs root
  const QString file = dir.filePath("theirs");
  ASSERT_TRUE(WriteWholeFile(file, {"first"}, nullptr, TFileAccess::OwnerOnly));
  ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
  QString why;
  ASSERT_TRUE(WriteWholeFile(file, {"second"}, &why, TFileAccess::OwnerOnly)) << why.toStdString();
  EXPECT_EQ(QFileInfo(file).ownerId(), 65534u);
  EXPECT_EQ(QFileInfo(file).groupId(), 65534u);
  EXPECT_EQ(modeOf(file), mode_t(0600));
}
