// The project section's pages and the end of project, until their own units replace them.
#pragma once

#include "app/placeholder/uPlaceholderPage.h"

QV_PLACEHOLDER_PAGE(TForm_Welcome, Form_Welcome, 6, 0)
QV_PLACEHOLDER_PAGE(TForm_Open_Project, Form_Open_Project, 6, 0)
QV_PLACEHOLDER_PAGE(TForm_Project, Form_Project, 6, 0)
QV_PLACEHOLDER_PAGE(TForm_Project_End, Form_Project_End, 6, 0)

// Shown by start-up when the user database holds no company; it is no step of a section.
class TForm_First_Run : public TPlaceholderPage {
 public:
  explicit TForm_First_Run(QWidget* parent = nullptr) : TPlaceholderPage(parent, 6, 0) {}
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }
  // Goes on to the welcome page.
  void NextClick(QObject* sender) override;
};
extern QPointer<TForm_First_Run> Form_First_Run;

// Registers these pages: their steps with the manager and their place in start-up
// (uStartupRegistry.h); later calls do nothing.
void RegisterProjectPages();
