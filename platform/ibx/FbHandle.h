#pragma once
// Owns one interface of the client library and lets it go when the scope ends: release() for
// the reference-counted ones (attachments, transactions, statements, cursors, blobs, metadata,
// providers), dispose() for the disposable ones (parameter-block builders). A call that ends
// the interface itself when it succeeds (close, free, detach, commit, rollback) is followed by
// Forget(), so that only a failed one leaves the holder to release it. The interface's type may
// be only declared where the holder is declared; it is needed where the holder lets go.

#include <utility>

namespace ibx {

template <class T>
class FbHandle {
 public:
  FbHandle() = default;
  explicit FbHandle(T* p) noexcept : m_p(p) {}
  ~FbHandle() { Reset(); }
  FbHandle(FbHandle&& other) noexcept : m_p(other.Forget()) {}
  FbHandle& operator=(FbHandle&& other) noexcept {
    if (this != &other) Reset(other.Forget());
    return *this;
  }
  FbHandle(const FbHandle&) = delete;
  FbHandle& operator=(const FbHandle&) = delete;

  T* Get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  // Hands the interface over without letting it go.
  T* Forget() noexcept { return std::exchange(m_p, nullptr); }
  void Reset(T* p = nullptr) noexcept {
    if (m_p) letGo(m_p);
    m_p = p;
  }

 private:
  static void letGo(T* p) noexcept {
    if constexpr (requires { p->release(); })
      p->release();
    else
      p->dispose();
  }

  T* m_p = nullptr;
};

}  // namespace ibx
