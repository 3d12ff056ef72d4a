// The outdoor-unit chooser: the candidates of a running calculation as cards, cooling on the
// left and heating on the right; a click on a card chooses it and is the only way out.
#pragma once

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
  void PrepareDialog() override;
  void FormResize() override;
  // A click on a card of the grid: its row becomes the choice and the dialog closes.
  void DbHdrCtrlGrid_OUClick(QObject* sender);
  void DbHdrCtrlGrid_OU_HeatClick(QObject* sender);
  // Closes only with the modal result 1 (a card chosen); posts a pending edit first.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCardColumn makeColumn(bool heating);
  void choose(TDataSet* table);
  void paintCard(TDbHdrCtrlGrid* grid, QLabel* picture);
  QList<QWidget*> reacting_, silent_;
};

extern QPointer<TForm_Selection_Choose_OU> Form_Selection_Choose_OU;

// Opens the chooser modally on the two candidate tables (a new dialog each time) and lets
// pending messages run afterwards.
void ShowChooseOutdoorUnitForm(TDataSet* heating, TDataSet* cooling);
// Makes the chooser the user interface's answer to the engine's choice (once at start-up).
void RegisterOutdoorUnitChooser();
