#include "documents/core/kuRAFMerge.h"

#include <QFile>
#include <QtEndian>

#include <filesystem>
#include <limits>

#include "app/uTextOr.h"
#include "platform/report/ppArchive.h"
#include "platform/report/ppTypes.h"
#include "platform/sys/System.h"

namespace {

// Offsets and page numbers of an archive are int32.
constexpr qint64 kLargest = std::numeric_limits<qint32>::max();

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool MatchesAt(const QByteArray& pattern, const QByteArray& data, qsizetype at) {
  for (qsizetype k = 0; k < pattern.size(); ++k)
    if (AsciiLower(data[at + k]) != AsciiLower(pattern[k])) return false;
  return true;
}

ERAFMergeError CannotWrite(const QString& file, const QString& why) {
  return ERAFMergeError(TextOr("_MsgErr_RAF_Cant_Write", "Cannot write the merged file %1: %2").arg(file, why));
}

void Write(sys::TWholeFile& out, const QByteArray& bytes) {
  if (out.write(bytes) != bytes.size())
    throw CannotWrite(out.Path(), out.errorString());
}

ERAFMergeError NotAnArchive(const QString& name) {
  return ERAFMergeError(TextOr("_MsgErr_RAF_Not_Archive", "%1 is not a valid RAF file.").arg(name));
}

bool SameFile(const QString& a, const QString& b) {
  std::error_code ec;
  return std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                     std::filesystem::path(QFile::encodeName(b).toStdString()), ec) &&
         !ec;
}

}  // namespace

TkuRAFMerge::TkuRAFMerge(QObject* owner) : QObject(owner) {}

TkuRAFMerge::~TkuRAFMerge() = default;

qsizetype TkuRAFMerge::FindTextNoCase(const QByteArray& pattern, const QByteArray& data, qsizetype start) {
  if (pattern.isEmpty()) return -1;
  // Every page of a merge is searched whole: the first letter is looked for alone, in both cases.
  const char first = AsciiLower(pattern[0]);
  const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first;
  const char* d = data.constData();
  const qsizetype last = data.size() - pattern.size();
  for (qsizetype i = qMax<qsizetype>(start, 1) - 1; i <= last; ++i)
    if ((d[i] == first || d[i] == firstUpper) && MatchesAt(pattern, data, i)) return i + 1;
  return -1;
}

qsizetype TkuRAFMerge::FindTextBackward(const QByteArray& pattern, const QByteArray& data, qsizetype start) {
  if (pattern.isEmpty()) return -1;
  for (qsizetype i = qMin(start, data.size() - pattern.size() + 1) - 1; i >= 0; --i)
    if (MatchesAt(pattern, data, i)) return i + 1;
  return -1;
}

// Each kind identifier ("vtPage...", ended by a zero byte) follows its own "Text" property,
// a short string: that string is replaced and the page's length changes with it. The
// archive layer escapes the word in every other text, so only identifiers match.
QByteArray TkuRAFMerge::RenumberPageData(const QByteArray& data, int pageNo, int pageCount,
                                         const TppPageNumberTexts& texts) {
  static const QByteArray kKind("VTPAGE"), kText("TEXT\x06", 5);
  QByteArray out;
  out.reserve(data.size() + 16);
  qsizetype copy = 1;  // positions are 1-based, as the finders'
  for (qsizetype p = FindTextNoCase(kKind, data, 1); p > 0; p = FindTextNoCase(kKind, data, p + 12)) {
    const qsizetype zero = data.indexOf('\0', p - 1);
    const QByteArray identifier = data.mid(p - 1, (zero < 0 ? data.size() : zero) - (p - 1));
    const TppPageNumberKind kind = ppPageKindFromName(QString::fromLatin1(identifier));
    // Stored as the archive stores any text (UTF-8, escaped), within the 255 bytes of a short
    // string: a longer translation is cut before a whole character.
    QByteArray text = kind == TppPageNumberKind::pkNone
                          ? QByteArray(" ")
                          : ppEscapeShortString(ppPageNumberText(kind, pageNo, pageCount, texts).toUtf8());
    if (text.size() > 255) text = ppSplitEscaped(text).first();
    const qsizetype t = FindTextBackward(kText, data, p - 5);
    // A property already rewritten, or one whose text would run past the identifier, is not
    // this identifier's text: nothing changes.
    if (t < copy || t + 5 > data.size()) continue;
    const qsizetype next = t + 6 + quint8(data[t + 4]);
    if (next > p) continue;
    out += data.mid(copy - 1, t + 5 - copy);
    out += char(text.size());
    out += text;
    copy = next;
  }
  out += data.mid(copy - 1);
  return out;
}

int TkuRAFMerge::Merge() {
  try {
    m_max = int(SourceFiles.size()) + 90;
    m_position = 1;
    SetStatus(QStringLiteral("Reading file headers."));
    DoProgress();
    CheckDestination();
    ReadHeaders();
    m_max = 2 * int(SourceFiles.size()) + m_pageCount + 1;
    SetStatus(QStringLiteral("Formatting output file."));
    DoProgress();
    BuildPageList();
    SetStatus(QStringLiteral("Writing output file."));
    DoProgress();
    WriteOutput();
    if (DeleteSourceFiles) DeleteSources();
    SetStatus(QStringLiteral("Done."));
  } catch (...) {
    Clear();
    m_position = m_max;
    try {
      DoProgress();
    } catch (...) {
      // the merge's own error is the one to report
    }
    throw;
  }
  Clear();
  m_position = m_max;
  DoProgress();
  return m_pageCount;
}

void TkuRAFMerge::CheckDestination() const {
  if (DestinationFile.trimmed().isEmpty()) throw ERAFMergeError(
      TextOr("_MsgErr_RAF_No_Destination", "No file is named to hold the merged reports."));
  for (const QString& name : SourceFiles)
    if (!name.trimmed().isEmpty() && SameFile(name, DestinationFile))
      throw ERAFMergeError(
          TextOr("_MsgErr_RAF_Destination_Is_Source", "The merged file %1 cannot be one of the files merged into it.")
              .arg(DestinationFile));
}

// Opens every source and checks all of it: the header, the place of every page and every
// page's structure, so that no bad source is found once the destination is being written.
void TkuRAFMerge::ReadHeaders() {
  m_streams.clear();
  m_indexes.clear();
  m_pageCount = 0;
  m_totalSize = 0;
  for (const QString& name : SourceFiles) {
    if (name.trimmed().isEmpty()) continue;
    m_streams.push_back(std::make_unique<QFile>(name));
    QFile& f = *m_streams.back();
    if (!f.open(QIODevice::ReadOnly))
      throw ERAFMergeError(
          TextOr("_MsgErr_RAF_Cant_Open", "Cannot open the archive file %1: %2").arg(name, f.errorString()));
    m_totalSize += f.size();
    std::vector<TppArchiveEntry> entries;
    if (!ppReadArchiveIndex(f, entries)) throw NotAnArchive(name);
    for (const TppArchiveEntry& e : entries) {
      if (!f.seek(e.Offset)) throw NotAnArchive(name);
      const QByteArray data = f.read(e.Size);
      if (data.size() != e.Size || !ppIsPageData(data)) throw NotAnArchive(name);
    }
    if (m_pageCount + qint64(entries.size()) > kLargest / 8)
      throw ERAFMergeError(
          TextOr("_MsgErr_RAF_Too_Many_Pages", "The merged reports have too many pages for one archive file."));
    m_pageCount += int(entries.size());
    m_indexes.push_back(std::move(entries));
    Step();
  }
}

void TkuRAFMerge::BuildPageList() {
  m_pages.clear();
  m_pages.reserve(m_pageCount);
  qint64 pageNo = PageStart;
  qint64 offset = 0;
  for (size_t s = 0; s < m_indexes.size(); ++s) {
    const std::vector<TppArchiveEntry>& entries = m_indexes[s];
    for (size_t i = 0; i < entries.size(); ++i) {
      if (pageNo > kLargest || offset > kLargest)
        throw ERAFMergeError(
            TextOr("_MsgErr_RAF_Too_Large", "The merged reports are too large for one archive file."));
      m_pages.push_back({int(s), int(i) + 1, entries[i].Offset, entries[i].Size, int(pageNo++), offset});
      offset += entries[i].Size;
    }
    Step();
  }
}

void TkuRAFMerge::WriteOutput() {
  SetStatus(QStringLiteral("Opening output file."));
  DoProgress();
  // Written beside its final name: an existing destination stays until the new one is whole.
  sys::TWholeFile out(DestinationFile, sys::TFileAccess::AsUmask,
                     ScratchDestination ? sys::TFileDurability::Scratch : sys::TFileDurability::Durable);
  if (!out.Open())
    throw CannotWrite(DestinationFile, out.errorString());
  SetStatus(QStringLiteral("Writing header."));
  DoProgress();
  Write(out, Header());
  SetStatus(QStringLiteral("Writing pages."));
  DoProgress();
  if (RenumberPages) CopyPagesRenumbered(out);
  else
    CopyPages(out);
  QString why;
  if (!out.Commit(&why))
    throw CannotWrite(DestinationFile, why);
}

QByteArray TkuRAFMerge::ReadPage(const TRBPage& page) const {
  QFile& f = *m_streams[page.SourceIndex];
  QByteArray data;
  if (f.seek(page.SourceOffset)) data = f.read(page.Size);
  if (data.size() != page.Size)
    throw ERAFMergeError(
        TextOr("_MsgErr_RAF_Cant_Read", "Cannot read the archive file %1: %2").arg(f.fileName(), f.errorString()));
  return data;
}

void TkuRAFMerge::CopyPages(sys::TWholeFile& out) {
  for (const TRBPage& page : m_pages) {
    Write(out, ReadPage(page));
    Step();
  }
}

// The new texts change the pages' lengths: the header's offsets are written again at the end.
void TkuRAFMerge::CopyPagesRenumbered(sys::TWholeFile& out) {
  qint64 offset = 0;
  for (TRBPage& page : m_pages) {
    if (offset > kLargest) throw ERAFMergeError(
        TextOr("_MsgErr_RAF_Too_Large", "The merged reports are too large for one archive file."));
    const QByteArray data = RenumberPageData(ReadPage(page), page.PageNo, m_pageCount, PageNumberTexts);
    Write(out, data);
    page.Size = data.size();
    page.OutputOffset = offset;
    offset += page.Size;
    Step();
  }
  if (!out.seek(0)) throw CannotWrite(out.Path(), out.errorString());
  Write(out, Header());
}

// The header in one piece: its size, then each page's offset and number. Written at once, not
// field by field (the file is written unbuffered).
QByteArray TkuRAFMerge::Header() const {
  QByteArray header(4 + 8 * qsizetype(m_pages.size()), Qt::Uninitialized);
  char* at = header.data();
  qToLittleEndian(qint32(header.size()), at);
  for (const TRBPage& page : m_pages) {
    qToLittleEndian(qint32(page.OutputOffset), at += 4);
    qToLittleEndian(qint32(page.PageNo), at += 4);
  }
  return header;
}

void TkuRAFMerge::DeleteSources() {
  m_streams.clear();
  for (const QString& name : SourceFiles)
    if (!name.trimmed().isEmpty()) QFile::remove(name);
}

void TkuRAFMerge::Clear() {
  m_pages.clear();
  m_indexes.clear();
  m_streams.clear();
}

void TkuRAFMerge::SetStatus(const QString& status) { m_status = status; }

void TkuRAFMerge::Step() {
  ++m_position;
  DoProgress();
}

void TkuRAFMerge::DoProgress() {
  if (OnProgress) OnProgress(this);
}
