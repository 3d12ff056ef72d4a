#include "platform/sys/SystemGui.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/sys/System.h"

namespace sys {

void UseDesktopServices() {
  SetShellOpener([](const QString& path) {
    if (path.isEmpty()) return false;
    // A local path that exists is a file URL; anything else (an address) is handed over as it is.
    const QUrl url = QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl::fromUserInput(path);
    return QDesktopServices::openUrl(url);
  });
}

}  // namespace sys
