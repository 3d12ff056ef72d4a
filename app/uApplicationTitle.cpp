/*
 * Holds one process-wide title, built on first use, so even static initialisers elsewhere may call
 * these functions.
 */
#include "app/uApplicationTitle.h"

namespace {

QString& titleStore() {
  static QString title = QStringLiteral("Quarvelon");
  return title;
}

}  // namespace

QString ApplicationTitle() { return titleStore(); }
void SetApplicationTitle(const QString& title) { titleStore() = title; }
