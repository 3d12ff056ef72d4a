// Archive files: round trips of pages (command by command and pixel for pixel), the container
// bytes the revision book's merge relies on, and damaged files.
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

#include "documents/core/kuRAFMerge.h"
#include "platform/report/ppArchive.h"
#include "tests/support/ReportFixture.h"

using namespace reporttest;

namespace {

// Reads four bytes without checking bounds, so the caller must know that at + 4 lies within the
// data; the container test asserts a size of 16 first.
qint32 Int32At(const QByteArray& d, qsizetype at) { return qFromLittleEndian<qint32>(d.constData() + at); }

// The text is split at CR LF, the way a typed text becomes lines: "first\r\nsecond" gives two
// lines, and an empty text still gives one empty line. The returned command belongs to the caller,
// who hands it on to a page.
std::unique_ptr<TppDrawText> Text(const QString& text, TppPageNumberKind kind = TppPageNumberKind::pkNone) {
  auto t = std::make_unique<TppDrawText>();
  t->Rect = QRect(10000, 20000, 150000, 5000);
  t->Lines = text.split(QStringLiteral("\r\n"));
  t->LineHeight = 4000;
  t->Kind = kind;
  return t;
}

// The buffer writes straight into the byte array and does not own it, so the array is declared
// first and outlives the buffer.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  image.save(&b, format);
  return bytes;
}

// Half colour, half white: a picture that came back shifted, mirrored or in another colour would
// render differently.
QImage Picture() {
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(0, 0, 15, 20, QColor(189, 39, 46));
  return image;
}

// A command class of a custom component, registered like the program's own.
class TppDrawTestMark : public TppDrawShape {
 public:
  // The name written to the archive and the key the reader looks up, so it must match the name
  // registered in SetUpTestSuite exactly.
  QString ClassName() const override { return QStringLiteral("TppDrawTestMark"); }
  std::unique_ptr<TppDrawCommand> Clone() const override { return std::make_unique<TppDrawTestMark>(*this); }
  // The inherited properties go first and Count follows under its own name; ReadProperty finds it
  // again by that name.
  void WriteProperties(TppPropWriter& w) const override {
    TppDrawShape::WriteProperties(w);
    w.Integer("Count", Count);
  }
  // The comma expression stores the value and returns true, which reports the property as taken.
  // Other names go on to the base class, so the inherited properties are still read.
  bool ReadProperty(const QString& n, const TppPropValue& v) override {
    if (n == QLatin1String("Count")) return Count = v.Int, true;
    return TppDrawShape::ReadProperty(n, v);
  }
  // The base comparison runs first. The cast checks nothing at run time, so the other command must
  // really be of this class.
  bool Equals(const TppDrawCommand& o) const override {
    return TppDrawShape::Equals(o) && static_cast<const TppDrawTestMark&>(o).Count == Count;
  }
  int Count = 0;
};

// The same command under a class name no reader knows.
class TppDrawUnknown : public TppDrawTestMark {
 public:
  // This name is registered nowhere in this test program's setup, while the command still writes
  // what its parent writes, Count included. The reader thus meets a class it cannot create
  // together with a property it cannot place.
  QString ClassName() const override { return QStringLiteral("TppDrawUnknownThing"); }
  std::unique_ptr<TppDrawCommand> Clone() const override { return std::make_unique<TppDrawUnknown>(*this); }
};

}  // namespace

class ReportArchive : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Reading a page creates its commands by class
  // name, so the registration must come before any page with a test mark is read.
  static void SetUpTestSuite() {
    TppRegistry::RegisterCommand(QStringLiteral("TppDrawTestMark"), [] { return std::make_unique<TppDrawTestMark>(); });
  }
  // A new fixture object is made for each test, so each gets its own empty directory, deleted with
  // its files when the test ends.
  QTemporaryDir dir;
};

TEST_F(ReportArchive, RoundTripOfCommands) {
  // A case holds a function rather than a finished command, so the command is built when its turn
  // comes and its ownership passes to the page.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TppDrawCommand>()> make;
  };
  const QString greek = QStringLiteral("Εξωτερική μονάδα"), cyrillic = QStringLiteral("Наружный блок"),
                cjk = QStringLiteral("室外機の設置");
  // The inner function runs long after this one has returned, so it copies the data and the format
  // pointer instead of referring to them. The pointer stays valid because string literals are
  // passed.
  auto image = [](const char* format, QByteArray data) {
    return [format, data] {
      auto i = std::make_unique<TppDrawImage>();
      i->Rect = QRect(20000, 40000, 60000, 40000);
      i->Format = QString::fromLatin1(format);
      i->Data = data;
      i->Stretch = true;
      i->MaintainAspectRatio = true;
      i->Center = true;
      i->Name = QStringLiteral("ppImage_%1").arg(QString::fromLatin1(format));
      return std::unique_ptr<TppDrawCommand>(std::move(i));
    };
  };
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40'><rect x='5' y='5' width='50' height='30' "
      "fill='#2E27BD'/></svg>";
  // The text cases sit around the largest length one byte can hold: 255 fits, 256 does not. In
  // UTF-8, 500 Greek letters of two bytes make 1000 bytes, and six CJK characters of three bytes
  // repeated 20 times make 360, so counting characters instead of bytes would show here.
  const Case cases[] = {
      {"empty text", [] { return Text(QString()); }},
      {"255 bytes", [] { return Text(QString(255, QLatin1Char('a'))); }},
      {"256 bytes", [] { return Text(QString(256, QLatin1Char('b'))); }},
      {"1000 bytes of two-byte letters", [&] { return Text(QString(500, QChar(0x3B1))); }},
      {"Greek", [&] { return Text(greek); }},
      {"Cyrillic", [&] { return Text(cyrillic); }},
      {"CJK over 255 bytes", [&] { return Text(cjk.repeated(20)); }},
      {"CR LF", [] { return Text(QStringLiteral("first\r\nsecond")); }},
      {"control bytes", [] { return Text(QStringLiteral("a\tb\x01" "c\x06")); }},
      {"vtPageNo typed as text", [] { return Text(QStringLiteral("vtPageNo and VTPAGESET")); }},
      {"page-number text", [] { return Text(QStringLiteral("Page 3 of 7"), TppPageNumberKind::vtPageSetDesc); }},
      {"PNG", image("PNG", Encoded(Picture(), "PNG"))},
      {"JPEG", image("JPEG", Encoded(Picture(), "JPEG"))},
      {"SVG", image("SVG", svg)},
      {"line",
       [] {
         auto l = std::make_unique<TppDrawLine>();
         l->Rect = QRect(10000, 90000, 100000, 2000);
         l->Position = TppLinePosition::lpBottom;
         l->Weight = 500;
         l->Color = QColor(0, 128, 0);
         l->Style = TppPenStyle::psDash;
         return std::unique_ptr<TppDrawCommand>(std::move(l));
       }},
      {"round frame",
       [] {
         auto s = std::make_unique<TppDrawShape>();
         s->Rect = QRect(10000, 100000, 80000, 30000);
         s->Shape = TppShapeType::stRoundRect;
         s->BrushColor = QColor(189, 39, 46);
         s->CornerRadius = 3000;
         return std::unique_ptr<TppDrawCommand>(std::move(s));
       }},
      {"custom class",
       [] {
         auto m = std::make_unique<TppDrawTestMark>();
         m->Rect = QRect(10000, 140000, 10000, 10000);
         m->Count = 8;
         return std::unique_ptr<TppDrawCommand>(std::move(m));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TppPage page;
    // One command to a page, so a failure points at the kind of command named in the trace.
    page.Add(c.make());
    const QByteArray data = ppWritePageData(page);
    std::unique_ptr<TppPage> back = ppReadPageData(data);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Commands.size(), 1u);
    EXPECT_TRUE(back->Equals(page));
    EXPECT_EQ(ppRenderPage(*back, 96), ppRenderPage(page, 96)) << "renderings differ";
    // Texts hold no bare control byte and no "vtpage" except a kind identifier.
    const int kinds = dynamic_cast<const TppDrawText*>(page.Commands[0].get()) &&
                              static_cast<const TppDrawText&>(*page.Commands[0]).Kind != TppPageNumberKind::pkNone
                          ? 1
                          : 0;
    EXPECT_EQ(data.toLower().count("vtpage"), kinds);
    // The merge's check of a page answers as the reader does, for the page cut anywhere or with
    // any one byte changed.
    EXPECT_TRUE(ppIsPageData(data));
    // Bounds the work for large pictures: data under 800 bytes is tried at each position, while
    // 4000 bytes give a step of 10 and so 400 positions.
    const qsizetype step = std::max<qsizetype>(1, data.size() / 400);
    for (qsizetype n = 0; n < data.size(); n += step) {
      const QByteArray cut = data.left(n);
      // The cut page need not be refused; what counts is that the quick check and the full reader
      // agree. The first disagreement ends the whole test.
      ASSERT_EQ(ppIsPageData(cut), bool(ppReadPageData(cut))) << "cut at " << n;
      // The byte already there may equal the new one; the data is then unchanged and both sides
      // must accept it.
      for (const char byte : {'\0', '\x7f', '\xff'}) {
        QByteArray changed = data;
        changed[n] = byte;
        ASSERT_EQ(ppIsPageData(changed), bool(ppReadPageData(changed))) << "byte " << n << " changed";
      }
    }
  }
}

TEST_F(ReportArchive, UnknownClassesAndPropertiesAreSkipped) {
  TppPage page;
  page.Add(Text(QStringLiteral("before")));
  // The unknown command stands between two known ones, so the reader must find its exact end:
  // stopping short or running over would lose or garble the text "after".
  auto unknown = std::make_unique<TppDrawUnknown>();
  unknown->Count = 3;
  page.Add(std::move(unknown));
  page.Add(Text(QStringLiteral("after")));
  std::unique_ptr<TppPage> back = ppReadPageData(ppWritePageData(page));
  ASSERT_TRUE(back);
  EXPECT_EQ(Texts(*back), (QStringList{"before", "after"}));
}

TEST_F(ReportArchive, BookReadsBackIntoTheSamePages) {
  Book book(400, 100);
  book.Report.ArchiveFileName = dir.filePath(QStringLiteral("book.raf"));
  ASSERT_TRUE(book.Report.PrintToDevice(ppDevice::ArchiveFile));
  TppPageList back;
  ASSERT_TRUE(ppReadArchive(book.Report.ArchiveFileName, back));
  const TppPageList& pages = book.Report.Pages();
  // Asserted rather than expected, because the loop below indexes both lists with the same number.
  ASSERT_EQ(back.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    // The numbers come from the container and count from 1 in the order of the pages.
    EXPECT_EQ(back[i]->AbsolutePageNo, int(i + 1));
    ASSERT_EQ(back[i]->Commands.size(), pages[i]->Commands.size()) << "page " << i + 1;
    for (size_t k = 0; k < pages[i]->Commands.size(); ++k)
      EXPECT_TRUE(back[i]->Commands[k]->Equals(*pages[i]->Commands[k])) << "page " << i + 1 << " command " << k;
  }
}

TEST_F(ReportArchive, OnePageContainerBytes) {
  TppReport r;
  r.DetailBand()->SetHeight(10);
  // The typed text holds both things that need escaping, a kind identifier's beginning and a line
  // break, next to a real page-number text from the variable below.
  AddLabel(r.DetailBand(), "ppLabel_Text", "vtPageNo typed\r\nby a user", 0, 0, 80, 10);
  AddSystemVariable(r.DetailBand(), "ppSystemVariable_Page", TppSystemVarType::vtPageSetDesc, 100, 0, 50);
  r.ArchiveFileName = dir.filePath(QStringLiteral("one.raf"));
  ASSERT_TRUE(r.PrintToDevice(ppDevice::ArchiveFile));
  QFile f(r.ArchiveFileName);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray file = f.readAll();
  // Header: H = 4 + 8, page 1 at offset 0 from H, numbered 1; the page starts with TPF0.
  ASSERT_GE(file.size(), 16);
  // The first four bytes give the header's length: 4 for this field and 8 for the page's offset
  // and number, 12 in all, which is also where the page data starts.
  EXPECT_EQ(Int32At(file, 0), 12);
  EXPECT_EQ(Int32At(file, 4), 0);
  EXPECT_EQ(Int32At(file, 8), 1);
  const QByteArray data = file.mid(12);
  // The length 13 is passed because the literal holds a zero byte, at which a plain C string would
  // end: 4 for TPF0, 1 for the count 7, 7 for TppPage and 1 for the zero.
  EXPECT_TRUE(data.startsWith(QByteArray("TPF0\x07TppPage\x00", 13)));
  EXPECT_TRUE(data.endsWith(QByteArray("\x00\x00\x00", 3)));
  // The kind identifier follows its text directly and ends the command.
  const QByteArray kind = QByteArray("\x04Text\x06\x0BPage 1 of 1\x04Kind\x07\x0DvtPageSetDesc\x00\x00", 38);
  // The byte before each string is its length: 0x0B for the 11 characters of "Page 1 of 1", 0x0D
  // for the 13 of vtPageSetDesc.
  EXPECT_TRUE(data.contains(kind));
  // The typed text is escaped: CR LF and the "e" of "vtPage" each behind a byte 1.
  EXPECT_TRUE(data.contains(QByteArray("vtPag\x01" "eNo typed\x01\r\x01\nby a user")));
  // The escape byte breaks up the typed "vtPage", so a search for it, whatever the case, finds
  // just the kind identifier.
  EXPECT_EQ(data.toLower().count("vtpage"), 1);

  // Patched by the merge, only the page-number text changes.
  TppPage original(*r.Pages()[0]);
  std::unique_ptr<TppPage> patched = ppReadPageData(TkuRAFMerge::RenumberPageData(data, 5, 9));
  ASSERT_TRUE(patched);
  ASSERT_EQ(patched->Commands.size(), original.Commands.size());
  // The escapes are undone on reading, and the typed "vtPageNo" was not taken for a page number.
  EXPECT_EQ(FindText(*patched, QStringLiteral("vtPageNo typed"))->Lines, (QStringList{"vtPageNo typed", "by a user"}));
  EXPECT_EQ(FindText(*patched, QStringLiteral("Page "))->Lines, QStringList{"Page 5 of 9"});
  EXPECT_EQ(FindText(*patched, QStringLiteral("Page "))->Kind, TppPageNumberKind::vtPageSetDesc);
}

TEST_F(ReportArchive, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  QByteArray truncated;
  {
    TppPage page;
    page.Add(Text(QStringLiteral("some text")));
    // The 12 header bytes are valid (length 12, offset 0, page 1), so the refusal has to come from
    // the page data, cut after 30 bytes.
    truncated = QByteArray("\x0C\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00", 12) + ppWritePageData(page).left(30);
  }
  // In the third case the header claims 0xF0 = 240 bytes in a file of 4. The second has a sound
  // header, but its page does not start with TPF0.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"not a page", QByteArray("\x0C\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00XXXX", 16)},
      {"header past the end", QByteArray("\xF0\x00\x00\x00", 4)},
      {"truncated page", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("bad.raf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    // Closing flushes what was written; before that the reader, which opens the path on its own,
    // could find less than the full case on disk.
    f.close();
    TppPageList pages;
    QString error;
    EXPECT_FALSE(ppReadArchive(path, pages, &error));
    EXPECT_EQ(error, path + QStringLiteral(" is not a valid RAF file."));
    // A refused file leaves no half-read pages behind.
    EXPECT_TRUE(pages.empty());
  }
  TppPageList pages;
  QString error;
  // A missing file fails as well, but here the test asks just for some message, not for its
  // wording.
  EXPECT_FALSE(ppReadArchive(dir.filePath(QStringLiteral("absent.raf")), pages, &error));
  EXPECT_FALSE(error.isEmpty());
  // An archive of no page is valid and empty.
  ASSERT_TRUE(ppWriteArchive(dir.filePath(QStringLiteral("none.raf")), {}));
  EXPECT_TRUE(ppReadArchive(dir.filePath(QStringLiteral("none.raf")), pages));
  EXPECT_TRUE(pages.empty());
}
