#pragma once
// Runs a block under another user locale: the program takes the user's number format from Qt's
// default locale (QLocale(), the desktop's at start), so setting that default is what a French
// or German desktop changes. The former default comes back when the block ends.

#include <QLocale>
#include <QString>

namespace qvtest {

class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  explicit ScopedLocale(const char* name) : ScopedLocale(QLocale(QString::fromLatin1(name))) {}
  ~ScopedLocale() { QLocale::setDefault(kept_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  QLocale kept_;
};

// The locales the number tests run under: English keeps ".", French and German write ",".
inline const char* const kNumberLocales[] = {"en_US", "fr_FR", "de_DE"};

}  // namespace qvtest
