/*
 * Holds the navigation state of sections and their steps, and lets page classes add steps to them.
 * RegisterStep finds the section by id and appends a step filled from the descriptor. Within a
 * section, the current index, the current step and the steps' flags are set through setters that
 * call one another, so any of them can start a change. Lookups give null or -1 when nothing
 * matches.
 */
#include "app/uSections.h"

#include <QVariant>

#include "app/uManager.h"

QString TPageClass::GetTitle() const { return TitleKey.isEmpty() ? QString() : EnsureManager()->GetText(TitleKey); }

int TStep::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

void TStep::SetCurrent(bool value) {
  Current = value;
  // Clearing drops only this step's flag; the collection keeps its current index and step.
  if (!value || !owner_) return;
  Visited = true;
  for (int i = 0; i < owner_->Count(); ++i) {
    TStep* other = owner_->GetItem(i);
    if (other != this) other->Current = false;
  }
  // Called directly on step 2 while the index is 0, this goes through SetCurrentIndex(2) and
  // SetCurrentStep back into SetCurrent, where the index is already 2 and the chain ends.
  const int own = Index();
  if (owner_->GetCurrentIndex() != own) owner_->SetCurrentIndex(own);
}

TStep* TSteps::Add() {
  // TStep's constructor is private to its friend TSteps, so make_unique could not call it.
  items_.push_back(std::unique_ptr<TStep>(new TStep(this)));
  return items_.back().get();
}

TStep* TSteps::GetItem(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TStep* TSteps::FindStep(int stepId) const {
  for (const auto& s : items_)
    if (s->StepId == stepId) return s.get();
  return nullptr;
}

TStep* TSteps::FindStepByOrder(int order) const {
  for (const auto& s : items_)
    if (s->Order == order) return s.get();
  return nullptr;
}

int TSteps::IndexOf(const TStep* step) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == step) return int(i);
  return -1;
}

void TSteps::SetCurrentIndex(int index) {
  if (index < 0 || index >= Count()) return;
  // Index and step are kept in agreement; the setters stop once they agree.
  currentIndex_ = index;
  TStep* step = items_[size_t(index)].get();
  if (step != currentStep_) SetCurrentStep(step);
}

void TSteps::SetCurrentStep(TStep* step) {
  if (!step || IndexOf(step) < 0 || step == currentStep_) return;
  // Stored before the step is told, so a nested SetCurrentIndex finds the same step and stops.
  currentStep_ = step;
  step->SetCurrent(true);
}

void TMain_Section::SetEnabled(bool value) {
  enabled_ = value;
  if (button_) button_->setProperty("enabled", value);
}

void TMain_Section::SetButton(QObject* button) {
  button_ = button;
  // A button attached late takes on the state set before it existed.
  if (button_) button_->setProperty("enabled", enabled_);
}

TMain_Section* TMain_Sections::Add() {
  items_.push_back(std::make_unique<TMain_Section>());
  return items_.back().get();
}

TMain_Section* TMain_Sections::GetItem(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TMain_Section* TMain_Sections::FindSection(int sectionId) const {
  for (const auto& s : items_)
    if (s->SectionId == sectionId) return s.get();
  return nullptr;
}

std::vector<TStep*> TMain_Sections::AllSteps() const {
  std::vector<TStep*> steps;
  for (const auto& s : items_)
    for (int i = 0; i < s->Steps.Count(); ++i) steps.push_back(s->Steps.GetItem(i));
  return steps;
}

void TMain_Sections::SetCurrentSection(TMain_Section* section) {
  current_ = section;
  // The section left behind stays enabled.
  if (section) section->SetEnabled(true);
}

QObject* TStep::Page() {
  // The QPointer turns null when the page is destroyed, so the next call makes a new one.
  if (!page_ && MakePage) page_ = MakePage();
  return page_;
}

TStep* RegisterStep(const TPageClass& pageClass) {
  TManager* manager = EnsureManager();
  TMain_Section* section = manager->Sections->FindSection(pageClass.SectionId);
  if (!section) return nullptr;
  TStep* step = section->Steps.Add();
  step->PageClass = &pageClass;
  step->StepId = pageClass.StepId;
  step->Order = pageClass.StepOrder;
  // The title is fetched once, in the language current at registration.
  step->Title = pageClass.GetTitle();
  return step;
}
