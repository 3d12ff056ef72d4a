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
  // "ZC9" and "ZD" families.
  static const TOutdoorMarketExclusionFragments fragments{
      {QStringLiteral("ZA1"), QStringLiteral("ZA2"), QStringLiteral("ZA3")},
      {QStringLiteral("ZB1"), QStringLiteral("ZB2"), QStringLiteral("ZB3"), QStringLiteral("ZC91"),
       QStringLiteral("ZC92"), QStringLiteral("ZD1"), QStringLiteral("ZD2")},
      {QStringLiteral("ZB_"), QStringLiteral("ZC9_"), QStringLiteral("ZD_")}};
  return fragments;
}

bool IsOutdoorUnitOfferedOnMarket(const QString& unitCode, bool secondMarket) {
  const TOutdoorMarketExclusionFragments& config = OutdoorMarketExclusionFragments();
  for (const QString& f : secondMarket ? config.SecondMarket : config.DefaultMarket)
    if (unitCode.contains(f)) return false;
  return true;
}
