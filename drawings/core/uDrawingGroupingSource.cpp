/*
 * Reads what a drawing needs to know about a grouping: its row, its lines, its revision and the
 * references of its indoor units. Groupings and revisions come through SQL with GR_ID as
 * parameter, unit references and planned models from memory tables of the selection data module.
 * Results are handed back as values, and something not found shows as Found = false or as an empty
 * string or list. The memory tables are shared with the selection, so the functions that search
 * them put the cursor back before they return.
 */
#include "drawings/core/uDrawingGroupingSource.h"

#include <algorithm>
#include <memory>

#include "Comp/AA_Tolerance.h"
#include "app/uQ.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"

namespace {
// The statement must have a GR_ID parameter. The caller owns the open query, which is destroyed
// when the caller's pointer goes out of scope.
std::unique_ptr<TQ_User> openUser(const QString& sql, int groupId) {
  auto q = std::make_unique<TQ_User>();
  q->SQL().SetText(sql);
  q->ParamByName(QStringLiteral("GR_ID")).SetValue(groupId);
  q->Open();
  return q;
}
}  // namespace

namespace DrawingGroupingSource {

TGroupingRow ReadGrouping(int groupId) {
  TGroupingRow row;
  auto q = openUser(QStringLiteral("SELECT GR_OU_CODE, GR_OU_AVAILABLE_HP, GR_SHORT_NAME, GR_PIPING_MAX_LENGTH, "
                                   "GR_PIPING_MAX_HEIGHT FROM GROUPS WHERE GR_ID = :GR_ID"),
                    groupId);
  if (q->IsEmpty()) return row;
  row.Found = true;
  row.OutdoorUnitCode = q->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  row.AvailableHorsePower = q->FieldByName(QStringLiteral("GR_OU_AVAILABLE_HP"))->AsFloat();
  row.ShortName = q->FieldByName(QStringLiteral("GR_SHORT_NAME"))->AsString();
  row.PipingMaxLength = q->FieldByName(QStringLiteral("GR_PIPING_MAX_LENGTH"))->AsFloat();
  row.PipingMaxHeight = q->FieldByName(QStringLiteral("GR_PIPING_MAX_HEIGHT"))->AsFloat();
  return row;
}

QString LinesStatement() {
  // The left join keeps a line whose room is missing, with a null room name. The order puts lines
  // of one category and box group next to one another.
  return QStringLiteral(
      "SELECT IUS.*, RO.RO_SHORT_NAME FROM INDOOR_UNIT_SELECTION IUS LEFT JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
      "WHERE IUS.GR_ID = :GR_ID ORDER BY IUS.IS_TECHNOLOGY_CATEGORY, IUS.IS_CHBOX_GROUP, IUS.RO_ID, IUS.IS_ID");
}

QString FirstLineCategory(int groupId) {
  // Uses the same statement as the drawing's lines, so both agree on which line is first.
  auto q = openUser(LinesStatement(), groupId);
  return q->IsEmpty() ? QString() : q->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString();
}

TRevisionOfGrouping RevisionOfGrouping(int groupId) {
  TRevisionOfGrouping r;
  // The joins give one row per line; DISTINCT reduces them to one per revision. With lines in
  // revisions 12 and 9, the order makes 9 the answer.
  auto q = openUser(QStringLiteral("SELECT DISTINCT RE.RE_ID, RE.RE_CS_CODE, RE.RE_NUMBER_OF_CSS, RE.RE_CCS_TI_CODE, "
                                   "RE.RE_CCS_GATEWAY FROM REVISION RE JOIN SELECTION SE ON SE.RE_ID = RE.RE_ID "
                                   "JOIN ROOM RO ON RO.SE_ID = SE.SE_ID JOIN INDOOR_UNIT_SELECTION IUS ON "
                                   "IUS.RO_ID = RO.RO_ID WHERE IUS.GR_ID = :GR_ID ORDER BY RE.RE_ID"),
                    groupId);
  if (q->IsEmpty()) return r;
  r.Found = true;
  r.RevisionId = q->FieldByName(QStringLiteral("RE_ID"))->AsInteger();
  r.CentralStationCode = q->FieldByName(QStringLiteral("RE_CS_CODE"))->AsString();
  r.NumberOfStations = q->FieldByName(QStringLiteral("RE_NUMBER_OF_CSS"))->AsInteger();
  r.TimerCode = q->FieldByName(QStringLiteral("RE_CCS_TI_CODE"))->AsString();
  r.Gateway = q->FieldByName(QStringLiteral("RE_CCS_GATEWAY"))->AsString();
  return r;
}

QString CurrentOutdoorUnitCode() { return DrawingServices().CurrentOutdoorUnitCode(); }

QString IndoorUnitReference(const QString& unitCode, int powerMode) {
  if (!DataModule_Selection || unitCode.isEmpty()) return {};
  TMemTable* t = DataModule_Selection->kbmMemTable_IU_Reference;
  if (!t || !t->Active()) return {};
  // A filter could hide the row looked for, so it is switched off for the search. The keepers are
  // undone in reverse order: the cursor returns to its row while the table is still unfiltered,
  // then the filter comes back.
  TFilterKeeper filter(t);
  TBookmarkKeeper keep(t);
  if (t->Filtered()) t->SetFiltered(false);
  // The table's key joins code and mode with a tilde: unit "AB12" at mode 2 is looked up as
  // "AB12~2".
  const QString key = unitCode + QLatin1Char('~') + QString::number(powerMode);
  if (!t->Locate(QStringLiteral("IS_IU_POWER_MODE"), key)) return {};
  TField* f = t->FindField(QStringLiteral("lkup_Result_IU_Reference"));
  return f ? f->AsString() : QString();
}

QList<TPlannedUnitModel> PlannedUnitModels(const QString& technology, double horsePower) {
  QList<TPlannedUnitModel> models;
  TMemTable* t = DataModule_Selection ? DataModule_Selection->kbmMemTable_IU_Reference_Selection_Process : nullptr;
  if (!t || !t->Active()) return models;
  TBookmarkKeeper keep(t);
  TField* tc = t->FieldByName(QStringLiteral("TC_CODE"));
  TField* hp = t->FieldByName(QStringLiteral("iu_selected_horse_power"));
  TField* it = t->FieldByName(QStringLiteral("IT_CODE"));
  TField* iu = t->FieldByName(QStringLiteral("IU_CODE"));
  // The table runs by technology, type order and horse power: the types come in their order.
  for (t->First(); !t->Eof(); t->Next()) {
    // Horse powers are floating-point values, so they are compared within a tolerance.
    if (!tol::Equal(hp->AsFloat(), horsePower) || tc->AsString() != technology) continue;
    const QString type = it->AsString();
    // The first row of a type wins. Rows A/U1, A/U2, B/U3 give A/U1 and B/U3.
    if (std::any_of(models.cbegin(), models.cend(), [&](const TPlannedUnitModel& m) { return m.TypeCode == type; }))
      continue;
    models << TPlannedUnitModel{type, iu->AsString()};
  }
  return models;
}

}  // namespace DrawingGroupingSource
