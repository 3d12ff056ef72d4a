#pragma once
// Runs a companion program as the tests see it: its arguments, environment, exit status and
// log (standard error); optionally as another account, or kept open to be stopped by a signal.

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace qvtest {

struct TAccount {
  uint Uid;
  uint Gid;
};
// The account of that name, when it exists.
std::optional<TAccount> FindAccount(const char* name);
bool RunningAsRoot();

struct TCompanionResult {
  bool Finished = false;  // ended by itself within the time-out
  int ExitCode = -1;
  QString Log;
};

struct TCompanionOptions {
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  std::optional<TAccount> As;  // run under that account (the test must run as root)
  // Sent once the log holds this text, while the program lingers after its work.
  QString SignalWhenLogged;
  int Signal = 0;
  int TimeoutMs = 30000;
};

TCompanionResult RunCompanion(const QString& program, const QStringList& arguments, const TCompanionOptions& options = {});

// A temporary folder that every account may enter (tests that run a program as another user).
std::unique_ptr<QTemporaryDir> OpenTempDir();

bool WriteText(const QString& path, const QByteArray& content, QFile::Permissions permissions = {});
QByteArray ReadText(const QString& path);

}  // namespace qvtest
