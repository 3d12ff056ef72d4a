#pragma once
// The program-wide tables of the drawing document: the item kinds (what may hang under
// what), the label kinds (the columns a cell's twelve labels show), the header menu captions;
// and the small mappings a load decides with: the creation option, the product-line series.
// Every load refills the translated tables in the current language.

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// DI_TYPE of DRAWING_ITEMS.
enum TItemKind : int {
  ikQMark = 0,  // placeholder waiting for an indoor unit
  ikPipe = 1,
  ikMultikit = 2,
  ikHeader = 3,
  ikChBox = 4,
  ikOutdoorUnit = 5,
  ikIndoorUnit = 6,
  ikNone = 7,
  ikCentralStation = 8,
  ikStopper = 9,
  ikVirtualIU = 10,
};
constexpr int ItemKindCount = 11;

// A set of item kinds, bit n for kind n. A set holds only kinds 0 to 15: any other DI_TYPE (a
// damaged row) is in no set.
using TItemKindSet = quint16;
constexpr TItemKindSet KindBit(int kind) {
  return kind < 0 || kind > 15 ? TItemKindSet(0) : static_cast<TItemKindSet>(1u << kind);
}

struct TItemKindRow {
  QString Caption;
  TItemKindSet AllowedParents = 0;
  TItemKindSet AllowedChildren = 0;
  int PipeConnections = 0;  // fixed; the load does not change it
};

struct TLabelKindRow {
  QString Column;  // empty for the extra label kept in DI_DATAS
  QString MenuCaption;
  QString Prefix;
  QString Suffix;
};
constexpr int LabelKindCount = 12;

// The label kinds a view of the drawing shows and writes back (drawing types 1 to 5); the
// DRAWING_ITEMS row is shared by every view of the drawing.
bool LabelShownInView(int drawingType, int labelIndex);

struct THeaderCaptions {
  QString OrientV, OrientH, SideVL, SideVR, SideHU, SideHD;
};

// Translated text of a key (empty when unknown); the default asks the manager.
using TTextSource = std::function<QString(const QString& key)>;
TTextSource ManagerTextSource();
// The translated text of a key, else the built-in English text.
QString DrawingText(const char* key, const char* fallback);
// "_MsgWarn_Loktube_Not_Supported".
QString LoktubeNotSupportedText();

const std::array<TItemKindRow, ItemKindCount>& ItemKinds();
const std::array<TLabelKindRow, LabelKindCount>& LabelKinds();
const THeaderCaptions& HeaderCaptions();
// Refills the three tables above in the language of the text source.
void RefillDrawingTables(const TTextSource& text);

// A child of kind child may hang under a parent of kind parent: each allows the other.
bool CanConnect(int parentKind, int childKind);
// The kinds that may hang under an item of the kind; none for a kind outside the table.
TItemKindSet AllowedChildrenOf(int kind);

// Pipe directions 1 north, 2 east, 3 south, 4 west: the opposite one, 0 for anything else.
int OppositeDirection(int direction);

// The creation option handed to a load: below 100 the layout mode itself (import source -1);
// 100 or more the copy layout (mode 4) of drawing option - 100.
struct TLayoutOption {
  int LayoutMode = -1;
  int ImportSource = -1;
};
TLayoutOption LayoutOptionOf(int option);

// Series of the grouping's product line and outdoor unit, all tests case-sensitive.
struct TSeriesFlags {
  bool KvlKdm = false, Kzb = false, OilSeries = false, Plqt1 = false, Plqts = false, PackagedModels = false;
  bool Xoj = false, Oxk = false, Wmb = false, WmbVrf = false, Kelda = false, KeldaVrf = false;
  bool OuList1 = false, OuList2 = false, Plov = false, Kvrt = false;
  bool operator==(const TSeriesFlags&) const = default;
};
// The KVRT technology codes.
bool IsKvrtCategory(const QString& category);
// packagedModels: the configured outdoor-unit models of the packaged line; list1 and list2
// answer the reference data's two outdoor-unit lists.
TSeriesFlags SeriesFlagsOf(const QString& category, const QString& outdoorUnitCode, const QStringList& packagedModels,
                           const std::function<bool(const QString&)>& list1,
                           const std::function<bool(const QString&)>& list2);

// Configuration data of the drawing document (values of the firm's catalogue).
struct TDrawingConfiguration {
  QStringList PackagedModelCodes;
  QString InfraredGatewayModel;
  QString WebCentralControlModel;
  QString GatewayFragment;
};
TDrawingConfiguration& DrawingConfiguration();
