/*
 * Fills a TGO_Manager with a small drawing for tests: an outdoor unit, a box and a chain of indoor
 * units joined by cables. BuildControlLayout adds the three pictures first, since entities and
 * symbols refer to them by index, then the entities, cabling each indoor unit as soon as it is
 * added. The returned GO_Layout keeps those indices and the pointers the manager handed out, so it
 * belongs with that manager.
 */
#include "tests/support/GO_Layouts.h"

#include <QPainter>

namespace qvtest {

namespace {

// The fan's circle is centred and half as wide as the shorter side: for 100 x 56, d is 28, the
// circle's box starts at (36, 14) and the line runs from x 36 to 64 at y 28.
QImage drawPicture(QSize size, const QColor& body, bool fan) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::darkGray, 2));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3, 3, size.width() - 6, size.height() - 6), 6, 6);
  if (fan) {
    p.setBrush(Qt::white);
    const int d = std::min(size.width(), size.height()) / 2;
    p.drawEllipse(QRect(size.width() / 2 - d / 2, size.height() / 2 - d / 2, d, d));
    p.drawLine(size.width() / 2 - d / 2, size.height() / 2, size.width() / 2 + d / 2, size.height() / 2);
  }
  return image;
}

}  // namespace

// Drawn on the first call and kept until the process ends, so the address passed to AddImage stays
// valid.
const QImage& IndoorUnitPicture() {
  static const QImage picture = drawPicture({100, 56}, QColor(0xDB, 0xE1, 0xF0), true);
  return picture;
}

const QImage& OutdoorUnitPicture() {
  static const QImage picture = drawPicture({110, 80}, QColor(0xD3, 0xD4, 0xD5), true);
  return picture;
}

const QImage& ControllerPicture() {
  static const QImage picture = drawPicture({40, 48}, QColor(0xED, 0xEC, 0xE8), false);
  return picture;
}

GO_Layout BuildControlLayout(TGO_Manager& manager, int indoorCount, int columns) {
  GO_Layout layout;
  // Read before AddImage, the size is the index of the picture about to be appended.
  layout.UnitPicture = manager.Images.size();
  manager.AddImage(QString(), 0, 0, 0, 0, nullptr, false, false, &IndoorUnitPicture());
  layout.OutdoorPicture = manager.Images.size();
  manager.AddImage(QString(), 0, 0, 0, 0, nullptr, false, false, &OutdoorUnitPicture());
  layout.ControllerPicture = manager.Images.size();
  manager.AddImage(QString(), 0, 0, 0, 0, nullptr, false, false, &ControllerPicture());

  TGO_EntityOptions outdoor;
  outdoor.Kind = 1;
  outdoor.X = 40;
  outdoor.Y = 20;
  outdoor.Identifier = 1;
  outdoor.ImageIndex = layout.OutdoorPicture;
  outdoor.Text1 = QStringLiteral("VRF-280");
  outdoor.Text3 = QStringLiteral("10");
  outdoor.Text4 = QStringLiteral("HP");
  outdoor.Downward = true;
  layout.Outdoor = manager.AddEntity(outdoor);

  TGO_EntityOptions box;
  box.Kind = 14;
  box.X = 260;
  box.Y = 60;
  box.Identifier = 2;
  box.Text2 = QStringLiteral("CH-BOX 4");
  box.Downward = true;
  layout.ChangeOverBox = manager.AddEntity(box);

  const QColor bus(0x2E, 0x27, 0xBD);
  manager.AddCable(layout.Outdoor->Connector1, 6, layout.ChangeOverBox->Connector1, 6, bus, true);

  for (int i = 0; i < indoorCount; ++i) {
    TGO_EntityOptions unit;
    unit.Kind = 8;
    // columns must not be 0. With 3 columns, i = 4 falls in column 1 of row 1: X = 40 + 180 = 220,
    // Y = 280 + 230 = 510.
    unit.X = 40 + (i % columns) * 180;
    unit.Y = 280 + (i / columns) * 230;
    unit.Identifier = 101 + i;
    unit.ImageIndex = layout.UnitPicture;
    unit.Text1 = QStringLiteral("IU-%1").arg(i + 1);
    unit.Text2 = QStringLiteral("Room %1").arg(i + 1);
    unit.Text3 = QStringLiteral("2.8");
    unit.Text4 = QStringLiteral("kW");
    TGO_Entity* entity = manager.AddEntity(unit);
    layout.Indoor.append(entity);
    if (i == 0)
      manager.AddCable(layout.ChangeOverBox->Connector1, 24, entity->Connector1, 6, bus, true);
    else
      manager.AddCable(layout.Indoor[i - 1]->Connector1, 6, entity->Connector1, 6, bus, true);
  }
  // Which extras appear depends on indoorCount: four units show all of them. The line end goes to
  // the last unit whatever it already carries, so a single unit gets both the controller and the
  // line end.
  if (!layout.Indoor.isEmpty())
    layout.Controller = layout.Indoor[0]->AddControllerSymbol(layout.ControllerPicture, QStringLiteral("RC-10"),
                                                              QStringLiteral("Wired controller"), true);
  if (layout.Indoor.size() > 1)
    layout.Comment = layout.Indoor[1]->AddComment(true, QStringLiteral("Meeting room\r\nceiling"), 0, 0, true);
  if (layout.Indoor.size() > 2)
    layout.Indoor[2]->AddRemoteSensorSymbol(layout.ControllerPicture, QStringLiteral("Sensor"));
  if (layout.Indoor.size() > 3) layout.Indoor[3]->AddKitSymbol(layout.ControllerPicture, QStringLiteral("Kit"));
  if (!layout.Indoor.isEmpty()) layout.Indoor.last()->AddLineEnd(false);
  return layout;
}

}  // namespace qvtest
