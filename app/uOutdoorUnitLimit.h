#pragma once
// One piping limit of the current OUTDOOR_UNIT row, as text. A limit may depend on the
// number of indoor units: "n:value/n:value/..." gives the value of the last item whose
// number is at most the count.

#include <QString>

class TDataSet;

// Kinds: 1 longest run to the farthest indoor unit, 2 total length to all indoor units,
// 4 height between outdoor and indoor unit; other kinds give the empty text. Never fails.
void GetOutdoorUnitLimit(TDataSet* outdoorUnit, int kind, int count, QString& limit, int key = 0);
// The rule alone, on a stored text.
QString OutdoorUnitLimitForCount(const QString& stored, int count);
