#pragma once
// The known causes of a failure of the database engine, the report layer or the system, said to
// the user in the language in use. The engine's and the report layer's own words are English and
// name no cause a user can act on: they go to the program's log, with the headline they came under.

#include <QString>

#include <exception>

class TppProducer;

enum class TFailureCause {
  Unknown,         // no known cause: the details are in the log
  LockHeld,        // another user or window holds the row
  ValueRefused,    // the database refused a value (a check, a required value, a duplicate, a size)
  DiskFull,        // no room left on a disk
  ConnectionLost,  // the connection to the database server is gone
  NotWritable,     // a file or folder that may not be written, or no longer exists
  NoPrinter,       // the machine has no printer
};

// The cause of an engine error (by its codes and system errors); Unknown for any other error.
TFailureCause CauseOfError(const std::exception& error);
// The cause of a system error number (errno).
TFailureCause CauseOfSystemError(int error);
// The cause of a report's failed print (LastError and its fields).
TFailureCause CauseOfPrint(const TppProducer& report);

// The cause in the language in use.
QString CauseText(TFailureCause cause);

// The headline, then the cause on a line of its own; the headline and the raw text go to the
// program's log.
QString FailureText(const QString& headline, TFailureCause cause, const QString& rawText);
// The same for a caught error: an engine error by its cause, any other by its text.
QString FailureText(const QString& headline, const std::exception& error);

// Appends a line to the program's log (Quarvelon.log in the working folder); never raises.
void WriteProgramLog(const QString& text);
