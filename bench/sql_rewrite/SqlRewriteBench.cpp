// Rewriting a cascading delete whose sub-select returns many keys: tokenizing, literal
// building and splitting the list.
#include <benchmark/benchmark.h>

#include "app/uSQLRewrite.h"

namespace {

void BM_RewriteInList(benchmark::State& state) {
  const int keys = int(state.range(0));
  QVariantList values;
  for (int i = 0; i < keys; ++i) values << i + 1;
  const QString sql =
      "DELETE FROM DRAWING_ITEMS WHERE DR_ID IN (SELECT DR_ID FROM DRAWING WHERE GR_ID IN "
      "(SELECT GR_ID FROM GROUPS WHERE SE_ID = 12)) AND DI_TYPE <> 0";
  const auto run = [&values](const QString&, QVariantList* out) {
    *out = values;
    return true;
  };
  for (auto _ : state) {
    const sqlrewrite::TRewrite r = sqlrewrite::Rewrite(sql, run);
    benchmark::DoNotOptimize(r.Statements);
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_RewriteInList)->Arg(10)->Arg(1500)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
