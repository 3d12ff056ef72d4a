// The commissioning page hosted in the main window over a seeded revision: the charge of each
// grouping's piping drawing, the panels and NEXT by grouping, the export of a stored document or
// of the catalogue's template merged, the import that replaces a stored document only when asked
// and only with a word-processor document, and the revision book's silent export.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <memory>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/uDataModule_Project.h"
#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "app/uQ.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessageDialog.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uMailing.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Commission.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Quotation.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uRefrigerant_Load_Calculation.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestNamespace.h"
#include "tests/support/UserGestures.h"
#include "tests/documents/DocumentPageFixture.h"

namespace qvtest {
namespace {

// Revision B of project "Tower A": grouping G 1 calculated with controls and a piping drawing
// (outdoor unit, a pipe, an indoor unit), Pending not calculated, Bus a control-bus line, Bare
// calculated without a drawing, Flats a multi-split line with its drawing.
QStringList PageSeed() {
  QStringList s = {
      "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, CO_ADDRESS_LINE_1, CO_POSTAL_CODE, CO_CITY) "
      "VALUES (1, 'ACME', '12 rue des Lilas', '69003', 'Lyon')",
      "INSERT INTO USERS (US_ID, US_NAME, US_FIRST_NAME) VALUES (1, 'Dupont', 'Jeanne')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower A')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_LAST_USED_STEP) VALUES (1, 1, 'B', '2026-01-05', 23)",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (1, 1, 'Office')",
  };
  const char* groups[][4] = {{"1", "G 1", "1", "VRF2PKVL"},
                             {"2", "Pending", "0", "VRF2PKVL"},
                             {"3", "Bus", "1", "TRELLIS"},
                             {"4", "Bare", "1", "VRF2PKVL"},
                             {"5", "Flats", "1", "MULTI"}};
  for (const auto& g : groups) {
    s << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED, GR_SORT_ORDER) "
                        "VALUES (%1, '%2', 'VRO-8KVL2', %3, %1)")
             .arg(g[0], g[1], g[2]);
    s << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                        "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE) VALUES (%1, 1, %1, 'QJX', 'QJX-1.0KVL3', '%2', 0, 1)")
             .arg(g[0], g[3]);
  }
  s << "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_SHORT_NAME, DR_QUANTITATIVE) VALUES (1, 1, 1, 'DRAWING 1', 1)"
    << "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, DI_REFERENCE) VALUES (1, 1, 5, 'VRO-8KVL2', 'VRO 8KVL2')"
    << "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_PIPING_LENGTH, DI_LIQUID_PIPE_SIZE) VALUES (2, 1, 1, 40, '9.52')"
    << "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, IS_ID) VALUES (3, 1, 6, 1)"
    << "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_SHORT_NAME) VALUES (2, 5, 1, 'FLATS')"
    << "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, DI_REFERENCE) VALUES (4, 2, 5, 'VRO-8KVL2', 'VRO 8KVL2')";
  return s;
}

QByteArray Read(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray Entry(const QString& zipName, const QString& entry) {
  QuaZip zip(zipName);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(entry)) return {};
  QuaZipFile f(&zip);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CommissionPage : public DocumentPageTest {
 protected:
  QStringList Seed() const override { return PageSeed(); }
  void SetUp() override {
    DocumentPageTest::SetUp();
    savedLanguage = manager->LanguageCode;
    manager->LanguageCode = QStringLiteral("EN");
    SetDocumentViewer([this](const QString& file) { shown << file; });
  }
  void TearDown() override {
    SetDocumentViewer({});
    manager->LanguageCode = savedLanguage;
    DocumentPageTest::TearDown();
  }
  TForm_Commission* OpenPage() { return Open(Form_Commission); }
  void Select(int groupId) {
    ASSERT_TRUE(DataModule_Selection->IBQ_Groups->Locate("GR_ID", groupId));
    qvtest::Flush();
  }
  static bool Shown(QWidget* w) { return w->isVisibleTo(Form_Draw); }
  static void Click(TAA_ButtonEx* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    qvtest::Flush();
  }
  QByteArray Stored(const char* column, int groupId) const {
    return Committed(userPath, QStringLiteral("SELECT %1 FROM GROUPS WHERE GR_ID = %2").arg(column).arg(groupId))
        .toByteArray();
  }
  // The file dialog answers with the name in the test's folder.
  void AnswerFile(const QString& name) {
    services.OnChooseFile = [this, name](TFileChoice& choice) {
      choice.FileName = files.filePath(name);
      return true;
    };
  }

  QString savedLanguage;
  QTemporaryDir files;
  QStringList shown;
};

TEST_F(CommissionPage, ShowsEachGroupingsChargeAndLetsNextOnOnlyWhereThereIsSomethingToCommission) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Panel_Refrigerant->window(), draw) << "hosted in the main window";
  EXPECT_EQ(DataModule_Selection->IBQ_Groups->RecordCount(), 5);
  // The charge is computed and written into the drawing row as the drawing becomes current.
  TRefrigerant_Load_Calculation expected;
  expected.Calculate(1);
  EXPECT_DOUBLE_EQ(expected.OutdoorUnitCharge, 6.8);
  EXPECT_GT(expected.TotalCharge, expected.OutdoorUnitCharge);
  TDataSet* drawing = Datamodule_Drawing->IBQ_Drawing;
  EXPECT_DOUBLE_EQ(drawing->FieldByName("DR_REFRIGERANT_LOAD_TOTAL")->AsFloat(), expected.TotalCharge);
  EXPECT_EQ(page->DBEdit_Outdoor_Unit->text(), drawing->FieldByName("DR_REFRIGERANT_LOAD_OU")->DisplayText());
  EXPECT_EQ(page->DBEdit_Total->text(), drawing->FieldByName("DR_REFRIGERANT_LOAD_TOTAL")->DisplayText());
  EXPECT_EQ(page->DBEdit_Drawing_Name->text(), "DRAWING 1");
  EXPECT_EQ(page->Label_Refrigerant->text(), "R410A");
  EXPECT_EQ(page->Label_OU->text(), " VRO 8KVL2 ");
  EXPECT_TRUE(Shown(page->Panel_Refrigerant));
  EXPECT_TRUE(Shown(page->Panel_Icon));
  EXPECT_TRUE(page->NextEnabled);
  // Saving commits the stored charge.
  ASSERT_TRUE(page->Save(true));
  EXPECT_NEAR(Committed(userPath, "SELECT DR_REFRIGERANT_LOAD_TOTAL FROM DRAWING WHERE DR_ID = 1").toDouble(),
              expected.TotalCharge, 1e-9);
  if (const QString dir = qEnvironmentVariable("QV_GRAB_DIR"); !dir.isEmpty()) {
    QTest::qWait(300);  // a real interval: the window system paints, and nothing here tells when
    QApplication::primaryScreen()->grabWindow(0).save(dir + "/commission.png");
  }

  const struct {
    int group;
    const char* label;
    bool panels, next;
  } cases[] = {{2, "not calculated", false, false},
               {3, "control bus only", false, true},
               {4, "no piping drawing", false, false},
               {5, "multi-split", true, true},
               {1, "back to the drawn grouping", true, true}};
  for (const auto& c : cases) {
    Select(c.group);
    EXPECT_EQ(Shown(page->Panel_Refrigerant), c.panels) << c.label;
    EXPECT_EQ(Shown(page->Panel_Icon), c.panels) << c.label;
    EXPECT_EQ(Shown(page->DBEdit_Drawing_Name), c.panels) << c.label;
    EXPECT_EQ(page->NextEnabled, c.next) << c.label;
  }
  // A grouping with nothing to commission takes the revision's last step back to this one.
  EXPECT_EQ(DataModule_Project->IBQuery_Revision->FieldByName("RE_LAST_USED_STEP")->AsInteger(), 22);
  // NEXT from a multi-split line ends the project.
  Select(5);
  page->NextClick(page);
  EXPECT_TRUE(QTest::qWaitFor([&] { return draw->CurrentPage.data() == Form_Project_End.data(); }, qvtest::kWaitCeilingMs));
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Project_End.data()));
}

// A double click on the drawing's row, through the window (press, release, double click,
// release), acts as NEXT once; a click only chooses the row.
TEST_F(CommissionPage, ADoubleClickOnTheDrawingActsAsNextOnce) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  const qvtest::TDoubleClickSite site{"documents/uForm_Commission.cpp", "AA_DBGrid_Drawing_Revision_Number"};
  SCOPED_TRACE(site.Wiring);
  Select(5);
  ASSERT_TRUE(page->NextEnabled);
  TAA_DBGrid* grid = page->AA_DBGrid_Drawing_Revision_Number;
  const QPoint row = GridCellPoint(grid, "DR_SHORT_NAME", 1);
  UserClick(grid->viewport(), row);
  QApplication::processEvents();
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(page));
  UserDoubleClick(grid->viewport(), row);
  EXPECT_TRUE(QTest::qWaitFor([&] { return draw->CurrentPage.data() == Form_Project_End.data(); }, qvtest::kWaitCeilingMs));
  EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(u'\n').toStdString();
}

// A piping drawing whose outdoor unit is not on it: nothing to commission there, but its technical
// data stay at hand whenever the popup has rows for it (in French, the link of the web product).
class CommissionPageWithoutOutdoorUnit : public CommissionPage {
 protected:
  QStringList Seed() const override {
    QStringList seed = PageSeed();
    const qsizetype removed =
        seed.removeIf([](const QString& statement) { return statement.contains("VALUES (1, 1, 5, 'VRO-8KVL2'"); });
    EXPECT_EQ(removed, 1);
    return seed;
  }
};

TEST_F(CommissionPageWithoutOutdoorUnit, TheTechnicalDataButtonFollowsThePopupsRows) {
  manager->LanguageCode = QStringLiteral("FR");
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->DBEdit_Drawing_Name->text(), "DRAWING 1");
  EXPECT_FALSE(Shown(page->Panel_Refrigerant));
  EXPECT_FALSE(Shown(page->Panel_Icon));
  EXPECT_FALSE(page->NextEnabled);
  EXPECT_TRUE(Shown(page->AA_ButtonEx_TechData)) << "the popup has the French link";
  // Without a row in the popup there is nothing to show.
  manager->LanguageCode = QStringLiteral("EN");
  Select(5);
  Select(1);
  EXPECT_FALSE(Shown(page->AA_ButtonEx_TechData));
}

// The button's test makes a popup of its own: one the user keeps open stays open while other
// groupings and drawings become current, and the button stays.
TEST_F(CommissionPageWithoutOutdoorUnit, AnOpenTechnicalDataPopupKeepsItsButtonWhenTheDrawingChanges) {
  manager->LanguageCode = QStringLiteral("FR");
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(Shown(page->AA_ButtonEx_TechData));
  Click(page->AA_ButtonEx_TechData);
  ASSERT_TRUE(Form_Technical_Data);
  const QPointer<TForm_Technical_Data> open = Form_Technical_Data.data();
  Select(5);
  EXPECT_TRUE(Shown(page->AA_ButtonEx_TechData));
  Select(1);
  EXPECT_TRUE(Shown(page->AA_ButtonEx_TechData));
  EXPECT_TRUE(open);
  EXPECT_EQ(Form_Technical_Data.data(), open.data());
  // The button still closes it.
  Click(page->AA_ButtonEx_TechData);
  EXPECT_FALSE(Form_Technical_Data);
}

TEST_F(CommissionPage, ExportMergesTheTemplateWhenNothingIsStoredElseGivesTheStoredDocument) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  AnswerFile("merged.odt");
  Click(page->AA_ButtonEx_CheckList_Export);
  ASSERT_EQ(services.FileChoices.size(), 1);
  const TFileChoice& asked = services.FileChoices[0];
  EXPECT_TRUE(asked.Save);
  EXPECT_EQ(asked.Title, "Export Checklist File As");
  EXPECT_EQ(asked.FileName, "ACME_TOWER_A_B_G_1_Check_List.odt");
  EXPECT_TRUE(asked.Directory.endsWith("/Commission/")) << asked.Directory.toStdString();
  EXPECT_TRUE(QDir(asked.Directory).exists());
  const QString merged = files.filePath("merged.odt");
  const QString content = QString::fromUtf8(Entry(merged, "content.xml"));
  for (const char* value : {"Installation check list", "ACME", "DupontJeanne", "TOWER A", "G 1", "Revision: B"})
    EXPECT_TRUE(content.contains(QString::fromLatin1(value))) << value;
  EXPECT_EQ(shown, QStringList({files.path(), merged})) << "its folder, then the document";
  EXPECT_TRUE(QFile::exists(TMailing::DataFileName(merged)));
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join(u'\n').toStdString();

  // A stored report is given back as it is: no template, no merge.
  const QByteArray stored = Read(merged);
  ASSERT_FALSE(stored.isEmpty());
  TDataSet* groups = DataModule_Selection->IBQ_Groups;
  groups->Edit();
  groups->FieldByName("GR_COMMISSION_REPORT")->SetAsBytes(stored);
  groups->Post();
  shown.clear();
  AnswerFile("report.odt");
  Click(page->AA_ButtonEx_CommissionReport_Export);
  ASSERT_EQ(services.FileChoices.size(), 2);
  EXPECT_EQ(services.FileChoices[1].Title, "Export Commission Report File As");
  EXPECT_EQ(services.FileChoices[1].FileName, "ACME_TOWER_A_B_G_1_Commissioning_Report.odt");
  EXPECT_EQ(Read(files.filePath("report.odt")), stored);
  EXPECT_FALSE(QFile::exists(TMailing::DataFileName(files.filePath("report.odt"))));
  EXPECT_EQ(shown, QStringList({files.path(), files.filePath("report.odt")}));

  // Cancelled, nothing is written.
  services.OnChooseFile = nullptr;
  shown.clear();
  Click(page->AA_ButtonEx_CheckList_Export);
  EXPECT_TRUE(shown.isEmpty());
}

// A first start has no language chosen yet: the interface speaks English, and so does the template.
TEST_F(CommissionPage, WhileNoLanguageIsChosenTheTemplateIsTheEnglishOne) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  manager->LanguageCode.clear();
  AnswerFile("merged.odt");
  Click(page->AA_ButtonEx_CheckList_Export);
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join(u'\n').toStdString();
  EXPECT_TRUE(QString::fromUtf8(Entry(files.filePath("merged.odt"), "content.xml")).contains("Installation check list"));
}

TEST_F(CommissionPage, ImportStoresAWordProcessorDocumentAndAsksBeforeReplacingOne) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  const QByteArray first = CommissionTemplate("VRF2PKVL", "EN", CommissionDocuments()[0]);
  const QByteArray second = CommissionTemplate("VRF2PKVL", "DE", CommissionDocuments()[0]);
  ASSERT_TRUE(Write(files.filePath("first.odt"), first));
  ASSERT_TRUE(Write(files.filePath("second.odt"), second));
  ASSERT_TRUE(Write(files.filePath("notes.odt"), "just some notes"));

  AnswerFile("first.odt");
  Click(page->AA_ButtonEx_CheckList_Import);
  EXPECT_TRUE(messages.Texts.isEmpty()) << "nothing stored yet: no question";
  EXPECT_EQ(Stored("GR_CHECKLIST", 1), first) << "stored and committed";
  EXPECT_EQ(services.Informations, QStringList({"Check List imported successfully."}));
  EXPECT_EQ(services.FileChoices.last().Title, "Import Checklist File From");

  const struct {
    const char* label;
    const char* file;
    int answer;
    QByteArray expected;
    int questions, errors;
  } cases[] = {{"cancelled", "second.odt", mrCancel, first, 1, 0},
               {"not a document: refused before any question", "notes.odt", mrOk, first, 0, 1},
               {"confirmed", "second.odt", mrOk, second, 1, 0}};
  for (const auto& c : cases) {
    messages.Texts.clear();
    messages.Default = MessageDialogAnswerer::Close(c.answer);
    services.Errors.clear();
    AnswerFile(c.file);
    Click(page->AA_ButtonEx_CheckList_Import);
    EXPECT_EQ(messages.Texts.size(), c.questions) << c.label;
    if (c.questions) {
      EXPECT_EQ(messages.Texts[0], "WARNING ! This will replace your current file version.");
    }
    EXPECT_EQ(services.Errors.size(), c.errors) << c.label;
    EXPECT_EQ(Stored("GR_CHECKLIST", 1), c.expected) << c.label;
  }
  EXPECT_TRUE(Stored("GR_COMMISSION_REPORT", 1).isEmpty()) << "the other document is untouched";
}

// What cannot be stored whole is refused before anything is stored, with its reason: the
// document in place and every row of the user database stay as they were.
TEST_F(CommissionPage, ImportRefusesWhatCannotBeStoredAndSaysWhy) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  const QByteArray whole = CommissionTemplate("VRF2PKVL", "EN", CommissionDocuments()[0]);
  ASSERT_GT(whole.size(), 600);
  ASSERT_TRUE(Write(files.filePath("first.odt"), whole));
  AnswerFile("first.odt");
  Click(page->AA_ButtonEx_CheckList_Import);
  ASSERT_EQ(Stored("GR_CHECKLIST", 1), whole);
  ASSERT_TRUE(Write(files.filePath("cut.odt"), whole.left(600)));
  ASSERT_TRUE(Write(files.filePath("notes.odt"), "just some notes"));
  ASSERT_TRUE(QDir(files.path()).mkdir("folder.odt"));
  {
    // Larger than a stored document may be: refused by its size, before it is read.
    QFile large(files.filePath("large.odt"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(whole);
    ASSERT_TRUE(large.resize(MaxStoredDocumentBytes + 1));
  }
  AppDbTest::CommittedReader userDb(userPath);
  const auto before = UserDatabaseFingerprint(userDb);
  const auto native = [this](const char* name) { return QDir::toNativeSeparators(files.filePath(name)); };
  const struct {
    const char* file;
    QString message;
  } cases[] = {
      {"cut.odt", native("cut.odt") + " is damaged or cut short: the word processor cannot open it. Nothing was stored."},
      {"large.odt", native("large.odt") + " is too large (50.0 MB): a stored document may weigh at most 50 MB."},
      {"folder.odt", native("folder.odt") + " is a folder. Choose a file."},
      {"missing.odt", native("missing.odt") + " does not exist. Choose an existing file."},
      {"notes.odt", native("notes.odt") + " is not a document of the word processor (OpenDocument text or Word)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    messages.Texts.clear();
    services.Errors.clear();
    services.Informations.clear();
    AnswerFile(c.file);
    Click(page->AA_ButtonEx_CheckList_Import);
    EXPECT_EQ(services.Errors, QStringList{c.message});
    EXPECT_TRUE(services.Informations.isEmpty()) << services.Informations.join(u'\n').toStdString();
    EXPECT_TRUE(messages.Texts.isEmpty()) << "refused before the question";
    EXPECT_EQ(Stored("GR_CHECKLIST", 1), whole);
    EXPECT_EQ(UserDatabaseFingerprint(userDb), before);
  }
  {
    // On a French desktop the size reads with a comma.
    const ScopedLocale french("fr_FR");
    services.Errors.clear();
    AnswerFile("large.odt");
    Click(page->AA_ButtonEx_CheckList_Import);
    EXPECT_EQ(services.Errors,
              QStringList{native("large.odt") + " is too large (50,0 MB): a stored document may weigh at most 50 MB."});
    EXPECT_EQ(Stored("GR_CHECKLIST", 1), whole);
  }
}

// A full disk under the private temporary folder, where the template is merged from: the export
// says so instead of an unknown error. Run in a mount namespace of its own.
TEST_F(CommissionPage, ExportSaysAFullTemporaryDisk) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status =
      RunTestInNamespace(TTestNamespace::Mounts, "CommissionPage.DISABLED_FullTemporaryDiskInNamespace", 300000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] CommissionPage.DISABLED_FullTemporaryDiskInNamespace")) << output.toStdString();
}

TEST_F(CommissionPage, DISABLED_FullTemporaryDiskInNamespace) {
  if (!InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  const QString temp = PrivateTempDirName();
  QString error;
  ASSERT_TRUE(QDir().mkpath(temp));
  ASSERT_TRUE(MountTinyDisk(temp, 64, &error)) << error.toStdString();
  const auto unmount = qScopeGuard([&] { EXPECT_TRUE(Unmount(temp)); });
  {
    QFile filler(temp + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  const auto before = UserDatabaseFingerprint(userPath);
  AnswerFile("merged.odt");
  Click(page->AA_ButtonEx_CheckList_Export);
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].startsWith("There is not enough free space on the disk to write " + temp + "/YBX"))
      << services.Errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(files.filePath("merged.odt")));
  EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{"filler"});
  EXPECT_EQ(UserDatabaseFingerprint(userPath), before);
  QFile::remove(temp + "/filler");
}

TEST_F(CommissionPage, TheRevisionBooksSilentExportOfAGroupingWithoutDocumentsAddsNothing) {
  TForm_Commission* page = OpenPage();
  ASSERT_TRUE(page);
  TTitledFileList appendix;
  page->AppendixList = &appendix;
  for (const char* column : {"GR_CHECKLIST", "GR_COMMISSION_REPORT"})
    page->ExportGroupDocument(DataModule_Selection->IBQ_Groups, "Check List G 1", column, true, true);
  EXPECT_TRUE(appendix.isEmpty());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(services.FileChoices.isEmpty()) << "silent: no dialog";
  page->AppendixList = nullptr;
}

}  // namespace
}  // namespace qvtest
