#include "platform/ibx/FbScript.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace ibx {

namespace {
QByteArray quoted(const QString& text) {
  QString t = text;
  t.replace('\'', QStringLiteral("''"));
  return "'" + t.toUtf8() + "'";
}

bool runIsql(const QStringList& args, const QByteArray& sql, QString* error) {
  QTemporaryFile script;
  if (!script.open() || script.write(sql) != sql.size() || !script.flush()) {
    if (error) *error = QStringLiteral("Cannot write a temporary script");
    return false;
  }
  QProcess isql;
  isql.setProcessChannelMode(QProcess::MergedChannels);
  QStringList all = {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                     QStringLiteral("-i"), script.fileName()};
  all += args;
  isql.start(QStringLiteral(QV_ISQL), all);
  if (!isql.waitForStarted()) {
    if (error) *error = QStringLiteral("Cannot start %1").arg(QStringLiteral(QV_ISQL));
    return false;
  }
  isql.closeWriteChannel();
  isql.waitForFinished(-1);
  const QByteArray out = isql.readAll();
  if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || out.contains("Statement failed")) {
    if (error) *error = QString::fromUtf8(out).trimmed();
    return false;
  }
  return true;
}
}  // namespace

bool CreateDatabaseFromScripts(const QString& dbFile, const QStringList& scriptFiles, QString* error) {
  if (QFileInfo::exists(dbFile)) {
    if (error) *error = QStringLiteral("%1 exists already").arg(dbFile);
    return false;
  }
  QByteArray sql = "SET SQL DIALECT 3;\nCREATE DATABASE " + quoted(dbFile) +
                   " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n";
  for (const QString& name : scriptFiles) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("Cannot read %1").arg(name);
      QFile::remove(dbFile);
      return false;
    }
    sql += "\n" + f.readAll() + "\nCOMMIT;\n";
  }
  if (!runIsql({}, sql, error)) {
    QFile::remove(dbFile);
    return false;
  }
  return true;
}

bool RunScript(const QString& database, const QByteArray& sql, QString* error) {
  return runIsql({database}, sql + "\nCOMMIT;\n", error);
}

bool RunScriptOnEach(const QStringList& databases, const QByteArray& sql, QString* error) {
  QByteArray all;
  for (const QString& database : databases) all += "CONNECT " + quoted(database) + ";\n" + sql + "\nCOMMIT;\n";
  return all.isEmpty() || runIsql({}, all, error);
}

}  // namespace ibx
