// The drawing document's electrical data and its saving: the accessory label and electronic
// addresses of an item, new rows in memory, and the parent-first write of the dirty rows.
#include <QHash>
#include <QSet>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uGlobalLock.h"
#include "app/uQ.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransactionScope.h"
#include "selection/uDataModule_Selection.h"

namespace {

// The value of a column of the reference row of the code; false when the table or code is missing.
bool referenceText(TMemTable* table, const char* keyField, const QString& code, const char* column, QString& out) {
  // Where it gives false, `out` keeps what the caller put there, so a label part read earlier
  // survives an unknown code or a missing column. Once the table and code pass this test, Locate
  // may move the table's cursor.
  if (!table || !table->Active() || code.isEmpty()) return false;
  if (!table->Locate(QString::fromLatin1(keyField), code)) return false;
  TField* f = table->FindField(QString::fromLatin1(column));
  if (!f) return false;
  out = f->AsString();
  return true;
}

// An empty code never counts as a reference. A hit leaves the table on the row found, as in
// referenceText.
bool isReference(TMemTable* table, const char* keyField, const QString& code) {
  return table && table->Active() && !code.isEmpty() && table->Locate(QString::fromLatin1(keyField), code);
}

// An address that was not worked out is stored as null rather than as an empty string.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
}  // namespace

// ---------------------------------------------------------------- electrical data

void TDrawingDocument::RefreshItemElectricalData(TDataSet* row) {
  // An empty dataset is accepted only while its row is being inserted.
  if (!row || !row->Active() || (row->IsEmpty() && row->State() != dsInsert)) return;
  TDataModule_Reference* reference = DataModule_Reference;
  TDiDataCell cell;
  TDiData2 data2;
  try {
    // The parse comes before the row is put into edit state, so the return on a conversion error
    // leaves the item as it was.
    cell.ParseText(row->FieldByName("DI_DATAS")->AsString());
  } catch (const EConvertError& e) {
    // A damaged pipe text is left for the user to see rather than rewritten from a guess.
    treeError(QStringLiteral("Item %1: unreadable DI_DATAS (%2)").arg(row->FieldByName("DI_ID")->AsInteger()).arg(e.Message()));
    return;
  }
  data2.ParseText(row->FieldByName("DI_DATAS2")->AsString());
  // The label's present parts are the starting values. The lookups below replace a part only when
  // referenceText finds its code.
  QString rcs = cell.GetLabelPart(QStringLiteral("RCS:"));
  QString ir = cell.GetLabelPart(QStringLiteral("IR:"));
  QString timer = cell.GetLabelPart(QStringLiteral("Timer:"));
  QString rs = cell.GetLabelPart(QStringLiteral("RS:"));
  QString dk = cell.GetLabelPart(QStringLiteral("DK:"));
  QString first, second;
  const QString code = row->FieldByName("DI_CODE")->AsString();

  // For a box, an outdoor unit or a central station the code only has to be known. Both cells are
  // then rebuilt from what was parsed, and `first` and `second` stay empty, so the address columns
  // written below become null.
  switch (row->FieldByName("DI_TYPE")->AsInteger()) {
    case ikChBox:
      if (!reference || !isReference(reference->kbmMemTable_ChBox, "CH_CODE", code)) return;
      break;
    case ikOutdoorUnit:
      if (!reference || !isReference(reference->kbmMemTable_Outdoor_Unit, "OU_CODE", code)) return;
      break;
    case ikCentralStation:
      if (!reference || !isReference(reference->kbmMemTable_Central_Station_System, "SS_CODE", code)) return;
      break;
    case ikIndoorUnit: {
      const int n = AddressesPerOutdoorUnit;
      if (n == 0) {
        first = QStringLiteral("0");
      } else {
        // The counter outlives the call, so an address depends on the order in which the units are
        // refreshed. It advances before the checks below: a unit whose line or code is not found
        // still uses up a number. With n = 16 the 16th unit gets "16" as its first address, and
        // the 17th gets "1" as its second.
        ++IndoorUnitAddressCounter;
        if (IndoorUnitAddressCounter <= n)
          first = QString::number(IndoorUnitAddressCounter);
        else
          second = QString::number(IndoorUnitAddressCounter % n);
      }
      if (!reference || !IBQ_IUSel->Active()) return;
      // The search moves the shared lines query. The keeper puts it back on its row at each of the
      // exits below.
      TBookmarkKeeper keepLine(IBQ_IUSel);
      if (row->FieldByName("IS_ID")->IsNull() || !IBQ_IUSel->Locate(QStringLiteral("IS_ID"), row->FieldByName("IS_ID")->Value()))
        return;
      if (!isReference(reference->kbmMemTable_Indoor_Unit, "IU_CODE", code)) return;
      data2.RcsGroup = IBQ_IUSel->FieldByName("IS_RCS_GROUP")->AsString();
      data2.RcCode = IBQ_IUSel->FieldByName("IS_RC_CODE")->AsString();
      if (!data2.RcCode.isEmpty())
        referenceText(reference->kbmMemTable_RCS, "RC_CODE", data2.RcCode, "RC_REFERENCE", rcs);
      referenceText(reference->kbmMemTable_Timer, "TI_CODE", IBQ_IUSel->FieldByName("IS_TI_CODE")->AsString(), "TI_REFERENCE", timer);
      referenceText(reference->kbmMemTable_Remote_Sensor, "RS_CODE", IBQ_IUSel->FieldByName("IS_RS_CODE")->AsString(), "RS_REFERENCE",
                    rs);
      referenceText(reference->kbmMemTable_Dravolenti_Kit, "DK_CODE", IBQ_IUSel->FieldByName("IS_DK_CODE")->AsString(), "DK_REFERENCE",
                    dk);
      referenceText(reference->kbmMemTable_Infrared_Receiver, "IR_CODE", IBQ_IUSel->FieldByName("IS_IR_CODE")->AsString(),
                    "IR_REFERENCE", ir);
      cell.LabelText = TDiDataCell::ControlsLine(rcs, ir, timer, rs, dk);
      cell.LabelVisible = true;
      break;
    }
    default: return;
  }

  // Edit starts only after the last early return, so a refused item is never left half edited. The
  // method does not post: that stays with the caller, who may already have the row in insert or
  // edit state.
  if (row->State() != dsEdit && row->State() != dsInsert) row->Edit();
  row->FieldByName("DI_DATAS")->SetValue(cell.BuildText());
  row->FieldByName("DI_DATAS2")->SetValue(data2.BuildText());
  // A heat-exchanger unit takes its single address in the second column, whichever of the two was
  // worked out: "3" in `first` goes to DI_E_ADDRESS_2. DI_E_ADDRESS_1 is not touched in that case.
  if (reference && reference->IsHeatExchangerUnit(code)) {
    row->FieldByName("DI_E_ADDRESS_2")->SetValue(textOrNull(first.isEmpty() ? second : first));
  } else {
    row->FieldByName("DI_E_ADDRESS_1")->SetValue(textOrNull(first));
    row->FieldByName("DI_E_ADDRESS_2")->SetValue(textOrNull(second));
  }
}

// ---------------------------------------------------------------- new rows in memory

int TDrawingDocument::AppendItem(int kind, int target) {
  // Gives the bookmark of the new row, or 0 when nothing was appended.
  TMemTable* t = items_.get();
  if (!t || !t->Active()) return 0;
  // SaveItems moves through this same table by key and edits its rows, so a row must not be added
  // while it runs.
  if (Saving) {
    treeError(QStringLiteral("An item was appended while the items were being saved; refused"));
    return 0;
  }
  TBusyScope busy(this);
  TGlobalLockGuard lock;
  // A row still being edited is posted first, so that its changes are kept before the cursor moves
  // to the new row.
  if (t->State() == dsEdit || t->State() == dsInsert) t->Post();
  // The key is drawn before Append: if the generator fails, there is no half-made row to clean up.
  const int id = static_cast<int>(TUserGenerator(QStringLiteral("DRAWING_ITEMS_ID")).Value(1));
  t->Append();
  try {
    t->FieldByName("DI_ID")->SetValue(id);
    t->FieldByName("DR_ID")->SetValue(DrawingId);
    t->FieldByName("DI_TYPE")->SetValue(kind);
    t->FieldByName("DI_TARGET")->SetValue(target);
    // New rows get the text of empty cells, not null, so RefreshItemElectricalData has a
    // well-formed text to parse.
    t->FieldByName("DI_DATAS")->SetValue(TDiDataCell().BuildText());
    t->FieldByName("DI_DATAS2")->SetValue(TDiData2().BuildText());
    ResetLabelPositions(t);
    t->Post();
  } catch (...) {
    // Takes the half-filled row out again. The exception still goes on to the caller.
    if (t->State() == dsInsert) t->Cancel();
    throw;
  }
  // The bookmark is taken once the row is posted, so a second edit is needed to store it in the
  // row itself.
  const int bookmark = GetBookmark();
  t->Edit();
  t->FieldByName("FI_BOOKMARK")->SetValue(bookmark);
  t->Post();
  return bookmark;
}

// ---------------------------------------------------------------- saving

int TDrawingDocument::bookmarkOfId(int id) const {
  TMemTable* t = items_.get();
  // 0 stands for "no such row", also for keys of 0 or below, which are not searched for.
  if (!t || !t->Active() || id <= 0) return 0;
  TBookmarkKeeper keep(t);
  if (!t->Locate(QStringLiteral("DI_ID"), id)) return 0;
  return t->Bookmark().toInt();
}

// Keeps the message in TreeErrors as well as in the log, so that it can be looked at after the
// operation that caused it.
void TDrawingDocument::treeError(const QString& message) {
  TreeErrors << message;
  qCritical().noquote() << "Drawing" << DrawingId << ":" << message;
}

// Works in three stages: read keys, parents and dirty marks; write the dirty chains in one
// transaction; on failure undo both the database and the marks in memory. The error is reported
// after the table is back in order.
void TDrawingDocument::SaveItems() {
  TMemTable* t = items_.get();
  // Saving keeps a second call out while one is running, and makes AppendItem refuse.
  if (Saving || !t) return;
  Saving = true;
  ++saveCount_;
  // Cleared before the write, so a request that arrives during the save is still standing
  // afterwards.
  SaveRequested = false;
  TBusyScope busy(this);
  QString failure;
  {
    TGlobalLockGuard lock;
    if (t->Active()) {
      // The save posts memory rows just to change FI_DIRTY, and those posts must not run the
      // AfterPost hook. It is put back at the end only if it was set on entry.
      const bool hooked = static_cast<bool>(t->AfterPost);
      hookAfterPost(false);
      TBookmarkKeeper keep(t);
      // The rows by key, read once: their parent and whether they wait to be written.
      QHash<int, int> parentOf;
      // Later steps follow this list and not the cursor, because writeRow moves the cursor with
      // Locate.
      QList<int> order;
      QSet<int> dirty;
      for (t->First(); !t->Eof(); t->Next()) {
        const int id = t->FieldByName("DI_ID")->AsInteger();
        parentOf.insert(id, t->FieldByName("DI_PARENT")->AsInteger());
        order << id;
        if (t->FieldByName("FI_DIRTY")->AsInteger() == 1) dirty.insert(id);
      }
      QList<int> written;
      // The query's own fields decide what is stored. A column found only in the memory table is
      // not sent, and one the memory table lacks is skipped below.
      const QStringList columns = [this] {
        QStringList c;
        for (TField* f : IBQ_Items->Fields()) c << f->FieldName();
        return c;
      }();
      // The mark is cleared and the key noted before the database is touched. If the write then
      // fails, this row too is in `written` and is marked dirty again.
      auto writeRow = [&](int id) {
        if (!t->Locate(QStringLiteral("DI_ID"), id)) return;
        t->Edit();
        t->FieldByName("FI_DIRTY")->SetValue(0);
        t->Post();
        written << id;
        if (!IBQ_Items->Active()) {
          IBQ_Items->ParamByName(QStringLiteral("DR_ID")).SetValue(DrawingId);
          IBQ_Items->Open();
        }
        // A key the query already holds is updated, another one is inserted.
        if (IBQ_Items->Locate(QStringLiteral("DI_ID"), id))
          IBQ_Items->Edit();
        else
          IBQ_Items->Append();
        for (const QString& c : columns)
          if (TField* source = t->FindField(c)) IBQ_Items->FieldByName(c)->SetValue(source->Value());
        IBQ_Items->Post();
      };
      TIBTransactionScope transaction(DataModule_Main ? DataModule_Main->IBTransaction_User : nullptr);
      try {
        for (const int start : order) {
          if (!dirty.contains(start)) continue;
          // The chain of dirty ancestors, nearest first; a parent already written ends it.
          QList<int> chain{start};
          // Example: 5 has parent 7, 7 has parent 9, and 9 is clean. The chain is 5, 7 and is
          // written backwards as 7, 5, so a child is not stored before its dirty parent. A parent
          // missing from the table also ends the chain.
          QSet<int> onChain{start};
          for (int p = parentOf.value(start); p > 0 && parentOf.contains(p); p = parentOf.value(p)) {
            // Without this test a cycle would loop for ever. With 3 under 4 and 4 under 3 the
            // chain stops at 3, 4, and both rows are still written once.
            if (onChain.contains(p)) {
              treeError(QStringLiteral("The items' parents form a cycle through DI_ID %1; written in table order").arg(p));
              break;
            }
            if (!dirty.contains(p)) break;  // written before or unchanged: nothing to wait for
            chain << p;
            onChain.insert(p);
          }
          for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            writeRow(*it);
            // An ancestor written here is passed over when the outer loop reaches it.
            dirty.remove(*it);
          }
        }
        transaction.Commit();
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        transaction.Rollback();
        // The rows written in this save were undone with it: they wait for the next save, and
        // the items query forgets the rows it believes stored.
        try {
          // The exception may have left the table in the middle of an edit, which has to be
          // dropped before the cursor moves.
          if (t->State() == dsEdit || t->State() == dsInsert) t->Cancel();
          for (int id : written)
            if (t->Locate(QStringLiteral("DI_ID"), id)) {
              t->Edit();
              t->FieldByName("FI_DIRTY")->SetValue(1);
              t->Post();
            }
          // A pending edit is cancelled before closing. Reopening then reads the rows as they
          // stand after the rollback, so the next save chooses rightly between Edit and Append.
          if (IBQ_Items->State() == dsEdit || IBQ_Items->State() == dsInsert) IBQ_Items->Cancel();
          IBQ_Items->Close();
          IBQ_Items->ParamByName(QStringLiteral("DR_ID")).SetValue(DrawingId);
          IBQ_Items->Open();
        } catch (const std::exception& again) {
          // Only logged, so that the first error stays the one reported to the user.
          qCritical().noquote() << "The drawing's items could not be marked again after a failed save:"
                                << again.what();
        }
      }
      if (hooked) hookAfterPost(true);
    }
  }
  Saving = false;
  if (!failure.isEmpty()) {
    qCritical().noquote() << "Saving drawing" << DrawingId << "failed:" << failure;
    // Shown once the lock is released: the dialog lets events run.
    CoreServices().ShowError(
        DrawingText("_MsgErr1002", "An error occurred when updating the drawing. Operation aborted."));
  }
}
