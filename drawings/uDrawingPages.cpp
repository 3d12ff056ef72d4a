#include "drawings/uDrawingPages.h"

#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"

const TPageClass TForm_Electrical_Drawing_2::Class = PageClassOf<TForm_Electrical_Drawing_2>("TForm_Electrical_Drawing_2", 4, 16, 0, true, "Title_Electrical_Drawing_Regulation");
QPointer<TForm_Electrical_Drawing_2> Form_Electrical_Drawing_2;
const TPageClass TForm_Electrical_Drawing_1::Class = PageClassOf<TForm_Electrical_Drawing_1>("TForm_Electrical_Drawing_1", 4, 17, 1, false, "Title_Electrical_Drawing_Power_Supply");
QPointer<TForm_Electrical_Drawing_1> Form_Electrical_Drawing_1;

void RegisterDrawingPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStepPage(Form_Electrical_Drawing_2, TStartupStage::AfterFirstPage, 110);
  RegisterStepPage(Form_Electrical_Drawing_1, TStartupStage::AfterFirstPage, 120);
}
