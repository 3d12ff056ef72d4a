#pragma once
// Lookups shared by the temperature factors of the reference table and of the
// room-unit extension.

#include <QString>
#include <QVariant>

#include <vector>

struct TFactorRow {
  double in = 0, out = 0, cf = 0;  // indoor and outdoor temperature, factor
};

// How a temperature column is matched: any value, the asked one, or the table values
// bracketing it (the smallest above and the largest below, or equal to it when inclusive),
// bracket values being taken among all the rows of the unit and mode.
enum class TTemperatureMatch { Any, Equal, Bracket, BracketInclusive };

// The temperature rows of one outdoor unit and mode from the reference data in memory,
// distinct and ordered by indoor, then outdoor temperature, restricted as asked.
std::vector<TFactorRow> TemperatureRows(const QString& outdoorUnit, int mode, TTemperatureMatch indoor, double indoorTemp,
                                        TTemperatureMatch outdoor, double outdoorTemp);

// Interpolation of bracket rows ordered by indoor, then outdoor temperature: one row is
// its factor; two rows interpolate along the temperature in which they differ; four rows
// are bilinear, indoor first. False for any other count (no usable grid).
bool InterpolateBracketRows(const std::vector<TFactorRow>& rows, double indoorTemp, double outdoorTemp, double& cf);

double Interpolate(double x, double x1, double y1, double x2, double y2);

// "Temperature factor not found" with the outdoor unit and both asked temperatures.
QString TemperatureFactorMessage(const QString& outdoorUnit, double outdoorTemp, double indoorTemp);
