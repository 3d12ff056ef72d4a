#include "app/uDataModule_Main.h"

#include <QCoreApplication>
#include <QDir>

#include "Comp/AA_IniFile.h"
#include "app/uCoreServices.h"
#include "app/uFailureCause.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/ServerProbe.h"
#include "platform/sys/ShutdownWatcher.h"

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

QString DatabaseFileLabel(const QString& databaseName) {
  if (databaseName.contains(QLatin1Char(':')) || databaseName.contains(QLatin1Char('/'))) return databaseName;
  const QString file = ibx::AliasFile(databaseName);
  return file.isEmpty() ? databaseName : file;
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

TDataModule_Main::TDataModule_Main(QObject* owner, bool connect, TAttachAhead* ahead)
    : TDataModule_Ancestor(owner),
      reference_(ahead ? ahead->Take(TDatabaseKind::Reference) : nullptr),
      user_(ahead ? ahead->Take(TDatabaseKind::User) : nullptr),
      referenceTransaction_(std::make_unique<TIBTransaction>()),
      userTransaction_(std::make_unique<TIBTransaction>()) {
  attachedAhead_ = reference_ || user_;
  if (!reference_) reference_ = std::make_unique<TIBDatabase>();
  if (!user_) user_ = std::make_unique<TIBDatabase>();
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
    try {
      const TAA_IniFile ini(manager->CurrentDir + QLatin1String(IniFileName));
      QString why;
      if (!ini.Readable(&why)) {
        // Read as empty, it would name no server, and the user's work would go to this
        // computer's databases without a word.
        WriteProgramLog(QStringLiteral("The settings file %1 cannot be read: %2").arg(ini.FileName(), why));
        CoreServices().ShowError(TextOr("_MsgErr_Ini_File_Read",
                                        "The settings file %1 cannot be read by your account: the database server it "
                                        "may name is unknown, and the databases of this computer are used. Have the "
                                        "file given back to your account.")
                                     .arg(QDir::toNativeSeparators(ini.FileName())));
      }
      if (manager->DatabaseHost.isEmpty())
        manager->DatabaseHost = ini.ReadString(QLatin1String(IniSection), QStringLiteral("DATABASE_HOST"), QString());
    } catch (const aa::EInOutError& e) {
      // A folder the user may not write: said once, and the program goes on without the file,
      // on the local databases unless the command line names a host.
      CoreServices().ShowError(QString::fromUtf8(e.what()));
    }
  }
  if (attachedAhead_ && !manager->DatabaseHost.isEmpty()) {
    // Attached ahead on this computer, but the settings file named a host since: the host is
    // used, as without the attachments ahead.
    for (TIBDatabase* database : {IBDatabase_Reference, IBDatabase_User}) {
      database->Close();
      database->SetDatabaseName(QString());
    }
  }
  if (ConnectDatabase(IBDatabase_Reference, QStringLiteral("QUARVELON_REFERENCE")) &&
      ConnectDatabase(IBDatabase_User, QStringLiteral("QUARVELON_USER")) && local_ &&
      IBDatabase_Reference->DatabaseName() != QLatin1String("QUARVELON_REFERENCE")) {
    // The user database fell back to this computer after the reference opened on the server: the
    // reference follows it, so that both come from one place, as the message says.
    IBDatabase_Reference->Close();
    IBDatabase_Reference->SetDatabaseName(QString());
    ConnectDatabase(IBDatabase_Reference, QStringLiteral("QUARVELON_REFERENCE"));
  }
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
    database->SetDatabaseName(manager->DatabaseHost.isEmpty() || local_ ? alias
                                                                         : manager->DatabaseHost + u':' + alias);
    database->Params() = AdministratorParams();
  }
  const auto failure = [database](const EIBError& e) {
    return DatabaseFileLabel(database->DatabaseName()) + QStringLiteral(": ") + e.Message();
  };
  // The client library's own connect waits minutes for a host that drops packets, and for its
  // connect time-out for one that takes the connection and says nothing: a host that does not
  // answer within a few seconds is not tried. A termination ends the wait at once.
  const bool viaHost = !manager->DatabaseHost.isEmpty() && database->DatabaseName() != alias;
  if (viaHost && !hostProbed_) {
    hostProbed_ = true;
    QString why;
    if (!ibx::ServerAnswers(manager->DatabaseHost, ibx::kServerAnswerTimeoutMs, &why,
                            [] { return sys::TShutdownWatcher::SignalReceived(); }))
      hostSilence_ = why;
  }
  QString kept;
  bool loginRefused = false;
  if (viaHost && !hostSilence_.isEmpty()) {
    kept = database->DatabaseName() + QStringLiteral(": ") + hostSilence_;
  } else {
    try {
      // A server that answered the probe and then stops is given up on as soon.
      if (viaHost)
        database->Params() = AdministratorParams()
                             << QStringLiteral("connect_timeout=%1").arg(ibx::kServerConnectTimeoutSeconds);
      database->Open();
      processMessages();
      return true;
    } catch (const EIBError& e) {
      kept = failure(e);
      loginRefused = e.HasErrorCode(ibx::kLoginRefused);
      // A server gone silent after the probe (the client's connect time-out reports it as a
      // rejected connection) is not waited for again by the next database.
      if (viaHost && (e.IsConnectionLost() || e.HasErrorCode(ibx::kConnectRejected))) hostSilence_ = e.Message();
    }
  }
  bool connected = false;
  if (!manager->DatabaseHost.isEmpty()) {
    // The configured server cannot be used: try the local one by the bare alias.
    try {
      database->SetDatabaseName(alias);
      database->Params() = AdministratorParams();
      database->Open();
      connected = true;
      local_ = true;
      // While the program ends at the system's request nobody is there to read the message.
      if (!hostFailureShown_ && !sys::TShutdownWatcher::SignalReceived()) {
        // Working on this computer's databases instead of the shared ones must not go unnoticed,
        // nor why: a server that refuses the login needs other settings, not another network.
        hostFailureShown_ = true;
        const QString headline =
            loginRefused ? QStringLiteral("_MsgWarn_Host_Login_Refused") : QStringLiteral("_MsgWarn_Host_Unreachable");
        CoreServices().ShowError(manager->GetText(headline) + QStringLiteral("\r\n\r\n") + kept);
      }
    } catch (const EIBError& e) {
      // Kept for the one message said above, with every host's failure.
      kept += QStringLiteral("\r\n") + failure(e);
    }
  }
  if (!connected) manager->ErrorText = kept;
  processMessages();
  return connected;
}

namespace {
// The first statement against a table makes the engine read its description from these
// tables. Read once here, their pages are in the engine's cache when start-up's statements
// need them; what they hold is not kept.
void readSchemaPages(TIBDatabase& database) {
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.Params() = {QStringLiteral("read"), QStringLiteral("concurrency"), QStringLiteral("nowait")};
  try {
    transaction.StartTransaction();
    for (const char* table : {"RDB$RELATIONS", "RDB$RELATION_FIELDS", "RDB$FIELDS", "RDB$FORMATS", "RDB$INDICES",
                              "RDB$INDEX_SEGMENTS"}) {
      TIBSQL q(&database);
      q.SetTransaction(&transaction);
      q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
      q.ExecQuery();
      q.Close();
    }
    transaction.Commit();
  } catch (const std::exception&) {
    // only the engine's cache is at stake; the transaction rolls back as it goes
  }
}

// A database attached by its bare alias, or null when that fails.
std::unique_ptr<TIBDatabase> attachedLocally(const QString& alias, const QStringList& params) {
  auto database = std::make_unique<TIBDatabase>();
  database->SetDatabaseName(alias);
  database->Params() = params;
  try {
    database->Open();
  } catch (const std::exception&) {
    // The caller says the database that does not open.
    return nullptr;
  }
  return database;
}
}  // namespace

TAttachAhead::TAttachAhead(std::function<bool()> loadClient, const QString& commandLineHost,
                           std::function<void()> attempted) {
  // Read here, on the calling thread: the thread touches no object of the program's.
  TManager* manager = EnsureManager();
  QString host = commandLineHost;
  if (host.isEmpty() && !manager->CurrentDir.isEmpty())
    host = sys::TIniFile(manager->CurrentDir + QLatin1String(IniFileName))
               .ReadString(QLatin1String(IniSection), QStringLiteral("DATABASE_HOST"), QString())
               .trimmed();
  const bool attach = host.isEmpty();
  const QStringList params = AdministratorParams();
  thread_ = std::thread([this, loadClient = std::move(loadClient), attempted = std::move(attempted), attach, params] {
    try {
      loaded_ = loadClient();
    } catch (...) {
      // A client that does not load is said by the caller, which reads loaded_.
      loaded_ = false;
    }
    if (!loaded_ || !attach) return;
    const auto attachOne = [&](const QString& alias) {
      std::unique_ptr<TIBDatabase> database = attachedLocally(alias, params);
      if (attempted) attempted();
      return database;
    };
    // As ConnectDatabase: the user database only after the reference one. The first attachment
    // loads and sets up the engine for the process; the user database's attachment then runs
    // beside the reading of the reference's schema pages.
    std::unique_ptr<TIBDatabase> reference = attachOne(QStringLiteral("QUARVELON_REFERENCE"));
    if (!reference) return;
    std::thread user([this, &attachOne] {
      user_ = attachOne(QStringLiteral("QUARVELON_USER"));
      if (user_) readSchemaPages(*user_);
    });
    readSchemaPages(*reference);
    user.join();
    reference_ = std::move(reference);
  });
}

TAttachAhead::~TAttachAhead() {
  wait();
  for (std::unique_ptr<TIBDatabase>* database : {&user_, &reference_}) {
    if (!*database) continue;
    try {
      (*database)->Close();
    } catch (const std::exception&) {
      // the engine lets go of an attachment whose detach failed when the process ends
    }
  }
}

void TAttachAhead::wait() {
  if (thread_.joinable()) thread_.join();
}

bool TAttachAhead::ClientLoaded() {
  wait();
  return loaded_;
}

std::unique_ptr<TIBDatabase> TAttachAhead::Take(TDatabaseKind kind) {
  wait();
  return std::move(kind == TDatabaseKind::Reference ? reference_ : user_);
}
