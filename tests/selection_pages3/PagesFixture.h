#pragma once
// The correction-factors and outdoor-unit steps in the main window, over the catalogue and a
// fresh user database holding one selection whose lines all belong to grouping 1 ("West
// wing"). A test describes the selection, the grouping and its lines, then loads and shows a
// page. Questions of the core are answered by `services`, the message dialogs by `dialogs`.
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

#include "app/uDataModule_Reference.h"
#include "platform/ibx/IBQuery.h"
#include "app/ui/uForm_Draw.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/Waits.h"

class TForm_Selection_Correction_Factors;
class TForm_Selection_Outdoor_Unit;

namespace qvtest {

struct PageLine {
  QString category, type, unit;  // unit empty: none given
  int powerMode = 2;
  QVariant heat, total, sensible;
};

class PagesTest : public AppDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The selection (SE_MODE and switches from selectionAssignments), grouping 1 (its calculation
  // settings, then groupAssignments) and its lines in one room; then the modules and the pages.
  void Load(const std::vector<PageLine>& lines, const QStringList& groupAssignments = {},
            const QStringList& selectionAssignments = {});
  // Shows a page forward, as NEXT from the step before it does.
  void Show(TForm_Main* page);
  TForm_Selection_Correction_Factors* Factors() const;
  TForm_Selection_Outdoor_Unit* Outdoor() const;
  // Processes events until the pages' pending single-shot timers (focus, deferred posts and
  // recalculations, the warning) have fired; false at the ceiling.
  [[nodiscard]] bool Settle() const;
  // Lets a real interval pass, for what must not happen within it (a double click): else Settle().
  static void Wait(int ms);
  // A committed value of grouping 1 (read on a connection of its own).
  QVariant StoredGroup(const char* column) const;
  // The main window grabbed to the pictures folder (QV_TEST_PICTURES) when one is set.
  void Picture(const QString& name) const;
  TDataSet* Groups() const { return sel->IBQ_Groups; }
  // What the program log holds (written to a folder of the test's own).
  QString ProgramLog() const;

  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TDataModule_Selection> sel;
  CoreServicesStub services;
  MessageDialogAnswerer dialogs{MessageDialogAnswerer::Close(1)};
  TSelectionServices savedServices;
  QList<QPair<int, bool>> lastUsedSteps;
  QTemporaryDir logs;
  TForm_Draw* draw = nullptr;
};

}  // namespace qvtest
