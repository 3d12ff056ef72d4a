// The piping drawing pages over a fresh project, driven by real mouse and key events.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/uDataModule_Project.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_ListTypeAhead.h"
#include "app/uQ.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uUiServices.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/electrical/uLokringRecapReport.h"
#include "drawings/ui/uDrawingSplitter.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "drawings/ui/uForm_Lokring_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "platform/i18n/LangManager.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/System.h"
#include "selection/uDataModule_Selection.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/PdfTools.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

class PipingPagesTest : public DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    // Grouping 1 is calculated (its lines have a central station); grouping 2 is not.
    Exec(dm->IBDatabase_User, {"UPDATE GROUPS SET GR_CALCULATED = 1 WHERE GR_ID = 1",
                    "UPDATE GROUPS SET GR_CALCULATED = 0 WHERE GR_ID = 2"});
    savedSelection = SelectionServices();
    SelectionServices().CurrentRevisionId = [] { return 1; };
    DrawingServices().CurrentGroupId = [] {
      return DataModule_Selection && DataModule_Selection->IBQ_Groups->Active() && !DataModule_Selection->IBQ_Groups->IsEmpty()
                 ? DataModule_Selection->IBQ_Groups->FieldByName("GR_ID")->AsInteger()
                 : 0;
    };
    selection = std::make_unique<TDataModule_Selection>();
    DataModule_Selection = selection.get();
    drawing = std::make_unique<TDatamodule_Drawing>();
    Datamodule_Drawing = drawing.get();
  }
  void TearDown() override {
    delete Form_Piping_Drawing.data();
    delete Form_Piping_Drawing_Menu.data();
    delete Form_Lokring_Menu.data();
    drawing.reset();
    Datamodule_Drawing = nullptr;
    selection.reset();
    DataModule_Selection = nullptr;
    SelectionServices() = savedSelection;
    DrawingServices().CurrentGroupId = savedServices.CurrentGroupId;
    DrawingServices().CurrentOutdoorUnitCode = savedServices.CurrentOutdoorUnitCode;
    DrawingDocumentTest::TearDown();
  }
  TForm_Piping_Drawing_Menu* menu() {
    TForm_Infos infos;
    Form_Piping_Drawing_Menu = TForm_Ancestor::CreateWithParams<TForm_Piping_Drawing_Menu>(nullptr, &infos);
    Form_Piping_Drawing_Menu->resize(1000, 700);
    return Form_Piping_Drawing_Menu;
  }
  bool gotoGroup(int id) { return selection->IBQ_Groups->Locate("GR_ID", id); }
  // The piping page of a grouping's drawing, made and shown, not yet entered.
  TForm_Piping_Drawing* shownPipingPage(int group, int drawingId, const char* technology) {
    if (!selection->IBQ_Groups->Active()) selection->OpenRevisionSelection();
    selection->IBQ_Groups->Open();
    if (!gotoGroup(group)) return nullptr;
    drawing->OpenDrawings(group, 1);
    if (!drawings()->Locate("DR_ID", drawingId)) return nullptr;
    TForm_Infos infos(TForm_Params{0, technology});
    Form_Piping_Drawing = TForm_Ancestor::CreateWithParams<TForm_Piping_Drawing>(nullptr, &infos);
    TForm_Piping_Drawing* page = Form_Piping_Drawing;
    page->resize(1200, 800);
    page->FormResize();
    page->show();
    return QTest::qWaitForWindowExposed(page, kWaitCeilingMs) ? page : nullptr;
  }
  // The press-fitting options page of grouping 1, made and entered for a company of the country.
  TForm_Lokring_Menu* enteredPressFittingPage(const QString& country) {
    selection->OpenRevisionSelection();
    selection->IBQ_Groups->Open();
    if (!gotoGroup(1)) return nullptr;
    TForm_Infos infos(TForm_Params{0, "VRF2PKVL"});
    Form_Lokring_Menu = TForm_Ancestor::CreateWithParams<TForm_Lokring_Menu>(nullptr, &infos);
    TForm_Lokring_Menu* page = Form_Lokring_Menu;
    page->CompanyCountryCode = [country] { return country; };
    page->EnterForward();
    return page;
  }
  // The press-fitting page of a French company, entered, shown and active, with the window
  // system's list type-ahead as the start-up installs it.
  TForm_Lokring_Menu* activePressFittingPage() {
    InstallListTypeAhead();
    TForm_Lokring_Menu* page = enteredPressFittingPage("France");
    if (!page) return nullptr;
    page->resize(1000, 700);
    page->show();
    return qvtest::ShowActive(page) ? page : nullptr;
  }
  // The piping page entered on drawing 1 past its entry message, with the legend closed.
  TForm_Piping_Drawing* enteredPipingPage() {
    TForm_Piping_Drawing* page = shownPipingPage(1, 1, "VRF2PKVL");
    if (!page) return nullptr;
    MessageDialogAnswerer answers(MessageDialogAnswerer::Close(mrOk));
    page->EnterForward();
    if (!QTest::qWaitFor([&] { return page->MessageShown; }, kWaitCeilingMs)) return nullptr;
    if (!TimersFired({page->Timer_Message})) return nullptr;
    delete Form_Piping_Drawing_Legend.data();
    return QTest::qWaitFor([&] { return !page->Drawing->Document().Busy(); }, kWaitCeilingMs) ? page : nullptr;
  }
  // A wheel turn over a widget as the platform delivers it: to the widget under the point.
  static void wheel(QWidget* over, QPoint at, int delta) {
    QWidget* target = over->childAt(at) ? over->childAt(at) : over;
    const QPoint local = target->mapFrom(over, at);
    QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(target, &e);
  }
  TIBQuery* drawings() { return drawing->IBQ_Drawing; }
  // A drawing takes no move and offers no cell menu while it is calculated: the hand comes once
  // the run has ended (at once when none runs; a run only due is left to its timer).
  static bool notCalculating(TForm_Piping_Drawing* page) {
    const TDrawingDocument& doc = page->Drawing->Document();
    return QTest::qWaitFor([&] { return !doc.IsBusy(false); }, kWaitCeilingMs);
  }
  // Drags the cell of the row onto a grid place with the mouse, in four steps.
  static void drag(TForm_Piping_Drawing* page, int bookmark, QPoint place) {
    ASSERT_TRUE(notCalculating(page));
    TAA_Drawing* sheet = page->AA_Drawing_Pipe;
    TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(bookmark);
    ASSERT_TRUE(cell);
    const QPoint start = cell->Bounds().center();
    const QPoint end = start + QPoint((place.x() - cell->GridX()) * sheet->GridXSize,
                                      (place.y() - cell->GridY()) * sheet->GridYSize);
    QTest::mousePress(sheet, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(sheet, start + (end - start) * i / 4);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, end);
  }
  // A right click on the cell of the row as the platform delivers it; the cell menu pops up.
  static QMenu* openCellMenu(TForm_Piping_Drawing* page, int bookmark) {
    if (!notCalculating(page)) return nullptr;
    TAA_Drawing* sheet = page->AA_Drawing_Pipe;
    TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(bookmark);
    if (!cell) return nullptr;
    const QPoint at = cell->Bounds().center();
    QTest::mousePress(sheet, Qt::RightButton, {}, at);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, sheet->mapToGlobal(at));
    QApplication::sendEvent(sheet, &e);
    QTest::mouseRelease(sheet, Qt::RightButton, {}, at);
    QMenu* menu = page->PopupMenu_Cell;
    return QTest::qWaitFor([&] { return menu->isVisible(); }, kWaitCeilingMs) ? menu : nullptr;
  }
  // Clicks the entry of the menu by its name; a submenu opens and is returned.
  static QMenu* clickEntry(QMenu* menu, const QString& name) {
    for (QAction* a : menu->actions()) {
      if (a->objectName() != name) continue;
      const QRect r = menu->actionGeometry(a);
      QTest::mouseMove(menu, r.center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
      if (QMenu* sub = a->menu()) return QTest::qWaitFor([&] { return sub->isVisible(); }, kWaitCeilingMs) ? sub : nullptr;
      return menu;
    }
    return nullptr;
  }

  TSelectionServices savedSelection;
  std::unique_ptr<TDataModule_Selection> selection;
  std::unique_ptr<TDatamodule_Drawing> drawing;
};

TEST_F(PipingPagesTest, MenuCreatesAFirstDrawingOnlyForACalculatedGrouping) {
  Exec(dm->IBDatabase_User, {"DELETE FROM DRAWING WHERE GR_ID = 1"});
  TForm_Piping_Drawing_Menu* page = menu();
  page->EnterForward();
  ASSERT_TRUE(selection->IBQ_Groups->Active());
  ASSERT_TRUE(gotoGroup(1));
  ASSERT_TRUE(drawings()->Active());
  ASSERT_EQ(drawings()->RecordCount(), 1) << "the first visit creates the first drawing";
  EXPECT_EQ(drawings()->FieldByName("DR_SHORT_NAME")->AsString(), "DRAWING 1");
  EXPECT_EQ(drawings()->FieldByName("DR_QUANTITATIVE")->AsInteger(), 1);
  EXPECT_TRUE(page->NextEnabled);
  EXPECT_FALSE(page->PnlProperties->isHidden());

  // A pending grouping gets no drawing: the list is closed and NEXT disabled.
  ASSERT_TRUE(gotoGroup(2));
  EXPECT_FALSE(drawings()->Active() && !drawings()->IsEmpty());
  EXPECT_FALSE(page->NextEnabled);
  EXPECT_TRUE(page->AA_ButtonEx_New_Drawing->isHidden());
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 2"), 1) << "the stored drawing of grouping 2 is untouched";
  page->Leave(true);
}

// Each connection choice has its picture, and a click on a picture (the chosen one's too) selects
// that choice for the drawing.
TEST_F(PipingPagesTest, TheConnectionPicturesAreShownAndEachSelectsItsChoice) {
  TForm_Piping_Drawing_Menu* page = menu();
  page->EnterForward();
  ASSERT_TRUE(gotoGroup(1));
  ASSERT_TRUE(drawings()->Locate("DR_ID", 1));
  const struct {
    QLabel* picture;
    QRadioButton* choice;
    int lokring;
  } cases[] = {{page->Image_Lokring, page->RadioButton_Lokring, 1},
               {page->Image_Multikit, page->RadioButton_Multikit, 0},
               {page->Image_Multikit, page->RadioButton_Multikit, 0},
               {page->Image_Vulkan, page->RadioButton_Lokring, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture->objectName().toStdString());
    EXPECT_FALSE(c.picture->pixmap().isNull());
    QTest::mouseClick(c.picture, Qt::LeftButton, {}, c.picture->rect().center());
    EXPECT_TRUE(c.choice->isChecked());
    EXPECT_EQ(drawings()->FieldByName("DR_USE_LOKRING")->AsInteger(), c.lokring);
  }
  page->Leave(true);
}

TEST_F(PipingPagesTest, DeletingTheEquipmentListDrawingMovesItsMark) {
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_QUANTITATIVE = 1 WHERE DR_ID = 1",
                  "UPDATE DRAWING SET DR_QUANTITATIVE = 0 WHERE DR_ID IN (4, 5)"});
  TForm_Piping_Drawing_Menu* page = menu();
  page->EnterForward();
  ASSERT_TRUE(gotoGroup(1));
  ASSERT_TRUE(drawings()->Locate("DR_ID", 1));
  MessageDialogAnswerer answers(MessageDialogAnswerer::Close(mrYes));
  page->AA_ButtonEx_Delete_Drawing->OnClick(page->AA_ButtonEx_Delete_Drawing);
  EXPECT_EQ(answers.Shown, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE DR_ID = 1"), 0);
  const int current = drawings()->FieldByName("DR_ID")->AsInteger();
  EXPECT_NE(current, 1);
  EXPECT_EQ(Committed(userPath, QString("SELECT DR_QUANTITATIVE FROM DRAWING WHERE DR_ID = %1").arg(current)).toInt(), 1);
  EXPECT_EQ(count("SELECT SUM(DR_QUANTITATIVE) FROM DRAWING WHERE GR_ID = 1"), 1);
  page->Leave(true);
}

TEST_F(PipingPagesTest, ALastDrawingIsDeletedOnlyOnYesAndNoneReplacesIt) {
  Exec(dm->IBDatabase_User, {"DELETE FROM DRAWING WHERE DR_ID IN (4, 5)"});
  TForm_Piping_Drawing_Menu* page = menu();
  page->EnterForward();
  ASSERT_TRUE(gotoGroup(1));
  ASSERT_EQ(drawings()->RecordCount(), 1);
  MessageDialogAnswerer answers(MessageDialogAnswerer::Close(mrNo));
  answers.Sequence = {MessageDialogAnswerer::Close(mrNo), MessageDialogAnswerer::Close(mrYes)};
  page->AA_ButtonEx_Delete_Drawing->OnClick(page->AA_ButtonEx_Delete_Drawing);
  EXPECT_EQ(answers.Texts.value(0), "Confirm drawing deletion ?");
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1"), 1) << "No keeps the drawing";

  page->AA_ButtonEx_Delete_Drawing->OnClick(page->AA_ButtonEx_Delete_Drawing);
  EXPECT_EQ(answers.Shown, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1"), 0) << "no first drawing comes in its place";
  EXPECT_TRUE(drawings()->IsEmpty());
  EXPECT_FALSE(page->NextEnabled);
  EXPECT_TRUE(page->PnlProperties->isHidden());
  EXPECT_FALSE(page->AA_ButtonEx_New_Drawing->isHidden());
  page->Leave(true);
}

TEST_F(PipingPagesTest, ChoosingAModelDrawingAndCancellingReturnsToTheAutomaticOption) {
  TForm_Piping_Drawing_Menu* page = menu();
  page->EnterForward();
  ASSERT_TRUE(gotoGroup(1));
  page->NewDrawingClick();  // a drawing without items offers the creation options
  ASSERT_TRUE(page->RadioButton_Auto->isChecked());
  // Cancelled once it shows, however late a busy machine shows it.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&cancel] {
    if (!Form_Import_Drawing || !Form_Import_Drawing->isVisible()) return;
    cancel.stop();
    Form_Import_Drawing->AA_Button_CancelClick(nullptr);
  });
  cancel.start(20);
  page->RadioButton_From_Drawing->click();
  EXPECT_FALSE(cancel.isActive()) << "the model drawings' dialog showed";
  EXPECT_TRUE(page->RadioButton_Auto->isChecked());
  EXPECT_EQ(page->CreationOption(), std::optional<int>(0));
  page->Leave(true);
}

TEST_F(PipingPagesTest, AModelThatCannotBeDrawnLeavesTheImportDialogClosable) {
  {
    TDrawingDocument doc;  // drawing 1 gets its items
    doc.LoadDrawing(1, 0, false, 1);
    doc.SaveItems();
    doc.Deactivate();
  }
  // Its load now has an address to put right, and every write of an item is refused.
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING_ITEMS SET DI_E_ADDRESS_1 = '99' WHERE DR_ID = 1 AND DI_TYPE = 6",
                  "CREATE EXCEPTION E_ITEMS_LOCKED 'the items are locked'",
                  "CREATE TRIGGER T_ITEMS_LOCKED FOR DRAWING_ITEMS BEFORE UPDATE AS BEGIN EXCEPTION E_ITEMS_LOCKED; END"});
  TForm_Infos infos(TForm_Params{0});
  QPointer<TForm_Import_Drawing> dialog = TForm_Ancestor::CreateWithParams<TForm_Import_Drawing>(nullptr, &infos);
  dialog->FillTree(1, 0, 0);
  dialog->show();
  QTreeWidgetItem* node = nullptr;
  for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it)
    if ((*it)->parent() && (*it)->parent()->parent() && (*it)->data(0, Qt::UserRole).toInt() == 1) node = *it;
  ASSERT_TRUE(node);
  dialog->TreeView_Drawing->setCurrentItem(node);  // its preview fails
  EXPECT_EQ(dialog->DrawingId, 1);
  EXPECT_FALSE(dialog->Busy);

  try {
    dialog->AA_Button_OKClick(nullptr);  // the picture of the result fails the same way
  } catch (...) {
  }
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->Busy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  dialog->AA_Button_CancelClick(nullptr);
  EXPECT_TRUE(!dialog || !dialog->isVisible()) << "Cancel closes the dialog";
  delete dialog.data();
}

// A model drawing is listed only when its copy holds no more junctions than the new drawing's
// line allows: the three-branch drawing (two junctions) for a line of three main branches, not
// for one of two; a two-branch drawing for both.
TEST_F(PipingPagesTest, TheImportDialogListsOnlyModelsWhoseCopyTheLineHolds) {
  for (const auto& [drawing, option] : {std::pair{1, 3}, std::pair{4, 2}}) {
    TDrawingDocument doc;
    doc.LoadDrawing(drawing, option, false, 1);
    doc.SaveItems();
    doc.Deactivate();
  }
  EXPECT_EQ(TForm_Import_Drawing::CopiedJunctions(1), 2);
  EXPECT_EQ(TForm_Import_Drawing::CopiedJunctions(4), 1);
  TForm_Infos infos(TForm_Params{0});
  std::unique_ptr<TForm_Import_Drawing> dialog(TForm_Ancestor::CreateWithParams<TForm_Import_Drawing>(nullptr, &infos));
  const auto listed = [&] {
    QList<int> ids;
    for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it)
      if ((*it)->parent() && (*it)->parent()->parent()) ids << (*it)->data(0, Qt::UserRole).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  for (const auto& [junctions, expected] : {std::pair{2, QList<int>{1, 4}}, std::pair{1, QList<int>{4}},
                                            std::pair{0, QList<int>{}}}) {
    dialog->MaxJunctions = junctions;
    dialog->FillTree(1, 0, 0);
    EXPECT_EQ(listed(), expected) << junctions << " junctions allowed";
    // No revision or grouping is listed without a drawing under it.
    EXPECT_EQ(dialog->TreeView_Drawing->topLevelItemCount(), expected.isEmpty() ? 0 : 1);
  }
}

// Whatever led to it, a new drawing is not made with more junctions than its line takes: a copy
// of a three-branch drawing, or the three-branch template, for a line of two main branches is
// refused with the user's language, and the drawing keeps no item.
TEST_F(PipingPagesTest, ADrawingIsNotMadeWithMoreJunctionsThanItsLineTakes) {
  {
    TDrawingDocument doc;  // drawing 1: three branches, two junctions
    doc.LoadDrawing(1, 3, false, 1);
    doc.SaveItems();
    doc.Deactivate();
  }
  ASSERT_EQ(TForm_Import_Drawing::CopiedJunctions(1), 2);
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  const auto english = qScopeGuard([&] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  TMemTable* categories = DataModule_Reference->kbmMemTable_Technology_Category;
  const auto mainBranches = [&](int n) {
    ASSERT_TRUE(categories->Locate("TC_CODE", "VRF2PKVL"));
    categories->Edit();
    categories->FieldByName("TC_MAX_NB_BRANCH")->SetValue(n);
    categories->Post();
  };
  const struct {
    quint32 language;
    int drawing, option;
    const char* said;
  } cases[] = {
      {i18n::DefaultLanguageID, 4, 101,
       "This drawing cannot be made so: it would hold 2 junctions and the product line of this grouping takes at "
       "most 1. Choose another model drawing or layout."},
      {1036, 4, 101,
       "Ce schéma ne peut pas être créé ainsi : il comporterait 2 jonctions et la gamme de ce groupement en accepte "
       "au plus 1. Choisissez un autre schéma modèle ou une autre disposition."},
      {1031, 5, 3,
       "Diese Zeichnung kann so nicht erstellt werden: Sie enthielte 2 Verbindungen, und die Produktreihe dieser "
       "Gruppierung nimmt höchstens 1 auf. Wählen Sie eine andere Vorlage oder Anordnung."},
  };
  mainBranches(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_TRUE(lang.SetLanguageID(c.language));
    services.Errors.clear();
    TDrawingDocument doc;
    doc.LoadDrawing(c.drawing, c.option, false, 1);
    doc.Deactivate();
    EXPECT_EQ(services.Errors, QStringList{QString::fromUtf8(c.said)});
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = %1").arg(c.drawing)), 0);
    EXPECT_EQ(doc.Items() ? doc.Items()->RecordCount() : 0, 0);
  }
  // The same copy for a line that takes it is made.
  mainBranches(3);
  services.Errors.clear();
  TDrawingDocument doc;
  doc.LoadDrawing(4, 101, false, 1);
  doc.SaveItems();
  doc.Deactivate();
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('|').toStdString();
  EXPECT_GT(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 4"), 0);
}

// The preview is the drawing's cells at the largest scale that fits the frame, so that the frame
// shows it centred; the picture handed to the menu fits the menu's frame the same way.
TEST_F(PipingPagesTest, ThePreviewIsTheDrawingFittedIntoItsFrame) {
  {
    TDrawingDocument doc;  // drawing 1 gets its items
    doc.LoadDrawing(1, 0, false, 1);
    doc.SaveItems();
    doc.Deactivate();
  }
  TForm_Infos infos(TForm_Params{0});
  std::unique_ptr<TForm_Import_Drawing> dialog(TForm_Ancestor::CreateWithParams<TForm_Import_Drawing>(nullptr, &infos));
  dialog->FillTree(1, 0, 0);
  QTreeWidgetItem* node = nullptr;
  for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it)
    if ((*it)->parent() && (*it)->parent()->parent() && (*it)->data(0, Qt::UserRole).toInt() == 1) node = *it;
  ASSERT_TRUE(node);
  dialog->TreeView_Drawing->setCurrentItem(node);
  ASSERT_EQ(dialog->DrawingId, 1);
  // The cells' extent in grid units, as the dialog's document laid them out.
  int right = 0, bottom = 0;
  for (const TAA_CellObject* cell : dialog->Preview->Sheet()->Cells()) {
    right = std::max(right, (cell->GridX() + 1) * 150);
    bottom = std::max(bottom, (cell->GridY() + 1) * 112);
  }
  ASSERT_GT(right, 0);
  const QSize frame = dialog->Image_Drawing->size();
  const double scale = std::min(double(frame.width()) / right, double(frame.height()) / bottom);
  const QSize fitted(qRound(right * scale), qRound(bottom * scale));
  ASSERT_NE(fitted, frame) << "the drawing's proportions differ from the frame's";
  EXPECT_EQ(dialog->Image_Drawing->pixmap().size(), fitted);

  dialog->ResultSize = QSize(200, 130);
  dialog->AA_Button_OKClick(nullptr);
  const double resultScale = std::min(200.0 / right, 130.0 / bottom);
  EXPECT_EQ(dialog->Picture.size(), QSize(qRound(right * resultScale), qRound(bottom * resultScale)));
}

// The menu page's English texts as its form gives them, blanks included.
TEST_F(PipingPagesTest, TheMenuPagesTextsAreItsForms) {
  TForm_Piping_Drawing_Menu* page = menu();
  const struct {
    QString shown;
    const char* designed;
  } cases[] = {{page->OriginalCaption, "PIPING  DRAWING : MENU"},
               {page->RadioButton_Multikit->text(), "Brazed Multikits"},
               {page->RadioButton_Lokring->text(), "Solder-free connections "},
               {page->DBCheckBox_Quantitative->text(), "Use in equipment list"},
               {page->DBCheckBox_Use_Header->text(), "Use headers"}};
  for (const auto& c : cases) EXPECT_EQ(c.shown.toStdString(), c.designed);
}

// The import dialog's texts, the preview's title included, in the user's language.
TEST_F(PipingPagesTest, TheImportDialogSpeaksTheUsersLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  const auto english = qScopeGuard([&] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    quint32 id;
    const char *caption, *preview;
  } cases[] = {{i18n::DefaultLanguageID, "SELECT A PIPING DRAWING", "PIPING DRAWING PREVIEW"},
               {1036, "CHOISIR UN SCHÉMA DE TUYAUTERIE", "APERÇU DU SCHÉMA DE TUYAUTERIE"},
               {1031, "ROHRLEITUNGSZEICHNUNG WÄHLEN", "VORSCHAU DER ROHRLEITUNGSZEICHNUNG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    TForm_Infos infos(TForm_Params{0});
    std::unique_ptr<TForm_Import_Drawing> dialog(TForm_Ancestor::CreateWithParams<TForm_Import_Drawing>(nullptr, &infos));
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(dialog->Label_Preview->text().toStdString(), c.preview);
  }
}

TEST_F(PipingPagesTest, APipingDrawingEditedSavedAndReopenedUnchanged) {
  TForm_Piping_Drawing* page = shownPipingPage(1, 1, "VRF2PKVL");
  ASSERT_TRUE(page);
  ASSERT_TRUE(qvtest::ShowActive(page));
  MessageDialogAnswerer answers(MessageDialogAnswerer::Close(mrOk));
  page->EnterForward();
  EXPECT_FALSE(page->Leave(true)) << "leaving waits for the entry message";
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->MessageShown; }, kWaitCeilingMs));
  ASSERT_TRUE(TimersFired({page->Timer_Message}));
  TDrawingObject* doc = page->Drawing;
  // A new drawing's first visit shows the legend (closing itself after 5 s) and the length hint.
  ASSERT_TRUE(doc->Document().BuiltNow);
  EXPECT_TRUE(Form_Piping_Drawing_Legend);
  EXPECT_EQ(answers.Shown, 1);
  EXPECT_TRUE(answers.Texts.value(0).contains("Click on length and height labels"));
  delete Form_Piping_Drawing_Legend.data();
  ASSERT_TRUE(qvtest::ShowActive(page));
  ASSERT_GT(doc->Document().Items()->RecordCount(), 0);
  TAA_Drawing* sheet = page->AA_Drawing_Pipe;
  ASSERT_FALSE(sheet->Cells().empty());
  EXPECT_LE(page->CellZoom(), 1.0);
  EXPECT_GE(page->CellZoom(), 0.3);

  // A typed zoom of 100 % for whole pixels, then drag the outdoor unit's cell one column right.
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  ASSERT_DOUBLE_EQ(page->CellZoom(), 1.0);
  TAA_CellObject* cell = nullptr;
  for (TAA_CellObject* c : sheet->Cells())
    if (!cell || c->GridY() < cell->GridY()) cell = c;
  ASSERT_TRUE(cell);
  const QVariant key = cell->Data;
  const int x = cell->GridX(), y = cell->GridY();
  int freeX = x + 1;
  auto taken = [&](int cx) {
    for (TAA_CellObject* c : sheet->Cells())
      if (c->GridX() == cx && c->GridY() == y) return true;
    return false;
  };
  while (taken(freeX)) ++freeX;
  ASSERT_TRUE(notCalculating(page));
  const QPoint start = cell->Bounds().center();
  const QPoint end = start + QPoint((freeX - x) * sheet->GridXSize, 0);
  QTest::mousePress(sheet, Qt::LeftButton, {}, start);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(sheet, start + (end - start) * i / 4);
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, end);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        TAA_CellObject* at = page->AA_DrawingManager_Pipe->FindCellByData(key);
        return at && at->GridX() == freeX;
      },
      kWaitCeilingMs));
  cell = page->AA_DrawingManager_Pipe->FindCellByData(key);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->GridX(), freeX);
  // The calculation found no lengths on the new drawing: the move brings up its recommendation.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form_Piping_Recommendation.isNull(); }, kWaitCeilingMs));
  EXPECT_TRUE(doc->Document().Calculation.LengthsNotFilled);
  delete Form_Piping_Recommendation.data();
  ASSERT_TRUE(qvtest::ShowActive(page));

  // Change the description label of an indoor unit through its in-place editor.
  TAA_CellObject* unit = nullptr;
  for (TAA_CellObject* c : sheet->Cells()) {
    doc->Document().GotoBookmark(c->Data.toInt(), true, false);
    if (doc->Document().Items()->FieldByName("DI_TYPE")->AsInteger() == 6) unit = c;
  }
  ASSERT_TRUE(unit);
  const QVariant unitKey = unit->Data;
  TAA_Label* label = unit->GetLabel(2);  // the piping length
  label->Visible = true;
  label->UpdatePosition(true);
  QTest::mouseClick(sheet, Qt::LeftButton, {}, label->Bounds().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->EditorOpen(); }, kWaitCeilingMs));
  QPlainTextEdit* edit = label->Editor()->Edit();
  edit->selectAll();
  QTest::keyClicks(edit, "12.5");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !label->EditorOpen(); }, kWaitCeilingMs))
      << edit->toPlainText().toStdString() << " ro=" << doc->Document().ReadOnly << " saving=" << doc->Document().Saving
      << " hooked=" << bool(page->AA_DrawingManager_Pipe->OnTextChanged);
  Flush();

  // Saved 2 s after the last change.
  const int saves = doc->Document().SaveCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return doc->Document().SaveCount() > saves && !doc->Document().Busy(); }, kWaitCeilingMs));
  const int unitId = [&] {
    doc->Document().GotoBookmark(unitKey.toInt(), true, false);
    return doc->Document().Items()->FieldByName("DI_ID")->AsInteger();
  }();
  EXPECT_EQ(Committed(userPath, QString("SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(unitId)).toDouble(), 12.5);
  ASSERT_TRUE(page->Save(true));
  ASSERT_TRUE(page->Leave(true));

  // Reopened: the same places and label.
  TDrawingObject againView;
  TDrawingDocument& again = againView.Document();
  againView.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  TAA_CellObject* moved = againView.DrawingManager()->FindCellByData(key);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->GridX(), freeX);
  EXPECT_EQ(moved->GridY(), y);
  EXPECT_EQ(again.Items()->RecordCount(), doc->Document().Items()->RecordCount());
}

TEST_F(PipingPagesTest, TheCutLineFollowsTheSheetAndStoresItsPlaceOnRelease) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->EnsureCutLine();
  TDrawing_Splitter* cut = page->Splitter;
  ASSERT_TRUE(cut);
  // Above and below the drawing panel, on the widget that holds it.
  EXPECT_EQ(cut->Line()->parentWidget(), page->AA_PanelStd_Control->parentWidget());
  EXPECT_EQ(cut->TopGrip()->y(), page->AA_PanelStd_Control->y() - 20);
  cut->SetVisible(true);
  for (const char* zoom : {"50%", "100%", "200%"}) {
    SCOPED_TRACE(zoom);
    page->Edit_Zoom->setText(zoom);
    QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
    cut->SetPosition(600);
    cut->UpdatePosition();
    EXPECT_EQ(cut->Line()->x(), int(std::lround(600 * page->CellZoom())) + page->CutLineOrigin());
  }
  // A half pixel rounds to even: 300.5 at half zoom is 300, 301.5 is 302.
  page->Edit_Zoom->setText("50%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  ASSERT_DOUBLE_EQ(page->CellZoom(), 0.5);
  for (const auto& [position, pixel] : {std::pair{601.0, 300}, std::pair{603.0, 302}}) {
    cut->SetPosition(position);
    cut->UpdatePosition();
    EXPECT_EQ(cut->Line()->x(), pixel + page->CutLineOrigin()) << position;
  }
  page->Edit_Zoom->setText("200%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  cut->SetPosition(600);
  cut->UpdatePosition();
  // Scrolling the sheet takes the line along.
  page->ScrollBox_Drawing->horizontalScrollBar()->setValue(150);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cut->Line()->x() == 1200 + page->CutLineOrigin(); }, kWaitCeilingMs));
  EXPECT_EQ(cut->Line()->x(), 1200 + page->CutLineOrigin());
  page->ScrollBox_Drawing->horizontalScrollBar()->setValue(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cut->Line()->x() == page->CutLineOrigin() + int(std::lround(600 * page->CellZoom())); }, kWaitCeilingMs));

  // Dragged 100 pixels right at 200 %: 50 sheet pixels further, stored in the row at once.
  QWidget* line = cut->Line();
  QTest::mousePress(line, Qt::LeftButton, {}, QPoint(1, 50));
  QTest::mouseMove(line, QPoint(101, 50));
  QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(101, 50));
  EXPECT_DOUBLE_EQ(cut->Position(), 650);
  EXPECT_EQ(drawings()->State(), dsBrowse);
  EXPECT_DOUBLE_EQ(drawings()->FieldByName("DR_SPLIT_X_1")->AsFloat(), 650);
  TQ_User stored;
  stored.SQL().SetText("SELECT DR_SPLIT_X_1 FROM DRAWING WHERE DR_ID = 1");
  stored.Open();
  EXPECT_DOUBLE_EQ(stored.Fields()[0]->AsFloat(), 650);
}

TEST_F(PipingPagesTest, TheTechnicalDataRecapRowPrintsTheDrawingsRecap) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  QTemporaryDir dir;
  const QString file = dir.filePath("recap.pdf");
  const auto saved = PipingDrawingServices().PrintConnectionRecap;
  TDrawingObject* printed = nullptr;
  PipingDrawingServices().PrintConnectionRecap = [&](TDrawingObject* d) {
    printed = d;
    EXPECT_TRUE(PrintLokringRecap(d, ppDevice::PDF, file));
  };
  page->TechDataClick();
  ASSERT_TRUE(Form_Technical_Data);
  Form_Technical_Data->PrintConnectionRecap();
  EXPECT_EQ(printed, page->Drawing);
  EXPECT_TRUE(pdftools::Text(file).contains("VULKAN LOKRING RECAPITULATIVE"));
  delete Form_Technical_Data.data();
  PipingDrawingServices().PrintConnectionRecap = saved;
}

TEST_F(PipingPagesTest, TheWheelScrollsTheVisibleSheetByAQuarterOfItsTurn) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  QScrollArea* box = page->ScrollBox_Drawing;
  QScrollBar* bar = box->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 200) << "the sheet is taller than its box";
  const QPoint over = box->viewport()->rect().center();
  struct Case {
    int delta, expected;
    const char* what;
  } cases[] = {
      {-120, 30, "one notch down moves 30 pixels, not the box's own three lines"},
      {-360, 120, "three notches at once"},
      {120, 90, "up again"},
      {-6, 91, "a fine turn: the quarter is rounded toward zero"},
  };
  for (const Case& c : cases) {
    wheel(box->viewport(), over, c.delta);
    EXPECT_EQ(bar->value(), c.expected) << c.what;
  }
  bar->setValue(0);
  wheel(box->viewport(), over, 120);
  EXPECT_EQ(bar->value(), 0) << "at the top an upward turn moves nothing";
  bar->setValue(bar->maximum());
  wheel(box->viewport(), over, -120);
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(0);

  // A split-system drawing scrolls its graphic-object box instead.
  page->TechnologyCode = "MULTI";
  box->hide();
  page->ScrollBox_Drawing_Multi->show();
  page->GOPainter->setMinimumSize(2000, 3000);
  page->GOPainter->resize(2000, 3000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->ScrollBox_Drawing_Multi->verticalScrollBar()->maximum() > 0; }, kWaitCeilingMs));
  QScrollBar* multi = page->ScrollBox_Drawing_Multi->verticalScrollBar();
  ASSERT_GT(multi->maximum(), 0);
  wheel(page->ScrollBox_Drawing_Multi->viewport(), page->ScrollBox_Drawing_Multi->viewport()->rect().center(), -240);
  EXPECT_EQ(multi->value(), 60);
  EXPECT_EQ(bar->value(), 0) << "the hidden cell sheet stays where it was";
  page->TechnologyCode = "VRF2PKVL";
}

// A split-system drawing places its units by their ports: the mouse neither selects nor moves them.
TEST_F(PipingPagesTest, TheUnitsOfASplitSystemDrawingStayWhereTheirPortsPutThem) {
  TForm_Piping_Drawing* page = shownPipingPage(2, 2, "MULTI");
  ASSERT_TRUE(page);
  {
    MessageDialogAnswerer answers(MessageDialogAnswerer::Close(mrOk));
    page->EnterForward();
    // Past the entry message: a page still about to show it is not left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->MessageShown; }, kWaitCeilingMs));
    ASSERT_TRUE(TimersFired({page->Timer_Message}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Drawing->Document().Busy(); }, kWaitCeilingMs));
    delete Form_Piping_Drawing_Legend.data();
  }
  TGO_Painter* painter = page->GOPainter;
  ASSERT_FALSE(page->ScrollBox_Drawing_Multi->isHidden());
  const int id = value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 6 ORDER BY DI_ID").toInt();
  TGO_Entity* unit = page->GOManager->FindEntity(id);
  ASSERT_TRUE(unit);
  painter->LayoutObjects();
  const QPoint at(unit->PixelX + unit->PixelWidth / 2, unit->PixelY + unit->PixelHeight / 2);
  const TExtended x = unit->X;
  QTest::mousePress(painter, Qt::LeftButton, {}, at);
  QTest::mouseMove(painter, at + QPoint(40, 0));
  QTest::mouseRelease(painter, Qt::LeftButton, {}, at + QPoint(40, 0));
  EXPECT_FALSE(unit->Selected);
  EXPECT_TRUE(painter->Selection.isEmpty());
  EXPECT_DOUBLE_EQ(double(unit->X), double(x));
  // The drawing has no junction: the page is left, whatever the line's branch value.
  EXPECT_TRUE(page->Leave(true));
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
}

// PRINT fits the sheet before the print setup opens; the click that closes it leaves the zoom.
TEST_F(PipingPagesTest, PrintFitsTheSheetOnlyWhenItOpensThePrintSetup) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  const TPipingDrawingServices saved = PipingDrawingServices();
  const auto restore = qScopeGuard([&] { PipingDrawingServices() = saved; });
  bool open = false;
  int toggles = 0;
  PipingDrawingServices().PrintSetup = [&](TForm_Piping_Drawing*, bool toggle) {
    if (!toggle) return;
    open = !open;
    ++toggles;
  };
  PipingDrawingServices().PrintSetupOpen = [&] { return open; };
  page->MenuZoom(page->Zoom200);
  ASSERT_DOUBLE_EQ(page->CellZoom(), 2.0);
  QTest::mouseClick(page->AA_ButtonEx_Print_Drawing, Qt::LeftButton);
  ASSERT_TRUE(open);
  const double sheetFit = page->CellZoom();
  EXPECT_LT(sheetFit, 2.0) << "the sheet fitted for the setup";
  // Zoomed while the setup is open, then closed with the button: the zoom stays.
  page->MenuZoom(page->Zoom100);
  QTest::mouseClick(page->AA_ButtonEx_Print_Drawing, Qt::LeftButton);
  EXPECT_FALSE(open);
  EXPECT_EQ(toggles, 2);
  EXPECT_DOUBLE_EQ(page->CellZoom(), 1.0);
  page->Leave(true);
}

// The row under the drawing closes up over a hidden button in every language, and the deferral
// button or the calculation indicator follows the last shown button within the window.
TEST_F(PipingPagesTest, TheToolbarClosesUpOverHiddenButtonsInEachLanguage) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->resize(1024, 743);  // the main window's smallest size
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  const auto english = qScopeGuard([&] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  for (const quint32 language : {i18n::DefaultLanguageID, 1036u, 1031u}) {
    ASSERT_TRUE(lang.SetLanguageID(language));
    for (const int techData : {0, 2}) {
      for (const bool busy : {false, true}) {
        SCOPED_TRACE(testing::Message() << "language " << language << ", technical data tag " << techData
                                        << (busy ? ", calculating" : ", idle"));
        SetControlTag(page->AA_ButtonEx_TechData, techData);
        page->ShowCalculationInProgress(busy);
        page->FormResize();
        QWidget* last = busy ? static_cast<QWidget*>(page->Image_Working) : page->AA_ButtonEx_Defer_Drawing_Calculation;
        std::vector<QWidget*> row;
        for (QWidget* w : std::initializer_list<QWidget*>{page->AA_ButtonEx_Grid, page->AA_ButtonEx_Prop,
                                                          page->AA_ButtonEx_TechData, page->AA_ButtonEx_Legend,
                                                          page->AA_ButtonEx_Print_Drawing, page->AA_ButtonEx_Lokring, last})
          if (w->isVisible()) row.push_back(w);
        ASSERT_EQ(row.size(), techData == 0 ? 6u : 5u);
        for (std::size_t i = 1; i < row.size(); ++i) {
          const int gap = row[i]->x() - (row[i - 1]->x() + row[i - 1]->width());
          EXPECT_TRUE(gap >= 0 && gap <= 11) << row[i - 1]->objectName().toStdString() << " to "
                                             << row[i]->objectName().toStdString() << ": " << gap << " px";
        }
        if (busy) {
          QLabel* label = page->Label_Calculation_In_Progress;
          EXPECT_TRUE(label->isVisible());
          if (language != i18n::DefaultLanguageID) {
            EXPECT_EQ(label->text(), UiGetText("_Lib_Calculation_In_Progress"));
          }
          EXPECT_GT(label->x(), page->Image_Working->geometry().right());
          EXPECT_LE(label->geometry().right(), page->width() - 29) << label->text().toStdString();
          const QFontMetrics fm = label->fontMetrics();
          const QRect ink = fm.boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
          EXPECT_TRUE(ink.width() <= label->width() && ink.height() <= label->height()) << label->text().toStdString();
          EXPECT_LE(label->height(), page->Image_Working->height()) << "beside its picture";
        }
      }
    }
  }
  page->ShowCalculationInProgress(false);
  page->Leave(true);
}

// Another diameter unit relabels the drawing; the piping itself is not calculated again.
TEST_F(PipingPagesTest, ADiameterUnitChangeRelabelsWithoutACalculation) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive(); }, kWaitCeilingMs));
  int requests = 0;
  const auto savedRequested = doc.OnCalculationRequested;
  doc.OnCalculationRequested = [&] { ++requests; };
  const auto restore = qScopeGuard([&] { doc.OnCalculationRequested = savedRequested; });
  QRadioButton* other = page->RadioButton_inch->isChecked() ? page->RadioButton_mm : page->RadioButton_inch;
  const int unit = other == page->RadioButton_inch ? 1 : 0;
  TAA_CellObject* sized = nullptr;
  for (TAA_CellObject* c : page->AA_Drawing_Pipe->Cells())
    if (c->ContainerKind() == 2 && !c->GetLabel(4)->Value().isEmpty()) sized = c;
  ASSERT_TRUE(sized) << "a cell showing a liquid size";
  const QString before = sized->GetLabel(4)->Value();
  other->click();
  QApplication::processEvents();
  EXPECT_EQ(page->Drawing->DiameterDisplay(), unit);
  EXPECT_NE(sized->GetLabel(4)->Value(), before) << "the size in the other unit";
  EXPECT_EQ(requests, 0);
  EXPECT_FALSE(doc.TimerThreadCalc->isActive());
  page->Leave(true);
}

// The track bar shows the zoom in hundredths, a half rounded to the even neighbour, for the cell
// sheet and for the graphic objects alike.
TEST_F(PipingPagesTest, TheZoomTrackBarRoundsHalvesToEven) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  const struct {
    double zoom;
    int position;
  } cases[] = {{0.625, 62}, {0.375, 38}, {1.125, 112}, {1.5, 150}};
  for (const auto& c : cases) {
    page->AA_DrawingManager_Pipe->SetZoom(c.zoom);
    page->ApplyCellZoom(false);
    EXPECT_EQ(page->XiTrackBar_Zoom->value(), c.position) << "sheet " << c.zoom;
    EXPECT_DOUBLE_EQ(page->CellZoom(), c.zoom) << "the track bar's echo leaves the zoom";
    page->GOZoom = c.zoom;
    page->ApplyGOZoom(false);
    EXPECT_EQ(page->XiTrackBar_Zoom->value(), c.position) << "graphic objects " << c.zoom;
    EXPECT_DOUBLE_EQ(page->GOZoom, c.zoom);
  }
  page->Leave(true);
}

// A broken piping rule is told in a warning balloon beside the Prop button; none once it is mended.
TEST_F(PipingPagesTest, ABrokenPipingRuleIsAWarningBalloonBesideTheProp) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  QWidget* const savedMain = UiMainWindow();
  const auto savedForeground = MessageManager()->IsForeground;
  SetUiMainWindow(page);
  MessageManager()->IsForeground = [] { return true; };
  const auto restore = qScopeGuard([&] {
    MessageManager()->ClearToolTips(0);
    MessageManager()->IsForeground = savedForeground;
    SetUiMainWindow(savedMain);
  });
  page->Timer_CheckMessage->stop();
  page->Drawing->Document().RecommendationLevel = 0;
  page->Drawing->Document().RuleWarningLevel = 2;
  page->CheckMessageTick();
  const QList<TAA_ToolTip*> tips = MessageManager()->ToolTips();
  ASSERT_EQ(tips.size(), 1);
  EXPECT_EQ(tips.first()->BalloonIcon, 2) << "a warning icon";
  EXPECT_EQ(tips.first()->BackGroundColor, QColor(227, 188, 174));
  EXPECT_TRUE(tips.first()->Prompt.join(QString()).startsWith("A piping length rule or a piping height rule"));
  page->Drawing->Document().RuleWarningLevel = 0;
  page->CheckMessageTick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(MessageManager()->ToolTips().isEmpty());
  page->Leave(true);
}

TEST_F(PipingPagesTest, ThePropButtonBlinksWhileAWarningWaitsAndItsPopupIsClosed) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->Timer_CheckMessage->isActive());
  EXPECT_EQ(page->Timer_CheckMessage->interval(), 1000);
  TAA_ButtonEx* prop = page->AA_ButtonEx_Prop;
  auto blink = [&] { return prop->property("blink").toBool(); };
  auto blinks = [&] {  // both phases in turn, one per tick
    return QTest::qWaitFor([&] { return blink(); }, 2500) && QTest::qWaitFor([&] { return !blink(); }, 2500) &&
           QTest::qWaitFor([&] { return blink(); }, 2500);
  };
  auto staysOff = [&] {
    int ticks = 0;
    auto counter = QObject::connect(page->Timer_CheckMessage, &QTimer::timeout, [&] { ++ticks; });
    const bool off = QTest::qWaitFor([&] { return ticks >= 2; }, 3500) && !blink();
    QObject::disconnect(counter);
    return off && !blink();
  };
  page->Drawing->Document().RecommendationLevel = 0;
  page->Drawing->Document().RuleWarningLevel = 0;
  EXPECT_TRUE(staysOff()) << "nothing pending";

  // A broken piping rule: blinks until the properties popup opens, again once it closes.
  page->Drawing->Document().RuleWarningLevel = 2;
  EXPECT_TRUE(blinks());
  QTest::mouseClick(prop, Qt::LeftButton);
  ASSERT_TRUE(Form_Piping_Drawing_Properties);
  EXPECT_TRUE(staysOff());
  QTest::mouseClick(prop, Qt::LeftButton);
  ASSERT_FALSE(Form_Piping_Drawing_Properties);
  EXPECT_TRUE(blinks());

  // A recommendation waits for its own popup.
  page->Drawing->Document().RuleWarningLevel = 0;
  page->Drawing->Document().RecommendationLevel = 3;
  EXPECT_TRUE(blinks());
  QTest::mouseClick(prop, Qt::LeftButton);
  ASSERT_TRUE(Form_Piping_Recommendation);
  EXPECT_TRUE(staysOff());
  QTest::mouseClick(prop, Qt::LeftButton);
  page->Drawing->Document().RecommendationLevel = 0;
}

}  // namespace
}  // namespace qvtest
namespace qvtest {
namespace {

TEST_F(PipingPagesTest, DraggedUnitsKeepTheTreeRules) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  ASSERT_DOUBLE_EQ(page->CellZoom(), 1.0);
  TDrawingDocument& doc = page->Drawing->Document();
  doc.SetCalculationDeferred(true);  // no run while the mouse works
  const TMoveSheet before = doc.MoveSheet();
  // A unit under a kit, and the kit's cell.
  const TMoveItem* unit = nullptr;
  for (const TMoveItem& i : before.Items)
    if (i.Kind == ikIndoorUnit && before.ParentOf(&i) && before.ParentOf(&i)->Kind == ikMultikit) unit = &i;
  ASSERT_TRUE(unit);
  const TMoveItem* kit = before.ParentOf(unit);
  auto freePlace = [&](const QList<QPoint>& steps) -> std::optional<QPoint> {
    for (const QPoint d : steps) {
      const QPoint p(kit->X + d.x(), kit->Y + d.y());
      if (before.Inside(p.x(), p.y()) && !before.GetSheetCellAt(p.x(), p.y())) return p;
    }
    return std::nullopt;
  };
  const std::optional<QPoint> diagonal = freePlace({{1, 1}, {-1, 1}, {1, -1}, {-1, -1}});
  const std::optional<QPoint> side = freePlace({{-1, 0}, {1, 0}, {0, -1}, {0, 1}});
  ASSERT_TRUE(diagonal && side);
  auto drag = [&](int bookmark, QPoint place) {
    PipingPagesTest::drag(page, bookmark, place);
    Flush();
  };
  const int key = unit->Bookmark;
  const QPoint from(unit->X, unit->Y);
  drag(key, *diagonal);
  TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(key);
  EXPECT_EQ(QPoint(cell->GridX(), cell->GridY()), from) << "diagonal to its kit: refused";
  EXPECT_EQ(doc.MoveSheet().Items, before.Items);

  drag(key, *side);
  cell = page->AA_DrawingManager_Pipe->FindCellByData(key);
  EXPECT_EQ(QPoint(cell->GridX(), cell->GridY()), *side);
  const TMoveSheet after = doc.MoveSheet();
  EXPECT_EQ(QPoint(after.Item(key)->X, after.Item(key)->Y), *side);
  EXPECT_EQ(cell->InputPipe(), after.Item(key)->Input);
  EXPECT_NE(after.Item(key)->Input, 0);
  page->Leave(true);
}

TEST_F(PipingPagesTest, AHeaderInsertedAndAnItemRemovedFromTheCellMenu) {
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_USE_COLLECTOR = 1 WHERE DR_ID = 1",
                  "UPDATE GROUPS SET GR_OU_CODE = 'KVO-8KDV1' WHERE GR_ID = 1"});
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(doc.UseHeaders);
  doc.SetCalculationDeferred(true);
  const TMoveSheet before = doc.MoveSheet();
  // A unit under a kit with room for a header of four outputs.
  const TMoveItem* unit = nullptr;
  for (const TMoveItem& i : before.Items)
    if (i.Target == 2 && i.Kind == ikIndoorUnit && InsertHeader(before, i.Bookmark, 4, {}).Error.isEmpty()) unit = &i;
  ASSERT_TRUE(unit);
  const TMoveItem was = *unit;

  QMenu* menu = openCellMenu(page, was.Bookmark);
  ASSERT_TRUE(menu);
  QMenu* headers = clickEntry(menu, "MNU_MO_3");
  ASSERT_TRUE(headers);
  ASSERT_TRUE(clickEntry(headers, "MNU_CO__1"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, kWaitCeilingMs));
  EXPECT_FALSE(menu->isVisible());
  TMoveSheet after = doc.MoveSheet();
  for (int i = 0; i < 4; ++i) {
    const TMoveItem* header = after.GetSheetCellAt(was.X + i, was.Y);
    ASSERT_TRUE(header && header->Kind == ikHeader) << i;
    const TMoveItem* waiting = after.GetSheetCellAt(was.X + i, was.Y + 1);
    ASSERT_TRUE(waiting && waiting->Kind == ikQMark) << i;
    TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(header->Bookmark);
    ASSERT_TRUE(cell) << i;
    EXPECT_EQ(QPoint(cell->GridX(), cell->GridY()), QPoint(was.X + i, was.Y));
  }
  EXPECT_EQ(after.Item(was.Bookmark)->Target, 1) << "the unit waits on the palette bar";
  TAA_CellObject* back = page->AA_DrawingManager_Pipe->FindCellByData(was.Bookmark);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ContainerKind(), 1);

  // "Remove" on the first header: the chain and its placeholders go, a placeholder waits there.
  const int first = after.GetSheetCellAt(was.X, was.Y)->Bookmark;
  menu = openCellMenu(page, first);
  ASSERT_TRUE(menu);
  ASSERT_TRUE(clickEntry(menu, "MNU_DEL"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, kWaitCeilingMs));
  after = doc.MoveSheet();
  const TMoveItem* waiting = after.GetSheetCellAt(was.X, was.Y);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->Kind, ikQMark);
  EXPECT_EQ(waiting->Parent, was.Parent);
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(after.GetSheetCellAt(was.X + i, was.Y)) << i;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(after.GetSheetCellAt(was.X + i, was.Y + 1)) << i;
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  // The unit waiting on the palette bar is offered on the placeholder, drawn with its picture.
  menu = openCellMenu(page, waiting->Bookmark);
  ASSERT_TRUE(menu);
  if (const QString dir = qEnvironmentVariable("QV_GRAB_DIR"); !dir.isEmpty()) {
    QMenu* pipes = clickEntry(menu, "MNU_PP_1");
    ASSERT_TRUE(pipes);
    // A real interval: the window system paints, and nothing here tells when.
    pump(300);
    QApplication::primaryScreen()->grabWindow(0).save(dir + "/piping-cell-menu-pipes.png");
  }
  QMenu* units = clickEntry(menu, "MNU_MO_6");
  ASSERT_TRUE(units);
  const QString unitEntry = "MNU_IU_" + QString::number(was.LineId);
  QWidget* drawn = units->findChild<QWidget*>(unitEntry);
  ASSERT_TRUE(drawn) << "an owner-drawn entry";
  EXPECT_GE(drawn->height(), 60);
  if (const QString dir = qEnvironmentVariable("QV_GRAB_DIR"); !dir.isEmpty()) {
    QTest::mouseMove(drawn, drawn->rect().center());
    // A real interval: the window system paints, and nothing here tells when.
    pump(300);
    QApplication::primaryScreen()->grabWindow(0).save(dir + "/piping-cell-menu.png");
  }
  QTest::mouseClick(drawn, Qt::LeftButton, {}, drawn->rect().center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, kWaitCeilingMs));
  EXPECT_FALSE(menu->isVisible());
  after = doc.MoveSheet();
  EXPECT_EQ(after.Item(was.Bookmark)->Target, 2) << "the unit is back on the sheet";
  EXPECT_EQ(QPoint(after.Item(was.Bookmark)->X, after.Item(was.Bookmark)->Y), QPoint(was.X, was.Y));
  page->Leave(true);
}

TEST_F(PipingPagesTest, ABranchDraggedWithItsUnitsAndOneRunAfterABurstOfEdits) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive(); }, kWaitCeilingMs));
  // Deferred from the page's button; a short deferral so the test need not wait 15 s.
  doc.Timer_End_Defer->setInterval(600);
  QTest::mouseClick(page->AA_ButtonEx_Defer_Drawing_Calculation, Qt::LeftButton);
  ASSERT_TRUE(doc.CalculationDeferred);
  const int runs = doc.CalculationRunner()->CurrentRun();

  // A kit whose branch holds units, and a place beside its parent where the whole branch fits.
  const TMoveSheet before = doc.MoveSheet();
  const TMoveItem* kit = nullptr;
  QPoint target;
  for (const TMoveItem& i : before.Items) {
    if (i.Kind != ikMultikit || kit) continue;
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
      const TMoveItem* parent = before.ParentOf(&i);
      if (!parent) continue;
      const TDropTarget t{0, parent->X + d.x(), parent->Y + d.y()};
      TMoveSheet copy = before;
      if (!kit && QPoint(t.X, t.Y) != QPoint(i.X, i.Y) && CanAcceptDrop(before, i.Bookmark, t) &&
          MoveCellWithSubtree(copy, i.Bookmark, t, false)) {
        kit = &i;
        target = QPoint(t.X, t.Y);
      }
    }
  }
  ASSERT_TRUE(kit);
  const QList<int> branch = Subtree(before, kit->Bookmark);
  ASSERT_GT(branch.size(), 2);
  const QPoint from(kit->X, kit->Y), shift = target - from;
  drag(page, kit->Bookmark, target);
  EXPECT_TRUE(TimersFired({doc.TimerThreadCalc}));  // its request met the deferral
  TMoveSheet after = doc.MoveSheet();
  for (int b : branch) {
    const TMoveItem* was = before.Item(b);
    const TMoveItem* now = after.Item(b);
    EXPECT_EQ(QPoint(now->X, now->Y), QPoint(was->X, was->Y) + shift) << "item " << was->Id;
    EXPECT_EQ(now->Parent, was->Parent) << "item " << was->Id;
    TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(b);
    EXPECT_EQ(QPoint(cell->GridX(), cell->GridY()), QPoint(now->X, now->Y)) << "item " << was->Id;
  }
  EXPECT_TRUE(HasNoOverlap(after));
  // Two more edits in the burst: back, and there again.
  drag(page, kit->Bookmark, from);
  EXPECT_TRUE(TimersFired({doc.TimerThreadCalc}));
  EXPECT_EQ(doc.MoveSheet().Item(kit->Bookmark)->X, from.x());
  drag(page, kit->Bookmark, target);
  EXPECT_TRUE(TimersFired({doc.TimerThreadCalc}));
  EXPECT_EQ(doc.CalculationRunner()->CurrentRun(), runs) << "no run while the edits go on";
  // The deferral ends after the last edit: one run, then nothing more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return doc.CalculationRunner()->CurrentRun() > runs; }, kWaitCeilingMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning(); }, kWaitCeilingMs));
  EXPECT_TRUE(TimersFired({doc.TimerThreadCalc, doc.Timer_End_Defer}));  // nothing asks for another run
  EXPECT_EQ(doc.CalculationRunner()->CurrentRun(), runs + 1);
  EXPECT_EQ(QPoint(doc.MoveSheet().Item(kit->Bookmark)->X, doc.MoveSheet().Item(kit->Bookmark)->Y), target);
  // The deferral stays as the button shows it: the next edit is held again.
  auto* button = page->AA_ButtonEx_Defer_Drawing_Calculation;
  EXPECT_TRUE(doc.CalculationDeferred);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(button->toolTip(), "Activate drawing calculation");
  drag(page, kit->Bookmark, from);
  EXPECT_TRUE(TimersFired({doc.TimerThreadCalc}));
  EXPECT_TRUE(doc.Timer_End_Defer->isActive());
  EXPECT_EQ(doc.CalculationRunner()->CurrentRun(), runs + 1) << "held by the deferral";
  // A click on the button ends the deferral: the held edit is calculated at once.
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->isVisible() << button->isEnabled();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(doc.CalculationDeferred);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->toolTip(), "Defer drawing calculation");
  EXPECT_FALSE(doc.Timer_End_Defer->isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return doc.CalculationRunner()->CurrentRun() == runs + 2; }, kWaitCeilingMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning(); }, kWaitCeilingMs));
  // Without deferral an edit runs after the short delay.
  drag(page, kit->Bookmark, target);
  ASSERT_TRUE(QTest::qWaitFor([&] { return doc.CalculationRunner()->CurrentRun() == runs + 3; }, kWaitCeilingMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning(); }, kWaitCeilingMs));
  // With QV_GRAB_DIR set (a run under a real X server and window manager), the edited drawing
  // as the user sees it at 50 % and 200 %, its lengths entered so every label shows.
  if (const QString dir = qEnvironmentVariable("QV_GRAB_DIR"); !dir.isEmpty()) {
    EnterLengths(doc);
    page->Drawing->BuildPipingCells();
    for (const char* zoom : {"50%", "200%"}) {
      page->Edit_Zoom->setText(zoom);
      QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
      // A real interval: the window system paints, and nothing here tells when.
      pump(300);
      TAA_CellObject* k = page->AA_DrawingManager_Pipe->FindCellByData(kit->Bookmark);
      page->ScrollBox_Drawing->ensureVisible(k->Bounds().center().x(), k->Bounds().center().y(), 300, 200);
      pump(300);  // a real interval, as above
      QApplication::primaryScreen()->grabWindow(0).save(dir + "/piping-" + QString(zoom).chopped(1) + ".png");
    }
    // The kit's own entry and its label toggles.
    QMenu* menu = openCellMenu(page, kit->Bookmark);
    ASSERT_TRUE(menu);
    QWidget* own = menu->findChild<QWidget*>("MNU_ITM");
    ASSERT_TRUE(own);
    QTest::mouseMove(own, own->rect().center());
    // A real interval: the window system paints, and nothing here tells when.
    pump(300);
    QApplication::primaryScreen()->grabWindow(0).save(dir + "/piping-kit-menu.png");
    menu->close();
  }
  page->Leave(true);
}

TEST_F(PipingPagesTest, PressFittedOptionsForAGermanCompanySwitchTheBranchItemsToTheFirstConnector) {
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_CONNECTOR_TYPE = 1, DR_USE_LOKRING = 1 WHERE DR_ID = 1",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_MULTIKIT) VALUES (901, 1, 2, 1)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_MULTIKIT) VALUES (902, 1, 2, 2)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_MULTIKIT) VALUES (903, 4, 2, 1)"});
  const QString language = Manager->LanguageCode;
  Manager->LanguageCode = "DE";
  auto restore = qScopeGuard([&] { Manager->LanguageCode = language; });
  TForm_Lokring_Menu* page = enteredPressFittingPage("Germany");
  ASSERT_TRUE(page);
  ASSERT_TRUE(drawings()->Locate("DR_ID", 1));
  page->EnterForward();
  EXPECT_TRUE(page->NextEnabled);
  ASSERT_EQ(page->ComboBox_Connector->count(), 1);
  EXPECT_EQ(page->ComboBox_Connector->currentText(), "Loktube YT");
  ASSERT_TRUE(page->Save(true));
  EXPECT_EQ(count("SELECT DR_CONNECTOR_TYPE FROM DRAWING WHERE DR_ID = 1"), 0);
  EXPECT_EQ(count("SELECT DI_MULTIKIT FROM DRAWING_ITEMS WHERE DI_ID = 901"), 0) << "the other connector switches";
  EXPECT_EQ(count("SELECT DI_MULTIKIT FROM DRAWING_ITEMS WHERE DI_ID = 902"), 2) << "a kit that is no connector stays";
  EXPECT_EQ(count("SELECT DI_MULTIKIT FROM DRAWING_ITEMS WHERE DI_ID = 903"), 1) << "another drawing stays";
  // Saving again without a change leaves the items alone.
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING_ITEMS SET DI_MULTIKIT = 1 WHERE DI_ID = 901"});
  ASSERT_TRUE(page->Save(true));
  EXPECT_EQ(count("SELECT DI_MULTIKIT FROM DRAWING_ITEMS WHERE DI_ID = 901"), 1);
  EXPECT_FALSE(page->ComboBox_Connector->itemIcon(0).isNull()) << "the connector kept keeps its picture";
  page->Leave(true);
}

// Takes the addresses the desktop is asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// Each connector of the box shows its own picture; the note and the site are pictures, each
// whole in its place, that open the fitting system's note (the English one standing in) and
// the maker's site when clicked.
TEST_F(PipingPagesTest, PressFittedOptionsShowPicturesAndTheirPicturesOpenTheNoteAndTheSite) {
  QTemporaryDir pdfs;
  const QString savedFolder = Manager->PDFDir, language = Manager->LanguageCode;
  QStringList opened;
  UrlCatcher catcher;
  auto restore = qScopeGuard([&] {
    Manager->PDFDir = savedFolder;
    Manager->LanguageCode = language;
    sys::SetShellOpener({});
    QDesktopServices::unsetUrlHandler("https");
  });
  Manager->PDFDir = pdfs.path() + u'/';
  Manager->LanguageCode = "FR";
  sys::SetShellOpener([&](const QString& path) {
    opened << path;
    return true;
  });
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  TForm_Lokring_Menu* page = enteredPressFittingPage("France");
  ASSERT_TRUE(page);

  QComboBox* box = page->ComboBox_Connector;
  ASSERT_EQ(box->count(), 2);
  QList<QImage> connectors;
  for (int i = 0; i < box->count(); ++i) {
    SCOPED_TRACE(box->itemText(i).toStdString());
    const QIcon icon = box->itemIcon(i);
    ASSERT_FALSE(icon.isNull());
    connectors << icon.pixmap(box->iconSize()).toImage();
    EXPECT_FALSE(connectors.last().isNull());
  }
  EXPECT_NE(connectors[0], connectors[1]) << "the two connectors look alike";
  for (QLabel* image : {page->ImageLokringNote, page->ImageLokringSite}) {
    SCOPED_TRACE(image->objectName().toStdString());
    const QPixmap picture = image->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(image->text().isEmpty()) << "the picture shows a text of its own";
    EXPECT_TRUE(image->contentsRect().size().expandedTo(picture.size()) == image->contentsRect().size())
        << "the picture is cut";
  }
  EXPECT_NE(page->ImageLokringNote->pixmap().toImage(), page->ImageLokringSite->pixmap().toImage());

  // No note at all: a click opens nothing; the English note stands in for the French one.
  QTest::mouseClick(page->ImageLokringNote, Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());
  QFile note(pdfs.path() + "/VULKAN_LOKRING_EN.pdf");
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.close();
  QTest::mouseClick(page->ImageLokringNote, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{note.fileName()});
  QTest::mouseClick(page->ImageLokringSite, Qt::LeftButton);
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(page->PJHotLabel_LokringSite->text()));
  EXPECT_EQ(catcher.urls[0].scheme(), "https");
  page->Leave(true);
}

// A connector is chosen by typing its name, blank included, in the closed list and in the open one:
// a blank typed while the search goes on continues it, as in the window system's list boxes. A
// blank typed alone still opens the closed list.
TEST_F(PipingPagesTest, AConnectorIsChosenByItsTypedNameBlankIncluded) {
  TForm_Lokring_Menu* page = activePressFittingPage();
  ASSERT_TRUE(page);
  QComboBox* box = page->ComboBox_Connector;
  ASSERT_EQ(box->count(), 2);
  ASSERT_TRUE(box->isEnabled());
  const auto listOpen = [box] { return box->view()->isVisible(); };
  // Each name is a new search, typed once the last one's interval has run out.
  QElapsedTimer sinceTyped;
  sinceTyped.start();
  const auto pause = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return sinceTyped.elapsed() > QApplication::keyboardInputInterval(); }));
  };
  const auto reach = [&](bool open) {
    pause();
    if (open) {
      qvtest::UserClick(box);
      EXPECT_TRUE(QTest::qWaitFor(listOpen)) << "a click opens the list";
    } else {
      box->setFocus(Qt::TabFocusReason);
    }
  };
  for (const bool open : {false, true})
    for (const QString& name : {QStringLiteral("Loktube YP"), QStringLiteral("Loktube YT"), QStringLiteral("Loktube YP")}) {
      SCOPED_TRACE((name + (open ? QStringLiteral(", list open") : QStringLiteral(", list closed"))).toStdString());
      reach(open);
      qvtest::UserType(box, name);
      sinceTyped.restart();
      EXPECT_EQ(listOpen(), open) << "the blank opened or closed the list";
      if (open) qvtest::UserWindowKey(box, Qt::Key_Return);
      EXPECT_FALSE(listOpen());
      EXPECT_EQ(box->currentText(), name);
    }
  // A blank alone still opens the closed list; Escape closes it, the connector kept.
  reach(false);
  qvtest::UserWindowKey(box, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor(listOpen)) << "a blank alone opens the list";
  qvtest::UserWindowKey(box, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !listOpen(); }));
  EXPECT_EQ(box->currentText(), QStringLiteral("Loktube YP"));
  page->Leave(true);
}

// A name typed into the open list is the connector chosen, however the list is left: by Tab, by a
// click elsewhere on the page, or by Enter; Escape before typing keeps the one there was.
TEST_F(PipingPagesTest, AConnectorTypedIntoTheOpenListIsKeptWhateverLeavesTheList) {
  TForm_Lokring_Menu* page = activePressFittingPage();
  ASSERT_TRUE(page);
  QComboBox* box = page->ComboBox_Connector;
  ASSERT_EQ(box->count(), 2);
  const auto listOpen = [box] { return box->view()->isVisible(); };
  QElapsedTimer sinceTyped;
  sinceTyped.start();
  const std::pair<const char*, std::function<void()>> leaves[] = {
      {"Tab", [box] { qvtest::UserWindowKey(box, Qt::Key_Tab); }},
      {"a click elsewhere", [page] { qvtest::UserClick(page, QPoint(page->width() - 20, page->height() - 20)); }},
      {"Enter", [box] { qvtest::UserWindowKey(box, Qt::Key_Return); }}};
  for (const auto& [leave, press] : leaves) {
    const QString other = box->itemText(1 - box->currentIndex());
    SCOPED_TRACE(std::string(leave) + ", " + other.toStdString());
    // A new search: the last one's interval has run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sinceTyped.elapsed() > QApplication::keyboardInputInterval(); }));
    qvtest::UserClick(box);
    ASSERT_TRUE(QTest::qWaitFor(listOpen)) << "a click opens the list";
    qvtest::UserType(box, other);
    sinceTyped.restart();
    press();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listOpen(); }));
    EXPECT_EQ(box->currentText(), other);
  }
  const QString kept = box->currentText();
  qvtest::UserClick(box);
  ASSERT_TRUE(QTest::qWaitFor(listOpen));
  qvtest::UserWindowKey(box, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !listOpen(); }));
  EXPECT_EQ(box->currentText(), kept);
  page->Leave(true);
}

// The press-fitting options belong to the grouping's drawing: with a drawing, the first Space and
// the first click on a box tick or untick it; on a grouping without a drawing the options are
// shut, and neither a key nor a click makes a blank drawing that leaving the page would store.
TEST_F(PipingPagesTest, PressFittedOptionsChooseWithTheFirstKeyOrClickAndAreShutWithoutADrawing) {
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_OU_FLARE = 1, DR_IU_FLARE = 0, DR_REPLACE_INCH = NULL WHERE DR_ID = 1",
                  "DELETE FROM DRAWING WHERE GR_ID = 3"});
  TForm_Lokring_Menu* page = enteredPressFittingPage("France");
  ASSERT_TRUE(page);
  ASSERT_TRUE(drawings()->Locate("DR_ID", 1));
  page->resize(1000, 700);
  ASSERT_TRUE(qvtest::ShowActive(page));
  TAA_DBCheckBox* const boxes[] = {page->AA_DBCB_OUFlare, page->AA_DBCB_IUFlare, page->AA_DBCB_ReplaceInch};
  const auto choose = [&](TAA_DBCheckBox* box, bool click) {
    if (click) {
      QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, box->mapTo(page, QPoint(8, box->height() / 2)));
    } else {
      box->setFocus(Qt::TabFocusReason);
      QTest::keyClick(page->windowHandle(), Qt::Key_Space);
    }
  };
  for (const bool click : {false, true})
    for (TAA_DBCheckBox* box : boxes) {
      SCOPED_TRACE(box->objectName().toStdString() + (click ? " click" : " Space"));
      EXPECT_TRUE(box->isEnabled());
      const Qt::CheckState before = box->checkState();
      choose(box, click);
      EXPECT_NE(box->checkState(), before) << "the first choice is lost";
    }

  ASSERT_TRUE(gotoGroup(3));
  ASSERT_TRUE(drawings()->IsEmpty());
  const QList<QWidget*> options = {page->AA_DBCB_OUFlare, page->AA_DBCB_IUFlare, page->AA_DBCB_ReplaceInch,
                                    page->DBRadioGroup_Diameter_Unit, page->ComboBox_Connector};
  for (QWidget* option : options)
    EXPECT_FALSE(option->isEnabled()) << option->objectName().toStdString() << " offers a choice without a drawing";
  for (const bool click : {false, true})
    for (TAA_DBCheckBox* box : boxes) choose(box, click);
  EXPECT_NE(drawings()->State(), dsInsert) << "a blank drawing is made";
  EXPECT_TRUE(page->Save(true));
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 3 OR GR_ID IS NULL"), 0);
  page->Leave(true);
}


// A label dragged to another place is written back into its row; nothing the calculation reads
// changed, so no run is asked for and a deferral keeps its end.
TEST_F(PipingPagesTest, AMovedLabelIsWrittenBackWithoutAskingForACalculation) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive(); }, kWaitCeilingMs));
  QTest::mouseClick(page->AA_ButtonEx_Defer_Drawing_Calculation, Qt::LeftButton);
  ASSERT_TRUE(doc.CalculationDeferred);
  ASSERT_FALSE(doc.Timer_End_Defer->isActive());

  TAA_Drawing* sheet = page->AA_Drawing_Pipe;
  TAA_CellObject* unit = nullptr;
  for (TAA_CellObject* c : sheet->Cells())
    if (c->ContainerKind() == 2 && doc.GotoBookmark(c->Data.toInt(), true, false) &&
        doc.Items()->FieldByName("DI_TYPE")->AsInteger() == ikIndoorUnit)
      unit = c;
  ASSERT_TRUE(unit);
  TAA_Label* label = unit->GetLabel(2);  // the piping length
  label->Visible = true;
  label->UpdatePosition(true);
  const int before = label->XOffset;
  const QPoint start = label->Bounds().center();
  QTest::mousePress(sheet, Qt::LeftButton, {}, start);
  QTest::mouseMove(sheet, start + QPoint(4, 0));
  QTest::mouseMove(sheet, start + QPoint(12, 0));
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, start + QPoint(12, 0));
  ASSERT_EQ(label->XOffset, before + 12);
  const QString column = LabelKinds()[2].Column + "_X";
  const int key = unit->Data.toInt();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return doc.GotoBookmark(key, true, false) && doc.Items()->FieldByName(column)->AsInteger() == before + 12; },
      2000));
  EXPECT_FALSE(doc.TimerThreadCalc->isActive());
  EXPECT_FALSE(doc.Timer_End_Defer->isActive()) << "the deferral's end was pushed back";
  page->Leave(true);
}

// With the automatic fit on, every calculation request fits the drawing to the window, also
// while the calculation is deferred and no calculation runs; with the fit off a request leaves
// the zoom.
TEST_F(PipingPagesTest, EachCalculationRequestFitsTheDrawingWhileTheAutomaticFitIsOn) {
  TForm_Piping_Drawing* page = enteredPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive(); }, kWaitCeilingMs));
  ASSERT_TRUE(page->AutoDrawingFit->isChecked());
  QTest::mouseClick(page->AA_ButtonEx_Defer_Drawing_Calculation, Qt::LeftButton);
  ASSERT_TRUE(doc.CalculationDeferred);
  const double fitted = page->CellZoom();
  ASSERT_GT(fitted, 0.3);
  // A unit far to the right: the drawing no longer fits at that zoom.
  TAA_CellObject* far = nullptr;
  for (TAA_CellObject* c : page->AA_Drawing_Pipe->Cells())
    if (c->ContainerKind() == 2 && (!far || c->GridX() > far->GridX())) far = c;
  ASSERT_TRUE(far);
  const int column = far->GridX();
  far->SetGridX(40);
  doc.RequestCalculation(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->CellZoom() < fitted; }, kWaitCeilingMs));
  EXPECT_DOUBLE_EQ(page->CellZoom(), 0.3) << "41 columns are wider than any window at a zoom above 0.3";
  EXPECT_FALSE(doc.CalculationRunning());

  // "100 %" ends the automatic fit: a request keeps the zoom.
  page->Edit_Zoom->setText("100%");
  QTest::keyClick(page->Edit_Zoom, Qt::Key_Return);
  ASSERT_FALSE(page->AutoDrawingFit->isChecked());
  ASSERT_DOUBLE_EQ(page->CellZoom(), 1.0);
  doc.RequestCalculation(false);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(page->CellZoom(), 1.0);
  far->SetGridX(column);
  page->Leave(true);
}
}  // namespace
}  // namespace qvtest

#include "PipingPagesTest.moc"
