#pragma once
// The seams: functions that a lower layer calls and that start-up fills, so that a layer reaches
// one above it without an include (docs/extending.md). Each mechanism lists its seams here once,
// by name, when it is made; start-up's registration fills them, and a test starts that
// registration and names every seam it left empty (UnsetSeams).

#include <QString>
#include <QStringList>

#include <functional>
#include <typeinfo>

// Lists a seam with its own test of whether it is filled (a name listed again replaces the first).
void ListSeamCheck(const QString& name, std::function<bool()> isFilled);

// Lists a std::function seam that lives as long as the program (a global, a static member, a
// member of a services object). A fallback it holds when listed (a default that does nothing)
// counts as empty; with fallbackServes the fallback is a real implementation and counts as filled.
template <class Signature>
void ListSeam(const QString& name, const std::function<Signature>& seam, bool fallbackServes = false) {
  const std::type_info* fallback = seam && !fallbackServes ? &seam.target_type() : nullptr;
  ListSeamCheck(name, [&seam, fallback] { return seam && (!fallback || seam.target_type() != *fallback); });
}

// The listed seams, in the order listed.
QStringList ListedSeams();
// Seams whose subsystem is not built yet: empty on purpose until it lands. The one list of them.
const QStringList& PendingSeams();
// The listed seams that are empty and not pending, and the pending ones already filled (which
// must leave PendingSeams): what the program's registration still owes.
QStringList UnsetSeams();
