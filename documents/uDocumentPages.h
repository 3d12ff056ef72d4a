// The product description, equipment list and commission pages, until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Product_Description, Form_Product_Description, 7, 11)
QV_PLACEHOLDER_PAGE(TForm_Quotation, Form_Quotation, 7, 11)
QV_PLACEHOLDER_PAGE(TForm_Lokring_Quotation, Form_Lokring_Quotation, 7, 11)
QV_PLACEHOLDER_PAGE(TForm_Commission, Form_Commission, 6, 4)

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterDocumentPages();
