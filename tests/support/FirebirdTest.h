#pragma once
// Firebird for tests: each test process has one temporary Firebird root (the client
// library reads it once, when it loads); each test gets fresh database files in a
// temporary folder of its own, removed afterwards.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TIBDatabase;

namespace qvtest {

// The process's Firebird root; made by the test main before any test runs.
QString RootDir();
// Where the process keeps the master copy of each kind of database once made. A process whose
// environment names a folder in kMastersVariable takes the masters found there instead of
// making its own (a child of a test, which made them already).
QString MastersDir();
inline constexpr const char* kMastersVariable = "QV_TEST_MASTERS";

// Makes the root and points the client library at it. Called once from main.
void SetUpFirebirdRoot();
void TearDownFirebirdRoot();

// Path of a file under the source tree (db/ scripts, fixtures).
QString SourcePath(const QString& relative);

class FirebirdTest : public ::testing::Test {
 public:
  // Opens the database file at path as the administrator.
  static void Connect(TIBDatabase* db, const QString& path);

 protected:
  void SetUp() override;

  // A fresh database made from the scripts; returns its path (fails the test on error).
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

 private:
  QTemporaryDir dir_;
};

}  // namespace qvtest
