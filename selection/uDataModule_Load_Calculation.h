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
  TIBQuery* IBQuery_Room_Calc1;
  TIBQuery* IBQuery_Room_Calc2;
  TIBQuery* IBQuery_Room_Calc3;
  TIBQuery* IBQuery_Visu_Room;
  TMemTable* kbmMemTable_Visu_Room;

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
