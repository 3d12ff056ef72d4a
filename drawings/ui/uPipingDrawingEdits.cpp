#include "drawings/ui/uPipingDrawingEdits.h"

#include "app/uCoreServices.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "drawings/core/uDrawingTables.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {
QPoint step(int direction) {
  switch (direction) {
    case 1: return {0, -1};
    case 2: return {1, 0};
    case 3: return {0, 1};
    case 4: return {-1, 0};
  }
  return {0, 0};
}

int rowId(TDrawingObject* drawing, TAA_CellObject* cell) {
  TMemTable* t = drawing->Document().Items();
  const int keep = drawing->Document().GetBookmark();
  int id = 0;
  if (drawing->Document().GotoBookmark(cell->Data.toInt(), true, false)) id = t->FieldByName("DI_ID")->AsInteger();
  drawing->Document().GotoBookmark(keep, true, false);
  return id;
}
}  // namespace

TAA_CellObject* AddPipeFromCell(TDrawingObject* drawing, int direction, TAA_CellObject* cell) {
  if (!drawing || !cell || drawing->Document().ReadOnly || !drawing->DrawingManager()) return nullptr;
  if (!drawing->CanAddPipeFromCell(direction, cell)) {
    CoreServices().ShowError(UiGetText("_MsgErr1010"));
    return nullptr;
  }
  const int parentId = rowId(drawing, cell);
  const int bookmark = drawing->Document().AppendItem(ikPipe, 2);
  if (bookmark == 0 || parentId == 0) return nullptr;
  TAA_CellObject* pipe = drawing->DrawingManager()->NewCell(bookmark);
  const QPoint s = step(direction);
  pipe->SetGridX(cell->GridX() + s.x());
  pipe->SetGridY(cell->GridY() + s.y());
  pipe->SetInputPipe(quint8(OppositeDirection(direction)));
  pipe->Tag = parentId;
  pipe->SetContainerKind(2);
  cell->SetOutputPipes(cell->OutputPipes() | PipeBit(direction));
  drawing->StoreCell(cell, false);
  drawing->StoreCell(pipe, false);
  drawing->Document().CheckBranchRules();
  return pipe;
}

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
