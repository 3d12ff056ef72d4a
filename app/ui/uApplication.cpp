#include "app/ui/uApplication.h"

#include "app/ui/uAbort.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"
#include "platform/data/TDataSet.h"
#include "platform/ibx/IBError.h"
#include "platform/sys/ErrorBoundary.h"

#include <QDebug>
#include <QTimer>

namespace {
bool g_connectionLost = false;

std::function<void()>& connectionLostEnd() {
  static std::function<void()> end;
  return end;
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
  if (const std::function<void()> end = connectionLostEnd()) {
    // After the handler that met the loss has unwound.
    if (QCoreApplication* app = QCoreApplication::instance())
      QTimer::singleShot(0, app, [end] { RunGuarded(end); });
  }
}
}  // namespace

void SetConnectionLostEnd(std::function<void()> end) {
  connectionLostEnd() = std::move(end);
  g_connectionLost = false;
}

bool ConnectionLostSaid() { return g_connectionLost; }

void ShowException(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (const EIBError& e) {
    if (e.IsConnectionLost() || g_connectionLost) {
      sayConnectionLost();
      return;
    }
    message = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("Unknown error");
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
