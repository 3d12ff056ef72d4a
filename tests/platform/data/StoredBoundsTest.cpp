// Every declared bound of a stored number, read from the declarations themselves: a field named
// after the column, in a table as the grids and the popups edit it, takes the values from one end
// to the other (1e-4 tolerance) and refuses, with the range named, what lies past an end, a number
// too large for a number, letters and separators that read two ways; the earlier value stays.
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/data/DB.h"
#include "platform/data/StoredBounds.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/support/ScopedLocale.h"

namespace {

QString Number(double v) { return QString::number(v, 'g', 15); }

TEST(StoredBounds, EveryDeclaredBoundHoldsThroughTheFieldThatStoresIt) {
  // Typed as an American user types: "1,234.5" is a number with its thousands separator there.
  const qvtest::ScopedLocale english("en_US");
  ASSERT_FALSE(StoredBounds().empty());
  for (const TStoredBound& b : StoredBounds()) {
    const QString column = QString::fromLatin1(b.Column);
    SCOPED_TRACE(b.Column);
    EXPECT_EQ(StoredBoundOf(column.toLower()), &b);
    TMemTable table;
    table.FieldDefs().Add(column, ftFloat);
    table.CreateTable();
    TField* field = table.FieldByName(column);
    ASSERT_TRUE(field->HasBounds());
    EXPECT_EQ(field->MinValue(), b.Minimum);
    EXPECT_EQ(field->MaxValue(), b.Maximum);
    const double earlier = (b.Minimum + b.Maximum) / 2;
    table.Append();
    field->SetAsFloat(earlier);
    table.Post();
    const double span = b.Maximum - b.Minimum;
    const struct {
      QString text;
      bool taken;
    } cases[] = {
        {Number(b.Minimum), true},
        {Number(b.Minimum - 5e-5), true},  // within the tolerance
        {Number(b.Minimum + span / 4), true},
        {Number(b.Maximum), true},
        {Number(b.Maximum + 5e-5), true},
        {Number(b.Minimum - 1e-3), false},
        {Number(b.Minimum - 1), false},
        {Number(b.Maximum + 1e-3), false},
        {Number(b.Maximum + 1), false},
        {QStringLiteral("1e400"), false},
        {QStringLiteral("-1e400"), false},
        {QStringLiteral("99999999999999999999"), false},
        {QStringLiteral("abc"), false},
        {QStringLiteral("1.234,5"), false},
        {QStringLiteral("1,234.5"), 1234.5 >= b.Minimum - 1e-4 && 1234.5 <= b.Maximum + 1e-4},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text.toStdString());
      table.Edit();
      bool refused = false;
      try {
        field->SetText(c.text);
      } catch (const EDatabaseError& e) {
        refused = true;
        const QString said = e.Message();
        // A number is refused with the range it missed; a text that is no number, as such.
        if (said.contains(QLatin1String("range"))) {
          EXPECT_TRUE(said.contains(Number(b.Minimum)) && said.contains(Number(b.Maximum))) << said.toStdString();
        }
      }
      EXPECT_EQ(refused, !c.taken);
      if (refused) {
        EXPECT_EQ(field->AsFloat(), earlier);
      }
      table.Post();
      table.Edit();
      field->SetAsFloat(earlier);
      table.Post();
    }
    // The same bound for the doors that write the column without a field.
    EXPECT_TRUE(WithinStoredBound(column, b.Minimum));
    EXPECT_TRUE(WithinStoredBound(column, b.Maximum + 5e-5));
    EXPECT_FALSE(WithinStoredBound(column, b.Minimum - 1e-3));
    EXPECT_FALSE(WithinStoredBound(column, b.Maximum + 1e-3));
  }
}

// A row stored before its bound was declared still loads and posts unchanged; only a new value
// is held to the bound.
TEST(StoredBounds, AnOldRowOutsideItsBoundKeepsItsValueUntilChanged) {
  const TStoredBound& b = StoredBounds().front();
  const QString column = QString::fromLatin1(b.Column);
  TMemTable table;
  table.FieldDefs().Add(column, ftFloat);
  table.FieldDefs().Add(QStringLiteral("NOTE"), ftString, 10);
  table.CreateTable();
  TField* field = table.FieldByName(column);
  field->ClearBounds();
  table.Append();
  field->SetAsFloat(b.Maximum * 10);
  table.Post();
  field->SetBounds(b.Minimum, b.Maximum);
  table.Edit();
  table.FieldByName("NOTE")->SetAsString("seen");
  field->SetAsFloat(b.Maximum * 10);  // the same value again
  table.Post();
  EXPECT_EQ(field->AsFloat(), b.Maximum * 10);
  table.Edit();
  EXPECT_THROW(field->SetAsFloat(b.Maximum * 5), EDatabaseError);
  table.Cancel();
  EXPECT_EQ(field->AsFloat(), b.Maximum * 10);
}

}  // namespace
