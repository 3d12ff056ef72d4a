#pragma once
// The program's two connections, to the reference database and to the user database,
// each with its transaction; and the upgrade of a user schema to the program's version.

#include <QString>

#include <functional>
#include <memory>
#include <thread>

#include "app/uDataModule_Ancestor.h"

class TIBDatabase;
class TIBTransaction;
class TDataSet;
class TIBQuery;
class QObject;
class TAttachAhead;

// Which of the two connections a query of a data module runs on.
enum class TDatabaseKind { Reference, User };


class TDataModule_Main : public TDataModule_Ancestor {
 public:
  // With connect: reads the host, connects both databases (failures land in
  // Manager->ErrorText) and applies the language. The databases `ahead` attached are taken
  // over; those it could not attach are connected as without it.
  explicit TDataModule_Main(QObject* owner = nullptr, bool connect = true, TAttachAhead* ahead = nullptr);
  // Rolls back what is still open on both connections.
  ~TDataModule_Main() override;

  TIBDatabase* IBDatabase_Reference;
  TIBTransaction* IBTransaction_Reference;
  TIBDatabase* IBDatabase_User;
  TIBTransaction* IBTransaction_User;

  void DataModuleCreate();
  void DataModuleDestroy();
  // Opens one connection by alias, on the configured host, else on the local engine. Each
  // failure's text starts with what the user can look for (DatabaseFileLabel). When the
  // configured host fails and the local engine answers, the host's failure is shown once.
  bool ConnectDatabase(TIBDatabase* database, const QString& alias);
  // Brings the user schema of the connection from the stored version to the program's.
  void UpgradeUserDatabase(TIBDatabase* database, const QString& storedVersion);

  // The reference tables in memory (OUTDOOR_UNIT, DISTRIBUTOR) that the upgrade's fills
  // look rows up in; set by the reference data module. Unset, the fills read them with
  // their own queries on IBDatabase_Reference.
  std::function<TDataSet*()> ReferenceOutdoorUnits;
  std::function<TDataSet*()> ReferenceDistributors;

 private:
  std::unique_ptr<TIBDatabase> reference_, user_;
  std::unique_ptr<TIBTransaction> referenceTransaction_, userTransaction_;
  bool hostFailureShown_ = false;
  // Set once a database fell back to this computer: the other one is used from here as well.
  bool local_ = false;
  bool attachedAhead_ = false;
  // Whether the configured host answered, asked once for both databases: empty while not
  // asked or when it answered, else why not.
  bool hostProbed_ = false;
  QString hostSilence_;
};

// The client library loaded and this computer's databases attached on threads of their own,
// while start-up makes its windows: the engine's first attachment alone takes about as long as
// the main window takes to make. The threads also read the pages of the tables' descriptions into
// the engine's cache, which the first statement against each table needs. Only when no host is
// named (command line, settings file): a host is probed first and may fall back to this
// computer, which stays with ConnectDatabase.
class TAttachAhead {
 public:
  // `attempted` runs on the attaching thread after each attachment tried (a client library may
  // put signal handlers of its own in place when it first connects, which start-up takes back).
  TAttachAhead(std::function<bool()> loadClient, const QString& commandLineHost,
               std::function<void()> attempted = {});
  // Waits for the thread; the attachments not taken are closed.
  ~TAttachAhead();
  TAttachAhead(const TAttachAhead&) = delete;
  TAttachAhead& operator=(const TAttachAhead&) = delete;

  // Waits for the thread: whether the client library loaded.
  bool ClientLoaded();
  // Waits for the thread: the database attached ahead, or null when it was not tried or its
  // attachment failed (ConnectDatabase then tries it itself and reports why).
  std::unique_ptr<TIBDatabase> Take(TDatabaseKind kind);

 private:
  void wait();
  std::thread thread_;
  bool loaded_ = false;
  std::unique_ptr<TIBDatabase> reference_, user_;
};

extern TDataModule_Main* DataModule_Main;


// A query owned by a data module, bound to one of DataModule_Main's connections and
// its transaction (left unbound while there is no main data module).
TIBQuery* NewBoundQuery(QObject* owner, const char* name, TDatabaseKind database, const QString& sql,
                        bool paramCheck = true);

// The INI file of the workstation, in the folder current at start.
constexpr const char* IniFileName = "Quarvelon.ini";
constexpr const char* IniSection = "QUARVELON";

// The database administrator's password: the environment variable
// QUARVELON_DATABASE_PASSWORD, else key "DATABASE_PASSWORD" of the INI file's section,
// else empty (the embedded engine needs none). Never logged or shown.
QString AdministratorPassword();
// Connection parameters of the administrator account.
QStringList AdministratorParams();

// What a database name stands for, as the user can look for it: the file that a local alias
// names in the engine's databases.conf, else the name itself ("host:alias", an unknown alias).
QString DatabaseFileLabel(const QString& databaseName);
