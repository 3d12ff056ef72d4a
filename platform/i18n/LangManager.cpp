#include "platform/i18n/LangManager.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace i18n {

namespace {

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

}  // namespace

bool ReadLangFile(const QString& fileName, TLanguageInfo* info, QHash<QString, QString>* constants,
                  QHash<QString, QHash<QString, QString>>* properties) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  QString section;
  TLanguageInfo found;
  found.FileName = fileName;
  bool hasId = false;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed();
    const QString value = unescape(line.mid(eq + 1));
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
    if (IndexOfLanguageID(info.ID) >= 0) continue;
    m_languages.append(info);
    ++added;
  }
  return added;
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
  } else {
    const int index = IndexOfLanguageID(id);
    if (index < 0) return false;
    QHash<QString, QString> constants;
    QHash<QString, QHash<QString, QString>> properties;
    if (!ReadLangFile(m_languages[index].FileName, nullptr, &constants, &properties)) return false;
    m_constants = std::move(constants);
    m_properties = std::move(properties);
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
