#pragma once
// The reference catalogue made from db/, opened for consistency checks.

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "tests/db/DbRows.h"
#include "tests/support/FirebirdTest.h"

// Lists of offenders print as their texts in failure messages.
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << "{" << list.join(" ; ").toStdString() << "}"; }

class CatalogueTest : public qvtest::FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    db_ = std::make_unique<dbtest::Connection>(CreateReferenceDatabase());
    ASSERT_TRUE(db_->IsOpen()) << db_->Error().toStdString();
  }
  // Rows of a statement that lists offenders, as text; also fails on a broken statement.
  QStringList Offenders(const QString& sql) { return Offenders(*db_, sql); }
  static QStringList Offenders(dbtest::Connection& db, const QString& sql) {
    const auto rows = db.Query(sql + " ROWS 20");
    QStringList out;
    for (const auto& row : rows) {
      QStringList cells;
      for (const QVariant& v : row) cells << (v.isNull() ? "<null>" : v.toString());
      out << cells.join(" | ");
    }
    if (!db.Error().isEmpty()) out << "statement failed: " + db.Error();
    return out;
  }
  std::unique_ptr<dbtest::Connection> db_;
};
