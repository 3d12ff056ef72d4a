// Controller defaults, remote-control groups and timers of the controls step, the hooks and
// filters the rules install, and the central-control checks the groups depend on.
#include "controls/core/uControlRules.h"

#include <QScopeGuard>

#include "app/uCommonRoutines.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "controls/core/internal/uControlRulesSupport.h"
#include "controls/core/uControlModelRules.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"

using namespace controlrules;

namespace {

QString groupText(const QVariant& group) { return group.isNull() || !group.isValid() ? QString() : group.toString(); }

}  // namespace

QString TControlRules::Text(const char* key, const char* fallback) { return TextOr(key, fallback); }

TControlRules::TControlRules(TDataModule_Selection* module) : m(module) {
  if (!m) throw EDatabaseError(QStringLiteral("The selection data are not loaded"));
}

TControlRules::~TControlRules() {
  if (m_installed) {
    try {
      RemoveHooks();
    } catch (...) {
      // the module went first; nothing is left to put back
    }
  }
}

TMemTable* TControlRules::lines() const { return m->MemT_Selection; }
TMemTable* TControlRules::calc() const { return m->kbmMemTable_Calc_Selection; }

QString TControlRules::lineText(const char* field) const { return lines()->FieldByName(field)->AsString(); }

bool TControlRules::lineHasGroup() const { return !lines()->FieldByName("IS_RCS_GROUP")->IsNull(); }

QString TControlRules::revisionText(const char* field) const {
  if (!Revision || !Revision->Active() || Revision->IsEmpty()) return QString();
  TField* f = Revision->FindField(QString::fromLatin1(field));
  return f ? f->AsString() : QString();
}

void TControlRules::columnBalloon(const char* column, const QString& text, TCoreServices::TMessageKind kind) {
  if (Notices.ColumnBalloon)
    Notices.ColumnBalloon(QString::fromLatin1(column), text, kind);
  else
    CoreServices().ShowMessage(text, kind);
}

void TControlRules::panelBalloon(TControlNotices::TAnchor anchor, const QString& text,
                                 TCoreServices::TMessageKind kind) {
  // An empty text clears the balloons shown before: nothing to say without a page.
  if (Notices.PanelBalloon)
    Notices.PanelBalloon(anchor, text, kind);
  else if (!text.isEmpty())
    CoreServices().ShowMessage(text, kind);
}

void TControlRules::editLine() {
  if (!IsEditMode(lines()->State())) lines()->Edit();
}

// The rules' own way of writing a column of the current line: it opens the edit if needed and
// passes the column's guard, which for controller, group and timer is the one their hooks test, so
// that a correction does not set off the same rule again. Callers empty a column with an invalid
// value.
void TControlRules::setLine(const char* field, const QVariant& value) {
  editLine();
  const QByteArray name(field);
  bool* guard = nullptr;
  if (name == "IS_RC_CODE")
    guard = &ControllerHookRunning;
  else if (name == "IS_RCS_GROUP")
    guard = &GroupHookRunning;
  else if (name == "IS_TI_CODE")
    guard = &TimerHookRunning;
  else if (name == "IS_IR_CODE_GATEWAY")
    guard = &GatewayHookRunning;
  else if (name == "IS_SS_CODE")
    guard = &FlagHookRunning;
  else
    guard = &ReceiverRulesRunning;
  m->SetFieldGuarded(lines(), QString::fromLatin1(field), *guard, value, 32);
}

// After a cancelled edit the calculation copy holds the values of the hooks that ran meanwhile:
// it takes the line as it stands again.
void TControlRules::restoreCalcLine() { m->MirrorCurrentLine(); }

// ---- hooks ----

void TControlRules::hook(const char* field, void (TControlRules::*handler)(TField*)) {
  // A field has one OnChange handler, so this displaces the module's own; the controller, group
  // and timer hooks therefore start by calling the module's handler themselves. The lambda keeps
  // this object's address, so it must be removed before the object goes.
  lines()->FieldByName(field)->OnChange = [this, handler](TField* f) { (this->*handler)(f); };
}

void TControlRules::InstallHooks() {
  hook("IS_RC_CODE", &TControlRules::ControllerChange);
  hook("IS_RCS_GROUP", &TControlRules::RemoteControlGroupChange);
  hook("IS_TI_CODE", &TControlRules::TimerChange);
  hook("IS_IR_CODE", &TControlRules::ReceiverChange);
  hook("IS_IR_CODE_PANEL", &TControlRules::PanelChange);
  hook("IS_IR_CODE_GATEWAY", &TControlRules::IUGatewayChange);
  hook("IS_SS_CODE", &TControlRules::CentralControlFlagChange);
  const auto filter = [this](void (TControlRules::*f)(TDataSet*, bool&)) {
    return [this, f](TDataSet* ds, bool& accept) { (this->*f)(ds, accept); };
  };
  m->IBQ_lkup_RCS->OnFilterRecord = filter(&TControlRules::ControllerFilterRecord);
  m->IBQ_lkup_RS->OnFilterRecord = filter(&TControlRules::SensorFilterRecord);
  m->IBQ_lkup_Dravolenti_Kit->OnFilterRecord = filter(&TControlRules::KitFilterRecord);
  m->IBQ_lkup_Timer->OnFilterRecord = filter(&TControlRules::TimerFilterRecord);
  m->IBQ_lkup_Panel->OnFilterRecord = filter(&TControlRules::PanelFilterRecord);
  m->IBQ_lkup_IR_Receiver->OnFilterRecord = filter(&TControlRules::ReceiverFilterRecord);
  m->IBQ_lkup_IU_Gateway->OnFilterRecord = filter(&TControlRules::IUGatewayFilterRecord);
  for (TIBQuery* q : {m->IBQ_lkup_VOR_Attenuator, m->IBQ_lkup_VOR_Exchanger, m->IBQ_lkup_QTB4R, m->IBQ_lkup_EEV,
                      m->IBQ_lkup_Dry_Contact})
    q->OnFilterRecord = filter(&TControlRules::OptionFilterRecord);
  m->IBQ_lkup_Motion_Sensor->OnFilterRecord = filter(&TControlRules::MotionSensorFilterRecord);
  m_installed = true;
}

void TControlRules::RemoveHooks() {
  // Cleared first, so that the destructor does not run the removal a second time if a step below
  // throws.
  m_installed = false;
  m->BindControlsColumnHandlers();
  for (TIBQuery* q : {m->IBQ_lkup_RCS, m->IBQ_lkup_RS, m->IBQ_lkup_Timer, m->IBQ_lkup_Panel, m->IBQ_lkup_IR_Receiver,
                      m->IBQ_lkup_IU_Gateway, m->IBQ_lkup_VOR_Attenuator, m->IBQ_lkup_VOR_Exchanger, m->IBQ_lkup_QTB4R,
                      m->IBQ_lkup_EEV, m->IBQ_lkup_Dry_Contact, m->IBQ_lkup_Motion_Sensor})
    q->OnFilterRecord = nullptr;
  // The kit list gets the module's own filter back, while the other lists end up with none. The
  // lambda captures the module's pointer rather than this object, because it stays in place after
  // the rules are destroyed.
  TDataModule_Selection* module = m;
  m->IBQ_lkup_Dravolenti_Kit->OnFilterRecord = [module](TDataSet* ds, bool& accept) {
    module->IBQ_lkup_Dravolenti_KitFilterRecord(ds, accept);
  };
}

// ---- the controller list ----

void TControlRules::filterControllers(const QString& unitType, const QString& category) {
  // The two values must be set before the query is filtered or resynchronised, because
  // ControllerFilterRecord reads them for each row. A query already filtered is resynchronised so
  // that its rows are judged by the new values. The outcome also depends on the unit code of the
  // current line.
  m->FilterIUType = unitType;
  m->FilterTechnology = category;
  TIBQuery* q = m->IBQ_lkup_RCS;
  if (!q->Active()) q->Open();
  if (q->Filtered())
    q->Resync();
  else
    q->SetFiltered(true);
}

void TControlRules::unfilterControllers() {
  m->IBQ_lkup_RCS->SetFiltered(false);
  m->FilterIUType.clear();
  m->FilterTechnology.clear();
}

// Needs filterControllers to have run for the line. It moves the query to the first row that
// passes, so the query's row order decides which controller is taken; empty when no row passes.
QString TControlRules::firstControllerOffered() {
  TIBQuery* q = m->IBQ_lkup_RCS;
  q->First();
  return q->Eof() ? QString() : q->FieldByName("RC_CODE")->AsString();
}

// Rejects a controller at the first failed test: technology category, language, pairing with the
// unit type in the reference table, then the built-in rules. An empty FilterTechnology or
// FilterIUType switches its test off.
void TControlRules::ControllerFilterRecord(TDataSet* row, bool& accept) {
  accept = true;
  const QString code = row->FieldByName("RC_CODE")->AsString();
  if (!m->FilterTechnology.isEmpty() && row->FieldByName("TC_CODE")->AsString() != m->FilterTechnology) {
    accept = false;
    return;
  }
  if (IsRefusedForLanguage(code, Manager ? Manager->LanguageCode : QString())) {
    accept = false;
    return;
  }
  if (!m->FilterIUType.isEmpty() &&
      !exists(reference()->kbmMemTable_RC_IT, QStringLiteral("RC_CODE;IT_CODE"), QVariantList{code, m->FilterIUType})) {
    accept = false;
    return;
  }
  TMemTable* memT = lines();
  const QString unitCode = memT->Active() && !memT->IsEmpty() ? lineText("IS_IU_CODE") : QString();
  // The built-in rules need a unit code, so a line without one is bound only by the tests above.
  // For type VUO with a code, QRN-WA alone can stay in the list; if no row fits, nothing is
  // offered.
  if (!unitCode.isEmpty() && HasControllerRules(m->FilterIUType)) {
    const TControllerRule* rule = FindControllerRule(m->FilterIUType, unitCode);
    accept = rule && RuleOffers(*rule, code);
  }
}

void TControlRules::SensorFilterRecord(TDataSet* row, bool& accept) {
  const QString unit = lineText("IS_IU_CODE");
  const QVariant sensor =
      unit.isEmpty() ? QVariant()
                     : valueOf(reference()->kbmMemTable_Indoor_Unit, QStringLiteral("IU_CODE"), unit, QStringLiteral("RS_CODE"));
  accept = sensor.isValid() && sensor.toString() == row->FieldByName("RS_CODE")->AsString();
}

void TControlRules::KitFilterRecord(TDataSet* row, bool& accept) {
  const QString unit = lineText("IS_IU_CODE");
  const QVariant kit =
      unit.isEmpty() ? QVariant()
                     : valueOf(reference()->kbmMemTable_Indoor_Unit, QStringLiteral("IU_CODE"), unit, QStringLiteral("DK_CODE"));
  accept = kit.isValid() && kit.toString() == row->FieldByName("DK_CODE")->AsString();
}

void TControlRules::TimerFilterRecord(TDataSet*, bool& accept) { accept = LineMayTakeTimer(); }

// The answer rests on the line, not on the timer row being filtered, so the timer list is offered
// whole or not at all. A line on the central control is refused when the revision has a timer code
// of its own. An unknown controller reads as 0 and is refused too.
bool TControlRules::LineMayTakeTimer() const {
  const QString controller = lineText("IS_RC_CODE");
  if (controller.isEmpty()) return false;
  if (!revisionText("RE_CCS_TI_CODE").isEmpty() && lines()->FieldByName("IS_SS_CODE")->AsInteger() == 1) return false;
  return valueOf(reference()->kbmMemTable_RCS, QStringLiteral("RC_CODE"), controller, QStringLiteral("RC_CAN_USE_A_TIMER"))
             .toInt() == 1;
}

bool TControlRules::IsDefaultGroupFull(int count) const {
  if (DefaultController.isEmpty()) return false;
  // A missing or zero limit means the group never fills. With a limit of 4, a count of 3 leaves
  // room for one more unit and 4 is full.
  const QVariant max = valueOf(reference()->kbmMemTable_RCS, QStringLiteral("RC_CODE"), DefaultController,
                               QStringLiteral("RC_MAX_NB_OF_IU_CONTROLED"));
  return max.isValid() && max.toInt() > 0 && count >= max.toInt();
}

bool TControlRules::DefaultControllerCanUseTimer() const {
  if (DefaultController.isEmpty()) return false;
  return valueOf(reference()->kbmMemTable_RCS, QStringLiteral("RC_CODE"), DefaultController,
                 QStringLiteral("RC_CAN_USE_A_TIMER"))
             .toInt() == 1;
}

// ---- defaults ----

void TControlRules::ApplyControlDefaults() {
  TMemTable* memT = lines();
  TDataModule_Reference* ref = reference();
  // While this is held, the controller, group and timer hooks stop after the module's own handler,
  // so the writes below are not checked against half-filled groups.
  TGuard applying(ApplyingDefaults);
  const TControlsDisabler frozen(memT);
  const bool autoCalc = memT->AutoCalcFields();
  memT->SetAutoCalcFields(false);
  // Runs on each way out, the early return for an empty table and a rethrown failure included, so
  // the filter and AutoCalcFields never stay as the loop left them.
  const auto finish = qScopeGuard([&] {
    unfilterControllers();
    memT->SetAutoCalcFields(autoCalc);
  });
  if (!memT->Active() || memT->IsEmpty()) return;
  memT->First();
  // The scan looks at lines sharing the current line's FI_TCS, so the table must stand on its
  // first line here. New groups count on from the highest number found: after 7 the first new
  // group is 8.
  int group = ScanRemoteControlGroup(-1, false).HighestGroup;
  int count = 0;
  QVariant lastRoom;
  const bool packaged = UsesBuiltInControllers(memT->FieldByName("FI_TCS")->AsInteger());
  const bool central = !PageCentralControl.isEmpty();
  const bool centralOrGateway = central || !PageGateway.isEmpty();
  try {
    for (memT->First(); !memT->Eof(); memT->Next()) {
      const QString type = lineText("IS_IU_TYPE");
      const QString unit = lineText("IS_IU_CODE");
      filterControllers(type, lineText("IS_TECHNOLOGY_CATEGORY"));
      memT->Edit();
      if (!DefaultController.isEmpty() || packaged) {
        bool allowed = false;
        if (!packaged || central) {
          // The default is searched in the list just filtered for this line, so a controller that
          // its unit type, category or language rules out counts as not allowed.
          allowed = LocateInQuery(m->IBQ_lkup_RCS, QStringLiteral("RC_CODE"), DefaultController);
        } else if (HasControllerRules(type)) {
          const TControllerRule* rule = FindControllerRule(type, unit);
          const QString builtIn = rule ? rule->DefaultController : QString();
          allowed = !builtIn.isEmpty() && LocateInQuery(m->IBQ_lkup_RCS, QStringLiteral("RC_CODE"), builtIn);
          // The member is replaced line by line because IsDefaultGroupFull and
          // DefaultControllerCanUseTimer read it; they must judge by this line's controller.
          DefaultController = allowed ? builtIn : QString();
        } else {
          allowed = true;
          DefaultController = firstControllerOffered();
        }
        const QVariant room = memT->FieldByName("RO_ID")->Value();
        // Neighbouring lines of one room share a group, and only the first of them carries the
        // controller. With three lines of a room and a limit of 2, the first opens a group and
        // count becomes 1, the second joins and makes it 2, the third finds the group full and
        // opens the next one with count back at 1. Lines of a room that do not follow each other
        // get separate groups.
        if (lastRoom.isValid() && room == lastRoom && !IsDefaultGroupFull(count)) {
          memT->FieldByName("IS_RC_CODE")->Clear();
        } else {
          if (allowed) {
            memT->FieldByName("IS_RC_CODE")->SetAsString(DefaultController);
            ++group;
            count = 0;
          }
          lastRoom = room;
        }
        if (allowed) {
          ++count;
          memT->FieldByName("IS_RCS_GROUP")->SetAsInteger(group);
        } else {
          memT->FieldByName("IS_RC_CODE")->Clear();
          memT->FieldByName("IS_RCS_GROUP")->Clear();
        }
      } else {
        memT->FieldByName("IS_RC_CODE")->Clear();
      }
      // The kit is set only where the catalogue pairs it with the unit; otherwise the column is
      // emptied rather than left with an older kit.
      if (!DefaultKit.isEmpty() && !unit.isEmpty() &&
          exists(ref->kbmMemTable_Indoor_Unit, QStringLiteral("IU_CODE;DK_CODE"), QVariantList{unit, DefaultKit}))
        memT->FieldByName("IS_DK_CODE")->SetAsString(DefaultKit);
      else
        memT->FieldByName("IS_DK_CODE")->Clear();
      if (centralOrGateway) {
        if (ref->IsHeatExchangerType(type)) {
          // A heat exchanger goes on the central control only if both the central control and the
          // gateway accept it. The check is silent, and allLines is true because the IS_SS_CODE
          // flags are still being filled in by this loop. An empty code passes at once.
          const bool accepted = CheckCentralControlCompatibility(PageCentralControl, false, true, false, true) &&
                                CheckCentralControlCompatibility(PageGateway, false, true, false, true);
          memT->FieldByName("IS_SS_CODE")->SetAsInteger(accepted ? 1 : 0);
        } else {
          memT->FieldByName("IS_SS_CODE")->SetAsInteger(1);
        }
      } else {
        memT->FieldByName("IS_SS_CODE")->SetAsInteger(0);
      }
      if (!DefaultSensor.isEmpty() && !unit.isEmpty() &&
          exists(ref->kbmMemTable_Indoor_Unit, QStringLiteral("IU_CODE;RS_CODE"), QVariantList{unit, DefaultSensor}))
        memT->FieldByName("IS_RS_CODE")->SetAsString(DefaultSensor);
      else
        memT->FieldByName("IS_RS_CODE")->Clear();
      for (const char* option : {"IS_IR_CODE", "IS_IR_CODE_PANEL", "IS_IR_CODE_GATEWAY", "IS_IR_CODE_VOR_ATTENUATOR",
                                 "IS_IR_CODE_VOR_EXCHANGER", "IS_IR_CODE_QTB4R", "IS_IR_CODE_EEV",
                                 "IS_IR_CODE_DRY_CONTACT", "IS_IR_CODE_MOTION_SENSOR"})
        memT->FieldByName(option)->Clear();
      if (PageTimer.isEmpty()) {
        memT->FieldByName("IS_TI_CODE")->Clear();
      } else if (!CentralCanUseTimer && DefaultControllerCanUseTimer()) {
        // Lines sharing a room's controller have an empty IS_RC_CODE, so within a group the timer
        // goes to the line that carries the controller.
        if (!lineText("IS_RC_CODE").isEmpty())
          memT->FieldByName("IS_TI_CODE")->SetAsString(PageTimer);
        else
          memT->FieldByName("IS_TI_CODE")->Clear();
      }
      memT->Post();
    }
  } catch (...) {
    // A failure part-way still leaves the lines set so far with the receivers their controllers
    // need; the failure itself is the one the caller is told of.
    try {
      unfilterControllers();
      ApplyReceiverRules();
      memT->First();
    } catch (...) {
      // The first failure is the one passed on.
    }
    throw;
  }
  unfilterControllers();
  ApplyReceiverRules();
  memT->First();
}

// ---- groups ----

TRCS_Data_Result_Type TControlRules::ScanRemoteControlGroup(int group, bool withCompatibility) {
  // Counts over the calculation copy, so the current line stays where it is. A group of -1 means
  // the current line's own; if that line has none, the target stays -1 and the ungrouped lines are
  // counted as if they formed a group. Without open tables or lines the result keeps its defaults.
  TRCS_Data_Result_Type result;
  TMemTable* memT = lines();
  TMemTable* c = calc();
  if (!memT->Active() || memT->IsEmpty() || !c->Active()) return result;
  TDataModule_Reference* ref = reference();
  int target = group;
  if (target == -1) target = lineHasGroup() ? memT->FieldByName("IS_RCS_GROUP")->AsInteger() : -1;
  const QString currentType = lineText("IS_IU_TYPE");
  QStringList controllers, groupControllers;
  struct TUnit {
    QString type, category;
  };
  QList<TUnit> groupUnits;
  {
    // The block ends before the compatibility test so that the copy's filter and position are
    // restored first. The filter keeps the count to lines with the current line's FI_TCS.
    const TFilterKeeper keptFilter(c);
    const TBookmarkKeeper position(c);
    c->SetFiltered(false);
    c->SetFilter(QStringLiteral("FI_TCS=%1").arg(memT->FieldByName("FI_TCS")->AsInteger()));
    c->SetFiltered(true);
    for (c->First(); !c->Eof(); c->Next()) {
      const int lineGroup = c->FieldByName("IS_RCS_GROUP")->IsNull() ? -1 : c->FieldByName("IS_RCS_GROUP")->AsInteger();
      result.HighestGroup = std::max(result.HighestGroup, lineGroup);
      const QString controller = c->FieldByName("IS_RC_CODE")->AsString();
      const bool inGroup = lineGroup == target;
      if (!controller.isEmpty()) {
        ++result.ControllersOfLine;
        if (!controllers.contains(controller)) controllers << controller;
        if (inGroup) {
          ++result.ControllersInGroup;
          if (valueOf(ref->kbmMemTable_RCS, QStringLiteral("RC_CODE"), controller,
                      QStringLiteral("RC_INFRARED_RECEIVER"))
                  .toInt() == 1)
            ++result.WirelessInGroup;
        }
      }
      if (inGroup) {
        ++result.UnitsInGroup;
        if (c->FieldByName("IS_IU_TYPE")->AsString() != currentType) result.MixedTypes = true;
        if (withCompatibility && !controller.isEmpty() && !groupControllers.contains(controller))
          groupControllers << controller;
        if (CalcLineHasReceiver(c)) ++result.ReceiversInGroup;
        groupUnits.append({c->FieldByName("IS_IU_TYPE")->AsString(), c->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString()});
      }
    }
  }
  result.Controllers = controllers.join(u',');
  if (withCompatibility && target != -1) {
    const auto unfilter = qScopeGuard([this] { unfilterControllers(); });
    // The list of offered controllers depends on the unit, so it is filtered again for each unit,
    // and each distinct controller of the group must then be found in it. With two units and two
    // controllers that makes up to four lookups; the first miss settles the result.
    for (const TUnit& u : groupUnits) {
      filterControllers(u.type, u.category);
      for (const QString& controller : groupControllers) {
        bool found = false;
        try {
          found = LocateInQuery(m->IBQ_lkup_RCS, QStringLiteral("RC_CODE"), controller);
        } catch (const std::exception&) {
          // A controller not in the list is left out, as one not found.
          found = false;
        }
        if (!found) {
          result.AllCompatible = false;
          break;
        }
      }
      if (!result.AllCompatible) break;
    }
  }
  return result;
}

static int minimumOf(const QString& controllers, const char* column) {
  // Stays at 100000 when no code is known or the list is empty, which lets the caller's comparison
  // pass. Otherwise the strictest controller decides: limits of 2 and 16 give 2. A null limit
  // reads as 0 and then fails any group with something to count.
  int minimum = 100000;
  TDataModule_Reference* ref = DataModule_Reference;
  if (!ref) return minimum;
  for (const QString& code : controllers.split(u',', Qt::SkipEmptyParts)) {
    if (!exists(ref->kbmMemTable_RCS, QStringLiteral("RC_CODE"), code)) continue;
    const int value =
        valueOf(ref->kbmMemTable_RCS, QStringLiteral("RC_CODE"), code, QString::fromLatin1(column)).toInt();
    minimum = std::min(minimum, value);
  }
  return minimum;
}

int TControlRules::MinControllersPerGroup(const QString& controllers) {
  return minimumOf(controllers, "RC_MAX_NB_OF_RCS_PER_REG_GROUP");
}

int TControlRules::MinUnitsPerController(const QString& controllers) {
  return minimumOf(controllers, "RC_MAX_NB_OF_IU_CONTROLED");
}

bool TControlRules::CheckRemoteControlGroup(int group) {
  const QString controller = lineText("IS_RC_CODE");
  const bool hasTimer = !lineText("IS_TI_CODE").isEmpty();
  const TRCS_Data_Result_Type scan = ScanRemoteControlGroup(group, true);
  QString message = scan.AllCompatible
                        ? Text("_MsgInfo_Control_7", "RCS constraint error :") + u' ' + controller + u'\n'
                        : Text("_MsgInfo_Control_11", "Some RCS in this RCS Group are not compatible with all  IU") +
                              u'\n';
  const bool groupsOk = MinControllersPerGroup(scan.Controllers) >= scan.ControllersInGroup;
  if (!groupsOk) message += Text("_MsgInfo_Control_8", "There are too many RCS in this RCS Group") + u'\n';
  const bool unitsOk = MinUnitsPerController(scan.Controllers) >= scan.UnitsInGroup;
  if (!unitsOk) message += Text("_MsgInfo_Control_9", "There are too many IU in this RCS Group") + u'\n';
  bool passed = false;
  // A line without a controller passes once the group fits; one whose controller is missing from
  // the reference table fails even then, with only the heading as text. The timer test can still
  // turn a pass into a failure.
  if (scan.AllCompatible && groupsOk && unitsOk) {
    if (controller.isEmpty()) {
      passed = true;
    } else if (exists(reference()->kbmMemTable_RCS, QStringLiteral("RC_CODE"), controller)) {
      passed = true;
      if (hasTimer && valueOf(reference()->kbmMemTable_RCS, QStringLiteral("RC_CODE"), controller,
                              QStringLiteral("RC_CAN_USE_A_TIMER"))
                              .toInt() != 1) {
        message += Text("_MsgInfo_Control_10", "This RCS cannot use a timer") + u'\n';
        passed = false;
      }
    }
  }
  if (!passed) columnBalloon("RCS", message, TCoreServices::mkWarning);
  return passed;
}

// Completes the missing half of a controller and group pair. A code alone gets the number above
// the highest in use, so after 4 it opens group 5; a group alone gets the first controller offered
// for the line; both together are written as given. If no controller is offered, neither column is
// written.
void TControlRules::AssignControllerAndGroup(const QString& code, int group) {
  if (code.isEmpty() && group == -1) return;
  QString controller = code;
  int number = -1;
  if (!controller.isEmpty()) number = ScanRemoteControlGroup(-1, false).HighestGroup + 1;
  if (group != -1) {
    number = group;
    if (controller.isEmpty()) {
      const auto unfilter = qScopeGuard([this] { unfilterControllers(); });
      filterControllers(lineText("IS_IU_TYPE"), lineText("IS_TECHNOLOGY_CATEGORY"));
      controller = firstControllerOffered();
    }
  }
  editLine();
  if (!controller.isEmpty()) {
    setLine("IS_RC_CODE", controller);
    setLine("IS_RCS_GROUP", number);
  }
}

void TControlRules::ClearRemoteControlGroup(int number) {
  TMemTable* memT = lines();
  const TControlsDisabler frozen(memT);
  bool onCentral = false;
  // One line on the central control in this group and the same GR_ID is enough to refuse the
  // clearing, since the central control would lose the group it needs. The search runs unfiltered
  // in the copy, so the line in edit stays current.
  if (centralMustUseGroups()) {
    const TFilterKeeper keptFilter(calc());
    const TBookmarkKeeper position(calc());
    TMemTable* c = calc();
    const QVariant groupId = memT->FieldByName("GR_ID")->Value();
    c->SetFiltered(false);
    for (c->First(); !c->Eof() && !onCentral; c->Next())
      onCentral = c->FieldByName("GR_ID")->Value() == groupId && !c->FieldByName("IS_RCS_GROUP")->IsNull() &&
                  c->FieldByName("IS_RCS_GROUP")->AsInteger() == number && c->FieldByName("IS_SS_CODE")->AsInteger() == 1;
  }
  if (onCentral) {
    // Cancel has to come before restoreCalcLine, which mirrors the line as it then stands; the
    // other way round the copy would keep the abandoned values.
    memT->Cancel();
    restoreCalcLine();
    columnBalloon("RCS", Text("_MsgInfo_Control_3", "The RCS group cannot be cleared because the CCS must use a RCS Group"),
                  TCoreServices::mkWarning);
    return;
  }
  if (IsEditMode(memT->State())) memT->Post();
  {
    const TBookmarkKeeper position(memT);
    for (memT->First(); !memT->Eof(); memT->Next()) {
      if (memT->FieldByName("IS_RCS_GROUP")->IsNull() || memT->FieldByName("IS_RCS_GROUP")->AsInteger() != number) continue;
      // Written through setLine so that the hooks do not answer the clearing of one column with a
      // check or a new release of the same group.
      setLine("IS_RC_CODE", QVariant());
      setLine("IS_RCS_GROUP", QVariant());
      setLine("IS_TI_CODE", QVariant());
      memT->Post();
    }
  }
  columnBalloon("RCS",
                Text("_MsgInfo_Control_RCSGroup", "RCS Group") + u' ' + QString::number(number) + u' ' +
                    Text("_MsgInfo_Control_Cleared", "cleared"),
                TCoreServices::mkInformation);
}

void TControlRules::ClearLineController(bool alsoGroup, const QString& oldController) {
  const TRCS_Data_Result_Type scan = ScanRemoteControlGroup(-1, false);
  // Decides whether the group would be left without a controller. With alsoGroup the line still
  // holds its controller, so a count of 1 is its own; without it the controller has already been
  // emptied and the count must be 0. In either case the whole group is cleared, not just this
  // line.
  if (scan.ControllersInGroup <= (alsoGroup ? 1 : 0)) {
    ClearRemoteControlGroup(lineHasGroup() ? lines()->FieldByName("IS_RCS_GROUP")->AsInteger() : -1);
    return;
  }
  const QString oldGroup = groupText(lines()->FieldByName("IS_RCS_GROUP")->Value());
  editLine();
  setLine("IS_RC_CODE", QVariant());
  setLine("IS_TI_CODE", QVariant());
  if (alsoGroup) setLine("IS_RCS_GROUP", QVariant());
  QString text = QStringLiteral("RCS ") + oldController;
  if (alsoGroup) text += u' ' + Text("_MsgInfo_Control_RCSGroup", "RCS Group") + u' ' + oldGroup;
  text += u' ' + Text("_MsgInfo_Control_Cleared", "cleared");
  columnBalloon("RCS", text, TCoreServices::mkInformation);
}

void TControlRules::ReleaseLineController(bool alsoGroup, int oldGroup) {
  // The column may already be empty when the hook gets here, so the controller being given up is
  // taken from the value before the edit. If that is empty there is nothing to release.
  const QVariant old = lines()->FieldByName("IS_RC_CODE")->OldValue();
  const QString oldController = old.isNull() ? QString() : old.toString();
  if (oldController.isEmpty()) return;
  // A line on a central control that needs groups may give up its controller only while another
  // one remains in the group. If not, the changed column is put back: the group when alsoGroup is
  // set, otherwise the controller.
  if (centralMustUseGroups() && lines()->FieldByName("IS_SS_CODE")->AsInteger() == 1) {
    if (ScanRemoteControlGroup(-1, false).ControllersInGroup > (alsoGroup ? 1 : 0)) {
      ClearLineController(alsoGroup, oldController);
      return;
    }
    columnBalloon("RCS", Text("_MsgInfo_Control_3", "The RCS group cannot be cleared because the CCS must use a RCS Group"),
                  TCoreServices::mkWarning);
    if (alsoGroup)
      SetLineGroup(oldGroup);
    else
      setLine("IS_RC_CODE", oldController);
    return;
  }
  ClearLineController(alsoGroup, oldController);
}

bool TControlRules::CheckPreviousGroup(int oldGroup) {
  if (oldGroup == -1 || lineText("IS_RC_CODE").isEmpty()) return true;
  return CheckRemoteControlGroup(oldGroup);
}

bool TControlRules::IsAloneInGroup() {
  TMemTable* memT = lines();
  if (!lineHasGroup()) return true;
  const int number = memT->FieldByName("IS_RCS_GROUP")->AsInteger();
  const QVariant lineId = memT->FieldByName("IS_ID")->Value();
  // The calculation copy holds every line of the selection; the line itself may be in edit.
  TMemTable* c = calc();
  const TFilterKeeper keptFilter(c);
  const TBookmarkKeeper position(c);
  c->SetFiltered(false);
  for (c->First(); !c->Eof(); c->Next()) {
    if (c->FieldByName("IS_ID")->Value() == lineId) continue;
    if (!c->FieldByName("IS_RCS_GROUP")->IsNull() && c->FieldByName("IS_RCS_GROUP")->AsInteger() == number) return false;
  }
  return true;
}

void TControlRules::SetLineGroup(int group) { setLine("IS_RCS_GROUP", group < 0 ? QVariant() : QVariant(group)); }

void TControlRules::SetLineTimer(const QString& code) {
  setLine("IS_TI_CODE", code.isEmpty() ? QVariant() : QVariant(code));
}

// ---- column hooks ----

void TControlRules::ControllerChange(TField* field) {
  // The module's handler comes first and also runs when the rules below are skipped, because
  // hook() took its place on the field.
  m->MemT_SelectionIS_RC_CODEChange(field);
  // The rules' own writes to controller or group happen under one of these guards; without the
  // test, each correction would start the check again.
  if (m->Loading || ApplyingDefaults || ControllerHookRunning || GroupHookRunning) return;
  TGuard running(ControllerHookRunning);
  const QString controller = field->AsString();
  // A first controller opens a new group. A changed one must pass the check of its group or gives
  // way to the old value. An emptied one is released, which may clear the whole group or be
  // refused.
  if (!lineHasGroup()) {
    if (!controller.isEmpty())
      AssignControllerAndGroup(controller, -1);
    else
      setLine("IS_RC_CODE", QVariant());
  } else if (!controller.isEmpty()) {
    if (!CheckRemoteControlGroup(-1)) setLine("IS_RC_CODE", field->OldValue());
  } else {
    ReleaseLineController(false, -1);
  }
  ApplyReceiverRules();
}

void TControlRules::RemoteControlGroupChange(TField* field) {
  m->MemT_SelectionIS_RCS_GROUPChange(field);
  if (m->Loading || ApplyingDefaults || ControllerHookRunning || GroupHookRunning) return;
  TGuard running(GroupHookRunning);
  const QVariant old = field->OldValue();
  const int oldGroup = old.isNull() || !old.isValid() ? -1 : old.toInt();
  if (!field->IsNull()) {
    const int number = field->AsInteger();
    // The move must leave the old group valid as well as suit the new one; otherwise the line
    // returns to its old number.
    if (number < 0 || !CheckPreviousGroup(oldGroup)) {
      SetLineGroup(oldGroup);
    } else if (IsAloneInGroup()) {
      // A number no other line uses makes a new group, for which a line without a controller is
      // given the first one offered. A number already in use must pass the group check instead.
      AssignControllerAndGroup(lineText("IS_RC_CODE"), number);
    } else if (!CheckRemoteControlGroup(number)) {
      SetLineGroup(oldGroup);
    }
  } else if (CanUseCentralControl(false, -1)) {
    // Reached only if the line may lose its group; a line on a central control that needs groups
    // has been turned down and gets the old number back below.
    const QString controller = lineText("IS_RC_CODE");
    if (!controller.isEmpty()) {
      // The group goes back first, because the release counts the controllers of the line's own
      // group; with the column empty it would count the ungrouped lines instead.
      if (oldGroup >= 0) SetLineGroup(oldGroup);
      ReleaseLineController(true, oldGroup);
    } else {
      setLine("IS_RCS_GROUP", QVariant());
      setLine("IS_RC_CODE", QVariant());
    }
  } else {
    SetLineGroup(oldGroup);
  }
  ApplyReceiverRules();
}

void TControlRules::TimerChange(TField* field) {
  m->MemT_SelectionIS_TI_CODEChange(field);
  if (m->Loading || ApplyingDefaults || TimerHookRunning || ControllerHookRunning || GroupHookRunning) return;
  TGuard running(TimerHookRunning);
  const QVariant old = field->OldValue();
  const QString previous = old.isNull() ? QString() : old.toString();
  if (field->IsNull()) return;
  if (field->AsString().isEmpty()) {
    setLine("IS_TI_CODE", QVariant());
    return;
  }
  const QString controller = lineText("IS_RC_CODE");
  if (controller.isEmpty()) {
    SetLineTimer(previous);
    return;
  }
  TMemTable* rcs = reference()->kbmMemTable_RCS;
  if (!exists(rcs, QStringLiteral("RC_CODE"), controller)) {
    columnBalloon("TIMER", Text("_MsgInfo_Control_6", "This RCS cannot be linked to a timer"),
                  TCoreServices::mkWarning);
    SetLineTimer(previous);
    return;
  }
  if (valueOf(rcs, QStringLiteral("RC_CODE"), controller, QStringLiteral("RC_CAN_USE_A_TIMER")).toInt() == 0)
    SetLineTimer(previous);
}

// ---- central control ----

bool TControlRules::CanUseCentralControl(bool bulk, int newValue) {
  // Both tests start as passed and apply only to a line that is on the central control or about to
  // be (newValue 1); the group hook passes -1 for no new value. In bulk mode the balloons are held
  // back.
  bool groupOk = true, typeOk = true;
  if (lines()->FieldByName("IS_SS_CODE")->AsInteger() == 1 || newValue == 1) {
    if (centralMustUseGroups()) groupOk = lineHasGroup();
    if (PageGateway.contains(ControlFamilies().GatewayFamily))
      typeOk = !reference()->IsHeatExchangerType(lineText("IS_IU_TYPE"));
  }
  if (!bulk) {
    if (!groupOk)
      panelBalloon(TControlNotices::CentralControlPicture,
                   Text("_MsgInfo_Control_5", "The CCS need to be linked to a RCS Group"), TCoreServices::mkWarning);
    if (!typeOk)
      columnBalloon("USE CCS", Text("_MsgInfo_Control_14", "VOR is not compatible with GAVIT-S7"),
                    TCoreServices::mkWarning);
  }
  return groupOk && typeOk;
}

bool TControlRules::CheckCentralControlCompatibility(const QString& code, bool requireGroups, bool silent,
                                                     bool fromSelectionPage, bool allLines) {
  const TControlFamilies& families = ControlFamilies();
  const bool gatewayFamily = !code.isEmpty() && code.contains(families.GatewayFamily);
  const bool wiredFamily = !code.isEmpty() && code.contains(families.WiredCentralFamily);
  // A code of neither family passes without a scan unless groups are required, which is also how
  // an empty code gets through.
  if (!requireGroups && !gatewayFamily && !wiredFamily) return true;
  TDataModule_Reference* ref = reference();
  bool incompatible = false;
  {
    TMemTable* c = calc();
    const TFilterKeeper keptFilter(c);
    const TBookmarkKeeper position(c);
    c->SetFiltered(false);
    for (c->First(); !c->Eof() && !incompatible; c->Next()) {
      const bool onCentral = c->FieldByName("IS_SS_CODE")->AsInteger() == 1;
      if (requireGroups && onCentral && c->FieldByName("IS_RCS_GROUP")->IsNull()) incompatible = true;
      // With allLines a heat exchanger counts against the gateway even when it is off the central
      // control; otherwise only those on it do.
      if (gatewayFamily && (allLines || onCentral) && ref->IsHeatExchangerType(c->FieldByName("IS_IU_TYPE")->AsString()))
        incompatible = true;
      if (wiredFamily && c->FieldByName("IS_SS_CODE")->AsInteger() == 0) incompatible = true;
    }
  }
  bool yes = false;
  if (!silent) {
    QString text;
    if (incompatible && requireGroups) {
      text = Text("_MsgInfo_Control_1", "This CCS cannot be used because an IU connected to a CCS has no RCS");
    } else if (incompatible && gatewayFamily) {
      text = fromSelectionPage
                 ? Text("_MsgInfo_Control_13",
                        "VOR cannot be used because it is not compatible with GAVIT-S7 used in this revision number")
                 : Text("_MsgInfo_Control_12", "This CCS cannot be used because a VOR is connected");
    } else if (incompatible && wiredFamily) {
      // Only this conflict can be overruled: the user's yes makes the result true although lines
      // still clash. The method changes no line itself. In silent mode the question is not put, so
      // a conflict gives false.
      yes = CoreServices().Confirm(Text("_MsgConf_Reset_RCS", "Warning ! If you choose this CCS, all revision RCS will "
                                                              "be deleted.\nDo you want to continue ?"),
                                   TCoreServices::mkConfirmation, 1);
    }
    if (!wiredFamily) {
      // An empty text clears what was shown before: a message box has nothing to clear.
      if (fromSelectionPage && !text.isEmpty())
        CoreServices().ShowMessage(text, TCoreServices::mkWarning);
      else if (fromSelectionPage)
        CoreServices().ClearMessages();
      else
        panelBalloon(gatewayFamily ? TControlNotices::ChangeGatewayButton : TControlNotices::ChangeCentralButton, text,
                     TCoreServices::mkWarning);
    }
  }
  return !incompatible || yes;
}
