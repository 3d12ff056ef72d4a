#pragma once
// The query classes and the routines through which every statement built in code runs:
// they report success and the rows affected (-1 on failure) and never raise for a
// failing statement.

#include <QString>
#include <QVariantMap>

#include "platform/ibx/IBQuery.h"

class TIBDatabase;

class TQ : public TIBQuery {
 public:
  explicit TQ(QObject* owner = nullptr);

  // Runs the statement in a transaction of its own and commits it; a failure rolls it
  // back. Called while the transaction runs, it commits or rolls back retaining.
  // A failure to start the transaction raises.
  [[nodiscard]] bool ExecInOwnTransaction(int& rows);
  // Runs the statement in the running transaction, which its owner commits or rolls back.
  [[nodiscard]] bool ExecInTransaction(int& rows);
  // Runs the text in the running transaction when there is one, else in its own.
  // An empty text succeeds with -1 rows and touches no database.
  [[nodiscard]] bool ExecSQLText(const QString& sql, int& rows);

  // The message of the last failing statement run by the routines above.
  QString LastError;
};

// Queries bound to the user and the reference connections of DataModule_Main.
class TQ_User : public TQ {
 public:
  explicit TQ_User(QObject* owner = nullptr);
};

class TQ_Reference : public TQ {
 public:
  explicit TQ_Reference(QObject* owner = nullptr);
};

class TSQL_User : public TQ {
 public:
  explicit TSQL_User(QObject* owner = nullptr);
};

// Runs one statement on the connection (the user database when none is given).
// The failure's message goes to *error when given.
[[nodiscard]] bool ExecuteSQL(const QString& sql, int& rows, TIBDatabase* database = nullptr, QString* error = nullptr);

// Posts a pending edit or insert of the query (a failing post raises), then commits its
// transaction; a failing commit is rolled back the same way and gives false (its reason on the
// program's output), except a lost connection or a full disk, which raise on to the handling
// that says them and ends the program.
[[nodiscard]] bool PostAndCommit(TIBQuery* query, bool retaining);
// Tells the user, in their language, that the database refused the last change (a false of
// PostAndCommit where nothing else says it).
void SayChangeNotSaved();
// PostAndCommit whose refusal is said (SayChangeNotSaved): a page that stays or a step left
// unrecorded tells the user why.
[[nodiscard]] bool PostAndCommitOrSay(TIBQuery* query, bool retaining);

// Runs a DELETE or UPDATE after putting the values of its IN sub-selects in their place;
// for a SELECT tells whether it returns rows (leaving a given query open on the first).
// A DELETE or UPDATE runs in whichever form is faster on the statement's shape (see uQ.cpp):
// as written, or with the sub-selects' values in their place; the outcome is the same.
// Named parameters of the statement (in its sub-selects too) take their values from params; a
// statement with parameters runs as written, with them bound.
class TSQLOptimizer {
 public:
  [[nodiscard]] bool ExecSQL(const QString& sql, int& rows, TIBDatabase* database = nullptr, TQ* query = nullptr,
               const QVariantMap& params = {});
  // The message of the last failure of ExecSQL; empty after a success.
  QString LastError;

  enum class TForm { None, AsWritten, Literals };
  // The form the last DELETE or UPDATE with IN sub-selects ran in (None for other statements).
  TForm LastForm() const { return m_lastForm; }

 private:
  TForm m_lastForm = TForm::None;
};

extern TSQLOptimizer* SQLOptimizer;
