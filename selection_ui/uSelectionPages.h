// The selection wizard's step pages, until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"
#include "selection_ui/uForm_Selection_Groups.h"

QV_PLACEHOLDER_PAGE(TForm_Selection_Type, Form_Selection_Type, 6, 4)
QV_PLACEHOLDER_PAGE(TForm_Selection, Form_Selection, 6, 5)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterSelectionPages();
