#pragma once
// Automatic grouping of the indoor-unit lines of one product line: a walk over the lines in the
// grid's order that closes a grouping whenever a limit of the outdoor units or a change of room,
// floor or orientation asks for it, and explains each close in a detail text. No widgets, no
// database: the caller hands the lines over and creates each grouping when asked.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class TDataSet;

// What the walk reads of one line.
struct TAutoGroupLine {
  int LineId = 0;   // IS_ID; 0: the line has none and is never taken
  int GroupId = 0;  // GR_ID; 0: no grouping
  QString Category;      // IS_TECHNOLOGY_CATEGORY
  QString CategoryName;  // its display name (lkup_Range_Reference)
  int ChBoxGroup = 0;    // IS_CHBOX_GROUP; 0: none
  double HorsePower = 0;  // iu_selected_horse_power
  QVariant RoomId;        // RO_ID
  QString RoomName;       // RO_SHORT_NAME
  QString Floor;          // RO_FLOOR
  QString Orientation;    // lkup_Orientation
};

// 0 all lines together, 1 by room, 2 by floor, 3 by orientation.
enum class TAutoGroupMode { All = 0, Room = 1, Floor = 2, Orientation = 3 };

struct TAutoGroupLimits {
  int Units = 0;          // lines per grouping
  double HorsePower = 0;  // summed horse power per grouping; 0 or less: not applied
  int ChBoxes = 0;        // change-over boxes per grouping
};

struct TAutoGroupResult {
  std::vector<QStringList> Groups;  // the IS_IDs of each grouping created, in order
  QString Detail;                   // why each grouping was closed; empty when nothing to say
  bool Invalidated = false;         // lines were taken out of their earlier grouping
};

// Creates a grouping of the listed IS_IDs and answers its name (for the detail text).
using TCreateGroupFunc = std::function<QString(const QStringList& lineIds)>;
// Translated text of a key.
using TTextFunc = std::function<QString(const char* key)>;

// Walks the lines in the given order. With eraseGroups every line is taken (those that had a
// grouping mark the result invalidated); without, only the lines without a grouping, while the
// others still count in the limits of the grouping being built.
TAutoGroupResult AutoGroupLines(const std::vector<TAutoGroupLine>& lines, TAutoGroupMode mode,
                                const TAutoGroupLimits& limits, bool eraseGroups, const TCreateGroupFunc& createGroup,
                                const TTextFunc& text);

// The lines of a line table (MemT_Selection's fields) from its first row in its current order
// and filter; the table's position is kept.
std::vector<TAutoGroupLine> ReadAutoGroupLines(TDataSet* lines);

// The limits of a VRF product line (technology bit 1, 128 or 1024) from the manager's limits;
// false for any other bit.
bool AutoGroupLimitsOf(int technologyBit, TAutoGroupLimits& limits);

// Why the lines of these categories (one entry a line) may not make one grouping of a VRF product
// line, translated: lines of two categories, or more than the product line's unit limit (said by
// the text of tooManyKey); empty when they may (and for the other product lines, whose groupings
// are their combinations).
QString GroupingRefusal(const QStringList& lineCategories, const char* tooManyKey = "_MsgWarn0001");

// The name of a new or renamed grouping: the wish when it is not empty and no grouping of the
// selection has it; otherwise the first of "Grouping 1", "Grouping 2", ... (the translated
// "_Text_Grouping", a blank and a number) not in use.
QString MakeUniqueGroupName(const QString& wish, const QStringList& namesInUse, const TTextFunc& text);
