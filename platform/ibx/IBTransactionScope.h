// One owner for a transaction's end: the scope starts the transaction when it is idle, Commit
// ends the work, and leaving the scope any other way (an exception, an early return) rolls it
// back. A transaction that was already running belongs to an outer owner: the scope then only
// retains (CommitRetaining / RollbackRetaining), so the outer owner still ends it.
#pragma once

#include "platform/ibx/IBDatabase.h"

class TIBTransactionScope {
 public:
  explicit TIBTransactionScope(TIBTransaction* transaction)
      : m_transaction(transaction), m_started(transaction && !transaction->InTransaction()) {
    if (m_started) m_transaction->StartTransaction();
  }
  ~TIBTransactionScope() { Rollback(); }
  TIBTransactionScope(const TIBTransactionScope&) = delete;
  TIBTransactionScope& operator=(const TIBTransactionScope&) = delete;

  // True when the scope started the transaction (and so ends it with a hard commit or rollback).
  bool Started() const { return m_started; }
  TIBTransaction* Transaction() const { return m_transaction; }

  // Ends the work successfully; errors of the commit propagate and the scope then rolls back.
  void Commit() {
    if (m_done || !m_transaction) return;
    if (m_started)
      m_transaction->Commit();
    else
      m_transaction->CommitRetaining();
    m_done = true;
  }

  // Undoes the work now; never throws (a connection that is gone has nothing left to undo).
  void Rollback() noexcept {
    if (m_done || !m_transaction) return;
    m_done = true;
    try {
      if (!m_transaction->InTransaction()) return;
      if (m_started)
        m_transaction->Rollback();
      else
        m_transaction->RollbackRetaining();
    } catch (...) {
      // the server discards the work with the connection
    }
  }

 private:
  TIBTransaction* m_transaction;
  bool m_started;
  bool m_done = false;
};
