#pragma once
// The indoor-unit step: the rooms and indoor-unit lines of the selection, one product line at a
// time, in one data grid; NEXT and PREVIOUS walk the chosen product lines before leaving the
// step. Also the grid's column layout (shared with the groupings and correction-factors steps),
// its cell checks and the product-line tip window.

#include <QPointer>
#include <QTimer>

#include <functional>

#include "app/ui/uForm_Ancestor.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class TAA_DBGrid;
class TColumn;
class TDataModule_Selection;
class TField;

// The product lines in the order the step walks them.
const std::vector<int>& ProductLineLoop();
bool IsVrfLine(int bit);

// Loads are stored in kW and shown in W.
QString LoadToText(const QVariant& kilowatts);
// An entered text in W with the user's separators (TypedNumber, which refuses a text that is no
// number or reads two ways) cut to whole watts, in kW; blank or 0 gives null.
QVariant LoadFromText(const QString& watts);
// The same for a load field: a text that is not a number, too large or too small for one, or
// less than a watt is refused with the field's message instead of stored as null.
QVariant CheckedLoadFromText(TField* field, const QString& watts);
// The unit of the new range closest to `code`: candidates model-size-suffix up to its first
// "H", then up to its first "X", then model-size; the first that `offered` finds (as a prefix)
// is the answer; empty when none.
QString ClosestUnitCode(const QString& code, const std::function<QString(const QString& prefix)>& offered);
// A room's load (kW) spread over its units, times a factor, to 3 decimals (as "#0.000" shows it).
double RoomLoadShare(double roomKw, int units, double factor = 1.0);

class TForm_Selection : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection(QWidget* parent = nullptr);
  ~TForm_Selection() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  QLabel* Image_Logo = nullptr;
  QLabel* Label_TCS = nullptr;
  QFrame* Panel_Sum = nullptr;
  QLabel* Label_Total_Number_Of_IU = nullptr;
  QFrame* Panel_Total_HP = nullptr;
  QLabel* Label_Total_IU_Power = nullptr;
  QLabel* Label_PowerUnit = nullptr;
  TAA_DBGrid* AA_DBGrid_IU_Selection = nullptr;
  QMenu* PopupMenu_Grid = nullptr;
  QAction* pm_Add_Room = nullptr;
  QAction* pm_Combination_Selection = nullptr;
  QAction* pm_Load_Calculation = nullptr;
  QAction* pm_Delete_Line = nullptr;
  QAction* pm_Separator1 = nullptr;
  QAction* pm_Separator2 = nullptr;
  QAction* pm_Extra = nullptr;  // the item built at the last popup (migration or rename)
  QTimer Timer_SetFocus;
  QTimer Timer_Event_Change_IS_IU_CODE;

  int LoadedTechnology = 0;
  int Mode = 0;
  int ChosenBits = 0;
  bool ListOpen = false, ColEnterRunning = false, CombinationsOpen = false;
  QMap<int, bool> LeavingLine;
  QMap<int, bool> EmptyLine;
  bool UnitCountRunning = false;
  // While a migration runs: carry the lines' units and change-over boxes over to the new range.
  bool MigrateCarry = false;
  // The line that was current when the combinations dialog was opened.
  int CombinationLineId = 0;
  QString CombinationCaption, DeleteCaption;

  void FormCreate() override;
  void EnterForward() override;
  void EnterBackward() override;
  bool Save(bool forward) override;
  bool Leave(bool forward) override;
  void NextClick(QObject* sender) override;
  void PreviousClick(QObject* sender) override;
  void FormResize() override;

  void LoadTechnologyStep(bool reload);
  void SwitchTechnology(int bit);
  void UpdateNextButton(int mode);
  void AddRoom(int bit);
  void ChangeUnitCount(TField* field);
  void DeleteLine();
  void OpenCombinationsDialog(bool requireColumn);
  // The menu's "Room simple load calculation": asks about the room's calculated groupings first.
  void LoadCalculationClick();
  void OpenLoadCalculation();
  void MigrateRange(const QString& targetCategory);
  void PopupMenu_GridPopup();
  void RefreshGrid();
  void ShowTotals();
  bool IsBusy() const;
  // The first chosen line after (direction 1) or before (-1) the bit in the loop; 0 when none.
  int NeighbourLine(int bit, int direction) const;
  bool Chosen(int bit) const { return ChosenBits & bit; }

  // Lays the grid's columns out for the current product line and the mode; `groupingsGrid` for
  // the groupings step's grid.
  static void ConfigureColumns(TAA_DBGrid* grid, int mode, bool groupingsGrid = false);
  // The title of a capacity column for a product line: its maximum or its nominal capacity (empty
  // for another column).
  static QString CapacityTitle(const QString& field, int bit);

  // Cell hooks.
  void IS_IU_TYPEChange(TField* field);
  void IS_IU_CODEChange(TField* field);
  void ApplyUnitCodeChange();
  void IS_TECHNOLOGY_CATEGORYChange(TField* field);
  void LoadChange(TField* field);
  void RoomNameChange(TField* field);
  void RoomFloorChange(TField* field);
  void UpdateLoadColumns();
  // The change-over-box columns are read-only while the current line is offered no box.
  void UpdateChBoxColumns();
  bool CheckControlsCompatibility();
  void ColEnter(TColumn* column);
  void DropDown(TColumn* column);
  void ChBoxGroupChange(TField* field);
  void ChBoxCodeChange(TField* field);
  // Fits the box of each change-over-box group again to the lines that still carry it.
  void RecheckChBoxGroups(const QStringList& groups);
  void KeyDown(int& key, Qt::KeyboardModifiers shift);

 private:
  // The caption of the page's state: with "BY LOAD" or "BY REFERENCE" for one product line.
  QString stateCaption();
  QString baseCaption_;  // "SELECTION" in the language in use
  void takeOverEvents();
  void giveBackEvents();
  void copyRoomValue(const char* fieldName, const QVariant& value);
  QString roomResetText() const;
  void reloadSelection(int lineId);
  void adjustChBoxAfterRangeChange(const QString& category);
  // Fits the current line's box group again when its box no longer suits it.
  void recheckLineChBoxGroup();
  TDataModule_Selection* dm() const;
  QVariant previousValue(const char* field) const;
  // The values of the current line as they were when the line was entered.
  QMap<QString, QVariant> lineBefore_;
  int lineBeforeId_ = -1;
  bool guardType_ = false, guardCode_ = false, guardRange_ = false, guardLoad_ = false, guardRoom_ = false;
  QString pendingCodeBefore_, pendingPowerBefore_;
  bool pendingCodeWasEmpty_ = false, pendingCodeEditing_ = false;
};
extern QPointer<TForm_Selection> Form_Selection;

// The tip window that names the product line shown: borderless, on top, centred on the main
// window, closes by itself after 5 s or on a click.
class TForm_TC_Info : public QWidget {
  Q_OBJECT
 public:
  TForm_TC_Info();
  QLabel* Image_Logo = nullptr;
  QLabel* Label_TC_Info = nullptr;
  QTimer TimerShow, TimerClose;
  int Bit = 0;
  void TimerShowTimer();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
extern QPointer<TForm_TC_Info> Form_TC_Info;
void ShowTechnologyTip(int bit);
void CloseTechnologyTip();

