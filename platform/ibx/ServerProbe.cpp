#include "platform/ibx/ServerProbe.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace ibx {

namespace {

// Name resolution may itself wait on an unreachable name server: it runs on a thread of its own
// that the caller stops waiting for at the deadline (the thread ends by itself later).
struct Resolution {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  addrinfo* result = nullptr;
  ~Resolution() {
    if (result) ::freeaddrinfo(result);
  }
};

std::shared_ptr<Resolution> resolve(const QByteArray& host, const QByteArray& service, int timeoutMs) {
  auto r = std::make_shared<Resolution>();
  std::thread([r, host, service] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int status = ::getaddrinfo(host.constData(), service.constData(), &hints, &result);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->status = status;
    r->result = result;
    r->finished = true;
    r->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(r->mutex);
  r->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r->finished; });
  return r;
}

// One address: a non-blocking connect waited for until the deadline; 0 or the errno.
int tryConnect(const addrinfo* a, int timeoutMs) {
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) return errno;
  int result = 0;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    result = errno;
    if (result == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, qMax(0, timeoutMs));
      if (n == 0) {
        result = ETIMEDOUT;
      } else if (n < 0) {
        result = errno;
      } else {
        socklen_t len = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) result = errno;
      }
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

TServerAddress ParseServerHost(const QString& hostPart) {
  TServerAddress address;
  QString text = hostPart.trimmed();
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close > 0) {
      address.Host = text.mid(1, close - 1);
      text = text.mid(close + 1);
      if (text.startsWith(QLatin1Char('/'))) address.Service = text.mid(1).trimmed();
    } else {
      address.Host = text;
    }
  } else {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    address.Host = slash < 0 ? text : text.left(slash).trimmed();
    if (slash >= 0) address.Service = text.mid(slash + 1).trimmed();
  }
  if (address.Service.isEmpty()) address.Service = QStringLiteral("3050");
  return address;
}

bool ServerAnswers(const QString& hostPart, int timeoutMs, QString* error) {
  const TServerAddress address = ParseServerHost(hostPart);
  const auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  if (address.Host.isEmpty()) return fail(QStringLiteral("No host name in \"%1\"").arg(hostPart));
  QElapsedTimer clock;
  clock.start();
  const std::shared_ptr<Resolution> r = resolve(address.Host.toUtf8(), address.Service.toUtf8(), timeoutMs);
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    if (!r->finished)
      return fail(QStringLiteral("The name %1 was not resolved within %2 s").arg(address.Host).arg(timeoutMs / 1000.0));
    if (r->status != 0)
      return fail(QStringLiteral("Unknown host or port %1/%2: %3")
                      .arg(address.Host, address.Service, QString::fromLocal8Bit(::gai_strerror(r->status))));
  }
  int last = ETIMEDOUT;
  for (const addrinfo* a = r->result; a; a = a->ai_next) {
    const int left = timeoutMs - int(clock.elapsed());
    if (left <= 0) break;
    last = tryConnect(a, left);
    if (last == 0) return true;
  }
  if (last == ETIMEDOUT)
    return fail(QStringLiteral("The server %1/%2 did not answer within %3 s")
                    .arg(address.Host, address.Service)
                    .arg(timeoutMs / 1000.0));
  return fail(QStringLiteral("The server %1/%2 cannot be reached: %3")
                  .arg(address.Host, address.Service, QString::fromLocal8Bit(std::strerror(last))));
}

}  // namespace ibx
