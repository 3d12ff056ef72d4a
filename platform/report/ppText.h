#pragma once
// Text is measured against one reference only (a 1200 dpi image, hinting off), so a report
// breaks its lines and pages the same way on screen, printer and PDF.

#include <QFont>
#include <QStringList>

#include "platform/report/ppTypes.h"

class QPaintDevice;

// The font a report text is measured and drawn in (TppFont::ToQFont), made once per look.
QFont ppFont(const TppFont& font);
int ppLineHeight(const TppFont& font);                        // micrometres
int ppTextWidth(const TppFont& font, const QString& text);    // micrometres, one line
// Lines of text broken at line ends and, when width > 0, at word boundaries (or anywhere
// when a word is wider than the line).
QStringList ppWrapText(const TppFont& font, const QString& text, int widthMicrons);
QPaintDevice* ppReferenceDevice();
constexpr double ppReferenceDpi = 1200;
inline int ppReferenceToMicrons(double px) { return int(qRound64(px * ppMicronsPerInch / ppReferenceDpi)); }
inline double ppMicronsToReference(int microns) { return microns * ppReferenceDpi / ppMicronsPerInch; }
