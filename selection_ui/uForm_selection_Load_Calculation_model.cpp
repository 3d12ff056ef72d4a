/*
 * Runs the modal dialog in which the user edits the load-calculation model shown in one grid. Menu
 * and arrow commands go through edit(), which takes the level from the current column and lets the
 * data module do the change; a refusal comes back as a warning. FormCreate must run before
 * PrepareDialog, because it creates the data module that PrepareDialog loads. A savepoint on the
 * user transaction spans the session: OK releases it and commits, Cancel drops it and so rolls
 * back. A successful restore from the reference model starts a new savepoint.
 */
#include "selection_ui/uForm_selection_Load_Calculation_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCoreServices.h"
#include "platform/sys/ErrorBoundary.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uGridRoutines.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSavepointScope.h"
#include "selection/uDataModule_Load_Calculation.h"
#include "selection_ui/uLoadCalculationGrid.h"

// QPointer turns null by itself once the form is destroyed, so test it before use.
QPointer<TForm_selection_Load_Calculation_model> Form_selection_Load_Calculation_model;

namespace {
}  // namespace

// Only widgets are built here; DataModule stays empty until FormCreate, so nothing in this
// constructor may touch data.
TForm_selection_Load_Calculation_model::TForm_selection_Load_Calculation_model(QWidget* parent)
    : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_selection_Load_Calculation_model"));
  SetCaption(TextOr("Title_Load_Calculation_Model", "SIMPLE LOAD CALCULATION MODEL"));
  resize(1024, 700);
  AA_DBGrid_Visu = new TAA_DBGrid(this);
  AA_DBGrid_Visu->setObjectName(QStringLiteral("AA_DBGrid_Visu"));
  AA_DBGrid_Visu->setGeometry(8, 48, 960, 560);
  // SetOptions replaces the whole set, so the change starts from the current options and takes out
  // just the indicator.
  AA_DBGrid_Visu->SetOptions(AA_DBGrid_Visu->Options() & ~TDBGridOptions(dgIndicator));
  AA_DBGrid_Visu->SetDefaultRowHeight(25);
  PopupMenu_Grid_Visu = new QMenu(this);
  PopupMenu_Grid_Visu->setObjectName(QStringLiteral("PopupMenu_Grid_Visu"));
  pmInsert = PopupMenu_Grid_Visu->addAction(TextOr("_Mnu_Insert", "Insert"));
  pmInsert->setObjectName(QStringLiteral("pmInsert"));
  mmDelete = PopupMenu_Grid_Visu->addAction(TextOr("_Mnu_Delete", "Delete"));
  mmDelete->setObjectName(QStringLiteral("mmDelete"));
  connect(pmInsert, &QAction::triggered, this, [this] { sys::RunInBoundary([this] { pmInsertClick(); }); });
  connect(mmDelete, &QAction::triggered, this, [this] { sys::RunInBoundary([this] { mmDeleteClick(); }); });
  AA_ButtonEx_Up = new TAA_ButtonEx(this);
  AA_ButtonEx_Up->setObjectName(QStringLiteral("AA_ButtonEx_Up"));
  AA_ButtonEx_Down = new TAA_ButtonEx(this);
  AA_ButtonEx_Down->setObjectName(QStringLiteral("AA_ButtonEx_Down"));
  AA_Button_Restore_From_Veltora_Model = new TAA_ButtonEx(this);
  AA_Button_Restore_From_Veltora_Model->setObjectName(QStringLiteral("AA_Button_Restore_From_Veltora_Model"));
  AA_Button_Restore_From_Veltora_Model->SetCaption(TextOr("_Btn_Restore_Veltora_Model", "RESTORE FROM VELTORA MODEL"));
  AA_Button_Restore_From_Veltora_Model->resize(270, 32);
  // Icons: left to size themselves, they would take the skin's whole picture on their first paint.
  for (TAA_ButtonEx* b : {AA_ButtonEx_Up, AA_ButtonEx_Down}) {
    b->SetAutoSize(false);
    b->resize(kSkinIconSize, kSkinIconSize);
  }
}

TForm_selection_Load_Calculation_model::~TForm_selection_Load_Calculation_model() {
  // The grid is a child widget, deleted by the QWidget base after this class's members are gone.
  // Without this line it would still point at a data source whose DataModule had already been
  // destroyed.
  AA_DBGrid_Visu->SetDataSource(nullptr);
}

// The data module has to exist before its callback and data source are wired up. ApplyLanguage
// comes last, when the columns and buttons are in place.
void TForm_selection_Load_Calculation_model::FormCreate() {
  SetGridTitleFont(AA_DBGrid_Visu, QStringLiteral("Arial Narrow"));
  // With a drawing form open, the dialog takes its height and sits one pixel up and left of it;
  // otherwise the constructor's size stands.
  if (Form_Draw) {
    resize(1024, Form_Draw->height());
    move(Form_Draw->x() - 1, Form_Draw->y() - 1);
  }
  TForm_Ancestor_Modal::FormCreate();
  DataModule = std::make_unique<TDataModule_Load_Calculation>();
  // Lets the data module switch the grid's menu on and off without knowing the grid. Under
  // NoContextMenu the grid no longer emits customContextMenuRequested, so the popup connected
  // below cannot open.
  DataModule->SetGridPopupMenu = [this](bool on) { AA_DBGrid_Visu->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu); };
  AA_DBGrid_Visu->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives a point relative to the grid, while popup() expects screen coordinates.
  connect(AA_DBGrid_Visu, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu_Grid_Visu->popup(AA_DBGrid_Visu->mapToGlobal(p)); });
  AA_DBGrid_Visu->SetDataSource(DataModule->DataSource_visu);
  SetupModelGridColumns(AA_DBGrid_Visu);
  SkinButton(AA_Button_Restore_From_Veltora_Model, 29);
  FitCaptionBesideIcon(AA_Button_Restore_From_Veltora_Model);
  SkinButton(AA_ButtonEx_Up, 21);
  SkinButton(AA_ButtonEx_Down, 22);
  AA_ButtonEx_Up->OnClick = [this](QObject*) { MoveUp(); };
  AA_ButtonEx_Down->OnClick = [this](QObject*) { MoveDown(); };
  AA_Button_Restore_From_Veltora_Model->OnClick = [this](QObject*) { AA_Button_Restore_From_Veltora_ModelClick(); };
  if (Manager) Manager->ApplyLanguage();
}

void TForm_selection_Load_Calculation_model::PrepareDialog() {
  TForm_Ancestor_Modal::PrepareDialog();
  // Marks the state Cancel returns to, so it must be set before the user can make an edit.
  savepoint_ = std::make_unique<TIBSavepointScope>(DataModule_Main->IBTransaction_User);
  DataModule->kbmMemTable_visu->BeforeInsert = &TDataModule_Load_Calculation::RefuseInsert;
  DataModule->ReloadModelView();
}

void TForm_selection_Load_Calculation_model::FormResize() {
  TForm_Ancestor_Modal::FormResize();
  if (!AA_DBGrid_Visu) return;
  // The grid starts at y 48 and ends 25 pixels above the OK button: with OK at y 650 the height is
  // 577 and the bottom lies at 625. A form 1024 wide gives a grid 924 wide, whose right() is 931,
  // so the arrows start at x 945.
  AA_DBGrid_Visu->setGeometry(8, 48, width() - 100, AA_Button_OK->y() - 25 - 48);
  const int x = AA_DBGrid_Visu->geometry().right() + 14;
  // The arrows straddle the form's middle with a gap of 10 pixels between them.
  AA_ButtonEx_Up->move(x, height() / 2 - AA_ButtonEx_Up->height() - 5);
  AA_ButtonEx_Down->move(x, height() / 2 + 5);
  AA_Button_Restore_From_Veltora_Model->move(AA_Button_OK->geometry().right() + 20, AA_Button_OK->y());
}

// The level follows from the selected field's name, not its position, so reordering columns does
// no harm. Factor and unit columns, or no selected field, give 0, which edit() takes as nothing to
// do.
int TForm_selection_Load_Calculation_model::CurrentLevel() const {
  TField* f = AA_DBGrid_Visu->GetSelectedField();
  if (!f) return 0;
  const QString name = f->FieldName();
  if (name == QLatin1String("C1_SHORT_NAME")) return 1;
  if (name == QLatin1String("C2_SHORT_NAME")) return 2;
  if (name == QLatin1String("C3_SHORT_NAME")) return 3;
  return 0;
}

// The kind travels as an int because the header only forward-declares the data module, and a
// nested enum of an incomplete class cannot be named there.
void TForm_selection_Load_Calculation_model::edit(int kind) {
  const int level = CurrentLevel();
  if (level == 0) return;
  // The column decides the level, so it is put back after the data module has worked on the rows.
  // Repeated clicks on an arrow then keep acting on the same level.
  const int column = AA_DBGrid_Visu->GetSelectedIndex();
  const auto refusal = DataModule->EditModel(TDataModule_Load_Calculation::TModelEdit(kind), level);
  AA_DBGrid_Visu->SetSelectedIndex(column);
  switch (refusal) {
    case TLoadModelTree::TRefusal::SelectLevel1:
      CoreServices().ShowWarning(TextOr("_MsgWarn_Select_C1", "Please Select a line with a Level 1 affected."));
      break;
    case TLoadModelTree::TRefusal::DeleteLevel1First:
      CoreServices().ShowWarning(TextOr("_MsgWarn_Del_C1", "Please delete level 1 first."));
      break;
    case TLoadModelTree::TRefusal::DeleteLevel2First:
      CoreServices().ShowWarning(TextOr("_MsgWarn_Del_C2", "Please delete level 2 first."));
      break;
    // Success ends here too, as does any refusal without a message of its own; processEvents below
    // runs only after a warning.
    default: return;
  }
  QApplication::processEvents();
}

void TForm_selection_Load_Calculation_model::pmInsertClick() { edit(int(TDataModule_Load_Calculation::TModelEdit::Insert)); }
void TForm_selection_Load_Calculation_model::mmDeleteClick() { edit(int(TDataModule_Load_Calculation::TModelEdit::Delete)); }
void TForm_selection_Load_Calculation_model::MoveUp() { edit(int(TDataModule_Load_Calculation::TModelEdit::MoveUp)); }
void TForm_selection_Load_Calculation_model::MoveDown() { edit(int(TDataModule_Load_Calculation::TModelEdit::MoveDown)); }

void TForm_selection_Load_Calculation_model::AA_Button_Restore_From_Veltora_ModelClick() {
  if (!CoreServices().Confirm(TextOr("_MsgConf_Erase_Simple_Model",
                                  "Warning ! The system will erase your simple load calculation user model. Do you want "
                                  "to continue ?"),
                              TCoreServices::mkConfirmation, 1))
    return;
  bool restored = false;
  {
    // The inner braces end the wait scope before any error message is shown.
    const TWaitScope wait;
    restored = DataModule->RestoreModelFromReference();
  }
  if (restored) {
    // The copy is committed: what the dialog does from now on is undone on its own.
    savepoint_.reset();
    // The old scope is reset first on purpose: plain assignment would construct the new savepoint
    // while the old one still existed, and destroy the old one afterwards. From here Cancel goes
    // back to the restored model, not to the state at opening.
    savepoint_ = std::make_unique<TIBSavepointScope>(DataModule_Main->IBTransaction_User);
    DataModule->ReloadModelView();
  } else {
    CoreServices().ShowError(TextOr("_Msgerr_Load_Calculation_Initialize",
                                 "An error occurred in the load calculation initialisation treatment."));
  }
  QApplication::processEvents();
}

void TForm_selection_Load_Calculation_model::AA_Button_OKClick(QObject* sender) {
  // A row still being edited is posted first, so that its values are part of what gets committed.
  if (IsEditMode(DataModule->kbmMemTable_visu->State())) DataModule->kbmMemTable_visu->Post();
  // Release must precede reset(), since destroying an unreleased scope rolls the work back, which
  // is how Cancel uses it.
  if (savepoint_) savepoint_->Release();
  savepoint_.reset();
  // The commit covers the whole user transaction, including earlier uncommitted work of the
  // caller. It also ends savepoints set before it, so a caller holding one has to renew it.
  DataModule_Main->IBTransaction_User->CommitRetaining();
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

void TForm_selection_Load_Calculation_model::AA_Button_CancelClick(QObject* sender) {
  // Drops the unposted row first, so no pending edit is left in the grid's table when the database
  // goes back.
  if (IsEditMode(DataModule->kbmMemTable_visu->State())) DataModule->kbmMemTable_visu->Cancel();
  savepoint_.reset();  // back to where the dialog opened
  TForm_Ancestor_Modal::AA_Button_CancelClick(sender);
}

// Escape is CANCEL, as in every dialog; Enter stays with the grid's entries and does not close.
void TForm_selection_Load_Calculation_model::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    TForm_Ancestor_Modal::keyPressEvent(event);
    return;
  }
  // Escape with a modifier such as Shift also ends here and does not cancel.
  event->ignore();
}

// moc's code for the classes of uForm_selection_Load_Calculation_model.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_selection_Load_Calculation_model.cpp"
