/*
 * Turns a bank's rule code into one of its settings, and judges positions set by hand against that
 * rule. Two matchers, one for polygons and one for the unit-count threshold, serve both the
 * outdoor chooser and the dialog's lock, so the automatic choice and the manual check agree on
 * which setting matches. The choosers answer with an index into the settings list, the lock with
 * setting numbers; -1 means none in both. Where several settings would match, list order decides.
 * Nothing is kept between calls.
 */
#include "controls/core/uSwitchRules.h"

#include <cmath>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"

namespace {

// Compares the setting's own number, not its place: with settings numbered 1, 2 and 4, asking for
// 4 gives index 2 and asking for 3 gives -1.
int indexOfNumber(const TSwitchSettings& settings, int number) {
  for (int i = 0; i < settings.size(); ++i)
    if (settings[i].Number == number) return i;
  return -1;
}

int indexOfDefault(const TSwitchSettings& settings) {
  for (int i = 0; i < settings.size(); ++i)
    if (settings[i].Default == 1) return i;
  return -1;
}

int firstOrNone(const TSwitchSettings& settings) { return settings.isEmpty() ? -1 : 0; }

}  // namespace

QPoint SwitchPolygonPoint(double length, double lowest, double highest) {
  // The heights are sums along the paths: equal on paper, they are a tie, which takes the highest.
  const double height = tol::Exceeds(std::fabs(lowest), std::fabs(highest)) ? lowest : highest;
  return QPoint(tol::TruncatedHundredths(length), tol::TruncatedHundredths(height));
}

TPolygonMatch MatchPolygonSetting(const TSwitchSettings& settings, double length, double lowest, double highest) {
  TPolygonMatch match;
  const QPoint point = SwitchPolygonPoint(length, lowest, highest);
  for (int i = 0; i < settings.size(); ++i) {
    const TSwitchSetting& s = settings[i];
    if (s.Polygon.trimmed().isEmpty()) {
      // Gathered after a match too, so the loop must not break on a hit: positions 1 (no polygon),
      // 2 (polygon holds) and 4 (no polygon) give index 1 and a free mask of 5.
      match.FreeMask |= s.Position;
      continue;
    }
    if (match.Matched()) continue;
    TArrayOfPoint polygon;
    ParsePolygon(s.Polygon, polygon);
    if (!polygon.isEmpty() && PointInPolygon(polygon, point)) {
      match.Index = i;
      match.Number = s.Number;
    }
  }
  return match;
}

TValueMatch MatchValueSetting(const TSwitchSettings& settings, int count) {
  TValueMatch match;
  for (int i = 0; i < settings.size(); ++i)
    if (settings[i].Values[0] > 0) {
      match.Index = i;
      match.Number = settings[i].Number;
      // The candidate is reported even when the count falls short. With a threshold of 10, a count
      // of 10 holds, while 9 leaves Index and Number set with Holds false, which lets the lock bar
      // that setting.
      match.Holds = count >= settings[i].Values[0];
      break;
    }
  return match;
}

TOutdoorRuleChoice ChooseOutdoorSetting(const QString& rule, const TSwitchSettings& settings,
                                        const TOutdoorRuleInput& in) {
  TOutdoorRuleChoice choice;
  if (rule == QLatin1String("OUTYPE")) {
    choice.Index = indexOfDefault(settings);
  } else if (rule == QLatin1String("OUOPT")) {
    const TPolygonMatch m = MatchPolygonSetting(settings, in.Length, in.Lowest, in.Highest);
    choice.Index = m.Matched() ? m.Index : indexOfDefault(settings);
    // The default reached without a polygon match refreshes the stored position as well; the
    // length and height rules below have no such fallback.
    choice.RefreshStored = choice.Index >= 0;
    choice.FreeMask = m.FreeMask;
  } else if (rule == QLatin1String("OULENGTH") || rule == QLatin1String("OUHEIGHT") || rule == QLatin1String("OULENHEI")) {
    const TPolygonMatch m = MatchPolygonSetting(settings, in.Length, in.Lowest, in.Highest);
    choice.Index = m.Index;
    choice.RefreshStored = m.Matched();
    choice.FreeMask = m.FreeMask;
  } else if (rule == QLatin1String("OUEA")) {
    // Address 0 takes setting 1; every other value, the -1 of an empty address included, takes
    // setting 2.
    choice.Index = indexOfNumber(settings, in.Address1 == 0 ? 1 : 2);
  } else if (rule == QLatin1String("IUOUEA")) {
    choice.Index = indexOfNumber(settings, in.Address1 + 1);
  } else if (rule == QLatin1String("OUIU")) {
    const TValueMatch m = MatchValueSetting(settings, in.IndoorUnitCount);
    choice.Index = m.Holds ? m.Index : indexOfDefault(settings);
  }
  return choice;
}

int ChooseIndoorSetting(const QString& rule, const TSwitchSettings& settings, const TIndoorRuleInput& in) {
  if (rule == QLatin1String("IUHP")) {
    const int i = indexOfNumber(settings, in.PowerMode);
    return i >= 0 ? i : firstOrNone(settings);
  }
  if (rule == QLatin1String("IUTYPE")) return in.HasFreshAirKit ? indexOfNumber(settings, 2) : firstOrNone(settings);
  if (rule == QLatin1String("IUEA")) {
    // The test is for presence, not value: an address of 0 counts as given. No address at all is
    // treated as 0 and so asks for setting 1.
    const std::optional<int> a = in.HeatExchanger ? in.ItemAddress2 : in.ItemAddress1 ? in.ItemAddress1 : in.ItemAddress2;
    return indexOfNumber(settings, a.value_or(0) + 1);
  }
  if (rule == QLatin1String("IUOUEA")) {
    const int v = in.HeatExchanger ? in.ItemAddress1.value_or(0) : in.ItemAddress1 ? in.OutdoorAddress1 : in.OutdoorAddress2;
    return indexOfNumber(settings, v + 1);
  }
  if (rule == QLatin1String("IUOPT")) return indexOfDefault(settings);
  return -1;
}

std::optional<int> SwitchAddress(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

TSwitchRuleLock SwitchRuleLockOf(const QString& rule, const TSwitchSettings& settings, int indoorUnitCount,
                                 double length, double lowest, double highest) {
  TSwitchRuleLock lock;
  if (rule == QLatin1String("OUIU")) {
    const TValueMatch m = MatchValueSetting(settings, indoorUnitCount);
    // Kept even when the rule does not hold, because the manual check needs the number to exclude
    // that setting.
    lock.ValueCandidate = m.Number;
    lock.ValueHolds = m.Holds;
  } else if (rule == QLatin1String("OULENGTH") || rule == QLatin1String("OUHEIGHT")) {
    const TPolygonMatch m = MatchPolygonSetting(settings, length, lowest, highest);
    lock.PolygonNumber = m.Number;
    lock.PolygonHolds = m.Matched();
  }
  return lock;
}

TManualPositionCheck CheckManualSwitchPosition(const TSwitchSettings& settings, const TSwitchRuleLock& lock, qint32 p) {
  qint32 allowed = 0, covered = 0, imposed = 0;
  bool zero = false;
  for (const TSwitchSetting& s : settings) {
    const bool hasPolygon = !s.Polygon.trimmed().isEmpty();
    const bool excluded = (s.Number == lock.ValueCandidate && lock.ValueCandidate >= 0 && !lock.ValueHolds) ||
                          (lock.PolygonHolds && hasPolygon && s.Number != lock.PolygonNumber);
    if ((lock.ValueHolds && s.Number == lock.ValueCandidate) || (lock.PolygonHolds && s.Number == lock.PolygonNumber))
      imposed = s.Position;
    if (excluded) continue;
    allowed |= s.Position;
    if (s.Position == 0) zero = true;
    // A setting counts as covered only when all its switches are on in p. With free settings 3 and
    // 4, p = 1 is accepted but covers nothing, so it is not allowed; p = 7 covers both and is
    // allowed; p = 8 is refused.
    if ((p & s.Position) == s.Position) covered |= s.Position;
  }
  TManualPositionCheck check;
  check.Accept = p == 0 ? zero : (p & allowed) == p;
  if (check.Accept && imposed > 0) check.Accept = (imposed & p) == imposed;
  check.Allowed = check.Accept && (covered & p) == p;
  return check;
}
