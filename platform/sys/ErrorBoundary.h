#pragma once
// Where an error raised inside a widget's event handler ends. Qt must never see an exception
// leave a handler, so widgets of the lower layers catch what their handlers raise and pass it
// here; the program installs its error dialog at start-up (the silent abort shows nothing).
// Without a handler the error is written to the debug output.

#include <exception>
#include <functional>

namespace sys {

using TErrorBoundary = std::function<void(std::exception_ptr)>;

// Installs the handler; returns the one it replaces (tests put it back).
TErrorBoundary SetErrorBoundary(TErrorBoundary handler);
// Hands the error to the installed handler; never raises.
void PassToErrorBoundary(std::exception_ptr error) noexcept;

// Runs an action; an exception it raises goes to the boundary. False when it raised.
template <typename Action>
bool RunInBoundary(Action&& action) noexcept {
  try {
    action();
    return true;
  } catch (...) {
    PassToErrorBoundary(std::current_exception());
    return false;
  }
}

}  // namespace sys
