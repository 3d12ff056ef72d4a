// The header-control record grid: one real panel on the current record, the other records
// painted from it, keys, mouse and scroll bars, and header sections bound to panel controls.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <set>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "platform/data/TDataSet.h"
#include "tests/Comp_dbcontrols/DbControlsFixture.h"

namespace {

class GridTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    form->resize(460, 420);
    grid = new TDbHdrCtrlGrid(form.get());
    grid->setObjectName("DbHdrCtrlGrid_People");
    grid->setGeometry(10, 10, 400, 250);
    grid->SetBorderSingle(false);
    grid->SetPanelHeight(60);
    grid->SetColor(QColor(237, 240, 240));
    grid->SetSelectedColor(QColor(255, 250, 205));
    grid->OnPaintPanel = [this](TDbHdrCtrlGrid* g, int index) {
      painted.insert(index);
      g->Canvas()->drawText(QRect(190, 8, 100, 20), Qt::AlignLeft, QStringLiteral("#%1 %2").arg(F("ID")->AsString(), F("COUNTRY")->DisplayText()));
    };
    after = new QLineEdit(form.get());
    after->setGeometry(10, 300, 100, 24);
  }
  // Two edits and a check box on the panel.
  void AddControls() {
    name = new TAA_DBEdit;
    name->setObjectName("AA_DBEdit_Name");
    name->setGeometry(8, 6, 170, 24);
    name->SetDataField("NAME");
    grid->InsertControl(name);
    flag = new TAA_DBEdit;
    flag->setObjectName("AA_DBEdit_Flag");
    flag->setGeometry(8, 32, 60, 24);
    flag->SetDataField("FLAG");
    grid->InsertControl(flag);
    active = new TAA_DBCheckBox;
    active->setText("Active");
    active->setGeometry(190, 32, 80, 24);
    active->SetDataField("ACTIVE");
    grid->InsertControl(active);
  }
  QPoint SlotPoint(int row, int x = 280) const { return QPoint(x, grid->SlotRect(row).top() + 40); }
  void Save(const QString& name) {
    const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
    if (!dir.isEmpty()) form->grab().save(QDir(dir).filePath(name));
  }

  TDbHdrCtrlGrid* grid = nullptr;
  TAA_DBEdit* name = nullptr;
  TAA_DBEdit* flag = nullptr;
  TAA_DBCheckBox* active = nullptr;
  QLineEdit* after = nullptr;
  std::set<int> painted;
};

TEST_F(GridTest, PanelCountAndHeightLimits) {
  struct Case {
    int height, panelHeight, panels;
  } cases[] = {{250, 125, 2}, {249, 125, 1}, {250, 60, 4}, {30, 60, 1}};
  for (const Case& c : cases) {
    grid->resize(400, c.height);
    grid->SetPanelHeight(c.panelHeight);
    EXPECT_EQ(grid->PanelCount(), c.panels) << c.height << " / " << c.panelHeight;
    EXPECT_EQ(grid->DataLink()->BufferCount(), c.panels);
  }
  grid->SetPanelHeight(0);
  EXPECT_EQ(grid->PanelHeight(), 1);
  grid->SetPanelHeight(70000);
  EXPECT_EQ(grid->PanelHeight(), 65535);
  // SelectedColor follows Color until it is set to another colour.
  TDbHdrCtrlGrid fresh;
  fresh.SetColor(Qt::white);
  EXPECT_EQ(fresh.SelectedColor(), QColor(Qt::white));
  fresh.SetSelectedColor(Qt::yellow);
  fresh.SetColor(Qt::gray);
  EXPECT_EQ(fresh.SelectedColor(), QColor(Qt::yellow));
  EXPECT_EQ(fresh.size(), QSize(320, 120));
  EXPECT_EQ(fresh.PanelHeight(), 25);
}

TEST_F(GridTest, InactiveSourceShowsEmptyFramesOnly) {
  AddControls();
  ShowForm();
  EXPECT_FALSE(grid->Panel()->isVisible());
  EXPECT_EQ(grid->VerticalScrollBar()->minimum(), 0);
  EXPECT_EQ(grid->VerticalScrollBar()->maximum(), 4);
  grid->grab();
  EXPECT_TRUE(painted.empty());
  grid->SetDataSource(source.get());
  people->Close();
  EXPECT_FALSE(grid->Panel()->isVisible());
  EXPECT_EQ(grid->RecordCount(), 0);
}

// The bar over records 1 .. count with a page of the panels leaves nothing to scroll with one
// record or none, so it takes no room then; a source without record numbers keeps its 0..4 bar.
TEST_F(GridTest, TheRecordBarShowsOnlyWhenThereIsARecordToScrollTo) {
  AddControls();
  grid->SetDataSource(source.get());
  ShowForm();
  const int full = grid->width();
  struct Case {
    int records;
    bool bar;
  };
  for (const Case& c : {Case{3, true}, Case{1, false}, Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.records);
    people->First();
    while (people->RecordCount() > c.records) people->Delete();
    while (people->RecordCount() < c.records) AppendRow(people.get(), {9, "Dan", QVariant(), 0, false, QVariant(), "FR"});
    QApplication::processEvents();
    EXPECT_EQ(grid->VerticalScrollBar()->isVisible(), c.bar);
    const int right = grid->ClientRect().right() + 1;
    EXPECT_EQ(right, c.bar ? full - grid->VerticalScrollBar()->width() : full);
  }
}

TEST_F(GridTest, ThreeRecordsInFiveSlotsLeaveTwoEmptyFrames) {
  grid->resize(400, 300);
  AddControls();
  grid->SetDataSource(source.get());
  ShowForm();
  EXPECT_EQ(grid->PanelCount(), 5);
  EXPECT_EQ(grid->RecordCount(), 3);
  EXPECT_TRUE(grid->Panel()->isVisible());
  EXPECT_EQ(grid->Panel()->geometry(), grid->SlotRect(0));
  EXPECT_EQ(grid->VerticalScrollBar()->minimum(), 1);
  EXPECT_EQ(grid->VerticalScrollBar()->maximum(), 3);
  EXPECT_EQ(grid->VerticalScrollBar()->pageStep(), 5);
  painted.clear();
  const QImage image = grid->grab().toImage();
  Save("record-grid-three-records.png");
  EXPECT_EQ(painted, (std::set<int>{0, 1, 2}));
  // Other records are painted from the panel with their own values; empty slots are frames.
  EXPECT_EQ(image.pixelColor(SlotPoint(3)), QColor(237, 240, 240));
  EXPECT_EQ(image.pixelColor(SlotPoint(0)), QColor(255, 250, 205));
  EXPECT_EQ(image.pixelColor(SlotPoint(1)), QColor(237, 240, 240));
  EXPECT_EQ(name->text(), "Alice");  // the real panel is back on the current record
}

TEST_F(GridTest, FollowsTheCurrentRecordBothWays) {
  AddControls();
  grid->SetDataSource(source.get());
  ShowForm();
  people->Next();
  EXPECT_EQ(grid->PanelIndex(), 1);
  EXPECT_EQ(grid->Panel()->geometry(), grid->SlotRect(1));
  EXPECT_EQ(name->text(), "Bob");
  EXPECT_EQ(grid->VerticalScrollBar()->value(), 2);
  Click(grid, SlotPoint(2));
  EXPECT_EQ(people->RecNo(), 3);
  EXPECT_EQ(name->text(), "Carol");
  EXPECT_TRUE(grid->hasFocus());
  // A click on another card's control moves the record and hands the press to the control.
  Click(grid, grid->SlotRect(0).topLeft() + QPoint(20, 12));
  EXPECT_EQ(people->RecNo(), 1);
  EXPECT_TRUE(name->hasFocus());
  // The wheel and the keys.
  QTest::keyClick(grid, Qt::Key_End);
  EXPECT_EQ(people->RecNo(), 3);
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(people->RecNo(), 2);
  QTest::keyClick(grid, Qt::Key_Home);
  EXPECT_EQ(people->RecNo(), 1);
}

TEST_F(GridTest, KeepsTheCurrentCardsEditsWhenScrolled) {
  AddControls();
  grid->SetDataSource(source.get());
  ShowForm();
  Click(name);
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClicks(name, " Smith");
  EXPECT_EQ(people->State(), dsEdit);
  // The scroll bar moves to the next record: the edit is written and posted first.
  grid->VerticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(people->State(), dsBrowse);
  EXPECT_EQ(people->RecNo(), 2);
  EXPECT_EQ(name->text(), "Bob");
  people->First();
  EXPECT_EQ(F("NAME")->AsString(), "Alice Smith");
  people->Next();
  Save("record-grid-after-edit.png");
  // Escape while inserting cancels the new record and gives the focus back to the grid.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(people->State(), dsInsert);
  EXPECT_TRUE(name->hasFocus());
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(people->State(), dsBrowse);
  EXPECT_EQ(people->RecordCount(), 3);
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridTest, DownOnTheLastRecordAppendsOnlyWhenAllowed) {
  AddControls();
  grid->SetDataSource(source.get());
  ShowForm();
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    grid->SetAllowInsert(allow);
    people->Last();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(people->State(), allow ? dsInsert : dsBrowse);
    EXPECT_EQ(people->RecNo(), allow ? 4 : 3);
    people->Cancel();
  }
  // Ctrl+Delete deletes when allowed.
  grid->SetAllowDelete(false);
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(people->RecordCount(), 3);
  grid->SetAllowDelete(true);
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(people->RecordCount(), 2);
}

TEST_F(GridTest, TabWrapsToTheNextRecordAndEnterTogglesEditing) {
  AddControls();
  grid->SetDataSource(source.get());
  ShowForm();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_TRUE(name->hasFocus());
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_TRUE(flag->hasFocus());
  QTest::keyClick(flag, Qt::Key_Tab);
  EXPECT_TRUE(active->hasFocus());
  QTest::keyClick(active, Qt::Key_Tab);  // wraps: the next record's first control
  EXPECT_EQ(people->RecNo(), 2);
  EXPECT_TRUE(name->hasFocus());
  QTest::keyClick(name, Qt::Key_Backtab);  // back across the record
  EXPECT_EQ(people->RecNo(), 1);
  EXPECT_TRUE(active->hasFocus());
  QTest::keyClick(active, Qt::Key_F2);
  EXPECT_TRUE(grid->hasFocus());
  // The form's own Tab goes past the panel's controls, Shift+Tab back to the grid.
  QTest::keyClick(grid, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_TRUE(after->hasFocus());
  QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(people->RecNo(), 1);
}

TEST_F(GridTest, PageMovesKeepThePanelsInPlace) {
  for (int id = 4; id <= 10; ++id) AppendRow(people.get(), {id, QStringLiteral("P%1").arg(id)});
  grid->resize(400, 180);  // three panels
  grid->SetDataSource(source.get());
  ShowForm();
  people->First();
  ASSERT_EQ(grid->PanelCount(), 3);
  grid->MoveRecord(3, true);
  EXPECT_EQ(people->RecNo(), 4);
  EXPECT_EQ(grid->PanelIndex(), 0);
  grid->MoveRecord(1, true);
  EXPECT_EQ(people->RecNo(), 5);
  EXPECT_EQ(grid->PanelIndex(), 0);
  grid->MoveRecord(-2, true);
  EXPECT_EQ(people->RecNo(), 3);
  EXPECT_EQ(grid->PanelIndex(), 0);
  // Dropping the thumb goes to that record.
  QScrollBar* bar = grid->VerticalScrollBar();
  EXPECT_EQ(bar->maximum(), 10);
  bar->setSliderPosition(8);
  bar->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(people->RecNo(), 8);
}

TEST_F(GridTest, HeaderSectionsPlaceTheirControls) {
  AddControls();
  grid->SetDataSource(source.get());
  TdhcgHeader* header = grid->Headers()->Add();
  ASSERT_EQ(header->SectionCount(), 1);
  TdhcgSection* first = header->Section(0);
  TdhcgSection* second = header->AddSection();
  first->SetWidth(200);
  second->SetWidth(150);
  first->SetControl(name);
  EXPECT_EQ(first->Text(), "NAME");  // a section without text takes the field's name
  EXPECT_EQ(first->DisplayName(), "AA_DBEdit_Name (NAME)");
  EXPECT_EQ(name->x(), -1);
  EXPECT_EQ(name->width(), 201);
  second->SetLeftMargin(4);
  second->SetControl(name);  // a control is bound to one section at a time
  EXPECT_EQ(first->Control(), nullptr);
  EXPECT_EQ(first->Text(), "NAME");
  EXPECT_EQ(name->geometry().left(), 204);
  EXPECT_EQ(name->width(), 146);
  EXPECT_EQ(grid->PanelWidth(), 350);
  EXPECT_GT(grid->HeaderHeight(), 0);
  EXPECT_EQ(grid->SlotRect(0).top(), grid->HeaderHeight());
  second->SetControl(nullptr);
  EXPECT_EQ(second->Text(), "");
  // A user resizing a section moves its control.
  second->SetControl(flag);
  int resized = 0;
  grid->OnHeaderResize = [&](TDbHdrCtrlGrid*, TdhcgHeader*, TdhcgSection* s) {
    if (s == second) ++resized;
  };
  header->HeaderControl()->resizeSection(0, 120);
  EXPECT_EQ(first->Width(), 120);
  EXPECT_EQ(flag->x(), 124);
  EXPECT_EQ(resized, 0);  // the first section changed
  header->HeaderControl()->resizeSection(1, 100);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(flag->width(), 96);
  ShowForm();
  Save("record-grid-headers.png");
  // An owner-drawn section is painted by its header item's handler, on its canvas.
  int draws = 0;
  header->OnDrawSection = [&](QHeaderView*, TdhcgSection* s, const QRect& r, bool) {
    if (s == second) ++draws;
    header->Canvas()->fillRect(r, Qt::red);
  };
  second->SetOwnerDraw(true);
  const QImage image = header->HeaderControl()->grab().toImage();
  EXPECT_GT(draws, 0);
  EXPECT_EQ(image.pixelColor(second->Left() + 10, 5), QColor(Qt::red));
  EXPECT_NE(image.pixelColor(10, 5), QColor(Qt::red));
}

TEST_F(GridTest, OnlyControlsThatPaintAsCopiesGoOnThePanel) {
  auto* button = new QPushButton("No");
  EXPECT_THROW(grid->InsertControl(button), EInvalidOperation);
  delete button;
  auto* label = new QLabel("Label");
  EXPECT_NO_THROW(grid->InsertControl(label));
  // The grid fixes its data source on the panel's controls.
  AddControls();
  grid->SetDataSource(source.get());
  EXPECT_EQ(name->DataSource(), source.get());
  TDataSource other;
  EXPECT_THROW(name->SetDataSource(&other), EDatabaseError);
  grid->RemoveControl(name);
  EXPECT_EQ(name->DataSource(), nullptr);
  delete name;
}

}  // namespace
