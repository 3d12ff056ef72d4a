/*
 * Finds one piping limit of an outdoor unit row and hands it back as text. GetOutdoorUnitLimit
 * picks the column from kind and count, reads the field and passes its text to
 * OutdoorUnitLimitOfText, which applies the rule by count, the rule by key, or neither. Nothing is
 * kept between calls.
 */
#include "app/uOutdoorUnitLimit.h"

#include <QStringList>

#include "platform/data/TDataSet.h"

namespace {
// The key of an item "k:v" (0 when it is no integer); false for an item without ":".
bool itemKey(const QString& item, int& key, QString& value) {
  const qsizetype colon = item.indexOf(u':');
  if (colon < 0) return false;
  bool ok = false;
  key = item.left(colon).trimmed().toInt(&ok);
  if (!ok) key = 0;
  value = item.mid(colon + 1);
  return true;
}
}  // namespace

QString OutdoorUnitLimitForCount(const QString& stored, int count) {
  QString result = stored;
  // Without a "/" the text comes back whole, so a lone "4:50" keeps its key.
  if (!stored.contains(u'/')) return result;
  for (const QString& item : stored.split(u'/')) {
    int key = 0;
    QString value;
    if (!itemKey(item, key, value)) continue;
    // Stopping here needs keys in ascending order: "2:30/4:50/8:70" with count 5 takes 30, then
    // 50, and stops at 8. A count of 1 stops at once and returns the whole list.
    if (key > count) break;
    result = value;
  }
  return result;
}

QString OutdoorUnitLimitForKey(const QString& stored, int key) {
  QString result = stored;
  if (!stored.contains(u'/')) return result;
  // Every item is read: the last one with the key wins.
  for (const QString& item : stored.split(u'/')) {
    int k = 0;
    QString value;
    if (itemKey(item, k, value) && k == key) result = value;
  }
  return result;
}

const char* OutdoorUnitLimitColumn(int kind, int count) {
  switch (kind) {
    case 0: return "OU_MAX_LEN_BTW_OU_AND_FAR_MK";
    case 1: return "OU_MAX_LEN_BTW_OU_AND_FAR_IU";
    case 2: return "OU_MAX_LEN_FROM_OU_TO_ALL_IU";
    case 3:
      if (count == 1 || count == 2) return "OU_MAX_LEN_BTW_IU_TWIN";
      if (count == 3) return "OU_MAX_LEN_BTW_IU_TRIPLE";
      if (count == 4) return "OU_MAX_LEN_BTW_IU_QUAD";
      return nullptr;
    case 4: return "OU_MAX_HEIGHT_BTW_OU_AND_IU";
    case 5: return "OU_MAX_LEN_BTW_MKIT_AND_IU";
    default: return nullptr;
  }
}

QString OutdoorUnitLimitOfText(int kind, const QString& stored, int count, int key) {
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 4: return OutdoorUnitLimitForCount(stored, count);
    // The text is used as stored; a count outside 1 to 4 has no column and gives an empty text.
    case 3: return OutdoorUnitLimitColumn(kind, count) ? stored : QString();
    case 5: return OutdoorUnitLimitForKey(stored, key & 0xFF);  // the key travels as a byte
    default: return QString();
  }
}

void GetOutdoorUnitLimit(TDataSet* outdoorUnit, int kind, int count, QString& limit, int key) {
  // Cleared first, so each early return below leaves an empty text.
  limit.clear();
  const char* column = OutdoorUnitLimitColumn(kind & 0xFF, count);
  if (!column || !outdoorUnit) return;
  TField* field = outdoorUnit->FindField(QString::fromLatin1(column));
  if (!field || field->IsNull()) return;
  limit = OutdoorUnitLimitOfText(kind & 0xFF, field->AsString(), count, key);
}
