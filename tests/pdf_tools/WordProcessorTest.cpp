#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

#include "app/uPDF.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/Skips.h"

using namespace qvtest;

namespace {

// A one-file OpenDocument text (the flat form the word processor opens as it opens .odt).
QByteArray FlatDocument(const QString& text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
         "<office:body><office:text><text:p>" +
         text.toHtmlEscaped().toUtf8() + "</text:p></office:text></office:body></office:document>\n";
}

QString PdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

class WordProcessor : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QStringList shown;
  TWordProcessorSettings saved = WordProcessorSettings();
  void SetUp() override {
    SetDocumentViewer([this](const QString& file) { shown << file; });
  }
  void TearDown() override {
    WordProcessorSettings() = saved;
    SetDocumentViewer({});
  }
  QString path(const QString& name) const { return dir.path() + u'/' + name; }
  // A stand-in word processor: a script doing what the text says.
  QString script(const QString& name, const QByteArray& body) {
    const QString file = path(name);
    WriteFile(file, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return file;
  }
};

TEST_F(WordProcessor, PrintsADocumentToPdfAndAddsItToTheList) {
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
    QV_SKIP_UNLESS_CI("the word processor (soffice) is not installed");
  }
  const QString first = path("check list.fodt");
  ASSERT_TRUE(WriteFile(first, FlatDocument("Commissioning check list of Project Été")));
  // Each start of the word processor costs seconds: one run.
  TTitledFileList appendix;
  ASSERT_TRUE(PrintWordDocumentToPdf(path("YBX7"), first, QStringLiteral("QV-1 / QV-2"), &appendix, true));
  EXPECT_EQ(ExpectedWordPdf, path("YBX7.pdf"));
  EXPECT_EQ(appendix, TTitledFileList({{path("YBX7.pdf"), QStringLiteral("QV-1 / QV-2")}}));
  EXPECT_TRUE(WaitForWordPdf());
  EXPECT_EQ(PDFManager().CountPdfPages(path("YBX7.pdf")), 1);
  EXPECT_EQ(PdfText(path("YBX7.pdf")), QStringLiteral("Commissioning check list of Project Été"));
  EXPECT_TRUE(shown.isEmpty());
  // Nothing of the run stays beside the PDF.
  EXPECT_EQ(QDir(dir.path()).entryList({"YBX*"}, QDir::AllEntries), QStringList({"YBX7.pdf"}));
}

TEST_F(WordProcessor, AMissingFailingOrHangingWordProcessorShowsTheDocumentInstead) {
  const QString document = path("doc.fodt");
  ASSERT_TRUE(WriteFile(document, FlatDocument("x")));
  const struct {
    const char* name;
    QString program;
  } cases[] = {{"missing", path("no-such-program")},
               {"failing", script("failing", "echo broken >&2; exit 3")},
               {"writes nothing", script("silent", "exit 0")},
               {"hanging", script("hanging", "exec sleep 60")}};
  for (const auto& c : cases) {
    shown.clear();
    WordProcessorSettings().Program = c.program;
    WordProcessorSettings().TimeoutMs = 1500;
    TTitledFileList appendix;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(PrintWordDocumentToPdf(path("YBX9"), document, "t", &appendix, true)) << c.name;
    // Ended by the time limit, not by the hanging program's own end, however busy the machine.
    EXPECT_LT(clock.elapsed(), 30000) << c.name;
    EXPECT_FALSE(QFileInfo::exists(path("YBX9.pdf"))) << c.name;
    EXPECT_FALSE(WaitForWordPdf()) << c.name;
    EXPECT_EQ(shown, QStringList({document})) << c.name;
  }
}

// A word processor that never answers and starts a helper of its own, as the real one does; it
// writes its process number (its group's, as the leader) to "groups".
const QByteArray kNeverAnswers = "echo $$ >> \"$(dirname \"$0\")/groups\"\nsleep 600 &\nexec sleep 600";

QList<qint64> Groups(const QString& file) {
  QFile f(file);
  QList<qint64> groups;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.isEmpty()) groups << line.toLongLong();
  return groups;
}

// The cause reaches the caller in the user's words; a hanging run is ended with its helper, by
// its time limit or at once when cancelled.
TEST_F(WordProcessor, AFailedConversionSaysWhyAndLeavesNoProcess) {
  const QString document = path("doc.fodt");
  ASSERT_TRUE(WriteFile(document, FlatDocument("x")));
  const QString hanging = script("hanging", kNeverAnswers);
  const struct {
    const char* name;
    QString program;
    int timeoutMs, cancelAfterMs;
    QString error;
  } cases[] = {
      {"missing", path("no-such-program"), 1500, -1, "the word processor (" + path("no-such-program") + ") is not installed"},
      {"failing", script("failing", "echo broken >&2; exit 3"), 1500, -1, "the word processor failed (status 3)"},
      {"writes nothing", script("silent", "exit 0"), 1500, -1, "the word processor made no PDF of the document"},
      {"hanging", hanging, 2000, -1, "the word processor did not answer within 2 s and was ended"},
      {"cancelled", hanging, 600000, 500, "the printing was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path("groups"));
    WordProcessorSettings().Program = c.program;
    WordProcessorSettings().TimeoutMs = c.timeoutMs;
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [] { CancelWordProcessor(true); });
    if (c.cancelAfterMs >= 0) cancel.start(c.cancelAfterMs);
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_FALSE(ConvertDocumentsToPdf({document}, dir.path(), &error));
    const qint64 elapsed = clock.elapsed();
    CancelWordProcessor(false);
    EXPECT_EQ(error, c.error);
    EXPECT_LT(elapsed, c.timeoutMs + 8000);
    if (c.cancelAfterMs >= 0) std::cout << "[ TIMING ] cancelled after " << c.cancelAfterMs << " ms, ended "
                                        << elapsed - c.cancelAfterMs << " ms later" << std::endl;
    for (const qint64 group : Groups(path("groups")))
      EXPECT_TRUE(LiveProcessesOfGroup(group).isEmpty()) << "group " << group << " still runs";
    if (c.program == hanging) {
      EXPECT_FALSE(Groups(path("groups")).isEmpty()) << "the stand-in ran";
    }
  }
  EXPECT_TRUE(shown.isEmpty());
}

// A stand-in that answers its version and "prints" each document by copying it under the PDF's
// name, except one saying "unprintable"; each run is logged.
const QByteArray kStandIn =
    "echo \"$@\" >> \"$(dirname \"$0\")/runs.log\"\n"
    "if [ \"$1\" = --version ]; then echo 'Office 7.4.7.2 40(Build:2)'; exit 0; fi\n"
    "out=; prev=\n"
    "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
    "for a in \"$@\"; do case $a in *.fodt) grep -q unprintable \"$a\" || cp \"$a\" \"$out/$(basename \"$a\" .fodt).pdf\";; esac; done";

TEST_F(WordProcessor, ABatchPrintsItsDocumentsInOneRunAndShowsThoseNotPrinted) {
  WordProcessorSettings().Program = script("office", kStandIn);
  // Two documents of one name, from two folders, and one the word processor cannot print.
  ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
  const QStringList documents{path("a/list.fodt"), path("b/list.fodt"), path("bad.fodt")};
  ASSERT_TRUE(WriteFile(documents[0], FlatDocument("first")));
  ASSERT_TRUE(WriteFile(documents[1], FlatDocument("second")));
  ASSERT_TRUE(WriteFile(documents[2], FlatDocument("unprintable")));
  const auto runs = [this] {
    QFile log(path("runs.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count("--convert-to") : 0;
  };
  const auto read = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  TTitledFileList appendix;
  {
    TWordPdfBatch batch;
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(PrintWordDocumentToPdf(path("YBX%1").arg(i), documents[i], QString::number(i), &appendix, true));
    EXPECT_EQ(runs(), 0) << "nothing printed before the batch finishes";
    EXPECT_EQ(appendix.size(), 3);
    batch.Finish();
    EXPECT_EQ(runs(), 1);
    ASSERT_EQ(batch.Documents().size(), 3);
    EXPECT_TRUE(batch.Documents()[0].Made && batch.Documents()[1].Made);
    EXPECT_FALSE(batch.Documents()[2].Made);
    EXPECT_EQ(batch.Documents()[1].Pdf, path("YBX1.pdf"));
  }
  EXPECT_TRUE(read(path("YBX0.pdf")).contains("first"));
  EXPECT_TRUE(read(path("YBX1.pdf")).contains("second"));
  EXPECT_FALSE(QFileInfo::exists(path("YBX2.pdf")));
  EXPECT_EQ(shown, QStringList{documents[2]});
  EXPECT_EQ(QDir(dir.path()).entryList({"YBX*"}, QDir::AllEntries), QStringList({"YBX0.pdf", "YBX1.pdf"}));
  // Once the batch is closed, a document prints at once.
  EXPECT_TRUE(PrintWordDocumentToPdf(path("YBX5"), documents[0], "5", &appendix, true));
  EXPECT_EQ(runs(), 2);
  // The profile of the runs records the version as seen, so that it skips its first-start work.
  QFile registry(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 "/Quarvelon/word-processor/user/registrymodifications.xcu");
  ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(registry.readAll().contains("\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value>"));
}

TEST_F(WordProcessor, WithoutPdfModeTheDocumentIsShown) {
  TTitledFileList appendix;
  EXPECT_FALSE(PrintWordDocumentToPdf(path("YBX1"), path("a.fodt"), "t", &appendix, false));
  EXPECT_EQ(shown, QStringList({path("a.fodt")}));
  EXPECT_TRUE(appendix.isEmpty());
}

}  // namespace
