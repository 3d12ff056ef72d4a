/*
 * Gives the three drawing pages their class records and global pointers, and enters them as
 * start-up steps once per program run.
 */
#include "drawings/uDrawingPages.h"

#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"

const TPageClass TForm_Piping_Drawing_Menu::Class = PageClassOf<TForm_Piping_Drawing_Menu>("TForm_Piping_Drawing_Menu", 3, 13, 0, true, "Title_Drawing_Menu");
// A QPointer, so it reads null again once the page is destroyed.
QPointer<TForm_Piping_Drawing_Menu> Form_Piping_Drawing_Menu;
const TPageClass TForm_Lokring_Menu::Class = PageClassOf<TForm_Lokring_Menu>("TForm_Lokring_Menu", 3, 14, 1, false, "Title_Lokring_Menu");
QPointer<TForm_Lokring_Menu> Form_Lokring_Menu;
const TPageClass TForm_Piping_Drawing::Class = PageClassOf<TForm_Piping_Drawing>("TForm_Piping_Drawing", 3, 15, 2, false, "Title_Drawing_Piping");
QPointer<TForm_Piping_Drawing> Form_Piping_Drawing;

void RegisterDrawingPages() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a call made from within one of them returns at once.
  done = true;
  RegisterStepPage(Form_Piping_Drawing_Menu, TStartupStage::AfterFirstPage, 80);
  RegisterStepPage(Form_Lokring_Menu, TStartupStage::AfterFirstPage, 90);
  RegisterStepPage(Form_Piping_Drawing, TStartupStage::AfterFirstPage, 100);
}
