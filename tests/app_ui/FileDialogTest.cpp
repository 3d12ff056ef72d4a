// The open and save dialogs of the exchange commands, answered on the offscreen platform.
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/uOwnReplaceQuestion.h"
#include "app/ui/uFileDialogs.h"

TEST(FileDialogs, FiltersTakeTheNamesAndPatternsOfTheFilterText) {
  EXPECT_EQ(FileDialogFilters("Quarvelon (*.qpr)|*.qpr|Quarvelon v1.0 (Old) (*.qpr)|*.qpr"),
            (QStringList{"Quarvelon (*.qpr)", "Quarvelon v1.0 (Old) (*.qpr)"}));
  EXPECT_EQ(FileDialogFilters("Pictures|*.png;*.jpg"), QStringList{"Pictures (*.png *.jpg)"});
  EXPECT_TRUE(FileDialogFilters("").isEmpty());
}

TEST(FileDialogs, ASaveDialogProposesTheNameAndReturnsTheChosenFormat) {
  QTemporaryDir dir;
  TFileChoice choice;
  choice.Save = true;
  choice.Title = "Export Project As";
  choice.Directory = dir.path();
  choice.FileName = "My_project";
  choice.Filter = "Quarvelon (*.qpr)|*.qpr|Quarvelon v1.0 (Old) (*.qpr)|*.qpr";
  choice.FilterIndex = 2;
  choice.DefaultExtension = "qpr";
  {
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(choice, nullptr));
    EXPECT_EQ(dialog->windowTitle(), "Export Project As");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->selectedNameFilter(), "Quarvelon v1.0 (Old) (*.qpr)");
    EXPECT_EQ(dialog->defaultSuffix(), "qpr");
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
  }
  {
    // A caller that asks its own question before replacing a file.
    const TOwnReplaceQuestion ownQuestion;
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(choice, nullptr));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  }
  // The user keeps the proposed name and presses Save.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(ShowFileDialog(choice, nullptr));
  EXPECT_EQ(choice.FileName, QDir(dir.path()).canonicalPath() + "/My_project.qpr");
  EXPECT_EQ(choice.FilterIndex, 2);

  // Cancelled: nothing comes back.
  TFileChoice open;
  open.Directory = dir.path();
  open.Filter = "Quarvelon Files (*.qpr)|*.qpr";
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(ShowFileDialog(open, nullptr));
  EXPECT_TRUE(open.FileName.isEmpty());
}
