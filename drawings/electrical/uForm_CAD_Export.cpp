#include "drawings/electrical/uForm_CAD_Export.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStyle>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uTextOr.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uControlFactory.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

QPointer<TForm_CAD_Export> Form_CAD_Export;

namespace {

constexpr int kMostCadBlocks = 64;

TAA_DBGrid* makeGrid(QWidget* parent, const char* name, TMemTable* table, TDataSource* source, int x, int y, int h) {
  auto* grid = new TAA_DBGrid(parent);
  grid->setObjectName(QString::fromLatin1(name));
  // Widened to what both columns need once their widths are known (fitReferenceColumns).
  grid->setGeometry(x, y, 180, h);
  grid->SetOptions(grid->Options() & ~TDBGridOptions(dgIndicator));
  source->SetDataSet(table);
  grid->SetDataSource(source);
  TColumn* reference = grid->Columns().Add();
  reference->SetFieldName(QStringLiteral("FI_REFERENCE"));
  reference->Title().SetCaption(TextOr("_Col_Reference", "REFERENCE"));
  reference->SetWidth(92);
  reference->SetReadOnly(true);
  TColumn* quantity = grid->Columns().Add();
  quantity->SetFieldName(QStringLiteral("FI_QUANTITY"));
  quantity->Title().SetCaption(TextOr("_Report_Col_Quantity", "QUANTITY"));
  quantity->SetWidth(60);
  QFont title = grid->font();
  title.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
  grid->SetTitleFont(title);
  return grid;
}

void positionOnFirstWithQuantity(TMemTable* t) {
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsInteger() != 0) return;
  t->First();
}

void addQuantities(TMemTable* t, const std::map<QString, int>& quantities) {
  for (const auto& [code, n] : quantities) {
    if (!t->Locate(QStringLiteral("FI_CODE"), code)) continue;  // a code not in the table is ignored
    t->Edit();
    TField* q = t->FieldByName(QStringLiteral("FI_QUANTITY"));
    q->SetAsInteger(q->AsInteger() + n);
    t->Post();
  }
}

// The width a list needs to show its indicator and both columns whole beside its vertical scroll
// bar (reserved in every list, so that the lists line up): a narrower list scrolls sideways and
// opens on its quantities, which the focus puts in view, hiding the references.
int WholeListWidth(const TAA_DBGrid* grid) {
  const TGridDrawInfo layout = grid->ComputeLayout();
  int width = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
  for (int column = 0; column < grid->ColumnCount(); ++column)
    width += grid->GetColumnWidth(column) + layout.Horz.EffectiveLineWidth;
  return width;
}

}  // namespace

TForm_CAD_Export::TForm_CAD_Export(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_CAD_Export"));
  setWindowTitle(TextOr("_Caption_CAD_Export", "CAD Export"));
  resize(780, 640);
  for (TMemTable** t : {&kbmMemTable_OU, &kbmMemTable_IU, &kbmMemTable_CH, &kbmMemTable_DK}) {
    *t = new TMemTable(this);
    (*t)->FieldDefs().Add(QStringLiteral("FI_CODE"), ftString, 50);
    (*t)->FieldDefs().Add(QStringLiteral("FI_REFERENCE"), ftString, 50);
    (*t)->FieldDefs().Add(QStringLiteral("FI_QUANTITY"), ftInteger);
    (*t)->CreateTable();
    // No grouping holds more units of one product than the catalogue's largest outdoor unit
    // takes (64), nor fewer than none.
    (*t)->FieldByName(QStringLiteral("FI_QUANTITY"))->SetBounds(0, kMostCadBlocks);
    // Rows come only from the reference: inserting is refused.
    (*t)->BeforeInsert = [](TDataSet*) { throw EAbort(); };
    sources_.push_back(std::make_unique<TDataSource>());
  }
  AA_DBGrid_OU = makeGrid(this, "AA_DBGrid_OU", kbmMemTable_OU, sources_[0].get(), 16, 50, 500);
  AA_DBGrid_IU = makeGrid(this, "AA_DBGrid_IU", kbmMemTable_IU, sources_[1].get(), 202, 50, 500);
  AA_DBGrid_CH = makeGrid(this, "AA_DBGrid_CH", kbmMemTable_CH, sources_[2].get(), 388, 50, 220);
  AA_DBGrid_DK = makeGrid(this, "AA_DBGrid_DK", kbmMemTable_DK, sources_[3].get(), 388, 290, 160);
  auto button = [this](const char* name, const QString& caption) {
    auto* b = new TAA_ButtonEx(this);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(caption);
    b->resize(150, 30);
    return b;
  };
  AA_Button_Reset_Selection = button("AA_Button_Reset_Selection", TextOr("_Btn_Reset_Selection", "RESET SELECTION"));
  AA_Button_Save_To_File = button("AA_Button_Save_To_File", TextOr("_Btn_Save_To_File", "SAVE TO FILE"));
  AA_Button_Reset_Selection->move(570, 60);
  AA_Button_Save_To_File->move(570, 100);
  Label_Export = NewLabel(this, QStringLiteral("Label_Export"), TextOr("_Lib_Export_In_Progress", "Export in progress, please wait..."),
                          QRect(392, 540, 300, 18));
  ProgressBar_Export = new QProgressBar(this);
  ProgressBar_Export->setObjectName(QStringLiteral("ProgressBar_Export"));
  ProgressBar_Export->setGeometry(392, 560, 300, 18);
  ProgressBar_Export->setTextVisible(true);
  Timer_SetFocus.setInterval(100);
  connect(&Timer_SetFocus, &QTimer::timeout, this, [this] { Timer_SetFocusTimer(); });
}

TForm_CAD_Export::~TForm_CAD_Export() {
  for (auto& s : sources_) s->SetDataSet(nullptr);
}

void TForm_CAD_Export::FormCreate() {
  // As high as the main window (the dialog opens centred on it, so at its top): the lists of
  // outdoor and indoor units take what the dialog allows.
  if (Form_Draw) resize(width(), Form_Draw->height());
  for (TAA_DBGrid* grid : {AA_DBGrid_OU, AA_DBGrid_IU}) grid->resize(grid->width(), height() - grid->y() - 70);
  TForm_Ancestor_Modal::FormCreate();
  if (AA_Button_OK) AA_Button_OK->SetCaption(TextOr("_Btn_Close", "CLOSE"));
  SkinButton(AA_Button_Reset_Selection, 30);
  SkinButton(AA_Button_Save_To_File, 29);
  for (TAA_ButtonEx* b : {AA_Button_Reset_Selection, AA_Button_Save_To_File}) CaptionBesideIcon(b);
  AA_Button_Reset_Selection->OnClick = [this](QObject*) { AA_Button_Reset_SelectionClick(); };
  BindConfirmingClick(AA_Button_Save_To_File, [this](QObject*) { AA_Button_Save_To_FileClick(); });
  if (AA_Button_Cancel)
    AA_Button_Cancel->OnClick = [this](QObject*) {
      Cancelled = true;
      QApplication::processEvents();
    };
}

void TForm_CAD_Export::FormResize() {
  // The modal base lays out the background, the title, the close button and OK at the bottom.
  TForm_Ancestor_Modal::FormResize();
  if (AA_Button_Cancel) AA_Button_Cancel->move(ProgressBar_Export->x(), 584);
  if (AA_Button_OK) {
    AA_Button_OK->move(width() - 172, AA_Button_OK->y());
    // Beside CLOSE, on its line.
    AA_Button_Save_To_File->move(AA_Button_OK->x() - AA_Button_Save_To_File->width() - 12, AA_Button_OK->y());
  }
}

void TForm_CAD_Export::loadTable(TMemTable* table, TMemTable* source, const char* code, const char* reference,
                                 const char* state) {
  table->EmptyTable();
  if (!source || !source->Active()) return;
  const bool french = Manager && Manager->LanguageCode == QLatin1String("FR");
  TBookmarkKeeper keep(source);
  const TDataSetNotifyEvent before = table->BeforeInsert;
  table->BeforeInsert = nullptr;
  auto restore = qScopeGuard([&] { table->BeforeInsert = before; });
  for (source->First(); !source->Eof(); source->Next()) {
    if (source->FieldByName(QString::fromLatin1(state))->AsInteger() != 0) continue;
    const QString c = source->FieldByName(QString::fromLatin1(code))->AsString();
    if (french && table == kbmMemTable_OU && c.contains(QLatin1String("KVL2"))) continue;
    table->Append();
    table->FieldByName(QStringLiteral("FI_CODE"))->SetAsString(c);
    table->FieldByName(QStringLiteral("FI_REFERENCE"))->SetAsString(source->FieldByName(QString::fromLatin1(reference))->AsString());
    table->Post();
  }
  table->First();
}

// The reference is all that tells one row from the next (several differ only at their end): the
// reference columns are as wide as the widest reference, never narrower than designed, the
// quantity columns as wide as their title in the language shown, and the lists as wide as both
// columns need; the lists, the buttons and the dialog move over by what the lists gained.
void TForm_CAD_Export::fitReferenceColumns() {
  constexpr int kDesigned = 92, kDesignedQuantity = 60, kDesignedList = 180, kCellMargins = 8;
  int width = kDesigned;
  const std::pair<TAA_DBGrid*, TMemTable*> lists[] = {
      {AA_DBGrid_OU, kbmMemTable_OU}, {AA_DBGrid_IU, kbmMemTable_IU}, {AA_DBGrid_CH, kbmMemTable_CH}, {AA_DBGrid_DK, kbmMemTable_DK}};
  int quantityWidth = kDesignedQuantity;
  for (const auto& [grid, table] : lists) {
    const QFontMetrics metrics(grid->font());
    table->DisableControls();
    {
      TBookmarkKeeper keep(table);  // each list stays on its first row with a quantity
      for (table->First(); !table->Eof(); table->Next())
        width = std::max(width, metrics.horizontalAdvance(table->FieldByName(QStringLiteral("FI_REFERENCE"))->AsString()) + kCellMargins);
    }
    table->EnableControls();
    const TColumn* quantity = grid->Columns()[1];
    const QFontMetrics title(quantity->Title().Font().resolve(grid->viewport()->font()), grid->viewport());
    quantityWidth = std::max(quantityWidth, title.horizontalAdvance(quantity->Title().Caption()) + kCellMargins);
  }
  for (const auto& [grid, table] : lists) {
    grid->Columns()[0]->SetWidth(width);
    grid->Columns()[1]->SetWidth(quantityWidth);
  }
  const int gridWidth = std::max(kDesignedList, WholeListWidth(AA_DBGrid_OU));
  const int gained = gridWidth - kDesignedList;
  int x = 16;
  for (TAA_DBGrid* grid : {AA_DBGrid_OU, AA_DBGrid_IU, AA_DBGrid_CH}) {
    grid->setGeometry(x, grid->y(), gridWidth, grid->height());
    x += gridWidth + 6;
  }
  AA_DBGrid_DK->setGeometry(AA_DBGrid_CH->x(), AA_DBGrid_DK->y(), gridWidth, AA_DBGrid_DK->height());
  for (QWidget* w : {static_cast<QWidget*>(AA_Button_Reset_Selection), static_cast<QWidget*>(AA_Button_Save_To_File)})
    w->move(570 + 3 * gained, w->y());
  for (QWidget* w : {static_cast<QWidget*>(Label_Export), static_cast<QWidget*>(ProgressBar_Export)})
    w->move(392 + 2 * gained, w->y());
  resize(780 + 3 * gained, height());
}

void TForm_CAD_Export::PrepareDialog() {
  CADDir = Manager ? Manager->CADDir : QString();
  if (DataModule_Reference) {
    loadTable(kbmMemTable_OU, DataModule_Reference->kbmMemTable_Outdoor_Unit, "OU_CODE", "OU_REFERENCE", "OU_REF_STATE");
    loadTable(kbmMemTable_IU, DataModule_Reference->kbmMemTable_Indoor_Unit, "IU_CODE", "IU_REFERENCE", "IU_REF_STATE");
    loadTable(kbmMemTable_CH, DataModule_Reference->kbmMemTable_ChBox, "CH_CODE", "CH_REFERENCE", "CH_REF_STATE");
    loadTable(kbmMemTable_DK, DataModule_Reference->kbmMemTable_Dravolenti_Kit, "DK_CODE", "DK_REFERENCE", "DK_REF_STATE");
  }
  FillQuantities();
  fitReferenceColumns();
  // Shown only while an export runs: tag 2 keeps them hidden when the dialog is shown.
  for (QWidget* w : {static_cast<QWidget*>(Label_Export), static_cast<QWidget*>(ProgressBar_Export),
                     static_cast<QWidget*>(AA_Button_Cancel)})
    if (w) SetControlTag(w, 2);
  Timer_SetFocus.start();
}

void TForm_CAD_Export::Timer_SetFocusTimer() {
  Timer_SetFocus.stop();
  // The quantities are what the user types: a failure here only leaves the focus where it is.
  try {
    for (TAA_DBGrid* grid : {AA_DBGrid_OU, AA_DBGrid_IU, AA_DBGrid_CH, AA_DBGrid_DK}) grid->SetSelectedIndex(1);
    AA_DBGrid_OU->setFocus();
  } catch (...) {
    // The focus only: a failure leaves it where it is.
  }
}

void TForm_CAD_Export::FillQuantities() {
  int drawingId = DrawingId;
  if (drawingId < 0) {
    TDataSet* d = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
    drawingId = d && d->Active() && !d->IsEmpty() ? d->FieldByName(QStringLiteral("DR_ID"))->AsInteger() : 0;
  }
  if (drawingId <= 0) return;
  TCadQuantities q = ReadCadQuantities(drawingId);
  const std::pair<TMemTable*, TCadTable> tables[] = {{kbmMemTable_IU, TCadTable::IndoorUnit},
                                                     {kbmMemTable_DK, TCadTable::FreshAirKit},
                                                     {kbmMemTable_CH, TCadTable::ChangeOverBox},
                                                     {kbmMemTable_OU, TCadTable::OutdoorUnit}};
  for (const auto& [t, kind] : tables) {
    TControlsDisabler frozen(t);
    addQuantities(t, q[kind]);
    positionOnFirstWithQuantity(t);
  }
}

void TForm_CAD_Export::AA_Button_Reset_SelectionClick() {
  for (TMemTable* t : {kbmMemTable_OU, kbmMemTable_IU, kbmMemTable_CH, kbmMemTable_DK}) {
    for (t->First(); !t->Eof(); t->Next()) {
      TField* q = t->FieldByName(QStringLiteral("FI_QUANTITY"));
      if (q->IsNull() || q->AsInteger() == 0) continue;
      t->Edit();
      q->SetAsInteger(0);
      t->Post();
    }
    t->First();
  }
}

QList<QList<TCadProduct>> TForm_CAD_Export::Products() const {
  QList<QList<TCadProduct>> all;
  for (TMemTable* t : {kbmMemTable_OU, kbmMemTable_IU, kbmMemTable_CH, kbmMemTable_DK}) {
    if (t->State() == dsEdit) t->Post();
    QList<TCadProduct> products;
    TBookmarkKeeper keep(t);
    for (t->First(); !t->Eof(); t->Next()) {
      const int n = t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsInteger();
      if (n != 0) products.append({t->FieldByName(QStringLiteral("FI_CODE"))->AsString(), n});
    }
    all << products;
  }
  return all;
}

void TForm_CAD_Export::AA_Button_Save_To_FileClick() {
  CoreServices().BeginWait();
  bool waiting = true;
  const auto endWait = [&waiting] {
    if (waiting) CoreServices().EndWait();
    waiting = false;
  };
  Cancelled = false;
  QList<QWidget*> buttons{AA_Button_Save_To_File, AA_Button_Reset_Selection};
  if (AA_Button_OK) buttons << AA_Button_OK;
  for (QWidget* b : buttons) b->hide();
  QList<QWidget*> progress{Label_Export, ProgressBar_Export};
  if (AA_Button_Cancel) progress << AA_Button_Cancel;
  ProgressBar_Export->setValue(0);
  for (QWidget* w : progress) w->show();
  const auto finish = [&] {
    for (QWidget* b : buttons) b->show();
    for (QWidget* w : progress) w->hide();
    endWait();
  };
  auto restore = qScopeGuard(finish);
  QApplication::processEvents();
  TCadExportOptions options = OptionsFor ? OptionsFor(CADDir) : CadExportOptionsFor(CADDir);
  // The system ending the program cancels the export as Cancel does.
  options.Cancelled = [this] {
    QApplication::processEvents();
    return Cancelled || !CoreServices().Progress(0);
  };
  options.Progress = [this](int position, int maximum) {
    ProgressBar_Export->setMaximum(std::max(1, maximum));
    ProgressBar_Export->setValue(position);
  };
  options.ShowError = [](const QString& m) { CoreServices().ShowError(m); };
  options.ShowInformation = [](const QString& m) { CoreServices().ShowInformation(m); };
  options.EndProgress = [&] {
    for (QWidget* w : progress) w->hide();
    endWait();
  };
  // Said once the export has ended: the buttons back, the progress gone, the hourglass off.
  QString failure;
  options.ShowFailure = [&failure](const QString& m) { failure = m; };
  LastResult = ExportCadBlocks(Products(), options);
  if (!failure.isEmpty()) {
    restore.dismiss();
    finish();
    CoreServices().ShowError(failure);
    return;
  }
  if (LastResult.Status != TCadExportResult::TStatus::Done || LastResult.ListFile.isEmpty()) return;
  OpenListFile(LastResult.ListFile);
  // Where the files are, whether or not the desktop had a program that showed them.
  restore.dismiss();
  finish();
  CoreServices().ShowInformation(TextOr("_Msg_CAD_Written", "The CAD blocks and their list are saved in:") + u'\n' +
                                 QDir::toNativeSeparators(LastResult.Folder));
}

// moc's code for the classes of uForm_CAD_Export.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_CAD_Export.cpp"
