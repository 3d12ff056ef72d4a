#pragma once
// The real database engine reading an alias file as the server does: isql runs in a process of
// its own whose embedded engine takes the given Firebird root (its databases.conf), so a line the
// engine refuses or misreads shows as it would on the server. The test target defines QV_ISQL.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryFile>

#include "tests/support/FirebirdTest.h"

namespace qvtest {

// Runs the script against the root; the output (engine messages included) and whether isql ended
// without an error.
inline bool RunIsqlInRoot(const QString& rootDir, const QByteArray& script, QString* output) {
  QTemporaryFile file;
  if (!file.open() || file.write(script) != script.size() || !file.flush()) {
    *output = QStringLiteral("cannot write the script");
    return false;
  }
  QProcess isql;
  // isql takes the installed ICU at once instead of searching for hundreds of versions: most of
  // its start, and this runs it for every database made and every alias opened.
  const ToolsTakeInstalledIcu shortcut;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), rootDir);
  isql.setProcessEnvironment(env);
  isql.setProcessChannelMode(QProcess::MergedChannels);
  isql.start(QStringLiteral(QV_ISQL), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), file.fileName()});
  const bool finished = isql.waitForFinished(60000);
  *output = QString::fromUtf8(isql.readAll()).trimmed();
  return finished && isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0;
}

inline QByteArray SqlText(const QString& text) { return '\'' + text.toUtf8().replace('\'', "''") + '\''; }

// Makes an empty database file (through its path, not an alias).
inline bool CreateDatabaseFile(const QString& rootDir, const QString& file, QString* output) {
  return RunIsqlInRoot(rootDir, "CREATE DATABASE " + SqlText(file) + " USER 'SYSDBA';\n", output);
}

// Opens the database that the alias names in the root's databases.conf and reads a row: empty
// when it did, else what the engine said.
inline QString OpenThroughAlias(const QString& rootDir, const QString& alias) {
  QString output;
  const bool ok = RunIsqlInRoot(rootDir,
                                "CONNECT " + SqlText(alias) +
                                    " USER 'SYSDBA';\nSELECT 'opened' || '!' FROM RDB$DATABASE;\n",
                                &output);
  return ok && output.contains(QStringLiteral("opened!")) ? QString() : output;
}

}  // namespace qvtest
