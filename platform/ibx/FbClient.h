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

}  // namespace ibx
