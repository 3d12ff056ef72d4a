/*
 * Supplies the texts of the engine's failures and reads them back when one is caught. A text is
 * fetched by key while the exception is being constructed, so a later language change does not
 * alter it. ForBranches also passes its text through FormatIndexed to put the counts in.
 */
#include "selection/uSelection_Exceptions.h"

#include "app/uManager.h"
#include "platform/data/DB.h"

QString SelectionText(const QString& key) { return Manager ? Manager->GetText(key) : QString(); }

QString ExceptionMessage(const std::exception& e) {
  if (auto* own = dynamic_cast<const ESelectionException*>(&e)) return own->Message();
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromUtf8(e.what());
}

// With arguments {3, 8}, "%1:d of %0:d" gives "8 of 3" and "%d/%d" gives "3/8". An explicit index
// also moves the running position, so "%0:d %d" gives "3 8". An index past the list prints
// nothing.
QString FormatIndexed(const QString& format, const QList<int>& args) {
  QString out;
  int next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c != u'%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    if (format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    int index = -1;
    qsizetype digits = j;
    while (digits < format.size() && format[digits].isDigit()) ++digits;
    if (digits > j && digits < format.size() && format[digits] == u':') {
      index = format.mid(j, digits - j).toInt();
      j = digits + 1;
    }
    if (j < format.size() && format[j] == u'd') {
      if (index < 0) index = next;
      next = index + 1;
      out += index < args.size() ? QString::number(args[index]) : QString();
      i = j;
    } else {
      out += c;  // not a directive of ours: kept as written
    }
  }
  return out;
}

EFirstLineEmpty::EFirstLineEmpty() : ESelectionException(SelectionText(QStringLiteral("_MsgErr0003"))) {}

EALL_HEAT_EXCHANGER::EALL_HEAT_EXCHANGER()
    : ESelectionException(SelectionText(QStringLiteral("_MsgErr_Only_Heat_Exchanger")) + QLatin1String(kCrLf) +
                          SelectionText(QStringLiteral("_MsgErr_Must_Have_Other_Type"))) {}

// A result other than 2 gets the text for 1.
EIU_CHGroup_Distribution EIU_CHGroup_Distribution::ForBranches(int result, int multiGroupCount, int maxBranches) {
  const QString key = result == 2 ? QStringLiteral("_MsgErr_Max_CHGroup_2") : QStringLiteral("_MsgErr_Max_CHGroup_1");
  return EIU_CHGroup_Distribution(FormatIndexed(SelectionText(key), {multiGroupCount, maxBranches}));
}
