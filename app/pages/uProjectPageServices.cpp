#include "app/pages/uProjectPageServices.h"

#include "app/uImportExport.h"

TProjectPageServices& ProjectPageServices() {
  static TProjectPageServices services;
  return services;
}

void RunProjectExchange(TDataSet* project, TDataSet* revision, bool silent, int level, int operation) {
  // One command object for the program's life, so its dialogs remember their folders.
  static TImportExport exchange;
  exchange.Execute(project, revision, silent, level, operation);
}

void UpdateProjectCaption(TProjectCaption page, const QString& nameEdit) {
  if (ProjectPageServices().UpdateProjectCaption) ProjectPageServices().UpdateProjectCaption(page, nameEdit);
}
