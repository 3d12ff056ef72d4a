#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "app/uCommonRoutines.h"
#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/PdfFiles.h"

using namespace qvtest;

namespace {

// The text of each page, as pdftotext reads it.
QStringList PageTexts(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  for (QString& page : pages) page = page.simplified();
  return pages;
}

class PdfTools : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.path() + u'/' + name; }
  QString write(const QString& name, const QByteArray& bytes) {
    EXPECT_TRUE(WriteFile(path(name), bytes));
    return path(name);
  }
};

TEST(ForcePdfExtension, AddsTheExtensionOnlyWhenNoPdfIsInTheName) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {{"a.pdf", "a.pdf"},         {"a.pdf.tmp", "a.pdf.tmp"}, {"a.PDF", "a.PDF.pdf"},
               {"a.tmp", "a.tmp.pdf"},     {"a", "a.pdf"},             {"/t/x.pdfs/YBX1", "/t/x.pdfs/YBX1"},
               {"", ".pdf"}};
  for (const auto& c : cases) EXPECT_EQ(ForcePdfExtension(c.name), QString(c.expected)) << c.name;
}

TEST_F(PdfTools, CountsPagesOfEveryCrossReferenceForm) {
  // A classic table.
  const QString classic = write("classic.pdf", ClassicPdf(PagesWithText(3, "A"), "/Root 1 0 R"));
  EXPECT_EQ(PDFManager().CountPdfPages(classic), 3);

  // An incremental update: the newest section (with /Prev) gives the page tree of four pages.
  const QByteArray first = ClassicPdf(PagesWithText(2, "B"), "/Root 1 0 R");
  const qsizetype at = first.lastIndexOf("startxref\n") + 10;
  const QByteArray previous = first.mid(at, first.indexOf('\n', at) - at);
  QList<PdfObject> update = PagesWithText(4, "B");
  update.removeFirst();  // the catalogue stays the first revision's
  const QString chained = write("chained.pdf", ClassicPdf(update, "/Root 1 0 R /Prev " + previous, first));
  EXPECT_EQ(PDFManager().CountPdfPages(chained), 4);

  // /Count given as a reference to another object.
  const QList<PdfObject> indirect{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 12 0 R >>"},
      {10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
      {11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
      {12, "2"}};
  const QString counted = write("indirect.pdf", ClassicPdf(indirect, "/Root 1 0 R"));
  EXPECT_EQ(PDFManager().CountPdfPages(counted), 2);

  // A cross-reference stream, as newer writers make it.
  const QString streamed = path("stream.pdf");
  {
    // qpdf keeps the names it is given: they must outlive the writer.
    const QByteArray input = QFile::encodeName(classic), output = QFile::encodeName(streamed);
    QPDF pdf;
    pdf.processFile(input.constData());
    QPDFWriter writer(pdf, output.constData());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
  }
  QFile streamedFile(streamed);
  ASSERT_TRUE(streamedFile.open(QIODevice::ReadOnly));
  ASSERT_TRUE(streamedFile.readAll().contains("/XRef"));
  EXPECT_EQ(PDFManager().CountPdfPages(streamed), 3);
}

TEST_F(PdfTools, AnUnreadableFileCountsMinusOne) {
  const QByteArray good = ClassicPdf(PagesWithText(2, "D"), "/Root 1 0 R");
  QByteArray badOffset = good;
  badOffset.replace(badOffset.lastIndexOf("startxref\n") + 10, 1, "9");
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"truncated.pdf", good.left(good.size() / 2)},
               {"no-startxref.pdf", good.left(good.lastIndexOf("startxref"))},
               {"bad-offset.pdf", badOffset},
               {"text.pdf", "just some text\n"},
               {"empty.pdf", ""}};
  for (const auto& c : cases) EXPECT_EQ(PDFManager().CountPdfPages(write(c.name, c.bytes)), -1) << c.name;
  EXPECT_EQ(PDFManager().CountPdfPages(path("missing.pdf")), -1);
}

// Counting reads the whole file: the hourglass is on meanwhile, also when the file cannot be
// read, and off again afterwards.
TEST_F(PdfTools, CountingPagesShowsTheHourglassWhileItReads) {
  CoreServicesStub services;
  QList<int> depths;
  SetPdfLogSink([&](const QString&) { depths << services.WaitDepth; });
  const auto restore = qScopeGuard([] { SetPdfLogSink({}); });
  EXPECT_EQ(PDFManager().CountPdfPages(path("missing.pdf")), -1);
  EXPECT_EQ(depths, QList<int>{1});  // its failure is logged while the hourglass is on
  EXPECT_EQ(services.WaitDepth, 0);
  EXPECT_EQ(PDFManager().CountPdfPages(write("two.pdf", ClassicPdf(PagesWithText(2, "C"), "/Root 1 0 R"))), 2);
  EXPECT_EQ(services.WaitDepth, 0);
}

TEST_F(PdfTools, MergeKeepsTheOrderAndWritesToThePrivateTemporaryFolder) {
  const QString a = write("a.pdf", ClassicPdf(PagesWithText(1, "A"), "/Root 1 0 R"));
  const QString b = write("b.pdf", ClassicPdf(PagesWithText(2, "B"), "/Root 1 0 R"));
  const QString c = write("c.pdf", ClassicPdf(PagesWithText(1, "C"), "/Root 1 0 R"));
  const QString merged = PDFManager().MergePdfFiles({c, a, b}, QStringLiteral("YBX"));
  EXPECT_TRUE(QFileInfo(merged).fileName().startsWith("YBX"));
  EXPECT_TRUE(merged.endsWith(".pdf"));
  EXPECT_EQ(QFileInfo(merged).absolutePath() + u'/', PrivateTempDir());
  ASSERT_TRUE(QFileInfo::exists(merged));
  EXPECT_EQ(PDFManager().CountPdfPages(merged), 4);
  EXPECT_EQ(PageTexts(merged), QStringList({"Page 1 of C", "Page 1 of A", "Page 1 of B", "Page 2 of B"}));
  // The inputs are left as they were.
  EXPECT_EQ(PDFManager().CountPdfPages(b), 2);
}

TEST_F(PdfTools, AMergeWithAMissingOrDamagedInputLeavesNoFile) {
  const QString a = write("a.pdf", ClassicPdf(PagesWithText(1, "A"), "/Root 1 0 R"));
  const QString damaged = write("damaged.pdf", "%PDF-1.4\nnot really\n");
  for (const QString& bad : {path("missing.pdf"), damaged}) {
    const QString merged = PDFManager().MergePdfFiles({a, bad}, QStringLiteral("YBX"));
    EXPECT_FALSE(merged.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(merged)) << bad.toStdString();
    // No half-written file stays behind either.
    const QString stem = QFileInfo(merged).completeBaseName();
    EXPECT_TRUE(QDir(PrivateTempDir()).entryList({stem + "*"}, QDir::Files).isEmpty()) << bad.toStdString();
  }
}

TEST_F(PdfTools, WaitingForAPrintedPdfAcceptsOnlyNamesThatBeginWithTheWholeName) {
  PrintCancelled = false;
  ExpectedPdfFile = path("YBX1A.tmp.pdf");
  write("YBX1A.pdf", "%PDF");  // shares only the part before the first dot
  EXPECT_FALSE(WaitForPdfFile());
  write("YBX1A.tmp.pdf.pdf", "%PDF");
  EXPECT_TRUE(WaitForPdfFile());
  EXPECT_EQ(ExpectedPdfFile, path("YBX1A.tmp.pdf.pdf"));
  // The very name expected is accepted too, not only the printer's longer forms of it.
  ExpectedPdfFile = path("YBX2B.tmp.pdf");
  write("YBX2B.tmp.pdf", "%PDF");
  EXPECT_TRUE(WaitForPdfFile());
  EXPECT_EQ(ExpectedPdfFile, path("YBX2B.tmp.pdf"));
  // A name without ".pdf" is waited for with the extension the printer adds.
  ExpectedPdfFile = path("YBX3C.tmp");
  write("YBX3C.tmp", "%PDF");
  EXPECT_FALSE(WaitForPdfFile()) << "not a PDF file";
  write("YBX3C.tmp.pdf", "%PDF");
  EXPECT_TRUE(WaitForPdfFile());
  EXPECT_EQ(ExpectedPdfFile, path("YBX3C.tmp.pdf"));
  PrintCancelled = true;
  ExpectedPdfFile = path("never.pdf");
  EXPECT_TRUE(WaitForPdfFile());
  PrintCancelled = false;
}

// Why a PDF cannot be read is said: a missing file, one locked by a user password, a damaged one.
TEST(PdfReasons, TheReasonAPdfCannotBeReadIsSaid) {
  QTemporaryDir dir;
  const QString good = dir.filePath("good.pdf"), locked = dir.filePath("locked.pdf"), damaged = dir.filePath("damaged.pdf");
  ASSERT_TRUE(WriteFile(good, ClassicPdf(PagesWithText(2, "Doc"), "/Root 1 0 R")));
  {
    const QByteArray input = QFile::encodeName(good), output = QFile::encodeName(locked);
    QPDF pdf;
    pdf.processFile(input.constData());
    QPDFWriter writer(pdf, output.constData());
    writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
  }
  ASSERT_TRUE(WriteFile(damaged, "%PDF-1.4\nnot really\n"));
  const struct {
    const char* label;
    QString file, problem;
  } cases[] = {
      {"readable", good, ""},
      {"missing", dir.filePath("missing.pdf"), "the PDF file is missing"},
      {"a user password", locked, "the PDF file is protected by a password"},
      {"damaged", damaged, "the PDF file is damaged or is no PDF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PDFManager().PdfProblem(c.file), c.problem) << c.label;
    EXPECT_EQ(PDFManager().CountPdfPages(c.file) < 0, !c.problem.isEmpty()) << c.label;
  }
}

}  // namespace
