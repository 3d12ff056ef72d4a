/*
 * Lays out the printed report of the connection-piece list. The constructor makes the list object,
 * then build() sets up the header, a footer with a note on inserts, and one article section per
 * TSection in the detail band. Each section reads its table through its own pipeline, which maps
 * the report's field names to the table's columns. Nothing here fills the tables, so the list has
 * to be built with fill before printing.
 */
#include "documents/core/uLokringReport.h"

#include "app/uReportLayout.h"
#include "documents/core/uLokringList.h"
#include "documents/core/uArticleReport.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"

namespace {

// Same order as TSection, since build() picks the name by section number. Each name must start
// with the 14 characters "ppJITPipeline_", which build() cuts off.
const char* const kPipelineNames[TLokringList::SectionCount] = {
    "ppJITPipeline_LoktubeYT", "ppJITPipeline_LoktubeYP", "ppJITPipeline_Loktube",        "ppJITPipeline_Straight",
    "ppJITPipeline_Reducer",   "ppJITPipeline_Flare",     "ppJITPipeline_Without_Lokring", "ppJITPipeline_Stopper",
    "ppJITPipeline_Insert",    "ppJITPipeline_Lokprep"};

}  // namespace

TLokringReport::TLokringReport(QObject* parent) : QObject(parent) {
  List = new TLokringList(this);
  build();
}

QList<QPair<QString, QString>> TLokringReport::LabelKeys() {
  QList<QPair<QString, QString>> keys = {
      {QStringLiteral("VULKAN LOKRING EQUIPMENT LIST"), QStringLiteral("_Report_Lokring_Equipment_List")},
      {QStringLiteral("DESIGNATION"), QStringLiteral("_Report_Col_Designation")},
      {QStringLiteral("QTY"), QStringLiteral("_Report_Col_Qty")},
      {QStringLiteral("REFERENCE"), QStringLiteral("_Report_Col_Reference")},
      {QStringLiteral("TOTAL"), QStringLiteral("_Report_Total")}};
  // The key ends in the enum value: section 3, "Straight joins", gets _Report_Lokring_Section_3.
  // Reordering TSection therefore changes which key belongs to which title.
  for (int s = 0; s < TLokringList::SectionCount; ++s)
    keys << qMakePair(TLokringList::SectionTitle(TLokringList::TSection(s)), QStringLiteral("_Report_Lokring_Section_%1").arg(s));
  return keys;
}

void TLokringReport::build() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("VULKAN LOKRING EQUIPMENT LIST");
  r->NoDataBehaviors = ndBlankReport;
  // The firm's header, then the press-fitting system's logo on the right, as on the recap.
  const TReportHeader header = AddReportHeader(r, QStringLiteral("VULKAN LOKRING EQUIPMENT LIST"));
  AddReportFooter(r);
  // The header parts are captured by value because the local variable is gone when the band
  // prints. The logo is set after PrepareHeader so that it has the last word on the right-hand
  // image.
  r->HeaderBand()->BeforePrint = [header](TppBand*) {
    PrepareHeader(header, {});
    SetReportImageFromResource(header.ppImage_Title_Right, QStringLiteral("ImageLokringInside"));
    header.ppImage_Title_Right->MaintainAspectRatio = true;
  };

  // The note on the inserts' codes stands above the page number.
  TppBand* footer = r->FooterBand();
  // The existing footer parts move down before the memo is added; done later, the memo would move
  // with them. The band grows by the same 16, which keeps their distance from its bottom.
  for (TppComponent* c : footer->Objects()) c->SetTop(c->Top() + 16);
  footer->SetHeight(footer->Height() + 16);
  ppMemoInsert = new TppMemo(footer);
  ppMemoInsert->SetBand(footer);
  ppMemoInsert->SetName(QStringLiteral("ppMemoInsert"));
  ppMemoInsert->Font.Size = kReportReadablePoints;
  ppMemoInsert->Lines = {
      QStringLiteral("* The last two figures of a stabilisation insert's code give the wall thickness of the tube: "
                     "\"6,35 VH Ms 10\" is the insert of a 1/4 inch copper tube with a 1.0 mm wall; with a 0.8 mm "
                     "wall it is \"6,35 VH Ms 08\"."),
      QStringLiteral("For wall thicknesses greater than 1.5 mm, stabilisation inserts are not necessary.")};
  ppMemoInsert->SetBoundsInUnits(0, 1, 184.6, 14);

  TppBand* detail = r->DetailBand();
  detail->SetHeight(0);
  for (int s = 0; s < TLokringList::SectionCount; ++s) {
    const auto section = TLokringList::TSection(s);
    // The table is fetched through the callback when the pipeline asks for it. The section is
    // captured by value because it belongs to one turn of the loop.
    TppJITPipeline* p = NewTablePipeline(
        this, QString::fromLatin1(kPipelineNames[s]), [this, section]() -> TDataSet* { return List->Table(section); },
        [](TDataSet* t, const QString& field) -> QVariant {
          if (field.compare(QLatin1String("FI_REFERENCE"), Qt::CaseInsensitive) == 0)
            return t->FieldByName(QStringLiteral("lkup_reference"))->AsString();
          if (field.compare(QLatin1String("FI_DESIGNATION"), Qt::CaseInsensitive) == 0)
            return t->FieldByName(QStringLiteral("lkup_designation"))->AsString();
          if (field.compare(QLatin1String("FI_QUANTITY"), Qt::CaseInsensitive) == 0)
            return t->FieldByName(QStringLiteral("FI_QUANTITY"))->Value();
          return {};
        });
    p->SetFieldNames({QStringLiteral("FI_REFERENCE"), QStringLiteral("FI_QUANTITY"), QStringLiteral("FI_DESIGNATION")});
    Pipelines << p;
    // Cutting 14 characters turns ppJITPipeline_Insert into ppSubReport_Insert. The column widths
    // 90, 25 and 69.6 add up to 184.6, the width given to the footer note.
    AddArticleSection(detail, QStringLiteral("ppSubReport_%1").arg(QString::fromLatin1(kPipelineNames[s]).mid(14)),
                      TLokringList::SectionTitle(section), p,
                      {{QStringLiteral("DESIGNATION"), QStringLiteral("FI_DESIGNATION"), 90},
                       {QStringLiteral("QTY"), QStringLiteral("FI_QUANTITY"), 25},
                       {QStringLiteral("REFERENCE"), QStringLiteral("FI_REFERENCE"), 69.6}},
                      QStringLiteral("FI_QUANTITY"));
  }
}

