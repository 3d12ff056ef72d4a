#pragma once
// A port that takes connections (the system completes them) and never says a word: another
// program on a server's port, or a server stopped with SIGSTOP. On 127.0.0.1, a free port.
// AnswerOnce makes it a server that answers one request and then stops.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <thread>

namespace qvtest {

class MuteListener {
 public:
  MuteListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
  }
  ~MuteListener() {
    if (once_.joinable()) once_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  MuteListener(const MuteListener&) = delete;
  MuteListener& operator=(const MuteListener&) = delete;
  int Port() const { return port_; }
  // Whether a connection waits to be taken, within ms.
  bool ConnectionWaiting(int ms) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  }
  // The next connection, within 30 s, gets `reply` once its request came; the later ones
  // nothing.
  void AnswerOnce(const QByteArray& reply) {
    once_ = std::thread([this, reply] {
      if (!ConnectionWaiting(30000)) return;
      const int connection = ::accept(fd_, nullptr, nullptr);
      if (connection < 0) return;
      pollfd p{connection, POLLIN, 0};
      char request[512];
      if (::poll(&p, 1, 10000) == 1 && ::read(connection, request, sizeof request) > 0)
        [[maybe_unused]] const ssize_t n = ::write(connection, reply.constData(), size_t(reply.size()));
      ::close(connection);
    });
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread once_;
};

}  // namespace qvtest
