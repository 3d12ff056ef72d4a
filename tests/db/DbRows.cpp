/*
 * Runs SQL text on one Firebird database and turns the fetched rows into QVariants. The
 * constructor loads the client library before anything asks for the master interface, then
 * attaches; when either step fails, att_ stays null, error_ holds the reason and later statements
 * do nothing. Query and Execute each open and end a transaction of their own and turn the engine's
 * exceptions into error_, so a caller tells a failed query from an empty result by Error(). Column
 * is Query cut down to its first column.
 */
#include "tests/db/DbRows.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>

#include "platform/ibx/FbClient.h"

namespace dbtest {

using namespace Firebird;

namespace {
IMaster* Master() { return ibx::Master(); }
QString statusText(const FbException& e) {
  char text[1024];
  Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
  return QString::fromUtf8(text);
}
}  // namespace

Connection::Connection(const QString& database) {
  if (!ibx::LoadClientLibrary(&error_)) return;
  ThrowStatusWrapper status(Master()->getStatus());
  prov_ = Master()->getDispatcher();
  try {
    IXpbBuilder* dpb = Master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    // Statements are sent with toUtf8 and text is read with fromUtf8, so the connection has to use
    // UTF8 too.
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    att_ = prov_->attachDatabase(&status, database.toUtf8().constData(), dpb->getBufferLength(&status),
                                 dpb->getBuffer(&status));
    dpb->dispose();
  } catch (const FbException& e) {
    error_ = statusText(e);
  }
  status.dispose();
}

Connection::~Connection() {
  if (att_) {
    ThrowStatusWrapper status(Master()->getStatus());
    try {
      att_->detach(&status);
    } catch (const FbException&) {
      // A detach that succeeds gives up the reference itself; after a failed one it is still held.
      att_->release();
    }
    status.dispose();
  }
  if (prov_) prov_->release();
}

std::vector<Row> Connection::Query(const QString& sql) {
  std::vector<Row> rows;
  // Returns before error_ is cleared, so the reason of the failed attachment stays readable.
  if (!att_) return rows;
  error_.clear();
  ThrowStatusWrapper status(Master()->getStatus());
  // Declared outside the try so that the handler can release what is still open; each is set back
  // to null once its closing call has succeeded and used up the reference.
  ITransaction* tra = nullptr;
  IStatement* stmt = nullptr;
  IResultSet* rs = nullptr;
  IMessageMetadata* meta = nullptr;
  try {
    tra = att_->startTransaction(&status, 0, nullptr);
    const QByteArray text = sql.toUtf8();
    stmt = att_->prepare(&status, tra, text.size(), text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* in = stmt->getOutputMetadata(&status);
    IMetadataBuilder* builder = in->getBuilder(&status);
    const unsigned count = in->getCount(&status);
    std::vector<int> kinds(count);  // 0 text, 1 integer, 2 double
    for (unsigned i = 0; i < count; ++i) {
      // The low bit of a type code only says whether the column may be null. It is masked off for
      // the comparisons, and set again by the + 1 below so that each column can report a null.
      const unsigned type = in->getType(&status, i) & ~1u;
      const int scale = in->getScale(&status, i);
      if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && scale == 0) {
        builder->setType(&status, i, SQL_INT64 + 1);
        builder->setLength(&status, i, sizeof(ISC_INT64));
        kinds[i] = 1;
      } else if (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64 || type == SQL_DOUBLE ||
                 type == SQL_FLOAT || type == SQL_D_FLOAT) {
        // Scaled integers come here as well: a NUMERIC(9,2) stored as 12345 with scale -2 is
        // fetched as 123.45.
        builder->setType(&status, i, SQL_DOUBLE + 1);
        builder->setScale(&status, i, 0);
        builder->setLength(&status, i, sizeof(double));
        kinds[i] = 2;
      } else {
        builder->setType(&status, i, SQL_VARYING + 1);
        builder->setCharSet(&status, i, 4);  // UTF8
        builder->setLength(&status, i, 32000);  // bytes: 8000 characters of UTF8 (a text block with its picture)
      }
    }
    in->release();
    meta = builder->getMetadata(&status);
    builder->release();
    std::vector<unsigned char> buffer(meta->getMessageLength(&status));
    rs = stmt->openCursor(&status, tra, nullptr, nullptr, meta, 0);
    while (rs->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
      Row row(count);
      for (unsigned i = 0; i < count; ++i) {
        short isNull;
        std::memcpy(&isNull, buffer.data() + meta->getNullOffset(&status, i), sizeof isNull);
        if (isNull) continue;
        const unsigned char* p = buffer.data() + meta->getOffset(&status, i);
        if (kinds[i] == 1) {
          ISC_INT64 v;
          std::memcpy(&v, p, sizeof v);
          row[i] = qint64(v);
        } else if (kinds[i] == 2) {
          double v;
          std::memcpy(&v, p, sizeof v);
          row[i] = v;
        } else {
          unsigned short len;
          std::memcpy(&len, p, sizeof len);
          // A varying value starts with its length in bytes, held in two bytes, so the text begins
          // at p + 2.
          row[i] = QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len);
        }
      }
      rows.push_back(std::move(row));
    }
    rs->close(&status);
    rs = nullptr;
    stmt->free(&status);
    stmt = nullptr;
    tra->commit(&status);
    tra = nullptr;
  } catch (const FbException& e) {
    error_ = statusText(e) + QStringLiteral("\n") + sql;
    if (rs) rs->release();
    if (stmt) stmt->release();
    if (tra) tra->release();
    // Rows fetched before the failure are dropped: a caller gets the whole result or none of it.
    rows.clear();
  }
  if (meta) meta->release();
  status.dispose();
  return rows;
}

QStringList Connection::Column(const QString& sql) {
  QStringList result;
  for (const Row& row : Query(sql)) result << (row.empty() ? QString() : row[0].toString());
  return result;
}

bool Connection::Execute(const QString& sql, long* code) {
  if (!att_) return false;
  error_.clear();
  ThrowStatusWrapper status(Master()->getStatus());
  ITransaction* tra = nullptr;
  bool ok = true;
  try {
    tra = att_->startTransaction(&status, 0, nullptr);
    const QByteArray text = sql.toUtf8();
    att_->execute(&status, tra, text.size(), text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
    tra->commit(&status);
    tra = nullptr;
  } catch (const FbException& e) {
    ok = false;
    error_ = statusText(e);
    const intptr_t* v = e.getStatus()->getErrors();
    // Written only when the statement fails; after a success the caller's value stays as it was.
    if (code) *code = (v[0] == isc_arg_gds) ? long(v[1]) : 0;
    // A failed commit comes here too, as tra is cleared only after it. A rollback that throws is
    // caught on the spot, so the first error stays the one reported.
    if (tra) {
      ThrowStatusWrapper s2(Master()->getStatus());
      try { tra->rollback(&s2); } catch (const FbException&) { tra->release(); }
      s2.dispose();
    }
  }
  status.dispose();
  return ok;
}

}  // namespace dbtest
