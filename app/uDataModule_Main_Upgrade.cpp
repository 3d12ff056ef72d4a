// The schema upgrade of a user database: version-gated steps of statements, reconnects
// (so that later statements see new columns) and data fills.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "app/uDataModule_Main.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Parameters.h"
#include "app/uManager.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "app/uSQLRewrite.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

namespace {

// An upgrade is a table of steps, each a list of these actions, which UpgradeUserDatabase hands in
// order to a TUpgradeRun. Sql goes to Exec and Reconnect commits and reopens the connection. The
// fills compute values that no single statement can, because they combine rows of the user
// database with rows of the reference database.
enum class Act { Sql, Reconnect, FillA, FillB, FillC };

// Sql stays empty for a reconnect and for the fills, so code that reads it must look at Kind
// first.
struct Action {
  Act Kind;
  QString Sql;
};

// Versions are compared as plain text. That agrees with numeric order because the four groups are
// padded to six digits: "006000.000300.000020.000000" sorts after "006000.000300.000000.000003". A
// version written with fewer digits would break both the gate in UpgradeUserDatabase and
// versionShownBySchema.
struct Step {
  const char* Version;
  std::vector<Action> Actions;
};

// The text is decoded as UTF-8, which matters for the superscripts in the unit literals of
// LOAD_CALCULATION_3.
Action sql(const char* text) { return {Act::Sql, QString::fromUtf8(text)}; }
const Action reconnect{Act::Reconnect, {}};

// Column additions go one statement per column, so that a column already present does not
// keep the others of the step out.
const std::vector<Step>& upgradeSteps() {
  // Keep the steps in ascending version order: they run in this order, and versionShownBySchema
  // takes the last match as the latest. A step's version must not lie above the program's own,
  // since the version row then stays below it and the step would run at every start.
  // versionShownBySchema also parses the statements, so write them with a single space between
  // words and names in upper case, as the system tables hold them.
  static const std::vector<Step> steps = {
      {"001000.000000.000000.000018",
       {sql("ALTER TABLE GROUPS ADD GR_OU_AVAILABLE_HP D_NUM"), reconnect, {Act::FillA, {}}}},
      {"001000.000000.000000.000023", {sql("ALTER TABLE DIP_SWITCH ADD DW_MANUAL_SETTING D_BOOLEAN"), reconnect}},
      {"001000.000000.000000.000034",
       {sql("ALTER TABLE GROUPS ADD GR_OU_CANT_USE_L_H_CF D_BOOLEAN"), reconnect, {Act::FillB, {}}}},
      {"001000.000100.000000.000002", {sql("ALTER TABLE DRAWING_ITEMS ADD DI_DATAS3 D_MEMO"), reconnect}},
      {"001000.000100.000000.000004",
       {sql("ALTER TABLE DRAWING ADD DR_HEIGHT_BTW_MK_AND_IU D_NUM"), sql("ALTER TABLE DRAWING ADD DR_LEN_OU_MK D_NUM"),
        reconnect}},
      {"001000.000100.000000.000006", {sql("ALTER TABLE DRAWING ADD DR_OIL_TO_PROVIDE D_NUM"), reconnect}},
      {"001000.000100.000010.000008",
       {sql("UPDATE DRAWING_ITEMS SET DI_PIPING_LENGTH = 0 WHERE DI_TYPE = 5"), reconnect}},
      {"001000.000200.000000.000000", {sql("ALTER TABLE SELECTION ADD SE_SELECTION_TCS D_INTEGER"), reconnect}},
      {"001000.000200.000000.000002",
       {sql("ALTER TABLE DRAWING ADD DR_LENGTH_BTW_IU_TWIN D_NUM"), sql("ALTER TABLE DRAWING ADD DR_LENGTH_BTW_IU_TRIPLE D_NUM"),
        sql("ALTER TABLE DRAWING ADD DR_LENGTH_BTW_IU_QUAD D_NUM"), reconnect}},
      {"001000.000200.000000.000006", {sql("ALTER TABLE COMPANY ADD CU_CODE D_LONG_CODE"), reconnect, {Act::FillC, {}}}},
      {"001000.000200.000000.000008",
       {sql("ALTER TABLE DRAWING ADD DR_PAPER_SIZE_1 D_LONG_CODE"), sql("ALTER TABLE DRAWING ADD DR_PAPER_SIZE_2 D_LONG_CODE"),
        sql("ALTER TABLE DRAWING ADD DR_SPLIT_X_1 D_NUM"), sql("ALTER TABLE DRAWING ADD DR_SPLIT_X_2 D_NUM"),
        sql("ALTER TABLE DRAWING ADD DR_DISPLAY_CUT_DRAWING_1 D_BOOLEAN"),
        sql("ALTER TABLE DRAWING ADD DR_DISPLAY_CUT_DRAWING_2 D_BOOLEAN"), reconnect}},
      {"001000.000200.000000.000009",
       {sql("UPDATE LOAD_CALCULATION_3 SET C3_UNIT = 'nounit' WHERE C3_UNIT IS NULL OR C3_UNIT = ''"),
        sql("UPDATE LOAD_CALCULATION_3 SET C3_UNIT = 'msquare' WHERE C3_UNIT = 'm\u00b2'"),
        sql("UPDATE LOAD_CALCULATION_3 SET C3_UNIT = 'mcube' WHERE C3_UNIT = 'm\u00b3'"),
        sql("UPDATE LOAD_CALCULATION_3 SET C3_UNIT = 'watt' WHERE C3_UNIT = 'W'"),
        sql("UPDATE LOAD_CALCULATION_3_ROOM SET R3_UNIT = 'nounit' WHERE R3_UNIT IS NULL OR R3_UNIT = ''"),
        sql("UPDATE LOAD_CALCULATION_3_ROOM SET R3_UNIT = 'msquare' WHERE R3_UNIT = 'm\u00b2'"),
        sql("UPDATE LOAD_CALCULATION_3_ROOM SET R3_UNIT = 'mcube' WHERE R3_UNIT = 'm\u00b3'"),
        sql("UPDATE LOAD_CALCULATION_3_ROOM SET R3_UNIT = 'watt' WHERE R3_UNIT = 'W'")}},
      {"003000.000100.000000.000003",
       {sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_COMBINATION_GROUP D_INTEGER"),
        sql("ALTER TABLE DRAWING ADD DR_LEN_TOTAL_2 D_NUM"), reconnect,
        sql("UPDATE INDOOR_UNIT_SELECTION SET IS_COMBINATION_GROUP = 0 WHERE IS_COMBINATION_GROUP IS NULL "
            "AND IS_TECHNOLOGY_CATEGORY IN ('KELDA', 'MULTI')")}},
      {"004000.000000.000000.000022",
       {sql("ALTER TABLE DRAWING_ITEMS ADD DI_COMMENT D_MEMO"), sql("ALTER TABLE DRAWING_ITEMS ADD DI_COMMENT_X D_INTEGER"),
        sql("ALTER TABLE DRAWING_ITEMS ADD DI_COMMENT_Y D_INTEGER"),
        sql("ALTER TABLE DRAWING_ITEMS ADD DI_COMMENT_VISIBLE D_BOOLEAN"), reconnect}},
      {"004000.000000.000000.000024",
       {sql("ALTER TABLE REVISION ADD RE_CCS_GATEWAY D_LONG_CODE"), sql("ALTER TABLE REVISION ADD RE_GAVIT_SMS D_LONG_CODE"),
        sql("ALTER TABLE REVISION ADD RE_NB_CCS_GATEWAY D_INTEGER"),
        sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_GATEWAY D_LONG_CODE"),
        sql("ALTER TABLE GROUPS ADD GR_NB_GATEWAY D_INTEGER"), reconnect}},
      {"004000.000000.000000.000025",
       {sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_VOR_ATTENUATOR D_LONG_CODE"),
        sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_VOR_EXCHANGER D_LONG_CODE"), reconnect}},
      {"005000.000000.000000.000006",
       {sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_QTB4R D_LONG_CODE"), reconnect}},
      {"005000.000000.000000.000010",
       {sql("ALTER TABLE DRAWING ADD DR_LEN_BTW_MKIT_AND_IU_2HP D_NUM"), sql("ALTER TABLE DRAWING ADD DR_BAL_RULE_RATIO D_TEXT"),
        sql("ALTER TABLE DRAWING ADD DR_BAL_RULE_LEN_F_L_IU D_NUM"), reconnect}},
      {"006000.000000.000010.000000",
       {sql("ALTER TABLE DRAWING ADD DR_LEN_TOTAL_LIMIT D_NUM"),
        sql("ALTER TABLE DRAWING ADD DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT D_NUM"), reconnect}},
      {"006000.000100.000000.000000",
       {sql("ALTER TABLE DRAWING ADD DR_LEN_TOTAL_AFTER_CHBOX D_TEXT"), sql("ALTER TABLE DRAWING_ITEMS ADD DI_INFO D_MEMO"),
        sql("ALTER TABLE DRAWING_ITEMS ADD DI_INFO_X D_INTEGER"), sql("ALTER TABLE DRAWING_ITEMS ADD DI_INFO_Y D_INTEGER"),
        sql("ALTER TABLE DRAWING_ITEMS ADD DI_INFO_VISIBLE D_BOOLEAN"), reconnect}},
      {"006000.000100.000000.000008",
       {sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_EEV D_LONG_CODE"), reconnect}},
      {"006000.000100.000010.000000",
       {sql("ALTER TABLE DRAWING ADD DR_USE_LOKRING D_BOOLEAN"), sql("ALTER TABLE DRAWING ADD DR_CONNECTOR_TYPE D_INTEGER"),
        sql("ALTER TABLE DRAWING ADD DR_OU_FLARE D_BOOLEAN"), sql("ALTER TABLE DRAWING ADD DR_IU_FLARE D_BOOLEAN"),
        sql("ALTER TABLE DRAWING ADD DR_REPLACE_INCH D_BOOLEAN"), sql("ALTER TABLE DRAWING ADD DR_IMPERIAL_UNIT D_BOOLEAN"),
        sql("ALTER TABLE DRAWING_ITEMS ADD DI_MULTIKIT D_INTEGER"),
        sql("CREATE TABLE LOKRING_RECAP (LR_ID D_ID NOT NULL, DI_ID D_ID NOT NULL, DR_ID D_ID NOT NULL, "
            "LR_NUMBER D_INTEGER, LR_CODE D_LONG_CODE, LR_TYPE D_INTEGER, LR_LINE D_INTEGER, "
            "LR_CODE_A D_LONG_CODE, LR_CODE_B D_LONG_CODE, LR_CODE_C D_LONG_CODE, "
            "LR_CODE_A2 D_LONG_CODE, LR_CODE_B2 D_LONG_CODE, LR_CODE_C2 D_LONG_CODE, "
            "CONSTRAINT PK_LOKRING_RECAP PRIMARY KEY (LR_ID))"),
        reconnect,
        sql("UPDATE DRAWING SET DR_USE_LOKRING = 0, DR_CONNECTOR_TYPE = 0, DR_OU_FLARE = 1, DR_IU_FLARE = 1, "
            "DR_REPLACE_INCH = 0, DR_IMPERIAL_UNIT = 0 WHERE DR_USE_LOKRING IS NULL"),
        sql("ALTER TABLE LOKRING_RECAP ADD CONSTRAINT FK_LOKRING__LR_DI_DRAWING_ FOREIGN KEY (DI_ID) "
            "REFERENCES DRAWING_ITEMS (DI_ID)"),
        sql("ALTER TABLE LOKRING_RECAP ADD CONSTRAINT FK_LOKRING__LR_DR_DRAWING FOREIGN KEY (DR_ID) "
            "REFERENCES DRAWING (DR_ID)"),
        sql("CREATE GENERATOR LOKRING_RECAP_ID"),
        sql("CREATE TRIGGER TRIG_LOKRING_RECAP_GenId FOR LOKRING_RECAP ACTIVE BEFORE INSERT POSITION 0 AS\n"
            "BEGIN\n  IF (NEW.LR_ID IS NULL) THEN NEW.LR_ID = GEN_ID(LOKRING_RECAP_ID, 1);\nEND"),
        reconnect}},
      {"006000.000100.000010.000002",
       {sql("DELETE FROM LOKRING_RECAP WHERE LR_LINE IN (4, 5, 6)"), sql("ALTER TABLE DRAWING DROP DR_IMPERIAL_UNIT"),
        reconnect}},
      {"006000.000300.000000.000003", {sql("ALTER TABLE REVISION ADD RE_CCS_SC_CODE D_LONG_CODE"), reconnect}},
      {"006000.000300.000020.000000",
       {sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_DRY_CONTACT D_LONG_CODE"), reconnect}},
      {"006000.000400.000000.000000", {sql("ALTER TABLE DRAWING ADD DR_LEN_BTW_MKIT_AND_IU_LIMIT D_NUM"), reconnect}},
      {"006000.000400.000010.000000",
       {sql("ALTER TABLE SELECTION ADD SE_QUOTATION_BY_GROUP D_BOOLEAN DEFAULT 0 NOT NULL"), reconnect}},
      {"007000.000100.000010.000000",
       {sql("ALTER TABLE INDOOR_UNIT_SELECTION ADD IS_IR_CODE_MOTION_SENSOR D_LONG_CODE"), reconnect}},
  };
  return steps;
}

// Runs between the close and the open of Reconnect, so an event handler started from here finds
// the connection closed. Without an application object there is nothing to process.
void processMessagesInDataModuleMainUpgrade() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Tells what must not be repeated on data already converted. The first word of a statement
// decides: "UPDATE DRAWING_ITEMS SET ..." counts, while ALTER, CREATE and a reconnect do not. A
// statement starting with a blank or a line break would not be recognised.
bool changesData(const Action& action) {
  if (action.Kind == Act::FillA || action.Kind == Act::FillB || action.Kind == Act::FillC) return true;
  if (action.Kind != Act::Sql) return false;
  const QString verb = action.Sql.section(u' ', 0, 0).toUpper();
  return verb == u"UPDATE" || verb == u"DELETE" || verb == u"INSERT";
}

// The version of the latest step whose change of structure the database already holds. A
// version row set back (by an older program, or lost) would otherwise run the data changes of
// the steps again on data already in their new form, and those are not repeatable (piping
// lengths reset, press-fitted piece lines deleted).
QString versionShownBySchema(TIBDatabase* database) {
  // Columns are kept as "TABLE.COLUMN", the same form that is built from the step texts below, so
  // the two can be compared directly.
  QSet<QString> columns, tables;
  {
    // The inner scope ends the query before the commit at the end of the method.
    TIBSQL q(database);
    // The system tables store names padded with blanks, hence TRIM. The flag condition leaves the
    // engine's own tables out, and COALESCE keeps relations whose flag is null.
    q.SetSQL(QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      tables.insert(q.Fields(0).AsString());
      columns.insert(q.Fields(0).AsString() + u'.' + q.Fields(1).AsString());
    }
    q.Close();
  }
  // This also matches "ALTER TABLE LOKRING_RECAP ADD CONSTRAINT ...", giving
  // "LOKRING_RECAP.CONSTRAINT". CONSTRAINT is a reserved word and no step adds a column of that
  // name, so the entry has no effect.
  static const QRegularExpression addColumn(QStringLiteral("^ALTER TABLE (\\w+) ADD (\\w+) "));
  // The end anchor limits this to dropping a plain column; "DROP CONSTRAINT X" has one word too
  // many and does not match.
  static const QRegularExpression dropColumn(QStringLiteral("^ALTER TABLE (\\w+) DROP (\\w+)$"));
  static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+) "));
  // The columns each step adds, to tell a dropped column from one never added.
  const std::vector<Step>& steps = upgradeSteps();
  // Indexed like steps. It is filled completely before the steps are judged, because a drop is
  // judged by the columns of an earlier step.
  std::vector<QStringList> added(steps.size());
  for (size_t k = 0; k < steps.size(); ++k)
    for (const Action& action : steps[k].Actions)
      if (const auto m = addColumn.match(action.Sql); action.Kind == Act::Sql && m.hasMatch())
        added[k] << m.captured(1) + u'.' + m.captured(2);
  QString shown;
  for (size_t k = 0; k < steps.size(); ++k) {
    // A step counts as present on a single sign: one of its columns, its table, or its dropped
    // column. Steps that only update data, such as "001000.000200.000000.000009", leave no sign
    // and are covered only when a later step shows.
    bool present = false;
    for (const QString& column : added[k]) present = present || columns.contains(column);
    for (const Action& action : steps[k].Actions) {
      if (action.Kind != Act::Sql) continue;
      if (const auto m = createTable.match(action.Sql); m.hasMatch()) {
        present = present || tables.contains(m.captured(1));
      } else if (const auto m = dropColumn.match(action.Sql); m.hasMatch()) {
        // Gone while a column added beside it is there: dropped, not never added.
        const QString column = m.captured(1) + u'.' + m.captured(2);
        // The column still exists, so this drop has not taken place and says nothing in favour of
        // the step.
        if (columns.contains(column)) continue;
        // Example: DRAWING.DR_IMPERIAL_UNIT is missing but DRAWING.DR_USE_LOKRING, added by the
        // same earlier step, exists. The column was therefore dropped, and step
        // "006000.000100.000010.000002" shows. On an older schema both are missing, and the step
        // does not show.
        for (size_t j = 0; j < k; ++j)
          if (added[j].contains(column))
            for (const QString& sibling : added[j]) present = present || (sibling != column && columns.contains(sibling));
      }
    }
    // Later steps overwrite earlier ones, so the result is the highest version with a sign, even
    // when a step before it shows none. It stays empty when no step shows.
    if (present) shown = QString::fromLatin1(steps[k].Version);
  }
  TIBTransaction* transaction = database->DefaultTransaction();
  // Ends the transaction before the steps change the tables. Work that was already pending in the
  // default transaction is committed along with it.
  if (transaction && transaction->InTransaction()) transaction->Commit();
  return shown;
}

// A number stored as text (a limit of the catalogue); 0 when it is not one.
double textNumber(TField* field) { return field ? StrToFloatDotComma(field->AsString(), true) : 0.0; }

}  // namespace

// Carries out the actions of one upgrade on one connection. It holds what they share: the data set
// the fills walk through and the reference queries, which are opened on first need. Neither the
// module nor the database is owned, and both must outlive the run.
class TUpgradeRun {
 public:
  TUpgradeRun(TDataModule_Main* module, TIBDatabase* database) : module_(module), database_(database) {
    fill_.SetDatabase(database);
  }

  // A failed statement is logged and the upgrade goes on. This is what lets a step run again on a
  // schema that already has part of its columns: the ADD of an existing column fails, and the next
  // statement still gets its turn.
  void Exec(const QString& text) {
    int rows = -1;
    QString error;
    if (!ExecuteSQL(text, rows, database_, &error))
      AA_Log().WriteMessage(QStringLiteral("Schema upgrade: statement skipped: ") + text + QStringLiteral(" : ") + error,
                            1, 1);
  }

  // Commits what the upgrade did so far (a close would roll it back), then closes and
  // opens the connection again.
  void Reconnect() {
    // The fill data set belongs to this connection, so it is closed before the transaction ends
    // and the connection goes down.
    fill_.Close();
    TIBTransaction* transaction = database_->DefaultTransaction();
    // Firebird completes structure changes at commit, so a column added before this point can be
    // used by the statements and fills after it.
    if (transaction && transaction->InTransaction()) transaction->Commit();
    database_->Close();
    processMessagesInDataModuleMainUpgrade();
    database_->Open();
  }

  // Computes the horse power still available in calculated groups that have none stored: the
  // unit's maximum, reduced by the share that the connection rate takes of 130. With a maximum of
  // 10 and a rate of 65 the result is 10 * (1 - 65 / 130) = 5; a rate of 130 gives 0, and a higher
  // one a negative value.
  void FillA() {
    TDataSet* units = OutdoorUnits();
    openFill(QStringLiteral("SELECT * FROM GROUPS WHERE GR_OU_AVAILABLE_HP IS NULL"));
    for (fill_.First(); !fill_.Eof(); fill_.Next()) {
      const QString code = fill_.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
      if (code.isEmpty() || fill_.FieldByName(QStringLiteral("GR_CALCULATED"))->AsInteger() != 1 ||
          fill_.FieldByName(QStringLiteral("GR_OU_AVAILABLE_HP"))->AsFloat() != 0)
        continue;
      // Locate moves the cursor of the reference table, and the fields read below come from the
      // row it lands on. A group whose unit is not found keeps its null.
      if (!units || !units->Locate(QStringLiteral("OU_CODE"), code)) continue;
      const double available = units->FieldByName(QStringLiteral("OU_MAXIMUM_HORSE_POWER"))->AsFloat() *
                               (1 - fill_.FieldByName(QStringLiteral("GR_OU_CONNEXION_RATE"))->AsFloat() / 130);
      // The number becomes part of the statement's text, where SQL expects a decimal point. The
      // null condition is repeated so that a value already stored is not overwritten.
      Exec(QStringLiteral("UPDATE GROUPS SET GR_OU_AVAILABLE_HP = ") + FloatToStrDot(available) +
           QStringLiteral(" WHERE GR_ID = ") + fill_.FieldByName(QStringLiteral("GR_ID"))->AsString() +
           QStringLiteral(" AND GR_OU_AVAILABLE_HP IS NULL"));
    }
    fill_.Close();
  }

  // Judges the stored piping of calculated groups against the limits of their outdoor unit. The
  // inner join leaves out groups without indoor units, so their flag stays null; the count of
  // indoor units is needed for the length limit.
  void FillB() {
    TDataSet* units = OutdoorUnits();
    openFill(QStringLiteral(
        "SELECT G.GR_ID, G.GR_OU_CODE, G.GR_CALCULATED, G.GR_PIPING_MAX_LENGTH, G.GR_PIPING_MAX_HEIGHT, "
        "COUNT(I.IS_ID) AS IU_COUNT FROM GROUPS G JOIN INDOOR_UNIT_SELECTION I ON I.GR_ID = G.GR_ID "
        "WHERE G.GR_OU_CANT_USE_L_H_CF IS NULL "
        "GROUP BY G.GR_ID, G.GR_OU_CODE, G.GR_CALCULATED, G.GR_PIPING_MAX_LENGTH, G.GR_PIPING_MAX_HEIGHT"));
    for (fill_.First(); !fill_.Eof(); fill_.Next()) {
      const QString code = fill_.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
      if (code.isEmpty() || fill_.FieldByName(QStringLiteral("GR_CALCULATED"))->AsInteger() != 1) continue;
      if (!units || !units->Locate(QStringLiteral("OU_CODE"), code)) continue;
      QString lengthText;
      // The limit comes back as text and depends on the number of indoor units, so it is looked up
      // again for each group. It is read from the row Locate has just found.
      GetOutdoorUnitLimit(units, 1, fill_.FieldByName(QStringLiteral("IU_COUNT"))->AsInteger(), lengthText, 0);
      const double lengthLimit = StrToFloatDotComma(lengthText, true);
      const double length = fill_.FieldByName(QStringLiteral("GR_PIPING_MAX_LENGTH"))->AsFloat();
      const double height = fill_.FieldByName(QStringLiteral("GR_PIPING_MAX_HEIGHT"))->AsFloat();
      // The height is signed, and each direction has its own limit. With limits of 50 and 40, a
      // height of 45 passes, while -45 exceeds because it lies below -40. A missing limit field
      // counts as 0, so any height in that direction exceeds.
      const bool exceeds = length > lengthLimit ||
                           height > textNumber(units->FindField(QStringLiteral("OU_MAX_HEIGHT_BTW_OU_AND_IU"))) ||
                           height < -textNumber(units->FindField(QStringLiteral("OU_MAX_HEIGHT_BTW_OU_UNDER_IU")));
      // Both outcomes are written, 1 for exceeded and 0 for within the limits, so null keeps
      // meaning that the group was not judged.
      Exec(QStringLiteral("UPDATE GROUPS SET GR_OU_CANT_USE_L_H_CF = ") + (exceeds ? u'1' : u'0') +
           QStringLiteral(" WHERE GR_ID = ") + fill_.FieldByName(QStringLiteral("GR_ID"))->AsString() +
           QStringLiteral(" AND GR_OU_CANT_USE_L_H_CF IS NULL"));
    }
    fill_.Close();
  }

  // Copies the country code of each company's distributor into the company row. The two tables lie
  // in different databases, so the match on DI_CODE is made here by Locate instead of by a join.
  void FillC() {
    TDataSet* distributors = Distributors();
    openFill(QStringLiteral("SELECT CO.* FROM COMPANY CO WHERE CO.CU_CODE IS NULL AND CO.DI_CODE IS NOT NULL"));
    for (fill_.First(); !fill_.Eof(); fill_.Next()) {
      if (!fill_.FieldByName(QStringLiteral("CU_CODE"))->IsNull() || fill_.FieldByName(QStringLiteral("DI_CODE"))->IsNull())
        continue;
      const QString code = fill_.FieldByName(QStringLiteral("DI_CODE"))->AsString();
      // A company whose distributor is not in the reference table is left with a null code.
      if (!distributors || !distributors->Locate(QStringLiteral("DI_CODE"), code)) continue;
      // The country code goes in as a quoted literal, quotes doubled.
      Exec(QStringLiteral("UPDATE COMPANY SET CU_CODE = ") +
           sqlrewrite::Literal(distributors->FieldByName(QStringLiteral("CU_CODE"))->AsString()) +
           QStringLiteral(" WHERE CO_ID = ") + fill_.FieldByName(QStringLiteral("CO_ID"))->AsString());
    }
    fill_.Close();
  }

 private:
  // The fills share one data set, so a fill must finish its loop before another one opens. Closing
  // first allows the text to be replaced even when an earlier fill left the set open.
  void openFill(const QString& text) {
    fill_.Close();
    fill_.SQL().SetText(text);
    fill_.Open();
  }

  // The reference rows: the reference data module's tables once it holds them, else
  // read here once.
  TDataSet* OutdoorUnits() {
    // The function is asked at each fill and may return null; the fills then leave their rows
    // unchanged.
    if (module_->ReferenceOutdoorUnits) return module_->ReferenceOutdoorUnits();
    return ownReference(ownUnits_, QStringLiteral("SELECT * FROM OUTDOOR_UNIT"));
  }
  TDataSet* Distributors() {
    if (module_->ReferenceDistributors) return module_->ReferenceDistributors();
    return ownReference(ownDistributors_, QStringLiteral("SELECT * FROM DISTRIBUTOR"));
  }
  // Creates the query on first use and returns the same one afterwards, still owned by the holder.
  // FillA and FillB thus share a single read of OUTDOOR_UNIT.
  TDataSet* ownReference(std::unique_ptr<TQ>& holder, const QString& text) {
    if (!holder) {
      holder = std::make_unique<TQ>();
      holder->SetDatabase(module_->IBDatabase_Reference);
      holder->SQL().SetText(text);
    }
    if (!holder->Active()) holder->Open();
    return holder.get();
  }

  TDataModule_Main* module_;
  TIBDatabase* database_;
  TQ fill_;
  // These run on IBDatabase_Reference, not on the connection that Reconnect closes, so they can
  // stay open from one step to the next.
  std::unique_ptr<TQ> ownUnits_, ownDistributors_;
};

// Runs the steps above the stored version, then writes the program's version. From
// "006000.000300.000000.000003", the steps run are "006000.000300.000020.000000" and the three
// after it. An empty stored version lets every step through, and the schema then decides which
// data changes are left out.
void TDataModule_Main::UpgradeUserDatabase(TIBDatabase* database, const QString& storedVersion) {
  TManager* manager = EnsureManager();
  // A database of a newer program is opened as it is: its version row is never set back, else
  // the next upgrade would run steps again on data already in their new form.
  if (!storedVersion.isEmpty() && storedVersion > manager->ExeVersion) {
    const QString text = manager->GetText(QStringLiteral("_MsgInfo_Database_Newer")).replace(QStringLiteral("%s"), storedVersion);
    AA_Log().WriteMessage(QStringLiteral("Schema upgrade: database version ") + storedVersion + QStringLiteral(" is newer than ") +
                              manager->ExeVersion + QStringLiteral(": opened as it is"),
                          1, 1);
    CoreServices().ShowInformation(text);
    // The manager records the version of the program's own user connection; upgrading another
    // database must not change it.
    if (database == IBDatabase_User) manager->UserDatabaseVersion = storedVersion;
    if (DataModule_Parameters) DataModule_Parameters->IBQuery_Parameters->Close();
    return;
  }
  // Read from the schema only when a step is to run: a database already at this version starts
  // without the scan.
  std::optional<QString> shownBySchema;
  // One run serves all steps, so the reference rows read for one fill are still there for the
  // next.
  TUpgradeRun run(this, database);
  for (const Step& step : upgradeSteps()) {
    if (!storedVersion.isEmpty() && storedVersion >= QLatin1String(step.Version)) continue;
    // Read once, before the first step changes anything. Read again later, it would find the
    // columns this very upgrade has just added and take their fills for done.
    if (!shownBySchema) shownBySchema = versionShownBySchema(database);
    // Example: the version row is lost but DRAWING.DR_LEN_TOTAL_2 exists, so the schema shows at
    // least "003000.000100.000000.000003". The data changes up to that step are left out; those of
    // steps above the version shown still run.
    const bool dataDone = !shownBySchema->isEmpty() && *shownBySchema >= QLatin1String(step.Version);
    for (const Action& action : step.Actions) {
      // Only the data change is passed over. Structure statements and reconnects of the same step
      // still run, so a column that is missing gets added.
      if (dataDone && changesData(action)) {
        AA_Log().WriteMessage(QStringLiteral("Schema upgrade: data change of step ") + QLatin1String(step.Version) +
                                  QStringLiteral(" already applied, not run again: ") +
                                  (action.Kind == Act::Sql ? action.Sql : QStringLiteral("fill")),
                              1, 1);
        continue;
      }
      switch (action.Kind) {
        case Act::Sql: run.Exec(action.Sql); break;
        case Act::Reconnect: run.Reconnect(); break;
        case Act::FillA: run.FillA(); break;
        case Act::FillB: run.FillB(); break;
        case Act::FillC: run.FillC(); break;
      }
    }
  }

  // A row that holds the program's version already is left as it is: writing the same value
  // again is a synchronous write at every start.
  if (storedVersion != manager->ExeVersion) {
    int rows = -1;
    const QString version = sqlrewrite::Literal(QVariant(manager->ExeVersion));
    // Called directly instead of through Exec because the row count is needed. When the update
    // fails or matches no row, as in a database without a version row, the row is inserted
    // instead.
    if (!ExecuteSQL(QStringLiteral("UPDATE PARAMETERS SET PA_SHORT_NAME = ") + version +
                        QStringLiteral(" WHERE PA_CODE = 'version'"),
                    rows, database) ||
        rows < 1)
      run.Exec(QStringLiteral("INSERT INTO PARAMETERS (PA_CODE,PA_SHORT_NAME) VALUES ('version', ") + version +
               QStringLiteral(")"));
  }
  // The version row is the upgrade's last word: it must outlive the session.
  TIBTransaction* transaction = database->DefaultTransaction();
  // This also commits data changes made after the last reconnect, such as those of a final step
  // that does not end with one.
  if (transaction && transaction->InTransaction()) transaction->Commit();

  // Set after the commit, so the manager does not report the new version before the database holds
  // it.
  if (database == IBDatabase_User) manager->UserDatabaseVersion = manager->ExeVersion;
  // A query left open from before the upgrade would go on showing its old rows; once closed, it
  // reads them anew at its next opening.
  if (DataModule_Parameters) DataModule_Parameters->IBQuery_Parameters->Close();
}
