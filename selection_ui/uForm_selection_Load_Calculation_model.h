#pragma once
// The user's load-calculation model in one grid: items renamed, their factors and units
// changed, items inserted, deleted and moved at the level of the current column, and the whole
// model restored from the firm's. Cancel undoes what the dialog wrote since it opened.

#include <QPointer>

#include <memory>

#include "app/ui/uForm_Ancestor.h"

class QAction;
class QMenu;
class TAA_DBGrid;
class TAA_ButtonEx;
class TDataModule_Load_Calculation;
class TIBSavepointScope;

class TForm_selection_Load_Calculation_model : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_selection_Load_Calculation_model(QWidget* parent = nullptr);
  ~TForm_selection_Load_Calculation_model() override;

  TAA_DBGrid* AA_DBGrid_Visu;
  QMenu* PopupMenu_Grid_Visu;
  QAction* pmInsert;
  QAction* mmDelete;
  TAA_ButtonEx* AA_ButtonEx_Up;
  TAA_ButtonEx* AA_ButtonEx_Down;
  TAA_ButtonEx* AA_Button_Restore_From_Veltora_Model;
  std::unique_ptr<TDataModule_Load_Calculation> DataModule;

  void FormCreate() override;
  void PrepareDialog() override;
  void FormResize() override;
  void AA_Button_OKClick(QObject* sender) override;
  void AA_Button_CancelClick(QObject* sender) override;
  void pmInsertClick();
  void mmDeleteClick();
  void MoveUp();
  void MoveDown();
  void AA_Button_Restore_From_Veltora_ModelClick();
  // The level of the grid's current column: 1, 2, 3, or 0 for the other columns.
  int CurrentLevel() const;

 protected:
  // Enter does not close this dialog; Escape is CANCEL.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void edit(int kind);
  std::unique_ptr<TIBSavepointScope> savepoint_;
};

extern QPointer<TForm_selection_Load_Calculation_model> Form_selection_Load_Calculation_model;
