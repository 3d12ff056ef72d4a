#pragma once
// The room load calculation's model of three category levels: the firm's model in the
// reference database, the user's own copy and the per-room copies in the user database,
// and the grid rows of the two load-calculation dialogs. Edits of the model dialog's grid
// are written through to the user's copy.

#include <QString>

#include <functional>
#include <memory>

#include "app/uDataModule_Ancestor.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uLoad_Calculation_Model.h"

class TDataSource;
class TField;
class TIBQuery;
class TIBUpdateSQL;
class TMemTable;

class TDataModule_Load_Calculation : public TDataModule_Ancestor {
 public:
  // One instance per dialog, owned by it.
  explicit TDataModule_Load_Calculation(QObject* owner = nullptr);
  ~TDataModule_Load_Calculation() override;

  TIBQuery* IBQuery_Ref_Calc1;
  TIBQuery* IBQuery_Ref_Calc2;
  TIBQuery* IBQuery_Ref_Calc3;
  TIBQuery* IBQuery_User_Calc1;
  TIBQuery* IBQuery_User_Calc2;
  TIBQuery* IBQuery_User_Calc3;
  TUserGenerator IBGenUser_Calc1{QStringLiteral("LOAD_CALCULATION_1_ID")};
  TUserGenerator IBGenUser_Calc2{QStringLiteral("LOAD_CALCULATION_2_ID")};
  TUserGenerator IBGenUser_Calc3{QStringLiteral("LOAD_CALCULATION_3_ID")};
  TIBQuery* IBQuery_visu;
  TMemTable* kbmMemTable_visu;
  TDataSource* DataSource_visu;
  TIBQuery* IBQuery_Room_Calc1;
  TIBQuery* IBQuery_Room_Calc2;
  TIBQuery* IBQuery_Room_Calc3;
  TIBQuery* IBQuery_Visu_Room;
  TMemTable* kbmMemTable_Visu_Room;
  TDataSource* DataSource_Visu_Room;

  // End rows of each level in the grid, not categories of the model.
  static constexpr const char* CodeEnd1 = "CodeEnd1";
  static constexpr const char* CodeEnd2 = "CodeEnd2";
  static constexpr const char* CodeEnd3 = "CodeEnd3";

  // Gives the owner dialog's grid (AA_DBGrid_Visu) its popup menu (PopupMenu_Grid_Visu) or
  // takes it away; set by the dialog.
  std::function<void(bool withPopupMenu)> SetGridPopupMenu;

  void DataModuleCreate();
  // The grid rows from the user's model (IBQuery_visu), replacing those held.
  void LoadVisuFromModel();

  // ---- the user's model (the model editor) ----
  enum class TModelEdit { Insert, Delete, MoveUp, MoveDown };
  // Copies the firm's model over the user's, all or nothing, and commits (retaining); false
  // when it failed (nothing changed, the failure logged).
  bool RestoreModelFromReference();
  // The user's model as stored in the running user transaction.
  TLoadModelTree ReadModelTree();
  // The grid rows again, First_C1 and Second_C2 marking each group's and sub-group's first row.
  void ReloadModelView();
  // An edit at a level (1 to 3) on the grid's current row, written as one piece of work: a
  // failure undoes all of it and is shown. The grid is reloaded and put back on its item.
  TLoadModelTree::TRefusal EditModel(TModelEdit edit, int level);

  // ---- a room's copy (the room load calculation) ----
  // CF_cool = (Tout - 35) x 0.03 + 1, worked out in extended precision.
  static double CoolingTemperatureFactor(double outdoorCooling);
  // CF_heat = |Tin - Tout|.
  static double HeatingTemperatureFactor(double indoorHeating, double outdoorHeating);
  void OpenRoomQueries(int roomId);
  // Replaces the room's rows by the user's model (closing rows left out); the "mcube" items
  // start with the room's volume as their measure. A row that fails ends the copy (logged).
  void InitRoomFromUserModel(int roomId, double volume);
  // The capacities of the current level-3 row of the room for the modes switched on; posted.
  void ComputeLineLoad(bool cooling, double cfCool, bool heating, double cfHeat);
  // Sets the room's capacities of a mode to 0 in the database.
  void ZeroRoomCapacities(int roomId, bool cooling, bool heating);
  // The view rows of the room with the temperature factors of the modes on; answers the totals
  // in W.
  void LoadRoomView(int roomId, bool cooling, double cfCool, bool heating, double cfHeat, double& heatTotal,
                    double& coolTotal);

  // The dialogs' insert guard of the two views: rows come only from the loads above.
  static void RefuseInsert(TDataSet* dataSet);
  void kbmMemTable_visuAfterInsert(TDataSet* dataSet);
  void kbmMemTable_visuAfterPost(TDataSet* dataSet);
  void kbmMemTable_visuAfterCancel(TDataSet* dataSet);
  void kbmMemTable_visuC1_SHORT_NAMEChange(TField* field);
  void kbmMemTable_visuC2_SHORT_NAMEChange(TField* field);
  void kbmMemTable_visuC3_SHORT_NAMEChange(TField* field);
  void kbmMemTable_visuC3_COOLING_FACTORChange(TField* field);
  void kbmMemTable_visuC3_HEATING_FACTORChange(TField* field);
  void kbmMemTable_visuC3_UNITChange(TField* field);

 private:
  TIBQuery* makeQuery(const char* name, bool user, const QString& sql);
  // Writes the edited value into the user's row of that level, located by its whole key.
  void writeThrough(int level, TField* field);

  std::unique_ptr<TIBUpdateSQL> upd1_, upd2_, upd3_, updRoom1_, updRoom2_, updRoom3_;
};
