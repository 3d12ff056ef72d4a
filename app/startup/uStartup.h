// Start-up and shut-down of the program: builds every data module and page once, behind the
// splash, chooses the first page, and cleans up after the message loop.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shown in the title bar and at the head of start-up errors.
inline constexpr char ProgramTitle[] = "Quarvelon";

// What tests replace in start-up; each is unset by default.
struct TStartupServices {
  // Loads the database client library; false when it cannot be loaded (unset: the client
  // library itself).
  std::function<bool()> LoadDatabaseClient;
};
TStartupServices& StartupServices();

// Registers every data module and step page (app/uStartupRegistry.h) and the pages' steps with
// the manager (once per process), then fills the seams (WireSeams). Each unit's registration
// function is called here, which also keeps its object file in the link.
void RegisterStartupObjects();
// Fills every seam through which a lower layer reaches a higher one (app/uSeams.h): the one
// place that does. A seam left empty is named by UnsetSeams().
void WireSeams();
// The piping page's print button opens the drawing print setup, which moves the page's cut line;
// the piping warnings go on the drawing report's legend page.
void WirePipingDrawingPrint();

// Builds the program. arguments are those after the program name. False when the databases
// could not be opened (the error has been shown): the main window must not be shown. Errors of
// later steps propagate.
bool StartApplication(const QStringList& arguments);

// Start-up, then the message loop while the main window is open. Returns the exit status: 0
// after a normal end (also one the system asked for), 1 when the databases could not be opened
// or a start-up step failed (the error is shown and logged).
int RunApplication(const QStringList& arguments);

namespace sys {
class TShutdownWatcher;
}

// Answers the system's requests to end (SIGTERM, SIGHUP through the watcher, the session
// manager's commit request) by closing the main window on the main thread as CLOSE does,
// without the question; the message loop then ends with status 0. A request during start-up
// makes RunApplication stop before the main window shows.
void WatchSystemShutdown(sys::TShutdownWatcher& watcher);
// Once a lost connection to the database server was said, the main window closes as at the
// system's request (without asking) and the program ends with status 1.
void EndWhenConnectionLost();
// Once a full disk of the databases was said, the same (status 1).
void EndWhenDiskFull();

// The argument that starts the program in place of one that the database engine's SIGBUS ended
// (the disk filled under the engine's lock files): RunDiskFullEnd then says that the disk is
// full, as a full disk met while running is said, and the program ends with status 1.
inline constexpr char kDiskFullEndArgument[] = "--disk-full-end";
int RunDiskFullEnd();

// What start-up made, in the order it made it (class names); cleared by each start.
const QStringList& StartupCreationOrder();

// Rolls back what is open on the two connections (by freeing the main data module) and
// deletes the program's temporary files. The program ends right after it.
void ShutDownApplication();

// Frees every object start-up made and clears their globals, so that a process may start the
// program again (tests).
void FreeApplicationObjects();

// The Firebird root and data folders of a data home: <home>/firebird/ and <home>/Data/.
QString DataHome();  // QUARVELON_HOME, else $XDG_DATA_HOME/Quarvelon, else ~/.local/share/Quarvelon
