#include "companions/pellion/uPellion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "Comp/AA_IniFile.h"
#include "companions/uCompanion.h"
#include "platform/sys/DataHome.h"

namespace pellion {

using companion::Log;
using companion::LogType;

namespace {
const char* const kIniFile = "Quarvelon.ini";
const char* const kSection = "QUARVELON";
const char* const kHostKey = "DATABASE_HOST";
}  // namespace

QString HostFileName() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Corvath"); }

QString IniFileName(const QStringList& arguments, QString* error) {
  const QString given = arguments.value(0);
  if (given.isEmpty()) return sys::DataHome() + QLatin1Char('/') + QLatin1String(kIniFile);
  const QFileInfo info(given);
  if (info.isDir()) return given + QLatin1Char('/') + QLatin1String(kIniFile);
  // A name that is nothing yet is an INI file only when it is named as one: a folder that does
  // not exist would otherwise become a file of its name.
  if (!info.exists() && (given.endsWith(QLatin1Char('/')) || !given.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))) {
    if (error)
      *error = QStringLiteral("The folder %1 does not exist (an INI file to make is named *.ini): nothing written").arg(given);
    return QString();
  }
  return given;
}

bool ReadHostName(const QString& hostFile, QString* host, QString* error) {
  QFile file(hostFile);
  if (!QFileInfo(hostFile).isFile() || !file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Cannot read the host file %1: %2")
                 .arg(hostFile, file.exists() ? file.errorString() : QStringLiteral("it does not exist"));
    return false;
  }
  const QByteArray line = file.readLine(4096);
  // Corvath ends its line with a line end, also the empty line that means "no server": an empty
  // file or a line without its end is a copy cut short, and would move the workstation onto
  // its own databases without a word.
  if (line.isEmpty()) {
    *error = QStringLiteral("The host file %1 is empty: it was not written whole; run Corvath again on the server")
                 .arg(hostFile);
    return false;
  }
  if (!line.endsWith('\n')) {
    *error = QStringLiteral("The host file %1 ends in the middle of its line: it was not written whole; run Corvath "
                            "again on the server")
                 .arg(hostFile);
    return false;
  }
  *host = QString::fromUtf8(line).trimmed();
  return true;
}

bool WriteDatabaseHost(const QString& iniFile, const QString& host, QString* error) {
  try {
    TAA_IniFile ini(iniFile);
    ini.WriteString(QLatin1String(kSection), QLatin1String(kHostKey), host);
    return true;
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return false;
  }
}

int Configure(const QStringList& arguments) {
  const QString hostFile = HostFileName();
  QString host, error;
  const QString iniFile = IniFileName(arguments, &error);
  if (iniFile.isEmpty()) {
    Log(error, LogType::Error);
    return companion::ExitUsage;
  }
  if (!ReadHostName(hostFile, &host, &error)) {
    Log(error, LogType::Error);
    return companion::ExitFailed;
  }
  if (!WriteDatabaseHost(iniFile, host, &error)) {
    Log(error, LogType::Error);
    return companion::ExitFailed;
  }
  if (host.isEmpty())
    Log(QStringLiteral("%1 of %2 emptied: Quarvelon uses the databases of this machine").arg(QLatin1String(kHostKey), iniFile));
  else
    Log(QStringLiteral("%1 of %2 set to \"%3\"").arg(QLatin1String(kHostKey), iniFile, host));
  return companion::ExitOk;
}

}  // namespace pellion
