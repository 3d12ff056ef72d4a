/*
 * Turns a choice from a cell's context menu into a change of the drawing. The prefix of the item's
 * name picks the branch. Most branches only prepare an edit of the item tree, which the document
 * runs at the common end of the function, and the cells are then built again from the rows. Label
 * toggles and press-fitted choices change the clicked cell itself and store it, without that
 * rebuild. A read-only document refuses both kinds.
 */
#include "drawings/ui/uPipingDrawingEdits.h"

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "drawings/core/uDrawingGroupingSource.h"
#include "drawings/core/uDrawingTables.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

// MNU_CO__ items have two meanings: with a zero bookmark they choose a connector here, otherwise
// RunCellMenuCommand treats them as a header model and never passes them on.
bool ChangeCellKit(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item) {
  if (!drawing || !cell || drawing->Document().ReadOnly) return false;
  const bool kit = item.Name.startsWith(QLatin1String("MNU_MK__"));
  const bool header = item.Name.startsWith(QLatin1String("MNU_CO__")) && item.Data.Bookmark == 0;
  if (!kit && !header) return false;
  if (header) {
    // A header of five outputs or more has no press-fitted piece of its own.
    TDrawingDocument& doc = drawing->Document();
    TMemTable* headers = DataModule_Reference ? DataModule_Reference->kbmMemTable_Header : nullptr;
    QString code;
    {
      // The keeper lives only for this look-up in the shared item table. When the bookmark names
      // no row, code stays empty and the header is searched with that.
      TBookmarkKeeper keep(doc.Items());
      if (doc.GotoBookmark(cell->Data.toInt(), true, false))
        code = doc.Items()->FieldByName(QStringLiteral("DI_CODE"))->AsString();
    }
    if (!headers || !headers->Active() || !headers->Locate(QStringLiteral("MK_CODE"), code)) return false;
    if (headers->FieldByName(QStringLiteral("MK_NUMBER_OF_OUT_PIPE"))->AsInteger() >= 5) {
      CoreServices().ShowWarning(LoktubeNotSupportedText());
      return false;
    }
  }
  const int connector = item.Data.Value.toInt();
  // Choosing the connector already in place counts as no change, so nothing is stored and the
  // caller requests no calculation.
  if (cell->Multikit == connector) return false;
  cell->Multikit = connector;
  return drawing->StoreCell(cell, false);
}

namespace {
// The tree changed: every cell is built again from the rows.
void rebuildCells(TDrawingObject* drawing) {
  drawing->BuildPipingCells();
  if (drawing->DrawingManager()) drawing->DrawingManager()->BringLabelsToFront();
  drawing->Document().CheckBranchRules();
}
}  // namespace

// The order of the branches matters where prefixes meet: MNU_CO__ with a bookmark is taken before
// the last branch hands the rest to ChangeCellKit, which refuses names it doesn't know.
bool RunCellMenuCommand(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item) {
  if (!drawing || !cell) return false;
  TDrawingDocument& doc = drawing->Document();
  if (doc.ReadOnly || doc.IsBusy(false)) return false;
  // The edits capture this number and not the cell, because the cells are built again after the
  // edit.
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
    // Only a pipe is deleted. On an item of another type an ikQMark item is inserted instead.
    edit = [data](const TMoveSheet& s) {
      return GetCellItemType(s, data) == ikPipe ? DeletePipe(s, data) : InsertItem(s, ikQMark, data);
    };
  } else if (name == QLatin1String("MNU_STO")) {
    edit = [data](const TMoveSheet& s) { return InsertItem(s, ikStopper, data); };
  } else if (name.startsWith(QLatin1String("MNU_IU_")) || name.startsWith(QLatin1String("MNU_CH_"))) {
    const int source = item.Data.Number;
    edit = [source, data](const TMoveSheet& s) { return MoveItemInto(s, source, data); };
  } else if (name.startsWith(QLatin1String("MNU_PP_1_"))) {
    const int direction = item.Data.Value.toInt();
    edit = [direction, data](const TMoveSheet& s) { return InsertPipe(s, direction, data); };
  } else if (name.startsWith(QLatin1String("MNU_VIU_")) && name.indexOf(QLatin1Char('_'), 8) > 0) {
    // A planned unit of that horse power and type: the selection's model of the type.
    const double hp = item.Data.Value.toInt() / 100.0;
    // The search starts at 8, just past "MNU_VIU_", so "MNU_VIU_250_AB" finds the underscore at 11
    // and gives the type "AB".
    const QString type = name.mid(name.indexOf(QLatin1Char('_'), 8) + 1);
    QString unitCode;
    for (const TPlannedUnitModel& m : DrawingGroupingSource::PlannedUnitModels(doc.TechnologyCategory, hp))
      if (m.TypeCode == type) unitCode = m.UnitCode;
    if (unitCode.isEmpty()) return false;
    const QString power = QString::number(hp);
    const QVariantMap columns{
        {QStringLiteral("DI_CODE"), unitCode},
        {QStringLiteral("DI_REFERENCE"), power},
        {QStringLiteral("DI_DESCRIPTION"), DrawingText("_Text_Virtual_IU", "Planned extension") + QStringLiteral(" : ") +
                                               unitCode.section(QLatin1Char('-'), 0, 0) + QLatin1Char('-') + power}};
    // The columns are filled in only after a successful insert, under the item that the insert
    // reports as its result.
    edit = [data, columns](const TMoveSheet& s) {
      TItemEdit e = InsertItem(s, ikVirtualIU, data);
      if (e.Error.isEmpty()) e.Columns.insert(e.Result, columns);
      return e;
    };
  } else if (name == QLatin1String("MNU_MK_")) {
    if (!drawing->CanJoinBranch(cell, doc.MaxMultikitsBeforeBranch, doc.MaxBranches)) return false;
    edit = [data](const TMoveSheet& s) { return InsertItem(s, ikMultikit, data); };
  } else if (name.startsWith(QLatin1String("MNU_CO__")) && item.Data.Bookmark != 0) {
    // A header model: a chain of that many headers in the cell's place.
    TMemTable* headers = DataModule_Reference ? DataModule_Reference->kbmMemTable_Header : nullptr;
    // Locate must succeed before anything is read: the output count and the reference below come
    // from the row it stops on.
    if (!doc.UseHeaders || !headers || !headers->Active() ||
        !headers->Locate(QStringLiteral("MK_CODE"), item.Data.Value))
      return false;
    const int outputs = headers->FieldByName(QStringLiteral("MK_NUMBER_OF_OUT_PIPE"))->AsInteger();
    QVariantMap columns{{QStringLiteral("DI_CODE"), item.Data.Value},
                        {QStringLiteral("DI_REFERENCE"), headers->FieldByName(QStringLiteral("MK_REFERENCE"))->AsString()}};
    // A header of five outputs or more has no press-fitted piece of its own.
    const bool noLoktube = doc.PressFitted && outputs >= 5;
    if (noLoktube) columns.insert(QStringLiteral("DI_MULTIKIT"), 1);
    if (!drawing->CanJoinBranch(cell, doc.MaxMultikitsBeforeBranch, doc.MaxBranches)) return false;
    // The remembered menu cell is dropped before the rebuild replaces the cells; from here on the
    // clicked cell is not touched.
    drawing->MenuCell = nullptr;
    if (doc.RunItemEdit([=](const TMoveSheet& s) { return InsertHeader(s, data, outputs, columns); }) < 0) return false;
    rebuildCells(drawing);
    // Here the header is inserted and the warning follows, whereas ChangeCellKit warns and
    // refuses.
    if (noLoktube) CoreServices().ShowWarning(LoktubeNotSupportedText());
    return true;
  } else {
    const bool changed = ChangeCellKit(drawing, cell, item);
    if (changed) doc.RequestCalculation(false);
    return changed;
  }
  drawing->MenuCell = nullptr;
  // A negative result means the edit failed, and the present cells are then left as they are.
  if (doc.RunItemEdit(edit) < 0) return false;
  rebuildCells(drawing);
  return true;
}
