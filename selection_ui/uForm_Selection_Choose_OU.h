// The outdoor-unit chooser: the candidates of a running calculation as cards, cooling on the
// left and heating on the right. A click marks a card, OK (or a double click on a card) confirms
// it; CANCEL, Escape or the close button leave without a choice, and the calculation ends
// without a result.
#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include "app/ui/uForm_Ancestor.h"

class QLabel;
class TAA_DBEdit;
class TDataSet;
class TDataSource;
class TDbHdrCtrlGrid;

class TForm_Selection_Choose_OU : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_Selection_Choose_OU(QWidget* parent = nullptr);
  ~TForm_Selection_Choose_OU() override;

  // One card column: its grid, data source and the controls the layout changes.
  struct TCardColumn {
    TDbHdrCtrlGrid* Grid = nullptr;
    TDataSource* Source = nullptr;
    TAA_DBEdit* Reference = nullptr;
    QLabel* Picture = nullptr;
    QLabel* MaxCaption = nullptr;
    TAA_DBEdit* MaxValue = nullptr;
    QLabel* MaxUnit = nullptr;
  };

  QLabel* Label_COU = nullptr;
  QLabel* Label_HOU = nullptr;
  TDbHdrCtrlGrid* DbHdrCtrlGrid_OU = nullptr;
  TDbHdrCtrlGrid* DbHdrCtrlGrid_OU_Heat = nullptr;
  TDataSource* DataSource_Cooling_OU = nullptr;
  TDataSource* DataSource_Heating_OU = nullptr;
  TAA_DBEdit* AA_DBEdit_OU_Code = nullptr;
  TAA_DBEdit* AA_DBEdit_OU_Code_Heat = nullptr;
  QLabel* Image_OU = nullptr;
  QLabel* Image_OU_Heat = nullptr;
  QLabel* Label_Max_Heating_Capacity = nullptr;
  TAA_DBEdit* AA_DBEdit_Max_Heating_Capacity = nullptr;
  QLabel* Label_Max_Heating_Capacity_kw = nullptr;
  QLabel* Label_Max_Cooling_Capacity = nullptr;
  TAA_DBEdit* AA_DBEdit_Max_Cooling_Capacity = nullptr;
  QLabel* Label_Max_Cooling_Capacity_kw = nullptr;

  TDataSet* HeatingTable = nullptr;
  TDataSet* CoolingTable = nullptr;

  void FormCreate() override;
  void SetRequiredFieldsMissing(QObject* sender, bool missing) override;
  void PrepareDialog() override;
  void FormResize() override;
  // A click on a card of the grid: its row becomes the marked card, which OK confirms.
  void DbHdrCtrlGrid_OUClick(QObject* sender);
  void DbHdrCtrlGrid_OU_HeatClick(QObject* sender);
  // The marked card: its table (none until a card is clicked) and its outdoor unit's code.
  TDataSet* ChosenTable() const { return chosenTable_; }
  QString ChosenCode() const { return chosenCode_; }
  // OK: the marked card's row gets IS_SELECTED = 1 and the dialog closes.
  void AA_Button_OKClick(QObject* sender) override;
  // OK closes only with a marked card, whose row is posted; any other result leaves every row
  // unmarked.
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCardColumn makeColumn(bool heating);
  void mark(TDataSet* table);
  TDataSet* chosenTable_ = nullptr;
  QString chosenCode_;
  void paintCard(TDbHdrCtrlGrid* grid, QLabel* picture);
  QList<QWidget*> reacting_, silent_;
  // The last press on a card's text or picture: a press at its place within the double-click
  // time is the double click's second. A card that was not current takes the first press through
  // its grid and the second on its own control, which the window system then pairs with nothing.
  QElapsedTimer lastPress_;
  QPoint lastPressAt_;
};

extern QPointer<TForm_Selection_Choose_OU> Form_Selection_Choose_OU;

// Opens the chooser modally on the two candidate tables (a new dialog each time) and lets
// pending messages run afterwards.
void ShowChooseOutdoorUnitForm(TDataSet* heating, TDataSet* cooling);
// Makes the chooser the user interface's answer to the engine's choice (once at start-up).
void RegisterOutdoorUnitChooser();
