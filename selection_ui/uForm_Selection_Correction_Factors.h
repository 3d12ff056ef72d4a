// The correction-factors step: every grouping of the selection with, per grouping, the design
// temperatures, the piping length and height, defrosting and the sensible-only switch that the
// outdoor-unit calculation applies. Leaving forward calculates the current grouping.
#pragma once

#include <QPointer>
#include <QTimer>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uFormTexts.h"

class QLabel;
class QSpinBox;
class TAA_CheckBox;
class TAA_DBGrid;
class TAA_PanelStd;
class TAA_RadioButton;
class TDataSource;

class TForm_Selection_Correction_Factors : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection_Correction_Factors(QWidget* parent = nullptr);
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TAA_DBGrid* AA_DBGrid_Grouping;
  TAA_DBGrid* AA_DBGrid_CF_Group;
  TAA_PanelStd* Panel_Parameters;
  QLabel* DBText_Group;
  TAA_CheckBox* AA_CheckBox_Sensible;
  TAA_PanelStd* Panel_Sensible;
  TAA_RadioButton* AA_RadioButton_Fan_High;
  TAA_RadioButton* AA_RadioButton_Fan_Medium;
  TAA_RadioButton* AA_RadioButton_Fan_Low;
  TAA_CheckBox* AA_CheckBox_Temperature;
  TAA_PanelStd* Panel_Temperature;
  QSpinBox* JvSpinEdit_Cooling_Indoor;
  QSpinBox* JvSpinEdit_Cooling_Outdoor;
  QSpinBox* JvSpinEdit_Heating_Indoor;
  QSpinBox* JvSpinEdit_Heating_Outdoor;
  TAA_CheckBox* AA_CheckBox_Length_And_Height;
  TAA_PanelStd* Panel_Length_And_Height;
  QLabel* Label_MaxLength;
  QSpinBox* JvSpinEdit_Piping_Max_Length;
  QSpinBox* JvSpinEdit_Piping_Max_Height;
  TAA_CheckBox* AA_CheckBox_Defrosting;
  QTimer Timer_SpinEdit_Change;
  TDataSource* DataSource_Group;
  TDataSource* DataSource_Lines;

  int SelectionMode = 0;
  bool Line1 = false, Line128 = false, Line1024 = false;
  bool Building = false, Scrolling = false, CheckChanging = false, SpinChanging = false, Ready = false;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;
  void GoToPreviousStep() override;

  void RebuildPage();
  void ShowCurrentGroup();
  void ShowFactorSwitches();
  void LoadTemperatureBounds();
  void LoadPipingBounds();
  void AA_CheckBox_SensibleClick();
  void AA_CheckBox_Temperature_Click();
  void AA_CheckBox_LengthAndHeight_Click();
  void AA_CheckBox_Defrosting_Click();
  void AA_RadioButton_Fan_Click(TAA_RadioButton* button);
  void JvSpinEdit_Change();
  void Timer_SpinEdit_ChangeTimer();
  void AA_DBGrid_GroupingDblClick();
  bool CheckMaxLengthChanged();
  bool PrecalculateGroup();

 private:
  // No handler of the page acts now (leaving, building, scrolling or one of its kind running).
  bool busy(bool spinOrFan) const;
  // On a calculated grouping, asks twice whether its calculation may be undone; on Yes undoes it.
  // False on No.
  bool confirmUnselect();
  void showStoredSwitches();
  void hookGroups(bool own);
  int currentBit() const;
  bool currentLineIsBusOnly() const;
  QString currentCategory() const;
  int fanSpeedOfButtons() const;
  void selectFanButton(int speed);
  // The grouping temperatures' title in the language's text, fitted to its column in the font the
  // page has where it shows (FitLabelText), the temperatures under it moved down as it grew.
  void placeTemperaturesTitle();
  QLabel* temperaturesTitle_ = nullptr;
  QString temperaturesTitleText_;
  QFont temperaturesTitleFont_;
  QSize temperaturesTitleSize_, temperaturesPanelSize_;
  QList<QPair<QWidget*, int>> underTemperaturesTitle_;  // each with its designed top
  TFormTexts texts_{QStringLiteral("TForm_Selection_Correction_Factors")};
};

extern QPointer<TForm_Selection_Correction_Factors> Form_Selection_Correction_Factors;
