#pragma once
// The live processes of a process group, read from /proc: what a test checks after ending a
// program that starts helpers of its own.
#include <QDir>
#include <QFile>
#include <QList>

namespace qvtest {

// The processes of the group that still run (zombies, already ended, are not counted).
inline QList<qint64> LiveProcessesOfGroup(qint64 group) {
  QList<qint64> found;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group) found << pid;
  }
  return found;
}

}  // namespace qvtest
