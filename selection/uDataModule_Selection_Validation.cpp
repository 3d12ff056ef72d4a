// The checks of a product line's (or grouping's) lines before their step is left, the filter of
// the indoor-unit references a line may choose, the mirroring of the controls columns into the
// calculation copy, and clearing one cooling load on every line.
#include <QScopeGuard>

#include "Comp/AA_Tolerance.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uMarketExclusionFragments.h"
#include "selection/uSelection_Exceptions.h"

namespace {

QString str(TDataSet* ds, const char* field) { return ds->FieldByName(QString::fromLatin1(field))->AsString(); }
TField* fld(TDataSet* ds, const char* field) { return ds->FieldByName(QString::fromLatin1(field)); }

// The product line each check code of the selection steps tests; code 2 tests the current
// grouping and any code not listed tests the lines as they are filtered, both by unit code.
struct TValidationLine {
  int code;
  TTechnology technology;
};
// Tessaly stands twice because it can be checked in two ways. Going from code to technology is
// therefore unambiguous, while the way back also needs the selection mode.
constexpr TValidationLine kValidationLines[] = {
    {0, TTechnology::Tessaly},  {1, TTechnology::Tessaly},     {3, TTechnology::Wmb},
    {4, TTechnology::WmbVrf},   {5, TTechnology::Kelda},       {6, TTechnology::KeldaVrf},
    {7, TTechnology::Multi},    {8, TTechnology::Qj},          {9, TTechnology::Davrel},
    {10, TTechnology::Braventol}, {11, TTechnology::Korvalentis}, {12, TTechnology::Braventols}};
constexpr int kByLoadCode = 1;
constexpr int kGroupingCode = 2;

// A result of 0 means that the code names no product line; ValidateSelection then sets no filter
// of its own.
int validationBit(int code) {
  for (const TValidationLine& l : kValidationLines)
    if (l.code == code) return BitOf(l.technology);
  return 0;
}

void showMessage(const QString& text, TCoreServices::TMessageKind kind) { CoreServices().ShowMessage(text, kind); }

}  // namespace

// Finds the check code for a technology bit: Tessaly gives 1 in selection mode 1 and 0 in the
// others, Kelda gives 5, and a bit without a row gives -1.
int TDataModule_Selection::ValidationCodeOf(int bit, int selectionMode) {
  if (bit == BitOf(TTechnology::Tessaly)) return selectionMode == 1 ? kByLoadCode : 0;
  for (const TValidationLine& l : kValidationLines)
    if (BitOf(l.technology) == bit && l.code != kByLoadCode) return l.code;
  return -1;
}

// ---- indoor-unit references ----

void TDataModule_Selection::kbmMemTable_IU_ReferenceFilterRecord(TDataSet* ds, bool& accept) {
  // Mode 1 offers the units in state 0 that have a display text, whatever their type, and mode 0
  // narrows them to the current line. In another mode accept keeps the value it came in with.
  if (ReferenceFilterMode == 1) {
    accept = fld(ds, "IU_REF_STATE")->AsInteger() == 0 && !str(ds, "lkup_Result_IU_Reference").isEmpty();
    return;
  }
  if (ReferenceFilterMode != 0) return;
  const bool lineOpen = MemT_Selection->Active() && !MemT_Selection->IsEmpty();
  const QString type = lineOpen ? str(MemT_Selection, "IS_IU_TYPE") : QString();
  const QString category = lineOpen ? str(MemT_Selection, "IS_TECHNOLOGY_CATEGORY") : QString();
  const QString code = str(ds, "IU_CODE");
  const QString unitType = str(ds, "IT_CODE");
  accept = fld(ds, "IU_REF_STATE")->AsInteger() == 0 && unitType == type && str(ds, "TC_CODE") == category &&
           !str(ds, "lkup_Result_IU_Reference").isEmpty();
  if (accept) {
    // The market is asked only about units that passed the comparisons above. Without Manager or
    // the identification module the language or the country is passed as an empty text.
    const QString language = Manager ? Manager->LanguageCode : QString();
    const QString country = DataModule_Identification ? DataModule_Identification->CompanyCountryCode() : QString();
    accept = IsIndoorUnitOfferedOnMarket(code, unitType, language, country);
  }
  if (accept && IsPackagedBit(CurrentTechnology)) {
    // A packaged line offers only the units its combinations hold at that power mode.
    TMemTable* combinations = CombinationCopies.value(CurrentTechnology);
    // A combination copy that is missing or closed refuses the unit instead of letting it through.
    accept = combinations && combinations->Active() &&
             combinations
                 ->Lookup(QStringLiteral("IU_CODE;CB_IU_POWER_MODE"),
                          QVariantList{code, fld(ds, "IU_POWER_MODE")->AsInteger()}, QStringLiteral("IU_CODE"))
                 .isValid();
  }
}

// ---- mirroring of the controls columns ----

namespace {
using TMirrorMember = QVariant TDataModule_Selection::MirrorValues::*;
}

// The field's new value in its column's place, every other column left as it is.
static void mirrorColumn(TDataModule_Selection* module, TMirrorMember member, TField* field) {
  if (module->Loading) return;
  TDataModule_Selection::MirrorValues values = TDataModule_Selection::AllUnchanged();
  // A cleared field goes over as an invalid value in place of the mark from AllUnchanged(), so
  // that it is not taken for a column without a change.
  values.*member = field->IsNull() ? QVariant() : field->Value();
  module->MirrorLineToCalc(values);
}

void TDataModule_Selection::MemT_SelectionIS_RCS_GROUPChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_RCS_GROUP, field);
}
void TDataModule_Selection::MemT_SelectionIS_RC_CODEChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_RC_CODE, field);
}
void TDataModule_Selection::MemT_SelectionIS_IR_CODE_PANELChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_IR_CODE_PANEL, field);
}
void TDataModule_Selection::MemT_SelectionIS_IR_CODEChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_IR_CODE, field);
}
void TDataModule_Selection::MemT_SelectionIS_SS_CODEChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_SS_CODE, field);
}
void TDataModule_Selection::MemT_SelectionIS_TI_CODEChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_TI_CODE, field);
}
void TDataModule_Selection::MemT_SelectionIS_CHBOX_GROUPChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_CHBOX_GROUP, field);
}
void TDataModule_Selection::MemT_SelectionIS_CH_CODEChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_CH_CODE, field);
}
void TDataModule_Selection::MemT_SelectionIS_HEAT_LOADChange(TField* field) {
  mirrorColumn(this, &MirrorValues::IS_HEAT_LOAD, field);
}
// The gateway is not part of the calculation copy.
void TDataModule_Selection::MemT_SelectionIS_IR_CODE_GATEWAYChange(TField*) {}

// Ties each controls column to its handler, so the fields must exist by now. The lambda keeps its
// own copy of the member pointer, as the array ends with this method, and calls through this, so
// the module must live as long as the fields can report changes.
void TDataModule_Selection::BindControlsColumnHandlers() {
  const std::pair<const char*, void (TDataModule_Selection::*)(TField*)> handlers[] = {
      {"IS_RCS_GROUP", &TDataModule_Selection::MemT_SelectionIS_RCS_GROUPChange},
      {"IS_RC_CODE", &TDataModule_Selection::MemT_SelectionIS_RC_CODEChange},
      {"IS_IR_CODE_PANEL", &TDataModule_Selection::MemT_SelectionIS_IR_CODE_PANELChange},
      {"IS_IR_CODE", &TDataModule_Selection::MemT_SelectionIS_IR_CODEChange},
      {"IS_SS_CODE", &TDataModule_Selection::MemT_SelectionIS_SS_CODEChange},
      {"IS_TI_CODE", &TDataModule_Selection::MemT_SelectionIS_TI_CODEChange},
      {"IS_CHBOX_GROUP", &TDataModule_Selection::MemT_SelectionIS_CHBOX_GROUPChange},
      {"IS_CH_CODE", &TDataModule_Selection::MemT_SelectionIS_CH_CODEChange},
      {"IS_HEAT_LOAD", &TDataModule_Selection::MemT_SelectionIS_HEAT_LOADChange},
      {"IS_IR_CODE_GATEWAY", &TDataModule_Selection::MemT_SelectionIS_IR_CODE_GATEWAYChange}};
  for (const auto& [name, handler] : handlers)
    fld(MemT_Selection, name)->OnChange = [this, handler = handler](TField* f) { (this->*handler)(f); };
}

// ---- checks before a step is left ----

bool TDataModule_Selection::ValidateSelection(int checkCode) {
  // One walk over the calculation copy gathers counts, sums and flags; the verdicts come after it,
  // and a failed one shows its message and returns false. Missing reference data is an exception,
  // not a failed check.
  TDataModule_Reference* ref = DataModule_Reference;
  if (!ref) throw EDatabaseError(QStringLiteral("The reference data are not loaded"));
  TMemTable* memT = MemT_Selection;
  TMemTable* calc = kbmMemTable_Calc_Selection;

  // An open edit is stored first, so that its values take part in the checks.
  if (memT->Active() && IsEditMode(memT->State())) memT->Post();
  const QString keptFilter = memT->Filter();
  const bool keptFiltered = memT->Filtered();
  // Left in reverse: the filter of both tables, then the line, then the controls.
  const TControlsDisabler controlsOff(memT);
  const TBookmarkKeeper position(memT);
  const auto filterBack = qScopeGuard([&] { SetSelectionFilter(keptFilter, keptFiltered, false); });

  const bool byLoad = checkCode == kByLoadCode;
  // The product line codes, 0 included, also have each unit code compared with the line's type.
  // The load check, the grouping check and unlisted codes skip that, so the four part counts stay
  // 0 for them.
  const bool byReference = !byLoad && checkCode != kGroupingCode && (checkCode == 0 || validationBit(checkCode) != 0);
  if (checkCode != kGroupingCode) {
    const int bit = validationBit(checkCode);
    if (bit) SetSelectionFilter(QStringLiteral("FI_TCS=%1").arg(bit), true, false);
  }
  const char* unfinishedKey = byLoad ? "_MsgErr_Empty_RangeLoad" : "_MsgErr_Empty_Reference";

  bool unfinished = false;
  int partA = 0, partB = 0, partC = 0, partD = 0;
  int ordinaryUnits = 0, dxLines = 0;
  bool someNotStandalone = false;
  double activeExchangerHp = 0, dxHp = 0, noBoxHp = 0;
  int noBoxLines = 0;
  QString lastCategory;
  QList<int> mismatchedLines;

  TMemTable* references = kbmMemTable_IU_Reference;
  const TFilterKeeper referenceFilter(references);
  // In mode 0 the filter shows only units for the current line, and the lookups below would miss
  // the units of other lines.
  references->SetFiltered(false);
  {
    const TControlsDisabler calcOff(calc);
    for (calc->First(); !calc->Eof(); calc->Next()) {
      const QString type = str(calc, "IS_IU_TYPE");
      const QString category = str(calc, "IS_TECHNOLOGY_CATEGORY");
      QString code = str(calc, "IS_IU_CODE");
      const double hp = fld(calc, "iu_selected_horse_power")->AsFloat();
      const bool exchangerUnit = ref->IsHeatExchangerUnit(code);
      // An active exchanger is a line whose type is a heat exchanger while its unit is not.
      // Ordinary units are neither exchanger nor DX interface; whether there are any decides which
      // power limits apply to a grouping.
      const bool activeExchanger = !exchangerUnit && ref->IsHeatExchangerType(type);
      const bool dx = ref->IsDxInterfaceType(type);
      if (!exchangerUnit && !activeExchanger && !dx) ++ordinaryUnits;
      if (dx) ++dxLines;
      if (!ref->IsStandaloneHeatExchanger(type, calc)) someNotStandalone = true;
      // After the walk this is the category of the last line, and the grouping rules below use it
      // for the whole grouping.
      lastCategory = category;

      if (byReference && !code.isEmpty()) {
        const QVariant unitType = references->Lookup(QStringLiteral("IU_CODE"), code, QStringLiteral("IT_CODE"));
        if (!unitType.isValid() || unitType.toString() != type) {
          // Emptying the local copy makes the line count as unfinished below. The line itself is
          // cleared after the walk, since that write sets off the change handler of the unit code.
          code.clear();
          mismatchedLines << fld(calc, "IS_ID")->AsInteger();
        } else if (code.endsWith(QLatin1String("-1")) || code.endsWith(QLatin1String("-2"))) {
          // The ending tells the two halves of a block apart: a code with 16.0 adds to partA if it
          // ends in -1 and to partB if it ends in -2, and 20.0 goes to partC and partD in the same
          // way. Only the totals are compared later, so two first halves need two second halves.
          const bool first = code.endsWith(QLatin1String("-1"));
          if (code.contains(QLatin1String("16.0"))) ++(first ? partA : partB);
          if (code.contains(QLatin1String("20.0"))) ++(first ? partC : partD);
        }
      }
      // By load a line is finished once it has a category. Otherwise it needs a unit code, and one
      // rejected above counts as empty.
      const QString tested = byLoad ? category : code;
      if (tested.isEmpty()) unfinished = true;

      if (checkCode == kGroupingCode) {
        if (activeExchanger) activeExchangerHp += hp;
        if (dx) dxHp += hp;
        // Only technologies that use CH boxes are counted here, and group 0 stands for a line
        // without a box.
        if (!exchangerUnit && ref->TechnologyUsesChBox(category) && fld(calc, "IS_CHBOX_GROUP")->AsInteger() == 0) {
          ++noBoxLines;
          noBoxHp += hp;
        }
      }
    }
  }
  // A code that no longer belongs to its line's type is taken away from the line.
  for (int lineId : mismatchedLines) {
    if (!memT->Locate(QStringLiteral("IS_ID"), lineId)) continue;
    memT->Edit();
    fld(memT, "IS_IU_CODE")->Clear();
    memT->Post();
  }

  bool failed = false;
  if (checkCode == kGroupingCode) {
    const QString outdoorUnit =
        IBQ_Groups->Active() && !IBQ_Groups->IsEmpty() ? str(IBQ_Groups, "GR_OU_CODE") : QString();
    TMemTable* outdoorUnits = ref->kbmMemTable_Outdoor_Unit;
    const QVariant nominal =
        outdoorUnit.isEmpty() ? QVariant()
                              : outdoorUnits->Lookup(QStringLiteral("OU_CODE"), outdoorUnit,
                                                     QStringLiteral("OU_NOMINAL_HORSE_POWER"));
    // Without its outdoor unit in the catalogue a grouping has nothing to weigh power against.
    const bool known = nominal.isValid();
    const double p = nominal.toDouble();
    if (lastCategory == QLatin1String("VRF3PKVRT") || lastCategory == QLatin1String("VRF3PKVRTH")) {
      // These two categories may run partly without boxes: with a nominal power of 10, 5 still
      // passes and 6 fails. Within the limit the lines are only counted in a reminder.
      if (known && tol::Exceeds(noBoxHp, p / 2)) {
        showMessage(Text("_MsgErr_Too_Many_HP_With_No_CHBOX",
                         "Take care; the number of IU dedicated for only cooling is limited to 50% of the OU "
                         "capacity."),
                    TCoreServices::mkOutOfRange);
        failed = true;
      } else if (known && noBoxLines > 0) {
        showMessage(FormatIndexed(Text("_MsgErr_No_CHBox_Nb", "%d IU are without CH Box, they will work in only "
                                                              "cooling mode."),
                                  {noBoxLines}),
                    TCoreServices::mkReminder);
      }
    } else if (noBoxLines > 1) {
      // In the other categories one line without a box brings a warning, and a second one fails
      // the check.
      showMessage(Text("_MsgErr_Too_Many_IU_With_No_CHBOX",
                       "You cannot select more than one IU without a CH Box. To go to the next step, write a number "
                       "on the CH box group."),
                  TCoreServices::mkError);
      failed = true;
    } else if (noBoxLines == 1) {
      showMessage(Text("_MsgErr_No_CHBox", "Warning ! There is one indoor unit without CH Box. This indoor unit will "
                                           "use cooling mode only."),
                  TCoreServices::mkWarning);
    }
    const QString dxText = Text("_MsgErr_Too_Many_HP_With_DXKit",
                                "Take care; the total capacity of installed DX Kits can never exceed the %d%% of the "
                                "total system capacity.");
    if (ordinaryUnits > 0) {
      // Beside ordinary units, active exchangers and DX kits may each take 30 percent of the
      // nominal power, which is 6 out of 20. They are tested apart, so both messages can appear.
      if (known && tol::Exceeds(activeExchangerHp, p * 30 / 100)) {
        showMessage(Text("_MsgErr_Too_Many_HP_With_VOR_Active",
                         "Take care; the total capacity of installed Active VORs can never exceed the 30% of the total "
                         "system capacity."),
                    TCoreServices::mkOutOfRange);
        failed = true;
      }
      if (known && tol::Exceeds(dxHp, p * 30 / 100)) {
        showMessage(FormatIndexed(dxText, {30}), TCoreServices::mkOutOfRange);
        failed = true;
      }
    } else if (known && tol::Exceeds(dxHp, p)) {
      // With no ordinary units the DX kits may take the full nominal power, and the exchangers are
      // not limited.
      showMessage(FormatIndexed(dxText, {100}), TCoreServices::mkOutOfRange);
      failed = true;
    } else if (dxLines == 1 && (ref->IsTessalyCode(lastCategory) || ref->IsWmbVrfCode(lastCategory))) {
      // A single DX line in these technologies fails the check, although its message is of the
      // warning kind.
      showMessage(Text("_MsgErr_MonoSplit_DXKit", "MonoSplit DX Kit is forbidden."), TCoreServices::mkWarning);
      failed = true;
    }
  }

  if (failed) return false;
  if (unfinished) {
    showMessage(Text(unfinishedKey, "The selection must be finished to proceed to the next step."),
                TCoreServices::mkError);
    return false;
  }
  if (partA != partB || partC != partD) {
    showMessage(Text("_MsgErr_Part_IU", "Your selection is invalid. Missing part of ZQD block."),
                TCoreServices::mkError);
    return false;
  }
  // The flag stays false both for an empty table and for one with nothing but standalone heat
  // exchangers, hence the two messages.
  if (!someNotStandalone) {
    if (calc->IsEmpty())
      showMessage(Text("_MsgErr_No_IU", "Your selection is invalid. Add rooms to your selection."),
                  TCoreServices::mkError);
    else
      showMessage(Text("_MsgErr_Not_Found_IU_Not_HE", "Your selection is invalid. There are only heat exchangers."),
                  TCoreServices::mkError);
    return false;
  }
  // The box distribution is examined only for a grouping that passed everything above, and its
  // answer becomes the result.
  if (checkCode == kGroupingCode) return CheckChBoxDistribution(1, true);
  return true;
}

// ---- loads ----

void TDataModule_Selection::ClearCoolingLoad(bool total) {
  if (!IBQ_Selection->Active() || IBQ_Selection->IsEmpty()) return;
  // A column name cannot be a query parameter, so one of these two literals goes into the
  // statement text, while the selection's id is bound.
  const QString column = total ? QStringLiteral("IS_TOTAL_COOLING_LOAD") : QStringLiteral("IS_SENSIBLE_COOLING_LOAD");
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  {
    // Release is reached only if the update went through; an exception leaves the block and skips
    // the commit as well. That commit takes in whatever else is pending in this transaction and
    // keeps its context open.
    TIBSavepointScope savepoint(transaction);
    TQ_User q;
    q.SetTransaction(transaction);
    q.SQL().SetText(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET %1 = NULL WHERE RO_ID IN "
                                   "(SELECT RO_ID FROM ROOM WHERE SE_ID = :SE_ID)")
                        .arg(column));
    q.ParamByName(QStringLiteral("SE_ID")).SetAsInteger(fld(IBQ_Selection, "SE_ID")->AsInteger());
    q.ExecSQL();
    savepoint.Release();
  }
  transaction->CommitRetaining();
  // The lines in memory show it too, so that a line saved later does not write the load back.
  TMemTable* memT = MemT_Selection;
  if (!memT->Active()) return;
  const TControlsDisabler controlsOff(memT);
  const TBookmarkKeeper position(memT);
  const TFilterKeeper filter(memT);
  // The statement reached each room of the selection, so the filter goes off to reach the lines it
  // would hide. The keepers put filter and position back at the end.
  memT->SetFiltered(false);
  // Change handlers that test Loading skip key building, mirroring and refreshing while the lines
  // are cleared.
  FlagScope loading(Loading);
  for (memT->First(); !memT->Eof(); memT->Next()) {
    if (fld(memT, column.toLatin1().constData())->IsNull()) continue;
    memT->Edit();
    memT->FieldByName(column)->Clear();
    memT->Post();
  }
}
