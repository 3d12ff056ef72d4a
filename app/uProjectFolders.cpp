#include "app/uProjectFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "app/uCommonRoutines.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kLabelLength = 50;

std::function<TDataSet*()>& groupingSource() {
  static std::function<TDataSet*()> source;
  return source;
}

QString fieldText(TDataSet* dataSet, const char* field) {
  if (!dataSet || !dataSet->Active()) return QString();
  const TField* f = dataSet->FindField(QLatin1String(field));
  return f ? f->AsString() : QString();
}

TDataSet* currentProject(TDataSet* project) {
  if (project) return project;
  return DataModule_Project ? DataModule_Project->IBQuery_Project : nullptr;
}
TDataSet* currentRevision(TDataSet* revision) {
  if (revision) return revision;
  return DataModule_Project ? DataModule_Project->IBQuery_Revision : nullptr;
}
TDataSet* currentGrouping(TDataSet* grouping) {
  if (grouping) return grouping;
  return groupingSource() ? groupingSource()() : nullptr;
}

QString cantCreate(const QString& path) {
  return EnsureManager()->GetText(QStringLiteral("_MsgErr_Cant_Create")) + QStringLiteral(" : ") + path;
}

QString withSlash(const QString& dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

// Makes base + names (each one folder level) and checks that the result, links resolved, lies
// inside the working folder.
QString makeInsideWorkingDir(const QStringList& names) {
  const QString working = EnsureManager()->WorkingDir;
  if (working.isEmpty() || !QDir().mkpath(working)) throw EFolderError(cantCreate(working));
  const QString root = QFileInfo(working).canonicalFilePath();
  QString path = withSlash(working);
  for (const QString& name : names) path += name + u'/';
  const QString clean = QDir::cleanPath(QDir(root).absoluteFilePath(path.mid(withSlash(working).size())));
  if (!clean.startsWith(root + u'/')) throw EFolderError(cantCreate(path));
  if (!QDir().mkpath(path)) throw EFolderError(cantCreate(path));
  const QString made = QFileInfo(path).canonicalFilePath();
  if (!made.startsWith(root + u'/')) throw EFolderError(cantCreate(path));
  return path;
}

QString subFolderName(const QString& subFolder) { return SafeFolderName(subFolder.trimmed()); }

}  // namespace

QString SafeFolderName(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c.isSpace() || c == u'/' || c == u'\\')
      out += u'_';
    else if (c.category() == QChar::Other_Control || !IsValidFileNameChar(c))
      continue;
    else
      out += c;
  }
  qsizetype end = out.size();
  while (end > 0 && out[end - 1] == u'.') --end;
  out = out.left(end) + QString(out.size() - end, u'_');
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString GetProjectFolderName(TDataSet* project) {
  return SafeFolderName(fieldText(currentProject(project), "PR_LONG_LABEL").left(kLabelLength));
}

QString GetRevisionFolderName(TDataSet* project, TDataSet* revision) {
  return SafeFolderName(fieldText(currentProject(project), "PR_LONG_LABEL").left(kLabelLength) + u'_' +
                        fieldText(currentRevision(revision), "RE_SHORT_LABEL").left(kLabelLength));
}

QString GetGroupFolderName(TDataSet* project, TDataSet* revision, TDataSet* grouping) {
  return SafeFolderName(fieldText(currentProject(project), "PR_LONG_LABEL").left(kLabelLength) + u'_' +
                        fieldText(currentRevision(revision), "RE_SHORT_LABEL").left(kLabelLength) + u'_' +
                        fieldText(currentGrouping(grouping), "GR_SHORT_NAME").left(kLabelLength));
}

QString GetProjectFolder(TDataSet* project) { return makeInsideWorkingDir({GetProjectFolderName(project)}); }

QString GetRevisionFolder(TDataSet* project, TDataSet* revision, const QString& subFolder) {
  QStringList names{GetProjectFolderName(project), GetRevisionFolderName(project, revision)};
  if (!subFolder.trimmed().isEmpty()) names << subFolderName(subFolder);
  return makeInsideWorkingDir(names);
}

QString GetGroupFolder(TDataSet* project, TDataSet* revision, TDataSet* grouping, const QString& subFolder) {
  QStringList names{GetProjectFolderName(project), GetRevisionFolderName(project, revision),
                    GetGroupFolderName(project, revision, grouping)};
  if (!subFolder.trimmed().isEmpty()) names << subFolderName(subFolder);
  return makeInsideWorkingDir(names);
}

void SetCurrentGroupingSource(std::function<TDataSet*()> source) { groupingSource() = std::move(source); }

QString PrivateTempDir() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
  const QString dir = base + QStringLiteral("/Quarvelon/tmp");
  if (!QDir().mkpath(dir)) return QString();
  // Exchange files hold a customer's project: nobody else reads them.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir + u'/';
}

QString MakeTempFileName(const QString& prefix) {
  const QString dir = PrivateTempDir();
  QString result;
  for (int attempt = 0; !dir.isEmpty() && attempt < 100; ++attempt) {
    const QString name = dir + prefix +
                         QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper() +
                         QStringLiteral(".tmp");
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      result = name;
      break;
    }
  }
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  return result.trimmed();
}
