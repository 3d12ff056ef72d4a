// The document's side of the moves: a copy of its items for the tree rules (uPipingMoves.h),
// and the rows written back when a move keeps every rule.
#include <QHash>
#include <QScopeGuard>

#include "Comp/AA_Fonctions.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uQ.h"
#include "app/uDataModule_Reference.h"
#include "app/uGlobalLock.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransactionScope.h"

namespace {

// An indoor unit's horse power from the capacity of its model code, in ten-thousandths.
qint64 unitHorsepower(const QString& code) {
  QString prefix, capacity, rest;
  SplitModelCode(code, prefix, capacity, rest);
  // A capacity read as 2.5 becomes 25000, a whole number that can be added and compared without
  // floating-point error.
  return RoundHalfEven(StrToFloatDotComma(capacity, true) * 10000);
}

// A planned unit's horse power (its DI_REFERENCE, "2.5"), in ten-thousandths.
qint64 virtualHorsepower(const QString& reference) { return RoundHalfEven(StrToFloatDotComma(reference.trimmed(), true) * 10000); }

// The table must already stand on the item's row. Only the place, target, parent and pipes are
// written; the rest of DI_DATAS survives because the cell is parsed, changed and built again.
// FI_DIRTY marks the row for the next save.
void writeItem(TMemTable* t, const TMoveItem& item) {
  t->Edit();
  t->FieldByName("FI_DIRTY")->SetValue(1);
  t->FieldByName("DI_X")->SetValue(item.X);
  t->FieldByName("DI_Y")->SetValue(item.Y);
  t->FieldByName("DI_TARGET")->SetValue(item.Target);
  // A parent below 1 means no parent and is stored as null, which MoveSheet reads back as 0.
  t->FieldByName("DI_PARENT")->SetValue(item.Parent >= 1 ? QVariant(item.Parent) : QVariant());
  TDiDataCell text;
  try {
    text.ParseText(t->FieldByName("DI_DATAS")->AsString());
  } catch (const EConvertError&) {
    // Damaged pipes: the move's pipes replace them.
  }
  // The pipes are set after the parse, which would otherwise overwrite them with the stored ones.
  text.InputPipe = static_cast<quint8>(item.Input);
  text.OutputPipes = std::bitset<8>(item.Outputs);
  t->FieldByName("DI_DATAS")->SetValue(text.BuildText());
  t->Post();
}
// The columns a label-position reset writes: the labels' places and visibility, and the extra
// label's in DI_DATAS.
QVariantMap labelColumns(TDataSet* row) {
  // The suffix test also takes in DI_X and DI_Y, so the copy holds the item's own place as well as
  // those of its labels. Whoever puts the columns back must write the item's place afterwards if
  // it has to differ.
  QVariantMap columns;
  for (TField* f : row->Fields()) {
    const QString& n = f->FieldName();
    if (n == QLatin1String("DI_DATAS") || n == QLatin1String("FI_DIRTY") || n.endsWith(QLatin1String("_X")) ||
        n.endsWith(QLatin1String("_Y")) || n.endsWith(QLatin1String("_VISIBLE")))
      columns.insert(n, f->Value());
  }
  return columns;
}

void setColumns(TDataSet* row, const QVariantMap& columns) {
  row->Edit();
  for (auto c = columns.cbegin(); c != columns.cend(); ++c) row->FieldByName(c.key())->SetValue(c.value());
  row->Post();
}
}  // namespace

// Takes a copy on which the tree rules can try a change without touching a row. Without an open
// items table the sheet has its two flags but no items. Rows are identified by their bookmark,
// which ApplyMoveSheet and ApplyItemEdit use to find them again.
TMoveSheet TDrawingDocument::MoveSheet() {
  TMoveSheet sheet;
  sheet.UseHeaders = UseHeaders;
  sheet.Packaged = IsPackagedLine(TechnologyCategory, Series.OuList1);
  TMemTable* t = items_.get();
  if (!t || !t->Active()) return sheet;
  // The groups are collected in one pass over the lines, so the item loop need not search the
  // query for each row. An item whose line is not found gets group 0.
  QHash<int, int> groups;  // IS_ID -> IS_CHBOX_GROUP
  if (IBQ_IUSel && IBQ_IUSel->Active()) {
    TBookmarkKeeper keepLines(IBQ_IUSel);
    for (IBQ_IUSel->First(); !IBQ_IUSel->Eof(); IBQ_IUSel->Next())
      groups.insert(IBQ_IUSel->FieldByName("IS_ID")->AsInteger(), IBQ_IUSel->FieldByName("IS_CHBOX_GROUP")->AsInteger());
  }
  TBookmarkKeeper keep(t);
  for (t->First(); !t->Eof(); t->Next()) {
    TMoveItem i;
    i.Bookmark = t->Bookmark().toInt();
    i.Id = t->FieldByName("DI_ID")->AsInteger();
    i.Parent = t->FieldByName("DI_PARENT")->AsInteger();
    i.Kind = t->FieldByName("DI_TYPE")->AsInteger();
    i.Target = t->FieldByName("DI_TARGET")->AsInteger();
    i.X = t->FieldByName("DI_X")->AsInteger();
    i.Y = t->FieldByName("DI_Y")->AsInteger();
    i.Code = t->FieldByName("DI_CODE")->AsString();
    TDiDataCell text;
    try {
      text.ParseText(t->FieldByName("DI_DATAS")->AsString());
    } catch (const EConvertError&) {
      // Damaged pipes: what was read before the fault.
    }
    i.Input = text.InputPipe;
    // The mask keeps bits 1 to 4 of the output pipes: 0x23, for example, becomes 0x02.
    i.Outputs = static_cast<quint8>(text.OutputPipes.to_ulong() & 0x1E);
    if (i.Kind == ikIndoorUnit) i.Horsepower = unitHorsepower(i.Code);
    if (i.Kind == ikVirtualIU) i.Horsepower = virtualHorsepower(t->FieldByName("DI_REFERENCE")->AsString());
    i.LineId = t->FieldByName("IS_ID")->AsInteger();
    i.ChBoxGroup = groups.value(i.LineId);
    sheet.Items << i;
  }
  TMemTable* d = DataModule_Reference ? DataModule_Reference->MemT_Section_And_Multikit_Diameter : nullptr;
  // Polygons are read only for drawings with headers. Where several rows of the outdoor unit share
  // an MK_CODE, the first one counts.
  if (UseHeaders && d && d->Active()) {
    TBookmarkKeeper keepRef(d);
    for (d->First(); !d->Eof(); d->Next())
      if (d->FieldByName("MD_HEADER")->AsInteger() == 1 && d->FieldByName("OU_CODE")->AsString() == OutdoorUnitCode &&
          !sheet.HeaderPolygons.contains(d->FieldByName("MK_CODE")->AsString()))
        sheet.HeaderPolygons.insert(d->FieldByName("MK_CODE")->AsString(), d->FieldByName("MD_POLYGON")->AsString());
  }
  return sheet;
}

bool TDrawingDocument::CanAcceptDrop(int dragged, const TDropTarget& target) {
  // The busy test has to come before the scope below, which itself makes Busy() true.
  if (IsBusy(false) || ReadOnly || DrawingType == 3 || DrawingType == 4) return false;
  TBusyScope busy(this);
  TGlobalLockGuard lock;
  return ::CanAcceptDrop(MoveSheet(), dragged, target);
}

// Works on a sheet instead of the table, so that DropItem can compare the junctions before and
// after a move that has not been written. Just the id, parent, kind, target and code are handed
// over; the other fields keep their defaults.
int TDrawingDocument::CountJunctions(const TMoveSheet& sheet) const {
  QList<TCalculationItem> items;
  items.reserve(sheet.Items.size());
  for (const TMoveItem& i : sheet.Items) {
    TCalculationItem c;
    c.Id = i.Id;
    c.Parent = i.Parent;
    c.Kind = i.Kind;
    c.Target = i.Target;
    c.Code = i.Code;
    items << c;
  }
  return Calculation.CountJunctions(items);
}

// The drop is judged twice. The first pass tries it on a copy to learn whether it adds a junction;
// the second reads the sheet afresh after the branch check and writes the move. A drop refused in
// the first line requests no calculation, while the later refusals do.
QList<int> TDrawingDocument::DropItem(int dragged, const TDropTarget& target) {
  QList<int> changed;
  if (IsBusy(false) || ReadOnly || DrawingType == 3 || DrawingType == 4) return changed;
  // Asked for however the drop ends: a failed one has put its rows back.
  const auto requestRun = qScopeGuard([this] { RequestCalculation(false); });
  // A branch moved under another branch's kit can make a junction: judged as the menu's kit is,
  // so that the drawing stays one the page lets the user leave.
  bool newJunction = false;
  {
    TBusyScope busy(this);
    TGlobalLockGuard lock;
    const TMoveSheet before = MoveSheet();
    TMoveSheet after = before;
    if (!::CanAcceptDrop(before, dragged, target) ||
        !MoveCellWithSubtree(after, dragged, target, DropExchanges(before, dragged, target)))
      return changed;
    // Only an increase counts: going from 3 junctions to 4 calls for the branch check, while a
    // move that leaves 3 skips it, even in a drawing already at its limit.
    newJunction = CountJunctions(after) > CountJunctions(before);
  }
  // A bookmark above 10 names an item, whose branch can be checked; a drop on an empty place has
  // no branch above it, so only the drawing's total number of junctions is tested.
  if (newJunction && !(target.Bookmark > 10 ? CanJoinBranch(target.Bookmark, MaxMultikitsBeforeBranch, MaxBranches)
                                             : Calculation.CheckJunctionLimit(items_.get(), MaxBranches)))
    return changed;
  // Declared after the request guard and therefore released before it: when the calculation is
  // requested, this drop no longer makes the document busy.
  TBusyScope busy(this);
  TGlobalLockGuard lock;
  const TMoveSheet before = MoveSheet();
  TMoveSheet after = before;
  if (::CanAcceptDrop(before, dragged, target) &&
      MoveCellWithSubtree(after, dragged, target, DropExchanges(before, dragged, target)))
    changed = ApplyMoveSheet(before, after);
  return changed;
}

bool TDrawingDocument::ShiftBranch(int dx, int dy, int bookmark, const QList<int>& moving, int keptBookmark,
                                   bool testOnly, QList<int>* changed) {
  // The shift is tried on the copy, so a refusal or a test leaves the table as it was.
  const TMoveSheet before = MoveSheet();
  TMoveSheet after = before;
  if (!::ShiftBranch(after, dx, dy, bookmark, moving, keptBookmark)) return false;
  if (!testOnly) {
    const QList<int> written = ApplyMoveSheet(before, after);
    // The bookmarks are added to what the caller's list already holds, so several shifts can share
    // one list.
    if (changed) *changed << written;
  }
  return true;
}

// Compares the two sheets row by row and writes only what differs, in memory; the database follows
// with the requested save. A row that can no longer be found is skipped.
QList<int> TDrawingDocument::ApplyMoveSheet(const TMoveSheet& before, const TMoveSheet& after) {
  QList<int> written;
  TMemTable* t = items_.get();
  if (!t) return written;
  TBookmarkKeeper keep(t);
  try {
    for (const TMoveItem& item : after.Items) {
      const TMoveItem* old = before.Item(item.Bookmark);
      if (old && *old == item) continue;
      if (!GotoBookmark(item.Bookmark, true, false)) continue;
      // Noted before the write, so that a row whose write fails halfway is also put back.
      written << item.Bookmark;
      writeItem(t, item);
    }
  } catch (...) {
    // The rows already written go back as they were: no half move stays in memory.
    if (t->State() != dsBrowse) t->Cancel();
    for (int b : written)
      if (const TMoveItem* old = before.Item(b); old && GotoBookmark(b, true, false)) writeItem(t, *old);
    throw;
  }
  // A move that changed nothing, such as an item dropped where it stood, asks for no save.
  if (!written.isEmpty()) RequestSave();
  return written;
}

namespace {
QString editMessage(const QString& key) {
  static const QHash<QString, const char*> fallbacks = {
      {QStringLiteral("_MsgErr1006"), "There are not enough empty cells around the target cell."},
      {QStringLiteral("_MsgErr1007"), "The object cannot be connected to the objects around it."},
      {QStringLiteral("_MsgErr1010"), "Move impossible. Conflict between objects"},
      {QStringLiteral("_MsgErr1011"), "Delete impossible. Conflict between objects"},
      {QStringLiteral("_MsgErr1012"), "An error occurs while the controls update. Operation aborted."},
      {QStringLiteral("_MsgErr_NoSpaceHeader"), "There are not enough empty cells to add this header."}};
  // The bytes stay in a local variable because DrawingText receives a pointer into them. A key
  // without a fallback gets an empty text.
  const QByteArray k = key.toLatin1();
  return DrawingText(k.constData(), fallbacks.value(key, ""));
}

// The statement must contain the parameter ID. A database error is not caught here, so it reaches
// the caller's rollback.
void execUser(const QString& sql, int id) {
  TQ_User q;
  q.SQL().SetText(sql);
  q.ParamByName(QStringLiteral("ID")).SetValue(id);
  q.ExecSQL();
}
}  // namespace

// Works in a fixed order: database deletions, new rows, changed rows, memory deletions, commit.
// New items come with a bookmark of 10 or less and a negative id, by which other items of the
// sheet may name them as parent before they have a DI_ID.
int TDrawingDocument::ApplyItemEdit(const TMoveSheet& before, const TItemEdit& edit) {
  TMemTable* t = items_.get();
  if (!t || !t->Active()) return 0;
  TBusyScope busy(this);
  TGlobalLockGuard lock;
  TBookmarkKeeper keep(t);
  TIBTransactionScope transaction(DataModule_Main ? DataModule_Main->IBTransaction_User : nullptr);
  QHash<int, int> idOf;  // negative id of a new item -> its DI_ID
  QHash<int, int> bookmarkOf;  // negative id -> bookmark
  QList<int> appended, written;
  QHash<int, QVariantMap> labelsBefore;  // bookmark -> label places and visibility before a reset
  try {
    for (int bookmark : edit.Deleted) {
      // Only the database rows go here. The memory rows stay until the other steps have succeeded,
      // so a failure in those steps has no deleted row to rebuild.
      if (!GotoBookmark(bookmark, true, false)) continue;
      const int id = t->FieldByName("DI_ID")->AsInteger();
      execUser(QStringLiteral("DELETE FROM LOKRING_RECAP WHERE DI_ID = :ID"), id);
      execUser(QStringLiteral("DELETE FROM DRAWING_ITEMS WHERE DI_ID = :ID"), id);
    }
    for (const TMoveItem& item : edit.Sheet.Items) {
      if (item.Bookmark > 10) continue;
      const int bookmark = AppendItem(item.Kind, item.Target);
      if (bookmark == 0) throw std::runtime_error("an item could not be appended");
      appended << bookmark;
      GotoBookmark(bookmark, true, false);
      // If the item with id -1 is appended as DI_ID 5012 at bookmark 37, a child with parent -1 is
      // later stored with parent 5012, and a result of -1 is returned as 37.
      idOf.insert(item.Id, t->FieldByName("DI_ID")->AsInteger());
      bookmarkOf.insert(item.Id, bookmark);
      if (item.Kind == ikQMark || item.Kind == ikStopper) {
        t->Edit();
        t->FieldByName("DI_DESCRIPTION")->SetValue(item.Kind == ikQMark ? DrawingText("_Lib_Valve", "Waiting Indoor Unit")
                                                                 : DrawingText("_Lib_Stopper", "OUTLET TO BRAZE"));
        if (item.Kind == ikQMark) t->FieldByName("DI_REFERENCE")->SetValue(QString());
        t->Post();
      }
      if (item.Kind == ikMultikit && PressFitted) {
        // A new kit takes the drawing's press-fitted piece, as the kits already built do.
        t->Edit();
        t->FieldByName("DI_MULTIKIT")->SetValue(ConnectorType);
        t->Post();
      }
      // The edit's own columns come after the defaults above, so they win where both set the same
      // column.
      if (const auto columns = edit.Columns.constFind(item.Id); columns != edit.Columns.cend() && !columns->isEmpty()) {
        t->Edit();
        for (auto c = columns->cbegin(); c != columns->cend(); ++c) t->FieldByName(c.key())->SetValue(c.value());
        t->Post();
      }
    }
    // A second pass is needed because an item may hang under a new one that comes later in the
    // sheet; by now each new item has its DI_ID. The loop takes copies since the parent is
    // translated in them.
    for (TMoveItem item : edit.Sheet.Items) {
      if (item.Parent < 0) item.Parent = idOf.value(item.Parent);
      const int bookmark = item.Bookmark > 10 ? item.Bookmark : bookmarkOf.value(item.Id);
      const TMoveItem* old = item.Bookmark > 10 ? before.Item(item.Bookmark) : nullptr;
      // An existing row that is unchanged is skipped. A new item has no old state, so its place,
      // parent and pipes are always written.
      if (old && *old == item) continue;
      if (!GotoBookmark(bookmark, true, false)) continue;
      // Only rows that existed before are noted for restoring; new ones are in the appended list
      // and are deleted on failure.
      if (old) written << bookmark;
      writeItem(t, item);
      if (old && edit.ResetLabels.contains(bookmark)) {
        // Copied before the reset overwrites the labels, but after writeItem, so the copy already
        // holds the item's new place and pipes.
        labelsBefore.insert(bookmark, labelColumns(t));
        ResetLabelPositions(t);
        t->Post();
      }
      if (old && old->Target == 2 && item.Target == 1) {
        // Back on the palette bar: the reference at its origin, no information shown.
        t->Edit();
        const QString reference = LabelKinds()[0].Column, information = LabelKinds()[11].Column;
        for (const QString& c : {reference + "_X", reference + "_Y", information + "_X", information + "_Y"})
          if (TField* f = t->FindField(c)) f->SetValue(0);
        // FindField gives null for a column the table lacks, and that column is then passed over.
        if (TField* f = t->FindField(information)) f->SetValue(QString());
        if (TField* f = t->FindField(information + "_VISIBLE")) f->SetValue(0);
        t->Post();
      }
    }
    for (int bookmark : edit.Deleted)
      if (GotoBookmark(bookmark, true, false)) t->Delete();
    transaction.Commit();
  } catch (...) {
    // Nothing half done stays: the database rolls back (the scope), the memory rows go back.
    try {
      if (t->State() != dsBrowse) t->Cancel();
      for (int b : appended)
        if (GotoBookmark(b, true, false)) t->Delete();
      for (int b : written)
        if (const TMoveItem* old = before.Item(b); old && GotoBookmark(b, true, false)) {
          // The label columns go back first: their copy contains the new place and pipes, which
          // writeItem then replaces with the old ones.
          if (labelsBefore.contains(b)) setColumns(t, labelsBefore[b]);
          writeItem(t, *old);
        }
    } catch (const std::exception& e) {
      // A failure while restoring is only logged, so that the caller still receives the error that
      // stopped the edit.
      treeError(QStringLiteral("The items could not be put back after a failed edit: %1").arg(QString::fromUtf8(e.what())));
    }
    throw;
  }
  // The items query's buffer still holds the deleted rows: it reads the drawing's rows afresh.
  if (!edit.Deleted.isEmpty() && IBQ_Items && IBQ_Items->Active()) {
    IBQ_Items->Close();
    IBQ_Items->ParamByName(QStringLiteral("DR_ID")).SetValue(DrawingId);
    IBQ_Items->Open();
  }
  // The deletions are already committed; this save is for the new and changed rows, which are
  // marked dirty in memory.
  RequestSave();
  return edit.Result > 10 ? edit.Result : bookmarkOf.value(edit.Result);
}

// The decision is made on a copy, so a refused edit needs no undoing. Unlike -1, a return of 0
// means that the edit was carried out but has no result item.
int TDrawingDocument::RunItemEdit(const std::function<TItemEdit(const TMoveSheet&)>& decide) {
  if (IsBusy(false) || ReadOnly || !items_) return -1;
  // Runs on the later refusals and failures too, and after ApplyItemEdit has released its busy
  // scope.
  const auto requestRun = qScopeGuard([this] { RequestCalculation(false); });
  const TMoveSheet before = MoveSheet();
  const TItemEdit edit = decide(before);
  if (!edit.Error.isEmpty()) {
    // No room for a header is told, not an error.
    if (edit.Error == QLatin1String("_MsgErr_NoSpaceHeader"))
      CoreServices().ShowInformation(editMessage(edit.Error));
    else
      CoreServices().ShowError(editMessage(edit.Error));
    return -1;
  }
  try {
    return ApplyItemEdit(before, edit);
  } catch (const std::exception& e) {
    qCritical().noquote() << "Drawing" << DrawingId << ": an edit failed:" << e.what();
    CoreServices().ShowError(editMessage(QStringLiteral("_MsgErr1012")));
    return -1;
  }
}
