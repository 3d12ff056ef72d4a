#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/KillAtCall.h"

extern char** environ;

namespace {

// The programs a traced child starts make calls of the kinds that count; they run as they would
// untraced (a call of an untraced process under the child's filter would fail instead), and are not
// counted: only the child's own call is. A program still running when the child is killed (here
// one that waits for the child's end) is served until it ends.
TEST(KillAtCall, ProgramsTheChildStartsMakeTheirCallsUncounted) {
  const struct {
    const char* what;
    qvtest::TKillMoments moments;
  } cases[] = {{"naming", qvtest::TKillMoments::Naming},
               {"syncs", qvtest::TKillMoments::Syncs},
               {"disk writes", qvtest::TKillMoments::DiskWrites}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(killed ? "killed at the child's call" : "not killed");
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      for (const char* name : {"program", "own"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
      }
      // The program renames its file and forces it to the disk, then says it got that far.
      // Killed, the child is gone before the program begins (it waits, a while at most, for the
      // child's id, its first argument, to go).
      const QByteArray script =
          (killed ? QByteArray("i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; ")
                  : QByteArray()) +
          "cd '" + QFile::encodeName(dir.path()) + "' && mv program renamed && sync renamed && : > done";
      const QByteArray own = QFile::encodeName(dir.filePath("own"));
      const QByteArray ownRenamed = QFile::encodeName(dir.filePath("own renamed"));
      const auto work = [&] {
        if (c.moments == qvtest::TKillMoments::DiskWrites) qvtest::OpenKillWindow();
        const QByteArray self = QByteArray::number(::getpid());
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.constData()),
                        const_cast<char*>("sh"), const_cast<char*>(self.constData()), nullptr};
        pid_t program = 0;
        if (::posix_spawn(&program, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return 2;
        if (!killed) {
          int status = 0;
          if (::waitpid(program, &status, 0) != program || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 3;
        }
        if (c.moments == qvtest::TKillMoments::Naming) return ::rename(own.constData(), ownRenamed.constData()) == 0 ? 0 : 4;
        const int fd = ::open(own.constData(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && ::fsync(fd) == 0 ? 0 : 5;
      };
      const qvtest::TKillAtCall run = qvtest::RunKilledAtCall(work, killed ? 1 : 0, c.moments);
      ASSERT_TRUE(run.Traced);
      EXPECT_EQ(run.Killed, killed);
      if (!killed) {
        EXPECT_EQ(run.ExitCode, 0);
      }
      EXPECT_EQ(run.Calls, 1);
      EXPECT_TRUE(QFileInfo::exists(dir.filePath("done")));
      const QString ownLeft = c.moments == qvtest::TKillMoments::Naming && !killed ? "own renamed" : "own";
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name).join('|').toStdString(),
                QStringList({"done", ownLeft, "renamed"}).join('|').toStdString());
    }
  }
}

}  // namespace
