#pragma once
// Starting programs and documents, waiting for them, and controlling processes.
// Programs are started directly with an argument list (the parameters are split like a
// command line, quotes respected, never handed to a shell); documents, folders and
// addresses open with the desktop's default program (sys::ShellOpen). Processes are found
// through /proc; "close" is SIGTERM and "terminate" SIGKILL.

#include <QString>

#include <functional>

using TAbortCheck = std::function<bool()>;

struct TFichier {
  QString Chaine;       // the whole command line as given
  QString Fichier;      // the program or document to start
  QString ProcessName;  // executable name to watch instead of the started process
  QString Parametres;
  int Duree = 0;          // only logged
  QChar TypeShow = u'n';  // 'H' hidden, 'M' maximized, 'm' minimized, 'n' normal (window managers decide here)
  QString MessageErreur;  // out: the error text of the last run
  bool Actif = true;      // only logged
  QString Commentaire;    // only logged
  bool Attendre_Fermeture = false;
  bool Attendre_Registre = false;
  QString Attendre_Registre_Cle;
  QString Attendre_Registre_Nom;
  QString Attendre_Registre_Valeur;
  int Attendre_TimeOut = 3600000;
  bool Attendre_Kill_If_TimeOut = false;
  TAbortCheck AbortCheck;  // polled during the process wait; true stops it
  int ExitCode = -1;       // out: the started program's exit status when the wait saw it end, else -1
};

enum : int { runAlways = 0, runIfRunning = 1, runIfNotRunning = 2 };
enum : int { actionClose = 0, actionTerminate = 1, actionPid = 2 };
enum : int { waitTerminating = 1, waitTimedOut = 2, waitAborted = 4 };

void ParseCommandLine(const QString& commandLine, TFichier& fichier);
QString RemoveQuotes(const QString& text, bool all);
// The line logged for a run: "[Run]" and each set field as " [Name] value".
QString RunLogLine(const TFichier& fichier);

// Non-zero (the process identifier, or 1 for a document handed to the desktop) when the
// program was started, else 0 with MessageErreur set. A wait that fails with
// Attendre_Kill_If_TimeOut terminates the started (or watched) process only, sets
// "PROCESS_KILLED" and keeps the non-zero result.
qint64 RunProgram(TFichier& fichier, int mode);

// Polls every millisecond, letting messages run; true when the process ended in time (not
// aborted, the application not terminating).
bool WaitForProcessEnd(qint64 pid, int timeoutMs, const TAbortCheck& abortCheck);
bool IsProcessRunning(const QString& exeName, const QString& fullPath);

// Actions: 0 ask to close (SIGTERM), 1 terminate (SIGKILL) when running, 2 the identifier.
int ProcessActionById(qint64 pid, int action);
qint64 ProcessActionByModule(const QString& exeName, qint64 pid, int action);
// Acts on every process of that executable name; the first non-zero result.
qint64 ProcessActionByName(const QString& exeName, int action);

// Waits ms (by the tick count, or by the clock), letting messages run; flags 1 terminating,
// 2 timed out, 4 aborted.
int WaitAndProcessMessages(int ms, bool byTickCount, const TAbortCheck& abortCheck);
