// The CAD export dialog from real databases: the grouping's quantities (same unit three times, a
// fresh-air kit, change-over boxes counted per group, the outdoor unit), reset, and the export
// through the dialog with a missing block file reported.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QWindow>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uProjectFolders.h"
#include "app/uTextOr.h"
#include "app/ui/uApplication.h"
#include "drawings/electrical/uForm_CAD_Export.h"
#include "platform/data/DB.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/i18n/LangManager.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/GridClicks.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TestManager.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/WindowActivation.h"

namespace {

class CadDialog : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    qvtest::TestManager();
    refPath = CreateReferenceDatabase();
    userPath = CreateUserDatabase();
    ASSERT_FALSE(HasFailure());
    QStringList sql = {
        "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
        "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
        "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-10KVL2', 1)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (1, 1, 'DRAWING 1', 1)",
    };
    const QString line = QStringLiteral(
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_DK_CODE, IS_CH_CODE, "
        "IS_CHBOX_GROUP, IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE) VALUES (%1, 1, 1, 'QJX', '%2', %3, %4, %5, 'VRF2PKVL', 0)");
    sql << line.arg(1).arg("QJX-1.0KVL3", "NULL", "'XB-6.0R1'", "1") << line.arg(2).arg("QJX-1.0KVL3", "NULL", "'XB-6.0R1'", "1")
        << line.arg(3).arg("QJX-1.0KVL3", "'DVK-1'", "'XB-6.0R1'", "2") << line.arg(4).arg("QJX-1.5KVL3", "NULL", "NULL", "NULL");
    Connect(dm->IBDatabase_Reference, refPath);
    Connect(dm->IBDatabase_User, userPath);
    Exec(dm->IBDatabase_User, sql);  // committed before the reference module is made
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
    previous = SetCoreServices(&services);
    out = outDir.path() + "/export/";
    NewDialog();
  }
  // A dialog of the drawing in place of any earlier one, exporting into `out`; the list files it
  // opens are kept in `opened`.
  // Prepared and shown, not modal, with its controls shown as the main window shows a dialog's
  // (its focus probe among them), active, and its focus timer run: each list on its quantity column.
  void ShowAsTheProgramDoes() {
    {
      qvtest::ProgramFolders program(manager);
      dialog->PrepareDialog();
    }
    dialog->FormResize();
    dialog->show();
    for (QWidget* w : dialog->FormControls())
      if (ControlTag(w) != 2) w->show();
    ASSERT_TRUE(qvtest::ShowActive(dialog));
    ASSERT_TRUE(qvtest::TimersFired({&dialog->Timer_SetFocus}));
  }
  void NewDialog() {
    delete dialog.data();
    dialog = TForm_Ancestor::CreateWithParams<TForm_CAD_Export>(qApp, nullptr);
    dialog->DrawingId = 1;
    dialog->OpenListFile = [this](const QString& f) { opened << f; };
    dialog->OptionsFor = [this](const QString& cadDir) {
      TCadExportOptions o;
      o.CadDir = cadDir;
      o.MakeFolder = [this] {
        QDir().mkpath(out);
        return out;
      };
      o.ListFileName = "A_CAD_Export.txt";
      return o;
    };
  }
  void TearDown() override {
    delete dialog.data();
    SetCoreServices(previous);
    reference.reset();
    DataModule_Reference = nullptr;
    AppDbTest::TearDown();
  }
  int Quantity(TMemTable* t, const QString& code) {
    return t->Locate("FI_CODE", code) ? t->FieldByName("FI_QUANTITY")->AsInteger() : -1;
  }
  QString refPath, userPath, out;
  QTemporaryDir outDir;
  std::unique_ptr<TDataModule_Reference> reference;
  qvtest::CoreServicesStub services;
  TCoreServices* previous = nullptr;
  QPointer<TForm_CAD_Export> dialog;
  QStringList opened;
};

}  // namespace

TEST_F(CadDialog, QuantitiesOfTheGroupingResetAndExport) {
  dialog->PrepareDialog();
  EXPECT_GT(dialog->kbmMemTable_OU->RecordCount(), 5);
  EXPECT_EQ(dialog->kbmMemTable_IU->FieldByName("FI_CODE")->AsString(), "QJX-1.0KVL3");  // first with a quantity
  EXPECT_EQ(Quantity(dialog->kbmMemTable_IU, "QJX-1.0KVL3"), 3);
  EXPECT_EQ(Quantity(dialog->kbmMemTable_IU, "QJX-1.5KVL3"), 1);
  EXPECT_EQ(Quantity(dialog->kbmMemTable_DK, "DVK-1"), 1);
  EXPECT_EQ(Quantity(dialog->kbmMemTable_CH, "XB-6.0R1"), 2);  // two box groups
  EXPECT_EQ(Quantity(dialog->kbmMemTable_OU, "VRO-10KVL2"), 1);
  // Rows cannot be inserted.
  EXPECT_THROW(dialog->kbmMemTable_IU->Append(), EAbort);

  // The shipped blocks, where the started program finds them: all found; the list in the
  // tables' order; the user told where the files are.
  {
    qvtest::ProgramFolders program(manager);
    dialog->PrepareDialog();
  }
  dialog->AA_Button_Save_To_FileClick();
  EXPECT_EQ(dialog->LastResult.Status, TCadExportResult::TStatus::Done);
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  EXPECT_EQ(services.Informations, QStringList{"The CAD blocks and their list are saved in:\n" + out});
  services.Informations.clear();
  QFile list(out + "A_CAD_Export.txt");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(), "VRO-10KVL2;1;\r\nQJX-1.0KVL3;3;\r\nQJX-1.5KVL3;1;\r\nXB-6.0R1;2;\r\nDVK-1;1;\r\n");
  EXPECT_EQ(opened, QStringList{out + "A_CAD_Export.txt"});
  EXPECT_TRUE(dialog->AA_Button_Save_To_File->isVisibleTo(dialog));
  EXPECT_FALSE(dialog->ProgressBar_Export->isVisibleTo(dialog));

  // Reset: every quantity 0, nothing to export, no list opened.
  dialog->AA_Button_Reset_SelectionClick();
  EXPECT_EQ(Quantity(dialog->kbmMemTable_IU, "QJX-1.0KVL3"), 0);
  opened.clear();
  dialog->AA_Button_Save_To_FileClick();
  EXPECT_EQ(dialog->LastResult.Status, TCadExportResult::TStatus::NothingToExport);
  EXPECT_EQ(services.Informations, QStringList{"There is nothing to export."});
  EXPECT_TRUE(opened.isEmpty());
}

// The dialog opens on the quantity column: a quantity typed there replaces the one shown, and every
// click and type takes its keys, each confirmed by Enter, by a click on another cell, or by SAVE
// TO FILE pressed at once.
TEST_F(CadDialog, QuantitiesTypedOverTheirCellsAreTheListsQuantities) {
  enum class Confirm { Enter, ClickElsewhere, SaveAtOnce };
  for (const Confirm confirm : {Confirm::Enter, Confirm::ClickElsewhere, Confirm::SaveAtOnce}) {
    SCOPED_TRACE(int(confirm));
    NewDialog();
    ASSERT_NO_FATAL_FAILURE(ShowAsTheProgramDoes());
    // The outdoor unit's 1: typed over where the dialog opens, without a click.
    ASSERT_EQ(dialog->kbmMemTable_OU->FieldByName("FI_CODE")->AsString(), "VRO-10KVL2");
    ASSERT_TRUE(dialog->AA_DBGrid_OU->hasFocus() || dialog->AA_DBGrid_OU->isAncestorOf(QApplication::focusWidget()));
    auto confirmed = [&](TAA_DBGrid* grid) {
      switch (confirm) {
        case Confirm::Enter: qvtest::UserWindowKey(grid, Qt::Key_Return); break;
        case Confirm::ClickElsewhere:
          qvtest::UserClick(dialog->AA_DBGrid_DK->viewport(),
                            qvtest::GridCellPoint(dialog->AA_DBGrid_DK, "FI_REFERENCE", dialog->kbmMemTable_DK->RecNo()));
          break;
        case Confirm::SaveAtOnce: break;
      }
    };
    qvtest::UserType(dialog->AA_DBGrid_OU, "7");
    confirmed(dialog->AA_DBGrid_OU);
    // QJX-1.0KVL3's 3: clicked, then three quantities typed over it in turn.
    TAA_DBGrid* units = dialog->AA_DBGrid_IU;
    ASSERT_TRUE(dialog->kbmMemTable_IU->Locate("FI_CODE", "QJX-1.0KVL3"));
    // SAVE pressed at once takes the one quantity typed (a click on a cell being edited places the caret).
    const std::vector<const char*> quantities = confirm == Confirm::SaveAtOnce ? std::vector<const char*>{"9"}
                                                                               : std::vector<const char*>{"5", "2", "9"};
    for (const char* typed : quantities) {
      SCOPED_TRACE(typed);
      qvtest::UserClick(units->viewport(), qvtest::GridCellPoint(units, "FI_QUANTITY", dialog->kbmMemTable_IU->RecNo()));
      qvtest::UserType(units, typed);
      if (confirm != Confirm::SaveAtOnce) {
        confirmed(units);
        EXPECT_EQ(Quantity(dialog->kbmMemTable_IU, "QJX-1.0KVL3"), QString(typed).toInt());
        ASSERT_TRUE(dialog->kbmMemTable_IU->Locate("FI_CODE", "QJX-1.0KVL3"));
      }
    }
    qvtest::UserClick(dialog->AA_Button_Save_To_File);
    EXPECT_EQ(dialog->LastResult.Status, TCadExportResult::TStatus::Done);
    QFile list(out + "A_CAD_Export.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray text = list.readAll();
    EXPECT_TRUE(text.startsWith("VRO-10KVL2;7;\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nQJX-1.0KVL3;9;\r\n")) << text.toStdString();
    list.close();
    QFile::remove(out + "A_CAD_Export.txt");
    dialog->hide();
  }
}

// A quantity typed over its cell is kept however the cell was reached, by a click or by the arrow
// keys from the row above or below (a click there first, or a second click on it as the current
// cell, which opens its editor, or a second click there once the list moved to another row in
// between, which goes back to it), and however it is left: Tab, Shift+Tab or Enter.
TEST_F(CadDialog, AQuantityReachedByClickOrArrowsIsKeptWhateverKeyLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(ShowAsTheProgramDoes());
  TAA_DBGrid* units = dialog->AA_DBGrid_IU;
  TMemTable* table = dialog->kbmMemTable_IU;
  ASSERT_TRUE(table->Locate("FI_CODE", "QJX-1.5KVL3"));
  const int row = table->RecNo();
  ASSERT_GT(row, 1);
  enum class Way { Click, ArrowDown, ArrowUp, ArrowDownFromItsEditor, ArrowUpFromItsEditor, ArrowDownAfterTheListMoved };
  int typed = 4;
  for (const Way way : {Way::Click, Way::ArrowDown, Way::ArrowUp, Way::ArrowDownFromItsEditor, Way::ArrowUpFromItsEditor,
                        Way::ArrowDownAfterTheListMoved})
    for (const auto& [key, modifiers] : std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Return, Qt::NoModifier}}) {
      SCOPED_TRACE(QStringLiteral("way %1, key %2 %3").arg(int(way)).arg(int(key)).arg(int(modifiers)).toStdString());
      const bool down = way == Way::ArrowDown || way == Way::ArrowDownFromItsEditor || way == Way::ArrowDownAfterTheListMoved;
      const bool twice = way != Way::Click && way != Way::ArrowDown && way != Way::ArrowUp;
      const int from = way == Way::Click ? row : down ? row - 1 : row + 1;
      table->SetRecNo(row);
      for (int click = 0; click < (twice ? 2 : 1); ++click) {
        if (click == 1 && way == Way::ArrowDownAfterTheListMoved) table->SetRecNo(row);
        qvtest::UserClick(units->viewport(), qvtest::GridCellPoint(units, "FI_QUANTITY", from));
      }
      if (way != Way::Click) qvtest::UserWindowKey(units, down ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_EQ(table->RecNo(), row);
      ++typed;
      qvtest::UserType(units, QString::number(typed));
      qvtest::UserWindowKey(units, key, modifiers);
      EXPECT_EQ(Quantity(table, "QJX-1.5KVL3"), typed);
    }
}

// SAVE TO FILE again on a disk that takes only the first bytes of a file: no block fits, the
// export ends as a failure said once with the error sign, nothing says "saved" or opens, and the
// earlier list stays whole.
TEST_F(CadDialog, AnExportWhoseCopiesDoNotFitFailsAndKeepsTheEarlierList) {
  {
    qvtest::ProgramFolders program(manager);
    dialog->PrepareDialog();
  }
  dialog->AA_Button_Save_To_FileClick();
  ASSERT_EQ(dialog->LastResult.Status, TCadExportResult::TStatus::Done);
  const QString list = out + "A_CAD_Export.txt";
  QFile before(list);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray earlier = before.readAll();
  before.close();
  ASSERT_FALSE(earlier.isEmpty());
  services.Informations.clear();
  opened.clear();
  {
    const qvtest::TFileSizeLimit disk(20);
    ASSERT_TRUE(disk.IsSet());
    dialog->AA_Button_Save_To_FileClick();
  }
  EXPECT_NE(dialog->LastResult.Status, TCadExportResult::TStatus::Done);
  EXPECT_EQ(dialog->LastResult.FailedCopies.size(), 5);
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors.first().startsWith("The CAD export failed: 5 of 5 blocks were not written")) << services.Errors.first().toStdString();
  EXPECT_TRUE(services.Informations.isEmpty()) << services.Informations.join('\n').toStdString();
  EXPECT_TRUE(opened.isEmpty());
  QFile after(list);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), earlier);
  EXPECT_TRUE(dialog->AA_Button_Save_To_File->isVisibleTo(dialog));
  EXPECT_FALSE(dialog->ProgressBar_Export->isVisibleTo(dialog));
}

// Several references differ only at their end: each one shows whole in its column, and the
// wider lists still stand side by side inside the dialog, the buttons beside them. Shown, in
// each language, every list opens at its first column (no scroll to the right, where only the
// quantities would show) with the reference and the quantity columns whole in view.
TEST_F(CadDialog, EveryReferenceShowsWhole) {
  // A long reference among the outdoor units.
  TMemTable* units = DataModule_Reference->kbmMemTable_Outdoor_Unit;
  ASSERT_TRUE(units->Locate("OU_REF_STATE", 0));
  const QVariant current = units->FieldByName("OU_CODE")->AsVariant();
  const QString saved = units->FieldByName("OU_REFERENCE")->AsString();
  units->Edit();
  units->FieldByName("OU_REFERENCE")->SetAsString("VRO 16KVRT3E-WW 2");
  units->Post();
  const auto restore = qScopeGuard([&] {
    units->Locate("OU_CODE", current);
    units->Edit();
    units->FieldByName("OU_REFERENCE")->SetAsString(saved);
    units->Post();
  });
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  for (const quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(lang.SetLanguageID(language));
    delete dialog.data();
    dialog = TForm_Ancestor::CreateWithParams<TForm_CAD_Export>(qApp, nullptr);
    dialog->DrawingId = 1;
    for (int round = 0; round < 2; ++round) {  // opened again, it lays out the same
      SCOPED_TRACE(round);
      dialog->PrepareDialog();
      dialog->FormResize();
      dialog->show();
      // Shown as the main window shows a dialog's controls.
      for (TAA_DBGrid* grid : {dialog->AA_DBGrid_OU, dialog->AA_DBGrid_IU, dialog->AA_DBGrid_CH, dialog->AA_DBGrid_DK}) grid->show();
      ASSERT_TRUE(qvtest::WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
      // The focus timer puts each list on its quantity column, as the user finds it.
      ASSERT_TRUE(qvtest::TimersFired({&dialog->Timer_SetFocus}));
      const std::pair<TAA_DBGrid*, TMemTable*> lists[] = {{dialog->AA_DBGrid_OU, dialog->kbmMemTable_OU},
                                                          {dialog->AA_DBGrid_IU, dialog->kbmMemTable_IU},
                                                          {dialog->AA_DBGrid_CH, dialog->kbmMemTable_CH},
                                                          {dialog->AA_DBGrid_DK, dialog->kbmMemTable_DK}};
      for (const auto& [grid, table] : lists) {
        const std::string name = grid->objectName().toStdString();
        const int width = grid->Columns()[0]->Width();
        const QFontMetrics metrics(grid->font());
        for (table->First(); !table->Eof(); table->Next()) {
          const QString reference = table->FieldByName("FI_REFERENCE")->AsString();
          EXPECT_LE(metrics.horizontalAdvance(reference) + 4, width) << reference.toStdString() << " in " << name;
        }
        EXPECT_TRUE(dialog->rect().contains(grid->geometry())) << name;
        ASSERT_TRUE(grid->isVisible()) << name;
        // At its first column, without a scroll to the right.
        EXPECT_EQ(grid->LeftColumn(), grid->IndicatorOffset()) << name;
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0) << name;
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << name << ": both columns fit, nothing to scroll";
        // Both columns whole in view, on the title row and on every record's row shown.
        const QRect view = grid->viewport()->rect();
        for (int column = 0; column < 2; ++column) {
          TColumn* c = grid->Columns()[column];
          const QRect title = grid->GetCellBounds(grid->IndicatorOffset() + column, 0);
          EXPECT_TRUE(view.contains(title)) << name << " column " << column << " at " << title.x() << "+" << title.width()
                                            << " of " << view.width();
          const QFont font = c->Title().Font().resolve(grid->viewport()->font());
          EXPECT_EQ(CellTextShown(QFontMetrics(font, grid->viewport()), title.adjusted(1, 1, -1, -1), c->Title().Caption(), 1, 0,
                                  true, 0, 0)
                        .toStdString(),
                    c->Title().Caption().toStdString())
              << name;
          for (int row = grid->TitleOffset(); row < grid->TitleOffset() + grid->DataLink()->RecordCount(); ++row) {
            const QRect cell = grid->GetCellBounds(grid->IndicatorOffset() + column, row);
            EXPECT_TRUE(view.contains(cell)) << name << " column " << column << " row " << row;
          }
        }
        // The rows' texts as the cells show them.
        const int rows = grid->DataLink()->RecordCount();
        const int active = grid->DataLink()->ActiveRecord();
        for (int row = 0; row < rows; ++row) {
          grid->DataLink()->SetActiveRecord(row);
          for (int column = 0; column < 2; ++column) {
            const QString text = grid->Columns()[column]->GetField()->DisplayText();
            const QRect cell = grid->GetCellBounds(grid->IndicatorOffset() + column, grid->TitleOffset() + row);
            EXPECT_EQ(
                CellTextShown(QFontMetrics(grid->Columns()[column]->Font(), grid->viewport()), cell, text, 2, 0, true, 0, 0).toStdString(),
                text.toStdString())
                << name << " row " << row;
          }
        }
        grid->DataLink()->SetActiveRecord(active);
      }
      EXPECT_LE(dialog->AA_DBGrid_OU->geometry().right(), dialog->AA_DBGrid_IU->x());
      EXPECT_LE(dialog->AA_DBGrid_IU->geometry().right(), dialog->AA_DBGrid_CH->x());
      EXPECT_LE(dialog->AA_DBGrid_CH->geometry().right(), dialog->AA_Button_Reset_Selection->x());
      EXPECT_TRUE(dialog->rect().contains(dialog->AA_Button_Reset_Selection->geometry()));
      // Once painted, at their pictures' size, SAVE TO FILE still stands 12 px left of CLOSE.
      ASSERT_TRUE(dialog->AA_Button_OK);
      for (QWidget* button : {static_cast<QWidget*>(dialog->AA_Button_Save_To_File), static_cast<QWidget*>(dialog->AA_Button_OK)})
        button->show();
      dialog->grab();
      EXPECT_EQ(dialog->AA_Button_OK->x() - dialog->AA_Button_Save_To_File->geometry().right() - 1, 12);
      EXPECT_EQ(dialog->AA_Button_Save_To_File->y(), dialog->AA_Button_OK->y());
      if (const QString pictures = qEnvironmentVariable("QV_TEST_PICTURES"); !pictures.isEmpty())
        dialog->grab().save(QStringLiteral("%1/cad-export-%2.png").arg(pictures).arg(language));
      dialog->hide();
    }
  }
}

// The dialog's own buttons and the message after an export in the user's language.
TEST_F(CadDialog, ButtonsAndMessagesSpeakTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  const struct {
    quint32 id;
    const char *close, *save, *written;
  } cases[] = {{1036, "FERMER", "ENREGISTRER DANS UN FICHIER", "Les blocs CAO et leur liste sont enregistrés dans :"},
               {1031, "SCHLIESSEN", "IN DATEI SPEICHERN", "Die CAD-Blöcke und ihre Liste wurden gespeichert unter:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.close);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    NewDialog();
    {
      qvtest::ProgramFolders program(manager);
      dialog->PrepareDialog();
    }
    EXPECT_EQ(dialog->AA_Button_OK->Caption(), QString::fromUtf8(c.close));
    EXPECT_EQ(dialog->AA_Button_Save_To_File->Caption(), QString::fromUtf8(c.save));
    services.Informations.clear();
    dialog->AA_Button_Save_To_FileClick();
    EXPECT_EQ(services.Informations, QStringList{QString::fromUtf8(c.written) + '\n' + out});
  }
}

// A quantity too large for a number typed into its cell as a user types it (a click on the cell,
// the keys, Return), with the program's own error dialog: refused once, in the user's language,
// naming the range; the cell keeps its earlier quantity, and SAVE TO FILE then exports it and
// CLOSE closes, without a word more.
TEST_F(CadDialog, AQuantityPastItsRangeIsRefusedOnceAndTheDialogWorksOn) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  // The data layer's texts in the user's language, as the started program has them.
  SetDataTexts(&TextOr);
  const auto dataTexts = qScopeGuard([] { SetDataTexts(nullptr); });
  qvtest::MessageDialogAnswerer dialogs;
  const struct {
    quint32 id;
    const char* said;
  } cases[] = {
      {i18n::DefaultLanguageID, "99999999999999999999 is not a valid value. The allowed range is 0 to 64."},
      {1036, "99999999999999999999 n'est pas une valeur valable. Les valeurs permises vont de 0 à 64."},
      {1031, "99999999999999999999 ist kein gültiger Wert. Erlaubt sind Werte von 0 bis 64."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    NewDialog();
    opened.clear();
    {
      qvtest::ProgramFolders program(manager);
      dialog->PrepareDialog();
    }
    // Shown as the program shows it, modal; the gestures are posted into its loop.
    bool ran = false;
    QTimer::singleShot(0, dialog, [&] {
      const auto leave = qScopeGuard([&] {
        if (dialog && dialog->isVisible()) dialog->done(0);
      });
      // Its controls shown as the main window shows a dialog's, its focus probe among them.
      for (QWidget* w : dialog->FormControls())
        if (ControlTag(w) != 2) w->show();
      ASSERT_TRUE(qvtest::ShowActive(dialog));
      ASSERT_TRUE(qvtest::TimersFired({&dialog->Timer_SetFocus}));
      TMemTable* t = dialog->kbmMemTable_IU;
      ASSERT_TRUE(t->Locate("FI_CODE", "QJX-1.0KVL3"));
      TAA_DBGrid* grid = dialog->AA_DBGrid_IU;
      dialogs.Texts.clear();
      qvtest::UserClick(grid->viewport(), qvtest::GridCellPoint(grid, "FI_QUANTITY", t->RecNo()));
      // F2 opens the cell's editor with its text; Backspace takes the text away.
      qvtest::UserWindowKey(grid, Qt::Key_F2);
      QApplication::processEvents();
      for (int i = 0; i < 24; ++i) qvtest::UserWindowKey(grid, Qt::Key_Backspace);
      qvtest::UserType(grid, "99999999999999999999");
      qvtest::UserWindowKey(grid, Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_EQ(dialogs.Texts, QStringList{QString::fromUtf8(c.said)});
      EXPECT_EQ(Quantity(t, "QJX-1.0KVL3"), 3);
      dialogs.Texts.clear();
      services.Informations.clear();
      qvtest::UserClick(dialog->AA_Button_Save_To_File);
      QApplication::processEvents();
      EXPECT_TRUE(dialogs.Texts.isEmpty()) << dialogs.Texts.join('|').toStdString();
      EXPECT_EQ(dialog->LastResult.Status, TCadExportResult::TStatus::Done);
      EXPECT_EQ(opened, QStringList{dialog->LastResult.ListFile});
      QFile list(dialog->LastResult.ListFile);
      EXPECT_TRUE(list.open(QIODevice::ReadOnly) && list.readAll().contains("QJX-1.0KVL3;3;")) << dialog->LastResult.ListFile.toStdString();
      qvtest::UserClick(dialog->AA_Button_OK);
      QApplication::processEvents();
      EXPECT_TRUE(dialogs.Texts.isEmpty()) << dialogs.Texts.join('|').toStdString();
      ran = true;
    });
    dialog->exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
  }
}

// "Nothing to export" comes once the export has ended: the progress, its label and Cancel are gone
// and the hourglass is off while the user reads it; the buttons come back after it.
TEST_F(CadDialog, NothingToExportIsSaidOnceTheProgressIsGone) {
  struct Watching : qvtest::CoreServicesStub {
    std::function<void()> Seen;
    void ShowInformation(const QString& text) override {
      if (Seen) Seen();
      CoreServicesStub::ShowInformation(text);
    }
  } watching;
  dialog->PrepareDialog();
  dialog->AA_Button_Reset_SelectionClick();
  bool progressShown = true, labelShown = true, cancelShown = true;
  int waits = -1;
  watching.Seen = [&] {
    progressShown = dialog->ProgressBar_Export->isVisibleTo(dialog);
    labelShown = dialog->Label_Export->isVisibleTo(dialog);
    cancelShown = dialog->AA_Button_Cancel && dialog->AA_Button_Cancel->isVisibleTo(dialog);
    waits = watching.WaitDepth;
  };
  dialog->AA_Button_Save_To_FileClick();
  ASSERT_EQ(watching.Informations, QStringList{"There is nothing to export."});
  EXPECT_FALSE(progressShown);
  EXPECT_FALSE(labelShown);
  EXPECT_FALSE(cancelShown);
  EXPECT_EQ(waits, 0) << "the hourglass is off";
  EXPECT_EQ(watching.WaitDepth, 0);
  EXPECT_TRUE(dialog->AA_Button_Save_To_File->isVisibleTo(dialog));
  EXPECT_TRUE(dialog->AA_Button_Reset_Selection->isVisibleTo(dialog));
}

// An export folder that cannot be made ends the export: the buttons are back, the progress gone and
// the hourglass off when the reason is shown, and nothing is opened.
TEST_F(CadDialog, AFolderThatCannotBeMadeIsSaidOnceTheExportHasEnded) {
  struct Watching : qvtest::CoreServicesStub {
    std::function<void()> Seen;
    void ShowError(const QString& text) override {
      if (Seen) Seen();
      CoreServicesStub::ShowError(text);
    }
  } watching;
  {
    qvtest::ProgramFolders program(manager);
    dialog->PrepareDialog();
  }
  dialog->OptionsFor = [](const QString& cadDir) {
    TCadExportOptions o;
    o.CadDir = cadDir;
    o.MakeFolder = []() -> QString { throw EFolderError("Can not create : /nowhere/CAD_Export"); };
    o.ListFileName = "A_CAD_Export.txt";
    return o;
  };
  bool progressShown = true, saveShown = false, closeShown = false;
  int waits = -1;
  watching.Seen = [&] {
    progressShown = dialog->ProgressBar_Export->isVisibleTo(dialog);
    saveShown = dialog->AA_Button_Save_To_File->isVisibleTo(dialog);
    closeShown = dialog->AA_Button_OK->isVisibleTo(dialog);
    waits = watching.WaitDepth;
  };
  opened.clear();
  dialog->AA_Button_Save_To_FileClick();
  EXPECT_EQ(dialog->LastResult.Status, TCadExportResult::TStatus::FolderFailed);
  ASSERT_EQ(watching.Errors, QStringList{"Can not create : /nowhere/CAD_Export"});
  EXPECT_FALSE(progressShown);
  EXPECT_TRUE(saveShown);
  EXPECT_TRUE(closeShown);
  EXPECT_EQ(waits, 0) << "the hourglass is off";
  EXPECT_TRUE(opened.isEmpty());
}
