// The product description page as real widgets hosted in the main window over real databases:
// one document per description block of the revision's product lines, shared blocks merged, the
// build cancelled by a page switch, the RTF save opened by the word processor, the print to PDF.
#include <cerrno>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/ExRichEdit.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uOwnReplaceQuestion.h"
#include "app/uPDF.h"
#include "app/ui/uForm_Draw.h"
#include "documents/core/uRtfWriter.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Product_Description.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "app/uCommonRoutines.h"
#include "app/uQ.h"
#include "documents/uForm_Quotation.h"
#include "documents/uRevisionBook.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppTypes.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/PdfTools.h"
#include "tests/documents/DocumentPageFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/ReferenceDbFixture.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Skips.h"

namespace qvtest {
namespace {

// Revision 1: two variable-flow lines (one description block between them) and a packaged line,
// all calculated, and a room-air grouping not calculated. Revision 2: the packaged line only.
// Revision 3: nothing calculated.
QStringList DescriptionSeed() {
  // The base fixture opens project 1, so this user and project have to be seeded for the page
  // tests to have revisions to work on.
  QStringList rows = {
      "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Tester')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower')",
  };
  const struct {
    int revision;
    const char* label;
  } revisions[] = {{1, "A"}, {2, "B"}, {3, "C"}};
  // Revision, selection and room share one number: revision 2 holds selection 2, which holds room
  // 2. A grouping below therefore picks its revision just by naming a room.
  for (const auto& r : revisions) {
    rows << QStringLiteral("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (%1, 1, '%2', '2026-01-05')")
                .arg(r.revision)
                .arg(QLatin1String(r.label))
         << QStringLiteral("INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (%1, %1, 1)").arg(r.revision)
         << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (%1, %1, 'Office')").arg(r.revision);
  }
  // The room decides the revision a grouping belongs to, and the calculated flag whether it
  // counts. Group 6 has an outdoor unit but is not calculated, which is what leaves revision 3
  // without a document; group 4 lacks both.
  const struct {
    int group, room;
    const char* name;
    const char* outdoor;
    int calculated;
    const char* line;
    const char* indoor;
    const char* type;
  } groups[] = {
      {1, 1, "West", "VRO-8KVL2", 1, "VRF2PKVL", "QJX-1.0KVL3", "QJX"},
      {2, 1, "East", "VRO-6KDM3", 1, "VRF3PKDM", "QJX-2.0KVL3", "QJX"},
      {3, 1, "Shop", "WCO-5WMB1", 1, "WMB", "WCI-2.5QJXW", "QJX"},
      {4, 1, "Flat", NULL, 0, "MULTI", "QJX-1.0KVL3", "QJX"},
      {5, 2, "Shop", "WCO-5WMB1", 1, "WMB", "WCI-2.5QJXW", "QJX"},
      {6, 3, "Hall", "VRO-8KVL2", 0, "VRF2PKVL", "QJX-1.0KVL3", "QJX"},
  };
  for (const auto& g : groups) {
    // A missing outdoor code must become the bare word NULL. The quotes are therefore added with
    // the value, not written in the statement, where they would store the text 'NULL' as a code.
    rows << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED) VALUES (%1, '%2', %3, %4)")
                .arg(g.group)
                .arg(QLatin1String(g.name))
                .arg(g.outdoor ? QStringLiteral("'%1'").arg(QLatin1String(g.outdoor)) : QStringLiteral("NULL"))
                .arg(g.calculated)
         << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                           "IS_TECHNOLOGY_CATEGORY) VALUES (%1, %2, %1, '%3', '%4', '%5')")
                .arg(g.group)
                .arg(g.room)
                .arg(QLatin1String(g.type), QLatin1String(g.indoor), QLatin1String(g.line));
  }
  return rows;
}

// Adds the seeded revisions and a fixed language to the hosted main window. A test picks its
// revision with UseRevision first and opens the page afterwards, because opening is what starts
// the build.
class ProductDescriptionPage : public DocumentPageTest {
 protected:
  QStringList Seed() const override { return DescriptionSeed(); }
  void SetUp() override {
    DocumentPageTest::SetUp();
    if (HasFatalFailure()) return;
    // The titles and texts the tests compare are English. The language is set before a test opens
    // the page, and the earlier one is kept for TearDown.
    savedLanguage = manager->LanguageCode;
    manager->LanguageCode = QStringLiteral("EN");
  }
  void TearDown() override {
    // Put back before the base class takes its fixture down, so that the next test starts with the
    // language it would have had.
    if (manager) manager->LanguageCode = savedLanguage;
    DocumentPageTest::TearDown();
  }
  QString savedLanguage;
  // Moves the project's revision cursor. The selection services ask the project module for the
  // current revision at each call, so they follow without being told. The assertion also catches a
  // number that was not seeded, but it leaves only this helper: the calling test runs on.
  void UseRevision(int revision) {
    project->IBQuery_Revision->Locate(QStringLiteral("RE_ID"), revision);
    ASSERT_EQ(project->CurrentRevisionId(), revision);
  }
  // Opens the page and waits for its build (the timer lets the page paint first).
  TForm_Product_Description* OpenPage() {
    // Only EXPECT checks can stand here, because the ASSERT forms return without a value and this
    // function returns the page. Callers that need the page assert on the result themselves.
    EXPECT_TRUE(draw->OpenPage(Form_Product_Description, nullptr, true));
    TForm_Product_Description* page = Form_Product_Description;
    EXPECT_TRUE(qvtest::TimersFired({page->Timer_Product_Description_Focus}));
    EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(u'\n').toStdString();
    return page;
  }
  // Reads the titles by walking the page's own row set, which also switches the document on show
  // at each step. The final First() brings the first document back; without it, later checks on
  // ShownDocument would find another one. A page that holds no row set, as after a cancelled
  // build, gives an empty list.
  static QStringList Titles(TForm_Product_Description* page) {
    QStringList titles;
    TMemTable* rows = page->DocumentRows;
    if (!rows) return titles;
    for (rows->First(); !rows->Eof(); rows->Next()) titles << rows->FieldByName(QStringLiteral("TC_SHORT_NAME"))->AsString();
    rows->First();
    return titles;
  }
};

// The names of both product lines joined by " / ". KVL stands before KDM, so the order is not the
// alphabetical one.
const char* const kVrfTitle = "Tessaly KVL 2-pipe / Tessaly KDM heat recovery";

// Runs on the revision that opening the project leaves current. The expected titles fit revision 1
// alone: revision 2 would lack the first and revision 3 both.
TEST_F(ProductDescriptionPage, OneDocumentPerBlockSharedBlocksMerged) {
  TForm_Product_Description* page = OpenPage();
  ASSERT_TRUE(page);
  // The two variable-flow lines share their block, named in sort order; the uncalculated
  // room-air grouping calls for nothing.
  EXPECT_EQ(Titles(page), QStringList({kVrfTitle, "Solvane centrifugal"}));
  ASSERT_EQ(page->DocumentControls.size(), 2);
  ASSERT_TRUE(page->ShownDocument);
  EXPECT_EQ(page->ShownDocument, page->DocumentControls[0].Control);
  // The document is a child of the main window and not of the page, so the positions checked below
  // are in the window's coordinates.
  EXPECT_EQ(page->ShownDocument->parentWidget(), draw);
  EXPECT_TRUE(page->ShownDocument->isVisible());
  EXPECT_EQ(page->ShownDocument->geometry().topLeft(), QPoint(205, 67));
  // The document fills the tab; the buttons and the list stand between it and the bottom bar.
  EXPECT_EQ(page->ShownDocument->geometry().right(), draw->width() - 31 - 1);
  EXPECT_EQ(page->ShownDocument->geometry().bottom(), draw->AA_Button_Close->y() - 68 - 1);
  EXPECT_LT(page->AA_DBGrid_Product_Description->geometry().right(), draw->width() - 31);
  EXPECT_LT(page->AA_DBGrid_Product_Description->geometry().bottom(), draw->AA_Button_Close->y());
  EXPECT_FALSE(page->Label_No_Document->isVisible());
  // Both lines' outdoor units must stand in the one text: West brings the 8KVL2 and East the
  // 6KDM3. Merging the blocks must not drop the second line's unit. The dash of the seeded code is
  // shown as a blank.
  const QString vrf = page->ShownDocument->toPlainText();
  for (const char* text : {"Product description - Variable refrigerant flow systems", "Outdoor unit VRO 8KVL2",
                           "Outdoor unit VRO 6KDM3", "3. Indoor units", "5. Controls and commissioning"})
    EXPECT_TRUE(vrf.contains(QLatin1String(text))) << text;
  EXPECT_FALSE(vrf.contains(QLatin1String("<#"))) << vrf.toStdString();
  // Two documents: the list, print and save shown.
  for (QWidget* w : std::initializer_list<QWidget*>{page->AA_DBGrid_Product_Description, page->AA_ButtonEx_Print_Document,
                                                    page->AA_ButtonEx_Save_Document})
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  Grab(draw, QStringLiteral("product_description_vrf"));
  // Moving in the list shows the other document, and only it.
  page->DocumentRows->Next();
  EXPECT_EQ(page->ShownDocument, page->DocumentControls[1].Control);
  EXPECT_TRUE(page->ShownDocument->toPlainText().contains(QLatin1String("Packaged split systems")));
  EXPECT_FALSE(page->DocumentControls[0].Control->isVisible());
  Grab(draw, QStringLiteral("product_description_packaged"));
}

// Covers the two small cases: one document, where the list would offer no choice and is hidden
// while printing stays possible, and no document, where the label takes the place of the document
// and its buttons.
TEST_F(ProductDescriptionPage, OneDocumentHidesTheListAndNothingCalculatedShowsNothing) {
  UseRevision(2);
  TForm_Product_Description* page = OpenPage();
  EXPECT_EQ(Titles(page), QStringList({"Solvane centrifugal"}));
  EXPECT_FALSE(page->AA_DBGrid_Product_Description->isVisible());
  EXPECT_TRUE(page->AA_ButtonEx_Print_Document->isVisible());

  // The page is left before the revision changes, so that opening it again is a real page change
  // with a build for revision 3. The pointer is then taken anew from OpenPage.
  ASSERT_TRUE(draw->OpenPage(Form_Quotation, page, true));
  UseRevision(3);
  page = OpenPage();
  EXPECT_TRUE(Titles(page).isEmpty());
  EXPECT_TRUE(page->DocumentControls.isEmpty());
  EXPECT_FALSE(page->ShownDocument);
  EXPECT_TRUE(page->Label_No_Document->isVisible());
  for (QWidget* w : std::initializer_list<QWidget*>{page->AA_DBGrid_Product_Description, page->AA_ButtonEx_Print_Document,
                                                    page->AA_ButtonEx_Save_Document})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST_F(ProductDescriptionPage, TheStandAloneEditionEndsHere) {
  TCCTP_Autonome edition;
  // The edition is switched on before the page opens, and the global pointer is led to a local
  // object for the length of the test.
  edition.Active = true;
  TCCTP_Autonome* saved = CCTP_Autonome;
  CCTP_Autonome = &edition;
  // Declared after the edition, so it runs before the edition is destroyed, and also when an
  // assertion ends the test early. The global pointer never outlives the object it names.
  const auto restore = qScopeGuard([saved] { CCTP_Autonome = saved; });
  OpenPage();
  EXPECT_FALSE(draw->AA_Button_Next->isVisible());
  for (QWidget* b : draw->SectionButtons()) EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
  // Out of the edition, NEXT and the sections come back.
  edition.Active = false;
  // The flag alone is changed; the global still names the same object. The page is left and opened
  // again before the buttons are looked at.
  ASSERT_TRUE(draw->OpenPage(Form_Quotation, Form_Product_Description, true));
  OpenPage();
  EXPECT_TRUE(draw->AA_Button_Next->isVisible());
  EXPECT_TRUE(draw->AA_Button_Project->isVisible());
}

TEST_F(ProductDescriptionPage, NextDuringTheBuildStopsItAndComingBackRebuilds) {
  // A first complete build shows that both documents can be made, so the empty state checked after
  // the cancelled build comes from cancelling.
  TForm_Product_Description* page = OpenPage();
  ASSERT_EQ(page->DocumentControls.size(), 2);
  // NEXT as soon as the build lets messages through: the build stops, the equipment list opens.
  bool clicked = false;
  // A zero timer fires only when events are processed. BuildDescription is called directly below,
  // so the click can land only while the build itself lets events through; the flag proves that it
  // did. With the page as context, the timer is dropped if the page goes first.
  QTimer::singleShot(0, page, [&clicked] {
    clicked = true;
    QTest::mouseClick(Form_Draw->AA_Button_Next, Qt::LeftButton);
  });
  // A build that was stopped answers false. The documents already made and the row set must be
  // gone too, so that no half-built list is left behind.
  EXPECT_FALSE(page->BuildDescription(false));
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(page->Cancelled);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Quotation.data());
  EXPECT_TRUE(page->DocumentControls.isEmpty());
  EXPECT_FALSE(page->DocumentRows);
  // Coming back rebuilds everything.
  page = OpenPage();
  // Opening the page has to clear the cancelled state; if it stayed set, the return would not give
  // both documents again.
  EXPECT_FALSE(page->Cancelled);
  EXPECT_EQ(Titles(page), QStringList({kVrfTitle, "Solvane centrifugal"}));
  EXPECT_EQ(page->DocumentControls.size(), 2);
}

TEST_F(ProductDescriptionPage, SavedAsRtfThatTheWordProcessorOpens) {
  TForm_Product_Description* page = OpenPage();
  ASSERT_TRUE(page->ShownDocument);
  QStringList opened;
  // Takes the place of opening the saved file, so no outside program starts and the test learns
  // which path would have been opened.
  page->OpenSavedFile = [&opened](const QString& file) { opened << file; };
  // Plays the user who accepts the proposed name. The proposed directory ends with a slash, as
  // checked below, so plain joining gives a full path.
  services.OnChooseFile = [](TFileChoice& choice) {
    choice.FileName = choice.Directory + choice.FileName + QStringLiteral(".rtf");
    return true;
  };
  QTest::mouseClick(page->AA_ButtonEx_Save_Document, Qt::LeftButton);
  ASSERT_EQ(services.FileChoices.size(), 1);
  // The recorded request is the one made before the answer above changed it: its name still ends
  // without the .rtf that the answer appends.
  const TFileChoice& asked = services.FileChoices.first();
  EXPECT_TRUE(asked.Save);
  EXPECT_TRUE(asked.FileName.endsWith(QLatin1String("_Product_Description"))) << asked.FileName.toStdString();
  EXPECT_TRUE(asked.Directory.endsWith(QLatin1String("/Product_Description/"))) << asked.Directory.toStdString();
  EXPECT_EQ(asked.DefaultExtension, QStringLiteral("RTF"));
  ASSERT_EQ(opened.size(), 1);
  QFile rtf(opened.first());
  ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
  const QByteArray bytes = rtf.readAll();
  EXPECT_TRUE(bytes.startsWith("{\\rtf1")) << bytes.left(40).toStdString();
  EXPECT_TRUE(bytes.contains("\\trowd")) << "the outdoor units' tables";
  EXPECT_TRUE(bytes.contains("\\pngblip")) << "the picture";
  // Closed before the word processor is given the same file.
  rtf.close();
  // What comes before needs no word processor; only the conversion that follows does, so the
  // checks on the file's bytes have already run when the test is skipped.
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
    QV_SKIP_UNLESS_CI("the word processor (soffice) is not installed");
  }
  QString error;
  ASSERT_TRUE(ConvertDocumentsToPdf({opened.first()}, work.path(), &error)) << error.toStdString();
  // The PDF takes the name of the RTF with only the last suffix exchanged, which is what
  // completeBaseName() gives, also for a name with dots in it.
  const QString pdf = QDir(work.path()).filePath(QFileInfo(opened.first()).completeBaseName() + QStringLiteral(".pdf"));
  // A phrase may be broken over lines in the PDF. simplified() turns each run of white space into
  // one blank, so the search finds it all the same.
  const QString text = pdftools::Text(pdf).simplified();
  for (const char* expected : {"Product description - Variable refrigerant flow systems", "Outdoor unit VRO 8KVL2",
                               "Nominal cooling / heating capacity", "Tessaly"})
    EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

// A file of that name already there: the program's own question, answered No, keeps it and
// opens nothing; answered Yes, the description replaces it. The dialog asks nothing itself.
TEST_F(ProductDescriptionPage, SavingOverAFileAsksFirst) {
  TForm_Product_Description* page = OpenPage();
  ASSERT_TRUE(page->ShownDocument);
  QStringList opened;
  page->OpenSavedFile = [&opened](const QString& file) { opened << file; };
  const QString target = work.filePath(QStringLiteral("description.rtf"));
  {
    // The inner block closes the file, so its four bytes are on disk before the page looks at it.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept");
  }
  // Starts as true so that the check below fails if the file choice is never asked for. The state
  // is read inside the callback, at the moment a dialog would be up.
  bool dialogAsks = true;
  services.OnChooseFile = [&target, &dialogAsks](TFileChoice& choice) {
    dialogAsks = !TOwnReplaceQuestion::Active();
    choice.FileName = target;
    return true;
  };
  // Reads the file afresh at each call. A file that cannot be opened gives empty bytes, which
  // match neither the kept text nor the RTF start.
  const auto contents = [&target] {
    QFile f(target);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QString question = QStringLiteral("OK to overwrite %1").arg(target);
  services.Answers = {false};
  QTest::mouseClick(page->AA_ButtonEx_Save_Document, Qt::LeftButton);
  ASSERT_EQ(services.FileChoices.size(), 1);
  EXPECT_FALSE(dialogAsks);
  EXPECT_EQ(services.Questions, QStringList{question});
  EXPECT_EQ(services.QuestionKinds.value(0), TCoreServices::mkConfirmation);
  EXPECT_EQ(contents(), QByteArray("kept"));
  EXPECT_TRUE(opened.isEmpty());

  // The fixture's lists of questions and of opened files go on growing through the test: two
  // questions after this save, and still two after the save to a free name.
  services.Answers = {true};
  QTest::mouseClick(page->AA_ButtonEx_Save_Document, Qt::LeftButton);
  EXPECT_EQ(services.Questions, (QStringList{question, question}));
  EXPECT_TRUE(contents().startsWith("{\\rtf1"));
  EXPECT_EQ(opened, QStringList{target});

  // A new file is written without a question.
  QFile::remove(target);
  QTest::mouseClick(page->AA_ButtonEx_Save_Document, Qt::LeftButton);
  EXPECT_EQ(services.Questions.size(), 2);
  EXPECT_EQ(opened.size(), 2);
}

// On a disk that takes only part of the description, the earlier file is kept, nothing is opened
// and the user is told what was not written; the description still counts as changed.
TEST_F(ProductDescriptionPage, SavingOnADiskThatTakesOnlyPartKeepsTheEarlierFile) {
  TForm_Product_Description* page = OpenPage();
  ASSERT_TRUE(page->ShownDocument);
  QStringList opened;
  page->OpenSavedFile = [&opened](const QString& file) { opened << file; };
  const QString target = work.filePath(QStringLiteral("description.rtf"));
  services.OnChooseFile = [&target](TFileChoice& choice) {
    choice.FileName = target;
    return true;
  };
  // A first, unhindered save tells how large the description is; the limit below is derived from
  // that size.
  QTest::mouseClick(page->AA_ButtonEx_Save_Document, Qt::LeftButton);
  ASSERT_EQ(opened, QStringList{target});
  const qint64 size = QFileInfo(target).size();
  // Makes sure that half the size is still a good part of a file, more than 2048 bytes, so the
  // limited save fails part way and not at its first bytes.
  ASSERT_GT(size, 4096);
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("kept");
  }
  // Marked as changed by hand, so the last checks can tell that a failed save leaves the mark
  // alone.
  page->ShownDocument->document()->setModified(true);
  services.Answers = {true};
  {
    // Half of the measured size lets the writing begin but not end. The inner block lifts the
    // limit right after the click, before the test goes on to its checks.
    const qvtest::TFileSizeLimit disk(rlim_t(size / 2));
    ASSERT_TRUE(disk.IsSet());
    QTest::mouseClick(page->AA_ButtonEx_Save_Document, Qt::LeftButton);
  }
  // The one entry is from the first save; the failed one must not open anything.
  EXPECT_EQ(opened.size(), 1);
  ASSERT_EQ(services.Errors.size(), 1);
  // The message joins the program's own sentence to the system's text for EFBIG, the error a write
  // gets when it passes the file size limit.
  EXPECT_EQ(services.Errors.first(),
            target + QStringLiteral(" was not written; a file of that name already there was left as it was.\n") +
                qt_error_string(EFBIG));
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("kept"));
  EXPECT_TRUE(page->ShownDocument->document()->isModified());
  // A partly written file left beside the target under a name starting with the same word would
  // show up here.
  EXPECT_EQ(QDir(work.path()).entryList({QStringLiteral("description*")}, QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("description.rtf")});
}

TEST_F(ProductDescriptionPage, TheBookWritesEveryDocumentToOnePdf) {
  // Built silently, without the page on show.
  ASSERT_TRUE(draw->OpenPage(Form_Quotation, nullptr, true));
  // The page object is made but never placed in the main window. The writer has to build from it
  // while the quotation page stays current, and to release the documents afterwards.
  Form_Product_Description = TForm_Ancestor::CreateWithParams<TForm_Product_Description>(qApp, nullptr);
  const QString pdf = work.filePath(QStringLiteral("description.pdf"));
  ASSERT_TRUE(WriteProductDescription(pdf, ppDevice::PDF)) << Form_Product_Description->LastError.toStdString();
  EXPECT_TRUE(Form_Product_Description->DocumentControls.isEmpty());
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Quotation.data());
  const int pages = PDFManager().CountPdfPages(pdf);
  // The lower bound follows from two documents that each begin a page; how long each one is stays
  // open.
  EXPECT_GE(pages, 2);
  if (!qEnvironmentVariableIsEmpty("QV_GRAB_DIR")) QFile::copy(pdf, qEnvironmentVariable("QV_GRAB_DIR") + "/description.pdf");
  const QString text = pdftools::Text(pdf).simplified();
  for (const char* expected : {"INSTALLATION DESCRIPTION", kVrfTitle, "Solvane centrifugal", "Outdoor unit VRO 6KDM3",
                               "Packaged split systems"})
    EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
  // Each document starts a page of its own.
  const QString last = pdftools::Run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(pages), pdf,
                                                                   QStringLiteral("-")});
  EXPECT_TRUE(last.contains(QLatin1String("Solvane centrifugal"))) << last.toStdString();
  // Nothing to describe: no file.
  UseRevision(3);
  EXPECT_FALSE(WriteProductDescription(work.filePath(QStringLiteral("none.pdf")), ppDevice::PDF));
  EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("none.pdf"))));
}

// In the revision book each document has its contents row and starts on the page it names.
TEST_F(ProductDescriptionPage, ShippedDocumentsDescribeEveryOutdoorUnitAndTheButtonOffersThem) {
  const QString shipped = ShippedProductDocuments();
  // Every outdoor unit of the catalogue (a combined unit's modules are described with the unit)
  // has its document in each language.
  QStringList codes;
  // The expected units come from the catalogue and not from a fixed list, so a unit added there
  // without documents makes this test fail.
  TQ_Reference units;
  units.SQL().SetText(QStringLiteral("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_REF_STATE = 0"));
  units.Open();
  for (units.First(); !units.Eof(); units.Next()) {
    const QString code = units.FieldByName(QStringLiteral("OU_CODE"))->AsString();
    QString prefix, capacity, series;
    SplitModelCode(code, prefix, capacity, series);
    if (!series.contains(u'-')) codes << code;
  }
  // Guards the loops below, which would pass without checking anything if the query gave no rows.
  ASSERT_GT(codes.size(), 20);
  for (const char* language : {"EN", "FR", "DE"})
    for (const QString& code : codes) {
      // Each code is looked up alone, so exactly one document must answer: none means a gap, two
      // an overlap between file names.
      const QList<TProductDocument> found = FindProductDocuments(shipped, {code}, QLatin1String(language));
      ASSERT_EQ(found.size(), 1) << code.toStdString() << " " << language << " in " << shipped.toStdString();
      EXPECT_TRUE(found[0].Path.endsWith(QStringLiteral("_%1.odt").arg(QLatin1String(language))));
    }

  // The page offers them: the technical-data button shows and opens one row per document.
  const QString savedFolder = manager->ProductDescDir;
  manager->ProductDescDir = shipped;
  // Restores the folder also when an assertion ends the test early; the manager is shared with the
  // fixture.
  const auto restore = qScopeGuard([&] { manager->ProductDescDir = savedFolder; });
  TForm_Product_Description* page = OpenPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->AA_ButtonEx_TechData->isVisible());
  QTest::mouseClick(page->AA_ButtonEx_TechData, Qt::LeftButton);
  // The global pointer is read again at each poll, since the popup may not exist yet when the
  // waiting starts.
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return Form_Technical_Data_Product_Description && Form_Technical_Data_Product_Description->isVisible(); },
      qvtest::kWaitCeilingMs));
  TForm_Technical_Data_Product_Description* popup = Form_Technical_Data_Product_Description;
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup->isVisible());
  QStringList offered;
  // File name and codes are compared as one text and sorted, as the order of the rows is not what
  // is tested. The uncalculated grouping without an outdoor unit adds no row.
  for (const TProductDocument& d : popup->Documents) offered << QFileInfo(d.Path).fileName() + " " + d.Codes;
  offered.sort();
  EXPECT_EQ(offered, QStringList({"VRO_6-8-10-12-16-20_KDM3_EN.odt VRO-6KDM3",
                                  "VRO_8-10-12-14-16-20-30-40-54_KVL2_EN.odt VRO-8KVL2", "WCO_5-8-10_WMB1_EN.odt WCO-5WMB1"}));
  // A row's label or button copies its document once and shows its folder and the copy, for a
  // click as for a double click; disabled, it does nothing.
  {
    QStringList shown;
    SetDocumentViewer([&shown](const QString& file) { shown << file; });
    // Declared after the list it protects, so the viewer is taken away before the list it writes
    // to is gone.
    const auto viewer = qScopeGuard([] { SetDocumentViewer({}); });
    enum Gesture { Click, DoubleClick, ClickWhileDisabled };
    const struct {
      qvtest::TDoubleClickSite site;
      const char* control;
    } rows[] = {{{"documents/uForm_Technical_Data_Product_Description.cpp", "label"}, "Label_Document_0"},
                {{"documents/uForm_Technical_Data_Product_Description.cpp", "button"}, "AA_Button_Document_0"}};
    for (const auto& [site, control] : rows) {
      auto* widget = popup->findChild<QWidget*>(control);
      ASSERT_NE(widget, nullptr) << control;
      // Two calls are one opening: the folder and the copy. A double click handled as two clicks
      // would give four, and a disabled control must give none.
      for (const auto& [gesture, times] : {std::pair{Click, 2}, {DoubleClick, 2}, {ClickWhileDisabled, 0}}) {
        SCOPED_TRACE(std::string(site.Wiring) + " gesture " + std::to_string(gesture));
        shown.clear();
        widget->setEnabled(gesture != ClickWhileDisabled);
        if (gesture == DoubleClick) qvtest::UserDoubleClick(widget);
        else qvtest::UserClick(widget);
        EXPECT_EQ(shown.size(), times) << shown.join(", ").toStdString();
      }
      // The last gesture leaves the control disabled, so it is enabled again for what follows.
      widget->setEnabled(true);
    }
  }
  // Shown again (as the revision book does on a page on show), the page leaves the open popup
  // and its button as they are.
  page->ShowDescription();
  EXPECT_EQ(Form_Technical_Data_Product_Description.data(), popup);
  EXPECT_TRUE(page->AA_ButtonEx_TechData->isVisible());
  // The button works both ways: a click while the popup is open closes it, and the guarded pointer
  // turns null once the popup is destroyed.
  QTest::mouseClick(page->AA_ButtonEx_TechData, Qt::LeftButton);
  EXPECT_TRUE(Form_Technical_Data_Product_Description.isNull());
}

TEST_F(ProductDescriptionPage, TheRevisionBookListsEachDocument) {
  Form_Product_Description = TForm_Ancestor::CreateWithParams<TForm_Product_Description>(qApp, nullptr);
  // A viewer that does nothing keeps the finished book from being opened on the machine that runs
  // the test.
  SetDocumentViewer([](const QString&) {});
  const auto viewer = qScopeGuard([] { SetDocumentViewer({}); });
  TRevisionBook book;
  book.RevisionId = project->CurrentRevisionId();
  book.Options = TBookOptions{};
  // Switches the other parts off, so the contents hold the product description's group title and
  // its two documents: the three entries asked for below.
  book.Options.Cover = book.Options.Selection = book.Options.PipingDrawing = book.Options.ControlDrawing =
      book.Options.PowerSupply = book.Options.EquipmentList = book.Options.PrinterManager = false;
  const QString file = book.Run();
  ASSERT_FALSE(file.isEmpty()) << book.Failures.join(u'\n').toStdString();
  EXPECT_TRUE(book.Failures.isEmpty()) << book.Failures.join(u'\n').toStdString();
  ASSERT_GE(book.Contents.size(), 3);
  EXPECT_TRUE(book.Contents[0].GroupTitle);
  EXPECT_EQ(book.Contents[1].Page, 1);
  EXPECT_TRUE(Form_Product_Description->DocumentControls.isEmpty());
  // The group title is skipped, having no page text to compare. Page numbers leave out the
  // contents page, so an entry for page 1 is looked up on page 2 of the file; equal first and last
  // pages limit the text to that one.
  for (const TContentsEntry& e : book.Contents.mid(1)) {
    // The contents page comes first.
    const QString page = pdftools::Run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(e.Page + 1),
                                                                    QStringLiteral("-l"), QString::number(e.Page + 1),
                                                                    file, QStringLiteral("-")});
    EXPECT_TRUE(page.simplified().contains(e.Title)) << e.Title.toStdString() << ":\n" << page.toStdString();
  }
}

}  // namespace
}  // namespace qvtest
