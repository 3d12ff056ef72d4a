// The viewer and preview window on the offscreen platform: paging, page number and count,
// clicks on commands with their value, wheel turns handed to the owner, preview hooks.
#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/report/ui/ppViewer.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/ReportFixture.h"

using namespace reporttest;

namespace {

QPoint ViewportPointOf(TppViewer& viewer, const TppDrawCommand& cmd) {
  // At 100 %: 96 dpi, the page 10 px from the viewport's corner when scrolled to the top.
  const double scale = 96.0 / 25400;
  const QPointF centre = QRectF(cmd.Rect).center() * scale;
  const QSize page(qCeil(viewer.CurrentPage()->PaperWidth * scale), 0);
  const int x = page.width() + 20 < viewer.viewport()->width() ? (viewer.viewport()->width() - page.width()) / 2
                                                                : 10 - viewer.horizontalScrollBar()->value();
  return QPoint(x + int(centre.x()), 10 - viewer.verticalScrollBar()->value() + int(centre.y()));
}

void Click(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// A shown viewer of the report, not yet generated.
void Show(TppViewer& viewer, TppProducer& report, QSize size = QSize(800, 600)) {
  viewer.resize(size);
  viewer.show();
  viewer.SetReport(&report);
}

}  // namespace

TEST(ReportViewer, PagingAndPageNumbers) {
  Book book(300, 100);
  TppViewer viewer;
  Show(viewer, book.Report);
  EXPECT_EQ(viewer.PageCount(), 0);
  int changes = 0;
  viewer.OnPageChange = [&](TppViewer*) { ++changes; };
  ASSERT_TRUE(viewer.RegenerateReport());
  const int count = book.Report.AbsolutePageCount();
  ASSERT_GT(count, 3);
  EXPECT_EQ(viewer.PageCount(), count);
  EXPECT_EQ(viewer.AbsolutePageNo(), 1);
  viewer.NextPage();
  viewer.NextPage();
  EXPECT_EQ(viewer.AbsolutePageNo(), 3);
  viewer.PriorPage();
  EXPECT_EQ(viewer.AbsolutePageNo(), 2);
  viewer.LastPage();
  EXPECT_EQ(viewer.AbsolutePageNo(), count);
  viewer.NextPage();  // past the end: nothing happens
  EXPECT_EQ(viewer.AbsolutePageNo(), count);
  viewer.FirstPage();
  viewer.PriorPage();
  EXPECT_EQ(viewer.AbsolutePageNo(), 1);
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(viewer.ZoomPercentage(), 100);
  EXPECT_GT(viewer.verticalScrollBar()->maximum(), 0);  // an A4 page is taller than 600 px
  // The page is painted: the title's ink shows in the grab.
  const QImage shot = viewer.grab().toImage();
  int dark = 0;
  for (int y = 60; y < 100; ++y)
    for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
  EXPECT_GT(dark, 50);
  viewer.Reset();
  EXPECT_EQ(viewer.CurrentPage(), nullptr);
}

TEST(ReportViewer, ClickOnACommandReportsItsValue) {
  TppReport r;
  r.DetailBand()->SetHeight(20);
  auto* label = AddLabel(r.DetailBand(), "ppLabel_Switch", "SW 1", 10, 5, 40, 8);
  label->OnDrawCommandCreate = [](TppComponent*, TppDrawCommand* cmd) { cmd->ClickValue = 4711; };
  QVariant fromComponent, fromViewer;
  label->OnDrawCommandClick = [&](TppComponent*, TppDrawCommand* cmd) { fromComponent = cmd->ClickValue; };
  TppViewer viewer;
  Show(viewer, r, QSize(900, 700));
  ASSERT_TRUE(viewer.RegenerateReport());
  viewer.OnDrawCommandClick = [&](TppViewer*, TppDrawCommand* cmd) { fromViewer = cmd->ClickValue; };
  const TppDrawCommand& cmd = *viewer.CurrentPage()->Commands.front();
  Click(viewer.viewport(), ViewportPointOf(viewer, cmd));
  EXPECT_EQ(fromComponent, QVariant(4711));
  EXPECT_EQ(fromViewer, QVariant(4711));
  fromViewer.clear();
  Click(viewer.viewport(), QPoint(5, 650));  // off the label
  EXPECT_FALSE(fromViewer.isValid());
}

TEST(ReportViewer, WheelTurnsGoToTheOwner) {
  Book book(200, 100);
  TppViewer viewer;
  Show(viewer, book.Report);
  ASSERT_TRUE(viewer.RegenerateReport());
  int delta = 0;
  viewer.OnMouseWheel = [&](TppViewer*, QWheelEvent* e) { delta += e->angleDelta().y(); };
  QWheelEvent wheel(QPointF(100, 100), viewer.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer.viewport(), &wheel);
  EXPECT_EQ(delta, -120);
  EXPECT_EQ(viewer.verticalScrollBar()->value(), 0) << "the viewer does not scroll itself";
  EXPECT_EQ(viewer.verticalScrollBar()->singleStep(), 30);
}

TEST(ReportViewer, PreviewWindowIsNotModalAndClosesBeforeTheNextPrint) {
  Book book(150, 100);
  int created = 0, closed = 0;
  QWidget* last = nullptr;
  book.Report.OnPreviewFormCreate = [&](TppProducer*, QWidget* form) {
    ++created;
    last = form;
    form->setGeometry(20, 30, 640, 480);  // the caller places it, as over the main window
  };
  book.Report.OnPreviewFormClose = [&](TppProducer*) { ++closed; };
  book.Report.DeviceType = ppDevice::Screen;
  ASSERT_TRUE(book.Report.Print());
  ASSERT_NE(book.Report.PreviewForm(), nullptr);
  EXPECT_EQ(book.Report.PreviewForm(), last);
  EXPECT_TRUE(last->isVisible());
  EXPECT_FALSE(last->isModal());
  EXPECT_EQ(last->geometry().size(), QSize(640, 480));
  auto* viewer = last->findChild<TppViewer*>(QStringLiteral("ppViewer"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->PageCount(), book.Report.AbsolutePageCount());
  ASSERT_TRUE(book.Report.Print());  // the open preview closes first
  EXPECT_EQ(created, 2);
  EXPECT_EQ(closed, 1);
  book.Report.ClosePreview();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(book.Report.PreviewForm(), nullptr);
}

// The preview window that PRINT opens: the wheel turned over its page scrolls it as any view
// scrolls, and Escape closes the window; both come to the window as the window system sends them.
TEST(ReportViewer, ThePreviewScrollsWithTheWheelAndClosesWithEscape) {
  Book book(150, 100);
  book.Report.DeviceType = ppDevice::Screen;
  ASSERT_TRUE(book.Report.Print());
  QPointer<QWidget> form = book.Report.PreviewForm();
  ASSERT_NE(form, nullptr);
  form->resize(700, 500);  // a page at 100 % is taller
  form->activateWindow();
  QApplication::processEvents();
  auto* viewer = form->findChild<TppViewer*>(QStringLiteral("ppViewer"));
  ASSERT_NE(viewer, nullptr);
  QScrollBar* bar = viewer->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";
  ASSERT_EQ(bar->value(), 0);
  QWindow* window = form->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPointF at = form->mapFromGlobal(viewer->viewport()->mapToGlobal(viewer->viewport()->rect().center()));
  const auto turn = [&](int delta) {
    QWheelEvent wheel(at, form->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &wheel);
  };
  turn(-120);
  const int down = bar->value();
  EXPECT_GT(down, 0) << "a turn towards the user scrolls the page down";
  turn(120);
  EXPECT_LT(bar->value(), down) << "the other way scrolls it back up";
  EXPECT_EQ(viewer->AbsolutePageNo(), 1);
  // Escape, with the keyboard in the page or on the toolbar.
  viewer->setFocus();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window, &escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!form || !form->isVisible()) << "Escape closes the preview";
  EXPECT_EQ(book.Report.PreviewForm(), nullptr);
}

TEST(ReportViewer, ViewerPrintLaysTheReportOutAgain) {
  QTemporaryDir dir;
  TppReport r;
  bool printing = false;
  r.DetailBand()->SetHeight(10);
  auto* label = AddLabel(r.DetailBand(), "ppLabel_Mode", "", 0, 0);
  label->OnGetText = [&](TppComponent*, QString& t) { t = printing ? QStringLiteral("PRINTED") : QStringLiteral("SCREEN"); };
  r.DeviceType = ppDevice::PDF;
  r.ShowPrintDialog = false;
  r.ShowCancelDialog = false;
  r.PDFSettings.OutputFile = dir.filePath(QStringLiteral("viewer.pdf"));
  TppViewer viewer;
  viewer.SetReport(&r);
  ASSERT_TRUE(viewer.RegenerateReport());
  EXPECT_EQ(Texts(*viewer.CurrentPage()), QStringList{"SCREEN"});
  printing = true;
  ASSERT_TRUE(viewer.Print());
  EXPECT_TRUE(QFile::exists(r.PDFSettings.OutputFile));
  EXPECT_EQ(Texts(*viewer.CurrentPage()), QStringList{"PRINTED"});
}

// PRINT in the preview window on a disk that takes only part of the PDF: the failure reaches the
// program's notice with the file that was not written and why, and the earlier file stays.
TEST(ReportViewer, APreviewPrintThatFailsIsSaid) {
  QTemporaryDir dir;
  Book book(150, 100);
  book.Report.DeviceType = ppDevice::Screen;
  ASSERT_TRUE(book.Report.Print());
  QWidget* form = book.Report.PreviewForm();
  ASSERT_NE(form, nullptr);
  const QString pdf = dir.filePath(QStringLiteral("book.pdf"));
  ASSERT_TRUE(qvtest::WriteFile(pdf, "the earlier book"));
  // The preview's print goes to the report's device; a PDF file here, without its dialog.
  book.Report.DeviceType = ppDevice::PDF;
  book.Report.ShowPrintDialog = false;
  book.Report.ShowCancelDialog = false;
  book.Report.PDFSettings.OutputFile = pdf;
  QStringList said;
  ppSetPrintFailureNotice([&said](const TppProducer& report) {
    said << report.LastFailedFile() + u'|' + report.LastFailedWhy();
  });
  const auto restore = qScopeGuard([] { ppSetPrintFailureNotice(nullptr); });
  QAction* print = form->findChild<QAction*>(QStringLiteral("Action_Print"));
  ASSERT_NE(print, nullptr);
  {
    const qvtest::TFileSizeLimit disk(4000);
    ASSERT_TRUE(disk.IsSet());
    print->trigger();
  }
  EXPECT_EQ(said, QStringList{pdf + u'|' + qt_error_string(EFBIG)});
  QFile kept(pdf);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the earlier book"));
  // With room it prints and says nothing.
  said.clear();
  print->trigger();
  EXPECT_TRUE(said.isEmpty());
  EXPECT_GT(QFileInfo(pdf).size(), 4000);
  book.Report.ClosePreview();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
