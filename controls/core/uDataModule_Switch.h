#pragma once
// The switch settings of a drawing's units: the engine that applies each bank's rule to the
// outdoor and indoor units of one drawing, keeps the chosen setting per drawing item and bank
// in the user table DIP_SWITCH, and lists the banks with their settings for the switches page
// and the revision book. No widgets: the page and the choose dialog are in controls/ui.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "app/uDataModule_Ancestor.h"
#include "controls/core/uSwitchRules.h"

class TDataSet;
class TIBQuery;
class TIBUpdateSQL;
class TMemTable;

// The labels every line of the list carries for the report.
struct TSwitchListLabels {
  QString Project, Revision, Group, Drawing;
};

// What a build read of the drawing, which the choose dialog needs again.
struct TSwitchDrawingValues {
  int IndoorUnitCount = 0;
  double Length = 0, Lowest = 0, Highest = 0;  // DR_LEN_OU_IU, DR_LOWEST_IU, DR_HIGHTEST_IU
};

// One bank of a unit model (a reference DIP_SWITCH row).
struct TSwitchBankRow {
  QString Code, RuleCode, Description;
  int NumberOfSwitch = 0, Style = 0, ReadOnly = 0, ManualSetting = 0, AutomaticallySet = 0;
};

class TDataModule_Switch : public TDataModule_Ancestor {
 public:
  explicit TDataModule_Switch(QObject* owner = nullptr);
  ~TDataModule_Switch() override;

  // Joins start-up after the drawing module; called once by start-up.
  static void Register();

  // Every stored setting of the user database (DIP_SWITCH, keyed by DI_ID and DW_CODE), with
  // its update statements; opened by the first build and left open.
  TIBQuery* IBQuery_Dip_Switch_User;
  // The switch list of the drawing last built: one line per shown bank.
  TMemTable* kbmMemTable_Switch;

  // Empties the list and fills it for the drawing: the outdoor units (or each of their
  // modules) first, then the indoor units by room; every bank whose rule chooses a setting, or
  // that has a stored choice, gives a line. New and recomputed choices are posted into
  // IBQuery_Dip_Switch_User (committed by the page's save). Database errors raise.
  TSwitchDrawingValues BuildSwitchList(int drawingId, const TSwitchListLabels& labels);

  // Positions IBQuery_Dip_Switch_User on the stored row of the item and bank; false when none.
  bool LocateStored(int itemId, const QString& bankCode);
  // Commits the stored settings (posting a pending edit first); false when the commit failed
  // and was rolled back.
  [[nodiscard]] bool SaveStoredSettings();

 private:
  struct TUnit {
    int ItemId = 0;
    int Number = 0;  // FI_NBIU
    QString OutdoorCode, IndoorCode, Label;
    QByteArray Picture, OutdoorPicture;
  };
  void openStored();
  void handleOutdoorCode(const TUnit& unit, const TOutdoorRuleInput& input);
  // Chooses, refreshes or keeps the setting of one bank of an outdoor unit, and lists it.
  void ApplyOutdoorSwitchRule(const TUnit& unit, const TSwitchBankRow& bank, const TOutdoorRuleInput& input);
  void ApplyIndoorSwitchRule(const TUnit& unit, const TSwitchBankRow& bank, const TIndoorRuleInput& input);
  void StoreSwitchSetting(int itemId, const TSwitchBankRow& bank, const TSwitchSetting& setting);
  void AddSwitchLine(const TUnit& unit, const TSwitchBankRow& bank, const TSwitchSetting* chosen);
  QList<TSwitchBankRow> readBanks(const QString& modelCode, bool indoorUnit);
  // The catalogue's rows, read once per build: the units of a drawing share a few models.
  QByteArray cachedPicture(bool outdoorUnit, const QString& code);
  const QList<TSwitchBankRow>& cachedBanks(const QString& modelCode, bool indoorUnit);
  const TSwitchSettings& cachedSettings(const QString& bankCode, const QString& modelCode, bool indoorUnit);
  QHash<QString, QByteArray> pictures_;
  QHash<QString, QList<TSwitchBankRow>> banks_;
  QHash<QString, TSwitchSettings> settings_;  // by model and bank
  QSet<QString> settingsRead_;                 // models whose settings settings_ holds

  std::unique_ptr<TIBUpdateSQL> update_;
  TSwitchListLabels labels_;
  int lineNumber_ = 1;
};

extern TDataModule_Switch* DataModule_Switch;

// Defines the switch list's fields and opens it empty.
void DefineSwitchTable(TMemTable* table);
