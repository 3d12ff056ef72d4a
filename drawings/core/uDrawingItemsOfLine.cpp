/*
 * Copies changed values of an indoor-unit line into the DRAWING_ITEMS rows that belong to it,
 * directly in the user database. The kind picks one group of columns; the values come from the
 * dataset passed in, and codes are turned into texts through the reference tables in memory. The
 * controls are first read and merged, the other kinds are plain updates. The selection module
 * reaches the function through a service pointer, so it needs no knowledge of the drawing code.
 */
#include "drawings/core/uDrawingItemsOfLine.h"

#include "app/uDataModule_Reference.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Sql.h"

namespace {
// A missing dataset or column reads as empty text, so a line query without that column does not
// raise here.
QString textInDrawingItemsOfLine(TDataSet* ds, const char* name) {
  TField* f = ds ? ds->FindField(QString::fromLatin1(name)) : nullptr;
  return f ? f->AsString() : QString();
}

// A reference's text by its code in a reference table; empty when the code is empty or unknown.
QString referenceOf(TMemTable* table, const char* key, const QString& code, const char* result) {
  // "Not found" and "found but null" both come back as empty text.
  if (!table || !table->Active() || code.isEmpty()) return QString();
  const QVariant v = table->Lookup(QString::fromLatin1(key), code, QString::fromLatin1(result));
  return v.isValid() && !v.isNull() ? v.toString() : QString();
}
}  // namespace

void UpdateDrawingItemsOfLine(int kind, int lineId, TDataSet* line) {
  if (!line || !line->Active() || line->IsEmpty()) return;
  // lineId only chooses whose items are written. The values are read from the current row of
  // `line`, so the caller must have it on the matching row.
  const int id = lineId > 0 ? lineId : line->FieldByName(QStringLiteral("IS_ID"))->AsInteger();
  // A line without a key or without a room is left alone, whatever the kind.
  if (id == 0 || line->FieldByName(QStringLiteral("RO_ID"))->AsInteger() == 0) return;
  TDataModule_Reference* ref = DataModule_Reference;
  switch (kind) {
    // The cells of the line's first item, by DI_ID, are the base: parts not set below carry over
    // from it. The result is then written to all type 6 items of the line.
    case 0: {
      TSqlStatement read(QStringLiteral("SELECT FIRST 1 DI_DATAS FROM DRAWING_ITEMS WHERE IS_ID = :IS_ID AND "
                                        "DI_TYPE = 6 ORDER BY DI_ID"));
      read.Bind(QStringLiteral("IS_ID"), id);
      const QVariant datas = SelectUserValue(read);
      // No value means there is no cell to merge the controls into.
      if (!datas.isValid()) return;
      // Same condition and order as the first read, so both cells come from the same item.
      TSqlStatement read2(QStringLiteral("SELECT FIRST 1 DI_DATAS2 FROM DRAWING_ITEMS WHERE IS_ID = :IS_ID AND "
                                         "DI_TYPE = 6 ORDER BY DI_ID"));
      read2.Bind(QStringLiteral("IS_ID"), id);
      TDiDataCell cell;
      // A damaged text raises here, before anything has been written, and the error goes to the
      // caller.
      cell.ParseText(datas.toString());
      TDiData2 data2;
      data2.ParseText(SelectUserValue(read2).toString());
      data2.RcsGroup = textInDrawingItemsOfLine(line, "IS_RCS_GROUP");
      data2.RcCode = textInDrawingItemsOfLine(line, "IS_RC_CODE");
      cell.LabelText = TDiDataCell::ControlsLine(
          referenceOf(ref ? ref->kbmMemTable_RCS : nullptr, "RC_CODE", textInDrawingItemsOfLine(line, "IS_RC_CODE"), "RC_REFERENCE"),
          QString(),
          referenceOf(ref ? ref->kbmMemTable_Timer : nullptr, "TI_CODE", textInDrawingItemsOfLine(line, "IS_TI_CODE"), "TI_REFERENCE"),
          referenceOf(ref ? ref->kbmMemTable_Remote_Sensor : nullptr, "RS_CODE", textInDrawingItemsOfLine(line, "IS_RS_CODE"),
                      "RS_REFERENCE"),
          referenceOf(ref ? ref->kbmMemTable_Dravolenti_Kit : nullptr, "DK_CODE", textInDrawingItemsOfLine(line, "IS_DK_CODE"),
                      "DK_REFERENCE"));
      ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE DRAWING_ITEMS SET DI_DATAS = :DATAS, DI_DATAS2 = :DATAS2 "
                                                     "WHERE IS_ID = :IS_ID AND DI_TYPE = 6"))
                            .Bind(QStringLiteral("DATAS"), cell.BuildText())
                            .Bind(QStringLiteral("DATAS2"), data2.BuildText())
                            .Bind(QStringLiteral("IS_ID"), id));
      break;
    }
    // Works on the whole room: the items of every line in RO_ID get the name, not just those of
    // this line.
    case 1:
      ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE DRAWING_ITEMS SET DI_DESCRIPTION = :NAME WHERE DI_TYPE = 6 "
                                                     "AND IS_ID IN (SELECT L.IS_ID FROM INDOOR_UNIT_SELECTION L WHERE "
                                                     "L.RO_ID = :RO_ID)"))
                            .Bind(QStringLiteral("NAME"), textInDrawingItemsOfLine(line, "RO_SHORT_NAME"))
                            .Bind(QStringLiteral("RO_ID"), line->FieldByName(QStringLiteral("RO_ID"))->AsInteger()));
      break;
    case 2: {
      const QString code = textInDrawingItemsOfLine(line, "IS_IU_CODE");
      QString reference;
      // Without an active reference table or a unit code the reference is written as empty text,
      // so an old one does not stay beside a new code.
      if (DataModule_Selection && DataModule_Selection->kbmMemTable_IU_Reference->Active() && !code.isEmpty()) {
        const QVariant v = DataModule_Selection->kbmMemTable_IU_Reference->Lookup(
            QStringLiteral("IS_IU_POWER_MODE"), code + u'~' + textInDrawingItemsOfLine(line, "IS_POWER_MODE"),
            QStringLiteral("lkup_Result_IU_Reference"));
        reference = v.isValid() && !v.isNull() ? v.toString() : QString();
      }
      // An empty code becomes null in DI_CODE.
      ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE DRAWING_ITEMS SET DI_CODE = :CODE, DI_REFERENCE = :REF "
                                                     "WHERE IS_ID = :IS_ID AND DI_TYPE = 6"))
                            .Bind(QStringLiteral("CODE"), code.isEmpty() ? QVariant() : QVariant(code))
                            .Bind(QStringLiteral("REF"), reference)
                            .Bind(QStringLiteral("IS_ID"), id));
      break;
    }
    // Touches the line's type 4 items, where the other kinds work on type 6.
    case 3: {
      const QString code = textInDrawingItemsOfLine(line, "IS_CH_CODE");
      const QString box = referenceOf(ref ? ref->kbmMemTable_ChBox : nullptr, "CH_CODE", code, "CH_REFERENCE");
      // The description joins box reference and group: "BX1" in group 3 gives "BX1:3". Without a
      // reference it is empty, so a lone ":3" is not shown.
      ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE DRAWING_ITEMS SET DI_CODE = :CODE, DI_DESCRIPTION = :DESCR "
                                                     "WHERE IS_ID = :IS_ID AND DI_TYPE = 4"))
                            .Bind(QStringLiteral("CODE"), code.isEmpty() ? QVariant() : QVariant(code))
                            .Bind(QStringLiteral("DESCR"), box.isEmpty() ? QString() : box + u':' + textInDrawingItemsOfLine(line, "IS_CHBOX_GROUP"))
                            .Bind(QStringLiteral("IS_ID"), id));
      break;
    }
    // An unknown kind changes nothing and raises nothing.
    default:
      break;
  }
}

// The target is a free function without state of its own, so installing it twice does no harm.
void InstallDrawingItemUpdates() { SelectionServices().UpdateDrawingItemsOfLine = &UpdateDrawingItemsOfLine; }
