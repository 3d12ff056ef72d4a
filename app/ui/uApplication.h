// The error boundary: no exception leaves a Qt event handler. Errors are shown with the message
// dialog; the silent abort is swallowed.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// Shows what the exception says as an error dialog; the silent abort shows nothing.
void ShowException(std::exception_ptr error);

// Runs an action (a timer's slot, a deferred call) inside the boundary; false when it threw.
bool RunGuarded(const std::function<void()>& action);

class TQvApplication : public QApplication {
  Q_OBJECT
 public:
  TQvApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
