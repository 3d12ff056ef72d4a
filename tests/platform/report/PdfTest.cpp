// Reports to PDF, read back with poppler's pdfinfo and pdftotext: page count, title, texts on
// their pages and paper sizes; the printer device through QPrinter's PDF output.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include "app/uReportLayout.h"
#include "platform/report/ppArchive.h"
#include "platform/report/ui/ppPrint.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/ReportFixture.h"
#include "tests/support/Skips.h"
#include "tests/support/TestNamespace.h"

using namespace reporttest;

namespace {

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString InfoField(const QString& info, const QString& field) {
  const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                              QRegularExpression::MultilineOption);
  return re.match(info).captured(1).trimmed();
}

QString PageText(const QString& pdf, int page) {
  return RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                           QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// "595.276 x 841.89" of every page.
QStringList PageSizes(const QString& pdf, int pages) {
  const QString info = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                      QString::number(pages), pdf});
  QStringList sizes;
  const QRegularExpression re(QStringLiteral("Page\\s+\\d+ size:\\s*([0-9.]+ x [0-9.]+) pts"));
  for (auto it = re.globalMatch(info); it.hasNext();) sizes << it.next().captured(1);
  return sizes;
}

}  // namespace

class ReportPdf : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString File(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ReportPdf, BookToPdfHasItsPagesTitleAndTexts) {
  Book book;
  book.Report.DeviceType = ppDevice::PDF;
  book.Report.ShowPrintDialog = false;
  book.Report.ShowCancelDialog = false;
  book.Report.PDFSettings.OutputFile = File(QStringLiteral("book.pdf"));
  ASSERT_TRUE(book.Report.Print()) << book.Report.LastError().toStdString();
  const TppPageList& pages = book.Report.Pages();
  const QString pdf = book.Report.PDFSettings.OutputFile;
  const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_EQ(InfoField(info, QStringLiteral("Pages")).toInt(), int(pages.size()));
  EXPECT_EQ(InfoField(info, QStringLiteral("Title")), QStringLiteral("Equipment book"));
  EXPECT_TRUE(InfoField(info, QStringLiteral("Page size")).startsWith(QStringLiteral("595.2"))) << info.toStdString();

  // Texts land on the pages the layout put them on.
  for (int i : {0, 1, int(pages.size()) / 2, int(pages.size()) - 1}) {
    const TppPage& page = *pages[i];
    const QString text = PageText(pdf, i + 1);
    SCOPED_TRACE(QStringLiteral("page %1").arg(i + 1).toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("EQUIPMENT BOOK")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page.PageNo).arg(page.PageCount)));
    for (const auto& c : page.Commands) {
      if (c->Component && c->Component->Name() == QLatin1String("ppDBText_Name")) {
        const QString name = static_cast<const TppDrawText&>(*c).Text();
        EXPECT_TRUE(text.contains(name + QLatin1Char(' '))) << name.toStdString();
      }
    }
  }
  EXPECT_TRUE(PageText(pdf, 1).contains(QStringLiteral("Group G01")));
  EXPECT_TRUE(PageText(pdf, int(pages.size())).contains(QStringLiteral("GRAND TOTAL 250250.00")));
}

TEST_F(ReportPdf, PaperSizesAndOrientations) {
  struct Case {
    const char* paper;
    QPageLayout::Orientation orientation;
    const char* size;
  };
  const Case cases[] = {{"A4", QPageLayout::Portrait, "595.276 x 841.89"},
                        {"A4", QPageLayout::Landscape, "841.89 x 595.276"},
                        {"A3", QPageLayout::Portrait, "841.89 x 1190.55"},
                        {"A3", QPageLayout::Landscape, "1190.55 x 841.89"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TppReport r;
    r.PrinterSetup.PaperName = QString::fromLatin1(c.paper);
    r.PrinterSetup.Orientation = c.orientation;
    r.DetailBand()->SetHeight(10);
    AddLabel(r.DetailBand(), "ppLabel_Corner", "CORNER", 0, 0);
    r.PDFSettings.OutputFile = File(QStringLiteral("size.pdf"));
    r.ShowPrintDialog = false;
    r.ShowCancelDialog = false;
    ASSERT_TRUE(r.PrintToDevice(ppDevice::PDF));
    EXPECT_EQ(PageSizes(r.PDFSettings.OutputFile, 1), QStringList{QString::fromLatin1(c.size)});
    EXPECT_TRUE(PageText(r.PDFSettings.OutputFile, 1).contains(QStringLiteral("CORNER")));
  }
}

TEST_F(ReportPdf, MixedPaperSizesInOneDocument) {
  TppPage a4, a3;
  a3.PaperName = QStringLiteral("A3");
  a3.PaperWidth = 420000;
  a3.PaperHeight = 297000;
  a3.Landscape = true;
  TppPDFDevice pdf;
  pdf.FileName = File(QStringLiteral("mixed.pdf"));
  ASSERT_TRUE(pdf.Print({std::make_shared<TppPage>(a4), std::make_shared<TppPage>(a3)}));
  EXPECT_EQ(PageSizes(pdf.FileName, 2), (QStringList{"595.276 x 841.89", "1190.55 x 841.89"}));
}

TEST_F(ReportPdf, PrinterDeviceThroughQPrinterPdfOutput) {
  Book book(120, 60);
  ASSERT_TRUE(book.Report.GeneratePages());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(File(QStringLiteral("printer.pdf")));
  printer.setDocName(book.Report.PrinterSetup.DocumentName);
  TppPrinterDevice device(printer);
  ASSERT_TRUE(device.Print(book.Report.Pages()));
  const QString info = RunTool(QStringLiteral("pdfinfo"), {printer.outputFileName()});
  EXPECT_EQ(InfoField(info, QStringLiteral("Pages")).toInt(), book.Report.AbsolutePageCount());
  const QString first = PageText(printer.outputFileName(), 1);
  EXPECT_TRUE(first.contains(QStringLiteral("Group G01")));
  EXPECT_TRUE(first.contains(QStringLiteral("Item 1 ")));
}

TEST_F(ReportPdf, ArchiveReaderReplaysToPdf) {
  Book book(300, 100);
  book.Report.ArchiveFileName = File(QStringLiteral("book.raf"));
  ASSERT_TRUE(book.Report.PrintToDevice(ppDevice::ArchiveFile));
  TppArchiveReader reader;
  reader.ArchiveFileName = book.Report.ArchiveFileName;
  reader.PrinterSetup.DocumentName = QStringLiteral("Replayed book");
  reader.PDFSettings.OutputFile = File(QStringLiteral("replayed.pdf"));
  reader.ShowPrintDialog = false;
  reader.ShowCancelDialog = false;
  ASSERT_TRUE(reader.PrintToDevice(ppDevice::PDF)) << reader.LastError().toStdString();
  const QString info = RunTool(QStringLiteral("pdfinfo"), {reader.PDFSettings.OutputFile});
  EXPECT_EQ(InfoField(info, QStringLiteral("Pages")).toInt(), book.Report.AbsolutePageCount());
  EXPECT_EQ(InfoField(info, QStringLiteral("Title")), QStringLiteral("Replayed book"));
  const TppPage& last = *book.Report.Pages().back();
  EXPECT_TRUE(PageText(reader.PDFSettings.OutputFile, reader.AbsolutePageCount())
                  .contains(QStringLiteral("Page %1 of %2").arg(last.PageNo).arg(last.PageCount)));
}

// An archive goes to PDF a page at a time: no page stays in memory, every page is in the file
// with its own paper, and a page found damaged half way writes nothing (the file there stays).
TEST_F(ReportPdf, ArchiveReaderWritesThePdfPageByPageAndKeepsNoPage) {
  const auto text = [](const char* words) {
    auto t = std::make_unique<TppDrawText>();
    t->Rect = QRect(10000, 20000, 150000, 5000);
    t->Lines = QStringList{QString::fromLatin1(words)};
    t->LineHeight = 4000;
    return t;
  };
  TppPage a4, a3;
  a4.Add(text("FIRST PAGE"));
  a3.PaperName = QStringLiteral("A3");
  a3.PaperWidth = 420000;
  a3.PaperHeight = 297000;
  a3.Landscape = true;
  a3.Add(text("SECOND PAGE"));
  const QString archive = File(QStringLiteral("mixed.raf"));
  ASSERT_TRUE(ppWriteArchive(archive, {std::make_shared<TppPage>(a4), std::make_shared<TppPage>(a3),
                                       std::make_shared<TppPage>(a4)}));
  TppArchiveReader reader;
  reader.ArchiveFileName = archive;
  reader.PDFSettings.OutputFile = File(QStringLiteral("mixed.pdf"));
  reader.ShowPrintDialog = false;
  reader.ShowCancelDialog = false;
  ASSERT_TRUE(reader.PrintToDevice(ppDevice::PDF)) << reader.LastError().toStdString();
  EXPECT_TRUE(reader.Pages().empty());
  EXPECT_EQ(reader.AbsolutePageCount(), 3);
  EXPECT_EQ(PageSizes(reader.PDFSettings.OutputFile, 3),
            (QStringList{"595.276 x 841.89", "1190.55 x 841.89", "595.276 x 841.89"}));
  EXPECT_TRUE(PageText(reader.PDFSettings.OutputFile, 2).contains(QStringLiteral("SECOND PAGE")));
  // Read again for the preview, the pages are there.
  ASSERT_TRUE(reader.GeneratePages());
  EXPECT_EQ(reader.Pages().size(), 3u);

  // The last page cut short: found only once the first two are written.
  QFile f(archive);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.resize(f.size() - 10));
  f.close();
  QFile earlier(reader.PDFSettings.OutputFile);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  const QByteArray before = earlier.readAll();
  earlier.close();
  EXPECT_FALSE(reader.PrintToDevice(ppDevice::PDF));
  EXPECT_EQ(reader.LastError(), archive + QStringLiteral(" is not a valid RAF file."));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // nothing left beside it
}

TEST_F(ReportPdf, PdfThroughThePrintDialogPresetToPdf) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    TppReport r;
    r.DetailBand()->SetHeight(10);
    AddLabel(r.DetailBand(), "ppLabel_Body", "THROUGH THE DIALOG", 0, 0);
    r.DeviceType = ppDevice::PDF;
    r.ShowCancelDialog = false;
    r.PrinterSetup.DocumentName = QStringLiteral("Dialog book");
    r.PDFSettings.OutputFile = File(accept ? QStringLiteral("dialog.pdf") : QStringLiteral("cancelled.pdf"));
    bool sawPdf = false;
    // Dies with this pass: a timer no print dialog ran must not run later with the report gone.
    QObject thisPass;
    QTimer::singleShot(0, &thisPass, [&] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      sawPdf = dialog->printer()->outputFormat() == QPrinter::PdfFormat &&
               dialog->printer()->outputFileName() == r.PDFSettings.OutputFile;
      if (accept) dialog->accept();
      else dialog->reject();
    });
    ASSERT_TRUE(r.Print());
    EXPECT_TRUE(sawPdf);
    ASSERT_EQ(QFile::exists(r.PDFSettings.OutputFile), accept);
    if (accept) {
      EXPECT_EQ(InfoField(RunTool(QStringLiteral("pdfinfo"), {r.PDFSettings.OutputFile}), QStringLiteral("Title")),
                QStringLiteral("Dialog book"));
      EXPECT_TRUE(PageText(r.PDFSettings.OutputFile, 1).contains(QStringLiteral("THROUGH THE DIALOG")));
    }
  }
}

TEST_F(ReportPdf, ImageScalingOffKeepsThePicturesPixels) {
  qint64 sizes[2] = {};
  for (bool scale : {true, false}) {
    TppReport r;
    r.DetailBand()->SetHeight(30);
    auto* image = Add<TppImage>(r.DetailBand(), "ppImage_Big", 0, 0, 20, 20);
    QImage big(1200, 1200, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
      for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255));
    image->SetPicture(big);
    image->Stretch = true;
    r.PDFSettings.ScaleImages = scale;
    r.PDFSettings.OutputFile = File(QStringLiteral("image.pdf"));
    r.ShowPrintDialog = false;
    r.ShowCancelDialog = false;
    ASSERT_TRUE(r.PrintToDevice(ppDevice::PDF));
    sizes[scale ? 0 : 1] = QFileInfo(r.PDFSettings.OutputFile).size();
  }
  // 20 mm at 600 dpi is 472 pixels: the scaled picture is much smaller than the original.
  EXPECT_LT(sizes[0] * 3, sizes[1]);
}

TEST_F(ReportPdf, UnwritableOutputIsReported) {
  TppReport r;
  r.DetailBand()->SetHeight(10);
  AddLabel(r.DetailBand(), "L", "x", 0, 0);
  r.PDFSettings.OutputFile = File(QStringLiteral("missing/folder/out.pdf"));
  r.ShowPrintDialog = false;
  r.ShowCancelDialog = false;
  EXPECT_FALSE(r.PrintToDevice(ppDevice::PDF));
  EXPECT_FALSE(r.LastError().isEmpty());
  r.ArchiveFileName = File(QStringLiteral("missing/folder/out.raf"));
  EXPECT_FALSE(r.PrintToDevice(ppDevice::ArchiveFile));
  EXPECT_FALSE(r.PrintToDevice(QStringLiteral("Plotter")));
}

// On a machine without a printer, a print sent to the printer says that there is none: Qt's
// stand-in for it, a PDF file of no name, is no file that could not be written.
TEST_F(ReportPdf, APrintToThePrinterWithoutAnyPrinterSaysThereIsNone) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) {
    QV_SKIP_UNLESS_CI("this machine has a printer");
  }
  TppReport r;
  r.DetailBand()->SetHeight(10);
  AddLabel(r.DetailBand(), "L", "x", 0, 0);
  r.DeviceType = ppDevice::Printer;
  r.ShowPrintDialog = false;
  r.ShowCancelDialog = false;
  EXPECT_FALSE(r.Print());
  EXPECT_TRUE(r.LastNoPrinter());
  EXPECT_TRUE(r.LastFailedFile().isEmpty());
  EXPECT_TRUE(r.LastPdfFile().isEmpty());
  EXPECT_EQ(PrintFailureText(r), "The document could not be printed.\nNo printer is installed on this computer: "
                                 "install one, or print to a PDF file.");
  // The next print, to a file, no longer says so.
  r.PDFSettings.OutputFile = File(QStringLiteral("after.pdf"));
  EXPECT_TRUE(r.PrintToDevice(ppDevice::PDF)) << r.LastError().toStdString();
  EXPECT_FALSE(r.LastNoPrinter());
}

// A disk that fills while a device writes its file: the error names the cause in the system's
// words, as the user's message names it ("not enough space"), whether the disk has no room at all
// or takes all but the file's last kilobytes; the file that stood there stays whole and nothing is
// left beside it. In a mount namespace of the test's own.
TEST_F(ReportPdf, AFullDiskIsNamedAndTheEarlierFileStaysWhole) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status = qvtest::RunTestInNamespace(qvtest::TTestNamespace::Mounts,
                                                "ReportPdf.DISABLED_FullDiskInNamespace", 300000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] ReportPdf.DISABLED_FullDiskInNamespace")) << output.toStdString();
}

TEST_F(ReportPdf, DISABLED_FullDiskInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  const struct {
    QString type;
    const char* name;  // as the device names its file
    const char* suffix;
  } devices[] = {{ppDevice::PDF, "PDF", "pdf"}, {ppDevice::ArchiveFile, "archive", "raf"}};
  const auto print = [](const QString& type, const QString& file, QString* error) {
    Book book(200, 20);
    book.Report.ShowPrintDialog = false;
    book.Report.ShowCancelDialog = false;
    book.Report.PDFSettings.OutputFile = file;
    book.Report.ArchiveFileName = file;
    const bool printed = book.Report.PrintToDevice(type);
    *error = book.Report.LastError();
    return printed;
  };
  for (const auto& device : devices) {
    SCOPED_TRACE(device.name);
    // The new file's size, written where there is room.
    QString error;
    const QString sized = File(QStringLiteral("sized.") + device.suffix);
    ASSERT_TRUE(print(device.type, sized, &error)) << error.toStdString();
    const qint64 size = QFileInfo(sized).size();
    ASSERT_GT(size, 32 * 1024);  // more than a write buffer and the kilobytes kept back
    const struct {
      const char* what;
      qint64 room;
    } disks[] = {{"no room at all", 0}, {"room for all but the last kilobytes", size - 6000}};
    for (const auto& disk : disks) {
      SCOPED_TRACE(disk.what);
      const QString folder = File(QStringLiteral("disk"));
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_TRUE(qvtest::MountTinyDisk(folder, int(size / 1024) + 256, &error)) << error.toStdString();
      const auto unmount = qScopeGuard([&] { EXPECT_TRUE(qvtest::Unmount(folder)); });
      const QString target = folder + QStringLiteral("/book.") + device.suffix;
      ASSERT_TRUE(qvtest::WriteFile(target, "the earlier file"));
      // The disk taken, then the room given back from the filler's end.
      QFile filler(folder + QStringLiteral("/filler"));
      ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
      filler.close();
      ASSERT_TRUE(filler.resize(filler.size() - disk.room));

      EXPECT_FALSE(print(device.type, target, &error));
      EXPECT_EQ(error, QStringLiteral("Cannot write the %1 file %2: %3")
                           .arg(QLatin1String(device.name), target, qt_error_string(ENOSPC)));
      QFile earlier(target);
      ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
      EXPECT_EQ(earlier.readAll(), QByteArray("the earlier file"));
      EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                (QStringList{QStringLiteral("book.") + device.suffix, QStringLiteral("filler")}));
    }
  }
}
