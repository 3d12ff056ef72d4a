#include "app/ui/uForm_Resource.h"

#include "Comp/ui/AA_ButtonEx.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

namespace {
const QString kSkinFolder = QStringLiteral(":/skins/");
}  // namespace

TForm_Resource::TForm_Resource() {
  for (const QString& file : QDir(kSkinFolder).entryList({QStringLiteral("*.svg")}, QDir::Files))
    names_ << file.chopped(4);
}

const QPixmap* TForm_Resource::Picture(const QString& name) const {
  auto it = pictures_.find(name);
  if (it == pictures_.end()) {
    if (!names_.contains(name)) return nullptr;
    std::optional<QPixmap> picture;
    QSvgRenderer renderer(kSkinFolder + name + QStringLiteral(".svg"));
    if (renderer.isValid()) {
      picture.emplace(renderer.defaultSize());
      picture->fill(Qt::transparent);
      QPainter painter(&*picture);
      renderer.render(&painter);
    }
    it = pictures_.emplace(name, std::move(picture)).first;
  }
  return it->second ? &*it->second : nullptr;
}

TForm_Resource* FormResource() {
  static TForm_Resource* resource = new TForm_Resource;  // outlives every button that points into it
  return resource;
}

QString SkinSetName(int skin) {
  static const char* const sets[36] = {
      "New",  "Trash", "Import", "Export", "Duplicate", "Help", "Tech",     "Defer", "Tech",   "Grid",  "Print",  "Legend",
      "NextPage", "PreviousPage", "Key", "Key", "Back", "Back", "RTF",   "Unit",  "IU",     "Up",    "Down",   "Lokring",
      "OK",   "BtnStd", "Close", "Info", "Language", "Manuel", "Crit", "Previous", "Next", "Search", "Exclam", "Exclam"};
  return skin >= 0 && skin < 36 ? QString::fromLatin1(sets[skin]) : QString();
}

void SkinButton(TAA_ButtonEx* button, int skin) {
  if (!button || skin < 0 || skin > 35) return;
  const TForm_Resource* r = FormResource();
  const QString set = SkinSetName(skin);
  if (skin == 15 || skin == 35) {
    // One picture for every state.
    const QPixmap* over = r->Picture("ImageOver_" + set);
    button->SetPictureIdle(over);
    button->SetPictureDown(over);
    button->SetPictureDownOver(over);
    button->SetPictureDisabled(over);
    button->SetPictureFocus(over);
    button->SetPictureOver(over);
    return;
  }
  button->SetPictureIdle(r->Picture("ImageIdle_" + set));
  button->SetPictureDown(r->Picture("ImageDown_" + set));
  button->SetPictureDownOver(r->Picture("ImageDown_" + set));
  button->SetPictureDisabled(r->Picture("ImageDsbld_" + set));
  button->SetPictureFocus(r->Picture("ImageFocus_" + set));
  button->SetPictureOver(r->Picture("ImageOver_" + set));
}

void SkinTabButton(TAA_ButtonEx* button) {
  const TForm_Resource* r = FormResource();
  button->SetPictureIdle(r->Picture("ImageIdle_Tab"));
  button->SetPictureDown(r->Picture("ImageDown_Tab"));
  button->SetPictureDownOver(r->Picture("ImageDown_Tab"));
  button->SetPictureDisabled(r->Picture("ImageDsbld_Tab"));
  button->SetPictureFocus(r->Picture("ImageIdle_Tab"));
  button->SetPictureOver(r->Picture("ImageOver_Tab"));
}
