// What the project section's pages need from later subsystems (the selection module, the
// selection and print pages, the exchange commands): functions that start-up sets, so these
// pages include nothing above their layer. Each has a harmless default while unset.
#pragma once

#include <QString>

#include <functional>

class TDataSet;
class TForm_Ancestor;

// Which page the main window's project caption is for.
enum class TProjectCaption { Welcome, OpenProject, Project, EndOfProject };

struct TProjectPageServices {
  // Renews the main window's project caption; nameEdit is the project name being typed.
  std::function<void(TProjectCaption page, const QString& nameEdit)> UpdateProjectCaption;
  // Closes the current selection, keeping nothing.
  std::function<void()> CloseSelection;
  // Reloads the selection module's data after the reference data changed language.
  std::function<void()> ReloadSelectionData;
  // Whether the stand-alone specification edition is active.
  std::function<bool()> StandAloneEdition;
  // Opens the stand-alone edition's project and shows the selection page.
  std::function<void(TForm_Ancestor* caller)> OpenStandAloneProject;
  // Shows the type-of-selection page (the project page's NEXT).
  std::function<void(TForm_Ancestor* caller)> OpenSelectionType;
  // Shows the print-revision dialog.
  std::function<void(TForm_Ancestor* caller)> PrintRevision;
};

TProjectPageServices& ProjectPageServices();

// Renews the main window's project caption (nothing until start-up connects it).
void UpdateProjectCaption(TProjectCaption page, const QString& nameEdit = QString());

// The project exchange commands as the pages call them: import (0), export (1) or duplicate (2)
// of a project (level 0) or revision (level 1); they show their own messages.
void RunProjectExchange(TDataSet* project, TDataSet* revision, bool silent, int level, int operation);
