// Every product line of the catalogue through the drawing pages it reaches, in one project
// holding a calculated grouping of each: each page entered with NEXT, changed as a user
// changes it, left with NEXT and reached again with PREVIOUS; then the project is opened
// again. No page refuses to be left and every change is still there.
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uPDF.h"
#include "app/ui/uForm_Draw.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "documents/uRevisionBook.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uTypeTc.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uForm_Lokring_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "tests/drawing_steps/DrawingStepsFixture.h"
#include "tests/support/PdfTools.h"

namespace qvtest {
namespace {

constexpr int kEveryLineLimitMs = 30000;

// A grouping of each product line: its outdoor unit and its indoor units from the catalogue
// (a combination of the packaged lines), a change-over box where the line uses them.
struct TLine {
  const char* category;
  const char* outdoor;  // empty: the control bus has none
  const char* indoor;
  const char* type;
  int units;
  bool combination;
  const char* chBox;
};
const TLine kLines[] = {
    {"VRF2PKVL", "VRO-8KVL2", "KLD-2.0KVL3", "KLD", 2, false, nullptr},
    {"VRF3PKDM", "VRO-6KDM3", "KLD-2.0KVL3", "KLD", 2, false, "XB-6.0R1"},
    {"VRF2PKVRT", "VRO-8KVRT1E", "KLD-2.0KVL3", "KLD", 2, false, nullptr},
    {"VRF3PKVRT", "VRO-10KVRT3", "KLD-2.0KVL3", "KLD", 2, false, "XB-6.0R1"},
    {"VRF2PKVRTH", "VRO-10KVRTH2", "KLD-2.0KVL3", "KLD", 2, false, nullptr},
    {"VRF3PKVRTH", "VRO-10KVRTH3", "KLD-2.0KVL3", "KLD", 2, false, "XB-6.0R1"},
    {"VRF2PKZB", "VRO-4KZB1", "KLD-2.0KVL3", "KLD", 2, false, nullptr},
    {"TRELLIS", "", "VOR-502KVL", "VOR", 2, false, nullptr},
    {"WMB", "WCO-5WMB1", "WCI-2.5QJXW", "QJX", 2, true, nullptr},
    {"XOJ", "XCO-10XOJ1", "XCI-5.0ZQDX", "ZQD1", 2, true, nullptr},
    {"OXK", "OCO-12OXK1", "OCI-6.0ZQDO", "ZQD1", 2, true, nullptr},
    {"KELDA", "KEO-4KE1", "KEI-2.0QJXE", "QJX", 2, true, nullptr},
    {"MULTI", "RVO-40VUQ2", "RAI-20VUM1ZB1", "VUM1", 2, true, nullptr},
    {"MONO", "RVO-25VUNZB1", "RAI-25VUM1ZB1", "VUM1", 1, true, nullptr},
    {"QJ", "QCO-4QJ1", "QCI-2.0QJ1C", "QJX", 2, true, nullptr},
    {"DAVREL", "DCO-4DV1", "DCI-2.0DVD", "ZQDM", 2, true, nullptr},
    {"BRAVENTOL", "BCO-5BV1", "BCI-2.5BVC", "QJX", 2, true, nullptr},
    {"KELDA_VRF", "KVO-4KDV1", "KLD-2.0KVL3", "KLD", 2, false, nullptr},
    {"KORVALENTIS", "KRO-6KR1", "KRI-3.0KRW", "KNS2", 2, true, nullptr},
    {"BRAVENTOLS", "BSO-4BS1", "BSI-2.0BSC", "QJX", 2, true, nullptr},
    {"WMB_VRF", "WVO-8WMV1", "KLD-2.0KVL3", "KLD", 2, false, nullptr},
};
constexpr int kFirstGroup = 11;

// What the walk did on a line's pages, checked again once the project is opened anew.
struct TWalked {
  QString category;
  int group = 0;
  int pipingUnit = 0;  // the item whose length was typed (0: no piping page)
  double length = 0;
  int controlUnit = 0;  // the unit moved on the control-system drawing
  double x = 0, y = 0;
  bool comment = false;  // its comment box shown
  bool done = false;     // the walk went through
  bool split = false;    // its piping drawing is a split system's
  QStringList pages;
};

class EveryLineDrawingPagesTest : public DrawingStepsTest {
 protected:
  EveryLineDrawingPagesTest() {
    extraSql << "UPDATE SELECTION SET SE_SELECTION_TCS = 2047 WHERE SE_ID = 1";
    int group = kFirstGroup, line = 100;
    for (const TLine& l : kLines) {
      extraSql << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
                                 "VALUES (%1, '%2', '%3', %1, 1)")
                      .arg(group)
                      .arg(QLatin1String(l.category), QLatin1String(l.outdoor))
               << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'Room %2', %3)")
                      .arg(group)
                      .arg(QLatin1String(l.category))
                      .arg(l.units)
               << QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_USE_LOKRING, "
                                 "DR_CONNECTOR_TYPE, DR_QUANTITATIVE) VALUES (%1, %1, 'DRAWING %2', 1, 0, 0, 0, 1)")
                      .arg(group)
                      .arg(QLatin1String(l.category));
      for (int u = 0; u < l.units; ++u)
        extraSql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                                   "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE, IS_COMBINATION_GROUP, "
                                   "IS_CHBOX_GROUP, IS_CH_CODE) VALUES (%1, %2, %2, '%3', '%4', '%5', %6, 1, %7, %8, %9)")
                        .arg(++line)
                        .arg(group)
                        .arg(QLatin1String(l.type), QLatin1String(l.indoor), QLatin1String(l.category))
                        .arg(l.combination ? 2 : 0)
                        .arg(l.combination ? QStringLiteral("1") : QStringLiteral("NULL"))
                        .arg(l.chBox ? QStringLiteral("1") : QStringLiteral("NULL"))
                        .arg(l.chBox ? QStringLiteral("'%1'").arg(QLatin1String(l.chBox)) : QStringLiteral("NULL"));
      ++group;
    }
  }
  void TearDown() override {
    if (Form_Piping_Drawing) Form_Piping_Drawing->Drawing->Document().CalculationWork = nullptr;
    DrawingStepsTest::TearDown();
  }
  static bool idle(TDrawingDocument& doc) {
    return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive() && !doc.CalculationAgain && !doc.Busy();
  }
  TForm_Main* current() const { return Form_Draw->CurrentPage.data(); }
  // The refusals said since the count was taken.
  QStringList refusalsSince(qsizetype from) const {
    QStringList said;
    for (qsizetype i = from; i < dialogs.size(); ++i)
      if (dialogs[i].contains("refused", Qt::CaseInsensitive)) said << dialogs[i];
    return said;
  }
  // The piping page after NEXT: past its entry message, its first run ended, the legend closed.
  bool settlePipingPage() {
    TForm_Piping_Drawing* page = Form_Piping_Drawing;
    if (!page || current() != page) return false;
    if (!QTest::qWaitFor([&] { return page->MessageShown; }, kEveryLineLimitMs)) return false;
    delete Form_Piping_Drawing_Legend.data();
    return QTest::qWaitFor([&] { return idle(page->Drawing->Document()); }, kEveryLineLimitMs);
  }
  static int firstOfKind(TDrawingDocument& doc, int kind, bool onSheet) {
    TMemTable* t = doc.Items();
    int id = 0;
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("DI_TYPE")->AsInteger() == kind &&
          (!onSheet || doc.Bit8 || t->FieldByName("DI_TARGET")->AsInteger() == 2) &&
          (id == 0 || t->FieldByName("DI_ID")->AsInteger() < id))
        id = t->FieldByName("DI_ID")->AsInteger();
    return id;
  }
  // The item whose length is typed: a unit on the sheet, else (units of a change-over box line
  // wait beside it) the first box, kit or pipe laid out.
  static int lengthItem(TDrawingDocument& doc) {
    for (int kind : {ikIndoorUnit, ikChBox, ikMultikit, ikPipe})
      if (const int id = firstOfKind(doc, kind, true)) return id;
    return 0;
  }
  static double lengthOf(TDrawingDocument& doc, int id) {
    TMemTable* t = doc.Items();
    return t->Locate("DI_ID", id) ? t->FieldByName("DI_PIPING_LENGTH")->AsFloat() : -1;
  }
  // A length typed for the unit: in its cell's length label on a cell drawing, in the
  // properties grid's length column on a split-system drawing.
  void typeLength(TForm_Piping_Drawing* page, int id, double length) {
    TDrawingDocument& doc = page->Drawing->Document();
    if (doc.Bit8) {
      TForm_Electrical_Drawing_2_Properties* grid = Form_Electrical_Drawing_2_Properties;
      ASSERT_TRUE(grid) << "the split system's properties grid opens with the page";
      TDataSet* rows = grid->DataSource_Data->DataSet();
      ASSERT_TRUE(rows && rows->Locate("DI_ID", id));
      rows->Edit();
      rows->FieldByName("FI_LENGTH")->SetAsFloat(length);
      rows->Post();
    } else {
      TMemTable* t = doc.Items();
      ASSERT_TRUE(t->Locate("DI_ID", id));
      TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(t->Bookmark().toInt());
      ASSERT_TRUE(cell);
      TAA_Label* label = cell->GetLabel(2);
      label->SetValue(QString::number(length));
      cell->LabelTextChanged(label, QString::number(length));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return qAbs(lengthOf(doc, id) - length) < 1e-4 && idle(doc); }, kEveryLineLimitMs));
  }
  static TGO_Entity* unitSymbol(int id) {
    if (!Form_Electrical_Drawing_2) return nullptr;
    for (TGO* o : Form_Electrical_Drawing_2->GOManager()->Objects)
      if (auto* e = dynamic_cast<TGO_Entity*>(o); e && o->Identifier == id && e->Kind != 19) return e;
    return nullptr;
  }
  // The unit dragged with the mouse on the control-system drawing.
  static void dragUnit(TForm_Electrical_Drawing_2* page, TGO_Entity* unit, QPoint by) {
    TGO_Painter* painter = page->GOPainter();
    painter->LayoutObjects();
    const QPoint at(unit->PixelX + unit->PixelWidth / 2, unit->PixelY + unit->PixelHeight / 2);
    QTest::mouseClick(painter, Qt::LeftButton, {}, at);
    QTest::mousePress(painter, Qt::LeftButton, {}, at);
    QTest::mouseMove(painter, at + by);
    QTest::mouseRelease(painter, Qt::LeftButton, {}, at + by);
  }
  // The unit to move: the first indoor unit drawn, else the first symbol of another unit.
  static int symbolToMove(TDrawingDocument& doc) {
    TMemTable* t = doc.Items();
    int other = 0;
    for (t->First(); !t->Eof(); t->Next()) {
      const int id = t->FieldByName("DI_ID")->AsInteger();
      if (!unitSymbol(id)) continue;
      if (t->FieldByName("DI_TYPE")->AsInteger() == ikIndoorUnit) return id;
      if (!other) other = id;
    }
    return other;
  }
  // A right click on the selected unit, then a click on its menu's comment entry.
  static bool toggleComment(TForm_Electrical_Drawing_2* page, TGO_Entity* unit) {
    TGO_Painter* painter = page->GOPainter();
    painter->LayoutObjects();
    const QPoint at(unit->PixelX + unit->PixelWidth / 2, unit->PixelY + unit->PixelHeight / 2);
    QTest::mouseClick(painter, Qt::RightButton, {}, at);
    QMenu* menu = painter->EntityMenu;
    if (!menu || !QTest::qWaitFor([&] { return menu->isVisible(); }, qvtest::kWaitCeilingMs) || menu->actions().isEmpty()) return false;
    const QRect r = menu->actionGeometry(menu->actions().first());
    QTest::mouseMove(menu, r.center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
    return true;
  }
  // The line's grouping and drawing chosen on the piping drawing menu, as the user clicks them.
  void chooseOnMenu(int group) {
    if (current() != Form_Piping_Drawing_Menu.data()) {
      ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
    }
    ASSERT_TRUE(DataModule_Selection->IBQ_Groups->Locate("GR_ID", group));
    QApplication::processEvents();
    ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", group));
    QApplication::processEvents();
  }
  void walk(const TLine& line, TWalked& w) {
    SCOPED_TRACE(line.category);
    chooseOnMenu(w.group);
    const bool bus = QLatin1String(line.category) == QLatin1String("TRELLIS");
    qsizetype said = dialogs.size();
    click(Form_Draw->AA_Button_Next);
    if (!bus) {
      // Piping drawing: a length typed for the first unit, then NEXT.
      ASSERT_TRUE(settlePipingPage()) << "not on the piping page";
      TForm_Piping_Drawing* piping = Form_Piping_Drawing;
      TDrawingDocument& doc = piping->Drawing->Document();
      w.split = doc.Bit8;
      w.pages << (doc.Bit8 ? "split-system piping" : "piping");
      w.pipingUnit = lengthItem(doc);
      ASSERT_NE(w.pipingUnit, 0) << "nothing laid out on the drawing";
      w.length = 17.5;
      typeLength(piping, w.pipingUnit, w.length);
      if (HasFatalFailure()) return;
      said = dialogs.size();
      click(Form_Draw->AA_Button_Next);
      EXPECT_TRUE(refusalsSince(said).isEmpty()) << refusalsSince(said).join(" | ").toStdString();
    }
    // Control system: a unit moved 40 and 30 pixels, then NEXT.
    ASSERT_EQ(current(), Form_Electrical_Drawing_2.data()) << "the page before was not left";
    w.pages << "control system";
    TForm_Electrical_Drawing_2* control = Form_Electrical_Drawing_2;
    w.controlUnit = symbolToMove(control->Document()->Document());
    TGO_Entity* unit = unitSymbol(w.controlUnit);
    ASSERT_TRUE(unit) << "no symbol for unit " << w.controlUnit;
    const double x = static_cast<double>(unit->X), y = static_cast<double>(unit->Y);
    dragUnit(control, unit, {40, 30});
    w.x = static_cast<double>(unit->X);
    w.y = static_cast<double>(unit->Y);
    ASSERT_GT(w.x, x);
    ASSERT_GT(w.y, y);
    // The moved unit's comment box shown (or hidden) by its menu.
    ASSERT_TRUE(unit->CommentBox);
    w.comment = !unit->CommentBox->Visible;
    ASSERT_TRUE(toggleComment(control, unit));
    ASSERT_EQ(unit->CommentBox->Visible, w.comment);
    said = dialogs.size();
    click(Form_Draw->AA_Button_Next);
    EXPECT_TRUE(refusalsSince(said).isEmpty()) << refusalsSince(said).join(" | ").toStdString();
    // Power supply: a report of what the drawing holds, nothing to change.
    ASSERT_EQ(current(), Form_Electrical_Drawing_1.data()) << "the control system was not left";
    w.pages << "power supply";
    EXPECT_GT(Form_Electrical_Drawing_1->kbmMemTable_Power_Supply->RecordCount(), 0);
    // Back with PREVIOUS through every page: the changes are there.
    click(Form_Draw->AA_Button_Previous);
    ASSERT_EQ(current(), Form_Electrical_Drawing_2.data());
    unit = unitSymbol(w.controlUnit);
    ASSERT_TRUE(unit);
    EXPECT_NEAR(double(unit->X), w.x, 1e-4) << "moved unit back on PREVIOUS";
    EXPECT_NEAR(double(unit->Y), w.y, 1e-4);
    EXPECT_EQ(unit->CommentBox && unit->CommentBox->Visible, w.comment);
    said = dialogs.size();
    click(Form_Draw->AA_Button_Previous);
    EXPECT_TRUE(refusalsSince(said).isEmpty()) << refusalsSince(said).join(" | ").toStdString();
    // A split system's PREVIOUS goes from the control system straight to the menu; its
    // drawing is entered again from there.
    if (w.split && current() == Form_Piping_Drawing_Menu.data()) {
      chooseOnMenu(w.group);
      click(Form_Draw->AA_Button_Next);
    }
    if (!bus) {
      ASSERT_TRUE(settlePipingPage()) << "PREVIOUS did not lead to the piping page";
      EXPECT_NEAR(lengthOf(Form_Piping_Drawing->Drawing->Document(), w.pipingUnit), w.length, 1e-4);
      said = dialogs.size();
      click(Form_Draw->AA_Button_Previous);
      EXPECT_TRUE(refusalsSince(said).isEmpty()) << refusalsSince(said).join(" | ").toStdString();
    }
    EXPECT_EQ(current(), Form_Piping_Drawing_Menu.data()) << "PREVIOUS ends on the piping drawing menu";
    w.done = true;
  }
};

TEST_F(EveryLineDrawingPagesTest, EveryLineLeavesEachDrawingPageAndKeepsWhatWasChanged) {
  openProject();
  QList<TWalked> walked;
  int group = kFirstGroup;
  for (const TLine& line : kLines) {
    TWalked w;
    w.category = QLatin1String(line.category);
    w.group = group++;
    walk(line, w);
    walked << w;
    // A line that stopped half-way: the next one starts again from the menu.
    if (!w.done && current() != Form_Piping_Drawing_Menu.data()) {
      delete Form_Piping_Drawing_Legend.data();
      Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false);
    }
  }
  // The project opened again: each change stored and shown again.
  ASSERT_EQ(current(), Form_Piping_Drawing_Menu.data());
  DataModule_Project->OpenProject(1);
  for (const TWalked& w : walked) {
    SCOPED_TRACE(w.category.toStdString());
    if (!w.done) continue;
    if (w.pipingUnit) {
      EXPECT_NEAR(committed(QStringLiteral("SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(w.pipingUnit))
                      .toDouble(),
                  w.length, 1e-4);
    }
    chooseOnMenu(w.group);
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Electrical_Drawing_2, Form_Piping_Drawing_Menu, true));
    TGO_Entity* unit = unitSymbol(w.controlUnit);
    ASSERT_TRUE(unit);
    // A split system's piping drawing, entered again after the control system, shares the
    // unit rows: leaving it must not take back what was moved here.
    EXPECT_NEAR(double(unit->X), w.x, 1e-4);
    EXPECT_NEAR(double(unit->Y), w.y, 1e-4);
    EXPECT_EQ(unit->CommentBox && unit->CommentBox->Visible, w.comment);
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false));
  }
  // The revision book, made once for every line: each grouping's piping drawing, control
  // system and power supply are in it.
  QTemporaryDir folder;
  const QString pdfDir = Manager->PDFDir;
  const TWordProcessorSettings word = WordProcessorSettings();
  QStringList shown;
  const auto restore = qScopeGuard([&] {
    Manager->PDFDir = pdfDir;
    WordProcessorSettings() = word;
    SetDocumentViewer({});
  });
  Manager->PDFDir = folder.path() + "/";
  WordProcessorSettings().Program = folder.path() + "/no-word-processor";
  SetDocumentViewer([&](const QString& f) { shown << f; });
  TRevisionBook book;
  book.RevisionId = 1;
  book.Options.PrinterManager = false;
  book.Producers[TBookDocument::ProductDescription] = [](TRevisionBook&, const TBookGrouping*) {};
  const QString file = book.Run();
  ASSERT_FALSE(file.isEmpty());
  for (const QString& failure : book.Failures)
    EXPECT_FALSE(failure.contains(book.Title(TBookDocument::PipingDrawing)) ||
                 failure.contains(book.Title(TBookDocument::ControlDrawing)))
        << failure.toStdString();
  // Each grouping's rows of the contents, in order: its drawings' first pages.
  QMap<QString, QMap<QString, int>> starts;  // grouping -> document title -> page
  QString grouping;
  for (const TContentsEntry& e : book.Contents) {
    if (e.GroupTitle) grouping = e.Title;
    else if (!grouping.isEmpty()) starts[grouping][e.Title] = e.Page;
  }
  const int pages = pdftools::Info(file, "Pages").toInt();
  for (const TWalked& w : walked) {
    SCOPED_TRACE(w.category.toStdString());
    if (!w.done) continue;
    QString key;
    for (const QString& g : starts.keys())
      if (g.contains(w.category) && (key.isEmpty() || g.size() < key.size())) key = g;
    ASSERT_FALSE(key.isEmpty()) << "the grouping is not in the book";
    const QMap<QString, int>& own = starts[key];
    EXPECT_TRUE(own.contains(book.Title(TBookDocument::ControlDrawing))) << QStringList(own.keys()).join(" | ").toStdString();
    EXPECT_TRUE(own.contains(book.Title(TBookDocument::PowerSupply))) << QStringList(own.keys()).join(" | ").toStdString();
    if (!w.pipingUnit) continue;
    const int first = own.value(book.Title(TBookDocument::PipingDrawing));
    ASSERT_GT(first, 0) << QStringList(own.keys()).join(" | ").toStdString();
    const int page = first + book.CoverPages + book.ContentsPages;
    // The drawing itself is printed as a picture: its page is found by its header.
    const QString text = pdftools::Text(file, page, std::min(page, pages));
    EXPECT_TRUE(text.contains(book.Title(TBookDocument::PipingDrawing)) && text.contains(w.category)) << text.toStdString();
  }
  for (const TWalked& w : walked)
    std::printf("%-12s %s; length %.1f typed for item %d, unit %d moved to (%.1f, %.1f), its comment %s\n",
                qPrintable(w.category), qPrintable(w.pages.join(", ")), w.length, w.pipingUnit, w.controlUnit, w.x, w.y,
                w.comment ? "shown" : "hidden");
}

// The piping page lays out the drawing of the grouping it loads, whichever grouping's drawing it
// showed before: a split system's drawing opened, then another grouping chosen on the menu, its
// control system reached by the section button and PREVIOUS pressed there; with press-fitted
// drawings, PREVIOUS once more to the press-fitting options, then NEXT from there.
class BackToAnotherGroupingTest : public EveryLineDrawingPagesTest, public testing::WithParamInterface<bool> {
 protected:
  static int groupOf(const char* category) {
    int group = kFirstGroup;
    for (const TLine& l : kLines) {
      if (QLatin1String(l.category) == QLatin1String(category)) return group;
      ++group;
    }
    return 0;
  }
};

TEST_P(BackToAnotherGroupingTest, ThePipingPageDrawsTheGroupingNowChosen) {
  const bool pressFitted = GetParam();
  const int split = groupOf("MONO"), cells = groupOf("VRF2PKVL");
  if (pressFitted)
    exec({QStringLiteral("UPDATE DRAWING SET DR_USE_LOKRING = 1 WHERE DR_ID IN (%1, %2)").arg(split).arg(cells)});
  openProject();
  chooseOnMenu(split);
  click(Form_Draw->AA_Button_Next);
  if (pressFitted) {
    ASSERT_EQ(current(), Form_Lokring_Menu.data());
    click(Form_Draw->AA_Button_Next);
  }
  ASSERT_TRUE(settlePipingPage());
  ASSERT_TRUE(Form_Piping_Drawing->IsGraphicDrawing());
  click(Form_Draw->AA_Button_Next);
  ASSERT_EQ(current(), Form_Electrical_Drawing_2.data());
  // Back to the menu, through whatever pages this line has.
  click(Form_Draw->AA_Button_Previous);
  if (current() == Form_Piping_Drawing.data()) {
    ASSERT_TRUE(settlePipingPage());
    click(Form_Draw->AA_Button_Previous);
  }
  if (current() == Form_Lokring_Menu.data()) click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(current(), Form_Piping_Drawing_Menu.data());
  chooseOnMenu(cells);
  click(Form_Draw->AA_Button_Electrical_Drawing);
  ASSERT_EQ(current(), Form_Electrical_Drawing_2.data());
  click(Form_Draw->AA_Button_Previous);
  ASSERT_TRUE(settlePipingPage()) << "PREVIOUS leads to the grouping's piping drawing";
  if (pressFitted) {
    click(Form_Draw->AA_Button_Previous);
    ASSERT_EQ(current(), Form_Lokring_Menu.data());
    click(Form_Draw->AA_Button_Next);
    ASSERT_TRUE(settlePipingPage()) << "NEXT leads to the grouping's piping drawing";
  }
  TForm_Piping_Drawing* page = Form_Piping_Drawing;
  EXPECT_FALSE(page->IsGraphicDrawing()) << page->TechnologyCode.toStdString();
  EXPECT_TRUE(page->ScrollBox_Drawing->isVisible()) << "the cell sheet is shown";
  EXPECT_FALSE(page->ScrollBox_Drawing_Multi->isVisible());
  EXPECT_NE(firstOfKind(page->Drawing->Document(), ikIndoorUnit, true), 0) << "the units are on the sheet";
}

INSTANTIATE_TEST_SUITE_P(BrazedOrPressFitted, BackToAnotherGroupingTest, testing::Bool());

}  // namespace
}  // namespace qvtest
