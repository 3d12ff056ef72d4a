#pragma once
// Network faults for the tests, inside a network namespace the test makes: the test program
// runs one of its own tests again under "unshare -n", where it may set addresses, routes and
// TCP settings without touching the machine's network. Addresses are on the namespace's
// loopback only; an address routed to the loopback without being its own drops every packet
// sent to it (nothing answers, nothing refuses), as a host that vanished from the network.

#include <QString>
#include <QStringList>

namespace qvtest {

// Why tests in a namespace cannot run on this machine (not root, no unshare or ip); empty when
// they can.
QString NetNamespaceUnavailable();

// Runs the test `inner` (a DISABLED_ test of this program, so that the normal run leaves it out)
// in a new network namespace, with its output in *output; its exit status, -1 when it did not
// end within timeoutMs.
int RunTestInNetNamespace(const QString& inner, int timeoutMs, QString* output);

// True in the process RunTestInNetNamespace started: the only place the helpers below may run.
bool InTestNetNamespace();

// Runs "ip <arguments>"; false with its output in *error.
bool Ip(const QStringList& arguments, QString* error = nullptr);

// The namespace's loopback up, with these extra addresses (/32 each).
bool LoopbackWithAddresses(const QStringList& addresses, QString* error = nullptr);

// From now on every packet to the address is dropped: its address goes from the loopback (when
// it has it) and a route sends it there.
bool DropTraffic(const QString& address, QString* error = nullptr);

}  // namespace qvtest
