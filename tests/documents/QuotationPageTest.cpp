// The equipment list page and the connection-piece list page as real widgets over real
// databases: entering builds and shows the list, "Sort by Group" rebuilds it per grouping and is
// committed with the selection row, print and export, and NEXT to the connection-piece list or
// past it.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uPDF.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uReportHeader.h"
#include "app/ui/uUiServices.h"
#include "documents/core/uEquipmentList.h"
#include "documents/core/uLokringList.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Quotation.h"
#include "platform/sys/System.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "platform/data/TMemTable.h"
#include "platform/i18n/LangManager.h"
#include "platform/report/ppText.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPage.h"
#include "platform/report/ppReport.h"
#include "platform/report/ui/ppViewer.h"
#include "selection/uDataModule_Selection.h"
#include "tests/documents/DocumentPageFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ShippedLanguages.h"

namespace qvtest {
namespace {

// Revision 1: groupings West and East with outdoor units, Lobby without; West's quantitative
// drawing is press-fitted and has recap rows. Revision 2: one grouping, no recap row.
QStringList PageSeedQuotationPage() {
  return {
      "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Tester')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (1, 1, 'A', '2026-01-05')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (2, 1, 'B', '2026-01-05')",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_QUOTATION_BY_GROUP) VALUES (1, 1, 1)",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_QUOTATION_BY_GROUP) VALUES (2, 2, 0)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (1, 1, 'Office')",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (2, 2, 'Hall')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (1, 'West', 'VRO-6KZB1')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (2, 'Lobby', NULL)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (3, 'Hall', 'VRO-6KZB1')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (4, 'East', 'VRO-14KVLY')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_RC_CODE) "
      "VALUES (1, 1, 1, 'QJX', 'QJX-1.0KVL3', 'KBR-7')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (2, 1, 2, 'QJX', 'QJX-1.0KVL3')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (3, 2, 3, 'QJX', 'QJX-1.0KVL3')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (4, 1, 4, 'QJX', 'QJX-2.0KVL3')",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, DR_OU_FLARE, DR_IU_FLARE) "
      "VALUES (1, 1, 1, 1, 1, 1, 0)",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING) VALUES (3, 3, 1, 1, 0)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (1, 1, 5, 2, 'VRO-6KZB1')",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE, DI_REFERENCE, DI_MULTIKIT) "
      "VALUES (5, 1, 2, 2, 'RZ-224Y1', 'RZ 224Y1', 2)",
      "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE, LR_CODE_A, LR_CODE_B, LR_CODE_C) "
      "VALUES (1, 5, 1, 'LOKTUBEYT-1270', 'NK-1270', 'NR-1270-0952', 'VS-0952')",
  };
}

class QuotationPage : public DocumentPageTest {
 protected:
  QStringList Seed() const override { return PageSeedQuotationPage(); }
  TForm_Quotation* OpenPage() { return Open(Form_Quotation); }
  // Every text the report laid out, page after page.
  static QStringList Texts(TppProducer* report) {
    QStringList texts;
    for (const auto& page : report->Pages())
      for (const auto& c : page->Commands)
        if (auto t = dynamic_cast<TppDrawText*>(c.get())) texts << t->Lines.join(u' ');
    return texts;
  }
};

TEST_F(QuotationPage, EnteringBuildsOncePerGroupingAndTheLabelTogglesTheMode) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  // The stored "Sort by Group" ticks the box while binding: one build, in grouping mode.
  EXPECT_EQ(page->BuildCount, 1);
  EXPECT_TRUE(page->AA_DBCheckBox_SortBy_Group->isChecked());
  EXPECT_TRUE(page->List->GroupingMode);
  ASSERT_GE(page->ppViewer_Quantitative->PageCount(), 2);
  QStringList texts = Texts(page->ppReport_Main);
  EXPECT_TRUE(texts.contains("West"));
  EXPECT_TRUE(texts.contains("East"));
  EXPECT_FALSE(texts.contains("Lobby"));  // no outdoor unit
  EXPECT_TRUE(texts.contains("1- VELTORA AIR CONDITIONING EQUIPMENT"));
  EXPECT_TRUE(texts.contains("2- FIELD PROVIDINGS"));
  EXPECT_TRUE(texts.contains("Outdoor Units"));
  Grab(draw, "quotation_page_grouped");

  // The label toggles the stored value; the box follows and the list is built once more.
  QTest::mouseClick(page->Label_SortBy_Group, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->BuildCount == 2; }, qvtest::kWaitCeilingMs));
  EXPECT_EQ(page->BuildCount, 2);
  EXPECT_FALSE(page->AA_DBCheckBox_SortBy_Group->isChecked());
  EXPECT_FALSE(page->List->GroupingMode);
  texts = Texts(page->ppReport_Main);
  EXPECT_FALSE(texts.contains("West"));
  EXPECT_EQ(texts.count("Outdoor Units"), 1);
  Grab(draw, "quotation_page_whole");

  // Leaving commits the new value.
  ASSERT_TRUE(page->Save(true));
  ASSERT_TRUE(page->Leave(true));
  EXPECT_EQ(Committed(userPath, "SELECT SE_QUOTATION_BY_GROUP FROM SELECTION WHERE SE_ID = 1").toInt(), 0);
  EXPECT_EQ(page->AA_DBCheckBox_SortBy_Group->OnClick, nullptr);
}

// A wheel notch as the platform delivers it: to the widget under the point, spontaneous.
void Wheel(QWidget* target, int delta) {
  const QPointF at(target->width() / 2, target->height() / 2);
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&e);
  QApplication::sendEvent(target, &e);
}

TEST_F(QuotationPage, TheWheelScrollsThePageAndTurnsItAtItsEnds) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  TppViewer* viewer = page->ppViewer_Quantitative;
  ASSERT_TRUE(viewer->isVisible());
  ASSERT_GE(viewer->PageCount(), 2);
  QScrollBar* bar = viewer->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 30);
  QWidget* over = viewer->viewport();

  // Up at the top of the first page: nothing to turn to.
  Wheel(over, 120);
  EXPECT_EQ(viewer->AbsolutePageNo(), 1);
  EXPECT_EQ(bar->value(), 0);
  // Down: a quarter of the turn.
  Wheel(over, -120);
  EXPECT_EQ(bar->value(), 30);
  // Down to the bottom, then once more: the next page, from its top.
  for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) Wheel(over, -120);
  ASSERT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(viewer->AbsolutePageNo(), 1);
  Wheel(over, -120);
  EXPECT_EQ(viewer->AbsolutePageNo(), 2);
  EXPECT_EQ(bar->value(), 0);
  // The notch that follows the turn is dropped, so one turn of the wheel shows the page's top.
  Wheel(over, -120);
  EXPECT_EQ(bar->value(), 0);
  Wheel(over, -120);
  EXPECT_EQ(bar->value(), 30);
  // Up to the top, then once more: the previous page, at its bottom; the next notch is dropped.
  Wheel(over, 120);
  EXPECT_EQ(bar->value(), 0);
  Wheel(over, 120);
  EXPECT_EQ(viewer->AbsolutePageNo(), 1);
  EXPECT_EQ(bar->value(), bar->maximum());
  Wheel(over, 120);
  EXPECT_EQ(bar->value(), bar->maximum());
  // The main window passes a notch beside the viewer to the page, which scrolls the same way.
  Wheel(over, 120);
  EXPECT_EQ(bar->value(), bar->maximum() - 30);
  Wheel(draw, 120);
  EXPECT_EQ(bar->value(), bar->maximum() - 60);
}

TEST_F(QuotationPage, ClickOnTheBoxRebuildsInItsMode) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->AA_DBCheckBox_SortBy_Group, Qt::LeftButton, {}, QPoint(8, 11));
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->BuildCount == 2; }, qvtest::kWaitCeilingMs));
  EXPECT_EQ(page->BuildCount, 2);
  EXPECT_FALSE(page->List->GroupingMode);
  EXPECT_EQ(page->List->kbmMemTable_OU->MasterSource(), nullptr);
}

// Clicks through the main window, as the window system delivers them: on the box, then at once on
// its label, and again: each click turns the mode over and builds the list in it.
TEST_F(QuotationPage, ClicksOnTheBoxAndItsLabelEachTurnTheModeOver) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QWindow* window = draw->windowHandle();
  ASSERT_NE(window, nullptr);
  const auto click = [&](QWidget* target, QPoint at) {
    const QPoint point = draw->mapFromGlobal(target->mapToGlobal(at));
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
  };
  QWidget* box = page->AA_DBCheckBox_SortBy_Group;
  QWidget* label = page->Label_SortBy_Group;
  const struct {
    QWidget* on;
    QPoint at;
    bool grouped;
  } clicks[] = {{box, QPoint(8, 11), false}, {label, label->rect().center(), true}, {label, label->rect().center(), false},
                {box, QPoint(8, 11), true}, {box, QPoint(8, 11), false}, {label, label->rect().center(), true}};
  int builds = page->BuildCount;
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.on->objectName().toStdString() + (c.grouped ? " to grouped" : " to whole"));
    click(c.on, c.at);
    ++builds;
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->BuildCount >= builds; }, qvtest::kWaitCeilingMs));
    EXPECT_EQ(page->BuildCount, builds);
    EXPECT_EQ(page->AA_DBCheckBox_SortBy_Group->isChecked(), c.grouped);
    EXPECT_EQ(page->List->GroupingMode, c.grouped);
  }
  ASSERT_TRUE(page->Save(true));
  EXPECT_EQ(Committed(userPath, "SELECT SE_QUOTATION_BY_GROUP FROM SELECTION WHERE SE_ID = 1").toInt(), 1);
}

TEST_F(QuotationPage, PrintAndExport) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QTemporaryDir dir;
  page->ppReport_Main->DeviceType = ppDevice::PDF;
  page->ppReport_Main->ShowPrintDialog = false;
  page->ppReport_Main->ShowCancelDialog = false;
  page->ppReport_Main->PDFSettings.OutputFile = dir.filePath("list.pdf");
  QTest::mouseClick(page->AA_ButtonEx_Print_Equipment_List, Qt::LeftButton);
  QFile pdf(dir.filePath("list.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(4) == "%PDF");

  // Cancelled: nothing written.
  QTest::mouseClick(page->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
  ASSERT_EQ(services.FileChoices.size(), 1);
  const TFileChoice asked = services.FileChoices.first();
  EXPECT_TRUE(asked.Save);
  EXPECT_EQ(asked.Title, "Export equipment list to file");
  EXPECT_EQ(asked.DefaultExtension, "txt");
  EXPECT_TRUE(asked.FileName.endsWith("_Equipment_List")) << asked.FileName.toStdString();
  EXPECT_TRUE(asked.Directory.endsWith("/Equipment_List/")) << asked.Directory.toStdString();
  QString opened;
  page->OpenExportedFile = [&opened](const QString& f) { opened = f; };
  EXPECT_TRUE(opened.isEmpty());

  const QString file = dir.filePath("list.txt");
  services.OnChooseFile = [file](TFileChoice& c) {
    c.FileName = file;
    return true;
  };
  QTest::mouseClick(page->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
  EXPECT_EQ(opened, file);
  QFile text(file);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(text.readAll()).split("\r\n", Qt::SkipEmptyParts);
  // Grouping mode: West's block, then East's; each opens with its outdoor unit.
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(lines.first().startsWith("VRO 6KZB1;")) << lines.join('\n').toStdString();
  int outdoor = 0;
  for (const QString& l : lines)
    if (l.startsWith("VRO ")) ++outdoor;
  EXPECT_EQ(outdoor, 2);
}

// The exported list is handed to the desktop to open; a desktop without a program for that kind
// of file opens nothing, and the user is told where the list was saved. One that opens it says
// nothing more.
TEST_F(QuotationPage, AnExportTheDesktopCannotOpenSaysWhereItWasSaved) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QTemporaryDir dir;
  const QString file = dir.filePath("list.txt");
  services.OnChooseFile = [file](TFileChoice& c) {
    c.FileName = file;
    return true;
  };
  QStringList handed;
  bool opens = false;
  sys::SetShellOpener([&](const QString& path) {
    handed << path;
    return opens;
  });
  auto back = qScopeGuard([] { sys::SetShellOpener({}); });
  QTest::mouseClick(page->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
  EXPECT_TRUE(handed.contains(file)) << handed.join(" | ").toStdString();
  ASSERT_EQ(services.Informations.size(), 1) << services.Informations.join(" | ").toStdString();
  EXPECT_TRUE(services.Informations.first().contains(QDir::toNativeSeparators(file)))
      << services.Informations.first().toStdString();
  services.Informations.clear();
  opens = true;
  handed.clear();
  QTest::mouseClick(page->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
  EXPECT_TRUE(handed.contains(file));
  EXPECT_TRUE(services.Informations.isEmpty()) << services.Informations.join(" | ").toStdString();
}

TEST_F(QuotationPage, NextLeadsToTheConnectionPiecesWhenThereAreAny) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  page->NextClick(page->AA_ButtonEx_Next_Page);
  qvtest::Flush();
  TForm_Lokring_Quotation* pieces = Form_Lokring_Quotation;
  ASSERT_TRUE(pieces);
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(pieces));
  EXPECT_EQ(pieces->List->Quantity(TLokringList::Straight, "NK-1270"), 1);
  EXPECT_EQ(pieces->List->kbmMemTable_Flare->RecordCount(), 2);  // the outdoor unit's two pipes
  const QStringList texts = Texts(pieces->ppReport_Main);
  EXPECT_TRUE(texts.contains("Straight joins"));
  EXPECT_TRUE(texts.contains("Joins with Flare"));
  EXPECT_FALSE(texts.contains("LOKTUBE YP"));  // an empty section prints nothing
  EXPECT_TRUE(texts.join(u' ').contains("stabilisation inserts are not necessary."));
  // The header's right picture is the press-fitting system's, as on the recap; the equipment
  // list keeps the firm's own.
  auto rightPicture = [](TppReport* report) {
    for (TppComponent* c : report->HeaderBand()->Objects())
      if (auto* image = dynamic_cast<TppImage*>(c); image && image->Name() == "ppImage_Title_Right")
        return image->Visible() ? image->PictureData() : QByteArray();
    return QByteArray();
  };
  TppReport expected;
  const TReportHeader reference = AddReportHeader(&expected, "TITLE");
  SetReportImageFromResource(reference.ppImage_Title_Right, "ImageLokringInside");
  ASSERT_FALSE(reference.ppImage_Title_Right->PictureData().isEmpty());
  EXPECT_EQ(rightPicture(pieces->ppReport_Main), reference.ppImage_Title_Right->PictureData());
  EXPECT_NE(rightPicture(page->ppReport_Main), reference.ppImage_Title_Right->PictureData());
  Grab(draw, "lokring_page");
  // Its viewer takes the wheel as well.
  ASSERT_GT(pieces->ppViewer_Quantitative->verticalScrollBar()->maximum(), 30);
  Wheel(pieces->ppViewer_Quantitative->viewport(), -120);
  EXPECT_EQ(pieces->ppViewer_Quantitative->verticalScrollBar()->value(), 30);

  QTemporaryDir dir;
  services.OnChooseFile = [&dir](TFileChoice& c) {
    EXPECT_EQ(c.Title, "Export Vulkan Lokring equipment list to file");
    c.FileName = dir.filePath("pieces.txt");
    return true;
  };
  QString opened;
  pieces->OpenExportedFile = [&opened](const QString& f) { opened = f; };
  QTest::mouseClick(pieces->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
  EXPECT_EQ(opened, dir.filePath("pieces.txt"));
  QFile text(opened);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(text.readAll()).startsWith("LOKTUBE YT 12,7;LT YT 1270;1;\r\n"));
}

// Both lists' exports on a disk that takes only half of the new file: the user is told what was
// not written, the earlier export of that name is kept and nothing is opened; with room, it is
// written whole.
TEST_F(QuotationPage, ExportOnADiskThatTakesOnlyPartKeepsTheEarlierFile) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QTemporaryDir dir;
  const auto exportOnPartOfADisk = [&](const QString& file, QWidget* button, std::function<void(const QString&)>& open) {
    services.OnChooseFile = [file](TFileChoice& c) {
      c.FileName = file;
      return true;
    };
    QString opened;
    open = [&opened](const QString& f) { opened = f; };
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(opened, file);
    const qint64 size = QFileInfo(file).size();
    ASSERT_GT(size, 40);
    ASSERT_TRUE(qvtest::WriteFile(file, "the earlier export"));
    opened.clear();
    services.Errors.clear();
    {
      const TFileSizeLimit disk(rlim_t(size / 2));
      ASSERT_TRUE(disk.IsSet());
      QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(services.Errors.size(), 1);
    EXPECT_EQ(services.Errors.first(), file + " was not written; a file of that name already there was left as it was.\n" +
                                           qt_error_string(EFBIG));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier export"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(file).fileName()).size(), 1);
  };
  {
    SCOPED_TRACE("equipment list");
    exportOnPartOfADisk(dir.filePath("list.txt"), page->AA_ButtonEx_Export_Equipment_List, page->OpenExportedFile);
  }
  page->NextClick(page->AA_ButtonEx_Next_Page);
  qvtest::Flush();
  TForm_Lokring_Quotation* pieces = Form_Lokring_Quotation;
  ASSERT_TRUE(pieces);
  {
    SCOPED_TRACE("connection pieces");
    exportOnPartOfADisk(dir.filePath("pieces.txt"), pieces->AA_ButtonEx_Export_Equipment_List, pieces->OpenExportedFile);
  }
}

// PRINT of both lists to a PDF on a disk that takes only half of it: the user is told with the
// error sign which file was not written and why, and the earlier PDF is kept.
TEST_F(QuotationPage, PrintOnADiskThatTakesOnlyPartIsSaidAndKeepsTheEarlierPdf) {
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QTemporaryDir dir;
  const auto printOnPartOfADisk = [&](const QString& file, TppProducer* report, QWidget* button) {
    report->DeviceType = ppDevice::PDF;
    report->ShowPrintDialog = false;
    report->ShowCancelDialog = false;
    report->PDFSettings.OutputFile = file;
    services.Errors.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
    const qint64 size = QFileInfo(file).size();
    ASSERT_GT(size, 1000);
    ASSERT_TRUE(qvtest::WriteFile(file, "the earlier list"));
    {
      const TFileSizeLimit disk(rlim_t(size / 2));
      ASSERT_TRUE(disk.IsSet());
      QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_EQ(services.Errors.size(), 1);
    EXPECT_EQ(services.Errors.first(), file + " was not written; a file of that name already there was left as it was.\n" +
                                           qt_error_string(EFBIG));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier list"));
  };
  {
    SCOPED_TRACE("equipment list");
    printOnPartOfADisk(dir.filePath("list.pdf"), page->ppReport_Main, page->AA_ButtonEx_Print_Equipment_List);
  }
  page->NextClick(page->AA_ButtonEx_Next_Page);
  qvtest::Flush();
  TForm_Lokring_Quotation* pieces = Form_Lokring_Quotation;
  ASSERT_TRUE(pieces);
  {
    SCOPED_TRACE("connection pieces");
    printOnPartOfADisk(dir.filePath("pieces.pdf"), pieces->ppReport_Main, pieces->AA_ButtonEx_Print_Equipment_List);
  }
}

TEST_F(QuotationPage, NextGoesToCommissioningWithoutConnectionPieces) {
  ASSERT_TRUE(project->IBQuery_Revision->Locate("RE_ID", 2));
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->List->GroupingMode);
  page->NextClick(page->AA_ButtonEx_Next_Page);
  qvtest::Flush();
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Commission.data()));
}


// In French and in German both lists' buttons and their export dialogs speak the language.
TEST_F(QuotationPage, BothListsSpeakTheUsersLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  ASSERT_GE(lang.ScanForLangFiles(SourcePath("resources/lang")), 2);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    quint32 id;
    const char *previous, *next, *print, *exportList, *exportPieces;
  } cases[] = {{1036, "Page précédente", "Page suivante", "Imprimer la liste de matériel",
                "Exporter la liste de matériel dans un fichier",
                "Exporter la liste de matériel VULKAN LOKRING dans un fichier"},
               {1031, "Vorherige Seite", "Nächste Seite", "Materialliste drucken", "Materialliste in eine Datei exportieren",
                "VULKAN LOKRING Materialliste in eine Datei exportieren"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.print);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    TForm_Quotation* page = OpenPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->AA_ButtonEx_Previous_Page->toolTip(), QString::fromUtf8(c.previous));
    EXPECT_EQ(page->AA_ButtonEx_Next_Page->toolTip(), QString::fromUtf8(c.next));
    EXPECT_EQ(page->AA_ButtonEx_Print_Equipment_List->toolTip(), QString::fromUtf8(c.print));
    EXPECT_EQ(page->AA_ButtonEx_Export_Equipment_List->toolTip(), QString::fromUtf8(c.exportList));
    services.FileChoices.clear();
    QTest::mouseClick(page->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
    ASSERT_EQ(services.FileChoices.size(), 1);
    EXPECT_EQ(services.FileChoices.first().Title, QString::fromUtf8(c.exportList));

    page->NextClick(page->AA_ButtonEx_Next_Page);
    qvtest::Flush();
    TForm_Lokring_Quotation* pieces = Form_Lokring_Quotation;
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->AA_ButtonEx_Previous_Page->toolTip(), QString::fromUtf8(c.previous));
    EXPECT_EQ(pieces->AA_ButtonEx_Next_Page->toolTip(), QString::fromUtf8(c.next));
    EXPECT_EQ(pieces->AA_ButtonEx_Print_Equipment_List->toolTip(), QString::fromUtf8(c.print));
    EXPECT_EQ(pieces->AA_ButtonEx_Export_Equipment_List->toolTip(), QString::fromUtf8(c.exportPieces));
    services.FileChoices.clear();
    QTest::mouseClick(pieces->AA_ButtonEx_Export_Equipment_List, Qt::LeftButton);
    ASSERT_EQ(services.FileChoices.size(), 1);
    EXPECT_EQ(services.FileChoices.first().Title, QString::fromUtf8(c.exportPieces));
  }
}

// The product-description popup over revision 1, whose two calculated groupings have outdoor
// units of two series.
class ProductDescriptionPopup : public QuotationPage {
 protected:
  QStringList Seed() const override { return PageSeedQuotationPage() << "UPDATE GROUPS SET GR_CALCULATED = 1"; }
};

TEST_F(ProductDescriptionPopup, ARowCopiesItsDocumentIntoTheRevisionFolderAndTheBookPrintsThemAll) {
  QTemporaryDir documents;
  const QString savedFolder = manager->ProductDescDir, savedLanguage = manager->LanguageCode;
  manager->ProductDescDir = documents.path() + u'/';
  manager->LanguageCode = "EN";
  // The English documents are whole ones (a copy is checked as an imported document is); the
  // French one is not, so taking it instead would leave the row's document out.
  const QByteArray wholeDocument = qvtest::WholeProductDocument();
  ASSERT_FALSE(wholeDocument.isEmpty());
  for (const char* name : {"VRO_4-6-8_KZB1_EN.odt", "VRO_14_KVLY_EN.odt", "VRO_6_KZB1_FR.odt"}) {
    QFile f(documents.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(name).endsWith("_EN.odt") ? wholeDocument : QByteArray(name));
  }
  QStringList shown;
  SetDocumentViewer([&](const QString& file) { shown << file; });
  const TWordProcessorSettings savedWord = WordProcessorSettings();

  TForm_Technical_Data_Product_Description popup;
  // The technical-data icon beside its title.
  EXPECT_FALSE(popup.Image_Icon->pixmap().isNull());
  EXPECT_FALSE(popup.Image_Icon->isHidden());
  EXPECT_FALSE(popup.Image_Icon->geometry().intersects(popup.Label_Title->geometry()));
  popup.RevisionId = 1;
  ASSERT_EQ(popup.InitPopup(nullptr), 1);
  ASSERT_EQ(popup.Documents.size(), 2);
  QStringList codes;
  for (const TProductDocument& d : popup.Documents) codes << d.Codes;
  codes.sort();
  EXPECT_EQ(codes, QStringList({"VRO-14KVLY", "VRO-6KZB1"}));
  EXPECT_EQ(popup.height(), 40 * 2 + 60);

  // A row's label: the document copied into the revision's folder, the folder and the copy shown.
  const int west = popup.Documents[0].Codes == "VRO-6KZB1" ? 0 : 1;
  QTest::mouseClick(popup.findChild<QLabel*>(QStringLiteral("Label_Document_%1").arg(west)), Qt::LeftButton);
  ASSERT_EQ(shown.size(), 2);
  const QFileInfo copy(shown[1]);
  EXPECT_EQ(shown[0], copy.absolutePath());
  EXPECT_TRUE(copy.fileName().endsWith("_Product_Description_VRO-6KZB1.odt")) << copy.fileName().toStdString();
  EXPECT_TRUE(copy.absoluteFilePath().startsWith(manager->WorkingDir));
  EXPECT_EQ(copy.dir().dirName(), "Product_Description");
  QFile copied(copy.absoluteFilePath());
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), wholeDocument);

  // The revision book: every document printed, each listed under its codes; without a word
  // processor the documents are shown instead and their PDFs are missing for the book to see.
  shown.clear();
  WordProcessorSettings().Program = documents.filePath("no-word-processor");
  TTitledFileList appendix;
  popup.AppendixList = &appendix;
  popup.ExportDocuments(-1, true);
  ASSERT_EQ(appendix.size(), 2);
  for (const auto& [pdf, title] : appendix) {
    EXPECT_TRUE(title == "VRO-6KZB1" || title == "VRO-14KVLY");
    EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith("YBX"));
    EXPECT_FALSE(QFileInfo::exists(pdf));
  }
  EXPECT_EQ(shown.size(), 2);

  WordProcessorSettings() = savedWord;
  SetDocumentViewer({});
  manager->ProductDescDir = savedFolder;
  manager->LanguageCode = savedLanguage;
}


// The firm's header of every report: the company and user of the user database, the open
// project and revision, and the header pictures or the company's logo.
class ReportHeader : public QuotationPage {
 protected:
  QStringList Seed() const override {
    return PageSeedQuotationPage() << "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, CO_POSTAL_CODE, CO_CITY, CO_ADDRESS_LINE_1, CU_CODE) "
                         "VALUES (1, 'Air Nord sarl', '59000', 'Lille', '1 rue Nationale', 'France')"
                      << "UPDATE USERS SET US_FIRST_NAME = 'Jeanne' WHERE US_ID = 1";
  }
  void SetUp() override {
    QuotationPage::SetUp();
    if (HasFatalFailure()) return;
    identification = std::make_unique<TDataModule_Identification>(nullptr, true);
    DataModule_Identification = identification.get();
    identification->IBQuery_User->Open();
    savedHeader = manager->ShowHeaderPrint;
  }
  void TearDown() override {
    manager->ShowHeaderPrint = savedHeader;
    DataModule_Identification = nullptr;
    identification.reset();
    QuotationPage::TearDown();
  }
  void SetLogo(const QByteArray& data) {
    TIBQuery* company = identification->IBQuery_Company;
    company->Edit();
    if (data.isNull()) company->FieldByName("CO_LOGO")->Clear();
    else company->FieldByName("CO_LOGO")->SetAsBytes(data);
    company->Post();
  }
  static QByteArray Png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  std::unique_ptr<TDataModule_Identification> identification;
  bool savedHeader = true;
};

TEST_F(ReportHeader, VariablesAreTheCompanyUserProjectRevisionAndVersion) {
  EXPECT_EQ(ReportCompanyText(), "AIR NORD SARL");
  EXPECT_EQ(ReportUserText(), "JEANNE TESTER");
  EXPECT_EQ(ReportProjectText(), "TOWER");
  EXPECT_EQ(ReportRevisionText(), "A");
  EXPECT_EQ(ReportVersionText(), ApplicationTitle() + " v" + manager->DisplayVersion);
  // A closed query gives an empty text, never an error.
  identification->IBQuery_User->Close();
  EXPECT_EQ(ReportUserText(), "");
  identification->IBQuery_Company->Close();
  EXPECT_EQ(ReportCompanyText(), "");
}

TEST_F(ReportHeader, PicturesFollowTheHeaderChoiceAndTheCompanysLogo) {
  struct Case {
    const char* name;
    bool showHeader;
    QByteArray logo;  // null: none
    bool left, centre, right;
    const char* leftFormat;
  } cases[] = {
      {"firm header", true, QByteArray(), true, true, true, "SVG"},
      {"firm header over a logo", true, Png(40, 20), true, true, true, "SVG"},
      {"company logo", false, Png(40, 20), true, false, false, "PNG"},
      {"no logo", false, QByteArray(), false, false, false, ""},
      {"damaged logo", false, QByteArray("\x89PNG\r\n\x1a\n broken"), false, false, false, ""},
  };
  TppReport report;
  const TReportHeader header = AddReportHeader(&report, "TITLE", [] { return QString("West"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->ShowHeaderPrint = c.showHeader;
    SetLogo(c.logo);
    header.Band->BeforePrint(header.Band);
    EXPECT_EQ(header.ppImage_Title_Left->Visible(), c.left);
    EXPECT_EQ(header.ppImage_Title_Center->Visible(), c.centre);
    EXPECT_EQ(header.ppImage_Title_Right->Visible(), c.right);
    if (c.left) { EXPECT_EQ(header.ppImage_Title_Left->PictureFormat(), c.leftFormat); }
    // The centre picture reaches the right one.
    EXPECT_EQ(header.ppImage_Title_Center->Bounds().right() + 1, header.ppImage_Title_Right->Bounds().left());
    EXPECT_TRUE(header.ppLabel_Group->Visible());
    EXPECT_EQ(header.ppLabel_Group->Caption, "West");
  }
}

// The company's logo prints at its own size: a small one is not blown up to its place (where it
// would print blurred); only one too large for the place is shrunk into it, keeping its shape.
TEST_F(ReportHeader, TheCompanysLogoPrintsAtItsOwnSizeAndOnlyShrinksIntoItsPlace) {
  constexpr double kMicronsPerPixel = 1e6 / 3780;  // 96 dpi, as a PNG stores it (dots per metre)
  struct Case {
    const char* name;
    int width, height;  // pixels of a 96 dpi picture
    QSizeF printed;     // micrometres
  } cases[] = {
      {"small", 40, 20, QSizeF(40 * kMicronsPerPixel, 20 * kMicronsPerPixel)},
      {"as high as its place", 120, 60, QSizeF(120 * kMicronsPerPixel, 60 * kMicronsPerPixel)},
      {"too wide", 800, 100, QSizeF(51200, 6400)},
      {"too high", 50, 200, QSizeF(4000, 16000)},
  };
  manager->ShowHeaderPrint = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLogo(Png(c.width, c.height));
    TppReport report;
    report.ShowPrintDialog = false;
    report.ShowCancelDialog = false;
    const TReportHeader header = AddReportHeader(&report, "TITLE");
    AddReportLabel(report.TitleBand(), "PAGE", 0, 0, 40, 10);
    const QRect place = header.ppImage_Title_Left->Bounds();
    ASSERT_TRUE(report.GeneratePages()) << report.LastError().toStdString();
    ASSERT_FALSE(report.Pages().empty());
    const TppDrawImage* logo = nullptr;
    for (const auto& command : report.Pages().front()->Commands)
      if (auto* image = dynamic_cast<const TppDrawImage*>(command.get()); image && image->Name == "ppImage_Title_Left")
        logo = image;
    ASSERT_NE(logo, nullptr);
    const QRectF drawn = logo->TargetRect(logo->NaturalSizeMicrons());
    EXPECT_NEAR(drawn.width(), c.printed.width(), 2);
    EXPECT_NEAR(drawn.height(), c.printed.height(), 2);
    // Within its place, whatever its size.
    EXPECT_LE(drawn.width(), place.width() + 1);
    EXPECT_LE(drawn.height(), place.height() + 1);
  }
}

TEST_F(ReportHeader, TheHeaderSpansThePapersWidth) {
  TppReport report;
  const TReportHeader header = AddReportHeader(&report, "TITLE");
  for (const char* paper : {"A3", "A4"}) {
    report.PrinterSetup.PaperName = paper;
    header.Band->BeforePrint(header.Band);
    const TppPrinterSetup& s = report.PrinterSetup;
    EXPECT_EQ(header.ppImage_Title_Right->Bounds().right() + 1, s.PaperSize().width() - s.MarginLeft - s.MarginRight)
        << paper;
  }
  // Without a grouping the label stays hidden.
  EXPECT_FALSE(header.ppLabel_Group->Visible());
}

// The header and the footer of a report made on A4 reach across the page it prints on, A4 or A3,
// upright or across, in each language: measured on the printed page, each text lies within the
// printable area, the footer's page number and version end at its right edge, the company's
// column stands at the right of the header.
TEST_F(ReportHeader, TheHeaderAndFooterSpanEveryPageTheyPrintOn) {
  manager->ShowHeaderPrint = false;
  const qvtest::ShippedLanguages languages;
  QTemporaryDir dir;
  constexpr double kMargin = 12.7, kTolerance = 0.6;  // millimetres
  for (const quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    ASSERT_TRUE((*languages).SetLanguageID(language));
    for (const char* paper : {"A4", "A3"})
      for (const QPageLayout::Orientation orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const std::string name = std::string(paper) + (orientation == QPageLayout::Portrait ? " upright " : " across ") +
                                 std::to_string(language);
        SCOPED_TRACE(name);
        TppReport report;
        AddReportHeader(&report, "TITLE");
        AddReportFooter(&report);
        AddReportLabel(report.TitleBand(), "BODY", 0, 0, 40, 10);
        report.PrinterSetup.PaperName = paper;
        report.PrinterSetup.Orientation = orientation;
        const QString file = dir.filePath(QString::fromStdString(name).replace(' ', '_') + ".pdf");
        report.PDFSettings.OutputFile = file;
        report.ShowPrintDialog = false;
        report.ShowCancelDialog = false;
        ASSERT_TRUE(report.PrintToDevice(ppDevice::PDF)) << report.LastError().toStdString();
        const QSizeF page = QSizeF(report.PrinterSetup.PaperSize()) / 1000;
        const double right = page.width() - kMargin, footerTop = page.height() - kMargin - 18.256;
        const QList<pdftools::PrintedWord> words = pdftools::Words(file, 1);
        ASSERT_FALSE(words.isEmpty());
        double footerRight = 0, companyLeft = -1;
        for (const pdftools::PrintedWord& w : words) {
          EXPECT_GE(w.LeftMm, kMargin - kTolerance) << w.Text.toStdString();
          EXPECT_LE(w.LeftMm + w.WidthMm, right + kTolerance) << w.Text.toStdString();
          EXPECT_GE(w.TopMm, kMargin - kTolerance) << w.Text.toStdString();
          EXPECT_LE(w.TopMm + w.DepthMm, page.height() - kMargin + kTolerance) << w.Text.toStdString();
          if (w.TopMm >= footerTop) footerRight = std::max(footerRight, w.LeftMm + w.WidthMm);
          if (w.Text == "AIR") companyLeft = w.LeftMm;
        }
        EXPECT_NEAR(footerRight, right, 1.5) << "the footer's right-hand texts end at the printable width";
        EXPECT_NEAR(companyLeft, right - 60, 1) << "the company's column at the header's right";
      }
  }
}

TEST_F(ReportHeader, ALongGroupingIsSetSmallerBesideTheTitle) {
  TppReport report;
  QString group = "West";
  const TReportHeader header = AddReportHeader(&report, "INSTALLATION DESCRIPTION", [&group] { return group; });
  header.Band->BeforePrint(header.Band);
  EXPECT_EQ(header.ppLabel_Group->Font.Size, 12);
  group = "Tessaly KVL 2-pipe / Solvane centrifugal";
  header.Band->BeforePrint(header.Band);
  EXPECT_LT(header.ppLabel_Group->Font.Size, 12);
  EXPECT_GE(header.ppLabel_Group->Font.Size, 8);
  EXPECT_FALSE(header.ppLabel_Group->WordWrap);
  EXPECT_GT(header.ppLabel_Group->Bounds().left(), header.ppLabel_Title->Bounds().left() + 60000);
  EXPECT_EQ(header.ppLabel_Group->Bounds().top(), header.ppLabel_Title->Bounds().top());
  EXPECT_LT(header.ppLabel_Group->Bounds().right(), header.ppLabel_PublishedBy->Bounds().left());
  // Never below a readable 8 pt: a grouping too long beside the title takes its own line under it,
  // whole, left of "PUBLISHED BY" and within the band, rather than lines beside the company and the user.
  group = "Tessaly KVL 2-pipe / Tessaly KDM heat recovery / Solvane centrifugal";
  header.Band->BeforePrint(header.Band);
  EXPECT_GE(header.ppLabel_Group->Font.Size, 8);
  EXPECT_FALSE(header.ppLabel_Group->WordWrap);
  EXPECT_LE(ppTextWidth(header.ppLabel_Group->Font, group), header.ppLabel_Group->Bounds().width());
  EXPECT_GE(header.ppLabel_Group->Bounds().top(),
            header.ppLabel_Title->Bounds().top() + ppLineHeight(header.ppLabel_Title->Font));
  EXPECT_LT(header.ppLabel_Group->Bounds().right(), header.ppLabel_PublishedBy->Bounds().left());
  EXPECT_LE(header.ppLabel_Group->Bounds().top() + ppLineHeight(header.ppLabel_Group->Font), header.Band->HeightMicrons);
  // Longer than that line: on two lines beside the title, within the band.
  group = "Tessaly KVL 2-pipe / Tessaly KDM heat recovery / Solvane centrifugal / Tessaly KVRT-H 2-pipe";
  header.Band->BeforePrint(header.Band);
  EXPECT_EQ(header.ppLabel_Group->Font.Size, 8);
  EXPECT_TRUE(header.ppLabel_Group->WordWrap);
  EXPECT_GT(header.ppLabel_Group->Bounds().left(), header.ppLabel_Title->Bounds().left() + 60000);
  EXPECT_LT(header.ppLabel_Group->Bounds().right(), header.ppLabel_PublishedBy->Bounds().left());
  EXPECT_GE(header.ppLabel_Group->Bounds().height(), 6800);
  EXPECT_LE(header.ppLabel_Group->Bounds().bottom(), header.Band->HeightMicrons);
  // A short one again takes one line at 12 pt.
  group = "West";
  header.Band->BeforePrint(header.Band);
  EXPECT_EQ(header.ppLabel_Group->Font.Size, 12);
  EXPECT_FALSE(header.ppLabel_Group->WordWrap);
}

TEST_F(ReportHeader, TheEquipmentListPrintsTheFirmsHeader) {
  manager->ShowHeaderPrint = false;
  SetLogo(Png(120, 40));
  TForm_Quotation* page = OpenPage();
  ASSERT_TRUE(page);
  QTemporaryDir dir;
  const QString file = dir.filePath("list.pdf");
  page->ppReport_Main->PDFSettings.OutputFile = file;
  page->ppReport_Main->ShowPrintDialog = false;
  page->ppReport_Main->ShowCancelDialog = false;
  ASSERT_TRUE(page->ppReport_Main->PrintToDevice(ppDevice::PDF)) << page->ppReport_Main->LastError().toStdString();
  const QString text = pdftools::Text(file);
  for (const char* expected : {"PUBLISHED BY", "AIR NORD SARL", "JEANNE TESTER", "EQUIPMENT LIST", "TOWER"})
    EXPECT_TRUE(text.contains(expected)) << expected;
  EXPECT_TRUE(text.contains(ApplicationTitle() + " v" + manager->DisplayVersion));
  // The logo is the one picture of the first page's header.
  const QString images = pdftools::Run("pdfimages", {"-list", "-f", "1", "-l", "1", file});
  EXPECT_EQ(images.count(QRegularExpression(" image ")), 1) << images.toStdString();
  if (!qEnvironmentVariable("QV_GRAB_DIR").isEmpty())
    QFile::copy(pdftools::FirstPagePng(file, 60), qEnvironmentVariable("QV_GRAB_DIR") + "/equipment_list_header.png");
}

}  // namespace
}  // namespace qvtest
