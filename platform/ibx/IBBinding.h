#pragma once

#include <QString>
#include <functional>

class TIBDatabase;
class TIBTransaction;

namespace ibx {

// What a statement component is attached to: its database, the transaction set on it (or the
// database's default) and the transaction its open cursor runs in. Keeps the listeners on
// all three in step, so a closed or destroyed database or transaction never leaves a dangling
// pointer behind. `who` names the component in errors ("Query", "TIBSQL").
class Binding {
 public:
  explicit Binding(QString who) : m_who(std::move(who)) {}
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  ~Binding();

  // The database is closing or being destroyed: the owner frees its statements. Called before
  // the binding forgets a destroyed database.
  std::function<void()> OnDatabaseClose;
  // A hard commit or rollback ended the cursor's transaction.
  std::function<void()> OnTransactionEnd;

  TIBDatabase* Database() const { return m_database; }
  void SetDatabase(TIBDatabase* database);
  // The transaction set on the component, or else the database's default one.
  TIBTransaction* Transaction() const;
  void SetTransaction(TIBTransaction* transaction);
  // Follows `t` as the transaction of an open cursor (nullptr: none).
  void Bind(TIBTransaction* t);
  // The database opened and the transaction started; throws EIBClientError when either is missing.
  TIBTransaction* Ready();

 private:
  QString m_who;
  TIBDatabase* m_database = nullptr;
  TIBTransaction* m_transaction = nullptr;
  TIBTransaction* m_bound = nullptr;
};

}  // namespace ibx
