// The open and save dialogs of the exchange commands, answered on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QListView>
#include <QRegularExpression>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "app/uOwnReplaceQuestion.h"
#include "app/ui/uFileDialogs.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/Waits.h"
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

namespace {

// The filter texts of the program's code, each a string literal: whole filters ("Name (*.a)|*.a",
// or Qt's "Name (*.a *.b);;All (*)"), and the sources that build one from an extension (their
// pieces " (*." and ")|*.").
struct TFiltersInCode {
  QStringList Whole;
  QStringList Builders;
};

TFiltersInCode FiltersInCode() {
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  TFiltersInCode found;
  const QDir root(qvtest::SourcePath(QString()));
  for (const QString& top : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (top == u"tests" || top == u"bench" || top.startsWith(u"build") || top.startsWith(u'.')) continue;
    QDirIterator it(root.filePath(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString code = QString::fromUtf8(file.readAll());
      for (auto m = literal.globalMatch(code); m.hasNext();) {
        const QString text = m.next().captured(1);
        if (text.contains(u"(*") && (text.contains(u"|*") || text.contains(u";;"))) found.Whole << text;
        else if (text == u" (*." || text.startsWith(u")|*.")) found.Builders << root.relativeFilePath(file.fileName());
      }
    }
  }
  found.Builders.removeDuplicates();
  found.Builders.sort();
  return found;
}

// The names of the files the dialog lists in its folder.
QStringList Listed(QFileDialog& dialog) {
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (!view || !view->model()) return {};
  QStringList names;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) names << view->model()->index(row, 0, root).data().toString();
  names.sort();
  return names;
}

}  // namespace

// Every filter of the program's file dialogs, found in its code, lists the files it names in an
// open dialog, and only those: each entry of the list of filters, chosen in turn.
TEST(FileDialogs, EveryFilterOfTheCodeListsTheFilesItNames) {
  const TFiltersInCode code = FiltersInCode();
  // The built ones with the values their sources give them: a commission document's kinds, and
  // the export's own default and product description.
  EXPECT_EQ(code.Builders, (QStringList{"documents/core/uArticleReport.cpp", "documents/uForm_Commission.cpp"}))
      << "a new place builds a filter: add its values here";
  QStringList filters = code.Whole;
  ASSERT_FALSE(filters.isEmpty()) << "the filters were found";
  const int whole = int(filters.size());
  for (const char* extension : {"odt", "doc", "docx"})
    filters << QStringLiteral("%1 (*.%1)|*.%1").arg(QLatin1String(extension));
  filters << QStringLiteral("txt (*.txt)|*.txt") << QStringLiteral("RTF (*.RTF)|*.RTF");
  int entries = 0;
  for (const QString& filter : std::as_const(filters)) {
    SCOPED_TRACE(filter.toStdString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Qt's list ("A (*.a);;B (*.b)") as the code hands it to Qt, the program's own through its dialog.
    const bool qtList = filter.contains(u";;");
    TFileChoice choice;
    choice.Directory = dir.path();
    choice.Filter = qtList ? QString() : filter;
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(choice, nullptr));
    if (qtList) dialog->setNameFilter(filter);
    const QStringList names = dialog->nameFilters();
    ASSERT_FALSE(names.isEmpty());
    // A file for each pattern the filter's text names, and one that none names.
    static const QRegularExpression patternPart(QStringLiteral(R"(\(([^()]*)\)\s*$)"));
    QStringList files = {QStringLiteral("zzz.unnamed")};
    for (const QString& name : names) {
      for (QString pattern : patternPart.match(name).captured(1).split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts)) {
        if (pattern == u"*" || pattern == u"*.*") continue;
        files << pattern.replace(u'*', QStringLiteral("file")).toLower();
      }
    }
    files.removeDuplicates();
    for (const QString& file : std::as_const(files)) {
      QFile f(dir.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dialog->show();
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      ++entries;
      // What the entry's text names, read as a user reads it: the patterns in its parentheses.
      const QStringList patterns =
          patternPart.match(name).captured(1).split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts);
      QStringList expected;
      for (const QString& file : std::as_const(files))
        for (const QString& pattern : patterns)
          if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern), QRegularExpression::CaseInsensitiveOption)
                  .match(file)
                  .hasMatch()) {
            expected << file;
            break;
          }
      expected.sort();
      ASSERT_FALSE(expected.isEmpty());
      dialog->selectNameFilter(name);
      EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(*dialog) == expected; }, qvtest::kWaitCeilingMs))
          << "listed: " << Listed(*dialog).join(u' ').toStdString() << "; named: " << expected.join(u' ').toStdString();
    }
  }
  std::cout << "[ FILTERS  ] " << whole << " filter texts in the code, " << filters.size() - whole
            << " built from their values; " << entries << " entries checked" << std::endl;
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
