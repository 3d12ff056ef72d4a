// The groupings step: the indoor-unit lines of each VRF product line put into groupings, by hand
// (lines selected in the grid, then a menu command) or automatically within the limits of the
// outdoor units. NEXT walks the chosen VRF product lines (1, 128, 1024), then the correction
// factors.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "app/ui/uForm_Ancestor.h"
#include "selection/uAutoGrouping.h"

class QLabel;
class QLineEdit;
class TEntryLineEdit;
class QMenu;
class TAA_ButtonEx;
class TAA_DBGrid;

class TForm_Selection_Groups : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection_Groups(QWidget* parent = nullptr);
  ~TForm_Selection_Groups() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  QLabel* Label1;
  QLabel* Label_TCS;
  QLabel* Image_Logo;
  TAA_ButtonEx* JvSpeedButton_Sort;
  TAA_ButtonEx* JvSpeedButton_Group;
  TAA_ButtonEx* AA_ButtonEx_Grouping_Detail;
  TAA_DBGrid* AA_DBGrid_IU_Groups;
  QMenu* PopupMenu_Sort_Selector;
  QMenu* PopupMenu_Group_Selector;
  QMenu* PopupMenu_Group;
  QTimer Timer_SetFocus;
  // Says "too many units" once after a gesture that tried to select past the unit limit.
  QTimer Timer_SelectionWarning;

  int SelectionMode = 0;
  int SelectionTcs = 0;
  bool Line1 = false, Line128 = false, Line1024 = false;
  int CurrentBit = 0;
  TAutoGroupLimits Limits;
  QString FirstSelectedCategory;
  int RememberedLine = 0;
  bool Creating = false, CheckingSelection = false, SwitchingLine = false;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;
  void GoToPreviousStep() override;

  void RebuildPage();
  void ApplyTechnology(int bit);
  void RefreshGroupsPage();
  bool CheckGroupsComplete();
  void CheckLineSelection();
  // Whether the grid's current line may join the selected lines, however it is added: lines of
  // one category, at most the unit limit of them.
  bool MayJoinSelection();
  void SelectCurrentLine();

  // Creates a grouping of the listed lines (IS_ID texts; none: the grid's selected rows) with
  // the outdoor unit, and answers its name; empty when it could not be made.
  QString CreateGroup(const QStringList& lines, const QString& outdoorUnit);
  QString MakeUniqueGroupName(const QString& wish);
  void RenameGroup(const QString& name);
  void RenameCurrentGroup();
  void AutoGroup(TAutoGroupMode mode);
  void UngroupAll();
  void NewGroupFromSelection();
  void MoveSelectionToGroup(int groupId);
  void ClearSelectionGroup();
  // Moves the lines of the current line's grouping to another category of product line 1.
  void MigrateGroupTechnology(const QString& category);
  // Fills PopupMenu_Group for the current line; false when it only selected the line.
  bool PopupMenu_GroupPopup();

 private:
  void setSortIndex(const char* name);
  // Selects the current line when it is not selected; true when it had to (the menu then stays
  // closed and the user opens it again).
  bool selectLineBeforeMenu();
  void restoreRememberedLine();
  void runByHand(int groupId, const std::function<void()>& command);
  void hookGroups(bool own);
  QStringList groupNamesInUse();
  QList<QByteArray> selectedRows();
  void installCreateHook(bool on);
};

// The small dialog that asks a grouping's new name: returns one parameter on OK (the trimmed new
// name, empty when unchanged), nothing on CANCEL.
class TForm_Rename_Group : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_Rename_Group(QWidget* parent = nullptr);
  QLineEdit* Edit_Old_Group_Name;
  TEntryLineEdit* Edit_New_Group_Name;
  void FormCreate() override;
  void AA_Button_OKClick(QObject* sender) override;
};

extern QPointer<TForm_Selection_Groups> Form_Selection_Groups;
extern QPointer<TForm_Rename_Group> Form_Rename_Group;
