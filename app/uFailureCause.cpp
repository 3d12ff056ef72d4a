/*
 * Sorts failures of the database engine, the report layer and the system into a small set of
 * causes, then words each cause for the user. The CauseOf functions only classify; CauseText alone
 * turns a cause into a sentence. FailureText joins the two: it logs the raw words and returns the
 * headline with the cause below it.
 */
#include "app/uFailureCause.h"

#include <cerrno>

#include "app/uManager.h"
#include "app/uTextOr.h"
#include "platform/ibx/IBError.h"
#include "platform/report/ppReport.h"

TFailureCause CauseOfSystemError(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EFBIG: return TFailureCause::DiskFull;
    case EACCES: case EPERM: case EROFS: case ENOENT: case ENOTDIR: case EISDIR: return TFailureCause::NotWritable;
    default: return TFailureCause::Unknown;
  }
}

TFailureCause CauseOfError(const std::exception& error) {
  // An exception of another type carries no engine codes to test, so it stays Unknown.
  const auto* engine = dynamic_cast<const EIBError*>(&error);
  if (!engine) return TFailureCause::Unknown;
  if (engine->IsConnectionLost()) return TFailureCause::ConnectionLost;
  if (engine->IsDiskFull()) return TFailureCause::DiskFull;
  if (engine->IsLockConflict()) return TFailureCause::LockHeld;
  if (engine->IsValueRefused()) return TFailureCause::ValueRefused;
  // Reached only when the engine's own tests matched nothing. Numbers without a known cause are
  // skipped: for EIO followed by ENOSPC, the result is DiskFull.
  for (int system : engine->SystemErrors())
    if (CauseOfSystemError(system) != TFailureCause::Unknown) return CauseOfSystemError(system);
  return TFailureCause::Unknown;
}

TFailureCause CauseOfPrint(const TppProducer& report) {
  if (report.LastNoPrinter()) return TFailureCause::NoPrinter;
  // The report keeps the reason as text, so the number is found again by comparing with the
  // system's exact wording for each errno that has a cause.
  if (!report.LastFailedFile().isEmpty()) {
    // The system's words of a file not written ("No space left on device").
    for (int error : {ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EROFS, ENOENT, ENOTDIR, EISDIR})
      if (report.LastFailedWhy() == qt_error_string(error)) return CauseOfSystemError(error);
    // A failed file whose reason matches none of these wordings still counts as not writable,
    // never as Unknown.
    return TFailureCause::NotWritable;
  }
  return TFailureCause::Unknown;
}

QString CauseText(TFailureCause cause) {
  switch (cause) {
    case TFailureCause::LockHeld:
      return TextOr("_MsgErr_Cause_Lock", "Another user or window is changing the same data; try again in a moment.");
    case TFailureCause::ValueRefused:
      return TextOr("_MsgErr_Cause_Value", "The database refused a value: it is outside the allowed values, too long, "
                                           "missing or already used.");
    case TFailureCause::DiskFull:
      return TextOr("_MsgErr_Cause_Disk_Full", "The disk is full: free some space on it and try again.");
    case TFailureCause::ConnectionLost:
      return TextOr("_MsgErr_Cause_Connection", "The connection to the database server was lost.");
    case TFailureCause::NotWritable:
      return TextOr("_MsgErr_Cause_Not_Writable", "A file or folder may not be written by your account, or does not "
                                                  "exist: choose another folder.");
    case TFailureCause::NoPrinter:
      return TextOr("_MsgErr_Cause_No_Printer", "No printer is installed on this computer: install one, or print to "
                                                "a PDF file.");
    // Leaves the switch for the shared last return, which points the user to the log.
    case TFailureCause::Unknown: break;
  }
  return TextOr("_MsgErr_Cause_Unknown", "The details are written in the program's log.");
}

QString FailureText(const QString& headline, TFailureCause cause, const QString& rawText) {
  // An empty raw text adds no trailing space to the logged headline.
  WriteProgramLog(headline + (rawText.isEmpty() ? QString() : QStringLiteral(" ") + rawText));
  return headline + u'\n' + CauseText(cause);
}

QString FailureText(const QString& headline, const std::exception& error) {
  const auto* database = dynamic_cast<const EDatabaseError*>(&error);
  return FailureText(headline, CauseOfError(error), database ? database->Message() : QString::fromUtf8(error.what()));
}

// Without a Manager, the folder is passed on as an empty string.
void WriteProgramLog(const QString& text) { WriteProgramLogIn(Manager ? Manager->WorkingDir : QString(), text); }
