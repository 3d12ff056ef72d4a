/*
 * Checks whether groups of indoor units fit an outdoor unit's addresses or a category's branches.
 * Both checks parse the descriptor into the object's public counters and group list, which the
 * later steps read, so one object serves one check at a time. The address check searches for the
 * set of groups that best fills the single addresses and compares the rest with the double ones.
 */
#include "selection/uIU_CHGroup_Distribution.h"

#include "Comp/AA_Fonctions.h"
#include "app/uDataModule_Reference.h"
#include "platform/data/TMemTable.h"

namespace {

// Blanks around the number are accepted; empty text throws like any other non-number.
int toInt(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw aa::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}

}  // namespace

// "5,3,1=2,2=1" gives 5 units, 3 of them grouped, and two groups. Everything is reset first, so a
// refused text leaves no groups from an earlier call.
bool TIU_CHGroup_Distribution::ParseDescriptor(const QString& descriptor) {
  GroupedUnitCount = 0;
  UnitCount = 0;
  GroupCount = 0;
  GroupList.clear();
  const qsizetype p1 = descriptor.indexOf(u',');
  if (p1 >= 0) UnitCount = toInt(descriptor.left(p1));
  const qsizetype p2 = descriptor.indexOf(u',', p1 + 1);
  if (p1 < 0 || p2 < 0) return false;
  GroupedUnitCount = toInt(descriptor.mid(p1 + 1, p2 - p1 - 1));
  for (const QString& item : descriptor.mid(p2 + 1).split(u',')) {
    if (!item.trimmed().isEmpty()) GroupList << item.trimmed();
  }
  GroupCount = int(GroupList.size());
  return true;
}

int TIU_CHGroup_Distribution::groupCountAt(int index) const {
  const QString& item = GroupList.at(index);
  const qsizetype eq = item.indexOf(u'=');
  // An entry without "=" is passed on as empty text and therefore throws.
  return toInt(eq < 0 ? QString() : item.mid(eq + 1));
}

bool TIU_CHGroup_Distribution::CheckDistribution(const QString& outdoorUnitCode, const QString& descriptor) {
  DoubleAddressCount = 0;
  SingleAddressCount = 0;
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  if (units && units->Active() && units->Locate(QStringLiteral("OU_CODE"), outdoorUnitCode)) {
    DoubleAddressCount = units->FieldByName(QStringLiteral("OU_TWO_ELECTRONIC_ADRESSES"))->AsInteger();
    // A maximum of 10 units with 4 double addresses leaves 6 single ones. An unknown unit keeps
    // both at 0.
    SingleAddressCount = units->FieldByName(QStringLiteral("OU_MAXIMUM_NUMBER_OF_IU"))->AsInteger() - DoubleAddressCount;
  }
  if (!ParseDescriptor(descriptor)) return true;
  return FitsAddresses();
}

bool TIU_CHGroup_Distribution::FitsAddresses() {
  BestSum = 0;
  ExactFit = false;
  FindGroupSubset(0, 0, GroupCount - 1);
  // With 6 single addresses and groups of 5 and 4, the best sum is 5; the remaining 4 units need
  // at least 4 double addresses.
  return ExactFit || GroupedUnitCount - BestSum <= DoubleAddressCount;
}

// Depth-first subset sum over the groups in list order, stopping at the first exact total.
void TIU_CHGroup_Distribution::FindGroupSubset(int partial, int first, int last) {
  for (int i = first; i <= last; ++i) {
    const int total = groupCountAt(i) + partial;
    // Skips only this group, since the list is not sorted and a later one may be smaller.
    if (total > SingleAddressCount) continue;
    if (total == SingleAddressCount) {
      ExactFit = true;
      return;
    }
    BestSum = qMax(BestSum, total);
    if (i < last) {
      FindGroupSubset(total, i + 1, last);
      if (ExactFit) return;
    }
  }
}

int TIU_CHGroup_Distribution::CheckBranches(const QString& category, const QString& descriptor) {
  MaxBranches = 0;
  TMemTable* categories = DataModule_Reference ? DataModule_Reference->kbmMemTable_Technology_Category : nullptr;
  if (categories && categories->Active() && categories->Locate(QStringLiteral("TC_CODE"), category))
    MaxBranches = qMax(0, categories->FieldByName(QStringLiteral("TC_MAX_NB_BRANCH"))->AsInteger());
  MultiGroupCount = 0;
  SingleGroupCount = 0;
  if (!ParseDescriptor(descriptor)) return 0;
  for (int i = 0; i < GroupCount; ++i) {
    const int count = groupCountAt(i);
    // A group with no units counts in neither total.
    if (count > 1) ++MultiGroupCount;
    else if (count == 1) ++SingleGroupCount;
  }
  if (MaxBranches < MultiGroupCount) return 1;
  // "7,5,1=3,2=2" with 2 branches fills both and leaves 7 - 5 + 0 = 2 further units, hence 2.
  if (MaxBranches == MultiGroupCount && UnitCount - GroupedUnitCount + SingleGroupCount > 1) return 2;
  return 0;
}
