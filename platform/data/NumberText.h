#pragma once
// Numbers as texts. Numbers shown to the user carry the user's decimal and thousands separators:
// those of the default locale (QLocale(), the desktop's unless the program sets another), as
// the report engine prints them. Texts stored, exchanged or put into SQL keep "." whatever the
// locale (TField::AsString, FormatFloatDot, FloatToStrDot of the library routines).

#include <QLocale>
#include <QString>

// Number pictures: "#0.00", "#,##0.0", "0;(0)", "0.00 'kW'" ("," in the integer part groups
// thousands; sections are positive;negative;zero). FormatFloat writes the user's separators,
// FormatFloatDot "." and ",".
QString FormatFloat(const QString& format, double value);
QString FormatFloatDot(const QString& format, double value);
// The shortest general text of a number (up to 15 significant digits) with the user's decimal
// separator; no thousands separator, so that it reads back (ParseNumber, StrToFloatDotComma).
QString FloatToStr(double value);
// A text holding numbers written with "." ("40.5", "12.5/30"), as shown to the user. A number
// right after a letter stays ("v1.2", a model "QJX1-0.8" does not: keep codes out of it), except,
// with sizes set, one after the "x" or "G" of a cable size ("3G1.5", "2x0.75").
QString LocalizeNumberText(const QString& text, bool sizes = false);

// A number as the user types it (a grid cell, an editor), with the separators of the user's
// locale: its decimal separator, and its thousands separator only between groups of three digits
// of the whole part (any blank where the locale groups with a blank, as French does). A full stop
// that is not the locale's thousands separator reads as a decimal separator too, unless exactly
// three digits follow it after one to three others ("1.500": fifteen hundred or one and a half?).
// False for an empty text, one that is no number, or one that reads two ways: nothing is guessed.
bool ParseTypedNumber(const QString& text, double* value, const QLocale& locale = QLocale());
// A number as the user's locale writes it, to show how numbers are typed ("1,234.5", "1.234,5").
QString TypedNumberExample(const QLocale& locale = QLocale());
