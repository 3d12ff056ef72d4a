/*
 * Keeps a complete project under key 0 in the user database and leads the application to it when a
 * parameter of the reference database asks for that. The constructor reads the parameter, looks
 * for revision and selection 0, and has the missing rows created; Active records the outcome.
 * Writes go through small statement objects that share the user transaction, and the public
 * writers each end in one retaining commit, or in a retaining rollback followed by a message.
 * OpenStandAloneProject expects those rows to exist already, since it only opens and positions
 * data.
 */
#include "selection/uCCTP_Autonome.h"

#include <QDate>

#include "app/uCoreServices.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uTextOr.h"
#include "platform/data/TDataSet.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uDataModule_Selection.h"

TCCTP_Autonome* CCTP_Autonome = nullptr;

namespace {

const QString kLabel = QStringLiteral("CCTPAUTO");

TIBTransaction* userTransaction() { return DataModule_Main->IBTransaction_User; }

// One statement in the user transaction.
struct UserSQL : TIBSQL {
  explicit UserSQL(const QString& sql) : TIBSQL(DataModule_Main->IBDatabase_User) {
    SetTransaction(userTransaction());
    SetSQL(sql);
  }
};

// Called from catch blocks, so a failing rollback must not throw in its turn: the exception would
// replace the original error and the user would never see its message.
void rollbackRetaining() {
  try {
    if (userTransaction()->InTransaction()) userTransaction()->RollbackRetaining();
  } catch (const std::exception&) {
    // the connection is gone; the server discards the work
  }
}

// The count statement returns more than 0.
bool rowsExist(const QString& countSql) {
  UserSQL q(countSql);
  q.ExecQuery();
  // A count without grouping yields one row even for an empty table, so the field is read without
  // testing for the end first.
  const bool found = q.Fields(0).AsInteger() > 0;
  q.Close();
  return found;
}

// A database error carries its text as a Qt string in Message(); for other exceptions the plain
// what() text is converted.
QString errorText(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromStdString(e.what());
}

// What failed, in the user's language, then the database's own words.
QString failureText(const char* key, const char* english, const std::exception& e) {
  return TextOr(key, english) + u' ' + errorText(e);
}

}  // namespace

TCCTP_Autonome::TCCTP_Autonome() {
  Active = ReadStandAloneSetting();
  // The user database is queried only when the setting is on. The project row itself is not tested
  // here but inside CreateStandAloneProject, and a failed creation leaves Active false.
  if (Active && !(HasStandAloneRevision() && HasStandAloneSelection())) Active = CreateStandAloneProject();
}

TCCTP_Autonome::~TCCTP_Autonome() {
  Active = false;
  if (CCTP_Autonome == this) CCTP_Autonome = nullptr;
}

bool TCCTP_Autonome::ReadStandAloneSetting() {
  TIBSQL q(DataModule_Main->IBDatabase_Reference);
  q.SetTransaction(DataModule_Main->IBTransaction_Reference);
  q.SetSQL(QStringLiteral("SELECT PA_INTEGER_1 FROM PARAMETERS WHERE PA_CODE = 'autonomeversion'"));
  q.ExecQuery();
  // A missing row, a null or a number other than 1 leaves the edition off.
  const bool on = !q.Eof() && !q.Fields(0).IsNull() && q.Fields(0).AsInteger() == 1;
  q.Close();
  return on;
}

bool TCCTP_Autonome::HasStandAloneRevision() {
  return rowsExist(QStringLiteral("Select count(*) as compteur from Revision Where PR_ID = 0 and RE_ID = 0"));
}

bool TCCTP_Autonome::HasStandAloneSelection() {
  return rowsExist(QStringLiteral("SELECT COUNT(*) FROM SELECTION WHERE RE_ID = 0"));
}

// Creates the rows of the fixed project that are missing: a project left without its
// revision or selection (an interrupted start, an older database) is completed, not refused.
bool TCCTP_Autonome::CreateStandAloneProject() {
  try {
    // The order follows the keys: the revision names project 0 and the selection names revision 0,
    // so each parent row is in place before its child.
    if (!rowsExist(QStringLiteral("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 0"))) createProject();
    if (!HasStandAloneRevision()) {
      UserSQL revision(QStringLiteral(
          "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL, RE_DATE, RE_DESCRIPTION, RE_STATUS, "
          "RE_CUSTOMER, RE_CS_CODE, RE_NUMBER_OF_CSS, RE_LAST_USED_STEP) "
          "VALUES (0, 0, :LABEL, :LABEL2, :RE_DATE, NULL, NULL, NULL, NULL, NULL, NULL)"));
      revision.ParamByName(QStringLiteral("LABEL")).SetAsString(kLabel);
      revision.ParamByName(QStringLiteral("LABEL2")).SetAsString(kLabel);
      revision.ParamByName(QStringLiteral("RE_DATE")).SetAsDate(QDate::currentDate());
      revision.ExecQuery();
    }
    if (!HasStandAloneSelection()) {
      UserSQL selection(QStringLiteral("INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (0, 0, 2)"));
      selection.ExecQuery();
    }
    // One commit covers user, project, revision and selection, so a failure halfway leaves none of
    // them. The retaining form keeps the transaction usable for whatever else is open on it, but
    // it also commits other pending work there.
    userTransaction()->CommitRetaining();
    return true;
  } catch (const std::exception& e) {
    rollbackRetaining();
    CoreServices().ShowInformation(failureText("_MsgErr_Standalone_Project",
                                               "Error during creation of PROJECT 0 (CCTP Autonome Version).", e));
    return false;
  }
}

// Project 0 for the default user (the first one when none is the default), made first when
// the database has no user at all.
void TCCTP_Autonome::createProject() {
  // Does not commit: the rows belong to the caller's transaction, and exceptions are left to the
  // caller's handler, which rolls back.
  int userId = 0;
  bool found = false;
  {
    UserSQL users(QStringLiteral("SELECT US_ID, US_DEFAULT_USER FROM USERS ORDER BY US_ID"));
    users.ExecQuery();
    while (!users.Eof()) {
      // The first row is taken provisionally and replaced only by a default user, which ends the
      // search. With users 3, 5 and 8 where 5 is the default, 3 is taken, then 5; without a
      // default, 3 stays.
      if (!found || users.Fields(1).AsInteger() == 1) {
        const bool isDefault = users.Fields(1).AsInteger() == 1;
        userId = users.Fields(0).AsInteger();
        found = true;
        if (isDefault) break;
      }
      users.Next();
    }
    users.Close();
  }
  if (!found) {
    // The user's key is drawn from its generator, like every other user.
    UserSQL insert(QStringLiteral("INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) "
                                  "VALUES (GEN_ID(USERS_ID, 1), 'AUTONOME', 1) RETURNING US_ID"));
    insert.ExecQuery();
    userId = insert.Fields(0).AsInteger();
    insert.Close();
  }
  // PR_LAST_USED_REVISION is 0 before revision 0 may exist; CreateStandAloneProject inserts that
  // revision next, in the same transaction.
  UserSQL project(QStringLiteral(
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL, PR_ADDRESS, PR_POSTAL_CODE, PR_CITY, "
      "PR_LAST_USED_REVISION) VALUES (0, :US_ID, :LABEL, :LABEL2, NULL, NULL, NULL, 0)"));
  project.ParamByName(QStringLiteral("US_ID")).SetAsInteger(userId);
  project.ParamByName(QStringLiteral("LABEL")).SetAsString(kLabel);
  project.ParamByName(QStringLiteral("LABEL2")).SetAsString(kLabel);
  project.ExecQuery();
}

void TCCTP_Autonome::OpenStandAloneProject() {
  SelectionServices().OpenProject(0);
  if (DataModule_Identification) {
    UserSQL owner(QStringLiteral("SELECT US_ID FROM PROJECT WHERE PR_ID = 0"));
    owner.ExecQuery();
    // An invalid variant marks a missing project row, and the user list then keeps its position.
    const QVariant userId = owner.Eof() ? QVariant() : owner.Fields(0).Value();
    owner.Close();
    TIBQuery* users = DataModule_Identification->IBQuery_User;
    if (!users->Active()) users->Open();
    if (userId.isValid()) users->Locate(QStringLiteral("US_ID"), userId);
  }
  if (DataModule_Selection) {
    TIBQuery* selection = DataModule_Selection->IBQ_Selection;
    // The query is closed first so that opening it again runs it with the new RE_ID.
    selection->Close();
    selection->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(0);
    selection->Open();
  }
}

// The value -1 means read. For a grouping whose drawings hold 3 and 5 in DR_ID order, -1 returns
// 3, while 7 is written to both drawings and returned.
int TCCTP_Autonome::ConstantDiameterOfGroup(int groupId, int value) {
  try {
    UserSQL read(QStringLiteral("SELECT DR_CONSTANT_DIAMETER FROM DRAWING WHERE GR_ID = :GR_ID ORDER BY DR_ID"));
    read.ParamByName(QStringLiteral("GR_ID")).SetAsInteger(groupId);
    read.ExecQuery();
    const bool exists = !read.Eof();
    const int stored = exists ? read.Fields(0).AsInteger() : 0;
    read.Close();
    if (exists) {
      // A pure read leaves here, before the commit, because it has changed nothing.
      if (value == -1) return stored;
      UserSQL update(QStringLiteral("UPDATE DRAWING SET DR_CONSTANT_DIAMETER = :VALUE WHERE GR_ID = :GR_ID"));
      update.ParamByName(QStringLiteral("VALUE")).SetAsInteger(value);
      update.ParamByName(QStringLiteral("GR_ID")).SetAsInteger(groupId);
      update.ExecQuery();
    } else {
      UserSQL insert(QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_CONSTANT_DIAMETER) "
                                    "VALUES (GEN_ID(DRAWING_ID, 1), :GR_ID, :VALUE)"));
      insert.ParamByName(QStringLiteral("GR_ID")).SetAsInteger(groupId);
      // Reading a grouping that has no drawing also creates one, storing and returning 0 rather
      // than the marker -1.
      insert.ParamByName(QStringLiteral("VALUE")).SetAsInteger(value == -1 ? 0 : value);
      insert.ExecQuery();
    }
    userTransaction()->CommitRetaining();
    return value == -1 ? 0 : value;
  } catch (const std::exception& e) {
    rollbackRetaining();
    CoreServices().ShowInformation(failureText(
        "_MsgErr_Standalone_Drawing", "Error during creation or update of default drawing (CCTP Autonome Version).", e));
    return 0;
  }
}
