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

constexpr int kSliceMs = 100;  // how often a wait asks whether it is cancelled

// The time left before the deadline; 0 when it has passed.
int leftMs(const QElapsedTimer& clock, int timeoutMs) { return qMax(0, timeoutMs - int(clock.elapsed())); }

std::shared_ptr<Resolution> resolve(const QByteArray& host, const QByteArray& service, const QElapsedTimer& clock,
                                    int timeoutMs, const std::function<bool()>& cancelled) {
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
  while (!r->finished && leftMs(clock, timeoutMs) > 0 && !(cancelled && cancelled())) {
    r->done.wait_for(lock, std::chrono::milliseconds(qMin(kSliceMs, leftMs(clock, timeoutMs))),
                     [&] { return r->finished; });
  }
  return r;
}

constexpr int kWaitCancelled = -100000;  // below every -errno

// Waits until the socket is ready for `events`, the deadline passes (0) or the wait is
// cancelled (kWaitCancelled); otherwise the poll's positive result, or -errno.
int waitReady(int fd, short events, const QElapsedTimer& clock, int timeoutMs, const std::function<bool()>& cancelled) {
  for (;;) {
    if (cancelled && cancelled()) return kWaitCancelled;
    const int left = leftMs(clock, timeoutMs);
    if (left <= 0) return 0;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, qMin(kSliceMs, left));
    if (n > 0) return n;
    if (n < 0 && errno != EINTR) return -errno;
  }
}

// A socket connected to the address, or -1 with the errno (ETIMEDOUT at the deadline,
// ECANCELED when cancelled) in *failure.
int openConnection(const addrinfo* a, const QElapsedTimer& clock, int timeoutMs, const std::function<bool()>& cancelled,
                   int* failure) {
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) {
    *failure = errno;
    return -1;
  }
  int result = 0;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    result = errno;
    if (result == EINPROGRESS) {
      const int n = waitReady(fd, POLLOUT, clock, timeoutMs, cancelled);
      if (n == 0) {
        result = ETIMEDOUT;
      } else if (n == kWaitCancelled) {
        result = ECANCELED;
      } else if (n < 0) {
        result = -n;
      } else {
        socklen_t len = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) result = errno;
      }
    }
  }
  if (result != 0) {
    ::close(fd);
    *failure = result;
    return -1;
  }
  return fd;
}

// Firebird's wire protocol: every item a big-endian 32-bit word, strings as a length and
// bytes padded to a word.
void putWord(QByteArray& packet, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) packet.append(char((value >> shift) & 0xFF));
}
void putBytes(QByteArray& packet, const QByteArray& bytes) {
  putWord(packet, quint32(bytes.size()));
  packet.append(bytes);
  while (packet.size() % 4) packet.append('\0');
}

// A connect request as the client library sends it first, offering protocols 10 and 13.
QByteArray connectRequest() {
  enum : quint32 { opConnect = 1, opAttach = 19, connectVersion3 = 3, archGeneric = 1, ptypeRpc = 2, ptypeLazy = 5 };
  QByteArray user;
  const QByteArray name = "quarvelon";
  user.append(char(1)).append(char(name.size())).append(name);  // CNCT_user
  QByteArray packet;
  putWord(packet, opConnect);
  putWord(packet, opAttach);
  putWord(packet, connectVersion3);
  putWord(packet, archGeneric);
  putBytes(packet, QByteArray());  // no database: only the answer matters
  putWord(packet, 2);
  putBytes(packet, user);
  for (const quint32 version : {quint32(10), quint32(0x8000 | 13)}) {
    putWord(packet, version);
    putWord(packet, archGeneric);
    putWord(packet, ptypeRpc);
    putWord(packet, ptypeLazy);
    putWord(packet, version == 10 ? 1 : 2);  // weight: the server takes the heaviest it knows
  }
  return packet;
}

enum class TAnswer { Firebird, Other, Closed, Silent, Cancelled, Failed };

// Sends the connect request and reads the first word of the answer before the deadline.
TAnswer firstAnswer(int fd, const QElapsedTimer& clock, int timeoutMs, const std::function<bool()>& cancelled,
                    int* failure) {
  const QByteArray request = connectRequest();
  qsizetype sent = 0;
  while (sent < request.size()) {
    const int n = waitReady(fd, POLLOUT, clock, timeoutMs, cancelled);
    if (n == 0) return TAnswer::Silent;
    if (n == kWaitCancelled) return TAnswer::Cancelled;
    if (n < 0) {
      *failure = -n;
      return TAnswer::Failed;
    }
    const ssize_t w = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
    if (w < 0 && errno != EAGAIN && errno != EINTR) {
      *failure = errno;
      return TAnswer::Failed;
    }
    if (w > 0) sent += w;
  }
  unsigned char word[4];
  size_t got = 0;
  while (got < sizeof word) {
    const int n = waitReady(fd, POLLIN, clock, timeoutMs, cancelled);
    if (n == 0) return TAnswer::Silent;
    if (n == kWaitCancelled) return TAnswer::Cancelled;
    if (n < 0) {
      *failure = -n;
      return TAnswer::Failed;
    }
    const ssize_t r = ::recv(fd, word + got, sizeof word - got, 0);
    if (r == 0) return TAnswer::Closed;
    if (r < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      *failure = errno;
      return TAnswer::Failed;
    }
    got += size_t(r);
  }
  const quint32 op = (quint32(word[0]) << 24) | (quint32(word[1]) << 16) | (quint32(word[2]) << 8) | word[3];
  // op_accept, op_reject, op_response, op_cont_auth (a server that wants a login first),
  // op_accept_data, op_cond_accept
  for (const quint32 known : {3u, 4u, 9u, 92u, 94u, 98u})
    if (op == known) return TAnswer::Firebird;
  return TAnswer::Other;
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

bool ServerAnswers(const QString& hostPart, int timeoutMs, QString* error, const std::function<bool()>& cancelled) {
  const TServerAddress address = ParseServerHost(hostPart);
  const auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  const QString server = address.Host + QLatin1Char('/') + address.Service;
  const QString seconds = QString::number(timeoutMs / 1000.0);
  const auto cancelledText = [] { return QStringLiteral("cancelled"); };
  if (address.Host.isEmpty()) return fail(QStringLiteral("No host name in \"%1\"").arg(hostPart));
  QElapsedTimer clock;
  clock.start();
  const std::shared_ptr<Resolution> r =
      resolve(address.Host.toUtf8(), address.Service.toUtf8(), clock, timeoutMs, cancelled);
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    if (!r->finished) {
      if (cancelled && cancelled()) return fail(cancelledText());
      return fail(QStringLiteral("The name %1 was not resolved within %2 s").arg(address.Host, seconds));
    }
    if (r->status != 0)
      return fail(QStringLiteral("Unknown host or port %1: %2").arg(server, QString::fromLocal8Bit(::gai_strerror(r->status))));
  }
  int last = ETIMEDOUT;
  for (const addrinfo* a = r->result; a; a = a->ai_next) {
    if (leftMs(clock, timeoutMs) <= 0) break;
    const int fd = openConnection(a, clock, timeoutMs, cancelled, &last);
    if (last == ECANCELED) return fail(cancelledText());
    if (fd < 0) continue;
    // The port took the connection: what listens there must answer too.
    int failure = 0;
    const TAnswer answer = firstAnswer(fd, clock, timeoutMs, cancelled, &failure);
    ::close(fd);
    switch (answer) {
      case TAnswer::Firebird: return true;
      case TAnswer::Cancelled: return fail(cancelledText());
      case TAnswer::Silent:
        return fail(QStringLiteral("The server %1 took the connection but did not answer within %2 s").arg(server, seconds));
      case TAnswer::Closed:
        return fail(QStringLiteral("The server %1 closed the connection without answering").arg(server));
      case TAnswer::Other:
        return fail(QStringLiteral("What listens at %1 does not answer as a Firebird server").arg(server));
      case TAnswer::Failed:
        return fail(QStringLiteral("The server %1 cannot be reached: %2").arg(server, QString::fromLocal8Bit(std::strerror(failure))));
    }
  }
  if (last == ETIMEDOUT)
    return fail(QStringLiteral("The server %1 did not answer within %2 s").arg(server, seconds));
  return fail(QStringLiteral("The server %1 cannot be reached: %2").arg(server, QString::fromLocal8Bit(std::strerror(last))));
}

}  // namespace ibx
