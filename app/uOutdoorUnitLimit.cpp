#include "app/uOutdoorUnitLimit.h"

#include <QStringList>

#include "platform/data/TDataSet.h"

QString OutdoorUnitLimitForCount(const QString& stored, int count) {
  QString result = stored;
  if (!stored.contains(u'/')) return result;
  for (const QString& item : stored.split(u'/')) {
    const qsizetype colon = item.indexOf(u':');
    if (colon < 0) continue;
    bool ok = false;
    int number = item.left(colon).trimmed().toInt(&ok);
    if (!ok) number = 0;
    if (number > count) break;
    result = item.mid(colon + 1);
  }
  return result;
}

void GetOutdoorUnitLimit(TDataSet* outdoorUnit, int kind, int count, QString& limit, int /*key*/) {
  limit.clear();
  const char* column = nullptr;
  switch (kind) {
    case 1: column = "OU_MAX_LEN_BTW_OU_AND_FAR_IU"; break;
    case 2: column = "OU_MAX_LEN_FROM_OU_TO_ALL_IU"; break;
    case 4: column = "OU_MAX_HEIGHT_BTW_OU_AND_IU"; break;
    default: return;
  }
  if (!outdoorUnit) return;
  TField* field = outdoorUnit->FindField(QString::fromLatin1(column));
  if (!field) return;
  limit = OutdoorUnitLimitForCount(field->AsString(), count);
}
