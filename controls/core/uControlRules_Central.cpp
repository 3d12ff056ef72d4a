// Central controls and gateways of the controls step: the revision-wide choices with their
// pairing rules, the lines kept in step with them, the devices the revision needs and what the
// upper panel shows; the "USE CCS" column of the lines.
#include <QScopeGuard>

#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "controls/core/internal/uControlRulesSupport.h"
#include "controls/core/uControlModelRules.h"
#include "controls/core/uControlRules.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Sql.h"

using namespace controlrules;

namespace {

// Central controls and gateways share this one table, so the same test serves both. An empty code
// is answered without a lookup.
bool isCentralStation(const QString& code) {
  return !code.isEmpty() && exists(reference()->kbmMemTable_Central_Station_System, QStringLiteral("SS_CODE"), code);
}
// A null or missing value turns into 0 through toInt, so a flag that is not filled in reads as
// "no" and a limit that is not filled in reads as 0.
int stationValue(const QString& code, const char* column) {
  return valueOf(reference()->kbmMemTable_Central_Station_System, QStringLiteral("SS_CODE"), code,
                 QString::fromLatin1(column))
      .toInt();
}
QString stationReference(const QString& code) {
  return valueOf(reference()->kbmMemTable_Central_Station_System, QStringLiteral("SS_CODE"), code,
                 QStringLiteral("SS_REFERENCE"))
      .toString();
}
QByteArray stationPicture(const QString& code) {
  return valueOf(reference()->kbmMemTable_Central_Station_System, QStringLiteral("SS_CODE"), code,
                 QStringLiteral("SS_PICTURE"))
      .toByteArray();
}
// The lines of a revision: those whose room belongs to one of its selections.
const char* const kRevisionLines =
    "SELECT R.RO_ID FROM ROOM R JOIN SELECTION S ON S.SE_ID = R.SE_ID WHERE S.RE_ID = :RE_ID";

}  // namespace

// The two codes are looked up together, so one row must hold this exact pair. It is not enough
// that both codes appear somewhere in the table.
bool TControlRules::PairAllowed(const QString& central, const QString& gateway) {
  return exists(reference()->kbmMemTable_GASS_SS, QStringLiteral("SS_CODE;GA_SS_CODE"), QVariantList{central, gateway});
}

// One row with GS_MANDATORY = 1 for the gateway settles it, whichever central control that row
// names. A gateway without rows needs none.
bool TControlRules::GatewayNeedsCentralControl(const QString& gateway) {
  TMemTable* pairs = reference()->kbmMemTable_GASS_SS;
  const TFilterKeeper keptFilter(pairs);
  const TBookmarkKeeper position(pairs);
  // Rows hidden by the table's current filter must count as well. The filter and position keepers
  // are scoped objects, so the early return inside the loop ends them too.
  pairs->SetFiltered(false);
  for (pairs->First(); !pairs->Eof(); pairs->Next())
    if (pairs->FieldByName("GA_SS_CODE")->AsString() == gateway && pairs->FieldByName("GS_MANDATORY")->AsInteger() == 1) return true;
  return false;
}

bool TControlRules::StationMustUseGroups(const QString& code) { return stationValue(code, "SS_MUST_USE_A_RCS") == 1; }

// Does nothing when no revision row is open, so callers that need the real outcome read the field
// back. Each call posts on its own, together with whatever else was pending in the row.
void TControlRules::setRevision(const char* field, const QVariant& value) {
  if (!Revision || !Revision->Active() || Revision->IsEmpty()) return;
  if (!IsEditMode(Revision->State())) Revision->Edit();
  Revision->FieldByName(field)->SetValue(value);
  Revision->Post();
}

// Works from the codes stored in the revision, not from the page choices, so it has to run after a
// new choice has been stored. The limits land in members that CountCentralControls and
// refreshPanel use later.
void TControlRules::readCapabilities(bool& centralKnown, bool& gatewayKnown) {
  // Everything is reset first: the blocks below fill values only for a known code, and the limits
  // of the previous device would otherwise stay in force after it is removed.
  CentralMustUseGroups = GatewayMustUseGroups = CentralCanUseTimer = CentralCanUseScreen = false;
  Limits = TCentralLimits();
  GatewayMaxPerOutdoor = 0;
  const QString central = revisionText("RE_CS_CODE");
  const QString gateway = revisionText("RE_CCS_GATEWAY");
  centralKnown = isCentralStation(central);
  gatewayKnown = isCentralStation(gateway);
  if (centralKnown) {
    CentralMustUseGroups = stationValue(central, "SS_MUST_USE_A_RCS") == 1;
    CentralCanUseTimer = stationValue(central, "SS_CAN_USE_A_TIMER") == 1;
    CentralCanUseScreen = stationValue(central, "SS_CAN_USE_A_SCREEN") == 1;
    Limits.CentralMaxGroups = stationValue(central, "SS_MAX_NB_OF_REG_GROUP");
    Limits.CentralMaxUnits = stationValue(central, "SS_MAX_NB_OF_IU_CONTROLED");
    Limits.CentralMaxOutdoor = stationValue(central, "SS_MAX_NB_OF_OU_CONTROLED");
  }
  if (gatewayKnown) {
    GatewayMustUseGroups = stationValue(gateway, "SS_MUST_USE_A_RCS") == 1;
    Limits.GatewayMaxGroups = stationValue(gateway, "SS_MAX_NB_OF_REG_GROUP");
    Limits.GatewayMaxUnits = stationValue(gateway, "SS_MAX_NB_OF_IU_CONTROLED");
    Limits.GatewayMaxOutdoor = stationValue(gateway, "SS_MAX_NB_OF_OU_CONTROLED");
    Limits.GatewayBoards = stationValue(gateway, "SS_NUMBER_OF_PCB");
    Limits.GatewayUnitsPerBoard = stationValue(gateway, "SS_MAX_NB_IU_CONTROLED_PER_PCB");
    GatewayMaxPerOutdoor = stationValue(gateway, "SS_MAX_NB_PER_OU");
  }
}

// Brings the lines in memory back in step after an UPDATE sent straight to INDOOR_UNIT_SELECTION.
// The Reloading flag is up for the whole reload.
void TControlRules::reloadSelection() {
  TGuard reloading(Reloading);
  TIBQuery* groups = m->IBQ_Groups;
  // The current group is noted before the load and located again afterwards. An invalid value
  // means there was no group, and then nothing is located.
  const QVariant groupId = groups->Active() && !groups->IsEmpty() ? groups->FieldByName("GR_ID")->Value() : QVariant();
  m->LoadSelection(SelectionMode);
  if (!groups->Active()) groups->Open();
  if (groupId.isValid()) groups->Locate(QStringLiteral("GR_ID"), groupId);
  m->FilterByCurrentGroup();
  m->UpdateProjectCaption(TCaptionPage::Other);
}

// Counts over all lines of the revision, read by SQL, and not just over the group on screen.
// Limits must already be filled by readCapabilities. The LEFT JOIN keeps lines that have no group;
// their outdoor unit code is then null.
TCentralCounts TControlRules::CountCentralControls() {
  QList<TCentralLine> revisionLines;
  TQ_User q;
  q.SQL().SetText(QStringLiteral("SELECT I.GR_ID, I.IS_IU_TYPE, I.IS_SS_CODE, I.IS_RCS_GROUP, G.GR_OU_CODE FROM "
                                 "INDOOR_UNIT_SELECTION I LEFT JOIN GROUPS G ON G.GR_ID = I.GR_ID WHERE I.RO_ID IN (%1)")
                      .arg(QLatin1String(kRevisionLines)));
  q.ParamByName(QStringLiteral("RE_ID")).SetAsInteger(SelectionServices().CurrentRevisionId());
  q.Open();
  // A null IS_RCS_GROUP is passed on as an invalid QVariant, so that "no group" stays distinct
  // from a group numbered 0.
  for (q.First(); !q.Eof(); q.Next())
    revisionLines.append({q.FieldByName("GR_ID")->AsInteger(), q.FieldByName("IS_IU_TYPE")->AsString(), q.FieldByName("IS_SS_CODE")->AsInteger() == 1,
                          q.FieldByName("IS_RCS_GROUP")->IsNull() ? QVariant() : q.FieldByName("IS_RCS_GROUP")->Value(),
                          q.FieldByName("GR_OU_CODE")->AsString()});
  q.Close();
  TMemTable* outdoor = reference()->kbmMemTable_Outdoor_Unit;
  // The callback answers with an invalid value for an empty or unknown outdoor unit and with a
  // number for a known one. A known unit with an empty column gives 0, which is not the same
  // answer as "unknown".
  return ComputeCentralCounts(revisionLines, Limits, [outdoor](const QString& unit) -> QVariant {
    if (unit.isEmpty() || !exists(outdoor, QStringLiteral("OU_CODE"), unit)) return QVariant();
    return valueOf(outdoor, QStringLiteral("OU_CODE"), unit, QStringLiteral("OU_TWO_ELECTRONIC_ADRESSES")).toInt();
  });
}

// Takes the page choices through a fixed order: check each one alone, check the pair, store or
// fall back, read the capabilities, adapt the lines, count, refresh the panel. The later steps
// read the revision, so they depend on the store having been done. The flag stops a nested call
// set off by the posts and reloads made here.
void TControlRules::UpdateCentralControl() {
  if (UpdatingCentralControl || ApplyingDefaults) return;
  TGuard running(UpdatingCentralControl);
  TMemTable* memT = lines();
  const int revisionId = SelectionServices().CurrentRevisionId();
  // An edit still open on the current line is posted first, because the steps below may update
  // lines by SQL and reload them.
  if (memT->Active() && IsEditMode(memT->State())) memT->Post();
  const TControlFamilies& families = ControlFamilies();

  // Which page choice is new and known.
  const bool centralKnown0 = PageCentralControl.isEmpty() || isCentralStation(PageCentralControl);
  const bool centralMust = isCentralStation(PageCentralControl) && stationValue(PageCentralControl, "SS_MUST_USE_A_RCS") == 1;
  // A choice counts as changed when it differs from the stored code and is either empty or a known
  // station. An unknown code counts as unchanged, so the fallback further down replaces it with
  // the stored one.
  bool centralChanged = PageCentralControl != revisionText("RE_CS_CODE") && centralKnown0;
  const bool gatewayKnown0 = PageGateway.isEmpty() || isCentralStation(PageGateway);
  const bool gatewayMust = isCentralStation(PageGateway) && stationValue(PageGateway, "SS_MUST_USE_A_RCS") == 1;
  bool gatewayChanged = PageGateway != revisionText("RE_CCS_GATEWAY") && gatewayKnown0;
  // The compatibility check can turn a change back into no change. It is asked only about a choice
  // that really differs from the revision.
  if (centralChanged) centralChanged = CheckCentralControlCompatibility(PageCentralControl, centralMust, false, false, false);
  if (gatewayChanged) gatewayChanged = CheckCentralControlCompatibility(PageGateway, gatewayMust, false, false, false);

  // Pairing.
  const QString candidateCentral = PageCentralControl.isEmpty() ? revisionText("RE_CS_CODE") : PageCentralControl;
  // Not const, because the wired family branch below may put its own gateway here, and the gateway
  // test that follows must see that one.
  QString candidateGateway = PageGateway.isEmpty() ? revisionText("RE_CCS_GATEWAY") : PageGateway;
  const QString notPaired = Text("_MsgInfo_Control_16", "The CCS is not compatible with the gateway");
  const QString needsCentral = Text("_MsgInfo_Control_17", "This gateway requires a CCS");
  // The new code is tested against the other side's candidate. With A and G stored and H picked as
  // gateway, only the gateway block runs and tests A with H. If both sides are new, both blocks
  // test the same new pair, so both are accepted or both refused.
  if (centralChanged) {
    if (!candidateCentral.isEmpty() && !candidateGateway.isEmpty()) {
      centralChanged = PairAllowed(candidateCentral, candidateGateway);
      if (!centralChanged) panelBalloon(TControlNotices::CentralControlPicture, notPaired, TCoreServices::mkWarning);
    } else if (candidateCentral.isEmpty() && !candidateGateway.isEmpty()) {
      centralChanged = !GatewayNeedsCentralControl(candidateGateway);
      if (!centralChanged) panelBalloon(TControlNotices::CentralControlPicture, needsCentral, TCoreServices::mkWarning);
    } else if (candidateCentral.contains(families.WiredCentralFamily) && candidateGateway.isEmpty()) {
      // A central control of the wired family chosen without a gateway brings its gateway along.
      // Both the page value and the candidate are set, so the next block tests the forced pair and
      // the store step writes it like a choice of the user.
      gatewayChanged = true;
      PageGateway = candidateGateway = families.WiredCentralGateway;
      panelBalloon(TControlNotices::CentralControlPicture,
                   Text("_MsgInfo_Control_18", "With this CCS you must use this gateway"), TCoreServices::mkWarning);
    }
  }
  if (gatewayChanged) {
    if (!candidateCentral.isEmpty() && !candidateGateway.isEmpty()) {
      gatewayChanged = PairAllowed(candidateCentral, candidateGateway);
      if (!gatewayChanged) panelBalloon(TControlNotices::GatewayPicture, notPaired, TCoreServices::mkWarning);
    } else if (!candidateGateway.isEmpty() && candidateCentral.isEmpty()) {
      // With no central control at all, a gateway may stand alone unless one of its pairs is
      // marked mandatory.
      gatewayChanged = !GatewayNeedsCentralControl(candidateGateway);
      if (!gatewayChanged) panelBalloon(TControlNotices::GatewayPicture, needsCentral, TCoreServices::mkWarning);
    }
  }

  // Store, or fall back to what is stored.
  const auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
  // Removing the central control also resets its count, timer and screen here, since the timer and
  // screen block below runs only while a central control is known and would leave them behind.
  if (centralChanged) {
    setRevision("RE_CS_CODE", orNull(PageCentralControl));
    if (PageCentralControl.isEmpty()) {
      setRevision("RE_NUMBER_OF_CSS", 0);
      setRevision("RE_CCS_TI_CODE", QVariant());
      setRevision("RE_CCS_SC_CODE", QVariant());
    }
  } else {
    // A refused or unknown choice is dropped and the page shows the stored code again, so the next
    // run does not see it as a change.
    PageCentralControl = revisionText("RE_CS_CODE");
  }
  if (gatewayChanged) {
    setRevision("RE_CCS_GATEWAY", orNull(PageGateway));
    // The counts further down are written only while a central control or a gateway is known. With
    // both gone, this zero is what clears the old number.
    if (PageGateway.isEmpty()) setRevision("RE_NB_CCS_GATEWAY", 0);
  } else {
    PageGateway = revisionText("RE_CCS_GATEWAY");
  }

  bool centralKnown = false, gatewayKnown = false;
  // Must follow the store step: it reads the codes from the revision, and from here on the
  // capabilities and the two known flags describe what is stored.
  readCapabilities(centralKnown, gatewayKnown);
  const QString storedCentral = revisionText("RE_CS_CODE");
  const QString storedGateway = revisionText("RE_CCS_GATEWAY");

  TSqlStatement revisionLines = TSqlStatement(QString::fromLatin1(kRevisionLines));
  revisionLines.Bind(QStringLiteral("RE_ID"), revisionId);
  // Drawings keep their own copy of the code and reference, so the items of type 8 in the groups
  // of this revision are rewritten. After a removal the code becomes null and the reference an
  // empty string.
  if (centralChanged) {
    TSqlStatement items(QStringLiteral(
        "UPDATE DRAWING_ITEMS SET DI_CODE = :DI_CODE, DI_REFERENCE = :DI_REFERENCE WHERE DI_TYPE = 8 AND DR_ID IN "
        "(SELECT D.DR_ID FROM DRAWING D WHERE D.GR_ID IN (SELECT I.GR_ID FROM INDOOR_UNIT_SELECTION I WHERE I.RO_ID IN "
        "(%1)))"));
    // The line subquery is put in place of %1 before binding, because it brings the RE_ID
    // parameter that is bound below.
    items.Text = items.Text.arg(QLatin1String(kRevisionLines));
    items.Bind(QStringLiteral("DI_CODE"), orNull(storedCentral))
        .Bind(QStringLiteral("DI_REFERENCE"), centralKnown ? stationReference(storedCentral) : QString())
        .Bind(QStringLiteral("RE_ID"), revisionId);
    ExecUserStatement(items);
  }

  if (centralKnown) {
    // The page has three answers: an empty text means no new choice, the text NULL means remove,
    // and anything else is a code. With T1 stored, an empty PageTimer keeps T1 and NULL clears it,
    // while T2 replaces it if the central control can take a timer. If it cannot, a stored timer
    // is cleared whatever the page says.
    const QString removed = QStringLiteral("NULL");
    if (!PageTimer.isEmpty() && PageTimer != removed && CentralCanUseTimer) {
      setRevision("RE_CCS_TI_CODE", PageTimer);
      // A timer on the central control replaces those of the lines that use it, so their own
      // timers are cleared. Lines with IS_SS_CODE other than 1 keep theirs.
      TSqlStatement timers(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET IS_TI_CODE = NULL WHERE IS_SS_CODE = 1 AND "
                                          "RO_ID IN (%1)")
                               .arg(QLatin1String(kRevisionLines)));
      timers.Bind(QStringLiteral("RE_ID"), revisionId);
      ExecUserStatement(timers);
      // The UPDATE went past the lines in memory, which would still show the old timers without
      // this reload.
      reloadSelection();
    } else if ((PageTimer == removed || !CentralCanUseTimer) && !revisionText("RE_CCS_TI_CODE").isEmpty()) {
      setRevision("RE_CCS_TI_CODE", QVariant());
    }
    // The choice has been used up. Left in place, it would be applied again on the next run, even
    // after the timer had been changed elsewhere.
    PageTimer.clear();
    // Checks the current line only, once the timer of the revision is settled. The test on the
    // stored text avoids an edit and a post when there is nothing to clear.
    if (memT->Active() && !memT->IsEmpty() && !LineMayTakeTimer() && !lineText("IS_TI_CODE").isEmpty()) {
      setLine("IS_TI_CODE", QVariant());
      memT->Post();
    }
    // Follows the same three answers as the timer. No column of the lines is cleared for a screen.
    if (!PageScreen.isEmpty() && PageScreen != removed && CentralCanUseScreen) {
      setRevision("RE_CCS_SC_CODE", PageScreen);
      reloadSelection();
    } else if ((PageScreen == removed || !CentralCanUseScreen) && !revisionText("RE_CCS_SC_CODE").isEmpty()) {
      setRevision("RE_CCS_SC_CODE", QVariant());
    }
    PageScreen.clear();
  }

  // This runs only right after a change, so lines edited later are not overwritten on every
  // refresh. The central control is matched by containing the family text, the gateway by its
  // exact code.
  if ((centralChanged || gatewayChanged) &&
      ((!storedCentral.isEmpty() && storedCentral.contains(families.WiredCentralFamily)) ||
       storedGateway == families.WiredCentralGateway)) {
    // Every line of the revision is put on the central control and loses its own controller, group
    // and timer, whatever it had before.
    TSqlStatement everyLine(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET IS_SS_CODE = 1, IS_RC_CODE = NULL, "
                                           "IS_RCS_GROUP = NULL, IS_TI_CODE = NULL WHERE RO_ID IN (%1)")
                                .arg(QLatin1String(kRevisionLines)));
    everyLine.Bind(QStringLiteral("RE_ID"), revisionId);
    ExecUserStatement(everyLine);
    reloadSelection();
  }

  if ((centralKnown || gatewayKnown) && memT->Active() && !memT->IsEmpty()) {
    QString gateway;
    // The empty code asks for the unit's gateway option and receives it through the pointer. The
    // current line gets it only while it uses the central control; otherwise a gateway left on the
    // line is cleared.
    if (IsIUGatewayAllowed(QString(), &gateway) && memT->FieldByName("IS_SS_CODE")->AsInteger() == 1) {
      // Writing only a different value spares the line an edit, a post and the change hooks that
      // go with them.
      if (lineText("IS_IR_CODE_GATEWAY") != gateway) {
        setLine("IS_IR_CODE_GATEWAY", gateway);
        memT->Post();
      }
    } else if (!lineText("IS_IR_CODE_GATEWAY").isEmpty()) {
      setLine("IS_IR_CODE_GATEWAY", QVariant());
      memT->Post();
    }
  }

  TCentralCounts counts;
  if (centralKnown || gatewayKnown) {
    // Counted after the line updates above, so the numbers include lines just moved to the central
    // control. With neither device known, the counts stay at their defaults and the revision is
    // not written.
    counts = CountCentralControls();
    setRevision("RE_NUMBER_OF_CSS", counts.CentralCount);
    setRevision("RE_NB_CCS_GATEWAY", counts.GatewayCount);
  }
  // refreshPanel starts a new panel and takes over just the counts from the old one, so they have
  // to be put here before the call.
  Panel.Counts = counts;
  refreshPanel(centralKnown, gatewayKnown);
}

// Fills a fresh panel and swaps it in at the end, so nothing from the previous devices survives.
// It relies on readCapabilities having run for the stored codes, since the timer, screen and
// gateway limits come from there.
void TControlRules::refreshPanel(bool centralKnown, bool gatewayKnown) {
  TCentralPanel p;
  p.Counts = Panel.Counts;
  const TCentralCounts& counts = p.Counts;
  p.CentralKnown = centralKnown;
  p.GatewayKnown = gatewayKnown;
  if (centralKnown) {
    p.CentralCode = revisionText("RE_CS_CODE");
    p.CentralReference = stationReference(p.CentralCode);
    p.CentralPicture = stationPicture(p.CentralCode);
  }
  if (gatewayKnown) {
    p.GatewayCode = revisionText("RE_CCS_GATEWAY");
    p.GatewayReference = stationReference(p.GatewayCode);
    p.GatewayPicture = stationPicture(p.GatewayCode);
  }
  TIBQuery* groups = m->IBQ_Groups;
  // A limit per outdoor unit makes the number of gateways a choice for the current group. With a
  // limit of 3 the spin goes up to 3; with 0 or no value the calculated count is shown instead, if
  // it is above 0.
  if (gatewayKnown && GatewayMaxPerOutdoor > 0) {
    p.ShowGatewaySpin = true;
    p.GatewaySpinMax = GatewayMaxPerOutdoor;
    p.GatewaySpinValue = groups->Active() && !groups->IsEmpty() ? groups->FieldByName("GR_NB_GATEWAY")->AsInteger() : 0;
  } else if (gatewayKnown && counts.GatewayCount > 0) {
    p.ShowGatewayCount = true;
  }
  p.ShowTimerAndScreen = centralKnown;
  // A device can be deleted only while its count is 0, that is, while the counting finds no need
  // for it.
  p.CanDeleteCentral = centralKnown && counts.CentralCount == 0;
  p.CanDeleteGateway = gatewayKnown && counts.GatewayCount == 0;
  p.ShowCounts = centralKnown || gatewayKnown;
  p.ShowBoards = p.ShowCounts && counts.Boards >= 1;

  TDataModule_Reference* ref = reference();
  const QString timer = revisionText("RE_CCS_TI_CODE");
  // The code must still exist in the timer table. A stored code that is no longer there is shown
  // as "no timer", because ShowNoTimer is derived from this flag.
  p.ShowTimer = CentralCanUseTimer && !timer.isEmpty() && exists(ref->kbmMemTable_Timer, QStringLiteral("TI_CODE"), timer);
  if (p.ShowTimer) {
    p.TimerCode = timer;
    p.TimerReference = valueOf(ref->kbmMemTable_Timer, QStringLiteral("TI_CODE"), timer, QStringLiteral("TI_REFERENCE")).toString();
    p.TimerPicture = valueOf(ref->kbmMemTable_Timer, QStringLiteral("TI_CODE"), timer, QStringLiteral("TI_PICTURE")).toByteArray();
  }
  p.ShowTimerChange = CentralCanUseTimer;
  p.ShowNoTimer = CentralCanUseTimer && !p.ShowTimer;
  const QString screen = revisionText("RE_CCS_SC_CODE");
  // Same rule as for the timer: an unknown stored screen counts as none.
  p.ShowScreen =
      CentralCanUseScreen && !screen.isEmpty() && exists(ref->kbmMemTable_Screen, QStringLiteral("SC_CODE"), screen);
  if (p.ShowScreen) {
    p.ScreenCode = screen;
    p.ScreenReference =
        valueOf(ref->kbmMemTable_Screen, QStringLiteral("SC_CODE"), screen, QStringLiteral("SC_REFERENCE")).toString();
    p.ScreenPicture =
        valueOf(ref->kbmMemTable_Screen, QStringLiteral("SC_CODE"), screen, QStringLiteral("SC_PICTURE")).toByteArray();
  }
  p.ShowScreenChange = CentralCanUseScreen;
  p.ShowNoScreen = CentralCanUseScreen && !p.ShowScreen;

  // The optional central control is stored as soon as it is known (or emptied).
  if (PageOptionalCentralControl != revisionText("RE_GAVIT_SMS") &&
      (PageOptionalCentralControl.isEmpty() || isCentralStation(PageOptionalCentralControl)))
    setRevision("RE_GAVIT_SMS", PageOptionalCentralControl.isEmpty() ? QVariant() : QVariant(PageOptionalCentralControl));
  else
    PageOptionalCentralControl = revisionText("RE_GAVIT_SMS");
  // Read back from the revision and not from the page value, so the panel shows what was really
  // stored.
  p.OptionalKnown = isCentralStation(revisionText("RE_GAVIT_SMS"));
  if (p.OptionalKnown) {
    p.OptionalCode = revisionText("RE_GAVIT_SMS");
    p.OptionalReference = stationReference(p.OptionalCode);
    p.OptionalPicture = stationPicture(p.OptionalCode);
  }
  // Looks at the stored texts and not at the known flags: a stored code that is missing from the
  // station table still leaves the column editable.
  p.UseCentralReadOnly = revisionText("RE_CS_CODE").isEmpty() && revisionText("RE_CCS_GATEWAY").isEmpty();
  Panel = p;
  // Called last, when Panel already holds the complete new state for the listener to read.
  if (Notices.PanelChanged) Notices.PanelChanged();
}

// ---- the "USE CCS" column ----

void TControlRules::CentralControlFlagChange(TField* field) {
  // The data module's own handler runs in every case, also during loading, when the rules below
  // are skipped.
  m->MemT_SelectionIS_SS_CODEChange(field);
  if (m->Loading || ApplyingDefaults || FlagHookRunning) return;
  // Putting the old value back below changes the same field and calls this hook again. The flag
  // ends that second call at the test above, and ApplyCentralFlagToGrouping raises it for the same
  // reason.
  TGuard running(FlagHookRunning);
  if (CanUseCentralControl(false, -1)) {
    // The other lines are not touched here, because the current line is still being edited and
    // walking the table would move away from it. The listener is asked to do it a little later.
    if (Notices.ApplyCentralFlagSoon) Notices.ApplyCentralFlagSoon();
  } else {
    setLine("IS_SS_CODE", field->OldValue());
  }
}

// Copies the flag of the current line to the lines of the table that may take it.
// CanUseCentralControl is asked for each line in turn, so a line that cannot use the central
// control keeps its value.
void TControlRules::ApplyCentralFlagToGrouping() {
  TMemTable* memT = lines();
  if (!memT->Active() || memT->IsEmpty()) return;
  if (IsEditMode(memT->State())) memT->Post();
  TGuard running(FlagHookRunning);
  // Taken before the walk, which moves off the line. The QVariant is what gets written, so a null
  // stays null; the integer, where null reads as 0, is only for the check.
  const QVariant value = memT->FieldByName("IS_SS_CODE")->Value();
  const int flag = value.toInt();
  const TControlsDisabler frozen(memT);
  const TBookmarkKeeper position(memT);
  const bool autoCalc = memT->AutoCalcFields();
  memT->SetAutoCalcFields(false);
  // The former setting comes back on every way out, also when a post throws in the middle of the
  // walk.
  const auto restore = qScopeGuard([&] { memT->SetAutoCalcFields(autoCalc); });
  for (memT->First(); !memT->Eof(); memT->Next()) {
    if (!CanUseCentralControl(true, flag)) continue;
    // Lines that already agree are skipped, the starting line among them, which saves needless
    // posts.
    if (memT->FieldByName("IS_SS_CODE")->Value() == value) continue;
    memT->Edit();
    memT->FieldByName("IS_SS_CODE")->SetValue(value);
    memT->Post();
  }
}

void TControlRules::SetGatewayCount(double value) {
  TIBQuery* groups = m->IBQ_Groups;
  if (!groups->Active() || groups->IsEmpty()) return;
  if (!IsEditMode(groups->State())) groups->Edit();
  groups->FieldByName("GR_NB_GATEWAY")->SetAsInteger(int(value));
  groups->Post();
}
