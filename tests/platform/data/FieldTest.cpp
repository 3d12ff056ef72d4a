// Field values, conversions and display.
#include <QBuffer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/platform/data/DataTestUtil.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"

namespace {

// One table with a field of each type, in insert state.
class FieldTest : public ::testing::Test {
 protected:
  // Append leaves a new record open for writing, so tests can assign fields at once and without
  // posting. Nothing is assigned here, so a test starts with its fields null.
  void SetUp() override {
    t.FieldDefs().Add("S", ftString, 5);
    t.FieldDefs().Add("SI", ftSmallint);
    t.FieldDefs().Add("I", ftInteger);
    t.FieldDefs().Add("L", ftLargeint);
    t.FieldDefs().Add("B", ftBoolean);
    t.FieldDefs().Add("F", ftFloat);
    t.FieldDefs().Add("D", ftDate);
    t.FieldDefs().Add("DT", ftDateTime);
    t.FieldDefs().Add("M", ftMemo);
    t.FieldDefs().Add("BL", ftBlob);
    t.CreateTable();
    t.Append();
  }
  // Looks the field up again on each call; an unknown name raises, so a misspelt field ends the
  // test instead of handing back a null pointer.
  TField* F(const char* name) { return t.FieldByName(name); }
  TMemTable t;
};

// One assignment and what must be read back; isNull is checked apart from the text because a null
// field also reads as an empty string.
struct TextCase {
  const char* field;
  QString input;
  QString asString;
  bool isNull;
};

TEST_F(FieldTest, AssigningTextStoresTheFieldsType) {
  const TextCase cases[] = {
      {"S", "abcdefg", "abcde", false},  // cut to the size
      // The size counts characters: one outside the basic plane is two QChars, never split.
      {"S", QString::fromUtf8("a\U0001F600b\U0001F600cd"), QString::fromUtf8("a\U0001F600b\U0001F600c"), false},
      {"S", QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
       QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), false},
      {"S", "", "", true},               // empty text is null
      {"SI", " 42 ", "42", false},
      {"SI", "", "", true},
      {"I", "-17", "-17", false},
      {"I", "+8", "8", false},
      {"L", "9000000000", "9000000000", false},
      {"B", "true", "True", false},
      {"B", "N", "False", false},
      {"F", "2,5", "2.5", false},   // either decimal separator
      {"F", "1.25", "1.25", false},
      {"D", "2024-02-29", "29/02/2024", false},
      {"D", "31/12/2023", "31/12/2023", false},
      {"DT", "2024-01-02 13:45", "02/01/2024 13:45:00", false},
      {"M", "long text", "long text", false},
  };
  // The cases share one record, so a value from an earlier case is still there when the next one
  // runs. That is what gives the empty texts their meaning: SI holds 42 when "" is assigned, and
  // must end up null rather than keep it.
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input.toStdString());
    F(c.field)->SetAsString(c.input);
    EXPECT_EQ(F(c.field)->AsString(), c.asString);
    EXPECT_EQ(F(c.field)->IsNull(), c.isNull);
  }
}

// What a user entered (SetText) is never cut to the field's size unseen: a text too long is
// refused with a message in the program's language, and the field keeps its value. Assigned
// from code (SetAsString) it is cut, as the table above shows.
TEST_F(FieldTest, EnteredTextTooLongIsRefusedNotCut) {
  const QString wide = QString::fromUtf8("\U0001F600");  // one character, two QChars
  const struct {
    QString entered;
    bool fits;
  } cases[] = {
      {"abcde", true},
      {"abcdef", false},
      {wide + wide + wide + wide + wide, true},  // five characters
      {wide + wide + wide + "abc", false},
  };
  // The text hook is global to the program. The guard takes it out however the test ends, so later
  // tests see the built-in English again.
  const auto restore = qScopeGuard([] { SetDataTexts(nullptr); });
  // Puts the key in front of the English text, so one message shows both which text was asked for
  // and which numbers were filled into it.
  SetDataTexts([](const char* key, const char* english) {
    return QString::fromLatin1(key) + QLatin1Char(':') + QString::fromUtf8(english);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered.toStdString());
    // Gives each case a known starting value; without it a refused text could not be told from one
    // that was stored and matched the case before.
    F("S")->SetAsString("old");
    if (c.fits) {
      F("S")->SetText(c.entered);
      EXPECT_EQ(F("S")->AsString(), c.entered);
      continue;
    }
    // The message is examined as well as the exception, which is why this is a try block with a
    // failure after the call rather than EXPECT_THROW.
    try {
      F("S")->SetText(c.entered);
      ADD_FAILURE() << "not refused";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().startsWith("_MsgErr_Text_Too_Long:")) << e.Message().toStdString();
      // Both refused texts count six characters. The second is three wide ones plus "abc": nine
      // QChars, so a count of QChars would report 9 here and also refuse the five wide characters
      // that fit.
      EXPECT_TRUE(e.Message().contains("6 characters") && e.Message().contains("at most 5"))
          << e.Message().toStdString();
    }
    EXPECT_EQ(F("S")->AsString(), "old");
  }
}

// What a user meets when a value is refused reads in the program's language, from the shipped
// language files, and names a field by the label the user sees; a field without one is not
// named by its column name.
TEST_F(FieldTest, RefusedValuesSpeakTheUsersLanguage) {
  // Declared before the guard, so it is destroyed after it: the hook that looks texts up is
  // removed while the languages are still there.
  const qvtest::ShippedLanguages languages;
  const auto restore = qScopeGuard([] { SetDataTexts(nullptr); });
  SetDataTexts([](const char* key, const char* english) {
    // A missing constant may come back empty or as the key itself. Both fall back to the English
    // text, which then fails the comparison with the French or German one.
    const QString text = i18n::LangManager().GetConstant(QString::fromLatin1(key));
    return text.isEmpty() || text == QLatin1String(key) ? QString::fromUtf8(english) : text;
  });
  // The label is null where the message must not name the field; SI appears both ways with the
  // same value, so the two wordings can be compared directly.
  const struct {
    const char* field;
    const char* label;
    QString entered;
    QString french;
    QString german;
  } cases[] = {
      {"I", nullptr, "1-2", "« 1-2 » n'est pas un nombre entier valable.", "„1-2“ ist keine gültige ganze Zahl."},
      // A typed number is refused with the way the user's locale writes one.
      {"F", nullptr, "5e",
       QStringLiteral("« 5e » n'est pas un nombre écrit avec vos séparateurs, comme %1. Rien n'a été enregistré.")
           .arg(TypedNumberExample(QLocale(QStringLiteral("fr_FR")))),
       QStringLiteral("„5e“ ist keine mit Ihren Trennzeichen geschriebene Zahl wie 1.234,5. Nichts wurde gespeichert.")},
      {"SI", nullptr, "40000", "40000 n'est pas une valeur valable. Les valeurs permises vont de -32768 à 32767.",
       "40000 ist kein gültiger Wert. Erlaubt sind Werte von -32768 bis 32767."},
      {"SI", "Étage", "40000",
       "40000 n'est pas une valeur valable pour le champ « Étage ». Les valeurs permises vont de -32768 à 32767.",
       "40000 ist kein gültiger Wert für das Feld „Étage“. Erlaubt sind Werte von -32768 bis 32767."},
      {"D", nullptr, "31/02/2026", "« 31/02/2026 » n'est pas une date valable.", "„31/02/2026“ ist kein gültiges Datum."},
      {"DT", nullptr, "yesterday", "« yesterday » n'est pas une date et heure valable.",
       "„yesterday“ ist keine gültige Angabe von Datum und Uhrzeit."},
      {"B", nullptr, "maybe", "« maybe » n'est pas une valeur oui/non valable.", "„maybe“ ist kein gültiger Ja/Nein-Wert."},
      {"S", nullptr, "abcdef",
       "Le texte saisi est trop long : il compte 6 caractères, 5 au plus sont possibles. Rien n'a été enregistré ; "
       "raccourcissez-le.",
       "Der eingegebene Text ist zu lang: Er hat 6 Zeichen, höchstens 5 sind möglich. Nichts wurde gespeichert; "
       "kürzen Sie ihn."},
      // A value holding a placeholder is shown as typed.
      {"I", nullptr, "%2", "« %2 » n'est pas un nombre entier valable.", "„%2“ ist keine gültige ganze Zahl."},
  };
  // The language id chooses the wording and the locale chooses the separators, so they are
  // switched together. The number example in the message for "5e" depends on the second: German
  // shows 1.234,5.
  for (const auto& [language, locale] : {std::pair{quint32(1036), "fr_FR"}, std::pair{quint32(1031), "de_DE"}}) {
    ASSERT_TRUE((*languages).SetLanguageID(language));
    const qvtest::ScopedLocale desktop(locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.field + " <- " + c.entered.toStdString());
      // The label is set for this case alone and emptied again below, since the fields live as
      // long as the fixture and the next case may expect an unnamed message.
      F(c.field)->SetDisplayLabel(c.label ? QString::fromUtf8(c.label) : QString());
      try {
        F(c.field)->SetText(c.entered);
        ADD_FAILURE() << "not refused";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), language == 1036 ? c.french : c.german);
      }
      F(c.field)->SetDisplayLabel(QString());
    }
  }
  // A required value, a read-only field and a read-only table, named the same way.
  ASSERT_TRUE((*languages).SetLanguageID(1036));
  F("I")->SetRequired(true);
  F("I")->Clear();
  F("S")->SetAsString("x");
  try {
    t.Post();
    ADD_FAILURE() << "posted without a required value";
  } catch (const EDatabaseError& e) {
    // No label is set at this point, so the message speaks of a value without giving the column
    // name I.
    EXPECT_EQ(e.Message(), "Une valeur est obligatoire.");
  }
  // The failed Post left the record open, so it can be tried again with nothing changed but the
  // label. The label stays on for the read-only check that follows.
  F("I")->SetDisplayLabel("Quantité");
  try {
    t.Post();
    ADD_FAILURE() << "posted without a required value";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Le champ « Quantité » doit avoir une valeur.");
  }
  // The required rule is lifted before the field is made read-only, so the last refusal can come
  // from the read-only setting alone.
  F("I")->SetRequired(false);
  F("I")->SetReadOnly(true);
  ASSERT_TRUE((*languages).SetLanguageID(1031));
  try {
    // Read-only holds for assignments from code too, not just for text a user enters.
    F("I")->SetAsInteger(3);
    ADD_FAILURE() << "a read-only field took a value";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Das Feld „Quantité“ kann nicht geändert werden.");
  }
}

TEST_F(FieldTest, BadTextRaisesAndKeepsTheOldValue) {
  const std::pair<const char*, QString> cases[] = {
      {"I", "12a"}, {"SI", "40000"}, {"F", "1.2.3"}, {"B", "maybe"}, {"D", "2024-13-01"}, {"DT", "yesterday"}};
  for (const auto& [field, text] : cases) {
    SCOPED_TRACE(std::string(field) + " <- " + text.toStdString());
    // Seeds a valid value of the field's own kind: "T" for the boolean, a date for the two fields
    // whose names start with D, and "1" for the numbers. A refused text can then be seen to leave
    // it alone.
    F(field)->SetAsString(QString(field) == "B" ? "T" : QString(field).startsWith("D") ? "2020-01-01" : "1");
    // Compares the stored value rather than its text, so a change of type or of hidden precision
    // would show as well.
    const QVariant before = F(field)->Value();
    EXPECT_THROW(F(field)->SetAsString(text), EDatabaseError);
    EXPECT_EQ(F(field)->Value(), before);
  }
}

// Depends on nothing having been assigned since SetUp. Reading a null never raises here: numbers
// give zero, the boolean false, the date and time an invalid QDateTime. Callers who must tell zero
// from null have to ask IsNull.
TEST_F(FieldTest, NullReadsAsTheEmptyValueOfEachAccessor) {
  EXPECT_TRUE(F("I")->IsNull());
  EXPECT_EQ(F("I")->AsInteger(), 0);
  EXPECT_EQ(F("F")->AsFloat(), 0.0);
  EXPECT_EQ(F("S")->AsString(), "");
  EXPECT_FALSE(F("B")->AsBoolean());
  EXPECT_FALSE(F("DT")->AsDateTime().isValid());
  EXPECT_TRUE(F("BL")->AsBytes().isEmpty());
}

TEST_F(FieldTest, CrossTypeAccessors) {
  F("F")->SetAsFloat(2.5);
  // 2.5 goes down to 2 and 3.5 goes up to 4. Rounding halves away from zero would give 3 for the
  // first, and cutting the fraction would give 3 for the second, so the pair rules out both.
  EXPECT_EQ(F("F")->AsInteger(), 2);  // halves to even
  F("F")->SetAsFloat(3.5);
  EXPECT_EQ(F("F")->AsInteger(), 4);
  // Writing a float into an integer field rounds the same way as reading one as an integer.
  F("I")->SetAsFloat(2.5);
  EXPECT_EQ(F("I")->AsInteger(), 2);
  F("I")->SetValue(QVariant(true));
  EXPECT_EQ(F("I")->AsInteger(), 1);
  // A string field can be read as a number with a decimal comma. The text itself stays as
  // assigned; the conversion happens on reading.
  F("S")->SetAsString("3,75");
  EXPECT_DOUBLE_EQ(F("S")->AsFloat(), 3.75);
  F("S")->SetAsString("T");
  EXPECT_TRUE(F("S")->AsBoolean());
  F("B")->SetAsBoolean(true);
  EXPECT_EQ(F("B")->AsString(), "True");
  // Dates convert to a count of days in which 31 December 1899 is 1. The 18:00 would make it 1.75
  // if the time were kept. The other way round, 1.5 in a date and time field is noon on that same
  // day.
  F("D")->SetAsDateTime(QDateTime(QDate(1899, 12, 31), QTime(18, 0)));
  EXPECT_DOUBLE_EQ(F("D")->AsFloat(), 1.0);  // a date keeps no time
  F("DT")->SetAsFloat(1.5);
  EXPECT_EQ(F("DT")->AsDateTime(), QDateTime(QDate(1899, 12, 31), QTime(12, 0)));
  F("S")->SetAsString("x");
  // Text that is no number raises when read as an integer; it does not turn into 0, which is what
  // a null gives.
  EXPECT_THROW(F("S")->AsInteger(), EDatabaseError);
  // 5,000,000,000 is beyond a 32-bit integer, whose largest value is 2,147,483,647, so the write
  // raises instead of storing the low bits.
  EXPECT_THROW(F("I")->SetAsLargeInt(5000000000LL), EDatabaseError);
}

// A float too large for the integer asked for raises instead of giving a wrapped number.
TEST_F(FieldTest, IntegerAccessorsRefuseFloatsOutOfRange) {
  struct Case {
    double value;
    bool asIntegerRaises, asLargeIntRaises;
  };
  // The values step over the two limits in turn. 2147483647 is the largest 32-bit integer and
  // exact as a double; 3e9 fits only in 64 bits; 1e20 is past the 64-bit limit of about 9.2e18,
  // and infinity fits nowhere.
  const Case cases[] = {
      {2147483647.0, false, false},
      {3e9, true, false},
      {-3e9, true, false},
      {1e20, true, true},
      {-1e20, true, true},
      {std::numeric_limits<double>::infinity(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Storing is accepted for each of these values, infinity included; the range is checked when
    // an integer is asked for.
    F("F")->SetAsFloat(c.value);
    if (c.asIntegerRaises) EXPECT_THROW(F("F")->AsInteger(), EDatabaseError);
    else EXPECT_EQ(F("F")->AsInteger(), qint64(c.value));
    if (c.asLargeIntRaises) EXPECT_THROW(F("F")->AsLargeInt(), EDatabaseError);
    else EXPECT_EQ(F("F")->AsLargeInt(), qint64(c.value));
    // The same number again as text in a memo, written as plain digits with no exponent, so 1e20
    // becomes a 1 and twenty zeros. Text to integer must refuse it too. Infinity is left out
    // because its text has no digits.
    F("M")->SetAsString(QString::number(c.value, 'f', 0));
    if (c.asLargeIntRaises && std::isfinite(c.value)) {
      EXPECT_THROW(F("M")->AsLargeInt(), EDatabaseError);
    }
  }
}

TEST_F(FieldTest, DisplayFormats) {
  // Pins the separators, so the expected texts hold whatever the machine's own locale is.
  const qvtest::ScopedLocale english("en_US");
  struct Case {
    const char* field;
    QVariant value;
    QString format;
    QString display;
  };
  // In a number picture "0" forces a digit and "#" shows one only if needed: 0.25 gives ".25" with
  // "#.##", and 7 gives "007" with "000". A part after ";" serves negative numbers and replaces
  // the sign, so -2.5 becomes "(2.5)". Quoted text is copied. In a date picture "mm" is the month
  // and "nn" the minutes.
  const Case cases[] = {
      {"F", 3.14159, "#0.00", "3.14"},
      {"F", 0.5, "#0.0", "0.5"},
      {"F", 0.25, "#.##", ".25"},
      {"F", 1234567.891, "#,##0.00", "1,234,567.89"},
      {"F", -2.5, "0.00", "-2.50"},
      {"F", -2.5, "0.0;(0.0)", "(2.5)"},
      {"F", 12.0, "0.00 'kW'", "12.00 kW"},
      {"F", 2.0, "", "2"},
      {"I", 7, "000", "007"},
      {"D", QDate(2024, 3, 5), "dd/mm/yyyy", "05/03/2024"},
      {"DT", QDateTime(QDate(2024, 3, 5), QTime(9, 7)), "yyyy-mm-dd hh:nn", "2024-03-05 09:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.format + " " + c.value.toString()).toStdString());
    F(c.field)->SetDisplayFormat(c.format);
    F(c.field)->SetValue(c.value);
    EXPECT_EQ(F(c.field)->DisplayText(), c.display);
  }
  F("F")->SetAsFloat(3.14159);
  EXPECT_EQ(F("F")->Text(), "3.14159");  // editing text ignores the display format
}

// A float field shows and edits with the desktop's separators; AsString keeps "." for SQL and
// stored texts.
TEST_F(FieldTest, NumbersShowWithTheUsersSeparators) {
  struct Case {
    const char* locale;
    const char* field;
    QVariant value;
    QString format;
    QString display;
  };
  // Asked from QLocale because French groups digits with a special space, and which one it is
  // depends on the locale data Qt carries.
  const QString frGroup = QLocale(QStringLiteral("fr_FR")).groupSeparator();
  const Case cases[] = {
      {"en_US", "F", 28.43, "#0.00", "28.43"},
      {"fr_FR", "F", 28.43, "#0.00", "28,43"},
      {"de_DE", "F", 28.43, "#0.00", "28,43"},
      {"de_DE", "F", 7.1, "#0.00", "7,10"},
      {"fr_FR", "F", 1.99, "0.00", "1,99"},
      {"en_US", "F", 1234567.891, "#,##0.00", "1,234,567.89"},
      {"fr_FR", "F", 1234567.891, "#,##0.00", "1" + frGroup + "234" + frGroup + "567,89"},
      {"de_DE", "F", 1234567.891, "#,##0.00", "1.234.567,89"},
      {"de_DE", "F", 1234.5, "#0.00", "1234,50"},  // no thousands without "," in the picture
      {"de_DE", "F", -2.5, "0.0;(0.0)", "(2,5)"},
      {"fr_FR", "F", 12.0, "0.00 'kW'", "12,00 kW"},
      {"fr_FR", "F", 0.25, "#.##", ",25"},
      {"en_US", "F", 2.5, "", "2.5"},
      {"fr_FR", "F", 2.5, "", "2,5"},
      {"de_DE", "F", 1e-7, "", "1e-07"},
      {"de_DE", "I", 1234567, "#,##0", "1.234.567"},
      {"de_DE", "I", 1234567, "", "1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.format.toStdString() + " " + c.value.toString().toStdString());
    // Set inside the loop, so it ends with the case and the next one starts from its own locale.
    const qvtest::ScopedLocale locale(c.locale);
    F(c.field)->SetDisplayFormat(c.format);
    F(c.field)->SetValue(c.value);
    EXPECT_EQ(F(c.field)->DisplayText(), c.display);
    // QVariant writes numbers with "." in any locale, so this fails if the user's comma ever gets
    // into the stored form.
    EXPECT_EQ(F(c.field)->AsString(), c.value.toString());  // the stored form
  }
}

// The edit text of a float field is what the user reads and types: under a comma locale it
// holds a comma, and typed back, with either separator, it gives the same number.
TEST_F(FieldTest, TheEditTextOfAFloatRoundTrips) {
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    const qvtest::ScopedLocale locale(name);
    const QString point = QLocale().decimalPoint();
    // A picture that would group the digits and round to two decimals. If the edit text followed
    // it, 1234567.125 would lose its last digit, and 1e-7 would come back as zero.
    F("F")->SetDisplayFormat("#,##0.00");
    for (double v : {28.43, 1234567.125, -0.5, 1e-7}) {
      F("F")->SetAsFloat(v);
      const QString text = F("F")->Text();
      // Up to 15 significant digits, without thousands separators; only the decimal point is
      // swapped for the user's. 1e-7 stays in exponent form, which SetText must then accept.
      EXPECT_EQ(text, QString::number(v, 'g', 15).replace('.', point));
      // Emptied first, so the comparison below cannot succeed on the value that was already there.
      F("F")->Clear();
      F("F")->SetText(text);
      // Compared exactly, not nearly: fifteen digits are enough to get each of these doubles back
      // bit for bit.
      EXPECT_EQ(F("F")->AsFloat(), v) << text.toStdString();
    }
    // Typed with the user's decimal separator; the other one only where it means nothing else (a
    // full stop in French), else refused and the value kept.
    F("F")->SetText(QStringLiteral("7") + point + QStringLiteral("25"));
    EXPECT_EQ(F("F")->AsFloat(), 7.25);
    const QString other = point == QLatin1String(".") ? QStringLiteral("8,25") : QStringLiteral("8.25");
    // Character 1 of the text is the separator itself. In English "8,25" has the thousands comma
    // before two digits, and in German "8.25" has the thousands point there, so both are refused
    // and 7.25 stays. French groups with a space, which leaves the point free to mean decimals.
    if (QLocale().groupSeparator() == QString(other.at(1))) {
      EXPECT_THROW(F("F")->SetText(other), EDatabaseError);
      EXPECT_EQ(F("F")->AsFloat(), 7.25);
    } else {
      F("F")->SetText(other);
      EXPECT_EQ(F("F")->AsFloat(), 8.25);
    }
  }
}

// Numbers typed in a field with the user's separators: a thousands separator only between groups
// of three digits, a text that reads two ways or is no number refused and the value kept.
TEST_F(FieldTest, TypedNumbersFollowTheUsersSeparators) {
  struct Case {
    const char* field;
    const char* typed;
    double stored;  // NAN: refused
  };
  // Each locale has its own list because one text can mean different things: "1.500" is 1500 in
  // German, is refused in French, where it might be 1.5 or 1500, and would be 1.5 in English.
  // French takes "0.125" and "1500.25", since neither can be read as grouped thousands. "1234,567"
  // is refused in English because its first group has four digits.
  const struct {
    const char* locale;
    std::vector<Case> cases;
  } locales[] = {
      {"en_US",
       {{"F", "1,500", 1500}, {"F", "1,500.25", 1500.25}, {"F", "-1,234,567.5", -1234567.5}, {"F", "1.5", 1.5},
        {"F", "1,5", NAN}, {"F", "1,50", NAN}, {"F", "1,5000", NAN}, {"F", "1234,567", NAN}, {"F", ",500", NAN},
        {"F", "1.500,5", NAN}, {"F", "1.2.3", NAN}, {"F", "1 500", NAN}, {"F", "2e3", 2000}, {"F", ".5", 0.5},
        {"I", "1,500", 1500}, {"I", "2,000,000", 2000000}, {"I", "1.5", NAN}, {"I", "1,50", NAN}, {"L", "+7", 7}}},
      {"fr_FR",
       {{"F", "1 500", 1500}, {"F", "1\u00A0500,5", 1500.5}, {"F", "1\u202F500", 1500}, {"F", "1,5", 1.5},
        {"F", "1.5", 1.5}, {"F", "0.125", 0.125}, {"F", "1500.25", 1500.25}, {"F", "1.500", NAN},
        {"F", "12.500", NAN}, {"F", "1 50", NAN}, {"F", "1,5,0", NAN}, {"F", "1.5,0", NAN}, {"I", "2 000", 2000},
        {"I", "1,5", NAN}}},
      {"de_DE",
       {{"F", "1.500", 1500}, {"F", "1.500,5", 1500.5}, {"F", "1,5", 1.5}, {"F", "-0,25", -0.25}, {"F", "1.5", NAN},
        {"F", "1.50", NAN}, {"F", "1,500.5", NAN}, {"F", "1 500", NAN}, {"F", "12.5000", NAN}, {"I", "1.500", 1500},
        {"I", "1.500,5", NAN}, {"SI", "12.000", 12000}}},
  };
  for (const auto& l : locales) {
    const qvtest::ScopedLocale locale(l.locale);
    for (const Case& c : l.cases) {
      const QString typed = QString::fromUtf8(c.typed);
      SCOPED_TRACE(std::string(l.locale) + " " + c.field + " <- " + c.typed);
      // 42 fits each field type used and is the result of no case, so it shows both that a refused
      // text changed nothing and that an accepted one did.
      F(c.field)->SetAsFloat(42);
      // NAN is unequal to itself, so the mark for a refusal has to be tested with isnan and not by
      // comparison.
      if (std::isnan(c.stored)) {
        EXPECT_THROW(F(c.field)->SetText(typed), EDatabaseError);
        EXPECT_EQ(F(c.field)->AsFloat(), 42);
      } else {
        F(c.field)->SetText(typed);
        EXPECT_EQ(F(c.field)->AsFloat(), c.stored);
      }
    }
    // Blanks alone are neither refused nor read as zero, even in French, where a space can stand
    // between groups.
    F("F")->SetText("  ");
    EXPECT_TRUE(F("F")->IsNull()) << "a blank text clears the value";
  }
}

TEST(FormatHelpers, DisplayFormsFollowTheLocaleAndTheDotFormsDoNot) {
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    const qvtest::ScopedLocale locale(name);
    // Takes each locale in the list other than en_US to write decimals with a comma; one added to
    // kNumberLocales that does not would need its own expectations here.
    const bool comma = QString::fromLatin1(name) != "en_US";
    EXPECT_EQ(FormatFloat("#0.00", 8), comma ? "8,00" : "8.00");
    EXPECT_EQ(FormatFloat("#0.0", 2.5), comma ? "2,5" : "2.5");
    // The dot form keeps "," for thousands and "." for decimals in each locale, so its result can
    // go where a fixed notation is needed.
    EXPECT_EQ(FormatFloatDot("#,##0.00", 1234.5), "1,234.50");
    EXPECT_EQ(FloatToStr(10.59), comma ? "10,59" : "10.59");
    EXPECT_EQ(FloatToStr(40), "40");
    // Works on numbers inside a longer text and changes just the decimal point: both "40.5/30" and
    // the bare ".5" in the text below are converted, while the units and signs around them stay.
    EXPECT_EQ(LocalizeNumberText("40.5/30"), comma ? "40,5/30" : "40.5/30");
    EXPECT_EQ(LocalizeNumberText("-0.25"), comma ? "-0,25" : "-0.25");
    EXPECT_EQ(LocalizeNumberText("45.5m, .5"), comma ? "45,5m, ,5" : "45.5m, .5");
    EXPECT_EQ(LocalizeNumberText("v1.2 1.2.3 ... end."), "v1.2 1.2.3 ... end.");  // no decimals
    // Cable sizes only when asked: a size's number follows its "G" or "x", a model code's does not.
    EXPECT_EQ(LocalizeNumberText("3G1.5", true), comma ? "3G1,5" : "3G1.5");
    EXPECT_EQ(LocalizeNumberText("2x0.75 / 4X2.5", true), comma ? "2x0,75 / 4X2,5" : "2x0.75 / 4X2.5");
    // Without the second argument a cable size is left alone, the same as any number that directly
    // follows a letter.
    EXPECT_EQ(LocalizeNumberText("3G1.5"), "3G1.5");
    EXPECT_EQ(LocalizeNumberText("v1.2 KVL1.5", true), "v1.2 KVL1.5");
  }
}

TEST_F(FieldTest, PropertiesHaveTheirDefaults) {
  EXPECT_EQ(F("F")->Alignment(), taRightJustify);
  EXPECT_EQ(F("S")->Alignment(), taLeftJustify);
  // The width comes from the declared size of 5, and the label from the field name until one is
  // set.
  EXPECT_EQ(F("S")->DisplayWidth(), 5);
  EXPECT_EQ(F("S")->DisplayLabel(), "S");
  F("S")->SetDisplayLabel("Short");
  EXPECT_EQ(F("S")->DisplayName(), "Short");
  // Judges a single character, not a whole text: a float field lets a comma through, though
  // whether the finished number is valid is decided when the text is set.
  EXPECT_TRUE(F("I")->IsValidChar('5'));
  EXPECT_FALSE(F("I")->IsValidChar('x'));
  EXPECT_TRUE(F("F")->IsValidChar(','));
  EXPECT_TRUE(F("S")->IsValidChar('x'));
  // True here because the record is in insert state and the field is not read-only; setting the
  // flag alone turns it false and makes writes raise.
  EXPECT_TRUE(F("S")->CanModify());
  F("S")->SetReadOnly(true);
  EXPECT_FALSE(F("S")->CanModify());
  EXPECT_THROW(F("S")->SetAsString("x"), EDatabaseError);
}

TEST_F(FieldTest, BlobBytesThroughStreamsAndFiles) {
  // Three bytes that are not text, then seven letters. The length is passed because the first byte
  // is zero, and without it the array would end there and be empty.
  const QByteArray bytes("\x00\x01\xFFpicture", 10);
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  F("BL")->LoadFromStream(in);
  EXPECT_EQ(F("BL")->BlobSize(), 10);
  QTemporaryDir dir;
  const QString file = dir.filePath("blob.bin");
  F("BL")->SaveToFile(file);
  // Emptied between saving and loading, so the bytes compared below can only have come from the
  // file.
  F("BL")->Clear();
  EXPECT_TRUE(F("BL")->IsNull());
  F("BL")->LoadFromFile(file);
  EXPECT_EQ(F("BL")->AsBytes(), bytes);
  // A file that cannot be read raises and must leave the blob as it was, not empty or half filled.
  EXPECT_THROW(F("BL")->LoadFromFile(dir.filePath("missing.bin")), EDatabaseError);
  EXPECT_EQ(F("BL")->AsBytes(), bytes);
}

TEST_F(FieldTest, OnChangeFiresAfterTheValueIsStored) {
  QStringList seen;
  // The handler reads the field itself, so it records the new value only if that was stored before
  // the call. Both assignments fire it, whichever type they come in as.
  F("I")->OnChange = [&](TField* f) { seen << f->AsString(); };
  F("I")->SetAsInteger(5);
  F("I")->SetAsString("6");
  EXPECT_EQ(seen, QStringList({"5", "6"}));
}

TEST(FieldOutsideEditing, WritingInBrowseStateRaises) {
  TMemTable t;
  t.FieldDefs().Add("I", ftInteger);
  t.CreateTable();
  t.Append();
  t.FieldByName("I")->SetAsInteger(1);
  // Post closes the edit. Writing again needs Edit or Append first; without it the assignment
  // raises and the posted 1 stays.
  t.Post();
  EXPECT_THROW(t.FieldByName("I")->SetAsInteger(2), EDatabaseError);
  EXPECT_EQ(t.FieldByName("I")->AsInteger(), 1);
  // The two look-ups differ on an unknown name: FieldByName raises, FindField returns null and
  // leaves the check to the caller.
  EXPECT_THROW(t.FieldByName("NOPE"), EDatabaseError);
  EXPECT_EQ(t.FindField("nope"), nullptr);
  EXPECT_EQ(t.FindField("i"), t.FieldByName("I"));  // names ignore case
}

// Persistent fields added one by one, each name looked up in between (as a table's definition
// does): every look-up still finds its own field, exactly or in another case, and a name that
// differs from one already there only in case is refused.
TEST(PersistentFields, LookUpsBetweenAddsFindEachField) {
  TMemTable t;
  QList<TField*> added;
  const QStringList names{"CODE", "Name", "mixed_Case", "LAST"};
  for (const QString& name : names) {
    // Besides showing that the name is still free, this look-up comes just before the add, so an
    // index of names built by it would be out of date one line later.
    EXPECT_EQ(t.FindField(name), nullptr);
    added << new TField(&t, name, ftString, 10);
    // Goes back over the fields added so far, not just the newest, since an add could also disturb
    // the look-up of an earlier one.
    for (int i = 0; i < added.size(); ++i) {
      EXPECT_EQ(t.FindField(names[i]), added[i]) << names[i].toStdString();
      EXPECT_EQ(t.FindField(names[i].toLower()), added[i]) << names[i].toStdString();
    }
  }
  // The constructor raises, so no field is created and the memory from new is released by the
  // language. The count stays at 4, and the name still leads to the field added as "Name".
  EXPECT_THROW(new TField(&t, "name", ftString, 10), EDatabaseError);
  EXPECT_EQ(t.Fields().Count(), 4);
  EXPECT_EQ(t.FindField("NAME"), added[1]);
}

// Runs without setting a locale. One comma or one point is taken as the decimal separator, and
// blanks around the number are ignored. With both in one text, as in "1,000.5", it is refused, as
// is an empty text. SplitFieldNames trims each name and drops empty ones.
TEST(FormatHelpers, ParseNumberAcceptsBothSeparators) {
  double v = 0;
  EXPECT_TRUE(ParseNumber("1,5", &v));
  EXPECT_DOUBLE_EQ(v, 1.5);
  EXPECT_TRUE(ParseNumber(" -2.25 ", &v));
  EXPECT_DOUBLE_EQ(v, -2.25);
  EXPECT_FALSE(ParseNumber("", &v));
  EXPECT_FALSE(ParseNumber("1,000.5", &v));
  EXPECT_EQ(SplitFieldNames(" A ; B;;C"), QStringList({"A", "B", "C"}));
}

}  // namespace
