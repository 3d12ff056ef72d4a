/*
 * Draws a draggable vertical line from three widgets, a line and two grips, and writes its
 * position to a drawing row. Mouse events on the three go to one shared TDrawing_Splitter, which
 * turns the pointer into a parent pixel, that pixel into a sheet position through the owner's
 * callbacks, and moves the panels together. The owner sets the callbacks, attaches the panels,
 * gives height and top, and calls UpdatePosition when zoom or scroll changes. Releasing the mouse
 * ends the drag and hands the position to OnStore, from where StoreCutPosition can write it.
 */
#include "drawings/ui/uDrawingSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Comp/AA_Fonctions.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"
#include "platform/sys/ErrorBoundary.h"

TDrawing_SplitterPanel::TDrawing_SplitterPanel(TDrawing_Splitter* splitter, const char* name) : splitter_(splitter) {
  setObjectName(QString::fromLatin1(name));
  setCursor(Qt::SizeHorCursor);
  setAttribute(Qt::WA_Hover);
  hide();
}

// Dragging is tested first, because the line is usually hot as well during a drag.
QColor TDrawing_SplitterPanel::FillColour() const {
  if (splitter_->Dragging()) return QColor(46, 46, 46);
  if (splitter_->Hot()) return QColor(110, 110, 110);
  return QColor(78, 78, 78);
}

void TDrawing_SplitterPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FillColour());
  if (!TopGrip && !BottomGrip) return;
  // The grips point at the line: down above it, up below it.
  p.setRenderHint(QPainter::Antialiasing);
  // A 10 by 20 top grip gets its base from (1.5, 9) to (8.5, 9) and its tip at (5, 18); the bottom
  // one has its base at 11 and its tip at 2.
  const double w = width(), h = height();
  QPainterPath arrow;
  if (TopGrip) {
    arrow.moveTo(1.5, h * 0.45);
    arrow.lineTo(w - 1.5, h * 0.45);
    arrow.lineTo(w / 2, h - 2);
  } else {
    arrow.moveTo(1.5, h * 0.55);
    arrow.lineTo(w - 1.5, h * 0.55);
    arrow.lineTo(w / 2, 2);
  }
  arrow.closeSubpath();
  p.fillPath(arrow, Qt::white);
}

void TDrawing_SplitterPanel::enterEvent(QEnterEvent*) { splitter_->setHot(true); }
void TDrawing_SplitterPanel::leaveEvent(QEvent*) { splitter_->setHot(false); }

// Any button takes the line, as any button's release stores it.
void TDrawing_SplitterPanel::mousePressEvent(QMouseEvent* event) {
  splitter_->pressed(this, int(std::lround(event->position().x())));
}

void TDrawing_SplitterPanel::mouseMoveEvent(QMouseEvent* event) {
  splitter_->moved(this, int(std::lround(event->position().x())));
}

void TDrawing_SplitterPanel::mouseReleaseEvent(QMouseEvent*) {
  // The store talks to the database: its error is the program's to show, never Qt's.
  sys::RunInBoundary([this] { splitter_->released(); });
}

TDrawing_Splitter::TDrawing_Splitter(QObject* owner) : QObject(owner) {
  line_ = new TDrawing_SplitterPanel(this, "Splitter_Line");
  top_ = new TDrawing_SplitterPanel(this, "Splitter_Top_Grip");
  bottom_ = new TDrawing_SplitterPanel(this, "Splitter_Bottom_Grip");
}

// Qt deletes panels together with their parent widget; the QPointers are null then, and deleting
// null does nothing.
TDrawing_Splitter::~TDrawing_Splitter() {
  // The panels belong to the cut line, wherever they lie.
  for (TDrawing_SplitterPanel* p : {line_.data(), top_.data(), bottom_.data()}) delete p;
}

void TDrawing_Splitter::Attach(QWidget* parent) {
  if (!parent) return;
  if (line_ && !line_->parentWidget()) {
    line_->setParent(parent);
    line_->setGeometry(0, line_->y(), LineWidth, line_->height());
  }
  // A grip is centred on the line: with the line on pixels 100 and 101 it covers 96 to 105.
  const int lineLeft = line_ ? line_->x() : 0;
  if (top_ && !top_->parentWidget()) {
    top_->TopGrip = true;
    top_->setParent(parent);
    top_->setGeometry(lineLeft - GripWidth / 2 + 1, top_->y(), GripWidth, GripHeight);
  }
  if (bottom_ && !bottom_->parentWidget()) {
    bottom_->BottomGrip = true;
    bottom_->setParent(parent);
    bottom_->setGeometry(lineLeft - GripWidth / 2 + 1, bottom_->y(), GripWidth, GripHeight);
  }
  SetVisible(visible_);
}

void TDrawing_Splitter::SetVisible(bool visible) {
  visible_ = visible;
  for (TDrawing_SplitterPanel* p : {line_.data(), top_.data(), bottom_.data()})
    if (p && p->parentWidget()) p->setVisible(visible);
  if (visible && line_) {
    line_->raise();
    top_->raise();
    bottom_->raise();
  }
}

void TDrawing_Splitter::SetHeight(int height) {
  height_ = height;
  if (line_) line_->resize(line_->width(), std::max(0, height - GripHeight));
  // The bottom grip hangs on the line's height, so the stack is laid out again.
  SetTop(top_px_);
}

void TDrawing_Splitter::SetTop(int top) {
  top_px_ = top;
  if (!line_ || !top_ || !bottom_) return;
  top_->move(top_->x(), top);
  line_->move(line_->x(), top_->geometry().bottom() + 1 - 3);
  bottom_->move(bottom_->x(), line_->geometry().bottom() + 1 - 3);
  line_->raise();
}

void TDrawing_Splitter::UpdatePosition() {
  // Halves round to even, as every rounding of the drawings does.
  MoveToPixel(OnPositionToPixel ? OnPositionToPixel(position_) : int(RoundHalfEven(position_)));
}

void TDrawing_Splitter::MoveToPixel(int pixel) {
  const double candidate = OnPixelToPosition ? OnPixelToPosition(pixel) : double(pixel);
  position_ = std::clamp(candidate, 0.0, SheetWidth);
  // A clamped position moves the pixel back too, so a drag beyond the sheet stops the line at the
  // sheet's edge.
  if (position_ != candidate && OnPositionToPixel) pixel = OnPositionToPixel(position_);
  leftPixel_ = pixel;
  if (!line_ || !top_ || !bottom_) return;
  line_->move(pixel, line_->y());
  top_->move(pixel - top_->width() / 2 + 1, top_->y());
  bottom_->move(top_->x(), bottom_->y());
}

void TDrawing_Splitter::pressed(TDrawing_SplitterPanel*, int x) {
  dragging_ = true;
  mouseDownOffset_ = x;
  repaint();
}

void TDrawing_Splitter::moved(TDrawing_SplitterPanel* panel, int x) {
  if (moving_ || !dragging_) return;
  moving_ = true;
  // The pointer in the parent's pixels, less the offset taken at the press, gives the panel's new
  // left edge, however far the panel has moved since.
  int pixel = panel->x() + x - mouseDownOffset_;
  if (panel->TopGrip || panel->BottomGrip) pixel += top_->width() / 2;
  MoveToPixel(pixel);
  moving_ = false;
}

void TDrawing_Splitter::released() {
  if (!dragging_) return;
  // Cleared before the store, so that an error in OnStore does not leave the line following the
  // mouse.
  dragging_ = false;
  repaint();
  if (OnStore) OnStore(position_);
}

void TDrawing_Splitter::setHot(bool hot) {
  hot_ = hot;
  repaint();
}

void TDrawing_Splitter::repaint() {
  for (TDrawing_SplitterPanel* p : {line_.data(), top_.data(), bottom_.data()})
    if (p) p->update();
}

void StoreCutPosition(TIBQuery* row, double position) {
  if (!row || !row->Active() || row->IsEmpty()) return;
  TIBSavepointScope savepoint(row->Transaction());
  // A row that was already being edited is posted with its other pending changes, and is not
  // cancelled here if that fails. Cancel undoes just an edit begun here.
  const bool browsing = row->State() == dsBrowse;
  if (browsing) row->Edit();
  try {
    row->FieldByName(QStringLiteral("DR_SPLIT_X_1"))->SetAsFloat(position);
    row->Post();
  } catch (...) {
    if (browsing && row->State() != dsBrowse) row->Cancel();
    throw;
  }
  savepoint.Release();
}
