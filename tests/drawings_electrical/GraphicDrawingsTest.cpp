// The control-system drawing and the split-system piping drawing built by the document over a
// project whose controls were chosen: units labelled and placed without overlap, controllers,
// sensors and kits, cables ending on connectors, the drawing saved and reopened identical, a
// grouping that changed drawn again whole, the results of a run shown on the units, and
// pictures of both drawings on screen and through the report component to PDF.
#include <QApplication>
#include <QScrollBar>
#include <QFontMetrics>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/uManager.h"
#include "platform/i18n/LangManager.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uppGO.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_StdControls.h"
#include "drawings/core/uGraphicLayouts.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/drawings_electrical/GraphicObjectChecks.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"

namespace {

using namespace qvtest::gochecks;
using qvtest::kNumberLocales;
using qvtest::ScopedLocale;

// Screen pictures at two zooms and a PDF page through the report component; dark pixels on
// each. With QV_KEEP_PDF set the pictures are kept in that folder.
void pictures(TGO_Manager* m, const QString& name) {
  QTemporaryDir dir;
  const QString keep = qEnvironmentVariable("QV_KEEP_PDF");
  TGO_Painter painter;
  painter.ObjectManager = m;
  for (double zoom : {1.0, 0.5}) {
    const std::unique_ptr<QPicture> picture = painter.ExportMetafile(false, zoom);
    const QRect box = picture->boundingRect();
    ASSERT_GT(box.width(), 0);
    QImage image(box.size() + QSize(20, 20), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      p.translate(-box.topLeft() + QPoint(10, 10));
      picture->play(&p);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50) << name.toStdString() << " at " << zoom;
    if (!keep.isEmpty()) image.save(QDir(keep).filePath(QStringLiteral("%1-screen-%2.png").arg(name).arg(zoom * 100)));
  }
  m->Painter = nullptr;
  TppReport report;
  report.PrinterSetup.PaperName = QStringLiteral("A4");
  report.ShowPrintDialog = false;
  report.ShowCancelDialog = false;
  auto* go = new TppGO(&report);
  go->SetName(QStringLiteral("ppGO_Drawing_Full"));
  go->SetBand(report.TitleBand());
  go->ObjectManager()->Assign(*m);
  report.DeviceType = ppDevice::PDF;
  report.PDFSettings.OutputFile = dir.filePath(name + QStringLiteral(".pdf"));
  ASSERT_TRUE(report.Print()) << report.LastError().toStdString();
  const QString png = pdftools::FirstPagePng(report.PDFSettings.OutputFile, 100);
  QImage page(png);
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50) << name.toStdString() << " on paper";
  if (!keep.isEmpty()) QFile::copy(png, QDir(keep).filePath(name + QStringLiteral("-pdf.png")));
}

class GraphicDrawings : public qvtest::DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    // Six more lines on the cell-drawn grouping, and the controls of the controls step: a
    // group of a master and two slaves, a sensor, a fresh-air kit, a timer, and a wireless
    // master with its receiver and a slave.
    const QString line = QStringLiteral(
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY, "
        "IS_POWER_MODE, IS_SS_CODE) VALUES (%1, %2, 1, 'QJX', 'QJX-1.5KVL3', 'VRF2PKVL', 0, 1)");
    QStringList sql;
    for (int id = 7; id <= 12; ++id) sql << line.arg(id).arg(1 + id % 3);
    sql << "UPDATE INDOOR_UNIT_SELECTION SET IS_RCS_GROUP = 1, IS_RC_CODE = 'KBR-7' WHERE IS_ID = 1"
        << "UPDATE INDOOR_UNIT_SELECTION SET IS_RCS_GROUP = 1 WHERE IS_ID IN (2, 3)"
        << "UPDATE INDOOR_UNIT_SELECTION SET IS_RS_CODE = 'RSN-1' WHERE IS_ID = 7"
        << "UPDATE INDOOR_UNIT_SELECTION SET IS_DK_CODE = 'DVK-1' WHERE IS_ID = 8"
        << "UPDATE INDOOR_UNIT_SELECTION SET IS_TI_CODE = 'MVQ-5T' WHERE IS_ID = 9"
        << "UPDATE INDOOR_UNIT_SELECTION SET IS_RCS_GROUP = 2, IS_RC_CODE = 'KBR-31', IS_IR_CODE = 'RCV-IR1' WHERE IS_ID = 10"
        << "UPDATE INDOOR_UNIT_SELECTION SET IS_RCS_GROUP = 2 WHERE IS_ID = 11";
    Exec(dm->IBDatabase_User, sql);
    {
      TDrawingDocument doc;
      doc.LoadDrawing(1, 0, false, 1);
      doc.Deactivate();
      doc.SaveItems();
    }
    // Two height levels besides the outdoor unit's: lines 8 and 9 at 3 m, 10 to 12 at 6.5 m.
    // The units' references as the selection gives them.
    Exec(dm->IBDatabase_User, {"UPDATE DRAWING_ITEMS SET DI_REFERENCE = REPLACE(DI_CODE, '-', ' ') WHERE DI_TYPE = 6",
                    "UPDATE DRAWING_ITEMS SET DI_PIPING_HEIGHT = 3 WHERE DR_ID = 1 AND IS_ID IN (8, 9)",
                    "UPDATE DRAWING_ITEMS SET DI_PIPING_HEIGHT = 6.5 WHERE DR_ID = 1 AND IS_ID IN (10, 11, 12)"});
    dm->IBTransaction_User->Commit();
  }
  static int itemOfLine(int line, int drawing = 1) {
    return value(QStringLiteral("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = %1 AND IS_ID = %2").arg(drawing).arg(line))
        .toInt();
  }
};

}  // namespace

TEST_F(GraphicDrawings, ControlDrawingOfAGroupingWithControls) {
  TDrawingObject doc;
  doc.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
  TGO_Manager* m = doc.GOManager();
  ASSERT_NE(m, nullptr);
  const QList<TGO_Entity*> drawn = units(m);
  ASSERT_EQ(drawn.size(), 10);  // the outdoor unit and nine indoor units
  ASSERT_NE(doc.EntityList(), nullptr);
  EXPECT_EQ(doc.EntityList()->RecordCount(), 10);
  for (const TGO_Entity* e : drawn) {
    EXPECT_FALSE(e->Text1.isEmpty()) << "unit " << e->Identifier << " has no caption";
    EXPECT_TRUE(e->Kind == 1 || e->Kind == 8) << e->Kind;
  }
  // Grid rows by height: the 0 m level on row 0 (snaking back on row 1 after ten), 3 m and
  // 6.5 m on rows of their own.
  auto rowOf = [&](int line) { return doc.ControlGrid.PlaceOf(itemOfLine(line)).y(); };
  EXPECT_EQ(rowOf(1), rowOf(2));
  EXPECT_EQ(rowOf(8), rowOf(9));
  EXPECT_GT(rowOf(8), rowOf(1));
  EXPECT_GT(rowOf(10), rowOf(8));
  EXPECT_EQ(rowOf(10), rowOf(12));

  // Controllers: the master's symbol names its controller, the wireless master its receiver,
  // each slave carries "S" and its group.
  auto unit = [&](int line) { return m->FindEntity(itemOfLine(line)); };
  ASSERT_NE(unit(1)->ControllerSymbol, nullptr);
  EXPECT_EQ(unit(1)->ControllerSymbol->Text1, "KBR-7");
  EXPECT_EQ(unit(1)->ControllerSymbol->Text2, "M1");
  EXPECT_EQ(unit(2)->ControllerSymbol->Text2, "S1");
  EXPECT_TRUE(unit(2)->ControllerSymbol->Text1.isEmpty());
  EXPECT_EQ(unit(3)->ControllerSymbol->Text2, "S1");
  EXPECT_EQ(unit(10)->ControllerSymbol->Text1, "RCV-IR1");
  EXPECT_EQ(unit(10)->ControllerSymbol->Text2, "M2");
  EXPECT_EQ(unit(11)->ControllerSymbol->Text2, "S2");
  EXPECT_EQ(unit(12)->ControllerSymbol, nullptr);
  // The unit of a group says so too: a master takes its controller's code (the wireless one's
  // too, whose symbol names the receiver) and "M" with the group, a slave "S" with the group
  // under its own reference; the entity list keeps every unit's reference and room.
  const QString ungrouped1 = unit(12)->Text1, ungrouped2 = unit(12)->Text2;
  auto reference = [&](int line) {
    return value(QStringLiteral("SELECT DI_REFERENCE FROM DRAWING_ITEMS WHERE DR_ID = 1 AND IS_ID = %1").arg(line))
        .toString()
        .trimmed();
  };
  const struct {
    int line;
    QString text1, text2;
  } captions[] = {{1, "KBR-7", "M1"}, {2, {}, "S1"}, {3, {}, "S1"}, {10, "KBR-31", "M2"}, {11, {}, "S2"}};
  for (const auto& c : captions) {
    SCOPED_TRACE(c.line);
    if (c.text1.isEmpty()) {
      EXPECT_TRUE(unit(c.line)->Text1.contains(reference(c.line))) << unit(c.line)->Text1.toStdString();
    } else {
      EXPECT_EQ(unit(c.line)->Text1, c.text1);
    }
    EXPECT_EQ(unit(c.line)->Text2, c.text2);
    ASSERT_TRUE(doc.EntityList()->Locate("DI_ID", itemOfLine(c.line)));
    EXPECT_TRUE(doc.EntityList()->FieldByName("FI_DESC_1")->AsString().contains(reference(c.line)));
    EXPECT_NE(doc.EntityList()->FieldByName("FI_DESC_2")->AsString(), c.text2);
  }
  EXPECT_TRUE(ungrouped1.contains(reference(12))) << ungrouped1.toStdString();
  EXPECT_NE(ungrouped2, "S1");
  ASSERT_NE(unit(7)->SensorSymbol, nullptr);
  EXPECT_EQ(unit(7)->SensorSymbol->Text1, "RSN-1");
  ASSERT_NE(unit(8)->KitSymbol, nullptr);
  EXPECT_EQ(unit(8)->KitSymbol->Text1, "DVK-1");
  EXPECT_TRUE(doc.TimerMvq5t);
  EXPECT_TRUE(doc.KitDrawn);
  EXPECT_TRUE(doc.RcsGroupDrawn);

  // Cables: grey links pin 24 to pin 24 within each group, a blue control line through every
  // unit from the outdoor unit; each ends on the connectors of its units.
  int groupLinks = 0, controlLine = 0;
  QSet<int> onLine;
  for (TGO_Cable* c : m->Cables) {
    const TGO_Entity* a = owner(c->Connector1);
    const TGO_Entity* b = owner(c->Connector2);
    if (!a || !b || !isUnit(a) || !isUnit(b)) continue;
    if (c->Color == QColor(128, 128, 128) && c->PinSet1 == 24 && c->PinSet2 == 24) ++groupLinks;
    if (c->Color == QColor(0, 0, 255) && c->PinSet1 == 6 && c->PinSet2 == 6) {
      ++controlLine;
      onLine << a->Identifier << b->Identifier;
    }
  }
  EXPECT_EQ(groupLinks, 3);
  EXPECT_EQ(controlLine, 9);
  EXPECT_EQ(onLine.size(), 10);
  expectCablesOnConnectors(m);
  expectNoOverlap(m);
  pictures(m, QStringLiteral("control"));
}

// What a unit shows on screen at the zooms a user meets, in German: its captions (the room and
// the reference under a cassette, the outdoor unit's name above it) stand clear of its picture and
// of its connector, and the outdoor unit's name stands apart from its address.
TEST_F(GraphicDrawings, CaptionsStandClearOfThePicturesAndOfEachOther) {
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  ASSERT_TRUE(lang.SetLanguageID(1031));
  // A long model name, and a room under every unit.
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING_ITEMS SET DI_REFERENCE = 'VRO 10KVL2' WHERE DR_ID = 1 AND DI_TYPE = 5",
                  "UPDATE DRAWING_ITEMS SET DI_DESCRIPTION = 'Besprechung' WHERE DR_ID = 1 AND DI_TYPE = 6"});
  TDrawingObject doc;
  doc.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
  TGO_Manager* m = doc.GOManager();
  ASSERT_NE(m, nullptr);
  const TGO_Entity* outdoor = nullptr;
  for (TGO_Entity* e : units(m))
    if (e->Kind == 1) outdoor = e;
  ASSERT_NE(outdoor, nullptr);
  EXPECT_EQ(outdoor->Text1, "VRO 10KVL2");
  EXPECT_TRUE(outdoor->Text3.startsWith("AG:")) << outdoor->Text3.toStdString();  // the German type name
  EXPECT_FALSE(outdoor->Text4.isEmpty());
  // Every unit's picture a plain green, the symbols' yellow: whatever is painted over a unit's
  // picture shows on it.
  for (TGO_Image* image : m->Images) image->Source.fill(QColor(255, 255, 0));
  for (TGO_Entity* e : units(m))
    if (TGO_Image* image = e->GetImage()) image->Source.fill(QColor(0, 255, 0));
  const auto green = [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 80 && qBlue(p) < 80; };
  const auto red = [](QRgb p) { return qRed(p) - qGreen(p) > 60 && qRed(p) - qBlue(p) > 60; };
  const auto dark = [](QRgb p) {
    const int high = std::max({qRed(p), qGreen(p), qBlue(p)}), low = std::min({qRed(p), qGreen(p), qBlue(p)});
    return high < 140 && high - low < 40;
  };
  // The bounding box of the pixels of a kind inside an area.
  const auto box = [](const QImage& image, const QRect& area, const auto& kind) {
    QRect found;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
        if (kind(image.pixel(x, y))) found |= QRect(x, y, 1, 1);
    return found;
  };
  TGO_Painter painter;
  painter.ObjectManager = m;
  for (double zoom : {1.0, 0.8, 0.59, 0.5, 0.4}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    painter.SetZoom(zoom);
    painter.LayoutObjects();
    QImage image(painter.MaxX + 40, painter.MaxY + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter canvas(&image);
      painter.DrawObjects(&canvas);
    }
    for (const TGO_Entity* e : units(m)) {
      SCOPED_TRACE(testing::Message() << "unit " << e->Identifier << " (" << e->Text1.toStdString() << ")");
      const QRect unit(e->PixelX, e->PixelY, e->PixelWidth, e->PixelHeight);
      const QRect picture = box(image, unit, green);
      ASSERT_FALSE(picture.isEmpty());
      // Nothing written or drawn over the picture: neither a caption nor the connector.
      EXPECT_TRUE(box(image, picture, red).isEmpty()) << "a caption over the picture " << picture.x() << "," << picture.y();
      EXPECT_TRUE(box(image, picture, dark).isEmpty()) << "a dark line over the picture " << picture.x() << "," << picture.y();
      if (e != outdoor) continue;
      // Above its picture: the name in red, the address in black, a space between them.
      const QRect above(unit.left(), unit.top(), unit.width(), picture.top() - unit.top());
      const QRect name = box(image, above, red), address = box(image, above, dark);
      ASSERT_FALSE(name.isEmpty());
      ASSERT_FALSE(address.isEmpty());
      EXPECT_FALSE(name.adjusted(-3, 0, 3, 0).intersects(address))
          << "name " << name.x() << "-" << name.right() << " address " << address.x() << "-" << address.right();
    }
  }
}

TEST_F(GraphicDrawings, ControlDrawingSavedAndReopenedIdentical) {
  QStringList first;
  {
    TDrawingObject doc;
    doc.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
    first = snapshot(doc.GOManager());
    // The user moves a unit: its place is kept.
    TGO_Entity* moved = doc.GOManager()->FindEntity(itemOfLine(12));
    moved->X += 37;
    moved->Changed();
    first = snapshot(doc.GOManager());
    doc.Document().Deactivate();
    doc.StoreGOPositions();
    doc.Document().SaveItems();
  }
  TDrawingObject again;
  again.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
  EXPECT_EQ(snapshot(again.GOManager()), first);
  // Reset: every unit back on its grid place.
  again.GOManager()->Clear();
  again.BuildControlDrawing(true);
  const TGO_Entity* reset = again.GOManager()->FindEntity(itemOfLine(12));
  EXPECT_EQ(QPointF(double(reset->X), double(reset->Y)), ControlPosition(again.ControlGrid.PlaceOf(itemOfLine(12))));
}

TEST_F(GraphicDrawings, AGroupingThatChangedIsDrawnAgainWhole) {
  QStringList before;
  {
    TDrawingObject doc;
    doc.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
    doc.Document().Deactivate();
    doc.StoreGOPositions();
    doc.Document().SaveItems();
    before = snapshot(doc.GOManager());
  }
  // A line leaves the grouping; the drawing is built again from its tables.
  Exec(dm->IBDatabase_User, {"UPDATE INDOOR_UNIT_SELECTION SET GR_ID = 3 WHERE IS_ID = 11",
                  "DELETE FROM DRAWING_ITEMS WHERE DR_ID = 1 AND IS_ID = 11"});
  dm->IBTransaction_User->Commit();
  TDrawingObject doc;
  doc.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
  TGO_Manager* m = doc.GOManager();
  EXPECT_EQ(units(m).size(), 9);
  EXPECT_EQ(doc.EntityList()->RecordCount(), 9);
  // The master of group 2 has no slave left: no link, and nothing of the old build remains.
  for (TGO_Cable* c : m->Cables) EXPECT_FALSE(c->Color == QColor(128, 128, 128) && c->PinSet1 == 24 && c->PinSet2 == 24 &&
                                              owner(c->Connector1)->Identifier == m->FindEntity(itemOfLine(10))->Identifier);
  expectCablesOnConnectors(m);
  // Units that stayed keep their places.
  for (const QString& s : snapshot(m))
    if (s.startsWith(QLatin1String("E ")) && !s.contains(QLatin1String(" 15 "))) { EXPECT_TRUE(before.contains(s)) << s.toStdString(); }
}

TEST_F(GraphicDrawings, PageShowsTheDrawingWithItsCables) {
  QPointer<TForm_Electrical_Drawing_2> page = TForm_Ancestor::CreateWithParams<TForm_Electrical_Drawing_2>(qApp, nullptr);
  page->resize(1000, 700);
  page->LoadCurrentDrawing(1);
  page->ApplyZoom(true);
  TGO_Manager* m = page->GOManager();
  EXPECT_EQ(units(m).size(), 10);
  EXPECT_GE(m->Cables.size(), 12);
  expectCablesOnConnectors(m);
  delete page.data();
}

TEST_F(GraphicDrawings, SplitSystemDrawing) {
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  TGO_Manager* m = doc.GOManager();
  ASSERT_NE(m, nullptr);
  const TGO_Entity* outdoor = m->FindEntity(value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 5").toInt());
  ASSERT_NE(outdoor, nullptr);
  EXPECT_EQ(outdoor->Kind, 4);
  EXPECT_EQ(QPointF(double(outdoor->X), double(outdoor->Y)), QPointF(40, 220));
  ASSERT_NE(outdoor->GetImage(), nullptr);  // the system picture, laid at the drawing's origin
  EXPECT_EQ(double(outdoor->ImageX), 0);
  EXPECT_EQ(double(outdoor->ImageY), 0);
  EXPECT_EQ(double(outdoor->ImageW), 951);
  // Each unit in row 0 at the column of its port, numbered 1 and 2 on the two-port unit.
  QSet<int> ports;
  for (int line : {4, 5}) {
    const int id = itemOfLine(line, 2);
    const int port = value(QStringLiteral("SELECT DI_X FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(id)).toInt();
    ports << port;
    EXPECT_TRUE(value(QStringLiteral("SELECT DI_DATAS3 FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(id))
                    .toString()
                    .contains(QStringLiteral("#CON_NB%1;").arg(port)));
    const TGO_Entity* e = m->FindEntity(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kind, 10);
    EXPECT_EQ(QPointF(double(e->X), double(e->Y)), SplitPosition(port, 0));
    EXPECT_FALSE(e->Text2.isEmpty());  // the room (the reference comes from the selection)
    EXPECT_FALSE(e->Text7.isEmpty());
  }
  EXPECT_EQ(ports, (QSet<int>{1, 2}));
  EXPECT_EQ(doc.EntityList()->RecordCount(), 3);
  expectNoOverlap(m);

  // After a run: the unit's sizes, length and height on its object.
  const int id = itemOfLine(5, 2);
  doc.Document().CalculationEnabled = true;
  TMemTable* t = doc.Document().Items();
  ASSERT_TRUE(t->Locate("DI_ID", id));
  t->Edit();
  t->FieldByName("DI_PIPING_LENGTH")->SetValue(7.5);
  t->FieldByName("DI_PIPING_HEIGHT")->SetValue(2);
  t->Post();
  TSectionRow row;
  row.Id = id;
  row.Kind = ikIndoorUnit;
  row.Liquid = 6.35;
  row.GasLp = 12.7;
  doc.Document().ApplyItemResult(&row, false);
  const TGO_Entity* e = m->FindEntity(id);
  const int unit = Manager ? Manager->DisplayUnit : 0;
  EXPECT_EQ(e->Text5, DataModule_Reference->FormatPipeDiameter("6.35", unit, false));
  EXPECT_EQ(e->Text6, DataModule_Reference->FormatPipeDiameter("12.7", unit, false));
  EXPECT_FALSE(e->Text5.isEmpty());
  EXPECT_EQ(double(e->ValueA), 7.5);
  EXPECT_EQ(double(e->ValueB), 2);
  EXPECT_EQ(e->Text7, LengthHeightCaption(7.5, 2));
  // In millimetres the sizes read with the desktop's decimal separator.
  {
    const auto restoreUnit = qScopeGuard([unit] { Manager->DisplayUnit = unit; });
    Manager->DisplayUnit = 0;
    for (const char* name : kNumberLocales) {
      SCOPED_TRACE(name);
      const ScopedLocale locale(name);
      const bool comma = QString::fromLatin1(name) != "en_US";
      ASSERT_TRUE(t->Locate("DI_ID", id));
      doc.Document().ApplyItemResult(&row, false);
      EXPECT_EQ(e->Text5, comma ? "6,35" : "6.35");
      EXPECT_EQ(e->Text6, comma ? "12,7" : "12.7");
    }
  }

  // A length and height edited in the entity list: into the item, onto the unit, and a run asked.
  TMemTable* list = doc.EntityList();
  ASSERT_TRUE(list->Locate("DI_ID", id));
  list->Edit();
  list->FieldByName("FI_LENGTH")->SetValue(9.25);
  list->FieldByName("FI_HEIGHT")->SetValue(-1.5);
  list->Post();
  doc.ApplyEntityListRow(true);
  ASSERT_TRUE(t->Locate("DI_ID", id));
  EXPECT_DOUBLE_EQ(t->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 9.25);
  EXPECT_DOUBLE_EQ(t->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), -1.5);
  EXPECT_EQ(t->FieldByName("FI_DIRTY")->AsInteger(), 1);
  EXPECT_EQ(e->Text7, LengthHeightCaption(9.25, -1.5));
  EXPECT_TRUE(doc.Document().TimerThreadCalc->isActive());
  doc.Document().StopTimers();
  pictures(m, QStringLiteral("split"));
}

TEST_F(GraphicDrawings, SplitSystemLengthEditedInThePropertiesPopupIsCalculated) {
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  doc.Document().CalculationEnabled = true;
  ASSERT_TRUE(IsSplitSystemDrawing(&doc));
  TMemTable properties;
  FillPropertiesTable(doc.Document(), &properties);
  using Popup = TForm_Electrical_Drawing_2_Properties;
  const auto savedOf = ElectricalDrawingServices().PropertiesOf;
  const auto savedMode = ElectricalDrawingServices().SplitSystemMode;
  ElectricalDrawingServices().PropertiesOf = [&properties](TDrawingObject*) { return &properties; };
  ElectricalDrawingServices().SplitSystemMode = IsSplitSystemDrawing;
  const auto restore = qScopeGuard([&] {
    ElectricalDrawingServices().PropertiesOf = savedOf;
    ElectricalDrawingServices().SplitSystemMode = savedMode;
  });
  auto popup = std::make_unique<Popup>(nullptr);
  popup->InitPopup(&doc);
  ASSERT_TRUE(popup->AA_DBGrid_Data->Options() & dgEditing);
  EXPECT_FALSE(doc.Document().TimerThreadCalc->isActive());

  // The length typed in the popup's grid reaches the item and asks for the calculation.
  const int id = itemOfLine(5, 2);
  ASSERT_TRUE(properties.Locate("DI_ID", id));
  properties.Edit();
  properties.FieldByName("FI_LENGTH")->SetAsFloat(11.5);
  properties.Post();
  TMemTable* items = doc.Document().Items();
  ASSERT_TRUE(items->Locate("DI_ID", id));
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 11.5);
  EXPECT_EQ(doc.GOManager()->FindEntity(id)->Text7,
            LengthHeightCaption(11.5, items->FieldByName("DI_PIPING_HEIGHT")->AsFloat()));
  EXPECT_TRUE(doc.Document().TimerThreadCalc->isActive());
  doc.Document().StopTimers();
}

// The split-system drawing's properties popup shows every row and each unit's text whole, in each
// language: no scroll bar takes a row's place.
TEST_F(GraphicDrawings, SplitSystemPropertiesShowEveryRowAndUnitWhole) {
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  ASSERT_TRUE(IsSplitSystemDrawing(&doc));
  TMemTable properties;
  FillPropertiesTable(doc.Document(), &properties);
  ASSERT_GT(properties.RecordCount(), 0);
  using Popup = TForm_Electrical_Drawing_2_Properties;
  const auto savedOf = ElectricalDrawingServices().PropertiesOf;
  const auto savedMode = ElectricalDrawingServices().SplitSystemMode;
  ElectricalDrawingServices().PropertiesOf = [&properties](TDrawingObject*) { return &properties; };
  ElectricalDrawingServices().SplitSystemMode = IsSplitSystemDrawing;
  const auto restore = qScopeGuard([&] {
    ElectricalDrawingServices().PropertiesOf = savedOf;
    ElectricalDrawingServices().SplitSystemMode = savedMode;
  });
  qvtest::ShippedLanguages languages;
  for (const quint32 language : {i18n::DefaultLanguageID, 1036u, 1031u}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE((*languages).SetLanguageID(language));
    auto popup = std::make_unique<Popup>(nullptr);
    popup->InitPopup(&doc);
    popup->show();
    QApplication::processEvents();
    TAA_DBGrid* grid = popup->AA_DBGrid_Data;
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << "the columns are wider than the grid";
    EXPECT_GE(grid->viewport()->height(), grid->GetRowHeight(0) + properties.RecordCount() * grid->DefaultRowHeight())
        << "rows hidden: " << grid->viewport()->height();
    EXPECT_LE(grid->geometry().bottom(), popup->Panel_Grid->height());
    const QFontMetrics cell(grid->font());
    for (const auto& column : grid->Columns()) {
      if (!column->GetVisible() || column->FieldName() != QLatin1String("FI_DESC_1")) continue;
      for (properties.First(); !properties.Eof(); properties.Next()) {
        const QString text = properties.FieldByName("FI_DESC_1")->AsString();
        EXPECT_LE(cell.horizontalAdvance(text) + 4, column->Width()) << text.toStdString();
      }
    }
  }
}

TEST_F(GraphicDrawings, SplitSystemWithAFreePortGetsItsStopper) {
  Exec(dm->IBDatabase_User, {"UPDATE INDOOR_UNIT_SELECTION SET GR_ID = 3 WHERE IS_ID = 5"});
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Document().Deactivate();
  const int stopper = value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 9").toInt();
  const TGO_Entity* e = doc.GOManager()->FindEntity(stopper);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(dynamic_cast<const TGO_Stopper*>(e), nullptr);
  EXPECT_EQ(QPointF(double(e->X), double(e->Y)), SplitPosition(1, 0));  // port 1, the unit on port 2
  EXPECT_EQ(QPointF(double(doc.GOManager()->FindEntity(itemOfLine(4, 2))->X), 20.0), SplitPosition(2, 0));
  EXPECT_EQ(doc.EntityList()->RecordCount(), 2);  // no row for the stopper
  expectNoOverlap(doc.GOManager());
}

TEST_F(GraphicDrawings, ControlDrawingOfAMultiSplitGroupingCablesThePorts) {
  {
    TDrawingObject piping;  // the piping drawing's load numbers the ports
    piping.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
    piping.Document().Deactivate();
    piping.Document().SaveItems();
  }
  TDrawingObject doc;
  doc.LoadDrawing(2, nullptr, nullptr, 0, false, 3);
  TGO_Manager* m = doc.GOManager();
  const QList<TGO_Entity*> drawn = units(m);
  ASSERT_EQ(drawn.size(), 3);
  const TGO_Entity* outdoor = m->FindEntity(value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 5").toInt());
  ASSERT_NE(outdoor, nullptr);
  EXPECT_EQ(outdoor->Kind, 6);
  EXPECT_EQ(outdoor->PinCount, 4);  // two pins for each of its two ports
  for (int line : {4, 5}) {
    const int id = itemOfLine(line, 2);
    const int port = value(QStringLiteral("SELECT DI_X FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(id)).toInt();
    const TGO_Entity* unit = m->FindEntity(id);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Kind, 12);
    EXPECT_EQ(unit->OwnerNumber, port);
    int cables = 0;
    for (TGO_Cable* c : m->Cables)
      if (owner(c->Connector1) == outdoor && owner(c->Connector2) == unit) {
        ++cables;
        EXPECT_EQ(c->PinSet1, PortPins(port));
        EXPECT_EQ(c->PinSet2, PinsControl);
        EXPECT_EQ(c->Color, QColor(0, 0, 255));
      }
    EXPECT_EQ(cables, 1) << "line " << line;
  }
  expectCablesOnConnectors(m);
  expectNoOverlap(m);
}
