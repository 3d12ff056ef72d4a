#include "canvas/objects/uGO_SharedPictures.h"

#include <QBuffer>
#include <QMutex>
#include <QRegularExpression>

namespace {

// A stand-in is 2 x 1 pixels: this colour, then the picture's index as a colour.
constexpr QRgb kMark = 0xFF5176A3;

// Encoded once per picture for the whole run: every drawing of a book shows the same unit
// pictures (the key changes whenever a picture's pixels do).
QByteArray pngBase64(const QImage& image) {
  static QMutex lock;
  static QHash<qint64, QByteArray> encoded;
  const QMutexLocker locked(&lock);
  if (const auto it = encoded.constFind(image.cacheKey()); it != encoded.constEnd()) return *it;
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  if (encoded.size() >= 1024) encoded.clear();  // pictures of a run are far fewer
  return *encoded.insert(image.cacheKey(), data.toBase64());
}

// The index a stand-in's PNG data stands for; -1 for any other picture.
int standInIndex(const QByteArray& base64) {
  if (base64.size() > 400) return -1;  // a 2 x 1 PNG is far smaller
  const QImage image = QImage::fromData(QByteArray::fromBase64(base64), "PNG");
  if (image.size() != QSize(2, 1) || image.pixel(0, 0) != kMark) return -1;
  return int(image.pixel(1, 0) & 0xFFFFFF);
}

QString number(double value) { return QString::number(value, 'g', 12); }

}  // namespace

QImage TGO_SharedPictures::StandIn(const QImage& picture) {
  auto it = byKey_.constFind(picture.cacheKey());
  if (it == byKey_.constEnd()) {
    it = byKey_.insert(picture.cacheKey(), int(pictures_.size()));
    pictures_ << picture;
  }
  QImage standIn(2, 1, QImage::Format_RGB32);
  standIn.setPixel(0, 0, kMark);
  standIn.setPixel(1, 0, 0xFF000000u | QRgb(*it));
  return standIn;
}

QByteArray TGO_SharedPictures::Resolve(const QByteArray& svg) const {
  if (pictures_.isEmpty()) return svg;
  static const QRegularExpression element(
      QStringLiteral(R"re(<image\s[^>]*?xlink:href="data:image/png;base64,([A-Za-z0-9+/=]*)"[^>]*/>)re"));
  static const QRegularExpression attribute(QStringLiteral(R"re(\b(x|y|width|height)="([-+0-9.eE]+)")re"));
  const QString text = QString::fromUtf8(svg);
  QString out;
  out.reserve(text.size());
  QList<bool> used(pictures_.size(), false);
  qsizetype from = 0;
  for (auto m = element.globalMatch(text); m.hasNext();) {
    const QRegularExpressionMatch image = m.next();
    const int index = standInIndex(image.captured(1).toLatin1());
    if (index < 0 || index >= pictures_.size()) continue;
    double rect[4] = {0, 0, 0, 0};  // x, y, width, height
    const QString tag = image.captured(0).left(image.capturedStart(1) - image.capturedStart(0));
    for (auto a = attribute.globalMatch(tag); a.hasNext();) {
      const QRegularExpressionMatch at = a.next();
      static const QStringList names = {"x", "y", "width", "height"};
      rect[names.indexOf(at.captured(1))] = at.captured(2).toDouble();
    }
    const QImage& picture = pictures_[index];
    out += QStringView(text).mid(from, image.capturedStart(0) - from);
    out += QStringLiteral(R"re(<use xlink:href="#qvpicture%1" transform="matrix(%2,0,0,%3,%4,%5)"/>)re")
               .arg(index)
               .arg(number(rect[2] / picture.width()), number(rect[3] / picture.height()), number(rect[0]),
                    number(rect[1]));
    from = image.capturedEnd(0);
    used[index] = true;
  }
  if (from == 0) return svg;  // no stand-in in it
  out += QStringView(text).mid(from);

  QString defs = QStringLiteral("<defs>\n");
  for (int i = 0; i < pictures_.size(); ++i) {
    if (!used[i]) continue;
    defs += QStringLiteral(R"re(<image id="qvpicture%1" x="0" y="0" width="%2" height="%3" preserveAspectRatio="none" )re"
                           R"re(xlink:href="data:image/png;base64,%4"/>)re")
                .arg(i)
                .arg(pictures_[i].width())
                .arg(pictures_[i].height())
                .arg(QString::fromLatin1(pngBase64(pictures_[i])));
    defs += QLatin1Char('\n');
  }
  defs += QStringLiteral("</defs>\n");
  // The definitions open the document, right after the <svg ...> tag.
  const qsizetype svgTag = out.indexOf(QLatin1String("<svg"));
  const qsizetype tagEnd = svgTag < 0 ? -1 : out.indexOf(QLatin1Char('>'), svgTag);
  if (tagEnd < 0) return svg;
  out.insert(tagEnd + 1, QLatin1Char('\n') + defs);
  return out.toUtf8();
}
