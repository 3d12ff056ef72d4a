// Editing of the line table: appending rooms and lines, default room names, and the
// change handlers and lookup filters that keep the combined lookup keys in step.
#include <bit>
#include <unordered_map>

#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Reference.h"
#include "app/uIndexManager.h"
#include "app/uTechnology.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection/internal/uSelectionFields.h"

using namespace selection_fields;

namespace {

// A stored line of this type hands on neither its type nor its unit code to a new line, and a new
// room whose single line has it gets a second one in AppendRoom.
const QString kZqd3 = QStringLiteral("ZQD3");

}  // namespace

// Writes one field while its guard is held, so that the change handler testing that guard does not
// rebuild or split the combined key. The kind picks the conversion: 1 writes text, 3 an integer,
// 32 the value as it is, and another kind writes nothing. An invalid value of kind 3 goes through
// SetValue, because toInt would turn it into 0.
void TDataModule_Selection::SetFieldGuarded(TMemTable* table, const QString& fieldName, bool& guard,
                                            const QVariant& value, int kind) {
  if (kind != 1 && kind != 3 && kind != 32) return;
  FlagScope scope(guard);
  TField* f = table->FieldByName(fieldName);
  if (kind == 1)
    f->SetAsString(value.toString());
  else if (kind == 3 && value.isValid())
    f->SetAsInteger(value.toInt());
  else
    f->SetValue(value);
}

// Takes orientation, category, type and unit from the stored line lineId into the current line of
// the memory table. A lineId that is not found, such as the 0 AppendRoom passes for an empty
// table, leaves the line in edit mode with nothing copied. A roomId of 0 leaves IBQ_Room where it
// stands.
void TDataModule_Selection::CopyStoredLineValues(int lineId, int roomId) {
  TMemTable* m = MemT_Selection;
  if (!IsEditMode(m->State())) m->Edit();
  if (roomId > 0) IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId);
  if (!IBQ_IU_Selection->Active() || !IBQ_IU_Selection->Locate(QStringLiteral("IS_ID"), lineId)) return;
  TDataSet* stored = IBQ_IU_Selection;
  fld(m, "IS_ORIENTATION")->SetValue(fld(stored, "IS_ORIENTATION")->Value());
  const QString type = str(stored, "IS_IU_TYPE");
  const QString category = str(stored, "IS_TECHNOLOGY_CATEGORY");
  const QString code = str(stored, "IS_IU_CODE");
  if (!type.isEmpty() && type != kZqd3 && !category.isEmpty()) {
    // Each write holds a guard, so neither sets off the other. Type T1 and category C1 give the
    // key T1~C1; without its guard the type's handler would join the new type to the old category,
    // which is replaced only in the next step.
    SetFieldGuarded(m, QStringLiteral("IS_IT_CODE_TC_CODE"), TypeKeyGuard, type + '~' + category, 1);
    SetFieldGuarded(m, QStringLiteral("IS_IU_TYPE"), Guard_IS_IU_TYPE, type, 1);
  }
  SetFieldGuarded(m, QStringLiteral("IS_TECHNOLOGY_CATEGORY"), Guard_IS_TECHNOLOGY_CATEGORY, category, 1);
  if (!code.isEmpty() && type != kZqd3) {
    const int mode = fld(stored, "IS_POWER_MODE")->AsInteger();
    SetFieldGuarded(m, QStringLiteral("IS_IU_POWER_MODE"), Guard_IS_IU_POWER_MODE, code + '~' + QString::number(mode), 1);
    SetFieldGuarded(m, QStringLiteral("IS_IU_CODE"), Guard_IS_IU_CODE, code, 1);
    // No guard is held here, so the handler builds the key again from IS_IU_CODE and the mode. The
    // code must therefore be in place first: U7 and mode 2 give U7~2 once more, while the reverse
    // order would join the mode to the old code.
    fld(m, "IS_POWER_MODE")->SetAsInteger(mode);
  }
}

// Gives back the proposed name if it is free, otherwise the prefix with the first free number. If
// "Room 01" exists, the prefix "Room" gives "Room 02"; an empty proposal counts as taken. With
// IBQ_Room closed, the first name that is not empty is used.
void TDataModule_Selection::MakeUniqueRoomName(const QString& prefix, const QString& proposed, QString& name) {
  const bool wasEditing = IBQ_Room->Active() && IsEditMode(IBQ_Room->State());
  if (wasEditing) IBQ_Room->Post();
  // Rooms are also deleted by statement: their names are free again.
  if (IBQ_Room->Active()) IBQ_Room->Refresh();
  const auto exists = [this](const QString& n) {
    return IBQ_Room->Active() && IBQ_Room->Lookup(QStringLiteral("RO_SHORT_NAME"), n, QStringLiteral("RO_ID")).isValid();
  };
  name = proposed;
  int counter = 0;
  while (name.isEmpty() || exists(name)) {
    ++counter;
    name = prefix + ' ' + QString::asprintf("%.2d", counter);
  }
  if (wasEditing) IBQ_Room->Edit();
}

// Appends a room with its first line, patterned on the line that was current. Filter and index are
// put aside for the insert and come back on both ways out. On success the current line is left in
// edit mode; on failure the open line is cancelled, the batch rolled back and the exception passed
// on.
void TDataModule_Selection::AppendRoom(int roomId, int bit) {
  FlagScope appending(RoomAppending);
  TMemTable* m = MemT_Selection;
  QString prefix = Text("_Text_Room", "Room");
  if (IsPackagedBit(bit)) prefix += '-';
  QString name;
  MakeUniqueRoomName(prefix, QString(), name);
  if (roomId > 0) IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId);
  const int previousLine = m->IsEmpty() ? 0 : fld(m, "IS_ID")->AsInteger();

  DetachBeforeInsert();
  const QString keptFilter = m->Filter();
  const bool keptFiltered = m->Filtered();
  ClearSelectionFilters();
  const QString keptIndex = m->IndexName();
  if (IndexManager)
    IndexManager->SetIndex(m, QString());
  else
    m->SetIndexName(QString());
  const auto restore = [&] {
    if (IndexManager)
      IndexManager->SetIndex(m, QString::fromLatin1(TIndexManager::RestoreLastIndex));
    else
      m->SetIndexName(keptIndex);
    SetSelectionFilter(keptFilter, keptFiltered, true);
  };

  // Shading alternates between 0 and 1 for each technology bit: a bit not seen yet counts as 0, so
  // its first room gets 1 and the next one 0. The old value is kept for the failure path.
  const int keptAlternate = AlternateFlags.value(bit, 0);
  int newRoomId = 0;
  // The room, its count and its lines are stored in one commit.
  TSelectionSaveBatch batch(this);
  try {
    m->Append();
    AlternateFlags[bit] = 1 - keptAlternate;
    fld(m, "Room_Alternate")->SetAsInteger(AlternateFlags[bit]);
    fld(m, "Not_First_Room")->SetAsBoolean(false);
    newRoomId = int(IBGenRoom.Value());
    fld(m, "RO_ID")->SetAsInteger(newRoomId);
    fld(m, "IS_ID")->SetAsInteger(int(IBGenIUsel.Value()));
    fld(m, "SE_ID")->SetValue(IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->Value());
    fld(m, "FI_TCS")->SetAsInteger(bit);
    SetFieldGuarded(m, QStringLiteral("RO_SHORT_NAME"), Guard_RO_SHORT_NAME, name, 1);
    SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), Guard_RO_NUMBER_OF_IU, 1, 3);

    CopyStoredLineValues(previousLine, 0);
    QString category;
    bool setCategory = true;
    // The category found here replaces the one just copied from the previous line, even when the
    // lookup finds nothing and the result is empty. That is why the copy has to come first.
    if (IsMakerVrfBit(bit)) {
      if (!IBQ_lkup_Range_Reference->Active()) IBQ_lkup_Range_Reference->Open();
      category = IBQ_lkup_Range_Reference->Lookup(QStringLiteral("TC_SELECTION"), bit, QStringLiteral("TC_CODE")).toString();
    } else if (TIBQuery* tcs = TcsLookup(bit)) {
      if (!tcs->Active()) tcs->Open();
      tcs->First();
      category = tcs->IsEmpty() ? QString() : str(tcs, "TC_CODE");
    } else {
      setCategory = false;  // bit 1 keeps the copied category
    }
    if (setCategory) SetFieldGuarded(m, QStringLiteral("IS_TECHNOLOGY_CATEGORY"), Guard_IS_TECHNOLOGY_CATEGORY, category, 1);
    m->Post();

    // The count of 2 is posted before the second line is made, because AppendRoomLine reads the
    // count from IBQ_Room and not from this line.
    if (str(m, "IS_IU_TYPE") == kZqd3 && fld(m, "RO_NUMBER_OF_IU")->AsInteger() == 1) {
      m->Edit();
      SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), Guard_RO_NUMBER_OF_IU, 2, 3);
      m->Post();
      // The second line belongs to the room just made.
      AppendRoomLine(newRoomId);
      m->Edit();
      // AppendRoomLine sets no type, so it is given here, without a guard, which lets the type's
      // handler build the combined key and the type flags.
      fld(m, "IS_IU_TYPE")->SetAsString(kZqd3);
      m->Post();
    }
    batch.Commit();
  } catch (...) {
    // The search for the room comes after the rollback and before restore(), while no filter can
    // hide it. newRoomId is still 0 when the failure came before the generator was read.
    if (IsEditMode(m->State())) m->Cancel();
    batch.Rollback();
    // A room that was not made leaves the shading sequence as it was.
    if (!m->Locate(QStringLiteral("RO_ID"), newRoomId)) AlternateFlags[bit] = keptAlternate;
    restore();
    throw;
  }
  restore();
  if (!m->IsEmpty()) m->Edit();
}

// Adds a line to an existing room, with the room's values read from IBQ_Room; type, category and
// unit are not set here. If the room is not found it returns without appending. A failed insert is
// cancelled and the filter put back before the exception goes on, so that AppendRoom can roll back
// its batch.
void TDataModule_Selection::AppendRoomLine(int roomId) {
  TMemTable* m = MemT_Selection;
  if (!IBQ_Room->Active() || !IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId)) return;
  // The room's shading follows its current line, whatever its technology.
  int bit = 0;
  if (!m->IsEmpty()) {
    bit = technologyOfCategory(str(m, "IS_TECHNOLOGY_CATEGORY"));
    // A shade of 1 goes to the new line, and the next AppendRoom for this bit turns it to 0. It is
    // read before the filter is cleared and the insert moves the cursor.
    if (bit) AlternateFlags[bit] = fld(m, "Room_Alternate")->AsInteger();
  }
  const QString keptFilter = m->Filter();
  const bool keptFiltered = m->Filtered();
  ClearSelectionFilters();
  DetachBeforeInsert();
  try {
    m->Append();
    fld(m, "IS_ID")->SetAsInteger(int(IBGenIUsel.Value()));
    for (const char* f : {"RO_ID", "SE_ID", "RO_VOLUME", "RO_SURFACE"}) fld(m, f)->SetValue(fld(IBQ_Room, f)->Value());
    fld(m, "FI_TCS")->SetAsInteger(CurrentTechnology);
    SetFieldGuarded(m, QStringLiteral("RO_SHORT_NAME"), Guard_RO_SHORT_NAME, fld(IBQ_Room, "RO_SHORT_NAME")->Value(), 1);
    SetFieldGuarded(m, QStringLiteral("RO_FLOOR"), Guard_RO_FLOOR, fld(IBQ_Room, "RO_FLOOR")->Value(), 1);
    SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), Guard_RO_NUMBER_OF_IU, fld(IBQ_Room, "RO_NUMBER_OF_IU")->Value(), 3);
    fld(m, "Not_First_Room")->SetAsBoolean(true);
    if (bit) fld(m, "Room_Alternate")->SetAsInteger(AlternateFlags.value(bit, 0));
    m->Post();
  } catch (...) {
    if (IsEditMode(m->State())) m->Cancel();
    SetSelectionFilter(keptFilter, keptFiltered, true);
    throw;
  }
  SetSelectionFilter(keptFilter, keptFiltered, true);
}

// ---- reference answers, kept while a selection loads ----

namespace {
// Asks once for each key while active is true and then answers from kept, false and 0 included.
// When not active it neither reads nor fills kept, so the answer comes fresh from the reference
// data.
template <typename T, typename Ask>
T remembered(bool active, QHash<QString, T>& kept, const QString& key, Ask ask) {
  if (!active) return ask();
  const auto it = kept.constFind(key);
  if (it != kept.cend()) return *it;
  const T value = ask();
  kept.insert(key, value);
  return value;
}
}  // namespace

bool TDataModule_Selection::isHeatExchangerType(const QString& type) {
  return remembered(loadMemo_.active, loadMemo_.heatExchangerType, type, [&] {
    return DataModule_Reference && DataModule_Reference->IsHeatExchangerType(type);
  });
}

bool TDataModule_Selection::isDxInterfaceType(const QString& type) {
  return remembered(loadMemo_.active, loadMemo_.dxInterfaceType, type, [&] {
    return DataModule_Reference && DataModule_Reference->IsDxInterfaceType(type);
  });
}

bool TDataModule_Selection::isHeatExchangerUnit(const QString& code) {
  return remembered(loadMemo_.active, loadMemo_.heatExchangerUnit, code, [&] {
    return DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(code);
  });
}

bool TDataModule_Selection::technologyUsesChBox(const QString& category) {
  return remembered(loadMemo_.active, loadMemo_.usesChBox, category, [&] {
    return DataModule_Reference && DataModule_Reference->TechnologyUsesChBox(category);
  });
}

double TDataModule_Selection::valueForTechnology(const QString& text, const QString& category) {
  const auto ask = [&] { return DataModule_Reference ? DataModule_Reference->GetValueForTechnology(text, category) : 0.0; };
  // Answers are kept by category and then by text. Without this early return the index operator
  // would create an empty inner table for a category asked about outside a load.
  if (!loadMemo_.active) return ask();
  return remembered(true, loadMemo_.valueForTechnology[category], text, ask);
}

// ---- field change handlers ----

void TDataModule_Selection::MemT_SelectionIS_IU_TYPEChange(TField* field) {
  TMemTable* m = MemT_Selection;
  const QString type = field->AsString();
  if (!Loading && !Guard_IS_IU_TYPE && !TypeKeyGuard) {
    // The key's handler would write the category, whose handler would write the key again.
    // TypeKeyGuard, shared by the handlers of type, category and key, breaks that circle. An empty
    // type clears the key instead of leaving a tilde and the category.
    FlagScope key(TypeKeyGuard);
    if (type.isEmpty())
      fld(m, "IS_IT_CODE_TC_CODE")->Clear();
    else
      fld(m, "IS_IT_CODE_TC_CODE")->SetAsString(type + '~' + str(m, "IS_TECHNOLOGY_CATEGORY"));
  }
  fld(m, "FI_IS_HEAT_EXCHANGER")->SetAsBoolean(isHeatExchangerType(type));
  fld(m, "FI_IS_DX_INTERFACE")->SetAsBoolean(isDxInterfaceType(type));
  if (!Loading) {
    MirrorValues values = AllUnchanged();
    values.IS_IU_TYPE = field->Value();
    MirrorLineToCalc(values);
  }
}

void TDataModule_Selection::MemT_SelectionIS_TECHNOLOGY_CATEGORYChange(TField* field) {
  TMemTable* m = MemT_Selection;
  const QString category = field->AsString();
  if (!Loading && !Guard_IS_TECHNOLOGY_CATEGORY && !TypeKeyGuard) {
    FlagScope key(TypeKeyGuard);
    if (category.isEmpty())
      fld(m, "IS_IT_CODE_TC_CODE")->Clear();
    else
      fld(m, "IS_IT_CODE_TC_CODE")->SetAsString(str(m, "IS_IU_TYPE") + '~' + category);
  }
  fld(m, "FI_IS_CHBOX_TC")->SetAsBoolean(technologyUsesChBox(category));
  const int bit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0;
  // A category without a bit falls back to the current technology, so the line still passes a
  // filter on FI_TCS for that technology, such as the one ValidateSelection sets.
  fld(m, "FI_TCS")->SetAsInteger(bit ? bit : CurrentTechnology);
  if (!Loading) RefreshLineUnitValues(1);
}

// Hands on the category of a chosen key: T1~C1 sets it to C1, cut to 20 characters, and a key
// without a tilde clears it. The type is not touched. A null key clears the category too, while an
// empty text or a bare tilde leaves it as it was.
void TDataModule_Selection::MemT_SelectionIS_IT_CODE_TC_CODEChange(TField* field) {
  if (Loading || TypeKeyGuard || Guard_IS_IT_CODE_TC_CODE) return;
  FlagScope key(TypeKeyGuard);
  TField* category = fld(MemT_Selection, "IS_TECHNOLOGY_CATEGORY");
  if (field->IsNull()) {
    category->Clear();
    return;
  }
  const QString keyText = field->AsString();
  if (keyText.isEmpty() || keyText == QLatin1String("~")) return;
  const int tilde = keyText.indexOf('~');
  if (tilde < 0)
    category->Clear();
  else
    category->SetAsString(keyText.mid(tilde + 1).left(20));
}

void TDataModule_Selection::MemT_SelectionIS_IU_CODEChange(TField* field) {
  TMemTable* m = MemT_Selection;
  const QString code = field->AsString();
  if (!Loading && !Guard_IS_IU_CODE && !PowerModeGuard && !UnitKeyGuard && !UnitCodeGuard) {
    // Code, power mode and their joint key have a guard each, and their three handlers test all of
    // these before writing, so only the handler that starts the change writes the other fields.
    // Code U7 with mode 2 gives U7~2.
    FlagScope key(UnitCodeGuard);
    if (code.isEmpty())
      fld(m, "IS_IU_POWER_MODE")->Clear();
    else
      fld(m, "IS_IU_POWER_MODE")->SetAsString(code + '~' + QString::number(fld(m, "IS_POWER_MODE")->AsInteger()));
  }
  fld(m, "FI_IS_HEAT_EXCHANGER")->SetAsBoolean(isHeatExchangerUnit(code));
  if (!Loading) RefreshLineUnitValues(1);
}

void TDataModule_Selection::MemT_SelectionIS_POWER_MODEChange(TField* field) {
  TMemTable* m = MemT_Selection;
  if (!Loading && !UnitKeyGuard && !UnitCodeGuard && !PowerModeGuard) {
    FlagScope key(PowerModeGuard);
    // Without a unit code the key is "~" and the mode, which no unit answers.
    if (field->IsNull())
      fld(m, "IS_IU_POWER_MODE")->Clear();
    else
      fld(m, "IS_IU_POWER_MODE")->SetAsString(str(m, "IS_IU_CODE") + '~' + QString::number(field->AsInteger()));
  }
  if (!Loading) RefreshLineUnitValues(1);
}

// Splits the key by position, not by the tilde: the last character is the mode and the last two
// are dropped to get the code, so U7~2 gives U7 and 2. This relies on modes of one digit. A null
// key clears the code and sets mode 0; an empty text or a bare tilde changes neither.
void TDataModule_Selection::MemT_SelectionIS_IU_POWER_MODEChange(TField* field) {
  TMemTable* m = MemT_Selection;
  if (!Loading && !Guard_IS_IU_POWER_MODE && !UnitCodeGuard && !PowerModeGuard && !UnitKeyGuard) {
    // Held over both writes: otherwise the new code would at once be joined to the old mode and
    // overwrite the key being split.
    FlagScope key(UnitKeyGuard);
    const QString keyText = field->AsString();
    if (field->IsNull()) {
      fld(m, "IS_IU_CODE")->Clear();
      fld(m, "IS_POWER_MODE")->SetAsInteger(0);
    } else if (!keyText.isEmpty() && keyText != QLatin1String("~")) {
      // A key shorter than "~" and its digit holds no code.
      fld(m, "IS_IU_CODE")->SetAsString(keyText.left(qMax(0, int(keyText.size()) - 2)));
      const QChar last = keyText.back();
      fld(m, "IS_POWER_MODE")->SetAsInteger(last.isDigit() ? last.digitValue() : 0);
    }
  }
  if (!Loading) RefreshLineUnitValues(1);
}

// ---- lookup filters ----

void TDataModule_Selection::IBQ_lkup_IU_TypeFilterRecord(TDataSet* ds, bool& accept) {
  accept = fld(ds, "TC_SELECTION")->AsInteger() == CurrentTechnology && fld(ds, "IT_REF_STATE")->AsInteger() == 0;
}

void TDataModule_Selection::IBQ_lkup_Range_LoadFilterRecord(TDataSet* ds, bool& accept) {
  const QString type = MemT_Selection->Active() ? str(MemT_Selection, "IS_IU_TYPE") : QString();
  accept = !type.isEmpty() && type == str(ds, "IT_CODE") && fld(ds, "TC_REF_STATE")->AsInteger() == 0;
}

void TDataModule_Selection::IBQ_lkup_Dravolenti_KitFilterRecord(TDataSet* ds, bool& accept) {
  const QString type = MemT_Selection->Active() ? str(MemT_Selection, "IS_IU_TYPE") : QString();
  accept = !type.isEmpty() && type == str(ds, "IT_CODE") && fld(ds, "DK_REF_STATE")->AsInteger() == 0;
}

void TDataModule_Selection::IBQ_lkup_CHBoxFilterRecord(TDataSet* ds, bool& accept) {
  accept = !ChBoxFilterCategory.isEmpty() && ChBoxFilterCategory == str(ds, "TC_CODE") &&
           fld(ds, "CH_REF_STATE")->AsInteger() == 0;
  // A minimum of 0 switches its check off. For 4 units a box with a maximum of 4 passes and one
  // with 3 does not.
  if (accept && ChBoxFilterMinUnits > 0)
    accept = fld(ds, "CH_MAXIMUM_NUMBER_OF_IU")->AsInteger() >= ChBoxFilterMinUnits;
  // The capacity asked for is a sum of horse powers: a box of exactly that capacity takes it.
  if (accept && ChBoxFilterMinCapacity > 0)
    accept = tol::Reaches(fld(ds, "CH_MAXIMUM_CAPACITY_OF_IU")->AsFloat(), ChBoxFilterMinCapacity);
}

void TDataModule_Selection::IBQ_lkup_Range_ReferenceFilterRecord(TDataSet* ds, bool& accept) {
  accept = fld(ds, "TC_SELECTION")->AsInteger() == CurrentTechnology;
  if (!accept) return;
  // The first four technologies also need the row's type to match the line's, so a line without a
  // type gets no rows. Wmb asks only for state 0, and the rest take each row of the technology
  // whatever its state.
  switch (CurrentTechnology) {
    case BitOf(TTechnology::Tessaly):
    case BitOf(TTechnology::Kelda):
    case BitOf(TTechnology::KeldaVrf):
    case BitOf(TTechnology::WmbVrf): {
      const QString type = MemT_Selection->Active() ? str(MemT_Selection, "IS_IU_TYPE") : QString();
      accept = !type.isEmpty() && type == str(ds, "IT_CODE") && fld(ds, "TC_REF_STATE")->AsInteger() == 0;
      break;
    }
    case BitOf(TTechnology::Wmb):
      accept = fld(ds, "TC_REF_STATE")->AsInteger() == 0;
      break;
    default:
      break;
  }
}

// Finds the first unit in state 0 with this type and this power in the column asked for, and
// returns its cooling and heating capacity for the category's technology. No match gives 0 and 0,
// which is remembered as well. The caller must have checked that DataModule_Reference exists and
// that the table is open.
std::pair<double, double> TDataModule_Selection::rangeCapacities(TMemTable* units, const QString& type,
                                                                  const QString& category, THorsePowerColumn column,
                                                                  double horsePower) {
  const quint64 stamp = units->DataStamp();
  const QString language = languageCode();
  if (rangeMemo_.unitsStamp != stamp || rangeMemo_.language != language) {
    rangeMemo_.capacities.clear();
    rangeMemo_.unitsStamp = stamp;
    rangeMemo_.language = language;
  }
  const int bit = DataModule_Reference->GetTechnologyBit(category);
  // Powers are keyed by their exact bits but compared with a tolerance in the walk, so two nearly
  // equal powers get an entry each and may lead to the same unit.
  const TRangeCapacityKey key{type, bit, column, std::bit_cast<quint64>(horsePower)};
  if (const auto kept = rangeMemo_.capacities.constFind(key); kept != rangeMemo_.capacities.cend()) return *kept;

  // The rows must stay in the order of the THorsePowerColumn values, which serve as the index.
  static const char* const columns[3][3] = {
      {"IU_MINIMUM_HORSE_POWER", "IU_MINIMUM_COOLING_CAPACITY", "IU_MINIMUM_HEATING_CAPACITY"},
      {"IU_NOMINAL_HORSE_POWER", "IU_NOMINAL_COOLING_CAPACITY", "IU_NOMINAL_HEATING_CAPACITY"},
      {"IU_MAXIMUM_HORSE_POWER", "IU_MAXIMUM_COOLING_CAPACITY", "IU_MAXIMUM_HEATING_CAPACITY"}};
  const char* const* names = columns[int(column)];
  std::pair<double, double> found{0, 0};
  if (!units->IsEmpty()) {
    TField* state = fld(units, "IU_REF_STATE");
    TField* unitType = fld(units, "IT_CODE");
    TField* power = fld(units, names[0]);
    TField* cooling = fld(units, names[1]);
    TField* heating = fld(units, names[2]);
    const TControlsDisabler controlsOff(units);
    const TBookmarkKeeper position(units);
    for (units->First(); !units->Eof(); units->Next()) {
      if (state->AsInteger() != 0 || unitType->AsString() != type || !tol::Equal(power->AsFloat(), horsePower)) continue;
      found = {TDataModule_Reference::ValueForBit(cooling->AsString(), bit),
               TDataModule_Reference::ValueForBit(heating->AsString(), bit)};
      break;
    }
  }
  // The walk reads the table without changing it: its stamp stays.
  rangeMemo_.capacities.insert(key, found);
  return found;
}

void TDataModule_Selection::IBQ_lkup_Range_LoadCalcFields(TDataSet* ds) {
  if (Loading) return;
  const QString type = str(ds, "IT_CODE");
  const QString category = str(ds, "TC_CODE");
  fld(ds, "it_code_tc_code")->SetAsString(type + '~' + category);
  if (!DataModule_Reference) return;
  TMemTable* units = DataModule_Reference->kbmMemTable_Indoor_Unit;
  if (!units->Active()) return;

  using enum THorsePowerColumn;
  const double minPower = fld(ds, "MIN_POWER")->AsFloat();
  const double minNominal = fld(ds, "MIN_NOMIN_POWER")->AsFloat();
  const double maxNominal = fld(ds, "MAX_NOMIN_POWER")->AsFloat();
  double maxPower = fld(ds, "MAX_POWER")->AsFloat();
  // The 2.8 maximum is offered as 2.5; the stored row is left as it is.
  if (tol::Equal(maxPower, 2.8)) maxPower = 2.5;

  // The minimum column is searched only if a minimum power is given and does not lie above the
  // nominal one: 0.8 with a nominal 1 is looked up as a minimum, while 0 falls back to the nominal
  // 1. The upper end mirrors this, so a 2.8 turned into 2.5 is searched as a maximum if the
  // nominal is 2.5.
  const auto [lowCool, lowHeat] = minPower != 0 && tol::Reaches(minNominal, minPower)
                                      ? rangeCapacities(units, type, category, Minimum, minPower)
                                      : rangeCapacities(units, type, category, Nominal, minNominal);
  const auto [highCool, highHeat] = maxPower != 0 && tol::AtMost(maxNominal, maxPower)
                                        ? rangeCapacities(units, type, category, Maximum, maxPower)
                                        : rangeCapacities(units, type, category, Nominal, maxNominal);

  QString cool, heat;
  if (MemT_Selection->Active() && !MemT_Selection->IsEmpty()) {
    // Shown to the user: the user's number format, as everywhere a figure is read.
    const auto num = [](double v) { return FloatToStr(v); };
    const QString unit = Text("_LoadUnit", "kW");
    // Only what the line asks for is named. Capacities 2.2 and 5.6 give " Cool:2.2-5.6kW" with the
    // default words and a decimal point; a line without loads shows the short name alone.
    if (fld(MemT_Selection, "IS_SENSIBLE_COOLING_LOAD")->AsFloat() != 0 ||
        fld(MemT_Selection, "IS_TOTAL_COOLING_LOAD")->AsFloat() != 0)
      cool = ' ' + Text("_Text_Cool", "Cool") + ':' + num(lowCool) + '-' + num(highCool) + unit;
    if (fld(MemT_Selection, "IS_HEAT_LOAD")->AsFloat() != 0)
      heat = ' ' + Text("_Text_Heat", "Heat") + ':' + num(lowHeat) + '-' + num(highHeat) + unit;
  }
  fld(ds, "lkup_Result_Range_Load")->SetAsString(str(ds, "TC_SHORT_NAME") + cool + heat);
}
