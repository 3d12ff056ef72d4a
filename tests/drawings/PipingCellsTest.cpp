// The cells of a piping drawing: the glyph and picture chosen per item type and pipes, the look
// of the twelve labels, and a drawing built on a real user database with its texts, visibility,
// header chains, press-fitted headers and the sheet painted offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>

#include "Comp/AA_Fonctions.h"
#include "canvas/AA_Label.h"
#include "drawings/uPipingCellRules.h"
#include "app/uManager.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

// A pipe set is a mask with one bit per direction: 1 north, 2 east, 3 south, 4 west. An input is
// the plain direction number, so in the cases below input 3 and output S mean the same side.
constexpr TPipeSet NPipingCells = PipeBit(1), E = PipeBit(2), S = PipeBit(3), W = PipeBit(4);

// chain is the cell's place in a row of joined headers, 0 for the first. Of the four numbers at
// the end at most one is set, namely the one for the item's own type.
struct GlyphCase {
  int type, input;
  TPipeSet outputs;
  int chain;
  const char* resource;
  int valve, multikit, header, stopper;
};

TEST(PipingCellGlyphs, EveryItemTypeAndPipeFormChoosesItsGlyph) {
  // Different glyph numbers can share a resource: valves 1 and 3 both use VALVE_NORTH_SOUTH. A
  // multikit fed from the north with E | W | S gets the same glyph as with E | S. A header fed
  // from the west takes 2 at the head of a chain, 3 further on, and 4 further on without an east
  // outlet.
  const GlyphCase cases[] = {
      {0, 1, 0, 0, "VALVE_NORTH_SOUTH", 1, 0, 0, 0},  {0, 2, 0, 0, "VALVE_EAST_WEST", 2, 0, 0, 0},
      {0, 3, NPipingCells, 0, "VALVE_NORTH_SOUTH", 3, 0, 0, 0},  {0, 4, 0, 0, "VALVE_EAST_WEST", 4, 0, 0, 0},
      {2, 1, E | S, 0, "MK_NORTH_EAST", 0, 1, 0, 0},  {2, 1, W | S, 0, "MK_NORTH_WEST", 0, 2, 0, 0},
      {2, 1, E | W, 0, "MK_NORTH_EAST_WEST", 0, 3, 0, 0}, {2, 1, E | W | S, 0, "MK_NORTH_EAST", 0, 1, 0, 0},
      {2, 2, NPipingCells | W, 0, "MK_EAST_NORTH", 0, 4, 0, 0},  {2, 2, S | W, 0, "MK_EAST_SOUTH", 0, 5, 0, 0},
      {2, 2, NPipingCells | S, 0, "MK_EAST_NORTH_SOUTH", 0, 6, 0, 0}, {2, 3, E | NPipingCells, 0, "MK_SOUTH_EAST", 0, 7, 0, 0},
      {2, 3, W | NPipingCells, 0, "MK_SOUTH_WEST", 0, 8, 0, 0},  {2, 3, E | W, 0, "MK_SOUTH_EAST_WEST", 0, 9, 0, 0},
      {2, 4, NPipingCells | E, 0, "MK_WEST_NORTH", 0, 10, 0, 0}, {2, 4, S | E, 0, "MK_WEST_SOUTH", 0, 11, 0, 0},
      {2, 4, NPipingCells | S, 0, "MK_WEST_NORTH_SOUTH", 0, 12, 0, 0},
      {3, 1, S | E, 0, "HEADER_FIRST_NORTH", 0, 0, 1, 0}, {3, 1, S | E, 2, "HEADER_MIDDLE_NORTH", 0, 0, 1, 0},
      {3, 4, S | E, 0, "HEADER_FIRST_WEST", 0, 0, 2, 0},  {3, 4, S | E, 1, "HEADER_MIDDLE", 0, 0, 3, 0},
      {3, 4, S, 3, "HEADER_END", 0, 0, 4, 0},
      {9, 1, 0, 0, "STOPPER_NORTH", 0, 0, 0, 1},  {9, 2, 0, 0, "STOPPER_EAST", 0, 0, 0, 2},
      {10, 3, 0, 0, "STOPPER_SOUTH", 0, 0, 0, 3}, {10, 4, 0, 0, "STOPPER_WEST", 0, 0, 0, 4},
      // No glyph: no input, a header fed from the east or south, pipes and units.
      {2, 0, E | S, 0, "", 0, 0, 0, 0}, {3, 2, S, 0, "", 0, 0, 0, 0}, {3, 3, NPipingCells, 1, "", 0, 0, 0, 0},
      {1, 1, S, 0, "", 0, 0, 0, 0},     {4, 1, S, 0, "", 0, 0, 0, 0}, {6, 1, 0, 0, "", 0, 0, 0, 0},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " input " << c.input << " outputs " << int(c.outputs));
    const TCellGlyphChoice g = ChooseCellGlyph(c.type, c.input, c.outputs, c.chain);
    EXPECT_EQ(g.Resource, QString::fromLatin1(c.resource));
    EXPECT_EQ(g.Valve, c.valve);
    EXPECT_EQ(g.Multikit, c.multikit);
    EXPECT_EQ(g.Header, c.header);
    EXPECT_EQ(g.Stopper, c.stopper);
    // Every named resource has a picture; no name has none.
    EXPECT_EQ(CellGlyphPicture(g.Resource).isNull(), g.Resource.isEmpty());
  }
  EXPECT_TRUE(CellGlyphPicture("NO_SUCH_GLYPH").isNull());
}

// The optional fields separate two answers: a value is set on the label, none leaves what the
// label has. An empty family means that the font is left alone altogether.
struct LookCase {
  const char* what;
  int label, type, container, drawingType, input;
  TPipeSet outputs;
  bool pressFitted, threePipes;
  std::optional<TAA_OffsetOrigin> origin;
  const char* family;
  int size;
  std::optional<QColor> color;  // none: the label keeps its colour
  std::optional<bool> bold, underline;  // none: the label keeps its style
};

TEST(PipingCellLabels, FontColourAndAnchorFollowTheItemAndItsPipes) {
  const QColor red(189, 39, 46), blue(Qt::blue), black(Qt::black);
  const std::optional<QColor> none;
  const std::optional<bool> keep;
  // Container 1 is the bar. In drawing type 1 a unit's reference and description are bold; in type
  // 3 the reference is plain and the description underlined. A multikit fed from the north has its
  // reference at the upper right with outlets W | S and at the upper left with E | W.
  // Press-fitted, the reference has size 8 instead of 10.
  const LookCase cases[] = {
      {"bar caption", 0, 2, 1, 1, 0, 0, false, false, ooTop, "", 8, black, false, false},
      {"unit fed from the south", 0, 6, 2, 1, 3, 0, false, false, ooBelowTop, "Arial", 8, red, true, false},
      {"unit in a regulation drawing", 0, 6, 2, 3, 1, 0, false, false, ooBottom, "Arial", 8, red, false, false},
      {"central station", 0, 8, 2, 1, 0, 0, false, false, ooBottom, "Arial", 8, red, true, false},
      {"multikit from the north turning west", 0, 2, 2, 1, 1, W | S, false, false, ooMiddleUpRight, "Arial", 10,
       blue, true, false},
      {"multikit from the north, tee", 0, 2, 2, 1, 1, E | W, false, false, ooMiddleUpLeft, "Arial", 10, blue, true,
       false},
      {"multikit from the south turning west", 0, 2, 2, 1, 3, W | NPipingCells, false, false, ooMiddleDownRight, "Arial", 10,
       blue, true, false},
      {"press-fitted multikit", 0, 2, 2, 1, 4, NPipingCells | S, true, false, ooMiddleDownRight, "Arial", 8, blue, true, false},
      {"header", 0, 3, 2, 1, 4, S, false, false, ooMiddleUpLeft, "Arial", 10, blue, true, false},
      {"outdoor unit feeding north", 0, 5, 2, 1, 0, NPipingCells, false, false, ooBottom, "Arial", 8, red, true, false},
      {"outdoor unit feeding south", 0, 5, 2, 1, 0, S, false, false, ooTop, "Arial", 8, red, true, false},
      {"unit description", 1, 6, 2, 1, 1, 0, false, false, ooAboveBottom, "Arial", 8, red, true, false},
      {"unit description, other drawing", 1, 6, 2, 3, 3, 0, false, false, ooTop, "Arial", 8, red, false, true},
      {"box from the north to the south", 1, 4, 2, 1, 1, S, false, false, ooAboveBottomRight, "Arial", 8, red, true,
       true},
      {"box from the west, outputs south", 1, 4, 2, 1, 4, S, false, false, ooTopRight, "Arial", 8, red, true, true},
      {"available HP from the east", 1, 10, 2, 1, 2, 0, false, false, ooAboveAboveBottom, "Arial", 8, red, true,
       false},
      {"multikit from the east, three pipes", 2, 2, 2, 1, 2, NPipingCells | S, false, true, ooMiddleUpRight, "Arial", 8, none,
       keep, keep},
      {"multikit from the east, two pipes", 5, 2, 2, 1, 2, NPipingCells | S, false, false, ooMiddleUpRightRight, "Arial", 8,
       blue, true, false},
      {"liquid size of a unit from the west", 4, 6, 2, 1, 4, 0, false, false, ooTopLeft, "Arial", 8,
       QColor(0, 192, 64), true, false},
      {"high-pressure size of a header", 6, 3, 2, 1, 3, 0, false, true, ooBottomRight, "Arial", 8, QColor(209, 26, 26),
       true, false},
      {"outdoor unit address", 7, 5, 2, 3, 0, S, false, false, ooBelowTopRight, "Arial", 8, none, true, false},
      {"multikit address keeps the anchor", 8, 2, 2, 3, 1, S, false, false, std::nullopt, "Arial", 8, none, keep,
       keep},
      {"accessories", 9, 6, 2, 3, 1, 0, false, false, ooTopRight, "", 8, none, keep, keep},
      {"comment", 10, 6, 2, 1, 1, 0, false, false, ooComment, "Tahoma", 8, none, keep, keep},
      // What the Part does not name the label keeps: the colours a calculation gave it.
      {"placeholder reference", 0, 0, 2, 1, 1, 0, false, false, ooBottom, "Arial", 8, none, keep, keep},
      {"stopper reference", 0, 9, 2, 1, 1, 0, false, false, ooBottom, "Arial", 8, none, keep, keep},
      {"outdoor unit description", 1, 5, 2, 1, 0, S, false, false, ooBelowTop, "Arial", 8, none, keep, keep},
      {"pipe height of a unit", 3, 6, 2, 1, 1, 0, false, false, ooTopTopRight, "Arial", 8, none, keep, keep},
      {"unit address", 8, 6, 2, 3, 1, 0, false, false, ooBelowTopRight, "Arial", 8, none, true, false},
      {"unit information", 11, 6, 2, 1, 1, 0, false, false, ooComment, "Tahoma", 8, none, keep, keep},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    TLabelLookInput in;
    in.Label = c.label;
    in.ItemType = c.type;
    in.ContainerKind = c.container;
    in.DrawingType = c.drawingType;
    in.Input = c.input;
    in.Outputs = c.outputs;
    in.PressFitted = c.pressFitted;
    in.ThreePipes = c.threePipes;
    const TLabelLook l = PipingLabelLook(in);
    EXPECT_EQ(l.Origin, c.origin);
    EXPECT_EQ(l.Family, QString::fromLatin1(c.family));
    // The bar caption and the accessories have no family, so the size and colour in their rows are
    // not compared.
    if (l.Family.isEmpty()) continue;  // font left as it is
    EXPECT_EQ(l.Size, c.size);
    EXPECT_EQ(l.Color, c.color);
    EXPECT_EQ(l.Bold, c.bold);
    EXPECT_EQ(l.Underline, c.underline);
  }
}

class PipingCellsTest : public DrawingDocumentTest {
 protected:
  // The cell of the first row of the kind (or of DI_ID id).
  TAA_CellObject* cellOf(TDrawingObject& view, const char* column, const QVariant& value) {
    // Locating moves the document's cursor, and some tests read fields of the found row right
    // after the call. The row's FI_BOOKMARK leads to the cell. Without a matching row the answer
    // is null, hence the ASSERT_TRUE that follows many of the calls.
    TMemTable* t = view.Document().Items();
    if (!t->Locate(column, value)) return nullptr;
    return view.CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger());
  }
  // Edits the row alone; the tests refresh or rebuild afterwards to see the new values in the
  // cells. ASSERT_TRUE needs a void function, and its failure leaves setItem, not the test that
  // called it.
  static void setItem(TDrawingDocument& doc, int id, const QHash<QString, QVariant>& values) {
    TMemTable* t = doc.Items();
    ASSERT_TRUE(t->Locate("DI_ID", id));
    t->Edit();
    for (auto it = values.cbegin(); it != values.cend(); ++it) t->FieldByName(it.key())->SetValue(it.value());
    t->Post();
  }
};

TEST_F(PipingCellsTest, ABuiltDrawingShowsEachItemsLabels) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  ASSERT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();

  // The palette's templates carry their item type; the multikit shows its name, the pipe none.
  ASSERT_EQ(page.bar.Cells().size(), 4u);
  // Templates on the bar are searched by item type, which is their data value. The unit's cell on
  // the sheet has a data number too, but there it is the base of the label groups checked below.
  TAA_CellObject* kitTemplate = page.manager.FindCellByData(ikMultikit);
  ASSERT_TRUE(kitTemplate);
  EXPECT_EQ(kitTemplate->Label(0)->Value(), ItemKinds()[ikMultikit].Caption);
  EXPECT_TRUE(kitTemplate->Label(0)->Visible);
  EXPECT_TRUE(kitTemplate->Label(0)->ShowOnBar);
  TAA_CellObject* pipeTemplate = page.manager.FindCellByData(ikPipe);
  ASSERT_TRUE(pipeTemplate);
  EXPECT_TRUE(pipeTemplate->Label(0)->Value().isEmpty());

  // An indoor unit: its reference in red, its description, the default length "1" after "L:",
  // an empty comment as a framed box, no electrical addresses in a piping drawing.
  TAA_CellObject* unit = cellOf(docView, "IS_ID", 1);
  ASSERT_TRUE(unit);
  // The label groups are numbered from this value: +1 for the reference, +2 for a pipe size, +3
  // for an address and +5 for the information.
  const int data = unit->Data.toInt();
  EXPECT_EQ(unit->Label(0)->FontColor, QColor(189, 39, 46));
  EXPECT_TRUE(unit->Label(0)->FontBold());
  EXPECT_EQ(unit->Label(0)->FontFamily(), "Arial");
  EXPECT_EQ(unit->Label(1)->Caption(), "Office");
  EXPECT_TRUE(unit->Label(1)->Visible);
  EXPECT_EQ(unit->Label(2)->Value(), "1");
  EXPECT_EQ(unit->Label(2)->Caption(), "L:1");
  EXPECT_TRUE(unit->Label(2)->Visible);
  EXPECT_FALSE(unit->Label(2)->AA_ReadOnly);
  EXPECT_TRUE(unit->Label(0)->AA_ReadOnly);
  EXPECT_FALSE(unit->Label(6)->Visible);  // units have no high-pressure gas pipe
  EXPECT_FALSE(unit->Label(7)->Visible);
  EXPECT_FALSE(unit->Label(8)->Visible);
  EXPECT_FALSE(unit->Label(9)->Visible);
  EXPECT_TRUE(unit->Label(10)->ShowRect);
  EXPECT_EQ(unit->Label(10)->Caption(), QString(16, ' ') + "\n" + QString(16, ' '));
  EXPECT_EQ(unit->Label(10)->OffsetOrigin, ooComment);
  EXPECT_EQ(unit->Label(0)->AA_Group, data + 1);
  EXPECT_EQ(unit->Label(5)->AA_Group, data + 2);
  EXPECT_EQ(unit->Label(8)->AA_Group, data + 3);
  EXPECT_EQ(unit->Label(11)->AA_Group, data + 5);
  // The default length reached the row.
  EXPECT_DOUBLE_EQ(doc.Items()->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 1.0);

  // The outdoor unit never shows a pipe length or, here, its address.
  TAA_CellObject* outdoor = cellOf(docView, "DI_TYPE", ikOutdoorUnit);
  ASSERT_TRUE(outdoor);
  EXPECT_FALSE(outdoor->Label(2)->Visible);
  EXPECT_FALSE(outdoor->Label(3)->Visible);
  EXPECT_FALSE(outdoor->Label(7)->Visible);
  EXPECT_TRUE(outdoor->Label(0)->Visible);
  EXPECT_FALSE(outdoor->GetPictureBitmap().isNull());

  // A multikit: its glyph from its pipes, the picture of that glyph, its size labels in a row.
  TAA_CellObject* kit = cellOf(docView, "DI_TYPE", ikMultikit);
  ASSERT_TRUE(kit);
  // The expected glyph comes from the cell's own pipes through the same chooser, so this checks
  // that the cell took the chooser's answer. The choice itself is covered by the glyph table test
  // above.
  const TCellGlyphChoice glyph = ChooseCellGlyph(ikMultikit, kit->InputPipe(), kit->OutputPipes(), 0);
  ASSERT_FALSE(glyph.Resource.isEmpty());
  EXPECT_EQ(kit->BranchGlyph, glyph.Multikit);
  EXPECT_FALSE(kit->GetPictureBitmap().isNull());
  EXPECT_EQ(kit->Label(0)->FontColor, QColor(Qt::blue));
  EXPECT_FALSE(unit->Label(1)->FontUnderline());  // bold instead in a piping drawing
  EXPECT_FALSE(kit->Label(1)->Visible);
}

TEST_F(PipingCellsTest, ARefreshKeepsTheColoursTheCalculationGaveTheLabels) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  TAA_CellObject* unit = cellOf(docView, "IS_ID", 1);
  ASSERT_TRUE(unit);
  // As a run leaves them: a broken length rule in red bold, the farthest unit's information in
  // green, a liquid size raised by the length rule in light green.
  const QColor red(255, 0, 0), green(0, 128, 0), lightGreen(128, 255, 128);
  for (int i : {2, 3}) {
    unit->GetLabel(i)->FontColor = red;
    unit->GetLabel(i)->SetFontBold(true);
  }
  unit->GetLabel(11)->FontColor = green;
  unit->GetLabel(4)->FontColor = lightGreen;

  // Another display unit refreshes every label; what the labels' rules do not set stays.
  docView.SetDiameterDisplay(docView.DiameterDisplay() == 0 ? 1 : 0);
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(unit->Label(i)->FontColor, red);
    EXPECT_TRUE(unit->Label(i)->FontBold());
  }
  EXPECT_EQ(unit->Label(11)->FontColor, green);
  EXPECT_EQ(unit->Label(4)->FontColor, lightGreen);
  // What they set is set again.
  EXPECT_EQ(unit->Label(0)->FontColor, QColor(189, 39, 46));
  EXPECT_TRUE(unit->Label(0)->FontBold());
  EXPECT_EQ(unit->Label(5)->FontColor, QColor(Qt::blue));
}

TEST_F(PipingCellsTest, TheOutdoorUnitDroppedOnAnItemMovesTheDrawingAndLeavesThatItemsLabels) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  // Drawing 1: OU 2 - pipe 3 - K4 - ...; the kit's reference moved by hand and its length hidden.
  setItem(doc, 4, {{"DI_REFERENCE_X", 37}, {"DI_REFERENCE_Y", 5}, {"DI_PIPING_LENGTH_VISIBLE", 0}});
  TAA_CellObject* outdoor = cellOf(docView, "DI_ID", 2);
  TAA_CellObject* kit = cellOf(docView, "DI_ID", 4);
  ASSERT_TRUE(outdoor && kit);
  // Brings the cell in line with the edited row, so the length is already hidden before the drop
  // and a drop that resets labels would show.
  docView.RefreshCellLabels(kit, ikMultikit, false, 2);
  // The distance from the outdoor unit to the kit, taken before the drop. The outdoor unit goes to
  // the kit's place and the tree shifts by the same step: with the unit at 2,1 and the kit at 2,3
  // the step is 0,2 and the kit ends at 2,5.
  const QPoint step(kit->GridX() - outdoor->GridX(), kit->GridY() - outdoor->GridY());

  // Onto the kit: no exchange, the whole tree moves by the same step.
  ASSERT_TRUE(docView.CanAcceptDrop(outdoor, kit));
  const QPoint kitPlace(kit->GridX(), kit->GridY());
  ASSERT_TRUE(docView.DropCell(outdoor, kit));
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", 4));
  EXPECT_EQ(QPoint(t->FieldByName("DI_X")->AsInteger(), t->FieldByName("DI_Y")->AsInteger()), kitPlace + step);
  EXPECT_EQ(t->FieldByName("DI_REFERENCE_X")->AsInteger(), 37);
  EXPECT_EQ(t->FieldByName("DI_REFERENCE_Y")->AsInteger(), 5);
  EXPECT_EQ(t->FieldByName("DI_PIPING_LENGTH_VISIBLE")->AsInteger(), 0);
  EXPECT_FALSE(kit->Label(2)->Visible);
}

TEST_F(PipingCellsTest, SizesStandInARowAndEmptySizesLoseTheirPrefix) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  TMemTable* t = doc.Items();
  // The unit is found by IS_ID and addressed by DI_ID from here on, since setItem looks rows up by
  // DI_ID.
  ASSERT_TRUE(t->Locate("IS_ID", 1));
  const int unitId = t->FieldByName("DI_ID")->AsInteger();
  setItem(doc, unitId,
          {{"DI_LP_GAZ_PIPE_SIZE", "12.7"}, {"DI_LIQUID_PIPE_SIZE", "6.35"}, {"DI_LP_GAZ_PIPE_SIZE_X", 7},
           {"DI_PIPING_LENGTH_X", 4}});
  TAA_CellObject* unit = cellOf(docView, "DI_ID", unitId);
  ASSERT_TRUE(unit);
  docView.RefreshCellLabels(unit, ikIndoorUnit, false, 2);
  // Gas size first, then (no high-pressure size) the liquid size right of it.
  EXPECT_FALSE(unit->Label(5)->Value().isEmpty());
  // Value and prefix are both empty; a prefix left alone would take room and push the liquid size
  // to the right.
  EXPECT_TRUE(unit->Label(6)->Value().isEmpty());
  EXPECT_TRUE(unit->Label(6)->Prefix().isEmpty());
  // Each size starts where the one before it ends. With the gas size at 7 and, say, 30 wide, the
  // high-pressure label stands at 37; being empty it takes no room, so the liquid size stands at
  // 37 too. Widths are rounded half to even, 30.5 to 30, and a check with another rounding could
  // be one pixel off.
  EXPECT_EQ(unit->Label(5)->XOffset, 7);
  EXPECT_EQ(unit->Label(6)->XOffset, 7 + static_cast<int>(RoundHalfEven(unit->Label(5)->Width())));
  EXPECT_EQ(unit->Label(4)->XOffset, unit->Label(6)->XOffset);
  EXPECT_EQ(unit->Label(4)->Prefix(), LabelKinds()[4].Prefix);
  EXPECT_EQ(unit->Label(3)->XOffset, 4 + static_cast<int>(RoundHalfEven(unit->Label(2)->Width())));

  // Reset: offsets back to their defaults, the row posted with them.
  docView.RefreshCellLabels(unit, ikIndoorUnit, true, 2);
  ASSERT_TRUE(t->Locate("DI_ID", unitId));
  EXPECT_EQ(t->FieldByName("DI_LP_GAZ_PIPE_SIZE_X")->AsInteger(), 0);
  // A negative font height is turned positive and one is added: -11 gives 12. The gas size then
  // goes to 2 * 12 - 20 = 4 and the length to 12 - 20 = -8, one line height above it.
  const int h = doc.FontHeight < 0 ? -doc.FontHeight + 1 : doc.FontHeight;
  EXPECT_EQ(t->FieldByName("DI_LP_GAZ_PIPE_SIZE_Y")->AsInteger(), 2 * h - 20);
  EXPECT_EQ(unit->Label(5)->XOffset, 0);
  EXPECT_EQ(unit->Label(2)->YOffset, h - 20);
}

// The sizes on a cell read with the desktop's decimal separator, whether the row's stored sizes or
// a run's results put them there; the row keeps them with ".".
TEST_F(PipingCellsTest, SizesReadWithTheDesktopsDecimalSeparator) {
  const int displayUnit = Manager->DisplayUnit;
  // Runs on any way out of the test, a failed ASSERT included, so that the display unit of the
  // shared Manager does not leak into other tests.
  const auto restore = qScopeGuard([displayUnit] { Manager->DisplayUnit = displayUnit; });
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    // Each pass starts in unit 0, because the pass before ended with the switch to inches.
    Manager->DisplayUnit = 0;
    const bool comma = QString::fromLatin1(name) != "en_US";
    Page page;
    TDrawingObject docView;
    TDrawingDocument& doc = docView.Document();
    docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    doc.Deactivate();
    TMemTable* t = doc.Items();
    ASSERT_TRUE(t->Locate("IS_ID", 1));
    const int unitId = t->FieldByName("DI_ID")->AsInteger();
    setItem(doc, unitId, {{"DI_LP_GAZ_PIPE_SIZE", "15.88"}, {"DI_LIQUID_PIPE_SIZE", "9.52"}});
    TAA_CellObject* unit = cellOf(docView, "DI_ID", unitId);
    ASSERT_TRUE(unit);
    docView.RefreshCellLabels(unit, ikIndoorUnit, false, 2);
    EXPECT_EQ(unit->Label(4)->Value(), comma ? "9,52" : "9.52");
    EXPECT_EQ(unit->Label(5)->Value(), comma ? "15,88" : "15.88");

    // A run's sizes.
    TSectionRow row;
    row.Id = unitId;
    row.Kind = ikIndoorUnit;
    // The liquid and the low-pressure gas size are filled in and no high-pressure one, so label 6
    // is expected to stay empty.
    row.Liquid = 6.35;
    row.GasLp = 12.7;
    ASSERT_TRUE(t->Locate("DI_ID", unitId));
    doc.ApplyItemResult(&row, false);
    EXPECT_EQ(unit->Label(4)->Value(), comma ? "6,35" : "6.35");
    EXPECT_EQ(unit->Label(5)->Value(), comma ? "12,7" : "12.7");
    EXPECT_TRUE(unit->Label(6)->Value().isEmpty());
    ASSERT_TRUE(t->Locate("DI_ID", unitId));
    EXPECT_EQ(t->FieldByName("DI_LIQUID_PIPE_SIZE")->AsString(), "6.35");

    // In inches nothing changes.
    docView.SetDiameterDisplay(1);
    // An inch is 25.4 mm, so 6.35 is 1/4 and 12.7 is 1/2. Fractions hold no decimal separator and
    // read the same in each locale.
    EXPECT_EQ(unit->Label(4)->Value(), "1/4\"");
    EXPECT_EQ(unit->Label(5)->Value(), "1/2\"");
  }
}

TEST_F(PipingCellsTest, AnEmptyAddressHidesButAnEmptyDescriptionStays) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("IS_ID", 2));
  const int unitId = t->FieldByName("DI_ID")->AsInteger();
  // Both addresses are marked visible, so the second can be hidden for no other reason than its
  // empty text. The description is empty too and must still show.
  setItem(doc, unitId,
          {{"DI_E_ADDRESS_1", "5"}, {"DI_E_ADDRESS_2", ""}, {"DI_E_ADDRESS_1_VISIBLE", 1}, {"DI_E_ADDRESS_2_VISIBLE", 1},
           {"DI_DESCRIPTION", ""}, {"DI_DESCRIPTION_VISIBLE", 1}});
  TAA_CellObject* unit = cellOf(docView, "DI_ID", unitId);
  ASSERT_TRUE(unit);
  // The regulation drawing's view of the same row shows the addresses.
  doc.DrawingType = 3;
  docView.RefreshCellLabels(unit, ikIndoorUnit, false, 2);
  EXPECT_TRUE(unit->Label(7)->Visible);
  EXPECT_EQ(unit->Label(7)->Caption(), LabelKinds()[7].Prefix + "5" + LabelKinds()[7].Suffix);
  EXPECT_FALSE(unit->Label(8)->Visible);
  EXPECT_EQ(unit->Label(8)->Prefix(), LabelKinds()[7].Prefix);  // a unit's second address reads like its first
  EXPECT_TRUE(unit->Label(1)->Visible);
  EXPECT_TRUE(unit->Label(1)->FontUnderline());
  EXPECT_FALSE(unit->Label(2)->Visible);  // no pipe lengths outside the piping drawing
}

TEST_F(PipingCellsTest, APipeKeepsItsLengthAndAHeaderChainHidesItsSecondHeader) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  // Drawing 1: OU 2 - pipe 3 - K4 - (IU 5, K6 - (IU 7, IU 8)); the pipe's length is entered.
  EnterLengths(doc, 20);
  doc.UseHeaders = true;
  // The first header is fed from the north and goes on east and south; the second is fed from the
  // west and has a south outlet only, which makes it the end of the chain.
  setItem(doc, 4, {{"DI_TYPE", ikHeader}, {"DI_CODE", "RZH-4H1"}, {"DI_DATAS", "IP(1)OP(2~3)"}});
  setItem(doc, 6, {{"DI_TYPE", ikHeader}, {"DI_CODE", "RZH-4H1"}, {"DI_DATAS", "IP(4)OP(3)"}});
  setItem(doc, 3, {{"DI_DATAS", "IP(1)OP(3)"}});
  // The places in the header chain and the glyphs follow from the rows, so the edits above have to
  // be in place before this rebuild.
  docView.BuildPipingCells();

  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", 3));
  EXPECT_DOUBLE_EQ(t->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 20.0);
  TAA_CellObject* pipe = cellOf(docView, "DI_ID", 3);
  ASSERT_TRUE(pipe);
  // The pipe's row has a length of 20, but its twelve labels stay without a value.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(pipe->Label(i)->Value().isEmpty()) << i;

  TAA_CellObject* first = cellOf(docView, "DI_ID", 4);
  TAA_CellObject* second = cellOf(docView, "DI_ID", 6);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->HeaderIndex, 0);
  EXPECT_EQ(first->HeaderGlyph, 1);  // HEADER_FIRST_NORTH
  EXPECT_TRUE(first->Label(0)->Visible);
  EXPECT_GT(second->HeaderIndex, 0);
  EXPECT_EQ(second->HeaderGlyph, 4);  // HEADER_END: fed from the west, no east outlet
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(second->Label(i)->Visible) << i;
  // Hidden does not mean unset: the height of the second header is still filled with 0.
  EXPECT_EQ(second->Label(3)->Value(), "0");
}

TEST_F(PipingCellsTest, APressFittedHeaderOfMoreThanFourOutletsIsMadeOfMultikitsWithOneWarning) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  // Warnings from loading are dropped, so the count below is that of the rebuild.
  services.Warnings.clear();
  doc.UseHeaders = true;
  doc.PressFitted = true;
  // DI_MULTIKIT starts at 0 in both rows, so the 1 found afterwards comes from the rebuild. Two
  // headers are converted and still a single warning is given.
  setItem(doc, 4, {{"DI_TYPE", ikHeader}, {"DI_CODE", "RZH-6H1"}, {"DI_MULTIKIT", 0}});
  setItem(doc, 6, {{"DI_TYPE", ikHeader}, {"DI_CODE", "RZH-8H1"}, {"DI_MULTIKIT", 0}});
  docView.BuildPipingCells();
  EXPECT_EQ(services.Warnings.size(), 1);
  EXPECT_EQ(cellOf(docView, "DI_ID", 4)->Multikit, 1);
  EXPECT_EQ(cellOf(docView, "DI_ID", 6)->Multikit, 1);
  ASSERT_TRUE(doc.Items()->Locate("DI_ID", 4));
  EXPECT_EQ(doc.Items()->FieldByName("DI_MULTIKIT")->AsInteger(), 1);
}

TEST_F(PipingCellsTest, EachMultikitRowStoresItsOwnGlyphPicture) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  // Opening writes every row back; the second multikit then turns east and is written back again.
  for (const char* second : {"", "IP(2)OP(3~4)"}) {
    if (*second) {
      setItem(doc, 6, {{"DI_DATAS", second}});
      docView.BuildPipingCells();
    } else {
      docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
      doc.Deactivate();
    }
    QList<QByteArray> stored;
    for (int id : {4, 6}) {
      TAA_CellObject* kit = cellOf(docView, "DI_ID", id);
      ASSERT_TRUE(kit && doc.Items()->Locate("DI_ID", id));
      stored << doc.Items()->FieldByName("DI_PICTURE")->AsBytes();
      // QImage compares unequal when the formats differ, and decoding the stored bytes may give
      // another format, hence the conversion.
      EXPECT_EQ(QImage::fromData(stored.last()).convertToFormat(QImage::Format_RGB888), kit->GetPictureBitmap())
          << id << " " << second;
    }
    // The stored bytes must be equal exactly when the pictures are. A row that got the other kit's
    // picture breaks this as soon as the two glyphs differ.
    EXPECT_EQ(stored[0] == stored[1], cellOf(docView, "DI_ID", 4)->GetPictureBitmap() ==
                                          cellOf(docView, "DI_ID", 6)->GetPictureBitmap());
  }
}

TEST_F(PipingCellsTest, PipesTakeTheirColourExceptTheExcludedDirections) {
  Page page;
  TAA_CellObject* cell = page.manager.NewCell(11);
  cell->SetInputPipe(1);
  cell->SetOutputPipes(E | S);
  TDrawingObject docView;
  // The mask names the directions to leave out. The cell has pipes in 1, 2 and 3: 1 and 2 turn
  // red, 3 is excluded, and 4 has no pipe, so its colour stays invalid as well.
  docView.ColorCellPipes(cell, S, Qt::red);
  ASSERT_TRUE(cell->PipeColors());
  EXPECT_EQ((*cell->PipeColors())[1], QColor(Qt::red));
  EXPECT_EQ((*cell->PipeColors())[2], QColor(Qt::red));
  EXPECT_FALSE((*cell->PipeColors())[3].isValid());
  EXPECT_FALSE((*cell->PipeColors())[4].isValid());
}

TEST_F(PipingCellsTest, TheSheetPaintsItsCellsGlyphsAndLabels) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  page.sheet.PaintLocked = false;
  QImage shot(900, 700, QImage::Format_RGB32);
  shot.fill(Qt::white);
  page.sheet.render(&shot, QPoint(), QRegion(0, 0, 900, 700));
  // With QV_KEEP_PDF set the picture is also saved into the folder it names, to look at; the
  // checks do not depend on it.
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) shot.save(qEnvironmentVariable("QV_KEEP_PDF") + "/piping_cells.png");
  // The multikit's glyph is drawn in black inside its cell, and its blue reference beside it.
  TAA_CellObject* kit = cellOf(docView, "DI_TYPE", ikMultikit);
  ASSERT_TRUE(kit);
  // Clipped to the picture, because pixel() is not valid outside it.
  const QRect r = kit->Bounds().intersected(shot.rect());
  // Counts pixels instead of comparing whole pictures, so small differences in fonts or smoothing
  // do not matter.
  int dark = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(shot.pixel(x, y)) < 60) ++dark;
  EXPECT_GT(dark, 20);
  int blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Loose limits also catch smoothed edges of the blue text. The count runs over the whole
      // picture, since the reference stands beside the cell and not inside it.
      if (c.blue() > 180 && c.red() < 80 && c.green() < 80) ++blue;
    }
  EXPECT_GT(blue, 50);
}

}  // namespace
}  // namespace qvtest
