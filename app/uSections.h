#pragma once
// Navigation model of the main window: eight sections, each with the steps its pages
// register. Page classes are widgets built above this library, so a step refers to its
// page class through a TPageClass descriptor and to its page as a QObject.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What a step page class answers at class level, and how to make one.
struct TPageClass {
  QString ClassName;
  quint8 SectionId = 0;
  quint8 StepId = 0;
  int StepOrder = 0;
  bool DirectlyReachable = true;
  QString TitleKey;  // "Title_..." key; the title is its text in the current language
  // Creates the page with the given owner; may be empty for classes not made by class.
  std::function<QObject*(QObject* owner)> Create;

  QString GetTitle() const;
};

class TSteps;

class TStep {
 public:
  // The step's page, made when first asked for (MakePage); null when no one makes it.
  QObject* Page();
  // The page if it has been made, else null.
  QObject* MadePage() const { return page_; }
  void SetPage(QObject* page) { page_ = page; }
  // Makes the step's page (its registration sets it); the page binds itself to its step.
  std::function<QObject*()> MakePage;
  const TPageClass* PageClass = nullptr;
  quint8 StepId = 0;
  int Order = 0;
  QString Title;
  bool Current = false;
  bool Visited = false;
  bool DirectlyReachable = false;

  TSteps* Collection() const { return owner_; }
  int Index() const;
  void SetCurrent(bool value);

 private:
  friend class TSteps;
  explicit TStep(TSteps* owner) : owner_(owner) {}
  TSteps* owner_;
  QPointer<QObject> page_;
};

class TSteps {
 public:
  TSteps() = default;
  TSteps(const TSteps&) = delete;
  TSteps& operator=(const TSteps&) = delete;

  TStep* Add();
  int Count() const { return int(items_.size()); }
  TStep* GetItem(int index) const;
  TStep* FindStep(int stepId) const;
  TStep* FindStepByOrder(int order) const;
  TStep* GetCurrentStep() const { return currentStep_; }
  int GetCurrentIndex() const { return currentIndex_; }
  void SetCurrentIndex(int index);
  void SetCurrentStep(TStep* step);
  int IndexOf(const TStep* step) const;

 private:
  std::vector<std::unique_ptr<TStep>> items_;
  int currentIndex_ = -1;
  TStep* currentStep_ = nullptr;
};

class TMain_Section {
 public:
  quint8 SectionId = 0;
  TSteps Steps;
  bool Enabled() const { return enabled_; }
  // Mirrored on the section's button (its "enabled" property) when there is one.
  void SetEnabled(bool value);
  QObject* Button() const { return button_; }
  void SetButton(QObject* button);

 private:
  bool enabled_ = false;
  QPointer<QObject> button_;
};

class TMain_Sections {
 public:
  TMain_Section* Add();
  int Count() const { return int(items_.size()); }
  TMain_Section* GetItem(int index) const;
  TMain_Section* FindSection(int sectionId) const;
  // Every registered step, section by section in their order.
  std::vector<TStep*> AllSteps() const;
  TMain_Section* CurrentSection() const { return current_; }
  void SetCurrentSection(TMain_Section* section);

 private:
  std::vector<std::unique_ptr<TMain_Section>> items_;
  TMain_Section* current_ = nullptr;
};

// Adds a step for the class to its section (creating the manager when needed); called
// by each step page unit when the program loads. A class of no section registers nothing.
// The descriptor must outlive the program (a static of the page's unit).
TStep* RegisterStep(const TPageClass& pageClass);
