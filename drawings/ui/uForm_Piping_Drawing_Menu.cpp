/*
 * Runs the page where a grouping and one of its drawings are picked, its options set, and NEXT
 * opens the drawing page with a creation option code. EnterPage attaches the two datasets and
 * their AfterScroll hooks, and Leave takes both away; a grouping scroll reopens the drawings
 * through RefreshDrawings, which in turn refreshes buttons and option panels. The import dialog
 * lists the project's other drawings in a tree, previews the chosen one and hands its id, text and
 * picture back to the page as the model to copy. Several handlers run the event loop or trigger
 * one another, so the flags Entering, Creating, Deleting, OptionClicking and Busy keep them from
 * running into each other.
 */
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "drawings/ui/uMenuGrids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uTextOr.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "app/ui/uClick.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection_ui/uSelectionUiCommon.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Selection.h"

const TPageClass TForm_Piping_Drawing_Menu::Class =
    PageClassOf<TForm_Piping_Drawing_Menu>("TForm_Piping_Drawing_Menu", 3, 13, 0, true, "Title_Drawing_Menu");
// A QPointer turns null when its form is destroyed; OpenImportDialog relies on this when it tests
// the dialog after the modal run.
QPointer<TForm_Piping_Drawing_Menu> Form_Piping_Drawing_Menu;
QPointer<TForm_Import_Drawing> Form_Import_Drawing;

namespace {
QFrame* panel(QWidget* parent, const char* name, const QRect& r) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setGeometry(r);
  return f;
}
// The parent matters beyond placement: Qt makes the radio buttons of one parent exclude one
// another, so the connection kinds, the creation options and the branch templates each sit on a
// panel of their own.
QRadioButton* radio(QWidget* parent, const char* name, const QString& text, const QRect& r) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(r);
  return b;
}
// The menu's labels wrap their text.
const TTextLook kWrappedInFormPipingDrawingMenu = TTextLook().Wrapped();
// A null dataset or a field it does not have reads as 0, the same as a stored 0. Callers that read
// ids therefore take 0 as "no row".
int integer(TDataSet* d, const char* name) {
  TField* f = d ? d->FindField(QString::fromLatin1(name)) : nullptr;
  return f ? f->AsInteger() : 0;
}
}  // namespace

// Holds the caller back for ms milliseconds in a nested event loop. Painting, timers and clicks go
// on meanwhile, so a caller must be ready for its own handler to be called again, as
// OptionClicking does for the option buttons.
void TForm_Piping_Drawing_Menu::Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Loads the drawing into the given document and paints its sheet, scaled to fit size. With no
// document, no id, no sheet or no cells the result is a plain pixmap of the full size; otherwise
// it is only as large as the scaled drawing. Example: cells up to column 3 and row 1 take 600 x
// 224; in a 400 x 300 frame the ratios are 0.667 and 1.339, the smaller one wins, and the picture
// is 400 x 149.
QPixmap RenderDrawingPreview(TDrawingObject* drawing, int drawingId, const QSize& size, const QColor& background) {
  QPixmap empty(size);
  empty.fill(background);
  if (!drawing || drawingId <= 0) return empty;
  drawing->LoadDrawing(drawingId, nullptr, nullptr, -1, true, 1);
  TAA_DrawingContainer* sheet = drawing->Sheet();
  if (!sheet) return empty;
  int right = 0, bottom = 0;
  for (TAA_CellObject* cell : sheet->Cells()) {
    // Grid positions count from 0, so the far edge of a cell is one cell further: column 3 ends at
    // 4 * 150 = 600. The cell size of 150 by 112 is the one the drawing page uses at zoom 1, and
    // the two must agree.
    right = std::max(right, (cell->GridX() + 1) * 150);
    bottom = std::max(bottom, (cell->GridY() + 1) * 112);
  }
  if (right == 0 && bottom == 0) return empty;  // no cell on the sheet
  // One extent can still be 0 here when the cells all lie at a negative position on that axis. The
  // document's own zoom then stands in for the ratio, which would otherwise divide by zero.
  const double zoom = drawing->DrawingManager() ? drawing->DrawingManager()->Zoom() : 1.0;
  const double sx = right == 0 ? zoom : double(size.width()) / right;
  const double sy = bottom == 0 ? zoom : double(size.height()) / bottom;
  // The smaller ratio keeps the proportions and lets both sides fit in the frame.
  const double scale = std::min(sx, sy);
  // The drawing alone, at the scale that fits the frame: the frame shows it centred.
  QPixmap picture(std::max(1, qRound(right * scale)), std::max(1, qRound(bottom * scale)));
  // A pixmap made from a size alone has undefined content, so it is filled before the sheet is
  // painted over it.
  picture.fill(background);
  QPainter p(&picture);
  TAA_RenderOptions options;
  options.Grid = false;
  options.Margin = false;
  sheet->Render(p, scale, options);
  return picture;
}

TForm_Piping_Drawing_Menu::TForm_Piping_Drawing_Menu(QWidget* parent) : TForm_Main(parent) {}

// Builds the controls in code at fixed positions. The three creation sub-panels share one
// rectangle, and showPanel decides which of them is seen. No dataset is attached yet: the grids
// and edits are bound to the two data sources, which stay empty until EnterPage.
void TForm_Piping_Drawing_Menu::FormCreate() {
  FormTexts().AddConstant(QStringLiteral("_Caption_Piping_Drawing_Menu"), QStringLiteral("PIPING  DRAWING : MENU"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Main::FormCreate();
  SkinStyle = 4;
  // The wide tab: the groupings and drawings beside the drawing's properties.
  SkinVariant = 5;
  DataSource_Grouping = new TDataSource(this);
  DataSource_Drawing = new TDataSource(this);
  AA_DBGrid_Grouping = MakeMenuGrid(this, "AA_DBGrid_Grouping", DataSource_Grouping,
                            {{"GR_SHORT_NAME", "GROUPING"}, {"lkup_OU_REFERENCE", "OUTDOOR UNIT"}}, {213, 80, 330, 260});
  GridWidget(AA_DBGrid_Grouping)->setToolTip("Select the grouping to draw the piping.");
  AA_DBGrid_Grouping->OnDrawColumnCell = selui::DrawGroupingCell;
  AA_DBGrid_Drawing_Revision_Number =
      MakeMenuGrid(this, "AA_DBGrid_Drawing_Revision_Number", DataSource_Drawing, {{"DR_SHORT_NAME", "DRAWING"}}, {213, 350, 230, 184});
  // A double click on the drawings acts as NEXT while NEXT is enabled.
  OnGridDoubleClick(AA_DBGrid_Drawing_Revision_Number, [this] {
    if (NextEnabled) NextClick(this);
  });
  AA_ButtonEx_New_Drawing = NewIconButton(this, "AA_ButtonEx_New_Drawing", "New drawing revision number", 0);
  AA_ButtonEx_New_Drawing->move(453, 350);
  AA_ButtonEx_New_Drawing->OnClick = [this](QObject*) { NewDrawingClick(); };
  AA_ButtonEx_Delete_Drawing = NewIconButton(this, "AA_ButtonEx_Delete_Drawing", "Delete selected drawing revision number", 1);
  AA_ButtonEx_Delete_Drawing->move(453, 400);
  AA_ButtonEx_Delete_Drawing->OnClick = [this](QObject*) { DeleteDrawingClick(); };
  AA_ButtonEx_Export_CAD = NewIconButton(this, "AA_ButtonEx_Export_CAD", "Export to CAD File", 3);
  AA_ButtonEx_Export_CAD->move(453, 450);
  AA_ButtonEx_Export_CAD->OnClick = [this](QObject*) { ExportCadClick(); };

  PnlProperties = panel(this, "PnlProperties", {553, 80, 431, 170});
  QLabel* nameLabel = NewLabel(PnlProperties, "Label_Drawing_Name", "Name", {10, 10, 60, 20}, kWrappedInFormPipingDrawingMenu);
  DBEdit_Drawing_Name = new TAA_DBEdit(PnlProperties);
  DBEdit_Drawing_Name->setObjectName("DBEdit_Drawing_Name");
  DBEdit_Drawing_Name->setGeometry(80, 8, 150, 22);  // clear of the logo at the top right
  DBEdit_Drawing_Name->SetDataSource(DataSource_Drawing);
  DBEdit_Drawing_Name->SetDataField("DR_SHORT_NAME");
  DBCheckBox_Quantitative = new TAA_DBCheckBox(PnlProperties);
  DBCheckBox_Quantitative->setObjectName("DBCheckBox_Quantitative");
  DBCheckBox_Quantitative->setText("Use in equipment list");
  DBCheckBox_Quantitative->setToolTip("By checking, the software will use the data from this drawing in the equipment list.");
  DBCheckBox_Quantitative->setGeometry(10, 36, 300, 22);
  DBCheckBox_Quantitative->SetDataSource(DataSource_Drawing);
  DBCheckBox_Quantitative->SetDataField("DR_QUANTITATIVE");
  RadioButton_Multikit = radio(PnlProperties, "RadioButton_Multikit", "Brazed Multikits", {10, 70, 200, 22});
  RadioButton_Lokring = radio(PnlProperties, "RadioButton_Lokring", "Solder-free connections ", {230, 70, 195, 22});
  Image_Multikit = NewLabel(PnlProperties, "Image_Multikit", QString(), {10, 96, 60, 60}, kWrappedInFormPipingDrawingMenu);
  Image_Lokring = NewLabel(PnlProperties, "Image_Lokring", QString(), {230, 96, 60, 60}, kWrappedInFormPipingDrawingMenu);
  Image_Vulkan = NewLabel(PnlProperties, "Image_Vulkan", QString(), {300, 96, 60, 60}, kWrappedInFormPipingDrawingMenu);
  // A click on a picture chooses its radio button, once for a double click.
  OnLeftClick(Image_Multikit, [this] { RadioButton_Multikit->click(); });
  OnLeftClick(Image_Lokring, [this] { RadioButton_Lokring->click(); });
  OnLeftClick(Image_Vulkan, [this] { RadioButton_Lokring->click(); });
  // Switching the kind toggles both radio buttons, one off and one on. Reacting to the one turned
  // on gives a single change per choice. The signal also comes from setChecked in code, which is
  // why UpdateDrawingOptions blocks it.
  connect(RadioButton_Multikit, &QRadioButton::toggled, this, [this](bool on) {
    if (on) sys::RunInBoundary([this] { ConnectionKindChanged(false); });
  });
  connect(RadioButton_Lokring, &QRadioButton::toggled, this, [this](bool on) {
    if (on) sys::RunInBoundary([this] { ConnectionKindChanged(true); });
  });

  Panel_New_Drawing_Revision_Number = panel(this, "Panel_New_Drawing_Revision_Number", {553, 260, 431, 250});
  DBCheckBox_Use_Header = new TAA_DBCheckBox(Panel_New_Drawing_Revision_Number);
  DBCheckBox_Use_Header->setObjectName("DBCheckBox_Use_Header");
  DBCheckBox_Use_Header->setText("Use headers");
  DBCheckBox_Use_Header->setGeometry(10, 6, 200, 22);
  DBCheckBox_Use_Header->SetDataSource(DataSource_Drawing);
  DBCheckBox_Use_Header->SetDataField("DR_USE_COLLECTOR");
  Panel_Creation_options = panel(Panel_New_Drawing_Revision_Number, "Panel_Creation_options", {0, 34, 425, 210});
  QLabel* optionsLabel = NewLabel(Panel_Creation_options, "Label_Creation_Options", "CREATION OPTIONS", {10, 0, 300, 20}, kWrappedInFormPipingDrawingMenu);
  Panel_Creation_Options_Main = panel(Panel_Creation_options, "Panel_Creation_Options_Main", {0, 24, 425, 180});
  RadioButton_Auto = radio(Panel_Creation_Options_Main, "RadioButton_Auto", "Create an automatic drawing with one main branch", {10, 4, 405, 22});
  RadioButton_From_Drawing = radio(Panel_Creation_Options_Main, "RadioButton_From_Drawing",
                                   "Create a drawing from an existing piping drawing", {10, 34, 405, 22});
  RadioButton_From_Drawing->setToolTip("The drawing will be created with the same piping structure than an existing piping drawing.");
  RadioButton_Multi_Branch = radio(Panel_Creation_Options_Main, "RadioButton_Multi_Branch",
                                   "Create an empty drawing with several main branches", {10, 64, 405, 22});
  // These listen to clicked, not toggled: setChecked in code does not emit it, so the handlers can
  // set the buttons themselves, and a click on an option that is already checked still opens its
  // panel.
  connect(RadioButton_From_Drawing, &QRadioButton::clicked, this, [this] { sys::RunInBoundary([this] { FromDrawingClick(); }); });
  connect(RadioButton_Multi_Branch, &QRadioButton::clicked, this, [this] { sys::RunInBoundary([this] { MultiBranchClick(); }); });

  Panel_Create_Multi_Branch_Drawing = panel(Panel_Creation_options, "Panel_Create_Multi_Branch_Drawing", {0, 24, 425, 180});
  QLabel* branchesLabel = NewLabel(Panel_Create_Multi_Branch_Drawing, "Label_Branches", "Number of main branches",
                                   {10, 0, 300, 20}, kWrappedInFormPipingDrawingMenu);
  const char* branchTexts[3] = {"2 branches : horizontal", "2 branches : vertical", "3 branches"};
  auto* branchGroup = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    // The index i is the template number: CreationOption passes it on as BranchItem, and
    // setOptionsPanel tests it with TemplateFitsLine. The order of the texts must therefore not
    // change on its own.
    rdgrpBranch[i] = radio(Panel_Create_Multi_Branch_Drawing, QString("rdgrpBranch_%1").arg(i).toLatin1().constData(),
                           branchTexts[i], {20, 24 + 26 * i, 260, 22});
    branchGroup->addButton(rdgrpBranch[i], i);
  }
  // One template is checked from the start, so CreationOption finds a branch item even when the
  // user never touches these buttons.
  rdgrpBranch[0]->setChecked(true);
  AA_ButtonEx_Back2 = NewIconButton(Panel_Create_Multi_Branch_Drawing, "AA_ButtonEx_Back2", "Select another creation option", 17);
  AA_ButtonEx_Back2->move(300, 30);
  AA_ButtonEx_Back2->OnClick = [this](QObject*) { BackClick(); };
  Panel_Create_Multi_Branch_Drawing->hide();

  Panel_Create_From_Drawing = panel(Panel_Creation_options, "Panel_Create_From_Drawing", {0, 24, 425, 180});
  QLabel* fromLabel = NewLabel(Panel_Create_From_Drawing, "Label_Created_From", "The drawing will be created from",
                               {10, 0, 300, 20}, kWrappedInFormPipingDrawingMenu);
  Label_Import_Drawing_Reference =
      NewLabel(Panel_Create_From_Drawing, "Label_Import_Drawing_Reference", QString(), {10, 20, 300, 20}, kWrappedInFormPipingDrawingMenu);
  Image_Drawing = NewLabel(Panel_Create_From_Drawing, "Image_Drawing", QString(), {10, 44, 200, 130}, kWrappedInFormPipingDrawingMenu);
  Image_Drawing->setAlignment(Qt::AlignCenter);
  AA_ButtonEx_Select_Import_Drawing = NewIconButton(Panel_Create_From_Drawing, "AA_ButtonEx_Select_Import_Drawing", "Select another piping drawing", 19);
  AA_ButtonEx_Select_Import_Drawing->move(300, 30);
  AA_ButtonEx_Select_Import_Drawing->OnClick = [this](QObject*) { SelectImportDrawingClick(); };
  AA_ButtonEx_Back1 = NewIconButton(Panel_Create_From_Drawing, "AA_ButtonEx_Back1", "Select another creation option", 17);
  AA_ButtonEx_Back1->move(300, 80);
  AA_ButtonEx_Back1->OnClick = [this](QObject*) { BackClick(); };
  Panel_Create_From_Drawing->hide();

  Label_Warn_NoLengthAndHeight =
      NewLabel(this, "Label_Warn_NoLengthAndHeight", QString(), {213, 538, 771, 54}, kWrappedInFormPipingDrawingMenu);

  // The designed texts above, by their constants, renewed at every language change.
  const std::pair<QWidget*, const char*> captions[] = {
      {nameLabel, "_Lib_Drawing_Name"},
      {DBCheckBox_Quantitative, "_Lib_Use_In_Equipment_List"},
      {RadioButton_Multikit, "_Lib_Brazed_Multikits"},
      {RadioButton_Lokring, "_Lib_Solder_Free_Connections"},
      {DBCheckBox_Use_Header, "_Lib_Use_Headers"},
      {optionsLabel, "_Lib_Creation_Options"},
      {RadioButton_Auto, "_Lib_Create_Automatic_Drawing"},
      {RadioButton_From_Drawing, "_Lib_Create_From_Drawing"},
      {RadioButton_Multi_Branch, "_Lib_Create_Multi_Branch_Drawing"},
      {branchesLabel, "_Lib_Number_Of_Main_Branches"},
      {rdgrpBranch[0], "_Lib_Two_Branches_Horizontal"},
      {rdgrpBranch[1], "_Lib_Two_Branches_Vertical"},
      {rdgrpBranch[2], "_Lib_Three_Branches"},
      {fromLabel, "_Lib_Drawing_Created_From"}};
  for (const auto& [control, key] : captions) FormTexts().Constant(control, QString::fromLatin1(key));
  const std::pair<QWidget*, const char*> hints[] = {
      {GridWidget(AA_DBGrid_Grouping), "_Hint_Select_Grouping_To_Draw"},
      {AA_ButtonEx_New_Drawing, "_Hint_New_Drawing"},
      {AA_ButtonEx_Delete_Drawing, "_Hint_Delete_Drawing"},
      {AA_ButtonEx_Export_CAD, "_Hint_Export_CAD"},
      {DBCheckBox_Quantitative, "_Hint_Use_In_Equipment_List"},
      {RadioButton_From_Drawing, "_Hint_Create_From_Drawing"},
      {AA_ButtonEx_Back1, "_Hint_Other_Creation_Option"},
      {AA_ButtonEx_Back2, "_Hint_Other_Creation_Option"},
      {AA_ButtonEx_Select_Import_Drawing, "_Hint_Select_Import_Drawing"}};
  for (const auto& [control, key] : hints) {
    // The callback runs again when the language changes, possibly after the control is gone. It
    // holds the control through a QPointer and then does nothing. The tooltip set at creation
    // serves as the default text.
    QPointer<QWidget> target(control);
    FormTexts().AddConstant(QString::fromLatin1(key), control->toolTip(), [target](const QString& text) {
      if (target) target->setToolTip(text);
    });
  }
  TranslateColumnTitles(FormTexts(), AA_DBGrid_Grouping, QStringLiteral("_Col_Drawing_Menu_"));
  TranslateColumnTitles(FormTexts(), AA_DBGrid_Drawing_Revision_Number, QStringLiteral("_Col_Drawing_Menu_"));
}

// Left empty so that a resize moves nothing: the controls keep the positions given in FormCreate.
void TForm_Piping_Drawing_Menu::FormResize() {}

// The technology of the selected line as a bit, compared with fixed values to choose headers and
// options. Without the reference module it is 0, which matches none of the cases tested on this
// page.
int TForm_Piping_Drawing_Menu::LinesBit() const {
  return DataModule_Reference ? DataModule_Reference->GetTechnologyBit(LinesTechnologyCode()) : 0;
}

// Reads the current row of the selection table; an empty string stands for a closed or empty
// table, and LineMainBranches then answers 0.
QString TForm_Piping_Drawing_Menu::LinesTechnologyCode() {
  if (!DataModule_Selection || !DataModule_Selection->MemT_Selection->Active() || DataModule_Selection->MemT_Selection->IsEmpty())
    return QString();
  return DataModule_Selection->MemT_Selection->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString();
}

// Stores this page's step number as the last one used. RefreshDrawings passes force when the
// grouping is pending or has no drawing, while a plain entry does not.
void TForm_Piping_Drawing_Menu::recordStep(bool force) {
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(13, force);
}

// Entering is set before the datasets are touched and cleared by the guard on every way out, so
// radio buttons that move while the page fills do not write a connection kind into the drawing
// row. A model chosen on an earlier visit is dropped here.
void TForm_Piping_Drawing_Menu::EnterPage() {
  Label_Warn_NoLengthAndHeight->setText(UiGetText("_MsgWarn_NoLengthAndHeight"));
  ShowResourcePicture(Image_Multikit, QStringLiteral("ImageMultikit"));
  ShowResourcePicture(Image_Lokring, QStringLiteral("ImageLokring_Fitting"));
  ShowResourcePicture(Image_Vulkan, QStringLiteral("ImageLokring_Mark"));
  Entering = true;
  auto done = qScopeGuard([this] { Entering = false; });
  ForgetModelDrawing();
  if (!DataModule_Selection || !Datamodule_Drawing) return;
  DataModule_Selection->OpenRevisionSelection();
  recordStep(false);
  DataSource_Grouping->SetDataSet(DataModule_Selection->IBQ_Groups);
  DataSource_Drawing->SetDataSet(Datamodule_Drawing->IBQ_Drawing);
  DataModule_Selection->IBQ_Groups->AfterScroll = [this](TDataSet*) { GroupingScroll(); };
  if (!DataModule_Selection->IBQ_Groups->Active()) DataModule_Selection->IBQ_Groups->Open();
  Datamodule_Drawing->IBQ_Drawing->AfterScroll = [this](TDataSet*) { DrawingScroll(); };
  // A grouping dataset that was already open gives no scroll of its own, so the current grouping
  // is handled by hand, once both hooks and data sources are in place.
  GroupingScroll();
}

// If the base class refuses, the page stays in use and must keep its hooks, so nothing is detached
// before that answer. The focused control is dealt with while the data sources still have their
// datasets. The hooks hold this page and the datasets belong to the data modules, so a hook left
// behind would let another page's scrolling drive this one.
bool TForm_Piping_Drawing_Menu::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  if (Form_Draw) Form_Draw->CanLeaveFocusedControl();
  DataSource_Grouping->SetDataSet(nullptr);
  DataSource_Drawing->SetDataSet(nullptr);
  if (DataModule_Selection) DataModule_Selection->IBQ_Groups->AfterScroll = nullptr;
  if (Datamodule_Drawing) Datamodule_Drawing->IBQ_Drawing->AfterScroll = nullptr;
  return true;
}

// Brings the page in line with the current grouping. The order counts: the filter comes before the
// count, and NonHeatExchangerUnits must be up to date before RefreshDrawings, which may create a
// drawing at once and uses the count to choose its headers.
void TForm_Piping_Drawing_Menu::GroupingScroll() {
  if (!DataModule_Selection) return;
  DataModule_Selection->FilterByCurrentGroup();
  DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
  TDataSet* groups = DataModule_Selection->IBQ_Groups;
  // Puts the outdoor unit table on the grouping's unit. Save later reads its technology and length
  // limits from that current row.
  if (DataModule_Reference && !groups->IsEmpty())
    DataModule_Reference->kbmMemTable_Outdoor_Unit->Locate("OU_CODE", groups->FieldByName("GR_OU_CODE")->AsString());
  double hp = 0;
  DataModule_Selection->CountUnitsAndPower(NonHeatExchangerUnits, hp);
  // A model chosen for another grouping stays only while this grouping's line takes its copy.
  if (ModelDrawingId > 0 && !ModelFitsLine(ModelDrawingId)) ForgetModelDrawing();
  RefreshDrawings();
}

// An id of 0 means "no model": FromDrawingClick then opens the import dialog instead of showing
// the stored choice. The text and picture go with the id so the panel does not show a model that
// is no longer used.
void TForm_Piping_Drawing_Menu::ForgetModelDrawing() {
  ModelDrawingId = 0;
  ModelDrawingText.clear();
  ModelDrawingPicture = QPixmap();
  if (Label_Import_Drawing_Reference) Label_Import_Drawing_Reference->clear();
  if (Image_Drawing) Image_Drawing->clear();
}

// A line with n main branches takes at most n - 1 junctions: with 3 branches a model with 2
// junctions fits and one with 3 does not. An unknown count of 0 gives a limit of 0, so only models
// without a junction pass. Each call reads the drawing's items from the database.
bool TForm_Piping_Drawing_Menu::ModelFitsLine(int drawingId) const {
  return TForm_Import_Drawing::CopiedJunctions(drawingId) <= std::max(0, LineMainBranches() - 1);
}

// Reopens the drawings of the current grouping and sets the buttons, NEXT and the options to
// match. A grouping without drawings gets a first one through NewDrawingClick, so merely scrolling
// to it can add a row.
void TForm_Piping_Drawing_Menu::RefreshDrawings() {
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  const bool pending = DataModule_Selection->IBQ_Groups->IsEmpty() || DataModule_Selection->IsGroupPending(true);
  // An open edit is posted first, because the query is closed or reopened below and the edit would
  // be lost.
  if (q->Active() && (q->State() == dsEdit || q->State() == dsInsert)) q->Post();
  if (pending) {
    recordStep(true);
    q->Close();
    // Grouping id 0 keeps the closed query from pointing at the previous grouping's drawings.
    q->ParamByName("GR_ID").SetValue(0);
  } else {
    // The id is read before the query is reopened, as that moves the current row. After a change
    // of grouping the id is not among the new rows, and the Locate below then leaves the row where
    // it is.
    const int remembered = q->Active() && !q->IsEmpty() ? integer(q, "DR_ID") : 0;
    int keep = remembered;
    Datamodule_Drawing->OpenDrawings(integer(DataModule_Selection->IBQ_Groups, "GR_ID"), 1);
    if (q->IsEmpty()) {
      recordStep(true);
      // Without these flags a deletion of the last drawing would bring a new one at once, and a
      // creation that yields no row would call itself without end.
      if (!Deleting && !Creating) {
        NewDrawingClick();
        // NewDrawingClick has already called this method again, so buttons and options are up to
        // date and the rest must not run a second time.
        return;
      }
    }
    if (keep > 0) q->Locate("DR_ID", keep);
  }
  const bool rows = q->Active() && !q->IsEmpty();
  AA_ButtonEx_New_Drawing->setVisible(!pending);
  AA_ButtonEx_Delete_Drawing->setVisible(rows);
  PnlProperties->setVisible(rows);
  // NEXT needs a drawing row to work on. The double click on the drawings grid tests the same
  // flag.
  NextEnabled = rows;
  UpdateNavigation();
  UpdateDrawingOptions();
}

// A move between drawings of one grouping: only what depends on the row is renewed. NEXT and the
// new-drawing button depend on the grouping and stay as RefreshDrawings left them.
void TForm_Piping_Drawing_Menu::DrawingScroll() {
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  const bool rows = q->Active() && !q->IsEmpty();
  AA_ButtonEx_Delete_Drawing->setVisible(rows);
  PnlProperties->setVisible(rows);
  UpdateDrawingOptions();
}

// Chooses which creation settings the line's technology offers. enabled is true for a drawing that
// has no items yet; once it has some, the settings are greyed or hidden. The choice goes back to
// automatic on each call, so a choice made earlier does not survive a refresh or a scroll.
void TForm_Piping_Drawing_Menu::setOptionsPanel(bool enabled) {
  RadioButton_Auto->setChecked(true);
  const int bit = LinesBit();
  const QString ou = DataModule_Selection && !DataModule_Selection->IBQ_Groups->IsEmpty()
                         ? DataModule_Selection->IBQ_Groups->FieldByName("GR_OU_CODE")->AsString()
                         : QString();
  const bool list1 = DataModule_Reference && DataModule_Reference->MatchesOutdoorUnitList1(ou);
  // These lines offer the header setting without the creation options. It stays visible when
  // disabled, so the user can still read what the drawing was made with; for bit 1 it is hidden
  // instead.
  if (((bit == 4 || bit == 2) && list1) || bit == 128 || bit == 1024) {
    Panel_New_Drawing_Revision_Number->show();
    DBCheckBox_Use_Header->show();
    Panel_Creation_options->hide();
  } else if (bit == 1) {
    Panel_New_Drawing_Revision_Number->show();
    DBCheckBox_Use_Header->setVisible(enabled);
    Panel_Creation_options->setVisible(enabled);
    if (enabled) showPanel(Panel_Creation_Options_Main);
  } else {
    Panel_New_Drawing_Revision_Number->hide();
  }
  Panel_New_Drawing_Revision_Number->setEnabled(enabled);
  // Enabling a panel in Qt does not enable children that were disabled one by one, such as a
  // template that did not fit another line, so each child is set as well. The search goes through
  // the nested panels and reaches the template buttons too, which is why their own test has to
  // come after it.
  for (QWidget* w : Panel_New_Drawing_Revision_Number->findChildren<QWidget*>()) w->setEnabled(enabled);
  // Only the templates the line's main branches hold: the page would refuse the others.
  const int branches = LineMainBranches();
  for (int i = 0; i < 3; ++i) rdgrpBranch[i]->setEnabled(enabled && TemplateFitsLine(i, branches));
  // A checked template that is now disabled gives way to the first one, so CreationOption does not
  // report a template the user can no longer pick. With enabled false all three are disabled and
  // the choice returns to the first.
  for (int i = 0; i < 3; ++i)
    if (rdgrpBranch[i]->isChecked() && !rdgrpBranch[i]->isEnabled()) rdgrpBranch[0]->setChecked(true);
}

// Looks up the highest number of main branches of the line's technology category. A closed table,
// an empty code, no matching row or a null value gives 0, which callers treat as a line that takes
// no junction.
int TForm_Piping_Drawing_Menu::LineMainBranches() const {
  TMemTable* categories = DataModule_Reference ? DataModule_Reference->kbmMemTable_Technology_Category : nullptr;
  const QString code = LinesTechnologyCode();
  if (!categories || !categories->Active() || code.isEmpty()) return 0;
  const QVariant count = categories->Lookup(QStringLiteral("TC_CODE"), code, QStringLiteral("TC_MAX_NB_BRANCH"));
  return count.isValid() && !count.isNull() ? count.toInt() : 0;
}

// Shows the settings of the current drawing row and decides whether its creation options are still
// open. Without a row the options are disabled and the other controls are left alone.
void TForm_Piping_Drawing_Menu::UpdateDrawingOptions() {
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  const int id = q->Active() && !q->IsEmpty() ? integer(q, "DR_ID") : 0;
  if (id <= 0) {
    setOptionsPanel(false);
    return;
  }
  const bool quantitative = integer(q, "DR_QUANTITATIVE") == 1;
  // The mark can be set here but not taken away: the box is hidden on the drawing that has it. To
  // move the mark, the user checks the box on another drawing.
  DBCheckBox_Quantitative->setVisible(!quantitative);
  DBCheckBox_Quantitative->setEnabled(!quantitative);
  {
    // Without the blockers, scrolling to a drawing whose connection kind is null would count as a
    // choice and put the row into edit.
    const QSignalBlocker b1(RadioButton_Multikit), b2(RadioButton_Lokring);
    // Both buttons are set because Qt ignores unchecking the checked button of an exclusive set;
    // it is cleared when the other one is checked.
    RadioButton_Lokring->setChecked(integer(q, "DR_USE_LOKRING") == 1);
    RadioButton_Multikit->setChecked(integer(q, "DR_USE_LOKRING") != 1);
  }
  TQ_User items;
  items.SQL().SetText("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = :DR_ID");
  items.ParamByName("DR_ID").SetValue(id);
  items.Open();
  // COUNT(*) returns one row even when nothing matches, so the first field can be read without a
  // test. A count of 0 means the drawing has not been laid out yet and its creation options may
  // still change.
  setOptionsPanel(items.Fields()[0]->AsInteger() == 0);
}

// Adds a drawing to the current grouping; called by the button and by RefreshDrawings for a
// grouping without drawings. Bits 2 and 4 start with headers. Bit 16 does too, except for an
// outdoor unit of list 2 with exactly 4 units: 4 units there give 0, 5 units give 1. Other
// technologies start without.
void TForm_Piping_Drawing_Menu::NewDrawingClick() {
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  if (q->Active() && (q->State() == dsEdit || q->State() == dsInsert)) q->Post();
  const int bit = LinesBit();
  const QString ou = DataModule_Selection->IBQ_Groups->FieldByName("GR_OU_CODE")->AsString();
  bool headers = bit == 2 || bit == 4;
  if (bit == 16)
    headers = !(DataModule_Reference && DataModule_Reference->MatchesOutdoorUnitList2(ou) && NonHeatExchangerUnits == 4);
  // Stays set until the refresh below has returned, so that an empty list does not lead to another
  // creation.
  Creating = true;
  const auto created = qScopeGuard([this] { Creating = false; });
  Datamodule_Drawing->NewDrawing(1, headers ? 1 : 0);
  RefreshDrawings();
}

// Deletes the current drawing after a confirmation. Open edits are cancelled, not posted, since
// the row is going away, and Deleting stays set through the final refresh so the last drawing of a
// grouping is not replaced at once.
void TForm_Piping_Drawing_Menu::DeleteDrawingClick() {
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  if (!q->Active() || q->IsEmpty()) return;
  if (ShowMessageDialog(UiGetText("_MsgConf_Delete_Drawing"), mtConfirmation, mbYesNo) != mrYes) return;
  Deleting = true;
  auto done = qScopeGuard([this] { Deleting = false; });
  if (q->State() == dsEdit || q->State() == dsInsert) q->Cancel();
  // Read now, because the row is gone after DeleteDrawing.
  const bool quantitative = integer(q, "DR_QUANTITATIVE") == 1;
  // The model to copy must not name a drawing that no longer exists.
  if (integer(q, "DR_ID") == ModelDrawingId) ForgetModelDrawing();
  Datamodule_Drawing->DeleteDrawing();
  if (q->State() == dsEdit || q->State() == dsInsert) q->Cancel();
  // If the deleted drawing fed the equipment list, the mark passes to the row the dataset now
  // stands on. When no drawing is left there is nothing to mark.
  if (quantitative && q->Active() && !q->IsEmpty()) {
    if (q->State() == dsBrowse) q->Edit();
    q->FieldByName("DR_QUANTITATIVE")->SetValue(1);
    // Refused: said; the drawings are read again as stored.
    (void)PostAndCommitOrSay(q, true);
  }
  RefreshDrawings();
}

// The three panels lie on the same rectangle, so all three are set on each call and one at most is
// visible.
void TForm_Piping_Drawing_Menu::showPanel(QFrame* p) {
  Panel_Creation_Options_Main->setVisible(p == Panel_Creation_Options_Main);
  Panel_Create_Multi_Branch_Drawing->setVisible(p == Panel_Create_Multi_Branch_Drawing);
  Panel_Create_From_Drawing->setVisible(p == Panel_Create_From_Drawing);
}

void TForm_Piping_Drawing_Menu::MultiBranchClick() {
  if (OptionClicking) return;
  OptionClicking = true;
  auto done = qScopeGuard([this] { OptionClicking = false; });
  RadioButton_Multi_Branch->setChecked(true);
  // Lets the checked button be painted, and stay visible for a moment, before its panel is
  // replaced. Both this call and Wait handle further clicks, which OptionClicking turns away.
  QCoreApplication::processEvents();
  Wait(200);
  showPanel(Panel_Create_Multi_Branch_Drawing);
}

// Offers the stored model again if it still fits the line, and otherwise opens the import dialog.
// If the dialog brings no model, the choice returns to automatic, so the from-drawing option is
// not left checked without a model behind it.
void TForm_Piping_Drawing_Menu::FromDrawingClick() {
  if (OptionClicking) return;
  OptionClicking = true;
  auto done = qScopeGuard([this] { OptionClicking = false; });
  RadioButton_From_Drawing->setChecked(true);
  QCoreApplication::processEvents();
  if (ModelDrawingId > 0 && !ModelFitsLine(ModelDrawingId)) ForgetModelDrawing();
  if (ModelDrawingId > 0) {
    Wait(200);
    showPanel(Panel_Create_From_Drawing);
  } else if (OpenImportDialog()) {
    showPanel(Panel_Create_From_Drawing);
  } else {
    RadioButton_Auto->setChecked(true);
  }
}

// Here the dialog's answer is not needed: after a cancel the earlier model, its text and its
// picture are still in place and the panel stays open.
void TForm_Piping_Drawing_Menu::SelectImportDrawingClick() {
  if (OptionClicking) return;
  OptionClicking = true;
  auto done = qScopeGuard([this] { OptionClicking = false; });
  OpenImportDialog();
}


void TForm_Piping_Drawing_Menu::ExportCadClick() {
  const TPipingDrawingServices& services = PipingDrawingServices();
  // The export service is set from outside; until it is, the click does nothing.
  if (!services.ShowCadExport) return;
  services.ShowCadExport(this);
  ProcessMessages();
}

// Returns to the list of options but keeps the stored model, so choosing "from an existing
// drawing" again shows it without asking anew.
void TForm_Piping_Drawing_Menu::BackClick() {
  RadioButton_Auto->setChecked(true);
  showPanel(Panel_Creation_Options_Main);
}

// Runs the import dialog and takes over the chosen model; true when one was accepted. The current
// model's id goes in as the first parameter, so the dialog can select it in its tree. A drawing
// page that already exists is put back to automatic fit first, even if the dialog is then
// cancelled.
bool TForm_Piping_Drawing_Menu::OpenImportDialog() {
  if (Form_Piping_Drawing) {
    Form_Piping_Drawing->AutoFit = true;
    if (Form_Piping_Drawing->AutoDrawingFit) Form_Piping_Drawing->AutoDrawingFit->setChecked(true);
  }
  TForm_Infos infos(TForm_Params{ModelDrawingId});
  int result = 0;
  if (Form_Draw) {
    result = Form_Draw->ShowModalForm(Form_Import_Drawing, this, &infos);
  } else {
    Form_Import_Drawing = TForm_Ancestor::CreateWithParams<TForm_Import_Drawing>(this, &infos);
    // Run without the main form, the dialog has to be filled here, before exec shows it.
    Form_Import_Drawing->PrepareDialog();
    result = Form_Import_Drawing->exec();
  }
  // The pointer is null if no dialog was made or if it was destroyed while it ran; there is then
  // no result to read.
  if (!Form_Import_Drawing) return false;
  const bool ok = result == QDialog::Accepted || result == mrOk;
  if (ok) {
    // The results are copied into the page before the dialog is given up for deletion below.
    ModelDrawingId = Form_Import_Drawing->DrawingId;
    ModelDrawingText = Form_Import_Drawing->DrawingText;
    ModelDrawingPicture = Form_Import_Drawing->Picture.copy();
    Label_Import_Drawing_Reference->setText(ModelDrawingText);
    Image_Drawing->setPixmap(ModelDrawingPicture);
  }
  Form_Import_Drawing->deleteLater();
  // deleteLater destroys the dialog only when control is back in the event loop, and the QPointer
  // would still point to it until then, so it is cleared by hand.
  Form_Import_Drawing = nullptr;
  return ok;
}

// Writes the chosen connection kind into the drawing row. A value that is already stored is not
// written again, but a null is, so that it becomes a definite 0 or 1. The row is left in edit:
// RefreshDrawings or Save posts it, and a deletion cancels it.
void TForm_Piping_Drawing_Menu::ConnectionKindChanged(bool lokring) {
  TIBQuery* q = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  if (!q || !q->Active() || q->IsEmpty() || Entering) return;
  if (!q->FieldByName("DR_USE_LOKRING")->IsNull() && integer(q, "DR_USE_LOKRING") == (lokring ? 1 : 0)) return;
  if (q->State() == dsBrowse) q->Edit();
  q->FieldByName("DR_USE_LOKRING")->SetValue(lokring ? 1 : 0);
}

// Gathers the state of the page into one input and lets CreationOptionCode turn it into the option
// for the drawing page. The branch template and the model id are passed along whatever the choice
// is. An empty result makes NextClick stay on the page.
std::optional<int> TForm_Piping_Drawing_Menu::CreationOption() const {
  TCreationInput in;
  in.Choice = RadioButton_Auto->isChecked()          ? TCreationChoice::Automatic
              : RadioButton_Multi_Branch->isChecked() ? TCreationChoice::MultiBranch
              : RadioButton_From_Drawing->isChecked() ? TCreationChoice::FromDrawing
                                                      : TCreationChoice::None;
  for (int i = 0; i < 3; ++i)
    if (rdgrpBranch[i]->isChecked()) in.BranchItem = i;
  in.ModelDrawingId = ModelDrawingId;
  in.NonHeatExchangerUnits = NonHeatExchangerUnits;
  const QString ou = DataModule_Selection && !DataModule_Selection->IBQ_Groups->IsEmpty()
                         ? DataModule_Selection->IBQ_Groups->FieldByName("GR_OU_CODE")->AsString()
                         : QString();
  in.OutdoorInList2 = DataModule_Reference && DataModule_Reference->MatchesOutdoorUnitList2(ou);
  in.UseHeaders = DBCheckBox_Use_Header->isChecked();
  in.TechnologyBit = LinesBit();
  return CreationOptionCode(in);
}

// Stores what the next page needs in the drawing row: the length limits for the technologies
// IsKvrtCode accepts, and the connection kind. It then runs the base class's save, and posts and
// commits last. Without a drawing row only the base class's save runs. False from the base class
// or from the commit makes the whole save fail.
bool TForm_Piping_Drawing_Menu::Save(bool forward) {
  TIBQuery* q = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  if (!q || !q->Active() || q->IsEmpty()) return TForm_Main::Save(forward);
  TDataSet* ou = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  bool changed = false;
  const QString tech = ou && !ou->IsEmpty() ? ou->FieldByName("TC_CODE")->AsString() : QString();
  // Relies on GroupingScroll having placed the outdoor unit table on this grouping's unit. The
  // limits are worked out again at each save, as the number of units or the header choice may have
  // changed.
  if (ou && !ou->IsEmpty() && IsKvrtCode(tech)) {
    TOutdoorLimits limits;
    limits.Code = ou->FieldByName("OU_CODE")->AsString();
    limits.TechnologyCode = tech;
    limits.Recommended = integer(ou, "OU_RECOMMENDED_NUMBER_OF_IU");
    limits.Maximum = integer(ou, "OU_MAXIMUM_NUMBER_OF_IU");
    limits.MaxLenOuToAll = ou->FieldByName("OU_MAX_LEN_FROM_OU_TO_ALL_IU")->AsFloat();
    limits.BalanceFirstMkLen = ou->FieldByName("OU_BAL_RULE_FIRST_MK_IU_LEN")->AsFloat();
    limits.MaxLenFirstMkToIu = ou->FieldByName("OU_MAX_LEN_BTW_FIRST_MKIT_N_IU")->AsFloat();
    QString text;
    GetOutdoorUnitLimit(ou, 5, NonHeatExchangerUnits, text, DBCheckBox_Use_Header->isChecked() ? 1 : 0);
    limits.MkToIuLimit = text.trimmed().replace(',', '.').toDouble();
    const TPipingLimits l = ComputePipingLimits(limits, NonHeatExchangerUnits);
    if (q->State() == dsBrowse) q->Edit();
    q->FieldByName("DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT")->SetValue(l.FirstMkitIu);
    q->FieldByName("DR_LEN_TOTAL_LIMIT")->SetValue(l.Total);
    q->FieldByName("DR_LEN_BTW_MKIT_AND_IU_LIMIT")->SetValue(l.MkitToIu);
    changed = true;
  }
  const int wanted = RadioButton_Lokring->isChecked() ? 1 : 0;
  // A null counts as different from both kinds, so a drawing leaves this page with a definite
  // value.
  if (q->FieldByName("DR_USE_LOKRING")->IsNull() || integer(q, "DR_USE_LOKRING") != wanted) {
    if (q->State() == dsBrowse) q->Edit();
    q->FieldByName("DR_USE_LOKRING")->SetValue(wanted);
    changed = true;
  }
  // A drawing with brazed connections keeps no recap rows of the other kind. The delete runs on
  // each such save and does nothing when there are none.
  if (wanted == 0) {
    TQ_User del;
    del.SQL().SetText("DELETE FROM LOKRING_RECAP WHERE DR_ID = :DR_ID");
    del.ParamByName("DR_ID").SetValue(integer(q, "DR_ID"));
    del.ExecSQL();
  }
  // Posts the edited row and reads it again, staying on the same drawing. It also puts the
  // creation choice back to automatic, so whoever needs that choice must read it before this
  // point.
  if (changed) RefreshDrawings();
  if (!TForm_Main::Save(forward)) return false;
  return PostAndCommitOrSay(q, true);
}

// Goes on to the page that suits the line: trellis rows go to step 16 without a creation option,
// brazed connections to the piping drawing page, and solder-free ones to step 14.
void TForm_Piping_Drawing_Menu::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (DataModule_Reference && DataModule_Selection && DataModule_Reference->IsTrellisRow(DataModule_Selection->MemT_Selection)) {
    if (TForm_Main* page = PageOfStep(16); page && Form_Draw) Form_Draw->ShowPage(page, this, true);
    return;
  }
  // Read before the page change is asked for, because a refresh of the drawings resets the
  // creation choice.
  const std::optional<int> option = CreationOption();
  if (!option) return;
  TForm_Infos infos(TForm_Params{*option, LinesTechnologyCode()});
  if (Form_Draw) {
    if (RadioButton_Multikit->isChecked())
      Form_Draw->OpenPage(Form_Piping_Drawing, this, true, &infos);
    else if (TForm_Main* lokring = PageOfStep(14)) {
      // ShowPage takes no parameters, so the option and the technology code are put into the page
      // beforehand; OpenPage above receives them as an argument.
      lokring->Params = infos.Params;
      Form_Draw->ShowPage(lokring, this, true);
    }
    Form_Draw->SetStepVisited(RadioButton_Lokring->isChecked(), 14);
  }
}

// ---- import dialog ----
TForm_Import_Drawing::TForm_Import_Drawing(QWidget* parent) : TForm_Ancestor_Modal(parent) {}

void TForm_Import_Drawing::FormCreate() {
  TForm_Ancestor_Modal::FormCreate();
  SetCaption(TextOr("_Caption_Select_Piping_Drawing", "SELECT A PIPING DRAWING"));
  resize(760, 480);
  IBQ_Project_Drawings = new TQ_User(this);
  IBQ_Project_Drawings->setObjectName("IBQ_Project_Drawings");
  // Starting from the drawing items leaves out drawings that have none, as there would be nothing
  // to copy. The joins through units, rooms and selections tie a grouping to its revision and
  // project; they repeat a drawing for each item and unit, and the GROUP BY brings that back to
  // one row.
  IBQ_Project_Drawings->SQL().SetText(
      "SELECT RE.RE_ID, RE.RE_SHORT_LABEL, GR.GR_ID, GR.GR_SHORT_NAME, DR.DR_ID, DR.DR_SHORT_NAME "
      "FROM DRAWING_ITEMS DI JOIN DRAWING DR ON DR.DR_ID = DI.DR_ID JOIN GROUPS GR ON GR.GR_ID = DR.GR_ID "
      "JOIN INDOOR_UNIT_SELECTION IUS ON IUS.GR_ID = GR.GR_ID JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
      "JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID JOIN REVISION RE ON RE.RE_ID = SE.RE_ID "
      "WHERE RE.PR_ID = :PR_ID AND DR.DR_ID <> :DR_ID AND GR.GR_OU_CODE IS NOT NULL AND GR.GR_OU_CODE <> '' "
      "GROUP BY RE.RE_ID, RE.RE_SHORT_LABEL, GR.GR_ID, GR.GR_SHORT_NAME, DR.DR_ID, DR.DR_SHORT_NAME");
  TreeView_Drawing = new QTreeWidget(this);
  TreeView_Drawing->setObjectName("TreeView_Drawing");
  TreeView_Drawing->setHeaderHidden(true);
  TreeView_Drawing->setRootIsDecorated(false);
  TreeView_Drawing->setIndentation(21);
  TreeView_Drawing->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView_Drawing->setGeometry(20, 50, 300, 360);
  connect(TreeView_Drawing, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { sys::RunInBoundary([&] { CursorChange(item); }); });
  Label_Preview = NewLabel(this, "Label_Preview", TextOr("_Lib_Piping_Drawing_Preview", "PIPING DRAWING PREVIEW"),
                           QRect(340, 50, 400, 20));
  Image_Drawing = new QLabel(this);
  Image_Drawing->setObjectName("Image_Drawing");
  Image_Drawing->setAlignment(Qt::AlignCenter);
  Image_Drawing->setGeometry(340, 76, 400, 300);
  Label_DrawingName = NewLabel(this, "Label_DrawingName", QRect(340, 384, 400, 20));
  Timer_SetFocus = new QTimer(this);
  Timer_SetFocus->setObjectName("Timer_SetFocus");
  Timer_SetFocus->setSingleShot(true);
  Timer_SetFocus->setInterval(100);
  // Selects the earlier model shortly after the tree is filled, when the event loop is running
  // again. The selection goes through CursorChange and so loads its preview as a user's click
  // would.
  connect(Timer_SetFocus, &QTimer::timeout, this, [this] {
    Timer_SetFocus->stop();
    if (remembered_) TreeView_Drawing->setCurrentItem(remembered_);
  });
  // A document that is not shown: it only serves RenderDrawingPreview as the place to load
  // drawings into. The dialog owns it.
  Preview = new TDrawingObject(this);
  Preview->hide();
}

// Collects what the dialog needs from the menu page and the open project, then fills the tree. The
// current drawing is excluded, so a drawing cannot be its own model. With no project open the id
// is 0.
void TForm_Import_Drawing::PrepareDialog() {
  // The chosen model is pictured at the size at which the menu page shows it.
  if (Form_Piping_Drawing_Menu && Form_Piping_Drawing_Menu->Image_Drawing)
    ResultSize = Form_Piping_Drawing_Menu->Image_Drawing->size();
  int projectId = 0, current = 0;
  if (DataModule_Project && DataModule_Project->IBQuery_Project->Active() && !DataModule_Project->IBQuery_Project->IsEmpty())
    projectId = DataModule_Project->IBQuery_Project->FieldByName("PR_ID")->AsInteger();
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing->Active() && !Datamodule_Drawing->IBQ_Drawing->IsEmpty())
    current = Datamodule_Drawing->IBQ_Drawing->FieldByName("DR_ID")->AsInteger();
  if (Form_Piping_Drawing_Menu) MaxJunctions = std::max(0, Form_Piping_Drawing_Menu->LineMainBranches() - 1);
  FillTree(projectId, current, GetParam0().toInt());
}

// Counts the junctions a copy of the drawing would have. Headers, boxes and virtual units are
// counted as question marks and everything below them is dropped, while the cut item itself stays.
// Example: with items 1, 2 (a header under 1), 3 under 2 and 4 under 3, only 1 and 2 are counted,
// 2 as a question mark.
int TForm_Import_Drawing::CopiedJunctions(int drawingId) {
  TQ_User q;
  q.SQL().SetText("SELECT DI_ID, DI_PARENT, DI_TYPE, DI_TARGET FROM DRAWING_ITEMS WHERE DR_ID = :DR_ID ORDER BY DI_ID");
  q.ParamByName("DR_ID").SetValue(drawingId);
  q.Open();
  QList<TCalculationItem> items;
  QSet<int> cut;  // items whose branch the copy does not follow
  for (; !q.Eof(); q.Next()) {
    TCalculationItem i;
    i.Id = integer(&q, "DI_ID");
    i.Parent = integer(&q, "DI_PARENT");
    i.Kind = integer(&q, "DI_TYPE");
    i.Target = integer(&q, "DI_TARGET");
    if (i.Kind == ikHeader || i.Kind == ikChBox || i.Kind == ikVirtualIU) {
      cut.insert(i.Id);
      i.Kind = ikQMark;
    }
    items << i;
  }
  // The rows below a cut item are left out: their parent chain meets it.
  QHash<int, int> parentOf;
  // The whole map is built first, since a parent may have a higher id than its child and so come
  // later in the list.
  for (const TCalculationItem& i : items) parentOf.insert(i.Id, i.Parent);
  QList<TCalculationItem> copied;
  for (const TCalculationItem& i : items) {
    bool below = false;
    QSet<int> seen;
    // Climbs from the item's parent towards the root. A parent id that is not in the drawing gives
    // 0 from the map and ends the climb, and seen ends it when parents form a circle.
    for (int p = i.Parent; p > 0 && !seen.contains(p) && !below; p = parentOf.value(p)) {
      seen.insert(p);
      below = cut.contains(p);
    }
    if (!below) copied << i;
  }
  return TDrawing_Calculation().CountJunctions(copied);
}

// Builds the tree of revisions, groupings and drawings in one pass, starting a node whenever an id
// differs from the row before. Rows of one revision, and of one grouping within it, must therefore
// follow one another; an id that came back later would get a second node.
void TForm_Import_Drawing::FillTree(int projectId, int excludedDrawing, int selectId) {
  TreeView_Drawing->clear();
  // Clearing the tree deleted its nodes, so the pointer to the remembered one must go too.
  remembered_ = nullptr;
  IBQ_Project_Drawings->Close();
  IBQ_Project_Drawings->ParamByName("PR_ID").SetValue(projectId);
  IBQ_Project_Drawings->ParamByName("DR_ID").SetValue(excludedDrawing);
  IBQ_Project_Drawings->Open();
  QTreeWidgetItem *revision = nullptr, *grouping = nullptr;
  int lastRe = -1, lastGr = -1, lastDr = -1;
  QFont bold = TreeView_Drawing->font(), underlined = bold;
  bold.setBold(true);
  underlined.setBold(true);
  underlined.setUnderline(true);
  QHash<int, bool> fits;
  for (TIBQuery* q = IBQ_Project_Drawings; !q->Eof(); q->Next()) {
    const int re = integer(q, "RE_ID"), gr = integer(q, "GR_ID"), dr = integer(q, "DR_ID");
    // A negative MaxJunctions means no limit. Drawings that do not fit are skipped before any node
    // is made, so a revision or grouping with no fitting drawing leaves no empty branch.
    if (MaxJunctions >= 0) {
      if (!fits.contains(dr)) fits.insert(dr, CopiedJunctions(dr) <= MaxJunctions);
      if (!fits.value(dr)) continue;
    }
    if (re != lastRe || !revision) {
      revision = new QTreeWidgetItem(TreeView_Drawing, {q->FieldByName("RE_SHORT_LABEL")->AsString()});
      // The same role holds 1 on revisions, 2 on groupings and the drawing's id on drawings. An id
      // can also be 1 or 2, so the level has to be told from the depth in the tree, as
      // CursorChange does.
      revision->setData(0, Qt::UserRole, 1);
      revision->setFont(0, underlined);
      lastRe = re;
      // Forces a new grouping node under the new revision even if the grouping id is the same as
      // in the row before.
      lastGr = -1;
    }
    if (gr != lastGr || !grouping) {
      grouping = new QTreeWidgetItem(revision, {q->FieldByName("GR_SHORT_NAME")->AsString()});
      grouping->setData(0, Qt::UserRole, 2);
      grouping->setFont(0, bold);
      lastGr = gr;
      lastDr = -1;
    }
    if (dr != lastDr) {
      auto* node = new QTreeWidgetItem(grouping, {q->FieldByName("DR_SHORT_NAME")->AsString()});
      node->setData(0, Qt::UserRole, dr);
      node->setData(0, Qt::UserRole + 1, QStringList{q->FieldByName("RE_SHORT_LABEL")->AsString(),
                                                     q->FieldByName("GR_SHORT_NAME")->AsString(),
                                                     q->FieldByName("DR_SHORT_NAME")->AsString()}
                                             .join(", "));
      if (selectId != 0 && selectId == dr) remembered_ = node;
      lastDr = dr;
    }
  }
  TreeView_Drawing->expandAll();
  // The first node is a revision, which CursorChange passes over, so no drawing is loaded until
  // the timer or the user selects one.
  if (TreeView_Drawing->topLevelItemCount() > 0) TreeView_Drawing->setCurrentItem(TreeView_Drawing->topLevelItem(0));
  Timer_SetFocus->start();
}

// Loads and pictures the selected drawing. Only nodes with two levels above them are drawings;
// others leave the last choice in place. Selecting the drawing already chosen does not load it
// again.
void TForm_Import_Drawing::CursorChange(QTreeWidgetItem* item) {
  if (!item || Busy || !item->parent() || !item->parent()->parent()) return;
  const int key = item->data(0, Qt::UserRole).toInt();
  if (key <= 0 || key == DrawingId) return;
  DrawingId = key;
  Busy = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // While the drawing loads, the user can move the selection, and Busy makes those moves count for
  // nothing. The guard then puts the selection back on the loaded item, with signals blocked so
  // that this does not start another load. It also runs when loading fails, so the cursor and Busy
  // are restored.
  auto done = qScopeGuard([this, item] {
    QApplication::restoreOverrideCursor();
    const QSignalBlocker block(TreeView_Drawing);
    TreeView_Drawing->setCurrentItem(item);
    Busy = false;
  });
  DrawingText = item->data(0, Qt::UserRole + 1).toString();
  Label_DrawingName->setText(DrawingText);
  // Shows the name and the wait cursor before the load, which holds up the event loop.
  QCoreApplication::processEvents();
  Image_Drawing->setPixmap(RenderDrawingPreview(Preview, key, Image_Drawing->size(), TreeView_Drawing->palette().base().color()));
}

// Does nothing until a drawing has been chosen, so the dialog cannot be accepted without a model.
// The picture is rendered afresh because the menu page shows it at another size than the preview
// here.
void TForm_Import_Drawing::AA_Button_OKClick(QObject* sender) {
  if (DrawingId <= 0) return;
  {
    // The block ends, and Busy with it, before the base class handles OK: Leave refuses as long as
    // Busy is set.
    Busy = true;
    // A picture that fails leaves the dialog usable and closable.
    const auto usable = qScopeGuard([this] { Busy = false; });
    Picture = RenderDrawingPreview(Preview, DrawingId, ResultSize, TreeView_Drawing->palette().base().color());
  }
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

void TForm_Import_Drawing::AA_Button_CancelClick(QObject* sender) {
  if (Busy) return;
  TForm_Ancestor_Modal::AA_Button_CancelClick(sender);
}

// Refuses to close while a drawing is being loaded or rendered. CursorChange handles events in
// between, and a close at that moment would take away the tree item and the preview document it
// still uses.
bool TForm_Import_Drawing::Leave(bool forward) { return !Busy && TForm_Ancestor_Modal::Leave(forward); }

// moc's code for the classes of uForm_Piping_Drawing_Menu.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Piping_Drawing_Menu.cpp"
