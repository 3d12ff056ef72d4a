// Receivers, panels and unit options of the controls step: the filters of their lists and the
// corrections of a line after a change of its controller, group, receiver or panel, so that a
// wireless controller gets a receiver (or a panel with one built in) and a wired one does not.
#include <QScopeGuard>

#include "app/uDataModule_Reference.h"
#include "controls/core/internal/uControlRulesSupport.h"
#include "controls/core/uControlModelRules.h"
#include "controls/core/uControlRules.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"

using namespace controlrules;

namespace {

// An option row of INFRARED_RECEIVER_TYPE that is in force.
bool isCurrent(TDataSet* table, const QString& code) {
  // The lookup of a missing code gives an invalid value, which toInt reads as 0, the very state
  // that means "in force". The exists test keeps such a code from passing.
  const QVariant state = table->Lookup(QStringLiteral("IR_CODE"), code, QStringLiteral("IR_REF_STATE"));
  return exists(table, QStringLiteral("IR_CODE"), code) && state.toInt() == 0;
}

// The unit and the option must stand together in one row of the table. If either is empty the
// answer is no.
bool unitAccepts(const QString& unit, const QString& option) {
  return !unit.isEmpty() && !option.isEmpty() &&
         exists(reference()->kbmMemTable_IU_IR, QStringLiteral("IU_CODE;IR_CODE"), QVariantList{unit, option});
}

// Filters a list for the scope and unfilters it when the scope ends, however it ends.
class TListFilter {
 public:
  // A list that is already filtered is resynchronised, so its rows are judged again for the
  // current line. It then stands on the first row that passes, and Eof right after construction
  // means that none does.
  explicit TListFilter(TIBQuery* list) : m_list(list) {
    if (!m_list->Active()) m_list->Open();
    if (m_list->Filtered())
      m_list->Resync();
    else
      m_list->SetFiltered(true);
    m_list->First();
  }
  ~TListFilter() {
    try {
      // The list ends up unfiltered even if it was filtered before the scope began. Nothing may be
      // thrown from here, because an exception leaving a destructor ends the program.
      m_list->SetFiltered(false);
    } catch (...) {
      // the list was filtered a moment ago; a closed list keeps no filter to undo
    }
  }
  TListFilter(const TListFilter&) = delete;
  TListFilter& operator=(const TListFilter&) = delete;

 private:
  TIBQuery* m_list;
};

// The first code of the list (from its current filter) whose row matches; empty when none.
QString firstCode(TIBQuery* list, const std::function<bool(TDataSet*)>& matches) {
  // The order of the list decides between several matches. The list is left standing on the row
  // found, or at its end.
  for (list->First(); !list->Eof(); list->Next())
    if (matches(list)) return list->FieldByName("IR_CODE")->AsString();
  return QString();
}

// Optional rows are left to the user; the automatic choices of panels and valves skip them.
bool notOptional(TDataSet* row) { return row->FieldByName("IR_OPTIONAL")->AsInteger() == 0; }

}  // namespace

// Gives 0 for no panel and for an unknown one. The rules below use 1 for a panel that needs a
// separate receiver and 3 for one with a receiver built in.
int TControlRules::panelType(const QString& panel) const {
  if (panel.isEmpty()) return 0;
  return reference()->kbmMemTable_Panel->Lookup(QStringLiteral("IR_CODE"), panel, QStringLiteral("IR_TYPE")).toInt();
}

// The first source that says something decides: the line's own receiver, then its panel, then the
// marker. A line with a panel of type 1 and marker 2 gives false, because the panel is asked
// before the marker.
bool TControlRules::CalcLineHasReceiver(TDataSet* line) const {
  if (!line->FieldByName("IS_IR_CODE")->AsString().isEmpty()) return true;
  const QString panel = line->FieldByName("IS_IR_CODE_PANEL")->AsString();
  if (!panel.isEmpty()) return panelType(panel) == 3;
  const int marker = line->FieldByName("FI_KNS_TYPE")->AsInteger();
  if (marker == 2) return true;
  return marker == 1 && !ControlFamilies().ReceiverCentrals.contains(revisionText("RE_CS_CODE"));
}

// ---- list filters ----

void TControlRules::OptionFilterRecord(TDataSet* row, bool& accept) {
  // The answer depends on the unit of the current line, so a filtered list is out of date as soon
  // as that line or its unit changes.
  accept = unitAccepts(lineText("IS_IU_CODE"), row->FieldByName("IR_CODE")->AsString());
}

void TControlRules::MotionSensorFilterRecord(TDataSet* row, bool& accept) {
  OptionFilterRecord(row, accept);
  // On top of the unit's own options, the line must have the one controller that works with motion
  // sensors.
  accept = accept && lineText("IS_RC_CODE") == ControlFamilies().MotionSensorController;
}

void TControlRules::IUGatewayFilterRecord(TDataSet* row, bool& accept) {
  accept = IsIUGatewayAllowed(row->FieldByName("IR_CODE")->AsString());
}

// Works in two ways. With a code it tests that option for the unit of the line. With an empty code
// it searches the unit's option of type 4 and hands its code back through the pointer, which stays
// untouched in the first way and when the line has no unit.
bool TControlRules::IsIUGatewayAllowed(const QString& code, QString* gatewayCode) const {
  const QString unit = lineText("IS_IU_CODE");
  if (unit.isEmpty()) return false;
  if (!code.isEmpty()) return unitAccepts(unit, code);
  const QVariant found = reference()->kbmMemTable_IU_IR->Lookup(QStringLiteral("IU_CODE;IR_TYPE"),
                                                                 QVariantList{unit, 4}, QStringLiteral("IR_CODE"));
  if (gatewayCode) *gatewayCode = found.toString();
  return found.isValid();
}

// Kind 1 tries the row as the panel of the line, and kind 2, used for the receivers, tries it as
// the receiver. The rest of the line is taken as it stands.
void TControlRules::PanelFilterRecord(TDataSet* row, bool& accept) { accept = ReceiverRuleFilter(1, row); }

void TControlRules::ReceiverFilterRecord(TDataSet* row, bool& accept) { accept = ReceiverRuleFilter(2, row); }

bool TControlRules::ReceiverRuleFilter(int kind, TDataSet* row) {
  // The rules filter these very lists while they run: a row asked meanwhile is let through.
  if (ReceiverFilterRunning) return true;
  ReceiverFilterRunning = true;
  const auto lower = qScopeGuard([this] { ReceiverFilterRunning = false; });
  return EvaluateReceiverRules(kind, row, lineHasGroup() ? lineText("IS_RCS_GROUP") : QString());
}

// ---- the rules ----

bool TControlRules::EvaluateReceiverRules(int kind, TDataSet* row, const QString& groupText) {
  TDataModule_Reference* ref = reference();
  TMemTable* memT = lines();
  QString panel, receiver, valve;
  // The row on trial takes the place of the line's own value, and the other value comes from the
  // line. Kinds 3 and 4 judge the line itself and then correct it: 3 keeps a panel that still
  // fits, 4 chooses the panel of a wireless line afresh.
  if (kind == 1) {
    panel = row->FieldByName("IR_CODE")->AsString();
    receiver = lineText("IS_IR_CODE");
  } else if (kind == 2) {
    panel = lineText("IS_IR_CODE_PANEL");
    receiver = row->FieldByName("IR_CODE")->AsString();
  } else {
    panel = lineText("IS_IR_CODE_PANEL");
    receiver = lineText("IS_IR_CODE");
    valve = lineText("IS_IR_CODE_EEV");
  }
  const QString unit = lineText("IS_IU_CODE");
  const QString controller = lineText("IS_RC_CODE");
  const TRCS_Data_Result_Type scan = ScanRemoteControlGroup(-1, false);

  // The "Ok" flags tell whether an item is in force and, for panels and receivers, fits the unit.
  // The "Rule" flags tell whether it fits the controllers and the group.
  bool panelOk = true, panelRule = true, receiverOk = true, receiverRule = true, valveOk = true;
  bool wireless = false, wantReceiver = false, panelWithReceiver = false, needReceiver = false;
  // A panel of type t: no panel passes every such test.
  const auto panelOfType = [&](int t) { return panel.isEmpty() || panelType(panel) == t; };

  if (!panel.isEmpty())
    panelOk = isCurrent(ref->kbmMemTable_Panel, panel) && unitAccepts(unit, panel);
  if (!valve.isEmpty()) valveOk = isCurrent(ref->kbmMemTable_EEV, valve);
  // A refused panel ends the test for the receiver too: the else branch sets receiverOk to false
  // and the group rules are not asked.
  if (panelOk) {
    if (!receiver.isEmpty()) {
      receiverOk = isCurrent(ref->kbmMemTable_Infrared_Receiver, receiver);
      // A panel with its own receiver needs none beside it; without a panel there is nothing to
      // double (the wall units, which take no panel, get their receivers this way).
      if (!panel.isEmpty() && panelType(panel) == 3) receiverOk = false;
      receiverOk = receiverOk && unitAccepts(unit, receiver);
    }
    // One controller of the group that accepts the item is enough. With C1 and C2 in the group and
    // only C2 paired with panel P, panelRule starts false and C2 turns it true.
    if (!groupText.isEmpty()) {
      if (!panel.isEmpty()) panelRule = false;
      if (!receiver.isEmpty()) receiverRule = false;
      bool any = false;
      TMemTable* c = calc();
      const TFilterKeeper keptFilter(c);
      const TBookmarkKeeper position(c);
      // Lines of the group hidden by the current filter have a say as well, so the copy is read
      // unfiltered.
      c->SetFiltered(false);
      for (c->First(); !c->Eof(); c->Next()) {
        const QString lineController = c->FieldByName("IS_RC_CODE")->AsString();
        if (lineController.isEmpty() || c->FieldByName("IS_RCS_GROUP")->IsNull() || c->FieldByName("IS_RCS_GROUP")->AsString() != groupText)
          continue;
        any = true;
        if (exists(ref->kbmMemTable_RC_IR, QStringLiteral("RC_CODE;IR_CODE"), QVariantList{lineController, panel}))
          panelRule = true;
        if (exists(ref->kbmMemTable_RC_IR, QStringLiteral("RC_CODE;IR_CODE"), QVariantList{lineController, receiver}))
          receiverRule = true;
      }
      // A group without a controller has nothing that could refuse the item, so both rules are
      // given back.
      if (!any) panelRule = receiverRule = true;
    }
    // Without a group there is no wireless controller to serve: no receiver is accepted, and only
    // a panel of type 1 or none.
    if (groupText.isEmpty()) {
      receiverRule = false;
      panelRule = panelRule && panelOfType(1);
    } else if (!controller.isEmpty()) {
      panelRule = panelRule && exists(ref->kbmMemTable_RCS, QStringLiteral("RC_CODE"), controller);
      if (panelRule) {
        // Only a controller marked with 1 is wireless and leaves the panel type and the receiver
        // open. Any other keeps the line to a type 1 panel without a receiver.
        if (ref->kbmMemTable_RCS->Lookup(QStringLiteral("RC_CODE"), controller, QStringLiteral("RC_INFRARED_RECEIVER"))
                .toInt() == 1) {
          wireless = true;
        } else {
          panelRule = panelRule && panelOfType(1);
          receiverRule = false;
        }
      }
    } else if (scan.WirelessInGroup > 0) {
      // The line has no controller but its group has a wireless one, and the group is held to two
      // receivers. With two present, a list row that differs from the line's own value counts as
      // crowded, so a type 3 panel is refused and a type 1 panel still passes. The line as it
      // stands is crowded only from three on.
      bool crowded = false;
      if (kind == 1)
        crowded = scan.ReceiversInGroup >= 2 && lineText("IS_IR_CODE_PANEL") != panel;
      else if (kind == 2)
        crowded = scan.ReceiversInGroup >= 2 && lineText("IS_IR_CODE") != receiver;
      else
        crowded = scan.ReceiversInGroup > 2;
      if (crowded) {
        panelRule = panelRule && panelOfType(1);
        receiverRule = false;
      }
    } else {
      panelRule = panelRule && panelOfType(1);
      receiverRule = false;
    }
  } else {
    receiverOk = false;
  }

  // The wall-unit marker of the line's calculation copy.
  int marker = -1;
  {
    TMemTable* c = calc();
    const TFilterKeeper keptFilter(c);
    const TBookmarkKeeper position(c);
    c->SetFiltered(false);
    const QVariant found = c->Lookup(QStringLiteral("IS_ID"), memT->FieldByName("IS_ID")->Value(), QStringLiteral("FI_KNS_TYPE"));
    // The marker stays -1 when the line has no copy, and then none of the marker cases below
    // applies. A copy with an empty marker gives 0, the ordinary case.
    if (exists(c, QStringLiteral("IS_ID"), memT->FieldByName("IS_ID")->Value())) marker = found.toInt();
  }
  // Here the central control of the revision decides alone: a receiver is allowed, and also
  // required, only with one listed in ReceiverCentrals.
  if (marker == 1) {
    needReceiver = ControlFamilies().ReceiverCentrals.contains(revisionText("RE_CS_CODE"));
    receiverOk = receiverOk && needReceiver;
  } else if (marker == 2) {
    if (controller.isEmpty()) {
      receiverOk = false;
    } else {
      // A receiver makes sense only in a group of several units. Kinds 2 and 3 let one stand in a
      // group of equal types as well, while kind 4 asks for mixed types. It is added automatically
      // only when the types are mixed.
      receiverOk = receiverOk && scan.UnitsInGroup > 1 && (scan.MixedTypes || kind == 2 || kind == 3);
    }
    needReceiver = receiverOk && scan.MixedTypes;
  }

  // A panel is judged without regard to the receiver, but a receiver falls with a panel that does
  // not fit.
  const bool result =
      kind == 1 ? panelOk && panelRule : receiverOk && receiverRule && panelOk && panelRule;
  // Leaving here for kinds 1 and 2 keeps the nesting finite: the corrections below filter the
  // lists, whose filters call this method again with those kinds.
  if (kind != 3 && kind != 4) return result;

  // Corrections of the line.
  {
    TIBQuery* panels = m->IBQ_lkup_Panel;
    const TListFilter filtered(panels);
    // No panel passes for this unit, so a panel on the line is cleared and a wireless line needs a
    // receiver of its own.
    if (panels->Eof()) {
      if (!panel.isEmpty()) setLine("IS_IR_CODE_PANEL", QVariant());
      wantReceiver = wireless;
    } else {
      QString chosen;
      // A panel with a built-in receiver is preferred. If the list has P1 of type 1 and P3 of type
      // 3, both not optional, P3 is taken and a separate receiver is removed below. Were P3
      // optional, P1 would be taken and a receiver wanted beside it.
      if (wireless && (panel.isEmpty() || kind == 4)) {
        chosen = firstCode(panels, [](TDataSet* r) { return r->FieldByName("IR_TYPE")->AsInteger() == 3 && notOptional(r); });
        if (!chosen.isEmpty()) {
          panelWithReceiver = true;
        } else {
          chosen = firstCode(panels, [](TDataSet* r) { return r->FieldByName("IR_TYPE")->AsInteger() == 1 && notOptional(r); });
          wantReceiver = true;
        }
      } else if (wireless) {
        // The panel is kept, and a separate receiver is wanted only beside one of type 1 that
        // passed the rules.
        wantReceiver = panelOk && panelRule && panelOfType(1);
      } else if (!(panelOk && panelRule) || panel.isEmpty()) {
        // For a line that is not wireless, a panel that fits stays; a refused or missing one is
        // replaced by the first that is not optional.
        chosen = firstCode(panels, notOptional);
      }
      if (!chosen.isEmpty() && chosen != lineText("IS_IR_CODE_PANEL")) setLine("IS_IR_CODE_PANEL", chosen);
    }
  }
  // For marker 0 the panel choice decides, and a receiver already on the line is enough. Markers 1
  // and 2 settled needReceiver earlier.
  if (marker == 0) needReceiver = lineText("IS_IR_CODE").isEmpty() && wantReceiver && !panelWithReceiver;
  if ((!(receiverOk && receiverRule) || panelWithReceiver) && !lineText("IS_IR_CODE").isEmpty())
    setLine("IS_IR_CODE", QVariant());
  if (needReceiver) {
    // This must come after the panel was written, since the filter of the receivers reads the
    // panel of the line. The first row that passes is taken; an empty list clears the field.
    TIBQuery* receivers = m->IBQ_lkup_IR_Receiver;
    const TListFilter filtered(receivers);
    const QString first = receivers->Eof() ? QString() : receivers->FieldByName("IR_CODE")->AsString();
    if (first != lineText("IS_IR_CODE")) setLine("IS_IR_CODE", first.isEmpty() ? QVariant() : QVariant(first));
  }
  {
    TIBQuery* valves = m->IBQ_lkup_EEV;
    const TListFilter filtered(valves);
    if (valves->Eof()) {
      // A valve that is in force stays while the list has rows. Otherwise it is cleared, or
      // replaced by the first one that is not optional.
      if (!lineText("IS_IR_CODE_EEV").isEmpty()) setLine("IS_IR_CODE_EEV", QVariant());
    } else if (!valveOk || lineText("IS_IR_CODE_EEV").isEmpty()) {
      const QString chosen = firstCode(valves, notOptional);
      if (!chosen.isEmpty() && chosen != lineText("IS_IR_CODE_EEV")) setLine("IS_IR_CODE_EEV", chosen);
    }
  }
  {
    TIBQuery* sensors = m->IBQ_lkup_Motion_Sensor;
    const TListFilter filtered(sensors);
    // No sensor is chosen here; one is only removed when the list offers none for the line.
    if (sensors->Eof() && !lineText("IS_IR_CODE_MOTION_SENSOR").isEmpty())
      setLine("IS_IR_CODE_MOTION_SENSOR", QVariant());
  }
  // Computed before the corrections, so it tells whether the line was in order as found and not
  // whether it is now.
  return result;
}

// The corrections write the receiver and panel columns, whose hooks call this method again. The
// flag makes those calls return at once.
void TControlRules::ApplyReceiverRulesToLine() {
  if (m->Loading || ApplyingDefaults || ReceiverRulesRunning) return;
  ReceiverRulesRunning = true;
  const auto lower = qScopeGuard([this] { ReceiverRulesRunning = false; });
  EvaluateReceiverRules(3, lines(), lineHasGroup() ? lineText("IS_RCS_GROUP") : QString());
}

void TControlRules::ApplyReceiverRulesOnce() {
  TMemTable* memT = lines();
  for (memT->First(); !memT->Eof(); memT->Next()) {
    EvaluateReceiverRules(4, memT, lineHasGroup() ? lineText("IS_RCS_GROUP") : QString());
    // A corrected line is posted before the cursor moves on to the next.
    if (IsEditMode(memT->State())) memT->Post();
  }
}

void TControlRules::ApplyReceiverRules() {
  TMemTable* memT = lines();
  if (!memT->Active()) return;
  const TWaitScope hourglass;
  if (IsEditMode(memT->State())) memT->Post();
  const TControlsDisabler frozen(memT);
  // The passes walk the whole table, so the position of the user is kept and the controls stay
  // frozen meanwhile.
  const TBookmarkKeeper position(memT);
  ApplyReceiverRulesOnce();
  // The result of a line depends on the other lines of its group. In the first pass the early
  // lines were judged before the later ones had been corrected; the second pass judges them again
  // with those corrections in place.
  ApplyReceiverRulesOnce();
}

// ---- column hooks ----

void TControlRules::ReceiverChange(TField* field) {
  // The data module's handler comes first, so the rules see its effects. During a correction made
  // by ApplyReceiverRulesToLine the second call returns at once and only the handler acts.
  m->MemT_SelectionIS_IR_CODEChange(field);
  ApplyReceiverRulesToLine();
}

void TControlRules::PanelChange(TField* field) {
  m->MemT_SelectionIS_IR_CODE_PANELChange(field);
  ApplyReceiverRulesToLine();
}

void TControlRules::IUGatewayChange(TField* field) {
  m->MemT_SelectionIS_IR_CODE_GATEWAYChange(field);
  if (m->Loading || ApplyingDefaults || GatewayHookRunning) return;
  GatewayHookRunning = true;
  const auto lower = qScopeGuard([this] { GatewayHookRunning = false; });
  // An empty text is turned into null, so "no gateway" has one form in the data. Clearing changes
  // the field and calls this hook again, which the flag above stops.
  if (!field->IsNull() && field->AsString().isEmpty()) field->Clear();
  // The post is only asked for, because the field is still in the middle of its change here.
  if (Notices.PostLineSoon) Notices.PostLineSoon();
}
