// The controls pages, until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Selection_Regulation, Form_Selection_Regulation, 6, 8)
QV_PLACEHOLDER_PAGE(TForm_Selection_Regulation_2, Form_Selection_Regulation_2, 6, 9)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h), and the switch bank's report command; later calls do nothing.
void RegisterControlsPages();
