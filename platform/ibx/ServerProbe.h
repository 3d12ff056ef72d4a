#pragma once
// Whether a database server can be reached at all, within a time the user can wait. The client
// library's own connect waits for the operating system to give up on an address that drops
// packets (minutes, whatever ConnectionTimeout says), so a host is tried here first.

#include <QString>

namespace ibx {

// The host and port of a connection-string host part: "server", "server/3051",
// "server/gds_db", "[::1]/3051"; the port is Firebird's 3050 when none is given.
struct TServerAddress {
  QString Host;
  QString Service;  // a port number or a service name
};
TServerAddress ParseServerHost(const QString& hostPart);

// How long a start-up waits for a configured server before it uses the local databases.
constexpr int kServerAnswerTimeoutMs = 5000;

// True when a TCP connection to the server's port opens within timeoutMs (name resolution
// included); false with the reason in *error otherwise.
bool ServerAnswers(const QString& hostPart, int timeoutMs, QString* error = nullptr);

}  // namespace ibx
