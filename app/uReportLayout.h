#pragma once
// The firm's header and footer of every printed report: the header pictures (or the company's
// logo), the title, the grouping, "PUBLISHED BY" with the company and the user; the project,
// revision, print date, page number and the program's version below. Reports of any unit take
// them: the components are placed in micrometres, across the paper's printable width.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QPixmap;
class TField;
class TppBand;
class TppCustomReport;
class TppImage;
class TppLabel;
class TppProducer;
class TppShape;
class TppSystemVariable;
class TppVariable;
struct TppPageNumberTexts;

// The smallest size a report's text is set in (points): its capitals stand 1.8 mm high on paper,
// as a reader needs them.
constexpr double kReportReadablePoints = 8;

// A label of the report's units in a band: its height is half its font size plus the spare
// millimetres.
TppLabel* AddReportLabel(TppBand* band, const QString& caption, double left, double top, double width, double size,
                         bool bold = false, double spare = 1);

// The texts of the report variables: the company's CO_LONG_NAME and the current user's
// US_FIRST_NAME + " " + US_NAME, both upper case; the open project's PR_LONG_LABEL upper case;
// the current revision's RE_SHORT_LABEL; the program's title + " v" + its displayed version.
// Empty when the query they read is closed or empty.
QString ReportCompanyText();
QString ReportUserText();
QString ReportProjectText();
QString ReportRevisionText();
QString ReportVersionText();

struct TReportHeader {
  TppBand* Band = nullptr;
  TppImage* ppImage_Title_Left = nullptr;
  TppImage* ppImage_Title_Center = nullptr;
  TppImage* ppImage_Title_Right = nullptr;
  TppLabel* ppLabel_PublishedBy = nullptr;
  TppVariable* ppVariable_Company = nullptr;
  TppVariable* ppVariable_User = nullptr;
  TppLabel* ppLabel_Group = nullptr;
  TppLabel* ppLabel_Title = nullptr;
  TppShape* ppShape_Title_Bar = nullptr;
};

struct TReportFooter {
  TppBand* Band = nullptr;
  TppSystemVariable* ppSystemVariable_Page = nullptr;
  TppVariable* ppVariable_Project = nullptr;
  TppVariable* ppVariable_Revision = nullptr;
  TppSystemVariable* ppSystemVariable_Date_Footer = nullptr;
  TppLabel* ppLabel_Legal = nullptr;
  TppVariable* ppVariable_Version = nullptr;
};

// Builds the header in the report's header band (27.781 mm high) with the title. Before the band
// prints, PrepareReportHeader fills the pictures and groupText, when given, the grouping label
// (hidden when empty); a band handler set later by the report replaces this one, so such a
// report calls PrepareHeader itself. The report takes the user's language.
TReportHeader AddReportHeader(TppCustomReport* report, const QString& title,
                              std::function<QString()> groupText = {});
// What the header band does before it prints (the report's own handler calls it first).
void PrepareHeader(const TReportHeader& header, const std::function<QString()>& groupText);
// The footer (18.256 mm) in the report's footer band.
TReportFooter AddReportFooter(TppCustomReport* report);

// With the manager's ShowHeaderPrint the firm's three print-header pictures, else the company's
// logo on the left and the other two hidden; the centre picture then reaches the right one. The
// pictures are placed across the paper's printable width (paper "A4" or "A3").
void PrepareReportHeader(TppBand* band, TppImage* left, TppImage* right, const QString& paper,
                         TppLabel* publishedBy, TppLabel* title, TppImage* centre);
// The picture of a picture holder into the report image, stretched; null clears and hides it.
void SetReportImage(TppImage* image, const QPixmap* source);
// A picture of the program's resources (the skins' pictures) by name, stretched; an empty or
// unknown name clears and hides it.
void SetReportImageFromResource(TppImage* image, const QString& name);
// The company's CO_LOGO at its own size from the image's top left corner, shrunk into the
// image's place (keeping its shape) only when larger; hidden when the company has none or it
// cannot be read (logged): the report prints without it.
void SetCompanyLogo(TppImage* image);
// The picture stored in a blob field; false (image unchanged) when it holds none or no picture.
bool LoadReportImageFromField(TppImage* image, TField* field);
// The report engine's language for a program language code ("FR" -> "French"); empty for an
// unknown code.
QString ReportLanguageFor(const QString& languageCode);
// The producer's language from the manager's language code (unknown codes leave it); a report
// also takes the words of its page numbers ("Page n", "n of m") in the language in use.
void SetReportLanguage(TppProducer* producer);
// Sets the words of the page-number texts in the language in use, English without a translation.
void SetReportPageNumberTexts(TppPageNumberTexts& texts);
// Prints the report to its device, then lets pending events run.
[[nodiscard]] bool PrintReport(TppProducer* report);
// What a failed print says, in the user's language: the file that was not written (the earlier
// one kept) and why, or that the report could not be printed with the report layer's words.
// Empty when the user cancelled it.
QString PrintFailureText(const TppProducer& report);
// Tells the user with the error sign that the report's last print failed (nothing when cancelled).
void SayPrintFailure(const TppProducer& report);
// Points a report at a device; with a file (a PDF, or the archive of the "ArchiveFile" device)
// it prints there without the print and cancel dialogs.
void SetReportOutput(TppProducer* report, const QString& deviceType, const QString& file);

// Each label of the report and its sub-reports whose caption is one of the English texts of
// `keys` ({English text, constant key}), or the header's "PUBLISHED BY", takes that constant's
// text once, in the language in use (the English one when the language has none): a report
// printed without a form (the revision book's) is not renewed at a language change
// (TranslateReportLabels, app/ui/uReportHeader.h, is).
void TranslateReportLabelsNow(TppCustomReport* report, const QList<QPair<QString, QString>>& keys);
