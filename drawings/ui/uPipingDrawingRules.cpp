/*
 * Answers the piping pages' questions from plain values: which labels show, how high popups are,
 * which option code or limit applies. The functions keep no state beyond constant tables, and only
 * the search for a shipped document looks outside its arguments, at the file system. The
 * recommendation table sets the order that the visibility flags must follow, and the template
 * check builds on the branch count of the template.
 */
#include "drawings/ui/uPipingDrawingRules.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "Comp/AA_Tolerance.h"

// The whole code must match, in the same case; a longer code that merely contains one of these
// does not count.
bool IsKvrtCode(const QString& code) {
  static const QStringList codes = {"VRF2PKVRT", "VRF3PKVRT", "VRF2PKVRTH", "VRF3PKVRTH"};
  return codes.contains(code);
}

// KVRT adds the same 25 to client and frame height (232 - 207 and 178 - 153), so the two functions
// must change together.
int LegendClientHeight(bool kvrt) { return kvrt ? 232 : 207; }
int LegendFrameHeight(bool kvrt) { return kvrt ? 178 : 153; }
int PropertiesClientHeight(bool oil) { return oil ? 480 : 457; }

const QList<QPair<QString, QString>>& RecommendationLabelKeys() {
  static const QList<QPair<QString, QString>> keys = {
      {"Label_NoPipingRecommendation", ""},
      {"Label_IU_Exceeded", "_MsgWarn_IU_Exceeded"},
      {"Label_IU_Not_Exceeded", "_MsgWarn_IU_Not_Exceeded"},
      {"Label_AvailablePiping_OneInch", "_MsgInfo_AvailablePiping_OneInch"},
      {"Label_AvailablePiping_OneInchHalf", "_MsgInfo_AvailablePiping_OneInchHalf"},
      {"Label_AvailablePiping_OneInchFiveEight", "_MsgInfo_AvailablePiping_OneInchFiveEight"},
      {"Label_AvailablePiping_ThreeQuartersInch", "_MsgInfo_AvailablePiping_ThreeQuartersInch"},
      {"Label_Warning_Nb_MK_Before_Branch", "_MsgWarn_Limit_Nb_MK_Before_Branch"},
      {"Label_Warning_Nb_Branch", "_MsgWarn_Limit_Nb_Branch"},
      {"Label_Warning_Branch_Restriction", "_MsgWarn_Branch_Restriction"},
      {"Label_Warning_Branch_Restriction2", "_MsgWarn_Branch_Restriction2"},
      {"Label_NoLength", "_MsgWarn_NoLength"},
      {"Label_IU_Not_On_Drawing", "_MsgWarn_IU_Not_On_Drawing"},
      {"Label_Warning_Additional_Refrigerant", "_MsgWarn_Additional_Refrigerant"},
  };
  return keys;
}

QStringList VisibleRecommendationLabels(const TRecommendationInput& in) {
  // The "no recommendation" label depends only on missing pipes and KVRT; the other warnings can
  // show beside it.
  const bool anyPipe = in.PipeNotAvailable[0] || in.PipeNotAvailable[1] || in.PipeNotAvailable[2] ||
                       in.PipeNotAvailable[3];
  // One flag for each entry of RecommendationLabelKeys, in the same order. The loop below runs
  // over the keys, so a key added without its flag would read past the end of this array.
  const bool shown[] = {!anyPipe && !in.Kvrt,
                        in.Kvrt && !in.FirstMultikitRaised,
                        in.Kvrt && in.FirstMultikitRaised,
                        in.PipeNotAvailable[0],
                        in.PipeNotAvailable[1],
                        in.PipeNotAvailable[2],
                        in.PipeNotAvailable[3],
                        in.MultikitsBeforeBranch,
                        in.BranchCount,
                        in.Restriction1,
                        in.Restriction2,
                        in.LengthsNotFilled,
                        in.UnitsNotOnDrawing,
                        in.ChargeAboveMaximum};
  QStringList names;
  const auto& keys = RecommendationLabelKeys();
  for (int i = 0; i < keys.size(); ++i)
    if (shown[i]) names << keys[i].first;
  return names;
}

std::optional<int> CreationOptionCode(const TCreationInput& in) {
  switch (in.Choice) {
    case TCreationChoice::Automatic: {
      // The value is compared whole, so a combination such as 128 + 2 = 130 does not match.
      const bool headerBit = in.TechnologyBit == 128 || in.TechnologyBit == 1024 || in.TechnologyBit == 2;
      // The conditional covers the whole test: 1 needs exactly four units and one of the two
      // reasons in the brackets, everything else gives 0.
      return in.NonHeatExchangerUnits == 4 && (in.OutdoorInList2 || (in.UseHeaders && headerBit)) ? 1 : 0;
    }
    case TCreationChoice::MultiBranch:
      return in.BranchItem + 1;
    case TCreationChoice::FromDrawing:
      // The offset keeps model drawings apart from the small codes: drawing 25 gives 125, while
      // branch item 2 gives 3.
      return 100 + in.ModelDrawingId;
    case TCreationChoice::None:
      break;
  }
  return std::nullopt;
}

int TemplateMainBranches(int branchItem) { return branchItem == 2 ? 3 : 2; }

// Every template needs at least two main branches, so a line with a negative, zero or single count
// fits none.
bool TemplateFitsLine(int branchItem, int lineMainBranches) {
  return TemplateMainBranches(branchItem) <= std::max(0, lineMainBranches);
}

TPipingLimits ComputePipingLimits(const TOutdoorLimits& ou, int units) {
  TPipingLimits r;
  // Exactly the recommended number still gets the unit's own limits; the reduced ones start one
  // unit later.
  if (ou.Recommended < units) {
    r.FirstMkitIu = ou.BalanceFirstMkLen;
    const bool plainKvrt = (ou.TechnologyCode == "VRF2PKVRT" || ou.TechnologyCode == "VRF3PKVRT") &&
                           !ou.Code.contains("KVRT1E") && !ou.Code.contains("KVL3E");
    // The second test also keeps the division below from a zero divisor when both numbers are
    // equal.
    if (plainKvrt || ou.Recommended >= ou.Maximum) {
      r.Total = 300;
    } else {
      // With 1000 at 50 units and 300 at 64, the slope is 700 / -14 = -50, so 57 units give 3500 -
      // 2850 = 650. Past the maximum the result is held at 300.
      const double slope = (ou.MaxLenOuToAll - 300) / double(ou.Recommended - ou.Maximum);
      // The interpolated length lands a hair under a whole metre it reaches on paper.
      r.Total = std::max(300.0, tol::Truncated(slope * units + (300 - slope * ou.Maximum)));
    }
    r.MkitToIu = 30;
  } else {
    r.FirstMkitIu = ou.MaxLenFirstMkToIu;
    r.Total = ou.MaxLenOuToAll;
    r.MkitToIu = ou.MkToIuLimit;
  }
  return r;
}

// "75 %" gives 0.75; "12.5%" gives no value, because only whole percents are read.
std::optional<double> ParseZoomText(const QString& text) {
  QString t = text;
  t.remove('%');
  bool ok = false;
  const int v = t.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v / 100.0;
}

double FitCellZoom(double current, int availableWidth, int rightEdge, int bottomEdge) {
  const double width = rightEdge == 0 ? current : double(availableWidth) / rightEdge;
  // The height never enlarges: 800 over a right edge of 400 would be 2.0 but is cut to 1.0, while
  // an edge of 1000 gives 0.8.
  const double height = bottomEdge == 0 ? current : 1.0;
  return ClampZoom(std::min(width, height));
}

QStringList ConnectorItems(const QString& language, const QString& country, const QStringList& items) {
  if (language == "DE" && items.size() > 1 && country == "Germany") return {items.first()};
  return items;
}

QString FindShippedDocument(const QString& folder, const QString& prefix, const QString& language) {
  // Folder, prefix and language are joined as they stand, so the folder must bring its own
  // separator.
  QString name = ForcePdfExtension(folder + prefix + language);
  if (QFileInfo::exists(name)) return name;
  name = ForcePdfExtension(folder + prefix + "EN");
  return QFileInfo::exists(name) ? name : QString();
}
