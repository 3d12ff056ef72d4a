/*
 * Draws the plan's box-like symbols and the cables between their connectors. An entity's Kind
 * selects its font size, its captions and, through a lookup table, its main connector. Data moves
 * in three stages: Changed works out positions in model units, Layout turns them into pixels, and
 * Paint reads the pixel values, so a moved object needs Changed and then Layout before it is
 * painted. Entities own their connectors, symbols and comment box as children. A cable finds its
 * ends through its two connectors and rebuilds its lines and arcs as children each time Changed
 * runs.
 */
#include "canvas/objects/uGO_Entity.h"

#include "canvas/objects/uGO_Manager.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The platform value keeps blue in its highest byte and red in its lowest, so the bytes swap ends
// here: 0x2E27BD becomes BD, 27, 2E.
const QColor Red(0xBD, 0x27, 0x2E);     // platform colour 0x2E27BD
const QColor Green(0x00, 0xC0, 0x40);   // platform colour 0x40C000
const QColor Grey(0x80, 0x80, 0x80);    // controller links
const QColor LineEndBlue(0, 0, 0xFF);   // control-line ends

// The height is that of a font line and does not depend on the text: an empty string measures zero
// wide but still one line high. Callers test for empty text themselves where no line should be
// reserved.
QSize textSize(const QPainter& canvas, const QString& text) {
  const QFontMetrics metrics = canvas.fontMetrics();
  return {metrics.horizontalAdvance(text), metrics.height()};
}

// The change stays on the painter until it is switched back or the painter is restored, and it
// alters text widths. Text must therefore be measured under the same setting it is drawn with.
void setBold(QPainter& canvas, bool bold) {
  QFont font = canvas.font();
  font.setBold(bold);
  canvas.setFont(font);
}

void setUnderline(QPainter& canvas, bool underline) {
  QFont font = canvas.font();
  font.setUnderline(underline);
  canvas.setFont(font);
}

// Describes the main connector that goes with one entity kind. SetKind uses it to create the
// connector, and TGO_Entity::Changed looks it up again for the place, so both must read the same
// table.
struct ConnectorSpec {
  int kind = -1;  // -1: none
  bool downward = false;
  TExtended width = 0, height = 0;
  // CentredBottom, LeftBottom and CentredTop keep the connector 3 units inside the box edge.
  // TopMiddle sets the connector's origin 2 units above the middle of the top edge.
  enum Place { CentredBottom, LeftBottom, CentredTop, TopMiddle } place = CentredBottom;
};

// Kinds not listed, such as 4, 5, 10, 11 and 19, get the default spec with kind -1, and SetKind
// then leaves Connector1 null.
ConnectorSpec connectorFor(int entityKind, int pinCount) {
  switch (entityKind) {
    case 1: return {1, true, 64, 25, ConnectorSpec::CentredBottom};
    case 2: return {2, true, 30, 25, ConnectorSpec::CentredBottom};
    case 3: return {3, true, 80, 25, ConnectorSpec::CentredBottom};
    // The one width that varies: 25 units per pin, so a pin count of 4 from PinCountForKind gives
    // 100.
    case 6: return {4, true, 25.0L * TGO_Connector::PinCountForKind(4, pinCount), 25, ConnectorSpec::LeftBottom};
    case 7: return {5, true, 80, 25, ConnectorSpec::LeftBottom};
    case 8: return {6, false, 64, 25, ConnectorSpec::CentredTop};
    case 9: return {7, false, 120, 25, ConnectorSpec::CentredTop};
    case 12: return {8, false, 80, 25, ConnectorSpec::CentredTop};
    case 13: return {9, false, 120, 25, ConnectorSpec::CentredTop};
    case 14: return {10, true, 64, 25, ConnectorSpec::CentredBottom};
    case 15: return {11, false, 0, 0, ConnectorSpec::TopMiddle};
    case 16: return {13, false, 0, 0, ConnectorSpec::TopMiddle};
    case 17: return {15, false, 0, 0, ConnectorSpec::TopMiddle};
    case 18: return {16, false, 0, 0, ConnectorSpec::TopMiddle};
    default: return {};
  }
}

// Only the pair "\r\n" counts as a break; a lone "\n" does not.
int countLineBreaks(const QString& text) { return static_cast<int>(text.count(QStringLiteral("\r\n"))); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGO_Entity

TGO_Entity::TGO_Entity(TGO_Manager* manager) : TGO(manager) { LineWidth = 0.5; }

// AssignChildren creates its copies through this virtual call, so a derived class must override it
// or its copies would be plain entities.
TGO* TGO_Entity::NewInstance(TGO_Manager* manager) const { return new TGO_Entity(manager); }

// Returns null for a negative index, a missing manager or an index past the end of the list, so
// callers must test the result. The image stays with the manager's list.
TGO_Image* TGO_Entity::GetImage() const {
  if (ImageIndex < 0 || !ObjectManager || ImageIndex >= ObjectManager->Images.size()) return nullptr;
  return ObjectManager->Images[ImageIndex];
}

// Gives the size at which controller, sensor and kit symbols are created: half the picture in each
// direction, or zero by zero when the index names no picture.
QSizeF TGO_Entity::PictureHalfSize(int imageIndex) const {
  if (imageIndex < 0 || !ObjectManager || imageIndex >= ObjectManager->Images.size()) return {0, 0};
  const TGO_Image* image = ObjectManager->Images[imageIndex];
  return {double(image->Width / 2), double(image->Height / 2)};
}

// Rebuilds the entity for a new kind. PinCount, and OwnerNumber for kinds 12 and 13, must be set
// beforehand, because they are passed on to the connector here. Setting the kind it already has
// returns at once and keeps the children.
void TGO_Entity::SetKind(std::uint8_t kind) {
  if (kind == Kind) return;
  FreeChildren();
  // These pointers refer to children that have just been freed, so they must be cleared before
  // anything else can follow them.
  Connector1 = Connector2 = Connector3 = nullptr;
  ControllerSymbol = SensorSymbol = KitSymbol = CommentBox = StartLineEnd = EndLineEnd = nullptr;
  Kind = kind;
  const ConnectorSpec spec = connectorFor(kind, PinCount);
  if (spec.kind < 0 || !ObjectManager) return;
  const int owner = kind == 12 || kind == 13 ? OwnerNumber : -1;
  Connector1 = ObjectManager->AddConnector(spec.kind, spec.downward, X, Y, spec.width, spec.height, false, PinCount, owner);
  AddChild(Connector1);
}

void TGO_Entity::Assign(const TGO& source) {
  if (auto* s = dynamic_cast<const TGO_Entity*>(&source)) {
    Corner1 = s->Corner1;
    Corner2 = s->Corner2;
    // Kind is copied as a plain field and not through SetKind, so no connector is built at this
    // point; AssignChildren makes the connectors and symbols.
    Kind = s->Kind;
    ImageIndex = s->ImageIndex;
    ImageX = s->ImageX, ImageY = s->ImageY, ImageW = s->ImageW, ImageH = s->ImageH;
    ImageOffsetX = s->ImageOffsetX, ImageOffsetY = s->ImageOffsetY;
    ImageWidth = s->ImageWidth, ImageHeight = s->ImageHeight;
    Connector1Place = s->Connector1Place, Connector2Place = s->Connector2Place, Connector3Place = s->Connector3Place;
    Text1 = s->Text1, Text2 = s->Text2, Text3 = s->Text3, Text4 = s->Text4;
    Text5 = s->Text5, Text6 = s->Text6, Text7 = s->Text7;
    ValueA = s->ValueA, ValueB = s->ValueB;
    PinCount = s->PinCount;
    OwnerNumber = s->OwnerNumber;
  }
  TGO::Assign(source);
}

// Replaces the children with copies of the source's, slot by slot. A slot that is null in the
// source stays null here, and a source that is not an entity leaves this object with no children.
void TGO_Entity::AssignChildren(const TGO& source) {
  FreeChildren();
  Connector1 = Connector2 = Connector3 = nullptr;
  ControllerSymbol = SensorSymbol = KitSymbol = CommentBox = StartLineEnd = EndLineEnd = nullptr;
  auto* s = dynamic_cast<const TGO_Entity*>(&source);
  if (!s) return;
  auto copy = [this](const TGO* from) -> TGO* {
    if (!from) return nullptr;
    TGO* child = from->NewInstance(ObjectManager);
    // The copy is attached to its parent before it takes over the source's values, so Assign
    // already runs on an owned child.
    AddChild(child);
    child->Assign(*from);
    return child;
  };
  Connector1 = static_cast<TGO_Connector*>(copy(s->Connector1));
  Connector2 = static_cast<TGO_Connector*>(copy(s->Connector2));
  Connector3 = static_cast<TGO_Connector*>(copy(s->Connector3));
  ControllerSymbol = static_cast<TGO_Entity*>(copy(s->ControllerSymbol));
  SensorSymbol = static_cast<TGO_Entity*>(copy(s->SensorSymbol));
  KitSymbol = static_cast<TGO_Entity*>(copy(s->KitSymbol));
  CommentBox = static_cast<TGO_Entity*>(copy(s->CommentBox));
  StartLineEnd = static_cast<TGO_Entity*>(copy(s->StartLineEnd));
  EndLineEnd = static_cast<TGO_Entity*>(copy(s->EndLineEnd));
}

// Recomputes everything that depends on X, Y, Width and Height, then moves the connectors and
// attached symbols along and calls their own Changed. The placement formulas repeat those in the
// Add methods below, so a change to one needs the same change in the other.
void TGO_Entity::Changed() {
  TGO::Changed();
  Corner1 = {X + LineWidth, Y + LineWidth};
  Corner2 = {X + Width, Y + Height};
  if (const TGO_Image* image = GetImage()) {
    const TExtended pictureWidth = image->Width;
    const TExtended pictureHeight = image->Height;
    // A picture wider than the box starts at the box's left edge and takes its width; a narrower
    // one is centred. With a box of 120 and a picture of 80, ImageX is X + 20. The height works
    // the same way.
    if (Width < pictureWidth) {
      ImageX = X;
      ImageW = Width;
    } else {
      ImageX = X + (Width - pictureWidth) / 2;
      ImageW = image->Source.width();
    }
    ImageX += ImageOffsetX;
    // An explicit width replaces the size only. The position above still comes from the picture's
    // own width and the offset.
    if (ImageWidth > 0) ImageW = ImageWidth;
    if (Height < pictureHeight) {
      ImageY = Y;
      ImageH = Height;
    } else {
      ImageY = Y + (Height - pictureHeight) / 2;
      ImageH = image->Source.height();
    }
    ImageY += ImageOffsetY;
    if (ImageHeight > 0) ImageH = ImageHeight;
  }
  if (Connector1) {
    const ConnectorSpec spec = connectorFor(Kind, PinCount);
    const TExtended cw = Connector1->Width;
    const TExtended ch = Connector1->Height;
    switch (spec.place) {
      // In a 120 by 120 box, a 64 by 25 connector lands at X + 28, Y + 92.
      case ConnectorSpec::CentredBottom: Connector1Place = {X + (Width - cw) / 2, Y + Height - ch - 3}; break;
      case ConnectorSpec::LeftBottom: Connector1Place = {X, Y + Height - ch - 3}; break;
      case ConnectorSpec::CentredTop: Connector1Place = {X + (Width - cw) / 2, Y + 3}; break;
      case ConnectorSpec::TopMiddle: Connector1Place = {X + Width / 2, Y - 2}; break;
    }
    Connector1->X = Connector1Place.X;
    Connector1->Y = Connector1Place.Y;
    Connector1->Changed();
  }
  // Both places are kept up to date even while the connectors do not exist.
  Connector2Place = {X - 2, Y + 3};
  Connector3Place = {X - 2, Y + Height / 1.5L + 2};
  if (Connector2) {
    Connector2->X = Connector2Place.X;
    Connector2->Y = Connector2Place.Y;
    Connector2->Changed();
  }
  if (Connector3) {
    Connector3->X = Connector3Place.X;
    Connector3->Y = Connector3Place.Y;
    Connector3->Changed();
  }
  auto pictureWidth = [](const TGO_Entity* symbol) {
    const TGO_Image* image = symbol->GetImage();
    return image ? image->Width : TExtended(0);
  };
  auto move = [](TGO_Entity* symbol, TExtended x, TExtended y) {
    symbol->X = x;
    symbol->Y = y;
    symbol->Changed();
  };
  if (ControllerSymbol) move(ControllerSymbol, X + Width + 2, Y + Height / 3);
  if (SensorSymbol) move(SensorSymbol, X - pictureWidth(SensorSymbol) / 2, Y + Height / 4);
  if (KitSymbol) move(KitSymbol, X - pictureWidth(KitSymbol) / 2, Y + Height);
  // The line ends stand outside the box on both sides: for a width of 120 they lie at X - 40 and X
  // + 180.
  if (StartLineEnd) move(StartLineEnd, X - Width / 3, Y);
  if (EndLineEnd) move(EndLineEnd, X + 3 * Width / 2, Y);
  // The comment box is refreshed but not moved, so it keeps its own position when the entity
  // moves.
  if (CommentBox) CommentBox->Changed();
}

void TGO_Entity::Layout(TGO_View& view) {
  TGO::Layout(view);
  view.PointToPixel(Corner1, PixelCorner1X, PixelCorner1Y);
  view.PointToPixel(Corner2, PixelCorner2X, PixelCorner2Y);
  // Without a picture the pixel values keep what they had; TGO_Stopper fills them in itself
  // because its outline needs them.
  if (GetImage()) {
    PixelImageX = view.ModelToPixel(TGO_View::XCoord, ImageX);
    PixelImageY = view.ModelToPixel(TGO_View::YCoord, ImageY);
    PixelImageW = view.ModelToPixel(TGO_View::Size, ImageW);
    PixelImageH = view.ModelToPixel(TGO_View::Size, ImageH);
  }
}

namespace {

// Derives the font size from the box height, at least 26 units, divided by a number that depends
// on the kind. A kind 7 box 120 high with a line width of 0.5 gives 119.5 / 15, about 8 units
// before scaling. Kind 19 uses a fixed 26, so a taller comment does not get larger letters.
int entityFontPoints(const TGO_Entity& entity, const TGO_View& view) {
  TExtended b = entity.Kind == 19 ? 26 : entity.Height - entity.LineWidth;
  if (b < 26) b = 26;
  TExtended divisor = 1;
  if (entity.Kind >= 1 && entity.Kind <= 14) divisor = 15;
  else if (entity.Kind == 15) divisor = 3.6L;
  else if (entity.Kind == 16) divisor = 4;
  else if (entity.Kind == 17) divisor = 3.5L;
  else if (entity.Kind == 19) divisor = 3.1L;
  return std::max(1, view.ModelToPixel(TGO_View::Size, b / divisor));
}

}  // namespace

void TGO_Entity::SetEntityFont(QPainter& canvas, const TGO_View& view) const {
  QFont font = canvas.font();
  // Points become pixels at 96 to the inch, so 12 points give 16 pixels whatever the device's own
  // resolution. The lower limit of 1 matters because Qt rejects a pixel size of zero.
  font.setPixelSize(std::max(1, GO_Round(entityFontPoints(*this, view) * 96.0L / 72.0L)));
  // Clearing bold and underline here lets measuring and drawing begin from the same plain font,
  // whatever was painted before.
  font.setBold(false);
  font.setUnderline(false);
  canvas.setFont(font);
}

// The order matters: highlight frame, picture, base painting, then the frames that must end up on
// top, and the captions last.
void TGO_Entity::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  const bool framed = (Kind >= 1 && Kind <= 14) || Kind == 19;
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (framed && Selected) {
    canvas.setPen(QPen(view.Highlight, PixelLineWidth));
    canvas.setBrush(Qt::white);
    GO_FrameRect(canvas, PixelCorner1X, PixelCorner1Y, PixelCorner2X, PixelCorner2Y);
    view.FontColor = view.Highlight;
  }
  if (const TGO_Image* image = GetImage(); image && !image->Display.isNull()) {
    const QRect area = PictureArea(canvas, view);
    canvas.save();
    // Smoothing is switched on only when PictureArea has shrunk the picture below its laid-out
    // size. The surrounding save and restore keep the hint from reaching later drawing.
    if (area.size() != QSize(PixelImageW, PixelImageH)) canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(area, view.Picture(image->Display));
    canvas.restore();
  }
  TGO::Paint(canvas, view);
  if (framed && !Selected) {
    // Clears a former highlight frame.
    canvas.setPen(QPen(Qt::white, PixelLineWidth));
    canvas.setBrush(Qt::NoBrush);
    GO_FrameRect(canvas, PixelCorner1X, PixelCorner1Y, PixelCorner2X, PixelCorner2Y);
  }
  if (Kind == 19 && !Selected) {
    // The comment's rounded frame, wider than the box, drawn after the clearing so that it
    // shows whole on every device.
    canvas.setPen(QPen(Color, PixelLineWidth));
    canvas.setBrush(Qt::NoBrush);
    // The frame reaches 6 units past the box on the left and 12 on the right, while its top and
    // bottom follow the box.
    const int left = PixelCorner1X - view.ModelToPixel(TGO_View::Size, 6);
    const int right = PixelCorner2X + view.ModelToPixel(TGO_View::Size, 12);
    const qreal radius = view.ModelToPixel(TGO_View::Size, 10) / 2.0;
    canvas.drawRoundedRect(QRectF(left, PixelCorner1Y, right - left - 1, PixelCorner2Y - PixelCorner1Y - 1), radius,
                           radius);
  }
  // Colour and font are set after the base painting, so PaintTexts starts from known values.
  // view.FontColor is shared through the view, and PaintTexts changes it again as it goes.
  view.FontColor = Selected ? view.Highlight : QColor(Qt::black);
  SetEntityFont(canvas, view);
  PaintTexts(canvas, view);
}

namespace {

// The space between an outdoor unit's name and its address.
int nameAddressGap(const TGO_Entity& entity, const TGO_View& view) {
  // The point size is used directly as a pixel count, so 8 points give a gap of 8, or 24 while
  // exporting with a scale of 3. CaptionLayout and PaintTexts must both use this value to agree on
  // whether the address fits.
  return GO_Round(entityFontPoints(entity, view) * (view.ExportMode ? view.ExportScale : 1));
}

}  // namespace

// Works out, without drawing, which part of the box the captions and connectors leave for the
// picture, and whether the address needs a line of its own. It reads pixel positions of the entity
// and its connectors, so Layout must have run on all of them. Its line counts and fonts have to
// match PaintTexts, or the picture would cover text.
TGO_Entity::TCaptionLayout TGO_Entity::CaptionLayout(QPainter& canvas, const TGO_View& view) const {
  canvas.save();
  SetEntityFont(canvas, view);
  const int line = canvas.fontMetrics().height();
  const int x = PixelX, y = PixelY, w = PixelWidth, h = PixelHeight;
  TCaptionLayout layout;
  int left = x, top = y, right = x + w, bottom = y + h;
  if (Kind >= 1 && Kind <= 7) {
    // The name (and the address) on the top line(s), the connector at the bottom.
    setBold(canvas, true);
    const bool address = Kind <= 3 && !(Text3 + Text4).isEmpty();
    const int needed = textSize(canvas, Text1).width() + nameAddressGap(*this, view) + textSize(canvas, Text3).width() +
                       textSize(canvas, Text4).width() + 2;
    // The address moves down only when name, gap, both address parts and 2 pixels exceed the box.
    // Widths of 70, 8, 20 and 20 need 120, which still fits a box 120 wide; one pixel more makes
    // two lines.
    layout.AddressBelowName = address && !Text1.isEmpty() && needed > w;
    const int lines = (Text1.isEmpty() && !address) ? 0 : layout.AddressBelowName ? 2 : 1;
    top = y + lines * line;
  } else if (Kind >= 8 && Kind <= 13) {
    // The sizes over the picture (split-system units) or the connector; the room and the
    // reference under it.
    if (Kind == 10 || Kind == 11) top = y + 2 * line + 2;
    // Text2 is drawn on the second line from the bottom, so it reserves two lines even when Text1
    // is empty.
    const int lines = !Text2.isEmpty() ? 2 : Text1.isEmpty() ? 0 : 1;
    bottom = y + h - 2 - lines * line;
  } else if (Kind == 14 && !Text2.isEmpty()) {
    top = y + line;
  }
  // Connectors without height take no room and are skipped. For the others, a connector that
  // starts in the upper half pushes the top limit down, and any other pulls the bottom limit up.
  if (Connector1 && Connector1->PixelHeight > 0) {
    if (Connector1->PixelY - y < h / 2) top = std::max(top, Connector1->PixelY + Connector1->PixelHeight);
    else bottom = std::min(bottom, Connector1->PixelY);
  }
  // The sensor's and the kit's connectors at the left edge, each with its caption under it.
  const std::pair<const TGO_Connector*, const TGO_Entity*> sides[] = {{Connector2, SensorSymbol}, {Connector3, KitSymbol}};
  for (const auto& [side, symbol] : sides) {
    if (!side) continue;
    QSize caption;
    if (Kind == 8 || Kind == 9) {
      canvas.save();
      // The caption is measured in the symbol's font because PaintTexts draws it in that font. The
      // caption strings also appear in both places and must stay the same.
      if (symbol) symbol->SetEntityFont(canvas, view);
      if (side == Connector2 && side->Kind == 12) caption = textSize(canvas, QStringLiteral("THM4"));
      if (side == Connector3 && side->Kind == 14) caption = textSize(canvas, QStringLiteral("CN17"));
      canvas.restore();
    }
    // A side connector narrows the room only if it or its caption overlaps the remaining height.
    // The left limit then moves to the wider of connector and caption.
    const int sideBottom = side->PixelY + side->PixelHeight + caption.height();
    if (sideBottom > top && side->PixelY < bottom)
      left = std::max(left, std::max(side->PixelX + side->PixelWidth, side->PixelX + caption.width()));
  }
  // A pixel of white around the picture.
  layout.PictureRoom = QRect(QPoint(left + 1, top + 1), QPoint(right - 2, bottom - 2));
  canvas.restore();
  return layout;
}

// Returns the rectangle the picture is painted in. Other kinds, and entities with no picture size,
// get the laid-out rectangle unchanged; no room at all gives an empty one.
QRect TGO_Entity::PictureArea(QPainter& canvas, const TGO_View& view) const {
  QRect area(PixelImageX, PixelImageY, PixelImageW, PixelImageH);
  // The outdoor unit's system picture (kinds 4 and 5) lies under the whole drawing.
  if (area.isEmpty() || !((Kind >= 1 && Kind <= 3) || (Kind >= 6 && Kind <= 14))) return area;
  const QRect room = CaptionLayout(canvas, view).PictureRoom;
  if (room.isEmpty()) return {};
  if (room.contains(area)) return area;
  // Smaller, its proportions kept, when it does not fit; then moved into the room, as near its
  // own place as it can be.
  const TExtended scale = std::min<TExtended>({1, TExtended(room.width()) / area.width(), TExtended(room.height()) / area.height()});
  if (scale < 1) {
    // setSize keeps the top left corner, so the old centre is saved and put back to shrink the
    // picture around its middle.
    const QPoint centre = area.center();
    area.setSize(QSize(std::max(1, GO_Round(area.width() * scale)), std::max(1, GO_Round(area.height() * scale))));
    area.moveCenter(centre);
  }
  // The highest left edge is the one at which the picture still ends inside the room: columns 101
  // to 218 and a width of 80 allow 101 to 139. The inner max keeps the upper bound from falling
  // below the lower one, which std::clamp requires.
  area.moveLeft(std::clamp(area.left(), room.left(), std::max(room.left(), room.right() + 1 - area.width())));
  area.moveTop(std::clamp(area.top(), room.top(), std::max(room.top(), room.bottom() + 1 - area.height())));
  return area;
}

// Draws the captions that belong to the kind. It expects the plain entity font and a
// view.FontColor already chosen by Paint, and leaves view.FontColor black in several branches.
void TGO_Entity::PaintTexts(QPainter& canvas, TGO_View& view) {
  const int x = PixelX, y = PixelY, w = PixelWidth, h = PixelHeight;
  // The main caption is red, or the highlight colour while selected. It is saved now because
  // view.FontColor is set to black further down.
  const QColor first = Selected ? view.FontColor : Red;
  auto centred = [&](const QString& text) { return x + (w - textSize(canvas, text).width()) / 2; };
  if (Kind >= 1 && Kind <= 7) {
    const bool below = CaptionLayout(canvas, view).AddressBelowName;
    setBold(canvas, true);
    const QSize t1 = textSize(canvas, Text1), t3 = textSize(canvas, Text3), t4 = textSize(canvas, Text4);
    const int r = nameAddressGap(*this, view);
    // Beside its address, the name keeps a gap before it; over it, the name stands centred.
    const int beside = below ? 0 : t3.width() + t4.width() + 2 + r;
    // The name is centred unless that would run into the address, and it never starts left of the
    // box. With x 0, a box of 120, a name of 60, an address of 40 and a gap of 8, the centre would
    // give 30 but the address limits it to 10.
    const int x1 = std::max(x, std::min(x + w - beside - t1.width(), x + (w - t1.width()) / 2));
    GO_TextOut(canvas, x1, y, Text1, first);
    view.FontColor = Qt::black;
    if (Kind <= 3) {
      const int ya = below ? y + t1.height() : y;
      GO_TextOut(canvas, x + w - t3.width() - t4.width() - 2, ya, Text3, view.FontColor);
      GO_TextOut(canvas, x + w - t4.width(), ya, Text4, view.FontColor);
    }
    setBold(canvas, false);
  } else if (Kind >= 8 && Kind <= 13) {
    setUnderline(canvas, true);
    GO_TextOut(canvas, centred(Text1), y + h - textSize(canvas, Text1).height() - 2, Text1, first);
    setUnderline(canvas, false);
    // Text2 goes one line above Text1. With lines of 12 in a box of 120 they start at y + 94 and y
    // + 106, and 94 is also the bottom limit CaptionLayout sets for the picture.
    GO_TextOut(canvas, centred(Text2), y + h - 2 * textSize(canvas, Text2).height() - 2, Text2, first);
    view.FontColor = Qt::black;
    if (Kind == 8 || Kind == 9) {
      setBold(canvas, true);
      const QSize t3 = textSize(canvas, Text3), t4 = textSize(canvas, Text4);
      // With a top connector the address starts at the connector's right edge; without one it is
      // set against the right side of the box.
      if (Connector1) {
        const int right = Connector1->PixelX + Connector1->PixelWidth;
        GO_TextOut(canvas, right, y, Text3, view.FontColor);
        GO_TextOut(canvas, right + t3.width(), y, Text4, view.FontColor);
      } else {
        GO_TextOut(canvas, x + w - t3.width() - t4.width() - 2, y, Text3, view.FontColor);
        GO_TextOut(canvas, x + w - t4.width() - 2, y, Text4, view.FontColor);
      }
      setBold(canvas, false);
      // A controller symbol with an empty Text1 paints no caption of its own (see kind 15 below),
      // so its Text2 is drawn here by the unit, in the symbol's font.
      if (ControllerSymbol && ControllerSymbol->Text1.isEmpty()) {
        // A slave's group, under the address and right of the picture.
        const int right = GetImage() ? PictureArea(canvas, view).right() + 3 : x;
        canvas.save();
        ControllerSymbol->SetEntityFont(canvas, view);
        setBold(canvas, true);
        GO_TextOut(canvas, std::max(right, x + w - t3.width() - t4.width() - 2), y + t3.height() + t4.height(),
                   ControllerSymbol->Text2, view.FontColor);
        canvas.restore();
      }
      if (Connector2 && Connector2->Kind == 12) {
        canvas.save();
        if (SensorSymbol) SensorSymbol->SetEntityFont(canvas, view);
        GO_TextOut(canvas, Connector2->PixelX, Connector2->PixelY + Connector2->PixelHeight, QStringLiteral("THM4"),
                view.FontColor);
        canvas.restore();
      }
      if (Connector3 && Connector3->Kind == 14) {
        canvas.save();
        if (KitSymbol) KitSymbol->SetEntityFont(canvas, view);
        GO_TextOut(canvas, Connector3->PixelX, Connector3->PixelY + Connector3->PixelHeight, QStringLiteral("CN17"),
                view.FontColor);
        canvas.restore();
      }
    } else if (Kind == 10 || Kind == 11) {
      GO_TextOut(canvas, centred(Text7), y, Text7, view.FontColor);
      const QString rest = QStringLiteral(" / ") + Text6;
      // The whole line is measured first so that its two differently coloured parts are centred
      // together; the second part then starts where the first ends.
      const QSize line = textSize(canvas, Text5 + rest);
      const int lx = x + (w - line.width()) / 2;
      const int ly = y + line.height() + 2;
      GO_TextOut(canvas, lx, ly, Text5, Green);
      GO_TextOut(canvas, lx + textSize(canvas, Text5).width(), ly, rest, Qt::blue);
    }
  } else if (Kind == 14) {
    setUnderline(canvas, true);
    GO_TextOut(canvas, centred(Text2), y, Text2, first);
    setUnderline(canvas, false);
    view.FontColor = Qt::black;
  } else if (Kind == 15) {
    // Text2 is drawn only along with Text1. When Text1 is empty, the unit that owns the symbol
    // draws Text2 instead.
    if (!Text1.isEmpty()) {
      GO_TextOut(canvas, centred(Text1), y + h, Text1, view.FontColor);
      const int below = y + h + textSize(canvas, Text1).height();
      setBold(canvas, true);
      GO_TextOut(canvas, centred(Text2), below, Text2, view.FontColor);
      setBold(canvas, false);
    }
  } else if (Kind == 16) {
    const int x1 = centred(Text1);
    GO_TextOut(canvas, x1, y + h, Text1, view.FontColor);
    GO_TextOut(canvas, x1, y + h + 30, Text2, view.FontColor);
  } else if (Kind == 17) {
    GO_TextOut(canvas, centred(Text1), y + h, Text1, view.FontColor);
  } else if (Kind == 19) {
    if (!Selected) view.FontColor = Qt::black;
    canvas.save();
    canvas.setPen(view.FontColor);
    QString text = Text1;
    // Comments are stored with "\r\n", which CommentHeight counts; for drawing, each pair becomes
    // the single newline that Qt breaks lines on.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    canvas.drawText(QRect(x, y, w, h), Qt::AlignCenter | Qt::TextWordWrap, text);
    canvas.restore();
  }
}

// Each line takes 40 / 3.1 + 1, about 13.9 units, with a minimum of 40. One or two lines therefore
// give 40, and three give about 41.7.
TExtended TGO_Entity::CommentHeight(const QString& text) {
  const int lines = countLineBreaks(text) + 1;
  return std::max<TExtended>(40, (40 / 3.1L + 1) * lines);
}

// Places the symbol right of the box and keeps it as a child. Its position must match the one in
// Changed, or the symbol would jump at the next update. ObjectManager must be set, as in the other
// Add methods.
TGO_Entity* TGO_Entity::AddControllerSymbol(int imageIndex, const QString& text1, const QString& text2, bool connect) {
  const QSizeF half = PictureHalfSize(imageIndex);
  TGO_EntityOptions options;
  options.Kind = 15;
  options.X = X + Width + 2;
  options.Y = Y + Height / 3;
  options.Width = half.width();
  options.Height = half.height();
  options.ImageIndex = imageIndex;
  options.Text1 = text1;
  options.Text2 = text2;
  options.TopLevel = false;
  TGO_Entity* symbol = ObjectManager->AddEntity(options);
  AddChild(symbol);
  ControllerSymbol = symbol;
  // The cable needs a connector at both ends; when either is missing, the symbol is still added
  // but stays unconnected. Kinds 9 and 11 use another pin set on the unit's side than the rest.
  if (connect && Connector1 && symbol->Connector1) {
    const TGO_PinSet pins = Kind == 9 || Kind == 11 ? 96 : 24;
    ObjectManager->AddCable(Connector1, pins, symbol->Connector1, 2, Grey, true, 0, 0);
  }
  return symbol;
}

TGO_Entity* TGO_Entity::AddComment(bool defaultPlace, const QString& text, TExtended x, TExtended y, bool visible) {
  // A position of exactly (0, 0) counts as not given and also falls back to the default place, 122
  // units below the entity's top.
  if (defaultPlace || (x == 0 && y == 0)) {
    x = X;
    y = Y + 120 + 2;
  }
  TGO_EntityOptions options;
  options.Kind = 19;
  options.X = x;
  options.Y = y;
  options.Width = 130;
  options.Height = CommentHeight(text);
  options.Identifier = Identifier;
  options.Text1 = text;
  options.TopLevel = true;
  options.Visible = visible;
  TGO_Entity* box = ObjectManager->AddEntity(options);
  AddChild(box);
  CommentBox = box;
  return box;
}

TGO_Entity* TGO_Entity::AddRemoteSensorSymbol(int imageIndex, const QString& text) {
  // The side connector is created before the symbol because the cable at the end joins the two.
  // Place and offsets repeat Connector2Place in Changed.
  Connector2 = ObjectManager->AddConnector(12, false, X - 2, Y + 3, 30, 14, false, 0, -1);
  AddChild(Connector2);
  const QSizeF half = PictureHalfSize(imageIndex);
  TGO_EntityOptions options;
  options.Kind = 16;
  options.X = X - half.width();
  options.Y = Y + Height / 4;
  options.Width = half.width();
  options.Height = half.height();
  options.ImageIndex = imageIndex;
  options.Text1 = text;
  options.TopLevel = false;
  SensorSymbol = ObjectManager->AddEntity(options);
  AddChild(SensorSymbol);
  if (SensorSymbol->Connector1) ObjectManager->AddCable(Connector2, 14, SensorSymbol->Connector1, 2, Qt::black, true, 0, 0);
  return SensorSymbol;
}

TGO_Entity* TGO_Entity::AddKitSymbol(int imageIndex, const QString& text) {
  // Mirrors AddRemoteSensorSymbol with the third connector, about two thirds of the way down the
  // left edge: for a height of 120 that is Y + 82.
  Connector3 = ObjectManager->AddConnector(14, false, X - 2, Y + Height / 1.5L + 2, 30, 14, false, 0, -1);
  AddChild(Connector3);
  const QSizeF half = PictureHalfSize(imageIndex);
  TGO_EntityOptions options;
  options.Kind = 17;
  options.X = X - half.width();
  options.Y = Y + Height;
  options.Width = half.width();
  options.Height = half.height();
  options.ImageIndex = imageIndex;
  options.Text1 = text;
  options.TopLevel = false;
  KitSymbol = ObjectManager->AddEntity(options);
  AddChild(KitSymbol);
  if (KitSymbol->Connector1) ObjectManager->AddCable(Connector3, 14, KitSymbol->Connector1, 2, Qt::black, true, 0, 0);
  return KitSymbol;
}

// Adds a zero-sized entity that serves just as an anchor for the cable's far end. Its position
// repeats the formulas in Changed.
TGO_Entity* TGO_Entity::AddLineEnd(bool atStart) {
  TGO_EntityOptions options;
  options.Kind = 18;
  options.X = atStart ? X - Width / 3 : X + 3 * Width / 2;
  options.Y = Y;
  options.Width = 0;
  options.Height = 0;
  options.TopLevel = false;
  TGO_Entity* end = ObjectManager->AddEntity(options);
  AddChild(end);
  (atStart ? StartLineEnd : EndLineEnd) = end;
  // The line end must be the second connector: kind 18 carries connector kind 16, and
  // TGO_Cable::Changed tests Connector2 for that kind to draw the far part dotted.
  if (Connector1 && end->Connector1) ObjectManager->AddCable(Connector1, 6, end->Connector1, 2, LineEndBlue, true, 0, 0);
  return end;
}

// ---------------------------------------------------------------------------------------------
// TGO_Stopper

TGO_Stopper::TGO_Stopper(TGO_Manager* manager) : TGO_Entity(manager) {
  // One closed polyline that starts and ends at (33, 36). It runs back over some edges, such as
  // (42, 48) to (42, 30) and back, so that inner lines need no second shape; the order of the
  // points therefore matters.
  static const int outline[42][2] = {
      {33, 36}, {39, 36}, {39, 30}, {45, 30}, {45, 31}, {46, 31}, {46, 32}, {47, 32}, {47, 34}, {46, 34}, {46, 32},
      {46, 35}, {45, 35}, {45, 31}, {45, 36}, {45, 37}, {46, 37}, {46, 40}, {47, 40}, {47, 38}, {46, 38}, {46, 41},
      {45, 41}, {45, 37}, {45, 43}, {46, 43}, {46, 44}, {47, 44}, {47, 46}, {46, 46}, {46, 44}, {46, 47}, {45, 47},
      {45, 43}, {45, 48}, {42, 48}, {42, 30}, {42, 48}, {39, 48}, {39, 43}, {33, 43}, {33, 36}};
  // A quarter turn anticlockwise on the screen about the pivot (39, 39).
  const TExtended pivotX = 39, pivotY = 39;
  // The distance below the pivot becomes the distance to its right, and the distance to its right
  // becomes the distance above. The first point (33, 36) turns into (36, 45).
  for (const auto& p : outline) OutlinePoints.append({pivotX + (p[1] - pivotY), pivotY - (p[0] - pivotX)});
}

TGO* TGO_Stopper::NewInstance(TGO_Manager* manager) const { return new TGO_Stopper(manager); }

void TGO_Stopper::Changed() {
  TGO_Entity::Changed();
  // Replaces the centred position from the base class: picture and outline start at the entity's
  // origin plus the offset. It is done without a picture too, since the outline is anchored here.
  ImageX = X + ImageOffsetX;
  ImageY = Y + ImageOffsetY;
  if (ImageWidth > 0) ImageW = ImageWidth;
  if (ImageHeight > 0) ImageH = ImageHeight;
}

void TGO_Stopper::Layout(TGO_View& view) {
  TGO_Entity::Layout(view);
  // The base class converts these values only when there is a picture, so they are converted here
  // in either case for Paint to use.
  PixelImageX = view.ModelToPixel(TGO_View::XCoord, ImageX);
  PixelImageY = view.ModelToPixel(TGO_View::YCoord, ImageY);
  PixelImageW = view.ModelToPixel(TGO_View::Size, ImageW);
  PixelImageH = view.ModelToPixel(TGO_View::Size, ImageH);
}

void TGO_Stopper::Paint(QPainter& canvas, TGO_View& view) {
  if (!Visible) return;
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // A pen width of 0 is Qt's cosmetic pen, one pixel wide at any zoom.
  canvas.setPen(QPen(Qt::black, 0));
  canvas.setBrush(Qt::NoBrush);
  const TExtended scale = view.Scale();
  QPolygon polygon;
  // The outline is scaled about its own origin and then shifted to the pixel anchor. It is drawn
  // before the base class paints, so picture and captions lie over it.
  for (const TAvPoint& p : OutlinePoints)
    polygon << QPoint(PixelImageX + GO_Round(scale * p.X), PixelImageY + GO_Round(scale * p.Y));
  canvas.drawPolyline(polygon);
  TGO_Entity::Paint(canvas, view);
}

// ---------------------------------------------------------------------------------------------
// TGO_Cable

TGO_Cable::TGO_Cable(TGO_Manager* manager) : TGO(manager) {
  if (!ObjectManager) return;
  // The number is taken before the cable joins the list. A cable without a manager returns above,
  // with neither a new number nor a place in the list.
  Number = ObjectManager->GetMaxCableNumber() + 1;
  ObjectManager->Cables.append(this);
}

// Takes the cable out of the manager's list and out of both connectors' number lists. The
// connectors are used here, so they must still exist when a cable that points to them is
// destroyed.
TGO_Cable::~TGO_Cable() {
  FreeChildren();
  if (ObjectManager) ObjectManager->Cables.removeOne(this);
  const QString number = QString::number(Number);
  // Each end removes one entry, matching the one Connect added. A cable with both ends on the same
  // connector thus removes both of its entries.
  if (Connector1) Connector1->CableNumbers.removeOne(number);
  if (Connector2) Connector2->CableNumbers.removeOne(number);
}

TGO* TGO_Cable::NewInstance(TGO_Manager* manager) const { return new TGO_Cable(manager); }

void TGO_Cable::Assign(const TGO& source) {
  if (auto* s = dynamic_cast<const TGO_Cable*>(&source)) {
    // The copy takes over the source's number, replacing the one the constructor gave it.
    Number = s->Number;
    RouteStart = s->RouteStart;
    RouteEnd = s->RouteEnd;
    PinSet1 = s->PinSet1;
    PinSet2 = s->PinSet2;
    Style1 = s->Style1;
    Style2 = s->Style2;
    Route = s->Route;
    // Ends join the copies of the source's connectors when the drawing is being copied;
    // otherwise copies of the connectors are made.
    auto endFor = [this](TGO_Connector* from) -> TGO_Connector* {
      if (!from) return nullptr;
      // The map leads from original objects to their copies, so connectors must be entered before
      // the cables that use them. One that is not found falls through to a fresh copy below.
      const auto* map = ObjectManager ? ObjectManager->CopyMap() : nullptr;
      if (map)
        if (auto* mapped = dynamic_cast<TGO_Connector*>(map->value(from))) return mapped;
      auto* copy = static_cast<TGO_Connector*>(from->NewInstance(ObjectManager));
      copy->Assign(*from);
      return copy;
    };
    Connector1 = endFor(s->Connector1);
    Connector2 = endFor(s->Connector2);
  }
  TGO::Assign(source);
}

// Joins the cable to its ends and routes it. Either connector may be null, in which case Changed
// leaves the cable without a route.
void TGO_Cable::Connect(TGO_Connector* connector1, TGO_PinSet pinSet1, TGO_Connector* connector2, TGO_PinSet pinSet2) {
  Connector1 = connector1;
  PinSet1 = pinSet1;
  Connector2 = connector2;
  PinSet2 = pinSet2;
  const QString number = QString::number(Number);
  // The numbers must be listed before Changed runs, because the position in this list decides how
  // far the cable is shifted from its neighbours.
  if (Connector1) Connector1->CableNumbers.append(number);
  if (Connector2) Connector2->CableNumbers.append(number);
  Changed();
}

void TGO_Cable::Paint(QPainter& canvas, TGO_View& view) { TGO::Paint(canvas, view); }

// Adds an arc whose bounding square has its top left corner at x, y. The circle belongs to the
// cable and is freed by the next Changed, so the returned pointer must not be kept beyond that.
TGO_Circle* TGO_Cable::AddJoint(std::uint8_t style, TExtended x, TExtended y, TExtended size, bool dotted) {
  auto* circle = new TGO_Circle(ObjectManager);
  AddChild(circle);
  circle->Color = Color;
  circle->ArcStyle = style;
  circle->Dotted = dotted;
  circle->Width = size;
  circle->Height = size;
  circle->X = x;
  circle->Y = y;
  circle->Changed();
  return circle;
}

// Throws away the old lines and arcs and routes the cable again from the connectors' present
// positions. With a missing connector or no attach points at one end, the cable ends up with an
// empty route and nothing to draw.
void TGO_Cable::Changed() {
  TGO::Changed();
  FreeChildren();
  Route.clear();
  if (!Connector1 || !Connector2) return;

  // 1. Attach points at both ends.
  TAvPoints a, b;
  Connector1->CollectAttachPoints(Number, PinSet1, a);
  Connector2->CollectAttachPoints(Number, PinSet2, b);
  if (a.isEmpty() || b.isEmpty()) return;
  const int count1 = static_cast<int>(a.size());

  // 2. Parallel cables on one connector stand 0, 2, 4 or 6 units apart.
  const QString number = QString::number(Number);
  // A number that is not in the list gives -1, which is raised to 0 and so means no shift. The
  // fifth cable on a connector, index 4, starts again at 0.
  const int k1 = std::max<qsizetype>(0, Connector1->CableNumbers.indexOf(number));
  const int k2 = std::max<qsizetype>(0, Connector2->CableNumbers.indexOf(number));
  const TExtended d1 = (k1 % 4) * 2, d2 = (k2 % 4) * 2;

  // 3. Means, spans and pin extents.
  struct End {
    TAvPoint mean;
    TExtended span = 0, lo = 0, hi = 0;
  };
  // Sums up one end from its attach points, which must not be empty because of the division. X
  // values of 20 and 30 with a pin width of 10 give a mean of 25, a span of 10 and an extent from
  // 15 to 35.
  auto endOf = [](const TAvPoints& points, TExtended pinWidth) {
    End end;
    // These starting values hold for X coordinates between 0 and 100000000.
    TExtended minX = 100000000, maxX = 0;
    for (const TAvPoint& p : points) {
      end.mean.X += p.X;
      end.mean.Y += p.Y;
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
    }
    end.mean.X /= points.size();
    end.mean.Y /= points.size();
    end.span = maxX - minX;
    end.lo = minX - pinWidth / 2;
    end.hi = maxX + pinWidth / 2;
    return end;
  };
  const End e1s = endOf(a, Connector1->PinWidth), e2s = endOf(b, Connector2->PinWidth);
  RouteStart = e1s.mean;
  RouteEnd = e2s.mean;
  const TExtended span1 = e1s.span, span2 = e2s.span;
  const TExtended lo1 = e1s.lo, hi1 = e1s.hi, lo2 = e2s.lo, hi2 = e2s.hi;

  // 4. Directions.
  const bool down1 = Connector1->Downward, down2 = Connector2->Downward;
  // Y grows downwards, so +1 leads away from a downward connector and -1 away from an upward one.
  const TExtended s1 = down1 ? 1 : -1, s2 = down2 ? 1 : -1;
  // With a single attach point this value stays as it is; the joint cases below move it 10 units
  // past the joint.
  TExtended out1 = RouteStart.Y;

  // 5. Joints at connector 1.
  if (count1 == 2) {
    TGO_Circle* joint = AddJoint(down1 ? 2 : 1, RouteStart.X - span1 / 2, 0, span1, false);
    // The joint's line width is known only once it exists, so Y is set afterwards and Changed is
    // called a second time.
    joint->Y = RouteStart.Y - span1 / 2 + s1 * joint->LineWidth;
    joint->Changed();
    out1 = down1 ? joint->Y + joint->Height + 10 : joint->Y - 10;
  } else if (count1 == 3) {
    // Two arcs link neighbouring pins, and the cable leaves from the middle one, so the route's X
    // is taken from that pin and not from the mean.
    const TExtended size1 = std::fabs(a[1].X - a[0].X);
    const TExtended size2 = std::fabs(a[2].X - a[1].X);
    AddJoint(down1 ? 2 : 1, a[0].X, RouteStart.Y - size1 / 2, size1, false);
    const TGO_Circle* second = AddJoint(down1 ? 2 : 1, a[1].X, RouteStart.Y - size2 / 2, size2, false);
    RouteStart.X = a[1].X;
    if (!down1) RouteStart.Y += second->Height;
    out1 = down1 ? second->Y + second->Height + 10 : second->Y - 10;
  }

  // 6. Joint at connector 2.
  TExtended out2 = 0;
  {
    // A joint is made here for a single attach point too; its span is then 0, and out2 lies 10
    // units beyond the pin, shifted by the line width.
    auto* joint = AddJoint(down2 ? 2 : 1, RouteEnd.X - span2 / 2, 0, span2, false);
    joint->Y = RouteEnd.Y - span2 / 2 + s2 * joint->LineWidth;
    joint->Changed();
    out2 = down2 ? joint->Y + joint->Height + 10 : joint->Y - 10;
  }

  // 7. Conflict between the two ends, and the bypass.
  const TExtended l1 = Connector1->X, r1 = Connector1->X + Connector1->Width;
  const TExtended l2 = Connector2->X, r2 = Connector2->X + Connector2->Width;
  const bool anyStyle = Style1 != 0 || Style2 != 0;
  // Without a style the full widths of the connectors are compared, with a style just the pin
  // extents. Ends that merely touch do not conflict.
  const bool conflict = (l1 < r2 && l2 < r1 && !anyStyle) || (lo1 < hi2 && lo2 < hi1 && anyStyle);
  bool detour = false;
  TExtended bypass = 0;
  if (conflict) {
    // One end facing up and one down: any overlap sends the cable round the right side of both
    // connectors, 10 units clear.
    if (down1 != down2) {
      detour = true;
      bypass = std::max(r1, r2) + 10;
    } else if (!down1) {
      // Both ends face up, so the cable from the lower connector has to climb past the upper one.
      // It goes round only if its X falls within the upper connector's width, and then to the
      // right of that connector.
      if (RouteStart.Y <= RouteEnd.Y) {
        detour = l1 <= RouteEnd.X && RouteEnd.X <= r1;
        bypass = r1 + 10;
      } else {
        detour = l2 <= RouteStart.X && RouteStart.X <= r2;
        bypass = r2 + 10;
      }
    } else {
      // Both ends face down, so the roles swap: the upper connector's cable has to pass the lower
      // one.
      if (RouteStart.Y <= RouteEnd.Y) {
        detour = l2 <= RouteStart.X && RouteStart.X <= r2;
        bypass = r2 + 10;
      } else {
        detour = l1 <= RouteEnd.X && RouteEnd.X <= r1;
        bypass = r1 + 10;
      }
    }
  }

  // 8. Route points.
  const TAvPoint p0{RouteStart.X, RouteStart.Y + s1 * span1 / 2};
  const TAvPoint last{RouteEnd.X, RouteEnd.Y + s2 * span2 / 2};
  TAvPoints points;
  if (down1 != down2) {
    // True when the ends point away from each other, so a direct link would run back through the
    // connectors. Six points are then needed. From (50, 100) downwards to (200, 60) upwards, with
    // no spans or shifts and m at 125, the route is (50, 100), (50, 110), (125, 110), (125, 50),
    // (200, 50), (200, 60).
    if ((down1 && out2 < out1) || (down2 && out1 < out2)) {
      const TExtended e1 = down1 ? RouteStart.Y + span1 / 2 + 10 + d1 : RouteStart.Y - span1 / 2 - 10 - d1;
      const TExtended e2 = down1 ? RouteEnd.Y - span2 / 2 - 10 - d2 : RouteEnd.Y + span2 / 2 + 10 + d2;
      TExtended m = 0;
      if (detour)
        m = bypass;
      else if (down2)
        m = Style2 ? lo1 : Style1 ? hi2 : (r1 + l2) / 2;
      else
        m = Style2 ? lo2 : Style1 ? hi1 : (r2 + l1) / 2;
      points = {p0, {RouteStart.X, e1}, {m, e1}, {m, e2}, {RouteEnd.X, e2}, last};
    } else {
      // The ends face each other, so one horizontal run halfway between them is enough: heights of
      // 100 and 200 put it at 150.
      const TExtended c = (RouteStart.Y + RouteEnd.Y) / 2;
      TAvPoint first = p0;
      // With three pins, span1 covers both arcs together, so half of it would reach too far; the
      // route starts at RouteStart itself.
      if (count1 == 3) first.Y = RouteStart.Y;
      points = {first, {RouteStart.X, c}, {RouteEnd.X, c}, last};
    }
  } else if (detour) {
    const TExtended e1 = !down1 ? RouteStart.Y - span1 / 2 - 10 + d1 : RouteStart.Y + span1 / 2 + 10 + d1;
    const TExtended e2 = RouteEnd.Y + s2 * (span2 / 2 + 10 - d2);
    points = {p0, {RouteStart.X, e1}, {bypass, e1}, {bypass, e2}, {RouteEnd.X, e2}, last};
  } else {
    // Both ends face the same way, and one run beyond the farther one serves both. Facing up from
    // 100 and 150, with single pins and no shifts, it lies at 90.
    TExtended c = 0;
    if (!down1)
      c = out1 <= out2 ? RouteStart.Y - (span1 / 2 + 10 - d1) : RouteEnd.Y - (span2 / 2 + 10 - d2);
    else
      c = out2 <= out1 ? RouteStart.Y + span1 / 2 + 10 + d1 : RouteEnd.Y + span2 / 2 + 10 + d2;
    points = {p0, {RouteStart.X, c}, {RouteEnd.X, c}, last};
  }

  // 9. Segments and joints; a control-line end's cable ends dotted.
  Route = points;
  // Connector kind 16 belongs to the entities made by AddLineEnd.
  BuildSegments(points, Connector2->Kind == 16);
}

// Turns the route into lines with rounded corners. With a dotted end the last point is left out,
// so the final stretch into the connector is not drawn. Fewer than two remaining points draw
// nothing.
void TGO_Cable::BuildSegments(const TAvPoints& points, bool dottedEnd) {
  const int n = static_cast<int>(points.size()) - (dottedEnd ? 1 : 0);
  if (n <= 1) return;
  bool round = true;
  // Rounding takes 5 units from both ends of an inner run, so a middle run of 10 or less would
  // have nothing left; such routes keep square corners. The next test does the same for the
  // vertical run of a six-point route.
  if (n == 4 && std::fabs(points[1].X - points[2].X) <= 10) round = false;
  if (n == 6 && std::fabs(points[2].Y - points[3].Y) <= 10) round = false;
  bool markShown = false;
  auto sign = [](TExtended v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  for (int i = 0; i <= n - 2; ++i) {
    TAvPoint start = points[i], end = points[i + 1];
    // Runs are horizontal or vertical, so at most one sign is nonzero and the 5-unit cuts below
    // follow the run. A run without length gives 0 for both and is not shortened.
    const int sx = sign(end.X - start.X), sy = sign(end.Y - start.Y);
    if (round && i > 0) {
      start.X += 5 * sx;
      start.Y += 5 * sy;
    }
    if (round && i < n - 2) {
      end.X -= 5 * sx;
      end.Y -= 5 * sy;
    }
    auto* line = new TGO_Line(ObjectManager);
    AddChild(line);
    line->Color = Color;
    line->X = start.X;
    line->Y = start.Y;
    // For a line, Width and Height hold the coordinates of the end point, not its extent.
    line->Width = end.X;
    line->Height = end.Y;
    line->Changed();
    // IsLong is read after the line's Changed. The first long line gets the mark and later ones do
    // not, so a cable shows it at most once.
    if (!markShown && line->IsLong) {
      line->ShowMark = true;
      markShown = true;
    }
    // The second half of the runs is dotted. A four-point route cut to three points has one solid
    // run and one dotted run.
    const bool dotted = dottedEnd && i >= n / 2;
    line->Dotted = dotted;
    if (round && i + 2 < n) {
      const TAvPoint& p = points[i];
      const TAvPoint& q = points[i + 1];
      const TAvPoint& r = points[i + 2];
      const TExtended dxNext = r.X - q.X, dxPrev = q.X - p.X, dyPrev = q.Y - p.Y, dyNext = r.Y - q.Y;
      const bool downOrUp = dyPrev > 0 || dyNext < 0;
      // Picks the arc by the side on which the corner opens: the first test chooses right or left
      // of q, downOrUp chooses above or below. Going (0, 0), (0, 50), (80, 50), the corner gets
      // style 5 in the square from (0, 40) to (10, 50), which meets the shortened lines at (0, 45)
      // and (5, 50).
      if (dxNext > 0 || dxPrev < 0) {
        if (downOrUp)
          AddJoint(5, q.X, q.Y - 10, 10, dotted);
        else
          AddJoint(3, q.X, q.Y, 10, dotted);
      } else {
        if (downOrUp)
          AddJoint(6, q.X - 10, q.Y - 10, 10, dotted);
        else
          AddJoint(4, q.X - 10, q.Y, 10, dotted);
      }
    }
  }
}
