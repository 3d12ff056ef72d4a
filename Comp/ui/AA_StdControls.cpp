#include "Comp/ui/AA_StdControls.h"
