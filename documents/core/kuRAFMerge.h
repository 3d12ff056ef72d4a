#pragma once
// Joins report archive files (written by the report layer's archive device) into one archive,
// page after page in the order of SourceFiles, numbering the pages from PageStart. With
// RenumberPages, the page-number texts inside the pages are rewritten for the merged set
// ("Page 2 of 7"). Works on the archive's bytes: pages are copied, never laid out again.
//
// Nothing is lost on failure: every source is checked before the destination is touched, the
// destination is written beside its final name and takes it only when complete (an existing
// file stays as it was until then), and the sources are deleted only after that.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/report/ppTypes.h"

namespace sys {
class TWholeFile;
}

class QFile;
struct TppArchiveEntry;

// A source that is not a report archive (" is not a valid RAF file."), a file that cannot be
// read or written, a destination that is one of the sources, a merge too large for the format.
class ERAFMergeError : public std::runtime_error {
 public:
  explicit ERAFMergeError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};

// One page of the merged archive.
struct TRBPage {
  int SourceIndex = 0;     // index of its source stream (blank names have none)
  int SourcePageNo = 0;    // from 1 within its source
  qint64 SourceOffset = 0; // absolute position of its data in the source
  qint64 Size = 0;         // length of its data (of the rewritten data once renumbered)
  int PageNo = 0;          // its number in the merged archive
  qint64 OutputOffset = 0; // offset of its data in the merged archive, from the header's end
};
using TPageList = std::vector<TRBPage>;

class TkuRAFMerge : public QObject {
 public:
  explicit TkuRAFMerge(QObject* owner = nullptr);
  ~TkuRAFMerge() override;

  QStringList SourceFiles;  // in output order; blank names are skipped
  QString DestinationFile;  // replaced when it exists
  int PageStart = 1;
  bool RenumberPages = false;
  TppPageNumberTexts PageNumberTexts;  // the words of the rewritten texts, in the book's language
  bool DeleteSourceFiles = false;  // only after a successful merge
  bool ScratchDestination = false;  // a working file, read back and deleted: not forced to the disk
  std::function<void(TkuRAFMerge* sender)> OnProgress;

  // Runs the whole merge; the number of merged pages. Raises ERAFMergeError.
  int Merge();

  // Progress, read during OnProgress, with the sizes found so far.
  int ProgressMax() const { return m_max; }
  int ProgressPosition() const { return m_position; }
  const QString& ProgressStatus() const { return m_status; }
  int PageCount() const { return m_pageCount; }
  qint64 TotalSize() const { return m_totalSize; }  // bytes of the sources

  // 1-based positions, ASCII letters compared without regard to case, -1 when absent: the first
  // occurrence at or after start, and the nearest one that begins at or before start.
  static qsizetype FindTextNoCase(const QByteArray& pattern, const QByteArray& data, qsizetype start);
  static qsizetype FindTextBackward(const QByteArray& pattern, const QByteArray& data, qsizetype start);

  // A page's data with its page-number texts set for page pageNo of pageCount, in the texts' words.
  static QByteArray RenumberPageData(const QByteArray& data, int pageNo, int pageCount,
                                     const TppPageNumberTexts& texts = {});

 private:
  void ReadHeaders();
  void BuildPageList();
  void WriteOutput();
  void CopyPages(sys::TWholeFile& out);
  void CopyPagesRenumbered(sys::TWholeFile& out);
  void DeleteSources();
  void CheckDestination() const;
  QByteArray ReadPage(const TRBPage& page) const;
  QByteArray Header() const;
  void Clear();
  void SetStatus(const QString& status);
  void Step();
  void DoProgress();

  std::vector<std::unique_ptr<QFile>> m_streams;
  std::vector<std::vector<TppArchiveEntry>> m_indexes;  // the pages of each stream
  TPageList m_pages;
  int m_pageCount = 0;
  qint64 m_totalSize = 0;
  int m_max = 0;
  int m_position = 0;
  QString m_status;
};
