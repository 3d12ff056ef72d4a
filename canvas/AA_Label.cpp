/*
 * Measures, places, paints, edits and drags the text labels of a drawing cell. A change of text
 * reshapes the caption in laidOutLines, sizes the box in AdjustBounds, then places it in
 * UpdatePosition, which anchors the box to the cell; the size must be known first because most
 * anchors depend on it. Painting reuses the shaped lines, and reshapes them only when a font
 * change has marked them stale. An edit passes through CommitEdit, where the cell can refuse it,
 * and a drag changes the offsets that UpdatePosition adds to the anchor. Changes to the box
 * invalidate its old and new area on the container.
 */
#include "canvas/AA_Label.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

#include "Comp/AA_Fonctions.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"

namespace {
const QString kDefaultFamily = QStringLiteral("Liberation Sans");

// Fonts and their metrics by family and pixel size: a drawing has thousands of labels in
// a few sizes, and a zoom change gives every one a new size.
struct FontEntry {
  QFont Font;
  QFontMetrics Metrics;
};
// The hash holds pointers to entries that are never freed, so a returned reference stays valid
// when the hash grows. pixelSize must be above 0, as the sign tells bold from regular.
const FontEntry& fontEntry(const QString& family, int pixelSize, bool bold = false) {
  static QHash<QPair<QString, int>, FontEntry*> cache;
  // Bold sizes are cached under their negated size.
  FontEntry*& entry = cache[qMakePair(family, bold ? -pixelSize : pixelSize)];
  if (!entry) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    entry = new FontEntry{font, QFontMetrics(font)};
  }
  return *entry;
}
}  // namespace

// Works in fractions of the cell, less the label's size where the label is centred or sits at the
// bottom. A 70 x 56 cell with a 20 x 10 label gives centreX 25, topY 2, rightX 42, middleDownY 35
// and bottomY 46.
QPoint OffsetOriginAnchor(TAA_OffsetOrigin origin, QSize cellSize, QSize labelSize, int gridX, int inputPipe) {
  const double W = cellSize.width(), H = cellSize.height();
  const double w = labelSize.width(), h = labelSize.height();
  // Reaches a seventh of the width out of the cell on the left (-10 for a width of 70), but stays
  // at the cell's edge in grid column 0.
  const int leftOfCell = gridX > 0 ? -RoundToInt(W / 7) : 0;
  const int centreX = RoundToInt(W / 2 - w / 2);
  const int topY = RoundToInt(H / 28);
  const int middleUpY = RoundToInt(H / 2 - h - H / 11);
  const int middleDownY = RoundToInt(H / 2 + H / 8);
  const int rightX = RoundToInt(W / 2 + W / 10);
  const int leftX = RoundToInt(W / 37);
  const int bottomY = static_cast<int>(H - h);
  const int bottomBottomY = static_cast<int>(H) - RoundToInt(h / 2);
  switch (origin) {
    case ooCenter: return {centreX, RoundToInt(H / 2 - h / 2)};
    case ooTop: return {centreX, topY};
    case ooBottom: return {centreX, bottomY};
    case ooBelowTop: return {centreX, static_cast<int>(h)};
    case ooAboveBottom: return {centreX, static_cast<int>(H - 2 * h)};
    case ooAboveAboveBottom: return {centreX, static_cast<int>(H - 2 * h) - RoundToInt(H / 12)};
    case ooTopLeft: return {leftX, topY};
    case ooTopLeftLeft: return {leftOfCell, topY};
    case ooTopTopLeft: return {leftX, -topY};
    case ooTopTopLeftLeft: return {leftOfCell, -topY};
    case ooTopRight: return {rightX, topY};
    case ooTopRightRight: return {RoundToInt(W / 2 + W / 4), topY};
    case ooTopTopRight: return {rightX, -topY};
    case ooBelowTopLeft: return {RoundToInt(W / 13), RoundToInt(H / 14)};
    case ooBelowTopRight: return {rightX, RoundToInt(H / 14)};
    case ooMiddleUpLeft: return {RoundToInt(W / 15), middleUpY};
    case ooMiddleUpLeftLeft: return {leftOfCell, middleUpY};
    case ooMiddleUpRight: return {RoundToInt(W / 2 + W / 15), middleUpY};
    case ooMiddleUpRightRight: return {RoundToInt(W / 2 + W / 4), middleUpY};
    case ooMiddleDownLeft: return {RoundToInt(W / 15), middleDownY};
    case ooMiddleDownRight: return {RoundToInt(W / 2 + W / 15), middleDownY};
    case ooBottomRight: return {rightX, bottomY};
    case ooBottomBottomRight: return {rightX, bottomBottomY};
    case ooAboveBottomRight: return {rightX, static_cast<int>(H - 2 * h)};
    case ooBottomLeft: return {leftX, bottomY};
    case ooBottomLeftLeft: return {leftOfCell, bottomY};
    case ooBottomBottomLeft: return {leftX, bottomBottomY};
    case ooBottomBottomLeftLeft: return {leftOfCell, bottomBottomY};
    // Resolves to a corner by pipe number and calls itself once, never with ooInputPipe again.
    // Other pipe numbers give the cell's top-left corner.
    case ooInputPipe:
      switch (inputPipe) {
        case 1:
        case 2: return OffsetOriginAnchor(ooTopRight, cellSize, labelSize, gridX, inputPipe);
        case 3: return OffsetOriginAnchor(ooBottomRight, cellSize, labelSize, gridX, inputPipe);
        case 4: return OffsetOriginAnchor(ooTopLeft, cellSize, labelSize, gridX, inputPipe);
        default: return {0, 0};
      }
    case ooComment: return {RoundToInt(3 * W / 4), middleDownY};
  }
  return {0, 0};
}

TAA_Label::TAA_Label(TAA_CellObject* cell, int textIndex) : cell_(cell), textIndex_(textIndex), family_(kDefaultFamily) {
  // The font comes before the size, since AdjustBounds reads the pixel size from font_. The label
  // has no container until SetParent or UpdatePosition gives it one.
  updateFont();
  AdjustBounds();
}

TAA_Label::~TAA_Label() {
  // The editor is detached while the label is still whole, then the label leaves its container's
  // list, which would otherwise keep a pointer to it.
  CloseEditor();
  SetParent(nullptr);
}

void TAA_Label::Assign(const TAA_Label& source) {
  // Origin and offsets go first because the text setters below already place the label with them.
  // The cell and the text index stay this label's own.
  OffsetOrigin = source.OffsetOrigin;
  XOffset = source.XOffset;
  YOffset = source.YOffset;
  XOffsetZoomed = source.XOffsetZoomed;
  YOffsetZoomed = source.YOffsetZoomed;
  SetPrefix(source.prefix_);
  SetSuffix(source.suffix_);
  SetValue(source.value_);
  ShowOnBar = source.ShowOnBar;
  family_ = source.family_;
  // Both sizes are copied directly: SetFontSize would derive the shown size from this label's own
  // container and zoom.
  fontSize_ = source.fontSize_;
  shownFontSize_ = source.shownFontSize_;
  bold_ = source.bold_;
  underline_ = source.underline_;
  updateFont();
  FontColor = source.FontColor;
  Alignment = source.Alignment;
  Transparent = source.Transparent;
  Color = source.Color;
  SetParent(source.parent_);
  AdjustBounds();
}

void TAA_Label::SetPrefix(const QString& text) {
  if (text == prefix_) return;
  prefix_ = text;
  textChanged();
}

void TAA_Label::SetSuffix(const QString& text) {
  if (text == suffix_) return;
  suffix_ = text;
  textChanged();
}

void TAA_Label::SetValue(const QString& text) {
  if (text == value_) return;
  value_ = text;
  textChanged();
}

// Any real change of text ends the held caption, so Caption() is built from the three parts again.
void TAA_Label::textChanged() {
  captionHeld_ = false;
  AdjustBounds();
  UpdatePosition(true);
}

// Only a container of kind 2 applies the zoom: size 8 at zoom 1.5 is shown at 12. The container
// must be set beforehand, or the size is taken unscaled.
void TAA_Label::SetFontSize(int size) {
  fontSize_ = size;
  const TAA_DrawingManager* manager = cell_ ? cell_->Manager() : nullptr;
  if (parent_ && parent_->Kind() == 2 && manager)
    SetShownFontSize(RoundToInt(size * manager->Zoom()));
  else
    SetShownFontSize(size);
}

// Leaves fontSize_ alone, so the size at zoom 1 survives a change of zoom.
void TAA_Label::SetShownFontSize(int size) {
  if (size == shownFontSize_) return;
  shownFontSize_ = size;
  updateFont();
  AdjustBounds();
}

void TAA_Label::SetFontFamily(const QString& family) {
  family_ = family;
  updateFont();
  AdjustBounds();
}

// A shown size of 8 points becomes 10.67, so 11 pixels; the floor of 1 keeps the pixel size valid.
// The underline is set on a copy, so the cached font stays without one.
void TAA_Label::updateFont() {
  // Points at 96 dpi, so the canvas keeps its pixel layout on any device.
  QFont font = fontEntry(family_, std::max(1, RoundToInt(shownFontSize_ * 96.0 / 72.0)), bold_).Font;
  font.setUnderline(underline_);
  if (font == font_) return;
  font_ = font;
  // Only marks the lines; they are shaped again at the next AdjustBounds or paint.
  laidOutStale_ = true;
}

void TAA_Label::SetFontUnderline(bool underline) {
  if (underline == underline_) return;
  underline_ = underline;
  updateFont();
  if (parent_) parent_->Invalidate(bounds_);
}

void TAA_Label::SetFontBold(bool bold) {
  if (bold == bold_) return;
  bold_ = bold;
  updateFont();
  AdjustBounds();
}

void TAA_Label::SetParent(TAA_DrawingContainer* container) {
  if (container == parent_) return;
  // The old container repaints the area the label leaves, and drops it from its list before
  // parent_ changes. The container does not own the label.
  if (parent_) {
    parent_->Invalidate(bounds_);
    parent_->removeLabel(this);
  }
  parent_ = container;
  if (parent_) {
    parent_->addLabel(this);
    parent_->Invalidate(bounds_);
  }
}

void TAA_Label::MoveTo(int left, int top) {
  if (left == bounds_.left() && top == bounds_.top()) return;
  if (parent_) parent_->Invalidate(bounds_);
  bounds_.moveTo(left, top);
  if (parent_) {
    parent_->Invalidate(bounds_);
    if (ShowRect) parent_->Invalidate({});
  }
}

// Shapes the caption again only if its text or font changed. The cache is mutable so that the
// const paint can refresh it too.
const std::vector<TAA_Label::Line>& TAA_Label::laidOutLines() const {
  const QString caption = Caption();
  if (!laidOutStale_ && caption == laidOut_ && !lines_.empty()) return lines_;
  laidOut_ = caption;
  laidOutStale_ = false;
  lines_.clear();
  // Empty pieces are kept: an empty caption still gives one line and so has a height, and a blank
  // line between two others takes its place.
  for (const QString& text : caption.split(QLatin1Char('\n'))) {
    Line& line = lines_.emplace_back();
    line.Text = QStaticText(text);
    line.Text.setTextFormat(Qt::PlainText);
    line.Text.setPerformanceHint(QStaticText::AggressiveCaching);
    if (text.isEmpty()) {
      line.Drawable = true;
      continue;
    }
    // Laid out as the painter lays out a static text: one line, leading included, no width.
    QTextLayout layout(text, font_);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    const bool whole = row.isValid();
    if (whole) {
      row.setLeadingIncluded(true);
      // Wide enough that the text does not wrap.
      row.setLineWidth(1e9);
      row.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    // The width as the font's metrics measure it (the sum of the advances, rounded) needs
    // the whole text on that one line, which a line separator or a cut character prevent.
    if (whole && row.textLength() == text.size() && !text.contains(QChar(0x9C))) {
      line.Width = qRound(row.horizontalAdvance());
      // With a tab the measured width is kept but the glyphs are not, so the line stays not
      // Drawable and is painted as text.
      if (!text.contains(QLatin1Char('\t'))) {
        line.Glyphs = layout.glyphRuns();
        // Each run of an underlined text would be underlined on its own.
        line.Drawable = !underline_ || line.Glyphs.size() <= 1;
        if (!line.Drawable) line.Glyphs.clear();
      }
    } else {
      line.Width = fontEntry(family_, font_.pixelSize(), bold_).Metrics.horizontalAdvance(text);
    }
  }
  return lines_;
}

void TAA_Label::AdjustBounds() {
  const std::vector<Line>& lines = laidOutLines();
  lineHeight_ = fontEntry(family_, font_.pixelSize(), bold_).Metrics.height();
  QSize size(0, lineHeight_ * static_cast<int>(lines.size()));
  for (const Line& line : lines) size.setWidth(std::max(size.width(), line.Width));
  // Room for the inset of 6 and 4 pixels on each side that paint leaves around a comment.
  if (OffsetOrigin == ooComment) size += QSize(12, 8);
  if (parent_) parent_->Invalidate(bounds_);
  // Right-aligned text keeps its right edge and grows to the left: left 100 and width 40 end at
  // 140, so a new width of 55 moves left to 85. Other alignments keep the left edge.
  if (Alignment & Qt::AlignRight) {
    const int right = bounds_.left() + bounds_.width();
    bounds_ = QRect(right - size.width(), bounds_.top(), size.width(), size.height());
  } else {
    bounds_.setSize(size);
  }
  if (parent_) parent_->Invalidate(bounds_);
}

void TAA_Label::UpdatePosition(bool apply) {
  if (!cell_) return;
  // Without ShowOnBar a label lives only on a container of kind 2; elsewhere it is taken off its
  // container and not placed.
  if (!ShowOnBar && cell_->ContainerKind() != 2) {
    SetParent(nullptr);
    return;
  }
  if (cell_->Parent() != parent_) SetParent(cell_->Parent());
  if (parent_) parent_->BringToFront(this);
  const QPoint a = OffsetOriginAnchor(OffsetOrigin, cell_->Bounds().size(), bounds_.size(), cell_->GridX(),
                                      cell_->InputPipe());
  // On a container of kind 1 the user's offset is left out and the label sits right at its anchor.
  if (cell_->ContainerKind() == 1) {
    HomeLeft = cell_->Left() + a.x();
    HomeTop = cell_->Top() + a.y();
  } else {
    HomeLeft = cell_->Left() + a.x() + XOffsetZoomed;
    HomeTop = cell_->Top() + a.y() + YOffsetZoomed;
  }
  if (cell_->Parent()) {
    const TAA_DrawingContainer* c = cell_->Parent();
    // Only the right and bottom edges hold the label back here: width 30 at 385 in a container 400
    // wide goes to 370. The offsets themselves are not changed.
    if (HomeLeft + Width() > c->width()) HomeLeft = c->width() - Width();
    if (HomeTop + Height() > c->height()) HomeTop = c->height() - Height();
  }
  if (apply) MoveTo(HomeLeft, HomeTop);
}

void TAA_Label::Paint(QPainter& painter, double scale) const { paint(painter, scale, false, {}); }

void TAA_Label::paint(QPainter& painter, double scale, bool sameStyle, QPoint origin) const {
  // Set outside the scale's save: the next label of the same style finds them still set.
  if (!sameStyle) {
    painter.setFont(font_);
    painter.setPen(FontColor);
  }
  // The scale also applies to origin, so an origin of 10 at scale 2 starts 20 device pixels in.
  if (scale != 1.0) {
    painter.save();
    painter.scale(scale, scale);
  }
  const QRect r(origin, bounds_.size());
  if (!Transparent) painter.fillRect(r, Color);
  QRect area = r;
  if (OffsetOrigin == ooComment) area.adjust(6, 4, -6, -4);
  // The shaped glyphs paint exactly as the static text on a raster device without scaling;
  // elsewhere (printers, PDF, a scale) the text is laid out for the device and keeps its words.
  const QPaintEngine* engine = painter.paintEngine();
  const bool onRaster = engine && engine->type() == QPaintEngine::Raster &&
                        painter.deviceTransform().type() <= QTransform::TxTranslate;
  int y = area.top();
  // A caption always comes through AdjustBounds; only a font change may wait for the paint.
  for (const Line& line : laidOutStale_ ? laidOutLines() : lines_) {
    int x = area.left();
    if (Alignment & Qt::AlignHCenter)
      x += (area.width() - line.Width) / 2;
    else if (Alignment & Qt::AlignRight)
      x += area.width() - line.Width;
    if (onRaster && line.Drawable) {
      // The glyph positions already include the baseline, so the line's top-left corner is passed,
      // as for the static text.
      for (const QGlyphRun& run : line.Glyphs) painter.drawGlyphRun(QPointF(x, y), run);
    } else {
      painter.drawStaticText(x, y, line.Text);
    }
    y += lineHeight_;
  }
  if (ShowRect) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // One pixel smaller, so the right and bottom strokes fall inside the bounds that get
    // invalidated.
    painter.drawRoundedRect(r.adjusted(0, 0, -1, -1), 5, 5);
    painter.setPen(FontColor);  // the next label of this style writes in it
  }
  if (scale != 1.0) painter.restore();
}

// ---- editing ----

void TAA_Label::OpenEditor() {
  // A read-only label, an open editor or a label without a container leaves everything as it is.
  if (AA_ReadOnly || editor_ || !parent_) return;
  TAA_DrawingContainer* container = parent_;
  if (container->Kind() == 2) {
    if (QScrollArea* box = container->ScrollBox()) {
      const int sx = container->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      const int sy = sx;
      QScrollBar* h = box->horizontalScrollBar();
      QScrollBar* v = box->verticalScrollBar();
      const QRect visible = container->VisibleArea();
      // Scrolls just far enough to show the label plus a scroll bar's extent: an end at 520 with
      // the view ending at 500 scrolls by 20. The + 1 is there because QRect::right() is the last
      // pixel inside. The right edge is checked first and, if it scrolls, the left one is skipped.
      if (HomeLeft + Width() + sx > visible.right() + 1)
        h->setValue(h->value() + HomeLeft + Width() + sx - (visible.right() + 1));
      else if (HomeLeft + sx - 20 < visible.left())
        h->setValue(h->value() - (visible.left() - (HomeLeft + sx - 20)));
      if (HomeTop + Height() + sy > visible.bottom() + 1)
        v->setValue(v->value() + HomeTop + Height() + sy - (visible.bottom() + 1));
      else if (HomeTop + sy - 20 < visible.top())
        v->setValue(v->value() - (visible.top() - (HomeTop + sy - 20)));
    }
  }
  // The caption is saved before the value is emptied, and value_ is cleared directly because
  // SetValue would end the held caption again.
  if (value_ == QLatin1String("__")) {
    heldCaption_ = Caption();
    captionHeld_ = true;
    value_.clear();
  }
  editor_ = new TAA_LabelEditor(this, container);
  editor_->show();
  editor_->raise();
  editor_->Edit()->setFocus(Qt::OtherFocusReason);
}

// Unmodified text counts as accepted without asking the cell. Otherwise the value is set first,
// then the cell is asked; clearing the modified flag keeps the same text from being submitted
// twice.
bool TAA_Label::CommitEdit() {
  if (!editor_) return true;
  QPlainTextEdit* edit = editor_->Edit();
  if (!edit->document()->isModified()) return true;
  SetValue(edit->toPlainText());
  if (cell_ && cell_->LabelTextChanged(this, value_)) {
    edit->document()->setModified(false);
    return true;
  }
  // The value is read back after the undo so that label and editor agree, and the cleared stacks
  // keep a redo from bringing the refused text back.
  edit->undo();
  edit->document()->clearUndoRedoStacks();
  SetValue(edit->toPlainText());
  edit->document()->setModified(false);
  return false;
}

void TAA_Label::EditorDeactivated() {
  if (!editor_) return;
  // A refused text keeps the editor open and takes the focus back to it, if it is still visible.
  if (CommitEdit()) {
    CloseEditor();
    UpdatePosition(true);
  } else if (editor_->isVisible()) {
    editor_->Edit()->setFocus(Qt::OtherFocusReason);
  }
}

void TAA_Label::CloseEditor() {
  if (!editor_) return;
  // editor_ is cleared first, so a focus loss caused by the steps below finds no editor in
  // EditorDeactivated and does not commit or close again.
  TAA_LabelEditor* editor = editor_;
  editor_ = nullptr;
  editor->Detach();
  // The keyboard goes back to the sheet, not on to the window's next control (the zoom box), and
  // the window (active or not) keeps no focus on the editor about to be freed.
  const QWidget* focus = editor->window()->focusWidget();
  if (focus && (focus == editor || editor->isAncestorOf(focus)) && editor->parentWidget())
    editor->parentWidget()->setFocus(Qt::OtherFocusReason);
  editor->hide();
  // Freed later, since the call may come from the editor's own focus handling.
  editor->deleteLater();
}

// ---- dragging ----

void TAA_Label::MouseDown(Qt::MouseButton button, const QPoint& pos) {
  held_ |= button;
  pressInLabel_ = pos - bounds_.topLeft();
  moved_ = false;
  // A drag starts with the left button alone, from where the label really is.
  if (held_ == Qt::LeftButton && parent_ && parent_->Kind() == 2) {
    HomeLeft = Left();
    HomeTop = Top();
  }
}

void TAA_Label::MouseMove(const QPoint& pos) {
  if (held_ != Qt::LeftButton || !parent_ || parent_->Kind() != 2) return;
  TAA_DrawingManager* manager = cell_ ? cell_->Manager() : nullptr;
  if (!manager || !manager->EnableLabelDrag) return;
  TAA_DrawingContainer* sheet = parent_;
  // The step from the home position to the pointer less the grab point: a label at 100 grabbed 5
  // pixels in, with the pointer now at 112, moves by 7.
  int dx = (pos.x() - Left() - pressInLabel_.x()) + (Left() - HomeLeft);
  int dy = (pos.y() - Top() - pressInLabel_.y()) + (Top() - HomeTop);
  const QRect visible = sheet->VisibleArea();
  const int rightLimit = std::min(visible.left() + visible.width(), sheet->width()) - Width();
  const int bottomLimit = std::min(visible.top() + visible.height(), sheet->height()) - Height();
  if (HomeLeft + dx > rightLimit) dx = rightLimit - HomeLeft;
  if (HomeTop + dy > bottomLimit) dy = bottomLimit - HomeTop;
  // Left and top are checked last, so they win when the label is larger than the visible area.
  if (HomeLeft + dx < visible.left()) dx = visible.left() - HomeLeft;
  if (HomeTop + dy < visible.top()) dy = visible.top() - HomeTop;
  // A move that the edges hold back is still a move: the owner hears of it on release.
  moved_ = true;
  if (dx == 0 && dy == 0) return;
  // Group 0 means no group. Otherwise the labels of this cell with the same group take the same
  // step, which was limited by the dragged label's edges only; slots may be empty.
  if (AA_Group == 0) {
    shift(dx, dy);
    return;
  }
  for (int i = 0; i < cell_->LabelSlots(); ++i) {
    TAA_Label* other = cell_->Label(i);
    if (other && other->AA_Group == AA_Group) other->shift(dx, dy);
  }
}

// Keeps both offsets in step: 10 pixels at zoom 2 add 5 to XOffset and 10 to XOffsetZoomed. They
// must change before UpdatePosition, which places the label from the zoomed ones.
void TAA_Label::shift(int dx, int dy) {
  const double zoom = cell_ && cell_->Manager() ? cell_->Manager()->Zoom() : 1.0;
  XOffset += RoundToInt(dx / zoom);
  YOffset += RoundToInt(dy / zoom);
  XOffsetZoomed += dx;
  YOffsetZoomed += dy;
  UpdatePosition(true);
  HomeLeft = Left();
  HomeTop = Top();
}

void TAA_Label::MouseUp(Qt::MouseButton button, const QPoint& pos) {
  held_ &= ~Qt::MouseButtons(button);
  // Nothing is settled until the last held button is released. A drag is then reported to the
  // cell, while a left click must also end inside the label to open the editor.
  if (held_) return;
  const bool moved = moved_;
  moved_ = false;
  if (moved) {
    if (cell_) cell_->LabelMoved(this);
  } else if (button == Qt::LeftButton && bounds_.contains(pos)) {
    OpenEditor();  // a click
  }
}
