#pragma once
// The additional refrigerant charge of one piping drawing: the outdoor unit's own charge, the
// supplement for the indoor units and for the piping, and their total. The rules are a
// calculator over plain values (ComputeRefrigerantCharge); TRefrigerant_Load_Calculation
// reads a stored drawing and the reference data into those values, stores the result into
// the drawing row or sums the drawings of a revision.

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class TDataSet;
class TMemTable;

// No per-metre factor for a liquid-pipe size of the drawing's outdoor unit.
class ENo_CF_Refrigerant_Diameter : public std::runtime_error {
 public:
  explicit ENo_CF_Refrigerant_Diameter(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};

struct TRefrigerantOutdoorUnit {
  bool Found = false;  // the code is a reference outdoor unit
  QString Technology;  // TC_CODE
  QString RefrigerantCode, RefrigerantReference;
  int PreloadedUnits = 0;
  double Charge = 0, HorsePowerBreak = 0, PreloadedLength = 0, Compensation = 0, MaxAdditionalCharge = 0;
};

// An indoor unit of the drawing that is not a heat exchanger.
struct TRefrigerantUnit {
  QString Type, Code;
  bool Known = false;      // found in the reference indoor units
  double HorsePower = 0;   // at its power mode; 0 for another mode
  double Load = 0;         // IU_REFRIGERANT_LOAD
};

// An item of the drawing as the piping charge reads it.
struct TRefrigerantItem {
  int Kind = 0;
  bool HasLength = false, HasSize = false;
  double Length = 0;       // DI_PIPING_LENGTH
  double Size = 0;         // DI_LIQUID_PIPE_SIZE read as a number
  QString Datas3;
};

struct TRefrigerantQuantityRow {
  int Combination = 0;  // indoor-unit count
  double Length = 0, Charge = 0;
};

struct TRefrigerantFactorRow {
  QString Diameter;  // CR_DIAMETER_MM as stored
  double Factor = 0;
};

struct TRefrigerantInput {
  bool HasOutdoorItem = false;
  QString OutdoorUnitCode, OutdoorUnitReference;
  TRefrigerantOutdoorUnit OutdoorUnit;
  bool TwoCircuit = false;  // the outdoor unit is one of the configured two-circuit units
  QList<TRefrigerantUnit> Units;  // reading order
  QList<TRefrigerantItem> Items;  // any order: walked by ascending liquid-pipe size
  double DrawingTotalLength = 0;  // DR_LEN_TOTAL
  double ConnectionRate = 0;      // GR_OU_CONNEXION_RATE
  QList<TRefrigerantQuantityRow> ChargeTable;  // rows of the refrigerant and outdoor unit
  QList<TRefrigerantFactorRow> Factors;        // rows of the refrigerant and outdoor unit, in order
};

struct TRefrigerantResult {
  double OutdoorUnitCharge = 0, IndoorUnitCharge = 0, PipingCharge = 0, TotalCharge = 0;
  double MaxAdditionalCharge = 0;
  int IndoorUnitCount = 0;
  double TotalLength = 0, CircuitA = 0, CircuitB = 0;
  bool LongerThanPreloaded = false;
};

// Raises ENo_CF_Refrigerant_Diameter when a charged pipe has no factor.
TRefrigerantResult ComputeRefrigerantCharge(const TRefrigerantInput& input);

// The outdoor units with two refrigerant circuits (connections 1-3 and 4 on); catalogue data.
QStringList& TwoCircuitOutdoorUnits();

class TRefrigerant_Load_Calculation {
 public:
  // Loads the drawing and fills every result; ENo_CF_Refrigerant_Diameter and database errors
  // reach the caller.
  void Calculate(int drawingId);
  // For the current row of an open query on DRAWING: calculates and writes the four charges
  // when they changed (posted, not committed). A missing factor is shown and changes nothing.
  void StoreInDrawing(TDataSet* drawingQuery);
  // One row per refrigerant (or per drawing with its GR_ID) of the revision's drawings that
  // feed the equipment lists. A missing factor is shown and stops at that drawing.
  void CalculateRevision(int revisionId, TMemTable* table, bool perGroup);
  // The plain values Calculate works on (read by tests and callers).
  TRefrigerantInput ReadDrawing(int drawingId) const;

  QString OutdoorUnitCode, OutdoorUnitReference, RefrigerantCode, RefrigerantReference;
  double OutdoorUnitCharge = 0, IndoorUnitCharge = 0, PipingCharge = 0, TotalCharge = 0;
  double MaxAdditionalCharge = 0;
};
