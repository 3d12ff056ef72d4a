// The piping and electrical drawing pages, until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Piping_Drawing_Menu, Form_Piping_Drawing_Menu, 6, 4)
QV_PLACEHOLDER_PAGE(TForm_Lokring_Menu, Form_Lokring_Menu, 6, 2)
QV_PLACEHOLDER_PAGE(TForm_Piping_Drawing, Form_Piping_Drawing, 7, 10)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterDrawingPages();
