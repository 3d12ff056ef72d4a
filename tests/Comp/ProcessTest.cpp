/*
 * Checks how a command line is split, started, watched and ended, using real child processes.
 * ParseCommandLine fills a TFichier, the test sets its wait options, and RunProgram reports
 * through its result, ExitCode, MessageErreur and the log. A non-zero result means that the
 * program or document was launched, even if it was later killed or its exit status was bad. Waits
 * run the event loop, which is why timers set before a call can act during it. Tests that leave a
 * long-running program behind end it themselves, so that later searches by name stay clear.
 */
#include "Comp/AA_Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <memory>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "Comp/AA_Registry.h"
#include "platform/sys/Processes.h"
#include "platform/sys/System.h"
#include "tests/support/Skips.h"
#include "tests/support/TempSettings.h"

namespace {
// Initialised before main, so the call has been made before a test touches the registry. The
// pointer itself is not used again.
[[maybe_unused]] const auto* processSettings = qvtest::TempSettings();

TEST(CommandLine, ParseCommandLine) {
  struct Case {
    const char* line;
    const char* fichier;
    const char* parametres;
  } cases[] = {
      {"\"/opt/my tools/pdf merge\" -o \"out file.pdf\" a.pdf", "\"/opt/my tools/pdf merge\"", "-o \"out file.pdf\" a.pdf"},
      {"notepad", "notepad", ""},
      {"   /bin/ls   -l  ", "/bin/ls", "-l"},
      {"'/a b/c' x", "'/a b/c'", "x"},
      {"\"/unmatched quote x y", "\"/unmatched quote x y", ""},
      {"a\"b c\"d e", "a\"b c\"d", "e"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    TFichier f;
    // These fields are set to other values first, so the checks below show that parsing resets a
    // record that is used again.
    f.MessageErreur = "stale";
    f.Attendre_Fermeture = true;
    f.AbortCheck = [] { return true; };
    // The program name ends at the first blank outside quotes and keeps its quotes; the rest,
    // trimmed, is the parameters. A quote that is never closed takes the whole line as the name.
    // Chaine keeps the line untouched, outer blanks included.
    ParseCommandLine(c.line, f);
    EXPECT_EQ(f.Fichier, QString(c.fichier)) << c.line;
    EXPECT_EQ(f.Parametres, QString(c.parametres)) << c.line;
    EXPECT_EQ(f.Chaine, QString(c.line));
    // Every other field is reset.
    EXPECT_TRUE(f.MessageErreur.isEmpty());
    EXPECT_FALSE(f.Attendre_Fermeture);
    EXPECT_FALSE(f.AbortCheck);
    EXPECT_EQ(f.TypeShow, QChar('n'));
    EXPECT_EQ(f.Attendre_TimeOut, 3600000);
    EXPECT_TRUE(f.Actif);
  }
}

// Without the flag, matching quotes are taken off the two ends, layer by layer and with blanks
// trimmed: ' "x" ' ends as x. A pair of different quotes stays, and so does a quote inside the
// text. With the flag, quotes are dropped wherever they stand.
TEST(CommandLine, RemoveQuotes) {
  struct Case {
    const char* text;
    bool all;
    const char* expected;
  } cases[] = {
      {"\"/a b/c\"", false, "/a b/c"}, {"' \"x\" '", false, "x"},   {"\"a'", false, "\"a'"},
      {"\"a\"b\"", false, "a\"b"},     {"a\"b'c", true, "abc"},      {"\"\"", false, ""},
      {"x", false, "x"},               {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveQuotes(c.text, c.all), QString(c.expected)) << c.text;
}

// Text fields that are empty, such as ProcessName, are left out of the line, while flags are
// written as OUI or NON even when off.
TEST(CommandLine, RunLogLineListsSetFieldsAndEveryFlag) {
  TFichier f;
  ParseCommandLine("/bin/true -x", f);
  f.Attendre_Fermeture = true;
  EXPECT_EQ(RunLogLine(f),
            "[Run] [Chaine] /bin/true -x [Fichier] /bin/true [Parametres] -x [TypeShow] n [Actif] OUI"
            " [Attendre_Fermeture] OUI [Attendre_Registre] NON [Attendre_TimeOut] 3600000"
            " [Attendre_Kill_If_TimeOut] NON");
}

// Sends the shared log to a file in the test's own folder. TearDown clears the name before dir_ is
// destroyed, so later lines are not aimed at a deleted folder.
class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { AA_Log().SetFileName(dir_.path() + "/run.log"); }
  void TearDown() override { AA_Log().SetFileName(QString()); }
  QString log() {
    QFile f(dir_.path() + "/run.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // A script file of its own, started directly (no shell between it and its arguments).
  QString script(const QString& name, const QByteArray& body) {
    const QString path = dir_.path() + '/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    // Closed before it is run: the text must be on disk, and Linux refuses to execute a file that
    // is still open for writing.
    f.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(RunProgramTest, StartsWaitsAndReportsTheExitStatus) {
  const QString out = dir_.path() + "/args.txt";
  // The script writes its arguments one per line in brackets, then its working folder, and ends
  // with status 3. The blank in its name also tests the quoted program path.
  const QString prog = script("args prog", "for a in \"$@\"; do echo \"[$a]\"; done > \"$OUT\"; pwd >> \"$OUT\"; exit 3\n");
  // The started program inherits this process's environment, which tells the script where to
  // write.
  qputenv("OUT", out.toUtf8());
  TFichier f;
  // Quotes group an argument; shell syntax in a parameter is only text.
  ParseCommandLine("\"" + prog + "\" \"two words\" \";rm\" \"$(touch " + dir_.path() + "/pwned)\"", f);
  f.Attendre_Fermeture = true;
  EXPECT_NE(RunProgram(f, runAlways), 0);
  EXPECT_EQ(f.ExitCode, 3);
  EXPECT_TRUE(f.MessageErreur.isEmpty());
  QFile result(out);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  // The brackets show where an argument begins and ends. The last line shows that the program was
  // started in its own folder.
  EXPECT_EQ(result.readAll(), "[two words]\n[;rm]\n[$(touch " + dir_.path().toUtf8() + "/pwned)]\n" + dir_.path().toUtf8() + "\n");
  EXPECT_FALSE(QFile::exists(dir_.path() + "/pwned"));
  EXPECT_TRUE(log().contains("[System ][Std   ] [Run] OK"));
}

TEST_F(RunProgramTest, WithoutWaitingReturnsAtOnce) {
  TFichier f;
  ParseCommandLine("/bin/sleep 5", f);
  const qint64 start = TickCountMs();
  const qint64 pid = RunProgram(f, runAlways);
  EXPECT_GT(pid, 1);
  // Well below the five seconds of the sleep, so a hidden wait would fail here. ExitCode stays at
  // -1 because nobody waited for the end.
  EXPECT_LT(TickCountMs() - start, 2000);
  EXPECT_EQ(f.ExitCode, -1);
  EXPECT_TRUE(sys::ProcessExists(pid));
  ProcessActionById(pid, actionTerminate);
}

TEST_F(RunProgramTest, TimeOutWithKillEndsOnlyTheStartedProgram) {
  QProcess bystander;  // another process of the same name must survive
  bystander.start("/bin/sleep", {"30"});
  ASSERT_TRUE(bystander.waitForStarted());
  TFichier f;
  ParseCommandLine("/bin/sleep 30", f);
  f.Attendre_Fermeture = true;
  // Time-outs are in milliseconds: 200 against a sleep of 30 seconds, so the wait must run out.
  f.Attendre_TimeOut = 200;
  f.Attendre_Kill_If_TimeOut = true;
  const qint64 start = TickCountMs();
  const qint64 pid = RunProgram(f, runAlways);
  EXPECT_NE(pid, 0);  // it was started: the result stays non-zero
  EXPECT_LT(TickCountMs() - start, 5000);
  EXPECT_EQ(f.MessageErreur, "PROCESS_KILLED");
  // The program must already be gone when RunProgram returns; there is no polling here.
  EXPECT_FALSE(sys::ProcessExists(pid));
  EXPECT_EQ(bystander.state(), QProcess::Running);
  EXPECT_TRUE(log().contains("[Run] Fin forcée du process sleep"));
  bystander.kill();
  bystander.waitForFinished();
}

// A wait that runs out without the kill flag is not an error: the message stays empty, and
// ExitCode stays at -1 since the program has not ended.
TEST_F(RunProgramTest, TimeOutWithoutKillLeavesTheProgramRunning) {
  TFichier f;
  ParseCommandLine("/bin/sleep 30", f);
  f.Attendre_Fermeture = true;
  f.Attendre_TimeOut = 100;
  const qint64 pid = RunProgram(f, runAlways);
  ASSERT_GT(pid, 1);
  EXPECT_TRUE(f.MessageErreur.isEmpty());
  EXPECT_EQ(f.ExitCode, -1);
  EXPECT_TRUE(sys::ProcessExists(pid));
  ProcessActionById(pid, actionTerminate);
}

TEST_F(RunProgramTest, AbortCheckStopsTheWait) {
  TFichier f;
  ParseCommandLine("/bin/sleep 30", f);
  f.Attendre_Fermeture = true;
  f.Attendre_Kill_If_TimeOut = true;
  int calls = 0;
  // Answers true at the fifth call. The count checked below shows that the wait asks repeatedly
  // and does not ask again once told to stop. The default time-out is an hour, so it cannot be
  // what ends this wait. With the kill flag set, an abort ends the program just as a time-out
  // does.
  f.AbortCheck = [&] { return ++calls >= 5; };
  EXPECT_NE(RunProgram(f, runAlways), 0);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(f.MessageErreur, "PROCESS_KILLED");
}

TEST_F(RunProgramTest, RegistryWaitEndsWhenTheProgramWritesTheValue) {
  const QString key = "HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon\\Run";
  // The value exists with another text first, so the wait must compare contents and not just find
  // the name.
  ASSERT_TRUE(WriteRegistryValue(key, "State", QStringLiteral("busy"), QString(), kindString));
  TFichier f;
  ParseCommandLine("/bin/sleep 30", f);
  f.Attendre_Registre = true;
  f.Attendre_Registre_Cle = key;
  f.Attendre_Registre_Nom = "State";
  f.Attendre_Registre_Valeur = "ready";
  f.Attendre_TimeOut = 5000;
  f.Attendre_Kill_If_TimeOut = true;
  // This fires during RunProgram, and only because the wait processes messages; a blocking wait
  // would time out and kill the program.
  QTimer::singleShot(100, [&] { EXPECT_TRUE(WriteRegistryValue(key, "State", QStringLiteral("ready"), QString(), kindString)); });
  const qint64 pid = RunProgram(f, runAlways);
  EXPECT_TRUE(f.MessageErreur.isEmpty());
  EXPECT_TRUE(sys::ProcessExists(pid));  // the wait succeeded: nothing is ended
  ProcessActionById(pid, actionTerminate);
  // Never written: the wait times out and the started program is ended.
  f.Attendre_Registre_Valeur = "never";
  // The record is used again without parsing, so the key, the name and the kill flag still hold;
  // only the awaited value and the time-out differ.
  f.Attendre_TimeOut = 200;
  const qint64 pid2 = RunProgram(f, runAlways);
  EXPECT_EQ(f.MessageErreur, "PROCESS_KILLED");
  // The end may take a moment to show, so it is polled for up to 2000 rounds of one millisecond.
  for (int i = 0; i < 2000 && sys::ProcessExists(pid2); ++i) WaitAndProcessMessages(1, true, {});
  EXPECT_FALSE(sys::ProcessExists(pid2));
}

// The message depends on what is missing: a path whose folder does not exist gives the path
// message, while a bare name that is not found, or a missing file in an existing folder, gives the
// file message. In these cases the result is 0 and the same text goes to the log.
TEST_F(RunProgramTest, FailuresAreReportedByResultAndRunRecord) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"", "Le programme à appeler n'est pas défini."},
      {"/no/such/folder/prog -x", "Le chemin spécifié n'a pas été trouvé."},
      {"no-such-program-qv-test", "Le fichier spécifié n'a pas été trouvé."},
  };
  for (const Case& c : cases) {
    TFichier f;
    ParseCommandLine(c.line, f);
    EXPECT_EQ(RunProgram(f, runAlways), 0) << c.line;
    EXPECT_EQ(f.MessageErreur, QString::fromUtf8(c.message)) << c.line;
    EXPECT_TRUE(log().contains(QString::fromUtf8(c.message))) << c.line;
  }
  TFichier f;
  ParseCommandLine(dir_.path() + "/missing-in-existing-folder", f);
  EXPECT_EQ(RunProgram(f, runAlways), 0);
  EXPECT_EQ(f.MessageErreur, QString::fromUtf8("Le fichier spécifié n'a pas été trouvé."));
  EXPECT_TRUE(log().contains("[Error  ][Std   ] [Run] Le fichier spécifié"));
}

TEST_F(RunProgramTest, DocumentsGoToTheDesktopOpener) {
  QFile doc(dir_.path() + "/manual.pdf");
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  QStringList opened;
  bool accept = true;
  // Replaces the desktop's opener, so nothing is opened for real and the paths handed over can be
  // compared.
  sys::SetShellOpener([&](const QString& path) {
    opened << path;
    return accept;
  });
  TFichier f;
  ParseCommandLine("\"" + doc.fileName() + "\"", f);
  EXPECT_NE(RunProgram(f, runAlways), 0);
  ParseCommandLine("\"" + dir_.path() + "\"", f);  // a folder
  EXPECT_NE(RunProgram(f, runAlways), 0);
  // An opener that refuses must turn the result to 0 and set the message about the missing
  // application.
  accept = false;
  ParseCommandLine(doc.fileName(), f);
  EXPECT_EQ(RunProgram(f, runAlways), 0);
  EXPECT_EQ(f.MessageErreur, QString::fromUtf8("Il n'y a pas d'application asssociée à l'extension du fichier spécifié."));
  // The opener refers to opened and accept, so it is taken out before they go out of scope.
  sys::SetShellOpener({});
  EXPECT_EQ(opened, QStringList({doc.fileName(), dir_.path(), doc.fileName()}));
}

TEST_F(RunProgramTest, AnApostropheInAPathIsPartOfTheName) {
  // Only the quotes that wrap the whole name are removed.
  const QString folder = dir_.path() + QString::fromUtf8("/Bureau d'études");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile doc(folder + "/plan.pdf");
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  QStringList opened;
  sys::SetShellOpener([&](const QString& path) {
    opened << path;
    return true;
  });
  TFichier f;
  for (const QString& quote : {QStringLiteral("\""), QStringLiteral("'")}) {
    ParseCommandLine(quote + doc.fileName() + quote, f);
    EXPECT_NE(RunProgram(f, runAlways), 0) << f.MessageErreur.toStdString();
  }
  sys::SetShellOpener({});
  EXPECT_EQ(opened, QStringList({doc.fileName(), doc.fileName()}));

  const QString prog = folder + "/l'outil";
  // QFile::copy carries the permissions over, so the copy can be run as well. Its path has an
  // apostrophe in both the folder and the file name.
  QFile::copy(script("tool", "exit 4\n"), prog);
  ParseCommandLine("\"" + prog + "\"", f);
  f.Attendre_Fermeture = true;
  EXPECT_NE(RunProgram(f, runAlways), 0) << f.MessageErreur.toStdString();
  EXPECT_EQ(f.ExitCode, 4);
}

TEST_F(RunProgramTest, ModesDependOnWhetherTheProgramRuns) {
  // Short sleeps, so ending the script leaves no long-lived child behind.
  const QString prog = script("qv-mode-test", "while :; do sleep 0.1; done\n");
  TFichier f;
  ParseCommandLine(prog, f);
  EXPECT_EQ(RunProgram(f, runIfRunning), 0);  // not running yet: nothing started
  EXPECT_FALSE(IsProcessRunning("qv-mode-test", prog));
  const qint64 pid = RunProgram(f, runIfNotRunning);
  ASSERT_NE(pid, 0);
  // A program just started may not be found under its name at once, so the test polls before
  // relying on it.
  for (int i = 0; i < 2000 && !IsProcessRunning("qv-mode-test", prog); ++i) WaitAndProcessMessages(1, true, {});
  EXPECT_TRUE(IsProcessRunning("QV-MODE-TEST", QString()));  // names compare without case
  EXPECT_EQ(RunProgram(f, runIfNotRunning), 0);             // running: nothing started
  EXPECT_TRUE(log().contains("QV-MODE-TEST is running"));
  // With actionPid the calls only look the process up and return its identifier. The module form
  // needs both name and identifier to match: the right identifier under another name gives 0.
  EXPECT_EQ(ProcessActionByName("qv-mode-test", actionPid), pid);
  EXPECT_EQ(ProcessActionByModule("qv-mode-test", pid, actionPid), pid);
  EXPECT_EQ(ProcessActionByModule("other-name", pid, actionPid), 0);
  // The close succeeds with 1, but the process may take a moment to go, hence the polling. Once it
  // is gone the same name finds nothing and gives 0, and so does an empty name.
  EXPECT_EQ(ProcessActionByName("qv-mode-test", actionClose), 1);
  for (int i = 0; i < 2000 && sys::ProcessExists(pid); ++i) WaitAndProcessMessages(1, true, {});
  EXPECT_FALSE(sys::ProcessExists(pid));
  EXPECT_EQ(ProcessActionByName("qv-mode-test", actionTerminate), 0);
  EXPECT_EQ(ProcessActionByName("", actionPid), 0);
}

// Starts "sleep 30" as the process with that identifier (free again once its first owner
// ended), through the kernel's last-identifier counter; none when that is not allowed.
std::unique_ptr<QProcess> StartWithPid(qint64 pid) {
  // Another process may start between the write and our own start and take the number, so the
  // attempt is repeated up to fifty times.
  for (int attempt = 0; attempt < 50; ++attempt) {
    QFile last("/proc/sys/kernel/ns_last_pid");
    // The kernel gives the next new process the number after this counter: to get 4321, 4320 is
    // written. Unbuffered, so a refused write shows in its result and not only at close.
    if (!last.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || last.write(QByteArray::number(pid - 1)) < 0)
      return {};
    last.close();
    auto p = std::make_unique<QProcess>();
    p->start("/bin/sleep", {"30"});
    if (!p->waitForStarted()) return {};
    if (p->processId() == pid) return p;
    p->kill();  // another process took the identifier first: try again
    p->waitForFinished();
  }
  return {};
}

// The started program ends by itself but the registry wait fails: by the time it is to be
// ended, another process may carry its identifier. That process must be spared.
TEST_F(RunProgramTest, KillSparesAProcessThatTookTheEndedProgramsIdentifier) {
  if (::geteuid() != 0) GTEST_SKIP() << "placing a process at a given identifier needs root; this run is not root";
  const QString pidFile = dir_.path() + "/pid";
  qputenv("PIDFILE", pidFile.toUtf8());
  // The shell's $$ is its own identifier, which is the one RunProgram started, and the script then
  // ends at once.
  const QString prog = script("qv-quick-test", "echo $$ > \"$PIDFILE\"\n");
  // A program started without waiting is no child of ours; as its reaper we can free its
  // identifier once it ended.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // In the first case RunProgram also waits for the program's end; in the second it waits for the
  // registry value alone, and the test must reap the program.
  for (bool waitForEnd : {true, false}) {
    // Another process (a thread of a parallel test, say) can take the identifier first: the
    // run is then done again, with the program at a new identifier.
    std::unique_ptr<QProcess> other;
    for (int run = 0; run < 5 && !other; ++run) {
      // Otherwise the timer could read the identifier left by the run before.
      QFile::remove(pidFile);
      TFichier f;
      ParseCommandLine(prog, f);
      f.Attendre_Fermeture = waitForEnd;
      f.Attendre_Registre = true;
      f.Attendre_Registre_Cle = "HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon\\Run";
      f.Attendre_Registre_Nom = "NeverWritten";
      f.Attendre_Registre_Valeur = "done";
      f.Attendre_TimeOut = 1500;
      f.Attendre_Kill_If_TimeOut = true;
      // Set once the identifier is free, so later ticks do not start a second process.
      bool tried = false;
      QTimer poll;  // runs while the registry wait lets messages run
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile file(pidFile);
        bool ok = false;
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong(&ok) : 0;
        // Waits until the file holds a full number and that process has ended.
        if (tried || !ok || sys::ProcessExists(pid)) return;
        // Its identifier is free only once the ended program is reaped: by the wait's own
        // process handling when waiting, else by us as its reaper. Until then, poll again.
        if (!waitForEnd) ::waitpid(pid_t(pid), nullptr, WNOHANG);
        // An ended process that is not reaped yet still has its /proc entry and keeps its
        // identifier, so the entry must be gone before the number can be given out again.
        if (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return;
        tried = true;
        other = StartWithPid(pid);
      });
      poll.start(20);
      // The awaited value is never written, so the wait lasts its 1500 ms. That leaves the timer
      // time to place the other process before RunProgram comes to its kill step.
      EXPECT_NE(RunProgram(f, runAlways), 0);
      poll.stop();
      EXPECT_EQ(f.MessageErreur, "PROCESS_KILLED");
    }
    // No run managed to place a process, so this case has nothing to check and is reported as
    // such.
    if (!other) {
      qvtest::CannotRunHere("cannot place a process at a given identifier (/proc/sys/kernel/ns_last_pid), case " +
                            std::string(waitForEnd ? "waiting" : "not waiting"));
      continue;
    }
    WaitAndProcessMessages(300, true, {});  // a signal sent takes a moment to end a process
    // The check that matters: the process that took over the identifier must still run, although
    // RunProgram reported a kill.
    EXPECT_TRUE(sys::ProcessExists(other->processId())) << "waitForEnd " << waitForEnd;
    other->kill();
    other->waitForFinished();
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A watched name: the started program hands over to another process and the wait follows
// that one.
TEST_F(RunProgramTest, WaitFollowsTheWatchedProcessName) {
  const QString worker = script("qv-worker-test", "sleep 0.5\n");
  // The launcher starts the worker in the background and ends at once, so a wait on the launcher's
  // own identifier would be over almost immediately.
  const QString launcher = script("launcher", "\"$WORKER\" &\n");
  qputenv("WORKER", worker.toUtf8());
  TFichier f;
  ParseCommandLine(launcher, f);
  f.ProcessName = "qv-worker-test";
  f.Attendre_Fermeture = true;
  f.Attendre_TimeOut = 10000;
  const qint64 start = TickCountMs();
  EXPECT_NE(RunProgram(f, runAlways), 0);
  // The worker sleeps for 500 ms; the bound of 300 leaves room for timing, yet is too long for a
  // wait that ended with the launcher.
  EXPECT_GE(TickCountMs() - start, 300);
  EXPECT_TRUE(f.MessageErreur.isEmpty());
  EXPECT_FALSE(IsProcessRunning("qv-worker-test", QString()));
}

// The first tick a program reads is a start time like any other, not "now": a registry wait
// from it must not begin again. Checked in a fresh run of this test program, whose tick
// clock is unread.
TEST(Waits, TheFirstTickIsAStartTime) {
  // True in the child run that the code below starts; the variable keeps that run from starting
  // yet another one.
  if (qEnvironmentVariableIsSet("QV_FIRST_TICK_RUN")) {
    const qint64 start = TickCountMs();
    QThread::msleep(150);
    const qint64 before = TickCountMs();
    // The wait began at start, 150 ms ago, with a limit of 100 ms, so it must return at once.
    // Counted from now, it would take 100 ms and break the bound of 50.
    WaitRegistryValue("HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon\\Run", "NeverWritten", "done", start, 100);
    EXPECT_LT(TickCountMs() - before, 50);
    return;
  }
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QV_FIRST_TICK_RUN", "1");
  run.setProcessEnvironment(env);
  // The filter limits the child to this one test, so its first call to TickCountMs is the one
  // above.
  run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Waits.TheFirstTickIsAStartTime"});
  ASSERT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
}

TEST(Waits, WaitForProcessEndAndWaitAndProcessMessages) {
  QProcess child;
  child.start("/bin/sh", {"-c", "sleep 0.2"});
  ASSERT_TRUE(child.waitForStarted());
  EXPECT_TRUE(WaitForProcessEnd(child.processId(), 5000, {}));
  QProcess slow;
  slow.start("/bin/sleep", {"30"});
  ASSERT_TRUE(slow.waitForStarted());
  // A time-out and an abort both give false; true means that the process has ended.
  EXPECT_FALSE(WaitForProcessEnd(slow.processId(), 50, {}));
  EXPECT_FALSE(WaitForProcessEnd(slow.processId(), 5000, [] { return true; }));
  slow.kill();
  slow.waitForFinished();

  qint64 start = TickCountMs();
  EXPECT_EQ(WaitAndProcessMessages(100, true, {}), waitTimedOut);
  EXPECT_GE(TickCountMs() - start, 100);
  EXPECT_EQ(WaitAndProcessMessages(100, false, {}), waitTimedOut);
  EXPECT_EQ(WaitAndProcessMessages(10000, true, [] { return true; }), waitAborted);
  bool fired = false;
  QTimer::singleShot(20, [&] { fired = true; });
  // The check turns true only after the timer has fired, which needs the wait to process messages;
  // otherwise the result would be a time-out.
  EXPECT_EQ(WaitAndProcessMessages(5000, true, [&] { return fired; }), waitAborted);  // messages ran
  // This flag is global to the program, so it is put back right after the check; left on, it would
  // cut short the waits of later tests. The result is masked because just this one bit is under
  // test.
  SetApplicationTerminating(true);
  EXPECT_EQ(WaitAndProcessMessages(10000, true, {}) & waitTerminating, waitTerminating);
  SetApplicationTerminating(false);
}

}  // namespace
