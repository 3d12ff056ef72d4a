#pragma once
// The rules of the controls step over the selection's lines, without widgets: the controller
// defaults of a grouping, the remote-control groups, the timers, and the receivers, panels and
// unit options, with the few central-control checks they depend on. They work on the selection
// data module's memory lines: MemT_Selection (the current grouping's lines, its current row the
// line being edited) and kbmMemTable_Calc_Selection (every line of the selection, kept in step
// by the module's column hooks), on which the scans run.
//
// The controls page owns one and calls InstallHooks when it is entered and RemoveHooks when it
// is left: while installed, the rules' own column hooks (each calls the module's handler first)
// and list filters replace the module's. Refusals are explained through Notices; the page shows
// them as balloons.

#include <QString>
#include <QVariant>

#include <functional>

#include "app/uCoreServices.h"
#include "controls/core/uCentralControlCounts.h"

class TDataModule_Selection;
class TDataSet;
class TField;
class TIBQuery;
class TMemTable;

// The result of ScanRemoteControlGroup.
struct TRCS_Data_Result_Type {
  int ControllersInGroup = 0;  // lines of the scanned group that carry a controller
  int ControllersOfLine = 0;   // lines of the product line that carry a controller
  int UnitsInGroup = 0;        // lines of the scanned group
  int ReceiversInGroup = 0;    // lines of the group that have a receiver
  int WirelessInGroup = 0;     // lines of the group whose controller is wireless
  int HighestGroup = -1;       // highest group number of the product line, -1 when none
  QString Controllers;         // distinct controller codes of the product line, comma-separated
  bool AllCompatible = true;   // every controller of the group suits every unit of the group
  bool MixedTypes = false;     // a line of the group has another unit type than the current line
};

// Where the page shows what the rules report.
struct TControlNotices {
  // The panel items a balloon may point at.
  enum TAnchor { CentralControlPicture, GatewayPicture, ChangeCentralButton, ChangeGatewayButton, NoAnchor };
  // A balloon at the title of a grid column ("RCS", "TIMER", "USE CCS").
  std::function<void(const QString& column, const QString& text, TCoreServices::TMessageKind kind)> ColumnBalloon;
  // A balloon beside an item of the upper panel.
  std::function<void(TAnchor anchor, const QString& text, TCoreServices::TMessageKind kind)> PanelBalloon;
  // The current line is to be posted on the next turn of the message loop.
  std::function<void()> PostLineSoon;
  // ApplyCentralFlagToGrouping is to run on the next turn of the message loop.
  std::function<void()> ApplyCentralFlagSoon;
  // The upper panel is to show Panel again.
  std::function<void()> PanelChanged;
};

// What the upper panel of the controls page shows after UpdateCentralControl.
struct TCentralPanel {
  bool CentralKnown = false, GatewayKnown = false, OptionalKnown = false;
  QString CentralCode, GatewayCode, OptionalCode;  // the stored codes when known
  QString CentralReference, GatewayReference, OptionalReference;
  // The catalogue's pictures (SS_PICTURE, TI_PICTURE, SC_PICTURE) of what is shown; empty when none.
  QByteArray CentralPicture, GatewayPicture, OptionalPicture, TimerPicture, ScreenPicture;
  // The gateways of the current grouping's outdoor unit: a spin edit from 0 to its maximum, or
  // the revision's gateway count, or neither.
  bool ShowGatewaySpin = false;
  int GatewaySpinMax = 0, GatewaySpinValue = 0;
  bool ShowGatewayCount = false;
  bool ShowTimerAndScreen = false;  // "CCS TIMER AND SCREEN"
  bool CanDeleteCentral = false, CanDeleteGateway = false;  // a device still needed stays
  bool ShowCounts = false, ShowBoards = false;
  TCentralCounts Counts;
  // The timer and screen on the central control: shown with their delete buttons, their change
  // buttons, or the label that announces their absence.
  bool ShowTimer = false, ShowTimerChange = false, ShowNoTimer = false;
  QString TimerCode, TimerReference;
  bool ShowScreen = false, ShowScreenChange = false, ShowNoScreen = false;
  QString ScreenCode, ScreenReference;
  bool UseCentralReadOnly = true;  // the "USE CCS" column
};

class TControlRules {
 public:
  explicit TControlRules(TDataModule_Selection* module);
  ~TControlRules();
  TControlRules(const TControlRules&) = delete;
  TControlRules& operator=(const TControlRules&) = delete;

  // ---- page state ----
  QString DefaultController, DefaultSensor, DefaultKit;
  QString PageCentralControl, PageGateway, PageTimer;
  QString PageOptionalCentralControl, PageScreen;
  // The selection's SE_MODE, with which the selection is loaded again after a bulk change.
  int SelectionMode = 0;
  // Capabilities and limits of the revision's central control and gateway, as last read.
  bool CentralMustUseGroups = false, GatewayMustUseGroups = false, CentralCanUseTimer = false;
  bool CentralCanUseScreen = false;
  TCentralLimits Limits;
  int GatewayMaxPerOutdoor = 0;
  // The revision row: RE_CS_CODE, RE_CCS_GATEWAY, RE_GAVIT_SMS, RE_CCS_TI_CODE, RE_CCS_SC_CODE,
  // RE_NUMBER_OF_CSS, RE_NB_CCS_GATEWAY; null reads as empty and is never written.
  TDataSet* Revision = nullptr;
  TCentralPanel Panel;
  TControlNotices Notices;

  // Guards: every hook is silent while the defaults are applied, and each family has its own.
  bool ApplyingDefaults = false;
  bool ControllerHookRunning = false, GroupHookRunning = false, TimerHookRunning = false;
  bool GatewayHookRunning = false, ReceiverRulesRunning = false, ReceiverFilterRunning = false;
  bool FlagHookRunning = false, UpdatingCentralControl = false;
  // Held while the selection is loaded again after a bulk change: a stored line then only
  // refreshes its drawing items.
  bool Reloading = false;

  // The rules' column hooks and list filters in place of the module's, and back.
  void InstallHooks();
  void RemoveHooks();

  // ---- controller defaults and remote-control groups ----
  void ApplyControlDefaults();
  bool IsDefaultGroupFull(int count) const;
  bool DefaultControllerCanUseTimer() const;
  void ControllerFilterRecord(TDataSet* row, bool& accept);
  void SensorFilterRecord(TDataSet* row, bool& accept);
  void KitFilterRecord(TDataSet* row, bool& accept);
  void TimerFilterRecord(TDataSet* row, bool& accept);
  bool LineMayTakeTimer() const;
  TRCS_Data_Result_Type ScanRemoteControlGroup(int group, bool withCompatibility);
  bool CheckRemoteControlGroup(int group);
  static int MinControllersPerGroup(const QString& controllers);
  static int MinUnitsPerController(const QString& controllers);
  void AssignControllerAndGroup(const QString& code, int group);
  void ClearRemoteControlGroup(int number);
  void ClearLineController(bool alsoGroup, const QString& oldController);
  void ReleaseLineController(bool alsoGroup, int oldGroup);
  bool CheckPreviousGroup(int oldGroup);
  bool IsAloneInGroup();
  void SetLineGroup(int group);
  void SetLineTimer(const QString& code);
  void ControllerChange(TField* field);
  void RemoteControlGroupChange(TField* field);
  void TimerChange(TField* field);

  // ---- receivers, panels and unit options ----
  // The attenuator, exchanger, option-board, expansion-valve and dry-contact lists.
  void OptionFilterRecord(TDataSet* row, bool& accept);
  void MotionSensorFilterRecord(TDataSet* row, bool& accept);
  void IUGatewayFilterRecord(TDataSet* row, bool& accept);
  // With a code: the line's unit accepts it. Without: the unit accepts an option of the unit
  // gateway type, whose code goes to gatewayCode.
  bool IsIUGatewayAllowed(const QString& code, QString* gatewayCode = nullptr) const;
  void PanelFilterRecord(TDataSet* row, bool& accept);
  void ReceiverFilterRecord(TDataSet* row, bool& accept);
  bool ReceiverRuleFilter(int kind, TDataSet* row);
  // Kind 1 judges a panel row, 2 a receiver row, 3 corrects the current line after a change of
  // its receiver or panel, 4 corrects a line during a full pass.
  bool EvaluateReceiverRules(int kind, TDataSet* row, const QString& groupText);
  void ApplyReceiverRulesToLine();
  void ApplyReceiverRulesOnce();
  void ApplyReceiverRules();
  void ReceiverChange(TField* field);
  void PanelChange(TField* field);
  void IUGatewayChange(TField* field);
  // Whether a line of the calculation copy (its current row) has a receiver.
  bool CalcLineHasReceiver(TDataSet* line) const;

  // ---- central control ----
  // Whether the current line may be (or stay) on the central control; bulk shows nothing.
  bool CanUseCentralControl(bool bulk, int newValue);
  bool CheckCentralControlCompatibility(const QString& code, bool requireGroups, bool silent, bool fromSelectionPage,
                                        bool allLines);
  // Stores the page's central control, gateway, optional central control, timer and screen in
  // the revision when their rules allow it, keeps the lines in step and counts the devices.
  void UpdateCentralControl();
  // The devices the revision's lines need, with the limits as last read.
  TCentralCounts CountCentralControls();
  // The change hook of IS_SS_CODE, and the work it leaves for the next turn of the message loop:
  // the current line's value goes to every line of the grouping that may take it.
  void CentralControlFlagChange(TField* field);
  void ApplyCentralFlagToGrouping();
  // The gateways chosen for the current grouping's outdoor unit.
  void SetGatewayCount(double value);

  // The pairing rules of central controls and gateways (GASS_SS): the pair is allowed; the
  // gateway cannot work without a central control.
  static bool PairAllowed(const QString& central, const QString& gateway);
  static bool GatewayNeedsCentralControl(const QString& gateway);
  // Every line on this central control or gateway must belong to a remote-control group.
  static bool StationMustUseGroups(const QString& code);

  // The texts of the rules: the translated key, else the built-in text.
  static QString Text(const char* key, const char* fallback);

 private:
  TDataModule_Selection* m;
  TMemTable* lines() const;
  TMemTable* calc() const;
  QString lineText(const char* field) const;
  bool lineHasGroup() const;
  QString revisionText(const char* field) const;
  void columnBalloon(const char* column, const QString& text, TCoreServices::TMessageKind kind);
  void panelBalloon(TControlNotices::TAnchor anchor, const QString& text, TCoreServices::TMessageKind kind);
  void editLine();
  // Sets a column of the current line with the guard of its hook family held.
  void setLine(const char* field, const QVariant& value);
  void filterControllers(const QString& unitType, const QString& category);
  void unfilterControllers();
  QString firstControllerOffered();
  bool centralMustUseGroups() const { return CentralMustUseGroups || GatewayMustUseGroups; }
  void restoreCalcLine();
  // Reads the capabilities and limits of the stored central control and gateway.
  void readCapabilities(bool& centralKnown, bool& gatewayKnown);
  void setRevision(const char* field, const QVariant& value);
  void reloadSelection();
  void refreshPanel(bool centralKnown, bool gatewayKnown);
  // The type of a panel code (1 or 3), 0 when not in the panel table.
  int panelType(const QString& panel) const;
  void hook(const char* field, void (TControlRules::*handler)(TField*));
  void restoreModuleHook(const char* field);

  bool m_installed = false;
};
