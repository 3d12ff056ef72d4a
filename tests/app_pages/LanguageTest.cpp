#include "tests/app_pages/PagesFixture.h"
