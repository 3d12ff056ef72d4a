#include "platform/ibx/IBDatabase.h"

#include <QDir>
#include <QFile>

#include <exception>

#include <sys/statvfs.h>

#include "platform/ibx/FbRoot.h"
#include "platform/ibx/internal/FbStatus.h"

using namespace Firebird;

namespace {

// What an embedded attachment needs free in the lock folder before the engine maps its files:
// a lock table (1 MB by default) is made there for each database first opened.
constexpr qint64 kLeastLockFolderRoom = qint64(1) << 20;

ibx::FbHandle<IXpbBuilder> newBuilder(ibx::Status& st, unsigned kind) {
  return ibx::FbHandle<IXpbBuilder>(
      st.Call([kind](auto* s) { return ibx::Master()->getUtilInterface()->getXpbBuilder(s, kind, nullptr, 0); }));
}

void buildDpb(ibx::Status& st, IXpbBuilder* dpb, const QStringList& params, bool create) {
  st.Call([&](auto* s) {
    bool haveCharset = false;
    int number = 0;
    for (const QString& line : params) {
      ++number;
      if (line.trimmed().isEmpty()) continue;
      const qsizetype eq = line.indexOf('=');
      // A line without "=" may hold a value typed wrongly (a password): only its place is told.
      if (eq < 0) throw EIBClientError(QStringLiteral("Database parameter line %1 is not name=value").arg(number));
      const QString name = line.left(eq).trimmed().toLower();
      const QByteArray value = line.mid(eq + 1).toUtf8();
      if (name == QLatin1String("user_name"))
        dpb->insertString(s, isc_dpb_user_name, value.constData());
      else if (name == QLatin1String("password"))
        dpb->insertString(s, isc_dpb_password, value.constData());
      else if (name == QLatin1String("lc_ctype")) {
        // Text is decoded as UTF-8 throughout; another connection character set would garble it.
        if (value.trimmed().toUpper() != "UTF8")
          throw EIBClientError(QStringLiteral("Connection character set \"%1\" is not supported; use UTF8")
                                   .arg(QString::fromUtf8(value.trimmed())));
        dpb->insertString(s, isc_dpb_lc_ctype, "UTF8");
        haveCharset = true;
      } else if (name == QLatin1String("sql_role_name"))
        dpb->insertString(s, isc_dpb_sql_role_name, value.constData());
      else if (name == QLatin1String("page_size")) {
        bool ok = false;
        const int size = value.trimmed().toInt(&ok);
        if (!ok) throw EIBClientError(QStringLiteral("Invalid page_size \"%1\"").arg(QString::fromUtf8(value)));
        if (create) dpb->insertInt(s, isc_dpb_page_size, size);
      } else if (name == QLatin1String("no_db_triggers")) {
        // Database triggers (on connect, on transaction start) stay off for this attachment:
        // a file from outside is looked at before anything of its own runs.
        if (value.trimmed() != "0") dpb->insertInt(s, isc_dpb_no_db_triggers, 1);
      } else if (name == QLatin1String("connect_timeout")) {
        // Seconds a served connect waits for the server's first answer (the client's own
        // default is firebird.conf's ConnectionTimeout, three minutes).
        bool ok = false;
        const int seconds = value.trimmed().toInt(&ok);
        if (!ok || seconds <= 0)
          throw EIBClientError(QStringLiteral("Invalid connect_timeout \"%1\"").arg(QString::fromUtf8(value)));
        dpb->insertInt(s, isc_dpb_connect_timeout, seconds);
      } else if (name == QLatin1String("forced_writes")) {
        // Whether the engine waits for the disk at each page it writes: stored in the database's
        // header, so it holds for every later attachment too (owner or administrator only).
        const QByteArray on = value.trimmed();
        if (on != "0" && on != "1")
          throw EIBClientError(QStringLiteral("Invalid forced_writes \"%1\"").arg(QString::fromUtf8(value)));
        dpb->insertInt(s, isc_dpb_force_write, on == "1" ? 1 : 0);
      } else if (name == QLatin1String("providers")) {
        // The engines that may open the database, as firebird.conf's Providers
        // ("Engine12": this process's embedded engine only).
        const QByteArray config = "Providers=" + value.trimmed();
        dpb->insertString(s, isc_dpb_config, config.constData());
      } else
        throw EIBClientError(QStringLiteral("Unknown database parameter \"%1\"").arg(name));
    }
    // Text columns are UTF8 throughout the program.
    if (!haveCharset) dpb->insertString(s, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(s, isc_dpb_sql_dialect, 3);
    if (create) {
      dpb->insertInt(s, isc_dpb_set_db_sql_dialect, 3);
      dpb->insertString(s, isc_dpb_set_db_charset, "UTF8");
    }
  });
}

}  // namespace

// --- TIBDatabase -----------------------------------------------------------

TIBDatabase::TIBDatabase() = default;

TIBDatabase::~TIBDatabase() {
  try {
    Close();
  } catch (...) {
    // Close has let go of everything; a destructor cannot report the failure.
  }
  for (TIBTransaction* t : m_transactions) t->databaseGone();
  const auto listeners = m_closeListeners;
  for (const auto& l : listeners) l.second(true);
}

void TIBDatabase::SetDatabaseName(const QString& name) {
  if (Connected()) throw EIBClientError(QStringLiteral("Cannot change the database name while connected"));
  m_databaseName = name;
}

void TIBDatabase::SetConnected(bool connected) {
  if (connected)
    Open();
  else
    Close();
}

void TIBDatabase::Open() {
  if (!Connected()) attach(false);
}

void TIBDatabase::CreateDatabase() {
  if (Connected()) throw EIBClientError(QStringLiteral("Cannot create a database while connected"));
  attach(true);
}

void TIBDatabase::attach(bool create) {
  if (m_databaseName.trimmed().isEmpty()) throw EIBClientError(QStringLiteral("Database name is missing"));
  // The embedded engine maps its lock files from the lock folder: with no room there it would
  // die on its first touch of them (SIGBUS) instead of failing this call.
  const bool embedded = ibx::IsEmbeddedName(m_databaseName);
  if (embedded) {
    const QString lockFolder = qEnvironmentVariable("FIREBIRD_LOCK");
    struct statvfs disk {};
    if (!lockFolder.isEmpty() && ::statvfs(QFile::encodeName(lockFolder).constData(), &disk) == 0 &&
        qint64(disk.f_bavail) * qint64(disk.f_frsize) < kLeastLockFolderRoom)
      throw EIBDiskFull(QDir(lockFolder).absolutePath());
  }
  ibx::Status st;
  const ibx::FbHandle<IXpbBuilder> dpb = newBuilder(st, IXpbBuilder::DPB);
  buildDpb(st, dpb.Get(), m_params, create);
  const ibx::FbHandle<IProvider> provider(ibx::Master()->getDispatcher());
  const QByteArray name = m_databaseName.toUtf8();
  m_attachment.Reset(st.Call([&](auto* s) {
    const unsigned len = dpb->getBufferLength(s);
    const unsigned char* buf = dpb->getBuffer(s);
    return create ? provider->createDatabase(s, name.constData(), len, buf)
                  : provider->attachDatabase(s, name.constData(), len, buf);
  }));
  // Its lock files are whole on the disk from now on: a disk that fills later fails a write
  // with an error the program can say, never the engine's next touch of its lock tables.
  QString fullFolder;
  if (embedded && !ibx::ReserveEngineFiles(&fullFolder)) {
    try {
      Close();
    } catch (...) {
      // the attachment goes all the same; the full disk is what is said
    }
    throw EIBDiskFull(fullFolder);
  }
}

void TIBDatabase::Close() {
  if (!Connected()) return;
  // Everything is let go even when the server is gone; the first failure is reported.
  std::exception_ptr failure;
  for (TIBTransaction* t : m_transactions) {
    try {
      if (t->InTransaction()) t->Rollback();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  const auto listeners = m_closeListeners;
  for (const auto& l : listeners) l.second(false);
  ibx::Status st;
  ibx::FbHandle<IAttachment> att = std::move(m_attachment);
  try {
    st.Call([&](auto* s) { att->detach(s); });
    att.Forget();  // detached and let go
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void TIBDatabase::DropDatabase() {
  IAttachment* att = Attachment();
  for (TIBTransaction* t : m_transactions) {
    if (t->InTransaction()) t->Rollback();
  }
  const auto listeners = m_closeListeners;
  for (const auto& l : listeners) l.second(false);
  ibx::Status st;
  st.Call([&](auto* s) { att->dropDatabase(s); });
  m_attachment.Forget();  // dropped and let go
}

void TIBDatabase::SetDefaultTransaction(TIBTransaction* transaction) {
  m_defaultTransaction = transaction;
  if (transaction && !transaction->DefaultDatabase()) transaction->SetDefaultDatabase(this);
}

IAttachment* TIBDatabase::Attachment() const {
  if (!m_attachment) throw EIBClientError(QStringLiteral("Database %1 is not connected").arg(m_databaseName));
  return m_attachment.Get();
}

void TIBDatabase::AddCloseListener(const void* key, std::function<void(bool)> onClose) {
  RemoveCloseListener(key);
  m_closeListeners.append({key, std::move(onClose)});
}

void TIBDatabase::RemoveCloseListener(const void* key) {
  m_closeListeners.removeIf([key](const auto& l) { return l.first == key; });
}

void TIBDatabase::addTransaction(TIBTransaction* t) {
  if (!m_transactions.contains(t)) m_transactions.append(t);
}

void TIBDatabase::removeTransaction(TIBTransaction* t) {
  m_transactions.removeAll(t);
  if (m_defaultTransaction == t) m_defaultTransaction = nullptr;
}

// --- TIBTransaction --------------------------------------------------------

TIBTransaction::TIBTransaction(TIBDatabase* database) { SetDefaultDatabase(database); }

TIBTransaction::~TIBTransaction() {
  if (m_handle) {
    try {
      Rollback();
    } catch (...) {
      // A destructor may not raise; the server rolls back what the lost handle held.
      m_handle.Reset();
    }
  }
  if (m_database) m_database->removeTransaction(this);
  notifyEnd(true);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (database == m_database) return;
  if (InTransaction()) throw EIBClientError(QStringLiteral("Cannot change the database of an active transaction"));
  if (m_database) m_database->removeTransaction(this);
  m_database = database;
  if (m_database) m_database->addTransaction(this);
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) throw EIBClientError(QStringLiteral("Transaction is already active"));
  if (!m_database) throw EIBClientError(QStringLiteral("Transaction has no database"));
  IAttachment* att = m_database->Attachment();
  ibx::Status st;
  const ibx::FbHandle<IXpbBuilder> tpb = newBuilder(st, IXpbBuilder::TPB);
  st.Call([&](auto* s) {
      for (const QString& line : m_params) {
        const QString p = line.trimmed().toLower();
        if (p.isEmpty()) continue;
        static const QList<QPair<QString, int>> tags = {
            {QStringLiteral("concurrency"), isc_tpb_concurrency},
            {QStringLiteral("consistency"), isc_tpb_consistency},
            {QStringLiteral("read_committed"), isc_tpb_read_committed},
            {QStringLiteral("rec_version"), isc_tpb_rec_version},
            {QStringLiteral("no_rec_version"), isc_tpb_no_rec_version},
            {QStringLiteral("wait"), isc_tpb_wait},
            {QStringLiteral("nowait"), isc_tpb_nowait},
            {QStringLiteral("read"), isc_tpb_read},
            {QStringLiteral("write"), isc_tpb_write},
        };
        // "lock_timeout=<seconds>": how long a wait transaction waits for a held lock.
        if (p.startsWith(QStringLiteral("lock_timeout="))) {
          bool ok = false;
          const int seconds = p.mid(13).toInt(&ok);
          if (!ok || seconds < 0) throw EIBClientError(QStringLiteral("Invalid lock timeout \"%1\"").arg(line.trimmed()));
          tpb->insertInt(s, isc_tpb_lock_timeout, seconds);
          continue;
        }
        int tag = -1;
        for (const auto& [name, value] : tags) {
          if (name == p) tag = value;
        }
        if (tag < 0) throw EIBClientError(QStringLiteral("Unknown transaction parameter \"%1\"").arg(line.trimmed()));
        tpb->insertTag(s, tag);
      }
    m_handle.Reset(att->startTransaction(s, tpb->getBufferLength(s), tpb->getBuffer(s)));
  });
  ++m_dataStamp;
}

void TIBTransaction::EnsureStarted() {
  if (!InTransaction()) StartTransaction();
}

ITransaction* TIBTransaction::Handle() const {
  if (!m_handle) throw EIBClientError(QStringLiteral("Transaction is not active"));
  return m_handle.Get();
}

void TIBTransaction::notifyEnd(bool gone) {
  const auto listeners = m_endListeners;
  for (const auto& l : listeners) l.second(gone);
}

void TIBTransaction::Commit() {
  ITransaction* tra = Handle();
  ++m_endCount;
  notifyEnd();
  ibx::Status st;
  ++m_dataStamp;
  st.Call([&](auto* s) { tra->commit(s); });
  m_handle.Forget();  // committed and let go
}

void TIBTransaction::CommitRetaining() {
  ITransaction* tra = Handle();
  ++m_endCount;
  ibx::Status st;
  ++m_dataStamp;  // the retained context reads a new snapshot, and a failed commit may have ended it
  st.Call([&](auto* s) { tra->commitRetaining(s); });
}

void TIBTransaction::Rollback() {
  Handle();  // raises when there is no transaction
  ++m_endCount;
  notifyEnd();
  ibx::FbHandle<ITransaction> tra = std::move(m_handle);
  ++m_dataStamp;
  ibx::Status st;
  // A rollback that cannot reach the server leaves nothing to keep: the server rolls the
  // transaction back when the connection goes, and the holder lets the handle go.
  st.Call([&](auto* s) { tra->rollback(s); });
  tra.Forget();  // rolled back and let go
}

void TIBTransaction::RollbackRetaining() {
  ITransaction* tra = Handle();
  ++m_endCount;
  ibx::Status st;
  ++m_dataStamp;
  st.Call([&](auto* s) { tra->rollbackRetaining(s); });
}

quint64 TIBTransaction::DataStamp() {
  for (const QString& p : m_params)
    if (p.trimmed().compare(QLatin1String("read_committed"), Qt::CaseInsensitive) == 0) return ++m_dataStamp;
  return m_dataStamp;
}

void TIBTransaction::AddEndListener(const void* key, std::function<void(bool)> onEnd) {
  RemoveEndListener(key);
  m_endListeners.append({key, std::move(onEnd)});
}

void TIBTransaction::RemoveEndListener(const void* key) {
  m_endListeners.removeIf([key](const auto& l) { return l.first == key; });
}

void TIBTransaction::databaseGone() {
  ++m_dataStamp;
  m_handle.Reset();
  m_database = nullptr;
}
