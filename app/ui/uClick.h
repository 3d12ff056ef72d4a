#pragma once
// A left click on any widget (a label standing for a row's button) runs an action; so does a
// double click (a grid's row that acts as NEXT).

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <functional>

#include "platform/sys/ErrorBoundary.h"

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

class TDoubleClick : public QObject {
 public:
  TDoubleClick(QWidget* widget, std::function<void()> action) : QObject(widget), action_(std::move(action)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) sys::RunInBoundary([this] { action_(); });
    return false;
  }

 private:
  std::function<void()> action_;
};

// The widget (owned by it) runs the action on a double click, which it still receives itself;
// what the action raises goes to the error boundary.
inline void OnDoubleClick(QWidget* widget, std::function<void()> action) { new TDoubleClick(widget, std::move(action)); }
