#pragma once

#include "app/uCommonRoutines.h"
#include "drawings/core/uDrawingZoom.h"
#include "drawings/core/uPipingRuleRows.h"
// The decisions of the piping drawing pages and popups, as plain functions over plain values:
// which popup rows and labels show, the creation option code of a new drawing, the piping
// limits written on save, zoom texts and fitting, the connector list and the shipped documents.

#include <QString>
#include <QStringList>

#include <optional>

// ---- popups ----
bool IsKvrtCode(const QString& technologyCode);

// The legend's client height: the last line ("Red Multikit = Main branch") shows for KVRT only.
int LegendClientHeight(bool kvrt);
int LegendFrameHeight(bool kvrt);
// The properties popup: 480 high with the oil note, 457 without.
int PropertiesClientHeight(bool oilToProvide);

// The calculation's flags the recommendations read.
struct TRecommendationInput {
  bool Kvrt = false, FirstMultikitRaised = false;
  bool PipeNotAvailable[4] = {false, false, false, false};  // 1", 1"1/2, 1"5/8, 3/4"
  bool MultikitsBeforeBranch = false, BranchCount = false, Restriction1 = false, Restriction2 = false;
  bool LengthsNotFilled = false, UnitsNotOnDrawing = false, ChargeAboveMaximum = false;
};
// The object names of the recommendation labels that show.
QStringList VisibleRecommendationLabels(const TRecommendationInput& in);
// The label names with their text keys, in the popup's order ("Label_NoPipingRecommendation" has none).
const QList<QPair<QString, QString>>& RecommendationLabelKeys();

// ---- drawing menu ----
enum class TCreationChoice { Automatic, MultiBranch, FromDrawing, None };
struct TCreationInput {
  TCreationChoice Choice = TCreationChoice::Automatic;
  int BranchItem = 0;         // rdgrpBranch's item
  int ModelDrawingId = 0;
  int NonHeatExchangerUnits = 0;
  bool OutdoorInList2 = false;
  bool UseHeaders = false;
  int TechnologyBit = 0;
};
// The creation option code handed to the next pages; empty when no option is chosen.
std::optional<int> CreationOptionCode(const TCreationInput& in);
// The main branches of the empty drawing made from rdgrpBranch's item (2, 2, 3).
int TemplateMainBranches(int branchItem);
// Whether the item's drawing stays within a product line of that many main branches
// (TC_MAX_NB_BRANCH; a negative count is none): a template with more junctions than the line
// allows would be refused as the page is left.
bool TemplateFitsLine(int branchItem, int lineMainBranches);

// The piping limits of a KVRT drawing, written on save.
struct TOutdoorLimits {
  QString Code, TechnologyCode;
  int Recommended = 0, Maximum = 0;  // OU_RECOMMENDED_NUMBER_OF_IU, OU_MAXIMUM_NUMBER_OF_IU
  double MaxLenOuToAll = 0;          // OU_MAX_LEN_FROM_OU_TO_ALL_IU
  double BalanceFirstMkLen = 0;      // OU_BAL_RULE_FIRST_MK_IU_LEN
  double MaxLenFirstMkToIu = 0;      // OU_MAX_LEN_BTW_FIRST_MKIT_N_IU
  double MkToIuLimit = 0;            // GetOutdoorUnitLimit kind 5 for the headers key
};
struct TPipingLimits {
  double FirstMkitIu = 0, Total = 0, MkitToIu = 0;
};
// Beyond the recommended number the total falls linearly from L at R to 300 at M; with R not
// below M (no slope) the end value 300 stands.
TPipingLimits ComputePipingLimits(const TOutdoorLimits& ou, int units);

// ---- zoom ----
// The typed zoom: "%" removed, an integer percent; empty when not a number.
std::optional<double> ParseZoomText(const QString& text);
// The fitted zoom of a cell drawing: the width zoom or the current one when the right edge is 0,
// never above 1 (the current zoom when the bottom edge is 0), clamped.
double FitCellZoom(double current, int availableWidth, int rightEdge, int bottomEdge);

// ---- press-fitted options and documents ----
// The connector items: for a German company in German only the first remains.
QStringList ConnectorItems(const QString& languageCode, const QString& countryCode, const QStringList& items);
// The shipped document prefix + language in the folder, else the English one; empty when neither exists.
QString FindShippedDocument(const QString& folder, const QString& prefix, const QString& languageCode);
