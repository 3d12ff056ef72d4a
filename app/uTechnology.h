#pragma once
// The technologies of the catalogue: TECHNOLOGY_CATEGORY.TC_SELECTION holds one bit of this
// enumeration for each category. The table below is the one list of them, in the order the
// selection walks them; every other list (the condition bits, the packaged lines and their
// combination tables, the walking order) derives from it.

#include <array>

enum class TTechnology : int {
  None = 0,
  Tessaly = 1,
  Wmb = 2,
  Kelda = 4,
  Multi = 8,
  Qj = 16,
  Davrel = 32,
  Braventol = 64,
  KeldaVrf = 128,
  Korvalentis = 256,
  Braventols = 512,
  WmbVrf = 1024,
};

constexpr int BitOf(TTechnology technology) { return int(technology); }

struct TTechnologyInfo {
  TTechnology Technology;
  const char* Code;       // its TC_CODE; empty for the VRF ranges, which have several
  const char* ShortName;  // in the names of its components (IBQ_lkup_<ShortName>_TCS, ...)
  // Packaged lines select among fixed combinations of the catalogue: the filter of their
  // COMBINATION rows; null for the others.
  const char* CombinationFilter;
};

// In the selection's order.
inline constexpr TTechnologyInfo Technologies[] = {
    {TTechnology::Tessaly, "", "Tessaly", nullptr},
    {TTechnology::Wmb, "WMB", "Solvane", "TC_CODE = 'WMB'"},
    {TTechnology::WmbVrf, "WMB_VRF", "WMB_VRF", nullptr},
    {TTechnology::Kelda, "KELDA", "KELDA", "TC_CODE = 'KELDA'"},
    {TTechnology::KeldaVrf, "KELDA_VRF", "KELDA_VRF", nullptr},
    {TTechnology::Qj, "QJ", "QJ", "TC_CODE = 'QJ'"},
    {TTechnology::Davrel, "DAVREL", "DAVREL", "TC_CODE = 'DAVREL'"},
    {TTechnology::Braventol, "BRAVENTOL", "BRAVENTOL", "TC_CODE = 'BRAVENTOL'"},
    {TTechnology::Multi, "MULTI", "MULTI", "(TC_CODE = 'MULTI' OR TC_CODE = 'MONO')"},
    {TTechnology::Korvalentis, "KORVALENTIS", "KORVALENTIS", "TC_CODE = 'KORVALENTIS'"},
    {TTechnology::Braventols, "BRAVENTOLS", "BRAVENTOLS", "TC_CODE = 'BRAVENTOLS'"},
};

// The entry of a bit; null for a bit of no technology.
constexpr const TTechnologyInfo* TechnologyOfBit(int bit) {
  for (const TTechnologyInfo& t : Technologies)
    if (BitOf(t.Technology) == bit) return &t;
  return nullptr;
}
constexpr const TTechnologyInfo& InfoOf(TTechnology technology) { return *TechnologyOfBit(BitOf(technology)); }

// A packaged line: chosen among the catalogue's combinations.
constexpr bool IsPackagedBit(int bit) {
  const TTechnologyInfo* t = TechnologyOfBit(bit);
  return t && t->CombinationFilter;
}
// The VRF ranges of the packaged makers, with their own outdoor-unit maxima.
constexpr bool IsMakerVrfBit(int bit) { return bit == BitOf(TTechnology::KeldaVrf) || bit == BitOf(TTechnology::WmbVrf); }
// The lines of a technology carry a condition on their category in the selection's statements:
// every technology but the VRF ranges of the catalogue's own make.
constexpr bool HasLineCondition(int bit) { return TechnologyOfBit(bit) && bit != BitOf(TTechnology::Tessaly); }

// The bits of the technologies a test accepts, lowest first.
constexpr int CountTechnologyBits(bool (*accept)(int)) {
  int n = 0;
  for (const TTechnologyInfo& t : Technologies)
    if (accept(BitOf(t.Technology))) ++n;
  return n;
}
template <int N>
constexpr std::array<int, N> TechnologyBitsWhere(bool (*accept)(int)) {
  std::array<int, N> bits{};
  int n = 0;
  for (int bit = 1; bit <= BitOf(TTechnology::WmbVrf); bit <<= 1)
    if (TechnologyOfBit(bit) && accept(bit)) bits[n++] = bit;
  return bits;
}

static_assert(CountTechnologyBits([](int) { return true; }) == 11, "every technology is in the table once");
static_assert(CountTechnologyBits([](int bit) { return bit == BitOf(TTechnology::WmbVrf); }) == 1 &&
                  CountTechnologyBits([](int bit) { return bit == 3; }) == 0,
              "bits are single technologies");
