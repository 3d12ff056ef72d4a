#pragma once
// Whether a database server answers at all, within a time the user can wait. The client
// library's own connect waits for the operating system to give up on an address that drops
// packets (minutes, whatever ConnectionTimeout says), and a server that accepts the connection
// but never answers (a stopped process, another program on the port) holds it for its connect
// time-out: a host is tried here first, up to the server's first answer.

#include <QString>

#include <functional>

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

// The same time in the client library's own connect (isc_dpb_connect_timeout), in seconds.
constexpr int kServerConnectTimeoutSeconds = kServerAnswerTimeoutMs / 1000;

// True when the server's port takes a connection and answers a Firebird connect request
// (accepting or refusing it) within timeoutMs, name resolution included; false with the
// reason in *error otherwise. `cancelled`, asked about ten times a second, ends the wait at
// once (false, the reason "cancelled").
bool ServerAnswers(const QString& hostPart, int timeoutMs, QString* error = nullptr,
                   const std::function<bool()>& cancelled = {});

}  // namespace ibx
