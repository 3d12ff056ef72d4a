// Drawing cells: glyph choice per code, pipes and elbows, pictures and labels.
#include <QPainter>

#include <numbers>

#include "tests/canvas/CanvasFixture.h"

namespace qvtest {
namespace {
constexpr long double Pi = std::numbers::pi_v<long double>;
using G = TCellGlyph;
using M = TGlyphChoice::Mirror;

// Checks the glyph, rotation and mirroring chosen for each valid code of the four families, then
// that codes just outside each range give no choice.
TEST(CellGlyphs, ChoiceOfEachCode) {
  struct Case {
    const char* family;
    int code;
    G glyph;
    long double rotation;
    M mirror;
  };
  // Branch codes come in groups of three that share a rotation: two forms of glyph A, one of them
  // mirrored, then glyph B. The rotation falls by a quarter turn from group to group, so codes 1
  // to 3 have 3 Pi / 2 and codes 10 to 12 have 0. Valve codes 2 and 4 give the same choice.
  const Case cases[] = {
      {"branch", 1, G::A, 3 * Pi / 2, M::EastWest}, {"branch", 2, G::A, 3 * Pi / 2, M::None},
      {"branch", 3, G::B, 3 * Pi / 2, M::None},     {"branch", 4, G::A, Pi, M::None},
      {"branch", 5, G::A, Pi, M::NorthSouth},       {"branch", 6, G::B, Pi, M::None},
      {"branch", 7, G::A, Pi / 2, M::None},         {"branch", 8, G::A, Pi / 2, M::EastWest},
      {"branch", 9, G::B, Pi / 2, M::None},         {"branch", 10, G::A, 0, M::NorthSouth},
      {"branch", 11, G::A, 0, M::None},             {"branch", 12, G::B, 0, M::None},
      {"valve", 1, G::C, 3 * Pi / 2, M::None},      {"valve", 2, G::C, 0, M::None},
      {"valve", 3, G::C, Pi / 2, M::None},          {"valve", 4, G::C, 0, M::None},
      {"stopper", 1, G::D, 3 * Pi / 2, M::None},    {"stopper", 2, G::D, Pi, M::None},
      {"stopper", 3, G::D, Pi / 2, M::None},        {"stopper", 4, G::D, 0, M::None},
      {"header", 1, G::F, 0, M::None},              {"header", 2, G::G, 0, M::None},
      {"header", 3, G::E, 0, M::None},              {"header", 4, G::H, 0, M::None},
      {"header", 5, G::I, 0, M::None}};
  for (const Case& c : cases) {
    const std::string family = c.family;
    // The last arm takes every family not named before it, so a misspelt family in the table would
    // be tested as a header.
    const auto choice = family == "branch"  ? BranchGlyphChoice(c.code)
                        : family == "valve" ? ValveGlyphChoice(c.code)
                        : family == "stopper" ? StopperGlyphChoice(c.code)
                                              : HeaderGlyphChoice(c.code);
    // This has to be an ASSERT: the lines below dereference the choice, which is undefined for an
    // empty optional.
    ASSERT_TRUE(choice.has_value()) << family << " " << c.code;
    EXPECT_EQ(choice->Glyph, c.glyph) << family << " " << c.code;
    // The comparison is exact, without a tolerance, so the expected angles are written in long
    // double, like the constant Pi they are built from.
    EXPECT_EQ(choice->Rotation, c.rotation) << family << " " << c.code;
    EXPECT_EQ(choice->Mirrored, c.mirror) << family << " " << c.code;
  }
  // 0 and 13 lie just outside the branch codes 1 to 12, and 255 is the largest value a byte can
  // hold.
  for (int code : {0, 13, 255}) EXPECT_FALSE(BranchGlyphChoice(code)) << code;
  for (int code : {0, 5}) {
    EXPECT_FALSE(ValveGlyphChoice(code));
    EXPECT_FALSE(StopperGlyphChoice(code));
  }
  EXPECT_FALSE(HeaderGlyphChoice(6));
}

TEST(CellGlyphs, OutlinesKeepToTheirBoxesAndPointCounts) {
  struct Box {
    G glyph;
    int x0, x1, y0, y1;
    int pivotX, halfX, halfY;
    std::size_t points;
  };
  const Box boxes[] = {{G::A, 0, 78, 31, 78, 39, 39, 39, 85},    {G::B, 0, 43, 0, 78, 39, 39, 39, 90},
                       {G::C, 25, 53, 23, 47, 39, 14, 14, 77},   {G::D, 33, 47, 30, 48, 39, 6, 6, 42},
                       {G::E, 0, 150, 34, 78, 75, 75, 39, 25},   {G::F, 70, 150, 0, 78, 75, 75, 39, 30},
                       {G::G, 0, 150, 34, 78, 75, 75, 39, 29},   {G::H, 0, 96, 34, 78, 75, 75, 39, 25},
                       {G::I, -2, 150, 36, 42, 75, 75, 39, 4}};
  for (const Box& b : boxes) {
    const TVO vo = MakeCellGlyph(b.glyph);
    EXPECT_TRUE(vo.Transformed);
    EXPECT_EQ(static_cast<int>(vo.Pivot.X), b.pivotX);
    EXPECT_EQ(static_cast<int>(vo.Pivot.Y), 39);
    EXPECT_EQ(static_cast<int>(vo.HalfSize.X), b.halfX);
    EXPECT_EQ(static_cast<int>(vo.HalfSize.Y), b.halfY);
    EXPECT_EQ(vo.Points.size(), b.points) << int(b.glyph);
    // Both lists must have the same length from the start, before any rotation or mirroring has
    // been asked for.
    EXPECT_EQ(vo.TransformedPoints.size(), b.points) << int(b.glyph);
    for (const TPointVO& p : vo.Points) {
      EXPECT_TRUE(p.X >= b.x0 && p.X <= b.x1 && p.Y >= b.y0 && p.Y <= b.y1)
          << int(b.glyph) << ": " << double(p.X) << "," << double(p.Y);
    }
  }
}

TEST(CellPictures, FitWithin100By80) {
  struct Case {
    QSize picture, fitted;
    bool resampled;
  };
  // The larger of width / 100 and height / 80 decides the scale. For 400 x 160 that is max(4, 2) =
  // 4, giving 100 x 40; for 100 x 400 it is max(1, 5) = 5, giving 20 x 80. A picture that already
  // fits, such as 50 x 30, is not enlarged.
  const Case cases[] = {{{400, 160}, {100, 40}, true},
                        {{104, 80}, {100, 77}, false},  // scale 1.04: stretched, not resampled
                        {{50, 30}, {50, 30}, false},
                        {{100, 400}, {20, 80}, true}};
  for (const Case& c : cases) {
    bool resampled = false;
    EXPECT_EQ(FitPictureSize(c.picture, &resampled), c.fitted) << c.picture.width() << "x" << c.picture.height();
    EXPECT_EQ(resampled, c.resampled) << c.picture.width() << "x" << c.picture.height();
  }
}

class CellTest : public CanvasTest {};

// At zoom 1 a cell is 150 x 112 with its centre at (75, 56). The walls of a level pipe lie one
// pixel above and below the centre row, at 55 and 57, and row 56 between them stays white.
TEST_F(CellTest, StraightPipeDrawsTwoWallsAndNoElbow) {
  TAA_CellObject* cell = Place(2, 0, 0);
  cell->SetInputPipe(PipeWest);
  // The input is a single direction, while the outputs are a set of bits that can name several
  // directions at once.
  cell->SetOutputPipes(PipeBit(PipeEast));
  const QImage img = PaintCell(cell);
  const QColor blue(Qt::blue), white(Qt::white);
  for (int x : {0, 40, 75, 120, 149}) {
    EXPECT_EQ(img.pixelColor(x, 55), blue) << x;
    EXPECT_EQ(img.pixelColor(x, 57), blue) << x;
    EXPECT_EQ(img.pixelColor(x, 56), white) << x;
  }
  // Column 74 is 75 - 1, where the left wall of a vertical pipe would run.
  EXPECT_EQ(img.pixelColor(74, 40), white);  // no vertical wall
}

TEST_F(CellTest, ElbowIsClosedInBlueWhateverThePipeColours) {
  TAA_CellObject* cell = Place(2, 0, 0);
  cell->SetInputPipe(PipeNorth);
  cell->SetOutputPipes(PipeBit(PipeWest));
  // All four directions are red, so any blue pixel found below must come from the elbow itself.
  for (int d = 1; d <= 4; ++d) cell->SetPipeColor(d, Qt::red);
  const QImage img = PaintCell(cell);
  EXPECT_EQ(img.pixelColor(74, 10), QColor(Qt::red));  // north wall
  EXPECT_EQ(img.pixelColor(10, 57), QColor(Qt::red));  // west wall
  // The pipe turns from north to west around the centre (75, 56). The wall pieces above and left
  // of the centre would close off the bend, so they are white; those below and right of it form
  // the outer corner.
  EXPECT_EQ(img.pixelColor(75, 55), QColor(Qt::white));  // inner pieces erased
  EXPECT_EQ(img.pixelColor(74, 56), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(75, 57), QColor(Qt::blue));  // outer pieces
  EXPECT_EQ(img.pixelColor(76, 56), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(76, 10), QColor(Qt::red));
}

// Repeats the checks at two zooms, with every probed pixel worked out from the cell's centre and
// the zoom.
TEST_F(CellTest, MainBranchGlyphIsRedAndStubsStopAtItsHalfSize) {
  for (const double zoom : {1.0, 0.5}) {
    manager->SetZoom(zoom);
    TAA_CellObject* cell = Place(2, 0, 0);
    // Code 11 chooses glyph A with no rotation and no mirror, so outline coordinates map straight
    // onto the cell with (39, 39) at its centre.
    cell->BranchGlyph = 11;
    cell->MainBranch = true;
    cell->SetInputPipe(PipeNorth);
    const QImage img = PaintCell(cell);
    const int cx = cell->Width() / 2, cy = cell->Height() / 2;
    // The cast drops the fraction: 39 at zoom 1 and 19 (from 19.5) at zoom 0.5. The stub is
    // therefore probed at rows 16 and 18, then at rows 8 and 10, one pixel to either side of its
    // end.
    const int h = static_cast<int>(39 * zoom);
    EXPECT_EQ(img.pixelColor(cx - 1, cy - h - 1), QColor(Qt::blue)) << zoom;
    EXPECT_EQ(img.pixelColor(cx - 1, cy - h + 1), QColor(Qt::white)) << zoom;
    // Glyph A unrotated: its inlet edge (0, 36)-(18, 36) drawn in red.
    const int y = cy + static_cast<int>(std::lround((36 - 39) * zoom));
    // 35 left of the pivot is outline x = 39 - 35 = 4, well inside the edge from 0 to 18. At zoom
    // 0.5 the probe is x = 37 - 17 = 20 and y = 28 - 2 = 26, as lround takes -1.5 to -2.
    EXPECT_EQ(img.pixelColor(cx - static_cast<int>(35 * zoom), y), QColor(Qt::red)) << zoom;
    cell->MainBranch = false;
    EXPECT_EQ(PaintCell(cell).pixelColor(cx - static_cast<int>(35 * zoom), y), QColor(Qt::black)) << zoom;
    // Frees the place, as the next pass puts a new cell at the same column and row.
    manager->FreeCell(cell);
  }
}

TEST_F(CellTest, HeaderGlyphSuppliesTheEastWestPipe) {
  TAA_CellObject* cell = Place(2, 0, 0);
  // Code 3 chooses glyph E, whose outline spans y = 34 to 78. With its pivot 39 on the centre row
  // 56 it covers rows 51 to 95, so row 95 is its last and row 100 belongs to the stub.
  cell->HeaderGlyph = 3;
  cell->SetOutputPipes(PipeBit(PipeEast) | PipeBit(PipeSouth));
  const QImage img = PaintCell(cell);
  EXPECT_EQ(img.pixelColor(140, 55), QColor(Qt::white));  // no east stub
  EXPECT_EQ(img.pixelColor(140, 53), QColor(Qt::black));  // the glyph's through pipe
  EXPECT_EQ(img.pixelColor(74, 100), QColor(Qt::blue));   // south stub below the glyph
  EXPECT_EQ(img.pixelColor(74, 95), QColor(Qt::black));   // the outlet's end
}

TEST_F(CellTest, OnTheBarAPictureIsShownAlone) {
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(Qt::green);
  TAA_CellObject* cell = Place(1, 0, 0);
  cell->SetInputPipe(PipeNorth);
  cell->SetPicture(picture, Qt::white);
  QImage img = PaintCell(cell);
  EXPECT_EQ(img.pixelColor(45, 31), QColor(Qt::green));  // left (150 - 60) / 2, top 31/112 of 112
  EXPECT_EQ(img.pixelColor(45, 30), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(74, 10), QColor(Qt::white));  // no pipe on the bar
  // Only the container kind changes here. The pipe shows up at once, so the cell kept its input
  // pipe while it was on the bar.
  cell->SetContainerKind(2);
  img = PaintCell(cell);
  EXPECT_EQ(img.pixelColor(74, 10), QColor(Qt::blue));
}

TEST_F(CellTest, WhiteOfAPictureIsTransparent) {
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::white);
  picture.setPixelColor(10, 10, Qt::black);
  TAA_CellObject* cell = Place(2, 0, 0);
  cell->SetPicture(picture, Qt::white);
  // White is the transparent colour passed to SetPicture, so the corner has alpha 0 and the black
  // pixel keeps its colour.
  EXPECT_EQ(cell->ZoomedPicture().pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(cell->ZoomedPicture().pixelColor(10, 10), QColor(Qt::black));
  EXPECT_EQ(cell->GetPictureBitmap().size(), QSize(20, 20));
}

TEST_F(CellTest, PipeColoursLiveWhileTheCellHasAPipe) {
  TAA_CellObject* cell = Place(2, 0, 0);
  cell->SetPipeColor(2, Qt::red);  // ignored without a pipe
  EXPECT_FALSE(cell->PipeColors());
  cell->SetOutputPipes(PipeBit(PipeEast));
  cell->SetInputPipe(PipeWest);
  ASSERT_TRUE(cell->PipeColors());
  // The colours come into being with the first pipe and start unset; the red given earlier is not
  // remembered.
  EXPECT_FALSE((*cell->PipeColors())[2].isValid());
  cell->SetInputPipe(0);
  EXPECT_TRUE(cell->PipeColors());  // outputs remain
  // Nothing is compared: this only has to run through for a cell that has outputs but no input.
  PaintCell(cell);
  cell->SetOutputPipes(0);
  EXPECT_FALSE(cell->PipeColors());
}

TEST_F(CellTest, LabelsAndPlaceOnTheBar) {
  TAA_CellObject* cell = Place(1, 2, 0);
  // Asking for slot 11 also creates the slots before it, so there are 12, and each label knows its
  // own index.
  cell->GetLabel(11);
  ASSERT_EQ(cell->LabelSlots(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(cell->Label(i)->TextIndex(), i);
  // The bar keeps its cells in row 0, so a request for row 3 ends as row 0.
  cell->SetGridY(3);
  EXPECT_EQ(cell->GridY(), 0);
  EXPECT_EQ(cell->Top(), 0);

  // Assign copies place, owner data and labels, not pipes or glyphs.
  cell->GetLabel(2)->SetValue(QStringLiteral("12.5"));
  cell->ItemLength = 7;
  cell->BranchGlyph = 3;
  cell->SetInputPipe(PipeWest);
  cell->Data = 42;
  TAA_CellObject* copy = manager->NewCell();
  copy->Assign(*cell);
  EXPECT_EQ(copy->GridX(), 2);
  EXPECT_EQ(copy->ItemLength, 7);
  EXPECT_EQ(copy->Data.toInt(), 42);
  EXPECT_EQ(copy->Label(2)->Value(), "12.5");
  EXPECT_EQ(copy->BranchGlyph, 0);
  EXPECT_EQ(copy->InputPipe(), 0);
}

}  // namespace
}  // namespace qvtest
