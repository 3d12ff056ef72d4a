#include "tests/support/FirebirdTest.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

#include "db/DbMake.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"

namespace qvtest {

namespace {
std::unique_ptr<QTemporaryDir>& rootHolder() {
  static std::unique_ptr<QTemporaryDir> holder;
  return holder;
}

// One master copy per kind, made on first use in the process's root folder.
QString masterCopy(qvdb::DatabaseKind kind) {
  static QMap<int, QString> made;
  const auto key = int(kind);
  // A test that starts this program again (a child it kills) hands it the masters it made.
  const QString handed = qEnvironmentVariable(kMastersVariable);
  if (!made.contains(key) && !handed.isEmpty() && QFile::exists(handed + QLatin1Char('/') + qvdb::FileName(kind)))
    made.insert(key, handed + QLatin1Char('/') + qvdb::FileName(kind));
  if (!made.contains(key)) {
    const QString path = rootHolder()->path() + QStringLiteral("/masters/") + qvdb::FileName(kind);
    QDir().mkpath(rootHolder()->path() + QStringLiteral("/masters"));
    QString error;
    if (!qvdb::CreateDatabase(kind, path, &error)) {
      ADD_FAILURE() << "Cannot make " << path.toStdString() << ": " << error.toStdString();
      return {};
    }
    made.insert(key, path);
  }
  return made.value(key);
}
}  // namespace

QString RootDir() { return rootHolder() ? rootHolder()->path() : QString(); }
QString MastersDir() { return RootDir() + QStringLiteral("/masters"); }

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

void FirebirdTest::Connect(TIBDatabase* db, const QString& path) {
  db->SetDatabaseName(path);
  db->Params() = QStringList{"user_name=sysdba"};
  db->Open();
}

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

namespace {
QString copyMaster(qvdb::DatabaseKind kind, const QString& target) {
  const QString master = masterCopy(kind);
  if (master.isEmpty()) return {};
  QFile::remove(target);
  EXPECT_TRUE(QFile::copy(master, target)) << target.toStdString();
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return target;
}
}  // namespace

QString FirebirdTest::CreateReferenceDatabase(const QString& fileName) {
  return copyMaster(qvdb::DatabaseKind::Reference, DataDir() + fileName);
}
QString FirebirdTest::CreateUserDatabase(const QString& fileName) {
  return copyMaster(qvdb::DatabaseKind::User, DataDir() + fileName);
}
QString FirebirdTest::CreateUserEmpty(const QString& fileName) {
  return copyMaster(qvdb::DatabaseKind::UserEmpty, DataDir() + fileName);
}
QString FirebirdTest::CreateUserEmpty10(const QString& fileName) {
  return copyMaster(qvdb::DatabaseKind::UserEmpty10, DataDir() + fileName);
}

}  // namespace qvtest
