#pragma once
// A disk that takes only the first bytes of a file: while a TFileSizeLimit lives, no file of this
// process grows past its size (the system's file-size limit). Its signal is ignored meanwhile, so
// a write past the limit takes what fits and the next one fails with EFBIG ("File too large"), as
// on a disk that fills during the write. Keep it around the write under test only: the database
// engine's files are bound by it as well.

#include <csignal>

#include <sys/resource.h>

namespace qvtest {

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_before;
    limit.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_handler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  bool IsSet() const { return m_set; }

 private:
  rlimit m_before{};
  void (*m_handler)(int) = SIG_DFL;
  bool m_set = false;
};

}  // namespace qvtest
