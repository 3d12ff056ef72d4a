// The merge of report archive files: archives printed by the report layer, merged, and read
// back through its archive reader; damaged sources and unusable destinations lose nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "documents/core/kuRAFMerge.h"
#include "platform/report/ppArchive.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReportFixture.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TestManager.h"

using namespace reporttest;

namespace {

// Drives TkuRAFMerge with small archives made in a temporary folder and checks the merged file,
// the files left behind, the exception and the progress calls. SourceReport supplies the pages,
// Print turns it into a source archive, and ReadBack loads a merged file for comparison with
// Expected, KindText or the original pages. The failure tests put an older merge at the
// destination first, so that both the message and what stayed in the folder can be checked. A last
// test needs no file and checks the two text searches of TkuRAFMerge on a byte array.
QByteArray ReadAllRAFMerge(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE returns from this helper alone, so the calling test goes on after the
// failure is recorded.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// No bounds are checked here or in PutInt32At: four bytes must exist from the given position.
qint32 Int32At(const QByteArray& d, qsizetype at) { return qFromLittleEndian<qint32>(d.constData() + at); }

void PutInt32At(QByteArray& d, qsizetype at, qint32 v) { qToLittleEndian(v, d.data() + at); }

// A report of one record a page: "<tag> page i" in the detail, the page set in the header, the
// other page-number kinds in the footer, and two texts that only look like page numbers.
struct SourceReport {
  // Declared before Report, which holds a pointer to it, so that it is destroyed after Report.
  TppJITPipeline Records;
  TppReport Report;

  // Both handlers capture by value because they run during printing, after the constructor's
  // parameters are gone.
  SourceReport(const QString& tag, int pages) {
    Records.OnOpenDataSet = [pages](TppJITPipeline* p) { p->SetRecordCount(pages); };
    Records.OnGetFieldValue = [tag](TppJITPipeline* p, const QString&) -> QVariant {
      // RecordIndex counts from 0, so the first record of tag "A" gives "A page 1".
      return QStringLiteral("%1 page %2").arg(tag).arg(p->RecordIndex() + 1);
    };
    Report.DataPipeline = &Records;
    Report.NoDataBehaviors = 0;  // a report of no record prints no page
    Report.HeaderBand()->SetHeight(10);
    AddSystemVariable(Report.HeaderBand(), "ppSystemVariable_Set", TppSystemVarType::vtPageSetDesc, 140, 2, 44);
    // A plain label with the same look as a page-number text. It has to come through a renumbering
    // merge unchanged, which shows that the command's kind decides and not its wording.
    AddLabel(Report.HeaderBand(), "ppLabel_Fixed", "Page 1 of 1", 0, 2, 40);
    Report.DetailBand()->SetHeight(200);
    AddDBText(Report.DetailBand(), "ppDBText_Line", "LINE", 0, 0, 80);
    // Holds the name of a kind inside ordinary text, so a merge that replaced text wherever that
    // word occurs would damage this label.
    AddLabel(Report.DetailBand(), "ppLabel_Typed", "vtPageNo typed by a user", 0, 10, 80);
    Report.FooterBand()->SetHeight(10);
    AddSystemVariable(Report.FooterBand(), "ppSystemVariable_No", TppSystemVarType::vtPageNo, 0, 2, 30);
    AddSystemVariable(Report.FooterBand(), "ppSystemVariable_NoDesc", TppSystemVarType::vtPageNoDesc, 40, 2, 30);
    AddSystemVariable(Report.FooterBand(), "ppSystemVariable_PageSet", TppSystemVarType::vtPageSet, 80, 2, 30);
    AddSystemVariable(Report.FooterBand(), "ppSystemVariable_Count", TppSystemVarType::vtPageCount, 120, 2, 30);
  }
};

// The texts a page-number kind prints on page n of m.
QString Expected(TppPageNumberKind kind, int n, int m) {
  // m is the number of pages in the merged file, not the last page number. With a start of 5 and
  // 12 pages, the last page has n = 16 and reads "Page 16 of 12".
  switch (kind) {
    case TppPageNumberKind::vtPageNo: return QString::number(n);
    case TppPageNumberKind::vtPageNoDesc: return QStringLiteral("Page %1").arg(n);
    case TppPageNumberKind::vtPageSet: return QStringLiteral("%1 of %2").arg(n).arg(m);
    case TppPageNumberKind::vtPageSetDesc: return QStringLiteral("Page %1 of %2").arg(n).arg(m);
    case TppPageNumberKind::vtPageCount: return QString::number(m);
    case TppPageNumberKind::pkNone: break;
  }
  return {};
}

// Gives the first text of that kind on the page. The "(none)" result keeps a page without such a
// command apart from one whose text is empty.
QString KindText(const TppPage& page, TppPageNumberKind kind) {
  for (const auto& c : page.Commands)
    if (auto t = dynamic_cast<const TppDrawText*>(c.get()); t && t->Kind == kind) return t->Text();
  return QStringLiteral("(none)");
}

// A text command whose class writes one more identifier after its text: a "vtPage..." word
// that names no page-number kind.
class TppDrawOddKind : public TppDrawText {
 public:
  // The same name is registered in AnUnknownKindGetsABlank; the two strings have to stay equal.
  QString ClassName() const override { return QStringLiteral("TppDrawOddKind"); }
  // Copies as the derived type. The inherited Clone could give back a plain text command that no
  // longer writes the extra identifier.
  std::unique_ptr<TppDrawCommand> Clone() const override { return std::make_unique<TppDrawOddKind>(*this); }
  void WriteProperties(TppPropWriter& w) const override {
    TppDrawText::WriteProperties(w);
    // Begins with the full name of a real kind, vtPageNo, so matching by prefix alone would take
    // it for a page number.
    w.Ident("Style", QStringLiteral("vtPageNoShadow"));
  }
};

// A copy of the merge's three progress values at one notification. The defaulted comparison lets
// whole vectors be compared, and GoogleTest finds PrintTo by its name to show the values when they
// differ.
struct Progress {
  int Position, Max;
  QString Status;
  bool operator==(const Progress&) const = default;
};
void PrintTo(const Progress& p, std::ostream* os) { *os << p.Position << "/" << p.Max << " " << p.Status.toStdString(); }

}  // namespace

class RAFMerge : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Prints a report of that many pages to an archive file.
  QString Print(const QString& tag, int pages) {
    SourceReport source(tag, pages);
    // The tag names the file, so printing the same tag twice in one test overwrites the first
    // archive.
    source.Report.ArchiveFileName = Path(tag + QStringLiteral(".raf"));
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a string. The path is therefore returned even if printing failed.
    EXPECT_TRUE(source.Report.PrintToDevice(ppDevice::ArchiveFile)) << source.Report.LastError().toStdString();
    return source.Report.ArchiveFileName;
  }

  // Read back through the report layer's archive reader.
  static const TppPageList& ReadBack(TppArchiveReader& reader, const QString& path) {
    reader.ArchiveFileName = path;
    EXPECT_TRUE(reader.GeneratePages()) << reader.LastError().toStdString();
    // The pages are reached through the reader, so callers declare it first and keep it for as
    // long as they use the list.
    return reader.Pages();
  }

  // GoogleTest makes a new fixture for each test, so each starts with an empty folder, and the
  // checks that list the folder see only that test's files.
  QTemporaryDir dir;
};

TEST_F(RAFMerge, PagesFollowTheSourcesAndTakeNewNumbers) {
  const QString a = Print("A", 2), b = Print("B", 1), none = Print("None", 0), c = Print("C", 9);
  // The header takes 4 bytes plus 8 for each page, so with no page only the 4 bytes of its own
  // size remain.
  EXPECT_EQ(ReadAllRAFMerge(none).size(), 4) << "a report of no page is an archive of its header alone";
  TppPageList originals;
  for (const QString& source : {a, b, c}) {
    TppPageList pages;
    ASSERT_TRUE(ppReadArchive(source, pages));
    // The sources are read before any merge and their pages moved into one list in source order.
    // Merged page i can then be compared directly with originals[i].
    for (auto& p : pages) originals.push_back(std::move(p));
  }
  ASSERT_EQ(originals.size(), 12u);

  struct Case {
    const char* name;
    int pageStart;
    bool renumber;
  };
  const Case cases[] = {{"numbered from 1, texts renumbered", 1, true},
                        {"numbered from -1, texts kept", -1, false},
                        {"numbered from 5, texts renumbered", 5, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TkuRAFMerge merge;
    // The empty name, the blank name and the archive without pages add nothing: 2 + 1 + 0 + 9
    // gives the 12 pages expected below.
    merge.SourceFiles = {a, QString(), b, none, QStringLiteral("  "), c};
    merge.DestinationFile = Path(QStringLiteral("merged.raf"));
    merge.PageStart = k.pageStart;
    merge.RenumberPages = k.renumber;
    EXPECT_EQ(merge.Merge(), 12);

    TppArchiveReader reader;
    const TppPageList& merged = ReadBack(reader, merge.DestinationFile);
    ASSERT_EQ(merged.size(), 12u);
    QStringList order;
    for (size_t i = 0; i < merged.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const TppPage& page = *merged[i];
      const TppPage& original = *originals[i];
      // Numbers run on from the start through zero: from -1, the first page is -1, the third is 1
      // and the twelfth is 10.
      const int n = k.pageStart + int(i);
      EXPECT_EQ(page.AbsolutePageNo, n);
      // The search is case-sensitive and wants a space on both sides, so it finds "A page 1" but
      // not "Page 1 of 1" or the typed label. On a page without a match, value(0) gives an empty
      // string instead of reading past the list.
      order << Texts(page).filter(QStringLiteral(" page ")).value(0);
      // Only page-number texts differ from the source's page, and only when renumbered.
      ASSERT_EQ(page.Commands.size(), original.Commands.size());
      for (size_t c = 0; c < page.Commands.size(); ++c) {
        const auto* text = dynamic_cast<const TppDrawText*>(page.Commands[c].get());
        if (!k.renumber || !text || text->Kind == TppPageNumberKind::pkNone) {
          EXPECT_TRUE(page.Commands[c]->Equals(*original.Commands[c])) << "command " << c;
          continue;
        }
        EXPECT_EQ(text->Lines, QStringList{Expected(text->Kind, n, 12)}) << ppPageKindName(text->Kind).toStdString();
        // The kind must survive the new text, or a merged file could not be renumbered by a later
        // merge, as the next test does.
        EXPECT_EQ(text->Kind, static_cast<const TppDrawText&>(*original.Commands[c]).Kind);
      }
    }
    EXPECT_EQ(order, (QStringList{"A page 1", "A page 2", "B page 1", "C page 1", "C page 2", "C page 3", "C page 4",
                                  "C page 5", "C page 6", "C page 7", "C page 8", "C page 9"}));
    if (!k.renumber) {
      // Index 2 is the only page of B and index 11 the last of C. Without renumbering, each still
      // counts within its own report.
      EXPECT_EQ(KindText(*merged[2], TppPageNumberKind::vtPageSetDesc), QStringLiteral("Page 1 of 1"));
      EXPECT_EQ(KindText(*merged[11], TppPageNumberKind::vtPageSetDesc), QStringLiteral("Page 9 of 9"));
    }
  }
  // The sources are still there.
  for (const QString& source : {a, b, none, c}) EXPECT_TRUE(QFile::exists(source));
}

// "Page 100 of 3" has 13 characters and "Page 1 of 3" has 11, so each page takes fewer bytes and
// the ones after it begin earlier. Page offsets carried over from the source would point into the
// wrong place, and reading back would fail.
TEST_F(RAFMerge, TextsThatShrinkMoveTheFollowingPages) {
  // Merged once from 100, the texts read "Page 100 of 3"; merged again from 1 they shrink.
  const QString a = Print("A", 3);
  TkuRAFMerge first;
  first.SourceFiles = {a};
  first.DestinationFile = Path(QStringLiteral("first.raf"));
  first.PageStart = 100;
  first.RenumberPages = true;
  ASSERT_EQ(first.Merge(), 3);
  TkuRAFMerge second;
  second.SourceFiles = {first.DestinationFile};
  second.DestinationFile = Path(QStringLiteral("second.raf"));
  // PageStart is left alone here, and the checks below rely on its default being 1.
  second.RenumberPages = true;
  ASSERT_EQ(second.Merge(), 3);
  EXPECT_LT(ReadAllRAFMerge(second.DestinationFile).size(), ReadAllRAFMerge(first.DestinationFile).size());
  TppArchiveReader reader;
  const TppPageList& pages = ReadBack(reader, second.DestinationFile);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i]->AbsolutePageNo, i + 1);
    EXPECT_EQ(KindText(*pages[i], TppPageNumberKind::vtPageSetDesc), QStringLiteral("Page %1 of 3").arg(i + 1));
    EXPECT_TRUE(FindText(*pages[i], QStringLiteral("A page %1").arg(i + 1)));
  }
}

// The page numbers speak the book's language: the merge writes its texts' words, any letters,
// and a translation too long for one archive text is cut before a whole letter; a report printed
// alone numbers its pages in its own words.
TEST_F(RAFMerge, PageNumbersAreInTheWordsGiven) {
  const QString a = Print("A", 2), b = Print("B", 1);
  // The 200 letters take 400 bytes. The merge is expected to keep 127 of them, 254 bytes, since
  // one more would make 256. The page number stands after the letters in this text and is cut off
  // with them.
  const QString longWord = QString(200, QChar(0x00E9));  // 2 bytes each in UTF-8
  const struct {
    const char* label;
    TppPageNumberTexts texts;
    QStringList expected;  // page 2 of 3: "n", "Page n", "n of m", "Page n of m"
  } cases[] = {
      {"German", {"Seite %1", "%1 von %2", "Seite %1 von %2"}, {"2", "Seite 2", "2 von 3", "Seite 2 von 3"}},
      {"French", {"Page %1", "%1 sur %2", "Page %1 sur %2"}, {"2", "Page 2", "2 sur 3", "Page 2 sur 3"}},
      {"letters outside Latin-1, numbers in their order", {"\u0421\u0442\u0440. %1", "%2 / %1", "%1%2"},
       {"2", "\u0421\u0442\u0440. 2", "3 / 2", "23"}},
      {"too long", {longWord + "%1", "%1 of %2", "Page %1 of %2"}, {"2", QString(127, QChar(0x00E9)), "2 of 3", "Page 2 of 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TkuRAFMerge merge;
    merge.SourceFiles = {a, b};
    merge.DestinationFile = Path(QStringLiteral("merged.raf"));
    merge.RenumberPages = true;
    // The three patterns are for "Page n", "n of m" and "Page n of m", with %1 as the page and %2
    // as the total. A pattern may use them in either order or side by side: on page 2 of 3, "%2 /
    // %1" gives "3 / 2" and "%1%2" gives "23". The bare number has no pattern.
    merge.PageNumberTexts = c.texts;
    ASSERT_EQ(merge.Merge(), 3);
    TppArchiveReader reader;
    const TppPageList& pages = ReadBack(reader, merge.DestinationFile);
    ASSERT_EQ(pages.size(), 3u);
    // Same order as the expected texts in the table, because one index walks both.
    const TppPageNumberKind kinds[] = {TppPageNumberKind::vtPageNo, TppPageNumberKind::vtPageNoDesc,
                                       TppPageNumberKind::vtPageSet, TppPageNumberKind::vtPageSetDesc};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(KindText(*pages[1], kinds[k]).toStdString(), c.expected[k].toStdString());
    EXPECT_TRUE(FindText(*pages[1], QStringLiteral("A page 2")));
  }
  // A report alone: the engine's own texts in its words.
  SourceReport alone(QStringLiteral("C"), 2);
  // The total here is the report's own 2 pages, as no merge takes part.
  alone.Report.PageNumberTexts = {"Seite %1", "%1 von %2", "Seite %1 von %2"};
  alone.Report.ArchiveFileName = Path(QStringLiteral("alone.raf"));
  ASSERT_TRUE(alone.Report.PrintToDevice(ppDevice::ArchiveFile)) << alone.Report.LastError().toStdString();
  TppArchiveReader reader;
  const TppPageList& pages = ReadBack(reader, alone.Report.ArchiveFileName);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(KindText(*pages[1], TppPageNumberKind::vtPageNoDesc), QStringLiteral("Seite 2"));
  EXPECT_EQ(KindText(*pages[1], TppPageNumberKind::vtPageSetDesc), QStringLiteral("Seite 2 von 2"));
}

TEST_F(RAFMerge, AnUnknownKindGetsABlank) {
  // Has to come before the archive is read back, since the reader needs to know the class by its
  // name.
  TppRegistry::RegisterCommand(QStringLiteral("TppDrawOddKind"), [] { return std::make_unique<TppDrawOddKind>(); });
  TppPageList pages;
  pages.push_back(std::make_unique<TppPage>());
  auto odd = std::make_unique<TppDrawOddKind>();
  odd->Lines = QStringList{QStringLiteral("Page 7")};
  pages[0]->Add(std::move(odd));
  auto kept = std::make_unique<TppDrawText>();
  kept->Lines = QStringList{QStringLiteral("kept")};
  pages[0]->Add(std::move(kept));
  // The archive is written from pages built by hand, because SourceReport has no element that
  // would print this command.
  ASSERT_TRUE(ppWriteArchive(Path(QStringLiteral("odd.raf")), pages));
  TkuRAFMerge merge;
  merge.SourceFiles = {Path(QStringLiteral("odd.raf"))};
  merge.DestinationFile = Path(QStringLiteral("merged.raf"));
  merge.RenumberPages = true;
  ASSERT_EQ(merge.Merge(), 1);
  TppArchiveReader reader;
  const TppPageList& back = ReadBack(reader, merge.DestinationFile);
  ASSERT_EQ(back.size(), 1u);
  // The text of the unknown kind becomes one space, not an empty string, and the ordinary text
  // beside it keeps its words.
  EXPECT_EQ(Texts(*back[0]), (QStringList{" ", "kept"}));
}

TEST_F(RAFMerge, NoSourceGivesAnEmptyArchive) {
  TkuRAFMerge merge;
  merge.SourceFiles = {QString(), QStringLiteral(" ")};
  merge.DestinationFile = Path(QStringLiteral("merged.raf"));
  EXPECT_EQ(merge.Merge(), 0);
  // The number 4 in little-endian order, which is a header of no pages. The length is passed
  // because the literal contains zero bytes and would otherwise end after the first byte.
  EXPECT_EQ(ReadAllRAFMerge(merge.DestinationFile), QByteArray("\x04\x00\x00\x00", 4));
  TppArchiveReader reader;
  EXPECT_TRUE(ReadBack(reader, merge.DestinationFile).empty());
}

TEST_F(RAFMerge, SourcesAreDeletedOnlyAfterASuccessfulMerge) {
  const QString a = Print("A", 2), b = Print("B", 1);
  WriteAll(Path(QStringLiteral("merged.raf")), "an older merge");
  TkuRAFMerge merge;
  merge.SourceFiles = {a, QString(), b};
  merge.DestinationFile = Path(QStringLiteral("merged.raf"));
  merge.DeleteSourceFiles = true;
  merge.RenumberPages = true;
  EXPECT_EQ(merge.Merge(), 3);
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_FALSE(QFile::exists(b));
  TppArchiveReader reader;
  const TppPageList& pages = ReadBack(reader, merge.DestinationFile);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(KindText(*pages[2], TppPageNumberKind::vtPageSetDesc), QStringLiteral("Page 3 of 3"));
  // The destination alone is left: both sources are gone and no working file stays beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"merged.raf"});
}

// On a disk that takes only half of the merged file, with the page numbers set again or not: the
// merge raises with the file and the cause, the earlier merge stays as it was and the sources
// are kept.
TEST_F(RAFMerge, ADiskThatTakesOnlyPartKeepsTheEarlierMergeAndTheSources) {
  for (const bool renumber : {false, true}) {
    SCOPED_TRACE(renumber ? "renumbered" : "copied");
    const QString a = Print("A", 40), b = Print("B", 20);
    const QString merged = Path(QStringLiteral("merged.raf"));
    TkuRAFMerge merge;
    merge.SourceFiles = {a, b};
    merge.DestinationFile = merged;
    merge.RenumberPages = renumber;
    // A first merge without a limit measures the full size, from which the limit is taken.
    // Deletion is switched on only afterwards, or this merge would remove the sources that the
    // second one needs.
    ASSERT_EQ(merge.Merge(), 60);
    const qint64 size = QFileInfo(merged).size();
    ASSERT_GT(size, 8192);
    WriteAll(merged, "an older merge");
    merge.DeleteSourceFiles = true;
    try {
      // Lives only inside the try block, so it is already destroyed when the handler and the
      // checks after it run.
      const qvtest::TFileSizeLimit disk(rlim_t(size / 2));
      ASSERT_TRUE(disk.IsSet());
      merge.Merge();
      ADD_FAILURE() << "merged without a word";
    } catch (const ERAFMergeError& e) {
      // EFBIG is the system's error for a write past the file size limit, and the merge has to
      // pass on that cause.
      EXPECT_EQ(QString::fromUtf8(e.what()),
                QStringLiteral("Cannot write the merged file %1: %2").arg(merged, qt_error_string(EFBIG)));
    }
    EXPECT_EQ(ReadAllRAFMerge(merged), QByteArray("an older merge"));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    // Hidden files are listed too, so a partial file left under a name starting with a dot would
    // also be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"A.raf", "B.raf", "merged.raf"}));
  }
}

TEST_F(RAFMerge, BadInputIsRefusedAndNothingIsLost) {
  const QString good = Print("A", 2);
  const QByteArray archive = ReadAllRAFMerge(good);
  const qint32 h = Int32At(archive, 0);
  // 4 + 8 x 2 pages. The damage below relies on this layout: the offsets of the two pages stand at
  // bytes 4 and 12, and the first page begins at byte 20.
  ASSERT_EQ(h, 20);
  // Changes a copy, so every case starts from the same intact archive.
  auto damaged = [&](const std::function<void(QByteArray&)>& change) {
    QByteArray bytes = archive;
    change(bytes);
    return bytes;
  };
  auto invalid = [](const QString& path) { return path + QStringLiteral(" is not a valid RAF file."); };

  struct Case {
    const char* name;
    QByteArray bad;           // written to bad.raf, the second source
    QString destination;      // empty: merged.raf, which holds an older merge
    QString message;          // empty: the invalid-archive message of bad.raf
    // Set where the message goes on after the part known here, such as the cause of a failed
    // opening.
    bool messageStartsWith = false;
    bool absent = false;      // bad.raf does not exist
  };
  const QString bad = Path(QStringLiteral("bad.raf")), merged = Path(QStringLiteral("merged.raf"));
  // The link has another name but leads to the same file, so comparing names alone would not
  // recognise the destination as a source.
  std::filesystem::create_symlink(QFile::encodeName(good).toStdString(),
                                  QFile::encodeName(Path(QStringLiteral("link.raf"))).toStdString());
  // The damaged header sizes each break one rule. 23 is not 4 + 8n; 0x10000004 has that form but
  // is far larger than the file; -4 also fits the multiple of 8, as -4 - 4 = -8, and only its sign
  // rules it out. The offset 0x7FFFFFF0 is so close to the 32-bit limit that adding 20 to it in 32
  // bits would overflow. In the destination cases bad.raf is a valid archive, so only the
  // destination can cause the refusal.
  const Case cases[] = {
      {"not an archive", "a text file, not an archive", {}, {}},
      {"empty file", QByteArray(""), {}, {}},
      {"truncated inside its last page", archive.left(archive.size() - 25), {}, {}},
      {"truncated inside its header", archive.left(12), {}, {}},
      {"second page's offset past the end", damaged([](QByteArray& d) { PutInt32At(d, 12, 0x7FFFFFF0); }), {}, {}},
      {"negative offset", damaged([](QByteArray& d) { PutInt32At(d, 4, -8); }), {}, {}},
      {"offsets out of order", damaged([&](QByteArray& d) { PutInt32At(d, 12, 2); }), {}, {}},
      {"header size not 4 + 8n", damaged([](QByteArray& d) { PutInt32At(d, 0, 23); }), {}, {}},
      {"header size past the end", damaged([](QByteArray& d) { PutInt32At(d, 0, 0x10000004); }), {}, {}},
      {"header size below 4", damaged([](QByteArray& d) { PutInt32At(d, 0, -4); }), {}, {}},
      {"first page without TPF0", damaged([&](QByteArray& d) { d.replace(h, 4, "TPFX"); }), {}, {}},
      {"missing source", QByteArray(), {}, QStringLiteral("Cannot open the archive file ") + bad, true, true},
      {"destination is a source", archive, good,
       QStringLiteral("The merged file %1 cannot be one of the files merged into it.").arg(good)},
      {"destination is a link to a source", archive, Path(QStringLiteral("link.raf")),
       QStringLiteral("The merged file %1 cannot be one of the files merged into it.").arg(Path(QStringLiteral("link.raf")))},
      {"no destination", archive, QStringLiteral(" "), QStringLiteral("No file is named to hold the merged reports.")},
      {"destination in no folder", archive, Path(QStringLiteral("absent/merged.raf")),
       QStringLiteral("Cannot write the merged file ") + Path(QStringLiteral("absent/merged.raf")), true},
  };
  for (const Case& k : cases) {
    for (const bool renumber : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (renumber ? ", renumbered" : ""));
      // Clears the file of the round before, or the missing-source case would find one.
      QFile::remove(bad);
      if (!k.absent) WriteAll(bad, k.bad);
      WriteAll(merged, "an older merge");
      const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::System);
      TkuRAFMerge merge;
      // The intact source comes first, so a refusal of the second happens with a usable one
      // already named, and that one must not be deleted.
      merge.SourceFiles = {good, bad};
      // A destination of one space is not empty, so it reaches the merge as it stands and tests
      // the blank name.
      merge.DestinationFile = k.destination.isEmpty() ? merged : k.destination;
      merge.DeleteSourceFiles = true;
      merge.RenumberPages = renumber;
      std::vector<Progress> progress;
      merge.OnProgress = [&](TkuRAFMerge* m) { progress.push_back({m->ProgressPosition(), m->ProgressMax(), m->ProgressStatus()}); };
      try {
        merge.Merge();
        ADD_FAILURE() << "the merge succeeded";
      } catch (const ERAFMergeError& e) {
        const QString expected = k.message.isEmpty() ? invalid(bad) : k.message;
        if (k.messageStartsWith) EXPECT_TRUE(e.Message().startsWith(expected)) << e.Message().toStdString();
        else
          EXPECT_EQ(e.Message(), expected);
      }
      // Nothing deleted, nothing half-written, the older merge as it was.
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), before);
      // Matters most where the destination is this file or the link to it, since opening it for
      // writing would have emptied it.
      EXPECT_EQ(ReadAllRAFMerge(good), archive);
      // Holds for the missing source too: a file that cannot be opened reads as empty bytes, and
      // that case has empty bytes in the table.
      EXPECT_EQ(ReadAllRAFMerge(bad), k.bad);
      EXPECT_EQ(ReadAllRAFMerge(merged), "an older merge");
      // back() on an empty vector is undefined, so the test stops here if no notification came.
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back().Position, progress.back().Max) << "the last notification ends the progress";
    }
  }
}

// The merge's refusals reach the user of the revision book: they read in the user's language.
TEST_F(RAFMerge, RefusalsReadInTheUsersLanguage) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  const QString good = Print("A", 1), bad = Path(QStringLiteral("bad.raf"));
  WriteAll(bad, "a text file, not an archive");
  // The last two rows combine the damaged source with a refused destination and expect the message
  // about the destination, so the merge has to check its destination before it reads the sources.
  const struct {
    quint32 language;
    QString destination;
    QString message;
  } cases[] = {
      {1036, Path("merged.raf"), bad + QStringLiteral(" n'est pas un fichier RAF valable.")},
      {1031, Path("merged.raf"), bad + QStringLiteral(" ist keine gültige RAF-Datei.")},
      {1036, " ", QStringLiteral("Aucun fichier n'est désigné pour recevoir les rapports réunis.")},
      {1031, good, QStringLiteral("Die zusammengeführte Datei %1 kann nicht eine der Dateien sein, die in ihr "
                                  "zusammengeführt werden.").arg(good)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // The language is set before each merge, and the message has to follow it from one row to the
    // next in the same process.
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    TkuRAFMerge merge;
    merge.SourceFiles = {good, bad};
    merge.DestinationFile = c.destination;
    try {
      merge.Merge();
      ADD_FAILURE() << "the merge succeeded";
    } catch (const ERAFMergeError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RAFMerge, ProgressIsNotifiedAtEveryStep) {
  const QString a = Print("A", 2), b = Print("B", 1);
  TkuRAFMerge merge;
  merge.SourceFiles = {a, QString(), b};
  merge.DestinationFile = Path(QStringLiteral("merged.raf"));
  merge.RenumberPages = true;
  std::vector<Progress> progress;
  merge.OnProgress = [&](TkuRAFMerge* m) {
    EXPECT_EQ(m, &merge);
    progress.push_back({m->ProgressPosition(), m->ProgressMax(), m->ProgressStatus()});
  };
  ASSERT_EQ(merge.Merge(), 3);
  // Three names (one blank, two sources) and three pages: 3 + 90 while reading, then 2 x 3 + 3 + 1.
  const std::vector<Progress> expected = {
      {1, 93, "Reading file headers."}, {2, 93, "Reading file headers."}, {3, 93, "Reading file headers."},
      {3, 10, "Formatting output file."}, {4, 10, "Formatting output file."}, {5, 10, "Formatting output file."},
      {5, 10, "Writing output file."}, {5, 10, "Opening output file."}, {5, 10, "Writing header."},
      {5, 10, "Writing pages."}, {6, 10, "Writing pages."}, {7, 10, "Writing pages."}, {8, 10, "Writing pages."},
      {10, 10, "Done."}};
  // The maximum falls from 93 to 10 once the pages are known, so a position means something only
  // with the maximum sent along with it. The blank name still counts as a reading step. The
  // position then rises by one for each page formatted, 3 to 5, and each page written, 6 to 8,
  // before ending at 10.
  EXPECT_EQ(progress, expected);
}

TEST(RAFMergeSearch, PositionsAreOneBasedAndIgnoreCase) {
  // The length is given because of the zero byte inside. Counted from 1, "Text" begins at 2,
  // "vtPAGEno" at 6, the zero is at 14, "TEXT" begins at 15 and the byte 6 is at 19.
  const QByteArray data("xTextvtPAGEno\0TEXT\x06", 19);
  struct Case {
    const char* pattern;
    qsizetype start, forward, backward;
  };
  // A result is the position where the match begins, or -1. The start itself counts in both
  // directions: "vtpage" from 6 gives 6 either way, while from 7 only the backward search finds
  // it. "TEXT" from 14 gives 15 forward and 2 backward. A start of 100, past the end, finds
  // nothing forward but still 15 backward.
  const Case cases[] = {
      {"vtpage", 1, 6, -1},   {"vtpage", 6, 6, 6},   {"vtpage", 7, -1, 6}, {"text", 1, 2, -1},
      {"TEXT", 14, 15, 2},    {"text\x06", 1, 15, -1}, {"text\x06", 15, 15, 15}, {"text", 100, -1, 15},
      {"absent", 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.start));
    EXPECT_EQ(TkuRAFMerge::FindTextNoCase(c.pattern, data, c.start), c.forward);
    EXPECT_EQ(TkuRAFMerge::FindTextBackward(c.pattern, data, c.start), c.backward);
  }
}
