// The product description and commission pages, until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Product_Description, Form_Product_Description, 7, 11)
QV_PLACEHOLDER_PAGE(TForm_Commission, Form_Commission, 6, 4)

// Registers the document pages (these and the equipment lists'): their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterDocumentPages();
