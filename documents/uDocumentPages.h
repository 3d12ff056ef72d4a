// The document pages' registration.
#pragma once

#include "documents/uForm_Commission.h"
#include "documents/uForm_Product_Description.h"

// Registers the document pages (these and the equipment lists'): their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterDocumentPages();
