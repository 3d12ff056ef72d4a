// Layout of reports built in code: the 1,000-record book, and small cases for overflow,
// keep-together, shift chains, columns, limits, missing data and formats.
#include <QFile>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "platform/report/ppEngine.h"
#include "platform/report/ppText.h"
#include "tests/support/ReportFixture.h"

using namespace reporttest;

namespace {

constexpr int kMargin = 12700;
constexpr int kA4Height = 297000;

struct Small {
  std::unique_ptr<TMemTable> Table;
  TDataSource Source;
  TppDBPipeline Pipeline;
  TppReport Report;
  explicit Small(int records, int groupSize = 100) {
    Table = MakeRecords(records, groupSize);
    Source.SetDataSet(Table.get());
    Pipeline.SetDataSource(&Source);
    Report.DataPipeline = &Pipeline;
    Report.PrintDateTime = QDateTime(QDate(2026, 3, 14), QTime(9, 30));
  }
  TppPageList Run() {
    EXPECT_TRUE(Report.GeneratePages());
    return Report.Pages();
  }
};

int IdOf(const TppDrawText& t) {
  bool ok = false;
  const int id = t.Text().toInt(&ok);
  return ok ? id : -1;
}

}  // namespace

TEST(ReportLayout, BookOfThousandRecords) {
  Book book;
  int endFirstPassCount = -1;
  book.Report.OnEndFirstPass = [&](TppCustomReport* r) { endFirstPassCount = r->AbsolutePageCount(); };
  ASSERT_TRUE(book.Report.GeneratePages());
  const TppPageList& pages = book.Report.Pages();
  ASSERT_GT(pages.size(), 20u);
  EXPECT_EQ(endFirstPassCount, int(pages.size()));

  QList<int> ids;
  QList<int> groupStarts;
  int setStart = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const TppPage& page = *pages[i];
    SCOPED_TRACE(QStringLiteral("page %1").arg(i + 1).toStdString());
    EXPECT_EQ(page.AbsolutePageNo, int(i + 1));
    const TppDrawText* title = FindText(page, QStringLiteral("EQUIPMENT BOOK"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Rect.top(), kMargin + 2000);
    const int headerBottom = kMargin + 15000;
    const int footerTop = kA4Height - kMargin - 10000;
    const TppDrawText* group = FindText(page, QStringLiteral("Group "));
    if (group) {
      groupStarts << int(i);
      setStart = int(i);
      EXPECT_EQ(group->Rect.top(), headerBottom + 2000) << "a group starts its page";
      EXPECT_EQ(page.PageNo, 1);
    }
    EXPECT_EQ(page.PageNo, int(i) - setStart + 1);
    // Page-count texts were filled after the layout.
    const QString set = QStringLiteral("Page %1 of %2").arg(page.PageNo).arg(page.PageCount);
    EXPECT_NE(FindText(page, set), nullptr) << set.toStdString();
    EXPECT_NE(FindText(page, QStringLiteral("Page %1").arg(page.PageNo)), nullptr);
    const TppDrawText* date = FindText(page, QLocale().toString(QDate(2026, 3, 14), QLocale::LongFormat));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->Rect.top(), footerTop + 3000);
    for (const auto& c : page.Commands) {
      const bool inHeader = c->Rect.bottom() < headerBottom;
      const bool inFooter = c->Rect.top() >= footerTop;
      EXPECT_TRUE(inHeader || inFooter || (c->Rect.top() >= headerBottom && c->Rect.top() + c->Rect.height() <= footerTop))
          << c->ClassName().toStdString() << " at " << c->Rect.top();
      auto t = dynamic_cast<const TppDrawText*>(c.get());
      if (t && c->Component && c->Component->Name() == QLatin1String("ppDBText_ID")) ids << IdOf(*t);
    }
    // The stretching note pushes its line down: the line sits 1 mm under the note's last line.
    for (const auto& c : page.Commands) {
      if (!c->Component || c->Component->Name() != QLatin1String("ppDBText_Note")) continue;
      const int noteBottom = c->Rect.top() + c->Rect.height();
      bool found = false;
      for (const auto& l : page.Commands)
        if (l->Component && l->Component->Name() == QLatin1String("ppLine_Detail") && l->Rect.top() == noteBottom + 1000 &&
            l->Rect.left() == c->Rect.left())
          found = true;
      EXPECT_TRUE(found) << "line under the note at " << noteBottom;
    }
    // The kept-together sub-report: its title and its 12 lines on one page.
    if (const TppDrawText* lines = FindText(page, QStringLiteral("Lines of the group"))) {
      for (int k = 1; k <= 12; ++k) EXPECT_NE(FindText(page, QStringLiteral("Line %1").arg(k)), nullptr) << k;
      EXPECT_NE(FindText(page, QStringLiteral("TOTAL ")), nullptr);
      // The footer reads the group's last record, not the next group's first.
      EXPECT_NE(FindText(page, QStringLiteral("End of G%1").arg(groupStarts.size(), 2, 10, QLatin1Char('0'))), nullptr);
      Q_UNUSED(lines);
    }
  }
  EXPECT_EQ(groupStarts.size(), 10);
  QList<int> expected;
  for (int id = 1; id <= 1000; ++id)
    if (id != 500) expected << id;
  EXPECT_EQ(ids, expected) << "every record once, in order, but the hidden one";
  // Group totals: group 1 holds 1..100 at 0.5 each: 2525.00.
  bool groupTotal = false, grandTotal = false;
  for (const auto& p : pages) {
    groupTotal = groupTotal || FindText(*p, QStringLiteral("TOTAL 2525.00"));
    grandTotal = grandTotal || FindText(*p, QStringLiteral("GRAND TOTAL 250250.00"));
  }
  EXPECT_TRUE(groupTotal);
  EXPECT_TRUE(grandTotal);
  // The last group's pages end the document with the summary.
  EXPECT_NE(FindText(*pages.back(), QStringLiteral("GRAND TOTAL")), nullptr);
}

// A golden command list of a small report; QV_UPDATE_GOLDEN=1 rewrites it on purpose.
TEST(ReportLayout, GoldenHeaderFooterTotalMemoImageLineShape) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Small s(3);
  TppReport& r = s.Report;
  r.HeaderBand()->SetHeight(12);
  AddLabel(r.HeaderBand(), "ppLabel_Title", "DOCUMENT", 0, 0, 80, 8)->Font.Size = 16;
  auto* shape = Add<TppShape>(r.HeaderBand(), "ppShape_Bar", 0, 9, 184, 2);
  shape->BrushColor = ppColorFromBGR(0x2E27BD);
  shape->PenWidth = 0;
  r.FooterBand()->SetHeight(8);
  AddSystemVariable(r.FooterBand(), "ppSystemVariable_Page", TppSystemVarType::vtPageSetDesc, 0, 1, 50);
  AddSystemVariable(r.FooterBand(), "ppSystemVariable_Date", TppSystemVarType::vtPrintDateTime, 100, 1, 84,
                    QStringLiteral("dddddd"));
  TppBand* d = r.DetailBand();
  d->SetHeight(6);
  d->PrintHeight = TppPrintHeight::phDynamic;
  AddDBText(d, "ppDBText_Name", "NAME", 0, 0, 40, 5);
  AddDBText(d, "ppDBText_Amount", "AMOUNT", 40, 0, 30, 5)->DisplayFormat = QStringLiteral("#0.00");
  auto* memo = Add<TppMemo>(d, "ppMemo_Note", 75, 0, 60, 5);
  memo->Lines = {QStringLiteral("A memo that wraps over more than one line of its narrow frame.")};
  memo->Stretch = true;
  auto* line = Add<TppLine>(d, "ppLine_Under", 75, 5, 60, 1);
  line->SetShiftRelativeTo(memo);
  r.SummaryBand()->SetHeight(30);
  auto* total = Add<TppDBCalc>(r.SummaryBand(), "ppDBCalc_Total", 40, 0, 30, 5);
  total->DataField = QStringLiteral("amount");
  total->DisplayFormat = QStringLiteral("#0.00");
  total->OnGetText = [](TppComponent*, QString& t) { t = QStringLiteral("TOTAL ") + t; };
  auto* image = Add<TppImage>(r.SummaryBand(), "ppImage_Logo", 0, 8, 20, 20);
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  image->SetPicture(logo);
  image->Stretch = true;
  image->MaintainAspectRatio = true;
  image->Center = true;

  const QString dump = Dump(s.Run());
  const QString path = QString::fromUtf8(QV_SOURCE_DIR "/tests/platform/report/golden/small_report.txt");
  if (qEnvironmentVariableIsSet("QV_UPDATE_GOLDEN")) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dump.toUtf8());
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(QString::fromUtf8(in.readAll()), dump);
  QLocale::setDefault(QLocale::system());
}

TEST(ReportLayout, OverflowMovesBandsAndFooterRoomStaysFree) {
  Small s(60);
  s.Report.FooterBand()->SetHeight(20);
  AddLabel(s.Report.FooterBand(), "ppLabel_Foot", "FOOT", 0, 0);
  s.Report.DetailBand()->SetHeight(10);
  AddDBText(s.Report.DetailBand(), "ppDBText_ID", "ID", 0, 0);
  const TppPageList pages = s.Run();
  // Body: 297 - 2 x 12.7 - 20 = 251.6 mm, so 25 rows of 10 mm a page.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(Texts(*pages[0]).size(), 26);
  EXPECT_EQ(Texts(*pages[2]).size(), 11);
  for (const auto& p : pages)
    for (const auto& c : p->Commands)
      if (c->Component && c->Component->Name() == QLatin1String("ppDBText_ID")) {
        EXPECT_LE(c->Rect.top() + 10000, kA4Height - kMargin - 20000);
      }
}

TEST(ReportLayout, KeptTogetherSubReportMovesWhenItFitsOnAPage) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept together" : "free");
    Small s(1);
    s.Report.TitleBand()->SetHeight(240);  // leaves 31.6 mm on the first page
    AddLabel(s.Report.TitleBand(), "ppLabel_Filler", "FILLER", 0, 0);
    auto* sub = Add<TppSubReport>(s.Report.SummaryBand(), "ppSubReport_Rows", 0, 0, 100, 1);
    sub->KeepTogether = keep;
    TppJITPipeline rows;
    rows.OnOpenDataSet = [](TppJITPipeline* p) { p->SetRecordCount(10); };
    rows.OnGetFieldValue = [](TppJITPipeline* p, const QString&) { return QVariant(p->RecordIndex() + 1); };
    sub->ChildReport()->DataPipeline = &rows;
    sub->ChildReport()->DetailBand()->SetHeight(5);
    AddDBText(sub->ChildReport()->DetailBand(), "ppDBText_Row", "N", 0, 0);
    const TppPageList pages = s.Run();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(FindText(*pages[0], QStringLiteral("1")) != nullptr, !keep);
    EXPECT_NE(FindText(*pages[1], QStringLiteral("10")), nullptr);
    if (!keep) {
      EXPECT_NE(FindText(*pages[0], QStringLiteral("6")), nullptr);
    }
  }
}

TEST(ReportLayout, HiddenComponentsTakeNoRoomInAShiftChain) {
  struct Case {
    bool firstVisible;
    bool secondVisible;
    int expectedThirdTop;  // micrometres from the band top
  };
  // Three memos 5 mm high, 1 mm apart, each shifted relative to the one above.
  // A hidden memo gives up its height; the gaps between them stay.
  const Case cases[] = {{true, true, 12000}, {false, true, 7000}, {true, false, 7000}, {false, false, 2000}};
  for (const Case& c : cases) {
    Small s(1);
    TppBand* d = s.Report.DetailBand();
    d->PrintHeight = TppPrintHeight::phDynamic;
    d->SetHeight(17);
    auto* a = Add<TppMemo>(d, "A", 0, 0, 50, 5);
    auto* b = Add<TppMemo>(d, "B", 0, 6, 50, 5);
    auto* m = Add<TppMemo>(d, "C", 0, 12, 50, 5);
    a->Lines = {QStringLiteral("a")};
    b->Lines = {QStringLiteral("b")};
    m->Lines = {QStringLiteral("c")};
    b->SetShiftRelativeTo(a);
    m->SetShiftRelativeTo(b);
    a->SetVisible(c.firstVisible);
    b->SetVisible(c.secondVisible);
    const TppPageList pages = s.Run();
    ASSERT_EQ(pages.size(), 1u);
    const TppDrawText* third = FindText(*pages[0], QStringLiteral("c"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Rect.top() - kMargin, c.expectedThirdTop) << c.firstVisible << c.secondVisible;
    EXPECT_EQ(FindText(*pages[0], QStringLiteral("a")) != nullptr, c.firstVisible);
  }
}

TEST(ReportLayout, PageLimitStopsTheReport) {
  Small s(400);
  s.Report.PageLimit = 4;
  s.Report.DetailBand()->SetHeight(10);
  AddDBText(s.Report.DetailBand(), "ppDBText_ID", "ID", 0, 0);
  EXPECT_EQ(s.Run().size(), 4u);
}

TEST(ReportLayout, NoData) {
  struct Case {
    int behaviors;
    size_t pages;
    bool message;
    bool header;
  };
  const Case cases[] = {
      {0, 0, false, false},
      {ndBlankPage, 1, false, false},
      {ndMessageOnPage, 1, true, false},
      {ndMessageOnPage | ndBlankReport, 1, true, true},
      {ndBlankReport, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviors);
    Small s(0);
    s.Report.NoDataBehaviors = c.behaviors;
    s.Report.HeaderBand()->SetHeight(10);
    AddLabel(s.Report.HeaderBand(), "ppLabel_Head", "HEAD", 0, 0);
    s.Report.DetailBand()->SetHeight(10);
    AddDBText(s.Report.DetailBand(), "ppDBText_ID", "ID", 0, 0);
    const TppPageList pages = s.Run();
    ASSERT_EQ(pages.size(), c.pages);
    if (pages.empty()) continue;
    EXPECT_EQ(FindText(*pages[0], QStringLiteral("No data.")) != nullptr, c.message);
    EXPECT_EQ(FindText(*pages[0], QStringLiteral("HEAD")) != nullptr, c.header);
  }
}

TEST(ReportLayout, TwoColumnsFillLeftThenRight) {
  Small s(60);
  s.Report.Columns = 2;
  s.Report.ColumnPositions = {19050, 105040};
  s.Report.ColumnWidth = 85990;
  s.Report.DetailBand()->SetHeight(10);
  AddDBText(s.Report.DetailBand(), "ppDBText_ID", "ID", 0, 0, 85.99);
  const TppPageList pages = s.Run();
  ASSERT_EQ(pages.size(), 2u);  // 27 rows a column
  const TppDrawText* first = FindText(*pages[0], QStringLiteral("1"));
  const TppDrawText* right = FindText(*pages[0], QStringLiteral("28"));
  ASSERT_TRUE(first && right);
  EXPECT_EQ(first->Rect.left(), 19050);
  EXPECT_EQ(right->Rect.left(), 105040);
  EXPECT_EQ(right->Rect.top(), first->Rect.top());
  EXPECT_EQ(FindText(*pages[1], QStringLiteral("55"))->Rect.left(), 19050);
}

TEST(ReportLayout, MemoTallerThanAPageRunsOnTheNextPages) {
  Small s(1);
  auto* memo = Add<TppMemo>(s.Report.DetailBand(), "ppMemo_Long", 0, 0, 100, 5);
  for (int i = 1; i <= 150; ++i) memo->Lines << QStringLiteral("line %1").arg(i);
  memo->Stretch = true;
  s.Report.DetailBand()->PrintHeight = TppPrintHeight::phDynamic;
  const TppPageList pages = s.Run();
  ASSERT_GE(pages.size(), 2u);
  // The memo is one command per page piece; its lines continue without loss or overlap.
  QStringList all;
  for (const auto& p : pages)
    for (const auto& c : p->Commands)
      if (auto t = dynamic_cast<const TppDrawText*>(c.get())) {
        EXPECT_LE(t->Rect.top() + t->Rect.height(), kA4Height - kMargin);
        all << t->Lines;
      }
  ASSERT_EQ(all.size(), 150);
  EXPECT_EQ(all.last(), QStringLiteral("line 150"));
}

TEST(ReportLayout, FormatsAndCalculations) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    QVariant value;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {3.5, "#0.00", "3.50"},    {3.5, "", "3.5"},       {1234.5, "#,##0.00", "1,234.50"},
      {7, "0", "7"},             {QVariant(), "#0.00", ""}, {QStringLiteral("x"), "#0.00", "x"},
      {QDate(2026, 3, 14), "dddddd", "Saturday, March 14, 2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(ppFormatValue(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.text));
  // A German desktop: the fields' display path, the same separators as a grid shows.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const Case german[] = {
      {3.5, "#0.00", "3,50"}, {3.5, "", "3,5"}, {1234.5, "#,##0.00", "1.234,50"}, {1234.5, "#0.00", "1234,50"},
      {7, "#0.0", "7,0"},
  };
  for (const Case& c : german) EXPECT_EQ(ppFormatValue(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.text));
  QLocale::setDefault(QLocale::system());
}

TEST(ReportLayout, JitPipelineAndDBCalcSum) {
  TppReport r;
  TppJITPipeline p;
  int opened = 0;
  p.OnOpenDataSet = [&](TppJITPipeline* jit) {
    ++opened;
    jit->SetRecordCount(3);
  };
  p.OnGetFieldValue = [](TppJITPipeline* jit, const QString& f) -> QVariant {
    return f == QLatin1String("QTY") ? QVariant(jit->RecordIndex() + 1) : QVariant();
  };
  r.DataPipeline = &p;
  r.DetailBand()->SetHeight(5);
  AddDBText(r.DetailBand(), "ppDBText_Qty", "QTY", 0, 0);
  r.SummaryBand()->SetHeight(5);
  auto* sum = Add<TppDBCalc>(r.SummaryBand(), "ppDBCalc_Qty", 0, 0, 30, 5);
  sum->DataField = QStringLiteral("QTY");
  ASSERT_TRUE(r.GeneratePages());
  ASSERT_EQ(r.Pages().size(), 1u);
  EXPECT_EQ(Texts(*r.Pages()[0]), (QStringList{"1", "2", "3", "6"}));
  ASSERT_TRUE(r.GeneratePages());  // laid out again: reopened, totals restart
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(Texts(*r.Pages()[0]).last(), QStringLiteral("6"));
}

TEST(ReportLayout, CurrentRecordOnlyPrintsTheMasterRow) {
  Small s(5);
  s.Table->SetRecNo(3);
  s.Pipeline.CurrentRecordOnly = true;
  s.Report.DetailBand()->SetHeight(5);
  AddDBText(s.Report.DetailBand(), "ppDBText_ID", "ID", 0, 0);
  EXPECT_EQ(Texts(*s.Run()[0]), QStringList{"3"});
}

TEST(ReportLayout, ComponentsMadeAtRunTime) {
  Small s(1);
  TppBand* d = s.Report.DetailBand();
  d->SetHeight(10);
  auto* back = Add<TppShape>(d, "ppShape_Back", 0, 0, 50, 10);
  auto* label = AddLabel(d, "ppLabel_Dyn", "DYNAMIC", 0, 0);
  label->Tag = 7;
  back->BringToFront();
  EXPECT_EQ(s.Report.FindComponent(QStringLiteral("pplabel_dyn")), label);
  EXPECT_EQ(d->Objects().last(), back);
  TppPageList pages = s.Run();
  EXPECT_EQ(pages[0]->Commands.back()->ClassName(), QStringLiteral("TppDrawShape"));  // painted last
  delete label;
  EXPECT_EQ(s.Report.FindComponent(QStringLiteral("ppLabel_Dyn")), nullptr);
  EXPECT_EQ(d->Objects().size(), 1);
  pages = s.Run();
  EXPECT_TRUE(Texts(*pages[0]).isEmpty());
}

TEST(ReportLayout, UnitsConvertToMicrons) {
  struct Case {
    TppUnits units;
    double value;
    int microns;
  };
  const Case cases[] = {{TppUnits::utMillimeters, 12.7, 12700},
                        {TppUnits::utScreenPixels, 96, 25400},
                        {TppUnits::utPrinterPixels, 600, 25400}};
  for (const Case& c : cases) {
    TppReport r;
    r.Units = c.units;
    auto* l = AddLabel(r.DetailBand(), "L", "x", 0, 0);
    l->SetLeft(c.value);
    EXPECT_EQ(l->Bounds().left(), c.microns);
    EXPECT_DOUBLE_EQ(l->Left(), c.value);
  }
}

// Measures and fonts are kept per look: a text alternating between looks gets each look's own,
// whatever its colour; a size of 0 is 10 points.
TEST(ReportLayout, EachLookKeepsItsOwnFontAndMeasures) {
  TppFont plain, bold, red, small, unsized, tenPoints;
  bold.Bold = true;
  red.Color = Qt::red;
  small.Size = 7;
  unsized.Size = 0;
  tenPoints.Size = 10;
  const QString text = QStringLiteral("Outdoor unit 7.5 kW");
  for (int round = 0; round < 2; ++round) {
    for (const TppFont* f : {&plain, &bold, &red, &small, &unsized}) {
      EXPECT_EQ(ppFont(*f), f->ToQFont());
      EXPECT_EQ(ppTextWidth(*f, text),
                ppReferenceToMicrons(QFontMetricsF(f->ToQFont(), ppReferenceDevice()).horizontalAdvance(text)));
    }
  }
  EXPECT_GT(ppTextWidth(bold, text), ppTextWidth(plain, text));
  EXPECT_EQ(ppTextWidth(red, text), ppTextWidth(plain, text));
  EXPECT_LT(ppLineHeight(small), ppLineHeight(plain));
  EXPECT_EQ(ppLineHeight(unsized), ppLineHeight(tenPoints));
  EXPECT_EQ(ppFont(unsized), ppFont(tenPoints));
}
