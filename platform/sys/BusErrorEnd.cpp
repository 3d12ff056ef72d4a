#include "platform/sys/BusErrorEnd.h"

#include <QFile>

#include <csignal>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace sys {

namespace {
// The command, made before the handler is armed: the handler only reads it.
std::vector<QByteArray>* g_words = nullptr;
std::vector<char*>* g_argv = nullptr;
char* const* volatile g_command = nullptr;

void onBusError(int, siginfo_t* info, void*) {
  // SA_RESETHAND made the default action current again: what this handler leaves alone ends the
  // process as the signal would have, the faulting access raising it anew.
  if (!info || info->si_code != BUS_ADRERR || !g_command) {
    ::raise(SIGBUS);  // delivered once the handler returns
    return;
  }
  // The faulted process's files go first: the databases and their record locks, the single-instance
  // lock, so that the program started in its place finds them free. A kernel without close_range
  // has them closed one by one.
  if (::close_range(3, ~0U, 0) != 0)
    for (int fd = 3; fd < 65536; ++fd) ::close(fd);
  // The new program starts with no signal blocked, as any program does.
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execve(g_command[0], g_command, environ);
  // Not started: the access faults again, now with the default action.
}
}  // namespace

void EndOnBusError(const QString& program, const QStringList& arguments) {
  StopEndingOnBusError();
  auto* words = new std::vector<QByteArray>{QFile::encodeName(program)};
  for (const QString& argument : arguments) words->push_back(argument.toLocal8Bit());
  auto* argv = new std::vector<char*>;
  for (QByteArray& word : *words) argv->push_back(word.data());
  argv->push_back(nullptr);
  g_words = words;
  g_argv = argv;
  g_command = argv->data();
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  ::sigaction(SIGBUS, &action, nullptr);
}

void StopEndingOnBusError() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
  g_command = nullptr;
  delete g_argv;
  delete g_words;
  g_argv = nullptr;
  g_words = nullptr;
}

}  // namespace sys
