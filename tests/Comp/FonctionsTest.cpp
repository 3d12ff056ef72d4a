/*
 * Checks the number, date, text, version and bit helpers against tables of inputs and expected
 * results. Most tests loop over a local Case table and print a value of the row on failure, so a
 * new case is one more row. Tests whose result must not follow the user's settings hold a
 * CommaLocale, which swaps process-wide locale state until its scope ends. The number writer is
 * also checked against the reader, so a change to one can fail through the other.
 */
#include "Comp/AA_Fonctions.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Runs a block under a locale whose decimal separator is the comma (Qt's default locale and,
// where installed, the C library's).
class CommaLocale {
 public:
  // saved_ is filled from the current default before the body replaces it; a default-constructed
  // QLocale is a copy of that default.
  CommaLocale() : saved_(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // A null second argument asks for the current name and changes nothing. The returned text may
    // be overwritten by the next setlocale call, hence the copy into oldC_.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    oldC_ = old ? old : "C";
    // If the system lacks this locale, the call returns null and changes nothing; the test then
    // runs with the comma on Qt's side alone.
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  }
  // Restoring in the destructor also covers a test left early by a failed ASSERT or an exception.
  ~CommaLocale() {
    QLocale::setDefault(saved_);
    std::setlocale(LC_NUMERIC, oldC_.c_str());
  }

 private:
  QLocale saved_;
  std::string oldC_;
};

TEST(Conversions, StrToFloatDotCommaAcceptsEitherSeparator) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"12,5", 12.5}, {"12.5", 12.5}, {" -0,25 ", -0.25}, {"7", 7.0},
               {"1e3", 1000.0}, {"0.0001", 0.0001}, {",5", 0.5}};
  for (bool comma : {false, true}) {
    // The pointer lets one loop body run both without and with the comma locale; the guard ends
    // with the iteration.
    std::unique_ptr<CommaLocale> locale;
    if (comma) locale = std::make_unique<CommaLocale>();
    for (const Case& c : cases) {
      EXPECT_DOUBLE_EQ(StrToFloatDotComma(c.text, false), c.expected) << c.text << " comma locale " << comma;
      EXPECT_DOUBLE_EQ(StrToFloatDotComma(c.text, true), c.expected) << c.text;
    }
  }
}

// Letters, two separators and grouping are no numbers: 0 when safe, an error otherwise.
TEST(Conversions, StrToFloatDotCommaRejectsWhatIsNoNumber) {
  // The empty text counts as no number, and so do "nan" and "inf", which the C library's own
  // readers would accept.
  for (const char* text : {"abc", "", "1.234,5", "1,2,3", "1.2.3", "12 5", "nan", "inf"}) {
    EXPECT_EQ(StrToFloatDotComma(text, true), 0.0) << text;
    EXPECT_THROW(StrToFloatDotComma(text, false), aa::EConvertError) << text;
  }
}

// Pins the written form: 15 significant digits, no trailing zeros, no sign on negative zero, and a
// capital E without plus sign or padding. 0.0001 is still written plainly while 1.5e-5 takes an
// exponent. The read-back tolerance is relative to the value, so zero must come back exactly.
TEST(Conversions, FloatToStrDotWritesADotUnderAnyLocale) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {{12.5, "12.5"}, {-0.25, "-0.25"}, {3.0, "3"}, {0.0, "0"}, {-0.0, "0"},
               {1.0 / 3.0, "0.333333333333333"}, {1e20, "1E20"}, {1.5e-5, "1.5E-5"}, {0.0001, "0.0001"}};
  CommaLocale comma;
  for (const Case& c : cases) EXPECT_EQ(FloatToStrDot(c.value), QString(c.expected)) << c.expected;
  // What it writes reads back (to its 15 digits) whatever the locale.
  for (const Case& c : cases)
    EXPECT_NEAR(StrToFloatDotComma(FloatToStrDot(c.value), false), c.value, std::abs(c.value) * 1e-14) << c.expected;
}

// Halves go towards plus infinity: 2.345 gives 2.35 but -2.345 gives -2.34. 2.3449 also gives
// 2.35, as if it had first become 2.345, while 2.344 stays at 2.34.
TEST(Conversions, RoundTwoDecimalsRoundsHalvesUp) {
  struct Case {
    double value, expected;
  } cases[] = {{2.345, 2.35}, {2.344, 2.34}, {2.3449, 2.35}, {-2.345, -2.34}, {-2.346, -2.35}, {0.0, 0.0}, {10.0, 10.0}};
  CommaLocale comma;
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundTwoDecimals(c.value), c.expected) << c.value;
}

// A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; anything off the half, such
// as 2.5001, goes to the nearest.
TEST(Conversions, RoundHalfEvenIsThePlatformsRound) {
  struct Case {
    double value;
    qint64 expected;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {0.5, 0}, {1.5, 2}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(Conversions, VarTextToFloat) {
  // Starts out valid, so a call that left the result untouched would fail the next check.
  QVariant result = 99;
  VarTextToFloat(QVariant(), false, result);
  EXPECT_FALSE(result.isValid());
  // This variant has the type string but no value, unlike the untyped one above; both must give an
  // invalid result.
  VarTextToFloat(QVariant(QMetaType(QMetaType::QString)), false, result);
  EXPECT_FALSE(result.isValid());
  VarTextToFloat(QStringLiteral("12,5"), false, result);
  EXPECT_DOUBLE_EQ(result.toDouble(), 12.5);
  VarTextToFloat(7, false, result);
  EXPECT_DOUBLE_EQ(result.toDouble(), 7.0);
  {
    CommaLocale comma;
    VarTextToFloat(2.25, false, result);
    EXPECT_DOUBLE_EQ(result.toDouble(), 2.25);
  }
  // With the safe flag, bad text gives an invalid variant here, not the 0 that StrToFloatDotComma
  // returns.
  VarTextToFloat(QStringLiteral("x"), true, result);
  EXPECT_FALSE(result.isValid());
  // Made valid again to show that the result is cleared even when the call ends in an exception.
  result = 1;
  EXPECT_THROW(VarTextToFloat(QStringLiteral("x"), false, result), aa::EConvertError);
  EXPECT_FALSE(result.isValid());
  IfThenVar(true, 1, "b", result);
  EXPECT_EQ(result, QVariant(1));
  IfThenVar(false, 1, "b", result);
  EXPECT_EQ(result, QVariant("b"));
}

TEST(Conversions, FormatDateMDYIgnoresTheLocale) {
  CommaLocale comma;
  EXPECT_EQ(FormatDateMDY(QDate(2026, 3, 7)), "03/07/2026");
  // A year below 1000 is padded to four digits.
  EXPECT_EQ(FormatDateMDY(QDate(987, 12, 31)), "12/31/0987");
}

// In "aabb", replacing "ab" by "b" leaves "abb": the new "ab", formed by the kept "a" and the
// inserted "b", must stay. Matching minds case, and an empty search text changes nothing.
TEST(Conversions, ReplaceAllNeverSearchesWhatItInserted) {
  struct Case {
    const char* searched;
    const char* replacement;
    const char* text;
    const char* expected;
  } cases[] = {
      {"a", "aa", "aaa", "aaaaaa"}, {"ab", "b", "aabb", "abb"}, {"A", "x", "aA", "ax"},
      {"", "x", "abc", "abc"},      {"a", "x", "", ""},         {"abc", "", "xabcyabc", "xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.searched, c.replacement, c.text), QString(c.expected)) << c.text;
    QString inPlace = c.text;
    StrReplaceAll(c.searched, c.replacement, inPlace);
    EXPECT_EQ(inPlace, QString(c.expected));
  }
}

TEST(Versions, BothFormats) {
  struct Case {
    TFileVersion version;
    int format;
    const char* expected;
  } cases[] = {
      {{7, 2, 0, 2}, 0, "007000.000200.000000.000002"},
      {{7, 2, 0, 2}, 1, "7.2.0.2"},
      {{6, 3, 2, 0}, 0, "006000.000300.000020.000000"},
      {{1, 0, 0, 33}, 0, "001000.000000.000000.000033"},
      {{7, 2, 0, 2}, 2, ""},
      {{7, 2, 0, 2}, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVersionText(c.version, c.format), QString(c.expected)) << c.expected;
}

TEST(Versions, OnlyTheProgramsOwnFileHasAVersion) {
  const QString self = QCoreApplication::applicationFilePath();
  EXPECT_FALSE(GetFileVersionText(self, 0).isEmpty());
  EXPECT_EQ(GetFileVersionText(self, 3), QString());
  EXPECT_EQ(GetFileVersionText("/bin/sh", 0), QString());
  EXPECT_EQ(GetFileVersionText("/no/such/file", 1), QString());
  // Recording a version makes the same path answer, so this must come after the check that /bin/sh
  // has none.
  SetFileVersion("/bin/sh", {7, 2, 0, 2});
  EXPECT_EQ(GetFileVersionText("/bin/sh", 1), "7.2.0.2");
}

TEST(Bits, BitCount) {
  struct Case {
    std::uint8_t value;
    int expected;
  } cases[] = {{0, 0}, {255, 8}, {1, 1}, {0x80, 1}, {0x0F, 4}, {0xF0, 4}, {0xA5, 4}, {0x7E, 6}};
  // The cast makes a failure print a number; a std::uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(BitCount(c.value), c.expected) << int(c.value);
}

}  // namespace
