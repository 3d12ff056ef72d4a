#include "platform/sys/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {
// The fields of /proc/<pid>/stat from the state on (the third field): they follow the
// parenthesised name, which may itself hold blanks and parentheses.
QList<QByteArray> statFields(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return {};
  return text.mid(close + 1).simplified().split(' ');
}

// The state letter, 0 when there is no such process.
char processState(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  return fields.isEmpty() || fields[0].isEmpty() ? 0 : fields[0].at(0);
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
    e.exeName = QFileInfo(e.exePath).fileName();
    QStringList argv;
    QFile cmdline(dir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly))
      for (const QByteArray& arg : cmdline.readAll().split('\0')) argv << QFile::decodeName(arg);
    if (e.exeName.isEmpty() && !argv.isEmpty()) e.exeName = QFileInfo(argv.first()).fileName();
    // A script runs in its interpreter, but the kernel names the process (comm, at most 15
    // characters) after the script file: the program started is the script.
    QFile commFile(dir + QStringLiteral("/comm"));
    const QString comm = commFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(commFile.readAll()).trimmed() : QString();
    if (!comm.isEmpty() && comm != e.exeName.left(15)) {
      for (qsizetype i = 1; i < qMin<qsizetype>(argv.size(), 3); ++i) {
        const QFileInfo script(QDir(QFileInfo(dir + QStringLiteral("/cwd")).symLinkTarget()), argv[i]);
        if (!argv[i].isEmpty() && script.fileName().left(15) == comm) {
          e.exePath = script.absoluteFilePath();
          e.exeName = script.fileName();
          break;
        }
      }
    }
    list << e;
  }
  return list;
}

bool ProcessExists(qint64 pid) { return pid > 0 && isRunningState(processState(pid)); }

qint64 ProcessStartTime(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  return fields.size() > 19 ? fields[19].toLongLong() : 0;  // field 22, starttime
}

bool SendSignal(qint64 pid, int signal) { return pid > 0 && ::kill(pid_t(pid), signal) == 0; }

qint64 CurrentProcessId() { return ::getpid(); }
uint CurrentUserId() { return ::getuid(); }

}  // namespace sys
