#include "app/pages/uProjectPages.h"

#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"

const TPageClass TForm_Welcome::Class = PageClassOf<TForm_Welcome>("TForm_Welcome", 1, 2, 0, true, "Title_Welcome");
QPointer<TForm_Welcome> Form_Welcome;
const TPageClass TForm_Open_Project::Class = PageClassOf<TForm_Open_Project>("TForm_Open_Project", 1, 3, 1, true, "Title_Open_Project");
QPointer<TForm_Open_Project> Form_Open_Project;
const TPageClass TForm_Project::Class = PageClassOf<TForm_Project>("TForm_Project", 1, 4, 2, true, "Title_Project");
QPointer<TForm_Project> Form_Project;
const TPageClass TForm_Project_End::Class = PageClassOf<TForm_Project_End>("TForm_Project_End", 8, 24, 0, true, "Title_End_Project");
QPointer<TForm_Project_End> Form_Project_End;

const TPageClass TForm_First_Run::Class =
    PageClassOf<TForm_First_Run>("TForm_First_Run", 0, 1, 0, true, "Title_Welcome");
QPointer<TForm_First_Run> Form_First_Run;

void TForm_First_Run::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  Form_Draw->OpenPage(Form_Welcome, this, true);
}

void RegisterProjectPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStepPage(Form_Welcome, TStartupStage::FirstOpen, 10);
  RegisterStepPage(Form_Open_Project, TStartupStage::AfterFirstPage, 10);
  RegisterStepPage(Form_Project, TStartupStage::AfterFirstPage, 20);
  RegisterStepPage(Form_Project_End, TStartupStage::AfterFirstPage, 180);
  RegisterStepPage(Form_First_Run, TStartupStage::FirstOpen, 20);
}
