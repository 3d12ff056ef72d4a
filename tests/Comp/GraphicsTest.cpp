/*
 * Checks how pictures are loaded, placed and drawn, and how bitmaps are turned, with pictures
 * built in memory. sample() makes a plain image and encoded() packs it into the bytes that the
 * loading and drawing calls take. Drawing tests paint on a transparent canvas and read single
 * pixels back, which tells picture, fill and untouched ground apart. Their painters live in inner
 * blocks, so painting has ended before the canvas is read or refilled.
 */
#include "Comp/AA_Graphics.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The buffer writes through a pointer to bytes, so bytes is declared first and outlives it. A
// failed save is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QImage sample(int w, int h, QColor colour = Qt::red) {
  QImage image(w, h, QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(colour);
  return image;
}

// The loader gets no hint of the format and must report it by its lower-case name. The GIF is
// given with its length because it holds zero bytes, at which a QByteArray made from the pointer
// alone would stop.
TEST(Pictures, LoadsEveryFormatFromAStream) {
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='30' height='20' fill='blue'/></svg>";
  // Qt writes no GIF: a 2 x 1 one made by hand (two-colour table, LZW data 0,1 + end).
  const QByteArray gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                       ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0a\x00;", 35);
  struct Case {
    const char* name;
    QByteArray data;
    const char* format;
    QSize size;
  } cases[] = {
      {"bmp", encoded(sample(30, 20), "bmp"), "bmp", {30, 20}}, {"jpeg", encoded(sample(30, 20), "jpeg"), "jpeg", {30, 20}},
      {"gif", gif, "gif", {2, 1}},                              {"svg", svg, "svg", {30, 20}},
      {"ico", encoded(sample(30, 20), "ico"), "ico", {30, 20}}, {"png", encoded(sample(30, 20), "png"), "png", {30, 20}},
  };
  for (const Case& c : cases) {
    QImage picture;
    QByteArray format;
    EXPECT_TRUE(LoadPictureFromBytes(picture, c.data, &format)) << c.name;
    EXPECT_EQ(format, QByteArray(c.format)) << c.name;
    EXPECT_EQ(picture.size(), c.size) << c.name;
  }
  // Starts as a valid picture to show that a failed load empties it. The format argument may be
  // left out, and empty bytes or a null stream make the load return false.
  QImage picture = sample(1, 1);
  EXPECT_FALSE(LoadPictureFromBytes(picture, "not a picture"));
  EXPECT_TRUE(picture.isNull());
  EXPECT_FALSE(LoadPictureFromBytes(picture, QByteArray()));
  EXPECT_FALSE(LoadPictureFromStream(picture, nullptr));
}

// A picture that fits keeps its size and is centred: 100 x 50 in 200 x 200 starts at (200-100)/2 =
// 50 and (200-50)/2 = 75. One of 400 x 200 shrinks to 200 x 100 and starts at y = 50. The
// rectangle's own origin is added, as in 10+(200-50)/2 = 85. The resample flag tells whether the
// picture has to be scaled.
TEST(Pictures, BoxInRect) {
  struct Case {
    QSize picture;
    int margin;
    QRect rect;
    QRect box;
    bool resample;
  } cases[] = {
      {{100, 50}, 5, {0, 0, 200, 200}, {50, 75, 100, 50}, false},   // small: never enlarged along its width
      {{400, 200}, 0, {0, 0, 200, 200}, {0, 50, 200, 100}, true},   // large: fitted to the width
      {{50, 100}, 0, {10, 10, 200, 200}, {85, 60, 50, 100}, false}, // small and tall: never enlarged along its height
      {{200, 400}, 0, {0, 0, 100, 100}, {25, 0, 50, 100}, true},    // tall and large: fitted to the height
      {{0, 0}, 0, {0, 0, 100, 100}, {0, 50, 100, 0}, true},          // no size: an empty box
  };
  for (const Case& c : cases) {
    bool resample = false;
    EXPECT_EQ(PictureBoxInRect(c.picture, c.margin, c.rect, &resample), c.box) << c.picture.width() << "x" << c.picture.height();
    EXPECT_EQ(resample, c.resample) << c.picture.width() << "x" << c.picture.height();
  }
}

TEST(Pictures, DrawPictureInRectCentresWithoutResampling) {
  QImage canvasImage(200, 200, QImage::Format_ARGB32);
  canvasImage.fill(Qt::transparent);
  {
    QPainter canvas(&canvasImage);
    canvas.setBrush(Qt::green);
    DrawPictureInRect(canvas, encoded(sample(100, 50), "png"), 5, QRect(0, 0, 200, 200));
  }
  // The box covers x 50 to 149 and y 75 to 124, so these two corners are the picture's, and the
  // three points below lie one pixel outside it and show the brush.
  EXPECT_EQ(canvasImage.pixelColor(50, 75), QColor(Qt::red));
  EXPECT_EQ(canvasImage.pixelColor(149, 124), QColor(Qt::red));
  EXPECT_EQ(canvasImage.pixelColor(49, 75), QColor(Qt::green));
  EXPECT_EQ(canvasImage.pixelColor(150, 124), QColor(Qt::green));
  EXPECT_EQ(canvasImage.pixelColor(50, 125), QColor(Qt::green));
}

TEST(Pictures, BitmapsDrawWhiteAsTransparentAndNothingFillsOnly) {
  // One half black and one half white, so a single drawing shows both the kept and the see-through
  // colour.
  QImage picture = sample(20, 20, Qt::white);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 20; ++y) picture.setPixelColor(x, y, Qt::black);
  QImage canvasImage(20, 20, QImage::Format_ARGB32);
  canvasImage.fill(Qt::transparent);
  {
    QPainter canvas(&canvasImage);
    canvas.setBrush(Qt::blue);
    DrawPictureInRect(canvas, encoded(picture, "bmp"), 0, QRect(0, 0, 20, 20));
  }
  EXPECT_EQ(canvasImage.pixelColor(5, 10), QColor(Qt::black));
  EXPECT_EQ(canvasImage.pixelColor(15, 10), QColor(Qt::blue));  // white let the fill through
  // Wiped so that the yellow found below can come from the second painting alone.
  canvasImage.fill(Qt::transparent);
  {
    QPainter canvas(&canvasImage);
    canvas.setBrush(Qt::yellow);
    DrawPictureInRect(canvas, QByteArray("garbage"), 0, QRect(0, 0, 20, 20));
    // The cast names the stream overload. The small rectangle stays clear of the pixel checked
    // below, which must be filled by the unreadable picture's call.
    DrawPictureInRect(canvas, static_cast<QIODevice*>(nullptr), 0, QRect(0, 0, 5, 5));  // nothing at all
  }
  EXPECT_EQ(canvasImage.pixelColor(10, 10), QColor(Qt::yellow));
}

TEST(Bitmaps, FillScanLinesAndRotate) {
  // Starts with 24 bits per pixel; FillScanLines must convert the image itself to 32, or its rows
  // could not be read as QRgb values.
  QImage source(3, 2, QImage::Format_RGB888);
  // Six different red values, so a pixel that lands in the wrong place is recognised.
  const QRgb colours[2][3] = {{qRgb(1, 0, 0), qRgb(2, 0, 0), qRgb(3, 0, 0)}, {qRgb(4, 0, 0), qRgb(5, 0, 0), qRgb(6, 0, 0)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) source.setPixel(x, y, colours[y][x]);
  bscan lines;
  FillScanLines(source, lines);
  EXPECT_EQ(source.depth(), 32);
  // ASSERT, because the next line indexes the second row. The mask there drops the alpha byte,
  // which is not under test.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(reinterpret_cast<const QRgb*>(lines[1])[2] & 0xFFFFFF, colours[1][2] & 0xFFFFFF);

  // A quarter turn back (-pi/2) into a target as wide as the source is high: the source's
  // top-left corner lands on (cx, cy); each pixel's left neighbour is filled too.
  QImage target(2, 3, QImage::Format_RGB32);
  target.fill(Qt::black);
  // With (cx, cy) = (0, 2), source pixel (0,0) lands on (0,2) and (2,1) on (1,0). Filling left
  // neighbours must not spoil a pixel's own colour, so the whole target is compared.
  RotateBitmap(0, 2, source, target, -M_PI / 2);
  EXPECT_EQ(target.depth(), 32);
  // tx = y, ty = 2 - x
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(target.pixel(y, 2 - x) & 0xFFFFFF, colours[y][x] & 0xFFFFFF) << x << "," << y;
  QImage wide(4, 1, QImage::Format_RGB32);
  wide.fill(Qt::black);
  QImage dot(1, 1, QImage::Format_RGB32);
  dot.fill(Qt::white);
  // Without a turn the white dot goes to x = 2 and its filler to x = 1; x = 3 must stay black.
  RotateBitmap(2, 0, dot, wide, 0);
  EXPECT_EQ(wide.pixel(2, 0), qRgb(255, 255, 255));
  EXPECT_EQ(wide.pixel(1, 0), qRgb(255, 255, 255));  // the gap filler
  EXPECT_EQ(wide.pixel(3, 0), qRgb(0, 0, 0));
  RotateBitmap(10, 10, dot, wide, 0);  // outside the target: nothing
}

}  // namespace
