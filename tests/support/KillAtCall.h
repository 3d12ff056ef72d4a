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

#include <csignal>
#include <functional>
#include <vector>

#include <fcntl.h>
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

// Runs work() (its result is the child's exit status) and kills the child at its killAt-th
// naming call (or disk write in its window); killAt <= 0 never kills, to count them.
inline TKillAtCall RunKilledAtCall(const std::function<int()>& work, int killAt,
                                   TKillMoments moments = TKillMoments::Naming) {
  TKillAtCall result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return result;
  }
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return result;
  }
  result.Traced = true;
  bool window = moments != TKillMoments::DiskWrites;
  ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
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
    if (sig == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      const bool entry = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                         info.op == PTRACE_SYSCALL_INFO_ENTRY;
      if (entry && moments == TKillMoments::DiskWrites && info.entry.nr == SYS_getpgid) {
        const long mark = static_cast<long>(info.entry.args[0]);
        if (mark == kKillWindowOpen) window = true;
        if (mark == kKillWindowClose) window = false;
      }
      const bool counted = moments == TKillMoments::Naming   ? IsNamingCall(info.entry.nr)
                           : moments == TKillMoments::Syncs ? IsSyncCall(info.entry.nr)
                                                            : IsDiskWriteCall(info.entry.nr);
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
    } else if (sig == SIGTRAP && (status >> 16) != 0) {
      deliver = 0;  // a clone event: the new thread starts traced
    }
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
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
