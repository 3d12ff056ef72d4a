// The text-block engine over real databases: blocks written for the test in a language of their
// own ("T1") beside the catalogue's, their statements run on the user database.
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>


#include "app/uManager.h"
#include "documents/core/uDocuments.h"
#include "documents/core/uRtfWriter.h"
#include "tests/documents/DocumentPageFixture.h"
#include "tests/support/ReferenceDbFixture.h"

namespace qvtest {
namespace {

// Rows of the user database that the expected texts count on: project 7 and revision 9 are the
// ones SetUp gives the engine, and the single group is what the row count after the refused DELETE
// statements is checked against. The pipe sizes of item 12 are texts, one with a point and one
// with a comma; NPAR31 expects both with a point, as 9.52/22.22. The items of drawing 2 name each
// other as parent, so a walk along DI_PARENT must end by itself.
QStringList EngineSeed() {
  return {
      "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Tester')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (7, 1, 'P7', 'Tower')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (9, 7, 'Rev C', '2026-01-05')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (1, 'West', 'VRO-8KVL2')",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE) VALUES (1, 1, 1, 1)",
      // Outdoor unit, a pipe item, then the first multikit: the main pipe.
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_PARENT) VALUES (10, 1, 5, NULL)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_PARENT) VALUES (11, 1, 1, 10)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_PARENT, DI_LIQUID_PIPE_SIZE, DI_LP_GAZ_PIPE_SIZE) "
      "VALUES (12, 1, 2, 11, '9.52', '22,22')",
      // A drawing whose items loop: no main pipe, the outdoor unit's sizes.
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE) VALUES (2, 1, 1, 0)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_PARENT) VALUES (20, 2, 5, 21)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_PARENT) VALUES (21, 2, 1, 20)",
  };
}

// RDB$DATABASE is Firebird's system table of one row, so a select list put before it yields
// exactly one row without any table of the test's own.
QString OneRow(const char* values) { return QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(QLatin1String(values)); }

// Builds a statement with one row per code, all in the column GR_OU_CODE. UNION ALL keeps
// duplicates, where a plain UNION would merge them. An empty list gives an empty string, which
// SetUp stores as no statement at all rather than as a statement without rows.
QString Units(const QStringList& codes) {
  QStringList parts;
  // The cast gives the branches one type, VARCHAR(20), whatever the length of each literal. The
  // code goes between the quotes as it is, so it may hold no apostrophe.
  for (const QString& c : codes) parts << QStringLiteral("SELECT CAST('%1' AS VARCHAR(20)) AS GR_OU_CODE FROM RDB$DATABASE").arg(c);
  return parts.join(QStringLiteral(" UNION ALL "));
}

// Block code, statement (empty: none), text.
struct TTestBlock {
  // The text is HTML, so a placeholder is written &lt;#NAME&gt;; with bare angle brackets it would
  // be read as a tag. Apostrophes stay single here, since SetUp doubles them for the insert.
  QString code, sql, html;
};

// Tests name these blocks by code, and blocks embed each other by code as well: a change to T_LIST
// also shows in T_DOC, and one to T_NOROWS in the three blocks around it. For the NCALC and NPAR31
// codes the code itself matters: NCALCVAL3 has three units in its statement and is expected to
// give one line, whereas T_THREE gives a line for each row.
QList<TTestBlock> TestBlocks() {
  // Used by T_LIST, whose text ends in |0, and by T_THREE, whose text does not. The same rows thus
  // give "alpha/ beta/ gamma" on one line in the first and three paragraphs in the second.
  const QString threeRows = QStringLiteral(
      "SELECT 'alpha' AS V FROM RDB$DATABASE UNION ALL SELECT 'beta' FROM RDB$DATABASE "
      "UNION ALL SELECT 'gamma' FROM RDB$DATABASE");
  return {
      {"T_PLAIN", "", "<p>Fixed <b>&lt;#OU_REFERENCE&gt;</b> text.</p>"},
      {"T_NOROWS", "SELECT GR_OU_CODE FROM GROUPS WHERE GR_ID = -1", "<p>&lt;#GR_OU_CODE&gt;</p>"},
      {"T_FILL", Units({"VRO-8KVL2"}),
       "<p>Unit &lt;#ou_reference&gt; oil &lt;#OU_OIL&gt;, boxes &lt;#OU_MAX_HEIGHT_BTW_CHBOX&gt;, again &lt;#OU_REFERENCE&gt;.</p>"},
      {"T_HEIGHT", Units({"VRO-6KDM3"}), "<p>&lt;#OU_MAX_HEIGHT_BTW_CHBOX&gt;</p>"},
      {"T_NOREEXPAND", OneRow("CAST('<#B> <#CODBLOCK_T_PLAIN>' AS VARCHAR(40)) AS A, CAST('x' AS VARCHAR(5)) AS B"),
       "<p>&lt;#A&gt; / &lt;#B&gt;</p>"},
      {"T_EMPTY_MM", OneRow("CAST(NULL AS VARCHAR(10)) AS X_MM, CAST('' AS VARCHAR(10)) AS Y"), "<p>[&lt;#X_MM&gt;][&lt;#Y&gt;]</p>"},
      {"T_LIST", threeRows, "<p>&lt;#V&gt;|0</p>"},
      {"T_PARAMS", "SELECT R.RE_SHORT_LABEL || ' of ' || P.PR_SHORT_LABEL AS V FROM REVISION R JOIN PROJECT P ON "
                   "P.PR_ID = R.PR_ID WHERE R.RE_ID = :RE_ID AND P.PR_ID = :pr_id",
       "<p>&lt;#V&gt;</p>"},
      {"T_OUTER", Units({"VRO-8KVL2", "VRO-6KDM3"}), "<p>Outer &lt;#OU_REFERENCE&gt;: &lt;#CODBLOCK_T_INNER&gt; end</p>"},
      {"T_INNER", OneRow("CAST(:OU_CODE AS VARCHAR(20)) AS V"), "<p>(&lt;#V&gt;)</p>"},
      {"T_SELF", "", "<p>a&lt;#CODBLOCK_T_SELF&gt;b</p>"},
      {"T_PING", "", "<p>ping &lt;#CODBLOCK_T_PONG&gt;</p>"},
      {"T_PONG", "", "<p>pong &lt;#CODBLOCK_T_PING&gt;</p>"},
      {"T_MISSING", "", "<p>x&lt;#CODBLOCK_NO_SUCH_BLOCK&gt;y</p>"},
      {"T_UNCLOSED", "", "<p>a &lt;#CODBLOCK_T_PLAIN b</p>"},
      {"T_DELETE", "DELETE FROM GROUPS", "<p>gone</p>"},
      {"T_TWO", "SELECT 1 AS V FROM RDB$DATABASE; DELETE FROM GROUPS", "<p>gone</p>"},
      {"T_BAD_SQL", "SELECT NO_SUCH_COLUMN FROM GROUPS", "<p>never</p>"},
      {"T_BLANK_SQL", "  \n ", "<p>never</p>"},
      {"T_DECIMAL", OneRow("CAST(7.5 AS DOUBLE PRECISION) AS H, CAST('7.5' AS VARCHAR(5)) AS T"),
       "<p>&lt;#H&gt; m, &lt;#T&gt; m</p>"},
      {"T_DECIMAL_TEXTS",
       OneRow("CAST('QJX-1.5 KVL3' AS VARCHAR(20)) AS IU_REFERENCE, CAST('2.8/128:2.7' AS VARCHAR(20)) AS "
              "IU_NOMINAL_COOLING_CAPACITY, CAST('6.35' AS VARCHAR(10)) AS IU_LIQUID_PIPE_SIZE_MM, "
              "CAST('SEER / SCOP 6.3 / 3.9' AS VARCHAR(30)) AS OU_EFFICIENCY, CAST('' AS VARCHAR(5)) AS TECHNO_CAT"),
       "<p>&lt;#IU_REFERENCE&gt;: &lt;#IU_NOMINAL_COOLING_CAPACITY&gt; kW; &lt;#IU_LIQUID_PIPE_SIZE_MM&gt;; "
       "&lt;#OU_EFFICIENCY&gt;</p>"},
      {"NCALCVAL3", Units({"VRO-8KVL2", "VRO-10KVL2", "VRO-6KDM3"}), "<p>&lt;#OU_REFERENCE&gt;</p>"},
      {"NCALCVAL22Bis", Units({"VRO-6KDM3", "VRO-8KVL2", "VRO-10KVL2"}), "<p>&lt;#OU_REFERENCE&gt;|0</p>"},
      {"NCALCVAL22Ter", Units({"VRO-6KDM3", "VRO-8KVL2"}), "<p>&lt;#OU_REFERENCE&gt;</p>"},
      {"NCALCBLOCK22Bis", Units({"VRO-8KVL2", "VRO-10KVL2", "VRO-6KDM3"}), "<p>&lt;#OU_REFERENCE&gt;</p>"},
      {"NCALCBLOCK22Ter", Units({"VRO-8KVL2"}), "<p>&lt;#OU_REFERENCE&gt;</p>"},
      {"NPAR31", "SELECT D.DR_ID, G.GR_SHORT_NAME, G.GR_OU_CODE, 3 AS NB_IU FROM DRAWING D JOIN GROUPS G ON G.GR_ID = D.GR_ID ORDER BY D.DR_ID",
       "<p>&lt;#GR_SHORT_NAME&gt; &lt;#DR_ID&gt;: &lt;#DI_LIQUID_PIPE_SIZE_MM&gt;/&lt;#DI_LP_GAZ_PIPE_SIZE_MM&gt; "
       "&lt;#OU_MAX_LEN_BTW_OU_AND_FAR_IU_CALC&gt;</p>"},
      {"T_DOC", "", "<p>Title</p><p>&lt;#CODBLOCK_T_LIST&gt;</p><p>After</p>"},
      {"T_GEN", "SELECT GEN_ID(PROJECT_ID, 1000) AS V FROM RDB$DATABASE", "<p>&lt;#V&gt;</p>"},
      {"T_GEN_SPACED", "select gen_id /* next */ (PROJECT_ID, 1) AS V from RDB$DATABASE", "<p>&lt;#V&gt;</p>"},
      {"T_NEXT_VALUE", "SELECT NEXT\n VALUE FOR PROJECT_ID AS V FROM RDB$DATABASE", "<p>&lt;#V&gt;</p>"},
      // Values among the words around them.
      {"T_UNITS", Units({"VRO-8KVL2", "VRO-6KDM3"}),
       "<p>Height &lt;#OU_MAX_HEIGHT_BTW_CHBOX&gt; m, oil &lt;#OU_OIL&gt;.</p>"},
      {"T_EMPTY_UNIT", OneRow("CAST(NULL AS VARCHAR(10)) AS P, CAST('4.5' AS VARCHAR(10)) AS Q, CAST('n/a' AS VARCHAR(10)) AS W"),
       "<p>Power &lt;#P&gt; kW, &lt;#Q&gt; kW; SEER &lt;#P&gt;. Weight &lt;#W&gt; kg, sound &lt;#P&gt; dB(A) at 1 m, "
       "&lt;#W&gt; mm wide</p>"},
      {"T_PIPES", OneRow("CAST('6.35' AS VARCHAR(10)) AS L_MM, CAST('12.7' AS VARCHAR(10)) AS G_MM"),
       "<p>liquid &lt;#L_MM&gt;, gas &lt;#G_MM&gt;.</p><p>tube liquide &lt;#L_MM&gt;, tube gaz &lt;#G_MM&gt; ; fin</p>"},
      {"T_UP", "", "<p>up</p>"},
      {"T_DISCHARGE", "", "<p>Discharge: &lt;#CODBLOCK_T_NOROWS&gt; &lt;#CODBLOCK_T_UP&gt;.</p>"},
      {"T_DISCHARGE_LAST", "", "<p>Discharge: &lt;#CODBLOCK_T_UP&gt; &lt;#CODBLOCK_T_NOROWS&gt;.</p>"},
      {"T_EMPTY_THEN_TAG", "", "<p>a&nbsp; &lt;#CODBLOCK_T_NOROWS&gt; &lt;#CODBLOCK_T_UP&gt;</p>"},
      {"T_TABLE", "", "<table><tr><td>cell</td></tr></table>"},
      {"T_AFTER_TABLE", "", "<p>&lt;#CODBLOCK_T_TABLE&gt;.</p><p>next</p>"},
      {"T_ROWS_STOP", "", "<p>&lt;#CODBLOCK_T_THREE&gt;.</p>"},
      {"T_THREE", threeRows, "<p>&lt;#V&gt;</p>"},
      {"T_LONE", "", "<p>one</p><p> . </p><p>two</p>"},
  };
}

// Four embedded blocks at each of nine levels: 4^9 blocks at the bottom.
QStringList FanBlocks() {
  QStringList rows;
  // Ten blocks, T_FAN0 to T_FAN9: the first nine embed the next level four times, the last holds a
  // single x. The x's in the result therefore count how many blocks of the bottom level were
  // reached.
  for (int level = 0; level <= 9; ++level) {
    // At level 9 this names T_FAN10, which is not inserted; the name goes unused because that
    // level takes the plain text.
    const QString inner = QStringLiteral("&lt;#CODBLOCK_T_FAN%1&gt;").arg(level + 1);
    // One arg call replaces every %1, so the tag is written four times.
    const QString html = level == 9 ? QStringLiteral("<p>x</p>") : QStringLiteral("<p>%1%1%1%1</p>").arg(inner);
    // The blocks have no statement, so each text appears once and the fan comes from the tags
    // alone. The HTML holds no apostrophe and needs no doubling.
    rows << QStringLiteral("INSERT INTO BLOCK (BL_CODE, BL_SQL) VALUES ('T_FAN%1', NULL)").arg(level)
         << QStringLiteral("INSERT INTO BLOCK_CONTENT (BL_CODE, TL_LANGUAGE_CODE, BC_CONTENT) VALUES ('T_FAN%1', 'T1', '%2')")
                .arg(level)
                .arg(html);
  }
  return rows;
}

// Each test gets its own engine, set to the seeded project and revision and to the language T1,
// over databases that already hold the test blocks. Most tests then compare plain text through
// Plain; those that check formatting call the engine directly.
class TextBlocks : public ReferenceDbTest {
 protected:
  QStringList Seed() const override { return EngineSeed(); }
  void SetUp() override {
    ReferenceDbTest::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it has to be asked for here;
    // going on would use databases that may not be open.
    if (HasFatalFailure()) return;
    QStringList rows;
    for (const TTestBlock& b : TestBlocks()) {
      // An empty statement becomes NULL, the sign for a block without one. T_BLANK_SQL holds only
      // white space, is not empty in this sense and is stored as a statement, which is what its
      // refusal relies on. The copy is needed because replace changes the string it is called on.
      const QString sql = b.sql.isEmpty() ? QStringLiteral("NULL") : u'\'' + QString(b.sql).replace(u'\'', QLatin1String("''")) + u'\'';
      // Both values go into one arg call, which fills the markers in a single pass. In chained
      // calls a percent sign followed by a digit inside a statement or text could be taken for a
      // marker.
      rows << QStringLiteral("INSERT INTO BLOCK (BL_CODE, BL_SQL) VALUES ('%1', %2)").arg(b.code, sql)
           << QStringLiteral("INSERT INTO BLOCK_CONTENT (BL_CODE, TL_LANGUAGE_CODE, BC_CONTENT) VALUES ('%1', 'T1', '%2')")
                  .arg(b.code, QString(b.html).replace(u'\'', QLatin1String("''")));
    }
    // Both inserts for a block come before the engine is made, so it never sees the table half
    // filled.
    Exec(dm->IBDatabase_Reference, rows + FanBlocks());
    // The unit belongs to the manager, not to the engine, so a value left behind would reach
    // whatever uses the manager next. TearDown puts it back.
    savedUnit = manager->DisplayUnit;
    manager->DisplayUnit = 2;  // diameters as stored
    engine = std::make_unique<TDocuments>();
    // These ids must match the seed: T_PARAMS binds them as :pr_id and :RE_ID and expects "Rev C
    // of P7".
    engine->ProjectID = 7;
    engine->RevisionID = 9;
    engine->LanguageCode = QStringLiteral("T1");
  }
  // Googletest also calls this when SetUp failed, hence the check for a manager. The engine goes
  // first, while the databases of the base class are still there.
  void TearDown() override {
    engine.reset();
    if (manager) manager->DisplayUnit = savedUnit;
    ReferenceDbTest::TearDown();
  }
  // Gives a block's text with a line feed between paragraphs and without formatting. A null
  // document reads "<null>", so a test that expects an empty text does not pass when no document
  // came back.
  QString Plain(const char* code) {
    bool cancel = false;
    std::unique_ptr<QTextDocument> doc = engine->Generate(QLatin1String(code), cancel);
    return doc ? doc->toPlainText() : QStringLiteral("<null>");
  }

  std::unique_ptr<TDocuments> engine;
  // The starting value counts only when SetUp stops before it has saved the real unit; TearDown
  // then writes 1.
  int savedUnit = 1;
};

// Runs each block through Plain and compares the whole text. T_OUTER shows how rows reach embedded
// blocks: its two rows make two paragraphs, and in each T_INNER binds :OU_CODE to that row's code,
// giving (VRO-8KVL2) and then (VRO-6KDM3). The code keeps its hyphen while the reference beside it
// reads VRO 8KVL2. In NPAR31 drawing 1 takes 22.22 from item 12, and drawing 2, whose items loop,
// takes 19.05 from the outdoor unit.
TEST_F(TextBlocks, GeneratesEachKindOfBlock) {
  const struct {
    const char* label;
    const char* code;
    const char* expected;
  } cases[] = {
      {"no statement: once, placeholders as written", "T_PLAIN", "Fixed <#OU_REFERENCE> text."},
      {"a statement without rows: nothing", "T_NOROWS", ""},
      {"placeholders in any case, every occurrence; missing oil and height in words", "T_FILL",
       "Unit VRO 8KVL2 oil (NOT NEEDED), boxes does not exist, again VRO 8KVL2."},
      {"the largest height between change-over boxes", "T_HEIGHT", "30"},
      {"an inserted value is never expanded again", "T_NOREEXPAND", "<#B> <#CODBLOCK_T_PLAIN> / x"},
      {"an empty diameter is empty, not a unit", "T_EMPTY_MM", "[][]"},
      {"rows ending in |0 make one line", "T_LIST", "alpha/ beta/ gamma"},
      {"project and revision bound, parameter names in any case", "T_PARAMS", "Rev C of P7"},
      {"embedded blocks see the embedding row's outdoor unit", "T_OUTER",
       "Outer VRO 8KVL2: (VRO-8KVL2) end\nOuter VRO 6KDM3: (VRO-6KDM3) end"},
      {"a block that embeds itself is refused", "T_SELF", "ab"},
      {"blocks that embed each other stop", "T_PING", "ping pong"},
      {"an embedded block with no text in the language is nothing", "T_MISSING", "xy"},
      {"a tag without its end stays as written", "T_UNCLOSED", "a <#CODBLOCK_T_PLAIN b"},
      {"a statement that is no SELECT is refused", "T_DELETE", ""},
      {"a SELECT followed by another statement is refused", "T_TWO", ""},
      {"a failing statement: the block is left out", "T_BAD_SQL", ""},
      {"one row per compressor type", "NCALCVAL3", "VRO 8KVL2"},
      {"upward air discharge only, as a list", "NCALCVAL22Bis", "VRO 8KVL2/ VRO 10KVL2"},
      {"sideways air discharge only", "NCALCVAL22Ter", "VRO 6KDM3"},
      {"the last unit of upward discharge", "NCALCBLOCK22Bis", "VRO 10KVL2"},
      {"no unit of sideways discharge: no row", "NCALCBLOCK22Ter", ""},
      {"main pipe from the drawing, else the outdoor unit's; limits for the unit count", "NPAR31",
       "West 1: 9.52/22.22 165\nWest 2: 9.52/19.05 165"},
      {"an embedded list runs on in its paragraph", "T_DOC", "Title\nalpha/ beta/ gamma\nAfter"},
  };
  // EXPECT rather than ASSERT, so one wrong block does not hide the results of those after it; the
  // label tells which rule broke.
  for (const auto& c : cases) {
    services.Informations.clear();
    EXPECT_EQ(Plain(c.code).toStdString(), c.expected) << c.label;
  }
  // The database is as it was: refused statements never ran.
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT COUNT(*) FROM GROUPS")).toInt(), 1);
}

// A value joins the words around it as written: a unit follows a number, never a word or
// nothing; no space stands before a full stop or a comma, none doubles where a value is empty;
// no punctuation stands on a line of its own.
TEST_F(TextBlocks, ValuesJoinTheirWordsWithoutStraySpacesUnitsOrPunctuation) {
  // T_EMPTY_UNIT shows the rules together. P is null, so "Power <#P> kW," shrinks to "Power,"; Q
  // is 4.5 and keeps its kW; W is n/a, a word, and loses kg and mm. The "1 m" written in the text
  // itself stays although the value before it is gone. In T_PIPES 6.35 and 12.7 are a quarter and
  // a half of 25.4 mm, hence 1/4" and 1/2".
  const struct {
    const char* label;
    const char* code;
    int unit;  // display unit: 0 millimetres, 1 inches, 2 as stored
    const char* expected;
  } cases[] = {
      {"a missing height in words loses its unit; a height keeps it", "T_UNITS", 2,
       "Height does not exist, oil (NOT NEEDED).\nHeight 30 m, oil (NOT NEEDED)."},
      {"an empty value goes with its unit and its space; a word keeps no unit", "T_EMPTY_UNIT", 2,
       "Power, 4.5 kW; SEER. Weight n/a, sound at 1 m, n/a wide"},
      {"diameters in inches end where the sentence goes on", "T_PIPES", 1,
       "liquid 1/4\", gas 1/2\".\ntube liquide 1/4\", tube gaz 1/2\" ; fin"},
      {"diameters in millimetres", "T_PIPES", 0, "liquid 6.35 mm, gas 12.7 mm.\ntube liquide 6.35 mm, tube gaz 12.7 mm ; fin"},
      {"an empty block before a word leaves one space", "T_DISCHARGE", 2, "Discharge: up."},
      {"an empty block before a full stop leaves none", "T_DISCHARGE_LAST", 2, "Discharge: up."},
      {"the block after an empty one and its spaces is expanded", "T_EMPTY_THEN_TAG", 2, "a up"},
      {"a full stop after a table does not stand alone", "T_AFTER_TABLE", 2, "\ncell\nnext"},
      {"a full stop after rows ends the last one", "T_ROWS_STOP", 2, "alpha\nbeta\ngamma."},
      {"a line of punctuation joins the line before", "T_LONE", 2, "one.\ntwo"},
  };
  for (const auto& c : cases) {
    // Set for each case on the same engine: T_PIPES is expected in inches and then in millimetres,
    // so the unit has to be read at each generation and not kept from the first.
    manager->DisplayUnit = c.unit;
    EXPECT_EQ(Plain(c.code).toStdString(), c.expected) << c.label;
  }
}

// A block that is left out must say so once and under its own code. T_PING's message carries
// T_PING, although the tag that closes the circle stands in the text of T_PONG.
TEST_F(TextBlocks, RefusalsAndFailuresAreSaid) {
  const struct {
    const char* code;
    // The start of the message only. For T_BAD_SQL and T_BLANK_SQL it ends after the block's code,
    // so the wording of the reason is left open.
    const char* says;
  } cases[] = {
      {"T_SELF", " Block : T_SELF. The block embeds itself"},
      {"T_PING", " Block : T_PING. The block embeds itself"},
      {"T_DELETE", " Block : T_DELETE. Only a single SELECT"},
      {"T_TWO", " Block : T_TWO. Only a single SELECT"},
      {"T_BAD_SQL", " Block : T_BAD_SQL. "},
      {"T_BLANK_SQL", " Block : T_BLANK_SQL. "},
      {"T_GEN", " Block : T_GEN. A block's statement may not call a generator or sequence"},
      {"T_GEN_SPACED", " Block : T_GEN_SPACED. A block's statement may not call a generator or sequence"},
      {"T_NEXT_VALUE", " Block : T_NEXT_VALUE. A block's statement may not call a generator or sequence"},
  };
  // In Firebird a generator's step is not undone by a rollback, so a statement that ran and was
  // rolled back could still have moved the project counter. Comparing the database before and
  // after all the cases covers that, where counting rows would not.
  const auto before = UserDatabaseFingerprint(userPath);
  for (const auto& c : cases) {
    // Without this the messages of earlier cases would add up, and both the count and first()
    // would speak of another block.
    services.Informations.clear();
    Plain(c.code);
    // ASSERT, because first() on the next line needs a list that is not empty.
    ASSERT_EQ(services.Informations.size(), 1) << c.code;
    EXPECT_TRUE(services.Informations.first().startsWith(QLatin1String(c.says))) << services.Informations.first().toStdString();
  }
  // The project counter, among the rest, never moved.
  EXPECT_EQ(UserDatabaseFingerprint(userPath), before);
  // The counterpart: a block whose oil and height are missing still counts as a success and leaves
  // no message.
  services.Informations.clear();
  Plain("T_FILL");
  EXPECT_TRUE(services.Informations.isEmpty());
}

// Nine levels of four embedded blocks each stop at the cap on the whole, said once.
TEST_F(TextBlocks, TheNumberOfEmbeddedBlocksIsCapped) {
  services.Informations.clear();
  // Without a cap this would reach 262144 blocks at the bottom level alone.
  const QString text = Plain("T_FAN0");
  // Many tags are left unexpanded once the cap is reached, but the message must come once and not
  // once per tag.
  ASSERT_EQ(services.Informations.size(), 1) << services.Informations.join('\n').toStdString();
  EXPECT_TRUE(QRegularExpression("^ Block : T_FAN\\d\\. The blocks embed more than 2000 blocks in all; the rest is left out\\.$")
                  .match(services.Informations.first())
                  .hasMatch())
      << services.Informations.first().toStdString();
  // Every expansion below the cap was made: the leaves counted so far.
  EXPECT_GT(text.count('x'), 1000);
  // The bounds follow from going down to the bottom before moving sideways. In a fan of four about
  // three blocks in four are leaves, so 2000 expansions give some 1500 x's. Level by level, the
  // first five levels below the top take 1364 expansions and the sixth needs 4096 more, so no x
  // would be reached at all.
  EXPECT_LT(text.count('x'), 2000);
  // A second generation has its own count.
  services.Informations.clear();
  // T_FAN8 embeds four blocks, which fits under 5. Had the count of the generation before been
  // carried over, the text would be cut short and a message would appear.
  engine->MaxExpansions = 5;
  EXPECT_EQ(Plain("T_FAN8"), "xxxx");
  EXPECT_TRUE(services.Informations.isEmpty());
}

TEST_F(TextBlocks, MissingValuesAreBoldAndTheLanguageHasNoFallback) {
  bool cancel = false;
  // Called directly because Plain drops the formatting that is checked here.
  std::unique_ptr<QTextDocument> doc = engine->Generate(QStringLiteral("T_FILL"), cancel);
  ASSERT_TRUE(doc);
  QTextCursor notNeeded = doc->find(QStringLiteral("(NOT NEEDED)"));
  // A search without a match returns a null cursor, whose format would say nothing about the text.
  ASSERT_FALSE(notNeeded.isNull());
  // T_FILL has no bold markup, so the weight can only come from the engine. The value that was
  // found, checked below, must not get it.
  EXPECT_EQ(notNeeded.charFormat().fontWeight(), QFont::Bold);
  QTextCursor reference = doc->find(QStringLiteral("VRO 8KVL2"));
  ASSERT_FALSE(reference.isNull());
  EXPECT_NE(reference.charFormat().fontWeight(), QFont::Bold);
  // The text of the placeholder keeps the block's formatting.
  engine->LanguageCode = QStringLiteral("T1");
  doc = engine->Generate(QStringLiteral("T_PLAIN"), cancel);
  // Here the bold comes from the block's own markup around the placeholder. The cursor's
  // charFormat is that of the character before its position, which after find is the last one of
  // the match.
  EXPECT_EQ(doc->find(QStringLiteral("<#OU_REFERENCE>")).charFormat().fontWeight(), QFont::Bold);
  // No text in the language: an empty block, no message.
  services.Informations.clear();
  // SetUp writes the test blocks in T1 only. Plain must give an empty text here and not "<null>":
  // the document exists but holds nothing.
  engine->LanguageCode = QStringLiteral("IT");
  EXPECT_EQ(Plain("T_PLAIN"), QString());
  EXPECT_TRUE(services.Informations.isEmpty());
  // The catalogue's blocks exist in the three languages.
  for (const char* language : {"EN", "FR", "DE"}) {
    engine->LanguageCode = QLatin1String(language);
    EXPECT_TRUE(Plain("DESC_VRF").contains(QLatin1String("Tessaly"))) << language;
  }
}

// A reference row gives its text, integer, Boolean and floating-point columns to the block's row;
// a date, a time, a large integer or a scaled number is not looked up: its placeholder stays.
TEST_F(TextBlocks, OnlyTextNumbersAndBooleansAreLookedUp) {
  // Adds a column for each type, fills them for one outdoor unit and writes a block of two
  // paragraphs: first the seven columns that are looked up, then the six that are not. NUMERIC is
  // held as a scaled integer in Firebird, so 12.5 and 99.25 belong to the second group, while
  // DOUBLE PRECISION and FLOAT belong to the first.
  Exec(refPath, {"ALTER TABLE OUTDOOR_UNIT ADD OU_T_DATE DATE, ADD OU_T_STAMP TIMESTAMP, ADD OU_T_TIME TIME, "
                 "ADD OU_T_BIG BIGINT, ADD OU_T_PRICE NUMERIC(9,2), ADD OU_T_AMOUNT NUMERIC(15,2), "
                 "ADD OU_T_WEIGHT DOUBLE PRECISION, ADD OU_T_RATIO FLOAT, ADD OU_T_COUNT INTEGER, "
                 "ADD OU_T_SMALL SMALLINT, ADD OU_T_FLAG BOOLEAN, ADD OU_T_NAME CHAR(4), ADD OU_T_NOTE BLOB SUB_TYPE TEXT",
                 "UPDATE OUTDOOR_UNIT SET OU_T_DATE = '2026-03-04', OU_T_STAMP = '2026-03-04 05:06:07', "
                 "OU_T_TIME = '05:06:07', OU_T_BIG = 1234567890123, OU_T_PRICE = 12.5, OU_T_AMOUNT = 99.25, "
                 "OU_T_WEIGHT = 2.5, OU_T_RATIO = 0.5, OU_T_COUNT = 42, OU_T_SMALL = 7, OU_T_FLAG = TRUE, "
                 "OU_T_NAME = 'abcd', OU_T_NOTE = 'a note' WHERE OU_CODE = 'VRO-8KVL2'",
                 "INSERT INTO BLOCK (BL_CODE, BL_SQL) VALUES ('T_TYPES', 'SELECT CAST(''VRO-8KVL2'' AS VARCHAR(20)) AS "
                 "GR_OU_CODE FROM RDB$DATABASE')",
                 "INSERT INTO BLOCK_CONTENT (BL_CODE, TL_LANGUAGE_CODE, BC_CONTENT) VALUES ('T_TYPES', 'T1', "
                 "'<p>&lt;#OU_T_WEIGHT&gt;|&lt;#OU_T_RATIO&gt;|&lt;#OU_T_COUNT&gt;|&lt;#OU_T_SMALL&gt;|&lt;#OU_T_FLAG&gt;|"
                 "&lt;#OU_T_NAME&gt;|&lt;#OU_T_NOTE&gt;</p><p>&lt;#OU_T_DATE&gt;|&lt;#OU_T_STAMP&gt;|&lt;#OU_T_TIME&gt;|"
                 "&lt;#OU_T_BIG&gt;|&lt;#OU_T_PRICE&gt;|&lt;#OU_T_AMOUNT&gt;</p>')"});
  // The reference tables as they are now.
  engine = std::make_unique<TDocuments>();
  // The new engine has none of the settings from SetUp, so the same three are given again.
  engine->ProjectID = 7;
  engine->RevisionID = 9;
  engine->LanguageCode = QStringLiteral("T1");
  const QStringList lines = Plain("T_TYPES").split(u'\n');
  // The lines are indexed below, so a wrong number of them has to end the test here; the same
  // holds for the seven parts of the first line.
  ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
  const QStringList looked = lines[0].split(u'|');
  ASSERT_EQ(looked.size(), 7) << lines[0].toStdString();
  // Compared as a number, which leaves open how many decimals the text shows.
  EXPECT_EQ(looked[0].toDouble(), 2.5);
  EXPECT_EQ(looked[1].toDouble(), 0.5);
  EXPECT_EQ(looked[2], "42");
  EXPECT_EQ(looked[3], "7");
  // How a Boolean is spelled is left open; it only has to be replaced by something.
  EXPECT_FALSE(looked[4].isEmpty());
  EXPECT_FALSE(looked[4].startsWith("<#")) << looked[4].toStdString();
  // The value fills CHAR(4) completely, so padding blanks play no part.
  EXPECT_EQ(looked[5], "abcd");
  EXPECT_EQ(looked[6], "a note");
  EXPECT_EQ(lines[1].toStdString(), "<#OU_T_DATE>|<#OU_T_STAMP>|<#OU_T_TIME>|<#OU_T_BIG>|<#OU_T_PRICE>|<#OU_T_AMOUNT>");
}

TEST_F(TextBlocks, TheStreamFormAndCancelling) {
  // Marker values no generation would produce. With cancel already true on entry the call must
  // leave both outputs alone.
  QByteArray html = "untouched";
  int length = -1;
  bool cancel = true;
  engine->GenerateTextBlock(QStringLiteral("T_LIST"), html, length, cancel);
  EXPECT_EQ(html, "untouched");
  EXPECT_EQ(length, -1);
  cancel = false;
  engine->GenerateTextBlock(QStringLiteral("T_LIST"), html, length, cancel);
  // The length is that of the plain text, 18 characters here, and not the number of bytes in the
  // HTML.
  EXPECT_EQ(length, QStringLiteral("alpha/ beta/ gamma").size());
  QTextDocument back;
  // Reading the HTML back compares what it shows, so its markup may change without breaking the
  // test.
  back.setHtml(QString::fromUtf8(html));
  EXPECT_EQ(back.toPlainText(), QStringLiteral("alpha/ beta/ gamma"));
}

// ---- treatments on rows in memory

TBlockRows Rows(const QStringList& columns, const QList<QVariantList>& rows) { return TBlockRows{columns, rows}; }

// Lists one column of the rows that are left, in order, so a comparison shows both which rows
// survived a treatment and their sequence. A null cell reads as an empty string.
QStringList Column(const TBlockRows& rows, const char* name) {
  QStringList out;
  for (int i = 0; i < rows.Rows.size(); ++i) out << rows.Value(i, QLatin1String(name)).toString();
  return out;
}

TEST(TextBlockTreatments, KeepFirstOfEachValueAndAirPulse) {
  // Row a brings the first 3 and stays, b and e repeat it and go, c has no value and goes, d
  // brings the first 5 and stays.
  TBlockRows r = Rows({"K", "OU_SCROLL_TYPE"}, {{"a", 3}, {"b", 3}, {"c", QVariant()}, {"d", 5}, {"e", 3}});
  // The name is in lower case on purpose: the column is found whatever the case.
  KeepFirstOfEachValue(r, QStringLiteral("ou_scroll_type"));
  EXPECT_EQ(Column(r, "K"), QStringList({"a", "d"}));

  // The rows hold the direction as text and the wanted value is a number, so "1" must match 1. Row
  // d is null and must not pass for 0, although a null QVariant converts to 0. With last set, a
  // and c both match and only c stays; a value no row has leaves no rows.
  const struct {
    int value;
    bool last;
    QStringList expected;
  } cases[] = {{1, false, {"a", "c"}}, {1, true, {"c"}}, {0, false, {"b"}}, {2, false, {}}};
  for (const auto& c : cases) {
    // Made anew for each case because the treatment removes rows in place.
    TBlockRows p = Rows({"K", "OU_AIR_PULSE_DIRECTION"}, {{"a", "1"}, {"b", "0"}, {"c", "1"}, {"d", QVariant()}});
    KeepAirPulseDirection(p, c.value, c.last);
    EXPECT_EQ(Column(p, "K"), c.expected) << c.value << c.last;
  }
}

TEST(TextBlockTreatments, CompleteIndoorUnitRanges) {
  const QStringList columns = {"TECHNO_CAT", "IU_NOMINAL_HORSE_POWER", "IU_MINIMUM_HORSE_POWER", "IU_MAXIMUM_HORSE_POWER",
                               "IU_GAZ_PIPE_SIZE_MM"};
  // Each row follows the order of the columns above. Power and line decide together: 5 HP raises
  // the gas pipe to 15.88 in line U but not in line V, and 6 HP changes nothing when the line is
  // empty.
  const struct {
    const char* label;
    QVariantList row;
    QVariantList expected;
  } cases[] = {
      {"missing bounds take the nominal", {"V", 2.0, QVariant(), QVariant(), "12.7"}, {"V", 2.0, 2.0, 2.0, "12.7"}},
      {"bounds kept", {"V", 2.0, 1.5, 2.5, "12.7"}, {"V", 2.0, 1.5, 2.5, "12.7"}},
      {"a 5 HP unit of line U: 15.88", {"U", 5.0, 5.0, 5.0, "12.7"}, {"U", 5.0, 5.0, 5.0, "15.88"}},
      {"a 4 HP unit of line I: 15.88", {"I", 4.0, 4.0, 4.0, "12.7"}, {"I", 4.0, 4.0, 4.0, "15.88"}},
      {"a 5 HP unit of line V: kept", {"V", 5.0, 5.0, 5.0, "12.7"}, {"V", 5.0, 5.0, 5.0, "12.7"}},
      {"a 4.5 HP unit: kept", {"C", 4.5, 4.5, 4.5, "12.7"}, {"C", 4.5, 4.5, 4.5, "12.7"}},
      {"no line: kept", {"", 6.0, 6.0, 6.0, "12.7"}, {"", 6.0, 6.0, 6.0, "12.7"}},
  };
  for (const auto& c : cases) {
    TBlockRows r = Rows(columns, {c.row});
    CompleteIndoorUnitRanges(r);
    // The whole row is compared, so a treatment that touched another column would show as well.
    EXPECT_EQ(r.Rows.first(), c.expected) << c.label;
  }
}

TEST(TextBlockTreatments, VentilationEfficiency) {
  // The rows come without an efficiency column; the treatment adds it. The second model is not in
  // the table: it gets 0 and its code goes to the callback, while the rows around it are still
  // filled.
  TBlockRows r = Rows({"IU_CODE"}, {{"VOR-502KVL"}, {"VOR-999KVL"}, {"VOR-1002DKVL"}});
  QStringList missing;
  AddVentilationEfficiency(r, [&missing](const QString& model) { missing << model; });
  EXPECT_EQ(Column(r, "IU_EFFICIENCY"), QStringList({"64", "0", "80"}));
  EXPECT_EQ(missing, QStringList({"VOR-999KVL"}));
  // The table's range.
  for (const char* model : {"VOR-150KVL", "VOR-2000DKVL"}) {
    // Also shows that both models are in the table, since an unknown one gives 0 in the rows
    // above.
    EXPECT_GE(VentilationEfficiency(QLatin1String(model)), 48);
    EXPECT_LE(VentilationEfficiency(QLatin1String(model)), 83);
  }
}

TEST(TextBlockTreatments, OnlyOneSelectRuns) {
  // A semicolon counts only outside literals and comments, and one at the very end is allowed.
  // SELECT must be a whole word, so SELECTED is refused. A literal that is never closed is refused
  // too, since it cannot be told where the statement ends.
  const struct {
    const char* sql;
    bool select;
  } cases[] = {
      {"SELECT 1 FROM RDB$DATABASE", true},
      {"  select x from t ;  ", true},
      {"-- the units\nSELECT GR_OU_CODE FROM GROUPS", true},
      {"/* note; */ SELECT ';' AS A FROM T", true},
      {"SELECT 1 FROM T; DELETE FROM T", false},
      {"DELETE FROM GROUPS", false},
      {"UPDATE GROUPS SET GR_SHORT_NAME = 'x'", false},
      {"EXECUTE BLOCK AS BEGIN END", false},
      {"SELECTED FROM T", false},
      {"SELECT 'unclosed FROM T", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSingleSelect(QLatin1String(c.sql)), c.select) << c.sql;
}

TEST(TextBlockTreatments, GeneratorCallsAreFound) {
  // These statements are single SELECTs and pass the check above, yet running one can move a
  // counter, so they need a check of their own. Blanks, tabs and line breaks between the words
  // make no difference. Literals, comments and longer names such as MY_GEN_ID are no calls. A step
  // of 0 is found as well: the call counts, not its effect.
  const struct {
    const char* sql;
    bool calls;
  } cases[] = {
      {"SELECT GEN_ID(PROJECT_ID, 1000) FROM RDB$DATABASE", true},
      {"select Gen_Id (PROJECT_ID, 0) from RDB$DATABASE", true},
      {"SELECT NEXT VALUE FOR PROJECT_ID FROM RDB$DATABASE", true},
      {"SELECT next\tvalue\nfor G FROM RDB$DATABASE", true},
      {"SELECT 'GEN_ID(X, 1)' AS A FROM RDB$DATABASE", false},
      {"SELECT 1 FROM RDB$DATABASE -- GEN_ID(X, 1)", false},
      {"SELECT MY_GEN_ID(1) FROM RDB$DATABASE", false},
      {"SELECT GR_NEXT_VALUE FROM GROUPS", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CallsGenerator(QLatin1String(c.sql)), c.calls) << c.sql;
}

// ---- the RTF writer

TEST(RtfWriter, WritesTextFormatsTablesAndPictures) {
  const struct {
    const char* label;
    const char* html;
    std::vector<const char*> contains;
  } cases[] = {
      {"special characters escaped", "<p>a{b}\\c \u00dcber \u20ac</p>", {"a\\{b\\}\\\\c \\u220?ber \\u8364?", "\\par"}},
      {"bold, italic, underline, colour, size",
       "<p><b>B</b><i>I</i><u>U</u><span style='color:#ff0000; font-size:14pt'>R</span></p>",
       {"\\b B}", "\\i I}", "\\ul U}", "\\fs28", "\\red255\\green0\\blue0;", "\\cf"}},
      {"a table of two cells with borders", "<table border='1'><tr><td>x</td><td>y</td></tr></table>",
       {"\\trowd", "\\clbrdrt\\brdrs", "\\cellx", "\\intbl", " x}\\cell", " y}\\cell", "\\row"}},
      {"centred paragraph", "<p align='center'>c</p>", {"\\qc"}},
  };
  for (const auto& c : cases) {
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(c.html));
    const QByteArray rtf = DocumentToRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << c.label;
    // Groups must close as often as they open, or a reader rejects or misreads the rest. Escaped
    // braces are text and are taken off both counts; the first case has one of each.
    EXPECT_EQ(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}")) << c.label;
    for (const char* part : c.contains) EXPECT_TRUE(rtf.contains(part)) << c.label << ": " << part << "\n" << rtf.toStdString();
  }
  // A picture goes in as PNG, at its shown size.
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QTextDocument doc;
  // The resource name has to equal the src of the image below, or the document finds no picture.
  doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic")), image);
  doc.setHtml(QStringLiteral("<p><img src='pic' width='16' height='8'></p>"));
  const QByteArray rtf = DocumentToRtf(doc);
  // picw and pich are the 8 by 4 pixels of the image, the goals its shown size in twips. At 96
  // pixels and 1440 twips to the inch a pixel is 15 twips, so 16 by 8 becomes 240 by 120.
  EXPECT_TRUE(rtf.contains("\\pngblip\\picw8\\pich4\\picwgoal240\\pichgoal120")) << rtf.toStdString();
  // The picture's bytes are written as hexadecimal text, so the signature can be searched for as
  // characters.
  EXPECT_TRUE(rtf.contains("89504e47")) << "the PNG signature";
}

// Every number of a description reads with the user's decimal separator, whether the block's
// statement gives it as a number or in a text (a capacity, a pipe size, a sentence of the
// catalogue); a reference keeps what it holds.
TEST_F(TextBlocks, AFloatingPointValueReadsWithTheUsersDecimalSeparator) {
  // A QLocale made without arguments is the current default. That default holds for the whole
  // process, so the guard puts it back however the test ends.
  const QLocale kept;
  const auto restore = qScopeGuard([kept] { QLocale::setDefault(kept); });
  manager->DisplayUnit = 0;  // put back by the fixture
  // Taken from the manager, so the expected texts hold whatever word it gives for the unit.
  const QString mm = manager->GetText("_Text_Millimeter");
  for (const QLocale& l : {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::German, QLocale::Germany)}) {
    SCOPED_TRACE(l.name().toStdString());
    // The engine stays the same while the locale changes, so the separator has to be looked up at
    // each generation.
    QLocale::setDefault(l);
    EXPECT_EQ(Plain("T_DECIMAL").toStdString(), "7,5 m, 7,5 m");
    // The capacity is stored as 2.8/128:2.7 and only its first number is shown. The point in
    // QJX-1.5 KVL3 stays under each locale because it is part of a reference, while the numbers
    // inside the efficiency sentence do change.
    EXPECT_EQ(Plain("T_DECIMAL_TEXTS"), "QJX-1.5 KVL3: 2,8 kW; 6,35 " + mm + "; SEER / SCOP 6,3 / 3,9");
  }
  // The counterpart with a decimal point: the same two blocks must now read as they are stored.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  EXPECT_EQ(Plain("T_DECIMAL").toStdString(), "7.5 m, 7.5 m");
  EXPECT_EQ(Plain("T_DECIMAL_TEXTS"), "QJX-1.5 KVL3: 2.8 kW; 6.35 " + mm + "; SEER / SCOP 6.3 / 3.9");
}

}  // namespace
}  // namespace qvtest
