#pragma once
// A test that cannot run on this machine says why. In CI (the variable CI set, as .ci/run sets
// it) a reason the machine could change (a server that does not start, a kernel setting that
// cannot be written) is a failure instead, so that CI never passes what it did not run. A reason
// the machine cannot change (the run is not root) skips everywhere, with GTEST_SKIP.

#include <QtGlobal>

#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace qvtest {

inline bool InCI() { return !qEnvironmentVariableIsEmpty("CI"); }

// For a part of a test (a case of a table): a failure in CI, else a line on the output.
inline void CannotRunHere(const std::string& reason) {
  if (InCI())
    ADD_FAILURE() << "cannot run here, which CI does not accept: " << reason;
  else
    std::cout << "[  SKIPPED ] " << reason << std::endl;
}

}  // namespace qvtest

// For a whole test: fails in CI, else skips; both with the reason.
// It is an if-else: put it in braces under an if.
#define QV_SKIP_UNLESS_CI(reason)                                               \
  if (::qvtest::InCI())                                                         \
    GTEST_FAIL() << "cannot run here, which CI does not accept: " << (reason);  \
  else                                                                          \
    GTEST_SKIP() << (reason)
