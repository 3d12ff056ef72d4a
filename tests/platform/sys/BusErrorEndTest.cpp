// The last resort for a mapped file on a disk that filled: the SIGBUS of a page the disk has no
// room for replaces the process by the program armed beforehand, which finds the process's files
// and their locks let go; unarmed, or for a SIGBUS another process sends, the signal keeps its
// default action. The faults run in a mount namespace of the test's own (a tiny disk).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sys/BusErrorEnd.h"
#include "tests/support/TestNamespace.h"

namespace {

using qvtest::TTestNamespace;

// The test `inner` of this program, run in a mount namespace: its exit status (-1 when it died
// of a signal) and what it wrote.
int runInNamespace(const char* inner, QString* output) {
  return qvtest::RunTestInNamespace(TTestNamespace::Mounts, QString::fromLatin1(inner), 120000, output);
}

// A page of a file mapped from a disk without room, touched: the kernel's SIGBUS (BUS_ADRERR).
void touchAPageWithoutStorage(const QString& folder) {
  QString error;
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(qvtest::MountTinyDisk(folder, 64, &error)) << error.toStdString();
  {
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/mapped")).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);  // sparse, as the engine makes its lock files
  auto* page = static_cast<volatile char*>(::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(page, MAP_FAILED);
  page[12345] = 1;
}

}  // namespace

TEST(BusErrorEnd, APageWithoutStorageReplacesTheProcessByTheArmedProgram) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  EXPECT_EQ(runInNamespace("BusErrorEnd.DISABLED_ArmedInNamespace", &output), 7) << output.toStdString();
  EXPECT_TRUE(output.contains("replaced; the lock was let go")) << output.toStdString();
  EXPECT_FALSE(output.contains("still running")) << output.toStdString();
}

TEST(BusErrorEnd, DISABLED_ArmedInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A lock the process holds, as the engine holds its files' and the program its single copy's.
  const QString lockFile = dir.filePath(QStringLiteral("held.lock"));
  const int held = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  sys::EndOnBusError(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("flock -n '%1' true && echo 'replaced; the lock was let go'; exit 7").arg(lockFile)});
  ASSERT_NO_FATAL_FAILURE(touchAPageWithoutStorage(dir.filePath(QStringLiteral("disk"))));
  std::printf("still running\n");
}

// Unarmed (and disarmed), the fault ends the process as SIGBUS does; so does a SIGBUS that another
// process sends to an armed one: only a fault starts the program.
TEST(BusErrorEnd, UnarmedOrSentTheSignalKeepsItsDefaultAction) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  for (const char* inner : {"BusErrorEnd.DISABLED_DisarmedInNamespace", "BusErrorEnd.DISABLED_SentInNamespace"}) {
    SCOPED_TRACE(inner);
    QString output;
    EXPECT_EQ(runInNamespace(inner, &output), -1) << output.toStdString();
    EXPECT_FALSE(output.contains("replaced")) << output.toStdString();
    EXPECT_FALSE(output.contains("still running")) << output.toStdString();
  }
}

TEST(BusErrorEnd, DISABLED_DisarmedInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  sys::EndOnBusError(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo replaced; exit 7")});
  sys::StopEndingOnBusError();
  ASSERT_NO_FATAL_FAILURE(touchAPageWithoutStorage(dir.filePath(QStringLiteral("disk"))));
  std::printf("still running\n");
}

TEST(BusErrorEnd, DISABLED_SentInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  sys::EndOnBusError(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo replaced; exit 7")});
  ::kill(::getpid(), SIGBUS);
  std::printf("still running\n");
}
