/*
 * Keeps the catalogue's controller rules in function-local static tables, built on first use and
 * never changed afterwards, so the references and row pointers handed out stay valid until the
 * program ends. A lookup runs in two steps: FindControllerRule picks the row for a unit type and
 * code, and RuleOffers judges a controller against that row. The rest are plain lookups by
 * language, technology bit or family. Codes are compared case-sensitively.
 */
#include "controls/core/uControlModelRules.h"

#include "app/uTechnology.h"

const std::vector<TControllerRule>& ControllerRules() {
  static const QString wb = QStringLiteral("QRN-WB");
  // Row order matters where a type has several rows: the narrower ones stand before the row
  // without fragments, which fits any code. A VUZ code containing ZC9 stops at TLK-11; moved below
  // the open VUZ row, its rule would never be reached.
  static const std::vector<TControllerRule> rules = {
      {"VUO", {}, false, "QRN-WA", {"QRN-WA"}, {}},
      {"VUM1", {}, false, "TLK-14", {"TLK-14", wb}, {}},
      {"VUM2", {}, false, "TLK-12", {"TLK-12", wb}, {}},
      {"VUB", {}, false, "TLK-12", {"TLK-12", wb}, {}},
      {"VUZ", {"ZB1", "ZB2"}, false, "TLK-21", {"TLK-21", wb}, {}},
      {"VUZ", {"25ZC", "35ZC", "ZC7", "45ZD", "55ZD", "ZC9"}, false, "TLK-11", {"TLK-11", wb}, {}},
      {"VUZ", {}, false, "TLK-12", {"TLK-12", wb}, {}},
      {"VUZ1", {"ZA1"}, false, "TLK-31", {"TLK-31", wb}, {}},
      {"VUZ1", {"ZA2"}, false, "TLK-41", {"TLK-41", wb}, {}},
      {"VUZ1", {"ZA3"}, true, "TLK-12", {"TLK-12", wb}, {}},
      {"VUZ1", {"ZA3"}, false, "TLK-13", {"TLK-13", wb}, {}},
      {"QJXM", {"KVL4"}, false, {}, {}, "KBR-31"},
      {"QJXM", {}, false, {}, {}, "KBR-32"},
  };
  return rules;
}

bool HasControllerRules(const QString& unitType) {
  for (const TControllerRule& r : ControllerRules())
    if (r.UnitType == unitType) return true;
  return false;
}

const TControllerRule* FindControllerRule(const QString& unitType, const QString& unitCode) {
  for (const TControllerRule& r : ControllerRules()) {
    if (r.UnitType != unitType) continue;
    bool contains = false;
    for (const QString& f : r.Fragments)
      if (unitCode.contains(f, Qt::CaseSensitive)) contains = true;
    const bool holds = r.Fragments.isEmpty() || (r.WithoutFragments ? !contains : contains);
    if (holds) return &r;
  }
  return nullptr;
}

bool RuleOffers(const TControllerRule& rule, const QString& controller) {
  // A filled Offered list decides alone; Refused counts only without one, so QJXM codes with KVL4
  // take anything but KBR-31.
  if (!rule.Offered.isEmpty()) return rule.Offered.contains(controller);
  return controller != rule.Refused;
}

const std::vector<TLanguageRefusal>& LanguageRefusals() {
  static const std::vector<TLanguageRefusal> refusals = {{"FR", "KBR-7"}};
  return refusals;
}

bool IsRefusedForLanguage(const QString& controller, const QString& languageCode) {
  for (const TLanguageRefusal& r : LanguageRefusals())
    if (r.LanguageCode == languageCode && r.Controller == controller) return true;
  return false;
}

bool UsesBuiltInControllers(int technologyBit) {
  for (TTechnology t : {TTechnology::Multi, TTechnology::Davrel, TTechnology::Braventol, TTechnology::Korvalentis,
                        TTechnology::Braventols})
    if (BitOf(t) == technologyBit) return true;
  return false;
}

const TControlFamilies& ControlFamilies() {
  static const TControlFamilies families = {"GAVIT-S7", "QRN-W", "QRN-G1", {"GAVIT-M2", "NORVA-W9"}, "KBR-8",
                                                 {"VOR", "EXV"}};
  return families;
}
