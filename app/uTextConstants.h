#pragma once
// The program's table of named texts (key and English text).

#include "platform/i18n/LangManager.h"

const i18n::TConstantEntry* TextConstants();
int TextConstantCount();
