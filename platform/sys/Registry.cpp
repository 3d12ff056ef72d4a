#include "platform/sys/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSettings>
#include <QScopeGuard>

#include "platform/sys/System.h"

namespace sys {

namespace {

const char* const kOrganisation = "Veltora";
const char* const kApplication = "Quarvelon";
// The product's own key under the current user is the top of the user's settings file.
const QString kProductKey = QStringLiteral("software/veltora/quarvelon");

struct Stored {
  int type = REG_NONE;
  QVariant value;  // QString, int, QByteArray or QStringList
};

bool startsWithPrefix(const QString& text) {
  for (const char* p : {"dword:", "hex:", "expand:", "multi:", "str:"})
    if (text.startsWith(QLatin1String(p))) return true;
  return false;
}

QString encode(const QVariant& data, int type) {
  switch (type) {
    case REG_DWORD:
      return QStringLiteral("dword:%1").arg(quint32(data.toInt()), 8, 16, QLatin1Char('0'));
    case REG_BINARY: {
      const QByteArray bytes = data.toByteArray();
      QStringList parts;
      for (unsigned char b : bytes) parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
      return QStringLiteral("hex:") + parts.join(QLatin1Char(','));
    }
    case REG_EXPAND_SZ:
      return QStringLiteral("expand:") + data.toString();
    case REG_MULTI_SZ:
      return QStringLiteral("multi:") +
             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(data.toStringList())).toJson(QJsonDocument::Compact));
    default: {
      const QString text = data.toString();
      return startsWithPrefix(text) ? QStringLiteral("str:") + text : text;
    }
  }
}

Stored decode(const QVariant& raw) {
  Stored s;
  if (!raw.isValid()) return s;
  // A value written by hand as a list (commas unquoted) reads back as its text.
  const QString text = raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(QLatin1Char(',')) : raw.toString();
  if (text.startsWith(QLatin1String("dword:"))) {
    bool ok = false;
    const quint32 v = text.mid(6).toUInt(&ok, 16);
    if (ok) return {REG_DWORD, int(v)};
  } else if (text.startsWith(QLatin1String("hex:"))) {
    QByteArray bytes;
    bool ok = true;
    const QString body = text.mid(4);
    if (!body.isEmpty()) {
      for (const QString& part : body.split(QLatin1Char(','))) {
        bool partOk = false;
        const uint b = part.trimmed().toUInt(&partOk, 16);
        ok = ok && partOk && b < 256;
        bytes.append(char(b));
      }
    }
    if (ok) return {REG_BINARY, bytes};
  } else if (text.startsWith(QLatin1String("expand:"))) {
    return {REG_EXPAND_SZ, text.mid(7)};
  } else if (text.startsWith(QLatin1String("multi:"))) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(6).toUtf8());
    if (doc.isArray()) {
      QStringList items;
      for (const auto& v : doc.array()) items << v.toString();
      return {REG_MULTI_SZ, items};
    }
  } else if (text.startsWith(QLatin1String("str:"))) {
    return {REG_SZ, text.mid(4)};
  }
  return {REG_SZ, text};
}

// The registry's unnamed default value cannot be an empty QSettings key.
QString settingsName(const QString& name) {
  return name.isEmpty() ? QStringLiteral("(Default)") : name;
}

// The folder a change of the settings file works in.
QString workFolder(const QString& settingsFile) { return settingsFile + QStringLiteral(".work"); }

// A work folder left by a change that was ended (a kill): removed when no change runs.
void removeLeftWork(const QString& settingsFile) {
  const QString dir = workFolder(settingsFile);
  if (!QFileInfo::exists(dir)) return;
  QLockFile lock(settingsFile + QStringLiteral(".lock"));
  if (lock.tryLock(0)) QDir(dir).removeRecursively();
}

std::unique_ptr<QSettings> settingsFor(HKEY root) {
  auto s = std::make_unique<QSettings>(QSettings::NativeFormat,
                                       root == HKEY_CURRENT_USER ? QSettings::UserScope : QSettings::SystemScope,
                                       QLatin1String(kOrganisation), QLatin1String(kApplication));
  s->setFallbacksEnabled(false);
  removeLeftWork(s->fileName());
  s->sync();  // another process may have written since this process last read the file
  return s;
}

QString groupFor(HKEY root, const QString& key) {
  QString path = key;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (root == HKEY_CURRENT_USER) {
    const QString lower = path.toLower();
    if (lower == kProductKey) return QString();
    if (lower.startsWith(kProductKey + QLatin1Char('/'))) return path.mid(kProductKey.size() + 1);
    return path;
  }
  return path.isEmpty() ? RootKeyName(root) : RootKeyName(root) + QLatin1Char('/') + path;
}

// The settings file as it is before a change: its bytes, or that there was none.
struct Earlier {
  bool existed = false;
  bool readable = false;
  QByteArray bytes;
  QDateTime modified;
};

Earlier earlierFile(const QString& path) {
  Earlier e;
  QFile file(path);
  e.existed = file.exists();
  if (e.existed) e.modified = QFileInfo(path).lastModified();
  if (e.existed && file.open(QIODevice::ReadOnly)) {
    e.bytes = file.readAll();
    e.readable = file.error() == QFileDevice::NoError;
  }
  return e;
}

// Whether the file on disk holds every key and value of meant (read without a group) and no
// other. QSettings keeps what it read per path and, once it wrote, trusts its own copy, so the
// file is read under another name (a link in a temporary folder) by a QSettings of its own.
bool readsBackAs(const QString& path, QSettings& meant) {
  const QString link = QFileInfo(path).absolutePath() + QStringLiteral("/settings.conf");
  if (!QFile::link(path, link)) return false;
  QSettings back(link, QSettings::IniFormat);
  if (back.status() != QSettings::NoError) return false;
  QStringList keys = meant.allKeys();
  QStringList backKeys = back.allKeys();
  keys.sort();
  backKeys.sort();
  if (keys != backKeys) return false;
  for (const QString& key : keys)
    if (meant.value(key) != back.value(key)) return false;
  return true;
}

}  // namespace

QString RootKeyName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKEY_PERFORMANCE_DATA: return QStringLiteral("HKEY_PERFORMANCE_DATA");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case HKEY_DYN_DATA: return QStringLiteral("HKEY_DYN_DATA");
    default: return QString();
  }
}

TRegistry::TRegistry(Access access) : m_access(access) {}
TRegistry::~TRegistry() = default;

bool TRegistry::open(const QString& key, bool canCreate, bool readOnly) {
  CloseKey();
  if (RootKeyName(RootKey).isEmpty()) return false;
  auto s = settingsFor(RootKey);
  const QString group = groupFor(RootKey, key);
  if (!canCreate && !group.isEmpty()) {
    // Without creation only an existing key opens.
    s->beginGroup(group);
    const bool exists = !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
    s->endGroup();
    if (!exists) return false;
  }
  if (!group.isEmpty()) s->beginGroup(group);
  m_settings = std::move(s);
  m_currentPath = key;
  m_readOnly = readOnly || m_access == Access::Read;
  return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) { return open(key, canCreate, false); }
bool TRegistry::OpenKeyReadOnly(const QString& key) { return open(key, false, true); }

void TRegistry::CloseKey() {
  if (m_settings) m_settings->sync();
  m_settings.reset();
  m_currentPath.clear();
}

bool TRegistry::KeyExists(const QString& key) {
  if (RootKeyName(RootKey).isEmpty()) return false;
  auto s = settingsFor(RootKey);
  const QString group = groupFor(RootKey, key);
  if (group.isEmpty()) return true;
  s->beginGroup(group);
  return !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
}

static Stored readStored(QSettings* s, const QString& name) {
  return s ? decode(s->value(settingsName(name))) : Stored{};
}

bool TRegistry::ValueExists(const QString& name) const {
  return m_settings && m_settings->contains(settingsName(name));
}

int TRegistry::GetDataType(const QString& name) const { return readStored(m_settings.get(), name).type; }

int TRegistry::GetDataSize(const QString& name) const {
  const Stored s = readStored(m_settings.get(), name);
  switch (s.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return int((s.value.toString().size() + 1) * 2);
    case REG_DWORD: return 4;
    case REG_BINARY: return int(s.value.toByteArray().size());
    case REG_MULTI_SZ: {
      int size = 2;
      for (const QString& item : s.value.toStringList()) size += int((item.size() + 1) * 2);
      return size;
    }
    default: return -1;
  }
}

static QString invalidType(const QString& name) { return QStringLiteral("Invalid data type for '%1'").arg(name); }

QString TRegistry::ReadString(const QString& name) const {
  const Stored s = readStored(m_settings.get(), name);
  if (s.type == REG_NONE) return QString();
  if (s.type != REG_SZ && s.type != REG_EXPAND_SZ) throw ERegistryException(invalidType(name));
  return s.value.toString();
}

int TRegistry::ReadInteger(const QString& name) const {
  const Stored s = readStored(m_settings.get(), name);
  if (s.type != REG_DWORD) throw ERegistryException(invalidType(name));
  return s.value.toInt();
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const {
  const Stored s = readStored(m_settings.get(), name);
  if (s.type != REG_BINARY) throw ERegistryException(invalidType(name));
  return s.value.toByteArray();
}

QStringList TRegistry::ReadMultiString(const QString& name) const {
  const Stored s = readStored(m_settings.get(), name);
  if (s.type != REG_MULTI_SZ) throw ERegistryException(invalidType(name));
  return s.value.toStringList();
}

bool TRegistry::PutData(const QString& name, const QVariant& data, int type) {
  if (!m_settings || m_readOnly) return false;
  const QString key = settingsName(name);
  const QString encoded = encode(data, type);
  return change([&](QSettings& s) { s.setValue(key, encoded); });
}

bool TRegistry::PutValues(const QList<TValue>& values) {
  if (!m_settings || m_readOnly) return false;
  QList<QPair<QString, QString>> encoded;
  for (const TValue& v : values) encoded.append({settingsName(v.Name), encode(v.Data, v.Type)});
  return change([&](QSettings& s) {
    for (const auto& [key, value] : encoded) s.setValue(key, value);
  });
}

// QSettings does not always see a disk that took only part of its file (QSaveFile's commit can
// succeed after a buffered write was refused), and a change it failed to write stays pending in
// its shared copy, to be written by whichever QSettings syncs next. So a change is made on a
// copy of the file in a temporary folder, read back, and only then put over the settings file
// through WriteWholeFile; the settings file is never written by QSettings, and when anything
// fails it stays as it was.
bool TRegistry::change(const std::function<void(QSettings&)>& apply) {
  m_lastError.clear();
  const QString path = m_settings->fileName();
  const QString group = m_settings->group();
  QString why;
  // A folder that cannot be made is said with the system's words; nothing is written then.
  const bool folder = MakeFolder(QFileInfo(path).absolutePath(), &why);
  QLockFile lock(path + QStringLiteral(".lock"));  // the one QSettings takes while it writes
  if (folder) lock.lock();
  const Earlier earlier = earlierFile(path);
  // The work folder has a fixed name beside the settings file and is used only under the lock:
  // what a change ended by a kill left there goes with the next change, or the next opening.
  const QString dir = workFolder(path);
  QDir(dir).removeRecursively();
  const QString work = dir + QStringLiteral("/work.conf");
  const auto removeWork = qScopeGuard([&] { QDir(dir).removeRecursively(); });
  QByteArray bytes;
  bool made = folder && QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
              (!earlier.existed || earlier.readable);
  if (made && earlier.existed) made = WriteWholeFile(work, {earlier.bytes}, &why, TFileAccess::OwnerOnly);
  if (made) {
    QSettings copy(work, QSettings::IniFormat);
    if (!group.isEmpty()) copy.beginGroup(group);
    apply(copy);
    copy.sync();
    if (!group.isEmpty()) copy.endGroup();
    made = copy.status() == QSettings::NoError && readsBackAs(work, copy);
    QFile written(work);
    made = made && written.open(QIODevice::ReadOnly);
    if (made) bytes = written.readAll();
  }
  if (made) made = WriteWholeFile(path, {bytes}, &why, TFileAccess::OwnerOnly);
  if (made && earlier.existed && bytes.size() == earlier.bytes.size()) {
    // QSettings reads a file again only when its size or time changed: within the same
    // millisecond the time is moved on, or this process would go on reading the earlier values.
    QFile written(path);
    if (QFileInfo(path).lastModified() == earlier.modified && written.open(QIODevice::ReadOnly))
      written.setFileTime(earlier.modified.addMSecs(1), QFileDevice::FileModificationTime);
  }
  lock.unlock();
  m_settings->sync();  // reads the settings file as it now is
  if (made) return true;
  m_lastError = QStringLiteral("The settings file '%1' was not written whole; the earlier file is kept").arg(path) +
                (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
  return false;
}

void TRegistry::PutDataOrRaise(const QString& name, const QVariant& data, int type) {
  if (!PutData(name, data, type)) throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void TRegistry::WriteString(const QString& name, const QString& value) { PutDataOrRaise(name, value, REG_SZ); }
void TRegistry::WriteExpandString(const QString& name, const QString& value) {
  PutDataOrRaise(name, value, REG_EXPAND_SZ);
}
void TRegistry::WriteInteger(const QString& name, int value) { PutDataOrRaise(name, value, REG_DWORD); }
void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
  PutDataOrRaise(name, value, REG_BINARY);
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!m_settings || m_readOnly || !ValueExists(name)) return false;
  const QString key = settingsName(name);
  return change([&](QSettings& s) { s.remove(key); });
}

}  // namespace sys
