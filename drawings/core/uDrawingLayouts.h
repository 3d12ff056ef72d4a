#pragma once
// The automatic layouts of a new drawing: functions from the grouping's indoor-unit lines to
// the list of items to create, each with its kind, place, pipes and parent. The automatic
// snake layout (mode 0), the three branch templates (modes 1 to 3) and the copy of another
// drawing's piping structure (mode 4). They touch no database: the drawing document writes
// the list into DRAWING_ITEMS.

#include <QList>
#include <QString>

#include <optional>

// A set of pipe directions (bit n for direction n: 1 north, 2 east, 3 south, 4 west).
using TPipeDirections = quint8;
constexpr TPipeDirections DirBit(int direction) { return static_cast<TPipeDirections>(1u << direction); }

// One indoor-unit line of the grouping, in the order the drawing reads them.
struct TLayoutLine {
  int LineId = 0;           // IS_ID
  QString UnitCode;         // IS_IU_CODE
  int ChBoxGroup = 0;       // IS_CHBOX_GROUP, 0 without a group
  QString ChBoxCode;        // IS_CH_CODE
  bool HeatExchanger = false;  // a ventilation unit: no piping, shown nowhere
  QString RoomName;         // RO_SHORT_NAME (the copy layout matches on it)
};

// One item to create. Parent is the index of another item of the list (-1: none).
struct TLayoutItem {
  int Kind = 0;
  int Target = 2;  // 0 nowhere, 1 palette, 2 sheet
  int X = 0, Y = 0;
  int Input = 0;
  TPipeDirections Outputs = 0;
  int Parent = -1;
  int LineId = 0;  // 0: no line
  QString Code;
  double PipingLength = 1.0;
  double PipingHeight = 0.0;
  // The copy layout keeps the source cell's label part out; other layouts leave it empty.
  bool operator==(const TLayoutItem&) const = default;
};
using TLayoutItems = QList<TLayoutItem>;

// What the layouts need to know of the drawing besides its lines.
struct TLayoutContext {
  QString OutdoorUnitCode;  // the grouping's outdoor unit; the automatic layout adds none without
  bool MultiSplit = false;  // product line of bit 8: units hang straight under the outdoor unit
  bool Kits = false;        // product line of bit 2, 1024, 4, 128 or 16
  int KitKind = 0;          // the branch kit chosen for the piped lines: 0 none, 2 multikit, 3 header
  QString KitCode;
  // Mode 1 places four piped units in its template (outdoor unit in list 2, or KELDA_VRF,
  // WMB or WMB_VRF with headers).
  bool TemplateTakesUnits = false;
};

// The change-over-box groups of the lines, in their order (heat-exchanger units skipped).
struct TChBoxGroupRow {
  int LineId = 0;  // first line of the group
  int Group = 0;
  QString Code;
  int PipedLines = 0;
};
struct TChBoxGroups {
  QList<TChBoxGroupRow> Rows;
  int EndLine = -1;                    // index of the last piped line without a group
  bool UngroupedAfterLastGroup = false;  // such a line follows the start of the last group
  int LastGroup() const { return Rows.isEmpty() ? 0 : Rows.last().Group; }
  const TChBoxGroupRow* Find(int group) const;
};
TChBoxGroups ChBoxGroupsOf(const QList<TLayoutLine>& lines);

// Piped lines: those that are not heat-exchanger units.
int PipedLineCount(const QList<TLayoutLine>& lines);

// Mode 0: outdoor unit and first pipe at the top left, branch items along a row from x = 1 to
// x = 10, each unit one cell below its branch item, the row turning at the ends.
TLayoutItems AutomaticLayout(const TLayoutContext& context, const QList<TLayoutLine>& lines);
// Modes 1, 2 and 3: every line unplaced, then the fixed template. Another mode: empty.
TLayoutItems TemplateLayout(int mode, const TLayoutContext& context, const QList<TLayoutLine>& lines);

// One item of the drawing a copy is taken from.
struct TSourceItem {
  int Id = 0;
  int Parent = 0;  // 0: none
  int Kind = 0;
  int X = 0, Y = 0;
  int Input = 0;
  TPipeDirections Outputs = 0;
  double PipingLength = 1.0, PipingHeight = 0.0;
  int LineId = 0;
  QString Code;
  QString RoomName;
};
// Mode 4: the source's piping structure under this drawing's outdoor unit; the lines fill the
// source's unit places where room and unit match, the rest wait on the palette. Nothing when
// the source has no outdoor unit.
TLayoutItems CopyLayout(const TLayoutContext& context, const QList<TLayoutLine>& lines,
                        const QList<TSourceItem>& source);
