/*
 * Builds a report in memory with known data and turns laid-out pages into text that a test can
 * compare. MakeRecords fills a table, and Book leads it through a data source and a pipeline into
 * a report, whose bands it fills through Add and the helpers based on it. Book only sets the
 * report up; producing pages is left to its user. Dump, Texts and FindText then read the draw
 * commands of those pages and change nothing.
 */
#pragma once
// Reports built in code for the report-layer and archive-merge tests and the report benchmark:
// a table of records, a command-list dump, and the 1,000-record book with groups, sub-reports
// and stretching memos.

#include <QLocale>
#include <QStringList>

#include <memory>
#include <ostream>

#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppReport.h"
#include "tests/support/QtPrinters.h"

namespace reporttest {

// ID, GRP, NAME, AMOUNT, NOTE: group "Gnn" changes every groupSize records; every 7th note
// is long enough to wrap over several lines.
inline std::unique_ptr<TMemTable> MakeRecords(int count, int groupSize = 100) {
  auto t = std::make_unique<TMemTable>();
  t->FieldDefs().Add("ID", ftInteger, 0, true);
  t->FieldDefs().Add("GRP", ftString, 10);
  t->FieldDefs().Add("NAME", ftString, 40);
  t->FieldDefs().Add("AMOUNT", ftFloat);
  t->FieldDefs().Add("NOTE", ftString, 2000);
  t->CreateTable();
  for (int i = 1; i <= count; ++i) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(i);
    // Integer division numbers the groups from 1: with groupSize 100, record 100 gives 99 / 100 +
    // 1 = G01 and record 101 gives G02. groupSize must not be 0. The number is padded to two
    // digits, so G01 to G99 also sort in order as text.
    t->FieldByName("GRP")->SetAsString(QStringLiteral("G%1").arg((i - 1) / groupSize + 1, 2, 10, QLatin1Char('0')));
    t->FieldByName("NAME")->SetAsString(QStringLiteral("Item %1").arg(i));
    t->FieldByName("AMOUNT")->SetAsFloat(i * 0.5);
    QString note = QStringLiteral("Note %1.").arg(i);
    if (i % 7 == 0)
      for (int k = 0; k < 12; ++k) note += QStringLiteral(" The outdoor unit stands on the roof terrace.");
    t->FieldByName("NOTE")->SetAsString(note);
    t->Post();
  }
  // Appending leaves the cursor at the end of the table, so it goes back for readers that start
  // from the current record.
  t->First();
  return t;
}

// One line per command: class, rectangle in micrometres, text or name, kind.
inline QString Dump(const TppPage& page) {
  QStringList lines;
  lines << QStringLiteral("page %1x%2%3").arg(page.PaperWidth).arg(page.PaperHeight).arg(page.Landscape ? " landscape" : "");
  // Lines follow the command order, so two pages with the same items drawn in another order give
  // different dumps. A command that is neither text nor image shows only its class and rectangle.
  for (const auto& c : page.Commands) {
    QString line = QStringLiteral("%1 %2,%3 %4x%5").arg(c->ClassName()).arg(c->Rect.x()).arg(c->Rect.y())
                       .arg(c->Rect.width()).arg(c->Rect.height());
    if (auto t = dynamic_cast<const TppDrawText*>(c.get())) {
      line += QStringLiteral(" \"%1\"").arg(t->Lines.join(QStringLiteral("|")));
      // The kind is written only for page-number texts, which keeps plain texts free of a suffix.
      if (t->Kind != TppPageNumberKind::pkNone) line += QLatin1Char(' ') + ppPageKindName(t->Kind);
    } else if (auto i = dynamic_cast<const TppDrawImage*>(c.get())) {
      line += QStringLiteral(" %1 %2").arg(i->Name, i->Format);
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

// Page dumps are joined by a line break and closed with one; an empty list gives a single line
// break.
inline QString Dump(const TppPageList& pages) {
  QStringList parts;
  for (const auto& p : pages) parts << Dump(*p);
  return parts.join(QStringLiteral("\n")) + QLatin1Char('\n');
}

// Texts of a page, in command order.
inline QStringList Texts(const TppPage& page) {
  QStringList texts;
  for (const auto& c : page.Commands)
    if (auto t = dynamic_cast<const TppDrawText*>(c.get())) texts << t->Lines.join(QLatin1Char(' '));
  return texts;
}

// The first match in command order wins, and null means no text starts that way. The page keeps
// ownership, so the pointer is good only as long as the page's command.
inline const TppDrawText* FindText(const TppPage& page, const QString& startsWith) {
  for (const auto& c : page.Commands)
    if (auto t = dynamic_cast<const TppDrawText*>(c.get()); t && t->Text().startsWith(startsWith)) return t;
  return nullptr;
}

// T is any component class that can be constructed from the band's report. The component is named
// and put on its band before its bounds are set; the caller gets a plain pointer for further
// settings.
template <typename T>
T* Add(TppBand* band, const QString& name, double left, double top, double width, double height) {
  auto* c = new T(band->Report());
  c->SetName(name);
  c->SetBand(band);
  c->SetBoundsInUnits(left, top, width, height);
  return c;
}

inline TppLabel* AddLabel(TppBand* band, const QString& name, const QString& caption, double left, double top,
                          double width = 60, double height = 5) {
  auto* l = Add<TppLabel>(band, name, left, top, width, height);
  l->Caption = caption;
  return l;
}

inline TppDBText* AddDBText(TppBand* band, const QString& name, const QString& field, double left, double top,
                            double width = 30, double height = 5) {
  auto* t = Add<TppDBText>(band, name, left, top, width, height);
  t->DataField = field;
  return t;
}

inline TppSystemVariable* AddSystemVariable(TppBand* band, const QString& name, TppSystemVarType type, double left,
                                            double top, double width, const QString& format = {}) {
  auto* v = Add<TppSystemVariable>(band, name, left, top, width, 5);
  v->VarType = type;
  v->DisplayFormat = format;
  return v;
}

// The 1,000-record book: header and footer on every page, a group per "GRP" that starts a
// page and restarts its numbering, a detail band with a stretching note pushing a line, a
// detail hidden for record 500, a kept-together sub-report of 12 caller-fed rows in each
// group footer, and a grand total.
struct Book {
  // The order of these members matters: they are destroyed in reverse, so the report goes before
  // the pipelines it reads, and those before the source and the table.
  std::unique_ptr<TMemTable> Table;
  TDataSource Source;
  TppDBPipeline Pipeline;
  TppJITPipeline Lines;
  TppReport Report;
  TppSubReport* Sub = nullptr;
  // Read at each detail print, so a test may change it after construction; an ID that no record
  // has hides nothing.
  int HiddenId = 500;

  explicit Book(int records = 1000, int groupSize = 100) {
    Table = MakeRecords(records, groupSize);
    Source.SetDataSet(Table.get());
    Pipeline.SetDataSource(&Source);
    Pipeline.SetName(QStringLiteral("ppDBPipeline_Records"));
    TppReport& r = Report;
    r.DataPipeline = &Pipeline;
    r.PrinterSetup.DocumentName = QStringLiteral("Equipment book");
    // A fixed time keeps the footer's date independent of the day the test runs.
    r.PrintDateTime = QDateTime(QDate(2026, 3, 14), QTime(9, 30));

    r.HeaderBand()->SetHeight(15);
    AddLabel(r.HeaderBand(), "ppLabel_Title", "EQUIPMENT BOOK", 0, 2, 100, 6)->Font.Size = 14;
    auto* pageSet = AddSystemVariable(r.HeaderBand(), "ppSystemVariable_Page", TppSystemVarType::vtPageSetDesc, 140, 2, 44);
    pageSet->Alignment = TppTextAlignment::taRightJustify;
    auto* rule = Add<TppLine>(r.HeaderBand(), "ppLine_Header", 0, 13, 184.6, 1);
    rule->Weight = 1;

    r.FooterBand()->SetHeight(10);
    AddSystemVariable(r.FooterBand(), "ppSystemVariable_PageNo", TppSystemVarType::vtPageNoDesc, 0, 3, 40);
    auto* date = AddSystemVariable(r.FooterBand(), "ppSystemVariable_Date", TppSystemVarType::vtPrintDateTime, 120, 3, 64,
                                   QStringLiteral("dddddd"));
    date->Alignment = TppTextAlignment::taRightJustify;

    TppGroup* g = r.AddGroup(QStringLiteral("GRP"));
    g->NewPage = true;
    g->ResetPageNo = true;
    g->HeaderBand()->SetHeight(10);
    auto* groupName = AddDBText(g->HeaderBand(), "ppDBText_Group", "GRP", 0, 2, 80, 6);
    // Runs on the text taken from the field, so G03 prints as "Group G03" while the record keeps
    // its value.
    groupName->OnGetText = [](TppComponent*, QString& text) { text = QStringLiteral("Group ") + text; };
    groupName->Font.Bold = true;

    g->FooterBand()->SetHeight(8);
    auto* subtotal = Add<TppDBCalc>(g->FooterBand(), "ppDBCalc_Group", 100, 1, 40, 5);
    subtotal->DataField = QStringLiteral("AMOUNT");
    subtotal->DisplayFormat = QStringLiteral("#0.00");
    // Ties the sum to the group, so that it starts again with each one: records 1 to 100 at half
    // their number give 5050 * 0.5, printed as "TOTAL 2525.00".
    subtotal->ResetGroup = g;
    subtotal->OnGetText = [](TppComponent*, QString& text) { text = QStringLiteral("TOTAL ") + text; };
    auto* groupEnd = AddDBText(g->FooterBand(), "ppDBText_GroupEnd", "GRP", 0, 1, 60, 5);
    groupEnd->OnGetText = [](TppComponent*, QString& text) { text = QStringLiteral("End of ") + text; };
    // Starts at 7, below the subtotal and the end text, which both reach from 1 to 6.
    Sub = Add<TppSubReport>(g->FooterBand(), "ppSubReport_Lines", 0, 7, 184.6, 1);
    Sub->KeepTogether = true;
    TppChildReport* child = Sub->ChildReport();
    Lines.SetName(QStringLiteral("ppJITPipeline_Lines"));
    // The rows come from no table: the count is set whenever the pipeline opens, so every group
    // footer gets its 12 rows afresh.
    Lines.OnOpenDataSet = [](TppJITPipeline* p) { p->SetRecordCount(12); };
    Lines.OnGetFieldValue = [](TppJITPipeline* p, const QString& field) -> QVariant {
      // The comparison ignores case because the detail text below asks for "line". Any other field
      // gives an invalid QVariant.
      return field.compare(QLatin1String("LINE"), Qt::CaseInsensitive) == 0 ? QVariant(QStringLiteral("Line %1").arg(p->RecordIndex() + 1))
                                                                             : QVariant();
    };
    child->DataPipeline = &Lines;
    child->TitleBand()->SetHeight(7);
    AddLabel(child->TitleBand(), "ppLabel_Lines", "Lines of the group", 0, 1);
    child->DetailBand()->SetHeight(5);
    AddDBText(child->DetailBand(), "ppDBText_Line", "line", 10, 0, 60, 5);

    TppBand* d = r.DetailBand();
    // The band has to grow with its content: every 7th note wraps and needs more than the designed
    // height of 7.
    d->PrintHeight = TppPrintHeight::phDynamic;
    d->SetHeight(7);
    AddDBText(d, "ppDBText_ID", "ID", 0, 0, 15, 5);
    AddDBText(d, "ppDBText_Name", "name", 16, 0, 40, 5);
    auto* amount = AddDBText(d, "ppDBText_Amount", "AMOUNT", 57, 0, 25, 5);
    amount->DisplayFormat = QStringLiteral("#0.00");
    amount->Alignment = TppTextAlignment::taRightJustify;
    auto* note = AddDBText(d, "ppDBText_Note", "NOTE", 85, 0, 99, 5);
    note->WordWrap = true;
    note->Stretch = true;
    note->Font.Size = 8;
    auto* under = Add<TppLine>(d, "ppLine_Detail", 85, 6, 99, 1);
    // The line is designed at 6, just under the note's bottom at 5. Tied to the note, it moves
    // down as the note stretches; at a fixed place it would cross the wrapped text.
    under->SetShiftRelativeTo(note);
    // Visible is set for every record, both ways, so record 501 shows again after 500 was hidden.
    // The lambda holds this, so the book must stay at the address where it was built.
    d->BeforePrint = [this](TppBand* band) {
      band->Visible = Pipeline.GetFieldValue(QStringLiteral("ID")).toInt() != HiddenId;
    };

    r.SummaryBand()->SetHeight(10);
    // Without a ResetGroup this sum is not tied to the group, unlike the subtotal, and runs on to
    // the summary.
    auto* total = Add<TppDBCalc>(r.SummaryBand(), "ppDBCalc_Total", 100, 2, 40, 5);
    total->DataField = QStringLiteral("AMOUNT");
    total->DisplayFormat = QStringLiteral("#0.00");
    total->OnGetText = [](TppComponent*, QString& text) { text = QStringLiteral("GRAND TOTAL ") + text; };
  }
};

}  // namespace reporttest

