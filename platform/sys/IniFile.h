#pragma once
// An INI file read and written with the profile rules of the original platform: section
// and key names compare case-insensitively, names and values are read trimmed (the blanks
// around "=" belong to neither), CR LF and LF line ends are both read, and every write goes to the file at
// once (lines are written with CR LF). A missing file reads as empty. A file the writer makes is
// its owner's only (it may hold a password); one it replaces keeps its owner and mode.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace sys {

class EIniFileException : public std::runtime_error {
 public:
  explicit EIniFileException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName) : m_fileName(fileName) {}
  virtual ~TIniFile() = default;

  const QString& FileName() const { return m_fileName; }
  // False, with why in the system's words, when the file exists but cannot be read: it then
  // reads as empty, and every write is refused rather than put a file of one key in its place.
  bool Readable(QString* why = nullptr) const;

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  // Writes raise EIniFileException when the file cannot be written, or when a name or value
  // holds a line break (or a section "]", a key "="), which would change other entries.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  void ReadSection(const QString& section, QStringList& keys) const;  // key names, file order
  void ReadSections(QStringList& sections) const;
  void ReadSectionValues(const QString& section, QStringList& lines) const;  // "key=value"
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  void UpdateFile() {}  // writes are never held back

 private:
  QStringList readLines() const;
  QStringList readLinesToChange() const;
  void writeLines(const QStringList& lines);

  QString m_fileName;
};

}  // namespace sys
