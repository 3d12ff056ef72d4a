#pragma once
// Lookups shared by the temperature factors of the reference table and of the
// room-unit extension.

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <vector>

class TQ;

struct TFactorRow {
  double in = 0, out = 0, cf = 0;  // the three columns selected, in order
};

struct TFactorParam {
  const char* name;
  QVariant value;
};

// Runs a SELECT of three number columns with its values bound as parameters.
std::vector<TFactorRow> FetchFactorRows(TQ& query, const QString& sql, std::initializer_list<TFactorParam> params);

// SELECT of CF_TEMPERATURE rows of :OU and :MODE; conditions are appended with AND.
QString TemperatureSelect();
// Condition: the column equals the smallest table value above the parameter or the
// largest below it (or equal to it, when inclusive), among the rows of :OU and :MODE.
QString TemperatureBracket(const char* column, const char* param, bool inclusive);

// Interpolation of bracket rows ordered by indoor, then outdoor temperature: one row is
// its factor; two rows interpolate along the temperature in which they differ; four rows
// are bilinear, indoor first. False for any other count (no usable grid).
bool InterpolateBracketRows(const std::vector<TFactorRow>& rows, double indoorTemp, double outdoorTemp, double& cf);

double Interpolate(double x, double x1, double y1, double x2, double y2);

// "Temperature factor not found" with the outdoor unit and both asked temperatures.
QString TemperatureFactorMessage(const QString& outdoorUnit, double outdoorTemp, double indoorTemp);
