/*
 * Shows a producer's pages one at a time, with zoom, scrolling and clicks on drawn commands, and
 * wraps that view in a preview window with a toolbar and a status line. The viewer owns no pages:
 * it holds an index into the producer's list, where -1 means no page, and one rendered image of
 * the current page. Changes of page or zoom update the scroll bars and ask for a repaint, and
 * paintEvent renders again only when the index or the scale differs. The window must be detached
 * before its producer is destroyed.
 */
#include "platform/report/ui/ppViewer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

TppViewer::TppViewer(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(30);
  horizontalScrollBar()->setSingleStep(30);
}

void TppViewer::SetReport(TppProducer* report) {
  m_report = report;
  Reset();
}

// Ends on the first page, or on none when the layout fails or yields no pages. OnPageChange is
// called in both cases, so the owner can refresh its display.
bool TppViewer::RegenerateReport() {
  if (!m_report) return false;
  const bool ok = m_report->GeneratePages();
  // The index may stay 0 while the page behind it is new, so the index alone would not reveal a
  // stale image.
  m_cacheIndex = -1;
  m_pageIndex = ok && m_report->AbsolutePageCount() > 0 ? 0 : -1;
  PageShown();
  return ok;
}

// Drops the page and its image without calling OnPageChange.
void TppViewer::Reset() {
  m_pageIndex = -1;
  m_cacheIndex = -1;
  m_cache = QImage();
  UpdateScrollBars();
  viewport()->update();
}

// Checks the index against the present page count, since the producer can lay out again by itself.
// The page still belongs to the producer, so the pointer should not be kept across a new layout.
const TppPage* TppViewer::CurrentPage() const {
  if (!m_report || m_pageIndex < 0 || m_pageIndex >= m_report->AbsolutePageCount()) return nullptr;
  return m_report->Pages()[m_pageIndex].get();
}

// Takes a number counted from 1. A number out of range, or that of the current page, is ignored
// and does not call OnPageChange.
void TppViewer::GotoPage(int no) {
  if (no < 1 || no > PageCount() || no == AbsolutePageNo()) return;
  m_pageIndex = no - 1;
  PageShown();
}

void TppViewer::PageShown() {
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  viewport()->update();
  if (OnPageChange) OnPageChange(this);
}

void TppViewer::SetZoomSetting(TppZoomSetting s) {
  m_zoomSetting = s;
  if (s == TppZoomSetting::zs100Percent) m_percent = 100;
  UpdateScrollBars();
  viewport()->update();
}

void TppViewer::SetZoomPercentage(int percent) {
  // Limits the zoom to 10 to 800 percent, which also bounds the size of the rendered image.
  m_percent = std::clamp(percent, 10, 800);
  m_zoomSetting = TppZoomSetting::zsPercentage;
  UpdateScrollBars();
  viewport()->update();
}

int TppViewer::ZoomPercentage() const { return qRound(Scale() * ppMicronsPerInch / ppScreenDpi * 100); }

// Gives viewport pixels per micrometre. Whole page takes the tighter side: A4 (210000 by 297000)
// in a viewport of 820 by 614 gives the smaller of 800 / 210000 and 594 / 297000, which is 0.002,
// or about 53 percent. The 20 pixels are the margins of 10 that PageOrigin leaves on both sides.
double TppViewer::Scale() const {
  const TppPage* page = CurrentPage();
  const double at100 = double(ppScreenDpi) / ppMicronsPerInch;
  // Without a page there is no paper to fit, so the last percentage is used whatever the setting.
  if (!page) return at100 * m_percent / 100;
  const QSize vp = viewport()->size();
  switch (m_zoomSetting) {
    case TppZoomSetting::zsWholePage:
      return std::min(double(vp.width() - 20) / page->PaperWidth, double(vp.height() - 20) / page->PaperHeight);
    case TppZoomSetting::zsPageWidth: return double(vp.width() - 20) / page->PaperWidth;
    case TppZoomSetting::zs100Percent: return at100;
    case TppZoomSetting::zsPercentage: break;
  }
  return at100 * m_percent / 100;
}

QSize TppViewer::PagePixels() const {
  const TppPage* page = CurrentPage();
  if (!page) return {};
  // Rounds up so that a last, partly covered pixel still counts as page.
  return QSize(qCeil(page->PaperWidth * Scale()), qCeil(page->PaperHeight * Scale()));
}

QPoint TppViewer::PageOrigin() const {
  const QSize page = PagePixels();
  const int margin = 10;
  // A page that fits with its margins is centred: 800 pixels in a viewport of 1000 start at 100. A
  // wider one starts at the margin and moves left with the scroll bar.
  const int x = page.width() + 2 * margin < viewport()->width() ? (viewport()->width() - page.width()) / 2
                                                                 : margin - horizontalScrollBar()->value();
  return QPoint(x, margin - verticalScrollBar()->value());
}

void TppViewer::UpdateScrollBars() {
  const QSize page = PagePixels();
  const QSize vp = viewport()->size();
  verticalScrollBar()->setPageStep(vp.height());
  horizontalScrollBar()->setPageStep(vp.width());
  // The 20 pixels keep a margin at the far end too: a page of 1100 in a viewport of 600 scrolls up
  // to 520, which puts its lower edge at 590.
  verticalScrollBar()->setRange(0, std::max(0, page.height() + 20 - vp.height()));
  horizontalScrollBar()->setRange(0, std::max(0, page.width() + 20 - vp.width()));
}

void TppViewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The fitting zooms follow the viewport, so a resize can change the page's size as well as the
  // scroll ranges.
  UpdateScrollBars();
}

// PageOrigin reads the scroll bars at paint time, so a repaint is all that scrolling needs; the
// cached image is used again.
void TppViewer::scrollContentsBy(int, int) { viewport()->update(); }

void TppViewer::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const TppPage* page = CurrentPage();
  if (!page) return;
  const double scale = Scale();
  if (m_cacheIndex != m_pageIndex || m_cacheScale != scale) {
    // Pixels per micrometre times micrometres per inch gives the resolution: 96 dpi at 100
    // percent.
    m_cache = ppRenderPage(*page, scale * ppMicronsPerInch, TppDeviceKind::dkScreen);
    m_cacheIndex = m_pageIndex;
    m_cacheScale = scale;
  }
  const QPoint origin = PageOrigin();
  // The page image covers all of this rectangle but a strip of 3 pixels at the right and bottom,
  // which reads as a shadow.
  p.fillRect(QRect(origin + QPoint(3, 3), m_cache.size()), Qt::black);
  p.drawImage(origin, m_cache);
}

TppDrawCommand* TppViewer::CommandAt(const QPoint& pos) const {
  const TppPage* page = CurrentPage();
  if (!page) return nullptr;
  // Undoes what painting does: takes off the page's origin, then divides by the scale to get
  // micrometres on the page.
  const QPointF at = QPointF(pos - PageOrigin()) / Scale();
  // Searches from the end, so where rectangles overlap the command added last gets the click.
  for (auto it = page->Commands.rbegin(); it != page->Commands.rend(); ++it)
    if (QRectF((*it)->Rect).contains(at)) return it->get();
  return nullptr;
}

void TppViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  TppDrawCommand* cmd = CommandAt(event->position().toPoint());
  if (!cmd) return;
  if (cmd->Component && cmd->Component->OnDrawCommandClick) cmd->Component->OnDrawCommandClick(cmd->Component, cmd);
  if (OnDrawCommandClick) OnDrawCommandClick(this, cmd);
}

void TppViewer::wheelEvent(QWheelEvent* event) {
  if (OnMouseWheel) {
    OnMouseWheel(this, event);
    event->accept();
  } else {
    // No owner pages with the wheel (the preview window): the page scrolls as any view does.
    QAbstractScrollArea::wheelEvent(event);
  }
}

bool TppViewer::Print() {
  if (!m_report) return false;
  // A report meant for the screen is sent to the printer; any other device type is kept.
  const QString device = m_report->DeviceType == ppDevice::Screen ? ppDevice::Printer : m_report->DeviceType;
  const bool ok = m_report->PrintToDevice(device);
  // Printing laid the report out again; show the fresh pages.
  m_cacheIndex = -1;
  // The new layout may be shorter: index 4 becomes 2 when three pages are left, and -1 when there
  // are none.
  if (m_pageIndex >= PageCount()) m_pageIndex = PageCount() - 1;
  UpdateScrollBars();
  viewport()->update();
  return ok;
}

// ---- preview window

// A dialog's frame: window managers that tile their windows (i3) float it over the program's
// window instead of squeezing that window beside it.
TppPreviewForm::TppPreviewForm(TppProducer* producer)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint),
      m_producer(producer) {
  // The window frees itself on closing, which is why the presenter holds it through a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ppPrintPreview"));
  const TppLanguage lang = producer->Language;
  setWindowTitle(ppText(lang, "Preview") + QStringLiteral(" - ") + producer->PrinterSetup.DocumentName);
  if (!producer->Icon.isNull()) setWindowIcon(producer->Icon);
  auto* bar = new QToolBar(this);
  m_viewer = new TppViewer(this);
  m_viewer->setObjectName(QStringLiteral("ppViewer"));
  m_viewer->SetReport(producer);
  m_status = new QLabel(this);
  auto add = [&](const char* key, std::function<void()> f) {
    QAction* a = bar->addAction(ppText(lang, key), this, std::move(f));
    // The object name comes from the key and not from the translated text, so "Action_Print" is
    // the same in every language.
    a->setObjectName(QLatin1String("Action_") + QLatin1String(key));
  };
  add("Print", [this] {
    // The producer is tested because Print also returns false once the window is detached, and
    // then there is no one to report for.
    if (!m_viewer->Print() && m_producer) ppSayPrintFailure(*m_producer);
  });
  bar->addSeparator();
  add("First", [this] { m_viewer->FirstPage(); });
  add("Prior", [this] { m_viewer->PriorPage(); });
  add("Next", [this] { m_viewer->NextPage(); });
  add("Last", [this] { m_viewer->LastPage(); });
  bar->addSeparator();
  bar->addAction(QStringLiteral("100 %"), this, [this] { m_viewer->SetZoomSetting(TppZoomSetting::zs100Percent); });
  add("WholePage", [this] { m_viewer->SetZoomSetting(TppZoomSetting::zsWholePage); });
  bar->addSeparator();
  add("Close", [this] { close(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addWidget(m_viewer, 1);
  layout->addWidget(m_status);
  // The status line stays empty until the first page change, which RegenerateReport triggers after
  // construction.
  m_viewer->OnPageChange = [this](TppViewer*) { UpdateStatus(); };
  resize(900, 1000);
}

TppPreviewForm::~TppPreviewForm() = default;

// Clears both pointers to the producer, the window's and the viewer's. The viewer then shows no
// page, and a later close no longer calls the producer's handler.
void TppPreviewForm::DetachProducer() {
  m_producer = nullptr;
  m_viewer->SetReport(nullptr);
}

void TppPreviewForm::UpdateStatus() {
  if (!m_producer) return;
  m_status->setText(ppText(m_producer->Language, "PageOf").arg(m_viewer->AbsolutePageNo()).arg(m_viewer->PageCount()));
}

void TppPreviewForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes the preview, as it closes the program's other windows.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TppPreviewForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The window still exists while the handler runs; its deletion on close comes after this event.
  if (m_producer && m_producer->OnPreviewFormClose) m_producer->OnPreviewFormClose(m_producer);
}
