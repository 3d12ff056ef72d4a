#include "drawings/electrical/uDrawingReport.h"

#include "canvas/objects/uGO_Manager.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/uDrawingObject.h"

TDrawingReport::TDrawingReport(QObject* owner) : QObject(owner) {
  ppReport_Drawing = new TppReport(this);
  ppReport_Drawing->Units = TppUnits::utScreenPixels;
  ppReport_Drawing->PrinterSetup.DocumentName = QStringLiteral("DRAWING");
  ppReport_Drawing->HeaderBand()->SetHeight(40);
  ppLabel_Title = new TppLabel(ppReport_Drawing);
  ppLabel_Title->SetName(QStringLiteral("ppLabel_Title"));
  ppLabel_Title->Font.Size = 14;
  ppLabel_Title->Font.Bold = true;
  ppLabel_Title->SetBand(ppReport_Drawing->HeaderBand());
  ppLabel_Title->SetBoundsInUnits(0, 5, 700, 25);
  ppGO_Drawing_Full = new TppGO(ppReport_Drawing);
  ppGO_Drawing_Full->SetName(QStringLiteral("ppGO_Drawing_Full"));
  ppGO_Drawing_Full->SetBand(ppReport_Drawing->TitleBand());
  SetPaper(QStringLiteral("A4"));
}

void TDrawingReport::SetPaper(const QString& paper) {
  const bool a3 = paper == QLatin1String("A3");
  ppReport_Drawing->PrinterSetup.PaperName = a3 ? QStringLiteral("A3") : QStringLiteral("A4");
  ppReport_Drawing->TitleBand()->SetHeight(a3 ? 1225 : 760);
  ppGO_Drawing_Full->SetBoundsInUnits(0, 0, a3 ? 1030 : 700, 760);
}

void TDrawingReport::Fill(TDrawingObject& document) {
  SetPaper(document.PaperSize);
  ppLabel_Title->Caption = document.GroupingName.isEmpty() ? document.DrawingName
                                                           : document.GroupingName + QStringLiteral(" - ") + document.DrawingName;
  ppReport_Drawing->PrinterSetup.DocumentName = ppLabel_Title->Caption.isEmpty() ? QStringLiteral("DRAWING") : ppLabel_Title->Caption;
  ppReport_Drawing->PDFSettings.Title = ppReport_Drawing->PrinterSetup.DocumentName;
  ppGO_Drawing_Full->ObjectManager()->Clear();
  if (document.GOManager()) ppGO_Drawing_Full->ObjectManager()->Assign(*document.GOManager());
  if (document.GOPainter()) ppGO_Drawing_Full->Painter()->Assign(*document.GOPainter());
  ppReport_Drawing->Reset();
}

TDrawingReport* DrawingReportOf(TDrawingObject* document) {
  if (!document) return nullptr;
  if (auto* report = document->findChild<TDrawingReport*>(QString(), Qt::FindDirectChildrenOnly)) return report;
  return new TDrawingReport(document);
}

bool PrintDrawingReport(TDrawingObject* document, int quality, const QString& deviceType, const QString& pdfFile) {
  Q_UNUSED(quality);  // the graphic objects print as vectors: every quality is the best
  TDrawingReport* report = DrawingReportOf(document);
  if (!report) return false;
  if (document->Items()) {
    document->WaitForCalculation();
    document->SaveItems();
  }
  report->Fill(*document);
  TppReport* r = report->ppReport_Drawing;
  r->DeviceType = deviceType;
  if (!pdfFile.isEmpty()) {
    r->PDFSettings.OutputFile = pdfFile;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
  }
  return r->Print();
}
