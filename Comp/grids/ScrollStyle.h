// Which scroll bars a control shows; shared by the grids and the data-aware memo.
#pragma once

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
