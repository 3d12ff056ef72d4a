// The mail merge: its data file, and a template's fields filled from the rows.
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <functional>
#include <memory>

#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "documents/core/uMailing.h"
#include "platform/data/TMemTable.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/Skips.h"

namespace {

// Values for one row of the table below. They are variants so that a case can also pass an empty
// value, as QVariant().
struct Row {
  QVariant a, b, c;
};

// A text column A, a floating-point column B and a hidden text column C.
std::unique_ptr<TMemTable> Table(const QList<Row>& rows) {
  auto t = std::make_unique<TMemTable>();
  t->FieldDefs().Add("A", ftString, 40);
  t->FieldDefs().Add("B", ftFloat);
  t->FieldDefs().Add("C", ftString, 10);
  t->CreateTable();
  // The hidden column holds data in several tests, so that a value of it showing up in a result
  // would be noticed.
  t->FieldByName("C")->SetVisible(false);
  for (const Row& r : rows) {
    t->Append();
    t->FieldByName("A")->SetValue(r.a);
    t->FieldByName("B")->SetValue(r.b);
    t->FieldByName("C")->SetValue(r.c);
    t->Post();
  }
  // After the appends the cursor stands on the last row, and a merge starts at the current row;
  // without this only that last row would be merged.
  t->First();
  return t;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file, so a
// test that needs to tell them apart asks QFile::exists.
QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data file has a header line and one line per row, with a semicolon after each value, the
// last one included. A semicolon inside a value therefore becomes a blank, or the row would gain a
// column. Floats are written with two decimals, and 3.125 gives 3.13, so a half is rounded up.
TEST(MailingDataFile, HoldsTheVisibleColumnsFromTheCurrentRowOn) {
  const struct {
    const char* label;
    QList<Row> rows;
    int skip;  // rows to move past before the merge
    QByteArray expected;
  } cases[] = {
      {"a ; and a float", {{"x;y", 2.5, "h"}}, 0, "A;B;\r\nx y;2.50;\r\n"},
      {"a CR LF pair becomes a blank, a lone CR or LF stays", {{"one\r\ntwo\rthree\nfour", 1, ""}}, 0,
       "A;B;\r\none two\rthree\nfour;1.00;\r\n"},
      {"from the current row on", {{"first", 1, ""}, {"second", 2, ""}, {"third", 3.125, ""}}, 1,
       "A;B;\r\nsecond;2.00;\r\nthird;3.13;\r\n"},
      {"an empty value", {{QVariant(), QVariant(), ""}}, 0, "A;B;\r\n;;\r\n"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    auto table = Table(c.rows);
    for (int i = 0; i < c.skip; ++i) table->Next();
    // The cases share one output name and therefore one data file. The exact comparison below thus
    // also shows that a merge replaces the whole of what the previous one wrote.
    const QString output = dir.filePath("Group_1.odt");
    TMailing mailing;
    // Merging without a template stops after the data file, which lets this test look at that file
    // alone.
    mailing.Merge(QString(), output, table.get());
    // The data file goes to the private temporary folder and not next to the output; only the
    // output's file name is carried over.
    EXPECT_EQ(TMailing::DataFileName(output), PrivateTempDir() + "Group_1.odt_mailing.txt");
    EXPECT_EQ(ReadAll(TMailing::DataFileName(output)), c.expected) << c.label;
    EXPECT_FALSE(QFile::exists(output)) << c.label << ": no template, no document";
    // The float column keeps its format afterwards.
    EXPECT_EQ(table->FieldByName("B")->DisplayFormat(), "#0.00");
  }
}

TEST(MailingDataFile, AnEmptyDataSetWritesNothingAndAnUncreatableFileRaises) {
  QTemporaryDir dir;
  TMailing mailing;
  auto empty = Table({});
  const QString output = dir.filePath("Empty.odt");
  // The data file lies outside the test's own temporary folder, so one left from an earlier run
  // could still be there and make the check below fail.
  QFile::remove(TMailing::DataFileName(output));
  mailing.Merge(QString(), output, empty.get());
  EXPECT_FALSE(QFile::exists(TMailing::DataFileName(output)));

  // A folder where the data file would go.
  auto table = Table({{"x", 1, ""}});
  const QString blocked = dir.filePath("Blocked.odt");
  // A folder under the data file's name makes opening it for writing fail without any change of
  // access rights.
  QDir().mkpath(TMailing::DataFileName(blocked));
  try {
    mailing.Merge(QString(), blocked, table.get());
    // Reached only when Merge returns normally. An exception of another type is not caught here
    // and fails the test by itself.
    ADD_FAILURE() << "no exception";
  } catch (const ECannot_Open_File& e) {
    // The whole message is compared: the first line names the file and says what became of it, the
    // second gives the cause.
    EXPECT_EQ(QString::fromStdString(e.what()),
              TMailing::DataFileName(blocked) + " was not written; a file of that name already there was left as it was.\n" +
                  TMailing::DataFileName(blocked) + " is a folder. Choose a file name.");
  }
  // The blocking folder lies outside dir, so dir does not take it away when it goes out of scope;
  // left there, it would still block that name in later runs.
  QDir(TMailing::DataFileName(blocked)).removeRecursively();
}

// A template with a field of A, a field of B and a field of a column the data does not have, or
// with the content given.
QString MakeTemplate(const QString& name, const QByteArray& content = {}) {
  // Returns the name on success and an empty string when the archive or one of its entries cannot
  // be opened for writing; the callers assert on that.
  QuaZip zip(name);
  if (!zip.open(QuaZip::mdCreate)) return QString();
  // Entries are written in list order, which puts the mimetype first in the archive. Column Z is
  // in no test table: its field has to vanish from the result without stopping the merge.
  const QList<QPair<QString, QByteArray>> entries{
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"META-INF/manifest.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
       "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "</manifest:manifest>"},
      {"content.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
       "<office:body><office:text><text:sequence-decls/>"
       "<text:p>Project: <text:database-display text:table-name=\"mailing\" text:table-type=\"table\" "
       "text:column-name=\"A\">&lt;A&gt;</text:database-display></text:p>"
       "<text:p>Charge: <text:database-display text:table-name=\"mailing\" text:table-type=\"table\" "
       "text:column-name=\"B\">&lt;B&gt;</text:database-display> kg <text:database-display "
       "text:table-name=\"mailing\" text:table-type=\"table\" text:column-name=\"Z\">&lt;Z&gt;</text:database-display>"
       "</text:p></office:text></office:body></office:document-content>"}};
  for (const auto& [entry, bytes] : entries) {
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(entry))) return QString();
    // Given content replaces only content.xml; the mimetype and the manifest stay as they are, so
    // the archive still passes for a text document.
    f.write(entry == "content.xml" && !content.isEmpty() ? content : bytes);
    // A zip archive takes one entry at a time, so each is closed before the next is opened.
    f.close();
  }
  // Closing writes the archive's directory, without which the file could not be opened as a zip.
  zip.close();
  return name;
}

// Gives an empty result for a missing archive, a missing entry or a failed read. A check that some
// text is absent would pass on that too, so the tests pair it with a check that other text is
// present.
QByteArray EntryMailing(const QString& zipName, const QString& entry) {
  QuaZip zip(zipName);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(entry)) return QByteArray();
  QuaZipFile f(&zip);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MailMerge, FillsTheTemplatesFieldsForEachRowAndShowsTheDocument) {
  QTemporaryDir dir;
  qvtest::CoreServicesStub services;
  QStringList shown;
  // Records the files handed to the viewer in place of opening them. The lambda refers to the
  // local list, so the viewer is taken out again at the end of the test.
  SetDocumentViewer([&](const QString& file) { shown << file; });
  const QString templ = MakeTemplate(dir.filePath("CHECK_LIST_EN.odt"));
  ASSERT_FALSE(templ.isEmpty());
  // The name holds the characters that XML reserves and a letter outside ASCII, and the number
  // needs rounding, from 12.345 to 12.35.
  auto table = Table({{"Résidence <Les Pins> & co", 12.345, "h"}, {"Second", 1, ""}});
  const QString output = dir.filePath("Group_1.odt");
  TMailing mailing;
  mailing.Merge(templ, output, table.get());
  EXPECT_TRUE(mailing.Produced);
  EXPECT_EQ(shown, QStringList({output}));
  const QString content = QString::fromUtf8(EntryMailing(output, "content.xml"));
  // The < and & of the value are escaped in the file, while > is written as it is, which XML
  // allows in text.
  EXPECT_TRUE(content.contains("Project: Résidence &lt;Les Pins> &amp; co")) << content.toStdString();
  EXPECT_TRUE(content.contains("Charge: 12.35 kg ")) << content.toStdString();
  EXPECT_TRUE(content.contains("Project: Second")) << "each row gets the body";
  EXPECT_FALSE(content.contains("database-display")) << "no field is left unfilled";
  EXPECT_EQ(EntryMailing(output, "mimetype"), "application/vnd.oasis.opendocument.text");
  // The type comes first in the archive, as readers expect.
  QuaZip zip(output);
  // Looks at the real order of the archive, which EntryMailing cannot show because it finds
  // entries by name.
  ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
  ASSERT_TRUE(zip.goToFirstFile());
  EXPECT_EQ(zip.getCurrentFileName(), "mimetype");
  SetDocumentViewer({});
}

// The blanks the template puts between its fields stay: "Froid Génie SARL 12 rue des Érables",
// not the fields run together (a hidden column's field empties); the layout's white space
// between paragraphs adds nothing.
TEST(MailMerge, TheBlanksBetweenFieldsStay) {
  QTemporaryDir dir;
  qvtest::CoreServicesStub services;
  SetDocumentViewer([](const QString&) {});
  // Builds the field element for one column, with the column's name in angle brackets as the
  // placeholder text.
  const auto field = [](const char* column) {
    return QByteArray("<text:database-display text:table-name=\"mailing\" text:table-type=\"table\" "
                      "text:column-name=\"") + column + "\">&lt;" + column + "&gt;</text:database-display>";
  };
  // The first paragraph has one blank between A and B, two between B and C, and one alone inside a
  // span before the second A. The line breaks and indents between the elements are layout. With C
  // empty, the blanks around it are all that separates 12.00 from the second Froid SARL.
  const QByteArray content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">\n"
      "<office:body>\n <office:text>\n  <text:p>Installer : " + field("A") + " " + field("B") + "  " + field("C") +
      "<text:span> </text:span>" + field("A") + "</text:p>\n  <text:p>" + field("B") +
      "</text:p>\n </office:text>\n</office:body></office:document-content>";
  const QString templ = MakeTemplate(dir.filePath("CHECK_LIST_FR.odt"), content);
  ASSERT_FALSE(templ.isEmpty());
  auto table = Table({{"Froid SARL", 12, "Lyon"}});
  const QString output = dir.filePath("Group_1.odt");
  TMailing mailing;
  mailing.Merge(templ, output, table.get());
  ASSERT_TRUE(mailing.Produced);
  const QString merged = QString::fromUtf8(EntryMailing(output, "content.xml"));
  QDomDocument doc;
  // The second argument turns on namespace processing; the search by namespace and the localName
  // used below depend on it.
  ASSERT_TRUE(doc.setContent(merged, true));
  // The paragraph's text as a reader shows it: a space element is one blank.
  QStringList paragraphs;
  const QDomNodeList ps = doc.elementsByTagNameNS("urn:oasis:names:tc:opendocument:xmlns:text:1.0", "p");
  for (int i = 0; i < ps.size(); ++i) {
    QString text;
    // Collects the text below a node in document order. A space element stands for as many blanks
    // as its c attribute says, one when it is absent; qMax also turns a zero or unreadable count
    // into one. It is a std::function because the lambda has to call itself by name.
    std::function<void(const QDomNode&)> walk = [&](const QDomNode& n) {
      for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isText()) text += c.nodeValue();
        else if (c.localName() == "s") text += QString(qMax(1, c.toElement().attributeNS(
            "urn:oasis:names:tc:opendocument:xmlns:text:1.0", "c", "1").toInt()), ' ');
        else walk(c);
      }
    };
    walk(ps.at(i));
    // Runs of blanks are folded into one, so the test asks whether fields are separated and not by
    // how many blanks.
    paragraphs << text.simplified();
  }
  // One row gives exactly the template's two paragraphs, so a paragraph added by the merge would
  // fail here too.
  EXPECT_EQ(paragraphs, QStringList({"Installer : Froid SARL 12.00 Froid SARL", "12.00"})) << merged.toStdString();
  SetDocumentViewer({});
}

// Characters XML 1.0 does not allow, typed or pasted into a name, never reach the document: a
// reader refuses the whole file for one of them.
TEST(MailMerge, CharactersXmlDoesNotAllowAreLeftOutOfTheDocument) {
  QTemporaryDir dir;
  qvtest::CoreServicesStub services;
  SetDocumentViewer([](const QString&) {});
  const QString templ = MakeTemplate(dir.filePath("CHECK_LIST_EN.odt"));
  ASSERT_FALSE(templ.isEmpty());
  // Two outcomes are expected for a character that is not allowed. A control character is replaced
  // by one blank, so the words on either side stay apart: U+0001 between Tower and A gives "Tower
  // A". A lone surrogate or U+FFFE is dropped without a blank: "HallB".
  const struct {
    const char* label;
    QString value, expected;
  } cases[] = {
      {"U+0001", QString("Tower") + QChar(0x01) + "A", "Tower A"},
      {"a vertical tab and a form feed", QString("one") + QChar(0x0B) + "two" + QChar(0x0C), "one two "},
      {"U+001F", QString("x") + QChar(0x1F), "x "},
      {"a lone surrogate", QString("Hall") + QChar(0xD800) + "B", "HallB"},
      {"U+FFFE", QString("Hall") + QChar(0xFFFE), "Hall"},
      {"a pair of surrogates stays", QString("Hall ") + QString::fromUcs4(U"\U0001F600"), QString("Hall ") + QString::fromUcs4(U"\U0001F600")},
      {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto table = Table({{c.value, 1, ""}});
    // Each case writes to the same output, so from the second one on the merge also has to replace
    // an existing document.
    const QString output = dir.filePath("Group.odt");
    TMailing mailing;
    mailing.Merge(templ, output, table.get());
    EXPECT_TRUE(mailing.Produced);
    const QByteArray content = EntryMailing(output, "content.xml");
    QXmlStreamReader reader(content);
    QString text;
    // The reader may hand over text in several pieces, so all of them are joined before comparing.
    while (!reader.atEnd())
      if (reader.readNext() == QXmlStreamReader::Characters) text += reader.text();
    // The loop ends on an error as well as at the end of the document, so only this check shows
    // that the whole content was readable.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The template's next paragraph begins with "Charge:", and paragraphs are joined here without
    // a separator. Asking for it right after the value catches anything extra left behind the
    // value, such as a second blank after "x ".
    EXPECT_TRUE(text.startsWith("Project: " + c.expected + "Charge:")) << text.toStdString();
  }
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  SetDocumentViewer({});
}

// A template's text past the shape of a real document is refused before its tree is built: no
// entity of a document type is expanded, no tree as deep or as wide as the text asks is made.
TEST(MailMerge, ATemplatePastARealDocumentsShapeIsRefused) {
  QTemporaryDir dir;
  const QByteArray open = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
  const QByteArray close = "</office:text></office:body></office:document-content>";
  QByteArray attributes = "<text:p";
  // Every attribute gets its own name, so the element breaks no rule about duplicates and its
  // number of attributes is the only thing out of the ordinary.
  for (int i = 0; i < 1000; ++i) attributes += " text:a" + QByteArray::number(i) + "=\"\"";
  // Each text is well formed and stands out in one respect only. Expanded, the entity case would
  // grow to 4000 x 1000, that is four million characters, from a far smaller text.
  const struct {
    const char* label;
    QByteArray content;
  } cases[] = {
      {"entities of a document type",
       "<!DOCTYPE office:document-content [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>" + open + "<text:p>" +
           QByteArray("&e;").repeated(1000) + "</text:p>" + close},
      {"a thousand levels", open + QByteArray("<text:span>").repeated(1000) + QByteArray("</text:span>").repeated(1000) + close},
      {"a thousand attributes", open + attributes + "/>" + close},
  };
  // The merge function is called directly, with its data filled in by hand, so that its return
  // value and error text can be checked without TMailing.
  TMergeData data;
  data.Columns = {"A"};
  data.Rows = {{"x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The label also names the template file, with its blanks turned into underscores, so each
    // case has a template of its own.
    const QString templ = MakeTemplate(dir.filePath(QString::fromLatin1(c.label).replace(' ', '_') + ".odt"), c.content);
    ASSERT_FALSE(templ.isEmpty());
    const QString output = dir.filePath("Out.odt");
    QString error;
    EXPECT_FALSE(MergeOpenDocument(templ, output, data, &error));
    EXPECT_EQ(error, "the template's content is not readable");
    // A refused template must leave no document behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(output));
  }
}

// A template whose page header and footer hold fields of A (kept in styles.xml), and whose body
// holds one too.
QString MakeHeaderFooterTemplate(const QString& name) {
  const QByteArray field = "<text:database-display text:table-name=\"mailing\" text:table-type=\"table\" "
                           "text:column-name=\"A\">&lt;A&gt;</text:database-display>";
  // Declared once for both XML entries, since the body and the page header and footer use the same
  // text fields.
  const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\"";
  // The header and footer belong to the master page "Standard", which takes its page layout from
  // "pm1" by name; the two names have to agree for the word processor to lay the page out. The
  // manifest lists styles.xml along with content.xml.
  const QList<QPair<QString, QByteArray>> entries{
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"META-INF/manifest.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
       "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
       "</manifest:manifest>"},
      {"styles.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " + ns +
           "><office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
           "fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin-top=\"1cm\" fo:margin-bottom=\"1cm\" "
           "fo:margin-left=\"2cm\" fo:margin-right=\"2cm\"/><style:header-style/><style:footer-style/>"
           "</style:page-layout></office:automatic-styles><office:master-styles><style:master-page "
           "style:name=\"Standard\" style:page-layout-name=\"pm1\"><style:header><text:p>Top line " + field +
           "</text:p></style:header><style:footer><text:p>Bottom line " + field +
           "</text:p></style:footer></style:master-page></office:master-styles></office:document-styles>"},
      {"content.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + ns +
           "><office:body><office:text><text:p>Body line " + field +
           "</text:p></office:text></office:body></office:document-content>"}};
  QuaZip zip(name);
  if (!zip.open(QuaZip::mdCreate)) return QString();
  for (const auto& [entry, bytes] : entries) {
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(entry))) return QString();
    f.write(bytes);
    f.close();
  }
  zip.close();
  return name;
}

// The fields of a page header and footer are filled as the body's are (from the first row: every
// page shares them), and the word processor prints the values there.
TEST(MailMerge, FillsTheFieldsOfThePageHeaderAndFooter) {
  QTemporaryDir dir;
  qvtest::CoreServicesStub services;
  SetDocumentViewer([](const QString&) {});
  // Takes the viewer out on every way out of the test, including a failed assertion or the skip
  // further down.
  const auto viewer = qScopeGuard([] { SetDocumentViewer({}); });
  const QString templ = MakeHeaderFooterTemplate(dir.filePath("HEADER_EN.odt"));
  ASSERT_FALSE(templ.isEmpty());
  // Two rows with different names, so that it shows which row the header and footer were filled
  // from.
  auto table = Table({{"Residence Les Pins", 1, ""}, {"Second", 2, ""}});
  const QString output = dir.filePath("Merged.odt");
  TMailing mailing;
  mailing.Merge(templ, output, table.get());
  ASSERT_TRUE(mailing.Produced) << services.Errors.join('\n').toStdString();
  const QString styles = QString::fromUtf8(EntryMailing(output, "styles.xml"));
  // An empty styles text would pass this check; the lines after it show that the entry was really
  // read.
  EXPECT_FALSE(styles.contains("database-display")) << styles.toStdString();
  EXPECT_TRUE(styles.contains("Top line Residence Les Pins")) << styles.toStdString();
  EXPECT_TRUE(styles.contains("Bottom line Residence Les Pins")) << styles.toStdString();
  EXPECT_TRUE(styles.contains("master-page")) << "the rest of the styles stays";

  // The checks up to here read the archive directly. The rest needs two external programs, so
  // their absence is dealt with only after the merge itself has been tested.
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    QV_SKIP_UNLESS_CI("the word processor (soffice) or pdftotext is not installed");
  }
  QString error;
  ASSERT_TRUE(ConvertDocumentsToPdf({output}, dir.path(), &error)) << error.toStdString();
  QProcess text;
  // The dash makes pdftotext write to its standard output instead of a file.
  text.start(QStringLiteral("pdftotext"), {dir.filePath("Merged.pdf"), QStringLiteral("-")});
  // False when the program did not start or is still running after 30 seconds.
  ASSERT_TRUE(text.waitForFinished(30000));
  // Line and page breaks of the extracted text become single blanks, so a line that the layout has
  // wrapped is still found.
  const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  // "Body line Second" shows that the second row was printed as well, although header and footer
  // keep the first row's value.
  for (const char* line : {"Top line Residence Les Pins", "Body line Residence Les Pins", "Body line Second",
                           "Bottom line Residence Les Pins"})
    EXPECT_TRUE(printed.contains(QString::fromLatin1(line))) << line << " in " << printed.toStdString();
  // The placeholder <A> in print would mean that a field was left as the template had it.
  EXPECT_FALSE(printed.contains("<A>")) << printed.toStdString();
}

TEST(MailMerge, ATemplateThatIsNoDocumentIsReportedAndLeavesNoOutput) {
  QTemporaryDir dir;
  qvtest::CoreServicesStub services;
  QStringList shown;
  SetDocumentViewer([&](const QString& file) { shown << file; });
  QFile notZip(dir.filePath("broken.odt"));
  ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
  notZip.write("not a document");
  // Closed before the merge so that the text is really on disk when the file is read.
  notZip.close();
  auto table = Table({{"x", 1, ""}});
  // Two ways to fail: a file that is there but is no zip archive, and a file that does not exist.
  for (const QString& templ : {dir.filePath("broken.odt"), dir.filePath("missing.odt")}) {
    const QString output = dir.filePath("Out.odt");
    TMailing mailing;
    // A template that cannot be used is reported through the services and raises nothing, unlike a
    // data file that cannot be created, which throws ECannot_Open_File.
    EXPECT_NO_THROW(mailing.Merge(templ, output, table.get()));
    EXPECT_FALSE(mailing.Produced);
    EXPECT_FALSE(QFile::exists(output));
    // No partly written file may stay behind under the .part name either.
    EXPECT_FALSE(QFile::exists(output + ".part"));
    // A merge reads from the current row on, so the cursor goes back to the first row; otherwise
    // the second template might be tried with no rows left.
    table->First();
  }
  EXPECT_TRUE(shown.isEmpty());
  // One report for each of the two templates, so neither failure passes in silence and neither is
  // reported twice.
  EXPECT_EQ(services.Errors.size(), 2);
  SetDocumentViewer({});
}

}  // namespace
