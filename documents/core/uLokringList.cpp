/*
 * Counts the connection pieces of a revision into ten sections and turns the counts into tables
 * for display, print and export. BuildLokringList clears the old result and passes the codes of
 * each recap row to AddFitting, which also adds inserts and Lokprep volume. ReduceInserts then
 * takes inserts off, addUnitConnections adds connectors for flared unit pipes, and the total
 * volume is split into bottles last. Counts stay in m_counts until fillTables copies them out.
 * Lookups move the current row of the shared reference tables, so a scan must not continue after a
 * lookup in the same table.
 */
#include "documents/core/uLokringList.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"

namespace {

QString L(const char* text) { return QString::fromLatin1(text); }

// Unit pipes and connectors of one size: the reference data's inch sizes written in millimetres.
constexpr double kConnectorTolerance = 0.3;
// Inserts and bottles are read from the same reference values they are compared with.
constexpr double kExactTolerance = 0.01;
// A unit pipe of 20 mm and more is brazed, never flared.
constexpr double kLargestFlare = 20;

struct TSectionSpec {
  const char* table;
  const char* title;
  // A pointer to member, so this constant table can be set up before the reference module exists;
  // reference() resolves it on use.
  TMemTable* TDataModule_Reference::*source;
  const char* key;
  const char* designation;
  const char* reference;
  const char* size;
  const char* sizeOut;  // null: no outlet size
  bool exportCode;
  bool exportQuantity;
};

using R = TDataModule_Reference;
// Indexed by TSection, so the rows must keep the order of that enum. Three sections share the tube
// table and five the connector table; the text of the code decides which section a piece goes to.
const TSectionSpec kSections[TLokringList::SectionCount] = {
    {"kbmMemTable_LoktubeYT", "LOKTUBE YT", &R::kbmMemTable_Loktube, "LT_CODE", "LT_REFERENCE", "LT_REF_LOKRING",
     "LT_INLET_DIAMETER_MM", nullptr, false, true},
    {"kbmMemTable_LoktubeYP", "LOKTUBE YP", &R::kbmMemTable_Loktube, "LT_CODE", "LT_REFERENCE", "LT_REF_LOKRING",
     "LT_INLET_DIAMETER_MM", nullptr, false, true},
    {"kbmMemTable_Loktube", "LOKTUBE", &R::kbmMemTable_Loktube, "LT_CODE", "LT_REFERENCE", "LT_REF_LOKRING",
     "LT_INLET_DIAMETER_MM", nullptr, false, true},
    {"kbmMemTable_Straight", "Straight joins", &R::kbmMemTable_Lokring_Connector, "LC_CODE", "LC_REFERENCE",
     "LC_REF_LOKRING", "LC_INLET_DIAMETER_MM", "LC_OUTLET_DIAMETER_MM", false, true},
    {"kbmMemTable_Reducer", "Joins with reducer", &R::kbmMemTable_Lokring_Connector, "LC_CODE", "LC_REFERENCE",
     "LC_REF_LOKRING", "LC_INLET_DIAMETER_MM", "LC_OUTLET_DIAMETER_MM", false, true},
    {"kbmMemTable_Flare", "Joins with Flare", &R::kbmMemTable_Lokring_Connector, "LC_CODE", "LC_REFERENCE",
     "LC_REF_LOKRING", "LC_INLET_DIAMETER_MM", "LC_OUTLET_DIAMETER_MM", false, false},
    {"kbmMemTable_Without_Lokring", "Flares without Lokring", &R::kbmMemTable_Lokring_Connector, "LC_CODE",
     "LC_REFERENCE", "LC_REF_LOKRING", "LC_INLET_DIAMETER_MM", nullptr, true, true},
    {"kbmMemTable_Stopper", "Stoppers", &R::kbmMemTable_Lokring_Connector, "LC_CODE", "LC_REFERENCE",
     "LC_REF_LOKRING", "LC_INLET_DIAMETER_MM", nullptr, true, true},
    {"kbmMemTable_Insert", "Stabilisation inserts !*", &R::kbmMemTable_Lokring_Insert, "LI_CODE", "LI_REFERENCE",
     "LI_REF_LOKRING", "LI_DIAMETER_MM", nullptr, true, true},
    {"kbmMemTable_Lokprep", "LOKPREP LT/HT", &R::kbmMemTable_Lokprep, "LP_CODE", "LP_REFERENCE", "LP_REF_LOKRING",
     "LP_CAPACITY_ML", nullptr, true, true},
};

TMemTable* reference(TMemTable* R::*member) { return DataModule_Reference ? DataModule_Reference->*member : nullptr; }

// The reference row of a code, or null; the table is left on it.
TMemTable* findRow(TMemTable* R::*member, const char* key, const QString& code) {
  TMemTable* t = reference(member);
  if (!t || !t->Active() || code.isEmpty()) return nullptr;
  return t->Locate(L(key), code) ? t : nullptr;
}

// Strictly below the tolerance: 9.52 and 9.5 are the same size, 12 and 12.7 are not.
bool sameSize(double a, double b) { return std::fabs(a - b) < kConnectorTolerance; }

double lokprepVolume(double diameter) {
  return DataModule_Reference ? DataModule_Reference->GetLokprepQuantity(diameter) : 0;
}

}  // namespace

TLokringList::TLokringList(QObject* owner) : QObject(owner) { defineTables(); }

// Only code and quantity are stored; designation, reference and sizes are lookup columns found
// through LR_CODE. The source table is resolved once, here, so the reference module has to exist
// before this object is created for the lookups to have a data set.
void TLokringList::defineTables() {
  for (int s = 0; s < SectionCount; ++s) {
    const TSectionSpec& spec = kSections[s];
    auto* t = new TMemTable(this);
    t->setObjectName(L(spec.table));
    TMemTable* source = reference(spec.source);
    new TField(t, QStringLiteral("LR_CODE"), ftString, 50);
    auto lookup = [&](const char* name, TFieldType type, const char* result) {
      auto* f = new TField(t, L(name), type, type == ftString ? 100 : 0, fkLookup);
      f->SetKeyFields(QStringLiteral("LR_CODE"));
      f->SetLookupDataSet(source);
      f->SetLookupKeyFields(L(spec.key));
      f->SetLookupResultField(L(result));
    };
    lookup("lkup_designation", ftString, spec.designation);
    lookup("lkup_reference", ftString, spec.reference);
    lookup("lkup_Size", ftFloat, spec.size);
    if (spec.sizeOut) lookup("lkup_Size_Out", ftFloat, spec.sizeOut);
    new TField(t, QStringLiteral("FI_QUANTITY"), ftInteger);
    t->CreateTable();
    m_tables[s] = t;
  }
  kbmMemTable_LoktubeYT = m_tables[LoktubeYT];
  kbmMemTable_LoktubeYP = m_tables[LoktubeYP];
  kbmMemTable_Loktube = m_tables[Loktube];
  kbmMemTable_Straight = m_tables[Straight];
  kbmMemTable_Reducer = m_tables[Reducer];
  kbmMemTable_Flare = m_tables[Flare];
  kbmMemTable_Without_Lokring = m_tables[Without_Lokring];
  kbmMemTable_Stopper = m_tables[Stopper];
  kbmMemTable_Insert = m_tables[Insert];
  kbmMemTable_Lokprep = m_tables[Lokprep];
}

QString TLokringList::SectionTitle(TSection section) { return L(kSections[section].title); }

int TLokringList::Quantity(TSection section, const QString& code) const {
  for (const TCounted& c : m_counts[section])
    if (c.Code == code) return c.Quantity;
  return 0;
}

void TLokringList::clear() {
  for (int s = 0; s < SectionCount; ++s) {
    m_counts[s].clear();
    if (!m_tables[s]->Active()) m_tables[s]->CreateTable();
    m_tables[s]->EmptyTable();
  }
}

bool TLokringList::BuildLokringList(bool fill) {
  // The list covers every line of the revision, under the page's own caption.
  if (DataModule_Selection) {
    DataModule_Selection->ClearLineFilter();
    DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
  }
  return BuildLokringList(DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0, fill);
}

// With fill false it stops after the recap query: counts and tables are left empty, while
// LokprepVolume and GermanUser keep the values they had before.
bool TLokringList::BuildLokringList(int revisionId, bool fill) {
  clear();
  RevisionId = revisionId;
  TQ_User recap;
  // Rooms and selections are tested with EXISTS rather than joined, so a group with several indoor
  // units still gives each recap row once.
  recap.SQL().SetText(QStringLiteral(
      "SELECT DISTINCT LR.LR_ID, LR.LR_CODE, LR.LR_CODE_A, LR.LR_CODE_B, LR.LR_CODE_C, LR.LR_CODE_A2, LR.LR_CODE_B2, "
      "LR.LR_CODE_C2 FROM LOKRING_RECAP LR JOIN DRAWING DR ON DR.DR_ID = LR.DR_ID "
      "WHERE DR.DR_QUANTITATIVE = 1 AND EXISTS (SELECT 1 FROM INDOOR_UNIT_SELECTION IUS "
      "JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID "
      "WHERE IUS.GR_ID = DR.GR_ID AND SE.RE_ID = :RE_ID) ORDER BY LR.LR_ID"));
  recap.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  recap.Open();
  // Read before the loop moves the cursor. Unit connections do not count towards it, so a revision
  // with those alone returns false.
  const bool hasPieces = !recap.Eof();
  if (!fill) return hasPieces;

  LokprepVolume = 0;
  GermanUser = Manager && Manager->LanguageCode == QLatin1String("DE") && DataModule_Identification &&
               DataModule_Identification->CompanyCountryCode() == QLatin1String("Germany");
  auto column = [&recap](const char* name) { return recap.FieldByName(L(name))->AsString(); };
  for (; !recap.Eof(); recap.Next()) {
    const QString piece = column("LR_CODE");
    // LOKTUBE is also part of LOKTUBEYT and LOKTUBEYP, so the longer keywords are tried first and
    // the plain one only when both fail. Otherwise a Y piece would be counted under Loktube as
    // well.
    if (!AddFitting(LoktubeYT, QStringLiteral("LOKTUBEYT"), piece) &&
        !AddFitting(LoktubeYP, QStringLiteral("LOKTUBEYP"), piece))
      AddFitting(Loktube, QStringLiteral("LOKTUBE"), piece);
    const QString a = column("LR_CODE_A"), b = column("LR_CODE_B"), c = column("LR_CODE_C");
    const QString a2 = column("LR_CODE_A2"), b2 = column("LR_CODE_B2"), c2 = column("LR_CODE_C2");
    const QStringList joints = {a, b, c, a2, b2, c2};
    // AddFitting ignores a joint without the keyword, so the codes are simply offered to one
    // section after another, and an empty joint counts nowhere. A code holding both FLARE and TUBE
    // is kept out of Flare and counted under Without_Lokring.
    for (const QString& j : joints) AddFitting(Straight, QStringLiteral("NK"), j);
    for (const QString& j : joints) AddFitting(Reducer, QStringLiteral("NR"), j);
    for (const QString& j : joints) AddFitting(Flare, QStringLiteral("FLARE"), j, QStringLiteral("TUBE"));
    for (const QString& j : joints) AddFitting(Without_Lokring, QStringLiteral("TUBE"), j);
    for (const QString& j : joints) AddFitting(Stopper, QStringLiteral("VS"), j);

    // A tube piece brings its own inserts at its ends.
    if (piece.contains(QLatin1String("LOKTUBEYT"))) {
      // The joints of this row were counted just before, so their inserts are there to be taken
      // off, three of the inlet diameter here. ReduceInserts does not go below zero, so running it
      // before the joints could lose part of the subtraction.
      ReduceInserts(QStringLiteral("LOKTUBEYT"), piece, QStringLiteral("LT_INLET_DIAMETER_MM"), 3);
    } else if (piece.contains(QLatin1String("LOKTUBEYP"))) {
      ReduceInserts(QStringLiteral("LOKTUBEYP"), piece, QStringLiteral("LT_INLET_DIAMETER_MM"), 3);
    } else {
      // A plain tube takes one insert off at end A unless that end is a stopper, for which
      // AddFitting adds no insert.
      if (!a.contains(QLatin1String("VS")))
        ReduceInserts(QStringLiteral("LOKTUBE"), piece, QStringLiteral("LT_INLET_DIAMETER_MM"), 1);
      for (const QString& end : {b, b2, c, c2})
        if (!end.contains(QLatin1String("VS")))
          ReduceInserts(QStringLiteral("LOKTUBE"), piece, QStringLiteral("LT_OUTLET_DIAMETER_MM"), 1);
      // An end with a TUBE connector takes off one more insert, of the outlet diameter in the
      // connector's own row.
      for (const QString& end : {a, b, c})
        if (end.contains(QLatin1String("TUBE")))
          ReduceInserts(QStringLiteral("TUBE"), end, QStringLiteral("LC_OUTLET_DIAMETER_MM"), 1);
    }
    // Waiting events are handled between rows, while the counts are only partly built and the
    // tables still empty.
    QCoreApplication::processEvents();
  }

  // Must come before the bottles are worked out: connectors added here can raise LokprepVolume
  // too.
  addUnitConnections();

  for (int bottle : LokprepBottles(LokprepVolume)) {
    TMemTable* t = reference(&R::kbmMemTable_Lokprep);
    if (!t || !t->Active()) break;
    // A size missing from the reference data is skipped.
    for (t->First(); !t->Eof(); t->Next())
      if (std::fabs(t->FieldByName(QStringLiteral("LP_CAPACITY_ML"))->AsFloat() - bottle) < kExactTolerance) {
        // AddFitting looks the code up in the table being scanned and so can move its current row;
        // the break right after it ends the scan before that matters.
        AddFitting(Lokprep, QStringLiteral("LOKPREP"), t->FieldByName(QStringLiteral("LP_CODE"))->AsString());
        break;
      }
  }
  fillTables();
  return hasPieces;
}

// Handles units whose drawing flags a flare on their side: item type 5 is looked up as an outdoor
// unit, type 6 as an indoor one. Each pipe size below 20 mm goes to MatchConnector.
void TLokringList::addUnitConnections() {
  TQ_User items;
  items.SQL().SetText(QStringLiteral(
      "SELECT DISTINCT DR.DR_OU_FLARE, DR.DR_IU_FLARE, DI.DI_ID, DI.DI_TYPE, DI.DI_CODE FROM DRAWING_ITEMS DI "
      "JOIN DRAWING DR ON DR.DR_ID = DI.DR_ID JOIN GROUPS G ON G.GR_ID = DR.GR_ID "
      "WHERE G.GR_OU_CODE IS NOT NULL AND DR.DR_QUANTITATIVE = 1 AND DR.DR_USE_LOKRING = 1 "
      "AND (DR.DR_OU_FLARE = 1 OR DR.DR_IU_FLARE = 1) AND DI.DI_TARGET = 2 AND DI.DI_TYPE IN (5, 6) "
      "AND EXISTS (SELECT 1 FROM INDOOR_UNIT_SELECTION IUS JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
      "JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID WHERE IUS.GR_ID = DR.GR_ID AND SE.RE_ID = :RE_ID) ORDER BY DI.DI_ID"));
  items.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
  items.Open();
  auto matchSizes = [this](TMemTable* unit, std::initializer_list<const char*> columns, bool lastOptional) {
    int i = 0;
    for (const char* c : columns) {
      const QString text = unit->FieldByName(L(c))->AsString();
      ++i;
      // An outdoor unit may have no third pipe, and its blank size is skipped before it is parsed.
      // Sizes 15.88, 9.52 and blank give two connector searches; with 22.2 in place of 15.88 only
      // one is left.
      if (lastOptional && i == int(columns.size()) && text.trimmed().isEmpty()) continue;
      const double size = StrToFloatDotComma(text, true);
      if (size < kLargestFlare) MatchConnector(size);
    }
  };
  for (; !items.Eof(); items.Next()) {
    const int type = items.FieldByName(QStringLiteral("DI_TYPE"))->AsInteger();
    const QString code = items.FieldByName(QStringLiteral("DI_CODE"))->AsString();
    if (items.FieldByName(QStringLiteral("DR_OU_FLARE"))->AsInteger() == 1 && type == 5) {
      if (TMemTable* unit = findRow(&R::kbmMemTable_Outdoor_Unit, "OU_CODE", code))
        matchSizes(unit, {"OU_GAZ_PIPE_SIZE_LP_MM", "OU_LIQUID_PIPE_SIZE_MM", "OU_GAZ_PIPE_SIZE_HP_MM"}, true);
    } else if (items.FieldByName(QStringLiteral("DR_IU_FLARE"))->AsInteger() == 1 && type == 6) {
      if (TMemTable* unit = findRow(&R::kbmMemTable_Indoor_Unit, "IU_CODE", code))
        matchSizes(unit, {"IU_GAZ_PIPE_SIZE_MM", "IU_LIQUID_PIPE_SIZE_MM"}, false);
    }
  }
}

// A German user gets every matching connector without Lokring and every matching reducer, so one
// pipe can add several pieces. Other users get at most one flare connector, the first of the right
// inlet size.
void TLokringList::MatchConnector(double diameter) {
  TMemTable* t = reference(&R::kbmMemTable_Lokring_Connector);
  if (!t || !t->Active()) return;
  // The German size form of the diameter, for reducers to metric tubes.
  double germanSize = 0;
  if (GermanUser && DataModule_Reference)
    germanSize = StrToFloatDotComma(DataModule_Reference->GetPipeSizeText(true, diameter), true);
  // The rows are read into values first: AddFitting looks rows up in the same table.
  struct Row {
    QString code;
    int flare, without;
    double inlet, outlet;
  };
  QList<Row> rows;
  for (t->First(); !t->Eof(); t->Next()) {
    if (t->FieldByName(QStringLiteral("LC_REF_STATE"))->AsInteger() != 0 ||
        t->FieldByName(QStringLiteral("LC_STOPPER"))->AsInteger() != 0)
      continue;
    const int flare = t->FieldByName(QStringLiteral("LC_FLARE"))->AsInteger();
    const int without = t->FieldByName(QStringLiteral("LC_WITHOUT_LOKRING"))->AsInteger();
    if (!GermanUser && (flare != 1 || without != 0)) continue;
    rows.append({t->FieldByName(QStringLiteral("LC_CODE"))->AsString(), flare, without,
                 t->FieldByName(QStringLiteral("LC_INLET_DIAMETER_MM"))->AsFloat(),
                 t->FieldByName(QStringLiteral("LC_OUTLET_DIAMETER_MM"))->AsFloat()});
  }
  for (const Row& r : rows) {
    if (!GermanUser) {
      if (!sameSize(r.inlet, diameter)) continue;
      AddFitting(Flare, QStringLiteral("FLARE"), r.code, QStringLiteral("TUBE"));
      // One pipe end takes one connector, so the search stops at the first row of that size.
      return;
    }
    if (r.without == 1 && sameSize(r.inlet, diameter)) AddFitting(Without_Lokring, QStringLiteral("TUBE"), r.code);
    if (r.flare != 0) continue;
    // A reducer fits either way round: with a diameter of 9.52 and a German size of 10, both 9.52
    // to 10 and 10 to 9.52 match.
    if ((sameSize(r.inlet, diameter) && sameSize(r.outlet, germanSize)) ||
        (sameSize(r.outlet, diameter) && sameSize(r.inlet, germanSize)))
      AddFitting(Reducer, QStringLiteral("NR"), r.code);
  }
}

QList<int> TLokringList::LokprepBottles(double volume) {
  // The volume is a sum of many small joint volumes: what is left within the tolerance of 0 needs
  // no bottle, and a volume within it of 50 ml fills the large one.
  QList<int> bottles;
  for (double left = volume; tol::Exceeds(left, 0);) {
    // For 120 ml, 50 leaves 70, 50 leaves 20, 15 leaves 5 and a last 15 goes below 0, so the
    // result is 50, 50, 15, 15. A volume of 0 gives an empty list.
    bottles << (tol::Reaches(left, 50) ? 50 : 15);
    left -= bottles.last();
  }
  return bottles;
}

double TLokringList::sizeOf(TSection section, const QString& code, bool outlet) const {
  const TSectionSpec& spec = kSections[section];
  const char* column = outlet ? spec.sizeOut : spec.size;
  // -1 stands for an unknown size: the section has no such column, or the code has no reference
  // row. AddFitting tests for a negative value.
  if (!column) return -1;
  TMemTable* row = findRow(spec.source, spec.key, code);
  return row ? row->FieldByName(L(column))->AsFloat() : -1;
}

// The section decides where the piece is counted, the keyword which inserts and volume it brings.
// A keyword without a branch below, such as TUBE or LOKTUBE, changes the count alone. The result
// tells whether the code matched, not whether the reference data knows it.
bool TLokringList::AddFitting(TSection section, const QString& keyword, const QString& code, const QString& excluded) {
  if (!code.contains(keyword) || (!excluded.isEmpty() && code.contains(excluded))) return false;
  QList<TCounted>& counts = m_counts[section];
  auto found = std::find_if(counts.begin(), counts.end(), [&code](const TCounted& c) { return c.Code == code; });
  if (found != counts.end()) ++found->Quantity;
  else counts.append({code, 1});
  // A piece missing from the reference data is counted, without inserts or volume.
  const double size = sizeOf(section, code, false);
  const double sizeOut = sizeOf(section, code, true);
  if (keyword == QLatin1String("NK")) {
    if (size < 0) return true;
    // Both ends are taken at the inlet size, so one piece adds two inserts and twice the volume of
    // that diameter.
    addInsert(size, 2);
    LokprepVolume += 2 * lokprepVolume(size);
  } else if (keyword == QLatin1String("NR")) {
    // Each end of a reducer has its own diameter and adds one insert and one volume for it.
    if (size >= 0) {
      addInsert(size, 1);
      LokprepVolume += lokprepVolume(size);
    }
    if (sizeOut >= 0) {
      addInsert(sizeOut, 1);
      LokprepVolume += lokprepVolume(sizeOut);
    }
  } else if (keyword == QLatin1String("FLARE")) {
    // The inlet is the side MatchConnector fits to the unit pipe; only the outlet brings an insert
    // and volume.
    if (sizeOut < 0) return true;
    addInsert(sizeOut, 1);
    LokprepVolume += lokprepVolume(sizeOut);
  } else if (keyword == QLatin1String("VS")) {
    if (size >= 0) LokprepVolume += lokprepVolume(size);
  }
  return true;
}

void TLokringList::addInsert(double diameter, int count) {
  TMemTable* t = reference(&R::kbmMemTable_Lokring_Insert);
  if (!t || !t->Active() || !DataModule_Reference) return;
  const double wall = DataModule_Reference->GetTubeWallThickness(diameter);
  for (t->First(); !t->Eof(); t->Next()) {
    // Diameter and wall must both match, since one diameter can have inserts for several wall
    // thicknesses. The first such row is counted; with none, nothing is added.
    if (std::fabs(t->FieldByName(QStringLiteral("LI_DIAMETER_MM"))->AsFloat() - diameter) >= kExactTolerance ||
        std::fabs(t->FieldByName(QStringLiteral("LI_THICKNESS_MM"))->AsFloat() - wall) >= kExactTolerance)
      continue;
    const QString code = t->FieldByName(QStringLiteral("LI_CODE"))->AsString();
    QList<TCounted>& counts = m_counts[Insert];
    auto found = std::find_if(counts.begin(), counts.end(), [&code](const TCounted& c) { return c.Code == code; });
    if (found != counts.end()) found->Quantity += count;
    else counts.append({code, count});
    return;
  }
}

void TLokringList::ReduceInserts(const QString& keyword, const QString& code, const QString& diameterColumn,
                                 int count) {
  if (!code.contains(keyword)) return;
  // TUBE alone does not contain LOKTUBE, so it leads to the connector table and the longer
  // keywords to the tube table. The diameter column passed in must belong to the table chosen
  // here.
  TMemTable* row = keyword.contains(QLatin1String("LOKTUBE")) ? findRow(&R::kbmMemTable_Loktube, "LT_CODE", code)
                                                               : findRow(&R::kbmMemTable_Lokring_Connector, "LC_CODE", code);
  if (!row || !DataModule_Reference) return;
  const double diameter = row->FieldByName(diameterColumn)->AsFloat();
  TMemTable* inserts = reference(&R::kbmMemTable_Lokring_Insert);
  if (!inserts || !inserts->Active()) return;
  const double wall = DataModule_Reference->GetTubeWallThickness(diameter);
  QString insert;
  for (inserts->First(); !inserts->Eof(); inserts->Next())
    if (std::fabs(inserts->FieldByName(QStringLiteral("LI_DIAMETER_MM"))->AsFloat() - diameter) < kExactTolerance &&
        std::fabs(inserts->FieldByName(QStringLiteral("LI_THICKNESS_MM"))->AsFloat() - wall) < kExactTolerance) {
      insert = inserts->FieldByName(QStringLiteral("LI_CODE"))->AsString();
      break;
    }
  QList<TCounted>& counts = m_counts[Insert];
  for (int i = 0; i < counts.size(); ++i) {
    if (insert.isEmpty() || counts[i].Code != insert) continue;
    // Taking 3 from a count of 2 removes the entry, so no zero or negative quantity reaches the
    // table.
    if (count >= counts[i].Quantity) counts.removeAt(i);
    else counts[i].Quantity -= count;
    return;
  }
}

void TLokringList::fillTables() {
  for (int s = 0; s < SectionCount; ++s) {
    QList<TCounted> rows = m_counts[s];
    // Pieces of equal size keep the order in which they were counted, and those of unknown size,
    // at -1, come first. A copy is sorted, so m_counts keeps its own order.
    std::stable_sort(rows.begin(), rows.end(), [this, s](const TCounted& a, const TCounted& b) {
      return sizeOf(TSection(s), a.Code, false) < sizeOf(TSection(s), b.Code, false);
    });
    TMemTable* t = m_tables[s];
    for (const TCounted& r : rows) {
      t->Append();
      t->FieldByName(QStringLiteral("LR_CODE"))->SetValue(r.Code);
      t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(r.Quantity);
      t->Post();
    }
    t->First();
  }
}

// Reads the tables, not the counts, so a build with fill has to come first. The flags in kSections
// decide whether a section writes its code and quantity columns.
void TLokringList::WriteExport(QIODevice* stream) const {
  for (int s = 0; s < SectionCount; ++s) {
    QStringList columns;
    if (kSections[s].exportCode) columns << QStringLiteral("LR_CODE");
    columns << QStringLiteral("lkup_designation") << QStringLiteral("lkup_reference");
    if (kSections[s].exportQuantity) columns << QStringLiteral("FI_QUANTITY");
    WriteMemTableCsv(m_tables[s], stream, columns);
  }
}
