#include "drawings/ui/uDrawingSplitter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "canvas/AA_DrawingManager.h"

namespace {
QWidget* part(const char* name, int width, const QColor& colour) {
  auto* w = new QWidget;
  w->setObjectName(QString::fromLatin1(name));
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setCursor(Qt::SizeHorCursor);
  w->resize(width, TDrawing_Splitter::HandleHeight);
  w->hide();
  return w;
}
}  // namespace

TDrawing_Splitter::TDrawing_Splitter(QObject* owner) : QObject(owner) {
  line_ = part("Splitter_Line", 2, Qt::red);
  top_ = part("Splitter_Top", 10, Qt::darkRed);
  bottom_ = part("Splitter_Bottom", 10, Qt::darkRed);
  for (QWidget* w : {line_.data(), top_.data(), bottom_.data()}) w->installEventFilter(this);
}

TDrawing_Splitter::~TDrawing_Splitter() {
  // Parts left without a parent are ours; the sheet frees those it holds.
  for (QWidget* w : {line_.data(), top_.data(), bottom_.data()})
    if (w && !w->parent()) delete w;
}

void TDrawing_Splitter::SetHost(TAA_DrawingContainer* sheet) {
  if (!sheet || sheet_) return;
  sheet_ = sheet;
  for (QWidget* w : {line_.data(), top_.data(), bottom_.data()})
    if (w && !w->parent()) w->setParent(sheet);
  sheet->installEventFilter(this);
  Reposition();
}

double TDrawing_Splitter::zoom() const {
  const double z = Zoom ? Zoom() : (sheet_ && sheet_->DrawingManager() ? sheet_->DrawingManager()->Zoom() : 1.0);
  return z > 0 ? z : 1.0;
}

int TDrawing_Splitter::ScreenX() const {
  return (sheet_ ? sheet_->HMargin : 0) + int(std::lround(position_ * zoom()));
}

void TDrawing_Splitter::Reposition() {
  if (!sheet_ || !line_ || !top_ || !bottom_) return;
  const int x = ScreenX();
  const int height = std::max(3 * HandleHeight, sheet_->height());
  top_->setGeometry(x - 4, 0, 10, HandleHeight);
  line_->setGeometry(x, HandleHeight - 3, 2, height - 2 * HandleHeight + 6);
  bottom_->setGeometry(x - 4, height - HandleHeight, 10, HandleHeight);
  line_->raise();
  top_->raise();
  bottom_->raise();
}

void TDrawing_Splitter::SetCutVisible(bool visible) {
  visible_ = visible;
  if (visible) Reposition();
  for (QWidget* w : {line_.data(), top_.data(), bottom_.data()})
    if (w) w->setVisible(visible);
}

bool TDrawing_Splitter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sheet_) {
    if (event->type() == QEvent::Resize) Reposition();
    return false;
  }
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !sheet_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      dragOffset_ = int(std::lround(e->position().x())) + w->x() - ScreenX();
      return true;
    }
    case QEvent::MouseMove: {
      if (dragOffset_ < 0) return false;
      auto* e = static_cast<QMouseEvent*>(event);
      const int x = std::clamp(w->mapTo(sheet_, e->position().toPoint()).x() - dragOffset_, sheet_->HMargin, sheet_->width());
      position_ = (x - sheet_->HMargin) / zoom();
      Reposition();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (dragOffset_ < 0) return false;
      dragOffset_ = -1;
      return true;
    default:
      return false;
  }
}
