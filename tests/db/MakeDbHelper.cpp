// makedb_script_helper <script folder> <home>: the maker's work on a data home, from the scripts and
// manifests of another folder (small ones, for the tests that end the maker at each of its moments).
#include <QCoreApplication>
#include <QTextStream>

#include "db/DbMake.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QTextStream err(stderr);
  if (args.size() != 2) {
    err << "usage: makedb_script_helper <script folder> <data home>\n";
    return 2;
  }
  qvdb::SetScriptDir(args[0]);
  QString error;
  if (qvdb::MakeDataHome(args[1], nullptr, &error)) return 0;
  err << error << '\n';
  return 1;
}
