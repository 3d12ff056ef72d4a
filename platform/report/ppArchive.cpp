/*
 * Turns report pages into tagged byte streams and back, and packs such streams behind an index of
 * offsets and page numbers. Writing goes from ppWriteArchive through ppWritePageData and
 * TppPropWriter; reading goes from TppArchiveFile::Open, which loads the index, to Page, which
 * cuts out one stream and hands it to ppReadPageData. Reader and Walker follow the same grammar,
 * one building values and the other only moving a position, so a change to the format has to be
 * made in both and in the writer. Page numbers travel in the index, not in the page stream.
 */
#include "platform/report/ppArchive.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#include "platform/sys/System.h"

namespace {
constexpr char kEscape = 0x01;

void PutInt32(QByteArray& out, qint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}
// The length goes into one byte, so s must hold at most 255 bytes. An empty s writes a single 0,
// which the readers take as the end of a list.
void PutShort(QByteArray& out, const QByteArray& s) {
  out.append(char(quint8(s.size())));
  out.append(s);
}
// True for ASCII too; only continuation bytes (10xxxxxx) give false. In the pair C3 A9, C3 is a
// lead and A9 is not, since A9 & C0 = 80.
bool IsUtf8Lead(char c) { return (quint8(c) & 0xC0) != 0x80; }

// Reads forward with a sticky failure: after a read past the end, further reads give 0 or empty,
// so callers may check Ok() once at the end. It keeps a reference, so the byte array must outlive
// it.
class Reader {
 public:
  explicit Reader(const QByteArray& d) : m_d(d) {}
  bool Ok() const { return m_ok; }
  bool AtEnd() const { return m_pos >= m_d.size(); }
  quint8 Byte() {
    if (m_pos >= m_d.size()) return Fail(), 0;
    return quint8(m_d[m_pos++]);
  }
  quint8 Peek() const { return m_pos < m_d.size() ? quint8(m_d[m_pos]) : 0; }
  QByteArray Bytes(qint64 n) {
    if (n < 0 || m_pos + n > m_d.size()) return Fail(), QByteArray();
    QByteArray r = m_d.mid(m_pos, n);
    m_pos += n;
    return r;
  }
  QByteArray Short() { return Bytes(Byte()); }
  qint32 Int32() {
    const QByteArray b = Bytes(4);
    return b.size() == 4 ? qFromLittleEndian<qint32>(b.constData()) : 0;
  }
  // Jumping to the end makes the loops that read names or classes see an empty string and stop.
  void Fail() {
    m_ok = false;
    m_pos = m_d.size();
  }

 private:
  const QByteArray& m_d;
  qint64 m_pos = 0;
  bool m_ok = true;
};

struct RawProp {
  QString Name;
  TppPropValue Value;
  QByteArray Escaped;  // short strings before unescaping
};

// Reads properties up to their terminating 0; consecutive "Text" strings are joined.
std::vector<RawProp> ReadProps(Reader& r) {
  std::vector<RawProp> props;
  while (r.Ok()) {
    const QByteArray name = r.Short();
    if (name.isEmpty()) break;
    RawProp p;
    p.Name = QString::fromLatin1(name);
    const quint8 type = r.Byte();
    p.Value.ValueType = TppPropValue::Type(type);
    switch (type) {
      case TppPropValue::vaInt32: p.Value.Int = r.Int32(); break;
      case TppPropValue::vaString: p.Escaped = r.Short(); break;
      case TppPropValue::vaIdent: p.Value.Str = QString::fromLatin1(r.Short()); break;
      case TppPropValue::vaFalse:
      case TppPropValue::vaTrue: break;
      case TppPropValue::vaBinary: {
        // The count is of hex digits, not of decoded bytes; a negative one fails in Bytes.
        const qint32 n = r.Int32();
        p.Value.Bytes = QByteArray::fromHex(r.Bytes(n));
        break;
      }
      // The size of an unknown type's value is not known, so nothing after it could be located;
      // the whole read fails.
      default: r.Fail(); return props;
    }
    // Only neighbours are joined, undoing the split made by TppPropWriter::String. Another
    // repeated name stays as separate entries.
    if (type == TppPropValue::vaString && !props.empty() && props.back().Name == p.Name &&
        props.back().Value.ValueType == TppPropValue::vaString && p.Name == QLatin1String("Text")) {
      props.back().Escaped += p.Escaped;
      continue;
    }
    props.push_back(std::move(p));
  }
  // Decoding waits until the pieces are joined, so an escape pair or UTF-8 sequence lying across
  // two pieces still comes out whole.
  for (RawProp& p : props)
    if (p.Value.ValueType == TppPropValue::vaString) p.Value.Str = QString::fromUtf8(ppUnescapeShortString(p.Escaped));
  return props;
}

// Skips an object's children (each: class, name, properties, children) up to the closing 0.
void SkipChildren(Reader& r) {
  while (r.Ok()) {
    // Peek also gives 0 at the end of the data; Byte then fails there, so a missing closing 0
    // counts as damage and not as an empty list.
    if (r.Peek() == 0) {
      r.Byte();
      return;
    }
    r.Short();
    r.Short();
    ReadProps(r);
    SkipChildren(r);
  }
}
}  // namespace

namespace {
// The same structure as ReadProps and SkipChildren read, walked over positions only.
class Walker {
 public:
  explicit Walker(const QByteArray& d) : m_d(d.constData()), m_size(d.size()) {}
  bool Ok() const { return m_ok; }
  quint8 Byte() {
    if (m_pos >= m_size) return Fail(), 0;
    return quint8(m_d[m_pos++]);
  }
  quint8 Peek() const { return m_pos < m_size ? quint8(m_d[m_pos]) : 0; }
  // The length of the skipped short string, 0 once failed.
  qint64 SkipShort() { return Skip(Byte()); }
  qint64 Skip(qint64 n) {
    if (!m_ok || n < 0 || m_pos + n > m_size) return Fail(), 0;
    m_pos += n;
    return n;
  }
  qint32 Int32() {
    if (!m_ok || m_pos + 4 > m_size) return Fail(), 0;
    const qint32 v = qFromLittleEndian<qint32>(m_d + m_pos);
    m_pos += 4;
    return v;
  }
  // The text starts one byte after the length, hence m_pos + 1. Comparing the length first keeps
  // memcmp inside the data; as a failed skip gives 0, n must be above 0.
  bool ShortIs(const char* text, qint64 n) {
    const qint64 at = m_pos + 1;
    return SkipShort() == n && std::memcmp(m_d + at, text, size_t(n)) == 0;
  }
  void Fail() {
    m_ok = false;
    m_pos = m_size;
  }
  void Props() {
    while (m_ok) {
      if (SkipShort() == 0) return;
      switch (Byte()) {
        case TppPropValue::vaInt32: Int32(); break;
        case TppPropValue::vaString:
        case TppPropValue::vaIdent: SkipShort(); break;
        case TppPropValue::vaFalse:
        case TppPropValue::vaTrue: break;
        case TppPropValue::vaBinary: Skip(Int32()); break;
        default: Fail(); return;
      }
    }
  }
  void Children() {
    while (m_ok) {
      if (Peek() == 0) {
        Byte();
        return;
      }
      SkipShort();
      SkipShort();
      Props();
      Children();
    }
  }

 private:
  const char* m_d;
  qint64 m_size;
  qint64 m_pos = 0;
  bool m_ok = true;
};
}  // namespace

bool ppIsPageData(const QByteArray& data) {
  Walker w(data);
  if (data.size() < 4 || std::memcmp(data.constData(), "TPF0", 4) != 0) return false;
  w.Skip(4);
  if (!w.ShortIs("TppPage", 7)) return false;
  w.SkipShort();
  w.Props();
  while (w.Ok()) {
    // A failed skip also gives 0 and leaves the loop here; the final Ok() tells it from the real
    // closing 0.
    if (w.SkipShort() == 0) break;
    w.SkipShort();
    w.Props();
    w.Children();
  }
  return w.Ok();
}

QByteArray ppEscapeShortString(const QByteArray& s) {
  QByteArray out;
  out.reserve(s.size() + 8);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // The escape byte 0x01 is itself below 0x20, so it is doubled, and unescaping stays
    // unambiguous.
    const bool control = quint8(c) < 0x20;
    // The last letter of "vtpage" is escaped so that only kind identifiers hold the word.
    const bool breaksWord = (c == 'e' || c == 'E') && i >= 5 &&
                            s.mid(i - 5, 5).compare(QByteArrayLiteral("vtpag"), Qt::CaseInsensitive) == 0;
    // "vtpage" becomes "vtpag", 0x01, "e": seven bytes in which the word no longer appears
    // unbroken.
    if (control || breaksWord) out.append(kEscape);
    out.append(c);
  }
  return out;
}

QByteArray ppUnescapeShortString(const QByteArray& s) {
  QByteArray out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // The byte after an escape is copied untested, so a doubled 0x01 yields one. An escape that is
    // the last byte has nothing to protect and is kept.
    if (s[i] == kEscape && i + 1 < s.size()) ++i;
    out.append(s[i]);
  }
  return out;
}

QList<QByteArray> ppSplitEscaped(const QByteArray& s) {
  QList<QByteArray> parts;
  QByteArray cur;
  qsizetype i = 0;
  while (i < s.size()) {
    // n is the size of the next unit that must stay together: an escape pair, or a lead byte with
    // its continuation bytes.
    qsizetype n = 1;
    if (s[i] == kEscape && i + 1 < s.size()) n = 2;
    else
      while (i + n < s.size() && !IsUtf8Lead(s[i + n])) ++n;
    // With 254 bytes gathered, an escape pair would make 256, so the piece closes at 254 and the
    // pair opens the next one.
    if (cur.size() + n > 255) {
      parts.append(cur);
      cur.clear();
    }
    cur.append(s.mid(i, n));
    i += n;
  }
  // Empty input still gives one empty piece, which lets TppPropWriter::String use parts[0] and
  // write an empty value.
  if (!cur.isEmpty() || parts.isEmpty()) parts.append(cur);
  return parts;
}

void TppPropWriter::Name(const char* name) { PutShort(m_out, QByteArray(name)); }

void TppPropWriter::Integer(const char* name, qint32 value) {
  Name(name);
  m_out.append(char(TppPropValue::vaInt32));
  PutInt32(m_out, value);
}

void TppPropWriter::String(const char* name, const QString& value) {
  const QList<QByteArray> parts = ppSplitEscaped(ppEscapeShortString(value.toUtf8()));
  // ReadProps joins only "Text", so under other names just the first piece is written and the
  // value ends there.
  const bool splittable = qstrcmp(name, "Text") == 0;
  for (qsizetype i = 0; i < (splittable ? parts.size() : 1); ++i) {
    Name(name);
    m_out.append(char(TppPropValue::vaString));
    PutShort(m_out, parts[i]);
  }
}

void TppPropWriter::Ident(const char* name, const QString& value) {
  Name(name);
  m_out.append(char(TppPropValue::vaIdent));
  PutShort(m_out, value.toLatin1().left(255));
}

void TppPropWriter::Bool(const char* name, bool value) {
  Name(name);
  // The type byte is the value itself; no data follows it.
  m_out.append(char(value ? TppPropValue::vaTrue : TppPropValue::vaFalse));
}

void TppPropWriter::Binary(const char* name, const QByteArray& value) {
  Name(name);
  m_out.append(char(TppPropValue::vaBinary));
  // Hex digits keep control bytes out of the stream without escaping. The bytes 01 AB 20 are
  // written as the count 6 and "01AB20".
  const QByteArray hex = value.toHex().toUpper();
  PutInt32(m_out, qint32(hex.size()));
  m_out.append(hex);
}

QByteArray ppWritePageData(const TppPage& page) {
  QByteArray out("TPF0");
  PutShort(out, "TppPage");
  PutShort(out, "");
  TppPropWriter w(out);
  w.String("PaperName", page.PaperName);
  w.Integer("PaperWidth", page.PaperWidth);
  w.Integer("PaperHeight", page.PaperHeight);
  w.Bool("Landscape", page.Landscape);
  out.append('\0');
  for (const auto& cmd : page.Commands) {
    PutShort(out, cmd->ClassName().toLatin1());
    PutShort(out, "");
    cmd->WriteProperties(w);
    // The first 0 ends the command's properties, the second its empty list of children, which
    // SkipChildren consumes on reading.
    out.append('\0');
    out.append('\0');
  }
  out.append('\0');
  return out;
}

std::unique_ptr<TppPage> ppReadPageData(const QByteArray& data, QString* error) {
  auto fail = [&](const QString& e) {
    if (error) *error = e;
    return std::unique_ptr<TppPage>();
  };
  Reader r(data);
  if (r.Bytes(4) != "TPF0" || r.Short() != "TppPage") return fail(QStringLiteral("The data is not a report page."));
  r.Short();
  auto page = std::make_unique<TppPage>();
  for (const RawProp& p : ReadProps(r)) {
    if (p.Name == QLatin1String("PaperName")) page->PaperName = p.Value.Str;
    else if (p.Name == QLatin1String("PaperWidth")) page->PaperWidth = p.Value.Int;
    else if (p.Name == QLatin1String("PaperHeight")) page->PaperHeight = p.Value.Int;
    else if (p.Name == QLatin1String("Landscape")) page->Landscape = p.Value.Bool();
  }
  while (r.Ok()) {
    const QByteArray cls = r.Short();
    if (cls.isEmpty()) break;
    r.Short();
    // The properties are read before the class is looked up, so an unknown class still leaves the
    // reader at its children and the next command is found.
    const std::vector<RawProp> props = ReadProps(r);
    std::unique_ptr<TppDrawCommand> cmd = TppRegistry::CreateCommand(QString::fromLatin1(cls));
    if (cmd) {
      for (const RawProp& p : props) cmd->ReadProperty(p.Name, p.Value);
      page->Add(std::move(cmd));
    }
    SkipChildren(r);
  }
  // One check covers all the reads above; a page filled only in part is dropped.
  if (!r.Ok()) return fail(QStringLiteral("The report page is truncated or damaged."));
  return page;
}

bool ppWriteArchive(const QString& fileName, const TppPageList& pages, QString* error, bool scratch) {
  QByteArray header, body;
  PutInt32(header, qint32(4 + 8 * pages.size()));
  int number = 0;
  for (const auto& page : pages) {
    // The offset is taken before the page is appended. For two pages, the first of 300 bytes, H is
    // 20 and the offsets are 0 and 300, so the second starts at file position 320.
    PutInt32(header, qint32(body.size()));
    // A page without a number of its own gets its position, counted from 1.
    PutInt32(header, page->AbsolutePageNo > 0 ? page->AbsolutePageNo : number + 1);
    body += ppWritePageData(*page);
    ++number;
  }
  QString why;
  if (!sys::WriteWholeFile(fileName, {header, body}, &why, sys::TFileAccess::AsUmask,
                           scratch ? sys::TFileDurability::Scratch : sys::TFileDurability::Durable)) {
    if (error) *error = QStringLiteral("Cannot write the archive file %1: %2").arg(fileName, why);
    return false;
  }
  return true;
}

bool ppReadArchiveIndex(QIODevice& file, std::vector<TppArchiveEntry>& entries) {
  entries.clear();
  const qint64 size = file.size();
  if (size < 4 || !file.seek(0)) return false;
  const QByteArray first = file.read(4);
  if (first.size() != 4) return false;
  const qint32 h = qFromLittleEndian<qint32>(first.constData());
  if (h < 4 || h > size || (h - 4) % 8 != 0) return false;
  const QByteArray header = first + file.read(h - 4);
  if (header.size() != h) return false;
  const int count = (h - 4) / 8;
  entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    const qint32 offset = qFromLittleEndian<qint32>(header.constData() + 4 + 8 * i);
    const qint32 number = qFromLittleEndian<qint32>(header.constData() + 8 + 8 * i);
    const qint64 start = h + qint64(offset);
    // A page ends where the next one starts, and the last at the end of the file. Entry i has its
    // offset at 4 + 8i and its number at 8 + 8i, so the next offset is at 12 + 8i.
    const qint64 end = i + 1 < count ? h + qint64(qFromLittleEndian<qint32>(header.constData() + 12 + 8 * i)) : size;
    // Start beyond end means the offsets go backwards; equal values pass and give an entry of size
    // 0, which Page later rejects.
    if (offset < 0 || start > end || end > size) {
      entries.clear();
      return false;
    }
    entries.push_back({start, end - start, number});
  }
  return true;
}

bool ppReadArchive(const QString& fileName, TppPageList& pages, QString* error) {
  pages.clear();
  TppArchiveFile file;
  if (!file.Open(fileName, error)) return false;
  for (size_t i = 0; i < file.Count(); ++i) {
    // One unreadable page empties the whole list, so a caller never gets part of an archive.
    std::unique_ptr<TppPage> page = file.Page(i, error);
    if (!page) {
      pages.clear();
      return false;
    }
    pages.push_back(std::move(page));
  }
  return true;
}

QString TppArchiveFile::NotAnArchive() const { return m_file.fileName() + QStringLiteral(" is not a valid RAF file."); }

bool TppArchiveFile::Open(const QString& fileName, QString* error) {
  // QFile must be closed before its name changes; this lets one object open several archives in
  // turn.
  m_file.close();
  m_entries.clear();
  m_file.setFileName(fileName);
  if (!m_file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot open the archive file %1: %2").arg(fileName, m_file.errorString());
    return false;
  }
  if (ppReadArchiveIndex(m_file, m_entries)) return true;
  if (error) *error = NotAnArchive();
  return false;
}

std::unique_ptr<TppPage> TppArchiveFile::Page(size_t index, QString* error) {
  std::unique_ptr<TppPage> page;
  if (index < m_entries.size() && m_file.seek(m_entries[index].Offset)) {
    const QByteArray data = m_file.read(m_entries[index].Size);
    // A short read leaves page null, so it is reported like a damaged page, with the same message.
    if (data.size() == m_entries[index].Size) page = ppReadPageData(data);
  }
  if (!page) {
    if (error) *error = NotAnArchive();
    return page;
  }
  page->AbsolutePageNo = m_entries[index].PageNo;
  return page;
}
