#pragma once
// The controls step, the last page of the selection: the current grouping's lines in one grid,
// each with its remote controller and group, central-control flag, timer, sensor, kit, panel,
// receiver and options, and above the grid the revision's central control, gateway, optional
// central control, timer and screen with the device counts. The rules live in TControlRules;
// the page binds them to the grid and the upper panel, stores every posted line, and checks
// the grouping before it is left.

#include <QPointer>
#include <QTimer>

#include <QPixmap>

#include <deque>
#include <functional>
#include <memory>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uForm_Ancestor_Popup.h"

class QLabel;
class QSpinBox;
class TAA_ButtonEx;
class TAA_DBGrid;
class TColumn;
class TControlRules;
class TDataSet;
class TForm_Selection_Regulation_2_Legend;
class TImage;

class TForm_Selection_Regulation_2 : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection_Regulation_2(QWidget* parent = nullptr);
  ~TForm_Selection_Regulation_2() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TAA_DBGrid* AA_DBGrid_Regulation;
  TAA_ButtonEx* AA_Button_Next_Grouping;
  QLabel* Label_TCS;
  QLabel* Image_Logo;
  // Central control.
  QLabel* Label_CCS;
  QLabel* Label_No_CCS;
  QLabel* Label_CCS_Code;
  TImage* Image_CCS;
  TAA_ButtonEx* AA_ButtonEx_Change_CCS;
  TAA_ButtonEx* AA_ButtonEx_Delete_CCS;
  // Central-control gateway.
  QLabel* Label_No_CCS_Gateway;
  QLabel* Label_CCS_Gateway_Code;
  TImage* Image_CCS_Gateway;
  TAA_ButtonEx* AA_ButtonEx_Change_CCS_Gateway;
  TAA_ButtonEx* AA_ButtonEx_Delete_CCS_Gateway;
  QLabel* Label_Nb_Gateway;
  QLabel* Label_Nb_Gateway_R;
  QSpinBox* JvSpinEdit_Nb_Gateway;
  // Optional central control.
  QLabel* Label_SMSGATEWAY;
  QLabel* Label_GAVITSMS_Ref;
  QLabel* Label_No_GavitSMS;
  TImage* Image_GavitSMS;
  TAA_ButtonEx* AA_ButtonEx_Change_GavitSMS;
  TAA_ButtonEx* AA_ButtonEx_Delete_GavitSMS;
  // Timer and screen on the central control.
  QLabel* Label_CCS_Timer;
  QLabel* Label_No_Timer;
  QLabel* Label_CCS_TI_REF;
  TImage* Image_CCS_Timer;
  TAA_ButtonEx* AA_ButtonEx_Change_Timer_CCS;
  TAA_ButtonEx* AA_ButtonEx_Delete_Timer_On_CCS;
  QLabel* Label_No_Screen;
  QLabel* Label_CCS_SC_REF;
  TImage* Image_CCS_Screen;
  TAA_ButtonEx* AA_ButtonEx_Change_Screen_CCS;
  TAA_ButtonEx* AA_ButtonEx_Delete_Screen_CCS;
  // The counts that size the central controls: a caption and its value each.
  QLabel *Label_Nb_IU, *Label_Nb_IU_R, *Label_Nb_OU, *Label_Nb_OU_R, *Label_Nb_RCS_Gr, *Label_Nb_RCS_Gr_R;
  QLabel *Label_Nb_CSS, *Label_Nb_CSS_R, *Label_NB_PCB, *Label_NB_PCB_R;
  TAA_ButtonEx* AA_ButtonEx_Detail;
  TAA_ButtonEx* AA_ButtonEx_Legend;
  QTimer Timer_SetFocus, Timer_PostCCS, Timer_Post;
  QPointer<TForm_Selection_Regulation_2_Legend> Legend;

  // 1: apply the defaults carried by the parameters; anything else shows the controls.
  int Mode = 0;
  // The rules of the lines and of the upper panel (page choices, guards, hooks).
  std::unique_ptr<TControlRules> Rules;
  // The error of the last failed grouping check (0 after a good one).
  int LastControlsError = 0;

  void FormCreate() override;
  void FormResize() override;
  void EnterForward() override;
  void EnterBackward() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;

  void LoadControlsPage();
  void ApplyEntryParameters();
  void RefreshControlsPanel();
  // The upper panel as the rules last described it.
  void ShowPanel();
  // True when the page may go on; false when it stays or another page was opened.
  bool FinishGroupingControls(bool fromNextGroupingButton);
  // 0 good; 1 a line with neither group nor central control; 2 two groups on the line of bit
  // 16; 3 a heat-exchanger unit without a group.
  int CheckGroupingControls();
  void ShowControlsError(int error);
  // After every post of a line: the line into its stored row and drawing items.
  void StoreLineControls(TDataSet* lines);
  void NextGroupingClick();
  void LegendClick();
  // The buttons of the upper panel: kind 1 central control, 2 gateway, 3 optional central
  // control, 4 timer, 5 screen.
  void ChangeClick(int kind);
  void DeleteClick(int kind);

 private:
  void skinIconButton(TAA_ButtonEx* button, int skin);
  void dropDown(TColumn* column);
  void unhook();
  QWidget* panelAnchor(int anchor) const;
  bool hooked_ = false;
  // The icons cut from the skin's pictures (the buttons keep pointers to them).
  std::deque<QPixmap> icons_;
};

extern QPointer<TForm_Selection_Regulation_2> Form_Selection_Regulation_2;

// The abbreviations of the column titles, beside the main window's bottom right corner.
class TForm_Selection_Regulation_2_Legend : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Selection_Regulation_2_Legend(QWidget* owner = nullptr);
  QLabel* Label_Lines;
  int InitPopup(QObject* owner) override;
};

// Registers the controls step and the default-controls page (their steps and their place in
// start-up), and sets the outdoor-unit step's SelectionPageServices().RegulationPage; later calls do nothing.
void RegisterControlsStepPage();
