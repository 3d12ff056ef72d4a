#pragma once
// The equipment list of a revision: every article it needs, counted into one in-memory table
// per article kind (quantities only), for the whole revision or one list per grouping. The
// field providings (pipe lengths per size, refrigerant, oil) and the electrical materials
// (cables, breakers) are counted here too. No widgets: the equipment-list page shows and
// exports the tables, the revision book builds them before printing.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QIODevice;
class TDataSet;
class TDataSource;
class TMemTable;
class TQ;

class TEquipmentList : public QObject {
 public:
  // The tables' lookup columns read the reference tables of DataModule_Reference as it is now.
  explicit TEquipmentList(QObject* owner = nullptr);
  ~TEquipmentList() override;

  // Rebuilds every table for the current revision of DataModule_Project, in the mode of
  // GroupingMode (which the page sets from the selection's "Sort by Group"), after clearing the
  // selection's line filter. True when the revision has at least one outdoor-unit line; the
  // other tables are built in either case. Database errors reach the caller.
  bool BuildEquipmentList();
  bool BuildEquipmentList(int revisionId, bool groupingMode);

  void AddOutdoorUnitLine(const QString& code, int quantity, int groupingId, const QString& combinedCode);
  void AddInterModuleKitLine(const QString& kit, int quantity, int groupingId);
  // The non-empty values of one column, each once, in table order; bound as statement
  // parameters, never pasted into a statement. Opens a closed table; leaves it on its first row.
  static QStringList QuotedCodeList(TDataSet* table, const QString& column);
  void SetGatewayQuantity();
  void AddCentralTimerAndScreen();

  // Field providings.
  void AddRefrigerantToProvide();
  void AddOilToProvide();
  void AddPipeLengths();

  // Electrical materials, from the current contents of the unit tables.
  void BuildElectricalLists();
  enum class TProtectionFamily { Outdoor, Indoor, Box };
  void AddProtections(TProtectionFamily family, const QStringList& codes);
  void FillPurposesAndMerge(TProtectionFamily family);

  // The text export: the article tables in the export's order, one line per row, their export
  // columns each followed by ";", lines ending in CR LF; in grouping mode once per grouping
  // (each table then holds that grouping's lines), otherwise once.
  void WriteExport(QIODevice* stream);

  // Every article table that grouping mode links to the grouping table (not the grouping table,
  // nor the electrical tables, which follow the unit tables' current lines).
  QList<TMemTable*> ArticleTables() const;

  int RevisionId = 0;
  bool GroupingMode = false;  // the selection's "Sort by Group"

  TMemTable* kbmMemTable_Group;
  TDataSource* DataSource_Group;
  TMemTable* kbmMemTable_OU;
  TMemTable* kbmMemTable_Pipe_Kit;
  TMemTable* kbmMemTable_IU;
  TMemTable* kbmMemTable_CHBox;
  TMemTable* kbmMemTable_RCS;
  TMemTable* kbmMemTable_CSS;
  TMemTable* kbmMemTable_CCS_Gateway;
  TMemTable* kbmMemTable_SMS_Gateway;
  TMemTable* kbmMemTable_Timer;
  TMemTable* kbmMemTable_Screen;
  TMemTable* kbmMemTable_Dravolenti_Kit;
  TMemTable* kbmMemTable_Remote_Sensor;
  TMemTable* kbmMemTable_Infrared_Receiver;
  TMemTable* kbmMemTable_Panel;
  TMemTable* kbmMemTable_IU_Gateway;
  TMemTable* kbmMemTable_VOR_Attenuator;
  TMemTable* kbmMemTable_VOR_Exchanger;
  TMemTable* kbmMemTable_QTB4R;
  TMemTable* kbmMemTable_EEV;
  TMemTable* kbmMemTable_Dry_Contact;
  TMemTable* kbmMemTable_Motion_Sensor;
  TMemTable* kbmMemTable_MultiKit;
  TMemTable* kbmMemTable_Header;
  TMemTable* kbmMemTable_Piping;
  TMemTable* kbmMemTable_Refrigerant_Load;
  TMemTable* kbmMemTable_Oil_To_Provide;
  TMemTable* kbmMemTable_Electric_Cable;
  TMemTable* kbmMemTable_Electric_Protection;

 private:
  void defineTables();
  void resetTables();
  void addGroupings();
  bool addOutdoorUnits();
  void loadCount(TMemTable* table, const QString& selectColumns, const QString& from, const QString& where,
                 const QString& groupColumns, const QString& groupingColumn);
  void loadLineCount(TMemTable* table, const QString& column, const QString& as);
  void addCentralControls();
  void addOptionalCentralControl();
  void addBranchKits();
  void linkToGroupings();
  void addCableRows(const QString& table, const QString& column, const QString& codeColumn,
                    const QStringList& codes, const QString& purposeKey);
  QVariant firstGroupingId() const;
  void step();
};
