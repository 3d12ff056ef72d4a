#pragma once
// A main data module whose two connections open databases made by the test, set as the
// program's DataModule_Main for the query classes; and reads through a connection of
// its own, which sees only committed work.
#include <QList>
#include <QVariant>

#include <memory>

#include "app/uDataModule_Main.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestManager.h"
#include "tests/support/FirebirdTest.h"

namespace qvtest {

class AppDbTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    manager = TestManager();
    dm = std::make_unique<TDataModule_Main>(nullptr, false);
    DataModule_Main = dm.get();
  }
  void TearDown() override {
    DataModule_Main = nullptr;
    dm.reset();
  }

 public:
  // Reads on a fresh connection of its own, in one transaction: committed data only, as it stood
  // when the first statement ran. Each connection of the embedded engine loads the database's
  // metadata and its own page cache again (tenths of a second on a busy machine): a reader of many
  // statements makes one.
  class CommittedReader {
   public:
    explicit CommittedReader(const QString& path) : tr_(&db_) {
      db_.SetDefaultTransaction(&tr_);
      Connect(&db_, path);
    }
    ~CommittedReader() { Renew(); }
    // Ends the reading transaction: the next statement sees what was committed since. The
    // connection stays, and with it the metadata it loaded.
    void Renew() {
      if (tr_.InTransaction()) tr_.Commit();
    }
    CommittedReader(const CommittedReader&) = delete;
    CommittedReader& operator=(const CommittedReader&) = delete;
    // Every row of the statement, first column first.
    QList<QVariantList> Rows(const QString& sql) {
      TIBSQL q(&db_);
      q.SetSQL(sql);
      QList<QVariantList> rows;
      for (q.ExecQuery(); !q.Eof(); q.Next()) {
        QVariantList row;
        for (int i = 0; i < q.FieldCount(); ++i) row << q.Fields(i).Value();
        rows << row;
      }
      q.Close();
      return rows;
    }

    // First column of the first row, in a transaction of its own: what was committed before it.
    QVariant Committed(const QString& sql) {
      const QList<QVariantList> rows = Rows(sql);
      Renew();
      return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }

   private:
    TIBDatabase db_;
    TIBTransaction tr_;
  };

  // Every row of the statement, first column first, read on a fresh connection (committed data
  // only).
  static QList<QVariantList> ReadRows(const QString& path, const QString& sql) {
    return CommittedReader(path).Rows(sql);
  }

  // First column of the first row, read on a fresh connection (committed data only).
  static QVariant Committed(const QString& path, const QString& sql) {
    const QList<QVariantList> rows = ReadRows(path, sql);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
  }

  // The program's user database with the statements run on it (as Exec runs them), as the test's
  // own file. The same statements are run once per process (FillOnce) and copied for each later
  // test: a new connection and the first statements on each table cost tenths of a second on a
  // busy machine, a copy a few hundredths.
  QString CreateSeededUserDatabase(const QStringList& statements, const QString& fileName = QStringLiteral("USER.GDB")) {
    const QString path = CreateUserDatabase(fileName);
    if (path.isEmpty()) return DataDir() + fileName;
    FillOnce(path, statements.join(QChar(0)), [&] { Exec(path, statements); });  // closed when it returns
    return path;
  }

  // Runs the statements on a connection of their own, each committed before the next (so a
  // statement sees what an earlier one defined).
  static void Exec(const QString& path, const QStringList& statements) {
    TIBDatabase db;
    Connect(&db, path);
    Exec(&db, statements);
  }
  // The same on a connection already open (the test's own data module's), in a transaction of
  // their own: a second connection would load the metadata and a page cache of its own again,
  // and unmap them when closed.
  static void Exec(TIBDatabase* db, const QStringList& statements) {
    TIBTransaction tr(db);
    for (const QString& s : statements) {
      TIBSQL q(db);
      q.SetTransaction(&tr);
      q.SetParamCheck(false);
      q.SetSQL(s);
      q.ExecQuery();
      q.Close();
      tr.CommitRetaining();
    }
    tr.Commit();
  }

 protected:
  TManager* manager = nullptr;
  std::unique_ptr<TDataModule_Main> dm;
};

}  // namespace qvtest
