// The switch bank in reports: the component reads each record's value text into its command,
// the command draws at printer scale on paper and as a screen bitmap on screen (white leaves
// the page as it is), survives the archive, and reaches PDF as named pictures.
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/core/AA_ppDipSwitch.h"
#include "platform/report/ppArchive.h"
#include "platform/report/ppDevices.h"
#include "platform/report/ppPipeline.h"

namespace {

struct SwitchReport {
  TppReport Report;
  TppJITPipeline Rows;
  TAA_ppDipSwitch* Switch = nullptr;
  QVariantList Values;

  explicit SwitchReport(QVariantList values) : Values(std::move(values)) {
    RegisterDipSwitchReportCommands();
    Report.ShowPrintDialog = false;
    Report.ShowCancelDialog = false;
    Rows.OnOpenDataSet = [this](TppJITPipeline* p) { p->SetRecordCount(int(Values.size())); };
    Rows.OnGetFieldValue = [this](TppJITPipeline* p, const QString& name) {
      return name.compare(QLatin1String("NBSWITCHPOS"), Qt::CaseInsensitive) == 0 ? Values.value(p->RecordIndex())
                                                                                  : QVariant();
    };
    Report.DataPipeline = &Rows;
    Report.DetailBand()->SetHeight(25);
    Switch = new TAA_ppDipSwitch(&Report);
    Switch->SetName(QStringLiteral("AA_ppDipSwitch1"));
    Switch->SetBand(Report.DetailBand());
    Switch->SetBoundsInUnits(10, 2, 60, 20);  // millimetres
    Switch->DataPipeline = &Rows;
    Switch->DataField = QStringLiteral("NBSWITCHPOS");
  }
  std::vector<const TppDrawAA_ppDipSwitch*> Commands() const {
    std::vector<const TppDrawAA_ppDipSwitch*> list;
    for (const auto& page : Report.Pages())
      for (const auto& c : page->Commands)
        if (auto* dip = dynamic_cast<const TppDrawAA_ppDipSwitch*>(c.get())) list.push_back(dip);
    return list;
  }
};

bool DarkReportDipSwitch(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

TppDrawAA_ppDipSwitch Command(const QString& value, QRect microns = QRect(0, 0, 50800, 12700)) {
  TDipSwitchBank bank;
  bank.ReadValue(value);
  TppDrawAA_ppDipSwitch c;
  c.Rect = microns;
  c.SetDcNumberOfDipSwitch(bank.NumberOfDipSwitch());
  c.SetDcSwitchStyle(bank.SwitchStyle());
  c.SetDcPosition(bank.Position());
  return c;
}

QImage Page(QSize size, double dpi, QColor fill) {
  QImage image(size, QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(fill);
  return image;
}

}  // namespace

TEST(ReportDipSwitch, EachRecordPrintsItsOwnBank) {
  SwitchReport r({"8,0,5", "64,4,37", "8,x,3", QVariant(), "16,1,10"});
  ASSERT_TRUE(r.Report.GeneratePages());
  const auto commands = r.Commands();
  ASSERT_EQ(commands.size(), 5u);
  struct Expected {
    int count, style, position;
  };
  const Expected expected[] = {{8, 0, 5}, {64, 4, 37}, {8, 0, 0}, {1, 0, 0}, {16, 1, 10}};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i]->dcNumberOfDipSwitch(), expected[i].count);
    EXPECT_EQ(int(commands[i]->dcSwitchStyle()), expected[i].style);
    EXPECT_EQ(commands[i]->dcPosition(), expected[i].position);
    EXPECT_EQ(commands[i]->Component, r.Switch);
  }
  EXPECT_EQ(commands[4]->Bank().Switches()[10].State, 1);

  // Without a field the component prints its reset bank, one OFF switch.
  SwitchReport none({"8,0,5"});
  none.Switch->DataField.clear();
  ASSERT_TRUE(none.Report.GeneratePages());
  ASSERT_EQ(none.Commands().size(), 1u);
  EXPECT_EQ(none.Commands()[0]->dcNumberOfDipSwitch(), 1);
}

TEST(ReportDipSwitch, ArchivedCommandsReadBackEqual) {
  SwitchReport r({"8,0,-1", "4,2,1", "64,4,25"});
  ASSERT_TRUE(r.Report.GeneratePages());
  const TppPage& page = *r.Report.Pages()[0];
  std::unique_ptr<TppPage> back = ppReadPageData(ppWritePageData(page));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(page));
  auto* first = dynamic_cast<const TppDrawAA_ppDipSwitch*>(back->Commands[0].get());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Bank().Value(), QStringLiteral("8,0,-1"));
  EXPECT_EQ(first->Bank().Switches()[7].State, 1);
  // Equality looks at count, style and position.
  TppDrawAA_ppDipSwitch other = *first;
  EXPECT_TRUE(other.Equals(*first));
  other.SetDcPosition(3);
  EXPECT_FALSE(other.Equals(*first));
  TppDrawAA_ppDipSwitch assigned;
  assigned.Assign(*first);
  EXPECT_TRUE(assigned.Equals(*first));
}

TEST(ReportDipSwitch, ScreenDrawingLeavesThePageWhereItIsWhite) {
  const TppDrawAA_ppDipSwitch c = Command("8,0,5");
  const QColor paper(255, 220, 150);
  QImage page = Page({300, 100}, ppScreenDpi, paper);
  {
    QPainter p(&page);
    TppDrawContext context;
    context.Kind = TppDeviceKind::dkScreen;
    context.Dpi = ppScreenDpi;
    c.Draw(p, context);
  }
  // Switch 1 ON: its knob in the upper half; the lower half of its slot shows the page.
  EXPECT_TRUE(DarkReportDipSwitch(page, 35, 8));
  EXPECT_EQ(page.pixelColor(35, 18), paper);
  EXPECT_EQ(page.pixelColor(51, 8), paper);  // switch 2 OFF
  EXPECT_TRUE(DarkReportDipSwitch(page, 51, 18));
  EXPECT_EQ(page.pixelColor(250, 80), paper);
}

TEST(ReportDipSwitch, PrinterDrawsAtPrinterScaleWithTheLargeDials) {
  // 600 dpi: a logical unit is 6.25 printer pixels.
  const TppDrawAA_ppDipSwitch row = Command("1,0,1", QRect(2540, 2540, 50800, 12700));  // at (60, 60) px
  QImage page = Page({800, 400}, ppPrinterDpi, Qt::white);
  {
    QPainter p(&page);
    TppDrawContext context;
    context.Kind = TppDeviceKind::dkPrinter;
    context.Dpi = ppPrinterDpi;
    row.Draw(p, context);
  }
  // The frame runs from 60 + 24 x 6.25 = 210 to 60 + 46 x 6.25 = 347.5 (348, exclusive).
  EXPECT_FALSE(DarkReportDipSwitch(page, 209, 61));
  EXPECT_TRUE(DarkReportDipSwitch(page, 210, 61));
  EXPECT_TRUE(DarkReportDipSwitch(page, 347, 61));
  EXPECT_FALSE(DarkReportDipSwitch(page, 348, 61));
  // The knob of the one switch fills (60 + 30 x 6.25, 60 + 3 x 6.25) to (60 + 40 x 6.25, 60 + 13 x 6.25).
  EXPECT_TRUE(DarkReportDipSwitch(page, 280, 100));
  EXPECT_FALSE(DarkReportDipSwitch(page, 280, 160));

  // The dial comes from the printer picture, drawn without the blur of an enlarged screen picture.
  const TppDrawAA_ppDipSwitch dial = Command("16,1,0", QRect(0, 0, 50800, 25400));
  QImage paper = Page({600, 600}, ppPrinterDpi, Qt::white);
  {
    QPainter p(&paper);
    TppDrawContext context;
    context.Kind = TppDeviceKind::dkPrinter;
    context.Dpi = ppPrinterDpi;
    dial.Draw(p, context);
  }
  const QImage printer = DipSwitchPicture("TAA_PPDIPSWITCH_ROTARY_PRINTER");
  // Left of the centre, across the ring (from x = 3 to 200 on the 437 x 437 box), the drawing
  // has the printer picture's pixels.
  int same = 0, compared = 0;
  for (int x = 5; x < 120; ++x) {
    ++compared;
    same += qAbs(qGray(paper.pixel(x, 218)) - qGray(printer.pixel(x, 218))) <= 16;
  }
  EXPECT_GT(same, compared * 9 / 10);
}

TEST(ReportDipSwitch, OtherDevicesDrawNothing) {
  const TppDrawAA_ppDipSwitch c = Command("8,0,255");
  QImage page = Page({300, 100}, ppScreenDpi, Qt::white);
  {
    QPainter p(&page);
    TppDrawContext context;
    context.Kind = TppDeviceKind::dkPDF;
    c.Draw(p, context);
  }
  for (int x = 0; x < 300; x += 3) EXPECT_EQ(page.pixel(x, 8), qRgb(255, 255, 255));
}

TEST(ReportDipSwitch, PdfRendererNamesItsPicturesInTurn) {
  const TppDrawAA_ppDipSwitch c = Command("64,4,37", QRect(1000, 2000, 60000, 20000));
  TppPDFRendererDipSwitch renderer;
  const auto first = renderer.PictureOf(c);
  const auto second = renderer.PictureOf(c);
  EXPECT_EQ(first->Name, QStringLiteral("ppDipSwitch1"));
  EXPECT_EQ(second->Name, QStringLiteral("ppDipSwitch2"));
  EXPECT_EQ(first->Rect, c.Rect);
  // The picture is the screen drawing.
  const QImage picture = QImage::fromData(first->Data).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(picture, c.ScreenBitmap().convertToFormat(QImage::Format_RGB32));
}

TEST(ReportDipSwitch, PdfOutputHoldsOnePicturePerBank) {
  SwitchReport r({"8,0,5", "16,1,4"});
  ASSERT_TRUE(r.Report.GeneratePages());
  QTemporaryDir dir;
  TppPDFDevice pdf;
  pdf.FileName = dir.filePath(QStringLiteral("switches.pdf"));
  ASSERT_TRUE(pdf.Print(r.Report.Pages())) << pdf.LastError.toStdString();
  QProcess list;
  list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf.FileName});
  ASSERT_TRUE(list.waitForFinished(60000));
  const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), 2 + 2) << lines.join('\n').toStdString();  // two header lines, two pictures

  const QString pictures = qEnvironmentVariable("QV_TEST_PICTURES");
  if (!pictures.isEmpty()) {
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                                   QStringLiteral("-singlefile"), pdf.FileName,
                                                   QDir(pictures).filePath(QStringLiteral("dipswitch-report-pdf"))});
    ppRenderPage(*r.Report.Pages()[0], 96).save(QDir(pictures).filePath(QStringLiteral("dipswitch-report-screen.png")));
  }
}
