/*
 * Places and paints one item of a grid drawing and keeps its picture, pipes and labels in step
 * with it. A new container or grid place reaches the screen through SetBounds, which moves the
 * labels and invalidates the container. A picture passes through three images: stored, fitted and
 * zoomed, the last being the one drawn. Glyph codes are plain fields until chooseGlyph turns them
 * into active_; the pipe, offset and colour helpers read that pointer, so chooseGlyph has to run
 * before them, as it does in Paint and GetDragImage.
 */
#include "canvas/AA_CellObject.h"

#include <QPainter>

#include <cmath>
#include <numbers>

#include "Comp/AA_Fonctions.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"

namespace {
constexpr long double Pi = std::numbers::pi_v<long double>;


// The picture with every pixel of the mask colour transparent.
QImage masked(const QImage& picture, const QColor& mask) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!mask.isValid()) return out;
  // The comparison ignores alpha, and a match becomes 0, which is full transparency in the
  // premultiplied format. Only exact matches count, so shades blended by smooth scaling stay
  // opaque.
  const QRgb key = mask.rgb() & 0xFFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return out;
}

// Horizontal and vertical lines from the first point up to, not including, the second.
void lineTo(QPainter& p, int x1, int y1, int x2, int y2) {
  // drawLine paints its end pixel too, so the straight cases stop one pixel short: from x 0 to x
  // 75 paints 0 to 74. A zero-length line paints nothing.
  if (x1 == x2 && y1 == y2) return;
  if (y1 == y2)
    p.drawLine(x1, y1, x2 > x1 ? x2 - 1 : x2 + 1, y2);
  else if (x1 == x2)
    p.drawLine(x1, y1, x2, y2 > y1 ? y2 - 1 : y2 + 1);
  else
    p.drawLine(x1, y1, x2, y2);
}
}  // namespace

std::optional<TGlyphChoice> BranchGlyphChoice(int code) {
  using G = TCellGlyph;
  // Indexed by code - 1; code 5, for example, is glyph A turned by Pi and then mirrored
  // north-south.
  static const TGlyphChoice table[12] = {
      {G::A, 3 * Pi / 2, TGlyphChoice::EastWest}, {G::A, 3 * Pi / 2, TGlyphChoice::None},
      {G::B, 3 * Pi / 2, TGlyphChoice::None},     {G::A, Pi, TGlyphChoice::None},
      {G::A, Pi, TGlyphChoice::NorthSouth},       {G::B, Pi, TGlyphChoice::None},
      {G::A, Pi / 2, TGlyphChoice::None},         {G::A, Pi / 2, TGlyphChoice::EastWest},
      {G::B, Pi / 2, TGlyphChoice::None},         {G::A, 0, TGlyphChoice::NorthSouth},
      {G::A, 0, TGlyphChoice::None},              {G::B, 0, TGlyphChoice::None}};
  if (code < 1 || code > 12) return std::nullopt;
  return table[code - 1];
}

std::optional<TGlyphChoice> ValveGlyphChoice(int code) {
  static const long double angles[4] = {3 * Pi / 2, 0, Pi / 2, 0};
  if (code < 1 || code > 4) return std::nullopt;
  return TGlyphChoice{TCellGlyph::C, angles[code - 1], TGlyphChoice::None};
}

std::optional<TGlyphChoice> StopperGlyphChoice(int code) {
  static const long double angles[4] = {3 * Pi / 2, Pi, Pi / 2, 0};
  if (code < 1 || code > 4) return std::nullopt;
  return TGlyphChoice{TCellGlyph::D, angles[code - 1], TGlyphChoice::None};
}

std::optional<TGlyphChoice> HeaderGlyphChoice(int code) {
  // The order of the codes is not that of the letters: code 1 gives F, 2 gives G, 3 gives E, 4
  // gives H and 5 gives I.
  static const TCellGlyph glyphs[5] = {TCellGlyph::F, TCellGlyph::G, TCellGlyph::E, TCellGlyph::H, TCellGlyph::I};
  if (code < 1 || code > 5) return std::nullopt;
  return TGlyphChoice{glyphs[code - 1], 0, TGlyphChoice::None};
}

// Shrinks by the tighter of the two limits and never enlarges. A 400 x 200 picture gives s =
// max(4, 2.5) = 4, so 100 x 50, resampled. A 102 x 80 picture gives s = 1.02, so it is still
// reduced to 100 wide, but below the 5 % threshold it is not reported as resampled.
QSize FitPictureSize(QSize picture, bool* resample) {
  const double pw = picture.width(), ph = picture.height();
  double s = 1;
  if (pw > 100 || ph > 80) s = std::max(pw / 100, ph / 80);
  if (resample) *resample = std::abs(s - 1) >= 0.05;
  return {RoundToInt(pw / s), RoundToInt(ph / s)};
}

TAA_CellObject::TAA_CellObject(TAA_DrawingManager* owner) : QObject(nullptr), manager_(owner) {
  // The loop casts 0 to 8 to TCellGlyph, so the order of that enum, the size of glyphs_ and this
  // count must stay in step.
  for (int g = 0; g < 9; ++g) glyphs_[static_cast<std::size_t>(g)] = MakeCellGlyph(static_cast<TCellGlyph>(g));
}

TAA_CellObject::~TAA_CellObject() {
  ClearLabels();
  if (parent_) parent_->removeCell(this);
}

// bounds_ is not copied: the target keeps its own position until one of the place setters lays it
// out. The container lists are updated only when the parent differs, so a cell is not added twice
// to the same one.
void TAA_CellObject::Assign(const TAA_CellObject& source) {
  fitted_ = source.fitted_;
  zoomed_ = source.zoomed_;
  containerKind_ = source.containerKind_;
  gridX_ = source.gridX_;
  gridY_ = source.gridY_;
  ItemLength = source.ItemLength;
  ItemHeight = source.ItemHeight;
  OwnerFlag = source.OwnerFlag;
  AssignLabels(source);
  if (parent_ != source.parent_) {
    if (parent_) parent_->removeCell(this);
    parent_ = source.parent_;
    if (parent_) parent_->addCell(this);
  }
  Data = source.Data;
}

// With no manager, or no container of that kind, the cell ends up without a parent and the setters
// below only store the grid place.
void TAA_CellObject::SetContainerKind(quint8 kind) {
  if (kind == containerKind_) return;
  containerKind_ = kind;
  TAA_DrawingContainer* target = manager_ ? manager_->GetContainer(kind) : nullptr;
  if (target != parent_) {
    if (parent_) parent_->removeCell(this);
    parent_ = target;
    if (parent_) parent_->addCell(this);
  }
  if (parent_ && parent_->Kind() == 1) gridY_ = 0;
  // The row is settled before the column, because SetGridX may find the place taken and have the
  // manager move the cell.
  SetGridY(gridY_);
  SetGridX(gridX_);
  // SetBounds skips the labels when the rectangle is unchanged, which can happen in a new
  // container too, so they are updated here in any case.
  UpdateLabelPositions();
}

void TAA_CellObject::SetBounds(const QRect& bounds) {
  if (bounds == bounds_) return;
  const QRect old = bounds_;
  bounds_ = bounds;
  UpdateLabelPositions();
  if (parent_) {
    // Both rectangles are invalidated: the old one to clear the place left behind, the new one to
    // show the cell there.
    parent_->Invalidate(old);
    parent_->Invalidate(bounds_);
  }
}

void TAA_CellObject::SetGridX(int column) {
  gridX_ = column;
  // Only a container of kind 1 resolves clashes. The left edge is worked out after this step, from
  // gridX_ as the manager left it.
  if (parent_ && parent_->Kind() == 1 && manager_ && manager_->IsCellPlaceTaken(this)) {
    manager_->PlaceCellInFreeSpot(this);
    SetGridY(gridY_);
  }
  if (!parent_) return;
  // With a GridXSize of 150 and an HMargin of 10, column 2 starts at 310.
  const int left = parent_->GridXSize * gridX_ + parent_->HMargin;
  if (left != bounds_.left()) SetBounds(QRect(left, bounds_.top(), bounds_.width(), bounds_.height()));
}

void TAA_CellObject::SetGridY(int row) {
  // A container of kind 1 has a single row, so any requested row becomes 0 there.
  gridY_ = (parent_ && parent_->Kind() == 1) ? 0 : row;
  if (!parent_) return;
  const int top = parent_->GridYSize * gridY_ + parent_->VMargin;
  if (top != bounds_.top()) SetBounds(QRect(bounds_.left(), top, bounds_.width(), bounds_.height()));
}

// Removing the last pipe drops all the colours, while changing from one direction to another keeps
// them. Pipes therefore have to be set before their colours.
void TAA_CellObject::SetInputPipe(quint8 direction) {
  if (direction == inputPipe_) return;
  inputPipe_ = direction;
  if (inputPipe_ == 0 && outputPipes_ == 0)
    pipeColors_.reset();
  else if (!pipeColors_)
    pipeColors_.emplace();
}

void TAA_CellObject::SetOutputPipes(TPipeSet directions) {
  if (directions == outputPipes_) return;
  outputPipes_ = directions;
  if (inputPipe_ == 0 && outputPipes_ == 0)
    pipeColors_.reset();
  else if (!pipeColors_)
    pipeColors_.emplace();
}

void TAA_CellObject::SetPipeColor(int direction, const QColor& color) {
  // Without a pipe the colour is silently ignored. Direction 0 is accepted, but paintPipes starts
  // at north and does not read that slot.
  if (!pipeColors_ || direction < 0 || direction > 4) return;
  (*pipeColors_)[static_cast<std::size_t>(direction)] = color;
}

// The mask is applied after scaling, to the pixels that will be shown. A null picture clears all
// three images.
void TAA_CellObject::SetPicture(const QImage& picture, const QColor& mask) {
  zoomed_ = QImage();
  stored_ = picture.convertToFormat(QImage::Format_RGB888);
  if (picture.isNull()) {
    fitted_ = QImage();
    return;
  }
  bool resample = false;
  const QSize size = FitPictureSize(picture.size(), &resample);
  QImage fitted;
  if (!resample) {
    fitted = stored_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  } else {
    // Resampled over white, so a transparent picture keeps a clean white background.
    QImage opaque(picture.size(), QImage::Format_RGB888);
    // The image starts with undefined pixels, so it has to be filled before the picture is drawn
    // over it.
    opaque.fill(Qt::white);
    QPainter p(&opaque);
    p.drawImage(0, 0, picture);
    p.end();
    fitted = opaque.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  fitted_ = masked(fitted, mask);
  const double z = manager_ ? manager_->Zoom() : 1.0;
  if (z != 1.0)
    RescalePicture(z);
  else
    zoomed_ = fitted_;
}

QRect TAA_CellObject::PictureArea() const {
  // In a cell of 150 x 112 a picture 100 wide is drawn at x 25, y 31; at twice the height the top
  // moves to 62.
  return {QPoint((Width() - zoomed_.width()) / 2, RoundToInt(31.0 * Height() / 112)), zoomed_.size()};
}

void TAA_CellObject::RescalePicture(double zoom) {
  if (fitted_.isNull()) {
    zoomed_ = QImage();
    return;
  }
  // Scaling starts from fitted_, not from the last zoomed image, so repeated zooming does not add
  // up losses. A 100 x 50 picture at zoom 1.5 becomes 150 x 75.
  const QSize size(RoundToInt(zoom * fitted_.width()), RoundToInt(zoom * fitted_.height()));
  if (size.isEmpty()) {
    zoomed_ = QImage();
    return;
  }
  QImage opaque = fitted_.convertToFormat(QImage::Format_RGB888);  // transparent pixels come out black
  {
    QImage onWhite(fitted_.size(), QImage::Format_RGB888);
    onWhite.fill(Qt::white);
    QPainter p(&onWhite);
    p.drawImage(0, 0, fitted_);
    opaque = onWhite;
  }
  // Within 5 % of zoom 1 pixels are picked, not blended, which keeps edges sharp. White, laid
  // under the transparent parts above, is then made transparent again.
  const bool plain = std::abs(zoom - 1) < 0.05;
  zoomed_ = masked(opaque.scaled(size, Qt::IgnoreAspectRatio, plain ? Qt::FastTransformation : Qt::SmoothTransformation),
                   Qt::white);
}

TAA_Label* TAA_CellObject::GetLabel(int index) {
  if (index < 0) return nullptr;
  // Gaps are filled so that a label's position in the vector equals the index it was built with:
  // index 3 on an empty cell creates four labels. The returned pointer survives growth of the
  // vector, but not ClearLabels.
  while (static_cast<int>(labels_.size()) <= index) {
    const int next = static_cast<int>(labels_.size());
    labels_.push_back(std::make_unique<TAA_Label>(this, next));
  }
  return labels_[static_cast<std::size_t>(index)].get();
}

TAA_Label* TAA_CellObject::Label(int index) const {
  if (index < 0 || index >= static_cast<int>(labels_.size())) return nullptr;
  return labels_[static_cast<std::size_t>(index)].get();
}

void TAA_CellObject::ClearLabels() { labels_.clear(); }

void TAA_CellObject::AssignLabels(const TAA_CellObject& source) {
  // The cell's own labels are destroyed first, so label pointers taken from it earlier are no
  // longer valid.
  ClearLabels();
  for (int i = 0; i < source.LabelSlots(); ++i)
    if (TAA_Label* from = source.Label(i)) GetLabel(i)->Assign(*from);
}

void TAA_CellObject::UpdateLabelPositions() {
  for (auto& label : labels_) label->UpdatePosition(true);
}

void TAA_CellObject::BringLabelsToFront() {
  for (auto& label : labels_)
    if (label->Parent()) label->Parent()->BringToFront(label.get());
}

bool TAA_CellObject::LabelTextChanged(TAA_Label* label, const QString& newText) {
  // Acceptance is the default, so without a manager any text is allowed.
  bool accept = true;
  if (manager_) manager_->DoTextChanged(this, label->TextIndex(), newText, accept);
  return accept;
}

void TAA_CellObject::LabelMoved(TAA_Label* label) {
  if (manager_) manager_->DoTextMoved(this, label->TextIndex());
}

bool TAA_CellObject::CellContextPopup(const QPoint& screenPos) {
  // The menu is raised only for container kind 2, yet the call reports true for the others as
  // well.
  if (containerKind_ == 2 && manager_) manager_->DoPopupMenu(this, screenPos);
  return true;
}

void TAA_CellObject::chooseGlyph() {
  active_ = nullptr;
  activeIsBranch_ = activeIsHeader_ = false;
  auto apply = [this](const TGlyphChoice& c, int family, int code) -> TVO* {
    const auto index = static_cast<std::size_t>(c.Glyph);
    TVO& g = glyphs_[index];
    // Codes stay below 16, so family * 16 + code is unique: branch 5 gives 21, valve 2 gives 34. A
    // new code table must keep within that range. The families also use different glyphs, so
    // preparing one leaves the others alone.
    if (glyphCode_[index] == family * 16 + code) return &g;
    glyphCode_[index] = family * 16 + code;
    // The turn comes before the mirroring; swapping them would give another orientation for
    // quarter turns.
    g.Rotate(g.Pivot.X, g.Pivot.Y, c.Rotation);
    if (c.Mirrored == TGlyphChoice::EastWest) g.Mirror(g.Pivot.X, -1);
    if (c.Mirrored == TGlyphChoice::NorthSouth) g.Mirror(-1, g.Pivot.Y);
    return &g;
  };
  // Every family is prepared; the first in use of branch, valve, stopper, header is drawn.
  TVO* branch = nullptr;
  TVO* valve = nullptr;
  TVO* stopper = nullptr;
  TVO* header = nullptr;
  if (auto c = BranchGlyphChoice(BranchGlyph)) branch = apply(*c, 1, BranchGlyph);
  if (auto c = ValveGlyphChoice(ValveGlyph)) valve = apply(*c, 2, ValveGlyph);
  if (auto c = StopperGlyphChoice(StopperGlyph)) stopper = apply(*c, 3, StopperGlyph);
  if (auto c = HeaderGlyphChoice(HeaderGlyph)) header = apply(*c, 4, HeaderGlyph);
  if (branch) {
    active_ = branch;
    activeIsBranch_ = true;
  } else if (valve) {
    active_ = valve;
  } else if (stopper) {
    active_ = stopper;
  } else if (header) {
    active_ = header;
    activeIsHeader_ = true;
  }
}

QPoint TAA_CellObject::glyphOffset() const {
  const double z = manager_ ? manager_->Zoom() : 1.0;
  const int cx = Width() / 2, cy = Height() / 2;
  // Puts the glyph's pivot on the cell's centre; active_ must not be null. At zoom 1 in a 150 x
  // 112 cell, a branch with pivot (39, 39) gets the offset (36, 17). A header outline is laid out
  // over the whole cell width, so it starts at x 0.
  const int x = activeIsHeader_ ? 0 : RoundToInt(cx - z * static_cast<double>(active_->Pivot.X));
  return {x, RoundToInt(cy - z * static_cast<double>(active_->Pivot.Y))};
}

QColor TAA_CellObject::glyphColor() const { return activeIsBranch_ && MainBranch ? QColor(Qt::red) : QColor(Qt::black); }

void TAA_CellObject::paintPipes(QPainter& p) {
  const double z = manager_ ? manager_->Zoom() : 1.0;
  const int W = Width(), H = Height(), cx = W / 2, cy = H / 2;
  const int w = manager_ ? manager_->PipeWidth : 1;
  // Stubs stop at the glyph's edge. For a branch at zoom 1 in a 150 x 112 cell the north stub
  // covers y 0 to 16 and the south one starts at 96. Without a glyph they run to the centre.
  const int hX = active_ ? static_cast<int>(std::trunc(z * static_cast<double>(active_->HalfSize.X))) : 0;
  const int hY = active_ ? static_cast<int>(std::trunc(z * static_cast<double>(active_->HalfSize.Y))) : 0;
  const QColor pipe = manager_ ? manager_->PipeColor : QColor(Qt::blue);
  for (int dir = PipeNorth; dir <= PipeWest; ++dir) {
    if (!HasPipe(dir)) continue;
    QColor c = pipe;
    if (pipeColors_ && (*pipeColors_)[static_cast<std::size_t>(dir)].isValid())
      c = (*pipeColors_)[static_cast<std::size_t>(dir)];
    p.setPen(QPen(c, 1));
    switch (dir) {
      case PipeNorth: {
        const int end = active_ ? cy - hY : cy;
        lineTo(p, cx - w, 0, cx - w, end);
        lineTo(p, cx + w, 0, cx + w, end);
        break;
      }
      case PipeEast: {
        // The header outlines contain the horizontal pipe themselves, so no stub is drawn to the
        // east or west.
        if (activeIsHeader_) break;
        const int start = active_ ? cx + hX + 1 : cx;
        lineTo(p, start, cy - w, W, cy - w);
        lineTo(p, start, cy + w, W, cy + w);
        break;
      }
      case PipeSouth: {
        const int start = active_ ? cy + hY + 1 : cy;
        lineTo(p, cx - w, start, cx - w, H);
        lineTo(p, cx + w, start, cx + w, H);
        break;
      }
      case PipeWest: {
        if (activeIsHeader_) break;
        const int end = active_ ? cx - hX : cx;
        lineTo(p, 0, cy - w, end, cy - w);
        lineTo(p, 0, cy + w, end, cy + w);
        break;
      }
      default: break;
    }
  }
}

void TAA_CellObject::paintElbows(QPainter& p) {
  const int cx = Width() / 2, cy = Height() / 2;
  const int w = manager_ ? manager_->PipeWidth : 1;
  // The four edges of the crossing of the two pipes. With cx 75, cy 56 and w 3 they are L 72, R
  // 78, T 53 and B 59.
  const int L = cx - w, R = cx + w, T = cy - w, B = cy + w;
  const QColor erase = parent_ ? parent_->BrushColor : QColor(Qt::white);
  struct Piece {
    int x1, y1, x2, y2;
  };
  struct Elbow {
    int a, b;
    Piece erased[2], drawn[2];
  };
  // For north and west with those numbers, row 53 is erased from x 73 to 77 and column 72 from y
  // 54 to 57, opening the inside of the bend. Row 59 and column 78 are then drawn as its outer
  // side; the B + 1 is there because lineTo leaves out the end, and the corner pixel is needed.
  const Elbow elbows[4] = {
      {PipeNorth, PipeWest, {{L + 1, T, R, T}, {L, T + 1, L, B - 1}}, {{L, B, R, B}, {R, T, R, B + 1}}},
      {PipeNorth, PipeEast, {{L, T, R, T}, {R, T + 1, R, B - 1}}, {{L, B, R, B}, {L, T, L, B + 1}}},
      {PipeSouth, PipeWest, {{L + 1, B, R, B}, {L, T + 1, L, B}}, {{L, T, R, T}, {R, T, R, B + 1}}},
      {PipeSouth, PipeEast, {{L + 1, B, R, B}, {R, T + 1, R, B}}, {{L, T, R, T}, {L, T, L, B + 1}}}};
  // Each pair of adjacent directions in use gets its bend, so with three pipes two entries apply
  // and the later one paints over the earlier.
  for (const Elbow& e : elbows) {
    if (!HasPipe(e.a) || !HasPipe(e.b)) continue;
    p.setPen(QPen(erase, 1));
    for (const Piece& s : e.erased) lineTo(p, s.x1, s.y1, s.x2, s.y2);
    p.setPen(QPen(QColor(Qt::blue), 1));
    for (const Piece& s : e.drawn) lineTo(p, s.x1, s.y1, s.x2, s.y2);
  }
}

void TAA_CellObject::Paint(QPainter& painter, double scale) {
  chooseGlyph();
  painter.save();
  if (scale != 1.0) painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  const bool onSheet = containerKind_ == 2;
  // The pipes go first, since the elbows erase parts of them and the glyph or picture is laid on
  // top. Outside container kind 2 they appear only when there is no zoomed picture.
  if (onSheet || zoomed_.isNull()) paintPipes(painter);
  if (fitted_.isNull() && !active_) paintElbows(painter);
  if (active_) {
    const QPoint o = glyphOffset();
    active_->Paint(painter, o.x(), o.y(), manager_ ? manager_->Zoom() : 1.0, glyphColor());
  } else if (!fitted_.isNull() && !zoomed_.isNull()) {
    painter.drawImage(PictureArea().topLeft(), zoomed_);
  }
  painter.restore();
}

QPixmap TAA_CellObject::GetDragImage() {
  // The glyph is chosen again here, as the codes may have changed since the last paint. It is
  // drawn black even for a main branch, on a transparent image of the cell's size; without a glyph
  // the zoomed picture is used, which may be null.
  chooseGlyph();
  if (active_) {
    QImage image(bounds_.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QPoint o = glyphOffset();
    active_->Paint(p, o.x(), o.y(), manager_ ? manager_->Zoom() : 1.0, Qt::black);
    p.end();
    return QPixmap::fromImage(image);
  }
  return QPixmap::fromImage(zoomed_);
}
