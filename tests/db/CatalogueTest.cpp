// Consistency of the reference catalogue: every code a row names exists, every product line can
// be selected, every variable-refrigerant-flow unit has its factors, numbers kept as text read as
// numbers, and module look-ups by code prefix cannot hit an unrelated unit.
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

#include "tests/db/CatalogueFixture.h"

namespace {

// "x" is a number with "." or "," as decimal separator.
bool isNumber(const QString& text) {
  // The pattern is anchored at both ends and wants a digit before the decimal point, so "-5" and
  // "5.6" match, while "", ".5", "5." and "5.6 kW" do not. Being static, it is compiled on the
  // first call and reused for the many cells badNumbers passes in.
  static const QRegularExpression re("^-?\\d+(\\.\\d+)?$");
  // A copy is needed because replace() below changes the string in place. Trimming forgives blanks
  // around the number, not inside it.
  QString x = text.trimmed();
  // Commas become points before matching, so "5,6" is tested as "5.6". A text with both separators
  // ends up with two points: "1,234.5" becomes "1.234.5" and is refused.
  return re.match(x.replace(',', '.')).hasMatch();
}

// Per-line value texts: a default, then "/" bit ":" value items.
bool isValueForTechnology(const QString& text) {
  // Splitting an empty text still gives one empty item, so items[0] exists in any case and "" is
  // refused by isNumber rather than read out of range.
  const QStringList items = text.split('/');
  if (!isNumber(items[0])) return false;
  // The same eleven powers of two that EveryProductLineCanBeSelected expects in TC_SELECTION; a
  // new product line bit has to be added in both places. They are compared as text, so "0128" or "
  // 128" is not a bit.
  static const QSet<QString> bits = {"1", "2", "4", "8", "16", "32", "64", "128", "256", "512", "1024"};
  // Starts at 1 because items[0] is the default, which has no bit. For "5.6/128:5.3" the default
  // is "5.6" and the one item checked here is "128:5.3".
  for (int i = 1; i < items.size(); ++i) {
    const QStringList kv = items[i].split(':');
    // The size test must come first: it keeps kv[1] from being read for an item without ":". It
    // also refuses items with a second ":".
    if (kv.size() != 2 || !bits.contains(kv[0]) || !isNumber(kv[1])) return false;
  }
  return true;
}

// Limits: a number, or "/"-separated items each a number or "count:number" with rising counts.
bool isLimit(const QString& text) {
  // Starting below zero lets 0 be a valid first count.
  int lastCount = -1;
  for (const QString& item : text.split('/')) {
    const QStringList kv = item.split(':');
    if (kv.size() == 1) {
      if (!isNumber(kv[0])) return false;
      // A plain number has no count, so it takes no part in the order check and leaves lastCount
      // as it is. That is why "60/40" passes although its numbers fall.
      continue;
    }
    bool ok = false;
    const int count = kv[0].toInt(&ok);
    // toInt clears ok for text that is no whole number and for one too large for an int. Counts
    // must rise strictly, so a repeated count is refused too. In "17:165/1:120" the first item
    // sets lastCount to 17 and the second fails because 1 <= 17; in "1:120/17:165" the counts 1
    // and 17 pass. The limits after the counts may rise or fall freely.
    if (kv.size() != 2 || !ok || count <= lastCount || !isNumber(kv[1])) return false;
    lastCount = count;
  }
  return true;
}

// Uses TEST and not TEST_F, so it needs no database. It pins down the three text rules that
// badNumbers applies to whole columns; if one became too lenient, the catalogue test would go on
// passing with bad texts in it.
TEST(TextNumberRules, AcceptAndRefuse) {
  EXPECT_TRUE(isNumber("5,6"));
  EXPECT_FALSE(isNumber("5.6 kW"));
  EXPECT_TRUE(isValueForTechnology("5.6/128:5.3"));
  // The value 5.3 is fine, but 3 is not a single bit (it is 1 + 2), so the whole text is refused.
  EXPECT_FALSE(isValueForTechnology("5.6/3:5.3"));
  EXPECT_FALSE(isValueForTechnology(""));
  EXPECT_TRUE(isLimit("1:120/17:165"));
  EXPECT_TRUE(isLimit("60/40"));
  EXPECT_FALSE(isLimit("17:165/1:120"));
  EXPECT_FALSE(isLimit("abc"));
}

// One rule of the catalogue, written as a search for the rows that break it. An empty result means
// the rule holds.
struct Check {
  // Printed when the rule is broken, and also the key by which
  // ReferenceChecksCatchABrokenCatalogue finds the statement. It must be unique in kReferences,
  // and a change of wording has to be made in that test's cases as well.
  const char* what;
  // Offenders appends " ROWS 20" to this text, so it must be a query that can take that clause at
  // its end: no closing semicolon and no ROWS of its own.
  const char* sql;  // lists the rows that break the rule
};

// In SQL a null compared by NOT IN gives unknown, not true, so a row whose code is null is not
// listed: such a code may be left out. Where a code is required, the statement says so with IS
// NULL, as for the power supply of boxes and central controls. For the same reason a null among
// the values of a subquery would keep NOT IN from listing anything, so subqueries should read
// columns that are filled.
const Check kReferences[] = {
    {"IU_TC names a product line", "SELECT TC_CODE, IU_CODE FROM IU_TC WHERE TC_CODE <> 'VRF2P' AND TC_CODE NOT IN (SELECT TC_CODE FROM TECHNOLOGY_CATEGORY)"},
    {"IU_TC names an indoor unit", "SELECT TC_CODE, IU_CODE FROM IU_TC WHERE IU_CODE NOT IN (SELECT IU_CODE FROM INDOOR_UNIT)"},
    {"TC_IT names a line", "SELECT TC_CODE, IT_CODE FROM TC_IT WHERE TC_CODE NOT IN (SELECT TC_CODE FROM TECHNOLOGY_CATEGORY)"},
    {"TC_IT names a type", "SELECT TC_CODE, IT_CODE FROM TC_IT WHERE IT_CODE NOT IN (SELECT IT_CODE FROM INDOOR_UNIT_TYPE)"},
    {"an indoor unit's type is offered by each of its lines",
     "SELECT T.TC_CODE, U.IU_CODE FROM IU_TC T JOIN INDOOR_UNIT U ON U.IU_CODE = T.IU_CODE WHERE T.TC_CODE <> 'VRF2P' "
     "AND NOT EXISTS (SELECT 1 FROM TC_IT X WHERE X.TC_CODE = T.TC_CODE AND X.IT_CODE = U.IT_CODE)"},
    {"CH_TC names a line", "SELECT TC_CODE, CH_CODE FROM CH_TC WHERE TC_CODE NOT IN (SELECT TC_CODE FROM TECHNOLOGY_CATEGORY)"},
    {"CH_TC names a box", "SELECT TC_CODE, CH_CODE FROM CH_TC WHERE CH_CODE NOT IN (SELECT CH_CODE FROM CHBOX)"},
    {"boxes only on change-over lines", "SELECT C.TC_CODE FROM CH_TC C JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = C.TC_CODE WHERE T.TC_USE_CHBOX <> 1"},
    {"every change-over line has boxes", "SELECT TC_CODE FROM TECHNOLOGY_CATEGORY T WHERE TC_USE_CHBOX = 1 AND NOT EXISTS (SELECT 1 FROM CH_TC C WHERE C.TC_CODE = T.TC_CODE)"},
    {"IU_IR names a unit", "SELECT IU_CODE, IR_CODE FROM IU_IR WHERE IU_CODE NOT IN (SELECT IU_CODE FROM INDOOR_UNIT)"},
    {"IU_IR names an option", "SELECT IU_CODE, IR_CODE FROM IU_IR WHERE IR_CODE NOT IN (SELECT IR_CODE FROM INFRARED_RECEIVER_TYPE)"},
    {"RC_IT names a controller", "SELECT RC_CODE, IT_CODE FROM RC_IT WHERE RC_CODE NOT IN (SELECT RC_CODE FROM REMOTE_CONTROL_SWITCH)"},
    {"RC_IT names a type", "SELECT RC_CODE, IT_CODE FROM RC_IT WHERE IT_CODE NOT IN (SELECT IT_CODE FROM INDOOR_UNIT_TYPE)"},
    {"RC_IR names both", "SELECT RC_CODE, IR_CODE FROM RC_IR WHERE RC_CODE NOT IN (SELECT RC_CODE FROM REMOTE_CONTROL_SWITCH) OR IR_CODE NOT IN (SELECT IR_CODE FROM INFRARED_RECEIVER_TYPE)"},
    {"IT_DK names both", "SELECT IT_CODE, DK_CODE FROM IT_DK WHERE IT_CODE NOT IN (SELECT IT_CODE FROM INDOOR_UNIT_TYPE) OR DK_CODE NOT IN (SELECT DK_CODE FROM DRAVOLENTI_KIT)"},
    {"GASS_SS names central controls and gateways",
     "SELECT SS_CODE, GA_SS_CODE FROM GASS_SS WHERE SS_CODE NOT IN (SELECT SS_CODE FROM CENTRAL_STATION_SYSTEM WHERE SS_TYPE = 0) "
     "OR GA_SS_CODE NOT IN (SELECT SS_CODE FROM CENTRAL_STATION_SYSTEM WHERE SS_TYPE = 1)"},
    {"outdoor unit codes", "SELECT OU_CODE FROM OUTDOOR_UNIT O WHERE TC_CODE NOT IN (SELECT TC_CODE FROM TECHNOLOGY_CATEGORY) "
     "OR (O.OU_MODULE IS NULL AND (RE_CODE NOT IN (SELECT RE_CODE FROM REFRIGERANT) "
     "OR CO_CODE_POWER_SUPPLY NOT IN (SELECT CO_CODE FROM CONNEXION) OR CO_CODE_COMM_LINE NOT IN (SELECT CO_CODE FROM CONNEXION))) "
     "OR MK_CODE NOT IN (SELECT MK_CODE FROM MULTIKIT) "
     "OR OU_MODULE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL)"},
    {"module rows belong to a combined unit of their code",
     "SELECT M.OU_CODE FROM OUTDOOR_UNIT M WHERE M.OU_MODULE IS NOT NULL AND (M.OU_POSITION IS NULL OR NOT EXISTS "
     "(SELECT 1 FROM OUTDOOR_UNIT C WHERE C.OU_MODULE IS NULL AND C.OU_INTER_MODULE_KIT IS NOT NULL "
     "AND M.OU_CODE STARTING WITH C.OU_CODE || '-' AND C.TC_CODE = M.TC_CODE))"},
    {"indoor unit codes", "SELECT IU_CODE FROM INDOOR_UNIT WHERE IT_CODE NOT IN (SELECT IT_CODE FROM INDOOR_UNIT_TYPE) "
     "OR DK_CODE NOT IN (SELECT DK_CODE FROM DRAVOLENTI_KIT) OR RS_CODE NOT IN (SELECT RS_CODE FROM REMOTE_SENSOR) "
     "OR RE_CODE NOT IN (SELECT RE_CODE FROM REFRIGERANT)"},
    // A heat-exchanger type also holds units with a coil, which are piped like any indoor unit.
    {"heat exchangers have a heat-exchanger type", "SELECT U.IU_CODE FROM INDOOR_UNIT U JOIN INDOOR_UNIT_TYPE T ON T.IT_CODE = U.IT_CODE WHERE (U.IU_HEAT_EXCHANGER = 1 AND T.IT_HEAT_EXCHANGER <> 1) OR U.IU_DX_INTERFACE <> T.IT_DX_INTERFACE"},
    {"type connections", "SELECT IT_CODE FROM INDOOR_UNIT_TYPE WHERE CO_CODE_POWER_SUPPLY NOT IN (SELECT CO_CODE FROM CONNEXION) "
     "OR CO_CODE_COMM_LINE_CONN NOT IN (SELECT CO_CODE FROM CONNEXION) OR CO_CODE_REGULATION_CONN NOT IN (SELECT CO_CODE FROM CONNEXION) "
     "OR CO_CODE_DRAVOLENTI_KIT_CONN NOT IN (SELECT CO_CODE FROM CONNEXION) OR CO_CODE_REMOTE_SENSOR_CONN NOT IN (SELECT CO_CODE FROM CONNEXION)"},
    {"box, controller, timer and central control connections",
     "SELECT CH_CODE FROM CHBOX WHERE CO_CODE_POWER_SUPPLY IS NULL OR CO_CODE_POWER_SUPPLY NOT IN (SELECT CO_CODE FROM CONNEXION) OR MK_CODE NOT IN (SELECT MK_CODE FROM MULTIKIT) "
     "UNION ALL SELECT SS_CODE FROM CENTRAL_STATION_SYSTEM WHERE CO_CODE_POWER_SUPPLY IS NULL OR CO_CODE_POWER_SUPPLY NOT IN (SELECT CO_CODE FROM CONNEXION) "
     "UNION ALL SELECT RC_CODE FROM REMOTE_CONTROL_SWITCH WHERE CO_CODE_REGULATION NOT IN (SELECT CO_CODE FROM CONNEXION) "
     "UNION ALL SELECT TI_CODE FROM TIMER WHERE CO_CODE_REGULATION NOT IN (SELECT CO_CODE FROM CONNEXION)"},
    {"factor rows name an outdoor unit",
     "SELECT 'T', OU_CODE FROM CF_TEMPERATURE WHERE OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT) "
     "UNION ALL SELECT 'D', OU_CODE FROM CF_DEFROSTING WHERE OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT) "
     "UNION ALL SELECT 'L', OU_CODE FROM CF_LENGTH_AND_HEIGHT WHERE OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT) "
     "UNION ALL SELECT 'P', OU_CODE FROM CF_POWER WHERE OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT) OR CP_CH_MODE NOT IN (1, 2) "
     "UNION ALL SELECT 'R', OU_CODE FROM CF_REFRIGERANT_DIAMETER R WHERE OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT) "
     "OR RE_CODE NOT IN (SELECT RE_CODE FROM REFRIGERANT) OR CR_DIAMETER_MM NOT IN (SELECT MM FROM MM_INCH) "
     "OR RE_CODE <> (SELECT O.RE_CODE FROM OUTDOOR_UNIT O WHERE O.OU_CODE = R.OU_CODE)"},
    {"sensible factors name an indoor unit", "SELECT IU_CODE FROM CF_SENSIBLE WHERE IU_CODE NOT IN (SELECT IU_CODE FROM INDOOR_UNIT) OR CS_FAN_SPEED NOT IN (1, 2, 3)"},
    {"combination rows", "SELECT C.OU_CODE, C.IU_CODE FROM COMBINATION C WHERE NOT EXISTS (SELECT 1 FROM OUTDOOR_UNIT O "
     "WHERE O.OU_CODE = C.OU_CODE AND O.TC_CODE = C.TC_CODE AND O.OU_REF_STATE = 0) "
     "OR NOT EXISTS (SELECT 1 FROM IU_TC T WHERE T.TC_CODE = C.TC_CODE AND T.IU_CODE = C.IU_CODE) "
     "OR C.CB_IU_POWER_MODE NOT BETWEEN 0 AND 3 OR C.CB_NB_IU < 1 OR C.CB_NB_IU > C.CB_COMB "
     "OR (SELECT TC_SELECTION FROM TECHNOLOGY_CATEGORY T WHERE T.TC_CODE = C.TC_CODE) IN (1, 128, 1024)"},
    {"every packaged-line unit has combinations", "SELECT O.OU_CODE FROM OUTDOOR_UNIT O JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = O.TC_CODE "
     "WHERE T.TC_SELECTION NOT IN (1, 128, 1024) AND NOT EXISTS (SELECT 1 FROM COMBINATION C WHERE C.OU_CODE = O.OU_CODE)"},
    {"distributors' countries", "SELECT DI_CODE FROM DISTRIBUTOR WHERE CU_CODE NOT IN (SELECT CU_CODE FROM COUNTRY)"},
    {"load model parents and units",
     "SELECT C1_CODE, C2_CODE FROM LOAD_CALCULATION_2 L WHERE C1_CODE NOT IN (SELECT C1_CODE FROM LOAD_CALCULATION_1) "
     "UNION ALL SELECT C1_CODE, C3_CODE FROM LOAD_CALCULATION_3 L WHERE NOT EXISTS (SELECT 1 FROM LOAD_CALCULATION_2 P "
     "WHERE P.C1_CODE = L.C1_CODE AND P.C2_CODE = L.C2_CODE) OR UN_CODE NOT IN (SELECT UN_CODE FROM UNITS) "
     "UNION ALL SELECT C1_CODE, '' FROM LOAD_CALCULATION_1 L WHERE NOT EXISTS (SELECT 1 FROM LOAD_CALCULATION_2 C WHERE C.C1_CODE = L.C1_CODE) "
     "UNION ALL SELECT C1_CODE, C2_CODE FROM LOAD_CALCULATION_2 L WHERE NOT EXISTS (SELECT 1 FROM LOAD_CALCULATION_3 C "
     "WHERE C.C1_CODE = L.C1_CODE AND C.C2_CODE = L.C2_CODE)"},
    {"line documents for every line and language",
     "SELECT T.TC_CODE, L.TL_LANGUAGE_CODE FROM TECHNOLOGY_CATEGORY T CROSS JOIN TRANSLATION_LANGUAGE L WHERE NOT EXISTS "
     "(SELECT 1 FROM TECHNO_CAT_DOCUMENT D WHERE D.TC_CODE = T.TC_CODE AND D.TL_LANGUAGE_CODE = L.TL_LANGUAGE_CODE)"},
    {"translations in known languages", "SELECT TR_LABEL_CODE FROM TRANSLATION WHERE TL_LANGUAGE_CODE NOT IN (SELECT TL_LANGUAGE_CODE FROM TRANSLATION_LANGUAGE)"},
    {"every text has every language", "SELECT TR_LABEL_CODE FROM TRANSLATION GROUP BY TR_LABEL_CODE HAVING COUNT(*) <> (SELECT COUNT(*) FROM TRANSLATION_LANGUAGE)"},
    {"translated columns exist and hold no codes",
     "SELECT TT_TABLE_NAME, TT_TABLE_FIELDS FROM TRANSLATION_TABLE T WHERE TT_TABLE_FIELDS LIKE '%CODE%' OR NOT EXISTS "
     "(SELECT 1 FROM RDB$RELATION_FIELDS F WHERE TRIM(F.RDB$RELATION_NAME) = T.TT_TABLE_NAME AND TRIM(F.RDB$FIELD_NAME) = T.TT_TABLE_FIELDS)"},
};

// Runs the rules against the undamaged catalogue. That they can fail at all is shown by
// ReferenceChecksCatchABrokenCatalogue.
TEST_F(CatalogueTest, EveryReferencedCodeExists) {
  for (const Check& c : kReferences) {
    // EXPECT rather than ASSERT lets the loop go on, so one run reports all broken rules.
    // Offenders returns at most 20 rows per rule, so a long list may be cut off. The error text is
    // added on failure to tell a statement that did not run from one that found rows.
    EXPECT_EQ(Offenders(c.sql), QStringList()) << c.what << (db_->Error().isEmpty() ? "" : "\n" + db_->Error().toStdString());
  }
}

// A rule that can never list a row would pass EveryReferencedCodeExists whatever the data. Here a
// catalogue is damaged in one known way per case, and the rule meant for that damage must list
// something.
TEST_F(CatalogueTest, ReferenceChecksCatchABrokenCatalogue) {
  // The damage is a single statement that must itself run, so it has to respect the table's own
  // constraints. For example, renaming VRO-30KVL2-1 to VRO-31KVL2-1 leaves a module row that no
  // longer begins with "VRO-30KVL2-", so the rule about combined units must list it. Some rules
  // cover several faults and therefore appear in more than one case.
  const struct {
    const char* damage;
    // Must equal the "what" text of an entry in kReferences, letter for letter.
    const char* check;
  } cases[] = {
      {"INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('VRF2PKVL', 'NO-SUCH-UNIT')", "IU_TC names an indoor unit"},
      {"INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('NOLINE', 'QJX-2.0KVL3')", "IU_TC names a product line"},
      {"DELETE FROM TC_IT WHERE TC_CODE = 'KELDA_VRF' AND IT_CODE = 'KLD'", "an indoor unit's type is offered by each of its lines"},
      {"INSERT INTO CH_TC (TC_CODE, CH_CODE) VALUES ('VRF3PKDM', 'XB-99')", "CH_TC names a box"},
      {"UPDATE OUTDOOR_UNIT SET MK_CODE = 'RZ-9Y9' WHERE OU_CODE = 'VRO-10KVL2'", "outdoor unit codes"},
      {"UPDATE OUTDOOR_UNIT SET OU_MODULE = 'VRO-99KVL2' WHERE OU_CODE = 'VRO-30KVL2-1'", "outdoor unit codes"},
      {"UPDATE OUTDOOR_UNIT SET OU_CODE = 'VRO-31KVL2-1' WHERE OU_CODE = 'VRO-30KVL2-1'", "module rows belong to a combined unit of their code"},
      {"INSERT INTO CF_POWER (OU_CODE, CP_CH_MODE) VALUES ('VRO-99KVL2', 1)", "factor rows name an outdoor unit"},
      {"UPDATE CF_REFRIGERANT_DIAMETER SET RE_CODE = 'R32' WHERE OU_CODE = 'VRO-10KVL2'", "factor rows name an outdoor unit"},
      {"UPDATE COMBINATION SET IU_CODE = 'QJX-2.0KVL3' WHERE OU_CODE = 'QCO-4QJ1'", "combination rows"},
      {"DELETE FROM COMBINATION WHERE OU_CODE = 'KRO-6KR1'", "every packaged-line unit has combinations"},
      {"DELETE FROM TECHNO_CAT_DOCUMENT WHERE TC_CODE = 'QJ' AND TL_LANGUAGE_CODE = 'DE'", "line documents for every line and language"},
      {"INSERT INTO TRANSLATION_TABLE (TT_TABLE_NAME, TT_TABLE_FIELDS) VALUES ('OUTDOOR_UNIT', 'OU_CODE')", "translated columns exist and hold no codes"},
      {"DELETE FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'CodeEnd1'", "load model parents and units"},
  };
  // A reference database is requested anew in each round, so that a case shows the effect of its
  // own damage and not that of the cases before it. The separate file name keeps db_ out of it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    const QString path = CreateReferenceDatabase("BROKEN.GDB");
    QString sql;
    {
      // Lives in an inner block so that the connection is destroyed before the next round creates
      // BROKEN.GDB again.
      dbtest::Connection broken(path);
      // If the damage cannot be done, the check after it would prove nothing, so the test ends
      // here. ASSERT leaves the whole test function, and the remaining cases are then not run.
      ASSERT_TRUE(broken.Execute(c.damage)) << broken.Error().toStdString();
      for (const Check& check : kReferences) {
        // Goes through the whole table without stopping, so if two entries had the same text the
        // last one would be used.
        if (QString(check.what) == c.check) sql = check.sql;
      }
      // Catches a case whose text matches no entry, for instance after a rule was reworded, before
      // an empty statement is sent to the database.
      ASSERT_FALSE(sql.isEmpty()) << c.check;
      // Runs the bare statement without the row limit of Offenders, since it matters here that at
      // least one row comes back, not which.
      EXPECT_FALSE(broken.Query(sql).empty()) << c.check;
    }
  }
}

// The queries below look at the state of the units but, apart from the first, not at that of the
// line. A line whose TC_REF_STATE is not 0 therefore still needs units that are offered.
TEST_F(CatalogueTest, EveryProductLineCanBeSelected) {
  // Each bit of the selection has a line; each line (but the control-bus pseudo line, which has no
  // outdoor unit) offers outdoor units and indoor units.
  EXPECT_EQ(db_->Column("SELECT DISTINCT TC_SELECTION FROM TECHNOLOGY_CATEGORY WHERE TC_REF_STATE = 0 ORDER BY 1"),
            (QStringList{"1", "2", "4", "8", "16", "32", "64", "128", "256", "512", "1024"}));
  // Module rows are left out by OU_MODULE IS NULL: a line that had nothing but modules would have
  // no complete outdoor unit to choose.
  EXPECT_EQ(Offenders("SELECT TC_CODE FROM TECHNOLOGY_CATEGORY T WHERE TC_CODE <> 'TRELLIS' AND NOT EXISTS "
                      "(SELECT 1 FROM OUTDOOR_UNIT O WHERE O.TC_CODE = T.TC_CODE AND O.OU_REF_STATE = 0 AND O.OU_MODULE IS NULL)"),
            QStringList());
  // Goes from the line through IU_TC to the units. Heat exchangers do not count, so a line that
  // offers nothing else is listed.
  EXPECT_EQ(Offenders("SELECT TC_CODE FROM TECHNOLOGY_CATEGORY T WHERE NOT EXISTS (SELECT 1 FROM IU_TC I "
                      "JOIN INDOOR_UNIT U ON U.IU_CODE = I.IU_CODE WHERE I.TC_CODE = T.TC_CODE AND U.IU_REF_STATE = 0 "
                      "AND U.IU_HEAT_EXCHANGER = 0) AND TC_CODE <> 'TRELLIS'"),
            QStringList());
  // Variable-refrigerant-flow lines choose indoor units by type in rising power: several sizes per type.
  EXPECT_EQ(Offenders("SELECT I.TC_CODE, U.IT_CODE FROM IU_TC I JOIN INDOOR_UNIT U ON U.IU_CODE = I.IU_CODE "
                      "JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = I.TC_CODE WHERE T.TC_SELECTION = 1 AND T.TC_CODE <> 'TRELLIS' "
                      "AND U.IT_CODE IN ('QJX', 'QJXM', 'KNS2', 'KLD', 'ZQDM') GROUP BY 1, 2 HAVING COUNT(*) < 3"),
            QStringList());
}

// Guards names that are written out in code against being renamed or dropped in the catalogue.
// Whoever renames one of these codes in the data will be stopped here and has to change the places
// that compare it as well.
TEST_F(CatalogueTest, LiteralCodesTheProgramComparesExist) {
  // The codes must be spelled exactly as stored, since the look-up below is case-sensitive:
  // "coolOutdoortemp" has a capital O in the middle while "coolindoortemp" has none.
  const struct {
    const char* table;
    const char* column;
    QStringList codes;
  } literals[] = {
      {"COUNTRY", "CU_CODE", {"Germany", "Marocco", "Tunisia", "DOM-TOM"}},
      {"UNITS", "UN_CODE", {"nounit", "msquare", "mcube", "watt"}},
      {"INDOOR_UNIT_TYPE", "IT_CODE", {"VOR", "EXV", "QJX", "QJX1", "QJXM", "KNS1", "KNS2", "KLD", "KLDI", "ZQDM", "ZQD1",
                                       "ZQD3", "KMW1", "VUO", "VUM1", "VUM2", "VUB", "VUZ", "VUZ1"}},
      {"TECHNOLOGY_CATEGORY", "TC_CODE", {"VRF2PKVL", "VRF3PKDM", "VRF2PKVRT", "VRF3PKVRT", "VRF2PKVRTH", "VRF3PKVRTH",
                                          "VRF2PKZB", "TRELLIS", "WMB", "XOJ", "OXK", "KELDA", "MULTI", "MONO", "QJ",
                                          "DAVREL", "BRAVENTOL", "KELDA_VRF", "KORVALENTIS", "BRAVENTOLS", "WMB_VRF"}},
      {"CHBOX", "CH_CODE", {"XB-6.0R1", "XB-6.0R2", "XB-10.0R1", "XB-10.0R2"}},
      {"REMOTE_CONTROL_SWITCH", "RC_CODE", {"KBR-7", "KBR-8", "KBR-31", "KBR-32", "TLK-11", "TLK-12", "TLK-13", "TLK-14",
                                             "TLK-21", "TLK-31", "TLK-41", "QRN-WA", "QRN-WB"}},
      {"CENTRAL_STATION_SYSTEM", "SS_CODE", {"MVQ-5S", "QRN-G1", "GAVIT-S7", "GAVIT-M2", "NORVA-W9"}},
      {"TIMER", "TI_CODE", {"MVQ-5T"}},
      {"MM_INCH", "MM", {"12.7", "15.88", "19.05", "25.4", "28.6", "34.92", "38.1", "41.28"}},
      {"PARAMETERS", "PA_CODE", {"coolindoortemp", "coolOutdoortemp", "heatindoortemp", "heatOutdoortemp",
                                 "pipingmaxLength", "pipingmaxheight"}},
      {"TRANSLATION_PARAMETERS", "TP_CODE", {"LNG"}},
      {"TRANSLATION_LANGUAGE", "TL_LANGUAGE_CODE", {"EN", "FR", "DE"}},
  };
  for (const auto& l : literals) {
    // Reads the column once per table and tests all of its codes against that list. If the
    // statement gives no rows, each code of the group is reported as lacking.
    const QStringList present = db_->Column(QStringLiteral("SELECT %1 FROM %2").arg(l.column, l.table));
    for (const QString& code : l.codes) EXPECT_TRUE(present.contains(code)) << l.table << " lacks " << code.toStdString();
  }
  // Information types 1 to 10 of the option table.
  EXPECT_EQ(db_->Column("SELECT DISTINCT IR_TYPE FROM INFRARED_RECEIVER_TYPE ORDER BY 1").size(), 10);
  // Code fragments the engine looks for in unit codes.
  for (const char* fragment : {"KVL1", "KVLM", "KVLY", "KPWA", "KVRT1E", "KVL3E", "VUQ", "VUN"})
    EXPECT_FALSE(db_->Column(QStringLiteral("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_CODE CONTAINING '%1'").arg(fragment)).isEmpty()) << fragment;
  // The same for fragments in indoor unit codes. CONTAINING finds a fragment at any position and
  // ignores case, so this shows that some code holds the fragment but does not tell "KVL3Ek" from
  // "KVL3EK".
  for (const char* fragment : {"KVL3Ek", "KVLH", "KVL4", "KVL2M", "KVL3PE-1", "KVL3PE-2", "QJXM-2.0KVL3", "16.0", "20.0"})
    EXPECT_FALSE(db_->Column(QStringLiteral("SELECT IU_CODE FROM INDOOR_UNIT WHERE IU_CODE CONTAINING '%1'").arg(fragment)).isEmpty()) << fragment;
}

// Walks over each complete unit of the variable-flow lines and requires its rows in all four
// factor tables. Two queries over all units then check the course of the temperature factors and
// the piping factors.
TEST_F(CatalogueTest, VariableFlowOutdoorUnitsHaveTheirCorrectionFactors) {
  // Selections 1, 128 and 1024 are the lines that kReferences forbids to have COMBINATION rows.
  // Units are not filtered by state, so one that is no longer offered must keep its factors too.
  const QString vrf = "SELECT O.OU_CODE FROM OUTDOOR_UNIT O JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = O.TC_CODE "
                      "WHERE T.TC_SELECTION IN (1, 128, 1024) AND O.OU_MODULE IS NULL";
  const QStringList units = db_->Column(vrf);
  // With an empty list the loop below would check nothing and pass, so a minimum number of units
  // is required first.
  ASSERT_GE(units.size(), 30);
  for (const QString& ou : units) {
    SCOPED_TRACE(ou.toStdString());
    // CT_CH_MODE 1 is heating and 2 is cooling, as the pairing in
    // DesignDefaultsLieInsideEveryTemperatureGrid shows.
    for (int mode : {1, 2}) {
      // A full grid: every indoor temperature with every outdoor temperature of the unit and mode.
      const auto grid = db_->Query(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT CT_INDOOR_TEMPERATURE), "
                                                  "COUNT(DISTINCT CT_OUTDOOR_TEMPERATURE), MIN(CT_TEMPERATURE_CF) "
                                                  "FROM CF_TEMPERATURE WHERE OU_CODE = '%1' AND CT_CH_MODE = %2")
                                       .arg(ou)
                                       .arg(mode));
      // An aggregate without GROUP BY gives exactly one row even if no factor matches, so another
      // size means the statement did not run. It must be checked before grid[0] is read.
      ASSERT_EQ(grid.size(), 1u);
      // A unit without rows would pass the product test further down, as 0 = 0 * 0. These two
      // minimum counts are what catches it.
      EXPECT_GE(grid[0][1].toInt(), 2) << "mode " << mode;
      EXPECT_GE(grid[0][2].toInt(), 2) << "mode " << mode;
      // With 3 indoor and 5 outdoor temperatures there must be 15 rows: one missing pair leaves
      // 14, one pair entered twice makes 16.
      EXPECT_EQ(grid[0][0].toInt(), grid[0][1].toInt() * grid[0][2].toInt()) << "mode " << mode;
      // Testing the smallest factor covers all of them. A zero or negative factor would wipe out
      // or reverse the power it is applied to.
      EXPECT_GT(grid[0][3].toDouble(), 0.0);
    }
    // One defrosting row is not enough, while the piping factors below must be a single row per
    // unit: two would leave open which one applies.
    EXPECT_GE(db_->Column(QStringLiteral("SELECT CD_DEFROSTING_CF FROM CF_DEFROSTING WHERE OU_CODE = '%1'").arg(ou)).size(), 2);
    EXPECT_EQ(db_->Column(QStringLiteral("SELECT OU_CODE FROM CF_LENGTH_AND_HEIGHT WHERE OU_CODE = '%1'").arg(ou)).size(), 1);
    // The join keeps just the row for the unit's own liquid pipe. A unit with rows for other
    // diameters only gives 0, and a diameter entered twice gives 2.
    EXPECT_EQ(db_->Column(QStringLiteral("SELECT R.CR_DIAMETER_MM FROM CF_REFRIGERANT_DIAMETER R JOIN OUTDOOR_UNIT O "
                                         "ON O.OU_CODE = R.OU_CODE AND O.OU_LIQUID_PIPE_SIZE_MM = R.CR_DIAMETER_MM "
                                         "WHERE O.OU_CODE = '%1'").arg(ou)).size(), 1);
  }
  // Cooling falls as the outdoor temperature rises; heating rises with it.
  EXPECT_EQ(Offenders("SELECT A.OU_CODE, A.CT_CH_MODE FROM CF_TEMPERATURE A JOIN CF_TEMPERATURE B ON B.OU_CODE = A.OU_CODE "
                      "AND B.CT_CH_MODE = A.CT_CH_MODE AND B.CT_INDOOR_TEMPERATURE = A.CT_INDOOR_TEMPERATURE "
                      "AND B.CT_OUTDOOR_TEMPERATURE > A.CT_OUTDOOR_TEMPERATURE WHERE (A.CT_CH_MODE = 2 AND B.CT_TEMPERATURE_CF > A.CT_TEMPERATURE_CF) "
                      "OR (A.CT_CH_MODE = 1 AND B.CT_TEMPERATURE_CF < A.CT_TEMPERATURE_CF)"),
            QStringList());
  // The piping factor must stay positive up to the unit's length limit (L0 well above it) unless it is flat.
  EXPECT_EQ(Offenders("SELECT OU_CODE FROM CF_LENGTH_AND_HEIGHT WHERE CL_COOLING_POS_0 <> CL_COOLING_POS_100 AND "
                      "(CL_COOLING_POS_0 < 300 OR CL_HEATING_POS_0 < 300 OR CL_COOLING_NEG_0 < 300 OR CL_HEATING_NEG_0 < 300)"),
            QStringList());
}

// The design temperatures in PARAMETERS and the grids in CF_TEMPERATURE are separate data. This
// ties them together: moving a default or shortening a grid may not put the default outside it.
TEST_F(CatalogueTest, DesignDefaultsLieInsideEveryTemperatureGrid) {
  const auto defaults = db_->Query("SELECT PA_CODE, PA_NUMERIC_1 FROM PARAMETERS WHERE PA_NUMERIC_1 IS NOT NULL");
  QMap<QString, double> value;
  // Rows without a number are already left out by the query, so a parameter whose number is null
  // counts as missing in the test below and not as 0.
  for (const auto& row : defaults) value[row[0].toString()] = row[1].toDouble();
  const struct {
    int mode;
    const char* indoor;
    const char* outdoor;
  } sides[] = {{1, "heatindoortemp", "heatOutdoortemp"}, {2, "coolindoortemp", "coolOutdoortemp"}};
  for (const auto& s : sides) {
    // QMap's operator[] would silently insert 0.0 for a missing name, and the grids would then be
    // checked against 0 degrees. So the names are tested first.
    ASSERT_TRUE(value.contains(s.indoor) && value.contains(s.outdoor));
    // The bounds are inclusive: for a grid from -15 to 15 a default of 15 passes and one of 16
    // lists the unit. The %2 and %3 markers stand twice each, and arg() fills both places. Units
    // without any row in the mode form no group and are not listed here;
    // VariableFlowOutdoorUnitsHaveTheirCorrectionFactors looks for those.
    EXPECT_EQ(Offenders(QStringLiteral("SELECT OU_CODE FROM CF_TEMPERATURE WHERE CT_CH_MODE = %1 GROUP BY OU_CODE HAVING "
                                       "MIN(CT_INDOOR_TEMPERATURE) > %2 OR MAX(CT_INDOOR_TEMPERATURE) < %2 OR "
                                       "MIN(CT_OUTDOOR_TEMPERATURE) > %3 OR MAX(CT_OUTDOOR_TEMPERATURE) < %3")
                            .arg(s.mode)
                            .arg(value[s.indoor])
                            .arg(value[s.outdoor])),
              QStringList())
        << "mode " << s.mode;
  }
}

// Codes that are the prefix of an outdoor unit other than their own module rows ("a -> b").
// Module rows are found by "code begins with the combined unit's code".
QStringList prefixConflicts(dbtest::Connection& db) {
  // Maps an outdoor unit code to whether its row is a module, that is, has OU_MODULE filled. QMap
  // keeps its keys sorted, which gives the conflicts found among outdoor units a fixed order.
  QMap<QString, bool> isModule;
  for (const auto& r : db.Query("SELECT OU_CODE, OU_MODULE FROM OUTDOOR_UNIT")) isModule[r[0].toString()] = !r[1].isNull();
  // Outdoor unit codes come first and the other codes are appended, so conflicts are reported in
  // that order too. The comparison in NoCodeIsThePrefixOfAnUnrelatedOutdoorUnit relies on it.
  QStringList codes = isModule.keys();
  // Other codes that documents and switch banks look up beside outdoor units.
  for (const char* sql : {"SELECT IU_CODE FROM INDOOR_UNIT", "SELECT CH_CODE FROM CHBOX", "SELECT MK_CODE FROM MULTIKIT"})
    codes += db.Column(sql);
  QStringList conflicts;
  for (const QString& a : codes) {
    // The longer code b is taken from outdoor units alone, because these are what is searched by
    // prefix. The shorter code a may come from any of the tables.
    for (auto it = isModule.cbegin(); it != isModule.cend(); ++it) {
      const QString& b = it.key();
      if (a == b || !b.startsWith(a)) continue;
      // Allowed is a combined unit in front of a module row when the rest starts with "-":
      // VRO-30KVL2 and VRO-30KVL2-1 leave "-1". A module in front of another, as X-1 before X-10,
      // is still a conflict because a is itself a module. The contains() test must stand before
      // isModule[a]: operator[] would insert a missing code into the map while it is being walked.
      const bool related = it.value() && isModule.contains(a) && !isModule[a] && b.mid(a.size()).startsWith('-');
      if (!related) conflicts << a + " -> " + b;
    }
  }
  return conflicts;
}

TEST_F(CatalogueTest, NoCodeIsThePrefixOfAnUnrelatedOutdoorUnit) {
  // Without this, an outdoor unit table that is empty or cannot be read would give no conflicts
  // and pass.
  EXPECT_GT(db_->Column("SELECT OU_CODE FROM OUTDOOR_UNIT").size(), 50);
  EXPECT_EQ(prefixConflicts(*db_), QStringList());

  // A second catalogue shows that the search does find conflicts, so that the empty result above
  // means something.
  dbtest::Connection broken(CreateReferenceDatabase("BROKEN.GDB"));
  // Both codes are an existing code plus one character: an H after an outdoor unit and a 0 after a
  // box. The second proves that codes from other tables are compared too. OU_MODULE is not set, so
  // neither counts as a module row.
  for (const char* sql : {"INSERT INTO OUTDOOR_UNIT (OU_CODE, TC_CODE) VALUES ('VRO-10KVL2H', 'VRF2PKVL')",
                          "INSERT INTO OUTDOOR_UNIT (OU_CODE, TC_CODE) VALUES ('XB-6.0R10', 'VRF3PKDM')"})
    ASSERT_TRUE(broken.Execute(sql)) << broken.Error().toStdString();
  // The outdoor unit pair comes before the box pair because prefixConflicts goes through the
  // outdoor unit codes first.
  EXPECT_EQ(prefixConflicts(broken), (QStringList{"VRO-10KVL2 -> VRO-10KVL2H", "XB-6.0R1 -> XB-6.0R10"}));
}

// Text columns holding numbers whose text does not read as one, as 'table code column = text'.
QStringList badNumbers(dbtest::Connection& db) {
  QStringList bad;
  // One group holds columns of a table that follow the same text rule, so a table with several
  // kinds of text has several groups. A new numeric text column belongs in the group whose rule
  // fits it.
  const struct {
    const char* table;
    // Selected in front of the columns to name the offending row in the message. It need not be
    // unique: CF_REFRIGERANT_DIAMETER uses OU_CODE.
    const char* key;
    QStringList columns;
    // One of the three rules at the top: isNumber, isValueForTechnology or isLimit.
    bool (*valid)(const QString&);
  } groups[] = {
      {"INDOOR_UNIT", "IU_CODE", {"IU_NOMINAL_COOLING_CAPACITY", "IU_MINIMUM_COOLING_CAPACITY", "IU_MAXIMUM_COOLING_CAPACITY",
                                  "IU_NOMINAL_HEATING_CAPACITY", "IU_MINIMUM_HEATING_CAPACITY", "IU_MAXIMUM_HEATING_CAPACITY"},
       isValueForTechnology},
      {"INDOOR_UNIT", "IU_CODE", {"IU_HEIGHT", "IU_DEPTH", "IU_LENGTH", "IU_WEIGHT", "IU_LIQUID_PIPE_SIZE_MM",
                                  "IU_GAZ_PIPE_SIZE_MM", "IU_LIQUID_PIPE_SIZE_RULE_MM", "IU_DRAIN_PIPE_SIZE_MM",
                                  "IU_SND_LVL_PRES_HIGH", "IU_AIR_FLOW_HIGH"},
       isNumber},
      {"OUTDOOR_UNIT", "OU_CODE", {"OU_HEIGHT", "OU_DEPTH", "OU_LENGTH", "OU_WEIGHT", "OU_LIQUID_PIPE_SIZE_MM",
                                   "OU_GAZ_PIPE_SIZE_LP_MM", "OU_GAZ_PIPE_SIZE_HP_MM", "OU_DRAIN_PIPE_SIZE_MM",
                                   "OU_OIL_TRAP_HEIGHT", "OU_SOUND_LEVEL_PRESSURE", "OU_EER", "OU_COP"},
       isNumber},
      {"OUTDOOR_UNIT", "OU_CODE", {"OU_MAX_LEN_FROM_OU_TO_ALL_IU", "OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU", "OU_MAX_LEN_BTW_OU_AND_FAR_IU",
                                   "OU_MAX_LEN_BTW_OU_AND_FAR_MK", "OU_MAX_LEN_BTW_FIRST_MKIT_N_IU", "OU_MAX_LEN_BTW_MKIT_AND_IU",
                                   "OU_MAX_LEN_BTW_IU_SAME_CHBOX", "OU_MAX_LEN_BTW_IU_TWIN", "OU_MAX_LEN_BTW_IU_TRIPLE",
                                   "OU_MAX_LEN_BTW_IU_QUAD", "OU_MAX_HEIGHT_BTW_OU_AND_IU", "OU_MAX_HEIGHT_BTW_OU_UNDER_IU",
                                   "OU_MAX_HEIGHT_BTW_EACH_IU", "OU_MAX_HEIGHT_BTW_MK_AND_IU", "OU_MAX_HEIGHT_BTW_IU_SAME_CHBOX",
                                   "OU_BAL_RULE_FIRST_MK_IU_LEN", "OU_BAL_RULE_RATIO", "OU_BAL_RULE_MAX_LEN_F_L_IU",
                                   "OU_BAL_RULE_MAX_NB_BRANCH", "OU_MAX_LEN_BTW_MKIT_AND_IU_2HP"},
       isLimit},
      {"CHBOX", "CH_CODE", {"CH_LIQUID_SIZE_FROM_OU_MM", "CH_GAZ_SIZE_LP_FROM_OU_MM", "CH_GAZ_SIZE_HP_FROM_OU_MM",
                            "CH_LIQUID_PIPE_SIZE_TO_IU_MM", "CH_GAZ_PIPE_SIZE_LP_TO_IU_MM"},
       isNumber},
      {"CF_REFRIGERANT_DIAMETER", "OU_CODE", {"CR_DIAMETER_MM"}, isNumber},
      {"MM_INCH", "MM", {"MM"}, isNumber},
  };
  for (const auto& g : groups) {
    // The key becomes column 0 of the result and the checked columns follow in the order of
    // g.columns. For MM_INCH the same column is selected twice, as key and as value.
    const auto rows = db.Query(QStringLiteral("SELECT %1, %2 FROM %3").arg(g.key, g.columns.join(", "), g.table));
    // An empty table or a statement that fails, for instance on a misspelled column, has no texts
    // to refuse and would look correct. It is reported as an offender instead, with the database's
    // error.
    if (rows.empty()) bad << QStringLiteral("%1 has no rows: %2").arg(g.table, db.Error());
    for (const auto& row : rows) {
      for (int i = 0; i < g.columns.size(); ++i) {
        // Shifted by one because row[0] is the key: g.columns[0] is in row[1].
        const QVariant& v = row[i + 1];
        // Null means the figure is not given, which is allowed. An empty text is not null and goes
        // on to the rule, where it is refused.
        if (v.isNull()) continue;
        if (!g.valid(v.toString()))
          bad << QStringLiteral("%1 %2 %3 = '%4'").arg(g.table, row[0].toString(), g.columns[i], v.toString());
      }
    }
  }
  return bad;
}

// Checks the reference catalogue first and then a damaged one, so that both the acceptance and the
// refusal of badNumbers are covered on real columns.
TEST_F(CatalogueTest, NumbersStoredAsTextReadAsNumbers) {
  EXPECT_EQ(badNumbers(*db_), QStringList());
  // Pipe sizes in millimetres all have their inch form.
  EXPECT_EQ(Offenders("SELECT OU_CODE, OU_LIQUID_PIPE_SIZE_MM FROM OUTDOOR_UNIT WHERE OU_LIQUID_PIPE_SIZE_MM NOT IN (SELECT MM FROM MM_INCH) "
                      "OR OU_GAZ_PIPE_SIZE_LP_MM NOT IN (SELECT MM FROM MM_INCH) OR OU_GAZ_PIPE_SIZE_HP_MM NOT IN (SELECT MM FROM MM_INCH) "
                      "UNION ALL SELECT IU_CODE, IU_LIQUID_PIPE_SIZE_MM FROM INDOOR_UNIT WHERE IU_LIQUID_PIPE_SIZE_MM NOT IN (SELECT MM FROM MM_INCH) "
                      "OR IU_GAZ_PIPE_SIZE_MM NOT IN (SELECT MM FROM MM_INCH)"),
            QStringList());

  dbtest::Connection broken(CreateReferenceDatabase("BROKEN.GDB"));
  // One fault of each kind: a unit written behind the default, the bit 3 that belongs to no single
  // line, and counts that fall from 17 to 1. The first two go through isValueForTechnology, the
  // last through isLimit.
  for (const char* sql : {"UPDATE INDOOR_UNIT SET IU_NOMINAL_COOLING_CAPACITY = '5.6 kW' WHERE IU_CODE = 'QJX-2.0KVL3'",
                          "UPDATE INDOOR_UNIT SET IU_MAXIMUM_HEATING_CAPACITY = '7.9/3:7.5' WHERE IU_CODE = 'KNS2-2.5KVL3'",
                          "UPDATE OUTDOOR_UNIT SET OU_MAX_LEN_BTW_OU_AND_FAR_IU = '17:165/1:120' WHERE OU_CODE = 'VRO-20KVL2'"})
    ASSERT_TRUE(broken.Execute(sql)) << broken.Error().toStdString();
  QStringList found = badNumbers(broken);
  // The statements in badNumbers have no ORDER BY, so the database may return rows in any order.
  // Sorting makes the comparison below independent of it.
  found.sort();
  EXPECT_EQ(found, (QStringList{"INDOOR_UNIT KNS2-2.5KVL3 IU_MAXIMUM_HEATING_CAPACITY = '7.9/3:7.5'",
                                "INDOOR_UNIT QJX-2.0KVL3 IU_NOMINAL_COOLING_CAPACITY = '5.6 kW'",
                                "OUTDOOR_UNIT VRO-20KVL2 OU_MAX_LEN_BTW_OU_AND_FAR_IU = '17:165/1:120'"}));
}

// Catches a renamed or dropped table or column as well as a table that has lost its rows, since
// both leave a statement without a result.
TEST_F(CatalogueTest, StartUpStatementsRunAndFindRows) {
  // What start-up reads into memory; a failing statement would stop the program.
  const struct {
    const char* sql;
    // If true, a statement that runs without error may return nothing. The entries below all have
    // false and so must find at least one row.
    bool mayBeEmpty;
  } statements[] = {
      {"SELECT MM,INCH,0.0000 MM_FLOAT,MM_DE,LOKPREP_ML FROM MM_INCH ORDER BY MM", false},
      {"SELECT * FROM DISCONNECT_BREAKER ORDER BY DC_NB_PHASE,DC_VALUE", false},
      {"SELECT * FROM UNITS ORDER BY UN_SORT_ORDER", false},
      {"SELECT * FROM TYPE_OF_USER ORDER BY TU_CODE", false},
      {"SELECT * FROM DISTRIBUTOR WHERE DI_REF_STATE=0 ORDER BY DI_CODE", false},
      {"SELECT * FROM COUNTRY WHERE CU_REF_STATE=0 ORDER BY CU_COUNTRY", false},
      {"SELECT * FROM TECHNOLOGY_CATEGORY ORDER BY TC_SORT_ORDER", false},
      {"SELECT IU.* FROM INDOOR_UNIT IU, INDOOR_UNIT_TYPE IT WHERE IU.IT_CODE = IT.IT_CODE ORDER BY IT.IT_SORT_ORDER, IU.IU_NOMINAL_HORSE_POWER, IU.IU_CODE", false},
      {"SELECT OU.* FROM OUTDOOR_UNIT OU, TECHNOLOGY_CATEGORY TC WHERE OU.TC_CODE=TC.TC_CODE AND OU.OU_MODULE IS NULL ORDER BY TC.TC_SORT_ORDER,OU.OU_NOMINAL_HORSE_POWER, OU.OU_DEPTH,OU.OU_CODE", false},
      {"SELECT * FROM INDOOR_UNIT_TYPE ORDER BY IT_SORT_ORDER", false},
      {"SELECT * FROM CF_POWER ORDER BY OU_CODE", false},
      {"SELECT * FROM CF_SENSIBLE ORDER BY IU_CODE", false},
      {"SELECT * FROM IT_DK ORDER BY IT_CODE", false},
      {"SELECT * FROM REMOTE_CONTROL_SWITCH ORDER BY RC_CODE", false},
      {"SELECT T1.*,T2.CH_REF_STATE FROM CH_TC T1,CHBOX T2 WHERE T2.CH_CODE = T1.CH_CODE ORDER BY TC_CODE", false},
      {"SELECT * FROM PARAMETERS ORDER BY PA_CODE", false},
      {"SELECT * FROM CENTRAL_STATION_SYSTEM ORDER BY SS_CODE", false},
      {"SELECT DISTINCT GASS_SS.SS_CODE,GASS_SS.GA_SS_CODE,GASS_SS.GS_MANDATORY FROM GASS_SS ORDER BY GASS_SS.SS_CODE,GASS_SS.GA_SS_CODE", false},
      {"SELECT * FROM TIMER ORDER BY TI_CODE", false},
      {"SELECT * FROM SCREEN ORDER BY SC_CODE", false},
      {"SELECT * FROM CF_REFRIGERANT_DIAMETER ORDER BY RE_CODE, OU_CODE", false},
      {"SELECT * FROM REFRIGERANT ORDER BY RE_CODE", false},
      {"SELECT * FROM CHBOX ORDER BY CH_CODE", false},
      {"SELECT * FROM MULTIKIT WHERE MK_COLLECTOR = 0 ORDER BY MK_CODE", false},
      {"SELECT * FROM MULTIKIT WHERE MK_COLLECTOR = 1 ORDER BY MK_CODE", false},
      {"SELECT * FROM DRAVOLENTI_KIT ORDER BY DK_CODE", false},
      {"SELECT * FROM REMOTE_SENSOR ORDER BY RS_CODE", false},
      {"SELECT DISTINCT IU_IR.IU_CODE,IU_IR.IR_CODE,INFRARED_RECEIVER_TYPE.IR_TYPE FROM IU_IR INNER JOIN INFRARED_RECEIVER_TYPE ON IU_IR.IR_CODE=INFRARED_RECEIVER_TYPE.IR_CODE ORDER BY IU_IR.IU_CODE,IU_IR.IR_CODE", false},
      {"SELECT * FROM CONNEXION ORDER BY CO_CODE", false},
      {"SELECT * FROM SECTION_AND_MULTIKIT_DIAMETER ORDER BY OU_CODE,CH_CODE,MD_HEADER,MD_IU_HORSE_POWER_BREAK", false},
      {"SELECT * FROM RC_IR ORDER BY RC_CODE,IR_CODE", false},
      {"SELECT * FROM RC_IT ORDER BY RC_CODE,IT_CODE", false},
      {"SELECT * FROM REFRIGERANT_QUANTITY ORDER BY RE_CODE,OU_CODE,RQ_COMBINATION,RQ_PIPING_LENGTH", false},
      {"SELECT * FROM LOKTUBE ORDER BY LT_CODE", false},
      {"SELECT * FROM LOKRING_CONNECTOR ORDER BY LC_CODE", false},
      {"SELECT * FROM LOKRING_INSERT ORDER BY LI_CODE", false},
      {"SELECT * FROM LOKPREP ORDER BY LP_CODE", false},
      {"SELECT * FROM COMBINATION WHERE TC_CODE = 'MULTI' OR TC_CODE = 'MONO'", false},
      {"SELECT TP_STRING_1, TP_INTEGER_1 FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'", false},
      {"SELECT * FROM TECHNO_CAT_DOCUMENT WHERE TL_LANGUAGE_CODE = 'FR'", false},
      {"SELECT * FROM MAX_PIPE_HEIGHT_CHBOX", false},
      {"SELECT * FROM DIP_SWITCH D JOIN DIP_SWITCH_SET S ON S.DW_CODE = D.DW_CODE AND S.OU_CODE IS NOT DISTINCT FROM D.OU_CODE "
       "AND S.IU_CODE IS NOT DISTINCT FROM D.IU_CODE", false},
      {"SELECT * FROM BLOCK B JOIN BLOCK_CONTENT C ON C.BL_CODE = B.BL_CODE JOIN DOCUMENT D ON D.BL_CODE = B.BL_CODE", false},
      {"SELECT * FROM LOAD_CALCULATION_3 ORDER BY C1_CODE, C2_CODE, C3_SORT_ORDER", false},
  };
  // LiteralCodesTheProgramComparesExist counts ten different types; here they are shown to be the
  // numbers 1 to 10, each with at least one row.
  for (int type = 1; type <= 10; ++type) {
    EXPECT_FALSE(db_->Query(QStringLiteral("SELECT * FROM INFRARED_RECEIVER_TYPE WHERE IR_TYPE=%1 ORDER BY IR_CODE").arg(type)).empty())
        << "IR_TYPE " << type;
  }
  for (const auto& s : statements) {
    const auto rows = db_->Query(s.sql);
    // A statement passes if it returns rows, or if it may be empty and left no error. The error
    // test is needed because a failed statement and an empty table both give no rows.
    EXPECT_TRUE(!rows.empty() || (s.mayBeEmpty && db_->Error().isEmpty())) << s.sql << "\n" << db_->Error().toStdString();
  }
}

// The first query states what a sound unit looks like and lists those for which it is false. As an
// example, a unit of 10 HP must cool between 23 and 33 kW and heat with more than it cools. A null
// figure makes its own comparison unknown, so the row is listed only if another condition is
// false.
TEST_F(CatalogueTest, UnitFiguresAreInRealisticRanges) {
  // Offered outdoor units: power range around nominal, about 2.8 kW of cooling per horse power,
  // limits the program's fall-backs assume (64 units, 70.2 HP), a small-unit threshold within the maximum.
  EXPECT_EQ(Offenders("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL AND NOT ("
                      "OU_NOMINAL_HORSE_POWER > 0 AND OU_MINIMUM_HORSE_POWER <= OU_NOMINAL_HORSE_POWER "
                      "AND OU_NOMINAL_HORSE_POWER <= OU_MAXIMUM_HORSE_POWER AND OU_MAXIMUM_HORSE_POWER <= 70.2 "
                      "AND OU_NOMINAL_COOLING_CAPACITY BETWEEN 2.3 * OU_NOMINAL_HORSE_POWER AND 3.3 * OU_NOMINAL_HORSE_POWER "
                      "AND OU_NOMINAL_HEATING_CAPACITY > OU_NOMINAL_COOLING_CAPACITY "
                      "AND OU_MINIMUM_COOLING_CAPACITY <= OU_NOMINAL_COOLING_CAPACITY AND OU_NOMINAL_COOLING_CAPACITY <= OU_MAXIMUM_COOLING_CAPACITY "
                      "AND OU_MAXIMUM_NUMBER_OF_IU BETWEEN 1 AND 64 AND OU_NB_SMALL_IU_THRESHHOLD <= OU_MAXIMUM_NUMBER_OF_IU "
                      "AND OU_RECOMMENDED_NUMBER_OF_IU <= OU_MAXIMUM_NUMBER_OF_IU AND OU_REFRIGERANT_LOAD > 0 "
                      "AND (OU_VOLTAGE CONTAINING '/1/' OR OU_VOLTAGE CONTAINING '/3/'))"),
            QStringList());
  // Fixes one known unit to its exact figure, which the ranges above would let drift. The
  // comparison is between texts, so "28.0" would fail.
  EXPECT_EQ(db_->Column("SELECT OU_NOMINAL_COOLING_CAPACITY FROM OUTDOOR_UNIT WHERE OU_CODE = 'VRO-10KVL2'"), QStringList{"28"});
  // Indoor units of the variable-flow lines: minimum <= nominal <= maximum where given.
  EXPECT_EQ(Offenders("SELECT IU_CODE FROM INDOOR_UNIT WHERE IU_MINIMUM_HORSE_POWER > IU_NOMINAL_HORSE_POWER "
                      "OR IU_NOMINAL_HORSE_POWER > IU_MAXIMUM_HORSE_POWER OR IU_NOMINAL_HORSE_POWER <= 0 OR IU_REFERENCE IS NULL"),
            QStringList());
  // Change-over lines: units addressed twice never outnumber the units.
  EXPECT_EQ(Offenders("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_TWO_ELECTRONIC_ADRESSES > OU_MAXIMUM_NUMBER_OF_IU"), QStringList());
}

// Sorts the rows of COMBINATION into their combinations, counts the positions filled by each
// indoor power, and requires the sum to equal the combination's size.
TEST_F(CatalogueTest, CombinationPositionsAddUpToTheirSize) {
  // Rows of one combination with the same indoor power are alternatives for the same positions.
  const auto rows = db_->Query("SELECT C.OU_CODE, CB_COMB, CB_COMB_SUB, CB_NB_IU, I.IU_NOMINAL_HORSE_POWER, CB_COMB_GROUP, O.OU_NOMINAL_HORSE_POWER "
                               "FROM COMBINATION C JOIN INDOOR_UNIT I ON I.IU_CODE = C.IU_CODE "
                               "JOIN OUTDOOR_UNIT O ON O.OU_CODE = C.OU_CODE");
  // Without rows there would be no combinations to check and the loops below would pass.
  ASSERT_FALSE(rows.empty()) << db_->Error().toStdString();
  struct Comb {
    int size = 0;
    double ouHp = 0;
    // Kept per power instead of as a running total, because rows that are alternatives must be
    // counted once.
    QMap<QString, int> positions;  // indoor power (and port group) -> positions
  };
  QMap<QString, Comb> combos;
  for (const auto& r : rows) {
    // Outdoor unit, size and sub-number together identify a combination. The size is part of the
    // key, so all rows collected here agree on it.
    Comb& c = combos[r[0].toString() + "/" + r[1].toString() + "/" + r[2].toString()];
    c.size = r[1].toInt();
    c.ouHp = r[6].toDouble();
    // The power is written with one decimal so that equal powers give equal keys, and the port
    // group is added to keep groups apart. Four units of 2 HP, three in group 1 and one in group
    // 2, give "2.0@1" = 3 and "2.0@2" = 1, together 4.
    const QString key = QString::number(r[4].toDouble(), 'f', 1) + "@" + r[5].toString();
    // Alternatives fill the same positions, so a further row with the same key must name the same
    // number.
    if (c.positions.contains(key)) {
      EXPECT_EQ(c.positions[key], r[3].toInt()) << r[0].toString().toStdString();
    }
    // Assigned, not added: adding would count the positions again for each alternative unit model.
    c.positions[key] = r[3].toInt();
  }
  for (auto it = combos.cbegin(); it != combos.cend(); ++it) {
    int filled = 0;
    // A range-for over a QMap visits the values, here the numbers of positions, and not the keys.
    for (int n : it->positions) filled += n;
    EXPECT_EQ(filled, it->size) << it.key().toStdString();
  }
}

// A unit that takes a standard panel (a cassette's face) keeps one under every controller it is
// offered: the receiver rules keep only the panels a group's controllers work with.
TEST_F(CatalogueTest, EveryControllerAUnitIsOfferedWorksWithAPanelTheUnitTakes) {
  // The first EXISTS picks units that take an offered, non-optional panel of IR_TYPE 1; others are
  // not looked at. For each controller offered for the unit's type, the NOT EXISTS then searches
  // for a panel of type 1 or 3 that both the unit (IU_IR) and the controller (RC_IR) accept. A
  // listed pair is a choice that would leave the unit with no panel.
  EXPECT_EQ(Offenders("SELECT DISTINCT U.IU_CODE, C.RC_CODE FROM INDOOR_UNIT U "
                      "JOIN RC_IT C ON C.IT_CODE = U.IT_CODE "
                      "JOIN REMOTE_CONTROL_SWITCH S ON S.RC_CODE = C.RC_CODE AND S.RC_REF_STATE = 0 "
                      "WHERE U.IU_REF_STATE = 0 AND EXISTS (SELECT 1 FROM IU_IR A JOIN INFRARED_RECEIVER_TYPE P "
                      "ON P.IR_CODE = A.IR_CODE WHERE A.IU_CODE = U.IU_CODE AND P.IR_TYPE = 1 AND P.IR_OPTIONAL = 0 "
                      "AND P.IR_REF_STATE = 0) "
                      "AND NOT EXISTS (SELECT 1 FROM IU_IR A JOIN INFRARED_RECEIVER_TYPE P ON P.IR_CODE = A.IR_CODE "
                      "JOIN RC_IR R ON R.IR_CODE = P.IR_CODE AND R.RC_CODE = C.RC_CODE "
                      "WHERE A.IU_CODE = U.IU_CODE AND P.IR_TYPE IN (1, 3) AND P.IR_REF_STATE = 0)"),
            QStringList());
}

// The inner DISTINCT drops the unit code, so alternatives with the same power are summed once. A
// combination of 5 must have 3 positions in group 1 and 2 in group 2; one of 2 has both in group
// 1. If the rows of group 2 were missing altogether, there would be no group to list here, but
// CombinationPositionsAddUpToTheirSize would then find 3 instead of 5.
TEST_F(CatalogueTest, MultiSplitPortGroupsHoldThreePortsEach) {
  // Group 1 serves ports 1-3 and group 2 ports 4-6, filled in port order: a run of one indoor size
  // that crosses port 3 splits into both groups.
  EXPECT_EQ(Offenders("SELECT OU_CODE, CB_COMB, CB_COMB_SUB, CB_COMB_GROUP, SUM(CB_NB_IU) FROM ("
                      "SELECT DISTINCT C.OU_CODE, C.CB_COMB, C.CB_COMB_SUB, C.CB_COMB_GROUP, C.CB_IU_POWER_MODE, "
                      "I.IU_NOMINAL_HORSE_POWER, C.CB_NB_IU FROM COMBINATION C JOIN INDOOR_UNIT I ON I.IU_CODE = C.IU_CODE "
                      "WHERE C.TC_CODE = 'MULTI') GROUP BY 1, 2, 3, 4 HAVING CB_COMB_GROUP NOT IN (1, 2) "
                      "OR (CB_COMB_GROUP = 1 AND SUM(CB_NB_IU) <> MINVALUE(3, CB_COMB)) "
                      "OR (CB_COMB_GROUP = 2 AND SUM(CB_NB_IU) <> CB_COMB - 3)"),
            QStringList());
}

}  // namespace
