// One piece of work inside a shared transaction that can be undone alone: the scope sets a
// savepoint (starting the transaction when it is idle), Release keeps the work for the
// transaction's owner to commit, and leaving the scope any other way (an exception, an early
// return) rolls back to the savepoint. Work done before the scope stays as it was either way.
#pragma once

#include <QString>

#include <atomic>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

class TIBSavepointScope {
 public:
  explicit TIBSavepointScope(TIBTransaction* transaction)
      : m_transaction(transaction), m_name(QStringLiteral("QV_SP_%1").arg(nextNumber())) {
    m_transaction->EnsureStarted();
    run(QStringLiteral("SAVEPOINT ") + m_name);
    m_ends = m_transaction->EndCount();
  }
  ~TIBSavepointScope() { Rollback(); }
  TIBSavepointScope(const TIBSavepointScope&) = delete;
  TIBSavepointScope& operator=(const TIBSavepointScope&) = delete;

  const QString& Name() const { return m_name; }

  // The transaction was committed or rolled back since the savepoint was set (by its owner or
  // by a piece of work nested in this one): the savepoint is gone with what it covered, and
  // the work since that end can no longer be undone through it.
  bool Lost() const { return m_transaction->EndCount() != m_ends; }

  // Keeps the work in the transaction; errors propagate and the scope then rolls back. A lost
  // savepoint has nothing left to keep.
  void Release() {
    if (m_done) return;
    if (!Lost()) run(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    m_done = true;
  }

  // Undoes the work since the savepoint now; never throws (a transaction that ended or a
  // connection that is gone has nothing left to undo).
  void Rollback() noexcept {
    if (m_done) return;
    m_done = true;
    try {
      if (!m_transaction->InTransaction() || Lost()) return;
      run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
      run(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    } catch (...) {
      // the transaction's owner ends what is left
    }
  }

 private:
  // Names stay unique so that nested scopes never replace each other's savepoint.
  static int nextNumber() {
    static std::atomic<int> counter{0};
    return ++counter;
  }
  void run(const QString& sql) {
    TIBSQL statement(m_transaction->DefaultDatabase());
    statement.SetTransaction(m_transaction);
    statement.SetSQL(sql);
    statement.ExecQuery();
    statement.Close();
  }

  TIBTransaction* m_transaction;
  QString m_name;
  quint64 m_ends = 0;
  bool m_done = false;
};
