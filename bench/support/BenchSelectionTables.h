/*
 * Builds two in-memory tables from lists of column names, one list for each field type. Both
 * makers allocate a table, add its columns through AddField and call CreateTable last, when the
 * set of columns is complete. No rows are added, so a benchmark fills in its own. The tables come
 * back as raw pointers that the caller has to release.
 */
#pragma once

#include <QLatin1String>

#include "platform/data/TMemTable.h"

// The memory tables the selection engine reads a grouping and its lines from, with the columns
// it uses; made empty and open.
namespace qvbench {

inline void AddField(TMemTable* t, const char* name, TFieldType type) {
  // Only strings take a length, 20; integer and float columns pass 0. The field joins the table
  // through its constructor, so the pointer isn't kept.
  new TField(t, QLatin1String(name), type, type == ftString ? 20 : 0);
}

inline TMemTable* MakeGroupingTable() {
  auto* group = new TMemTable();
  for (const char* f : {"GR_CALCULATED", "GR_USE_SENSIBLE_CF", "GR_USE_TEMPERATURE_CF", "GR_USE_LENGTH_CF",
                        "GR_USE_DEFROSTING_CF", "GR_FAN_SPEED", "GR_OU_CANT_USE_L_H_CF"})
    AddField(group, f, ftInteger);
  for (const char* f : {"GR_INDOOR_HEATING_TEMP", "GR_OUTDOOR_HEATING_TEMP", "GR_INDOOR_COOLING_TEMP",
                        "GR_OUTDOOR_COOLING_TEMP", "GR_PIPING_MAX_LENGTH", "GR_PIPING_MAX_HEIGHT",
                        "GR_OU_CORR_HEATING_CAPACITY", "GR_OU_CORR_COOLING_CAPACITY", "GR_OU_AVAILABLE_HP",
                        "GR_OU_CONNEXION_RATE"})
    AddField(group, f, ftFloat);
  AddField(group, "GR_OU_CODE", ftString);
  group->CreateTable();
  return group;
}

inline TMemTable* MakeGroupingLinesTable() {
  auto* lines = new TMemTable();
  for (const char* f : {"IS_TECHNOLOGY_CATEGORY", "IS_IU_TYPE", "IS_IU_CODE"}) AddField(lines, f, ftString);
  for (const char* f : {"IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD",
                        "IS_IU_CORR_HEATING_CAPACITY", "IS_IU_CORR_COOLING_CAPACITY", "iu_selected_horse_power"})
    AddField(lines, f, ftFloat);
  // GR_ID exists on the lines only; the grouping table has no such column.
  for (const char* f : {"IS_CHBOX_GROUP", "IS_POWER_MODE", "GR_ID"}) AddField(lines, f, ftInteger);
  lines->CreateTable();
  return lines;
}

}  // namespace qvbench
