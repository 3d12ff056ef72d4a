/*
 * Keeps the drawing's lookup tables as function-local statics and answers the connection, label
 * and series questions that depend on them. The connection sets are built on first use and stay
 * fixed, while captions, label columns, prefixes and header texts are empty until
 * RefillDrawingTables has run. The refill writes through the accessors of the anonymous namespace;
 * the public accessors hand out const references to the same objects, so a reference kept by a
 * caller shows the new language after the next refill. No lock guards the tables, so a refill must
 * not overlap a reader on another thread.
 */
#include "drawings/core/uDrawingTables.h"

#include <QStringList>

#include "app/uManager.h"
#include "app/uTextOr.h"

namespace {
constexpr int LabelCountForViews = LabelKindCount;

// Each row gives caption, allowed parents, allowed children and pipe connections. A link is stated
// twice, in the child's parents and in the parent's children, and CanConnect needs both, so change
// the two rows together.
std::array<TItemKindRow, ItemKindCount>& itemKinds() {
  static std::array<TItemKindRow, ItemKindCount> rows = [] {
    auto set = [](std::initializer_list<int> kinds) {
      TItemKindSet s = 0;
      for (int k : kinds) s |= KindBit(k);
      return s;
    };
    const TItemKindSet underTree = set({1, 2, 3, 4, 5});
    std::array<TItemKindRow, ItemKindCount> r;
    r[0] = {{}, underTree, 0, 1};
    r[1] = {{}, underTree, set({0, 1, 2, 3, 4, 6, 9, 10}), 2};
    // A multikit may not hang under a header: 3 is absent from its parents here, and 2 is absent
    // from the header's children in the next row. Row 4 likewise bars a box under a box on both
    // sides.
    r[2] = {{}, set({1, 2, 4, 5}), set({0, 1, 2, 3, 4, 6, 9, 10}), 3};
    r[3] = {{}, underTree, set({0, 1, 3, 4, 6, 9, 10}), 2};
    r[4] = {{}, set({1, 2, 3, 5}), set({0, 1, 2, 3, 6, 9, 10}), 2};
    // No parents, so an outdoor unit can only be the root of a tree.
    r[5] = {{}, 0, set({0, 1, 2, 3, 4, 6, 9, 10}), 1};
    r[6] = {{}, underTree, 0, 1};
    // Kinds 7 and 8 have both sets empty and so can't be linked to anything.
    r[7] = {{}, 0, 0, 0};
    r[8] = {{}, 0, 0, 0};
    r[9] = {{}, underTree, 0, 1};
    r[10] = {{}, underTree, 0, 1};
    return r;
  }();
  return rows;
}

std::array<TLabelKindRow, LabelKindCount>& labelKinds() {
  static std::array<TLabelKindRow, LabelKindCount> rows;
  return rows;
}

THeaderCaptions& headerCaptions() {
  static THeaderCaptions captions;
  return captions;
}
}  // namespace

// Manager is looked up at each call, not when the source is made, so a source created before the
// manager exists starts to work once it does. Until then each text is empty.
TTextSource ManagerTextSource() {
  return [](const QString& key) { return Manager ? Manager->GetText(key) : QString(); };
}

QString DrawingText(const char* key, const char* fallback) { return TextOr(key, fallback); }

QString LoktubeNotSupportedText() {
  return DrawingText("_MsgWarn_Loktube_Not_Supported",
                     "Currently, the automatic choice Headers 8 outputs is not included in this version of "
                     "Quarvelon.\nYou can however send your piping to make you study manually.");
}

const std::array<TItemKindRow, ItemKindCount>& ItemKinds() { return itemKinds(); }
const std::array<TLabelKindRow, LabelKindCount>& LabelKinds() { return labelKinds(); }
const THeaderCaptions& HeaderCaptions() { return headerCaptions(); }

void RefillDrawingTables(const TTextSource& text) {
  auto t = [&](const char* key) { return text(QString::fromLatin1(key)).trimmed(); };
  // Indexed by TItemKind, so the order must follow the enum. The null entry at 8 leaves that kind
  // without a caption.
  static const char* const itemCaptions[ItemKindCount] = {"_ItemQMark", "_ItemPipe", "_ItemMultiKit", "_ItemHeader",
                                                          "_ItemChBox", "_ItemOU",   "_ItemIU",       "_ItemNone",
                                                          nullptr,      "_ItemStopper", "_Item_Virtual_IU"};
  // Only the caption is assigned; replacing the whole row would wipe the connection sets, which
  // are built just once.
  for (int k = 0; k < ItemKindCount; ++k) itemKinds()[k].Caption = itemCaptions[k] ? t(itemCaptions[k]) : QString();

  struct Spec {
    const char* column;
    const char* menu;
    const char* prefix;
    const char* suffix;
    bool blankBefore, blankAfter;
  };
  // The position here is the label index, which is also the column index in LabelShownInView;
  // reorder both together. A null prefix or suffix key gives an empty text.
  static const Spec specs[LabelKindCount] = {
      {"DI_REFERENCE", "_MnuLibRef", "_PrefLibRef", "_SuffLibRef", false, false},
      {"DI_DESCRIPTION", "_MnuLibDesc", "_PrefLibDesc", "_SuffLibDesc", false, false},
      {"DI_PIPING_LENGTH", "_MnuLibPipeL", "_PrefLibPipeL", "_SuffLibPipeL", false, false},
      {"DI_PIPING_HEIGHT", "_MnuLibPipeH", "_PrefLibPipeH", "_SuffLibPipeH", true, false},
      {"DI_LIQUID_PIPE_SIZE", "_MnuLibLPipeS", "_PrefLibLPipeS", "_SuffLibLPipeS", true, true},
      {"DI_LP_GAZ_PIPE_SIZE", "_MnuLibLPGPipeS", "_PrefLibLPGPipeS", "_SuffLibLPGPipeS", false, false},
      {"DI_HP_GAZ_PIPE_SIZE", "_MnuLibHPGPipeS", "_PrefLibHPGPipeS", "_SuffLibHPGPipeS", true, true},
      {"DI_E_ADDRESS_1", "_MnuLibEA1", "_PrefLibEA1", "_SuffLibEA1", false, false},
      {"DI_E_ADDRESS_2", "_MnuLibEA2", "_PrefLibEA2", "_SuffLibEA2", false, false},
      {"", "_MnuLibIULabs", "_PrefLibIULabs", "_SuffLibIULabs", false, false},
      {"DI_COMMENT", "_MnuLibComment", nullptr, nullptr, false, false},
      {"DI_INFO", "_MnuLibInfo", nullptr, nullptr, false, false},
  };
  for (int i = 0; i < LabelKindCount; ++i) {
    const Spec& s = specs[i];
    TLabelKindRow& row = labelKinds()[i];
    row.Column = QString::fromLatin1(s.column);
    row.MenuCaption = t(s.menu);
    row.Prefix = s.prefix ? t(s.prefix) : QString();
    // Blanks are added after the lookup because t() trims the translation, which would strip them.
    // With both flags set, "L" becomes " L ".
    if (s.blankBefore) row.Prefix.prepend(QLatin1Char(' '));
    if (s.blankAfter) row.Prefix.append(QLatin1Char(' '));
    row.Suffix = s.suffix ? t(s.suffix) : QString();
  }

  THeaderCaptions& h = headerCaptions();
  h.OrientV = t("_LibHeaderOrientV");
  h.OrientH = t("_LibHeaderOrientH");
  h.SideVL = t("_LibHeaderOutputSideVL");
  h.SideVR = t("_LibHeaderOutputSideVR");
  h.SideHU = t("_LibHeaderOutputSideHU");
  h.SideHD = t("_LibHeaderOutputSideHD");
}

bool LabelShownInView(int drawingType, int labelIndex) {
  // Rows are drawing type minus 1, columns the label index: label 7 is shown for type 3
  // (shown[2][7] is 1) but not for type 1.
  static const bool shown[5][LabelCountForViews] = {
      {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1},  // piping
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // power supply
      {1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0},  // regulation
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // control bus
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},  // commissioning
  };
  if (drawingType < 1 || drawingType > 5 || labelIndex < 0 || labelIndex >= LabelKindCount) return false;
  return shown[drawingType - 1][labelIndex];
}

TItemKindSet AllowedChildrenOf(int kind) {
  return kind < 0 || kind >= ItemKindCount ? TItemKindSet(0) : ItemKinds()[kind].AllowedChildren;
}

// Example: a header under a multikit passes both tests, while a multikit under a header fails. The
// range check must come first, as both kinds index the table.
bool CanConnect(int parentKind, int childKind) {
  if (parentKind < 0 || parentKind >= ItemKindCount || childKind < 0 || childKind >= ItemKindCount) return false;
  return (ItemKinds()[childKind].AllowedParents & KindBit(parentKind)) &&
         (ItemKinds()[parentKind].AllowedChildren & KindBit(childKind));
}

int OppositeDirection(int direction) {
  switch (direction) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 1;
    case 4: return 2;
    default: return 0;
  }
}

// Examples: 3 gives {3, -1}, and 142 gives {4, 42}, a copy of drawing 42.
TLayoutOption LayoutOptionOf(int option) {
  if (option < 100) return {option, -1};
  return {4, option - 100};
}

bool IsKvrtCategory(const QString& category) {
  static const QStringList codes = {QStringLiteral("VRF2PKVRT"), QStringLiteral("VRF3PKVRT"),
                                    QStringLiteral("VRF2PKVRTH"), QStringLiteral("VRF3PKVRTH")};
  return codes.contains(category);
}

// The category is compared whole, whereas the unit code is searched for fragments anywhere in it.
// The tests are independent, so several flags can be set at once.
TSeriesFlags SeriesFlagsOf(const QString& category, const QString& code, const QStringList& packagedModels,
                           const std::function<bool(const QString&)>& list1,
                           const std::function<bool(const QString&)>& list2) {
  TSeriesFlags f;
  f.KvlKdm = category == QLatin1String("VRF2PKVL") || category == QLatin1String("VRF3PKDM");
  f.Kzb = category == QLatin1String("VRF2PKZB");
  f.OilSeries = code.contains(QLatin1String("KPWA")) || code.contains(QLatin1String("KVLY"));
  f.Plqt1 = code.contains(QLatin1String("PLQT1"));
  f.Plqts = code.contains(QLatin1String("PLQTS"));
  // Every string contains the empty string, so an empty configured model must be skipped or it
  // would flag every unit.
  for (const QString& m : packagedModels)
    if (!m.isEmpty() && code.contains(m)) f.PackagedModels = true;
  f.Xoj = category == QLatin1String("XOJ");
  f.Oxk = category == QLatin1String("OXK");
  f.Wmb = category == QLatin1String("WMB");
  f.WmbVrf = category == QLatin1String("WMB_VRF");
  f.Kelda = category == QLatin1String("KELDA");
  f.KeldaVrf = category == QLatin1String("KELDA_VRF");
  // Calling an empty std::function throws, so a list that wasn't supplied leaves its flag false.
  f.OuList1 = list1 && list1(code);
  f.OuList2 = list2 && list2(code);
  f.Plov = code.contains(QLatin1String("PLOV"));
  f.Kvrt = IsKvrtCategory(category);
  return f;
}

// One shared, modifiable object: a change made through the reference is seen by all later callers.
TDrawingConfiguration& DrawingConfiguration() {
  static TDrawingConfiguration config{
      {QStringLiteral("RVO-25VUNZB1"), QStringLiteral("RVO-35VUNZB1"), QStringLiteral("RVO-50VUNZC7")},
      QStringLiteral("QRN-G1"), QStringLiteral("NORVA-W9"), QStringLiteral("GAVIT")};
  return config;
}
