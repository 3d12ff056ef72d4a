// Base of the non-modal popups: skinned, rounded, draggable, placed in the main window's
// bottom right corner.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/ui/uResize.h"

class QLabel;
class TCaptionButton;
class TImage;

class TForm_Ancestor_Popup : public QWidget {
  Q_OBJECT
 public:
  explicit TForm_Ancestor_Popup(QWidget* owner = nullptr);

  QLabel* Label_Title = nullptr;
  QLabel* Image_Icon = nullptr;
  TImage* Image_Background = nullptr;
  TCaptionButton* CaptionButton_Close = nullptr;

  virtual int InitPopup(QObject* owner) { return -1; }
  // The window the popups belong to: the main window once it exists.
  static QWidget* OwnerWindow();
  virtual void PlacePopup();
  void SetCaption(const QString& caption);
  // The popup's icon in its title band, left of the title: the square at the left of a picture
  // of the resource form (a button set's picture, "ImageIdle_Legend").
  void SetIcon(const QString& picture);

  // Closes the popup held by the variable (returns -1), or creates, initialises and shows one.
  template <class Popup>
  static int TogglePopup(QObject* owner, QPointer<Popup>& variable, bool closeAfterInit) {
    if (variable) {
      delete variable.data();
      variable = nullptr;
      return -1;
    }
    // Owned by the main window, so the window system keeps it above it.
    auto* popup = new Popup(OwnerWindow());
    variable = popup;
    const int result = popup->InitPopup(owner);
    if (closeAfterInit) {
      delete popup;
      variable = nullptr;
      return result;
    }
    popup->PlacePopup();
    popup->show();
    popup->raise();
    return result;
  }

 protected:
  // Moves the popup to its left edge with its bottom at most there, raised above each button of
  // the main window it would hide.
  void MoveClearOfButtons(int left, int bottom);
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void moveEvent(QMoveEvent*) override;
  // Before each showing: a popup with controls the user types in takes the keyboard once clicked.
  void setVisible(bool visible) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HookDragging(QWidget* parent);
  bool hooked_ = false;
  QList<QPointer<QObject>> dragSurfaces_;  // gone ones turn null
  TWindowDrag drag_;
  // Where the program put the popup before showing it, until the window manager has placed it.
  QPoint placedAt_;
  int placing_ = 0;  // corrections left
};
