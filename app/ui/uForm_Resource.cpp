#include "app/ui/uForm_Resource.h"

#include "Comp/ui/AA_ButtonEx.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {
const QString kSkinFolder = QStringLiteral(":/skins/");
}  // namespace

TForm_Resource::TForm_Resource() = default;

QStringList TForm_Resource::Names() const {
  QStringList names;
  for (const QString& file : QDir(kSkinFolder).entryList({QStringLiteral("*.svg")}, QDir::Files)) names << file.chopped(4);
  return names;
}

const QPixmap* TForm_Resource::Picture(const QString& name) const {
  auto it = pictures_.find(name);
  if (it == pictures_.end()) {
    // One look-up of the name, not a listing of the hundreds of pictures.
    const QString file = kSkinFolder + name + QStringLiteral(".svg");
    if (name.contains(u'/') || !QFile::exists(file)) return nullptr;
    std::optional<QPixmap> picture;
    QSvgRenderer renderer(file);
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

QSize TForm_Resource::PictureSize(const QString& name) const {
  if (auto drawn = pictures_.find(name); drawn != pictures_.end()) return drawn->second ? drawn->second->size() : QSize();
  auto it = sizes_.find(name);
  if (it == sizes_.end()) {
    QSize size;
    QFile file(kSkinFolder + name + QStringLiteral(".svg"));
    if (!name.contains(u'/') && file.open(QIODevice::ReadOnly)) {
      // The root element's width and height, in pixels, as the renderer takes them.
      QXmlStreamReader svg(&file);
      if (svg.readNextStartElement() && svg.name() == u"svg") {
        bool wide = false, high = false;
        const int width = svg.attributes().value(QLatin1String("width")).toInt(&wide);
        const int height = svg.attributes().value(QLatin1String("height")).toInt(&high);
        if (wide && high) size = QSize(width, height);
      }
    }
    // Any other way of giving the size: the drawing says it.
    if (!size.isValid())
      if (const QPixmap* picture = Picture(name)) size = picture->size();
    it = sizes_.emplace(name, size).first;
  }
  return it->second;
}

TForm_Resource* FormResource() {
  static TForm_Resource* resource = new TForm_Resource;  // outlives every button that points into it
  return resource;
}

void ShowResourcePicture(QLabel* label, const QString& name) {
  if (!label || !label->pixmap().isNull()) return;
  if (const QPixmap* picture = FormResource()->Picture(name)) label->setPixmap(*picture);
}

QString SkinSetName(int skin) {
  static const char* const sets[36] = {
      "New",  "Trash", "Import", "Export", "Duplicate", "Help", "Tech",     "Defer", "Tech",   "Grid",  "Print",  "Legend",
      "NextPage", "PreviousPage", "Key", "Key", "Back", "Back", "RTF",   "Unit",  "IU",     "Up",    "Down",   "Lokring",
      "OK",   "BtnStd", "Close", "Info", "Language", "Manuel", "Crit", "Previous", "Next", "Search", "Exclam", "Exclam"};
  return skin >= 0 && skin < 36 ? QString::fromLatin1(sets[skin]) : QString();
}

namespace {
// The pictures of a set, each drawn when a button first shows that state.
void SkinFromSet(TAA_ButtonEx* button, const QString& set, bool focusIsIdle) {
  button->SetPictureSource([set, focusIsIdle](TButtonPicture state) {
    const char* prefix = "ImageIdle_";
    switch (state) {
      case TButtonPicture::Idle: break;
      case TButtonPicture::Over: prefix = "ImageOver_"; break;
      case TButtonPicture::Down: case TButtonPicture::DownOver: prefix = "ImageDown_"; break;
      case TButtonPicture::Disabled: prefix = "ImageDsbld_"; break;
      case TButtonPicture::Focus: prefix = focusIsIdle ? "ImageIdle_" : "ImageFocus_"; break;
    }
    return FormResource()->Picture(QLatin1String(prefix) + set);
  });
  // A button takes its picture's size when it paints, but the forms lay their buttons out before
  // that: it takes it now, as a designed form holds its buttons at their pictures' size. The size
  // is read, not drawn: start-up draws only what its first page shows.
  if (!button->AutoSize()) return;
  const QSize idle = FormResource()->PictureSize(QStringLiteral("ImageIdle_") + set);
  if (!idle.isEmpty()) button->resize(idle);
}
}  // namespace

void SkinButton(TAA_ButtonEx* button, int skin) {
  if (!button || skin < 0 || skin > 35) return;
  const QString set = SkinSetName(skin);
  if (skin == 15 || skin == 35) {
    // One picture for every state.
    const QString over = "ImageOver_" + set;
    button->SetPictureSource([over](TButtonPicture) { return FormResource()->Picture(over); });
    return;
  }
  SkinFromSet(button, set, false);
}

void SkinTabButton(TAA_ButtonEx* button) { SkinFromSet(button, QStringLiteral("Tab"), true); }
