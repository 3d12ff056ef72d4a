/*
 * Checks that sys::ShellOpen reaches QDesktopServices once UseDesktopServices has run, with a
 * catcher object registered for two URL schemes recording what would otherwise start a desktop
 * program.
 */
#include "platform/sys/SystemGui.h"

#include <QDesktopServices>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/sys/System.h"

namespace {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // QDesktopServices calls this by the name given to setUrlHandler, so a rename must change both.
  void open(const QUrl& url) { urls << url; }
};

// Files become file URLs, addresses stay as they are; the desktop's handler receives them.
TEST(SystemGui, ShellOpenGoesThroughTheDesktopServices) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/a document.pdf";
  QFile(file).open(QIODevice::WriteOnly);
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  QDesktopServices::setUrlHandler("qvtest", &catcher, "open");
  sys::UseDesktopServices();
  EXPECT_TRUE(sys::ShellOpen(file));
  EXPECT_TRUE(sys::ShellOpen("qvtest://host/page"));
  EXPECT_FALSE(sys::ShellOpen(QString()));
  // Cleared before the ASSERT below, which returns on failure and would leave process-wide
  // handlers behind.
  sys::SetShellOpener({});
  QDesktopServices::unsetUrlHandler("file");
  QDesktopServices::unsetUrlHandler("qvtest");
  // Two, not three: the empty path never reached the catcher.
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(file));
  EXPECT_EQ(catcher.urls[1], QUrl("qvtest://host/page"));
}

}  // namespace

#include "SystemGuiTest.moc"
