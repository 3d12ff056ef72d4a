/*
 * Splits command lines, starts programs or opens documents, and finds, awaits and ends processes.
 * RunProgram ties this together: it logs the request, strips wrapping quotes, checks the run mode,
 * resolves the target, launches it, does the waits asked for and may end the process when one
 * fails. The caller learns the outcome from the result and from MessageErreur and ExitCode in its
 * TFichier. The wait loops let messages run between tests and stop early when the program is
 * quitting.
 */
#include "Comp/AA_Process.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <memory>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "Comp/AA_Registry.h"
#include "platform/sys/Processes.h"
#include "platform/sys/System.h"

// ---------------------------------------------------------------- command lines

void ParseCommandLine(const QString& commandLine, TFichier& fichier) {
  // Resets every field, so options have to be set after this call.
  fichier = TFichier();
  fichier.Chaine = commandLine;
  const qsizetype n = commandLine.size();
  qsizetype i = 0;
  while (i < n && commandLine[i] == QLatin1Char(' ')) ++i;
  qsizetype j = i;
  while (j < n && commandLine[j] != QLatin1Char(' ')) {
    const QChar c = commandLine[j];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // A quoted stretch may hold blanks, and a quote never closed takes the rest of the text.
      // From "/opt/my app/run" -a 5 the quotes stay in Fichier, for RunProgram to remove, and
      // Parametres is -a 5.
      const qsizetype close = commandLine.indexOf(c, j + 1);
      j = close < 0 ? n : close + 1;
    } else {
      ++j;
    }
  }
  fichier.Fichier = commandLine.mid(i, j - i).trimmed();
  fichier.Parametres = commandLine.mid(j).trimmed();
}

QString RemoveQuotes(const QString& text, bool all) {
  if (all) {
    QString t = text;
    t.remove(QLatin1Char('"'));
    t.remove(QLatin1Char('\''));
    return t;
  }
  // Peel blanks from the front and pairs of equal quotes, cutting as many characters from
  // the end as from the front.
  qsizetype k = 0;
  const qsizetype n = text.size();
  for (;;) {
    const qsizetype len = n - 2 * k;
    // The text "'a b'" loses two pairs and gives a b; a lone quote, with nothing to pair with,
    // stays.
    if (len < 2) break;
    const QChar first = text[k], last = text[n - 1 - k];
    const bool blank = first == QLatin1Char(' ');
    const bool quoted = (first == QLatin1Char('"') || first == QLatin1Char('\'')) && last == first;
    if (!blank && !quoted) break;
    ++k;
  }
  return text.mid(k, n - 2 * k);
}

// Empty texts and zero numbers are left out, while flags are written either way, as OUI or NON.
QString RunLogLine(const TFichier& f) {
  QString line = QStringLiteral("[Run]");
  auto text = [&](const char* name, const QString& value) {
    if (!value.isEmpty()) line += QStringLiteral(" [%1] ").arg(QLatin1String(name)) + value;
  };
  auto number = [&](const char* name, int value) {
    if (value != 0) line += QStringLiteral(" [%1] ").arg(QLatin1String(name)) + QString::number(value);
  };
  auto flag = [&](const char* name, bool value) {
    line += QStringLiteral(" [%1] ").arg(QLatin1String(name)) + (value ? QStringLiteral("OUI") : QStringLiteral("NON"));
  };
  text("Chaine", f.Chaine);
  text("Fichier", f.Fichier);
  text("ProcessName", f.ProcessName);
  text("Parametres", f.Parametres);
  number("Duree", f.Duree);
  text("TypeShow", f.TypeShow.isNull() ? QString() : QString(f.TypeShow));
  text("MessageErreur", f.MessageErreur);
  flag("Actif", f.Actif);
  text("Commentaire", f.Commentaire);
  flag("Attendre_Fermeture", f.Attendre_Fermeture);
  flag("Attendre_Registre", f.Attendre_Registre);
  text("Attendre_Registre_Cle", f.Attendre_Registre_Cle);
  text("Attendre_Registre_Nom", f.Attendre_Registre_Nom);
  text("Attendre_Registre_Valeur", f.Attendre_Registre_Valeur);
  number("Attendre_TimeOut", f.Attendre_TimeOut);
  flag("Attendre_Kill_If_TimeOut", f.Attendre_Kill_If_TimeOut);
  return line;
}

// ---------------------------------------------------------------- running

namespace {

const QString kFileNotFound = QStringLiteral("Le fichier spécifié n'a pas été trouvé.");
const QString kPathNotFound = QStringLiteral("Le chemin spécifié n'a pas été trouvé.");
const QString kAccessDenied = QStringLiteral("The operating system denied access to the specified file.");
const QString kNoAssociation = QStringLiteral("Il n'y a pas d'application asssociée à l'extension du fichier spécifié.");

enum class Target { Program, Document, Missing };

struct Resolved {
  Target kind = Target::Missing;
  QString path;   // program path or document
  QString error;  // for Missing
};

Resolved resolve(const QString& target) {
  // Text with :// in it goes on as a document without a look at the disk.
  if (target.contains(QLatin1String("://"))) return {Target::Document, target, {}};
  QFileInfo info(target);
  if (!target.contains(QLatin1Char('/')) && !info.exists()) {
    // A bare program name is looked up in the search path.
    const QString found = QStandardPaths::findExecutable(target);
    if (found.isEmpty()) return {Target::Missing, {}, kFileNotFound};
    return {Target::Program, found, {}};
  }
  // The message depends on the parent: an absent file in an existing folder gives kFileNotFound,
  // an absent folder kPathNotFound.
  if (!info.exists()) return {Target::Missing, {}, QFileInfo(info.absolutePath()).isDir() ? kFileNotFound : kPathNotFound};
  // Folders come before the executable test, because their search permission would make
  // isExecutable true.
  if (info.isDir()) return {Target::Document, info.absoluteFilePath(), {}};
  if (info.isExecutable()) return {Target::Program, info.absoluteFilePath(), {}};
  return {Target::Document, info.absoluteFilePath(), {}};
}

// The working folder is the folder named in Fichier; a bare program name runs in the current one.
void configure(QProcess& process, const QString& program, const QString& target, const TFichier& f) {
  process.setProgram(program);
  process.setArguments(QProcess::splitCommand(f.Parametres));
  process.setWorkingDirectory(target.contains(QLatin1Char('/')) ? QFileInfo(target).absolutePath() : QDir::currentPath());
  // With the null device on its output streams the child cannot block on a full pipe that nobody
  // reads.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
}

QString startError(const QProcess& process) {
  const QString text = process.errorString();
  return text.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive) ? kAccessDenied : text;
}

// The same polling as WaitForProcessEnd, for a child whose exit status we want.
bool waitForChild(QProcess& child, int timeoutMs, const TAbortCheck& abortCheck) {
  // True only when the end is seen within the limit and without an abort or a quitting program; an
  // end noticed in the same pass as the limit counts as failure. A timeoutMs of 0 is not unlimited
  // but runs out almost at once.
  const qint64 start = TickCountMs();
  for (;;) {
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(0);
    const bool aborted = abortCheck && abortCheck();
    ProcessMessages();
    QThread::msleep(1);
    const bool late = TickCountMs() > start + timeoutMs;
    if (late || ended || aborted || IsApplicationTerminating()) return !late && !aborted && !IsApplicationTerminating();
  }
}

void fail(TFichier& f, const QString& text) {
  f.MessageErreur = text;
  AA_Log().WriteMessage(QStringLiteral("[Run] ") + text, 2, 1);
}

}  // namespace

// Gives 0 when nothing was started, the process identifier when it is known, and otherwise 1, as
// for a document. A failed wait does not change this result. When the mode rules the run out, 0
// comes back without a message being set.
qint64 RunProgram(TFichier& f, int mode) {
  f.ExitCode = -1;
  AA_Log().WriteMessage(RunLogLine(f), 6, 1);
  if (f.Fichier.isEmpty()) {
    f.MessageErreur = QStringLiteral("Le programme à appeler n'est pas défini.");
    AA_Log().WriteMessage(f.MessageErreur, 2, 1);
    return 0;
  }
  // A name may hold quotes of its own ("Bureau d'études"): only those wrapping it go.
  const QString target = RemoveQuotes(f.Fichier, false);
  const QString watchedName = f.ProcessName.isEmpty() ? QFileInfo(target).fileName() : f.ProcessName;
  const QString watchedPath = f.ProcessName.isEmpty() ? target : QString();
  if (mode == runIfRunning || mode == runIfNotRunning) {
    const bool running = IsProcessRunning(watchedName, watchedPath);
    // For runIfNotRunning the bracket is false, so a running process makes the two differ and the
    // run is skipped; for runIfRunning an absent one does.
    if (running != (mode == runIfRunning)) return 0;
  }

  const Resolved resolved = resolve(target);
  if (resolved.kind == Target::Missing) {
    fail(f, resolved.error);
    return 0;
  }
  qint64 result = 0;
  qint64 pid = 0;
  std::unique_ptr<QProcess> child;  // kept only when we wait for its end
  if (resolved.kind == Target::Document) {
    if (!sys::ShellOpen(resolved.path)) {
      fail(f, kNoAssociation);
      return 0;
    }
    result = 1;
  } else if (f.Attendre_Fermeture && f.ProcessName.isEmpty()) {
    // Only an attached child reports its exit code, hence a branch apart from the detached start.
    child = std::make_unique<QProcess>();
    configure(*child, resolved.path, target, f);
    child->start();
    if (!child->waitForStarted(-1)) {
      fail(f, startError(*child));
      return 0;
    }
    pid = result = child->processId();
  } else {
    QProcess process;
    configure(process, resolved.path, target, f);
    if (!process.startDetached(&pid)) {
      fail(f, startError(process));
      return 0;
    }
    // The 1 keeps a start without a known identifier apart from the 0 of failure.
    result = pid > 0 ? pid : 1;
  }
  AA_Log().WriteMessage(QStringLiteral("[Run] OK"), 6, 1);
  const qint64 start = TickCountMs();

  bool waitFailed = false;
  // The identifier with its start time: once the process ended its identifier may be given
  // to another process, which a forced end must spare.
  qint64 watchedPid = f.ProcessName.isEmpty() ? pid : 0;
  qint64 watchedStart = sys::ProcessStartTime(watchedPid);
  if (f.Attendre_Fermeture) {
    if (!f.ProcessName.isEmpty()) {
      // Leaves 100 ms for the process named in ProcessName to appear before it is looked up.
      WaitAndProcessMessages(100, true, {});
      watchedPid = ProcessActionByName(f.ProcessName, actionPid);
      watchedStart = sys::ProcessStartTime(watchedPid);
      // No such process: it has ended already, nothing to wait for.
      if (watchedPid != 0) waitFailed = !WaitForProcessEnd(watchedPid, f.Attendre_TimeOut, f.AbortCheck);
    } else if (child) {
      waitFailed = !waitForChild(*child, f.Attendre_TimeOut, f.AbortCheck);
      // A crash or a kill leaves no normal exit code, so ExitCode stays -1, as it does while the
      // child still runs.
      if (child->state() == QProcess::NotRunning && child->exitStatus() == QProcess::NormalExit)
        f.ExitCode = child->exitCode();
    }
  }
  // Runs even when the process wait failed; either failure is enough for the forced end below.
  if (f.Attendre_Registre &&
      !WaitRegistryValue(f.Attendre_Registre_Cle, f.Attendre_Registre_Nom, f.Attendre_Registre_Valeur, start,
                         f.Attendre_TimeOut))
    waitFailed = true;

  // A failed wait is not only a timeout: an abort or a quitting program leads here as well. The
  // message is set even if the process has ended by then.
  if (waitFailed && f.Attendre_Kill_If_TimeOut) {
    AA_Log().WriteMessage(QStringLiteral("[Run] Fin forcée du process ") + watchedName, 0, 1);
    f.MessageErreur = QStringLiteral("PROCESS_KILLED");
    // Only the program this run started (or the one it watched), never others of that name.
    if (child) {
      // A child that has ended was reaped, and its identifier is no longer ours.
      if (child->state() != QProcess::NotRunning) {
        child->kill();
        child->waitForFinished(-1);
      }
    } else {
      // No process was found or looked up earlier, for instance when only the registry wait was
      // asked for, so it is looked up now.
      if (watchedPid == 0 && !f.ProcessName.isEmpty()) {
        watchedPid = ProcessActionByName(f.ProcessName, actionPid);
        watchedStart = sys::ProcessStartTime(watchedPid);
      }
      // If identifier 4211 was noted with start time 900 and now shows 1500, it belongs to another
      // process and is spared. A start time of 0 proves nothing, so it also stops the signal.
      if (watchedPid != 0 && watchedStart != 0 && sys::ProcessStartTime(watchedPid) == watchedStart)
        ProcessActionById(watchedPid, actionTerminate);
    }
  }
  if (child && child->state() != QProcess::NotRunning) {
    // Still running and not to be ended: the process object must outlive this call, since
    // destroying it would kill the program.
    QProcess* running = child.release();
    // After release nobody owns the object, so it deletes itself once the program ends; this needs
    // a running event loop.
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
  }
  return result;
}

// Unlike waitForChild, this works on a process that is not our child, but it cannot give an exit
// code. The rules for the result and the limit are the same.
bool WaitForProcessEnd(qint64 pid, int timeoutMs, const TAbortCheck& abortCheck) {
  const qint64 start = TickCountMs();
  for (;;) {
    const bool ended = !sys::ProcessExists(pid);
    const bool aborted = abortCheck && abortCheck();
    ProcessMessages();
    QThread::msleep(1);
    const bool late = TickCountMs() > start + timeoutMs;
    if (late || ended || aborted || IsApplicationTerminating()) return !late && !aborted && !IsApplicationTerminating();
  }
}

bool IsProcessRunning(const QString& exeName, const QString& fullPath) {
  for (const sys::ProcessEntry& e : sys::ListProcesses()) {
    if (e.exeName.isEmpty()) continue;
    // Either match is enough: the name, or the full path when one is given.
    if (e.exeName.compare(exeName, Qt::CaseInsensitive) == 0 ||
        (!fullPath.isEmpty() && e.exePath.compare(fullPath, Qt::CaseInsensitive) == 0)) {
      AA_Log().WriteMessage(exeName + QStringLiteral(" is running"), 6, 1);
      return true;
    }
  }
  return false;
}

int ProcessActionById(qint64 pid, int action) {
  // Identifier 0 must stop here, since kill(2) takes it as the caller's whole process group.
  if (pid == 0 || !sys::ProcessExists(pid)) return 0;
  switch (action) {
    // A program can handle or ignore SIGTERM but not SIGKILL; 1 says the signal was sent, not that
    // the process has ended.
    case actionClose: return sys::SendSignal(pid, SIGTERM) ? 1 : 0;
    case actionTerminate: return sys::SendSignal(pid, SIGKILL) ? 1 : 0;
    default: return 0;
  }
}

qint64 ProcessActionByModule(const QString& exeName, qint64 pid, int action) {
  for (const sys::ProcessEntry& e : sys::ListProcesses()) {
    if (e.pid != pid) continue;
    // The name check spares a process that carries this identifier but is another program.
    if (e.exeName.isEmpty() || e.exeName.compare(exeName, Qt::CaseInsensitive) != 0) return 0;
    if (action == actionClose || action == actionTerminate) return ProcessActionById(pid, action);
    return action == actionPid ? pid : 0;
  }
  return 0;
}

qint64 ProcessActionByName(const QString& exeName, int action) {
  if (exeName.isEmpty()) return 0;
  qint64 result = 0;
  for (const sys::ProcessEntry& e : sys::ListProcesses()) {
    if (e.exeName.isEmpty() || e.exeName.compare(exeName, Qt::CaseInsensitive) != 0) continue;
    qint64 r = 0;
    if (action == actionClose || action == actionTerminate)
      r = ProcessActionById(e.pid, action);
    else if (action == actionPid)
      r = e.pid;
    // Signals go to each process of that name, but only the first non-zero result is kept: with
    // actionPid, matches 310 and 452 in that order give 310.
    if (result == 0) result = r;
  }
  return result;
}

int WaitAndProcessMessages(int ms, bool byTickCount, const TAbortCheck& abortCheck) {
  // The tick count is unaffected when the system clock is set; the other choice follows the wall
  // clock.
  auto now = [byTickCount] { return byTickCount ? TickCountMs() : QDateTime::currentMSecsSinceEpoch(); };
  const qint64 start = now();
  for (;;) {
    QThread::msleep(1);
    ProcessMessages();
    // Flags add up, so a timeout and an abort in the same pass come back together. The sleep
    // precedes the tests, so even 0 ms costs one pass.
    int flags = 0;
    if (IsApplicationTerminating()) flags |= waitTerminating;
    if (now() - start >= ms) flags |= waitTimedOut;
    if (abortCheck && abortCheck()) flags |= waitAborted;
    if (flags != 0) return flags;
  }
}
