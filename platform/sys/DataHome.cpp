/*
 * Resolves the data folder from the environment anew on each call; a variable set to an empty
 * string counts as unset.
 */
#include "platform/sys/DataHome.h"

#include <QDir>

namespace sys {

QString DataHome() {
  const QString home = qEnvironmentVariable("QUARVELON_HOME");
  if (!home.isEmpty()) return QDir(home).absolutePath();
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir(base).absolutePath() + QStringLiteral("/Quarvelon");
}

}  // namespace sys
