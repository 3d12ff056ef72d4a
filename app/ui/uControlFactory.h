// Making the pages' labels and picture buttons: one place for how a control is named, placed and
// given its font, so that every page builds its controls alike.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QLabel;
class QWidget;
class TAA_ButtonEx;

// How a control's text differs from its parent's; the defaults leave the text as the parent has it.
// Built by chaining: TTextLook().Bolded().Sized(13).Coloured(Qt::white).
struct TTextLook {
  bool Bold = false;
  int PixelSize = 0;      // 0 keeps the parent's size
  QString Family;         // empty keeps the parent's family
  QColor Colour;          // invalid keeps the palette's (a picture button's caption stays white)
  bool WordWrap = false;  // labels only

  TTextLook& Bolded(bool bold = true) { Bold = bold; return *this; }
  TTextLook& Sized(int pixelSize) { PixelSize = pixelSize; return *this; }
  TTextLook& InFamily(const QString& family) { Family = family; return *this; }
  TTextLook& Coloured(const QColor& colour) { Colour = colour; return *this; }
  TTextLook& Wrapped(bool wrap = true) { WordWrap = wrap; return *this; }
};

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                 const TTextLook& look = {});
// A label still without its text (the page writes it later).
QLabel* NewLabel(QWidget* parent, const QString& name, const QRect& geometry, bool bold = false);
// A label as large as its text, its top left corner at `at`.
QLabel* NewFittedLabel(QWidget* parent, const QString& name, const QString& text, const QPoint& at);
// A word-wrapped label `width` wide and as tall as its text (16 pixels without text).
QLabel* NewWrappedLabel(QWidget* parent, const QString& name, const QString& text, int x, int y, int width);
// Below it a text is hard to read: Qt's and the desktops' smallest usual font size.
constexpr double kReadablePointSize = 8;
// The font at `factor` times its size, but never below the readable size on `on`'s screen.
QFont ScaledFont(QFont font, double factor, const QWidget* on);
// Sets a label's text on one line in its designed font, made smaller to fit the label's width
// but never below the readable size; a text that does not fit even so wraps, in the largest
// readable size whose words each fit the width (the label widens to its longest word if none
// does), and the label grows to hold its lines. Returns how many pixels taller than designed the
// label became.
int FitLabelText(QLabel* label, const QString& text, const QFont& designedFont, const QSize& designed);
// A title on one of the skin's dark title bars: bold and white.
QLabel* NewTitleLabel(QWidget* parent, const QString& name, const QRect& geometry);

// A picture button its page gives pictures later; it takes its picture's size when painted.
TAA_ButtonEx* NewButton(QWidget* parent, const QString& name, const QRect& geometry, const QString& hint = {});
// A picture button of the skin set (SkinButton; -1 leaves it without pictures), of a fixed size, its
// caption white; big buttons carry their caption over the picture, those whose pictures carry their
// icon on the left beside it.
TAA_ButtonEx* NewPictureButton(QWidget* parent, const QString& name, int skin, const QRect& geometry,
                               const QString& caption = {}, const TTextLook& look = {});
// A picture button of the set that shows its icon alone: it carries no caption and keeps the
// icon's size whatever the picture's width; the hint says what it does.
TAA_ButtonEx* NewIconButton(QWidget* parent, const QString& name, const QString& hint, int skin, const QPoint& at = {});
// A picture button's caption is written beside its icon, never over it.
void CaptionBesideIcon(TAA_ButtonEx* button);
// A skinned picture button made by hand read as NewPictureButton's: its caption white beside the
// icon, on one line, the button as wide as the caption needs (its picture at least).
void FitCaptionBesideIcon(TAA_ButtonEx* button);
