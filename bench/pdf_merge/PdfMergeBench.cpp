// Joining the PDF files of a revision book: 20 files of 10 pages each into one, against the floor
// of the same run: the PDF library's own copy of each file's pages into a new PDF of its own,
// written to a file, for the 20 files (the same pages read, copied and written, without the
// join). A join that fails or a median over its limit makes the exit status non-zero.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <string>
#include <cstdio>
#include <vector>

#include "app/uPDF.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"

namespace {

QStringList inputs;
QString copyFile;

// Ten A4 pages of text and lines, about what a report page holds.
QByteArray reportPdf(int file) {
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  auto add = [&](const QByteArray& body) {
    offsets << pdf.size();
    pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  QByteArray kids;
  for (int p = 0; p < 10; ++p) kids += QByteArray::number(4 + 2 * p) + " 0 R ";
  add("<< /Type /Pages /Kids [" + kids + "] /Count 10 >>");
  add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < 10; ++p) {
    QByteArray content;
    for (int line = 0; line < 50; ++line)
      content += "BT /F1 9 Tf 40 " + QByteArray::number(800 - 15 * line) + " Td (File " + QByteArray::number(file) +
                 " page " + QByteArray::number(p + 1) + " line " + QByteArray::number(line) +
                 ": QV-10A 12.70/28.58 mm 42.5 m) Tj ET 40 " + QByteArray::number(796 - 15 * line) + " m 555 " +
                 QByteArray::number(796 - 15 * line) + " l S\n";
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
        QByteArray::number(5 + 2 * p) + " 0 R >>");
    add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

void BM_MergeTwentyFilesOfTenPages(benchmark::State& state) {
  for (auto _ : state) {
    const QString merged = PDFManager().MergePdfFiles(inputs, QStringLiteral("YBX"));
    state.PauseTiming();
    const int pages = PDFManager().CountPdfPages(merged);
    if (pages != 200)
      state.SkipWithError(("the merged file has " + std::to_string(pages) + " pages instead of 200").c_str());
    QFile::remove(merged);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MergeTwentyFilesOfTenPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The floor: each file's pages copied by the PDF library into a new PDF, which is written to a
// file, one file after the other.
void BM_CopyEachFilesPages(benchmark::State& state) {
  for (auto _ : state) {
    for (const QString& name : inputs) {
      QPDF in;
      in.setSuppressWarnings(true);
      in.processFile(QFile::encodeName(name).constData());
      QPDF out;
      out.emptyPDF();
      QPDFPageDocumentHelper outPages(out);
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(in).getAllPages()) outPages.addPage(page, false);
      QPDFWriter writer(out, QFile::encodeName(copyFile).constData());
      writer.write();
    }
  }
}
BENCHMARK(BM_CopyEachFilesPages)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  // The merged files go to the user's private temporary folder: the benchmark's own here.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
  for (int i = 0; i < 20; ++i) {
    const QString name = home.filePath(QStringLiteral("report%1.pdf").arg(i));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(reportPdf(i)) < 0) return 1;
    inputs << name;
  }
  copyFile = home.filePath(QStringLiteral("copy.pdf"));
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument still overrides it
  int count = int(args.size());
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&count, args.data(), limits);
  const std::string merge = "BM_MergeTwentyFilesOfTenPages";
  if (reporter.Time(merge) >= 0)
    std::printf("Joining 20 PDF files of 10 pages: min %.0f ms, median %.0f ms, max %.0f ms\n", reporter.Time(merge),
                reporter.Median(merge), reporter.Slowest(merge));
  // The join is the PDF library's work on the pages; the program adds a file's opening and the
  // writing of one result.
  limits.CheckRatio("Joining 20 PDF files of 10 pages, median", reporter.Median(merge),
                    "each file's pages copied into a new PDF", reporter.Median("BM_CopyEachFilesPages"), 1.5,
                    "the join costs at most half again the library's own copy of the same pages, file by file");
  return limits.ExitCode();
}
