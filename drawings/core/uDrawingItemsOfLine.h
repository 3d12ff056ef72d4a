#pragma once
// Keeps the drawing items of an indoor-unit line in step with the line: its controls label,
// its room name, its indoor unit and its CH box. The selection data module calls it through
// its services; start-up installs it.

class TDataSet;

// Writes line lineId (0: the current line of `line`) into its drawing items in the running user
// transaction: kind 0 the controls (DI_DATAS label and DI_DATAS2), 1 the room name, 2 the indoor
// unit, 3 the CH box. Values go as parameters; a failure raises.
void UpdateDrawingItemsOfLine(int kind, int lineId, TDataSet* line);
// Makes the selection data module use it.
void InstallDrawingItemUpdates();
