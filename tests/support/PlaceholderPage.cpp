/*
 * Gives a bodiless page its title and skin and, on NEXT, looks up the following page among the
 * manager's steps at each click.
 */
#include "tests/support/PlaceholderPage.h"

#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"

TPlaceholderPage::TPlaceholderPage(QWidget* parent, quint8 skinStyle, quint8 skinVariant)
    : TForm_Main(parent), pageSkinStyle_(skinStyle), pageSkinVariant_(skinVariant) {}

void TPlaceholderPage::FormCreate() {
  SetCaption(ReadTitle());
  TForm_Main::FormCreate();
  // The base's creation sets the default skin; the page's own comes after it.
  SkinStyle = pageSkinStyle_;
  SkinVariant = pageSkinVariant_;
}

void TPlaceholderPage::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (TForm_Main* next = NextStepPage(StepId())) Form_Draw->ShowPage(next, this, true);
}

TForm_Main* NextStepPage(int stepId) {
  if (!Manager) return nullptr;
  TStep* best = nullptr;
  // The steps may come in any order and with gaps: from step 3, with pages at 7 and 5, step 5
  // wins. MakePage counts too, so a page not made yet is found.
  for (TStep* step : Manager->Sections->AllSteps())
    if (step->StepId > stepId && (step->MadePage() || step->MakePage) && (!best || step->StepId < best->StepId)) best = step;
  return best ? qobject_cast<TForm_Main*>(best->Page()) : nullptr;
}
