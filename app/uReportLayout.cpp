/*
 * Builds the header and footer bands shared by printed reports and fills them each time they
 * print. AddReportHeader and AddReportFooter create the components once with first positions and
 * install a BeforePrint handler on the band; that handler places them again for the paper in use.
 * For the header, PrepareHeader also renews language, pictures and grouping text, each step
 * relying on the placement before it. Variables fetch their text from the shared data modules only
 * when they are calculated. The remaining routines set a report's language and output device,
 * print it and word a failure.
 */
#include "app/uReportLayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPixmap>

#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Project.h"
#include "app/uApplicationTitle.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uFailureCause.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPage.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppText.h"

namespace {

// Sizes and positions here are in micrometres, so this is 27.781 mm. What the header holds has to
// end above it.
constexpr int kHeaderHeight = 27781;
constexpr int kFooterHeight = 18256;
constexpr int kPictureHeight = 16000;
// The width follows from the height by the pictures' shape: 16000 x 160 / 50 = 51200. Change the
// two together, or the stretched pictures are distorted.
constexpr int kPictureWidth = 51200;  // the print-header pictures are 160 x 50
constexpr int kColumnWidth = 60000;   // "PUBLISHED BY", company and user at the right
// The first line starts at 17300, just under the title bar, which ends at 16000 + 500 + 794 =
// 17294. Three lines of 3300 end at 27200, within the band's 27781.
constexpr int kPublishedByTop = kPictureHeight + 1300, kPublishedByLine = 3300;  // a line of 8 points takes 3.25 mm
// TColor 12895428: grey 196.
const QColor kGrey(196, 196, 196);

// Gives an empty text for a missing, closed or empty dataset and for an unknown field, so callers
// may pass a null dataset when its data module does not exist.
QString headerFieldText(TDataSet* d, const char* name) {
  if (!d || !d->Active() || d->IsEmpty()) return QString();
  TField* f = d->FindField(QString::fromLatin1(name));
  return f ? f->AsString() : QString();
}

// The micrometres between the side margins. It is read again before each band prints because paper
// and margins can change after the report was built.
int printableWidth(const TppCustomReport* report) {
  const TppPrinterSetup& s = report->PrinterSetup;
  return s.PaperSize().width() - s.MarginLeft - s.MarginRight;
}

// Creates a component of the given type in the band, with its name and its bounds in micrometres
// from the band's top left corner.
template <class T>
T* add(TppBand* band, const char* name, int left, int top, int width, int height) {
  auto* c = new T(band);
  c->SetBand(band);
  c->SetName(QString::fromLatin1(name));
  c->SetBounds(QRect(left, top, width, height));
  return c;
}

// A variable whose text function is called at calculation time, so it shows the data of the print
// and not of the moment the report was built. Without a height it takes 500 micrometres per point
// plus 1000: size 8 gives 5000.
TppVariable* variable(TppBand* band, const char* name, int left, int top, int width, double size,
                      QString (*text)(), int height = 0) {
  auto* v = add<TppVariable>(band, name, left, top, width, height > 0 ? height : int(size * 500) + 1000);
  v->Font.Size = size;
  v->OnCalc = [text](TppVariable*, QVariant& value) { value = text(); };
  return v;
}

// Clears as well as hides, so that a picture from an earlier print cannot come back when the image
// is shown again.
void hidePicture(TppImage* image) {
  image->ClearPicture();
  image->SetVisible(false);
}

// Sets all the sizing flags together, whatever an earlier print left in them. SetCompanyLogo
// adjusts two of them afterwards.
void showStretched(TppImage* image, bool keepAspect) {
  image->AutoSize = false;
  image->Stretch = true;
  image->MaintainAspectRatio = keepAspect;
  image->SetVisible(true);
}

// The right-hand components follow the printable width of the paper the report prints on.
void placeAcross(const TReportHeader& h, int width) {
  // The centre picture is not placed here: PrepareReportHeader derives its width from the right
  // picture's new position.
  h.ppImage_Title_Right->SetBounds(QRect(width - kPictureWidth, 0, kPictureWidth, kPictureHeight));
  h.ppShape_Title_Bar->SetBounds(QRect(0, kPictureHeight + 500, width, 794));
  const int column = width - kColumnWidth;
  for (TppComponent* c : {static_cast<TppComponent*>(h.ppLabel_PublishedBy), static_cast<TppComponent*>(h.ppVariable_Company),
                          static_cast<TppComponent*>(h.ppVariable_User)}) {
    QRect r = c->Bounds();
    r.moveLeft(column);
    r.setWidth(kColumnWidth);
    c->SetBounds(r);
  }
  // setLeft keeps the right edge and so changes the width, which is why setWidth has to follow.
  // The label ends 2 mm before the "PUBLISHED BY" column.
  QRect group = h.ppLabel_Group->Bounds();
  group.setLeft(column - 62000);
  group.setWidth(60000);
  h.ppLabel_Group->SetBounds(group);
}

// The grouping stands between the title and "PUBLISHED BY": a long one is set smaller rather
// than written over either, down to a readable size. Longer still, it takes its own line under the
// title, across the width left of "PUBLISHED BY", where it reads whole instead of broken into lines
// beside the company and the user.
constexpr double kGroupMinimumSize = kReportReadablePoints;
// The label's top is at 16000 + 2000 = 18000, so the two-line height ends at 27000, still inside
// the band's 27781.
constexpr int kGroupHeight = 6500, kGroupTwoLinesHeight = 9000;
void fitGroupBesideTitle(const TReportHeader& h) {
  // The title's box is widened to its measured text when that is longer. The column is read from
  // ppLabel_PublishedBy, so placeAcross must have run for the current paper.
  QRect title = h.ppLabel_Title->Bounds();
  const int titleWidth = ppTextWidth(h.ppLabel_Title->Font, h.ppLabel_Title->Caption);
  const int column = h.ppLabel_PublishedBy->Bounds().left();
  title.setWidth(std::max(title.width(), titleWidth));
  h.ppLabel_Title->SetBounds(title);
  // Steps the font down by half a point until the caption fits the width or the minimum is
  // reached: from 12 to 8 that is at most eight steps. Bounds and size are set even when it does
  // not fit; word wrap is then turned on and false is returned.
  const auto fit = [&h](QRect group, double size) {
    h.ppLabel_Group->Font.Size = size;
    while (h.ppLabel_Group->Font.Size > kGroupMinimumSize &&
           ppTextWidth(h.ppLabel_Group->Font, h.ppLabel_Group->Caption) > group.width())
      h.ppLabel_Group->Font.Size -= 0.5;
    const bool fits = ppTextWidth(h.ppLabel_Group->Font, h.ppLabel_Group->Caption) <= group.width();
    h.ppLabel_Group->WordWrap = !fits;
    h.ppLabel_Group->SetBounds(group);
    return fits;
  };
  QRect beside = h.ppLabel_Group->Bounds();
  beside.moveTop(title.top());
  // The group starts 3 mm after the title's text, but no further right than 20 mm before the
  // column, so a long title still leaves it about 18 mm. With the column at 130000 and a title
  // 50000 wide, it runs from 53000 to 128000.
  beside.setLeft(std::min(title.left() + titleWidth + 3000, column - 20000));
  beside.setRight(column - 2000);
  beside.setHeight(kGroupHeight);
  if (fit(beside, 12)) return;
  // Under the title, in the band's room below it.
  QRect under = beside;
  // setLeft keeps the right edge, so this line gains the width that the title takes above it.
  under.setLeft(title.left());
  under.moveTop(title.top() + ppLineHeight(h.ppLabel_Title->Font));
  if (fit(under, 10)) return;
  // Longer than that line: on two lines beside the title, which the band's room below it holds.
  fit(beside, kGroupMinimumSize);
  // The minimum size was the start size, so the call above only sets font, wrap and bounds. The
  // height for two lines comes after it because that call applied the one-line box.
  beside.setHeight(kGroupTwoLinesHeight);
  h.ppLabel_Group->SetBounds(beside);
}

}  // namespace

TppLabel* AddReportLabel(TppBand* band, const QString& caption, double left, double top, double width, double size,
                         bool bold, double spare) {
  auto* l = new TppLabel(band);
  l->SetBand(band);
  l->Caption = caption;
  l->Font.Size = size;
  l->Font.Bold = bold;
  // In millimetres here, unlike the micrometres used elsewhere: size 8 with a spare of 1 gives a
  // height of 5.
  l->SetBoundsInUnits(left, top, width, size * 0.5 + spare);
  return l;
}

QString ReportCompanyText() {
  return headerFieldText(DataModule_Identification ? DataModule_Identification->IBQuery_Company : nullptr, "CO_LONG_NAME")
      .toUpper();
}

// Checks the dataset itself before joining the names: without that, a closed or empty query would
// give the single space between them instead of an empty text.
QString ReportUserText() {
  TDataSet* users = DataModule_Identification ? DataModule_Identification->IBQuery_User : nullptr;
  if (!users || !users->Active() || users->IsEmpty()) return QString();
  return (headerFieldText(users, "US_FIRST_NAME") + u' ' + headerFieldText(users, "US_NAME")).toUpper();
}

QString ReportProjectText() {
  return headerFieldText(DataModule_Project ? DataModule_Project->IBQuery_Project : nullptr, "PR_LONG_LABEL").toUpper();
}

QString ReportRevisionText() {
  return headerFieldText(DataModule_Project ? DataModule_Project->IBQuery_Revision : nullptr, "RE_SHORT_LABEL");
}

// Without a Manager the text ends in " v" with no number after it.
QString ReportVersionText() {
  return ApplicationTitle() + QStringLiteral(" v") + (Manager ? Manager->DisplayVersion : QString());
}

// Stretches the picture over the whole place without keeping its shape, so the source should have
// the proportions of the image.
void SetReportImage(TppImage* image, const QPixmap* source) {
  if (!image) return;
  if (!source || source->isNull()) {
    hidePicture(image);
    return;
  }
  // Always the given picture: a logo left by an earlier print must not stand in for it.
  image->SetPicture(source->toImage());
  showStretched(image, false);
}

// The name becomes the resource path ":/skins/<name>.svg". The conditions run in order, so an
// empty name opens nothing and is hidden silently, while a named picture that cannot be opened or
// loaded is also logged.
void SetReportImageFromResource(TppImage* image, const QString& name) {
  if (!image) return;
  QFile file(QStringLiteral(":/skins/") + name + QStringLiteral(".svg"));
  if (name.isEmpty() || !file.open(QIODevice::ReadOnly) || !image->LoadPicture(file.readAll())) {
    if (!name.isEmpty()) qWarning().noquote() << "Report picture" << name << "is missing: printed without it";
    hidePicture(image);
    return;
  }
  showStretched(image, false);
}

// The early checks return before the image is touched, so the caller decides what to do with the
// picture it already holds. An SVG is recognised by "<svg" in the first 512 bytes and goes
// straight to LoadPicture, without the QImage check.
bool LoadReportImageFromField(TppImage* image, TField* field) {
  if (!image || !field || field->IsNull()) return false;
  const QByteArray data = field->AsBytes();
  if (data.isEmpty()) return false;
  // Every encoded form but SVG is checked whole here, so a damaged picture never reaches a page.
  const bool svg = data.left(512).contains("<svg");
  if (!svg && QImage::fromData(data).isNull()) return false;
  return image->LoadPicture(data);
}

void SetCompanyLogo(TppImage* image) {
  if (!image) return;
  TDataSet* company = DataModule_Identification ? DataModule_Identification->IBQuery_Company : nullptr;
  TField* logo = company && company->Active() && !company->IsEmpty() ? company->FindField(QStringLiteral("CO_LOGO"))
                                                                       : nullptr;
  // Tells a company without a logo from one whose logo cannot be read: both hide the image, but
  // only the second is logged.
  const bool stored = logo && !logo->IsNull() && !logo->AsBytes().isEmpty();
  if (!stored || !LoadReportImageFromField(image, logo)) {
    if (stored) qWarning().noquote() << "The company's logo cannot be read: the report prints without it";
    hidePicture(image);
    return;
  }
  // At its own size, as the printer would lay it; only a logo larger than its place is shrunk
  // into it, keeping its shape: a small one blown up to the place prints blurred.
  TppDrawImage probe;
  probe.Data = image->PictureData();
  probe.Format = image->PictureFormat();
  const QSizeF natural = probe.NaturalSizeMicrons();
  const QSize place = image->Bounds().size();
  // Half a micrometre of tolerance absorbs rounding, as the place is in whole micrometres. In a
  // place of 51200 x 16000 a logo of 40000 x 10000 keeps its size and one of 60000 x 10000 is
  // shrunk. An unknown natural size counts as not fitting.
  const bool fits = !natural.isEmpty() && natural.width() <= place.width() + 0.5 && natural.height() <= place.height() + 0.5;
  showStretched(image, true);
  // Has to follow showStretched, which turns Stretch on and AutoSize off; just one of the two
  // stays on.
  image->Stretch = !fits;
  image->AutoSize = fits;
}

// Any of the three images may be null. The band, the paper name and the two labels have no effect
// on the result: positions come from the images' own bounds.
void PrepareReportHeader(TppBand* band, TppImage* left, TppImage* right, const QString& paper, TppLabel*,
                         TppLabel*, TppImage* centre) {
  Q_UNUSED(band);
  Q_UNUSED(paper);
  if (Manager && Manager->ShowHeaderPrint) {
    SetReportImageFromResource(left, QStringLiteral("ImagePrintHeader_Left"));
    SetReportImageFromResource(centre, QStringLiteral("ImagePrintHeader_Middle"));
    SetReportImageFromResource(right, QStringLiteral("ImagePrintHeader_Right"));
  } else {
    SetCompanyLogo(left);
    for (TppImage* image : {centre, right})
      if (image) hidePicture(image);
  }
  // Needs the right picture already in place for the paper. With a printable width of 190000 it
  // starts at 138800, so a centre starting at 51200 becomes 87600 wide. On a narrow paper the
  // width stops at 0 instead of going negative.
  if (centre && right) {
    QRect r = centre->Bounds();
    r.setWidth(std::max(0, right->Bounds().left() - r.left()));
    centre->SetBounds(r);
  }
}

// Expects a header filled by AddReportHeader, since its components are used without a check.
// Placement comes before the pictures and the group fitting, which both read the positions it
// sets. It can run for every print, as it sets its values afresh.
void PrepareHeader(const TReportHeader& h, const std::function<QString()>& groupText) {
  TppCustomReport* report = h.Band ? h.Band->Report() : nullptr;
  SetReportLanguage(report);
  // In the language of the print: a report made before a change of language prints in the new one.
  h.ppLabel_PublishedBy->Caption = TextOr("_Report_Published_By", "PUBLISHED BY");
  if (report) placeAcross(h, printableWidth(report));
  const QString paper = report ? report->PrinterSetup.PaperName : QStringLiteral("A4");
  PrepareReportHeader(h.Band, h.ppImage_Title_Left, h.ppImage_Title_Right, paper, h.ppLabel_PublishedBy, h.ppLabel_Title,
                      h.ppImage_Title_Center);
  // An empty std::function throws when called, hence the test; no function gives the same result
  // as an empty text, a hidden label.
  const QString group = groupText ? groupText() : QString();
  h.ppLabel_Group->Caption = group;
  h.ppLabel_Group->SetVisible(!group.isEmpty());
  // Comes last because it measures the caption just set and reads the column that placeAcross
  // moved.
  fitGroupBesideTitle(h);
}

// The report's paper at this moment gives only first positions; PrepareHeader corrects them before
// the band prints.
TReportHeader AddReportHeader(TppCustomReport* report, const QString& title, std::function<QString()> groupText) {
  TReportHeader h;
  TppBand* band = h.Band = report->HeaderBand();
  band->HeightMicrons = kHeaderHeight;
  const int width = printableWidth(report);
  h.ppImage_Title_Left = add<TppImage>(band, "ppImage_Title_Left", 0, 0, kPictureWidth, kPictureHeight);
  h.ppImage_Title_Center = add<TppImage>(band, "ppImage_Title_Center", kPictureWidth, 0, width - 2 * kPictureWidth, kPictureHeight);
  h.ppImage_Title_Right = add<TppImage>(band, "ppImage_Title_Right", width - kPictureWidth, 0, kPictureWidth, kPictureHeight);
  // Hidden until PrepareReportHeader has decided which pictures this print shows.
  for (TppImage* image : {h.ppImage_Title_Left, h.ppImage_Title_Center, h.ppImage_Title_Right}) {
    image->Center = true;
    image->SetVisible(false);
  }
  h.ppShape_Title_Bar = add<TppShape>(band, "ppShape_Title_Bar", 0, kPictureHeight + 500, width, 794);
  h.ppShape_Title_Bar->PenWidth = 0;
  h.ppShape_Title_Bar->BrushColor = kGrey;
  h.ppLabel_Title = add<TppLabel>(band, "ppLabel_Title", 0, kPictureHeight + 2000, 62000, 6500);
  h.ppLabel_Title->Caption = title;
  h.ppLabel_Title->Font.Size = 12;
  h.ppLabel_Title->Font.Bold = true;
  h.ppLabel_Group = add<TppLabel>(band, "ppLabel_Group", 0, kPictureHeight + 2000, 78000, kGroupHeight);
  h.ppLabel_Group->Font.Size = 12;
  h.ppLabel_Group->Font.Bold = true;
  h.ppLabel_Group->Font.Color = kGrey;
  h.ppLabel_Group->Alignment = TppTextAlignment::taRightJustify;
  h.ppLabel_Group->SetVisible(false);
  // "PUBLISHED BY", the company and the user in three readable lines under the bar, within the band.
  h.ppLabel_PublishedBy = add<TppLabel>(band, "ppLabel_PublishedBy", 0, kPublishedByTop, kColumnWidth, kPublishedByLine);
  // This English text is also what TranslateReportLabelsNow looks up, so the two must stay the
  // same.
  h.ppLabel_PublishedBy->Caption = QStringLiteral("PUBLISHED BY");
  h.ppLabel_PublishedBy->Font.Size = kReportReadablePoints;
  h.ppVariable_Company = variable(band, "ppVariable_Company", 0, kPublishedByTop + kPublishedByLine, kColumnWidth,
                                  kReportReadablePoints, ReportCompanyText, kPublishedByLine);
  h.ppVariable_Company->Font.Bold = true;
  h.ppVariable_User = variable(band, "ppVariable_User", 0, kPublishedByTop + 2 * kPublishedByLine, kColumnWidth,
                               kReportReadablePoints, ReportUserText, kPublishedByLine);
  // The three lines at the right were created at left 0; this moves them into their column.
  placeAcross(h, width);
  // The handler keeps its own copy of h, so it must be installed after the last component is
  // stored in it. The copied pointers are used at each print, so the components have to live as
  // long as the handler.
  band->BeforePrint = [h, groupText = std::move(groupText)](TppBand*) { PrepareHeader(h, groupText); };
  SetReportLanguage(report);
  return h;
}

namespace {

// The footer's rule and texts across the printable width, its page number and version at the right.
void placeFooterAcross(const TReportFooter& f, TppLine* rule, int width) {
  // Changes only the horizontal position and width; the rows set in AddReportFooter stay as they
  // are.
  const auto place = [](TppComponent* c, int left, int width) {
    QRect r = c->Bounds();
    r.moveLeft(left);
    r.setWidth(width);
    c->SetBounds(r);
  };
  place(rule, 0, width);
  for (TppComponent* c : {static_cast<TppComponent*>(f.ppVariable_Project), static_cast<TppComponent*>(f.ppVariable_Revision),
                          static_cast<TppComponent*>(f.ppSystemVariable_Date_Footer)})
    place(c, 0, width / 2);
  // With a width of 190000 the left texts end at 95000, the page number starts at 160000 and the
  // version at 120000, so the two sides do not meet.
  place(f.ppSystemVariable_Page, width - 30000, 30000);
  place(f.ppVariable_Version, width - 70000, 70000);
  place(f.ppLabel_Legal, 0, width);
}

}  // namespace

// The legal label gets a place and a font but no caption here; a caller sets it through the
// returned structure.
TReportFooter AddReportFooter(TppCustomReport* report) {
  TReportFooter f;
  TppBand* band = f.Band = report->FooterBand();
  band->HeightMicrons = kFooterHeight;
  const int width = printableWidth(report);
  // The rule is not a member of TReportFooter, so the handler below captures it separately to be
  // able to widen it.
  auto* rule = add<TppLine>(band, "ppLine_Footer", 0, 1000, width, 500);
  rule->Color = kGrey;
  f.ppVariable_Project = variable(band, "ppVariable_Project", 0, 2500, width / 2, 8, ReportProjectText);
  f.ppVariable_Project->Font.Bold = true;
  f.ppVariable_Revision = variable(band, "ppVariable_Revision", 0, 7000, width / 2, 8, ReportRevisionText);
  f.ppSystemVariable_Date_Footer = add<TppSystemVariable>(band, "ppSystemVariable_Date_Footer", 0, 11500, width / 2, 3500);
  f.ppSystemVariable_Date_Footer->VarType = TppSystemVarType::vtPrintDateTime;
  f.ppSystemVariable_Date_Footer->DisplayFormat = QStringLiteral("dddddd");
  f.ppSystemVariable_Date_Footer->Font.Size = 8;
  f.ppSystemVariable_Page = add<TppSystemVariable>(band, "ppSystemVariable_Page", width - 30000, 2500, 30000, 5000);
  // "Page n": the revision book renumbers these texts when it joins the reports.
  f.ppSystemVariable_Page->VarType = TppSystemVarType::vtPageNoDesc;
  f.ppSystemVariable_Page->Font.Size = 8;
  f.ppSystemVariable_Page->Alignment = TppTextAlignment::taRightJustify;
  f.ppVariable_Version = variable(band, "ppVariable_Version", width - 70000, 11500, 70000, kReportReadablePoints,
                                  ReportVersionText, 3500);
  f.ppVariable_Version->Alignment = TppTextAlignment::taRightJustify;
  f.ppLabel_Legal = add<TppLabel>(band, "ppLabel_Legal", 0, 15000, width, 3300);
  f.ppLabel_Legal->Font.Size = kReportReadablePoints;
  // The paper is known when the report prints: an A3 or a landscape page has a wider footer.
  band->BeforePrint = [f, rule](TppBand* b) {
    if (b->Report()) placeFooterAcross(f, rule, printableWidth(b->Report()));
  };
  return f;
}

// Codes are matched without regard to case. A language such as "EL" or "HU" is known but maps to
// English, which differs from an unknown code: that gives an empty text and leaves the report's
// language unchanged.
QString ReportLanguageFor(const QString& languageCode) {
  static const QHash<QString, QString> languages = {
      {"NL", "Dutch"},   {"FR", "French"},  {"DE", "German"},  {"IT", "Italian"},
      {"PT", "Portuguese"}, {"ES", "Spanish"}, {"EN", "English"}, {"EL", "English"},
      {"RU", "English"}, {"HU", "English"}, {"FI", "English"}};
  return languages.value(languageCode.toUpper());
}

// Translations must keep the placeholders: %1 is the page and %2 the number of pages.
void SetReportPageNumberTexts(TppPageNumberTexts& texts) {
  texts.PageNo = TextOr("_Report_Page_No", "Page %1");
  texts.PageSet = TextOr("_Report_Page_Set", "%1 of %2");
  texts.PageSetDesc = TextOr("_Report_Page_Set_Desc", "Page %1 of %2");
}

// Does nothing without a Manager. The page-number words are set only where the producer is a
// TppCustomReport, and even when the language code is unknown.
void SetReportLanguage(TppProducer* producer) {
  if (!producer || !Manager) return;
  if (auto* report = dynamic_cast<TppCustomReport*>(producer)) SetReportPageNumberTexts(report->PageNumberTexts);
  static const QHash<QString, TppLanguage> languages = {
      {"Dutch", TppLanguage::lgDutch},           {"French", TppLanguage::lgFrench},
      {"German", TppLanguage::lgGerman},         {"Italian", TppLanguage::lgItalian},
      {"Portuguese", TppLanguage::lgPortuguese}, {"Spanish", TppLanguage::lgSpanish},
      {"English", TppLanguage::lgEnglish}};
  // Goes from code to name to engine value: "fr" gives "French", then lgFrench. The names here
  // must match those in ReportLanguageFor, or the language is silently left as it was.
  const auto it = languages.constFind(ReportLanguageFor(Manager->LanguageCode));
  if (it != languages.constEnd()) producer->Language = it.value();
}

bool PrintReport(TppProducer* report) {
  if (!report) return false;
  // Its print dialog in the language of the print, whatever the language it was made in.
  SetReportLanguage(report);
  // The result is taken before pending events run, as their handlers may do other work; the caller
  // gets the outcome of this print.
  const bool printed = report->Print();
  QCoreApplication::processEvents();
  return printed;
}

// The order decides the message: a cancelled print stays silent even if a file is recorded, and a
// file that was not written is named in preference to the general text.
QString PrintFailureText(const TppProducer& report) {
  if (report.LastCancelled()) return QString();
  if (!report.LastFailedFile().isEmpty())
    return NotWrittenText(report.LastFailedFile(), report.LastFailedBytes(), report.LastFailedWhy());
  return FailureText(TextOr("_MsgErr_Print_Failed", "The document could not be printed."), CauseOfPrint(report),
                     report.LastError());
}

// An empty text means the user cancelled, so no message is shown.
void SayPrintFailure(const TppProducer& report) {
  const QString text = PrintFailureText(report);
  if (!text.isEmpty()) CoreServices().ShowError(text);
}

void SetReportOutput(TppProducer* report, const QString& deviceType, const QString& file) {
  if (!report) return;
  report->DeviceType = deviceType;
  // Without a file only the device changes: file names and dialog settings stay as they were, so
  // dialogs turned off by an earlier call are not turned on again.
  if (file.isEmpty()) return;
  if (deviceType == ppDevice::ArchiveFile) report->ArchiveFileName = file;
  else report->PDFSettings.OutputFile = file;
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
}

void TranslateReportLabelsNow(TppCustomReport* report, const QList<QPair<QString, QString>>& keys) {
  if (!report) return;
  QHash<QString, QString> keyOf{{QStringLiteral("PUBLISHED BY"), QStringLiteral("_Report_Published_By")}};
  // insert replaces an existing entry, so a key given by the caller wins over the one for
  // "PUBLISHED BY", and the last of duplicate texts counts.
  for (const auto& [english, key] : keys) keyOf.insert(english, key);
  for (TppComponent* component : report->AllComponents()) {
    auto* label = dynamic_cast<TppLabel*>(component);
    // Matches the whole caption exactly. Once translated, a caption normally no longer equals its
    // English text, so a later call in another language does not find it again.
    if (!label || !keyOf.contains(label->Caption)) continue;
    label->Caption = TextOr(keyOf.value(label->Caption).toUtf8().constData(), label->Caption.toUtf8().constData());
  }
}
