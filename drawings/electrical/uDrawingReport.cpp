/*
 * Prints a drawing as a report: the whole drawing in the title band, its parts or strips in the
 * detail band with one page per record, and the legend in the summary band. The constructor builds
 * the components once and hides them. Each print then goes through Fill, which sets the paper,
 * loads either the cell sheet or the graphic objects, fills the legend and lays it out. The list
 * strips_ links filling to printing: when it holds pages, the detail band's print handlers take
 * their pictures from it. Cell sheets are painted only at print time, so the sheet must still
 * exist then.
 */
#include "drawings/electrical/uDrawingReport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Comp/AA_Fonctions.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uSharedConstants.h"
#include "app/ui/uSharedVariables.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Manager.h"
#include "drawings/core/uPipingRuleRows.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"


namespace {

constexpr int kRowHeight = 17;  // screen pixels
constexpr int kGap = 10;
constexpr int kNameHeight = 22;  // the drawing's name, at the bottom right of its frame

// A single graphic object is enough to print the objects in place of the sheet. Fill chooses
// between its two ways of loading the drawing by this answer.
bool PrintsCellSheet(TDrawingObject& document) {
  if (document.Document().DrawingType != 1 || !document.Sheet()) return false;
  return !document.GOManager() || document.GOManager()->Objects.isEmpty();
}

void PlaceImage(TppImage* image, std::shared_ptr<const TppPaintedPicture> picture, const QSizeF& size, const QSizeF& frame) {
  image->SetPicture(std::move(picture));
  // A picture 500 wide in a frame 700 wide starts at 100. One larger than the frame starts at 0,
  // so it never gets a negative place.
  image->SetLeft(std::max(0.0, (frame.width() - size.width()) / 2));
  image->SetTop(std::max(0.0, (frame.height() - size.height()) / 2));
  image->SetWidth(size.width());
  image->SetHeight(size.height());
  image->SetVisible(true);
}

// The rows of the piping-rule table in their printed order: length rules, then height rules
// (0 stands for the oil-trap row).
// Each caption with the key of its translation, as the rules' popup on screen has it.
struct TRuleCaption {
  // Counts from 1 into DrawingRuleColumns: control 1 reads the column at index 0. The value 0 has
  // no column and marks the oil-trap row.
  int Control;
  const char* Key;
  const char* Caption;
};
// The order here is the printed order, not that of the control numbers. A number must appear once
// over both tables, since ruleCaption returns the first match.
const TRuleCaption kLengthRules[] = {
    {1, "_Rule_DR_LEN_OU_IU", "Max length between OU and furthest IU"},
    {14, "_Rule_DR_LEN_OU_MK", "Max length between OU and furthest multikit"},
    {6, "_Rule_DR_LEN_FIRST_MKIT_IU", "Max length between the first multikit and each IU"},
    {3, "_Rule_DR_LEN_TOTAL_FIRST_MKIT_IU", "Max total length from first multikit to all IU"},
    {9, "_Rule_DR_LEN_BTW_MKIT_AND_IU", "Max length from each multikit to IU"},
    {20, "_Rule_DR_LEN_BTW_MKIT_AND_IU_2HP", "Max length from each multikit to IU <= 2HP"},
    {21, "_Rule_DR_BAL_RULE_RATIO", "Balancing rule : Ratio"},
    {22, "_Rule_DR_BAL_RULE_LEN_F_L_IU", "Balancing rule : Max Length between first and last IU"},
    {2, "_Rule_DR_LEN_TOTAL", "Max total length from OU to all IU"},
    {12, "_Rule_DR_LEN_TOTAL_AFTER_CHBOX", "Max total length after a CH Box (XB6/XB10)"},
    {16, "_Rule_DR_LENGTH_BTW_IU_TWIN", "Max length difference between IU (Twin)"},
    {17, "_Rule_DR_LENGTH_BTW_IU_TRIPLE", "Max length difference between IU (Triple)"},
    {18, "_Rule_DR_LENGTH_BTW_IU_QUAD", "Max length difference between IU (Quad)"},
};
const TRuleCaption kHeightRules[] = {
    {7, "_Rule_DR_LOWEST_IU", "Max height between OU to IU (OU higher)"},
    {8, "_Rule_DR_HIGHTEST_IU", "Max height between OU to IU (OU lower)"},
    {5, "_Rule_DR_HEIGHT_BTW_IU", "Max height between IU"},
    {13, "_Rule_DR_HEIGHT_BTW_MK_AND_IU", "Max height between mulikit and IU"},
    {0, "_Lib_Oil_Trap_Height", "Oil trap height (OU higher)"},
    {10, "_Rule_DR_HEIGHT_BTW_CHBOX", "Max height between CH Box"},
    {11, "_Rule_DR_HEIGHT_BTW_IU_SAME_CHBOX", "Max height between IU to same CH Box"},
};

// The legend's own texts, in the language of the print: read again each time it is filled.
struct TLegendText {
  const char* Key;
  const char* English;
};
// The order must stay outdoor unit, provided, total: the constructor, FillLegend and LayoutLegend
// pair these captions with the load values by index.
const TLegendText kLoadCaptions[3] = {{"_Report_Load_OU", "OU refrigerant load :"},
                                      {"_Report_Load_Provided", "To be provided :"},
                                      {"_Report_Load_Total", "Total refrigerant load :"}};
// The first entry is the heading, and the others are paired by index with the colours in the
// constructor. Moving one line here without its colour would print, for example, the sentence
// about blue sizes in red.
const TLegendText kPipingLegend[4] = {{"_Caption_Piping_Legend", "Piping drawing legend"},
                                      {"_Legend_LP_Gas_Sizes", "LP Gas pipe sizes are displayed in blue."},
                                      {"_Legend_HP_Gas_Sizes", "HP Gas pipe sizes are displayed in red."},
                                      {"_Legend_Liquid_Sizes", "Liquid pipe sizes are displayed in green."}};

QString ruleCaption(int control) {
  for (const TRuleCaption& r : kLengthRules)
    if (r.Control == control) return TextOr(r.Key, r.Caption);
  for (const TRuleCaption& r : kHeightRules)
    if (r.Control == control) return TextOr(r.Key, r.Caption);
  return QString();
}

// Gives the same empty text for a missing column, a null and an empty value. Where a null matters,
// fieldNull has to be asked as well.
QString fieldText(TDataSet* rules, const QString& name) {
  if (!rules || !rules->Active() || rules->IsEmpty()) return QString();
  TField* f = rules->FindField(name);
  return f && !f->IsNull() ? f->AsString() : QString();
}

bool fieldNull(TDataSet* rules, const QString& name) {
  // Without an open rule row each value counts as not computed, which lets FillLegend leave the
  // rule rows alone instead of blanking them.
  if (!rules || !rules->Active() || rules->IsEmpty()) return true;
  TField* f = rules->FindField(name);
  return !f || f->IsNull();
}

int indoorUnitItems(TDrawingDocument& d) {
  TMemTable* items = d.Items();
  if (!items || !items->Active()) return 0;
  int count = 0;
  const int keep = items->RecNo();
  for (items->First(); !items->Eof(); items->Next()) {
    const int kind = items->FieldByName(QStringLiteral("DI_TYPE"))->AsInteger();
    // The comparison yields 0 or 1, so the count grows by one for an item of kind 6 or 10.
    count += kind == 6 || kind == 10;
  }
  // The document's own table was walked, so its position is put back; without a current record
  // there is none to restore.
  if (keep > 0) items->SetRecNo(keep);
  return count;
}

// The line symbol of the control-system legend: a line and two strokes across it.
QImage lineSymbol(const QSize& size, const QColor& colour) {
  // The picture never gets smaller than 32 by 14. The legend asks for 35 by 15 and gets exactly
  // that.
  QImage picture(size.expandedTo(QSize(32, 14)), QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  DrawLinkSymbol(p, colour);
  return picture;
}

}  // namespace

QString ReportPaper(const QString& paper) {
  // The comparison is case-sensitive, so "a3" prints on A4, as an empty name does.
  return paper == QLatin1String("A3") ? QStringLiteral("A3") : QStringLiteral("A4");
}

QString DrawingTitle(int drawingType, const QString& current) {
  switch (drawingType) {
    case 1: return TextOr("_Piping_Type_Drawing_Title", "PIPING DRAWING");
    case 2: return TextOr("_Power_Supply_Drawing_Type_Title", "POWER SUPPLY");
    case 3: return TextOr("_Regulation_Drawing_Type_Title", "CONTROL SYSTEM");
    case 4: return TextOr("_Trellis_Drawing_Type_Title", "TRELLIS");
    // An unknown type keeps the caption it is given. Fill passes the title's present caption, so
    // the title then stays as it was.
    default: return current;
  }
}

// The first notice depends on kvrt, and extendedLength only chooses between its two wordings. The
// pipe-size notices follow whatever kvrt is, so the result can hold up to five lines or none.
QStringList AvailablePipingTexts(bool kvrt, bool extendedLength, const bool pipeNotAvailable[4]) {
  QStringList parts;
  if (kvrt)
    parts << (extendedLength ? TextOr("_MsgWarn_IU_Not_Exceeded",
                                      "With the quantity of IU selected, you can go over 40m (<90m) from the 1st multikit "
                                      "to the farthest IU, and 300m of maximum piping length (<1000m).")
                             : TextOr("_MsgWarn_IU_Exceeded",
                                      "With the quantity of IU selected, you cannot go over 40m from the 1st multikit to "
                                      "the farthest IU, neither 300m of maximum piping length."));
  // The order is that of the pipeNotAvailable flags, which choose these texts by index.
  const std::pair<const char*, const char*> sizes[4] = {
      {"_MsgInfo_AvailablePiping_OneInch",
       "If pipe size 1'' is not available in your country, please use 1''1/8 as replacement."},
      {"_MsgInfo_AvailablePiping_OneInchHalf",
       "If pipe size 1''1/2 is not available in your country, please use 1''5/8 as replacement."},
      {"_MsgInfo_AvailablePiping_OneInchFiveEight", "VULKAN LOKRING does not support pipe size beyond 1''3/8"},
      {"_MsgInfo_AvailablePiping_ThreeQuartersInch",
       "VULKAN LOKRING does not support OU or IU connections with Flare beyond 3/4\""}};
  for (int i = 0; i < 4; ++i)
    if (pipeNotAvailable[i]) parts << TextOr(sizes[i].first, sizes[i].second);
  for (QString& part : parts) part.prepend(QStringLiteral("- "));
  return parts;
}

QRect CellSheetExtent(const TAA_DrawingContainer& sheet) {
  int right = 0, bottom = 0;
  for (TAA_CellObject* cell : sheet.Cells()) {
    if (!cell->Visible) continue;
    // QRect's right() is the last pixel inside, so 1 is added to get the edge: a cell at 100 with
    // a width of 50 ends at 150.
    right = std::max(right, cell->Bounds().right() + 1);
    bottom = std::max(bottom, cell->Bounds().bottom() + 1);
  }
  for (TAA_Label* label : sheet.Labels()) {
    // Labels may reach past the cells and widen the extent; hidden or empty ones must not.
    if (!label->Visible || label->Bounds().isEmpty()) continue;
    right = std::max(right, label->Bounds().right() + 1);
    bottom = std::max(bottom, label->Bounds().bottom() + 1);
  }
  // From the sheet's position 0, where the cut line counts from.
  const int left = std::min(sheet.HMargin, right), top = std::min(sheet.VMargin, bottom);
  // With nothing visible, right and bottom stay 0 and the margins are limited to them, so the
  // rectangle is empty and FillCellSheet prints no drawing.
  return {left, top, right - left, bottom - top};
}

QSize CellSheetPictureSize(const QRect& part, double zoom, double quality) {
  if (part.isEmpty() || zoom <= 0) return {};
  // Dividing by the zoom brings the part back to zoom 1, and the quality then enlarges it. A part
  // 800 wide at zoom 2 and quality 1.5 gives 800 × 0.75 = 600 pixels, whatever zoom the screen had
  // for the same cells.
  const double scale = std::clamp(quality, 1.0, 3.0) / zoom;
  // The lower limit of 1 keeps a very thin part from rounding to a picture without pixels.
  return {std::max(1, int(std::lround(part.width() * scale))), std::max(1, int(std::lround(part.height() * scale)))};
}

void PaintCellSheet(QPainter& painter, TAA_DrawingContainer& sheet, double zoom, const QRect& part, double quality) {
  if (part.isEmpty() || zoom <= 0) return;
  // Must stay the same scale as in CellSheetPictureSize, or the painting would no longer fill the
  // picture sized there.
  const double scale = std::clamp(quality, 1.0, 3.0) / zoom;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Puts the part's top left corner on the painter's origin, so margins and neighbouring parts
  // fall outside the picture.
  painter.translate(-part.left() * scale, -part.top() * scale);
  // The sheet is the live one, so its own colour is kept here and put back after rendering.
  const QColor brush = sheet.BrushColor;
  sheet.BrushColor = Qt::white;  // paper, whatever the sheet's colour on screen
  sheet.Render(painter, scale, {false, false}, part);
  sheet.BrushColor = brush;
  painter.restore();
}

QImage RenderCellSheet(TAA_DrawingContainer& sheet, double zoom, const QRect& part, double quality) {
  const QSize size = CellSheetPictureSize(part, zoom, quality);
  // An empty part or a zoom of 0 gives a null image, which callers can test with isNull.
  if (size.isEmpty()) return {};
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  PaintCellSheet(painter, sheet, zoom, part, quality);
  return picture;
}

double CellSheetReadableScale(const TAA_DrawingContainer& sheet, double zoom) {
  // The zoom is divided by below, so a missing one counts as 1.
  if (zoom <= 0) zoom = 1;
  double smallest = 0;  // millimetres, a text's capitals at zoom 1 printed at scale 1
  for (const TAA_Label* label : sheet.Labels()) {
    if (!label->Visible || label->Caption().trimmed().isEmpty()) continue;
    // The font it is drawn in at the sheet's zoom (its size rounded there), by its capitals, as
    // lettering is measured on paper.
    const double mm = QFontMetricsF(label->Font()).capHeight() / zoom * 25.4 / ppScreenDpi;
    // The smallest text decides, since a scale that makes it readable makes the larger ones
    // readable too. Capitals 12 pixels high at zoom 1.5 count as 8 pixels here, turned into
    // millimetres at the screen's resolution.
    if (smallest == 0 || mm < smallest) smallest = mm;
  }
  // If the smallest capitals have half the readable height, the answer is 2: the sheet must print
  // at twice its zoom 1 size. A sheet without texts gives 0, which each scale satisfies, so it is
  // not cut into strips for its size.
  return smallest > 0 ? kReadableTextMm / smallest : 0;
}

QSizeF FitToFrame(const QSizeF& natural, const QSizeF& frame) {
  if (natural.isEmpty() || frame.isEmpty()) return {0, 0};
  // Small pictures are enlarged as well as large ones reduced: both 1000 by 500 and 100 by 50
  // become 700 by 350 in a frame of 700 by 900.
  return natural.scaled(frame, Qt::KeepAspectRatio);
}

bool TurnsPicture(const QSizeF& picture, const QSizeF& frame) {
  if (picture.isEmpty() || frame.isEmpty()) return false;
  // The two scales are those at which the picture fits as it is and after a quarter turn. For 2000
  // by 1000 in a frame of 700 by 1000 they are 0.35 and 0.5, so it is turned.
  const double upright = std::min(frame.width() / picture.width(), frame.height() / picture.height());
  const double turned = std::min(frame.width() / picture.height(), frame.height() / picture.width());
  // The small margin keeps rounding noise from turning a picture that gains nothing, such as a
  // square one.
  return turned > upright * (1 + 1e-4);
}

TDrawingCut CutOfDrawing(int pictureWidth, double quality, std::optional<double> cutLinePosition) {
  TDrawingCut cut;
  // The quality is divided by below; a missing one counts as 1.
  if (quality <= 0) quality = 1;
  // Halves round to even, as every rounding of the drawings does.
  if (cutLinePosition) {
    cut.Position = int(RoundHalfEven(*cutLinePosition));
  } else {
    // Half the width at zoom 1, brought down to a multiple of 150 by the integer divisions: a
    // picture 1000 wide at quality 1 gives 500, then 3 × 150 = 450. With the overlap of 30 the
    // left part is 480 wide, and the right part runs from 450 for 550.
    cut.Position = int(RoundHalfEven(pictureWidth / quality)) / 2 / 150 * 150;
    cut.Overlap = 30;
  }
  // The position is in pixels at zoom 1, while the widths are in pixels of the picture, so the
  // quality is applied here. The limits keep a cut line beyond the drawing inside the picture.
  cut.LeftWidth = std::clamp(int(RoundHalfEven((cut.Position + cut.Overlap) * quality)), 0, pictureWidth);
  cut.RightStart = std::clamp(int(RoundHalfEven(cut.Position * quality)), 0, pictureWidth);
  // A cut at or past the right edge leaves a width of 0, and FillCellSheet then prints no right
  // part.
  cut.RightWidth = std::max(0, pictureWidth - cut.RightStart);
  return cut;
}

TDrawingReport::TDrawingReport(QObject* owner) : QObject(owner) {
  TppReport* r = ppReport_Drawing = new TppReport(this);
  r->Units = TppUnits::utScreenPixels;
  r->PrinterSetup.DocumentName = QStringLiteral("DRAWING");
  // A starting value only: FillCellSheet raises it when a drawing needs more pages, and both ways
  // of filling set it back to 4.
  r->PageLimit = 4;
  // The pictures keep the pixels of the chosen quality.
  r->PDFSettings.ScaleImages = false;
  // The header asks for the group name through the function, so the name that Fill stores later is
  // the one that prints.
  Header = AddReportHeader(r, QString(), [this] { return groupName_; });
  ppLabel_Title = Header.ppLabel_Title;
  Footer = AddReportFooter(r);

  auto nameLabel = [](TppBand* band, const char* name) {
    auto* l = new TppLabel(band);
    l->SetBand(band);
    l->SetName(QString::fromLatin1(name));
    l->Font.Size = 12;
    l->Font.Bold = true;
    l->Alignment = TppTextAlignment::taRightJustify;
    l->SetVisible(false);
    return l;
  };
  auto image = [](TppBand* band, const char* name) {
    auto* i = new TppImage(band);
    i->SetBand(band);
    i->SetName(QString::fromLatin1(name));
    i->Stretch = true;
    i->MaintainAspectRatio = true;
    i->Center = true;
    i->SetVisible(false);
    return i;
  };
  TppBand* title = r->TitleBand();
  ppGO_Drawing_Full = new TppGO(title);
  ppGO_Drawing_Full->SetName(QStringLiteral("ppGO_Drawing_Full"));
  ppGO_Drawing_Full->SetBand(title);
  ppImage_Drawing_Full = image(title, "ppImage_Drawing_Full");
  ppLabel_Drawing_Name = nameLabel(title, "ppLabel_Drawing_Name");

  // The parts of a cut drawing: one record each, each on a page of its own.
  ppJITPipeline_Parts = new TppJITPipeline(this);
  ppJITPipeline_Parts->SetName(QStringLiteral("ppJITPipeline_Parts"));
  r->DataPipeline = ppJITPipeline_Parts;
  // A drawing that is not split has no records, yet its title band and its legend still have to
  // print.
  r->NoDataBehaviors = ndBlankReport;
  TppBand* detail = r->DetailBand();
  ppImage_Drawing_1 = image(detail, "ppImage_Drawing_1");
  ppImage_Drawing_2 = image(detail, "ppImage_Drawing_2");
  ppLabel_Drawing_Name1 = nameLabel(detail, "ppLabel_Drawing_Name1");
  ppLabel_Drawing_Name2 = nameLabel(detail, "ppLabel_Drawing_Name2");
  // The detail band is printed once for each record with the same components, so which part shows
  // has to be decided at print time from the record's index.
  const auto partShown = [this](TppImage* part, int record) {
    return part->HasPicture() && ppJITPipeline_Parts->RecordIndex() == record;
  };
  for (TppGO** part : {&ppGO_Drawing_1, &ppGO_Drawing_2}) {
    *part = new TppGO(detail);
    (*part)->SetName(part == &ppGO_Drawing_1 ? QStringLiteral("ppGO_Drawing_1") : QStringLiteral("ppGO_Drawing_2"));
    (*part)->SetBand(detail);
    (*part)->SetVisible(false);
  }
  ppGO_Drawing_1->OnPrint = [this](TppComponent* c) {
    c->SetVisible(!ppGO_Drawing_1->Pieces.isEmpty() && ppJITPipeline_Parts->RecordIndex() == 0);
  };
  ppGO_Drawing_2->OnPrint = [this](TppComponent* c) {
    c->SetVisible(!ppGO_Drawing_2->Pieces.isEmpty() && ppJITPipeline_Parts->RecordIndex() == 1);
  };
  // A page a record: a part of a cut, or a page of strips.
  ppImage_Drawing_1->OnPrint = [this, partShown](TppComponent* c) {
    // While strips_ holds pages, this one image serves all of them: with three strips, records 0,
    // 1 and 2 each load their own picture into it. Without strips it shows only the first part.
    const int record = ppJITPipeline_Parts->RecordIndex();
    if (strips_.isEmpty()) c->SetVisible(partShown(ppImage_Drawing_1, 0));
    else if (record >= 0 && record < strips_.size())
      PlaceImage(ppImage_Drawing_1, strips_[record].Picture, strips_[record].Shown, Frame());
    else c->SetVisible(false);
  };
  ppImage_Drawing_2->OnPrint = [this, partShown](TppComponent* c) {
    // The second image stays out while strips are printed, or it would cover the strip of record
    // 1.
    c->SetVisible(strips_.isEmpty() && partShown(ppImage_Drawing_2, 1));
  };
  ppLabel_Drawing_Name1->OnPrint = [this](TppComponent* c) {
    // In strip mode this label names each page, and the second name label stays hidden; otherwise
    // each label belongs to one record.
    c->SetVisible(!ppLabel_Drawing_Name->Caption.isEmpty() && (!strips_.isEmpty() || ppJITPipeline_Parts->RecordIndex() == 0));
  };
  ppLabel_Drawing_Name2->OnPrint = [this](TppComponent* c) {
    c->SetVisible(!ppLabel_Drawing_Name->Caption.isEmpty() && strips_.isEmpty() && ppJITPipeline_Parts->RecordIndex() == 1);
  };

  // ---- legend ----
  TppBand* legend = r->SummaryBand();
  auto label = [legend, this](const QString& caption, double size = 9, bool bold = false, const char* name = nullptr) {
    auto* l = new TppLabel(legend);
    l->SetBand(legend);
    if (name) l->SetName(QString::fromLatin1(name));
    l->Caption = caption;
    l->Font.Size = size;
    l->Font.Bold = bold;
    l->WordWrap = true;
    l->SetBoundsInUnits(0, 0, 700, size * 2);
    return l;
  };
  auto memo = [legend](const char* name, const QColor& colour = Qt::black, bool bold = false) {
    auto* m = new TppMemo(legend);
    m->SetBand(legend);
    m->SetName(QString::fromLatin1(name));
    m->Font.Size = bold ? 10 : 9;  // the bold notices stand out
    m->Font.Bold = bold;
    m->Font.Color = colour;
    m->Stretch = true;
    m->SetVisible(false);
    return m;
  };
  ppLabel_Title_Legend = label(QStringLiteral("LEGEND"), 16, true, "ppLabel_Title_Legend");
  ppLabel_Title_Legend->Alignment = TppTextAlignment::taCenter;
  // The order of the entries in legendOrder_ is the order down the page. Values, column captions
  // and bullets are left out of it, as LayoutLegend places them on the line of another component.
  legendOrder_ << ppLabel_Title_Legend;
  ppRichText_RCS = new TppRichText(legend);
  ppRichText_RCS->SetBand(legend);
  ppRichText_RCS->SetName(QStringLiteral("ppRichText_RCS"));
  ppRichText_RCS->Stretch = true;
  ppRichText_RCS->Font.Size = 9;
  ppRichText_RCS->SetVisible(false);
  legendOrder_ << ppRichText_RCS;

  ppLabel_Title_RCS_Legend = label(QString(), 11, true, "ppLabel_Title_RCS_Legend");
  ppImage_RCS_Link = image(legend, "ppImage_RCS_Link");
  ppLabel_RCS_Legend_1 = label(QString(), 9, false, "ppLabel_RCS_Legend_1");
  ppLabel_RCS_Legend_2 = label(QString(), 9, false, "ppLabel_RCS_Legend_2");
  legendOrder_ << ppLabel_Title_RCS_Legend << ppImage_RCS_Link << ppLabel_RCS_Legend_1 << ppLabel_RCS_Legend_2;
  for (int i = 0; i < 3; ++i) {
    ppLabel_MS_Connection[i] = label(QString(), 9, false, nullptr);
    ppLabel_MS_Connection[i]->SetName(QStringLiteral("ppLabel_MS_Connection_%1").arg(i + 1));
    legendOrder_ << ppLabel_MS_Connection[i];
  }
  ppLabel_Title_Trellis_Legend = label(QString(), 11, true, "ppLabel_Title_Trellis_Legend");
  ppImage_Trellis_Legend_1 = image(legend, "ppImage_Trellis_Legend_1");
  legendOrder_ << ppLabel_Title_Trellis_Legend << ppImage_Trellis_Legend_1;
  for (int i = 0; i < 6; ++i) {
    ppLabel_Trellis_Legend[i] = label(QString(), 9, false, nullptr);
    ppLabel_Trellis_Legend[i]->SetName(QStringLiteral("ppLabel_Trellis_Legend_%1").arg(i + 1));
    legendOrder_ << ppLabel_Trellis_Legend[i];
  }
  for (TppImage* symbol : {ppImage_RCS_Link, ppImage_Trellis_Legend_1}) {
    // The symbols are small drawings with a size of their own, so the stretching and centring set
    // by the image helper are switched off again.
    symbol->Stretch = false;
    symbol->Center = false;
    symbol->SetBoundsInUnits(0, 0, 35, 15);
  }
  // A bullet before each text of the control-system legend.
  for (int i = 0; i < 11; ++i) {
    TppImage* bullet = image(legend, nullptr);
    bullet->SetName(QStringLiteral("ppImage_Bullet_%1").arg(i + 1));
    bullet->Tag = -12;
    if (const QPixmap* icon = IconBullet()) bullet->SetPicture(icon->toImage());
    bullet->SetBoundsInUnits(0, 0, 8, 8);
    // The bullets are matched by index with the eleven texts listed in LayoutLegend, so a further
    // text there needs a further bullet here.
    Bullets << bullet;
  }

  ppLabel_Length_Rules = label(QStringLiteral("Length Piping Rules"), 10, true, "ppLabel_Length_Rules");
  ppLabel_Height_Rules = label(QStringLiteral("Height Piping Rules"), 10, true, "ppLabel_Height_Rules");
  auto section = [&](TppLabel* heading, const auto& rules) {
    legendOrder_ << heading;
    for (const char* caption : {"Current", "Max"}) {
      TppLabel* c = label(QString::fromLatin1(caption), 9, true);
      c->Alignment = TppTextAlignment::taRightJustify;
      // Each section adds the pair Current and Max. The length rules thus hold captions 0 and 1
      // and the height rules 2 and 3, which FillLegend and LayoutLegend count on.
      ColumnCaptions << c;
    }
    for (const TRuleCaption& rule : rules) {
      TDrawingRuleRow row;
      row.Control = rule.Control;
      row.Caption = label(TextOr(rule.Key, rule.Caption), 8);
      row.Current = label(QString(), 8);
      row.Max = label(QString(), 8);
      row.Current->Alignment = row.Max->Alignment = TppTextAlignment::taRightJustify;
      // The oil-trap row has a height but no current value, so its middle label stays hidden and
      // its height goes into the Max column.
      if (rule.Control == 0) {
        ppLabel_OilTrap = row.Caption;
        ppLabel_OilTrap->SetName(QStringLiteral("ppLabel_OilTrap"));
        ppLabelOilTrap = row.Max;
        ppLabelOilTrap->SetName(QStringLiteral("ppLabelOilTrap"));
        row.Current->SetVisible(false);
      } else {
        row.Caption->SetName(QStringLiteral("ppLabel_Control%1Max").arg(rule.Control));
        row.Current->SetName(QStringLiteral("ppDBTextControl%1Cur").arg(rule.Control));
        row.Max->SetName(QStringLiteral("ppDBTextControl%1Max").arg(rule.Control));
      }
      // The message belongs to the balancing ratio and prints in the place of that row's caption.
      // It is left out of legendOrder_ so that it takes no line of its own.
      if (rule.Control == 21) {
        ppLabel21Msg = label(QString(), 8, false, "ppLabel21Msg");
        ppLabel21Msg->Font.Color = QColor(189, 39, 46);
        ppLabel21Msg->SetVisible(false);
      }
      // Hidden until a print has the row's values.
      for (TppLabel* l : {row.Caption, row.Current, row.Max}) l->SetVisible(false);
      RuleRows << row;
      legendOrder_ << row.Caption;
    }
  };
  section(ppLabel_Length_Rules, kLengthRules);
  section(ppLabel_Height_Rules, kHeightRules);
  ppLabel_Oil_Provided = label(QStringLiteral("If the total length is > 80 m, it is necessary to add oil. 0.4l of FVC68D type."), 9,
                               false, "ppLabel_Oil_Provided");
  ppLabel_Oil_Provided->SetVisible(false);
  legendOrder_ << ppLabel_Oil_Provided;

  // The members are filled through their addresses, in the order of kLoadCaptions, so that each
  // value stands beside its own caption.
  TppLabel** values[3] = {&ppLabel_Load_OU, &ppLabel_Load_Provided, &ppLabel_Load_Total};
  for (int i = 0; i < 3; ++i) {
    ppLabel_Load_Caption[i] = label(TextOr(kLoadCaptions[i].Key, kLoadCaptions[i].English), 10, true);
    *values[i] = label(QString(), 10, true);
    (*values[i])->Alignment = TppTextAlignment::taRightJustify;
    legendOrder_ << ppLabel_Load_Caption[i];
  }
  ppLabel_Load_OU->SetName(QStringLiteral("ppLabel_Load_OU"));
  ppLabel_Load_Provided->SetName(QStringLiteral("ppLabel_Load_Provided"));
  ppLabel_Load_Total->SetName(QStringLiteral("ppLabel_Load_Total"));

  ppLabel_Title_Recommendation = label(QStringLiteral("RECOMMENDATION"), 16, true, "ppLabel_Title_Recommendation");
  ppLabel_Title_Recommendation->Alignment = TppTextAlignment::taCenter;
  legendOrder_ << ppLabel_Title_Recommendation;
  ppMemo_Warning_Nb_Branch = memo("ppMemo_Warning_Nb_Branch");
  ppMemo_Warning_Nb_MK_Bef_Branch = memo("ppMemo_Warning_Nb_MK_Bef_Branch");
  ppMemo_Warning_Branch_Restriction = memo("ppMemo_Warning_Branch_Restriction");
  ppMemo_Warning_Branch_Restriction2 = memo("ppMemo_Warning_Branch_Restriction2");
  ppMemo_Warning_IU_Not_On_Drawing = memo("ppMemo_Warning_IU_Not_On_Drawing");
  ppMemo_Warning_No_Length = memo("ppMemo_Warning_No_Length");
  ppMemo_Warning_Exceed_Length = memo("ppMemo_Warning_Exceed_Length");
  ppMemo_Warning_Additional_Refrigerant = memo("ppMemo_Warning_Additional_Refrigerant", QColor(255, 0, 0), true);
  ppMemo_AvailablePiping = memo("ppMemo_AvailablePiping", Qt::black, true);
  legendOrder_ << ppMemo_Warning_Nb_Branch << ppMemo_Warning_Nb_MK_Bef_Branch << ppMemo_Warning_Branch_Restriction
               << ppMemo_Warning_Branch_Restriction2 << ppMemo_Warning_IU_Not_On_Drawing << ppMemo_Warning_No_Length
               << ppMemo_Warning_Exceed_Length << ppMemo_Warning_Additional_Refrigerant << ppMemo_AvailablePiping;

  const QColor colours[4] = {Qt::black, QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 128, 0)};
  for (int i = 0; i < 4; ++i) {
    // The list is empty only for the first text, so the heading alone is bold.
    TppLabel* l = label(TextOr(kPipingLegend[i].Key, kPipingLegend[i].English), 9, PipingLegend.isEmpty());
    l->Font.Color = colours[i];
    PipingLegend << l;
    legendOrder_ << l;
  }
  ppLabel_Main_Branch = label(QStringLiteral("Red Multikit = Main branch"), 9, false, "ppLabel_Main_Branch");
  ppLabel_Main_Branch->Font.Color = QColor(189, 39, 46);
  legendOrder_ << ppLabel_Main_Branch;
  // Gives the bands and drawing components a size before any document is known; LayoutLegend also
  // needs the frame that follows from the paper.
  SetPaper(QStringLiteral("A4"));
  // Until a document fills it the legend has nothing to show.
  for (TppComponent* c : ppReport_Drawing->SummaryBand()->Objects())
    if (c != ppLabel_Title_Legend) c->SetVisible(false);
  // With all else hidden the legend's title does not count as content, so this call hides the
  // summary band until a fill has something to show.
  LayoutLegend();
}

void TDrawingReport::SetPaper(const QString& paper) {
  paper_ = ReportPaper(paper);
  // The paper name must be set before Frame is asked, because the frame is computed from the
  // printer setup.
  ppReport_Drawing->PrinterSetup.PaperName = paper_;
  const QSizeF frame = Frame();
  // Each band is as high as the frame, so the whole drawing and each detail record fill a page of
  // their own.
  for (TppBand* band : {ppReport_Drawing->TitleBand(), ppReport_Drawing->DetailBand()}) band->SetHeight(frame.height());
  for (TppGO* go : {ppGO_Drawing_Full, ppGO_Drawing_1, ppGO_Drawing_2}) {
    go->SetBoundsInUnits(0, 0, frame.width(), frame.height());
    go->FrameSize = frame.toSize();
  }
  for (TppLabel* name : {ppLabel_Drawing_Name, ppLabel_Drawing_Name1, ppLabel_Drawing_Name2})
    name->SetBoundsInUnits(0, frame.height() - kNameHeight, frame.width(), kNameHeight);
}

QSizeF TDrawingReport::Frame() const {
  // The paper's printable area less the firm's header and footer, whole screen pixels.
  const TppPrinterSetup& s = ppReport_Drawing->PrinterSetup;
  const QSize paper = s.PaperSize();
  const int width = paper.width() - s.MarginLeft - s.MarginRight;
  const int height = paper.height() - s.MarginTop - s.MarginBottom - ppReport_Drawing->HeaderBand()->HeightMicrons -
                     ppReport_Drawing->FooterBand()->HeightMicrons;
  const auto pixels = [](int microns) { return std::floor(ppMicronsToPixels(microns, ppScreenDpi)); };
  // Rounding down and taking one pixel off the height keep a band of this size within the page's
  // body. Headers higher than the paper give a height of 0 and not a negative one.
  return {pixels(width), std::max(0.0, pixels(height) - 1)};
}

// Prepares a print of the document and may be called again for the next one, so whatever the last
// print showed is cleared first. The paper comes first since the frame depends on it, then the
// drawing, then the legend. The document is changed in one place: its paper size is set to the one
// used.
void TDrawingReport::Fill(TDrawingObject& document, double quality) {
  TDrawingDocument& d = document.Document();
  // Another paper prints on A4, and the document keeps what it printed on.
  d.PaperSize = ReportPaper(d.PaperSize);
  SetPaper(d.PaperSize);
  ppLabel_Title->Caption = DrawingTitle(d.DrawingType, ppLabel_Title->Caption);
  // What the preview window and the print queue call it, in the language of the print.
  ppReport_Drawing->PrinterSetup.DocumentName =
      d.DrawingName.isEmpty() ? ppLabel_Title->Caption : ppLabel_Title->Caption + QStringLiteral(" - ") + d.DrawingName;
  groupName_ = d.GroupingName;
  ppReport_Drawing->PDFSettings.Title =
      groupName_.isEmpty() ? d.DrawingName : groupName_ + QStringLiteral(" - ") + d.DrawingName;
  for (TppLabel* name : {ppLabel_Drawing_Name, ppLabel_Drawing_Name1, ppLabel_Drawing_Name2}) name->Caption = d.DrawingName;
  ppLabel_Drawing_Name->SetVisible(!d.DrawingName.isEmpty());

  const bool sheet = PrintsCellSheet(document);
  // The report stays with the document between prints, so the objects, pictures and records of the
  // previous print must go before the new drawing is loaded.
  ppGO_Drawing_Full->ObjectManager()->Clear();
  for (TppImage* image : {ppImage_Drawing_Full, ppImage_Drawing_1, ppImage_Drawing_2}) {
    image->ClearPicture();
    image->SetVisible(false);
  }
  ppJITPipeline_Parts->SetRecordCount(0);
  if (sheet) {
    ppGO_Drawing_Full->SetVisible(false);
    const double zoom = document.DrawingManager() ? document.DrawingManager()->Zoom() : 1.0;
    // The piping page's cut line gives the cut; a document without one is cut in its middle.
    std::optional<double> cutLine;
    // The cut line comes from a service that may not be set, and the line it returns may lack a
    // position function. In both cases cutLine stays empty and CutOfDrawing works out the middle
    // itself.
    const std::optional<TDrawingCutLine> line = DrawingPrintServices().CutLineOf ? DrawingPrintServices().CutLineOf(&document) : std::nullopt;
    if (line && line->CutPosition) cutLine = line->CutPosition();
    FillCellSheet(*document.Sheet(), zoom, d.PrintCut, cutLine, quality);
  } else {
    ppGO_Drawing_Full->SetVisible(true);
    // The manager may be null, in which case the components are only emptied.
    FillGraphicDrawing(document.GOManager());
  }
  FillLegend(document, d.IBQ_Drawing_Controls);
  ppReport_Drawing->Reset();
}

void TDrawingReport::FillGraphicDrawing(const TGO_Manager* objects) {
  // An earlier print may have switched the title band off through dropWhole, so it is switched on
  // again before this drawing is judged.
  ppReport_Drawing->TitleBand()->Visible = true;
  ppReport_Drawing->PageLimit = 4;
  // Leftover strips would make the print handlers show old cell-sheet pages, so the list must be
  // empty for graphic objects.
  strips_.clear();
  ppGO_Drawing_Full->ObjectManager()->Clear();
  for (TppGO* part : {ppGO_Drawing_1, ppGO_Drawing_2}) {
    part->ObjectManager()->Clear();
    part->Pieces.clear();
  }
  if (!objects) return;
  ppGO_Drawing_Full->ObjectManager()->Assign(*objects);
  TGO_Renderer* renderer = ppGO_Drawing_Full->Renderer();
  // The objects have to be laid out before GraphicDrawingPages can divide them.
  renderer->LayoutObjects();
  const QList<QList<QRect>> pages = GraphicDrawingPages(*renderer, Frame().toSize());
  TppGO* components[2] = {ppGO_Drawing_1, ppGO_Drawing_2};
  // There are two components for parts, so no more than two pages of pieces are used.
  const int count = int(std::min<qsizetype>(pages.size(), 2));
  for (int i = 0; i < count; ++i) {
    components[i]->ObjectManager()->Assign(*objects);
    // The pieces were measured with the whole drawing's renderer, so the parts must use its font,
    // or texts would no longer match the cuts.
    components[i]->Renderer()->Font = renderer->Font;
    components[i]->Pieces = pages[i];
  }
  ppJITPipeline_Parts->SetRecordCount(count);
  // Once there are parts they replace the whole; with no pages the count is 0 and the drawing
  // prints undivided in the title band.
  if (count > 0) dropWhole();
}

// Chooses how a cell sheet is spread over pages: whole, as two cut parts, or as strips when the
// texts would print too small. Three measures are in use: extent is in sheet pixels at the current
// zoom, whole in pixels of the chosen quality, and natural in pixels at zoom 1. Widths of the cut
// are in the second, strips in the third, so values have to be converted before they are compared.
void TDrawingReport::FillCellSheet(TAA_DrawingContainer& container, double zoom, bool cut,
                                   std::optional<double> cutLinePosition, double quality) {
  ppReport_Drawing->TitleBand()->Visible = true;
  ppReport_Drawing->PageLimit = 4;
  strips_.clear();
  ppGO_Drawing_Full->SetVisible(false);
  for (TppGO* part : {ppGO_Drawing_1, ppGO_Drawing_2}) {
    part->ObjectManager()->Clear();
    part->Pieces.clear();
  }
  for (TppImage* image : {ppImage_Drawing_Full, ppImage_Drawing_1, ppImage_Drawing_2}) {
    image->ClearPicture();
    image->SetVisible(false);
  }
  ppJITPipeline_Parts->SetRecordCount(0);
  const QRect extent = CellSheetExtent(container);
  // An empty sheet leaves the images hidden and the record count at 0.
  if (extent.isEmpty()) return;
  // The same limits as in CellSheetPictureSize; without them the divisions by quality below would
  // not match the size of the picture.
  quality = std::clamp(quality, 1.0, 3.0);
  // Painted when printed: straight onto a PDF page (each unit picture stored once), as a
  // picture of the quality's resolution elsewhere. A sheet gone by then prints blank.
  const QSize whole = CellSheetPictureSize(extent, zoom, quality);
  // A QPointer becomes null when the sheet is destroyed, which may happen between filling and
  // printing. The paint functions hold it, and the other values, by copy because they run after
  // this function has returned.
  const QPointer<TAA_DrawingContainer> sheet(&container);
  const auto paintWhole = [sheet, zoom, extent, quality](QPainter& p) {
    if (sheet) PaintCellSheet(p, *sheet, zoom, extent, quality);
  };
  const QSizeF frame = Frame();
  const bool turn = TurnsPicture(QSizeF(whole), frame);
  // A part too small to be read on its page prints in strips laid one under the other (as a long
  // graphic drawing's pieces are), cut where the least is drawn: in sheet pixels at zoom 1.
  const QSize natural = CellSheetPictureSize(extent, zoom, 1);
  QImage atZoom1;  // where the ink is: painted when a part needs cutting
  const double readable = CellSheetReadableScale(container, zoom);
  const auto stripsOf = [&](const QRect& part, int maxPages) {
    // Painted once and then shared, so the two parts of a cut do not each render the sheet.
    if (atZoom1.isNull()) atZoom1 = RenderCellSheet(container, zoom, extent, 1);
    QList<QList<QRect>> pages =
        GraphicDrawingPages(part.size(), frame.toSize(), GraphicDrawingInk(atZoom1.copy(part)), maxPages, readable);
    for (QList<QRect>& page : pages)
      for (QRect& piece : page) piece.translate(part.topLeft());
    // The pieces were found within the copied part and have been moved by its corner, so they are
    // now places on the whole sheet, as stripsPicture expects.
    return pages;
  };
  // The strips of a page: each piece painted where the layout puts it, nothing past its cuts; at
  // the best quality's resolution, for the raster the archive keeps.
  const auto stripsPicture = [&](const QList<QRect>& pieces) {
    constexpr double kResolution = 3;
    const TGraphicPiecesLayout layout = GraphicPiecesLayout(pieces);
    // A layout of 400 by 500 becomes a picture of 1200 by 1500 pixels.
    const QSize size(int(std::lround(layout.Size.width() * kResolution)), int(std::lround(layout.Size.height() * kResolution)));
    auto picture = std::make_shared<TppPaintedPicture>(size, [sheet, zoom, extent, pieces, layout](QPainter& p) {
      if (!sheet) return;
      // Scaled here, the sheet painted at zoom 1: its labels keep their size against its cells.
      p.save();
      p.scale(kResolution, kResolution);
      for (int i = 0; i < pieces.size(); ++i) {
        const QRect placed(layout.Places[i], pieces[i].size());
        p.save();
        // The clip must be set before the move, while the painter still counts in places on the
        // page; it hides the rest of the sheet around the piece.
        p.setClipRect(placed, Qt::IntersectClip);
        // A piece starting at height 600 and placed at 310 moves the sheet up by 290, so its first
        // row lands at 310.
        p.translate(placed.topLeft() - pieces[i].topLeft());
        PaintCellSheet(p, *sheet, zoom, extent, 1);
        p.restore();
      }
      p.restore();
    });
    // The shown size comes from the layout and not from the enlarged picture, so the resolution
    // does not affect the size on paper.
    return TStripsPage{std::move(picture), FitToFrame(QSizeF(layout.Size), frame)};
  };
  TppImage* images[2] = {ppImage_Drawing_1, ppImage_Drawing_2};
  if (cut) {
    // The cut is reckoned in the pixels of the whole picture, so its widths already include the
    // quality.
    const TDrawingCut c = CutOfDrawing(whole.width(), quality, cutLinePosition);
    const int starts[2] = {0, c.RightStart}, widths[2] = {c.LeftWidth, c.RightWidth};
    for (int i = 0; i < 2; ++i) {
      // A part without width gets no record, so no blank page is printed for it.
      if (widths[i] <= 0) continue;
      const QSize size(widths[i], whole.height());
      // Each part has its own page: when it prints too small there, its strips fill that page.
      const QRect part = QRect(int(std::lround(starts[i] / quality)), 0, int(std::lround(widths[i] / quality)), natural.height())
                             .intersected(QRect(QPoint(0, 0), natural));
      // Turned, as the whole is, where that prints it larger on its page.
      const bool turnPart = TurnsPicture(QSizeF(size), frame);
      const QSize oriented = turnPart ? size.transposed() : size;
      const QSizeF fitted = FitToFrame(QSizeF(oriented), frame);
      // The fitted width over the picture's width is the scale for a quality pixel; times the
      // quality it is the scale for a pixel at zoom 1, as readable is. A part of 1500 pixels at
      // quality 3 shown 700 wide gives 1.4, the same as 700 over its 500 pixels at zoom 1.
      const double shown = fitted.width() / std::max(1, oriented.width()) * quality;
      if (shown < readable && !part.isEmpty()) {
        // Each part may use half of the pages allowed, so both together stay within the limit for
        // one drawing.
        const QList<QList<QRect>> strips = stripsOf(part, kMaxGraphicPages / 2);
        for (const QList<QRect>& pieces : strips) {
          strips_ << stripsPicture(pieces);
          if (&pieces == &strips.first()) PlaceImage(images[i], strips_.last().Picture, strips_.last().Shown, frame);
        }
        // Strips replace the part's single picture. If none could be made, the part prints as one
        // picture after all, however small.
        if (!strips.isEmpty()) continue;
      }
      auto picture = std::make_shared<TppPaintedPicture>(oriented, [paintWhole, size, turnPart, start = starts[i]](QPainter& p) {
        p.save();
        // After the move and the turn, a point x, y of the part lands at y, width - x, so its
        // right edge is at the top. The transposed size above gives the picture the matching
        // shape.
        if (turnPart) {
          p.translate(0, size.width());
          p.rotate(-90);
        }
        // Set in the part's own coordinates, before the move to its start. The sheet is painted
        // whole each time, so without the clip the other part would run into this page.
        p.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
        p.translate(-start, 0);
        paintWhole(p);
        p.restore();
      });
      const TStripsPage page{std::move(picture), fitted};
      PlaceImage(images[i], page.Picture, page.Shown, frame);
      // An undivided part is also kept as a page, because the print handler then takes each record
      // from strips_. The left part's pages come before the right part's.
      strips_ << page;
    }
    // The whole, each part (or its strips) on pages of its own, the legend.
    ppJITPipeline_Parts->SetRecordCount(int(strips_.size()));
    // Room for one page per strip, one for the whole drawing and one for the legend: five strips
    // raise the limit to 7.
    ppReport_Drawing->PageLimit = std::max(ppReport_Drawing->PageLimit, int(strips_.size()) + 2);
  }
  // Turned a quarter to the left, as QImage turns it: the drawing's right edge at the top.
  auto full = turn ? std::make_shared<TppPaintedPicture>(whole.transposed(),
                                                         [paintWhole, width = whole.width()](QPainter& p) {
                                                           p.save();
                                                           p.translate(0, width);
                                                           p.rotate(-90);
                                                           paintWhole(p);
                                                           p.restore();
                                                         })
                   : std::make_shared<TppPaintedPicture>(whole, paintWhole);
  // For a turned picture the width on paper is the sheet's height, so that is the one to compare
  // with the shown width.
  const int naturalWidth = std::max(1, turn ? natural.height() : natural.width());
  const QSizeF shownWhole = FitToFrame(QSizeF(full->Size()), frame);
  PlaceImage(ppImage_Drawing_Full, full, shownWhole, frame);
  // A whole too small to be read gives way to its strips on pages of their own, or to the parts
  // of its cut.
  if (shownWhole.width() / naturalWidth >= readable - 1e-4) return;
  // The parts of a cut are already in strips_, so only an uncut drawing needs strips of the whole
  // here. One page is added for the legend, but none for the whole, which is dropped.
  if (!cut) {
    for (const QList<QRect>& page : stripsOf(QRect(QPoint(0, 0), natural), kMaxGraphicPages)) strips_ << stripsPicture(page);
    // Without strips there is nothing to take its place, so the small whole is kept.
    if (strips_.isEmpty()) return;
    ppJITPipeline_Parts->SetRecordCount(int(strips_.size()));
    ppReport_Drawing->PageLimit = std::max(ppReport_Drawing->PageLimit, int(strips_.size()) + 1);
  }
  dropWhole();
}

void TDrawingReport::dropWhole() {
  ppImage_Drawing_Full->SetVisible(false);
  ppGO_Drawing_Full->SetVisible(false);
  // Hiding the components alone would leave an empty page, as the band has the height of the
  // frame. Both ways of filling switch the band on again.
  ppReport_Drawing->TitleBand()->Visible = false;
}

// Fills texts, values and visibility of the legend for one document and then lays it out. The rule
// rows come first, because the warnings use what they found, and the hiding for other drawing
// types comes after them so that it has the last word. The rules may be null, closed or empty; the
// rows then have no values to show.
void TDrawingReport::FillLegend(TDrawingObject& document, TDataSet* rules) {
  TDrawingDocument& d = document.Document();
  const bool piping = d.DrawingType == 1;
  const bool regulation = d.DrawingType == 3;

  // The legend's captions in the language of the print.
  ppLabel_Title_Legend->Caption = TextOr("_Report_Legend", "LEGEND");
  ppLabel_Title_Recommendation->Caption = TextOr("_Report_Recommendation", "RECOMMENDATION");
  ppLabel_Length_Rules->Caption = TextOr("_Lib_Length_Piping_Rules", "Length Piping Rules");
  ppLabel_Height_Rules->Caption = TextOr("_Lib_Height_Piping_Rules", "Height Piping Rules");
  // Even places hold Current and odd ones Max, in the order in which the constructor added them.
  for (int i = 0; i < ColumnCaptions.size(); ++i)
    ColumnCaptions[i]->Caption = i % 2 == 0 ? TextOr("_Lib_Rule_Current", "Current") : TextOr("_Lib_Rule_Max", "Max");
  for (TDrawingRuleRow& row : RuleRows) row.Caption->Caption = ruleCaption(row.Control);
  ppLabel_Oil_Provided->Caption =
      TextOr("_Lib_Oil_To_Add", "If the total length is > 80 m, it is necessary to add oil. 0.4l of FVC68D type.");
  for (int i = 0; i < 3; ++i) ppLabel_Load_Caption[i]->Caption = TextOr(kLoadCaptions[i].Key, kLoadCaptions[i].English);
  for (int i = 0; i < PipingLegend.size() && i < 4; ++i)
    PipingLegend[i]->Caption = TextOr(kPipingLegend[i].Key, kPipingLegend[i].English);
  ppLabel_Main_Branch->Caption = TextOr("_Legend_Main_Branch", "Red Multikit = Main branch");

  // The rule table.
  const bool special = d.TechnologyCategory == QLatin1String("XOJ") || d.TechnologyCategory == QLatin1String("OXK") ||
                       d.TechnologyCategory == QLatin1String("WMB");
  const int units = indoorUnitItems(d);
  bool broken = false;
  for (TDrawingRuleRow& row : RuleRows) {
    if (row.Control == 0) {
      // The height comes from the document and not from the rules, and 0 means that the row is
      // left out.
      const bool trap = d.OilTrapHeight != 0;
      row.Caption->SetVisible(trap);
      row.Max->SetVisible(trap);
      row.Max->Caption = QString::number(qRound(d.OilTrapHeight));
      continue;
    }
    // The base name carries the current value. The same name with "_MAX", "_CT" or "_MSG" gives
    // the limit, the outcome and the message.
    const QString column = QString::fromLatin1(DrawingRuleColumns[row.Control - 1]);
    row.Current->Caption = RuleValueText(rules, column);
    row.Max->Caption = RuleValueText(rules, column + QStringLiteral("_MAX"));
    TRuleRowInput in;
    in.Row = row.Control;
    in.Current = row.Current->Caption;
    in.Max = row.Max->Caption;
    in.Bit2 = d.Bit2;
    in.Wmb = special;
    in.UsesChBox = d.UsesChBox;
    in.IndoorUnitItems = units;
    // A value not computed (null) leaves the row as the last print had it; an empty text is a
    // value: a rule without a maximum (the balancing ratio when it does not apply) is left out.
    const bool unknown = fieldNull(rules, column) || fieldNull(rules, column + QStringLiteral("_MAX"));
    const bool hidden = RuleRowHiddenForLine(in);
    // Hiding for the product line goes before a missing value: a row that does not belong to this
    // line is hidden even when its value is null.
    if (unknown && !hidden) continue;
    const bool shown = !hidden && RuleRowShownByValues(in);
    row.Caption->SetVisible(shown);
    row.Current->SetVisible(shown);
    row.Max->SetVisible(shown);
    // The message shares the row's line, so one left from an earlier print must go with the row.
    if (row.Control == 21 && ppLabel21Msg && !shown) ppLabel21Msg->SetVisible(false);
    if (!shown) continue;
    // The rule holds only when the column contains exactly "1"; an empty or null outcome on a
    // shown row counts as broken.
    const bool holds = fieldText(rules, column + QStringLiteral("_CT")) == QLatin1String("1");
    if (row.Control == 21 && ppLabel21Msg) {
      ppLabel21Msg->Caption = fieldText(rules, column + QStringLiteral("_MSG"));
      ppLabel21Msg->SetVisible(!ppLabel21Msg->Caption.isEmpty());
      // Caption and message occupy the same place, so exactly one of them shows. The current value
      // and the limit stay beside it.
      row.Caption->SetVisible(ppLabel21Msg->Caption.isEmpty());
    }
    // Only rows that are shown get here, so a hidden rule cannot raise the warning about exceeded
    // lengths.
    broken = broken || !holds;
    row.Current->Font.Color = holds ? QColor(Qt::black) : QColor(255, 0, 0);
  }
  // An empty or unreadable amount converts to 0 and hides the line about the oil.
  ppLabel_Oil_Provided->SetVisible(piping && fieldText(rules, QStringLiteral("DR_OIL_TO_PROVIDE")).toDouble() > 0);

  // Warnings and recommendations.
  const TDrawing_Calculation& c = d.Calculation;
  // Pairs each notice with its condition, so a further warning needs only a memo and a line here.
  // The value of broken is copied into the table, which must therefore come after the loop over
  // the rules.
  const struct {
    TppMemo* memo;
    bool shown;
    const char* key;
    const char* fallback;
  } warnings[] = {
      {ppMemo_Warning_Exceed_Length, broken, "_MsgWarn_ExceedePiping",
       "A piping length rule or a piping height rule has been broken. A value exceed the maximum value allowed for this "
       "outdoor unit !"},
      {ppMemo_Warning_Nb_Branch, c.WarnBranchCount, "_MsgWarn_Nb_Branch", "There are too many branches."},
      {ppMemo_Warning_Nb_MK_Bef_Branch, c.WarnMultikitsBeforeBranch, "_MsgWarn_Nb_MK_Before_Branch",
       "There are too many multikits before a branch."},
      {ppMemo_Warning_Branch_Restriction, c.BranchRestriction1, "_MsgWarn_Branch_Restriction",
       "The total piping length on each side of the main piping branch multikit is over 30m."},
      {ppMemo_Warning_Branch_Restriction2, c.BranchRestriction2, "_MsgWarn_Branch_Restriction2",
       "The total piping length on each side of the main piping branch multikit is over 30m."},
      {ppMemo_Warning_IU_Not_On_Drawing, c.UnitsNotOnDrawing, "_MsgWarn_IU_Not_On_Drawing2",
       "Some indoor units of the grouping are not on the drawing."},
      {ppMemo_Warning_No_Length, c.LengthsNotFilled, "_MsgWarn_NoLength",
       "Information: The lengths of that scheme have not been filled; pipe sections and branches may not be consistent."},
      {ppMemo_Warning_Additional_Refrigerant, c.ChargeAboveMaximum, "_MsgWarn_Additional_Refrigerant",
       "The additional refrigerant charge is above the maximum allowed for the outdoor unit."},
  };
  for (const auto& w : warnings) {
    const bool shown = piping && w.shown;
    // A hidden memo is emptied too, so it keeps no sentence from the last print.
    w.memo->Lines = shown ? QStringList{QStringLiteral("- ") + TextOr(w.key, w.fallback)} : QStringList{};
    w.memo->SetVisible(shown);
  }
  const bool replacement = c.FirstGroupSet() || d.Series.Kvrt;
  const auto& extendedLengthOf = DrawingPrintServices().ExtendedLengthOf;
  // The service may be unset or give no answer. Both leave out the whole notice, the pipe-size
  // lines included, because its wording depends on the answer.
  const std::optional<bool> extended = extendedLengthOf ? extendedLengthOf(document) : std::nullopt;
  const QStringList available =
      replacement && extended.has_value() ? AvailablePipingTexts(d.Series.Kvrt, *extended, c.PipeNotAvailable) : QStringList{};
  ppMemo_AvailablePiping->Lines = available;
  ppMemo_AvailablePiping->SetVisible(piping && !available.isEmpty());
  bool anyWarning = false;
  for (const auto& w : warnings) anyWarning = anyWarning || w.memo->Visible();
  // Read back from the memos once their visibility is final, so the heading never stands alone.
  ppLabel_Title_Recommendation->SetVisible(piping && (anyWarning || ppMemo_AvailablePiping->Visible()));

  // Only a piping drawing shows its rules, loads and piping legend.
  ppLabel_Length_Rules->SetVisible(piping);
  ppLabel_Height_Rules->SetVisible(piping);
  for (TppLabel* caption : ColumnCaptions) caption->SetVisible(piping);
  // The loop above may have shown rows for a drawing of another type, so they are hidden here
  // afterwards.
  if (!piping)
    for (TDrawingRuleRow& row : RuleRows)
      for (TppLabel* l : {row.Caption, row.Current, row.Max}) l->SetVisible(false);
  if (!piping && ppLabel21Msg) ppLabel21Msg->SetVisible(false);
  const double loads[3] = {d.RefrigerantOutdoor, d.RefrigerantIndoorAndPiping, d.RefrigerantTotal};
  TppLabel* values[3] = {ppLabel_Load_OU, ppLabel_Load_Provided, ppLabel_Load_Total};
  for (int i = 0; i < 3; ++i) {
    values[i]->Caption = FormatFloat(QStringLiteral("#0.00"), loads[i]) + QStringLiteral(" kg");
    ppLabel_Load_Caption[i]->SetVisible(piping);
    values[i]->SetVisible(piping);
  }
  for (TppLabel* l : PipingLegend) l->SetVisible(piping);
  ppLabel_Main_Branch->SetVisible(piping && d.Series.Kvrt);

  // The control-system legend, or the multi-split line's caution notice instead.
  ppRichText_RCS->RichText.clear();
  ppRichText_RCS->SetVisible(false);
  const bool split = regulation && d.Bit8;
  // The caution notice and the ordinary control legend exclude each other. If the notice cannot be
  // read, the failure is logged and the print goes on without either of them.
  if (split) {
    const QString file = Manager ? TForm_Electrical_Drawing_2_Legend::CautionFile(Manager->ExeDir, Manager->LanguageCode)
                                 : QString();
    QFile notice(file);
    if (!file.isEmpty() && notice.open(QIODevice::ReadOnly)) {
      ppRichText_RCS->RichText = QString::fromUtf8(notice.readAll());
      ppRichText_RCS->SetVisible(true);
    } else {
      qWarning().noquote() << "The control-system caution notice is missing for language" << (Manager ? Manager->LanguageCode : QString());
    }
  }
  const bool controlLegend = regulation && !split;
  const std::pair<TppLabel*, QString> texts[] = {
      {ppLabel_Title_RCS_Legend, TextOr("_LibRCSLinkBox", "RCS link description")},
      {ppLabel_RCS_Legend_1, TextOr("_LibRCSLinkDesc1", "Minimum recommended section (up to 500 m) : 2 x 0.75 mm² connected to earth at one point.")},
      {ppLabel_RCS_Legend_2, TextOr("_LibRCSLinkDesc2", "Cable characteristics : non polar, twisted shielded pair of cable.")},
      {ppLabel_MS_Connection[0], TextOr("_LibMSRCSDesc1", "One Remote Control Switch can control up to 16 Indoor Units as a maximum.")},
      {ppLabel_MS_Connection[1], TextOr("_LibMSRCSDesc2", "Two Remote Control Switch can be connected in the same unit or unit group.")},
      {ppLabel_MS_Connection[2], TextOr("_LibMSRCSDesc3", "The second one is a subsidiary remote control switch.")},
      {ppLabel_Title_Trellis_Legend, TextOr("_LibCommLineBox", "Trellis2 communication line description")},
      {ppLabel_Trellis_Legend[0], TextOr("_LibCommLineDesc1", "Minimum recommended section : 2 x 0.75 mm² connected to earth at one point. Shielding must be renewed every 300m.")},
      {ppLabel_Trellis_Legend[1], TextOr("_LibCommLineDesc2", "Transmitting wires : non polar, twisted shielded pair of cable.")},
      {ppLabel_Trellis_Legend[2], TextOr("_LibGenDesc1", "Maximum Trellis2 communication line length is 1000 m.")},
      {ppLabel_Trellis_Legend[3], TextOr("_LibGenDesc2", "Maximum number of Outdoor Units is 64.")},
      {ppLabel_Trellis_Legend[4], TextOr("_LibGenDesc3", "Maximum number of Indoor Units is 160.")},
      {ppLabel_Trellis_Legend[5], TextOr("_LibGenDesc4", "Number of CSS :") + u' ' + d.NumberOfStations},
  };
  for (const auto& [l, text] : texts) {
    // The captions are set even when hidden, and each is shown or hidden by the same flag, so
    // nothing remains from an earlier drawing type.
    l->Caption = text;
    l->SetVisible(controlLegend);
  }
  ppImage_RCS_Link->SetPicture(lineSymbol(QSize(35, 15), QColor(128, 128, 128)));
  ppImage_Trellis_Legend_1->SetPicture(lineSymbol(QSize(35, 15), QColor(0, 0, 255)));
  ppImage_RCS_Link->SetVisible(controlLegend);
  ppImage_Trellis_Legend_1->SetVisible(controlLegend);
  // Must come last, since the layout reads the visibility and the memo texts set above.
  LayoutLegend();
}

// Walks legendOrder_ from the top and gives each visible line its place, so hidden lines leave no
// gaps. Components that share a line are looked up by the caption they stand beside. It also
// decides whether the summary band prints at all.
void TDrawingReport::LayoutLegend() {
  const QSizeF frame = Frame();
  const double width = frame.width();
  // The shares leave 2 percent free on the right: at a width of 700 the caption takes 448 and each
  // value 119, ending at 686.
  const double captionWidth = width * 0.64, valueWidth = width * 0.17;
  double top = 0;
  // The components that stand on the line of another.
  QHash<TppComponent*, QList<TppComponent*>> besides;
  for (const TDrawingRuleRow& row : RuleRows) besides[row.Caption] = {row.Current, row.Max};
  if (ppLabel21Msg)
    for (const TDrawingRuleRow& row : RuleRows)
      if (row.Control == 21) besides[row.Caption] << ppLabel21Msg;
  // Missing captions come back as null from value(), which the loops below check for.
  besides[ppLabel_Length_Rules] = {ColumnCaptions.value(0), ColumnCaptions.value(1)};
  besides[ppLabel_Height_Rules] = {ColumnCaptions.value(2), ColumnCaptions.value(3)};
  TppLabel* loadValues[3] = {ppLabel_Load_OU, ppLabel_Load_Provided, ppLabel_Load_Total};
  for (int i = 0; i < 3; ++i) besides[ppLabel_Load_Caption[i]] = {loadValues[i]};

  // Bullets stand before the control-system texts.
  QList<TppComponent*> bulleted;
  for (TppLabel* l : {ppLabel_RCS_Legend_1, ppLabel_RCS_Legend_2, ppLabel_MS_Connection[0], ppLabel_MS_Connection[1],
                      ppLabel_MS_Connection[2], ppLabel_Trellis_Legend[0], ppLabel_Trellis_Legend[1], ppLabel_Trellis_Legend[2],
                      ppLabel_Trellis_Legend[3], ppLabel_Trellis_Legend[4], ppLabel_Trellis_Legend[5]})
    bulleted << l;
  // All bullets start hidden, and the loop shows those whose text is visible.
  for (TppImage* bullet : Bullets) bullet->SetVisible(false);

  bool any = false;
  for (TppComponent* c : legendOrder_) {
    // A rule row whose caption gave way to its message still takes its line.
    const QList<TppComponent*> others = besides.value(c);
    const bool lineShown =
        c->Visible() || std::any_of(others.begin(), others.end(), [](TppComponent* o) { return o && o->Visible(); });
    if (!lineShown) continue;
    // The title is always in the list, so it does not count as content; otherwise an empty legend
    // would still take a page.
    if (c != ppLabel_Title_Legend) any = true;
    const bool titled = c == ppLabel_Title_Legend || c == ppLabel_Title_Recommendation;
    if (c == ppLabel_Title_Recommendation || c == ppLabel_Length_Rules || c == ppLabel_Height_Rules ||
        c == ppLabel_Title_RCS_Legend || c == ppLabel_Title_Trellis_Legend || c == PipingLegend.value(0) ||
        c == ppLabel_Load_Caption[0])
      top += kGap;
    // The position in the list is also the number of the bullet; -1 means a line without one,
    // which gets no indent.
    const int bullet = int(bulleted.indexOf(c));
    const double indent = bullet >= 0 ? 14 : 0;
    double height = kRowHeight;
    if (auto* memo = dynamic_cast<TppMemo*>(c)) {
      const QFontMetricsF metrics(memo->Font.ToQFont());
      // The rectangle is far higher than needed, so only the width wraps the text and the measured
      // height is that of all its lines.
      height = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, memo->Lines.join(u'\n')).height() + 6;
    }
    if (c == ppRichText_RCS) height = 300;
    if (titled) height = 28;
    if (c == ppImage_RCS_Link || c == ppImage_Trellis_Legend_1) height = 18;
    const bool rowLine = besides.contains(c);
    const double ownWidth = rowLine ? captionWidth : width - indent;
    if (c == ppImage_RCS_Link || c == ppImage_Trellis_Legend_1) c->SetBoundsInUnits(0, top, 35, 15);
    else c->SetBoundsInUnits(indent, top, ownWidth, height);
    if (bullet >= 0 && bullet < Bullets.size() && c->Visible()) {
      Bullets[bullet]->SetBoundsInUnits(2, top + 3, 8, 8);
      Bullets[bullet]->SetVisible(true);
      Bullets[bullet]->BringToFront();
    }
    for (int i = 0; i < others.size(); ++i) {
      TppComponent* o = others[i];
      if (!o) continue;
      // Placed exactly over the caption it replaces, while the current value starts at the end of
      // the caption column and the limit one column further, at 448 and 567 for a width of 700.
      if (o == ppLabel21Msg) o->SetBoundsInUnits(0, top, captionWidth, height);
      else if (c == ppLabel_Load_Caption[0] || c == ppLabel_Load_Caption[1] || c == ppLabel_Load_Caption[2])
        o->SetBoundsInUnits(captionWidth, top, valueWidth * 2, height);
      else o->SetBoundsInUnits(captionWidth + i * valueWidth, top, valueWidth, height);
    }
    // Grows only for shown lines, and by the height each really took, so a long warning pushes the
    // following ones down.
    top += height;
  }
  // The legend has a page of its own: its band is as high as a page's body.
  TppBand* summary = ppReport_Drawing->SummaryBand();
  summary->Visible = any;
  const TppPrinterSetup& setup = ppReport_Drawing->PrinterSetup;
  summary->HeightMicrons = setup.PaperSize().height() - setup.MarginTop - setup.MarginBottom -
                           ppReport_Drawing->HeaderBand()->HeightMicrons - ppReport_Drawing->FooterBand()->HeightMicrons;
}

// Returns the document's report, making it on first use. The document is its owner, so the report
// lives as long as the document and the next print finds it again; callers must not delete it.
TDrawingReport* DrawingReportOf(TDrawingObject* document) {
  if (!document) return nullptr;
  // Not findChild: without a meta-object of its own the class would match any child.
  for (QObject* child : document->children())
    if (auto* report = dynamic_cast<TDrawingReport*>(child)) return report;
  return new TDrawingReport(document);
}

// Brings the document up to date, fills its report and sends it to the given device or file. The
// result is that of PrintReport, or false when there is no document.
bool PrintDrawingReport(TDrawingObject* document, double quality, const QString& deviceType, const QString& outputFile) {
  TDrawingReport* report = DrawingReportOf(document);
  if (!report) return false;
  TDrawingDocument& d = document->Document();
  if (d.Items()) {
    // These steps come before Fill because the legend reads the calculation's warnings, the
    // refrigerant loads and the rule values from the document. The rules are checked only for
    // piping drawings, as the legend shows them for no other type.
    d.WaitForCalculation();
    d.SaveItems();
    if (d.DrawingType == 1) d.CheckPipingRules();
  }
  // The graphic objects print as vectors: the quality only sets a cell sheet's resolution.
  report->Fill(*document, quality);
  TppReport* r = report->ppReport_Drawing;
  // The output is set after Fill, which changes the paper and the document's name in the same
  // report.
  SetReportOutput(r, deviceType, outputFile);
  return PrintReport(r);
}
