// The default-controls page, until its own unit replaces it; the controls step is
// controls/ui/uForm_Selection_Regulation_2.h.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Selection_Regulation, Form_Selection_Regulation, 6, 8)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h), and the switch bank's report command; later calls do nothing.
void RegisterControlsPages();
