/*
 * Lays out the columns of the two load-calculation grids, the user's model and the room's copy of
 * it. Each setup function fills the columns from a table of specs, applies a shared look, then
 * adds key-field entries that draw group titles and blank out repeated names. Columns and key
 * fields are cleared before being filled, so a setup can be run again without doubling them.
 * Loaded() is called last, once everything is in place.
 */
#include "selection_ui/uLoadCalculationGrid.h"

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/uManager.h"
#include "app/uTextOr.h"

namespace {

// One grid column. A width of 0 marks a column that stays in the grid but is hidden, as used for
// the group flags.
struct TColumnSpec {
  const char* field;
  const char* titleKey;
  const char* title;
  int width;
  bool readOnly;
};

// The order of the specs is the order of the columns, and SetupModelGridColumns relies on it when
// it picks one by index.
void addColumns(TAA_DBGrid* grid, std::initializer_list<TColumnSpec> specs) {
  grid->Columns().Clear();
  for (const TColumnSpec& s : specs) {
    TColumn* c = grid->Columns().Add();
    c->SetFieldName(QString::fromLatin1(s.field));
    c->Title().SetCaption(TextOr(s.titleKey, s.title));
    c->Title().SetAlignment(taCenter);
    c->Title().SetColor(QColor(96, 96, 96));
    c->SetWidth(s.width);
    c->SetReadOnly(s.readOnly);
    if (s.width == 0) c->SetVisible(false);
  }
}

void groupTitleInLoadCalculationGrid(TAA_DBGrid* grid, const QString& title, std::initializer_list<const char*> fields) {
  TAA_DBGridKeyField& group = grid->AA_KeyFields().Add();
  group.GroupTitle = true;
  // For a group title, FieldName carries the caption to show; the columns it spans are the entries
  // added below.
  group.FieldName = title;
  group.Fields.clear();
  for (const char* f : fields) group.AddEntry(QString::fromLatin1(f));
  group.Color = QColor(189, 39, 46);
  group.FontColor = Qt::white;
}

// A name shows only on the first row of its group: the rows that continue it leave a white gap.
void blankContinuation(TAA_DBGrid* grid, const char* flag, const char* nameField) {
  // The rule applies to rows whose flag field reads 0. If First_C1 reads 1, 0, 0 over three rows,
  // the first shows its level 1 name and the next two show an empty white cell. The value is only
  // hidden, so the field itself keeps its name.
  TAA_DBGridKeyField& rule = grid->AA_KeyFields().Add();
  rule.FieldName = QString::fromLatin1(flag);
  rule.KeyValue = QStringLiteral("0");
  rule.Fields.clear();
  TAA_Field& entry = rule.AddEntry(QString::fromLatin1(nameField));
  entry.ShowValue = false;
  entry.OwnsColor = true;
  entry.Color = QColor(Qt::white);
}

void commonLook(TAA_DBGrid* grid) {
  grid->SetAA_TitleHeight(65);
  grid->SetAA_AlternateColor(QColor(0xD5, 0xD4, 0xD3));
  grid->SetAA_LineColor(Qt::white);
}

}  // namespace

void SetupModelGridColumns(TAA_DBGrid* grid) {
  addColumns(grid, {{"C1_SHORT_NAME", "_Col_Level_1", "1", 180, false},
                    {"C2_SHORT_NAME", "_Col_Level_2", "2", 180, false},
                    {"C3_SHORT_NAME", "_Col_Level_3", "3", 220, false},
                    {"C3_COOLING_FACTOR", "_Col_Cooling_Factor", "COOLING FACTOR", 100, false},
                    {"C3_HEATING_FACTOR", "_Col_Heating_Factor", "HEATING FACTOR", 100, false},
                    {"lkup_unit", "_Col_Measure_Unit", "MEASURE UNIT", 100, false},
                    {"First_C1", "", "", 0, true},
                    {"Second_C2", "", "", 0, true}});
  // Index 5 is lkup_unit, counted from 0 in the list above. Inserting or moving a column before it
  // means changing this number, or the unit choices land on another column.
  grid->Columns()[5]->PickList = QStringList{QString(), QStringLiteral("m²"), QStringLiteral("m³"), QStringLiteral("W")};
  commonLook(grid);
  grid->AA_KeyFields().Clear();
  groupTitleInLoadCalculationGrid(grid, TextOr("_Grp_Simple_Load_Calculation_Model", "SIMPLE LOAD CALCULATION MODEL"),
             {"C1_SHORT_NAME", "C2_SHORT_NAME", "C3_SHORT_NAME"});
  blankContinuation(grid, "First_C1", "C1_SHORT_NAME");
  blankContinuation(grid, "Second_C2", "C2_SHORT_NAME");
  grid->Loaded();
}

// Only the measure and the two factors can be typed in; names and units come from the model, and
// the temperature factors and capacities are results. The editable fields match the room form's
// SurfaceChange, CoolingFactorChange and HeatingFactorChange handlers.
void SetupRoomGridColumns(TAA_DBGrid* grid) {
  addColumns(grid, {{"R1_SHORT_NAME", "_Col_Level_1", "1", 110, true},
                    {"R2_SHORT_NAME", "_Col_Level_2", "2", 110, true},
                    {"R3_SHORT_NAME", "_Col_Level_3", "3", 140, true},
                    {"R3_SURFACE", "_Col_Measure", "MEASURE", 70, false},
                    {"lkup_unit", "_Col_Measure_Unit", "MEASURE UNIT", 70, true},
                    {"R3_COOLING_FACTOR", "_Col_Cooling_Factor", "COOLING FACTOR", 75, false},
                    {"FI_CF_COOL", "_Col_Cooling_Temp_Factor", "COOLING TEMP FACTOR", 75, true},
                    {"R3_COOLING_CAPACITY", "_Col_Cooling_Capacity", "COOLING CAPACITY", 80, true},
                    {"R3_HEATING_FACTOR", "_Col_Heating_Factor", "HEATING FACTOR", 75, false},
                    {"FI_CF_HEAT", "_Col_Heating_Temp_Factor", "HEATING TEMP FACTOR", 75, true},
                    {"R3_HEATING_CAPACITY", "_Col_Heating_Capacity", "HEATING CAPACITY", 80, true},
                    {"First_C1", "", "", 0, true},
                    {"Second_C2", "", "", 0, true}});
  commonLook(grid);
  grid->AA_KeyFields().Clear();
  groupTitleInLoadCalculationGrid(grid, TextOr("_Grp_Simple_Load_Calculation", "SIMPLE LOAD CALCULATION"),
             {"R1_SHORT_NAME", "R2_SHORT_NAME", "R3_SHORT_NAME"});
  // The cooling and heating titles each span three neighbouring columns: factor, temperature
  // factor, capacity. Keep those columns together in the list above when changing it. Measure and
  // unit belong to no group.
  groupTitleInLoadCalculationGrid(grid, TextOr("_Grp_Cooling", "COOLING"), {"R3_COOLING_FACTOR", "FI_CF_COOL", "R3_COOLING_CAPACITY"});
  groupTitleInLoadCalculationGrid(grid, TextOr("_Grp_Heating", "HEATING"), {"R3_HEATING_FACTOR", "FI_CF_HEAT", "R3_HEATING_CAPACITY"});
  // The flag fields have the same names in both grids; only the name fields differ, R1 and R2 here
  // against C1 and C2 in the model.
  blankContinuation(grid, "First_C1", "R1_SHORT_NAME");
  blankContinuation(grid, "Second_C2", "R2_SHORT_NAME");
  grid->Loaded();
}
