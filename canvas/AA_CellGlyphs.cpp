// The outlines of the nine built-in glyphs of a drawing cell, in a 150 x 78 unit box
// (1 unit = 1 pixel at zoom 1); every pipe band is the 6-unit strip 36..42 across its axis.
#include <initializer_list>
#include <utility>

#include "canvas/AA_CellObject.h"

namespace {
using Outline = std::initializer_list<std::pair<int, int>>;

// Branch joint: inlet from the west, tapered body, outlets east and south, two sleeves each.
const Outline kA = {{0, 36},  {18, 36}, {24, 31}, {54, 31}, {54, 33}, {58, 33}, {58, 35}, {62, 35}, {62, 33},
                    {66, 33}, {66, 35}, {70, 35}, {70, 36}, {78, 36}, {78, 42}, {70, 42}, {70, 43}, {66, 43},
                    {66, 45}, {62, 45}, {62, 43}, {58, 43}, {58, 45}, {54, 45}, {54, 47}, {43, 47}, {43, 54},
                    {45, 54}, {45, 58}, {43, 58}, {43, 62}, {45, 62}, {45, 66}, {43, 66}, {43, 70}, {42, 70},
                    {42, 78}, {36, 78}, {36, 70}, {35, 70}, {35, 66}, {33, 66}, {33, 62}, {35, 62}, {35, 58},
                    {33, 58}, {33, 54}, {35, 54}, {35, 47}, {24, 47}, {18, 42}, {0, 42},  {0, 36}};
// Branch joint: inlet from the west, outlets north and south.
const Outline kB = {{0, 36},  {18, 36}, {22, 28}, {36, 24}, {36, 18}, {35, 18}, {35, 14}, {36, 14}, {36, 10},
                    {35, 10}, {35, 6},  {36, 6},  {36, 0},  {42, 0},  {42, 6},  {43, 6},  {43, 10}, {42, 10},
                    {42, 14}, {43, 14}, {43, 18}, {42, 18}, {42, 24}, {43, 30}, {43, 48}, {42, 54}, {42, 60},
                    {43, 60}, {43, 64}, {42, 64}, {42, 68}, {43, 68}, {43, 72}, {42, 72}, {42, 78}, {36, 78},
                    {36, 72}, {35, 72}, {35, 68}, {36, 68}, {36, 64}, {35, 64}, {35, 60}, {36, 60}, {36, 54},
                    {22, 50}, {18, 42}, {0, 42},  {0, 36}};
// Valve on the east-west axis: two cones meeting at the pivot, a stem and its hand wheel.
const Outline kC = {{25, 36}, {25, 29}, {39, 35}, {39, 27}, {34, 27}, {34, 23}, {44, 23}, {44, 27}, {39, 27},
                    {39, 35}, {53, 29}, {53, 47}, {39, 41}, {25, 47}, {25, 36}};
// Stopper: a cap closing a pipe that comes from the west.
const Outline kD = {{33, 36}, {39, 36}, {39, 30}, {47, 30}, {47, 48}, {39, 48}, {39, 42}, {33, 42}};
// Header, middle piece: through pipe with one outlet down.
const Outline kE = {{0, 36},  {150, 36}, {150, 42}, {78, 42}, {78, 58}, {80, 58}, {80, 76}, {78, 76}, {78, 78},
                    {72, 78}, {72, 76},  {70, 76},  {70, 58}, {72, 58}, {72, 42}, {0, 42},  {0, 36}};
// Header, first piece fed from the north: down from the top edge, east to the right edge, outlet down.
const Outline kF = {{70, 0},  {80, 0},  {80, 2},  {78, 2},  {78, 36}, {150, 36}, {150, 42}, {78, 42},
                    {78, 58}, {80, 58}, {80, 76}, {78, 76}, {78, 78}, {72, 78},  {72, 76},  {70, 76},
                    {70, 58}, {72, 58}, {72, 2},  {70, 2},  {70, 0}};
// Header, first piece fed from the west: as the middle piece, capped at its west end.
const Outline kG = {{0, 34},  {2, 34},  {2, 36},  {150, 36}, {150, 42}, {78, 42}, {78, 58}, {80, 58},
                    {80, 76}, {78, 76}, {78, 78}, {72, 78},  {72, 76},  {70, 76}, {70, 58}, {72, 58},
                    {72, 42}, {2, 42},  {2, 44},  {0, 44},   {0, 34}};
// Header, last piece: through pipe ending at x 96 with its cap, outlet down.
const Outline kH = {{0, 36},  {96, 36}, {96, 34}, {98, 34}, {98, 44}, {96, 44}, {96, 42}, {78, 42}, {78, 58},
                    {80, 58}, {80, 76}, {78, 76}, {78, 78}, {72, 78}, {72, 76}, {70, 76}, {70, 58}, {72, 58},
                    {72, 42}, {0, 42},  {0, 36}};
// Straight pipe.
const Outline kI = {{0, 36}, {150, 36}, {150, 42}, {-2, 42}};

TVO build(const Outline& outline, int pivotX, int pivotY, int halfX, int halfY) {
  TVO vo;
  vo.Pivot = TPointVO(pivotX, pivotY);
  vo.HalfSize = TPointVO(halfX, halfY);
  vo.Transformed = true;
  for (const auto& [x, y] : outline) vo.AddPoint(TPointVO(x, y));
  return vo;
}
}  // namespace

TVO MakeCellGlyph(TCellGlyph glyph) {
  switch (glyph) {
    case TCellGlyph::A: return build(kA, 39, 39, 39, 39);
    case TCellGlyph::B: return build(kB, 39, 39, 39, 39);
    case TCellGlyph::C: return build(kC, 39, 39, 14, 14);
    case TCellGlyph::D: return build(kD, 39, 39, 6, 6);
    case TCellGlyph::E: return build(kE, 75, 39, 75, 39);
    case TCellGlyph::F: return build(kF, 75, 39, 75, 39);
    case TCellGlyph::G: return build(kG, 75, 39, 75, 39);
    case TCellGlyph::H: return build(kH, 75, 39, 75, 39);
    case TCellGlyph::I: return build(kI, 75, 39, 75, 39);
  }
  return {};
}
