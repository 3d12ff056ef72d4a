#pragma once
// A program ended at a chosen moment of its writes: the work runs in a child process that this
// one traces, and the child is killed (SIGKILL, as kill -9) as it enters its Nth call that gives
// a file its name (rename and its kin, link), before that call runs. Each whole-file write takes
// its name with one such call, so "the Nth" is the Nth file written, and a loop over N from 1 up
// to the count of an unkilled run tries every moment between two of them.
//
// The child is forked from the test process: its work should keep to files (no database, no
// windows); work through a database runs in a program started for it (RunProgramKilledAtCall),
// whose moments are its disk writes in the window it marks. Only the calls of the child and its
// threads count; the programs it starts run as they would untraced, and are waited for after
// the child ends. The tracer waits for any child of the test process, so no other child of it
// may run meanwhile.

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

struct TKillAtCall {
  bool Traced = false;  // false: the child could not be traced (nothing else holds)
  bool Killed = false;  // killed at the Nth call
  int Calls = 0;        // naming calls entered (all of them when not killed)
  int ExitCode = -1;    // of an unkilled child
};

inline bool IsNamingCall(unsigned long long nr) {
  switch (nr) {
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_link
    case SYS_link:
#endif
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
      return true;
    default:
      return false;
  }
}

// The calls that put a database's pages on the disk (the engine writes each page with one of
// them; a synced file's flush is its own moment).
inline bool IsDiskWriteCall(unsigned long long nr) {
  switch (nr) {
    case SYS_pwrite64:
    case SYS_pwritev:
#ifdef SYS_pwritev2
    case SYS_pwritev2:
#endif
    case SYS_fsync:
    case SYS_fdatasync:
      return true;
    default:
      return false;
  }
}

// A child that works through a database (a program started with its windows and databases)
// marks the part of its run whose moments count: the disk writes between OpenKillWindow() and
// CloseKillWindow(). The marks are calls that do nothing (a process group asked of no process).
inline constexpr long kKillWindowOpen = -7301, kKillWindowClose = -7302;
inline void OpenKillWindow() { ::syscall(SYS_getpgid, kKillWindowOpen); }
inline void CloseKillWindow() { ::syscall(SYS_getpgid, kKillWindowClose); }

// The calls that force a file's data to the disk.
inline bool IsSyncCall(unsigned long long nr) {
  switch (nr) {
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync_file_range:
    case SYS_syncfs:
    case SYS_sync:
      return true;
    default:
      return false;
  }
}

enum class TKillMoments {
  Naming,      // every naming call of the run
  DiskWrites,  // the disk writes inside the child's kill window
  Syncs,       // every call of the run that forces data to the disk
};

inline bool IsCountedCall(TKillMoments moments, unsigned long long nr) {
  switch (moments) {
    case TKillMoments::Naming:
      return IsNamingCall(nr);
    case TKillMoments::DiskWrites:
      return IsDiskWriteCall(nr);
    case TKillMoments::Syncs:
      return IsSyncCall(nr);
  }
  return false;
}

// A seccomp filter that stops a process for its tracer only at the calls that can count (and
// the window's marks; any call of another architecture too, for the tracer to judge), letting
// the rest run untraced: stopped at the entry and exit of every call instead, the child (a
// program's start makes tens of thousands of them, in several threads) waits for the tracer
// twice a call. Empty where none can be made.
inline std::vector<sock_filter> CountedCallFilter(TKillMoments moments) {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  (void)moments;
  return {};
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  // Taken from the tests the tracer applies, so the filter passes every call they count.
  std::vector<unsigned> calls;
  for (unsigned nr = 0; nr < 4096; ++nr)
    if (IsCountedCall(moments, nr) || (moments == TKillMoments::DiskWrites && nr == SYS_getpgid)) calls.push_back(nr);
  if (calls.empty() || calls.size() > 200) return {};
  const auto n = static_cast<unsigned char>(calls.size());
  std::vector<sock_filter> code;
  code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (unsigned char i = 0; i < n; ++i)
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], static_cast<unsigned char>(n - i), 0));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  return code;
#endif
}

// The thread group (process) a traced thread belongs to; 0 when it cannot be read.
inline pid_t ThreadGroupOf(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(tid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  const char* line = std::strstr(text, "\nTgid:");
  return line ? static_cast<pid_t>(std::atoi(line + 6)) : 0;
}

// Runs work() (its result is the child's exit status) and kills the child at its killAt-th
// naming call (or disk write in its window); killAt <= 0 never kills, to count them.
//
// With a filter set in the child, every program it starts inherits it, and a filtered call of an
// untraced process fails (ENOSYS) instead of running: so every process the child starts, and
// theirs, is traced too, its filtered calls resumed uncounted, and served after the child ends
// until the last has ended (those still running after kLeftoverTime are killed).
inline TKillAtCall RunKilledAtCall(const std::function<int()>& work, int killAt,
                                   TKillMoments moments = TKillMoments::Naming) {
  constexpr std::chrono::seconds kLeftoverTime{60};
  TKillAtCall result;
  const std::vector<sock_filter> code = CountedCallFilter(moments);
  // The child says through the pipe whether its filter is set (the test process may run under a
  // filter of its own, so its status cannot tell).
  int said[2] = {-1, -1};
  const bool canFilter = !code.empty() && ::pipe2(said, O_CLOEXEC) == 0;
  const pid_t child = ::fork();
  if (child < 0) {
    if (canFilter) {
      ::close(said[0]);
      ::close(said[1]);
    }
    return result;
  }
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (canFilter) {
      ::close(said[0]);
      const sock_fprog program{static_cast<unsigned short>(code.size()), const_cast<sock_filter*>(code.data())};
      const char filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
      (void)!::write(said[1], &filtered, 1);
      ::close(said[1]);
    }
    ::raise(SIGSTOP);
    ::_exit(work());
  }
  char filtered = 0;
  if (canFilter) {
    ::close(said[1]);
    if (::read(said[0], &filtered, 1) != 1) filtered = 0;
    ::close(said[0]);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return result;
  }
  // Filtered: each process stops only at the calls that can count (a seccomp event before each
  // runs), and the processes the child starts are traced to resume theirs. Else every call of
  // the child and its threads stops at its entry and exit.
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL |
                       (filtered ? PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK : 0);
  const auto resume = filtered ? PTRACE_CONT : PTRACE_SYSCALL;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return result;
  }
  result.Traced = true;
  bool window = moments != TKillMoments::DiskWrites;
  // Every traced thread not yet reaped (to kill what outlives the deadline), and which of them
  // belong to the child: their thread group is the child's, read the first time each makes a
  // call that could count (a new thread's first stop may come before its creator's clone event,
  // and a clone need not make a thread).
  std::unordered_set<pid_t> live{child}, own{child}, others;
  const auto isOwn = [&](pid_t tid) {
    if (own.count(tid)) return true;
    if (others.count(tid)) return false;
    const bool mine = ThreadGroupOf(tid) == child;
    (mine ? own : others).insert(tid);
    return mine;
  };
  const auto forget = [&](pid_t tid) {
    live.erase(tid);
    own.erase(tid);
    others.erase(tid);
  };
  bool childEnded = false, leftoversKilled = false;
  std::chrono::steady_clock::time_point deadline;
  auto pause = std::chrono::microseconds(50);
  ::ptrace(resume, child, nullptr, nullptr);
  for (;;) {
    // After the child, what is left is waited for without blocking, to keep to the deadline.
    const bool poll = childEnded && !leftoversKilled;
    const pid_t pid = ::waitpid(-1, &status, __WALL | (poll ? WNOHANG : 0));
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;  // nothing traced is left
    }
    if (pid == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        for (const pid_t left : live) ::kill(left, SIGKILL);
        leftoversKilled = true;
      } else {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, decltype(pause)(std::chrono::milliseconds(1)));
      }
      continue;
    }
    pause = std::chrono::microseconds(50);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      forget(pid);
      if (pid == child) {
        if (WIFEXITED(status) && !result.Killed) result.ExitCode = WEXITSTATUS(status);
        childEnded = true;
        deadline = std::chrono::steady_clock::now() + kLeftoverTime;
      }
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    if (leftoversKilled) {
      ::kill(pid, SIGKILL);  // one that had not yet stopped when the rest were killed
      continue;
    }
    // Each new thread or process stops (its SIGSTOP) before it runs: this finds every one.
    live.insert(pid);
    int deliver = 0;
    const int sig = WSTOPSIG(status);
    const int event = status >> 16;
    if (sig == (SIGTRAP | 0x80) || (sig == SIGTRAP && event == PTRACE_EVENT_SECCOMP)) {
      __ptrace_syscall_info info{};
      const bool read = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0;
      const bool entry = read && (info.op == PTRACE_SYSCALL_INFO_ENTRY || info.op == PTRACE_SYSCALL_INFO_SECCOMP);
      const unsigned long long nr = info.op == PTRACE_SYSCALL_INFO_SECCOMP ? info.seccomp.nr : info.entry.nr;
      const unsigned long long first = info.op == PTRACE_SYSCALL_INFO_SECCOMP ? info.seccomp.args[0] : info.entry.args[0];
      const bool counted = IsCountedCall(moments, nr);
      const bool mark = moments == TKillMoments::DiskWrites && nr == SYS_getpgid;
      if (entry && !result.Killed && (counted || mark) && isOwn(pid)) {
        if (mark && static_cast<long>(first) == kKillWindowOpen) window = true;
        if (mark && static_cast<long>(first) == kKillWindowClose) window = false;
        if (counted && window && ++result.Calls == killAt) {
          result.Killed = true;
          ::kill(child, SIGKILL);  // the call never runs; the child's threads end with it
          continue;
        }
      }
    } else if (sig == SIGTRAP && event == PTRACE_EVENT_EXEC) {
      // A thread that ran a program takes its process's id; its own is gone without an exit.
      unsigned long former = 0;
      if (::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &former) == 0 && static_cast<pid_t>(former) != pid)
        forget(static_cast<pid_t>(former));
    } else if (event == 0 && sig != SIGSTOP) {
      deliver = sig;  // a process's own signals go on to it (a traced one starts with a SIGSTOP)
    }
    ::ptrace(resume, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return result;
}

// The same for another program: it is started with its arguments (argv[0] first) in place of
// the child.
inline TKillAtCall RunProgramKilledAtCall(const QByteArray& program, const QList<QByteArray>& arguments, int killAt,
                                          TKillMoments moments = TKillMoments::Naming) {
  return RunKilledAtCall(
      [&] {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.constData()));
        for (const QByteArray& a : arguments) argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        // Its output goes nowhere: the test reads the files it wrote.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
          ::dup2(null, 1);
          ::dup2(null, 2);
        }
        ::execv(program.constData(), argv.data());
        return 127;
      },
      killAt, moments);
}

}  // namespace qvtest
