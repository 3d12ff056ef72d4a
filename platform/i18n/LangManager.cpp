#include "platform/i18n/LangManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QStringDecoder>

#include <utility>

#include <sys/stat.h>

namespace i18n {

namespace {

// What changes when a file is written, replaced or moved: its device, node, size and the times
// of its last change and content change. Empty, so read each time, for what is not a regular file
// and for a file changed in the last seconds: a file system keeps its times only to a tick (on
// some to a second or two), so two writes of the same size that close together leave the same
// times.
QByteArray fileStamp(const QString& fileName) {
  constexpr qint64 kSettledSeconds = 3;
  struct stat st {};
  if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QByteArray();
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (qint64(st.st_mtim.tv_sec) > now - kSettledSeconds || qint64(st.st_ctim.tv_sec) > now - kSettledSeconds)
    return QByteArray();
  return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
         QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
         QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) +
         '.' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

QString unescape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != u'\\' || i + 1 >= value.size()) {
      out += c;
      continue;
    }
    const QChar n = value.at(++i);
    switch (n.unicode()) {
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case '\\': out += u'\\'; break;
      default: out += c; out += n; break;  // unknown escapes stay as written
    }
  }
  return out;
}

std::function<void(const QString&)>& logSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

void writeLog(const QString& line) {
  if (logSink())
    logSink()(line);
  else
    qWarning().noquote() << line;
}

// Bytes 0x80-0x9F of the Windows Western code page; the rest of it is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

// The file's text: UTF-16 or UTF-8 by their byte-order mark, else UTF-8 when the bytes are
// valid UTF-8, else the Windows Western code page the older language files were written in.
QString decodeLangFile(const QString& fileName, const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return utf16.decode(bytes.mid(2));
  }
  const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8.decode(body);
  if (!utf8.hasError()) return text;
  // A UTF-8 file with a few bad bytes stays UTF-8: read as the code page, every accented
  // letter of the interface would be garbled. Only a file whose letters are mostly no UTF-8 is
  // one of the older ones.
  qsizetype letters = 0, bad = 0;
  for (const QChar c : text) {
    if (c == QChar::ReplacementCharacter) ++bad;
    else if (c.unicode() >= 0x80) ++letters;
  }
  if (letters > bad) {
    writeLog(QStringLiteral("Language file %1 has %2 byte(s) that are not UTF-8: each read as a replacement mark")
                 .arg(fileName)
                 .arg(bad));
    return text;
  }
  writeLog(QStringLiteral("Language file %1 is not UTF-8: read as Windows-1252").arg(fileName));
  return fromWindows1252(body);
}

}  // namespace

void SetLogSink(std::function<void(const QString&)> sink) { logSink() = std::move(sink); }

bool ReadLangFile(const QString& fileName, TLanguageInfo* info, QHash<QString, QString>* constants,
                  QHash<QString, QHash<QString, QString>>* properties) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Read one byte past the bound, whatever size the file claims: one that grows while read, or
  // a device, is held to it too.
  const QByteArray bytes = f.read(MaxLangFileBytes + 1);
  if (bytes.size() > MaxLangFileBytes) {
    writeLog(QStringLiteral("Language file %1 is too large (over %2 bytes): it is not read")
                 .arg(fileName)
                 .arg(MaxLangFileBytes));
    return false;
  }
  const QString text = decodeLangFile(fileName, bytes);
  QString section;
  TLanguageInfo found;
  found.FileName = fileName;
  bool hasId = false;
  for (QStringView line : QStringView(text).split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      section = trimmed.mid(1, trimmed.size() - 2).trimmed().toString().toLower();
      continue;
    }
    // Asked only which language the file holds (a scan at start-up): its texts are not read.
    if (!constants && !properties && section != u"language") continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed().toString();
    // Blanks around "=" belong to the layout, not to the text ("\t" keeps a wanted one).
    const QString value = unescape(line.mid(eq + 1).trimmed().toString());
    if (section == u"language") {
      if (name.compare(u"ID", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const uint id = value.trimmed().toUInt(&ok);
        if (ok && id != 0) {
          found.ID = id;
          hasId = true;
        }
      } else if (name.compare(u"Name", Qt::CaseInsensitive) == 0) {
        found.Name = value.trimmed();
      }
    } else if (value.isEmpty()) {
      // An empty text is an untranslated one: the built-in or stored text stays.
      continue;
    } else if (section == u"constants") {
      if (constants) constants->insert(name.toLower(), value);
    } else if (!section.isEmpty() && properties) {
      (*properties)[section].insert(name.toLower(), value);
    }
  }
  if (!hasId) return false;
  if (info) *info = found;
  return true;
}

void TLanguageManager::SetDefaultConstants(const TConstantEntry* entries, int count) {
  m_defaults.clear();
  m_defaults.reserve(count);
  for (int i = 0; i < count; ++i)
    m_defaults.insert(QString::fromUtf8(entries[i].Key).toLower(), QString::fromUtf8(entries[i].Text));
}

int TLanguageManager::ScanForLangFiles(const QString& dir, const QString& mask) {
  int added = 0;
  const QFileInfoList files = QDir(dir).entryInfoList({mask}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& fi : files) {
    TLanguageInfo info;
    if (!ReadLangFile(fi.absoluteFilePath(), &info, nullptr, nullptr)) continue;
    // A language already known keeps its file, unless that file is gone: the new one takes its place.
    if (const int known = IndexOfLanguageID(info.ID); known >= 0) {
      if (QFileInfo::exists(m_languages[known].FileName)) continue;
      m_languages[known] = info;
      ++added;
      continue;
    }
    m_languages.append(info);
    ++added;
  }
  return added;
}

int TLanguageManager::IndexOfLocale(const QLocale& locale) const {
  // The primary language identifiers of the languages a language file may be written in.
  static constexpr std::pair<QLocale::Language, quint32> primaries[] = {
      {QLocale::Chinese, 0x04},    {QLocale::Czech, 0x05},     {QLocale::Danish, 0x06},          {QLocale::German, 0x07},
      {QLocale::Greek, 0x08},      {QLocale::English, 0x09},   {QLocale::Spanish, 0x0A},         {QLocale::Finnish, 0x0B},
      {QLocale::French, 0x0C},     {QLocale::Hungarian, 0x0E}, {QLocale::Italian, 0x10},         {QLocale::Japanese, 0x11},
      {QLocale::Korean, 0x12},     {QLocale::Dutch, 0x13},     {QLocale::NorwegianBokmal, 0x14}, {QLocale::Polish, 0x15},
      {QLocale::Portuguese, 0x16}, {QLocale::Romanian, 0x18},  {QLocale::Russian, 0x19},         {QLocale::Croatian, 0x1A},
      {QLocale::Slovak, 0x1B},     {QLocale::Swedish, 0x1D},   {QLocale::Turkish, 0x1F},         {QLocale::Slovenian, 0x24},
  };
  quint32 primary = 0;
  for (const auto& [language, id] : primaries)
    if (language == locale.language()) primary = id;
  if (primary == 0) return -1;
  int other = -1;
  for (int i = 0; i < m_languages.size(); ++i) {
    if ((m_languages[i].ID & 0x3FF) != primary) continue;
    if (m_languages[i].ID >> 10 == 1) return i;
    if (other < 0) other = i;
  }
  return other;
}

int TLanguageManager::IndexOfLanguageID(quint32 id) const {
  for (int i = 0; i < m_languages.size(); ++i)
    if (m_languages[i].ID == id) return i;
  return -1;
}

bool TLanguageManager::SetLanguageID(quint32 id) {
  if (id == DefaultLanguageID && IndexOfLanguageID(id) < 0) {
    m_constants.clear();
    m_properties.clear();
    m_loadedFile.clear();
    m_loadedStamp.clear();
  } else {
    const int index = IndexOfLanguageID(id);
    if (index < 0) return false;
    const QString& fileName = m_languages[index].FileName;
    const QByteArray stamp = fileStamp(fileName);
    if (stamp.isEmpty() || fileName != m_loadedFile || stamp != m_loadedStamp) {
      QHash<QString, QString> constants;
      QHash<QString, QHash<QString, QString>> properties;
      if (!ReadLangFile(fileName, nullptr, &constants, &properties)) return false;
      m_constants = std::move(constants);
      m_properties = std::move(properties);
      // A file changed while it was read is read again next time.
      m_loadedFile = fileName;
      m_loadedStamp = stamp == fileStamp(fileName) ? stamp : QByteArray();
    }
  }
  m_currentId = id;
  // A copy: a listener may add or remove listeners.
  const auto listeners = m_listeners;
  for (const auto& l : listeners) l();
  return true;
}

QString TLanguageManager::GetConstant(const QString& key) const {
  const QString k = key.toLower();
  auto it = m_constants.constFind(k);
  if (it != m_constants.constEnd()) return *it;
  return m_defaults.value(k);
}

bool TLanguageManager::HasConstant(const QString& key) const { return m_defaults.contains(key.toLower()); }

QString TLanguageManager::TranslateProperty(const QString& section, const QString& entry) const {
  auto s = m_properties.constFind(section.toLower());
  if (s == m_properties.constEnd()) return QString();
  return s->value(entry.toLower());
}

int TLanguageManager::AddLanguageChangeListener(std::function<void()> listener) {
  const int handle = m_nextHandle++;
  m_listeners.insert(handle, std::move(listener));
  return handle;
}

void TLanguageManager::RemoveLanguageChangeListener(int handle) { m_listeners.remove(handle); }

TLanguageManager& LangManager() {
  static TLanguageManager instance;
  return instance;
}

}  // namespace i18n
