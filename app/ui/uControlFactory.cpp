#include "app/ui/uControlFactory.h"

#include <QLabel>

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
}
