#pragma once
// Archive files: a header of int32 little-endian values, H = 4 + 8n, then for each page its
// data offset (from H) and its number, then the pages. A page is a streamed object:
// "TPF0", class "TppPage", name "", properties, 0, then each command (class, "", properties,
// 0, 0), then a final 0. The revision book's merge patches page-number texts in these bytes,
// so every short string is escaped (0x01 takes the next byte as it is) and never holds a
// bare byte below 0x20 nor the letters "vtpage"; only kind identifiers do.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <vector>

#include "platform/report/ppPage.h"

struct TppPropValue {
  enum Type : quint8 { vaInt32 = 4, vaString = 6, vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10 };
  Type ValueType = vaInt32;
  qint32 Int = 0;
  QString Str;       // short strings (unescaped) and identifiers
  QByteArray Bytes;  // binary values
  bool Bool() const { return ValueType == vaTrue; }
};

class TppPropWriter {
 public:
  explicit TppPropWriter(QByteArray& out) : m_out(out) {}
  void Integer(const char* name, qint32 value);
  void String(const char* name, const QString& value);  // escaped; "Text" values split past 255 bytes
  void Ident(const char* name, const QString& value);
  void Bool(const char* name, bool value);
  void Binary(const char* name, const QByteArray& value);
  void Color(const char* name, const QColor& value) { Integer(name, qint32(value.rgba())); }

 private:
  void Name(const char* name);
  QByteArray& m_out;
};

QByteArray ppEscapeShortString(const QByteArray& utf8);
QByteArray ppUnescapeShortString(const QByteArray& escaped);
// Pieces of at most 255 bytes, never cutting a UTF-8 sequence or an escape pair.
QList<QByteArray> ppSplitEscaped(const QByteArray& escaped);

QByteArray ppWritePageData(const TppPage& page);
// Unknown classes and properties are skipped; null with error set when the data is not a page.
std::unique_ptr<TppPage> ppReadPageData(const QByteArray& data, QString* error = nullptr);
// Whether ppReadPageData reads the data as a page, without making the page: a walk of its
// structure only (the check of every page of a merge).
bool ppIsPageData(const QByteArray& data);

// One page of an archive file as its header places it: where its data lies in the file and
// the number the header gives it.
struct TppArchiveEntry {
  qint64 Offset = 0;  // from the start of the file
  qint64 Size = 0;
  qint32 PageNo = 0;
};
// The pages of an archive file from its header: H = 4 + 8n at the start, page data inside the
// file, in order. False when the header does not describe such a file (truncated, offsets out
// of range); an archive of no page has H = 4 and no entry.
bool ppReadArchiveIndex(QIODevice& file, std::vector<TppArchiveEntry>& entries);

// A scratch archive is the program's own working file: written whole, not forced to the disk.
[[nodiscard]] bool ppWriteArchive(const QString& fileName, const TppPageList& pages, QString* error = nullptr,
                                  bool scratch = false);
bool ppReadArchive(const QString& fileName, TppPageList& pages, QString* error = nullptr);

// An archive file whose pages are read one at a time, each when it is asked for.
class TppArchiveFile {
 public:
  // Opens the file and reads its header; false with error when it cannot be read or is no archive.
  bool Open(const QString& fileName, QString* error = nullptr);
  size_t Count() const { return m_entries.size(); }
  // Page index (from 0), with the number the header gives it; null with error when it is damaged.
  std::unique_ptr<TppPage> Page(size_t index, QString* error = nullptr);

 private:
  QString NotAnArchive() const;
  QFile m_file;
  std::vector<TppArchiveEntry> m_entries;
};
