// The IN sub-select optimizer on a database: each statement shape run through
// TSQLOptimizer::ExecSQL against the same statement run as written by Firebird, in a
// transaction rolled back after each run (outside the timing). Prints, per shape, the form
// the optimizer chose and the ratio of the two best times (limit 1.50; the program exits
// non-zero above it). Then the translation
// of the whole reference catalogue, and of a catalogue with 6,000 more translated values: the
// latter's EN->FR time is checked as a ratio to the floor of the same run, the plain fetch of the
// rows a translation reads (the translated columns and the translation table; the goal, 1 s, was
// over three times the figure, 0.3 s at 4.5 times the fetch on a machine under load). Also the text rewrite alone. A statement or a translation that fails, or
// a figure over its limit, makes the exit status non-zero.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/uDataModule_Main.h"
#include "app/uQ.h"
#include "app/uSQLRewrite.h"
#include "app/uTranslation.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"

namespace {

// P: 21,000 parents (key ID, text CODE without index); C: 21,000 children pointing at them by
// an indexed key P_ID, an indexed text P_CODE and an unindexed key U_ID.
const char* kShapesSchema =
    "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(20), FLAG INTEGER);\n"
    "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, P_ID INTEGER, P_CODE VARCHAR(20), U_ID INTEGER, V INTEGER);\n"
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
    "  WHILE (I <= 21000) DO BEGIN\n"
    "    INSERT INTO P VALUES (:I, 'P' || :I, MOD(:I, 2));\n"
    "    INSERT INTO C VALUES (:I, :I, 'P' || :I, :I, 0);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END^\n"
    "SET TERM ; ^\n"
    "COMMIT;\n"
    "CREATE INDEX C_P_ID ON C (P_ID);\n"
    "CREATE INDEX C_P_CODE ON C (P_CODE);\n"
    "COMMIT;\n";

struct Shape {
  const char* name;
  const char* sql;
};
// Item by item the shapes where literals lost (NOT IN, IN on an unindexed column, OR beside IN,
// 20,000 keys each), where they pay (text keys through an unindexed sub-select: 3,000 keys, as
// Firebird's own statement grows with the square of the keys), and the cascading delete.
const Shape kShapes[] = {
    {"not_in_20000", "DELETE FROM C WHERE P_ID NOT IN (SELECT ID FROM P WHERE ID > 1000)"},
    {"in_unindexed_outer_20000", "DELETE FROM C WHERE U_ID IN (SELECT ID FROM P WHERE ID > 1000)"},
    {"or_beside_in_20000", "DELETE FROM C WHERE V = 1 OR P_ID IN (SELECT ID FROM P WHERE ID > 1000)"},
    {"text_keys_unindexed_sub_3000", "DELETE FROM C WHERE P_CODE IN (SELECT CODE FROM P WHERE ID > 18000)"},
    {"in_indexed_outer_20000", "DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE ID > 1000)"},
    {"in_indexed_outer_few", "DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE ID BETWEEN 500 AND 509)"},
};

std::map<std::string, std::string> chosen;

// One run inside the user transaction, rolled back untimed.
template <typename Fn>
void timedRuns(benchmark::State& state, Fn&& run) {
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  for (auto _ : state) {
    state.PauseTiming();
    transaction->StartTransaction();
    state.ResumeTiming();
    int rows = -1;
    if (!run(rows)) state.SkipWithError("statement failed");
    state.PauseTiming();
    state.counters["rows"] = rows;
    transaction->Rollback();
    state.ResumeTiming();
  }
}

void BM_Optimizer(benchmark::State& state, const Shape& shape) {
  timedRuns(state, [&](int& rows) { return SQLOptimizer->ExecSQL(shape.sql, rows); });
  chosen[shape.name] = SQLOptimizer->LastForm() == TSQLOptimizer::TForm::Literals ? "literals" : "as written";
}

void BM_AsWritten(benchmark::State& state, const Shape& shape) {
  timedRuns(state, [&](int& rows) { return ExecuteSQL(shape.sql, rows); });
}

void BM_RewriteInList(benchmark::State& state) {
  const int keys = int(state.range(0));
  QStringList literals;
  for (int i = 0; i < keys; ++i) literals << QString::number(i + 1);
  const QString sql =
      "DELETE FROM DRAWING_ITEMS WHERE DR_ID IN (SELECT DR_ID FROM DRAWING WHERE GR_ID IN "
      "(SELECT GR_ID FROM GROUPS WHERE SE_ID = 12)) AND DI_TYPE <> 0";
  const auto run = [&literals](const QString&, QStringList* out) {
    *out = literals;
    return true;
  };
  for (auto _ : state) {
    const sqlrewrite::TRewrite r = sqlrewrite::Rewrite(sql, run);
    benchmark::DoNotOptimize(r.Statements);
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_RewriteInList)->Arg(10)->Arg(1500)->Arg(20000);

// Milliseconds to translate the reference database from English into French and back; a
// translation that fails is reported to the limits.
double translationMs(const char* what, BenchLimits& limits) {
  QElapsedTimer timer;
  timer.start();
  const int toFrench = TranslateReferenceDatabase("FR");
  const double first = timer.nsecsElapsed() / 1e6;
  timer.restart();
  const int toEnglish = TranslateReferenceDatabase("EN");
  const double back = timer.nsecsElapsed() / 1e6;
  std::printf("translation of %s: EN->FR %.0f ms (result %d), FR->EN %.0f ms (result %d)\n", what, first, toFrench, back,
              toEnglish);
  if (toFrench != 1 || toEnglish != 1) limits.Fail(std::string("translation of ") + what, "the translation failed");
  return first;
}

// The floor of a translation: every translated column's values and the translation table
// fetched through the client layer; the fastest of three, in ms.
double translationFloorMs() {
  TIBDatabase* db = DataModule_Main->IBDatabase_Reference;
  QStringList statements = {QStringLiteral("SELECT TR_LABEL_CODE, TL_LANGUAGE_CODE, TR_LABEL FROM TRANSLATION")};
  {
    TIBSQL q(db);
    q.SetSQL(QStringLiteral("SELECT TRIM(TT_TABLE_NAME), TRIM(TT_TABLE_FIELDS) FROM TRANSLATION_TABLE"));
    for (q.ExecQuery(); !q.Eof(); q.Next())
      statements << QStringLiteral("SELECT RDB$DB_KEY, %2 FROM %1 WHERE %2 IS NOT NULL")
                        .arg(q.Fields(0).AsString(), q.Fields(1).AsString());
    q.Close();
  }
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer timer;
    timer.start();
    qint64 values = 0;
    for (const QString& sql : statements) values += PlainFetch(db, sql);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (values > 0 && (best < 0 || ms < best)) best = ms;
  }
  return best;
}

// 6,000 more translated values: load-calculation items with their French and German texts.
QByteArray moreTranslatedValues() {
  QByteArray sql = "SET TERM ^ ;\n"
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
                   "  WHILE (I <= 6000) DO BEGIN\n"
                   "    INSERT INTO LOAD_CALCULATION_3 (C1_CODE, C2_CODE, C3_CODE, C3_SHORT_NAME)\n"
                   "      SELECT FIRST 1 C1_CODE, C2_CODE, 'BENCH' || :I, 'Bench item ' || :I FROM LOAD_CALCULATION_2;\n"
                   "    INSERT INTO TRANSLATION VALUES (900000 + :I, 'EN', 'Bench item ' || :I);\n"
                   "    INSERT INTO TRANSLATION VALUES (900000 + :I, 'FR', 'Article de banc ' || :I);\n"
                   "    INSERT INTO TRANSLATION VALUES (900000 + :I, 'DE', 'Prüfposten ' || :I);\n"
                   "    I = I + 1;\n"
                   "  END\n"
                   "END^\n"
                   "SET TERM ; ^\n"
                   "COMMIT;\n";
  return sql;
}

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference})) return 1;
  const QString dir = QFileInfo(home.DatabasePath(qvdb::DatabaseKind::Reference)).absolutePath() + "/";
  const QString shapesDb = dir + "SHAPES.FDB";
  {
    QFile script(dir + "shapes.sql");
    if (!script.open(QIODevice::WriteOnly) || script.write(kShapesSchema) < 0) return 1;
  }
  QString error;
  if (!ibx::CreateDatabaseFromScripts(shapesDb, {dir + "shapes.sql"}, &error)) {
    std::fprintf(stderr, "shapes database: %s\n", qPrintable(error));
    return 1;
  }
  TDataModule_Main* main = home.OpenMain();
  main->IBDatabase_User->SetDatabaseName(shapesDb);
  main->IBDatabase_User->Params() = QStringList{"user_name=sysdba"};
  main->IBDatabase_User->Open();

  // Interleaved: the machine's load drifts, and the ratio compares the best runs.
  for (const Shape& shape : kShapes) {
    benchmark::RegisterBenchmark((std::string("BM_AsWritten/") + shape.name).c_str(), BM_AsWritten, shape)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(shape.name == std::string("text_keys_unindexed_sub_3000") ? 1 : 3)
        ->Repetitions(3);
    benchmark::RegisterBenchmark((std::string("BM_Optimizer/") + shape.name).c_str(), BM_Optimizer, shape)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(3);
  }

  benchmark::Initialize(&argc, argv);
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  BenchLimits limits;
  reporter.ReportFailures(limits);
  for (const Shape& shape : kShapes) {
    const double optimized = reporter.Time(std::string("BM_Optimizer/") + shape.name);
    const double own = reporter.Time(std::string("BM_AsWritten/") + shape.name);
    if (optimized > 0 && own > 0) {
      std::printf("%-30s %-10s optimizer %9.1f ms, as written %9.1f ms\n", shape.name, chosen[shape.name].c_str(),
                  optimized, own);
      limits.Check((std::string(shape.name) + " optimizer / as written").c_str(), optimized / own, 1.5, "times",
                   "the rewrite never makes a statement more than half again slower than as written");
    }
  }

  // Translation needs no user database.
  main->IBDatabase_User->Close();
  translationMs("the reference catalogue", limits);
  main->IBDatabase_Reference->Close();
  if (!ibx::RunScript(home.DatabasePath(qvdb::DatabaseKind::Reference), moreTranslatedValues(), &error)) {
    std::fprintf(stderr, "more values: %s\n", qPrintable(error));
    return 1;
  }
  main->IBDatabase_Reference->Open();
  const double floor = translationFloorMs();
  limits.CheckRatio("Translation EN->FR of the catalogue with 6,000 more values",
                    translationMs("the catalogue with 6,000 more values", limits), "the plain fetch of its rows", floor,
                    15, "a language change of the whole catalogue within 1 s");
  return limits.ExitCode();
}
