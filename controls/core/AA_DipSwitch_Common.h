#pragma once
// Switch banks (rows of DIP switches, slide switches and rotary switches): the switch value
// text that carries a bank through the program, the bank in memory and the one drawing routine
// that paints a bank on any canvas (screen control, report on screen, printer, PDF) and answers
// where a mouse position falls on it.
//
// The switch value text is "count,style,position": the number of switches (1 to 64), the style
// (TSwitchStyle) and the position, a 32-bit mask for the bit-mask styles (bit 0 for switch 1)
// or the rotary value for the rotary styles. "8,0,5" is a row of eight with switches 1 and 3 ON.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class QPainter;

// Kept in one byte as stored; values above 4 are unknown styles that draw nothing.
enum class TSwitchStyle : quint8 { ssDipSwitch2 = 0, ssRotary = 1, ssDipSwitch3 = 2, ssDipSwitch4 = 3, ssRotaryAndDip = 4 };
// The style a value text names when its item is not a known style and does not fit one byte.
constexpr TSwitchStyle kUnknownSwitchStyle = TSwitchStyle(255);

bool IsBitMaskStyle(TSwitchStyle style);  // ssDipSwitch2, ssDipSwitch3, ssDipSwitch4
bool IsRotaryStyle(TSwitchStyle style);   // ssRotary, ssRotaryAndDip

constexpr int kMinDipSwitches = 1;
constexpr int kMaxDipSwitches = 64;
// A 32-bit mask has no bit for switches 33 to 64: they always show OFF and cannot be set.
constexpr int kMaskedDipSwitches = 32;
// Logical size of the rotary pictures (always drawn stretched into this box).
constexpr int kRotaryPictureSize = 70;

// One switch: 1 ON, 0 OFF. New switches are OFF.
struct TDipSwitch {
  int State = 0;
  bool On() const { return State != 0; }
};
// Index 0 is switch 1.
using TDipSwitchs = std::vector<TDipSwitch>;

// What reading a value text found. The reading never fails: it stops at the first bad item and
// keeps what it read before it; Problem says why it stopped or what it left out (empty when the
// text was a whole, valid value).
struct TSwitchValueReading {
  int ItemsApplied = 0;  // 0 to 3: count, style, position
  QString Problem;
  bool Valid() const { return Problem.isEmpty(); }
};

// The items of a comma text: commas and blanks separate items, an item in double quotes may
// hold either (a doubled quote inside stands for one), two commas in a row give an empty item.
QStringList SplitCommaText(const QString& text);

// "count,style,position" in decimal.
QString FormatSwitchValue(int count, TSwitchStyle style, qint32 position);

// A bank as every component that shows one holds it: count, style, position and its switch
// list, which always holds exactly NumberOfDipSwitch() switches.
class TDipSwitchBank {
 public:
  TDipSwitchBank() { Reset(); }

  int NumberOfDipSwitch() const { return int(m_switches.size()); }
  // 1 to 64 replaces the list by that many OFF switches; any other value is ignored.
  void SetNumberOfDipSwitch(int count);
  TSwitchStyle SwitchStyle() const { return m_style; }
  void SetSwitchStyle(TSwitchStyle style) { m_style = style; }  // set it before the position
  qint32 Position() const { return m_position; }
  // Stores the position and sets the switches from it: bit-mask styles from the bits; rotary
  // styles turn exactly switch position+1 ON (all OFF when the value is outside the bank);
  // unknown styles leave the switches as they are.
  void SetPosition(qint32 position);

  const TDipSwitchs& Switches() const { return m_switches; }
  TDipSwitchs& Switches() { return m_switches; }

  // One OFF switch, ssDipSwitch2, position 0.
  void Reset();
  // Reset, then the value text: count, style, position in that order. A null value or a text
  // that cannot be read whole leaves what was read before its first bad item.
  TSwitchValueReading ReadValue(const QVariant& value);
  // The value text of count, style and position.
  QString Value() const { return FormatSwitchValue(NumberOfDipSwitch(), m_style, m_position); }
  // The position the switches show (bit mask or index of the first ON switch).
  qint32 PositionFromSwitches() const;

 private:
  TDipSwitchs m_switches;
  TSwitchStyle m_style = TSwitchStyle::ssDipSwitch2;
  qint32 m_position = 0;
};

// The position of a switch list: bit-mask styles OR 1 << (i-1) over the ON switches i (1 to 32);
// rotary styles the index of the first ON switch, 0 when none is.
qint32 PositionFromSwitches(TSwitchStyle style, const TDipSwitchs& switches);

// Paints a bank with its top left at (originX, originY) device pixels, scale device pixels per
// logical unit. Texts are 8 points in the painter's font family and pen colour; outlines and
// knobs are black. The picture is the rotary dial for ssRotary and ssRotaryAndDip (none
// otherwise), stretched into pictureWidth x pictureHeight logical units.
// With hitTest set nothing is painted (canvas may be null): the switch under the device point
// (x, y) changes instead, and the result tells whether a switch changed:
//  - ssDipSwitch2: the upper half of a slot turns its switch ON, the lower half OFF;
//  - ssDipSwitch3 and ssDipSwitch4: the end of a slot where the knob stands when ON turns it ON,
//    the other end OFF;
//  - ssRotary: a point on the dial turns the dial to the nearest mark;
//  - ssRotaryAndDip: the upper half of tens switch k sets the tens to k, the lower half of the
//    tens switch that is ON sets them to 0, a point on the dial sets the units; a value the bank
//    cannot hold (count or above) changes nothing.
bool DrawSwitch(QPainter* canvas, int numberOfSwitches, TSwitchStyle style, TDipSwitchs& switches, int originX,
                int originY, double scale, const QImage* picture, int pictureWidth, int pictureHeight, bool hitTest,
                int x, int y);

// The logical size a bank takes when drawn (h is the height of the text "O" in logical units).
QSizeF SwitchLogicalSize(int numberOfSwitches, TSwitchStyle style, double h);

// The rotary dials by resource name ("TAA_DIPSWITCH_ROTARY_SCREEN", "TAA_PPDIPSWITCH_ROTARY_PRINTER",
// ...), rendered once at their pixel size; a null image for an unknown name.
QImage DipSwitchPicture(const QString& resourceName);
