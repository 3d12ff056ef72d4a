// The in-place translation of the reference texts against the catalogue's database.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/uTranslation.h"
#include "tests/app_reference/ReferenceFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace {

class TranslationTest : public qvtest::ReferenceTest {
 protected:
  void SetUp() override {
    ReferenceTest::SetUp();
    shown.clear();
    savedWorkingDir = manager->WorkingDir;
    manager->WorkingDir = DataDir() + "work/";
    QDir().mkpath(manager->WorkingDir);
    QFile::remove(logFile());
  }
  void TearDown() override {
    manager->WorkingDir = savedWorkingDir;
    ReferenceTest::TearDown();
  }
  QString logFile() const { return manager->WorkingDir + "Quarvelon.log"; }
  QString log() const {
    QFile f(logFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // The catalogue's reads below are many statements at one moment (a row set per table, a position
  // per translated column): one connection reads them, in one transaction, committed data only.
  using Reader = CommittedReader;
  // Every row of every table, in storage order, by table name.
  QMap<QString, QList<QVariantList>> Snapshot(const QStringList& tables) {
    Reader reader(referencePath);
    return Snapshot(reader, tables);
  }
  static QMap<QString, QList<QVariantList>> Snapshot(Reader& reader, const QStringList& tables) {
    QMap<QString, QList<QVariantList>> all;
    for (const QString& t : tables) all[t] = reader.Rows("SELECT * FROM " + t + " ORDER BY RDB$DB_KEY");
    return all;
  }
  QStringList ListedTables() {
    QStringList tables;
    for (const auto& r : Rows("SELECT DISTINCT TRIM(TT_TABLE_NAME) FROM TRANSLATION_TABLE")) tables << r[0].toString();
    return tables;
  }
  static QList<QPair<QString, QString>> Listed(Reader& reader) {
    QList<QPair<QString, QString>> listed;
    for (const auto& r : reader.Rows("SELECT TRIM(TT_TABLE_NAME), TRIM(TT_TABLE_FIELDS) FROM TRANSLATION_TABLE"))
      listed.append({r[0].toString(), r[1].toString()});
    return listed;
  }
  static int ColumnIndex(Reader& reader, const QString& table, const QString& column) {
    const auto r = reader.Rows(QString("SELECT RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1' "
                                       "AND RDB$FIELD_NAME = '%2'")
                                   .arg(table, column));
    return r.isEmpty() ? -1 : r[0][0].toInt();
  }
  // The expected texts are thousands of look-ups: one connection reads them all, opened once the
  // translation has ended.
  // What a text becomes: the target text of the lowest label code whose text it is.
  QVariant Expected(Reader& reader, const QVariant& value, const QString& target) {
    if (value.isNull()) return value;
    // The catalogue repeats its texts over thousands of rows: each is looked up once.
    const QString key = target + '\n' + value.toString();
    auto known = expected_.constFind(key);
    if (known == expected_.cend()) known = expected_.insert(key, ExpectedText(reader, value, target));
    return known.value();
  }
  QHash<QString, QVariant> expected_;
  QVariant ExpectedText(Reader& reader, const QVariant& value, const QString& target) {
    QString v = value.toString();
    const auto code =
        reader.Rows("SELECT MIN(TR_LABEL_CODE) FROM TRANSLATION WHERE TR_LABEL = '" + v.replace("'", "''") + "'");
    if (code[0][0].isNull()) return value;
    const auto label =
        reader.Rows(QString("SELECT TR_LABEL FROM TRANSLATION WHERE TR_LABEL_CODE = %1 AND TL_LANGUAGE_CODE = '%2'")
                        .arg(code[0][0].toInt())
                        .arg(target));
    if (label.isEmpty() || label[0][0].isNull() || label[0][0].toString().isEmpty()) return value;
    return label[0][0];
  }
  // Checks that only the listed columns changed, each into its expected text.
  void ExpectTranslated(const QMap<QString, QList<QVariantList>>& before, const QString& target,
                        const QSet<QString>& skipped = {}) {
    Reader reader(referencePath);
    const auto after = Snapshot(reader, before.keys());
    QMap<QString, QSet<int>> translated;
    for (const auto& [t, c] : Listed(reader))
      if (!skipped.contains(t + "." + c)) translated[t].insert(ColumnIndex(reader, t, c));
    int changes = 0;
    for (const QString& t : before.keys()) {
      // Taken once: a constant map's [] hands out a copy of the whole table.
      const QList<QVariantList> was = before.value(t), is = after.value(t);
      const QSet<int> columns = translated.value(t);
      ASSERT_EQ(is.size(), was.size()) << t.toStdString();
      for (int r = 0; r < was.size(); ++r)
        for (int c = 0; c < was[r].size(); ++c) {
          const QVariant old = was[r][c];
          const QVariant expected = columns.contains(c) ? Expected(reader, old, target) : old;
          EXPECT_EQ(is[r][c], expected) << t.toStdString() << " row " << r << " column " << c;
          if (is[r][c] != old) ++changes;
        }
    }
    EXPECT_GT(changes, 0);
  }
  QVariantList LanguageRow() {
    const auto r = Rows("SELECT TP_STRING_1, TP_INTEGER_1 FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'");
    return r.isEmpty() ? QVariantList() : r[0];
  }

  qvtest::CoreServicesStub services;
  QStringList& shown = services.Informations;
  QString savedWorkingDir;
};

TEST_F(TranslationTest, IntoFrenchThenFromFrenchIntoGerman) {
  const QStringList tables = ListedTables() + QStringList{"TECHNOLOGY_CATEGORY", "OUTDOOR_UNIT"};
  ASSERT_GE(ListedTables().size(), 3);
  auto before = Snapshot(tables);
  EXPECT_EQ(TranslateReferenceDatabase("FR"), 1);
  ExpectTranslated(before, "FR");
  EXPECT_EQ(LanguageRow(), (QVariantList{"FR", 0}));
  // A text holding a quote is written and later found again.
  EXPECT_EQ(Rows("SELECT TU_TYPE_OF_USER FROM TYPE_OF_USER WHERE TU_CODE = 'DESIGNER'")[0][0].toString(),
            "Bureau d'études");
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Germany'")[0][0].toString(), "Allemagne");

  before = Snapshot(tables);
  EXPECT_EQ(TranslateReferenceDatabase("DE"), 1);
  ExpectTranslated(before, "DE");
  EXPECT_EQ(LanguageRow(), (QVariantList{"DE", 0}));
  EXPECT_EQ(Rows("SELECT TU_TYPE_OF_USER FROM TYPE_OF_USER WHERE TU_CODE = 'DESIGNER'")[0][0].toString(), "Planungsbüro");
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Germany'")[0][0].toString(), "Deutschland");
  EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();

  // Memory follows after a reload.
  LoadReference();
  EXPECT_EQ(ref->kbmMemTable_Country->Lookup("CU_CODE", "Germany", "CU_COUNTRY").toString(), "Deutschland");
}

// The catalogue translated into French, then German: the product lines' names and the outdoor
// units' descriptions that name them keep their model codes and trade names and lose every
// English descriptive word.
TEST_F(TranslationTest, RangeNamesAndUnitDescriptionsHoldNoEnglishWord) {
  static const QRegularExpression english(
      "\\b(pipe|heat|recovery|control|ducted|centrifugal|room|air|twin|range|outdoor|unit|HP|silent|series|market)\\b",
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  const struct {
    const char* language;
    QStringList expected;  // VRF2PKVL and VRF3PKDM short names, VRF2PKVL long name, VRO-8KVL2's description
  } cases[] = {
      {"FR", {"Tessaly KVL 2 tubes", "Tessaly KDM récupération de chaleur", "Gamme Tessaly KVL 2 tubes",
              "Unité extérieure Tessaly KVL 2 tubes 8 CV"}},
      {"DE", {"Tessaly KVL 2-Leiter", "Tessaly KDM Wärmerückgewinnung", "Baureihe Tessaly KVL 2-Leiter",
              "Außengerät Tessaly KVL 2-Leiter 8 PS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(TranslateReferenceDatabase(c.language), 1);
    QStringList found;
    for (const auto& r : Rows("SELECT TC_CODE, TC_SHORT_NAME, TC_LONG_NAME FROM TECHNOLOGY_CATEGORY "
                              "UNION ALL SELECT OU_CODE, OU_DESCRIPTION, '' FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL"))
      for (int i = 1; i <= 2; ++i)
        if (english.match(r[i].toString()).hasMatch()) found << r[0].toString() + ": " + r[i].toString();
    EXPECT_EQ(found.join("\n").toStdString(), "");
    const QString name = "SELECT TC_SHORT_NAME FROM TECHNOLOGY_CATEGORY WHERE TC_CODE = ";
    EXPECT_EQ(QStringList({Rows(name + "'VRF2PKVL'")[0][0].toString(), Rows(name + "'VRF3PKDM'")[0][0].toString(),
                           Rows("SELECT TC_LONG_NAME FROM TECHNOLOGY_CATEGORY WHERE TC_CODE = 'VRF2PKVL'")[0][0].toString(),
                           Rows("SELECT OU_DESCRIPTION FROM OUTDOOR_UNIT WHERE OU_CODE = 'VRO-8KVL2'")[0][0].toString()}),
              c.expected);
  }
  // Two units of one line and power keep what tells them apart.
  EXPECT_NE(Rows("SELECT OU_DESCRIPTION FROM OUTDOOR_UNIT WHERE OU_CODE = 'VRO-10KVLS2'")[0][0],
            Rows("SELECT OU_DESCRIPTION FROM OUTDOOR_UNIT WHERE OU_CODE = 'VRO-10KVL2'")[0][0]);
}

TEST_F(TranslationTest, SameLanguageChangesNothing) {
  const auto before = Snapshot(ListedTables());
  for (const char* code : {"EN", "ENG"}) {  // a longer code is cut to the recorded one's length
    EXPECT_EQ(TranslateReferenceDatabase(code), 1) << code;
    EXPECT_EQ(Snapshot(ListedTables()), before);
    EXPECT_EQ(LanguageRow(), (QVariantList{"EN", 0}));
  }
}

TEST_F(TranslationTest, WithoutALanguageRowTheTextsAreEnglishAndTheRowIsAdded) {
  Exec({"DELETE FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'"});
  EXPECT_TRUE(TranslateReferenceIfNeeded("FR"));
  const auto r = Rows("SELECT TP_SHORT_NAME, TP_LONG_NAME, TP_STRING_1 FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0], (QVariantList{"LANGUAGE", "LANGUAGE", "FR"}));
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Spain'")[0][0].toString(), "Espagne");
}

TEST_F(TranslationTest, ARecordedRunningTranslationIsLeftAlone) {
  Exec({"UPDATE TRANSLATION_PARAMETERS SET TP_INTEGER_1 = 1 WHERE TP_CODE = 'LNG'"});
  const auto before = Snapshot(ListedTables());
  EXPECT_FALSE(TranslateReferenceIfNeeded("FR"));
  EXPECT_EQ(Snapshot(ListedTables()), before);
  EXPECT_EQ(LanguageRow(), (QVariantList{"EN", 1}));
  // Once a caller sets the state back, it runs.
  SetTranslationState(0);
  EXPECT_TRUE(TranslateReferenceIfNeeded("FR"));
  EXPECT_EQ(LanguageRow(), (QVariantList{"FR", 0}));
}

TEST_F(TranslationTest, BrokenRowsAreSkippedAndLoggedAndChangeNothing) {
  Exec({"DELETE FROM TRANSLATION_TABLE",
        "INSERT INTO TRANSLATION_TABLE VALUES ('NO_SUCH_TABLE', 'CU_COUNTRY')",
        "INSERT INTO TRANSLATION_TABLE VALUES ('COUNTRY', 'NO_SUCH_COLUMN')",
        "INSERT INTO TRANSLATION_TABLE VALUES ('COUNTRY SET CU_CODE = ''X''; --', 'CU_COUNTRY')",
        "INSERT INTO TRANSLATION_TABLE VALUES ('COUNTRY', 'CU_COUNTRY = CU_CODE --')",
        "INSERT INTO TRANSLATION_TABLE VALUES ('RDB$RELATIONS', 'RDB$DESCRIPTION')"});
  const QStringList tables{"COUNTRY", "TYPE_OF_USER", "UNITS"};
  const auto before = Snapshot(tables);
  EXPECT_EQ(TranslateReferenceDatabase("FR"), 1);
  EXPECT_EQ(Snapshot(tables), before);
  EXPECT_EQ(log().count("row skipped"), 5) << log().toStdString();

  // Beside a good row, the broken ones do not stop it (as at the next start).
  dm->IBTransaction_Reference->Commit();
  Exec({"UPDATE TRANSLATION_PARAMETERS SET TP_STRING_1 = 'EN' WHERE TP_CODE = 'LNG'",
        "INSERT INTO TRANSLATION_TABLE VALUES ('country', 'cu_country')"});  // unquoted names are upper case
  EXPECT_EQ(TranslateReferenceDatabase("FR"), 1) << shown.join("\n").toStdString();
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Spain'")[0][0].toString(), "Espagne");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM COUNTRY WHERE CU_CODE = 'X'")[0][0].toInt(), 0);
}

TEST_F(TranslationTest, AValueThatDoesNotFitIsLoggedAndTheOthersGoOn) {
  const QString longText(60, 'x');  // CU_COUNTRY holds 50 characters
  Exec({"UPDATE TRANSLATION SET TR_LABEL = '" + longText + "' WHERE TR_LABEL_CODE = 6 AND TL_LANGUAGE_CODE = 'FR'"});
  EXPECT_EQ(TranslateReferenceDatabase("FR"), 1);
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Spain'")[0][0].toString(), "Spain");
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Italy'")[0][0].toString(), "Italie");
  // A log line: the time, a tab, the column's size, four blanks and the statement.
  const QRegularExpression line(QRegularExpression::anchoredPattern(
      "\\d\\d:\\d\\d:\\d\\d \\d\\d\\d\t" +
      QRegularExpression::escape("50    UPDATE \"COUNTRY\" SET \"CU_COUNTRY\" = '" + longText +
                                 "' WHERE \"CU_COUNTRY\" = 'Spain'")));
  const QStringList lines = log().split(u'\n');
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return line.match(l).hasMatch(); }))
      << log().toStdString();
  EXPECT_EQ(LanguageRow(), (QVariantList{"FR", 0}));
}

TEST_F(TranslationTest, AFailureLeavesTheDatabaseAsItWas) {
  // Recording the language fails after every text was rewritten.
  Exec({"ALTER TABLE TRANSLATION_PARAMETERS ADD CONSTRAINT CK_NOT_FR CHECK (TP_STRING_1 IS DISTINCT FROM 'FR')"});
  const auto before = Snapshot(ListedTables());
  EXPECT_EQ(TranslateReferenceDatabase("FR"), 255);
  EXPECT_EQ(Snapshot(ListedTables()), before);
  EXPECT_EQ(LanguageRow(), (QVariantList{"EN", 0}));
  ASSERT_EQ(shown.size(), 1);
  // The headline, then the cause the check's refusal stands for, not the engine's words.
  EXPECT_EQ(shown[0], "Error during translation. Database not translated.\nThe database refused a value: it is outside "
                      "the allowed values, too long, missing or already used.");
  // The database stays usable for another language.
  EXPECT_EQ(TranslateReferenceDatabase("DE"), 1);
  EXPECT_EQ(LanguageRow(), (QVariantList{"DE", 0}));
}

TEST_F(TranslationTest, TransTriggersAreOffWhileTranslatingAndOnAfterwards) {
  Exec({"CREATE EXCEPTION E_GUARD 'the texts are read-only'",
        "CREATE TRIGGER TRANS_COUNTRY_GUARD FOR COUNTRY ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN EXCEPTION E_GUARD; END"});
  EXPECT_EQ(TranslateReferenceDatabase("FR"), 1);
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Spain'")[0][0].toString(), "Espagne");
  EXPECT_EQ(Rows("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TRANS_COUNTRY_GUARD'")[0][0].toInt(),
            0);
  // Active again: an update outside the translation is refused.
  EXPECT_THROW(Exec({"UPDATE COUNTRY SET CU_COUNTRY = 'x'"}), std::exception);
  SetTranslationTriggers(false);
  EXPECT_EQ(Rows("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TRANS_COUNTRY_GUARD'")[0][0].toInt(),
            1);
  SetTranslationTriggers(true);
}

TEST_F(TranslationTest, ATranslationKilledPartWayIsCompletedAtTheNextStart) {
  Exec({"CREATE EXCEPTION E_GUARD 'the texts are read-only'",
        "CREATE TRIGGER TRANS_COUNTRY_GUARD FOR COUNTRY ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN EXCEPTION E_GUARD; END"});
  const QStringList tables = ListedTables();
  const auto before = Snapshot(tables);
  dm->IBDatabase_Reference->Close();  // the other process is the program that gets killed

  QProcess helper;
  helper.start(QV_TRANSLATION_HELPER, {referencePath, "FR", "12"});
  ASSERT_TRUE(helper.waitForStarted(10000));
  QElapsedTimer waited;
  waited.start();
  while (!helper.canReadLine() && waited.elapsed() < 60000) helper.waitForReadyRead(100);
  const QString line = QString::fromUtf8(helper.readLine()).trimmed();
  ASSERT_EQ(line, "STOPPED") << helper.readAllStandardError().toStdString();

  // Part-way: the state says a translation runs, the triggers are off, no text has changed yet.
  EXPECT_EQ(LanguageRow(), (QVariantList{"EN", 1}));
  EXPECT_EQ(Rows("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TRANS_COUNTRY_GUARD'")[0][0].toInt(), 1);
  EXPECT_EQ(Snapshot(tables), before);
  // While it runs, a start elsewhere leaves it alone.
  Connect(dm->IBDatabase_Reference, referencePath);
  EXPECT_FALSE(CompleteInterruptedTranslation("FR"));
  dm->IBTransaction_Reference->Commit();
  EXPECT_EQ(LanguageRow(), (QVariantList{"EN", 1}));

  helper.kill();
  ASSERT_TRUE(helper.waitForFinished(10000));

  // The next start completes it in the chosen language and switches the triggers on.
  EXPECT_TRUE(CompleteInterruptedTranslation("FR"));
  dm->IBTransaction_Reference->Commit();
  ExpectTranslated(before, "FR");
  EXPECT_EQ(LanguageRow(), (QVariantList{"FR", 0}));
  EXPECT_EQ(Rows("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TRANS_COUNTRY_GUARD'")[0][0].toInt(), 0);
  EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
  // Nothing left to complete.
  EXPECT_FALSE(CompleteInterruptedTranslation("FR"));
}

TEST_F(TranslationTest, LabelLookupInAnyLanguage) {
  Exec({"INSERT INTO TRANSLATION VALUES (9001, 'EN', 'No French text')",
        "INSERT INTO TRANSLATION VALUES (9001, 'FR', NULL)"});
  const struct {
    const char* text;
    const char* target;
    bool found;
    const char* expected;
  } cases[] = {
      {"Germany", "FR", true, "Allemagne"},
      {"Allemagne", "DE", true, "Deutschland"},  // recognised in whatever language it is written
      {"Design office", "FR", true, "Bureau d'études"},
      {"Bureau d'études", "DE", true, "Planungsbüro"},
      {"Nowhere", "FR", false, "Nowhere"},
      {"No French text", "FR", true, "No French text"},  // a null label keeps the text
      {"Germany", "XX", false, "Germany"},              // no row in that language
  };
  for (const auto& c : cases) {
    QString out;
    EXPECT_EQ(TranslateLabel(c.text, "EN", c.target, out), c.found) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST_F(TranslationTest, TablesAloneCommitWithoutRecordingTheLanguage) {
  EXPECT_TRUE(TranslateReferenceTables("EN", "FR"));
  EXPECT_EQ(Rows("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Spain'")[0][0].toString(), "Espagne");
  EXPECT_EQ(LanguageRow()[0].toString(), "EN");
}

}  // namespace
