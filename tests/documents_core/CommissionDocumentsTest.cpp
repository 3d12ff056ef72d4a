// The commissioning documents without widgets: which files count as word-processor documents,
// the merge record and the proposed names, and the catalogue's own templates merged for a
// project, stored in its groupings and printed to PDF by the word processor as the revision
// book asks for them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "app/uQ.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uMailing.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReferenceDbFixture.h"
#include "tests/support/Skips.h"

namespace qvtest {
namespace {

// A zip archive of the entries, in order; "mimetype" is stored unpacked, as OpenDocument asks.
QByteArray Zip(const QList<QPair<QString, QByteArray>>& entries) {
  QTemporaryDir dir;
  const QString name = dir.filePath("z.zip");
  QuaZip zip(name);
  if (!zip.open(QuaZip::mdCreate)) return {};
  for (const auto& [entry, bytes] : entries) {
    QuaZipFile f(&zip);
    const bool stored = entry == "mimetype";
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(entry), nullptr, 0, stored ? 0 : 8, stored ? 0 : 6)) return {};
    f.write(bytes);
    f.close();
  }
  zip.close();
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CommissionDocuments, WordProcessorDocumentsAreKnownByTheirFirstBytes) {
  const struct {
    const char* label;
    QByteArray bytes;
    const char* expected;
  } cases[] = {
      {"OpenDocument text",
       Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<office:document-content/>"}}),
       "odt"},
      {"Word's archive", Zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}}), "docx"},
      {"Word's older compound file", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'), "doc"},
      {"an OpenDocument spreadsheet",
       Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}}), ""},
      {"another archive", Zip({{"readme.txt", "hello"}}), ""},
      {"a PDF", "%PDF-1.4\n%%EOF\n", ""},
      {"text", "Check list\r\n", ""},
      {"a cut archive header", "PK\x03\x04", ""},
      {"nothing", QByteArray(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WordDocumentExtension(c.bytes), QString::fromLatin1(c.expected)) << c.label;
}

// A compound file as Word's older format writes it: a header, its allocation table, its
// directory and one 4096-byte stream (sectors 2 to 9).
QByteArray CompoundFile() {
  QByteArray f(512 + 10 * 512, '\0');
  auto put32 = [&f](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) f[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&f](int at, quint16 v) {
    f[at] = char(v & 0xFF);
    f[at + 1] = char(v >> 8);
  };
  f.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
  put16(24, 0x3E);
  put16(26, 3);
  put16(28, 0xFFFE);
  put16(30, 9);
  put16(32, 6);
  put32(44, 1);            // one allocation sector
  put32(48, 1);            // the directory in sector 1
  put32(56, 4096);         // smaller streams live in the mini stream
  put32(60, 0xFFFFFFFE);
  put32(68, 0xFFFFFFFE);
  for (int i = 0; i < 109; ++i) put32(76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const int fat = 512, dir = 1024;
  for (int i = 0; i < 128; ++i) put32(fat + 4 * i, 0xFFFFFFFF);
  put32(fat, 0xFFFFFFFD);
  put32(fat + 4, 0xFFFFFFFE);
  for (int s = 2; s < 9; ++s) put32(fat + 4 * s, s + 1);
  put32(fat + 4 * 9, 0xFFFFFFFE);
  f[dir + 66] = 5;  // the root
  put32(dir + 116, 0xFFFFFFFE);
  f[dir + 128 + 66] = 2;  // the stream
  put32(dir + 128 + 116, 2);
  put32(dir + 128 + 120, 4096);
  for (int i = 0; i < 4096; ++i) f[1536 + i] = char('a' + i % 26);
  return f;
}

// A grouping's stored document written on a disk that takes only half of it: no file is named,
// the cause is said and an earlier copy of that name stays; with room, it is written whole.
TEST(CommissionDocuments, AStoredDocumentOnADiskThatTakesOnlyPartKeepsTheEarlierCopy) {
  TMemTable grouping;
  grouping.FieldDefs().Add("GR_DOCUMENT", ftBlob, 0);
  grouping.CreateTable();
  const QByteArray document = CompoundFile();
  grouping.Append();
  grouping.FieldByName("GR_DOCUMENT")->SetAsBytes(document);
  grouping.Post();
  QTemporaryDir dir;
  const QString target = dir.filePath("West_Check_list.doc");
  {
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier copy");
  }
  QString why;
  {
    const TFileSizeLimit disk(rlim_t(document.size() / 2));
    ASSERT_TRUE(disk.IsSet());
    EXPECT_EQ(WriteStoredGroupDocument(&grouping, "GR_DOCUMENT", target, &why), QString());
  }
  EXPECT_EQ(why, qt_error_string(EFBIG));
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the earlier copy"));
  kept.close();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"West_Check_list.doc"});
  EXPECT_EQ(WriteStoredGroupDocument(&grouping, "GR_DOCUMENT", target, &why), target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), document);
}

// Whole documents of each kind, and the same cut short or damaged: only the whole ones may be
// stored.
TEST(CommissionDocuments, OnlyWholeDocumentsCount) {
  // Text that packs badly, so that the archive is a few kilobytes as real documents are.
  QByteArray words;
  for (quint32 i = 0, x = 7; i < 800; ++i, x = x * 1103515245u + 12345u) words += QByteArray::number(x >> 8, 36) + ' ';
  const QByteArray content =
      "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">" +
      words + "</office:document-content>";
  const QByteArray odt = Zip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                              {"content.xml", content},
                              {"styles.xml", "<office:document-styles/>"}});
  const QByteArray docx =
      Zip({{"[Content_Types].xml", "<Types/>"},
           {"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"}});
  const QByteArray doc = CompoundFile();
  ASSERT_EQ(WordDocumentExtension(doc), "doc");
  QByteArray flipped = odt;
  ASSERT_GT(odt.size(), 3000);
  flipped[flipped.indexOf("content.xml") + 1000] ^= 0x55;  // a byte of content.xml's packed data
  const struct {
    const char* label;
    QByteArray bytes;
    bool whole;
  } cases[] = {
      {"an OpenDocument text", odt, true},
      {"its first 600 bytes", odt.left(600), false},
      {"all but its last byte", odt.chopped(1), false},
      {"a damaged byte", flipped, false},
      {"a content that is no XML",
       Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<office:document-content>"}}),
       false},
      {"no content", Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"styles.xml", "<x/>"}}), false},
      {"Word's archive", docx, true},
      {"Word's archive cut short", docx.left(docx.size() - 30), false},
      {"Word's compound file", doc, true},
      {"Word's compound file cut short", doc.left(3000), false},
      {"a compound file header alone", doc.left(512), false},
      {"the bare signature", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'), false},
      {"text", "Check list\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWholeWordDocument(c.bytes), c.whole) << c.label;
}

// An OpenDocument text of about 1 MB whose main text is one text node of 1 GiB, written as it
// packs.
bool WriteContentBomb(const QString& name) {
  QuaZip zip(name);
  if (!zip.open(QuaZip::mdCreate)) return false;
  QuaZipFile mime(&zip);
  if (!mime.open(QIODevice::WriteOnly, QuaZipNewInfo("mimetype"), nullptr, 0, 0, 0)) return false;
  mime.write("application/vnd.oasis.opendocument.text");
  mime.close();
  QuaZipFile content(&zip);
  if (!content.open(QIODevice::WriteOnly, QuaZipNewInfo("content.xml"), nullptr, 0, 8, 9)) return false;
  content.write("<?xml version=\"1.0\"?><office:document-content "
                "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><office:body>");
  const QByteArray block(1 << 20, 'a');
  for (int i = 0; i < 1024; ++i)
    if (content.write(block) != block.size()) return false;
  content.write("</office:body></office:document-content>");
  content.close();
  zip.close();
  return zip.getZipError() == UNZ_OK;
}

// How storing a document went in a child process under limits: the address space it may add to
// what it has mapped and, when given, the seconds of processor time it may use. Exit status 0:
// refused; 1: stored; 4: out of memory.
struct TChildRun {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended the child
  QString said;
};

// A sanitized build runs several times slower: a bound on processor time grows with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kProcessorTimeScale = 10;
#else
constexpr rlim_t kProcessorTimeScale = 1;
#endif

TChildRun StoreInAChild(const QString& document, rlim_t addressSpace, rlim_t cpuSeconds = 0) {
  TChildRun run;
  int channel[2];
  if (::pipe(channel) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::close(channel[0]);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlimit limit{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + addressSpace, RLIM_INFINITY};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    const rlimit cpu{cpuSeconds * kProcessorTimeScale, cpuSeconds * kProcessorTimeScale + 1};
    if (cpuSeconds > 0 && ::setrlimit(RLIMIT_CPU, &cpu) != 0) ::_exit(2);
    QString error;
    bool stored = false;
    try {
      stored = !ReadDocumentToStore(document, &error).isEmpty();
    } catch (...) {
      ::_exit(4);  // out of memory: the limit was reached
    }
    const QByteArray said = error.toUtf8();
    if (::write(channel[1], said.constData(), size_t(said.size())) != said.size()) ::_exit(3);
    ::_exit(stored ? 1 : 0);
  }
  ::close(channel[1]);
  QByteArray said;
  char chunk[4096];
  for (ssize_t n = 0; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) said.append(chunk, n);
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.said = QString::fromUtf8(said);
  return run;
}

QString DamagedNothingStored(const QString& document) {
  return QDir::toNativeSeparators(document) +
         " is damaged or cut short: the word processor cannot open it. Nothing was stored.";
}

// The main text is unpacked under the same budget as the other entries: a bomb there is refused
// as damaged, within a memory limit far below what reading it whole would take.
TEST(CommissionDocuments, ABombInTheMainTextIsRefusedWithinAMemoryLimit) {
  QTemporaryDir dir;
  const QString bomb = dir.filePath("bomb.odt");
  ASSERT_TRUE(WriteContentBomb(bomb));
  ASSERT_LT(QFileInfo(bomb).size(), 4 << 20);
  // 1 GB above what the process has mapped now: reading the bomb whole takes twice that.
  const TChildRun run = StoreInAChild(bomb, rlim_t(1) << 30);
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.said, DamagedNothingStored(bomb));
}

// An OpenDocument text whose main text the pieces make, written as they pack.
bool WriteDocument(const QString& name, const std::function<bool(QuaZipFile&)>& content) {
  QuaZip zip(name);
  if (!zip.open(QuaZip::mdCreate)) return false;
  QuaZipFile mime(&zip);
  if (!mime.open(QIODevice::WriteOnly, QuaZipNewInfo("mimetype"), nullptr, 0, 0, 0)) return false;
  mime.write("application/vnd.oasis.opendocument.text");
  mime.close();
  QuaZipFile file(&zip);
  if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo("content.xml"), nullptr, 0, 8, 6)) return false;
  file.write("<?xml version=\"1.0\"?>");
  const bool written = content(file);
  file.close();
  zip.close();
  return written && zip.getZipError() == UNZ_OK;
}

bool WriteRepeated(QuaZipFile& file, const QByteArray& piece, qint64 times) {
  const qint64 perBlock = qMax<qint64>(1, (1 << 20) / piece.size());
  const QByteArray block = piece.repeated(perBlock);
  for (qint64 done = 0; done < times; done += perBlock) {
    const QByteArray part = done + perBlock <= times ? block : piece.repeated(times - done);
    if (file.write(part) != part.size()) return false;
  }
  return true;
}

// Markup whose parse grows faster than its bytes, all within the size budget: one element with
// two million attributes, twenty million levels, entities that expand a thousandfold, levels that
// each declare namespaces, and a comment the parser reads again as each piece arrives. Each is
// refused as damaged within a second of processor time and a small memory limit, as a document
// cut short is.
TEST(CommissionDocuments, MarkupPastARealDocumentsShapeIsRefusedAtOnce) {
  QTemporaryDir dir;
  const QByteArray root = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"";
  const struct {
    const char* label;
    std::function<bool(QuaZipFile&)> content;
  } cases[] = {
      {"two million attributes",
       [&](QuaZipFile& f) {
         f.write(root);
         for (int i = 0; i < 2000000; i += 1000) {
           QByteArray attributes;
           for (int k = i; k < i + 1000; ++k) attributes += " a" + QByteArray::number(k) + "=\"\"";
           if (f.write(attributes) != attributes.size()) return false;
         }
         return f.write("/>") == 2;
       }},
      {"twenty million levels",
       [&](QuaZipFile& f) {
         f.write(root + ">");
         return WriteRepeated(f, "<a>", 20000000) && WriteRepeated(f, "</a>", 20000000) &&
                f.write("</office:document-content>") > 0;
       }},
      {"entities of a document type",
       [&](QuaZipFile& f) {
         f.write("<!DOCTYPE office:document-content [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>" + root + ">");
         return WriteRepeated(f, "&e;", 1000000) && f.write("</office:document-content>") > 0;
       }},
      {"levels that each declare namespaces",
       [&](QuaZipFile& f) {
         f.write(root + ">");
         for (int level = 0; level < 255; ++level) {
           QByteArray tag = "<e";
           for (int k = 0; k < 255; ++k)
             tag += " xmlns:p" + QByteArray::number(level) + '_' + QByteArray::number(k) + "=\"urn:" +
                    QByteArray::number(k) + '"';
           if (f.write(tag + ">") != tag.size() + 1) return false;
         }
         QByteArray leaf = "<p0_0:l";
         for (int k = 1; k < 255; ++k) leaf += " p0_" + QByteArray::number(k) + ":a=\"\"";
         return WriteRepeated(f, leaf + "/>", 1000) && WriteRepeated(f, "</e>", 255) &&
                f.write("</office:document-content>") > 0;
       }},
      {"a comment of sixty million characters",
       [&](QuaZipFile& f) {
         f.write(root + "><!--");
         return WriteRepeated(f, "x", 60000000) && f.write("--></office:document-content>") > 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const QString document = dir.filePath(QString::fromLatin1(c.label).replace(' ', '_') + ".odt");
    ASSERT_TRUE(WriteDocument(document, c.content));
    ASSERT_LT(QFileInfo(document).size(), MaxStoredDocumentBytes);
    const TChildRun run = StoreInAChild(document, rlim_t(128) << 20, 1);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.status << (run.status == SIGXCPU ? " (processor time)" : "");
    EXPECT_EQ(run.status, 0) << "4: out of memory";
    EXPECT_EQ(run.said, DamagedNothingStored(document));
  }
}

// A firm, a user, project "Tower A" with revision B and two groupings of VRF lines.
QStringList CommissionSeed(const QString& company, const QString& project, const QString& group) {
  return {
      "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, CO_ADDRESS_LINE_1, CO_POSTAL_CODE, CO_CITY) VALUES (1, '" + company +
          "', '12 rue des Lilas', '69003', 'Lyon')",
      "INSERT INTO USERS (US_ID, US_NAME, US_FIRST_NAME) VALUES (1, 'Dupont', 'Jeanne')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL, PR_ADDRESS, PR_POSTAL_CODE, PR_CITY) "
      "VALUES (1, 1, 'P1', '" + project + "', '3 quai Est', '75012', 'Paris')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (1, 1, 'B', '2026-01-05')",
      "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (1, 1)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (1, 1, 'Office')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, '" + group + "', 'VRO-8KVL2', 1)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (2, 'Second', 'VRO-8KVL2', 2)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (3, 'Bare', 'VRO-8KVL2', 3)",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY) "
      "VALUES (1, 1, 1, 'QJX-1.0KVL3', 'VRF2PKVL')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY) "
      "VALUES (2, 1, 2, 'QJX-1.0KVL3', 'VRF2PKVL')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY) "
      "VALUES (3, 1, 3, 'QJX-1.0KVL3', 'VRF2PKVL')",
  };
}

class CommissionRecord : public ReferenceDbTest {
 protected:
  QStringList Seed() const override { return CommissionSeed("ACME", "Tower A", "G 1"); }
};

TEST_F(CommissionRecord, HoldsTheProjectsDataAndProposesTheDocumentName) {
  std::unique_ptr<TMemTable> fields(CreateMergeFields(nullptr));
  ASSERT_TRUE(FillMergeFields(fields.get(), 1, "G 1"));
  ASSERT_EQ(fields->RecordCount(), 1);
  const QPair<const char*, const char*> expected[] = {
      {"COMPANY_NAME", "ACME"},          {"COMPANY_ADDRESS", "12 rue des Lilas"}, {"COMPANY_POSTAL_CODE", "69003"},
      {"COMPANY_CITY", "Lyon"},          {"USER_FULL_NAME", "DupontJeanne"},     {"PROJECT_NAME", "TOWER A"},
      {"PROJECT_ADDRESS", "3 quai Est"}, {"PROJECT_POSTAL_CODE", "75012"},       {"PROJECT_CITY", "Paris"},
      {"GROUP_NAME", "G 1"},             {"REVISION_NUMBER", "B"}};
  for (const auto& [column, value] : expected)
    EXPECT_EQ(fields->FieldByName(column)->AsString(), QString::fromLatin1(value)) << column;
  EXPECT_EQ(CommissionDocumentName(fields.get(), CommissionDocuments()[0]), "ACME_TOWER_A_B_G_1_Check_List");
  EXPECT_EQ(CommissionDocumentName(fields.get(), CommissionDocuments()[1]), "ACME_TOWER_A_B_G_1_Commissioning_Report");
  // Refilled, the record keeps one row; an unknown revision leaves it empty.
  ASSERT_TRUE(FillMergeFields(fields.get(), 1, "Second"));
  EXPECT_EQ(fields->RecordCount(), 1);
  EXPECT_EQ(fields->FieldByName("GROUP_NAME")->AsString(), "Second");
  EXPECT_FALSE(FillMergeFields(fields.get(), 99, "G 1"));
  EXPECT_TRUE(fields->IsEmpty());
}

class CommissionLongNames : public ReferenceDbTest {
 protected:
  QStringList Seed() const override {
    return CommissionSeed("Climate Engineering Partners", "Residence of the Old Harbour", "Ground floor west wing");
  }
};

TEST_F(CommissionLongNames, AreCutToTwentyCharactersBeforeJoining) {
  std::unique_ptr<TMemTable> fields(CreateMergeFields(nullptr));
  ASSERT_TRUE(FillMergeFields(fields.get(), 1, "Ground floor west wing"));
  EXPECT_EQ(CommissionDocumentName(fields.get(), CommissionDocuments()[0]),
            "Climate_Engineering__RESIDENCE_OF_THE_OLD_B_Ground_floor_west_wi_Check_List");
}

QString PdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QByteArray Entry(const QString& zipName, const QString& entry) {
  QuaZip zip(zipName);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(entry)) return {};
  QuaZipFile f(&zip);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CatalogueTemplates : public ReferenceDbTest {
 protected:
  QStringList Seed() const override { return CommissionSeed("ACME", "Tower A", "G 1"); }
  void SetUp() override {
    ReferenceDbTest::SetUp();
    SetDocumentViewer([this](const QString& file) { shown << file; });
  }
  void TearDown() override {
    SetDocumentViewer({});
    ReferenceDbTest::TearDown();
  }
  // The catalogue's template of the document in the language, merged for the grouping.
  QString Merged(const TCommissionDocument& document, const char* language, const QString& group) {
    const QByteArray model = CommissionTemplate("VRF2PKVL", language, document);
    EXPECT_FALSE(model.isEmpty()) << document.TemplateColumn << " " << language;
    const QString templ = dir.filePath(QStringLiteral("model_%1.odt").arg(language));
    QFile f(templ);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(model);
    f.close();
    std::unique_ptr<TMemTable> fields(CreateMergeFields(nullptr));
    EXPECT_TRUE(FillMergeFields(fields.get(), 1, group));
    fields->First();
    const QString output = dir.filePath(group + QStringLiteral("_") + QString::fromLatin1(language) + ".odt");
    TMailing mailing;
    mailing.Merge(templ, output, fields.get());
    EXPECT_TRUE(mailing.Produced);
    return output;
  }
  static QByteArray Read(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir;
  QStringList shown;
};

TEST_F(CatalogueTemplates, MergedForTheProjectStoredAndPrintedOnePdfPerStoredDocument) {
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    QV_SKIP_UNLESS_CI("the word processor (soffice) or pdftotext is not installed");
  }
  // The check list in English for the first grouping, the report in French for the second.
  const QString checkList = Merged(CommissionDocuments()[0], "EN", "G 1");
  const QString report = Merged(CommissionDocuments()[1], "FR", "Second");
  const QString content = QString::fromUtf8(Entry(checkList, "content.xml"));
  for (const char* value : {"ACME", "12 rue des Lilas", "69003", "Lyon", "DupontJeanne", "TOWER A", "3 quai Est",
                            "75012", "Paris", "G 1", "Revision: B"})
    EXPECT_TRUE(content.contains(QString::fromLatin1(value))) << value;
  EXPECT_FALSE(content.contains("database-display")) << "every field is filled";
  EXPECT_FALSE(content.contains("&lt;COMPANY_NAME&gt;"));

  {
    // Stored as the import stores them: the whole file in the grouping's column.
    TQ_User store;
    store.SQL().SetText("UPDATE GROUPS SET GR_CHECKLIST = :DOC WHERE GR_ID = 1");
    store.ParamByName("DOC").SetValue(Read(checkList));
    store.ExecSQL();
    store.SQL().SetText("UPDATE GROUPS SET GR_COMMISSION_REPORT = :DOC WHERE GR_ID = 2");
    store.ParamByName("DOC").SetValue(Read(report));
    store.ExecSQL();
  }
  shown.clear();
  TTitledFileList appendix;
  const QStringList written =
      ProduceCommissionDocuments(1, {"GR_CHECKLIST", "GR_COMMISSION_REPORT"}, true, &appendix);
  ASSERT_EQ(written.size(), 2) << written.join(", ").toStdString();
  // Written in the private temporary folder under the proposed name, with the document's kind.
  EXPECT_EQ(written[0], PrivateTempDir() + "YBXACME_TOWER_A_B_G_1_Check_List.tmp.odt");
  EXPECT_EQ(written[1], PrivateTempDir() + "YBXACME_TOWER_A_B_Second_Commissioning_Report.tmp.odt");
  ASSERT_EQ(appendix.size(), 2);
  EXPECT_EQ(appendix[0].second, "Check List G 1");
  EXPECT_EQ(appendix[1].second, "Commissioning Report Second");
  const QString first = PdfText(appendix[0].first), second = PdfText(appendix[1].first);
  for (const char* text : {"Installation check list", "ACME", "DupontJeanne", "TOWER A", "G 1",
                           "Refrigerant pipes pressure tested"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(text))) << text << " in " << first.toStdString();
  for (const char* text : {"Rapport de mise en service", "ACME", "TOWER A", "Second", "Pression d'aspiration"})
    EXPECT_TRUE(second.contains(QString::fromUtf8(text))) << text << " in " << second.toStdString();
  EXPECT_EQ(PDFManager().CountPdfPages(appendix[0].first), 1);
  EXPECT_TRUE(shown.isEmpty()) << "printed, nothing is shown";

  // Without PDF mode each stored document is shown; a grouping with nothing stored gives nothing.
  appendix.clear();
  EXPECT_EQ(ProduceCommissionDocuments(1, {"GR_COMMISSION_REPORT"}, false, &appendix).size(), 1);
  EXPECT_TRUE(appendix.isEmpty());
  EXPECT_EQ(shown, QStringList({written[1]}));
}

TEST_F(CatalogueTemplates, ADocumentTheWordProcessorCannotPrintIsShownAndLeftOutOfTheAppendix) {
  const TWordProcessorSettings saved = WordProcessorSettings();
  WordProcessorSettings().Program = dir.filePath("no-word-processor");
  {
    TQ_User store;
    store.SQL().SetText("UPDATE GROUPS SET GR_CHECKLIST = :DOC WHERE GR_ID = 1");
    store.ParamByName("DOC").SetValue(CommissionTemplate("VRF2PKVL", "EN", CommissionDocuments()[0]));
    store.ExecSQL();
  }
  TTitledFileList appendix;
  const QStringList written = ProduceCommissionDocuments(1, {"GR_CHECKLIST", "GR_COMMISSION_REPORT"}, true, &appendix);
  WordProcessorSettings() = saved;
  ASSERT_EQ(written.size(), 1);
  EXPECT_TRUE(appendix.isEmpty());
  EXPECT_EQ(shown, written);
}

}  // namespace
}  // namespace qvtest
