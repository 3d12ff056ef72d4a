#pragma once
// The layout rules of the two drawings made of graphic objects: the control-system drawing of a
// grouping and the split-system piping drawing of a multi-split grouping. Plain functions from
// the branch table and the grouping's lines to entity kinds, grid places, positions, the
// remote-control groups, the cables and the outdoor-unit port numbers. They touch neither the
// database nor the canvas: TDrawingObject reads the tables and draws what they return.

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TBranchRow;

// ---- configuration of the firm's model codes ----
struct TGraphicLayoutConfig {
  QString OutdoorFragment1;  // packaged outdoor units with the small connector
  QString OutdoorFragment2;  // packaged outdoor units of the second layout
  QString IndoorFragment;    // indoor units of two parts (a second cable)
  // The room-air multi outdoor units and their whole-system picture (a resource name).
  QList<QPair<QString, QString>> OutdoorPictures;
};
const TGraphicLayoutConfig& GraphicLayoutConfig();

// The entity kind of a unit in the control-system drawing; 0 for an item that is not drawn.
// packaged: the grouping is of a packaged multi-split family.
int ControlEntityKind(int itemKind, const QString& code, bool packaged);
// The entity kind of a unit in the split-system piping drawing; -1 for an item that is not drawn
// (a stopper is kind 0).
int SplitEntityKind(int itemKind, const QString& code);
// The whole-system picture of a room-air multi outdoor unit; empty when it has none.
QString SplitOutdoorPicture(const QString& code);

// ---- captions ----
// Prefix, text and suffix of a label kind (0 reference, 1 description, ...).
QString LabelCaption(int labelIndex, const QString& text);
// The caption of a split-system indoor unit: "L:" length "/ H:" height, numbers in their
// shortest form.
QString LengthHeightCaption(double length, double height);
struct TAddressCaptions {
  QString First, Second;
  QString Joined() const { return (First + QLatin1Char(' ') + Second).trimmed(); }
};
// The address captions of a unit of the control-system drawing (variable-refrigerant-flow lines
// only). itemKind 5 outdoor, 6 indoor; typeName is the outdoor unit's item-type name.
TAddressCaptions ControlAddressCaptions(int itemKind, bool heatExchanger, const QString& typeName,
                                        const QString& address1, const QString& address2, int outdoorAddress1,
                                        int outdoorAddress2);

// ---- the rows and their order ----
// Branch rows in the order the control layout takes them: when positions were never stored
// (the first row's index is 0) by height, change-over-box group, sort order, remote-control
// group, master flag and column; otherwise in the order of the stored layout (its indexes),
// rows without an index last.
void SortForLayout(QList<TBranchRow>& rows);

// ---- grid places ----
// The grid places given so far in one build: a place is free when nobody has it and its
// column lies in 0..9 (any row).
class TControlGrid {
 public:
  bool IsControlPlaceFree(int x, int y) const;
  void Record(int id, int x, int y) { places_.append({id, QPoint(x, y)}); }
  QPoint PlaceOf(int id) const;
  int Count() const { return static_cast<int>(places_.size()); }

 private:
  QList<QPair<int, QPoint>> places_;
};
// One drawn row as the grid walk reads it.
struct TGridRow {
  int Id = 0;
  double Height = 0;
  int EntityKind = 0;  // 14 change-over box, 1-7 outdoor, 8-13 indoor
  int ChBoxGroup = -1;
};
// The grid places of the drawn rows, in their order: units of one height level run along a row
// and snake back at the edges; a change-over box stands on the upper row with its indoor units
// below it; a new height level starts a new row.
QList<QPoint> ControlGridPlaces(const QList<TGridRow>& rows, TControlGrid* grid = nullptr);
// The model place of a grid place.
QPointF ControlPosition(QPoint place);
// The model place of a split-system unit from its item's DI_X and DI_Y.
QPointF SplitPosition(int x, int y);

// ---- cables ----
using TCablePins = std::uint16_t;  // bit n for pin n - 1 of a connector
constexpr TCablePins PinsControl = 6;
constexpr TCablePins PinsRemote = 24;
// The outdoor connector's pins of port n: 2n - 1 and 2n.
constexpr TCablePins PortPins(int port) {
  return port < 1 || port > 7 ? 0 : static_cast<TCablePins>((1u << (2 * port - 1)) | (1u << (2 * port)));
}
enum class TCableColour { Blue, Red, Grey };
// A cable between the connectors of two entities (indexes in the caller's list).
struct TLayoutCable {
  int From = -1;
  TCablePins FromPins = 0;
  int To = -1;
  TCablePins ToPins = 0;
  TCableColour Colour = TCableColour::Blue;
  bool operator==(const TLayoutCable&) const = default;
};

// A unit of a remote-control group (DI_DATAS2): its group text and its controller code (empty
// for a slave).
struct TRcsMember {
  QString Group;
  QString ControllerCode;
};
struct TRcsLayout {
  QStringList Captions;  // "M" + group, "S" + group, or empty outside a group
  QList<TLayoutCable> Links;
};
// Each unit of a group is linked to the latest earlier unit of the same group (grey, pin 24 to
// pin 24). masterInitial and slaveInitial are the translated initials.
TRcsLayout RemoteControlGroups(const QList<TRcsMember>& units, const QString& masterInitial = QStringLiteral("M"),
                               const QString& slaveInitial = QStringLiteral("S"));

// An indoor unit of a packaged family: its connection number (-1 none) and whether its code has
// the indoor layout fragment.
struct TPortUnit {
  int Entity = -1;
  int Port = -1;
  bool TwoParts = false;
};
// Blue cables from the outdoor connector's pins of each port to pin 6 of the unit, and pin 24 to
// pin 24 for a unit of two parts.
QList<TLayoutCable> PortCables(int outdoorEntity, const QList<TPortUnit>& units);

// A drawn row as the control line reads it.
struct TLineRow {
  int Entity = -1;
  int ItemKind = 0;  // 4 change-over box, 5 outdoor unit, 6 indoor unit
  int ChBoxGroup = -1;
  bool HeatExchanger = false;
  bool UseCcs = false;
};
struct TControlLine {
  QList<TLayoutCable> Cables;
  int StartEnd = -1, EndEnd = -1;  // entities that get a line end (no outdoor unit), else -1
};
// The control line (outdoor unit, boxes and indoor units outside boxes chained pin 6 to pin 6)
// and each box's red chain through the indoor units of its group.
TControlLine ControlLine(const QList<TLineRow>& rows);

// ---- outdoor-unit ports of a multi-split grouping ----
struct TPortLine {
  int LineId = 0;
  int Group = 0;            // IS_COMBINATION_GROUP (0 when none)
  QString HorsePower;       // nominal horse power as the reference data write it
  bool InReference = true;  // the unit is in the reference data
};
struct TPortPlan {
  QHash<int, int> Ports;  // line -> port
  QList<int> Stoppers;    // ports that get a stopper item
};
// Per combination group: group 1 takes ports 2..3 (1..3 with more than five lines), group 2
// ports 5..6 (4..6 with more than four lines), another group the last ports; the free ports
// before them get stoppers. A group whose range does not hold exactly its units on ports the
// outdoor unit has (maxIndoorUnits of them) takes the lowest free ports instead, or stays
// unnumbered when too few are free; a stopper never closes a port a unit takes or one the
// outdoor unit lacks.
TPortPlan NumberPorts(const QList<TPortLine>& lines, int maxIndoorUnits);
