#include "app/pages/uProjectPageServices.h"

TProjectPageServices& ProjectPageServices() {
  static TProjectPageServices services;
  return services;
}

// MERGE(wip-i28): start-up connects ProjectPageServices().Exchange to the exchange command
// (TImportExport::Execute); until then the buttons do nothing.
void RunProjectExchange(TDataSet* project, TDataSet* revision, bool silent, int level, int operation) {
  if (ProjectPageServices().Exchange) ProjectPageServices().Exchange(project, revision, silent, level, operation);
}

void UpdateProjectCaption(TProjectCaption page, const QString& nameEdit) {
  if (ProjectPageServices().UpdateProjectCaption) ProjectPageServices().UpdateProjectCaption(page, nameEdit);
}
