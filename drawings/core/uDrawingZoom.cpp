/*
 * Converts between a zoom factor and its percentage text, checks typed zooms and scales pixel
 * sizes, with ClampZoom as the one source of the range.
 */
#include "drawings/core/uDrawingZoom.h"

#include <algorithm>
#include <cmath>

#include <QValidator>

#include "Comp/AA_Fonctions.h"

double ClampZoom(double zoom) { return std::clamp(zoom, 0.3, 2.0); }

QString ZoomText(double zoom) { return QString::number(std::lround(zoom * 100)) + QLatin1Char('%'); }

namespace {

class TZoomValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // "2" is Intermediate because more digits may follow, "200" is Acceptable and "201" is Invalid.
  // The limits 30 and 200 come from clamping out-of-range values.
  State validate(QString& input, int&) const override {
    QString digits = input.trimmed();
    if (digits.endsWith(QLatin1Char('%'))) digits = digits.chopped(1).trimmed();
    if (digits.isEmpty()) return Intermediate;
    if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })) return Invalid;
    const int percent = digits.toInt();
    if (percent > std::lround(ClampZoom(100) * 100)) return Invalid;
    return percent >= std::lround(ClampZoom(0) * 100) ? Acceptable : Intermediate;
  }
};

}  // namespace

QValidator* NewZoomValidator(QObject* parent) { return new TZoomValidator(parent); }

int PipeWidthForZoom(double zoom) { return static_cast<int>(RoundHalfEven(zoom * 2)); }

// Example: offset 10 and width 45 at zoom 1.5 give 10 + 30 = 40. A zoom of zero or less returns
// the offset unchanged, avoiding the division.
int OffsetAfter(int xOffset, int width, bool hasValue, double zoom) {
  if (!hasValue || zoom <= 0) return xOffset;
  return xOffset + static_cast<int>(RoundHalfEven(width / zoom));
}
