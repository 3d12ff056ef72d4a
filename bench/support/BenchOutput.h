#pragma once
// A benchmark's folder for the files it writes: a private folder under the user's cache (never
// a shared temporary folder), removed at exit. Set the application's name first.

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

inline QString BenchOutputFolder() {
  static const QString cache = [] {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(path);
    return path;
  }();
  static QTemporaryDir dir(QDir(cache).filePath(QStringLiteral("bench-XXXXXX")));
  if (!dir.isValid()) qFatal("No folder for the benchmark's files under %s", qPrintable(cache));
  return dir.path();
}
