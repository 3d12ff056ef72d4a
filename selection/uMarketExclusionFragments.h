#pragma once
// The markets of the indoor-unit offer. The second market is in force for the language "RU" or a
// company of "Marocco" or "Tunisia", the default market everywhere else; each hides the room-air
// model families that are not sold there, by fragments of their model codes (case-sensitive).

#include <QString>
#include <QStringList>

struct TMarketExclusionFragments {
  QStringList DefaultMarket;  // refused on the default market
  QStringList SecondMarket;   // refused on the second market
  QString OnlyVuz;            // on the second market a code holding it is offered only as type VUZ
  QString OnlyVum2;           // ... and one holding this only as type VUM2
  // Offered in France only to overseas territories and the second market's countries.
  QString FranceExcludedModel;
};

// The one configuration of the catalogue's families.
const TMarketExclusionFragments& MarketExclusionFragments();

bool IsSecondMarket(const QString& languageCode, const QString& countryCode);

// Whether an indoor unit (model code, type) is offered for the interface language and the
// company's country.
bool IsIndoorUnitOfferedOnMarket(const QString& unitCode, const QString& typeCode, const QString& languageCode,
                                 const QString& countryCode);

// The outdoor-unit side of the markets: model-code fragments refused on the default market and
// on the second market (record filters), the second market's LIKE patterns (without the
// surrounding "%") for the query of the multi-split combinations, covering the same family, and
// the LIKE patterns of the series each market does not get.
struct TOutdoorMarketExclusionFragments {
  QStringList DefaultMarket;
  QStringList SecondMarket;
  QStringList SecondMarketPatterns;
  QStringList DefaultMarketSeries;
  QStringList SecondMarketSeries;
};
const TOutdoorMarketExclusionFragments& OutdoorMarketExclusionFragments();
// Whether an outdoor unit is offered on the market in force.
bool IsOutdoorUnitOfferedOnMarket(const QString& unitCode, bool secondMarket);

// Every exclusion of the outdoor-unit offer for a language and a company country, as SQL LIKE
// patterns on the unit code: the candidate search puts them into its query, and the lists test
// the same patterns in memory (IsOutdoorUnitOffered), so that no list offers a unit the search
// refuses.
QStringList OutdoorUnitExclusionPatterns(const QString& languageCode, const QString& countryCode);
bool IsOutdoorUnitOffered(const QString& unitCode, const QString& languageCode, const QString& countryCode);
// An SQL LIKE test in memory: "%" any run, "_" any one character, case-sensitive.
bool MatchesLikePattern(const QString& text, const QString& pattern);
