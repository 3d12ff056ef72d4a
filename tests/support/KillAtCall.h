#pragma once
// A program ended at a chosen moment of its writes: the work runs in a child process that this
// one traces, and the child is killed (SIGKILL, as kill -9) as it enters its Nth call that gives
// a file its name (rename and its kin, link), before that call runs. Each whole-file write takes
// its name with one such call, so "the Nth" is the Nth file written, and a loop over N from 1 up
// to the count of an unkilled run tries every moment between two of them.
//
// The child is forked from the test process: its work should keep to files (no database, no
// windows); work through a database runs in a program started for it (RunProgramKilledAtCall),
// whose moments are its disk writes in the window it marks. Threads the child starts are
// followed; the tracer waits for any child of the test process, so no other child of it may run
// meanwhile.

#include <QByteArray>
#include <QList>

#include <QFile>

#include <csignal>
#include <cstddef>
#include <functional>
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

// The calls that can count for the moments (and the window's marks), as the Is...Call tests above
// name them: with a filter in the child, only they stop it for the tracer. Stopped at every call instead, the child (a program's start
// makes tens of thousands of them, in several threads) waits for the tracer twice a call.
inline std::vector<unsigned> CountedCalls(TKillMoments moments) {
  switch (moments) {
    case TKillMoments::Naming:
      return {
#ifdef SYS_rename
          SYS_rename,
#endif
#ifdef SYS_link
          SYS_link,
#endif
          SYS_renameat, SYS_renameat2, SYS_linkat};
    case TKillMoments::DiskWrites:
      return {SYS_pwrite64, SYS_pwritev,
#ifdef SYS_pwritev2
              SYS_pwritev2,
#endif
              SYS_fsync, SYS_fdatasync, SYS_getpgid};
    case TKillMoments::Syncs:
      return {SYS_fsync, SYS_fdatasync, SYS_sync_file_range, SYS_syncfs, SYS_sync};
  }
  return {};
}

// In the child: a seccomp filter that hands only the counted calls to the tracer (a call of
// another architecture too, for the tracer to judge). False where none can be set: every call
// then stops the child, as the tracer's PTRACE_SYSCALL makes it.
inline bool FilterCountedCalls(TKillMoments moments) {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  (void)moments;
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  const std::vector<unsigned> calls = CountedCalls(moments);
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
  const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
#endif
}

// Whether the stopped child runs under a seccomp filter (its status says so).
inline bool HasSeccompFilter(pid_t child) {
  QFile status(QStringLiteral("/proc/%1/status").arg(child));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("Seccomp:")) return line.mid(8).trimmed() == "2";
  return false;
}

// Runs work() (its result is the child's exit status) and kills the child at its killAt-th
// naming call (or disk write in its window); killAt <= 0 never kills, to count them.
inline TKillAtCall RunKilledAtCall(const std::function<int()>& work, int killAt,
                                   TKillMoments moments = TKillMoments::Naming) {
  TKillAtCall result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    (void)FilterCountedCalls(moments);
    ::raise(SIGSTOP);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return result;
  }
  // A filtered child stops only at the calls that can count (a seccomp event before each runs),
  // else at the entry and exit of every call.
  const bool filtered = HasSeccompFilter(child);
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL |
                       (filtered ? PTRACE_O_TRACESECCOMP : 0);
  const auto resume = filtered ? PTRACE_CONT : PTRACE_SYSCALL;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return result;
  }
  result.Traced = true;
  bool window = moments != TKillMoments::DiskWrites;
  ::ptrace(resume, child, nullptr, nullptr);
  for (;;) {
    const pid_t pid = ::waitpid(-1, &status, __WALL);
    if (pid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (pid != child) continue;  // a thread of it
      if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    const int sig = WSTOPSIG(status);
    const int event = status >> 16;
    if (sig == (SIGTRAP | 0x80) || (sig == SIGTRAP && event == PTRACE_EVENT_SECCOMP)) {
      __ptrace_syscall_info info{};
      const bool read = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0;
      const bool entry = read && (info.op == PTRACE_SYSCALL_INFO_ENTRY || info.op == PTRACE_SYSCALL_INFO_SECCOMP);
      const unsigned long long nr = info.op == PTRACE_SYSCALL_INFO_SECCOMP ? info.seccomp.nr : info.entry.nr;
      const unsigned long long first = info.op == PTRACE_SYSCALL_INFO_SECCOMP ? info.seccomp.args[0] : info.entry.args[0];
      if (entry && moments == TKillMoments::DiskWrites && nr == SYS_getpgid) {
        const long mark = static_cast<long>(first);
        if (mark == kKillWindowOpen) window = true;
        if (mark == kKillWindowClose) window = false;
      }
      const bool counted = moments == TKillMoments::Naming   ? IsNamingCall(nr)
                           : moments == TKillMoments::Syncs ? IsSyncCall(nr)
                                                            : IsDiskWriteCall(nr);
      if (entry && window && counted) {
        ++result.Calls;
        if (killAt > 0 && result.Calls == killAt) {
          result.Killed = true;
          ::kill(child, SIGKILL);
          // Each of its threads is reaped first: the process itself is reported only after them.
          for (pid_t gone; (gone = ::waitpid(-1, &status, __WALL)) > 0;)
            if (gone == child && (WIFEXITED(status) || WIFSIGNALED(status))) break;
          return result;
        }
      }
    } else if (sig != SIGTRAP && sig != SIGSTOP) {
      deliver = sig;  // the child's own signals go on to it
    } else if (sig == SIGTRAP && event != 0) {
      deliver = 0;  // a clone event: the new thread starts traced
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
