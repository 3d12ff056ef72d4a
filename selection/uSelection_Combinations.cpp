// The packaged lines' combinations seen one at a time: the positions of the combination the
// dialog shows, the rooms offered for them and the heat exchangers added; its check; and its
// application to the selection as new lines gathered in a grouping. Also the market filters of
// the outdoor units offered for a grouping and of the indoor units offered for a position.
#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>

#include "Comp/AA_Fonctions.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uIndexManager.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uMarketExclusionFragments.h"
#include "selection/internal/uSelectionFields.h"

using namespace selection_fields;

namespace {

// Empty when there is no Manager; both market filters below pass this text on as it is.
QString language() { return Manager ? Manager->LanguageCode : QString(); }
QString country() {
  return DataModule_Identification ? DataModule_Identification->CompanyCountryCode() : QString();
}

// Item i of a "/" list, empty past its end.
QString item(const QStringList& list, int i) { return i < list.size() ? list[i] : QString(); }

// Runs a fill of a table the module guards: the insert guard is off meanwhile and the controls
// are disabled; both come back however the fill ends.
template <class F>
void fillGuarded(TMemTable* table, F fill) {
  // The two locals are destroyed in reverse order, so the insert guard is back on the table before
  // its controls are enabled again.
  const TControlsDisabler controlsOff(table);
  table->BeforeInsert = nullptr;
  const auto guardAgain = qScopeGuard([table] { table->BeforeInsert = &TDataModule_Selection::RefuseGridInsert; });
  fill();
}

}  // namespace

// The C locale keeps the point as decimal sign whatever the user's settings, and one decimal is
// always written: 2 gives "2.0" and 2.5 gives "2.5". Localizing is left to the display, see
// ShowHorsePowerThroughLocale.
QString TDataModule_Selection::FormatHorsePower(double value) { return QLocale::c().toString(value, 'f', 1); }

// Changes just the text handed to the display. The stored value keeps its form, so code that reads
// the field back as a number does not depend on the user's locale.
void TDataModule_Selection::ShowHorsePowerThroughLocale(TField* field) {
  field->OnGetText = [](TField*, QString& text, bool) { text = LocalizeNumberText(text); };
}

// Abort breaks off the insert that raised the event. Code that fills a table with this hook has to
// take the hook off first, as fillGuarded does.
void TDataModule_Selection::RefuseGridInsert(TDataSet*) { Abort(); }

// "MONO" has no search of its own in the technology table: it shares the bit of Multi. Other codes
// count when their technology has CombinationFilter set; an unknown code gives 0.
int TDataModule_Selection::CombinationBitOfCategory(const QString& category) {
  if (category == QLatin1String("MONO")) return BitOf(TTechnology::Multi);
  for (const TTechnologyInfo& t : Technologies)
    if (t.CombinationFilter && category == QLatin1String(t.Code)) return BitOf(t.Technology);
  return 0;
}

// The way back from a bit to a category. The Multi bit stands for two categories, so the outdoor
// unit's code decides: one that contains "VUN", in capitals, gives MONO, any other MULTI. A bit
// whose technology has no CombinationFilter gives an empty text.
QString TDataModule_Selection::CombinationLineCategory(int bit, const QString& outdoorUnit) {
  if (bit == BitOf(TTechnology::Multi))
    return outdoorUnit.contains(QLatin1String("VUN")) ? QStringLiteral("MONO") : QStringLiteral("MULTI");
  const TTechnologyInfo* t = TechnologyOfBit(bit);
  return t && t->CombinationFilter ? QString::fromLatin1(t->Code) : QString();
}

TField* TDataModule_Selection::AddLookupField(TMemTable* table, TFieldType type, const QString& fieldName, int size,
                                              const QString& keyFields, TDataSet* lookupDataSet,
                                              const QString& resultField, const QString& lookupKeyFields) {
  // Fields can be added only while the table is closed; on an open or null table nothing is
  // created and the caller gets null.
  if (!table || table->Active()) return nullptr;
  // A size has a meaning for text alone, so callers may pass any size with the other types.
  if (type != ftString) size = 0;
  auto* f = new TField(table, fieldName, type, size, fkLookup);
  f->SetKeyFields(keyFields);
  // The lookup table may be null here and be set later, as the room fields of the combination
  // tables need.
  f->SetLookupDataSet(lookupDataSet);
  f->SetLookupKeyFields(lookupKeyFields);
  f->SetLookupResultField(resultField);
  return f;
}

// The combination tables, IBQ_lkup_OU_By_TC and kbmMemTable_IU_Reference_Selection_Process have to
// exist before this runs. Inside, the combination query is made before the detail table, whose
// lookup field takes the query's pointer.
void TDataModule_Selection::createCombinationObjects() {
  for (const auto& line : PackagedLines()) {
    auto* rooms = new TMemTable(this);
    rooms->setObjectName(QStringLiteral("kbmMemTable_%1_Room").arg(QLatin1String(line.name)));
    // The room id is text here but an integer in the detail and heat exchanger tables. Code that
    // moves an id between them converts it, with QString::number one way and toInt the other.
    rooms->FieldDefs().Add(QStringLiteral("FI_RO_ID"), ftString, 20);
    rooms->FieldDefs().Add(QStringLiteral("FI_ROOM"), ftString, 50);
    CombinationRoomTables.insert(line.bit, rooms);
    auto* source = new TDataSource(this);
    source->setObjectName(QStringLiteral("DS_Combination_%1").arg(QLatin1String(line.name)));
    source->SetDataSet(CombinationTable(line.bit));
    CombinationSources.insert(line.bit, source);
    CombinationTable(line.bit)->BeforeInsert = &TDataModule_Selection::RefuseGridInsert;
  }

  // The three parameters pick one combination of one outdoor unit, and the rows are the indoor
  // units it allows. The columns of both tables are there for the record filter and for the
  // calculated reference.
  IBQ_lkup_Comb_IUREF = makeLookup(
      "IBQ_lkup_Comb_IUREF",
      QStringLiteral("SELECT CB.OU_CODE, CB.TC_CODE, CB.CB_SORT_ORDER, CB.IU_CODE, CB.CB_COMB, CB.CB_COMB_SUB, "
                     "CB.CB_NB_IU, CB.CB_IU_POWER_MODE, CB.CB_IU_COOL_CAP, CB.CB_IU_HEAT_CAP, CB.CB_COMB_GROUP, "
                     "IU.IU_NOMINAL_HORSE_POWER, IU.IU_MINIMUM_HORSE_POWER, IU.IU_MAXIMUM_HORSE_POWER, "
                     "IU.IU_REFERENCE, IU.IT_CODE, IU.IU_REF_STATE FROM COMBINATION CB "
                     "JOIN INDOOR_UNIT IU ON IU.IU_CODE = CB.IU_CODE JOIN OUTDOOR_UNIT OU ON OU.OU_CODE = CB.OU_CODE "
                     "JOIN TECHNOLOGY_CATEGORY TC ON TC.TC_CODE = OU.TC_CODE "
                     "WHERE CB.OU_CODE = :OU_CODE AND CB.CB_COMB = :CB_COMB AND CB.CB_COMB_SUB = :CB_COMB_SUB "
                     "ORDER BY CB.CB_SORT_ORDER, CB.CB_COMB, CB.CB_COMB_SUB, IU.IU_NOMINAL_HORSE_POWER"));
  IBQ_lkup_Comb_IUREF->SetParamCheck(true);
  new TField(IBQ_lkup_Comb_IUREF, QStringLiteral("Calc_IU_Ref"), ftString, 50, fkCalculated);
  IBQ_lkup_Comb_IUREF->OnCalcFields = [this](TDataSet* ds) { IBQ_lkup_Comb_IUREFCalcFields(ds); };
  // The filter compares each unit with the row the detail table stands on, so its answer changes
  // when the detail moves to another position.
  IBQ_lkup_Comb_IUREF->OnFilterRecord = [this](TDataSet* ds, bool& accept) { IBQ_lkup_Comb_IUREFFilterRecord(ds, accept); };

  // The join to COMBINATION drops outdoor units that have no combination in their own category. It
  // also yields one row per combination, which the GROUP BY folds back to one row per unit, sorted
  // by the unit's lowest sort order.
  IBQ_OU_KELDA_MULTI = makeLookup(
      "IBQ_OU_KELDA_MULTI",
      QStringLiteral("SELECT OU.OU_CODE, TC.TC_SELECTION FROM OUTDOOR_UNIT OU "
                     "JOIN TECHNOLOGY_CATEGORY TC ON TC.TC_CODE = OU.TC_CODE "
                     "JOIN COMBINATION CB ON CB.OU_CODE = OU.OU_CODE AND CB.TC_CODE = TC.TC_CODE "
                     "WHERE OU.OU_REF_STATE = 0 AND TC.TC_SELECTION IN (2, 4, 8, 16, 32, 64, 256, 512) "
                     "GROUP BY OU.OU_CODE, TC.TC_SELECTION ORDER BY MIN(CB.CB_SORT_ORDER), OU.OU_CODE"));
  DS_OU_KELDA_MULTI = new TDataSource(this);
  DS_OU_KELDA_MULTI->setObjectName(QStringLiteral("DS_OU_KELDA_MULTI"));
  DS_OU_KELDA_MULTI->SetDataSet(IBQ_OU_KELDA_MULTI);

  IBQ_lkup_OU_By_TC->OnFilterRecord = [this](TDataSet* ds, bool& accept) { IBQ_lkup_OU_By_TCFilterRecord(ds, accept); };

  // Every packaged category is one of the nine codes: the room fields are always there.
  kbmMemTable_Combination_Detail = new TMemTable(this);
  kbmMemTable_Combination_Detail->setObjectName(QStringLiteral("kbmMemTable_Combination_Detail"));
  TMemTable* detail = kbmMemTable_Combination_Detail;
  // The horse power FI_IU_HP is held as text, as the combination table gives it. The record filter
  // reads it back as a number.
  for (const char* name : {"FI_TC_CODE", "FI_OU_CODE", "FI_IU_HP", "FI_IU_CODE"})
    detail->FieldDefs().Add(QString::fromLatin1(name), ftString, 20);
  detail->FieldDefs().Add(QStringLiteral("FI_IU_COOL_CAP"), ftFloat);
  detail->FieldDefs().Add(QStringLiteral("FI_IU_HEAT_CAP"), ftFloat);
  detail->FieldDefs().Add(QStringLiteral("FI_IU_POWER_MODE"), ftInteger);
  detail->FieldDefs().Add(QStringLiteral("FI_RO_ID"), ftInteger);
  detail->FieldDefs().Add(QStringLiteral("FI_COMB_GROUP"), ftInteger);
  detail->FieldDefs().Add(QStringLiteral("FI_IU_NOMINAL_HORSE_POWER"), ftFloat);
  AddLookupField(detail, ftString, QStringLiteral("FI_LOOKUP_IU"), 50, QStringLiteral("FI_IU_CODE"),
                 IBQ_lkup_Comb_IUREF, QStringLiteral("Calc_IU_Ref"), QStringLiteral("IU_CODE"));
  // No lookup table yet: each packaged line has its own room table, and BuildCombinationDetail
  // connects the one that belongs to the category shown.
  AddLookupField(detail, ftString, QStringLiteral("FI_LOOKUP_ROOM"), 50, QStringLiteral("FI_RO_ID"), nullptr,
                 QStringLiteral("FI_ROOM"), QStringLiteral("FI_RO_ID"));
  detail->BeforeInsert = &TDataModule_Selection::RefuseGridInsert;
  DS_Combination_Detail = new TDataSource(this);
  DS_Combination_Detail->setObjectName(QStringLiteral("DS_Combination_Detail"));
  DS_Combination_Detail->SetDataSet(detail);

  kbmMemTable_Combination_HeatExchanger = new TMemTable(this);
  kbmMemTable_Combination_HeatExchanger->setObjectName(QStringLiteral("kbmMemTable_Combination_HeatExchanger"));
  TMemTable* exchangers = kbmMemTable_Combination_HeatExchanger;
  exchangers->FieldDefs().Add(QStringLiteral("FI_IU_CODE"), ftString, 20);
  exchangers->FieldDefs().Add(QStringLiteral("FI_RO_ID"), ftInteger);
  // Heat exchangers are looked up in the general unit offer and not in the combination query, as
  // they need not belong to the combination.
  AddLookupField(exchangers, ftString, QStringLiteral("FI_LOOKUP_IU"), 20, QStringLiteral("FI_IU_CODE"),
                 kbmMemTable_IU_Reference_Selection_Process, QStringLiteral("IU_REFERENCE"), QStringLiteral("IU_CODE"));
  AddLookupField(exchangers, ftString, QStringLiteral("FI_LOOKUP_ROOM"), 50, QStringLiteral("FI_RO_ID"), nullptr,
                 QStringLiteral("FI_ROOM"), QStringLiteral("FI_RO_ID"));
  exchangers->BeforeInsert = &TDataModule_Selection::RefuseGridInsert;
  DS_Combination_HeatExchanger = new TDataSource(this);
  DS_Combination_HeatExchanger->setObjectName(QStringLiteral("DS_Combination_HeatExchanger"));
  DS_Combination_HeatExchanger->SetDataSet(exchangers);
}

// ---- the detail of one combination ----

void TDataModule_Selection::BuildCombinationDetail(const QString& horsePowers, const QString& category,
                                                   const QString& outdoorUnit, int comb, int combSub,
                                                   const QStringList& preselected, const QString& powerModes,
                                                   const QString& coolingCapacities, const QString& heatingCapacities,
                                                   const QString& groups, const QString& nominalHorsePowers) {
  TIBQuery* units = IBQ_lkup_Comb_IUREF;
  // The query is closed before its parameters change, and opened again for the units of the
  // combination asked for.
  units->Close();
  units->ParamByName(QStringLiteral("OU_CODE")).SetAsString(outdoorUnit);
  units->ParamByName(QStringLiteral("CB_COMB")).SetAsInteger(comb);
  units->ParamByName(QStringLiteral("CB_COMB_SUB")).SetAsInteger(combSub);
  units->Open();
  const QStringList positions = horsePowers.split('/');
  // Splitting an empty text still gives one empty item, so the empty case is tested apart and
  // counts as no position. "2.5/3.5" counts as two.
  const int count = horsePowers.isEmpty() ? 0 : int(positions.size());

  const int bit = CombinationBitOfCategory(category);
  TMemTable* rooms = CombinationRoomTable(bit);
  TMemTable* detail = kbmMemTable_Combination_Detail;
  TMemTable* exchangers = kbmMemTable_Combination_HeatExchanger;

  // These lists run parallel to the positions. One that is shorter does no harm: item() gives an
  // empty text past its end, which reads as 0 for the mode and the group.
  const QStringList modes = powerModes.split('/'), cooling = coolingCapacities.split('/'),
                    heating = heatingCapacities.split('/'), groupList = groups.split('/'),
                    nominals = nominalHorsePowers.split('/');
  int lastOfferedRoom = 0;
  bool anyOffered = false;
  if (rooms) {
    const TControlsDisabler roomsOff(rooms);
    // The table is made anew, so rooms offered for an earlier combination do not stay in the list.
    rooms->Close();
    rooms->CreateTable();
    // The rooms that already hold lines of the line shown.
    DeleteEmptyRooms();
    IBQ_Room->Close();
    IBQ_Room->Open();
    for (IBQ_Room->First(); !IBQ_Room->Eof(); IBQ_Room->Next()) {
      const int roomId = fld(IBQ_Room, "RO_ID")->AsInteger();
      // A room is offered when at least one line of the selection table stands in it. With that
      // table closed, just the new rooms are offered.
      if (!MemT_Selection->Active() ||
          !MemT_Selection->Lookup(QStringLiteral("RO_ID"), roomId, QStringLiteral("RO_ID")).isValid())
        continue;
      rooms->Append();
      fld(rooms, "FI_RO_ID")->SetAsString(QString::number(roomId));
      fld(rooms, "FI_ROOM")->SetAsString(str(IBQ_Room, "RO_SHORT_NAME"));
      rooms->Post();
      lastOfferedRoom = roomId;
      anyOffered = true;
    }
    // New rooms: one for the single-room combinations, else one per position.
    const bool oneRoom = category == QLatin1String("QJ") ||
                         (category == QLatin1String("WMB") && outdoorUnit == SingleRoomOutdoorUnit);
    // With three positions this makes three rooms, or a single one for the single-room cases. In
    // that case the detail's fill runs out of rooms after the first position, stays on the last
    // row, and so puts all positions in the same room.
    const int newRooms = oneRoom ? 1 : count;
    const QString prefix = Text("_Text_Room", "Room") + '-';
    for (int i = 0; i < newRooms; ++i) {
      QString name;
      MakeUniqueRoomName(prefix, QString(), name);
      // The id comes from a database generator, which does not give the same value twice. It
      // therefore stays valid for this room although the row is deleted again below, and
      // ApplyCombination can store the room under it.
      const int roomId = int(IBGenRoom.Value());
      IBQ_Room->Append();
      fld(IBQ_Room, "RO_ID")->SetAsInteger(roomId);
      fld(IBQ_Room, "SE_ID")->SetValue(IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->Value());
      fld(IBQ_Room, "RO_SHORT_NAME")->SetAsString(name);
      fld(IBQ_Room, "RO_NUMBER_OF_IU")->SetAsInteger(1);
      IBQ_Room->Post();
      rooms->Append();
      fld(rooms, "FI_RO_ID")->SetAsString(QString::number(roomId));
      fld(rooms, "FI_ROOM")->SetAsString(name);
      rooms->Post();
    }
    // The new rooms leave the database again: the first line applied to one stores it. The
    // room query is read again so that it no longer shows them as stored.
    DeleteEmptyRooms();
    IBQ_Room->Close();
    IBQ_Room->Open();
  }

  // Done on each build, also with a null table, so that the room names come from the room table of
  // this category and not from that of the combination shown before.
  fld(detail, "FI_LOOKUP_ROOM")->SetLookupDataSet(rooms);
  fld(exchangers, "FI_LOOKUP_ROOM")->SetLookupDataSet(rooms);

  fillGuarded(detail, [&] {
    detail->Close();
    detail->CreateTable();
    ShowHorsePowerThroughLocale(fld(detail, "FI_IU_HP"));
    // If rooms 5 and 7 are offered as already used and 8 and 9 are new, the cursor is placed on 7
    // and moved to 8, and the positions then take 8 and 9 in turn. Used rooms can be chosen from
    // the list but are not preset.
    if (rooms) {
      // The first new room: the one after the last room offered.
      if (anyOffered && rooms->Locate(QStringLiteral("FI_RO_ID"), QString::number(lastOfferedRoom)))
        rooms->Next();
      else
        rooms->First();
    }
    const int unitCount = units->RecordCount();
    for (int i = 0; i < count; ++i) {
      detail->Append();
      if (rooms && !rooms->IsEmpty()) fld(detail, "FI_RO_ID")->SetAsInteger(str(rooms, "FI_RO_ID").toInt());
      fld(detail, "FI_IU_POWER_MODE")->SetAsInteger(item(modes, i).toInt());
      fld(detail, "FI_IU_COOL_CAP")->SetAsFloat(StrToFloatDotComma(item(cooling, i), true));
      fld(detail, "FI_IU_HEAT_CAP")->SetAsFloat(StrToFloatDotComma(item(heating, i), true));
      fld(detail, "FI_COMB_GROUP")->SetAsInteger(item(groupList, i).toInt());
      fld(detail, "FI_IU_NOMINAL_HORSE_POWER")->SetAsFloat(StrToFloatDotComma(item(nominals, i), true));
      // Moves on to the room of the next position. After the last room the table still stands on
      // it, so further positions share that room.
      if (rooms) rooms->Next();
      fld(detail, "FI_TC_CODE")->SetAsString(category);
      fld(detail, "FI_OU_CODE")->SetAsString(outdoorUnit);
      fld(detail, "FI_IU_HP")->SetAsString(positions[i]);
      // Preselected codes are matched to positions by index, and only if there are enough for all
      // positions: with two positions and three codes, the first two are used here. A code the
      // combination query does not find leaves its position empty, and a list that is too short
      // leaves them all empty.
      if (preselected.size() >= count && count > 0) {
        if (units->Lookup(QStringLiteral("IU_CODE"), preselected[i], QStringLiteral("IU_CODE")).isValid())
          fld(detail, "FI_IU_CODE")->SetAsString(preselected[i]);
      } else if (preselected.isEmpty() && unitCount == 1) {
        // Nothing was preselected and the combination query counts a single unit, so there is no
        // choice to make and the position is filled at once.
        units->First();
        fld(detail, "FI_IU_CODE")->SetAsString(str(units, "IU_CODE"));
      }
      detail->Post();
    }
    detail->First();
  });

  fillGuarded(exchangers, [&] {
    exchangers->Close();
    exchangers->CreateTable();
    TMemTable* offer = kbmMemTable_IU_Reference_Selection_Process;
    // All preselected codes are tried, also those already used for positions; the ones found in
    // the heat exchanger offer get a row. Their room stays empty at this point.
    for (const QString& code : preselected) {
      if (!offer->Active() || !offer->Lookup(QStringLiteral("IU_CODE"), code, QStringLiteral("IU_CODE")).isValid())
        continue;
      exchangers->Append();
      fld(exchangers, "FI_IU_CODE")->SetAsString(code);
      exchangers->Post();
    }
    // Users cannot insert rows, as the guard refuses it, so blank rows are added up to four for
    // them to fill in. One heat exchanger found leaves three blank rows; ApplyCombination skips
    // those that stay blank.
    while (exchangers->RecordCount() < 4) {
      exchangers->Append();
      exchangers->Post();
    }
    exchangers->First();
  });
  // The room follows the unit for these two categories. For any other the hook is cleared, since a
  // build for KELDA or WMB may have set it before.
  TField* exchanger = fld(exchangers, "FI_IU_CODE");
  if (category == QLatin1String("KELDA") || category == QLatin1String("WMB"))
    exchanger->OnChange = [this](TField* f) { HeatExchangerUnitChange(f); };
  else
    exchanger->OnChange = nullptr;
}

// Turns the current row of the combination table into the "/" lists that BuildCombinationDetail
// expects and returns the row's outdoor unit, or an empty text without a row. It preselects no
// unit.
QString TDataModule_Selection::BuildDetailOfCurrentCombination(int bit) {
  TMemTable* table = CombinationTable(bit);
  if (!table || !table->Active() || table->IsEmpty()) {
    // No combination (an outdoor unit without any): no positions either, so that no earlier
    // combination's detail stands for it.
    BuildCombinationDetail(QString(), QString(), QString(), 0, 0, {}, QString(), QString(), QString(), QString(),
                           QString());
    return QString();
  }
  // Past the last row (Eof) the last combination is still the current one.
  QStringList horsePowers, modes, cooling, heating, groups, nominals;
  const int positions = CombinationPositions(bit);
  for (int k = 1; k <= positions; ++k) {
    const QString hp = table->FieldByName(QStringLiteral("FI_%1").arg(k))->AsString();
    // Positions are filled from the first on, so the first empty horse power ends the list: "2.5",
    // "3.5" and an empty third field give "2.5/3.5".
    if (hp.isEmpty()) break;
    const auto text = [table, k](const char* suffix) {
      return table->FieldByName(QStringLiteral("FI_%1_%2").arg(k).arg(QLatin1String(suffix)))->AsString();
    };
    // The six lists grow together, and an empty value still adds an item. This keeps item i of
    // each list on position i after the joining and splitting.
    horsePowers << hp;
    modes << text("IU_POWER_MODE");
    cooling << text("COOL_CAP");
    heating << text("HEAT_CAP");
    groups << text("COMBINATION_GROUP");
    nominals << text("IU_NOMINAL_HORSE_POWER");
  }
  const QString outdoorUnit = str(table, "FI_OUTDOOR_UNIT");
  BuildCombinationDetail(horsePowers.join('/'), str(table, "FI_TECHNO_CAT"), outdoorUnit,
                         str(table, "FI_COMBINATION").toInt(), str(table, "FI_COMBINATION_SUB").toInt(), {},
                         modes.join('/'), cooling.join('/'), heating.join('/'), groups.join('/'), nominals.join('/'));
  return outdoorUnit;
}

// Keeps the room of a heat exchanger row in step with its unit: no unit means no room, a first
// unit gets a default room, and a room that is already set stays when the unit is replaced.
void TDataModule_Selection::HeatExchangerUnitChange(TField* field) {
  TDataSet* row = field->DataSet();
  if (field->AsString().isEmpty()) {
    // Clearing the room also makes the next unit chosen in this row get a default room again.
    fld(row, "FI_RO_ID")->Clear();
    return;
  }
  if (!fld(row, "FI_RO_ID")->IsNull()) return;
  TMemTable* rooms = nullptr;
  if (CurrentTechnology == BitOf(TTechnology::Wmb) || CurrentTechnology == BitOf(TTechnology::Kelda))
    rooms = CombinationRoomTable(CurrentTechnology);
  // Past its last row (where the detail's build leaves it) the table still stands on that row.
  if (rooms && rooms->Active() && !rooms->IsEmpty())
    fld(row, "FI_RO_ID")->SetAsInteger(str(rooms, "FI_RO_ID").toInt());
}

// A closed or empty detail fails without a message. An empty position and, for WMB, a mix of the
// two kinds of unit each show their own warning. Heat exchangers are not checked here.
bool TDataModule_Selection::ValidateCombinationDetail() {
  TMemTable* detail = kbmMemTable_Combination_Detail;
  bool result = detail->Active() && !detail->IsEmpty();
  if (!result) return false;
  bool emptyPosition = false, floorType = false, otherType = false;
  {
    // The inner block ends before the warnings, so the detail is back on its row with its controls
    // enabled while a message is shown.
    const TControlsDisabler controlsOff(detail);
    const TBookmarkKeeper position(detail);
    for (detail->First(); !detail->Eof(); detail->Next()) {
      const QString code = str(detail, "FI_IU_CODE");
      if (code.isEmpty()) {
        emptyPosition = true;
        result = false;
        break;
      }
      // A code that contains "KLD", in any case, is of one kind and every other code of the other.
      // Both flags are set only if the rows read so far mix them; the loop stops at the first
      // empty position.
      if (CurrentTechnology == BitOf(TTechnology::Wmb)) {
        if (code.contains(QLatin1String("KLD"), Qt::CaseInsensitive))
          floorType = true;
        else
          otherType = true;
      }
    }
  }
  if (emptyPosition)
    CoreServices().ShowWarning(Text("_MsgErr_Empty_Reference", "The selection must be finished to proceed to the next step."));
  if (floorType && otherType) {
    CoreServices().ShowWarning(Text("_MsgErr_Concealed_Type", "Floor concoaled type can not be used with other unit types"));
    return false;
  }
  return result;
}

// ---- applying a combination ----

QStringList TDataModule_Selection::ApplyCombination(const QString& outdoorUnit) {
  // Works on the detail and heat exchanger tables as BuildCombinationDetail filled them and the
  // user completed them. It does not call ValidateCombinationDetail: rows without a unit are
  // skipped. The result holds the ids of the new lines as text.
  TMemTable* m = MemT_Selection;
  TMemTable* detail = kbmMemTable_Combination_Detail;
  TMemTable* exchangers = kbmMemTable_Combination_HeatExchanger;
  const int bit = CurrentTechnology;
  const QString category = CombinationLineCategory(bit, outdoorUnit);
  QStringList newLines;

  // The state of the selection table is noted before anything is changed, because the restore
  // function below puts back exactly these values.
  const QString keptFilter = m->Filter();
  const bool keptFiltered = m->Filtered();
  const TBookmark keptPosition = m->Active() && !m->IsEmpty() ? m->Bookmark() : TBookmark();
  const bool keptAutoCalc = m->AutoCalcFields(), keptRecalc = m->RecalcOnFetch();
  const QString keptIndex = m->IndexName();
  // The room lookups below tell a used room from a new one by its lines, so no line may be hidden
  // by a filter while they run.
  DropLineFilters();
  m->DisableControls();
  m->SetAutoCalcFields(false);
  m->SetRecalcOnFetch(false);
  DetachBeforeInsert();
  // The index manager remembers the index it replaces, and the restore asks it for the last one.
  // Without a manager the name kept above is set again.
  if (IndexManager)
    IndexManager->SetIndex(m, QString());
  else
    m->SetIndexName(QString());

  const auto restore = [&] {
    // This also runs while another exception is being handled, so a standard exception raised here
    // is logged and not passed on; otherwise it would hide the first one.
    try {
      // A failure between Append and Post leaves the line half filled. It is dropped before the
      // other settings are put back.
      if (IsEditMode(m->State())) m->Cancel();
      m->SetAutoCalcFields(keptAutoCalc);
      m->SetRecalcOnFetch(keptRecalc);
      AttachBeforeInsert();
      if (IndexManager)
        IndexManager->SetIndex(m, QString::fromLatin1(TIndexManager::RestoreLastIndex));
      else
        m->SetIndexName(keptIndex);
      SetLineFilter(keptFilter, keptFiltered, false);
      if (!keptPosition.isEmpty() && m->BookmarkValid(keptPosition)) m->GotoBookmark(keptPosition);
    } catch (const std::exception& e) {
      qWarning().noquote() << "The selection table could not be restored:" << e.what();
    }
    // Outside the try block, so that the controls come back even if the restore failed. Closing
    // the two tables means that a combination has to be built again before it can be applied
    // again.
    m->EnableControls();
    detail->Close();
    exchangers->Close();
  };
  // Groups the lines appended so far, also after a failure.
  const auto group = [&] {
    // Creating the group may leave the table on another index, so the one in use before is put
    // back.
    const QString index = m->IndexName();
    if (SelectionServices().CreateGroup && !newLines.isEmpty()) SelectionServices().CreateGroup(newLines, outdoorUnit);
    if (m->IndexName() != index) m->SetIndexName(index);
  };

  // A room that holds lines already keeps its stored columns; a new room is stored from its
  // first line with the number of units the combination puts in it.
  QHash<int, int> newRoomUnits;
  const auto countUnits = [&](TMemTable* t) {
    if (!t->Active()) return;
    for (t->First(); !t->Eof(); t->Next()) {
      const int room = fld(t, "FI_RO_ID")->AsInteger();
      // Rows without a unit become no line, so they must not count for the room either.
      if (str(t, "FI_IU_CODE").isEmpty()) continue;
      if (!m->Lookup(QStringLiteral("RO_ID"), room, QStringLiteral("RO_ID")).isValid()) ++newRoomUnits[room];
    }
  };
  // Both counts have to be finished before the first line is appended, as from then on the lookup
  // would take a new room for a used one. Two units and one heat exchanger in new room 8 give 3
  // for that room.
  countUnits(detail);
  countUnits(exchangers);
  const auto append = [&](TDataSet* source, int powerMode, int combinationGroup) {
    const int roomId = fld(source, "FI_RO_ID")->AsInteger();
    // Asked before the append, so the new line cannot count as a line already in its room. Of
    // three lines in a new room the first gets false and carries the number of units, the other
    // two get true.
    const bool roomHasLines = m->Lookup(QStringLiteral("RO_ID"), roomId, QStringLiteral("RO_ID")).isValid();
    m->Append();
    const int lineId = int(IBGenIUsel.Value());
    newLines << QString::number(lineId);
    fld(m, "IS_ID")->SetAsInteger(lineId);
    fld(m, "RO_ID")->SetAsInteger(roomId);
    fld(m, "Not_First_Room")->SetAsBoolean(roomHasLines);
    if (!roomHasLines)
      SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), Guard_RO_NUMBER_OF_IU, newRoomUnits.value(roomId, 1), 3);
    fld(m, "SE_ID")->SetValue(IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->Value());
    fld(m, "FI_TCS")->SetAsInteger(bit);
    const QString unit = str(source, "FI_IU_CODE");
    SetFieldGuarded(m, QStringLiteral("RO_SHORT_NAME"), Guard_RO_SHORT_NAME, str(source, "FI_LOOKUP_ROOM"), 1);
    SetFieldGuarded(m, QStringLiteral("IS_TECHNOLOGY_CATEGORY"), Guard_IS_TECHNOLOGY_CATEGORY, category, 1);
    SetFieldGuarded(m, QStringLiteral("IS_IU_CODE"), Guard_IS_IU_CODE, unit, 1);
    TMemTable* reference = DataModule_Reference ? DataModule_Reference->kbmMemTable_Indoor_Unit : nullptr;
    const QVariant type =
        reference ? reference->Lookup(QStringLiteral("IU_CODE"), unit, QStringLiteral("IT_CODE")) : QVariant();
    // If the reference table is missing or does not know the unit, the type is left as the new
    // line has it.
    if (type.isValid()) SetFieldGuarded(m, QStringLiteral("IS_IU_TYPE"), Guard_IS_IU_TYPE, type.toString(), 1);
    fld(m, "IS_POWER_MODE")->SetAsInteger(powerMode);
    fld(m, "IS_COMBINATION_GROUP")->SetAsInteger(combinationGroup);
    m->Post();
  };

  try {
    if (detail->Active()) {
      for (detail->First(); !detail->Eof(); detail->Next())
        if (!str(detail, "FI_IU_CODE").isEmpty())
          append(detail, fld(detail, "FI_IU_POWER_MODE")->AsInteger(), fld(detail, "FI_COMB_GROUP")->AsInteger());
    }
    if (exchangers->Active()) {
      // Heat exchangers are no position of the combination, so their lines get power mode 0 and
      // combination group 0.
      for (exchangers->First(); !exchangers->Eof(); exchangers->Next())
        if (!str(exchangers, "FI_IU_CODE").isEmpty()) append(exchangers, 0, 0);
    }
    // Committed once, after both tables have been applied. A retaining commit keeps the
    // transaction open, so queries that run in it stay open.
    DataModule_Main->IBTransaction_User->CommitRetaining();
  } catch (...) {
    // Same order as on the normal way out: first the table's state, then the grouping, which
    // therefore works on the restored table. The exception then goes on to the caller.
    restore();
    group();
    throw;
  }
  restore();
  group();
  return newLines;
}

// ---- record filters and the calculated reference ----

void TDataModule_Selection::IBQ_lkup_Comb_IUREFCalcFields(TDataSet* ds) {
  // The text depends on the power mode. For a unit "X" with horse powers 2, 3 and 4, mode 0 gives
  // "X", mode 1 "X (2<-3)", mode 2 "X (3)" and mode 3 "X (3->4)". Any other mode, or a missing
  // value that the mode needs, gives an empty text.
  const QString reference = str(ds, "IU_REFERENCE");
  // Shown as numbers are; "0" still means none.
  const QString minimum = LocalizeNumberText(str(ds, "IU_MINIMUM_HORSE_POWER").trimmed());
  const QString nominal = LocalizeNumberText(str(ds, "IU_NOMINAL_HORSE_POWER").trimmed());
  const QString maximum = LocalizeNumberText(str(ds, "IU_MAXIMUM_HORSE_POWER").trimmed());
  const auto given = [](const QString& t) { return !t.isEmpty() && t != QLatin1String("0"); };
  QString text;
  if (!reference.trimmed().isEmpty()) {
    switch (fld(ds, "CB_IU_POWER_MODE")->AsInteger()) {
      case 0: text = reference; break;
      case 1:
        if (given(minimum)) text = reference + QStringLiteral(" (") + minimum + QStringLiteral("<-") + nominal + ')';
        break;
      case 2:
        if (given(nominal)) text = reference + QStringLiteral(" (") + nominal + ')';
        break;
      case 3:
        if (given(maximum)) text = reference + QStringLiteral(" (") + nominal + QStringLiteral("->") + maximum + ')';
        break;
      default: break;
    }
  }
  fld(ds, "Calc_IU_Ref")->SetAsString(text);
}

void TDataModule_Selection::IBQ_lkup_Comb_IUREFFilterRecord(TDataSet* ds, bool& accept) {
  TMemTable* detail = kbmMemTable_Combination_Detail;
  // Refused until every test is passed: each return below leaves the unit out. Without a detail
  // row there is no position to compare with, so no unit is offered.
  accept = false;
  if (!detail->Active() || detail->IsEmpty()) return;
  if (fld(ds, "IU_REF_STATE")->AsInteger() != 0) return;
  const QString unit = str(ds, "IU_CODE");
  if (!IsIndoorUnitOfferedOnMarket(unit, str(ds, "IT_CODE"), language(), country())) return;
  // Each detail value as its text read back as a number, compared exactly.
  const auto detailNumber = [detail](const char* name) { return StrToFloatDotComma(str(detail, name), true); };
  const int mode = fld(ds, "CB_IU_POWER_MODE")->AsInteger();
  if (DataModule_Reference && DataModule_Reference->IsWmbCode(str(ds, "TC_CODE"))) {
    // For WMB the power mode selects which of the unit's horse powers must equal that of the
    // position. Any other mode skips this comparison, and the two capacities decide alone.
    const char* column = mode == 1 ? "IU_MINIMUM_HORSE_POWER" : mode == 2 ? "IU_NOMINAL_HORSE_POWER"
                                                          : mode == 3 ? "IU_MAXIMUM_HORSE_POWER" : nullptr;
    if (column && fld(ds, column)->AsFloat() != detailNumber("FI_IU_HP")) return;
    if (fld(ds, "CB_IU_COOL_CAP")->AsFloat() != detailNumber("FI_IU_COOL_CAP")) return;
    if (fld(ds, "CB_IU_HEAT_CAP")->AsFloat() != detailNumber("FI_IU_HEAT_CAP")) return;
  } else {
    // Elsewhere the mode itself and the nominal horse power must match. A mode 1 row is thus
    // refused for a mode 2 position, even with equal horse powers.
    if (mode != detailNumber("FI_IU_POWER_MODE")) return;
    if (fld(ds, "IU_NOMINAL_HORSE_POWER")->AsFloat() != detailNumber("FI_IU_NOMINAL_HORSE_POWER")) return;
    // For Multi, units also have to be of the position's own combination group.
    if (CurrentTechnology == BitOf(TTechnology::Multi) &&
        fld(ds, "CB_COMB_GROUP")->AsInteger() != detailNumber("FI_COMB_GROUP"))
      return;
    // For QJ, units whose code contains "VOR" are offered from combination 1 alone.
    if (CurrentTechnology == BitOf(TTechnology::Qj) && unit.contains(QLatin1String("VOR")) &&
        fld(ds, "CB_COMB")->AsInteger() != 1)
      return;
  }
  accept = true;
}

void TDataModule_Selection::IBQ_lkup_OU_By_TCFilterRecord(TDataSet* ds, bool& accept) {
  const QString unit = str(ds, "OU_CODE");
  accept = false;
  // The candidate search refuses exactly these units.
  if (!IsOutdoorUnitOffered(unit, language(), country())) return;
  // From here on the unit counts as offered, so the two returns below accept it: when there is no
  // line to fit, and when the current line is not packaged or is WMB.
  accept = true;
  if (!MemT_Selection->Active() || MemT_Selection->IsEmpty()) return;
  const int bit = fld(MemT_Selection, "FI_TCS")->AsInteger();
  if (!IsPackagedBit(bit) || bit == BitOf(TTechnology::Wmb)) return;
  // A packaged line keeps the outdoor units with a combination of its own line that holds the
  // grouping's lines.
  const int groupId = IBQ_Groups->Active() && !IBQ_Groups->IsEmpty() ? fld(IBQ_Groups, "GR_ID")->AsInteger() : 0;
  accept = MatchCombination(MemT_Selection, groupId, nullptr, unit, 1, bit);
}
