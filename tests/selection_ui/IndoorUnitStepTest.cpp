#include "tests/selection_ui/SelectionUiFixture.h"
