#pragma once
// The last resort for a file the process maps (the database engine's lock tables) on a disk that
// filled: the first touch of a page the disk has no room for raises SIGBUS, which would end the
// process without a word. Once armed, that SIGBUS replaces the process by a program fixed
// beforehand (one that says why to the user): nothing of the faulted process runs on, and its
// open files, with their locks, are let go before, so the databases are left as by a process that
// was killed. The handler calls only what a signal handler may.

#include <QString>
#include <QStringList>

namespace sys {

// Arms the handler: a SIGBUS raised by a mapped page without storage replaces the process by
// `program arguments` (same process number and environment, descriptors from 3 on closed). When
// the program cannot be started, or for a SIGBUS sent by another process, the signal does what it
// does unarmed.
void EndOnBusError(const QString& program, const QStringList& arguments);

// The default action again.
void StopEndingOnBusError();

}  // namespace sys
