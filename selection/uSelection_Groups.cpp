// The grouping side of the selection data: lines put into groupings, the packaged lines'
// groupings matched against their combinations, the two line tables restricted to one
// technology or one grouping, and the questions the pages ask about groupings.
#include <QDebug>
#include <QScopeGuard>

#include <algorithm>
#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uIndexManager.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransactionScope.h"
#include "selection/uAutoGrouping.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uMarketExclusionFragments.h"
#include "selection/uSelection_Exceptions.h"
#include "selection/uSelection_Sql.h"
#include "app/uDataModule_Identification.h"

namespace {

// MatchCombination compares horse powers as text, so the positions written by
// BuildCombinationTable and the selected lines must both go through this one formatter.
QString formatHorsePower(double value) { return TDataModule_Selection::FormatHorsePower(value); }

// Without the reference module no unit counts as a heat exchanger, and MatchCombination then keeps
// such lines among its entries.
bool isHeatExchanger(const QString& unit) {
  return DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(unit);
}

QString fieldText(TDataSet* ds, const char* name) { return ds->FieldByName(QString::fromLatin1(name))->AsString(); }
int fieldInt(TDataSet* ds, const char* name) { return ds->FieldByName(QString::fromLatin1(name))->AsInteger(); }

// A pending edit of the line table is posted before its filter changes.
void postPending(TDataSet* t) {
  if (t->Active() && IsEditMode(t->State())) t->Post();
}

// The index of the line table cleared for a scope and put back at its end.
class TLineIndexScope {
 public:
  // m_kept matters only without an index manager; with one, the destructor asks the manager for
  // the last index instead. Either way the table must outlive the scope, which holds a plain
  // pointer.
  explicit TLineIndexScope(TDataSet* table) : m_table(table), m_kept(table->IndexName()) {
    if (IndexManager)
      IndexManager->SetIndex(table, QString());
    else
      table->SetIndexName(QString());
  }
  ~TLineIndexScope() {
    try {
      if (IndexManager)
        IndexManager->SetIndex(m_table, QString::fromLatin1(TIndexManager::RestoreLastIndex));
      else
        m_table->SetIndexName(m_kept);
    } catch (...) {
      // A destructor may not raise; the table keeps the index the walk gave it.
    }
  }

 private:
  TDataSet* m_table;
  QString m_kept;
};

// Calculated fields off for a scope.
class TAutoCalcScope {
 public:
  // The former setting is remembered rather than assumed to be on, so a scope nested in another
  // one leaves the calculation off until the outer one ends.
  explicit TAutoCalcScope(TDataSet* t) : m_table(t), m_kept(t->AutoCalcFields()) { t->SetAutoCalcFields(false); }
  ~TAutoCalcScope() { m_table->SetAutoCalcFields(m_kept); }

 private:
  TDataSet* m_table;
  bool m_kept;
};

}  // namespace

// ---- combination tables ----

int TDataModule_Selection::CombinationPositions(int bit) { return bit == BitOf(TTechnology::Multi) ? 6 : 4; }

// Turns the COMBINATION records, one per indoor unit, into one row per outdoor unit, combination
// and sub-combination, with the indoor units spread over FI_1 to FI_n. MatchCombination searches
// these rows, and combinationCapacities uses the key of the row found to get back to the single
// records.
void TDataModule_Selection::BuildCombinationTable(int bit) {
  TMemTable* table = CombinationTable(bit);
  const TTechnologyInfo* info = TechnologyOfBit(bit);
  if (!table || !info || !info->CombinationFilter || !DataModule_Reference) return;
  table->LoadWhenFirstUsed(nullptr);  // this build replaces one still pending
  const int positions = CombinationPositions(bit);

  // The multi-split line leaves out the outdoor units that the market in force does not get.
  QString marketCondition;
  // Stays empty for every technology but Multi, so the others get neither a market condition nor
  // parameters. Each pattern i adds one :MARKET_i to the text, and the loop before Open binds the
  // same numbers.
  QStringList patterns;
  if (bit == BitOf(TTechnology::Multi)) {
    const QString language = Manager ? Manager->LanguageCode : QString();
    const QString country = DataModule_Identification ? DataModule_Identification->CompanyCountryCode() : QString();
    const TOutdoorMarketExclusionFragments& config = OutdoorMarketExclusionFragments();
    patterns = IsSecondMarket(language, country) ? config.SecondMarketPatterns : config.DefaultMarket;
    for (int i = 0; i < patterns.size(); ++i)
      marketCondition += QStringLiteral(" AND OU.OU_CODE NOT LIKE :MARKET_%1").arg(i);
  }
  TQ_Reference q;
  // The order is a precondition of the walk below, which notices a new row only by comparing a
  // record with the one before. Sorting by each outdoor unit's lowest CB_SORT_ORDER and then by
  // its code keeps a unit's records together. "0%2" becomes "0" followed directly by the market
  // conditions, if there are any.
  q.SQL().SetText(
      QStringLiteral("SELECT CB.OU_CODE, CB.TC_CODE, CB.CB_SORT_ORDER, CB.IU_CODE, CB.CB_COMB, CB.CB_COMB_SUB, "
                     "CB.CB_NB_IU, CB.CB_IU_POWER_MODE, CB.CB_IU_COOL_CAP, CB.CB_IU_HEAT_CAP, CB.CB_OU_HORSE_POWER, "
                     "CB.CB_OU_COOL_CAP, CB.CB_OU_HEAT_CAP, CB.CB_COMB_GROUP, IU.IU_NOMINAL_HORSE_POWER, "
                     "IU.IU_MINIMUM_HORSE_POWER, IU.IU_MAXIMUM_HORSE_POWER FROM COMBINATION CB "
                     "JOIN INDOOR_UNIT IU ON IU.IU_CODE = CB.IU_CODE JOIN OUTDOOR_UNIT OU ON OU.OU_CODE = CB.OU_CODE "
                     "JOIN TECHNOLOGY_CATEGORY TC ON TC.TC_CODE = OU.TC_CODE WHERE %1 AND OU.OU_REF_STATE = 0%2 "
                     "ORDER BY (SELECT MIN(C2.CB_SORT_ORDER) FROM COMBINATION C2 WHERE C2.OU_CODE = CB.OU_CODE), "
                     "CB.OU_CODE, CB.CB_COMB, CB.CB_COMB_SUB, CB.CB_SORT_ORDER, IU.IU_NOMINAL_HORSE_POWER, "
                     "CB.CB_IU_POWER_MODE, CB.CB_IU_COOL_CAP, CB.CB_IU_HEAT_CAP, CB.CB_NB_IU, CB.CB_COMB_GROUP")
          .arg(DataModule_Reference->CombinationCondition(bit), marketCondition));
  for (int i = 0; i < patterns.size(); ++i)
    q.ParamByName(QStringLiteral("MARKET_%1").arg(i)).SetAsString('%' + patterns[i] + '%');
  q.Open();

  const TControlsDisabler controlsOff(table);
  // The handler that refuses inserts from the grid would also meet the Append calls below. The
  // guard puts it back on every way out, an exception included, and runs before the controls are
  // enabled again.
  table->BeforeInsert = nullptr;
  const auto guardAgain = qScopeGuard([table] { table->BeforeInsert = &TDataModule_Selection::RefuseGridInsert; });
  // The structure is built anew together with the rows, because the number of FI_ columns depends
  // on the technology: 6 positions for Multi, 4 otherwise. Fields can be asked for by name only
  // after CreateTable.
  table->Close();
  table->FieldDefs().Clear();
  auto def = [table](const QString& name, TFieldType type, int size = 0) { table->FieldDefs().Add(name, type, size); };
  def(QStringLiteral("FI_TECHNO_CAT"), ftString, 20);
  def(QStringLiteral("FI_DISP_FLAG"), ftBoolean);
  def(QStringLiteral("FI_COLOR"), ftInteger);
  def(QStringLiteral("FI_ALT"), ftInteger);
  def(QStringLiteral("FI_OUTDOOR_UNIT"), ftString, 20);
  def(QStringLiteral("FI_OU_MAX_COOLING_CAPACITY"), ftString, 20);
  def(QStringLiteral("FI_OU_MAX_HEATING_CAPACITY"), ftString, 20);
  def(QStringLiteral("FI_COMBINATION"), ftString, 20);
  def(QStringLiteral("FI_COMBINATION_SUB"), ftString, 20);
  def(QStringLiteral("FI_NB_IU"), ftInteger);
  def(QStringLiteral("FI_OU_HORSE_POWER"), ftString, 20);
  for (int k = 1; k <= positions; ++k) def(QStringLiteral("FI_%1").arg(k), ftString, 50);
  for (int k = 1; k <= positions; ++k) def(QStringLiteral("FI_%1_IU_POWER_MODE").arg(k), ftInteger);
  for (int k = 1; k <= positions; ++k) def(QStringLiteral("FI_%1_IU_NOMINAL_HORSE_POWER").arg(k), ftFloat);
  for (int k = 1; k <= positions; ++k) def(QStringLiteral("FI_%1_COOL_CAP").arg(k), ftFloat);
  for (int k = 1; k <= positions; ++k) def(QStringLiteral("FI_%1_HEAT_CAP").arg(k), ftFloat);
  for (int k = 1; k <= positions; ++k) def(QStringLiteral("FI_%1_COMBINATION_GROUP").arg(k), ftInteger);
  table->CreateTable();
  for (int k = 1; k <= positions; ++k) ShowHorsePowerThroughLocale(table->FieldByName(QStringLiteral("FI_%1").arg(k)));

  QString previousUnit;
  int previousComb = -1, previousSub = -1, previousGroup = -1, previousMode = -1;
  double previousNominal = -1.0;
  int position = 0, alternation = 0, colour = 0;
  auto set = [table](const QString& name, const QVariant& v) { table->FieldByName(name)->SetValue(v); };
  for (q.First(); !q.Eof(); q.Next()) {
    const QString unit = fieldText(&q, "OU_CODE");
    const int comb = fieldInt(&q, "CB_COMB"), sub = fieldInt(&q, "CB_COMB_SUB");
    const bool unitChanged = unit != previousUnit, combChanged = comb != previousComb;
    // A change in any of the three keys starts a new row. The row before it is still in insert
    // state at that point and is posted here; the last row has no successor and is posted after
    // the loop.
    if (unitChanged || combChanged || sub != previousSub) {
      if (table->State() == dsInsert) table->Post();
      previousUnit = unit;
      previousComb = comb;
      previousSub = sub;
      // Values that no record is expected to carry, so that the first record of a new row is not
      // skipped as a repeat of the last record of the previous row.
      previousMode = -1;
      previousNominal = -1.0;
      position = 0;
      table->Append();
      set(QStringLiteral("FI_DISP_FLAG"), unitChanged);
      if (unitChanged) {
        // The first row of an outdoor unit gets an odd colour and its other rows the even one
        // after it: 1 then 2 for the first unit, 3 then 4 for the second, 5 then 6 for the third.
        // The fourth starts again at 1.
        if (colour == 6) colour = 0;
        set(QStringLiteral("FI_COLOR"), ++colour);
        ++colour;
      } else {
        set(QStringLiteral("FI_COLOR"), colour);
      }
      // Flips between 1 and 0 with the combination number, so sub-combinations of one combination
      // share a value. The first row gets 1.
      if (combChanged) alternation = 1 - alternation;
      set(QStringLiteral("FI_ALT"), alternation);
      set(QStringLiteral("FI_COMBINATION"), QString::number(comb));
      set(QStringLiteral("FI_COMBINATION_SUB"), QString::number(sub));
      set(QStringLiteral("FI_NB_IU"), fieldInt(&q, "CB_NB_IU"));
      set(QStringLiteral("FI_OUTDOOR_UNIT"), unit);
      set(QStringLiteral("FI_TECHNO_CAT"), fieldText(&q, "TC_CODE"));
      // Shown in the combination grid as the user writes numbers; read back with either separator.
      set(QStringLiteral("FI_OU_MAX_COOLING_CAPACITY"), q.FieldByName(QStringLiteral("CB_OU_COOL_CAP"))->Text());
      set(QStringLiteral("FI_OU_MAX_HEATING_CAPACITY"), q.FieldByName(QStringLiteral("CB_OU_HEAT_CAP"))->Text());
      set(QStringLiteral("FI_OU_HORSE_POWER"), q.FieldByName(QStringLiteral("CB_OU_HORSE_POWER"))->Text());
    }
    const int mode = fieldInt(&q, "CB_IU_POWER_MODE");
    const int group = fieldInt(&q, "CB_COMB_GROUP");
    const double nominal = q.FieldByName(QStringLiteral("IU_NOMINAL_HORSE_POWER"))->AsFloat();
    // Consecutive records that agree in mode, nominal horse power and group stand for the same
    // positions, whatever their IU_CODE; counting each would fill the positions several times
    // over. Only the direct predecessor is compared, so this too relies on the sort order.
    if (mode == previousMode && nominal == previousNominal && group == previousGroup) continue;
    previousMode = mode;
    previousNominal = nominal;
    previousGroup = group;
    // Mode 0 shows the unit as referenced: its nominal horse power.
    const double horsePower = mode == 1   ? q.FieldByName(QStringLiteral("IU_MINIMUM_HORSE_POWER"))->AsFloat()
                              : mode == 3 ? q.FieldByName(QStringLiteral("IU_MAXIMUM_HORSE_POWER"))->AsFloat()
                                          : nominal;
    // A record takes as many positions as its CB_NB_IU. With 4 columns and 3 already used, a
    // record of 2 writes FI_4 and only counts the fifth, since there is no FI_5 to write to.
    for (int i = fieldInt(&q, "CB_NB_IU"); i > 0; --i) {
      const int n = ++position;
      if (n > positions) continue;
      set(QStringLiteral("FI_%1").arg(n), formatHorsePower(horsePower));
      set(QStringLiteral("FI_%1_IU_POWER_MODE").arg(n), mode);
      set(QStringLiteral("FI_%1_IU_NOMINAL_HORSE_POWER").arg(n), nominal);
      set(QStringLiteral("FI_%1_COOL_CAP").arg(n), q.FieldByName(QStringLiteral("CB_IU_COOL_CAP"))->AsFloat());
      set(QStringLiteral("FI_%1_HEAT_CAP").arg(n), q.FieldByName(QStringLiteral("CB_IU_HEAT_CAP"))->AsFloat());
      set(QStringLiteral("FI_%1_COMBINATION_GROUP").arg(n), group);
    }
  }
  if (table->State() == dsInsert) table->Post();
  q.Close();
  table->First();
}

// Gives one value per valid bookmark, duplicates and nulls included, so callers filter for
// themselves. Bookmarks that no longer point to a row are passed over, and the keeper brings the
// current line back after the jumps.
QList<QVariant> TDataModule_Selection::selectedValues(const TSelectedRows* selected, const char* field) {
  QList<QVariant> values;
  if (!selected || selected->isEmpty() || !MemT_Selection->Active()) return values;
  const TBookmarkKeeper position(MemT_Selection);
  for (const TBookmark& mark : *selected) {
    if (!MemT_Selection->BookmarkValid(mark)) continue;
    MemT_Selection->GotoBookmark(mark);
    values << MemT_Selection->FieldByName(QString::fromLatin1(field))->Value();
  }
  return values;
}

// Looks for a combination row whose positions cover the horse powers of all entries: the lines of
// groupId, if it is above 0, plus the selected lines. An empty outdoorUnit accepts any unit.
// restorePosition decides what the caller finds in the combination table afterwards: 1 puts its
// cursor back, any other value leaves it on the matching row, or at the end if none matched.
bool TDataModule_Selection::MatchCombination(TDataSet* lines, int groupId, const TSelectedRows* selected,
                                            const QString& outdoorUnit, int restorePosition, int bit) {
  TMemTable* table = CombinationTable(bit);
  if (!table || !lines || !lines->Active()) return false;
  const int positions = CombinationPositions(bit);
  const TControlsDisabler tableControls(table);
  const TControlsDisabler lineControls(lines);
  const TBookmarkKeeper linePosition(lines);
  TBookmarkKeeper tablePosition(table);

  // Entries: line id and horse power as the positions write it.
  QList<QPair<QString, QString>> entries;
  const auto entryOf = [](TDataSet* t) {
    return qMakePair(fieldText(t, "IS_ID"), formatHorsePower(t->FieldByName(QStringLiteral("iu_selected_horse_power"))->AsFloat()));
  };
  if (groupId > 0) {
    for (lines->First(); !lines->Eof(); lines->Next())
      if (fieldInt(lines, "GR_ID") == groupId && !isHeatExchanger(fieldText(lines, "IS_IU_CODE")))
        entries << entryOf(lines);
  }
  if (selected && !selected->isEmpty()) {
    const TBookmarkKeeper position(MemT_Selection);
    for (const TBookmark& mark : *selected) {
      if (!MemT_Selection->BookmarkValid(mark)) continue;
      MemT_Selection->GotoBookmark(mark);
      const auto entry = entryOf(MemT_Selection);
      // A selected line that already belongs to the grouping is counted once, by its id; twice
      // would raise the number of units that a row has to have.
      if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == entry.first; }))
        entries << entry;
    }
  }

  bool matched = false;
  if (table->Active()) {
    const QString count = QString::number(entries.size());
    for (table->First(); !table->Eof(); table->Next()) {
      const QString unit = fieldText(table, "FI_OUTDOOR_UNIT");
      // The number of entries must equal the row's unit count, which is normally read from
      // FI_COMBINATION. For the one outdoor unit named in SingleCountOutdoorUnit it comes from
      // FI_NB_IU.
      const QString rowCount = !SingleCountOutdoorUnit.isEmpty() && unit == SingleCountOutdoorUnit
                                   ? fieldText(table, "FI_NB_IU")
                                   : fieldText(table, "FI_COMBINATION");
      if (rowCount != count || (!outdoorUnit.isEmpty() && unit != outdoorUnit)) continue;
      // Each position takes at most one entry, so equal horse powers have to occur often enough.
      // Entries A, A, B match positions B, A, A in any order, but against A, B, B the second A
      // stays untaken and the row fails.
      QVector<bool> taken(entries.size(), false);
      for (int i = 1; i <= positions; ++i) {
        const QString position = table->FieldByName(QStringLiteral("FI_%1").arg(i))->AsString();
        for (int j = 0; j < entries.size(); ++j) {
          if (!taken[j] && entries[j].second == position) {
            taken[j] = true;
            break;
          }
        }
      }
      if (!taken.contains(false)) {
        matched = true;
        break;
      }
    }
  }
  // combinationCapacities passes 0 and reads its key from the row the cursor is left on, so the
  // keeper must not move it back in that case.
  if (restorePosition != 1) tablePosition.Dismiss();
  return matched;
}

// With a grouping or an outdoor unit given this is a single match. With neither, every distinct
// GR_ID among the lines has to match, and the first one that does not ends the test. No lines at
// all gives false.
bool TDataModule_Selection::MatchGroupingsToCombinations(TDataSet* lines, int groupId, const TSelectedRows* selected,
                                                         const QString& outdoorUnit) {
  const int bit = BitOf(TTechnology::Kelda);
  if (groupId > 0 || !outdoorUnit.isEmpty())
    return MatchCombination(lines, groupId, selected, outdoorUnit, 1, bit);
  if (!lines || !lines->Active() || lines->IsEmpty()) return false;
  QStringList seen;
  QList<int> groups;
  {
    // The ids are gathered before the first match because MatchCombination walks the same lines
    // itself. The block ends here as well, so the line cursor is back in place before those walks
    // begin.
    const TControlsDisabler controlsOff(lines);
    const TBookmarkKeeper position(lines);
    for (lines->First(); !lines->Eof(); lines->Next()) {
      const QString id = fieldText(lines, "GR_ID");
      if (seen.contains(id)) continue;
      seen << id;
      groups << id.toInt();
    }
  }
  for (int group : groups)
    if (!MatchCombination(lines, group, selected, outdoorUnit, 1, bit)) return false;
  return true;
}

// Rates the current line against the combination its grouping matches. cooling and heating are
// written only when the result is Combination; with any other result they keep what the caller put
// in.
TDataModule_Selection::TCombinationRating TDataModule_Selection::combinationCapacities(int bit, double& cooling,
                                                                                      double& heating) {
  TMemTable* memT = MemT_Selection;
  const int groupId = fieldInt(memT, "GR_ID");
  TMemTable* copy = CombinationCopies.value(bit);
  TMemTable* table = CombinationTable(bit);
  if (groupId <= 0 || !copy || !table || !copy->Active() || !IBQ_lkup_Groups->Active())
    return TCombinationRating::NoMatch;
  const QString outdoor =
      IBQ_lkup_Groups->Lookup(QStringLiteral("GR_ID"), groupId, QStringLiteral("GR_OU_CODE")).toString();
  // A grouping has its combination once it has its outdoor unit.
  if (outdoor.isEmpty()) return TCombinationRating::NoMatch;
  // The calculation copy holds the line as it is now.
  MirrorCurrentLine();
  {
    // Every line of the grouping counts, whatever product line or grouping a page shows: a
    // reload made while another one is shown rates the line as the first load did.
    TMemTable* calc = kbmMemTable_Calc_Selection;
    // With a filter left on, a grouping of 3 lines of which 2 are shown would be compared with
    // combinations of 2 units. The filter is put back before the position, since the keepers end
    // in reverse order.
    const TBookmarkKeeper calcPosition(calc);
    const TFilterKeeper calcFilter(calc);
    if (calc->Filtered()) calc->SetFiltered(false);
    // The 0 leaves the combination table on the matching row, from which the key below is built.
    if (!MatchCombination(calc, groupId, nullptr, outdoor, 0, bit) || table->Eof()) return TCombinationRating::NoMatch;
  }
  // A line written before combinations carried their group fits any group of its combination.
  const int combinationGroup = fieldInt(memT, "IS_COMBINATION_GROUP");
  // Field names and key values pair up by order, so an addition has to go to the end of both, as
  // the combination group does. The two combination numbers are stored as text in the table and
  // are turned back into integers for the search.
  QString fields = QStringLiteral("OU_CODE;CB_COMB;CB_COMB_SUB;IU_CODE;CB_IU_POWER_MODE");
  QVariantList key{table->FieldByName(QStringLiteral("FI_OUTDOOR_UNIT"))->AsString(),
                   table->FieldByName(QStringLiteral("FI_COMBINATION"))->AsString().toInt(),
                   table->FieldByName(QStringLiteral("FI_COMBINATION_SUB"))->AsString().toInt(),
                   fieldText(memT, "IS_IU_CODE"), fieldInt(memT, "IS_POWER_MODE")};
  if (combinationGroup > 0) {
    fields += QStringLiteral(";CB_COMB_GROUP");
    key << combinationGroup;
  }
  // The copy may be filtered when this is called, and the record sought could be hidden. The
  // keepers restore first its position and then its filter on every return below.
  const TFilterKeeper keptFilter(copy);
  copy->SetFiltered(false);
  const TBookmarkKeeper position(copy);
  if (!copy->Locate(fields, key)) return TCombinationRating::NotInCombination;
  // Tested after Locate, so a line whose unit is not part of the combination gets NotInCombination
  // for these outdoor units too.
  if (key[0].toString().contains(QLatin1String("VUN"))) return TCombinationRating::Reference;
  cooling = copy->FieldByName(QStringLiteral("CB_IU_COOL_CAP"))->AsFloat();
  heating = copy->FieldByName(QStringLiteral("CB_IU_HEAT_CAP"))->AsFloat();
  return TCombinationRating::Combination;
}

// ---- assigning lines ----

QStringList TDataModule_Selection::GroupLineCategories(int groupId) {
  // The expression is put into the SQL text as it stands, so it has to be a literal from this
  // method; the grouping id goes in as a parameter.
  auto value = [groupId](const char* expression) {
    return SelectUserValue(TSqlStatement(QStringLiteral("SELECT %1 FROM INDOOR_UNIT_SELECTION WHERE GR_ID = :GR_ID")
                                             .arg(QLatin1String(expression)))
                               .Bind(QStringLiteral("GR_ID"), groupId));
  };
  const int count = value("COUNT(*)").toInt();
  if (count == 0) return {};
  // MIN and MAX skip nulls. COALESCE turns them into empty texts, so a line without a category
  // still shows up as different from one that has a category.
  const QString low = value("MIN(COALESCE(IS_TECHNOLOGY_CATEGORY, ''))").toString();
  const QString high = value("MAX(COALESCE(IS_TECHNOLOGY_CATEGORY, ''))").toString();
  // Not the real list, but one with the right length and with two different values exactly when
  // the lines differ. Categories A, A, B, C come back as A, A, A, C; one line alone gives its own
  // category.
  QStringList categories(count, low);
  categories.back() = high;
  return categories;
}

// Moves lines into a grouping, or out of any grouping when the target is -1. The ids are collected
// first, then stored and checked in one transaction, and only after its commit do the two memory
// tables follow, so a refusal leaves them as they were. Non-empty lineIds take precedence over
// selected.
void TDataModule_Selection::AssignLinesToGroup(int targetGroupId, const QStringList& lineIds,
                                               const TSelectedRows* selected, bool clearOutdoorUnit) {
  SelectionServices().ClearLaterSteps();
  TMemTable* memT = MemT_Selection;
  TMemTable* calc = kbmMemTable_Calc_Selection;
  const TControlsDisabler groupsOff(IBQ_Groups);
  const TControlsDisabler linesOff(memT);
  const TAutoCalcScope calcOff(memT);
  // The loops below walk this table, and the last one changes GR_ID on the way. Under an index on
  // a changed field a posted row could move, and the walk would skip or repeat lines.
  const TLineIndexScope index(memT);
  const TBookmarkKeeper position(memT);

  const QVariant target = targetGroupId == -1 ? QVariant() : QVariant(targetGroupId);
  // The lines first; memory follows the database once it has them.
  QStringList accumulated;
  auto addCurrent = [&] {
    const QString id = fieldText(memT, "IS_ID").trimmed();
    if (!id.isEmpty() && !accumulated.contains(id)) accumulated << id;
  };
  // Ids passed in directly are taken as given, apart from blanks and duplicates; CH-box mates are
  // added only for lines chosen by bookmark.
  if (!lineIds.isEmpty()) {
    for (const QString& id : lineIds)
      if (!id.trimmed().isEmpty() && !accumulated.contains(id.trimmed())) accumulated << id.trimmed();
  } else if (selected) {
    for (const TBookmark& mark : *selected) {
      if (!memT->BookmarkValid(mark)) continue;
      memT->GotoBookmark(mark);
      const QString chCode = fieldText(memT, "IS_CH_CODE");
      if (!chCode.isEmpty()) {
        // The CH-box mates follow the line.
        const QVariant chGroup = memT->FieldByName(QStringLiteral("IS_CHBOX_GROUP"))->Value();
        for (memT->First(); !memT->Eof(); memT->Next())
          if (fieldText(memT, "IS_CH_CODE") == chCode &&
              memT->FieldByName(QStringLiteral("IS_CHBOX_GROUP"))->Value() == chGroup)
            addCurrent();
        // The search for mates ended past the last row, and addCurrent reads whichever row is
        // current, so the selected line has to be current again.
        memT->GotoBookmark(mark);
      }
      addCurrent();
    }
  }
  if (accumulated.isEmpty()) return;

  // The lines' ids and the target as parameters.
  QStringList names;
  // Ids 12 and 15 give the text ":ID0, :ID1" and the parameters ID0 = 12 and ID1 = 15. Text and
  // parameters are used together, whichever of the two updates runs.
  TSqlStatement idList;
  for (int i = 0; i < accumulated.size(); ++i) {
    names << QStringLiteral(":ID%1").arg(i);
    idList.Bind(QStringLiteral("ID%1").arg(i), accumulated[i].toInt());
  }
  const QString inList = names.join(QStringLiteral(", "));
  TIBTransactionScope transaction(DataModule_Main->IBTransaction_User);
  if (targetGroupId == -1) {
    TSqlStatement st(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL WHERE IS_ID IN (%1)").arg(inList));
    st.Params = idList.Params;
    ExecUserStatement(st);
  } else {
    DeleteGroupDrawings(1, 0, targetGroupId, QString());
    TSqlStatement st(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = :GR_ID WHERE IS_ID IN (%1)").arg(inList));
    // Assigned before GR_ID is bound, because the assignment replaces the whole set of parameters.
    st.Params = idList.Params;
    st.Bind(QStringLiteral("GR_ID"), targetGroupId);
    ExecUserStatement(st);
    // The stored results belong to the former set of lines. They are cleared and GR_CALCULATED
    // goes to 0, which makes IsGroupPending and FindUnfinishedGroup report the grouping until it
    // is calculated again. With clearOutdoorUnit the outdoor unit goes too: "0%1" becomes "0,
    // GR_OU_CODE = NULL".
    ExecUserStatement(
        TSqlStatement(QStringLiteral("UPDATE GROUPS SET GR_OU_CORR_HEATING_CAPACITY = NULL, GR_OU_CORR_COOLING_CAPACITY "
                                     "= NULL, GR_OU_AVAILABLE_HP = NULL, GR_OU_CONNEXION_RATE = NULL, "
                                     "GR_OU_CANT_USE_L_H_CF = NULL, GR_CHECKLIST = NULL, GR_COMMISSION_REPORT = NULL, "
                                     "GR_CALCULATED = 0%1 WHERE GR_ID = :GR_ID")
                          .arg(clearOutdoorUnit ? QStringLiteral(", GR_OU_CODE = NULL") : QString()))
            .Bind(QStringLiteral("GR_ID"), targetGroupId));
    // Held here, whatever chose the lines: the grouping as it now stands in the database.
    const QString refusal = GroupingRefusal(GroupLineCategories(targetGroupId));
    // The check follows the update so that it covers old and new lines together, and comes before
    // Commit so that a refused grouping is not stored.
    if (!refusal.isEmpty()) throw EGroupingRefused(refusal);
  }
  transaction.Commit();

  // The two line tables show the new grouping; the lines are stored already.
  const bool wasMigrating = MigratingLines;
  // The former value is put back rather than false, so a caller that had already set the flag
  // keeps it, also when an edit below raises.
  MigratingLines = true;
  const auto restore = qScopeGuard([&] { MigratingLines = wasMigrating; });
  for (memT->First(); !memT->Eof(); memT->Next()) {
    if (!accumulated.contains(fieldText(memT, "IS_ID").trimmed())) continue;
    const int lineId = fieldInt(memT, "IS_ID");
    if (calc->Active()) {
      // The calculation table has its own filter, which could hide the line from Locate. The
      // keeper lives for one line only, so the filter is on again before the next step.
      const TFilterKeeper keptFilter(calc);
      calc->SetFiltered(false);
      if (calc->Locate(QStringLiteral("IS_ID"), lineId)) {
        calc->Edit();
        calc->FieldByName(QStringLiteral("GR_ID"))->SetValue(target);
        calc->Post();
      }
    }
    memT->Edit();
    memT->FieldByName(QStringLiteral("GR_ID"))->SetValue(target);
    memT->Post();
  }
}

// ---- filters ----

QString TDataModule_Selection::TechnologyFilterText(const QString& current, int bit) {
  // Swaps only the technology value and keeps the rest of the filter. For a value V, "FI_TCS=1 AND
  // GR_ID=5" becomes "FI_TCS=V AND GR_ID=5", and "GR_ID=5" becomes "GR_ID=5 AND FI_TCS=V". The old
  // value is taken to end at the next blank, so a value may not contain one.
  static const QString key = QStringLiteral("FI_TCS=");
  const QString value = FilterValue(bit);
  if (current.isEmpty()) return key + value;
  const int at = current.indexOf(key);
  if (at < 0) return current + QStringLiteral(" AND ") + key + value;
  const int valueStart = at + key.size();
  const int blank = current.indexOf(u' ', valueStart);
  return current.left(valueStart) + value + (blank < 0 ? QString() : current.mid(blank));
}

QString TDataModule_Selection::GroupFilterText(const QVariant& groupId) {
  return QStringLiteral("GR_ID=") + FilterValue(groupId);
}

// Applies a filter to both line tables. filterOf receives each table's own current text, since the
// two may differ, and returns the new one. The displayed table tries to stay on the same line.
void TDataModule_Selection::RefilterLines(const std::function<QString(const QString&)>& filterOf) {
  TMemTable* memT = MemT_Selection;
  if (memT->Active()) {
    postPending(memT);
    // Kept as an id so that Locate can tell whether the line passes the new filter; if it does
    // not, the first line shown becomes current.
    const QVariant lineId = memT->IsEmpty() ? QVariant() : memT->FieldByName(QStringLiteral("IS_ID"))->Value();
    {
      const TControlsDisabler controlsOff(memT);
      const TAutoCalcScope calcOff(memT);
      memT->SetFilter(filterOf(memT->Filter()));
      memT->SetFiltered(true);
      if (!lineId.isValid() || !memT->Locate(QStringLiteral("IS_ID"), lineId)) memT->First();
    }
    // Outside the block on purpose: calculated fields are switched on again by now, so one pass
    // brings them up to date for the lines that remain.
    memT->Refresh();
  }
  TMemTable* calc = kbmMemTable_Calc_Selection;
  if (calc->Active()) {
    calc->SetFilter(filterOf(calc->Filter()));
    calc->SetFiltered(true);
  }
}

void TDataModule_Selection::FilterByTechnology(int bit) {
  RefilterLines([bit](const QString& current) { return TechnologyFilterText(current, bit); });
}

// Unlike FilterByTechnology, which edits the existing filter, this replaces it entirely, so a
// technology condition is lost. Without a current grouping the filters stay as they are.
void TDataModule_Selection::FilterByCurrentGroup() {
  if (!IBQ_Groups->Active() || IBQ_Groups->IsEmpty()) return;
  const QVariant groupId = IBQ_Groups->FieldByName(QStringLiteral("GR_ID"))->Value();
  if (!groupId.isValid() || groupId.isNull()) return;
  const QString filter = GroupFilterText(groupId.toInt());
  RefilterLines([&filter](const QString&) { return filter; });
}

// The refresh waits until calculated fields are on again, as in RefilterLines. DropLineFilters
// runs even if the displayed table had no filter.
void TDataModule_Selection::ClearLineFilter() {
  TMemTable* memT = MemT_Selection;
  postPending(memT);
  if (!memT->Filter().isEmpty() || memT->Filtered()) {
    {
      const TControlsDisabler controlsOff(memT);
      const TAutoCalcScope calcOff(memT);
      memT->SetFiltered(false);
      memT->SetFilter(QString());
    }
    if (memT->Active()) {
      memT->Refresh();
      memT->First();
    }
  }
  DropLineFilters();
}

void TDataModule_Selection::DropLineFilters() { ClearSelectionFilters(); }

// ---- questions ----

bool TDataModule_Selection::HasLinesOfTechnology(int kind, int bit) {
  // Only kind 0 is answered; any other gives false. The count comes from the database, so neither
  // the page's filter nor an edit not yet stored affects it.
  if (kind != 0 || !IBQ_Selection->Active() || IBQ_Selection->IsEmpty()) return false;
  const TWaitScope wait;
  TSqlStatement st(QStringLiteral("SELECT COUNT(DISTINCT IUS.IS_ID) FROM INDOOR_UNIT_SELECTION IUS JOIN ROOM R ON "
                                  "R.RO_ID = IUS.RO_ID WHERE R.SE_ID = :SE_ID"));
  st.Bind(QStringLiteral("SE_ID"), IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->AsInteger());
  st.Append(TechnologyCondition(bit));
  return SelectUserValue(st).toInt() > 0;
}

// kind chooses the scope: 0 the whole selection, 1 the current line's room, 2 the same but
// calculated groupings only, 3 the current line, 4 the same if calculated, 5 whether at least one
// of the given or selected groupings is calculated. bit narrows kinds 0, 3 and 4 and is ignored by
// the others.
bool TDataModule_Selection::HasGroups(int kind, const TSelectedRows* selected, int groupId, int bit) {
  TMemTable* memT = MemT_Selection;
  const TWaitScope wait;
  const auto count = [](const TSqlStatement& st) { return SelectUserValue(st).toInt() > 0; };
  switch (kind) {
    case 0: {
      if (!IBQ_Selection->Active() || IBQ_Selection->IsEmpty()) return false;
      // The selection's rooms lead, not every project's lines (see IBQ_Groups).
      TSqlStatement st(QStringLiteral("SELECT COUNT(DISTINCT G.GR_ID) FROM GROUPS G JOIN INDOOR_UNIT_SELECTION IUS ON "
                                      "IUS.GR_ID = G.GR_ID JOIN ROOM R ON R.RO_ID + 0 = IUS.RO_ID WHERE R.SE_ID = :SE_ID"));
      // The "+ 0" in the join makes R.RO_ID an expression, which an index on that column cannot
      // serve; this keeps the optimizer from starting at the lines and looking up their rooms.
      st.Bind(QStringLiteral("SE_ID"), IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->AsInteger());
      return count(st.Append(TechnologyCondition(bit)));
    }
    case 1:
    case 2: {
      if (!memT->Active() || memT->IsEmpty()) return false;
      const int roomId = fieldInt(memT, "RO_ID");
      if (roomId <= 0) return false;
      return count(TSqlStatement(QStringLiteral("SELECT COUNT(DISTINCT G.GR_ID) FROM GROUPS G JOIN "
                                                "INDOOR_UNIT_SELECTION IUS ON IUS.GR_ID = G.GR_ID WHERE IUS.RO_ID = "
                                                ":RO_ID%1")
                                     .arg(kind == 2 ? QStringLiteral(" AND G.GR_CALCULATED = 1") : QString()))
                       .Bind(QStringLiteral("RO_ID"), roomId));
    }
    case 3:
    case 4: {
      if (!memT->Active() || memT->IsEmpty()) return false;
      const int lineId = fieldInt(memT, "IS_ID");
      if (lineId <= 0) return false;
      // COUNT(DISTINCT ...) ignores nulls, so a line that has no grouping counts 0 and the answer
      // is false.
      TSqlStatement st(
          kind == 3 ? QStringLiteral("SELECT COUNT(DISTINCT IUS.GR_ID) FROM INDOOR_UNIT_SELECTION IUS WHERE IUS.IS_ID = "
                                     ":IS_ID")
                    : QStringLiteral("SELECT COUNT(DISTINCT IUS.GR_ID) FROM INDOOR_UNIT_SELECTION IUS JOIN GROUPS G ON "
                                     "G.GR_ID = IUS.GR_ID WHERE IUS.IS_ID = :IS_ID AND G.GR_CALCULATED = 1"));
      st.Bind(QStringLiteral("IS_ID"), lineId);
      return count(st.Append(TechnologyCondition(bit)));
    }
    case 5: {
      QList<int> ids;
      if (groupId > 0) ids << groupId;
      for (const QVariant& v : selectedValues(selected, "GR_ID"))
        if (v.isValid() && !v.isNull()) ids << v.toInt();
      if (ids.isEmpty()) return false;
      TSqlStatement st;
      QStringList names;
      for (int i = 0; i < ids.size(); ++i) {
        names << QStringLiteral(":G%1").arg(i);
        st.Bind(QStringLiteral("G%1").arg(i), ids[i]);
      }
      // As only rows with the value 1 remain, the distinct count is 0 or 1: one calculated
      // grouping among the ids is enough. An id that occurs twice does no harm in the IN list.
      st.Text = QStringLiteral("SELECT COUNT(DISTINCT GR_CALCULATED) FROM GROUPS WHERE GR_ID IN (%1) AND GR_CALCULATED "
                               "= 1")
                    .arg(names.join(QStringLiteral(", ")));
      return count(st);
    }
    default:
      return false;
  }
}

void TDataModule_Selection::RefreshGroups() {
  const TControlsDisabler controlsOff(IBQ_Groups);
  if (!IBQ_Groups->Active()) {
    IBQ_Groups->Open();
    return;
  }
  // An open edit would be lost with Close. The grouping is found again by its id afterwards; if it
  // has gone, the cursor stays where Open put it.
  postPending(IBQ_Groups);
  const QVariant groupId = IBQ_Groups->IsEmpty() ? QVariant() : IBQ_Groups->FieldByName(QStringLiteral("GR_ID"))->Value();
  IBQ_Groups->Close();
  IBQ_Groups->Open();
  if (!IBQ_Groups->IsEmpty() && groupId.isValid()) IBQ_Groups->Locate(QStringLiteral("GR_ID"), groupId);
}

void TDataModule_Selection::RefreshGroupLookup() {
  const TControlsDisabler groupsOff(IBQ_Groups);
  const TControlsDisabler linesOff(MemT_Selection);
  // Reopened before the lines are refreshed, so that their look-ups read the new groupings and not
  // the former ones.
  IBQ_lkup_Groups->Close();
  IBQ_lkup_Groups->Open();
  if (MemT_Selection->Active()) MemT_Selection->Refresh();
}

// Can be called repeatedly: the query is reopened only if it is closed or holds another revision.
// Closing the line table in that case forces the load below, which would otherwise keep the former
// revision's lines. Without a selection the mode is 0.
void TDataModule_Selection::OpenRevisionSelection() {
  const int revisionId = SelectionServices().CurrentRevisionId();
  if (!IBQ_Selection->Active() || IBQ_Selection->ParamByName(QStringLiteral("RE_ID")).AsInteger() != revisionId) {
    IBQ_Selection->Close();
    IBQ_Selection->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(revisionId);
    IBQ_Selection->Open();
    MemT_Selection->Close();
  }
  if (!MemT_Selection->Active() || MemT_Selection->IsEmpty())
    LoadSelection(IBQ_Selection->IsEmpty() ? 0 : fieldInt(IBQ_Selection, "SE_MODE"));
}

// Answers for the grouping of the current line, within that line's room. It moves the cursors of
// IBQ_Room and IBQ_IU_Selection and leaves them there.
bool TDataModule_Selection::GroupHasControls() {
  TMemTable* memT = MemT_Selection;
  if (!IBQ_Room->Active() || !memT->Active() || memT->IsEmpty()) return false;
  if (!IBQ_Room->Locate(QStringLiteral("RO_ID"), fieldInt(memT, "RO_ID"))) return false;
  const QVariant groupId = memT->FieldByName(QStringLiteral("GR_ID"))->Value();
  if (!IBQ_IU_Selection->Active() || !groupId.isValid() || groupId.isNull()) return false;
  for (IBQ_IU_Selection->First(); !IBQ_IU_Selection->Eof(); IBQ_IU_Selection->Next()) {
    if (IBQ_IU_Selection->FieldByName(QStringLiteral("GR_ID"))->Value() != groupId) continue;
    // The first stored line of the grouping decides, because both returns end the walk. If it has
    // no IS_RCS_GROUP and an IS_SS_CODE of 0, the answer is false even if a second line has
    // controls.
    if (!IBQ_IU_Selection->FieldByName(QStringLiteral("IS_RCS_GROUP"))->IsNull()) return true;
    return fieldInt(IBQ_IU_Selection, "IS_SS_CODE") != 0;
  }
  return false;
}

// Concerns the current grouping only. One that is not calculated is pending whatever checkControls
// says; no grouping at all counts as not pending.
bool TDataModule_Selection::IsGroupPending(bool checkControls) {
  if (!IBQ_Groups->Active() || IBQ_Groups->IsEmpty()) return false;
  if (fieldInt(IBQ_Groups, "GR_CALCULATED") == 0) return true;
  return checkControls && !GroupHasControls();
}

// On true, IBQ_Groups stays on the unfinished grouping, so the caller can go on from there.
bool TDataModule_Selection::FindUnfinishedGroup() {
  if (!IBQ_Groups->Active()) return false;
  // A grouping has its controls when the first stored line of that grouping, in the room of the
  // line that restricting the lines to the grouping makes current, has them (GroupHasControls).
  // Both are read once for every grouping: restricting the lines grouping by grouping
  // recalculated every line's look-ups each time, which grew with the square of the project.
  TMemTable* memT = MemT_Selection;
  QHash<int, int> roomOfGroup;  // grouping -> room of its line that would be current
  if (memT->Active() && !memT->IsEmpty()) {
    postPending(memT);
    const TControlsDisabler linesOff(memT);
    const TBookmarkKeeper position(memT);
    const TFilterKeeper filter(memT);
    const TAutoCalcScope calcOff(memT);
    // Together with the calculation scope above, this lets the walk read its two stored fields
    // without recalculating each line it passes.
    const bool recalc = memT->RecalcOnFetch();
    memT->SetRecalcOnFetch(false);
    const auto restoreRecalc = qScopeGuard([memT, recalc] { memT->SetRecalcOnFetch(recalc); });
    // The current line stays current when its grouping is the first one walked.
    const int currentGroup = fieldInt(memT, "GR_ID"), currentRoom = fieldInt(memT, "RO_ID");
    IBQ_Groups->First();
    if (!IBQ_Groups->Eof() && currentGroup != 0 && fieldInt(IBQ_Groups, "GR_ID") == currentGroup)
      roomOfGroup.insert(currentGroup, currentRoom);
    // The filter goes off so that groupings hidden by the page get a room too. The first line met
    // gives the room, and an entry made above stays: if current grouping 7 was entered with room
    // 3, a line of it in room 1 changes nothing.
    memT->SetFiltered(false);
    for (memT->First(); !memT->Eof(); memT->Next()) {
      const int group = fieldInt(memT, "GR_ID");
      if (group != 0 && !roomOfGroup.contains(group)) roomOfGroup.insert(group, fieldInt(memT, "RO_ID"));
    }
  }
  // (room, grouping) -> whether the room's first stored line of the grouping has controls.
  QHash<QPair<int, int>, bool> controls;
  if (IBQ_Room->Active() && IBQ_IU_Selection->Active() && !roomOfGroup.isEmpty()) {
    TQ_User q;
    q.SetTransaction(DataModule_Main->IBTransaction_User);
    // The selection's rooms lead, not every project's lines (see IBQ_Groups).
    q.SQL().SetText(QStringLiteral("SELECT IUS.RO_ID, IUS.GR_ID, IUS.IS_RCS_GROUP, IUS.IS_SS_CODE FROM "
                                   "INDOOR_UNIT_SELECTION IUS JOIN ROOM R ON R.RO_ID + 0 = IUS.RO_ID WHERE R.SE_ID = "
                                   ":SE_ID AND IUS.GR_ID IS NOT NULL ORDER BY IUS.RO_ID, IUS.IS_ID"));
    q.ParamByName(QStringLiteral("SE_ID")).SetAsInteger(fieldInt(IBQ_Selection, "SE_ID"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      const QPair<int, int> key(fieldInt(&q, "RO_ID"), fieldInt(&q, "GR_ID"));
      // Records come by room and then by IS_ID, so the first one of a pair is the line that
      // decides, just as in GroupHasControls. Later ones may not overwrite it.
      if (controls.contains(key)) continue;
      controls.insert(key, !q.FieldByName(QStringLiteral("IS_RCS_GROUP"))->IsNull() || fieldInt(&q, "IS_SS_CODE") != 0);
    }
    q.Close();
  }

  const TControlsDisabler groupsOff(IBQ_Groups);
  TBookmarkKeeper position(IBQ_Groups);
  TProgressScope progress(Text("_Text_Group_Progress_Checking", "Checking the groupings…"), IBQ_Groups->RecordCount());
  int done = 0;
  for (IBQ_Groups->First(); !IBQ_Groups->Eof(); IBQ_Groups->Next()) {
    progress.Step(done++);
    // GR_CALCULATED comes first because it settles the matter without the controls.
    if (fieldInt(IBQ_Groups, "GR_CALCULATED") == 0) {
      position.Dismiss();
      return true;
    }
    const int group = fieldInt(IBQ_Groups, "GR_ID");
    const auto room = roomOfGroup.constFind(group);
    // A grouping with no line in memory has no room and counts as unfinished, and so does a pair
    // missing from controls. If the tables needed for the query were closed, the first grouping is
    // therefore reported even when it is calculated.
    if (room == roomOfGroup.constEnd() || !controls.value(qMakePair(*room, group), false)) {
      position.Dismiss();
      return true;
    }
  }
  return false;
}

void TDataModule_Selection::DeleteCurrentLine(QStringList* chGroups) {
  TMemTable* memT = MemT_Selection;
  if (!memT->Active() || memT->IsEmpty()) return;
  // Both the id and the CH-box group have to be read before Delete, after which another line is
  // current. chGroups gathers each group once over several calls and may be null if the caller has
  // no use for them.
  removeCalcLine(fieldInt(memT, "IS_ID"));
  const QString chGroup = fieldText(memT, "IS_CHBOX_GROUP");
  if (chGroups && !chGroup.isEmpty() && !chGroups->contains(chGroup)) chGroups->append(chGroup);
  memT->Delete();
}

TDataModule_Selection::TUnitTotals TDataModule_Selection::UnitTotals() {
  int count = 0;
  double horsePower = 0;
  // Both totals come from the calculation table, not the displayed one. In the return below,
  // adding 0.0 turns a negative zero into a plain one, so an empty sum cannot show a minus sign;
  // 12.5 is shown with two decimals.
  CountUnitsAndPower(count, horsePower, kbmMemTable_Calc_Selection, true);
  // The sum is of the units' horse powers on every product line (the packaged ones too): its unit
  // follows what is summed.
  return {QString::number(count), FormatFloat(QStringLiteral("#0.00"), horsePower + 0.0),
          Text("_HorsePowerUnit", "HP")};
}
