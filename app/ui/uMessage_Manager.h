// Keeps a page's latest warning and shows it by a blinking message button, in a message window,
// or as a balloon tip beside a control.
#pragma once

#include "app/ui/uForm_Ancestor_Popup.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QPlainTextEdit;
class TAA_ButtonEx;

// Balloon tip owned by the main window; frees itself after its timeout.
class TAA_ToolTip : public QWidget {
  Q_OBJECT
 public:
  explicit TAA_ToolTip(QWidget* owner);
  int BalloonIcon = 0;  // 0 none, 1 information, 2 warning, 3 error
  QColor BackGroundColor;
  QString Title;
  QStringList Prompt;
  int TimeOut = 4000;
  bool AutoCloseMode = true;
  bool AutoFree = true;
  int ToolTipKind = 0;
  QPoint OwnerPosition;  // the main window's position when the tip was placed

  void ShowAt(QWidget* control);

 protected:
  void paintEvent(QPaintEvent*) override;
  // A modal dialog that opens ends the tip: it would float over the dialog's own texts.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer closeTimer_;
};

// A window that is a hint (a tip, a balloon) says so with this property; Qt's own tool tip is one
// too. No hint stays over a modal dialog other than its own: a modal dialog that opens puts the
// others away, and one that shows while a modal dialog is open is put away at once.
inline constexpr char kHintProperty[] = "qvHint";
inline constexpr char kHintAnchorProperty[] = "qvHintAnchor";  // the control a hint stands beside
void KeepHintsUnderModals();

class TForm_Message : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Message(QWidget* owner = nullptr);
  QLabel* Image_Icon2 = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QString Text;
  bool Replace = false;
  int InitPopup(QObject* owner) override;
};

class TMessage_Manager : public QObject {
  Q_OBJECT
 public:
  TMessage_Manager();

  QPointer<TAA_ButtonEx> MessageButton;
  QString WindowTitle;
  QPointer<TForm_Message> MessageWindow;
  QString LastMessage;
  QTimer BlinkTimer;
  bool BlinkOn = false;

  // Whether the program is the foreground application and not minimised.
  std::function<bool()> IsForeground;

  void AttachButton(const QString& windowTitle, TAA_ButtonEx* button);
  void ShowMessage(const QString& text, bool openNow = false, bool replace = false, QWidget* control = nullptr,
                   int balloonIcon = 0, int tipKind = 0);
  void Clear(bool forgetButton);
  void ClearToolTips(int tipKind);
  void MoveToolTips();
  void ToggleMessageWindow(QObject* sender = nullptr);
  void BlinkTick();
  QList<TAA_ToolTip*> ToolTips() const;
};

TMessage_Manager* MessageManager();
