// The Firebird layer without datasets: connections, transactions, single statements,
// value conversion of every column type, named parameters and errors.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/ibx/FbRoot.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/internal/FbStatement.h"
#include "platform/ibx/IBError.h"
#include "tests/platform/ibx/IbxFixture.h"

namespace {

// A data folder whose name holds "#" or a brace is named between quotation marks in databases.conf,
// where the server would otherwise read the rest of the line as a comment or a settings block, and
// read back whole; one holding "$(" (the server's folder macros), a quotation mark or a backslash
// makes no root at all.
TEST(FbRoot, AliasesOfFoldersTheServerWouldReadOtherwise) {
  QTemporaryDir dir;
  const struct {
    const char* folder;
    bool made;
    const char* line;  // the first alias's line, "%1" for the data folder
  } cases[] = {
      {"data", true, "QUARVELON_REFERENCE = %1REFERENCE.GDB\n"},
      {"da#ta", true, "QUARVELON_REFERENCE = \"%1REFERENCE.GDB\"\n"},
      {"da ta # 2", true, "QUARVELON_REFERENCE = \"%1REFERENCE.GDB\"\n"},
      {"da{ta}", true, "QUARVELON_REFERENCE = \"%1REFERENCE.GDB\"\n"},
      {"da}ta", true, "QUARVELON_REFERENCE = \"%1REFERENCE.GDB\"\n"},
      {"da$(dir_conf)ta", false, nullptr},
      {"da\"ta", false, nullptr},
      {"da\\ta", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Every case gets a root of its own, named by its index in the table: the first case writes to
    // "0", the fourth to "3". A databases.conf left by one case therefore cannot answer for the
    // next, and the odd characters stay in the data folder's name alone.
    const QString root = dir.filePath(QString::number(&c - cases));
    // The slash at the end belongs to the value: the expected line puts the file name straight
    // after "%1", so without it "data" would give "dataREFERENCE.GDB".
    const QString data = dir.filePath(QString::fromUtf8(c.folder)) + "/";
    QString error;
    EXPECT_EQ(ibx::MakeFirebirdRoot(root, ibx::ProgramAliases(data), &error), c.made) << error.toStdString();
    QFile conf(root + "/databases.conf");
    if (!c.made) {
      // A refusal has to name the folder at fault and must come before databases.conf is written,
      // so that no half-made root stays behind.
      EXPECT_TRUE(error.contains(data)) << error.toStdString();
      EXPECT_FALSE(conf.exists());
      continue;
    }
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray content = conf.readAll();
    EXPECT_TRUE(content.startsWith(QString::fromUtf8(c.line).arg(data).toUtf8())) << content.toStdString();
    // What was written is read back with the reader itself. A folder such as "da#ta" must return
    // whole and without its quotation marks, which shows that writer and reader agree on the
    // quoting.
    const ibx::AliasList read = ibx::AliasLines(content.split('\n'));
    EXPECT_TRUE(read.contains({"QUARVELON_REFERENCE", data + "REFERENCE.GDB"}));
    EXPECT_TRUE(read.contains({"QUARVELON_USER", data + "USER.GDB"}));
  }
  // The reader's other rules hold between quotation marks too: comments, blocks, braces.
  const ibx::AliasList read = ibx::AliasLines({"A = \"/x#y/a.fdb\" # a comment", "# B = /b.fdb", "C = \"/c{d}.fdb\" {",
                                               "  RemoteAccess = false", "}"});
  // The reader returns one entry for each line, and an empty pair for a line that defines no
  // alias: here the comment, the setting inside the block and the closing brace. Places in the
  // list thus match line numbers. On the first line the "#" within the quotation marks stays in
  // the path, while the one after them starts a comment.
  EXPECT_EQ(read, (ibx::AliasList{{"A", "/x#y/a.fdb"}, {}, {"C", "/c{d}.fdb"}, {}, {}}));
}

using ibxtest::IbxTest;

// Each placeholder adds one name in the order of the text, repeats included: the UPDATE has four
// question marks and the names A, B, OLD_ID, A. Plain names are upper-cased, which can lengthen
// them ("Größe" becomes "GRÖSSE"); quoted ones keep their case. A bare "?" takes an empty name so
// that positions still match. Colons in literals, quoted identifiers, comments, or before a blank
// are left as they are.
TEST(ParseParams, NamedParametersBecomePositional) {
  struct Case {
    const char* sql;
    const char* text;
    QStringList names;
  } cases[] = {
      {"SELECT * FROM T WHERE ID = :id", "SELECT * FROM T WHERE ID = ?", {"ID"}},
      {"UPDATE T SET A=:A, B=:b WHERE ID=:OLD_ID AND X=:a", "UPDATE T SET A=?, B=? WHERE ID=? AND X=?",
       {"A", "B", "OLD_ID", "A"}},
      {"SELECT ':X', \"A:B\" FROM T WHERE N = :N", "SELECT ':X', \"A:B\" FROM T WHERE N = ?", {"N"}},
      {"SELECT 'it''s :no' FROM T WHERE N=:YES", "SELECT 'it''s :no' FROM T WHERE N=?", {"YES"}},
      {"SELECT q'{:no}' FROM T -- :no\nWHERE /* :no */ N=:YES", "SELECT q'{:no}' FROM T -- :no\nWHERE /* :no */ N=?",
       {"YES"}},
      {"SELECT :\"Mixed\" FROM T", "SELECT ? FROM T", {"Mixed"}},
      {"SELECT a_q'x' FROM T", "SELECT a_q'x' FROM T", {}},
      {"SELECT ? FROM T WHERE A = :A", "SELECT ? FROM T WHERE A = ?", {"", "A"}},
      {"SELECT 1 FROM T WHERE A = : B", "SELECT 1 FROM T WHERE A = : B", {}},
      {"SELECT :Größe FROM T", "SELECT ? FROM T", {"GRÖSSE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const ibx::ParsedSQL parsed = ibx::ParseParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.text, QByteArray(c.text));
    EXPECT_EQ(parsed.names, c.names);
  }
}

// One code may not be enough to decide: 335544665 alone is a plain unique violation, but together
// with 335544878 it counts as a lock conflict. The predicate therefore has to look at the whole
// list, while IBErrorCode gives only the first entry, or 0 when the list is empty.
TEST(LockConflict, PredicateAcceptsEveryCodeOfALockedRow) {
  struct Case {
    QList<qint64> codes;
    bool locked;
  } cases[] = {
      {{335544345}, true},
      {{335544336, 335545096, 335544878}, true},  // read_committed no_rec_version
      {{335544336, 335544451, 335544878}, true},  // rec_version, concurrency
      {{335544665, 335544878}, true},
      {{335544665}, false},  // unique violation
      {{335544466}, false},  // foreign key
      {{}, false},
  };
  for (const Case& c : cases) {
    const EIBError e(QStringLiteral("x"), c.codes, -901);
    EXPECT_EQ(IsLockConflict(e), c.locked) << c.codes.size();
    EXPECT_EQ(e.IBErrorCode(), c.codes.isEmpty() ? 0 : c.codes.first());
  }
}

// Every column type written through a parameter and read back; null for each.
TEST_F(IbxTest, EachColumnTypeRoundTrips) {
  // Both long values exceed 65535 bytes, the most a 16-bit length can count, so they cannot pass
  // in one such piece. The text comes to 248,890 bytes in UTF-8, with a two-byte letter in each
  // repetition; the binary one has 300 * 256 = 76,800 bytes and holds every byte value, zero
  // included.
  QString memo;
  for (int i = 0; i < 20000; ++i) memo += QStringLiteral("Kälte %1 ").arg(i);
  QByteArray bin;
  for (int i = 0; i < 300 * 256; ++i) bin.append(char(i % 256));
  // `out` differs from `in` where the column's type or scale changes the value. As a double, 2.675
  // lies slightly below that number, yet it must be stored as 2.68: rounding follows the decimal
  // digits, half away from zero, so -0.0005 with three decimals becomes -0.001. Text may use a
  // comma or a point for the decimals.
  struct Case {
    const char* column;
    QVariant in;
    QVariant out;
  } cases[] = {
      {"C_SMALL", 32767, 32767},
      {"C_SMALL", -32768, -32768},
      {"C_INT", 2147483647, 2147483647},
      {"C_INT", QStringLiteral(" 42 "), 42},
      {"C_INT", 2.5, 3},  // fraction into an integer rounds half away from zero
      {"C_BIG", qlonglong(9007199254740993LL), qlonglong(9007199254740993LL)},
      {"C_DOUBLE", 0.1, 0.1},
      {"C_DOUBLE", -2.5e-300, -2.5e-300},
      {"C_DOUBLE", QStringLiteral("2,5"), 2.5},
      {"C_NUM", 2.675, 2.68},
      {"C_NUM", -1234567.891, -1234567.89},
      {"C_NUM", 12, 12.0},
      {"C_NUM", QStringLiteral("12,345"), 12.35},
      {"C_NUM", qlonglong(999999999999LL), 999999999999.0},
      {"C_DEC", 1.2345, 1.235},
      {"C_DEC", -0.0005, -0.001},
      {"C_NUM4", 999.9, 999.9},
      {"C_NUM4", QStringLiteral("-12.5"), -12.5},
      {"C_DATE", QDate(2024, 2, 29), QDate(2024, 2, 29)},
      {"C_DATE", QDate(1, 1, 1), QDate(1, 1, 1)},
      {"C_DATE", QDate(9999, 12, 31), QDate(9999, 12, 31)},
      {"C_DATE", QDateTime(QDate(2026, 12, 14), QTime(23, 59)), QDate(2026, 12, 14)},
      {"C_TS", QDateTime(QDate(2026, 12, 14), QTime(13, 59, 16, 123)), QDateTime(QDate(2026, 12, 14), QTime(13, 59, 16, 123))},
      {"C_TS", QDate(1858, 11, 17), QDateTime(QDate(1858, 11, 17), QTime(0, 0))},
      {"C_CHAR", QStringLiteral("ab"), QStringLiteral("ab")},
      {"C_CHAR", QStringLiteral("ÄÖÜßé"), QStringLiteral("ÄÖÜßé")},
      {"C_VARCHAR", QStringLiteral("Kältemittel R32 ²"), QStringLiteral("Kältemittel R32 ²")},
      {"C_VARCHAR", QStringLiteral(""), QStringLiteral("")},  // empty is not null
      {"C_VARCHAR", QStringLiteral("it's; DROP TABLE T"), QStringLiteral("it's; DROP TABLE T")},
      {"C_VARCHAR", 7.5, QStringLiteral("7.5")},
      {"C_MEMO", memo, memo},
      {"C_MEMO", QStringLiteral(""), QStringLiteral("")},
      {"C_BIN", bin, bin},
      {"C_OCTETS", QByteArray("\x00\x01\xff", 3), QByteArray("\x00\x01\xff", 3)},
  };
  const char* columns[] = {"C_SMALL", "C_INT", "C_BIG", "C_DOUBLE", "C_NUM", "C_DEC", "C_NUM4", "C_DATE",
                           "C_TS", "C_CHAR", "C_VARCHAR", "C_MEMO", "C_BIN", "C_OCTETS"};
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(QLatin1String(c.column), c.in.toString().left(40)).toStdString());
    ++id;
    // A parameter can stand only for a value, so the column's name is put into the text and the
    // value goes through :V.
    Exec(QStringLiteral("INSERT INTO ALLTYPES (ID, %1) VALUES (:ID, :V)").arg(QLatin1String(c.column)),
         {{"ID", id}, {"V", c.in}});
    const QVariant got = Scalar(QStringLiteral("SELECT %1 FROM ALLTYPES WHERE ID = :ID").arg(QLatin1String(c.column)),
                                {{"ID", id}});
    // The type is compared as well because QVariant's == takes numbers of different types as
    // equal: an int 12 would pass for the double 12.0 expected of a NUMERIC column.
    EXPECT_EQ(got.typeId(), c.out.typeId());
    EXPECT_EQ(got, c.out);
  }
  for (const char* column : columns) {
    SCOPED_TRACE(column);
    // The counter runs on from the first loop, so the null rows have IDs of their own and the
    // queries by ID do not meet a row written above.
    ++id;
    Exec(QStringLiteral("INSERT INTO ALLTYPES (ID, %1) VALUES (:ID, :V)").arg(QLatin1String(column)),
         {{"ID", id}, {"V", QVariant()}});
    const QVariant got =
        Scalar(QStringLiteral("SELECT %1 FROM ALLTYPES WHERE ID = :ID").arg(QLatin1String(column)), {{"ID", id}});
    EXPECT_FALSE(got.isValid());
    // An invalid value alone does not show what the row holds. The count of 1 proves that the row
    // is there and that the server itself sees a null in it, not an empty text or a zero.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ALLTYPES WHERE ID = :ID AND %1 IS NULL")
                         .arg(QLatin1String(column)),
                     {{"ID", id}}),
              QVariant(qlonglong(1)));
  }
}

// NUMERIC(18,x) holds more digits than the 15 that absorb a double's binary noise.
TEST_F(IbxTest, LargeNumericsKeepEveryDigit) {
  // The result is compared as the server's own text, since reading it back as a double could hide
  // a lost digit. 12345678901234.56 has 16 significant digits, one more than the 15 any double is
  // sure to keep, but 2.675 must still round to 2.68. So the conversion cannot simply cut every
  // value to 15 digits.
  struct Case {
    const char* column;
    QVariant in;
    const char* stored;
  } cases[] = {
      {"C_NUM18", 12345678901234.56, "12345678901234.56"},
      {"C_NUM18", -65432109876543.21, "-65432109876543.21"},
      {"C_NUM18", QStringLiteral("1234567890123,45"), "1234567890123.45"},
      {"C_NUM18", 2.675, "2.68"},
      {"C_DEC18", 123456789012.3456, "123456789012.3456"},
      {"C_DEC18", 1.00005, "1.0001"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(QLatin1String(c.column), c.in.toString()).toStdString());
    ++id;
    Exec(QStringLiteral("INSERT INTO BIGNUM (ID, %1) VALUES (:ID, :V)").arg(QLatin1String(c.column)),
         {{"ID", id}, {"V", c.in}});
    EXPECT_EQ(Scalar(QStringLiteral("SELECT CAST(%1 AS VARCHAR(30)) FROM BIGNUM WHERE ID = :ID").arg(QLatin1String(c.column)),
                     {{"ID", id}})
                  .toString(),
              QString::fromLatin1(c.stored));
  }
}

// Numbers and dates that do not fit are refused by the layer, whose errors carry no engine codes;
// texts that are too long go to the engine and come back with its truncation code. An empty code
// list is what tells the two apart. For C_NUM4, 3276.8 with one decimal is stored as 32768, one
// more than a SMALLINT holds.
TEST_F(IbxTest, ValuesThatDoNotFitAreRefused) {
  struct Case {
    const char* column;
    QVariant in;
    bool engineError;  // the engine's truncation error rather than the layer's
  } cases[] = {
      {"C_SMALL", 40000, false},
      {"C_INT", QStringLiteral("abc"), false},
      {"C_INT", qlonglong(1) << 40, false},
      {"C_NUM4", 3276.8, false},  // beyond the SMALLINT it is stored in
      {"C_DATE", QStringLiteral("14.12.2026"), false},
      {"C_VARCHAR", QString(21, QLatin1Char('x')), true},
      {"C_CHAR", QStringLiteral("abcdef"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    try {
      Exec(QStringLiteral("INSERT INTO ALLTYPES (ID, %1) VALUES (1, :V)").arg(QLatin1String(c.column)), {{"V", c.in}});
      ADD_FAILURE() << "accepted";
    } catch (const EIBError& e) {
      EXPECT_EQ(!e.ErrorCodes().isEmpty(), c.engineError) << e.Message().toStdString();
      if (c.engineError) {
        EXPECT_TRUE(e.HasErrorCode(335544321)) << e.Message().toStdString();  // string truncation
      }
    }
  }
  // All the inserts used ID 1, and none may have left a row, not even one with a shortened or null
  // value.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ALLTYPES"), QVariant(qlonglong(0)));
}

TEST_F(IbxTest, RepeatedNamesShareOneParameter) {
  TIBSQL q(&db);
  q.SetSQL("INSERT INTO T (ID, NAME, NOTE, V) VALUES (:ID, :NAME, :NAME || '!', :ID * 10)");
  // ParseParams lists a name for each question mark, four here, but the statement offers one
  // parameter per name. Setting ID once fills both of its places, so V becomes 3 * 10 = 30.
  // Parameters and fields are both looked up without regard to case.
  EXPECT_EQ(q.ParamCount(), 2);
  q.ParamByName("id").SetAsInteger(3);
  q.ParamByName("Name").SetAsString(QStringLiteral("Zone"));
  q.ExecQuery();
  EXPECT_EQ(q.RowsAffected(), 1);
  TIBSQL r(&db);
  r.SetSQL("SELECT NAME, NOTE, V FROM T WHERE ID = :ID AND (NAME = :N OR NOTE = :N)");
  r.ParamByName("ID").SetAsInteger(3);
  r.ParamByName("N").SetAsString(QStringLiteral("Zone"));
  r.ExecQuery();
  ASSERT_FALSE(r.Eof());
  EXPECT_EQ(r.FieldByName("note").AsString(), QStringLiteral("Zone!"));
  EXPECT_EQ(r.FieldByName("V").AsInteger(), 30);
  EXPECT_THROW(r.ParamByName("MISSING"), EIBClientError);
  EXPECT_THROW(r.FieldByName("MISSING"), EIBClientError);
}

TEST_F(IbxTest, ParameterValuesSurviveTextChangeByName) {
  TIBSQL q(&db);
  q.SetSQL("SELECT :A FROM RDB$DATABASE");
  q.ParamByName("A").SetAsInteger(5);
  // A new text keeps the values of the parameters whose names it shares with the old one: A is
  // still 5, while B, new in this text, starts as null. The casts give the server the types it
  // could not infer from two bare parameters. With B set to 2 the sum is 7.
  q.SetSQL("SELECT CAST(:A AS INTEGER) + CAST(:B AS INTEGER) FROM RDB$DATABASE");
  EXPECT_EQ(q.ParamByName("A").AsInteger(), 5);
  EXPECT_TRUE(q.ParamByName("B").IsNull());
  q.ParamByName("B").SetAsInteger(2);
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsInt64(), 7);
}

TEST_F(IbxTest, SelectWalksRowsAndDmlCountsThem) {
  for (int i = 1; i <= 5; ++i) Exec("INSERT INTO T (ID, NAME, V) VALUES (:ID, :N, :ID)", {{"ID", i}, {"N", QString::number(i)}});
  TIBSQL q(&db);
  q.SetSQL("SELECT ID FROM T ORDER BY ID");
  q.ExecQuery();
  int sum = 0, rows = 0;
  // ExecQuery already stands on the first row, so the loop reads before it calls Next; calling
  // Next first would skip ID 1 and give a sum of 14. Past the last row the fields read as null
  // instead of keeping the last values.
  while (!q.Eof()) {
    sum += q.Fields(0).AsInteger();
    ++rows;
    q.Next();
  }
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(sum, 15);
  EXPECT_TRUE(q.Fields(0).IsNull());
  EXPECT_EQ(Exec("UPDATE T SET V = V + 1 WHERE ID > :ID", {{"ID", 2}}), 3);
  EXPECT_EQ(Exec("DELETE FROM T WHERE ID = :ID", {{"ID", 99}}), 0);
  // A singleton output fills the fields of a statement without cursor.
  TIBSQL ins(&db);
  // The generator starts at 0, so its first value is 1 and the ID returned is 101. The row comes
  // with the execution itself, and its fields can be read without a call to Next.
  ins.SetSQL("INSERT INTO T (ID, NAME) VALUES (GEN_ID(T_ID, 1) + 100, :N) RETURNING ID");
  ins.ParamByName("N").SetAsString("gen");
  ins.ExecQuery();
  EXPECT_EQ(ins.FieldByName("ID").AsInteger(), 101);
  EXPECT_EQ(ins.RowsAffected(), 1);
}

TEST_F(IbxTest, UniqueViolationAndSyntaxErrorCarryTheirCodesAndLeaveTheConnectionUsable) {
  Exec("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
  // `first` is the leading engine code and `also` a further one that must be in the list; 0 means
  // there is none to check. Both inserts break a unique rule, the first on ID and the second on
  // NAME, and get the same codes.
  struct Case {
    const char* sql;
    qint64 first;
    qint64 also;
    int sqlCode;
  } cases[] = {
      {"INSERT INTO T (ID, NAME) VALUES (1, 'b')", 335544665, 0, -803},
      {"INSERT INTO T (ID, NAME) VALUES (2, 'a')", 335544665, 0, -803},
      {"SELEC 1 FROM RDB$DATABASE", ibx::kDsqlError, ibx::kSyntaxError, -104},
      {"SELECT NOPE FROM T", ibx::kDsqlError, 335544578, -206},  // column unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      Exec(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const EIBError& e) {
      EXPECT_EQ(e.IBErrorCode(), c.first) << e.Message().toStdString();
      if (c.also) {
        EXPECT_TRUE(e.HasErrorCode(c.also)) << e.Message().toStdString();
      }
      EXPECT_EQ(e.SQLCode(), c.sqlCode);
      EXPECT_FALSE(e.Message().isEmpty());
      EXPECT_FALSE(e.IsLockConflict());
    }
    // A failed statement undoes only itself. The transaction goes on with the row inserted before,
    // which is why the count is 1 without any rollback, and the commit after the loop still saves
    // that row.
    EXPECT_TRUE(tra.InTransaction());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM T"), QVariant(qlonglong(1)));
  }
  tra.Commit();
  EXPECT_EQ(Scalar("SELECT NAME FROM T WHERE ID = 1"), QVariant(QStringLiteral("a")));
}

TEST_F(IbxTest, GeneratorValuesAreDrawnByPlainNameOnly) {
  EXPECT_EQ(GenId(&db, nullptr, "T_ID"), 1);
  EXPECT_EQ(GenId(&db, &tra, "t_id", 10), 11);
  // The generator's name cannot be sent as a parameter and has to stand in the statement's text,
  // so only a plain identifier is accepted. A quoted, empty or digit-led name, or one with more
  // text behind it, is refused as a client error.
  for (const char* bad : {"T_ID, 1) FROM RDB$DATABASE; --", "\"T_ID\"", "", "1GEN"}) {
    EXPECT_THROW(GenId(&db, nullptr, bad), EIBClientError) << bad;
  }
  EXPECT_THROW(GenId(&db, nullptr, "NO_SUCH_GENERATOR"), EIBError);
  // A step of 0 reads the generator without moving it. It is still at 11 (1, then 10 more), so the
  // refused calls drew nothing.
  EXPECT_EQ(GenId(&db, nullptr, "T_ID", 0), 11);
}

TEST_F(IbxTest, DdlAndPsqlRunAsWrittenWithoutParamCheck) {
  TIBSQL q(&db);
  // Within a trigger's body :X is a variable, not a parameter. With the check on, it would be
  // replaced by a question mark and the trigger would not compile, so the check is turned off
  // before the text is set.
  q.SetParamCheck(false);
  q.SetSQL(
      "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS\n"
      "DECLARE VARIABLE X INTEGER;\n"
      "BEGIN\n"
      "  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(T_ID, 1);\n"
      "  SELECT 7 FROM RDB$DATABASE INTO :X;\n"
      "  NEW.V = :X;\n"
      "END");
  q.ExecQuery();
  // Firebird makes a new trigger effective at commit, so the insert that relies on it has to come
  // after. That insert gives only NAME; the trigger draws ID 1 and sets V to 7.
  tra.Commit();
  Exec("INSERT INTO T (NAME) VALUES (:N)", {{"N", "t"}});
  EXPECT_EQ(Scalar("SELECT V FROM T WHERE NAME = 't'"), QVariant(7));
  EXPECT_EQ(Scalar("SELECT ID FROM T WHERE NAME = 't'"), QVariant(1));
}

TEST_F(IbxTest, CommitIsSeenByAnotherConnectionAndRollbackUndoes) {
  TIBDatabase other;
  other.SetDatabaseName(path);
  other.Params() << "user_name=SYSDBA";
  TIBTransaction otherTra(&other);
  // The second connection keeps one transaction open for all its counts. Under read_committed each
  // count sees what has been committed by then; a snapshot would go on showing 0. With rec_version
  // it reads the last committed version of a row instead of failing on one still uncommitted.
  otherTra.Params() << "read_committed" << "rec_version" << "nowait";
  other.SetDefaultTransaction(&otherTra);
  other.Open();
  auto countOther = [&] {
    TIBSQL q(&other);
    q.SetSQL("SELECT COUNT(*) FROM T");
    q.ExecQuery();
    return q.Fields(0).AsInteger();
  };
  Exec("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
  EXPECT_EQ(countOther(), 0);
  tra.CommitRetaining();
  EXPECT_TRUE(tra.InTransaction());
  EXPECT_EQ(countOther(), 1);
  Exec("INSERT INTO T (ID, NAME) VALUES (2, 'b')");
  // Of the three rows only the first is committed. Row 2 goes with this retaining rollback, which
  // leaves the transaction running, and row 3 with the full rollback, which ends it; both
  // connections then count 1.
  tra.RollbackRetaining();
  EXPECT_TRUE(tra.InTransaction());
  Exec("INSERT INTO T (ID, NAME) VALUES (3, 'c')");
  tra.Rollback();
  EXPECT_FALSE(tra.InTransaction());
  EXPECT_EQ(countOther(), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM T"), QVariant(qlonglong(1)));  // restarts the transaction
}

TEST_F(IbxTest, RetainingKeepsTheCursorAndHardEndsCloseIt) {
  for (int i = 1; i <= 3; ++i) Exec("INSERT INTO T (ID, NAME) VALUES (:ID, :ID)", {{"ID", i}});
  struct Case {
    const char* name;
    void (TIBTransaction::*end)();
    bool keepsCursor;
  } cases[] = {
      {"CommitRetaining", &TIBTransaction::CommitRetaining, true},
      {"RollbackRetaining", &TIBTransaction::RollbackRetaining, true},
      {"Commit", &TIBTransaction::Commit, false},
      {"Rollback", &TIBTransaction::Rollback, false},
  };
  // The order of the cases matters: the three rows are still uncommitted when the loop starts, and
  // CommitRetaining, the first case, saves them. Were a rollback to run before it, the rows would
  // be gone and the later cases would find nothing to read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Commit and Rollback leave no transaction running, so each case makes sure of one before it
    // opens its cursor.
    tra.EnsureStarted();
    TIBSQL q(&db);
    q.SetSQL("SELECT ID FROM T ORDER BY ID");
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    (tra.*c.end)();
    EXPECT_EQ(q.Open(), c.keepsCursor);
    EXPECT_EQ(q.Next(), c.keepsCursor);
    if (c.keepsCursor) {
      EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    }
    // The statement stays prepared and runs again.
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  }
}

TEST_F(IbxTest, TransactionParametersAreChecked) {
  TIBTransaction t(&db);
  t.Params() << "read_committed" << "bogus";
  EXPECT_THROW(t.StartTransaction(), EIBClientError);
  EXPECT_FALSE(t.InTransaction());
  // A refused parameter leaves the transaction unstarted but usable: with the list replaced, the
  // same object starts. After that a second start, a commit with nothing running and a start
  // without a database are each refused as client errors.
  t.Params() = QStringList{"concurrency", "nowait"};
  t.StartTransaction();
  EXPECT_TRUE(t.InTransaction());
  EXPECT_THROW(t.StartTransaction(), EIBClientError);
  t.Commit();
  EXPECT_THROW(t.Commit(), EIBClientError);
  TIBTransaction loose;
  EXPECT_THROW(loose.StartTransaction(), EIBClientError);
}

TEST_F(IbxTest, CloseRollsBackAndReopens) {
  Exec("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
  TIBSQL prepared(&db);
  prepared.SetSQL("SELECT COUNT(*) FROM T");
  // Closing the database drops the prepared handle but keeps the statement's text, so after
  // reconnecting ExecQuery prepares it anew. The count is 0 because the close rolled back the
  // uncommitted row.
  prepared.Prepare();
  db.Close();
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(tra.InTransaction());
  EXPECT_FALSE(prepared.Prepared());
  db.SetConnected(true);
  prepared.ExecQuery();
  EXPECT_EQ(prepared.Fields(0).AsInteger(), 0);
}

TEST_F(IbxTest, ConnectionErrors) {
  // A null name stands for the fixture's own database, so in those cases only the parameters can
  // be the cause. The empty name is a case of its own and is passed on as it is.
  struct Case {
    const char* name;
    QStringList params;
  } cases[] = {
      {"/nonexistent/NOPE.FDB", {"user_name=SYSDBA"}},
      {"", {"user_name=SYSDBA"}},
      {nullptr, {"user_name=SYSDBA", "colour=blue"}},
      {nullptr, {"user_name=SYSDBA", "page_size=big"}},
      {nullptr, {"user_name=SYSDBA", "lc_ctype=WIN1252"}},
  };
  for (const Case& c : cases) {
    TIBDatabase d;
    d.SetDatabaseName(c.name ? QString::fromUtf8(c.name) : path);
    d.Params() = c.params;
    EXPECT_THROW(d.Open(), EIBError) << (c.name ? c.name : "params");
    EXPECT_FALSE(d.Connected());
  }
  TIBDatabase missing;
  missing.SetDatabaseName("/nonexistent/NOPE.FDB");
  try {
    missing.Open();
  } catch (const EIBError& e) {
    EXPECT_EQ(e.IBErrorCode(), 335544344) << e.Message().toStdString();  // I/O error
  }
  EXPECT_THROW(db.SetDatabaseName("other"), EIBClientError);
}

TEST_F(IbxTest, AMalformedParameterLineIsNeverEchoedWhole) {
  // A line without "=" may be a password typed wrongly: the error names the line, not its text.
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {{"password s3cret-Value", "line 2"}, {"passwords3cret-Value", "line 2"}, {"colour=s3cret-Value", "colour"}};
  for (const Case& c : cases) {
    TIBDatabase d;
    d.SetDatabaseName(path);
    d.Params() = QStringList{"user_name=SYSDBA", QString::fromUtf8(c.line)};
    try {
      d.Open();
      ADD_FAILURE() << c.line;
    } catch (const EIBError& e) {
      EXPECT_FALSE(e.Message().contains("s3cret")) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.shown))) << e.Message().toStdString();
    }
  }
}

// The served connect's time-out: whole seconds above zero; the embedded engine opens as before.
TEST_F(IbxTest, TheConnectTimeOutIsAPositiveNumberOfSeconds) {
  struct Case {
    // Blanks around the number are dropped, so " 30 " is 30. An empty value is refused like zero,
    // not taken as "no time-out given", and the error has to name the parameter.
    const char* value;
    bool opens;
  } cases[] = {{"5", true}, {" 30 ", true}, {"0", false}, {"-1", false}, {"five", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TIBDatabase d;
    d.SetDatabaseName(path);
    d.Params() = QStringList{"user_name=SYSDBA", QStringLiteral("connect_timeout=") + QString::fromUtf8(c.value)};
    if (c.opens) {
      EXPECT_NO_THROW(d.Open());
    } else {
      try {
        d.Open();
        ADD_FAILURE();
      } catch (const EIBClientError& e) {
        EXPECT_TRUE(e.Message().contains("connect_timeout")) << e.Message().toStdString();
      }
    }
    EXPECT_EQ(d.Connected(), c.opens);
  }
}

TEST_F(IbxTest, AliasOfTheFirebirdRootOpensEmbedded) {
  // QUARVELON_USER names data/USER.GDB under the test process's root.
  const QString file = qvtest::RootDir() + "/data/USER.GDB";
  QString error;
  ASSERT_TRUE(ibx::CreateDatabaseFromScripts(file, {}, &error)) << error.toStdString();
  {
    // The inner scope makes sure that the statement, the transaction and the connection are gone,
    // in that order, before the file is deleted.
    TIBDatabase d;
    d.SetDatabaseName("QUARVELON_USER");
    d.Params() << "user_name=SYSDBA" << "lc_ctype=utf8";
    TIBTransaction t(&d);
    d.SetDefaultTransaction(&t);
    TIBSQL q(&d);
    q.SetSQL("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
    q.ExecQuery();
    // The engine reports the path it really opened, which shows that the alias led to this file.
    // The canonical path is compared because the engine's name may have symbolic links resolved.
    EXPECT_EQ(q.Fields(0).AsString(), QFileInfo(file).canonicalFilePath());
  }
  QFile::remove(file);
}

TEST_F(IbxTest, CreateAndDropDatabase) {
  const QString file = DataDir() + "CREATED.FDB";
  TIBDatabase d;
  d.SetDatabaseName(file);
  d.Params() << "user_name=SYSDBA" << "page_size=8192";
  d.CreateDatabase();
  EXPECT_TRUE(d.Connected());
  TIBTransaction t(&d);
  d.SetDefaultTransaction(&t);
  TIBSQL q(&d);
  // Only the page size was asked for; dialect 3 and UTF8 are what CreateDatabase chooses by
  // itself. RDB$CHARACTER_SET_NAME is padded with blanks, hence the TRIM.
  q.SetSQL("SELECT MON$PAGE_SIZE, MON$SQL_DIALECT, TRIM(RDB$CHARACTER_SET_NAME) FROM MON$DATABASE CROSS JOIN RDB$DATABASE");
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsInteger(), 8192);
  EXPECT_EQ(q.Fields(1).AsInteger(), 3);
  EXPECT_EQ(q.Fields(2).AsString(), QStringLiteral("UTF8"));
  EXPECT_THROW(d.CreateDatabase(), EIBClientError);
  // The query above left a transaction running on this connection. Dropping the database has to
  // end it too, and must remove the file from the disk.
  d.DropDatabase();
  EXPECT_FALSE(d.Connected());
  EXPECT_FALSE(t.InTransaction());
  EXPECT_FALSE(QFile::exists(file));
  // An existing file is never overwritten.
  TIBDatabase again;
  again.SetDatabaseName(path);
  again.Params() << "user_name=SYSDBA";
  EXPECT_THROW(again.CreateDatabase(), EIBError);
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(IbxTest, ObjectsOutlivingTheDatabaseAreDetached) {
  // Held by pointer so that it can be destroyed first; as a plain local declared before the others
  // it would be the last to go. Its end must clear the pointers held by the transaction and the
  // statement, so that a later ExecQuery throws instead of using a database that no longer exists.
  auto d = std::make_unique<TIBDatabase>();
  d->SetDatabaseName(path);
  d->Params() << "user_name=SYSDBA";
  TIBTransaction t(d.get());
  TIBSQL q(d.get());
  q.SetTransaction(&t);
  q.SetSQL("SELECT 1 FROM RDB$DATABASE");
  q.ExecQuery();
  d.reset();
  EXPECT_EQ(t.DefaultDatabase(), nullptr);
  EXPECT_EQ(q.Database(), nullptr);
  EXPECT_FALSE(t.InTransaction());
  EXPECT_THROW(q.ExecQuery(), EIBClientError);
}

TEST_F(IbxTest, StatementsForgetATransactionDestroyedBeforeThem) {
  TIBSQL q(&db);
  q.SetSQL("SELECT COUNT(*) FROM T");
  {
    // The opposite case: the transaction ends before the statement that uses it. The statement
    // must drop its pointer and fall back to the database's default transaction, with which it
    // runs again.
    TIBTransaction own(&db);
    q.SetTransaction(&own);
    q.ExecQuery();
  }
  EXPECT_EQ(q.Transaction(), &tra);  // back to the database's default
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

}  // namespace

// A file from outside is opened with its database triggers off and by this process's engine only.
TEST_F(IbxTest, DatabaseTriggersStayOffWhenAskedAndTheEngineIsThisProcesssOwn) {
  db.Close();
  {
    TIBDatabase d;
    TIBTransaction t(&d);
    d.SetDefaultTransaction(&t);
    d.SetDatabaseName(path);
    d.Params() = QStringList{"user_name=SYSDBA"};
    d.Open();
    // The exception is committed before the trigger that names it is created. From then on a
    // connection that runs its database triggers is refused with "no entry", which makes it
    // visible whether they were off; the connection that creates them was opened earlier and is
    // not affected.
    for (const char* sql : {"CREATE EXCEPTION NO_ENTRY 'no entry'",
                            "CREATE TRIGGER REFUSE ON CONNECT AS BEGIN EXCEPTION NO_ENTRY; END"}) {
      TIBSQL q(&d);
      q.SetParamCheck(false);
      q.SetSQL(sql);
      q.ExecQuery();
      t.CommitRetaining();
    }
    t.Commit();
  }
  struct Case {
    QStringList params;
    bool opens;
  } cases[] = {
      {{"user_name=SYSDBA"}, false},
      {{"user_name=SYSDBA", "no_db_triggers=0"}, false},
      {{"user_name=SYSDBA", "no_db_triggers=1"}, true},
      {{"user_name=SYSDBA", "no_db_triggers=1", "providers=Engine12"}, true},
  };
  for (const Case& c : cases) {
    TIBDatabase d;
    d.SetDatabaseName(path);
    d.Params() = c.params;
    if (c.opens) {
      EXPECT_NO_THROW(d.Open()) << c.params.join(",").toStdString();
    } else {
      try {
        d.Open();
        ADD_FAILURE() << c.params.join(",").toStdString();
      } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains("no entry")) << e.Message().toStdString();
      }
    }
    EXPECT_EQ(d.Connected(), c.opens);
  }
  // Only the remote provider: a local file is not reached.
  TIBDatabase remote;
  remote.SetDatabaseName(path);
  remote.Params() = QStringList{"user_name=SYSDBA", "no_db_triggers=1", "providers=Remote"};
  EXPECT_THROW(remote.Open(), EIBError);
}
