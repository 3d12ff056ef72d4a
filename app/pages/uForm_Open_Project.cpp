/*
 * Turns search criteria into a bound SQL statement, runs it and lets the user act on the row
 * found. BuildSearch reads the controls, BuildProjectSearch composes the statement, and RunSearch
 * executes it, restores the current row and refreshes the grid title and the Next button. Entering
 * the page releases the held project and starts a timer whose tick runs the first search; leaving
 * stops the timer and detaches the data source. Opening and deleting both take the PR_ID of the
 * current row and stop if the lock test fails. Delete, import and duplicate rerun the statement
 * still stored in the query, so they rely on an earlier BuildSearch.
 */
#include "app/pages/uForm_Open_Project.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_TextEntry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"
#include "app/pages/uPageControls.h"
#include "app/ui/uControlFactory.h"
#include "app/pages/uProjectPageServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

const TPageClass TForm_Open_Project::Class =
    PageClassOf<TForm_Open_Project>("TForm_Open_Project", 1, 3, 1, true, "Title_Open_Project");
QPointer<TForm_Open_Project> Form_Open_Project;

namespace {
// FormCreate registers the grid title's text under this key and RunSearch reads it back, so both
// must use the same string.
const QString kGridTitleEntry = QStringLiteral("AA_DBGrid_Search.Columns[0].Title.Caption");
// The length of what a search text is compared with (the project's label, a revision's
// customer): the search boxes take no more, and the statement casts to it.
constexpr int kSearchTextLength = 200;
}

// Conditions on the project go to one list, those on its revisions to another that ends up inside
// a single EXISTS, so one and the same revision has to meet them all. With the name "lab", no
// customer and status 1, a project is kept if its label contains LAB and one revision in the
// period has RE_STATUS 1. REVISION is not joined, so a project with several matching revisions
// comes out once.
TProjectSearch BuildProjectSearch(const QString& name, const QString& customer, const QDate& from, const QDate& to,
                                  int status) {
  TProjectSearch s;
  QStringList where;
  // The typed text is matched as typed (blanks and LIKE wildcards included), in upper case.
  if (!name.trimmed().isEmpty()) {
    where << QStringLiteral("UPPER(P.PR_LONG_LABEL) LIKE '%' || UPPER(CAST(:NAME AS VARCHAR(%1))) || '%'")
                 .arg(kSearchTextLength);
    // Trimming only decides whether there is a condition: a box of blanks adds none, while "lab "
    // is bound with its trailing blank.
    s.Params.insert(QStringLiteral("NAME"), name);
  }
  // BETWEEN includes both end dates. If from is later than to, no revision matches and only
  // projects without revisions remain.
  QStringList revision = {QStringLiteral("R.PR_ID = P.PR_ID"), QStringLiteral("R.RE_DATE BETWEEN :DATE1 AND :DATE2")};
  s.Params.insert(QStringLiteral("DATE1"), from);
  s.Params.insert(QStringLiteral("DATE2"), to);
  if (!customer.trimmed().isEmpty()) {
    revision << QStringLiteral("UPPER(R.RE_CUSTOMER) LIKE '%' || UPPER(CAST(:CUSTOMER AS VARCHAR(%1))) || '%'")
                    .arg(kSearchTextLength);
    s.Params.insert(QStringLiteral("CUSTOMER"), customer);
  }
  // Any status other than 0 and 1 adds no condition, which is how -1 means any. Once the condition
  // is there, a revision with a null RE_STATUS no longer matches.
  if (status == 0 || status == 1) {
    revision << QStringLiteral("R.RE_STATUS = :STATUS");
    s.Params.insert(QStringLiteral("STATUS"), status);
  }
  // A project without revisions is always kept; else one of its revisions must match.
  where << QStringLiteral("(NOT EXISTS (SELECT 1 FROM REVISION R0 WHERE R0.PR_ID = P.PR_ID) OR EXISTS (SELECT 1 FROM "
                          "REVISION R WHERE %1))")
               .arg(revision.join(QStringLiteral(" AND ")));
  s.SQL = QStringLiteral("SELECT P.PR_ID, P.PR_LONG_LABEL, P.US_ID FROM PROJECT P WHERE %1 ORDER BY P.PR_ID DESC")
              .arg(where.join(QStringLiteral(" AND ")));
  return s;
}

// Creates the controls at fixed positions and connects only the timer. The click handlers and the
// remaining texts follow in FormCreate, and the query is attached in PreparePage.
TForm_Open_Project::TForm_Open_Project(QWidget* parent) : TForm_Main(parent) {
  DataModule = new TDataModule_Project(this, true);
  DataSource_Search = new TDataSource(this);
  // The skin draws one panel under a dark title bar: the criteria at its left, the result at its right.
  texts_.Caption(NewTitleLabel(this, "Label_Search_Criteria", {229, 81, 300, 22}), QStringLiteral("SEARCH CRITERIA"));
  const int lx = 229, ex = 330, w = 170, h = 24;
  Edit_Search_Name = new TEntryLineEdit(this);
  Edit_Search_Name->setObjectName(QStringLiteral("Edit_Search_Name"));
  Edit_Search_Name->setMaxLength(kSearchTextLength);
  Edit_Search_Name->setGeometry(ex, 115, w, h);
  Edit_Search_Customer = new TEntryLineEdit(this);
  Edit_Search_Customer->setObjectName(QStringLiteral("Edit_Search_Customer"));
  Edit_Search_Customer->setMaxLength(kSearchTextLength);
  Edit_Search_Customer->setGeometry(ex, 145, w, h);
  auto picker = [this](const char* name, int y) {
    auto* p = new TAA_DBDateTimePicker(this);
    p->setObjectName(QString::fromLatin1(name));
    // Each search binds both dates; a null one would make BETWEEN unknown and drop the projects
    // that have revisions.
    p->SetAllowClear(false);
    p->setGeometry(330, y, 130, 24);
    return p;
  };
  AA_DBDateTimePicker_Date1 = picker("AA_DBDateTimePicker_Date1", 175);
  AA_DBDateTimePicker_Date2 = picker("AA_DBDateTimePicker_Date2", 205);
  auto radio = [this](const char* name, int y) {
    auto* r = new QRadioButton(this);
    r->setObjectName(QString::fromLatin1(name));
    r->setGeometry(330, y, 160, 22);
    return r;
  };
  AA_RadioButton_Status_Unknown = radio("AA_RadioButton_Status_Unknown", 236);
  AA_RadioButton_Status_Project = radio("AA_RadioButton_Status_Project", 260);
  AA_RadioButton_Status_Execution = radio("AA_RadioButton_Status_Execution", 284);
  // The three buttons share the page as parent, so Qt makes them exclusive. The page starts with
  // the one BuildSearch maps to -1.
  AA_RadioButton_Status_Unknown->setChecked(true);
  const struct {
    const char* name;
    int y;
    const char* text;
  } labels[] = {{"Label_Search_Name", 118, "Project name "}, {"Label_Search_Customer", 148, "Customer"},
                {"Label_Date1", 178, "From"}, {"Label_Date2", 208, "To"}, {"Label_Status", 238, "Status"}};
  for (const auto& l : labels) texts_.Caption(NewLabel(this, l.name, {lx, l.y, 100, 20}), QString::fromUtf8(l.text));
  AA_Button_Search = NewPictureButton(this, "AA_Button_Search", 33, {330, 320, 130, 34});
  AA_DBGrid_Search = new TAA_DBGrid(this);
  AA_DBGrid_Search->setObjectName(QStringLiteral("AA_DBGrid_Search"));
  AA_DBGrid_Search->setGeometry(515, 115, 200, 420);
  AA_DBGrid_Search->SetOptions((AA_DBGrid_Search->Options() | dgRowSelect) & ~(dgEditing | dgIndicator));
  AA_DBGrid_Search->SetDefaultRowHeight(20);
  AA_DBGrid_Search->SetDataSource(DataSource_Search);
  TColumn* column = AA_DBGrid_Search->Columns().Add();
  column->SetFieldName(QStringLiteral("PR_LONG_LABEL"));
  column->SetWidth(170);
  const struct {
    TAA_ButtonEx** button;
    const char* name;
    int skin;
  } buttons[] = {{&AA_ButtonEx_New_Project, "AA_ButtonEx_New_Project", 0},
                 {&AA_ButtonEx_Delete_Project, "AA_ButtonEx_Delete_Project", 1},
                 {&AA_ButtonEx_Import_Project, "AA_ButtonEx_Import_Project", 2},
                 {&AA_ButtonEx_Export_Project, "AA_ButtonEx_Export_Project", 3},
                 {&AA_ButtonEx_Duplicate_Project, "AA_ButtonEx_Duplicate_Project", 4}};
  // Buttons of 32 pixels stand 40 apart: y runs 115, 155, 195, 235, 275.
  int y = 115;
  for (const auto& b : buttons) {
    *b.button = NewPictureButton(this, b.name, b.skin, {760, y, 32, 32});
    y += 40;
  }
  // The period starts as the last twelve months, so a project whose revisions are all older is not
  // listed until From is moved back. addMonths keeps the date valid: 29 February 2024 gives 28
  // February 2023.
  const QDate today = QDate::currentDate();
  AA_DBDateTimePicker_Date1->setDate(today.addMonths(-12));
  AA_DBDateTimePicker_Date2->setDate(today);
  // The timer repeats by itself; Timer_SetFocusTimer stops it, so each start gives one tick.
  Timer_SetFocus.setInterval(100);
  Timer_SetFocus.setSingleShot(false);
  QObject::connect(&Timer_SetFocus, &QTimer::timeout, this, [this] { Timer_SetFocusTimer(); });
}

// Deleting a QObject also takes it out of its parent's children, so the page's base destructor
// does not free it again.
TForm_Open_Project::~TForm_Open_Project() { delete DataSource_Search; }

void TForm_Open_Project::FormCreate() {
  SetCaption(ReadTitle());
  TForm_Main::FormCreate();
  SkinStyle = 5;
  SkinVariant = 2;
  texts_.Caption(AA_RadioButton_Status_Unknown, QStringLiteral("Unknown"));
  texts_.Caption(AA_RadioButton_Status_Project, QStringLiteral("Quotation"));
  texts_.Caption(AA_RadioButton_Status_Execution, QStringLiteral("Order"));
  texts_.Caption(AA_Button_Search, QStringLiteral("SEARCH"));
  texts_.Hint(AA_ButtonEx_New_Project, QStringLiteral("New project"));
  texts_.Hint(AA_ButtonEx_Delete_Project, QStringLiteral("Delete selected project"));
  texts_.Hint(AA_ButtonEx_Import_Project, QStringLiteral("Import a project"));
  texts_.Hint(AA_ButtonEx_Export_Project, QStringLiteral("Export selected project"));
  texts_.Hint(AA_ButtonEx_Duplicate_Project, QStringLiteral("Duplicate selected project"));
  // The title shows the number of projects found after the designed text.
  texts_.Add(kGridTitleEntry, QStringLiteral("PROJECTS FOUND"), [this](const QString& text) {
    // The text may be applied while the query is closed; the title then stays without a number.
    // RunSearch writes the same "text (count)" form after each search.
    const int count = search()->Active() ? search()->RecordCount() : 0;
    AA_DBGrid_Search->Columns()[0]->Title().SetCaption(
        search()->Active() ? QStringLiteral("%1 (%2)").arg(text).arg(count) : text);
  });
  ListTitles(AA_DBGrid_Search);
  AA_Button_Search->OnClick = [this](QObject*) { BuildSearch(); };
  // A double click stands for Next and is ignored while that button is disabled, as after an empty
  // search.
  AA_DBGrid_Search->OnDblClick = [this](QObject* sender) {
    if (Form_Draw && Form_Draw->AA_Button_Next->Enabled()) NextClick(sender);
  };
  AA_ButtonEx_New_Project->OnClick = [this](QObject*) { NewProject(); };
  AA_ButtonEx_Delete_Project->OnClick = [this](QObject*) { DeleteProject(); };
  AA_ButtonEx_Import_Project->OnClick = [this](QObject*) { Exchange(0); };
  AA_ButtonEx_Export_Project->OnClick = [this](QObject*) { Exchange(1); };
  AA_ButtonEx_Duplicate_Project->OnClick = [this](QObject*) { Exchange(2); };
}

TIBQuery* TForm_Open_Project::search() const { return DataModule->IBQuery_Project_Search; }

// Active is tested first, so that a closed query is not asked for its rows. Callers use this
// before they read PR_ID.
bool TForm_Open_Project::hasResult() const { return search()->Active() && !search()->IsEmpty(); }

void TForm_Open_Project::setNextEnabled(bool enabled) {
  if (Form_Draw) Form_Draw->AA_Button_Next->SetEnabled(enabled);
}

void TForm_Open_Project::EnterPage() {
  PreparePage();
}

// Leaves the page empty with Next off until the timer's search has run. The dataset is attached on
// each entry because Leave detaches it.
void TForm_Open_Project::PreparePage() {
  ReleaseCurrentProject();
  setNextEnabled(false);
  DataSource_Search->SetDataSet(search());
  UpdateProjectCaption(TProjectCaption::OpenProject);
  search()->Close();
  Timer_SetFocus.start();
}

// Stopping comes first: a timer left running would repeat the search every 100 ms.
void TForm_Open_Project::Timer_SetFocusTimer() {
  Timer_SetFocus.stop();
  Edit_Search_Name->setFocus();
  if (Form_Draw) Form_Draw->UpdateReachableSteps(true, 0);
  BuildSearch();
}

// Stopping the timer keeps a page left within its 100 ms from searching after it has gone. If the
// base class refuses, nothing is detached.
bool TForm_Open_Project::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  Timer_SetFocus.stop();
  DataSource_Search->SetDataSet(nullptr);
  return true;
}

// The criteria are not stored; saving here ends the transaction of the search, if one is open.
bool TForm_Open_Project::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  if (DataModule->IBTransaction_Project_Search->InTransaction()) DataModule->IBTransaction_Project_Search->Commit();
  return true;
}

// Return and the keypad's Enter start the search and count as handled; other keys are passed on by
// returning false.
bool TForm_Open_Project::PageKeyPress(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  BuildSearch();
  return true;
}

// Stretches the grid to 65 pixels above the Next button: with Next at 620 and the grid at 115 the
// height is 440. A result of zero or less leaves the old size.
void TForm_Open_Project::FormResize() {
  if (!Form_Draw) return;
  const int height = Form_Draw->AA_Button_Next->y() - AA_DBGrid_Search->y() - 65;
  if (height > 0) AA_DBGrid_Search->resize(AA_DBGrid_Search->width(), height);
}

void TForm_Open_Project::BuildSearch() {
  const int status = AA_RadioButton_Status_Project->isChecked()     ? 0
                     : AA_RadioButton_Status_Execution->isChecked() ? 1
                                                                    : -1;
  const TProjectSearch statement = BuildProjectSearch(Edit_Search_Name->text(), Edit_Search_Customer->text(),
                                                      AA_DBDateTimePicker_Date1->date(),
                                                      AA_DBDateTimePicker_Date2->date(), status);
  RunSearch(&statement, 0);
}

void TForm_Open_Project::RunSearch(const TProjectSearch* statement, int key) {
  TIBQuery* q = search();
  q->DisableControls();
  // The guard turns the controls back on even when opening the query throws; the grid would
  // otherwise stay frozen.
  auto enable = qScopeGuard([q] { q->EnableControls(); });
  // The key must be read before Close, after which there is no current row.
  if (key == 0 && hasResult()) key = q->FieldByName(QStringLiteral("PR_ID"))->AsInteger();
  q->Close();
  // A null statement leaves the SQL and parameter values of the last search in place. With a new
  // one the text is set first, since its parameters are looked up by the names in it.
  if (statement) {
    q->SQL().SetText(statement->SQL);
    for (auto it = statement->Params.cbegin(); it != statement->Params.cend(); ++it)
      q->ParamByName(it.key()).SetValue(it.value());
  }
  q->Open();
  // All rows are fetched so that the count in the title covers the whole result, not just the rows
  // read so far.
  q->FetchAll();
  // A key that is not found, or 0, falls back to the first row, which is the highest PR_ID by the
  // statement's order.
  if (!q->Locate(QStringLiteral("PR_ID"), key)) q->First();
  AA_DBGrid_Search->Columns()[0]->Title().SetCaption(
      QStringLiteral("%1 (%2)").arg(texts_.Text(kGridTitleEntry)).arg(q->RecordCount()));
  setNextEnabled(!q->IsEmpty());
}

// A locked project ends here without a page change. The parameters 2 and key make TForm_Project
// load an existing project by its PR_ID.
void TForm_Open_Project::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (!hasResult()) return;
  const int key = search()->FieldByName(QStringLiteral("PR_ID"))->AsInteger();
  if (DataModule->IsProjectLocked(key, false)) return;
  TForm_Infos infos(TForm_Params{2, key});
  Form_Draw->OpenPage(Form_Project, this, true, &infos);
}

// Parameter 1 makes TForm_Project create the project itself, so neither a current row nor a lock
// test is needed here.
void TForm_Open_Project::NewProject() {
  if (Form_Draw) Form_Draw->UpdateReachableSteps(true, 0);
  TForm_Infos infos(TForm_Params{1});
  Form_Draw->OpenPage(Form_Project, this, true, &infos);
}

void TForm_Open_Project::DeleteProject() {
  if (!hasResult()) return;
  const int key = search()->FieldByName(QStringLiteral("PR_ID"))->AsInteger();
  // A project another workstation holds open is not deleted, and the user is not asked for it.
  if (DataModule->IsProjectLocked(key, false)) return;
  // Tells ConfirmDelete whether any room of the project holds a selected indoor unit, looking
  // through all its revisions.
  const bool lines = UserQueryHasRows(
      QStringLiteral("SELECT IUS.IS_ID FROM INDOOR_UNIT_SELECTION IUS INNER JOIN ROOM RO  INNER JOIN SELECTION SE   "
                     "INNER JOIN REVISION RE   ON SE.RE_ID=RE.RE_ID  ON RO.SE_ID=SE.SE_ID ON IUS.RO_ID=RO.RO_ID  "
                     "WHERE RE.PR_ID = :KEY"),
      key);
  if (!ConfirmDelete(lines, "_MsgConf_Delete_Project")) return;
  if (!DataModule_Project->Delete(0, key, true)) return;
  DataModule_Main->IBTransaction_User->CommitRetaining();
  // Stepping to the row above gives RunSearch a key that still exists: with 9, 8, 7 listed and 8
  // deleted, 9 becomes current. On the first row Prior does not move, and RunSearch falls back to
  // the first row if that key is not found.
  search()->Prior();
  RunSearch(nullptr, 0);
  setNextEnabled(hasResult());
}

// Operation 0 imports, 1 exports and 2 duplicates.
void TForm_Open_Project::Exchange(int operation) {
  // Export and duplicate need a project; an import works on an empty result too.
  if (operation != 0 && !hasResult()) return;
  RunProjectExchange(search(), nullptr, false, 0, operation);
  // An export adds no project, so the list stays as it is. After the others the same search runs
  // again, and a project that came in shows only if it meets the criteria.
  if (operation == 1) return;
  ReleaseCurrentProject();
  RunSearch(nullptr, 0);
}
