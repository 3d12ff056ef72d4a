#pragma once
// Network and disk faults for the tests, inside a namespace the test makes: the test program
// runs one of its own tests again under "unshare", where it may set addresses, routes, TCP
// settings and mounts without touching the machine's. Addresses are on the namespace's
// loopback only; an address routed to the loopback without being its own drops every packet
// sent to it (nothing answers, nothing refuses), as a host that vanished from the network.

#include <QString>
#include <QStringList>

#include <unistd.h>

#include "tests/support/Skips.h"

namespace qvtest {

// The kinds of namespace a test can run in: its own network, or its own mounts (where a folder
// may be a tiny or read-only file system without touching the machine's).
enum class TTestNamespace { Network, Mounts };

// Why tests in such a namespace cannot run on this machine (not root, no unshare, ip or mount);
// empty when they can.
QString NamespaceUnavailable(TTestNamespace kind);
inline QString NetNamespaceUnavailable() { return NamespaceUnavailable(TTestNamespace::Network); }
// A run that is not root can never make one (a skip everywhere); any other reason is the
// machine's, which CI must not pass over (Skips.h).
inline bool NamespaceUnavailableForGood() { return ::geteuid() != 0; }

}  // namespace qvtest

// For a whole test that runs its work in a namespace of the tests: goes on when one can be made
// here; skips when the run is not root; fails in CI, else skips, for any other reason.
// It is an if-else chain: put it in braces under an if.
#define QV_SKIP_WITHOUT_NAMESPACE(kind)                                                  \
  if (const QString qvWhyNoNamespace = ::qvtest::NamespaceUnavailable(kind);             \
      qvWhyNoNamespace.isEmpty()) {                                                      \
  } else if (::qvtest::NamespaceUnavailableForGood())                                    \
    GTEST_SKIP() << qvWhyNoNamespace.toStdString();                                      \
  else                                                                                   \
    QV_SKIP_UNLESS_CI(qvWhyNoNamespace.toStdString())

namespace qvtest {

// Runs the test `inner` (a DISABLED_ test of this program, so that the normal run leaves it out)
// in a new namespace, with its output in *output; its exit status, -1 when it did not end within
// timeoutMs.
int RunTestInNamespace(TTestNamespace kind, const QString& inner, int timeoutMs, QString* output);
inline int RunTestInNetNamespace(const QString& inner, int timeoutMs, QString* output) {
  return RunTestInNamespace(TTestNamespace::Network, inner, timeoutMs, output);
}

// True in the process RunTestInNamespace started: the only place the helpers below may run.
bool InTestNamespace();
inline bool InTestNetNamespace() { return InTestNamespace(); }

// Mounts a file system of sizeKb kilobytes on the folder (in a namespace of the tests only).
bool MountTinyDisk(const QString& folder, int sizeKb, QString* error = nullptr);

// Makes the folder a read-only view of itself (in a namespace of the tests only).
bool MountReadOnly(const QString& folder, QString* error = nullptr);

// Takes back what the two above mounted on the folder, so the test's folders can be removed.
bool Unmount(const QString& folder, QString* error = nullptr);
// The same while files on it are still open (the database engine keeps some in its lock folder
// until the process ends): the folder is free at once, the file system goes when they close.
bool DetachMount(const QString& folder, QString* error = nullptr);

// Runs "ip <arguments>"; false with its output in *error.
bool Ip(const QStringList& arguments, QString* error = nullptr);

// The namespace's loopback up, with these extra addresses (/32 each).
bool LoopbackWithAddresses(const QStringList& addresses, QString* error = nullptr);

// From now on every packet to the address is dropped: its address goes from the loopback (when
// it has it) and a route sends it there.
bool DropTraffic(const QString& address, QString* error = nullptr);

}  // namespace qvtest
