// A cell-sheet drawing in the drawing report: the parts of a cut, the picture's resolution by
// quality and zoom, and the report printed to PDF whole and cut (pages, paper, a look at page 1).
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/electrical/uDrawingReport.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestManager.h"

namespace {

// A sheet of columns x rows cells joined by pipes, as the piping page holds it.
struct CellSheet {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  TAA_DrawingManager* manager = new TAA_DrawingManager(window.get());
  TAA_Drawing* sheet = new TAA_Drawing(window.get());
  CellSheet(int columns, int rows, double zoom = 1.0) {
    sheet->SetDrawingManager(manager);
    QImage unit(100, 80, QImage::Format_RGB32);
    unit.fill(Qt::darkBlue);
    for (int x = 0; x < columns; ++x)
      for (int y = 0; y < rows; ++y) {
        TAA_CellObject* cell = manager->NewCell(x * 100 + y);
        cell->SetContainerKind(2);
        cell->SetGridX(x);
        cell->SetGridY(y);
        cell->SetPicture(unit);
        cell->SetInputPipe(4);
        cell->SetOutputPipes(PipeBit(2));
        manager->LayoutCell(sheet, cell, false);
      }
    SetZoom(zoom);
  }
  void SetZoom(double zoom) {
    manager->SetZoom(zoom);
    sheet->resize(int(3600 * zoom), int(2688 * zoom));
    manager->Relayout(true);
  }
};

int DarkPixels(const QImage& image, int step = 2) {
  int dark = 0;
  for (int y = 0; y < image.height(); y += step)
    for (int x = 0; x < image.width(); x += step) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

}  // namespace

TEST(CellSheetReport, TheCutAndItsOverlap) {
  struct Case {
    const char* name;
    int width;
    double quality;
    std::optional<double> line;
    TDrawingCut cut;
  } cases[] = {
      // The middle (500) moved left to a cell boundary, 30 pixels of overlap on the left part.
      {"middle at good quality", 2000, 2, std::nullopt, {450, 30, 960, 900, 1100}},
      {"middle at normal quality", 1000, 1, std::nullopt, {450, 30, 480, 450, 550}},
      {"middle of a narrow drawing", 200, 1, std::nullopt, {0, 30, 30, 0, 200}},
      {"at the cut line, rounded, no overlap", 4000, 1, 1234.6, {1235, 0, 1235, 1235, 2765}},
      {"at the cut line at best quality", 4000, 3, 600.2, {600, 0, 1800, 1800, 2200}},
      // Halves round to even.
      {"at a cut line on a half, down to even", 4000, 1, 1234.5, {1234, 0, 1234, 1234, 2766}},
      {"at a cut line on a half, up to even", 4000, 1, 1235.5, {1236, 0, 1236, 1236, 2764}},
      {"a cut line beyond the drawing leaves no right part", 1000, 1, 3600.0, {3600, 0, 1000, 1000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDrawingCut cut = CutOfDrawing(c.width, c.quality, c.line);
    EXPECT_EQ(cut.Position, c.cut.Position);
    EXPECT_EQ(cut.Overlap, c.cut.Overlap);
    EXPECT_EQ(cut.LeftWidth, c.cut.LeftWidth);
    EXPECT_EQ(cut.RightStart, c.cut.RightStart);
    EXPECT_EQ(cut.RightWidth, c.cut.RightWidth);
  }
}

// A drawing is turned a quarter only where turned it prints larger in its frame.
TEST(CellSheetReport, DrawingsAreTurnedOnlyWhereThatPrintsThemLarger) {
  struct Case {
    QSizeF picture, frame;
    bool turned;
  } cases[] = {
      {{1200, 800}, {697, 830}, true},    // A4: 0.69 turned, 0.58 upright
      {{1200, 800}, {1026, 1295}, true},  // A3
      {{2400, 1600}, {697, 830}, true},   // the same at best quality
      {{600, 500}, {697, 830}, true},     // small: it grows more turned
      {{800, 1200}, {697, 830}, false},   // taller than wide
      {{1000, 1000}, {697, 830}, false},  // as wide as high: no larger turned
      {{1800, 400}, {697, 830}, true},    // a long row of units
      {{0, 0}, {697, 830}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TurnsPicture(c.picture, c.frame), c.turned) << c.picture.width() << "x" << c.picture.height();
  EXPECT_EQ(ReportPaper("Letter"), "A4");
  EXPECT_EQ(ReportPaper("A3"), "A3");
  EXPECT_EQ(ReportPaper(""), "A4");
}

// A picture takes the largest size its frame holds, small or large, its shape kept.
TEST(CellSheetReport, FitToFrame) {
  EXPECT_EQ(FitToFrame({300, 200}, {700, 760}), QSizeF(700, 700.0 * 200 / 300));
  EXPECT_EQ(FitToFrame({1400, 336}, {700, 760}), QSizeF(700, 168));
  EXPECT_EQ(FitToFrame({600, 1520}, {700, 760}), QSizeF(300, 760));
  EXPECT_EQ(FitToFrame({0, 0}, {700, 760}), QSizeF(0, 0));
}

// The picture of a quality holds quality times the drawing's pixels; on the page the drawing takes
// its frame whatever the quality: the largest size the frame holds, turned where that is larger.
TEST(CellSheetReport, TheDrawingTakesItsFrameAtEveryQuality) {
  qvtest::TestManager();
  for (const int columns : {4, 2}) {
    SCOPED_TRACE(columns);
    QSizeF first;
    for (const double quality : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(quality);
      CellSheet s(columns, 2);
      TDrawingReport report;
      report.SetPaper(QStringLiteral("A4"));
      report.FillCellSheet(*s.sheet, 1.0, false, std::nullopt, quality);
      TppImage* image = report.ppImage_Drawing_Full;
      ASSERT_TRUE(image->Visible());
      const QImage picture = QImage::fromData(image->PictureData());
      // A wide drawing in an upright frame: turned, it prints larger.
      EXPECT_EQ(picture.height(), int(columns * 150 * quality)) << "turned";
      const QSizeF frame = report.Frame(), printed(image->Width(), image->Height());
      EXPECT_TRUE(std::abs(printed.width() - frame.width()) < 0.5 || std::abs(printed.height() - frame.height()) < 0.5)
          << printed.width() << " x " << printed.height() << " in " << frame.width() << " x " << frame.height();
      EXPECT_LE(printed.width(), frame.width() + 0.5);
      EXPECT_LE(printed.height(), frame.height() + 0.5);
      EXPECT_NEAR(image->Left(), (frame.width() - printed.width()) / 2, 0.5) << "centred";
      if (first.isEmpty()) first = printed;
      EXPECT_NEAR(printed.width(), first.width(), 0.5) << "the same at every quality";
      EXPECT_NEAR(printed.height(), first.height(), 0.5);
    }
  }
  // The two parts of a cut drawing the same way: 1050 wide at good quality, cut at 450, each
  // turned to take the height of its page.
  CellSheet s(7, 2);
  TDrawingReport report;
  report.SetPaper(QStringLiteral("A4"));
  report.FillCellSheet(*s.sheet, 1.0, true, std::nullopt, 2);
  const QSizeF frame = report.Frame();
  ASSERT_EQ(QImage::fromData(report.ppImage_Drawing_1->PictureData()).size(), QSize(448, 960));
  ASSERT_EQ(QImage::fromData(report.ppImage_Drawing_2->PictureData()).size(), QSize(448, 1200));
  EXPECT_NEAR(report.ppImage_Drawing_1->Height(), frame.height(), 0.5);
  EXPECT_NEAR(report.ppImage_Drawing_1->Width(), 448 * frame.height() / 960, 0.5);
  EXPECT_NEAR(report.ppImage_Drawing_2->Height(), frame.height(), 0.5);
  EXPECT_NEAR(report.ppImage_Drawing_2->Width(), 448 * frame.height() / 1200, 0.5);
}

TEST(CellSheetReport, PictureFollowsQualityNotTheScreenZoom) {
  CellSheet s(4, 2);
  const QRect extent = CellSheetExtent(*s.sheet);
  EXPECT_EQ(extent, QRect(0, 0, 600, 224));
  const QImage normal = RenderCellSheet(*s.sheet, 1.0, extent, 1);
  const QImage best = RenderCellSheet(*s.sheet, 1.0, extent, 3);
  EXPECT_EQ(normal.size(), QSize(600, 224));
  EXPECT_EQ(best.size(), QSize(1800, 672));
  EXPECT_GT(DarkPixels(normal), 100);
  // At half zoom on screen the picture is the same drawing at the same resolution.
  s.SetZoom(0.5);
  const QRect half = CellSheetExtent(*s.sheet);
  EXPECT_EQ(half, QRect(0, 0, 300, 112));
  const QImage zoomed = RenderCellSheet(*s.sheet, 0.5, half, 1);
  EXPECT_EQ(zoomed.size(), QSize(600, 224));
  EXPECT_NEAR(DarkPixels(zoomed), DarkPixels(normal), DarkPixels(normal) / 10);
}

TEST(CellSheetReport, PrintedWholeAndCutToPdf) {
  qvtest::TestManager();
  QTemporaryDir dir;
  struct Case {
    const char* paper;
    bool cut;
    double zoom;
    const char* pages;
    const char* width;  // points
  } cases[] = {
      {"A4", false, 1.0, "1", "595.2"},  // the drawing turned and fitted to one page
      {"A4", true, 1.0, "3", "595.2"},   // cut: the whole, then each part on its own page
      {"A3", true, 0.5, "3", "841.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    CellSheet s(8, 3, c.zoom);
    TDrawingReport report;
    report.SetPaper(c.paper);
    report.ppLabel_Title->Caption = QStringLiteral("PIPING DRAWING");
    report.FillCellSheet(*s.sheet, c.zoom, c.cut, std::optional<double>(600), 2);
    // 1200 x 336 at scale 1: larger turned a quarter in the upright frame; it takes the frame's
    // height.
    const double frameHeight = report.Frame().height();
    const QImage full = QImage::fromData(report.ppImage_Drawing_Full->PictureData());
    EXPECT_EQ(full.size(), QSize(672, 2400));
    EXPECT_NEAR(report.ppImage_Drawing_Full->Height(), frameHeight, 0.5);
    EXPECT_NEAR(report.ppImage_Drawing_Full->Width(), 672 * frameHeight / 2400, 0.5);
    EXPECT_EQ(report.ppJITPipeline_Parts->RecordCount(), c.cut ? 2 : 0);
    if (c.cut) {
      // Each side of the cut line (600), 1200 pixels at good quality: turned too, taking the height.
      EXPECT_EQ(QImage::fromData(report.ppImage_Drawing_1->PictureData()).height(), 1200);
      EXPECT_EQ(QImage::fromData(report.ppImage_Drawing_2->PictureData()).height(), 1200);
      EXPECT_NEAR(report.ppImage_Drawing_1->Height(), frameHeight, 0.5);
      EXPECT_NEAR(report.ppImage_Drawing_1->Width(), 672 * frameHeight / 1200, 0.5);
    }

    TppReport* r = report.ppReport_Drawing;
    r->DeviceType = ppDevice::PDF;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
    const QString pdf = dir.filePath(QStringLiteral("sheet_%1_%2.pdf").arg(c.paper).arg(c.cut));
    r->PDFSettings.OutputFile = pdf;
    ASSERT_TRUE(r->Print()) << r->LastError().toStdString();
    EXPECT_EQ(pdftools::Info(pdf, "Pages"), c.pages) << pdf.toStdString();
    EXPECT_TRUE(pdftools::Info(pdf, "Page size").startsWith(c.width)) << pdftools::Info(pdf, "Page size").toStdString();
    EXPECT_TRUE(pdftools::Text(pdf).contains("PIPING DRAWING"));
    const QImage page(pdftools::FirstPagePng(pdf));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(DarkPixels(page), 50);
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(pdf, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(pdf).fileName());
  }
}

// On a PDF page the sheet is painted, not pasted as one big picture: the page looks as the
// report's picture of the drawing does on screen, and the file keeps no picture larger than a
// unit's.
TEST(CellSheetReport, PdfPageLooksAsThePicture) {
  qvtest::TestManager();
  QTemporaryDir dir;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    CellSheet s(8, 3);
    TDrawingReport report;
    report.SetPaper(QStringLiteral("A4"));
    report.ppLabel_Title->Caption = QStringLiteral("PIPING DRAWING");
    report.FillCellSheet(*s.sheet, 1.0, cut, std::nullopt, 2);
    TppReport* r = report.ppReport_Drawing;
    ASSERT_TRUE(r->GeneratePages());
    ASSERT_GE(r->Pages().size(), cut ? 3u : 1u);
    r->DeviceType = ppDevice::PDF;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
    const QString pdf = dir.filePath(QStringLiteral("look_%1.pdf").arg(cut));
    r->PDFSettings.OutputFile = pdf;
    ASSERT_TRUE(r->Print()) << r->LastError().toStdString();
    for (const auto& page : r->Pages())
      for (const auto& command : page->Commands)
        if (auto* image = dynamic_cast<const TppDrawImage*>(command.get()); image && image->Painted) {
          EXPECT_FALSE(image->Painted->HasRaster()); }  // no picture of the drawing was made for the PDF

    // pdfimages -list: two heading lines, then one line per picture shown; column 4 the width.
    const QStringList images = pdftools::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(2);
    EXPECT_GE(images.size(), cut ? 48 : 24);  // each cell's picture, on each page showing it
    for (const QString& line : images) EXPECT_LE(line.simplified().section(QLatin1Char(' '), 3, 3).toInt(), 200) << line.toStdString();

    const int last = cut ? 3 : 1;
    for (int page = 1; page <= last; page += cut ? 1 : 2) {
      SCOPED_TRACE(page);
      const QString base = dir.filePath(QStringLiteral("look_%1_%2").arg(cut).arg(page));
      pdftools::Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                                 QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                 QString::number(page), QStringLiteral("-singlefile"), pdf, base});
      const QImage printed = QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
      const TppPage& generated = *r->Pages()[size_t(page - 1)];
      const QImage shown = ppRenderPage(generated, 150);
      ASSERT_FALSE(printed.isNull());
      ASSERT_EQ(printed.size(), shown.size());
      // Within the drawing's frame, a pixel differs when none of its neighbours on the other
      // page is near its colour (edges may fall a pixel apart).
      QRect frame;
      for (const auto& command : generated.Commands)
        if (auto* image = dynamic_cast<const TppDrawImage*>(command.get()); image && image->Painted) {
          TppDrawContext c;
          c.Dpi = 150;
          frame = c.Map(image->Rect).toAlignedRect() & shown.rect().adjusted(1, 1, -1, -1);
        }
      ASSERT_FALSE(frame.isEmpty());
      const auto near = [](QRgb a, QRgb e) {
        return std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) + std::abs(qBlue(a) - qBlue(e)) <= 96;
      };
      int differing = 0;
      for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x) {
          bool matched = false;
          for (int dy = -1; dy <= 1 && !matched; ++dy)
            for (int dx = -1; dx <= 1 && !matched; ++dx) matched = near(printed.pixel(x, y), shown.pixel(x + dx, y + dy));
          differing += !matched;
        }
      EXPECT_GT(DarkPixels(printed.copy(frame)), 50);
      EXPECT_LT(differing, frame.width() * frame.height() / 100) << "of " << frame.width() * frame.height();
    }
  }
}

// Each label of the printed picture is the screen's label scaled by the quality: a label that
// follows one of the same font and colour keeps that font too (the length "L:12" and the height
// "/ H:0" of a pipe, the room names of neighbouring units), whatever the screen's zoom.
TEST(CellSheetReport, EveryLabelKeepsItsSizeAtEachQuality) {
  for (const double zoom : {1.0, 0.75}) {
    SCOPED_TRACE(zoom);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    auto* manager = new TAA_DrawingManager(window.get());
    auto* sheet = new TAA_Drawing(window.get());
    sheet->SetDrawingManager(manager);
    QImage blank(100, 80, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const char* texts[][2] = {{"L:12", "/ H:0"}, {"Office", "Hall"}, {"L:7", "/ H:3"}};
    QList<TAA_Label*> labels;
    for (int x = 0; x < 3; ++x) {
      TAA_CellObject* cell = manager->NewCell(x);
      cell->SetContainerKind(2);
      cell->SetGridX(2 * x);
      cell->SetGridY(0);
      cell->SetPicture(blank);
      manager->LayoutCell(sheet, cell, false);
      for (int i = 0; i < 2; ++i) {
        TAA_Label* label = cell->GetLabel(i);
        label->ShowOnBar = true;
        label->Transparent = true;
        label->OffsetOrigin = i == 0 ? ooTop : ooBottom;
        label->SetValue(QString::fromLatin1(texts[x][i]));
        label->SetFontSize(8);
        labels << label;
      }
    }
    manager->SetZoom(zoom);
    sheet->resize(int(3600 * zoom), int(2688 * zoom));
    manager->Relayout(true);
    // The sheet as the screen shows it, in its own pixels.
    QImage screen(sheet->size(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
      QPainter painter(&screen);
      sheet->Render(painter, 1.0, {false, false}, QRect());
    }
    const QRect extent = CellSheetExtent(*sheet);
    // The ink of a label: the box of its dark pixels near its place, in the sheet's pixels.
    const auto inkOf = [&](const QImage& picture, const TAA_Label* label, double k, QPoint origin) {
      const QRectF at = QRectF(label->Bounds().translated(-origin)).adjusted(-30, -20, 30, 20);
      const QRect area = QRectF(at.topLeft() * k, at.size() * k).toAlignedRect() & picture.rect();
      QRect ink;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (qGray(picture.pixel(x, y)) < 160) ink |= QRect(x, y, 1, 1);
      return QRectF(QPointF(ink.topLeft()) / k + QPointF(origin), QSizeF(ink.size()) / k);
    };
    for (const double quality : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(quality);
      const QImage printed = RenderCellSheet(*sheet, zoom, extent, quality);
      for (const TAA_Label* label : labels) {
        SCOPED_TRACE(label->Caption().toStdString());
        const QRectF shown = inkOf(screen, label, 1, QPoint()), print = inkOf(printed, label, quality / zoom, extent.topLeft());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_NEAR(print.height(), shown.height(), 1.5);
        EXPECT_NEAR(print.width(), shown.width(), 2.5);
        EXPECT_NEAR(print.center().x(), shown.center().x(), 1.5);
        EXPECT_NEAR(print.center().y(), shown.center().y(), 1.5);
      }
    }
  }
}
