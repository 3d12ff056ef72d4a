#pragma once
// The room's simple load calculation: for each item of the room's copy of the user's model a
// measure times the item's cooling and heating factors times a temperature factor, summed over
// the room. The totals go back to the caller in kW. Cancel undoes what the dialog wrote since it
// opened; the caller's earlier work stays.

#include <QPointer>

#include <memory>

#include "app/ui/uForm_Ancestor.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QTimer;
class TAA_DBGrid;
class TAA_ButtonEx;
class TDataModule_Load_Calculation;
class TField;
class TIBSavepointScope;

// The totals the dialog hands back (kW), read by the caller after OK.
struct TRoomLoadTotals {
  double HeatingKw = 0;
  double CoolingKw = 0;
};
Q_DECLARE_METATYPE(TRoomLoadTotals)

class TForm_selection_Load_Calculation : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  // Parameter 0: the room's RO_ID. Result 0 (after OK): the TRoomLoadTotals.
  explicit TForm_selection_Load_Calculation(QWidget* parent = nullptr);
  ~TForm_selection_Load_Calculation() override;

  QCheckBox* CheckBox_Cooling;
  QSpinBox* JvSpinEdit_Cooling_Indoor;
  QSpinBox* JvSpinEdit_Cooling_Outdoor;
  QCheckBox* CheckBox_Heating;
  QSpinBox* JvSpinEdit_Heating_Indoor;
  QSpinBox* JvSpinEdit_Heating_Outdoor;
  QLabel* Label_Disclaimer;
  TAA_ButtonEx* AA_Button_Restore_From_Model;
  TAA_ButtonEx* AA_Button_Edit_Model;
  TAA_DBGrid* AA_DBGrid_Visu_Room;
  QLabel* Label_ECC;
  QLabel* Label_Tot_Cool;
  QLabel* Label_EHC;
  QLabel* Label_Tot_Heat;
  QTimer* Timer_Calc_Load;
  std::unique_ptr<TDataModule_Load_Calculation> DataModule;

  int RoomId = 0;
  double RoomVolume = 0;
  TRoomLoadTotals Totals;
  bool Loading = false;

  void FormCreate() override;
  void PrepareDialog() override;
  void FormResize() override;
  void AA_Button_OKClick(QObject* sender) override;
  void AA_Button_CancelClick(QObject* sender) override;
  void CheckBox_CoolingClick();
  void CheckBox_HeatingClick();
  void JvSpinEdit_Change(QSpinBox* sender);
  void Timer_Calc_LoadTimer();
  void AA_Button_Edit_ModelClick();
  void AA_Button_Restore_From_ModelClick();

  void InitTemperatureRanges();
  void RefreshRoomView();
  void ComputeLineLoad();
  void RecalculateAll();
  void SurfaceChange(TField* field);
  void CoolingFactorChange(TField* field);
  void HeatingFactorChange(TField* field);

  double CoolingFactor() const;
  double HeatingFactor() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void readRoomVolume();
  void editedItem(TField* field);
  void setTemperature(QSpinBox* box, int value);
  // A new savepoint when the user transaction ended since this dialog's was set.
  void renewLostSavepoint();
  std::unique_ptr<TIBSavepointScope> savepoint_;
  bool tying_ = false;
};

extern QPointer<TForm_selection_Load_Calculation> Form_selection_Load_Calculation;
