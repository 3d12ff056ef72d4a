/*
 * Lays out a printed list of powered units, with one detail band per table row, and fills it for
 * one drawing at a time. The constructor chains table, data source and pipeline and builds the
 * layout once; Load then puts a drawing's rows into the table and hands the table to the data
 * source. Two hooks finish the work at print time: the report's picks the earth picture and fits
 * the columns to the captions, the detail band's stacks the lines for the current row. Both rely
 * on captions_ and values_, which build() fills in step.
 */
#include "drawings/core/uPowerSupplyReport.h"

#include <QBuffer>

#include "app/uReportLayout.h"
#include "drawings/core/uPowerSupply.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppText.h"

namespace {

// The power-supply report's labels stand 2 mm above their half font size.
TppLabel* label(TppBand* band, const QString& caption, double left, double top, double width, double size = 9) {
  return AddReportLabel(band, caption, left, top, width, size, false, 2);
}

// Font size 9 and a height of 6.5 mm are starting values; a caller may change the returned field,
// as build() does for the bold reference line.
TppDBText* dbText(TppBand* band, TppDataPipeline* pipeline, const char* field, double left, double top, double width) {
  auto* t = new TppDBText(band);
  t->SetBand(band);
  t->DataPipeline = pipeline;
  t->DataField = QString::fromLatin1(field);
  t->Font.Size = 9;
  t->SetBoundsInUnits(left, top, width, 6.5);
  return t;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TPowerSupplyReport::TPowerSupplyReport(QObject* parent) : QObject(parent) {
  kbmMemTable_Power_Supply = new TMemTable(this);
  kbmMemTable_Power_Supply->setObjectName(QStringLiteral("kbmMemTable_Power_Supply"));
  DefinePowerSupplyTable(kbmMemTable_Power_Supply);
  DataSource_Power_Supply = new TDataSource(this);
  DBPipeline_Power_Supply = new TppDBPipeline(this);
  DBPipeline_Power_Supply->SetDataSource(DataSource_Power_Supply);
  // The layout comes last because it hands the pipeline to the report and to its data fields. The
  // data source has no data set until Load.
  build();
}

// The texts repeat the captions set in build() character for character. A caption changed in one
// place needs the same change in the other, or the pair no longer matches.
QList<QPair<QString, QString>> TPowerSupplyReport::LabelKeys() {
  return {{QStringLiteral("POWER SUPPLY"), QStringLiteral("_Power_Supply_Drawing_Type_Title")},
                         {QStringLiteral("Connection :"), QStringLiteral("_Report_Connection")},
                         {QStringLiteral("Voltage :"), QStringLiteral("_Report_Voltage")},
                         {QStringLiteral("Max current :"), QStringLiteral("_Report_Max_Current")},
                         {QStringLiteral("Elect. Prot. Size :"), QStringLiteral("_Report_Protection_Size")},
                         {QStringLiteral("Power Supply Line Size :"), QStringLiteral("_Report_Supply_Line_Size")},
                         {QStringLiteral("The above wire size and protections are selected at the maximum current of the "
                                         "unit according to EN-60 335-1.Adapt this data to local codes and field configuration."),
                          QStringLiteral("_Report_Wire_Size_Note")},
                         {QStringLiteral("If nominal voltage of indoor units is 240V, change the primary voltage of the "
                                         "tranformer by using connector CN20 instead of CN21."),
                          QStringLiteral("_Report_Transformer_Note")}};
}

void TPowerSupplyReport::build() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("POWER SUPPLY");
  r->DataPipeline = DBPipeline_Power_Supply;
  r->NoDataBehaviors = ndBlankReport;
  // The lambda reads GroupName when it is called, so a name set by a later Load is used although
  // the layout is built once.
  ppLabel_Group = AddReportHeader(r, QStringLiteral("POWER SUPPLY"), [this] { return GroupName; }).ppLabel_Group;

  TppBand* detail = r->DetailBand();
  detail->SetHeight(36);
  auto* reference = dbText(detail, DBPipeline_Power_Supply, "FI_REFERENCE", 0, 1, 120);
  reference->Font.Bold = true;
  reference->Font.Size = 10;
  ppImage_Picture = new TppImage(detail);
  ppImage_Picture->SetBand(detail);
  ppImage_Picture->DataPipeline = DBPipeline_Power_Supply;
  ppImage_Picture->DataField = QStringLiteral("FI_PICTURE");
  ppImage_Picture->Stretch = true;
  ppImage_Picture->MaintainAspectRatio = true;
  ppImage_Picture->Center = true;
  ppImage_Picture->SetBoundsInUnits(0, 8, 30, 26);
  // This image has no data field: its picture does not depend on the row and is loaded in the
  // report's BeforePrint, when Printing is known.
  ppImage_Earth = new TppImage(detail);
  ppImage_Earth->SetBand(detail);
  ppImage_Earth->Stretch = true;
  ppImage_Earth->SetBoundsInUnits(34, 14, 8, 8);
  ppLabel_X = label(detail, QStringLiteral("X"), 34, 26, 4);
  ppDBText_Number = dbText(detail, DBPipeline_Power_Supply, "FI_NUMBER", 38, 26, 10);
  // The count shows only above 1 (read from its text; no integer counts as 0).
  auto countAboveOne = [this] {
    bool ok = false;
    const int n = DBPipeline_Power_Supply->GetFieldValue(QStringLiteral("FI_NUMBER")).toString().toInt(&ok);
    return ok && n > 1;
  };
  // The sign and the number share one test and so show or hide together: a count of 3 prints both,
  // a count of 1 prints neither.
  ppLabel_X->OnPrint = [countAboveOne](TppComponent* c) { c->SetVisible(countAboveOne()); };
  ppDBText_Number->OnPrint = [countAboveOne](TppComponent* c) { c->SetVisible(countAboveOne()); };
  // The order here is the order on paper. The tops are 8, 13.2, 18.4, 23.6 and 28.8 mm; the last
  // value, 6.5 mm high, ends at 35.3 mm and still fits the 36 mm band.
  const struct {
    const char* caption;
    const char* field;
  } values[] = {{"Connection :", "FI_CODE_POWER_SUPPLY"},
                {"Voltage :", "FI_VOLTAGE"},
                {"Max current :", "FI_MAXIMUM_INTENSITY"},
                {"Elect. Prot. Size :", "FI_ELECTRICAL_PROT"},
                {"Power Supply Line Size :", "FI_POWER_SUPPLY_LINE"}};
  constexpr double kFirstLine = 8, kLineStep = 5.2;
  double top = kFirstLine;
  for (const auto& v : values) {
    TppLabel* caption = label(detail, QString::fromLatin1(v.caption), 60, top, 45);
    // The two lists must grow together, because the hooks pair a caption with its value by index.
    captions_ << caption;
    values_ << dbText(detail, DBPipeline_Power_Supply, v.field, 106, top, 78);
    if (QLatin1String(v.field) == QLatin1String("FI_MAXIMUM_INTENSITY")) {
      ppLabel_Max_Current = caption;
      caption->SetName(QStringLiteral("ppLabel_Max_Current"));
    }
    top += kLineStep;
  }
  // A unit without a current (a central station) has no current line: the lines below it move
  // up, leaving no gap.
  detail->BeforePrint = [this](TppBand*) {
    // Empty text means no current; a stored "0" still counts as one and keeps the line.
    const bool current =
        !DBPipeline_Power_Supply->GetFieldValue(QStringLiteral("FI_MAXIMUM_INTENSITY")).toString().isEmpty();
    // Visibility and tops are set anew for each row, since the row before may have hidden or moved
    // lines. Without a current the protection line prints at 18.4 mm instead of 23.6.
    double line = kFirstLine;
    for (qsizetype i = 0; i < captions_.size(); ++i) {
      const bool shown = current || captions_[i] != ppLabel_Max_Current;
      captions_[i]->SetVisible(shown);
      values_[i]->SetVisible(shown);
      if (!shown) continue;
      captions_[i]->SetTop(line);
      values_[i]->SetTop(line);
      line += kLineStep;
    }
  };
  // This waits until printing because Printing and the caption texts can change after the layout
  // is built.
  r->BeforePrint = [this](TppProducer*) {
    ppImage_Earth->LoadPicture(png(EarthPicture(Printing)));
    placeValues();
  };

  // The firm's footer under the two notes on the wire sizes.
  TppBand* footer = AddReportFooter(r).Band;
  // The footer's own objects move down before the notes are added; done afterwards, the loop would
  // push the notes down as well.
  for (TppComponent* c : footer->Objects()) c->SetTop(c->Top() + 20);
  footer->SetHeight(footer->Height() + 20);
  auto* note1 = label(footer, QStringLiteral("The above wire size and protections are selected at the maximum current of the unit "
                                             "according to EN-60 335-1.Adapt this data to local codes and field configuration."),
                      0, 0, 184.6, 8);
  note1->WordWrap = true;
  note1->SetHeight(9);
  label(footer, QStringLiteral("If nominal voltage of indoor units is 240V, change the primary voltage of the tranformer "
                               "by using connector CN20 instead of CN21."),
        0, 10, 184.6, 8)
      ->WordWrap = true;
}

// Works in micrometres, while the layout is given in millimetres: the captions start at 60000 and
// the values at 106000. A widest caption of 50000 moves the values to 60000 + 50000 + 1500 =
// 111500; one of up to 44500 leaves them at 106000.
void TPowerSupplyReport::placeValues() {
  if (captions_.isEmpty() || values_.isEmpty()) return;
  constexpr int kGap = 1500;  // micrometres between a caption and its value
  const int left = captions_.first()->Bounds().left();
  const int right = values_.first()->Bounds().right();
  int widest = 0;
  for (const TppLabel* caption : std::as_const(captions_)) widest = std::max(widest, ppTextWidth(caption->Font, caption->Caption));
  // As designed while the captions fit; never narrower than that.
  const int valueLeft = std::max(106000, left + widest + kGap);
  for (TppLabel* caption : std::as_const(captions_)) {
    QRect b = caption->Bounds();
    b.setWidth(valueLeft - kGap - left);
    caption->SetBounds(b);
  }
  for (TppDBText* value : std::as_const(values_)) {
    QRect b = value->Bounds();
    b.setLeft(valueLeft);
    // The right edge stays where it was unless that would leave a value narrower than 20 mm.
    b.setRight(std::max(valueLeft + 20000, right));
    value->SetBounds(b);
  }
}

// An id of 0 or less also leaves the earlier group name and rows in place.
void TPowerSupplyReport::Load(int drawingId, const QString& groupName) {
  if (drawingId <= 0) return;
  GroupName = groupName;
  FillPowerSupplyTable(drawingId, kbmMemTable_Power_Supply, CurrentPowerSupplyLabels(drawingId));
  DataSource_Power_Supply->SetDataSet(kbmMemTable_Power_Supply);
}
