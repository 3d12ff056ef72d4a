#pragma once
// Processes of this machine, read from /proc, and signals to them.

#include <QList>
#include <QString>

namespace sys {

struct ProcessEntry {
  qint64 pid = 0;
  uint uid = 0;
  QString exePath;  // the executable's full path; empty when it cannot be read (another user's process)
  QString exeName;  // the executable's file name; from the command line when the path is unreadable
};

QList<ProcessEntry> ListProcesses();  // zombies are left out: they have ended
bool ProcessExists(qint64 pid);       // true while the process runs (not a zombie)
bool SendSignal(qint64 pid, int signal);
qint64 CurrentProcessId();
uint CurrentUserId();

}  // namespace sys
