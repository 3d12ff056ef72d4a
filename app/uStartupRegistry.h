#pragma once
// The objects start-up makes and shut-down frees: the data modules and the step pages. Each unit
// registers its own objects once, in its registration function (the function also keeps the
// unit's object file in the link); start-up creates a stage's objects in rank order and
// FreeApplicationObjects frees them in the reverse order. A new page or data module is named
// nowhere else.
//
//   void RegisterSelectionPages() {            // selection_ui/uSelectionPages.cpp
//     RegisterStepPage(Form_Selection, TStartupStage::BeforeFirstPage, 20);
//     RegisterStepPage(Form_Selection_Outdoor_Unit, TStartupStage::FirstOpen, 50);
//   }
//   void TDataModule_Selection::Register() {   // selection/uDataModule_Selection.cpp
//     RegisterDataModule(DataModule_Selection, "TDataModule_Selection", TStartupStage::UserData, 30);
//   }

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/uSections.h"

// Where in start-up an object is made. Between the stages start-up does its own work (design
// parameters and the user database's upgrade after ReferenceData, the first page after
// BeforeFirstPage).
enum class TStartupStage {
  ReferenceData,    // after the main data module: reference and parameter data modules
  UserData,         // after the user database's upgrade
  BeforeFirstPage,  // pages the first page needs
  FirstOpen,        // pages made when first opened or asked for (start-up never makes them; shut-down frees them)
  AfterFirstPage,   // the other pages, made behind the first one
};

struct TStartupEntry {
  QString ClassName;  // as StartupCreationOrder reports it
  TStartupStage Stage = TStartupStage::AfterFirstPage;
  int Rank = 0;  // order within the stage, lowest first
  // Makes the object and sets its global; empty for a slot kept for a later subsystem's
  // module, which still counts as a start-up step.
  std::function<void()> Create;
  // Frees the object when it exists and clears its global.
  std::function<void()> Free;
};

class TStartupRegistry {
 public:
  // Adds an entry; one of a class name already held fills that entry when it was a slot and is
  // ignored otherwise (registration functions may run more than once).
  void Add(TStartupEntry entry) {
    if (TStartupEntry* held = Find(entry.ClassName)) {
      if (!held->Create && entry.Create) *held = std::move(entry);
      return;
    }
    const auto place = std::upper_bound(m_entries.begin(), m_entries.end(), entry, before);
    m_entries.insert(place, std::move(entry));
  }
  TStartupEntry* Find(const QString& className) {
    for (TStartupEntry& e : m_entries)
      if (e.ClassName == className) return &e;
    return nullptr;
  }
  // The entries of a stage in rank order.
  std::vector<TStartupEntry*> Stage(TStartupStage stage) {
    std::vector<TStartupEntry*> list;
    for (TStartupEntry& e : m_entries)
      if (e.Stage == stage) list.push_back(&e);
    return list;
  }
  // Frees the entries of the given stages, the last made first.
  void Free(std::initializer_list<TStartupStage> stages) {
    for (auto e = m_entries.rbegin(); e != m_entries.rend(); ++e)
      if (std::find(stages.begin(), stages.end(), e->Stage) != stages.end() && e->Free) e->Free();
  }

 private:
  static bool before(const TStartupEntry& a, const TStartupEntry& b) {
    return a.Stage != b.Stage ? a.Stage < b.Stage : a.Rank < b.Rank;
  }
  std::vector<TStartupEntry> m_entries;
};

inline TStartupRegistry& StartupRegistry() {
  static TStartupRegistry registry;
  return registry;
}

// A data module made with a null owner into its global.
template <class Module>
void RegisterDataModule(Module*& variable, const char* className, TStartupStage stage, int rank) {
  StartupRegistry().Add({QString::fromLatin1(className), stage, rank, [&variable] { variable = new Module(nullptr); },
                         [&variable] {
                           delete variable;
                           variable = nullptr;
                         }});
}

// The page of a global, made (owned by the application object) when it does not exist yet: code
// that needs a page made when first opened asks for it through this.
template <class Page>
Page* EnsureStepPage(QPointer<Page>& variable) {
  if (!variable) variable = static_cast<Page*>(Page::Class.Create(QCoreApplication::instance()));
  return variable.data();
}

// A step page: its step joins the manager's sections now, reachable as its class says, and
// makes the page when the step is first asked for it; start-up makes the page into its global
// unless its stage is FirstOpen.
template <class Page>
void RegisterStepPage(QPointer<Page>& variable, TStartupStage stage, int rank) {
  if (!StartupRegistry().Find(Page::Class.ClassName)) {
    if (TStep* step = RegisterStep(Page::Class)) {
      step->DirectlyReachable = Page::Class.DirectlyReachable;
      step->MakePage = [&variable]() -> QObject* { return EnsureStepPage(variable); };
    }
  }
  TStartupEntry entry{Page::Class.ClassName, stage, rank, {}, [&variable] { delete variable.data(); }};
  if (stage != TStartupStage::FirstOpen) entry.Create = [&variable] { EnsureStepPage(variable); };
  StartupRegistry().Add(std::move(entry));
}
