#include "tests/support/FirebirdTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

#include "db/DbMake.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IcuSearch.h"

namespace qvtest {

ToolsTakeInstalledIcu::ToolsTakeInstalledIcu() {
  const QByteArray icu = QByteArray::fromStdString(ibx::LoadedIcuVersion());
  if (icu.isEmpty()) return;
  set_ = true;
  hadPreload_ = qEnvironmentVariableIsSet("LD_PRELOAD");
  hadVersion_ = qEnvironmentVariableIsSet("QV_ICU_VERSION");
  keptPreload_ = qgetenv("LD_PRELOAD");
  keptVersion_ = qgetenv("QV_ICU_VERSION");
  qputenv("QV_ICU_VERSION", icu);
  qputenv("LD_PRELOAD", keptPreload_.isEmpty() ? QByteArray(QV_ICU_PRELOAD) : QV_ICU_PRELOAD ":" + keptPreload_);
}

ToolsTakeInstalledIcu::~ToolsTakeInstalledIcu() {
  if (!set_) return;
  if (hadPreload_)
    qputenv("LD_PRELOAD", keptPreload_);
  else
    qunsetenv("LD_PRELOAD");
  if (hadVersion_)
    qputenv("QV_ICU_VERSION", keptVersion_);
  else
    qunsetenv("QV_ICU_VERSION");
}

namespace {
std::unique_ptr<QTemporaryDir>& rootHolder() {
  static std::unique_ptr<QTemporaryDir> holder;
  return holder;
}

// The masters handed by whoever started the process: ctest hands every test those it made once
// for the run (the fixture test_masters), a test that starts this program again (a child it kills)
// those it had. Read once: a test changes the variable for its children.
const QString& handedMasters() {
  static const QString handed = qEnvironmentVariable(kMastersVariable);
  return handed;
}

// One master copy per kind, taken from the handed ones or made on first use in the process's root
// folder.
QString masterCopy(qvdb::DatabaseKind kind) {
  static QMap<int, QString> made;
  const auto key = int(kind);
  const QString& handed = handedMasters();
  if (!made.contains(key) && !handed.isEmpty() && QFile::exists(handed + QLatin1Char('/') + qvdb::FileName(kind)))
    made.insert(key, handed + QLatin1Char('/') + qvdb::FileName(kind));
  if (!made.contains(key)) {
    const QString path = rootHolder()->path() + QStringLiteral("/masters/") + qvdb::FileName(kind);
    QDir().mkpath(rootHolder()->path() + QStringLiteral("/masters"));
    QString error;
    const ToolsTakeInstalledIcu shortcut;
    if (!qvdb::CreateDatabase(kind, path, &error)) {
      ADD_FAILURE() << "Cannot make " << path.toStdString() << ": " << error.toStdString();
      return {};
    }
    made.insert(key, path);
  }
  return made.value(key);
}

// The copy of a master that the tests' own copies come from: the master as made, but with forced
// writes off, so that a test's writes never wait for the disk (its database goes with the test).
// One per kind and process, in the process's own folder: the masters are shared.
QString scratchMaster(qvdb::DatabaseKind kind) {
  static QMap<int, QString> made;
  const auto key = int(kind);
  if (const auto found = made.constFind(key); found != made.cend()) return found.value();
  const QString master = masterCopy(kind);
  if (master.isEmpty()) return {};
  const QString folder = rootHolder()->path() + QStringLiteral("/scratch-masters");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + qvdb::FileName(kind);
  QFile::remove(path);
  if (!QFile::copy(master, path)) {
    ADD_FAILURE() << "Cannot copy " << master.toStdString() << " to " << path.toStdString();
    return {};
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  try {
    TIBDatabase db;
    db.SetDatabaseName(path);
    db.Params() = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("forced_writes=0")};
    db.Open();
    db.Close();
  } catch (const EDatabaseError& e) {
    ADD_FAILURE() << "Cannot turn forced writes off in " << path.toStdString() << ": " << e.Message().toStdString();
    return {};
  }
  made.insert(key, path);
  return path;
}
}  // namespace

QString RootDir() { return rootHolder() ? rootHolder()->path() : QString(); }
QString MastersDir() {
  return !handedMasters().isEmpty() ? handedMasters() : RootDir() + QStringLiteral("/masters");
}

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
  // Making a database runs isql, a second or more on a busy machine: the same scripts make it
  // once per process, and each test gets a copy (a database file does not hold its own path).
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& name : scriptFiles) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "Cannot read " << name.toStdString();
      return path;
    }
    hash.addData(QByteArray::number(f.size()) + '\n' + f.readAll());
  }
  static QMap<QByteArray, QString> made;
  const QByteArray key = hash.result().toHex();
  if (!made.contains(key)) {
    // In the process's own folder: the handed masters are shared with the tests beside it.
    const QString folder = RootDir() + QStringLiteral("/scripts");
    QDir().mkpath(folder);
    const QString master = folder + QStringLiteral("/") + QString::fromLatin1(key.left(24)) + QStringLiteral(".fdb");
    QFile::remove(master);
    QString error;
    const ToolsTakeInstalledIcu shortcut;
    if (!ibx::CreateDatabaseFromScripts(master, scriptFiles, &error, {}, ibx::TDatabaseDurability::Scratch)) {
      ADD_FAILURE() << error.toStdString();
      return path;
    }
    made.insert(key, master);
  }
  EXPECT_TRUE(QFile::copy(made.value(key), path)) << path.toStdString();
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return path;
}

void FirebirdTest::FillOnce(const QString& path, const QString& key, const std::function<void()>& fill) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "Cannot read " << path.toStdString();
      return;
    }
    hash.addData(&f);
  }
  hash.addData(key.toUtf8());
  static QMap<QByteArray, QString> filled;
  const QByteArray id = hash.result().toHex();
  if (const auto made = filled.constFind(id); made != filled.cend()) {
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(made.value(), path)) << path.toStdString();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return;
  }
  fill();
  // A fill that failed is not handed on (nor one in a test that failed before it).
  if (::testing::Test::HasFailure()) return;
  // In the process's own folder: each test's folder goes with the test.
  const QString folder = RootDir() + QStringLiteral("/filled");
  QDir().mkpath(folder);
  const QString kept = folder + QStringLiteral("/") + QString::fromLatin1(id.left(24)) + QStringLiteral(".fdb");
  QFile::remove(kept);
  if (QFile::copy(path, kept)) filled.insert(id, kept);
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
  const QString master = scratchMaster(kind);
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
