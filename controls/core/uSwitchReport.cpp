/*
 * Lays out the two-column switches report in code and connects it to the switch list. The
 * constructor creates the data source and pipeline and builds the bands once; Prepare then
 * attaches the data module's memory table and has it filled for a drawing, and can be called again
 * for another one. While printing, callbacks adjust each line: they show or hide the "Modify"
 * mark, record which line it belongs to and stretch the band for a tall bank. Clicks on a mark go
 * out through OnModify.
 */
#include "controls/core/uSwitchReport.h"

#include <algorithm>

#include "app/uReportLayout.h"
#include "controls/core/AA_ppDipSwitch.h"
#include "drawings/core/uPowerSupply.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"
#include "selection/uDataModule_Selection.h"

namespace {

// The bars of the units and banks: red 189, green 39, blue 46.
const QColor kBarColour(189, 39, 46);
// Must agree with the report's ColumnWidth of 85990 microns, since bars and frame lines are drawn
// to this width.
constexpr double kColumnWidth = 85.99;  // millimetres

// The switches report's labels stand 2 mm above their half font size.
TppLabel* label(TppBand* band, const QString& caption, double left, double top, double width, double size,
                bool bold = false, QColor colour = Qt::black) {
  TppLabel* l = AddReportLabel(band, caption, left, top, width, size, bold, 2);
  l->Font.Color = colour;
  return l;
}

// The text is white, so it can be read only on top of a bar. The height follows the font size:
// size 10 gives 10 * 0.5 + 2 = 7 mm.
TppDBText* dbText(TppBand* band, TppDataPipeline* pipeline, const char* field, double left, double top, double width,
                  double size) {
  auto* t = new TppDBText(band);
  t->SetBand(band);
  t->DataPipeline = pipeline;
  t->DataField = QString::fromLatin1(field);
  t->Font.Size = size;
  t->Font.Bold = true;
  t->Font.Color = Qt::white;
  t->SetBoundsInUnits(left, top, width, size * 0.5 + 2);
  return t;
}

TppShape* bar(TppBand* band, double top, double height) {
  auto* s = new TppShape(band);
  s->SetBand(band);
  s->PenWidth = 0;
  s->BrushColor = kBarColour;
  s->SetBoundsInUnits(0, top, kColumnWidth, height);
  return s;
}

TppLine* line(TppBand* band, TppLinePosition position, double left, double top, double width, double height) {
  auto* l = new TppLine(band);
  l->SetBand(band);
  l->Position = position;
  l->Color = kBarColour;
  l->SetBoundsInUnits(left, top, width, height);
  return l;
}

// Returns the two lines so that the detail band can lengthen them later; the unit header ignores
// the result because its height is fixed.
QList<TppLine*> sideLines(TppBand* band, double top, double height) {
  return {line(band, TppLinePosition::lpLeft, 0, top, 1, height),
          line(band, TppLinePosition::lpRight, kColumnWidth - 1, top, 1, height)};
}

}  // namespace

// The pipeline has to exist before build(), which hands it to the report and to the data-bound
// controls.
TSwitchReport::TSwitchReport(QObject* parent) : QObject(parent) {
  DataSource_Switch = new TDataSource(this);
  DataSource_Switch->setObjectName(QStringLiteral("DataSource_Switch"));
  ppDBPipeline_Switch = new TppDBPipeline(this);
  ppDBPipeline_Switch->SetDataSource(DataSource_Switch);
  build();
}

// The first string of each pair repeats a caption set in build(), character for character. A
// caption changed in one place must be changed in the other.
QList<QPair<QString, QString>> TSwitchReport::LabelKeys() {
  return {{QStringLiteral("SWITCHES"), QStringLiteral("_Report_Switches")},
       {QStringLiteral("Warning : adjustment of the switches must be checked and corrected if necesssary."),
        QStringLiteral("_Report_Switches_Warning")},
       {QStringLiteral("Modify"), QStringLiteral("_Report_Modify")},
       {QStringLiteral("The black square shows the switch position."), QStringLiteral("_Report_Switch_Position")}};
}

void TSwitchReport::build() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("SWITCHES");
  r->DataPipeline = ppDBPipeline_Switch;
  r->NoDataBehaviors = ndBlankReport;
  r->Columns = 2;
  // Positions are in microns and the columns touch: 19050 + 85990 = 105040.
  r->ColumnPositions = {19050, 105040};
  r->ColumnWidth = 85990;

  // The group name is fetched through a callback, so the report shows the name given to the latest
  // Prepare although the header is built only once.
  const TReportHeader firm = AddReportHeader(r, QStringLiteral("SWITCHES"), [this] { return GroupName; });
  TppBand* header = firm.Band;
  const double firmHeight = header->Height();
  // Adds 7 mm below the firm's header for the warning, whose size 8 text is 6 mm high. The space
  // stays reserved even while the warning is hidden.
  header->SetHeight(firmHeight + 7);
  ppLabel_Warning = label(header, QStringLiteral("Warning : adjustment of the switches must be checked and corrected if necesssary."),
                          0, firmHeight, 172, 8, true, kBarColour);
  ppLabel_Warning->SetName(QStringLiteral("ppLabel_Warning"));
  ppLabel_Warning->SetVisible(false);

  // One unit per column: its label on a bar, its picture below.
  TppGroup* unit = r->AddGroup(QStringLiteral("FI_NBIU"));
  unit->NewColumn = true;
  TppBand* unitHeader = unit->HeaderBand();
  unitHeader->SetHeight(40);
  bar(unitHeader, 0, 7);
  auto* code = dbText(unitHeader, ppDBPipeline_Switch, "RP_CODE", 2, 1, kColumnWidth - 4, 10);
  code->SetName(QStringLiteral("ppDBText_RP_CODE"));
  ppImage_Entity = new TppImage(unitHeader);
  ppImage_Entity->SetBand(unitHeader);
  ppImage_Entity->SetName(QStringLiteral("ppImage_Entity"));
  ppImage_Entity->DataPipeline = ppDBPipeline_Switch;
  ppImage_Entity->DataField = QStringLiteral("RP_PICTURE");
  ppImage_Entity->Stretch = true;
  ppImage_Entity->MaintainAspectRatio = true;
  ppImage_Entity->Center = true;
  // Centred in the column: (85.99 - 46) / 2 is about 20 mm. It ends at 38.5 mm, inside the 40 mm
  // header.
  ppImage_Entity->SetBoundsInUnits(20, 8.5, 46, 30);
  sideLines(unitHeader, 7, 33);

  // One bank: its code and setting on a bar, the bank drawn below, the "Modify" mark at the left.
  TppBand* detail = r->DetailBand();
  detail->SetHeight(31);
  bar(detail, 0, 8.5);
  dbText(detail, ppDBPipeline_Switch, "DW_CODE", 2, 1.5, 16, 9);
  auto* description = dbText(detail, ppDBPipeline_Switch, "DS_DESCRIPTION", 20, 0.5, kColumnWidth - 22, 8);
  // The catalogue writes its settings' numbers with a point ("22.4 kW").
  description->OnGetText = [](TppComponent*, QString& text) { text = LocalizeNumberText(text); };
  description->WordWrap = true;
  // Higher than the 6 mm dbText gives size 8, to leave room for wrapped text; 0.5 + 7.5 = 8 mm
  // still fits on the 8.5 mm bar.
  description->SetHeight(7.5);
  auto* bank = new TAA_ppDipSwitch(detail);
  bank->SetBand(detail);
  bank->SetName(QStringLiteral("AA_ppDipSwitch_Switch"));
  bank->DataPipeline = ppDBPipeline_Switch;
  bank->DataField = QStringLiteral("NBSWITCHPOS");
  // Ends at 29.579 mm, just above the frame's bottom line at 30 mm. This is the least height;
  // BeforePrint may increase it.
  bank->SetBoundsInUnits(20.373, 10, 64.823, 19.579);
  Shape_Modify = new TppShape(detail);
  Shape_Modify->SetBand(detail);
  Shape_Modify->SetName(QStringLiteral("Shape_Modify"));
  Shape_Modify->Shape = TppShapeType::stRoundRect;
  Shape_Modify->PenColor = QColor(255, 0, 0);
  Shape_Modify->BrushClear = true;
  Shape_Modify->SetBoundsInUnits(2, 15.5, 15.5, 6);
  Label_Modify = label(detail, QStringLiteral("Modify"), 3.5, 16.5, 12.5, 8, true, QColor(255, 0, 0));
  Label_Modify->SetName(QStringLiteral("Label_Modify"));
  Label_Modify->Alignment = TppTextAlignment::taCenter;
  // Shape and label get the same handlers, so they appear together and a click on either one
  // reports the line.
  for (TppComponent* mark : {static_cast<TppComponent*>(Shape_Modify), static_cast<TppComponent*>(Label_Modify)}) {
    mark->OnPrint = [this](TppComponent* c) { c->SetVisible(markShown()); };
    // The command carries its line, which a click reports.
    mark->OnDrawCommandCreate = [this](TppComponent*, TppDrawCommand* command) {
      // The id is read while the pipeline stands on the line being printed. By the time of a click
      // it may stand on another record.
      command->ClickValue = ppDBPipeline_Switch->GetFieldValue(QStringLiteral("DW_ID"));
    };
    mark->OnDrawCommandClick = [this](TppComponent*, TppDrawCommand* command) {
      if (command->ClickValue.isValid() && OnModify) OnModify(command->ClickValue.toInt());
    };
  }
  const QList<TppLine*> sides = sideLines(detail, 8.5, 22.5);
  TppLine* bottom = line(detail, TppLinePosition::lpBottom, 0, 30, kColumnWidth, 1);
  // A bank taller than its place (a stack of four slide switches) lengthens its line's band, so
  // that it is never cut and stays inside the frame.
  const QRect bankPlace = bank->Bounds();
  // The original sizes are captured by value, and each line is measured from them. Working from
  // the current sizes instead would add up the growth, and a band would never shrink back after a
  // tall bank.
  const int bandHeight = detail->HeightMicrons, sideHeight = sides.first()->Bounds().height(),
            bottomTop = bottom->Bounds().top();
  detail->BeforePrint = [=](TppBand* band) {
    const int needed = ppToMicrons(bank->DrawnPixels().height(), TppUnits::utScreenPixels);
    // A bank drawn 25000 microns high in a place of 19579 grows by 5421; one that fits gives 0 and
    // restores the original layout. Bank, side lines, bottom line and band all take the same
    // amount, which keeps the frame closed.
    const int grow = std::max(0, needed - bankPlace.height());
    bank->SetBounds(bankPlace.adjusted(0, 0, 0, grow));
    for (TppLine* side : sides) {
      QRect r = side->Bounds();
      r.setHeight(sideHeight + grow);
      side->SetBounds(r);
    }
    QRect r = bottom->Bounds();
    r.moveTop(bottomTop + grow);
    bottom->SetBounds(r);
    band->HeightMicrons = bandHeight + grow;
  };

  // The firm's footer under the note on the banks' drawing.
  TppBand* footer = AddReportFooter(r).Band;
  // The existing objects move down 6 mm, the height of the note at size 8, before the note is
  // added. Adding it first would move it along with them.
  for (TppComponent* c : footer->Objects()) c->SetTop(c->Top() + 6);
  footer->SetHeight(footer->Height() + 6);
  label(footer, QStringLiteral("The black square shows the switch position."), 0, 0, 172, 8);
}

// Evaluated for the line being printed. A DW_READ_ONLY that is missing converts to 0, so such a
// line does show the mark.
bool TSwitchReport::markShown() const {
  if (Printing) return false;
  return ppDBPipeline_Switch->GetFieldValue(QStringLiteral("DW_READ_ONLY")).toInt() != 1;
}

TSwitchDrawingValues TSwitchReport::Prepare(int drawingId, const QString& groupName) {
  GroupName = groupName;
  // Without the data module the caller gets zero values and no list is built.
  if (!DataModule_Switch) return {};
  if (DataModule_Selection) DataModule_Selection->OpenRevisionSelection();
  // The table belongs to the data module, so preparing another drawing replaces the lines for each
  // report attached to it. A report must be printed or shown before the next Prepare.
  DataSource_Switch->SetDataSet(DataModule_Switch->kbmMemTable_Switch);
  const TPowerSupplyLabels l = CurrentPowerSupplyLabels(drawingId);
  return DataModule_Switch->BuildSwitchList(drawingId, {l.Project, l.Revision, groupName, l.Drawing});
}
