// End to end through the whole toolchain: a script makes a database with the embedded
// engine, the client library writes a row and reads it back.
#include <firebird/Interface.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ibx/FbClient.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

#include <QFile>
#include "tests/support/FirebirdTest.h"

namespace {

using namespace Firebird;

// Checks script-made databases from both sides: one test writes and reads a row through Firebird's
// own client interfaces, the others run script files through CreateDatabaseFromScripts and look at
// what is left on disk. The database facts are read back by databaseFacts over the TIB classes, as
// one string for each case to compare.
class ToolchainTest : public qvtest::FirebirdTest {};

TEST_F(ToolchainTest, ScriptDatabaseWrittenAndReadThroughClient) {
  const QString db = CreateDatabaseFromSql(
      "TOOLCHAIN.GDB", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), V DOUBLE PRECISION);\n");
  // The helper returns only a path, so a failure it recorded has to stop the test here, before
  // anything attaches.
  ASSERT_FALSE(HasFailure());

  QString error;
  ASSERT_TRUE(ibx::LoadClientLibrary(&error)) << error.toStdString();
  IMaster* master = ibx::Master();
  // This wrapper turns an error status into an FbException, which is why none of the calls below
  // checks its status and one catch serves them all.
  ThrowStatusWrapper status(master->getStatus());
  IProvider* prov = master->getDispatcher();
  IAttachment* att = nullptr;
  ITransaction* tra = nullptr;
  try {
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    att = prov->attachDatabase(&status, db.toUtf8().constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    // The parameter buffer belongs to the builder, so it is disposed of only after the attach has
    // read it.
    dpb->dispose();

    tra = att->startTransaction(&status, 0, nullptr);
    att->execute(&status, tra, 0, "INSERT INTO T (ID, NAME, V) VALUES (7, 'Kältemittel', 2.5)", 3, nullptr, nullptr,
                 nullptr, nullptr);
    // The row is committed first and read in a new transaction, so the select sees stored data and
    // not the writer's own pending work.
    tra->commit(&status);
    tra = att->startTransaction(&status, 0, nullptr);

    // ID is a 4-byte INTEGER; the cast widens it to the 8 bytes that the copy into ISC_INT64
    // takes. Without it the copy would run into neighbouring bytes.
    IStatement* stmt = att->prepare(&status, tra, 0, "SELECT CAST(ID AS BIGINT), CAST(NAME AS VARCHAR(20)) FROM T", 3,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&status);
    std::vector<unsigned char> buffer(meta->getMessageLength(&status));
    IResultSet* rs = stmt->openCursor(&status, tra, nullptr, nullptr, meta, 0);
    ASSERT_EQ(rs->fetchNext(&status, buffer.data()), int(IStatus::RESULT_OK));
    ISC_INT64 id;
    std::memcpy(&id, buffer.data() + meta->getOffset(&status, 0), sizeof id);
    // A VARCHAR in the message is a 2-byte length followed by the text, hence vary + 2. The length
    // counts bytes: Kältemittel has 11 letters but arrives as 12 bytes of UTF-8.
    const unsigned char* vary = buffer.data() + meta->getOffset(&status, 1);
    unsigned short len;
    std::memcpy(&len, vary, sizeof len);
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(vary + 2), len);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(name, QStringLiteral("Kältemittel"));
    EXPECT_EQ(rs->fetchNext(&status, buffer.data()), int(IStatus::RESULT_NO_DATA));
    rs->close(&status);
    meta->release();
    stmt->free(&status);
    tra->commit(&status);
    // A successful commit or detach also gives up the interface, so the pointer is cleared to keep
    // the catch block from releasing it again.
    tra = nullptr;
    att->detach(&status);
    att = nullptr;
  } catch (const FbException& e) {
    char text[512];
    master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    ADD_FAILURE() << text;
    if (tra) tra->release();
    if (att) att->release();
  }
  prov->release();
}

// The database's own facts and the rows the script stored, as text: forced writes, page size,
// dialect, character set, rows.
QString databaseFacts(const QString& path) {
  try {
    TIBDatabase d;
    d.SetDatabaseName(path);
    d.Params() << "user_name=SYSDBA";
    TIBTransaction t(&d);
    d.SetDefaultTransaction(&t);
    TIBSQL q(&d);
    // Both joined tables hold a single row, so one row comes back. The column order is the order
    // of the expected strings in the test, and TRIM drops the padding of the fixed-width name.
    q.SetSQL("SELECT MON$FORCED_WRITES, MON$PAGE_SIZE, MON$SQL_DIALECT, TRIM(RDB$CHARACTER_SET_NAME), "
             "(SELECT COUNT(*) FROM T) FROM MON$DATABASE CROSS JOIN RDB$DATABASE");
    q.ExecQuery();
    QStringList facts;
    for (int i = 0; i < 5; ++i) facts << q.Fields(i).AsString();
    return facts.join(' ');
  } catch (const EDatabaseError& e) {
    // The message takes the place of the facts, so a failed query shows up in the caller's
    // comparison.
    return e.Message();
  }
}

const QByteArray kRowsScript =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(200));\n"
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
    "  WHILE (I < 20000) DO BEGIN INSERT INTO T VALUES (:I, LPAD('', 200, 'x')); I = I + 1; END\n"
    "END^\n"
    "SET TERM ; ^\n";

// Both kinds are filled without waiting for the disk at each page; a kept database ends with
// forced writes on, a scratch one without. Either is made as the script tool's CREATE DATABASE
// made it: 16 KB pages, dialect 3, UTF8.
TEST_F(ToolchainTest, AKeptDatabaseEndsWithForcedWritesOnAndAScratchOneWithout) {
  QFile f(DataDir() + "rows.sql");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kRowsScript);
  // Closing flushes the script to disk before it is read by name.
  f.close();
  const struct {
    ibx::TDatabaseDurability durability;
    const char* facts;
  } cases[] = {{ibx::TDatabaseDurability::Durable, "1 16384 3 UTF8 20000"},
               {ibx::TDatabaseDurability::Scratch, "0 16384 3 UTF8 20000"}};
  for (const auto& c : cases) {
    // The durability value goes into the name, so each case makes its own file.
    const QString path = DataDir() + QStringLiteral("ROWS%1.GDB").arg(int(c.durability));
    QString error;
    ASSERT_TRUE(ibx::CreateDatabaseFromScripts(path, {f.fileName()}, &error, {}, c.durability)) << error.toStdString();
    EXPECT_EQ(databaseFacts(path).toStdString(), c.facts);
  }
}

TEST_F(ToolchainTest, BrokenScriptLeavesNoDatabase) {
  QString error;
  const QString path = DataDir() + "BROKEN.GDB";
  QFile f(DataDir() + "broken.sql");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The first statement succeeds and the second fails on the duplicate table, so the script breaks
  // when work has already been done.
  f.write("CREATE TABLE T (ID INTEGER);\nCREATE TABLE T (ID INTEGER);\n");
  f.close();
  EXPECT_FALSE(ibx::CreateDatabaseFromScripts(path, {f.fileName()}, &error));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(error.contains("T")) << error.toStdString();
}

}  // namespace
