#include "platform/ibx/IBBinding.h"

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

namespace ibx {

Binding::~Binding() {
  Bind(nullptr);
  if (transaction_) transaction_->RemoveEndListener(&transaction_);
  if (database_) database_->RemoveCloseListener(this);
}

void Binding::SetDatabase(TIBDatabase* database) {
  if (database == database_) return;
  if (database_) database_->RemoveCloseListener(this);
  database_ = database;
  if (!database_) return;
  database_->AddCloseListener(this, [this](bool gone) {
    if (OnDatabaseClose) OnDatabaseClose();
    if (gone) {
      Bind(nullptr);
      database_ = nullptr;
    }
  });
}

TIBTransaction* Binding::Transaction() const {
  if (transaction_) return transaction_;
  return database_ ? database_->DefaultTransaction() : nullptr;
}

void Binding::SetTransaction(TIBTransaction* transaction) {
  if (transaction_) transaction_->RemoveEndListener(&transaction_);
  transaction_ = transaction;
  // Only to forget a transaction object that is destroyed first.
  if (transaction_) transaction_->AddEndListener(&transaction_, [this](bool gone) {
    if (gone) transaction_ = nullptr;
  });
}

void Binding::Bind(TIBTransaction* t) {
  if (t == bound_) return;
  if (bound_) bound_->RemoveEndListener(&bound_);
  bound_ = t;
  if (!t) return;
  t->AddEndListener(&bound_, [this](bool gone) {
    if (OnTransactionEnd) OnTransactionEnd();
    if (gone) bound_ = nullptr;
  });
}

TIBTransaction* Binding::Ready() {
  if (!database_) throw EIBClientError(QStringLiteral("%1 has no database").arg(who_));
  TIBTransaction* t = Transaction();
  if (!t) throw EIBClientError(QStringLiteral("%1 has no transaction").arg(who_));
  database_->Open();
  t->EnsureStarted();
  return t;
}

}  // namespace ibx
