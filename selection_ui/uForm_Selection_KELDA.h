#pragma once
// The combinations of a packaged product line: the user picks an outdoor unit, one of its
// combinations, the indoor unit and room of each position and optional heat exchangers. The
// tables belong to the selection data; the dialog binds, filters and checks them. Its result is
// the outdoor unit of the combination shown last (also after Cancel, which the caller ignores).

#include <QPointer>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uForm_Ancestor_Popup.h"

class QLabel;
class QRadioButton;
class QTimer;
class TAA_ButtonEx;
class TAA_DBGrid;
class TAA_DBLookupComboBox;
class TDataSet;
class TMemTable;

// The hint about the room column.
class TForm_Selection_KELDA_Legend : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Selection_KELDA_Legend(QWidget* owner = nullptr);
  QLabel* lbl_Control1Max;
};

class TForm_Selection_KELDA : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  // Parameter 1: the technology bit (4 when missing or not positive); parameter 0 is not used.
  // Result 0: the outdoor unit (text).
  explicit TForm_Selection_KELDA(QWidget* parent = nullptr);
  ~TForm_Selection_KELDA() override;

  QLabel* Label_SelectOU;
  TAA_DBLookupComboBox* AA_DBLkpCB_OU;
  QRadioButton* AA_RadioButton_MULTI;
  QRadioButton* AA_RadioButton_MONO;
  QLabel* Label_SelectComb;
  TAA_DBGrid* AA_DBGrid_Combination;
  QLabel* Label_SelectIU;
  TAA_DBGrid* AA_DBGrid_Combination_Detail;
  QLabel* Label_HE;
  TAA_DBGrid* AA_DBGrid_Combination_HeatExchanger;
  TAA_ButtonEx* AA_ButtonEx_Legend;
  QTimer* Timer_SetFocus;
  QPointer<TForm_Selection_KELDA_Legend> Legend;

  int Bit = 4;
  QString OutdoorType = QStringLiteral("VUQ");
  QString OutdoorUnit;     // the combination's, written at each detail build
  QString ChosenOutdoorUnit;  // the outdoor-unit box's filter
  bool Building = false;
  bool LegendShown = false;

  QWidget* box() const;
  void FormCreate() override;
  void PrepareDialog() override;
  void AA_Button_OKClick(QObject* sender) override;
  void ShowCombinationDetail();
  void FilterOutdoorUnitList(TDataSet* dataSet, bool& accept);
  void FilterMultiCombinations(const QString& outdoorUnit);
  void SetMultiOutdoorType(const QString& type);
  void AA_DBLkpCB_OUClick();
  void AA_DBLkpCB_OUAA_OnClear();
  void AA_ButtonEx_LegendClick();
  void Timer_SetFocusTimer();

 protected:
  void done(int result) override;

 private:
  void filterCombination(TDataSet* dataSet, bool& accept);
  void giveBack();
  TMemTable* table() const;
  bool givenBack_ = false;
};

extern QPointer<TForm_Selection_KELDA> Form_Selection_KELDA;
