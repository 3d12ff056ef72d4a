// Appending rooms and lines, the combined lookup keys kept in step with their parts, and
// the lookup filters of the line grid.
#include <gtest/gtest.h>

#include <QLocale>
#include <QScopeGuard>

#include <functional>

#include "platform/data/TMemTable.h"
#include "app/uManager.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "tests/selection_data/SelectionFixture.h"

using qvtest::SelectionTest;

namespace {
}  // namespace

// Exercises the selection's line table against a real user database: adding rooms and lines,
// deriving combined keys from their parts, and filtering the lookups that serve the current line.
// A test loads the selection, moves to a line by its key and assigns fields; the change handlers
// react during the assignment, so most results are read before any Post. Cancel then puts the line
// back for the next case. The handlers share state with the tests through the loading flag, the
// guards and the current technology, so a test that sets one has to mind what runs after it.
TEST_F(SelectionTest, AppendedRoomTakesAFreeNameAndThePreviousLinesUnit) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  sel->CurrentTechnology = 1;
  goToLine(12);
  sel->AppendRoom(1, 1);
  // Follows the appends that add a row: the insert handler refuses ordinary grid inserts, so it
  // has to be in place again before the grid is used.
  sel->AttachBeforeInsert();
  EXPECT_FALSE(sel->RoomAppending);
  // The appended row has already been posted and is open for editing again, ready for the user to
  // type into.
  EXPECT_EQ(m->State(), dsEdit);
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Room 01");
  EXPECT_EQ(m->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 1);
  EXPECT_FALSE(m->FieldByName("Not_First_Room")->AsBoolean());
  EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), "QJX~VRF2PKVL");
  EXPECT_EQ(m->FieldByName("IS_IU_POWER_MODE")->AsString(), "QJX-1.25KVL3~2");
  EXPECT_EQ(m->FieldByName("FI_TCS")->AsInteger(), 1);
  const int roomId = m->FieldByName("RO_ID")->AsInteger();
  const int lineId = m->FieldByName("IS_ID")->AsInteger();
  // The loaded rooms and lines have keys below 100, so a larger number shows that a new key was
  // drawn rather than one copied from the previous line.
  EXPECT_GT(roomId, 100);
  EXPECT_GT(lineId, 100);
  // Cancel gives up the open edit but not the row. The two committed reads that follow find the
  // room and its line, so both were stored before the edit began.
  m->Cancel();
  EXPECT_EQ(committed(QString("SELECT RO_SHORT_NAME FROM ROOM WHERE RO_ID = %1").arg(roomId)).toString(), "Room 01");
  EXPECT_EQ(committed(QString("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(lineId)).toString(),
            "QJX-1.25KVL3");

  // A further line of that room.
  sel->AppendRoomLine(roomId);
  sel->AttachBeforeInsert();
  EXPECT_TRUE(m->FieldByName("Not_First_Room")->AsBoolean());
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Room 01");
  // Both lines are already committed under one room: the second append reused the room's key and
  // name and made no second ROOM row.
  EXPECT_EQ(committed(QString("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE RO_ID = %1").arg(roomId)).toInt(), 2);
  // A room that is not stored takes no line.
  const int lines = m->RecordCount();
  // An unknown room key must leave the table as it was; a line without a stored room would have no
  // parent to be saved under.
  sel->AppendRoomLine(9999);
  EXPECT_EQ(m->RecordCount(), lines);

  // Names in use are skipped; a packaged line gets its own prefix and its first category.
  sel->CurrentTechnology = 4;
  // The current technology is 4 here, yet the name continues the "Room" series with 02. The second
  // argument decides the prefix, as the next append shows by passing 4.
  sel->AppendRoom(1, 1);
  sel->AttachBeforeInsert();
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Room 02");
  m->Cancel();
  sel->AppendRoom(1, 4);
  sel->AttachBeforeInsert();
  // "Room- 01" starts its own numbering: 01 and 02 of the "Room" prefix do not count as taken for
  // another prefix.
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Room- 01");
  EXPECT_EQ(m->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString(), "KELDA");
  EXPECT_EQ(m->FieldByName("FI_TCS")->AsInteger(), 4);
  m->Cancel();

  // Reloading reads the stored state: 4 loaded lines, 2 in Room 01, 1 in Room 02 and 1 in Room- 01
  // make 8. The cancelled edits cost no row.
  sel->CloseSelection(false);
  LoadSelection();
  EXPECT_EQ(m->RecordCount(), 8);
}

TEST_F(SelectionTest, UniqueRoomNames) {
  LoadSelection();
  QString name;
  // The arguments are the prefix, the proposed name and the result. "Hall" belongs to a stored
  // room, so the proposal is dropped and the first free number after the prefix is used.
  sel->MakeUniqueRoomName("Room", "Hall", name);
  EXPECT_EQ(name, "Room 01");  // proposed name in use
  sel->MakeUniqueRoomName("Room", "Lobby", name);
  EXPECT_EQ(name, "Lobby");
  // An empty proposal goes straight to the numbered form. It gives Room 01 a second time because
  // asking for a name does not reserve it.
  sel->MakeUniqueRoomName("Room", "", name);
  EXPECT_EQ(name, "Room 01");
  // A room being edited is stored first and edited again, on the same row.
  TIBQuery* rooms = sel->IBQ_Room;
  ASSERT_TRUE(rooms->Locate("RO_ID", 2));
  rooms->Edit();
  // The new name exists only in the open edit at this point. Unless the edit is stored before the
  // search, "Lobby" would still look free and two rooms could end up with it.
  rooms->FieldByName("RO_SHORT_NAME")->SetAsString("Lobby");
  sel->MakeUniqueRoomName("Room", "Lobby", name);
  EXPECT_EQ(name, "Room 01");
  // The caller was in the middle of an edit, so it must get back an edit on room 2; otherwise its
  // next field assignment would hit a browsing dataset or another room.
  EXPECT_EQ(rooms->State(), dsEdit);
  EXPECT_EQ(rooms->FieldByName("RO_ID")->AsInteger(), 2);
  // Drops the reopened edit only. "Lobby" was stored by the call above and stays in use until the
  // room is deleted below.
  rooms->Cancel();
  // A room deleted by statement gives its name back.
  TIBSQL del(dm->IBDatabase_User);
  // The deletes run in the user transaction and bypass IBQ_Room, so the name search cannot rely on
  // rows that dataset fetched earlier. Lines go before their room, children before parent.
  del.SetTransaction(dm->IBTransaction_User);
  for (const char* sql : {"DELETE FROM INDOOR_UNIT_SELECTION WHERE RO_ID = 2", "DELETE FROM ROOM WHERE RO_ID = 2"}) {
    del.SetSQL(sql);
    del.ExecQuery();
  }
  sel->MakeUniqueRoomName("Room", "Lobby", name);
  EXPECT_EQ(name, "Lobby");
}

TEST_F(SelectionTest, CombinedKeysFollowTheirParts) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  struct Case {
    const char* field;
    const char* value;
    const char* type;
    const char* category;
    // Type and category joined by "~". An empty type empties the key although the category stays.
    // A key chosen directly is kept as given, even when its type part differs from the line's
    // type: "KLD~VRF3PKDM" leaves the type at QJX.
    const char* typeKey;
    const char* code;
    int mode;
    // Unit code and mode joined by "~". "QJX-1.25KVL3~x" gives the code and mode 0, since "x" is
    // no number, while "7" has no "~" and is read as mode 7 without a code. Clearing the code
    // empties the key but leaves mode 2 in its own field.
    const char* unitKey;
    // Null in the rows that leave it out. The last row clears the unit first, in the same edit, to
    // reach the state where a mode change writes "~1".
    const char* clearedFirst = nullptr;  // a field of the line emptied before the change
  } cases[] = {
      // The range lookup sets the category only.
      {"IS_IT_CODE_TC_CODE", "KLD~VRF3PKDM", "QJX", "VRF3PKDM", "KLD~VRF3PKDM", "QJX-1.0KVL3", 2, "QJX-1.0KVL3~2"},
      {"IS_IT_CODE_TC_CODE", "NOTILDE", "QJX", "", "NOTILDE", "QJX-1.0KVL3", 2, "QJX-1.0KVL3~2"},
      {"IS_IU_TYPE", "KLD", "KLD", "VRF2PKVL", "KLD~VRF2PKVL", "QJX-1.0KVL3", 2, "QJX-1.0KVL3~2"},
      {"IS_IU_TYPE", "", "", "VRF2PKVL", "", "QJX-1.0KVL3", 2, "QJX-1.0KVL3~2"},
      {"IS_TECHNOLOGY_CATEGORY", "VRF3PKDM", "QJX", "VRF3PKDM", "QJX~VRF3PKDM", "QJX-1.0KVL3", 2, "QJX-1.0KVL3~2"},
      {"IS_IU_POWER_MODE", "QJX-1.25KVL3~3", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "QJX-1.25KVL3", 3, "QJX-1.25KVL3~3"},
      {"IS_IU_POWER_MODE", "QJX-1.25KVL3~x", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "QJX-1.25KVL3", 0, "QJX-1.25KVL3~x"},
      {"IS_IU_POWER_MODE", "", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "", 0, ""},
      {"IS_IU_POWER_MODE", "7", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "", 7, "7"},
      {"IS_IU_CODE", "QJX-1.25KVL3", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "QJX-1.25KVL3", 2, "QJX-1.25KVL3~2"},
      {"IS_IU_CODE", "", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "", 2, ""},
      {"IS_POWER_MODE", "1", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "QJX-1.0KVL3", 1, "QJX-1.0KVL3~1"},
      // Without a unit the key keeps the mode: no unit answers "~1" either.
      {"IS_POWER_MODE", "1", "QJX", "VRF2PKVL", "QJX~VRF2PKVL", "", 1, "~1", "IS_IU_CODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    goToLine(11);
    m->Edit();
    if (c.clearedFirst) m->FieldByName(c.clearedFirst)->Clear();
    // The assignment alone triggers the cascade. The checks below run while the line is still
    // being edited, and Cancel then restores it so that no case builds on the one before.
    m->FieldByName(c.field)->SetAsString(c.value);
    EXPECT_EQ(m->FieldByName("IS_IU_TYPE")->AsString(), c.type);
    EXPECT_EQ(m->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString(), c.category);
    EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), c.typeKey);
    EXPECT_EQ(m->FieldByName("IS_IU_CODE")->AsString(), c.code);
    EXPECT_EQ(m->FieldByName("IS_POWER_MODE")->AsInteger(), c.mode);
    EXPECT_EQ(m->FieldByName("IS_IU_POWER_MODE")->AsString(), c.unitKey);
    m->Cancel();
  }
  // After all the changes none of the four guards may remain set, including after malformed and
  // empty keys.
  EXPECT_FALSE(sel->TypeKeyGuard || sel->UnitCodeGuard || sel->PowerModeGuard || sel->UnitKeyGuard);
}

TEST_F(SelectionTest, UnitChangeRefreshesFiguresAndTheCalculationMirror) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  goToLine(11);
  // Taken from the loaded unit, QJX-1.0KVL3, so that the larger 1.25 unit has something to exceed.
  const double before = m->FieldByName("iu_selected_horse_power")->AsFloat();
  m->Edit();
  m->FieldByName("IS_IU_POWER_MODE")->SetAsString("QJX-1.25KVL3~2");
  EXPECT_GT(m->FieldByName("iu_selected_horse_power")->AsFloat(), before);
  EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), 3.5);
  // A unit chosen at its minimum or maximum power shows the capacities of that power.
  struct Mode {
    const char* unit;
    double cool, heat;
  } modes[] = {{"QJX-1.25KVL3~1", 2.8, 3.2}, {"QJX-1.25KVL3~3", 4.4, 4.9}, {"QJX-1.25KVL3~2", 3.5, 3.9}};
  for (const Mode& mode : modes) {
    m->FieldByName("IS_IU_POWER_MODE")->SetAsString(mode.unit);
    EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), mode.cool) << mode.unit;
    EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_heating_capacity")->AsFloat(), mode.heat) << mode.unit;
  }
  // Type and code are set one after the other in the same edit. The mirror row already has both
  // before any Post, so calculations see what the user is choosing.
  m->FieldByName("IS_IU_TYPE")->SetAsString("KNS2");
  m->FieldByName("IS_IU_CODE")->SetAsString("KNS2-1.0KVL");
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  ASSERT_TRUE(calc->Locate("IS_ID", 11));
  EXPECT_EQ(calc->FieldByName("IS_IU_TYPE")->AsString(), "KNS2");
  EXPECT_EQ(calc->FieldByName("IS_IU_CODE")->AsString(), "KNS2-1.0KVL");
  // The type number is derived for the mirror: type KNS2 gives 2.
  EXPECT_EQ(calc->FieldByName("FI_KNS_TYPE")->AsInteger(), 2);
  m->Cancel();
}

// A line without a unit, or with a code the reference does not know, counts no unit.
TEST_F(SelectionTest, ClearingTheUnitClearsItsFigures) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  struct Case {
    const char* field;
    const char* value;
  } cases[] = {{"IS_IU_POWER_MODE", ""}, {"IS_IU_CODE", ""}, {"IS_IU_CODE", "QJX-9.9XXX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    goToLine(11);
    // Each case must begin with a figure present, or the null checks below would pass without the
    // change having done anything.
    ASSERT_GT(m->FieldByName("iu_selected_horse_power")->AsFloat(), 0);
    m->Edit();
    m->FieldByName(c.field)->SetAsString(c.value);
    // The figures become null, not zero, so a missing unit can be told from a unit with a capacity
    // of 0. The unknown code QJX-9.9XXX is treated like an empty one.
    for (const char* f : {"iu_selected_horse_power", "iu_nominal_cooling_capacity", "iu_nominal_heating_capacity"})
      EXPECT_TRUE(m->FieldByName(f)->IsNull()) << f;
    ASSERT_TRUE(calc->Locate("IS_ID", 11));
    EXPECT_TRUE(calc->FieldByName("iu_selected_horse_power")->IsNull());
    m->Cancel();
    // The mirror row was changed during the edit. Once Cancel has restored the line, it is copied
    // to the mirror again so that the next case starts with both in agreement.
    sel->MirrorCurrentLine();
  }
}

TEST_F(SelectionTest, WhileLoadingOnlyTheFlagsFollow) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  goToLine(11);
  m->Edit();
  // During a load the rows arrive with their parts and keys set one by one, so the keys must not
  // be rebuilt from a half-filled line. The technology flag still follows its category, KELDA
  // giving 4.
  sel->Loading = true;
  m->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString("KELDA");
  m->FieldByName("IS_IU_CODE")->SetAsString("");
  // Category and unit code have both changed, yet the two keys keep their old text: neither
  // assignment cascaded.
  EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), "QJX~VRF2PKVL");
  EXPECT_EQ(m->FieldByName("IS_IU_POWER_MODE")->AsString(), "QJX-1.0KVL3~2");
  EXPECT_EQ(m->FieldByName("FI_TCS")->AsInteger(), 4);
  sel->Loading = false;
  m->Cancel();
}

TEST_F(SelectionTest, GuardedFieldsDoNotCascade) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  goToLine(11);
  m->Edit();
  // The last argument selects how the value is written: 1 as a string and 3 as an integer in this
  // test. The guard is raised around the assignment, so the type becomes KLD while the combined
  // key keeps QJX.
  sel->SetFieldGuarded(m, "IS_IU_TYPE", sel->Guard_IS_IU_TYPE, "KLD", 1);
  EXPECT_EQ(m->FieldByName("IS_IU_TYPE")->AsString(), "KLD");
  EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), "QJX~VRF2PKVL");
  EXPECT_FALSE(sel->Guard_IS_IU_TYPE);
  // A guard already held stays held; an unknown kind sets nothing.
  sel->Guard_RO_FLOOR = true;
  // The caller's own guard must survive a nested call, otherwise the rest of the caller's work
  // would cascade. The value is still written: the floor becomes "2".
  sel->SetFieldGuarded(m, "RO_FLOOR", sel->Guard_RO_FLOOR, "2", 1);
  EXPECT_TRUE(sel->Guard_RO_FLOOR);
  // Kind 5 is not known, so "3" is not stored and the floor keeps the "2" of the previous call.
  sel->SetFieldGuarded(m, "RO_FLOOR", sel->Guard_RO_FLOOR, "3", 5);
  EXPECT_EQ(m->FieldByName("RO_FLOOR")->AsString(), "2");
  sel->SetFieldGuarded(m, "RO_NUMBER_OF_IU", sel->Guard_RO_NUMBER_OF_IU, 5, 3);
  EXPECT_EQ(m->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 5);
  m->Cancel();
  // Idle although Guard_RO_FLOOR is still held from above: that field guard does not count as work
  // in progress, whereas MigratingLines does.
  EXPECT_TRUE(sel->IsIdle());
  sel->MigratingLines = true;
  EXPECT_FALSE(sel->IsIdle());
  sel->MigratingLines = false;
}

TEST_F(SelectionTest, LookupFiltersFollowTheLineAndTheTechnology) {
  LoadSelection();
  goToLine(11);  // type QJX
  // The filters read the current line and technology when they run, so switching them off and on
  // applies them again after either has changed. The count is that of the rows that pass.
  auto visible = [](TDataSet* ds) {
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    return ds->RecordCount();
  };
  // Also true for a dataset without rows, which is why a check on the number of visible rows comes
  // before its use.
  auto all = [](TDataSet* ds, const char* field, const QString& wanted) {
    for (ds->First(); !ds->Eof(); ds->Next())
      if (ds->FieldByName(field)->AsString() != wanted) return false;
    return true;
  };

  TIBQuery* types = sel->IBQ_lkup_IU_Type;
  sel->CurrentTechnology = 4;
  EXPECT_GT(visible(types), 0);
  EXPECT_TRUE(all(types, "TC_SELECTION", "4"));

  TIBQuery* range = sel->IBQ_lkup_Range_Reference;
  // A technology bit and whether its range rows are further limited to the line's type. For 2 and
  // 8 just the technology is checked.
  struct Case {
    int bit;
    bool typeBound;
  } cases[] = {{1, true}, {2, false}, {128, true}, {1024, true}, {8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    sel->CurrentTechnology = c.bit;
    EXPECT_GT(visible(range), 0);
    EXPECT_TRUE(all(range, "TC_SELECTION", QString::number(c.bit)));
    if (c.typeBound) {
      EXPECT_TRUE(all(range, "IT_CODE", "QJX"));
    }
  }

  // CurrentTechnology is still 8 from the loop, yet QJX rows have to appear: this lookup is bound
  // to the type of the current line.
  TIBQuery* load = sel->IBQ_lkup_Range_Load;
  ASSERT_GT(visible(load), 0);
  EXPECT_TRUE(all(load, "IT_CODE", "QJX"));
  ASSERT_TRUE(load->Locate("it_code_tc_code", "QJX~VRF2PKVL"));
  // The line has a heat load only.
  const QString result = load->FieldByName("lkup_Result_Range_Load")->AsString();
  EXPECT_TRUE(result.startsWith(load->FieldByName("TC_SHORT_NAME")->AsString())) << result.toStdString();
  EXPECT_TRUE(result.contains(" Heat:")) << result.toStdString();
  EXPECT_FALSE(result.contains("Cool")) << result.toStdString();
  EXPECT_TRUE(result.endsWith("kW")) << result.toStdString();

  // Change-over boxes: the context's category and at least its number of units.
  TIBQuery* boxes = sel->IBQ_lkup_CHBox;
  // The two filter values are set directly here, in place of a line's context. The lookup then has
  // to combine them with the reference state 0.
  sel->ChBoxFilterCategory = "VRF3PKDM";
  sel->ChBoxFilterMinUnits = 4;
  ASSERT_GT(visible(boxes), 0);
  for (boxes->First(); !boxes->Eof(); boxes->Next()) {
    EXPECT_EQ(boxes->FieldByName("TC_CODE")->AsString(), "VRF3PKDM");
    EXPECT_EQ(boxes->FieldByName("CH_REF_STATE")->AsInteger(), 0);
    EXPECT_GE(boxes->FieldByName("CH_MAXIMUM_NUMBER_OF_IU")->AsInteger(), 4);
  }
  // No box takes 1000 units, so the empty result shows that the minimum is applied anew rather
  // than kept from the 4 above.
  sel->ChBoxFilterMinUnits = 1000;
  EXPECT_EQ(visible(boxes), 0);
  sel->ClearLookupFilters();
  EXPECT_FALSE(boxes->Filtered());
  EXPECT_TRUE(sel->ChBoxFilterCategory.isEmpty());
}

// The range of a type is written in the user's number format.
TEST_F(SelectionTest, RangeTextUsesTheUsersNumberFormat) {
  LoadSelection();
  goToLine(11);  // a heat load only
  // The default locale is global to the process, so it is put back even when an assertion ends the
  // test early.
  const auto restoreLocale = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
  TIBQuery* load = sel->IBQ_lkup_Range_Load;
  // Closing and reopening the lookup makes it work out its text again under the new locale. The
  // helper returns what follows "Heat:", whose five characters are skipped.
  const auto heatRange = [&](const QLocale& locale) {
    QLocale::setDefault(locale);
    load->Close();
    load->Open();
    load->SetFiltered(true);
    EXPECT_TRUE(load->Locate("it_code_tc_code", "QJX~VRF2PKVL"));
    const QString result = load->FieldByName("lkup_Result_Range_Load")->AsString();
    return result.mid(result.indexOf("Heat:") + 5);
  };
  const QString english = heatRange(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const QString german = heatRange(QLocale(QLocale::German, QLocale::Germany));
  // Without a decimal point in the English text the comparison below would hold for unformatted
  // numbers too.
  ASSERT_TRUE(english.contains('.')) << english.toStdString();
  EXPECT_EQ(german, QString(english).replace('.', ',')) << german.toStdString();
}

// The range text shows the capacities the reference units hold now: once they are read again from
// the catalogue, or changed in memory, the next text takes the new ones.
TEST_F(SelectionTest, RangeTextFollowsTheReferenceUnits) {
  LoadSelection();
  TIBQuery* load = sel->IBQ_lkup_Range_Load;
  const auto heatRange = [&] {
    goToLine(11);  // a heat load only
    load->SetFiltered(true);
    EXPECT_TRUE(load->Locate("it_code_tc_code", "QJX~VRF2PKVL"));
    const QString result = load->FieldByName("lkup_Result_Range_Load")->AsString();
    return result.mid(result.indexOf("Heat:") + 5);
  };
  // Minimum, nominal and maximum all receive the same value, so the expected range is certain
  // whichever unit or power supplies its ends.
  static const char* const heating[] = {"IU_MINIMUM_HEATING_CAPACITY", "IU_NOMINAL_HEATING_CAPACITY",
                                        "IU_MAXIMUM_HEATING_CAPACITY"};
  struct Case {
    const char* what;
    const char* capacity;
    std::function<void(const QString&)> change;
  };
  const Case cases[] = {
      {"read again from the catalogue", "41",
       [&](const QString& capacity) {
         QStringList sets;
         for (const char* f : heating) sets << QStringLiteral("%1 = '%2'").arg(f, capacity);
         Exec(refPath, {"UPDATE INDOOR_UNIT SET " + sets.join(", ") + " WHERE IT_CODE = 'QJX'"});
         if (dm->IBTransaction_Reference->InTransaction()) dm->IBTransaction_Reference->Commit();  // to see it
         // The new capacities reach the text in two steps: the reference reads its units again
         // from the database, then the selection is loaded on top of them.
         reference->LoadData();
         LoadSelection();
       }},
      {"changed in memory", "43",
       [&](const QString& capacity) {
         // Changes the shared unit table in place, with no reload of reference or selection, so a
         // text remembered from before would be caught.
         TMemTable* units = reference->kbmMemTable_Indoor_Unit;
         for (units->First(); !units->Eof(); units->Next()) {
           if (units->FieldByName("IT_CODE")->AsString() != "QJX") continue;
           units->Edit();
           for (const char* f : heating) units->FieldByName(f)->SetAsString(capacity);
           units->Post();
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both ends use the one argument: "41" gives "41-41kW".
    const QString expected = QStringLiteral("%1-%1kW").arg(c.capacity);
    // Proves that the text differs beforehand and also has it worked out once, so the later
    // comparison would expose a kept result. The second case starts from the 41 left by the first.
    ASSERT_NE(heatRange(), expected);
    c.change(QString::fromLatin1(c.capacity));
    EXPECT_EQ(heatRange(), expected);
  }
}

// The type and range lookups offer the categories that have their documents in the user's
// language.
TEST_F(SelectionTest, LookupsOfferTheCategoriesOfTheLanguage) {
  const QString keptLanguage = Manager->LanguageCode;
  const auto restoreLanguage = qScopeGuard([&] { Manager->LanguageCode = keptLanguage; });
  // Not offered in French: the 3-pipe range and the KELDA line.
  TIBSQL drop(dm->IBDatabase_Reference);
  // The rows are deleted in the reference transaction and not committed by the test.
  drop.SetTransaction(dm->IBTransaction_Reference);
  drop.SetSQL("DELETE FROM TECHNO_CAT_DOCUMENT WHERE TL_LANGUAGE_CODE = 'FR' AND (TC_CODE = 'VRF3PKDM' OR TC_CODE IN "
              "(SELECT TC_CODE FROM TECHNOLOGY_CATEGORY WHERE TC_SELECTION = 4))");
  drop.ExecQuery();
  // Turns the filter off before counting, since the line's type and technology would otherwise
  // hide rows that the lookup does hold. Each comparison adds 1 or 0.
  const auto rows = [](TDataSet* ds, const char* field, const QString& value) {
    ds->SetFiltered(false);
    int n = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) n += ds->FieldByName(field)->AsString() == value;
    return n;
  };
  // Whether the reduced categories should appear for a language. An empty code restricts nothing,
  // so they are offered.
  struct Case {
    const char* language;
    bool offered;
  } cases[] = {{"EN", true}, {"FR", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Manager->LanguageCode = c.language;
    // The language takes effect when the lookups are loaded, so each case closes the selection and
    // loads it again.
    sel->CloseSelection(false);
    LoadSelection();
    EXPECT_EQ(rows(sel->IBQ_lkup_Range_Reference, "TC_CODE", "VRF3PKDM") > 0, c.offered);
    EXPECT_EQ(rows(sel->IBQ_lkup_Range_Load, "TC_CODE", "VRF3PKDM") > 0, c.offered);
    EXPECT_EQ(rows(sel->IBQ_lkup_IU_Type, "TC_SELECTION", "4") > 0, c.offered);
    // A control: the 2-pipe range keeps its documents in French, so the missing rows come from the
    // deleted documents and not from an empty lookup.
    EXPECT_GT(rows(sel->IBQ_lkup_Range_Reference, "TC_CODE", "VRF2PKVL"), 0);
  }
}
