/*
 * Builds four of the book's reports (cover, contents, a grouping's selection sheet, the title page
 * before an appendix document) and recalculates a grouping for its connection rate bounds and
 * correction factors. Each report function makes an A4 report for the given owner, fills its bands
 * and returns it unprinted. The contents report reads the caller's list while it prints, whereas
 * the selection sheet reads its rows first and shares them with its pipeline's callbacks. The
 * sheet draws its figures from the recalculation, which logs an exception and returns what it has,
 * so a grouping that cannot be recalculated still gets its sheet.
 */
#include "documents/uRevisionBookReports.h"

#include <QCoreApplication>
#include <QDate>
#include <QColor>
#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uDataModule_Project.h"
#include "app/uQ.h"
#include "app/uReportLayout.h"
#include "app/uTextOr.h"
#include "app/ui/uReportHeader.h"
#include "documents/core/uArticleReport.h"
#include "documents/uRevisionBook.h"
#include "drawings/core/uDrawingGroupingSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppText.h"
#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"

namespace {

constexpr double kWidthInRevisionBookReports = 184.6;  // printable width of A4 in millimetres

// The selection sheet's captions (bold) and values, readable: a column narrower than the longest
// word of its caption or of a value takes what it lacks from the columns with room to spare, so
// that no word is broken across two lines. The columns keep their width together.
void fitSheetColumns(QList<TArticleColumn>& columns, const QList<QVariantMap>& lines) {
  // Both fonts must match those the sheet prints with, captions bold and values plain at the same
  // size, or the measured widths would not be the printed ones.
  TppFont captionFont, valueFont;
  captionFont.Size = valueFont.Size = kReportReadablePoints;
  captionFont.Bold = true;
  const auto longestWord = [](const TppFont& font, const QString& text) {
    int longest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
      longest = std::max(longest, ppTextWidth(font, word));
    // Text widths come in thousandths of a millimetre, column widths in millimetres.
    return longest / 1000.0;
  };
  QList<double> need;
  double lacking = 0, spare = 0;
  for (const TArticleColumn& c : std::as_const(columns)) {
    double n = longestWord(captionFont, c.Caption);
    for (const QVariantMap& line : lines) n = std::max(n, longestWord(valueFont, line.value(c.Field).toString()));
    need << n + 1.2;  // the frame is a millimetre narrower than its column
    // Each column is either short of its need or has room beyond it, so it adds to only one of the
    // two sums. A column 12 wide that needs 15 adds 3 to lacking; one 30 wide that needs 22 adds 8
    // to spare.
    lacking += std::max(0.0, need.last() - c.Width);
    spare += std::max(0.0, c.Width - need.last());
  }
  // With nothing lacking the given widths stand; with nothing spare no column could give. The test
  // also keeps both divisions below away from zero.
  if (lacking <= 0 || spare <= 0) return;
  // The part of its spare room each wide column gives. Lacking 4 and spare 10 make 0.4: a column
  // with 5 to spare gives 2 and the narrow ones get all they need. Lacking 10 and spare 4 make 1:
  // wide columns shrink to their need and narrow ones get 40% of what they lack. Either way what
  // is given equals what is received, so the total width stays.
  const double share = std::min(1.0, lacking / spare);
  for (int i = 0; i < columns.size(); ++i)
    columns[i].Width = columns[i].Width < need[i] ? columns[i].Width + (need[i] - columns[i].Width) * std::min(1.0, spare / lacking)
                                                 : columns[i].Width - (columns[i].Width - need[i]) * share;
}

TppReport* newA4Report(QObject* owner, const QString& name, const QString& documentName) {
  auto* r = new TppReport(owner);
  r->setObjectName(name);
  r->PrinterSetup.PaperName = QStringLiteral("A4");
  r->PrinterSetup.DocumentName = documentName;
  return r;
}

// A number as "#0.00"; a text that is no number stays as it is.
QString number(const QVariant& v) {
  // Null gives an empty text, which withUnit relies on to leave the unit out as well.
  if (v.isNull()) return QString();
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    // A decimal comma is accepted: "12,5" is read as 12.5. A text such as "1,234.5" becomes
    // "1.234.5", does not parse and is returned as it was, only trimmed. An empty text does not
    // parse either and stays empty.
    const double d = v.toString().trimmed().replace(u',', u'.').toDouble(&ok);
    return ok ? ppFormatValue(d, QStringLiteral("#0.00")) : v.toString().trimmed();
  }
  return ppFormatValue(v, QStringLiteral("#0.00"));
}
// Two values "a / b" with their unit; empty when nothing is known.
QString pair(const QVariant& a, const QVariant& b, const char* unit = nullptr) {
  // Cooling 35 and heating -5 with "°C" give "35.00 °C / -5.00 °C"; without a unit only the two
  // numbers and the slash are written.
  if (a.isNull() && b.isNull()) return QString();
  // The unit is decoded as UTF-8 because "°C" is not plain ASCII.
  const QString u = unit ? QLatin1Char(' ') + QString::fromUtf8(unit) : QString();
  return number(a) + u + QStringLiteral(" / ") + number(b) + u;
}
// A value that is null or an empty text gives an empty result, so the sheet never shows a unit
// standing alone.
QString withUnit(const QVariant& v, const char* unit) {
  const QString n = number(v);
  return n.isEmpty() ? QString() : n + u' ' + QString::fromUtf8(unit);
}

// References of the reference data by code (TABLE.<prefix>_REFERENCE by <prefix>_CODE), read
// once each; empty for an empty or unknown code.
class TReferenceTexts {
 public:
  // The table and the prefix are written into the statement, since only values can be bound as
  // parameters; pass fixed names from the code. The code itself is bound.
  QString Text(const char* table, const char* prefix, const QString& code) {
    if (code.isEmpty()) return {};
    // The prefix is not part of the key, so one table must always be asked with the same prefix,
    // as the calls below do.
    const QString key = QLatin1String(table) + u'/' + code;
    if (auto it = cache_.constFind(key); it != cache_.cend()) return *it;
    TQ_Reference q;
    q.SQL().SetText(QStringLiteral("SELECT %1_REFERENCE FROM %2 WHERE %1_CODE = :CODE")
                        .arg(QLatin1String(prefix), QLatin1String(table)));
    q.ParamByName(QStringLiteral("CODE")).SetValue(code);
    q.Open();
    // An unknown code is cached as an empty text too, so it is not queried again for the next
    // line.
    const QString text = q.IsEmpty() ? QString() : q.Fields()[0]->AsString().trimmed();
    cache_.insert(key, text);
    return text;
  }

 private:
  // Lives as long as its object. The selection sheet makes one for itself, so the next sheet reads
  // the reference data afresh.
  QHash<QString, QString> cache_;
};

// What the sheet shows of an outdoor unit of the reference data.
struct TOutdoorUnitData {
  QString Reference, Height, Length, Depth, Weight, Voltage;
  QByteArray Picture;
  // "H x W x D mm" of the parts known.
  QString Dimensions() const {
    // A missing part closes up: height 1650, no length and depth 750 give "1650 x 750 mm". With no
    // part known the text is empty, without a lone "mm".
    QStringList parts;
    for (const QString& p : {Height, Length, Depth})
      if (!p.isEmpty()) parts << p;
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral(" x ")) + QStringLiteral(" mm");
  }
};
// An unknown code returns the struct with empty texts and no picture rather than raising; the
// sheet then shows the grouping's own code as the reference.
TOutdoorUnitData ReadOutdoorUnit(const QString& code) {
  TOutdoorUnitData unit;
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral(
      "SELECT OU_REFERENCE, OU_HEIGHT, OU_LENGTH, OU_DEPTH, OU_WEIGHT, OU_VOLTAGE, OU_PICTURE FROM OUTDOOR_UNIT "
      "WHERE OU_CODE = :CODE"));
  q.ParamByName(QStringLiteral("CODE")).SetValue(code);
  q.Open();
  if (q.IsEmpty()) return unit;
  auto text = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name))->AsString().trimmed(); };
  unit.Reference = text("OU_REFERENCE");
  unit.Height = text("OU_HEIGHT");
  unit.Length = text("OU_LENGTH");
  unit.Depth = text("OU_DEPTH");
  unit.Weight = text("OU_WEIGHT");
  unit.Voltage = text("OU_VOLTAGE");
  unit.Picture = q.FieldByName(QStringLiteral("OU_PICTURE"))->AsBytes();
  return unit;
}

// Null converts to 0 and so counts as zero, as does a value within the tolerance of 0; the sheet
// uses this to drop rows of unknown rates.
bool nonZero(const QVariant& v) { return !tol::Equal(v.toDouble(), 0); }

// A picture of the reference data by its code; empty when the row is missing.
QByteArray referencePicture(const char* table, const char* codeField, const char* pictureField, const QString& code) {
  // A line without a code costs no query and gets the same empty picture as a code without a row.
  if (code.isEmpty()) return {};
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :CODE")
                      .arg(QLatin1String(pictureField), QLatin1String(table), QLatin1String(codeField)));
  q.ParamByName(QStringLiteral("CODE")).SetValue(code);
  q.Open();
  return q.IsEmpty() ? QByteArray() : q.FieldByName(QLatin1String(pictureField))->AsBytes();
}

// The bounds are the largest size the picture may take: it is scaled to fit them and keeps its
// proportions.
TppImage* addImage(TppBand* band, const char* name, double left, double top, double width, double height) {
  auto* image = new TppImage(band);
  image->SetBand(band);
  image->SetName(QString::fromLatin1(name));
  image->Stretch = true;
  image->MaintainAspectRatio = true;
  image->SetBoundsInUnits(left, top, width, height);
  return image;
}

// A grouping without bounds (not calculated, or its unit not found again) has 0 and 0: any rate
// it holds is outside them.
bool RateOutsideBounds(double rate, const TSelectionFigures& figures) {
  // Both tests allow for the tolerance, so with bounds 50 and 130 a rate of 130 passes and 135
  // does not. With bounds 0 and 0, a rate of 0 passes both tests, so a grouping that holds no rate
  // gives no warning.
  return tol::Exceeds(rate, figures.MaxRate) || tol::Below(rate, figures.MinRate);
}

}  // namespace

// Runs the grouping's calculation again with its units given, takes the first candidate of the
// table the unit was chosen from and completes the correction factors on that row. Every way out
// before the end returns figures whose Found was not set, so callers need no exception handling
// for a failed calculation.
TSelectionFigures RecalculateSelection(TDataSet* group) {
  TSelectionFigures figures;
  if (!group || group->FieldByName(QStringLiteral("GR_CALCULATED"))->AsInteger() != 1) return figures;
  // The unit count reads each line's selected horse power, which the bounds do not use: 0 stands in.
  TQ_User lines;
  lines.SQL().SetText(QStringLiteral(
      "SELECT IUS.*, CAST(0 AS DOUBLE PRECISION) AS IU_SELECTED_HORSE_POWER FROM INDOOR_UNIT_SELECTION IUS "
      "WHERE IUS.GR_ID = :GR_ID ORDER BY IUS.IS_ID"));
  lines.ParamByName(QStringLiteral("GR_ID")).SetValue(group->FieldByName(QStringLiteral("GR_ID"))->AsInteger());
  lines.Open();
  // RecalculateGroup takes this pointer as an argument and the calculation is read back from it,
  // so it stays raw during the call and is handed to the smart pointer afterwards.
  TSelection_Calculation* calc = nullptr;
  std::unique_ptr<TSelection_Calculation> owned;
  bool ok = false;
  try {
    ok = RecalculateGroup(calc, rmGivenUnits, false, &lines, group, &lines);
  } catch (const std::exception& e) {
    qWarning().noquote() << "The grouping could not be recalculated for its selection sheet:" << e.what();
  }
  // Stands after the try block so that a calculation already made when the call threw is freed as
  // well. From here on each return releases it.
  owned.reset(calc);
  if (!ok || !calc) return figures;
  // The candidates stay inside the calculation, so this pointer is good only while owned holds it;
  // the figures are copied out before the function returns.
  TDataSet* chosen = calc->ChosenFromHeatingTable ? calc->HeatingCandidates : calc->CoolingCandidates;
  if (!chosen->Active() || chosen->IsEmpty()) return figures;
  // The factors and bounds are read from the current record, so the dataset must stand on the
  // chosen row first.
  chosen->First();
  // The stored unit is taken as it is: its factors are computed here, for the grouping's
  // conditions; a factor without reference rows stays unknown.
  TSelection_Calculation_Sub& worker = *calc->Worker;
  try {
    // The order matters: the worker gets its lines and parameters, then reads the calculation
    // parameters, and only after that are its flags for the length and defrosting factors tested.
    worker.Lines = calc->Lines;
    worker.Parameters = calc->Parameters;
    worker.IndoorUnitsGiven = true;
    worker.ReadCalculationParameters();
    if (worker.UseLengthCF) worker.ComputePipingCF(chosen);
    // Shares its try block with the piping factors: when those throw, this step is passed over,
    // while the bounds are still read from the row below.
    if (worker.UseDefrostingCF) worker.ComputeDefrostingCF(chosen);
  } catch (const std::exception& e) {
    qWarning().noquote() << "A correction factor of the grouping is unknown:" << e.what();
  }
  // A missing field and a null one both give a null variant. That keeps an unknown factor apart
  // from a factor of 0, which the sheet prints differently.
  auto value = [chosen](const char* name) {
    TField* f = chosen->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
  };
  figures.Found = true;
  // An unknown bound becomes 0 here, which the sheet takes as not known and leaves out.
  figures.MaxRate = value("MAX_CONNECTION_RATE_HP").toDouble();
  figures.MinRate = value("MIN_CONNECTION_RATE_HP").toDouble();
  figures.CoolingPipeFactor = value("COOL_PIPE_CF");
  figures.HeatingPipeFactor = value("HEAT_PIPE_CF");
  figures.DefrostingFactor = value("DEFROSTING_CF");
  return figures;
}

// The group must be open on its row: its rate is read here without the null test
// RecalculateSelection makes. maxRate may be null; otherwise it receives the upper bound, 0 when
// none was found.
bool SelectionRateWarning(TDataSet* group, double* maxRate) {
  const TSelectionFigures figures = RecalculateSelection(group);
  if (maxRate) *maxRate = figures.MaxRate;
  return RateOutsideBounds(group->FieldByName(QStringLiteral("GR_OU_CONNEXION_RATE"))->AsFloat(), figures);
}

TCoverTexts ReadCoverTexts(int revisionId) {
  TCoverTexts t;
  // Without a manager the version stays empty, and its line on the cover prints blank.
  if (Manager) t.Version = QCoreApplication::applicationName() + QStringLiteral(" v") + Manager->DisplayVersion;
  TQ_User company;
  company.SQL().SetText(QStringLiteral("SELECT FIRST 1 * FROM COMPANY"));
  company.Open();
  if (!company.IsEmpty()) {
    t.Company = company.FieldByName(QStringLiteral("CO_LONG_NAME"))->AsString().trimmed().toUpper();
    t.Address = company.FieldByName(QStringLiteral("CO_ADDRESS_LINE_1"))->AsString().trimmed();
    // The outer trim removes the joining space when the postal code or the city is missing.
    t.City = (company.FieldByName(QStringLiteral("CO_POSTAL_CODE"))->AsString().trimmed() + u' ' +
              company.FieldByName(QStringLiteral("CO_CITY"))->AsString().trimmed())
                 .trimmed();
  }
  const TRevisionProjectUser r = ReadRevisionProjectUser(revisionId);
  // For a revision that is not found, the project, user and contact texts all stay empty, the
  // phone and fax captions included.
  if (r.Found) {
    t.Project = r.ProjectLabel.trimmed().toUpper();
    t.Revision = r.RevisionLabel.trimmed();
    t.User = (r.UserFirstName.trimmed() + u' ' + r.UserName.trimmed().toUpper()).trimmed();
    const QString phone = r.UserPhone.trimmed();
    const QString fax = r.UserFax.trimmed();
    // The captions stand also without a number, for one to be written in.
    t.Phone = TextOr("_Text_Tel", "Tel") + QStringLiteral(" : ") + phone;
    t.Fax = TextOr("_Text_Fax", "Fax") + QStringLiteral(" : ") + fax;
    t.EMail = r.UserEMail.trimmed();
  }
  return t;
}

TppReport* NewCoverReport(QObject* owner, const TCoverTexts& texts, const QString& documentName, bool pressFitting) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Cover"), documentName);
  TppBand* title = r->TitleBand();
  title->SetHeight(260);
  // Centred by hand: the box is 80 wide, so it starts 40 left of the middle, at 52.3, and leaves
  // 52.3 on its right.
  TppImage* cover = addImage(title, "ppImage_Page_Cover", kWidthInRevisionBookReports / 2 - 40, 60, 80, 30);
  if (Manager && Manager->ShowHeaderPrint)
    SetReportImageFromResource(cover, QStringLiteral("ImagePrintHeader_Middle"));
  else
    SetCompanyLogo(cover);
  TppImage* lokring = addImage(title, "ppImage_Lokring", kWidthInRevisionBookReports / 2 - 25, 160, 50, 30);
  if (pressFitting)
    SetReportImageFromResource(lokring, QStringLiteral("ImageLokringInside"));
  else
    lokring->SetVisible(false);
  // Running position of the next line, moved on by the lambda below. An empty text moves it as
  // well, so a firm without an address keeps the same layout.
  double top = 20;
  // Centred on the page's width: a long name (a project's, a firm's) first shrinks, down to two
  // thirds of its size but never below the readable size, then wraps onto more lines at that
  // size; it is never cut at both edges.
  auto line = [&](const QString& text, double size, bool bold, const char* name) {
    TppLabel* l = AddReportLabel(title, text, 0, top, kWidthInRevisionBookReports, size, bold);
    l->SetName(QString::fromLatin1(name));
    l->Alignment = TppTextAlignment::taCenter;
    const int width = int(kWidthInRevisionBookReports * 1000);
    // The smallest size the shrinking may reach. A 26 point line has two thirds at 17.33, so in
    // steps of 0.5 it stops at 17.5, unless the readable size is larger. The small margin in the
    // loop keeps a rounding error from costing the last step.
    const double least = std::max(size * 2 / 3, kReportReadablePoints);
    while (ppTextWidth(l->Font, text) > width && l->Font.Size - 0.5 >= least - 1e-4) l->Font.Size -= 0.5;
    // Taken from the size asked for, not the shrunk one, so a shrunk line takes as much height as
    // a full one and the lines below stay in place.
    double height = size * 0.5 + 1;
    if (ppTextWidth(l->Font, text) > width) {
      l->WordWrap = true;
      // Counted at the shrunk size, which must be final by now, since the height of the wrapped
      // label follows from this number.
      const qsizetype lines = ppWrapText(l->Font, text, width).size();
      height = std::max(height, lines * ppLineHeight(l->Font) / 1000.0 + 1);
      l->SetBoundsInUnits(0, top, kWidthInRevisionBookReports, height);
    }
    // The extra millimetre in the height is slack that does not count for the spacing; 4 mm
    // separate the lines. A 20 point line is 11 high and puts the next one 14 lower.
    top += height - 1 + 4;
  };
  line(texts.Company, 20, true, "ppLabel_Company");
  line(texts.Address, 11, false, "ppLabel_Address");
  line(texts.City, 11, false, "ppLabel_City");
  // The project starts at 100, below the picture that ends at 90. With one-line texts the block
  // above ends at 53; only a firm's text wrapped far enough to pass 100 pushes the project down.
  top = std::max(top, 100.0);
  line(texts.Project, 26, true, "ppLabel_Project");
  line(texts.Revision, 18, true, "ppLabel_Revision");
  // The day the report is made, written in the default locale, not a date stored with the
  // revision.
  line(QLocale().toString(QDate::currentDate(), QLocale::LongFormat), 11, false, "ppLabel_Date");
  // Keeps the user's lines below the second picture, which ends at 190, in the same way as for the
  // project above.
  top = std::max(top, 200.0);
  line(texts.User, 12, true, "ppLabel_User");
  line(texts.Phone, 10, false, "ppLabel_Phone");
  line(texts.Fax, 10, false, "ppLabel_Fax");
  line(texts.EMail, 10, false, "ppLabel_EMail");
  line(texts.Version, 8, false, "ppLabel_Version");
  return r;
}

// The report keeps the pointer, not a copy: entries must not be null and must live until the
// report has printed.
TppReport* NewContentsReport(QObject* owner, const QString& title, const QList<TContentsEntry>* entries) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Contents"), title);
  AddReportHeader(r, title);
  // The project, revision, date and version as on every page, but no page number: the numbered
  // pages start after the contents.
  AddReportFooter(r).ppSystemVariable_Page->SetVisible(false);
  auto* pipeline = new TppJITPipeline(r);
  pipeline->SetName(QStringLiteral("ppDBPipeline_Contents"));
  pipeline->SetFieldNames({QStringLiteral("FI_CONTENT"), QStringLiteral("FI_PAGE"), QStringLiteral("FI_GROUP_TITLE")});
  // The count is taken when the pipeline opens, so rows added to the list before printing are
  // included.
  pipeline->OnOpenDataSet = [entries](TppJITPipeline* p) { p->SetRecordCount(int(entries->size())); };
  pipeline->OnGetFieldValue = [entries](TppJITPipeline* p, const QString& name) -> QVariant {
    const TContentsEntry& e = entries->at(p->RecordIndex());
    if (name.compare(QLatin1String("FI_CONTENT"), Qt::CaseInsensitive) == 0) return e.Title;
    if (name.compare(QLatin1String("FI_PAGE"), Qt::CaseInsensitive) == 0) return e.Page;
    // Reached for FI_GROUP_TITLE, the one declared field not tested above.
    return e.GroupTitle;
  };
  r->DataPipeline = pipeline;
  TppBand* detail = r->DetailBand();
  detail->SetHeight(7);
  auto* text = new TppDBText(detail);
  text->SetBand(detail);
  text->SetName(QStringLiteral("ppDBText_Content"));
  text->DataPipeline = pipeline;
  text->DataField = QStringLiteral("FI_CONTENT");
  auto* page = new TppDBText(detail);
  page->SetBand(detail);
  page->SetName(QStringLiteral("ppDBText_Page"));
  page->DataPipeline = pipeline;
  page->DataField = QStringLiteral("FI_PAGE");
  page->Alignment = TppTextAlignment::taRightJustify;
  // Begins at 159.6. The title beside it ends at 154.6 whether indented or not, so 5 mm always
  // separate them.
  page->SetBoundsInUnits(kWidthInRevisionBookReports - 25, 1, 25, 5);
  // A group's title stands out; its documents are indented under it.
  detail->BeforePrint = [pipeline, text, page, detail](TppBand*) {
    // The same two components print every row, so font, bounds and height are set for both kinds
    // each time; otherwise a document after a group title would keep the title's look.
    const bool groupTitle = pipeline->GetFieldValue(QStringLiteral("FI_GROUP_TITLE")).toBool();
    text->Font.Bold = page->Font.Bold = groupTitle;
    text->Font.Size = page->Font.Size = groupTitle ? 11 : 10;
    text->SetBoundsInUnits(groupTitle ? 0 : 8, groupTitle ? 2 : 1, kWidthInRevisionBookReports - 30 - (groupTitle ? 0 : 8), 5);
    detail->SetHeight(groupTitle ? 9 : 7);
  };
  return r;
}

TppReport* NewSelectionReport(QObject* owner, const QString& title, const TBookGrouping& grouping, int revisionId) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Selection"), title);
  // The name is copied into the callback, which can then run while printing without needing the
  // grouping.
  AddListHeaderAndFooter(r, title, [name = grouping.Name] { return name; });
  TReferenceTexts references;

  // The grouping's outdoor unit, conditions and factors, read now: the report prints at once.
  TQ_User g;
  g.SQL().SetText(QStringLiteral("SELECT * FROM GROUPS WHERE GR_ID = :GR_ID"));
  g.ParamByName(QStringLiteral("GR_ID")).SetValue(grouping.Id);
  g.Open();
  TppBand* band = r->TitleBand();
  // Stays this low when the grouping has no row: the sheet then has no title part, only its lines.
  band->SetHeight(2);
  if (!g.IsEmpty()) {
    auto value = [&](const char* name) { return g.FieldByName(QString::fromLatin1(name))->AsVariant(); };
    auto used = [&](const char* name) { return g.FieldByName(QString::fromLatin1(name))->AsInteger() == 1; };
    // Reads the grouping from the row the query has just opened on, so nothing may move g before
    // this point or before the values below are read.
    const TSelectionFigures figures = RecalculateSelection(&g);
    const double rate = value("GR_OU_CONNEXION_RATE").toDouble();
    const bool warn = RateOutsideBounds(rate, figures);
    // Height reached in the band. Both lambdas below advance it, so parts are laid out in the
    // order of the calls and an omitted row leaves no gap.
    double top = 2;
    auto heading = [&](const QString& text, const char* name) {
      top += 1;
      AddReportLabel(band, text, 0, top, 120, 10, true)->SetName(QString::fromLatin1(name));
      top += 7;
    };
    auto row = [&](const QString& caption, const QString& text, const char* name) {
      AddReportLabel(band, caption, 0, top, 78, 9, true);
      // The value is 60.6 wide from 80, so it ends at 140.6, 4 mm before the outdoor unit's
      // picture at 144.6.
      AddReportLabel(band, text, 80, top, kWidthInRevisionBookReports - 80 - 44, 9)->SetName(QString::fromLatin1(name));
      top += 5.5;
    };

    // Only a grouping with its outdoor unit has that part.
    if (!grouping.OutdoorCode.isEmpty()) {
      heading(TextOr("_Text_Outdoor_Unit", "Outdoor unit").toUpper(), "ppLabel_Title_OU");
      const TOutdoorUnitData unit = ReadOutdoorUnit(grouping.OutdoorCode);
      TppImage* outdoor = addImage(band, "ppImage_OU", kWidthInRevisionBookReports - 40, top, 40, 40);
      // Bytes that do not load, as for a unit without a picture, leave the image blank instead of
      // stopping the sheet.
      if (!outdoor->LoadPicture(unit.Picture)) outdoor->ClearPicture();
      const double pictureBottom = top + 40;
      row(TextOr("_Text_OU_Reference", "Reference"), unit.Reference.isEmpty() ? grouping.OutdoorCode : unit.Reference,
          "ppDBText_OU_Reference");
      row(TextOr("_Text_OU_Dimensions", "Dimensions (H x W x D)"), unit.Dimensions(), "ppDBText_OU_Dimensions");
      row(TextOr("_Text_OU_Voltage", "Voltage"), unit.Voltage, "ppDBText_OU_Voltage");
      row(TextOr("_Text_OU_Weight", "Weight"), withUnit(unit.Weight, "kg"), "ppDBText_OU_Weight");
      row(TextOr("_Text_Corrected_Cooling_Capacity", "Corrected cooling capacity"),
          withUnit(value("GR_OU_CORR_COOLING_CAPACITY"), "kW"), "ppDBText_OU_Cooling");
      row(TextOr("_Text_Corrected_Heating_Capacity", "Corrected heating capacity"),
          withUnit(value("GR_OU_CORR_HEATING_CAPACITY"), "kW"), "ppDBText_OU_Heating");
      // Each rate shows only when it is known (not 0).
      if (nonZero(figures.MaxRate))
        row(TextOr("_Text_Max_Connection_Rate", "Maximum connection rate"), withUnit(figures.MaxRate, "%"),
            "ppDBText_Max_Connection_Rate");
      if (nonZero(value("GR_OU_CONNEXION_RATE")))
        row(TextOr("_Text_Connection_Rate", "Connection rate"), withUnit(value("GR_OU_CONNEXION_RATE"), "%"),
            "ppDBText_Connection_Rate");
      // The unit's bytes belong to a temporary that lives until the whole call ends, so the
      // pointer stays good inside withUnit; it must not be stored in a variable first.
      if (nonZero(value("GR_OU_AVAILABLE_HP")))
        row(TextOr("_Text_Available_Power", "Available power"), withUnit(value("GR_OU_AVAILABLE_HP"), TextOr("_HorsePowerUnit", "HP").toUtf8().constData()),
            "ppDBText_Available_Power");
      // The next part starts below both the rows and the picture. The picture runs from 10 to 50;
      // the six fixed rows end at 43, so 50 counts, while all nine rows end at 59.5 and then the
      // rows count.
      top = std::max(top, pictureBottom);
    }

    heading(TextOr("_Text_Design_Temperatures_Title", "DESIGN TEMPERATURES"), "ppLabel_Title_Temperatures");
    row(TextOr("_Text_Design_Temperatures", "Outdoor temperatures (cooling / heating)"),
        pair(value("GR_OUTDOOR_COOLING_TEMP"), value("GR_OUTDOOR_HEATING_TEMP"), "°C"), "ppDBText_Outdoor_Temperatures");
    row(TextOr("_Text_Indoor_Temperatures", "Indoor temperatures (cooling / heating)"),
        pair(value("GR_INDOOR_COOLING_TEMP"), value("GR_INDOOR_HEATING_TEMP"), "°C"), "ppDBText_Indoor_Temperatures");

    // The piping's length and height always; the defrosting and sensible factors when the
    // grouping uses them; each factor as the recalculation over the unit gives it.
    const bool length = used("GR_USE_LENGTH_CF"), defrosting = used("GR_USE_DEFROSTING_CF"),
               sensible = used("GR_USE_SENSIBLE_CF");
    heading(TextOr("_Text_Correction_Factors", "CORRECTION FACTORS"), "ppLabel_Title_Correction_Factors");
    row(TextOr("_Text_CF_Piping", "Piping (max length / max height)"),
        pair(value("GR_PIPING_MAX_LENGTH"), value("GR_PIPING_MAX_HEIGHT"), "m"), "ppDBText_Piping_Length_Height");
    // Decides between three texts: the factors when at least one is known, "-" when the grouping
    // uses them but the recalculation gave neither, and "not used" when it does not use them.
    const bool lengthFactor = length && (!figures.CoolingPipeFactor.isNull() || !figures.HeatingPipeFactor.isNull());
    row(TextOr("_Text_CF_Length_Height", "Length and height factor (cooling / heating)"),
        lengthFactor ? pair(figures.CoolingPipeFactor, figures.HeatingPipeFactor)
                     : length ? QStringLiteral("-") : TextOr("_Text_CF_Not_Used", "not used"),
        "ppDBText_Length_Height_CF");
    // Unlike the length factor, an unused defrosting factor has no row at all; a used but unknown
    // one shows "-".
    if (defrosting)
      row(TextOr("_Text_CF_Defrosting", "Defrosting factor"),
          figures.DefrostingFactor.isNull() ? QStringLiteral("-") : number(figures.DefrostingFactor),
          "ppDBText_Defrosting_CF");
    if (sensible) {
      static const char* const speeds[][2] = {
          {"_Text_Fan_Speed_High", "High"}, {"_Text_Fan_Speed_Medium", "Medium"}, {"_Text_Fan_Speed_Low", "Low"}};
      const QString speed = value("GR_FAN_SPEED").toString();
      // The stored speed counts from 1 and the table from 0: "2" gives "Medium". A text that is no
      // number becomes 0, falls outside 1 to 3 and is shown as stored.
      const int s = speed.toInt();
      row(TextOr("_Text_CF_Sensible", "Sensible capacity only, fan speed"),
          s >= 1 && s <= 3 ? TextOr(speeds[s - 1][0], speeds[s - 1][1]) : speed, "ppDBCalc_Fan_Speed");
    }
    auto* memo = new TppMemo(band);
    memo->SetBand(band);
    memo->SetName(QStringLiteral("ppMemo_Warning"));
    memo->Font.Size = 9;
    memo->Font.Bold = true;
    memo->Font.Color = QColor(255, 0, 0);
    // The warning starts 2 mm below the last row and is 12 high. The band height set below adds 16
    // for it, so 2 mm remain under it; without a warning 4 are enough.
    memo->SetBoundsInUnits(0, top + 2, kWidthInRevisionBookReports, 12);
    if (warn)
      memo->Lines = {
          TextOr("_MsgWarn_HPRate_Dlg", "WARNING ! YOUR SELECTION DOES NOT RESPECT MANUFACTURER'S RECOMMENDATION")};
    memo->SetVisible(warn);
    band->SetHeight(top + (warn ? 16 : 4));
  }

  // The revision's central station, for the lines on it.
  TQ_User revision;
  // Read once for the whole sheet: a line only says whether it is on the central station, and the
  // station itself belongs to the revision.
  revision.SQL().SetText(QStringLiteral("SELECT RE_CS_CODE FROM REVISION WHERE RE_ID = :RE_ID"));
  revision.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  revision.Open();
  const QString station =
      revision.IsEmpty() ? QString()
                         : references.Text("CENTRAL_STATION_SYSTEM", "SS",
                                           revision.FieldByName(QStringLiteral("RE_CS_CODE"))->AsString().trimmed());

  // The lines by room.
  auto lines = std::make_shared<QList<QVariantMap>>();
  // The starting widths add up to 164. Laid out from 8 they end at 172, before the controller's
  // picture at 177.6; a wider total would run into it. The fitting below keeps the total.
  QList<TArticleColumn> columns = {
      {TextOr("_Text_Indoor_Unit", "Indoor unit"), QStringLiteral("IU_REFERENCE"), 30},
      {TextOr("_Text_Cooling", "Cooling kW"), QStringLiteral("IS_IU_CORR_COOLING_CAPACITY"), 12},
      {TextOr("_Text_Heating", "Heating kW"), QStringLiteral("IS_IU_CORR_HEATING_CAPACITY"), 12},
      {TextOr("_Text_Remote_Controller", "Remote controller"), QStringLiteral("RC_REFERENCE"), 20},
      {TextOr("_Text_Group", "Group"), QStringLiteral("IS_RCS_GROUP"), 11},
      {TextOr("_Text_Timer", "Timer"), QStringLiteral("TI_REFERENCE"), 18},
      {TextOr("_Text_Kit", "Kit"), QStringLiteral("DK_REFERENCE"), 13},
      {TextOr("_Text_Receivers", "Receivers"), QStringLiteral("IR_REFERENCE"), 16},
      {TextOr("_Text_Remote_Sensor", "Remote sensor"), QStringLiteral("RS_REFERENCE"), 15},
      {TextOr("_Text_Central_Station", "Central station"), QStringLiteral("SS_REFERENCE"), 17}};
  TQ_User q;
  // Sorting by RO_ID after the name keeps the lines of two rooms with one name apart. The report
  // groups on RO_ID, so mixed lines would start a new group at each change.
  q.SQL().SetText(QStringLiteral(
      "SELECT RO.RO_SHORT_NAME, IUS.* FROM INDOOR_UNIT_SELECTION IUS "
      "JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID WHERE IUS.GR_ID = :GR_ID ORDER BY RO.RO_SHORT_NAME, RO.RO_ID, IUS.IS_ID"));
  q.ParamByName(QStringLiteral("GR_ID")).SetValue(grouping.Id);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    auto text = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name))->AsString().trimmed(); };
    const QString unit = text("IS_IU_CODE");
    // The reference for the line's power mode comes first; the unit's general reference stands in
    // when there is none.
    QString reference = DrawingGroupingSource::IndoorUnitReference(unit, q.FieldByName(QStringLiteral("IS_POWER_MODE"))->AsInteger());
    if (reference.isEmpty()) reference = references.Text("INDOOR_UNIT", "IU", unit);
    QStringList receivers;
    // The panel's receiver comes first, then the other; codes that are empty or unknown add
    // nothing, so no stray slash is printed.
    for (const char* field : {"IS_IR_CODE_PANEL", "IS_IR_CODE"})
      if (const QString r = references.Text("INFRARED_RECEIVER_TYPE", "IR", text(field)); !r.isEmpty()) receivers << r;
    const QString group = text("IS_RCS_GROUP");
    // Holds values already in their printed form, so fitSheetColumns measures exactly the texts
    // the cells will show. The keys are in capitals because the pipeline looks them up that way.
    const QVariantMap line{
        {QStringLiteral("RO_ID"), q.FieldByName(QStringLiteral("RO_ID"))->AsInteger()},
        {QStringLiteral("RO_SHORT_NAME"), text("RO_SHORT_NAME")},
        {QStringLiteral("IU_REFERENCE"), reference},
        {QStringLiteral("IS_IU_CORR_COOLING_CAPACITY"), number(q.FieldByName(QStringLiteral("IS_IU_CORR_COOLING_CAPACITY"))->AsVariant())},
        {QStringLiteral("IS_IU_CORR_HEATING_CAPACITY"), number(q.FieldByName(QStringLiteral("IS_IU_CORR_HEATING_CAPACITY"))->AsVariant())},
        {QStringLiteral("RC_REFERENCE"), references.Text("REMOTE_CONTROL_SWITCH", "RC", text("IS_RC_CODE"))},
        {QStringLiteral("IS_RCS_GROUP"), group == QLatin1String("0") ? QString() : group},
        {QStringLiteral("TI_REFERENCE"), references.Text("TIMER", "TI", text("IS_TI_CODE"))},
        {QStringLiteral("DK_REFERENCE"), references.Text("DRAVOLENTI_KIT", "DK", text("IS_DK_CODE"))},
        {QStringLiteral("IR_REFERENCE"), receivers.join(QStringLiteral(" / "))},
        {QStringLiteral("RS_REFERENCE"), references.Text("REMOTE_SENSOR", "RS", text("IS_RS_CODE"))},
        {QStringLiteral("SS_REFERENCE"), q.FieldByName(QStringLiteral("IS_SS_CODE"))->AsInteger() == 1 ? station : QString()},
        {QStringLiteral("IT_PICTURE"), referencePicture("INDOOR_UNIT_TYPE", "IT_CODE", "IT_PICTURE", text("IS_IU_TYPE"))},
        {QStringLiteral("RC_PICTURE"),
         referencePicture("REMOTE_CONTROL_SWITCH", "RC_CODE", "RC_PICTURE", text("IS_RC_CODE"))}};
    lines->append(line);
  }
  // Has to come after the last line is read and before captions and cells are placed, as both take
  // their positions from these widths.
  fitSheetColumns(columns, *lines);
  auto* pipeline = new TppJITPipeline(r);
  pipeline->SetName(QStringLiteral("ppDBPipeline_Room_IU_Selection"));
  // Each callback holds a share of the list, which keeps the rows alive after this function
  // returns and until the pipeline is gone.
  pipeline->OnOpenDataSet = [lines](TppJITPipeline* p) { p->SetRecordCount(int(lines->size())); };
  pipeline->OnGetFieldValue = [lines](TppJITPipeline* p, const QString& name) -> QVariant {
    // A field name in any case finds its value; one the lines do not hold gives a null variant.
    return lines->at(p->RecordIndex()).value(name.toUpper());
  };
  r->DataPipeline = pipeline;
  // A grouping without lines still prints its sheet, with the outdoor unit and the conditions.
  r->NoDataBehaviors = ndBlankReport;
  // By room, not by its name: two rooms of one name (on two floors) each have their lines.
  TppGroup* room = r->AddGroup(QStringLiteral("RO_ID"));
  auto* roomName = new TppDBText(room->HeaderBand());
  roomName->SetBand(room->HeaderBand());
  roomName->DataPipeline = pipeline;
  roomName->DataField = QStringLiteral("RO_SHORT_NAME");
  roomName->Font.Bold = true;
  roomName->SetBoundsInUnits(0, 2, 100, 5);
  // The column captions under each room's name, on two lines when they need them.
  room->HeaderBand()->SetHeight(16);
  // Start and step must match those of the detail cells further down, or the captions would not
  // stand over their values.
  double captionLeft = 8;
  for (const TArticleColumn& c : columns) {
    TppLabel* caption =
        AddReportLabel(room->HeaderBand(), c.Caption, captionLeft, 8, c.Width - 1, kReportReadablePoints, true, 3.5);
    caption->WordWrap = true;
    captionLeft += c.Width;
  }
  TppBand* detail = r->DetailBand();
  detail->SetHeight(7.5);
  // A line whose type or controller has no reference row shows no picture.
  for (const auto& [name, field, left] : {std::tuple{"ppImage_IU_Type", "IT_PICTURE", 0.0},
                                          std::tuple{"ppImage_RCS_Picture", "RC_PICTURE", kWidthInRevisionBookReports - 7}}) {
    // The unit's picture ends at 7, just before the first column at 8; the controller's takes the
    // last 7 mm of the width.
    TppImage* image = addImage(detail, name, left, 0.25, 7, 5.5);
    image->DataPipeline = pipeline;
    image->DataField = QLatin1String(field);
  }
  double left = 8;
  for (const TArticleColumn& c : columns) {
    auto* t = new TppDBText(detail);
    t->SetBand(detail);
    t->SetName(QStringLiteral("ppDBText_") + c.Field);
    t->DataPipeline = pipeline;
    t->DataField = c.Field;
    t->Font.Size = kReportReadablePoints;
    // A long reference or two receivers take a second line.
    t->WordWrap = true;
    // Ends at 7 inside a band 7.5 high. The cell is 1 mm narrower than its column, which is the
    // gap the fitting allows for.
    t->SetBoundsInUnits(left, 0.5, c.Width - 1, 6.5);
    left += c.Width;
  }
  return r;
}

TppReport* NewAppendixTitleReport(QObject* owner, const QStringList& lines, int pageNumber) {
  const QString appendix = TextOr("_Text_Appendix", "APPENDIX");
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Appendix"), appendix);
  AddReportHeader(r, appendix);
  // Printed alone, the page would count itself as page 1: it shows the number it takes in the book.
  const TReportFooter footer = AddReportFooter(r);
  // The footer's own page number is hidden because the label below takes its place; leaving it
  // visible would print both.
  footer.ppSystemVariable_Page->SetVisible(false);
  // Right aligned in a box that ends at the printable edge. The caller must pass the number this
  // page has in the finished book, as nothing here can check it.
  TppLabel* page = AddReportLabel(footer.Band, QString::number(pageNumber), kWidthInRevisionBookReports - 30, 2.5, 30, 8);
  page->SetName(QStringLiteral("ppLabel_Appendix_Page"));
  page->Alignment = TppTextAlignment::taRightJustify;
  TppBand* title = r->TitleBand();
  title->SetHeight(200);
  auto* memo = new TppMemo(title);
  memo->SetBand(title);
  memo->SetName(QStringLiteral("ppLabel_Title_Appendix_Center"));
  // Each entry is a line of the centred title, in the order given.
  memo->Lines = lines;
  memo->Font.Size = 20;
  memo->Font.Bold = true;
  memo->Alignment = TppTextAlignment::taCenter;
  memo->SetBoundsInUnits(0, 80, kWidthInRevisionBookReports, 40);
  return r;
}
