#pragma once
// Registry values addressed by one text: a root name, "\" and the key path
// ("HKEY_CURRENT_USER\Software\Veltora\Quarvelon\Locales"). The store is the settings
// stand-in of platform/sys. Log lines go to AA_Log() (type 7, level 2) when a log tag is
// given.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "platform/sys/Registry.h"

struct TKeyStruct {
  sys::HKEY RootKey = 0;  // 0 when unknown
  QString KeyPath;
};

// Value kinds of WriteRegistryValue and TAA_Registry::WriteData.
enum : int { kindString = 1, kindExpandString = 2, kindInteger = 3, kindBinary = 4, kindMultiString = 5 };

sys::HKEY RootKeyFromName(const QString& name);  // exact standard name, else 0
TKeyStruct SplitKeyPath(const QString& keyText);
int RegDataTypeToValueType(int kind);  // sys::REG_SZ ... ; REG_NONE for other kinds

// Reads a string as text, an integer as int, binary data as "hex:0a,ff"; anything else (or
// no value) leaves value null. A missing key is opened as created.
void ReadRegistryValue(const QString& keyText, const QString& name, const QString& logTag, QVariant& value);
// Kinds 1 string, 3 integer, 4 binary (value holds a QByteArray), 5 multi-string; others
// write nothing. Failures are logged (with or without a log tag), never raised: the result tells
// whether it was written.
[[nodiscard]] bool WriteRegistryValue(const QString& keyText, const QString& name, const QVariant& value, const QString& logTag,
                        int kind);
// Polls (letting messages run, 1 ms apart) until the value's text equals expected or
// startTick (TickCountMs(); 0 = now) + timeoutMs has passed; a time-out of 0 reads once.
bool WaitRegistryValue(const QString& keyText, const QString& name, const QString& expected, qint64 startTick,
                       int timeoutMs);

class TAA_Registry : public sys::TRegistry {
 public:
  using sys::TRegistry::TRegistry;

  QString LogTag;  // when not blank, the routines using this object log their line

  void WriteLog(const QString& text);
  // Raises sys::ERegistryException "Failed to set data for '<name>'".
  void WriteData(const QString& name, const QVariant& data, int kind);
  // A missing value is written with the default first, then read. When the default cannot
  // be stored (a read-only store), the default is still the answer.
  int ReadIntegerDefault(const QString& name, int defaultValue);
  QString ReadStringDefault(const QString& name, const QString& defaultValue);
  // The bytes of a binary value; 0 and an empty array when there is none.
  qsizetype ReadBinaryStream(const QString& name, QByteArray& data);
  // The text (NUL-separated items) as a multi-string value.
  void WriteMultiString(const QString& name, const QString& text);
};
