#pragma once
// The report viewer (one page at zoom x 96 dpi) and the preview window around it.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/report/ppReport.h"

class QLabel;
class QWheelEvent;

enum class TppZoomSetting { zs100Percent, zsWholePage, zsPageWidth, zsPercentage };

class TppViewer : public QAbstractScrollArea {
 public:
  explicit TppViewer(QWidget* parent = nullptr);

  TppProducer* Report() const { return m_report; }
  void SetReport(TppProducer* report);
  // Lays the report out (or reads the archive) and shows its first page.
  bool RegenerateReport();
  void Reset();  // shows nothing until regenerated

  int AbsolutePageNo() const { return m_pageIndex + 1; }  // 1-based; 0 without pages
  int PageCount() const { return m_report ? m_report->AbsolutePageCount() : 0; }
  const TppPage* CurrentPage() const;
  void FirstPage() { GotoPage(1); }
  void PriorPage() { GotoPage(AbsolutePageNo() - 1); }
  void NextPage() { GotoPage(AbsolutePageNo() + 1); }
  void LastPage() { GotoPage(PageCount()); }
  void GotoPage(int absolutePageNo);  // out of range: nothing happens

  TppZoomSetting ZoomSetting() const { return m_zoomSetting; }
  void SetZoomSetting(TppZoomSetting setting);
  int ZoomPercentage() const;
  void SetZoomPercentage(int percent);

  // Prints through the producer's device (the printer when it previews); the report is laid
  // out again because printing flags may change what it shows. False with the report's
  // LastError; the caller tells the user (ppSayPrintFailure).
  [[nodiscard]] bool Print();

  // The command under a viewport point (topmost), null when none.
  TppDrawCommand* CommandAt(const QPoint& viewportPos) const;

  std::function<void(TppViewer*, TppDrawCommand*)> OnDrawCommandClick;
  std::function<void(TppViewer*)> OnPageChange;
  // Wheel turns go to the owner when it takes them (the page's wheel paging); without one the
  // viewer scrolls its page.
  std::function<void(TppViewer*, QWheelEvent*)> OnMouseWheel;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  double Scale() const;  // pixels per micrometre
  QSize PagePixels() const;
  QPoint PageOrigin() const;  // viewport position of the page's corner
  void UpdateScrollBars();
  void PageShown();

  QPointer<TppProducer> m_report;
  int m_pageIndex = -1;
  TppZoomSetting m_zoomSetting = TppZoomSetting::zs100Percent;
  int m_percent = 100;
  mutable QImage m_cache;
  mutable int m_cacheIndex = -1;
  mutable double m_cacheScale = 0;
};

// Preview window: not modal, deleted when closed; its producer hears of its creation and close.
class TppPreviewForm : public QWidget {
 public:
  explicit TppPreviewForm(TppProducer* producer);
  ~TppPreviewForm() override;
  TppViewer* Viewer() const { return m_viewer; }
  void DetachProducer();  // the producer is going away

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateStatus();
  QPointer<TppProducer> m_producer;
  TppViewer* m_viewer;
  QLabel* m_status;
};
