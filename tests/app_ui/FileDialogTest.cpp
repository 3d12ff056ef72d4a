// The open and save dialogs of the exchange commands, answered on the offscreen platform.
#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/uOwnReplaceQuestion.h"
#include "app/ui/uFileDialogs.h"
#include "app/ui/uQtTranslations.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ShippedLanguages.h"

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

// Qt's own printer dialog in the user's language: its printer properties ("Printer Properties",
// the "Advanced" page), which Qt's own French catalogue leaves out, are in French and German, and
// in English without a language.
TEST(QtDialogs, ThePrintersPropertiesSpeakTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  InstallQtTranslations();
  const struct {
    quint32 id;
    const char *title, *advanced, *sided;
  } cases[] = {{1036, "Propriétés de l'imprimante", "Avancé", "Impression recto verso"},
               {1031, "Druckereigenschaften", "Erweitert", "Beidseitiger Druck"},
               {i18n::DefaultLanguageID, "Printer Properties", "Advanced", "Double Sided Printing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE((*languages).SetLanguageID(c.id));
    EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesDialog", "Printer Properties"), QString::fromUtf8(c.title));
    EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesWidget", "Advanced"), QString::fromUtf8(c.advanced));
    EXPECT_EQ(QCoreApplication::translate("QPrintSettingsOutput", "Double Sided Printing"), QString::fromUtf8(c.sided));
    // The printer dialog itself takes them.
    QPrinter printer;
    QPrintDialog dialog(&printer);
    for (QDialog* properties : dialog.findChildren<QDialog*>())
      if (properties->inherits("QPrintPropertiesDialog")) {
        EXPECT_EQ(properties->windowTitle(), QString::fromUtf8(c.title));
      }
  }
}
