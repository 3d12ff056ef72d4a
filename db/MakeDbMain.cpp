// quarvelon-makedb <home>: makes the Firebird root and the databases of a data home.
#include <QCoreApplication>
#include <QTextStream>

#include "db/DbMake.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTextStream err(stderr);
  if (args.size() != 2 || args[1].isEmpty()) {
    err << "usage: quarvelon-makedb <data home>\n";
    return 2;
  }
  QStringList log;
  QString error;
  const bool ok = qvdb::MakeDataHome(args[1], &log, &error);
  QTextStream out(stdout);
  for (const QString& line : log) out << line << '\n';
  if (!ok) {
    err << "quarvelon-makedb: " << error << '\n';
    return 1;
  }
  return 0;
}
