/*
 * Splits a list of indoor-unit lines into groupings in one forward pass and notes reasons for the
 * closes. AutoGroupLines compares the grouping being built with the line that follows and closes
 * before that line when category, boxes, units, horse power or key call for it. ReadAutoGroupLines
 * produces its input from a table and AutoGroupLimitsOf its limits. GroupingRefusal tests a ready
 * list of categories against the same unit limit, and MakeUniqueGroupName finds a free name for a
 * grouping.
 */
#include "selection/uAutoGrouping.h"

#include <QtMath>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSet.h"
#include "selection/uSelection_Exceptions.h"

namespace {

const QString kNewLine = QStringLiteral("\r\n");
const QString kIndent = QStringLiteral("   ");

// The outdoor units of this category take a unit of 8 or 10 horse power only alone.
bool isEightOrTen(double hp) { return tol::Equal(hp, 8) || tol::Equal(hp, 10); }

// Lines with equal keys may share a grouping. Lines whose room, floor or orientation is empty
// share the empty key and so stay together.
QString keyOf(const TAutoGroupLine& line, TAutoGroupMode mode) {
  switch (mode) {
    case TAutoGroupMode::Room: return line.RoomId.toString();
    case TAutoGroupMode::Floor: return line.Floor;
    case TAutoGroupMode::Orientation: return line.Orientation;
    case TAutoGroupMode::All: break;
  }
  return QString();
}

}  // namespace

TAutoGroupResult AutoGroupLines(const std::vector<TAutoGroupLine>& lines, TAutoGroupMode mode,
                                const TAutoGroupLimits& limits, bool eraseGroups, const TCreateGroupFunc& createGroup,
                                const TTextFunc& text) {
  TAutoGroupResult result;
  if (lines.empty()) return result;
  const bool byKey = mode != TAutoGroupMode::All;
  const TAutoGroupLine& first = lines.front();
  QString key = keyOf(first, mode);
  QString category = first.Category;
  int chBoxGroup = first.ChBoxGroup;
  int boxCount = 0;
  QStringList taken;
  int count = 0;
  // The sum runs one line ahead: it starts with the first line, and each round adds the next line
  // before the limit is tested.
  double sum = first.HorsePower;
  bool firstEightOrTen = isEightOrTen(first.HorsePower);
  QString& detail = result.Detail;
  // The lines taken from `from` on that belong with it: its change-over-box group, else itself.
  auto takenRun = [&](size_t from) {
    int taken = 0;
    for (size_t j = from; j < lines.size(); ++j) {
      const TAutoGroupLine& l = lines[j];
      if (j > from && (l.ChBoxGroup == 0 || l.ChBoxGroup != lines[from].ChBoxGroup)) break;
      // Must stay the same test as the one that fills taken below, or the look-ahead would count
      // other lines than those really taken.
      if ((l.GroupId == 0 || eraseGroups) && l.LineId != 0) ++taken;
    }
    return taken;
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const TAutoGroupLine& line = lines[i];
    // Only lines taken here raise count; horse power and box changes are followed for the skipped
    // lines as well.
    if ((line.GroupId == 0 || eraseGroups) && line.LineId != 0) {
      taken << QString::number(line.LineId);
      ++count;
      if (eraseGroups && line.GroupId != 0) result.Invalidated = true;
    }
    const bool atEnd = i + 1 == lines.size();
    // At the end next is the current line itself, so no change of category or box group is seen
    // and atEnd does the closing.
    const TAutoGroupLine& next = atEnd ? lines.back() : lines[i + 1];

    const bool categoryChanged = next.Category != category;
    if (categoryChanged) category = next.Category;
    // True when a cut before next leaves its box group whole: next has no group, or starts another
    // one.
    const bool boundary = next.ChBoxGroup == 0 || next.ChBoxGroup != chBoxGroup;
    bool boxLimit = false;
    if (next.ChBoxGroup != 0 && next.ChBoxGroup != chBoxGroup) {
      // Counts moves into another box group, not the group the first line is in. With a limit of
      // 2, lines in box groups 1, 2 and 3 reach 2 on the move to 3, and the grouping closes
      // holding 1 and 2.
      ++boxCount;
      boxLimit = boxCount >= limits.ChBoxes;
    }
    if (boundary) chBoxGroup = next.ChBoxGroup;
    // A change-over-box group is never split: the grouping closes before one that would carry
    // it past the limit, so that no grouping is made that the limit refuses.
    const bool unitLimit = count >= limits.Units || (boundary && !atEnd && count + takenRun(i + 1) > limits.Units);
    if (!atEnd) sum += next.HorsePower;
    // With a limit of 14.4 and lines of 5 each, the sum is 15 once the third line is looked at, so
    // the grouping closes with two.
    const bool hpLimit = limits.HorsePower > 0 && tol::Reaches(sum, limits.HorsePower);
    // category is already that of next here. A line of 8 or 10 closes the grouping before it, and
    // firstEightOrTen closes the one it starts right after it.
    const bool keldaRule =
        category == QLatin1String("KELDA_VRF") && (firstEightOrTen || isEightOrTen(next.HorsePower));
    const bool keyChanged = byKey && keyOf(next, mode) != key;

    // The unit limit and a changed key wait for a boundary between box groups; category, horse
    // power and the 8 or 10 rule do not.
    const bool close = categoryChanged || boxLimit || (unitLimit && boundary) || (keyChanged && boundary) ||
                       hpLimit || keldaRule || atEnd;
    if (!close) continue;

    boxCount = 0;
    count = 0;
    // next opens the new grouping, so its horse power, already added to the old sum, is where the
    // new sum begins.
    sum = next.HorsePower;
    firstEightOrTen = isEightOrTen(next.HorsePower);
    // A stretch in which no line was taken creates no grouping and no text, but the counters and
    // the key still restart.
    if (!taken.isEmpty()) {
      const QString name = createGroup ? createGroup(taken) : QString();
      result.Groups.push_back(taken);
      taken.clear();
      // The heading is left out for a close at the end of the list or by the 8 or 10 rule as long
      // as nothing has been written before.
      if ((!atEnd && !keldaRule) || !detail.isEmpty())
        detail += text("_Text_Grouping_Detail_End_Of") + QLatin1Char(' ') + name + QStringLiteral(" : ") + kNewLine;
      if (categoryChanged)
        detail += kIndent + text("_Text_Grouping_Detail_New_Technology") + QStringLiteral(" : ") + next.CategoryName +
                  kNewLine;
      if (boxLimit)
        detail += kIndent + text("_Text_Grouping_Detail_Number_CHBOX_Reach") + QLatin1Char(' ') +
                  QString::number(limits.ChBoxes) + kNewLine;
      if (unitLimit && boundary)
        detail += kIndent + text("_Text_Grouping_Detail_Number_IU_Reach") + QLatin1Char(' ') +
                  QString::number(limits.Units) + kNewLine;
      if (hpLimit)
        detail += kIndent + text("_Text_Grouping_Detail_HP_Reach") + QLatin1Char(' ') + FloatToStr(limits.HorsePower) +
                  kNewLine;
      if (keyChanged && boundary) {
        if (mode == TAutoGroupMode::Room)
          detail += kIndent + text("_Text_Grouping_Detail_New_Room") + QStringLiteral(" : ") + next.RoomName + kNewLine;
        else if (mode == TAutoGroupMode::Floor)
          detail += kIndent + text("_Text_Grouping_Detail_New_Floor") + QStringLiteral(" : ") + next.Floor + kNewLine;
        else
          detail += kIndent + text("_Text_Grouping_Detail_New_Orientation") + QStringLiteral(" : ") + next.Orientation +
                    kNewLine;
      }
      if (atEnd && !detail.isEmpty()) detail += kIndent + text("_Text_Grouping_Detail_End_of_File") + kNewLine;
    }
    // Reached only on a close, so key stays that of the grouping's first line. A room change
    // inside a box group is thus still seen at the next boundary, and the grouping closes there.
    key = keyOf(next, mode);
  }
  return result;
}

std::vector<TAutoGroupLine> ReadAutoGroupLines(TDataSet* lines) {
  std::vector<TAutoGroupLine> result;
  if (!lines || !lines->Active()) return result;
  // Locals are destroyed in reverse order, so the position is given back before the disabler ends;
  // keep the two in this order.
  const TControlsDisabler disabler(lines);
  const TBookmarkKeeper position(lines);
  auto text = [lines](const char* name) {
    // A table without one of these fields gives empty texts. Without the category field, for
    // instance, no line ever differs in category.
    TField* f = lines->FindField(QLatin1String(name));
    return f ? f->AsString() : QString();
  };
  for (lines->First(); !lines->Eof(); lines->Next()) {
    TAutoGroupLine l;
    l.LineId = lines->FieldByName(QStringLiteral("IS_ID"))->AsInteger();
    l.GroupId = lines->FieldByName(QStringLiteral("GR_ID"))->AsInteger();
    l.Category = text("IS_TECHNOLOGY_CATEGORY");
    l.CategoryName = text("lkup_Range_Reference");
    l.ChBoxGroup = lines->FieldByName(QStringLiteral("IS_CHBOX_GROUP"))->AsInteger();
    l.HorsePower = lines->FieldByName(QStringLiteral("iu_selected_horse_power"))->AsFloat();
    l.RoomId = lines->FieldByName(QStringLiteral("RO_ID"))->Value();
    l.RoomName = text("RO_SHORT_NAME");
    l.Floor = text("RO_FLOOR");
    l.Orientation = text("lkup_Orientation");
    result.push_back(l);
  }
  return result;
}

QString MakeUniqueGroupName(const QString& wish, const QStringList& namesInUse, const TTextFunc& text) {
  QString name = wish;
  // The loop is skipped for a wish that is free. If "North" and "Grouping 1" are in use, the wish
  // "North" becomes "Grouping 2". Names differing only in case count as different.
  for (int n = 1; name.isEmpty() || namesInUse.contains(name); ++n)
    name = text("_Text_Grouping") + QLatin1Char(' ') + QString::number(n);
  return name;
}

bool AutoGroupLimitsOf(int technologyBit, TAutoGroupLimits& limits) {
  // Set before the bit is known, so ChBoxes changes even when the answer is false; the other two
  // limits are then left as they were.
  limits.ChBoxes = Manager ? Manager->MaxChBoxes : 64;
  if (technologyBit == BitOf(TTechnology::Tessaly)) {
    limits.Units = Manager ? Manager->MaxIndoorUnits : 64;
    limits.HorsePower = Manager ? Manager->MaxOutdoorHorsePower : 70.2;
  } else if (technologyBit == BitOf(TTechnology::KeldaVrf)) {
    limits.Units = 8;
    limits.HorsePower = 14.4;
  } else if (technologyBit == BitOf(TTechnology::WmbVrf)) {
    limits.Units = 6;
    limits.HorsePower = 13.1;
  } else {
    return false;
  }
  return true;
}

QString GroupingRefusal(const QStringList& lineCategories, const char* tooManyKey) {
  if (lineCategories.isEmpty() || !DataModule_Reference) return QString();
  TAutoGroupLimits limits;
  bool vrf = false;
  // The first VRF category found supplies the limits. One such line is enough for the checks
  // below, so a mix with another product line is refused too.
  for (const QString& category : lineCategories)
    if (AutoGroupLimitsOf(DataModule_Reference->GetTechnologyBit(category), limits)) {
      vrf = true;
      break;
    }
  if (!vrf) return QString();
  auto said = [](const char* key, const char* english) {
    const QString text = SelectionText(QLatin1String(key));
    return text.isEmpty() ? QLatin1String(english) : text;
  };
  // Comes before the count: once all categories are equal, the limits found above hold for every
  // line.
  for (const QString& category : lineCategories)
    if (category != lineCategories.front())
      return said("_MsgErr_Grouping_Two_Categories", "The indoor units of a grouping must all be of one range.");
  // A list of exactly limits.Units lines passes, as AutoGroupLines also fills a grouping up to
  // that number.
  if (lineCategories.size() > limits.Units) return said(tooManyKey, "Too many Indoor Units selected.");
  return QString();
}
