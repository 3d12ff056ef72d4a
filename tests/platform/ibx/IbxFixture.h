/*
 * Builds the database a test runs against and offers short helpers for plain SQL on it. SetUp
 * creates the file from the schema script, links connection and transaction to each other, and
 * only then opens the connection. Exec and Scalar make a short-lived TIBSQL on that connection,
 * bind values by parameter name and run it in the default transaction. They therefore see
 * uncommitted work done there, and they commit nothing themselves.
 */
#pragma once
// A fresh embedded database with a table of every column type the schemas use,
// connected through TIBDatabase with a default transaction.

#include <QVariant>

#include <initializer_list>
#include <utility>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/FirebirdTest.h"

namespace ibxtest {

// SET TERM moves the terminator to ^ so that the semicolon inside the trigger body does not end
// CREATE TRIGGER. The trigger writes a constant STAMP, which tests can compare exactly.
inline const char* kSchema =
    "CREATE TABLE ALLTYPES (\n"
    "  ID INTEGER NOT NULL PRIMARY KEY,\n"
    "  C_SMALL SMALLINT, C_INT INTEGER, C_BIG BIGINT, C_DOUBLE DOUBLE PRECISION,\n"
    "  C_NUM NUMERIC(15,2), C_DEC DECIMAL(9,3), C_NUM4 NUMERIC(4,1),\n"
    "  C_DATE DATE, C_TS TIMESTAMP, C_CHAR CHAR(5), C_VARCHAR VARCHAR(20),\n"
    "  C_MEMO BLOB SUB_TYPE TEXT, C_BIN BLOB SUB_TYPE BINARY, C_OCTETS VARCHAR(8) CHARACTER SET OCTETS);\n"
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL UNIQUE, NOTE VARCHAR(40), V INTEGER);\n"
    "CREATE GENERATOR T_ID;\n"
    "CREATE TABLE BIGNUM (ID INTEGER NOT NULL PRIMARY KEY, C_NUM18 NUMERIC(18,2), C_DEC18 DECIMAL(18,4));\n"
    "CREATE TABLE REV (RE_ID INTEGER NOT NULL PRIMARY KEY, PR_ID INTEGER NOT NULL, LABEL VARCHAR(30) NOT NULL,\n"
    "  STAMP TIMESTAMP);\n"
    "ALTER TABLE REV ADD CONSTRAINT FK_REV_T FOREIGN KEY (PR_ID) REFERENCES T (ID);\n"
    "CREATE GENERATOR REV_ID;\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER REV_BIU FOR REV BEFORE INSERT OR UPDATE AS BEGIN NEW.STAMP = '2026-01-02 03:04:05'; END^\n"
    "SET TERM ; ^\n";

using Binds = std::initializer_list<std::pair<const char*, QVariant>>;

class IbxTest : public qvtest::FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    path = CreateDatabaseFromSql("IBX.FDB", kSchema);
    // A fatal assertion leaves only the function it stands in, so a failure in the calls above
    // must be checked before connecting.
    ASSERT_FALSE(HasFailure());
    db.SetDatabaseName(path);
    db.Params() << "user_name=SYSDBA";
    tra.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&tra);
    db.Open();
  }

  // Runs one statement in the default transaction; returns the rows affected.
  qint64 Exec(const QString& sql, Binds binds = {}) {
    TIBSQL q(&db);
    q.SetSQL(sql);
    for (const auto& [name, value] : binds) q.ParamByName(QLatin1String(name)).SetValue(value);
    q.ExecQuery();
    return q.RowsAffected();
  }

  // First column of the first row, read in the default transaction.
  QVariant Scalar(const QString& sql, Binds binds = {}) {
    TIBSQL q(&db);
    q.SetSQL(sql);
    for (const auto& [name, value] : binds) q.ParamByName(QLatin1String(name)).SetValue(value);
    q.ExecQuery();
    // Without a row the result is an invalid QVariant, and no field is read.
    return q.Eof() ? QVariant() : q.Fields(0).Value();
  }

  QString path;
  // Declared before tra and so destroyed after it, since members are destroyed in reverse order.
  TIBDatabase db;
  TIBTransaction tra;
};

}  // namespace ibxtest
