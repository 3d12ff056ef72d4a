#pragma once
// Devices replay pages: PDF (QPdfWriter) and archive file. The printer and the screen are the
// report layer's user interface (platform/report/ui).

#include <QPageLayout>
#include <QString>

#include <functional>

#include "platform/report/ppPage.h"

class QPagedPaintDevice;

class TppDevice {
 public:
  virtual ~TppDevice() = default;
  // False with LastError on failure or when OnProgress asked to stop.
  [[nodiscard]] virtual bool Print(const TppPageList& pages) = 0;
  QString LastError;
  bool Scratch = false;      // its file is a working file of the program's (sys::TFileDurability)
  bool Cancelled = false;    // the last print stopped at OnProgress's request
  QString LastFile;          // the file a failed print could not write; empty: none
  QString LastWhy;           // the system's words for it ("No space left on device")
  qint64 LastFileBytes = 0;  // what that file would have held
  std::function<bool(int done, int count)> OnProgress;  // false cancels

 protected:
  bool Progress(int done, int count) { return !OnProgress || OnProgress(done, count); }
  // The page at an index, from 0; null (LastError said) when it cannot be had.
  using TPageAt = std::function<const TppPage*(size_t index)>;
  bool PaintPages(QPagedPaintDevice& device, const TppDrawContext& context, const TppPageList& pages,
                  const std::function<void()>& cancel);
  bool PaintPages(QPagedPaintDevice& device, const TppDrawContext& context, size_t count, const TPageAt& pageAt,
                  const std::function<void()>& cancel);
};

class TppPDFDevice : public TppDevice {
 public:
  bool Print(const TppPageList& pages) override;
  // The pages of an archive file, each read just before it is painted and let go after it: the
  // memory a book takes stays that of one page, however many pages it has. Nothing is written
  // when a page cannot be read.
  [[nodiscard]] bool PrintArchive(const QString& archiveFile, int* pageCount = nullptr);
  QString FileName;
  QString Title;
  int Resolution = 600;
  bool ScaleImages = true;

 private:
  bool Write(size_t count, const TPageAt& pageAt);
};

class TppArchiveDevice : public TppDevice {
 public:
  bool Print(const TppPageList& pages) override;
  QString FileName;
};

// The page layout of a page: its paper (A4 and A3 by their names), orientation, no margins.
QPageLayout ppPageLayout(const TppPage& page);
