// The switch value text: reading (stops at the first bad item, keeps what came before), the
// problems it reports, formatting, and the bank's setters.
#include <gtest/gtest.h>

#include "controls/core/AA_DipSwitch_Common.h"

namespace {

std::vector<int> OnSwitches(const TDipSwitchBank& bank) {
  std::vector<int> on;
  for (std::size_t i = 0; i < bank.Switches().size(); ++i)
    if (bank.Switches()[i].On()) on.push_back(int(i) + 1);
  return on;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(DipSwitchValue, ReadsTextsAsTheBankShowsThem) {
  struct Case {
    QVariant text;
    int count;
    int style;
    qint32 position;
    std::vector<int> on;
    int applied;
    bool valid;
  };
  const Case cases[] = {
      {"8,0,5", 8, 0, 5, {1, 3}, 3, true},
      {"8,0,-1", 8, 0, -1, Range(1, 8), 3, true},
      {"8,0,4294967295", 8, 0, -1, Range(1, 8), 3, true},  // the mask written unsigned
      {"4,2,1", 4, 2, 1, {1}, 3, true},
      {"4,3,6", 4, 3, 6, {2, 3}, 3, true},
      {"16,1,10", 16, 1, 10, {11}, 3, true},
      {"64,4,25", 64, 4, 25, {26}, 3, true},
      {"8, 0, 5", 8, 0, 5, {1, 3}, 3, true},          // blanks separate items
      {"8 0 5", 8, 0, 5, {1, 3}, 3, true},
      {"\"8\",\"0\",\"5\"", 8, 0, 5, {1, 3}, 3, true},  // quoted items
      {"40,0,-1", 40, 0, -1, Range(1, 32), 3, true},    // no bit for switches 33 to 40
      // Out of range: the count is ignored, the rest still applies.
      {"0,0,5", 1, 0, 5, {1}, 3, false},
      {"65,0,3", 1, 0, 3, {1}, 3, false},
      // Unknown styles keep the position and change no switch.
      {"8,7,3", 8, 7, 3, {}, 3, false},
      {"8,256,3", 8, 255, 3, {}, 3, false},
      {"8,-1,3", 8, 255, 3, {}, 3, false},
      // Rotary values outside the bank turn no switch ON.
      {"16,1,16", 16, 1, 16, {}, 3, false},
      {"16,1,-1", 16, 1, -1, {}, 3, false},
      // The first bad item ends the reading; the reset values stay for the rest.
      {"8,x,3", 8, 0, 0, {}, 1, false},
      {"8,,5", 8, 0, 0, {}, 1, false},
      {"8,0,0x5", 8, 0, 0, {}, 2, false},
      {"8,0,4294967296", 8, 0, 0, {}, 2, false},
      {"99999999999,0,5", 1, 0, 0, {}, 0, false},
      {"8", 8, 0, 0, {}, 1, false},
      {"abc", 1, 0, 0, {}, 0, false},
      {"", 1, 0, 0, {}, 0, false},
      {QVariant(), 1, 0, 0, {}, 0, false},
      // Items after the position are left out.
      {"8,0,5,9", 8, 0, 5, {1, 3}, 3, false},
      {"8,0,5,", 8, 0, 5, {1, 3}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.isNull() ? std::string("null") : c.text.toString().toStdString());
    TDipSwitchBank bank;
    bank.SetNumberOfDipSwitch(5);  // what was there before is reset first
    const TSwitchValueReading r = bank.ReadValue(c.text);
    EXPECT_EQ(bank.NumberOfDipSwitch(), c.count);
    EXPECT_EQ(int(bank.SwitchStyle()), c.style);
    EXPECT_EQ(bank.Position(), c.position);
    EXPECT_EQ(OnSwitches(bank), c.on);
    EXPECT_EQ(r.ItemsApplied, c.applied);
    EXPECT_EQ(r.Valid(), c.valid) << r.Problem.toStdString();
  }
}

TEST(DipSwitchValue, ProblemsSayWhatWasWrong) {
  TDipSwitchBank bank;
  EXPECT_EQ(bank.ReadValue("8,x,3").Problem, QStringLiteral("the style \"x\" is not an integer"));
  EXPECT_EQ(bank.ReadValue("0,0,5").Problem, QStringLiteral("the count 0 is outside 1 to 64"));
  EXPECT_EQ(bank.ReadValue("8,7,3").Problem, QStringLiteral("the style 7 is unknown"));
  EXPECT_EQ(bank.ReadValue("10,1,12").Problem, QStringLiteral("the rotary value 12 is outside 0 to 9"));
  EXPECT_EQ(bank.ReadValue("8,0").Problem, QStringLiteral("the position is missing"));
  EXPECT_EQ(bank.ReadValue(QVariant()).Problem, QStringLiteral("no switch value"));
}

TEST(DipSwitchValue, FormatsAndReadsBack) {
  EXPECT_EQ(FormatSwitchValue(8, TSwitchStyle::ssDipSwitch2, 5), QStringLiteral("8,0,5"));
  EXPECT_EQ(FormatSwitchValue(64, TSwitchStyle::ssRotaryAndDip, 25), QStringLiteral("64,4,25"));
  EXPECT_EQ(FormatSwitchValue(8, TSwitchStyle::ssDipSwitch2, -1), QStringLiteral("8,0,-1"));
  for (const char* text : {"8,0,5", "8,0,-1", "4,2,1", "16,1,10", "64,4,25", "1,3,0"}) {
    TDipSwitchBank bank;
    ASSERT_TRUE(bank.ReadValue(QString::fromLatin1(text)).Valid()) << text;
    EXPECT_EQ(bank.Value(), QString::fromLatin1(text));
  }
  // The switches give back the position, but for bits the bank has no switch for.
  TDipSwitchBank bank;
  bank.ReadValue("8,0,-1");
  EXPECT_EQ(bank.PositionFromSwitches(), 0xFF);
  bank.ReadValue("16,1,10");
  EXPECT_EQ(bank.PositionFromSwitches(), 10);
}

TEST(DipSwitchValue, SplitsCommaTexts) {
  EXPECT_EQ(SplitCommaText("a,b,,c"), QStringList({"a", "b", "", "c"}));
  EXPECT_EQ(SplitCommaText("  a  b "), QStringList({"a", "b"}));
  EXPECT_EQ(SplitCommaText("\"a, b\",\"c\"\"d\""), QStringList({"a, b", "c\"d"}));
  EXPECT_EQ(SplitCommaText("a,"), QStringList({"a", ""}));
  EXPECT_TRUE(SplitCommaText("").isEmpty());
}

TEST(DipSwitchValue, PositionFromSwitches) {
  TDipSwitchs s(40);
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssDipSwitch2, s), 0);
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssRotary, s), 0);  // none ON
  s[1].State = 1;
  s[4].State = 1;
  s[35].State = 1;  // switch 36 has no bit
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssDipSwitch2, s), 0x12);
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssDipSwitch4, s), 0x12);
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssRotary, s), 1);  // the first ON switch
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssRotaryAndDip, s), 1);
  s.assign(32, TDipSwitch{1});
  EXPECT_EQ(PositionFromSwitches(TSwitchStyle::ssDipSwitch3, s), -1);
}

TEST(DipSwitchValue, SettersKeepTheListInStep) {
  TDipSwitchBank bank;
  bank.SetNumberOfDipSwitch(8);
  bank.SetPosition(0xFF);
  ASSERT_EQ(OnSwitches(bank), Range(1, 8));
  for (int bad : {0, -3, 65}) {
    bank.SetNumberOfDipSwitch(bad);  // ignored: count and switches stay
    EXPECT_EQ(bank.NumberOfDipSwitch(), 8);
    EXPECT_EQ(OnSwitches(bank), Range(1, 8));
  }
  bank.SetNumberOfDipSwitch(4);  // a new list of OFF switches
  EXPECT_EQ(bank.NumberOfDipSwitch(), 4);
  EXPECT_TRUE(OnSwitches(bank).empty());

  // A rotary bank shows one value only, whatever it showed before.
  bank.SetNumberOfDipSwitch(16);
  bank.SetSwitchStyle(TSwitchStyle::ssRotary);
  bank.SetPosition(3);
  bank.SetPosition(9);
  EXPECT_EQ(OnSwitches(bank), std::vector<int>({10}));
  bank.SetPosition(20);
  EXPECT_TRUE(OnSwitches(bank).empty());
  EXPECT_EQ(bank.PositionFromSwitches(), 0);

  // The style only takes effect with the next position.
  bank.SetPosition(5);
  bank.SetSwitchStyle(TSwitchStyle::ssDipSwitch2);
  EXPECT_EQ(OnSwitches(bank), std::vector<int>({6}));
  bank.SetPosition(5);
  EXPECT_EQ(OnSwitches(bank), std::vector<int>({1, 3}));
  // An unknown style leaves the switches alone.
  bank.SetSwitchStyle(TSwitchStyle(9));
  bank.SetPosition(0);
  EXPECT_EQ(OnSwitches(bank), std::vector<int>({1, 3}));
}
