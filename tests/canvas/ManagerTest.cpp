// Drawing manager and containers: grid counts, zoom layout, free places, label anchors,
// clamping and tab order.
#include <QPainter>

#include "tests/canvas/CanvasFixture.h"

namespace qvtest {
namespace {

class ManagerTest : public CanvasTest {};

TEST_F(ManagerTest, CellsCountRoundsAPartCellOverHalf) {
  struct Case {
    QSize size;
    int margin, columns, rows;
  };
  // The margin counts on both sides: 1714 - 2 x 20 = 1674. A part cell adds a column only when it
  // is wider than 75, half of 150, and a row only when it is higher than 56, half of 112.
  const Case cases[] = {{{1714, 1200}, 20, 11, 10},  // 1674 = 11 x 150 + 24, 1160 = 10 x 112 + 40
                        {{1500, 112}, 0, 10, 1},
                        {{1576, 168}, 0, 11, 1},    // 76 > 75: one more column; 56 = 56: not
                        {{1575, 169}, 0, 10, 2}};
  for (const Case& c : cases) {
    sheet->resize(c.size);
    sheet->HMargin = sheet->VMargin = c.margin;
    EXPECT_EQ(sheet->XCellsCount(), c.columns) << c.size.width();
    EXPECT_EQ(sheet->YCellsCount(), c.rows) << c.size.height();
  }
}

TEST_F(ManagerTest, ZoomScalesGridCellsFontsAndOffsets) {
  TAA_CellObject* onSheet = Place(2, 3, 2);
  TAA_CellObject* onBar = Place(1, 1, 0);
  TAA_Label* label = onSheet->GetLabel(0);
  label->SetValue(QStringLiteral("QJX-1.0"));
  label->SetFontSize(8);
  label->XOffset = 15;
  label->YOffset = -5;
  QImage picture(80, 60, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  onBar->SetPicture(picture);

  // Everything follows from the halved grid of 75 x 56: the cell at column 3, row 2 moves to (3 x
  // 75, 2 x 56) = (225, 112). Halves in the offsets go to the even number.
  manager->SetZoom(0.5);
  EXPECT_EQ(sheet->GridXSize, 75);
  EXPECT_EQ(sheet->GridYSize, 56);
  EXPECT_EQ(onSheet->Bounds(), QRect(225, 112, 75, 56));
  EXPECT_EQ(onBar->Bounds().size(), QSize(75, 56));
  EXPECT_EQ(label->XOffsetZoomed, 8);   // 7.5 -> 8
  EXPECT_EQ(label->YOffsetZoomed, -2);  // -2.5 -> -2
  EXPECT_EQ(label->ShownFontSize(), 4);
  EXPECT_EQ(onBar->ZoomedPicture().size(), QSize(40, 30));

  // The same zoom lays out again without rebuilding pictures.
  onBar->RescalePicture(1.0);
  manager->SetZoom(0.5);
  EXPECT_EQ(onBar->ZoomedPicture().size(), QSize(80, 60));
  manager->SetZoom(1.5);
  EXPECT_EQ(sheet->GridXSize, 225);
  EXPECT_EQ(sheet->GridYSize, 168);
  // Scaled from the original 80 x 60 by 1.5, whatever size was shown before.
  EXPECT_EQ(onBar->ZoomedPicture().size(), QSize(120, 90));
}

TEST_F(ManagerTest, BarGivesAFreePlaceAndWidensWhenFull) {
  // All ten ask for column 0. The data given to each cell is also the column it should end up in.
  for (int i = 0; i < 10; ++i) Place(1, 0, 0, i);  // each finds the next free column
  for (int i = 0; i < 10; ++i) EXPECT_EQ(manager->FindCellByData(i)->GridX(), i);
  EXPECT_EQ(bar->XCellsCount(), 10);
  // Column 4 is taken and so are all the others, so the bar grows by one column of 150 pixels and
  // the cell goes there.
  TAA_CellObject* eleventh = Place(1, 4, 0, 10);
  EXPECT_EQ(bar->XCellsCount(), 11);
  EXPECT_EQ(bar->width(), 11 * 150);
  EXPECT_EQ(eleventh->GridX(), 10);
  EXPECT_EQ(eleventh->GridY(), 0);
  EXPECT_EQ(eleventh->Left(), 1500);

  // A freed place is found again.
  manager->FreeCellByData(3);
  // Column 0 is asked for but occupied; the search ends at 3, the one column that was freed.
  TAA_CellObject* again = Place(1, 0, 0, 11);
  EXPECT_EQ(again->GridX(), 3);
  EXPECT_EQ(manager->FindCellByData(99), nullptr);
  manager->FreeCellByData(99);  // nothing happens
}

TEST_F(ManagerTest, ClearSwapAndContainerLookup) {
  EXPECT_EQ(manager->GetContainer(1), bar);
  EXPECT_EQ(manager->GetContainer(2), sheet);
  EXPECT_EQ(manager->GetContainer(3), nullptr);
  TAA_CellObject* a = Place(2, 4, 5, 1);
  TAA_CellObject* b = Place(1, 2, 0, 2);
  // The cells trade container, column and row: a takes the bar and column 2, b takes the sheet
  // with column 4 and row 5.
  manager->SwapCells(a, b);
  EXPECT_EQ(a->Parent(), bar);
  EXPECT_EQ(a->ContainerKind(), 1);
  EXPECT_EQ(a->GridX(), 2);
  EXPECT_EQ(b->Parent(), sheet);
  EXPECT_EQ(b->GridX(), 4);
  EXPECT_EQ(b->GridY(), 5);
  EXPECT_EQ(b->Top(), 5 * 112);
  manager->NewCell(3);  // not placed: survives clearing
  manager->ClearCells();
  EXPECT_EQ(manager->GetCellCount(), 1);
  EXPECT_TRUE(sheet->Cells().empty());
  EXPECT_TRUE(bar->Cells().empty());

  // A container that goes leaves its cells without parent.
  TAA_CellObject* c = Place(2, 0, 0);
  // The sheet is the scroll area's widget and is destroyed with it, so both pointers are cleared.
  // The box also leaves its parent's list of children, so TearDown does not delete it twice.
  delete box;
  box = nullptr;
  sheet = nullptr;
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(manager->GetContainer(2), nullptr);
  c->SetGridX(5);  // ignored layout
  EXPECT_EQ(c->GridX(), 5);
}

// The anchor depends on nothing but the arguments, so these cases need no window or manager.
TEST(LabelAnchors, OffsetOrigins) {
  struct Case {
    TAA_OffsetOrigin origin;
    QSize label;
    int gridX, inputPipe;
    QPoint anchor;
  };
  const QSize any(30, 14);
  // The two ooComment cases differ in label size and column yet share an anchor. ooTopLeftLeft
  // moves left only from a column beyond the first: 0 in column 0, -21 in column 3. ooCenter
  // halves the space left over: (150 - 30) / 2 = 60 and (112 - 14) / 2 = 49.
  const Case cases[] = {
      {ooComment, any, 0, 0, {112, 70}},  // 3 x 150 / 4 = 112.5 -> 112
      {ooComment, {90, 40}, 5, 0, {112, 70}},
      {ooTopRight, any, 0, 0, {90, 4}},
      {ooTopLeftLeft, any, 0, 0, {0, 4}},
      {ooTopLeftLeft, any, 3, 0, {-21, 4}},  // 150 / 7 = 21.4
      {ooInputPipe, any, 0, 3, {90, 98}},    // as ooBottomRight
      {ooInputPipe, any, 0, 4, {4, 4}},      // as ooTopLeft
      {ooInputPipe, any, 0, 0, {0, 0}},
      {ooCenter, {30, 14}, 0, 0, {60, 49}},
      {ooBottom, any, 0, 0, {60, 98}},
      {ooAboveAboveBottom, any, 0, 0, {60, 75}},  // 112 - 28 - 9 (9.33)
      {ooTopTopLeft, any, 0, 0, {4, -4}},
      {ooMiddleUpLeft, any, 0, 0, {10, 32}},  // [56 - 14 - 10.18] = 32
      {ooBottomBottomRight, {30, 15}, 0, 0, {90, 104}},  // 112 - [7.5] = 112 - 8
      {ooBelowTopLeft, any, 0, 0, {12, 8}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OffsetOriginAnchor(c.origin, QSize(150, 112), c.label, c.gridX, c.inputPipe), c.anchor)
        << "origin " << c.origin;
}

TEST_F(ManagerTest, LabelsArePulledInOnTheRightAndBottomOnly) {
  // Exactly four columns and three rows, so a cell in column 3 touches the right edge of the
  // sheet.
  sheet->resize(600, 336);
  TAA_CellObject* right = Place(2, 3, 0);
  TAA_Label* label = right->GetLabel(0);
  label->OffsetOrigin = ooTopRight;
  label->SetValue(QStringLiteral("A rather long reference text"));
  // The zoom is 1 here, so the offset and its zoomed form hold the same number. They are set
  // together because nothing recalculates the zoomed one before UpdatePosition.
  label->XOffset = label->XOffsetZoomed = 40;
  label->UpdatePosition(true);
  EXPECT_EQ(label->Left() + label->Width(), 600);
  label->YOffset = label->YOffsetZoomed = 400;
  label->UpdatePosition(true);
  EXPECT_EQ(label->Top() + label->Height(), 336);

  TAA_CellObject* left = Place(2, 0, 0);
  TAA_Label* l2 = left->GetLabel(0);
  l2->SetValue(QStringLiteral("x"));
  l2->OffsetOrigin = ooTopLeft;
  l2->XOffset = l2->XOffsetZoomed = -50;
  l2->UpdatePosition(true);
  // The anchor of ooTopLeft is 4 pixels in, and the offset of -50 is kept in full.
  EXPECT_EQ(l2->Left(), 4 - 50);  // sticks out on the left
}

TEST_F(ManagerTest, ALabelNotShownOnTheBarComesBackAtItsOffsets) {
  TAA_CellObject* cell = Place(2, 1, 1);
  TAA_Label* label = cell->GetLabel(0);
  label->SetValue(QStringLiteral("5.0 m"));
  label->OffsetOrigin = ooTopLeft;
  label->XOffset = label->XOffsetZoomed = 12;
  label->UpdatePosition(true);
  EXPECT_EQ(label->Parent(), sheet);
  const QPoint before = label->Bounds().topLeft();
  // ShowOnBar has not been set for this label, so on the bar it has no parent.
  cell->SetContainerKind(1);
  EXPECT_EQ(label->Parent(), nullptr);
  cell->SetContainerKind(2);
  // The bar forces its cells into row 0, so the row has to be set again before the places can be
  // compared.
  cell->SetGridY(1);
  EXPECT_EQ(label->Parent(), sheet);
  EXPECT_EQ(label->Bounds().topLeft(), before);

  TAA_Label* shown = cell->GetLabel(1);
  shown->ShowOnBar = true;
  shown->SetValue(QStringLiteral("REF"));
  cell->SetContainerKind(1);
  EXPECT_EQ(shown->Parent(), bar);
}

TEST_F(ManagerTest, AFramedLabelIsFramedInBlackWhateverItsTextColour) {
  TAA_CellObject* cell = Place(2, 1, 1);
  TAA_Label* label = cell->GetLabel(10);
  label->OffsetOrigin = ooComment;
  label->ShowRect = true;
  // A colour other than black, so a frame drawn in the text's colour would fail.
  label->FontColor = QColor(189, 39, 46);
  label->SetValue(QStringLiteral("Check the drain"));
  QImage image(label->Bounds().size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The block ends the painter before the pixels are read.
    QPainter p(&image);
    label->Paint(p, 1.0);
  }
  const int w = image.width(), h = image.height();
  // The middle of each of the four sides is probed.
  for (const QPoint at : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
    EXPECT_EQ(image.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
}

TEST_F(ManagerTest, TabOrderReadsRowsOfFiftyPixels) {
  // Puts a label at a chosen spot: its place is the cell's corner plus the anchor (4, 4) plus the
  // offsets. For a that is left 2 x 150 + 4 = 304 and top 4 + 96 = 100; for c, top 112 + 4 + 84 =
  // 200.
  auto makeLabel = [this](int column, int row, int x, int y, const char* text) {
    TAA_CellObject* cell = Place(2, column, row);
    TAA_Label* l = cell->GetLabel(0);
    l->SetValue(QString::fromLatin1(text));
    l->OffsetOrigin = ooTopLeft;
    l->XOffset = l->XOffsetZoomed = x;
    l->YOffset = l->YOffsetZoomed = y;
    l->UpdatePosition(true);
    return l;
  };
  // Tops 100 and 140 are one row: left first. Tops 140 and 200: the upper one first.
  TAA_Label* a = makeLabel(2, 0, 0, 96, "a");  // top 100, left 304
  TAA_Label* b = makeLabel(1, 0, 0, 136, "b");  // top 140, left 154
  TAA_Label* c = makeLabel(0, 1, 0, 84, "c");   // top 200, left 4
  // The tops are asserted first, since the expected order only means something if the labels
  // really stand there.
  ASSERT_EQ(a->Top(), 100);
  ASSERT_EQ(b->Top(), 140);
  ASSERT_EQ(c->Top(), 200);
  TAA_Label* readOnly = makeLabel(3, 0, 0, 0, "ro");
  // At top 4 this label would come first if it counted; read-only labels are left out of the tab
  // order.
  readOnly->AA_ReadOnly = true;
  const TAA_LabelList order = manager->TabOrder();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], b);
  EXPECT_EQ(order[1], a);
  EXPECT_EQ(order[2], c);
}

}  // namespace
}  // namespace qvtest
