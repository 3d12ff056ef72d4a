/*
 * Edits a project together with its user and revisions, and shows the closing page of a selection.
 * LoadProject reads the page parameters, creates or opens the project, locks it and only then
 * hooks the revision query's AfterScroll, so RevisionChange follows the user's moves and not the
 * loading. The controls write straight into queries of the shared data modules through data
 * sources that Leave detaches. Edits stay pending until Save posts them, user first, then project
 * and revision with the lock released, while adding and deleting commit at once. TForm_Project_End
 * prints through TForm_Project and leads back to the welcome page.
 */
#include "app/pages/uForm_Project.h"

#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>

#include <stdexcept>
#include <tuple>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Registry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Welcome.h"
#include "app/pages/uPageControls.h"
#include "app/ui/uControlFactory.h"
#include "app/pages/uProjectPageServices.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"

const TPageClass TForm_Project::Class = PageClassOf<TForm_Project>("TForm_Project", 1, 4, 2, true, "Title_Project");
QPointer<TForm_Project> Form_Project;
const TPageClass TForm_Project_End::Class =
    PageClassOf<TForm_Project_End>("TForm_Project_End", 8, 24, 0, true, "Title_End_Project");
QPointer<TForm_Project_End> Form_Project_End;

namespace {


// True while a row is being changed or appended; callers use it to decide whether there is
// something to post or cancel.
bool editing(const TDataSet* dataSet) { return dataSet->State() == dsEdit || dataSet->State() == dsInsert; }

// These queries are reached through global data modules and are not owned by the page, so the
// AfterScroll handler it sets on the revisions has to be taken off again.
TIBQuery* projectQuery() { return DataModule_Project->IBQuery_Project; }
TIBQuery* revisionQuery() { return DataModule_Project->IBQuery_Revision; }
TIBQuery* userQuery() { return DataModule_Identification->IBQuery_User; }

// The user the registry names (name and first name, then the name alone), else the default
// user; false leaves the query where it was.
bool locateLastUser(TIBQuery* users) {
  QVariant name, firstName;
  ReadRegistryValue(QString::fromLatin1(CurrentUserKey), QStringLiteral("Name"), QString(), name);
  ReadRegistryValue(QString::fromLatin1(CurrentUserKey), QStringLiteral("FirstName"), QString(), firstName);
  // A null name goes straight to the default user. Otherwise case is ignored, and a missing first
  // name is compared as an empty string before the name is tried alone.
  if (!name.isNull()) {
    if (users->Locate(QStringLiteral("US_NAME;US_FIRST_NAME"), QVariantList{name.toString(), firstName.toString()},
                      loCaseInsensitive))
      return true;
    // Several users may share a name; Locate takes the first of them.
    if (users->Locate(QStringLiteral("US_NAME"), name.toString(), loCaseInsensitive)) return true;
  }
  return users->Locate(QStringLiteral("US_DEFAULT_USER"), 1);
}

}  // namespace

// Binds the controls by field name to data sources that have no dataset yet; bindSources attaches
// the queries when the page is loaded.
TForm_Project::TForm_Project(QWidget* parent) : TForm_Main(parent) {
  DataSource_Project_Form = new TDataSource(this);
  DataSource_User = new TDataSource(this);
  DataSource_Revision = new TDataSource(this);
  DataSource_Company = new TDataSource(this);
  // The page's skin draws one panel of three parts, each under a dark title bar: the project,
  // its user and its revisions.
  const int h = 24;
  // Project rows start at 110 and lie 26 pixels apart (110, 136, 162, 188), which leaves 2 pixels
  // between fields of height 24. The user rows below do the same from 274 in steps of 28. The
  // labels use the same functions, so they move with their fields.
  auto row = [](int i) { return 110 + i * 26; };
  AA_DBEdit_Project_Name = NewDBEdit(this, "AA_DBEdit_Project_Name", DataSource_Project_Form, "PR_LONG_LABEL", {340, row(0), 300, h});
  AA_DBEdit_Address = NewDBEdit(this, "AA_DBEdit_Address", DataSource_Project_Form, "PR_ADDRESS", {340, row(1), 300, h});
  AA_DBEdit_Postal_Code = NewDBEdit(this, "AA_DBEdit_Postal_Code", DataSource_Project_Form, "PR_POSTAL_CODE", {340, row(2), 120, h});
  AA_DBEdit_City = NewDBEdit(this, "AA_DBEdit_City", DataSource_Project_Form, "PR_CITY", {340, row(3), 300, h}, cmProperCase);
  auto userRow = [](int i) { return 274 + i * 28; };
  AA_DBEdit_Name = NewDBEdit(this, "AA_DBEdit_Name", DataSource_User, "US_NAME", {315, userRow(0), 150, h}, cmProperCase);
  AA_DBEdit_First_Name = NewDBEdit(this, "AA_DBEdit_First_Name", DataSource_User, "US_FIRST_NAME", {315, userRow(1), 150, h}, cmProperCase);
  AA_DBEdit_Job_Title = NewDBEdit(this, "AA_DBEdit_Job_Title", DataSource_User, "US_JOB_TITLE", {315, userRow(2), 150, h});
  AA_DBEdit_Phone_Number = NewDBEdit(this, "AA_DBEdit_Phone_Number", DataSource_User, "US_PHONE", {555, userRow(0), 130, h});
  AA_DBEdit_Fax_Number = NewDBEdit(this, "AA_DBEdit_Fax_Number", DataSource_User, "US_FAX", {555, userRow(1), 130, h});
  AA_DBEdit_Email = NewDBEdit(this, "AA_DBEdit_Email", DataSource_User, "US_EMAIL", {555, userRow(2), 130, h});

  AA_DBGrid_Revision = new TAA_DBGrid(this);
  AA_DBGrid_Revision->setObjectName(QStringLiteral("AA_DBGrid_Revision"));
  AA_DBGrid_Revision->setGeometry(229, 408, 150, 164);
  // Whole rows are selected and nothing is edited in the grid; the label is changed in the field
  // beside it, which is bound to the same query.
  AA_DBGrid_Revision->SetOptions((AA_DBGrid_Revision->Options() | dgRowSelect) & ~(dgEditing | dgIndicator));
  AA_DBGrid_Revision->SetDataSource(DataSource_Revision);
  TColumn* column = AA_DBGrid_Revision->Columns().Add();
  column->SetFieldName(QStringLiteral("RE_SHORT_LABEL"));
  column->SetWidth(120);
  const int rx = 530;
  AA_DBEdit_Label = NewDBEdit(this, "AA_DBEdit_Label", DataSource_Revision, "RE_SHORT_LABEL", {rx, 408, 190, h});
  AA_DBDateTimePicker_Date = new TAA_DBDateTimePicker(this);
  AA_DBDateTimePicker_Date->setObjectName(QStringLiteral("AA_DBDateTimePicker_Date"));
  AA_DBDateTimePicker_Date->SetDataSource(DataSource_Revision);
  AA_DBDateTimePicker_Date->SetDataField(QStringLiteral("RE_DATE"));
  // The date is one of the mandatory fields, hence no clearing. The null value set next is day 1
  // of the TDateTime count, whose day 0 is 30/12/1899.
  AA_DBDateTimePicker_Date->SetAllowClear(false);
  // Revisions of the oldest files carry 31/12/1899 where they have no date.
  AA_DBDateTimePicker_Date->SetNullValue(1.0);
  AA_DBDateTimePicker_Date->setGeometry(rx, 436, 120, h);
  AA_DBEdit_Customer = NewDBEdit(this, "AA_DBEdit_Customer", DataSource_Revision, "RE_CUSTOMER", {rx, 464, 190, h}, cmProperCase);
  AA_DBMemo_Description = new TAA_DBMemo(this);
  AA_DBMemo_Description->setObjectName(QStringLiteral("AA_DBMemo_Description"));
  AA_DBMemo_Description->SetDataSource(DataSource_Revision);
  AA_DBMemo_Description->SetDataField(QStringLiteral("RE_DESCRIPTION"));
  AA_DBMemo_Description->SetMaxLength(500);
  AA_DBMemo_Description->setGeometry(rx, 492, 190, 50);
  AA_RadioButton_Status_Project = new QRadioButton(this);
  AA_RadioButton_Status_Project->setObjectName(QStringLiteral("AA_RadioButton_Status_Project"));
  AA_RadioButton_Status_Project->setGeometry(rx, 548, 95, 22);
  AA_RadioButton_Status_Execution = new QRadioButton(this);
  AA_RadioButton_Status_Execution->setObjectName(QStringLiteral("AA_RadioButton_Status_Execution"));
  AA_RadioButton_Status_Execution->setGeometry(rx + 100, 548, 90, 22);

  // The table holds the addresses of the members because the buttons do not exist yet; the loop
  // creates each one and stores it through its address. A button missing here would leave its
  // member uninitialised for FormCreate.
  const struct {
    TAA_ButtonEx** button;
    const char* name;
    int skin;
    QRect geometry;
  } buttons[] = {{&AA_ButtonEx_ChangeUser, "AA_ButtonEx_ChangeUser", 8, {690, 274, 32, 32}},
                 {&AA_ButtonEx_Delete_Project, "AA_ButtonEx_Delete_Project", 1, {650, 110, 32, 32}},
                 {&AA_ButtonEx_Import_Project, "AA_ButtonEx_Import_Project", 2, {688, 110, 32, 32}},
                 {&AA_ButtonEx_Export_Project, "AA_ButtonEx_Export_Project", 3, {650, 148, 32, 32}},
                 {&AA_ButtonEx_Duplicate_Project, "AA_ButtonEx_Duplicate_Project", 4, {688, 148, 32, 32}},
                 {&AA_ButtonEx_Print_Revision, "AA_ButtonEx_Print_Revision", 10, {385, 408, 32, 32}},
                 {&AA_ButtonEx_New_Revision, "AA_ButtonEx_New_Revision", 0, {385, 446, 32, 32}},
                 {&AA_ButtonEx_Delete_Revision, "AA_ButtonEx_Delete_Revision", 1, {385, 484, 32, 32}},
                 {&AA_ButtonEx_Import_Revision, "AA_ButtonEx_Import_Revision", 2, {421, 446, 32, 32}},
                 {&AA_ButtonEx_Export_Revision, "AA_ButtonEx_Export_Revision", 3, {421, 484, 32, 32}},
                 {&AA_ButtonEx_Duplicate_Revision, "AA_ButtonEx_Duplicate_Revision", 4, {421, 522, 32, 32}}};
  for (const auto& b : buttons) *b.button = NewPictureButton(this, b.name, b.skin, b.geometry);

  for (const auto& [name, y, text] : {std::tuple{"Label_Project", 81, "PROJECT"}, std::tuple{"Label_Project_User", 245, "PROJECT USER"},
                                      std::tuple{"Label_Revision_Number", 379, "REVISION NUMBER"}})
    texts_.Caption(NewTitleLabel(this, name, {229, y, 400, 22}), QString::fromLatin1(text));
  // A label sits 3 pixels below the top of its field: City at 188 gives 191. Bold marks the
  // mandatory fields, as the last label tells the user.
  const struct {
    const char* name;
    QRect geometry;
    bool bold;
    const char* text;
  } labels[] = {{"Label_Project_Name", {229, row(0) + 3, 110, 20}, true, "Project Name*"},
                {"Label_Address", {229, row(1) + 3, 110, 20}, false, "Address"},
                {"Label_Postal_Code", {229, row(2) + 3, 110, 20}, false, "Postal Code"},
                {"Label_City", {229, row(3) + 3, 110, 20}, false, "City"},
                {"Label_Name", {229, userRow(0) + 3, 85, 20}, true, "Surname*"},
                {"Label_First_Name", {229, userRow(1) + 3, 85, 20}, false, "First Name"},
                {"Label_Job_Title", {229, userRow(2) + 3, 85, 20}, false, "Job Title"},
                {"Label_Phone_Number", {470, userRow(0) + 3, 84, 20}, false, "Phone Number"},
                {"Label_Fax_Number", {470, userRow(1) + 3, 84, 20}, false, "Fax Number"},
                {"Label_Email", {470, userRow(2) + 3, 84, 20}, false, "Email"},
                {"Label_Label", {454, 411, 74, 20}, true, "Label*"},
                {"Label_Date", {454, 439, 74, 20}, true, "Date*"},
                {"Label_Customer", {454, 467, 74, 20}, false, "Customer"},
                {"Label_Description", {454, 495, 74, 20}, false, "Comments"},
                {"Label_Status", {454, 550, 74, 20}, false, "Status"},
                {"Label_Mandatory", {760, 480, 240, 20}, false, "(*) Bold fields are mandatory"}};
  for (const auto& l : labels) texts_.Caption(NewLabel(this, l.name, l.geometry, l.bold), QString::fromUtf8(l.text));
  // Project names and revision labels become folder names: they take no character a file name
  // may not hold, however it comes.
  AA_DBEdit_Project_Name->SetAA_AcceptedChars(IsValidFileNameChar);
  AA_DBEdit_Label->SetAA_AcceptedChars(IsValidFileNameChar);
}

// The AfterScroll handler captures this page, so it must come off the shared query before the page
// goes, or the next scroll would call into a destroyed object. The tests cover a data module that
// is already gone. The sources are deleted while the page's members still exist.
TForm_Project::~TForm_Project() {
  if (DataModule_Project && DataModule_Project->IBQuery_Revision) DataModule_Project->IBQuery_Revision->AfterScroll = nullptr;
  for (TDataSource* source : {DataSource_Project_Form, DataSource_User, DataSource_Revision, DataSource_Company}) delete source;
}

void TForm_Project::FormCreate() {
  SetCaption(ReadTitle());
  TForm_Main::FormCreate();
  SkinStyle = 5;
  SkinVariant = 3;
  texts_.Caption(AA_RadioButton_Status_Project, QStringLiteral("Quotation"));
  texts_.Caption(AA_RadioButton_Status_Execution, QStringLiteral("Order"));
  texts_.Add(QStringLiteral("AA_DBGrid_Revision.Columns[0].Title.Caption"), QStringLiteral("Revision"),
             [this](const QString& text) { AA_DBGrid_Revision->Columns()[0]->Title().SetCaption(text); });
  const struct {
    TAA_ButtonEx* button;
    const char* hint;
  } hints[] = {{AA_ButtonEx_ChangeUser, "Change user"},
               {AA_ButtonEx_Delete_Project, "Delete current project"},
               {AA_ButtonEx_Import_Project, "Import a project"},
               {AA_ButtonEx_Export_Project, "Export current project"},
               {AA_ButtonEx_Duplicate_Project, "Duplicate current project"},
               {AA_ButtonEx_Print_Revision, "Print selected revision number"},
               {AA_ButtonEx_New_Revision, "New revision number"},
               {AA_ButtonEx_Delete_Revision, "Delete selected revision number"},
               {AA_ButtonEx_Import_Revision, "Import a revision number"},
               {AA_ButtonEx_Export_Revision, "Export a revision number"},
               {AA_ButtonEx_Duplicate_Revision, "Duplicate selected revision number"}};
  for (const auto& h : hints) texts_.Hint(h.button, QString::fromLatin1(h.hint));
  AA_ButtonEx_ChangeUser->OnClick = [this](QObject*) { ChangeUser(); };
  AA_ButtonEx_Delete_Project->OnClick = [this](QObject*) { DeleteProject(); };
  AA_ButtonEx_Import_Project->OnClick = [this](QObject*) { Exchange(0, 0); };
  AA_ButtonEx_Export_Project->OnClick = [this](QObject*) { Exchange(0, 1); };
  AA_ButtonEx_Duplicate_Project->OnClick = [this](QObject*) { Exchange(0, 2); };
  AA_ButtonEx_Print_Revision->OnClick = [this](QObject*) { PrintRevision(); };
  AA_ButtonEx_New_Revision->OnClick = [this](QObject*) { AddRevision(); };
  AA_ButtonEx_Delete_Revision->OnClick = [this](QObject*) { DeleteRevision(); };
  AA_ButtonEx_Import_Revision->OnClick = [this](QObject*) { Exchange(1, 0); };
  AA_ButtonEx_Export_Revision->OnClick = [this](QObject*) { Exchange(1, 1); };
  AA_ButtonEx_Duplicate_Revision->OnClick = [this](QObject*) { Exchange(1, 2); };
  // Sets the caption again from the field's final text, which may differ from the last typed state
  // that textEdited reported.
  AA_DBEdit_Project_Name->OnExit = [this](QObject*) {
    // The focus leaves the field also as the next page comes up: that page's caption stays.
    if (Form_Draw && ((Form_Draw->EnteringPage && Form_Draw->EnteringPage != this) || Form_Draw->CurrentPage != this)) return;
    UpdateProjectCaption(TProjectCaption::Project, AA_DBEdit_Project_Name->text());
  };
  // The caption follows the name as it is typed.
  QObject::connect(AA_DBEdit_Project_Name, &QLineEdit::textEdited, this,
                   [](const QString& text) { UpdateProjectCaption(TProjectCaption::Project, text); });
  AA_DBGrid_Revision->OnDblClick = [this](QObject* sender) {
    if (Form_Draw && Form_Draw->AA_Button_Next->Enabled()) NextClick(sender);
  };
  // clicked is emitted for the user's action only, not for setChecked. RevisionChange can
  // therefore show a revision's status without SetStatus writing it back and putting the query
  // into edit.
  QObject::connect(AA_RadioButton_Status_Project, &QRadioButton::clicked, this, [this] { SetStatus(0); });
  QObject::connect(AA_RadioButton_Status_Execution, &QRadioButton::clicked, this, [this] { SetStatus(1); });
}

// Switches all the sources together. While they are detached, the page's controls do not follow
// what other pages do with the shared queries.
void TForm_Project::bindSources(bool bound) {
  DataSource_Project_Form->SetDataSet(bound ? projectQuery() : nullptr);
  DataSource_User->SetDataSet(bound ? userQuery() : nullptr);
  DataSource_Revision->SetDataSet(bound ? revisionQuery() : nullptr);
  DataSource_Company->SetDataSet(bound ? DataModule_Identification->IBQuery_Company : nullptr);
}

// These buttons act on a stored project or its revisions and are not offered while a new project
// is created. ChangeUser is left out of the list, so it is available in both cases.
void TForm_Project::showProjectButtons(bool visible) {
  for (TAA_ButtonEx* button : {AA_ButtonEx_Delete_Project, AA_ButtonEx_Import_Project, AA_ButtonEx_Export_Project,
                               AA_ButtonEx_Duplicate_Project, AA_ButtonEx_Print_Revision, AA_ButtonEx_New_Revision,
                               AA_ButtonEx_Delete_Revision, AA_ButtonEx_Import_Revision, AA_ButtonEx_Export_Revision,
                               AA_ButtonEx_Duplicate_Revision})
    SetControlTag(button, visible ? 0 : 2);
}

void TForm_Project::setNextEnabled(bool enabled) {
  if (Form_Draw) Form_Draw->AA_Button_Next->SetEnabled(enabled);
}

void TForm_Project::EnterPage() {
  LoadProject();
}

void TForm_Project::LoadProject() {
  // While this is set, RevisionChange only shows the status and writes nothing to the project. The
  // guard clears it if anything below throws.
  loading_ = true;
  auto endLoading = qScopeGuard([this] { loading_ = false; });
  // A handler left from an earlier visit would run on the Open and Locate calls below.
  revisionQuery()->AfterScroll = nullptr;
  bindSources(true);
  TIBQuery* company = DataModule_Identification->IBQuery_Company;
  if (!company->Active()) company->Open();
  // Only a first parameter of 1 means a new project. Anything else, an empty one included, is
  // taken as an existing project and needs a non-zero key in the second parameter.
  const bool isNew = !IsParamEmpty(0) && GetParam0().toInt() == 1;
  TIBQuery* users = userQuery();
  if (!users->Active()) users->Open();
  TIBQuery* project = projectQuery();
  TIBQuery* revisions = revisionQuery();
  if (isNew) {
    showProjectButtons(false);
    createProject();
  } else {
    showProjectButtons(true);
    if (IsParamZero(1)) throw std::runtime_error("Project ID is empty !");
    const int key = GetParam1().toInt();
    // A project row that is already open under this key is kept, so coming back to the same
    // project does not read it again. The revisions are reloaded every time.
    if (!project->Active() || project->IsEmpty() || project->FieldByName(QStringLiteral("PR_ID"))->AsInteger() != key) {
      project->Close();
      project->ParamByName(QStringLiteral("PROJECT_ID")).SetAsInteger(key);
      project->Open();
    }
    // Puts the user query on the project's own user, because the user fields show whichever row is
    // current there.
    users->Locate(QStringLiteral("US_ID"), project->FieldByName(QStringLiteral("US_ID"))->AsInteger());
    revisions->Close();
    revisions->ParamByName(QStringLiteral("PR_ID")).SetAsInteger(key);
    revisions->Open();
    DataModule_Project->RefreshRevisionLookup();
  }
  CheckRequiredFields(AA_DBEdit_Project_Name);
  // Without a revision there is nothing to go on with, so Next is turned off. Otherwise the
  // revision used last becomes current and its stored step sets which steps can be reached. If
  // PR_LAST_USED_REVISION is null or names a revision that is gone, the query stays on the row it
  // has.
  if (revisions->IsEmpty()) {
    setNextEnabled(false);
  } else {
    const TField* last = project->FieldByName(QStringLiteral("PR_LAST_USED_REVISION"));
    if (!last->IsNull() && revisions->Locate(QStringLiteral("RE_ID"), last->AsInteger())) {
      const TField* step = revisions->FieldByName(QStringLiteral("RE_LAST_USED_STEP"));
      if (!step->IsNull() && Form_Draw) Form_Draw->UpdateReachableSteps(false, step->AsInteger());
    }
  }
  // The lock is taken only now, with the project row open. For a new project, createProject has by
  // then stored the row and committed it.
  DataModule_Project->LockProject();
  UpdateProjectCaption(TProjectCaption::Project, AA_DBEdit_Project_Name->text());
  // The handler is set after the Locate above, so that finding the last revision does not count as
  // a choice by the user.
  revisions->AfterScroll = [this](TDataSet*) { RevisionChange(); };
  // The flag is cleared before the call below and not at the end of the scope. No scroll announces
  // the revision that is already current, so RevisionChange is called by hand, and with the flag
  // still set it would stop before recording that revision.
  endLoading.dismiss();
  loading_ = false;
  RevisionChange();
}

void TForm_Project::RevisionChange() {
  TIBQuery* revisions = revisionQuery();
  // An empty query in insert state is accepted, since the first revision then exists only as the
  // row being entered.
  if (!revisions->Active() || (revisions->IsEmpty() && revisions->State() != dsInsert)) return;
  // A status that is null or neither 0 nor 1 leaves the radio buttons as they were.
  const TField* status = revisions->FieldByName(QStringLiteral("RE_STATUS"));
  if (!status->IsNull() && status->AsInteger() == 0) AA_RadioButton_Status_Project->setChecked(true);
  else if (!status->IsNull() && status->AsInteger() == 1) AA_RadioButton_Status_Execution->setChecked(true);
  if (loading_) return;
  TIBQuery* project = projectQuery();
  // The revision chosen is recorded in the project row, which is opened for editing if needed. It
  // is not posted here; Save does that.
  if (project->State() == dsBrowse && !project->IsEmpty()) project->Edit();
  if (editing(project))
    project->FieldByName(QStringLiteral("PR_LAST_USED_REVISION"))
        ->SetAsInteger(revisions->FieldByName(QStringLiteral("RE_ID"))->AsInteger());
  UpdateProjectCaption(TProjectCaption::Project, AA_DBEdit_Project_Name->text());
  // The service is optional and skipped when none is set.
  if (ProjectPageServices().CloseSelection) ProjectPageServices().CloseSelection();
  const TField* step = revisions->FieldByName(QStringLiteral("RE_LAST_USED_STEP"));
  if (!step->IsNull() && Form_Draw) Form_Draw->UpdateReachableSteps(false, step->AsInteger());
}

// Opens the current revision for editing unless it already is, and writes the status. The change
// stays pending until the row is posted. With no revision at all the click has no effect on the
// data.
void TForm_Project::SetStatus(int status) {
  TIBQuery* revisions = revisionQuery();
  if (!revisions->Active() || (revisions->IsEmpty() && revisions->State() != dsInsert)) return;
  if (revisions->State() == dsBrowse) revisions->Edit();
  revisions->FieldByName(QStringLiteral("RE_STATUS"))->SetAsInteger(status);
}

// The handler and the sources come off, but the queries stay open with their current rows, so the
// next page can go on with the same project and revision. LoadProject attaches everything again.
bool TForm_Project::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  revisionQuery()->AfterScroll = nullptr;
  bindSources(false);
  return true;
}

bool TForm_Project::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  // The user is stored first and on its own. If that fails, Save returns false before the project
  // or the revision is posted.
  if (userQuery()->Active() && !PostAndCommitOrSay(userQuery(), true)) return false;
  // Both posts share one release of the lock. The project goes before the revision that refers to
  // it, and a query without pending changes is left alone.
  DataModule_Project->RunWithLockReleased([] {
    if (editing(projectQuery())) projectQuery()->Post();
    if (editing(revisionQuery())) revisionQuery()->Post();
  });
  // Retaining keeps the queries open after the commit, so the pages that follow still have their
  // current rows.
  if (DataModule_Main->IBTransaction_User->InTransaction()) DataModule_Main->IBTransaction_User->CommitRetaining();
  if (revisionQuery()->Active()) DataModule_Project->RefreshRevisionLookup();
  return true;
}

// The page that follows is chosen by an optional service; without one, only the base class reacts
// to the click.
void TForm_Project::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (ProjectPageServices().OpenSelectionType) ProjectPageServices().OpenSelectionType(this);
}

// Stores a new project with a default label, the last or default user and a first revision, all
// inside one savepoint, then turns the page's parameters into those of an existing project.
// LoadProject calls this with loading_ set.
void TForm_Project::createProject() {
  TIBQuery* project = projectQuery();
  TIBQuery* revisions = revisionQuery();
  TIBTransaction* user = DataModule_Main->IBTransaction_User;
  // The new project is no project held before: its lock must not have the creation committed
  // halfway (RunWithLockReleased commits when a lock is held).
  DataModule_Project->UnlockProject();
  // Declared outside the block because the parameters set after the savepoint need it.
  int key = 0;
  {
    // The project row and its first revision are kept together or not at all: a revision that
    // cannot be stored (a key clash) must not leave a project without one for a later commit.
    TIBSavepointScope creation(user);
    try {
      project->Close();
      project->Open();
      project->Append();
      TIBQuery* users = userQuery();
      // The result is not tested: when no user matches, the query stays where it was and the
      // project takes that user.
      locateLastUser(users);
      project->FieldByName(QStringLiteral("US_ID"))->SetAsInteger(users->FieldByName(QStringLiteral("US_ID"))->AsInteger());
      // The key is read before Post, so the appended row must already carry its PR_ID. It also
      // makes the default label distinct: key 12 gives the translated text followed by " 12".
      key = project->FieldByName(QStringLiteral("PR_ID"))->AsInteger();
      project->FieldByName(QStringLiteral("PR_LONG_LABEL"))
          ->SetAsString(EnsureManager()->GetText(QStringLiteral("_Text_Project")) + u' ' + QString::number(key));
      // The project must be posted before appendRevision, which leaves a revision unposted while
      // the project is still being inserted.
      project->Post();
      revisions->Close();
      revisions->ParamByName(QStringLiteral("PR_ID")).SetAsInteger(key);
      appendRevision();
      // Has to come last in the block: leaving the scope before this call undoes both rows.
      creation.Release();
    } catch (...) {
      // Leaving the scope takes both rows back; the queries forget them too, and the page's
      // parameters still ask for a new project. The main window shows the error.
      for (TIBQuery* q : {revisions, project}) {
        if (q->Active() && q->State() != dsBrowse) q->Cancel();
        q->Close();
      }
      throw;
    }
  }
  // From here on the page stands for an existing project. Entering it again loads this key; with
  // the parameter still at 1 it would create a second project.
  SetParam0(2);
  SetParam1(key);
  if (user->InTransaction()) user->CommitRetaining();
  DataModule_Project->RefreshRevisionLookup();
  // During loading this check is skipped, because LoadProject then checks the project name
  // instead.
  if (!loading_) CheckRequiredFields(AA_DBEdit_Label);
}

// Posts a revision that is still being edited, then appends a new one. It does not commit;
// createProject and AddRevision do that, the first only after its savepoint is released.
void TForm_Project::appendRevision() {
  TIBQuery* revisions = revisionQuery();
  if (!revisions->Active()) revisions->Open();
  if (editing(revisions)) revisions->Post();
  revisions->Append();
  // A project row that is not stored yet has nothing for a revision to refer to, so the new
  // revision then stays in insert state.
  const bool projectInserting = projectQuery()->State() == dsInsert;
  DataModule_Project->RunWithLockReleased([revisions, projectInserting] {
    if (!projectInserting) revisions->Post();
  });
}

// Commits before the lookup is refreshed, so the list is rebuilt from stored revisions, and then
// checks the label, which the user has to fill in.
void TForm_Project::AddRevision() {
  appendRevision();
  if (DataModule_Main->IBTransaction_User->InTransaction()) DataModule_Main->IBTransaction_User->CommitRetaining();
  DataModule_Project->RefreshRevisionLookup();
  if (!loading_) CheckRequiredFields(AA_DBEdit_Label);
}

void TForm_Project::DeleteRevision() {
  TIBQuery* revisions = revisionQuery();
  if (!revisions->Active() || (revisions->IsEmpty() && revisions->State() != dsInsert)) return;
  const int key = revisions->FieldByName(QStringLiteral("RE_ID"))->AsInteger();
  // Tells ConfirmDelete whether any room of this revision holds a selected indoor unit.
  const bool lines = UserQueryHasRows(
      QStringLiteral("select IS_ID from INDOOR_UNIT_SELECTION where RO_ID in (select RO_ID from ROOM where SE_ID in "
                     "(select SE_ID from SELECTION where RE_ID = :KEY))"),
      key);
  if (!ConfirmDelete(lines, "_MsgConf_Delete_Revision")) return;
  if (editing(revisions)) revisions->Cancel();
  if (revisions->State() == dsBrowse && !revisions->IsEmpty()) {
    if (DataModule_Project->Delete(1, revisions->FieldByName(QStringLiteral("RE_ID"))->AsInteger(), true))
      DataModule_Main->IBTransaction_User->CommitRetaining();
  }
  // Without a revision the pages that follow have nothing to work on, so Next goes off, as it does
  // in LoadProject.
  if (revisions->IsEmpty()) setNextEnabled(false);
}

void TForm_Project::DeleteProject() {
  TIBQuery* project = projectQuery();
  if (!project->Active() || project->IsEmpty()) return;
  const int key = project->FieldByName(QStringLiteral("PR_ID"))->AsInteger();
  // The same question as in DeleteRevision, asked over all revisions of the project.
  const bool lines = UserQueryHasRows(
      QStringLiteral("select IS_ID from INDOOR_UNIT_SELECTION where RO_ID in (select RO_ID from ROOM where SE_ID in "
                     "(select SE_ID from SELECTION where RE_ID in (select RE_ID from REVISION where PR_ID = :KEY)))"),
      key);
  if (!ConfirmDelete(lines, "_MsgConf_Delete_Project")) return;
  // Pending edits are dropped, the revision's before the project's, so that nothing is posted
  // later for rows about to disappear.
  if (editing(revisionQuery())) revisionQuery()->Cancel();
  if (editing(project)) project->Cancel();
  // The page's own lock is given up before the deletion. If Delete fails, the same key is locked
  // again and the page stays on the project.
  DataModule_Project->UnlockProject();
  if (!DataModule_Project->Delete(0, key, true)) {
    DataModule_Project->LockProject(key);
    return;
  }
  DataModule_Main->IBTransaction_User->CommitRetaining();
  // The project no longer exists, so the page is left once the deletion is committed.
  GoToPreviousStep();
}

void TForm_Project::ChangeUser() {
  // The page's own unsaved edits of the user are kept: they are saved before the dialog, whose
  // end reloads the users.
  TIBQuery* users = userQuery();
  // If the user's edits cannot be stored, the dialog is not shown and the page keeps them.
  if (!PostAndCommitOrSay(users, true)) return;
  QPointer<TForm_Change_User> dialog;
  const int result = Form_Draw->ShowModalForm(dialog, this);
  // Ends the identification transaction and drops what is still uncommitted in it. The users are
  // then read afresh, which also loses the current row, so both branches below locate a user
  // again.
  if (DataModule_Identification->IBTransaction_User->InTransaction()) DataModule_Identification->IBTransaction_User->Rollback();
  users->Close();
  users->Open();
  TIBQuery* project = projectQuery();
  // The dialog returns the chosen user as 100 plus US_ID: 107 means user 7. Values up to 100 mean
  // that no user was chosen.
  if (result > 100) {
    if (project->State() == dsBrowse) project->Edit();
    // Only the project's pending row changes here; Save posts it. StoreCurrentUser follows Locate,
    // so that the chosen user is the current row when it runs.
    project->FieldByName(QStringLiteral("US_ID"))->SetAsInteger(result - 100);
    users->Locate(QStringLiteral("US_ID"), result - 100);
    StoreCurrentUser();
  } else if (project->Active() && !project->IsEmpty()) {
    // No new choice: the query goes back from the row it reopened on to the project's own user.
    users->Locate(QStringLiteral("US_ID"), project->FieldByName(QStringLiteral("US_ID"))->AsInteger());
  }
  CheckRequiredFields(AA_DBEdit_Name);
}

// Does nothing when no print service is set. The end page's print button comes through here too.
void TForm_Project::PrintRevision() {
  if (ProjectPageServices().PrintRevision) ProjectPageServices().PrintRevision(this);
}

// Level 0 exchanges the whole project, level 1 a revision, which is why the revision query is
// passed only then. Operation 0 imports, 1 exports and 2 duplicates.
void TForm_Project::Exchange(int level, int operation) {
  RunProjectExchange(projectQuery(), level == 1 ? revisionQuery() : nullptr, false, level, operation);
  // Importing or duplicating a revision adds rows the open query does not show yet; an export adds
  // none.
  if (level == 1 && operation != 1 && revisionQuery()->Active()) DataModule_Project->RefreshRevisions();
}

// ---- End of project ------------------------------------------------------------------------

TForm_Project_End::TForm_Project_End(QWidget* parent) : TForm_Main(parent) {
  AA_Button_Print_Revision_Number = NewPictureButton(this, "AA_Button_Print_Revision_Number", 25, {262, 300, 220, 110});
  AA_Button_Go_To_Welcome = NewPictureButton(this, "AA_Button_Go_To_Welcome", 31, {542, 620, 200, 40});
  Label_End = NewLabel(this, "Label_End", {200, 200, 620, 60}, true);
  Label_End->setAlignment(Qt::AlignCenter);
  SetTag(Label_End, 2);
}

void TForm_Project_End::FormCreate() {
  SetCaption(ReadTitle());
  TForm_Main::FormCreate();
  SkinStyle = 4;
  SkinVariant = 0;
  // This page closes the sequence, so both step buttons are off and its own button leads back to
  // the start.
  PreviousEnabled = NextEnabled = false;
  texts_.Caption(AA_Button_Print_Revision_Number, QStringLiteral("PRINT"));
  texts_.Caption(AA_Button_Go_To_Welcome, QStringLiteral("BACK TO START"));
  texts_.Caption(Label_End, QStringLiteral("Congratulations !\nYou have successfully completed a VELTORA air "
                                           "conditioning system selection."));
  AA_Button_Print_Revision_Number->OnClick = [](QObject*) {
    EnsureStepPage(Form_Project)->PrintRevision();
  };
  AA_Button_Go_To_Welcome->OnClick = [](QObject*) { Form_Draw->OpenPage(Form_Welcome, nullptr, true); };
}

void TForm_Project_End::EnterPage() {
  UpdateProjectCaption(TProjectCaption::EndOfProject);
}

// Keeps the button level with the main window's Close button; only its height on the page changes,
// not its horizontal position.
void TForm_Project_End::FormResize() {
  if (Form_Draw) AA_Button_Go_To_Welcome->move(AA_Button_Go_To_Welcome->x(), Form_Draw->AA_Button_Close->y());
}
