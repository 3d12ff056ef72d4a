#pragma once
// Change-over box groups of a grouping against an outdoor unit: whether the unit's
// single and double addresses can take the groups, and whether the category's main
// branches can take the groups of more than one indoor unit.
//
// The descriptor is "units,grouped,N=C,N=C,...": the lines that are not heat-exchanger
// units, the lines in a group, then each group N with its C lines.

#include <QString>
#include <QStringList>

class TIU_CHGroup_Distribution {
 public:
  TIU_CHGroup_Distribution() = default;

  QStringList GroupList;
  int GroupedUnitCount = 0;
  int UnitCount = 0;
  int DoubleAddressCount = 0;
  int SingleAddressCount = 0;
  int BestSum = 0;
  bool ExactFit = false;
  int SingleGroupCount = 0;
  int GroupCount = 0;
  int MultiGroupCount = 0;
  int MaxBranches = 0;

  // True when the text holds two commas. A number that is no integer raises aa::EConvertError.
  bool ParseDescriptor(const QString& descriptor);
  // True when the outdoor unit's addresses take the groups; a descriptor without groups fits.
  bool CheckDistribution(const QString& outdoorUnitCode, const QString& descriptor);
  bool FitsAddresses();
  void FindGroupSubset(int partial, int first, int last);
  // 0: the multi-unit groups fit the category's main branches; 1: more multi-unit groups
  // than branches; 2: they fill the branches and more than one further unit is left.
  int CheckBranches(const QString& category, const QString& descriptor);

 private:
  int groupCountAt(int index) const;
};
