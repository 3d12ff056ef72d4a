/*
 * Sizes the pipes and branch kits of a refrigerant piping drawing and checks the drawing against
 * the limits of its outdoor unit. Catalogue tables are loaded once and shared, CopyDrawingItems
 * takes the items in, and RunCalculation measures path lengths and heights, marks main branches,
 * then walks the tree bottom up to fill Sections. BuildPipingControls compares the resulting
 * Measures with the limits, so it needs a finished run. Database writes are only noted during the
 * run, as RecapPending and ChargePending, and StoreRunWrites carries them out afterwards on the
 * interface thread.
 */
#include "drawings/core/uDrawing_Calculation.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uRefrigerant_Load_Calculation.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

namespace {
bool isKind(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }
bool isIndoor(int kind) { return kind == ikIndoorUnit || kind == ikVirtualIU; }
bool isBranchKit(int kind) { return kind == ikMultikit || kind == ikHeader; }

// Sizes are compared with the catalogue's inch sizes within 0.1 mm.
constexpr double kSizeTolerance = 0.1 + 1e-9;
// A size of 0 means none, so it matches no inch size. Within the tolerance 25.48 still counts as
// 25.4 (0.08 off), while 25.6 does not (0.2 off).
bool near(double size, double inch) { return size > 0 && std::fabs(size - inch) <= kSizeTolerance; }
// A size larger than another beyond that tolerance: 28.6 (the replacement of 1 1/8") is the
// tube of 28.58.
bool larger(double size, double than) { return size > than + kSizeTolerance; }

double number(const QString& text) { return StrToFloatDotComma(text.trimmed(), true); }

// Reference values are read as text and converted safely: empty or malformed counts as 0.
double num(TDataSet* ds, const char* name) {
  TField* f = ds->FindField(QString::fromLatin1(name));
  return !f || f->IsNull() ? 0 : number(f->AsString());
}
QString txt(TDataSet* ds, const char* name) {
  TField* f = ds->FindField(QString::fromLatin1(name));
  return !f || f->IsNull() ? QString() : f->AsString();
}

// Technology categories for which RunCalculation marks main branches and sets the two branch
// restrictions. This list is separate from IsKvrtCategory, which decides how indoor units count as
// successors and how branch starts are recognised, so a change to one does not carry over to the
// other.
const QStringList& kvrtMainBranchCodes() {
  static const QStringList c = {"VRF2PKVRT", "VRF3PKVRT", "VRF3PKVRTH"};
  return c;
}
// Categories for which ApplyInchReplacement raises PipeNotAvailable[0] and [1] when a section
// still has a 25.4 or 38.1 mm size.
const QStringList& inchFlagCodes() {
  static const QStringList c = {"VRF2PKVL",   "VRF3PKDM", "VRF2PKVRT", "VRF3PKVRT",
                                "VRF2PKVRTH", "VRF3PKVRTH", "KELDA_VRF", "WMB_VRF"};
  return c;
}
// Categories in which an indoor unit of 4, 5 or 6 horse power gets a 15.88 mm gas pipe from
// CalcBranch, whatever gas size the catalogue gives for the unit.
const QStringList& fiveEighthGasCodes() {
  static const QStringList c = {"VRF2PKVL",   "VRF3PKDM", "VRF2PKVRT", "VRF3PKVRT", "VRF2PKVRTH", "VRF3PKVRTH",
                                "XOJ",        "OXK",      "WMB",       "KELDA",     "KELDA_VRF",  "WMB_VRF"};
  return c;
}
bool isSixHpBox(const QString& code) { return code == QLatin1String("XB-6.0R1") || code == QLatin1String("XB-6.0R2"); }
bool isTenHpBox(const QString& code) { return code == QLatin1String("XB-10.0R1") || code == QLatin1String("XB-10.0R2"); }

// The capacity of a kit code as an integer; false when it has none ("RZ" 56 counts as 4).
bool kitCapacity(const QString& code, int& capacity, QString& rest) {
  QString prefix, cap;
  SplitModelCode(code, prefix, cap, rest);
  if (prefix == QLatin1String("RZ") && cap == QLatin1String("56")) cap = QStringLiteral("04");
  bool ok = false;
  // A capacity that is no whole number, such as "1.5", leaves ok false; CapKitsToFirstMultikit
  // then keeps the kit code and caps only the sizes.
  capacity = cap.toInt(&ok);
  return ok;
}

// The outdoor-unit columns the piping rules compare with.
const QStringList& outdoorLimitColumns() {
  // The list serves twice: it is joined into the OUTDOOR_UNIT query and its entries are the keys
  // of TCalcOutdoorUnit::Limits. A name added here must therefore be a column of that table, and a
  // limit that is looked up by name has to be in this list to be read at all.
  static const QStringList c = {
      "OU_MAX_LEN_BTW_OU_AND_FAR_MK",    "OU_MAX_LEN_BTW_OU_AND_FAR_IU",  "OU_MAX_LEN_FROM_OU_TO_ALL_IU",
      "OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU", "OU_MAX_LEN_BTW_FIRST_MKIT_N_IU", "OU_MAX_LEN_BTW_MKIT_AND_IU",
      "OU_MAX_LEN_BTW_IU_SAME_CHBOX",    "OU_MAX_LEN_BTW_IU_TWIN",        "OU_MAX_LEN_BTW_IU_TRIPLE",
      "OU_MAX_LEN_BTW_IU_QUAD",          "OU_MAX_HEIGHT_BTW_OU_AND_IU",   "OU_MAX_HEIGHT_BTW_OU_UNDER_IU",
      "OU_MAX_HEIGHT_BTW_EACH_IU",       "OU_MAX_HEIGHT_BTW_MK_AND_IU",   "OU_MAX_HEIGHT_BTW_IU_SAME_CHBOX",
      "OU_MAX_LEN_BTW_MKIT_AND_IU_2HP"};
  return c;
}

void openReference(TQ_Reference& q, const QString& sql) {
  q.SQL().SetText(sql);
  q.Open();
}
}  // namespace

// ---------------------------------------------------------------- items and reference data

QList<TCalculationItem> ReadCalculationItems(TDataSet* t) {
  QList<TCalculationItem> list;
  // A missing or closed table gives an empty list, so the dataset overloads that go through this
  // function see a drawing without items instead of failing.
  if (!t || !t->Active()) return list;
  auto f = [t](const char* name) { return t->FindField(QString::fromLatin1(name)); };
  auto integer = [&](const char* name) {
    TField* x = f(name);
    return x && !x->IsNull() ? x->AsInteger() : 0;
  };
  auto real = [&](const char* name) {
    TField* x = f(name);
    return x && !x->IsNull() ? x->AsFloat() : 0.0;
  };
  auto text = [&](const char* name) {
    TField* x = f(name);
    return x && !x->IsNull() ? x->AsString() : QString();
  };
  // Every row counts, whatever filter the table has for its own use.
  TControlsDisabler quiet(t);
  // The three guards are destroyed in reverse order of declaration: the bookmark keeper goes
  // first, while the filter is still off, then the filter keeper, and the controls come last. Keep
  // this order when adding another guard.
  TFilterKeeper filter(t);
  TBookmarkKeeper keep(t);
  if (t->Filtered()) t->SetFiltered(false);
  for (t->First(); !t->Eof(); t->Next()) {
    TCalculationItem i;
    i.Id = integer("DI_ID");
    i.Parent = integer("DI_PARENT");
    i.Kind = integer("DI_TYPE");
    i.Target = integer("DI_TARGET");
    i.Code = text("DI_CODE");
    i.PipingLength = real("DI_PIPING_LENGTH");
    i.PipingHeight = real("DI_PIPING_HEIGHT");
    i.Datas3 = text("DI_DATAS3");
    i.Info = text("DI_INFO");
    i.InfoVisible = integer("DI_INFO_VISIBLE");
    i.LineId = integer("IS_ID");
    i.X = integer("DI_X");
    i.DrawingId = integer("DR_ID");
    i.Multikit = integer("DI_MULTIKIT");
    i.LiquidSize = text("DI_LIQUID_PIPE_SIZE");
    i.GasLpSize = text("DI_LP_GAZ_PIPE_SIZE");
    i.GasHpSize = text("DI_HP_GAZ_PIPE_SIZE");
    list << i;
  }
  return list;
}

namespace {
// Reads the catalogue tables into plain structures so that the calculation itself needs no query.
// Each query lives in its own block and is gone before the next opens. Several of the ORDER BY
// clauses are part of the logic: later code takes the first row that fits, or the first and last
// rows as the extremes.
std::shared_ptr<const TCalculationReference> readCalculationReference() {
  auto r = std::make_shared<TCalculationReference>();
  {
    TQ_Reference q;
    openReference(q, QStringLiteral(
                         "SELECT IU.IU_CODE, IU.IU_NOMINAL_HORSE_POWER, IU.IU_HEAT_EXCHANGER, "
                         "IU.IU_LIQUID_PIPE_SIZE_RULE, IU.IU_LIQUID_PIPE_SIZE_RULE_MM, IU.IU_LIQUID_PIPE_SIZE_MM, "
                         "IU.IU_GAZ_PIPE_SIZE_MM FROM INDOOR_UNIT IU JOIN INDOOR_UNIT_TYPE IT ON IT.IT_CODE = IU.IT_CODE "
                         "ORDER BY IT.IT_SORT_ORDER, IU.IU_NOMINAL_HORSE_POWER, IU.IU_CODE"));
    for (q.First(); !q.Eof(); q.Next()) {
      TCalcIndoorUnit u;
      u.HorsePower = num(&q, "IU_NOMINAL_HORSE_POWER");
      u.HeatExchanger = num(&q, "IU_HEAT_EXCHANGER") != 0;
      u.LiquidRuleLength = num(&q, "IU_LIQUID_PIPE_SIZE_RULE");
      u.LiquidRuleMm = num(&q, "IU_LIQUID_PIPE_SIZE_RULE_MM");
      u.LiquidMm = num(&q, "IU_LIQUID_PIPE_SIZE_MM");
      u.GasMm = num(&q, "IU_GAZ_PIPE_SIZE_MM");
      const QString code = txt(&q, "IU_CODE");
      // The first row of a code wins, so with duplicates the sort by type order, then horse power,
      // decides which unit is used.
      if (!r->IndoorUnits.contains(code)) r->IndoorUnits.insert(code, u);
    }
  }
  {
    TQ_Reference q;
    openReference(q, QStringLiteral(
                         "SELECT OU.OU_CODE, OU.TC_CODE, OU.MK_CODE, OU.OU_LIQUID_PIPE_SIZE_MM, OU.OU_GAZ_PIPE_SIZE_LP_MM, "
                         "OU.OU_GAZ_PIPE_SIZE_HP_MM, OU.OU_BAL_RULE_FIRST_MK_IU_LEN, OU.OU_BAL_RULE_RATIO, "
                         "OU.OU_BAL_RULE_MAX_NB_BRANCH, %1 FROM OUTDOOR_UNIT OU "
                         "JOIN TECHNOLOGY_CATEGORY TC ON TC.TC_CODE = OU.TC_CODE WHERE OU.OU_MODULE IS NULL "
                         "ORDER BY TC.TC_SORT_ORDER, OU.OU_NOMINAL_HORSE_POWER, OU.OU_DEPTH, OU.OU_CODE")
                         .arg(QStringLiteral("OU.") + outdoorLimitColumns().join(QStringLiteral(", OU."))));
    for (q.First(); !q.Eof(); q.Next()) {
      TCalcOutdoorUnit u;
      u.Technology = txt(&q, "TC_CODE");
      u.KitCode = txt(&q, "MK_CODE");
      u.LiquidMm = num(&q, "OU_LIQUID_PIPE_SIZE_MM");
      u.GasLpMm = num(&q, "OU_GAZ_PIPE_SIZE_LP_MM");
      u.GasHpMm = num(&q, "OU_GAZ_PIPE_SIZE_HP_MM");
      u.BalanceFirstLength = txt(&q, "OU_BAL_RULE_FIRST_MK_IU_LEN");
      u.BalanceRatio = txt(&q, "OU_BAL_RULE_RATIO");
      u.BalanceMaxBranches = txt(&q, "OU_BAL_RULE_MAX_NB_BRANCH");
      for (const QString& column : outdoorLimitColumns()) u.Limits.insert(column, txt(&q, column.toLatin1().constData()));
      const QString code = txt(&q, "OU_CODE");
      // As with the indoor units, the first row of a code is kept; here the technology category's
      // sort order comes first in deciding between duplicates.
      if (!r->OutdoorUnits.contains(code)) r->OutdoorUnits.insert(code, u);
    }
  }
  {
    TQ_Reference q;
    openReference(q, QStringLiteral("SELECT CH_CODE, MK_CODE, CH_LIQUID_SIZE_FROM_OU_MM, CH_GAZ_SIZE_LP_FROM_OU_MM, "
                                    "CH_GAZ_SIZE_HP_FROM_OU_MM, CH_LIQUID_PIPE_SIZE_TO_IU_MM, CH_GAZ_PIPE_SIZE_LP_TO_IU_MM "
                                    "FROM CHBOX ORDER BY CH_CODE"));
    for (q.First(); !q.Eof(); q.Next()) {
      TCalcChBox b;
      b.KitCode = txt(&q, "MK_CODE");
      b.LiquidFromOutdoor = txt(&q, "CH_LIQUID_SIZE_FROM_OU_MM").trimmed();
      b.GasLpFromOutdoor = num(&q, "CH_GAZ_SIZE_LP_FROM_OU_MM");
      b.GasHpFromOutdoor = num(&q, "CH_GAZ_SIZE_HP_FROM_OU_MM");
      b.LiquidToIndoor = num(&q, "CH_LIQUID_PIPE_SIZE_TO_IU_MM");
      b.GasLpToIndoor = num(&q, "CH_GAZ_PIPE_SIZE_LP_TO_IU_MM");
      r->ChBoxes.insert(txt(&q, "CH_CODE"), b);
    }
  }
  {
    // Header rows only of kits that are not collectors, as the sizing has always read them.
    TQ_Reference q;
    openReference(q, QStringLiteral(
                         "SELECT MD.MD_HEADER, MD.OU_CODE, MD.CH_CODE, MD.MD_NB_PIPES, MD.MK_CODE, MD.MD_FIRST_MULTIKIT, "
                         "MD.MD_IU_HORSE_POWER_BREAK, MD.MD_LIQUID_PIPE_DIAMETER_MM, MD.MD_GAZ_PIPE_DIAMETER_MM, "
                         "MD.MD_GAZ_HP_PIPE_DIAMETER_MM, MD.MD_POLYGON FROM SECTION_AND_MULTIKIT_DIAMETER MD "
                         "JOIN MULTIKIT MK ON MK.MK_CODE = MD.MK_CODE "
                         "WHERE MD.MD_HEADER = 0 OR MK.MK_COLLECTOR = 0 ORDER BY MD.MD_IU_HORSE_POWER_BREAK"));
    // The rows arrive by rising horse-power break. CalcBranch and SelectMultikitAndDiameters scan
    // them in that order and stop at the first that fits, which makes it the one with the smallest
    // sufficient break. Another order would pick oversized pipes.
    for (q.First(); !q.Eof(); q.Next()) {
      TSectionDiameterRow s;
      s.Header = num(&q, "MD_HEADER") == 1;
      s.OutdoorUnit = txt(&q, "OU_CODE");
      s.ChBox = txt(&q, "CH_CODE");
      s.Pipes = static_cast<int>(num(&q, "MD_NB_PIPES"));
      s.KitCode = txt(&q, "MK_CODE");
      s.FirstMultikit = static_cast<int>(num(&q, "MD_FIRST_MULTIKIT"));
      s.Break = num(&q, "MD_IU_HORSE_POWER_BREAK");
      s.Liquid = num(&q, "MD_LIQUID_PIPE_DIAMETER_MM");
      s.Gas = num(&q, "MD_GAZ_PIPE_DIAMETER_MM");
      // An empty high-pressure size has to be told from a size of 0, since both read as 0 through
      // num. When it is empty, SelectMultikitAndDiameters leaves the high-pressure pipe out of its
      // comparison with the sections below.
      s.HasGasHp = !txt(&q, "MD_GAZ_HP_PIPE_DIAMETER_MM").trimmed().isEmpty();
      s.GasHp = num(&q, "MD_GAZ_HP_PIPE_DIAMETER_MM");
      s.Polygon = txt(&q, "MD_POLYGON");
      r->Sections << s;
    }
  }
  {
    TQ_Reference q;
    openReference(q, QStringLiteral("SELECT OU_CODE, MP_CASE, MP_NUMBER_OF_CHBOX, MP_MAX_HEIGHT_BETWEEN_CHBOX "
                                    "FROM MAX_PIPE_HEIGHT_CHBOX ORDER BY OU_CODE, MP_CASE, MP_NUMBER_OF_CHBOX"));
    for (q.First(); !q.Eof(); q.Next())
      r->ChBoxHeights << TChBoxHeightRow{txt(&q, "OU_CODE"), static_cast<int>(num(&q, "MP_CASE")),
                                         static_cast<int>(num(&q, "MP_NUMBER_OF_CHBOX")),
                                         num(&q, "MP_MAX_HEIGHT_BETWEEN_CHBOX")};
  }
  {
    TQ_Reference q;
    openReference(q, QStringLiteral("SELECT LT_CODE, LT_REFERENCE, LT_REF_STATE, LT_COLLECTOR, LT_INLET_DIAMETER_MM, "
                                    "LT_OUTLET_DIAMETER_MM FROM LOKTUBE "
                                    "ORDER BY LT_INLET_DIAMETER_MM, LT_OUTLET_DIAMETER_MM"));
    // Rising inlet, then outlet: BuildLokringRecap takes the first tube as the smallest and the
    // last as the largest, and its header search moves forward only. The braces fill TLoktubeRow
    // by position, so they must follow the order of its fields.
    for (q.First(); !q.Eof(); q.Next())
      r->Loktubes << TLoktubeRow{txt(&q, "LT_CODE"),
                                 txt(&q, "LT_REFERENCE"),
                                 static_cast<int>(num(&q, "LT_REF_STATE")),
                                 static_cast<int>(num(&q, "LT_COLLECTOR")),
                                 num(&q, "LT_INLET_DIAMETER_MM"),
                                 num(&q, "LT_OUTLET_DIAMETER_MM")};
  }
  {
    TQ_Reference q;
    openReference(q, QStringLiteral("SELECT LC_CODE, LC_REFERENCE, LC_REF_STATE, LC_FLARE, LC_WITHOUT_LOKRING, "
                                    "LC_STOPPER, LC_INLET_DIAMETER_MM, LC_OUTLET_DIAMETER_MM FROM LOKRING_CONNECTOR "
                                    "ORDER BY LC_INLET_DIAMETER_MM, LC_OUTLET_DIAMETER_MM"));
    for (q.First(); !q.Eof(); q.Next())
      r->Connectors << TConnectorRow{txt(&q, "LC_CODE"),
                                     txt(&q, "LC_REFERENCE"),
                                     static_cast<int>(num(&q, "LC_REF_STATE")),
                                     static_cast<int>(num(&q, "LC_FLARE")),
                                     static_cast<int>(num(&q, "LC_WITHOUT_LOKRING")),
                                     static_cast<int>(num(&q, "LC_STOPPER")),
                                     num(&q, "LC_INLET_DIAMETER_MM"),
                                     num(&q, "LC_OUTLET_DIAMETER_MM")};
  }
  return r;
}

// The tables as read from the catalogue's connection; the catalogue does not change while the
// program runs, so they are kept until that connection closes (read on the interface thread).
struct TReferenceCache {
  // Kept to recognise the connection the tables came from, not to own it. The close listener sets
  // it back to null, so it does not outlive the open connection.
  TIBDatabase* Database = nullptr;
  std::shared_ptr<const TCalculationReference> Tables;
};
TReferenceCache& referenceCache() {
  static TReferenceCache cache;
  return cache;
}
}  // namespace

// Returns the cached tables when they came from the same, still connected database, and reads them
// anew otherwise. Tables read without a connected main database are returned but not kept, so the
// next call reads again. The result is shared: a caller that holds it keeps its tables even after
// the cache has been emptied.
std::shared_ptr<const TCalculationReference> LoadCalculationReference() {
  TIBDatabase* db = DataModule_Main ? DataModule_Main->IBDatabase_Reference : nullptr;
  TReferenceCache& cache = referenceCache();
  if (db && db == cache.Database && cache.Tables && db->Connected()) return cache.Tables;
  auto tables = readCalculationReference();
  if (db && db->Connected()) {
    // The cache's address is the listener's key. The listener on the former database has to go
    // first, otherwise closing that database later would empty a cache that by then belongs to
    // another one.
    if (cache.Database) cache.Database->RemoveCloseListener(&cache);
    cache.Database = db;
    cache.Tables = tables;
    db->AddCloseListener(&cache, [](bool) {
      TReferenceCache& c = referenceCache();
      c.Database = nullptr;
      c.Tables.reset();
    });
  }
  return tables;
}

// ---------------------------------------------------------------- the item tree

void TDrawing_Calculation::index() {
  // Rebuilds both lookups; their values are positions in items_, so any reordering, insertion or
  // removal there requires a new call. Of items with the same Id the first is the one found by
  // item(). An item that names itself as parent is left out of children_, which keeps it from
  // being its own child.
  byId_.clear();
  children_.clear();
  for (int i = 0; i < items_.size(); ++i) {
    if (!byId_.contains(items_[i].Id)) byId_.insert(items_[i].Id, i);
    if (items_[i].Parent != items_[i].Id) children_.insert(items_[i].Parent, i);
  }
}

const TCalculationItem* TDrawing_Calculation::item(int id) const {
  auto it = byId_.constFind(id);
  return it == byId_.cend() ? nullptr : &items_[*it];
}

QList<int> TDrawing_Calculation::childrenOf(int id) const {
  QList<int> list = children_.values(id);
  // QMultiHash does not return values in the order they were inserted. Sorting the positions
  // restores the table order, on which the walk, the order of Sections and the first branch found
  // depend.
  std::sort(list.begin(), list.end());
  return list;
}

// Counts the nearest branch kits below an item without looking beyond them. The return value and
// keys can differ: in a KVRT category indoor units are added to keys but not counted, so a kit
// with one kit and one indoor unit below returns 1 and lists 2 keys. The child map is built from
// the list passed in, so it works on any list, not just items_.
int TDrawing_Calculation::CountBranchSuccessors(const QList<TCalculationItem>& items, int itemId,
                                                 QStringList* keys) const {
  QMultiHash<int, int> children;
  for (int i = 0; i < items.size(); ++i) children.insert(items[i].Parent, i);
  const bool kvrt = IsKvrtCategory(TechnologyCategory);
  int count = 0;
  QSet<int> seen{itemId};
  // Depth first in the items' order: a pipe or a change-over box is walked through in place.
  std::function<void(int)> walk = [&](int id) {
    QList<int> below = children.values(id);
    std::sort(below.begin(), below.end());
    for (int i : below) {
      const TCalculationItem& c = items[i];
      if (seen.contains(c.Id)) continue;  // a damaged tree ends here
      seen.insert(c.Id);
      if (isBranchKit(c.Kind)) {
        ++count;
        if (keys) keys->append(QString::number(c.Id));
      } else if (c.Kind == ikPipe || c.Kind == ikChBox) {
        walk(c.Id);
      } else if (kvrt && isIndoor(c.Kind) && keys) {
        keys->append(QString::number(c.Id));
      }
    }
  };
  walk(itemId);
  return count;
}

int TDrawing_Calculation::CountBranchSuccessors(TDataSet* items, int itemId, QStringList* keys) const {
  return CountBranchSuccessors(ReadCalculationItems(items), itemId, keys);
}

bool TDrawing_Calculation::IsJunction(TDataSet* items, int itemId) const {
  return IsJunction(ReadCalculationItems(items), itemId);
}

// Only multikits are examined; headers do not count as junctions here. IsJunction gets the whole
// list for each multikit, so the cost grows faster than the number of items.
int TDrawing_Calculation::CountJunctions(const QList<TCalculationItem>& items) const {
  int count = 0;
  for (const TCalculationItem& r : items)
    if (r.Kind == ikMultikit && IsJunction(items, r.Id)) ++count;
  return count;
}

int TDrawing_Calculation::CountJunctions(TDataSet* items) const { return CountJunctions(ReadCalculationItems(items)); }

// Refuses as soon as the limit is reached: with a limit of 8, a drawing of 7 junctions passes and
// one of 8 is refused with a message. This suits a check made before a junction is added.
bool TDrawing_Calculation::CheckJunctionLimit(TDataSet* items, int limit) const {
  // Without items there is no junction to refuse, whatever the limit.
  if (!items || !items->Active() || CountJunctions(items) < limit) return true;
  CoreServices().ShowError(DrawingText("_MsgErr1009", "Junction refused. The maximum number of junction is reached.") +
                           QStringLiteral(" (") + QString::number(limit) + QLatin1Char(')'));
  return false;
}

// Accepts a drawing that is exactly at its maximum: with 8 allowed, 8 junctions pass and 9 are
// refused. This is the difference from CheckJunctionLimit, which shows the same message but
// refuses at 8.
bool TDrawing_Calculation::CheckJunctionCount(TDataSet* items, int maximum) const {
  if (!items || !items->Active() || CountJunctions(items) <= maximum) return true;
  CoreServices().ShowError(DrawingText("_MsgErr1009", "Junction refused. The maximum number of junction is reached.") +
                           QStringLiteral(" (") + QString::number(maximum) + QLatin1Char(')'));
  return false;
}

// Reads the lines by IS_ID for BuildBranchTable, which matches them with an item's LineId. Unlike
// ReadCalculationItems it leaves the table's filter on, so filtered rows are missing from the
// result. Without an IS_ID column the result is empty, and if an IS_ID occurs twice the later row
// replaces the earlier.
QHash<int, TBranchLine> ReadBranchLines(TDataSet* t) {
  QHash<int, TBranchLine> lines;
  if (!t || !t->Active()) return lines;
  TBookmarkKeeper keep(t);
  TField* id = t->FindField(QStringLiteral("IS_ID"));
  if (!id) return lines;
  auto field = [t](const char* name) { return t->FindField(QString::fromLatin1(name)); };
  // A missing or empty group becomes -1, which keeps it apart from a real group 0.
  auto orMinusOne = [](TField* f) { return !f || f->IsNull() ? -1 : f->AsInteger(); };
  for (t->First(); !t->Eof(); t->Next()) {
    TBranchLine l;
    l.ChBoxGroup = orMinusOne(field("IS_CHBOX_GROUP"));
    l.RcsGroup = orMinusOne(field("IS_RCS_GROUP"));
    TField* rc = field("IS_RC_CODE");
    // A line without an IS_RC_CODE counts as master (1); one that names a code does not (0).
    l.RcsMaster = !rc || rc->IsNull() ? 1 : 0;
    TField* ss = field("IS_SS_CODE");
    bool ok = false;
    l.UseCcs = ss && !ss->IsNull() && ss->AsString().trimmed().toInt(&ok) == 1 && ok;
    TField* type = field("IS_IU_TYPE");
    l.IuType = type && !type->IsNull() ? type->AsString() : QString();
    lines.insert(id->AsInteger(), l);
  }
  return lines;
}

namespace {
// A Boolean text: "true" or "false" in any case, or a number (true unless 0); else false.
bool booleanText(const QString& text) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double n = t.toDouble(&ok);
  return ok && n != 0;
}

void readLayoutTags(const QString& datas3, TBranchRow& r) {
  // A damaged index reads as 0, as every other damaged entry of the text does.
  bool ok = false;
  const int index = GetTaggedValue(datas3, QStringLiteral("#INDEX")).trimmed().toInt(&ok);
  r.Index = ok ? index : 0;
  r.TagX = number(GetTaggedValue(datas3, QStringLiteral("#X")));
  r.TagY = number(GetTaggedValue(datas3, QStringLiteral("#Y")));
  r.CommentX = number(GetTaggedValue(datas3, QStringLiteral("#X_COMMENT")));
  r.CommentY = number(GetTaggedValue(datas3, QStringLiteral("#Y_COMMENT")));
  r.CommentShow = booleanText(GetTaggedValue(datas3, QStringLiteral("#SHOWCOMMENT")));
  r.Comment = GetTaggedValue(datas3, QStringLiteral("#COMMENT"));
}
}  // namespace

QList<TBranchRow> TDrawing_Calculation::CreateBranchTable(qsizetype items) {
  QList<TBranchRow> rows;
  rows.reserve(items);
  return rows;
}

// Flattens the tree into rows with accumulated length and height, the position along the path and
// a branch number. It starts at the first outdoor unit, or at the first indoor unit when no
// outdoor unit code is set, and returns no rows when that start is missing. Excluded stoppers end
// their path, while excluded multikits are still walked through and only lose their row.
QList<TBranchRow> TDrawing_Calculation::BuildBranchTable(const QList<TCalculationItem>& items, bool excludeStoppers,
                                                         bool excludeMultikits,
                                                         const QHash<int, TBranchLine>* lines) const {
  QList<TBranchRow> rows = CreateBranchTable(items.size());
  int start = -1;
  const int startKind = OutdoorUnitCode.isEmpty() ? ikIndoorUnit : ikOutdoorUnit;
  for (int i = 0; i < items.size() && start < 0; ++i)
    if (items[i].Kind == startKind) start = i;
  if (start < 0) return rows;
  QHash<int, int> byId;
  for (int i = 0; i < items.size(); ++i)
    if (!byId.contains(items[i].Id)) byId.insert(items[i].Id, i);
  const bool kvrt = IsKvrtCategory(TechnologyCategory);
  QSet<int> withRow, visited;
  auto firstChild = [&](int id) {
    // The first child in table order; an item that names itself as parent is skipped. It returns
    // -1 at the end of a pipe run, which ends the search below.
    for (int i = 0; i < items.size(); ++i)
      if (items[i].Parent == id && items[i].Id != id) return i;
    return -1;
  };
  std::function<void(int, int, double, double, int, int)> add = [&](int index, int kind, double height,
                                                                     double length, int pos, int branch) {
    const TCalculationItem& it = items[index];
    if (visited.contains(it.Id)) return;  // a damaged tree ends here
    visited.insert(it.Id);
    const double cumLength = it.PipingLength + length;
    const double cumHeight = it.PipingHeight + height;
    bool branchStart = false;
    // In a KVRT category a branch starts where MarkMainBranches has set InfoVisible, so within a
    // run the marking has to come before this table is built. In the others it starts at a
    // multikit with exactly two branch kits as nearest successors.
    if (kind == ikMultikit) branchStart = kvrt ? it.InfoVisible == 1 : CountBranchSuccessors(items, it.Id) == 2;
    const bool keep = isKind(kind, {ikChBox, ikOutdoorUnit, ikIndoorUnit, ikVirtualIU}) ||
                      (kind == ikMultikit && !excludeMultikits) || (kind == ikStopper && !excludeStoppers);
    if (keep) {
      TBranchRow r;
      r.Id = it.Id;
      r.Kind = kind;
      r.Target = it.Target;
      r.SortOrder = kind == ikOutdoorUnit ? 1 : kind == ikChBox ? 2 : isIndoor(kind) ? 3 : kind == ikMultikit ? 4 : 0;
      r.X = it.X;
      r.Branch = branch;
      r.BranchPos = pos;
      // Holds the position itself where a branch starts and -1 elsewhere. RunCalculation tests for
      // a value above 0.
      r.BranchStart = branchStart ? pos : -1;
      r.Length = cumLength;
      r.Height = cumHeight;
      readLayoutTags(it.Datas3, r);
      if (lines && (kind == ikChBox || isIndoor(kind))) {
        const auto line = lines->constFind(it.LineId);
        if (line != lines->cend()) {
          r.HasLine = true;
          r.Line = *line;
        }
      }
      rows << r;
      withRow.insert(it.Id);
    }
    int childBranch = branch;
    int lastPos = pos;
    for (int i = 0; i < items.size(); ++i) {
      const TCalculationItem& c = items[i];
      if (c.Parent == it.Id && c.Id != it.Id) {
        int reached = i;
        QSet<int> pipes;
        // Follows a run of pipe pieces down to the first item that is something else, taking the
        // first child of each piece. The set of visited pipes ends the loop when damaged pipes
        // refer to each other.
        while (items[reached].Kind == ikPipe && !pipes.contains(items[reached].Id)) {
          pipes.insert(items[reached].Id);
          const int next = firstChild(items[reached].Id);
          if (next < 0) break;
          reached = next;
        }
        const int k = items[reached].Kind;
        if (isKind(k, {ikMultikit, ikHeader, ikChBox, ikIndoorUnit, ikVirtualIU}) ||
            (k == ikStopper && !excludeStoppers)) {
          // Each path below a branch start gets its own number: from a start in branch 0 the first
          // child path becomes branch 1 and the second branch 2. Below other items the path keeps
          // its parent's number.
          if (branchStart) ++childBranch;
          add(reached, k, cumHeight, cumLength, pos + 1, childBranch);
          lastPos = pos + 1;
        }
      } else if (c.Parent == 0 && c.Kind == ikIndoorUnit && !withRow.contains(c.Id)) {
        add(i, ikIndoorUnit, cumHeight, cumLength, lastPos, childBranch);
      }
    }
  };
  add(start, items[start].Kind, 0, 0, 0, 0);
  return rows;
}

QList<TBranchRow> TDrawing_Calculation::BuildBranchTable(TDataSet* items, bool excludeStoppers, bool excludeMultikits,
                                                         TDataSet* lines) const {
  const QHash<int, TBranchLine> byLine = ReadBranchLines(lines);
  return BuildBranchTable(ReadCalculationItems(items), excludeStoppers, excludeMultikits, lines ? &byLine : nullptr);
}

// ---------------------------------------------------------------- a run

void TDrawing_Calculation::CopyDrawingItems(QList<TCalculationItem> items) {
  items_ = std::move(items);
  index();
  mainBranchText_ = DrawingText("_Main_Branch_Info", "Total piping length : %gm");
}

// Null when no reference tables are set or the code is not in them. RunCalculation then leaves the
// previous results as they are, and BuildPipingControls works with limits of 0.
const TCalcOutdoorUnit* TDrawing_Calculation::outdoorUnit() const {
  if (!reference_) return nullptr;
  auto it = reference_->OutdoorUnits.constFind(OutdoorUnitCode);
  return it == reference_->OutdoorUnits.cend() ? nullptr : &*it;
}

const TSectionRow* TDrawing_Calculation::SectionOf(int itemId) const {
  for (const TSectionRow& r : Sections)
    if (r.Id == itemId) return &r;
  return nullptr;
}

void TDrawing_Calculation::TakeResults(const TDrawing_Calculation& run) {
  // The inputs, the reference tables and the editor's two flags stay this engine's own: a load
  // may have changed them while the run went on.
  TDrawing_Calculation own = *this;
  *this = run;
  // The assignment above has overwritten every member, so each input to be kept is copied back
  // from the saved copy. A new input needs a line here, or taking over a run would replace it with
  // the value the run started with.
  OutdoorUnitCode = own.OutdoorUnitCode;
  TechnologyCategory = own.TechnologyCategory;
  UsesChBox = own.UsesChBox;
  UseHeaders = own.UseHeaders;
  PressFitted = own.PressFitted;
  OutdoorFlare = own.OutdoorFlare;
  IndoorFlare = own.IndoorFlare;
  ReplaceInch = own.ReplaceInch;
  ConnectorType = own.ConnectorType;
  WarnMultikitsBeforeBranch = own.WarnMultikitsBeforeBranch;
  WarnBranchCount = own.WarnBranchCount;
  reference_ = own.reference_;
}

// Needs the items from CopyDrawingItems and the reference tables. The order of the numbered steps
// matters: the measures come before the branch restrictions and the sizing that use them, the main
// branch marks before the branch table, and the sizing before the balancing ratio, which reads
// Sections.
void TDrawing_Calculation::RunCalculation(bool constantDiameter, bool withRefrigerantCharge) {
  // 1. The outdoor unit; without it nothing of the previous run changes.
  const TCalcOutdoorUnit* ou = outdoorUnit();
  if (!ou) return;

  // 2. Reset.
  LengthsNotFilled = true;
  for (bool& f : PipeNotAvailable) f = false;
  UnitsNotOnDrawing = BranchRestriction1 = BranchRestriction2 = ChargeAboveMaximum = false;
  UseReducer = false;
  NoIndoorUnitBelow = true;
  IndoorUnitCount = ChBoxCount = SheetChBoxCount = FreeMultikitCount = 0;
  BranchStartCount = FirstBranchStart = FirstBranchStartPos = FirstBranch = FirstChBox = 0;
  FarthestIndoorUnit = IndoorUnitOverBalancingLength = 0;
  BalancingRuleApplies = false;
  RecapPending = ChargePending = false;
  RecapStart = 0;
  Measures = TPipingMeasures();
  Sections.clear();
  HasSections = true;

  TPipingMeasures& m = Measures;
  const bool kvrt = IsKvrtCategory(TechnologyCategory);
  const double balanceFirst = number(ou->BalanceFirstLength);

  // The items by type, ties in table order.
  QList<int> byType(items_.size());
  for (int i = 0; i < items_.size(); ++i) byType[i] = i;
  std::stable_sort(byType.begin(), byType.end(), [this](int a, int b) { return items_[a].Kind < items_[b].Kind; });

  // The path length and height of an item (its ancestors below the root included); far: the
  // length of the branch kit nearest the outdoor unit on the path.
  auto path = [this](const TCalculationItem& it, double& length, double& height, double* far, bool* underHeader) {
    length = height = 0;
    if (far) *far = 0;
    if (underHeader) *underHeader = false;
    QSet<int> seen;
    for (const TCalculationItem* x = &it; x && !seen.contains(x->Id); x = item(x->Parent)) {
      seen.insert(x->Id);
      // The root's own length is not added. With a multikit of 10 m below the outdoor unit and an
      // indoor unit of 5 m below that, the unit's path is 15 m and far is 10 m, which leaves 5 m
      // behind the first kit.
      if (x->Parent == 0) break;
      length += x->PipingLength;
      height += x->PipingHeight;
      if (x != &it && x->Kind == ikHeader && underHeader) *underHeader = true;
      if (far && isBranchKit(x->Kind)) *far = x->PipingLength;
      if (x->Parent == x->Id) break;
    }
  };

  // 3. Metrics pass.
  const bool twoCircuit = TwoCircuitOutdoorUnits().contains(OutdoorUnitCode);
  // Sums for a two-circuit outdoor unit: A and B take the whole length of each circuit, C takes
  // ports 2 and 3, and D takes ports 5 and 6. They stay 0 for other units, whose lengths go
  // straight into LenTotal.
  double sumA = 0, sumB = 0, sumC = 0, sumD = 0;
  bool firstUnit = true;
  for (int idx : byType) {
    const TCalculationItem& it = items_[idx];
    // Target 2 marks an item placed on the sheet. The others contribute no measures; they are only
    // looked at for indoor units that are not on the drawing.
    if (it.Target == 2) {
      // One length above 1 on the sheet is enough to treat the lengths as filled in.
      if (it.PipingLength > 1) LengthsNotFilled = false;
      if (isKind(it.Kind, {1, 2, 3, 4, 6, 10})) {
        const QString port = twoCircuit ? GetTaggedValue(it.Datas3, QStringLiteral("#CON_NB")) : QString();
        if (port.isEmpty()) {
          m.LenTotal += it.PipingLength;
        } else {
          // A damaged port reads as 0: circuit A.
          bool ok = false;
          // Integer division splits the ports by threes: ports 1 to 3 give 0 and go to circuit A,
          // 4 to 6 give 1 and go to circuit B. Port 0, also used for damaged text, gives -1 / 3 =
          // 0 and so falls in circuit A.
          int n = port.trimmed().toInt(&ok);
          if (!ok) n = 0;
          ((n - 1) / 3 < 1 ? sumA : sumB) += it.PipingLength;
          if (port == QLatin1String("2") || port == QLatin1String("3")) sumC += it.PipingLength;
          if (port == QLatin1String("5") || port == QLatin1String("6")) sumD += it.PipingLength;
        }
      }
      if (isIndoor(it.Kind)) {
        ++IndoorUnitCount;
        double l = 0, h = 0, f = 0;
        path(it, l, h, IndoorUnitOverBalancingLength == 0 ? &f : nullptr, nullptr);
        // Path lengths are sums: of units equally far on paper, the first stays the farthest.
        if (tol::Exceeds(l, m.LenOuIu)) {
          m.LenOuIu = l;
          if (kvrt) FarthestIndoorUnit = it.Id;
        }
        // Finds the first unit whose path behind the first kit is longer than the balancing
        // length: with a path of 62 m, 15 m of it up to the first kit, and a limit of 40 m, the
        // remaining 47 m are over it. Once one is found, path() is no longer asked for far.
        if (kvrt && IndoorUnitOverBalancingLength == 0 && tol::Exceeds(l - f, balanceFirst))
          IndoorUnitOverBalancingLength = it.Id;
        m.HeightOuIu = std::max(m.HeightOuIu, std::fabs(h));
        // The first unit seeds both values, because heights are signed and may all lie on one side
        // of 0. Positive is below the outdoor unit, so the lowest unit has the largest height: 3,
        // -2 and 5 give a lowest of 5 and a highest of -2.
        if (firstUnit) {
          m.LowestIu = m.HighestIu = h;
          firstUnit = false;
        } else {
          m.LowestIu = std::max(m.LowestIu, h);
          m.HighestIu = std::min(m.HighestIu, h);
        }
      } else if (isBranchKit(it.Kind)) {
        double l = 0, h = 0;
        bool underHeader = false;
        path(it, l, h, nullptr, &underHeader);
        // Kits below a header are left out. BuildLokringRecap starts its numbering of the kits
        // from this count.
        if (!underHeader) ++FreeMultikitCount;
        m.LenOuMk = std::max(m.LenOuMk, l);
      } else if (it.Kind == ikChBox) {
        ++SheetChBoxCount;
      }
    } else if (!UnitsNotOnDrawing && it.Kind == ikIndoorUnit) {
      // A unit left off the sheet is only accepted when the catalogue knows it and gives it a heat
      // exchanger; an unknown code sets the flag as well.
      const auto u = reference_->IndoorUnits.constFind(it.Code);
      if (u == reference_->IndoorUnits.cend() || !u->HeatExchanger) UnitsNotOnDrawing = true;
    }
  }

  // 4.
  m.LenTotal = std::max({sumA, sumB, m.LenTotal});
  // For two circuits the longer one counts, not their sum: 40 m on A and 55 m on B give 55. The
  // line above does the same with the full circuits. With one circuit the sums are 0 and the
  // measured value stays.
  m.LenTotal2 = std::max({sumC, sumD, m.LenTotal2});
  NoIndoorUnitBelow = !tol::Exceeds(m.LowestIu, 0);

  // 5. The first branch: down the first children from the outdoor unit.
  int ouIndex = -1;
  for (int idx : byType)
    if (items_[idx].Kind == ikOutdoorUnit) {
      ouIndex = idx;
      break;
    }
  if (ouIndex >= 0) {
    QSet<int> seen;
    const TCalculationItem* cur = &items_[ouIndex];
    while (cur && !seen.contains(cur->Id)) {
      seen.insert(cur->Id);
      const TCalculationItem* next = nullptr;
      // Because byType is searched, the first child is the one with the lowest kind, and table
      // order only decides between equal kinds. The descent passes through other items and stops
      // at the first of the listed kinds, or at an item without children.
      for (int idx : byType)
        if (items_[idx].Parent == cur->Id && items_[idx].Id != cur->Id) {
          next = &items_[idx];
          break;
        }
      if (!next) break;
      cur = next;
      if (isKind(cur->Kind, {2, 3, 4, 6, 10})) break;
    }
    if (cur && isBranchKit(cur->Kind)) {
      FirstBranch = cur->Id;
      // Takes the piece leading to the first kit off the total: 80 m in all with 12 m to the kit
      // leaves 68 m behind it. The test for 0 avoids a negative length when nothing was measured.
      if (m.LenTotal > 0) m.LenTotalFirstMkitIu = m.LenTotal - cur->PipingLength;
      if (m.LenOuIu > 0) m.LenFirstMkitIu = m.LenOuIu - cur->PipingLength;
    } else if (cur && cur->Kind == ikChBox) {
      FirstChBox = cur->Id;
    }
  }

  // 6. Main branches of the KVRT lines.
  if (FirstBranch != 0 && kvrtMainBranchCodes().contains(TechnologyCategory)) {
    QSet<int> visited;
    // The marks and texts are set even for the outdoor units excluded below, which only skip the
    // restrictions. Up to the balancing length two main branches are tolerated and a third sets
    // BranchRestriction1; from that length on the second already sets BranchRestriction2.
    const int mainBranches = MarkMainBranches(FirstBranch, visited);
    if (!(OutdoorUnitCode.contains(QLatin1String("KVRT1E")) && TechnologyCategory != QLatin1String("VRF3PKVRT"))) {
      if (tol::Below(m.LenFirstMkitIu, balanceFirst))
        BranchRestriction1 = mainBranches > 2;
      else
        BranchRestriction2 = mainBranches >= 2;
    }
  }

  // 7. The branch table, from the outdoor unit, with multikits, without stoppers.
  const QList<TBranchRow> branches = BuildBranchTable(items_, true, false);

  // 8. Balancing rule.
  const bool balancing = !ou->BalanceRatio.trimmed().isEmpty() && tol::Reaches(m.LenFirstMkitIu, balanceFirst);
  if (balancing)
    for (const TBranchRow& r : branches)
      if (r.Target == 2 && r.BranchStart > 0) {
        if (BranchStartCount == 0) {
          FirstBranchStart = r.Id;
          FirstBranchStartPos = r.BranchStart;
        }
        ++BranchStartCount;
      }
  BalancingRuleApplies = balancing && BranchStartCount > 0;

  // 9. Height and length differences between the units and the branch rows.
  QHash<int, int> branchRowOf;
  for (int i = 0; i < branches.size(); ++i) branchRowOf.insert(branches[i].Id, i);
  for (int idx : byType) {
    const TCalculationItem& it = items_[idx];
    if (it.Target != 2 || !isKind(it.Kind, {2, 3, 6, 10}) || !branchRowOf.contains(it.Id)) continue;
    const TBranchRow& a = branches[branchRowOf.value(it.Id)];
    // Compares each indoor unit on the sheet with all the others and keeps the largest
    // differences. The lengths and heights come from the branch table, where they are accumulated
    // from the outdoor unit.
    for (const TBranchRow& b : branches) {
      if (b.Target != 2) continue;
      if (isIndoor(it.Kind) && isIndoor(b.Kind)) {
        m.HeightBtwIu = std::max(m.HeightBtwIu, std::fabs(a.Height - b.Height));
        m.LengthBtwIuTwin = std::max(m.LengthBtwIuTwin, std::fabs(a.Length - b.Length));
      }
    }
    if (isIndoor(it.Kind) && FreeMultikitCount > 0)
      m.HeightBtwMkAndIu = std::max(m.HeightBtwMkAndIu, std::fabs(it.PipingHeight));
  }

  // 10-12. Sizing walk.
  if (ouIndex >= 0) {
    TChain outdoorChain;
    if (PressFitted && OutdoorFlare && !PipeNotAvailable[3] &&
        (ou->GasLpMm > 18.95 || ou->LiquidMm > 18.95 || ou->GasHpMm > 18.95))
      PipeNotAvailable[3] = true;
    int count = 0;
    double liquid = 0;
    bool twoPipe = false;
    QSet<int> walked;
    // The chain is passed only when change-over boxes are used; a null chain makes CalcBranch
    // treat the whole tree as two-pipe and skip the box measures. CapKitsToFirstMultikit can only
    // follow the complete walk, since the row it takes as reference is among the last to be added.
    CalcBranch(ouIndex, QString(), constantDiameter, count, liquid, twoPipe, UsesChBox ? &outdoorChain : nullptr,
               walked);
    CapKitsToFirstMultikit();
    if (UsesChBox) CalcHeightBetweenChBoxes(outdoorChain);
  }

  // 13. The connection-piece recap of a press-fitted drawing, written on the interface thread.
  RecapStart = FirstChBox != 0 ? FirstChBox : FirstBranch;
  RecapPending = PressFitted && RecapStart != 0;

  // 14. Balancing ratio; 15. oil.
  CalcBalancingRatio();
  // Oil is needed only for outdoor unit codes containing KPWA or KVLY, once the total length is
  // above 80. Any amount other than 0 makes control 15 fail, which is how it is reported.
  m.OilToProvide = (OutdoorUnitCode.contains(QLatin1String("KPWA")) || OutdoorUnitCode.contains(QLatin1String("KVLY"))) &&
                           tol::Exceeds(m.LenTotal, 80)
                       ? 0.4
                       : 0;
  // 16. The charge, stored on the interface thread.
  ChargePending = withRefrigerantCharge;
}

// Returns the number of main branches at and below a kit. A kit is a main branch when it has at
// least two successors and more than 30 m belong to each of them: 35 and 42 m make one with a
// total of 77 m, 35 and 28 m do not. Only kits on the sheet are marked.
int TDrawing_Calculation::MarkMainBranches(int itemId, QSet<int>& visited) {
  if (visited.contains(itemId)) return 0;
  visited.insert(itemId);
  const auto at = byId_.constFind(itemId);
  if (at == byId_.cend()) return 0;
  QStringList successors;
  CountBranchSuccessors(items_, itemId, &successors);
  int result = 0;
  bool main = false;
  double total = 0;
  if (successors.size() >= 2) {
    main = true;
    for (const QString& s : successors) {
      const int sid = s.toInt();
      const TCalculationItem* succ = item(sid);
      if (!succ) continue;
      if (isBranchKit(succ->Kind)) result += MarkMainBranches(sid, visited);
      // From the successor up to the item, then every sheet item below the successor.
      double length = 0;
      QSet<int> seen;
      for (const TCalculationItem* x = succ; x && x->Id != itemId && !seen.contains(x->Id); x = item(x->Parent)) {
        seen.insert(x->Id);
        length += x->PipingLength;
      }
      // Adds the lengths of everything below the successor, level by level. The set of visited ids
      // stops a damaged tree from being counted twice or walked endlessly.
      QList<int> todo{sid};
      QSet<int> below{sid};
      while (!todo.isEmpty()) {
        for (int c : childrenOf(todo.takeFirst())) {
          const TCalculationItem& ci = items_[c];
          if (below.contains(ci.Id)) continue;
          below.insert(ci.Id);
          if (ci.Target == 2 && ci.PipingLength > 0) length += ci.PipingLength;
          todo << ci.Id;
        }
      }
      if (!tol::Exceeds(length, 30)) main = false;
      total += length;
    }
  }
  TCalculationItem& it = items_[*at];
  if (it.Target == 2 && main) {
    it.InfoVisible = 1;
    QString t = mainBranchText_;
    t.replace(QLatin1String("%g"), FloatToStr(total));
    it.Info = t;
    // Counts this kit on top of those found below it. When a kit is no longer a main branch, the
    // mark and the text left by an earlier run are removed, so old lengths do not remain on the
    // drawing.
    ++result;
  } else if (it.InfoVisible == 1) {
    it.InfoVisible = 0;
    it.Info.clear();
  }
  return result;
}

// Writes how the power divides over the first two sections below the first branch start, larger
// share first. The text stays "0/0" unless the allowed number of branches is exactly one more than
// the branch starts found, and the start has a section with power.
void TDrawing_Calculation::CalcBalancingRatio() {
  const TCalcOutdoorUnit* ou = outdoorUnit();
  Measures.BalanceRatio = QStringLiteral("0/0");
  if (!ou || number(ou->BalanceMaxBranches) != BranchStartCount + 1) return;
  const TSectionRow* start = SectionOf(FirstBranchStart);
  if (!start || !(start->CumulPower > 0)) return;
  const double p = start->CumulPower;
  QList<qint64> percents;
  for (const TSectionRow& row : Sections) {
    if (row.Parent != FirstBranchStart || percents.size() == 2) continue;
    const TSectionRow* cur = &row;
    QSet<int> seen;
    // Change-over box rows carry no cumulated power, so the search goes on down the section rows
    // to the first kit or indoor unit, which does.
    while (!isKind(cur->Kind, {2, 6, 10}) && !seen.contains(cur->Id)) {
      seen.insert(cur->Id);
      const TSectionRow* next = nullptr;
      for (const TSectionRow& r : Sections)
        if (r.Parent == cur->Id && r.Id != cur->Id) {
          next = &r;
          break;
        }
      if (!next) break;  // a box with nothing sized below: its own share
      cur = next;
    }
    // Rounding halves to even keeps two complementary shares at 100: of 16 horse power split into
    // 10 and 6, 62.5 becomes 62 and 37.5 becomes 38, giving "62/38", where rounding both up would
    // give 63 and 38.
    percents << tol::RoundHalfEven(cur->CumulPower / p * 100);  // a ratio of sums: a half may land a hair off
  }
  const qint64 p1 = percents.value(0, 0), p2 = percents.value(1, 0);
  Measures.BalanceRatio = QString::number(std::max(p1, p2)) + QLatin1Char('/') + QString::number(std::min(p1, p2));
}

// ---------------------------------------------------------------- the sizing walk

double TDrawing_Calculation::CalcBranch(int itemIndex, QString chBoxCode, bool constantDiameter, int& indoorUnits,
                                        double& liquid, bool& twoPipe, TChain* callerChain, QSet<int>& walked) {
  const TCalculationItem& it = items_[itemIndex];
  if (walked.contains(it.Id)) return 0;  // a damaged tree is walked once
  walked.insert(it.Id);
  TPipingMeasures& m = Measures;

  // 1. The node: the item or its nearest ancestor that is a branch node.
  const TCalculationItem* node = &it;
  {
    QSet<int> seen;
    while (!isKind(node->Kind, {ikMultikit, ikHeader, ikChBox, ikOutdoorUnit}) && !seen.contains(node->Id)) {
      seen.insert(node->Id);
      const TCalculationItem* up = node->Parent == node->Id ? nullptr : item(node->Parent);
      if (!up) break;
      node = up;
    }
  }
  const int nodeId = node->Id, nodeType = node->Kind;
  const bool threePipe = UsesChBox && callerChain;
  TChain own;
  double total = 0;
  int lastChildUnits = 0;

  for (int ci : childrenOf(it.Id)) {
    const TCalculationItem child = items_[ci];
    // A pipe cannot rise or fall further than it is long: 3 m of height on 2 m of pipe breaks the
    // rule and gives 0, equal values still pass.
    const int lengthHeightRule = tol::AtMost(std::fabs(child.PipingHeight), child.PipingLength) ? 1 : 0;
    if (isKind(child.Kind, {ikPipe, ikMultikit, ikHeader, ikChBox})) {
      int childUnits = 0;
      double childLiquid = 0;
      bool childTwoPipe = false;
      // The box code goes down to everything below the box, where it selects the box's own
      // two-pipe rows. It is cleared again after the walk so that the next sibling does not count
      // as being behind the box.
      if (child.Kind == ikChBox) chBoxCode = child.Code;
      const double hp = CalcBranch(ci, chBoxCode, constantDiameter, childUnits, childLiquid, childTwoPipe,
                                   threePipe ? &own : nullptr, walked);
      total += hp;
      indoorUnits += childUnits;
      lastChildUnits = childUnits;
      if (child.Kind == ikChBox) {
        chBoxCode.clear();
        ++ChBoxCount;
        TSectionRow row;
        row.Id = child.Id;
        row.Parent = nodeId;
        row.Kind = child.Kind;
        row.CorrectLengthHeightRule = lengthHeightRule;
        const auto box = reference_->ChBoxes.constFind(child.Code);
        const bool known = box != reference_->ChBoxes.cend();
        // The catalogue's liquid size comes first. When it is empty, or the box is unknown, the
        // liquid size returned from below is used, so the pipe before the box matches the one
        // behind it.
        if (known && !box->LiquidFromOutdoor.isEmpty())
          row.Liquid = number(box->LiquidFromOutdoor);
        else if (childLiquid > 0)
          row.Liquid = childLiquid;
        const TSectionDiameterRow* gas = nullptr;
        // The first three-pipe row whose break is at least the power below the box gives the gas
        // sizes: with breaks of 5, 8 and 10, a power of 8 takes the row of 8. Without such a row
        // the sizes of the box itself are used.
        for (const TSectionDiameterRow& s : reference_->Sections)
          if (s.ChBox == child.Code && s.FirstMultikit == 0 && !s.Header && s.Pipes == 3 && tol::AtMost(hp, s.Break)) {
            gas = &s;
            break;
          }
        if (gas) {
          row.GasLp = gas->Gas;
          row.GasHp = gas->GasHp;
        } else if (known) {
          row.GasLp = box->GasLpFromOutdoor;
          row.GasHp = box->GasHpFromOutdoor;
        }
        ApplyInchReplacement(row);
        Sections << row;
        if (threePipe) {
          UpdateChBoxLengths(own, child.Code);
          // A box with a single unit directly behind it is measured like a unit on the kit, with
          // both pieces added: 6 m to the box and 4 m behind it give 10 m between the multikit and
          // the unit.
          if ((nodeType == ikMultikit || nodeType == ikHeader) && own.size() == 1 && !own[0].FoundMultikit) {
            const double length = own[0].Length + child.PipingLength;
            m.LenBtwMkitAndIu = std::max(m.LenBtwMkitAndIu, length);
            if (tol::AtMost(hp, 2)) m.LenBtwMkitAndIu2Hp = std::max(m.LenBtwMkitAndIu2Hp, length);
          }
          // The box stands in the chain for the units behind it, whose own rows end here. From
          // this point up only the position of the box matters.
          callerChain->append({child.Code, child.PipingLength, child.PipingHeight, true, false});
        }
      } else if (isBranchKit(child.Kind)) {
        const bool branchTwoPipe =
            threePipe ? MergeChain(own, *callerChain, child.PipingHeight, child.PipingLength) : true;
        const TSizes s = SelectMultikitAndDiameters(nodeType, childUnits, chBoxCode, constantDiameter, branchTwoPipe,
                                                    hp, child.Id);
        TSectionRow row;
        // Only multikits get a kit code; for a header the sizes are taken and the code stays
        // empty, which also exempts its row from the capping later.
        if (child.Kind == ikMultikit) row.KitCode = s.KitCode;
        row.Liquid = s.Liquid;
        row.GasLp = s.GasLp;
        // The high-pressure pipe exists only with change-over boxes, and only before them: on a
        // three-pipe branch that is not behind a box, or on the piece that starts at the outdoor
        // unit.
        if (UsesChBox && ((chBoxCode.isEmpty() && !branchTwoPipe) || nodeType == ikOutdoorUnit) && s.GasHp > 0)
          row.GasHp = s.GasHp;
        row.Id = child.Id;
        row.Parent = nodeId;
        row.Kind = child.Kind;
        row.CorrectLengthHeightRule = lengthHeightRule;
        row.CumulPower = hp;
        // Holds the text MarkMainBranches has put on the item, so the marking must be done before
        // this walk. It is read from items_ directly.
        row.MainBranch = items_[ci].Info;
        ApplyInchReplacement(row);
        Sections << row;
        liquid = row.Liquid;
      } else if (threePipe) {  // a pipe piece
        // A pipe piece is transparent: it hands on the liquid size and the chain from below
        // unchanged, without a row of its own.
        liquid = childLiquid;
        callerChain->append(own);
        twoPipe = childTwoPipe;
      }
    } else if (isIndoor(child.Kind)) {
      const auto u = reference_->IndoorUnits.constFind(child.Code);
      const bool known = u != reference_->IndoorUnits.cend();
      const double hp = known ? u->HorsePower : 0;
      total += hp;
      ++indoorUnits;
      TSectionRow row;
      row.Id = child.Id;
      row.Parent = nodeId;
      row.Kind = child.Kind;
      row.CorrectLengthHeightRule = lengthHeightRule;
      row.CorrectRule = 1;
      row.CumulPower = hp;
      if (isKind(nodeType, {ikMultikit, ikHeader, ikChBox})) {
        if (nodeType != ikChBox) {
          m.LenBtwMkitAndIu = std::max(m.LenBtwMkitAndIu, child.PipingLength);
          if (tol::AtMost(hp, 2)) m.LenBtwMkitAndIu2Hp = std::max(m.LenBtwMkitAndIu2Hp, child.PipingLength);
        }
        if (known) {
          // On a run longer than the unit's rule length the larger-distance liquid size replaces
          // the normal one and CorrectRule becomes 0 to show it. A rule length or size of 0 means
          // the unit has no such rule.
          if (u->LiquidRuleLength > 0 && u->LiquidRuleMm > 0 && tol::Exceeds(child.PipingLength, u->LiquidRuleLength)) {
            row.Liquid = u->LiquidRuleMm;
            row.CorrectRule = 0;
          } else {
            row.Liquid = u->LiquidMm;
          }
          const bool fourToSix = u->HorsePower == 4 || u->HorsePower == 5 || u->HorsePower == 6;
          row.GasLp = fiveEighthGasCodes().contains(TechnologyCategory) && fourToSix ? 15.88 : u->GasMm;
        }
      } else if (nodeType == ikOutdoorUnit) {
        const TSizes s = SelectMultikitAndDiameters(ikOutdoorUnit, lastChildUnits, QString(), constantDiameter,
                                                    false, hp, child.Id);
        row.Liquid = s.Liquid;
        row.GasLp = s.GasLp;
      }
      ApplyInchReplacement(row);
      // Set after the inch replacement on purpose of order: in these two categories the row ends
      // with the catalogue's sizes even if the call above has replaced them.
      if ((TechnologyCategory == QLatin1String("MULTI") || TechnologyCategory == QLatin1String("MONO")) && known) {
        row.Liquid = u->LiquidMm;
        row.GasLp = u->GasMm;
      }
      Sections << row;
      liquid = row.Liquid;
      if (threePipe) callerChain->append({QString::number(child.LineId), child.PipingLength, child.PipingHeight, false, false});
      twoPipe = true;
    }
    // The chain describes one child only. Left filled, the units of one branch would be measured
    // together with those of the next.
    if (threePipe) own.clear();
  }
  return total;
}

// Chooses kit code and diameters for one branch in two stages: filter the section rows to
// candidates, then take the first that passes the polygon and is no smaller than the sections
// below it. If none passes, the sizes of the box or the outdoor unit are used. Without an outdoor
// unit or tables, the default sizes are returned.
TDrawing_Calculation::TSizes TDrawing_Calculation::SelectMultikitAndDiameters(int nodeType, int indoorUnitCount,
                                                                              const QString& chBoxCode,
                                                                              bool constantDiameter, bool twoPipe,
                                                                              double horsePower, int branchId) {
  TSizes out;
  const TCalcOutdoorUnit* ou = outdoorUnit();
  if (!ou || !reference_) return out;
  const QString& tc = TechnologyCategory;
  const bool k = tc == QLatin1String("KELDA"), kv = tc == QLatin1String("KELDA_VRF"), w = tc == QLatin1String("WMB"),
             wv = tc == QLatin1String("WMB_VRF"), q = tc == QLatin1String("QJ"), h = UseHeaders;
  const bool ownSizes = (k || w) && !h;
  const bool headerRows = (kv || k || w || wv) && h;
  const bool countBreak = (q || kv) && !h;
  // Decides between the rows marked for the first multikit, which are taken without looking at the
  // power, and the others, which are chosen by their break. A constant diameter makes every branch
  // use the first kind, except in the categories that set it to false or tie it to the outdoor
  // unit.
  bool first;
  if (!chBoxCode.isEmpty())
    first = constantDiameter;
  else if (k || kv || wv || ownSizes)
    first = false;
  else if (q)
    first = nodeType == ikOutdoorUnit;
  else
    first = nodeType == ikOutdoorUnit || constantDiameter;

  QList<const TSectionDiameterRow*> candidates;
  const int pipes = UsesChBox && !twoPipe ? 3 : 2;
  for (const TSectionDiameterRow& s : reference_->Sections) {
    if (first ? s.FirstMultikit != 1 : s.FirstMultikit == 1) continue;
    if (s.Header != headerRows) continue;
    if (!chBoxCode.isEmpty()) {
      if (s.Pipes != 2 || s.ChBox != chBoxCode) continue;
    } else if (s.OutdoorUnit != OutdoorUnitCode || s.Pipes != pipes) {
      continue;
    }
    // The horse power is a sum of the units' below the branch: a break equal to it on paper is not above it.
    if (!first && (countBreak ? !(s.Break >= indoorUnitCount) : !tol::Below(horsePower, s.Break))) continue;
    candidates << &s;
  }

  bool chosen = false;
  if (!candidates.isEmpty()) {
    int from = 0;
    // Past the balancing length, an outdoor unit that has no balancing ratio gets the next larger
    // row instead. If the first candidate's gas pipe lies between 25 and 26 mm two rows are
    // skipped: from 25.4, 28.58 and 34.92 the search starts at 34.92. When no row remains, the
    // outdoor unit's own sizes apply.
    if (!UsesChBox && !ou->BalanceFirstLength.trimmed().isEmpty() && ou->BalanceRatio.trimmed().isEmpty() &&
        tol::Exceeds(Measures.LenFirstMkitIu, number(ou->BalanceFirstLength))) {
      if (candidates[0]->Gas > 25 && candidates[0]->Gas < 26) ++from;
      ++from;
      if (nodeType == ikOutdoorUnit && from < candidates.size()) UseReducer = true;
    }
    // The polygon is tested at the path length and the height that is further from the outdoor
    // unit, up or down, with its sign. QPoint holds whole numbers, hence the hundredths.
    const double y = tol::Exceeds(std::fabs(Measures.LowestIu), std::fabs(Measures.HighestIu)) ? Measures.LowestIu
                                                                                                : Measures.HighestIu;
    const QPoint point(tol::TruncatedHundredths(Measures.LenOuIu), tol::TruncatedHundredths(y));
    for (int i = from; i < candidates.size() && !chosen; ++i) {
      const TSectionDiameterRow& c = *candidates[i];
      // The "hp=count" pairs of header rows are no polygon.
      if (!c.Polygon.trimmed().isEmpty() && !c.Polygon.contains(QLatin1Char('='))) {
        TArrayOfPoint polygon;
        ParsePolygon(c.Polygon, polygon);
        if (!polygon.isEmpty() && !PointInPolygon(polygon, point)) continue;
      }
      bool fits = true;
      // A pipe must not be thinner than the ones it feeds. The sections below are already in
      // Sections because the walk sizes them first. A child liquid pipe of 12.7 rejects a
      // candidate of 9.52 but not one of 12.65, which is within the tolerance.
      for (const TSectionRow& r : Sections)
        if (r.Parent == branchId && r.Id != branchId && isKind(r.Kind, {ikMultikit, ikHeader, ikChBox}) &&
            (larger(r.Liquid, c.Liquid) || larger(r.GasLp, c.Gas) || (c.HasGasHp && larger(r.GasHp, c.GasHp))))
          fits = false;
      if (!fits) continue;
      out.KitCode = c.KitCode;
      out.Liquid = c.Liquid;
      out.GasLp = c.Gas;
      out.GasHp = c.GasHp;
      chosen = true;
    }
  }

  // KELDA and WMB without headers come here even with a row chosen: they keep the kit code of that
  // row but take the diameters of the outdoor unit. Behind a box, the values of the box replace
  // those of the row.
  if (!chosen || (ownSizes && !first)) {
    if (!chBoxCode.isEmpty()) {
      const auto box = reference_->ChBoxes.constFind(chBoxCode);
      if (box != reference_->ChBoxes.cend()) {
        out.KitCode = box->KitCode;
        out.Liquid = box->LiquidToIndoor;
        out.GasLp = box->GasLpFromOutdoor;
      }
    } else {
      if (!(ownSizes && chosen && !out.KitCode.isEmpty())) out.KitCode = ou->KitCode;
      out.Liquid = ou->LiquidMm;
      out.GasLp = ou->GasLpMm;
      out.GasHp = ou->GasHpMm;
    }
  }
  return out;
}

// Passes the rows below a kit on to its parent's chain and returns whether the branch is two-pipe.
// That is so when a unit hangs directly on the kit; boxes alone, or nothing below, give false and
// thus three pipes.
bool TDrawing_Calculation::MergeChain(const TChain& own, TChain& parent, double branchHeight,
                                      double branchLength) const {
  double lengths = 0;
  for (const TChainRow& r : own) {
    parent.append({r.Code, 0, r.Height + branchHeight, r.IsChBox, true});
    lengths += r.Length;
  }
  // The whole length is put on the last row and the others get 0, so the chain keeps its sum
  // without counting the common piece several times: rows of 4 and 6 m behind a branch of 3 m
  // become 0 and 13. The test protects last() on an empty chain.
  if (!own.isEmpty()) parent.last().Length = lengths + branchLength;
  int units = 0, throughKits = 0;
  for (const TChainRow& r : own) {
    if (!r.IsChBox && !r.FoundMultikit) return true;
    if (!r.IsChBox) ++units;
    if (r.FoundMultikit) ++throughKits;
  }
  return units > 0 && units == throughKits;
}

// Records the height spread and the longest piece behind one box. The spread needs at least two
// rows; with fewer, the start values of plus and minus 1000000 would remain in it or it would be
// 0.
void TDrawing_Calculation::UpdateChBoxLengths(const TChain& chain, const QString& chBoxCode) {
  double longest = 0, lowest = 1000000, highest = -1000000;
  for (const TChainRow& r : chain) {
    longest = std::max(longest, r.Length);
    lowest = std::min(lowest, r.Height);
    highest = std::max(highest, r.Height);
  }
  if (chain.size() > 1)
    Measures.HeightBtwIuSameChBox = std::max(Measures.HeightBtwIuSameChBox, std::fabs(highest - lowest));
  const bool six = isSixHpBox(chBoxCode), ten = isTenHpBox(chBoxCode);
  if (!six && !ten) return;
  // The text holds two maxima, for the 6 HP boxes before the slash and for the 10 HP boxes after
  // it. Each box raises only its own half: a 10 HP box with 20 m turns 12 and 0 into 12 and 20. An
  // absent half reads as 0.
  const QStringList parts = Measures.LenTotalAfterChBox.split(QLatin1Char('/'));
  double a = number(parts.value(0)), b = number(parts.value(1));
  if (six) a = std::max(a, longest);
  if (ten) b = std::max(b, longest);
  Measures.LenTotalAfterChBox = FloatToStrDot(a) + QLatin1Char('/') + FloatToStrDot(b);
}

// Works on the chain that has reached the outdoor unit, whose heights MergeChain has shifted kit
// by kit, so boxes on different branches are comparable. Unit rows are ignored, one box gives 0,
// and without boxes the measure keeps its value.
void TDrawing_Calculation::CalcHeightBetweenChBoxes(const TChain& chain) {
  double lowest = 1000000, highest = -1000000;
  bool any = false;
  for (const TChainRow& r : chain)
    if (r.IsChBox) {
      any = true;
      lowest = std::min(lowest, r.Height);
      highest = std::max(highest, r.Height);
    }
  if (any) Measures.HeightBtwChBox = std::fabs(highest - lowest);
}

// Replaces sizes first and raises the flags afterwards, and that order counts: a 38.1 turned into
// 34.92 no longer sets PipeNotAvailable[1]. Without press fitting and replacement the size stays
// and the flag is set for the categories concerned. The flags are only ever raised here;
// RunCalculation resets them.
void TDrawing_Calculation::ApplyInchReplacement(TSectionRow& row) {
  double* sizes[3] = {&row.Liquid, &row.GasLp, &row.GasHp};
  if (PressFitted && ReplaceInch) {
    for (double* s : sizes) {
      if (near(*s, 25.4))
        *s = 28.6;
      else if (near(*s, 38.1) || near(*s, 31.75))
        *s = 34.92;
    }
    for (double* s : sizes)
      if (*s > 41.17) PipeNotAvailable[2] = true;
    if (!PipeNotAvailable[3] && IndoorFlare && row.Kind == ikIndoorUnit && (row.Liquid > 18.95 || row.GasLp > 18.95))
      PipeNotAvailable[3] = true;
  }
  if (inchFlagCodes().contains(TechnologyCategory))
    for (double* s : sizes) {
      if (near(*s, 25.4)) PipeNotAvailable[0] = true;
      if (near(*s, 38.1)) PipeNotAvailable[1] = true;
    }
}

// Scans backwards because parents follow their children in Sections: the first kit met is the last
// one sized, next to the outdoor unit, and becomes the reference. No other kit with a code may
// then be larger than it. The pointer to the reference stays valid because no row is added during
// the loop.
void TDrawing_Calculation::CapKitsToFirstMultikit() {
  const TSectionRow* reference = nullptr;
  int refCapacity = 0;
  QString refRest;
  bool refHasCapacity = false;
  for (int i = Sections.size() - 1; i >= 0; --i) {
    TSectionRow& row = Sections[i];
    if (!isBranchKit(row.Kind)) continue;
    if (!reference) {
      reference = &row;
      refHasCapacity = kitCapacity(row.KitCode, refCapacity, refRest);
      continue;
    }
    if (row.KitCode.isEmpty()) continue;
    int capacity = 0;
    QString rest;
    // A code without a whole capacity keeps its kit; its sizes are capped all the same.
    if (refHasCapacity && kitCapacity(row.KitCode, capacity, rest) && capacity > refCapacity && rest == refRest)
      row.KitCode = reference->KitCode;
    if (row.Liquid > reference->Liquid) row.Liquid = reference->Liquid;
    if (row.GasLp > reference->GasLp) row.GasLp = reference->GasLp;
    // A high-pressure size of 0 means no such pipe, so a two-pipe reference does not wipe out the
    // size of another row.
    if (reference->GasHp > 0 && row.GasHp > 0 && row.GasHp > reference->GasHp) row.GasHp = reference->GasHp;
  }
}

// ---------------------------------------------------------------- piping rules

const QStringList& PipingControlColumns() {
  // The position gives the control number: control 1 is the first column, and BuildPipingControls
  // reads stored values through columns[id - 1]. Inserting or moving a name would shift every
  // control after it; the last column has no control built for it here.
  static const QStringList c = {"DR_LEN_OU_IU",
                                "DR_LEN_TOTAL",
                                "DR_LEN_TOTAL_FIRST_MKIT_IU",
                                "DR_HEIGHT_OU_IU",
                                "DR_HEIGHT_BTW_IU",
                                "DR_LEN_FIRST_MKIT_IU",
                                "DR_LOWEST_IU",
                                "DR_HIGHTEST_IU",
                                "DR_LEN_BTW_MKIT_AND_IU",
                                "DR_HEIGHT_BTW_CHBOX",
                                "DR_HEIGHT_BTW_IU_SAME_CHBOX",
                                "DR_LEN_TOTAL_AFTER_CHBOX",
                                "DR_HEIGHT_BTW_MK_AND_IU",
                                "DR_LEN_OU_MK",
                                "DR_OIL_TO_PROVIDE",
                                "DR_LENGTH_BTW_IU_TWIN",
                                "DR_LENGTH_BTW_IU_TRIPLE",
                                "DR_LENGTH_BTW_IU_QUAD",
                                "DR_LEN_TOTAL_2",
                                "DR_LEN_BTW_MKIT_AND_IU_2HP",
                                "DR_BAL_RULE_RATIO",
                                "DR_BAL_RULE_LEN_F_L_IU"};
  return c;
}

QString TPipingControl::Column() const { return PipingControlColumns().value(Id - 1); }

// Compares texts of the form "a/b". The first number may never exceed its maximum; for the second,
// strict sets an upper limit and otherwise the maximum is a lower limit. Against "60/40" without
// strict, "55/45" passes and "70/30" fails; strictly, "12/20" fails against "15/18". Text without
// two parts counts as no limit and passes.
bool CompareRatioText(const QString& current, const QString& maximum, bool strict) {
  if (!maximum.contains(QLatin1Char('/'))) return true;
  const QStringList c = current.split(QLatin1Char('/')), m = maximum.split(QLatin1Char('/'));
  if (c.size() != 2 || m.size() != 2) return true;
  const double c1 = number(c[0]), c2 = number(c[1]), m1 = number(m[0]), m2 = number(m[1]);
  if (c1 > m1) return false;
  return strict ? !(c2 > m2) : !(c2 < m2);
}

QString TDrawing_Calculation::OutdoorUnitLimit(int kind, int count, int key) const {
  const TCalcOutdoorUnit* ou = outdoorUnit();
  const char* column = OutdoorUnitLimitColumn(kind, count);
  if (!ou || !column) return QString();
  return OutdoorUnitLimitOfText(kind, ou->Limit(column), count, key);
}

// Leaves the limit at 0 when no row holds that many boxes, so any height between boxes then fails
// control 10. ChBoxCount comes from the sizing walk, so the run has to be complete.
void TDrawing_Calculation::GetMaxHeightBetweenChBoxes(int caseNumber) {
  ChBoxHeightLimit = 0;
  if (!reference_) return;
  // The rows are ordered by outdoor unit, case and number of boxes: the first that holds the
  // boxes counted gives the limit.
  for (const TChBoxHeightRow& r : reference_->ChBoxHeights)
    if (r.OutdoorUnit == OutdoorUnitCode && r.Case == caseNumber && r.ChBoxes >= ChBoxCount) {
      ChBoxHeightLimit = r.MaxHeight;
      return;
    }
}

namespace {
int drawingOf(const QList<TCalculationItem>& items) {
  for (const TCalculationItem& i : items)
    if (i.DrawingId != 0) return i.DrawingId;
  return 0;
}

double numberOf(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  if (v.typeId() == QMetaType::QString) return number(v.toString());
  return v.toDouble();
}

// Binary sums of metres must not fail a rule they meet exactly.
bool withinLimit(double current, double maximum) { return tol::AtMost(std::fabs(current), std::fabs(maximum)); }
}  // namespace

// Builds the 21 controls in the order of their numbers. In stored mode the current values come
// from the saved drawing, while the limits still come from the outdoor unit, the counts of the run
// and the limits set on the drawing. An unknown outdoor unit gives limits of 0.
void TDrawing_Calculation::BuildPipingControls(bool storedRowMode, TDataSet* drawingControls) {
  Controls.clear();
  static const TCalcOutdoorUnit none;
  const TCalcOutdoorUnit* found = outdoorUnit();
  const TCalcOutdoorUnit& ou = found ? *found : none;
  const TPipingMeasures& m = Measures;
  const QStringList& columns = PipingControlColumns();

  // The drawing as stored, for the current values of a read-only document.
  QHash<QString, QVariant> stored;
  if (storedRowMode) {
    TQ_User q;
    q.SQL().SetText(QStringLiteral("SELECT * FROM DRAWING WHERE DR_ID = :DR_ID"));
    q.ParamByName(QStringLiteral("DR_ID")).SetValue(drawingOf(items_));
    q.Open();
    if (!q.IsEmpty())
      for (const QString& c : columns)
        if (TField* f = q.FindField(c)) stored.insert(c, f->IsNull() ? QVariant() : f->Value());
  }
  // A limit the user set on the drawing, when there is one.
  auto overrideOf = [drawingControls](const char* column, double& value) {
    TField* f = drawingControls && drawingControls->Active() && !drawingControls->IsEmpty()
                    ? drawingControls->FindField(QString::fromLatin1(column))
                    : nullptr;
    if (!f || f->IsNull()) return false;
    value = f->AsFloat();
    return true;
  };
  const int count = IndoorUnitCount;
  auto limit = [&](int kind) { return number(OutdoorUnitLimit(kind, count, 0)); };
  auto column = [&](const char* name) { return number(ou.Limit(name)); };
  // Ordered by control number minus one. Controls 12 and 21 compare texts and have 0 here.
  // Controls 16 to 18 share one measure, the largest length difference between units, since only
  // one of them applies at a time.
  const double measured[21] = {m.LenOuIu,       m.LenTotal,          m.LenTotalFirstMkitIu,  m.HeightOuIu,
                               m.HeightBtwIu,   m.LenFirstMkitIu,    m.LowestIu,             m.HighestIu,
                               m.LenBtwMkitAndIu, m.HeightBtwChBox,  m.HeightBtwIuSameChBox, 0,
                               m.HeightBtwMkAndIu, m.LenOuMk,        m.OilToProvide,         m.LengthBtwIuTwin,
                               m.LengthBtwIuTwin, m.LengthBtwIuTwin, m.LenTotal2,            m.LenBtwMkitAndIu2Hp,
                               0};
  auto current = [&](int id) { return storedRowMode ? numberOf(stored.value(columns[id - 1])) : measured[id - 1]; };
  auto currentText = [&](int id, const QString& measuredText) {
    return storedRowMode ? stored.value(columns[id - 1]).toString() : measuredText;
  };
  auto add = [&](int id, const QString& cur, const QString& max, bool ok, const QString& msg = QString()) {
    Controls << TPipingControl{id, cur, max, ok, msg};
  };
  auto addNumbers = [&](int id, double cur, double max, bool ok) { add(id, FloatToStrDot(cur), FloatToStrDot(max), ok); };
  auto addDefault = [&](int id, double max) {
    const double cur = current(id);
    addNumbers(id, cur, max, withinLimit(cur, max));
  };

  addDefault(1, limit(1));
  double value = 0;
  addDefault(2, overrideOf("DR_LEN_TOTAL_LIMIT", value) ? value : limit(2));
  addDefault(3, column("OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU"));
  // The height to the outdoor unit is measured without its sign, so the more generous of the
  // limits below and above is used; controls 7 and 8 check each direction separately.
  addDefault(4, std::max(limit(4), column("OU_MAX_HEIGHT_BTW_OU_UNDER_IU")));
  addDefault(5, column("OU_MAX_HEIGHT_BTW_EACH_IU"));
  addDefault(6, overrideOf("DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT", value) ? value : column("OU_MAX_LEN_BTW_FIRST_MKIT_N_IU"));
  {
    // Heights are signed: a positive height lies below the outdoor unit.
    const double lowest = std::max(0.0, current(7)), maxBelow = limit(4);
    addNumbers(7, lowest, maxBelow, tol::AtMost(lowest, maxBelow));
    const double highest = std::min(0.0, current(8)), maxAbove = -column("OU_MAX_HEIGHT_BTW_OU_UNDER_IU");
    addNumbers(8, highest, maxAbove, tol::Reaches(highest, maxAbove));
  }
  addDefault(9, overrideOf("DR_LEN_BTW_MKIT_AND_IU_LIMIT", value)
                    ? value
                    : number(OutdoorUnitLimit(5, 0, UseHeaders ? 1 : 0)));
  // Sets ChBoxHeightLimit for the next line. Case 1 applies when no indoor unit lies below the
  // outdoor unit, case 2 otherwise.
  GetMaxHeightBetweenChBoxes(NoIndoorUnitBelow ? 1 : 2);
  addDefault(10, ChBoxHeightLimit);
  addDefault(11, column("OU_MAX_HEIGHT_BTW_IU_SAME_CHBOX"));
  {
    const QString max = ou.Limit("OU_MAX_LEN_BTW_IU_SAME_CHBOX");
    const QString cur = currentText(12, m.LenTotalAfterChBox);
    add(12, cur, max, CompareRatioText(cur, max, true));
  }
  addDefault(13, column("OU_MAX_HEIGHT_BTW_MK_AND_IU"));
  addDefault(14, limit(0));
  {
    const double oil = current(15);
    // There is no real maximum: -1 is only a marker, and the control passes when no oil has to be
    // added.
    addNumbers(15, oil, -1, oil == 0);
  }
  {
    const QString& tc = TechnologyCategory;
    const bool applies = !(tc == QLatin1String("KELDA") || tc == QLatin1String("KELDA_VRF") ||
                           tc == QLatin1String("WMB_VRF")) ||
                         UseHeaders;
    const char* limits[3] = {"OU_MAX_LEN_BTW_IU_TWIN", "OU_MAX_LEN_BTW_IU_TRIPLE", "OU_MAX_LEN_BTW_IU_QUAD"};
    // Only the control that matches the number of units is active: with 3 units control 17
    // compares the measured difference, while 16 and 18 get a current value of 0 and pass. KELDA,
    // KELDA_VRF and WMB_VRF are checked only when headers are used.
    for (int units = 2; units <= 4; ++units) {
      const int id = 14 + units;
      const double max = applies ? column(limits[units - 2]) : 0;
      const double cur = applies && count == units ? current(id) : 0;
      addNumbers(id, cur, max, withinLimit(cur, max));
    }
  }
  addDefault(19, TwoCircuitOutdoorUnits().contains(OutdoorUnitCode) ? 35 : 0);
  addDefault(20, column("OU_MAX_LEN_BTW_MKIT_AND_IU_2HP"));
  {
    const QString max = BalancingRuleApplies ? ou.BalanceRatio : QString();
    const QString cur = currentText(21, m.BalanceRatio);
    // Where the balancing rule does not apply, the maximum is empty and the ratio passes. More
    // than one branch start fails the control even with a good ratio.
    const bool ok = CompareRatioText(cur, max, false) && BranchStartCount <= 1;
    const QString msg =
        number(ou.BalanceMaxBranches) < BranchStartCount + 1
            ? DrawingText("_MsgErr_Balancing_Rule_Branch", "Only 1 main branch allowed, which must be the first multikit.")
            : QString();
    add(21, cur, max, ok, msg);
  }
}

// ---------------------------------------------------------------- connection pieces and charge

QList<int> TDrawing_Calculation::CollectRecapChildren(int itemId, bool throughHeaders) const {
  // Finds the next items to be joined to this one, looking through pipe pieces. From a header,
  // further headers are looked through as well, so the pieces behind them count as outlets of the
  // first and they get no step of their own.
  QList<int> found;
  QSet<int> seen{itemId};
  std::function<void(int)> walk = [&](int id) {
    for (int ci : childrenOf(id)) {
      const TCalculationItem& c = items_[ci];
      if (seen.contains(c.Id)) continue;  // a damaged tree ends here
      seen.insert(c.Id);
      if (c.Kind == ikPipe || (throughHeaders && c.Kind == ikHeader))
        walk(c.Id);
      else if (isKind(c.Kind, {ikMultikit, ikHeader, ikChBox, ikIndoorUnit, ikVirtualIU}))
        found << c.Id;
    }
  };
  walk(itemId);
  return found;
}

namespace {
// Position 0 is the item itself, the following ones its successors from last to first. GasHp holds
// only sizes above 0, so its positions can differ from those of the other two lists.
struct TRecapSizes {
  QList<double> Liquid, GasLp, GasHp;
};

double entry(const QList<double>& list, int i) { return list.value(i, 0); }

bool within(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }
}  // namespace

// Works out the connection pieces without touching the database; StoreRunWrites applies the steps.
// Numbers count down while the recursion finishes the items below first: of three kits in a row
// the last gets 3 and the one at the start gets 1. toMm converts the size texts, so the caller
// decides on the format.
QList<TLokringRecapStep> TDrawing_Calculation::BuildLokringRecap(const std::function<double(const QString&)>& toMm) const {
  QList<TLokringRecapStep> steps;
  if (!reference_ || RecapStart == 0) return steps;
  int multikitNumber = FreeMultikitCount, chBoxNumber = SheetChBoxCount;
  QSet<int> visited;

  auto addSizes = [&](const TCalculationItem& it, TRecapSizes& sizes) {
    // Sizes of the current run come first; the texts stored on the item are only used when the run
    // has no section for it.
    const TSectionRow* row = SectionOf(it.Id);
    const QString liquid = row ? FloatToStrDot(row->Liquid) : it.LiquidSize;
    const QString gasLp = row ? FloatToStrDot(row->GasLp) : it.GasLpSize;
    const QString gasHp = row ? FloatToStrDot(row->GasHp) : it.GasHpSize;
    sizes.Liquid << toMm(liquid);
    sizes.GasLp << toMm(gasLp);
    const double hp = toMm(gasHp);
    if (hp > 0) sizes.GasHp << hp;
  };

  auto multikitRow = [&](const TCalculationItem& it, TLokringRecapRow& r, const QList<double>& sizes) {
    double d0 = entry(sizes, 0), d1 = entry(sizes, 1), d2 = entry(sizes, 2);
    // The smaller outlet goes to code B and the larger to code C, whatever order the successors
    // have.
    if (d1 > d2) std::swap(d1, d2);
    double d = std::max({d0, d1, d2});
    QList<const TLoktubeRow*> tubes;
    const QString family = it.Multikit == 0 ? QStringLiteral("LOKTUBE YT") : QStringLiteral("LOKTUBE YP");
    for (const TLoktubeRow& t : reference_->Loktubes)
      if (t.RefState == 0 && t.Collector == 0 && (it.Multikit > 1 || t.Reference.startsWith(family))) tubes << &t;
    const TLoktubeRow* tube = nullptr;
    if (!tubes.isEmpty()) {
      // Under 9 mm the smallest tube is used. Above that the first tube within 0.3 mm of the
      // largest pipe is taken, or else the largest tube available.
      if (d >= 9) {
        if (std::fabs(d - 25.4) >= 0.5) {
          for (const TLoktubeRow* t : tubes)
            if (within(t->Inlet, d, 0.3)) {
              tube = t;
              break;
            }
          if (!tube) tube = tubes.last();
        } else {
          // One inch is pressed with the 28.6 mm piece.
          for (const TLoktubeRow* t : tubes)
            if (tol::Equal(t->Inlet, 28.6)) {
              tube = t;
              break;
            }
        }
      } else {
        tube = tubes.first();
      }
    }
    if (tube) {
      r.Code = tube->Code;
      // From here on the connectors have to fit the tube rather than the pipe: each one leads from
      // the tube's inlet to one of the three pipe sizes. The loop does not stop at a match, so the
      // last fitting connector in catalogue order stays.
      d = tube->Inlet;
    }
    for (const TConnectorRow& c : reference_->Connectors) {
      if (c.RefState != 0 || c.Flare != 0 || c.Stopper != 0 || !within(c.Inlet, d, 0.1)) continue;
      if (within(c.Outlet, d0, 0.3)) r.CodeA = c.Code;
      if (within(c.Outlet, d1, 0.3)) r.CodeB = c.Code;
      if (within(c.Outlet, d2, 0.3)) r.CodeC = c.Code;
    }
  };

  auto headerRow = [&](TLokringRecapRow& r, const QList<double>& sizes) {
    // The third and fourth sizes are swapped in name only: sizes 1 and 2 go to codes B and B2,
    // sizes 3 and 4 to C and C2, as the outlets table shows.
    const double d0 = entry(sizes, 0), d1 = entry(sizes, 1), d3 = entry(sizes, 2), d2 = entry(sizes, 3),
                 d4 = entry(sizes, 4);
    double d = d0, e = std::max({d1, d2, d3, d4});
    QList<const TLoktubeRow*> tubes;
    for (const TLoktubeRow& t : reference_->Loktubes)
      if (t.RefState == 0 && t.Collector == 1) tubes << &t;
    if (!tubes.isEmpty()) {
      const TLoktubeRow* tube = tubes.first();
      if (d >= 12) {
        // One index serves both searches: it moves to the first matching inlet and from there to a
        // matching outlet. For 19 and 16 mm, tubes of 16/16, 19/13 and 19/16 give the third; the
        // first has the right outlet but is already passed. Running off the end selects the last
        // tube.
        int i = 0;
        while (i < tubes.size() && std::fabs(tubes[i]->Inlet - d) >= 0.5) ++i;
        while (i < tubes.size() && std::fabs(tubes[i]->Outlet - e) >= 0.5) ++i;
        tube = tubes[std::min(i, static_cast<int>(tubes.size()) - 1)];
      }
      r.Code = tube->Code;
      d = tube->Inlet;
      e = tube->Outlet;
    }
    const std::pair<double, QString*> outlets[4] = {{d1, &r.CodeB}, {d3, &r.CodeB2}, {d2, &r.CodeC}, {d4, &r.CodeC2}};
    for (const TConnectorRow& c : reference_->Connectors) {
      if (c.RefState != 0 || c.Flare != 0) continue;
      if (within(c.Inlet, d, 0.3)) {
        if (within(c.Outlet, d0, 0.3)) r.CodeA = c.Code;
        if (c.Stopper == 1) r.CodeA2 = c.Code;
      }
      if (within(c.Inlet, e, 0.3))
        for (const auto& [size, code] : outlets) {
          // A header outlet without a pipe has size 0 and is closed with a stopper; the others get
          // the connector for their size.
          if (size == 0 ? c.Stopper == 1 : within(c.Outlet, size, 0.3)) *code = c.Code;
        }
    }
  };

  auto chBoxRow = [&](const TCalculationItem& it, TLokringRecapRow& r, const TRecapSizes& sizes) {
    const auto box = reference_->ChBoxes.constFind(it.Code);
    const double t = box != reference_->ChBoxes.cend() ? box->GasLpToIndoor : 0;
    const double f = box != reference_->ChBoxes.cend() ? box->GasLpFromOutdoor : 0;
    r.Code = it.Code;
    struct Side {
      double Size;
      QString *First, *Second;
    };
    QList<Side> sides = {{entry(sizes.GasLp, 0), &r.CodeA, &r.CodeA2}, {entry(sizes.GasLp, 1), &r.CodeB, &r.CodeB2}};
    // A box without a high-pressure size leaves its C codes empty.
    if (!sizes.GasHp.isEmpty()) sides << Side{sizes.GasHp[0], &r.CodeC, &r.CodeC2};
    for (const TConnectorRow& c : reference_->Connectors) {
      if (c.RefState != 0 || c.Stopper != 0) continue;
      for (const Side& side : sides) {
        // When the pipe already has the size of the box outlet, a flare connector is enough.
        // Otherwise two pieces are needed: one without lokring at the box, and a reducer between
        // the pipe and the box size, which may be listed in either direction.
        if (within(t, side.Size, 0.3)) {
          if (c.Flare == 1 && c.WithoutLokring == 0 && within(c.Inlet, f, 0.3)) *side.First = c.Code;
        } else {
          if (c.WithoutLokring == 1 && within(c.Inlet, f, 0.3)) *side.First = c.Code;
          if (c.Flare == 0 && ((within(c.Inlet, side.Size, 0.3) && within(c.Outlet, f, 0.3)) ||
                               (within(c.Outlet, side.Size, 0.3) && within(c.Inlet, f, 0.3))))
            *side.Second = c.Code;
        }
      }
    }
  };

  std::function<void(int)> recap = [&](int id) {
    const TCalculationItem* found = item(id);
    if (!found || visited.contains(id)) return;  // a damaged tree is recapped once
    visited.insert(id);
    const TCalculationItem it = *found;
    TRecapSizes sizes;
    addSizes(it, sizes);
    const QList<int> successors = CollectRecapChildren(id, it.Kind == ikHeader);
    // The successors are visited backwards, which fixes both the order of the sizes and the
    // numbering. The number of this item is assigned only after the recursion.
    for (auto s = successors.crbegin(); s != successors.crend(); ++s) {
      const TCalculationItem* succ = item(*s);
      if (!succ) continue;
      addSizes(*succ, sizes);
      if (isKind(succ->Kind, {ikMultikit, ikHeader, ikChBox})) recap(succ->Id);
    }
    TLokringRecapStep step;
    step.ItemId = id;
    auto row = [&](int line) {
      TLokringRecapRow r;
      r.ItemId = id;
      r.DrawingId = it.DrawingId;
      r.Type = it.Kind;
      r.Line = line;
      return r;
    };
    if (isBranchKit(it.Kind)) {
      // These kits get no pieces, and rows left from an earlier run are removed. They still use up
      // a number, since FreeMultikitCount includes them.
      if ((it.Kind == ikMultikit && it.Multikit == 2) || (it.Kind == ikHeader && it.Multikit == 1)) {
        step.Delete = true;
      } else {
        // Each kit has a line per pipe: 1 low-pressure gas, 2 liquid, 3 high-pressure gas. The
        // third is left out when no high-pressure size was found.
        const std::pair<int, const QList<double>*> lines[3] = {{1, &sizes.GasLp}, {2, &sizes.Liquid}, {3, &sizes.GasHp}};
        for (const auto& [line, list] : lines) {
          if (line == 3 && list->isEmpty()) continue;
          TLokringRecapRow r = row(line);
          r.Number = multikitNumber;
          if (it.Kind == ikMultikit)
            multikitRow(it, r, *list);
          else
            headerRow(r, *list);
          step.Rows << r;
        }
      }
      --multikitNumber;
    } else if (it.Kind == ikChBox) {
      TLokringRecapRow r = row(0);
      r.Number = chBoxNumber;
      chBoxRow(it, r, sizes);
      step.Rows << r;
      --chBoxNumber;
    } else {
      return;
    }
    steps << step;
  };
  recap(RecapStart);
  return steps;
}

namespace {
// Moves on only when nothing was deleted; calling Next after a deletion would skip the row that
// has just become current.
void deleteRecapRows(TDataSet* recap, int itemId) {
  recap->First();
  while (!recap->Eof()) {
    if (recap->FieldByName(QStringLiteral("DI_ID"))->AsInteger() == itemId)
      recap->Delete();  // the next row becomes current
    else
      recap->Next();
  }
}

void fillRecapRow(TDataSet* recap, const TLokringRecapRow& row) {
  // Item id and line number together identify a row. An existing one is edited, so its key and any
  // code not found this time stay as they are.
  bool found = false;
  for (recap->First(); !recap->Eof(); recap->Next())
    if (recap->FieldByName(QStringLiteral("DI_ID"))->AsInteger() == row.ItemId &&
        recap->FieldByName(QStringLiteral("LR_LINE"))->AsInteger() == row.Line) {
      found = true;
      break;
    }
  auto set = [recap](const char* column, const QVariant& value) {
    recap->FieldByName(QString::fromLatin1(column))->SetValue(value);
  };
  if (found) {
    recap->Edit();
  } else {
    recap->Append();  // the key comes from the dataset's generator
    set("DI_ID", row.ItemId);
    set("DR_ID", row.DrawingId);
    set("LR_TYPE", row.Type);
    set("LR_LINE", row.Line);
  }
  set("LR_NUMBER", row.Number);
  // Only the codes found this time replace what the row holds.
  const std::pair<const char*, const QString*> codes[] = {{"LR_CODE", &row.Code},     {"LR_CODE_A", &row.CodeA},
                                                          {"LR_CODE_B", &row.CodeB},   {"LR_CODE_C", &row.CodeC},
                                                          {"LR_CODE_A2", &row.CodeA2}, {"LR_CODE_B2", &row.CodeB2},
                                                          {"LR_CODE_C2", &row.CodeC2}};
  for (const auto& [column, code] : codes)
    if (!code->isEmpty()) set(column, *code);
  recap->Post();
}
}  // namespace

// Carries out what the run has noted, the connection pieces first and the charge after them. Each
// flag is cleared before its work starts, so a failed write is not repeated by the next call. If
// the recap table is missing or closed, the recap is dropped and the charge is still calculated.
void TDrawing_Calculation::StoreRunWrites(TDataSet* recap) {
  if (RecapPending) {
    RecapPending = false;
    if (recap && recap->Active()) {
      // Sizes as the user sees them in millimetres (a German user's size forms included).
      const auto toMm = [](const QString& text) {
        const QString mm = DataModule_Reference ? DataModule_Reference->FormatPipeDiameter(text, 0, false) : text;
        return StrToFloatDotComma(mm.trimmed(), true);
      };
      TBookmarkKeeper keep(recap);
      try {
        for (const TLokringRecapStep& step : BuildLokringRecap(toMm)) {
          if (step.Delete)
            deleteRecapRows(recap, step.ItemId);
          else
            for (const TLokringRecapRow& row : step.Rows) fillRecapRow(recap, row);
        }
        // The pieces of items no longer on the drawing go with them.
        for (recap->First(); !recap->Eof();) {
          if (!byId_.contains(recap->FieldByName(QStringLiteral("DI_ID"))->AsInteger()))
            recap->Delete();  // the next row becomes current
          else
            recap->Next();
        }
      } catch (...) {
        // An unfinished edit or insert is cancelled so that the dataset is left usable, and the
        // charge is given up as well before the error goes on to the caller.
        if (recap->State() == dsEdit || recap->State() == dsInsert) recap->Cancel();
        ChargePending = false;
        throw;
      }
    }
  }
  if (ChargePending) {
    ChargePending = false;
    CalcRefrigerantCharge();
  }
}

namespace {
// The indoor-unit and piping charge is a sum of rounded charges (1.1 + 2.2 gives
// 3.3000000000000003): equal to the maximum on paper, it is not above it. No maximum, no limit.
bool chargeAboveMaximum(double indoorAndPiping, double maximum) {
  return maximum > 0 && tol::Exceeds(indoorAndPiping, maximum);
}
}  // namespace

// Fills in the charge totals without storing them in this method. The fields change only after a
// successful calculation: with no items, no drawing id or a missing pipe diameter it returns false
// and the former totals remain.
bool TDrawing_Calculation::ComputeRefrigerantCharge() {
  const int drawingId = drawingOf(items_);
  if (items_.isEmpty() || drawingId == 0) return false;
  TRefrigerant_Load_Calculation calculation;
  try {
    calculation.Calculate(drawingId);
  } catch (const ENo_CF_Refrigerant_Diameter& e) {
    qWarning().noquote() << "Drawing" << drawingId << ": no refrigerant charge:" << e.Message();
    return false;
  }
  RefrigerantTotal = calculation.TotalCharge;
  RefrigerantOutdoor = calculation.OutdoorUnitCharge;
  RefrigerantIndoorAndPiping = calculation.IndoorUnitCharge + calculation.PipingCharge;
  ChargeAboveMaximum = chargeAboveMaximum(RefrigerantIndoorAndPiping, calculation.MaxAdditionalCharge);
  return true;
}

// Calculates the charge and stores it through the query on the drawing's row. Unlike
// ComputeRefrigerantCharge it does not catch a missing diameter, so that error reaches the caller
// of StoreRunWrites.
void TDrawing_Calculation::CalcRefrigerantCharge() {
  const int drawingId = drawingOf(items_);
  if (items_.isEmpty() || drawingId == 0) return;
  TIBUpdateSQL update;
  update.ModifySQL().SetText(QStringLiteral(
      "UPDATE DRAWING SET DR_REFRIGERANT_LOAD_IU=:DR_REFRIGERANT_LOAD_IU, DR_REFRIGERANT_LOAD_OU=:DR_REFRIGERANT_LOAD_OU, "
      "DR_REFRIGERANT_LOAD_PIPING=:DR_REFRIGERANT_LOAD_PIPING, DR_REFRIGERANT_LOAD_TOTAL=:DR_REFRIGERANT_LOAD_TOTAL "
      "WHERE DR_ID=:OLD_DR_ID"));
  // Declared after the update object, so it is destroyed before it: if the calculation throws, the
  // query does not outlive the object it refers to. On the normal path the link is undone
  // explicitly at the end.
  TQ_User q;
  q.SQL().SetText(QStringLiteral(
      "SELECT DR_ID, DR_REFRIGERANT_LOAD_IU, DR_REFRIGERANT_LOAD_OU, DR_REFRIGERANT_LOAD_PIPING, "
      "DR_REFRIGERANT_LOAD_TOTAL FROM DRAWING WHERE DR_ID = :DR_ID"));
  q.ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  q.SetUpdateObject(&update);
  q.Open();
  TRefrigerant_Load_Calculation calculation;
  calculation.StoreInDrawing(&q);
  RefrigerantTotal = calculation.TotalCharge;
  RefrigerantOutdoor = calculation.OutdoorUnitCharge;
  RefrigerantIndoorAndPiping = calculation.IndoorUnitCharge + calculation.PipingCharge;
  ChargeAboveMaximum = chargeAboveMaximum(RefrigerantIndoorAndPiping, calculation.MaxAdditionalCharge);
  q.Close();
  q.SetUpdateObject(nullptr);
}
