// The error boundary: no exception leaves a Qt event handler. Errors are shown with the message
// dialog; the silent abort is swallowed.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// Shows what the exception says as an error dialog; the silent abort shows nothing. A lost
// connection to the database server, or a full disk, is said once, in the program's words (the
// last change was not saved); the edits still open go back to what was stored, and the program
// ends through the end set below. What fails after it is the same failure and is not shown again.
void ShowException(std::exception_ptr error);

// How the program ends after a lost connection was said (start-up closes the main window
// without asking); also takes back an earlier loss, so the next one is said again.
void SetConnectionLostEnd(std::function<void()> end);
// True once a lost connection was said.
bool ConnectionLostSaid();

// A database error that says the disk is full (the engine could not write a database file, or
// an attachment found no room for the engine's lock files) is said once as well, naming the
// folder whose disk is full (the refused attachment's, else what `folder` finds), and written to
// the log; the edits still open go back to what was stored and the program ends through `end`.
// What fails after it is not shown again. Also takes back an earlier full disk.
void SetDiskFullEnd(std::function<void()> end, std::function<QString()> folder);
bool DiskFullSaid();

// Runs an action (a timer's slot, a deferred call) inside the boundary; false when it threw.
bool RunGuarded(const std::function<void()>& action);

class TQvApplication : public QApplication {
  Q_OBJECT
 public:
  TQvApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
