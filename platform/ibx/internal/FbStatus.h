#pragma once
// A status object for calls into the client library; failures become EIBError.

#include <firebird/Interface.h>

#include "platform/ibx/FbClient.h"
#include "platform/ibx/IBError.h"

namespace ibx {

class Status {
 public:
  Status();
  ~Status() { m_status->dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  Firebird::ThrowStatusWrapper* operator&() { return &m_wrapper; }

  // Runs f(&wrapper); a Firebird failure is rethrown as EIBError.
  template <class F>
  auto Call(F&& f) {
    try {
      return f(&m_wrapper);
    } catch (const Firebird::FbException& e) {
      throw ErrorFromStatus(e.getStatus());
    }
  }

 private:
  Firebird::IStatus* m_status;
  Firebird::ThrowStatusWrapper m_wrapper;
};

// The master interface; loads the client library or throws EIBClientError.
Firebird::IMaster* RequireMaster();

}  // namespace ibx
