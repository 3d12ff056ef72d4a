// The technical data popup over a drawing: its rows by language and drawing, the appendix the
// revision book collects, print-all and the recap row.
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uPDF.h"
#include "drawings/core/uDrawingDocument.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TestManager.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

class TechnicalDataTest : public ::testing::Test {
 protected:
  QTemporaryDir pdfs;
  QString savedFolder, savedLanguage;
  TDrawingObject view;
  TDrawingDocument& drawing = view.Document();
  void SetUp() override {
    TestManager();
    savedFolder = Manager->PDFDir;
    savedLanguage = Manager->LanguageCode;
    Manager->PDFDir = pdfs.path() + u'/';
    for (const char* name : {"VULKAN_LOKRING_EN", "VULKAN_LOKRING_DE", "LOKRING_ASSEMBLY_INSTRUCTIONS_EN"})
      ASSERT_TRUE(WriteFile(Manager->PDFDir + name + ".pdf",
                            ClassicPdf(PagesWithText(name[0] == 'V' ? 2 : 3, name), "/Root 1 0 R")));
    drawing.DrawingType = 1;
    drawing.PressFitted = true;
  }
  void TearDown() override {
    delete Form_Technical_Data.data();
    Manager->PDFDir = savedFolder;
    Manager->LanguageCode = savedLanguage;
  }
  // The captions of the rows shown, in order.
  QStringList rows() {
    QStringList captions;
    for (int row = 1; row <= Form_Technical_Data->RowCount; ++row) {
      auto* label = Form_Technical_Data->findChild<QLabel*>(QStringLiteral("Label_Row_%1").arg(row));
      if (!label) label = Form_Technical_Data->findChild<QLabel*>(QStringLiteral("Label_Link_%1").arg(row));
      captions << (label ? label->text() : QStringLiteral("?"));
    }
    return captions;
  }
};

TEST_F(TechnicalDataTest, RowsFollowTheLanguageAndTheDrawing) {
  const QString link = TechnicalDataLinkAddress();
  const struct {
    const char* language;
    int type;
    bool pressFitted;
    QStringList captions;
    QStringList files;
  } cases[] = {
      {"EN", 1, true, {"VULKAN LOKRING", "VULKAN LOKRING Assembly Instructions"}, {"VULKAN_LOKRING_EN.pdf", "LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf"}},
      // German has its own note, the English instructions stand in for the missing German ones.
      {"DE", 1, true, {"VULKAN LOKRING", "VULKAN LOKRING Assembly Instructions"}, {"VULKAN_LOKRING_DE.pdf", "LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf"}},
      // French has no stand-in: only the link.
      {"FR", 1, true, {link}, {}},
      {"RU", 1, true, {}, {}},
      {"EN", 1, false, {}, {}},
      {"FR", 3, true, {link}, {}},
      {"EN", 3, true, {}, {}},
  };
  for (const auto& c : cases) {
    Manager->LanguageCode = c.language;
    drawing.DrawingType = c.type;
    drawing.PressFitted = c.pressFitted;
    const int result = TForm_Ancestor_Popup::TogglePopup(&view, Form_Technical_Data, false);
    const std::string label = std::string(c.language) + " type " + std::to_string(c.type);
    EXPECT_EQ(result, c.captions.isEmpty() ? -1 : 1) << label;
    EXPECT_EQ(rows(), c.captions) << label;
    QStringList files;
    for (const auto& f : Form_Technical_Data->Files) files << QFileInfo(f.first).fileName();
    EXPECT_EQ(files, c.files) << label;
    EXPECT_EQ(Form_Technical_Data->height(), 40 * c.captions.size() + 60) << label;
    delete Form_Technical_Data.data();
  }
}

TEST_F(TechnicalDataTest, PrintAllJoinsTheDocumentsAndRowsOpenTheirOwn) {
  Manager->LanguageCode = "EN";
  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Technical_Data, false), 1);
  QStringList opened;
  Form_Technical_Data->OpenFile = [&](const QString& file) { opened << file; };
  QTest::mouseClick(Form_Technical_Data->findChild<QLabel*>("Label_Row_2"), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({Manager->PDFDir + "LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf"}));
  opened.clear();
  QTest::mouseClick(Form_Technical_Data->AA_ButtonEx_Print_TechData, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(PDFManager().CountPdfPages(opened[0]), 5);
}

// With no document row (French: only the link) Print says that there is nothing to print, in
// the user's language, instead of opening an empty PDF.
TEST_F(TechnicalDataTest, PrintWithoutADocumentRowSaysThereIsNothingToPrint) {
  const ShippedLanguages languages;
  ASSERT_TRUE((*languages).SetLanguageID(1036));
  Manager->LanguageCode = "FR";
  for (const int type : {1, 3}) {
    SCOPED_TRACE(type);
    drawing.DrawingType = type;
    ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Technical_Data, false), 1);
    ASSERT_TRUE(Form_Technical_Data->Files.isEmpty());
    QStringList opened;
    Form_Technical_Data->OpenFile = [&](const QString& file) { opened << file; };
    CoreServicesStub services;
    QTest::mouseClick(Form_Technical_Data->AA_ButtonEx_Print_TechData, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    EXPECT_EQ(services.Informations, QStringList{"Il n'y a aucun document à imprimer."});
    EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
    delete Form_Technical_Data.data();
  }
}

TEST_F(TechnicalDataTest, TheRevisionBookCollectsEachDocumentOnceAndTheRecapRowPrints) {
  Manager->LanguageCode = "EN";
  TTitledFileList appendix;
  for (int drawingNo = 0; drawingNo < 2; ++drawingNo) {
    auto* popup = new TForm_Technical_Data;
    popup->AppendixList = &appendix;
    popup->InitPopup(&view);
    delete popup;
  }
  ASSERT_EQ(appendix.size(), 2);
  EXPECT_EQ(appendix[0], qMakePair(Manager->PDFDir + "VULKAN_LOKRING_EN.pdf", QStringLiteral("VULKAN LOKRING")));

  TForm_Technical_Data popup;
  popup.InitPopup(&view);
  popup.AddRow(true, "LOKRING_RECAP", "VULKAN LOKRING recapitulative table");
  {
    // Without a printer of the recap the row says so instead of doing nothing.
    CoreServicesStub services;
    QTest::mouseClick(popup.findChild<QLabel*>("Label_Row_3"), Qt::LeftButton);
    EXPECT_EQ(services.Informations.size(), 1);
  }
  TDrawingObject* printed = nullptr;
  popup.OnPrintConnectionRecap = [&](TDrawingObject* d) { printed = d; };
  QTest::mouseClick(popup.findChild<QLabel*>("Label_Row_3"), Qt::LeftButton);
  EXPECT_EQ(printed, &view);
}

// Each row, its label and its button, shown in the popup with its dragging in place: a click
// opens the row's document once, so does a double click; a disabled control opens nothing.
TEST_F(TechnicalDataTest, ARowsClickAndDoubleClickOpenItsDocumentOnce) {
  Manager->LanguageCode = "EN";
  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Technical_Data, false), 1);
  QStringList opened;
  Form_Technical_Data->OpenFile = [&](const QString& file) { opened << file; };
  const QString instructions = Manager->PDFDir + "LOKRING_ASSEMBLY_INSTRUCTIONS_EN.pdf";
  enum Gesture { Click, DoubleClick, ClickWhileDisabled };
  const struct {
    TDoubleClickSite site;
    const char* control;
  } rows[] = {{{"drawings/ui/uForm_Technical_Data.cpp", "label"}, "Label_Row_2"},
              {{"drawings/ui/uForm_Technical_Data.cpp", "button"}, "AA_Button_Row_2"}};
  for (const auto& [site, control] : rows) {
    auto* widget = Form_Technical_Data->findChild<QWidget*>(control);
    ASSERT_NE(widget, nullptr) << control;
    for (const auto& [gesture, times] : {std::pair{Click, 1}, {DoubleClick, 1}, {ClickWhileDisabled, 0}}) {
      SCOPED_TRACE(std::string(control) + " gesture " + std::to_string(gesture));
      opened.clear();
      widget->setEnabled(gesture != ClickWhileDisabled);
      if (gesture == DoubleClick) UserDoubleClick(widget);
      else UserClick(widget);
      EXPECT_EQ(opened, QStringList(times, instructions));
    }
    widget->setEnabled(true);
  }
  // Print-all merges and opens once for a double click too.
  const TDoubleClickSite printAll{"drawings/ui/uForm_Technical_Data.cpp", "AA_ButtonEx_Print_TechData"};
  SCOPED_TRACE(printAll.Wiring);
  opened.clear();
  UserDoubleClick(Form_Technical_Data->AA_ButtonEx_Print_TechData);
  EXPECT_EQ(opened.size(), 1);
}

class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
  // Runs once, on the next link opened.
  std::function<void()> onOpen;
 public slots:
  void open(const QUrl& url) {
    urls << url;
    if (auto then = std::exchange(onOpen, nullptr)) then();
  }
};

// The French link opens the browser once for a click and once for a double click; while it
// rests disabled after a click, a second click opens nothing.
TEST_F(TechnicalDataTest, TheFrenchLinkOpensOnceAndNotWhileDisabled) {
  Manager->LanguageCode = "FR";
  QSettings().setValue("TechnicalData/FrenchLink", "qvlink://documentation");
  LinkCatcher catcher;
  QDesktopServices::setUrlHandler("qvlink", &catcher, "open");
  auto restore = qScopeGuard([] {
    QDesktopServices::unsetUrlHandler("qvlink");
    QSettings().remove("TechnicalData/FrenchLink");
  });
  ASSERT_EQ(TForm_Ancestor_Popup::TogglePopup(&view, Form_Technical_Data, false), 1);
  auto* link = Form_Technical_Data->findChild<QLabel*>("Label_Link_1");
  ASSERT_NE(link, nullptr);
  const TDoubleClickSite site{"drawings/ui/uForm_Technical_Data.cpp", "label"};
  SCOPED_TRACE(site.Wiring);
  bool disabledMeanwhile = false;
  // The second click comes during the first one's rest: once the first has opened the browser, the
  // next turn of the event loop. (A fixed delay could run out while the first click still waited
  // for its window to be shown on a busy desktop: the second click then came first.)
  catcher.onOpen = [&] {
    QTimer::singleShot(0, link, [&] {
      disabledMeanwhile = !link->isEnabled();
      UserClick(link);
    });
  };
  UserClick(link);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_EQ(catcher.urls, QList<QUrl>({QUrl("qvlink://documentation")}));
  EXPECT_TRUE(link->isEnabled()) << "enabled again after its rest";
  catcher.urls.clear();
  UserDoubleClick(link);
  EXPECT_EQ(catcher.urls.size(), 1);
}

}  // namespace
}  // namespace qvtest

#include "TechnicalDataTest.moc"
