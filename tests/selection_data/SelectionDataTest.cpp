// Loading a revision's selection into the line table, writing edits back, filters,
// the project caption and the defaults of a new selection.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/uTranslation.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/selection_data/SelectionFixture.h"

using qvtest::SelectionTest;

namespace {
}  // namespace

TEST_F(SelectionTest, LoadBuildsOneRowPerLineWithKeysShadingAndRepairs) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  ASSERT_EQ(m->RecordCount(), 4);  // Store had no line and is gone
  EXPECT_FALSE(committed("SELECT COUNT(*) FROM ROOM WHERE RO_ID = 3").toInt());
  // Shop's unit count is repaired from its lines, and kept.
  EXPECT_EQ(committed("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = 2").toInt(), 1);

  struct Row {
    int line, room;
    const char* typeKey;
    const char* unitKey;
    bool notFirst;
    int alternate, bit;
  } rows[] = {
      {11, 1, "QJX~VRF2PKVL", "QJX-1.0KVL3~2", false, 1, 1},
      {12, 1, "QJX~VRF2PKVL", "QJX-1.25KVL3~2", true, 1, 1},
      {21, 2, "", "KEI-1.5KNSE~2", false, 1, 4},  // no type: no combined type key
      {41, 4, "QJX~VRF2PKVL", "", false, 0, 1},   // the next room of the same line flips
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    goToLine(r.line);
    EXPECT_EQ(m->FieldByName("RO_ID")->Value().toInt(), r.room);
    EXPECT_EQ(m->FieldByName("SE_ID")->Value().toInt(), 1);
    EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), r.typeKey);
    EXPECT_EQ(m->FieldByName("IS_IU_POWER_MODE")->AsString(), r.unitKey);
    EXPECT_EQ(m->FieldByName("Not_First_Room")->AsBoolean(), r.notFirst);
    EXPECT_EQ(m->FieldByName("Room_Alternate")->AsInteger(), r.alternate);
    EXPECT_EQ(m->FieldByName("FI_TCS")->AsInteger(), r.bit);
  }
  goToLine(11);
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Office");
  EXPECT_DOUBLE_EQ(m->FieldByName("IS_HEAT_LOAD")->AsFloat(), 3.2);
  // Figures of the chosen unit come from the indoor-unit reference.
  EXPECT_GT(m->FieldByName("iu_selected_horse_power")->AsFloat(), 0);
  EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), 2.8);
  EXPECT_FALSE(m->FieldByName("lkup_Range_Reference")->AsString().isEmpty());
  EXPECT_EQ(m->FieldByName("lkup_GroupName")->AsString(), "West wing");

  // Every line has its calculation mirror.
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  EXPECT_EQ(calc->RecordCount(), 4);
  ASSERT_TRUE(calc->Locate("IS_ID", 21));
  EXPECT_EQ(calc->FieldByName("IS_IU_CODE")->AsString(), "KEI-1.5KNSE");
  EXPECT_EQ(calc->FieldByName("FI_KNS_TYPE")->AsInteger(), 0);
  EXPECT_EQ(calc->FieldByName("GR_ID")->AsInteger(), 2);
  EXPECT_FALSE(sel->Loading);
  EXPECT_TRUE(errors.isEmpty());
}

// Lines stored in another order than their keys still come room by room, each room's lines
// in the order of their keys.
TEST_F(SelectionTest, LoadOrdersTheLinesByRoomThenLineWhateverTheirStoredOrder) {
  Exec(userPath, {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (9, 1, 'Attic', 3)",
                  "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (93, 9, 1)",
                  "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (5, 9, 1)",
                  "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (13, 1, 1)",
                  "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (92, 9, 1)",
                  "UPDATE ROOM SET RO_NUMBER_OF_IU = 3 WHERE RO_ID = 1"});
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  m->SetIndexName(QString());  // the order the lines were loaded in
  QList<int> lines, rooms;
  QList<bool> notFirst;
  for (m->First(); !m->Eof(); m->Next()) {
    lines << m->FieldByName("IS_ID")->AsInteger();
    rooms << m->FieldByName("RO_ID")->AsInteger();
    notFirst << m->FieldByName("Not_First_Room")->AsBoolean();
  }
  EXPECT_EQ(lines, QList<int>({11, 12, 13, 21, 41, 5, 92, 93}));
  EXPECT_EQ(rooms, QList<int>({1, 1, 1, 2, 4, 9, 9, 9}));
  EXPECT_EQ(notFirst, QList<bool>({false, true, true, false, false, false, true, true}));
  EXPECT_TRUE(errors.isEmpty());
}

// Loading deletes the empty rooms of its own selection only, with their load calculations.
TEST_F(SelectionTest, LoadDeletesOnlyItsOwnEmptyRoomsWithTheirLoadCalculations) {
  // All on one connection (each new one loads the metadata again), each statement committed in turn.
  QStringList sql = {"INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (2, 1, 'B', 'Second')",
                     "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (2, 2, 2)",
                     "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (5, 2, 'Attic', 0)"};
  for (int room : {3, 5})
    sql << QString("INSERT INTO LOAD_CALCULATION_1_ROOM (RO_ID, R1_CODE) VALUES (%1, 'A')").arg(room)
        << QString("INSERT INTO LOAD_CALCULATION_2_ROOM (RO_ID, R1_CODE, R2_CODE) VALUES (%1, 'A', 'B')").arg(room)
        << QString("INSERT INTO LOAD_CALCULATION_3_ROOM (RO_ID, R1_CODE, R2_CODE, R3_CODE) VALUES (%1, 'A', 'B', 'C')")
               .arg(room);
  Exec(userPath, sql);
  LoadSelection();
  CommittedReader reader(userPath);
  EXPECT_EQ(reader.Committed("SELECT LIST(RO_ID) FROM (SELECT RO_ID FROM ROOM ORDER BY RO_ID)").toString(), "1,2,4,5");
  for (const char* table : {"LOAD_CALCULATION_1_ROOM", "LOAD_CALCULATION_2_ROOM", "LOAD_CALCULATION_3_ROOM"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(reader.Committed(QString("SELECT LIST(RO_ID) FROM %1").arg(table)).toString(), "5");
  }
}

// A packaged line rated by its grouping's combination: two multi-split rooms on RVO-40VUQ2,
// one with a 2.5 and a 2.0 kW unit (sub-combination 2), one with two 2.5 kW units (sub 3),
// and a line whose grouping has no outdoor unit yet (its own rating).
TEST_F(SelectionTest, PackagedLinesTakeTheCapacitiesOfTheirCombination) {
  QStringList sql = {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (3, 'Flat A', 'RVO-40VUQ2')",
                     "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (4, 'Flat B', 'RVO-40VUQ2')",
                     "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME) VALUES (5, 'Flat C')",
                     "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (6, 1, 'Living A', 2)",
                     "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (7, 1, 'Living B', 2)",
                     "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (8, 1, 'Living C', 1)"};
  struct Line {
    int line, room, group;
    const char* unit;
    double cool, heat;
  } lines[] = {{61, 6, 3, "RAI-25VUM1ZB1", 2.7, 3.1}, {62, 6, 3, "RAI-20VUM1ZB1", 2.2, 2.4},
               {71, 7, 4, "RAI-25VUM1ZB1", 2.5, 2.8}, {72, 7, 4, "RAI-25VUM1ZB1", 2.5, 2.8},
               {81, 8, 5, "RAI-25VUM1ZB1", 2.8, 3.2}};
  for (const Line& l : lines)
    sql << QString("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                   "IS_IU_CODE, IS_POWER_MODE) VALUES (%1, %2, %3, 'VUM1', 'MULTI', '%4', 2)")
               .arg(l.line)
               .arg(l.room)
               .arg(l.group)
               .arg(l.unit);
  Exec(userPath, sql);
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  for (const Line& l : lines) {
    SCOPED_TRACE(l.line);
    goToLine(l.line);
    EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), l.cool);
    EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_heating_capacity")->AsFloat(), l.heat);
  }
  // Another unit chosen: the line takes its place in the combination that fits.
  goToLine(62);
  m->Edit();
  m->FieldByName("IS_IU_POWER_MODE")->SetAsString("RAI-25VUM1ZB1~2");
  EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_heating_capacity")->AsFloat(), 2.8);
  m->Cancel();
}

TEST_F(SelectionTest, ModeZeroLoadsNothing) {
  LoadSelection();
  goToLine(12);
  sel->LoadSelection(0);
  EXPECT_TRUE(sel->MemT_Selection->Active());
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 4);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 12);
}

// The pages pass the selection's mode, whatever the key of the open selection.
TEST_F(SelectionTest, AnyOtherModeLoadsTheOpenSelection) {
  Exec(userPath, {"UPDATE SELECTION SET SE_MODE = 1 WHERE SE_ID = 1"});
  for (int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    sel->CloseSelection(false);
    sel->IBQ_Selection->ParamByName("RE_ID").SetAsInteger(1);
    sel->IBQ_Selection->Open();
    sel->LoadSelection(mode == 1 ? sel->IBQ_Selection->FieldByName("SE_MODE")->AsInteger() : mode);
    EXPECT_EQ(sel->MemT_Selection->RecordCount(), 4);
    EXPECT_EQ(sel->kbmMemTable_Calc_Selection->RecordCount(), 4);
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SelectionTest, LoadRestoresHandlersFilterAndIndexAfterAFailure) {
  TMemTable* m = sel->MemT_Selection;
  m->SetFilter("FI_TCS = 1");
  sel->IBQ_Selection->ParamByName("RE_ID").SetAsInteger(2);
  EXPECT_ANY_THROW(sel->LoadSelection(2));  // the revision has no selection
  EXPECT_FALSE(sel->Loading);
  EXPECT_EQ(m->Filter(), "FI_TCS = 1");
  EXPECT_TRUE(static_cast<bool>(m->BeforeInsert));
  EXPECT_FALSE(m->ControlsDisabled());
}

// A revision without a selection row is refused with a message in the user's language.
TEST_F(SelectionTest, ARevisionWithoutASelectionIsRefusedInTheUsersLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(qvtest::SourcePath("resources/lang"));  // a later scan adds none
  ASSERT_GE(lang.IndexOfLanguageID(1036), 0);
  ASSERT_GE(lang.IndexOfLanguageID(1031), 0);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    quint32 id;
    const char* text;
  } cases[] = {
      {i18n::DefaultLanguageID, "This revision holds no selection: its rooms and indoor units cannot be shown."},
      {1036, "Cette révision ne contient aucune sélection : ses pièces et ses unités intérieures ne peuvent pas être "
             "affichées."},
      {1031, "Diese Revision enthält keine Auswahl: ihre Räume und Innengeräte können nicht angezeigt werden."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    sel->IBQ_Selection->Close();
    sel->IBQ_Selection->ParamByName("RE_ID").SetAsInteger(2);
    QString said;
    try {
      sel->LoadSelection(2);
    } catch (const EDatabaseError& e) {
      said = e.Message();
    }
    EXPECT_EQ(said, QString::fromUtf8(c.text));
    EXPECT_FALSE(sel->Loading);
  }
}

// The line table is made at start-up, before the language may be chosen: a count refused in a
// room names its column as the grid does, in the language chosen after, and the line keeps
// its count.
TEST_F(SelectionTest, RefusedRoomValueNamesTheFieldInTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  const auto restore = qScopeGuard([] { SetDataTexts(nullptr); });
  SetDataTexts(&TextOr);
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  goToLine(11);
  const int count = m->FieldByName("RO_NUMBER_OF_IU")->AsInteger();
  const struct {
    quint32 language;
    const char* locale;
    QString room;
    QString refused;
  } cases[] = {
      {1036, "fr_FR", "Pièce",
       "5000000000 n'est pas une valeur valable pour le champ « Nb d'UI ». Les valeurs permises vont de -2147483648 à "
       "2147483647."},
      {1031, "de_DE", "Raum",
       "5000000000 ist kein gültiger Wert für das Feld „Anz. IG“. Erlaubt sind Werte von -2147483648 bis 2147483647."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    const qvtest::ScopedLocale desktop(c.locale);
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->DisplayLabel(), c.room);
    m->Edit();
    try {
      m->FieldByName("RO_NUMBER_OF_IU")->SetText("5000000000");
      ADD_FAILURE() << "not refused";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.refused);
    }
    m->Cancel();
    EXPECT_EQ(m->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), count);
  }
}

// A line the database refuses is said in the user's language, headline and cause alike.
TEST_F(SelectionTest, ARefusedLineIsSaidWithItsCauseInTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  const struct {
    quint32 language;
    QString said;
  } cases[] = {
      {i18n::DefaultLanguageID,
       "The line could not be saved. Your last change was not stored.\nThe database refused a value: it is outside "
       "the allowed values, too long, missing or already used."},
      {1036,
       "La ligne n'a pas pu être enregistrée. Votre dernière modification n'a pas été conservée.\nLa base de données a "
       "refusé une valeur : elle est hors des valeurs permises, trop longue, manquante ou déjà utilisée."},
      {1031,
       "Die Zeile konnte nicht gespeichert werden. Ihre letzte Änderung wurde nicht übernommen.\nDie Datenbank hat "
       "einen Wert abgelehnt: Er liegt außerhalb der erlaubten Werte, ist zu lang, fehlt oder ist bereits vergeben."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    errors.clear();
    goToLine(11);
    m->Edit();
    m->FieldByName("IS_ORIENTATION")->SetAsInteger(7);
    EXPECT_THROW(m->Post(), EAbort);
    EXPECT_EQ(errors, QStringList{c.said});
    goToLine(11);
    EXPECT_EQ(m->FieldByName("IS_ORIENTATION")->AsInteger(), 2);
  }
}

TEST_F(SelectionTest, EditedLinesAreSavedAndReloaded) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  goToLine(11);
  m->Edit();
  m->FieldByName("RO_SHORT_NAME")->SetAsString("Board room");
  m->FieldByName("IS_HEAT_LOAD")->SetAsFloat(4.5);
  m->Post();
  goToLine(12);
  m->Edit();
  m->FieldByName("IS_IU_POWER_MODE")->SetAsString("QJX-1.0KVL3~3");
  m->Post();
  EXPECT_TRUE(errors.isEmpty());

  // Committed at once: another connection sees it.
  EXPECT_EQ(committed("SELECT RO_SHORT_NAME FROM ROOM WHERE RO_ID = 1").toString(), "Board room");
  EXPECT_DOUBLE_EQ(committed("SELECT IS_HEAT_LOAD FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toDouble(), 4.5);
  EXPECT_EQ(committed("SELECT IS_IU_CODE || '/' || IS_POWER_MODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toString(),
            "QJX-1.0KVL3/3");

  sel->CloseSelection(false);
  LoadSelection();
  goToLine(11);
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Board room");
  EXPECT_DOUBLE_EQ(m->FieldByName("IS_HEAT_LOAD")->AsFloat(), 4.5);
  goToLine(12);
  EXPECT_EQ(m->FieldByName("IS_IU_POWER_MODE")->AsString(), "QJX-1.0KVL3~3");
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Board room");
}

// The room's name and unit count edited on its second line are the room's: stored, shown on its
// other line, and not put back by a later post of the first line.
TEST_F(SelectionTest, ARoomEditedOnItsSecondLineIsStored) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  goToLine(12);
  m->Edit();
  m->FieldByName("RO_SHORT_NAME")->SetAsString("Meeting room");
  m->FieldByName("RO_NUMBER_OF_IU")->SetAsInteger(5);
  m->Post();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(m->FieldByName("IS_ID")->Value().toInt(), 12);
  EXPECT_EQ(committed("SELECT RO_SHORT_NAME || '/' || RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = 1").toString(), "Meeting room/5");
  goToLine(11);
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Meeting room");
  EXPECT_EQ(m->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 5);
  m->Edit();
  m->FieldByName("IS_HEAT_LOAD")->SetAsFloat(4.5);
  m->Post();
  // A line edit of the second line leaves the room alone.
  goToLine(12);
  m->Edit();
  m->FieldByName("IS_HEAT_LOAD")->SetAsFloat(1.5);
  m->Post();
  EXPECT_EQ(committed("SELECT RO_SHORT_NAME || '/' || RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = 1").toString(), "Meeting room/5");

  // The lines the count stands for, as the indoor-unit step makes them beside it (a count that
  // disagrees with its lines is put right by the load).
  sel->CloseSelection(false);
  QStringList lines;
  for (int line : {13, 14, 15})
    lines << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (%1, 1, 1)").arg(line);
  Exec(userPath, lines);
  LoadSelection();
  for (int line : {11, 12}) {
    goToLine(line);
    EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Meeting room") << line;
    EXPECT_EQ(m->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 5) << line;
  }
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM WHERE RO_SHORT_NAME = 'Office'").toInt(), 0);
}

TEST_F(SelectionTest, GridInsertsAreRefusedSilently) {
  LoadSelection();
  EXPECT_THROW(sel->MemT_Selection->Append(), EAbort);
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 4);
}

TEST_F(SelectionTest, FiltersByProductLineAndGroupingOnBothTables) {
  LoadSelection();
  struct Case {
    const char* filter;
    int lines;
  } cases[] = {{"FI_TCS = 1", 3}, {"FI_TCS = 4", 1}, {"GR_ID = 1", 3}, {"GR_ID = 2", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    sel->SetSelectionFilter(c.filter, true, true);
    EXPECT_EQ(sel->MemT_Selection->RecordCount(), c.lines);
    EXPECT_EQ(sel->kbmMemTable_Calc_Selection->RecordCount(), c.lines);
  }
  sel->ClearSelectionFilters();
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 4);
  EXPECT_FALSE(sel->kbmMemTable_Calc_Selection->Filtered());

  // Keep position: the current line stays current when it passes the new filter.
  goToLine(41);
  sel->SetSelectionFilter("GR_ID = 1", true, true);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 41);
}

TEST_F(SelectionTest, ProjectCaptionFollowsThePageAndTheShownGrouping) {
  LoadSelection();
  QString caption;
  bool shown = true;
  SelectionServices().SetProjectCaption = [&](const QString& text, bool visible) {
    caption = text;
    shown = visible;
  };
  sel->UpdateProjectCaption(TCaptionPage::Welcome);
  EXPECT_EQ(caption, "");
  EXPECT_FALSE(shown);
  sel->UpdateProjectCaption(TCaptionPage::Project, "Typed name");
  EXPECT_EQ(caption, "Typed name");
  EXPECT_TRUE(shown);
  sel->UpdateProjectCaption(TCaptionPage::Other);
  EXPECT_EQ(caption, "TOWER BLOCK - A");

  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));
  sel->SetSelectionFilter("GR_ID = 1", true, false);
  sel->UpdateProjectCaption(TCaptionPage::Other);
  EXPECT_EQ(caption, "TOWER BLOCK - A - WEST WING - VRO 8KVL2");
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 2));  // no outdoor unit yet
  sel->UpdateProjectCaption(TCaptionPage::Project, "Typed name");
  EXPECT_EQ(caption, "Typed name - SHOP FLOOR");
}

// A save the database refuses undoes only its own work: memory and database stay equal and
// other pending work of the user transaction is kept.
TEST_F(SelectionTest, FailedSaveIsUndoneAloneAndReported) {
  LoadSelection();
  TMemTable* m = sel->MemT_Selection;
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  const int rooms = committed("SELECT COUNT(*) FROM ROOM").toInt();
  const auto pending = [&](const QString& sql) {
    TIBSQL q(dm->IBDatabase_User);
    q.SetTransaction(dm->IBTransaction_User);
    q.SetSQL(sql);
    q.ExecQuery();
    const QVariant v = q.Fields(0).Value();
    q.Close();
    return v;
  };
  // A grouping renamed a moment before, not committed yet.
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));
  sel->IBQ_Groups->Edit();
  sel->IBQ_Groups->FieldByName("GR_SHORT_NAME")->SetAsString("East wing");
  sel->IBQ_Groups->Post();

  // The first line of a room: the room's new name and the refused line go together.
  goToLine(11);
  m->Edit();
  m->FieldByName("RO_SHORT_NAME")->SetAsString("Renamed");
  m->FieldByName("IS_HEAT_LOAD")->SetAsFloat(9);
  m->FieldByName("IS_IU_POWER_MODE")->SetAsString("QJX-1.25KVL3~2");
  m->FieldByName("IS_ORIENTATION")->SetAsInteger(7);
  EXPECT_THROW(m->Post(), EAbort);
  // The cause in the user's words; the engine's own ("line refused") only in the log.
  EXPECT_EQ(errors, QStringList{"The line could not be saved. Your last change was not stored.\nThe database refused a "
                                "value: it is outside the allowed values, too long, missing or already used."});
  // The line shows what is stored again, keys and figures included.
  goToLine(11);
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Office");
  EXPECT_EQ(m->FieldByName("IS_ORIENTATION")->AsInteger(), 2);
  EXPECT_DOUBLE_EQ(m->FieldByName("IS_HEAT_LOAD")->AsFloat(), 3.2);
  EXPECT_EQ(m->FieldByName("IS_IU_POWER_MODE")->AsString(), "QJX-1.0KVL3~2");
  EXPECT_EQ(m->FieldByName("IS_IU_CODE")->AsString(), "QJX-1.0KVL3");
  EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), 2.8);
  EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), "QJX~VRF2PKVL");
  ASSERT_TRUE(calc->Locate("IS_ID", 11));
  EXPECT_EQ(calc->FieldByName("IS_IU_CODE")->AsString(), "QJX-1.0KVL3");
  EXPECT_DOUBLE_EQ(calc->FieldByName("IS_HEAT_LOAD")->AsFloat(), 3.2);
  // The grouping's new name is still pending, on screen and in the transaction.
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_SHORT_NAME")->AsString(), "East wing");
  EXPECT_EQ(pending("SELECT GR_SHORT_NAME FROM GROUPS WHERE GR_ID = 1").toString(), "East wing");

  // A later save commits itself and the pending work, not what the failed one tried.
  const auto saveOtherLine = [&](double load) {
    goToLine(21);
    m->Edit();
    m->FieldByName("IS_HEAT_LOAD")->SetAsFloat(load);
    m->Post();
  };
  saveOtherLine(1.5);
  EXPECT_EQ(committed("SELECT RO_SHORT_NAME FROM ROOM WHERE RO_ID = 1").toString(), "Office");
  EXPECT_EQ(committed("SELECT IS_ORIENTATION FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toInt(), 2);
  EXPECT_DOUBLE_EQ(committed("SELECT IS_HEAT_LOAD FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 21").toDouble(), 1.5);
  EXPECT_EQ(committed("SELECT GR_SHORT_NAME FROM GROUPS WHERE GR_ID = 1").toString(), "East wing");

  // Corrected, the same line saves with its room.
  goToLine(11);
  m->Edit();
  m->FieldByName("RO_SHORT_NAME")->SetAsString("Renamed");
  m->FieldByName("IS_ORIENTATION")->SetAsInteger(3);
  m->Post();
  EXPECT_EQ(committed("SELECT RO_SHORT_NAME FROM ROOM WHERE RO_ID = 1").toString(), "Renamed");
  EXPECT_EQ(committed("SELECT IS_ORIENTATION FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toInt(), 3);

  // A new room whose first line is refused (Hall's orientation is copied) leaves no row behind,
  // in memory or in the database, for a later edit to store.
  goToLine(41);
  sel->CurrentTechnology = 1;
  const int alternate = sel->AlternateFlags.value(1);
  EXPECT_THROW(sel->AppendRoom(4, 1), EAbort);
  EXPECT_EQ(errors.size(), 2);
  EXPECT_FALSE(sel->RoomAppending);
  EXPECT_EQ(m->RecordCount(), 4);
  EXPECT_EQ(calc->RecordCount(), 4);
  EXPECT_EQ(sel->AlternateFlags.value(1), alternate);
  sel->AttachBeforeInsert();
  saveOtherLine(2.5);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM").toInt(), rooms);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION").toInt(), 4);
  // What was stored still loads whole.
  sel->CloseSelection(false);
  LoadSelection();
  EXPECT_EQ(m->RecordCount(), 4);
}

TEST_F(SelectionTest, NewSelectionTakesTheDesignDefaults) {
  Manager->SensibleCalc = true;
  Manager->TempCalc = false;
  Manager->PipingCalc = true;
  Manager->DefrostingCalc = false;
  Manager->CoolIndoorTemp = 27;
  Manager->CoolOutdoorTemp = 35;
  Manager->HeatIndoorTemp = 20;
  Manager->HeatOutdoorTemp = -5;
  TIBQuery* q = sel->IBQ_Selection;
  q->ParamByName("RE_ID").SetAsInteger(1);
  q->Open();
  q->Append();
  EXPECT_EQ(q->FieldByName("RE_ID")->Value().toInt(), 1);
  EXPECT_EQ(q->FieldByName("SE_MODE")->Value().toInt(), 2);
  EXPECT_EQ(q->FieldByName("SE_FAN_SPEED")->Value().toInt(), 1);
  EXPECT_EQ(q->FieldByName("SE_USE_SENSIBLE_CF")->Value().toInt(), 1);
  EXPECT_EQ(q->FieldByName("SE_USE_TEMPERATURE_CF")->Value().toInt(), 0);
  EXPECT_EQ(q->FieldByName("SE_USE_LENGTH_CF")->Value().toInt(), 1);
  EXPECT_EQ(q->FieldByName("SE_USE_DEFROSTING_CF")->Value().toInt(), 0);
  EXPECT_DOUBLE_EQ(q->FieldByName("SE_INDOOR_COOLING_TEMP")->Value().toDouble(), 27);
  EXPECT_DOUBLE_EQ(q->FieldByName("SE_OUTDOOR_HEATING_TEMP")->Value().toDouble(), -5);
  EXPECT_EQ(q->FieldByName("SE_QUOTATION_BY_GROUP")->Value().toInt(), 0);
  q->Post();
  dm->IBTransaction_User->CommitRetaining();
  EXPECT_GT(q->FieldByName("SE_ID")->Value().toInt(), 100);  // drawn from SELECTION_ID
  EXPECT_EQ(committed("SELECT COUNT(*) FROM SELECTION WHERE RE_ID = 1").toInt(), 2);
}

TEST_F(SelectionTest, ReferenceCopiesAreBuiltAtCreation) {
  TMemTable* ref = sel->kbmMemTable_IU_Reference;
  TMemTable* process = sel->kbmMemTable_IU_Reference_Selection_Process;
  EXPECT_GT(ref->RecordCount(), 0);
  EXPECT_EQ(ref->IndexName(), "kbmMemTable_IU_Reference_Index_0");
  EXPECT_EQ(process->IndexName(), "kbmMemTable_IU_Reference_Selection_Process_Index_0");
  // The process table holds only current units that can be chosen.
  ASSERT_GT(process->RecordCount(), 0);
  EXPECT_LE(process->RecordCount(), ref->RecordCount());
  for (process->First(); !process->Eof(); process->Next()) {
    EXPECT_EQ(process->FieldByName("IU_REF_STATE")->AsInteger(), 0);
    EXPECT_FALSE(process->FieldByName("lkup_Result_IU_Reference")->AsString().isEmpty());
  }
  EXPECT_FALSE(ref->Filtered());
  EXPECT_EQ(sel->ReferenceFilterMode, 0);
  TMemTable* kelda = sel->CombinationCopies.value(4);
  ASSERT_NE(kelda, nullptr);
  EXPECT_EQ(kelda->objectName(), "kbmMemTable_Combination_KELDA_Selection");
  EXPECT_GT(kelda->RecordCount(), 0);
  EXPECT_EQ(kelda->IndexName(), "_ckbmMemTable_Combination_KELDA_Index_0");
}

TEST_F(SelectionTest, ChangeOverBoxGroupsAndUnitCountsOfTheCalculationCopy) {
  LoadSelection();
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  QVariant info;
  sel->GetChBoxGroupInfo(4, -1, info);
  EXPECT_EQ(info.toString(), "4,0");

  struct Change {
    int line, group;
    const char* code;
  } changes[] = {{11, 1, nullptr}, {12, 1, nullptr}, {41, 2, nullptr}, {21, 2, "VOR-502KVL"}};  // 21: heat exchanger
  for (const Change& c : changes) {
    ASSERT_TRUE(calc->Locate("IS_ID", c.line));
    calc->Edit();
    calc->FieldByName("IS_CHBOX_GROUP")->SetAsInteger(c.group);
    if (c.code) calc->FieldByName("IS_IU_CODE")->SetAsString(c.code);
    calc->Post();
  }
  sel->GetChBoxGroupInfo(4, -1, info);
  EXPECT_EQ(info.toString(), "3,4,1=2,2=2");
  // Under a grouping's filter the group sizes still count every line; row and filter stay.
  calc->SetFilter("GR_ID = 1");
  calc->SetFiltered(true);
  ASSERT_TRUE(calc->Locate("IS_ID", 41));
  sel->GetChBoxGroupInfo(4, -1, info);
  EXPECT_EQ(info.toString(), "3,3,1=2,2=2");
  EXPECT_TRUE(calc->Filtered());
  EXPECT_EQ(calc->RecordCount(), 3);
  EXPECT_EQ(calc->FieldByName("IS_ID")->AsInteger(), 41);
  // The visible lines 11, 12 (group 1) and 41 (group 2) need two boxes.
  sel->GetChBoxGroupInfo(3, -1, info);
  EXPECT_EQ(info.toInt(), 2);

  calc->SetFiltered(false);
  double expectedHp = 0;
  for (calc->First(); !calc->Eof(); calc->Next()) expectedHp += calc->FieldByName("iu_selected_horse_power")->AsFloat();
  ASSERT_TRUE(calc->Locate("IS_ID", 12));
  int count = 0;
  double hp = 0;
  sel->CountUnitsAndPower(count, hp);
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(hp, expectedHp);
  sel->CountUnitsAndPower(count, hp, nullptr, true);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(calc->FieldByName("IS_ID")->AsInteger(), 12);
}

// A table without the horse-power column makes the count throw; the controls and the row come back.
TEST_F(SelectionTest, ACountThatThrowsLeavesControlsOnAndTheRowKept) {
  TMemTable lines;
  lines.FieldDefs().Add("IS_IU_CODE", ftString, 20);
  lines.CreateTable();
  for (const char* code : {"A", "B"}) {
    lines.Append();
    lines.FieldByName("IS_IU_CODE")->SetAsString(code);
    lines.Post();
  }
  ASSERT_TRUE(lines.Locate("IS_IU_CODE", "B"));
  int count = 0;
  double hp = 0;
  EXPECT_ANY_THROW(sel->CountUnitsAndPower(count, hp, &lines));
  EXPECT_FALSE(lines.ControlsDisabled());
  EXPECT_EQ(lines.FieldByName("IS_IU_CODE")->AsString(), "B");
}

TEST_F(SelectionTest, OutdoorUnitsOfACategoryForTheEngine) {
  TIBQuery* q = sel->IBQ_lkup_OU_By_TC;
  q->ParamByName("TC_CODE").SetAsString("VRF2PKVL");
  q->ParamByName("OU_MAX_NUMBER_OF_IU").SetAsInteger(20);
  q->ParamByName("OU_REF_STATE").SetAsInteger(0);
  q->Open();
  ASSERT_GT(q->RecordCount(), 0);
  double previous = 0;
  for (q->First(); !q->Eof(); q->Next()) {
    EXPECT_EQ(q->FieldByName("TC_CODE")->AsString(), "VRF2PKVL");
    EXPECT_GE(q->FieldByName("OU_MAXIMUM_NUMBER_OF_IU")->AsInteger(), 20);
    EXPECT_TRUE(q->FieldByName("OU_MODULE")->IsNull());
    EXPECT_GE(q->FieldByName("OU_NOMINAL_HORSE_POWER")->AsFloat(), previous);
    previous = q->FieldByName("OU_NOMINAL_HORSE_POWER")->AsFloat();
  }
}

TEST_F(SelectionTest, ScrollingRemembersTheLineLeft) {
  LoadSelection();
  goToLine(12);
  goToLine(41);
  EXPECT_EQ(sel->PreviousLineId, 12);
  EXPECT_EQ(sel->PreviousRoomId, 1);
}

// The reference lookups stay open from load to load; a translation of the catalogue or a
// change of the language in between shows on the next load.
TEST_F(SelectionTest, ALoadAfterALanguageChangeShowsTheNewTexts) {
  manager->LanguageCode = "EN";
  LoadSelection();
  TIBQuery* panels = sel->IBQ_lkup_Panel;
  ASSERT_FALSE(panels->IsEmpty());
  const QString code = panels->FieldByName("IR_CODE")->AsString();
  const QString english = panels->FieldByName("IR_DESCRIPTION")->AsString();
  ASSERT_GT(sel->IBQ_lkup_Range_Reference->RecordCount(), 0);

  // Loading again without a change reads the same, each lookup from its first row.
  panels->Last();
  LoadSelection();
  EXPECT_EQ(panels->RecNo(), 1);
  ASSERT_TRUE(panels->Locate("IR_CODE", code));
  EXPECT_EQ(panels->FieldByName("IR_DESCRIPTION")->AsString(), english);

  ASSERT_EQ(TranslateReferenceDatabase("FR"), 1);
  manager->LanguageCode = "FR";
  const QString french =
      Committed(refPath, QString("SELECT IR_DESCRIPTION FROM INFRARED_RECEIVER_TYPE WHERE IR_CODE = '%1'").arg(code))
          .toString();
  ASSERT_NE(french, english);
  LoadSelection();
  ASSERT_TRUE(panels->Locate("IR_CODE", code));
  EXPECT_EQ(panels->FieldByName("IR_DESCRIPTION")->AsString(), french);

  // The categories offered follow the language: none has documents in this one.
  manager->LanguageCode = "XX";
  LoadSelection();
  EXPECT_EQ(sel->IBQ_lkup_Range_Reference->RecordCount(), 0);
  goToLine(11);
  EXPECT_TRUE(sel->MemT_Selection->FieldByName("lkup_Range_Reference")->AsString().isEmpty());
  manager->LanguageCode = "EN";
  LoadSelection();
  EXPECT_GT(sel->IBQ_lkup_Range_Reference->RecordCount(), 0);
  goToLine(11);
  EXPECT_FALSE(sel->MemT_Selection->FieldByName("lkup_Range_Reference")->AsString().isEmpty());
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
