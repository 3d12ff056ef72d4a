// The graphic-object report component: natural size or fitted into the paper's frame, the
// image names of one run, the printer scale, a drawing printed to PDF, and each picture stored
// once.
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QSet>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "drawings/electrical/uppGO.h"
#include "tests/support/PdfTools.h"
#include "tests/support/GO_Layouts.h"

namespace {

constexpr double kMicronsPerPx = 25400.0 / 96;

struct GOReport {
  TppReport Report;
  TppGO* GO = nullptr;
  explicit GOReport(const QString& paper, int indoorUnits, int columns = 8) {
    Report.PrinterSetup.PaperName = paper;
    Report.ShowPrintDialog = false;
    Report.ShowCancelDialog = false;
    GO = new TppGO(&Report);
    GO->SetName(QStringLiteral("ppGO_Drawing_Full"));
    GO->SetBand(Report.TitleBand());
    qvtest::BuildControlLayout(*GO->ObjectManager(), indoorUnits, columns);
  }
  // The drawing's natural extent in screen pixels.
  QSize Natural() {
    return GO->Renderer()->ExportMetafile(false, 1)->boundingRect().size();
  }
  const TppDrawGO* FirstCommand() {
    for (const auto& c : Report.Pages().front()->Commands)
      if (auto* go = dynamic_cast<const TppDrawGO*>(c.get())) return go;
    return nullptr;
  }
};

}  // namespace

TEST(ReportGO, FrameByPaper) {
  EXPECT_EQ(TppGO::Frame(QStringLiteral("A4")), QSize(700, 760));
  EXPECT_EQ(TppGO::Frame(QStringLiteral("A3")), QSize(1030, 760));
  EXPECT_EQ(TppGO::Frame(QStringLiteral("Letter")), QSize(0, 0));
}

// Small or large, a drawing takes its frame: the largest size the frame holds, its shape kept.
TEST(ReportGO, EveryDrawingTakesItsFrame) {
  struct Case {
    QString paper;
    int units;
    bool fitted;
    QSize frame;
  };
  for (const Case& c : {Case{"A4", 2, true, {700, 760}}, Case{"A4", 40, true, {700, 760}}, Case{"A3", 40, true, {1030, 760}},
                        Case{"Letter", 2, true, {0, 0}}}) {
    SCOPED_TRACE((c.paper + QString::number(c.units)).toStdString());
    GOReport r(c.paper, c.units);
    const QSize natural = r.Natural();
    ASSERT_TRUE(r.Report.GeneratePages());
    const TppDrawGO* cmd = r.FirstCommand();
    ASSERT_NE(cmd, nullptr);
    const QSize expected = c.fitted ? c.frame : natural;
    EXPECT_NEAR(cmd->Rect.width(), expected.width() * kMicronsPerPx, 1);
    EXPECT_NEAR(cmd->Rect.height(), expected.height() * kMicronsPerPx, 1);
    EXPECT_TRUE(cmd->MaintainAspectRatio);
  }
}

TEST(ReportGO, PrinterScaleAndImageNamesOfOneRun) {
  GOReport r(QStringLiteral("A4"), 3);
  const QSize natural = r.Natural();
  r.Report.GeneratePages();
  const TppDrawGO* cmd = r.FirstCommand();
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->Name, QStringLiteral("ppGO_Drawing_Full0"));
  EXPECT_EQ(r.GO->DrawCount, 1);
  // A 600 dpi printer over a 96 dpi screen: the picture is 6.25 times the drawing's extent.
  QSvgRenderer svg(cmd->Data);
  const QSize shown = cmd->Turned ? natural.transposed() : natural;
  EXPECT_NEAR(svg.defaultSize().width(), shown.width() * 6.25, 1);
  EXPECT_NEAR(svg.defaultSize().height(), shown.height() * 6.25, 1);

  // A second command of the same run takes the next number; a new run starts at 0 again.
  TppGenerateContext context{&r.Report, {}};
  TppDrawCommandList out;
  r.GO->Generate(context, 0, out);
  EXPECT_EQ(static_cast<TppDrawGO*>(out.front().get())->Name, QStringLiteral("ppGO_Drawing_Full1"));
  r.Report.Reset();
  r.Report.GeneratePages();
  EXPECT_EQ(r.FirstCommand()->Name, QStringLiteral("ppGO_Drawing_Full0"));

  // Without a printer the picture is made at scale 1.
  r.GO->PrinterDpi = 0;
  out.clear();
  r.GO->Generate(context, 0, out);
  const QSize plain = QSvgRenderer(static_cast<TppDrawGO*>(out.front().get())->Data).defaultSize();
  EXPECT_NEAR(plain.width(), shown.width(), 1);
  EXPECT_NEAR(plain.height(), shown.height(), 1);
}

// The component paints the drawing without a widget: making it and printing a drawing to PDF
// leaves the application's widgets as they were (before, each component made a hidden control).
TEST(ReportGO, PrintsWithoutAnyWidget) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QSet<QWidget*> before(QApplication::allWidgets().begin(), QApplication::allWidgets().end());
  GOReport r(QStringLiteral("A4"), 6);
  r.Report.DeviceType = ppDevice::PDF;
  r.Report.PDFSettings.OutputFile = dir.filePath(QStringLiteral("go.pdf"));
  ASSERT_TRUE(r.Report.Print()) << r.Report.LastError().toStdString();
  EXPECT_EQ(pdftools::Info(r.Report.PDFSettings.OutputFile, QStringLiteral("Pages")), QStringLiteral("1"));
  const QWidgetList after = QApplication::allWidgets();
  EXPECT_EQ(QSet<QWidget*>(after.begin(), after.end()), before);
}

TEST(ReportGO, DrawingToPdfNaturalAndFitted) {
  QTemporaryDir dir;
  for (int units : {2, 40}) {
    GOReport r(QStringLiteral("A4"), units);
    r.Report.DeviceType = ppDevice::PDF;
    r.Report.PDFSettings.OutputFile = dir.filePath(QStringLiteral("go%1.pdf").arg(units));
    ASSERT_TRUE(r.Report.Print()) << r.Report.LastError().toStdString();
    EXPECT_EQ(pdftools::Info(r.Report.PDFSettings.OutputFile, QStringLiteral("Pages")), QStringLiteral("1"));
    const QString png = pdftools::FirstPagePng(r.Report.PDFSettings.OutputFile);
    QImage page(png);
    ASSERT_FALSE(page.isNull());
    // Something is drawn on the page (not only white paper).
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
      for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) QFile::copy(png, qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/go%1.png").arg(units));
  }
}

// 64 units of one model: the report's SVG holds each picture once and looks as the SVG of the
// drawing's own picture does; its PDF stores each picture once, with the texts as texts.
TEST(ReportGO, EachPictureStoredOnce) {
  GOReport r(QStringLiteral("A3"), 64);
  // A frame of its own shape within the paper's: printed upright, as its own picture is.
  r.GO->FrameSize = QSizeF(r.Natural()).scaled(QSizeF(TppGO::Frame(QStringLiteral("A3"))), Qt::KeepAspectRatio).toSize();
  const double scale = r.GO->PrinterDpi / ppScreenDpi;
  const std::unique_ptr<QPicture> own = r.GO->Renderer()->ExportMetafile(false, scale);
  const QSize full = own->boundingRect().size();
  QByteArray plain;
  {
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(full);
    generator.setViewBox(QRect(QPoint(0, 0), full));
    generator.setResolution(90);
    QPainter painter(&generator);
    // At the picture's own pixel size, as the report places it.
    const double unscale = double(own->logicalDpiX()) / generator.logicalDpiX();
    painter.scale(unscale, unscale);
    painter.drawPicture(0, 0, *own);
  }
  ASSERT_TRUE(r.Report.GeneratePages());
  const TppDrawGO* cmd = r.FirstCommand();
  ASSERT_NE(cmd, nullptr);
  // The indoor unit's, the outdoor unit's and the controller's.
  EXPECT_GT(plain.count("data:image/png;base64,"), 64);
  EXPECT_EQ(cmd->Data.count("data:image/png;base64,"), 3);

  const QSize size = full / 4;
  auto render = [&size](const QByteArray& data) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QSvgRenderer svg(data);
    EXPECT_TRUE(svg.isValid());
    QPainter p(&image);
    svg.render(&p, QRectF(QPointF(0, 0), size));
    return image;
  };
  const QImage expected = render(plain), actual = render(cmd->Data);
  int differing = 0, dark = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
      dark += qGray(a) < 200;
      differing += std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) + std::abs(qBlue(a) - qBlue(e)) > 48;
    }
  EXPECT_GT(dark, size.width() * size.height() / 50);
  EXPECT_LT(differing, size.width() * size.height() / 1000) << "of " << size.width() * size.height();

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("go64.pdf"));
  r.Report.DeviceType = ppDevice::PDF;
  r.Report.PDFSettings.OutputFile = pdf;
  ASSERT_TRUE(r.Report.Print()) << r.Report.LastError().toStdString();
  QStringList lines = pdftools::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GT(lines.size(), 2);
  lines = lines.mid(2);  // the heading and its rule
  QSet<QString> objects;
  for (const QString& line : lines) objects << line.simplified().section(QLatin1Char(' '), 10, 10);
  EXPECT_GT(lines.size(), 64);  // every unit shows its picture
  EXPECT_EQ(objects.size(), 3);
  EXPECT_LT(QFileInfo(pdf).size(), 300 * 1024);
  EXPECT_TRUE(pdftools::Text(pdf).contains(QStringLiteral("Room 64")));
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) {
    QFile::remove(qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/go64.pdf"));
    QFile::copy(pdf, qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/go64.pdf"));
  }
}

// A drawing wider than high (one row of units, as a control system of a few rooms is laid out)
// prints larger turned a quarter in an upright frame: it is turned and takes the frame's height;
// a tall one (two units, or many in few columns) keeps its way up, and so does a wide one in a
// frame wider than high. On the page the
// turned drawing runs down most of the frame.
TEST(ReportGO, AWideDrawingIsTurnedToTakeThePagesLongSide) {
  struct Case {
    const char* paper;
    int units, columns;
    QSize frame;  // as the drawing report gives it; empty: the paper's default
    bool turned;
  } cases[] = {{"A4", 8, 8, {}, true},   {"A3", 12, 12, {1026, 1295}, true}, {"A4", 2, 8, {}, false},
               {"A4", 64, 4, {}, false}, {"A3", 12, 12, {}, false}};
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(c.paper).arg(c.units).arg(c.columns).toStdString());
    GOReport r(QString::fromLatin1(c.paper), c.units, c.columns);
    r.GO->FrameSize = c.frame;
    const QSize natural = r.Natural();
    const QSize frame = c.frame.isEmpty() ? TppGO::Frame(QString::fromLatin1(c.paper)) : c.frame;
    ASSERT_TRUE(r.Report.GeneratePages());
    const TppDrawGO* cmd = r.FirstCommand();
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->Turned, c.turned);
    const QSize svg = QSvgRenderer(cmd->Data).defaultSize();
    const double scale = r.GO->PrinterDpi / ppScreenDpi;
    const QSize expected = c.turned ? natural.transposed() : natural;
    EXPECT_NEAR(svg.width(), expected.width() * scale, 2);
    EXPECT_NEAR(svg.height(), expected.height() * scale, 2);
    if (!c.turned) continue;
    // The drawing's long side along the frame's height.
    const QSizeF fitted = QSizeF(expected).scaled(QSizeF(frame), Qt::KeepAspectRatio);
    EXPECT_NEAR(fitted.height(), frame.height(), 1);

    r.Report.Reset();
    r.Report.DeviceType = ppDevice::PDF;
    r.Report.PDFSettings.OutputFile = dir.filePath(QStringLiteral("wide_%1_%2.pdf").arg(c.paper).arg(c.units));
    ASSERT_TRUE(r.Report.Print()) << r.Report.LastError().toStdString();
    const QImage page(pdftools::FirstPagePng(r.Report.PDFSettings.OutputFile, 96));
    ASSERT_FALSE(page.isNull());
    int top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); x += 2)
        if (qGray(page.pixel(x, y)) < 200) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          break;
        }
    EXPECT_GT(bottom - top, frame.height() * 0.9) << "the drawing runs from " << top << " to " << bottom;
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(r.Report.PDFSettings.OutputFile,
                  qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/wide_%1.pdf").arg(c.paper));
  }
}
