#include "app/ui/uLog.h"

#include "Comp/AA_Log.h"
#include "app/ui/uUiServices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTime>

QString LogFolder() {
  try {
    QString dir = UiWorkingDir();
    if (dir.isEmpty()) {
      // The program's own data folder, as the run script sets it up.
      QString home = qEnvironmentVariable("QUARVELON_HOME");
      if (home.isEmpty()) home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quarvelon";
      dir = home + "/Logs/";
      QDir().mkpath(dir);
    }
    if (!dir.endsWith('/')) dir += '/';
    return dir;
  } catch (...) {
    // No log folder: nothing is logged, and nothing else could say it.
    return QString();
  }
}

bool WriteLogLine(const QString& text, const QString& fileName) {
  try {
    QFile file(LogFolder() + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      return false;
    // One event, one line.
    const QByteArray line =
        (QTime::currentTime().toString("hh:mm:ss zzz") + '\t' + TAA_Log::OneLine(text) + '\n').toUtf8();
    return file.write(line) == line.size();
  } catch (...) {
    // The caller takes false for a line not logged.
    return false;
  }
}
