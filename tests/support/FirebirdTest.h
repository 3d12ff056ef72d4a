#pragma once
// Firebird for tests: each test process has one temporary Firebird root (the client
// library reads it once, when it loads); each test gets fresh database files in a
// temporary folder of its own, removed afterwards.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

class TIBDatabase;

namespace qvtest {

// The process's Firebird root; made by the test main before any test runs.
QString RootDir();
// Where the process finds the master copy of each kind of database. A process whose environment
// names a folder in kMastersVariable takes the masters found there instead of making its own
// (ctest's run, or a test that started this program again, made them already).
QString MastersDir();
inline constexpr const char* kMastersVariable = "QV_TEST_MASTERS";

// Makes the root and points the client library at it. Called once from main.
void SetUpFirebirdRoot();
void TearDownFirebirdRoot();

// Path of a file under the source tree (db/ scripts, fixtures).
QString SourcePath(const QString& relative);

// While it lives, the Firebird tools the process starts (isql, which makes and fills databases)
// take the installed ICU at once, as the tests' servers do (FirebirdServer.cpp), instead of
// searching for some 470 other versions: most of their start, a second or more on a busy machine.
// Only the tools: a program the tests start is never given it.
class ToolsTakeInstalledIcu {
 public:
  ToolsTakeInstalledIcu();
  ~ToolsTakeInstalledIcu();
  ToolsTakeInstalledIcu(const ToolsTakeInstalledIcu&) = delete;
  ToolsTakeInstalledIcu& operator=(const ToolsTakeInstalledIcu&) = delete;

 private:
  bool set_ = false;
  bool hadPreload_ = false;
  bool hadVersion_ = false;
  QByteArray keptPreload_;
  QByteArray keptVersion_;
};

class FirebirdTest : public ::testing::Test {
 public:
  // Opens the database file at path as the administrator.
  static void Connect(TIBDatabase* db, const QString& path);

 protected:
  void SetUp() override;

  // A fresh database made from the scripts (made once per process for the same scripts, copied
  // for each test); returns its path (fails the test on error).
  QString CreateDatabase(const QString& fileName, const QStringList& scriptFiles);
  // A fresh database made from inline SQL.
  QString CreateDatabaseFromSql(const QString& fileName, const QByteArray& sql);

  // The program's databases as db/ makes them (built once per process, copied per test);
  // each returns the copy's path in DataDir().
  QString CreateReferenceDatabase(const QString& fileName = QStringLiteral("REFERENCE.GDB"));
  QString CreateUserDatabase(const QString& fileName = QStringLiteral("USER.GDB"));
  QString CreateUserEmpty(const QString& fileName = QStringLiteral("USER_EMPTY"));
  QString CreateUserEmpty10(const QString& fileName = QStringLiteral("USER_EMPTY_10"));

  QString DataDir() const { return dir_.path() + '/'; }

  // Runs fill on the closed database at path. A fill of the same key on a file of the same bytes
  // ran in this process before: the file it left is copied over path instead, so each test still
  // gets a database of its own, as the fill makes it, without its statements and commits again.
  static void FillOnce(const QString& path, const QString& key, const std::function<void()>& fill);

 private:
  QTemporaryDir dir_;
};

}  // namespace qvtest
