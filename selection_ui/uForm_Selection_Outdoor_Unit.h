// The outdoor-unit step: the outdoor unit the engine chose for the current grouping, shown as
// one card with its corrected capacities and connection rate, the grouping's lines with their
// indoor units, and the manual list of the outdoor units that fit. The page stores the result
// in the grouping and its lines, warns about a connection rate outside the unit's bounds and
// about piping factors the unit cannot apply.
#pragma once

#include <memory>

#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <vector>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uForm_Ancestor_Popup.h"

class QLabel;
class QCheckBox;
class TAA_ButtonEx;
class QLineEdit;
class TAA_DBGrid;
class TAA_PanelStd;
class TDataSet;
class TDataSource;
class TDbHdrCtrlGrid;
class TField;
class TSelection_Calculation;

class TForm_Selection_OU_Recommendation;

class TForm_Selection_Outdoor_Unit : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection_Outdoor_Unit(QWidget* parent = nullptr);
  ~TForm_Selection_Outdoor_Unit() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  QLabel* Image_Logo;
  QLabel* Label_TCS;
  QLabel* Label_OutdoorUnit;
  TDbHdrCtrlGrid* DbHdrCtrlGrid_OU;
  QLineEdit* AA_DBEdit_OU_Code;  // a data edit
  TAA_PanelStd* Panel_Conn_Rate;
  TAA_PanelStd* Panel_Corr_Volt;
  TAA_PanelStd* Panel_Dim;
  QLabel* Label_GR_OU_CORR_COOLING_CAPACITY;
  QLabel* Label_GR_OU_CORR_HEATING_CAPACITY;
  QLabel* Label_ManualSelection;
  TAA_DBGrid* AA_DBGrid_Manual_Selection;
  TAA_DBGrid* AA_DBGrid_Selection_Calculation_IU;
  TAA_PanelStd* Panel_Sum;
  QLabel* Label_Total_Number_Of_IU;
  QLabel* Label_Total_IU_Power;
  QLabel* Label_PowerUnit;
  TAA_ButtonEx* AA_ButtonEx_Warning;
  QLabel* LabelWarningMessage2;
  QCheckBox* Chk_ConstantDiameter;
  QTimer Timer_IU_Code_Change, Timer_WarningMessage, Timer_SetFocus, Timer_Blink;

  TDataSource* DataSource_OU;
  TDataSource* DataSource_Lines;
  TDataSource* DataSource_OU_Manuel;

  // The calculation of the last successful run (none before one, or once the correction-factors
  // step freed it).
  TSelection_Calculation* CalculationKept = nullptr;
  void FreeCalculationKept();
  int SelectionMode = 0;
  bool Warning = false, RateTooHigh = false, RateTooLow = false;
  // The piping warning last shown, with its three limits in place.
  QString LengthAndHeightMessage;
  QPointer<TForm_Selection_OU_Recommendation> Recommendation;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  void NextClick(QObject* sender) override;

  void RefreshPage();
  // Calculates the current grouping (mode 1 by load, 2 with the lines' units; fixed: the manual
  // list's current unit) and stores the result; false when the engine failed (it said why).
  bool CalculateGroup(int mode, bool fixedChoice, bool recheckChBoxes);
  void StoreOutdoorUnit();
  void CheckConnectionRate();
  void UpdateRecommendation();
  void ToggleRecommendation();
  void Timer_WarningMessageTimer();
  void RefreshManualList();
  void ChooseManualOutdoorUnit();
  // Calculates the grouping with the lines' units (fixed: the manual list's outdoor unit) as it
  // will be calculated once reset, leaving the stored grouping as it is; null when the engine
  // refused (it said why).
  std::unique_ptr<TSelection_Calculation> TryCalculation(bool fixedChoice);
  // Keeps a successful calculation and stores its result.
  void KeepCalculation(TSelection_Calculation* calculation, bool recheckChBoxes);
  void IndoorUnitCodeChanged(TField* field);
  void Timer_IU_Code_ChangeTimer();
  void SetupLineColumns();
  void GoToControls();
  bool ConfirmLeaveWithWarning();
  // The candidate table that holds the chosen row; null without a kept calculation.
  TDataSet* CardTable() const;
  // Technology bit of the current line (its FI_TCS).
  int CurrentBit() const;
  bool CurrentLineIsBusOnly() const;
  // The current grouping exists and has lines.
  bool HasGrouping() const;

  // The connection-rate rule, with its tolerance.
  static bool RateTooHighFor(double rate, double maximum);
  static bool RateTooLowFor(double rate, double minimum);

 private:
  void hookLineFields(bool own);
  void showCard(bool busOnly);
  void placeCardEdits();
  struct CardEdit {
    QWidget* edit;
    QWidget* panel;
    QPoint offset;
    bool shown;
  };
  std::vector<CardEdit> cardEdits_;
  QString capacityCoolCaption_, capacityHeatCaption_, selectionHint_;
  bool blinkOn_ = false;
  bool storingLines_ = false, unitChangePending_ = false;
  int changedLine_ = 0;
  QVariant previousUnit_, previousPowerMode_;
};

extern QPointer<TForm_Selection_Outdoor_Unit> Form_Selection_Outdoor_Unit;

// The popup beside the main window that explains a connection rate outside the bounds.
class TForm_Selection_OU_Recommendation : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Selection_OU_Recommendation(QWidget* owner = nullptr);
  QLabel* Label_Warning_HPRate_Inf;
  QLabel* Label_Warning_HPRate_Sup;
  int InitPopup(QObject* owner) override;
  void PlacePopup() override;
};

