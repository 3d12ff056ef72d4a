/*
 * Holds the one table of functions through which the project pages reach later subsystems, and
 * forwards two of their requests. Start-up fills the table through the reference that
 * ProjectPageServices returns.
 */
#include "app/pages/uProjectPageServices.h"

#include "app/uImportExport.h"
#include "app/uSeams.h"

TProjectPageServices& ProjectPageServices() {
  static TProjectPageServices services;
  // This initialiser runs once, on the first call and after services is built, so the seven
  // members are listed a single time.
  static const bool listed = [] {
    ListSeam(QStringLiteral("TProjectPageServices::UpdateProjectCaption"), services.UpdateProjectCaption);
    ListSeam(QStringLiteral("TProjectPageServices::CloseSelection"), services.CloseSelection);
    ListSeam(QStringLiteral("TProjectPageServices::ReloadSelectionData"), services.ReloadSelectionData);
    ListSeam(QStringLiteral("TProjectPageServices::StandAloneEdition"), services.StandAloneEdition);
    ListSeam(QStringLiteral("TProjectPageServices::OpenStandAloneProject"), services.OpenStandAloneProject);
    ListSeam(QStringLiteral("TProjectPageServices::OpenSelectionType"), services.OpenSelectionType);
    ListSeam(QStringLiteral("TProjectPageServices::PrintRevision"), services.PrintRevision);
    return true;
  }();
  (void)listed;
  return services;
}

void RunProjectExchange(TDataSet* project, TDataSet* revision, bool silent, int level, int operation) {
  // One command object for the program's life, so its dialogs remember their folders.
  static TImportExport exchange;
  exchange.Execute(project, revision, silent, level, operation);
}

void UpdateProjectCaption(TProjectCaption page, const QString& nameEdit) {
  // Calling an empty std::function throws, so the member is tested first; other callers of the
  // table need the same test.
  if (ProjectPageServices().UpdateProjectCaption) ProjectPageServices().UpdateProjectCaption(page, nameEdit);
}
