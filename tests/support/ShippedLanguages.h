#pragma once
// The shipped language files, for a test that speaks each language in turn; English again when
// the test ends, however it ends.
#include "platform/i18n/LangManager.h"
#include "tests/support/FirebirdTest.h"

namespace qvtest {

class ShippedLanguages {
 public:
  ShippedLanguages() : lang_(i18n::LangManager()) { lang_.ScanForLangFiles(SourcePath("resources/lang")); }
  ~ShippedLanguages() { lang_.SetLanguageID(i18n::DefaultLanguageID); }
  ShippedLanguages(const ShippedLanguages&) = delete;
  ShippedLanguages& operator=(const ShippedLanguages&) = delete;
  i18n::TLanguageManager& operator*() const { return lang_; }

 private:
  i18n::TLanguageManager& lang_;
};

}  // namespace qvtest
