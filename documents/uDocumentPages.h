// The product description page, until its own unit replaces it.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"
#include "documents/uForm_Commission.h"

QV_PLACEHOLDER_PAGE(TForm_Product_Description, Form_Product_Description, 7, 11)

// Registers the document pages (these and the equipment lists'): their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterDocumentPages();
