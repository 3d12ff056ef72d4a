#pragma once
// One piping limit of an OUTDOOR_UNIT row, as text. A limit column holds one value, or a list
// "k:v/k:v/..." whose value depends on the number of indoor units (the last key not above the
// count) or, for the multikit-to-unit length, on a key (0 without headers, 1 with headers).

#include <QString>

class TDataSet;

// Kinds: 0 longest run to the farthest multikit, 1 longest run to the farthest indoor unit,
// 2 total length to all indoor units, 3 length between the units of a twin (count 1 or 2),
// triple (3) or quad (4), 4 height between outdoor and indoor unit, 5 length between a
// multikit and its indoor unit (by key); other kinds give the empty text. Never fails.
void GetOutdoorUnitLimit(TDataSet* outdoorUnit, int kind, int count, QString& limit, int key = 0);
// The column a kind reads for a count; null when there is none.
const char* OutdoorUnitLimitColumn(int kind, int count);
// The rule of a kind on the column's stored text.
QString OutdoorUnitLimitOfText(int kind, const QString& stored, int count, int key);
// The rules alone, on a stored text.
QString OutdoorUnitLimitForCount(const QString& stored, int count);
QString OutdoorUnitLimitForKey(const QString& stored, int key);
