#pragma once
// Connection and transaction components over Firebird's object interface.
// Only dialect 3 and no login prompt: the user name and password come from Params.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/ibx/FbHandle.h"

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

class TIBTransaction;

class TIBDatabase {
 public:
  TIBDatabase();
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  // An alias, a path or "host:alias" / "host/port:alias" (served).
  QString DatabaseName() const { return m_databaseName; }
  void SetDatabaseName(const QString& name);

  // "name=value" lines: user_name, password, lc_ctype (UTF8, the default), sql_role_name;
  // page_size when creating; no_db_triggers=1 (database triggers stay off; the administrator
  // only); providers=<list> (the engines that may open it, "Engine12": the embedded one);
  // connect_timeout=<seconds> (how long a served connect waits for the server);
  // forced_writes=0|1 (whether the engine waits for the disk at each page it writes, kept in
  // the database's header). An unknown name is an error.
  QStringList& Params() { return m_params; }
  const QStringList& Params() const { return m_params; }

  bool Connected() const { return bool(m_attachment); }
  void SetConnected(bool connected);
  void Open();
  // Rolls back the transactions still active (their datasets close), then detaches.
  void Close();

  // Creates the database named by DatabaseName (dialect 3, UTF8) and stays connected.
  void CreateDatabase();
  // Drops the connected database and disconnects.
  void DropDatabase();

  TIBTransaction* DefaultTransaction() const { return m_defaultTransaction; }
  void SetDefaultTransaction(TIBTransaction* transaction);

  // For the layer: the open attachment (throws when not connected).
  Firebird::IAttachment* Attachment() const;

  // Objects that hold prepared statements are told before the attachment goes away;
  // gone is true when the database object itself is being destroyed.
  void AddCloseListener(const void* key, std::function<void(bool gone)> onClose);
  void RemoveCloseListener(const void* key);

 private:
  friend class TIBTransaction;
  void attach(bool create);
  void addTransaction(TIBTransaction* t);
  void removeTransaction(TIBTransaction* t);

  QString m_databaseName;
  QStringList m_params;
  ibx::FbHandle<Firebird::IAttachment> m_attachment;
  TIBTransaction* m_defaultTransaction = nullptr;
  QList<TIBTransaction*> m_transactions;
  QList<QPair<const void*, std::function<void(bool)>>> m_closeListeners;
};

class TIBTransaction {
 public:
  explicit TIBTransaction(TIBDatabase* database = nullptr);
  // An active transaction is rolled back.
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  TIBDatabase* DefaultDatabase() const { return m_database; }
  void SetDefaultDatabase(TIBDatabase* database);

  // Transaction parameters, one per line: concurrency, consistency, read_committed,
  // rec_version, no_rec_version, wait, nowait, read, write, and lock_timeout=<seconds>.
  QStringList& Params() { return m_params; }
  const QStringList& Params() const { return m_params; }

  bool InTransaction() const { return bool(m_handle); }
  bool Active() const { return InTransaction(); }
  void StartTransaction();
  // Hard ends close the datasets bound to the transaction first; the retaining forms
  // keep the transaction context and the open cursors.
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();

  // For the layer: the running transaction (throws when not active).
  Firebird::ITransaction* Handle() const;
  // Starts the transaction when it is not running (datasets and statements do this).
  void EnsureStarted();

  // Datasets and statements bound to the transaction, closed before a hard end;
  // gone is true when the transaction object itself is being destroyed.
  void AddEndListener(const void* key, std::function<void(bool gone)> onEnd);
  void RemoveEndListener(const void* key);

  // What a SELECT run in this transaction reads: the same stamp twice means running it
  // again reads the same rows, so rows read under that stamp may be kept. A snapshot
  // transaction keeps its stamp until it starts, ends (retaining or not) or runs a
  // statement that may write; a read-committed one sees other commits at any moment, so
  // every call gives a new stamp.
  quint64 DataStamp();
  // For the layer: a statement that may write ran in the transaction.
  void DataWritten() { ++m_dataStamp; }
  // How many times the transaction was committed or rolled back (retaining or not); a
  // savepoint does not outlive any of them.
  quint64 EndCount() const { return m_endCount; }

 private:
  friend class TIBDatabase;
  void notifyEnd(bool gone = false);
  void databaseGone();

  TIBDatabase* m_database = nullptr;
  QStringList m_params;
  ibx::FbHandle<Firebird::ITransaction> m_handle;
  QList<QPair<const void*, std::function<void(bool)>>> m_endListeners;
  quint64 m_dataStamp = 1;
  quint64 m_endCount = 0;
};
