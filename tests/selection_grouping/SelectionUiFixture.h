#pragma once
// The program's catalogue and a fresh user database holding one project, revision and selection,
// the reference and selection data modules on them, and the main window with the user
// interface's services, as the selection pages find them.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/uDataModule_Reference.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/AppDbFixture.h"

class TForm_Draw;

namespace qvtest {

class SelectionUiTest : public AppDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the statements on the user database, then creates the modules and opens revision 1's
  // selection.
  void Load(const QStringList& statements);
  // Runs the action once a modal dialog of the class is shown (polling the event loop).
  template <class Dialog>
  void WhenShown(QPointer<Dialog>& dialog, std::function<void(Dialog*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &dialog, action] {
      if (!dialog || !dialog->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      action(dialog.data());
      // A test that went wrong must not leave the modal loop running.
      if (dialog && dialog->isVisible()) dialog->QDialog::done(2);
    });
    timer->start();
  }
  // Saves a picture of the widget when QV_TEST_PICTURES names a folder.
  static void Grab(QWidget* widget, const QString& name);
  QVariant committed(const QString& sql) const { return Committed(userPath, sql); }

  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TDataModule_Selection> sel;
  TForm_Draw* draw = nullptr;
  TSelectionServices savedServices;
};

// The project, revision and selection (SE_MODE 2, the given product lines) of every test.
QStringList ProjectStatements(int selectionTcs);

}  // namespace qvtest
