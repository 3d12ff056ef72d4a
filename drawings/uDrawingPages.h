// The electrical drawing pages, until their own units replace them (the piping pages are in
// drawings/ui).
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Electrical_Drawing_2, Form_Electrical_Drawing_2, 7, 10)
QV_PLACEHOLDER_PAGE(TForm_Electrical_Drawing_1, Form_Electrical_Drawing_1, 7, 11)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterDrawingPages();
