#include "Comp/ui/AA_StdControls.h"

// moc's code for the classes of AA_StdControls.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_StdControls.cpp"
