// TIBQuery: rows fetched into the dataset, parameters, update statements with OLD_
// values, generator keys, master parameters, and the transaction closing the cursor.
#include <gtest/gtest.h>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/internal/FbStatement.h"
#include "tests/platform/ibx/IbxFixture.h"
#include "tests/support/ModifiableQuery.h"

namespace {

// Starts each test with projects 1 and 2 in T and three revisions in REV: 1 and 2 belong to
// project 1, revision 3 to project 2. The rows are committed, so a test that rolls back returns to
// exactly this state.
class IbxQueryTest : public ibxtest::IbxTest {
 protected:
  void SetUp() override {
    IbxTest::SetUp();
    ASSERT_FALSE(HasFailure());
    for (int pr : {1, 2}) Exec("INSERT INTO T (ID, NAME) VALUES (:ID, :N)", {{"ID", pr}, {"N", QStringLiteral("P%1").arg(pr)}});
    int re = 0;
    // Braced lists are evaluated from left to right, so ++re has taken effect when the label reads
    // re: the first row gets key 1 and "Revision 1".
    for (int pr : {1, 1, 2}) Exec("INSERT INTO REV (RE_ID, PR_ID, LABEL) VALUES (:RE, :PR, :L)",
                                  {{"RE", ++re}, {"PR", pr}, {"L", QStringLiteral("Revision %1").arg(re)}});
    // With a step of 1 the first key drawn is 101, well clear of the keys inserted by hand.
    Exec("SET GENERATOR REV_ID TO 100");
    tra.Commit();
  }

  // The revisions of a project, editable through an update object.
  void MakeRevisionQuery(TIBQuery& q, TIBUpdateSQL& u) {
    // Leaves q closed, with PR_ID still to be set by the caller or supplied by a master source.
    q.SetDatabase(&db);
    q.SQL().SetText("select * from REV where PR_ID = :PR_ID order by RE_ID");
    // A plain parameter carries the field's new value, an OLD_ one the value as read. With both in
    // one statement the key itself can be changed.
    u.ModifySQL().SetText("update REV set RE_ID = :RE_ID, PR_ID = :PR_ID, LABEL = :LABEL where RE_ID = :OLD_RE_ID");
    u.InsertSQL().SetText("insert into REV (RE_ID, PR_ID, LABEL) values (:RE_ID, :PR_ID, :LABEL)");
    u.DeleteSQL().SetText("delete from REV where RE_ID = :OLD_RE_ID");
    // Looks the row up by the new key, because after a post that changed RE_ID the old one no
    // longer exists.
    u.RefreshSQL().SetText("select * from REV where RE_ID = :RE_ID");
    q.SetUpdateObject(&u);
  }

  // Reads through the default transaction, so posted but uncommitted changes show up. The
  // condition is pasted into the statement as text; the default one is true for every row.
  QStringList Labels(const QString& where = "1 = 1") {
    TIBSQL s(&db);
    s.SetSQL("select LABEL from REV where " + where + " order by RE_ID");
    s.ExecQuery();
    QStringList labels;
    for (; !s.Eof(); s.Next()) labels << s.Fields(0).AsString();
    return labels;
  }
};

// Row 1 fills the columns and row 2 has only its key, so one table of cases serves twice: for
// type, size and value on the first row, for null on the second.
TEST_F(IbxQueryTest, OpenFetchesEveryRowWithFieldsOfTheColumnTypes) {
  Exec("INSERT INTO ALLTYPES VALUES (1, 7, 70000, 9000000000, 0.25, 12.34, 1.5, 12.5, '2026-12-14', "
       "'2026-12-14 10:11:12.5', 'ab', 'Kälte', 'memo', :BIN, :OCT)",
       {{"BIN", QByteArray("\x01\x02", 2)}, {"OCT", QByteArray("\xff", 1)}});
  Exec("INSERT INTO ALLTYPES (ID) VALUES (2)");
  TIBQuery q;
  q.SetDatabase(&db);
  // The two casts have no alias and would share one name; the second is expected as CAST_1.
  q.SQL().SetText("SELECT A.*, CAST(NULL AS INTEGER), CAST(NULL AS INTEGER) FROM ALLTYPES A ORDER BY ID");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
  // What size means depends on the type: the declared length for strings and for C_OCTETS, the
  // number of decimals for ftBCD (NUMERIC(15,2) gives 2), and 0 for the others here.
  struct Case {
    const char* field;
    TFieldType type;
    int size;
    QVariant value;
  } cases[] = {
      {"ID", ftInteger, 0, 1},
      {"C_SMALL", ftSmallint, 0, 7},
      {"C_INT", ftInteger, 0, 70000},
      {"C_BIG", ftLargeint, 0, qlonglong(9000000000LL)},
      {"C_DOUBLE", ftFloat, 0, 0.25},
      {"C_NUM", ftBCD, 2, 12.34},
      {"C_DEC", ftBCD, 3, 1.5},
      {"C_NUM4", ftBCD, 1, 12.5},
      {"C_DATE", ftDate, 0, QDate(2026, 12, 14)},
      {"C_TS", ftDateTime, 0, QDateTime(QDate(2026, 12, 14), QTime(10, 11, 12, 500))},
      {"C_CHAR", ftString, 5, QStringLiteral("ab")},
      {"C_VARCHAR", ftString, 20, QStringLiteral("Kälte")},
      {"C_MEMO", ftMemo, 0, QStringLiteral("memo")},
      {"C_BIN", ftBlob, 0, QByteArray("\x01\x02", 2)},
      {"C_OCTETS", ftBlob, 8, QByteArray("\xff", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TField* f = q.FieldByName(c.field);
    EXPECT_EQ(f->DataType(), c.type);
    EXPECT_EQ(f->Size(), c.size);
    EXPECT_EQ(f->Value(), c.value);
  }
  // Required follows NOT NULL in the table: ID is declared so, C_INT is not.
  EXPECT_TRUE(q.FieldByName("ID")->Required());
  EXPECT_FALSE(q.FieldByName("C_INT")->Required());
  // Unnamed expressions get distinct names.
  EXPECT_NE(q.FindField("CAST"), nullptr);
  EXPECT_NE(q.FindField("CAST_1"), nullptr);
  q.Next();
  for (const Case& c : cases) {
    // ID is the primary key and holds 2 in this row, so it is left out of the null check.
    if (QByteArray(c.field) != "ID") {
      EXPECT_TRUE(q.FieldByName(c.field)->IsNull()) << c.field;
    }
  }
  // No update object is attached, so there is no statement to write a change with.
  EXPECT_FALSE(q.CanModify());
}

TEST_F(IbxQueryTest, EmptyTextStaysDistinctFromNull) {
  Exec("insert into ALLTYPES (ID, C_VARCHAR, C_MEMO) values (1, '', '')");
  Exec("insert into ALLTYPES (ID) values (2)");
  qvtest::ModifiableQuery modifiable(&db, "select ID, C_VARCHAR, C_MEMO from ALLTYPES order by ID",
                                     "update ALLTYPES set C_VARCHAR = :C_VARCHAR, C_MEMO = :C_MEMO where ID = :OLD_ID");
  TIBQuery& q = modifiable.Query;
  // The same checks run on rows read by Open and on rows read again by Refresh. First is needed in
  // both passes, because the first pass ends on row 2 and Refresh keeps the current record.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "refreshed" : "opened");
    if (pass) q.Refresh(); else q.Open();
    q.First();
    EXPECT_FALSE(q.FieldByName("C_VARCHAR")->IsNull());
    EXPECT_FALSE(q.FieldByName("C_MEMO")->IsNull());
    q.Next();
    EXPECT_TRUE(q.FieldByName("C_VARCHAR")->IsNull());
  }
  // Posting the row unchanged writes back what was read.
  q.First();
  q.Edit();
  q.Post();
  // In SQL a null compared with '' is not true, so the count would drop to 0 if either empty text
  // had been written back as null.
  EXPECT_EQ(Scalar("select count(*) from ALLTYPES where C_VARCHAR = '' and C_MEMO = ''"), QVariant(qlonglong(1)));
}

// A refresh reads the rows anew, so row numbers may shift. The current record and the bookmarks
// are found again by key, which the two cases supply in different ways.
TEST_F(IbxQueryTest, RefreshKeepsTheCurrentRecordAndBookmarksByKey) {
  struct Case {
    const char* name;
    bool updateObject;  // the key comes from its OLD_ parameters
    // Empty leaves the key to be taken from the update statement, here ID from :OLD_ID.
    const char* keyFields;
  } cases[] = {{"key of the update statements", true, ""}, {"key fields set", false, "ID"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The projects 1 and 2 of the fixture hold revisions: the rows of the test come after them.
    Exec("DELETE FROM T WHERE ID > 2");
    // The one bound value serves both places where :ID stands, so NAME becomes the number as text.
    for (int id : {10, 20, 30, 40}) Exec("INSERT INTO T (ID, NAME) VALUES (:ID, :ID)", {{"ID", id}});
    TIBQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText("select ID, NAME from T order by ID");
    TIBUpdateSQL u;
    u.ModifySQL().SetText("update T set NAME = :NAME where ID = :OLD_ID");
    // In the second case u stays unattached, and the key can come only from SetKeyFieldNames.
    if (c.updateObject) q.SetUpdateObject(&u);
    q.SetKeyFieldNames(QString::fromLatin1(c.keyFields));
    q.Open();
    ASSERT_TRUE(q.Locate("ID", 30));
    const TBookmark at30 = q.Bookmark();
    q.Last();
    const TBookmark at40 = q.Bookmark();
    ASSERT_TRUE(q.Locate("ID", 10));
    const TBookmark at10 = q.Bookmark();
    // Back to 30 after collecting the bookmarks, so that this is the current record when Refresh
    // runs.
    ASSERT_TRUE(q.Locate("ID", 30));
    // Rows come and go before it: another row number, the same record.
    Exec("INSERT INTO T (ID, NAME) VALUES (5, 'five')");
    Exec("INSERT INTO T (ID, NAME) VALUES (25, 'twenty-five')");
    Exec("DELETE FROM T WHERE ID = 10");
    q.Refresh();
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 30);
    // Before the refresh 30 was row 5 of 1, 2, 10, 20, 30, 40. Two rows came in before it and one
    // went, which makes it row 6.
    EXPECT_EQ(q.RecNo(), 6);  // 1, 2, 5, 20, 25, 30
    EXPECT_TRUE(q.BookmarkValid(at40));
    EXPECT_FALSE(q.BookmarkValid(at10)) << "its row is gone";
    q.GotoBookmark(at40);
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 40);
    q.GotoBookmark(at30);
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 30);
    // The current row itself gone: the cursor keeps its row number.
    Exec("DELETE FROM T WHERE ID = 30");
    q.Refresh();
    // The rows left are 1, 2, 5, 20, 25, 40, so row 6 is now the record with ID 40.
    EXPECT_EQ(q.RecNo(), 6);
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 40);
  }
}

// A field's size counts characters; one outside the basic plane takes two QChars, and a
// full column of them must come back whole (and go back unchanged).
TEST_F(IbxQueryTest, FullTextColumnsWithWideCharactersAreFetchedWhole) {
  const QString wide = QString::fromUtf8("\xF0\x9F\x8C\xA1");  // one character, two QChars
  // 18 letters and two wide characters make 20 characters but 22 QChars; a limit of 20 QChars
  // would cut off the last wide character.
  const QString full = QString(18, QLatin1Char('a')) + wide + wide;  // VARCHAR(20) filled
  // Five characters in eight QChars, which fills CHAR(5) so that no blank padding is involved.
  const QString chars = QStringLiteral("ab") + wide + wide + wide;     // CHAR(5) filled
  Exec("insert into ALLTYPES (ID, C_VARCHAR, C_CHAR) values (1, :V, :C)", {{"V", full}, {"C", chars}});
  qvtest::ModifiableQuery modifiable(&db, "select ID, C_VARCHAR, C_CHAR from ALLTYPES",
                                     "update ALLTYPES set C_VARCHAR = :C_VARCHAR, C_CHAR = :C_CHAR where ID = :OLD_ID");
  TIBQuery& q = modifiable.Query;
  q.Open();
  EXPECT_EQ(q.FieldByName("C_VARCHAR")->AsString(), full);
  EXPECT_EQ(q.FieldByName("C_CHAR")->AsString(), chars);
  EXPECT_EQ(q.FieldByName("C_VARCHAR")->Size(), 20);
  // Nothing is changed between Edit and Post, so the update sends the fetched texts straight back;
  // a text cut on either way would show in the selects below.
  q.Edit();
  q.Post();
  EXPECT_EQ(Scalar("select C_VARCHAR from ALLTYPES"), QVariant(full));
  EXPECT_EQ(Scalar("select C_CHAR from ALLTYPES"), QVariant(chars));
}

// A parameter can be set by hand or taken from the master's field of the same name. The alias
// PR_ID in the master's select makes its ID match the detail's parameter.
TEST_F(IbxQueryTest, ParametersByNameAndFromAMasterSource) {
  TIBQuery master;
  master.SetDatabase(&db);
  master.SQL().SetText("select ID as PR_ID, NAME from T order by ID");
  TDataSource source;
  source.SetDataSet(&master);
  TIBQuery detail;
  detail.SetDatabase(&db);
  // The second condition exists to name the parameter twice: no project has a number above 100, so
  // it adds no rows. Both places count as one parameter.
  detail.SQL().SetText("select LABEL from REV where PR_ID = :PR_ID or (PR_ID = :PR_ID + 100) order by RE_ID");
  EXPECT_EQ(detail.ParamCount(), 1);
  // Lower case on purpose: parameter names are matched without regard to case.
  detail.ParamByName("pr_id").SetAsInteger(2);
  detail.Open();
  EXPECT_EQ(detail.RecordCount(), 1);

  detail.SetDataSource(&source);
  // Opening the master puts it on project 1, and the detail reopens with that key in place of the
  // 2 set by hand: two revisions instead of one.
  master.Open();
  EXPECT_TRUE(detail.Active());
  EXPECT_EQ(detail.RecordCount(), 2);
  EXPECT_EQ(detail.FieldByName("LABEL")->AsString(), QStringLiteral("Revision 1"));
  master.Next();
  EXPECT_EQ(detail.RecordCount(), 1);
  EXPECT_EQ(detail.FieldByName("LABEL")->AsString(), QStringLiteral("Revision 3"));
  EXPECT_THROW(detail.ParamByName("NOPE"), EIBClientError);
  TDataSource itself;
  itself.SetDataSet(&detail);
  // A query cannot be its own master, since each of its moves would have to reopen it.
  EXPECT_THROW(detail.SetDataSource(&itself), EIBClientError);
}

// The detail's pending change is posted before the master leaves its record, not
// dropped when the detail reopens for the next one.
TEST_F(IbxQueryTest, PendingDetailChangeIsPostedBeforeTheMasterMoves) {
  TIBQuery master;
  master.SetDatabase(&db);
  master.SQL().SetText("select ID as PR_ID from T order by ID");
  TDataSource source;
  source.SetDataSet(&master);
  TIBQuery detail;
  TIBUpdateSQL u;
  MakeRevisionQuery(detail, u);
  detail.SetDataSource(&source);
  master.Open();
  detail.Open();
  detail.Edit();
  detail.FieldByName("LABEL")->SetAsString("edited");
  // Moving the master must first post the detail, then change the record, then reopen the detail.
  // In any other order the edit would be lost or the detail would show the wrong project.
  master.Next();
  EXPECT_EQ(Labels("RE_ID = 1"), QStringList{"edited"});
  EXPECT_EQ(detail.FieldByName("LABEL")->AsString(), QStringLiteral("Revision 3"));
  // A change the database refuses keeps the master where it was.
  detail.Edit();
  // Key 1 is still taken by the edited revision, so the update breaks the primary key. The error
  // comes out of Prior, before the master has moved.
  detail.FieldByName("RE_ID")->SetAsInteger(1);
  EXPECT_THROW(master.Prior(), EIBError);
  EXPECT_EQ(master.FieldByName("PR_ID")->AsInteger(), 2);
  // The rejected edit is still pending, so it can be corrected or cancelled.
  EXPECT_EQ(detail.State(), dsEdit);
}

// Runs an edit, an insert and a delete through the update object, checking the table with separate
// selects and the dataset for what it shows afterwards.
TEST_F(IbxQueryTest, UpdateStatementsWriteEditsWithOldValues) {
  TIBQuery q;
  TIBUpdateSQL u;
  MakeRevisionQuery(q, u);
  q.ParamByName("PR_ID").SetAsInteger(1);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_TRUE(q.CanModify());

  // The key itself changes: the statement finds the row by the old key.
  q.Edit();
  // The update sends 50 as :RE_ID and 1 as :OLD_RE_ID, so the row is found under the key it had
  // when read.
  q.FieldByName("RE_ID")->SetAsInteger(50);
  q.FieldByName("LABEL")->SetAsString("first");
  q.Post();
  EXPECT_EQ(Labels("RE_ID = 50"), QStringList{"first"});
  EXPECT_TRUE(Labels("RE_ID = 1").isEmpty());
  // RefreshSQL brought back what the trigger wrote.
  EXPECT_EQ(q.FieldByName("STAMP")->AsDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));

  q.Append();
  q.FieldByName("RE_ID")->SetAsInteger(60);
  q.FieldByName("PR_ID")->SetAsInteger(1);
  // The apostrophe needs no doubling, because the label travels as a parameter and not as part of
  // the SQL text.
  q.FieldByName("LABEL")->SetAsString("it's new");
  q.Post();
  EXPECT_EQ(Labels("RE_ID = 60"), QStringList{"it's new"});

  // The dataset now holds 50, 2 and 60; deleting 2 leaves two records.
  ASSERT_TRUE(q.Locate("RE_ID", 2));
  q.Delete();
  EXPECT_TRUE(Labels("RE_ID = 2").isEmpty());
  EXPECT_EQ(q.RecordCount(), 2);

  // The insert statement can be replaced while the query is open.
  u.InsertSQL().SetText("insert into REV (RE_ID, PR_ID, LABEL) values (:RE_ID, :PR_ID, 'x' || :LABEL)");
  q.Append();
  q.FieldByName("RE_ID")->SetAsInteger(61);
  q.FieldByName("PR_ID")->SetAsInteger(1);
  q.FieldByName("LABEL")->SetAsString("y");
  q.Post();
  EXPECT_EQ(Labels("RE_ID = 61"), QStringList{"xy"});
  // The user typed "y" and the statement stored "xy", so the dataset can show "xy" only by reading
  // the row again after the insert.
  EXPECT_EQ(q.FieldByName("LABEL")->AsString(), QStringLiteral("xy"));  // refreshed

  // Nothing is committed by the query itself.
  tra.Rollback();
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(Labels(), (QStringList{"Revision 1", "Revision 2", "Revision 3"}));
}

// A failed change must not leave the dataset showing something the database does not hold: the
// edit or insert stays pending until it is cancelled, and a failed delete keeps its record.
TEST_F(IbxQueryTest, AChangeThatFindsNoRowOrFailsKeepsTheEdit) {
  TIBQuery q;
  TIBUpdateSQL u;
  MakeRevisionQuery(q, u);
  q.ParamByName("PR_ID").SetAsInteger(1);
  q.Open();
  // The row went away meanwhile (another statement of the same transaction).
  Exec("delete from REV where RE_ID = 1");
  q.Edit();
  q.FieldByName("LABEL")->SetAsString("lost");
  // The update itself is valid SQL but touches no row, and that alone counts as an error.
  EXPECT_THROW(q.Post(), EIBError);
  EXPECT_EQ(q.State(), dsEdit);
  q.Cancel();
  EXPECT_THROW(q.Delete(), EIBError);
  // The record remains in the dataset although its row is gone from the table; a delete that hits
  // no row does not remove it.
  EXPECT_EQ(q.RecordCount(), 2);

  // A unique violation carries its code; the insert stays pending and can be cancelled.
  q.Append();
  // Key 2 belongs to an existing revision, so this insert violates the primary key.
  q.FieldByName("RE_ID")->SetAsInteger(2);
  q.FieldByName("PR_ID")->SetAsInteger(1);
  q.FieldByName("LABEL")->SetAsString("dup");
  // A try block instead of EXPECT_THROW, because the error code has to be read from the caught
  // exception.
  try {
    q.Post();
    ADD_FAILURE() << "duplicate key accepted";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.IBErrorCode(), ibx::kUniqueViolation);
  }
  EXPECT_EQ(q.State(), dsInsert);
  q.Cancel();
  EXPECT_EQ(q.RecordCount(), 2);
  // The table has one revision of project 1 left, while the dataset still counts the two it
  // fetched.
  EXPECT_EQ(Labels("PR_ID = 1"), QStringList{"Revision 2"});

  // Without a DeleteSQL the delete is refused before anything is sent.
  u.DeleteSQL().Clear();
  EXPECT_THROW(q.Delete(), EIBClientError);
}

// Project 1 is referenced by revisions 1 and 2 through FK_REV_T, so its delete is refused by the
// server and passes through OnDeleteError.
TEST_F(IbxQueryTest, DeleteErrorHandlerSeesTheCodeAndAbortsSilently) {
  TIBQuery q;
  q.SetDatabase(&db);
  q.SQL().SetText("select * from T order by ID");
  TIBUpdateSQL u;
  u.DeleteSQL().SetText("delete from T where ID = :OLD_ID");
  q.SetUpdateObject(&u);
  q.Open();
  qint64 seen = 0;
  q.OnDeleteError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
    // The handler receives the base class; the code is only available after a cast to EIBError.
    if (auto* ib = dynamic_cast<EIBError*>(&e)) seen = ib->IBErrorCode();
    // With daAbort the caller gets EAbort in place of the database error, so the handler is the
    // only place here that sees the code.
    action = daAbort;
  };
  EXPECT_THROW(q.Delete(), EAbort);
  EXPECT_EQ(seen, ibx::kForeignKeyViolation);
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 1);
  // The connection goes on: a row without revisions can go.
  Exec("delete from REV where PR_ID = 1");
  // The handler is still installed but has nothing to do: with revisions 1 and 2 gone, no row
  // refers to project 1.
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(Scalar("select count(*) from T"), QVariant(qlonglong(1)));
}

TEST_F(IbxQueryTest, BlobAndNumericFieldsPostThroughTheUpdateObject) {
  Exec("insert into ALLTYPES (ID, C_MEMO, C_BIN, C_NUM) values (1, 'old', :B, 1)", {{"B", QByteArray("old")}});
  qvtest::ModifiableQuery modifiable(
      &db, "select ID, C_MEMO, C_BIN, C_NUM, C_DATE from ALLTYPES",
      "update ALLTYPES set C_MEMO = :C_MEMO, C_BIN = :C_BIN, C_NUM = :C_NUM, C_DATE = :C_DATE where ID = :OLD_ID");
  TIBQuery& q = modifiable.Query;
  q.Open();
  QString memo;
  // About 119,000 characters, more in UTF-8 because of the dash and the umlaut. Like the 70,000
  // bytes below, this exceeds the 65,535 bytes one Firebird blob segment can hold, so both values
  // have to be written and read in several pieces.
  for (int i = 0; i < 5000; ++i) memo += QStringLiteral("Zeile %1 – Wärmepumpe\n").arg(i);
  const QByteArray picture(70000, '\x89');
  q.Edit();
  q.FieldByName("C_MEMO")->SetAsString(memo);
  q.FieldByName("C_BIN")->SetAsBytes(picture);
  // C_NUM keeps two decimals, so the value has to be rounded to 20.00; cutting off the third
  // decimal would store 19.99.
  q.FieldByName("C_NUM")->SetAsFloat(19.995);
  // The field is given a date with a time, but the column is a DATE and the value comes back as a
  // plain QDate.
  q.FieldByName("C_DATE")->SetAsDateTime(QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
  q.Post();
  EXPECT_EQ(Scalar("select C_MEMO from ALLTYPES"), QVariant(memo));
  EXPECT_EQ(Scalar("select C_BIN from ALLTYPES"), QVariant(picture));
  EXPECT_EQ(Scalar("select C_NUM from ALLTYPES"), QVariant(20.0));
  EXPECT_EQ(Scalar("select C_DATE from ALLTYPES"), QVariant(QDate(2026, 12, 14)));
}

// A row is found again by the large numeric value it was read with.
TEST_F(IbxQueryTest, LargeNumericReadBackFindsItsRow) {
  // Both numbers have 16 significant digits. Sent back with only 15, the first would become
  // 12345678901234.6, the where clause would match no row and Post would throw.
  Exec("insert into BIGNUM values (1, 12345678901234.56, 123456789012.3456)");
  qvtest::ModifiableQuery modifiable(&db, "select * from BIGNUM",
                                     "update BIGNUM set ID = :ID where C_NUM18 = :OLD_C_NUM18 "
                                     "and C_DEC18 = :OLD_C_DEC18");
  TIBQuery& q = modifiable.Query;
  q.Open();
  q.Edit();
  q.FieldByName("ID")->SetAsInteger(2);
  q.Post();
  EXPECT_EQ(Scalar("select ID from BIGNUM"), QVariant(2));
}

// The key is drawn either when the record is created or when it is posted. The cases check the
// moment, that disabled controls do not suppress the draw, and that one record uses up exactly one
// number.
TEST_F(IbxQueryTest, GeneratorDrawsTheKeyOfANewRecord) {
  struct Case {
    const char* name;
    TIBGeneratorApplyEvent event;
    bool disableControls;
    bool keyInOnNewRecord;
  } cases[] = {
      {"on new record", gamOnNewRecord, false, true},
      {"controls disabled", gamOnNewRecord, true, true},
      {"on post", gamOnPost, false, false},
  };
  // Starts at the value the fixture gave REV_ID and runs on across the cases, which expect 101,
  // 102 and 103; a second draw for one record would break the following case too.
  qint64 expected = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIBQuery q;
    TIBUpdateSQL u;
    MakeRevisionQuery(q, u);
    // Field to fill, generator to draw from, step, and the moment of the draw.
    q.GeneratorField() = {"RE_ID", "REV_ID", 1, c.event};
    q.ParamByName("PR_ID").SetAsInteger(2);
    q.Open();
    QVariant keySeen;
    q.OnNewRecord = [&](TDataSet* ds) {
      // Records what the handler can see: the finished key with gamOnNewRecord, still an invalid
      // QVariant with gamOnPost.
      keySeen = ds->FieldByName("RE_ID")->Value();
      // PR_ID is NOT NULL and the test does not set it elsewhere, so without this the insert would
      // fail.
      ds->FieldByName("PR_ID")->SetAsInteger(2);
    };
    if (c.disableControls) q.DisableControls();
    q.Append();
    q.FieldByName("LABEL")->SetAsString(c.name);
    q.Post();
    if (c.disableControls) q.EnableControls();
    ++expected;
    EXPECT_EQ(keySeen.isValid(), c.keyInOnNewRecord);
    if (c.keyInOnNewRecord) {
      EXPECT_EQ(keySeen.toLongLong(), expected);
    }
    EXPECT_EQ(q.FieldByName("RE_ID")->AsLargeInt(), expected);
    EXPECT_EQ(Labels(QStringLiteral("RE_ID = %1").arg(expected)), QStringList{c.name});
  }
  // A generator that cannot be drawn refuses the new record.
  TIBQuery q;
  TIBUpdateSQL u;
  MakeRevisionQuery(q, u);
  // Step and moment are left at their defaults. The error comes from Append, not from Post, so the
  // default is to draw on the new record.
  q.GeneratorField() = {"RE_ID", "NO_SUCH_GENERATOR"};
  q.ParamByName("PR_ID").SetAsInteger(2);
  q.Open();
  const int before = q.RecordCount();
  EXPECT_THROW(q.Append(), EIBError);
  // The failed Append leaves no half-made record behind: the query is browsing again with the same
  // number of rows.
  EXPECT_EQ(q.State(), dsBrowse);
  EXPECT_EQ(q.RecordCount(), before);
}

// A retaining end keeps the transaction, and with it the open query and its position; a hard end
// takes the cursor away and closes the query.
TEST_F(IbxQueryTest, RetainingKeepsTheQueryOpenAndHardEndsCloseIt) {
  struct Case {
    const char* name;
    void (TIBTransaction::*end)();
    bool staysOpen;
  } cases[] = {
      {"CommitRetaining", &TIBTransaction::CommitRetaining, true},
      {"RollbackRetaining", &TIBTransaction::RollbackRetaining, true},
      {"Commit", &TIBTransaction::Commit, false},
      {"Rollback", &TIBTransaction::Rollback, false},
  };
  // A transaction of its own, so that ending it leaves the default transaction of the fixture
  // alone.
  TIBTransaction own(&db);
  own.Params() << "read_committed" << "rec_version" << "nowait";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIBQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&own);
    q.SQL().SetText("select * from REV order by RE_ID");
    q.Open();
    // Moves off the first row; otherwise a kept position could not be told from a query that went
    // back to the start.
    q.Next();
    // The test does not start the transaction itself; opening the query did.
    EXPECT_TRUE(own.InTransaction());
    (own.*c.end)();
    EXPECT_EQ(q.Active(), c.staysOpen);
    if (c.staysOpen) {
      EXPECT_EQ(q.FieldByName("RE_ID")->AsInteger(), 2);
    }
    // After a retaining end the transaction is still running and is finished here before the next
    // case. After Commit or Rollback there is nothing left to end.
    if (own.InTransaction()) own.Commit();
  }
}

TEST_F(IbxQueryTest, QueryForgetsATransactionDestroyedBeforeIt) {
  TIBQuery q;
  q.SetDatabase(&db);
  q.SQL().SetText("select * from REV");
  {
    // The inner scope destroys the transaction while the query is open on it. The query has to
    // close and drop its pointer, or the calls below would use a dead object.
    TIBTransaction own(&db);
    q.SetTransaction(&own);
    q.Open();
  }
  EXPECT_FALSE(q.Active());
  // Without a transaction of its own the query falls back to the default one of its database, so
  // it can be opened again at once.
  EXPECT_EQ(q.Transaction(), &tra);
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(IbxQueryTest, ExecSqlCountsRowsAndRefusesToOpenWithoutResult) {
  TIBQuery q;
  q.SetDatabase(&db);
  q.SQL().SetText("update REV set LABEL = LABEL || '!' where PR_ID = :PR_ID");
  q.ParamByName("PR_ID").SetAsInteger(1);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 2);
  // An update yields no result set, so Open refuses it with a client error and the query stays
  // closed.
  EXPECT_THROW(q.Open(), EIBClientError);
  EXPECT_FALSE(q.Active());
  q.SQL().SetText("select * from REV where PR_ID = :PR_ID");
  // No project 3 exists, so even a select run through ExecSQL reports 0 rows.
  q.ParamByName("PR_ID").SetAsInteger(3);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 0);
  q.SQL().Clear();
  // The lines of the list form one statement; the where clause goes in separately.
  q.SQL().Add("select count(*) from REV");
  q.SQL().Add("where LABEL like :L");
  // Matches labels that end in an exclamation mark, which are the two changed by the update above.
  q.ParamByName("L").SetAsString("%!");
  q.Open();
  EXPECT_EQ(q.Fields()[0]->AsInteger(), 2);
  // A syntax error leaves the query closed and the connection usable.
  q.SQL().SetText("selec 1 from REV");
  EXPECT_THROW(q.Open(), EIBError);
  EXPECT_FALSE(q.Active());
  // RDB$DATABASE is a Firebird system table with a single row, handy to show that the connection
  // still works.
  q.SQL().SetText("select 1 from RDB$DATABASE");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
}

// Rows without blobs stay packed as fetched and are decoded when first read; with a blob column
// they are decoded at once. Both must give the same fields and values, nulls and empty texts.
TEST_F(IbxQueryTest, PackedRowsReadAsRowsDecodedAtOnce) {
  // Four rows cover the risky encodings: negative numbers and a zero byte here, then a row of
  // nulls, one of empty texts, and one with wide, blank-led and full-length texts.
  Exec("INSERT INTO ALLTYPES VALUES (1, -7, 70000, -9000000000, 0.25, -12.34, 1.5, 12.5, '2026-12-14', "
       "'2026-12-14 10:11:12.5', 'ab', 'Kälte', 'memo', NULL, :OCT)",
       {{"OCT", QByteArray("\xff\x00", 2)}});
  Exec("INSERT INTO ALLTYPES (ID) VALUES (2)");
  Exec("INSERT INTO ALLTYPES (ID, C_CHAR, C_VARCHAR, C_OCTETS) VALUES (3, '', '', :OCT)", {{"OCT", QByteArray()}});
  Exec("INSERT INTO ALLTYPES (ID, C_CHAR, C_VARCHAR) VALUES (4, :C, :V)",
       {{"C", QString::fromUtf8(" a\xF0\x9F\x8C\xA1")}, {"V", QString(20, QChar(0xe4))}});
  const QString columns = QStringLiteral(
      "ID, C_SMALL, C_INT, C_BIG, C_DOUBLE, C_NUM, C_DEC, C_NUM4, C_DATE, C_TS, C_CHAR, C_VARCHAR, C_OCTETS, "
      "CAST(C_TS AS TIME) AS C_TIME, C_INT > 0 AS C_BOOL, CAST(NULL AS INTEGER) AS C_NULL");
  const QString packedSql = "SELECT " + columns + " FROM ALLTYPES ORDER BY ID";
  // Same columns plus one text blob, whose presence alone switches packing off.
  const QString decodedSql = "SELECT " + columns + ", C_MEMO FROM ALLTYPES ORDER BY ID";
  // Confirms that the two statements really take different paths; if both were packed or both
  // decoded, the comparison below would prove nothing.
  for (const auto& [sql, packs] : {std::pair{packedSql, true}, std::pair{decodedSql, false}}) {
    ibx::Statement s;
    s.SetSQL(sql);
    s.Prepare(db.Attachment(), tra.Handle());
    EXPECT_EQ(s.CanPackRows(), packs) << sql.toStdString();
  }
  TIBQuery packed, decoded;
  for (TIBQuery* q : {&packed, &decoded}) q->SetDatabase(&db);
  packed.SQL().SetText(packedSql);
  decoded.SQL().SetText(decodedSql);
  decoded.Open();
  packed.Open();
  ASSERT_EQ(packed.RecordCount(), 4);
  ASSERT_EQ(packed.FieldCount() + 1, decoded.FieldCount());
  // Both queries step together, so a field is compared with the one of the same name in the same
  // row.
  for (; !decoded.Eof(); decoded.Next(), packed.Next()) {
    for (TField* f : packed.Fields()) {
      SCOPED_TRACE(QStringLiteral("%1 of row %2").arg(f->FieldName()).arg(decoded.RecNo()).toStdString());
      const TField* expected = decoded.FieldByName(f->FieldName());
      EXPECT_EQ(f->DataType(), expected->DataType());
      EXPECT_EQ(f->Size(), expected->Size());
      EXPECT_EQ(f->IsNull(), expected->IsNull());
      EXPECT_EQ(f->Value(), expected->Value());
      // Compared separately because QVariant treats numbers of different types as equal, such as
      // an int 1 and a double 1.0.
      EXPECT_EQ(f->Value().typeId(), expected->Value().typeId());
    }
  }
  EXPECT_TRUE(packed.Eof());
  packed.First();
  // Literal values as well, since the comparison above would also pass if both paths were wrong in
  // the same way.
  EXPECT_EQ(packed.FieldByName("C_SMALL")->Value(), QVariant(-7));
  EXPECT_EQ(packed.FieldByName("C_NUM")->Value(), QVariant(-12.34));
  EXPECT_EQ(packed.FieldByName("C_TIME")->Value(), QVariant(QTime(10, 11, 12, 500)));
  EXPECT_EQ(packed.FieldByName("C_BOOL")->Value(), QVariant(true));
  EXPECT_EQ(packed.FieldByName("C_OCTETS")->Value(), QVariant(QByteArray("\xff\x00", 2)));
  packed.Next();
  EXPECT_TRUE(packed.FieldByName("C_CHAR")->IsNull());
  packed.Next();
  // The server pads CHAR(5) with blanks. They are dropped on reading, which turns '' back into an
  // empty text that is still not null.
  EXPECT_EQ(packed.FieldByName("C_CHAR")->Value(), QVariant(QString()));
  EXPECT_FALSE(packed.FieldByName("C_CHAR")->IsNull());
  EXPECT_EQ(packed.FieldByName("C_VARCHAR")->Value(), QVariant(QString()));
  EXPECT_FALSE(packed.FieldByName("C_VARCHAR")->IsNull());
  packed.Next();
  // Only the padding at the end goes; the leading blank belongs to the value and stays.
  EXPECT_EQ(packed.FieldByName("C_CHAR")->AsString(), QString::fromUtf8(" a\xF0\x9F\x8C\xA1"));
}

// Packed rows decoded on the way through an index, a filter, a search and a refresh; a field
// of another type than its column takes its values converted when fetched.
TEST_F(IbxQueryTest, PackedRowsServeOrderFilterSearchAndPersistentFields) {
  // Gives the rows V 10 and 20 and notes n1 and n2. The row added next has V 5 and no note, so
  // filter and lookup have something to tell apart.
  Exec("UPDATE T SET V = ID * 10, NOTE = 'n' || ID");
  Exec("INSERT INTO T (ID, NAME, V) VALUES (3, 'A3', 5)");
  TIBQuery q;
  q.SetDatabase(&db);
  q.SQL().SetText("select ID, NAME, NOTE, V from T order by ID");
  q.SetKeyFieldNames("ID");
  // The index wins over the order of the select: A3 comes first although its ID is the highest.
  q.SetIndexFieldNames("NAME");
  q.Open();
  QStringList names;
  for (; !q.Eof(); q.Next()) names << q.FieldByName("NAME")->AsString();
  EXPECT_EQ(names, QStringList({"A3", "P1", "P2"}));
  EXPECT_TRUE(q.Locate("V", 20));
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "P2");
  const TBookmark mark = q.Bookmark();
  q.SetFilter("V > 6");
  q.SetFiltered(true);
  EXPECT_EQ(q.RecordCount(), 2);
  // Refreshing under both an index and a filter still finds P2 again, through the key field ID.
  q.Refresh();
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "P2");
  q.SetFiltered(false);
  EXPECT_TRUE(q.BookmarkValid(mark));
  // The row with ID 3 exists, but its NOTE is null, and that gives an invalid QVariant.
  EXPECT_EQ(q.Lookup("ID", 3, "NOTE"), QVariant());
  EXPECT_EQ(q.Lookup("ID", 1, "NOTE"), QVariant(QStringLiteral("n1")));
  q.Close();

  // V read into a text field: converted while fetching, as rows that are not packed.
  TIBQuery typed;
  typed.SetDatabase(&db);
  typed.SQL().SetText("select ID, V from T order by ID");
  // Created before Open, so the query uses this text field for V instead of making an integer one.
  // ID has no such field and gets its own from the column type.
  new TField(&typed, "V", ftString, 10);
  typed.Open();
  EXPECT_EQ(typed.FieldByName("V")->Value(), QVariant(QStringLiteral("10")));
  EXPECT_EQ(typed.FieldByName("ID")->Value(), QVariant(1));
}

}  // namespace
