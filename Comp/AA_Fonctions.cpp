#include "Comp/AA_Fonctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "platform/sys/System.h"

#ifndef QV_FILE_VERSION
#define QV_FILE_VERSION "0.0.0.0"
#endif

// ---------------------------------------------------------------- waits

namespace {
std::atomic<bool> terminating{false};
}

// Milliseconds of the monotonic clock since boot: never 0 in a running program, so a start
// tick read from it cannot be taken for "now" (0) by the waits.
qint64 TickCountMs() {
  QElapsedTimer t;
  t.start();
  return t.msecsSinceReference();
}

void ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool IsApplicationTerminating() { return terminating.load() || QCoreApplication::closingDown(); }
void SetApplicationTerminating(bool value) { terminating.store(value); }

// ---------------------------------------------------------------- numbers and texts

qint64 RoundHalfEven(double x) {
  return qint64(std::nearbyint(x));  // the default rounding mode rounds halves to even
}

double RoundTwoDecimals(double x) {
  return QString::number(x + 0.0001, 'f', 2).toDouble();
}

QString FormatDateMDY(const QDate& date) {
  return QStringLiteral("%1/%2/%3")
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString FloatToStrDot(double x) {
  if (x == 0.0) return QStringLiteral("0");  // no "-0"
  // General format with 15 significant digits; exponents as "E20" and "E-5".
  QString text = QString::number(x, 'g', 15);
  const qsizetype e = text.indexOf(QLatin1Char('e'));
  if (e >= 0) {
    const QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    text = mantissa + QLatin1Char('E') + QString::number(exponent);
  }
  return text;
}

double StrToFloatDotComma(const QString& text, bool safe) {
  QString t = text.trimmed();
  // A text with a "." keeps it as the separator; otherwise its first "," is the separator.
  // Anything left over (a second separator, grouping) makes the text invalid.
  if (!t.contains(QLatin1Char('.'))) {
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0) t[comma] = QLatin1Char('.');
  }
  // Made once: setting the options copies the locale's data.
  static const QLocale c = [] {
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
  }();
  bool ok = false;
  const double value = c.toDouble(t, &ok);
  if (ok && std::isfinite(value)) return value;
  if (safe) return 0.0;
  throw aa::EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

void VarTextToFloat(const QVariant& value, bool safe, QVariant& result) {
  result = QVariant();
  if (!value.isValid() || value.isNull()) return;
  try {
    const QString text = value.typeId() == QMetaType::Double ? FloatToStrDot(value.toDouble()) : value.toString();
    result = StrToFloatDotComma(text, false);
  } catch (const aa::EConvertError&) {
    result = QVariant();
    if (!safe) throw;
  }
}

void IfThenVar(bool flag, const QVariant& ifTrue, const QVariant& ifFalse, QVariant& result) {
  result = flag ? ifTrue : ifFalse;
}

void StrReplaceAll(const QString& searched, const QString& replacement, QString& text) {
  if (searched.isEmpty() || text.isEmpty()) return;
  // QString::replace goes on after each inserted replacement: it is never searched again.
  text.replace(searched, replacement, Qt::CaseSensitive);
}

QString ReplaceAll(const QString& searched, const QString& replacement, const QString& text) {
  QString copy = text;
  StrReplaceAll(searched, replacement, copy);
  return copy;
}

// ---------------------------------------------------------------- files

namespace {
QString dirPath(const QString& folder) {
  QString d = QDir::cleanPath(folder);
  return d;
}

// Read-only files are made writable for their owner, as attributes are cleared elsewhere.
void clearAttributes(const QString& file) {
  QFileInfo info(file);
  if (info.exists() && !info.isSymLink()) QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
}

bool isFileSystemRoot(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return false;  // missing: nothing to protect, nothing to delete
  if (canonical == QLatin1String("/")) return true;
  struct stat self {}, parent {};
  const QString up = QFileInfo(canonical).absolutePath();
  if (::stat(QFile::encodeName(canonical).constData(), &self) != 0) return false;
  if (::stat(QFile::encodeName(up).constData(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev;  // a mount point is the root of its file system
}

// Deletes what a folder holds and the folder itself; links are removed, never followed.
bool deleteTree(const QString& dir) {
  // Deleting a folder's entries needs write access to it (a read-only attribute blocks
  // nothing where these trees come from).
  QFile::setPermissions(dir, QFile::permissions(dir) | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOwner);
  QDir d(dir);
  const QFileInfoList files =
      d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& f : files) {
    clearAttributes(f.absoluteFilePath());
    if (!QFile::remove(f.absoluteFilePath())) return false;
  }
  const QFileInfoList dirs = d.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& sub : dirs) {
    if (sub.isSymLink()) {
      if (!QFile::remove(sub.absoluteFilePath())) return false;
    } else if (!deleteTree(sub.absoluteFilePath())) {
      return false;
    }
  }
  return QDir().rmdir(dir);
}
}  // namespace

bool ForceCopyFile(const QString& source, const QString& target, bool failIfExists, QString* why) {
  if (!QFileInfo(source).isFile()) {
    if (why) *why = source + QStringLiteral(": ") + qt_error_string(ENOENT);
    return false;
  }
  if (QFileInfo::exists(target)) {
    if (failIfExists) {
      if (why) *why = qt_error_string(EEXIST);
      return false;
    }
    clearAttributes(target);
  }
  // Whole or not at all: the copy goes beside the target and replaces it once all of it is on
  // the disk, so a failed copy leaves the old target whole.
  return sys::CopyWholeFile(source, target, why);
}

bool CopyDirectory(const QString& sourceDir, const QString& targetDir, bool recursive) {
  const QDir source(dirPath(sourceDir));
  const QString target = dirPath(targetDir);
  if (!source.exists()) return false;
  const QFileInfoList files =
      source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& f : files) {
    if (!ForceCopyFile(f.absoluteFilePath(), target + QLatin1Char('/') + f.fileName(), false)) return false;
  }
  if (!recursive) return true;
  // Linked folders are skipped: following them could copy outside the tree or loop.
  const QFileInfoList dirs = source.entryInfoList(
      QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
  for (const QFileInfo& sub : dirs) {
    const QString subTarget = target + QLatin1Char('/') + sub.fileName();
    if (!QFileInfo(subTarget).isDir() && !QDir().mkdir(subTarget)) return false;
    if (!CopyDirectory(sub.absoluteFilePath(), subTarget, true)) return false;
  }
  return true;
}

bool DeleteFolderFiles(const QString& folder, const QString& mask) {
  if (folder.trimmed().isEmpty()) return false;  // would mean the current folder
  const QString dir = dirPath(folder);
  if (isFileSystemRoot(dir)) return false;
  const QFileInfo info(dir);
  if (!info.isDir()) return false;
  if (mask.isEmpty()) {
    if (info.isSymLink()) return false;  // the link's target is not ours to empty
    return deleteTree(dir);
  }
  // "*.*" means every file on the original platform, with or without an extension.
  const QString filter = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
  QDir d(dir);
  d.setNameFilters({filter});
  bool ok = true;  // every matching file deleted; an earlier failure is not hidden by later successes
  for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
    clearAttributes(f.absoluteFilePath());
    if (!QFile::remove(f.absoluteFilePath())) ok = false;
  }
  return ok;
}

// ---------------------------------------------------------------- versions

namespace {
QMutex versionMutex;
QHash<QString, TFileVersion>& registeredVersions() {
  static QHash<QString, TFileVersion> versions;
  return versions;
}
QString canonical(const QString& file) {
  const QString c = QFileInfo(file).canonicalFilePath();
  return c.isEmpty() ? QFileInfo(file).absoluteFilePath() : c;
}
}  // namespace

QString FormatVersionText(const TFileVersion& v, int format) {
  if (format == 0)
    return QString::asprintf("%6.6d.%6.6d.%6.6d.%6.6d", v.Major * 1000, v.Minor * 100, v.Release * 10, v.Build);
  if (format == 1) return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
  return QString();
}

bool ReadVersionText(const QString& text, TFileVersion& version) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  int numbers[4];
  for (int i = 0; i < 4; ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part.size() > 9) return false;
    for (const QChar c : part)
      if (c < u'0' || c > u'9') return false;
    numbers[i] = part.toInt();
  }
  version = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return true;
}

int CompareVersions(const TFileVersion& a, const TFileVersion& b) {
  const int x[] = {a.Major, a.Minor, a.Release, a.Build}, y[] = {b.Major, b.Minor, b.Release, b.Build};
  for (int i = 0; i < 4; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

void SetFileVersion(const QString& fileName, const TFileVersion& version) {
  QMutexLocker lock(&versionMutex);
  registeredVersions().insert(canonical(fileName), version);
}

QString GetFileVersionText(const QString& fileName, int format) {
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return QString();
  const QString file = canonical(fileName);
  {
    QMutexLocker lock(&versionMutex);
    const auto it = registeredVersions().constFind(file);
    if (it != registeredVersions().constEnd()) return FormatVersionText(*it, format);
  }
  if (QCoreApplication::instance() && file == canonical(QCoreApplication::applicationFilePath())) {
    const QStringList parts = QStringLiteral(QV_FILE_VERSION).split(QLatin1Char('.'));
    return FormatVersionText({parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt(), parts.value(3).toInt()},
                             format);
  }
  return QString();
}

// ---------------------------------------------------------------- bits and geometry

int BitCount(std::uint8_t value) {
  static const int nibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return nibble[value & 0x0F] + nibble[value >> 4];
}

namespace {
bool strictlyBetween(int v, int a, int b) { return (a < v && v < b) || (b < v && v < a); }
}  // namespace

int PointSegmentPosition(QPoint p1, QPoint p2, QPoint p) {
  const qint64 dx = qint64(p2.x()) - p1.x();
  const qint64 dy = qint64(p2.y()) - p1.y();
  if (strictlyBetween(p2.x(), p1.x(), p.x()) || strictlyBetween(p2.y(), p1.y(), p.y())) return 3;
  if (strictlyBetween(p1.x(), p2.x(), p.x()) || strictlyBetween(p1.y(), p2.y(), p.y())) return 1;
  const qint64 cross = (qint64(p.x()) - p1.x()) * dy - (qint64(p.y()) - p1.y()) * dx;
  if (std::llabs(cross) < std::max(std::llabs(dx), std::llabs(dy))) return 2;
  return 0;
}

int CrossSign(QPoint p0, QPoint p1, QPoint p2) {
  const qint64 a = (qint64(p2.x()) - p0.x()) * (qint64(p1.y()) - p0.y());
  const qint64 b = (qint64(p1.x()) - p0.x()) * (qint64(p2.y()) - p0.y());
  return a < b ? 1 : -1;
}

bool SegmentsCross(QPoint p, QPoint q, QPoint a, QPoint b) {
  return CrossSign(p, q, a) * CrossSign(p, q, b) < 1 && CrossSign(a, b, p) * CrossSign(a, b, q) < 1;
}

bool PointInPolygonBounds(const QList<QPoint>& points, int lastIndex, QPoint p, QRect& bounds) {
  if (lastIndex < 0 || lastIndex >= points.size()) {
    bounds = QRect();
    return false;
  }
  int minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (int i = 1; i <= lastIndex; ++i) {
    minX = std::min(minX, points[i].x());
    maxX = std::max(maxX, points[i].x());
    minY = std::min(minY, points[i].y());
    maxY = std::max(maxY, points[i].y());
  }
  bounds = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
  return bounds.contains(p);
}

bool PointInPolygonEx(const QList<QPoint>& points, int lastIndex, QPoint p) {
  if (lastIndex < 0 || lastIndex >= points.size()) return false;
  for (int i = 0; i < lastIndex; ++i)
    if (points[i] == p) return true;
  for (int i = 0; i < lastIndex; ++i)
    if (PointSegmentPosition(points[i], points[i + 1], p) == 2) return true;
  QRect bounds;
  if (!PointInPolygonBounds(points, lastIndex, p, bounds)) return false;
  // The ray ends 50 past the half-open rectangle's right edge.
  const QPoint rayEnd(bounds.right() + 1 + 50, p.y());
  int crossings = 0;
  for (int i = 0; i < lastIndex; ++i)
    if (SegmentsCross(p, rayEnd, points[i], points[i + 1])) ++crossings;
  if (SegmentsCross(p, rayEnd, points[lastIndex], points[0])) ++crossings;
  return crossings % 2 == 1;
}

bool PointInPolygon(const TArrayOfPoint& polygon, QPoint p) {
  return PointInPolygonEx(polygon, int(polygon.size()) - 1, p);
}

void ParsePolygon(const QString& text, TArrayOfPoint& polygon) {
  polygon.clear();
  static const QRegularExpression separators(QStringLiteral("[(),|]"));
  const QStringList items = text.split(separators, Qt::SkipEmptyParts);
  if (items.isEmpty() || items.size() % 2 != 0) return;
  for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
    const double x = StrToFloatDotComma(items[i], true) * 100.0;
    const double y = StrToFloatDotComma(items[i + 1], true) * 100.0;
    polygon.append(QPoint(int(std::trunc(x)), int(std::trunc(y))));
  }
  polygon.append(polygon.first());
}
