/*
 * Prints a queue of rich-text documents through one report whose pipeline has no data set behind
 * it: a record is just an index into queue_. The constructor wires callbacks that read the queue
 * by that index, for the group, the header text and the body. Print fills the queue, runs the
 * report on the chosen device and empties the queue again, so the callbacks find documents only
 * while Print runs.
 */
#include "documents/core/uProductDescriptionReport.h"

#include <QScopeGuard>
#include <QTextDocument>

#include "Comp/AA_Fonctions.h"
#include "documents/core/uArticleReport.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"

TProductDescriptionReport::TProductDescriptionReport(QObject* parent) : QObject(parent) {
  // One document per record, each on pages of its own under its product lines.
  ppReport_Main = new TppReport(this);
  ppReport_Main->PrinterSetup.DocumentName = QStringLiteral("INSTALLATION DESCRIPTION");
  auto* pipeline = new TppJITPipeline(this);
  pipeline->SetName(QStringLiteral("ppJITPipeline_Documents"));
  // The count comes from the queue when the pipeline opens, so queue_ must be filled before the
  // report prints.
  pipeline->OnOpenDataSet = [this](TppJITPipeline* p) { p->SetRecordCount(int(queue_.size())); };
  // Whatever field is asked for, the answer is the record index; it differs for each record, so
  // the FI_INDEX group breaks at every document.
  pipeline->OnGetFieldValue = [](TppJITPipeline* p, const QString&) -> QVariant { return p->RecordIndex(); };
  ppReport_Main->DataPipeline = pipeline;
  TppGroup* perDocument = ppReport_Main->AddGroup(QStringLiteral("FI_INDEX"));
  perDocument->NewPage = true;
  perDocument->ResetPageNo = true;
  // The firm's header, the document's product lines under its title.
  ppLabel_Group = AddListHeaderAndFooter(ppReport_Main, QStringLiteral("INSTALLATION DESCRIPTION"), [this, pipeline] {
    const int i = pipeline->RecordIndex();
    return i >= 0 && i < queue_.size() ? queue_[i].second : QString();
  });
  TppBand* detail = ppReport_Main->DetailBand();
  detail->SetHeight(5);
  detail->PrintHeight = TppPrintHeight::phDynamic;
  ppRichText_Document = new TppRichText(detail);
  ppRichText_Document->SetBand(detail);
  ppRichText_Document->SetName(QStringLiteral("ppRichText_Document"));
  ppRichText_Document->SetBoundsInUnits(0, 0, 184.6, 5);
  ppRichText_Document->Stretch = true;
  ppRichText_Document->Font.Name = QStringLiteral("Arial");
  ppRichText_Document->Font.Size = 10;
  detail->BeforePrint = [this, pipeline](TppBand*) {
    const int i = pipeline->RecordIndex();
    ppRichText_Document->RichText =
        i >= 0 && i < queue_.size() && queue_[i].first ? queue_[i].first->toHtml() : QString();
  };
}

QList<QPair<QString, QString>> TProductDescriptionReport::LabelKeys() {
  return {{QStringLiteral("INSTALLATION DESCRIPTION"), QStringLiteral("_Report_Installation_Description")}};
}

bool TProductDescriptionReport::Print(const TDocumentList& documents, const QString& device, const QString& fileName) {
  LastError.clear();
  if (documents.isEmpty()) return false;
  queue_ = documents;
  // The queue holds borrowed document pointers; clearing it on every way out keeps none past the
  // call.
  const auto clear = qScopeGuard([this] { queue_.clear(); });
  ppReport_Main->Reset();
  ppReport_Main->DeviceType = device;
  ppReport_Main->ShowPrintDialog = device == ppDevice::Printer;
  ppReport_Main->ShowCancelDialog = device == ppDevice::Printer;
  // A device other than PDF or ArchiveFile empties both names, so none stays from an earlier call.
  ppReport_Main->PDFSettings.OutputFile = device == ppDevice::PDF ? fileName : QString();
  ppReport_Main->ArchiveFileName = device == ppDevice::ArchiveFile ? fileName : QString();
  const bool ok = ppReport_Main->Print();
  if (!ok) LastError = ppReport_Main->LastError();
  ProcessMessages();
  return ok;
}
