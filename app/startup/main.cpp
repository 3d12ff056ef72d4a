// The program's entry: one instance per user, start-up, the message loop, clean-up and an
// immediate end that runs no further destructors of forms and data modules.
#include <QDir>

#include <cstdio>

#include <unistd.h>

#include "app/startup/uStartup.h"
#include "app/uManager.h"
#include "app/ui/uApplication.h"
#include "app/ui/uDebug.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uLog.h"
#include "platform/ibx/FbClient.h"
#include "platform/ibx/FbRoot.h"
#include "platform/sys/BusErrorEnd.h"
#include "platform/sys/ShutdownWatcher.h"
#include "platform/sys/System.h"

namespace {
// Long enough for the engine to close its attachments and files, short enough for a session's end.
constexpr int kEngineShutdownMs = 5000;

[[noreturn]] void endProcess(int status) {
  // The engine removes its per-process files from the lock folder only when shut down; _exit
  // alone would leave one there for every run.
  if (!ibx::ShutDownClientLibrary(kEngineShutdownMs))
    WriteLogLine(QStringLiteral("The database engine did not shut down cleanly"));
  std::fflush(nullptr);
  _exit(status);
}
}  // namespace

int main(int argc, char** argv) {
  // The check comes before the manager exists: creating it deletes the temporary files, which
  // must stay while another copy runs.
  sys::SingleInstance instance;
  if (!instance.Acquire(QStringLiteral("quarvelon"))) return 0;

  // The client library reads its root when it loads.
  const QString home = DataHome();
  ibx::UseFirebirdRoot(home + QStringLiteral("/firebird"));

  TQvApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(ProgramTitle));
  QApplication::setApplicationDisplayName(QString::fromLatin1(ProgramTitle));

  // Services first: creating the manager moves the working folder and shows what went wrong.
  InstallUserServices();
  TManager* manager = EnsureManager();
  manager->DataDir = home + QStringLiteral("/Data/");
  // SIGTERM, SIGHUP and the session's end close the main window as CLOSE does.
  sys::TShutdownWatcher watcher;
  WatchSystemShutdown(watcher);
  // Started in place of a copy that the database engine's SIGBUS ended (see below).
  if (argc > 1 && qstrcmp(argv[1], kDiskFullEndArgument) == 0) endProcess(RunDiskFullEnd());
  // The engine's lock files are reserved on the disk when it makes them; should the disk fill
  // under one it grows later, its SIGBUS starts the program again in this process's place, to say
  // that the disk is full instead of vanishing without a word.
  sys::EndOnBusError(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kDiskFullEndArgument)});
  CreateDebugWindows(QApplication::arguments());
  EndWhenConnectionLost();
  EndWhenDiskFull();
  int status = RunApplication(QApplication::arguments().mid(1));
  try {
    ShutDownApplication();
  } catch (...) {
    // The program ends anyway; the status says it failed.
    status = status ? status : 1;
  }
  endProcess(status);
}
