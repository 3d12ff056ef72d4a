#include "platform/sys/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {
// The state letter of /proc/<pid>/stat: the field after the parenthesised name, which may
// itself hold blanks and parentheses.
char processState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0 || close + 2 >= text.size()) return 0;
  return text.at(close + 2);
}

bool isRunningState(char state) { return state != 0 && state != 'Z' && state != 'X'; }
}  // namespace

QList<ProcessEntry> ListProcesses() {
  QList<ProcessEntry> list;
  const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    if (!ok || !isRunningState(processState(pid))) continue;
    ProcessEntry e;
    e.pid = pid;
    const QString dir = QStringLiteral("/proc/") + name;
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) == 0) e.uid = st.st_uid;
    e.exePath = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    // A replaced executable shows as "<path> (deleted)"; the name is still the program's.
    if (e.exePath.endsWith(QLatin1String(" (deleted)"))) e.exePath.chop(10);
    if (!e.exePath.isEmpty()) {
      e.exeName = QFileInfo(e.exePath).fileName();
    } else {
      QFile cmdline(dir + QStringLiteral("/cmdline"));
      if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        e.exeName = QFileInfo(QFile::decodeName(argv0)).fileName();
      }
    }
    list << e;
  }
  return list;
}

bool ProcessExists(qint64 pid) { return pid > 0 && isRunningState(processState(pid)); }

bool SendSignal(qint64 pid, int signal) { return pid > 0 && ::kill(pid_t(pid), signal) == 0; }

qint64 CurrentProcessId() { return ::getpid(); }
uint CurrentUserId() { return ::getuid(); }

}  // namespace sys
