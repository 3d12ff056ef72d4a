#pragma once
// What the program's core (managers, data modules, the selection engine) asks of whoever runs
// it: show a message, ask the user to choose, clear or refresh what the main window shows.
// Core code never opens a dialog itself. The user interface installs its implementation once at
// start-up; tests install their own (tests/support/CoreServicesStub.h). Without one installed,
// the defaults below write to the program's output and ask nothing.

#include <QDebug>
#include <QString>

#include "Comp/AA_Log.h"
#include "platform/data/DB.h"

class QObject;
class TDataSet;

// A file the user picks in an open or save dialog. Filter is written "Name (*.ext)|*.ext|...";
// FilterIndex counts its entries from 1. The answer comes back in FileName and FilterIndex.
struct TFileChoice {
  bool Save = false;            // a save dialog (asks before overwriting), else an open dialog
  QString Title;
  QString Directory;            // the folder shown first
  QString FileName;             // proposed name (save); the chosen path on return
  QString Filter;
  int FilterIndex = 1;
  QString DefaultExtension;     // added to a name typed without one
};

class TCoreServices {
 public:
  virtual ~TCoreServices() = default;

  // An information with OK.
  virtual void ShowInformation(const QString& text) {
    AA_Log().WriteMessage(text, 0, 0);
    qInfo().noquote() << text;
  }
  // An error with OK.
  virtual void ShowError(const QString& text) { qWarning().noquote() << text; }
  // A warning with OK.
  virtual void ShowWarning(const QString& text) { qWarning().noquote() << text; }
  // A warning with OK that closes by itself after closeAfterMs and is shown again while it is
  // answered OK, at most `showings` times: a notice that must not hold up the work.
  virtual void ShowPassingWarning(const QString& text, int closeAfterMs, int showings) {
    Q_UNUSED(closeAfterMs);
    Q_UNUSED(showings);
    ShowWarning(text);
  }
  // A selection calculation ended without a result: the reason, with its figures, is shown as an
  // error and logged.
  virtual void CalculationFailed(const QString& message) { qWarning().noquote() << message; }
  // The user chooses one outdoor unit among the heating and cooling candidates: the chosen row
  // gets IS_SELECTED = 1. Without a user nothing is chosen.
  virtual void ChooseOutdoorUnit(TDataSet* heating, TDataSet* cooling) {
    Q_UNUSED(heating);
    Q_UNUSED(cooling);
  }
  // A confirmation with Yes and No that changes results or drawings: asked again after a first
  // Yes; true only when both answers are Yes. Without a user nothing is confirmed.
  virtual bool ConfirmTwice(const QString& text) {
    qInfo().noquote() << text;
    return false;
  }
  // The nested hourglass around long work; without a user nothing shows.
  virtual void BeginWait() {}
  virtual void EndWait() {}
  // Work that can last seconds on a large project says what it does and how far it is: the user
  // interface shows it in the main window and keeps the window painted while the work runs
  // (without taking the user's clicks and keys). Progress answers false once the system asks the
  // program to end (SIGTERM, SIGHUP, the session's end): the work then stops at once, leaving
  // nothing half-stored. Nested work keeps the outer text. Without a user nothing shows.
  virtual void BeginProgress(const QString& text, int maximum) {
    Q_UNUSED(text);
    Q_UNUSED(maximum);
  }
  virtual bool Progress(int position) {
    Q_UNUSED(position);
    return true;
  }
  virtual void EndProgress() {}
  // Clears the message window (the program was minimized).
  virtual void ClearMessages() {}
  // A step page takes its current caption as its own after a language change.
  virtual void RefreshPageCaption(QObject* page) { Q_UNUSED(page); }
  // The steps after the current one lose their visited marks (a page's change made them
  // invalid).
  virtual void ResetReachableSteps() {}
  // The kinds of the message dialog, by its numbers.
  enum TMessageKind {
    mkWarning = 0,
    mkError = 1,
    mkInformation = 2,
    mkConfirmation = 3,
    mkCustom = 4,
    mkReminder = 5,
    mkOutOfRange = 6
  };
  // A message of a kind with OK.
  virtual void ShowMessage(const QString& text, TMessageKind kind) {
    AA_Log().WriteMessage(text, 0, 0);
    qInfo().noquote() << kind << text;
  }
  // A question answered Yes or No, asked again after each Yes up to `showings` times: true
  // only when every showing was answered Yes. Without a user the answer is No.
  virtual bool Confirm(const QString& text, TMessageKind kind, int showings) {
    Q_UNUSED(kind);
    Q_UNUSED(showings);
    qInfo().noquote() << "Unanswered question:" << text;
    return false;
  }
  // The user picks a file; false when cancelled. Without a user nothing is picked.
  virtual bool ChooseFile(TFileChoice& choice) {
    Q_UNUSED(choice);
    return false;
  }
  // Installs the manager's ApplicationMinimize as the application's minimize handler.
  virtual void InstallMinimizeHandler() {}
};

namespace coreservices_detail {
inline TCoreServices& defaults() {
  static TCoreServices services;
  return services;
}
inline TCoreServices*& installed() {
  static TCoreServices* services = nullptr;
  return services;
}
}  // namespace coreservices_detail

// The services in use: the installed ones, else the defaults.
inline TCoreServices& CoreServices() {
  TCoreServices* services = coreservices_detail::installed();
  return services ? *services : coreservices_detail::defaults();
}

// The hourglass for a scope, however it is left.
class TWaitScope {
 public:
  TWaitScope() { CoreServices().BeginWait(); }
  ~TWaitScope() { CoreServices().EndWait(); }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;
};

// A progress shown for a scope, however it is left. Step raises the silent abort when the system
// asks the program to end, so that the work's own scopes roll back what it had begun.
class TProgressScope {
 public:
  TProgressScope(const QString& text, int maximum) { CoreServices().BeginProgress(text, maximum); }
  ~TProgressScope() { CoreServices().EndProgress(); }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  void Step(int position) {
    if (!CoreServices().Progress(position)) throw EAbort();
  }
};

// Installs services (not owned; they must outlive their use); null goes back to the defaults.
// Returns the ones installed before, so a test can put them back.
inline TCoreServices* SetCoreServices(TCoreServices* services) {
  TCoreServices* before = coreservices_detail::installed();
  coreservices_detail::installed() = services;
  return before;
}
