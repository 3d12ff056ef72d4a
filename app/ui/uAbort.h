// The silent abort that handlers throw to cancel an action; the error boundary swallows it.
#pragma once

#if __has_include("platform/data/DB.h")
#include "platform/data/DB.h"
#else
#include <exception>
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};
#endif
