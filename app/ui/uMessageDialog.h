// The program's own message dialog: borderless, translated, draggable; it can repeat, count down
// before Yes/OK may be pressed and close itself.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/ui/uResize.h"

class QLabel;
class QPushButton;

enum TMsgDlgType { mtWarning = 0, mtError, mtInformation, mtConfirmation, mtCustom, mtReminder, mtOutOfRange };

// Button set: bit n is button n.
using TMsgDlgButtons = quint16;
enum TMsgDlgBtn : quint16 {
  mbYes = 1 << 0,
  mbNo = 1 << 1,
  mbOK = 1 << 2,
  mbCancel = 1 << 3,
  mbAbort = 1 << 4,
  mbRetry = 1 << 5,
  mbIgnore = 1 << 6,
  mbAll = 1 << 7,
  mbNoToAll = 1 << 8,
  mbYesToAll = 1 << 9,
  mbHelp = 1 << 10,
};
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                    mrAll = 8, mrNoToAll = 9, mrYesToAll = 10 };

// Shows the dialog, again while it closes with `repeatWhile` and it was shown fewer than
// `maxShowings` times; returns the last result (0 and nothing shown when maxShowings <= 0).
// countdownSeconds > 0 keeps Yes and OK disabled that long; autoCloseMs > 0 closes with Cancel.
int ShowMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int countdownSeconds = 0,
                      int maxShowings = 1, int repeatWhile = -1, int autoCloseMs = 0);

// A message that refuses or ends the user's work: shown with OK, so the user sees why without
// looking for it, and written to the program log.
void ShowLoggedMessage(const QString& text, TMsgDlgType type);

// While it lives, every modal dialog gives way: the open ones close at once as Escape closes them
// (innermost first) and any shown later as soon as its event loop runs, so that nobody has to
// answer anything for the program to end (the system's end, a fatal error). The caller then goes
// on as after Escape ("No", "Cancel"), with nothing done half-way.
class TDialogsGiveWay : public QObject {
  Q_OBJECT
 public:
  explicit TDialogsGiveWay(QObject* parent = nullptr);
  // The open ones, innermost first.
  static void CloseOpenDialogs();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The title and button caption tables, translated now (fallback when a key has no text).
QString MessageDialogTitle(TMsgDlgType type);
QString MessageDialogCaption(int buttonBit);
int MessageDialogResult(int buttonBit);

class TMessageForm : public QDialog {
  Q_OBJECT
 public:
  TMessageForm(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int countdownSeconds, int autoCloseMs,
               QWidget* parent);

  QLabel* TitleLabel = nullptr;
  QLabel* MessageLabel = nullptr;
  QLabel* IconImage = nullptr;
  QPushButton* Button(int modalResult) const;
  QPushButton* DefaultButton() const { return defaultButton_; }
  QPushButton* EscapeButton() const { return escapeButton_; }
  int Countdown() const { return countdown_; }

  // One second of the countdown; the timer calls it every 1000 ms.
  void CountdownTick();
  QTimer CountdownTimer;
  QTimer AutoCloseTimer;

  void reject() override;
  // Closes as Escape does, even while a countdown holds the button back: the program is ending.
  void GiveWay() { done(escapeResult_); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct ButtonInfo {
    QPushButton* button;
    QString caption;
    int result;
  };
  std::vector<ButtonInfo> buttons_;
  QPushButton* defaultButton_ = nullptr;
  QPushButton* escapeButton_ = nullptr;
  int escapeResult_ = mrCancel;
  int countdown_ = 0;
  TWindowDrag drag_;
};

