#pragma once
// Two full projects in a user database, the exchange templates in the manager's data folder, a
// working folder of the test's own, and ways to compare a project's rows with another's whose
// keys differ.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include "app/uImportExport.h"
#include "app/uManager.h"
#include "tests/support/ProjectFixture.h"

namespace qvtest {

// Columns that hold another table's key (or the table's own), by table.
inline const QMap<QString, QMap<QString, QString>>& KeyColumns() {
  static const QMap<QString, QMap<QString, QString>> keys = {
      {"PROJECT", {{"PR_ID", "PROJECT"}}},
      {"REVISION", {{"RE_ID", "REVISION"}, {"PR_ID", "PROJECT"}}},
      {"SELECTION", {{"SE_ID", "SELECTION"}, {"RE_ID", "REVISION"}}},
      {"ROOM", {{"RO_ID", "ROOM"}, {"SE_ID", "SELECTION"}}},
      {"GROUPS", {{"GR_ID", "GROUPS"}}},
      {"INDOOR_UNIT_SELECTION", {{"IS_ID", "INDOOR_UNIT_SELECTION"}, {"RO_ID", "ROOM"}, {"GR_ID", "GROUPS"}}},
      {"DRAWING", {{"DR_ID", "DRAWING"}, {"GR_ID", "GROUPS"}}},
      {"DRAWING_ITEMS",
       {{"DI_ID", "DRAWING_ITEMS"}, {"DR_ID", "DRAWING"}, {"IS_ID", "INDOOR_UNIT_SELECTION"}, {"DI_PARENT", "DRAWING_ITEMS"}}},
      {"LOKRING_RECAP", {{"LR_ID", "LOKRING_RECAP"}, {"DR_ID", "DRAWING"}, {"DI_ID", "DRAWING_ITEMS"}}},
      {"DIP_SWITCH", {{"DI_ID", "DRAWING_ITEMS"}}},
      {"LOAD_CALCULATION_1_ROOM", {{"RO_ID", "ROOM"}}},
      {"LOAD_CALCULATION_2_ROOM", {{"RO_ID", "ROOM"}}},
      {"LOAD_CALCULATION_3_ROOM", {{"RO_ID", "ROOM"}}},
  };
  return keys;
}

class ExchangeTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    CreateUserEmpty();
    CreateUserEmpty10();
    oldDataDir = manager->DataDir;
    oldWorkingDir = manager->WorkingDir;
    manager->DataDir = DataDir();
    manager->WorkingDir = DataDir() + "work/";
    QDir().mkpath(manager->WorkingDir);
    FillProjects();
    // The fixture's rows take their keys by hand: the generators start above them.
    QStringList generators;
    for (const char* g : {"PROJECT_ID", "REVISION_ID", "SELECTION_ID", "ROOM_ID", "GROUPS_ID", "INDOOR_UNIT_SELECTION_ID",
                          "DRAWING_ID", "DRAWING_ITEMS_ID", "LOKRING_RECAP_ID"})
      generators << QStringLiteral("SET GENERATOR %1 TO 10000").arg(QLatin1String(g));
    Exec(userPath, generators);
    // Values that a text round trip would spoil: quotes, separators, letters of other scripts,
    // numbers of full precision, blobs of every byte.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    bytes += bytes;
    Exec(userPath, {"UPDATE PROJECT SET PR_LONG_LABEL = 'L''été / .. Ωμέγα 東京', PR_LAST_USED_REVISION = 1100 WHERE PR_ID = 1000",
                    "UPDATE REVISION SET RE_SHORT_LABEL = 'Rév. ../a\\b', RE_LAST_USED_STEP = 12 WHERE RE_ID = 1100",
                    "UPDATE GROUPS SET GR_OU_CONNEXION_RATE = 0.1 + 0.2, GR_PIPING_MAX_LENGTH = 1e-300, "
                    "GR_OU_CORR_HEATING_CAPACITY = 123456789.12345679 WHERE GR_ID = 1102",
                    "UPDATE DRAWING_ITEMS SET DI_DATAS = 'ligne 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'l''autre ✓' WHERE DI_ID = 1141"});
    {
      TIBDatabase db;
      TIBTransaction tr(&db);
      db.SetDefaultTransaction(&tr);
      Connect(&db, userPath);
      TIBSQL q(&db);
      q.SetSQL("UPDATE GROUPS SET GR_CHECKLIST = :B, GR_COMMISSION_REPORT = :C WHERE GR_ID = 1102");
      q.ParamByName("B").SetAsBytes(bytes);
      q.ParamByName("C").SetAsBytes(QByteArray(70000, '\0') + "end");
      q.ExecQuery();
      tr.Commit();
    }
  }
  void TearDown() override {
    manager->DataDir = oldDataDir;
    manager->WorkingDir = oldWorkingDir;
    ProjectTest::TearDown();
  }

  // The committed rows of a project (level 0) or revision (level 1), table by table, each row
  // as its values with every key replaced by its rank among the keys of its table in that same
  // project; sorted. Columns in skip are left out.
  QMap<QString, QStringList> Canonical(int level, int key, const QSet<QString>& skip = {}) const {
    TProjectChainSQL sql;
    BuildProjectSQL(TProjectChainSQL::Select, level, sql);
    const QMap<QString, const QString*> statements = {
        {"PROJECT", &sql.Project}, {"REVISION", &sql.Revision}, {"SELECTION", &sql.Selection}, {"ROOM", &sql.Room},
        {"GROUPS", &sql.Groups}, {"INDOOR_UNIT_SELECTION", &sql.IndoorUnitSelection}, {"DRAWING", &sql.Drawing},
        {"DRAWING_ITEMS", &sql.DrawingItems}, {"LOKRING_RECAP", &sql.LokringRecap}, {"DIP_SWITCH", &sql.DipSwitch},
        {"LOAD_CALCULATION_1_ROOM", &sql.LoadCalculation1Room}, {"LOAD_CALCULATION_2_ROOM", &sql.LoadCalculation2Room},
        {"LOAD_CALCULATION_3_ROOM", &sql.LoadCalculation3Room}};
    TIBDatabase db;
    TIBTransaction tr(&db);
    db.SetDefaultTransaction(&tr);
    Connect(&db, userPath);
    QMap<QString, QList<QMap<QString, QVariant>>> rows;
    QMap<QString, QList<int>> ownKeys;
    for (auto it = statements.cbegin(); it != statements.cend(); ++it) {
      if (it.value()->isEmpty()) continue;
      TIBSQL q(&db);
      q.SetSQL(*it.value());
      q.ParamByName(ChainKeyParam).SetAsInteger(key);
      for (q.ExecQuery(); !q.Eof(); q.Next()) {
        QMap<QString, QVariant> row;
        for (int i = 0; i < q.FieldCount(); ++i) row.insert(q.Fields(i).Name(), q.Fields(i).Value());
        rows[it.key()] << row;
      }
      q.Close();
    }
    tr.Commit();
    for (auto it = KeyColumns().cbegin(); it != KeyColumns().cend(); ++it) {
      const QString own = it.value().key(it.key());
      if (own.isEmpty()) continue;
      for (const auto& row : rows[it.key()]) ownKeys[it.key()] << row.value(own).toInt();
      std::sort(ownKeys[it.key()].begin(), ownKeys[it.key()].end());
    }
    QMap<QString, QStringList> out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
      QStringList& list = out[it.key()];
      for (const auto& row : it.value()) {
        QStringList values;
        for (auto c = row.cbegin(); c != row.cend(); ++c) {
          if (skip.contains(c.key())) continue;
          const QVariant& v = c.value();
          QString shown;
          const QString refTable = KeyColumns().value(it.key()).value(c.key());
          if (!v.isValid())
            shown = "null";
          else if (!refTable.isEmpty())
            shown = "#" + QString::number(ownKeys.value(refTable).indexOf(v.toInt()));
          else if (v.typeId() == QMetaType::Double)
            shown = QString::number(v.toDouble(), 'g', 17);
          else if (v.typeId() == QMetaType::QByteArray)
            shown = QString::fromLatin1(v.toByteArray().toHex());
          else
            shown = v.toString();
          values << c.key() + "=" + shown;
        }
        list << values.join(u'|');
      }
      list.sort();
    }
    return out;
  }

  // Row count and checksum of every chain table and of the users.
  QMap<QString, QString> Fingerprint() const {
    QMap<QString, QString> out;
    const QMap<QString, QStringList> all = Snapshot();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
      out[it.key()] = QString::number(it.value().size()) + " " +
                      QCryptographicHash::hash(it.value().join('\n').toUtf8(), QCryptographicHash::Sha1).toHex();
    out["USERS"] = Committed(userPath, "SELECT COUNT(*) FROM USERS").toString();
    return out;
  }

  static QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }

  QString oldDataDir, oldWorkingDir;
};

}  // namespace qvtest
