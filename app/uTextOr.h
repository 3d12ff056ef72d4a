#pragma once
// The one "text of a key, else a fallback" of the program.

#include <QString>

// The named text in the language in use; the fallback (UTF-8) when there is no manager, the key
// has no text, or its text is only its own name (a language file that left it untranslated).
QString TextOr(const char* key, const char* fallback);
