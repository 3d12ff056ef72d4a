#pragma once
// The process's own dlopen, as a jump: it asks `qv_dlopen_file` (defined by the one source that
// includes this header, hidden) which name to open, then jumps to the next dlopen in the search
// order with the caller's return address untouched, so the C library still finds libraries
// through the RUNPATH and $ORIGIN of the object that called (a call from C++ would make this
// object the caller, unless the compiler happened to emit a tail call).
//
// Include it in exactly one source of a binary. On other processors than x86-64 nothing is
// interposed and the engine searches as it does.
#include <dlfcn.h>

#if defined(__x86_64__) && defined(__linux__)
#define QV_DLOPEN_TRAMPOLINE 1

extern "C" {
// The name to open for `file`; also sets qv_dlopen_next on its first call.
__attribute__((visibility("hidden"), used)) const char* qv_dlopen_file(const char* file);
__attribute__((visibility("hidden"))) void* qv_dlopen_next = nullptr;
}

// rdi (the name) and rsi (the mode) are kept across the call, the stack aligned to 16 for it.
asm(R"(
  .pushsection .text
  .globl dlopen
  .type dlopen, @function
dlopen:
  .cfi_startproc
  endbr64
  push %rdi
  .cfi_adjust_cfa_offset 8
  push %rsi
  .cfi_adjust_cfa_offset 8
  sub $8, %rsp
  .cfi_adjust_cfa_offset 8
  call qv_dlopen_file
  add $8, %rsp
  .cfi_adjust_cfa_offset -8
  pop %rsi
  .cfi_adjust_cfa_offset -8
  pop %rdi
  .cfi_adjust_cfa_offset -8
  mov %rax, %rdi
  jmp *qv_dlopen_next(%rip)
  .cfi_endproc
  .size dlopen, .-dlopen
  .popsection
)");

namespace ibx {
// The dlopen after this object's, found once.
inline void* (*NextDlopen())(const char*, int) {
  void* next = __atomic_load_n(&qv_dlopen_next, __ATOMIC_ACQUIRE);
  if (!next) {
    next = dlsym(RTLD_NEXT, "dlopen");
    __atomic_store_n(&qv_dlopen_next, next, __ATOMIC_RELEASE);
  }
  return reinterpret_cast<void* (*)(const char*, int)>(next);
}
}  // namespace ibx
#endif
