#pragma once
// The rules that set a unit's switch banks, over plain values: which allowed setting of a bank
// the installation asks for (by the bank's rule code), and which manual positions a bank
// accepts while its rule is in force. The data module (uDataModule_Switch.h) reads the banks
// and settings and stores the choice; the choose dialog tests manual positions here.

#include <QList>
#include <QPoint>
#include <QString>

#include <array>
#include <optional>

// One allowed setting of a bank (a DIP_SWITCH_SET row), in DS_NUMBER order within its list.
struct TSwitchSetting {
  int Number = 0;        // DS_NUMBER
  qint32 Position = 0;   // DS_POSITION
  QString Polygon;       // DS_POLYGON, "(x,y|x,y...)" in metres; empty: none
  QString Description;   // DS_DESCRIPTION
  int FactorySetting = 0;
  int Default = 0;       // 1: the default setting
  std::array<double, 4> Values{0, 0, 0, 0};  // DS_VALUE_1 (the "OUIU" threshold) to DS_VALUE_4
};
using TSwitchSettings = QList<TSwitchSetting>;

// The point the polygon rules test: (trunc(length x 100), trunc(height x 100)), the height being
// the lowest unit's when it lies further from the outdoor unit than the highest, else the
// highest's (a tie takes the highest).
QPoint SwitchPolygonPoint(double length, double lowest, double highest);

struct TPolygonMatch {
  qint32 FreeMask = 0;  // OR of the positions of the settings without polygon
  int Index = -1;       // the first setting whose polygon holds the point; -1 when none
  int Number = -1;      // its DS_NUMBER; -1 when none
  bool Matched() const { return Index >= 0; }
};
// Walks the settings in order: those without polygon add to the free mask; the polygons are
// tested until one holds the point (an edge or vertex counts as inside).
TPolygonMatch MatchPolygonSetting(const TSwitchSettings& settings, double length, double lowest, double highest);

struct TValueMatch {
  int Index = -1;   // the candidate: the first setting with DS_VALUE_1 above 0; -1 when none
  int Number = -1;  // its DS_NUMBER
  bool Holds = false;  // count >= the candidate's DS_VALUE_1
};
TValueMatch MatchValueSetting(const TSwitchSettings& settings, int count);

// What an outdoor-unit rule needs of the installation.
struct TOutdoorRuleInput {
  int Address1 = -1;  // the unit's first electrical address, -1 when empty
  int IndoorUnitCount = 0;
  double Length = 0, Lowest = 0, Highest = 0;  // DR_LEN_OU_IU, DR_LOWEST_IU, DR_HIGHTEST_IU
};

struct TOutdoorRuleChoice {
  int Index = -1;  // the chosen setting; -1: none
  // The chosen setting follows a polygon ("OUOPT" always, the length and height rules when a
  // polygon holds): a stored choice keeps its free bits and takes the chosen setting's.
  bool RefreshStored = false;
  qint32 FreeMask = 0;
};
// "OUTYPE", "OUOPT", "OULENGTH", "OUHEIGHT", "OULENHEI", "OUEA", "IUOUEA", "OUIU"; any other
// code chooses nothing.
TOutdoorRuleChoice ChooseOutdoorSetting(const QString& ruleCode, const TSwitchSettings& settings,
                                        const TOutdoorRuleInput& input);
// The stored position refreshed by a polygon rule: the user's free bits, then the chosen setting's.
inline qint32 RefreshedSwitchPosition(qint32 stored, qint32 freeMask, qint32 chosen) {
  return (stored & freeMask) | chosen;
}

// What an indoor-unit rule needs of the unit and of its outdoor unit.
struct TIndoorRuleInput {
  int PowerMode = 0;           // IS_POWER_MODE of the unit's line
  bool HasFreshAirKit = false; // IS_DK_CODE not empty
  bool HeatExchanger = false;  // the unit is a heat exchanger
  std::optional<int> ItemAddress1, ItemAddress2;  // the item's DI_E_ADDRESS_1 and _2; empty: none
  int OutdoorAddress1 = -1, OutdoorAddress2 = -1; // the outdoor unit's, -1 when empty
};
// "IUHP", "IUTYPE", "IUEA", "IUOUEA", "IUOPT"; any other code chooses nothing (-1).
int ChooseIndoorSetting(const QString& ruleCode, const TSwitchSettings& settings, const TIndoorRuleInput& input);

// An electrical address as the drawing stores it (a text): empty or not a whole number gives none.
std::optional<int> SwitchAddress(const QString& text);

// The rule a bank's choose dialog keeps in force while the user sets switches by hand.
struct TSwitchRuleLock {
  int ValueCandidate = -1;  // "OUIU": the candidate's DS_NUMBER (-1 when none)
  bool ValueHolds = false;
  int PolygonNumber = -1;   // "OULENGTH", "OUHEIGHT": the setting whose polygon holds the point
  bool PolygonHolds = false;
  // The setting the rule imposes, -1 when none holds.
  int ImposedNumber() const { return ValueHolds ? ValueCandidate : PolygonHolds ? PolygonNumber : -1; }
};
TSwitchRuleLock SwitchRuleLockOf(const QString& ruleCode, const TSwitchSettings& settings, int indoorUnitCount,
                                 double length, double lowest, double highest);

struct TManualPositionCheck {
  bool Accept = false;   // the switches may stand so (else they jump back)
  bool Allowed = false;  // accepted and made of whole settings: it may be confirmed
};
// A manual position p against the bank's settings: the settings the rule excludes do not count
// (the "OUIU" candidate while its rule does not hold; while a polygon holds the point, every
// other setting with a polygon); p must be made of the remaining settings' switches (0 only when
// one of them is 0) and keep the imposed setting's; it is allowed when it is a union of whole
// settings.
TManualPositionCheck CheckManualSwitchPosition(const TSwitchSettings& settings, const TSwitchRuleLock& lock,
                                               qint32 p);
