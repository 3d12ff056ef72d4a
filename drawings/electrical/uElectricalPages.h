#pragma once
// The electrical drawing pages and the drawing report's command class: registers the pages'
// steps and their place in start-up, and the report commands archive readers need; later calls
// do nothing.
void RegisterElectricalDrawingPages();
