#include "app/uImportExport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uFailureCause.h"
#include "app/uTextOr.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uProjectFolders.h"
#include "platform/data/StoredBounds.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBSavepointScope.h"
#include "platform/sys/System.h"

const char* const ExchangeFormatCurrent = "Quarvelon (*.qpr)|*.qpr";
const char* const ExchangeFormatOld = "Quarvelon v1.0 (Old) (*.qpr)|*.qpr";
const char* const ExchangeOldVersion = "001000.000000.000000.000033";

namespace {

QString text(const char* key) { return EnsureManager()->GetText(QLatin1String(key)); }

void processMessagesInImportExport() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void logLine(const QString& line) { AA_Log().WriteMessage(line, 1, 1); }

// Keys in one statement's IN list (the engine takes at most 1500).
constexpr qsizetype kKeysPerStatement = 1000;

bool isOldFormat(const QString& format) { return format == QLatin1String(ExchangeFormatOld); }

// A table of an exchange file: its key (none for the switch settings and the room copies of the
// load calculation), the generator of new keys, and the columns that refer to other tables'
// keys. Listed in the order rows are copied: every table after those it refers to.
struct TRef {
  const char* Column;
  const char* Table;  // the table whose key map gives the new value
};
struct TExchangeTable {
  const char* Table;
  const char* Key;
  const char* Generator;
  std::vector<TRef> Refs;
  bool Optional;  // absent from the older format
  // A table whose rows of a project are exactly those under rows of a table exported before
  // it: its rows are read by those keys instead of through the whole chain's join again.
  const char* Under = nullptr;
  const char* UnderColumn = nullptr;
};

const std::vector<TExchangeTable>& exchangeTables() {
  static const std::vector<TExchangeTable> tables = {
      {"PROJECT", "PR_ID", "PROJECT_ID", {}, false},
      {"REVISION", "RE_ID", "REVISION_ID", {{"PR_ID", "PROJECT"}}, false},
      {"SELECTION", "SE_ID", "SELECTION_ID", {{"RE_ID", "REVISION"}}, false},
      {"ROOM", "RO_ID", "ROOM_ID", {{"SE_ID", "SELECTION"}}, false},
      {"GROUPS", "GR_ID", "GROUPS_ID", {}, false},
      {"INDOOR_UNIT_SELECTION", "IS_ID", "INDOOR_UNIT_SELECTION_ID", {{"RO_ID", "ROOM"}, {"GR_ID", "GROUPS"}}, false},
      {"DRAWING", "DR_ID", "DRAWING_ID", {{"GR_ID", "GROUPS"}}, false},
      // The item tree's parent links are new keys at once: every key is drawn before any insert.
      {"DRAWING_ITEMS",
       "DI_ID",
       "DRAWING_ITEMS_ID",
       {{"DR_ID", "DRAWING"}, {"IS_ID", "INDOOR_UNIT_SELECTION"}, {"DI_PARENT", "DRAWING_ITEMS"}},
       false,
       "DRAWING",
       "DR_ID"},
      {"LOKRING_RECAP", "LR_ID", "LOKRING_RECAP_ID", {{"DR_ID", "DRAWING"}, {"DI_ID", "DRAWING_ITEMS"}}, true, "DRAWING", "DR_ID"},
      {"DIP_SWITCH", nullptr, nullptr, {{"DI_ID", "DRAWING_ITEMS"}}, false, "DRAWING_ITEMS", "DI_ID"},
      {"LOAD_CALCULATION_1_ROOM", nullptr, nullptr, {{"RO_ID", "ROOM"}}, false, "ROOM", "RO_ID"},
      {"LOAD_CALCULATION_2_ROOM", nullptr, nullptr, {{"RO_ID", "ROOM"}}, false, "ROOM", "RO_ID"},
      {"LOAD_CALCULATION_3_ROOM", nullptr, nullptr, {{"RO_ID", "ROOM"}}, false, "ROOM", "RO_ID"},
  };
  return tables;
}

// The chain statement that selects a table's rows of a project or revision.
const QString* chainStatement(const TProjectChainSQL& sql, const QString& table) {
  static const QHash<QString, QString TProjectChainSQL::*> members = {
      {"PROJECT", &TProjectChainSQL::Project},
      {"REVISION", &TProjectChainSQL::Revision},
      {"SELECTION", &TProjectChainSQL::Selection},
      {"ROOM", &TProjectChainSQL::Room},
      {"GROUPS", &TProjectChainSQL::Groups},
      {"INDOOR_UNIT_SELECTION", &TProjectChainSQL::IndoorUnitSelection},
      {"DRAWING", &TProjectChainSQL::Drawing},
      {"DRAWING_ITEMS", &TProjectChainSQL::DrawingItems},
      {"LOKRING_RECAP", &TProjectChainSQL::LokringRecap},
      {"DIP_SWITCH", &TProjectChainSQL::DipSwitch},
      {"LOAD_CALCULATION_1_ROOM", &TProjectChainSQL::LoadCalculation1Room},
      {"LOAD_CALCULATION_2_ROOM", &TProjectChainSQL::LoadCalculation2Room},
      {"LOAD_CALCULATION_3_ROOM", &TProjectChainSQL::LoadCalculation3Room},
  };
  const auto it = members.constFind(table);
  return it == members.cend() ? nullptr : &(sql.*(it.value()));
}

// Columns an import leaves null: what the user last did in the exporting database.
bool IsColumnLeftOut(const QString& table, const QString& column) {
  return (table == QLatin1String("PROJECT") && column == QLatin1String("PR_LAST_USED_REVISION")) ||
         (table == QLatin1String("REVISION") && column == QLatin1String("RE_LAST_USED_STEP"));
}

QString errorText(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromStdString(e.what());
}

// The refusal of a value past its column's declared bound, in the user's language; empty when
// it is within it or the column has none.
QString OutOfStoredBound(const QString& column, const QVariant& value) {
  if (!value.isValid() || !StoredBoundOf(column)) return {};
  TField field(nullptr, column, ftFloat);
  try {
    field.CheckBounds(field.Convert(value));
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return {};
}

QString withPath(const char* key, const QString& path) { return text(key).replace(QStringLiteral("%s"), path); }

// The cause in the user's language; the engine's own words go to the log. A lost connection says
// also that nothing of the operation was kept.
QString causeOf(const std::exception& e) {
  const TFailureCause cause = CauseOfError(e);
  return cause == TFailureCause::ConnectionLost ? text("_MsgErr_Connection_Lost") : CauseText(cause);
}

// An error that says nothing of the file: the disk, the connection, a lock or a folder that
// refused the work; the file may be good.
bool isFileBlameless(const std::exception& e) {
  const TFailureCause cause = CauseOfError(e);
  return cause != TFailureCause::Unknown && cause != TFailureCause::ValueRefused;
}

// A copy that says why it failed.
void copyOrRaise(const QString& source, const QString& target) {
  if (ForceCopyFile(source, target, false)) return;
  const QString why = WriteFailureReason(target, QFileInfo(source).size());
  logLine(QStringLiteral("Exchange: cannot copy ") + source + QStringLiteral(" to ") + target);
  throw EExchangeError(why);
}

// A private temporary file, or the reason there is none.
QString privateTempFile() {
  const QString name = MakeTempFileName(QStringLiteral("YBX"));
  if (name.isEmpty()) {
    const QString folder = PrivateTempDirName();
    logLine(QStringLiteral("Exchange: no temporary file in ") + folder);
    throw EExchangeError(withPath("_MsgErr_Exchange_Temp_Folder", folder));
  }
  return name;
}

// The columns of every table of a database, in their order.
QHash<QString, QStringList> tableColumns(TIBDatabase* database, TIBTransaction* transaction) {
  QHash<QString, QStringList> columns;
  TIBSQL q(database);
  q.SetTransaction(transaction);
  q.SetSQL(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION"));
  for (q.ExecQuery(); !q.Eof(); q.Next()) columns[q.Fields(0).AsString()] << q.Fields(1).AsString();
  q.Close();
  return columns;
}

// The type of every column of every table ("TABLE.COLUMN"), written as in a definition.
QHash<QString, QString> columnTypes(TIBDatabase* database, TIBTransaction* transaction) {
  QHash<QString, QString> types;
  TIBSQL q(database);
  q.SetTransaction(transaction);
  q.SetSQL(QStringLiteral(
      "SELECT TRIM(R.RDB$RELATION_NAME), TRIM(R.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
      "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
      "COALESCE(F.RDB$FIELD_PRECISION, 0) FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
      "R.RDB$FIELD_SOURCE WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    const int type = int(q.Fields(2).AsInt64()), subType = int(q.Fields(3).AsInt64());
    const int scale = int(q.Fields(4).AsInt64()), length = int(q.Fields(5).AsInt64());
    const int precision = int(q.Fields(6).AsInt64());
    QString name;
    if ((type == 7 || type == 8 || type == 16) && (scale != 0 || subType != 0))
      name = QStringLiteral("%1(%2,%3)").arg(QLatin1String(subType == 2 ? "DECIMAL" : "NUMERIC")).arg(precision).arg(-scale);
    else if (type == 14 || type == 37)
      name = QStringLiteral("%1(%2)").arg(QLatin1String(type == 14 ? "CHAR" : "VARCHAR")).arg(length);
    else if (type == 261)
      name = QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    else {
      static const QHash<int, const char*> names = {{7, "SMALLINT"}, {8, "INTEGER"},  {16, "BIGINT"},
                                                    {10, "FLOAT"},    {27, "DOUBLE PRECISION"}, {12, "DATE"},
                                                    {13, "TIME"},     {35, "TIMESTAMP"}, {23, "BOOLEAN"}};
      name = names.contains(type) ? QLatin1String(names.value(type)) : QStringLiteral("type %1").arg(type);
    }
    types.insert(q.Fields(0).AsString() + u'.' + q.Fields(1).AsString(), name);
  }
  q.Close();
  return types;
}

// Inserts rows into one database with parameters, one prepared statement per table and set
// of columns (a null value is left out, so a column's default applies as it would for a row
// typed in).
class TRowWriter {
 public:
  TRowWriter(TIBDatabase* database, TIBTransaction* transaction) : m_database(database), m_transaction(transaction) {}

  void Insert(const QString& table, const QStringList& columns, const QList<QVariant>& values) {
    const QString signature = table + u'(' + columns.join(u',') + u')';
    std::unique_ptr<TIBSQL>& statement = m_statements[signature];
    if (!statement) {
      statement = std::make_unique<TIBSQL>(m_database);
      statement->SetTransaction(m_transaction);
      QStringList params;
      for (const QString& c : columns) params << u':' + c;
      statement->SetSQL(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(u',') +
                        QStringLiteral(") VALUES (") + params.join(u',') + u')');
      statement->Prepare();
    }
    for (qsizetype i = 0; i < columns.size(); ++i) statement->Params(int(i)).SetValue(values[i]);
    statement->ExecQuery();
  }

 private:
  TIBDatabase* m_database;
  TIBTransaction* m_transaction;
  std::unordered_map<QString, std::unique_ptr<TIBSQL>> m_statements;
};

// An exchange file opened by this process's embedded engine, with its own transaction; its
// database triggers never run.
class TExchangeFile {
 public:
  explicit TExchangeFile(const QString& path) : m_transaction(&m_database) {
    m_transaction.Params() = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    m_database.SetDefaultTransaction(&m_transaction);
    m_database.SetDatabaseName(path);
    m_database.Params() = {QStringLiteral("user_name=sysdba"), QStringLiteral("no_db_triggers=1"),
                           QStringLiteral("providers=Engine12")};
    m_database.Open();
  }
  ~TExchangeFile() {
    try {
      m_database.Close();  // rolls back what was not committed
    } catch (...) {
      // the file is ours alone; nothing else holds it
    }
  }
  TIBDatabase* Database() { return &m_database; }
  TIBTransaction* Transaction() { return &m_transaction; }
  void Commit() {
    if (m_transaction.InTransaction()) m_transaction.Commit();
  }

 private:
  TIBDatabase m_database;
  TIBTransaction m_transaction;
};

// ---- the schema check of a file to import ----

// The code-bearing objects of a database (triggers, procedures, functions, packages), each as
// one text of what identifies it and what it runs.
QSet<QByteArray> codeObjects(TIBDatabase* database, TIBTransaction* transaction) {
  static const char* const queries[] = {
      "SELECT 'TRIGGER', TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
      "RDB$SYSTEM_FLAG, RDB$TRIGGER_BLR FROM RDB$TRIGGERS",
      "SELECT 'PROCEDURE', TRIM(RDB$PROCEDURE_NAME), TRIM(RDB$PACKAGE_NAME), RDB$PROCEDURE_TYPE, "
      "RDB$SYSTEM_FLAG, RDB$PROCEDURE_BLR FROM RDB$PROCEDURES",
      "SELECT 'FUNCTION', TRIM(RDB$FUNCTION_NAME), TRIM(RDB$PACKAGE_NAME) || '|' || TRIM(RDB$MODULE_NAME) || '|' || "
      "TRIM(RDB$ENTRYPOINT), RDB$FUNCTION_TYPE, RDB$SYSTEM_FLAG, RDB$FUNCTION_BLR FROM RDB$FUNCTIONS",
      "SELECT 'PACKAGE', TRIM(RDB$PACKAGE_NAME), '', 0, RDB$SYSTEM_FLAG, NULL FROM RDB$PACKAGES",
  };
  QSet<QByteArray> objects;
  for (const char* sql : queries) {
    TIBSQL q(database);
    q.SetTransaction(transaction);
    q.SetSQL(QLatin1String(sql));
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      QByteArray key;
      for (int i = 0; i < 5; ++i) key += q.Fields(i).AsString().toUtf8() + '\x1f';
      key += q.Fields(5).IsNull() ? QByteArray() : q.Fields(5).AsBytes();
      objects.insert(key);
    }
    q.Close();
  }
  return objects;
}

// What the schema defines: the code objects of the current template, read once from a copy.
const QSet<QByteArray>& schemaCodeObjects() {
  static QHash<QString, QSet<QByteArray>> byTemplate;
  const QString path = EnsureManager()->DataDir + QStringLiteral("USER_EMPTY");
  const QString stamp = path + u'@' + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
  auto it = byTemplate.find(stamp);
  if (it != byTemplate.end()) return it.value();
  const QString copy = MakeTempFileName(QStringLiteral("YBX"));
  const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
  if (copy.isEmpty() || !ForceCopyFile(path, copy, false))
    throw EIBClientError(TextOr("_MsgErr_Exchange_Template", "The exchange template cannot be read: %1").arg(path));
  QSet<QByteArray> objects;
  {
    TExchangeFile file(copy);
    objects = codeObjects(file.Database(), file.Transaction());
  }
  return byTemplate.insert(stamp, objects).value();
}

// Refuses (with the reason) a file that is not a plain database of the user schema.
void CheckExchangeFile(TExchangeFile& file, const QString& shownName) {
  TIBDatabase* db = file.Database();
  TIBTransaction* tr = file.Transaction();
  QSet<QString> tables;
  {
    TIBSQL q(db);
    q.SetTransaction(tr);
    q.SetSQL(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$EXTERNAL_FILE, RDB$VIEW_BLR FROM RDB$RELATIONS"));
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      const QString name = q.Fields(0).AsString();
      // A table stored in an outside file would read or write that file.
      if (!q.Fields(1).AsString().trimmed().isEmpty())
        throw EFile_Not_Database(shownName, QStringLiteral("external table ") + name);
      if (q.Fields(2).IsNull()) tables.insert(name);
    }
    q.Close();
  }
  for (const QString& required : {QStringLiteral("PARAMETERS")}) {
    if (!tables.contains(required)) throw EFile_Not_Database(shownName, QStringLiteral("no table ") + required);
  }
  for (const TExchangeTable& t : exchangeTables()) {
    if (!t.Optional && !tables.contains(QLatin1String(t.Table)))
      throw EFile_Not_Database(shownName, QStringLiteral("no table ") + QLatin1String(t.Table));
  }
  const QSet<QByteArray>& allowed = schemaCodeObjects();
  for (const QByteArray& object : codeObjects(db, tr)) {
    if (!allowed.contains(object))
      throw EFile_Not_Database(shownName, QStringLiteral("an object of its own: ") +
                                              QString::fromUtf8(object.left(object.indexOf('\x1f', object.indexOf('\x1f') + 1))));
  }
  if (tr->InTransaction()) tr->Commit();
}

// A file of a newer program holds what this one would drop without a word; a version that is
// no version cannot be placed. An empty version (no row) is the oldest file.
void CheckFileVersion(const QString& version, const QString& shownName) {
  if (version.isEmpty()) return;
  TManager* manager = EnsureManager();
  TFileVersion file, own;
  if (!ReadVersionText(version, file))
    throw EFile_Refused(manager->GetText(QStringLiteral("_MsgErr_File_Version_Unreadable")).replace(QStringLiteral("%s"), version),
                        shownName, QStringLiteral("version \"") + version + u'"');
  if (ReadVersionText(manager->ExeVersion, own) && CompareVersions(file, own) > 0) {
    const QString shown = FormatVersionText({file.Major / 1000, file.Minor / 100, file.Release / 10, file.Build}, 1);
    throw EFile_Refused(manager->GetText(QStringLiteral("_MsgErr_File_Newer_Version"))
                            .replace(QStringLiteral("%0:s"), shown)
                            .replace(QStringLiteral("%1:s"), manager->DisplayVersion),
                        shownName, QStringLiteral("version ") + version + QStringLiteral(" is newer than ") + manager->ExeVersion);
  }
}

// Once brought to this program's schema, every column the import copies has the type it has
// here: a column widened or retyped outside the program would fail in the middle of the copy.
void CheckColumnTypes(TExchangeFile& file, const QString& shownName) {
  const QHash<QString, QString> here = columnTypes(DataModule_Main->IBDatabase_User, DataModule_Main->IBTransaction_User);
  const QHash<QString, QString> there = columnTypes(file.Database(), file.Transaction());
  if (file.Transaction()->InTransaction()) file.Transaction()->Commit();
  QStringList changed;
  for (const TExchangeTable& t : exchangeTables()) {
    const QString table = QLatin1String(t.Table);
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
      if (!it.key().startsWith(table + u'.')) continue;
      const auto own = here.constFind(it.key());
      if (own == here.cend() || own.value() == it.value()) continue;
      if (IsColumnLeftOut(table, it.key().mid(table.size() + 1))) continue;
      changed << it.key() + u' ' + it.value() + QStringLiteral(" (") + own.value() + u')';
    }
  }
  if (changed.isEmpty()) return;
  changed.sort();
  throw EFile_Refused(text("_MsgErr_File_Column_Changed").replace(QStringLiteral("%s"), changed.join(QStringLiteral(", "))),
                      shownName, QStringLiteral("changed columns: ") + changed.join(QStringLiteral(", ")));
}

// The rows through which a project delete reaches every other row: each row's owner must be in
// the file, else the row would be imported where nothing ever reaches it again. The revisions
// of a revision import join the given project.
void CheckWholeProjects(TExchangeFile& file, int level, const QString& shownName) {
  struct TOwner {
    const char *Table, *Column, *OwnerTable, *OwnerColumn;
  };
  static const TOwner owners[] = {
      {"REVISION", "PR_ID", "PROJECT", "PR_ID"},
      {"SELECTION", "RE_ID", "REVISION", "RE_ID"},
      {"ROOM", "SE_ID", "SELECTION", "SE_ID"},
      {"INDOOR_UNIT_SELECTION", "RO_ID", "ROOM", "RO_ID"},
      {"GROUPS", "GR_ID", "INDOOR_UNIT_SELECTION", "GR_ID"},  // a grouping belongs to its lines
      {"DRAWING", "GR_ID", "GROUPS", "GR_ID"},
      {"DRAWING_ITEMS", "DR_ID", "DRAWING", "DR_ID"},
      {"LOKRING_RECAP", "DR_ID", "DRAWING", "DR_ID"},
      {"DIP_SWITCH", "DI_ID", "DRAWING_ITEMS", "DI_ID"},
      {"LOAD_CALCULATION_1_ROOM", "RO_ID", "ROOM", "RO_ID"},
      {"LOAD_CALCULATION_2_ROOM", "RO_ID", "ROOM", "RO_ID"},
      {"LOAD_CALCULATION_3_ROOM", "RO_ID", "ROOM", "RO_ID"},
  };
  const QHash<QString, QStringList> columns = tableColumns(file.Database(), file.Transaction());
  // A revision file offered as a project is told as such afterwards.
  bool projects = true;
  if (level == TImportExport::ProjectLevel) {
    TIBSQL q(file.Database());
    q.SetTransaction(file.Transaction());
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM PROJECT"));
    q.ExecQuery();
    projects = q.Fields(0).AsInt64() > 0;
    q.Close();
  }
  QStringList orphans;
  for (const TOwner& o : owners) {
    if ((level == TImportExport::RevisionLevel || !projects) && QLatin1String(o.Table) == QLatin1String("REVISION")) continue;
    if (!columns.contains(QLatin1String(o.Table)) || !columns.contains(QLatin1String(o.OwnerTable))) continue;
    TIBSQL q(file.Database());
    q.SetTransaction(file.Transaction());
    // Names of the fixed table above only.
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM %1 C WHERE C.%2 IS NULL OR NOT EXISTS "
                            "(SELECT 1 FROM %3 O WHERE O.%4 = C.%2)")
                 .arg(QLatin1String(o.Table), QLatin1String(o.Column), QLatin1String(o.OwnerTable), QLatin1String(o.OwnerColumn)));
    q.ExecQuery();
    const qint64 count = q.Fields(0).AsInt64();
    q.Close();
    if (count > 0) orphans << QStringLiteral("%1 %2 without %3").arg(count).arg(QLatin1String(o.Table), QLatin1String(o.OwnerTable));
  }
  if (file.Transaction()->InTransaction()) file.Transaction()->Commit();
  if (!orphans.isEmpty())
    throw EFile_Refused(text("_MsgErr_File_Not_Whole"), shownName, orphans.join(QStringLiteral(", ")));
}

// Runs the writes of an import in one piece of the user transaction and commits it. When this
// workstation holds the lock of the project the rows join, the lock lets go of the row for the
// write and is taken again afterwards.
void runUserWrite(int lockedProjectNeeded, const std::function<void()>& write) {
  TDataModule_Project* projects = DataModule_Project;
  if (projects && lockedProjectNeeded > 0 && projects->HoldsLock() &&
      projects->IBQuery_Project_Lock->ParamByName(QStringLiteral("PROJECT_ID")).AsInteger() == lockedProjectNeeded) {
    projects->RunWithLockReleased(write, lockedProjectNeeded);
    return;
  }
  TIBTransaction* user = DataModule_Main->IBTransaction_User;
  TIBSavepointScope savepoint(user);
  write();
  savepoint.Release();
  user->CommitRetaining();
}

int keyOf(TDataSet* dataSet, const char* field) {
  if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) return 0;
  const TField* f = dataSet->FindField(QLatin1String(field));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

}  // namespace

// ---- exceptions ----

ENO_PROJECT_IN_FILE::ENO_PROJECT_IN_FILE() : EExchangeError(text("_MsgErr_No_Project_In_File")) {}

EFile_Not_Database::EFile_Not_Database(const QString& fileName, const QString& reason)
    : EExchangeError(text("_MsgErr_File_Not_Database") + u'\n' + fileName), Reason(reason) {}

EFile_Refused::EFile_Refused(const QString& why, const QString& fileName, const QString& reason)
    : EExchangeError(why + u'\n' + fileName), Reason(reason) {}

EProcess_Error::EProcess_Error(bool import, const QString& table, const QString& reason, const QString& cause)
    : EExchangeError(text(import ? "_MsgErr_Import_Process_Failed" : "_MsgErr_Export_Process_Failed") + u' ' + table +
                     (cause.isEmpty() ? QString() : u'\n' + cause)),
      Reason(reason) {}

QString FormatFromFilterIndex(int index) {
  return QLatin1String(index == 2 ? ExchangeFormatOld : ExchangeFormatCurrent);
}

// ---- the transfer ----

TImportExport::TImportExport() = default;
TImportExport::~TImportExport() = default;

bool TImportExport::CreateFileFromTemplate(QString& fileName, const QString& format) {
  if (fileName.isEmpty()) fileName = privateTempFile();
  FileName = fileName;
  const QString templ = EnsureManager()->DataDir + QLatin1String(isOldFormat(format) ? "USER_EMPTY_10" : "USER_EMPTY");
  if (!QFileInfo(templ).isFile()) return false;
  copyOrRaise(templ, fileName);
  return true;
}

bool TImportExport::Export(int level, int key, const QString& format, const QString& fileName) {
  if (level != ProjectLevel && level != RevisionLevel) return false;
  TProjectChainSQL sql;
  BuildProjectSQL(TProjectChainSQL::Select, level, sql);
  TExchangeFile file(fileName);
  TIBDatabase* fileDb = file.Database();
  const QHash<QString, QStringList> fileColumns = tableColumns(fileDb, file.Transaction());
  {
    TIBSQL version(fileDb);
    version.SetTransaction(file.Transaction());
    version.SetSQL(QStringLiteral("UPDATE OR INSERT INTO PARAMETERS (PA_CODE, PA_SHORT_NAME) VALUES ('version', :V) "
                                  "MATCHING (PA_CODE)"));
    version.ParamByName(QStringLiteral("V")).SetAsString(isOldFormat(format) ? QString::fromLatin1(ExchangeOldVersion)
                                                                               : EnsureManager()->ExeVersion);
    version.ExecQuery();
  }
  TRowWriter writer(fileDb, file.Transaction());
  TIBDatabase* user = DataModule_Main->IBDatabase_User;
  TIBTransaction* userTransaction = DataModule_Main->IBTransaction_User;
  QHash<QString, QStringList> exported;  // own keys of the rows written, by table
  // Stopped at the system's request, the file is never committed and no export is left.
  TProgressScope progress(text("_Text_Progress_Export"), int(exchangeTables().size()));
  int done = 0;
  for (const TExchangeTable& t : exchangeTables()) {
    progress.Step(done++);
    const QString table = QLatin1String(t.Table);
    if (level == RevisionLevel && table == QLatin1String("PROJECT")) continue;
    // The older format has no table for some rows: they stay behind.
    const auto target = fileColumns.constFind(table);
    if (target == fileColumns.cend()) continue;

    // The chain gives the keys (one narrow column, so that the join's repeated rows are cheap
    // to sort out); the rows are then read by key, in batches. A table under one exported
    // before it takes that one's keys.
    QString keyColumn = QLatin1String(t.Key ? t.Key : t.Refs.front().Column);
    QStringList keys;
    if (t.Under && exported.contains(QLatin1String(t.Under))) {
      keyColumn = QLatin1String(t.UnderColumn);
      keys = exported.value(QLatin1String(t.Under));
    } else {
      QString keySql = *chainStatement(sql, table);
      const qsizetype star = keySql.indexOf(QStringLiteral(".* FROM "));
      if (star < 0) return false;
      keySql.replace(star, 2, u'.' + keyColumn);
      try {
        TIBSQL keyQuery(user);
        keyQuery.SetTransaction(userTransaction);
        keyQuery.SetSQL(keySql);
        keyQuery.ParamByName(QLatin1String(ChainKeyParam)).SetAsInteger(key);
        for (keyQuery.ExecQuery(); !keyQuery.Eof(); keyQuery.Next())
          if (!keyQuery.Fields(0).IsNull()) keys << QString::number(keyQuery.Fields(0).AsInt64());
        keyQuery.Close();
      } catch (const std::exception& e) {
        logLine(QStringLiteral("Export: the rows of ") + table + QStringLiteral(" cannot be read: ") + errorText(e));
        return false;
      }
    }

    QStringList columns;
    QList<QVariant> values;
    for (qsizetype from = 0; from < keys.size(); from += kKeysPerStatement) {
      TIBSQL source(user);
      source.SetTransaction(userTransaction);
      // The keys are numbers read above.
      source.SetSQL(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + keyColumn +
                    QStringLiteral(" IN (") + keys.mid(from, kKeysPerStatement).join(u',') + u')');
      try {
        source.ExecQuery();
      } catch (const std::exception& e) {
        logLine(QStringLiteral("Export: the rows of ") + table + QStringLiteral(" cannot be read: ") + errorText(e));
        return false;
      }
      // The file's columns that the source has, by position in the source row.
      QList<QPair<QString, int>> shared;
      int ownKey = -1;
      for (int i = 0; i < source.FieldCount(); ++i) {
        const QString name = source.Fields(i).Name();
        if (target->contains(name)) shared.append({name, i});
        if (t.Key && name == QLatin1String(t.Key)) ownKey = i;
      }
      QStringList& written = exported[table];
      for (; !source.Eof(); source.Next()) {
        if (ownKey >= 0) written << QString::number(source.Fields(ownKey).AsInt64());
        columns.clear();
        values.clear();
        for (const auto& [name, index] : shared) {
          const TIBXSQLVAR& field = source.Fields(index);
          if (field.IsNull()) continue;
          columns << name;
          values << field.Value();
        }
        try {
          writer.Insert(table, columns, values);
        } catch (const std::exception& e) {
          throw EProcess_Error(false, table, errorText(e));
        }
      }
      source.Close();
    }
  }
  file.Commit();
  return true;
}

bool TImportExport::ExportToFile(int level, int key, const QString& format, const QString& targetFileName) {
  QString temp;
  const auto removeTemp = qScopeGuard([&] {
    if (!temp.isEmpty()) QFile::remove(temp);
  });
  if (!CreateFileFromTemplate(temp, format)) return false;
  if (!Export(level, key, format, temp)) return false;
  FileName = targetFileName;
  copyOrRaise(temp, targetFileName);
  return true;
}

bool TImportExport::Import(int level, int parentKey, bool duplicate, const QString& fileName) {
  FileName = fileName;
  ImportedKeys.clear();
  // Said as such: a bare "failed" leaves the user guessing.
  const QFileInfo info(fileName);
  if (info.isDir())
    throw EExchangeError(text("_MsgErr_Import_Is_Folder").replace(QStringLiteral("%1"), QDir::toNativeSeparators(fileName)));
  if (!info.isFile()) throw EExchangeError(withPath("_MsgErr_File_Not_Found", QDir::toNativeSeparators(fileName)));
  const QString copy = privateTempFile();
  const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
  copyOrRaise(fileName, copy);
  return importCopy(level, parentKey, duplicate, copy, fileName);
}

namespace {
// Every keyed row of the file gets its new key before any row goes in, in ascending order of its
// old key; one block of each generator. By table, each old key's new key.
QHash<QString, QHash<int, int>> BuildKeyMaps(TIBDatabase* fileDb, TIBTransaction* fileTr,
                                             const QHash<QString, QStringList>& fileColumns, int level) {
  QHash<QString, QList<int>> oldKeys;
  for (const TExchangeTable& t : exchangeTables()) {
    if (!t.Key || !fileColumns.contains(QLatin1String(t.Table))) continue;
    QList<int>& keys = oldKeys[QLatin1String(t.Table)];
    TIBSQL q(fileDb);
    q.SetTransaction(fileTr);
    q.SetSQL(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(QLatin1String(t.Key), QLatin1String(t.Table)));
    for (q.ExecQuery(); !q.Eof(); q.Next()) keys << q.Fields(0).AsInteger();
    q.Close();
  }
  if (level == TImportExport::ProjectLevel && oldKeys.value(QStringLiteral("PROJECT")).isEmpty()) throw ENO_PROJECT_IN_FILE();
  QHash<QString, QHash<int, int>> maps;
  for (const TExchangeTable& t : exchangeTables()) {
    const QList<int> keys = t.Key ? oldKeys.value(QLatin1String(t.Table)) : QList<int>();
    if (keys.isEmpty()) continue;
    const qint64 last = GenId(DataModule_Main->IBDatabase_User, DataModule_Main->IBTransaction_User,
                              QLatin1String(t.Generator), keys.size());
    QHash<int, int>& map = maps[QLatin1String(t.Table)];
    qint64 next = last - keys.size() + 1;
    for (int old : keys) map.insert(old, int(next++));
  }
  return maps;
}
}  // namespace

bool TImportExport::importCopy(int level, int parentKey, bool duplicate, const QString& copy, const QString& shownName) {
  if (level != ProjectLevel && level != RevisionLevel) return false;
  std::unique_ptr<TExchangeFile> file;
  try {
    file = std::make_unique<TExchangeFile>(copy);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Import: ") + shownName + QStringLiteral(" not opened: ") + errorText(e));
    if (isFileBlameless(e)) throw EExchangeError(causeOf(e));
    throw EFile_Not_Database(shownName, errorText(e));
  }
  TIBDatabase* fileDb = file->Database();
  try {
    CheckExchangeFile(*file, shownName);
    QString version;
    {
      TIBSQL q(fileDb);
      q.SetTransaction(file->Transaction());
      q.SetSQL(QStringLiteral("SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'"));
      q.ExecQuery();
      if (!q.Eof()) version = q.Fields(0).AsString();
      q.Close();
    }
    file->Commit();
    CheckFileVersion(version, shownName);
    DataModule_Main->UpgradeUserDatabase(fileDb, version);
    CheckColumnTypes(*file, shownName);
    CheckWholeProjects(*file, level, shownName);
  } catch (const EFile_Not_Database& e) {
    logLine(QStringLiteral("Import refused: ") + shownName + QStringLiteral(": ") + e.Reason);
    throw;
  } catch (const EFile_Refused& e) {
    logLine(QStringLiteral("Import refused: ") + shownName + QStringLiteral(": ") + e.Reason);
    throw;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Import refused: ") + shownName + QStringLiteral(": ") + errorText(e));
    if (isFileBlameless(e)) throw EExchangeError(causeOf(e));
    throw EFile_Not_Database(shownName, errorText(e));
  }

  TIBTransaction* fileTr = file->Transaction();
  const QHash<QString, QStringList> fileColumns = tableColumns(fileDb, fileTr);
  const QHash<QString, QStringList> userColumns =
      tableColumns(DataModule_Main->IBDatabase_User, DataModule_Main->IBTransaction_User);

  const QHash<QString, QHash<int, int>> maps = BuildKeyMaps(fileDb, fileTr, fileColumns, level);

  // A value of the file the engine cannot read (a computed column that fails, a damaged page).
  const auto readFile = [&](const std::function<void()>& read) {
    try {
      read();
    } catch (const std::exception& e) {
      throw EFile_Refused(text("_MsgErr_File_Damaged"), shownName, errorText(e));
    }
  };
  const QString copyPrefix = text("_NameCopy") + u' ';
  const QString startTable = QLatin1String(level == ProjectLevel ? "PROJECT" : "REVISION");
  QList<int> imported;
  auto write = [&] {
    TRowWriter writer(DataModule_Main->IBDatabase_User, DataModule_Main->IBTransaction_User);
    // Copies one table's rows from the file, under their new keys and references.
    const auto ImportTable = [&](const TExchangeTable& t) {
      const QString table = QLatin1String(t.Table);
      if (level == RevisionLevel && table == QLatin1String("PROJECT")) return;
      const auto source = fileColumns.constFind(table);
      const auto destination = userColumns.constFind(table);
      if (source == fileColumns.cend() || destination == userColumns.cend()) return;
      const bool start = table == startTable;
      const QHash<int, int> own = t.Key ? maps.value(table) : QHash<int, int>();

      TIBSQL rows(fileDb);
      rows.SetTransaction(fileTr);
      rows.SetSQL(QStringLiteral("SELECT * FROM ") + table +
                  (t.Key ? QStringLiteral(" ORDER BY ") + QLatin1String(t.Key) : QString()));
      readFile([&] { rows.ExecQuery(); });
      QHash<QString, int> position;
      for (int i = 0; i < rows.FieldCount(); ++i) position.insert(rows.Fields(i).Name(), i);

      // What each destination column receives: the key, a mapped reference, a value of the
      // starting row, or the file's value.
      enum class Kind { Copy, Key, Ref, UserKey, ProjectKey, CopyLabel, Today };
      struct Column {
        QString Name;
        Kind What;
        int Position;               // in the file row, -1 when the file has no such column
        const QHash<int, int>* Map;  // for Ref
        int Width;                  // for CopyLabel
      };
      std::vector<Column> plan;
      for (const QString& name : *destination) {
        if (IsColumnLeftOut(table, name)) continue;
        Column c{name, Kind::Copy, int(position.value(name, -1)), nullptr, 0};
        if (t.Key && name == QLatin1String(t.Key)) {
          c.What = Kind::Key;
        } else if (start && level == ProjectLevel && name == QLatin1String("US_ID")) {
          c.What = Kind::UserKey;
        } else if (start && level == RevisionLevel && name == QLatin1String("PR_ID")) {
          c.What = Kind::ProjectKey;
        } else if (start && duplicate && (name == QLatin1String("PR_LONG_LABEL") || name == QLatin1String("RE_SHORT_LABEL"))) {
          c.What = Kind::CopyLabel;
          c.Width = name == QLatin1String("PR_LONG_LABEL") ? 200 : 50;
        } else if (start && duplicate && name == QLatin1String("RE_DATE")) {
          c.What = Kind::Today;
        } else {
          for (const TRef& r : t.Refs)
            if (name == QLatin1String(r.Column)) {
              c.What = Kind::Ref;
              const auto m = maps.constFind(QLatin1String(r.Table));
              c.Map = m == maps.cend() ? nullptr : &m.value();
            }
        }
        if (c.What == Kind::Copy && c.Position < 0) continue;
        plan.push_back(c);
      }
      const int keyPosition = t.Key ? int(position.value(QLatin1String(t.Key), -1)) : -1;

      QStringList columns;
      QList<QVariant> values;
      for (; !rows.Eof(); readFile([&] { rows.Next(); })) {
        columns.clear();
        values.clear();
        for (const Column& c : plan) {
          const TIBXSQLVAR* field = c.Position >= 0 ? &rows.Fields(c.Position) : nullptr;
          QVariant value;
          switch (c.What) {
            case Kind::Copy: value = field->Value(); break;
            case Kind::Key: value = own.value(rows.Fields(keyPosition).AsInteger()); break;
            case Kind::UserKey: value = parentKey; break;
            case Kind::ProjectKey: value = parentKey; break;
            case Kind::Ref:
              // A reference that leads nowhere in the file stays empty.
              if (field && !field->IsNull() && c.Map) {
                const auto found = c.Map->constFind(field->AsInteger());
                if (found != c.Map->cend()) value = found.value();
              }
              break;
            case Kind::CopyLabel: value = (copyPrefix + (field ? field->AsString() : QString())).left(c.Width); break;
            case Kind::Today: value = QDate::currentDate(); break;
          }
          if (!value.isValid()) continue;
          columns << c.Name;
          values << value;
        }
        // A number past its column's bound is refused as a typed one would be: the import stops
        // and takes back what it copied.
        for (qsizetype i = 0; i < columns.size(); ++i)
          if (const QString refused = OutOfStoredBound(columns[i], values[i]); !refused.isEmpty())
            throw EProcess_Error(true, table, columns[i] + QStringLiteral(": ") + refused, refused);
        try {
          writer.Insert(table, columns, values);
        } catch (const std::exception& e) {
          throw EProcess_Error(true, table, errorText(e), causeOf(e));
        }
        if (start) imported << own.value(rows.Fields(keyPosition).AsInteger());
      }
      rows.Close();
    };
    // Stopped at the system's request, the import's savepoint takes back every row copied.
    TProgressScope progress(text("_Text_Progress_Import"), int(exchangeTables().size()));
    int done = 0;
    for (const TExchangeTable& t : exchangeTables()) {
      progress.Step(done++);
      ImportTable(t);
    }
  };
  try {
    runUserWrite(level == RevisionLevel ? parentKey : 0, write);
  } catch (const EProcess_Error& e) {
    logLine(e.Message() + QStringLiteral(": ") + e.Reason);
    throw;
  } catch (const EFile_Refused& e) {
    logLine(QStringLiteral("Import refused: ") + shownName + QStringLiteral(": ") + e.Reason);
    throw;
  }
  ImportedKeys = imported;
  return true;
}

bool TImportExport::Duplicate(int level, int key, int parentKey) {
  QString temp;
  const auto removeTemp = qScopeGuard([&] {
    if (!temp.isEmpty()) QFile::remove(temp);
  });
  ImportedKeys.clear();
  if (!CreateFileFromTemplate(temp, QString())) return false;
  if (!Export(level, key, QString(), temp)) return false;
  return importCopy(level, parentKey, true, temp, temp);
}

// ---- the command ----

TExchangeOutcome TImportExport::Execute(TDataSet* project, TDataSet* revision, bool silent, int level, int operation) {
  if ((level != ProjectLevel && level != RevisionLevel) || operation < ImportOperation || operation > DuplicateOperation)
    return TExchangeOutcome::Nothing;
  const int projectId = keyOf(project, "PR_ID");
  const int revisionId = keyOf(revision, "RE_ID");
  if (operation != ImportOperation && (level == ProjectLevel ? projectId : revisionId) == 0) return TExchangeOutcome::Nothing;

  static const char* const keys[2][3][2] = {
      {{"_MsgInfo_Import_Project_OK", "_MsgInfo_Import_Project_Failed"},
       {"_MsgInfo_Export_Project_OK", "_MsgInfo_Export_Project_Failed"},
       {"_MsgInfo_Duplicate_Project_OK", "_MsgInfo_Duplicate_Project_Failed"}},
      {{"_MsgInfo_Import_Revision_OK", "_MsgInfo_Import_Revision_Failed"},
       {"_MsgInfo_Export_Revision_OK", "_MsgInfo_Export_Revision_Failed"},
       {"_MsgInfo_Duplicate_Revision_OK", "_MsgInfo_Duplicate_Revision_Failed"}}};
  const QString successText = text(keys[level][operation][0]);
  const QString failureText = text(keys[level][operation][1]);

  // The file.
  QString file, format;
  TManager* manager = EnsureManager();
  if (operation == ImportOperation) {
    if (OpenDirectory.isEmpty()) OpenDirectory = manager->WorkingDir;
    TFileChoice choice;
    choice.Title = text(level == ProjectLevel ? "_Import_Project_Dialog_Title" : "_Import_Revision_Dialog_Title");
    choice.Directory = OpenDirectory;
    choice.Filter = QStringLiteral("Quarvelon Files (*.qpr)|*.qpr");
    choice.DefaultExtension = QStringLiteral("qpr");
    if (!CoreServices().ChooseFile(choice) || choice.FileName.isEmpty()) return TExchangeOutcome::Nothing;
    file = choice.FileName;
    OpenDirectory = QFileInfo(file).absolutePath();
  } else if (operation == ExportOperation) {
    QString folder, name;
    if (level == ProjectLevel) {
      folder = GetProjectFolder(project);
      name = GetProjectFolderName(project);
    } else {
      if (!revision || !revision->Active() || revision->IsEmpty()) return TExchangeOutcome::Nothing;
      folder = GetRevisionFolder(project, revision);
      name = GetRevisionFolderName(project, revision);
    }
    if (silent) {
      file = folder + name + QStringLiteral(".qpr");
    } else {
      TFileChoice choice;
      choice.Save = true;
      choice.Title = text(level == ProjectLevel ? "_Export_Project_Dialog_Title" : "_Export_Revision_Dialog_Title");
      choice.Directory = folder;
      choice.FileName = name;
      choice.Filter = QLatin1String(ExchangeFormatCurrent) + u'|' + QLatin1String(ExchangeFormatOld);
      choice.FilterIndex = SaveFilterIndex;
      choice.DefaultExtension = QStringLiteral("qpr");
      if (!CoreServices().ChooseFile(choice) || choice.FileName.isEmpty()) return TExchangeOutcome::Nothing;
      file = choice.FileName;
      SaveFilterIndex = choice.FilterIndex == 2 ? 2 : 1;
    }
    format = FormatFromFilterIndex(SaveFilterIndex);
  }

  // The keys: the project's user, else the user working now.
  int userId = keyOf(project, "US_ID");
  if (userId == 0 && DataModule_Identification) userId = keyOf(DataModule_Identification->IBQuery_User, "US_ID");

  bool done = false, shown = false;
  try {
    switch (operation) {
      case ImportOperation:
        done = Import(level, level == ProjectLevel ? userId : projectId, false, file);
        break;
      case ExportOperation:
        done = ExportToFile(level, level == ProjectLevel ? projectId : revisionId, format, file);
        break;
      default:
        done = level == ProjectLevel ? Duplicate(level, projectId, userId) : Duplicate(level, revisionId, projectId);
        break;
    }
  } catch (const ENO_PROJECT_IN_FILE& e) {
    shown = true;
    CoreServices().ShowError(failureText + u'\n' + e.Message() + u'\n' + file + u'\n' + text("_MsgErr_Maybe_Revision"));
  } catch (const EExchangeError& e) {
    shown = true;
    CoreServices().ShowError(failureText + u'\n' + e.Message());
  } catch (const std::exception& e) {
    shown = true;
    logLine(failureText + QStringLiteral(": ") + errorText(e));
    CoreServices().ShowError(failureText + u'\n' + causeOf(e));
  }
  FileName = file;
  processMessagesInImportExport();
  // Read again whatever the outcome: the list shows what the database holds now.
  if (level == RevisionLevel && operation != ExportOperation && DataModule_Project &&
      DataModule_Project->IBQuery_Revision->Active())
    DataModule_Project->RefreshRevisions();
  if (!done) {
    // An exception was shown above, also in silent mode; a plain failure is told here.
    if (!shown && !silent) CoreServices().ShowInformation(failureText);
    return TExchangeOutcome::Failed;
  }
  if (!silent) {
    CoreServices().ShowInformation(successText);
    if (operation == ExportOperation) sys::ShellOpen(QFileInfo(file).absolutePath());
  }
  return TExchangeOutcome::Succeeded;
}
