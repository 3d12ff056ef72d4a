#include "app/ui/uApplication.h"

#include "app/uFailureCause.h"
#include "app/uTextOr.h"
#include "app/ui/uAbort.h"
#include "app/ui/uLog.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"
#include "platform/data/TDataSet.h"
#include "platform/ibx/IBError.h"
#include "platform/sys/ErrorBoundary.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace {
bool g_connectionLost = false;

QString unexpectedHeadline() { return TextOr("_MsgErr_Unexpected", "The work stopped on an unexpected error."); }

bool isStandardLibraryError(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::logic_error*>(&e) ||
         dynamic_cast<const std::bad_cast*>(&e) || dynamic_cast<const std::bad_function_call*>(&e) ||
         dynamic_cast<const std::bad_optional_access*>(&e) || dynamic_cast<const std::bad_variant_access*>(&e) ||
         typeid(e) == typeid(std::exception) || typeid(e) == typeid(std::range_error) ||
         typeid(e) == typeid(std::overflow_error) || typeid(e) == typeid(std::underflow_error);
}
bool g_diskFull = false;

std::function<void()>& connectionLostEnd() {
  static std::function<void()> end;
  return end;
}

std::function<void()>& diskFullEnd() {
  static std::function<void()> end;
  return end;
}

std::function<QString()>& fullFolder() {
  static std::function<QString()> folder;
  return folder;
}

// After the handler that met the failure has unwound.
void endLater(const std::function<void()>& end) {
  if (!end) return;
  if (QCoreApplication* app = QCoreApplication::instance())
    QTimer::singleShot(0, app, [end] { RunGuarded(end); });
}

// The server went away (stopped, restarted, the network cut): every statement on the
// attachment fails from now on, so the program says it once and ends instead of showing the
// client's raw texts at each step. A restarted server is used again by the next start.
void sayConnectionLost() {
  // The grid showed the typed value that never reached the store: the stored one comes back,
  // also for an edit that fails after the message.
  TDataSet::CancelEveryEdit();
  if (g_connectionLost) return;
  g_connectionLost = true;
  const QString text = UiGetText(QStringLiteral("_MsgErr_Connection_Lost_End"));
  try {
    ShowMessageDialog(text, mtError, mbOK);
  } catch (...) {
    qWarning().noquote() << text;
  }
  endLater(connectionLostEnd());
}

// The disk of the databases has no room left: what needs room fails from now on (a save, the
// next page's changes), so the program says it once, naming the disk, and ends as after a lost
// connection; what was committed stays in the database.
void sayDiskFull(const QString& folder) {
  TDataSet::CancelEveryEdit();
  if (g_diskFull) return;
  g_diskFull = true;
  QString text = UiGetText(QStringLiteral("_MsgErr_Data_Disk_Full_End"));
  if (text.isEmpty())
    text = QStringLiteral("The disk of %1 is full: the last change was not saved and the program closes. Free some "
                          "space on it and start the program again.");
  text.replace(QStringLiteral("%1"), QDir::toNativeSeparators(QDir::cleanPath(folder)));
  WriteLogLine(text);
  try {
    ShowMessageDialog(text, mtError, mbOK);
  } catch (...) {
    qWarning().noquote() << text;
  }
  endLater(diskFullEnd());
}
}  // namespace

void SetConnectionLostEnd(std::function<void()> end) {
  connectionLostEnd() = std::move(end);
  g_connectionLost = false;
}

bool ConnectionLostSaid() { return g_connectionLost; }

void SetDiskFullEnd(std::function<void()> end, std::function<QString()> folder) {
  diskFullEnd() = std::move(end);
  fullFolder() = std::move(folder);
  g_diskFull = false;
}

bool DiskFullSaid() { return g_diskFull; }

void ShowException(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    // The silent abort: what it stopped was said already.
    return;
  } catch (const EIBError& e) {
    if (e.IsConnectionLost() || g_connectionLost) {
      sayConnectionLost();
      return;
    }
    if (e.IsDiskFull() || g_diskFull) {
      const auto* refused = dynamic_cast<const EIBDiskFull*>(&e);
      sayDiskFull(refused ? refused->Folder() : fullFolder() ? fullFolder()() : QString());
      return;
    }
    message = FailureText(TextOr("_MsgErr_Database_Refused", "The database did not carry out the operation."), e);
  } catch (const std::system_error& e) {
    message = FailureText(unexpectedHeadline(), CauseOfSystemError(e.code().value()), QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    // The program's own errors say their cause in the user's language; the standard library's
    // say an inner fault in English.
    if (isStandardLibraryError(e)) message = FailureText(unexpectedHeadline(), TFailureCause::Unknown, QString::fromUtf8(e.what()));
    else message = QString::fromUtf8(e.what());
  } catch (...) {
    message = FailureText(unexpectedHeadline(), TFailureCause::Unknown, QStringLiteral("an exception of no known type"));
  }
  try {
    ShowMessageDialog(message, mtError, mbOK);
  } catch (...) {
    // The dialog itself failed: the message must still go somewhere.
    qWarning().noquote() << message;
  }
}

bool RunGuarded(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

TQvApplication::TQvApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Widgets of the lower layers catch what their handlers raise and hand it over here.
  sys::SetErrorBoundary(&ShowException);
}

bool TQvApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

// moc's code for the classes of uApplication.h, compiled in this unit rather than a unit of its own.
#include "moc_uApplication.cpp"
