// The selection wizard's step pages.
#pragma once

#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_Type.h"

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterSelectionPages();
