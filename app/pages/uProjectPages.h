// The project section's pages (welcome, first run, open a project, project) and the end of
// project, with their registration.
#pragma once

#include "app/pages/uForm_Open_Project.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterProjectPages();
