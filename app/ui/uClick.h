#pragma once
// A left click on any widget (a label standing for a row's button) runs an action.

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <functional>

class TLeftClick : public QObject {
 public:
  TLeftClick(QWidget* widget, std::function<void()> click) : QObject(widget), click_(std::move(click)) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
      return false;
    click_();
    return true;
  }

 private:
  std::function<void()> click_;
};

// The widget (owned by it) runs the action on a left click, with the hand cursor.
inline void OnLeftClick(QWidget* widget, std::function<void()> click) { new TLeftClick(widget, std::move(click)); }
