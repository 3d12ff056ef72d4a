#pragma once
// A left click on any widget (a label standing for a row's button) runs an action. A grid's
// double click is the grid's own OnDblClick: its presses reach its viewport.

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <functional>

#include "platform/sys/ErrorBoundary.h"

// Marks a widget whose presses are its own: a window's dragging leaves them to it.
inline constexpr const char* kClickableProperty = "qvClickable";
inline bool IsClickable(const QObject* object) { return object && object->property(kClickableProperty).toBool(); }

// Runs the action once per click: on the release of a left press inside the enabled widget. The
// second click of a double click runs nothing more, the action being one-shot (open, copy). What
// the action raises goes to the error boundary.
class TLeftClick : public QObject {
 public:
  TLeftClick(QWidget* widget, std::function<void()> click) : QObject(widget), widget_(widget), click_(std::move(click)) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->setProperty(kClickableProperty, true);
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
      return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // A disabled widget still shows its events to filters: it does nothing with them.
    if (!widget_->isEnabled()) {
      armed_ = false;
      return true;
    }
    switch (type) {
      case QEvent::MouseButtonPress:
        armed_ = true;
        return true;
      case QEvent::MouseButtonDblClick:
        armed_ = false;
        return true;
      default: {
        const bool run = armed_ && widget_->rect().contains(mouse->position().toPoint());
        armed_ = false;
        if (run) sys::RunInBoundary([this] { click_(); });
        return true;
      }
    }
  }

 private:
  QWidget* widget_;
  std::function<void()> click_;
  bool armed_ = false;
};

// The widget (owned by it) runs the action on a left click, with the hand cursor.
inline void OnLeftClick(QWidget* widget, std::function<void()> click) { new TLeftClick(widget, std::move(click)); }
