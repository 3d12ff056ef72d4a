/*
 * Builds the drawing menu's grids and gives callers that see just a forward declaration of the
 * grid a way to place it as a widget and to hook its double click.
 */
#include "drawings/ui/uMenuGrids.h"

#include "Comp/AA_DBControls/AA_DBGrid.h"

TAA_DBGrid* MakeMenuGrid(QWidget* parent, const char* name, TDataSource* source,
                         const QList<QPair<QString, QString>>& columns, const QRect& geometry) {
  auto* g = new TAA_DBGrid(parent);
  g->setObjectName(name);
  g->setGeometry(geometry);
  g->SetOptions(g->Options() & ~TDBGridOptions(dgIndicator));
  g->SetDataSource(source);
  for (const auto& [field, title] : columns) {
    TColumn* c = g->Columns().Add();
    c->SetFieldName(field);
    c->Title().SetCaption(title);
    c->SetWidth(field == "lkup_OU_REFERENCE" ? 100 : 200);
    c->SetReadOnly(true);
  }
  return g;
}

QWidget* GridWidget(TAA_DBGrid* grid) { return grid; }

// The grid's OnDblClick is assigned, so a later call replaces the earlier action.
void OnGridDoubleClick(TAA_DBGrid* grid, std::function<void()> action) {
  grid->OnDblClick = [action = std::move(action)](QObject*) { action(); };
}
