// Fetching 100,000 rows of a mixed-type table: TIBQuery against a plain loop on the
// client API, in the same run. Prints the ratio layer / plain and fails above 1.2.
#include <benchmark/benchmark.h>

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "platform/ibx/FbClient.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/internal/FbStatement.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

namespace {

// Used both to fill the table and to check every run: a loop that sees another number of rows is
// reported as an error.
constexpr int kRows = 100000;
// The column order matters: the plain loop decodes by position, 0 for ID to 8 for BIGNUM, and
// BM_StatementFetch takes PRICE as column 4.
const char* kSelect = "SELECT ID, CODE, LABEL, QTY, PRICE, RATE, CREATED, CHANGED, BIGNUM FROM ITEMS";
QString databasePath;

QByteArray fillScript() {
  return "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(20), LABEL VARCHAR(60),\n"
         "  QTY SMALLINT, PRICE NUMERIC(15,2), RATE DOUBLE PRECISION, CREATED DATE, CHANGED TIMESTAMP,\n"
         "  BIGNUM BIGINT);\n"
         "COMMIT;\n"
         "SET TERM ^ ;\n"
         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
         "  WHILE (I < " + QByteArray::number(kRows) + ") DO BEGIN\n"
         "    INSERT INTO ITEMS VALUES (:I, 'C' || :I, 'Außengerät Nr. ' || :I || ' mit Kältemittel',\n"
         "      MOD(:I, 1000), :I * 1.25, :I / 7.0, DATEADD(MOD(:I, 3000) DAY TO DATE '2020-01-01'),\n"
         "      DATEADD(:I SECOND TO TIMESTAMP '2026-01-01 00:00:00'), :I * 1000003);\n"
         "    I = I + 1;\n"
         "  END\n"
         "END^\n"
         "SET TERM ; ^\n";
}

// Copies the bytes instead of casting the pointer, so a value may be read from the raw message at
// any offset without alignment or aliasing trouble.
template <class T>
T get(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The same rows read straight from the client API into plain values.
void BM_PlainClientLoop(benchmark::State& state) {
  using namespace Firebird;
  IMaster* master = ibx::Master();
  // This wrapper turns a failed client call into an exception, which is why no call below checks
  // the status.
  ThrowStatusWrapper st(master->getStatus());
  IProvider* prov = master->getDispatcher();
  IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
  // Text then arrives as UTF-8, which the QString::fromUtf8 below relies on for the umlauts in
  // LABEL.
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  const QByteArray path = databasePath.toUtf8();
  IAttachment* att = prov->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  // Only after attachDatabase, which reads the builder's buffer.
  dpb->dispose();
  double checksum = 0;
  for (auto _ : state) {
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt = att->prepare(&st, tra, 0, kSelect, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const unsigned n = meta->getCount(&st);
    // Offsets of each column's value and of its null indicator in the message, looked up once per
    // statement so that the row loop does no metadata calls.
    std::vector<unsigned> off(n), nul(n);
    for (unsigned i = 0; i < n; ++i) {
      off[i] = meta->getOffset(&st, i);
      nul[i] = meta->getNullOffset(&st, i);
    }
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    int rows = 0;
    // The end of the rows gives a result other than RESULT_OK and ends the loop; one buffer is
    // overwritten by each fetch.
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
      const unsigned char* b = buf.data();
      // A VARCHAR is a two-byte length followed by its bytes: 'C1000' has 5 at the offset and its
      // characters from offset + 2.
      auto text = [&](int i) {
        const unsigned short len = get<unsigned short>(b + off[i]);
        return QString::fromUtf8(reinterpret_cast<const char*>(b + off[i] + 2), len);
      };
      const int id = get<ISC_LONG>(b + off[0]);
      // A nonzero indicator means SQL NULL, which becomes a null QString and adds 0 to the
      // checksum.
      const QString code = get<short>(b + nul[1]) ? QString() : text(1);
      const QString label = get<short>(b + nul[2]) ? QString() : text(2);
      const int qty = get<short>(b + off[3]);
      // NUMERIC(15,2) travels as an integer scaled by 100: 1250.00 arrives as 125000.
      const double price = double(get<ISC_INT64>(b + off[4])) / 100.0;
      const double rate = get<double>(b + off[5]);
      // Firebird counts days from 1858-11-17, Julian day 2400001: 2020-01-01 arrives as 58849 and
      // becomes 2458850.
      const QDate created = QDate::fromJulianDay(get<ISC_DATE>(b + off[6]) + 2400001);
      const auto ts = get<ISC_TIMESTAMP>(b + off[7]);
      // The time part counts ten-thousandths of a second, so dividing by 10 gives milliseconds:
      // one second past midnight is 10000, then 1000.
      const QDateTime changed(QDate::fromJulianDay(ts.timestamp_date + 2400001),
                              QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
      const qint64 big = get<ISC_INT64>(b + off[8]);
      // Every decoded value goes into the sum, so the compiler cannot drop the conversions being
      // timed.
      checksum += id + code.size() + label.size() + qty + price + rate + created.day() + changed.isValid() +
                  double(big);
      ++rows;
    }
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    // A fetch that stopped early would look faster than it is, so it must not count as a time.
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(checksum);
  att->detach(&st);
  prov->release();
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Opens the mixed-row query once per iteration; `visit` reads what the benchmark measures and
// returns the number of rows it saw.
template <typename Visit>
void RunQueryBench(benchmark::State& state, Visit visit) {
  // The attachment is made once, outside the timed loop; each iteration pays for preparing,
  // opening, reading, closing and committing. The query gets its transaction through the
  // database's default one, so nothing here starts it explicitly.
  TIBDatabase db;
  db.SetDatabaseName(databasePath);
  db.Params() << "user_name=SYSDBA" << "lc_ctype=UTF8";
  TIBTransaction tra(&db);
  db.SetDefaultTransaction(&tra);
  db.Open();
  double checksum = 0;
  for (auto _ : state) {
    TIBQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText(QString::fromLatin1(kSelect));
    q.Open();
    if (visit(q, checksum) != kRows) state.SkipWithError("wrong row count");
    q.Close();
    tra.Commit();
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The count is asked for straight after Open, without a single Next, so the run passes only if the
// query already reports all 100,000 rows by then. Only the current record's PRICE is read.
void BM_TIBQuery(benchmark::State& state) {
  RunQueryBench(state, [](TIBQuery& q, double& checksum) {
    checksum += q.FieldByName("PRICE")->AsFloat();
    return q.RecordCount();
  });
}

// As BM_TIBQuery, then every record visited and every field's value read: the figure with the
// conversions the plain loop makes, which the query makes only for the records read.
void BM_TIBQueryReadAll(benchmark::State& state) {
  RunQueryBench(state, [](TIBQuery& q, double& checksum) {
    int rows = 0;
    const int fields = q.FieldCount();
    for (; !q.Eof(); q.Next()) {
      // Value() is called for its cost; each valid value adds just 1 to the sum.
      for (int i = 0; i < fields; ++i) checksum += q.Fields()[i]->Value().isValid();
      ++rows;
    }
    return rows;
  });
}

// The layer's statement engine alone (rows decoded into QVariants, not kept): shows
// how much of the query's time is the dataset holding the rows.
void BM_StatementFetch(benchmark::State& state) {
  // No default transaction is set here: the statement is handed the transaction's handle, so it
  // has to be started before Prepare.
  TIBDatabase db;
  db.SetDatabaseName(databasePath);
  db.Params() << "user_name=SYSDBA";
  TIBTransaction tra(&db);
  db.Open();
  double checksum = 0;
  for (auto _ : state) {
    tra.StartTransaction();
    ibx::Statement stmt;
    stmt.SetSQL(QString::fromLatin1(kSelect));
    stmt.Prepare(db.Attachment(), tra.Handle());
    stmt.Open(tra.Handle());
    // Sized to the columns because Fetch receives only a bare pointer; the same row is refilled
    // each time, so no rows pile up.
    QVariantList row(stmt.Columns().size());
    int rows = 0;
    while (stmt.Fetch(row.data())) {
      checksum += row[4].toDouble();
      ++rows;
    }
    stmt.Unprepare();
    tra.Commit();
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Several repetitions: the ratio uses the fastest of each, the figure least disturbed
// by other load on the machine.
BENCHMARK(BM_PlainClientLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_StatementFetch)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TIBQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TIBQueryReadAll)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

// The order is binding: the Firebird root is made and selected, the client library loaded, the
// database created and filled, and only then do the benchmarks attach to it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Holds both the root and the database, so it must outlive the run; its destructor removes them.
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-ibx-XXXXXX"));
  QString error;
  if (!dir.isValid() || !ibx::MakeFirebirdRoot(dir.path(), {}, &error)) {
    std::fprintf(stderr, "Cannot make a Firebird root: %s\n", qPrintable(error));
    return 1;
  }
  ibx::UseFirebirdRoot(dir.path());
  if (!ibx::LoadClientLibrary(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  databasePath = dir.path() + QStringLiteral("/BENCH.FDB");
  // The fill runs only if the creation succeeded, and error then holds the message of the step
  // that failed.
  if (!ibx::CreateDatabaseFromScripts(databasePath, {}, &error) || !ibx::RunScript(databasePath, fillScript(), &error)) {
    std::fprintf(stderr, "Cannot make the benchmark database: %s\n", qPrintable(error));
    return 1;
  }

  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  const double plain = reporter.Time("BM_PlainClientLoop");
  // Every grid and report reads its rows through the query layer: it may add a fifth to the
  // client's own fetch, no more.
  limits.CheckRatio("TIBQuery over 100,000 rows", reporter.Time("BM_TIBQuery"), "the plain client loop", plain, 1.2,
                    "the query layer adds at most a fifth to the client library's own fetch of the rows");
  // Printed for information only; the limit above rests on the other time.
  if (plain > 0 && reporter.CpuTime("BM_TIBQuery") > 0)
    std::printf("by processor time: %.2f x\n", reporter.CpuTime("BM_TIBQuery") / reporter.CpuTime("BM_PlainClientLoop"));
  // No limit is checked on this ratio either, as it includes conversions that a query makes only
  // for the records read.
  const double readAll = reporter.Time("BM_TIBQueryReadAll");
  if (readAll > 0 && plain > 0)
    std::printf("TIBQuery with every value read / plain client loop: %.2f x\n", readAll / plain);
  return limits.ExitCode();
}
