#pragma once
// Processes of this machine, read from /proc, and signals to them.

#include <QList>
#include <QString>

namespace sys {

struct ProcessEntry {
  qint64 pid = 0;
  uint uid = 0;
  // The program file started: the executable, or the script a shell or other interpreter
  // runs. The path is empty when it cannot be read (another user's process); the name then
  // comes from the command line.
  QString exePath;
  QString exeName;
};

QList<ProcessEntry> ListProcesses();  // zombies are left out: they have ended
bool ProcessExists(qint64 pid);       // true while the process runs (not a zombie)
// When the process began (clock ticks since boot), 0 when there is none: an identifier and
// its start time name one process, even after the identifier is given to another.
qint64 ProcessStartTime(qint64 pid);
bool SendSignal(qint64 pid, int signal);
qint64 CurrentProcessId();
uint CurrentUserId();

}  // namespace sys
