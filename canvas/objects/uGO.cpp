/*
 * Holds a tree of drawing shapes in model units and carries them to pixels and onto a QPainter.
 * Data moves in three steps: Changed() derives corners, arcs and child positions from X, Y, Width
 * and Height, Layout() turns those into the Pixel fields for one view, and Paint() and the pixel
 * hit tests read them. After a geometry edit the steps must run in that order, or stale values are
 * drawn. Parents own their children and pass layout, painting, selection and copying down to them,
 * while the manager is told of construction, destruction, change and selection. Connectors also
 * use the manager to find their cables by number and have them follow.
 */
#include "canvas/objects/uGO.h"

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Graphics.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_SharedPictures.h"
#include "canvas/objects/uGO_Services.h"
#include "platform/data/TDataSet.h"

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The extended value is narrowed
// to double before rounding.
int GO_Round(TExtended value) { return static_cast<int>(RoundHalfEven(static_cast<double>(value))); }

// ---------------------------------------------------------------------------------------------
// View and geometry

TGO_View::TGO_View() {
  // The palette needs an application object; the fixed colour lets a view be built before one
  // exists.
  Highlight = qGuiApp ? QGuiApplication::palette().color(QPalette::Highlight) : QColor(0x30, 0x8c, 0xc6);
}

QImage TGO_View::Picture(const QImage& picture) const {
  return SharedPictures && !picture.isNull() ? SharedPictures->StandIn(picture) : picture;
}

// The minima start far above real pixels so that the first std::min replaces them. The maxima
// start at 0, so an object lying wholly at negative coordinates does not move them.
void TGO_View::ResetExtents() {
  MinX = MinY = 999999999;
  MaxX = MaxY = 0;
}

int TGO_View::ModelToPixel(int kind, TExtended value) const {
  if (!ExportMode) return GO_Round(value * Zoom);
  // The scaled value is rounded first and the whole-pixel origin added after, so moving the clip
  // rectangle never changes the rounding. With Zoom 2, ExportScale 3 and an origin x of 5, an
  // XCoord of 10 gives 60 + 5 = 65, while a Size of 10 stays 60.
  int pixel = GO_Round(value * Zoom * ExportScale);
  if (kind == XCoord) pixel += ExportOrigin.x();
  if (kind == YCoord) pixel += ExportOrigin.y();
  return pixel;
}

bool RectsOverlap(TExtended x1, TExtended y1, TExtended w1, TExtended h1, TExtended x2, TExtended y2, TExtended w2,
                  TExtended h2) {
  // Compares the distance between centres with the sum of the half sizes; fabs makes a negative
  // size count like a positive one. Spans 0 to 10 and 10 to 20 have centres 5 and 15: the distance
  // 10 is not below 5 + 5, so touching is no overlap.
  return std::fabs((x1 + w1 / 2) - (x2 + w2 / 2)) < std::fabs(w1 / 2) + std::fabs(w2 / 2) &&
         std::fabs((y1 + h1 / 2) - (y2 + h2 / 2)) < std::fabs(h1 / 2) + std::fabs(h2 / 2);
}

void LineEquation(QPoint p, QPoint q, TExtended& slope, int& axis, TExtended& intercept) {
  const int dx = q.x() - p.x();
  const int dy = q.y() - p.y();
  if (dx == 0 && dy == 0) {
    axis = 0;
    slope = 0;
    intercept = 0;
  } else if (std::abs(dx) < std::abs(dy)) {
    // Dividing by the longer difference keeps the slope between -1 and 1 and the divisor away from
    // zero. From (0,0) to (2,10) the axis is 2 with slope 0.2. Equal differences fall to the
    // x-major branch below.
    axis = 2;
    slope = TExtended(dx) / dy;
    intercept = p.x() - p.y() * slope;
  } else {
    axis = 1;
    slope = TExtended(dy) / dx;
    intercept = p.y() - p.x() * slope;
  }
}

bool PointNearSegment(QPoint point, QPoint a, QPoint b) {
  TExtended slope = 0, intercept = 0;
  int axis = 0;
  LineEquation(a, b, slope, axis, intercept);
  if (axis == 1) {
    if (point.x() < std::min(a.x(), b.x()) || point.x() > std::max(a.x(), b.x())) return false;
    // For a segment from (0,0) to (10,5), the point (4,6) is measured against y = 2: the distance
    // is 4, so it hits, while (4,7) misses.
    return std::abs(GO_Round(point.x() * slope + intercept) - point.y()) <= 4;
  }
  if (axis == 2) {
    if (point.y() < std::min(a.y(), b.y()) || point.y() > std::max(a.y(), b.y())) return false;
    return std::abs(GO_Round(point.y() * slope + intercept) - point.x()) <= 4;
  }
  // Axis 0 means both ends fell on one pixel; such a segment is never hit.
  return false;
}

void GO_TextOut(QPainter& canvas, int x, int y, const QString& text, const QColor& color) {
  canvas.save();
  canvas.setPen(color);
  // drawText() places the baseline at y, so the ascent is added to make y the top of the text.
  canvas.drawText(x, y + canvas.fontMetrics().ascent(), text);
  canvas.restore();
}

void GO_FrameRect(QPainter& canvas, int x1, int y1, int x2, int y2) {
  // A one-pixel outline from drawRect() covers one pixel more than the given width, hence the - 1:
  // corners 10 and 20 give width 9 and edges on pixels 10 and 19. Reversed or equal corners are
  // held at size 0.
  canvas.drawRect(x1, y1, std::max(0, x2 - x1 - 1), std::max(0, y2 - y1 - 1));
}

// ---------------------------------------------------------------------------------------------
// TGO

TGO::TGO(TGO_Manager* manager) : ObjectManager(manager) {
  if (ObjectManager) ObjectManager->AddObject(this);
}

// Children go first, while this object is still registered. It then leaves its parent's list and
// its manager, so neither keeps a pointer to freed memory.
TGO::~TGO() {
  FreeChildren();
  if (Parent) Parent->Children.removeOne(this);
  if (ObjectManager) ObjectManager->ExtractObject(this);
}

void TGO::FreeChildren() {
  while (!Children.isEmpty()) {
    TGO* child = Children.takeLast();
    // The child has already left the list. Clearing Parent keeps its destructor from searching
    // Children again while this loop is emptying it.
    child->Parent = nullptr;
    delete child;
  }
}

TGO* TGO::Outermost() {
  TGO* object = this;
  while (object->Parent) object = object->Parent;
  return object;
}

void TGO::Layout(TGO_View& view) {
  PixelX = view.ModelToPixel(TGO_View::XCoord, X);
  PixelY = view.ModelToPixel(TGO_View::YCoord, Y);
  PixelWidth = view.ModelToPixel(TGO_View::Size, Width);
  PixelHeight = view.ModelToPixel(TGO_View::Size, Height);
  PixelLineWidth = view.ModelToPixel(TGO_View::Size, LineWidth);
  // A line stores its end point, not a size, in Width and Height, so X + Width would not be an
  // edge. Cables are left out of the extents too, but their children are still laid out below.
  if (!dynamic_cast<TGO_Cable*>(this) && !dynamic_cast<TGO_Line*>(this)) {
    const int right = PixelX + PixelWidth;
    const int bottom = PixelY + PixelHeight;
    view.MaxX = std::max(view.MaxX, right);
    view.MaxY = std::max(view.MaxY, bottom);
    if (right > 0) view.MinX = std::min(view.MinX, right);
    if (bottom > 0) view.MinY = std::min(view.MinY, bottom);
  }
  for (TGO* child : Children) child->Layout(view);
}

void TGO::PreparePen(QPainter& canvas, TGO_View& view) const {
  QPen pen(Selected ? view.Highlight : Color);
  pen.setStyle(Qt::SolidLine);
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  // The colour is left in the shared view, so the next object painted overwrites it. An object
  // that paints text after its children has to save it first.
  view.FontColor = Selected ? view.Highlight : QColor(Qt::black);
}

QPen TGO::SetLinePen(QPainter& canvas, bool dotted) const {
  QPen pen = canvas.pen();
  // Reads the width Layout() computed. A LineWidth of 0.5 at zoom 1 rounds to 0, which QPen still
  // draws as a one-pixel line at any scale; at zoom 3 it is 1.5 and becomes 2.
  pen.setWidth(PixelLineWidth);
  pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
  canvas.setPen(pen);
  return pen;
}

void TGO::PaintChildren(QPainter& canvas, TGO_View& view) {
  // A top-level child (a comment box) is painted by the painter in its own turn.
  for (TGO* child : Children)
    if (!child->TopLevel) child->Paint(canvas, view);
}

void TGO::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  PreparePen(canvas, view);
  PaintChildren(canvas, view);
}

// The base has no attach point and leaves the caller's value as it was.
void TGO::GetAttachPoint(int, TAvPoint&) const {}

// All four edges count as inside. Children are asked as well, so one that sticks out of its
// parent's rectangle can still be hit, but hiding the parent hides them all from the test.
bool TGO::HitTest(int x, int y) const {
  if (!Visible) return false;
  if (x >= PixelX && x <= PixelX + PixelWidth && y >= PixelY && y <= PixelY + PixelHeight) return true;
  return std::any_of(Children.begin(), Children.end(), [&](const TGO* c) { return c->HitTest(x, y); });
}

bool TGO::IntersectsRect(QPoint a, QPoint b) const {
  if (!Visible) return false;
  // The corners may come in either order, as RectsOverlap accepts negative sizes. An object less
  // than one pixel wide or high is not tested itself, but its children are.
  if (PixelWidth >= 1 && PixelHeight >= 1 &&
      RectsOverlap(PixelX, PixelY, PixelWidth, PixelHeight, a.x(), a.y(), b.x() - a.x(), b.y() - a.y()))
    return true;
  return std::any_of(Children.begin(), Children.end(), [&](const TGO* c) { return c->IntersectsRect(a, b); });
}

TGO* TGO::NewInstance(TGO_Manager* manager) const { return new TGO(manager); }

// Subclasses copy their own fields and then call this, which ends with the children. Selection,
// Silent, Index, the parent link and the pixel fields are not copied, so the copy needs its own
// Layout() before it is painted.
void TGO::Assign(const TGO& source) {
  X = source.X;
  Y = source.Y;
  Width = source.Width;
  Height = source.Height;
  LineWidth = source.LineWidth;
  TopLevel = source.TopLevel;
  Downward = source.Downward;
  Color = source.Color;
  Identifier = source.Identifier;
  Visible = source.Visible;
  AssignChildren(source);
}

void TGO::AssignChildren(const TGO& source) {
  FreeChildren();
  for (const TGO* sourceChild : source.Children) {
    // NewInstance() gives a child of the source child's own class, registered with this object's
    // manager rather than the source's. Assign() then repeats the process for the levels below.
    TGO* child = sourceChild->NewInstance(ObjectManager);
    AddChild(child);
    child->Assign(*sourceChild);
  }
}

// Only a top-level object that is not Silent reports. The overrides here call this first, so
// OnChange runs before they recompute their derived geometry.
void TGO::Changed() {
  if (Silent || !TopLevel || !ObjectManager || !ObjectManager->OnChange) return;
  ObjectManager->OnChange(Identifier, Selected);
}

// Works in model units, so the answer does not depend on zoom or on a layout having run.
bool TGO::OverlapsObject(const TGO& other) const {
  return RectsOverlap(X, Y, Width, Height, other.X, other.Y, other.Width, other.Height);
}

// Takes ownership: the child is deleted with this object. It is not removed from a former parent's
// list, so pass one that has no parent.
void TGO::AddChild(TGO* child) {
  Children.append(child);
  child->Parent = this;
}

void TGO::SetSelected(bool value) {
  // Returning early avoids repeated OnSelect calls, but it also leaves children untouched when
  // this object already has the value.
  if (value == Selected) return;
  Selected = value;
  // Children are switched before OnSelect is called, so a handler that repaints finds the whole
  // subtree in the new state.
  for (TGO* child : Children) child->SetSelected(value);
  if (!Silent && TopLevel && ObjectManager && ObjectManager->OnSelect) ObjectManager->OnSelect(Identifier, Selected);
}

// ---------------------------------------------------------------------------------------------
// TGO_Circle

TGO_Circle::TGO_Circle(TGO_Manager* manager) : TGO(manager) {
  Width = 10;
  Height = 10;
  LineWidth = 0.5;
}

TGO* TGO_Circle::NewInstance(TGO_Manager* manager) const { return new TGO_Circle(manager); }

void TGO_Circle::Assign(const TGO& source) {
  // A source of another class fails the cast and supplies just the base fields.
  if (auto* s = dynamic_cast<const TGO_Circle*>(&source)) {
    Corner1 = s->Corner1;
    Corner2 = s->Corner2;
    ArcStart = s->ArcStart;
    ArcEnd = s->ArcEnd;
    ArcStyle = s->ArcStyle;
    Dotted = s->Dotted;
  }
  TGO::Assign(source);
}

// Derives the bounding corners and the arc's ends, which run counter-clockwise from ArcStart to
// ArcEnd. At (0,0) with size 10 and LineWidth 0.5, Corner2 is (10.25, 10.25). With no size both
// corners coincide and Paint() draws nothing.
void TGO_Circle::Changed() {
  TGO::Changed();
  Corner1 = {X, Y};
  if (Width != 0 || Height != 0)
    Corner2 = {X + Width + LineWidth / 2, Y + Height + LineWidth / 2};
  else
    Corner2 = Corner1;
  const TExtended midX = (Corner1.X + Corner2.X) / 2;
  const TExtended midY = (Corner1.Y + Corner2.Y) / 2;
  // Style 1 runs from the right middle over the top to the left middle, style 2 the other way
  // round underneath. Styles 3 to 6 are the upper left, upper right, lower left and lower right
  // quarters, each with offsets of one unit at its ends. Style 0 needs no ends.
  switch (ArcStyle) {
    case 1: ArcStart = {Corner2.X, midY}; ArcEnd = {Corner1.X, midY}; break;
    case 2: ArcStart = {Corner1.X, midY}; ArcEnd = {Corner2.X, midY}; break;
    case 3: ArcStart = {midX + 1, Corner1.Y}; ArcEnd = {Corner1.X, midY + 1}; break;
    case 4: ArcStart = {Corner2.X, midY + 1}; ArcEnd = {midX, Corner1.Y}; break;
    case 5: ArcStart = {Corner1.X, midY}; ArcEnd = {midX + 1, Corner2.Y}; break;
    case 6: ArcStart = {midX, Corner2.Y}; ArcEnd = {Corner2.X, midY - 1}; break;
    default: break;
  }
}

void TGO_Circle::Layout(TGO_View& view) {
  TGO::Layout(view);
  view.PointToPixel(Corner1, PixelCorner1X, PixelCorner1Y);
  view.PointToPixel(Corner2, PixelCorner2X, PixelCorner2Y);
  view.PointToPixel(ArcStart, PixelArcStartX, PixelArcStartY);
  view.PointToPixel(ArcEnd, PixelArcEndX, PixelArcEndY);
}

void TGO_Circle::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  TGO::Paint(canvas, view);
  SetLinePen(canvas, Dotted);
  canvas.setBrush(Qt::NoBrush);
  const QRectF box(PixelCorner1X, PixelCorner1Y, PixelCorner2X - PixelCorner1X, PixelCorner2Y - PixelCorner1Y);
  // An empty box has nothing to draw and would make angleOf() divide by zero.
  if (box.width() <= 0 || box.height() <= 0) return;
  if (ArcStyle == 0) {
    canvas.drawEllipse(box);
    return;
  }
  // Counter-clockwise from the radial through the start point to the one through the end point.
  const QPointF centre = box.center();
  // Dividing by the box's size turns the ellipse into a circle before the angle is taken. The y
  // difference is negated because pixel rows grow downwards while angles grow counter-clockwise.
  auto angleOf = [&](int px, int py) {
    return std::atan2(-(py - centre.y()) / box.height(), (px - centre.x()) / box.width()) * 180.0 / M_PI;
  };
  const double start = angleOf(PixelArcStartX, PixelArcStartY);
  // atan2 may return the end angle below the start. For the upper half, 0 to -180 gives a span of
  // -180, which the loop raises to 180. Equal angles become a full turn.
  double span = angleOf(PixelArcEndX, PixelArcEndY) - start;
  while (span <= 0) span += 360;
  // drawArc() counts in sixteenths of a degree, so 180 degrees is passed as 2880.
  canvas.drawArc(box, qRound(start * 16), qRound(span * 16));
}

void TGO_Circle::GetAttachPoint(int cableNumber, TAvPoint& point) const {
  point.X = X + Width / 2;
  point.Y = Downward ? Y + Height - LineWidth : Y + LineWidth;
  // A contact's parent is the pin and the pin's parent is the connector; a circle placed elsewhere
  // gets no shift.
  const auto* connector = Parent ? dynamic_cast<const TGO_Connector*>(Parent->Parent) : nullptr;
  if (connector && connector->CableNumbers.size() >= 2) {
    const int k = connector->CableNumbers.indexOf(QString::number(cableNumber));
    // Cables at odd places in the list move one unit right so that two on the same pin do not
    // coincide. With cables 7 and 9 attached, 7 keeps the centre and 9 gets + 1; a third would be
    // back at the centre. A number not in the list is not shifted.
    if (k >= 0) point.X += k % 2;
  }
}

// ---------------------------------------------------------------------------------------------
// TGO_Square

TGO_Square::TGO_Square(TGO_Manager* manager) : TGO(manager) {
  Width = 21;
  Height = 30;
  LineWidth = 0.5;
  // The contact exists from construction on, so an object from NewInstance() already has one to
  // copy into.
  Contact = new TGO_Circle(manager);
  AddChild(Contact);
}

TGO* TGO_Square::NewInstance(TGO_Manager* manager) const { return new TGO_Square(manager); }

void TGO_Square::Assign(const TGO& source) {
  if (auto* s = dynamic_cast<const TGO_Square*>(&source)) {
    Corner1 = s->Corner1;
    Corner2 = s->Corner2;
    Caption = s->Caption;
    OpenLeft = s->OpenLeft;
  }
  TGO::Assign(source);
}

// Copies into the existing contact instead of calling the base, which would delete all children
// and leave Contact pointing at freed memory.
void TGO_Square::AssignChildren(const TGO& source) {
  auto* s = dynamic_cast<const TGO_Square*>(&source);
  if (s && s->Contact && Contact) Contact->Assign(*s->Contact);
}

void TGO_Square::Changed() {
  TGO::Changed();
  // The frame is inset by half a line width so that its stroke stays within the pin. For a 21 by
  // 30 pin at (0,0) with LineWidth 0.5, the corners are (0.25, 0.25) and (20.75, 29.75).
  Corner1 = {X + LineWidth / 2, Y + LineWidth / 2};
  if (Width != 0 || Height != 0)
    Corner2 = {Corner1.X + Width - LineWidth, Corner1.Y + Height - LineWidth};
  else
    Corner2 = Corner1;
  if (!Contact) return;
  Contact->Downward = Downward;
  // The contact is a circle a quarter of the pin's height across, centred horizontally and four
  // line widths from the edge where cables leave. In a 21 by 30 pin it is 7.5 wide at x 6.75, with
  // y 2, or 20.5 when Downward. Its own Changed() must follow to refresh its corners.
  Contact->Width = Height / 4;
  Contact->Height = Height / 4;
  Contact->X = X + (Width - Contact->Width) / 2;
  Contact->Y = Downward ? Y + Height - Contact->Height - 4 * LineWidth : Y + 4 * LineWidth;
  Contact->Changed();
}

void TGO_Square::Layout(TGO_View& view) {
  TGO::Layout(view);
  view.PointToPixel(Corner1, PixelCorner1X, PixelCorner1Y);
  view.PointToPixel(Corner2, PixelCorner2X, PixelCorner2Y);
}

void TGO_Square::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  // Calls PreparePen() rather than TGO::Paint(), so that the contact is painted after the frame
  // and not before it.
  PreparePen(canvas, view);
  QFont font = canvas.font();
  // The text height is a third of the pin in points, then converted to pixels at 96 per inch.
  // Height 30 at zoom 1 gives 29.5, rounded to 30, so 10 points and 13 pixels. The lower limit of
  // 1 is there because a pixel size must be positive.
  const int points = view.ModelToPixel(TGO_View::Size, Height - LineWidth) / 3;
  font.setPixelSize(std::max(1, points * 96 / 72));
  canvas.setFont(font);
  SetLinePen(canvas, false);  // solid, as PreparePen left it
  GO_FrameRect(canvas, PixelCorner1X, PixelCorner1Y, PixelCorner2X, PixelCorner2Y);
  int shift = 1;
  if (OpenLeft) {
    canvas.save();
    // Paints white over the left edge already drawn, stopping a pixel short of each corner. The
    // save and restore keep the white pen from the contact and caption.
    canvas.setPen(QPen(Qt::white, PixelLineWidth));
    canvas.drawLine(PixelCorner1X, PixelCorner1Y + 1, PixelCorner1X, PixelCorner2Y - 1);
    canvas.restore();
    shift = -1;
  }
  // Saved here because painting the contact sets view.FontColor again.
  const QColor fontColor = view.FontColor;
  PaintChildren(canvas, view);  // the contact
  const QFontMetrics metrics = canvas.fontMetrics();
  const int textWidth = metrics.horizontalAdvance(Caption);
  const int textHeight = metrics.height();
  const int contactHeight = Contact ? Contact->PixelHeight : 0;
  const int x = PixelX + (PixelWidth - textWidth) / 2 + shift;
  // Centres the caption in the part of the pin the contact leaves free. With pin height 30,
  // contact 8, text 16 and line width 0, the offset is 3 when the contact is below and 11 when it
  // is above.
  const int y = Downward ? PixelY + (PixelHeight - textHeight - contactHeight) / 2
                         : PixelY + (PixelHeight + contactHeight + PixelLineWidth - textHeight) / 2;
  GO_TextOut(canvas, x, y, Caption, fontColor);
}

void TGO_Square::GetAttachPoint(int cableNumber, TAvPoint& point) const {
  if (Contact) Contact->GetAttachPoint(cableNumber, point);
}

// ---------------------------------------------------------------------------------------------
// TGO_Connector

TGO_Connector::TGO_Connector(TGO_Manager* manager) : TGO(manager) {
  Width = 21;
  Height = 30;
  LineWidth = 0.5;
}

// Runs before the base destructor, while the pins, the cable numbers and the registration with the
// manager are still there.
TGO_Connector::~TGO_Connector() { DetachCables(); }

TGO* TGO_Connector::NewInstance(TGO_Manager* manager) const { return new TGO_Connector(manager); }

int TGO_Connector::PinCountForKind(int kind, int requested) {
  switch (kind) {
    case 1: case 3: case 5: case 6: case 8: case 10: return 4;
    case 2: return 2;
    // This kind alone takes its count from the caller, and -1 stands for the default of 12.
    case 4: return requested == -1 ? 12 : requested;
    case 7: case 9: return 6;
    case 11: case 13: case 15: case 16: return 1;
    case 12: case 14: return 3;
    default: return 0;
  }
}

void TGO_Connector::Assign(const TGO& source) {
  if (auto* s = dynamic_cast<const TGO_Connector*>(&source)) {
    // Set directly, not through SetPinCount(), so no pins are built here; TGO::Assign() below
    // clones the source's pins with their captions.
    PinCount = s->PinCount;
    PinWidth = s->PinWidth;
    PinHeight = s->PinHeight;
    Kind = s->Kind;
    OwnerNumber = s->OwnerNumber;
    CableNumbers = s->CableNumbers;
  }
  TGO::Assign(source);
}

// Returns null for an index out of range, so callers can ask for pins that may not exist.
TGO_Square* TGO_Connector::Pin(int index) const {
  return index >= 0 && index < Children.size() ? dynamic_cast<TGO_Square*>(Children[index]) : nullptr;
}

void TGO_Connector::SetPinCount(int count) {
  // Set Kind and OwnerNumber before the count: with an unchanged count nothing is rebuilt and the
  // old captions stay. New pins get their place and size only from a later Changed().
  if (count == PinCount) return;
  PinCount = count;
  BuildPins();
}

void TGO_Connector::BuildPins() {
  FreeChildren();
  const QString owner = OwnerNumber == -1 ? QString() : QString::number(OwnerNumber);
  static const char* const letters[] = {"A", "B", "C", "D"};
  for (int i = 0; i < PinCount; ++i) {
    auto* pin = new TGO_Square(ObjectManager);
    AddChild(pin);
    const int n = i + 1;
    QString caption;
    switch (Kind) {
      case 3: case 5:
        if (i < 4) caption = QLatin1String(letters[i]) + owner;
        break;
      case 4:
        // Numbers run in C and D pairs: pins 1 to 4 become C1, D1, C2, D2.
        caption = n % 2 ? QStringLiteral("C") + QString::number(n / 2 + 1) : QStringLiteral("D") + QString::number(n / 2);
        break;
      case 6:
        caption = i < 2 ? QString::number(n) : i == 2 ? QStringLiteral("A") : i == 3 ? QStringLiteral("B") : QString();
        break;
      case 7: case 9:
        if (i < 4) caption = QLatin1String(letters[i]) + owner;
        if (i == 4) caption = QStringLiteral("CN");
        // The comma keeps both assignments under the if, so only this pin loses its left edge.
        if (i == 5) caption = QStringLiteral("18"), pin->OpenLeft = true;
        break;
      case 8:
        if (i < 2) caption = QLatin1String(letters[i + 2]) + owner;
        if (i == 2) caption = QStringLiteral("CN");
        if (i == 3) caption = QStringLiteral("18"), pin->OpenLeft = true;
        break;
      case 11: case 12: case 13: case 14: case 15: case 16:
        break;
      default:
        caption = QString::number(n);
        break;
    }
    pin->Caption = caption;
  }
}

void TGO_Connector::Changed() {
  TGO::Changed();
  // The guard avoids dividing by zero before any pins are set.
  if (PinCount > 0) PinWidth = Width / PinCount;
  PinHeight = Height;
  const bool paired = (Kind >= 3 && Kind <= 5) || (Kind >= 7 && Kind <= 9);
  for (int i = 0; i < Children.size(); ++i) {
    TGO* pin = Children[i];
    pin->Downward = Downward;
    pin->Height = Height;
    pin->Y = Y;
    // Neighbouring slots overlap by two line widths so that their frames share an edge. With X 0,
    // Width 84 and 4 pins, PinWidth is 21 and the step 20. Each pin is 17 wide, and the first of a
    // pair moves 4 right: they start at 4, 20, 44 and 60, which leaves a gap after every second
    // pin.
    if (paired) {
      pin->Width = PinWidth - 4;
      pin->X = X + i * (PinWidth - 2 * pin->LineWidth) + 4 * ((i + 1) % 2);
    } else {
      pin->Width = PinWidth;
      // The same step without pairing: in that example the pins are 21 wide and start at 0, 20, 40
      // and 60.
      pin->X = X + i * (PinWidth - 2 * pin->LineWidth);
    }
    pin->Changed();
  }
  // Cables come last, so the pins already stand in their new places when each cable's Changed()
  // runs. Numbers the manager does not know are skipped.
  if (!ObjectManager) return;
  const QStringList numbers = CableNumbers;  // routing may not change it, but stay safe
  for (const QString& number : numbers)
    if (TGO_Cable* cable = ObjectManager->FindCable(number.toInt())) cable->Changed();
}

// Appends to points in pin order, not cable order. Bits beyond the last pin add nothing, so the
// caller may get fewer points than bits set.
void TGO_Connector::CollectAttachPoints(int cableNumber, TGO_PinSet pinSet, TAvPoints& points) const {
  for (int n = 1; n <= 15; ++n) {
    if (!(pinSet & (1u << n))) continue;
    const TGO_Square* pin = Pin(n - 1);
    if (!pin) continue;
    TAvPoint point;
    pin->GetAttachPoint(cableNumber, point);
    points.append(point);
  }
}

void TGO_Connector::DetachCables() {
  if (!ObjectManager) return;
  // Iterates over a copy, so the loop stays valid if removing a cable edits CableNumbers. The
  // latest attached goes first.
  const QStringList numbers = CableNumbers;
  for (qsizetype i = numbers.size() - 1; i >= 0; --i) ObjectManager->RemoveCable(numbers[i].toInt());
}

// ---------------------------------------------------------------------------------------------
// TGO_Line

TGO_Line::TGO_Line(TGO_Manager* manager) : TGO(manager) { LineWidth = 0.5; }

TGO* TGO_Line::NewInstance(TGO_Manager* manager) const { return new TGO_Line(manager); }

void TGO_Line::Assign(const TGO& source) {
  if (auto* s = dynamic_cast<const TGO_Line*>(&source)) {
    Start = s->Start;
    End = s->End;
    Length = s->Length;
    IsLong = s->IsLong;
    ShowMark = s->ShowMark;
    Dotted = s->Dotted;
  }
  TGO::Assign(source);
}

void TGO_Line::Changed() {
  TGO::Changed();
  Start = {X, Y};
  // Width and Height are the absolute end point here. From (0,0) to (30,40) the length is 50,
  // which does not yet count as long.
  End = {Width, Height};
  Length = std::sqrt((End.X - Start.X) * (End.X - Start.X) + (End.Y - Start.Y) * (End.Y - Start.Y));
  IsLong = Length > 50;
}

void TGO_Line::Layout(TGO_View& view) {
  TGO::Layout(view);
  PixelStart = view.PointToPixel(Start);
  PixelEnd = view.PointToPixel(End);
  if (!ShowMark) return;
  // Worked out from pixel ends, since the mark leans according to the line's direction on screen.
  // Without ShowMark these fields keep their former values and Paint() does not use them for a
  // mark.
  LineEquation(PixelStart, PixelEnd, Slope, Axis, Intercept);
  const int e = view.ModelToPixel(TGO_View::Size, 10);
  const int h = e / 2;
  const int q = e / 4;
  const int mx = (PixelStart.x() + PixelEnd.x()) / 2;
  const int my = (PixelStart.y() + PixelEnd.y()) / 2;
  if (Axis == 1) {
    // At zoom 1, e, h and q are 10, 5 and 2. A horizontal line with its middle at (50,20) gets
    // strokes (48,25) to (52,15) and (53,25) to (57,15): the second is the first moved by h along
    // the line. The other branch swaps the roles of x and y.
    MarkX1 = mx - q, MarkY1 = my + h, MarkX2 = mx + q, MarkY2 = my - h;
    MarkX3 = mx - q + h, MarkY3 = my + h, MarkX4 = mx + q + h, MarkY4 = my - h;
  } else if (Axis == 2) {
    MarkX1 = mx - h, MarkY1 = my + q, MarkX2 = mx + h, MarkY2 = my - q;
    MarkX3 = mx - h, MarkY3 = my + q + h, MarkX4 = mx + h, MarkY4 = my - q + h;
  }
}

void TGO_Line::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  TGO::Paint(canvas, view);
  QPen pen = SetLinePen(canvas, Dotted);
  canvas.drawLine(PixelStart, PixelEnd);
  if (ShowMark && Axis != 0) {
    // The mark keeps the line's width and colour but stays solid on a dotted line.
    pen.setStyle(Qt::SolidLine);
    canvas.setPen(pen);
    canvas.drawLine(MarkX1, MarkY1, MarkX2, MarkY2);
    canvas.drawLine(MarkX3, MarkY3, MarkX4, MarkY4);
  }
}

// Replaces the rectangle test, which would take the end point in Width and Height for a size.
bool TGO_Line::HitTest(int x, int y) const { return Visible && PointNearSegment({x, y}, PixelStart, PixelEnd); }

// ---------------------------------------------------------------------------------------------
// TGO_Image

TGO_Image::TGO_Image(TGO_Manager* manager) : TGO(manager) {
  // Images are listed separately as well as registered as objects, and the destructor takes them
  // off that list again.
  if (ObjectManager) ObjectManager->Images.append(this);
}

TGO_Image::~TGO_Image() {
  if (ObjectManager) ObjectManager->Images.removeOne(this);
}

TGO* TGO_Image::NewInstance(TGO_Manager* manager) const { return new TGO_Image(manager); }

void TGO_Image::Assign(const TGO& source) {
  if (auto* s = dynamic_cast<const TGO_Image*>(&source)) {
    ResourceName = s->ResourceName;
    Source = s->Source;
    Display = s->Display;
    // Only the pointers are copied, so the field and the picture must outlive the copy as well as
    // the source.
    Field = s->Field;
    Picture = s->Picture;
  }
  TGO::Assign(source);
}

namespace {

QImage loadResourceBitmap(const QString& name) {
  if (name.isEmpty()) return {};
  const QStringList candidates = name.startsWith(u':') || name.startsWith(u'/')
                                     ? QStringList{name}
                                     : QStringList{QStringLiteral(":/bitmaps/") + name,
                                                   QStringLiteral(":/bitmaps/") + name + QStringLiteral(".png"),
                                                   QStringLiteral(":/bitmaps/") + name + QStringLiteral(".bmp")};
  for (const QString& path : candidates) {
    if (!QFile::exists(path)) continue;
    // A file that exists but cannot be decoded does not end the search; the next candidate is
    // tried.
    QImage image(path);
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace

bool TGO_Image::LoadPicture() {
  QImage loaded;
  if (Field && !Field->IsNull()) {
    const QByteArray bytes = Field->AsBytes();
    if (!bytes.isEmpty() && !LoadPictureFromBytes(loaded, bytes)) {
      GO_ReportMessage(GO_TextOr("_MsgErr_Wrong_Bitmap_Format", "wrong bitmap format !"));
      // Drops whatever the failed decoding left, so that the resource is tried next.
      loaded = QImage();
    }
  }
  if (loaded.isNull()) loaded = loadResourceBitmap(ResourceName);
  if (loaded.isNull() && Picture && !Picture->isNull()) loaded = *Picture;
  // On failure the previous Source, Display and size are left alone.
  if (loaded.isNull()) return false;
  Source = loaded.convertToFormat(QImage::Format_RGB888);
  // One picture pixel is one model unit, so the object takes the picture's own size at zoom 1.
  Width = Source.width();
  Height = Source.height();
  Display = Source;
  return true;
}

namespace {

// White becomes transparent, as a bitmap with white as its transparent colour draws.
QImage whiteTransparent(const QImage& image) {
  // The 32-bit format lets each row be read as QRgb values. The mask ignores alpha and matches
  // pure white alone: 0xFFFFFFFF becomes 0, while 0xFFFEFEFE stays opaque.
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x)
      if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF) line[x] = 0;
  }
  return result;
}

}  // namespace

void TGO_Image::Layout(TGO_View& view) {
  TGO::Layout(view);
  if (Source.isNull()) return;
  int width = Display.width();
  int height = Display.height();
  const int w = view.ExportMode ? view.ModelToPixel(TGO_View::Size, Source.width()) : GO_Round(Source.width() * view.Zoom);
  const int h =
      view.ExportMode ? view.ModelToPixel(TGO_View::Size, Source.height()) : GO_Round(Source.height() * view.Zoom);
  if (w >= 0) width = w;
  if (h >= 0) height = h;
  // Scales from Source each time, never from the last Display, so repeated zooming does not add up
  // losses.
  QImage sized = (view.Zoom != 1 || view.ExportMode) && width > 0 && height > 0
                     ? Source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     : Source;
  const bool opaque = view.ExportMode && !view.TransparentImages;
  // White is cleared after scaling, so edge pixels that smoothing blended away from pure white
  // stay opaque.
  Display = opaque ? sized.convertToFormat(QImage::Format_RGB888) : whiteTransparent(sized);
}

void TGO_Image::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  TGO::Paint(canvas, view);
  if (Display.isNull()) return;
  if (view.SharedPictures) canvas.drawImage(QRect(PixelX, PixelY, Display.width(), Display.height()), view.Picture(Display));
  else canvas.drawImage(PixelX, PixelY, Display);
}
