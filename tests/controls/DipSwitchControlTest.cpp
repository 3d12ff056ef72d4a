// The data-aware switch bank on the offscreen platform: it shows the bound value text, writes
// a click or a drag back to the value text and the position field, refuses nothing silently,
// stays display-only without a position field, and shows each record's bank in a record grid.
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "controls/ui/AA_DipSwitch.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {

// Three records and a control bound to the value text only. A test that wants to edit must name
// the position field itself; without it the control is display-only. A value text reads
// "switches,style,position": "8,0,5" is a row of eight at position 5, where switch n stands for
// bit n - 1, so switches 1 and 3 are ON.
class DipSwitchControl : public ::testing::Test {
 protected:
  void SetUp() override {
    table = std::make_unique<TMemTable>();
    table->FieldDefs().Add("DW_ID", ftInteger);
    table->FieldDefs().Add("NBSWITCHPOS", ftString, 20);
    table->FieldDefs().Add("DS_POSITION", ftInteger);
    table->CreateTable();
    // Text and position field agree in every record. In "64,4,37" the position is decimal: tens
    // switch 3 and the dial at 7.
    for (auto [id, value, position] : {std::tuple{1, "8,0,5", 5}, {2, "4,2,1", 1}, {3, "64,4,37", 37}}) {
      table->Append();
      table->FieldByName("DW_ID")->SetAsInteger(id);
      table->FieldByName("NBSWITCHPOS")->SetAsString(value);
      table->FieldByName("DS_POSITION")->SetAsInteger(position);
      table->Post();
    }
    // The appends leave the cursor on record 3; the tests start from record 1.
    table->First();
    source = std::make_unique<TDataSource>();
    source->SetDataSet(table.get());
    form = std::make_unique<QWidget>();
    form->resize(420, 320);
    control = new TAA_DipSwitch(form.get());
    control->setGeometry(10, 10, 220, 90);
    control->SetDataSource(source.get());
    control->SetDataField("NBSWITCHPOS");
    form->show();
  }
  // Users go before what they use: the form with its control, then the source, then the table. The
  // form owns the control, so the plain pointer is dead after the first line.
  void TearDown() override {
    form.reset();
    source.reset();
    table.reset();
  }
  QString Value() const { return table->FieldByName("NBSWITCHPOS")->AsString(); }
  int Position() const { return table->FieldByName("DS_POSITION")->AsInteger(); }
  // Upper (ON) knob of DIP row switch k (from 0) on the control's own picture.
  static bool KnobUp(const QImage& image, QPoint origin, int k) {
    // Slots are 16 pixels apart, the first centred on x = 35: for k = 2 this reads (67, 8) from
    // the origin. A dark pixel there is the filled upper half.
    return qGray(image.pixel(origin.x() + 35 + 16 * k, origin.y() + 8)) < 128;
  }
  // Writes a picture only when QV_TEST_PICTURES names a folder; the checks do not depend on it.
  void Save(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
    if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
  // Points to click in the control's own coordinates: the upper half of a slot turns its switch
  // ON, the lower half OFF. Upper(1) is (51, 6).
  static QPoint Upper(int k) { return {35 + 16 * k, 6}; }
  static QPoint Lower(int k) { return {35 + 16 * k, 19}; }

  std::unique_ptr<TMemTable> table;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<QWidget> form;
  TAA_DipSwitch* control = nullptr;
};

}  // namespace

TEST_F(DipSwitchControl, ShowsTheBoundValue) {
  const QImage image = control->grab().toImage();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(KnobUp(image, {}, k), k == 0 || k == 2) << "switch " << k + 1;
  EXPECT_EQ(control->NumberOfDipSwitch(), 8);
  // Nothing tells the control to reload: the move to "4,2,1" must reach it through the data
  // source.
  table->Next();
  QCoreApplication::processEvents();
  EXPECT_EQ(control->NumberOfDipSwitch(), 4);
  EXPECT_EQ(control->SwitchStyle(), TSwitchStyle::ssDipSwitch3);
  Save(control, "dipswitch-control.png");
}

TEST_F(DipSwitchControl, ClickAndDragWriteBothFields) {
  control->SetDataField_Position("DS_POSITION");
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Upper(1));  // switch 2 ON
  // The click itself puts the table into edit state; the test never calls Edit.
  EXPECT_EQ(table->State(), dsEdit);
  // Switch 2 is bit 1: 5 + 2 = 7. Turning switch 1 OFF below then leaves 6.
  EXPECT_EQ(Value(), QStringLiteral("8,0,7"));
  EXPECT_EQ(Position(), 7);
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Lower(0));  // switch 1 OFF
  EXPECT_EQ(Value(), QStringLiteral("8,0,6"));
  EXPECT_EQ(Position(), 6);

  // A drag along the upper halves turns on every switch it passes.
  QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, Upper(3));
  // With the press on switch 4, the drag adds 8 + 16 + 32 + 64 + 128 = 248 to the 6 already there,
  // which gives 254.
  for (int k = 4; k < 8; ++k) QTest::mouseMove(control, Upper(k));
  QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, Upper(7));
  EXPECT_EQ(Value(), QStringLiteral("8,0,254"));
  EXPECT_EQ(Position(), 254);
  table->Post();
  const QImage image = control->grab().toImage();
  // 254 lacks only bit 0, so switch 1 alone is down.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(KnobUp(image, {}, k), k != 0) << "switch " << k + 1;
}

TEST_F(DipSwitchControl, ADragOverHandlerIsToldButCannotRefuseTheControlsOwnDrag) {
  control->SetDataField_Position("DS_POSITION");
  QList<QPoint> told;
  // A plain click already counts as a drag over one point. The handler hears of it once, and its
  // refusal has no effect on the value.
  control->OnDragOver = [&](QObject* sender, QPoint at, bool& accept) {
    EXPECT_EQ(sender, control);
    told << at;
    accept = false;
  };
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Upper(1));
  EXPECT_EQ(told, QList<QPoint>{Upper(1)});
  EXPECT_EQ(Value(), QStringLiteral("8,0,7"));
  EXPECT_EQ(Position(), 7);
}

TEST_F(DipSwitchControl, RotaryBanksFollowTheDial) {
  control->SetDataField_Position("DS_POSITION");
  table->Last();  // "64,4,37"
  QCoreApplication::processEvents();
  // At this style the dial's centre is (165, 35), so the point lies straight below it, half a turn
  // from 0: units 5. The tens stay, and 37 becomes 35.
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, {165, 60});  // below the dial's centre: units 5
  EXPECT_EQ(Value(), QStringLiteral("64,4,35"));
  // One tens switch is ON at a time: switch 5 replaces switch 3, the units stay at 5, and 35
  // becomes 55.
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Upper(4));  // tens switch 5
  EXPECT_EQ(Value(), QStringLiteral("64,4,55"));
  EXPECT_EQ(Position(), 55);
}

// No position field is named here, so press, drag and release must not even open the record for
// editing.
TEST_F(DipSwitchControl, DisplayOnlyIgnoresTheMouse) {
  const QImage before = control->grab().toImage();
  QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, Upper(1));
  QTest::mouseMove(control, Upper(4));
  QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, Upper(4));
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Value(), QStringLiteral("8,0,5"));
  EXPECT_EQ(control->grab().toImage(), before);
}

TEST_F(DipSwitchControl, RefusedEditChangesNothing) {
  control->SetDataField_Position("DS_POSITION");
  quint32 asked = 0;
  int calls = 0;
  // Asked with the position the click would give, 5 + 2 = 7, before anything is written. After a
  // refusal both fields, the control's own position and its picture must be as they were.
  control->OnChangeSwitch = [&](QObject* sender, quint32 position, bool& accept) {
    EXPECT_EQ(sender, control);
    asked = position;
    ++calls;
    accept = false;
  };
  const QImage before = control->grab().toImage();
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Upper(1));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asked, 7u);
  EXPECT_EQ(Value(), QStringLiteral("8,0,5"));
  EXPECT_EQ(Position(), 5);
  EXPECT_EQ(control->Position(), 5);
  EXPECT_EQ(control->grab().toImage(), before);
  // A click that changes no switch asks nothing.
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Upper(0));
  EXPECT_EQ(calls, 1);
}

TEST_F(DipSwitchControl, ReadOnlyFieldKeepsItsBank) {
  control->SetDataField_Position("DS_POSITION");
  // Only the value text is read-only; the position field could still be written, yet the click
  // must not start an edit.
  table->FieldByName("NBSWITCHPOS")->SetReadOnly(true);
  const QImage before = control->grab().toImage();
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, Upper(1));
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Value(), QStringLiteral("8,0,5"));
  EXPECT_EQ(control->grab().toImage(), before);
}

TEST_F(DipSwitchControl, RecordGridShowsEachRecordsBank) {
  auto* grid = new TDbHdrCtrlGrid(form.get());
  grid->setGeometry(10, 110, 300, 200);
  grid->SetPanelHeight(60);
  // Both colours are white because KnobUp takes any dark pixel for a knob; a dark background on
  // the selected row would mislead it.
  grid->SetColor(Qt::white);
  grid->SetSelectedColor(Qt::white);
  grid->SetDataSource(source.get());
  // Made without a parent or a data source of its own: the records reach it through the grid.
  auto* bank = new TAA_DipSwitch;
  bank->setGeometry(4, 4, 220, 50);
  bank->SetDataField("NBSWITCHPOS");
  grid->InsertControl(bank);
  grid->show();
  QCoreApplication::processEvents();
  const QImage image = grid->grab().toImage();
  Save(grid, "dipswitch-record-grid.png");
  // Record 1 "8,0,5", record 2 "4,2,1" (slides: no row knobs up), record 3 "64,4,37" (tens switch 3).
  const std::vector<std::vector<bool>> up = {{true, false, true, false}, {false, false, false, false},
                                             {false, false, true, false}};
  for (int row = 0; row < 3; ++row) {
    // The added (4, 4) is the bank's place in its panel, as set by setGeometry above; change both
    // together.
    const QPoint origin = grid->SlotRect(row).topLeft() + QPoint(4, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(KnobUp(image, origin, k), up[row][k]) << "row " << row << " switch " << k + 1;
  }
}

// The grid paints every record's copy with the one control: an edit after another row was
// painted still starts from the current record's own bank.
TEST_F(DipSwitchControl, EditingInARecordGridAfterAnotherRowWasPaintedKeepsTheRecordsBank) {
  auto* grid = new TDbHdrCtrlGrid(form.get());
  grid->setGeometry(10, 110, 300, 200);
  grid->SetPanelHeight(60);
  grid->SetDataSource(source.get());
  auto* bank = new TAA_DipSwitch;
  bank->setGeometry(4, 4, 220, 50);
  bank->SetDataField("NBSWITCHPOS");
  bank->SetDataField_Position("DS_POSITION");
  grid->InsertControl(bank);
  grid->show();
  table->First();  // record 1: "8,0,5"
  QCoreApplication::processEvents();
  QTest::mouseClick(bank, Qt::LeftButton, Qt::NoModifier, Upper(1));  // switch 2 ON
  EXPECT_EQ(Value(), "8,0,7");
  // Makes the shared control paint "64,4,37" just before the next click. If that bank stayed in
  // it, switch 4 would be taken as a tens switch and give 47.
  grid->grab(grid->SlotRect(2));  // record 3's copy painted by the same control
  QTest::mouseClick(bank, Qt::LeftButton, Qt::NoModifier, Upper(3));  // switch 4 ON
  // Starts from record 1's 7 and adds bit 3: 7 + 8 = 15.
  EXPECT_EQ(Value(), "8,0,15");
  EXPECT_EQ(Position(), 15);
}
