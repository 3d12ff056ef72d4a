// The bank drawing on a real image: frames, slots and knobs where the geometry puts them, the
// dial's pointer direction, the scale, the hit test, and the dial pictures.
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "controls/core/AA_DipSwitch_Common.h"

namespace {

struct Drawn {
  QImage Image;
  TDipSwitchBank Bank;
};

// The bank of a value text drawn at (0, 0) on white, with the dial picture when asked.
Drawn Draw(const QString& value, double scale = 1, bool picture = false, QSize size = {260, 1200}) {
  Drawn d;
  d.Bank.ReadValue(value);
  d.Image = QImage(size, QImage::Format_RGB32);
  d.Image.fill(Qt::white);
  QImage dial;
  if (picture)
    dial = DipSwitchPicture(d.Bank.SwitchStyle() == TSwitchStyle::ssRotary ? "TAA_DIPSWITCH_ROTARY_SCREEN"
                                                                           : "TAA_DIPSWITCH_ROTARY10_SCREEN");
  QPainter p(&d.Image);
  p.setPen(Qt::black);
  DrawSwitch(&p, d.Bank.NumberOfDipSwitch(), d.Bank.SwitchStyle(), d.Bank.Switches(), 0, 0, scale,
             picture ? &dial : nullptr, 70, 70, false, 0, 0);
  return d;
}

bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The text height the drawing measures, in device pixels, on an image like the one drawn on.
double TextHeight() {
  QImage probe(1, 1, QImage::Format_RGB32);
  QFont font;
  font.setPointSize(8);
  return QFontMetricsF(font, &probe).height();
}

// Whether the pointer's head (wide where the tail is narrow) points at `degrees` (clockwise from
// the top) from the centre c: dark on both sides of its base, light at the same place behind.
bool HeadPointsAt(const QImage& image, QPoint c, int r2, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  const QPointF along(std::sin(a), -std::cos(a)), across(std::cos(a), std::sin(a));
  const double axis = r2 * 0.97, side = r2 * 0.5;  // between the notch and the edge to the tip
  auto dark = [&](double ax, double sd) {
    const QPointF p = QPointF(c) + along * ax + across * sd;
    return Dark(image, int(std::lround(p.x())), int(std::lround(p.y())));
  };
  return dark(axis, side) && dark(axis, -side) && !dark(-axis, side) && !dark(-axis, -side);
}

bool AllWhite(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

// Upper (ON) or lower (OFF) knob of DIP row switch k (from 0) at scale 1.
bool RowKnobUp(const QImage& image, int k) {
  const int x = 35 + 16 * k;
  EXPECT_NE(Dark(image, x, 8), Dark(image, x, 18)) << "switch " << k + 1 << " shows one knob";
  return Dark(image, x, 8);
}

}  // namespace

TEST(DipSwitchDraw, RowOfDipSwitchesShowsItsPosition) {
  struct Case {
    QString value;
    std::vector<bool> up;
  };
  for (const Case& c : {Case{"8,0,5", {1, 0, 1, 0, 0, 0, 0, 0}}, Case{"8,0,-1", {1, 1, 1, 1, 1, 1, 1, 1}},
                        Case{"8,x,3", {0, 0, 0, 0, 0, 0, 0, 0}}, Case{"0,0,5", {1}}}) {
    SCOPED_TRACE(c.value.toStdString());
    const Drawn d = Draw(c.value);
    for (std::size_t k = 0; k < c.up.size(); ++k) EXPECT_EQ(RowKnobUp(d.Image, int(k)), c.up[k]) << "switch " << k + 1;
    // Nothing beyond the bank's frame.
    const int right = 30 + 16 * int(c.up.size());
    for (int y = 0; y < 40; ++y) EXPECT_FALSE(Dark(d.Image, right + 2, y));
  }
}

TEST(DipSwitchDraw, OneSwitchFrameAndSlot) {
  const Drawn d = Draw("1,0,0");
  const int bottom = int(std::nearbyint(24 + TextHeight()));  // frame to (46, 24 + h), exclusive
  EXPECT_FALSE(Dark(d.Image, 23, 0));
  for (int x = 24; x <= 45; ++x) EXPECT_TRUE(Dark(d.Image, x, 0)) << x;
  EXPECT_FALSE(Dark(d.Image, 46, 0));
  EXPECT_TRUE(Dark(d.Image, 24, bottom - 1));
  EXPECT_FALSE(Dark(d.Image, 24, bottom));
  // The slot (30, 3)-(40, 23): its outline, and its lower half filled (OFF).
  EXPECT_TRUE(Dark(d.Image, 30, 5));
  EXPECT_TRUE(Dark(d.Image, 39, 5));
  EXPECT_FALSE(Dark(d.Image, 29, 5));
  EXPECT_FALSE(Dark(d.Image, 40, 5));
  EXPECT_TRUE(Dark(d.Image, 35, 3));
  EXPECT_FALSE(Dark(d.Image, 35, 2));
  EXPECT_TRUE(Dark(d.Image, 35, 22));
  EXPECT_FALSE(Dark(d.Image, 35, 23));
  // Its number is written under the slot, and "ON" at the left.
  bool number = false, on = false;
  for (int y = 23; y < bottom; ++y)
    for (int x = 30; x < 40; ++x) number |= Dark(d.Image, x, y);
  for (int y = 1; y < 14; ++y)
    for (int x = 0; x < 20; ++x) on |= Dark(d.Image, x, y);
  EXPECT_TRUE(number);
  EXPECT_TRUE(on);
}

TEST(DipSwitchDraw, ScaleTwoDoublesLengths) {
  const Drawn d = Draw("1,0,1", 2);
  const int bottom = int(std::nearbyint(2 * (24 + TextHeight() / 2)));
  EXPECT_FALSE(Dark(d.Image, 47, 0));
  EXPECT_TRUE(Dark(d.Image, 48, 0));
  EXPECT_TRUE(Dark(d.Image, 91, 0));
  EXPECT_FALSE(Dark(d.Image, 92, 0));
  EXPECT_TRUE(Dark(d.Image, 48, bottom - 1));
  EXPECT_FALSE(Dark(d.Image, 48, bottom));
  // Outlines keep the canvas's one-pixel pen at any scale: the frame's top is one row.
  EXPECT_FALSE(Dark(d.Image, 52, 1));
  EXPECT_FALSE(Dark(d.Image, 49, 10));
  // The knob (ON) fills (60, 6)-(80, 26); the lower half of the slot is empty.
  EXPECT_TRUE(Dark(d.Image, 70, 7));
  EXPECT_TRUE(Dark(d.Image, 70, 25));
  EXPECT_FALSE(Dark(d.Image, 70, 30));
}

TEST(DipSwitchDraw, SlideSwitches) {
  // "4,2,1": the first knob at the "OLD" end (right), the others at the "NEW" end.
  const Drawn three = Draw("4,2,1");
  EXPECT_TRUE(Dark(three.Image, 52, 20));
  EXPECT_FALSE(Dark(three.Image, 37, 20));
  for (int k = 1; k < 4; ++k) {
    EXPECT_TRUE(Dark(three.Image, 37, 20 + 16 * k)) << k;
    EXPECT_FALSE(Dark(three.Image, 52, 20 + 16 * k)) << k;
  }
  // "4,3,6": framed; knobs of switches 2 and 3 at the ON side (left).
  const Drawn four = Draw("4,3,6");
  EXPECT_TRUE(Dark(four.Image, 40, 6));  // the frame's top
  for (int k = 0; k < 4; ++k) {
    const bool on = k == 1 || k == 2;
    EXPECT_EQ(Dark(four.Image, 35, 15 + 16 * k), on) << k;
    EXPECT_EQ(Dark(four.Image, 45, 15 + 16 * k), !on) << k;
  }
}

TEST(DipSwitchDraw, DialPointsAtTheValue) {
  struct Case {
    QString value;
    double degrees;  // clockwise from the top
  };
  // At scale 4 the sixteen-position pointer has r1 = 80, r2 = 40 around (140, 140).
  for (const Case& c : {Case{"16,1,0", 0}, Case{"16,1,4", 90}, Case{"10,1,5", 180}, Case{"16,1,10", 225},
                        Case{"16,1,16", 0}, Case{"16,1,-1", 0}}) {
    SCOPED_TRACE(c.value.toStdString());
    const Drawn d = Draw(c.value, 4, false, {300, 300});
    EXPECT_TRUE(HeadPointsAt(d.Image, {140, 140}, 40, c.degrees));
    EXPECT_FALSE(HeadPointsAt(d.Image, {140, 140}, 40, c.degrees + 180));
  }
  // The sixteen-position pointer reaches radius 20 (35 - 15) straight up.
  const Drawn up = Draw("16,1,0");
  EXPECT_TRUE(Dark(up.Image, 35, 16));
  EXPECT_FALSE(Dark(up.Image, 35, 13));
}

TEST(DipSwitchDraw, RotaryAndDipShowsTensAndUnits) {
  struct Case {
    QString value;
    int tens;  // the DIP switch ON among six, 0 for none
    double degrees;
  };
  for (const Case& c : {Case{"64,4,37", 3, 252}, Case{"64,4,7", 0, 252}, Case{"64,4,60", 6, 0}}) {
    SCOPED_TRACE(c.value.toStdString());
    const Drawn d = Draw(c.value);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(RowKnobUp(d.Image, k), k + 1 == c.tens) << "switch " << k + 1;
    EXPECT_FALSE(Dark(d.Image, 35 + 16 * 6, 8));  // six switches only
    // At scale 4 the ten-position pointer has r1 = 52, r2 = 20 around (660, 140).
    const Drawn big = Draw(c.value, 4, false, {820, 300});
    EXPECT_TRUE(HeadPointsAt(big.Image, {660, 140}, 20, c.degrees));
    EXPECT_FALSE(HeadPointsAt(big.Image, {660, 140}, 20, c.degrees + 180));
  }
}

TEST(DipSwitchDraw, UnknownStyleDrawsNothing) {
  EXPECT_TRUE(AllWhite(Draw("8,7,3").Image));
  EXPECT_TRUE(AllWhite(Draw("8,255,3").Image));
}

TEST(DipSwitchDraw, DialPictureIsDrawnStretchedIntoItsBox) {
  const Drawn d = Draw("16,1,0", 2, true, {300, 300});
  // The dial's grey ring lies inside the 140 x 140 box, nothing outside it.
  bool ring = false;
  for (int x = 0; x < 140; ++x) ring |= d.Image.pixel(x, 70) != qRgb(255, 255, 255);
  EXPECT_TRUE(ring);
  for (int y = 0; y < 300; ++y) EXPECT_EQ(d.Image.pixel(145, y), qRgb(255, 255, 255));
}

TEST(DipSwitchDraw, Pictures) {
  struct Case {
    const char* name;
    QSize size;
  };
  for (const Case& c : {Case{"TAA_DIPSWITCH_ROTARY_SCREEN", {70, 70}}, Case{"TAA_DIPSWITCH_ROTARY10_SCREEN", {70, 70}},
                        Case{"TAA_PPDIPSWITCH_ROTARY_SCREEN", {70, 70}}, Case{"TAA_PPDIPSWITCH_ROTARY10_SCREEN", {70, 70}},
                        Case{"TAA_PPDIPSWITCH_ROTARY_PRINTER", {437, 437}},
                        Case{"TAA_PPDIPSWITCH_ROTARY10_PRINTER", {454, 455}}}) {
    const QImage image = DipSwitchPicture(c.name);
    EXPECT_EQ(image.size(), c.size) << c.name;
    EXPECT_EQ(image.pixel(c.size.width() / 2, c.size.height() / 2), qRgb(255, 255, 255)) << c.name << ": empty centre";
  }
  EXPECT_TRUE(DipSwitchPicture("NO_SUCH_DIAL").isNull());
}

TEST(DipSwitchDraw, HitTestSetsTheSwitchUnderThePoint) {
  struct Case {
    QString value;
    double scale;
    QPoint at;
    bool changed;
    QString after;  // the value the switches then give
  };
  const Case cases[] = {
      {"8,0,0", 1, {35, 5}, true, "8,0,1"},      // upper half of switch 1: ON
      {"8,0,1", 1, {35, 20}, true, "8,0,0"},     // lower half: OFF
      {"8,0,1", 1, {35, 5}, false, "8,0,1"},     // already ON
      {"8,0,0", 1, {42, 5}, false, "8,0,0"},     // between two slots
      {"8,0,0", 1, {147, 5}, true, "8,0,128"},   // switch 8
      {"8,0,0", 2, {70, 10}, true, "8,0,1"},     // device points at scale 2
      {"8,0,0", 2, {35, 5}, false, "8,0,0"},
      {"40,0,0", 1, {30 + 16 * 33, 5}, false, "40,0,0"},  // switch 34 has no bit
      {"4,2,0", 1, {52, 20}, true, "4,2,1"},     // slide to the right end: ON
      {"4,2,1", 1, {37, 20}, true, "4,2,0"},
      {"4,3,0", 1, {35, 31}, true, "4,3,2"},     // framed slide: the left end is ON
      {"4,3,2", 1, {45, 31}, true, "4,3,0"},
      {"16,1,0", 1, {60, 35}, true, "16,1,4"},   // right of the dial's centre
      {"16,1,0", 1, {35, 60}, true, "16,1,8"},   // below it
      {"16,1,0", 1, {100, 35}, false, "16,1,0"}, // off the dial
      {"64,4,7", 1, {67, 5}, true, "64,4,37"},   // tens switch 3 ON
      {"64,4,37", 1, {67, 20}, true, "64,4,7"},  // and OFF again
      {"64,4,37", 1, {51, 20}, false, "64,4,37"},// OFF on a tens switch that is not ON
      {"64,4,37", 1, {165, 60}, true, "64,4,35"},// the dial sets the units
      {"30,4,7", 1, {67, 5}, false, "30,4,7"},   // 37 does not fit a bank of 30
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.value + " at " + QString::number(c.at.x()) + "," + QString::number(c.at.y())).toStdString());
    TDipSwitchBank bank;
    ASSERT_TRUE(bank.ReadValue(c.value).Valid());
    const bool changed = DrawSwitch(nullptr, bank.NumberOfDipSwitch(), bank.SwitchStyle(), bank.Switches(), 0, 0,
                                    c.scale, nullptr, 70, 70, true, c.at.x(), c.at.y());
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(FormatSwitchValue(bank.NumberOfDipSwitch(), bank.SwitchStyle(), bank.PositionFromSwitches()), c.after);
  }
}

// With QV_TEST_PICTURES set, writes the banks of the examples as PNG files there to be
// looked at.
TEST(DipSwitchDraw, PicturesForReview) {
  const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "QV_TEST_PICTURES not set";
  QDir().mkpath(dir);
  const char* values[] = {"8,0,5", "8,0,-1", "4,2,1", "4,3,6", "16,1,0", "16,1,4", "16,1,10", "10,1,5", "64,4,37", "64,4,7"};
  QImage sheet(560, 700, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 10, y = 10, row = 0;
  for (const char* v : values) {
    TDipSwitchBank bank;
    bank.ReadValue(QString::fromLatin1(v));
    const QImage dial = DipSwitchPicture(bank.SwitchStyle() == TSwitchStyle::ssRotary ? "TAA_DIPSWITCH_ROTARY_SCREEN"
                                                                                      : "TAA_DIPSWITCH_ROTARY10_SCREEN");
    p.setPen(Qt::blue);
    p.drawText(x, y + 10, QString::fromLatin1(v));
    p.setPen(Qt::black);
    DrawSwitch(&p, bank.NumberOfDipSwitch(), bank.SwitchStyle(), bank.Switches(), x, y + 16, 1, &dial, 70, 70, false, 0, 0);
    row = std::max(row, bank.SwitchStyle() == TSwitchStyle::ssDipSwitch3 || bank.SwitchStyle() == TSwitchStyle::ssDipSwitch4
                            ? 110 : 100);
    x += 270;
    if (x > 400) {
      x = 10;
      y += row + 20;
      row = 0;
    }
  }
  p.end();
  ASSERT_TRUE(sheet.save(dir + "/dipswitch-banks.png"));
  const Drawn big = Draw("64,4,37", 6.25, true, {1400, 500});
  ASSERT_TRUE(big.Image.save(dir + "/dipswitch-printer-scale.png"));
}
