#pragma once
// Small routines used all over the program: number texts that accept either decimal
// separator whatever the locale, rounding and date texts, replace-all, file and folder
// copy and delete, version texts, polygons read from text and the point-in-polygon test.
// Routines report failure by their result; only the unsafe number conversions raise.

#include <QDate>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <stdexcept>

namespace aa {
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
}  // namespace aa

// A closed polygon: its last point repeats the first.
using TArrayOfPoint = QList<QPoint>;

// Waits: a monotonic millisecond clock, letting pending messages run, and the program's
// "terminating" state (set by the program when it begins to quit; waits end early then).
qint64 TickCountMs();
void ProcessMessages();
bool IsApplicationTerminating();
void SetApplicationTerminating(bool terminating);

// Numbers and texts
qint64 RoundHalfEven(double x);                  // the platform's Round: 2.5 -> 2, 3.5 -> 4
inline int RoundToInt(double x) { return static_cast<int>(RoundHalfEven(x)); }
double RoundTwoDecimals(double x);               // halves go up: 2.345 -> 2.35, -2.345 -> -2.34
QString FormatDateMDY(const QDate& date);        // "mm/dd/yyyy"
QString FloatToStrDot(double x);                 // shortest general text (15 digits), "." separator
double StrToFloatDotComma(const QString& text, bool safe);  // "." or ","; error: 0 when safe, else EConvertError
void VarTextToFloat(const QVariant& value, bool safe, QVariant& result);  // null stays null
void IfThenVar(bool flag, const QVariant& ifTrue, const QVariant& ifFalse, QVariant& result);
void StrReplaceAll(const QString& searched, const QString& replacement, QString& text);
QString ReplaceAll(const QString& searched, const QString& replacement, const QString& text);

// Files. Folders may be given with or without the trailing "/".
// Copies through sys::CopyWholeFile (an earlier target stays whole when the copy fails); false,
// with why in the system's words when asked, when the source is no file, when the target exists
// and failIfExists, or when the copy fails.
[[nodiscard]] bool ForceCopyFile(const QString& source, const QString& target, bool failIfExists, QString* why = nullptr);
[[nodiscard]] bool CopyDirectory(const QString& sourceDir, const QString& targetDir, bool recursive);
// With a mask: deletes the folder's matching files only. Without: deletes the folder's whole
// content and the folder itself. Refuses an empty folder text and a file-system root; never
// follows a symbolic link out of the folder.
bool DeleteFolderFiles(const QString& folder, const QString& mask);

// Version texts: format 0 "%6.6d" groups of major*1000, minor*100, release*10, build;
// format 1 the plain numbers; any other format gives "".
struct TFileVersion {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
};
QString FormatVersionText(const TFileVersion& version, int format);
// A format-0 text read back: its four groups of digits, as they stand, into Major..Build;
// false when the text is not one. Versions are compared by these numbers, never as texts.
bool ReadVersionText(const QString& text, TFileVersion& version);
// -1, 0 or 1 as a is older than, the same as or newer than b.
int CompareVersions(const TFileVersion& a, const TFileVersion& b);
// Executables carry no version resource here: the running program's own file has the
// build's version (or one registered with SetFileVersion); other files give "".
QString GetFileVersionText(const QString& fileName, int format);
void SetFileVersion(const QString& fileName, const TFileVersion& version);

// Bits and geometry
int BitCount(std::uint8_t value);
int PointSegmentPosition(QPoint p1, QPoint p2, QPoint p);  // 0 off, 1 beyond p1, 2 on the line, 3 beyond p2
int CrossSign(QPoint p0, QPoint p1, QPoint p2);
bool SegmentsCross(QPoint p, QPoint q, QPoint a, QPoint b);
// bounds: smallest x, y to largest x, y (Qt's inclusive corners, i.e. right and bottom of the
// half-open rectangle minus one).
bool PointInPolygonBounds(const QList<QPoint>& points, int lastIndex, QPoint p, QRect& bounds);
bool PointInPolygonEx(const QList<QPoint>& points, int lastIndex, QPoint p);
bool PointInPolygon(const TArrayOfPoint& polygon, QPoint p);
// "(x,y|x,y|...)" with values multiplied by 100 and truncated; an odd count of values or no
// value at all gives an empty polygon.
void ParsePolygon(const QString& text, TArrayOfPoint& polygon);
