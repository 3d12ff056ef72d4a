/*
 * Runs a companion program from its start to its exit status and gives it a log on standard error.
 * Run creates the application, does the work in one blocking call and only then enters the event
 * loop, which a timer or a stop request ends.
 */
#include "companions/uCompanion.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "Comp/AA_Log.h"
#include "platform/sys/ShutdownWatcher.h"

namespace companion {

void Log(const QString& text, LogType type) {
  const QByteArray line = TAA_Log::FormatLine(text, int(type), 0).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  // Flushed at once, so the line is out even if the program ends abnormally right after it.
  std::fflush(stderr);
}

int CloseDelayMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("QUARVELON_COMPANION_CLOSE_MS", &ok);
  // Unset, unreadable and negative values all fall back to 1; 0 is accepted.
  return ok && ms >= 0 ? ms : 1;
}

int Run(int argc, char** argv, const TCompanionRun& run) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(run.Name));

  // The watcher is in place before the work: a stop that arrives meanwhile is answered as
  // soon as the event loop runs, once the files are whole.
  std::unique_ptr<sys::TShutdownWatcher> watcher;
  if (run.WatchShutdown) {
    watcher = std::make_unique<sys::TShutdownWatcher>();
    QObject::connect(watcher.get(), &sys::TShutdownWatcher::closeRequested, &app,
                     [](sys::TShutdownWatcher::Reason reason) {
                       Log(QStringLiteral("Closing at the system's request (%1)")
                               .arg(sys::TShutdownWatcher::ReasonText(reason)));
                       QCoreApplication::exit(0);
                     });
  }

  Log(QStringLiteral("%1 started").arg(QString::fromLatin1(run.Name)));
  const int status = run.Work(QCoreApplication::arguments().mid(1));
  QTimer::singleShot(CloseDelayMs(), &app, [] { QCoreApplication::exit(0); });
  const int loopStatus = QCoreApplication::exec();
  Log(QStringLiteral("%1 ended").arg(QString::fromLatin1(run.Name)));
  // Both exits above end the loop with 0, so the status of the work comes through even when a stop
  // request closed the program.
  return loopStatus != 0 ? loopStatus : status;
}

}  // namespace companion
