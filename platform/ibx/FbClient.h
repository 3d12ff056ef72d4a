#pragma once
// Run-time loading of the Firebird client library. Nothing in the program links
// against it, so a missing library is a message at start-up, not a loader failure.

#include <QString>

namespace Firebird { class IMaster; }

namespace ibx {

// File name of the client library on this platform (shown when it is missing).
const char* ClientLibraryName();

// Loads the library once; later calls return the first result. On failure the
// reason goes to *error and the result is false.
bool LoadClientLibrary(QString* error = nullptr);

bool ClientLibraryLoaded();

// The client's master interface; null until LoadClientLibrary succeeded.
Firebird::IMaster* Master();

// Shuts the client library and its embedded engine down, for a process about to end: the engine
// then closes what is still attached and removes the files it keeps in its lock folder for as
// long as a process uses them, which a process that just ends leaves there. Waits at most
// timeoutMs (a shutdown caught in the engine cannot hold the end); false when it failed or did
// not finish in time. Nothing of the library may be used afterwards. True when it was not loaded.
bool ShutDownClientLibrary(int timeoutMs);

}  // namespace ibx
