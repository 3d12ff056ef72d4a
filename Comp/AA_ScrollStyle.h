#pragma once
// Which scroll bars a control shows; shared by the grids and the data controls.
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
