// The program file as users run it: made and started by an ordinary user, two users at once, a
// crashed copy, and the system's SIGTERM. Each run has a home of its own (data home, runtime
// folder, log) inside a temporary folder; the program runs offscreen with a clean environment.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "tests/support/MuteListener.h"
#include "tests/support/Skips.h"
#include "tests/support/TestNamespace.h"

namespace {

const QString kStarted = QStringLiteral("Started: the main window is shown");

bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return ok;
}

// An ordinary account made with the system's tools for one test and removed afterwards; its home
// lies in the test's temporary folder, never under /home.
class TestUser {
 public:
  explicit TestUser(const QString& homeDir) {
    name_ = QStringLiteral("qvt%1x%2").arg(::getpid()).arg(counter()++);
    QString output;
    if (!run(QStringLiteral("useradd"), {"--no-create-home", "--home-dir", homeDir, "--shell", "/usr/sbin/nologin",
                                         "--user-group", name_},
             &output)) {
      error_ = QStringLiteral("useradd failed: ") + output;
      name_.clear();
      return;
    }
    const passwd* pw = ::getpwnam(name_.toLocal8Bit().constData());
    if (!pw) {
      error_ = QStringLiteral("the new account is unknown");
      return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  ~TestUser() {
    if (!name_.isEmpty()) run(QStringLiteral("userdel"), {name_});
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool Valid() const { return error_.isEmpty(); }
  const QString& Error() const { return error_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  QString name_, error_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A home folder with the program's data home and runtime folder; commands run in it as its
// owner (a test user when given), with only the variables a desktop session would give.
class ProgramHome {
 public:
  ProgramHome(const QString& base, const QString& name, const TestUser* user) : user_(user) {
    home_ = base + '/' + name;
    QDir().mkpath(home_ + QStringLiteral("/run"));
    QFile::setPermissions(home_ + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (user_) run(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(user_->Uid()).arg(user_->Gid()), home_});
  }

  QString DataHome() const { return home_ + QStringLiteral("/data"); }
  // In the working folder, which the first start makes in the new account's documents folder.
  QString LogFile() const { return home_ + QStringLiteral("/Documents/Quarvelon/WorkingDir/Quarvelon.log"); }
  QString Log() const {
    QFile f(LogFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Sets up a process to run the program in this home, as its owner.
  void Prepare(QProcess& p, const QString& program, const QStringList& args) const {
    QStringList envArgs = {"-i",
                           "HOME=" + home_,
                           "PATH=/usr/local/bin:/usr/bin:/bin",
                           "QUARVELON_HOME=" + DataHome(),
                           "XDG_RUNTIME_DIR=" + home_ + "/run",
                           "QT_QPA_PLATFORM=offscreen",
                           program};
    envArgs += args;
    if (user_) {
      // setpriv runs the command in place (no session, no extra process): the process started
      // here is the program itself, so SIGTERM reaches it directly.
      p.setProgram(QStringLiteral("setpriv"));
      p.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(user_->Uid()),
                                 QStringLiteral("--regid=%1").arg(user_->Gid()), "--clear-groups", "env"} +
                     envArgs);
    } else {
      p.setProgram(QStringLiteral("env"));
      p.setArguments(envArgs);
    }
    p.setWorkingDirectory(home_);
    p.setProcessChannelMode(QProcess::MergedChannels);
  }

  // The files the database engine keeps its trace settings in, in the engine's lock folder.
  QStringList EngineTraceFiles() const {
    return QDir(DataHome() + QStringLiteral("/firebird/lock"))
        .entryList({QStringLiteral("fb_trace_*")}, QDir::Files | QDir::Hidden, QDir::Name);
  }

  bool MakeDatabases(QString* output) const {
    QProcess p;
    Prepare(p, QStringLiteral(QV_MAKEDB_EXE), {DataHome()});
    p.start();
    const bool ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = QString::fromLocal8Bit(p.readAll());
    return ok;
  }

  void Start(QProcess& p) const {
    Prepare(p, QStringLiteral(QV_QUARVELON_EXE), {});
    p.start();
  }

  // Waits until the log holds the line `count` times (the program reached its main window).
  bool WaitForLog(const QString& line, int count, QProcess& p, int ms = 120000) const {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      if (Log().count(line) >= count) return true;
      if (p.state() == QProcess::NotRunning) return Log().count(line) >= count;
      QThread::msleep(50);
    }
    return false;
  }

 private:
  const TestUser* user_;
  QString home_;
};

// Ends a started program that a failed check left running, by its own process id.
struct Stopper {
  QProcess& p;
  ~Stopper() {
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(10000);
    }
  }
};

// SIGTERM, then the end within a bounded time; the exit status.
int terminate(QProcess& p, qint64* ms) {
  QElapsedTimer clock;
  clock.start();
  p.terminate();
  if (!p.waitForFinished(20000)) return -1;
  *ms = clock.elapsed();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base_.isValid());
    // Other accounts must reach their homes inside it.
    QFile::setPermissions(base_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup);
  }
  QString Base() const { return base_.path(); }

  void MakeDatabases(const ProgramHome& home) {
    QString output;
    ASSERT_TRUE(home.MakeDatabases(&output)) << output.toStdString();
  }

  void StartAndReachTheMainWindow(const ProgramHome& home, QProcess& p, int startedLines = 1) {
    home.Start(p);
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(home.WaitForLog(kStarted, startedLines, p))
        << "exit " << p.exitCode() << "\n" << p.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  }

  void TerminateAsClose(const ProgramHome& home, QProcess& p) {
    qint64 ms = 0;
    EXPECT_EQ(terminate(p, &ms), 0) << p.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
    EXPECT_LT(ms, 15000);
    EXPECT_TRUE(home.Log().contains("Closing at the system's request (SIGTERM)")) << home.Log().toStdString();
  }

 private:
  QTemporaryDir base_;
};

TEST_F(ProgramRun, SigtermClosesAsCloseDoesAndANewStartFindsEverythingWhole) {
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  MakeDatabases(home);
  QProcess program;
  Stopper stop{program};
  StartAndReachTheMainWindow(home, program);
  TerminateAsClose(home, program);
  // No lock is left and both databases open again.
  QProcess again;
  Stopper stopAgain{again};
  StartAndReachTheMainWindow(home, again, 2);
  TerminateAsClose(home, again);
}

// The engine's per-run trace file goes with the program's clean end: starts do not pile files up in
// the data home, which each attachment goes through.
TEST_F(ProgramRun, CleanEndsLeaveNoTraceFileOfTheEngineBehind) {
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  MakeDatabases(home);
  const QStringList before = home.EngineTraceFiles();
  for (int run = 1; run <= 2; ++run) {
    QProcess program;
    Stopper stop{program};
    StartAndReachTheMainWindow(home, program, run);
    TerminateAsClose(home, program);
    EXPECT_EQ(home.EngineTraceFiles(), before) << "after run " << run;
  }
  EXPECT_FALSE(home.Log().contains("The database engine did not shut down cleanly")) << home.Log().toStdString();
}

TEST_F(ProgramRun, ACrashedCopyLeavesNoLockAndASecondCopyEndsAtOnce) {
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  MakeDatabases(home);
  QProcess first;
  Stopper stopFirst{first};
  StartAndReachTheMainWindow(home, first);

  QProcess second;
  home.Start(second);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(home.Log().count(kStarted), 1) << "the second copy of the same user ended at once";

  first.kill();  // a crash: nothing of the program's own runs
  first.waitForFinished(10000);
  QProcess next;
  Stopper stopNext{next};
  StartAndReachTheMainWindow(home, next, 2);
  TerminateAsClose(home, next);
}

// SIGTERM while start-up waits for a configured server that takes the connection and never
// answers: the program ends at once, with nothing shown, and the next start finds everything
// whole. In a network namespace of the test's own.
TEST(ProgramRunMuteHost, SigtermWhileTheServerIsAwaitedEndsAtOnceInANetworkNamespace) {
  const QString unavailable = qvtest::NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status = qvtest::RunTestInNetNamespace("ProgramRun.DISABLED_SigtermWhileAMuteServerIsAwaited", 600000, &output);
  for (const QString& line : output.split('\n'))
    if (line.startsWith("[ TIMING ]")) std::cout << line.toStdString() << std::endl;
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ProgramRun, DISABLED_SigtermWhileAMuteServerIsAwaited) {
  if (!qvtest::InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  QString error;
  ASSERT_TRUE(qvtest::LoopbackWithAddresses({}, &error)) << error.toStdString();
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  MakeDatabases(home);
  qvtest::MuteListener mute;
  ASSERT_NE(mute.Port(), 0);
  QProcess program;
  Stopper stop{program};
  // The host on the command line, as a workstation's shortcut may give it.
  home.Prepare(program, QStringLiteral(QV_QUARVELON_EXE), {QStringLiteral("127.0.0.1/%1").arg(mute.Port())});
  QElapsedTimer clock;
  clock.start();
  program.start();
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_TRUE(mute.ConnectionWaiting(60000)) << "the start-up never tried the server";
  const qint64 waiting = clock.elapsed();
  qint64 ms = 0;
  EXPECT_EQ(terminate(program, &ms), 0) << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  std::cout << "[ TIMING ] SIGTERM " << waiting << " ms after the start, while the server was awaited: the program ended "
            << ms << " ms later" << std::endl;
  EXPECT_LT(ms, 3000);
  const QString log = home.Log();
  EXPECT_TRUE(log.contains("Start-up ended at the system's request (SIGTERM)")) << log.toStdString();
  EXPECT_FALSE(log.contains(kStarted)) << log.toStdString();
  // Without the host, the next start opens this computer's databases and closes as CLOSE does.
  QProcess again;
  Stopper stopAgain{again};
  StartAndReachTheMainWindow(home, again);
  TerminateAsClose(home, again);
}

// SIGTERM while start-up shows that the server does not answer and this computer's databases
// are used instead: the message does not hold the end, which is the clean one of start-up.
TEST(ProgramRunMuteHost, SigtermWhileTheFallBackMessageShowsEndsCleanlyInANetworkNamespace) {
  const QString unavailable = qvtest::NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status =
      qvtest::RunTestInNetNamespace("ProgramRun.DISABLED_SigtermWhileTheFallBackMessageShows", 600000, &output);
  for (const QString& line : output.split('\n'))
    if (line.startsWith("[ TIMING ]")) std::cout << line.toStdString() << std::endl;
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ProgramRun, DISABLED_SigtermWhileTheFallBackMessageShows) {
  if (!qvtest::InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  QString error;
  ASSERT_TRUE(qvtest::LoopbackWithAddresses({}, &error)) << error.toStdString();
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  MakeDatabases(home);
  qvtest::MuteListener mute;
  ASSERT_NE(mute.Port(), 0);
  QProcess program;
  Stopper stop{program};
  home.Prepare(program, QStringLiteral(QV_QUARVELON_EXE), {QStringLiteral("127.0.0.1/%1").arg(mute.Port())});
  program.start();
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_TRUE(home.WaitForLog(QStringLiteral("the databases of this computer are used instead"), 1, program))
      << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  qint64 ms = 0;
  EXPECT_EQ(terminate(program, &ms), 0) << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  std::cout << "[ TIMING ] SIGTERM while the fall-back message showed: the program ended " << ms << " ms later"
            << std::endl;
  const QString log = home.Log();
  EXPECT_TRUE(log.contains("Start-up ended at the system's request (SIGTERM)")) << log.toStdString();
  EXPECT_FALSE(log.contains(kStarted)) << log.toStdString();
}

// A data home on a disk without room: start-up says that the disk is full and ends, instead of
// dying in the database engine's first write there. In a mount namespace of the test's own.
TEST(ProgramRunFullDisk, AFullDataHomeIsSaidAndTheProgramEnds) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status = qvtest::RunTestInNamespace(qvtest::TTestNamespace::Mounts,
                                                "ProgramRun.DISABLED_FullDataHomeInNamespace", 600000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ProgramRun, DISABLED_FullDataHomeInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  const QString data = home.DataHome();
  ASSERT_TRUE(QDir().mkpath(data));
  QString error;
  ASSERT_TRUE(qvtest::MountTinyDisk(data, 256 * 1024, &error)) << error.toStdString();
  const auto unmount = qScopeGuard([&] { EXPECT_TRUE(qvtest::Unmount(data)); });
  MakeDatabases(home);
  ASSERT_TRUE(QDir().mkpath(data + "/firebird/lock"));
  ASSERT_TRUE(QDir().mkpath(data + "/firebird/tmp"));
  {
    QFile filler(data + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 16, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1 && filler.flush()) {
    }
  }
  QProcess program;
  Stopper stop{program};
  home.Start(program);
  ASSERT_TRUE(program.waitForStarted(10000));
  const QString said = "The disk of " + data + "/Data is full: the databases cannot be opened. Free some space on "
                       "it and start the program again.";
  ASSERT_TRUE(home.WaitForLog(said, 1, program))
      << "exit " << program.exitStatus() << "/" << program.exitCode() << "\n"
      << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  // Nobody answers the message: the system's end closes it, and start-up ends without a window.
  qint64 ms = 0;
  EXPECT_EQ(terminate(program, &ms), 1) << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  EXPECT_FALSE(home.Log().contains(kStarted));
  QFile::remove(data + "/filler");
}

// A copy that the database engine's SIGBUS ended (its disk filled under the engine's lock files)
// is replaced by the program started with "--disk-full-end": it says that the disk of the data
// home is full, as a full disk met while running is said, writes it to the log and ends with
// status 1, here at the system's end while the message waits; it opens no database.
TEST_F(ProgramRun, StartedInPlaceOfACopyThatTheEngineEndedItSaysTheDiskIsFull) {
  ProgramHome home(Base(), QStringLiteral("me"), nullptr);
  QProcess program;
  Stopper stop{program};
  home.Prepare(program, QStringLiteral(QV_QUARVELON_EXE), {QStringLiteral("--disk-full-end")});
  program.start();
  ASSERT_TRUE(program.waitForStarted(10000));
  const QString said = "The disk of " + home.DataHome() +
                       "/Data is full: the last change was not saved and the program closes. Free some space on it "
                       "and start the program again.";
  ASSERT_TRUE(home.WaitForLog(said, 1, program))
      << "exit " << program.exitStatus() << "/" << program.exitCode() << "\n"
      << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  qint64 ms = 0;
  EXPECT_EQ(terminate(program, &ms), 1) << program.readAll().toStdString() << "\nlog:\n" << home.Log().toStdString();
  EXPECT_FALSE(home.Log().contains(kStarted)) << home.Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.DataHome() + QStringLiteral("/Data"))) << "a database was made";
}

TEST_F(ProgramRun, AnOrdinaryUserMakesTheDatabasesAndRunsTheProgramBesideAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a test account needs root; this run is not root";
  const QString userHome = Base() + QStringLiteral("/user");
  TestUser user(userHome);
  ASSERT_TRUE(user.Valid()) << user.Error().toStdString();
  ProgramHome mine(Base(), QStringLiteral("user"), &user);
  MakeDatabases(mine);
  QProcess program;
  Stopper stop{program};
  StartAndReachTheMainWindow(mine, program);

  // Another user (here root, with a home of its own) starts the program meanwhile: each has its
  // own lock, so both run.
  ProgramHome other(Base(), QStringLiteral("other"), nullptr);
  MakeDatabases(other);
  QProcess otherProgram;
  Stopper stopOther{otherProgram};
  StartAndReachTheMainWindow(other, otherProgram);
  EXPECT_EQ(program.state(), QProcess::Running);

  TerminateAsClose(mine, program);
  TerminateAsClose(other, otherProgram);
  EXPECT_TRUE(QDir(userHome).exists());
}

// The settings file and the log that the program makes are its user's only: they hold the
// database server's password and the user's work. A settings file that exists but that the user
// cannot read (an installer run as root made it root's) is said at start, with its path, instead
// of being taken for one that names no server.
TEST_F(ProgramRun, TheSettingsFileAndTheLogAreTheUsersOnlyAndAnUnreadableOneIsSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a test account needs root; this run is not root";
  const QString userHome = Base() + QStringLiteral("/user");
  TestUser user(userHome);
  ASSERT_TRUE(user.Valid()) << user.Error().toStdString();
  ProgramHome mine(Base(), QStringLiteral("user"), &user);
  MakeDatabases(mine);
  {
    QProcess program;
    Stopper stop{program};
    StartAndReachTheMainWindow(mine, program);
    TerminateAsClose(mine, program);
  }
  const QString ini = userHome + QStringLiteral("/Quarvelon.ini");
  for (const QString& file : {ini, mine.LogFile()}) {
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(QFileInfo(file).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << file.toStdString();
  }
  ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), 0, 0), 0);
  QProcess program;
  Stopper stop{program};
  mine.Start(program);
  ASSERT_TRUE(program.waitForStarted(10000));
  const QString said = "The settings file " + ini +
                       " cannot be read by your account: the database server it may name is unknown, and the "
                       "databases of this computer are used. Have the file given back to your account.";
  ASSERT_TRUE(mine.WaitForLog(said, 1, program))
      << "exit " << program.exitStatus() << "/" << program.exitCode() << "\n"
      << program.readAll().toStdString() << "\nlog:\n" << mine.Log().toStdString();
  qint64 ms = 0;
  EXPECT_GE(terminate(program, &ms), 0) << program.readAll().toStdString() << "\nlog:\n" << mine.Log().toStdString();
}

}  // namespace
