#pragma once
// A private Firebird server for the tests of served mode: its own root folder, a copy
// of the security database, an administrator password from QV_TEST_FB_PASSWORD or
// made at random for the run (never printed), listening on 127.0.0.1 on a free port.
// One per test process, started on first use and stopped by the test main.

#include <QString>

#include <memory>

#include "platform/ibx/FbRoot.h"

namespace qvtest {

class FirebirdServer {
 public:
  // The process's server, started on first call; null with the reason in *error
  // when it cannot start.
  static FirebirdServer* Shared(QString* error = nullptr);
  static void StopShared();
  // A server of the caller's own (for tests that stop it, or that reach it on other addresses
  // of a network namespace they made: bindAddress "0.0.0.0"); null with the reason on failure.
  static std::unique_ptr<FirebirdServer> Start(QString* error, const QString& bindAddress = QStringLiteral("127.0.0.1"));


  ~FirebirdServer();
  // Stops the server now (the connections to it break).
  void Stop() { stop(); }
  // Stops the server process and starts it again with the same files on the same port, as an
  // administrator restarting the service: the connections to it break.
  bool Restart(QString* error);
  // The server's process, to stop it with SIGSTOP (a hung server) and go on with SIGCONT.
  qint64 ProcessId() const;

  int Port() const { return port_; }
  QString User() const { return QStringLiteral("SYSDBA"); }
  // The administrator password; keep it out of messages and logs.
  QString Password() const { return password_; }
  QString RootDir() const;
  // Folder for the server's database files; the alias QUARVELON_TEST names TEST.FDB in it.
  QString DataDir() const;
  // "127.0.0.1/<port>:<alias>"
  QString ConnectString(const QString& alias) const;

 private:
  FirebirdServer() = default;
  bool start(QString* error, const QString& bindAddress);
  bool launch(QString* error);
  void stopProcess();
  void stop();

  struct Impl;
  Impl* impl_ = nullptr;
  int port_ = 0;
  QString password_;
};

}  // namespace qvtest
