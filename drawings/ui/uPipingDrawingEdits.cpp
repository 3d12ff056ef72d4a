#include "drawings/ui/uPipingDrawingEdits.h"

#include "app/uCoreServices.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "drawings/core/uDrawingTables.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

bool ChangeCellKit(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item) {
  if (!drawing || !cell || drawing->Document().ReadOnly) return false;
  if (item.Name.startsWith("MNU_MK__") || (item.Name.startsWith("MNU_CO__") && item.Data.Bookmark == 0)) {
    const int connector = item.Data.Value.toInt();
    if (cell->Multikit == connector) return false;
    cell->Multikit = connector;
    return drawing->StoreCell(cell, false);
  }
  if (item.Data.Value.isEmpty()) return false;
  TMemTable* t = drawing->Document().Items();
  const int keep = drawing->Document().GetBookmark();
  bool changed = false;
  if (drawing->Document().GotoBookmark(cell->Data.toInt(), true, false)) {
    TField* code = t->FieldByName("DI_CODE");
    if (code->AsString() != item.Data.Value) {
      t->Edit();
      code->SetAsString(item.Data.Value);
      t->FieldByName("FI_DIRTY")->SetValue(1);
      t->Post();
      changed = true;
    }
  }
  drawing->Document().GotoBookmark(keep, true, false);
  if (changed) drawing->Document().RequestSave();
  return changed;
}

bool RunCellMenuCommand(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item) {
  if (!drawing || !cell) return false;
  TDrawingDocument& doc = drawing->Document();
  if (doc.ReadOnly || doc.IsBusy(false)) return false;
  const int data = cell->Data.toInt();
  const QString& name = item.Name;
  if (name.startsWith(QLatin1String("IDX_LBL"))) {
    TAA_Label* label = cell->GetLabel(item.Data.Value.toInt());
    if (!label) return false;
    label->Visible = !label->Visible;
    if (drawing->Sheet()) drawing->Sheet()->update();
    return drawing->StoreCell(cell, false);
  }
  std::function<TItemEdit(const TMoveSheet&)> edit;
  if (name == QLatin1String("MNU_DEL")) {
    edit = [data](const TMoveSheet& s) {
      return ItemKindOfData(s, data) == ikPipe ? DeletePipe(s, data) : InsertNewItem(s, ikQMark, data);
    };
  } else if (name == QLatin1String("MNU_STO")) {
    edit = [data](const TMoveSheet& s) { return InsertNewItem(s, ikStopper, data); };
  } else if (name.startsWith(QLatin1String("MNU_IU_")) || name.startsWith(QLatin1String("MNU_CH_"))) {
    const int source = item.Data.Number;
    edit = [source, data](const TMoveSheet& s) { return MoveItemInto(s, source, data); };
  } else if (name.startsWith(QLatin1String("MNU_PP_1_"))) {
    const int direction = item.Data.Value.toInt();
    edit = [direction, data](const TMoveSheet& s) { return InsertPipe(s, direction, data); };
  } else if (name == QLatin1String("MNU_MK_")) {
    if (!drawing->CanJoinBranch(cell, doc.MaxMultikitsBeforeBranch, doc.MaxBranches)) return false;
    edit = [data](const TMoveSheet& s) { return InsertNewItem(s, ikMultikit, data); };
  } else {
    const bool changed = ChangeCellKit(drawing, cell, item);
    if (changed) doc.RequestCalculation(0);
    return changed;
  }
  drawing->MenuCell = nullptr;
  if (doc.RunItemEdit(edit) < 0) return false;
  // The tree changed: every cell is built again from the rows.
  drawing->BuildPipingCells();
  if (drawing->DrawingManager()) drawing->DrawingManager()->BringLabelsToFront();
  doc.CheckBranchRules();
  return true;
}
