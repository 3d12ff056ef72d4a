// The drawing steps on the started program, on the paths no other test walks: a drawing that
// cannot be created, leaving the press-fitted options without a change, the power supply of a
// unit of two identical modules.
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "platform/data/DB.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/ui/uForm_Lokring_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/uDrawingObject.h"
#include "drawings/core/uDrawingDocument.h"
#include "selection/uDataModule_Selection.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/System.h"
#include "tests/drawing_steps/DrawingStepsFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

const char* const kCreationError = "An error occurred when creating the drawing. Operation aborted.";

// Takes the addresses the desktop would open.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Urls;
 public slots:
  void open(const QUrl& url) { Urls << url; }
};

class FailingDrawingTest : public DrawingStepsTest {
 protected:
  void SetUp() override {
    // The first three drawings cannot be stored; the fourth can (so that a page that kept trying
    // would end).
    extraSql = {"CREATE GENERATOR DRAWING_FAILURES", "CREATE EXCEPTION DRAWING_REFUSED 'refused'",
                "CREATE TRIGGER DRAWING_REFUSE FOR DRAWING BEFORE INSERT AS BEGIN "
                "IF (GEN_ID(DRAWING_FAILURES, 1) <= 3) THEN EXCEPTION DRAWING_REFUSED; END"};
    DrawingStepsTest::SetUp();
  }
};

// The first visit creates the grouping's first drawing; when that fails the page says so once
// and stays without a drawing; New tries once per click.
TEST_F(FailingDrawingTest, AFirstDrawingThatCannotBeCreatedIsReportedOnce) {
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  QApplication::processEvents();
  TForm_Piping_Drawing_Menu* page = Form_Piping_Drawing_Menu;
  EXPECT_EQ(dialogs, QStringList{kCreationError});
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 0);
  EXPECT_FALSE(page->NextEnabled);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);

  click(page->AA_ButtonEx_New_Drawing);
  QApplication::processEvents();
  EXPECT_EQ(dialogs, (QStringList{kCreationError, kCreationError}));
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 0);
  // The third refusal is the last: the next click makes the drawing.
  click(page->AA_ButtonEx_New_Drawing);
  click(page->AA_ButtonEx_New_Drawing);
  QApplication::processEvents();
  EXPECT_EQ(dialogs.size(), 3);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 1);
  EXPECT_TRUE(page->NextEnabled);
}

// The drawing menu's double-click actions, through the window (press, release, double click,
// release): a double click on a drawing acts as NEXT once, one on a connection picture chooses
// its connection once.
TEST_F(DrawingStepsTest, TheDrawingMenusDoubleClicksActOnce) {
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  QApplication::processEvents();
  TForm_Piping_Drawing_Menu* page = Form_Piping_Drawing_Menu;
  ASSERT_TRUE(page->NextEnabled);
  int chosen = 0;
  for (QRadioButton* radio : {page->RadioButton_Multikit, page->RadioButton_Lokring})
    QObject::connect(radio, &QRadioButton::clicked, page, [&chosen] { ++chosen; });
  const struct {
    TDoubleClickSite site;
    QLabel* picture;
    QRadioButton* radio;
  } pictures[] = {{{"drawings/ui/uForm_Piping_Drawing_Menu.cpp", "Image_Lokring"}, page->Image_Lokring, page->RadioButton_Lokring},
                  {{"drawings/ui/uForm_Piping_Drawing_Menu.cpp", "Image_Multikit"}, page->Image_Multikit, page->RadioButton_Multikit},
                  {{"drawings/ui/uForm_Piping_Drawing_Menu.cpp", "Image_Vulkan"}, page->Image_Vulkan, page->RadioButton_Lokring}};
  for (const auto& row : pictures) {
    SCOPED_TRACE(row.site.Wiring);
    ASSERT_TRUE(row.picture->isVisible());
    chosen = 0;
    UserDoubleClick(row.picture);
    QApplication::processEvents();
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(row.radio->isChecked());
  }
  // Where NEXT leads from here: the press-fitted options, whose documents and site open once for
  // a double click; and back.
  click(Form_Draw->AA_Button_Next);
  TForm_Main* afterNext = Form_Draw->CurrentPage.data();
  ASSERT_EQ(afterNext, Form_Lokring_Menu.data());
  {
    QTemporaryDir documents;
    for (const char* name : {"LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf", "VULKAN_LOKRING_EN.pdf"})
      QFile(documents.filePath(name)).open(QIODevice::WriteOnly);
    const QString keptFolder = Manager->PDFDir, keptLanguage = Manager->LanguageCode;
    Manager->PDFDir = documents.path() + '/';
    Manager->LanguageCode = QStringLiteral("EN");
    QStringList opened;
    sys::SetShellOpener([&opened](const QString& path) {
      opened << QFileInfo(path).fileName();
      return true;
    });
    TUrlCatcher site;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &site, "open");
    const auto restore = qScopeGuard([&] {
      QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
      sys::SetShellOpener({});
      Manager->PDFDir = keptFolder;
      Manager->LanguageCode = keptLanguage;
    });
    TForm_Lokring_Menu* options = Form_Lokring_Menu;
    const struct {
      TDoubleClickSite site;
      QLabel* control;
      const char* opens;
    } rows[] = {{{"drawings/ui/uForm_Lokring_Menu.cpp", "Label_Instruction"}, options->Label_Instruction,
                 "LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf"},
                {{"drawings/ui/uForm_Lokring_Menu.cpp", "ImageLokringNote"}, options->ImageLokringNote, "VULKAN_LOKRING_EN.pdf"},
                {{"drawings/ui/uForm_Lokring_Menu.cpp", "ImageLokringSite"}, options->ImageLokringSite,
                 "https://www.vulkan-lokring.example/"}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.site.Wiring);
      ASSERT_TRUE(row.control->isVisible());
      opened.clear();
      site.Urls.clear();
      UserDoubleClick(row.control);
      QApplication::processEvents();
      for (const QUrl& url : site.Urls) opened << url.toString();
      EXPECT_EQ(opened, QStringList{QString::fromLatin1(row.opens)});
    }
  }
  click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
  const TDoubleClickSite site{"drawings/ui/uForm_Piping_Drawing_Menu.cpp", "AA_DBGrid_Drawing_Revision_Number"};
  SCOPED_TRACE(site.Wiring);
  TAA_DBGrid* grid = page->AA_DBGrid_Drawing_Revision_Number;
  UserDoubleClick(grid->viewport(), GridCellPoint(grid, "DR_SHORT_NAME", 1));
  QApplication::processEvents();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), afterNext);
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(" | ").toStdString();
}

// Leaving the press-fitted options without touching the connector changes no branch piece,
// whatever the stored type (an empty one reads as the first connector); a real change switches
// the other connector's pieces. One drawing per case, chosen in the menu's list.
TEST_F(DrawingStepsTest, LeavingThePressFittedOptionsWithoutAChangeKeepsTheBranchPieces) {
  struct Case {
    const char* stored;
    int choose;  // -1: the box as shown
    int piece1, piece2;
    const char* storedAfter;
  } cases[] = {{"NULL", -1, 1, 0, ""}, {"0", -1, 1, 0, "0"}, {"1", -1, 1, 0, "1"}, {"NULL", 1, 1, 1, "1"},
               {"1", 0, 0, 0, "0"}};
  QStringList sql;
  int drawing = 0;
  for (const Case& c : cases) {
    ++drawing;
    sql << QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_USE_LOKRING, "
                          "DR_CONNECTOR_TYPE, DR_QUANTITATIVE) VALUES (%1, 1, 'DRAWING %1', 1, 0, 1, %2, %3)")
               .arg(drawing)
               .arg(QLatin1String(c.stored))
               .arg(drawing == 1 ? 1 : 0)
        << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_MULTIKIT) VALUES (%1, %2, 2, 1)")
               .arg(drawing * 10 + 1)
               .arg(drawing)
        << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_MULTIKIT) VALUES (%1, %2, 2, 0)")
               .arg(drawing * 10 + 2)
               .arg(drawing);
  }
  exec(sql);
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  drawing = 0;
  for (const Case& c : cases) {
    ++drawing;
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", chosen " << c.choose);
    ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", drawing));
    TForm_Infos infos(TForm_Params{0, "VRF2PKVL"});
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Lokring_Menu, Form_Piping_Drawing_Menu, true, &infos));
    QApplication::processEvents();
    if (c.choose >= 0) Form_Lokring_Menu->ComboBox_Connector->setCurrentIndex(c.choose);
    click(Form_Draw->AA_Button_Previous);
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Piping_Drawing_Menu.data());
    const QString item = QStringLiteral("SELECT DI_MULTIKIT FROM DRAWING_ITEMS WHERE DI_ID = %1");
    EXPECT_EQ(committed(item.arg(drawing * 10 + 1)).toInt(), c.piece1);
    EXPECT_EQ(committed(item.arg(drawing * 10 + 2)).toInt(), c.piece2);
    EXPECT_EQ(committed(QStringLiteral("SELECT DR_CONNECTOR_TYPE FROM DRAWING WHERE DR_ID = %1").arg(drawing)).toString(),
              c.storedAfter);
  }
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(" | ").toStdString();
}

// Each module of a combined unit is a row of its own, two identical modules included; two units
// of one code count each module twice; indoor units of one code are one row. One drawing per
// case, chosen in the menu's list.
TEST_F(DrawingStepsTest, EachModuleOfACombinedUnitIsARowOfItsOwn) {
  struct Case {
    QStringList outdoor;
    QStringList rows;  // reference and count
  } cases[] = {
      {{"VRO-40KVL2"}, {"VRO 40KVL2 1 (VRO 20KVL2) X1", "VRO 40KVL2 2 (VRO 20KVL2) X1"}},
      {{"VRO-40KVL2", "VRO-40KVL2"}, {"VRO 40KVL2 1 (VRO 20KVL2) X2", "VRO 40KVL2 2 (VRO 20KVL2) X2"}},
      {{"VRO-30KVL2"}, {"VRO 30KVL2 1 (VRO 14KVL2) X1", "VRO 30KVL2 2 (VRO 16KVL2) X1"}},
  };
  QStringList sql;
  int drawing = 0, id = 900;
  for (const Case& c : cases) {
    ++drawing;
    sql << QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_QUANTITATIVE) "
                          "VALUES (%1, 1, 'DRAWING %1', 1, 0, %2)")
               .arg(drawing)
               .arg(drawing == 1 ? 1 : 0);
    for (const QString& code : c.outdoor)
      sql << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE) VALUES (%1, %2, 5, '%3')")
                 .arg(++id)
                 .arg(drawing)
                 .arg(code);
    for (int line = 1; line <= 3; ++line)
      sql << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE) VALUES (%1, %2, %3, 6, 'IU')")
                 .arg(++id)
                 .arg(drawing)
                 .arg(line);
  }
  exec(sql);
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  drawing = 0;
  for (const Case& c : cases) {
    ++drawing;
    SCOPED_TRACE(c.outdoor.join(", ").toStdString());
    ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", drawing));
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Electrical_Drawing_1, Form_Piping_Drawing_Menu, true));
    QApplication::processEvents();
    TMemTable* t = Form_Electrical_Drawing_1->kbmMemTable_Power_Supply;
    QStringList rows;
    for (t->First(); !t->Eof(); t->Next())
      rows << t->FieldByName("FI_REFERENCE")->AsString() + QStringLiteral(" X") + t->FieldByName("FI_NUMBER")->AsString();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.mid(0, rows.size() - 1), c.rows);
    EXPECT_TRUE(rows.last().endsWith(" X3")) << rows.last().toStdString();
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false));
  }
}

// Text that enters a data-aware edit without a key (dropped, or given by an input method; a
// middle-click paste takes the same way where the platform has a selection) puts the record in
// edit first, as typing does, and reaches the field.
TEST_F(DrawingStepsTest, TextEnteringAnEditWithoutAKeyPutsTheRecordInEdit) {
  exec({"INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_QUANTITATIVE) "
        "VALUES (1, 1, 'DRAWING 1', 1, 0, 1)"});
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  TAA_DBEdit* edit = Form_Piping_Drawing_Menu->DBEdit_Drawing_Name;
  ASSERT_TRUE(edit->isVisible());
  const std::function<void(const QString&)> routes[] = {
      [edit](const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPoint at(edit->width() - 4, edit->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
        EXPECT_TRUE(edit->acceptDrops());
        EXPECT_TRUE(drop.isAccepted());
      },
      [edit](const QString& text) {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QApplication::sendEvent(edit, &composed);
      }};
  int n = 0;
  for (const auto& enter : routes) {
    SCOPED_TRACE(n);
    const QString added = QStringLiteral(" V%1").arg(++n);
    if (IsEditMode(q->State())) q->Post();
    ASSERT_EQ(q->State(), dsBrowse);
    edit->setFocus();
    QApplication::processEvents();
    edit->end(false);
    enter(added);
    EXPECT_TRUE(IsEditMode(q->State())) << "the record was put in edit before the text changed";
    EXPECT_TRUE(edit->text().endsWith(added)) << edit->text().toStdString();
    Form_Piping_Drawing_Menu->AA_DBGrid_Grouping->setFocus();  // leaving the edit writes the field
    QApplication::processEvents();
    EXPECT_TRUE(q->FieldByName("DR_SHORT_NAME")->AsString().endsWith(added))
        << q->FieldByName("DR_SHORT_NAME")->AsString().toStdString();
  }
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(" | ").toStdString();
}

// Beside grouping 1 (three main branches: two junctions), grouping 2 of the heat-recovery line
// (two main branches: one junction at most), and drawing 50 of grouping 1 laid out with three
// branches, a model for new drawings.
class ModelDrawingTest : public DrawingStepsTest {
 protected:
  void SetUp() override {
    extraSql = {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
                "VALUES (2, 'East wing', 'VRO-8KDM3', 2, 1)",
                "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (2, 1, 'Lab', 3)",
                "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_QUANTITATIVE) "
                "VALUES (50, 1, 'THREE BRANCHES', 1, 0, 1)"};
    for (int i = 4; i <= 6; ++i)
      extraSql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                                 "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE, IS_CHBOX_GROUP, IS_CH_CODE) "
                                 "VALUES (%1, 2, 2, 'KLD', 'KLD-1.0KVL3', 'VRF3PKDM', 0, 1, 1, 'XB-6.0R1')")
                      .arg(i);
    DrawingStepsTest::SetUp();
  }
  static void clickRadio(QAbstractButton* r) {
    ASSERT_TRUE(r);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
    QApplication::processEvents();
  }
  // The drawings the import dialog lists.
  static QList<int> listed(TForm_Import_Drawing* dialog) {
    QList<int> ids;
    for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it)
      if ((*it)->parent() && (*it)->parent()->parent()) ids << (*it)->data(0, Qt::UserRole).toInt();
    return ids;
  }
};

// A model chosen for a drawing of grouping 1 is not reused for grouping 2, whose line cannot hold
// its copy: "Create from drawing" there opens the import dialog, which does not list it, and the
// drawing made then is left with NEXT.
TEST_F(ModelDrawingTest, AModelChosenForOneGroupingIsNotCopiedIntoALineThatCannotHoldIt) {
  openProject();
  {
    TDrawingDocument doc;
    doc.LoadDrawing(50, 3, false, 1);
    doc.SaveItems();
    doc.Deactivate();
  }
  ASSERT_EQ(TForm_Import_Drawing::CopiedJunctions(50), 2);
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  QApplication::processEvents();
  TForm_Piping_Drawing_Menu* page = Form_Piping_Drawing_Menu;
  ASSERT_EQ(DataModule_Selection->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 1);

  // Grouping 1: a new drawing made from drawing 50.
  click(page->AA_ButtonEx_New_Drawing);
  QList<int> offered;
  modals->Expect("TForm_Import_Drawing", [&](QWidget* w) {
    auto* dialog = qobject_cast<TForm_Import_Drawing*>(w);
    ASSERT_TRUE(dialog);
    offered = listed(dialog);
    for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toInt() == 50 && (*it)->parent()) dialog->TreeView_Drawing->setCurrentItem(*it);
    dialog->AA_Button_OKClick(nullptr);
  });
  clickRadio(page->RadioButton_From_Drawing);
  ASSERT_TRUE(QTest::qWaitFor([] { return !Form_Import_Drawing; }, qvtest::kWaitCeilingMs));
  ASSERT_TRUE(offered.contains(50));
  ASSERT_EQ(page->ModelDrawingId, 50);

  // Grouping 2, as the user clicks it: its first drawing has no items.
  ClickGridCell(page->AA_DBGrid_Grouping, "GR_SHORT_NAME", 2);
  QApplication::processEvents();
  ASSERT_EQ(DataModule_Selection->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 2);
  ASSERT_TRUE(page->RadioButton_From_Drawing->isVisible());
  bool opened = false;
  offered.clear();
  modals->Expect("TForm_Import_Drawing", [&](QWidget* w) {
    auto* dialog = qobject_cast<TForm_Import_Drawing*>(w);
    ASSERT_TRUE(dialog);
    opened = true;
    offered = listed(dialog);
    dialog->AA_Button_CancelClick(nullptr);
  });
  clickRadio(page->RadioButton_From_Drawing);
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened && !Form_Import_Drawing; }, qvtest::kWaitCeilingMs))
      << "the import dialog did not open; the menu shows the model " << page->Label_Import_Drawing_Reference->text().toStdString();
  EXPECT_FALSE(offered.contains(50));
  EXPECT_EQ(page->ModelDrawingId, 0);
  EXPECT_TRUE(page->RadioButton_Auto->isChecked());

  // NEXT makes the drawing of the chosen option, which its page lets go.
  const int drawing = Datamodule_Drawing->IBQ_Drawing->FieldByName("DR_ID")->AsInteger();
  const qsizetype said = dialogs.size();
  click(Form_Draw->AA_Button_Next);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Piping_Drawing.data());
  ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Drawing->MessageShown; }, 10000));
  delete Form_Piping_Drawing_Legend.data();
  TDrawingDocument& doc = Form_Piping_Drawing->Drawing->Document();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning() && !doc.Busy(); }, 10000));
  EXPECT_LE(doc.Calculation.CountJunctions(doc.Items()), 1);
  click(Form_Draw->AA_Button_Next);
  EXPECT_NE(Form_Draw->CurrentPage.data(), Form_Piping_Drawing.data())
      << "the piping page refused to be left: " << dialogs.mid(said).join(" | ").toStdString();
  EXPECT_GT(committed(QStringLiteral("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = %1").arg(drawing)).toInt(), 0);
}

}  // namespace
}  // namespace qvtest

#include "DrawingStepsTest.moc"
