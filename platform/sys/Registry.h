#pragma once
// The registry of the program's settings, kept in QSettings (organisation "Veltora",
// application "Quarvelon"). A key text "Software\Veltora\Quarvelon\Locales" under the
// current user is the group "Locales" of the user's settings file; other keys of the
// current user keep their whole path as group; the other roots live in the system-wide
// settings file, under a group named after the root (not writable for ordinary users,
// as on the original platform).
//
// Values keep their kind in the file: plain text for strings, and "dword:", "hex:",
// "expand:", "multi:" prefixes for the others (a string that starts with one of those is
// stored with a "str:" prefix), so a value reads back with the kind it was written with.

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class QSettings;

namespace sys {

using HKEY = quintptr;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
constexpr HKEY HKEY_DYN_DATA = 0x80000006;

// Value types as the system numbers them.
constexpr int REG_NONE = 0;
constexpr int REG_SZ = 1;
constexpr int REG_EXPAND_SZ = 2;
constexpr int REG_BINARY = 3;
constexpr int REG_DWORD = 4;
constexpr int REG_MULTI_SZ = 7;

class ERegistryException : public std::runtime_error {
 public:
  explicit ERegistryException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The root's standard name ("HKEY_CURRENT_USER"), empty for an unknown root.
QString RootKeyName(HKEY root);

class TRegistry {
 public:
  enum class Access { Read, All };
  explicit TRegistry(Access access = Access::All);
  virtual ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;
  const QString& CurrentPath() const { return m_currentPath; }

  // Keys exist once they hold a value: opening a missing key succeeds with canCreate, and
  // the key appears on the first write.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  bool KeyExists(const QString& key);

  bool ValueExists(const QString& name) const;
  int GetDataType(const QString& name) const;  // REG_NONE when absent
  int GetDataSize(const QString& name) const;  // -1 when absent; bytes as the system counts them

  // Typed reads raise ERegistryException for a missing value or one of another kind.
  QString ReadString(const QString& name) const;
  int ReadInteger(const QString& name) const;
  QByteArray ReadBinaryData(const QString& name) const;
  QStringList ReadMultiString(const QString& name) const;

  // The raw write: false when the key is not open for writing or the file cannot be written
  // whole; the earlier file is then kept and LastError() tells why.
  [[nodiscard]] bool PutData(const QString& name, const QVariant& data, int type);
  // Values that must agree, written as one change of the file: all of them or none.
  struct TValue {
    QString Name;
    QVariant Data;
    int Type = REG_SZ;
  };
  [[nodiscard]] bool PutValues(const QList<TValue>& values);
  // Typed writes raise ERegistryException "Failed to set data for '<name>'".
  void WriteString(const QString& name, const QString& value);
  void WriteExpandString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int value);
  void WriteBinaryData(const QString& name, const QByteArray& value);

  bool DeleteValue(const QString& name);

  // Why the last write or deletion failed (the file, in English, for the log); empty after one
  // that succeeded.
  const QString& LastError() const { return m_lastError; }

 protected:
  void PutDataOrRaise(const QString& name, const QVariant& data, int type);

 private:
  bool open(const QString& key, bool canCreate, bool readOnly);
  bool change(const std::function<void(QSettings&)>& apply);

  Access m_access;
  bool m_readOnly = true;
  QString m_currentPath;
  QString m_lastError;
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace sys
