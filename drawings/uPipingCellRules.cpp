/*
 * Decides how a piping cell looks from plain values: the item type, the side the pipe enters and
 * the sides it leaves by. Sides are numbered 1 north, 2 east, 3 south and 4 west, and outputs are
 * a set of bits tested through one helper. The glyph choice yields a resource name together with
 * the matching glyph kind, and the picture function runs that choice backwards to draw a name. The
 * label functions are separate: one says whether a label is shown, another gives its look. Apart
 * from the picture cache, nothing is remembered between calls.
 */
#include "drawings/uPipingCellRules.h"

#include <QHash>
#include <QPainter>

namespace {
bool has(TPipeSet outputs, int direction) { return (outputs & PipeBit(direction)) != 0; }

const QColor kUnitRed(189, 39, 46);
const QColor kBlue(Qt::blue);
}  // namespace

// The name and the glyph kind are always set together. An item type or input without a glyph falls
// through with the empty choice, so callers can test Resource alone.
TCellGlyphChoice ChooseCellGlyph(int itemType, int input, TPipeSet outputs, int chainPosition) {
  TCellGlyphChoice c;
  auto set = [&c](const char* resource) { c.Resource = QString::fromLatin1(resource); };
  switch (itemType) {
    case 0: {
      if (input < 1 || input > 4) break;
      set(input == 1 || input == 3 ? "VALVE_NORTH_SOUTH" : "VALVE_EAST_WEST");
      // North and south inputs share one picture name, as do east and west, but the kind keeps the
      // exact input: input 3 gives VALVE_NORTH_SOUTH with kind 3.
      c.Valve = static_cast<quint8>(input);
      break;
    }
    case 2: {
      // Per input: the two named turns, then the tee that leaves both sides open.
      static const struct {
        // A row is picked by the input, so row 0 is only a filler. notSide equals side1 in each
        // row: the second turn is taken only if the first side is closed.
        int side1, side2, notSide;
        const char* names[3];
      } forms[5] = {{0, 0, 0, {nullptr, nullptr, nullptr}},
                    {2, 4, 2, {"MK_NORTH_EAST", "MK_NORTH_WEST", "MK_NORTH_EAST_WEST"}},
                    {1, 3, 1, {"MK_EAST_NORTH", "MK_EAST_SOUTH", "MK_EAST_NORTH_SOUTH"}},
                    {2, 4, 2, {"MK_SOUTH_EAST", "MK_SOUTH_WEST", "MK_SOUTH_EAST_WEST"}},
                    {1, 3, 1, {"MK_WEST_NORTH", "MK_WEST_SOUTH", "MK_WEST_NORTH_SOUTH"}}};
      if (input < 1 || input > 4) break;
      // The straight outlet: the direction opposite the input.
      const int through = input <= 2 ? input + 2 : input - 2;
      const auto& f = forms[input];
      // The tee is the fallback for whatever the two turns do not match, including a cell with no
      // outputs yet. With input 3 and outputs 1 and 4, the straight outlet is 1 and side 2 is
      // closed, so form 1 gives MK_SOUTH_WEST.
      int form = 2;
      if (has(outputs, f.side1) && has(outputs, through))
        form = 0;
      else if (has(outputs, f.side2) && has(outputs, through) && !has(outputs, f.notSide))
        form = 1;
      set(f.names[form]);
      // Three forms for each of four inputs give the kinds 1 to 12. Input 3 with form 1 is (3 - 1)
      // * 3 + 1 + 1 = 8.
      c.Multikit = static_cast<quint8>((input - 1) * 3 + form + 1);
      break;
    }
    case 3: {
      // Headers have glyphs for pipes entering from the north or the west only; inputs 2 and 3
      // leave the choice empty.
      if (input == 1) {
        set(chainPosition == 0 ? "HEADER_FIRST_NORTH" : "HEADER_MIDDLE_NORTH");
        c.Header = 1;
      } else if (input == 4) {
        // The first header of a chain is settled by its position before the outputs count. A later
        // one is a middle piece if it goes on to the east, otherwise the end.
        if (chainPosition == 0) {
          set("HEADER_FIRST_WEST");
          c.Header = 2;
        } else if (has(outputs, 2)) {
          set("HEADER_MIDDLE");
          c.Header = 3;
        } else {
          set("HEADER_END");
          c.Header = 4;
        }
      }
      break;
    }
    case 9:
    case 10: {
      static const char* names[5] = {nullptr, "STOPPER_NORTH", "STOPPER_EAST", "STOPPER_SOUTH", "STOPPER_WEST"};
      if (input < 1 || input > 4) break;
      set(names[input]);
      c.Stopper = static_cast<quint8>(input);
      break;
    }
    default: break;
  }
  return c;
}

// Finds the glyph kinds by trying inputs of ChooseCellGlyph until one yields the name, then paints
// a cell with them. The result is cached by name, so the search and the painting happen once for
// each known name.
QImage CellGlyphPicture(const QString& resource) {
  static QHash<QString, QImage> cache;
  if (resource.isEmpty()) return {};
  if (auto it = cache.constFind(resource); it != cache.constEnd()) return *it;
  // The glyph kinds the name stands for, read back from the choice table.
  TCellGlyphChoice kinds;
  bool found = false;
  // Type 10 is left out because it shares the glyphs of type 9. The search makes at most 4 * 4 *
  // 16 * 2 = 512 tries, and positions 0 and 1 suffice because the choice only asks whether the
  // position is 0. If several inputs give the same name, the first one found supplies the kinds.
  for (int type : {0, 2, 3, 9}) {
    for (int input = 1; input <= 4 && !found; ++input)
      for (int outputs = 0; outputs < 32 && !found; outputs += 2)
        for (int position : {0, 1}) {
          const TCellGlyphChoice c = ChooseCellGlyph(type, input, static_cast<TPipeSet>(outputs), position);
          if (c.Resource == resource) {
            kinds = c;
            found = true;
            break;
          }
        }
    if (found) break;
  }
  // An unknown name is not cached, so it is searched for again on each call.
  if (!found) return {};
  TAA_CellObject cell(nullptr);
  cell.ValveGlyph = kinds.Valve;
  cell.BranchGlyph = kinds.Multikit;
  cell.HeaderGlyph = kinds.Header;
  cell.StopperGlyph = kinds.Stopper;
  QImage image(TAA_CellObject::DefaultWidth, TAA_CellObject::DefaultHeight, QImage::Format_RGB888);
  // A new QImage holds undefined pixels, so it needs a background before the glyph is painted.
  image.fill(Qt::white);
  QPainter p(&image);
  cell.Paint(p);
  // Painting has to end before the image is shared with the cache.
  p.end();
  cache.insert(resource, image);
  return image;
}

bool LabelShownForItem(int itemType, int labelIndex) {
  // Rows are item types and columns are label indexes. The pipe row, for example, has a single 1
  // in column 10, so a pipe shows only that label.
  static const bool shown[11][12] = {
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},  // undetermined
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // pipe
      {1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1},  // multikit
      {1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1},  // header
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},  // change-over box
      {1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},  // outdoor unit
      {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1},  // indoor unit
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // none
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},  // central station
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},  // stopper
      {0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1},  // virtual indoor unit
  };
  if (itemType < 0 || itemType > 10 || labelIndex < 0 || labelIndex > 11) return false;
  return shown[itemType][labelIndex];
}

// Starts from an empty look and fills in only what the label, item type and pipes decide. A label
// outside 0 to 11 gets that empty look back, with size 8 and everything else unset.
TLabelLook PipingLabelLook(const TLabelLookInput& in) {
  TLabelLook l;
  const int t = in.ItemType, from = in.Input;
  const TPipeSet out = in.Outputs;
  auto arial = [&l] { l.Family = QStringLiteral("Arial"); };
  auto anchor = [&l](TAA_OffsetOrigin o) { l.Origin = o; };
  auto style = [&l](bool bold, bool underline) {
    l.Bold = bold;
    l.Underline = underline;
  };
  switch (in.Label) {
    case 0:
      // In the palette bar this label is only anchored; its font, colour and style stay unset
      // whatever the item type.
      if (in.ContainerKind == 1) {
        anchor(ooTop);
        break;
      }
      arial();
      if (t == 0 || t == 4 || t == 6) {
        anchor(from == 3 ? ooBelowTop : ooBottom);
        if (t != 0) {
          l.Color = kUnitRed;
          style(in.DrawingType == 1 || in.DrawingType == 4, false);
        }
      } else if (t == 1 || t == 8 || t == 9 || t == 10) {
        anchor(ooBottom);
        if (t == 8) {
          l.Color = kUnitRed;
          style(true, false);
        }
      } else if (t == 2) {
        // The label normally sits on the left for inputs 1 and 3 and moves right when the west
        // side and the straight outlet are open but the east is closed. With input 1 and outputs 3
        // and 4 that gives ooMiddleUpRight.
        if (in.PressFitted)
          anchor(ooMiddleDownRight);
        else if (from == 1)
          anchor(has(out, 4) && has(out, 3) && !has(out, 2) ? ooMiddleUpRight : ooMiddleUpLeft);
        else if (from == 2)
          anchor(ooMiddleDownRight);
        else if (from == 3)
          anchor(has(out, 4) && has(out, 1) && !has(out, 2) ? ooMiddleDownRight : ooMiddleDownLeft);
        else if (from == 4)
          anchor(ooMiddleDownLeft);
        else
          anchor(ooMiddleUpLeft);
        if (!in.PressFitted) l.Size = 10;
        l.Color = kBlue;
        style(true, false);
      } else if (t == 3) {
        anchor(ooMiddleUpLeft);
        if (!in.PressFitted) l.Size = 10;
        l.Color = kBlue;
        style(true, false);
      } else if (t == 5) {
        anchor(has(out, 1) || in.DrawingType == 3 || in.DrawingType == 4 ? ooBottom : ooTop);
        l.Color = kUnitRed;
        style(true, false);
      }
      break;
    case 1:
      arial();
      if (t == 0 || t == 6) {
        anchor(from == 3 ? ooTop : ooAboveBottom);
        if (t == 6) {
          l.Color = kUnitRed;
          // Exactly one of the two is on: bold in drawing type 1, underlined in the others.
          style(in.DrawingType == 1, in.DrawingType != 1);
        }
      } else if (t == 1) {
        anchor(ooAboveBottom);
      } else if (t == 2 || t == 3) {
        anchor(ooBelowTop);
        l.Color = kBlue;
        style(true, false);
      } else if (t == 4) {
        l.Color = kUnitRed;
        style(in.DrawingType == 1, true);
        // The order of the tests matters where several sides are open. With input 1 and outputs 2
        // and 3 the east side is asked first and gives ooBottom; output 3 alone gives
        // ooAboveBottomRight.
        switch (from) {
          case 1: anchor(has(out, 2) ? ooBottom : has(out, 3) ? ooAboveBottomRight : ooBottom); break;
          case 2: anchor(has(out, 3) ? ooTopLeft : ooBottom); break;
          case 3: anchor(has(out, 4) ? ooTop : has(out, 1) ? ooAboveBottomRight : ooTop); break;
          case 4: anchor(has(out, 1) || has(out, 2) ? ooBottom : ooTopRight); break;
          default: anchor(ooBottom); break;
        }
      } else if (t == 5) {
        anchor(ooBelowTop);
      } else if (t == 9 || t == 10) {
        // An input of 0 matches none of these tests, so the anchor stays unset and the label keeps
        // its place.
        if (from == 1) anchor(ooAboveBottom);
        if (from == 2 || from == 4) anchor(ooAboveAboveBottom);
        if (from == 3) anchor(ooBelowTop);
        if (t == 10) {
          l.Color = kUnitRed;
          style(true, false);
        }
      }
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
      arial();
      // Labels 2 and 3 set no colour or style. The anchor chosen further down depends on the item
      // and its pipes, not on which of the five labels is asked for.
      if (in.Label == 4) {
        style(true, false);
        l.Color = QColor(0, 192, 64);
      } else if (in.Label == 5) {
        style(true, false);
        l.Color = kBlue;
      } else if (in.Label == 6) {
        style(true, false);
        l.Color = QColor(209, 26, 26);
      }
      const bool three = in.ThreePipes;
      if (t == 2) {
        switch (from) {
          case 1:
            anchor(has(out, 4) && has(out, 3) && !has(out, 2) ? ooTopTopRight : three ? ooTopTopLeftLeft : ooTopTopLeft);
            break;
          case 2: anchor(three ? ooMiddleUpRight : ooMiddleUpRightRight); break;
          case 3:
            anchor(has(out, 4) && has(out, 1) && !has(out, 2) ? ooBottomBottomRight
                   : three                                    ? ooBottomBottomLeftLeft
                                                              : ooBottomBottomLeft);
            break;
          case 4: anchor(ooMiddleUpLeftLeft); break;
          default: anchor(ooMiddleUpLeft); break;
        }
      } else if (t == 3) {
        if (from == 1) anchor(ooTopTopRight);
        if (from == 2) anchor(ooTopRight);
        if (from == 3) anchor(ooBottomRight);
        if (from == 4) anchor(ooTopLeftLeft);
      } else if (t == 4 || t == 6 || t == 10) {
        if (from == 1) anchor(ooTopTopRight);
        if (from == 2) anchor(three ? ooTopRight : ooTopRightRight);
        if (from == 3) anchor(ooBottomBottomRight);
        if (from == 4) anchor(three ? ooTopLeftLeft : ooTopLeft);
      } else if (t == 5) {
        anchor(ooBottomRight);
      }
      break;
    }
    case 7:
    case 8:
      arial();
      // Other item types get the font family only and keep their anchor and style.
      if (t == 5 || t == 6) {
        anchor(ooBelowTopRight);
        style(true, false);
      }
      break;
    case 9: anchor(ooTopRight); break;
    case 10:
    case 11:
      l.Family = QStringLiteral("Tahoma");
      anchor(ooComment);
      break;
    default: break;
  }
  return l;
}

// The line break is in the prefix alone, so prefix, empty comment and suffix together make the two
// blank lines. A comment with text gets neither part.
QString CommentPrefix(const QString& comment) {
  return comment.isEmpty() ? QString(16, QLatin1Char(' ')) + QLatin1Char('\n') : QString();
}

QString CommentSuffix(const QString& comment) { return comment.isEmpty() ? QString(16, QLatin1Char(' ')) : QString(); }
