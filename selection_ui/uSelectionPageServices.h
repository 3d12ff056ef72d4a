#pragma once
// What the selection steps take from the controls subsystem above them: set by the controls
// libraries' registrations (RegisterControlsPages, RegisterControlsStepPage), listed as seams by
// RegisterSelectionPages, so these pages include nothing above their layer.

#include <QString>

#include <functional>

class TForm_Main;

struct TSelectionPageServices {
  // The controls page without a step of its own (opened by the outdoor-unit step when a grouping
  // has no controls yet); unset, the controls step is opened instead.
  std::function<TForm_Main*()> RegulationPage;
  // Whether the selection's lines fit a central control or gateway (empty code: no device), as
  // the controls rules judge it from the indoor-unit step: a refusal has already told the user
  // why. Unset, every line fits.
  std::function<bool(const QString& code)> CentralControlCompatibility;
};
TSelectionPageServices& SelectionPageServices();
