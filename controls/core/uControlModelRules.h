#pragma once
// Model codes of the catalogue that carry rules of the controls step: the built-in controllers
// of the room-air unit types, the controllers refused for a unit type or a language, and the
// families of central controls and gateways. Configuration data, one table per rule set; the
// code reads them only through the functions below.

#include <QString>
#include <QStringList>

#include <vector>

// One row of the built-in controller rules of a unit type. The rows of a type are tried in
// order; the first whose condition on the unit code holds applies.
struct TControllerRule {
  QString UnitType;
  // Fragments of the unit code (case-sensitive "contains"); empty: any code.
  QStringList Fragments;
  // True: the row applies when the code contains none of the fragments; else when it
  // contains one of them.
  bool WithoutFragments = false;
  // The default controller; empty: none built in.
  QString DefaultController;
  // The controllers the list offers; empty: every controller but Refused.
  QStringList Offered;
  QString Refused;
};

const std::vector<TControllerRule>& ControllerRules();
// Whether the unit type has built-in controller rules.
bool HasControllerRules(const QString& unitType);
// The row that applies to a unit (type and code); null when the type has none or no row's
// condition holds.
const TControllerRule* FindControllerRule(const QString& unitType, const QString& unitCode);
// Whether the rule lets the list offer the controller.
bool RuleOffers(const TControllerRule& rule, const QString& controller);

// A controller the list does not offer in a language.
struct TLanguageRefusal {
  QString LanguageCode;
  QString Controller;
};
const std::vector<TLanguageRefusal>& LanguageRefusals();
bool IsRefusedForLanguage(const QString& controller, const QString& languageCode);

// Technology bits whose groupings take the built-in controller rules when no central control
// is chosen (the room-air packaged lines).
bool UsesBuiltInControllers(int technologyBit);

// Single codes and families with rules of their own.
struct TControlFamilies {
  QString GatewayFamily;          // a gateway code containing it refuses heat-exchanger lines
  QString WiredCentralFamily;     // a central control containing it puts every line on the bus
  QString WiredCentralGateway;    // ... and forces this gateway
  QStringList ReceiverCentrals;   // central controls under which older wall units need receivers
  QString MotionSensorController; // the one controller that takes a motion sensor
  // Unit types addressed on the bus one by one rather than through their outdoor unit.
  QStringList SeparatelyAddressedTypes;
};
const TControlFamilies& ControlFamilies();
