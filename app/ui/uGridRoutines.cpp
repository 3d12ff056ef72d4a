/*
 * Restyles a grid's titles in place, and ties column captions to the form's texts through
 * callbacks that run after the call has returned.
 */
#include "app/ui/uGridRoutines.h"

#include <QPointer>

#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "app/ui/uFormTexts.h"

void SetGridTitleFont(TAA_CustomDBGrid* grid, const QString& fontName) {
  if (!grid) return;
  // Works on a copy of each title's own font, so italic or underline survives.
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

void TranslateColumnTitles(TFormTexts& texts, TAA_CustomDBGrid* grid, const QString& keyPrefix) {
  if (!grid) return;
  // The callback may outlive the grid; this pointer then turns null and the callback does nothing.
  const QPointer<TAA_CustomDBGrid> target(grid);
  for (int i = 0; i < grid->Columns().Count(); ++i) {
    const QString field = grid->Columns()[i]->FieldName();
    const QString caption = grid->Columns()[i]->Title().Caption();
    if (field.isEmpty() || caption.trimmed().isEmpty()) continue;
    texts.AddConstant(keyPrefix + field, caption, [target, field](const QString& text) {
      if (!target) return;
      // Searches by field name because a stored index would go stale once columns move; columns
      // sharing the field all get the text.
      for (int c = 0; c < target->Columns().Count(); ++c)
        if (target->Columns()[c]->FieldName() == field) target->Columns()[c]->Title().SetCaption(text);
    });
  }
}
