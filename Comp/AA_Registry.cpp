/*
 * Reads, writes and waits for registry values named by one text that joins a root name and a key
 * path. SplitKeyPath cuts that text, and the three free routines open the key on a registry object
 * of their own, choose the conversion by value type and close the key again. Reading and writing
 * finish with a log line: they set LogTag on that object first, because WriteLog drops the line
 * when the tag is blank. The TAA_Registry methods open no key themselves, so their caller has to
 * open one first.
 */
#include "Comp/AA_Registry.h"

#include <QThread>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"

using namespace sys;

// Compares the text with the name of each listed root. Case counts, so "hkey_current_user" gives
// 0, the value callers test for an unknown root.
HKEY RootKeyFromName(const QString& name) {
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA,
                    HKEY_CURRENT_CONFIG, HKEY_DYN_DATA})
    if (name == RootKeyName(root)) return root;
  return 0;
}

// A text without a backslash, or with one in first place, is taken whole as a path under
// HKEY_LOCAL_MACHINE. With a backslash further on, the part before it must be a root name:
// "HKEY_USERS\A\B" gives HKEY_USERS and "A\B", while "Software\A" gives root 0 and the text
// unchanged.
TKeyStruct SplitKeyPath(const QString& keyText) {
  const qsizetype slash = keyText.indexOf(QLatin1Char('\\'));
  if (slash <= 0) return {HKEY_LOCAL_MACHINE, keyText};
  const HKEY root = RootKeyFromName(keyText.left(slash));
  if (root == 0) return {0, keyText};
  return {root, keyText.mid(slash + 1)};
}

int RegDataTypeToValueType(int kind) {
  switch (kind) {
    case kindString: return REG_SZ;
    case kindExpandString: return REG_EXPAND_SZ;
    case kindInteger: return REG_DWORD;
    case kindBinary: return REG_BINARY;
    case kindMultiString: return REG_MULTI_SZ;
    default: return REG_NONE;
  }
}

namespace {
// The loop variable is unsigned so that bytes from 80 up keep two digits instead of turning
// negative. An empty array gives "hex:" alone.
QString hexText(const QByteArray& bytes) {
  QStringList parts;
  for (unsigned char b : bytes) parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
  return QStringLiteral("hex:") + parts.join(QLatin1Char(','));
}
}  // namespace

void ReadRegistryValue(const QString& keyText, const QString& name, const QString& logTag, QVariant& value) {
  // Cleared first, so an unknown root, a key that does not open or an unsupported type leaves the
  // caller a null value and not its old one.
  value = QVariant();
  const TKeyStruct key = SplitKeyPath(keyText);
  TAA_Registry reg(TRegistry::Access::All);
  // An unknown root reads nothing; the line is logged all the same.
  if (key.RootKey != 0) reg.RootKey = key.RootKey;
  if (key.RootKey != 0 && reg.OpenKey(key.KeyPath, true)) {
    switch (reg.GetDataType(name)) {
      case REG_SZ:
      case REG_EXPAND_SZ: value = reg.ReadString(name); break;
      case REG_DWORD: value = reg.ReadInteger(name); break;
      case REG_BINARY: value = hexText(reg.ReadBinaryData(name)); break;
      default: break;
    }
    reg.CloseKey();
  }
  reg.LogTag = logTag;
  reg.WriteLog(QStringLiteral("[Read][Key] ") + keyText + QStringLiteral(" [Name] ") + name + QStringLiteral(" [Value] ") +
               value.toString());
}

bool WriteRegistryValue(const QString& keyText, const QString& name, const QVariant& value, const QString& logTag,
                        int kind) {
  const TKeyStruct key = SplitKeyPath(keyText);
  TAA_Registry reg(TRegistry::Access::All);
  bool written = false;
  QString error;
  if (key.RootKey != 0) {
    reg.RootKey = key.RootKey;
    if (reg.OpenKey(key.KeyPath, true)) {
      // written is set after the store call on the same line, so an exception skips it and the
      // result stays false. The exception ends here: callers see false and the log gets the text.
      try {
        switch (kind) {
          case kindString: reg.WriteData(name, value.toString(), kind); written = true; break;
          case kindInteger: reg.WriteData(name, value.toInt(), kind); written = true; break;
          case kindBinary: reg.WriteData(name, value.toByteArray(), kind); written = true; break;
          case kindMultiString: reg.WriteMultiString(name, value.toString()); written = true; break;
          default: break;
        }
      } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
        if (!reg.LastError().isEmpty()) error += QStringLiteral(": ") + reg.LastError();
      }
      reg.CloseKey();
    }
  }
  reg.LogTag = logTag;
  // A binary value shows its first byte.
  const QString shown = kind == kindBinary ? (value.toByteArray().isEmpty()
                                                  ? QString()
                                                  : QString::number(quint8(value.toByteArray().at(0))))
                                           : value.toString();
  const QString line = QStringLiteral("[Write][Key] ") + keyText + QStringLiteral(" [Name] ") + name +
                       QStringLiteral(" [Value] ") + shown +
                       (error.isEmpty() ? QString() : QStringLiteral(" [Error] ") + error);
  // A value that was not stored is logged with or without a tag: most callers cannot say it.
  if (error.isEmpty())
    reg.WriteLog(line);
  else
    AA_Log().WriteMessage(line, 2, 1);
  return written;
}

// Compares as text: an integer 10 matches "10". A value of another type counts as an empty text,
// and a key that does not open matches nothing.
bool WaitRegistryValue(const QString& keyText, const QString& name, const QString& expected, qint64 startTick,
                       int timeoutMs) {
  const TKeyStruct key = SplitKeyPath(keyText);
  if (key.RootKey == 0) return false;
  // A caller may pass an earlier tick so that time already spent counts: start 1000 with a
  // time-out of 5000 gives up once the tick count is over 6000.
  const qint64 start = startTick == 0 ? TickCountMs() : startTick;
  bool matched = false;
  for (;;) {
    {
      // The object lives for one read, so no key is held open while ProcessMessages runs other
      // code.
      TRegistry reg(TRegistry::Access::Read);
      reg.RootKey = key.RootKey;
      if (reg.OpenKeyReadOnly(key.KeyPath)) {
        QString text;
        switch (reg.GetDataType(name)) {
          case REG_SZ:
          case REG_EXPAND_SZ: text = reg.ReadString(name); break;
          case REG_DWORD: text = QString::number(reg.ReadInteger(name)); break;
          default: break;
        }
        matched = text == expected;
        reg.CloseKey();
      }
    }
    ProcessMessages();
    QThread::msleep(1);
    // Tested after the read, so a deadline already past still gets one read, and a match found by
    // the last read still counts.
    if (matched || TickCountMs() > start + timeoutMs || IsApplicationTerminating()) break;
  }
  return matched;
}

void TAA_Registry::WriteLog(const QString& text) {
  if (!LogTag.trimmed().isEmpty()) AA_Log().WriteMessage(text, 7, 2);
}

void TAA_Registry::WriteData(const QString& name, const QVariant& data, int kind) {
  PutDataOrRaise(name, data, RegDataTypeToValueType(kind));
}

int TAA_Registry::ReadIntegerDefault(const QString& name, int defaultValue) {
  // The default is stored when the value is missing; PutData is not tried on an existing one.
  if (!ValueExists(name) && !PutData(name, defaultValue, REG_DWORD)) return defaultValue;
  return ReadInteger(name);
}

QString TAA_Registry::ReadStringDefault(const QString& name, const QString& defaultValue) {
  if (!ValueExists(name) && !PutData(name, defaultValue, REG_SZ)) return defaultValue;
  return ReadString(name);
}

qsizetype TAA_Registry::ReadBinaryStream(const QString& name, QByteArray& data) {
  // A result of 0 covers both a value that is not binary and a binary value without bytes.
  data.clear();
  if (GetDataType(name) != REG_BINARY) return 0;
  data = ReadBinaryData(name);
  return data.size();
}

void TAA_Registry::WriteMultiString(const QString& name, const QString& text) {
  QStringList items = text.split(QChar(u'\0'));
  // Drops the empty item that a closing NUL leaves: "a", NUL, "b", NUL gives "a" and "b". One is
  // dropped at most, and an empty text stays a single empty item.
  if (items.size() > 1 && items.last().isEmpty()) items.removeLast();
  PutDataOrRaise(name, items, REG_MULTI_SZ);
}
