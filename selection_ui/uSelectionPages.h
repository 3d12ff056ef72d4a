// The selection wizard's step pages: the steps written so far, and placeholders for the others
// until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Type.h"

QV_PLACEHOLDER_PAGE(TForm_Selection_Groups, Form_Selection_Groups, 6, 5)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterSelectionPages();
