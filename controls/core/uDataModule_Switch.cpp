/*
 * Builds the list of DIP switch banks for one drawing and keeps the setting of each bank per
 * drawing item. BuildSwitchList walks the drawing's outdoor units and then its indoor units,
 * fetches each model's banks and settings from the reference database through caches that last one
 * build, and lets a rule or a stored row decide the setting. The result goes two ways:
 * AddSwitchLine writes a line to the memory table, and StoreSwitchSetting posts a newly computed
 * choice to the user query, where it waits for SaveStoredSettings. The user query's current row is
 * shared state: LocateStored moves it, and listing or refreshing a stored setting reads whatever
 * row it stands on.
 */
#include "controls/core/uDataModule_Switch.h"

#include "Comp/AA_Fonctions.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uStartupRegistry.h"
#include "controls/core/AA_DipSwitch_Common.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

TDataModule_Switch* DataModule_Switch = nullptr;

namespace {

// The same list feeds the SELECT of the user query and the statements of its update object, so a
// column added here is both read and written. It must keep DI_ID and DW_CODE, which identify a
// row.
const QStringList& storedColumns() {
  static const QStringList columns = {
      "DI_ID",          "DW_CODE",          "DW_SORT_ORDER",      "DW_DESCRIPTION", "DW_NUMBER_OF_SWITCH",
      "DW_STYLE",       "DW_AUTOMATICALLY_SET", "DW_READ_ONLY",   "DW_MANUAL_SETTING", "DW_NUMBER",
      "DW_DESCRIPTION_SET", "DW_FACTORY_SETTING", "DW_POSITION", "DW_DEFAULT",     "DW_VALUE_1",
      "DW_VALUE_2",     "DW_VALUE_3",       "DW_VALUE_4",         "DW_POLYGON"};
  return columns;
}


// Closes first so that one query object can run several statements in turn, as BuildSwitchList
// does. The text is set before the values because the parameters are named in it.
void openWith(TQ& q, const QString& sql, const QVariantMap& params) {
  q.Close();
  q.SQL().SetText(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.ParamByName(it.key()).SetValue(it.value());
  q.Open();
}

// Returns the blob of the first row found. An empty code gives empty bytes without a query, and so
// does a code that has no row, so callers cannot tell a missing model from one without a picture.
QByteArray referenceBytes(const QString& sql, const QString& code, const char* column) {
  if (code.isEmpty()) return {};
  TQ_Reference q;
  openWith(q, sql, {{QStringLiteral("CODE"), code}});
  return q.IsEmpty() ? QByteArray() : q.FieldByName(column)->AsBytes();
}

QByteArray outdoorPicture(const QString& code) {
  return referenceBytes(QStringLiteral("SELECT OU_PICTURE FROM OUTDOOR_UNIT WHERE OU_CODE = :CODE"), code, "OU_PICTURE");
}

// The picture belongs to the unit's type, not to the unit, so different models of one type show
// the same image.
QByteArray indoorTypePicture(const QString& code) {
  return referenceBytes(QStringLiteral("SELECT T.IT_PICTURE FROM INDOOR_UNIT U JOIN INDOOR_UNIT_TYPE T "
                                       "ON T.IT_CODE = U.IT_CODE WHERE U.IU_CODE = :CODE"),
                        code, "IT_PICTURE");
}

}  // namespace

// The old definitions are cleared first, so calling this again on the same table does not define a
// field twice. AddSwitchLine fills the fields by name, so a field renamed or dropped here must
// change there too, as well as in the report that is bound to these names.
void DefineSwitchTable(TMemTable* table) {
  table->Close();
  table->FieldDefs().Clear();
  auto add = [table](const char* name, TFieldType type, int size = 0) {
    table->FieldDefs().Add(QString::fromLatin1(name), type, size);
  };
  add("SR_CODE", ftString, 20);
  add("FI_NBIU", ftInteger);
  add("OU_CODE", ftString, 50);
  add("OU_PICTURE", ftBlob);
  add("IU_CODE", ftString, 20);
  add("DW_CODE", ftString, 20);
  add("DW_NUMBER_OF_SWITCH", ftInteger);
  add("DS_POSITION", ftInteger);
  add("DS_DESCRIPTION", ftString, 200);
  add("NBSWITCHPOS", ftString, 40);
  add("DW_READ_ONLY", ftInteger);
  add("DW_MANUAL_SETTING", ftInteger);
  add("IU_PICTURE", ftBlob);
  add("DW_ID", ftInteger);
  add("DI_ID", ftInteger);
  add("RP_CODE", ftString, 50);
  add("RP_PICTURE", ftBlob);
  for (const char* f : {"FI_PROJECT", "FI_REVISION", "FI_GROUP", "FI_DRAWING"}) add(f, ftString, 50);
  table->CreateTable();
}

void TDataModule_Switch::Register() {
  RegisterDataModule(DataModule_Switch, "TDataModule_Switch", TStartupStage::UserData, 50);
}

TDataModule_Switch::TDataModule_Switch(QObject* owner) : TDataModule_Ancestor(owner) {
  // The key given here is the pair LocateStored searches by, so an edited row is written back to
  // the row that was found.
  update_ = std::make_unique<TIBUpdateSQL>();
  update_->SetTableStatements(QStringLiteral("DIP_SWITCH"), storedColumns(),
                              {QStringLiteral("DI_ID"), QStringLiteral("DW_CODE")});
  IBQuery_Dip_Switch_User = NewBoundQuery(this, "IBQuery_Dip_Switch_User", TDatabaseKind::User,
                                          QStringLiteral("SELECT %1 FROM DIP_SWITCH").arg(storedColumns().join(", ")));
  IBQuery_Dip_Switch_User->SetUpdateObject(update_.get());
  kbmMemTable_Switch = new TMemTable(this);
  kbmMemTable_Switch->setObjectName(QStringLiteral("kbmMemTable_Switch"));
  DefineSwitchTable(kbmMemTable_Switch);
  if (Manager) Manager->ApplyLanguage();
}

TDataModule_Switch::~TDataModule_Switch() {
  // Clears the global pointer only when it refers to this object, so that destroying a second
  // instance leaves the first one reachable.
  if (DataModule_Switch == this) DataModule_Switch = nullptr;
  // Closed in the body because update_, which the query uses, is destroyed with the members right
  // after it.
  IBQuery_Dip_Switch_User->Close();
}

// An open query is left as it stands, so choices posted by earlier builds and not yet committed
// are still found.
void TDataModule_Switch::openStored() {
  if (!IBQuery_Dip_Switch_User->Active()) IBQuery_Dip_Switch_User->Open();
}

bool TDataModule_Switch::LocateStored(int itemId, const QString& bankCode) {
  openStored();
  return IBQuery_Dip_Switch_User->Locate(QStringLiteral("DI_ID;DW_CODE"), QVariantList{itemId, bankCode});
}

bool TDataModule_Switch::SaveStoredSettings() {
  // A query that was never opened holds no changes, so there is nothing to commit and the save
  // counts as successful.
  if (!IBQuery_Dip_Switch_User->Active()) return true;
  return PostAndCommitOrSay(IBQuery_Dip_Switch_User, true);
}

namespace {

const QString kSettingColumns = QStringLiteral(
    "DS_NUMBER, DS_POSITION, DS_POLYGON, DS_DESCRIPTION, DS_FACTORY_SETTING, DS_DEFAULT, DS_VALUE_1, DS_VALUE_2, "
    "DS_VALUE_3, DS_VALUE_4");

// Reads the current row, which must come from a SELECT that includes kSettingColumns. Values gets
// exactly four entries, and StoreSwitchSetting relies on that when it indexes them from 0 to 3.
TSwitchSetting settingOf(TDataSet* q) {
  TSwitchSetting s;
  s.Number = q->FieldByName("DS_NUMBER")->AsInteger();
  s.Position = q->FieldByName("DS_POSITION")->AsInteger();
  s.Polygon = q->FieldByName("DS_POLYGON")->AsString();
  s.Description = q->FieldByName("DS_DESCRIPTION")->AsString();
  s.FactorySetting = q->FieldByName("DS_FACTORY_SETTING")->AsInteger();
  s.Default = q->FieldByName("DS_DEFAULT")->AsInteger();
  s.Values = {q->FieldByName("DS_VALUE_1")->AsFloat(), q->FieldByName("DS_VALUE_2")->AsFloat(), q->FieldByName("DS_VALUE_3")->AsFloat(),
              q->FieldByName("DS_VALUE_4")->AsFloat()};
  return s;
}

}  // namespace

// An outdoor and an indoor model differ only in the column compared with the code. The column name
// is inserted into the text because it cannot be a parameter, while the code itself is bound. The
// banks come in DW_SORT_ORDER, which becomes their order in the list.
QList<TSwitchBankRow> TDataModule_Switch::readBanks(const QString& modelCode, bool indoorUnit) {
  QList<TSwitchBankRow> banks;
  if (modelCode.isEmpty()) return banks;
  TQ_Reference q;
  openWith(q,
           QStringLiteral("SELECT DW_CODE, SR_CODE, DW_DESCRIPTION, DW_NUMBER_OF_SWITCH, DW_STYLE, DW_READ_ONLY, "
                          "DW_MANUAL_SETTING, DW_AUTOMATICALLY_SET FROM DIP_SWITCH WHERE %1 = :CODE ORDER BY DW_SORT_ORDER")
               .arg(indoorUnit ? QStringLiteral("IU_CODE") : QStringLiteral("OU_CODE")),
           {{QStringLiteral("CODE"), modelCode}});
  for (; !q.Eof(); q.Next()) {
    TSwitchBankRow b;
    b.Code = q.FieldByName("DW_CODE")->AsString();
    // The rule code is trimmed because the rules are chosen by it, whereas DW_CODE is kept as
    // read. cachedSettings also builds its keys from the untrimmed DW_CODE, so trimming only one
    // of the two would make the lookups miss.
    b.RuleCode = q.FieldByName("SR_CODE")->AsString().trimmed();
    b.Description = q.FieldByName("DW_DESCRIPTION")->AsString();
    b.NumberOfSwitch = q.FieldByName("DW_NUMBER_OF_SWITCH")->AsInteger();
    b.Style = q.FieldByName("DW_STYLE")->AsInteger();
    b.ReadOnly = q.FieldByName("DW_READ_ONLY")->AsInteger();
    b.ManualSetting = q.FieldByName("DW_MANUAL_SETTING")->AsInteger();
    b.AutomaticallySet = q.FieldByName("DW_AUTOMATICALLY_SET")->AsInteger();
    banks << b;
  }
  return banks;
}

// The prefix keeps an outdoor and an indoor unit with the same code apart. An empty picture is
// cached as well, so a model without one is looked up once per build.
QByteArray TDataModule_Switch::cachedPicture(bool outdoorUnit, const QString& code) {
  const QString key = (outdoorUnit ? QStringLiteral("O|") : QStringLiteral("I|")) + code;
  auto it = pictures_.constFind(key);
  if (it == pictures_.constEnd()) it = pictures_.insert(key, outdoorUnit ? outdoorPicture(code) : indoorTypePicture(code));
  return *it;
}

// The reference points into banks_, and inserting another model may invalidate it. Loops over the
// result must therefore not call cachedBanks again; the rule methods they call touch settings_
// instead.
const QList<TSwitchBankRow>& TDataModule_Switch::cachedBanks(const QString& modelCode, bool indoorUnit) {
  const QString key = (indoorUnit ? QStringLiteral("I|") : QStringLiteral("O|")) + modelCode;
  auto it = banks_.constFind(key);
  if (it == banks_.constEnd()) it = banks_.insert(key, readBanks(modelCode, indoorUnit));
  return *it;
}

const TSwitchSettings& TDataModule_Switch::cachedSettings(const QString& bankCode, const QString& modelCode,
                                                          bool indoorUnit) {
  // Every bank's settings of the model in one read, kept by bank.
  const QString model = (indoorUnit ? QStringLiteral("I|") : QStringLiteral("O|")) + modelCode + QLatin1Char('|');
  // The model is remembered separately from its rows, so one without any settings is not queried
  // again for each of its banks. The closing bar in the key separates model from bank: model A1
  // with bank 2B gives "O|A1|2B", while model A12 with bank B gives "O|A12|B".
  if (!settingsRead_.contains(model)) {
    settingsRead_.insert(model);
    TQ_Reference q;
    openWith(q,
             QStringLiteral("SELECT DW_CODE, %1 FROM DIP_SWITCH_SET WHERE %2 = :CODE ORDER BY DW_CODE, DS_NUMBER")
                 .arg(kSettingColumns, indoorUnit ? QStringLiteral("IU_CODE") : QStringLiteral("OU_CODE")),
             {{QStringLiteral("CODE"), modelCode}});
    for (; !q.Eof(); q.Next()) settings_[model + q.FieldByName("DW_CODE")->AsString()] << settingOf(&q);
  }
  // The index operator adds an empty list for a bank without settings, so the caller always gets a
  // valid reference. It stays valid only until the next call, which may insert and move the
  // entries.
  return settings_[model + bankCode];
}

TSwitchDrawingValues TDataModule_Switch::BuildSwitchList(int drawingId, const TSwitchListLabels& labels) {
  // Read again for each build: nothing of the catalogue outlives the list it made.
  pictures_.clear();
  banks_.clear();
  settings_.clear();
  // Must be cleared together with settings_. A model still marked as read would not be queried
  // again, and its banks would appear to have no settings.
  settingsRead_.clear();
  if (!kbmMemTable_Switch->Active()) DefineSwitchTable(kbmMemTable_Switch);
  kbmMemTable_Switch->EmptyTable();
  // Line numbers start at 1 in each build and end up in DW_ID, by which the report names the line
  // that was clicked.
  lineNumber_ = 1;
  int unitNumber = 0;
  openStored();
  labels_ = labels;

  TSwitchDrawingValues values;
  TQ_User q;
  // The indoor units are counted before the main query because the outdoor rules need the number,
  // and outdoor rows are handled first.
  openWith(q, QStringLiteral("SELECT COUNT(*) AS N FROM DRAWING_ITEMS WHERE DR_ID = :DR_ID AND DI_TYPE = 6"),
           {{QStringLiteral("DR_ID"), drawingId}});
  values.IndoorUnitCount = q.FieldByName("N")->AsInteger();
  // The order matters: type 5 rows come before type 6 rows, so the outdoor addresses, code and
  // picture are known when the indoor units are reached. The left joins keep items that have no
  // selection or room.
  openWith(q,
           QStringLiteral("SELECT D.DI_ID, D.DI_TYPE, D.DI_CODE, D.DI_REFERENCE, D.DI_E_ADDRESS_1, D.DI_E_ADDRESS_2, "
                          "I.IS_IU_CODE, I.IS_DK_CODE, I.IS_POWER_MODE, R.RO_SHORT_NAME, "
                          "W.DR_LEN_OU_IU, W.DR_LOWEST_IU, W.DR_HIGHTEST_IU FROM DRAWING_ITEMS D "
                          "JOIN DRAWING W ON W.DR_ID = D.DR_ID "
                          "LEFT JOIN INDOOR_UNIT_SELECTION I ON I.IS_ID = D.IS_ID "
                          "LEFT JOIN ROOM R ON R.RO_ID = I.RO_ID "
                          "WHERE D.DR_ID = :DR_ID AND D.DI_TYPE IN (5, 6) ORDER BY D.DI_TYPE, R.RO_ID, D.DI_ID"),
           {{QStringLiteral("DR_ID"), drawingId}});
  // The three measures come from the drawing itself and are repeated on each row, so the first row
  // is enough. A drawing without units leaves them at zero.
  if (!q.IsEmpty()) {
    values.Length = q.FieldByName("DR_LEN_OU_IU")->AsFloat();
    values.Lowest = q.FieldByName("DR_LOWEST_IU")->AsFloat();
    values.Highest = q.FieldByName("DR_HIGHTEST_IU")->AsFloat();
  }

  TOutdoorRuleInput outdoor;
  outdoor.IndoorUnitCount = values.IndoorUnitCount;
  outdoor.Length = values.Length;
  outdoor.Lowest = values.Lowest;
  outdoor.Highest = values.Highest;
  int outdoorAddress2 = -1;
  QString outdoorCode;  // the last outdoor unit's (or module's) code, carried by the indoor lines
  QByteArray outdoorPictureRead;

  for (; !q.Eof(); q.Next()) {
    const int type = q.FieldByName("DI_TYPE")->AsInteger();
    TUnit unit;
    unit.ItemId = q.FieldByName("DI_ID")->AsInteger();
    unit.Number = unitNumber;
    const QString itemCode = q.FieldByName("DI_CODE")->AsString().trimmed();
    if (type == 5) {
      // An address that yields no value becomes -1. With several outdoor units the later one
      // overwrites these addresses, and the indoor units are given the last.
      outdoor.Address1 = SwitchAddress(q.FieldByName("DI_E_ADDRESS_1")->AsString()).value_or(-1);
      outdoorAddress2 = SwitchAddress(q.FieldByName("DI_E_ADDRESS_2")->AsString()).value_or(-1);
      const QString reference = q.FieldByName("DI_REFERENCE")->AsString();
      TQ_Reference modules;
      if (!itemCode.isEmpty())
        openWith(modules,
                 QStringLiteral("SELECT M.OU_CODE, M.OU_MODULE, M.OU_POSITION, U.OU_REFERENCE FROM OUTDOOR_UNIT M "
                                "LEFT JOIN OUTDOOR_UNIT U ON U.OU_CODE = M.OU_MODULE "
                                "WHERE M.OU_CODE STARTING WITH :CODE AND M.OU_MODULE IS NOT NULL AND M.OU_MODULE <> '' "
                                "ORDER BY M.OU_POSITION"),
                 {{QStringLiteral("CODE"), itemCode}});
      // The module query is not opened when the item code is empty, hence the check of Active
      // before IsEmpty. Without modules the item itself is treated as a single unit.
      if (!modules.Active() || modules.IsEmpty()) {
        unit.OutdoorCode = itemCode;
        unit.Label = reference;
        unit.Picture = cachedPicture(true, itemCode);
        outdoorCode = itemCode;
        outdoorPictureRead = unit.Picture;
        unit.OutdoorPicture = outdoorPictureRead;
        handleOutdoorCode(unit, outdoor);
      } else {
        // Each module is listed as a unit of its own under its own code, but they share the
        // drawing item's id, so stored rows of different modules are told apart only by bank code.
        for (; !modules.Eof(); modules.Next()) {
          unit.Number = unitNumber;
          unit.OutdoorCode = modules.FieldByName("OU_CODE")->AsString().trimmed();
          // For reference R1 and a module with reference M8 in position 2, the label reads "R1 (M8
          // N°2)".
          unit.Label = reference + QStringLiteral(" (") + modules.FieldByName("OU_REFERENCE")->AsString() + QStringLiteral(" N°") +
                       QString::number(modules.FieldByName("OU_POSITION")->AsInteger()) + QLatin1Char(')');
          unit.Picture = cachedPicture(true, modules.FieldByName("OU_MODULE")->AsString().trimmed());
          outdoorCode = unit.OutdoorCode;
          outdoorPictureRead = unit.Picture;
          unit.OutdoorPicture = outdoorPictureRead;
          handleOutdoorCode(unit, outdoor);
          // The loop's closing increment follows this one, so numbers can skip a value: two
          // modules starting at 0 take 0 and 1, and the next unit gets 3. The numbers only have to
          // differ from unit to unit.
          ++unitNumber;
        }
      }
    } else {
      unit.IndoorCode = q.FieldByName("IS_IU_CODE")->AsString().trimmed();
      unit.OutdoorCode = outdoorCode;
      unit.OutdoorPicture = outdoorPictureRead;
      unit.Label = unit.IndoorCode + QStringLiteral(" (") + q.FieldByName("RO_SHORT_NAME")->AsString() + QLatin1Char(')');
      unit.Picture = cachedPicture(false, unit.IndoorCode);
      TIndoorRuleInput indoor;
      indoor.PowerMode = q.FieldByName("IS_POWER_MODE")->AsInteger();
      indoor.HasFreshAirKit = !q.FieldByName("IS_DK_CODE")->AsString().trimmed().isEmpty();
      indoor.HeatExchanger = DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(itemCode);
      indoor.ItemAddress1 = SwitchAddress(q.FieldByName("DI_E_ADDRESS_1")->AsString());
      indoor.ItemAddress2 = SwitchAddress(q.FieldByName("DI_E_ADDRESS_2")->AsString());
      indoor.OutdoorAddress1 = outdoor.Address1;
      indoor.OutdoorAddress2 = outdoorAddress2;
      for (const TSwitchBankRow& bank : cachedBanks(unit.IndoorCode, true)) {
        // A bank that is both automatically set and read-only is computed anew on each build. For
        // the others a stored row wins, and the rule runs only when there is none. LocateStored
        // has to come directly before AddSwitchLine, which reads the row it found.
        if (bank.AutomaticallySet == 1 && bank.ReadOnly == 1) ApplyIndoorSwitchRule(unit, bank, indoor);
        else if (LocateStored(unit.ItemId, bank.Code)) AddSwitchLine(unit, bank, nullptr);
        else ApplyIndoorSwitchRule(unit, bank, indoor);
      }
    }
    ++unitNumber;
  }
  kbmMemTable_Switch->First();
  return values;
}

void TDataModule_Switch::handleOutdoorCode(const TUnit& unit, const TOutdoorRuleInput& input) {
  for (const TSwitchBankRow& bank : cachedBanks(unit.OutdoorCode, false)) ApplyOutdoorSwitchRule(unit, bank, input);
}

// Has three outcomes: a stored row is listed, after a refresh if the rule asks for one; otherwise
// a chosen setting is listed and stored; otherwise the bank gets neither a line nor a row.
void TDataModule_Switch::ApplyOutdoorSwitchRule(const TUnit& unit, const TSwitchBankRow& bank,
                                                const TOutdoorRuleInput& input) {
  const TSwitchSettings& settings = cachedSettings(bank.Code, unit.OutdoorCode, false);
  // A read-only bank is always recomputed; the others keep a stored choice.
  const bool stored = bank.ReadOnly != 1 && LocateStored(unit.ItemId, bank.Code);
  // The rule runs even when a row is stored, because its choice also says whether that row must be
  // refreshed and from which setting.
  const TOutdoorRuleChoice choice = ChooseOutdoorSetting(bank.RuleCode, settings, input);
  if (stored && choice.RefreshStored) {
    // The polygon-dependent bits follow the installation; the free bits keep the user's choice.
    TField* position = IBQuery_Dip_Switch_User->FieldByName("DW_POSITION");
    const qint32 refreshed = RefreshedSwitchPosition(position->AsInteger(), choice.FreeMask, settings[choice.Index].Position);
    // The row is edited only when the position really changes, so an unchanged installation does
    // not produce pending updates.
    if (refreshed != position->AsInteger()) {
      IBQuery_Dip_Switch_User->Edit();
      position->SetAsInteger(refreshed);
      IBQuery_Dip_Switch_User->Post();
    }
  }
  // Listed after the refresh, so the line shows the refreshed position. The user query must still
  // stand on the row located above.
  if (stored) {
    AddSwitchLine(unit, bank, nullptr);
  } else if (choice.Index >= 0) {
    AddSwitchLine(unit, bank, &settings[choice.Index]);
    StoreSwitchSetting(unit.ItemId, bank, settings[choice.Index]);
  }
}

void TDataModule_Switch::ApplyIndoorSwitchRule(const TUnit& unit, const TSwitchBankRow& bank, const TIndoorRuleInput& input) {
  const TSwitchSettings& settings = cachedSettings(bank.Code, unit.IndoorCode, true);
  const int index = ChooseIndoorSetting(bank.RuleCode, settings, input);
  // A negative index means the rule chose nothing: no line is added, and a row stored earlier
  // stays as it was.
  if (index < 0) return;
  AddSwitchLine(unit, bank, &settings[index]);
  StoreSwitchSetting(unit.ItemId, bank, settings[index]);
}

void TDataModule_Switch::StoreSwitchSetting(int itemId, const TSwitchBankRow& bank, const TSwitchSetting& s) {
  TIBQuery* q = IBQuery_Dip_Switch_User;
  // Editing the existing row keeps one row per item and bank, so repeated builds replace a choice
  // instead of adding duplicates.
  if (LocateStored(itemId, bank.Code)) q->Edit();
  else q->Append();
  auto set = [q](const char* name, const QVariant& value) { q->FieldByName(name)->SetValue(value); };
  set("DI_ID", itemId);
  set("DW_CODE", bank.Code);
  set("DW_DESCRIPTION", bank.Description);
  set("DW_NUMBER_OF_SWITCH", bank.NumberOfSwitch);
  set("DW_STYLE", bank.Style);
  set("DW_AUTOMATICALLY_SET", bank.AutomaticallySet);
  set("DW_READ_ONLY", bank.ReadOnly);
  set("DW_MANUAL_SETTING", bank.ManualSetting);
  set("DW_NUMBER", s.Number);
  set("DW_DESCRIPTION_SET", s.Description);
  set("DW_FACTORY_SETTING", s.FactorySetting);
  set("DW_POSITION", s.Position);
  set("DW_DEFAULT", s.Default);
  for (int i = 0; i < 4; ++i)
    q->FieldByName(QStringLiteral("DW_VALUE_%1").arg(i + 1))->SetAsFloat(double(RoundHalfEven(s.Values[i])));
  set("DW_POLYGON", s.Polygon);
  q->Post();
}

// With a chosen setting the values come from the catalogue bank and that setting. With a null
// pointer they come from the current row of the user query, so the caller must have located it
// first. Rule code, bank code and unit data come from the arguments in both cases.
void TDataModule_Switch::AddSwitchLine(const TUnit& unit, const TSwitchBankRow& bank, const TSwitchSetting* chosen) {
  TIBQuery* stored = IBQuery_Dip_Switch_User;
  const int count = chosen ? bank.NumberOfSwitch : stored->FieldByName("DW_NUMBER_OF_SWITCH")->AsInteger();
  const int style = chosen ? bank.Style : stored->FieldByName("DW_STYLE")->AsInteger();
  const int position = chosen ? chosen->Position : stored->FieldByName("DW_POSITION")->AsInteger();
  TMemTable* t = kbmMemTable_Switch;
  t->Append();
  auto set = [t](const char* name, const QVariant& value) { t->FieldByName(name)->SetValue(value); };
  set("SR_CODE", bank.RuleCode);
  set("FI_NBIU", unit.Number);
  set("DI_ID", unit.ItemId);
  // Left unset for outdoor lines, so a filled IU_CODE marks a line as belonging to an indoor unit.
  if (!unit.IndoorCode.isEmpty()) set("IU_CODE", unit.IndoorCode);
  set("OU_CODE", unit.OutdoorCode);
  set("DW_CODE", bank.Code);
  set("DW_NUMBER_OF_SWITCH", count);
  set("DW_READ_ONLY", chosen ? bank.ReadOnly : stored->FieldByName("DW_READ_ONLY")->AsInteger());
  set("DW_MANUAL_SETTING", chosen ? bank.ManualSetting : stored->FieldByName("DW_MANUAL_SETTING")->AsInteger());
  set("DS_POSITION", position);
  set("NBSWITCHPOS", FormatSwitchValue(count, TSwitchStyle(style), position));
  set("DS_DESCRIPTION", chosen ? chosen->Description : stored->FieldByName("DW_DESCRIPTION_SET")->AsString());
  set("DW_ID", lineNumber_);
  // An indoor picture is written twice, here and as RP_PICTURE, the field the report prints for
  // either kind of unit. An outdoor unit's own picture goes to RP_PICTURE and, through
  // OutdoorPicture, to OU_PICTURE.
  if (!unit.IndoorCode.isEmpty() && !unit.Picture.isEmpty()) set("IU_PICTURE", unit.Picture);
  if (!unit.OutdoorPicture.isEmpty()) set("OU_PICTURE", unit.OutdoorPicture);
  set("RP_CODE", unit.Label);
  if (!unit.Picture.isEmpty()) set("RP_PICTURE", unit.Picture);
  set("FI_PROJECT", labels_.Project);
  set("FI_REVISION", labels_.Revision);
  set("FI_GROUP", labels_.Group);
  set("FI_DRAWING", labels_.Drawing);
  t->Post();
  ++lineNumber_;
}
