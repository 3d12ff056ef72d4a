// The tokenizer and the rewriting of IN sub-selects (the database runs are tested with
// TSQLOptimizer against Firebird).
#include <QDate>
#include <QDateTime>
#include <QMap>

#include <gtest/gtest.h>

#include "app/uSQLRewrite.h"
#include "tests/support/QtPrinters.h"

namespace {

using namespace sqlrewrite;

// Answers sub-selects from a table keyed by their text, with the literals of the values.
SubSelectRunner answers(const QMap<QString, QVariantList>& table, QStringList* asked = nullptr) {
  // The table is captured by value, so the runner stays usable after the temporary map given to
  // answers is gone. The asked list is captured as a pointer and must outlive the runner.
  return [table, asked](const QString& sub, QStringList* literals) {
    if (asked) asked->append(sub);
    // A text missing from the table stands for a sub-select that fails. One listed with no values
    // succeeds and adds no literal, which is how the tests tell an error from an empty result.
    if (!table.contains(sub)) return false;
    for (const QVariant& v : table.value(sub)) literals->append(Literal(v));
    return true;
  };
}

TEST(SQLTokenizer, KeepsTextAndSeparatesQuotedParts) {
  // The text hides a parenthesis in a string, another in a line comment and a third in a block
  // comment. Just the one before the 1 is real.
  const QString sql = "DELETE FROM \"T x\" WHERE A = 'it''s (SELECT' -- IN (SELECT\n AND B IN (1) /* ( */";
  const QList<Token> t = Tokenize(sql);
  // Joining the tokens must restore the text character for character, since rewritten statements
  // keep their untouched parts as they were written.
  EXPECT_EQ(Join(t), sql);
  int strings = 0, comments = 0, lparens = 0;
  for (const Token& k : t) {
    strings += k.Kind == TokenKind::String;
    comments += k.Kind == TokenKind::Comment;
    lparens += k.Kind == TokenKind::LParen;
  }
  // The doubled quote belongs to the string and does not end it, so the whole value is one token.
  EXPECT_EQ(strings, 1);
  EXPECT_EQ(comments, 2);
  EXPECT_EQ(lparens, 1);
  // Leading blanks and comments are passed over and the keyword's case does not matter.
  EXPECT_EQ(KindOf(Tokenize("  /* x */ select 1 from rdb$database")), StatementKind::Select);
  EXPECT_EQ(KindOf(Tokenize("update T set A = 1")), StatementKind::Update);
  EXPECT_EQ(KindOf(Tokenize("INSERT INTO T VALUES (1)")), StatementKind::Other);
  EXPECT_EQ(KindOf(Tokenize("")), StatementKind::Other);
}

TEST(SQLTokenizer, LiteralsFollowTheValueType) {
  EXPECT_EQ(Literal(QVariant(42)), "42");
  // Two to the power of 40 does not fit 32 bits, so a literal cut to an int would show here.
  EXPECT_EQ(Literal(QVariant(qlonglong(1) << 40)), "1099511627776");
  // Doubles keep every bit: an odd mantissa times a power of two.
  EXPECT_EQ(Literal(QVariant(2.5)), "(5e0 * POWER(2e0, -1))");
  // The mantissa 3 is already odd and its power of two is 1, so the POWER factor is left out.
  EXPECT_EQ(Literal(QVariant(-3.0)), "-3e0");
  // A third has no finite decimal form. The double nearest to it is exactly this integer divided
  // by 2 to the power of 54, so the server computes the same bits.
  EXPECT_EQ(Literal(QVariant(1.0 / 3)), "(6004799503160661e0 * POWER(2e0, -54))");
  EXPECT_EQ(Literal(QVariant(0.0)), "0e0");
  EXPECT_EQ(Literal(QVariant(QString("O'Brien"))), "'O''Brien'");
  EXPECT_EQ(Literal(QVariant(QDate(2024, 2, 29))), "DATE '2024-02-29'");
  EXPECT_EQ(Literal(QVariant(QByteArray("\x01\xab"))), "X'01AB'");
  EXPECT_EQ(Literal(QVariant()), "NULL");
  EXPECT_EQ(Literal(QVariant(QMetaType::fromType<int>())), "NULL");  // typed null
  // Scaled numbers and times take the server's own digits.
  EXPECT_EQ(ExactLiteral(LiteralKind::Scaled, 1.2345, "1.2345"), "1.2345");
  // The digits come from the text: the double 12.3 alone could not tell that the column has two
  // decimals.
  EXPECT_EQ(ExactLiteral(LiteralKind::Scaled, 12.3, "12.30"), "12.30");
  EXPECT_EQ(ExactLiteral(LiteralKind::Timestamp, QDateTime(), "2024-01-02 03:04:05.6789"),
            "TIMESTAMP '2024-01-02 03:04:05.6789'");
  // The QTime stops at 678 milliseconds, while the text carries a fourth decimal. Taking the value
  // instead of the text would give a key that misses its row.
  EXPECT_EQ(ExactLiteral(LiteralKind::Time, QTime(3, 4, 5, 678), "03:04:05.6789"), "TIME '03:04:05.6789'");
  // A null value wins over whatever text comes with it.
  EXPECT_EQ(ExactLiteral(LiteralKind::Scaled, QVariant(), "1"), "NULL");
}

// Each case feeds one fixed sub-select with values and compares both the outcome and the exact
// statements. Skip means that no row can match and nothing needs to run; NotRewritten means that
// the text is not an update or delete to work on. Both come with an empty list.
TEST(SQLRewrite, Cases) {
  const QString sub = "SELECT PR_ID FROM PROJECT WHERE US_ID = 7";
  struct Case {
    const char* name;
    QString sql;
    QVariantList values;
    TRewrite::Outcome outcome;
    QStringList statements;
  } cases[] = {
      {"three keys", "DELETE FROM REVISION WHERE PR_ID IN (" + sub + ")", {3, 5, 8}, TRewrite::Run,
       {"DELETE FROM REVISION WHERE PR_ID IN (3,5,8)"}},
      {"no row", "DELETE FROM REVISION WHERE PR_ID IN (" + sub + ")", {}, TRewrite::Skip, {}},
      {"all null", "DELETE FROM REVISION WHERE PR_ID IN (" + sub + ")", {QVariant(), QVariant()}, TRewrite::Skip, {}},
      {"nulls and duplicates dropped", "UPDATE REVISION SET RE_X = 1 WHERE PR_ID IN ( " + sub + " ) AND RE_Y = 2",
       {QVariant(), 4, 4, 9}, TRewrite::Run, {"UPDATE REVISION SET RE_X = 1 WHERE PR_ID IN (4,9) AND RE_Y = 2"}},
      {"text keys quoted", "DELETE FROM T WHERE CODE IN (" + sub + ")", {QString("A'1"), QString("B")},
       TRewrite::Run, {"DELETE FROM T WHERE CODE IN ('A''1','B')"}},
      // An empty NOT IN matches every row: the statement runs as written.
      {"empty NOT IN", "DELETE FROM T WHERE ID NOT IN (" + sub + ")", {}, TRewrite::Run,
       {"DELETE FROM T WHERE ID NOT IN (" + sub + ")"}},
      {"NOT IN with keys", "DELETE FROM T WHERE ID NOT IN (" + sub + ")", {1, 2}, TRewrite::Run,
       {"DELETE FROM T WHERE ID NOT IN (1,2)"}},
      // Under a negation a null among the keys leaves every other row unknown, so no row
      // matches; without the null the keys alone would match them.
      {"NOT IN with a null among keys", "DELETE FROM T WHERE ID NOT IN (" + sub + ")", {1, QVariant(), 2},
       TRewrite::Run, {"DELETE FROM T WHERE ID NOT IN (" + sub + ")"}},
      {"negated IN with a null among keys", "DELETE FROM T WHERE NOT (ID IN (" + sub + "))", {QVariant(), 1},
       TRewrite::Run, {"DELETE FROM T WHERE NOT (ID IN (" + sub + "))"}},
      // With an alternative, an empty IN does not rule out every row.
      {"empty IN beside OR", "DELETE FROM T WHERE ID IN (" + sub + ") OR FLAG = 1", {}, TRewrite::Run,
       {"DELETE FROM T WHERE ID IN (" + sub + ") OR FLAG = 1"}},
      {"no sub-select", "DELETE FROM T WHERE ID = 1", {}, TRewrite::Run, {"DELETE FROM T WHERE ID = 1"}},
      {"no where", "DELETE FROM T", {}, TRewrite::Run, {"DELETE FROM T"}},
      {"EXISTS left alone", "DELETE FROM T WHERE EXISTS (" + sub + ")", {}, TRewrite::Run,
       {"DELETE FROM T WHERE EXISTS (" + sub + ")"}},
      {"sub-select in SET left alone", "UPDATE T SET A = (" + sub + ") WHERE ID = 1", {}, TRewrite::Run,
       {"UPDATE T SET A = (" + sub + ") WHERE ID = 1"}},
      {"select", sub, {}, TRewrite::NotRewritten, {}},
      {"insert", "INSERT INTO T SELECT * FROM U WHERE ID IN (" + sub + ")", {}, TRewrite::NotRewritten, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRewrite r = Rewrite(c.sql, answers({{sub, c.values}}));
    EXPECT_EQ(r.Result, c.outcome);
    EXPECT_EQ(r.Statements, c.statements);
  }
}

TEST(SQLRewrite, AnalysisNamesTheTargetAndTheKeysOfOneTableSubSelects) {
  // An empty table and column mean that the keys cannot be traced to one plain column of one
  // table, as with a join, a union, an expression or an aggregate. Unquoted names come out in
  // upper case, and quoted ones keep their case but lose the quotes.
  const struct {
    const char* sub;
    const char* table;
    const char* column;
  } cases[] = {
      {"SELECT PR_ID FROM PROJECT WHERE US_ID = 7", "PROJECT", "PR_ID"},
      {"select distinct p.pr_id from project p where p.us_id = 7", "PROJECT", "PR_ID"},
      {"SELECT \"Key\" FROM \"My Table\"", "My Table", "Key"},
      {"SELECT A.ID FROM A JOIN B ON B.ID = A.ID", "", ""},
      {"SELECT ID FROM A, B", "", ""},
      {"SELECT ID FROM A UNION SELECT ID FROM B", "", ""},
      {"SELECT ID + 1 FROM A", "", ""},
      {"SELECT MAX(ID) FROM A", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    const TAnalysis a = Analyze(QString("DELETE FROM REVISION R WHERE R.PR_ID IN (%1) AND RE_ID > 0").arg(c.sub));
    // The alias R is not part of the target.
    EXPECT_EQ(a.Target, "REVISION");
    ASSERT_EQ(a.SubSelects.size(), 1);
    EXPECT_EQ(a.SubSelects[0].Text, c.sub);
    // The IN is joined to the rest of the condition by AND, so a row that fails it cannot match at
    // all.
    EXPECT_TRUE(a.SubSelects[0].TopConjunct);
    EXPECT_EQ(a.SubSelects[0].KeyTable, c.table);
    EXPECT_EQ(a.SubSelects[0].KeyColumn, c.column);
    // The whole sub-select gives way to one parameter, which leaves a statement with the same
    // shape but a single key.
    EXPECT_EQ(a.WithParameters, "DELETE FROM REVISION R WHERE R.PR_ID IN (:QV_KEY) AND RE_ID > 0");
  }
  // The target keeps its quotes, unlike KeyTable above.
  EXPECT_EQ(Analyze("UPDATE \"T\" SET A = 1 WHERE A NOT IN (SELECT B FROM U)").Target, "\"T\"");
}

TEST(SQLRewrite, NestedSubSelectRunsAsPartOfItsOuterOne) {
  const QString inner = "SELECT RE_ID FROM REVISION WHERE PR_ID IN (SELECT PR_ID FROM PROJECT)";
  QStringList asked;
  const TRewrite r = Rewrite("DELETE FROM GROUPS WHERE RE_ID IN (" + inner + ")", answers({{inner, {1}}}, &asked));
  // The runner is asked once, with the outer text complete. The sub-select nested in it is left
  // for the server to resolve.
  EXPECT_EQ(asked, QStringList{inner});
  EXPECT_EQ(r.Statements, QStringList{"DELETE FROM GROUPS WHERE RE_ID IN (1)"});
}

TEST(SQLRewrite, TwoSubSelectsOneEmpty) {
  const QString a = "SELECT ID FROM A", b = "SELECT ID FROM B";
  const QString sql = "DELETE FROM T WHERE X IN (" + a + ") AND Y IN (" + b + ")";
  const TRewrite r = Rewrite(sql, answers({{a, {1}}, {b, {}}}));
  ASSERT_EQ(r.Result, TRewrite::Run);
  // The sub-select with a key becomes a list, while the empty one stays as written and matches
  // nothing on the server.
  EXPECT_EQ(r.Statements, QStringList{"DELETE FROM T WHERE X IN (1) AND Y IN (" + b + ")"});
  // With both sub-selects empty, nothing is left to run.
  EXPECT_EQ(Rewrite(sql, answers({{a, {}}, {b, {}}})).Result, TRewrite::Skip);
}

TEST(SQLRewrite, FailingSubSelectFailsTheStatement) {
  const TRewrite r = Rewrite("DELETE FROM T WHERE X IN (SELECT NOPE FROM NOWHERE)", answers({}));
  // The runner knows no text here and returns false. No statement is handed back, so a failed
  // sub-select cannot lead to a partial change.
  EXPECT_EQ(r.Result, TRewrite::Failed);
  EXPECT_TRUE(r.Statements.isEmpty());
}

// Gives consecutive, distinct values, so dropping duplicates does not alter the count: range(1, 7)
// is 1 to 7.
QVariantList range(int from, int count) {
  QVariantList v;
  for (int i = 0; i < count; ++i) v << from + i;
  return v;
}

TEST(SQLRewrite, LongListOfAConjunctSplitsIntoStatements) {
  const QString sub = "SELECT ID FROM A";
  // With at most 3 keys to a list, 7 keys make lists of 3, 3 and 1. A row has one X and so falls
  // under just one of the three deletes, which together remove what a single one would.
  const TRewrite r = Rewrite("DELETE FROM T WHERE K = 1 AND X IN (" + sub + ")", answers({{sub, range(1, 7)}}), 3);
  ASSERT_EQ(r.Result, TRewrite::Run);
  EXPECT_EQ(r.Statements, (QStringList{"DELETE FROM T WHERE K = 1 AND X IN (1,2,3)",
                                       "DELETE FROM T WHERE K = 1 AND X IN (4,5,6)",
                                       "DELETE FROM T WHERE K = 1 AND X IN (7)"}));
}

// Separate statements would change the meaning here. With NOT IN, a delete for (1,2,3) would
// remove the row with X = 4 that the second list protects, so the lists are joined by AND. An
// update that moves X could carry a row from one list into the next: adding 3 turns 1 into 4, and
// the second statement would change it again.
TEST(SQLRewrite, LongListsThatCannotSplitBecomeJoinedPredicates) {
  const QString sub = "SELECT ID FROM A";
  const auto run = answers({{sub, range(1, 5)}});
  struct Case {
    QString sql, expected;
  } cases[] = {
      {"DELETE FROM T WHERE X NOT IN (" + sub + ")", "DELETE FROM T WHERE (X NOT IN (1,2,3) AND X NOT IN (4,5))"},
      {"DELETE FROM T WHERE F = 1 OR T.X IN (" + sub + ")", "DELETE FROM T WHERE F = 1 OR (T.X IN (1,2,3) OR T.X IN (4,5))"},
      // The update changes the column its condition reads: one statement.
      {"UPDATE T SET X = X + 10 WHERE X IN (" + sub + ")", "UPDATE T SET X = X + 10 WHERE (X IN (1,2,3) OR X IN (4,5))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    const TRewrite r = Rewrite(c.sql, run, 3);
    ASSERT_EQ(r.Result, TRewrite::Run);
    EXPECT_EQ(r.Statements, QStringList{c.expected});
  }
  // An update of other columns splits.
  EXPECT_EQ(Rewrite("UPDATE T SET Y = 0 WHERE X IN (" + sub + ")", run, 3).Statements.size(), 2);
}

TEST(SQLRewrite, DefaultLimitIsFirebirdsInListLimit) {
  const QString sub = "SELECT ID FROM A";
  // 1500 keys are the most that fit one list, and the next line's 1501st key starts a second
  // statement.
  EXPECT_EQ(Rewrite("DELETE FROM T WHERE X IN (" + sub + ")", answers({{sub, range(1, 1500)}})).Statements.size(), 1);
  EXPECT_EQ(Rewrite("DELETE FROM T WHERE X IN (" + sub + ")", answers({{sub, range(1, 1501)}})).Statements.size(), 2);
}

}  // namespace
