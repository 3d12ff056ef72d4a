#include "app/uSeams.h"

#include <vector>

#include "app/uCoreServices.h"

namespace {

struct TListedSeam {
  QString Name;
  std::function<bool()> IsFilled;
};

std::vector<TListedSeam>& seams() {
  static std::vector<TListedSeam> list = [] {
    std::vector<TListedSeam> own;
    // The user's dialogs: start-up installs them (InstallUserServices).
    own.push_back({QStringLiteral("TCoreServices"), [] { return coreservices_detail::installed() != nullptr; }});
    return own;
  }();
  return list;
}

}  // namespace

void ListSeamCheck(const QString& name, std::function<bool()> isFilled) {
  for (TListedSeam& seam : seams()) {
    if (seam.Name == name) {
      seam.IsFilled = std::move(isFilled);
      return;
    }
  }
  seams().push_back({name, std::move(isFilled)});
}

QStringList ListedSeams() {
  QStringList names;
  for (const TListedSeam& seam : seams()) names << seam.Name;
  return names;
}

const QStringList& PendingSeams() {
  // Empty now: every seam's subsystem is written. A seam added before its subsystem goes here,
  // by its listed name, until the subsystem fills it.
  static const QStringList pending = {};
  return pending;
}

QStringList UnsetSeams() {
  QStringList unset;
  for (const TListedSeam& seam : seams()) {
    const bool filled = seam.IsFilled();
    const bool pending = PendingSeams().contains(seam.Name);
    if (!filled && !pending) unset << seam.Name;
    if (filled && pending) unset << seam.Name + QStringLiteral(" (filled: take it off PendingSeams)");
  }
  return unset;
}
