// The schema upgrade end to end: older exchange format to the current schema, a database
// without version row, and the version comparisons.
#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include "Comp/AA_Log.h"
#include "app/uDataModule_Main.h"
#include "platform/ibx/FbScript.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace {

const QByteArray kReference =
    "CREATE TABLE OUTDOOR_UNIT (OU_CODE VARCHAR(20), OU_MAXIMUM_HORSE_POWER DOUBLE PRECISION,"
    " OU_MAX_LEN_BTW_OU_AND_FAR_IU VARCHAR(50), OU_MAX_HEIGHT_BTW_OU_AND_IU VARCHAR(50),"
    " OU_MAX_HEIGHT_BTW_OU_UNDER_IU VARCHAR(50));\n"
    "INSERT INTO OUTDOOR_UNIT VALUES ('OU1', 20, '1:100/4:120', '50', '40');\n"
    "CREATE TABLE DISTRIBUTOR (DI_CODE VARCHAR(20), CU_CODE VARCHAR(20));\n"
    "INSERT INTO DISTRIBUTOR VALUES ('D1', 'Cote d''Ivoire');\n"
    "COMMIT;\n";

const char* kFormat10Version = "001000.000000.000000.000033";

QStringList column(TIBDatabase* db, const QString& sql) {
  TIBSQL q(db);
  q.SetSQL(sql);
  q.ExecQuery();
  QStringList out;
  while (!q.Eof()) {
    QStringList row;
    for (int i = 0; i < q.FieldCount(); ++i) row << (q.Fields(i).IsNull() ? "<null>" : q.Fields(i).Value().toString().trimmed());
    out << row.join('|');
    q.Next();
  }
  q.Close();
  return out;
}

// What makes up a schema: columns with their types, generators, triggers, named constraints.
QStringList schemaOf(const QString& path) {
  TIBDatabase db;
  TIBTransaction tr(&db);
  db.SetDefaultTransaction(&tr);
  qvtest::AppDbTest::Connect(&db, path);
  QStringList s = column(
      &db,
      "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH,"
      " COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(RF.RDB$NULL_FLAG, 0)"
      " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
      " JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME"
      " WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2");
  s << column(&db, "SELECT 'generator', RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 2");
  s << column(&db, "SELECT 'trigger', RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE FROM RDB$TRIGGERS"
                   " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 2");
  s << column(&db, "SELECT 'constraint', RDB$CONSTRAINT_NAME, RDB$RELATION_NAME, RDB$CONSTRAINT_TYPE"
                   " FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME NOT STARTING WITH 'INTEG_' ORDER BY 2");
  tr.Commit();
  return s;
}

// Rows per table.
QMap<QString, int> rowCounts(const QString& path) {
  TIBDatabase db;
  TIBTransaction tr(&db);
  db.SetDefaultTransaction(&tr);
  qvtest::AppDbTest::Connect(&db, path);
  QMap<QString, int> counts;
  for (const QString& table :
       column(&db, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"))
    counts[table] = column(&db, "SELECT COUNT(*) FROM " + table).value(0).toInt();
  tr.Commit();
  return counts;
}

class UpgradeTest : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    Connect(dm->IBDatabase_Reference, CreateDatabaseFromSql("REF.FDB", kReference));
    ASSERT_FALSE(HasFailure());
  }
  QString withRows(const QString& path) {
    // The same file given the same rows is the same file again: isql runs once per process for
    // each kind of database, and later tests take a copy of what it made.
    static QMap<QByteArray, QString> filled;
    QByteArray key;
    {
      QFile db(path);
      EXPECT_TRUE(db.open(QIODevice::ReadOnly));
      key = QCryptographicHash::hash(db.readAll(), QCryptographicHash::Sha256);
    }
    if (const auto made = filled.constFind(key); made != filled.cend()) {
      EXPECT_TRUE(QFile::remove(path) && QFile::copy(made.value(), path)) << path.toStdString();
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      return path;
    }
    QFile f(qvtest::SourcePath("tests/app/fixtures/upgrade_rows.sql"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    EXPECT_TRUE(ibx::RunScript(path, f.readAll(), &error)) << error.toStdString();
    // Kept in the process's own folder: each test's folder goes with the test.
    const QString keep = qvtest::RootDir() + QStringLiteral("/with-rows-") + QString::number(filled.size()) + ".fdb";
    QFile::remove(keep);
    if (error.isEmpty() && QFile::copy(path, keep)) filled.insert(key, keep);
    return path;
  }
  QVariant value(const QString& path, const QString& sql) { return Committed(path, sql); }
  // The scripts above run isql; nothing else is started.
  const qvtest::ToolsTakeInstalledIcu shortcut;
};

TEST_F(UpgradeTest, OlderExchangeFormatBecomesTheCurrentSchemaWithItsRows) {
  const QString path = withRows(CreateUserEmpty10("OLD.QPR"));
  const QString current = CreateUserEmpty("CURRENT.QPR");
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(value(path, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), kFormat10Version);
  const QMap<QString, int> before = rowCounts(path);
  for (auto it = before.begin(); it != before.end(); ++it) EXPECT_GT(it.value(), 0) << it.key().toStdString();
  ASSERT_NE(schemaOf(path), schemaOf(current));

  // An exchange file has a connection of its own.
  TIBDatabase file;
  TIBTransaction fileTransaction(&file);
  file.SetDefaultTransaction(&fileTransaction);
  Connect(&file, path);
  manager->UserDatabaseVersion = "untouched";
  dm->UpgradeUserDatabase(&file, kFormat10Version);
  EXPECT_EQ(manager->UserDatabaseVersion, "untouched");
  EXPECT_FALSE(fileTransaction.InTransaction());
  file.Close();

  EXPECT_EQ(schemaOf(path), schemaOf(current));
  EXPECT_EQ(value(path, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), manager->ExeVersion);
  QMap<QString, int> after = rowCounts(path);
  EXPECT_EQ(after.take("LOKRING_RECAP"), 0);
  EXPECT_EQ(after, before);

  // Fill B: the piping flag of calculated groupings with lines and a known unit.
  struct Flag {
    int group;
    QVariant flag;
  } flags[] = {{1, 0}, {2, 1}, {3, 1}, {4, QVariant()}, {5, QVariant()}, {6, QVariant()}};
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.group);
    const QVariant v = value(path, QString("SELECT GR_OU_CANT_USE_L_H_CF FROM GROUPS WHERE GR_ID = %1").arg(f.group));
    EXPECT_EQ(v.isNull(), f.flag.isNull());
    if (!f.flag.isNull()) {
      EXPECT_EQ(v.toInt(), f.flag.toInt());
    }
  }
  // Fill C: the company's country from its distributor.
  EXPECT_EQ(value(path, "SELECT CU_CODE FROM COMPANY WHERE CO_ID = 1").toString(), "Cote d'Ivoire");
  EXPECT_TRUE(value(path, "SELECT CU_CODE FROM COMPANY WHERE CO_ID = 2").isNull());
  EXPECT_TRUE(value(path, "SELECT CU_CODE FROM COMPANY WHERE CO_ID = 3").isNull());
  // Unit codes of the load calculation, in both tables.
  EXPECT_EQ(value(path, "SELECT LIST(C3_CODE || '=' || C3_UNIT, ' ') FROM (SELECT * FROM LOAD_CALCULATION_3 ORDER BY C3_CODE)")
                .toString(),
            "CUBE=mcube EMPTY=nounit NULL=nounit OTHER=kg SQUARE=msquare WATT=watt");
  EXPECT_EQ(value(path, "SELECT LIST(R3_CODE || '=' || R3_UNIT, ' ') FROM (SELECT * FROM LOAD_CALCULATION_3_ROOM ORDER BY R3_CODE)")
                .toString(),
            "EMPTY=nounit SQUARE=msquare WATT=watt");
  // Combination groups of the packaged lines, drawing defaults, new not-null column.
  EXPECT_EQ(value(path, "SELECT LIST(IS_ID || '=' || COALESCE(IS_COMBINATION_GROUP, -1), ' ') FROM "
                        "(SELECT * FROM INDOOR_UNIT_SELECTION WHERE IS_ID <= 3 ORDER BY IS_ID)")
                .toString(),
            "1=0 2=0 3=-1");
  EXPECT_EQ(value(path, "SELECT DR_USE_LOKRING || DR_CONNECTOR_TYPE || DR_OU_FLARE || DR_IU_FLARE || DR_REPLACE_INCH "
                        "FROM DRAWING WHERE DR_ID = 1")
                .toString(),
            "00110");
  EXPECT_EQ(value(path, "SELECT SE_QUOTATION_BY_GROUP FROM SELECTION WHERE SE_ID = 1").toInt(), 0);
  // Outdoor-unit items lose their piping length; the others keep it.
  EXPECT_EQ(value(path, "SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = 1").toDouble(), 0);
  EXPECT_EQ(value(path, "SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = 2").toDouble(), 7);
  // The new table's key comes from its generator.
  QString error;
  ASSERT_TRUE(ibx::RunScript(path, "INSERT INTO LOKRING_RECAP (DI_ID, DR_ID, LR_LINE) VALUES (1, 1, 1); COMMIT;", &error))
      << error.toStdString();
  EXPECT_EQ(value(path, "SELECT LR_ID FROM LOKRING_RECAP").toInt(), 1);
}

TEST_F(UpgradeTest, AFileOlderThanTheAvailableHorsePowerGetsItFromItsConnectionRate) {
  // The older exchange format set back before the first step: no available horse power and no
  // manual switch setting yet.
  const QString path = CreateUserEmpty10("OLDER.QPR");
  const QString current = CreateUserEmpty("CURRENT.QPR");
  ASSERT_FALSE(HasFailure());
  const char* older = "001000.000000.000000.000017";
  QString error;
  ASSERT_TRUE(ibx::RunScript(path,
                             QByteArray("ALTER TABLE GROUPS DROP GR_OU_AVAILABLE_HP; ALTER TABLE DIP_SWITCH DROP DW_MANUAL_SETTING; "
                                        "COMMIT; UPDATE PARAMETERS SET PA_SHORT_NAME = '") +
                                 older + "' WHERE PA_CODE = 'version'; COMMIT;",
                             &error))
      << error.toStdString();
  withRows(path);
  ASSERT_NE(schemaOf(path), schemaOf(current));

  Connect(dm->IBDatabase_User, path);
  dm->UpgradeUserDatabase(dm->IBDatabase_User, older);
  dm->IBDatabase_User->Close();
  EXPECT_EQ(schemaOf(path), schemaOf(current));

  // Fill A: the outdoor unit's 20 HP less the share its connection rate uses, out of 130.
  struct Available {
    int group;
    QVariant horsePower;  // null: left empty
    const char* why;
  } cases[] = {
      {1, 10.0, "rate 65: half the maximum"},
      {2, 0.0, "rate 130: nothing left"},
      {3, 20.0 * (1 - 100.0 / 130), "rate 100"},
      {4, QVariant(), "not calculated"},
      {5, QVariant(), "a unit the catalogue does not hold"},
      {6, 20.0 * (1 - 100.0 / 130), "no line: still filled"},
  };
  for (const Available& c : cases) {
    SCOPED_TRACE(c.why);
    const QVariant v = value(path, QString("SELECT GR_OU_AVAILABLE_HP FROM GROUPS WHERE GR_ID = %1").arg(c.group));
    ASSERT_EQ(v.isNull(), c.horsePower.isNull());
    if (!v.isNull()) {
      EXPECT_NEAR(v.toDouble(), c.horsePower.toDouble(), 1e-9);
    }
  }
  // Fills B and C ran after it, from the same older file.
  EXPECT_EQ(value(path, "SELECT GR_OU_CANT_USE_L_H_CF FROM GROUPS WHERE GR_ID = 2").toInt(), 1);
  EXPECT_EQ(value(path, "SELECT CU_CODE FROM COMPANY WHERE CO_ID = 1").toString(), "Cote d'Ivoire");
  EXPECT_EQ(value(path, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), manager->ExeVersion);

  // Run again on the upgraded file from the older version: a filled value is never written again.
  ASSERT_TRUE(ibx::RunScript(path, "UPDATE GROUPS SET GR_OU_AVAILABLE_HP = 7 WHERE GR_ID = 1; COMMIT;", &error));
  Connect(dm->IBDatabase_User, path);
  dm->UpgradeUserDatabase(dm->IBDatabase_User, older);
  dm->IBDatabase_User->Close();
  EXPECT_EQ(value(path, "SELECT GR_OU_AVAILABLE_HP FROM GROUPS WHERE GR_ID = 1").toDouble(), 7);
}

TEST_F(UpgradeTest, MissingVersionRunsEveryStepAndFailuresOnlyGoToTheLog) {
  // The current schema without its version row: every change is already there, so the
  // statements that change data do not run again.
  const QString path = withRows(CreateUserEmpty("NOVERSION.QPR"));
  QString error;
  ASSERT_TRUE(ibx::RunScript(path, "DELETE FROM PARAMETERS WHERE PA_CODE = 'version'; COMMIT;", &error));
  const QStringList schemaBefore = schemaOf(path);
  const QMap<QString, int> before = rowCounts(path);

  QTemporaryDir logDir;
  AA_Log().SetFileName(logDir.filePath("Quarvelon.log"));
  Connect(dm->IBDatabase_User, path);
  dm->UpgradeUserDatabase(dm->IBDatabase_User, "");
  AA_Log().SetFileName(QString());
  dm->IBDatabase_User->Close();

  EXPECT_EQ(manager->UserDatabaseVersion, manager->ExeVersion);
  EXPECT_EQ(value(path, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), manager->ExeVersion);
  EXPECT_EQ(schemaOf(path), schemaBefore);
  QMap<QString, int> after = rowCounts(path);
  after["PARAMETERS"] -= 1;  // the version row
  EXPECT_EQ(after, before);

  QFile log(logDir.filePath("Quarvelon.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("statement skipped: ALTER TABLE GROUPS ADD GR_OU_AVAILABLE_HP D_NUM"));

  EXPECT_TRUE(text.contains("already applied, not run again: UPDATE DRAWING_ITEMS SET DI_PIPING_LENGTH = 0"));
  // No fill and no step 7 on data already in the new form.
  EXPECT_TRUE(value(path, "SELECT MAX(GR_OU_AVAILABLE_HP) FROM GROUPS").isNull());
  EXPECT_EQ(value(path, "SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = 1").toDouble(), 12);
  EXPECT_EQ(value(path, "SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = 2").toDouble(), 7);
}

TEST_F(UpgradeTest, StoredVersionDecidesWhichStepsRun) {
  struct Case {
    const char* name;
    QString stored;
    const char* wattUnit;  // step 12 renames W to watt
    QString versionAfter;
    // The version row written again: a synchronous write that a start at the program's own
    // version does not need.
    bool rowWritten;
  } cases[] = {
      {"just before the unit renaming", "001000.000200.000000.000008", "watt", manager->ExeVersion, true},
      {"at the unit renaming", "001000.000200.000000.000009", "W", manager->ExeVersion, true},
      {"the program's own", manager->ExeVersion, "W", manager->ExeVersion, false},
      // Never set back: the next upgrade would run steps again on data in their new form.
      {"a newer program's", "999000.000000.000000.000000", "W", "999000.000000.000000.000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::CoreServicesStub services;
    const QString path = withRows(CreateUserEmpty10(QString("V%1.QPR").arg(c.name).replace(' ', '_')));
    QString error;
    ASSERT_TRUE(ibx::RunScript(path, "UPDATE PARAMETERS SET PA_SHORT_NAME = '" + c.stored.toUtf8() +
                                         "' WHERE PA_CODE = 'version'; COMMIT;", &error));
    const QString rowVersion = "SELECT RDB$RECORD_VERSION FROM PARAMETERS WHERE PA_CODE = 'version'";
    const QVariant writtenBy = value(path, rowVersion);
    Connect(dm->IBDatabase_User, path);
    dm->UpgradeUserDatabase(dm->IBDatabase_User, c.stored);
    dm->IBDatabase_User->Close();
    EXPECT_EQ(value(path, rowVersion) != writtenBy, c.rowWritten);
    EXPECT_EQ(value(path, "SELECT C3_UNIT FROM LOAD_CALCULATION_3 WHERE C3_CODE = 'WATT'").toString(), c.wattUnit);
    EXPECT_EQ(value(path, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), c.versionAfter);
    EXPECT_EQ(value(path, "SELECT COUNT(*) FROM PARAMETERS WHERE PA_CODE = 'version'").toInt(), 1);
    EXPECT_EQ(manager->UserDatabaseVersion, c.versionAfter);
    // Only a newer database is worth a word to the user.
    EXPECT_EQ(services.Informations.size(), c.versionAfter == manager->ExeVersion ? 0 : 1);
    if (!services.Informations.isEmpty()) {
      EXPECT_TRUE(services.Informations[0].contains("999000.000000.000000.000000")) << services.Informations[0].toStdString();
    }
  }
}

// Every value of every row, table by table.
QMap<QString, QList<QStringList>> contentOf(const QString& path) {
  TIBDatabase db;
  TIBTransaction tr(&db);
  db.SetDefaultTransaction(&tr);
  qvtest::AppDbTest::Connect(&db, path);
  QMap<QString, QList<QStringList>> content;
  for (const QString& table :
       column(&db, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"))
    for (const QString& row : column(&db, "SELECT * FROM " + table)) content[table] << row.split('|');
  tr.Commit();
  for (auto& rows : content) std::sort(rows.begin(), rows.end());
  return content;
}

TEST_F(UpgradeTest, AVersionRowSetBackChangesNoRowAndNoValue) {
  // Data in the current form: press-fitted piece lines 4 to 6, an outdoor-unit item's piping
  // length, and nulls and units the old data steps would fill or rename.
  struct Case {
    const char* name;
    const char* setBack;  // SQL that sets the version row back
    QString stored;
  } cases[] = {
      {"by the oldest program", "UPDATE PARAMETERS SET PA_SHORT_NAME = '001000.000000.000000.000010' WHERE PA_CODE = 'version'",
       "001000.000000.000000.000010"},
      {"by the older exchange format", "UPDATE PARAMETERS SET PA_SHORT_NAME = '001000.000000.000000.000033' WHERE PA_CODE = 'version'",
       kFormat10Version},
      {"before the press-fitted pieces", "UPDATE PARAMETERS SET PA_SHORT_NAME = '006000.000100.000000.000008' WHERE PA_CODE = 'version'",
       "006000.000100.000000.000008"},
      {"lost", "DELETE FROM PARAMETERS WHERE PA_CODE = 'version'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = withRows(CreateUserEmpty(QString("SETBACK_%1.QPR").arg(c.name).replace(' ', '_')));
    QString error;
    ASSERT_TRUE(ibx::RunScript(path,
                               "INSERT INTO LOKRING_RECAP (DI_ID, DR_ID, LR_LINE, LR_CODE) VALUES (1, 1, 4, 'A');"
                               "INSERT INTO LOKRING_RECAP (DI_ID, DR_ID, LR_LINE, LR_CODE) VALUES (1, 1, 5, 'B');"
                               "INSERT INTO LOKRING_RECAP (DI_ID, DR_ID, LR_LINE, LR_CODE) VALUES (2, 1, 6, 'C');"
                               "UPDATE DRAWING SET DR_USE_LOKRING = 1, DR_CONNECTOR_TYPE = 2 WHERE DR_ID = 1;"
                               "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME) VALUES (2, 2, 'No press-fitted choice yet');"
                               "COMMIT;",
                               &error))
        << error.toStdString();
    const auto before = contentOf(path);
    ASSERT_TRUE(ibx::RunScript(path, QByteArray(c.setBack) + "; COMMIT;", &error)) << error.toStdString();
    Connect(dm->IBDatabase_User, path);
    dm->UpgradeUserDatabase(dm->IBDatabase_User, c.stored);
    dm->IBDatabase_User->Close();
    auto after = contentOf(path);
    EXPECT_EQ(after, before);
    EXPECT_EQ(value(path, "SELECT COUNT(*) FROM LOKRING_RECAP").toInt(), 3);
    EXPECT_EQ(value(path, "SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = 1").toDouble(), 12);
  }
}

TEST_F(UpgradeTest, ProgramVersionIsTheSchemaVersionOfNewDatabases) {
  const QString path = CreateUserEmpty("FRESH.QPR");
  EXPECT_EQ(value(path, "SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'").toString(), manager->ExeVersion);
}

}  // namespace
