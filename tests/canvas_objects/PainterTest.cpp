// The graphic-object painter on the offscreen platform: mouse selection, dragging, comment
// boxes and exported pictures.
#include "canvas/objects/uGO_Painter.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GO_Layouts.h"
#include "tests/support/UserGestures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// A page holding the painter, eight indoor units in one row at y 280, x 40 + 180 i.
class GO_PainterTest : public ::testing::Test {
 protected:
  // The order of the wiring matters: painter and manager know each other before the layout is
  // built, OnSelect is set after it so that events holds the tests' own selections, and
  // LayoutObjects gives the objects the pixel places that mouse hits are tested against.
  void SetUp() override {
    page.resize(1600, 800);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, Qt::white);
    page.setPalette(palette);
    painter = new TGO_Painter(&page);
    painter->setGeometry(0, 0, 1600, 800);
    painter->ObjectManager = &manager;
    manager.Painter = painter;
    layout = qvtest::BuildControlLayout(manager, 8);
    manager.OnSelect = [this](int id, bool selected) { events.append({id, selected}); };
    painter->LayoutObjects();
    page.show();
  }
  // Members die in reverse order, the manager before page and its child painter. The pointer is
  // cleared first, so nothing done while the manager is destroyed goes through the painter.
  void TearDown() override { manager.Painter = nullptr; }

  void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, pos, painter->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(painter, &event);
  }
  void press(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::MouseButtonPress, pos, button, button, mods);
  }
  void moveTo(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, mods);
  }
  void release(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
  }
  void click(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    press(pos, mods, button);
    release(pos, mods, button);
  }
  // Through the page's window: press, release, double click, release.
  void doubleClick(QPoint pos) { qvtest::UserDoubleClick(painter, pos); }
  // The middle of the picture of indoor unit i.
  static QPoint unitPoint(int i) { return {40 + 180 * i + 65, 280 + 60}; }
  // Sorted, so a test does not depend on the order of selection. A unit and its comment box share
  // an identifier: 102 can stand for either.
  QList<int> selectedIds() const {
    QList<int> ids;
    for (const TGO* object : painter->Selection) ids << object->Identifier;
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  QWidget page;
  TGO_Manager manager;
  TGO_Painter* painter = nullptr;
  qvtest::GO_Layout layout;
  QList<std::pair<int, bool>> events;
};

TEST_F(GO_PainterTest, ClickSelectsAUnitAndEmptySpaceClearsTheSelection) {
  click(unitPoint(0));
  EXPECT_EQ(selectedIds(), QList<int>({101}));
  EXPECT_EQ(events, (QList<std::pair<int, bool>>{{101, true}}));
  EXPECT_FALSE(painter->Dragging);

  click(unitPoint(1));  // a click on an unselected unit drops the rest
  EXPECT_EQ(selectedIds(), QList<int>({102}));
  EXPECT_FALSE(layout.Indoor[0]->Selected);

  // A press on empty space clears the selection and opens the band at once; the release has just
  // the band to end.
  press({800, 700});
  EXPECT_TRUE(painter->BandActive);
  EXPECT_TRUE(painter->Selection.isEmpty());
  release({800, 700});
  EXPECT_FALSE(painter->BandActive);
  EXPECT_FALSE(layout.Indoor[1]->Selected);
}

// A part hit by the mouse stands for the unit that holds it, and the comment box answers with its
// unit's identifier. The points are the unit's corner plus the part's offset: the controller
// symbol begins 132 right of unit 1's corner and 40 below it, and 10 more lands inside.
TEST_F(GO_PainterTest, ClickOnAPartSelectsItsUnit) {
  struct Case {
    const char* name;
    QPoint point;
    int id;
  } cases[] = {
      {"a pin", {40 + 33 + 8, 280 + 10}, 101},
      {"the controller symbol", {40 + 130 + 2 + 10, 280 + 40 + 10}, 101},
      {"the change-over box", {260 + 65, 60 + 60}, 2},
      {"the comment box of unit 2", {220 + 65, 280 + 122 + 20}, 102},
  };
  for (const Case& c : cases) {
    click(c.point);
    EXPECT_EQ(selectedIds(), QList<int>({c.id})) << c.name;
  }
}

// With Ctrl the press changes no selection: it opens a band, and a release at the same place turns
// over the state of the unit under it. So the third unit joins the first, and the first leaves on
// its own second click.
TEST_F(GO_PainterTest, CtrlClickInvertsOnMouseUpOnly) {
  click(unitPoint(0));
  press(unitPoint(2), Qt::ControlModifier);
  EXPECT_EQ(selectedIds(), QList<int>({101}));
  EXPECT_TRUE(painter->BandActive);  // Ctrl starts a band, never a drag
  release(unitPoint(2), Qt::ControlModifier);
  EXPECT_EQ(selectedIds(), QList<int>({101, 103}));

  press(unitPoint(0), Qt::ControlModifier);
  EXPECT_TRUE(layout.Indoor[0]->Selected);
  release(unitPoint(0), Qt::ControlModifier);
  EXPECT_FALSE(layout.Indoor[0]->Selected);
  EXPECT_EQ(selectedIds(), QList<int>({103}));
}

// The selection follows the band while it is drawn, not just at the release. The press drops unit
// 6 first. Up to x 200 the band meets unit 1, which starts at 40, and not unit 2 at 220; up to 370
// it meets both, while unit 3 starts at 400.
TEST_F(GO_PainterTest, RubberBandSelectsWhatItMeets) {
  click(unitPoint(5));
  press({0, 250});
  moveTo({200, 400});
  EXPECT_EQ(selectedIds(), QList<int>({101}));
  moveTo({370, 395});  // reaches unit 2, stops short of unit 3's sensor and unit 2's comment
  EXPECT_EQ(selectedIds(), QList<int>({101, 102}));
  EXPECT_TRUE(painter->BandActive);
  const QImage shown = painter->grab().toImage();
  // The band's right edge is at x 370. Four columns are searched, in case the line lies a pixel to
  // the side, and asking for more than 20 blue pixels over 146 rows leaves room for a broken line.
  int blue = 0;
  for (int y = 250; y <= 395; ++y)
    for (int x = 369; x <= 372; ++x) blue += shown.pixelColor(x, y) == QColor(Qt::blue) ? 1 : 0;
  EXPECT_GT(blue, 20) << "the band is drawn";
  if (const QString keep = qEnvironmentVariable("QV_GO_EXPORT_DIR"); !keep.isEmpty()) shown.save(keep + "/band.png");
  release({370, 395});
  EXPECT_EQ(selectedIds(), QList<int>({101, 102}));
  EXPECT_FALSE(painter->BandActive);
}

// The selected units move by the same step: 30 and 20 pixels at zoom 1 take x 40 to 70, 220 to 250
// and y 280 to 300. The controller symbol keeps its 132 from the unit, and the cable into unit 2
// ends 30 further right.
TEST_F(GO_PainterTest, DragMovesTheSelectedUnitsAndTheirCables) {
  TGO_Cable* chain = manager.Cables[2];  // unit 1 to unit 2
  ASSERT_EQ(chain->Connector2, layout.Indoor[1]->Connector1);
  const TExtended cableEnd = chain->Route.last().X;
  click(unitPoint(0));
  press(unitPoint(1), Qt::ControlModifier);
  release(unitPoint(1), Qt::ControlModifier);
  ASSERT_EQ(selectedIds(), QList<int>({101, 102}));

  press(unitPoint(1));  // a click on a selected unit keeps the group
  EXPECT_TRUE(painter->Dragging);
  EXPECT_FALSE(painter->BandActive);
  moveTo(unitPoint(1) + QPoint(30, 20));
  release(unitPoint(1) + QPoint(30, 20));
  EXPECT_DOUBLE_EQ(double(layout.Indoor[0]->X), 70);
  EXPECT_DOUBLE_EQ(double(layout.Indoor[1]->X), 250);
  EXPECT_DOUBLE_EQ(double(layout.Indoor[1]->Y), 300);
  EXPECT_DOUBLE_EQ(double(layout.Indoor[0]->ControllerSymbol->X), 70 + 132);
  EXPECT_DOUBLE_EQ(double(layout.Comment->X), 220);  // a comment keeps its place
  EXPECT_NEAR(double(chain->Route.last().X - cableEnd), 30, 1e-9);
  EXPECT_FALSE(painter->Dragging);

  painter->SetZoom(1.25);
  // DragSelection takes its step from LastMouse, so a direct call needs it set by hand. The step
  // is divided by the zoom: 10 / 1.25 = 8, and 70 becomes 78.
  painter->LastMouse = {100, 100};
  EXPECT_TRUE(painter->DragSelection(110, 100));
  EXPECT_DOUBLE_EQ(double(layout.Indoor[0]->X), 78);  // 10 pixels at zoom 1.25
}

TEST_F(GO_PainterTest, DragPastTheLimitMovesNothing) {
  // Limits: width / zoom - 130 = 1470 and height / zoom - 120 = 680; unit 8 stands at x 1300.
  click(unitPoint(0));
  click(unitPoint(7), Qt::ControlModifier);
  ASSERT_EQ(selectedIds(), QList<int>({101, 108}));
  press(unitPoint(7));
  // 1300 + 171 = 1471 passes the limit of 1470 by one, and the step is refused for the whole
  // group: unit 1 has room but stays at 40 too, so the units keep their distances.
  moveTo(unitPoint(7) + QPoint(171, 0));
  EXPECT_DOUBLE_EQ(double(layout.Indoor[7]->X), 1300);
  EXPECT_DOUBLE_EQ(double(layout.Indoor[0]->X), 40);
  moveTo(unitPoint(7) + QPoint(170, 0));  // from the last mouse place: 170 - 171 = -1
  EXPECT_DOUBLE_EQ(double(layout.Indoor[7]->X), 1299);
  release(unitPoint(7) + QPoint(170, 0));

  // The mouse move above carried LastMouse along even though its step was refused, but a refused
  // DragSelection leaves it alone. So both calls count from 0: unit 1 stands at 39 after the last
  // move, 39 - 41 = -2 is refused and 39 - 39 = 0 is just allowed.
  painter->LastMouse = {0, 0};
  EXPECT_FALSE(painter->DragSelection(-41, 0));  // unit 1 would leave at the left
  EXPECT_TRUE(painter->DragSelection(-39, 0));
  EXPECT_DOUBLE_EQ(double(layout.Indoor[0]->X), 0);
}

// At a zoom of 30 % a unit brought exactly onto an edge (its place read back as a double, the
// step divided by the zoom) lands a hair past it: the drag is taken and the unit stands on the edge.
TEST_F(GO_PainterTest, ADragOntoAnEdgeAtThirtyPercentIsTaken) {
  click(unitPoint(0));
  ASSERT_EQ(selectedIds(), QList<int>({101}));
  painter->SetZoom(0.3);
  TGO_Entity* unit = layout.Indoor[0];
  const TExtended xMax = painter->width() / painter->Zoom - 130;
  const TExtended yMax = painter->height() / painter->Zoom - 120;
  for (int pixels = 1; pixels <= 20; ++pixels) {
    SCOPED_TRACE(pixels);
    // Rounding the step to a double here, and the start place below, brings in the tiny error the
    // test is about; kept in TExtended the sum could come out exact.
    const double step = double(pixels / painter->Zoom);
    const struct {
      const char* edge;
      double x, y;
      int dx, dy;
      TExtended wantX, wantY;
    } cases[] = {{"left", step, 100, -pixels, 0, 0, 100},
                 {"top", 100, step, 0, -pixels, 100, 0},
                 {"right", double(xMax) - step, 100, pixels, 0, xMax, 100},
                 {"bottom", 100, double(yMax) - step, 0, pixels, 100, yMax}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.edge);
      unit->X = c.x;
      unit->Y = c.y;
      painter->LastMouse = {500, 200};
      EXPECT_TRUE(painter->DragSelection(500 + c.dx, 200 + c.dy));
      EXPECT_NEAR(double(unit->X), double(c.wantX), 1e-9);
      EXPECT_NEAR(double(unit->Y), double(c.wantY), 1e-9);
      // The tolerance above would let a place just outside pass; these exact comparisons do not,
      // so the drag has to set the unit on the edge itself.
      EXPECT_GE(unit->X, 0);
      EXPECT_GE(unit->Y, 0);
      EXPECT_LE(unit->X, xMax);
      EXPECT_LE(unit->Y, yMax);
    }
  }
  // A real step past an edge is still refused.
  unit->X = 1;
  painter->LastMouse = {500, 200};
  // One pixel is 3.33 units at this zoom, so 1 - 3.33 lies well outside and is no rounding error.
  EXPECT_FALSE(painter->DragSelection(499, 200));
  EXPECT_DOUBLE_EQ(double(unit->X), 1);
}

// The menu is made for a unit with a comment box. Its one item shows by its check mark whether the
// box is visible, and triggering it hides the box. The click returns while the menu is open, so
// the test can use EntityMenu directly.
TEST_F(GO_PainterTest, RightClickOffersTheCommentOfASelectedUnit) {
  click(unitPoint(0), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(painter->EntityMenu, nullptr) << "unit 1 has no comment box";

  click(unitPoint(1), Qt::NoModifier, Qt::RightButton);
  ASSERT_NE(painter->EntityMenu, nullptr);
  ASSERT_EQ(painter->EntityMenu->actions().size(), 1);
  QAction* item = painter->EntityMenu->actions()[0];
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(layout.Comment->Visible);
  painter->EntityMenu->close();

  // A hidden comment is neither drawn nor hit.
  click({220 + 65, 280 + 122 + 20});
  EXPECT_TRUE(painter->Selection.isEmpty());
}

TEST_F(GO_PainterTest, DoubleClickEditsTheCommentAndEnterCommits) {
  const qvtest::TDoubleClickSite site{"canvas/objects/uGO_Painter.cpp", "TGO_Painter::mouseDoubleClickEvent"};
  SCOPED_TRACE(site.Wiring);
  layout.Comment->Text1 = "one\r\ntwo\r\nthree\r\nfour";
  // Height does not follow from writing Text1: it is computed from the text first, then Changed
  // and LayoutObjects bring the new size into the pixels that the double click is tested against.
  layout.Comment->Height = TGO_Entity::CommentHeight(layout.Comment->Text1);
  layout.Comment->Changed();
  painter->LayoutObjects();
  const QPoint inside(220 + 65, 280 + 122 + 20);

  doubleClick(inside);
  ASSERT_NE(painter->CommentForm, nullptr);
  ASSERT_NE(painter->CommentMemo, nullptr);
  EXPECT_EQ(painter->CommentEntity, layout.Comment);
  // The model keeps lines apart with \r\n and the editor with \n; the commit turns them back, as
  // the longer text below shows.
  EXPECT_EQ(painter->CommentMemo->toPlainText(), "one\ntwo\nthree\nfour");
  EXPECT_TRUE(painter->CommentMemo->textCursor().hasSelection());
  EXPECT_EQ(painter->CommentMemo->width(), layout.Comment->PixelWidth + 10);

  QTest::keyClicks(painter->CommentMemo, "ok");  // replaces the selected text
  QTest::keyClick(painter->CommentMemo, Qt::Key_Return);
  EXPECT_EQ(painter->CommentForm, nullptr);
  EXPECT_EQ(layout.Comment->Text1, "ok");
  EXPECT_DOUBLE_EQ(double(layout.Comment->Height), 40);

  // Several lines make the box taller; the editor closing without a change keeps it.
  doubleClick(inside);
  ASSERT_NE(painter->CommentMemo, nullptr);
  // Return commits, so the line breaks are put in through the cursor instead of by keys.
  painter->CommentMemo->textCursor().insertText("a\nb\nc\nd\ne\nf");  // over the selected text
  painter->CommitComment();
  EXPECT_EQ(layout.Comment->Text1, "a\r\nb\r\nc\r\nd\r\ne\r\nf");
  const TExtended tall = layout.Comment->Height;
  EXPECT_GT(double(tall), 60);
  // This point is 50 below the box's top at y 402. A box 40 high, as it was after the first edit,
  // would be missed; it is hit because the committed text made it taller than 60.
  doubleClick(inside + QPoint(0, 30));
  ASSERT_NE(painter->CommentForm, nullptr);
  painter->CommentForm->close();
  EXPECT_EQ(painter->CommentForm, nullptr);
  EXPECT_DOUBLE_EQ(double(layout.Comment->Height), double(tall));
}

TEST_F(GO_PainterTest, ReadOnlyIgnoresTheMouse) {
  painter->ReadOnly = true;
  click(unitPoint(0));
  press({800, 700});
  EXPECT_TRUE(painter->Selection.isEmpty());
  EXPECT_FALSE(painter->BandActive);
}

// The extents reach from the origin to the unit's far corner: 470 + 130 = 600 and 280 + 120 = 400.
// The zoom of 1.5 has no part in the size. Exporting leaves the painter at zoom 1 and resized to
// the extents, so the zoom is set again in each pass, and a caller that wants its own back must do
// the same.
TEST(GO_Export, PictureSizeIsTheExtentsTimesTheScale) {
  TGO_Manager manager;
  TGO_Painter painter;
  painter.ObjectManager = &manager;
  manager.Painter = &painter;
  TGO_EntityOptions options;
  options.Kind = 19;
  options.X = 470;
  options.Y = 280;
  options.Text1 = "note";
  manager.AddEntity(options);
  for (auto [scale, size] : {std::pair<TExtended, QSize>{1, {600, 400}}, {2, {1200, 800}}, {0.5, {300, 200}}}) {
    painter.SetZoom(1.5);
    const std::unique_ptr<QPicture> picture = painter.ExportMetafile(false, scale);
    EXPECT_EQ(picture->boundingRect(), QRect(QPoint(0, 0), size)) << double(scale);
    EXPECT_EQ(painter.size(), QSize(600, 400));
    EXPECT_EQ(double(painter.Zoom), 1);
    EXPECT_FALSE(painter.ExportMode);
  }
  manager.Painter = nullptr;
}

TEST(GO_Export, PicturesAreOpaqueUnlessTransparencyIsAsked) {
  TGO_Manager manager;
  TGO_Painter painter;
  painter.ObjectManager = &manager;
  manager.Painter = &painter;
  manager.AddImage(QString(), 0, 0, 0, 0, nullptr, false, false, &qvtest::IndoorUnitPicture());
  TGO_EntityOptions options;
  options.Kind = 4;  // a background unit: no frame
  options.ImageIndex = 0;
  options.Width = 100;
  options.Height = 56;
  manager.AddEntity(options);
  for (bool transparent : {false, true}) {
    const std::unique_ptr<QPicture> picture = painter.ExportMetafile(transparent, 2);
    QImage image(picture->boundingRect().size(), QImage::Format_RGB32);
    // A QPicture is a list of drawing steps, so the red shows wherever nothing is painted. The
    // opaque export covers it and the white corner stays white; the transparent one leaves that
    // white out and the red remains.
    image.fill(Qt::red);
    QPainter p(&image);
    picture->play(&p);
    p.end();
    // The picture's white corner lies at (1, 1) of the bitmap, (2, 2) at scale 2.
    EXPECT_EQ(image.pixelColor(2, 2), transparent ? QColor(Qt::red) : QColor(Qt::white)) << transparent;
  }
  manager.Painter = nullptr;
}

TEST(GO_Export, BackgroundUnitIsPaintedFirst) {
  TGO_Manager manager;
  TGO_Painter painter;
  painter.ObjectManager = &manager;
  manager.Painter = &painter;
  QImage green(130, 120, QImage::Format_RGB32);
  green.fill(QColor(0, 160, 0));
  manager.AddImage(QString(), 0, 0, 0, 0, nullptr, false, false, &green);
  TGO_EntityOptions unit;
  unit.Kind = 8;
  unit.Text1 = "INDOOR";
  manager.AddEntity(unit);
  TGO_EntityOptions background;
  background.Kind = 5;  // created last, painted first
  background.ImageIndex = 0;
  manager.AddEntity(background);
  const std::unique_ptr<QPicture> picture = painter.ExportMetafile(false, 1);
  QImage image(picture->boundingRect().size(), QImage::Format_RGB32);
  QPainter p(&image);
  picture->play(&p);
  p.end();
  // The green picture has no red in it, so a pixel with red above 150 in the lower rows comes from
  // what was painted over it; with the picture on top the count would be 0.
  int red = 0;
  for (int y = 90; y < 120; ++y)
    for (int x = 0; x < 130; ++x) red += image.pixelColor(x, y).red() > 150 ? 1 : 0;
  EXPECT_GT(red, 10) << "the unit's name stands over the background picture";
  manager.Painter = nullptr;
}

// The control-system layout exported at scale 1 and 2: picture, SVG file and its rendering.
TEST(GO_Export, ControlLayoutAsPictureAndSvg) {
  TGO_Manager manager;
  TGO_Painter painter;
  painter.ObjectManager = &manager;
  manager.Painter = &painter;
  qvtest::BuildControlLayout(manager, 8);
  manager.SelectByIdentifier(103, true);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString keep = qEnvironmentVariable("QV_GO_EXPORT_DIR");  // set to look at the pictures
  QSize base;
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::unique_ptr<QPicture> picture = painter.ExportMetafile(false, scale);
    // Scale 1 has to come first: base is taken from it, and the second pass must give exactly
    // twice that size.
    if (scale == 1) base = picture->boundingRect().size();
    EXPECT_EQ(picture->boundingRect().size(), base * scale);
    // Extents: the last unit's line end at x 1260 + 195 and the comment box under unit 2.
    EXPECT_GE(base.width(), 1440);
    EXPECT_GE(base.height(), 400);

    const QString svg = dir.filePath(QStringLiteral("layout_%1.svg").arg(scale));
    ASSERT_TRUE(painter.ExportSvg(svg, false, scale));
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), base * scale));

    QImage fromSvg(base * scale, QImage::Format_RGB32);
    fromSvg.fill(Qt::white);
    QPainter p(&fromSvg);
    renderer.render(&p);
    p.end();
    QImage fromPicture(picture->boundingRect().size(), QImage::Format_RGB32);
    fromPicture.fill(Qt::white);
    QPainter q(&fromPicture);
    picture->play(&q);
    q.end();
    // Both show the outdoor unit's red name and the bus cable; the selected unit in highlight.
    auto countColour = [](const QImage& image, QRect area, auto test) {
      int n = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
      return n;
    };
    auto reddish = [](const QColor& c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
    const QRect outdoorTop(40 * scale, 20 * scale, 130 * scale, 20 * scale);
    EXPECT_GT(countColour(fromSvg, outdoorTop, reddish), 10);
    EXPECT_GT(countColour(fromPicture, outdoorTop, reddish), 10);
    const QColor highlight = TGO_View().Highlight;
    auto highlighted = [&](const QColor& c) { return c == highlight; };
    // One unit more than the 130 by 120 of the indoor unit, so that its right and lower borders
    // fall inside. The highlight is compared exactly, unlike the red, which is matched by a range.
    const QRect unit3(400 * scale, 280 * scale, 131 * scale, 121 * scale);
    EXPECT_GT(countColour(fromPicture, unit3, highlighted), 100);
    if (!keep.isEmpty()) {
      QFile::copy(svg, keep + QStringLiteral("/layout_%1.svg").arg(scale));
      fromSvg.save(keep + QStringLiteral("/layout_svg_%1.png").arg(scale));
      fromPicture.save(keep + QStringLiteral("/layout_picture_%1.png").arg(scale));
    }
  }
  // A folder that does not exist makes the export return false. Export mode must be off again on
  // that path too, or the screen would go on being painted with the export scale and origin.
  EXPECT_FALSE(painter.ExportSvg(dir.filePath("no such folder/layout.svg"), false, 1));
  EXPECT_FALSE(painter.ExportMode);
  manager.Painter = nullptr;
}

TEST(GO_Export, ScreenShowsTheDrawingThroughTheBackBuffer) {
  TGO_Manager manager;
  TGO_Painter painter;
  painter.ObjectManager = &manager;
  manager.Painter = &painter;
  qvtest::BuildControlLayout(manager, 8);
  painter.resize(1500, 700);
  painter.SetZoom(0.5);
  const QImage half = painter.grab().toImage();
  painter.SetZoom(1);
  const QImage full = painter.grab().toImage();
  EXPECT_EQ(full.size(), QSize(1500, 700));
  // The outdoor unit's picture (grey body) stands at half its place at zoom 0.5.
  const QColor body(0xD3, 0xD4, 0xD5);
  EXPECT_EQ(full.pixelColor(65, 55), body);
  // 65 / 2 = 32.5 and 55 / 2 = 27.5, so (33, 28) is the same spot of the body at half size.
  EXPECT_EQ(half.pixelColor(33, 28), body);
  if (const QString keep = qEnvironmentVariable("QV_GO_EXPORT_DIR"); !keep.isEmpty()) {
    full.save(keep + "/screen_1.png");
    half.save(keep + "/screen_05.png");
  }
  manager.Painter = nullptr;
}

}  // namespace
