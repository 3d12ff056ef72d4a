/*
 * Keeps what one calculation looks up repeatedly and counts its lines by indoor-unit type. Fields
 * and the room-unit factor table are resolved on first request and then reused, so a table must
 * stay alive while its cached fields are in use.
 */
#include "selection/uSelection_Calculation_Sub.h"

#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"

TSelection_Calculation_Sub::TSelection_Calculation_Sub() : Distribution(std::make_unique<TIU_CHGroup_Distribution>()) {}

TField* TSelection_Calculation_Sub::FieldOf(TDataSet* table, const char* name) {
  // The inner key is the address of the name, not its characters, so a name must be a literal; a
  // reused text buffer could return another field.
  TField*& slot = FieldsByTable[table][name];
  if (!slot) slot = table->FieldByName(QLatin1String(name));
  return slot;
}

TMemTable* TSelection_Calculation_Sub::RoomUnits() {
  if (!RoomUnitTable) BuildRoomUnitTemperatureTable();
  return RoomUnitTable.get();
}

TSelection_Calculation_Sub::~TSelection_Calculation_Sub() = default;

int TSelection_Calculation_Sub::CountIndoorUnitTypes(TDataSet* lines) {
  IndoorUnitCount = QjxCount = Qjx1Count = Kns2Count = Kns2KvlhCount = 0;
  if (!lines->Active()) lines->Open();
  TField* type = lines->FieldByName(QStringLiteral("IS_IU_TYPE"));
  TField* code = lines->FieldByName(QStringLiteral("IS_IU_CODE"));
  const TControlsDisabler controlsOff(lines);
  const TBookmarkKeeper position(lines);
  for (lines->First(); !lines->Eof(); lines->Next()) {
    const QString unit = code->AsString();
    if (DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(unit)) continue;
    const QString t = type->AsString();
    ++IndoorUnitCount;
    if (t == QLatin1String("QJX") || (t == QLatin1String("QJX1") && unit.contains(QLatin1String("KVL3Ek"))))
      ++QjxCount;
    else if (t == QLatin1String("QJX1"))
      ++Qjx1Count;
    else if (t == QLatin1String("KNS2")) {
      ++Kns2Count;
      // A KVLH unit counts in both numbers, so Kns2KvlhCount never exceeds Kns2Count.
      if (unit.contains(QLatin1String("KVLH"))) ++Kns2KvlhCount;
    }
  }
  return IndoorUnitCount;
}
