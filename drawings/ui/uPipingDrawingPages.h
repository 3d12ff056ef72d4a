#pragma once
// Registers the piping drawing pages (menu, press-fitted options, drawing): their steps with the
// manager and their place in start-up; later calls do nothing.
void RegisterPipingDrawingPages();
