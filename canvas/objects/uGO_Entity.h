#pragma once
// Unit symbols (a 130 x 120 box with picture, captions and one connector, plus attached
// controller, sensor, kit, line-end and comment symbols), the stopper symbol, and the cables
// that route themselves between pins of two connectors whenever an end moves.

#include "canvas/objects/uGO.h"

class TGO_Image;

class TGO_Entity : public TGO {
 public:
  explicit TGO_Entity(TGO_Manager* manager);

  TAvPoint Corner1, Corner2;  // inner frame
  int PixelCorner1X = 0, PixelCorner1Y = 0, PixelCorner2X = 0, PixelCorner2Y = 0;
  std::uint8_t Kind = 0;  // 1-7 outdoor, 8-13 indoor, 14 change-over box, 15 controller,
                          // 16 remote sensor, 17 fresh-air kit, 18 control-line end, 19 comment
  int ImageIndex = -1;    // index in the manager's Images
  TGO_Connector* Connector1 = nullptr;  // the unit's connector
  TGO_Connector* Connector2 = nullptr;  // remote-sensor connector
  TGO_Connector* Connector3 = nullptr;  // kit connector
  TExtended ImageX = 0, ImageY = 0, ImageW = 0, ImageH = 0;
  int PixelImageX = 0, PixelImageY = 0, PixelImageW = 0, PixelImageH = 0;
  TExtended ImageOffsetX = 0, ImageOffsetY = 0;
  TExtended ImageWidth = 0, ImageHeight = 0;  // replace the picture's size when above 0
  TAvPoint Connector1Place, Connector2Place, Connector3Place;
  TGO_Entity* ControllerSymbol = nullptr;
  TGO_Entity* SensorSymbol = nullptr;
  TGO_Entity* KitSymbol = nullptr;
  TGO_Entity* CommentBox = nullptr;
  TGO_Entity* StartLineEnd = nullptr;
  TGO_Entity* EndLineEnd = nullptr;
  QString Text1, Text2, Text3, Text4;
  QString Text5, Text6;  // labels of kinds 10 and 11
  TExtended ValueA = 0, ValueB = 0;
  QString Text7;         // top caption of kinds 10 and 11
  int PinCount = 0;      // pins of the kind-6 connector (-1 for 12)
  int OwnerNumber = -1;  // appended to the pin captions of kinds 12 and 13

  void Layout(TGO_View& view) override;
  void Paint(QPainter& canvas, TGO_View& view) override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;
  void AssignChildren(const TGO& source) override;
  void Changed() override;

  void SetKind(std::uint8_t kind);  // frees the children and builds the kind's connector
  TGO_Image* GetImage() const;
  // Sets the canvas font for this symbol's texts (size from its height and kind).
  void SetEntityFont(QPainter& canvas, const TGO_View& view) const;

  TGO_Entity* AddControllerSymbol(int imageIndex, const QString& text1, const QString& text2, bool connect);
  TGO_Entity* AddComment(bool defaultPlace, const QString& text, TExtended x, TExtended y, bool visible);
  TGO_Entity* AddRemoteSensorSymbol(int imageIndex, const QString& text);
  TGO_Entity* AddKitSymbol(int imageIndex, const QString& text);
  TGO_Entity* AddLineEnd(bool atStart);

  // Height of a comment box holding text (CR LF separated lines).
  static TExtended CommentHeight(const QString& text);

  // Where the picture is painted: its laid-out place, moved or made smaller (its proportions
  // kept) so that it keeps clear of the connector and of the captions in the canvas's font.
  QRect PictureArea(QPainter& canvas, const TGO_View& view) const;

 protected:
  void PaintTexts(QPainter& canvas, TGO_View& view);
  QSizeF PictureHalfSize(int imageIndex) const;

 private:
  // The room the picture keeps to inside the unit's box, clear of the captions and of the
  // connectors with their captions, and whether the outdoor unit's address, too long to stand
  // beside its name, takes a line of its own under it. Measured in the entity's font.
  struct TCaptionLayout {
    QRect PictureRoom;
    bool AddressBelowName = false;
  };
  TCaptionLayout CaptionLayout(QPainter& canvas, const TGO_View& view) const;
};

// The symbol of a line end: a fixed outline turned a quarter about its pivot.
class TGO_Stopper : public TGO_Entity {
 public:
  explicit TGO_Stopper(TGO_Manager* manager);

  QList<TAvPoint> OutlinePoints;  // the outline after the quarter turn, symbol units

  void Layout(TGO_View& view) override;
  void Paint(QPainter& canvas, TGO_View& view) override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Changed() override;
};

// A wire between pins of two connectors; its children are the segments and joints of its
// current route.
class TGO_Cable : public TGO {
 public:
  explicit TGO_Cable(TGO_Manager* manager);  // takes the next number, enters the cable list
  ~TGO_Cable() override;                     // leaves the list and both connectors

  TAvPoint RouteStart, RouteEnd;
  TGO_Connector* Connector1 = nullptr;
  TGO_PinSet PinSet1 = 0;
  TGO_Connector* Connector2 = nullptr;
  TGO_PinSet PinSet2 = 0;
  int Number = 0;
  std::uint8_t Style1 = 0, Style2 = 0;  // routing switches
  TAvPoints Route;                      // the points of the current route

  void Paint(QPainter& canvas, TGO_View& view) override;
  TGO* NewInstance(TGO_Manager* manager) const override;
  void Assign(const TGO& source) override;
  void Changed() override;

  void Connect(TGO_Connector* connector1, TGO_PinSet pinSet1, TGO_Connector* connector2, TGO_PinSet pinSet2);
  void BuildSegments(const TAvPoints& points, bool dottedEnd);

 private:
  TGO_Circle* AddJoint(std::uint8_t style, TExtended x, TExtended y, TExtended size, bool dotted);
};
