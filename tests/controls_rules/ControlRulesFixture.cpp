/*
 * Collects a test's SQL rows in two lists and, when start() runs, writes them to the reference and
 * user databases, creates the modules and installs the rules on the loaded selection. SetUp fills
 * the lists with base rows and tests append to them; rows added after start() reach neither
 * database. From then on, reads and edits go through the current row of the in-memory selection.
 * What the rules report is gathered in one list of balloons, and the revision they write to is a
 * separate in-memory row, not the REVISION record.
 */
#include "tests/controls_rules/ControlRulesFixture.h"

#include "platform/ibx/IBQuery.h"

namespace qvtest {

// Both row lists are assigned here, not appended to, so a derived SetUp calls this one first and
// adds its rows afterwards.
void ControlRulesTest::SetUp() {
  SelectionModulesTest::SetUp();
  // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
  // checked here before going on.
  if (HasFatalFailure()) return;
  // Parents come before their children, from user to selection, and the rooms and lines that tests
  // add later follow them. The generators start at 100, above the ids the tests choose.
  m_userRows = {
      "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER) VALUES (1, 'West wing', 1)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER) VALUES (2, 'East wing', 2)",
      "SET GENERATOR ROOM_ID TO 100", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100"};
  // Controllers of the tests: wireless TW-1 (works with the receiver R-2 and the panel with
  // receiver P-3), wired TD-2 for two units with a timer, wired TD-0 without a unit limit.
  referenceRows = {
      "INSERT INTO REMOTE_CONTROL_SWITCH (RC_CODE, RC_REF_STATE, RC_REFERENCE, RC_MAX_NB_OF_IU_CONTROLED, "
      "RC_MAX_NB_OF_RCS_PER_REG_GROUP, RC_INFRARED_RECEIVER, RC_CAN_USE_A_TIMER) VALUES ('TW-1', 0, 'TW-1', 16, 2, 1, 0)",
      "INSERT INTO REMOTE_CONTROL_SWITCH (RC_CODE, RC_REF_STATE, RC_REFERENCE, RC_MAX_NB_OF_IU_CONTROLED, "
      "RC_MAX_NB_OF_RCS_PER_REG_GROUP, RC_INFRARED_RECEIVER, RC_CAN_USE_A_TIMER) VALUES ('TD-2', 0, 'TD-2', 2, 1, 0, 1)",
      "INSERT INTO REMOTE_CONTROL_SWITCH (RC_CODE, RC_REF_STATE, RC_REFERENCE, RC_MAX_NB_OF_IU_CONTROLED, "
      "RC_MAX_NB_OF_RCS_PER_REG_GROUP, RC_INFRARED_RECEIVER, RC_CAN_USE_A_TIMER) VALUES ('TD-0', 0, 'TD-0', 0, 1, 0, 0)",
      "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TW-1', 'QJX')",
      "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TD-2', 'QJX')",
      "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TD-0', 'QJX')",
      // Units: TQ-A takes every option of the tests, TQ-B only the plain panel.
      "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, DK_CODE, RS_CODE, IU_NOMINAL_HORSE_POWER) "
      "VALUES ('TQ-A', 0, 'TQ-A', 'QJX', 'DVK-1', 'RSN-1', 1)",
      "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, IU_NOMINAL_HORSE_POWER) "
      "VALUES ('TQ-B', 0, 'TQ-B', 'QJX', 1)",
      "INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('VRF2PKVL', 'TQ-A')",
      "INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('VRF2PKVL', 'TQ-B')",
      "INSERT INTO INFRARED_RECEIVER_TYPE (IR_CODE, IR_REF_STATE, IR_REFERENCE, IR_TYPE, IR_OPTIONAL) "
      "VALUES ('P-1', 0, 'P-1', 1, 0)",
      "INSERT INTO INFRARED_RECEIVER_TYPE (IR_CODE, IR_REF_STATE, IR_REFERENCE, IR_TYPE, IR_OPTIONAL) "
      "VALUES ('P-3', 0, 'P-3', 3, 0)",
      "INSERT INTO INFRARED_RECEIVER_TYPE (IR_CODE, IR_REF_STATE, IR_REFERENCE, IR_TYPE, IR_OPTIONAL) "
      "VALUES ('R-2', 0, 'R-2', 2, 0)",
      "INSERT INTO INFRARED_RECEIVER_TYPE (IR_CODE, IR_REF_STATE, IR_REFERENCE, IR_TYPE, IR_OPTIONAL) "
      "VALUES ('E-8', 0, 'E-8', 8, 0)",
      "INSERT INTO INFRARED_RECEIVER_TYPE (IR_CODE, IR_REF_STATE, IR_REFERENCE, IR_TYPE, IR_OPTIONAL) "
      "VALUES ('M-10', 0, 'M-10', 10, 0)",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-A', 'P-1')",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-A', 'P-3')",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-A', 'R-2')",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-A', 'E-8')",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-A', 'M-10')",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-B', 'P-1')",
      "INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('TQ-B', 'R-2')",
      "INSERT INTO RC_IR (RC_CODE, IR_CODE) VALUES ('TW-1', 'P-3')",
      "INSERT INTO RC_IR (RC_CODE, IR_CODE) VALUES ('TW-1', 'P-1')",
      "INSERT INTO RC_IR (RC_CODE, IR_CODE) VALUES ('TW-1', 'R-2')",
      "INSERT INTO RC_IR (RC_CODE, IR_CODE) VALUES ('TD-2', 'P-1')",
      "INSERT INTO RC_IR (RC_CODE, IR_CODE) VALUES ('KBR-8', 'P-1')"};
  revision = std::make_unique<TMemTable>();
  for (const char* name : {"RE_CS_CODE", "RE_CCS_GATEWAY", "RE_GAVIT_SMS", "RE_CCS_TI_CODE", "RE_CCS_SC_CODE"})
    revision->FieldDefs().Add(QString::fromLatin1(name), ftString, 20);
  for (const char* name : {"RE_NUMBER_OF_CSS", "RE_NB_CCS_GATEWAY"})
    revision->FieldDefs().Add(QString::fromLatin1(name), ftInteger);
  revision->Open();
  // One posted row with its columns null stands for a revision without any control choice; the
  // rules and revisionText() work on this row.
  revision->Append();
  revision->Post();
}

void ControlRulesTest::TearDown() {
  // The rules were built on the raw sel pointer, so they go before the base class tears down its
  // part.
  rules.reset();
  SelectionModulesTest::TearDown();
}

void ControlRulesTest::addRoom(int roomId, const QString& name) {
  m_userRows << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, '%2', 1)")
                    .arg(roomId)
                    .arg(name);
}

void ControlRulesTest::addLine(int lineId, int roomId, int groupId, const QString& type, const QString& category,
                               const QString& unit, const QString& controller, const QVariant& group) {
  // The quotes are part of the value, so an empty string can become a bare NULL; the placeholders
  // in the statement stay unquoted.
  const auto quoted = [](const QString& s) { return s.isEmpty() ? QStringLiteral("NULL") : u'\'' + s + u'\''; };
  // A line starts off the central control, with IS_SS_CODE 0. An invalid group becomes NULL while
  // 0 stays a group number: a TQ-B line with neither controller nor group ends in 'TQ-B', 2, NULL,
  // NULL, 0.
  m_userRows << QStringLiteral(
                    "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                    "IS_IU_CODE, IS_POWER_MODE, IS_RC_CODE, IS_RCS_GROUP, IS_SS_CODE) VALUES (%1, %2, %3, %4, %5, %6, 2, "
                    "%7, %8, 0)")
                    .arg(lineId)
                    .arg(roomId)
                    .arg(groupId)
                    .arg(quoted(type), quoted(category), quoted(unit), quoted(controller),
                         group.isValid() ? group.toString() : QStringLiteral("NULL"));
}

void ControlRulesTest::start() {
  Exec(refPath, referenceRows);
  Exec(userPath, m_userRows);
  CreateModules();
  LoadSelection();
  if (!sel->IBQ_Groups->Active()) sel->IBQ_Groups->Open();
  // Grouping 1 has to be the current row before the selection is restricted to the current
  // grouping.
  ASSERT_TRUE(sel->IBQ_Groups->Locate(QStringLiteral("GR_ID"), 1));
  sel->FilterByCurrentGroup();
  sel->OpenLookups();
  rules = std::make_unique<TControlRules>(sel.get());
  rules->Revision = revision.get();
  rules->SelectionMode = sel->IBQ_Selection->FieldByName(QStringLiteral("SE_MODE"))->AsInteger();
  // The notices are set before the hooks go in, so that what the rules report from then on lands
  // in balloons.
  rules->Notices.ColumnBalloon = [this](const QString& column, const QString& text, TCoreServices::TMessageKind) {
    balloons.append({column, text});
  };
  rules->Notices.PanelBalloon = [this](TControlNotices::TAnchor anchor, const QString& text,
                                       TCoreServices::TMessageKind) {
    balloons.append({QStringLiteral("panel %1").arg(int(anchor)), text});
  };
  rules->InstallHooks();
  lines()->First();
}

void ControlRulesTest::goToLine(int lineId) {
  ASSERT_TRUE(lines()->Locate(QStringLiteral("IS_ID"), lineId)) << lineId;
}

// Reading can move the cursor: when the line is in the loaded selection, Locate makes it the
// current one.
QVariant ControlRulesTest::value(int lineId, const char* field) {
  TMemTable* memT = lines();
  // Lines of other groupings are read from the calculation copy.
  if (memT->Locate(QStringLiteral("IS_ID"), lineId)) return memT->FieldByName(QString::fromLatin1(field))->Value();
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  const bool filtered = calc->Filtered();
  // The copy's own filter could hide the line, so it is switched off for the lookup and put back
  // as found.
  calc->SetFiltered(false);
  QVariant v = calc->Lookup(QStringLiteral("IS_ID"), lineId, QString::fromLatin1(field));
  calc->SetFiltered(filtered);
  return v;
}

void ControlRulesTest::edit(int lineId, const char* field, const QVariant& v) {
  goToLine(lineId);
  lines()->Edit();
  lines()->FieldByName(QString::fromLatin1(field))->SetValue(v);
  // Setting the field can run rules that end the edit themselves, so Post is called only while the
  // table is still in an edit state.
  if (IsEditMode(lines()->State())) lines()->Post();
}

// An empty argument writes null, so passing the central control alone also clears the gateway and
// the timer. The stored screen is left as it is.
void ControlRulesTest::setRevision(const QString& central, const QString& gateway, const QString& timer) {
  revision->Edit();
  revision->FieldByName(QStringLiteral("RE_CS_CODE"))->SetValue(central.isEmpty() ? QVariant() : QVariant(central));
  revision->FieldByName(QStringLiteral("RE_CCS_GATEWAY"))->SetValue(gateway.isEmpty() ? QVariant() : QVariant(gateway));
  revision->FieldByName(QStringLiteral("RE_CCS_TI_CODE"))->SetValue(timer.isEmpty() ? QVariant() : QVariant(timer));
  revision->Post();
}

}  // namespace qvtest
