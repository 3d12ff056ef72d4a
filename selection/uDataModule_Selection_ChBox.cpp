// Change-over-box groups of the heat-recovery lines: the lines sharing a group number share one
// box, the smallest of their line that takes the group; the rules that keep the number and the
// box consistent as the user edits either, and the checks of a grouping's boxes against its
// outdoor unit.
#include <QCoreApplication>
#include <QScopeGuard>

#include "Comp/AA_Tolerance.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBSavepointScope.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uIU_CHGroup_Distribution.h"
#include "selection/uSelection_Exceptions.h"
#include "selection/internal/uSelectionFields.h"

using namespace selection_fields;

namespace {

void warn(const QString& text) { CoreServices().ShowMessage(text, TCoreServices::mkWarning); }

// Confirmed only by a Yes given twice.
bool confirmTwice(const QString& text, TCoreServices::TMessageKind kind) { return CoreServices().Confirm(text, kind, 2); }

}  // namespace

// ---- figures of the groups ----

bool TDataModule_Selection::UsesChBoxes(int kind) {
  // Kind 0 asks whether a visible line's technology uses boxes at all, kind 1 whether such a line
  // also carries a group number. Other kinds answer false, as does a closed calculation copy.
  if (kind != 0 && kind != 1) return false;
  TMemTable* calc = kbmMemTable_Calc_Selection;
  if (!calc->Active()) return false;
  TDataModule_Reference* ref = reference();
  // The scan moves the cursor of a shared table, so controls are switched off and the row is kept.
  // Both are put back on either return, including the early one inside the loop.
  const TControlsDisabler controlsOff(calc);
  const TBookmarkKeeper position(calc);
  for (calc->First(); !calc->Eof(); calc->Next()) {
    if (!ref->TechnologyUsesChBox(str(calc, "IS_TECHNOLOGY_CATEGORY"))) continue;
    if (kind == 0 || fld(calc, "IS_CHBOX_GROUP")->AsInteger() != 0) return true;
  }
  return false;
}

// One entry for five figures, chosen by kind: 0 the highest group number, 1 the lines of the
// group, 2 their summed horse power, 3 the boxes needed, 4 a text describing the distribution. An
// unknown kind or a closed table leaves the 0 set at the start, so callers can convert the result
// without testing it.
void TDataModule_Selection::GetChBoxGroupInfo(int kind, int group, QVariant& result) {
  result = 0;
  TMemTable* calc = kbmMemTable_Calc_Selection;
  if (kind < 0 || kind > 4 || !calc->Active()) return;
  // Group -1 stands for the group of the current line in MemT_Selection. It becomes 0, which means
  // no group, when that table is closed.
  if (group == -1) group = MemT_Selection->Active() ? fld(MemT_Selection, "IS_CHBOX_GROUP")->AsInteger() : 0;
  const TControlsDisabler controlsOff(calc);
  const TBookmarkKeeper position(calc);
  const TFilterKeeper filter(calc);
  // The group's own figures take every line of the selection; the boxes, the visible lines.
  if (kind <= 2) calc->SetFiltered(false);

  if (kind <= 2) {
    int highest = 0, lines = 0;
    double horsePower = 0;
    for (calc->First(); !calc->Eof(); calc->Next()) {
      const int n = fld(calc, "IS_CHBOX_GROUP")->AsInteger();
      highest = qMax(highest, n);
      // Ungrouped lines carry 0, so without the first test a request for group 0 would count them
      // as if they shared a box.
      if (group != 0 && n == group) {
        ++lines;
        horsePower += fld(calc, "iu_selected_horse_power")->AsFloat();
      }
    }
    result = kind == 0 ? QVariant(highest) : kind == 1 ? QVariant(lines) : QVariant(horsePower);
    return;
  }
  if (kind == 3) {
    // Consecutive lines of one group share a box: groups 1, 2, 1 need three.
    int boxes = 0, last = 0;
    for (calc->First(); !calc->Eof(); calc->Next()) {
      const int n = fld(calc, "IS_CHBOX_GROUP")->AsInteger();
      // Ungrouped lines are passed over without touching last, so groups 1, 0, 1 still count as
      // one box.
      if (n == 0) continue;
      if (n != last) ++boxes;
      last = n;
    }
    result = boxes;
    return;
  }
  TDataModule_Reference* ref = reference();
  int units = 0, grouped = 0;
  QList<int> groups;
  for (calc->First(); !calc->Eof(); calc->Next()) {
    // Heat exchangers are left out of the unit count, but a heat exchanger with a group number
    // still adds to grouped below.
    if (!ref->IsHeatExchangerUnit(str(calc, "IS_IU_CODE"))) ++units;
    const int n = fld(calc, "IS_CHBOX_GROUP")->AsInteger();
    if (n > 0) {
      ++grouped;
      if (!groups.contains(n)) groups << n;
    }
  }
  // The text is units, grouped lines, then one group=count pair per group in the order first met.
  // Four visible units with groups 1, 1, 2 and 0 give "4,3,1=2,2=1".
  QString text = QStringLiteral("%1,%2").arg(units).arg(grouped);
  if (!groups.isEmpty()) {
    QMap<int, int> counts;
    // The groups were gathered from the visible lines, but their sizes are counted over the whole
    // selection. If group 1 has a third line that is filtered out, its pair reads 1=3. The filter
    // keeper puts the filter back on return.
    calc->SetFiltered(false);
    for (calc->First(); !calc->Eof(); calc->Next()) ++counts[fld(calc, "IS_CHBOX_GROUP")->AsInteger()];
    for (int n : groups) text += QStringLiteral(",%1=%2").arg(n).arg(counts.value(n));
  }
  result = text;
}

// ---- the box of a group ----

void TDataModule_Selection::FilterChBoxes(const QString& category, int minUnits, double minCapacity) {
  if (!IBQ_lkup_CHBox->Active()) IBQ_lkup_CHBox->Open();
  // The filter is off while its three limits change and comes on once they are complete, so the
  // rows are not filtered by a mix of old and new limits.
  IBQ_lkup_CHBox->SetFiltered(false);
  ChBoxFilterCategory = category;
  ChBoxFilterMinUnits = minUnits;
  ChBoxFilterMinCapacity = minCapacity;
  IBQ_lkup_CHBox->SetFiltered(true);
}

void TDataModule_Selection::UnfilterChBoxes() {
  IBQ_lkup_CHBox->SetFiltered(false);
  ChBoxFilterCategory.clear();
  ChBoxFilterMinUnits = 0;
  ChBoxFilterMinCapacity = 0;
}

namespace {
// Horse power decides the box only where the lines' units are known: selection by reference
// or the outdoor-unit step.
bool powerCounts(TDataModule_Selection* m) {
  return m->CurrentStep == TDataModule_Selection::OutdoorUnitStep ||
         (m->IBQ_Selection->Active() && !m->IBQ_Selection->IsEmpty() &&
          m->IBQ_Selection->FieldByName(QStringLiteral("SE_MODE"))->AsInteger() == 2);
}
}  // namespace

// Counts the group's lines, adds their horse power where that matters, and takes the first box the
// filter leaves. The row order of IBQ_lkup_CHBox therefore decides which box counts as the
// smallest. The result is empty for group 0 and when no box takes the group.
QString TDataModule_Selection::SmallestChBox(int group, const QString& category) {
  if (group == 0) return QString();
  QVariant value;
  GetChBoxGroupInfo(1, group, value);
  const int lines = value.toInt();
  // A capacity of 0 is passed on when horse power does not count, leaving the number of lines as
  // the group's only demand.
  double capacity = 0;
  if (powerCounts(this)) {
    GetChBoxGroupInfo(2, group, value);
    capacity = value.toDouble();
  }
  // Set up before the filter is applied, so the lookup is unfiltered again even if an exception is
  // thrown. On a normal return the code is read first, while the filter still holds.
  const auto unfilter = qScopeGuard([this] { UnfilterChBoxes(); });
  FilterChBoxes(category, lines, capacity);
  IBQ_lkup_CHBox->First();
  return IBQ_lkup_CHBox->Eof() ? QString() : str(IBQ_lkup_CHBox, "CH_CODE");
}

// Empties both columns of the current line and leaves it in edit mode, so posting is up to the
// caller. The writes go through the two guard flags, which the column hooks test before they
// react.
void TDataModule_Selection::ClearLineChBox() {
  TMemTable* memT = MemT_Selection;
  if (!IsEditMode(memT->State())) memT->Edit();
  SetFieldGuarded(memT, QStringLiteral("IS_CHBOX_GROUP"), ChBoxGroupGuard, QVariant(), 32);
  SetFieldGuarded(memT, QStringLiteral("IS_CH_CODE"), ChBoxCodeGuard, QVariant(), 32);
}

// Tests the current line's box against its whole group: first the number of units, then, where
// horse power counts, the capacity. It asks only whether the box is large enough, so a box bigger
// than needed also fits.
bool TDataModule_Selection::ChBoxFitsGroup() {
  QVariant value;
  GetChBoxGroupInfo(1, -1, value);
  const int lines = value.toInt();
  const bool power = powerCounts(this);
  double capacity = 0;
  if (power) {
    GetChBoxGroupInfo(2, -1, value);
    capacity = value.toDouble();
  }
  const QString code = str(MemT_Selection, "IS_CH_CODE");
  // Nothing can be judged without a group or a box, and the answer is then true, so
  // RecheckChBoxGroups leaves the line alone. A code missing from the reference table is treated
  // the same way below.
  if (lines == 0 || code.isEmpty()) return true;
  TMemTable* boxes = reference()->kbmMemTable_ChBox;
  const QVariant box = boxes->Lookup(QStringLiteral("CH_CODE"), code,
                                     QStringLiteral("CH_MAXIMUM_NUMBER_OF_IU;CH_MAXIMUM_CAPACITY_OF_IU"));
  if (!box.isValid()) return true;
  const QVariantList values = box.toList();
  const int maxUnits = values.value(0).toInt();
  // The unit limit settles the matter when it is broken or when horse power does not count. A box
  // for 4 units fails with 5 lines; with 4 lines it passes here without power, and otherwise goes
  // on to the capacity test.
  if (maxUnits < lines || !power) return maxUnits >= lines;
  // Compared with a tolerance because the capacity is a sum of floating-point horse powers.
  return tol::Reaches(values.value(1).toDouble(), capacity);
}

// ---- the other lines of a group ----

namespace {
// Visits the lines of the calculation copy (all of them, or the visible ones) other than the
// current line, with filter, row and controls put back; stops when the visitor answers true.
template <typename Visit>
bool anyOtherLine(TDataModule_Selection* m, bool allLines, Visit visit) {
  TMemTable* calc = m->kbmMemTable_Calc_Selection;
  if (!calc->Active()) return false;
  // The current line is told apart by its IS_ID, not by its row, since the scan runs on a
  // different table from the one being edited.
  const int lineId = m->MemT_Selection->Active() ? fld(m->MemT_Selection, "IS_ID")->AsInteger() : 0;
  const TControlsDisabler controlsOff(calc);
  const TBookmarkKeeper position(calc);
  const TFilterKeeper filter(calc);
  if (allLines) calc->SetFiltered(false);
  for (calc->First(); !calc->Eof(); calc->Next())
    if (fld(calc, "IS_ID")->AsInteger() != lineId && visit(calc)) return true;
  return false;
}
}  // namespace

// Answers whether the group number is already in use on another line of the selection, filtered
// out or not, and hands back the box of the first one found. Group 0 answers true with an empty
// code, so a caller must still test for it.
bool TDataModule_Selection::FindChBoxGroupCode(int group, QString& chCode) {
  chCode.clear();
  if (group == 0) return true;
  return anyOtherLine(this, true, [&](TDataSet* line) {
    if (fld(line, "IS_CHBOX_GROUP")->AsInteger() != group) return false;
    chCode = str(line, "IS_CH_CODE");
    return true;
  });
}

// Looks among the other visible lines for one that has the group and also belongs to a grouping,
// and returns that grouping's GR_ID. False leaves groupId at 0.
bool TDataModule_Selection::ChBoxGroupInGrouping(int group, int& groupId) {
  groupId = 0;
  if (group == 0) return false;
  return anyOtherLine(this, false, [&](TDataSet* line) {
    if (fld(line, "IS_CHBOX_GROUP")->AsInteger() != group || fld(line, "GR_ID")->AsInteger() <= 0) return false;
    groupId = fld(line, "GR_ID")->AsInteger();
    return true;
  });
}

bool TDataModule_Selection::ChBoxGroupInOtherCategory(int group) {
  if (group == 0) return false;
  const QString category = str(MemT_Selection, "IS_TECHNOLOGY_CATEGORY");
  return anyOtherLine(this, false, [&](TDataSet* line) {
    return fld(line, "IS_CHBOX_GROUP")->AsInteger() == group && str(line, "IS_TECHNOLOGY_CATEGORY") != category;
  });
}

// Every line of the group takes the box; heat exchangers, which no box serves, keep none.
void TDataModule_Selection::SetChBoxGroupCode(const QString& chCode, int group) {
  TMemTable* memT = MemT_Selection;
  // Without a group or a box there is nothing to spread over the table: the current line alone
  // loses both its number and its code.
  if (group == 0 || chCode.isEmpty()) {
    ClearLineChBox();
    return;
  }
  // The walk below moves the cursor, so a pending edit is posted first and the line's own new
  // group number is in the table when the groups are compared.
  if (IsEditMode(memT->State())) memT->Post();
  const TWaitScope wait;
  {
    const bool autoCalc = memT->AutoCalcFields();
    const TControlsDisabler controlsOff(memT);
    const TBookmarkKeeper position(memT);
    const auto calcBack = qScopeGuard([memT, autoCalc] { memT->SetAutoCalcFields(autoCalc); });
    // Calculated fields are switched off for the walk and come back before the bookmark returns to
    // the line, as the scope objects unwind in reverse order.
    memT->SetAutoCalcFields(false);
    for (memT->First(); !memT->Eof(); memT->Next()) {
      if (fld(memT, "IS_CHBOX_GROUP")->AsInteger() != group) continue;
      const QVariant code = fld(memT, "FI_IS_HEAT_EXCHANGER")->AsBoolean() ? QVariant() : QVariant(chCode);
      // Lines that already hold the right value are skipped, which spares an edit and a post.
      if (fld(memT, "IS_CH_CODE")->Value() == code) continue;
      memT->Edit();
      SetFieldGuarded(memT, QStringLiteral("IS_CH_CODE"), ChBoxCodeGuard, code, 32);
      memT->Post();
    }
  }
  // The table is back on its line with its controls on: let queued work run, but not the user's
  // input, which would edit the selection in the middle of a change.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- what a change costs ----

bool TDataModule_Selection::GroupHasDrawings() {
  const int groupId = fld(MemT_Selection, "GR_ID")->AsInteger();
  if (groupId <= 0) return false;
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(DataModule_Main->IBTransaction_User);
  q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = :GR_ID"));
  q.ParamByName(QStringLiteral("GR_ID")).SetAsInteger(groupId);
  q.ExecQuery();
  const int drawings = q.Fields(0).AsInteger();
  q.Close();
  return drawings > 0;
}

// Works out what a change of box or group would destroy, asks the user, and reports the outcome in
// resetKind: 0 nothing, 1 the line's grouping, 2 the grouping of the group being joined, 3 both, 4
// the drawings alone. It deletes nothing itself; ResetAfterChBoxChange acts on the kind. False
// means the user refused.
bool TDataModule_Selection::ConfirmChBoxChange(const QString& newCode, int newGroup, int oldGroup, int& otherGroupId,
                                               int& resetKind) {
  resetKind = 0;
  otherGroupId = 0;
  // No group before or after and no box: the change touches nothing that could be lost, so no
  // question is asked.
  if (newGroup == 0 && oldGroup == 0 && newCode.isEmpty()) return true;
  const auto groupText = [](bool several) {
    return several ? Text("_Text_CHBox_Groups", "These CH Box Groupings") + ' ' +
                         Text("_MsgConf_Reset_CHBox_Groups_Selection_Groups",
                              "are affected to at least one Selection Grouping.\nIf you change the CH Box Grouping of "
                              "this IU , the Selection Groupings will be deleted.\nThis includes outdoor and indoor "
                              "unit selection and all drawings. Do you want to continue ?")
                   : Text("_Text_CHBox_Group", "This CH Box Grouping") + ' ' +
                         Text("_MsgConf_Reset_CHBox_Group_Selection_Group",
                              "is affected to a Selection Grouping.\nIf you change the CH Box Grouping , the Selection "
                              "Grouping will be deleted.\nThis includes outdoor and indoor unit selection and all "
                              "drawings. Do you want to continue ?");
  };
  // In this step the grouping itself survives, so drawings are all that is at stake, and without
  // drawings the change goes through unasked.
  if (CurrentStep == OutdoorUnitStep) {
    if (!GroupHasDrawings()) return true;
    if (!confirmTwice(Text("_MsgConf_Reset_CHBox_Drawing", "If you change the CH Box selection, all drawings will be "
                                                           "deleted. Do you want to continue ?"),
                      TCoreServices::mkWarning))
      return false;
    resetKind = 4;
    return true;
  }
  const bool lineGrouped = fld(MemT_Selection, "GR_ID")->AsInteger() > 0;
  const bool groupGrouped = ChBoxGroupInGrouping(newGroup, otherGroupId);
  if (lineGrouped) {
    if (!confirmTwice(groupText(groupGrouped), TCoreServices::mkConfirmation)) return false;
    // A line of grouping 5 joining a group whose other line is in grouping 7 gives kind 3 and
    // loses both. If that group is in no grouping, kind 1 loses 5 alone.
    resetKind = groupGrouped ? 3 : 1;
    return true;
  }
  if (!groupGrouped) return true;
  if (!confirmTwice(groupText(false), TCoreServices::mkConfirmation)) return false;
  resetKind = 2;
  return true;
}

// Carries out what ConfirmChBoxChange announced. The caller must read lineGroupId before the
// change is written.
void TDataModule_Selection::ResetAfterChBoxChange(int lineGroupId, int otherGroupId, int resetKind) {
  // Deleting a grouping and loading the selection again can move the cursor, so the line's key is
  // taken first. The guard uses it to find the line again on the way out, after the lookup filters
  // are cleared.
  const QVariant lineId = fld(MemT_Selection, "IS_ID")->Value();
  const auto back = qScopeGuard([&] {
    ClearLookupFilters();
    if (MemT_Selection->Active() && lineId.isValid()) MemT_Selection->Locate(QStringLiteral("IS_ID"), lineId);
  });
  if (IsEditMode(MemT_Selection->State())) MemT_Selection->Post();
  switch (resetKind) {
    case 1: DeleteGroup(lineGroupId); break;
    case 2: DeleteGroup(otherGroupId); break;
    case 3:
      DeleteGroup(lineGroupId);
      // Both numbers may name the same grouping, which must be deleted just once.
      if (otherGroupId != lineGroupId) DeleteGroup(otherGroupId);
      break;
    case 4:
      DeleteGroupDrawings(1, 0, lineGroupId, QString());
      // Makes the deletion of the drawings permanent while keeping the transaction open for the
      // work that follows.
      if (DataModule_Main->IBTransaction_User->InTransaction()) DataModule_Main->IBTransaction_User->CommitRetaining();
      break;
    default: break;
  }
  // The tables are read again only if something was deleted. With kind 0 the lines in memory stay
  // as they are.
  if (resetKind > 0) LoadSelection(fld(IBQ_Selection, "SE_MODE")->AsInteger());
}

// ---- applying a group ----

bool TDataModule_Selection::ApplyChBoxGroup(int newGroup, int oldGroup) {
  TMemTable* memT = MemT_Selection;
  TField* category = fld(memT, "IS_TECHNOLOGY_CATEGORY");
  // A category edit may be what led here. The old group is then fitted under the category it was
  // built with, taken from OldValue while the line is being edited and from the current value
  // otherwise.
  const QVariant previous = IsEditMode(memT->State()) ? category->OldValue() : category->Value();
  const QString lineCategory = category->AsString();
  const QString previousCategory = previous.isValid() ? previous.toString() : lineCategory;
  const QString newCode = SmallestChBox(newGroup, lineCategory);
  const QString oldCode = SmallestChBox(oldGroup, previousCategory);

  int otherGroupId = 0, resetKind = 0;
  // A technology without boxes goes on without a question, and resetKind stays 0.
  const bool goOn = !reference()->TechnologyUsesChBox(lineCategory) ||
                    ConfirmChBoxChange(newCode, newGroup, oldGroup, otherGroupId, resetKind);
  if (!goOn) {
    if (!IsEditMode(memT->State())) memT->Edit();
    // A previous group of 0 is written back as an empty field, not as the number 0.
    SetFieldGuarded(memT, QStringLiteral("IS_CHBOX_GROUP"), ChBoxGroupGuard,
                    oldGroup == 0 ? QVariant() : QVariant(oldGroup), 32);
    memT->Post();
    return false;
  }
  // Read before the boxes are written and the groupings reset, as the line may have lost its
  // grouping by then.
  const int lineGroupId = fld(memT, "GR_ID")->AsInteger();
  SetChBoxGroupCode(newCode, newGroup);
  // The group left behind has changed in size, so its box is fitted again too. Moving from group 2
  // to 3 writes the boxes of 3 first, then of 2.
  if (oldGroup != 0 && oldGroup != newGroup) SetChBoxGroupCode(oldCode, oldGroup);
  ResetAfterChBoxChange(lineGroupId, otherGroupId, resetKind);
  SelectionServices().SetLastUsedStep(CurrentStep, true);
  return true;
}

// ---- the grouping's boxes against its outdoor unit ----

bool TDataModule_Selection::CheckChBoxDistribution(int kind, bool secondWarning) {
  const QString category = str(MemT_Selection, "IS_TECHNOLOGY_CATEGORY");
  if (!reference()->TechnologyUsesChBox(category)) return true;
  QVariant descriptor;
  GetChBoxGroupInfo(4, -1, descriptor);
  TIU_CHGroup_Distribution distribution;
  if (kind == 0) {
    const QString outdoorUnit =
        IBQ_Groups->Active() && !IBQ_Groups->IsEmpty() ? str(IBQ_Groups, "GR_OU_CODE") : QString();
    if (distribution.CheckDistribution(outdoorUnit, descriptor.toString())) return true;
    warn(Text("_MsgErr_Bad_IU_CHGroup_Distribution",
              "The Indoor Unit per CH Box Group distribution doesn't fit Outdoor Unit specification."));
    return false;
  }
  if (kind != 1) return true;
  const int branches = distribution.CheckBranches(category, descriptor.toString());
  // Result 0 is no objection. Result 2 is reported only when the caller asks for it with
  // secondWarning; the calls in the column hooks pass false and let it through.
  if (branches == 0 || (branches == 2 && !secondWarning)) return true;
  const char* key = branches == 1 ? "_MsgErr_Max_CHGroup_1" : "_MsgErr_Max_CHGroup_2";
  warn(FormatIndexed(Text(key, ""), {distribution.MultiGroupCount, distribution.MaxBranches}));
  return false;
}

namespace {
// The grouping's outdoor unit's largest number of boxes; false when the unit is not known.
bool maxBoxesOfGrouping(TDataModule_Selection* m, int& maxBoxes) {
  const QString outdoorUnit = m->IBQ_Groups->Active() && !m->IBQ_Groups->IsEmpty()
                                  ? m->IBQ_Groups->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString()
                                  : QString();
  if (outdoorUnit.isEmpty()) return false;
  const QVariant value = reference()->kbmMemTable_Outdoor_Unit->Lookup(
      QStringLiteral("OU_CODE"), outdoorUnit, QStringLiteral("OU_MAXIMUM_NUMBER_OF_CHBOX"));
  if (!value.isValid()) return false;
  maxBoxes = value.toInt();
  return true;
}
}  // namespace

// ---- the hooks of the two columns ----

void TDataModule_Selection::CheckChBoxCodeChange(TField* field) {
  MemT_SelectionIS_CH_CODEChange(field);
  if (!IsIdle() || ChBoxCodeGuard) return;
  // Held to the end of the method: the writes below would otherwise come back into this hook, and
  // the group hook tests the same flag.
  FlagScope guard(ChBoxCodeGuard);
  TMemTable* memT = MemT_Selection;
  const TControlsDisabler controlsOff(memT);
  if (!reference()->TechnologyUsesChBox(str(memT, "IS_TECHNOLOGY_CATEGORY"))) return;

  TField* groupField = fld(memT, "IS_CHBOX_GROUP");
  // Both old values are taken before the first post, because after a post OldValue no longer gives
  // the value from before the edit.
  const QVariant oldGroup = groupField->OldValue();
  const QVariant oldCode = field->OldValue();
  const auto restore = [&] {
    if (!IsEditMode(memT->State())) memT->Edit();
    SetFieldGuarded(memT, QStringLiteral("IS_CHBOX_GROUP"), ChBoxGroupGuard, oldGroup, 32);
    SetFieldGuarded(memT, QStringLiteral("IS_CH_CODE"), ChBoxCodeGuard, oldCode, 32);
    memT->Post();
  };
  const QString code = field->AsString();
  const int group = groupField->AsInteger();
  int otherGroupId = 0, resetKind = 0;
  // The same group is passed as new and old, since only the box changes here.
  if (!ConfirmChBoxChange(code, group, group, otherGroupId, resetKind)) {
    restore();
    return;
  }
  if (code.isEmpty()) {
    ClearLineChBox();
  } else if (group != 0) {
    SetChBoxGroupCode(code, group);
  } else {
    QVariant highest;
    GetChBoxGroupInfo(0, 0, highest);
    const bool editing = IsEditMode(memT->State());
    if (!editing) memT->Edit();
    // One above the highest number in the whole selection, so the new group cannot merge with a
    // filtered-out one. With groups 1 and 3 in use the line gets 4.
    SetFieldGuarded(memT, QStringLiteral("IS_CHBOX_GROUP"), ChBoxGroupGuard, highest.toInt() + 1, 32);
    memT->Post();
    int maxBoxes = 0;
    if (CurrentStep == OutdoorUnitStep && maxBoxesOfGrouping(this, maxBoxes)) {
      QVariant boxes;
      GetChBoxGroupInfo(3, -1, boxes);
      if (boxes.toInt() >= maxBoxes) {
        warn(Text("_MsgErr_Too_Many_CHBOX", "There are too many CH Box."));
        restore();
        return;
      }
      // The branch check comes first and a failure skips the second, so the user sees one warning
      // at most. Returning here also leaves out the reset, and the drawings stay.
      if (!CheckChBoxDistribution(1, false) || !CheckChBoxDistribution(0, false)) {
        restore();
        return;
      }
    }
    if (editing) memT->Edit();
  }
  ResetAfterChBoxChange(fld(memT, "GR_ID")->AsInteger(), otherGroupId, resetKind);
  SelectionServices().SetLastUsedStep(CurrentStep, true);
}

// Reacts to an edited group number in three stages: refuse a group that belongs elsewhere, apply
// the new one through ApplyChBoxGroup, then hold the result against the outdoor unit's limits.
void TDataModule_Selection::CheckChBoxGroupChange(TField* field) {
  MemT_SelectionIS_CHBOX_GROUPChange(field);
  if (!IsIdle() || ChBoxGroupGuard || ChBoxCodeGuard) return;
  FlagScope guard(ChBoxGroupGuard);
  const TWaitScope wait;
  TMemTable* memT = MemT_Selection;
  const TControlsDisabler controlsOff(memT);
  // The groupings are read again afterwards, on the same grouping.
  const auto groupsBack = qScopeGuard([this] {
    if (!IBQ_Groups->Active()) return;
    // The key is taken before the refresh, which may lose the row. The guard runs on the refusals
    // as well as on success.
    const QVariant groupId = IBQ_Groups->IsEmpty() ? QVariant() : IBQ_Groups->FieldByName(QStringLiteral("GR_ID"))->Value();
    IBQ_Groups->Refresh();
    if (groupId.isValid()) IBQ_Groups->Locate(QStringLiteral("GR_ID"), groupId);
  });

  const int newGroup = field->AsInteger();
  // Kept as a variant beside its integer form, so that a line without a group gets its empty field
  // back and not a 0.
  const QVariant oldGroupValue = field->OldValue();
  const int oldGroup = oldGroupValue.toInt();
  const QVariant oldCode = fld(memT, "IS_CH_CODE")->OldValue();
  const auto restore = [&] {
    if (!IsEditMode(memT->State())) memT->Edit();
    SetFieldGuarded(memT, QStringLiteral("IS_CHBOX_GROUP"), ChBoxGroupGuard, oldGroupValue, 32);
    SetFieldGuarded(memT, QStringLiteral("IS_CH_CODE"), ChBoxCodeGuard, oldCode, 32);
    memT->Post();
  };

  QString usedCode;
  // An unused number skips both checks, because it starts a new group. Group 0 enters, but neither
  // check objects to it.
  if (FindChBoxGroupCode(newGroup, usedCode)) {
    int groupId = 0;
    // The number is in use somewhere in the selection, yet no other visible line within a grouping
    // carries it.
    if (CurrentStep == OutdoorUnitStep && newGroup != 0 && !ChBoxGroupInGrouping(newGroup, groupId)) {
      CoreServices().ShowMessage(Text("_MsgErr_CHGroup_In_OtherSelGroup",
                                      "The CH Box Group you have chosen is in another Selection Group.\nChoose a CH "
                                      "Box Group in this Selection Group or Choose one that doesn't exist."),
                                 TCoreServices::mkError);
      restore();
      return;
    }
    if (ChBoxGroupInOtherCategory(newGroup)) {
      CoreServices().ShowMessage(Text("_MsgErr_CHGroup_In_Another_TC",
                                      "The CH Box Group you have chosen is in another technology category."),
                                 TCoreServices::mkError);
      restore();
      return;
    }
  }
  if (!ApplyChBoxGroup(newGroup, oldGroup)) return;
  // The limits concern the outdoor-unit step, and a line that ended up without a group adds no box
  // to test.
  if (CurrentStep != OutdoorUnitStep || fld(memT, "IS_CHBOX_GROUP")->IsNull()) return;
  int maxBoxes = 0;
  if (!maxBoxesOfGrouping(this, maxBoxes)) return;
  QVariant boxes;
  GetChBoxGroupInfo(3, -1, boxes);
  if (boxes.toInt() > maxBoxes) {
    warn(Text("_MsgErr_Too_Many_CHBOX", "There are too many CH Box."));
    restore();
    return;
  }
  if (!CheckChBoxDistribution(1, false) || !CheckChBoxDistribution(0, false)) restore();
}

// Goes over the grouped lines after a change elsewhere and gives a new box to those whose box has
// become too small.
void TDataModule_Selection::RecheckChBoxGroups() {
  if (!UsesChBoxes(1)) return;
  TMemTable* calc = kbmMemTable_Calc_Selection;
  // Keys and groups are copied out first, so the walk does not depend on a cursor that the re-fits
  // below would move.
  QList<QPair<int, int>> lines;  // IS_ID and group
  {
    const TControlsDisabler controlsOff(calc);
    const TBookmarkKeeper position(calc);
    const TFilterKeeper filter(calc);
    calc->SetFiltered(false);
    for (calc->First(); !calc->Eof(); calc->Next())
      lines.append({fld(calc, "IS_ID")->AsInteger(), fld(calc, "IS_CHBOX_GROUP")->AsInteger()});
  }
  // A re-fit may reload the lines: each is found again by its key.
  for (const auto& [lineId, group] : lines) {
    if (!MemT_Selection->Locate(QStringLiteral("IS_ID"), lineId)) continue;
    // The old group is passed as 0 because the line is not leaving one. A successful re-fit writes
    // the box to the group's other lines too, so when three lines share a box that is too small,
    // the first visit replaces it and the next two find it fitting.
    if (!ChBoxFitsGroup()) ApplyChBoxGroup(group, 0);
  }
}
