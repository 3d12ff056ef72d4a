/*
 * Reads and edits an INI file as a list of text lines, keeping none of its content between calls.
 * A read loads the file, finds the section's line range and then looks for the key inside it. A
 * change loads through readLinesToChange, which throws if an existing file cannot be opened,
 * alters just the lines concerned and hands the whole list to writeLines. Comments, blank lines
 * and unrecognised text outside those lines therefore survive an edit.
 */
#include "platform/sys/IniFile.h"

#include <QFile>

#include <utility>

#include "platform/sys/System.h"

namespace sys {

namespace {

bool isSectionLine(const QString& line, QString* name = nullptr) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('['))) return false;
  const qsizetype close = t.indexOf(QLatin1Char(']'));
  if (close < 0) return false;
  // Text after the first "]" is ignored: for "[ Db ] x" close is 5, mid(1, 4) gives " Db " and
  // trimming leaves "Db".
  if (name) *name = t.mid(1, close - 1).trimmed();
  return true;
}

// A "key=value" line: key and value trimmed ("HOST = server1" names "server1"). Comments (";")
// are no entries.
bool isEntryLine(const QString& line, QString* key, QString* value = nullptr) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('['))) return false;
  // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  *key = line.left(eq).trimmed();
  if (value) *value = line.mid(eq + 1).trimmed();
  return !key->isEmpty();
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// [first, end) line range of a section's body; first = -1 when there is no such section.
struct Range {
  qsizetype header = -1, first = -1, end = -1;
};

// The first section of that name wins. For the lines "[A]", "x=1", "[B]", section A gives header
// 0, first 1, end 2; a section without a body has first equal to end.
Range findSection(const QStringList& lines, const QString& section) {
  Range r;
  const QString wanted = section.trimmed();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString name;
    if (!isSectionLine(lines[i], &name)) continue;
    // Tested before the name is compared, so a second header of the same name also ends the range.
    if (r.first >= 0) {
      r.end = i;
      return r;
    }
    if (sameName(name, wanted)) {
      r.header = i;
      r.first = i + 1;
    }
  }
  if (r.first >= 0) r.end = lines.size();
  return r;
}

// Gives the index of the first matching entry, or -1 when the key or the whole section is absent,
// so callers can pass findSection's result unchecked.
qsizetype findKey(const QStringList& lines, const Range& r, const QString& key) {
  if (r.first < 0) return -1;
  const QString wanted = key.trimmed();
  for (qsizetype i = r.first; i < r.end; ++i) {
    QString k;
    if (isEntryLine(lines[i], &k) && sameName(k, wanted)) return i;
  }
  return -1;
}

// The entries of a section's body in file order: key and value.
QList<std::pair<QString, QString>> sectionEntries(const QStringList& lines, const QString& section) {
  QList<std::pair<QString, QString>> entries;
  const Range r = findSection(lines, section);
  if (r.first < 0) return entries;
  for (qsizetype i = r.first; i < r.end; ++i) {
    QString k, v;
    if (isEntryLine(lines[i], &k, &v)) entries.append({k, v});
  }
  return entries;
}

bool hasBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

QStringList TIniFile::readLines() const {
  QFile f(m_fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // A closing line break leaves an empty last element; kept, it would add a blank line to the file
  // at every write.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool TIniFile::Readable(QString* why) const {
  QFile f(m_fileName);
  // A missing file counts as readable, which lets the first write create it.
  if (!f.exists() || f.open(QIODevice::ReadOnly)) return true;
  if (why) *why = f.errorString();
  return false;
}

QStringList TIniFile::readLinesToChange() const {
  QString why;
  if (!Readable(&why)) throw EIniFileException(QStringLiteral("Unable to read %1: %2").arg(m_fileName, why));
  return readLines();
}

void TIniFile::writeLines(const QStringList& lines) {
  QByteArray data;
  for (const QString& line : lines) data += line.toUtf8() + "\r\n";
  // Whole or not at all: a cut INI file would lose the keys after the cut.
  QString why;
  if (!WriteWholeFile(m_fileName, {data}, &why, TFileAccess::OwnerOnly))
    throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(m_fileName, why));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const QStringList lines = readLines();
  const qsizetype i = findKey(lines, findSection(lines, section), key);
  // The default stands in for a missing key only; a key with nothing after "=" returns an empty
  // string.
  if (i < 0) return defaultValue;
  QString k, value;
  isEntryLine(lines[i], &k, &value);
  return value;
}

// Accepts decimal or "0x" text, so "0x1F" gives 31. A missing key, an empty value, trailing text
// as in "12abc" or a number beyond int all give the default.
int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const QString text = ReadString(section, key, QString()).trimmed();
  bool ok = false;
  int value = 0;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = text.mid(2).toInt(&ok, 16);
  else
    value = text.toInt(&ok);
  return ok ? value : defaultValue;
}

// Any non-zero number is true; words such as "yes" do not convert and give the default.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString s = section.trimmed(), k = key.trimmed();
  // Refused before the file is touched, since such names would read back differently: section
  // "a]b" as "a", key "a=b" as "a", and a key starting with ";" as a comment.
  if (s.isEmpty() || k.isEmpty() || hasBreak(section) || hasBreak(key) || hasBreak(value) ||
      s.contains(QLatin1Char(']')) || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) ||
      k.startsWith(QLatin1Char(';')))
    throw EIniFileException(QStringLiteral("Invalid section, key or value for %1").arg(m_fileName));
  QStringList lines = readLinesToChange();
  const Range r = findSection(lines, s);
  const QString entry = k + QLatin1Char('=') + value;
  if (r.first < 0) {
    lines << QLatin1Char('[') + s + QLatin1Char(']') << entry;
  } else if (const qsizetype i = findKey(lines, r, k); i >= 0) {
    lines[i] = entry;
  } else {
    // After the section's last non-blank line, so blank separators stay between sections.
    qsizetype at = r.end;
    while (at > r.first && lines[at - 1].trimmed().isEmpty()) --at;
    lines.insert(at, entry);
  }
  writeLines(lines);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSection(const QString& section, QStringList& keys) const {
  keys.clear();
  for (const auto& [key, value] : sectionEntries(readLines(), section)) keys << key;
}

void TIniFile::ReadSections(QStringList& sections) const {
  sections.clear();
  for (const QString& line : readLines()) {
    QString name;
    if (isSectionLine(line, &name)) sections << name;
  }
}

// Entries are rebuilt from their trimmed parts, so "a = 1" is listed as "a=1".
void TIniFile::ReadSectionValues(const QString& section, QStringList& values) const {
  values.clear();
  for (const auto& [key, value] : sectionEntries(readLines(), section)) values << key + QLatin1Char('=') + value;
}

bool TIniFile::SectionExists(const QString& section) const {
  const QStringList lines = readLines();
  return findSection(lines, section).first >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  const QStringList lines = readLines();
  return findKey(lines, findSection(lines, section), key) >= 0;
}

void TIniFile::EraseSection(const QString& section) {
  QStringList lines = readLinesToChange();
  const Range r = findSection(lines, section);
  if (r.first < 0) return;
  // Takes the header and everything up to the next header, comments and blank lines included. A
  // later section of the same name stays and is the one found from then on.
  lines.erase(lines.begin() + r.header, lines.begin() + r.end);
  writeLines(lines);
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  QStringList lines = readLinesToChange();
  const qsizetype i = findKey(lines, findSection(lines, section), key);
  // Nothing to delete means no write, so the file is neither created nor rewritten.
  if (i < 0) return;
  lines.removeAt(i);
  writeLines(lines);
}

}  // namespace sys
