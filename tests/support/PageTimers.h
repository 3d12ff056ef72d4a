#pragma once
// Waiting for the step pages to be ready: their pending single-shot timers (focus, deferred
// posts and recalculations, the drawing's entry message) have fired, as a user waits for them.
#include <QList>
#include <QTimer>

#include "app/pages/uForm_Open_Project.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "controls/ui/uForm_Switch.h"
#include "documents/uForm_Product_Description.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "tests/support/Waits.h"

namespace qvtest {

// False when one still runs at the ceiling. The drawing's 5 s technical-data timer is left out:
// nothing in the walk waits for it.
[[nodiscard]] inline bool PageTimersFired() {
  QList<const QTimer*> timers;
  const auto add = [&timers](const QTimer* t) {
    if (t && t->isSingleShot()) timers << t;
  };
  // It repeats until its first turn, which stops it.
  if (Form_Open_Project) timers << &Form_Open_Project->Timer_SetFocus;
  if (Form_Selection) {
    add(&Form_Selection->Timer_SetFocus);
    add(&Form_Selection->Timer_Event_Change_IS_IU_CODE);
  }
  if (Form_Selection_Groups) {
    add(&Form_Selection_Groups->Timer_SetFocus);
    add(&Form_Selection_Groups->Timer_SelectionWarning);
  }
  if (Form_Selection_Correction_Factors) add(&Form_Selection_Correction_Factors->Timer_SpinEdit_Change);
  if (Form_Selection_Outdoor_Unit) {
    add(&Form_Selection_Outdoor_Unit->Timer_IU_Code_Change);
    add(&Form_Selection_Outdoor_Unit->Timer_WarningMessage);
    add(&Form_Selection_Outdoor_Unit->Timer_SetFocus);
  }
  if (Form_Selection_Regulation_2) {
    add(&Form_Selection_Regulation_2->Timer_SetFocus);
    add(&Form_Selection_Regulation_2->Timer_PostCCS);
    add(&Form_Selection_Regulation_2->Timer_Post);
  }
  if (Form_Piping_Drawing) add(Form_Piping_Drawing->Timer_Message);
  if (Form_Electrical_Drawing_2) add(&Form_Electrical_Drawing_2->Timer_TechData);
  if (Form_Switch) add(Form_Switch->Timer_Switch);
  if (Form_Product_Description) add(Form_Product_Description->Timer_Product_Description_Focus);
  return TimersFired(timers);
}

}  // namespace qvtest
