#pragma once
// The choose-switch dialog: the allowed settings of one bank of the switch list as cards, each
// with its description and its switches; the user picks one or, where the bank allows it, sets
// the switches by hand within what the settings allow. The bank's rule stays in force: a setting
// the installation excludes is refused, one it imposes stays in any manual choice. OK writes the
// line of the switch list and the stored setting; the switches page commits when it saves.
// Parameters: the line's DW_ID, the drawing's indoor-unit count, DR_LEN_OU_IU, DR_LOWEST_IU,
// DR_HIGHTEST_IU.

#include <QPointer>

#include <memory>

#include "app/ui/uForm_Ancestor.h"
#include "controls/core/uSwitchRules.h"

class QLabel;
class TAA_CheckBox;
class TAA_DBEdit;
class TAA_DipSwitch;
class TDataSource;
class TDbHdrCtrlGrid;
class TQ_Reference;

class TForm_Choose_Switch : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_Choose_Switch(QWidget* parent = nullptr);
  ~TForm_Choose_Switch() override;

  QLabel* Label_AvailableCombinations = nullptr;
  TDbHdrCtrlGrid* DbHdrCtrlGrid_Switch_Auto = nullptr;
  TAA_DBEdit* DBText_Description = nullptr;
  TAA_DipSwitch* AA_DipSwitch_Available = nullptr;
  TAA_CheckBox* AA_CheckBox_Manual = nullptr;
  QLabel* Label_ManualSetting = nullptr;
  QLabel* Label_Hint = nullptr;
  TAA_DipSwitch* AA_DipSwitch_Manual_Setting = nullptr;
  QLabel* Label_Not_Available = nullptr;
  TDataSource* DataSource_Choose_Switch = nullptr;
  TDataSource* DataSource_Switch_Manual = nullptr;

  // The parameters.
  int LineId = 0, IndoorUnitCount = 0;
  double Length = 0, Lowest = 0, Highest = 0;
  // The bank's allowed settings (the combinations, in their order) and its rule in force.
  TSwitchSettings Settings;
  TSwitchRuleLock Lock;
  // The last manual position tested was made of whole settings.
  bool ManualAllowed = false;

  void FormCreate() override;
  void PrepareDialog() override;
  void AA_CheckBox_ManualClick();
  void AA_DipSwitch_Manual_SettingChangeSwitch(quint32 position, bool& accept);
  void AA_Button_OKClick(QObject* sender) override;
  void AA_Button_CancelClick(QObject* sender) override;

  // The combinations (open once a line was found).
  TQ_Reference* Combinations() const { return combinations_.get(); }

 private:
  enum class TListState { Free, Locked, Manual };
  void setListState(TListState state);
  void lockOn(int number);
  void hideManualPart();
  int currentNumber() const;
  void save(bool manual);
  bool lineFound_ = false;
  std::unique_ptr<TQ_Reference> combinations_;
};

extern QPointer<TForm_Choose_Switch> Form_Choose_Switch;
