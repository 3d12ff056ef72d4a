#include "app/uProjectFolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "app/uCommonRoutines.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/System.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kLabelLength = 50;  // characters of each label
// A folder name's bytes: the file system takes 255 for a name, and files named after a folder
// add to it (".qpr", "_CAD_Export.txt").
constexpr qsizetype kNameBytes = 180;

qsizetype characterEnd(const QString& text, qsizetype i) {
  return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? i + 2 : i + 1;
}

// The first characters of a label; a character outside the basic plane is never split.
QString firstCharacters(const QString& text, int count) {
  qsizetype end = 0;
  for (int n = 0; end < text.size() && n < count; ++n) end = characterEnd(text, end);
  return text.left(end);
}

// The longest start of a text that takes at most the bytes in UTF-8, on a character boundary.
QString firstBytes(const QString& text, qsizetype bytes) {
  qsizetype end = 0, used = 0;
  while (end < text.size()) {
    const qsizetype next = characterEnd(text, end);
    used += text.mid(end, next - end).toUtf8().size();
    if (used > bytes) break;
    end = next;
  }
  return text.left(end);
}

// The labels cut to their characters and joined by "_", made safe. A name too long in bytes (a
// label of another script takes up to 4 a character) gives each label a fair share of the bytes
// and ends with a digest of what the character cut kept, so that labels that differ keep
// different folders.
QString folderName(const QStringList& labels) {
  QStringList parts;
  for (const QString& label : labels) parts << firstCharacters(label, kLabelLength);
  const QString joined = parts.join(u'_');
  const QByteArray bytes = joined.toUtf8();
  if (bytes.size() <= kNameBytes) return SafeFolderName(joined);
  const QString digest =
      u'~' + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8));
  qsizetype left = kNameBytes - digest.size() - (parts.size() - 1);
  QList<qsizetype> sizes, order;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    sizes << parts[i].toUtf8().size();
    order << i;
  }
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return sizes[a] < sizes[b]; });
  // Shorter labels keep what they have; the longer share the rest.
  for (qsizetype k = 0; k < order.size(); ++k) {
    const qsizetype i = order[k];
    const qsizetype share = std::min(sizes[i], left / (order.size() - k));
    parts[i] = firstBytes(parts[i], share);
    left -= parts[i].toUtf8().size();
  }
  return SafeFolderName(parts.join(u'_') + digest);
}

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

QString cantCreate(const QString& path, const QString& why) { return CantCreateText(path, why); }
QString outside() { return TextOr("_MsgErr_Outside_Working_Folder", "It would lie outside the working folder."); }

QString withSlashInProjectFolders(const QString& dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

// Makes base + names (each one folder level) and checks that the result, links resolved, lies
// inside the working folder.
QString makeInsideWorkingDir(const QStringList& names) {
  const QString working = EnsureManager()->WorkingDir;
  QString why;
  if (!sys::MakeFolder(working, &why)) throw EFolderError(cantCreate(working, why));
  const QString root = QFileInfo(working).canonicalFilePath();
  QString path = withSlashInProjectFolders(working);
  for (const QString& name : names) path += name + u'/';
  const QString clean = QDir::cleanPath(QDir(root).absoluteFilePath(path.mid(withSlashInProjectFolders(working).size())));
  if (!clean.startsWith(root + u'/')) throw EFolderError(cantCreate(path, outside()));
  if (!sys::MakeFolder(path, &why)) throw EFolderError(cantCreate(path, why));
  const QString made = QFileInfo(path).canonicalFilePath();
  if (!made.startsWith(root + u'/')) throw EFolderError(cantCreate(path, outside()));
  return path;
}

QString subFolderName(const QString& subFolder) { return SafeFolderName(subFolder.trimmed()); }

}  // namespace

QString CantCreateText(const QString& path, const QString& why) {
  QString text = TextOr("_MsgErr_Cant_Create", "Can not create") + QStringLiteral(" : ") + path;
  if (!why.isEmpty()) text += u'\n' + why;
  return text;
}

QString SafeFolderName(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u' ')
      out += u'_';
    else if (c.category() == QChar::Other_Control || !IsValidFileNameChar(c))
      continue;  // the separators among them: what is left is one name, never a path
    else
      out += c;
  }
  qsizetype end = out.size();
  while (end > 0 && out[end - 1] == u'.') --end;
  out = out.left(end) + QString(out.size() - end, u'_');
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString GetProjectFolderName(TDataSet* project) {
  return folderName({fieldText(currentProject(project), "PR_LONG_LABEL")});
}

QString GetRevisionFolderName(TDataSet* project, TDataSet* revision) {
  return folderName({fieldText(currentProject(project), "PR_LONG_LABEL"), fieldText(currentRevision(revision), "RE_SHORT_LABEL")});
}

QString GetGroupFolderName(TDataSet* project, TDataSet* revision, TDataSet* grouping) {
  return folderName({fieldText(currentProject(project), "PR_LONG_LABEL"), fieldText(currentRevision(revision), "RE_SHORT_LABEL"),
                     fieldText(currentGrouping(grouping), "GR_SHORT_NAME")});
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

QString PrivateTempDirName() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/Quarvelon/tmp");
}

QString PrivateTempDir() {
  const QString dir = PrivateTempDirName();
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
