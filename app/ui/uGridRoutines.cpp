#include "app/ui/uGridRoutines.h"

#include "Comp/AA_DBControls/AA_DBGrids.h"

void SetGridTitleFont(TAA_CustomDBGrid* grid, const QString& fontName) {
  if (!grid) return;
  auto apply = [&](QFont font) {
    font.setFamily(fontName);
    font.setPixelSize(11);
    font.setBold(true);
    return font;
  };
  grid->SetTitleFont(apply(grid->TitleFont()));
  grid->SetTitleFontColor(Qt::white);
  for (int i = 0; i < grid->Columns().Count(); ++i) {
    TColumnTitle& title = grid->Columns()[i]->Title();
    title.SetFont(apply(title.Font()));
    title.SetFontColor(Qt::white);
  }
}
