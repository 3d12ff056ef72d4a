#include "app/uTranslation.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QTime>

#include <optional>
#include <unordered_map>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Registry.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uFailureCause.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"


namespace {

TIBDatabase* database() {
  if (!DataModule_Main || !DataModule_Main->IBDatabase_Reference)
    throw EIBClientError(QStringLiteral("The reference database is not connected"));
  return DataModule_Main->IBDatabase_Reference;
}

TIBTransaction* transaction() { return DataModule_Main->IBTransaction_Reference; }

void ensureStarted() {
  if (!transaction()->InTransaction()) transaction()->StartTransaction();
}

void rollbackQuietly() {
  try {
    if (transaction() && transaction()->InTransaction()) transaction()->RollbackRetaining();
  } catch (const std::exception&) {
    // the connection is gone; the server discards the work
  }
}

// One statement in the reference transaction, committed retaining; a failure is rolled back.
void execCommitted(const QString& sql, const std::function<void(TIBSQL&)>& bind = {}) {
  TIBSQL q(database());
  q.SetTransaction(transaction());
  q.SetSQL(sql);
  ensureStarted();
  try {
    if (bind) bind(q);
    q.ExecQuery();
    q.Close();
    transaction()->CommitRetaining();
  } catch (...) {
    rollbackQuietly();
    throw;
  }
}

struct LanguageRow {
  bool exists = false;
  QVariant language;  // TP_STRING_1
  QVariant state;     // TP_INTEGER_1
};

LanguageRow readLanguageRow() {
  TIBSQL q(database());
  q.SetTransaction(transaction());
  q.SetSQL(QStringLiteral("SELECT TP_STRING_1, TP_INTEGER_1 FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'"));
  ensureStarted();
  q.ExecQuery();
  LanguageRow row;
  if (!q.Eof()) {
    row.exists = true;
    row.language = q.Fields(0).Value();
    row.state = q.Fields(1).Value();
  }
  q.Close();
  return row;
}

// The program's log, in the lines the UI's WriteLogLine writes: the time, a tab and the text.
// Logging never interrupts the translation.
void writeLogLine(const QString& line) {
  const QString dir = Manager ? Manager->WorkingDir : QString();
  if (dir.isEmpty()) return;
  QFile file(dir + QStringLiteral("Quarvelon.log"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return;
  file.write((QTime::currentTime().toString(QStringLiteral("hh:mm:ss zzz")) + u'\t' + line + u'\n').toUtf8());
}

QString quoteIdentifier(const QString& name) {
  return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString quoteText(const QString& text) { return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }

struct Column {
  QString table, column;  // as the metadata spells them
  int size = 0;
};

// The table and column as the database knows them: exactly as written, else in upper
// case (how unquoted names are stored). Nothing for a name the database does not have.
std::optional<Column> findColumn(const QString& table, const QString& column) {
  TIBSQL q(database());
  q.SetTransaction(transaction());
  q.SetSQL(QStringLiteral(
      "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
      "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
      "WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$FIELD_NAME = :C AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
      "AND R.RDB$VIEW_BLR IS NULL"));
  for (bool upper : {false, true}) {
    const QString t = upper ? table.toUpper() : table;
    const QString c = upper ? column.toUpper() : column;
    if (t.isEmpty() || c.isEmpty()) return std::nullopt;
    q.ParamByName(QStringLiteral("T")).SetAsString(t);
    q.ParamByName(QStringLiteral("C")).SetAsString(c);
    q.ExecQuery();
    if (!q.Eof()) {
      Column found{q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsInteger()};
      q.Close();
      return found;
    }
    q.Close();
  }
  return std::nullopt;
}

// Texts compare as the database compares them: trailing blanks do not count.
QString labelKey(QString text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1) == u' ') --n;
  text.truncate(n);
  return text;
}

// The translation table read once: what TranslateLabel asks of the database for each value,
// answered from memory (the looked-up text column is too wide for an index).
class TLabelDictionary {
 public:
  explicit TLabelDictionary(const QString& target) {
    TIBSQL q(database());
    q.SetTransaction(transaction());
    q.SetSQL(QStringLiteral("SELECT TR_LABEL_CODE, TL_LANGUAGE_CODE, TR_LABEL FROM TRANSLATION"));
    const QString targetKey = labelKey(target);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      const qint64 code = q.Fields(0).AsInt64();
      const QVariant label = q.Fields(2).Value();
      if (!label.isNull()) {
        auto [it, added] = m_lowestCode.try_emplace(labelKey(label.toString()), code);
        if (!added && code < it->second) it->second = code;
      }
      if (labelKey(q.Fields(1).AsString()) == targetKey) m_target.insert({code, label});
    }
    q.Close();
  }
  // As TranslateLabel.
  bool Translate(const QString& text, QString& translated) const {
    translated = text;
    const auto code = m_lowestCode.find(labelKey(text));
    if (code == m_lowestCode.end()) return false;
    const auto label = m_target.find(code->second);
    if (label == m_target.end()) return false;
    if (!label->second.isNull()) translated = label->second.toString();
    return true;
  }

 private:
  std::unordered_map<QString, qint64> m_lowestCode;
  std::unordered_map<qint64, QVariant> m_target;
};

// Rewrites every listed column in the running reference transaction; raises on a
// failure that is not one value's update.
void rewriteTables(const QString& target) {
  ensureStarted();
  const TLabelDictionary dictionary(target);
  QList<QPair<QString, QString>> listed;
  {
    TIBSQL q(database());
    q.SetTransaction(transaction());
    q.SetSQL(QStringLiteral(
        "Select TT_TABLE_NAME, TT_TABLE_FIELDS from TRANSLATION_TABLE ORDER BY TT_TABLE_NAME, TT_TABLE_FIELDS"));
    for (q.ExecQuery(); !q.Eof(); q.Next()) listed.append({q.Fields(0).AsString().trimmed(), q.Fields(1).AsString().trimmed()});
    q.Close();
  }
  for (const auto& [tableName, columnName] : listed) {
    ProcessMessages();
    const std::optional<Column> column = findColumn(tableName, columnName);
    if (!column) {
      writeLogLine(QStringLiteral("Translation: no column %1 in table %2, row skipped").arg(columnName, tableName));
      continue;
    }
    const QString t = quoteIdentifier(column->table), c = quoteIdentifier(column->column);
    // The rows of each distinct value (as the database compares texts), updated by their row
    // keys: a statement per value that searched the table would read it once per value.
    struct Value {
      QVariant value;
      QList<QVariant> rows;
    };
    QList<Value> values;
    {
      std::unordered_map<QString, qsizetype> index;
      TIBSQL q(database());
      q.SetTransaction(transaction());
      q.SetSQL(QStringLiteral("SELECT RDB$DB_KEY, ") + c + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") + c +
               QStringLiteral(" IS NOT NULL"));
      for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const QVariant v = q.Fields(1).Value();
        const auto [it, added] = index.try_emplace(labelKey(v.toString()), values.size());
        if (added) values.append({v, {}});
        values[it->second].rows.append(q.Fields(0).Value());
      }
      q.Close();
    }
    TIBSQL update(database()), mark(database()), undo(database()), release(database());
    for (TIBSQL* q : {&update, &mark, &undo, &release}) q->SetTransaction(transaction());
    update.SetSQL(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + c +
                  QStringLiteral(" = :NEW_VALUE WHERE RDB$DB_KEY = :ROW_KEY"));
    mark.SetSQL(QStringLiteral("SAVEPOINT QV_TRANSLATED_VALUE"));
    undo.SetSQL(QStringLiteral("ROLLBACK TO SAVEPOINT QV_TRANSLATED_VALUE"));
    release.SetSQL(QStringLiteral("RELEASE SAVEPOINT QV_TRANSLATED_VALUE ONLY"));
    for (const Value& v : values) {
      ProcessMessages();
      const QString value = v.value.toString();
      QString translated;
      dictionary.Translate(value, translated);
      if (translated.isEmpty() || translated == value) continue;
      // The rows of one value change together or not at all.
      const bool several = v.rows.size() > 1;
      if (several) mark.ExecQuery();
      try {
        update.ParamByName(QStringLiteral("NEW_VALUE")).SetAsString(translated);
        for (const QVariant& row : v.rows) {
          update.ParamByName(QStringLiteral("ROW_KEY")).SetValue(row);
          update.ExecQuery();
        }
        if (several) release.ExecQuery();
      } catch (const EIBError& e) {
        if (e.ErrorCodes().isEmpty()) throw;  // the layer itself failed, not this value
        if (several) {
          undo.ExecQuery();
          release.ExecQuery();
        }
        // One value that does not fit (too long, refused by a constraint) stays as it was.
        writeLogLine(QString::number(column->size) + QStringLiteral("    UPDATE ") + t + QStringLiteral(" SET ") + c +
                     QStringLiteral(" = ") + quoteText(translated) + QStringLiteral(" WHERE ") + c + QStringLiteral(" = ") +
                     quoteText(value));
      }
    }
  }
}

// Texts and the recorded language change together or not at all. While they are rewritten
// the transaction holds the 'LNG' row, which tells another workstation (and a later start) a
// translation that runs from one whose process ended.
bool translateAll(const QString& source, const QString& target, std::optional<bool> recordLanguageRowExists) {
  ProcessMessages();
  try {
    if (recordLanguageRowExists && *recordLanguageRowExists) {
      ensureStarted();
      TIBSQL hold(database());
      hold.SetTransaction(transaction());
      hold.SetSQL(QStringLiteral("Update TRANSLATION_PARAMETERS Set TP_INTEGER_1 = 1 Where TP_CODE = 'LNG'"));
      hold.ExecQuery();
    }
    rewriteTables(target);
    if (recordLanguageRowExists) {
      TIBSQL q(database());
      q.SetTransaction(transaction());
      q.SetSQL(*recordLanguageRowExists
                   ? QStringLiteral("Update TRANSLATION_PARAMETERS Set TP_STRING_1 = :CODE Where TP_CODE = 'LNG'")
                   : QStringLiteral("Insert Into TRANSLATION_PARAMETERS (TP_CODE, TP_SHORT_NAME, TP_LONG_NAME, TP_STRING_1) "
                                    "VALUES ('LNG','LANGUAGE','LANGUAGE',:CODE)"));
      q.ParamByName(QStringLiteral("CODE")).SetAsString(target);
      q.ExecQuery();
    }
    transaction()->CommitRetaining();
    return true;
  } catch (const std::exception& e) {
    rollbackQuietly();
    CoreServices().ShowInformation(
        FailureText(TextOr("_MsgErr_Translation_Failed", "Error during translation. Database not translated."), e));
    return false;
  }
}

// Whether another connection holds the 'LNG' row: a translation running elsewhere. The probe
// waits past the engine's deadlock scan (DeadlockTimeout, 10 s by default), which is when it
// releases the locks of a process that is gone.
bool languageRowHeldElsewhere() {
  TIBTransaction probe(database());
  probe.Params() = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait"),
                    QStringLiteral("lock_timeout=11")};
  TIBSQL q(database());
  q.SetTransaction(&probe);
  q.SetSQL(QStringLiteral("Update TRANSLATION_PARAMETERS Set TP_INTEGER_1 = TP_INTEGER_1 Where TP_CODE = 'LNG'"));
  bool held = false;
  try {
    probe.StartTransaction();
    q.ExecQuery();
  } catch (const std::exception&) {
    // The row is held by another workstation's translation: the caller waits.
    held = true;
  }
  try {
    if (probe.InTransaction()) probe.Rollback();
  } catch (const std::exception&) {
    // nothing was changed
  }
  return held;
}

}  // namespace

void SetTranslationState(int state) {
  execCommitted(QStringLiteral("Update TRANSLATION_PARAMETERS Set TP_INTEGER_1 = :STATE Where TP_CODE = 'LNG'"),
                [state](TIBSQL& q) { q.ParamByName(QStringLiteral("STATE")).SetAsInteger(state); });
}

void SetTranslationTriggers(bool active) {
  QStringList names;
  {
    TIBSQL q(database());
    q.SetTransaction(transaction());
    q.SetSQL(QStringLiteral("Select RDB$TRIGGER_NAME From RDB$TRIGGERS Where RDB$TRIGGER_NAME Like 'TRANS%'"));
    ensureStarted();
    for (q.ExecQuery(); !q.Eof(); q.Next()) names << q.Fields(0).AsString().trimmed();
    q.Close();
  }
  for (const QString& name : names) {
    TIBSQL q(database());
    q.SetTransaction(transaction());
    q.SetParamCheck(false);
    q.SetSQL(QStringLiteral("Alter Trigger ") + quoteIdentifier(name) +
             (active ? QStringLiteral(" ACTIVE") : QStringLiteral(" INACTIVE")));
    ensureStarted();
    try {
      q.ExecQuery();
      transaction()->CommitRetaining();
    } catch (...) {
      rollbackQuietly();
      throw;
    }
  }
}

bool TranslateLabel(const QString& text, const QString& /*sourceLanguage*/, const QString& targetLanguage,
                    QString& translated) {
  // The text is recognised in whatever language it is written: the lowest label code wins.
  TIBSQL q(database());
  q.SetTransaction(transaction());
  q.SetSQL(QStringLiteral(
      "Select TR_LABEL from TRANSLATION Where TL_LANGUAGE_CODE = :TARGET And TR_LABEL_CODE = "
      "(Select MIN(TR_LABEL_CODE) From TRANSLATION WHERE TR_LABEL = :LABEL)"));
  q.ParamByName(QStringLiteral("TARGET")).SetAsString(targetLanguage);
  q.ParamByName(QStringLiteral("LABEL")).SetAsString(text);
  ensureStarted();
  q.ExecQuery();
  translated = text;
  const bool found = !q.Eof();
  if (found && !q.Fields(0).IsNull()) translated = q.Fields(0).AsString();
  q.Close();
  return found;
}

bool TranslateReferenceTables(const QString& sourceLanguage, const QString& targetLanguage) {
  return translateAll(sourceLanguage, targetLanguage, std::nullopt);
}

int TranslateReferenceDatabase(const QString& languageCode) {
  ProcessMessages();
  int result = 255;
  // The state goes back to 0 only once the triggers are on again: a process that ends before
  // leaves 1, which the next start finds (CompleteInterruptedTranslation).
  bool stateKnown = false;
  try {
    SetTranslationTriggers(false);
    const LanguageRow row = readLanguageRow();
    const QString current =
        row.language.isNull() || row.language.toString().isEmpty() ? QStringLiteral("EN") : row.language.toString();
    SetTranslationState(1);
    QString requested = languageCode;
    if (requested.size() >= current.size()) requested.truncate(current.size());
    if (requested == current)
      result = 1;
    else if (translateAll(current, requested, row.exists))
      result = 1;
    stateKnown = true;
  } catch (const std::exception& e) {
    CoreServices().ShowInformation(
        FailureText(TextOr("_MsgErr_Translation_Failed", "Error during translation. Database not translated."), e));
    result = 255;
  }
  try {
    SetTranslationTriggers(true);
  } catch (const std::exception& e) {
    writeLogLine(QStringLiteral("Translation: triggers not switched on again: ") + QString::fromStdString(e.what()));
    if (stateKnown) return result;  // state 1 stays: the next start switches them on
  }
  try {
    SetTranslationState(0);
  } catch (const std::exception&) {
    // the state stays as it was; the next start-up decides again
  }
  return result;
}

bool CompleteInterruptedTranslation(const QString& languageCode) {
  const LanguageRow row = readLanguageRow();
  if (!row.exists || row.state.isNull() || row.state.toInt() != 1) return false;
  if (languageRowHeldElsewhere()) return false;
  writeLogLine(QStringLiteral("Translation: an interrupted translation is completed"));
  const QString current = row.language.isNull() ? QString() : row.language.toString();
  TranslateReferenceDatabase(languageCode.isEmpty() ? (current.isEmpty() ? QStringLiteral("EN") : current) : languageCode);
  return true;
}

bool TranslateReferenceIfNeeded(const QString& languageCode) {
  const LanguageRow row = readLanguageRow();
  if (row.exists && !row.state.isNull() && row.state.toInt() == 1) return false;
  TranslateReferenceDatabase(languageCode);
  return true;
}

bool SaveLanguageSettings(const QString& languageCode, int languageId) {
  // One change of the settings file: a program ended between two writes would leave the code of
  // one language with the identifier of another.
  TAA_Registry registry(sys::TRegistry::Access::All);
  bool written = registry.OpenKey(QString::fromLatin1(LocalesKey), true) &&
                 registry.PutValues({{QStringLiteral("LanguageCode"), languageCode, sys::REG_SZ},
                                     {QStringLiteral("LanguageID"), languageId, sys::REG_DWORD}});
  if (!written)
    writeLogLine(QStringLiteral("The language %1 (%2) was not saved: %3").arg(languageCode).arg(languageId).arg(registry.LastError()));
  return written;
}
