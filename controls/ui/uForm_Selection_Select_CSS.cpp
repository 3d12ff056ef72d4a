/*
 * Modal pickers that show one reference list as a two-column grid, picture and reference, and hand
 * back the code of the chosen row. The shared base builds the grid from a spec of names, and each
 * derived dialog supplies its spec and passes a query to ShowList. ShowList moves that query to
 * the code stored in the current revision, and from then on the query's current row is the
 * selection. Accepting the dialog reads the code from that row and puts it in result 0. The
 * queries belong to the selection data module, so moving the row here moves it for whoever else
 * uses them.
 */
#include "controls/ui/uForm_Selection_Select_CSS.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Project.h"
#include "app/ui/uGridRoutines.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"

// A QPointer turns null by itself when its dialog is deleted, so test it before use.
QPointer<TForm_Selection_Select_CSS> Form_Selection_Select_CSS;
QPointer<TForm_Selection_Select_Timer_CSS> Form_Selection_Select_Timer_CSS;
QPointer<TForm_Selection_Select_Screen_CSS> Form_Selection_Select_Screen_CSS;

namespace {

// These indexes follow the order in which the constructor adds the columns, and the text keys
// Columns[0] and Columns[1] in FormCreate rely on the same order.
constexpr int kPictureColumn = 0;
constexpr int kReferenceColumn = 1;

QFont narrowFontInFormSelectionSelectCSS() {
  QFont f(QStringLiteral("Arial Narrow"));
  // The second family is the fallback where Arial Narrow is not installed.
  f.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")});
  f.setPixelSize(14);
  return f;
}

// The revision's column; null without a current revision.
QVariant revisionValue(const char* column) {
  if (!DataModule_Project) return {};
  TIBQuery* revision = DataModule_Project->IBQuery_Revision;
  // A revision still being inserted can count as empty although its fields already hold values, so
  // emptiness rules it out only outside dsInsert.
  if (!revision || !revision->Active() || (revision->IsEmpty() && revision->State() != dsInsert)) return {};
  TField* field = revision->FindField(QString::fromLatin1(column));
  return field ? field->Value() : QVariant();
}

}  // namespace

TForm_Select_Reference_List::TForm_Select_Reference_List(const TListSpec& spec, QWidget* parent)
    : TForm_Ancestor_Modal(parent), spec_(spec), texts_(QString::fromLatin1(spec.Section)) {
  // Drops the leading T of the section name: TForm_Selection_Select_CSS gives the object name
  // Form_Selection_Select_CSS.
  setObjectName(QString::fromLatin1(spec.Section).mid(1));
  SetCaption(QString::fromUtf8(spec.Caption));
  resize(348, 324);
  Source = new TDataSource(this);
  Source->setObjectName(QString::fromLatin1(spec.SourceName));
  Grid = new TAA_DBGrid(this);
  Grid->setObjectName(QString::fromLatin1(spec.GridName));
  Grid->setGeometry(20, 44, 308, 214);
  Grid->setFont(narrowFontInFormSelectionSelectCSS());
  Grid->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
  Grid->SetReadOnly(true);
  Grid->SetAA_GridMenu(false);
  Grid->SetDefaultRowHeight(40);
  Grid->SetAA_TitleHeight(35);
  Grid->SetGridLineWidth(2);
  Grid->SetAA_AlternateColor(QColor(237, 236, 232));
  Grid->SetFixedColor(QColor(96, 96, 96));  // the white titles' band
  TColumn* picture = Grid->Columns().Add();
  picture->SetFieldName(QString::fromLatin1(spec.PictureField));
  picture->SetWidth(80);
  picture->SetReadOnly(true);
  TColumn* reference = Grid->Columns().Add();
  reference->SetFieldName(QString::fromLatin1(spec.ReferenceField));
  reference->SetWidth(200);
  reference->SetReadOnly(true);
  for (TColumn* c : {picture, reference}) c->Title().SetAlignment(taCenter);
  Grid->SetDataSource(Source);
  // Both need the filter: key presses reach the grid itself, while mouse events go to its
  // viewport.
  Grid->installEventFilter(this);
  Grid->viewport()->installEventFilter(this);
  // A double click on a row chooses it.
  Grid->OnDblClick = [this](QObject*) {
    // The flag was set by eventFilter, which sees the double click before the grid does; without
    // it a double click on the titles would choose the current row.
    if (!doubleClickOnRow_ || !HasRows() || !AA_Button_OK->Enabled()) return;
    AA_Button_OKClick(Grid);
  };
}

TForm_Select_Reference_List::~TForm_Select_Reference_List() {
  // The list belongs to the selection data module: the grid lets go of it first.
  Grid->SetDataSource(nullptr);
  Source->SetDataSet(nullptr);
}

void TForm_Select_Reference_List::FormCreate() {
  texts_.Add(QStringLiteral("Caption"), QString::fromUtf8(spec_.Caption), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Ancestor_Modal::FormCreate();
  const QString grid = QString::fromLatin1(spec_.GridName);
  texts_.Add(grid + QStringLiteral(".Columns[0].Title.Caption"), QString(),
             [this](const QString& text) { Grid->Columns()[kPictureColumn]->Title().SetCaption(text); });
  texts_.Add(grid + QStringLiteral(".Columns[1].Title.Caption"), QStringLiteral("REFERENCE"),
             [this](const QString& text) { Grid->Columns()[kReferenceColumn]->Title().SetCaption(text); });
  SetGridTitleFont(Grid, QStringLiteral("Arial Narrow"));
  Grid->Loaded();
  // Stays disabled until ShowList finds rows, so a derived FormCreate must call ShowList after
  // this one.
  AA_Button_OK->SetEnabled(false);
}

// Accepts a null list: the grid is then left without data and OK disabled. A closed query is
// opened here and is not closed again by the dialog.
void TForm_Select_Reference_List::ShowList(TIBQuery* list, const char* revisionColumn) {
  list_ = list;
  if (list) {
    if (!list->Active()) list->Open();
    // The query may still stand on the row of an earlier use, so it restarts at the top before the
    // search.
    list->First();
    // A failed search leaves the first row.
    const QVariant code = revisionValue(revisionColumn);
    if (!code.isNull() && !code.toString().isEmpty()) list->Locate(QString::fromLatin1(spec_.CodeField), code);
  }
  Source->SetDataSet(list);
  AA_Button_OK->SetEnabled(HasRows());
}

bool TForm_Select_Reference_List::HasRows() const { return list_ && list_->Active() && !list_->IsEmpty(); }

// Reads the query's current row, so it must be called before anything else moves the query;
// without rows it gives an empty string.
QString TForm_Select_Reference_List::ChosenCode() const {
  if (!HasRows()) return {};
  return list_->FieldByName(QString::fromLatin1(spec_.CodeField))->AsString();
}

// The code is stored before the base class finishes the dialog. Any other outcome leaves result 0
// untouched here.
void TForm_Select_Reference_List::done(int result) {
  // OK without a row is not offered; Enter reaches here only through an enabled OK.
  if (result == QDialog::Accepted) SetResult(0, ChosenCode());
  TForm_Ancestor_Modal::done(result);
}

// Returning true swallows the event, and returning false lets the grid handle it as usual.
bool TForm_Select_Reference_List::eventFilter(QObject* watched, QEvent* event) {
  // The grid takes Escape for an edit it never has here: the dialog's CANCEL goes first.
  if (watched == Grid) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      AA_Button_CancelClick(AA_Button_Cancel);
      return true;
    }
    return false;
  }
  // The grid's own events go on to the grid: the dialog's dragging is not theirs.
  if (watched == Grid->viewport()) {
    if (event->type() == QEvent::MouseButtonDblClick) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // Grid rows are counted with the titles. With a TitleOffset of 1, a click in row 0 hits the
      // titles and is refused, while row 1 is the first record and is accepted.
      doubleClickOnRow_ = Grid->CellAtPoint(at.x(), at.y()).Y >= Grid->TitleOffset();
    }
    return false;
  }
  return TForm_Ancestor_Modal::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TForm_Selection_Select_CSS::TForm_Selection_Select_CSS(QWidget* parent)
    : TForm_Select_Reference_List({"TForm_Selection_Select_CSS", "SELECT A CCS OR GATEWAY", "AA_DBGrid_CSS",
                                   "DataSource_Central_Station_System", "SS_CODE", "SS_PICTURE", "SS_REFERENCE"},
                                  parent) {
  // Second names for the base's grid and source, not further objects.
  AA_DBGrid_CSS = Grid;
  DataSource_Central_Station_System = Source;
}

// The kinds match the first three of the controls page's ChangeClick. Any other kind, or no data
// module, gives null, which ShowList shows as an empty list.
TIBQuery* TForm_Selection_Select_CSS::ListOfKind(int kind) {
  if (!DataModule_Selection) return nullptr;
  switch (kind) {
    case 1: return DataModule_Selection->IBQ_lkup_CCS;
    case 2: return DataModule_Selection->IBQ_lkup_CCS_Gateway;
    case 3: return DataModule_Selection->IBQ_lkup_SMS_Gateway;
    default: return nullptr;
  }
}

// Must stay in step with ListOfKind. The empty name for other kinds is never looked up, because
// their list is null and ShowList then skips the search.
const char* TForm_Selection_Select_CSS::RevisionColumnOfKind(int kind) {
  switch (kind) {
    case 1: return "RE_CS_CODE";
    case 2: return "RE_CCS_GATEWAY";
    case 3: return "RE_GAVIT_SMS";
    default: return "";
  }
}

// The list depends on the caller's parameter 0, so it is chosen here rather than in FormCreate as
// in the other two dialogs. A parameter of 2 shows the gateways, placed on the code in
// RE_CCS_GATEWAY; an empty one counts as 0 and shows nothing.
void TForm_Selection_Select_CSS::PrepareDialog() {
  TForm_Select_Reference_List::PrepareDialog();
  const int kind = IsParamEmpty(0) ? 0 : GetParam0().toInt();
  ShowList(ListOfKind(kind), RevisionColumnOfKind(kind));
}

TForm_Selection_Select_Timer_CSS::TForm_Selection_Select_Timer_CSS(QWidget* parent)
    : TForm_Select_Reference_List({"TForm_Selection_Select_Timer_CSS", "SELECT A NEW CCS TIMER", "AA_DBGrid_Timer",
                                   "DataSource_CCS_Timer", "TI_CODE", "TI_PICTURE", "TI_REFERENCE"},
                                  parent) {
  AA_DBGrid_Timer = Grid;
  DataSource_CCS_Timer = Source;
}

void TForm_Selection_Select_Timer_CSS::FormCreate() {
  TForm_Select_Reference_List::FormCreate();
  // Comes after the base FormCreate, which ends by disabling OK and would otherwise undo the state
  // set here.
  ShowList(DataModule_Selection ? DataModule_Selection->IBQ_lkup_Timer : nullptr, "RE_CCS_TI_CODE");
}

TForm_Selection_Select_Screen_CSS::TForm_Selection_Select_Screen_CSS(QWidget* parent)
    : TForm_Select_Reference_List({"TForm_Selection_Select_Screen_CSS", "SELECT A NEW CCS SCREEN", "AA_DBGrid_Screen",
                                   "DataSource_CCS_Screen", "SC_CODE", "SC_PICTURE", "SC_REFERENCE"},
                                  parent) {
  AA_DBGrid_Screen = Grid;
  DataSource_CCS_Screen = Source;
}

void TForm_Selection_Select_Screen_CSS::FormCreate() {
  TForm_Select_Reference_List::FormCreate();
  // The same order applies as for the timers: the base first, then the list, so that OK ends up
  // matching the rows found.
  ShowList(DataModule_Selection ? DataModule_Selection->IBQ_lkup_Screen : nullptr, "RE_CCS_SC_CODE");
}

// moc's code for the classes of uForm_Selection_Select_CSS.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Select_CSS.cpp"
