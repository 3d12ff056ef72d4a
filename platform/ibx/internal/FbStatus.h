#pragma once
// A status object for calls into the client library; failures become EIBError.

#include <firebird/Interface.h>

#include "platform/ibx/FbClient.h"
#include "platform/ibx/IBError.h"

namespace ibx {

class Status {
 public:
  Status();
  ~Status() { status_->dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

  // Runs f(&wrapper); a Firebird failure is rethrown as EIBError.
  template <class F>
  auto Call(F&& f) {
    try {
      return f(&wrapper_);
    } catch (const Firebird::FbException& e) {
      throw ErrorFromStatus(e.getStatus());
    }
  }

 private:
  Firebird::IStatus* status_;
  Firebird::ThrowStatusWrapper wrapper_;
};

// The master interface; loads the client library or throws EIBClientError.
Firebird::IMaster* RequireMaster();

}  // namespace ibx
