// The stand-alone edition: switched on by the reference database, it works on
// the fixed project 0.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "platform/data/TMemTable.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/FirebirdTest.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uCCTP_Autonome.h"
#include "tests/selection_data/SelectionFixture.h"

namespace {

// Runs TCCTP_Autonome against a user and a reference database and checks both the rows it leaves
// and what it reports. The setting and the starting rows are written first, then CreateModules
// opens the modules on them, then the edition is constructed; its constructor does the whole
// start, so Active, project 0 and a possible message can be checked at once. Messages gather in
// informations, which a test with several rounds has to empty itself. Such a test also releases
// sel, then reference, and closes both databases before the next round writes its rows.
class StandAloneTest : public qvtest::SelectionTest {
 protected:
  // The flag has to be false before the base SetUp runs, since that is where it is read. Each test
  // then calls CreateModules itself, once the databases hold its case.
  void SetUp() override {
    createModules = false;
    SelectionTest::SetUp();
  }
  // The value is put into the SQL as text, so NULL can be passed as well as a number. Being an
  // UPDATE, it changes nothing once the setting's row is gone.
  void setEdition(const char* value) {
    Exec(refPath, {QString("UPDATE PARAMETERS SET PA_INTEGER_1 = %1 WHERE PA_CODE = 'autonomeversion'").arg(value)});
  }
  // toInt gives 0 for a null result too, so the helper suits COUNT queries, where 0 has one
  // meaning.
  int count(const char* sql) { return committed(sql).toInt(); }
};

}  // namespace

// Off covers a zero, a null, a number other than 1 and a missing row. Being off must also leave
// the user database without a project 0.
TEST_F(StandAloneTest, EditionIsOffWithoutTheSetting) {
  for (const char* value : {"0", "NULL", "2"}) {
    SCOPED_TRACE(value);
    setEdition(value);
    CreateModules();
    TCCTP_Autonome edition;
    EXPECT_FALSE(edition.Active);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 0"), 0);
    // The modules go before their databases are closed, and all of it before the next round
    // changes the setting and calls CreateModules again.
    sel.reset();
    reference.reset();
    dm->IBDatabase_User->Close();
    dm->IBDatabase_Reference->Close();
  }
  // The last case has no row at all, which differs from a row holding NULL.
  Exec(refPath, {"DELETE FROM PARAMETERS WHERE PA_CODE = 'autonomeversion'"});
  CreateModules();
  EXPECT_FALSE(TCCTP_Autonome().Active);
}

TEST_F(StandAloneTest, FirstStartCreatesTheFixedProjectForAFirstUser) {
  setEdition("1");
  // Rows are deleted from the unit lines up to the users, so that none goes while another still
  // refers to it. The generator stands at 40, so the next key it gives is 41, the number expected
  // below.
  Exec(userPath, {"DELETE FROM INDOOR_UNIT_SELECTION", "DELETE FROM ROOM", "DELETE FROM SELECTION",
                  "DELETE FROM REVISION", "DELETE FROM PROJECT", "DELETE FROM USERS",
                  "SET GENERATOR USERS_ID TO 40"});
  CreateModules();
  TCCTP_Autonome edition;
  EXPECT_TRUE(edition.Active);
  EXPECT_TRUE(informations.isEmpty());
  // The user gets a key of its own from the users' generator.
  EXPECT_EQ(committed("SELECT US_ID FROM USERS WHERE US_NAME = 'AUTONOME' AND US_DEFAULT_USER = 1").toInt(), 41);
  // The project has to belong to the user just created: both queries give 41.
  EXPECT_EQ(committed("SELECT US_ID FROM PROJECT WHERE PR_ID = 0 AND PR_LONG_LABEL = 'CCTPAUTO'").toInt(), 41);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REVISION WHERE RE_ID = 0 AND PR_ID = 0 AND RE_SHORT_LABEL = 'CCTPAUTO' "
                  "AND RE_DATE = CURRENT_DATE AND RE_LAST_USED_STEP IS NULL"),
            1);
  // The selection is created with mode 2, the value a later load reads back from SE_MODE.
  EXPECT_EQ(count("SELECT COUNT(*) FROM SELECTION WHERE SE_ID = 0 AND RE_ID = 0 AND SE_MODE = 2"), 1);

  // Started again, nothing more is created.
  TCCTP_Autonome again;
  // The second start finds project 0 and is active all the same, with one user and one project as
  // before.
  EXPECT_TRUE(again.Active);
  EXPECT_EQ(count("SELECT COUNT(*) FROM USERS"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROJECT"), 1);
}

TEST_F(StandAloneTest, ExistingDefaultUserOwnsTheProjectAndItOpens) {
  setEdition("1");
  // User 7 is there but not marked as default, so picking just any user or the newest one would
  // show as a wrong owner.
  Exec(userPath, {"INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (7, 'Second', 0)"});
  CreateModules();
  TCCTP_Autonome edition;
  ASSERT_TRUE(edition.Active);
  EXPECT_EQ(committed("SELECT US_ID FROM PROJECT WHERE PR_ID = 0").toInt(), 1);  // the default user
  // openedProject starts at -1, so the 0 below can only come from this call.
  edition.OpenStandAloneProject();
  EXPECT_EQ(openedProject, 0);
  ASSERT_TRUE(sel->IBQ_Selection->Active());
  EXPECT_EQ(sel->IBQ_Selection->FieldByName("SE_ID")->AsInteger(), 0);
}

// A fixed project left half made (an older start, a copy of the database) is completed.
TEST_F(StandAloneTest, OnlyWhatIsMissingOfTheFixedProjectIsCreated) {
  setEdition("1");
  // The rows in present are a chain from the project down. The first case stops after the project,
  // the second after the revision, so the start has to go on from a different link each time.
  struct Case {
    const char* name;
    QStringList present;
  } cases[] = {
      {"project without revision",
       {"INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (0, 1, 'OLD', 'Kept')"}},
      {"revision without selection",
       {"INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (0, 1, 'OLD', 'Kept')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (0, 0, 'OLD', 'Kept')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away what the round before completed, from the selection up to the project, so that
    // the case holds only its own rows.
    Exec(userPath, {"DELETE FROM SELECTION WHERE RE_ID = 0", "DELETE FROM REVISION WHERE PR_ID = 0",
                    "DELETE FROM PROJECT WHERE PR_ID = 0"});
    Exec(userPath, c.present);
    CreateModules();
    {
      // The block ends the edition's life before the modules it works with are released below.
      TCCTP_Autonome edition;
      EXPECT_TRUE(edition.Active);
      EXPECT_TRUE(informations.isEmpty()) << informations.join("|").toStdString();
      // The label written by the case survives, so the existing project was completed and not
      // replaced.
      EXPECT_EQ(committed("SELECT PR_LONG_LABEL FROM PROJECT WHERE PR_ID = 0").toString(), "Kept");
      EXPECT_EQ(count("SELECT COUNT(*) FROM REVISION WHERE RE_ID = 0 AND PR_ID = 0"), 1);
      EXPECT_EQ(count("SELECT COUNT(*) FROM SELECTION WHERE SE_ID = 0 AND RE_ID = 0"), 1);
      edition.OpenStandAloneProject();
      EXPECT_EQ(sel->IBQ_Selection->RecordCount(), 1);
    }
    informations.clear();
    sel.reset();
    reference.reset();
    dm->IBDatabase_User->Close();
    dm->IBDatabase_Reference->Close();
  }
}

// The user, project and revision are created before the selection, so a failure at the selection
// shows whether the earlier inserts are taken back with it.
TEST_F(StandAloneTest, FailedCreationLeavesTheEditionOffAndUndoesEverything) {
  setEdition("1");
  Exec(userPath, {"DELETE FROM INDOOR_UNIT_SELECTION", "DELETE FROM ROOM", "DELETE FROM SELECTION",
                  "DELETE FROM REVISION", "DELETE FROM PROJECT", "DELETE FROM USERS",
                  // A selection 0 that exists already makes the last insert fail.
                  "INSERT INTO SELECTION (SE_ID, SE_MODE) VALUES (0, 1)"});
  CreateModules();
  TCCTP_Autonome edition;
  EXPECT_FALSE(edition.Active);
  ASSERT_EQ(informations.size(), 1);
  EXPECT_TRUE(informations[0].startsWith("Error during creation of PROJECT 0 (CCTP Autonome Version). "));
  // No user and no project remain, although both had been inserted by the time the selection
  // failed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM USERS"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROJECT"), 0);
}

TEST_F(StandAloneTest, ConstantDiameterOfAGroupingsDrawings) {
  CreateModules();
  TCCTP_Autonome edition;
  // Without a drawing, reading creates one with 0.
  EXPECT_EQ(edition.ConstantDiameterOfGroup(1, -1), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1 AND DR_CONSTANT_DIAMETER = 0"), 1);
  // Writing changes every drawing of the grouping.
  Exec(userPath, {"INSERT INTO DRAWING (DR_ID, GR_ID, DR_CONSTANT_DIAMETER) VALUES (500, 1, 0)"});
  // With -1 the second argument only reads; here the 1 is written. Either way the result is the
  // value now in force. Two drawings exist by now, the one created by reading and number 500, and
  // both must change.
  EXPECT_EQ(edition.ConstantDiameterOfGroup(1, 1), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1 AND DR_CONSTANT_DIAMETER = 1"), 2);
  EXPECT_EQ(edition.ConstantDiameterOfGroup(1, -1), 1);
  // Writing for a grouping without a drawing creates it with the value.
  EXPECT_EQ(edition.ConstantDiameterOfGroup(2, 1), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 2 AND DR_CONSTANT_DIAMETER = 1"), 1);
  EXPECT_TRUE(informations.isEmpty());
  // A drawing the database refuses (no such grouping): said once, nothing written, 0.
  EXPECT_EQ(edition.ConstantDiameterOfGroup(999, 1), 0);
  ASSERT_EQ(informations.size(), 1);
  EXPECT_TRUE(informations[0].startsWith(
      "Error during creation or update of default drawing (CCTP Autonome Version). "));
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 999"), 0);
}

// Both failures are said in the user's language.
TEST_F(StandAloneTest, FailuresAreSaidInTheUsersLanguage) {
  // The language manager is shared by the whole program, so the language chosen here would
  // otherwise reach later tests.
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(qvtest::SourcePath("resources/lang"));  // a later scan adds none
  ASSERT_GE(lang.IndexOfLanguageID(1036), 0);
  ASSERT_GE(lang.IndexOfLanguageID(1031), 0);
  // The guard puts the default language back even when an ASSERT leaves the test early.
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  setEdition("1");
  const struct {
    quint32 id;
    const char *project, *drawing;
  } cases[] = {{i18n::DefaultLanguageID, "Error during creation of PROJECT 0 (CCTP Autonome Version). ",
                "Error during creation or update of default drawing (CCTP Autonome Version). "},
               {1036, "Erreur lors de la création du PROJET 0 (version CCTP autonome). ",
                "Erreur lors de la création ou de la mise à jour du dessin par défaut (version CCTP autonome). "},
               {1031, "Fehler beim Anlegen von PROJEKT 0 (eigenständige CCTP-Version). ",
                "Fehler beim Anlegen oder Ändern der Standardzeichnung (eigenständige CCTP-Version). "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    // The same blocked selection 0 as in the failure test, written anew in each round, so that the
    // constructor fails once per language.
    Exec(userPath, {"DELETE FROM INDOOR_UNIT_SELECTION", "DELETE FROM ROOM", "DELETE FROM SELECTION",
                    "DELETE FROM REVISION", "DELETE FROM PROJECT", "DELETE FROM USERS",
                    "INSERT INTO SELECTION (SE_ID, SE_MODE) VALUES (0, 1)"});
    CreateModules();
    {
      TCCTP_Autonome edition;
      EXPECT_FALSE(edition.Active);
      EXPECT_EQ(edition.ConstantDiameterOfGroup(999, 1), 0);
    }
    // The order is fixed: the constructor's message comes first, then the one of the refused
    // drawing. Only the beginnings are compared, as further text follows them.
    ASSERT_EQ(informations.size(), 2);
    EXPECT_TRUE(informations[0].startsWith(QString::fromUtf8(c.project))) << informations[0].toStdString();
    EXPECT_TRUE(informations[1].startsWith(QString::fromUtf8(c.drawing))) << informations[1].toStdString();
    informations.clear();
    sel.reset();
    reference.reset();
    dm->IBDatabase_User->Close();
    dm->IBDatabase_Reference->Close();
  }
}

// The edition's selection pages load selection 0 by its mode, add rooms and lines to it and
// find them again.
TEST_F(StandAloneTest, TheFixedSelectionLoadsEditsAndReloads) {
  setEdition("1");
  CreateModules();
  TCCTP_Autonome edition;
  ASSERT_TRUE(edition.Active);
  edition.OpenStandAloneProject();
  TIBQuery* selection = sel->IBQ_Selection;
  // Loads by the mode stored in the open selection row and gives the number of lines, so the same
  // call serves before and after the edits.
  const auto load = [&] {
    sel->LoadSelection(selection->FieldByName("SE_MODE")->AsInteger());
    return sel->MemT_Selection->RecordCount();
  };
  ASSERT_EQ(load(), 0);
  TMemTable* m = sel->MemT_Selection;
  sel->CurrentTechnology = 1;
  // Leaves the new room's line as the current row of MemT_Selection, and the fields below are
  // written to it.
  sel->AppendRoom(0, 1);
  m->FieldByName("IS_IU_TYPE")->SetAsString("QJX");
  m->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString("VRF2PKVL");
  m->FieldByName("IS_IU_POWER_MODE")->SetAsString("QJX-1.0KVL3~2");
  m->Post();
  // Adds a second line to the same room, which makes one room and two lines in the database.
  sel->AppendRoomLine(m->FieldByName("RO_ID")->AsInteger());
  sel->AttachBeforeInsert();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ROOM WHERE SE_ID = 0 AND RO_SHORT_NAME = 'Room 01'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION I JOIN ROOM R ON R.RO_ID = I.RO_ID WHERE R.SE_ID = 0"), 2);

  sel->CloseSelection(true);
  ASSERT_EQ(load(), 2);
  // Only the power mode key QJX-1.0KVL3~2 was written, yet the line is found by the unit code, the
  // part before the tilde.
  ASSERT_TRUE(m->Locate("IS_IU_CODE", "QJX-1.0KVL3"));
  EXPECT_EQ(m->FieldByName("RO_SHORT_NAME")->AsString(), "Room 01");
  // The lookup key joins type and category with a tilde: QJX and VRF2PKVL give QJX~VRF2PKVL.
  EXPECT_EQ(m->FieldByName("IS_IT_CODE_TC_CODE")->AsString(), "QJX~VRF2PKVL");
}
