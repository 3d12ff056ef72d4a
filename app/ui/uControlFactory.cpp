#include "app/ui/uControlFactory.h"

#include <QLabel>
#include <QRegularExpression>

#include <functional>

#include <algorithm>
#include <cmath>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uSkinManager.h"

namespace {

// Sets only what the look changes, so that a plain control keeps following its parent's font.
void ApplyFont(QWidget* control, const TTextLook& look) {
  if (!look.Bold && look.PixelSize <= 0 && look.Family.isEmpty()) return;
  QFont font = control->font();
  if (!look.Family.isEmpty()) font.setFamily(look.Family);
  if (look.PixelSize > 0) font.setPixelSize(look.PixelSize);
  font.setBold(look.Bold);
  control->setFont(font);
}

}  // namespace

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                 const TTextLook& look) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  if (look.WordWrap) label->setWordWrap(true);
  ApplyFont(label, look);
  if (look.Colour.isValid()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look.Colour);
    label->setPalette(palette);
  }
  return label;
}

namespace {

// The readable size in pixels on the widget's screen.
int ReadablePixels(const QWidget* on) { return int(std::ceil(kReadablePointSize * on->logicalDpiY() / 72.0 - 1e-4)); }

// The font one step smaller (half a point, or a pixel), never below the readable size; the same
// font when it is there already.
QFont SmallerFont(QFont font, const QWidget* on) {
  if (font.pointSizeF() > 0) {
    if (font.pointSizeF() > kReadablePointSize) font.setPointSizeF(std::max(kReadablePointSize, font.pointSizeF() - 0.5));
  } else {
    if (font.pixelSize() > ReadablePixels(on)) font.setPixelSize(font.pixelSize() - 1);
  }
  return font;
}

int WidestWord(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  return widest;
}

}  // namespace

QFont ScaledFont(QFont font, double factor, const QWidget* on) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(std::max(kReadablePointSize, font.pointSizeF() * factor));
  } else {
    font.setPixelSize(std::max(ReadablePixels(on), int(std::lround(font.pixelSize() * factor))));
  }
  return font;
}

int FitLabelText(QLabel* label, const QString& text, const QFont& designedFont, const QSize& designed) {
  const int width = designed.width();
  // The designed font as the label's parents give it now (what it does not set, it inherits).
  label->setFont(designedFont);
  const QFont start = label->font();
  // The largest font from the designed one down to the readable size that passes the test; the
  // readable size when none does.
  const auto largest = [label, &start](const std::function<bool(const QFontMetrics&)>& fits) {
    QFont font = start;
    for (QFont smaller = SmallerFont(font, label); !fits(QFontMetrics(font)) && smaller != font;
         smaller = SmallerFont(font, label))
      font = smaller;
    return font;
  };
  // On one line, as large as fits.
  QFont font = largest([&](const QFontMetrics& m) { return m.horizontalAdvance(text) <= width; });
  if (QFontMetrics(font).horizontalAdvance(text) <= width) {
    label->setWordWrap(false);
    if (font != start) label->setFont(font);
    label->resize(designed);
    label->setText(text);
    return 0;
  }
  // Wrapped: every word whole on its line.
  font = largest([&](const QFontMetrics& m) { return WidestWord(m, text) <= width; });
  label->setWordWrap(true);
  if (font != start) label->setFont(font);
  const QFontMetrics metrics = label->fontMetrics();
  const int wide = std::max(width, WidestWord(metrics, text));
  const int high =
      std::max(designed.height(), metrics.boundingRect(QRect(0, 0, wide, 100000), Qt::TextWordWrap, text).height());
  label->resize(wide, high);
  label->setText(text);
  return high - designed.height();
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QRect& geometry, bool bold) {
  return NewLabel(parent, name, QString(), geometry, TTextLook().Bolded(bold));
}

QLabel* NewFittedLabel(QWidget* parent, const QString& name, const QString& text, const QPoint& at) {
  QLabel* label = NewLabel(parent, name, text, QRect(at, QSize()));
  label->adjustSize();
  return label;
}

QLabel* NewWrappedLabel(QWidget* parent, const QString& name, const QString& text, int x, int y, int width) {
  QLabel* label = NewLabel(parent, name, text, QRect(), TTextLook().Wrapped());
  const int height = label->heightForWidth(width);
  label->setGeometry(x, y, width, height > 0 ? height : 16);
  return label;
}

QLabel* NewTitleLabel(QWidget* parent, const QString& name, const QRect& geometry) {
  QLabel* label = NewLabel(parent, name, geometry, true);
  StyleAsBandTitle(label);
  return label;
}

TAA_ButtonEx* NewButton(QWidget* parent, const QString& name, const QRect& geometry, const QString& hint) {
  auto* button = new TAA_ButtonEx(parent);
  button->setObjectName(name);
  if (!hint.isEmpty()) button->setToolTip(hint);
  button->setGeometry(geometry);
  return button;
}

TAA_ButtonEx* NewPictureButton(QWidget* parent, const QString& name, int skin, const QRect& geometry,
                               const QString& caption, const TTextLook& look) {
  TAA_ButtonEx* button = NewButton(parent, name, geometry);
  button->SetAutoSize(false);
  button->SetCaption(caption);
  ApplyFont(button, look);
  button->SetFontColor(look.Colour.isValid() ? look.Colour : QColor(Qt::white));
  SkinButton(button, skin);
  // These pictures carry their icon on the left.
  if (skin == 25 || (skin >= 27 && skin <= 30)) CaptionBesideIcon(button);
  return button;
}

TAA_ButtonEx* NewIconButton(QWidget* parent, const QString& name, const QString& hint, int skin, const QPoint& at) {
  // Left to size itself, the button would take the whole picture on its first paint.
  TAA_ButtonEx* button = NewButton(parent, name, QRect(at, QSize(kSkinIconSize, kSkinIconSize)), hint);
  button->SetAutoSize(false);
  SkinButton(button, skin);
  return button;
}

void CaptionBesideIcon(TAA_ButtonEx* button) {
  button->SetAlignment(Qt::AlignLeft);
  button->SetAlignmentOffset(kSkinIconSize + 4);  // the icon's square and a gap
  button->SetStretchAcross(true);  // a caption longer than the picture widens the button, not wraps
}

void FitCaptionBesideIcon(TAA_ButtonEx* button) {
  const int picture = button->width();  // a skinned button takes its picture's size
  button->SetAutoSize(false);
  button->SetFontColor(Qt::white);
  CaptionBesideIcon(button);
  const int needed = button->AlignmentOffset() + QFontMetrics(button->font()).horizontalAdvance(button->Caption()) + 12;
  button->resize(std::max(picture, needed), button->height());
}
