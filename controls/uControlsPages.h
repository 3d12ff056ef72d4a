// The controls subsystem's registration below its pages: the switch bank's report command and
// the central-control check that the indoor-unit step asks of the controls rules. The pages
// register themselves through RegisterControlsStepPage (controls/ui/uForm_Selection_Regulation_2.h).
#pragma once

// Registers the switch bank's report command and sets the indoor-unit step's
// SelectionPageServices().CentralControlCompatibility; later calls do nothing.
void RegisterControlsPages();
