// Test main: a home of the test process's own, a QApplication on the offscreen platform and the
// process's Firebird root.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/report/ui/ppPrint.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/WindowActivation.h"

namespace {
// Everything that finds per-user folders through the environment (settings, logs, documents, the
// data home, the runtime folder, programs the tests start) lands in a temporary home: no test
// touches the real user's files.
void useOwnHome(const QTemporaryDir& dir) {
  if (!dir.isValid()) qFatal("Cannot make the test home");
  const QString home = dir.path() + QStringLiteral("/home");
  const QString runtime = dir.path() + QStringLiteral("/run");
  const struct {
    const char* variable;
    QString path;
  } folders[] = {{"HOME", home},
                 {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
                 {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
                 {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
                 {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
                 {"XDG_RUNTIME_DIR", runtime}};
  for (const auto& f : folders) {
    QDir().mkpath(f.path);
    qputenv(f.variable, QFile::encodeName(f.path));
  }
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qunsetenv("QUARVELON_HOME");
  qunsetenv("XDG_DOCUMENTS_DIR");
}
}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qvtest-home-XXXXXX"));
  useOwnHome(home);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qvtest::XFocusWatch::Install();  // before any window is shown
  ppInstallReportUi();  // as the program does: reports preview and print
  ::testing::InitGoogleTest(&argc, argv);
  qvtest::SetUpFirebirdRoot();
  const int result = RUN_ALL_TESTS();
  qvtest::FirebirdServer::StopShared();
  qvtest::TearDownFirebirdRoot();
  return result;
}
