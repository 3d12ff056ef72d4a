#include "selection/uMarketExclusionFragments.h"

const TMarketExclusionFragments& MarketExclusionFragments() {
  // The "ZA" and large "ZD" heads are built for the second market; the "ZB2" and "ZC9" heads
  // are not sold there, the "ZC7" head only on the VUZ wall units, the "35ZC" head only on VUM2.
  static const TMarketExclusionFragments fragments{
      {QStringLiteral("ZA1"), QStringLiteral("ZA2"), QStringLiteral("ZA3"), QStringLiteral("45ZD"),
       QStringLiteral("55ZD")},
      {QStringLiteral("ZB2"), QStringLiteral("ZC9")},
      QStringLiteral("ZC7"),
      QStringLiteral("35ZC"),
      QStringLiteral("QJXM-2.0KVL3")};
  return fragments;
}

bool IsSecondMarket(const QString& languageCode, const QString& countryCode) {
  return languageCode == QLatin1String("RU") || countryCode == QLatin1String("Marocco") ||
         countryCode == QLatin1String("Tunisia");
}

bool IsIndoorUnitOfferedOnMarket(const QString& unitCode, const QString& typeCode, const QString& languageCode,
                                 const QString& countryCode) {
  const TMarketExclusionFragments& config = MarketExclusionFragments();
  const auto holdsAny = [&unitCode](const QStringList& fragments) {
    for (const QString& f : fragments)
      if (unitCode.contains(f)) return true;
    return false;
  };
  if (languageCode == QLatin1String("FR") && countryCode != QLatin1String("DOM-TOM") &&
      countryCode != QLatin1String("Marocco") && countryCode != QLatin1String("Tunisia") &&
      unitCode == config.FranceExcludedModel)
    return false;
  if (!IsSecondMarket(languageCode, countryCode)) return !holdsAny(config.DefaultMarket);
  if (holdsAny(config.SecondMarket)) return false;
  if (unitCode.contains(config.OnlyVuz) && typeCode != QLatin1String("VUZ")) return false;
  if (unitCode.contains(config.OnlyVum2) && typeCode != QLatin1String("VUM2")) return false;
  return true;
}

const TOutdoorMarketExclusionFragments& OutdoorMarketExclusionFragments() {
  // The "ZA" outdoor units belong to the second market; its countries do not get the "ZB",
  // "ZC9" and "ZD" families. The "KVLO", "KVLA" and "KVLB" series are not sold on the default
  // market, the "KVLS", "KVL?M" and "KVLC" series not on the second.
  static const TOutdoorMarketExclusionFragments fragments{
      {QStringLiteral("ZA1"), QStringLiteral("ZA2"), QStringLiteral("ZA3")},
      {QStringLiteral("ZB1"), QStringLiteral("ZB2"), QStringLiteral("ZB3"), QStringLiteral("ZC91"),
       QStringLiteral("ZC92"), QStringLiteral("ZD1"), QStringLiteral("ZD2")},
      {QStringLiteral("ZB_"), QStringLiteral("ZC9_"), QStringLiteral("ZD_")},
      {QStringLiteral("%KVLO%"), QStringLiteral("%KVLA%"), QStringLiteral("%KVLB%")},
      {QStringLiteral("%KVLS%"), QStringLiteral("%KVL_M%"), QStringLiteral("%KVLC%")}};
  return fragments;
}

bool MatchesLikePattern(const QString& text, const QString& pattern) {
  // Backtracking over the last "%": patterns are short and codes shorter still.
  qsizetype t = 0, p = 0, star = -1, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('_') || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('%')) {
      star = p++;
      mark = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('%')) ++p;
  return p == pattern.size();
}

namespace {
QStringList marketPatterns(bool secondMarket) {
  const TOutdoorMarketExclusionFragments& config = OutdoorMarketExclusionFragments();
  QStringList patterns;
  for (const QString& f : secondMarket ? config.SecondMarket : config.DefaultMarket)
    patterns << QLatin1Char('%') + f + QLatin1Char('%');
  patterns << (secondMarket ? config.SecondMarketSeries : config.DefaultMarketSeries);
  return patterns;
}
bool matchesAny(const QString& code, const QStringList& patterns) {
  for (const QString& p : patterns)
    if (MatchesLikePattern(code, p)) return true;
  return false;
}
}  // namespace

bool IsOutdoorUnitOfferedOnMarket(const QString& unitCode, bool secondMarket) {
  return !matchesAny(unitCode, marketPatterns(secondMarket));
}

QStringList OutdoorUnitExclusionPatterns(const QString& languageCode, const QString& countryCode) {
  QStringList patterns;
  // The "KVL1" series is sold only to the Russian-speaking market.
  if (languageCode != QLatin1String("RU")) patterns << QStringLiteral("%KVL1%");
  return patterns + marketPatterns(IsSecondMarket(languageCode, countryCode));
}

bool IsOutdoorUnitOffered(const QString& unitCode, const QString& languageCode, const QString& countryCode) {
  return !matchesAny(unitCode, OutdoorUnitExclusionPatterns(languageCode, countryCode));
}
