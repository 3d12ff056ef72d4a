#include "app/ui/uFileDialogs.h"

#include <QFileDialog>
#include <QRegularExpression>

#include <memory>

#include "app/uOwnReplaceQuestion.h"

QStringList FileDialogFilters(const QString& filter) {
  // Patterns shown at the end of a name, "(*.odt;*.doc)": Qt reads the last parentheses as the
  // patterns, split at blanks only.
  static const QRegularExpression shownPatterns(QStringLiteral(R"(\s*\(([^()]*[*?][^()]*)\)\s*$)"));
  const QStringList parts = filter.split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(u';', u' ');
    // The name's own copy of the patterns gives way to the patterns themselves, with blanks.
    name.remove(shownPatterns);
    out << name + QStringLiteral(" (") + patterns.simplified() + u')';
  }
  return out;
}

QFileDialog* MakeFileDialog(const TFileChoice& choice, QWidget* parent) {
  auto* dialog = new QFileDialog(parent, choice.Title, choice.Directory);
  dialog->setObjectName(choice.Save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
  // The same dialog on every desktop, and in the tests.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(choice.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(choice.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (choice.Save && TOwnReplaceQuestion::Active()) dialog->setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = FileDialogFilters(choice.Filter);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.value(qBound(1, choice.FilterIndex, int(filters.size())) - 1));
  }
  if (!choice.DefaultExtension.isEmpty()) dialog->setDefaultSuffix(choice.DefaultExtension);
  if (!choice.FileName.isEmpty()) dialog->selectFile(choice.FileName);
  return dialog;
}

bool ShowFileDialog(TFileChoice& choice, QWidget* parent) {
  std::unique_ptr<QFileDialog> dialog(MakeFileDialog(choice, parent));
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  choice.FileName = files.first();
  const int index = int(dialog->nameFilters().indexOf(dialog->selectedNameFilter()));
  if (index >= 0) choice.FilterIndex = index + 1;
  return true;
}
