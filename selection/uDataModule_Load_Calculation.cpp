/*
 * Builds the queries, grid tables and update objects for a three-level category model, then moves
 * rows between the reference database, the user's tables and the per-room tables. Reads for the
 * model grid go from the user's tables through IBQuery_visu into kbmMemTable_visu, and a change
 * typed there goes back through writeThrough. Structural edits take another path: EditModel reads
 * the stored rows into a tree, turns the tree's changes into SQL inside a savepoint and reloads
 * the grid. For a room, InitRoomFromUserModel copies the model, ComputeLineLoad works out one line
 * at a time and LoadRoomView fills the room grid and sums it. The user queries are shared by these
 * paths and get closed after structural changes, so the next reader opens them afresh.
 */
#include "selection/uDataModule_Load_Calculation.h"

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "platform/data/DB.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"
#include "app/uCoreServices.h"
#include "app/uFailureCause.h"
#include "app/uTextOr.h"
#include "platform/data/DataSetGuards.h"
#include "selection/uSelection_Sql.h"

#include <QDebug>
#include <QScopeGuard>

#include <cmath>

namespace {

// Columns the update objects write for the user's tables. The code columns of the parent levels
// belong in the lists too, because they are part of the row's key.
const QStringList kUser1 = {"C1_CODE", "C1_SHORT_NAME", "C1_SORT_ORDER"};
const QStringList kUser2 = {"C1_CODE", "C2_CODE", "C2_SHORT_NAME", "C2_SORT_ORDER"};
const QStringList kUser3 = {"C1_CODE",       "C2_CODE",           "C3_CODE",           "C3_SHORT_NAME",
                            "C3_SORT_ORDER", "C3_COOLING_FACTOR", "C3_HEATING_FACTOR", "C3_UNIT"};
// The room tables repeat the three levels with an R prefix and RO_ID in front, so one table holds
// the copies of many rooms.
const QStringList kRoom1 = {"RO_ID", "R1_CODE", "R1_SHORT_NAME", "R1_SORT_ORDER"};
const QStringList kRoom2 = {"RO_ID", "R1_CODE", "R2_CODE", "R2_SHORT_NAME", "R2_SORT_ORDER"};
const QStringList kRoom3 = {"RO_ID",        "R1_CODE",          "R2_CODE",           "R3_CODE",
                            "R3_SHORT_NAME", "R3_SORT_ORDER",    "R3_VOLUME",         "R3_SURFACE",
                            "R3_COOLING_FACTOR", "R3_HEATING_FACTOR", "R3_COOLING_CAPACITY", "R3_HEATING_CAPACITY",
                            "R3_UNIT"};

}  // namespace

TDataModule_Load_Calculation::TDataModule_Load_Calculation(QObject* owner) : TDataModule_Ancestor(owner) {
  IBQuery_Ref_Calc1 = makeQuery("IBQuery_Ref_Calc1", false, QStringLiteral("SELECT * FROM LOAD_CALCULATION_1 ORDER BY C1_SORT_ORDER"));
  IBQuery_Ref_Calc2 = makeQuery("IBQuery_Ref_Calc2", false, QStringLiteral("SELECT * FROM LOAD_CALCULATION_2 ORDER BY C2_SORT_ORDER"));
  IBQuery_Ref_Calc3 = makeQuery("IBQuery_Ref_Calc3", false, QStringLiteral("SELECT * FROM LOAD_CALCULATION_3 ORDER BY C3_SORT_ORDER"));

  upd1_ = std::make_unique<TIBUpdateSQL>();
  upd2_ = std::make_unique<TIBUpdateSQL>();
  upd3_ = std::make_unique<TIBUpdateSQL>();
  // The last argument is the key that finds the row to update. It grows with the level: C1_CODE
  // alone for level 1, all three codes for level 3, since a code may recur under another parent.
  upd1_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_1"), kUser1, {QStringLiteral("C1_CODE")});
  upd2_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_2"), kUser2,
                            {QStringLiteral("C1_CODE"), QStringLiteral("C2_CODE")});
  upd3_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_3"), kUser3,
                            {QStringLiteral("C1_CODE"), QStringLiteral("C2_CODE"), QStringLiteral("C3_CODE")});
  IBQuery_User_Calc1 = makeQuery("IBQuery_User_Calc1", true, QStringLiteral("SELECT * FROM LOAD_CALCULATION_1 ORDER BY C1_SORT_ORDER"));
  IBQuery_User_Calc2 = makeQuery("IBQuery_User_Calc2", true, QStringLiteral("SELECT * FROM LOAD_CALCULATION_2 ORDER BY C2_SORT_ORDER"));
  IBQuery_User_Calc3 = makeQuery("IBQuery_User_Calc3", true, QStringLiteral("SELECT * FROM LOAD_CALCULATION_3 ORDER BY C3_SORT_ORDER"));
  IBQuery_User_Calc1->SetUpdateObject(upd1_.get());
  IBQuery_User_Calc2->SetUpdateObject(upd2_.get());
  IBQuery_User_Calc3->SetUpdateObject(upd3_.get());

  // Level 3 hangs under its level-2 category of the same level-1 category.
  IBQuery_visu = makeQuery(
      "IBQuery_visu", true,
      QStringLiteral("SELECT L1.C1_CODE, L1.C1_SHORT_NAME, L1.C1_SORT_ORDER, L2.C2_CODE, L2.C2_SHORT_NAME, "
                     "L2.C2_SORT_ORDER, L3.C3_SHORT_NAME, L3.C3_CODE, L3.C3_SORT_ORDER, L3.C3_COOLING_FACTOR, "
                     "L3.C3_HEATING_FACTOR, L3.C3_UNIT FROM LOAD_CALCULATION_1 L1 "
                     "LEFT JOIN LOAD_CALCULATION_2 L2 ON L2.C1_CODE = L1.C1_CODE "
                     "LEFT JOIN LOAD_CALCULATION_3 L3 ON L3.C1_CODE = L2.C1_CODE AND L3.C2_CODE = L2.C2_CODE "
                     "ORDER BY L1.C1_SORT_ORDER, L2.C2_SORT_ORDER, L3.C3_SORT_ORDER"));

  // Read once, at construction: if the reference module does not exist yet, units is null and the
  // lookup fields below get no lookup table.
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Units : nullptr;
  // Defines the model grid's fields in code. The prefix is put before the level-3 value columns,
  // so "C3" gives C3_COOLING_FACTOR, C3_HEATING_FACTOR and C3_UNIT; the names must equal the
  // columns of IBQuery_visu for the load to fill them.
  const auto defineGrid = [units](TMemTable* t, const char* prefix3) {
    const auto add = [t](const QString& name, TFieldType type, int size) { new TField(t, name, type, size); };
    add(QStringLiteral("C1_CODE"), ftString, 20);
    add(QStringLiteral("C1_SHORT_NAME"), ftString, 50);
    add(QStringLiteral("C1_SORT_ORDER"), ftInteger, 0);
    add(QStringLiteral("C2_CODE"), ftString, 20);
    add(QStringLiteral("C2_SHORT_NAME"), ftString, 50);
    add(QStringLiteral("C2_SORT_ORDER"), ftInteger, 0);
    add(QStringLiteral("C3_SHORT_NAME"), ftString, 50);
    add(QStringLiteral("C3_CODE"), ftString, 20);
    add(QStringLiteral("C3_SORT_ORDER"), ftInteger, 0);
    // First_C1 and Second_C2 have no column in the database; ReloadModelView sets them after the
    // rows are loaded.
    add(QStringLiteral("First_C1"), ftInteger, 0);
    add(QStringLiteral("Second_C2"), ftInteger, 0);
    const QString p = QString::fromLatin1(prefix3);
    add(p + QStringLiteral("_COOLING_FACTOR"), ftFloat, 0);
    add(p + QStringLiteral("_HEATING_FACTOR"), ftFloat, 0);
    add(p + QStringLiteral("_UNIT"), ftString, 10);
    // Shows the unit's label while the row keeps only its code: the value of the _UNIT field is
    // looked up in UN_CODE and UN_LABEL is displayed.
    auto* unit = new TField(t, QStringLiteral("lkup_unit"), ftString, 20, fkLookup);
    unit->SetKeyFields(p + QStringLiteral("_UNIT"));
    unit->SetLookupDataSet(units);
    unit->SetLookupKeyFields(QStringLiteral("UN_CODE"));
    unit->SetLookupResultField(QStringLiteral("UN_LABEL"));
  };
  kbmMemTable_visu = new TMemTable(this);
  kbmMemTable_visu->setObjectName(QStringLiteral("kbmMemTable_visu"));
  defineGrid(kbmMemTable_visu, "C3");
  kbmMemTable_visu->FieldByName(QStringLiteral("C1_SHORT_NAME"))->SetDisplayLabel("_Field_Level_1_Title", "Level 1 title");
  kbmMemTable_visu->FieldByName(QStringLiteral("C2_SHORT_NAME"))->SetDisplayLabel("_Field_Level_2_Title", "Level 2 title");
  kbmMemTable_visu->FieldByName(QStringLiteral("C3_SHORT_NAME"))->SetDisplayLabel("_Field_Level_3_Title", "Level 3 title");
  kbmMemTable_visu->AfterInsert = [this](TDataSet* ds) { kbmMemTable_visuAfterInsert(ds); };
  kbmMemTable_visu->AfterPost = [this](TDataSet* ds) { kbmMemTable_visuAfterPost(ds); };
  kbmMemTable_visu->AfterCancel = [this](TDataSet* ds) { kbmMemTable_visuAfterCancel(ds); };
  // Binds a field's OnChange to one of the member handlers. Only the columns hooked below are
  // written through to the user's tables; a new editable column needs a hook of its own.
  const auto hook = [this](const char* name, void (TDataModule_Load_Calculation::*handler)(TField*)) {
    kbmMemTable_visu->FieldByName(QString::fromLatin1(name))->OnChange = [this, handler](TField* f) {
      (this->*handler)(f);
    };
  };
  hook("C1_SHORT_NAME", &TDataModule_Load_Calculation::kbmMemTable_visuC1_SHORT_NAMEChange);
  hook("C2_SHORT_NAME", &TDataModule_Load_Calculation::kbmMemTable_visuC2_SHORT_NAMEChange);
  hook("C3_SHORT_NAME", &TDataModule_Load_Calculation::kbmMemTable_visuC3_SHORT_NAMEChange);
  hook("C3_COOLING_FACTOR", &TDataModule_Load_Calculation::kbmMemTable_visuC3_COOLING_FACTORChange);
  hook("C3_HEATING_FACTOR", &TDataModule_Load_Calculation::kbmMemTable_visuC3_HEATING_FACTORChange);
  hook("C3_UNIT", &TDataModule_Load_Calculation::kbmMemTable_visuC3_UNITChange);

  // Same scheme as for the user's tables, with RO_ID leading the key so that an update touches one
  // room's row and not the same category in another room.
  updRoom1_ = std::make_unique<TIBUpdateSQL>();
  updRoom2_ = std::make_unique<TIBUpdateSQL>();
  updRoom3_ = std::make_unique<TIBUpdateSQL>();
  updRoom1_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_1_ROOM"), kRoom1,
                                {QStringLiteral("RO_ID"), QStringLiteral("R1_CODE")});
  updRoom2_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_2_ROOM"), kRoom2,
                                {QStringLiteral("RO_ID"), QStringLiteral("R1_CODE"), QStringLiteral("R2_CODE")});
  updRoom3_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_3_ROOM"), kRoom3,
                                {QStringLiteral("RO_ID"), QStringLiteral("R1_CODE"), QStringLiteral("R2_CODE"), QStringLiteral("R3_CODE")});
  IBQuery_Room_Calc1 = makeQuery("IBQuery_Room_Calc1", true,
                                 QStringLiteral("SELECT * FROM LOAD_CALCULATION_1_ROOM WHERE RO_ID = :RO_ID ORDER BY R1_SORT_ORDER"));
  IBQuery_Room_Calc2 = makeQuery("IBQuery_Room_Calc2", true,
                                 QStringLiteral("SELECT * FROM LOAD_CALCULATION_2_ROOM WHERE RO_ID = :RO_ID ORDER BY R2_SORT_ORDER"));
  IBQuery_Room_Calc3 = makeQuery("IBQuery_Room_Calc3", true,
                                 QStringLiteral("SELECT * FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = :RO_ID ORDER BY R3_SORT_ORDER"));
  IBQuery_Room_Calc1->SetUpdateObject(updRoom1_.get());
  IBQuery_Room_Calc2->SetUpdateObject(updRoom2_.get());
  IBQuery_Room_Calc3->SetUpdateObject(updRoom3_.get());
  // The left joins keep a category that has no children, with nulls in the lower levels' columns.
  // RO_ID is part of both joins; without it a category would pick up the children stored for other
  // rooms.
  IBQuery_Visu_Room = makeQuery(
      "IBQuery_Visu_Room", true,
      QStringLiteral("SELECT L1.RO_ID, L1.R1_CODE, L1.R1_SHORT_NAME, L1.R1_SORT_ORDER, L2.R2_CODE, L2.R2_SHORT_NAME, "
                     "L2.R2_SORT_ORDER, L3.R3_CODE, L3.R3_SHORT_NAME, L3.R3_SORT_ORDER, L3.R3_VOLUME, L3.R3_SURFACE, "
                     "L3.R3_COOLING_FACTOR, L3.R3_HEATING_FACTOR, L3.R3_COOLING_CAPACITY, L3.R3_HEATING_CAPACITY, "
                     "L3.R3_UNIT FROM LOAD_CALCULATION_1_ROOM L1 "
                     "LEFT JOIN LOAD_CALCULATION_2_ROOM L2 ON L2.RO_ID = L1.RO_ID AND L2.R1_CODE = L1.R1_CODE "
                     "LEFT JOIN LOAD_CALCULATION_3_ROOM L3 ON L3.RO_ID = L2.RO_ID AND L3.R1_CODE = L2.R1_CODE AND "
                     "L3.R2_CODE = L2.R2_CODE WHERE L1.RO_ID = :RO_ID "
                     "ORDER BY L1.R1_SORT_ORDER, L2.R2_SORT_ORDER, L3.R3_SORT_ORDER"));
  IBQuery_Visu_Room->SetParamCheck(true);
  kbmMemTable_Visu_Room = new TMemTable(this);
  kbmMemTable_Visu_Room->setObjectName(QStringLiteral("kbmMemTable_Visu_Room"));
  {
    TMemTable* t = kbmMemTable_Visu_Room;
    const auto add = [t](const char* name, TFieldType type, int size) {
      new TField(t, QString::fromLatin1(name), type, size);
    };
    add("RO_ID", ftInteger, 0);
    // R1_ to R3_ fields take their names from the columns of IBQuery_Visu_Room, because
    // LoadRoomView copies by field name. First_C1, Second_C2, FI_CF_COOL and FI_CF_HEAT are not in
    // that query and are set by LoadRoomView itself.
    for (const char* n : {"R1_CODE", "R2_CODE", "R3_CODE"}) add(n, ftString, 20);
    for (const char* n : {"R1_SHORT_NAME", "R2_SHORT_NAME", "R3_SHORT_NAME"}) add(n, ftString, 50);
    for (const char* n : {"R1_SORT_ORDER", "R2_SORT_ORDER", "R3_SORT_ORDER", "First_C1", "Second_C2"})
      add(n, ftInteger, 0);
    for (const char* n : {"R3_VOLUME", "R3_SURFACE", "R3_COOLING_FACTOR", "R3_HEATING_FACTOR", "R3_COOLING_CAPACITY",
                          "R3_HEATING_CAPACITY", "FI_CF_COOL", "FI_CF_HEAT"})
      add(n, ftFloat, 0);
    add("R3_UNIT", ftString, 10);
    // Two decimals on display only; the fields hold the full value, which is what LoadRoomView
    // adds up.
    for (const char* n : {"R3_COOLING_FACTOR", "R3_HEATING_FACTOR", "R3_COOLING_CAPACITY", "R3_HEATING_CAPACITY",
                          "FI_CF_COOL", "FI_CF_HEAT"})
      t->FieldByName(QString::fromLatin1(n))->SetDisplayFormat(QStringLiteral("#0.00"));
    auto* unit = new TField(t, QStringLiteral("lkup_unit"), ftString, 20, fkLookup);
    unit->SetKeyFields(QStringLiteral("R3_UNIT"));
    unit->SetLookupDataSet(units);
    unit->SetLookupKeyFields(QStringLiteral("UN_CODE"));
    unit->SetLookupResultField(QStringLiteral("UN_LABEL"));
  }

  DataSource_visu = new TDataSource(this);
  DataSource_visu->setObjectName(QStringLiteral("DataSource_visu"));
  DataSource_visu->SetDataSet(kbmMemTable_visu);
  DataSource_Visu_Room = new TDataSource(this);
  DataSource_Visu_Room->setObjectName(QStringLiteral("DataSource_Visu_Room"));
  DataSource_Visu_Room->SetDataSet(kbmMemTable_Visu_Room);

  // Runs last, when the queries, tables and display labels above exist.
  DataModuleCreate();
}

TDataModule_Load_Calculation::~TDataModule_Load_Calculation() {
  // The update objects are members and are destroyed as soon as this body ends, while the queries
  // may live on until the base class is torn down. Closing and detaching them here keeps them from
  // pointing at objects that are gone.
  for (TIBQuery* q : {IBQuery_User_Calc1, IBQuery_User_Calc2, IBQuery_User_Calc3, IBQuery_Room_Calc1,
                      IBQuery_Room_Calc2, IBQuery_Room_Calc3}) {
    q->Close();
    q->SetUpdateObject(nullptr);
  }
}

// The flag chooses the database: true binds the query to the user database, false to the reference
// database. Both hold tables named LOAD_CALCULATION_1 to 3, so a wrong flag would still run, but
// on the other model.
TIBQuery* TDataModule_Load_Calculation::makeQuery(const char* name, bool user, const QString& sql) {
  return NewBoundQuery(this, name, user ? TDatabaseKind::User : TDatabaseKind::Reference, sql);
}

void TDataModule_Load_Calculation::DataModuleCreate() { EnsureManager()->ApplyLanguage(); }

void TDataModule_Load_Calculation::LoadVisuFromModel() {
  // Remembers whether the query was opened here, so that a query the caller had open stays open.
  // In that case its present rows are used; ReloadModelView closes it first to get a fresh read.
  const bool opened = !IBQuery_visu->Active();
  if (opened) IBQuery_visu->Open();
  if (!kbmMemTable_visu->Active()) kbmMemTable_visu->CreateTable();
  kbmMemTable_visu->DisableControls();
  // Filling the grid is not an edit of the model.
  std::vector<TFieldNotifyEvent> handlers;
  // The handlers are kept in field order and put back by the same walk in restore, so the field
  // list must not change in between.
  for (TField* f : kbmMemTable_visu->Fields()) {
    handlers.push_back(f->OnChange);
    f->OnChange = nullptr;
  }
  // The insert guard would abort the load's own inserts, so it is lifted for the time of the load.
  const TDataSetNotifyEvent guard = kbmMemTable_visu->BeforeInsert;
  kbmMemTable_visu->BeforeInsert = nullptr;
  // Called on both the normal and the failing path. Skipping it would leave the grid frozen, its
  // edits no longer written through and its insert guard gone.
  const auto restore = [&] {
    kbmMemTable_visu->BeforeInsert = guard;
    int i = 0;
    for (TField* f : kbmMemTable_visu->Fields()) f->OnChange = handlers[i++];
    kbmMemTable_visu->EnableControls();
    if (opened) IBQuery_visu->Close();
  };
  try {
    // Fills the fields the query delivers. First_C1 and Second_C2 are not among them, so a caller
    // that needs the group marks goes through ReloadModelView.
    kbmMemTable_visu->LoadFromDataSet(IBQuery_visu, {});
    kbmMemTable_visu->First();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Meant as a BeforeInsert handler: Abort breaks off the insert before a row exists. The load
// methods take the handler off while they add rows.
void TDataModule_Load_Calculation::RefuseInsert(TDataSet*) { Abort(); }

// The popup menu is withdrawn while a new row is open and comes back on post or cancel. The
// callback is tested first because calling an empty std::function throws.
void TDataModule_Load_Calculation::kbmMemTable_visuAfterInsert(TDataSet*) {
  if (SetGridPopupMenu) SetGridPopupMenu(false);
}
void TDataModule_Load_Calculation::kbmMemTable_visuAfterPost(TDataSet*) {
  if (SetGridPopupMenu) SetGridPopupMenu(true);
}
void TDataModule_Load_Calculation::kbmMemTable_visuAfterCancel(TDataSet*) {
  if (SetGridPopupMenu) SetGridPopupMenu(true);
}

// Runs from a field's OnChange, so the user's row is updated when the grid field changes and not
// when the grid row is posted. The level picks both the table and the length of the key.
void TDataModule_Load_Calculation::writeThrough(int level, TField* field) {
  TMemTable* visu = kbmMemTable_visu;
  // Only a change to an existing row is passed on; a row being inserted has no stored counterpart
  // to update yet.
  if (visu->State() != dsEdit) return;
  static const char* const endCodes[] = {CodeEnd1, CodeEnd2, CodeEnd3};
  const QString levelCode = QStringLiteral("C%1_CODE").arg(level);
  // Text in an end row is not written. Only the edited level's code is compared: a level-2 change
  // is dropped when C2_CODE is CodeEnd2, whatever C3_CODE holds.
  if (visu->FieldByName(levelCode)->AsString() == QLatin1String(endCodes[level - 1])) return;
  TIBQuery* user = level == 1 ? IBQuery_User_Calc1 : level == 2 ? IBQuery_User_Calc2 : IBQuery_User_Calc3;
  if (!user->Active()) user->Open();
  // A code is unique only under its parents: the whole key finds the row.
  QStringList keys;
  QVariantList values;
  // For level 2 this collects C1_CODE and C2_CODE, giving the key "C1_CODE;C2_CODE" and a list of
  // two values.
  for (int i = 1; i <= level; ++i) {
    const QString k = QStringLiteral("C%1_CODE").arg(i);
    keys << k;
    values << visu->FieldByName(k)->Value();
  }
  // A single key field takes a plain value, several take a list. If no row matches, the change
  // stays in the grid and nothing is stored.
  if (!user->Locate(keys.join(';'), level == 1 ? values[0] : QVariant(values))) return;
  user->Edit();
  // The value is carried over by field name, so a hooked grid column must have the same name in
  // the user's table.
  user->FieldByName(field->FieldName())->SetValue(field->Value());
  user->Post();
}

// The number passed must agree with the field's prefix: writeThrough(2, ...) for a C3_ field would
// look for that column in the level-2 table.
void TDataModule_Load_Calculation::kbmMemTable_visuC1_SHORT_NAMEChange(TField* f) { writeThrough(1, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC2_SHORT_NAMEChange(TField* f) { writeThrough(2, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_SHORT_NAMEChange(TField* f) { writeThrough(3, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_COOLING_FACTORChange(TField* f) { writeThrough(3, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_HEATING_FACTORChange(TField* f) { writeThrough(3, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_UNITChange(TField* f) { writeThrough(3, f); }

// ---- the user's model ----

namespace {

// Anything other than 1 or 2 yields the level-3 table, so callers have to keep the level within 1
// to 3.
const char* levelTable(int level) {
  return level == 1 ? "LOAD_CALCULATION_1" : level == 2 ? "LOAD_CALCULATION_2" : "LOAD_CALCULATION_3";
}

// The key condition of a model row: its codes down to its level.
QString keyCondition(int level) {
  // For level 2 the result is "C1_CODE = :C1 AND C2_CODE = :C2". bindKey binds exactly these
  // parameters, so the two functions have to change together.
  QString c = QStringLiteral("C1_CODE = :C1");
  if (level >= 2) c += QStringLiteral(" AND C2_CODE = :C2");
  if (level >= 3) c += QStringLiteral(" AND C3_CODE = :C3");
  return c;
}

// Binds the codes down to the row's level and leaves out the deeper ones, whose parameters the
// statement does not contain. Returns the same statement so that further binds can be chained.
TSqlStatement& bindKey(TSqlStatement& st, const TLoadModelRow& r) {
  st.Bind(QStringLiteral("C1"), r.C1);
  if (r.Level >= 2) st.Bind(QStringLiteral("C2"), r.C2);
  if (r.Level >= 3) st.Bind(QStringLiteral("C3"), r.C3);
  return st;
}

// Turns one change of the model tree into SQL for the table of its level. Only table and column
// names are put into the text; codes, names and numbers are bound as parameters, so quotes in a
// category name do no harm.
TSqlStatement statementOf(const TLoadModelChange& c) {
  const TLoadModelRow& r = c.Row;
  const QString table = QString::fromLatin1(levelTable(r.Level));
  const QString n = QString::number(r.Level);
  switch (c.Kind) {
    case TLoadModelChange::TKind::Insert: {
      // A level-2 row gives INSERT INTO LOAD_CALCULATION_2 (C1_CODE, C2_CODE, C2_SHORT_NAME,
      // C2_SORT_ORDER) VALUES (:C1, :C2, :NAME, :SORT). At level 3 the factors and the unit are
      // not named, so a new item starts with whatever the table gives those columns.
      QString columns = QStringLiteral("C1_CODE"), values = QStringLiteral(":C1");
      if (r.Level >= 2) columns += QStringLiteral(", C2_CODE"), values += QStringLiteral(", :C2");
      if (r.Level >= 3) columns += QStringLiteral(", C3_CODE"), values += QStringLiteral(", :C3");
      TSqlStatement st(QStringLiteral("INSERT INTO %1 (%2, C%3_SHORT_NAME, C%3_SORT_ORDER) VALUES (%4, :NAME, :SORT)")
                           .arg(table, columns, n, values));
      bindKey(st, r).Bind(QStringLiteral("NAME"), r.Name).Bind(QStringLiteral("SORT"), r.SortOrder);
      return st;
    }
    case TLoadModelChange::TKind::Renumber: {
      TSqlStatement st(QStringLiteral("UPDATE %1 SET C%2_SORT_ORDER = :SORT WHERE %3").arg(table, n, keyCondition(r.Level)));
      st.Bind(QStringLiteral("SORT"), r.SortOrder);
      // bindKey returns a reference to the local statement; the return by value copies it before
      // the local goes away.
      return bindKey(st, r);
    }
    case TLoadModelChange::TKind::Delete: {
      TSqlStatement st(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyCondition(r.Level)));
      return bindKey(st, r);
    }
  }
  // Reached only for a Kind that none of the cases handles; the result is then an empty statement.
  return TSqlStatement();
}

QString textInDataModuleLoadCalculation(TDataSet* ds, const char* name) { return ds->FieldByName(QString::fromLatin1(name))->AsString(); }

}  // namespace

// Empties the user's three tables and refills them row by row from the reference queries. The grid
// is not touched, so a caller showing the model has to call ReloadModelView afterwards.
bool TDataModule_Load_Calculation::RestoreModelFromReference() {
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  try {
    // Deletes and inserts share this savepoint. An exception leaves the block before Release,
    // which undoes them together, so the user does not end up with an emptied or half-filled
    // model.
    TIBSavepointScope savepoint(transaction);
    // Children go before their parents here, and the inserts below run from level 1 down, so no
    // row is without its parent category at any point.
    for (int level = 3; level >= 1; --level)
      ExecUserStatement(TSqlStatement(QStringLiteral("DELETE FROM %1").arg(QLatin1String(levelTable(level)))));
    TIBQuery* refs[] = {IBQuery_Ref_Calc1, IBQuery_Ref_Calc2, IBQuery_Ref_Calc3};
    for (int level = 1; level <= 3; ++level) {
      TIBQuery* ref = refs[level - 1];
      ref->Close();
      ref->Open();
      for (ref->First(); !ref->Eof(); ref->Next()) {
        TLoadModelChange c{TLoadModelChange::TKind::Insert, {}};
        c.Row.Level = level;
        c.Row.C1 = textInDataModuleLoadCalculation(ref, "C1_CODE");
        if (level >= 2) c.Row.C2 = textInDataModuleLoadCalculation(ref, "C2_CODE");
        if (level >= 3) c.Row.C3 = textInDataModuleLoadCalculation(ref, "C3_CODE");
        const QString n = QString::number(level);
        c.Row.Name = ref->FieldByName(QStringLiteral("C%1_SHORT_NAME").arg(n))->AsString();
        c.Row.SortOrder = ref->FieldByName(QStringLiteral("C%1_SORT_ORDER").arg(n))->AsInteger();
        TSqlStatement st = statementOf(c);
        if (level == 3) {
          // Level 3 replaces the statement built above, because statementOf knows nothing of the
          // factors and the unit. The unit is read from UN_CODE in the reference table but stored
          // as C3_UNIT in the user's.
          st = TSqlStatement(QStringLiteral(
              "INSERT INTO LOAD_CALCULATION_3 (C1_CODE, C2_CODE, C3_CODE, C3_SHORT_NAME, C3_SORT_ORDER, "
              "C3_COOLING_FACTOR, C3_HEATING_FACTOR, C3_UNIT) VALUES (:C1, :C2, :C3, :NAME, :SORT, :COOL, :HEAT, :UNIT)"));
          bindKey(st, c.Row)
              .Bind(QStringLiteral("NAME"), c.Row.Name)
              .Bind(QStringLiteral("SORT"), c.Row.SortOrder)
              .Bind(QStringLiteral("COOL"), ref->FieldByName(QStringLiteral("C3_COOLING_FACTOR"))->Value())
              .Bind(QStringLiteral("HEAT"), ref->FieldByName(QStringLiteral("C3_HEATING_FACTOR"))->Value())
              .Bind(QStringLiteral("UNIT"), ref->FieldByName(QStringLiteral("UN_CODE"))->Value());
        }
        ExecUserStatement(st);
      }
      ref->Close();
    }
    savepoint.Release();
    // Commits the whole user transaction, including earlier uncommitted work in it, and keeps it
    // open for further use.
    transaction->CommitRetaining();
  } catch (const std::exception& e) {
    qWarning().noquote() << "The load-calculation model could not be restored:" << e.what();
    return false;
  }
  // These queries may still hold the rows just deleted; once closed, writeThrough or ReadModelTree
  // opens them again on the new ones.
  for (TIBQuery* q : {IBQuery_User_Calc1, IBQuery_User_Calc2, IBQuery_User_Calc3}) q->Close();
  return true;
}

// Reads the rows level by level, not parent by parent: the level-1 rows come first, then the
// level-2 rows of all parents in sort order, then level 3. Names are left unset, as only codes and
// sort orders are read. The queries stay open afterwards.
TLoadModelTree TDataModule_Load_Calculation::ReadModelTree() {
  TLoadModelTree tree;
  TIBQuery* users[] = {IBQuery_User_Calc1, IBQuery_User_Calc2, IBQuery_User_Calc3};
  for (int level = 1; level <= 3; ++level) {
    TIBQuery* q = users[level - 1];
    q->Close();
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      TLoadModelRow r;
      r.Level = level;
      r.C1 = textInDataModuleLoadCalculation(q, "C1_CODE");
      if (level >= 2) r.C2 = textInDataModuleLoadCalculation(q, "C2_CODE");
      if (level >= 3) r.C3 = textInDataModuleLoadCalculation(q, "C3_CODE");
      r.SortOrder = q->FieldByName(QStringLiteral("C%1_SORT_ORDER").arg(level))->AsInteger();
      tree.Rows << r;
    }
  }
  return tree;
}

void TDataModule_Load_Calculation::ReloadModelView() {
  TMemTable* visu = kbmMemTable_visu;
  // Closing first makes LoadVisuFromModel run the query again and close it when done; an open
  // query would hand over its old rows.
  IBQuery_visu->Close();
  const TWaitScope wait;
  LoadVisuFromModel();
  // LoadVisuFromModel has put the handlers back by now. The loop below edits rows in dsEdit, the
  // state in which writeThrough acts, so they come off again.
  std::vector<TFieldNotifyEvent> handlers;
  for (TField* f : visu->Fields()) {
    handlers.push_back(f->OnChange);
    f->OnChange = nullptr;
  }
  const TControlsDisabler controlsOff(visu);
  // Declared after controlsOff and therefore run before it: the handlers are back in place when
  // the controls are enabled again.
  const auto restore = qScopeGuard([&] {
    int i = 0;
    for (TField* f : visu->Fields()) f->OnChange = handlers[i++];
  });
  QString previous1, previous2;
  bool first = true;
  for (visu->First(); !visu->Eof(); visu->Next()) {
    const QString c1 = textInDataModuleLoadCalculation(visu, "C1_CODE"), c2 = textInDataModuleLoadCalculation(visu, "C2_CODE");
    visu->Edit();
    // Rows with the codes A/X, A/X, B/X get First_C1 1, 0, 1 and Second_C2 1, 0, 1. Comparing c1
    // as well is what marks the third row, where the sub-code X repeats under a new parent. The
    // marks rely on the rows of a group standing together, as the query's sort orders place them.
    visu->FieldByName(QStringLiteral("First_C1"))->SetAsInteger(first || c1 != previous1 ? 1 : 0);
    visu->FieldByName(QStringLiteral("Second_C2"))->SetAsInteger(first || c2 != previous2 || c1 != previous1 ? 1 : 0);
    visu->Post();
    previous1 = c1;
    previous2 = c2;
    first = false;
  }
  visu->First();
}

// Nothing is committed here: the changes stay in the running user transaction. The grid is
// reloaded even when the tree refused the edit or the database failed, so it shows what is stored.
TLoadModelTree::TRefusal TDataModule_Load_Calculation::EditModel(TModelEdit edit, int level) {
  TMemTable* visu = kbmMemTable_visu;
  if (!visu->Active() || visu->IsEmpty() || level < 1 || level > 3) return TLoadModelTree::TRefusal::Nothing;
  // A row still being edited is posted before its codes are read and before the reload replaces
  // the grid's rows.
  if (IsEditMode(visu->State())) visu->Post();
  TLoadModelRow current;
  current.C1 = textInDataModuleLoadCalculation(visu, "C1_CODE");
  current.C2 = textInDataModuleLoadCalculation(visu, "C2_CODE");
  current.C3 = textInDataModuleLoadCalculation(visu, "C3_CODE");
  const TWaitScope wait;
  TLoadModelTree tree = ReadModelTree();
  TLoadModelTree::TResult result;
  // Moving an item changes its sort order and not its codes, so these codes find it again at its
  // new place. After an insert they lead back to the row the user started from, not to the new
  // one.
  TLoadModelRow focus = current;
  try {
    switch (edit) {
      case TModelEdit::Insert:
        // The tree asks for a new code by level and gets the next value of that level's generator
        // as text.
        result = tree.Insert(level, current, [this](int l) {
          const TUserGenerator& g = l == 1 ? IBGenUser_Calc1 : l == 2 ? IBGenUser_Calc2 : IBGenUser_Calc3;
          return QString::number(g.Value());
        });
        break;
      case TModelEdit::Delete: result = tree.Delete(level, current); break;
      case TModelEdit::MoveUp: result = tree.MoveUp(level, current); break;
      case TModelEdit::MoveDown: result = tree.MoveDown(level, current); break;
    }
    if (!result.Changes.isEmpty()) {
      // One savepoint spans all changes of the edit, so a move that renumbers two rows cannot be
      // stored for just one of them. By the time the catch below runs, the scope has ended without
      // Release and the changes are undone.
      TIBSavepointScope savepoint(DataModule_Main->IBTransaction_User);
      for (const TLoadModelChange& c : result.Changes) ExecUserStatement(statementOf(c));
      savepoint.Release();
    }
  } catch (const std::exception& e) {
    // The failure is shown to the user right here; the caller gets the same answer as for an edit
    // with nothing to act on.
    result.Refusal = TLoadModelTree::TRefusal::Nothing;
    CoreServices().ShowError(
        FailureText(TextOr("_MsgErr_Database_Refused", "The database did not carry out the operation."), e));
  }
  // Read before the change: an edit typed into a row the change added would find no row to
  // write to. The next edit reads the model again.
  for (TIBQuery* q : {IBQuery_User_Calc1, IBQuery_User_Calc2, IBQuery_User_Calc3}) q->Close();
  // Leaves the grid on its first row, which is where it stays if the Locate below finds no match.
  ReloadModelView();
  // Back on the item the user was on (a deleted one leaves the grid on its first row).
  visu->Locate(QStringLiteral("C1_CODE;C2_CODE;C3_CODE"), QVariantList{focus.C1, focus.C2, focus.C3});
  return result.Refusal;
}

// ---- a room's copy ----

double TDataModule_Load_Calculation::CoolingTemperatureFactor(double outdoorCooling) {
  // At 35 degrees the factor is 1, at 40 it is 5 x 0.03 + 1 = 1.15 and at 30 it is 0.85. There is
  // no lower limit: below about 1.7 degrees the result turns negative.
  const long double step = 0.03L;
  return double((static_cast<long double>(outdoorCooling) - 35.0L) * step + 1.0L);
}

// A plain temperature difference, not a ratio like the cooling factor: 20 inside and -10 outside
// give 30. The order of the arguments does not matter.
double TDataModule_Load_Calculation::HeatingTemperatureFactor(double indoorHeating, double outdoorHeating) {
  return std::fabs(indoorHeating - outdoorHeating);
}

// The parameter is set while the query is closed, so the following Open reads the rows of the new
// room.
void TDataModule_Load_Calculation::OpenRoomQueries(int roomId) {
  for (TIBQuery* q : {IBQuery_Room_Calc1, IBQuery_Room_Calc2, IBQuery_Room_Calc3}) {
    q->Close();
    q->ParamByName(QStringLiteral("RO_ID")).SetAsInteger(roomId);
    q->Open();
  }
}

void TDataModule_Load_Calculation::InitRoomFromUserModel(int roomId, double volume) {
  const TWaitScope wait;
  // The lowest level is deleted first, so no child row outlasts its parent.
  for (const char* table : {"LOAD_CALCULATION_3_ROOM", "LOAD_CALCULATION_2_ROOM", "LOAD_CALCULATION_1_ROOM"}) {
    TSqlStatement st(QStringLiteral("DELETE FROM %1 WHERE RO_ID = :RO_ID").arg(QLatin1String(table)));
    ExecUserStatement(st.Bind(QStringLiteral("RO_ID"), roomId));
  }
  // Opened after the deletes, so the three room queries start empty and receive only the rows
  // appended below.
  OpenRoomQueries(roomId);
  TIBQuery* users[] = {IBQuery_User_Calc1, IBQuery_User_Calc2, IBQuery_User_Calc3};
  TIBQuery* rooms[] = {IBQuery_Room_Calc1, IBQuery_Room_Calc2, IBQuery_Room_Calc3};
  for (int level = 1; level <= 3; ++level) {
    TIBQuery* user = users[level - 1];
    TIBQuery* room = rooms[level - 1];
    user->Close();
    user->Open();
    const QString n = QString::number(level);
    for (user->First(); !user->Eof(); user->Next()) {
      // End rows exist in the user's tables as well but are not categories, so the room gets no
      // copy of them. The test uses the code of the row's own level.
      if (TLoadModelTree::IsClosingCode(user->FieldByName(QStringLiteral("C%1_CODE").arg(n))->AsString())) continue;
      try {
        room->Append();
        room->FieldByName(QStringLiteral("RO_ID"))->SetAsInteger(roomId);
        // A row carries the codes of its parents too: at level 3, C1_CODE to C3_CODE become
        // R1_CODE to R3_CODE. Room and user columns differ only in the prefix.
        for (int l = 1; l <= level; ++l)
          room->FieldByName(QStringLiteral("R%1_CODE").arg(l))->SetValue(user->FieldByName(QStringLiteral("C%1_CODE").arg(l))->Value());
        for (const char* column : {"SHORT_NAME", "SORT_ORDER"})
          room->FieldByName(QStringLiteral("R%1_%2").arg(n, QLatin1String(column)))
              ->SetValue(user->FieldByName(QStringLiteral("C%1_%2").arg(n, QLatin1String(column)))->Value());
        if (level == 3) {
          for (const char* column : {"COOLING_FACTOR", "HEATING_FACTOR", "UNIT"})
            room->FieldByName(QStringLiteral("R3_%1").arg(QLatin1String(column)))
                ->SetValue(user->FieldByName(QStringLiteral("C3_%1").arg(QLatin1String(column)))->Value());
          // R3_SURFACE is the quantity ComputeLineLoad multiplies by, so an item counted by volume
          // stores the room's volume there. R3_VOLUME is not filled, and other units leave
          // R3_SURFACE unset.
          if (textInDataModuleLoadCalculation(user, "C3_UNIT") == QLatin1String("mcube"))
            room->FieldByName(QStringLiteral("R3_SURFACE"))->SetAsFloat(volume);
        }
        room->Post();
      } catch (const std::exception& e) {
        // Drops the half-filled row so the query is not left in insert state. Append itself may
        // have failed, hence the test. Rows posted earlier are not taken back here, and the caller
        // learns of the failure only from the log.
        if (IsEditMode(room->State())) room->Cancel();
        qWarning().noquote() << "The room's load calculation could not be copied from the model:" << e.what();
        return;
      }
    }
  }
}

// Works on the row IBQuery_Room_Calc3 stands on, so the caller opens the query and moves through
// it. With a measure of 20, a cooling factor of 50 and cfCool 1.15 the cooling capacity is 20 x 50
// x 1.15 = 1150. A mode that is off keeps its stored capacity.
void TDataModule_Load_Calculation::ComputeLineLoad(bool cooling, double cfCool, bool heating, double cfHeat) {
  TIBQuery* q = IBQuery_Room_Calc3;
  if (!q->Active() || q->IsEmpty() || q->Eof()) return;
  if (!IsEditMode(q->State())) q->Edit();
  // Held as long double so the products below are computed in that type and rounded to double
  // once, at the end.
  const long double surface = q->FieldByName(QStringLiteral("R3_SURFACE"))->AsFloat();
  if (cooling)
    q->FieldByName(QStringLiteral("R3_COOLING_CAPACITY"))
        ->SetAsFloat(double(surface * q->FieldByName(QStringLiteral("R3_COOLING_FACTOR"))->AsFloat() * cfCool));
  if (heating)
    q->FieldByName(QStringLiteral("R3_HEATING_CAPACITY"))
        ->SetAsFloat(double(surface * q->FieldByName(QStringLiteral("R3_HEATING_FACTOR"))->AsFloat() * cfHeat));
  q->Post();
}

void TDataModule_Load_Calculation::ZeroRoomCapacities(int roomId, bool cooling, bool heating) {
  for (const char* column : {"R3_COOLING_CAPACITY", "R3_HEATING_CAPACITY"}) {
    // Index 3 is the first letter after "R3_": C for the cooling column, H for the heating one. A
    // column whose mode was not asked for is skipped.
    if ((column[3] == 'C' && !cooling) || (column[3] == 'H' && !heating)) continue;
    TSqlStatement st(QStringLiteral("UPDATE LOAD_CALCULATION_3_ROOM SET %1 = 0 WHERE RO_ID = :RO_ID").arg(QLatin1String(column)));
    // Goes straight to the table and not through IBQuery_Room_Calc3, which is not reopened here; a
    // caller that reads that query next should open it again.
    ExecUserStatement(st.Bind(QStringLiteral("RO_ID"), roomId));
  }
}

// Cooling comes before heating in the inputs, but heatTotal comes before coolTotal in the results.
// All are doubles, so the compiler does not notice a swap.
void TDataModule_Load_Calculation::LoadRoomView(int roomId, bool cooling, double cfCool, bool heating, double cfHeat,
                                                double& heatTotal, double& coolTotal) {
  TMemTable* view = kbmMemTable_Visu_Room;
  heatTotal = coolTotal = 0;
  const TControlsDisabler controlsOff(view);
  std::vector<TFieldNotifyEvent> handlers;
  for (TField* f : view->Fields()) {
    handlers.push_back(f->OnChange);
    f->OnChange = nullptr;
  }
  // The view's insert guard would abort the Append calls below; the scope guard puts it back even
  // if a read throws.
  const TDataSetNotifyEvent guard = view->BeforeInsert;
  view->BeforeInsert = nullptr;
  const auto restore = qScopeGuard([&] {
    int i = 0;
    for (TField* f : view->Fields()) f->OnChange = handlers[i++];
    view->BeforeInsert = guard;
  });
  IBQuery_Visu_Room->Close();
  IBQuery_Visu_Room->ParamByName(QStringLiteral("RO_ID")).SetAsInteger(roomId);
  IBQuery_Visu_Room->Open();
  if (!view->Active()) view->CreateTable();
  view->EmptyTable();
  QString previous1, previous2;
  bool first = true;
  for (IBQuery_Visu_Room->First(); !IBQuery_Visu_Room->Eof(); IBQuery_Visu_Room->Next()) {
    view->Append();
    // Copies by name and passes over columns the view lacks, so a column added to the query has no
    // effect until the table defines a field for it.
    for (TField* f : IBQuery_Visu_Room->Fields())
      if (TField* target = view->FindField(f->FieldName())) target->SetValue(f->Value());
    // The factors are the same on all rows of the room; for a mode that is off the field stays
    // unset.
    if (cooling) view->FieldByName(QStringLiteral("FI_CF_COOL"))->SetAsFloat(cfCool);
    if (heating) view->FieldByName(QStringLiteral("FI_CF_HEAT"))->SetAsFloat(cfHeat);
    const QString c1 = textInDataModuleLoadCalculation(view, "R1_CODE"), c2 = textInDataModuleLoadCalculation(view, "R2_CODE");
    // Same marking as in ReloadModelView, done while the row is still open, so no second pass over
    // the view is needed.
    view->FieldByName(QStringLiteral("First_C1"))->SetAsInteger(first || c1 != previous1 ? 1 : 0);
    view->FieldByName(QStringLiteral("Second_C2"))->SetAsInteger(first || c2 != previous2 || c1 != previous1 ? 1 : 0);
    previous1 = c1;
    previous2 = c2;
    first = false;
    view->Post();
    // Adds the stored capacities of both kinds whatever the mode flags say. A mode switched off
    // adds nothing only if its column was zeroed before, as ZeroRoomCapacities does.
    heatTotal += view->FieldByName(QStringLiteral("R3_HEATING_CAPACITY"))->AsFloat();
    coolTotal += view->FieldByName(QStringLiteral("R3_COOLING_CAPACITY"))->AsFloat();
  }
  IBQuery_Visu_Room->Close();
  view->First();
}
