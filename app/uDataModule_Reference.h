#pragma once
// The reference database held in memory: product, option and limit tables loaded once
// (and again after a translation), the technology conditions that the selection code
// appends to its statements, the reference queries that other modules copy, and the
// small look-ups used everywhere to classify units and technologies.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "app/uDataModule_Ancestor.h"
#include "app/uTechnology.h"

class TDataSet;
class TMemTable;
class TIBQuery;
class TField;

class TDataModule_Reference : public TDataModule_Ancestor {
 public:
  // With load: every table is filled when first used (LoadDataWhenUsed), then the language is
  // applied. The upgrade's fills and the
  // manager's defaults read their reference rows from this module's tables from now on.
  explicit TDataModule_Reference(QObject* owner = nullptr, bool load = true);
  // Adds the module to the objects start-up makes (uStartupRegistry.h).
  static void Register();
  ~TDataModule_Reference() override;

  // The technology bits of TC_SELECTION.
  static constexpr auto LineConditionBits =
      TechnologyBitsWhere<CountTechnologyBits(HasLineCondition)>(HasLineCondition);
  static constexpr auto CombinationConditionBits =
      TechnologyBitsWhere<CountTechnologyBits(IsPackagedBit)>(IsPackagedBit);

  TMemTable* kbmMemTable_Orientation;
  TMemTable* kbmMemTable_MM_INCH;
  TMemTable* kbmMemTable_Disconnect;
  TMemTable* kbmMemTable_Units;
  TMemTable* kbmMemTable_TypeOfUser;
  TMemTable* kbmMemTable_Distributor;
  TMemTable* kbmMemTable_Country;
  TMemTable* kbmMemTable_Technology_Category;
  TMemTable* kbmMemTable_Indoor_Unit;
  TMemTable* kbmMemTable_Outdoor_Unit;
  TMemTable* kbmMemTable_IU_Type;
  TMemTable* kbmMemTable_CF_Power;
  TMemTable* kbmMemTable_CF_Sensible;
  TMemTable* kbmMemTable_CF_Temperature;
  TMemTable* kbmMemTable_CF_Defrosting;
  TMemTable* kbmMemTable_CF_Length_And_Height;
  TMemTable* kbmMemTable_IT_DK;
  TMemTable* kbmMemTable_RCS;
  TMemTable* kbmMemTable_CH_TC;
  TMemTable* kbmMemTable_Parameters;
  TMemTable* kbmMemTable_Central_Station_System;
  TMemTable* kbmMemTable_GASS_SS;
  TMemTable* kbmMemTable_Timer;
  TMemTable* kbmMemTable_Screen;
  TMemTable* kbmMemTable_CF_Refrigerant_Diameter;
  TMemTable* kbmMemTable_Refrigerant;
  TMemTable* kbmMemTable_ChBox;
  TMemTable* kbmMemTable_MK;
  TMemTable* kbmMemTable_Header;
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
  TMemTable* kbmMemTable_IU_IR;
  TMemTable* kbmMemTable_Connexion;
  TMemTable* MemT_Section_And_Multikit_Diameter;
  TMemTable* kbmMemTable_RC_IR;
  TMemTable* kbmMemTable_RC_IT;
  TMemTable* kbmMemTable_IU_Available_HP;
  TMemTable* kbmMemTable_Refrigerant_Quantity;
  TMemTable* kbmMemTable_Loktube;
  TMemTable* kbmMemTable_Lokring_Connector;
  TMemTable* kbmMemTable_Lokring_Insert;
  TMemTable* kbmMemTable_Lokprep;

  // Reference queries (closed until a module opens them), on IBDatabase_Reference.
  TIBQuery* IBQ_IU_Reference;
  TIBQuery* IBQ_Combination_KELDA;
  TIBQuery* IBQ_Combination_MULTI;
  TIBQuery* IBQ_Combination_QJ;
  TIBQuery* IBQ_Combination_DAVREL;
  TIBQuery* IBQ_Combination_BRAVENTOL;
  TIBQuery* IBQ_Combination_Solvane;
  TIBQuery* IBQ_Combination_KORVALENTIS;
  TIBQuery* IBQ_Combination_BRAVENTOLS;

  // The tables loaded from the database, in loading order, with their statements and index lists.
  struct TReferenceTable {
    TMemTable* table;
    QString sql;
    QStringList indexes;
  };
  const std::vector<TReferenceTable>& ReferenceTables() const { return tables_; }

  // One table loaded from the statement, in memory order; the given index lists (fields
  // separated by ";") become indexes named table name + "_Index_" + number from 1.
  // A failing statement raises.
  void LoadMemTable(TMemTable* table, const QString& sql, const QStringList& indexLists);
  // (Re)loads every table above and rebuilds the technology conditions; raises on a
  // failing statement.
  void LoadData() override;
  // As LoadData, each table (and the conditions) when first used: start-up reads none of
  // the catalogue that its first page does not show. A failing statement raises at that use.
  void LoadDataWhenUsed();

  // The correction-factor rows of one outdoor unit, from the in-memory factor tables in
  // their order: temperature rows (mode, indoor, outdoor, factor), defrosting rows
  // (outdoor temperature, factor) and piping rows (the twelve CL_ columns in table order).
  // A row whose temperature is null is left out; a null factor reads 0. Empty for a unit
  // without rows. Indexed by unit on first use after each load.
  struct TFactorRows {
    struct TTemperature {
      int mode;
      double indoor, outdoor, cf;
    };
    std::vector<TTemperature> Temperature;
    std::vector<std::pair<double, double>> Defrosting;
    std::vector<std::array<double, 12>> Piping;
  };
  const TFactorRows& FactorRowsOf(const QString& outdoorUnit) const;

  // The SQL conditions of one technology bit: on IUS.IS_TECHNOLOGY_CATEGORY for lines,
  // on CB.TC_CODE for combinations. Empty for a bit without a condition.
  QString LineCondition(int bit) const { return conditions().line.value(bit); }
  QString CombinationCondition(int bit) const { return conditions().combination.value(bit); }

  // Predicates and look-ups: false, 0 or empty for a code not found. The Row variants
  // read IS_TECHNOLOGY_CATEGORY of the row's current record.
  int GetTechnologyBit(const QString& technologyCode) const;
  bool IsTessalyCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Tessaly); }
  bool IsWmbCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Wmb); }
  bool IsKeldaCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Kelda); }
  bool IsMultiCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Multi); }
  bool IsQjCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Qj); }
  bool IsDavrelCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Davrel); }
  bool IsBraventolCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Braventol); }
  bool IsKeldaVrfCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::KeldaVrf); }
  bool IsKorvalentisCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Korvalentis); }
  bool IsBraventolsCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::Braventols); }
  bool IsWmbVrfCode(const QString& code) const { return GetTechnologyBit(code) == BitOf(TTechnology::WmbVrf); }
  bool IsTessalyRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Tessaly); }
  bool IsWmbRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Wmb); }
  bool IsKeldaRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Kelda); }
  bool IsMultiRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Multi); }
  bool IsQjRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Qj); }
  bool IsDavrelRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Davrel); }
  bool IsBraventolRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Braventol); }
  bool IsKeldaVrfRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::KeldaVrf); }
  bool IsKorvalentisRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Korvalentis); }
  bool IsBraventolsRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::Braventols); }
  bool IsWmbVrfRow(const TDataSet* row) const { return RowBit(row) == BitOf(TTechnology::WmbVrf); }
  // The control-bus pseudo category.
  bool IsTrellisRow(const TDataSet* row) const;
  bool IsDxInterfaceType(const QString& typeCode) const;
  bool IsHeatExchangerType(const QString& typeCode) const;
  bool IsStandaloneHeatExchanger(const QString& typeCode, const TDataSet* row) const;
  bool IsLinkedHeatExchanger(const QString& typeCode, const TDataSet* row) const;
  bool IsHeatExchangerUnit(const QString& indoorUnitCode) const;
  bool TechnologyUsesChBox(const QString& technologyCode) const;

  // A per-technology value text: a default, then items "/" bit ":" value
  // ("5.6/128:5.0" reads 5.0 for bit 128 and 5.6 otherwise); 0 for a blank or bad text.
  double GetValueForTechnology(const QString& text, const QString& technologyCode) const;
  static double ValueForBit(const QString& text, int bit);
  // The MM_INCH row within 0.1 mm of the size: its metric text (MM_DE when set) or its
  // inch text; empty when no row is that close.
  QString GetPipeSizeText(bool metric, double sizeMm) const;
  // A diameter text in millimetres (unit 0) or inches (unit 1), written with "." as the
  // catalogue has it: the calculation reads it back into millimetres.
  QString FormatPipeDiameter(const QString& diameter, int unit, bool addUnit) const;
  // The same as the user reads it, with the user's decimal separator ("9,52" under fr_FR).
  QString PipeDiameterShown(const QString& diameter, int unit, bool addUnit) const;
  double GetLokprepQuantity(double diameterMm) const;
  double GetTubeWallThickness(double diameterMm) const;
  // Average sensible cooling factor of the technology's indoor units at the fan speed;
  // runs on the reference database, 0 without rows.
  double GetAverageSensibleFactor(const QString& technologyCode, int fanSpeed) const;
  bool MatchesOutdoorUnitList1(const QString& outdoorUnitCode) const;
  bool MatchesOutdoorUnitList2(const QString& outdoorUnitCode) const;

  // Model codes of packaged outdoor units that the drawing code treats apart: list 1
  // matches a code containing one of its fragments or equal to one of its codes, list 2
  // a code containing one of its codes.
  QStringList OutdoorUnitList1Fragments;
  QStringList OutdoorUnitList1Codes;
  QStringList OutdoorUnitList2Codes;

 private:
  TMemTable* makeTable(const char* name);
  TIBQuery* makeReferenceQuery(const char* name, const QString& sql);
  // The technology conditions, from TECHNOLOGY_CATEGORY's rows; built when first asked after a load.
  struct TConditions {
    QMap<int, QString> line, combination;
    QMap<QString, int> bits;  // TC_CODE -> TC_SELECTION
  };
  const TConditions& conditions() const;
  void loadTable(const TReferenceTable& def);
  void fillOrientation();
  void iuReferenceCalcFields(TDataSet* dataSet);
  int RowBit(const TDataSet* row) const;
  QString rowCategory(const TDataSet* row) const;

  std::vector<TReferenceTable> tables_;
  mutable QHash<QString, TFactorRows> factorRows_;
  mutable bool factorRowsIndexed_ = false;
  mutable std::optional<TConditions> conditions_;
  TField* iuResultField_ = nullptr;
  TField* iuSelectedHpField_ = nullptr;
};

extern TDataModule_Reference* DataModule_Reference;
