/*
 * Turns a drawing's recap rows into a printed landscape report with one section per kind of
 * fitting. ReadLokringRecap copies the rows out of the dataset, replaces codes by reference texts
 * and sorts them; the report's pipelines then read only those copies in Lines. The layout is built
 * once, in the constructor, while Fill renews the captions, the grouping name and the rows, so it
 * has to run before each print. PrintLokringRecap keeps that order: it brings the drawing up to
 * date, fills the report, sets the output and prints.
 */
#include "drawings/electrical/uLokringRecapReport.h"

#include <QHash>

#include <algorithm>

#include "app/uDataModule_Reference.h"
#include "app/uTextOr.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"

namespace {

const QColor kBarColour(189, 39, 46);

// The key of a fixed caption's text: the connectors share one word before their letter.
QString recapCaptionKey(const QString& english) {
  // A text without an entry, such as "Multikits", gets an empty key, which recapCaption takes to
  // mean that the English text prints as it stands.
  static const QHash<QString, QString> keys = {
      {QStringLiteral("VULKAN LOKRING RECAPITULATIVE"), QStringLiteral("_Report_Lokring_Recap_Title")},
      {QStringLiteral("Headers"), QStringLiteral("_Report_Lokring_Recap_Headers")},
      {QStringLiteral("Change-over boxes"), QStringLiteral("_Report_Lokring_Recap_ChBoxes")},
      {QStringLiteral("Number"), QStringLiteral("_Report_Lokring_Recap_Number")},
      {QStringLiteral("Reference"), QStringLiteral("_Report_Lokring_Recap_Reference")},
      {QStringLiteral("Designation"), QStringLiteral("_Report_Lokring_Recap_Designation")},
      {QStringLiteral("Lokring reference"), QStringLiteral("_Report_Lokring_Recap_Lokring_Reference")}};
  return keys.value(english);
}

QString recapCaption(const QString& key, const QString& english) {
  // Tested before the empty key, because connector captions have no entry in the key table.
  // "Connector" is 9 letters long, so mid(9) of "Connector A2" keeps " A2" with its space, and
  // only the word itself is translated.
  if (english.startsWith(QLatin1String("Connector ")))
    return TextOr("_Report_Lokring_Recap_Connector", "Connector") + english.mid(9);
  if (key.isEmpty()) return english;
  return TextOr(key.toUtf8().constData(), english.toUtf8().constData());
}

// A reference table's text for a code; empty when the table or the code is missing.
QString lookup(TMemTable* table, const char* keyField, const QString& code, const char* resultField) {
  // An empty code is ruled out here so that it cannot match a reference row whose key is blank.
  if (!table || !table->Active() || code.isEmpty()) return QString();
  // Locate moves the cursor of a table that belongs to the shared reference module, so the place
  // is noted before the search.
  TBookmarkKeeper keep(table);
  if (!table->Locate(QString::fromLatin1(keyField), code)) return QString();
  return table->FieldByName(QString::fromLatin1(resultField))->AsString();
}

}  // namespace

QString LokringLineCaption(int line, const QString& current) {
  switch (line) {
    case 1: return TextOr("_Text_LP_Gaz_Line", "LP gaz line");
    case 2: return TextOr("_Text_Liquid_Line", "Liquid line");
    case 3: return TextOr("_Text_HP_Gaz_Line", "HP gaz line");
    default: return current;
  }
}

// Returns copies, so the result stays as it is when the dataset later moves or changes. A null or
// closed dataset gives an empty list, which hides the section at print time.
QList<TLokringRecapLine> ReadLokringRecap(TDataSet* recap, int kind) {
  QList<TLokringRecapLine> lines;
  if (!recap || !recap->Active()) return lines;
  TDataModule_Reference* ref = DataModule_Reference;
  // Without the reference module the tables stay null and lookup returns empty texts: the rows are
  // still listed, with their numbers but without references.
  TMemTable* loktube = ref ? ref->kbmMemTable_Loktube : nullptr;
  TMemTable* boxes = ref ? ref->kbmMemTable_ChBox : nullptr;
  TMemTable* connectors = ref ? ref->kbmMemTable_Lokring_Connector : nullptr;
  TBookmarkKeeper keep(recap);
  const auto value = [recap](const char* field) { return recap->FieldByName(QString::fromLatin1(field))->AsString(); };
  for (recap->First(); !recap->Eof(); recap->Next()) {
    if (recap->FieldByName(QStringLiteral("LR_TYPE"))->AsInteger() != kind) continue;
    TLokringRecapLine line;
    line.insert(QStringLiteral("LR_TYPE"), kind);
    line.insert(QStringLiteral("LR_LINE"), recap->FieldByName(QStringLiteral("LR_LINE"))->AsInteger());
    line.insert(QStringLiteral("LR_NUMBER"), value("LR_NUMBER"));
    const QString code = value("LR_CODE");
    // LR_CODE is looked up both as a tube and as a change-over box, whatever the kind; each
    // section then shows the field that suits its own kind.
    line.insert(QStringLiteral("ReferenceLoktube"), lookup(loktube, "LT_CODE", code, "LT_REFERENCE"));
    line.insert(QStringLiteral("RefLokringLoktube"), lookup(loktube, "LT_CODE", code, "LT_REF_LOKRING"));
    line.insert(QStringLiteral("ReferenceChBox"), lookup(boxes, "CH_CODE", code, "CH_REFERENCE"));
    for (const char* suffix : {"A", "B", "C", "A2", "B2", "C2"}) {
      // The suffix links both names: "A2" reads LR_CODE_A2 and stores ReferenceA2. The sections
      // ask for these keys by name, so a suffix changed here must change in their field lists too.
      const QString c = value((QByteArray("LR_CODE_") + suffix).constData());
      line.insert(QStringLiteral("Reference") + QString::fromLatin1(suffix), lookup(connectors, "LC_CODE", c, "LC_REFERENCE"));
    }
    lines << line;
  }
  // By line, then number: rows a run has just written stand where they were appended.
  std::stable_sort(lines.begin(), lines.end(), [](const TLokringRecapLine& a, const TLokringRecapLine& b) {
    // The numbers are compared as integers, so 10 comes after 9 and not before it as it would as
    // text; a text that is no number counts as 0. Rows equal in both line and number keep their
    // dataset order.
    const int la = a.value(QStringLiteral("LR_LINE")).toInt(), lb = b.value(QStringLiteral("LR_LINE")).toInt();
    if (la != lb) return la < lb;
    return a.value(QStringLiteral("LR_NUMBER")).toInt() < b.value(QStringLiteral("LR_NUMBER")).toInt();
  });
  return lines;
}

// Builds the fixed layout only; Lines is still empty here, and the pipelines read it when the
// report runs.
TLokringRecapReport::TLokringRecapReport(QObject* owner) : QObject(owner) {
  TppReport* r = ppReport_Lokring_Recap = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("VULKAN LOKRING RECAP");
  r->PrinterSetup.Orientation = QPageLayout::Landscape;
  r->PrinterSetup.SetMargins(6350);
  r->NoDataBehaviors = ndBlankReport;
  Header = AddReportHeader(r, QStringLiteral("VULKAN LOKRING RECAPITULATIVE"), [this] { return groupName_; });
  Header.ppLabel_Title->SetName(QStringLiteral("ppLabel_Title1"));
  captions_ << TCaption{Header.ppLabel_Title, recapCaptionKey(Header.ppLabel_Title->Caption), Header.ppLabel_Title->Caption};
  // The firm's header, then the press-fitting system's logo on the right.
  const TReportHeader header = Header;
  r->HeaderBand()->BeforePrint = [this, header](TppBand*) {
    // The grouping name is read through this when the band prints, so it is the one set by the
    // latest Fill, not the empty one of construction.
    PrepareHeader(header, [this] { return groupName_; });
    SetReportImageFromResource(header.ppImage_Title_Right, QStringLiteral("ImageLokringInside"));
    header.ppImage_Title_Right->MaintainAspectRatio = true;
  };
  Footer = AddReportFooter(r);
  r->DetailBand()->SetHeight(1);
  // The index selects the entry of Lines, which holds kind index + 2. The captions and the fields
  // are parallel lists: entry i of one heads entry i of the other, so they need the same length
  // and order.
  ppSubReport_LR_Multikit = addSection(0, "ppSubReport_LR_Multikit", QStringLiteral("Multikits"),
                                       {"Number", "Reference", "Connector A", "Connector B", "Connector C", "Lokring reference"},
                                       {"LR_NUMBER", "ReferenceLoktube", "ReferenceA", "ReferenceB", "ReferenceC", "RefLokringLoktube"});
  ppSubReport_LR_Header = addSection(1, "ppSubReport_LR_Header", QStringLiteral("Headers"),
                                     {"Number", "Reference", "Connector A", "Connector A2", "Connector B", "Connector B2",
                                      "Connector C", "Connector C2"},
                                     {"LR_NUMBER", "ReferenceLoktube", "ReferenceA", "ReferenceA2", "ReferenceB", "ReferenceB2",
                                      "ReferenceC", "ReferenceC2"});
  // The connectors run A, C, B here, unlike in the other two sections; captions and fields both
  // follow that order.
  ppSubReport_LR_ChBox = addSection(2, "ppSubReport_LR_ChBox", QStringLiteral("Change-over boxes"),
                                    {"Number", "Designation", "Connector A", "Connector A2", "Connector C", "Connector C2",
                                     "Connector B", "Connector B2"},
                                    {"LR_NUMBER", "ReferenceChBox", "ReferenceA", "ReferenceA2", "ReferenceC", "ReferenceC2",
                                     "ReferenceB", "ReferenceB2"});
}

TppSubReport* TLokringRecapReport::addSection(int index, const char* name, const QString& title,
                                              const QStringList& captions, const QStringList& fields) {
  TppBand* band = ppReport_Lokring_Recap->DetailBand();
  const TppPrinterSetup& setup = ppReport_Lokring_Recap->PrinterSetup;
  // Paper and margins are in thousandths of a millimetre, the bounds in millimetres: a sheet
  // 297000 wide with margins of 6350 leaves 284.3.
  const double width = (setup.PaperSize().width() - setup.MarginLeft - setup.MarginRight) / 1000.0;
  auto* pipeline = new TppJITPipeline(this);
  pipeline->SetName(QStringLiteral("ppJITPipeline_") + QString::fromLatin1(name).mid(14));
  // The count is taken when the pipeline opens, so the rows have to be in Lines by then.
  pipeline->OnOpenDataSet = [this, index](TppJITPipeline* p) { p->SetRecordCount(int(Lines[index].size())); };
  pipeline->OnGetFieldValue = [this, index](TppJITPipeline* p, const QString& field) -> QVariant {
    // QList::value and QVariantMap::value give an empty value for an index or a field that does
    // not exist, where operator[] on the list would need a valid index.
    return Lines[index].value(p->RecordIndex()).value(field);
  };
  auto* sub = new TppSubReport(band);
  sub->SetBand(band);
  sub->SetName(QString::fromLatin1(name));
  sub->KeepTogether = true;
  // Sections follow one another in the order they were added.
  sub->SetBoundsInUnits(0, index * 0.01, width, 1);
  // Only a kind with rows prints.
  sub->OnPrint = [this, index](TppComponent* c) { c->SetVisible(!Lines[index].isEmpty()); };
  TppChildReport* child = sub->ChildReport();
  child->DataPipeline = pipeline;
  child->NoDataBehaviors = 0;

  TppBand* titleBand = child->TitleBand();
  titleBand->SetHeight(10);
  auto* bar = new TppShape(titleBand);
  bar->SetBand(titleBand);
  bar->PenWidth = 0;
  bar->BrushColor = kBarColour;
  bar->SetBoundsInUnits(0, 2, width, 6.5);
  TppLabel* heading = AddReportLabel(titleBand, title, 2, 2.8, 150, 11, true);
  heading->Font.Color = Qt::white;
  captions_ << TCaption{heading, recapCaptionKey(title), title};

  // Each line (LP gas, liquid, HP gas) under its caption and the column captions.
  const double column = width / captions.size();
  // A group breaks where LR_LINE changes from one row to the next, so it relies on the sort in
  // ReadLokringRecap; unsorted rows would repeat the same line's header.
  TppGroup* line = child->AddGroup(QStringLiteral("LR_LINE"));
  TppBand* lineHeader = line->HeaderBand();
  lineHeader->SetHeight(12);
  TppLabel* caption = AddReportLabel(lineHeader, QString(), 0, 1, 100, 10, true);
  caption->SetName(QStringLiteral("ppLabel_LR_") + QString::fromLatin1(name).mid(14) + QStringLiteral("_Line"));
  // This caption depends on the row being printed, so it is worked out here and not kept in
  // captions_. A line other than 1 to 3 leaves the label's own text, which is empty.
  caption->OnGetText = [pipeline](TppComponent*, QString& t) {
    t = LokringLineCaption(pipeline->GetFieldValue(QStringLiteral("LR_LINE")).toInt(), t);
  };
  for (int i = 0; i < captions.size(); ++i) {
    // Each column gives up 1 mm as a gap to the next. With 284.3 mm, six captions get columns of
    // about 47.4 mm and eight about 35.5 mm.
    TppLabel* c = AddReportLabel(lineHeader, captions[i], i * column, 7, column - 1, 8, true);
    c->WordWrap = true;
    captions_ << TCaption{c, recapCaptionKey(captions[i]), captions[i]};
  }
  auto* rule = new TppLine(lineHeader);
  rule->SetBand(lineHeader);
  rule->Position = TppLinePosition::lpBottom;
  rule->SetBoundsInUnits(0, 11, width, 1);

  TppBand* detail = child->DetailBand();
  detail->SetHeight(5);
  // The same i * column as for the captions puts each value under its heading.
  for (int i = 0; i < fields.size(); ++i) {
    auto* t = new TppDBText(detail);
    t->SetBand(detail);
    t->DataPipeline = pipeline;
    t->DataField = fields[i];
    t->Font.Size = 8;
    t->SetBoundsInUnits(i * column, 0.5, column - 1, 4);
  }
  TppBand* lineFooter = line->FooterBand();
  lineFooter->SetHeight(3);
  return sub;
}

void TLokringRecapReport::Fill(TDrawingObject& document) {
  TDrawingDocument& d = document.Document();
  groupName_ = d.GroupingName;
  // Starts from the stored English text and not from the label's present caption, which an earlier
  // fill may have translated already.
  for (const TCaption& c : captions_) c.Label->Caption = recapCaption(c.Key, c.English);
  ppReport_Lokring_Recap->PDFSettings.Title = QStringLiteral("VULKAN LOKRING RECAP");
  // Lines[0] takes kind 2, Lines[1] kind 3 and Lines[2] kind 4, matching the indexes given to
  // addSection.
  for (int i = 0; i < 3; ++i) Lines[i] = ReadLokringRecap(d.IBQ_Lokring_Recap, i + 2);
  ppReport_Lokring_Recap->Reset();
}

// A new report becomes a child of the document, which is how the next call finds it again; the
// document also deletes it, so callers must not.
TLokringRecapReport* LokringRecapReportOf(TDrawingObject* document) {
  if (!document) return nullptr;
  // Not findChild: without a meta-object of its own the class would match any child.
  for (QObject* child : document->children())
    if (auto* report = dynamic_cast<TLokringRecapReport*>(child)) return report;
  return new TLokringRecapReport(document);
}

bool PrintLokringRecap(TDrawingObject* document, const QString& deviceType, const QString& outputFile) {
  TLokringRecapReport* report = LokringRecapReportOf(document);
  if (!report) return false;
  TDrawingDocument& d = document->Document();
  // Without items there is nothing to save or calculate, and the recap prints from the rows the
  // query already holds.
  if (d.Items()) {
    d.WaitForCalculation();
    d.SaveItems();
    d.CheckPipingRules();
  }
  // Has to follow the calculation, since Fill copies the rows: filled earlier, the report would
  // print the recap from before it.
  report->Fill(*document);
  TppReport* r = report->ppReport_Lokring_Recap;
  SetReportOutput(r, deviceType, outputFile);
  return PrintReport(r);
}
