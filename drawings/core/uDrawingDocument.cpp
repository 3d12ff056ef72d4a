/*
 * Keeps one drawing in memory in step with the database. A load reads the DRAWING row, its
 * grouping and the reference tables, builds or refreshes the DRAWING_ITEMS rows, then copies them
 * into a memory table. Posts to that table arm a two-second save timer, and calculation requests
 * arm a 100 ms timer whose firing hands a snapshot to a worker thread. The result returns to the
 * interface thread, which drops it when newer edits wait and otherwise applies it and raises the
 * warnings. Queries and reference tables are shared cursors, so a locate in one method moves the
 * row another reads.
 */
#include "drawings/core/uDrawingDocument.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMetaObject>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "drawings/core/uCentralStationAddresses.h"
#include "drawings/core/uDrawingGroupingSource.h"
#include "drawings/core/uGraphicLayouts.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"

namespace {
QString text(const char* key, const char* fallback) { return DrawingText(key, fallback); }


// Null as long as the reference module does not exist; callers test it before they reach for a
// table.
TDataModule_Reference* ref() { return DataModule_Reference; }

// Locates a code in a reference table; false without the table.
bool locateInDrawingDocument(TMemTable* table, const char* keyField, const QString& code) {
  // A hit leaves the table's cursor on the row found, and callers read their fields from there. An
  // empty code counts as not found, so a row with an empty key is never matched by accident.
  return table && table->Active() && !code.isEmpty() && table->Locate(QString::fromLatin1(keyField), code);
}

// A missing table, row or column gives an empty text, so callers need no test of their own. The
// table's cursor stays on the row found.
QString lookupText(TMemTable* table, const char* keyField, const QString& code, const char* result) {
  if (!locateInDrawingDocument(table, keyField, code)) return {};
  TField* f = table->FindField(QString::fromLatin1(result));
  return f ? f->AsString() : QString();
}

// Binds the query to the user database, where the drawing's own rows live, as opposed to the
// reference tables held in memory.
TIBQuery* userQuery(QObject* owner, const char* name, const QString& sql) {
  return NewBoundQuery(owner, name, TDatabaseKind::User, sql);
}

// The values of the current row, in field order.
QVariantList rowValues(TDataSet* row) {
  // Two lists taken from the same row can be compared directly, because the field order does not
  // change between them. SyncDrawingItems relies on this to tell whether a refresh altered
  // anything.
  QVariantList values;
  for (TField* f : row->Fields()) values << f->Value();
  return values;
}
}  // namespace

// One list serves both the SELECT of the items query and the statements that write it back, so a
// column added here is read and stored together. It is built at the first call and kept: 12 plain
// columns, 11 labels with 4 columns each and 3 closing ones make 59.
const QStringList& DrawingItemColumns() {
  static const QStringList columns = [] {
    QStringList c = {"DI_ID", "DI_PARENT", "DI_TARGET", "DI_CODE", "DI_TYPE", "DI_DATAS", "DI_DATAS2", "DI_DATAS3",
                     "DI_X", "DI_Y", "DI_LENGTH", "DI_HEIGHT"};
    for (const char* label : {"DI_PIPING_LENGTH", "DI_PIPING_HEIGHT", "DI_LIQUID_PIPE_SIZE", "DI_LP_GAZ_PIPE_SIZE",
                              "DI_HP_GAZ_PIPE_SIZE", "DI_REFERENCE", "DI_DESCRIPTION", "DI_E_ADDRESS_1",
                              "DI_E_ADDRESS_2", "DI_COMMENT", "DI_INFO"}) {
      // A label brings its value and its place: DI_COMMENT gives DI_COMMENT, DI_COMMENT_X,
      // DI_COMMENT_Y and DI_COMMENT_VISIBLE. ResetLabelPositions builds its column names with the
      // same suffixes.
      const QString l = QString::fromLatin1(label);
      c << l << l + "_X" << l + "_Y" << l + "_VISIBLE";
    }
    c << "DI_MULTIKIT" << "DR_ID" << "IS_ID";
    return c;
  }();
  return columns;
}

// ---------------------------------------------------------------- document

TDrawingDocument::TDrawingDocument() : owner_(std::make_unique<QObject>()) {
  // Parent of the timers and context object of their connections. The handlers capture this
  // document, and Qt drops the connections once the context object is destroyed.
  QObject* o = owner_.get();
  itemsUpdate_ = std::make_unique<TIBUpdateSQL>();
  IBUSQL_Items = itemsUpdate_.get();
  IBUSQL_Items->SetTableStatements(QStringLiteral("DRAWING_ITEMS"), DrawingItemColumns(), {QStringLiteral("DI_ID")});
  IBQ_Items = userQuery(o, "IBQ_Items",
                        QStringLiteral("SELECT %1 FROM DRAWING_ITEMS WHERE DR_ID = :DR_ID ORDER BY DI_ID")
                            .arg(DrawingItemColumns().join(QStringLiteral(", "))));
  // With the update object a posted row goes back to DRAWING_ITEMS by its DI_ID; AddItem and the
  // synchronisation write through this query.
  IBQ_Items->SetUpdateObject(IBUSQL_Items);
  IBQ_IUSel = userQuery(o, "IBQ_IUSel", DrawingGroupingSource::LinesStatement());
  IBQ_Lokring_Recap = userQuery(
      o, "IBQ_Lokring_Recap",
      QStringLiteral("SELECT * FROM LOKRING_RECAP WHERE DR_ID = :DR_ID ORDER BY LR_TYPE, LR_LINE, LR_NUMBER"));
  recapUpdate_ = std::make_unique<TIBUpdateSQL>();
  recapUpdate_->SetTableStatements(QStringLiteral("LOKRING_RECAP"),
                                   {"LR_ID", "DI_ID", "DR_ID", "LR_NUMBER", "LR_CODE", "LR_TYPE", "LR_LINE", "LR_CODE_A",
                                    "LR_CODE_B", "LR_CODE_C", "LR_CODE_A2", "LR_CODE_B2", "LR_CODE_C2"},
                                   {QStringLiteral("LR_ID")});
  IBQ_Lokring_Recap->SetUpdateObject(recapUpdate_.get());
  // A new recap row takes its LR_ID from the named generator rather than from the caller.
  IBQ_Lokring_Recap->GeneratorField() = {QStringLiteral("LR_ID"), QStringLiteral("LOKRING_RECAP_ID")};
  {
    // The rule columns with their limit, message and state: those three exist only in the
    // query's buffer; a post stores the current values alone.
    QString sql = QStringLiteral("SELECT DRAWING.* ");
    // For a rule column C this adds C_MAX and C_MSG, both starting empty, and C_CT, starting as
    // '1'. The casts give the buffer room for 50 or 200 characters, which a bare empty literal
    // would not.
    for (const QString& c : PipingControlColumns())
      sql += QStringLiteral(", cast('' as varchar(50)) %1_MAX , cast('' as varchar(200)) %1_MSG , "
                            "cast('1' as varchar(50)) %1_CT ")
                 .arg(c);
    sql += QStringLiteral("FROM DRAWING WHERE DR_ID = :DR_ID");
    IBQ_Drawing_Controls = userQuery(o, "IBQ_Drawing_Controls", sql);
    controlsUpdate_ = std::make_unique<TIBUpdateSQL>();
    controlsUpdate_->SetTableStatements(QStringLiteral("DRAWING"), QStringList{QStringLiteral("DR_ID")} + PipingControlColumns(),
                                        {QStringLiteral("DR_ID")});
    IBQ_Drawing_Controls->SetUpdateObject(controlsUpdate_.get());
  }
  // The left joins keep items that belong to no unit line or room; for those the room columns come
  // back null. Inner joins would lose such items from an imported layout.
  IBQ_Import_Drawing_Items = userQuery(
      o, "IBQ_Import_Drawing_Items",
      QStringLiteral("SELECT DI.*, RO.RO_ID, RO.RO_SHORT_NAME FROM DRAWING_ITEMS DI LEFT JOIN INDOOR_UNIT_SELECTION "
                     "IUS ON IUS.IS_ID = DI.IS_ID LEFT JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID WHERE DI.DR_ID = :DR_ID "
                     "ORDER BY DI.DI_ID"));
  // Items of type 5 are joined to every unit line of their group, so one of them comes back once
  // per distinct IS_SS_CODE. Items of type 6 are tied to their own line, and only codes that start
  // with VOR and hold no X pass. The order groups rows by selection, then by group, with type 5
  // ahead of type 6, and planAddresses hands the rows on in that order.
  IBQ_OU_VOR_Items = userQuery(
      o, "IBQ_OU_VOR_Items",
      QStringLiteral(
          "SELECT DISTINCT SE.SE_ID, IUS.IS_SS_CODE, DI.DI_CODE, DI.DI_TYPE, G.GR_ID, DR.DR_ID, DI.DI_ID, "
          "DI.DI_E_ADDRESS_1, DI.DI_E_ADDRESS_2 FROM SELECTION SE JOIN ROOM RO ON RO.SE_ID = SE.SE_ID "
          "JOIN INDOOR_UNIT_SELECTION IUS ON IUS.RO_ID = RO.RO_ID JOIN GROUPS G ON G.GR_ID = IUS.GR_ID "
          "JOIN DRAWING DR ON DR.GR_ID = G.GR_ID JOIN DRAWING_ITEMS DI ON DI.DR_ID = DR.DR_ID "
          "WHERE SE.RE_ID = :RE_ID AND DI.DI_CODE IS NOT NULL AND DI.DI_CODE <> '' AND (DI.DI_TYPE = 5 OR "
          "(DI.DI_TYPE = 6 AND DI.DI_CODE STARTING WITH 'VOR' AND POSITION('X' IN DI.DI_CODE) = 0 "
          "AND DI.IS_ID = IUS.IS_ID)) ORDER BY SE.SE_ID, G.GR_ID, DI.DI_TYPE, IUS.IS_SS_CODE DESC, DI.DI_ID"));

  TimerUpdateDatabase = new QTimer(o);
  TimerUpdateDatabase->setSingleShot(true);
  // Single shot and restarted by each request: a burst of posts gives one save, two seconds after
  // the last of them.
  TimerUpdateDatabase->setInterval(2000);
  QObject::connect(TimerUpdateDatabase, &QTimer::timeout, o, [this] {
    // Busy: the save waits for the next tick rather than being lost.
    if (Busy() || CalculationRunning())
      TimerUpdateDatabase->start();
    else
      SaveItems();
  });
  TimerThreadCalc = new QTimer(o);
  TimerThreadCalc->setSingleShot(true);
  // Short delay that gathers several edits into one run; each request starts it again from zero.
  TimerThreadCalc->setInterval(100);
  QObject::connect(TimerThreadCalc, &QTimer::timeout, o, [this] { calculationTimerFired(); });
  Timer_End_Defer = new QTimer(o);
  Timer_End_Defer->setSingleShot(true);
  // While calculation is deferred, a request starts this countdown again, and no run starts until
  // it has ended or been stopped.
  Timer_End_Defer->setInterval(15000);
  QObject::connect(Timer_End_Defer, &QTimer::timeout, o, [this] { FinishDeferral(); });

  runner_ = std::make_unique<TDrawingCalculationRunner>();
  // The run number is not needed here: the runner calls this for its current run only and on the
  // interface thread, so the handler may touch the tables.
  runner_->OnCompleted = [this](int, const QVariant& result) { FinishCalculation(result); };
}

TDrawingDocument::~TDrawingDocument() {
  // The runner goes first: it cancels a run still going and joins its thread.
  runner_.reset();
  // The hook captures this document. It is taken off before the members go, so that no post during
  // the teardown can call into a document that is being destroyed.
  if (items_) items_->AfterPost = nullptr;
}

// ---------------------------------------------------------------- load

void TDrawingDocument::LoadDrawing(int drawingId, int option, bool readOnly, int drawingType) {
  // A run over the items loaded before is dropped with its results: they belong to rows that
  // this load replaces. The load arms the calculation again when the drawing is editable.
  CalculationEnabled = false;
  // A request left from the earlier drawing must not start a run on the new rows.
  CalculationAgain = false;
  TimerThreadCalc->stop();
  // Makes a first calculation still queued by an earlier load stale: it compares its own number
  // with this one and gives up.
  ++loadGeneration_;
  if (CalculationRunning()) {
    // An abandoned run never reaches FinishCalculation, which would normally clear the busy state,
    // so the state is cleared right after.
    KillCalculation();
    if (OnCalculationBusy) OnCalculationBusy(false);
  }
  RefillDrawingTables(ManagerTextSource());
  notifyViews([](TDrawingDocumentView* v) { v->LoadStarted(); });
  // Pairs LoadStarted with LoadEnded on every way out of this method, including the early return
  // for a missing row and an exception from a query. It is declared after the start was announced,
  // so a view that raises there gets no matching end.
  struct EndLoad {
    TDrawingDocument* d;
    ~EndLoad() {
      try {
        d->notifyViews([](TDrawingDocumentView* v) { v->LoadEnded(); });
      } catch (...) {
        // A destructor may not raise; the views were told of the load's start and redraw on their
        // next paint.
      }
    }
  } endLoad{this};

  // The option number carries both the layout mode and, for a copy, the drawing to copy from;
  // SyncDrawingItems uses them only when the drawing has no items yet.
  const TLayoutOption layout = LayoutOptionOf(option);
  LayoutMode = layout.LayoutMode;
  ImportSource = layout.ImportSource;
  DrawingType = drawingType;
  ReadOnly = readOnly;
  RecommendationLevel = 0;
  RuleWarningLevel = 0;

  TQ_User drawing;
  drawing.SQL().SetText(QStringLiteral(
      "SELECT GR_ID, DR_SHORT_NAME, DR_USE_COLLECTOR, DR_CONSTANT_DIAMETER, DR_REFRIGERANT_LOAD_TOTAL, "
      "DR_REFRIGERANT_LOAD_OU, DR_REFRIGERANT_LOAD_IU, DR_REFRIGERANT_LOAD_PIPING, DR_PAPER_SIZE_1, DR_PAPER_SIZE_2, "
      "DR_SPLIT_X_1, DR_SPLIT_X_2, DR_DISPLAY_CUT_DRAWING_1, DR_DISPLAY_CUT_DRAWING_2, DR_USE_LOKRING, "
      "DR_CONNECTOR_TYPE, DR_OU_FLARE, DR_IU_FLARE, DR_REPLACE_INCH, DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT "
      "FROM DRAWING WHERE DR_ID = :DR_ID"));
  drawing.ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  drawing.Open();
  // Without exactly one row the load ends here. CalculationEnabled is still false, so no run can
  // start, and endLoad still tells the views that the load is over.
  if (drawing.RecordCount() != 1) return;
  TDataSet* d = &drawing;
  DrawingName = d->FieldByName("DR_SHORT_NAME")->AsString();
  UseHeaders = d->FieldByName("DR_USE_COLLECTOR")->AsInteger() == 1;
  ConstantDiameter = d->FieldByName("DR_CONSTANT_DIAMETER")->AsInteger() == 1;
  RefrigerantTotal = d->FieldByName("DR_REFRIGERANT_LOAD_TOTAL")->AsFloat();
  RefrigerantOutdoor = d->FieldByName("DR_REFRIGERANT_LOAD_OU")->AsFloat();
  RefrigerantIndoorAndPiping =
      d->FieldByName("DR_REFRIGERANT_LOAD_IU")->AsFloat() + d->FieldByName("DR_REFRIGERANT_LOAD_PIPING")->AsFloat();
  // The DRAWING row holds two sets of paper values: type 1 reads DR_PAPER_SIZE_1, DR_SPLIT_X_1 and
  // DR_DISPLAY_CUT_DRAWING_1, type 3 the same columns ending in 2.
  if (drawingType == 1 || drawingType == 3) {
    const char* n = drawingType == 1 ? "1" : "2";
    PaperSize = d->FieldByName(QStringLiteral("DR_PAPER_SIZE_") + n)->AsString();
    CutPosition = d->FieldByName(QStringLiteral("DR_SPLIT_X_") + n)->AsFloat();
    PrintCut = d->FieldByName(QStringLiteral("DR_DISPLAY_CUT_DRAWING_") + n)->AsInteger() == 1;
  }
  PressFitted = d->FieldByName("DR_USE_LOKRING")->AsInteger() == 1;
  ConnectorType = d->FieldByName("DR_CONNECTOR_TYPE")->AsInteger();
  OutdoorFlare = d->FieldByName("DR_OU_FLARE")->AsInteger() == 1;
  IndoorFlare = d->FieldByName("DR_IU_FLARE")->AsInteger() == 1;
  ReplaceInch = d->FieldByName("DR_REPLACE_INCH")->AsInteger() == 1;
  // Read now and used further down, once the technology category and its outdoor unit are known.
  const double firstKitLimit = d->FieldByName("DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT")->AsFloat();
  const int groupId = d->FieldByName("GR_ID")->AsInteger();

  const TGroupingRow grouping = DrawingGroupingSource::ReadGrouping(groupId);
  IBQ_Drawing_Controls->Close();
  IBQ_Drawing_Controls->ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  IBQ_Drawing_Controls->Open();
  // The limit, message and state columns are the buffer's own: empty is a value there (a rule
  // without a limit), unlike null (no calculation wrote the rule).
  for (TField* f : IBQ_Drawing_Controls->Fields())
    if (f->FieldName().endsWith(QLatin1String("_MAX")) || f->FieldName().endsWith(QLatin1String("_MSG")) ||
        f->FieldName().endsWith(QLatin1String("_CT"))) {
      f->SetRequired(false);
      f->SetEmptyAsNull(false);
    }

  // The values that depend on the grouping start from neutral ones, so a grouping or outdoor unit
  // that cannot be found does not leave those of the drawing loaded before.
  OutdoorUnitCode.clear();
  GroupingOutdoorUnitCode.clear();
  OilTrapHeight = 0;
  GroupingName.clear();
  PipingMaxLength = PipingMaxHeight = AvailableHorsePower = 0;
  TechnologyCategory.clear();
  MaxIndoorUnits = 0;
  AddressesPerOutdoorUnit = 0;
  UsesChBox = false;
  PipeCount = 2;
  Series = TSeriesFlags();
  BalanceRule = false;
  Bit2 = Bit1024 = Bit4 = Bit128 = Bit8 = Bit16 = Bit32 = Bit64 = Bit256 = Bit512 = false;
  // The engine keeps its own copy of these options. startCalculation copies the engine for the
  // worker, so an option changed on the document alone would not reach a run.
  Calculation.UseHeaders = UseHeaders;
  Calculation.PressFitted = PressFitted;
  Calculation.ConnectorType = ConnectorType;
  Calculation.OutdoorFlare = OutdoorFlare;
  Calculation.IndoorFlare = IndoorFlare;
  Calculation.ReplaceInch = ReplaceInch;
  Calculation.OutdoorUnitCode.clear();
  Calculation.TechnologyCategory.clear();
  Calculation.UsesChBox = false;
  // The piping calculation reads its reference tables once, at the first piping drawing.
  if (drawingType == 1 && !Calculation.HasReference()) Calculation.LoadReferenceTables();

  // Kept even when the reference data does not know the code, whereas OutdoorUnitCode is filled
  // only after a hit. The difference lets SyncDrawingItems tell an unknown unit from a grouping
  // without one.
  GroupingOutdoorUnitCode = grouping.OutdoorUnitCode;
  if (grouping.Found) {
    GroupingName = grouping.ShortName;
    PipingMaxLength = grouping.PipingMaxLength;
    PipingMaxHeight = grouping.PipingMaxHeight;
    AvailableHorsePower = grouping.AvailableHorsePower;
    TMemTable* units = ref() ? ref()->kbmMemTable_Outdoor_Unit : nullptr;
    // The hit also places the table's cursor, from which the next three values are read.
    if (locateInDrawingDocument(units, "OU_CODE", grouping.OutdoorUnitCode)) {
      OutdoorUnitCode = grouping.OutdoorUnitCode;
      OilTrapHeight = StrToFloatDotComma(units->FieldByName("OU_OIL_TRAP_HEIGHT")->AsString(), true);
      MaxIndoorUnits = units->FieldByName("OU_MAXIMUM_NUMBER_OF_IU")->AsInteger();
      AddressesPerOutdoorUnit = units->FieldByName("OU_TWO_ELECTRONIC_ADRESSES")->AsInteger();
    }
    TechnologyCategory = DrawingGroupingSource::FirstLineCategory(groupId);
    // The flags below test for equality and not for a set bit, so at most one of them is true.
    // Without reference data the bit is 0 and none is.
    const int bit = ref() ? ref()->GetTechnologyBit(TechnologyCategory) : 0;
    Bit2 = bit == 2;
    Bit1024 = bit == 1024;
    Bit4 = bit == 4;
    Bit128 = bit == 128;
    Bit8 = bit == 8;
    Bit16 = bit == 16;
    Bit32 = bit == 32;
    Bit64 = bit == 64;
    Bit256 = bit == 256;
    Bit512 = bit == 512;
    UsesChBox = ref() && ref()->TechnologyUsesChBox(TechnologyCategory);
    PipeCount = UsesChBox ? 3 : 2;
    Calculation.TechnologyCategory = TechnologyCategory;
    Calculation.OutdoorUnitCode = OutdoorUnitCode;
    Calculation.UsesChBox = UsesChBox;
    // The two list tests are passed as functions that answer false without the reference module,
    // so the series can be worked out even then.
    Series = SeriesFlagsOf(
        TechnologyCategory, OutdoorUnitCode, DrawingConfiguration().PackagedModelCodes,
        [](const QString& c) { return ref() && ref()->MatchesOutdoorUnitList1(c); },
        [](const QString& c) { return ref() && ref()->MatchesOutdoorUnitList2(c); });
    TMemTable* categories = ref() ? ref()->kbmMemTable_Technology_Category : nullptr;
    if (locateInDrawingDocument(categories, "TC_CODE", TechnologyCategory)) {
      WarnMultikitsBeforeBranch = categories->FieldByName("TC_WARNING_NB_MK_BEFOR_BRANCH")->AsInteger();
      MaxMultikitsBeforeBranch = categories->FieldByName("TC_MAX_NB_MULTIKIT_BEFOR_BRANCH")->AsInteger();
      // One less than the stored number, but never below zero: 6 becomes 5, while 1 and 0 both
      // become 0. AllowedJunctions builds on the reduced value of MaxBranches.
      WarnBranches = std::max(0, categories->FieldByName("TC_WARNING_NB_BRANCH")->AsInteger() - 1);
      MaxBranches = std::max(0, categories->FieldByName("TC_MAX_NB_BRANCH")->AsInteger() - 1);
      // The unit is located again instead of trusting the cursor left by the lookup above. When it
      // is not found, an empty text goes into the comparison.
      const QString balance = locateInDrawingDocument(units, "OU_CODE", OutdoorUnitCode) ? units->FieldByName("OU_BAL_RULE_FIRST_MK_IU_LEN")->AsString()
                                                                          : QString();
      BalanceRule = !tol::Reaches(StrToFloatDotComma(balance, true), firstKitLimit);
    }
  }

  // Type 5 has no items to load. A read-only load passes build as false, so an empty drawing stays
  // empty instead of receiving a layout.
  if (drawingType != 5) LoadItems(drawingId, groupId, true, !readOnly);
  notifyViews([](TDrawingDocumentView* v) { v->ItemsLoaded(); });
  // Set after ItemsLoaded: a view that asks for the id while it handles that call still gets the
  // one from before this load.
  DrawingId = drawingId;

  // The station code was set by the synchronisation inside LoadItems, so this lookup has to come
  // after it.
  if (!CentralStationCode.isEmpty()) {
    TMemTable* stations = ref() ? ref()->kbmMemTable_Central_Station_System : nullptr;
    if (locateInDrawingDocument(stations, "SS_CODE", CentralStationCode)) {
      CentralStationMaxOutdoorUnits = stations->FieldByName("SS_MAX_NB_OF_OU_CONTROLED")->AsString();
      CentralStationMaxIndoorUnits = stations->FieldByName("SS_MAX_NB_OF_IU_CONTROLED")->AsString();
    }
  }
  notifyViews([](TDrawingDocumentView* v) { v->LoadFinished(); });
  if (drawingType == 1) CheckBranchRules();

  if (!readOnly && drawingType != 4) {
    if (items_) {
      // Hooked only now: LoadItems posts a row for each picture it fills in, and none of those
      // posts should ask for a save. The single request below covers whatever the load changed.
      hookAfterPost(true);
      RequestSave();
      // Must precede the request, because RequestCalculation returns at once while this is false.
      CalculationEnabled = true;
      requestFirstCalculation();
    }
  }
}

// Brings the stored items up to date first, then copies them into a new memory table and, if
// asked, adds a picture to each row whose code is known. BuiltNow tells afterwards whether this
// load created the items.
void TDrawingDocument::LoadItems(int drawingId, int groupId, bool withPictures, bool build) {
  BuiltNow = SyncDrawingItems(drawingId, groupId, build);
  // A synchronisation that stopped early (an unreachable revision) left the query as it was: on
  // the drawing loaded before, whose rows must not become this drawing's.
  if (!IBQ_Items->Active() || IBQ_Items->ParamByName(QStringLiteral("DR_ID")).AsInteger() != drawingId) {
    // The parameter is set on a closed query and takes effect when it opens, so the rows fetched
    // belong to the wanted drawing.
    IBQ_Items->Close();
    IBQ_Items->ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
    IBQ_Items->Open();
  }
  CreateItemsTable(withPictures);
  if (!withPictures || !ref()) return;
  TMemTable* t = items_.get();
  TControlsDisabler off(t);
  t->First();
  while (!t->Eof()) {
    const QString code = t->FieldByName("DI_CODE")->AsString();
    QVariant picture;
    // Leaves picture invalid when the table, the row or the column is missing; the item is then
    // not edited at all further down.
    auto pic = [&](TMemTable* table, const char* key, const QString& value, const char* column) {
      if (!locateInDrawingDocument(table, key, value)) return;
      if (TField* f = table->FindField(QString::fromLatin1(column))) picture = f->Value();
    };
    switch (t->FieldByName("DI_TYPE")->AsInteger()) {
      case ikChBox: pic(ref()->kbmMemTable_ChBox, "CH_CODE", code, "CH_PICTURE"); break;
      case ikOutdoorUnit: pic(ref()->kbmMemTable_Outdoor_Unit, "OU_CODE", code, "OU_PICTURE"); break;
      case ikCentralStation: pic(ref()->kbmMemTable_Central_Station_System, "SS_CODE", code, "SS_PICTURE"); break;
      case ikIndoorUnit:
        // An indoor unit's picture depends on the type of its selection line, not on its own code,
        // so the line is looked up first through IS_ID. This moves the cursor of IBQ_IUSel.
        if (IBQ_IUSel->Active() && IBQ_IUSel->Locate(QStringLiteral("IS_ID"), t->FieldByName("IS_ID")->Value()))
          pic(ref()->kbmMemTable_IU_Type, "IT_CODE", IBQ_IUSel->FieldByName("IS_IU_TYPE")->AsString(), "IT_PICTURE");
        break;
      default: break;
    }
    if (picture.isValid() && !picture.isNull()) {
      t->Edit();
      t->FieldByName("DI_PICTURE")->SetValue(picture);
      t->Post();
    }
    t->Next();
  }
  t->First();
}

// Replaces the table object itself, not just its rows: a pointer to the earlier table is dangling
// after this call. The new table has no AfterPost hook, and LoadDrawing sets it again for editable
// drawings.
void TDrawingDocument::CreateItemsTable(bool withPictures) {
  if (items_) {
    hookAfterPost(false);
    items_->Close();
  }
  items_ = std::make_unique<TMemTable>();
  items_->setObjectName(QStringLiteral("MemT_Items"));
  TMemTable* t = items_.get();
  // The columns are copied from the open query, so the query must be active here, and its columns
  // need not be listed a second time.
  for (TField* f : IBQ_Items->Fields())
    t->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
  // These two columns and the picture exist only in memory; the DRAWING_ITEMS statements do not
  // name them, so they are not stored.
  t->FieldDefs().Add(QStringLiteral("FI_BOOKMARK"), ftInteger);
  t->FieldDefs().Add(QStringLiteral("FI_DIRTY"), ftInteger);
  if (withPictures) t->FieldDefs().Add(QStringLiteral("DI_PICTURE"), ftBlob);
  t->IndexDefs().Add(QStringLiteral("MemT_Items_Index_ID"), QStringLiteral("DI_ID"));
  t->IndexDefs().Add(QStringLiteral("MemT_Items_Index_PARENT_ID"), QStringLiteral("DI_PARENT"));
  t->CreateTable();
  t->LoadFromDataSet(IBQ_Items, {});
}

// ---------------------------------------------------------------- synchronisation

QList<TLayoutLine> TDrawingDocument::layoutLines() {
  QList<TLayoutLine> lines;
  TDataSet* q = IBQ_IUSel;
  q->First();
  while (!q->Eof()) {
    TLayoutLine l;
    l.LineId = q->FieldByName("IS_ID")->AsInteger();
    l.UnitCode = q->FieldByName("IS_IU_CODE")->AsString();
    l.ChBoxGroup = q->FieldByName("IS_CHBOX_GROUP")->AsInteger();
    l.ChBoxCode = q->FieldByName("IS_CH_CODE")->AsString();
    l.HeatExchanger = ref() && ref()->IsHeatExchangerUnit(l.UnitCode);
    l.RoomName = q->FieldByName("RO_SHORT_NAME")->AsString();
    lines << l;
    q->Next();
  }
  q->First();
  return lines;
}

// Picks the first header or multikit of the outdoor unit whose number of outlets equals the number
// of piped lines. No match, missing tables or a single piped line leave kind at 0 and the code
// empty.
void TDrawingDocument::chooseKit(int piped, int& kind, QString& code) {
  kind = 0;
  code.clear();
  if (!ref()) return;
  // Bit16 qualifies alone, the four other flags only together with headers. With one piped line
  // there is nothing to branch.
  if (!(((Bit2 || Bit1024 || Bit4 || Bit128) && UseHeaders) || Bit16) || piped <= 1) return;
  TMemTable* diameters = ref()->MemT_Section_And_Multikit_Diameter;
  if (!diameters || !diameters->Active()) return;
  // Remembers the position in the shared diameter table, which the walk below moves.
  TBookmarkKeeper keep(diameters);
  if (!diameters->Locate(QStringLiteral("MD_HEADER;OU_CODE"), QVariantList{1, OutdoorUnitCode})) return;
  // Starts at the row located for this outdoor unit and ends at the first fitting kit, at a row
  // whose MD_HEADER is not 1, or at the end of the table. With 4 piped lines, a kit with 3 outlets
  // is passed over and the next one with 4 is taken.
  while (!diameters->Eof() && diameters->FieldByName("MD_HEADER")->AsInteger() == 1 && kind == 0) {
    const QString kit = diameters->FieldByName("MK_CODE")->AsString();
    // The header table decides first. A code found there with another number of outlets is not
    // looked up among the multikits.
    if (locateInDrawingDocument(ref()->kbmMemTable_Header, "MK_CODE", kit)) {
      if (ref()->kbmMemTable_Header->FieldByName("MK_NUMBER_OF_OUT_PIPE")->AsInteger() == piped) {
        kind = ikHeader;
        code = kit;
      }
    } else if (locateInDrawingDocument(ref()->kbmMemTable_MK, "MK_CODE", kit) &&
               ref()->kbmMemTable_MK->FieldByName("MK_NUMBER_OF_OUT_PIPE")->AsInteger() == piped) {
      kind = ikMultikit;
      code = kit;
    }
    diameters->Next();
  }
  // Only a warning: the chosen header stays in the layout.
  if (PressFitted && kind == ikHeader && piped > 4)
    CoreServices().ShowWarning(LoktubeNotSupportedText());
}

// Gathers what the layout functions need to know of the outdoor unit. Kits names the same families
// as chooseKit but without its conditions, so it can be true while KitKind is 0.
TLayoutContext TDrawingDocument::layoutContext(const QList<TLayoutLine>& lines) {
  TLayoutContext c;
  c.OutdoorUnitCode = OutdoorUnitCode;
  c.MultiSplit = Bit8;
  c.Kits = Bit2 || Bit1024 || Bit4 || Bit128 || Bit16;
  chooseKit(PipedLineCount(lines), c.KitKind, c.KitCode);
  c.TemplateTakesUnits = Series.OuList2 || ((Series.KeldaVrf || Series.Wmb || Series.WmbVrf) && UseHeaders);
  return c;
}

// Reads the whole source drawing into plain rows. Id and Parent are still the keys of the source
// drawing; the copies get new ones when they are written.
QList<TSourceItem> TDrawingDocument::importSource(int sourceDrawing) {
  QList<TSourceItem> rows;
  TIBQuery* q = IBQ_Import_Drawing_Items;
  q->Close();
  q->ParamByName(QStringLiteral("DR_ID")).SetValue(sourceDrawing);
  q->Open();
  while (!q->Eof()) {
    TSourceItem s;
    s.Id = q->FieldByName("DI_ID")->AsInteger();
    s.Parent = q->FieldByName("DI_PARENT")->AsInteger();
    s.Kind = q->FieldByName("DI_TYPE")->AsInteger();
    s.X = q->FieldByName("DI_X")->AsInteger();
    s.Y = q->FieldByName("DI_Y")->AsInteger();
    // Both pipe values are assigned after the parsing, so a text that fails leaves them at their
    // defaults and the rest of the row is still copied.
    try {
      TDiDataCell cell;
      cell.ParseText(q->FieldByName("DI_DATAS")->AsString());
      s.Input = cell.InputPipe;
      // The cell holds eight outlet bits, so the narrowing loses nothing.
      s.Outputs = static_cast<quint8>(cell.OutputPipes.to_ulong());
    } catch (const EConvertError&) {
      // A damaged pipe text copies the item without pipes.
    }
    s.PipingLength = q->FieldByName("DI_PIPING_LENGTH")->AsFloat();
    s.PipingHeight = q->FieldByName("DI_PIPING_HEIGHT")->AsFloat();
    s.LineId = q->FieldByName("IS_ID")->AsInteger();
    s.Code = q->FieldByName("DI_CODE")->AsString();
    s.RoomName = q->FieldByName("RO_SHORT_NAME")->AsString();
    rows << s;
    q->Next();
  }
  q->Close();
  return rows;
}

// Counts the junctions of a layout that is not stored yet, using the same engine function as for
// calculation rows. It writes nothing to the database.
int TDrawingDocument::layoutJunctions(const TLayoutItems& items) const {
  QList<TCalculationItem> rows;
  rows.reserve(items.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    TCalculationItem r;
    // The items have no keys yet, so their place serves as one: index 0 becomes id 1. A parent
    // index of 0 becomes 1 and a negative one 0, which stands for no parent.
    r.Id = int(i) + 1;
    r.Parent = items[i].Parent >= 0 ? items[i].Parent + 1 : 0;
    r.Kind = items[i].Kind;
    r.Target = items[i].Target;
    rows << r;
  }
  return Calculation.CountJunctions(rows);
}

// With MaxBranches at 5 the answer is 5, or 6 for the two series that get one more when headers
// are used. SyncDrawingItems refuses a new layout above this number, and StopCalculation checks
// the edited drawing against it.
int TDrawingDocument::AllowedJunctions() const {
  return MaxBranches - 1 + ((Series.KeldaVrf || Series.WmbVrf) && UseHeaders ? 2 : 1);
}

// Stores a layout in list order. The parents in it are places in the list, translated here into
// the keys AddItem returned.
void TDrawingDocument::writeLayout(int drawingId, const TLayoutItems& items) {
  QList<int> keys;
  for (const TLayoutItem& i : items) {
    // A parent must stand before its children. One that has not been written yet has no key, and
    // its child is stored without a parent.
    const int parent = i.Parent >= 0 && i.Parent < keys.size() ? keys[i.Parent] : 0;
    TDiDataCell cell;
    cell.InputPipe = static_cast<quint8>(i.Input);
    cell.OutputPipes = std::bitset<8>(i.Outputs);
    // AddItem reads the unit's reference, room and box from the current row of IBQ_IUSel, so the
    // cursor has to stand on the item's line before the call.
    if (i.LineId) IBQ_IUSel->Locate(QStringLiteral("IS_ID"), i.LineId);
    keys << AddItem(drawingId, parent, i.PipingHeight, i.PipingLength, TDiData2().BuildText(), cell.BuildText(), 1, 1, i.Y,
                    i.X, i.Target, i.Kind, i.Code.isEmpty() ? QVariant() : QVariant(i.Code),
                    i.LineId ? QVariant(i.LineId) : QVariant());
  }
}

// Opens the drawing's queries and makes its items agree with the selection: an empty drawing gets
// a layout, a filled one has its electrical data and addresses refreshed. True only when items
// were created; an existing drawing and a refusal both answer false.
bool TDrawingDocument::SyncDrawingItems(int drawingId, int groupId, bool build) {
  CentralStationCode.clear();
  CentralStationGateway.clear();
  CentralStationReference.clear();
  NumberOfStations.clear();
  IndoorUnitAddressCounter = 0;

  const TRevisionOfGrouping revision = DrawingGroupingSource::RevisionOfGrouping(groupId);
  if (!revision.Found) {
    // Returns before the queries are touched, so they may still show another drawing; LoadItems
    // checks for that.
    CoreServices().ShowError(text("_MsgErr1013", "The revision is unreachable. Drawing cancelled"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return false;
  }
  RevisionId = revision.RevisionId;
  if (!revision.CentralStationCode.isEmpty() && revision.NumberOfStations > 0) {
    CentralStationCode = revision.CentralStationCode;
    CentralStationGateway = revision.Gateway;
    CentralStationReference =
        ref() ? lookupText(ref()->kbmMemTable_Central_Station_System, "SS_CODE", CentralStationCode, "SS_REFERENCE")
              : QString();
    NumberOfStations = QString::number(revision.NumberOfStations);
  }
  const TDrawingConfiguration& config = DrawingConfiguration();
  CcsTimer5T = revision.TimerCode == QLatin1String("MVQ-5T");
  CcsStation5S = revision.CentralStationCode == QLatin1String("MVQ-5S");
  // The test for an empty model matters: without it, an unset model would equal the empty station
  // code of a revision that has no station.
  CcsInfraredGateway = !config.InfraredGatewayModel.isEmpty() && revision.CentralStationCode == config.InfraredGatewayModel;
  CcsWebControl = !config.WebCentralControlModel.isEmpty() && revision.CentralStationCode == config.WebCentralControlModel;
  CcsEither = CcsInfraredGateway || CcsWebControl;
  // Every text contains the empty text, so an unset fragment would otherwise mark each gateway as
  // a match.
  CcsGatewayModel = !config.GatewayFragment.isEmpty() && revision.Gateway.contains(config.GatewayFragment);

  IBQ_IUSel->Close();
  IBQ_Items->Close();
  IBQ_Lokring_Recap->Close();
  // The three queries were closed above so that their parameters can change together; the unit
  // lines and the items must describe the same drawing from here on.
  IBQ_IUSel->ParamByName(QStringLiteral("GR_ID")).SetValue(groupId);
  IBQ_Items->ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  IBQ_Lokring_Recap->ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  IBQ_IUSel->Open();
  IBQ_Items->Open();
  IBQ_Lokring_Recap->Open();
  IBQ_IUSel->FetchAll();
  IBQ_Items->FetchAll();
  IBQ_Lokring_Recap->FetchAll();

  HasHeatExchangerType = HasDxInterface = HasPipedUnit = false;
  PipedUnitCount = 0;
  HasKnsKvl2m = HasKnsOther = HasZqdm = false;
  for (IBQ_IUSel->First(); !IBQ_IUSel->Eof(); IBQ_IUSel->Next()) {
    const QString type = IBQ_IUSel->FieldByName("IS_IU_TYPE")->AsString();
    const QString code = IBQ_IUSel->FieldByName("IS_IU_CODE")->AsString();
    if (ref() && ref()->IsHeatExchangerType(type)) HasHeatExchangerType = true;
    if (ref() && ref()->IsDxInterfaceType(type)) HasDxInterface = true;
    // Lines count as piped unless the reference data says they are heat exchangers, so without
    // that data all of them do.
    if (!(ref() && ref()->IsHeatExchangerUnit(code))) {
      HasPipedUnit = true;
      ++PipedUnitCount;
    }
    if (code.contains(QLatin1String("KNS")) && code.contains(QLatin1String("KVL2M"))) HasKnsKvl2m = true;
    if (code.contains(QLatin1String("KNS")) && !code.contains(QLatin1String("KVL2M"))) HasKnsOther = true;
    if (code.contains(QLatin1String("ZQDM"))) HasZqdm = true;
  }
  IBQ_IUSel->First();

  bool result = false;
  bool addressesWritten = false;
  if (IBQ_Items->IsEmpty()) {
    if (build) {
      // The grouping's own code: one missing from the reference data refuses the build.
      const QString code = GroupingOutdoorUnitCode.isEmpty() ? OutdoorUnitCode : GroupingOutdoorUnitCode;
      // An empty code passes, but a code that cannot be checked for lack of reference data is
      // refused like an unknown one. Nothing has been written at this point.
      if (!code.isEmpty() && !(ref() && locateInDrawingDocument(ref()->kbmMemTable_Outdoor_Unit, "OU_CODE", code))) {
        CoreServices().ShowError(text("_MsgErr1014", "The Outdoor Unit is unreachable. Drawing cancelled"));
        return false;
      }
      const QList<TLayoutLine> lines = layoutLines();
      TLayoutContext context = layoutContext(lines);
      TLayoutItems items;
      // Mode 0 computes a layout, 1 to 3 fill a template and 4 copies another drawing. Any other
      // mode, or a copy with a negative source, leaves the list empty.
      switch (LayoutMode) {
        case 0:
          // The automatic layout takes the outdoor unit of the selection's current grouping.
          context.OutdoorUnitCode = DrawingGroupingSource::CurrentOutdoorUnitCode().isEmpty() ? QString()
                                                                                              : OutdoorUnitCode;
          items = AutomaticLayout(context, lines);
          break;
        case 1:
        case 2:
        case 3: items = TemplateLayout(LayoutMode, context, lines); break;
        case 4:
          if (ImportSource >= 0) items = CopyLayout(context, lines, importSource(ImportSource));
          break;
        default: break;
      }
      // A layout with more junctions than the line takes (a model drawing of another line, a
      // template) could never be left: it is refused before anything is stored.
      if (DrawingType == 1) {
        const int junctions = layoutJunctions(items), allowed = AllowedJunctions();
        // Equal is still allowed: with a limit of 5, a layout of 5 junctions is stored and one of
        // 6 is refused.
        if (junctions > allowed) {
          CoreServices().ShowError(
              text("_MsgErr_Model_Drawing_Junctions",
                   "This drawing cannot be made so: it would hold %d junctions and the product line of this "
                   "grouping takes at most %m. Choose another model drawing or layout.")
                  .replace(QLatin1String("%d"), QString::number(junctions))
                  .replace(QLatin1String("%m"), QString::number(allowed)));
          return false;
        }
      }
      // Stored ahead of the layout and without parent, position or size. It is not part of the
      // layout list, so the parent places used by writeLayout are not shifted by it.
      if (!CentralStationCode.isEmpty())
        AddItem(drawingId, 0, 0, 0, TDiData2().BuildText(), TDiDataCell().BuildText(), QVariant(), QVariant(), QVariant(),
                QVariant(), 0, ikCentralStation, CentralStationCode, QVariant());
      writeLayout(drawingId, items);
      // New items: a revision's plan kept from an earlier load does not know them.
      plannedRevision_ = 0;
      result = true;
    }
  } else {
    TDataSet* q = IBQ_Items;
    for (q->First(); !q->Eof(); q->Next()) {
      // An outdoor unit stored without a code takes the grouping's one, together with its
      // reference, description and pipe sizes.
      if (q->FieldByName("DI_TYPE")->AsInteger() == ikOutdoorUnit && q->FieldByName("DI_CODE")->AsString().isEmpty() && !OutdoorUnitCode.isEmpty()) {
        q->Edit();
        q->FieldByName("DI_CODE")->SetValue(OutdoorUnitCode);
        fillOutdoorUnitColumns(q);
        q->Post();
        plannedRevision_ = 0;  // the plan reads the outdoor unit's code
      }
    }
    // The refresh clears the central-station addresses that the assignment then gives back: both
    // go into the row before it is compared, so a load whose rows are right writes nothing.
    const QList<TPlannedAddress> planned = planAddresses(RevisionId);
    QHash<int, TAddressAnswer> addresses;
    // Only the answers that carry an address are kept; items missing from this table keep what the
    // refresh leaves in them.
    for (const TPlannedAddress& p : planned)
      if (p.Answer.Written) addresses.insert(p.ItemId, p.Answer);
    for (q->First(); !q->Eof(); q->Next()) {
      // Taken before the refresh, as the state to compare with after both changes.
      const QVariantList before = rowValues(q);
      RefreshItemElectricalData(q);
      const auto address = addresses.constFind(q->FieldByName("DI_ID")->AsInteger());
      if (address != addresses.cend()) {
        // The refresh may or may not have put the row in edit mode.
        if (q->State() != dsEdit) q->Edit();
        q->FieldByName("DI_E_ADDRESS_1")->SetValue(QString::number(address->First));
        if (address->Second > 0) q->FieldByName("DI_E_ADDRESS_2")->SetValue(QString::number(address->Second));
      }
      // A row left as it was is not written again.
      if (q->State() == dsEdit) {
        // Example: a row holding address 3 is cleared by the refresh and given 3 again. It equals
        // its earlier values, so the edit is cancelled and no statement is sent.
        if (rowValues(q) == before)
          q->Cancel();
        else
          q->Post();
      }
    }
    q->First();
    // The other drawings' addresses that differ.
    writeAddresses(RevisionId, planned);
    addressesWritten = true;
  }
  // Reached for a drawing that was empty at the start, whether or not a layout was built. The plan
  // has to be made after the new items exist.
  if (!addressesWritten) AssignCentralStationAddresses(RevisionId);
  if (Bit8 || Bit32 || Bit64 || Bit256 || Bit512) SyncCombinationItems(drawingId);
  return result;
}

// Gives each indoor unit of the drawing its port on the outdoor unit and, for Bit8 drawings,
// places the items by port and closes the free ports with stoppers. Both item queries must be
// open, and both end on their first row.
void TDrawingDocument::NumberMultiConnections(int drawingId) {
  if (!ref()) return;
  TDataSet* q = IBQ_Items;
  int outdoorItem = 0;
  bool hasStopper = false;
  for (q->First(); !q->Eof(); q->Next()) {
    const int kind = q->FieldByName("DI_TYPE")->AsInteger();
    if (kind == ikStopper) hasStopper = true;
    // The first outdoor unit found becomes the parent of the stoppers.
    if (kind == ikOutdoorUnit && outdoorItem == 0) outdoorItem = q->FieldByName("DI_ID")->AsInteger();
  }
  TMemTable* outdoorUnits = ref()->kbmMemTable_Outdoor_Unit;
  // 0 when the unit is unknown; the check of the stored ports is then skipped, since there is no
  // upper bound to compare with.
  const int maxUnits = !OutdoorUnitCode.isEmpty() && locateInDrawingDocument(outdoorUnits, "OU_CODE", OutdoorUnitCode)
                           ? outdoorUnits->FieldByName("OU_MAXIMUM_NUMBER_OF_IU")->AsInteger()
                           : 0;
  TMemTable* indoorUnits = ref()->kbmMemTable_Indoor_Unit;
  QList<TPortLine> lines;
  for (IBQ_IUSel->First(); !IBQ_IUSel->Eof(); IBQ_IUSel->Next()) {
    TPortLine l;
    l.LineId = IBQ_IUSel->FieldByName("IS_ID")->AsInteger();
    l.Group = IBQ_IUSel->FieldByName("IS_COMBINATION_GROUP")->AsInteger();
    l.InReference = locateInDrawingDocument(indoorUnits, "IU_CODE", IBQ_IUSel->FieldByName("IS_IU_CODE")->AsString());
    if (l.InReference) l.HorsePower = indoorUnits->FieldByName("IU_NOMINAL_HORSE_POWER")->AsString();
    lines << l;
  }
  IBQ_IUSel->First();
  const TPortPlan plan = NumberPorts(lines, maxUnits);
  // Port numbers, once written, stay, unless one of them is a port the outdoor unit lacks
  // (written before the ports were bounded by it): then the drawing's ports are numbered anew,
  // so that no two units share one. The places of multi-split items follow them each time.
  bool renumber = false;
  for (q->First(); !q->Eof() && maxUnits > 0; q->Next()) {
    const QString tags = q->FieldByName("DI_DATAS3")->AsString();
    if (q->FieldByName("DI_TYPE")->AsInteger() != ikIndoorUnit || !tags.contains(QLatin1String("#CON_NB"))) continue;
    bool ok = false;
    // With 4 ports, a stored 5, a 0 or a text that is no number sets renumber, and the valid
    // numbers of the other units are replaced as well.
    const int stored = GetTaggedValue(tags, QStringLiteral("#CON_NB")).trimmed().toInt(&ok);
    if (!ok || stored < 1 || stored > maxUnits) renumber = true;
  }
  for (q->First(); !q->Eof(); q->Next()) {
    const auto port = plan.Ports.constFind(q->FieldByName("IS_ID")->AsInteger());
    // Rows that are no indoor unit, have no line or got no port in the plan stay untouched.
    if (q->FieldByName("DI_TYPE")->AsInteger() != ikIndoorUnit || q->FieldByName("IS_ID")->IsNull() || port == plan.Ports.cend()) continue;
    QString tags = q->FieldByName("DI_DATAS3")->AsString();
    bool numbered = tags.contains(QLatin1String("#CON_NB"));
    if (numbered && renumber) {
      // The old entry goes first, because the new number is appended to the tags and the text
      // would otherwise hold two.
      tags = RemoveTaggedEntry(tags, QStringLiteral("#CON_NB"));
      numbered = false;
    }
    // Outside Bit8 a number that stays leaves nothing to change, so the row is not posted.
    if (numbered && !Bit8) continue;
    q->Edit();
    if (!numbered) q->FieldByName("DI_DATAS3")->SetValue(AppendConnectionNumber(tags, *port));
    if (Bit8) {
      // The port is the column: the unit on port 3 stands at X 3, Y 0, while the outdoor unit goes
      // to X 0, Y 1 below.
      q->FieldByName("DI_X")->SetValue(*port);
      q->FieldByName("DI_Y")->SetValue(0);
    }
    q->Post();
  }
  if (Bit8 && outdoorItem > 0 && q->Locate(QStringLiteral("DI_ID"), outdoorItem)) {
    q->Edit();
    q->FieldByName("DI_X")->SetValue(0);
    q->FieldByName("DI_Y")->SetValue(1);
    q->Post();
  }
  // Stoppers are added only when the drawing had none at the start, so numbering it again does not
  // double them.
  if (Bit8 && !hasStopper && outdoorItem > 0)
    for (int port : plan.Stoppers)
      AddItem(drawingId, outdoorItem, 0, 0, TDiData2().BuildText(), TDiDataCell().BuildText(), 1, 1, 0, port, 2,
              ikStopper, QVariant(), QVariant());
  q->First();
}

// Copies the outdoor unit's texts and pipe sizes into the row. The row must already be in edit or
// insert mode, and posting is left to the caller. An unknown unit leaves the columns as they are.
void TDrawingDocument::fillOutdoorUnitColumns(TDataSet* row) {
  if (OutdoorUnitCode.isEmpty() || !ref()) return;
  TMemTable* units = ref()->kbmMemTable_Outdoor_Unit;
  if (!locateInDrawingDocument(units, "OU_CODE", OutdoorUnitCode)) return;
  row->FieldByName("DI_REFERENCE")->SetValue(units->FieldByName("OU_REFERENCE")->AsString());
  row->FieldByName("DI_DESCRIPTION")->SetValue(units->FieldByName("OU_DESCRIPTION")->AsString());
  const std::pair<const char*, const char*> sizes[] = {{"DI_LIQUID_PIPE_SIZE", "OU_LIQUID_PIPE_SIZE_MM"},
                                                       {"DI_LP_GAZ_PIPE_SIZE", "OU_GAZ_PIPE_SIZE_LP_MM"},
                                                       {"DI_HP_GAZ_PIPE_SIZE", "OU_GAZ_PIPE_SIZE_HP_MM"}};
  for (const auto& [column, source] : sizes) {
    // A size that cannot be read as a number is stored as null. QString::number does not follow
    // the system's locale: 9.52 becomes "9.52" and 12.0 becomes "12".
    QVariant v;
    VarTextToFloat(units->FieldByName(source)->Value(), true, v);
    // The columns hold text: the number written with a point.
    row->FieldByName(column)->SetValue(v.isNull() || !v.isValid() ? QVariant() : QVariant(QString::number(v.toDouble())));
  }
}

// Appends one item and returns its key, which the caller passes on as parentKey for the children.
// For indoor units and ChBox items IBQ_IUSel must stand on the item's line, since several texts
// come from that row and not from the arguments.
int TDrawingDocument::AddItem(int drawingId, int parentKey, double pipingHeight, double pipingLength,
                              const QString& data2Text, const QString& cellText, const QVariant& length,
                              const QVariant& height, const QVariant& y, const QVariant& x, int target, int kind,
                              const QVariant& code, const QVariant& lineId) {
  TDataSet* q = IBQ_Items;
  // The key is drawn before the row is appended, so it is known without reading the row back. An
  // insert that fails leaves a gap in the numbers.
  const int id = static_cast<int>(TUserGenerator(QStringLiteral("DRAWING_ITEMS_ID")).Value(1));
  q->Append();
  try {
    auto set = [&](const char* name, const QVariant& v) { q->FieldByName(name)->SetValue(v); };
    set("DI_ID", id);
    set("DR_ID", drawingId);
    // Without a parent the column is not set at all, instead of holding a 0 that no item has as
    // its key.
    if (parentKey > 0) set("DI_PARENT", parentKey);
    set("IS_ID", lineId);
    set("DI_CODE", code);
    set("DI_TYPE", kind);
    set("DI_TARGET", target);
    set("DI_X", x);
    set("DI_Y", y);
    set("DI_LENGTH", kind == ikCentralStation ? QVariant() : length);
    set("DI_HEIGHT", kind == ikCentralStation ? QVariant() : height);
    set("DI_DATAS", cellText);
    set("DI_DATAS2", data2Text);
    set("DI_PIPING_LENGTH", pipingLength);
    set("DI_PIPING_HEIGHT", pipingHeight);
    const QString c = code.toString();
    switch (kind) {
      case ikQMark: set("DI_DESCRIPTION", text("_Lib_Valve", "Waiting Indoor Unit")); break;
      case ikMultikit:
        // The connector type is stored only for press-fitted drawings; otherwise the column is
        // left alone.
        if (PressFitted) set("DI_MULTIKIT", ConnectorType);
        break;
      case ikHeader:
        if (ref()) set("DI_REFERENCE", lookupText(ref()->kbmMemTable_Header, "MK_CODE", c, "MK_REFERENCE"));
        break;
      case ikChBox: {
        // Looked up with the line's IS_CH_CODE, not with the code argument. A reference R in group
        // 2 gives the description "R:2"; without a reference the description is null.
        const QString reference =
            ref() ? lookupText(ref()->kbmMemTable_ChBox, "CH_CODE", IBQ_IUSel->FieldByName("IS_CH_CODE")->AsString(), "CH_REFERENCE")
                  : QString();
        set("DI_REFERENCE", QVariant());
        set("DI_DESCRIPTION", reference.isEmpty() ? QVariant()
                                                  : QVariant(reference + QLatin1Char(':') +
                                                             IBQ_IUSel->FieldByName("IS_CHBOX_GROUP")->AsString()));
        break;
      }
      case ikOutdoorUnit: fillOutdoorUnitColumns(q); break;
      case ikIndoorUnit: {
        const QString reference = DrawingGroupingSource::IndoorUnitReference(IBQ_IUSel->FieldByName("IS_IU_CODE")->AsString(),
                                                                             IBQ_IUSel->FieldByName("IS_POWER_MODE")->AsInteger());
        set("DI_REFERENCE", reference.isEmpty() ? QVariant() : QVariant(reference));
        const QString room = IBQ_IUSel->FieldByName("RO_SHORT_NAME")->AsString();
        set("DI_DESCRIPTION", room.isEmpty() ? QVariant() : QVariant(room));
        break;
      }
      case ikCentralStation: set("DI_REFERENCE", CentralStationReference); break;
      case ikStopper: set("DI_DESCRIPTION", text("_Lib_Stopper", "OUTLET TO BRAZE")); break;
      default: break;
    }
    RefreshItemElectricalData(q);
    // Comes after DI_DATAS was filled, because one label keeps its place inside that text and it
    // is parsed and written again.
    ResetLabelPositions(q);
    q->Post();
  } catch (...) {
    // Takes the half-filled row out of the query before the error goes on to the caller; otherwise
    // the query would stay in insert mode.
    if (q->State() == dsInsert) q->Cancel();
    throw;
  }
  return id;
}

// Puts the labels back to their default places. A row in browse mode is switched to edit, but the
// post is left to the caller.
void TDrawingDocument::ResetLabelPositions(TDataSet* row) {
  if (row->State() == dsBrowse) row->Edit();
  // A negative height is turned positive and gets one added: -11 gives 12, while 12 stays 12.
  const int h = FontHeight < 0 ? -FontHeight + 1 : FontHeight;
  // Y offset per kind: the line the label takes under the cell.
  const int lineOf[LabelKindCount] = {0, 0, 1, 1, 2, 2, 2, 1, 1, 3, 0, 0};
  const QStringList columns = {"DI_REFERENCE",        "DI_DESCRIPTION", "DI_PIPING_LENGTH",    "DI_PIPING_HEIGHT",
                               "DI_LIQUID_PIPE_SIZE", "DI_LP_GAZ_PIPE_SIZE", "DI_HP_GAZ_PIPE_SIZE", "DI_E_ADDRESS_1",
                               "DI_E_ADDRESS_2",      QString(),        "DI_COMMENT",          "DI_INFO"};
  for (int i = 0; i < LabelKindCount; ++i) {
    const int y = lineOf[i] == 0 ? 0 : h * lineOf[i] - 20;
    // The tenth kind has no columns of its own: its place is kept in the DI_DATAS text next to the
    // pipes, which is why its name in the list above is empty.
    if (i == 9) {
      TDiDataCell cell;
      try {
        cell.ParseText(row->FieldByName(QStringLiteral("DI_DATAS"))->AsString());
      } catch (const EConvertError&) {
        // Damaged pipes: the label place is still written, the pipes start over.
        cell = TDiDataCell();
      }
      cell.LabelX = 0;
      cell.LabelY = y;
      cell.LabelVisible = true;
      row->FieldByName(QStringLiteral("DI_DATAS"))->SetValue(cell.BuildText());
      continue;
    }
    row->FieldByName(columns[i] + "_X")->SetValue(0);
    row->FieldByName(columns[i] + "_Y")->SetValue(y);
    // The comment and info labels, the last two kinds, keep the visibility they had.
    if (i < 9) row->FieldByName(columns[i] + "_VISIBLE")->SetValue(1);
  }
  // Only the memory table has this column; a row of the items query has none and is skipped here.
  if (TField* dirty = row->FindField(QStringLiteral("FI_DIRTY"))) dirty->SetValue(1);
}

// Works out the station addresses for the items of a whole revision without writing any. Each
// answer is paired with the addresses stored now, so that the callers can leave out those that
// already agree.
QList<TDrawingDocument::TPlannedAddress> TDrawingDocument::planAddresses(int revisionId) {
  // The kept plan is reused while the revision is the same. Code that changes what the plan
  // depends on sets plannedRevision_ to 0, as SyncDrawingItems does after adding items.
  if (KeepAddressPlan && revisionId > 0 && revisionId == plannedRevision_) return keptPlan_;
  int maxOutdoor = 0;
  if (!CentralStationCode.isEmpty() && ref() &&
      locateInDrawingDocument(ref()->kbmMemTable_Central_Station_System, "SS_CODE", CentralStationCode))
    maxOutdoor = ref()->kbmMemTable_Central_Station_System->FieldByName("SS_MAX_NB_OF_OU_CONTROLED")->AsInteger();
  TIBQuery* q = IBQ_OU_VOR_Items;
  q->Close();
  q->ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q->Open();
  struct Stored {
    int ItemId = 0;
    QString First, Second;  // DI_E_ADDRESS_1 and _2 as they are
  };
  QList<TAddressRow> rows;
  QList<Stored> stored;
  // Every load of every drawing of the revision passes here (a print too): the statements are
  // prepared once per call and only the addresses that differ are written.
  TQ_User count;
  count.SQL().SetText(QStringLiteral(
      "SELECT COUNT(*) FROM DRAWING_ITEMS DI JOIN INDOOR_UNIT_SELECTION IUS ON IUS.IS_ID = DI.IS_ID "
      "WHERE DI.DR_ID = :DR_ID AND DI.DI_TYPE = 6 AND COALESCE(IUS.IS_IU_TYPE, '') NOT IN ('VOR', 'EXV')"));
  QHash<int, int> unitItems;  // drawing -> indoor-unit items that need an address
  for (; !q->Eof(); q->Next()) {
    TAddressRow r;
    r.StationControlled = q->FieldByName("IS_SS_CODE")->AsInteger();
    r.Kind = q->FieldByName("DI_TYPE")->AsInteger();
    r.GroupId = q->FieldByName("GR_ID")->AsInteger();
    r.ItemId = q->FieldByName("DI_ID")->AsInteger();
    const QString code = q->FieldByName("DI_CODE")->AsString();
    r.HeatExchanger = ref() && ref()->IsHeatExchangerUnit(code);
    if (r.Kind == ikOutdoorUnit) {
      const int drawing = q->FieldByName("DR_ID")->AsInteger();
      // A drawing can come up in several rows, once per outdoor item and station code, so its
      // units are counted only the first time.
      if (!unitItems.contains(drawing)) {
        count.Close();
        count.ParamByName(QStringLiteral("DR_ID")).SetValue(drawing);
        count.Open();
        unitItems.insert(drawing, count.Fields()[0]->AsInteger());
      }
      r.IndoorUnitItems = unitItems.value(drawing);
      if (ref() && locateInDrawingDocument(ref()->kbmMemTable_Outdoor_Unit, "OU_CODE", code))
        r.TwoAddresses = ref()->kbmMemTable_Outdoor_Unit->FieldByName("OU_TWO_ELECTRONIC_ADRESSES")->AsInteger();
    }
    rows << r;
    // Filled in step with rows: entry i of both lists comes from the same query row.
    stored << Stored{r.ItemId, q->FieldByName("DI_E_ADDRESS_1")->AsString(), q->FieldByName("DI_E_ADDRESS_2")->AsString()};
  }
  q->Close();
  count.Close();
  // The leading :: selects the free function that computes the addresses, not the member of the
  // same name. Its answers are matched to the rows by place below.
  const QList<TAddressAnswer> answers = ::AssignCentralStationAddresses(rows, maxOutdoor);
  QList<TPlannedAddress> planned;
  for (int i = 0; i < answers.size(); ++i) planned << TPlannedAddress{stored[i].ItemId, stored[i].First, stored[i].Second, answers[i]};
  return planned;
}

void TDrawingDocument::AssignCentralStationAddresses(int revisionId) {
  writeAddresses(revisionId, planAddresses(revisionId));
}

// Stores the planned addresses that differ from what is there. Items of this drawing go through
// the open query, so its buffer stays right; those of other drawings are updated by statement.
void TDrawingDocument::writeAddresses(int revisionId, const QList<TPlannedAddress>& planned) {
  std::unique_ptr<TQ_User> updates[2];  // [0] the first address, [1] both
  for (const TPlannedAddress& p : planned) {
    const TAddressAnswer& a = p.Answer;
    if (!a.Written) continue;
    // An empty second text means that the plan has no second address: it is neither compared nor
    // written, and a stored one stays.
    const QString first = QString::number(a.First), second = a.Second > 0 ? QString::number(a.Second) : QString();
    // This document's own items are written through its items query, which writes them back.
    if (IBQ_Items->Active() && IBQ_Items->Locate(QStringLiteral("DI_ID"), p.ItemId)) {
      // Compared with the row as it is now, not with the values noted in the plan, because the
      // synchronisation may have posted the address in the meantime.
      if (IBQ_Items->FieldByName("DI_E_ADDRESS_1")->AsString() == first &&
          (second.isEmpty() || IBQ_Items->FieldByName("DI_E_ADDRESS_2")->AsString() == second))
        continue;
      IBQ_Items->Edit();
      IBQ_Items->FieldByName("DI_E_ADDRESS_1")->SetValue(first);
      if (!second.isEmpty()) IBQ_Items->FieldByName("DI_E_ADDRESS_2")->SetValue(second);
      IBQ_Items->Post();
      continue;
    }
    if (p.First == first && (second.isEmpty() || p.Second == second)) continue;
    // One statement for each of the two shapes, made when first needed, so a revision whose
    // addresses all agree prepares none.
    std::unique_ptr<TQ_User>& update = updates[second.isEmpty() ? 0 : 1];
    if (!update) {
      update = std::make_unique<TQ_User>();
      update->SQL().SetText(second.isEmpty() ? QStringLiteral("UPDATE DRAWING_ITEMS SET DI_E_ADDRESS_1 = :A1 WHERE DI_ID = :DI_ID")
                                             : QStringLiteral("UPDATE DRAWING_ITEMS SET DI_E_ADDRESS_1 = :A1, "
                                                              "DI_E_ADDRESS_2 = :A2 WHERE DI_ID = :DI_ID"));
    }
    update->ParamByName(QStringLiteral("A1")).SetValue(first);
    if (!second.isEmpty()) update->ParamByName(QStringLiteral("A2")).SetValue(second);
    update->ParamByName(QStringLiteral("DI_ID")).SetValue(p.ItemId);
    // In the running user transaction, with this document's own writes.
    int affected = -1;
    // The exception leaves before the plan is kept below, so a failed write is not remembered as
    // done.
    if (!update->ExecInTransaction(affected)) throw EDatabaseError(update->LastError);
  }
  if (IBQ_Items->Active()) IBQ_Items->First();
  if (KeepAddressPlan && revisionId > 0) {
    // Written: the next load of the revision finds every answer stored.
    plannedRevision_ = revisionId;
    keptPlan_ = planned;
    // The kept plan now shows the new addresses as stored: an item that went from 2 to 5 has 5 in
    // First, and the next load skips it.
    for (TPlannedAddress& p : keptPlan_) {
      if (!p.Answer.Written) continue;
      p.First = QString::number(p.Answer.First);
      if (p.Answer.Second > 0) p.Second = QString::number(p.Answer.Second);
    }
  }
}

// ---------------------------------------------------------------- calculation and saving

bool TDrawingDocument::CalculationRunning() const { return completing_ || (runner_ && runner_->Running()); }

// Does nothing unless the loaded drawing is an editable one of type 1. Passing true for
// EndDeferral also stops a countdown, so the run is not held back.
void TDrawingDocument::RequestCalculation(bool EndDeferral) {
  if (!CalculationEnabled || DrawingType != 1) return;
  // Starting a running timer sets it back to zero: requests at 0, 60 and 120 ms lead to one firing
  // at about 220 ms.
  TimerThreadCalc->start();
  RestartDeferTimer(EndDeferral);
  if (OnCalculationRequested) OnCalculationRequested();
}

// While deferred, each request begins the 15 seconds anew. For a request at 0 s, the calculation
// timer fires at 0.1 s and only sets CalculationAgain, because the start is held; the countdown
// ends at 15 s, asks again and the run starts at about 15.1 s.
void TDrawingDocument::RestartDeferTimer(bool immediate) {
  if (!immediate && CalculationDeferred)
    Timer_End_Defer->start();
  else
    Timer_End_Defer->stop();
}

void TDrawingDocument::calculationTimerFired() {
  if (!CalculationEnabled) return;
  // Served by the next start; a run going on repeats once it ends.
  CalculationAgain = true;
  if (!CalculationRunning()) startCalculation();
}

void TDrawingDocument::requestFirstCalculation() {
  RequestCalculation(false);
  // A load has no edits to gather: its request fires as soon as the caller's own work is done
  // rather than after the delay. A request of the same turn only restarts the armed timer.
  const int load = ++loadGeneration_;
  QMetaObject::invokeMethod(
      owner_.get(),
      [this, load] {
        // An idle timer means that the request was already served or withdrawn, for example by
        // StopTimers; a different number means that another load came in between.
        if (load != loadGeneration_ || !TimerThreadCalc->isActive()) return;
        TimerThreadCalc->stop();
        calculationTimerFired();
      },
      Qt::QueuedConnection);
}

// Switching on only stops a countdown; the next request starts one. Switching off serves at once
// what was held back.
void TDrawingDocument::SetCalculationDeferred(bool deferred) {
  CalculationDeferred = deferred;
  if (deferred)
    Timer_End_Defer->stop();
  else
    FinishDeferral();
}

void TDrawingDocument::FinishDeferral() {
  Timer_End_Defer->stop();
  // The flag shows whether a request was held back during the countdown; without one there is
  // nothing to calculate.
  if (!CalculationAgain) return;
  CalculationAgain = false;
  RequestCalculation(true);
}

QList<TCalculationItem> TDrawingDocument::SnapshotItems() const { return ReadCalculationItems(items_.get()); }

// Starts a run on a snapshot of the items and answers true only when one was started. It runs on
// the interface thread, and everything the worker needs is copied before the start.
bool TDrawingDocument::startCalculation() {
  // A deferral counting down holds every run; its end asks again.
  if (!CalculationEnabled || Timer_End_Defer->isActive() || !items_ || !items_->Active()) return false;
  if (Busy()) {
    // An edit or a save is going on: ask again once it has had time to end.
    CalculationAgain = true;
    TimerThreadCalc->start();
    return false;
  }
  CalculationAgain = false;
  const QList<TCalculationItem> snapshot = SnapshotItems();
  auto work = CalculationWork;
  // Without a work of its own the run is the piping calculation on a copy of the engine: the
  // worker touches nothing else, and the copy's results are taken back on this thread.
  std::shared_ptr<TDrawing_Calculation> engine;
  // Without a work function and without reference tables, engine stays null and the run only
  // returns the number of items.
  if (!work && Calculation.HasReference()) {
    engine = std::make_shared<TDrawing_Calculation>(Calculation);
    engine->CopyDrawingItems(snapshot);
  }
  const bool constantDiameter = ConstantDiameter;
  // The charge of the lines whose drawings carry it.
  const bool withCharge = Series.KvlKdm || Series.Kvrt;
  if (OnCalculationBusy) OnCalculationBusy(true);
  // Captured by value, so a later edit or load cannot change the data under the running worker.
  // The engine copy is shared with the result and lives on until that has been handled.
  runner_->Start([snapshot, work, engine, constantDiameter, withCharge](const std::atomic<bool>& cancel) -> QVariant {
    try {
      if (work) return work(snapshot, cancel);
      if (!engine) return QVariant(static_cast<int>(snapshot.size()));
      engine->RunCalculation(constantDiameter, withCharge);
      return QVariant::fromValue(engine);
    } catch (const std::exception& e) {
      // Failures travel back as a result value, because an exception cannot cross to the interface
      // thread by itself; FinishCalculation recognises the type.
      return QVariant::fromValue(TCalculationRunError{QString::fromUtf8(e.what())});
    } catch (...) {
      return QVariant::fromValue(TCalculationRunError{QStringLiteral("unknown error")});
    }
  });
  return true;
}

// Decides what becomes of a finished run, in a fixed order: a newer request first, then an edit
// whose timer still runs, then an error, and only then the results. Each way out clears the busy
// state, except the one that has started the next run.
void TDrawingDocument::FinishCalculation(const QVariant& result) {
  // The run counts as going until the handler's very end: an edit or a command made during
  // its event-loop turns is refused as busy.
  completing_ = true;
  // Runs on every return below. completing_ is cleared first, since CalculationRunning would
  // otherwise still answer true here and the waiting request would never be served.
  const auto done = qScopeGuard([this] {
    completing_ = false;
    // A request that came during the handler found the run still going: it is served now.
    if (CalculationAgain && CalculationEnabled && !CalculationRunning() && !TimerThreadCalc->isActive() &&
        !Timer_End_Defer->isActive())
      TimerThreadCalc->start();
  });
  // A request came while the run went on: its results are already old, the next run serves
  // it. When a deferral holds that run, nothing of this one is applied either: the document
  // waits as after a start the timer could not make.
  if (CalculationAgain && CalculationEnabled) {
    CalculationAgain = false;
    // The new run has announced itself as busy, so the state is left on. The runner is then
    // running, and the guard above does not arm the timer as well.
    if (startCalculation()) return;
    // Put back, so that the end of the deferral finds the request; FinishDeferral does nothing
    // without it.
    CalculationAgain = true;
    if (OnCalculationBusy) OnCalculationBusy(false);
    return;
  }
  // An edit made during the run whose timer has not fired yet: the run it starts serves it.
  if (CalculationEnabled && TimerThreadCalc->isActive()) {
    if (OnCalculationBusy) OnCalculationBusy(false);
    return;
  }
  if (result.canConvert<TCalculationRunError>()) {
    // The previous results stay on the items and the DRAWING row.
    ++FailedRuns;
    qWarning().noquote() << "Drawing" << DrawingId
                         << ": the piping calculation failed:" << result.value<TCalculationRunError>().Message;
    if (OnCalculationBusy) OnCalculationBusy(false);
    return;
  }
  bool applied = true;
  // A result of another type, such as the plain item count or that of a separate work function,
  // has nothing to write and goes straight to AfterCalculation.
  if (result.canConvert<std::shared_ptr<TDrawing_Calculation>>()) {
    const auto engine = result.value<std::shared_ptr<TDrawing_Calculation>>();
    if (engine) {
      try {
        applyRunResults(*engine);
      } catch (const std::exception& e) {
        // The warnings are skipped, as they would speak of results that were not stored, but the
        // busy state is still cleared below.
        applied = false;
        ++FailedRuns;
        qCritical().noquote() << "Drawing" << DrawingId << ": the calculation's results were not written:" << e.what();
      }
    }
  }
  if (applied) AfterCalculation(result);
  if (OnCalculationBusy) OnCalculationBusy(false);
}

void TDrawingDocument::AfterCalculation(const QVariant& result) {
  // The warnings, then the page commits what the run wrote.
  if (!CalculationEnabled || IsBusy(true)) return;
  ShowRuleWarnings(true, 1);
  if (OnCalculationResult) OnCalculationResult(result);
}

// Waits in a nested event loop that takes no user input, testing the condition about once per
// millisecond. It does not tell whether the condition was met or the time ran out, so the caller
// has to look for itself. Timers and queued calls go on being handled meanwhile.
void TDrawingDocument::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() >= timeoutMs) loop.quit();
  });
  tick.start(1);
  if (!done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TDrawingDocument::WaitForCalculationStart() {
  if (CalculationRunning()) return;
  // Also ends when the timer has stopped without a run, as happens when the start is refused.
  waitUntil([this] { return CalculationRunning() || !TimerThreadCalc->isActive(); }, CalculationWaitMs);
}

void TDrawingDocument::WaitForCalculation() {
  if (!CalculationRunning()) return;
  // The completion is delivered inside this call, so the results may already be applied when it
  // returns. A further run that the handler starts is waited for within the same time limit.
  runner_->WaitForCurrent(CalculationWaitMs);
  KillCalculation();
  // A run abandoned at the time limit gets no completion handler, so the busy state is cleared
  // here.
  if (OnCalculationBusy) OnCalculationBusy(false);
}

void TDrawingDocument::KillCalculation() {
  // Never killed: a run still going is abandoned, its late result dropped.
  if (CalculationRunning()) runner_->Abandon();
}

// Withdraws pending requests as well as their timers. A deferral countdown goes on, but finds
// CalculationAgain false at its end and then starts nothing.
void TDrawingDocument::StopTimers() {
  CalculationAgain = false;
  SaveRequested = false;
  TimerThreadCalc->stop();
  TimerUpdateDatabase->stop();
}

void TDrawingDocument::Deactivate() {
  // Taken off first, so a later post cannot arm the save timer again.
  hookAfterPost(false);
  StopTimers();
}

// Ends the work on a drawing in a fixed order: let the last request run, apply its results, check
// the junctions, save. False means too many junctions; the items are saved even then.
bool TDrawingDocument::StopCalculation() {
  // An armed timer stands for an edit not yet calculated. Its run is allowed to start, so that the
  // drawing is stored with matching results.
  if (TimerThreadCalc->isActive()) WaitForCalculationStart();
  StopTimers();
  WaitForCalculation();
  // The results applied during the wait asked for a save: the save below serves them.
  StopTimers();
  // Cleared only after the wait, because AfterCalculation shows nothing while it is false.
  CalculationEnabled = false;
  bool result = true;
  if (DrawingType == 1) {
    // The views hold positions that the items may not have yet; they are stored here so that the
    // save below includes them.
    if (Bit8) StoreViewPositions();
    // A drawing without a junction is never refused, whatever the line's value.
    result = Calculation.CheckJunctionCount(items_.get(), AllowedJunctions());
    if (result) ShowRuleWarnings(false, 2);
  } else if (DrawingType == 3) {
    StoreViewPositions();
  }
  SaveItems();
  return result;
}

void TDrawingDocument::AddView(TDrawingDocumentView* view) {
  // A null view or one already in the list is ignored, so each view is notified once.
  if (view && !views_.contains(view)) views_.append(view);
}

void TDrawingDocument::RemoveView(TDrawingDocumentView* view) { views_.removeAll(view); }

void TDrawingDocument::notifyViews(const std::function<void(TDrawingDocumentView*)>& call) {
  // Works on a copy, because a view may add or remove views while it is called. One removed in the
  // meantime is skipped, and one added is first told at the next notification.
  const QList<TDrawingDocumentView*> views = views_;
  for (TDrawingDocumentView* v : views)
    if (views_.contains(v)) call(v);
}

void TDrawingDocument::StoreViewPositions() {
  notifyViews([](TDrawingDocumentView* v) { v->StorePositions(); });
}

void TDrawingDocument::RequestSave() {
  SaveRequested = true;
  // Starts the two seconds again, so a steady flow of posts moves the save on until there is a
  // pause.
  TimerUpdateDatabase->start();
}

void TDrawingDocument::ItemsAfterPost(TDataSet*) { RequestSave(); }

// The hook belongs to the current table object, so it has to be set again after CreateItemsTable
// has made a new one.
void TDrawingDocument::hookAfterPost(bool on) {
  if (!items_) return;
  if (on)
    items_->AfterPost = [this](TDataSet* ds) { ItemsAfterPost(ds); };
  else
    items_->AfterPost = nullptr;
}

int TDrawingDocument::GetBookmark() const {
  // 0 stands for no row, and GotoBookmark refuses it.
  if (!items_ || !items_->Active() || items_->IsEmpty()) return 0;
  return items_->Bookmark().toInt();
}

// Tells whether the row still exists and, with go set, moves to it. With go false the cursor stays
// where it is.
bool TDrawingDocument::GotoBookmark(int bookmark, bool go, bool freeIt) {
  (void)freeIt;  // bookmarks here are plain numbers: nothing to free
  if (bookmark <= 10 || !items_) return false;
  try {
    // The bookmark is the number written as decimal text, the reverse of the conversion in
    // GetBookmark: 25 becomes "25".
    const TBookmark b = QByteArray::number(bookmark);
    if (!items_->BookmarkValid(b)) return false;
    if (go) items_->GotoBookmark(b);
    return true;
  } catch (const std::exception&) {
    // A row that cannot be reached counts as gone.
    return false;
  }
}
