/*
 * Builds the equipment-list reports from sections stacked in a band, feeds them from an in-memory
 * table and exports a list to a file. A section is a child report with title, detail and optional
 * summary bands, and the pipeline given to it supplies both its lines and its total. That pipeline
 * can come from NewTablePipeline, which answers by moving the table's own cursor, so the table's
 * current record is shared state that changes while a report runs. The export is separate from the
 * reports: it settles a name, asks the user, writes through the caller's function and opens the
 * result only once it is committed.
 */
#include "documents/core/uArticleReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uOwnReplaceQuestion.h"
#include "app/uTextOr.h"
#include "app/uProjectFolders.h"
#include "app/uReportLayout.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/sys/System.h"

namespace {

// The article sections' bars: red 189, green 39, blue 46.
const QColor kBarColour(189, 39, 46);
// Holds a detail field: 0.5 above it plus its height of 4 leaves 0.5 below.
constexpr double kLineHeight = 5;

}  // namespace

TppSubReport* AddArticleSection(TppBand* band, const QString& name, const QString& title, TppDataPipeline* pipeline,
                                const QList<TArticleColumn>& columns, const QString& totalField,
                                bool printWithoutData) {
  auto* sub = new TppSubReport(band);
  sub->SetBand(band);
  sub->SetName(name);
  sub->KeepTogether = true;
  // Sections follow one another in the order they were added.
  sub->SetBoundsInUnits(0, band->Objects().size() * 0.01, 184.6, 1);
  TppChildReport* child = sub->ChildReport();
  child->DataPipeline = pipeline;
  child->NoDataBehaviors = printWithoutData ? ndBlankReport : 0;

  // The title band stacks without gaps to spare: bar from 3 to 9, captions from 9.6 to 16.1, rule
  // in the last unit up to 17. Changing one height means moving the others.
  TppBand* titleBand = child->TitleBand();
  titleBand->SetHeight(17);
  auto* bar = new TppShape(titleBand);
  bar->SetBand(titleBand);
  bar->PenWidth = 0;
  bar->BrushColor = kBarColour;
  bar->SetBoundsInUnits(0, 3, 184.6, 6);
  auto* heading = AddReportLabel(titleBand, title, 2, 3.6, 180, 10, true);
  heading->Font.Color = Qt::white;
  double left = 0;
  for (const TArticleColumn& c : columns) {
    // Two readable lines between the bar and the rule.
    auto* caption = AddReportLabel(titleBand, c.Caption, left, 9.6, c.Width - 1, kReportReadablePoints, true);
    caption->WordWrap = true;
    caption->SetHeight(6.5);
    left += c.Width;
  }
  auto* rule = new TppLine(titleBand);
  rule->SetBand(titleBand);
  rule->Position = TppLinePosition::lpBottom;
  rule->SetBoundsInUnits(0, 16, 184.6, 1);

  TppBand* detail = child->DetailBand();
  detail->SetHeight(kLineHeight);
  detail->PrintHeight = TppPrintHeight::phDynamic;
  // Starts again from the left edge with the same widths as the captions, so that each field
  // stands under its caption. Widths of 20 and 30 put the second field at 20, 29 wide, the missing
  // 1 being the gap between columns.
  left = 0;
  for (const TArticleColumn& c : columns) {
    auto* t = new TppDBText(detail);
    t->SetBand(detail);
    t->DataPipeline = pipeline;
    t->DataField = c.Field;
    t->Font.Size = 8;
    t->WordWrap = c.WordWrap;
    // Only wrapping columns grow with their text; the detail band's dynamic height then lets the
    // line grow with them.
    t->Stretch = c.WordWrap;
    t->SetBoundsInUnits(left, 0.5, c.Width - 1, 4);
    left += c.Width;
  }

  if (!totalField.isEmpty()) {
    TppBand* summary = child->SummaryBand();
    summary->SetHeight(7);
    auto* line = new TppLine(summary);
    line->SetBand(summary);
    line->SetBoundsInUnits(0, 0.5, 184.6, 1);
    // The total stands under its own column: the widths before it are added up. With widths 20, 60
    // and 15 and the total in the third, it starts at 80. A totalField that is no column's Field
    // would place it after the last column.
    double quantityLeft = 0;
    for (const TArticleColumn& c : columns) {
      if (c.Field == totalField) break;
      quantityLeft += c.Width;
    }
    AddReportLabel(summary, QStringLiteral("TOTAL"), 0, 1.5, 40, 8, true);
    auto* total = new TppDBCalc(summary);
    total->SetBand(summary);
    total->DataPipeline = pipeline;
    total->DataField = totalField;
    total->Font.Size = 8;
    total->Font.Bold = true;
    total->SetBoundsInUnits(quantityLeft, 1.5, 30, 4);
  }
  return sub;
}

TppLabel* AddListHeaderAndFooter(TppCustomReport* report, const QString& title, std::function<QString()> groupText) {
  const TReportHeader header = AddReportHeader(report, title, std::move(groupText));
  AddReportFooter(report);
  return header.ppLabel_Group;
}

// The handlers keep their own copies of the three functions, so whatever those refer to must live
// as long as the pipeline. The table is asked for anew on each call and may be null.
TppJITPipeline* NewTablePipeline(QObject* owner, const QString& name, std::function<TDataSet*()> table,
                                 std::function<QVariant(TDataSet*, const QString& field)> answer,
                                 std::function<void(TDataSet*)> prepare) {
  auto* p = new TppJITPipeline(owner);
  p->SetName(name);
  p->OnOpenDataSet = [table, prepare](TppJITPipeline* pipeline) {
    TDataSet* t = table();
    if (!t) {
      pipeline->SetRecordCount(0);
      return;
    }
    if (!t->Active()) t->Open();
    // Comes before the count, so that the count reflects whatever prepare did to the table.
    if (prepare) prepare(t);
    t->First();
    pipeline->SetRecordCount(t->RecordCount());
  };
  p->OnGetFieldValue = [table, answer, prepare](TppJITPipeline* pipeline, const QString& field) -> QVariant {
    TDataSet* t = table();
    if (!t || !t->Active()) return {};
    if (prepare) prepare(t);
    t->First();
    // Record indexes start at 0 and record numbers at 1: index 2 reads record 3. Past the last
    // record the cursor stays where First left it, and answer is still called, even on an empty
    // table.
    const int line = pipeline->RecordIndex() + 1;
    if (line <= t->RecordCount()) t->SetRecNo(line);
    return answer(t, field);
  };
  return p;
}

bool ExportListToFile(const QString& dialogTitle, const std::function<void(QIODevice*)>& write,
                      const std::function<void(const QString& file)>& open, const TExportFile& kind) {
  QString name = kind.Name;
  if (name.isEmpty() && Manager) name = Manager->GetText(QStringLiteral("Title_Quotation"));
  if (name.isEmpty()) name = QStringLiteral("Equipment List");
  name.replace(u' ', u'_');
  TFileChoice choice;
  choice.Save = true;
  choice.Title = dialogTitle;
  choice.Directory = GetRevisionFolder(nullptr, nullptr, name);
  choice.FileName = GetRevisionFolderName() + u'_' + name;
  choice.Filter = kind.FilterName + QStringLiteral(" (*.") + kind.Extension + QStringLiteral(")|*.") + kind.Extension;
  choice.DefaultExtension = kind.Extension;
  {
    // Lives only as long as the dialog, and only for a kind that asks its own question further
    // down.
    std::optional<TOwnReplaceQuestion> ownQuestion;
    if (kind.AskBeforeReplacing) ownQuestion.emplace();
    if (!CoreServices().ChooseFile(choice) || choice.FileName.isEmpty()) return false;
  }
  if (kind.AskBeforeReplacing && QFileInfo::exists(choice.FileName)) {
    QString question = TextOr("sOverWrite", "OK to overwrite %s");
    question.replace(QStringLiteral("%s"), QDir::toNativeSeparators(choice.FileName));
    if (!CoreServices().Confirm(question, TCoreServices::mkConfirmation, 1)) return false;
  }
  // Whole or not at all: an earlier export of that name stays until the new one is on the disk.
  sys::TWholeFile file(choice.FileName);
  // When opening fails nothing is written, but Commit still runs: its result alone decides between
  // success and the error shown. Unlike open, write is not tested and must be set.
  if (file.Open()) write(&file);
  QString why;
  if (!file.Commit(&why)) {
    CoreServices().ShowError(NotWrittenText(choice.FileName, file.BytesOffered(), why));
    return false;
  }
  if (open) open(choice.FileName);
  return true;
}
