// A press-fitted piping drawing printed as the print setup and the revision book print it: the
// firm's header, the drawing whole and cut, the legend page with its rules, loads and legend,
// the paper fall-back, and the drawing's connection-piece recap.
#include <QCoreApplication>
#include <functional>
#include <limits>
#include <utility>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/uManager.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Entity.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/electrical/uppGO.h"
#include "drawings/electrical/uLokringRecapReport.h"
#include "drawings/uDrawingObject.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppArchive.h"
#include "platform/report/ppReport.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/QueryRows.h"
#include "tests/support/GO_Layouts.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"

namespace qvtest {
namespace {

class PrintedDrawing : public DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    if (HasFatalFailure()) return;
    Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_USE_LOKRING = 1 WHERE DR_ID = 1"});
    // Made once the database is there: the document's queries take it when made.
    view = std::make_unique<TDrawingObject>();
    view->LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    ASSERT_TRUE(qvtest::WaitFor([this] { return !doc().CalculationRunning() && !doc().TimerThreadCalc->isActive(); }, 30000))
        << "the first calculation did not end";
    EnterLengths(doc());
  }
  void TearDown() override {
    view.reset();
    DrawingDocumentTest::TearDown();
  }
  TDrawingDocument& doc() { return view->Document(); }
  QString print(const QString& name) {
    const QString file = dir.filePath(name);
    EXPECT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::PDF, file))
        << DrawingReportOf(view.get())->ppReport_Drawing->LastError().toStdString();
    keep(file);
    return file;
  }
  static void keep(const QString& file) {
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(file, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(file).fileName());
  }

  Page page;
  std::unique_ptr<TDrawingObject> view;
  QTemporaryDir dir;
};

TEST_F(PrintedDrawing, APipingDrawingWholeAndCutWithItsLegend) {
  struct Case {
    const char* paper;
    bool cut;
    const char* pages;
    const char* width;  // points
  } cases[] = {
      {"A4", false, "2", "595.2"},  // the drawing, then its legend
      {"A3", false, "2", "841.8"},
      {"A4", true, "4", "595.2"},  // the whole, each part, the legend
      {"A3", true, "4", "841.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + (c.cut ? " cut" : " whole"));
    doc().PaperSize = c.paper;
    doc().PrintCut = c.cut;
    const QString file = print(QStringLiteral("drawing_%1_%2.pdf").arg(c.paper).arg(c.cut));
    EXPECT_EQ(pdftools::Info(file, "Pages"), c.pages);
    EXPECT_TRUE(pdftools::Info(file, "Page size").startsWith(c.width)) << pdftools::Info(file, "Page size").toStdString();
    // The footer reaches across the paper: its page number ends at the printable width.
    const double printableRight = QString(c.width).toDouble() * 25.4 / 72 - 12.7;
    const double footerTop = QString(c.paper) == "A3" ? 420 - 12.7 - 18.3 : 297 - 12.7 - 18.3;
    double footerRight = 0;
    for (const pdftools::PrintedWord& w : pdftools::Words(file, 1))
      if (w.TopMm >= footerTop) footerRight = std::max(footerRight, w.LeftMm + w.WidthMm);
    EXPECT_NEAR(footerRight, printableRight, 1.5);
    const QString text = pdftools::Text(file);
    for (const char* expected : {"PIPING DRAWING", "PUBLISHED BY", "West wing", "DRAWING 1", "LEGEND", "Length Piping Rules",
                                 "Height Piping Rules", "OU refrigerant load", "Total refrigerant load", "Piping drawing legend",
                                 "Liquid pipe sizes are displayed in green."})
      EXPECT_TRUE(text.contains(expected)) << expected;
  }
  // The calculation ran before the print: its rule values are what the legend shows.
  TIBQuery* rules = doc().IBQ_Drawing_Controls;
  EXPECT_FALSE(rules->FieldByName("DR_LEN_OU_IU_MAX")->AsString().isEmpty());
  TDrawingReport* report = DrawingReportOf(view.get());
  bool anyRow = false;
  for (const TDrawingRuleRow& row : report->RuleRows)
    if (row.Control > 0 && row.Caption->Visible()) {
      anyRow = true;
      EXPECT_FALSE(row.Max->Caption.isEmpty()) << row.Control;
      EXPECT_NE(row.Max->Caption, "0") << row.Control;
    }
  EXPECT_TRUE(anyRow);
  EXPECT_EQ(report->ppLabel_Load_Total->Caption, QString::number(doc().RefrigerantTotal, 'f', 2) + " kg");
  // A look at the first page.
  const QImage first(pdftools::FirstPagePng(dir.filePath("drawing_A4_0.pdf"), 60));
  EXPECT_FALSE(first.isNull());
  keep(dir.filePath("drawing_A4_0.png"));
}

// The drawing takes its page: its frame is the printable area between the firm's header and its
// footer, and the drawing fills it across or down at the largest scale that fits, in the middle
// of it. Measured on the printed page too: the drawing's ink reaches across most of the frame's
// height or width.
TEST_F(PrintedDrawing, TheDrawingTakesThePrintableAreaInTheMiddleOfIt) {
  TDrawingReport* report = DrawingReportOf(view.get());
  for (const char* paper : {"A4", "A3"}) {
    SCOPED_TRACE(paper);
    doc().PaperSize = paper;
    doc().PrintCut = false;
    report->Fill(*view);
    const QRect frame = report->ppGO_Drawing_Full->Bounds();
    const QRect drawing = report->ppImage_Drawing_Full->Bounds();
    ASSERT_TRUE(report->ppImage_Drawing_Full->Visible());
    EXPECT_NEAR(2 * drawing.left() + drawing.width(), frame.width(), 2);
    EXPECT_NEAR(2 * drawing.top() + drawing.height(), frame.height(), 2);
    EXPECT_TRUE(std::abs(drawing.width() - frame.width()) <= 2 || std::abs(drawing.height() - frame.height()) <= 2)
        << "it takes the frame";
    const TppPrinterSetup& s = report->ppReport_Drawing->PrinterSetup;
    const int printableWidth = s.PaperSize().width() - s.MarginLeft - s.MarginRight;
    const int printableHeight = s.PaperSize().height() - s.MarginTop - s.MarginBottom;
    const int header = report->ppReport_Drawing->HeaderBand()->HeightMicrons;
    const int footer = report->ppReport_Drawing->FooterBand()->HeightMicrons;
    constexpr int kPixel = 265;  // micrometres, a screen pixel
    EXPECT_NEAR(frame.width(), printableWidth, kPixel);
    EXPECT_NEAR(header + report->ppReport_Drawing->TitleBand()->HeightMicrons + footer, printableHeight, 2 * kPixel);
    EXPECT_EQ(report->ppReport_Drawing->TitleBand()->HeightMicrons, frame.height());

    const QString file = print(QStringLiteral("page_%1.pdf").arg(paper));
    const QImage page(pdftools::FirstPagePng(file, 50));
    ASSERT_FALSE(page.isNull());
    const double pxPerMicron = 50 / 25400.0;
    const int bodyTop = int((s.MarginTop + header) * pxPerMicron) + 2;
    const int bodyBottom = int((s.MarginTop + header + frame.height()) * pxPerMicron) - 2;
    int top = page.height(), bottom = -1, left = page.width(), right = -1;
    for (int y = bodyTop; y < bodyBottom; ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 160) {
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
    const double down = (bottom - top) / (frame.height() * pxPerMicron);
    const double across = (right - left) / (frame.width() * pxPerMicron);
    EXPECT_GT(std::max(down, across), 0.8) << "the drawing's ink spans " << across << " of the frame across, " << down
                                           << " down";
  }
}

TEST_F(PrintedDrawing, AnotherPaperPrintsOnA4AndIsKept) {
  doc().PaperSize = "Letter";
  const QString file = print("letter.pdf");
  EXPECT_TRUE(pdftools::Info(file, "Page size").startsWith("595.2"));
  EXPECT_EQ(doc().PaperSize, "A4");
}

TEST_F(PrintedDrawing, TheRevisionBookPrintsIntoAnArchive) {
  doc().PrintCut = true;
  const QString file = dir.filePath("drawing.raf");
  ASSERT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::ArchiveFile, file));
  TppPageList pages;
  QString error;
  ASSERT_TRUE(ppReadArchive(file, pages, &error)) << error.toStdString();
  EXPECT_EQ(pages.size(), 4u);
  EXPECT_FALSE(DrawingReportOf(view.get())->ppReport_Drawing->ShowPrintDialog);
}

TEST_F(PrintedDrawing, WarningsAndABrokenRuleShowInTheLegend) {
  doc().CheckPipingRules();
  TDrawingReport* report = DrawingReportOf(view.get());
  report->FillLegend(*view, doc().IBQ_Drawing_Controls);
  EXPECT_FALSE(report->ppMemo_Warning_Nb_Branch->Visible());
  EXPECT_FALSE(report->ppMemo_Warning_Exceed_Length->Visible());

  // The editor's branch flag and a rule broken in the rule row.
  doc().Calculation.WarnBranchCount = true;
  TIBQuery* rules = doc().IBQ_Drawing_Controls;
  rules->Edit();
  rules->FieldByName("DR_LEN_OU_IU_CT")->SetValue("0");
  rules->Post();
  report->FillLegend(*view, rules);
  EXPECT_TRUE(report->ppLabel_Title_Recommendation->Visible());
  EXPECT_TRUE(report->ppMemo_Warning_Nb_Branch->Visible());
  EXPECT_TRUE(report->ppMemo_Warning_Exceed_Length->Visible());
  EXPECT_TRUE(report->ppMemo_Warning_Exceed_Length->Lines.value(0).startsWith("- "));
  for (const TDrawingRuleRow& row : report->RuleRows)
    if (row.Control == 1 && row.Current->Visible()) { EXPECT_EQ(row.Current->Font.Color, QColor(255, 0, 0)); }
  // Below the rules, in the order of the page.
  EXPECT_GT(report->ppMemo_Warning_Exceed_Length->Top(), report->ppLabel_Title_Recommendation->Top());
  EXPECT_GT(report->ppLabel_Title_Recommendation->Top(), report->ppLabel_Load_Caption[2]->Top());
}

// The legend's loads and rule values are read on a French or German desktop with a comma; the
// English one keeps the point.
TEST_F(PrintedDrawing, TheLegendWritesItsNumbersWithTheDesktopsSeparators) {
  doc().CheckPipingRules();
  TDrawingReport* report = DrawingReportOf(view.get());
  TIBQuery* rules = doc().IBQ_Drawing_Controls;
  doc().RefrigerantOutdoor = 8;
  doc().RefrigerantIndoorAndPiping = 2.59;
  doc().RefrigerantTotal = 10.59;
  doc().WriteRuleRow({1, "20.5", "40.5", true, ""});
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    report->FillLegend(*view, rules);
    EXPECT_EQ(report->ppLabel_Load_OU->Caption, comma ? "8,00 kg" : "8.00 kg");
    EXPECT_EQ(report->ppLabel_Load_Provided->Caption, comma ? "2,59 kg" : "2.59 kg");
    EXPECT_EQ(report->ppLabel_Load_Total->Caption, comma ? "10,59 kg" : "10.59 kg");
    for (const TDrawingRuleRow& row : report->RuleRows)
      if (row.Control == 1) {
        EXPECT_TRUE(row.Current->Visible());
        EXPECT_EQ(row.Current->Caption, comma ? "20,5" : "20.5");
        EXPECT_EQ(row.Max->Caption, comma ? "40,5" : "40.5");
      }
  }
  // What the rule row stores keeps its point.
  EXPECT_EQ(rules->FieldByName("DR_LEN_OU_IU_MAX")->AsString(), "40.5");
}

// A rule row follows the rule's row in the rule query, print after print: a rule written
// without a maximum (the balancing ratio when the rule does not apply) is left out with its
// message; a value not computed (null) leaves the row as the last print had it.
TEST_F(PrintedDrawing, ARuleWithoutAMaximumIsLeftOutAndAValueNotComputedKeepsItsRow) {
  doc().CheckPipingRules();
  TDrawingReport* report = DrawingReportOf(view.get());
  TIBQuery* rules = doc().IBQ_Drawing_Controls;
  auto rowOf = [report](int control) {
    for (const TDrawingRuleRow& row : report->RuleRows)
      if (row.Control == control) return row;
    return TDrawingRuleRow{};
  };
  auto notComputed = [rules](const char* column) {
    rules->Edit();
    rules->FieldByName(column)->SetValue(QVariant());
    rules->Post();
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    int control;
    bool shown, message;
  } steps[] = {
      {"a ratio under its maximum", [&] { doc().WriteRuleRow({21, "55/45", "60/40", true, ""}); }, 21, true, false},
      {"too many branch starts",
       [&] { doc().WriteRuleRow({21, "55/45", "60/40", false, "Only 1 main branch allowed"}); }, 21, true, true},
      {"the balancing rule no longer applies", [&] { doc().WriteRuleRow({21, "50/50", "", true, ""}); }, 21, false, false},
      {"a length under its maximum", [&] { doc().WriteRuleRow({1, "20", "100", true, ""}); }, 1, true, false},
      {"its value not computed", [&] { notComputed("DR_LEN_OU_IU"); }, 1, true, false},
      {"a length without a maximum", [&] { doc().WriteRuleRow({1, "20", "", true, ""}); }, 1, false, false},
      {"a maximum again, the value not computed",
       [&] {
         doc().WriteRuleRow({1, "20", "100", true, ""});
         notComputed("DR_LEN_OU_IU");
       },
       1, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    report->FillLegend(*view, rules);
    const TDrawingRuleRow row = rowOf(s.control);
    ASSERT_TRUE(row.Max);
    EXPECT_EQ(row.Max->Visible(), s.shown);
    EXPECT_EQ(row.Current->Visible(), s.shown);
    if (s.control == 21) {
      EXPECT_EQ(report->ppLabel21Msg->Visible(), s.message);
      EXPECT_EQ(row.Caption->Visible(), s.shown && !s.message);
    }
  }
}

// The revision book prints a drawing loaded read-only: the legend shows what the calculation
// finds then (rule values and limits, loads, recommendations), as from the drawing's page, and
// nothing of it is written to the database.
TEST_F(PrintedDrawing, AReadOnlyDrawingPrintsItsCalculatedRulesAndStoresNothing) {
  view.reset();  // the editable view and its background runs are gone
  // Stored values other than the calculation's: a write would show.
  {
    TQ_User q;
    q.SQL().SetText("UPDATE DRAWING SET DR_LEN_OU_IU = 999, DR_REFRIGERANT_LOAD_TOTAL = 0 WHERE DR_ID = 1");
    q.ExecSQL();
  }
  const QString drawingSql = "SELECT * FROM DRAWING WHERE DR_ID = 1";
  const QString itemsSql = "SELECT * FROM DRAWING_ITEMS WHERE DR_ID = 1 ORDER BY DI_ID";
  const QString recapSql = "SELECT * FROM LOKRING_RECAP WHERE DR_ID = 1 ORDER BY LR_ID";
  const QString drawing = QueryRows(drawingSql), items = QueryRows(itemsSql), recap = QueryRows(recapSql);

  TDrawingObject book;
  book.LoadDrawing(1, nullptr, nullptr, -1, true, 1);
  TDrawingDocument& d = book.Document();
  TDrawingReport* report = DrawingReportOf(&book);
  auto shownRules = [report] {
    QStringList rows;
    for (const TDrawingRuleRow& row : report->RuleRows)
      if (row.Control > 0 && row.Caption->Visible())
        rows << QStringLiteral("%1:%2/%3").arg(row.Control).arg(row.Current->Caption, row.Max->Caption);
    return rows;
  };
  // Without the calculation the rows have no limits (the query keeps them in its buffer only):
  // the book printed the rule headings alone.
  report->Fill(book, 1);
  EXPECT_TRUE(shownRules().isEmpty()) << shownRules().join(' ').toStdString();

  ASSERT_TRUE(d.CalculateForPrint());
  report->Fill(book, 1);
  const QStringList rules = shownRules();
  EXPECT_GE(rules.size(), 4) << rules.join(' ').toStdString();
  for (const TDrawingRuleRow& row : report->RuleRows)
    if (row.Control > 0 && row.Caption->Visible()) {
      EXPECT_FALSE(row.Current->Caption.isEmpty()) << row.Control;
      EXPECT_FALSE(row.Max->Caption.isEmpty()) << row.Control;
    }
  EXPECT_TRUE(rules.filter(QRegularExpression("^1:\\d")).size() == 1) << rules.join(' ').toStdString();
  EXPECT_TRUE(rules.filter("1:999/").isEmpty()) << "the stored value, not the calculation's";
  EXPECT_GT(d.RefrigerantTotal, 0);
  EXPECT_EQ(report->ppLabel_Load_Total->Caption, QString::number(d.RefrigerantTotal, 'f', 2) + " kg");
  const QString file = dir.filePath("read_only.pdf");
  TppReport* r = report->ppReport_Drawing;
  r->PDFSettings.OutputFile = file;
  r->ShowPrintDialog = false;
  r->ShowCancelDialog = false;
  ASSERT_TRUE(r->PrintToDevice(ppDevice::PDF)) << r->LastError().toStdString();
  keep(file);
  const QString legend = pdftools::Text(file, 2, 2).simplified();
  EXPECT_TRUE(QRegularExpression("Max length between OU and furthest IU \\d+ \\d+").match(legend).hasMatch())
      << legend.toStdString();
  d.DiscardPrintResults();
  EXPECT_EQ(d.IBQ_Drawing_Controls->State(), dsBrowse);

  // The same results as the drawing's own page stores, and nothing stored here.
  EXPECT_EQ(QueryRows(drawingSql), drawing);
  EXPECT_EQ(QueryRows(itemsSql), items);
  EXPECT_EQ(QueryRows(recapSql), recap);
  TDrawingObject page;
  page.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  page.Document().WaitForCalculation();
  page.Document().CheckPipingRules();
  QStringList stored;
  for (const TPipingControl& c : page.Document().Calculation.Controls)
    if (!c.Maximum.isEmpty() && c.Maximum != "0") stored << c.Column() + '=' + c.Maximum;
  QStringList printed;
  for (const TPipingControl& c : d.Calculation.Controls)
    if (!c.Maximum.isEmpty() && c.Maximum != "0") printed << c.Column() + '=' + c.Maximum;
  EXPECT_EQ(printed, stored);
}

TEST_F(PrintedDrawing, TheRecapListsTheDrawingsFittings) {
  EXPECT_GT(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 1"), 0);
  // Rows of gone items are rebuilt by the calculation the print runs first.
  Exec(dm->IBDatabase_User, {"DELETE FROM LOKRING_RECAP WHERE DR_ID = 1"});
  const QString file = dir.filePath("recap.pdf");
  ASSERT_TRUE(PrintLokringRecap(view.get(), ppDevice::PDF, file))
      << LokringRecapReportOf(view.get())->ppReport_Lokring_Recap->LastError().toStdString();
  keep(file);
  EXPECT_GT(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 1"), 0);
  EXPECT_TRUE(pdftools::Info(file, "Page size").startsWith("841.8")) << pdftools::Info(file, "Page size").toStdString();
  const QString text = pdftools::Text(file);
  for (const char* expected : {"VULKAN LOKRING RECAPITULATIVE", "PUBLISHED BY", "Multikits", "Number", "Connector A",
                               "Liquid line", "LP gaz line", "West wing"})
    EXPECT_TRUE(text.contains(expected)) << expected;
  // A drawing without header fittings prints no header section.
  EXPECT_FALSE(text.contains("Headers"));
  TLokringRecapReport* report = LokringRecapReportOf(view.get());
  EXPECT_FALSE(report->Lines[0].isEmpty());
  EXPECT_TRUE(report->Lines[1].isEmpty());
  EXPECT_FALSE(report->Lines[0].first().value("ReferenceLoktube").toString().isEmpty());
  // By line, then number, whatever order the run wrote them in.
  for (int i = 1; i < report->Lines[0].size(); ++i) {
    const auto& a = report->Lines[0][i - 1];
    const auto& b = report->Lines[0][i];
    EXPECT_TRUE(a["LR_LINE"].toInt() < b["LR_LINE"].toInt() ||
                (a["LR_LINE"].toInt() == b["LR_LINE"].toInt() && a["LR_NUMBER"].toInt() <= b["LR_NUMBER"].toInt()))
        << i;
  }
  keep(pdftools::FirstPagePng(file, 60));
}

// The recap's title and column captions follow the language in use, and come back to English.
TEST_F(PrintedDrawing, TheRecapSpeaksTheLanguageInUse) {
  TLokringRecapReport* report = LokringRecapReportOf(view.get());
  const auto captions = [report] {
    QStringList all;
    for (TppComponent* c : report->ppReport_Lokring_Recap->AllComponents())
      if (auto* l = dynamic_cast<TppLabel*>(c)) all << l->Caption;
    return all;
  };
  const qvtest::ShippedLanguages languages;
  ASSERT_TRUE((*languages).SetLanguageID(1036));
  report->Fill(*view);
  const QStringList french = captions();
  for (const char* expected : {"RÉCAPITULATIF VULKAN LOKRING", "Numéro", "Référence", "Désignation", "Raccord A",
                               "Raccord C2", "Collecteurs", "Référence Lokring"})
    EXPECT_TRUE(french.contains(QString::fromUtf8(expected))) << expected;
  for (const char* english : {"VULKAN LOKRING RECAPITULATIVE", "Number", "Connector A", "Headers", "Designation"})
    EXPECT_FALSE(french.contains(english)) << english;
  ASSERT_TRUE((*languages).SetLanguageID(i18n::DefaultLanguageID));
  report->Fill(*view);
  const QStringList english = captions();
  for (const char* expected : {"VULKAN LOKRING RECAPITULATIVE", "Number", "Connector A", "Change-over boxes"})
    EXPECT_TRUE(english.contains(expected)) << expected;
}

// The preview of the print setup's print is called by the drawing's title and name in the
// language in use: no English word of the program's own in a French or German title.
TEST_F(PrintedDrawing, ThePreviewIsCalledInTheLanguageInUse) {
  const qvtest::ShippedLanguages languages;
  TppReport* r = DrawingReportOf(view.get())->ppReport_Drawing;
  const QString code = Manager->LanguageCode;
  auto restore = qScopeGuard([code] { Manager->LanguageCode = code; });
  const struct {
    int language;
    const char* code;
    const char* title;
  } cases[] = {{1036, "FR", "Aperçu avant impression - SCHÉMA DE TUYAUTERIE - "},
               {1031, "DE", "Druckvorschau - ROHRLEITUNGSZEICHNUNG - "},
               {i18n::DefaultLanguageID, "EN", "Print Preview - PIPING DRAWING - "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    Manager->LanguageCode = QString::fromLatin1(c.code);
    ASSERT_TRUE(PrintDrawingReport(view.get(), 2)) << r->LastError().toStdString();
    QWidget* preview = r->PreviewForm();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), QString::fromUtf8(c.title) + doc().DrawingName);
    r->ClosePreview();
  }
}

// The heights of the capitals of a page's words made of capitals and figures only (none reaching
// below the line) lying in the area (millimetres), in millimetres: the ink's rows (columns of a
// turned word) across each word's box on the page drawn at 600 dpi from `drawn` (the PDF the
// words are read from, or the same pages made another way).
QList<double> CapitalHeightsMm(const QString& words, const QString& drawn, int page, const QRectF& area) {
  constexpr double kDpi = 600;
  static const QRegularExpression capitals(QStringLiteral("^[A-HK-PR-Z0-9:.]{2,}$"));
  // The words measured and where each lies on the page drawn (pixels): only the part of the page
  // that holds them is drawn, the same pixels as on the whole page.
  QList<std::pair<pdftools::PrintedWord, QRect>> measured;
  QRect part;
  for (const pdftools::PrintedWord& w : pdftools::Words(words, page)) {
    if (!capitals.match(w.Text).hasMatch()) continue;
    const QRectF box(w.LeftMm, w.TopMm, w.WidthMm, w.DepthMm);
    if (!area.contains(box.center())) continue;
    const QRect at = QRectF(box.topLeft() * kDpi / 25.4, box.size() * kDpi / 25.4).toAlignedRect() &
                     QRect(0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    measured.append({w, at});
    part |= at;
  }
  if (part.isEmpty()) return {};
  QImageReader::setAllocationLimit(1024);  // a page at 600 dpi
  const QString base = drawn.chopped(4) + QStringLiteral("_%1").arg(page);
  // As a plain grey map: the same pixels as a PNG, without compressing and unpacking some 35
  // million of them (most of pdftoppm's time, and more in the reading).
  pdftools::Run(QStringLiteral("pdftoppm"),
                {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), QStringLiteral("-x"), QString::number(part.x()),
                 QStringLiteral("-y"), QString::number(part.y()), QStringLiteral("-W"), QString::number(part.width()),
                 QStringLiteral("-H"), QString::number(part.height()), QStringLiteral("-singlefile"), drawn, base});
  const QImage image = QImage(base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
  QFile::remove(base + QStringLiteral(".pgm"));
  EXPECT_FALSE(image.isNull());
  // The part drawn, where it lies on the page (cut at the page's edges).
  const QRect drawnPart(part.topLeft(), image.size());
  QList<double> heights;
  for (const auto& [w, onPage] : measured) {
    const QRect at = (onPage & drawnPart).translated(-part.topLeft());
    int first = -1, last = -1;
    const int across = w.Upright ? at.height() : at.width(), along = w.Upright ? at.width() : at.height();
    for (int i = 0; i < across; ++i) {
      bool dark = false;
      for (int j = 0; j < along && !dark; ++j)
        dark = w.Upright ? qGray(image.pixel(at.left() + j, at.top() + i)) < 128
                         : qGray(image.pixel(at.left() + i, at.top() + j)) < 128;
      if (dark) {
        if (first < 0) first = i;
        last = i;
      }
    }
    if (first >= 0) heights << (last - first + 1) * 25.4 / kDpi;
  }
  return heights;
}

// Where the drawing stands on each page of a report just printed, in millimetres (empty on a page
// without it).
QList<QRectF> DrawingAreasMm(TppReport* report) {
  QList<QRectF> areas;
  for (const auto& page : report->Pages()) {
    QRectF area;
    for (const auto& command : page->Commands)
      if (auto* image = dynamic_cast<const TppDrawImage*>(command.get());
          image && (image->Name.startsWith("ppImage_Drawing") || image->Name.startsWith("ppGO_Drawing")))
        area |= QRectF(command->Rect.topLeft() / 1000.0, command->Rect.size() / 1000.0);
    areas << area;
  }
  return areas;
}

// A long piping drawing: fifteen units on grouping 1, laid out in a row that turns back, some
// 1800 x 560 sheet pixels. Fitted whole into a page its texts are some 1.4 mm high.
class PrintedLongPipingDrawing : public DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    if (HasFatalFailure()) return;
    QStringList sql;
    const QString line = QStringLiteral(
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY, "
        "IS_POWER_MODE, IS_SS_CODE) VALUES (%1, 1, 1, 'QJX', 'QJX-1.0KVL3', 'VRF2PKVL', 0, 1)");
    for (int i = 0; i < 12; ++i) sql << line.arg(100 + i);
    Exec(dm->IBDatabase_User, sql);
    view = std::make_unique<TDrawingObject>();
    view->LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    ASSERT_TRUE(qvtest::WaitFor([this] { return !doc().CalculationRunning() && !doc().TimerThreadCalc->isActive(); }, 30000))
        << "the first calculation did not end";
  }
  void TearDown() override {
    view.reset();
    DrawingDocumentTest::TearDown();
  }
  TDrawingDocument& doc() { return view->Document(); }
  // The smallest height of a word of three letters or more on a page, and whether all of them
  // read from left to right.
  static std::pair<double, bool> smallestWord(const QString& pdf, int page) {
    double least = 1e9;
    bool upright = true;
    for (const pdftools::PrintedWord& w : pdftools::Words(pdf, page))
      if (w.Text.size() >= 3) least = std::min(least, w.HeightMm), upright = upright && w.Upright;
    return {least, upright};
  }

  Page page;
  std::unique_ptr<TDrawingObject> view;
  QTemporaryDir dir;
};

// Too small to be read whole, the drawing prints instead cut where the least is drawn into strips
// laid one under the other, upright, their texts at least 1.8 mm high, on pages of their own
// before the legend's. Cut into its two parts, each part fills its own page, turned to take its
// long side, as readably, and the whole, too small, is left out.
TEST_F(PrintedLongPipingDrawing, ItPrintsReadablyInStripsWithinTheReportsPages) {
  constexpr double kReadableMm = 1.8;
  const QRect extent = CellSheetExtent(*view->Sheet());
  ASSERT_GT(extent.width(), 3 * extent.height()) << "a long drawing";
  const struct {
    const char* paper;
    bool cut;
    int pages;  // with the legend
    bool wholeReadable;
  } cases[] = {{"A4", false, 4, false}, {"A3", false, 2, true}, {"A4", true, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + (c.cut ? " cut" : " whole"));
    doc().PaperSize = c.paper;
    doc().PrintCut = c.cut;
    const QString file = dir.filePath(QStringLiteral("long_%1_%2.pdf").arg(c.paper).arg(c.cut));
    ASSERT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::PDF, file))
        << DrawingReportOf(view.get())->ppReport_Drawing->LastError().toStdString();
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(file, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(file).fileName());
    ASSERT_EQ(pdftools::Info(file, "Pages").toInt(), c.pages);
    QString shown;
    for (int p = 1; p < c.pages; ++p) {
      const auto [least, upright] = smallestWord(file, p);
      EXPECT_GE(least, kReadableMm) << "page " << p;
      // A whole wide drawing, or a part of its cut, is turned to take the long side; strips stand
      // upright.
      EXPECT_TRUE(upright || (p == 1 && c.wholeReadable) || c.cut) << "page " << p;
      shown += pdftools::Text(file, p, p);
    }
    for (const char* room : {"Lab", "Hall", "Office"}) EXPECT_TRUE(shown.contains(room)) << room;
    EXPECT_TRUE(pdftools::Text(file, c.pages, c.pages).contains("LEGEND"));
  }
}

// The book's drawing pages, as the book makes them (the report into an archive, the archive into
// a PDF), are read on paper: every capital of the drawing at least 1.8 mm high (measured on the
// page drawn at 600 dpi, from the top of a capital to its foot), and its lines crisp: the drawing
// comes onto the book's page as drawn (every word measured is the page's text, as on the PDF
// printed straight) and any picture on it has at least 300 dpi. A whole that would print smaller
// gives way to its strips or to the parts of its cut; it is not printed as well.
TEST_F(PrintedLongPipingDrawing, InTheBookItsCapitalsAreReadableAndItsLinesCrisp) {
  const struct {
    const char* paper;
    bool cut;
  } cases[] = {{"A4", false}, {"A3", false}, {"A4", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + (c.cut ? " cut" : " whole"));
    doc().PaperSize = c.paper;
    doc().PrintCut = c.cut;
    const QString name = QStringLiteral("book_%1_%2").arg(c.paper).arg(c.cut);
    // The same pages to PDF straight: where each word of the drawing stands.
    const QString direct = dir.filePath(name + QStringLiteral("_direct.pdf"));
    ASSERT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::PDF, direct));
    TppReport* r = DrawingReportOf(view.get())->ppReport_Drawing;
    const QList<QRectF> drawingAreas = DrawingAreasMm(r);  // one a page (empty on the legend's)
    // As the book prints it.
    const QString archive = dir.filePath(name + QStringLiteral(".raf"));
    ASSERT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::ArchiveFile, archive));
    TppArchiveReader reader;
    reader.ArchiveFileName = archive;
    reader.DeviceType = ppDevice::PDF;
    reader.PDFSettings.ScaleImages = false;
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    const QString book = dir.filePath(name + QStringLiteral(".pdf"));
    reader.PDFSettings.OutputFile = book;
    ASSERT_TRUE(reader.Print()) << reader.LastError().toStdString();
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) {
      QFile::copy(book, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(book).fileName());
      QFile::copy(direct, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(direct).fileName());
    }
    const int pages = pdftools::Info(book, "Pages").toInt();
    ASSERT_EQ(pages, int(drawingAreas.size()));
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(pdftools::Text(book, pages, pages).contains("LEGEND"));
    int measured = 0;
    double least = 1e9;
    for (int p = 1; p < pages; ++p) {
      SCOPED_TRACE(p);
      ASSERT_FALSE(drawingAreas[p - 1].isEmpty()) << "a page of the drawing";
      const QList<double> heights = CapitalHeightsMm(direct, book, p, drawingAreas[p - 1]);
      for (const double mm : heights) least = std::min(least, mm);
      measured += int(heights.size());
      EXPECT_GT(heights.size(), 0) << "capitals on the drawing's page";
      // Drawn onto the book's page, not pasted as a picture: each capital word of the drawing on the
      // PDF printed straight is text on the book's page too.
      static const QRegularExpression capitalWord(QStringLiteral("^[A-HK-PR-Z0-9:.]{2,}$"));
      QStringList bookWords;
      for (const pdftools::PrintedWord& w : pdftools::Words(book, p)) bookWords << w.Text;
      for (const pdftools::PrintedWord& w : pdftools::Words(direct, p)) {
        if (!capitalWord.match(w.Text).hasMatch()) continue;
        if (!drawingAreas[p - 1].contains(QRectF(w.LeftMm, w.TopMm, w.WidthMm, w.DepthMm).center())) continue;
        EXPECT_TRUE(bookWords.removeOne(w.Text)) << w.Text.toStdString() << " is drawn on the book's page";
      }
    }
    EXPECT_GT(measured, 5);
    EXPECT_GE(least, 1.8) << "the smallest capital, in millimetres";
    // pdfimages -list: two heading lines, then a line a picture: width (4th), x-ppi (13th).
    const QStringList images = pdftools::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), book})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(2);
    for (const QString& line : images) {
      const QStringList f = line.simplified().split(QLatin1Char(' '));
      if (f.size() < 13 || f[3].toInt() < 400) continue;  // a header's logo, a bullet
      EXPECT_GE(f[12].toInt(), 300) << line.toStdString();
    }
  }
}

// The book prints the drawing into an archive, where a page of strips is a picture of the
// best quality's resolution: drawn as the book's PDF draws it, it shows nothing past its cuts.
TEST_F(PrintedLongPipingDrawing, ItsStripsInTheBookShowNothingPastTheirCuts) {
  doc().PaperSize = "A4";
  doc().PrintCut = false;
  const QString archive = dir.filePath("long.raf");
  ASSERT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::ArchiveFile, archive));
  TDrawingReport* report = DrawingReportOf(view.get());
  TppPageList pages;
  ASSERT_TRUE(ppReadArchive(archive, pages));
  // The pieces, as the report cut them: a page or more of them, then the legend's.
  const QRect extent = CellSheetExtent(*view->Sheet());
  const QImage atZoom1 = RenderCellSheet(*view->Sheet(), page.manager.Zoom(), extent, 1);
  const QList<QList<QRect>> strips =
      GraphicDrawingPages(atZoom1.size(), report->Frame().toSize(), GraphicDrawingInk(atZoom1), kMaxGraphicPages,
                          CellSheetReadableScale(*view->Sheet(), page.manager.Zoom()));
  ASSERT_GE(strips.size(), 1);
  ASSERT_EQ(pages.size(), size_t(strips.size() + 1));
  constexpr double kDpi = 100;
  const auto px = [](const QRectF& um) { return QRectF(um.topLeft() * kDpi / 25400, um.size() * kDpi / 25400); };
  for (int p = 0; p < int(strips.size()); ++p) {
    SCOPED_TRACE(p);
    const TppPage& strip = *pages[size_t(p)];
    const QImage shown = ppRenderPage(strip, kDpi);
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      shown.save(qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/long_strips_%1.png").arg(p));
    const TppDrawImage* picture = nullptr;
    QList<QRectF> others;
    for (const auto& command : strip.Commands) {
      auto* image = dynamic_cast<const TppDrawImage*>(command.get());
      if (image && image->Name.startsWith("ppImage_Drawing_")) picture = image;
      else others << px(QRectF(command->Rect)).adjusted(-2, -2, 2, 2);
    }
    ASSERT_TRUE(picture);
    const TGraphicPiecesLayout layout = GraphicPiecesLayout(strips[p]);
    // Kept as drawn (its painting recorded, drawn again at the paper's resolution), at the size of
    // the best quality: three pixels a sheet pixel.
    EXPECT_EQ(picture->Format, ppRecordingFormat);
    EXPECT_GE(picture->NaturalSizeMicrons().width() * 3780 / 1e6, 3 * layout.Size.width() - 1);
    const QRectF target = px(picture->TargetRect(picture->NaturalSizeMicrons()));
    const double k = target.width() / layout.Size.width();
    QList<QRectF> placed;
    for (int i = 0; i < strips[p].size(); ++i)
      placed << QRectF(target.topLeft() + QPointF(layout.Places[i]) * k, QSizeF(strips[p][i].size()) * k).adjusted(-2, -2, 2, 2);
    const QRect area = px(QRectF(picture->Rect)).adjusted(-40, -40, 40, 40).toAlignedRect().intersected(shown.rect());
    int stray = 0, inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        if (qGray(shown.pixel(x, y)) > 200) continue;
        const QPointF at(x + 0.5, y + 0.5);
        const auto inside = [&](const QRectF& r) { return r.contains(at); };
        if (std::any_of(placed.cbegin(), placed.cend(), inside)) ++inked;
        else if (std::none_of(others.cbegin(), others.cend(), inside)) ++stray;
      }
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(stray, 0);
  }
}

// Cut near its start by the piping page's cut line, the drawing's long second part is too small
// on a page and prints in strips on pages of its own, readably; its short first part prints as it
// is. The whole, too small, is left out.
TEST_F(PrintedLongPipingDrawing, APartOfACutTooSmallOnItsPageFillsItInStrips) {
  doc().PaperSize = "A4";
  TDrawingReport* report = DrawingReportOf(view.get());
  report->Fill(*view, 1);
  const QRect extent = CellSheetExtent(*view->Sheet());
  report->FillCellSheet(*view->Sheet(), page.manager.Zoom(), true, 300.0, 1);
  // The first part keeps its proportions; the second, cut into strips under each other, is
  // much taller for its width than the part itself.
  ASSERT_TRUE(report->ppImage_Drawing_1->HasPicture() && report->ppImage_Drawing_2->HasPicture());
  EXPECT_NEAR(report->ppImage_Drawing_1->Height() / report->ppImage_Drawing_1->Width(), extent.height() / 300.0, 0.05);
  EXPECT_GT(report->ppImage_Drawing_2->Height() / report->ppImage_Drawing_2->Width(),
            2 * extent.height() / double(extent.width() - 300));
  const QString file = dir.filePath("cut_early.pdf");
  TppReport* r = report->ppReport_Drawing;
  r->PDFSettings.OutputFile = file;
  r->ShowPrintDialog = false;
  r->ShowCancelDialog = false;
  ASSERT_TRUE(r->PrintToDevice(ppDevice::PDF)) << r->LastError().toStdString();
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) QFile::copy(file, qEnvironmentVariable("QV_KEEP_PDF") + "/cut_early.pdf");
  const int pages = pdftools::Info(file, "Pages").toInt();
  ASSERT_GE(pages, 3);
  EXPECT_EQ(pages, int(r->Pages().size()));
  EXPECT_TRUE(pdftools::Text(file, pages, pages).contains("LEGEND"));
  for (int p = 1; p < pages; ++p) {
    const auto [least, upright] = smallestWord(file, p);
    EXPECT_GE(least, 1.8) << "page " << p;
    EXPECT_TRUE(upright) << "page " << p;
  }
}

// The control-system drawings of the fixture: grouping 1's (a legend of its cables) and the
// multi-split grouping 2's (its caution notice instead).
class PrintedControlDrawing : public DrawingDocumentTest {
 protected:
  void TearDown() override {
    view.reset();
    DrawingDocumentTest::TearDown();
  }
  TDrawingReport* fill(int drawingId) {
    view = std::make_unique<TDrawingObject>();
    view->LoadDrawing(drawingId, nullptr, nullptr, 0, false, 3);
    TDrawingReport* report = DrawingReportOf(view.get());
    report->Fill(*view, 1);
    return report;
  }
  std::unique_ptr<TDrawingObject> view;
};

TEST_F(PrintedControlDrawing, TheLegendOfItsCablesOrTheMultiSplitNotice) {
  const QString savedDir = manager->ExeDir, savedLanguage = manager->LanguageCode;
  manager->ExeDir = QCoreApplication::applicationDirPath() + "/";
  manager->LanguageCode = "EN";
  TDrawingReport* report = fill(1);
  EXPECT_EQ(report->ppLabel_Title->Caption, "CONTROL SYSTEM");
  EXPECT_TRUE(report->ppGO_Drawing_Full->Visible());
  EXPECT_FALSE(report->ppImage_Drawing_Full->Visible());
  EXPECT_TRUE(report->ppLabel_Title_RCS_Legend->Visible());
  EXPECT_EQ(report->ppLabel_Trellis_Legend[5]->Caption, "Number of CSS : 1");
  EXPECT_FALSE(report->ppRichText_RCS->Visible());
  EXPECT_FALSE(report->ppLabel_Length_Rules->Visible()) << "no piping rules on a control drawing";
  int bullets = 0;
  for (TppImage* b : report->Bullets) bullets += b->Visible();
  EXPECT_EQ(bullets, 11);
  QTemporaryDir dir;
  const QString file = dir.filePath("control.pdf");
  TppReport* r = report->ppReport_Drawing;
  r->PDFSettings.OutputFile = file;
  r->ShowPrintDialog = false;
  r->ShowCancelDialog = false;
  ASSERT_TRUE(r->PrintToDevice(ppDevice::PDF)) << r->LastError().toStdString();
  const QString text = pdftools::Text(file);
  EXPECT_TRUE(text.contains("RCS link description"));
  EXPECT_TRUE(text.contains("Maximum number of Outdoor Units is 64."));

  // The multi-split line's notice, in each language the program speaks.
  for (const char* language : {"EN", "FR", "DE"}) {
    SCOPED_TRACE(language);
    manager->LanguageCode = language;
    report = fill(2);
    EXPECT_TRUE(report->ppRichText_RCS->Visible());
    EXPECT_FALSE(report->ppRichText_RCS->RichText.isEmpty());
    EXPECT_FALSE(report->ppLabel_Title_RCS_Legend->Visible());
  }
  manager->ExeDir = savedDir;
  manager->LanguageCode = savedLanguage;
}

// Every drawing the program draws as graphic objects (the multi-split grouping's piping drawing,
// the control systems of a grouping of the cell-drawn line and of the multi-split one) prints on
// A4 and A3 with its capitals at least 1.8 mm high, measured on the printed page.
TEST_F(PrintedControlDrawing, EveryGraphicDrawingsCapitalsAreReadable) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    int drawing, type;
  } drawings[] = {{"multi-split piping", 2, 1}, {"control system", 1, 3}, {"multi-split control system", 2, 3}};
  for (const auto& d : drawings)
    for (const char* paper : {"A4", "A3"}) {
      SCOPED_TRACE(std::string(d.name) + " " + paper);
      view = std::make_unique<TDrawingObject>();
      view->LoadDrawing(d.drawing, nullptr, nullptr, 0, false, d.type);
      ASSERT_TRUE(view->GOManager() && !view->GOManager()->Objects.isEmpty()) << "drawn as graphic objects";
      view->Document().PaperSize = paper;
      const QString file = dir.filePath(QStringLiteral("%1_%2_%3.pdf").arg(d.drawing).arg(d.type).arg(paper));
      ASSERT_TRUE(PrintDrawingReport(view.get(), 1, ppDevice::PDF, file))
          << DrawingReportOf(view.get())->ppReport_Drawing->LastError().toStdString();
      if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
        QFile::copy(file, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(file).fileName());
      const QList<QRectF> areas = DrawingAreasMm(DrawingReportOf(view.get())->ppReport_Drawing);
      double least = 1e9;
      int measured = 0;
      for (int p = 1; p <= areas.size(); ++p) {
        if (areas[p - 1].isEmpty()) continue;
        for (const double mm : CapitalHeightsMm(file, file, p, areas[p - 1])) least = std::min(least, mm), ++measured;
      }
      EXPECT_GT(measured, 0);
      EXPECT_GE(least, 1.8) << "the smallest capital, in millimetres";
    }
}

// A control system of many rooms is a long strip: fitted whole into the page its texts are too
// small to be read. It prints instead cut between its units into strips laid one under the
// other, upright and readable, on a page (or, very long, two) of their own; a short one prints
// whole.
TEST_F(PrintedControlDrawing, ALongDrawingPrintsItsPiecesUprightAndReadablyInsteadOfItsWhole) {
  // The smallest text a reader reads on a drawing printed on A4 (millimetres).
  constexpr double kReadableMm = 1.8;
  const struct {
    int units;
    int piecePages;
  } cases[] = {{3, 0}, {8, 1}, {12, 2}};
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    TDrawingReport* report = fill(1);
    TGO_Manager objects;
    BuildControlLayout(objects, c.units, c.units);  // one row of units
    report->FillGraphicDrawing(&objects);
    TGO_Renderer* whole = report->ppGO_Drawing_Full->Renderer();
    whole->LayoutObjects();
    const int length = whole->MaxX;
    const QList<QRect> pages[2] = {report->ppGO_Drawing_1->Pieces, report->ppGO_Drawing_2->Pieces};
    EXPECT_EQ(!pages[0].isEmpty() + !pages[1].isEmpty(), c.piecePages);
    // Together the pieces hold the whole drawing once, in order, cut between units.
    if (c.piecePages > 0) {
      int next = 0;
      for (const QList<QRect>& page : pages)
        for (const QRect& piece : page) {
          EXPECT_EQ(piece.left(), next);
          next = piece.right() + 1;
          for (const TGO* o : report->ppGO_Drawing_Full->ObjectManager()->Objects) {
            if (!o->TopLevel || !dynamic_cast<const TGO_Entity*>(o)) continue;
            EXPECT_FALSE(o->PixelX < piece.left() && piece.left() < o->PixelX + o->PixelWidth)
                << "a unit at " << o->PixelX << " is cut at " << piece.left();
          }
        }
      EXPECT_EQ(next, length);
    }
    TppReport* r = report->ppReport_Drawing;
    if (c.piecePages > 0) {
      // The book prints the report into an archive, where each piece travels as an SVG picture
      // of its own: past its cut it shows nothing.
      const QString archive = dir.filePath(QStringLiteral("control_%1.raf").arg(c.units));
      r->ArchiveFileName = archive;
      r->ShowPrintDialog = false;
      r->ShowCancelDialog = false;
      ASSERT_TRUE(r->PrintToDevice(ppDevice::ArchiveFile)) << r->LastError().toStdString();
      RegisterGOReportCommands();
      TppPageList archived;
      ASSERT_TRUE(ppReadArchive(archive, archived));
      ASSERT_GE(archived.size(), 2u);
      const TGraphicPiecesLayout layout = GraphicPiecesLayout(pages[0]);
      QImage shown(layout.Size, QImage::Format_RGB32);
      shown.fill(Qt::white);
      int svgs = 0;
      for (const auto& command : archived[0]->Commands)
        if (auto* image = dynamic_cast<const TppDrawImage*>(command.get()); image && command->ClassName() == "TppDrawGO") {
          ASSERT_LT(svgs, pages[0].size());
          QSvgRenderer svg(image->Data);
          ASSERT_TRUE(svg.isValid());
          QPainter painter(&shown);
          const QRectF place(QPointF(layout.Places[svgs]), QSizeF(pages[0][svgs].size()));
          painter.setClipRect(place);
          svg.render(&painter, place);
          ++svgs;
        }
      ASSERT_EQ(svgs, pages[0].size());
      // Each piece shows its part of the drawing at its size, where it was cut.
      QImage drawing(QSize(whole->MaxX, whole->MaxY), QImage::Format_RGB32);
      drawing.fill(Qt::white);
      {
        QPainter painter(&drawing);
        whole->ExportTo(painter, false, 1.0);
      }
      // Compared a quarter as large, so that the two ways of drawing texts and lines do not count.
      const auto quarter = [](const QImage& image, const QRect& area) {
        return image.copy(area).scaled(area.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      };
      for (int i = 0; i < pages[0].size(); ++i) {
        const QRect piece = pages[0][i];
        const QImage expected = quarter(drawing, piece), printed = quarter(shown, QRect(layout.Places[i], piece.size()));
        int differ = 0;
        for (int y = 0; y < expected.height(); ++y)
          for (int x = 0; x < expected.width(); ++x) differ += std::abs(qGray(expected.pixel(x, y)) - qGray(printed.pixel(x, y))) > 64;
        EXPECT_LT(differ, expected.width() * expected.height() / 100) << "piece " << i << " is drawn otherwise than its part";
      }
      for (int i = 0; i < pages[0].size(); ++i) {
        const QRect past(layout.Places[i].x() + pages[0][i].width() + 3, layout.Places[i].y(),
                         layout.Size.width() - pages[0][i].width() - 3, pages[0][i].height());
        int inked = 0;
        for (int y = past.top(); y <= past.bottom(); ++y)
          for (int x = past.left(); x <= past.right(); ++x) inked += shown.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(inked, 0) << "piece " << i << " shows more than itself";
      }
    }
    const QString file = dir.filePath(QStringLiteral("control_%1.pdf").arg(c.units));
    r->PDFSettings.OutputFile = file;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
    ASSERT_TRUE(r->PrintToDevice(ppDevice::PDF)) << r->LastError().toStdString();
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(file, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(file).fileName());
    // The whole or its pieces, the legend: within the report's four pages.
    EXPECT_EQ(pdftools::Info(file, "Pages"), QString::number(c.piecePages > 0 ? 1 + c.piecePages : 2));
    auto smallest = [&](int page) {
      double least = 1e9;
      for (const pdftools::PrintedWord& w : pdftools::Words(file, page))
        if (w.Text.size() >= 3) least = std::min(least, w.HeightMm);
      return least;
    };
    if (c.piecePages == 0) {
      EXPECT_GE(smallest(1), kReadableMm);
      continue;
    }
    QSet<QString> labels;
    for (int page = 1; page < 1 + c.piecePages; ++page) {
      EXPECT_GE(smallest(page), kReadableMm) << "page " << page;
      for (const pdftools::PrintedWord& w : pdftools::Words(file, page)) {
        if (w.Text.size() >= 3) {
          EXPECT_TRUE(w.Upright) << w.Text.toStdString() << " on page " << page;
        }
        if (w.Text.startsWith("IU-")) labels << w.Text;
      }
    }
    for (int unit = 1; unit <= c.units; ++unit) EXPECT_TRUE(labels.contains(QStringLiteral("IU-%1").arg(unit))) << unit;
  }
}

// The book prints a long drawing's pieces from its archive: each strip page, drawn as the book's
// PDF draws it, shows no ink past the pieces' cuts, on either side of a piece or around them.
TEST_F(PrintedControlDrawing, AStripPageShowsNothingPastItsCuts) {
  QTemporaryDir dir;
  RegisterGOReportCommands();
  for (const int units : {8, 12}) {
    SCOPED_TRACE(units);
    TDrawingReport* report = fill(1);
    TGO_Manager objects;
    BuildControlLayout(objects, units, units);
    report->FillGraphicDrawing(&objects);
    const QList<QRect> pages[2] = {report->ppGO_Drawing_1->Pieces, report->ppGO_Drawing_2->Pieces};
    ASSERT_FALSE(pages[0].isEmpty());
    TppReport* r = report->ppReport_Drawing;
    const QString archive = dir.filePath(QStringLiteral("strips_%1.raf").arg(units));
    r->ArchiveFileName = archive;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
    ASSERT_TRUE(r->PrintToDevice(ppDevice::ArchiveFile)) << r->LastError().toStdString();
    TppPageList archived;
    ASSERT_TRUE(ppReadArchive(archive, archived));
    for (int p = 0; p < 2 && !pages[p].isEmpty(); ++p) {
      SCOPED_TRACE(p);
      const TppPage& page = *archived[size_t(p)];
      constexpr double kDpi = 100;
      const QImage shown = ppRenderPage(page, kDpi);
      if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
        shown.save(qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/strips_%1_%2.png").arg(units).arg(p));
      const auto px = [&](const QRectF& microns) {
        return QRectF(microns.x() * kDpi / 25400, microns.y() * kDpi / 25400, microns.width() * kDpi / 25400,
                      microns.height() * kDpi / 25400);
      };
      // Where the pieces' pictures land, each a piece's size, in the pieces' order and places;
      // the area around them (their frame and a margin) holds nothing else of the drawing.
      QList<QRectF> placed, others;
      QRectF around;
      for (const auto& command : page.Commands) {
        if (command->ClassName() != "TppDrawGO") {
          others << px(QRectF(command->Rect)).adjusted(-2, -2, 2, 2);
          continue;
        }
        const auto* piece = dynamic_cast<const TppDrawImage*>(command.get());
        ASSERT_TRUE(piece);
        const QRectF target = px(piece->TargetRect(piece->NaturalSizeMicrons()));
        placed << target.adjusted(-2, -2, 2, 2);
        around |= px(QRectF(command->Rect)) | target;
      }
      ASSERT_EQ(placed.size(), pages[p].size());
      const TGraphicPiecesLayout layout = GraphicPiecesLayout(pages[p]);
      const double k = (placed[0].width() - 4) / pages[p][0].width();
      for (int i = 0; i < placed.size(); ++i) {
        const QPointF expected = placed[0].topLeft() + QPointF(layout.Places[i]) * k;
        EXPECT_NEAR(placed[i].left(), expected.x(), 2) << "piece " << i;
        EXPECT_NEAR(placed[i].top(), expected.y(), 2) << "piece " << i;
        EXPECT_NEAR(placed[i].width() - 4, pages[p][i].width() * k, 2) << "piece " << i;
      }
      const QRect area = around.adjusted(-40, -40, 40, 40).toAlignedRect().intersected(shown.rect());
      int stray = 0;
      QPoint first;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QPointF at(x + 0.5, y + 0.5);
          if (qGray(shown.pixel(x, y)) > 200) continue;
          const auto inside = [&](const QRectF& r) { return r.contains(at); };
          if (std::any_of(placed.cbegin(), placed.cend(), inside) || std::any_of(others.cbegin(), others.cend(), inside)) continue;
          if (stray++ == 0) first = QPoint(x, y);
        }
      EXPECT_EQ(stray, 0) << "ink past the cuts, first at " << first.x() << "," << first.y();
    }
  }
}

// Where a long drawing is cut, and how its pieces lie on a page.
TEST(GraphicDrawingPieces, CutsGoWhereLeastIsDrawnAndPiecesLieUprightOnTheirPage) {
  const QSize frame = TppGO::Frame("A4");
  // A strip of 2400 x 200 with units drawn everywhere but in a few gaps of 40 pixels, where
  // only a cable runs.
  const int gaps[] = {570, 790, 1190, 1610, 1770};
  QList<int> ink(2400, 40);
  for (int gap : gaps)
    for (int i = gap; i < gap + 40; ++i) ink[i] = 2;
  const QList<QList<QRect>> pages = GraphicDrawingPages(QSize(2400, 200), frame, ink);
  ASSERT_EQ(pages.size(), 1) << "one page holds them readably";
  ASSERT_EQ(pages[0].size(), 4);
  for (const QRect& piece : pages[0]) {
    EXPECT_EQ(piece.top(), 0);
    EXPECT_EQ(piece.height(), 200);
    if (piece.left() == 0) continue;
    // Each cut in the middle of the gap nearest its even share.
    const int share = int(&piece - pages[0].data()) * 600;
    int nearest = gaps[0];
    for (int gap : gaps)
      if (std::abs(gap + 20 - share) < std::abs(nearest + 20 - share)) nearest = gap;
    EXPECT_GE(piece.left(), nearest + 15);
    EXPECT_LE(piece.left(), nearest + 25);
  }
  const TGraphicPiecesLayout layout = GraphicPiecesLayout(pages[0], 24);
  EXPECT_EQ(layout.Places, (QList<QPoint>{{0, 0}, {0, 224}, {0, 448}, {0, 672}}));
  int widest = 0;
  for (const QRect& piece : pages[0]) widest = std::max(widest, piece.width());
  EXPECT_EQ(layout.Size, QSize(widest, 872));

  // Without a gap the cuts fall at even shares; a tall drawing's pieces go side by side.
  const QList<QList<QRect>> tall = GraphicDrawingPages(QSize(200, 2400), frame, {});
  ASSERT_EQ(tall.size(), 1);
  ASSERT_GE(tall[0].size(), 2);
  EXPECT_EQ(tall[0][0], QRect(0, 0, 200, 2400 / tall[0].size()));
  EXPECT_EQ(GraphicPiecesLayout(tall[0], 24).Places[1], QPoint(224, 0));

  // A drawing readable whole is not cut; nor one that cutting cannot make larger.
  EXPECT_TRUE(GraphicDrawingPages(QSize(600, 400), frame, {}).isEmpty());
  EXPECT_TRUE(GraphicDrawingPages(QSize(1400, 1400), frame, {}).isEmpty());
}

TEST(LokringRecap, LineCaptions) {
  EXPECT_EQ(LokringLineCaption(1, "x"), "LP gaz line");
  EXPECT_EQ(LokringLineCaption(2, "x"), "Liquid line");
  EXPECT_EQ(LokringLineCaption(3, "x"), "HP gaz line");
  EXPECT_EQ(LokringLineCaption(7, "x"), "x");
}

// The additional-refrigerant warning and the available-piping notice stand out from the other
// warnings: 10 pt bold, the first in red.
TEST(DrawingLegend, TheRefrigerantAndPipingNoticesPrintTenPointBold) {
  TDrawingReport report;
  EXPECT_EQ(report.ppMemo_Warning_Additional_Refrigerant->Font.Size, 10);
  EXPECT_TRUE(report.ppMemo_Warning_Additional_Refrigerant->Font.Bold);
  EXPECT_EQ(report.ppMemo_Warning_Additional_Refrigerant->Font.Color, QColor(255, 0, 0));
  EXPECT_EQ(report.ppMemo_AvailablePiping->Font.Size, 10);
  EXPECT_TRUE(report.ppMemo_AvailablePiping->Font.Bold);
  EXPECT_EQ(report.ppMemo_AvailablePiping->Font.Color, QColor(Qt::black));
}

TEST(DrawingLegend, AvailablePipingTexts) {
  const bool none[4] = {false, false, false, false};
  const bool inchAndThreeQuarters[4] = {true, false, false, true};
  EXPECT_TRUE(AvailablePipingTexts(false, false, none).isEmpty());
  const QStringList kvrt = AvailablePipingTexts(true, true, none);
  ASSERT_EQ(kvrt.size(), 1);
  EXPECT_TRUE(kvrt[0].startsWith("- With the quantity of IU selected, you can go over 40m"));
  EXPECT_TRUE(AvailablePipingTexts(true, false, none)[0].contains("you cannot go over 40m"));
  const QStringList sizes = AvailablePipingTexts(false, false, inchAndThreeQuarters);
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_TRUE(sizes[0].startsWith("- If pipe size 1'' is not available"));
  EXPECT_TRUE(sizes[1].contains("3/4"));
}

}  // namespace
}  // namespace qvtest
