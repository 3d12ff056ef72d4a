/*
 * Follows a component's database, its chosen transaction and its cursor's transaction through
 * listeners that clear each pointer when its object is destroyed. Ready opens the database and
 * returns a started transaction, which Bind can then watch for its end.
 */
#include "platform/ibx/IBBinding.h"

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

namespace ibx {

Binding::~Binding() {
  Bind(nullptr);
  if (m_transaction) m_transaction->RemoveEndListener(&m_transaction);
  if (m_database) m_database->RemoveCloseListener(this);
}

void Binding::SetDatabase(TIBDatabase* database) {
  if (database == m_database) return;
  if (m_database) m_database->RemoveCloseListener(this);
  m_database = database;
  if (!m_database) return;
  m_database->AddCloseListener(this, [this](bool gone) {
    if (OnDatabaseClose) OnDatabaseClose();
    if (gone) {
      Bind(nullptr);
      m_database = nullptr;
    }
  });
}

TIBTransaction* Binding::Transaction() const {
  if (m_transaction) return m_transaction;
  return m_database ? m_database->DefaultTransaction() : nullptr;
}

void Binding::SetTransaction(TIBTransaction* transaction) {
  // Keyed by the member's address because adding a listener replaces one with the same key; Bind's
  // listener on the same transaction must survive.
  if (m_transaction) m_transaction->RemoveEndListener(&m_transaction);
  m_transaction = transaction;
  // Only to forget a transaction object that is destroyed first.
  if (m_transaction) m_transaction->AddEndListener(&m_transaction, [this](bool gone) {
    if (gone) m_transaction = nullptr;
  });
}

void Binding::Bind(TIBTransaction* t) {
  if (t == m_bound) return;
  if (m_bound) m_bound->RemoveEndListener(&m_bound);
  m_bound = t;
  if (!t) return;
  t->AddEndListener(&m_bound, [this](bool gone) {
    if (OnTransactionEnd) OnTransactionEnd();
    // After an ordinary end m_bound stays, so the next end of the same transaction is reported
    // too.
    if (gone) m_bound = nullptr;
  });
}

TIBTransaction* Binding::Ready() {
  if (!m_database) throw EIBClientError(QStringLiteral("%1 has no database").arg(m_who));
  TIBTransaction* t = Transaction();
  if (!t) throw EIBClientError(QStringLiteral("%1 has no transaction").arg(m_who));
  // Open comes first: starting a transaction needs its database's attachment, which throws while
  // disconnected.
  m_database->Open();
  t->EnsureStarted();
  return t;
}

}  // namespace ibx
