#include "app/ui/uApplication.h"

#include "app/ui/uAbort.h"
#include "app/ui/uMessageDialog.h"
#include "platform/sys/ErrorBoundary.h"

#include <QDebug>

void ShowException(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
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
