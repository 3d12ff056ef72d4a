#include "drawings/electrical/uDrawingReport.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/uDrawingObject.h"

std::function<TDrawingLegend(TDrawingObject&)> TDrawingReport::LegendOf;

namespace {
// Between the drawing's second part and the legend, and between the legend and the warnings.
constexpr int kGap = 20;

bool PrintsCellSheet(TDrawingObject& document) {
  if (document.Document().DrawingType != 1 || !document.Sheet()) return false;
  return !document.GOManager() || document.GOManager()->Objects.isEmpty();
}

}  // namespace

TDrawingLegend DefaultDrawingLegend(TDrawingObject& document) {
  TDrawingLegend legend;
  if (!document.Document().DrawingName.isEmpty()) legend.Legend << document.Document().DrawingName;
  if (document.Document().RefrigerantTotal > 0)
    legend.Legend << QStringLiteral("Refrigerant charge: %1 kg").arg(document.Document().RefrigerantTotal, 0, 'f', 2);
  return legend;
}

namespace {
void PlaceImage(TppImage* image, const QImage& picture, const QSizeF& size) {
  image->SetPicture(picture);
  image->SetWidth(size.width());
  image->SetHeight(size.height());
  image->SetVisible(true);
}
}  // namespace

QRect CellSheetExtent(const TAA_DrawingContainer& sheet) {
  int right = 0, bottom = 0;
  for (TAA_CellObject* cell : sheet.Cells()) {
    if (!cell->Visible) continue;
    right = std::max(right, cell->Bounds().right() + 1);
    bottom = std::max(bottom, cell->Bounds().bottom() + 1);
  }
  for (TAA_Label* label : sheet.Labels()) {
    if (!label->Visible || label->Bounds().isEmpty()) continue;
    right = std::max(right, label->Bounds().right() + 1);
    bottom = std::max(bottom, label->Bounds().bottom() + 1);
  }
  return {0, 0, right, bottom};
}

QList<QRect> CellSheetParts(const QRect& extent, bool cut, int cutX) {
  if (extent.isEmpty()) return {};
  if (!cut || cutX <= extent.left() || cutX >= extent.left() + extent.width()) return {extent};
  QRect left = extent, right = extent;
  left.setRight(cutX - 1);
  right.setLeft(cutX);
  return {left, right};
}

QImage RenderCellSheet(TAA_DrawingContainer& sheet, double zoom, const QRect& part, int quality) {
  if (part.isEmpty() || zoom <= 0) return {};
  const double scale = std::clamp(quality, 1, 3) / zoom;
  const QSize size(std::max(1, int(std::lround(part.width() * scale))), std::max(1, int(std::lround(part.height() * scale))));
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(-part.left() * scale, -part.top() * scale);
  const QColor brush = sheet.BrushColor;
  sheet.BrushColor = Qt::white;  // paper, whatever the sheet's colour on screen
  sheet.Render(painter, scale, {false, false}, part);
  sheet.BrushColor = brush;
  return picture;
}

QSizeF FitToFrame(const QSizeF& natural, const QSizeF& frame) {
  if (natural.isEmpty()) return {0, 0};
  if (natural.width() <= frame.width() && natural.height() <= frame.height()) return natural;
  return natural.scaled(frame, Qt::KeepAspectRatio);
}

TDrawingReport::TDrawingReport(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DrawingReport"));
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
  ppImage_Drawing_Part1 = new TppImage(ppReport_Drawing);
  ppImage_Drawing_Part1->SetName(QStringLiteral("ppImage_Drawing_Part1"));
  ppImage_Drawing_Part1->SetBand(ppReport_Drawing->TitleBand());
  ppImage_Drawing_Part2 = new TppImage(ppReport_Drawing);
  ppImage_Drawing_Part2->SetName(QStringLiteral("ppImage_Drawing_Part2"));
  ppImage_Drawing_Part2->SetBand(ppReport_Drawing->DetailBand());
  for (TppImage* image : {ppImage_Drawing_Part1, ppImage_Drawing_Part2}) {
    image->Stretch = true;
    image->MaintainAspectRatio = true;
    image->SetVisible(false);
  }
  ppMemo_Legend = new TppMemo(ppReport_Drawing);
  ppMemo_Legend->SetName(QStringLiteral("ppMemo_Legend"));
  ppMemo_Legend->SetBand(ppReport_Drawing->SummaryBand());
  ppMemo_Legend->Stretch = true;
  ppMemo_Legend->Font.Size = 10;
  ppMemo_Warnings = new TppMemo(ppReport_Drawing);
  ppMemo_Warnings->SetName(QStringLiteral("ppMemo_Warnings"));
  ppMemo_Warnings->SetBand(ppReport_Drawing->SummaryBand());
  ppMemo_Warnings->Stretch = true;
  ppMemo_Warnings->Font.Size = 10;
  ppMemo_Warnings->Font.Color = Qt::red;
  // Until a fill says otherwise the report is the drawing alone.
  ppReport_Drawing->DetailBand()->Visible = false;
  ppReport_Drawing->SummaryBand()->Visible = false;
  // The pictures keep the pixels of the chosen quality.
  ppReport_Drawing->PDFSettings.ScaleImages = false;
  SetPaper(QStringLiteral("A4"));
}

void TDrawingReport::SetPaper(const QString& paper) {
  const bool a3 = paper == QLatin1String("A3");
  ppReport_Drawing->PrinterSetup.PaperName = a3 ? QStringLiteral("A3") : QStringLiteral("A4");
  ppReport_Drawing->TitleBand()->SetHeight(a3 ? 1225 : 760);
  ppGO_Drawing_Full->SetBoundsInUnits(0, 0, a3 ? 1030 : 700, 760);
}

QSizeF TDrawingReport::Frame() const {
  const bool a3 = ppReport_Drawing->PrinterSetup.PaperName == QLatin1String("A3");
  return a3 ? QSizeF(1030, 1225) : QSizeF(700, 760);
}

void TDrawingReport::Fill(TDrawingObject& document, int quality) {
  SetPaper(document.Document().PaperSize);
  ppLabel_Title->Caption = document.Document().GroupingName.isEmpty() ? document.Document().DrawingName
                                                           : document.Document().GroupingName + QStringLiteral(" - ") + document.Document().DrawingName;
  ppReport_Drawing->PrinterSetup.DocumentName = ppLabel_Title->Caption.isEmpty() ? QStringLiteral("DRAWING") : ppLabel_Title->Caption;
  ppReport_Drawing->PDFSettings.Title = ppReport_Drawing->PrinterSetup.DocumentName;
  ppGO_Drawing_Full->ObjectManager()->Clear();
  if (document.GOManager()) ppGO_Drawing_Full->ObjectManager()->Assign(*document.GOManager());
  if (document.GOPainter()) ppGO_Drawing_Full->Painter()->Assign(*document.GOPainter());

  const bool sheet = PrintsCellSheet(document);
  ppGO_Drawing_Full->SetVisible(!sheet);
  for (TppImage* image : {ppImage_Drawing_Part1, ppImage_Drawing_Part2}) {
    image->ClearPicture();
    image->SetVisible(false);
  }
  ppReport_Drawing->DetailBand()->Visible = false;
  if (sheet) {
    const double zoom = document.DrawingManager() ? document.DrawingManager()->Zoom() : 1.0;
    FillCellSheet(*document.Sheet(), zoom, document.Document().PrintCut, document.Document().CutPosition, quality);
  }
  FillLegend(LegendOf ? LegendOf(document) : DefaultDrawingLegend(document));
  ppReport_Drawing->Reset();
}

void TDrawingReport::FillCellSheet(TAA_DrawingContainer& container, double zoom, bool cut, double cutPosition,
                                   int quality) {
  ppGO_Drawing_Full->SetVisible(false);
  const int cutX = container.HMargin + int(std::lround(cutPosition * zoom));
  const QList<QRect> parts = CellSheetParts(CellSheetExtent(container), cut, cutX);
  TppImage* images[2] = {ppImage_Drawing_Part1, ppImage_Drawing_Part2};
  for (int i = 0; i < 2; ++i) {
    images[i]->ClearPicture();
    images[i]->SetVisible(false);
  }
  for (int i = 0; i < parts.size(); ++i) {
    const QSizeF size = FitToFrame(QSizeF(parts[i].size()) / zoom, Frame());
    PlaceImage(images[i], RenderCellSheet(container, zoom, parts[i], quality), size);
  }
  // The second part is as high as the drawing band, so it never shares the first one's page.
  const bool twoParts = parts.size() == 2;
  ppReport_Drawing->DetailBand()->Visible = twoParts;
  ppReport_Drawing->DetailBand()->SetHeight(twoParts ? ppReport_Drawing->TitleBand()->Height() : 0);
}

void TDrawingReport::FillLegend(const TDrawingLegend& legend) {
  ppMemo_Legend->Lines = legend.Legend;
  ppMemo_Warnings->Lines = legend.Warnings;
  const double lineHeight = 18;
  const double legendHeight = std::max<qsizetype>(1, legend.Legend.size()) * lineHeight;
  const double warningsHeight = std::max<qsizetype>(1, legend.Warnings.size()) * lineHeight;
  const double width = Frame().width();
  ppMemo_Legend->SetBoundsInUnits(0, 0, width, legendHeight);
  ppMemo_Warnings->SetBoundsInUnits(0, legend.Legend.isEmpty() ? 0 : legendHeight + kGap, width, warningsHeight);
  ppMemo_Legend->SetVisible(!legend.Legend.isEmpty());
  ppMemo_Warnings->SetVisible(!legend.Warnings.isEmpty());
  // The legend has a page of its own: its band is as high as a page's body.
  TppBand* summary = ppReport_Drawing->SummaryBand();
  summary->Visible = !legend.Legend.isEmpty() || !legend.Warnings.isEmpty();
  const TppPrinterSetup& setup = ppReport_Drawing->PrinterSetup;
  summary->HeightMicrons = setup.PaperSize().height() - setup.MarginTop - setup.MarginBottom -
                           ppReport_Drawing->HeaderBand()->HeightMicrons - ppReport_Drawing->FooterBand()->HeightMicrons;
}

TDrawingReport* DrawingReportOf(TDrawingObject* document) {
  if (!document) return nullptr;
  // By name: the class has no meta-object of its own, so a search by type answers any child.
  if (QObject* report = document->findChild<QObject*>(QStringLiteral("DrawingReport"), Qt::FindDirectChildrenOnly))
    return static_cast<TDrawingReport*>(report);
  return new TDrawingReport(document);
}

bool PrintDrawingReport(TDrawingObject* document, int quality, const QString& deviceType, const QString& pdfFile) {
  TDrawingReport* report = DrawingReportOf(document);
  if (!report) return false;
  if (document->Document().Items()) {
    document->Document().WaitForCalculation();
    document->Document().SaveItems();
  }
  // The graphic objects print as vectors: the quality only sets a cell sheet's resolution.
  report->Fill(*document, quality);
  TppReport* r = report->ppReport_Drawing;
  r->DeviceType = deviceType;
  if (!pdfFile.isEmpty()) {
    r->PDFSettings.OutputFile = pdfFile;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
  }
  return r->Print();
}
