#pragma once
// The decisions of a piping drawing's cells as plain functions: the glyph and picture an item
// shows for its pipes, whether an item type shows a label at all, and the font, colour and
// anchor of each of its twelve labels.

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_Label.h"

// The picture resource and glyph kinds of a cell; an empty resource: no picture, every kind 0.
struct TCellGlyphChoice {
  QString Resource;
  quint8 Valve = 0, Multikit = 0, Header = 0, Stopper = 0;
  bool operator==(const TCellGlyphChoice&) const = default;
};
// By item type, input direction, output directions and header chain position (0 first).
TCellGlyphChoice ChooseCellGlyph(int itemType, int input, TPipeSet outputs, int chainPosition);
// The program's picture of a glyph resource (drawn from the built-in glyph it names); null
// for an unknown name.
QImage CellGlyphPicture(const QString& resource);

// The item-type availability of a label (item types 0..10, labels 0..11).
bool LabelShownForItem(int itemType, int labelIndex);

// What the look of a label depends on.
struct TLabelLookInput {
  int Label = 0;
  int ItemType = 0;
  int ContainerKind = 2;  // 1 palette bar, 2 sheet
  int DrawingType = 1;
  int Input = 0;          // the cell's input direction, 0..4
  TPipeSet Outputs = 0;
  bool PressFitted = false;
  bool ThreePipes = false;  // the item's high-pressure gas size holds a text
};
// Font, colour, style and anchor of a label; unset parts leave the label as it is, so that a
// refresh keeps the colours and styles a calculation gave it (a broken rule in red).
struct TLabelLook {
  QString Family;  // empty: font unchanged
  int Size = 8;
  std::optional<QColor> Color;
  std::optional<bool> Bold, Underline;  // set together: the whole style
  std::optional<TAA_OffsetOrigin> Origin;
};
TLabelLook PipingLabelLook(const TLabelLookInput& in);

// The prefix and suffix the comment label takes: an empty comment still shows a framed box of
// 16 blanks by two lines.
QString CommentPrefix(const QString& comment);
QString CommentSuffix(const QString& comment);
