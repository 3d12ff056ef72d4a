// The picture holder: every named picture of the skins and buttons, drawn once from the
// program's resources. Buttons and skins keep pointers to these pictures, never copies.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

class QWidget;
class TAA_ButtonEx;

class TForm_Resource {
 public:
  TForm_Resource();
  // The picture of that name, or nullptr when there is none.
  const QPixmap* Picture(const QString& name) const;
  QStringList Names() const { return pictures_.keys(); }

 private:
  QHash<QString, QPixmap> pictures_;
};

// Created on first use; lives until the process ends.
TForm_Resource* FormResource();

// Gives a picture button one of the 36 picture sets; any other number leaves it unchanged.
void SkinButton(TAA_ButtonEx* button, int skin);
// The name of a skin's picture set ("" for an unknown number).
QString SkinSetName(int skin);
// The section buttons' tab pictures.
void SkinTabButton(TAA_ButtonEx* button);
// Every picture of the sets carries its icon in the square at its left, the rest being room for a
// caption.
constexpr int kSkinIconSize = 34;
// A picture button of the set that shows its icon alone: it carries no caption and keeps the
// icon's size whatever the picture's width; the hint says what it does.
TAA_ButtonEx* NewIconButton(QWidget* parent, const char* name, const QString& hint, int skin);
// A picture button's caption is written beside its icon, never over it.
void CaptionBesideIcon(TAA_ButtonEx* button);
