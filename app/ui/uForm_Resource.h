// The picture holder: every named picture of the skins and buttons, drawn from the program's
// resources when first asked for (start-up needs a few of the hundreds) and kept. Buttons and
// skins keep pointers to these pictures, never copies.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

class QLabel;
class TAA_ButtonEx;

class TForm_Resource {
 public:
  TForm_Resource();
  // The picture of that name, or nullptr when there is none.
  const QPixmap* Picture(const QString& name) const;
  // Its size, read from the drawing's declared size without drawing it (an empty size when
  // there is no such picture).
  QSize PictureSize(const QString& name) const;
  QStringList Names() const;

 private:
  // A node map: the pictures handed out never move. Empty for a name whose drawing is invalid.
  mutable std::map<QString, std::optional<QPixmap>> pictures_;
  mutable std::map<QString, QSize> sizes_;
};

// Created on first use; lives until the process ends.
TForm_Resource* FormResource();

// Gives the label that picture once, drawn when a page first shows it rather than at start-up.
void ShowResourcePicture(QLabel* label, const QString& name);

// Gives a picture button one of the 36 picture sets; any other number leaves it unchanged.
void SkinButton(TAA_ButtonEx* button, int skin);
// The name of a skin's picture set ("" for an unknown number).
QString SkinSetName(int skin);
// The section buttons' tab pictures.
void SkinTabButton(TAA_ButtonEx* button);
// Every picture of the sets carries its icon in the square at its left, the rest being room for a
// caption.
constexpr int kSkinIconSize = 34;
