/*
 * Holds the open project and its revisions as editable datasets, keeps a row lock that tells other
 * workstations the project is in use, and deletes a project or revision with the rows below it.
 * OpenProject gives the project and revision queries their key, and the getters for the current
 * row read from them. The lock is an uncommitted update in a transaction of its own, so commits of
 * the user transaction do not end it. For deletion, BuildProjectSQL turns one set of join paths
 * into statements, and DeleteRows runs them from the leaves upward inside a savepoint.
 */
#include "app/uDataModule_Project.h"

#include <QDate>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uSQLRewrite.h"
#include "app/uStartupRegistry.h"
#include "app/uTableColumns.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"

TDataModule_Project* DataModule_Project = nullptr;

void TDataModule_Project::Register() {
  RegisterDataModule(DataModule_Project, "TDataModule_Project", TStartupStage::UserData, 20);
}

// ---- chain statements ----

namespace {

const TTableSpec& projectTable() {
  static const TTableSpec spec{QStringLiteral("PROJECT"),
                               {{"PR_ID", ftInteger, 0, true, nullptr},
                                {"US_ID", ftInteger, 0, true, nullptr},
                                {"PR_SHORT_LABEL", ftString, 50, false, nullptr},
                                {"PR_LONG_LABEL", ftString, 200, true, nullptr},
                                {"PR_ADDRESS", ftString, 200, false, nullptr},
                                {"PR_POSTAL_CODE", ftString, 10, false, nullptr},
                                {"PR_CITY", ftString, 200, false, nullptr},
                                {"PR_LAST_USED_REVISION", ftInteger, 0, false, nullptr}},
                               {QStringLiteral("PR_ID")}};
  return spec;
}

const TTableSpec& revisionTable() {
  static const TTableSpec spec{QStringLiteral("REVISION"),
                               {{"RE_ID", ftInteger, 0, true, nullptr},
                                {"PR_ID", ftInteger, 0, true, nullptr},
                                {"RE_SHORT_LABEL", ftString, 50, true, nullptr},
                                {"RE_LONG_LABEL", ftString, 200, false, nullptr},
                                {"RE_DESCRIPTION", ftString, 500, false, nullptr},
                                {"RE_STATUS", ftInteger, 0, false, nullptr},
                                {"RE_CUSTOMER", ftString, 200, false, nullptr},
                                {"RE_DATE", ftDate, 0, true, nullptr},
                                {"RE_CS_CODE", ftString, 20, false, nullptr},
                                {"RE_NUMBER_OF_CSS", ftInteger, 0, false, nullptr},
                                {"RE_LAST_USED_STEP", ftInteger, 0, false, nullptr},
                                {"RE_CCS_TI_CODE", ftString, 20, false, nullptr},
                                {"RE_CCS_GATEWAY", ftString, 20, false, nullptr},
                                {"RE_GAVIT_SMS", ftString, 20, false, nullptr},
                                {"RE_NB_CCS_GATEWAY", ftInteger, 0, false, nullptr},
                                {"RE_CCS_SC_CODE", ftString, 20, false, nullptr}},
                               {QStringLiteral("RE_ID")}};
  return spec;
}

const QString kProjectSql = QStringLiteral("select *  from PROJECT where PR_ID = :PROJECT_ID");
const QString kRevisionSql = QStringLiteral("select * from REVISION\nwhere PR_ID=:PR_ID\norder by RE_ID");

// One step of a join path: the table joined, its alias and the join condition.
struct JoinStep {
  const char* Table;
  const char* Alias;
  const char* On;
};

// A table of the chain: its alias, key column and the steps from it up to REVISION RE.
struct ChainTable {
  const char* Table;
  const char* Alias;
  const char* Key;
  std::vector<JoinStep> Path;
};

// Puts new steps in front of a path already built, so each longer path in chain() is a shorter one
// plus its first step.
std::vector<JoinStep> pathFrom(std::vector<JoinStep> first, const std::vector<JoinStep>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// The nested inner joins of a path, innermost table first:
// " INNER JOIN SELECTION SE  INNER JOIN REVISION RE  ON SE.RE_ID=RE.RE_ID ON RO.SE_ID=SE.SE_ID".
QString joinPath(const std::vector<JoinStep>& path) {
  QString joins, conditions;
  for (const JoinStep& s : path)
    joins += QStringLiteral(" INNER JOIN %1 %2 ").arg(QLatin1String(s.Table), QLatin1String(s.Alias));
  // Read backwards because in a nested join the first ON belongs to the JOIN opened last. In the
  // original order a condition would name tables that its own join does not contain. An empty path
  // gives an empty string.
  for (auto s = path.rbegin(); s != path.rend(); ++s) conditions += QStringLiteral(" ON ") + QLatin1String(s->On);
  return joins + conditions;
}

struct Chain {
  ChainTable lc3, lc2, lc1, ius, groups, dipSwitch, lokring, drawingItems, drawing, room, selection, revision, project;
};

// Built once, on the first call. In these paths GROUPS, DRAWING and the tables below them reach a
// room only through INDOOR_UNIT_SELECTION, which is why DeleteRows must finish with them, or note
// their keys, before it deletes those lines.
const Chain& chain() {
  static const Chain c = [] {
    const std::vector<JoinStep> fromSelection{{"REVISION", "RE", "SE.RE_ID=RE.RE_ID"}};
    const std::vector<JoinStep> fromRoom = pathFrom({{"SELECTION", "SE", "RO.SE_ID=SE.SE_ID"}}, fromSelection);
    const std::vector<JoinStep> fromLine = pathFrom({{"ROOM", "RO", "IUS.RO_ID=RO.RO_ID"}}, fromRoom);
    const std::vector<JoinStep> fromGroup = pathFrom({{"INDOOR_UNIT_SELECTION", "IUS", "GR.GR_ID=IUS.GR_ID"}}, fromLine);
    const std::vector<JoinStep> fromDrawing = pathFrom({{"GROUPS", "GR", "DR.GR_ID=GR.GR_ID"}}, fromGroup);
    const std::vector<JoinStep> fromItem = pathFrom({{"DRAWING", "DR", "DI.DR_ID=DR.DR_ID"}}, fromDrawing);
    // The three load calculation tables hang directly on ROOM, so they share one path and one
    // alias and do not depend on any INDOOR_UNIT_SELECTION line.
    const std::vector<JoinStep> lcRoom = pathFrom({{"ROOM", "RO", "LCR.RO_ID=RO.RO_ID"}}, fromRoom);
    Chain t;
    t.lc3 = {"LOAD_CALCULATION_3_ROOM", "LCR", "RO_ID", lcRoom};
    t.lc2 = {"LOAD_CALCULATION_2_ROOM", "LCR", "RO_ID", lcRoom};
    t.lc1 = {"LOAD_CALCULATION_1_ROOM", "LCR", "RO_ID", lcRoom};
    t.ius = {"INDOOR_UNIT_SELECTION", "IUS", "IS_ID", fromLine};
    t.groups = {"GROUPS", "GR", "GR_ID", fromGroup};
    t.dipSwitch = {"DIP_SWITCH", "DS", "DI_ID", pathFrom({{"DRAWING_ITEMS", "DI", "DS.DI_ID=DI.DI_ID"}}, fromItem)};
    t.lokring = {"LOKRING_RECAP", "LR", "LR_ID", pathFrom({{"DRAWING", "DR", "LR.DR_ID=DR.DR_ID"}}, fromDrawing)};
    t.drawingItems = {"DRAWING_ITEMS", "DI", "DI_ID", fromItem};
    t.drawing = {"DRAWING", "DR", "DR_ID", fromDrawing};
    t.room = {"ROOM", "RO", "RO_ID", fromRoom};
    t.selection = {"SELECTION", "SE", "SE_ID", fromSelection};
    // REVISION is itself the RE that the shared condition names, so it needs no joins. PROJECT is
    // not joined to RE at all and gets a WHERE of its own in BuildProjectSQL.
    t.revision = {"REVISION", "RE", "RE_ID", {}};
    t.project = {"PROJECT", "PR", "PR_ID", {}};
    return t;
  }();
  return c;
}

// The order of this list fixes the numbers in the templates below: 0 is the table, 1 the alias, 2
// the key column, 3 the joins and 4 the column to set to NULL.
QStringList argumentsOf(const ChainTable& t, const char* clear = "") {
  return {QLatin1String(t.Table), QLatin1String(t.Alias), QLatin1String(t.Key), joinPath(t.Path), QLatin1String(clear)};
}

// DISTINCT is needed because the joins multiply rows: a group used by three lines would otherwise
// come back three times.
const QString kSelectTemplate = QStringLiteral("SELECT DISTINCT %1:s.* FROM %0:s %1:s %3:s");
// The bracket after IN stays open here, because the caller still has to append the WHERE condition
// and then the closing bracket. For ROOM this begins DELETE FROM ROOM WHERE RO_ID IN (SELECT
// DISTINCT(RO.RO_ID) FROM ROOM RO, followed by the joins to SELECTION and REVISION.
const QString kDeleteTemplate = QStringLiteral("DELETE FROM %0:s WHERE %2:s IN (SELECT DISTINCT(%1:s.%2:s) FROM %0:s %1:s %3:s");
const QString kClearTemplate =
    QStringLiteral("UPDATE %0:s SET %4:s=NULL WHERE %2:s IN (SELECT DISTINCT(%1:s.%2:s) FROM %0:s %1:s %3:s");
const QString kKeysTemplate = QStringLiteral("SELECT DISTINCT(%1:s.%2:s) FROM %0:s %1:s %3:s");

QString keyParam() { return QStringLiteral(":") + QLatin1String(ChainKeyParam); }

}  // namespace

// Copies the text between placeholders and puts argument n where %n:s stands; inserted text is not
// scanned again. With the arguments ROOM and RO, "%1:s.* FROM %0:s" becomes "RO.* FROM ROOM". A
// number beyond the end of the list inserts nothing.
QString FormatSQL(const QString& format, const QStringList& arguments) {
  static const QRegularExpression placeholder(QStringLiteral("%(\\d+):s"));
  QString out;
  qsizetype last = 0;
  for (auto it = placeholder.globalMatch(format); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += format.mid(last, m.capturedStart() - last);
    const int index = m.captured(1).toInt();
    if (index < arguments.size()) out += arguments[index];
    last = m.capturedEnd();
  }
  return out + format.mid(last);
}

// The key bound later is a PR_ID at level 0 and a RE_ID at level 1, under the same parameter name.
// The result is emptied first, so an unknown kind or level leaves empty statements and not those
// of an earlier call.
void BuildProjectSQL(int kind, int level, TProjectChainSQL& sql) {
  sql = TProjectChainSQL();
  if ((kind != TProjectChainSQL::Select && kind != TProjectChainSQL::Delete) || (level != 0 && level != 1)) return;
  const QString condition = (level == 0 ? QStringLiteral(" WHERE RE.PR_ID=") : QStringLiteral(" WHERE RE.RE_ID=")) + keyParam();
  const Chain& c = chain();
  auto make = [&](const ChainTable& t) {
    if (kind == TProjectChainSQL::Select) return FormatSQL(kSelectTemplate, argumentsOf(t)) + condition;
    return FormatSQL(kDeleteTemplate, argumentsOf(t)) + condition + u')';
  };
  sql.LoadCalculation3Room = make(c.lc3);
  sql.LoadCalculation2Room = make(c.lc2);
  sql.LoadCalculation1Room = make(c.lc1);
  sql.IndoorUnitSelection = make(c.ius);
  sql.Groups = make(c.groups);
  sql.DipSwitch = make(c.dipSwitch);
  sql.LokringRecap = make(c.lokring);
  sql.DrawingItems = make(c.drawingItems);
  sql.Drawing = make(c.drawing);
  sql.Room = make(c.room);
  sql.Selection = make(c.selection);
  sql.Revision = make(c.revision);
  // At level 1 the Project statement stays empty, since deleting or selecting one revision must
  // not touch its project. The %2:s in the added WHERE is filled in by the same FormatSQL call and
  // becomes PR_ID.
  if (level == 0) {
    const QString where = QStringLiteral(" WHERE %2:s=") + keyParam();
    sql.Project = kind == TProjectChainSQL::Select ? FormatSQL(kSelectTemplate + where, argumentsOf(c.project))
                                                   : FormatSQL(QStringLiteral("DELETE FROM %0:s") + where, argumentsOf(c.project));
  }
  // Both statements use the condition of the deletes, so they cover the same rows: the first
  // clears DI_PARENT on the rows that DrawingItems removes, the second lists the groups that
  // Groups would match.
  if (kind == TProjectChainSQL::Delete) {
    sql.DrawingItemsParent = FormatSQL(kClearTemplate, argumentsOf(c.drawingItems, "DI_PARENT")) + condition + u')';
    sql.GroupKeys = FormatSQL(kKeysTemplate, argumentsOf(c.groups)) + condition;
  }
}

// ---- the module ----

TDataModule_Project::TDataModule_Project(QObject* owner, bool create)
    : TDataModule_Ancestor(owner),
      searchTransaction_(std::make_unique<TIBTransaction>()),
      lockTransaction_(std::make_unique<TIBTransaction>()),
      projectUpdate_(std::make_unique<TIBUpdateSQL>()),
      revisionUpdate_(std::make_unique<TIBUpdateSQL>()),
      lockUpdate_(std::make_unique<TIBUpdateSQL>()) {
  TIBDatabase* user = DataModule_Main ? DataModule_Main->IBDatabase_User : nullptr;
  IBUpdateSQL_Project = projectUpdate_.get();
  IBUpdateSQL_Revision = revisionUpdate_.get();
  IBUpdateSQL_Project_Lock = lockUpdate_.get();

  IBTransaction_Project_Search = searchTransaction_.get();
  IBTransaction_Project_Search->SetDefaultDatabase(user);
  // With rec_version a search can still read the last committed version of a project row that is
  // locked; under the lock transaction's settings the same read would fail.
  IBTransaction_Project_Search->Params() = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                            QStringLiteral("nowait")};
  IBTransaction_Project_Lock = lockTransaction_.get();
  IBTransaction_Project_Lock->SetDefaultDatabase(user);
  // With no_rec_version and nowait, touching a row that another transaction has changed but not
  // committed fails at once. That is how a project opened elsewhere shows itself.
  IBTransaction_Project_Lock->Params() = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                          QStringLiteral("nowait")};

  IBQuery_Project = NewBoundQuery(this, "IBQuery_Project", TDatabaseKind::User, kProjectSql);
  // PROJECT_ID is here the generator that numbers new rows in PR_ID; the query's parameter has the
  // same name but is a different thing.
  IBQuery_Project->GeneratorField() = {QStringLiteral("PR_ID"), QStringLiteral("PROJECT_ID")};
  projectTable().AddFields(IBQuery_Project);
  projectTable().SetStatements(IBUpdateSQL_Project);
  IBQuery_Project->SetUpdateObject(IBUpdateSQL_Project);
  DataSource_Project = new TDataSource(this);
  DataSource_Project->setObjectName(QStringLiteral("DataSource_Project"));
  DataSource_Project->SetDataSet(IBQuery_Project);

  IBQuery_Revision = NewBoundQuery(this, "IBQuery_Revision", TDatabaseKind::User, kRevisionSql);
  IBQuery_Revision->GeneratorField() = {QStringLiteral("RE_ID"), QStringLiteral("REVISION_ID")};
  revisionTable().AddFields(IBQuery_Revision);
  revisionTable().SetStatements(IBUpdateSQL_Revision);
  IBQuery_Revision->SetUpdateObject(IBUpdateSQL_Revision);
  IBQuery_Revision->OnNewRecord = [this](TDataSet* ds) { IBQuery_RevisionNewRecord(ds); };

  // A second cursor over the same rows, so that GetNewRevisionLabel can walk the list while
  // IBQuery_Revision stays on its row, even in the middle of an insert.
  IBQ_lkup_Revision = NewBoundQuery(this, "IBQ_lkup_Revision", TDatabaseKind::User, kRevisionSql);

  IBQuery_Project_Search = new TIBQuery(this);
  IBQuery_Project_Search->setObjectName(QStringLiteral("IBQuery_Project_Search"));
  IBQuery_Project_Search->SetDatabase(user);
  IBQuery_Project_Search->SetTransaction(IBTransaction_Project_Search);
  new TField(IBQuery_Project_Search, QStringLiteral("PR_ID"), ftInteger);
  (new TField(IBQuery_Project_Search, QStringLiteral("PR_LONG_LABEL"), ftString, 200))->SetDisplayLabel("_Text_Project", "Project");
  new TField(IBQuery_Project_Search, QStringLiteral("US_ID"), ftInteger);

  // Has the same fields and update statements as IBQuery_Project, because LockProject takes the
  // lock by editing and posting the row through this dataset.
  IBQuery_Project_Lock = new TIBQuery(this);
  IBQuery_Project_Lock->setObjectName(QStringLiteral("IBQuery_Project_Lock"));
  IBQuery_Project_Lock->SetDatabase(user);
  IBQuery_Project_Lock->SetTransaction(IBTransaction_Project_Lock);
  IBQuery_Project_Lock->SQL().SetText(kProjectSql);
  projectTable().AddFields(IBQuery_Project_Lock);
  projectTable().SetStatements(IBUpdateSQL_Project_Lock);
  IBQuery_Project_Lock->SetUpdateObject(IBUpdateSQL_Project_Lock);

  // With create false the datasets are built, but the manager's ApplyLanguage is not run from
  // here.
  if (create) DataModuleCreate();
}

// The transactions are ended first, while their queries still exist. The unique_ptr members are
// destroyed only after this body, so the transactions and update objects outlive the queries that
// refer to them.
TDataModule_Project::~TDataModule_Project() {
  DataModuleDestroy();
  // The queries go before the transactions they are bound to.
  for (TIBQuery* q : {IBQuery_Project_Lock, IBQuery_Project_Search, IBQ_lkup_Revision, IBQuery_Revision, IBQuery_Project})
    delete q;
  delete DataSource_Project;
  if (DataModule_Project == this) DataModule_Project = nullptr;
}

void TDataModule_Project::DataModuleCreate() { EnsureManager()->ApplyLanguage(); }

void TDataModule_Project::DataModuleDestroy() {
  // The lock's update changed nothing: committing it only ends it.
  for (TIBTransaction* t : {IBTransaction_Project_Search, IBTransaction_Project_Lock}) {
    if (!t->InTransaction()) continue;
    // Caught for each transaction separately, so that a failed commit of the first does not keep
    // the second from being ended, and the destructor is not left by an exception.
    try {
      t->Commit();
    } catch (const std::exception&) {
      // the connection is gone: the server ends the transaction with it
    }
  }
}

// ---- last used step ----

void TDataModule_Project::SetLastUsedStep(int step, bool force) {
  // The stored step only rises unless force is set: with 5 stored, a call for 3 returns here
  // without writing, while a forced call writes 3. NULL counts as 0, so an unforced call for step
  // 0 writes nothing. The reachable steps are reset by force even when no revision is open.
  if (force) CoreServices().ResetReachableSteps();
  TIBQuery* revision = IBQuery_Revision;
  if (!revision->Active() || revision->IsEmpty()) return;
  TField* field = revision->FieldByName(QStringLiteral("RE_LAST_USED_STEP"));
  const int stored = field->IsNull() ? 0 : field->AsInteger();
  if (!force && stored >= step) return;
  // A row already being edited or inserted is left in that state, and the post below then stores
  // its other pending changes too.
  if (revision->State() == dsBrowse) revision->Edit();
  field->SetAsInteger(step);
  // Refused (a lock, a value the database will not take): said; the stored step stays.
  (void)PostAndCommitOrSay(revision, true);
}

// ---- the project lock ----

void TDataModule_Project::LockProject(int projectId) {
  // The query may still be open on another project, so it is closed before the parameter changes.
  // -1 stands for the current project.
  IBQuery_Project_Lock->Close();
  if (projectId == -1) projectId = CurrentProjectId();
  IBQuery_Project_Lock->ParamByName(QStringLiteral("PROJECT_ID")).SetAsInteger(projectId);
  IBQuery_Project_Lock->Open();
  // No such row means there is nothing to post and so no row lock; the caller gets no error.
  if (IBQuery_Project_Lock->IsEmpty()) return;
  IBQuery_Project_Lock->Edit();
  try {
    // The post sends the update with unchanged values, and leaving it uncommitted is what holds
    // the row. If it is refused, Cancel takes the dataset out of edit state and the caller gets
    // the exception.
    IBQuery_Project_Lock->Post();
  } catch (...) {
    IBQuery_Project_Lock->Cancel();
    throw;
  }
}

// Rolling back is enough, since the update carried no new values; it also makes HoldsLock answer
// false.
void TDataModule_Project::UnlockProject() {
  if (IBTransaction_Project_Lock->InTransaction()) IBTransaction_Project_Lock->Rollback();
}

// Looks only at whether the lock transaction is running, not at which project it was started for.
bool TDataModule_Project::HoldsLock() const { return IBTransaction_Project_Lock->InTransaction(); }

// Lets the user transaction write the project row, which the lock transaction would otherwise
// block as a second writer. The row is handed from one transaction to the other and back; without
// a lock, write simply runs and committing is left to the caller.
void TDataModule_Project::RunWithLockReleased(const std::function<void()>& write, int projectId) {
  if (!HoldsLock()) {
    write();
    return;
  }
  // Resolved before write runs, so the same project is locked again even if write changes the
  // current row.
  if (projectId == -1) projectId = CurrentProjectId();
  TIBTransaction* user = DataModule_Main->IBTransaction_User;
  UnlockProject();
  try {
    // The user transaction holds the row from now until the write is committed, so that no
    // other workstation opens the project while the lock transaction lets go of it.
    TIBSavepointScope savepoint(user);
    TQ_User hold;
    hold.SetTransaction(user);
    // Setting the key to itself changes no data but makes the user transaction the owner of the
    // row. If another workstation took the row in between, this fails before write is called.
    hold.SQL().SetText(QStringLiteral("UPDATE PROJECT SET PR_ID = PR_ID WHERE PR_ID = :PR_ID"));
    hold.ParamByName(QStringLiteral("PR_ID")).SetAsInteger(projectId);
    hold.ExecSQL();
    write();
    savepoint.Release();
    // Makes the whole user transaction permanent, including changes made before this call, and
    // keeps it usable afterwards. The row must be free at this point, or the lock transaction
    // could not take it back.
    user->CommitRetaining();
  } catch (...) {
    try {
      LockProject(projectId);
    } catch (const std::exception& e) {
      // A failure to lock again is only logged, so that the caller receives the exception that
      // stopped the write and not this later one.
      qWarning().noquote() << "The project lock could not be taken again:" << e.what();
    }
    throw;
  }
  LockProject(projectId);
}

namespace {

// Reads the project row in a transaction of its own (read committed, no record versions, no
// wait): only a lock conflict means that another transaction holds it.
bool projectRowHeld(int projectId) {
  TIBTransaction transaction(DataModule_Main->IBDatabase_User);
  transaction.Params() = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("nowait")};
  bool held = false;
  {
    // The inner block destroys the query before the transaction it is bound to is ended.
    TQ_User query;
    query.SetTransaction(&transaction);
    query.SQL().SetText(QStringLiteral("SELECT * FROM PROJECT WHERE PR_ID = :PR_ID"));
    query.ParamByName(QStringLiteral("PR_ID")).SetAsInteger(projectId);
    try {
      query.Open();
      query.Close();
    } catch (const EIBError& e) {
      // Other database errors go to the caller; treating them as a lock would report a project as
      // open when the database merely failed.
      if (!e.IsLockConflict()) throw;
      held = true;
    }
  }
  if (transaction.InTransaction()) transaction.Rollback();
  return held;
}

// A new attachment has the embedded engine drop what processes that died still held (a
// workstation killed while it had a project open); a server notices that by itself.
void attachOnce(const TIBDatabase* database) {
  // The probe uses the same database name and parameters as the live connection and is closed at
  // once. A failure is only logged, because the check that follows gives the answer either way.
  try {
    TIBDatabase probe;
    probe.SetDatabaseName(database->DatabaseName());
    probe.Params() = database->Params();
    probe.Open();
    probe.Close();
  } catch (const std::exception& e) {
    qWarning().noquote() << "The database could not be attached once more:" << e.what();
  }
}

}  // namespace

// An id of 0, which CurrentProjectId returns when no project is open, counts as not locked. The
// test runs in yet another transaction, so a lock held by this module itself is reported as well.
bool TDataModule_Project::IsProjectLocked(int projectId, bool silent) {
  if (projectId <= 0) return false;
  bool locked = projectRowHeld(projectId);
  if (locked) {
    // The first conflict may come from a process that has died, so the row is read again after the
    // extra attachment and only the second answer counts.
    attachOnce(DataModule_Main->IBDatabase_User);
    locked = projectRowHeld(projectId);
  }
  if (locked && !silent)
    CoreServices().ShowInformation(EnsureManager()->GetText(QStringLiteral("_MsgErr_Project_Already_Open")));
  return locked;
}

// ---- revisions ----

QString TDataModule_Project::GetNewRevisionLabel() {
  // The lookup is reloaded first, so that revisions added since the last load count as taken.
  RefreshRevisionLookup();
  QSet<QString> taken;
  TIBQuery* list = IBQ_lkup_Revision;
  for (list->First(); !list->Eof(); list->Next()) taken.insert(list->FieldByName(QStringLiteral("RE_SHORT_LABEL"))->AsString());
  const QString prefix = EnsureManager()->GetText(QStringLiteral("_Text_Revision")) + u' ';
  // Finds the lowest free number, so gaps are filled: with "Revision 1" and "Revision 3" taken and
  // "Revision" as the translated text, the result is "Revision 2". The loop ends because the set
  // of taken labels is finite. Labels made under another language's text do not match the prefix
  // and are passed over.
  for (int n = 1;; ++n) {
    const QString label = prefix + QString::number(n);
    if (!taken.contains(label)) return label;
  }
}

// Fills in a revision as it is inserted; the key RE_ID is left to the query's generator.
// CurrentProjectId also works while the project row itself is still being inserted, so a new
// project's first revision gets the right PR_ID.
void TDataModule_Project::IBQuery_RevisionNewRecord(TDataSet* dataSet) {
  dataSet->FieldByName(QStringLiteral("PR_ID"))->SetAsInteger(CurrentProjectId());
  dataSet->FieldByName(QStringLiteral("RE_DATE"))->SetValue(QDate::currentDate());
  dataSet->FieldByName(QStringLiteral("RE_STATUS"))->SetAsInteger(0);
  dataSet->FieldByName(QStringLiteral("RE_SHORT_LABEL"))->SetAsString(GetNewRevisionLabel());
}

// The revision query must have its parameter before the lookup is refreshed, because the lookup
// copies it from there. An unknown id raises no error here: the queries open empty and
// CurrentProjectId gives 0. Taking the lock is a separate call.
void TDataModule_Project::OpenProject(int projectId) {
  CloseProject();
  IBQuery_Project->ParamByName(QStringLiteral("PROJECT_ID")).SetAsInteger(projectId);
  IBQuery_Project->Open();
  IBQuery_Revision->ParamByName(QStringLiteral("PR_ID")).SetAsInteger(projectId);
  IBQuery_Revision->Open();
  RefreshRevisionLookup();
}

void TDataModule_Project::CloseProject() {
  IBQuery_Revision->Close();
  IBQ_lkup_Revision->Close();
  IBQuery_Project->Close();
}

// Reopens with the PR_ID set by OpenProject. The current row is then the first by RE_ID, so a
// caller that needs the earlier revision has to find it again.
void TDataModule_Project::RefreshRevisions() {
  IBQuery_Revision->Close();
  IBQuery_Revision->Open();
  RefreshRevisionLookup();
}

// Takes PR_ID from the revision query and not from the project row, so both lists cover the same
// project even when no project row is current.
void TDataModule_Project::RefreshRevisionLookup() {
  IBQ_lkup_Revision->Close();
  IBQ_lkup_Revision->ParamByName(QStringLiteral("PR_ID")).SetValue(IBQuery_Revision->ParamByName(QStringLiteral("PR_ID")).Value());
  IBQ_lkup_Revision->Open();
}

namespace {
// A field of the current row; a row being inserted counts (a new project's first revision).
TField* currentField(const TIBQuery* query, const char* name) {
  // An empty dataset in insert state is let through because its new row already has values to
  // read; otherwise a closed or empty query gives null, which the getters below turn into 0 or an
  // empty string.
  if (!query->Active() || (query->IsEmpty() && query->State() != dsInsert)) return nullptr;
  return query->FieldByName(QLatin1String(name));
}
}  // namespace

int TDataModule_Project::CurrentProjectId() const {
  const TField* f = currentField(IBQuery_Project, "PR_ID");
  return f ? f->AsInteger() : 0;
}

int TDataModule_Project::CurrentRevisionId() const {
  const TField* f = currentField(IBQuery_Revision, "RE_ID");
  return f ? f->AsInteger() : 0;
}

QString TDataModule_Project::ProjectLongLabel() const {
  const TField* f = currentField(IBQuery_Project, "PR_LONG_LABEL");
  return f ? f->AsString() : QString();
}

QString TDataModule_Project::RevisionShortLabel() const {
  const TField* f = currentField(IBQuery_Revision, "RE_SHORT_LABEL");
  return f ? f->AsString() : QString();
}

// ---- delete ----

bool TDataModule_Project::Delete(int level, int key, bool withOwnerRow) {
  // Wraps DeleteRows with what the user sees: datasets brought up to date on success, a message
  // with the database's reason on failure. An unknown level returns false without a message.
  if (level != 0 && level != 1) return false;
  const bool done = DeleteRows(level, key, withOwnerRow);
  // Only when the owner row itself is gone do the open datasets have to follow: a deleted revision
  // disappears from the list, and a deleted project is closed.
  if (done && withOwnerRow) {
    if (level == 1)
      RefreshRevisions();
    else
      CloseProject();
  }
  if (!done)
    CoreServices().ShowError(
        EnsureManager()->GetText(level == 0 ? QStringLiteral("_MsgErr_Delete_Project") : QStringLiteral("_MsgErr_Delete_Revision")) +
        (LastDeleteError.isEmpty() ? QString() : QStringLiteral("\n\n") + LastDeleteError));
  RefreshRevisionLookup();
  return done;
}

// Success means only that the statement ran; the row count is not looked at, so a table with
// nothing to delete does not stop the chain. On failure the reason is kept for the message in
// Delete.
bool TDataModule_Project::runChainStatement(const QString& sql, int key) {
  int rows = -1;
  TSQLOptimizer optimizer;
  if (optimizer.ExecSQL(sql, rows, DataModule_Main->IBDatabase_User, nullptr, {{QLatin1String(ChainKeyParam), key}}))
    return true;
  LastDeleteError = optimizer.LastError;
  return false;
}

// With withOwnerRow false the project or revision row survives and only what lies below it is
// removed. Callers get false for a failure, with the reason in LastDeleteError, and no standard
// exception from the statements.
bool TDataModule_Project::DeleteRows(int level, int key, bool withOwnerRow) {
  LastDeleteError.clear();
  if (level != 0 && level != 1) return false;
  TProjectChainSQL sql;
  BuildProjectSQL(TProjectChainSQL::Delete, level, sql);
  try {
    TIBSavepointScope savepoint(DataModule_Main->IBTransaction_User);
    // Each statement finds its rows through joins up to REVISION, so a table must be emptied
    // before the tables on its path. DIP_SWITCH therefore precedes DRAWING_ITEMS, LOKRING_RECAP
    // precedes DRAWING, and DI_PARENT is cleared before the items go.
    for (const QString* s : {&sql.LoadCalculation3Room, &sql.LoadCalculation2Room, &sql.LoadCalculation1Room,
                             &sql.DipSwitch, &sql.LokringRecap, &sql.DrawingItemsParent, &sql.DrawingItems, &sql.Drawing})
      if (!runChainStatement(*s, key)) return false;

    // The groupings' keys, taken while the lines that lead to them still exist.
    QStringList groups;
    {
      TQ_User query;
      query.SQL().SetText(sql.GroupKeys);
      query.ParamByName(QLatin1String(ChainKeyParam)).SetAsInteger(key);
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        const TField* f = query.Fields().Fields(0);
        if (!f->IsNull()) groups << QString::number(f->AsInteger());
      }
      query.Close();
    }
    if (!runChainStatement(sql.IndoorUnitSelection, key)) return false;
    // The keys go out in parts because one IN list may hold only a limited number of values: with
    // a limit of 4, ten keys would make three statements of 4, 4 and 2. Without any groups the
    // loop does not run, so no empty IN list is sent.
    for (qsizetype i = 0; i < groups.size(); i += sqlrewrite::MaxInListValues) {
      const QString part = groups.mid(i, sqlrewrite::MaxInListValues).join(u',');
      if (!runChainStatement(QStringLiteral("DELETE FROM GROUPS WHERE GR_ID IN (%1)").arg(part), key)) return false;
    }

    for (const QString* s : {&sql.Room, &sql.Selection})
      if (!runChainStatement(*s, key)) return false;
    // At level 0 the revisions are content and go in any case, while withOwnerRow decides about
    // the project. At level 1 the revision is the owner row itself.
    if (level == 0) {
      if (!runChainStatement(sql.Revision, key)) return false;
      if (withOwnerRow && !runChainStatement(sql.Project, key)) return false;
    } else if (withOwnerRow && !runChainStatement(sql.Revision, key)) {
      return false;
    }
    // Reached only when every statement has succeeded; each earlier return leaves the scope
    // unreleased. A new step belongs above this line to be covered by the same savepoint.
    savepoint.Release();
    return true;
  } catch (const std::exception& e) {
    LastDeleteError = QString::fromStdString(e.what());
    // For database errors the text from Message() replaces the one from what(), and Delete shows
    // it to the user.
    if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) LastDeleteError = db->Message();
    return false;
  }
}

// Queries by revision id alone, so it works for revisions other than the current one. The LEFT
// JOIN keeps a project whose US_ID matches no user: the row is still found, only its user columns
// are NULL. An inner join would lose the project data as well.
TRevisionProjectUser ReadRevisionProjectUser(int revisionId) {
  TQ_User q;
  q.SQL().SetText(QStringLiteral(
      "SELECT R.RE_SHORT_LABEL, P.PR_LONG_LABEL, P.PR_ADDRESS, P.PR_POSTAL_CODE, P.PR_CITY, "
      "U.US_NAME, U.US_FIRST_NAME, U.US_PHONE, U.US_FAX, U.US_EMAIL "
      "FROM REVISION R JOIN PROJECT P ON P.PR_ID = R.PR_ID LEFT JOIN USERS U ON U.US_ID = P.US_ID "
      "WHERE R.RE_ID = :RE_ID"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  TRevisionProjectUser r;
  // An unknown revision returns the result as it was constructed, so callers should look at Found
  // before they use the texts.
  if (q.IsEmpty()) return r;
  const auto text = [&q](const char* column) { return q.FieldByName(QString::fromLatin1(column))->AsString(); };
  r.Found = true;
  r.RevisionLabel = text("RE_SHORT_LABEL");
  r.ProjectLabel = text("PR_LONG_LABEL");
  r.ProjectAddress = text("PR_ADDRESS");
  r.ProjectPostalCode = text("PR_POSTAL_CODE");
  r.ProjectCity = text("PR_CITY");
  r.UserName = text("US_NAME");
  r.UserFirstName = text("US_FIRST_NAME");
  r.UserPhone = text("US_PHONE");
  r.UserFax = text("US_FAX");
  r.UserEMail = text("US_EMAIL");
  return r;
}
