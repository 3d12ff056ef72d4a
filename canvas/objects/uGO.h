#pragma once
// Graphic objects of the free-placement drawings: a tree of small shapes that keep their
// geometry in model units (one unit = one pixel at zoom 1, origin top left, y downwards),
// convert it to pixels for a view, paint themselves with one routine on any QPainter (screen
// back buffer, picture, SVG, printer), answer hit tests and report to their manager.
// Unit symbols and cables are in uGO_Entity.h, the owning manager in uGO_Manager.h, the widget
// that shows them in uGO_Painter.h.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

class QPainter;
class TField;
class TGO_Manager;
class TGO_SharedPictures;

using TExtended = long double;  // the drawings' "extended" model values

struct TAvPoint {
  TExtended X = 0;
  TExtended Y = 0;
};
using TAvPoints = QList<TAvPoint>;

// Bit n (1 to 15) stands for pin n - 1 of a connector: 6 pins 0 and 1, 24 pins 2 and 3.
using TGO_PinSet = std::uint16_t;

// Model value to pixels with the platform's rounding (halves to even).
int GO_Round(TExtended value);

// What objects are laid out and painted for: the screen at a zoom, or an exported picture at
// zoom x ExportScale whose origin is ExportOrigin. Layout widens the extents.
struct TGO_View {
  enum Kind { Size = 0, XCoord = 1, YCoord = 2 };

  TExtended Zoom = 1;
  bool ExportMode = false;
  TExtended ExportScale = 1;
  QPoint ExportOrigin;             // left and top of the export clip rectangle
  bool TransparentImages = false;  // pictures keep white transparent in export mode
  TGO_SharedPictures* SharedPictures = nullptr;  // export only: pictures drawn by stand-in
  QColor Highlight;                // colour of selected objects (the palette's highlight)
  QColor FontColor = Qt::black;    // text colour the objects paint with, like a canvas font's
  int MinX = 999999999, MinY = 999999999, MaxX = 0, MaxY = 0;

  TGO_View();
  void ResetExtents();
  // Pixel value of a model value: Round(value x scale), plus the export origin for coordinates.
  int ModelToPixel(int kind, TExtended value) const;
  // Pixel place of a model point (both coordinates as ModelToPixel gives them).
  QPoint PointToPixel(const TAvPoint& point) const {
    return {ModelToPixel(XCoord, point.X), ModelToPixel(YCoord, point.Y)};
  }
  void PointToPixel(const TAvPoint& point, int& x, int& y) const {
    x = ModelToPixel(XCoord, point.X);
    y = ModelToPixel(YCoord, point.Y);
  }
  TExtended Scale() const { return ExportMode ? Zoom * ExportScale : Zoom; }
  // What to draw for a picture: the picture, or its stand-in while SharedPictures collects them.
  QImage Picture(const QImage& picture) const;
};

// Two rectangles (x, y, w, h; negative sizes allowed) overlap; touching edges do not.
bool RectsOverlap(TExtended x1, TExtended y1, TExtended w1, TExtended h1, TExtended x2, TExtended y2, TExtended w2,
                  TExtended h2);

// Line through two pixel points: axis 0 (same point), 1 x-major (y = x * slope + intercept),
// 2 y-major (x = y * slope + intercept).
void LineEquation(QPoint p, QPoint q, TExtended& slope, int& axis, TExtended& intercept);
// The point lies within 4 pixels of segment a-b, measured across its main axis, and within the
// segment's span along it.
bool PointNearSegment(QPoint point, QPoint a, QPoint b);

// Drawing as the platform's canvas does: text from its top-left corner in a colour, and a
// frame from corner 1 to corner 2 with the far edges excluded.
void GO_TextOut(QPainter& canvas, int x, int y, const QString& text, const QColor& color);
void GO_FrameRect(QPainter& canvas, int x1, int y1, int x2, int y2);

class TGO {
 public:
  explicit TGO(TGO_Manager* manager);
  virtual ~TGO();
  TGO(const TGO&) = delete;
  TGO& operator=(const TGO&) = delete;

  TGO_Manager* ObjectManager = nullptr;
  TExtended X = 0, Y = 0, Width = 0, Height = 0, LineWidth = 0;
  int PixelHeight = 0, PixelX = 0, PixelWidth = 0, PixelY = 0, PixelLineWidth = 0;
  bool TopLevel = false;  // selectable by itself, laid out and painted by the painter
  QList<TGO*> Children;   // owned
  bool Downward = false;  // cables leave downwards
  TGO* Parent = nullptr;
  bool Selected = false;
  QColor Color = Qt::black;
  int Identifier = 0;  // DI_ID of a unit symbol
  int Index = 0;       // kept for the drawing document
  bool Picked = false;
  bool Silent = false;
  bool Visible = true;

  virtual void Layout(TGO_View& view);
  virtual void Paint(QPainter& canvas, TGO_View& view);
  virtual void GetAttachPoint(int cableNumber, TAvPoint& point) const;
  virtual bool HitTest(int x, int y) const;
  virtual bool IntersectsRect(QPoint a, QPoint b) const;  // the rectangle from corner a to corner b
  virtual TGO* NewInstance(TGO_Manager* manager) const;   // a new empty object of the same class
  virtual void Assign(const TGO& source);
  virtual void AssignChildren(const TGO& source);
  virtual void Changed();
  virtual bool OverlapsObject(const TGO& other) const;
  virtual void AddChild(TGO* child);

  void SetSelected(bool value);
  void FreeChildren();
  TGO* Outermost();  // the end of the chain of parents

 protected:
  // Pen and font colour of the base paint; the caller has checked Visible.
  void PreparePen(QPainter& canvas, TGO_View& view) const;
  // Sets the canvas pen to the object's pixel line width, dotted or solid; returns that pen.
  QPen SetLinePen(QPainter& canvas, bool dotted) const;
  void PaintChildren(QPainter& canvas, TGO_View& view);
};

// Circle, or arc of it: a pin's contact and a cable's joints.
class TGO_Circle : public TGO {
 public:
  explicit TGO_Circle(TGO_Manager* manager);

  TAvPoint Corner1, Corner2;
  int PixelCorner1X = 0, PixelCorner1Y = 0, PixelCorner2X = 0, PixelCorner2Y = 0;
  TAvPoint ArcStart, ArcEnd;
  int PixelArcStartX = 0, PixelArcStartY = 0, PixelArcEndX = 0, PixelArcEndY = 0;
  std::uint8_t ArcStyle = 0;  // 0 ellipse; 1 upper half, 2 lower half, 3 to 6 quarters
  bool Dotted = false;

  void Layout(TGO_View& view) override;
  void Paint(QPainter& canvas, TGO_View& view) override;
  void GetAttachPoint(int cableNumber, TAvPoint& point) const override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;
  void Changed() override;
};

// One pin of a connector: a frame, its contact and its caption.
class TGO_Square : public TGO {
 public:
  explicit TGO_Square(TGO_Manager* manager);

  TAvPoint Corner1, Corner2;
  int PixelCorner1X = 0, PixelCorner1Y = 0, PixelCorner2X = 0, PixelCorner2Y = 0;
  QString Caption;
  TGO_Circle* Contact = nullptr;  // also a child
  bool OpenLeft = false;          // the left edge is erased

  void Layout(TGO_View& view) override;
  void Paint(QPainter& canvas, TGO_View& view) override;
  void GetAttachPoint(int cableNumber, TAvPoint& point) const override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;
  void AssignChildren(const TGO& source) override;
  void Changed() override;
};

// A row of pins; kind 0 to 16 chooses pin count, captions and spacing.
class TGO_Connector : public TGO {
 public:
  explicit TGO_Connector(TGO_Manager* manager);
  ~TGO_Connector() override;

  int PinCount = 0;
  TExtended PinWidth = 0;
  TExtended PinHeight = 0;
  std::uint8_t Kind = 0;
  int OwnerNumber = -1;
  QStringList CableNumbers;  // decimal numbers of the attached cables, in attachment order

  // Pin count a connector of this kind gets; requested is used by kind 4 (-1 means 12).
  static int PinCountForKind(int kind, int requested);

  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;
  void Changed() override;

  void SetPinCount(int count);
  TGO_Square* Pin(int index) const;
  void CollectAttachPoints(int cableNumber, TGO_PinSet pinSet, TAvPoints& points) const;
  void DetachCables();

 private:
  void BuildPins();
};

// One straight segment from (X, Y) to (Width, Height).
class TGO_Line : public TGO {
 public:
  explicit TGO_Line(TGO_Manager* manager);

  TAvPoint Start, End;
  QPoint PixelStart, PixelEnd;
  int MarkX1 = 0, MarkY1 = 0, MarkX2 = 0, MarkY2 = 0, MarkX3 = 0, MarkY3 = 0, MarkX4 = 0, MarkY4 = 0;
  TExtended Length = 0;
  bool IsLong = false;  // longer than 50
  TExtended Slope = 0, Intercept = 0;
  int Axis = 0;
  bool ShowMark = false;  // the double-slash mark at the middle
  bool Dotted = false;

  void Layout(TGO_View& view) override;
  void Paint(QPainter& canvas, TGO_View& view) override;
  bool HitTest(int x, int y) const override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;
  void Changed() override;
};

// A picture of the drawing, from a blob field, a bitmap resource or a picture object.
class TGO_Image : public TGO {
 public:
  explicit TGO_Image(TGO_Manager* manager);
  ~TGO_Image() override;

  QString ResourceName;  // ":/..." or a name under the program's ":/bitmaps/"
  QImage Source;         // 24 bits per pixel
  QImage Display;        // at the current view's scale
  TField* Field = nullptr;          // not owned
  const QImage* Picture = nullptr;  // not owned

  void Layout(TGO_View& view) override;
  void Paint(QPainter& canvas, TGO_View& view) override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;

  // First source that loads: the field (an unreadable one is reported), the resource, the
  // picture. Returns whether one did.
  bool LoadPicture();
};
