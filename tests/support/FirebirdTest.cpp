#include "tests/support/FirebirdTest.h"

#include <QDir>
#include <QFile>

#include <memory>

#include "platform/ibx/FbRoot.h"
#include "platform/ibx/FbScript.h"

namespace qvtest {

namespace {
std::unique_ptr<QTemporaryDir>& rootHolder() {
  static std::unique_ptr<QTemporaryDir> holder;
  return holder;
}
}  // namespace

QString RootDir() { return rootHolder() ? rootHolder()->path() : QString(); }

void SetUpFirebirdRoot() {
  auto& holder = rootHolder();
  holder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvtest-fbroot-XXXXXX"));
  QString error;
  if (!holder->isValid() || !ibx::MakeFirebirdRoot(holder->path(), ibx::ProgramAliases(holder->path() + "/data/"), &error))
    qFatal("Cannot make the test Firebird root: %s", qPrintable(error));
  QDir().mkpath(holder->path() + "/data");
  ibx::UseFirebirdRoot(holder->path());
}

void TearDownFirebirdRoot() { rootHolder().reset(); }

QString SourcePath(const QString& relative) { return QStringLiteral(QV_SOURCE_DIR "/") + relative; }

void FirebirdTest::SetUp() { ASSERT_TRUE(dir_.isValid()); }

QString FirebirdTest::CreateDatabase(const QString& fileName, const QStringList& scriptFiles) {
  const QString path = DataDir() + fileName;
  QString error;
  EXPECT_TRUE(ibx::CreateDatabaseFromScripts(path, scriptFiles, &error)) << error.toStdString();
  return path;
}

QString FirebirdTest::CreateDatabaseFromSql(const QString& fileName, const QByteArray& sql) {
  const QString script = DataDir() + fileName + QStringLiteral(".sql");
  QFile f(script);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(sql);
  f.close();
  return CreateDatabase(fileName, {script});
}

}  // namespace qvtest
