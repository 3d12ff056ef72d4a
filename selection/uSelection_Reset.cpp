// What a change of lines invalidates is undone here: drawings and their switch settings, the
// lines' results and control choices, the groupings' outdoor-unit results, groupings left
// without lines. Each reset runs in one transaction: the first failing statement undoes all of
// it and the error reaches the page.
#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransactionScope.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Sql.h"

namespace {

// Pieces of a SET list, joined by the callers with ", ". GR_ID is in neither this piece nor
// kControlChoices: a statement that also releases the lines from their grouping writes "GR_ID =
// NULL" in front.
const QString kLineResults = QStringLiteral("IS_IU_CORR_HEATING_CAPACITY = NULL, IS_IU_CORR_COOLING_CAPACITY = NULL");
const QString kControlChoices = QStringLiteral(
    "IS_DK_CODE = NULL, IS_RC_CODE = NULL, IS_RCS_GROUP = NULL, IS_TI_CODE = NULL, IS_RS_CODE = NULL, "
    "IS_IR_CODE = NULL, IS_IR_CODE_PANEL = NULL, IS_IR_CODE_GATEWAY = NULL, IS_IR_CODE_VOR_ATTENUATOR = NULL, "
    "IS_IR_CODE_VOR_EXCHANGER = NULL, IS_IR_CODE_QTB4R = NULL, IS_IR_CODE_EEV = NULL, IS_IR_CODE_DRY_CONTACT = NULL, "
    "IS_IR_CODE_MOTION_SENSOR = NULL, IS_SS_CODE = NULL");
// GR_CALCULATED goes to 0, not NULL. ClearGroupResult empties the same columns through the open
// data set, so a column added here belongs there too.
const QString kGroupResult = QStringLiteral(
    "GR_OU_CODE = NULL, GR_OU_CORR_HEATING_CAPACITY = NULL, GR_OU_CORR_COOLING_CAPACITY = NULL, "
    "GR_OU_AVAILABLE_HP = NULL, GR_OU_CONNEXION_RATE = NULL, GR_OU_CANT_USE_L_H_CF = NULL, GR_CHECKLIST = NULL, "
    "GR_COMMISSION_REPORT = NULL, GR_CALCULATED = 0");
// The columns a change of selection mode clears besides the results: mode 1 the chosen unit,
// mode 2 the loads.
QString modeColumns(int mode) {
  // The text starts with its own comma because it is glued directly behind the control choices
  // ("%2%3"). Another mode gives an empty string and the statement stays valid.
  if (mode == 1) return QStringLiteral(", IS_IU_CODE = NULL, IS_POWER_MODE = NULL");
  if (mode == 2)
    return QStringLiteral(", IS_HEAT_LOAD = NULL, IS_TOTAL_COOLING_LOAD = NULL, IS_SENSIBLE_COOLING_LOAD = NULL");
  return QString();
}

// Looks at the whole GROUPS table, not at one selection, so a grouping that has not yet received a
// line matches too. NOT EXISTS matters: with NOT IN, one released line whose GR_ID is NULL would
// make the condition unknown and no grouping would be found.
const QString kOrphanGroups = QStringLiteral(
    "SELECT G.GR_ID FROM GROUPS G WHERE NOT EXISTS (SELECT 1 FROM INDOOR_UNIT_SELECTION L WHERE L.GR_ID = G.GR_ID)");

// Builds the parameters of an IN list: ids 7 and 12 give names ":GL0, :GL1" with GL0 = 7 and GL1 =
// 12. The returned statement has parameters but no text; withParams puts them under the real one.
// An empty list would lead to "IN ()", which is not valid SQL, so callers check for it first.
TSqlStatement groupList(const QList<int>& ids, QString& names) {
  TSqlStatement st;
  QStringList n;
  for (int i = 0; i < ids.size(); ++i) {
    n << QStringLiteral(":GL%1").arg(i);
    st.Bind(QStringLiteral("GL%1").arg(i), ids[i]);
  }
  names = n.join(QStringLiteral(", "));
  return st;
}

// Keeps the order of the list, which the drawing cascade depends on. An exception leaves the
// remaining statements unexecuted.
void run(const QList<TSqlStatement>& statements) {
  for (const TSqlStatement& s : statements) ExecUserStatement(s);
}

// Takes over the parameters alone and ignores the text of params, so one id list can serve several
// statements.
TSqlStatement withParams(const QString& text, const TSqlStatement& params) {
  TSqlStatement st(text);
  st.Params = params.Params;
  return st;
}

// The grouping's lines lose their results and control choices, the grouping its outdoor-unit result.
void clearResultsOfGrouping(int groupId) {
  // The lines keep their GR_ID here, so the grouping survives with its members. Both updates rely
  // on the transaction scope of the caller to succeed or fail together.
  ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET %1, %2 WHERE GR_ID = :GR_ID")
                                      .arg(kLineResults, kControlChoices))
                        .Bind(QStringLiteral("GR_ID"), groupId));
  ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE GROUPS SET %1 WHERE GR_ID = :GR_ID").arg(kGroupResult))
                        .Bind(QStringLiteral("GR_ID"), groupId));
}

}  // namespace

// The resets that call this do so before their transaction starts and do not open the two queries
// again in their own code.
void TDataModule_Selection::closeGroupQueries() {
  IBQ_Groups->Close();
  IBQ_lkup_Groups->Close();
}

// Empties the control columns of the current revision, whichever selection is being reset. It
// opens no scope: the callers run it before their Commit, so it is undone together with the line
// updates, and announce the change with RevisionChanged afterwards.
void TDataModule_Selection::clearRevisionControls() {
  ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE REVISION SET RE_CS_CODE = NULL, RE_NUMBER_OF_CSS = NULL, "
                                                 "RE_CCS_TI_CODE = NULL, RE_CCS_SC_CODE = NULL, RE_CCS_GATEWAY = NULL, "
                                                 "RE_GAVIT_SMS = NULL, RE_NB_CCS_GATEWAY = NULL WHERE RE_ID = :RE_ID"))
                        .Bind(QStringLiteral("RE_ID"), SelectionServices().CurrentRevisionId()));
}

// The kind decides which argument counts: 0 roomId, 1 groupId, 2 the comma-separated groupIds;
// another kind does nothing. Call it inside a transaction scope and before the lines lose their
// GR_ID, since kind 0 finds the groupings through the lines.
void TDataModule_Selection::DeleteGroupDrawings(int kind, int roomId, int groupId, const QString& groupIds) {
  switch (kind) {
    case 0:
      // One line in the room is enough: a grouping that also has lines in other rooms loses its
      // drawings as well.
      run(DrawingCascade(TSqlStatement(QStringLiteral("GR_ID IN (SELECT L.GR_ID FROM INDOOR_UNIT_SELECTION L WHERE "
                                                      "L.RO_ID = :RO_ID)"))
                             .Bind(QStringLiteral("RO_ID"), roomId)));
      break;
    case 1: {
      const TSqlStatement group = TSqlStatement(QStringLiteral("GR_ID = :GR_ID")).Bind(QStringLiteral("GR_ID"), groupId);
      // The branch below runs just the first statement of this list, the delete from DIP_SWITCH.
      // Changing the order in DrawingContentCascade would change what that branch deletes.
      QList<TSqlStatement> cascade = DrawingCascade(group);
      // Both flags are needed to keep the drawings; with one of them alone the full cascade runs.
      if (BatchUpdate && KeepDrawings) {
        // The drawings stay: their switch settings go and the outdoor unit loses its choice.
        ExecUserStatement(cascade.first());
        ExecUserStatement(
            TSqlStatement(QStringLiteral("UPDATE DRAWING_ITEMS SET DI_CODE = NULL, DI_REFERENCE = NULL, DI_DESCRIPTION "
                                         "= NULL WHERE DI_TYPE = 5 AND DR_ID IN (SELECT D.DR_ID FROM DRAWING D WHERE "
                                         "D.GR_ID = :GR_ID)"))
                .Bind(QStringLiteral("GR_ID"), groupId));
      } else {
        run(cascade);
      }
      break;
    }
    case 2: {
      // Parts that are not whole numbers are dropped: "12, x,7" leaves 12 and 7.
      QList<int> ids;
      for (const QString& id : groupIds.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = id.trimmed().toInt(&ok);
        if (ok) ids << value;
      }
      if (ids.isEmpty()) return;
      QString names;
      const TSqlStatement params = groupList(ids, names);
      run(DrawingCascade(withParams(QStringLiteral("GR_ID IN (%1)").arg(names), params)));
      break;
    }
    default:
      break;
  }
}

// A grouping left without lines goes with its drawings: deleting the row alone would be refused
// by the drawings that point at it.
bool TDataModule_Selection::DeleteOrphanGroups() {
  // Without an orphan the cascade and the delete are skipped. The result is true in either case,
  // so it does not tell whether something was deleted.
  if (!SelectUserValue(TSqlStatement(kOrphanGroups)).isValid()) return true;
  // Each statement evaluates the orphan query anew. This works because the cascade changes neither
  // GROUPS nor the lines, so the final DELETE still finds the same groupings.
  run(DrawingCascade(TSqlStatement(QStringLiteral("GR_ID IN (%1)").arg(kOrphanGroups))));
  ExecUserStatement(TSqlStatement(QStringLiteral("DELETE FROM GROUPS WHERE GR_ID IN (%1)").arg(kOrphanGroups)));
  return true;
}

// Deletes the grouping if no line belongs to it and answers whether that was the case. An unposted
// edit of the groupings is cancelled first, so its changes are lost even when the grouping turns
// out to have lines and stays.
bool TDataModule_Selection::DiscardEmptyGroup(int groupId) {
  const TControlsDisabler groupsOff(IBQ_Groups);
  if (IBQ_Groups->Active() && IsEditMode(IBQ_Groups->State())) IBQ_Groups->Cancel();
  bool deleted = false;
  {
    TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
    const TSqlStatement lines = TSqlStatement(QStringLiteral("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID = :GR_ID"))
                                    .Bind(QStringLiteral("GR_ID"), groupId);
    // The count and the delete share one transaction. A groupId that does not exist also counts 0
    // lines and is reported as deleted.
    if (SelectUserValue(lines).toInt() == 0) {
      ExecUserStatement(TSqlStatement(QStringLiteral("DELETE FROM GROUPS WHERE GR_ID = :GR_ID")).Bind(QStringLiteral("GR_ID"), groupId));
      deleted = true;
    }
    transaction.Commit();
  }
  if (IBQ_Groups->Active()) RefreshGroups();
  return deleted;
}

// The list and the lookup are read again after the delete, so that they no longer offer removed
// groupings; the controls stay disabled until both are done.
void TDataModule_Selection::PurgeGroups() {
  const TControlsDisabler linesOff(MemT_Selection);
  const TControlsDisabler groupsOff(IBQ_Groups);
  DeleteOrphanGroups();
  RefreshGroups();
  RefreshGroupLookup();
}

// Dissolves the groupings that have a line of the given technology in the selection. The order is
// fixed: collect the ids, delete the drawings, release the lines, then remove the groupings that
// became empty. The two group queries are left closed.
void TDataModule_Selection::ResetTechnologyGroups(int selectionId, int mode, int bit) {
  const TControlsDisabler groupsOff(IBQ_Groups);
  closeGroupQueries();
  // The bracket stays open so that the technology condition, which starts with " AND " and uses
  // the alias IUS, lands inside the subquery. With bit -1 nothing is added and the groupings of
  // the whole selection match.
  TSqlStatement groups(QStringLiteral("GR_ID IN (SELECT IUS.GR_ID FROM INDOOR_UNIT_SELECTION IUS JOIN ROOM R ON "
                                      "R.RO_ID = IUS.RO_ID WHERE R.SE_ID = :SE_ID"));
  groups.Bind(QStringLiteral("SE_ID"), selectionId);
  groups.Append(TechnologyCondition(bit));
  groups.Text += u')';

  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  // The groupings are found before their lines are released.
  QList<int> ids;
  {
    // Runs in the same transaction as the updates below, and the ids are in memory before the
    // first of them.
    TQ_User q;
    q.SetTransaction(DataModule_Main->IBTransaction_User);
    q.SQL().SetText(QStringLiteral("SELECT GR_ID FROM GROUPS WHERE ") + groups.Text);
    for (const auto& [name, value] : groups.Params) q.ParamByName(name).SetValue(value);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) ids << q.FieldByName(QStringLiteral("GR_ID"))->AsInteger();
    q.Close();
  }
  // The update goes by GR_ID: it reaches each line of a found grouping, also one of another
  // technology, but not a line without a grouping. When nothing is found, the orphans and the
  // revision's controls are still handled.
  if (!ids.isEmpty()) {
    QString names;
    const TSqlStatement params = groupList(ids, names);
    run(DrawingCascade(withParams(QStringLiteral("GR_ID IN (%1)").arg(names), params)));
    ExecUserStatement(withParams(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL, %1, %2%3 WHERE GR_ID "
                                                "IN (%4)")
                                     .arg(kLineResults, kControlChoices, modeColumns(mode), names),
                                 params));
  }
  // The lines released above leave their groupings empty, which is what makes this call remove
  // them.
  DeleteOrphanGroups();
  clearRevisionControls();
  transaction.Commit();
  // Comes after the commit, so a failed reset announces no change.
  SelectionServices().RevisionChanged();
}

// Clears the lines of the catalogue's own range but leaves their GR_ID, the groupings and the
// drawings alone. Without an open, filled selection there is nothing to reset.
void TDataModule_Selection::ResetLinesOnModeChange(int mode) {
  if (!IBQ_Selection->Active() || IBQ_Selection->IsEmpty()) return;
  // The lines are picked by IS_ID from a subquery because the technology condition needs the alias
  // IUS and the join to ROOM needed for SE_ID.
  TSqlStatement st(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET %1, %2%3 WHERE IS_ID IN (SELECT IUS.IS_ID FROM "
                                  "INDOOR_UNIT_SELECTION IUS JOIN ROOM R ON R.RO_ID = IUS.RO_ID WHERE R.SE_ID = :SE_ID")
                       .arg(kLineResults, kControlChoices, modeColumns(mode)));
  st.Bind(QStringLiteral("SE_ID"), IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->AsInteger());
  st.Append(TechnologyCondition(BitOf(TTechnology::Tessaly)));
  st.Text += u')';
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  ExecUserStatement(st);
  clearRevisionControls();
  transaction.Commit();
  SelectionServices().RevisionChanged();
}

// Kind 0 dissolves the groupings that have a line in the room; kind 1 keeps them and clears their
// results. Another kind returns before the queries are closed.
void TDataModule_Selection::ResetGroup(int resetKind, int roomId, int lineId) {
  if (resetKind != 0 && resetKind != 1) return;
  const TControlsDisabler groupsOff(IBQ_Groups);
  closeGroupQueries();
  // Names groupings, not lines, so the updates below also reach lines of these groupings that
  // stand in other rooms.
  const QString inRoom =
      QStringLiteral("(SELECT L.GR_ID FROM INDOOR_UNIT_SELECTION L WHERE L.RO_ID = :RO_ID AND L.GR_ID IS NOT NULL)");
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  if (resetKind == 0) {
    // Must come before the update: once the lines have lost their GR_ID, the room no longer leads
    // to the drawings.
    DeleteGroupDrawings(0, roomId, 0, QString());
    ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL, %1, %2 WHERE GR_ID IN %3")
                                        .arg(kLineResults, kControlChoices, inRoom))
                          .Bind(QStringLiteral("RO_ID"), roomId));
    DeleteOrphanGroups();
  } else {
    // Without a line the drawings of the room's groupings are deleted. With one, the drawings stay
    // and the drawing items of that line are handed to the service, a second time with 3 in a
    // batch.
    if (lineId < 1) {
      DeleteGroupDrawings(0, roomId, 0, QString());
    } else {
      SelectionServices().UpdateDrawingItemsOfLine(2, lineId, MemT_Selection);
      if (BatchUpdate) SelectionServices().UpdateDrawingItemsOfLine(3, lineId, MemT_Selection);
    }
    // The groupings are read before their lines change.
    ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE GROUPS SET %1 WHERE GR_ID IN %2").arg(kGroupResult, inRoom))
                          .Bind(QStringLiteral("RO_ID"), roomId));
    ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET %1, %2 WHERE GR_ID IN %3")
                                        .arg(kLineResults, kControlChoices, inRoom))
                          .Bind(QStringLiteral("RO_ID"), roomId));
  }
  transaction.Commit();
}

// Kind 0 releases the lines and removes the empty grouping; kind 2 keeps the grouping and clears
// its results. Another kind, such as 1, goes no further than the drawings.
void TDataModule_Selection::ResetGroupOfLine(int resetKind, int groupId) {
  const TControlsDisabler groupsOff(IBQ_Groups);
  closeGroupQueries();
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  DeleteGroupDrawings(1, 0, groupId, QString());
  if (resetKind == 0) {
    ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL, %1 WHERE GR_ID = :GR_ID")
                                        .arg(kControlChoices))
                          .Bind(QStringLiteral("GR_ID"), groupId));
    DeleteOrphanGroups();
  } else if (resetKind == 2) {
    clearResultsOfGrouping(groupId);
  }
  transaction.Commit();
}

// Collects the groupings from groupId and the selected rows. With groupId 5 and rows holding 5,
// NULL and 9 the list is 5, 5, 9: lines without a grouping are skipped, and the repeated 5 does no
// harm in an IN list.
void TDataModule_Selection::ResetGroupsOfLines(const TSelectedRows* selected, int groupId) {
  QList<int> ids;
  if (groupId > 0) ids << groupId;
  for (const QVariant& v : selectedValues(selected, "GR_ID"))
    if (v.isValid() && !v.isNull()) ids << v.toInt();
  if (ids.isEmpty()) return;
  // The ids are needed in two forms: as text for DeleteGroupDrawings, which parses it back into
  // numbers, and as parameters for the two updates.
  QStringList texts;
  for (int id : ids) texts << QString::number(id);
  QString names;
  const TSqlStatement params = groupList(ids, names);
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  DeleteGroupDrawings(2, 0, 0, texts.join(u','));
  ExecUserStatement(withParams(
      QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET %1, %2 WHERE GR_ID IN (%3)").arg(kLineResults, kControlChoices, names),
      params));
  ExecUserStatement(withParams(QStringLiteral("UPDATE GROUPS SET %1 WHERE GR_ID IN (%2)").arg(kGroupResult, names), params));
  transaction.Commit();
}

// The groupings' queries stay open: the caller reads the groupings again at once.
void TDataModule_Selection::ResetGroupById(int groupId) {
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  DeleteGroupDrawings(1, 0, groupId, QString());
  clearResultsOfGrouping(groupId);
  transaction.Commit();
}

// Works from the outside in: drawings, then the lines' links, then the row itself, so that no line
// still carries the GR_ID when the grouping goes.
void TDataModule_Selection::DeleteGroup(int groupId) {
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  DeleteGroupDrawings(1, 0, groupId, QString());
  ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL, %1, %2 WHERE GR_ID = :GR_ID")
                                      .arg(kLineResults, kControlChoices))
                        .Bind(QStringLiteral("GR_ID"), groupId));
  ExecUserStatement(TSqlStatement(QStringLiteral("DELETE FROM GROUPS WHERE GR_ID = :GR_ID")).Bind(QStringLiteral("GR_ID"), groupId));
  transaction.Commit();
}

// Acts on the current record of the open query instead of sending an UPDATE, so the fields on
// display change with it. It does not commit; that is left to the caller.
void TDataModule_Selection::ClearGroupResult() {
  TIBQuery* g = IBQ_Groups;
  if (!g->Active() || g->IsEmpty()) return;
  // A record already in edit or insert stays in that state, and the Post below then stores its
  // other pending changes too.
  if (g->State() == dsBrowse) g->Edit();
  const int bit = MemT_Selection->Active() && !MemT_Selection->IsEmpty()
                      ? MemT_Selection->FieldByName(QStringLiteral("FI_TCS"))->AsInteger()
                      : 0;
  // Packaged lines keep the outdoor unit of their combination.
  if (bit == BitOf(TTechnology::Tessaly) || IsMakerVrfBit(bit)) g->FieldByName(QStringLiteral("GR_OU_CODE"))->Clear();
  for (const char* name : {"GR_OU_CORR_HEATING_CAPACITY", "GR_OU_CORR_COOLING_CAPACITY", "GR_OU_AVAILABLE_HP",
                           "GR_OU_CONNEXION_RATE", "GR_OU_CANT_USE_L_H_CF", "GR_CHECKLIST", "GR_COMMISSION_REPORT"})
    g->FieldByName(QString::fromLatin1(name))->Clear();
  g->FieldByName(QStringLiteral("GR_CALCULATED"))->SetAsInteger(0);
  g->Post();
}

// A lineId of 0 means no line to return to; the position is then whatever the load left.
void TDataModule_Selection::reloadLines(int mode, int lineId) {
  ClearLookupFilters();
  LoadSelection(mode);
  ClearLookupFilters();
  if (lineId > 0 && MemT_Selection->Active()) MemT_Selection->Locate(QStringLiteral("IS_ID"), lineId);
}

// Clears the results of the current grouping while its lines stay in it. Both flags are forced on
// so that DeleteGroupDrawings keeps the drawings; the guard restores the former values on an early
// return or an exception as well.
void TDataModule_Selection::UnselectCurrentGroup(int step) {
  const bool keptBatch = BatchUpdate, keptDrawings = KeepDrawings;
  BatchUpdate = true;
  KeepDrawings = true;
  const auto flags = qScopeGuard([&] {
    BatchUpdate = keptBatch;
    KeepDrawings = keptDrawings;
  });
  const TControlsDisabler groupsOff(IBQ_Groups);
  if (!IBQ_Groups->Active() || IBQ_Groups->IsEmpty()) return;
  const int groupId = IBQ_Groups->FieldByName(QStringLiteral("GR_ID"))->AsInteger();
  // Remembered because ClearGroupResult ends with a Post; the edit state is taken up again at the
  // end, after the reload and the search for the grouping.
  const bool wasEditing = IsEditMode(IBQ_Groups->State());
  {
    TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
    DeleteGroupDrawings(1, 0, groupId, QString());
    ExecUserStatement(TSqlStatement(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET %1, %2 WHERE GR_ID = :GR_ID")
                                        .arg(kLineResults, kControlChoices))
                          .Bind(QStringLiteral("GR_ID"), groupId));
    ClearGroupResult();
    transaction.Commit();
  }
  SelectionServices().SetLastUsedStep(step, true);
  const int lineId = MemT_Selection->Active() && !MemT_Selection->IsEmpty()
                         ? MemT_Selection->FieldByName(QStringLiteral("IS_ID"))->AsInteger()
                         : 0;
  reloadLines(IBQ_Selection->FieldByName(QStringLiteral("SE_MODE"))->AsInteger(), lineId);
  if (IBQ_Groups->Active()) IBQ_Groups->Locate(QStringLiteral("GR_ID"), groupId);
  if (wasEditing && IBQ_Groups->Active() && !IBQ_Groups->IsEmpty()) IBQ_Groups->Edit();
}

// Asks, resets, reloads and records the step. False means an unknown kind or a refusal, and no
// data has been changed then. An exception from a reset passes through, so the step is not
// recorded.
bool TDataModule_Selection::ConfirmReset(int kind, int resetKind, int step, const QString& text, int roomId, int mode,
                                         const TSelectedRows* selected, int lineId, int groupId, int bit) {
  if (kind < 0 || kind > 4) return false;
  TMemTable* memT = MemT_Selection;
  QString question;
  bool ask = true;
  switch (kind) {
    case 0:
      question = text;
      break;
    case 1: {
      // For kind 1 the text is just a switch: empty means no question, otherwise the question is
      // built below from the room's name. Kind 4 shows the text itself.
      ask = !text.isEmpty();
      const QVariant name = IBQ_Room->Active() ? IBQ_Room->Lookup(QStringLiteral("RO_ID"), roomId,
                                                                  QStringLiteral("RO_SHORT_NAME"))
                                               : QVariant();
      question = Text("_Text_Room", "Room") + QStringLiteral(" \"") + name.toString() + QStringLiteral("\" ") +
                 Text("_MsgConf_Reset_Group_Selection",
                      "is affected to at least one grouping.\n if you change indoor unit assignment in this room, all "
                      "the groupings of this room will be reset.\n This includes outdoor and indoor unit selection and "
                      "all drawings. Do you want to continue ?");
      break;
    }
    case 2:
    case 3:
      // In a batch kind 2 does not ask; kind 3 asks regardless.
      ask = !(kind == 2 && BatchUpdate);
      question = Text("_Text_IU", "This Indoor Unit") + u' ' +
                 Text("_MsgConf_Reset_IU_Selection_And_Drawing",
                      "is affected to one grouping.\n if you change indoor unit assignment , the grouping of this IU "
                      "will be reset.\n This include outdoor and indoor unit selection and all drawings. Do you want to "
                      "continue ?");
      break;
    case 4:
      ask = !text.isEmpty();
      question = text;
      break;
  }
  if (ask && !CoreServices().ConfirmTwice(question)) return false;

  const int backTo = lineId >= 1 ? lineId
                                 : (memT->Active() && !memT->IsEmpty() ? memT->FieldByName(QStringLiteral("IS_ID"))->AsInteger() : 0);
  // An open edit is stored before the updates, so that a later Post cannot write old values over
  // the cleared columns.
  if (memT->Active() && IsEditMode(memT->State())) memT->Post();
  {
    const TWaitScope wait;
    switch (kind) {
      case 0:
        ResetTechnologyGroups(IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->AsInteger(), mode, bit);
        reloadLines(mode, backTo);
        break;
      case 1:
        ResetGroup(resetKind, roomId, 0);
        reloadLines(mode, backTo);
        if (IBQ_Room->Active()) IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId);
        break;
      case 2: {
        // An explicit groupId wins; otherwise the grouping of the current line is taken.
        const int lineGroup = memT->Active() && !memT->IsEmpty() ? memT->FieldByName(QStringLiteral("GR_ID"))->AsInteger() : 0;
        ResetGroupOfLine(resetKind, groupId > 0 ? groupId : lineGroup);
        // In a batch the lines are not reloaded here, which leaves the reload to the caller.
        if (!BatchUpdate) reloadLines(mode, backTo);
        break;
      }
      case 3:
        ResetGroupsOfLines(selected, groupId);
        break;
      case 4:
        ResetGroup(resetKind, roomId, lineId);
        reloadLines(mode, backTo);
        if (IBQ_IU_Selection->Active()) IBQ_IU_Selection->Locate(QStringLiteral("IS_ID"), lineId);
        break;
    }
  }
  SelectionServices().SetLastUsedStep(step, true);
  QCoreApplication::processEvents();
  return true;
}
