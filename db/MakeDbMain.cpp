// quarvelon-makedb <home>: makes the Firebird root and the databases of a data home.
#include <QCoreApplication>
#include <QTextStream>

#include "db/DbMake.h"

namespace {
const char kUsage[] =
    "usage: quarvelon-makedb [--] <data home>\n"
    "Makes the Firebird root and the databases of a data home: <home>/firebird and <home>/Data.\n"
    "  -h, --help  shows this text\n"
    "  --          ends the options (a home whose name starts with \"-\")\n";
}

// Returns 0 when the home is ready or help was asked for, 1 when making it failed, and 2 for a
// wrong command line.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QTextStream err(stderr);
  QTextStream out(stdout);
  // An option is never taken for a home: "--help" would otherwise become a folder.
  bool optionsEnded = false;
  QStringList homes;
  for (const QString& arg : args) {
    // Only the first "--" is consumed: "-- -data" gives the home "-data", and a second "--" would
    // itself be a home.
    if (!optionsEnded && arg == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
      out << kUsage;
      return 0;
    } else if (!optionsEnded && arg.startsWith(QLatin1Char('-'))) {
      err << "quarvelon-makedb: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      homes << arg;
    }
  }
  // An empty name is refused because QDir takes it as the current folder, where the databases
  // would then be made.
  if (homes.size() != 1 || homes[0].isEmpty()) {
    err << kUsage;
    return 2;
  }
  QStringList log;
  QString error;
  const bool ok = qvdb::MakeDataHome(homes[0], &log, &error);
  // Printed before the error, so the steps finished before a failure are still reported.
  for (const QString& line : log) out << line << '\n';
  if (!ok) {
    err << "quarvelon-makedb: " << error << '\n';
    return 1;
  }
  return 0;
}
