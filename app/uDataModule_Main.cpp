#include "app/uDataModule_Main.h"

#include <QCoreApplication>

#include "Comp/AA_IniFile.h"
#include "app/uManager.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"

TDataModule_Main* DataModule_Main = nullptr;

namespace {
void processMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
}  // namespace

QString AdministratorPassword() {
  const QByteArray env = qgetenv("QUARVELON_DATABASE_PASSWORD");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  TManager* manager = EnsureManager();
  if (manager->CurrentDir.isEmpty()) return QString();
  const sys::TIniFile ini(manager->CurrentDir + QLatin1String(IniFileName));
  return ini.ReadString(QLatin1String(IniSection), QStringLiteral("DATABASE_PASSWORD"), QString());
}

TIBQuery* NewBoundQuery(QObject* owner, const char* name, TDatabaseKind database, const QString& sql,
                        bool paramCheck) {
  auto* query = new TIBQuery(owner);
  query->setObjectName(QString::fromLatin1(name));
  if (DataModule_Main) {
    const bool user = database == TDatabaseKind::User;
    query->SetDatabase(user ? DataModule_Main->IBDatabase_User : DataModule_Main->IBDatabase_Reference);
    query->SetTransaction(user ? DataModule_Main->IBTransaction_User : DataModule_Main->IBTransaction_Reference);
  }
  if (!paramCheck) query->SetParamCheck(false);
  query->SQL().SetText(sql);
  return query;
}

QStringList AdministratorParams() {
  return {QStringLiteral("user_name=sysdba"), QStringLiteral("password=") + AdministratorPassword()};
}

TDataModule_Main::TDataModule_Main(QObject* owner, bool connect)
    : TDataModule_Ancestor(owner),
      reference_(std::make_unique<TIBDatabase>()),
      user_(std::make_unique<TIBDatabase>()),
      referenceTransaction_(std::make_unique<TIBTransaction>()),
      userTransaction_(std::make_unique<TIBTransaction>()) {
  IBDatabase_Reference = reference_.get();
  IBDatabase_User = user_.get();
  IBTransaction_Reference = referenceTransaction_.get();
  IBTransaction_User = userTransaction_.get();

  IBTransaction_Reference->SetDefaultDatabase(IBDatabase_Reference);
  IBTransaction_Reference->Params() = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
  IBDatabase_Reference->SetDefaultTransaction(IBTransaction_Reference);

  IBTransaction_User->SetDefaultDatabase(IBDatabase_User);
  IBTransaction_User->Params() = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                  QStringLiteral("nowait")};
  IBDatabase_User->SetDefaultTransaction(IBTransaction_User);

  if (connect) DataModuleCreate();
}

TDataModule_Main::~TDataModule_Main() {
  DataModuleDestroy();
  if (DataModule_Main == this) DataModule_Main = nullptr;
  // Transactions go before their databases.
  referenceTransaction_.reset();
  userTransaction_.reset();
  reference_.reset();
  user_.reset();
}

void TDataModule_Main::DataModuleCreate() {
  TManager* manager = EnsureManager();
  if (!manager->CurrentDir.isEmpty()) {
    TAA_IniFile ini(manager->CurrentDir + QLatin1String(IniFileName));
    try {
      ini.EnsureFileExists();
    } catch (const std::exception&) {
      // a read-only folder: the file is read as empty
    }
    if (manager->DatabaseHost.isEmpty())
      manager->DatabaseHost = ini.ReadString(QLatin1String(IniSection), QStringLiteral("DATABASE_HOST"), QString());
  }
  if (ConnectDatabase(IBDatabase_Reference, QStringLiteral("QUARVELON_REFERENCE")))
    ConnectDatabase(IBDatabase_User, QStringLiteral("QUARVELON_USER"));
  manager->ApplyLanguage();
}

void TDataModule_Main::DataModuleDestroy() {
  for (TIBTransaction* t : {IBTransaction_Reference, IBTransaction_User}) {
    if (!t || !t->InTransaction()) continue;
    try {
      t->Rollback();
    } catch (const std::exception&) {
      // the connection is gone: the server discards the work itself
    }
  }
}

bool TDataModule_Main::ConnectDatabase(TIBDatabase* database, const QString& alias) {
  TManager* manager = EnsureManager();
  if (database->DatabaseName().isEmpty()) {
    database->Close();
    processMessages();
    database->SetDatabaseName(manager->DatabaseHost.isEmpty() ? alias : manager->DatabaseHost + u':' + alias);
    database->Params() = AdministratorParams();
  }
  QString kept;
  try {
    database->Open();
    processMessages();
    return true;
  } catch (const EIBError& e) {
    kept = e.Message();
  }
  bool connected = false;
  if (!manager->DatabaseHost.isEmpty()) {
    // The configured server is unreachable: try the local one by the bare alias.
    kept += QStringLiteral("\r\n");
    try {
      database->SetDatabaseName(alias);
      database->Open();
      connected = true;
    } catch (const EIBError& e) {
      kept += e.Message();
    }
  }
  if (!connected) manager->ErrorText = kept;
  processMessages();
  return connected;
}
