#pragma once
// What the companions share: their log (the library's line format, on standard error, where
// the installer that runs them keeps it) and their run: the work is done at start, then the
// program closes after the close delay, as their "Please wait..." window did. Corvath and
// Pellion carry the shut-down watcher: SIGTERM or SIGHUP during the run closes them in order.

#include <QString>
#include <QStringList>

#include <functional>

namespace companion {

enum class LogType { Info = 0, Warning = 1, Error = 2 };

void Log(const QString& text, LogType type = LogType::Info);

// Exit statuses of the companions.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// The time the companion stays after its work before it closes, in milliseconds: 1, or the
// value of QUARVELON_COMPANION_CLOSE_MS (an installer that wants to watch it, the tests).
int CloseDelayMs();

struct TCompanionRun {
  const char* Name;  // "Corvath"
  bool WatchShutdown = false;
  // The work, given the program's arguments without the program's name; returns the status.
  std::function<int(const QStringList& arguments)> Work;
};

// Creates the application, runs the work and the event loop; returns the exit status.
int Run(int argc, char** argv, const TCompanionRun& run);

}  // namespace companion
