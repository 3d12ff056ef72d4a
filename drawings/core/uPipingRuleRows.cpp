/*
 * Decides from a rule row's number, texts and line flags whether the row shows, and turns a stored
 * rule value into the text to display.
 */
#include "drawings/core/uPipingRuleRows.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"

bool RuleRowHiddenForLine(const TRuleRowInput& in) {
  return (in.Row == 1 && in.Bit2 && !in.Wmb) || (in.Row == 2 && in.Wmb);
}

bool RuleRowShownByValues(const TRuleRowInput& in) {
  if ((in.Max == "0" || in.Max.isEmpty()) && !(in.Row == 10 && in.UsesChBox)) return false;
  if (in.Current != "0" && !in.Current.isEmpty()) return true;
  if (in.Row == 16) return in.IndoorUnitItems == 2;
  if (in.Row == 17) return in.IndoorUnitItems == 3;
  if (in.Row == 18) return in.IndoorUnitItems == 4;
  return true;
}

bool RuleRowVisible(const TRuleRowInput& in, bool previous) {
  if (RuleRowHiddenForLine(in)) return false;
  // Only filled texts get past this line, so the empty-text tests of RuleRowShownByValues matter
  // to its direct callers. A row hidden for its line stays hidden whatever previous says.
  if (in.Current.isEmpty() || in.Max.isEmpty()) return previous;
  return RuleRowShownByValues(in);
}

QString RuleValueText(TDataSet* rules, const QString& column) {
  if (!rules || !rules->Active() || rules->IsEmpty()) return QString();
  TField* f = rules->FindField(column);
  if (!f || f->IsNull()) return QString();
  // The limits are texts stored with "."; the measured values are numbers.
  return f->DataType() == ftString || f->DataType() == ftMemo ? LocalizeNumberText(f->AsString()) : f->DisplayText();
}
