#pragma once
// Stand-in for the translation component: a table of named constants with their
// built-in (English) texts, and language files that translate those constants and
// the stored texts of forms. The current language is chosen by its numeric language
// identifier; the built-in language has DefaultLanguageID.
//
// Language file format (UTF-8, extension ".lng"):
//   [Language]            ID=<identifier>, Name=<display name>
//   [Constants]           <key>=<text>
//   [<form or module>]    <component>.<property>=<text>
// Lines starting with ";" are comments; in values "\n", "\r", "\t" and "\\" are escapes.
// Section and constant names are matched ignoring case. Blanks around a value are not part
// of it, and an empty value leaves the built-in (or stored) text in place. A file with a
// UTF-16 byte-order mark is read as UTF-16; one that is not valid UTF-8 is read in the
// Windows Western code page, with a line in the log.

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>

namespace i18n {

constexpr quint32 DefaultLanguageID = 1033;  // English (United States)

struct TConstantEntry {
  const char* Key;
  const char* Text;  // UTF-8
};

struct TLanguageInfo {
  quint32 ID = 0;
  QString Name;
  QString FileName;
};

class TLanguageManager {
 public:
  // The built-in constants; later calls replace the table.
  void SetDefaultConstants(const TConstantEntry* entries, int count);

  // Finds the language files matching mask in dir (no subfolders); returns how many
  // languages were added. Files without a valid [Language] ID are passed over.
  int ScanForLangFiles(const QString& dir, const QString& mask = QStringLiteral("*.lng"));
  const QList<TLanguageInfo>& Languages() const { return m_languages; }
  int IndexOfLanguageID(quint32 id) const;  // -1 when absent
  // The scanned language that speaks the locale's language (identifiers are Windows language
  // identifiers, whose low ten bits name the language): the one of the language's first country
  // (1036 for French) before another (3084, French of Canada); -1 when none does.
  int IndexOfLocale(const QLocale& locale) const;

  quint32 LanguageID() const { return m_currentId; }
  // Switches to a scanned language (or back to the built-in one with DefaultLanguageID)
  // and notifies the listeners; false when the language is unknown or its file unreadable.
  bool SetLanguageID(quint32 id);

  // Text of a constant in the current language, the built-in text when the language
  // lacks it; empty for an unknown key. Never throws.
  QString GetConstant(const QString& key) const;
  // Whether the key is in the built-in table.
  bool HasConstant(const QString& key) const;
  // Translated stored text of a form's property ("Component.Property"); null QString
  // when the current language has none, so callers keep their stored text.
  QString TranslateProperty(const QString& section, const QString& entry) const;

  // Called after every language switch (forms retranslate themselves).
  int AddLanguageChangeListener(std::function<void()> listener);
  void RemoveLanguageChangeListener(int handle);

 private:
  QHash<QString, QString> m_defaults;                      // lower-case key -> text
  QHash<QString, QString> m_constants;                     // current language
  QHash<QString, QHash<QString, QString>> m_properties;    // lower-case section -> entry -> text
  QList<TLanguageInfo> m_languages;
  quint32 m_currentId = DefaultLanguageID;
  // The file whose texts m_constants and m_properties hold, as it was when read: every form's
  // creation applies the language again, and an unchanged file is not read and parsed again.
  QString m_loadedFile;
  QByteArray m_loadedStamp;
  QHash<int, std::function<void()>> m_listeners;
  int m_nextHandle = 1;
};

// The process-wide instance.
TLanguageManager& LangManager();

// Where the layer's log lines go (the program's log); without one, to qWarning.
void SetLogSink(std::function<void(const QString&)> sink);

// The largest language file read: a real one is well under a megabyte, and reading a huge one
// would hold start-up for minutes. A larger file is refused as a damaged one is, with a log line.
constexpr qint64 MaxLangFileBytes = 4 * 1024 * 1024;

// Reads one language file; false when it cannot be read, is larger than MaxLangFileBytes or has
// no ID.
bool ReadLangFile(const QString& fileName, TLanguageInfo* info, QHash<QString, QString>* constants,
                  QHash<QString, QHash<QString, QString>>* properties);

}  // namespace i18n
