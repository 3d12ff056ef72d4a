// The revision book over real databases: the dialog's boxes and models offscreen, and the whole
// run into one PDF whose pages are read back with poppler (the cover, the contents and the page
// each contents row points to), the appendix, the log and the documents left out.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <cerrno>
#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include "platform/report/ppText.h"

#include <iostream>
#include <memory>
#include <typeinfo>

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uPDF.h"
#include "app/uQ.h"
#include "app/uProjectFolders.h"
#include "app/uReportLayout.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "documents/uDocumentPages.h"
#include "controls/ui/uForm_Switch.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Product_Description.h"
#include "documents/uForm_Print_Revision.h"
#include "documents/uForm_Quotation.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "documents/core/uDocuments.h"
#include "documents/uRevisionBook.h"
#include "documents/uRevisionBookReports.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "platform/data/TField.h"
#include "platform/i18n/LangManager.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPage.h"
#include "platform/report/ppReport.h"
#include "platform/sys/ShutdownWatcher.h"
#include "selection/uDataModule_Selection.h"
#include "tests/documents/DocumentPageFixture.h"
#include "tests/support/QueryRows.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/TestNamespace.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

// Revision 1, three groupings: West with a press-fitted quantitative drawing and its recap rows,
// Lobby without outdoor unit or drawing, East without drawing but with a stored check list.
// Revision 2: one grouping, no recap row.
QStringList BookSeed() {
  return {
      "INSERT INTO USERS (US_ID, US_NAME, US_FIRST_NAME, US_PHONE) VALUES (1, 'Tester', 'Ann', '0102')",
      "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, CO_CITY) VALUES (1, 'Cool Firm', 'Lyon')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (1, 1, 'A', '2026-01-05')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (2, 1, 'B', '2026-01-05')",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_QUOTATION_BY_GROUP) VALUES (1, 1, 0)",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_QUOTATION_BY_GROUP) VALUES (2, 2, 0)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (1, 1, 'Office')",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (2, 2, 'Hall')",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (3, 1, 'Meeting')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED) VALUES (1, 'West', 'VRO-6KZB1', 1)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (2, 'Lobby', NULL)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (3, 'Hall', 'VRO-6KZB1')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CHECKLIST) VALUES (4, 'East', 'VRO-14KVLY', 'stored "
      "list')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_RC_CODE) "
      "VALUES (1, 1, 1, 'QJX', 'QJX-1.0KVL3', 'KBR-7')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (2, 1, 2, 'QJX', "
      "'QJX-1.0KVL3')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (3, 2, 3, 'QJX', "
      "'QJX-1.0KVL3')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (4, 3, 4, 'QJX', "
      "'QJX-2.0KVL3')",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, DR_OU_FLARE, DR_IU_FLARE, "
      "DR_SHORT_NAME) "
      "VALUES (1, 1, 1, 1, 1, 1, 0, 'DRAWING 1')",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING) VALUES (3, 3, 1, 1, 0)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (1, 1, 5, 2, 'VRO-6KZB1')",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE, DI_REFERENCE, DI_MULTIKIT) "
      "VALUES (5, 1, 2, 2, 'RZ-224Y1', 'RZ 224Y1', 2)",
      "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_TYPE, LR_LINE, LR_NUMBER, LR_CODE, LR_CODE_A, LR_CODE_B, "
      "LR_CODE_C) VALUES (1, 5, 1, 2, 1, 1, 'LOKTUBEYT-1270', 'NK-1270', 'NR-1270-0952', 'VS-0952')",
  };
}

QString PageText(const QString& pdf, int page) {
  QProcess p;
  p.start("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

int PageCount(const QString& pdf) {
  QProcess p;
  p.start("pdfinfo", {pdf});
  p.waitForFinished(60000);
  return QRegularExpression("Pages:\\s*(\\d+)").match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
}

// The sizes ("WxH") of the pictures on a page, as pdfimages lists them.
QStringList PageImages(const QString& pdf, int page) {
  QProcess p;
  p.start("pdfimages", {"-list", "-f", QString::number(page), "-l", QString::number(page), pdf});
  p.waitForFinished(60000);
  QStringList sizes;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n').mid(2)) {
    const QStringList cols = line.simplified().split(' ');
    if (cols.size() > 4 && cols.at(2) == "image") sizes << cols.at(3) + 'x' + cols.at(4);
  }
  return sizes;
}

QByteArray ReadFile(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList YbxFiles() { return QDir(PrivateTempDir()).entryList({"YBX*"}, QDir::Files); }

class RevisionBook : public DocumentPageTest {
 protected:
  QStringList Seed() const override { return BookSeed(); }
  void SetUp() override {
    DocumentPageTest::SetUp();
    if (HasFatalFailure()) return;
    saved = {manager->PDFDir, manager->ProductDescDir, manager->LanguageCode};
    manager->PDFDir = work.path() + "/pdf/";
    QDir().mkpath(manager->PDFDir);
    manager->ProductDescDir = work.path() + "/desc/";
    QDir().mkpath(manager->ProductDescDir);
    manager->LanguageCode = "EN";
    savedWord = WordProcessorSettings();
    WordProcessorSettings().Program = work.path() + "/no-word-processor";
    SetDocumentViewer([this](const QString& f) { shown << f; });
    SetPdfLogSink([this](const QString& line) { log << line; });
  }
  void TearDown() override {
    SetPdfLogSink({});
    SetDocumentViewer({});
    WordProcessorSettings() = savedWord;
    delete Form_Print_Revision.data();
    delete Form_Electrical_Drawing_1.data();
    manager->PDFDir = saved.value(0);
    manager->ProductDescDir = saved.value(1);
    manager->LanguageCode = saved.value(2);
    DocumentPageTest::TearDown();
  }
  // The pages the book's producers print from, as the program has them.
  void MakePages() {
    ASSERT_TRUE(draw->OpenPage(Form_Quotation, nullptr, true));
    ASSERT_TRUE(draw->OpenPage(Form_Lokring_Quotation, nullptr, true));
    Form_Electrical_Drawing_1 = new TForm_Electrical_Drawing_1;
  }
  TForm_Print_Revision* OpenDialog() {
    Form_Print_Revision = TForm_Ancestor::CreateWithParams<TForm_Print_Revision>(qApp, nullptr);
    return Form_Print_Revision;
  }
  // Opens the dialog as PRINT does, runs the check while it shows and closes it with CLOSE.
  void ShowDialog(const std::function<void(TForm_Print_Revision*)>& check) {
    ModalWatch modals;
    bool seen = false;
    modals.Expect("TForm_Print_Revision", [&](QWidget* w) {
      auto* d = static_cast<TForm_Print_Revision*>(w);
      seen = true;
      check(d);
      d->AA_Button_Cancel->OnClick(d->AA_Button_Cancel);
    });
    draw->ShowModalForm(Form_Print_Revision, nullptr);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(' ').toStdString();
  }
  static QStringList Ticked(TForm_Print_Revision* d) {
    QStringList names;
    for (TAA_CheckBox* b : d->findChildren<TAA_CheckBox*>())
      if (b->isChecked()) names << b->objectName().mid(QStringLiteral("AA_CheckBox_").size());
    names.sort();
    return names;
  }

  QStringList saved;
  TWordProcessorSettings savedWord;
  QStringList shown, log;
};

TEST_F(RevisionBook, TheDialogsModelsBoxesAndLink) {
  ShowDialog([](TForm_Print_Revision* d) {
    EXPECT_EQ(d->Caption(), "PRINT REVISION NUMBER");
    if (qEnvironmentVariableIsSet("QV_GRAB_DIR"))
      d->grab().save(qEnvironmentVariable("QV_GRAB_DIR") + "/print_revision.png");
    // Revision 1 has connection-piece recaps: the suffix and the technical-data box.
    EXPECT_TRUE(d->HasConnectionRecaps);
    EXPECT_TRUE(d->AA_CheckBox_Piping_Drawing->text().endsWith(")"))
        << d->AA_CheckBox_Piping_Drawing->text().toStdString();
    EXPECT_TRUE(d->AA_CheckBox_Equipment_List->text().endsWith(")"));
    EXPECT_TRUE(d->AA_CheckBox_Technical_Data->isVisible());
    EXPECT_TRUE(d->AA_CheckBox_Selection->isVisible());
    EXPECT_FALSE(d->AA_CheckBox_Appendix->isVisible());
    EXPECT_FALSE(d->PJHotLabel_TOVRANE->isVisible());  // English
    EXPECT_EQ(d->JvSpinEdit_PageStart->value(), 1);
    EXPECT_EQ(d->JvSpinEdit_PageStart->minimum(), 1);
    EXPECT_EQ(d->JvSpinEdit_PageStart->maximum(), 1000);
    EXPECT_TRUE(d->AA_CheckBox_Export->isChecked());
    // The project file's real folder, as the desktop writes it.
    EXPECT_TRUE(d->Label_ExportDir->text().remove(QChar(0x200B)).contains(QDir::toNativeSeparators(QDir::cleanPath(Manager->WorkingDir))))
        << d->Label_ExportDir->text().toStdString();
    EXPECT_FALSE(d->Label_ExportDir->text().contains("Quarvelon \\ WorkingDir"));

    // The PROJECT model when the dialog opens; COMMISSION adds the appendix of technical documents.
    EXPECT_TRUE(d->AA_RadioButton_Project->isChecked());
    EXPECT_EQ(Ticked(d), QStringList({"Contents", "Cover", "Equipment_List", "Export", "Piping_Drawing", "Power_Supply",
                                      "Product_Description", "Regulation_Drawing", "Selection"}));
    QTest::mouseClick(d->AA_RadioButton_Commission, Qt::LeftButton);
    EXPECT_EQ(Ticked(d), QStringList({"Appendix", "Contents", "Cover", "Export", "Piping_Drawing", "Power_Supply",
                                      "Regulation_Drawing", "Selection", "Switches", "Technical_Data"}));

    // All and none touch hidden boxes too, never the printer manager's.
    QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
    EXPECT_EQ(Ticked(d), QStringList{"Export"});
    EXPECT_FALSE(d->AA_CheckBox_Check_List->isEnabled());
    // A click on the model already chosen keeps the boxes as they are.
    QTest::mouseClick(d->AA_RadioButton_Commission, Qt::LeftButton);
    EXPECT_EQ(Ticked(d), QStringList{"Export"});
    QTest::mouseClick(d->Button_Select_All, Qt::LeftButton);
    EXPECT_EQ(Ticked(d).size(), 14);
    EXPECT_TRUE(d->AA_CheckBox_Check_List->isEnabled());
    d->AA_CheckBox_Export->setChecked(false);
    QTest::mouseClick(d->Button_Select_All, Qt::LeftButton);
    EXPECT_FALSE(d->AA_CheckBox_Export->isChecked());
  });

  // Revision 2, in French: no recap, so no suffix and no technical-data box, which COMMISSION
  // leaves alone; the link to the technical data shows.
  project->IBQuery_Revision->Locate("RE_ID", 2);
  manager->LanguageCode = "FR";
  ShowDialog([](TForm_Print_Revision* d) {
    EXPECT_FALSE(d->HasConnectionRecaps);
    EXPECT_FALSE(d->AA_CheckBox_Piping_Drawing->text().endsWith(")"));
    EXPECT_FALSE(d->AA_CheckBox_Technical_Data->isVisible());
    EXPECT_TRUE(d->PJHotLabel_TOVRANE->isVisible());
    EXPECT_TRUE(d->Label_Technical_Data->isVisible());
    EXPECT_TRUE(d->PJHotLabel_TOVRANE->text().contains("href"));
    QTest::mouseClick(d->AA_RadioButton_Commission, Qt::LeftButton);
    EXPECT_FALSE(d->AA_CheckBox_Appendix->isChecked());
    EXPECT_FALSE(d->AA_CheckBox_Technical_Data->isChecked());
  });
}

// The progress window is the run's: the dialog open, all and none clicked, it stays hidden
// whatever the toolkit had scheduled, and so it does once a run has ended.
TEST_F(RevisionBook, TheProgressWindowShowsOnlyWhileABookIsMade) {
  // Every timer of the progress window idle: what it would show by itself has shown.
  const auto settled = [](QProgressDialog* progress) {
    return QTest::qWaitFor(
        [progress] {
          for (const QTimer* t : progress->findChildren<QTimer*>())
            if (t->isActive()) return false;
          return true;
        },
        15000);
  };
  manager->LanguageCode = "FR";
  ModalWatch modals(30000);
  bool seen = false;
  modals.Expect("TForm_Print_Revision", [&](QWidget* w) {
    auto* d = static_cast<TForm_Print_Revision*>(w);
    seen = true;
    QTest::mouseClick(d->Button_Select_All, Qt::LeftButton);
    EXPECT_TRUE(settled(d->JvProgressDialog_Print));
    EXPECT_FALSE(d->JvProgressDialog_Print->isVisible()) << "shown before anything is printed";
    QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
    EXPECT_TRUE(settled(d->JvProgressDialog_Print));
    EXPECT_FALSE(d->JvProgressDialog_Print->isVisible()) << "shown before anything is printed";
    // A run with nothing ticked ends at once.
    d->AA_CheckBox_Export->setChecked(false);
    d->PrintRevisionBook();
    EXPECT_TRUE(settled(d->JvProgressDialog_Print));
    EXPECT_FALSE(d->JvProgressDialog_Print->isVisible()) << "shown after the run";
    d->AA_Button_Cancel->OnClick(d->AA_Button_Cancel);
  });
  draw->ShowModalForm(Form_Print_Revision, nullptr);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(' ').toStdString();
}

TEST_F(RevisionBook, TheWholeRunMakesOneNumberedPdfAndListsWhatItLeftOut) {
  MakePages();
  ASSERT_FALSE(HasFatalFailure());
  // The press-fitting system's documents of the drawing, and a product description that the
  // word processor (missing here) cannot turn into PDF.
  ASSERT_TRUE(
      WriteFile(manager->PDFDir + "VULKAN_LOKRING_EN.pdf", ClassicPdf(PagesWithText(2, "Vulkan"), "/Root 1 0 R")));
  ASSERT_TRUE(WriteFile(manager->PDFDir + "LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf",
                        ClassicPdf(PagesWithText(1, "Assembly"), "/Root 1 0 R")));
  ASSERT_TRUE(WriteFile(manager->ProductDescDir + "VRO_6_KZB1_EN.odt", qvtest::WholeProductDocument()));
  const QStringList tempsBefore = YbxFiles();
  const QString drawingRows = QueryRows("SELECT * FROM DRAWING ORDER BY DR_ID"),
                recapRows = QueryRows("SELECT * FROM LOKRING_RECAP ORDER BY LR_ID");

  TForm_Print_Revision* d = OpenDialog();
  ASSERT_TRUE(d);
  d->show();
  QTest::mouseClick(d->Button_Select_All, Qt::LeftButton);
  d->AA_CheckBox_Switches->setChecked(false);  // the switches page is not made here
  d->AA_CheckBox_Commissioning_Report->setChecked(false);
  d->AA_CheckBox_Export->setChecked(false);
  // A document that fails: the Lobby's selection sheet.
  const TBookProducer selectionSheet = d->Book.Producers.value(TBookDocument::Selection);
  d->Book.Producers[TBookDocument::Selection] = [selectionSheet](TRevisionBook& book, const TBookGrouping* g) {
    if (g->Name == "Lobby") throw EBookDocumentError("disk full");
    selectionSheet(book, g);
  };
  QStringList progress;
  int ticks = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    ++ticks;
    if (d->JvProgressDialog_Print->isVisible()) progress << d->JvProgressDialog_Print->labelText();
  });
  beat.start(0);
  d->AA_Button_OK->OnClick(d->AA_Button_OK);
  beat.stop();
  // PRINT leaves the dialog open and usable.
  EXPECT_FALSE(d->Released());
  EXPECT_TRUE(d->isEnabled());
  EXPECT_FALSE(d->JvProgressDialog_Print->isVisible());
  EXPECT_GT(ticks, 3);  // the event loop turned during the run
  EXPECT_TRUE(progress.filter("West : SELECTION").size() > 0) << progress.join('|').toStdString();

  // One PDF in the revision's folder, shown to the user; no temporary file left.
  const QString book = d->LastBook;
  ASSERT_FALSE(book.isEmpty());
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
    QFile::copy(book, qEnvironmentVariable("QV_KEEP_PDF") + "/revision_book.pdf");
  EXPECT_EQ(book, GetRevisionFolder() + GetRevisionFolderName() + ".pdf");
  // The product description and East's check list, which the word processor could not print,
  // were shown instead (their copies stay for the user); nothing else of the run is left in the
  // temporary folder.
  ASSERT_EQ(shown.size(), 4);
  EXPECT_EQ(shown.at(2), QFileInfo(book).absolutePath()) << "the book's folder, before the book";
  EXPECT_EQ(shown.last(), book);
  const QStringList documentsShown = shown.mid(0, 2);
  for (const QString& f : YbxFiles())
    EXPECT_TRUE(tempsBefore.contains(f) || documentsShown.contains(PrivateTempDir() + f)) << f.toStdString();
  EXPECT_EQ(QDir(QFileInfo(book).path()).entryList(QDir::Files).filter(".pdf").size(), 1);

  // What was left out, said to the user at the end and logged.
  const TRevisionBook& run = d->Book;
  const QString failures = run.Failures.join('\n');
  EXPECT_TRUE(failures.contains("Lobby : SELECTION: disk full")) << failures.toStdString();
  // The cause of a document the word processor did not print, not a missing PDF.
  EXPECT_TRUE(failures.contains("East : CHECK LIST: the word processor (" + work.path() + "/no-word-processor) is not installed"))
      << failures.toStdString();
  EXPECT_TRUE(failures.contains("VRO-6KZB1")) << failures.toStdString();   // its PDF never came
  EXPECT_EQ(run.Failures.filter("CHECK LIST").size(), 1);
  // One message: where the book is, then what was left out of it.
  ASSERT_EQ(messages.Texts.size(), 1);
  EXPECT_TRUE(messages.Texts[0].startsWith("The revision book is saved as:\n" + book + "\n\n")) << messages.Texts[0].toStdString();
  EXPECT_TRUE(messages.Texts[0].contains("Lobby : SELECTION: disk full"));
  EXPECT_TRUE(log.contains("start print"));
  EXPECT_TRUE(log.contains("Print to PDF"));
  EXPECT_GE(log.filter(QRegularExpression("^add .*YBX.* to source print$")).size(), 5);
  EXPECT_EQ(log.filter(QRegularExpression("\\(main file\\) to final pdf$")).size(), 1);
  EXPECT_TRUE(log.contains("file copy successfull"));
  EXPECT_EQ(log.filter(QRegularExpression("^left out of the book: Lobby : SELECTION")).size(), 1);
  EXPECT_EQ(log.value(log.size() - 2), "end print");

  // The cover, then the contents, then the pages the contents rows point to.
  EXPECT_EQ(run.CoverPages, 1);
  EXPECT_EQ(run.ContentsPages, 1);
  EXPECT_TRUE(PageText(book, 1).contains("TOWER"));
  EXPECT_TRUE(PageText(book, 1).contains("COOL FIRM"));
  const QString contents = PageText(book, 2);
  EXPECT_TRUE(contents.contains("CONTENTS"));
  QStringList titles;
  int lastPage = 0;
  for (const TContentsEntry& e : run.Contents) {
    titles << e.Title;
    EXPECT_GE(e.Page, lastPage) << e.Title.toStdString();  // in the order of the book
    lastPage = e.Page;
    // Its row on the contents page: the title, then its page number on the same line.
    const QRegularExpression row(QRegularExpression::escape(e.Title) + "\\s+" + QString::number(e.Page) + "\\s*$",
                                 QRegularExpression::MultilineOption);
    EXPECT_TRUE(row.match(contents).hasMatch()) << e.Title.toStdString() << "\n" << contents.toStdString();
    // The page it points to begins that section (group titles: the grouping's first document).
    const QString page = PageText(book, e.Page + 2);
    QString expected = e.Title;
    // A drawing's page: its type's title over the grouping, the drawing's name under the drawing.
    if (e.Title.startsWith("PIPING DRAWING") || e.Title == "CONTROL SYSTEM") expected = "DRAWING 1";
    // The piping drawing's legend, on the page after it, with the rules its calculation found.
    if (e.Title.startsWith("PIPING DRAWING")) {
      const QString legend = PageText(book, e.Page + 3).simplified();
      EXPECT_TRUE(QRegularExpression("Max total length from OU to all IU \\d+ \\d+").match(legend).hasMatch())
          << legend.toStdString();
      EXPECT_TRUE(QRegularExpression("Max height between IU \\d+ \\d+").match(legend).hasMatch());
    }
    if (e.Title.startsWith("Equipment List")) expected = "EQUIPMENT LIST";
    if (e.Title == "APPENDIX") expected = "TECHNICAL DATA";
    if (e.Title.endsWith("Recapitulative Table")) {
      expected = "VULKAN LOKRING RECAPITULATIVE";
      EXPECT_TRUE(page.contains("NK 12,7")) << "the drawing's recap row:\n" << page.toStdString();
    }
    if (e.Title.startsWith("TECHNICAL DATA : ")) expected = e.Title.section(" : ", -1);  // the title page's second line
    EXPECT_TRUE(page.contains(expected)) << e.Title.toStdString() << " on page " << e.Page << ":\n"
                                         << page.toStdString();
  }
  // The contents and the appendix's title pages carry the footer of every page: the project,
  // the revision, the version; a title page its number in the book, the contents none (its pages
  // come before the numbered ones).
  const QString project = ReportProjectText(), revision = ReportRevisionText(), version = ReportVersionText();
  ASSERT_FALSE(project.isEmpty() || revision.isEmpty());
  for (const QString& text : {project, revision, version}) EXPECT_TRUE(contents.contains(text)) << text.toStdString();
  EXPECT_FALSE(contents.contains("Page ")) << contents.toStdString();
  int titlePages = 0;
  for (const TContentsEntry& e : run.Contents) {
    if (!e.Title.startsWith("TECHNICAL DATA : ")) continue;
    ++titlePages;
    const QString page = PageText(book, e.Page + 2);
    for (const QString& text : {project, revision, version}) EXPECT_TRUE(page.contains(text)) << text.toStdString();
    // At the end of the footer's first line, where the other pages have theirs.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(project) + "\\s+" + QString::number(e.Page) + "\\s*$", QRegularExpression::MultilineOption)
                    .match(page)
                    .hasMatch())
        << e.Title.toStdString() << "\n" << page.toStdString();
  }
  EXPECT_EQ(titlePages, 2);
  // Printing the drawings stored nothing.
  EXPECT_EQ(QueryRows("SELECT * FROM DRAWING ORDER BY DR_ID"), drawingRows);
  EXPECT_EQ(QueryRows("SELECT * FROM LOKRING_RECAP ORDER BY LR_ID"), recapRows);
  // The Lobby, whose only document failed, keeps no row.
  EXPECT_EQ(titles,
            QStringList({"West", "SELECTION", "PIPING DRAWING (with VULKAN LOKRING)", "VULKAN LOKRING Recapitulative Table",
                         "CONTROL SYSTEM", "POWER SUPPLY",
                         "East", "SELECTION", "Equipment List (with VULKAN LOKRING)", "APPENDIX",
                         "TECHNICAL DATA : VULKAN LOKRING", "TECHNICAL DATA : VULKAN LOKRING Assembly Instructions"}));
  // The selection sheets carry their page numbers, the first one the start value.
  EXPECT_TRUE(PageText(book, 3).contains("Page 1"));
  // West's sheet: its outdoor unit, its line's unit type and remote controller; East's line has no
  // controller, so no picture of one.
  EXPECT_EQ(PageImages(book, 3).size(), 3) << PageImages(book, 3).join(' ').toStdString();
  const qsizetype east = titles.indexOf("East");
  ASSERT_GE(east, 0);
  EXPECT_EQ(PageImages(book, run.Contents.at(east + 1).Page + 2).size(), 2);

  // Every page accounted for: cover, contents, the reports, each appendix document after its
  // title page (the documents' own pages are there: "Page 2 of Vulkan").
  const TContentsEntry& last = run.Contents.last();
  EXPECT_EQ(PageCount(book), last.Page + 3);
  EXPECT_TRUE(PageText(book, PageCount(book)).contains("Page 1 of Assembly"));
  EXPECT_TRUE(PageText(book, last.Page + 1).contains("Page 2 of Vulkan"));

  // A second run from page 5 replaces the book in place.
  const QDateTime first = QFileInfo(book).lastModified();
  const int pages = PageCount(book);
  d->JvSpinEdit_PageStart->setValue(5);
  EXPECT_TRUE(d->PrintRevisionBook());
  EXPECT_EQ(d->LastBook, book);
  EXPECT_EQ(PageCount(book), pages);
  EXPECT_EQ(run.Contents.first().Page, 5);
  EXPECT_TRUE(PageText(book, 3).contains("Page 5"));
  EXPECT_TRUE(QRegularExpression("SELECTION\\s+5\\s*$", QRegularExpression::MultilineOption)
                  .match(PageText(book, 2))
                  .hasMatch());
  EXPECT_GE(QFileInfo(book).lastModified(), first);
  EXPECT_EQ(QDir(QFileInfo(book).path()).entryList(QDir::Files).size(), 1)
      << QDir(QFileInfo(book).path()).entryList().join(' ').toStdString();
}

// The book's documents come from their reports alone: no step page is made for them (before,
// the power supply, the switches, both equipment lists and the product description each made
// their page to print from), and those documents are in the book.
TEST_F(RevisionBook, TheDocumentsPrintWithoutAnyStepPage) {
  const auto stepPages = [] {
    QStringList names;
    for (QWidget* w : QApplication::allWidgets())
      if (qobject_cast<TForm_Main*>(w)) names << w->metaObject()->className();
    names.sort();
    return names;
  };
  const QStringList before = stepPages();
  TForm_Print_Revision* d = OpenDialog();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->Button_Select_All, Qt::LeftButton);
  d->AA_CheckBox_Appendix->setChecked(false);
  d->AA_CheckBox_Export->setChecked(false);
  ASSERT_TRUE(d->AA_CheckBox_Switches->isChecked());
  ASSERT_TRUE(d->PrintRevisionBook());
  EXPECT_EQ(stepPages(), before);
  EXPECT_FALSE(Form_Electrical_Drawing_1);
  EXPECT_FALSE(Form_Switch);
  EXPECT_FALSE(Form_Quotation);
  EXPECT_FALSE(Form_Lokring_Quotation);
  EXPECT_FALSE(Form_Product_Description);

  const TRevisionBook& run = d->Book;
  EXPECT_TRUE(run.Failures.isEmpty()) << run.Failures.join('\n').toStdString();
  QStringList titles;
  for (const TContentsEntry& e : run.Contents) titles << e.Title;
  for (const char* title : {"POWER SUPPLY", "Switches", "Equipment List (with VULKAN LOKRING)"})
    EXPECT_TRUE(titles.contains(title)) << title << " in " << titles.join('|').toStdString();
  // Each report on its pages: the power supply's units, the switches' warning, both lists.
  QString text;
  for (int page = 1; page <= PageCount(d->LastBook); ++page) text += PageText(d->LastBook, page);
  for (const char* printed : {"POWER SUPPLY", "Max current", "SWITCHES", "The black square shows the switch position",
                              "EQUIPMENT LIST", "VULKAN LOKRING EQUIPMENT LIST"})
    EXPECT_TRUE(text.contains(printed)) << printed;
}

// The word processor prints the appendix's documents in one run. One it cannot print (West's
// check list here) is left out under its grouping's document, shown to the user and kept for
// them; the files of the others go with the run.
TEST_F(RevisionBook, TheWordProcessorPrintsTheAppendixInOneRun) {
  MakePages();
  ASSERT_FALSE(HasFatalFailure());
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_CHECKLIST = 'unprintable' WHERE GR_ID = 1", rows));
  ASSERT_TRUE(WriteFile(manager->ProductDescDir + "VRO_6_KZB1_EN.odt", qvtest::WholeProductDocument()));
  // A stand-in that prints every document it can as the same one-page PDF, and logs its runs.
  const QString printed = work.path() + "/printed.pdf";
  ASSERT_TRUE(WriteFile(printed, ClassicPdf(PagesWithText(1, "Printed"), "/Root 1 0 R")));
  const QString program = work.path() + "/office";
  ASSERT_TRUE(WriteFile(program, "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\necho run >> \"" +
                                     work.path().toUtf8() + "/runs.log\"\nout=; prev=; docs=\n"
                                     "for a in \"$@\"; do\n  [ -n \"$docs\" ] && { grep -q unprintable \"$a\" || cp \"" +
                                     printed.toUtf8() + "\" \"$out/$(basename \"${a%.*}\").pdf\"; }\n"
                                     "  [ \"$prev\" = --outdir ] && { out=$a; docs=1; }; prev=$a\ndone\n"));
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  WordProcessorSettings().Program = program;
  const QStringList tempsBefore = YbxFiles();

  TRevisionBook book;
  book.RevisionId = 1;
  book.Options.PrinterManager = false;
  book.Options.Appendix = book.Options.CheckList = true;
  book.Producers[TBookDocument::ProductDescription] = [](TRevisionBook&, const TBookGrouping*) {};
  const QString file = book.Run();
  ASSERT_FALSE(file.isEmpty());
  QFile runs(work.path() + "/runs.log");
  ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
  EXPECT_EQ(runs.readAll().count("run"), 1) << "one run of the word processor for the appendix";
  EXPECT_EQ(book.Failures, QStringList{"West : CHECK LIST: the word processor made no PDF of the document"});
  QStringList appendix;
  for (const TContentsEntry& e : book.Contents)
    if (e.Page > book.Contents.first().Page && !e.GroupTitle) appendix << e.Title;
  EXPECT_TRUE(appendix.filter("East").size() == 1 && appendix.filter("VRO-6KZB1").size() == 1)
      << appendix.join(" | ").toStdString();
  EXPECT_TRUE(PageText(file, PageCount(file)).contains("Page 1 of Printed"));
  // West's document shown, then the book's folder and the book; only West's document stays of the run.
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown.at(1), QFileInfo(file).absolutePath());
  EXPECT_EQ(shown.last(), file);
  EXPECT_TRUE(QFileInfo::exists(shown.first())) << shown.first().toStdString();
  QStringList left = YbxFiles();
  for (const QString& f : tempsBefore) left.removeOne(f);
  EXPECT_EQ(left, QStringList{QFileInfo(shown.first()).fileName()});
}

TEST_F(RevisionBook, TheAppendixHoldsTheShippedProductDocuments) {
  MakePages();
  ASSERT_FALSE(HasFatalFailure());
  manager->ProductDescDir = ShippedProductDocuments();
  // A stand-in word processor that prints each document as a one-page PDF naming the document.
  const QString program = work.path() + "/office";
  ASSERT_TRUE(WriteFile(program, "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\nout=; prev=; docs=\n"
                                 "for a in \"$@\"; do\n  [ -n \"$docs\" ] && cp \"" + work.path().toUtf8() +
                                 "/printed.pdf\" \"$out/$(basename \"${a%.*}\").pdf\"\n"
                                 "  [ \"$prev\" = --outdir ] && { out=$a; docs=1; }; prev=$a\ndone\n"));
  ASSERT_TRUE(WriteFile(work.path() + "/printed.pdf", ClassicPdf(PagesWithText(1, "Printed"), "/Root 1 0 R")));
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  WordProcessorSettings().Program = program;

  TRevisionBook book;
  book.RevisionId = 1;
  book.Options.PrinterManager = false;
  book.Options.Appendix = true;
  book.Producers[TBookDocument::ProductDescription] = [](TRevisionBook&, const TBookGrouping*) {};
  const QString file = book.Run();
  ASSERT_FALSE(file.isEmpty()) << book.Failures.join(u'\n').toStdString();
  EXPECT_TRUE(book.Failures.isEmpty()) << book.Failures.join(u'\n').toStdString();
  QStringList appendix;
  for (const TContentsEntry& e : book.Contents)
    if (e.Page > book.Contents.first().Page && !e.GroupTitle) appendix << e.Title;
  // The calculated grouping's outdoor unit has its product line's document.
  EXPECT_EQ(appendix.filter("VRO-6KZB1").size(), 1) << appendix.join(" | ").toStdString();
}

// A product document that is gone, unreadable or no whole document, absent from the folder, or a
// folder of them that is gone, is listed with its cause; the book is made without it and the
// document is never printed.
TEST_F(RevisionBook, ProductDocumentsLeftOutAreListedWithTheirCause) {
  MakePages();
  ASSERT_FALSE(HasFatalFailure());
  WordProcessorSettings().Program = work.path() + "/office";
  ASSERT_TRUE(WriteFile(work.path() + "/office", "#!/bin/sh\necho printed >> \"" + work.path().toUtf8() + "/printed\"\nexit 1\n"));
  QFile::setPermissions(work.path() + "/office", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString folder = work.path() + "/products/";
  const QList<TProductDocument> shipped =
      FindProductDocuments(ShippedProductDocuments(), RevisionOutdoorUnitCodes(1), "EN");
  ASSERT_EQ(shipped.size(), 1);
  const QString document = folder + QFileInfo(shipped[0].Path).fileName();
  const QString native = QDir::toNativeSeparators(document);
  // The same document in the other languages, as they ship beside it.
  const auto copyOtherLanguages = [&] {
    for (const char* language : {"_FR.", "_DE."}) {
      const QString name = QFileInfo(shipped[0].Path).fileName().replace("_EN.", language);
      ASSERT_TRUE(QFile::copy(ShippedProductDocuments() + name, folder + name)) << name.toStdString();
    }
  };
  const QString pattern = QFileInfo(shipped[0].Path).completeBaseName().replace("4-5-6", "*");
  ASSERT_EQ(pattern, "VRO_*_KZB1_EN");
  const QString noneDescribes = "PRODUCT DESCRIPTION : " + shipped[0].Codes +
                                ": no product document describes it: the folder " + QDir::toNativeSeparators(folder) +
                                " holds no file " + pattern + ".odt or " + pattern + ".doc";
  QByteArray noise(4096, 0);
  quint32 x = 11;  // unsigned: the generator wraps, as it is meant to
  for (int i = 0; i < noise.size(); ++i, x = x * 1103515245u + 12345u) noise[i] = char(x >> 16);
  const struct {
    const char* label;
    std::function<void()> before;  // run before the rows are built: the folder as the popup reads it
    std::function<void()> make;    // run after the rows are built: the folder as the run meets it
    QString failure;
  } cases[] = {
      {"random bytes named .odt", [] {}, [&] { ASSERT_TRUE(WriteFile(document, noise)); },
       "PRODUCT DESCRIPTION : " + shipped[0].Codes + ": " + native +
           " is not a document of the word processor (OpenDocument text or Word)."},
      {"cut short", [] {}, [&] { ASSERT_TRUE(WriteFile(document, ReadFile(shipped[0].Path).left(900))); },
       "PRODUCT DESCRIPTION : " + shipped[0].Codes + ": " + native +
           " is damaged or cut short: the word processor cannot open it."},
      {"gone once listed", [] {}, [&] { ASSERT_TRUE(QFile::remove(document)); },
       "PRODUCT DESCRIPTION : " + shipped[0].Codes + ": " + native + " does not exist."},
      {"absent in the language, there in the others",
       [&] {
         ASSERT_TRUE(QFile::remove(document));
         copyOtherLanguages();
       },
       [] {}, "PRODUCT DESCRIPTION : " + shipped[0].Codes + ": " + native + " does not exist."},
      {"absent in every language", [&] { ASSERT_TRUE(QFile::remove(document)); }, [] {}, noneDescribes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(shipped[0].Path, document));
    manager->ProductDescDir = folder;
    c.before();
    TTitledFileList list;
    TForm_Technical_Data_Product_Description popup;
    popup.RevisionId = 1;
    popup.AppendixList = &list;
    // As the book does: the documents found are printed.
    if (popup.InitPopup(nullptr) == 1) {
      c.make();
      popup.ExportDocuments(-1, true);
    }
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(popup.LeftOut.size(), 1);
    EXPECT_EQ("PRODUCT DESCRIPTION : " + popup.LeftOut[0].Codes + ": " + popup.LeftOut[0].Reason, c.failure);
  }
  EXPECT_FALSE(QFile::exists(work.path() + "/printed")) << "no document reached the word processor";

  // Through the book: a document of random bytes, the document absent in the language while the
  // others are there, then its folder gone.
  const struct {
    const char* label;
    std::function<void()> make;
    QString failure;
  } books[] = {
      {"random bytes", [&] { ASSERT_TRUE(WriteFile(document, noise)); }, cases[0].failure},
      {"absent in the language", copyOtherLanguages, cases[3].failure},
      {"folder gone", [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); },
       "PRODUCT DESCRIPTION : " + RevisionOutdoorUnitCodes(1).join(" / ") + ": the folder of the product documents " +
           QDir::toNativeSeparators(folder) + " does not exist"},
  };
  for (const auto& b : books) {
    SCOPED_TRACE(b.label);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    b.make();
    log.clear();
    TRevisionBook book;
    book.RevisionId = 1;
    book.Options.PrinterManager = false;
    book.Options.Appendix = true;
    book.Producers[TBookDocument::ProductDescription] = [](TRevisionBook&, const TBookGrouping*) {};
    const QString file = book.Run();
    EXPECT_FALSE(file.isEmpty());
    const QString title = book.Title(TBookDocument::ProductDescription);
    EXPECT_EQ(book.Failures, QStringList{QString(b.failure).replace("PRODUCT DESCRIPTION", title)});
    EXPECT_EQ(log.filter("left out of the book: " + title).size(), 1);
  }
}

// Units whose absent document is the same one share its line; a unit whose document is there
// keeps its row.
TEST_F(RevisionBook, UnitsMissingOneDocumentShareItsLine) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_OU_CODE = 'VRO-4KZB1', GR_CALCULATED = 1 WHERE GR_ID = 2", rows));
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_CALCULATED = 1 WHERE GR_ID = 4", rows));
  const QString folder = manager->ProductDescDir;
  for (const char* name : {"VRO_4-5-6_KZB1_FR.odt", "VRO_14_KVLY_EN.odt"})
    ASSERT_TRUE(QFile::copy(ShippedProductDocuments() + name, folder + name)) << name;
  const QStringList codes = RevisionOutdoorUnitCodes(1);
  ASSERT_EQ(QStringList(codes).filter("KZB1"), QStringList({"VRO-4KZB1", "VRO-6KZB1"}));
  TForm_Technical_Data_Product_Description popup;
  popup.RevisionId = 1;
  ASSERT_EQ(popup.InitPopup(nullptr), 1);
  ASSERT_EQ(popup.Documents.size(), 1);
  EXPECT_EQ(popup.Documents[0].Codes, "VRO-14KVLY");
  ASSERT_EQ(popup.LeftOut.size(), 1);
  EXPECT_EQ(popup.LeftOut[0].Codes, "VRO-4KZB1 / VRO-6KZB1");
  EXPECT_EQ(popup.LeftOut[0].Reason, QDir::toNativeSeparators(folder + "VRO_4-5-6_KZB1_EN.odt") + " does not exist.");
}

// No language chosen yet: the texts are English, and so are the product documents.
TEST_F(RevisionBook, WithoutALanguageTheEnglishProductDocumentsAreTaken) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_CALCULATED = 1 WHERE GR_ID = 4", rows));
  const QString folder = manager->ProductDescDir;
  ASSERT_TRUE(QFile::copy(ShippedProductDocuments() + "VRO_14_KVLY_EN.odt", folder + "VRO_14_KVLY_EN.odt"));
  manager->LanguageCode.clear();
  TForm_Technical_Data_Product_Description popup;
  popup.RevisionId = 1;
  ASSERT_EQ(popup.InitPopup(nullptr), 1);
  ASSERT_EQ(popup.Documents.size(), 1);
  EXPECT_EQ(popup.Documents[0].Codes, "VRO-14KVLY");
  EXPECT_EQ(QFileInfo(popup.Documents[0].Path).fileName(), "VRO_14_KVLY_EN.odt");
}

// A word processor that never answers holds the appendix: the progress window's Cancel ends the
// run at once, with every process the word processor started, makes no book and shows nothing.
TEST_F(RevisionBook, CancelEndsAHangingWordProcessorAndMakesNoBook) {
  MakePages();
  ASSERT_FALSE(HasFatalFailure());
  const QString groups = work.path() + "/groups";
  const QString program = work.path() + "/office";
  ASSERT_TRUE(WriteFile(program, "#!/bin/sh\necho $$ >> \"" + groups.toUtf8() + "\"\nsleep 600 &\nexec sleep 600\n"));
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  WordProcessorSettings().Program = program;
  WordProcessorSettings().TimeoutMs = 300000;
  const QString book = GetRevisionFolder() + GetRevisionFolderName() + ".pdf";
  const QStringList tempsBefore = YbxFiles();

  TForm_Print_Revision* d = OpenDialog();
  ASSERT_TRUE(d);
  d->show();
  QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
  d->AA_CheckBox_Cover->setChecked(true);
  d->AA_CheckBox_Appendix->setChecked(true);
  d->AA_CheckBox_Check_List->setChecked(true);  // East's stored check list goes to the word processor
  d->AA_CheckBox_Export->setChecked(false);
  auto* cancel = d->JvProgressDialog_Print->findChild<QPushButton*>("Button_Cancel_Print");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->text(), "Cancel");
  // Cancel is clicked as soon as the word processor runs.
  QElapsedTimer sinceCancel;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (sinceCancel.isValid() || !QFileInfo::exists(groups)) return;
    ASSERT_TRUE(cancel->isVisible() && cancel->isEnabled());
    sinceCancel.start();
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  watch.start(20);
  const auto before = UserDatabaseFingerprint(userPath);
  QElapsedTimer run;
  run.start();
  EXPECT_FALSE(d->PrintRevisionBook());
  watch.stop();
  EXPECT_EQ(UserDatabaseFingerprint(userPath), before);
  ASSERT_TRUE(sinceCancel.isValid()) << "the word processor never ran";
  const qint64 toEnd = sinceCancel.elapsed();
  std::cout << "[ TIMING ] Cancel to the end of the run: " << toEnd << " ms (run " << run.elapsed() << " ms)"
            << std::endl;
  // Ended by Cancel, not by the word processor's own time limit, however busy the machine.
  EXPECT_LT(toEnd, WordProcessorSettings().TimeoutMs / 2);
  EXPECT_EQ(messages.Texts, QStringList{"The revision book was cancelled: no new book was made."});
  EXPECT_TRUE(d->isEnabled());
  EXPECT_FALSE(d->JvProgressDialog_Print->isVisible());
  EXPECT_TRUE(d->LastBook.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(book));
  EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
  QFile list(groups);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  for (const QByteArray& group : list.readAll().split('\n'))
    if (!group.isEmpty()) {
      const QList<qint64> live = LiveProcessesOfGroup(group.toLongLong());
      EXPECT_TRUE(live.isEmpty()) << "group " << group.toStdString() << " still has " << live.size() << " processes";
      std::cout << "[ TIMING ] processes left of the word processor's group " << group.toStdString() << ": "
                << live.size() << std::endl;
    }
  EXPECT_EQ(YbxFiles(), tempsBefore);
  EXPECT_TRUE(QDir(PrivateTempDir()).entryList({"YBXwp-*"}, QDir::Dirs).isEmpty());
  EXPECT_TRUE(log.contains("print cancelled"));

  // The next run is not cancelled: the word processor's time limit now says its cause.
  QFile::remove(groups);
  WordProcessorSettings().TimeoutMs = 1000;
  messages.Texts.clear();
  EXPECT_TRUE(d->PrintRevisionBook());
  EXPECT_EQ(d->Book.Failures, QStringList{"East : CHECK LIST: the word processor did not answer within 1 s and was ended"});
}

// SIGTERM or SIGHUP, as a log-out sends them, at many turns of the event loop after PRINT (the
// first turns one by one, then spread over the whole run): the run stops at its next step and the
// main window closes once it has, never while the dialog or its queries are in use; no message
// holds the end. The earlier book stays whole, or the new one is whole when the signal came after
// it was written; no temporary file stays and the user database is as it was.
TEST_F(RevisionBook, ASignalAtAnyMomentOfTheBookEndsTheProgramAndLeavesABookWhole) {
  MakePages();
  ASSERT_FALSE(HasFatalFailure());
  const QString book = GetRevisionFolder() + GetRevisionFolderName() + ".pdf";
  const QStringList tempsBefore = YbxFiles();
  AppDbTest::CommittedReader userDb(userPath);
  const auto dbBefore = UserDatabaseFingerprint(userDb);
  draw->hide();
  struct Outcome {
    int turns = 0;        // turns of the event loop from PRINT to the run's end
    bool signalled = false;
    bool closed = false;  // the main window closed at the system's request
    qsizetype messagesBefore = 0;  // messages shown before the signal
  };
  // One run of the dialog in a main window of its own; the signal at the `signalAt`-th turn
  // (none: 0).
  const auto run = [&](int signalAt, int signal) {
    Outcome out;
    auto* window = new TForm_Draw;
    window->resize(1024, 743);
    window->show();
    {
      sys::TShutdownWatcher watcher;
      EXPECT_TRUE(watcher.IsActive());
      QObject::connect(&watcher, &sys::TShutdownWatcher::closeRequested, window,
                       [&out, window] { out.closed = window->CloseAtSystemRequest(); });
      bool counting = false;
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, window, [&] {
        if (!counting) return;
        if (++out.turns == signalAt) {
          out.signalled = true;
          out.messagesBefore = messages.Texts.size();
          ::raise(signal);
        }
      });
      ModalWatch modals(600000);
      modals.Expect("TForm_Print_Revision", [&](QWidget* w) {
        QPointer<TForm_Print_Revision> d = static_cast<TForm_Print_Revision*>(w);
        d->SetAllChecks(false);
        for (TAA_CheckBox* b : {d->AA_CheckBox_Cover, d->AA_CheckBox_Contents, d->AA_CheckBox_Selection,
                                d->AA_CheckBox_Piping_Drawing, d->AA_CheckBox_Equipment_List})
          b->setChecked(true);
        d->AA_CheckBox_Export->setChecked(false);
        // Clicked through the dialog's window as it stands: a window the end has closed is not
        // shown again to take a click.
        const auto click = [](QWidget* button) {
          QWidget* window = button->window();
          if (!window->isVisible() || !window->windowHandle()) return;
          const QPoint at = window->mapFromGlobal(button->mapToGlobal(button->rect().center()));
          QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
          QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
        };
        const QPointer<QWidget> cancel = d->AA_Button_Cancel;
        counting = true;
        click(d->AA_Button_OK);
        counting = false;
        // Not signalled during the run: the dialog is left as a user leaves it.
        if (d && cancel && !out.signalled) click(cancel);
      });
      QPointer<TForm_Print_Revision> dialog;
      window->ShowModalForm(dialog, nullptr);
      if (out.signalled) {
        EXPECT_TRUE(WaitFor([&] { return out.closed; })) << "the program did not end";
      }
      EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(' ').toStdString();
      EXPECT_TRUE(modals.Unanswered().isEmpty());
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form_Draw = draw;
    return out;
  };

  // The whole run, unsignalled, makes the book the later runs must keep.
  const Outcome whole = run(0, 0);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(QFileInfo::exists(book));
  const int pages = PageCount(book);
  ASSERT_GT(pages, 2);
  ASSERT_GT(whole.turns, 0);
  std::cout << "[ MOMENTS ] event-loop turns of a whole run: " << whole.turns << std::endl;
  QList<int> moments;
  for (int at = 1; at <= std::min(whole.turns, 12); ++at) moments << at;
  const int spread = 24;
  for (int i = 1; i <= spread; ++i) {
    const int at = 12 + int(qint64(whole.turns - 12) * i / spread);
    if (at > moments.last()) moments << at;
  }
  int ended = 0;
  for (int k = 0; k < moments.size(); ++k) {
    const int at = moments[k];
    const int signal = k % 2 ? SIGHUP : SIGTERM;
    SCOPED_TRACE(QStringLiteral("%1 at turn %2 of %3").arg(signal == SIGHUP ? "SIGHUP" : "SIGTERM").arg(at).arg(whole.turns).toStdString());
    messages.Texts.clear();
    const Outcome o = run(at, signal);
    if (HasFatalFailure()) return;
    if (o.signalled) {
      ++ended;
      EXPECT_TRUE(o.closed);
      // Nothing asked the user anything on the way out.
      EXPECT_EQ(messages.Texts.size(), o.messagesBefore) << messages.Texts.join('|').toStdString();
    }
    // The book whole: the earlier one, or a new one of the same pages.
    EXPECT_EQ(PageCount(book), pages);
    EXPECT_EQ(YbxFiles(), tempsBefore);
    EXPECT_EQ(UserDatabaseFingerprint(userDb), dbBefore);
  }
  EXPECT_GE(ended, moments.size() / 2) << "the signal came after most runs had ended";
}

// With the printer manager ticked (the default) the joined reports go to the print dialog, preset
// to PDF output in the revision's folder; nothing is joined or opened after it.
TEST_F(RevisionBook, ThePrinterManagerTakesTheReports) {
  TForm_Print_Revision* d = OpenDialog();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
  d->AA_CheckBox_Cover->setChecked(true);
  d->AA_CheckBox_Selection->setChecked(true);
  ASSERT_TRUE(d->AA_CheckBox_Export->isChecked());
  const QStringList tempsBefore = YbxFiles();
  ModalWatch modals;
  QString preset;
  bool progressShown = true;
  modals.Expect("QPrintDialog", [&](QWidget* w) {
    auto* dialog = static_cast<QPrintDialog*>(w);
    preset = dialog->printer()->outputFileName();
    // The run's progress is over before the print dialog opens: it does not stand over it.
    progressShown = d->JvProgressDialog_Print->isVisible();
    dialog->accept();
  });
  EXPECT_TRUE(d->PrintRevisionBook());
  EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(' ').toStdString();
  const QString book = GetRevisionFolder() + GetRevisionFolderName() + ".pdf";
  EXPECT_EQ(preset, book);
  EXPECT_FALSE(progressShown);
  EXPECT_TRUE(d->LastBook.isEmpty());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(PageCount(book), 4);  // the cover and the three groupings' sheets
  EXPECT_FALSE(log.contains("file copy successfull"));
  EXPECT_EQ(YbxFiles(), tempsBefore);
}

// The print dialog that takes the book speaks the user's language, whatever the language the
// program started in.
TEST_F(RevisionBook, ThePrintDialogSpeaksTheUsersLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  const QString code = manager->LanguageCode;
  auto back = qScopeGuard([&] {
    lang.SetLanguageID(i18n::DefaultLanguageID);
    manager->LanguageCode = code;
  });
  const struct {
    quint32 id;
    const char* code;
    const char* title;
    const char* caption;
  } languages[] = {{1036, "FR", "Imprimer", "IMPRIMER L'INDICE"}, {1031, "DE", "Drucken", "REVISION DRUCKEN"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.code);
    ASSERT_TRUE(lang.SetLanguageID(l.id));
    manager->LanguageCode = l.code;
    TForm_Print_Revision* d = OpenDialog();
    ASSERT_TRUE(d);
    // Named as the language's screens name a revision.
    EXPECT_EQ(d->Caption(), QString::fromUtf8(l.caption));
    QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
    d->AA_CheckBox_Cover->setChecked(true);
    ASSERT_TRUE(d->AA_CheckBox_Export->isChecked());
    ModalWatch modals;
    QString title;
    modals.Expect("QPrintDialog", [&](QWidget* w) {
      title = w->windowTitle();
      static_cast<QPrintDialog*>(w)->reject();
    });
    d->PrintRevisionBook();
    EXPECT_EQ(title, QString::fromLatin1(l.title));
    delete d;
  }
}

// A report whose pages cannot be written is left out with a cause in the user's language that
// names none of the program's temporary files; the log keeps the report's own words.
TEST_F(RevisionBook, AReportThatCannotBeWrittenIsLeftOutWithATranslatedCause) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  auto back = qScopeGuard([&] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  TForm_Print_Revision* d = OpenDialog();
  ASSERT_TRUE(d);
  const struct {
    quint32 id;
    const char* cause;
  } languages[] = {
      {i18n::DefaultLanguageID, "its pages could not be written in the temporary folder: check the free space of its disk and your rights there"},
      {1036, "ses pages n'ont pas pu être écrites dans le dossier temporaire : vérifiez l'espace libre de son disque et vos droits sur ce dossier"},
      {1031, "seine Seiten konnten nicht in den temporären Ordner geschrieben werden: Prüfen Sie den freien Platz auf seinem Datenträger und Ihre Rechte dort"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.id);
    ASSERT_TRUE(lang.SetLanguageID(l.id));
    TppReport report;
    AddReportLabel(report.TitleBand(), QStringLiteral("Page"), 10, 10, 40, 9);
    // The archive's folder is gone, as a full or unwritable disk leaves it unwritten.
    const QString archive = PrivateTempDir() + "gone/YBX00000001.tmp";
    try {
      d->Book.PrintReport(&report, QStringLiteral("report"), QStringLiteral("REPORT"), false, [&] {
        report.ArchiveFileName = archive;
        return report.Print();
      });
      ADD_FAILURE() << "no failure";
    } catch (const EBookDocumentError& e) {
      EXPECT_EQ(e.Message().toStdString(), l.cause);
      EXPECT_FALSE(e.Message().contains("YBX")) << e.Message().toStdString();
    }
    EXPECT_FALSE(log.filter(QRegularExpression("^report not printed: .*gone/YBX00000001\\.tmp")).isEmpty()) << log.join('\n').toStdString();
  }
  delete d;
}

// A revision folder that cannot be made ends the run with its message; nothing of the run stays
// in the temporary folder.
TEST_F(RevisionBook, AFolderThatCannotBeMadeEndsTheRunWithoutLeavingFiles) {
  TForm_Print_Revision* d = OpenDialog();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
  d->AA_CheckBox_Cover->setChecked(true);
  d->AA_CheckBox_Selection->setChecked(true);
  d->AA_CheckBox_Export->setChecked(false);
  const QStringList tempsBefore = YbxFiles();
  // The project's folder is taken by a file.
  ASSERT_TRUE(WriteFile(manager->WorkingDir + GetProjectFolderName(), "in the way"));
  EXPECT_FALSE(d->PrintRevisionBook());
  ASSERT_EQ(messages.Texts.size(), 1);
  // It names the folder and why.
  EXPECT_EQ(messages.Texts[0], "Can not create : " + manager->WorkingDir + GetProjectFolderName() + "/" +
                                   GetRevisionFolderName() + "/\n" +
                                   manager->WorkingDir + GetProjectFolderName() + ": " + qt_error_string(ENOTDIR));
  EXPECT_TRUE(d->isEnabled());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(YbxFiles(), tempsBefore);
  EXPECT_EQ(log.value(log.size() - 2), "end print");
}

// A full disk under the revision's folder, or under the private temporary folder: the run says
// that no book was made and why, the earlier book stays whole and nothing new is shown. Run in a
// mount namespace of its own, where the folders can be tiny disks.
TEST_F(RevisionBook, AFullDiskSaysTheBookWasNotMadeAndKeepsTheOldOne) {
  QV_SKIP_WITHOUT_NAMESPACE(::qvtest::TTestNamespace::Mounts);
  QString output;
  const int status =
      RunTestInNamespace(TTestNamespace::Mounts, "RevisionBook.DISABLED_FullDisksInNamespace", 300000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[       OK ] RevisionBook.DISABLED_FullDisksInNamespace")) << output.toStdString();
}

TEST_F(RevisionBook, DISABLED_FullDisksInNamespace) {
  if (!InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  const QString folder = GetRevisionFolder();
  const QString book = folder + GetRevisionFolderName() + ".pdf";
  const QByteArray older = ClassicPdf(PagesWithText(1, "Older book"), "/Root 1 0 R");
  const struct {
    const char* what;
    QString disk;
    QString message;
    bool printerManager = false;
  } cases[] = {
      {"the revision's folder", folder.chopped(1),
       "The revision book could not be written. There is not enough free space on the disk to write " + book +
           ". No new book was made; a book already in the revision's folder was left as it was."},
      // The default route: the print dialog, preset to the book's name, writes it.
      {"the revision's folder, through the printer manager", folder.chopped(1),
       "The revision book could not be written. There is not enough free space on the disk to write " + book +
           ". No new book was made; a book already in the revision's folder was left as it was.",
       true},
      {"the private temporary folder", PrivateTempDirName(),
       "The revision book could not be written. The program cannot write its temporary files in " +
           PrivateTempDirName() +
           ": there is not enough free space on its disk. No new book was made; a book already in the revision's "
           "folder was left as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    ASSERT_TRUE(MountTinyDisk(c.disk, 256, &error)) << error.toStdString();
    const auto unmount = qScopeGuard([&] { EXPECT_TRUE(Unmount(c.disk)); });
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(book, older));
    // The rest of the disk taken: a book of a few pages no longer fits.
    {
      QFile filler(c.disk + "/filler");
      ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    }
    TForm_Print_Revision* d = OpenDialog();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->Button_Select_None, Qt::LeftButton);
    d->AA_CheckBox_Cover->setChecked(true);
    d->AA_CheckBox_Selection->setChecked(true);
    d->AA_CheckBox_Export->setChecked(c.printerManager);
    messages.Texts.clear();
    shown.clear();
    ModalWatch modals;
    modals.Expect("QPrintDialog", [](QWidget* w) { static_cast<QPrintDialog*>(w)->accept(); });
    const auto before = UserDatabaseFingerprint(userPath);
    EXPECT_FALSE(d->PrintRevisionBook());
    EXPECT_EQ(UserDatabaseFingerprint(userPath), before);
    EXPECT_EQ(messages.Texts, QStringList{c.message});
    EXPECT_TRUE(d->LastBook.isEmpty());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
    EXPECT_EQ(ReadFile(book), older) << "the earlier book stays whole";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (c.disk == folder.chopped(1) ? QStringList{"filler", QFileInfo(book).fileName()} : QStringList{QFileInfo(book).fileName()}));
    EXPECT_TRUE(YbxFiles().isEmpty()) << YbxFiles().join(' ').toStdString();
    delete Form_Print_Revision.data();
    QFile::remove(c.disk + "/filler");
  }
}

// West's unit allows 50 % to 130 %: a minimum of 3 HP, and 6.8 HP available plus its one small
// indoor unit's 1 HP, over a nominal 6 HP. A grouping not calculated (changed since, or its unit
// picked by hand), or whose unit is no longer found, has no bounds: 0 and 0, so any rate it
// still holds is outside them. The sheet shows the warning exactly when the check gives it.
TEST_F(RevisionBook, TheSelectionSheetWarnsOfAConnectionRateOutsideTheUnitsBounds) {
  struct Case {
    const char* name;
    int calculated;
    const char* unit;
    double rate;
    bool warns;
    double maxRate;
  } cases[] = {{"inside", 1, "VRO-6KZB1", 100, false, 130},
               {"at the maximum", 1, "VRO-6KZB1", 130, false, 130},
               {"above", 1, "VRO-6KZB1", 140, true, 130},
               {"below", 1, "VRO-6KZB1", 40, true, 130},
               {"not calculated", 0, "VRO-6KZB1", 140, true, 0},
               {"not calculated, a rate inside the unit's bounds", 0, "VRO-6KZB1", 100, true, 0},
               {"not calculated, no rate", 0, "VRO-6KZB1", 0, false, 0},
               {"calculated, its unit no longer found", 1, "VRO-GONE", 100, true, 0}};
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE INDOOR_UNIT_SELECTION SET IS_TECHNOLOGY_CATEGORY = 'VRF2PKZB' WHERE GR_ID = 1", rows));
  const QList<TBookGrouping> groupings = TDataModule_Print_Revision::LoadGroupings(1);
  ASSERT_FALSE(groupings.isEmpty());
  ASSERT_EQ(groupings.at(0).Name, "West");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ExecuteSQL(QStringLiteral("UPDATE GROUPS SET GR_CALCULATED = %1, GR_OU_CODE = '%2', "
                                          "GR_OU_CONNEXION_RATE = %3, GR_OU_AVAILABLE_HP = 6.8 WHERE GR_ID = 1")
                               .arg(c.calculated)
                               .arg(QLatin1String(c.unit))
                               .arg(c.rate, 0, 'f', 4),
                           rows));
    TQ_User g;
    g.SQL().SetText("SELECT * FROM GROUPS WHERE GR_ID = 1");
    g.Open();
    double maxRate = -1;
    EXPECT_EQ(SelectionRateWarning(&g, &maxRate), c.warns);
    EXPECT_NEAR(maxRate, c.maxRate, 1e-6);
    QObject owner;
    TppReport* report = NewSelectionReport(&owner, "SELECTION", groupings.at(0), 1);
    auto* memo = dynamic_cast<TppMemo*>(report->FindComponent(QStringLiteral("ppMemo_Warning")));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->Visible(), c.warns);
    EXPECT_EQ(memo->Lines.join(QString()).contains("WARNING"), c.warns);
  }
}

// A reference row of a controls table, code and reference, for the lines to name.
std::pair<QString, QString> ReferenceRow(const QString& table, const QString& prefix) {
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral("SELECT FIRST 1 %1_CODE, %1_REFERENCE FROM %2 WHERE %1_REFERENCE > '' ORDER BY %1_CODE")
                      .arg(prefix, table));
  q.Open();
  return q.IsEmpty() ? std::pair<QString, QString>{}
                     : std::pair{q.Fields()[0]->AsString().trimmed(), q.Fields()[1]->AsString().trimmed()};
}

// West's sheet printed alone: its outdoor unit by reference with its dimensions, voltage and
// weight, the capacities and rates with their units, the design temperatures, the correction
// factors it uses with what the recalculation gives, and its line with the references of its
// controls and the revision's central station. Factors it does not use are said so or left out;
// a grouping without outdoor unit has no part of one.
TEST_F(RevisionBook, TheSelectionSheetShowsEveryFieldOfTheGrouping) {
  const auto timer = ReferenceRow("TIMER", "TI"), kit = ReferenceRow("DRAVOLENTI_KIT", "DK"),
             receiver = ReferenceRow("INFRARED_RECEIVER_TYPE", "IR"), sensor = ReferenceRow("REMOTE_SENSOR", "RS"),
             station = ReferenceRow("CENTRAL_STATION_SYSTEM", "SS"), controller = ReferenceRow("REMOTE_CONTROL_SWITCH", "RC");
  for (const auto& row : {timer, kit, receiver, sensor, station, controller}) ASSERT_FALSE(row.first.isEmpty());
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET IS_TECHNOLOGY_CATEGORY = 'VRF2PKZB', "
                                        "IS_IU_CORR_COOLING_CAPACITY = 2.8, IS_IU_CORR_HEATING_CAPACITY = 3.2, "
                                        "IS_RC_CODE = '%1', IS_RCS_GROUP = 3, IS_TI_CODE = '%2', IS_DK_CODE = '%3', "
                                        "IS_IR_CODE = '%4', IS_RS_CODE = '%5', IS_SS_CODE = 1 WHERE IS_ID = 1")
                             .arg(controller.first, timer.first, kit.first, receiver.first, sensor.first),
                         rows));
  ASSERT_TRUE(ExecuteSQL(QStringLiteral("UPDATE REVISION SET RE_CS_CODE = '%1' WHERE RE_ID = 1").arg(station.first), rows));
  TQ_Reference unit;
  unit.SQL().SetText("SELECT OU_REFERENCE, OU_HEIGHT, OU_LENGTH, OU_DEPTH, OU_WEIGHT, OU_VOLTAGE FROM OUTDOOR_UNIT "
                     "WHERE OU_CODE = 'VRO-6KZB1'");
  unit.Open();
  ASSERT_FALSE(unit.IsEmpty());
  auto unitText = [&unit](const char* name) { return unit.FieldByName(name)->AsString().trimmed(); };
  TQ_Reference indoor;
  indoor.SQL().SetText("SELECT IU_REFERENCE FROM INDOOR_UNIT WHERE IU_CODE = 'QJX-1.0KVL3'");
  indoor.Open();
  ASSERT_FALSE(indoor.IsEmpty());

  struct Case {
    const char* name;
    int factors;  // GR_USE_LENGTH_CF, GR_USE_DEFROSTING_CF and GR_USE_SENSIBLE_CF
  } cases[] = {{"every factor used", 1}, {"no factor used", 0}};
  QTemporaryDir dir;
  const QList<TBookGrouping> groupings = TDataModule_Print_Revision::LoadGroupings(1);
  ASSERT_EQ(groupings.size(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ExecuteSQL(QStringLiteral("UPDATE GROUPS SET GR_CALCULATED = 1, GR_OU_CORR_COOLING_CAPACITY = 14.5, "
                                          "GR_OU_CORR_HEATING_CAPACITY = 16.25, GR_OU_CONNEXION_RATE = 100, "
                                          "GR_OU_AVAILABLE_HP = 6.8, GR_OUTDOOR_COOLING_TEMP = 35, "
                                          "GR_OUTDOOR_HEATING_TEMP = -5, GR_INDOOR_COOLING_TEMP = 27, "
                                          "GR_INDOOR_HEATING_TEMP = 20, GR_PIPING_MAX_LENGTH = 30, "
                                          "GR_PIPING_MAX_HEIGHT = 10, GR_FAN_SPEED = 2, GR_USE_LENGTH_CF = %1, "
                                          "GR_USE_DEFROSTING_CF = %1, GR_USE_SENSIBLE_CF = %1 WHERE GR_ID = 1")
                               .arg(c.factors),
                           rows));
    TQ_User g;
    g.SQL().SetText("SELECT * FROM GROUPS WHERE GR_ID = 1");
    g.Open();
    const TSelectionFigures figures = RecalculateSelection(&g);
    ASSERT_TRUE(figures.Found);
    QObject owner;
    TppReport* report = NewSelectionReport(&owner, "SELECTION", groupings.at(0), 1);
    report->DeviceType = ppDevice::PDF;
    report->ShowPrintDialog = false;
    report->ShowCancelDialog = false;
    report->PDFSettings.OutputFile = dir.filePath(QStringLiteral("sheet%1.pdf").arg(c.factors));
    ASSERT_TRUE(report->Print()) << report->LastError().toStdString();
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(report->PDFSettings.OutputFile, qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/sheet%1.pdf").arg(c.factors));
    const QString text = PageText(report->PDFSettings.OutputFile, 1);
    auto shows = [&text](const QString& caption, const QString& value) {
      const QRegularExpression line("^\\s*" + QRegularExpression::escape(caption) + "\\s+" +
                                        QRegularExpression::escape(value) + "\\s*$",
                                    QRegularExpression::MultilineOption);
      EXPECT_TRUE(line.match(text).hasMatch()) << caption.toStdString() << " " << value.toStdString() << "\n"
                                               << text.toStdString();
    };
    const QString dims = unitText("OU_HEIGHT") + " x " + unitText("OU_LENGTH") + " x " + unitText("OU_DEPTH") + " mm";
    EXPECT_FALSE(text.contains("VRO-6KZB1")) << "the unit by its reference, not its code";
    shows("Reference", unitText("OU_REFERENCE"));
    shows("Dimensions (H x W x D)", dims);
    shows("Voltage", unitText("OU_VOLTAGE"));
    shows("Weight", QString::number(unitText("OU_WEIGHT").toDouble(), 'f', 2) + " kg");
    shows("Corrected cooling capacity", "14.50 kW");
    shows("Corrected heating capacity", "16.25 kW");
    shows("Maximum connection rate", "130.00 %");
    shows("Connection rate", "100.00 %");
    shows("Available power", "6.80 HP");
    shows("Outdoor temperatures (cooling / heating)", "35.00 °C / -5.00 °C");
    shows("Indoor temperatures (cooling / heating)", "27.00 °C / 20.00 °C");
    shows("Piping (max length / max height)", "30.00 m / 10.00 m");
    if (c.factors) {
      ASSERT_FALSE(figures.CoolingPipeFactor.isNull() || figures.DefrostingFactor.isNull())
          << figures.CoolingPipeFactor.toString().toStdString() << " " << figures.DefrostingFactor.toString().toStdString();
      shows("Length and height factor (cooling / heating)",
            QString::number(figures.CoolingPipeFactor.toDouble(), 'f', 2) + " / " +
                QString::number(figures.HeatingPipeFactor.toDouble(), 'f', 2));
      shows("Defrosting factor", QString::number(figures.DefrostingFactor.toDouble(), 'f', 2));
      shows("Sensible capacity only, fan speed", "Medium");
    } else {
      shows("Length and height factor (cooling / heating)", "not used");
      EXPECT_FALSE(text.contains("Defrosting factor"));
      EXPECT_FALSE(text.contains("fan speed"));
    }
    EXPECT_FALSE(text.contains("WARNING")) << "a rate inside the unit's bounds";
    // The line: every control by its reference.
    const QString line = text.section("Office", 1).simplified();
    for (const QString& part : {indoor.Fields()[0]->AsString().trimmed(), QStringLiteral("2.80"), QStringLiteral("3.20"),
                                controller.second, QStringLiteral("3"), timer.second, kit.second, receiver.second,
                                sensor.second, station.second})
      EXPECT_TRUE(line.contains(part)) << part.toStdString() << " not in: " << line.toStdString();
  }

  // The Lobby has no outdoor unit: no part of one.
  QObject owner;
  TppReport* report = NewSelectionReport(&owner, "SELECTION", groupings.at(1), 1);
  ASSERT_EQ(groupings.at(1).Name, "Lobby");
  report->DeviceType = ppDevice::PDF;
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
  report->PDFSettings.OutputFile = dir.filePath("lobby.pdf");
  ASSERT_TRUE(report->Print()) << report->LastError().toStdString();
  const QString lobby = PageText(report->PDFSettings.OutputFile, 1);
  EXPECT_FALSE(lobby.contains("OUTDOOR UNIT"));
  EXPECT_FALSE(lobby.contains("Corrected cooling capacity"));
  EXPECT_TRUE(lobby.contains("DESIGN TEMPERATURES"));
}

// The sheet lists the lines room by room: two rooms of one name (on two floors) each have their
// heading and their lines, in the order of their names.
TEST_F(RevisionBook, TheSelectionSheetListsEachRoomOfOneName) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR) VALUES (4, 1, 'Office', '2')", rows));
  ASSERT_TRUE(ExecuteSQL("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (5, 1, 'Archive')", rows));
  for (const char* line : {"(5, 4, 1, 'QJX', 'QJX-2.0KVL3')", "(6, 1, 1, 'QJX', 'QJX-1.0KVL3')",
                           "(7, 5, 1, 'QJX', 'QJX-1.0KVL3')"})
    ASSERT_TRUE(ExecuteSQL(QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, "
                                          "IS_IU_CODE) VALUES ") + line,
                           rows));
  const QList<TBookGrouping> groupings = TDataModule_Print_Revision::LoadGroupings(1);
  ASSERT_EQ(groupings.at(0).Name, "West");
  QTemporaryDir dir;
  QObject owner;
  TppReport* report = NewSelectionReport(&owner, "SELECTION", groupings.at(0), 1);
  report->DeviceType = ppDevice::PDF;
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
  report->PDFSettings.OutputFile = dir.filePath("rooms.pdf");
  ASSERT_TRUE(report->Print()) << report->LastError().toStdString();
  const QString text = PageText(report->PDFSettings.OutputFile, 1);
  QStringList headings;
  for (const QString& l : text.split(u'\n'))
    if (QStringList{"Archive", "Office"}.contains(l.trimmed())) headings << l.trimmed();
  EXPECT_EQ(headings, QStringList({"Archive", "Office", "Office"})) << text.toStdString();
}

// In French and in German the sheet's captions are the language's: none stays English.
TEST_F(RevisionBook, TheSelectionSheetSpeaksTheUsersLanguage) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_USE_LENGTH_CF = 1, GR_USE_DEFROSTING_CF = 1, GR_USE_SENSIBLE_CF = 1, "
                         "GR_FAN_SPEED = 1, GR_OU_CONNEXION_RATE = 90, GR_OU_AVAILABLE_HP = 2 WHERE GR_ID = 1",
                         rows));
  i18n::TLanguageManager& lang = i18n::LangManager();
  const QString folder = SourcePath("resources/lang");
  lang.ScanForLangFiles(folder);
  auto back = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const QStringList english = {"OUTDOOR UNIT", "Reference", "Dimensions (H x W x D)", "Voltage", "Weight",
                               "Corrected cooling capacity", "Maximum connection rate", "Connection rate",
                               "Available power", "DESIGN TEMPERATURES", "Outdoor temperatures", "CORRECTION FACTORS",
                               "Piping (max length", "Length and height factor", "Defrosting factor", "fan speed",
                               "Indoor unit", "Cooling", "Remote controller", "Timer", "Receivers", "Remote sensor",
                               "Central station", "High"};
  const struct {
    quint32 id;
    const char* code;
    QStringList expected;
  } languages[] = {{1036, "FR", {"UNITÉ EXTÉRIEURE", "Référence", "Poids", "FACTEURS DE CORRECTION", "Grande vitesse",
                                 "Télécommande"}},
                   {1031, "DE", {"AUSSENGERÄT", "Referenz", "Gewicht", "KORREKTURFAKTOREN", "Hoch", "Fernbedienung"}}};
  QTemporaryDir dir;
  const QList<TBookGrouping> groupings = TDataModule_Print_Revision::LoadGroupings(1);
  for (const auto& l : languages) {
    SCOPED_TRACE(l.code);
    ASSERT_TRUE(lang.SetLanguageID(l.id)) << folder.toStdString();
    QObject owner;
    TppReport* report = NewSelectionReport(&owner, "SELECTION", groupings.at(0), 1);
    report->DeviceType = ppDevice::PDF;
    report->ShowPrintDialog = false;
    report->ShowCancelDialog = false;
    report->PDFSettings.OutputFile = dir.filePath(QStringLiteral("sheet_%1.pdf").arg(l.code));
    ASSERT_TRUE(report->Print()) << report->LastError().toStdString();
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(report->PDFSettings.OutputFile,
                  qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/sheet_%1.pdf").arg(l.code));
    const QString text = PageText(report->PDFSettings.OutputFile, 1);
    for (const QString& e : l.expected) EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    for (const QString& e : english)
      EXPECT_FALSE(QRegularExpression("\\b" + QRegularExpression::escape(e) + "\\b").match(text).hasMatch())
          << e.toStdString() << " stays English\n" << text.toStdString();
  }
}

// The footers number the pages in the book's language: "Seite n" in German, "Page n" in French,
// in the book (whose merge numbers them again) as in a report printed alone.
TEST_F(RevisionBook, TheFootersNumberThePagesInTheBooksLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  const QString folder = SourcePath("resources/lang");
  lang.ScanForLangFiles(folder);
  auto back = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    quint32 id;
    const char* code;
    const char* page;  // %1: the number
    const char* not_;  // another language's word, never seen
  } languages[] = {{1031, "DE", "Seite %1", "Page "}, {1036, "FR", "Page %1", "Seite "}};
  QTemporaryDir dir;
  const QList<TBookGrouping> groupings = TDataModule_Print_Revision::LoadGroupings(1);
  for (const auto& l : languages) {
    SCOPED_TRACE(l.code);
    ASSERT_TRUE(lang.SetLanguageID(l.id)) << folder.toStdString();
    manager->LanguageCode = QLatin1String(l.code);
    TRevisionBook book;
    book.RevisionId = 1;
    book.Options = TBookOptions{};
    book.Options.Cover = book.Options.PipingDrawing = book.Options.ControlDrawing = book.Options.PowerSupply = false;
    book.Options.EquipmentList = book.Options.ProductDescription = book.Options.Appendix = false;
    book.Options.Contents = false;
    book.Options.PrinterManager = false;
    book.Options.PageStart = 4;
    const QString file = book.Run();
    ASSERT_FALSE(file.isEmpty()) << book.Failures.join('\n').toStdString();
    const int pages = PageCount(file);
    ASSERT_EQ(pages, 3);
    for (int page = 1; page <= pages; ++page) {
      const QString text = PageText(file, page);
      EXPECT_TRUE(QRegularExpression("\\b" + QString::fromLatin1(l.page).arg(page + 3) + "\\s*$", QRegularExpression::MultilineOption)
                      .match(text)
                      .hasMatch())
          << "page " << page << ":\n" << text.toStdString();
      EXPECT_FALSE(text.contains(QLatin1String(l.not_))) << text.toStdString();
    }
    // A sheet printed alone.
    QObject owner;
    TppReport* report = NewSelectionReport(&owner, "SELECTION", groupings.at(0), 1);
    report->DeviceType = ppDevice::PDF;
    report->ShowPrintDialog = false;
    report->ShowCancelDialog = false;
    report->PDFSettings.OutputFile = dir.filePath(QStringLiteral("alone_%1.pdf").arg(l.code));
    ASSERT_TRUE(report->Print()) << report->LastError().toStdString();
    const QString alone = PageText(report->PDFSettings.OutputFile, 1);
    EXPECT_TRUE(alone.contains(QString::fromLatin1(l.page).arg(1))) << alone.toStdString();
    EXPECT_FALSE(alone.contains(QLatin1String(l.not_))) << alone.toStdString();
  }
}

// The contents list a section only when it has pages: an appendix whose groupings have no
// stored document has no row.
TEST_F(RevisionBook, TheContentsNeverListAnEmptySection) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_CHECKLIST = NULL", rows));
  TRevisionBook book;
  book.RevisionId = 1;
  book.Options = TBookOptions{};
  book.Options.Cover = book.Options.PipingDrawing = book.Options.ControlDrawing = book.Options.PowerSupply = false;
  book.Options.EquipmentList = book.Options.ProductDescription = false;
  book.Options.Appendix = book.Options.CheckList = book.Options.CommissioningReport = true;
  book.Options.PrinterManager = false;
  const QString file = book.Run();
  ASSERT_FALSE(file.isEmpty()) << book.Failures.join('\n').toStdString();
  QStringList titles;
  for (const TContentsEntry& e : book.Contents) titles << e.Title;
  EXPECT_EQ(titles, QStringList({"West", "SELECTION", "Lobby", "SELECTION", "East", "SELECTION"}));
  const QString contents = PageText(file, 1);
  EXPECT_TRUE(contents.contains("CONTENTS"));
  EXPECT_FALSE(contents.contains("APPENDIX")) << contents.toStdString();
  EXPECT_EQ(PageCount(file), 4);
}

// With the printer manager ticked (the default, and "Select all" ticks the hidden appendix box)
// the print dialog takes the reports alone: the contents list no appendix the book does not hold,
// every row points at a page of the book, and the appendix is listed as left out with its cause.
TEST_F(RevisionBook, ThePrinterManagersBookListsNoAppendixItDoesNotHold) {
  TRevisionBook book;
  book.RevisionId = 1;
  book.Options = TBookOptions{};
  book.Options.Cover = book.Options.PipingDrawing = book.Options.ControlDrawing = book.Options.PowerSupply = false;
  book.Options.EquipmentList = false;
  book.Options.Appendix = book.Options.ProductDescription = true;
  ASSERT_TRUE(book.Options.PrinterManager);
  const QString document = work.path() + "/described.pdf";
  ASSERT_TRUE(WriteFile(document, ClassicPdf(PagesWithText(1, "Described"), "/Root 1 0 R")));
  book.Producers[TBookDocument::ProductDescription] = [](TRevisionBook&, const TBookGrouping*) {};
  book.Producers[TBookDocument::ProductDocuments] = [document](TRevisionBook& b, const TBookGrouping*) {
    b.AddAppendixDocument(document, "VRO-10KVL2", b.Title(TBookDocument::ProductDescription));
  };
  ModalWatch modals;
  modals.Expect("QPrintDialog", [](QWidget* w) { static_cast<QPrintDialog*>(w)->accept(); });
  EXPECT_TRUE(book.Run().isEmpty());
  EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(' ').toStdString();
  const QString file = GetRevisionFolder() + GetRevisionFolderName() + ".pdf";
  const int pages = PageCount(file);
  ASSERT_GT(pages, 0);
  for (const TContentsEntry& e : book.Contents) {
    EXPECT_NE(e.Title, "APPENDIX");
    EXPECT_LE(e.Page, pages - book.ContentsPages) << e.Title.toStdString();
  }
  const QString contents = PageText(file, 1);
  EXPECT_TRUE(contents.contains("CONTENTS"));
  EXPECT_FALSE(contents.contains("APPENDIX")) << contents.toStdString();
  EXPECT_FALSE(contents.contains("VRO-10KVL2")) << contents.toStdString();
  EXPECT_EQ(book.Failures.filter(QRegularExpression("^APPENDIX: .*printer manager")).size(), 1)
      << book.Failures.join('\n').toStdString();
}

// The cover's picture: the print header's with the header pictures on, else the firm's logo (none
// here: hidden); the press-fitting logo only when the revision has recaps.
TEST_F(RevisionBook, TheCoverShowsItsPicturesAsAsked) {
  const bool savedHeader = manager->ShowHeaderPrint;
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    manager->ShowHeaderPrint = on;
    QObject owner;
    TppReport* r = NewCoverReport(&owner, ReadCoverTexts(1), "A", on);
    auto* logo = dynamic_cast<TppImage*>(r->FindComponent("ppImage_Lokring"));
    auto* cover = dynamic_cast<TppImage*>(r->FindComponent("ppImage_Page_Cover"));
    ASSERT_TRUE(logo && cover);
    EXPECT_EQ(logo->Visible(), on);
    EXPECT_EQ(!logo->PictureData().isEmpty(), on);
    EXPECT_EQ(cover->Visible(), on);
    EXPECT_EQ(!cover->PictureData().isEmpty(), on);
  }
  manager->ShowHeaderPrint = savedHeader;
}

// The cover's texts: the firm in capitals, the user with the name in capitals, each number after
// its caption, an empty one too (the caption stays), the project in capitals and the revision.
TEST_F(RevisionBook, TheCoverNamesTheFirmTheUserAndTheirNumbers) {
  const TCoverTexts t = ReadCoverTexts(1);
  EXPECT_EQ(t.Company, "COOL FIRM");
  EXPECT_EQ(t.City, "Lyon");
  EXPECT_EQ(t.User, "Ann TESTER");
  EXPECT_EQ(t.Phone, "Tel : 0102");
  EXPECT_EQ(t.Fax, "Fax : ");
  EXPECT_EQ(t.Project, "TOWER");
  EXPECT_EQ(t.Revision, "A");
  QObject owner;
  TppReport* r = NewCoverReport(&owner, t, "A", false);
  for (const char* name : {"ppLabel_Phone", "ppLabel_Fax"}) {
    auto* label = dynamic_cast<TppLabel*>(r->FindComponent(QString::fromLatin1(name)));
    ASSERT_TRUE(label) << name;
    EXPECT_TRUE(label->Visible()) << name;
  }
  EXPECT_EQ(dynamic_cast<TppLabel*>(r->FindComponent("ppLabel_Fax"))->Caption, "Fax : ");
}

// Long names on the cover: each one is printed whole inside the page's width, a little smaller
// or on more lines, never cut at both edges; short ones keep their size and their one line.
TEST_F(RevisionBook, TheCoverFitsLongNamesOnThePage) {
  TCoverTexts t = ReadCoverTexts(1);
  const QString shortProject = t.Project;
  const struct {
    QString project, company;
  } cases[] = {
      {"RENOVATION OF THE HEATING AND COOLING OF THE NORTH WING, BUILDINGS A TO F", "SOCIETE NOUVELLE DES ETABLISSEMENTS FRIGORIFIQUES DU GRAND EST"},
      {QString(300, u'W'), QString::fromUtf8("FIRM \xf0\x9f\x98\x80 ") + QString(120, u'M')},
      {shortProject, "COOL FIRM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project.size());
    t.Project = c.project;
    t.Company = c.company;
    QObject owner;
    TppReport* r = NewCoverReport(&owner, t, "A", false);
    ASSERT_TRUE(r->GeneratePages());
    ASSERT_EQ(r->AbsolutePageCount(), 1);
    const TppPage& page = *r->Pages().front();
    const int printable = page.PaperWidth - r->PrinterSetup.MarginLeft - r->PrinterSetup.MarginRight;
    for (const auto& [name, text, size] : {std::tuple{"ppLabel_Project", c.project, 26.0}, {"ppLabel_Company", c.company, 20.0}}) {
      SCOPED_TRACE(name);
      const TppDrawText* drawn = nullptr;
      for (const auto& command : page.Commands)
        if (auto* d = dynamic_cast<const TppDrawText*>(command.get()); d && d->Component && d->Component->Name() == name) drawn = d;
      ASSERT_TRUE(drawn);
      EXPECT_EQ(drawn->Lines.join(u' ').remove(u' '), QString(text).remove(u' ')) << "every character printed";
      EXPECT_GE(drawn->Font.Size, size * 2 / 3 - 1e-4);
      // Each line centred in a box no wider than the printable width, and no wider than the box.
      EXPECT_LE(drawn->Rect.width(), printable);
      for (const QString& line : drawn->Lines) EXPECT_LE(ppTextWidth(drawn->Font, line), drawn->Rect.width()) << line.toStdString();
      EXPECT_GE(drawn->Rect.height(), int(drawn->Lines.size()) * drawn->LineHeight) << "no line cut off below";
      if (text == shortProject || text == "COOL FIRM") {
        EXPECT_EQ(drawn->Lines.size(), 1);
        EXPECT_EQ(drawn->Font.Size, size);
      }
    }
  }
}

// A long e-mail or address on the cover shrinks to fit its line, but never below the readable
// size: what still does not fit goes on more lines.
TEST_F(RevisionBook, TheCoverSetsNoTextBelowTheReadableSize) {
  TCoverTexts t = ReadCoverTexts(1);
  t.EMail = QStringLiteral("ann.tester.service.commercial.climatisation.ventilation@cool-firm-climatisation-"
                           "ventilation-grand-est-lyon-villeurbanne.example.com");
  t.Address = QStringLiteral("Zone industrielle des Grandes Terres, 1245 avenue du General de Gaulle, batiment C, "
                             "escalier 4, troisieme etage, porte droite apres l'accueil des livraisons et des visiteurs");
  QObject owner;
  TppReport* r = NewCoverReport(&owner, t, "A", false);
  ASSERT_TRUE(r->GeneratePages());
  ASSERT_EQ(r->AbsolutePageCount(), 1);
  int texts = 0;
  for (const auto& command : r->Pages().front()->Commands)
    if (auto* d = dynamic_cast<const TppDrawText*>(command.get()); d && !d->Text().trimmed().isEmpty()) {
      ++texts;
      EXPECT_GE(d->Font.Size, kReportReadablePoints - 1e-4) << d->Text().toStdString();
    }
  EXPECT_GT(texts, 8);
}

// Every line of text a report prints, as its pages hold it (the report's own layout), with the
// height of its capitals (from their top to the baseline, the measure of the drawings' capitals
// on paper, taken here from the font the line is set in) and the box those capitals take on the
// page, in millimetres.
struct TPrintedLine {
  QString Report, Component, Text;
  int Page = 0;
  double CapMm = 0;
  QRectF Box;
};

struct TPrintedReport {
  QString Name;
  int Pages = 0;
  QList<TPrintedLine> Lines;
  QStringList Cut, Split;  // lines off the paper; words broken across two lines
};

// Whether a text broken into lines was broken inside a word: its source (a label's caption, a
// memo's lines) when known, else a line of one word filling its frame before a line that goes
// on with a letter.
bool BreaksAWord(const TppDrawText& t, int i) {
  const QString a = t.Lines[i], b = t.Lines[i + 1];
  if (a.isEmpty() || b.isEmpty() || !a.back().isLetterOrNumber() || !b.front().isLetterOrNumber()) return false;
  QString source;
  if (auto* label = dynamic_cast<TppLabel*>(t.Component.data())) source = label->Caption;
  else if (auto* memo = dynamic_cast<TppMemo*>(t.Component.data())) source = memo->Lines.join(u'\n');
  if (!source.isEmpty()) {
    qsizetype at = 0;
    for (int j = 0; j <= i && at >= 0; ++j) {
      at = source.indexOf(t.Lines[j], at);
      if (at >= 0) at += t.Lines[j].size();
    }
    if (at >= 0) return at < source.size() && source.at(at).isLetterOrNumber();
  }
  return !a.contains(u' ') && ppTextWidth(t.Font, a + b.front()) > t.Rect.width();
}

TPrintedReport ReadPrintedReport(const TppCustomReport& report, const QString& name) {
  TPrintedReport printed{name, int(report.Pages().size()), {}, {}, {}};
  constexpr double kMmPerReference = 25.4 / ppReferenceDpi;
  for (int p = 0; p < int(report.Pages().size()); ++p) {
    const TppPage& page = *report.Pages()[size_t(p)];
    const QRectF paper(0, 0, page.PaperWidth / 1000.0, page.PaperHeight / 1000.0);
    for (const auto& command : page.Commands) {
      const auto* t = dynamic_cast<const TppDrawText*>(command.get());
      if (!t || t->Lines.isEmpty()) continue;
      const QFontMetricsF metrics(ppFont(t->Font), ppReferenceDevice());
      const double cap = metrics.capHeight() * kMmPerReference, ascent = metrics.ascent() * kMmPerReference;
      const QRectF frame(t->Rect.left() / 1000.0, t->Rect.top() / 1000.0, t->Rect.width() / 1000.0, t->Rect.height() / 1000.0);
      const double lineHeight = t->LineHeight > 0 ? t->LineHeight / 1000.0 : frame.height() / t->Lines.size();
      const QString component = t->Component ? t->Component->Name() : QString();
      for (int i = 0; i < t->Lines.size(); ++i) {
        const QString& text = t->Lines[i];
        if (text.trimmed().isEmpty()) continue;
        const double width = ppTextWidth(t->Font, text) / 1000.0;
        const double left = t->Alignment == TppTextAlignment::taCenter         ? frame.center().x() - width / 2
                            : t->Alignment == TppTextAlignment::taRightJustify ? frame.right() - width
                                                                               : frame.left();
        const QRectF box(left, frame.top() + i * lineHeight + ascent - cap, width, cap);
        printed.Lines << TPrintedLine{name, component, text, p + 1, cap, box};
        const QString where = QStringLiteral("%1 page %2 %3 \"%4\"").arg(name).arg(p + 1).arg(component, text);
        if (!paper.contains(box)) printed.Cut << where;
        if (i + 1 < t->Lines.size() && BreaksAWord(*t, i)) printed.Split << where + QStringLiteral(" | ") + t->Lines[i + 1];
      }
    }
  }
  return printed;
}

// Every report the program prints, as the book makes them from its table of producers and its own
// cover, contents and appendix title pages, in each language: every printed text is at least
// 1.8 mm high (its capitals), no text is printed over another, none runs off the paper and no word
// is broken across two lines.
TEST_F(RevisionBook, EveryPrintedTextIsReadableWholeAndApartInEveryLanguage) {
  constexpr double kReadableMm = 1.8;
  int rows = 0;
  // A grouping name long enough to take the header's second line, and every field of the sheet.
  ASSERT_TRUE(ExecuteSQL("UPDATE GROUPS SET GR_SHORT_NAME = 'WEST WING - SECOND FLOOR OFFICES AND MEETING ROOMS', "
                         "GR_USE_LENGTH_CF = 1, GR_USE_DEFROSTING_CF = 1, GR_USE_SENSIBLE_CF = 1, GR_FAN_SPEED = 1, "
                         "GR_OU_CONNEXION_RATE = 90, GR_OU_AVAILABLE_HP = 2 WHERE GR_ID = 1",
                         rows));
  // A firm's address and a user's e-mail too long for the cover's line at their size.
  ASSERT_TRUE(ExecuteSQL("UPDATE COMPANY SET CO_ADDRESS_LINE_1 = 'Zone industrielle des Grandes Terres, 1245 avenue du "
                         "General de Gaulle, batiment C, escalier 4, troisieme etage, porte droite apres l''accueil "
                         "des livraisons'",
                         rows));
  ASSERT_TRUE(ExecuteSQL("UPDATE USERS SET US_EMAIL = 'ann.tester.service.commercial.climatisation@cool-firm-"
                         "climatisation-ventilation.example.com'",
                         rows));
  for (const char* code : {"EN", "FR", "DE"})
    ASSERT_TRUE(WriteFile(manager->PDFDir + QStringLiteral("VULKAN_LOKRING_%1.pdf").arg(code),
                          ClassicPdf(PagesWithText(1, "Vulkan"), "/Root 1 0 R")));
  // The header's company and user, as the program has them open.
  std::unique_ptr<TDataModule_Identification> identification;
  if (!DataModule_Identification) {
    identification = std::make_unique<TDataModule_Identification>(nullptr, true);
    DataModule_Identification = identification.get();
  }
  DataModule_Identification->IBQuery_User->Open();
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  auto back = qScopeGuard([&lang, &identification] {
    lang.SetLanguageID(i18n::DefaultLanguageID);
    ppSetPagesObserver({});
    if (identification) DataModule_Identification = nullptr;
  });
  QString producing;  // the book's document being made, or empty for the book's own pages
  QList<TPrintedReport> reports;
  ppSetPagesObserver([&](const TppCustomReport& r) {
    // A report is named by the class that defines it (the book's own are named themselves).
    QString name = r.objectName();
    if (const QObject* owner = r.parent(); owner && typeid(*owner) != typeid(QObject))
      name = QString::fromLatin1(typeid(*owner).name()).remove(QRegularExpression("^\\d+")) + u'/' + name;
    reports << ReadPrintedReport(r, (producing.isEmpty() ? QString() : producing + u'/') + name);
  });
  const struct {
    quint32 id;
    const char* code;
  } languages[] = {{i18n::DefaultLanguageID, "EN"}, {1036, "FR"}, {1031, "DE"}};
  QStringList namesInEnglish;
  for (const auto& l : languages) {
    SCOPED_TRACE(l.code);
    ASSERT_TRUE(lang.SetLanguageID(l.id));
    manager->LanguageCode = QLatin1String(l.code);
    reports.clear();
    TRevisionBook book;
    book.RevisionId = 1;
    book.Options = TBookOptions{};
    book.Options.Switches = book.Options.Appendix = book.Options.TechnicalData = true;
    book.Options.PrinterManager = false;
    // Each document the program's table of producers makes, named by its place in the table.
    QSet<int> ran;
    for (auto it = book.Producers.begin(); it != book.Producers.end(); ++it)
      it.value() = [&producing, &ran, kind = int(it.key()), produce = it.value()](TRevisionBook& b, const TBookGrouping* g) {
        ran.insert(kind);
        producing = QStringLiteral("document %1").arg(kind);
        auto done = qScopeGuard([&producing] { producing.clear(); });
        produce(b, g);
      };
    // Every report printed, the book stops before joining them: the PDF adds nothing to measure.
    const QString merging = TextOr("_Text_Merging_Reports", "Merging reports");
    book.OnProgress = [&book, merging](const QString& text, int) {
      if (text == merging) book.Cancel();
    };
    EXPECT_THROW(book.Run(), EBookCancelled);
    // Every document of the table that prints a report for this revision was made.
    for (const TBookDocument d : {TBookDocument::Selection, TBookDocument::PipingDrawing, TBookDocument::ConnectionRecap,
                                  TBookDocument::ControlDrawing, TBookDocument::PowerSupply, TBookDocument::Switches,
                                  TBookDocument::EquipmentList, TBookDocument::ConnectionList,
                                  TBookDocument::ProductDescription})
      EXPECT_TRUE(ran.contains(int(d))) << int(d);
    QStringList names, under, overlaps, cut, split;
    int pages = 0, texts = 0;
    for (const TPrintedReport& r : std::as_const(reports)) {
      if (!names.contains(r.Name)) names << r.Name;
      pages += r.Pages;
      texts += int(r.Lines.size());
      cut << r.Cut;
      split << r.Split;
      for (int i = 0; i < r.Lines.size(); ++i) {
        const TPrintedLine& a = r.Lines[i];
        if (a.CapMm < kReadableMm - 1e-4)
          under << QStringLiteral("%1 page %2 %3 \"%4\" %5 mm").arg(a.Report).arg(a.Page).arg(a.Component, a.Text).arg(a.CapMm, 0, 'f', 2);
        for (int j = i + 1; j < r.Lines.size(); ++j) {
          const TPrintedLine& b = r.Lines[j];
          const QRectF both = a.Box.intersected(b.Box);
          if (a.Page == b.Page && both.width() > 0.05 && both.height() > 0.05)
            overlaps << QStringLiteral("%1 page %2 %3 \"%4\" over %5 \"%6\"").arg(a.Report).arg(a.Page).arg(a.Component, a.Text, b.Component, b.Text);
        }
      }
    }
    if (l.id == i18n::DefaultLanguageID) std::cout << names.join('\n').toStdString() << std::endl;
    std::cout << l.code << ": " << names.size() << " reports, " << reports.size() << " printed, " << pages << " pages, "
              << texts << " printed texts, " << under.size() << " under " << kReadableMm << " mm" << std::endl;
    if (namesInEnglish.isEmpty()) namesInEnglish = names;
    else EXPECT_EQ(names, namesInEnglish) << "the same reports in every language";
    EXPECT_GE(names.size(), 10) << names.join('\n').toStdString() << "\nleft out:\n" << book.Failures.join('\n').toStdString();
    EXPECT_GT(texts, 200);
    EXPECT_TRUE(under.isEmpty()) << under.size() << " texts under " << kReadableMm << " mm:\n" << under.join('\n').toStdString();
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join('\n').toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    EXPECT_TRUE(split.isEmpty()) << split.join('\n').toStdString();
  }
}

}  // namespace
}  // namespace qvtest
