#pragma once
// The default controls of a grouping: before the controls step, the user picks once a remote
// controller, a central control, a central-control gateway, a timer, a remote sensor and a
// fresh-air kit, each as a Yes/No switch over a list of the catalogue filtered to what fits the
// grouping and the revision. Nothing is stored here: NEXT hands the choices to the controls step
// as its parameters [1, controller, central control, gateway, timer, sensor, kit]. The page has
// no step of its own; the outdoor-unit step opens it through SelectionPageServices().RegulationPage,
// which makes it when first asked for.

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/ui/uForm_Ancestor.h"

class QLabel;
class QRadioButton;
class TAA_DBGrid;
class TAA_PanelStd;
class TControlRules;
class TDataSet;
class TDataSource;
class TFormTexts;
class TIBQuery;

class TForm_Selection_Regulation : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection_Regulation(QWidget* parent = nullptr);
  ~TForm_Selection_Regulation() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  // One Yes/No block: its label on the panel's title band, the switch panel with its two
  // buttons, and the list.
  struct TBlock {
    QLabel* Label = nullptr;
    TAA_PanelStd* Panel = nullptr;
    QRadioButton* Yes = nullptr;
    QRadioButton* No = nullptr;
    TAA_DBGrid* Grid = nullptr;
    TDataSource* Source = nullptr;
    TIBQuery* List = nullptr;  // the selection module's lookup, bound while the page is shown
    const char* CodeField = "";
    bool IsYes() const;
    // The code of the list's current row when "Yes" is chosen; empty otherwise.
    QString Chosen() const;
  };
  enum TBlockKind { Controllers, CentralControl, Gateway, Timer, Sensor, Kit, BlockCount };

  QLabel* Label_Control_Systems;
  QLabel* Label_Accessories;
  TBlock Blocks[BlockCount];
  QLabel* Label_RCS;
  QRadioButton *RadioButton_RCS_Yes, *RadioButton_RCS_No;
  TAA_DBGrid* AA_DBGrid_RCS;
  QLabel* Label_CCS;
  QRadioButton *RadioButton_CCS_Yes, *RadioButton_CCS_No;
  TAA_DBGrid* AA_DBGrid_CCS;
  QLabel* Label_CCS_Gateway;
  QRadioButton *RadioButton_CCS_Gateway_Yes, *RadioButton_CCS_Gateway_No;
  TAA_DBGrid* AA_DBGrid_CCS_Gateway;
  QLabel* Label_Timer;
  QRadioButton *RadioButton_Timer_Yes, *RadioButton_Timer_No;
  TAA_DBGrid* AA_DBGrid_Timer;
  QLabel* Label_RS;
  QRadioButton *RadioButton_RS_Yes, *RadioButton_RS_No;
  TAA_DBGrid* AA_DBGrid_RS;
  QLabel* Label_DK;
  QRadioButton *RadioButton_DK_Yes, *RadioButton_DK_No;
  TAA_DBGrid* AA_DBGrid_DK;

  // Page state, read on entry.
  int SelectionMode = 0;
  QString RevisionCentralControl, RevisionGateway;
  // The sensors and kits that the grouping's indoor-unit models name.
  QStringList SensorCodes, KitCodes;
  // Re-entry guards of the central-control and gateway blocks.
  bool CentralControlFlag = false, GatewayFlag = false;

  void FormCreate() override;
  void FormResize() override;
  void EnterForward() override;
  void EnterBackward() override;
  bool Leave(bool forward) override;
  void AfterShow() override;
  void PreviousClick(QObject* sender) override;
  void NextClick(QObject* sender) override;

  // The parameters NEXT hands to the controls step.
  QVariantList NextParameters() const;

  void LoadDefaultControls();
  void UpdateAccessoryBlock(TBlockKind kind, const QStringList& codes);
  void UpdateCentralControlBlock();
  void UpdateGatewayBlock();
  void ForceControllerChoice();
  void UpdateTimerBlock();
  void UpdateNextButton();
  void ControllerScrolled();
  void CentralControlScrolled();
  void GatewayScrolled();
  // A click on a block's "Yes" or "No".
  void SwitchClicked(TBlockKind kind, bool yes);

  void ControllerFilter(TDataSet* row, bool& accept);
  void CentralControlFilter(TDataSet* row, bool& accept);
  void GatewayFilter(TDataSet* row, bool& accept);

 private:
  void makeBlock(TBlockKind kind, const char* name, const char* label, const char* yesHint, const char* codeField,
                 const char* pictureField, const char* referenceField, const char* descriptionField);
  // Chooses "Yes" or "No" without running the click's work; the list follows.
  void setSwitch(TBlockKind kind, bool yes);
  void enableList(TBlockKind kind, bool enabled);
  // Shows (tag 0) or hides (tag 2) a block's label, switch panel and list, enabled or not.
  void showBlock(TBlockKind kind, bool shown);
  void showSwitchButtons(TBlockKind kind, bool shown);
  void updateStationBlock(TBlockKind kind);
  // Filters a list again and puts it back on the code (the first row when the code is gone).
  void refilter(TIBQuery* list, const char* codeField, const QString& code);
  // Shared filter steps of the central-control and gateway lists (fixed revision code, must-use
  // models, compatibility with the selection's lines); false when refused.
  bool stationAccepted(TDataSet* row, const QString& revisionCode);
  QString currentCode(TBlockKind kind) const;
  // The central control or gateway the page hands over: the revision's own when it has one,
  // even when the catalogue no longer lists it; else the chosen row.
  QString stationChosen(TBlockKind kind) const;
  bool lineIsBusOnly() const;
  QString lineText(const char* field) const;
  void detachLists();

  std::unique_ptr<TControlRules> rules_;
  std::unique_ptr<TFormTexts> texts_;
  // The first row of each kit code in the kit list (the list has one row per kit and unit type).
  QMap<QString, QString> kitFirstType_;
  bool attached_ = false;
};

extern QPointer<TForm_Selection_Regulation> Form_Selection_Regulation;
