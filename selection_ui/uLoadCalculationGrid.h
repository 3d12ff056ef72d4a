#pragma once
// The columns of the two load-calculation grids: the user's model (names, factors, unit) and a
// room's items (measure, factors, temperature factors, capacities), each name blank on the rows
// that continue its group.

class TAA_DBGrid;

void SetupModelGridColumns(TAA_DBGrid* grid);
void SetupRoomGridColumns(TAA_DBGrid* grid);
