#pragma once
// Measures and small value types of the report layer. Page geometry is held in integer
// micrometres; a screen pixel is 1/96 in and a printer pixel 1/600 in.

#include <QColor>
#include <QFont>
#include <QString>

constexpr int ppMicronsPerInch = 25400;
constexpr int ppScreenDpi = 96;
constexpr int ppPrinterDpi = 600;

enum class TppUnits { utMillimeters, utScreenPixels, utPrinterPixels };

int ppToMicrons(double value, TppUnits units);
double ppFromMicrons(int microns, TppUnits units);
inline double ppMicronsToPixels(double microns, double dpi) { return microns * dpi / ppMicronsPerInch; }

// Device types of a producer, as the callers name them.
namespace ppDevice {
inline const QString Screen = QStringLiteral("Screen");
inline const QString Printer = QStringLiteral("Printer");
inline const QString PDF = QStringLiteral("PDF");
inline const QString ArchiveFile = QStringLiteral("ArchiveFile");
}  // namespace ppDevice

enum class TppTextAlignment { taLeftJustify, taRightJustify, taCenter };

// Kinds of page-number texts; their values are filled in once the pages are counted.
enum class TppPageNumberKind { pkNone, vtPageNo, vtPageNoDesc, vtPageSet, vtPageSetDesc, vtPageCount };
QString ppPageKindName(TppPageNumberKind kind);
TppPageNumberKind ppPageKindFromName(const QString& name);  // pkNone when unknown
// The words around the numbers, in the language of the print: %1 stands for the page's number,
// %2 for the count. The layer's own are English; the program gives its translations.
struct TppPageNumberTexts {
  QString PageNo = QStringLiteral("Page %1");
  QString PageSet = QStringLiteral("%1 of %2");
  QString PageSetDesc = QStringLiteral("Page %1 of %2");
  bool operator==(const TppPageNumberTexts& o) const = default;
};
// "n", "Page n", "n of m", "Page n of m", "m" in the texts' words: the patterns the archive merge
// also writes.
QString ppPageNumberText(TppPageNumberKind kind, int pageNo, int pageCount, const TppPageNumberTexts& texts = {});

// A report font; family names of the Windows fonts are replaced by their metric twins.
struct TppFont {
  QString Name = QStringLiteral("Arial");
  double Size = 10;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  QColor Color = Qt::black;

  QFont ToQFont() const;  // unhinted, at Size points
  bool operator==(const TppFont& o) const = default;
};
QString ppSubstituteFontFamily(const QString& family);

// Colour of a platform colour number (blue-green-red integer).
QColor ppColorFromBGR(quint32 bgr);
