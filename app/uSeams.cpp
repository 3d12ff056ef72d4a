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
  static const QStringList pending = {
      // The default-controls page, which comes before the controls step, registers itself here.
      QStringLiteral("SelectionRegulationPage"),
      // The indoor-unit step's check of the central control against the controls rules, wired
      // with the default-controls page.
      QStringLiteral("CentralControlCompatibility"),
  };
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
