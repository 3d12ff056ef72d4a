// Step pages of subsystems not written yet: each is registered with its real section, step
// number, order, title and reachability and has an empty body; NEXT goes to the page of the
// following step, so that navigation works end to end until the real page replaces it.
#pragma once

#include <QPointer>

#include "app/ui/uForm_Ancestor.h"

class TPlaceholderPage : public TForm_Main {
 public:
  TPlaceholderPage(QWidget* parent, quint8 skinStyle, quint8 skinVariant);
  void NextClick(QObject* sender) override;
  // The caption is the step's title, as the real page's designed caption will be.
  void FormCreate() override;

 private:
  quint8 pageSkinStyle_, pageSkinVariant_;
};

// The page of the registered step with the lowest step number above stepId that has a page;
// null when there is none.
TForm_Main* NextStepPage(int stepId);

// Declares a placeholder page class with its class descriptor and its global instance.
#define QV_PLACEHOLDER_PAGE(Name, Variable, Style, Variant)                                   \
  class Name : public TPlaceholderPage {                                                      \
   public:                                                                                    \
    explicit Name(QWidget* parent = nullptr) : TPlaceholderPage(parent, Style, Variant) {}    \
    static const TPageClass Class;                                                            \
    const TPageClass* PageClass() const override { return &Class; }                           \
  };                                                                                          \
  extern QPointer<Name> Variable;
