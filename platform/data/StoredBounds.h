#pragma once
// The bounds of the stored numbers, declared once by the column that stores them. Every field
// named after such a column takes its bound when it is made (TField::SetBounds), whichever
// dataset holds it (a query, an in-memory copy, a grid's row); the other doors that write the
// column without a field (an exchange file's rows) ask StoredBoundOf.

#include <QString>

#include <vector>

struct TStoredBound {
  const char* Column;
  double Minimum;
  double Maximum;
};

// Every declared bound, in the order of the tables.
const std::vector<TStoredBound>& StoredBounds();
// The bound of a column (its name as stored, any case), nullptr when it has none.
const TStoredBound* StoredBoundOf(const QString& column);
// True when the value (1e-4 tolerance) lies within the column's bound, or it has none.
bool WithinStoredBound(const QString& column, double value);
