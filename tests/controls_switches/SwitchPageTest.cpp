// The switches page and the choose-switch dialog as real widgets over real databases: the report
// with its "Modify" marks, a click on a mark opening the dialog, choices by card, by the manual
// switches (driven with the mouse) and refused ones, Cancel, and what reaches the database.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScrollBar>
#include <QSet>
#include <QKeyEvent>
#include <QWindow>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uQ.h"
#include "app/uReportLayout.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessageDialog.h"
#include "controls/core/AA_ppDipSwitch.h"
#include "controls/ui/AA_DipSwitch.h"
#include "controls/ui/uForm_Choose_Switch.h"
#include "controls/ui/uForm_Switch.h"
#include "platform/i18n/LangManager.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ui/ppViewer.h"
#include "tests/support/PdfTools.h"
#include "tests/controls_switches/SwitchFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

class SwitchWidgets : public SwitchTest {
 protected:
  void SetUp() override {
    SwitchTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterDipSwitchReportCommands();
    draw = new TForm_Draw;
    draw->resize(1024, 743);
    drawing->OpenDrawings(1, 1);
  }
  void TearDown() override {
    delete Form_Switch.data();
    delete draw;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SwitchTest::TearDown();
  }
  TForm_Switch* OpenPage() {
    // Hosted by the main window as start-up and the page switch do.
    draw->show();
    EXPECT_TRUE(draw->OpenPage(Form_Switch, nullptr, true));
    EXPECT_TRUE(ChildTimersFired(Form_Switch.data()));
    return Form_Switch;
  }
  // The "Modify" label commands of every page and the lines they carry.
  static QList<int> MarkedLines(TForm_Switch* page) {
    QList<int> lines;
    for (const auto& p : page->ppReport_Main->Pages())
      for (const auto& c : p->Commands)
        if (c->Component == page->Label_Modify) lines << c->ClickValue.toInt();
    return lines;
  }
  // A viewport point of the shown page over the "Modify" mark of the line.
  static QPoint MarkPoint(TForm_Switch* page, int line) {
    TppViewer* v = page->ppViewer_Switch;
    v->SetZoomSetting(TppZoomSetting::zsWholePage);
    for (int y = 0; y < v->viewport()->height(); y += 2)
      for (int x = 0; x < v->viewport()->width(); x += 2)
        if (TppDrawCommand* c = v->CommandAt(QPoint(x, y)); c && c->Component == page->Label_Modify &&
                                                             c->ClickValue.toInt() == line)
          return QPoint(x, y);
    return QPoint(-1, -1);
  }
  // A point of the bank control that turns switch `index` (0-based) on or off.
  static QPoint SwitchPoint(TAA_DipSwitch* control, int index, bool on) {
    for (int y = 0; y < control->height(); ++y)
      for (int x = 0; x < control->width(); ++x) {
        TDipSwitchs copy = control->Switches();
        if (DrawSwitch(nullptr, control->NumberOfDipSwitch(), control->SwitchStyle(), copy, 0, 0, 1, nullptr, 70, 70,
                       true, x, y) &&
            copy[index].On() == on && control->Switches()[index].On() != on)
          return QPoint(x, y);
      }
    return QPoint(-1, -1);
  }
  static QPoint CardPoint(TDbHdrCtrlGrid* grid, int slot) { return QPoint(300, grid->SlotRect(slot).top() + 60); }
  static void Grab(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_GRAB_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
  }
  // Runs the dialog for a line of the list with the drawing's values, the steps inside its loop.
  int RunDialog(int line, std::function<void(TForm_Choose_Switch*)> steps, int indoorUnits = 3) {
    QTimer::singleShot(0, draw, [steps] {
      EXPECT_TRUE(QTest::qWaitFor([] { return Form_Choose_Switch && Form_Choose_Switch->isVisible(); }, kWaitCeilingMs));
      steps(Form_Choose_Switch);
    });
    TForm_Infos infos(TForm_Params{line, indoorUnits, 150.0, -12.5, 4.0});
    return draw->ShowModalForm(Form_Choose_Switch, nullptr, &infos);
  }
  int LineOf(int item, const char* bank) {
    const QList<Line> lines = Lines();
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].item == item && lines[i].bank == QLatin1String(bank)) return i + 1;
    return -1;
  }
  QString LineValue(int line, const char* field) {
    TMemTable* t = module->kbmMemTable_Switch;
    return t->Locate("DW_ID", line) ? t->FieldByName(field)->AsString() : QString();
  }

  TForm_Draw* draw = nullptr;
};

TEST_F(SwitchWidgets, TheReportMarksAdjustableBanksAndPrintsNone) {
  TForm_Switch* page = OpenPage();
  EXPECT_EQ(page->DrawingValues.IndoorUnitCount, 3);
  ASSERT_GE(page->ppViewer_Switch->PageCount(), 1);
  // The option banks only: the outdoor unit's and one per indoor unit.
  EXPECT_EQ(MarkedLines(page), (QList<int>{LineOf(10, "SW8"), LineOf(12, "S5"), LineOf(13, "S5"), LineOf(11, "S5")}));
  // A wheel notch over the report scrolls it by a quarter of the turn.
  QScrollBar* bar = page->ppViewer_Switch->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 30);
  QWidget* over = page->ppViewer_Switch->viewport();
  const QPointF at(over->width() / 2, over->height() / 2);
  QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::sendEvent(over, &wheel);
  EXPECT_EQ(bar->value(), 30);
  page->ppViewer_Switch->SetZoomSetting(TppZoomSetting::zsWholePage);
  EXPECT_TRUE(ChildTimersFired(page));
  Grab(draw, "switch_page");
  const QImage shot = page->ppViewer_Switch->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // Printing leaves the marks out.
  page->Printing = true;
  page->RefreshSwitchReport();
  EXPECT_TRUE(MarkedLines(page).isEmpty());
  // Printed under the firm's header.
  QTemporaryDir dir;
  TppReport* report = page->ppReport_Main;
  report->PDFSettings.OutputFile = dir.filePath("switches.pdf");
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
  ASSERT_TRUE(report->PrintToDevice(ppDevice::PDF)) << report->LastError().toStdString();
  const QString text = pdftools::Text(dir.filePath("switches.pdf"));
  EXPECT_TRUE(text.contains("SWITCHES"));
  EXPECT_TRUE(text.contains("PUBLISHED BY"));
  EXPECT_TRUE(text.contains(page->GroupName)) << page->GroupName.toStdString();
  // The firm's footer, under the report's own note.
  EXPECT_TRUE(text.contains("The black square shows the switch position."));
  EXPECT_TRUE(text.contains(ReportVersionText())) << text.toStdString();
  page->Printing = false;
  page->RefreshSwitchReport();
  EXPECT_EQ(MarkedLines(page).size(), 4);
}

// The catalogue writes a setting's capacity with a point ("22.4 kW"): the page shows it and PRINT
// prints it with the user's decimal separator.
TEST_F(SwitchWidgets, SettingsReadWithTheUsersDecimalSeparatorOnScreenAndOnPaper) {
  const struct {
    const char* locale;
    const char* shown;
  } cases[] = {{"en_US", "22.4 kW"}, {"fr_FR", "22,4 kW"}, {"de_DE", "22,4 kW"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const ScopedLocale locale(c.locale);
    TForm_Switch* page = OpenPage();
    ASSERT_TRUE(page);
    QStringList texts;
    for (const auto& p : page->ppReport_Main->Pages())
      for (const auto& command : p->Commands)
        if (auto* text = dynamic_cast<TppDrawText*>(command.get())) texts << text->Text();
    EXPECT_TRUE(texts.contains(QString::fromLatin1(c.shown))) << texts.join(" | ").toStdString();
    page->Printing = true;
    page->RefreshSwitchReport();
    QTemporaryDir dir;
    TppReport* report = page->ppReport_Main;
    report->PDFSettings.OutputFile = dir.filePath("switches.pdf");
    report->ShowPrintDialog = false;
    report->ShowCancelDialog = false;
    ASSERT_TRUE(report->PrintToDevice(ppDevice::PDF)) << report->LastError().toStdString();
    const QString printed = pdftools::Text(dir.filePath("switches.pdf"));
    EXPECT_TRUE(printed.contains(QString::fromLatin1(c.shown))) << printed.toStdString();
    if (QLatin1String(c.locale) != QLatin1String("en_US")) {
      EXPECT_FALSE(printed.contains("22.4")) << printed.toStdString();
    }
    delete Form_Switch.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// PRINT to a PDF on a disk that takes only half of it: the user is told with the error sign which
// file was not written and why, and the earlier PDF is kept.
TEST_F(SwitchWidgets, PrintOnADiskThatTakesOnlyPartIsSaidAndKeepsTheEarlierPdf) {
  TForm_Switch* page = OpenPage();
  CoreServicesStub services;
  TCoreServices* previous = SetCoreServices(&services);
  const auto restore = qScopeGuard([previous] { SetCoreServices(previous); });
  QTemporaryDir dir;
  const QString file = dir.filePath("switches.pdf");
  TppReport* report = page->ppReport_Main;
  report->DeviceType = ppDevice::PDF;
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
  report->PDFSettings.OutputFile = file;
  QTest::mouseClick(page->AA_ButtonEx_Print_Switch, Qt::LeftButton);
  ASSERT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  const qint64 size = QFileInfo(file).size();
  ASSERT_GT(size, 1000);
  {
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    earlier.write("the earlier switches");
  }
  {
    const TFileSizeLimit disk(rlim_t(size / 2));
    ASSERT_TRUE(disk.IsSet());
    QTest::mouseClick(page->AA_ButtonEx_Print_Switch, Qt::LeftButton);
  }
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(services.Errors.first(),
            file + " was not written; a file of that name already there was left as it was.\n" + qt_error_string(EFBIG));
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the earlier switches"));
  EXPECT_FALSE(page->Printing);
}

// Every bank prints whole: each style the program draws and each bank of the catalogue, on the
// switches report's page and in its PDF, in each language. Its picture in the PDF is as large as
// the bank drawn without bounds, and it stays inside its line's frame and its page.
TEST_F(SwitchWidgets, EveryBankPrintsWholeInsideItsFrameAndPage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  // Scanned once per program: another test may have found them first.
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  ASSERT_TRUE(lang.IndexOfLanguageID(1036) >= 0 && lang.IndexOfLanguageID(1031) >= 0);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  // The banks of the catalogue, and each style with four switches (the slide styles the tallest).
  QSet<QString> values;
  for (const QVariantList& row : ReadRows(refPath, "SELECT DISTINCT DW_NUMBER_OF_SWITCH, DW_STYLE FROM DIP_SWITCH"))
    values << FormatSwitchValue(row.value(0).toInt(), TSwitchStyle(row.value(1).toInt()), 1);
  for (const TSwitchStyle style : {TSwitchStyle::ssDipSwitch2, TSwitchStyle::ssRotary, TSwitchStyle::ssDipSwitch3,
                                   TSwitchStyle::ssDipSwitch4, TSwitchStyle::ssRotaryAndDip})
    values << FormatSwitchValue(IsRotaryStyle(style) ? 10 : 4, style, 1);
  ASSERT_TRUE(values.contains("4,3,1")) << "the indoor units' option bank";
  // Where a bank's ink reaches, drawn in a picture of ten inches square: in screen pixels.
  const auto extent = [](const QString& value) {
    TDipSwitchBank bank;
    bank.ReadValue(value);
    TppDrawAA_ppDipSwitch unbounded;
    unbounded.SetDcNumberOfDipSwitch(bank.NumberOfDipSwitch());
    unbounded.SetDcSwitchStyle(bank.SwitchStyle());
    unbounded.SetDcPosition(bank.Position());
    unbounded.Rect = QRect(0, 0, 254000, 254000);
    const QImage picture = unbounded.ScreenBitmap();
    QSize reach;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, y) != qRgb(255, 255, 255)) reach = reach.expandedTo(QSize(x + 1, y + 1));
    return reach;
  };
  QTemporaryDir dir;
  for (const quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(lang.SetLanguageID(language));
    TForm_Switch* page = OpenPage();
    ASSERT_TRUE(page);
    // One more line for each bank, on the last unit.
    TMemTable* t = module->kbmMemTable_Switch;
    t->Last();
    const int unit = t->FieldByName("FI_NBIU")->AsInteger();
    int id = t->FieldByName("DW_ID")->AsInteger();
    for (const QString& value : values) {
      t->Append();
      t->FieldByName("FI_NBIU")->SetAsInteger(unit);
      t->FieldByName("DW_ID")->SetAsInteger(++id);
      t->FieldByName("DW_CODE")->SetAsString("S" + QString::number(id));
      t->FieldByName("DS_DESCRIPTION")->SetAsString(value);
      t->FieldByName("NBSWITCHPOS")->SetAsString(value);
      t->FieldByName("DW_READ_ONLY")->SetAsInteger(1);
      t->Post();
    }
    QStringList lines;  // the banks in the order they print
    for (t->First(); !t->Eof(); t->Next()) lines << t->FieldByName("NBSWITCHPOS")->AsString();
    page->Printing = true;
    page->RefreshSwitchReport();
    TppReport* report = page->ppReport_Main;
    // On its page: each bank above its frame's bottom line, the frame above the footer.
    const int footerTop = report->PrinterSetup.PaperSize().height() - report->PrinterSetup.MarginBottom -
                          report->FooterBand()->HeightMicrons;
    QStringList shown;
    int bankWidth = 0;
    for (const auto& p : report->Pages()) {
      QList<const TppDrawLine*> bottoms;
      for (const auto& c : p->Commands)
        if (auto* l = dynamic_cast<const TppDrawLine*>(c.get()); l && l->Position == TppLinePosition::lpBottom)
          bottoms << l;
      for (const auto& c : p->Commands) {
        auto* dip = dynamic_cast<const TppDrawAA_ppDipSwitch*>(c.get());
        if (!dip) continue;
        const QString value = dip->Bank().Value();
        shown << value;
        bankWidth = qRound(ppMicronsToPixels(dip->Rect.width(), ppScreenDpi));
        const TppDrawLine* frame = nullptr;
        for (const TppDrawLine* l : bottoms)
          if (l->Rect.left() <= dip->Rect.left() && dip->Rect.right() <= l->Rect.right() && l->Rect.top() > dip->Rect.top() &&
              (!frame || l->Rect.top() < frame->Rect.top()))
            frame = l;
        ASSERT_NE(frame, nullptr) << value.toStdString();
        EXPECT_LE(dip->Rect.bottom(), frame->Rect.bottom()) << value.toStdString();
        EXPECT_LE(frame->Rect.bottom(), footerTop) << value.toStdString();
      }
    }
    ASSERT_EQ(shown.size(), lines.size());
    // In the PDF: each bank's picture (as wide as the bank's place) reaches as far as its ink.
    const QString file = dir.filePath(QStringLiteral("switches_%1.pdf").arg(language));
    report->PDFSettings.OutputFile = file;
    report->ShowPrintDialog = false;
    report->ShowCancelDialog = false;
    ASSERT_TRUE(report->PrintToDevice(ppDevice::PDF)) << report->LastError().toStdString();
    // pdfimages -list: two heading lines, then a line a picture: type (3rd), width, height.
    QList<QSize> pictures;
    QStringList listed = pdftools::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n');
    for (const QString& row : listed.mid(2)) {
      const QStringList columns = row.simplified().split(u' ');
      if (columns.size() > 4 && columns[2] == QLatin1String("image") && columns[3].toInt() == bankWidth)
        pictures << QSize(columns[3].toInt(), columns[4].toInt());
    }
    ASSERT_EQ(pictures.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
      const QSize reach = extent(shown[i]);
      EXPECT_TRUE(reach.width() <= pictures[i].width() && reach.height() <= pictures[i].height())
          << shown[i].toStdString() << ": drawn " << reach.width() << " x " << reach.height() << " px, printed "
          << pictures[i].width() << " x " << pictures[i].height();
    }
    page->Printing = false;
    delete Form_Switch.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(SwitchWidgets, ModifyOpensOneDialogWhoseChoiceReachesTheListAndTheDatabase) {
  TForm_Switch* page = OpenPage();
  const int line = LineOf(10, "SW8");
  const QPoint at = MarkPoint(page, line);
  ASSERT_GE(at.x(), 0);
  ModalWatch modals(1500);
  int opened = 0;
  modals.Expect("TForm_Choose_Switch", [&](QWidget* w) {
    ++opened;
    auto* d = static_cast<TForm_Choose_Switch*>(w);
    // The stored manual choice opens ticked, made of whole settings.
    EXPECT_TRUE(d->AA_CheckBox_Manual->isChecked());
    EXPECT_TRUE(d->AA_DipSwitch_Manual_Setting->isEnabled());
    EXPECT_FALSE(d->Label_Not_Available->isVisible());
    EXPECT_EQ(d->AA_DipSwitch_Manual_Setting->Position(), 0x0B);
    EXPECT_EQ(d->height(), 563);
    Grab(d, "choose_switch_manual");
    // Unticked: no rule holds, the list is free; the card "Silent night mode" is chosen.
    QTest::mouseClick(d->AA_CheckBox_Manual, Qt::LeftButton);
    EXPECT_TRUE(d->DbHdrCtrlGrid_Switch_Auto->isEnabled());
    EXPECT_FALSE(d->AA_DipSwitch_Manual_Setting->isEnabled());
    QTest::mouseClick(d->DbHdrCtrlGrid_Switch_Auto, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_Switch_Auto, 1));
    EXPECT_EQ(d->Combinations()->FieldByName("DS_NUMBER")->AsInteger(), 2);
    Grab(d, "choose_switch_list");
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
  });
  QTest::mouseClick(page->ppViewer_Switch->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(page->Busy);
  // A second click before the report is laid out again opens nothing.
  QTest::mouseClick(page->ppViewer_Switch->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(",").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([page] { return !page->Busy; }, kWaitCeilingMs));  // the report laid out again
  EXPECT_FALSE(page->Busy);
  EXPECT_EQ(LineValue(line, "NBSWITCHPOS"), "4,0,1");
  EXPECT_EQ(LineValue(line, "DS_DESCRIPTION"), "Silent night mode");
  EXPECT_EQ(StoredPending(10, "SW8", "DW_NUMBER").toInt(), 2);
  EXPECT_EQ(StoredPending(10, "SW8", "DW_DESCRIPTION_SET").toString(), "Silent night mode");
  EXPECT_EQ(StoredCommitted(10, "SW8", "DW_POSITION").toInt(), 0x13);
  ASSERT_TRUE(page->Save(true));
  EXPECT_EQ(StoredCommitted(10, "SW8", "DW_POSITION").toInt(), 1);
  // The page built again keeps the user's choice; the option the piping length asks for joins it.
  page->EnterBackward();
  EXPECT_EQ(LineValue(LineOf(10, "SW8"), "NBSWITCHPOS"), "4,0,9");
}

TEST_F(SwitchWidgets, ManualSwitchesOutsideTheSettingsJumpBackAndCancelKeepsEverything) {
  module->BuildSwitchList(1, labels);
  const int line = LineOf(12, "S5");  // settings 0, 1, 2; stored "High ceiling" (2)
  const int result = RunDialog(line, [&](TForm_Choose_Switch* d) {
    EXPECT_FALSE(d->AA_CheckBox_Manual->isChecked());
    EXPECT_EQ(d->Combinations()->FieldByName("DS_NUMBER")->AsInteger(), 3);  // on the stored setting
    QTest::mouseClick(d->AA_CheckBox_Manual, Qt::LeftButton);
    ASSERT_TRUE(d->AA_DipSwitch_Manual_Setting->isEnabled());
    TAA_DipSwitch* manual = d->AA_DipSwitch_Manual_Setting;
    // Switch 3 is in no setting: refused, the switches jump back.
    QPoint p = SwitchPoint(manual, 2, true);
    ASSERT_GE(p.x(), 0);
    QTest::mouseClick(manual, Qt::LeftButton, {}, p);
    EXPECT_EQ(manual->Position(), 2);
    EXPECT_EQ(LineValue(line, "DS_POSITION"), "2");
    // Switch 1 as well: two whole settings, allowed.
    p = SwitchPoint(manual, 0, true);
    QTest::mouseClick(manual, Qt::LeftButton, {}, p);
    EXPECT_EQ(manual->Position(), 3);
    EXPECT_FALSE(d->Label_Not_Available->isVisible());
    EXPECT_TRUE(d->ManualAllowed);
    Grab(d, "choose_switch_moved");
    QTest::mouseClick(d->AA_Button_Cancel, Qt::LeftButton, {}, d->AA_Button_Cancel->rect().center());
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(LineValue(line, "NBSWITCHPOS"), "4,3,2");
  EXPECT_EQ(StoredPending(12, "S5", "DW_POSITION").toInt(), 2);
  EXPECT_EQ(StoredPending(12, "S5", "DW_NUMBER").toInt(), 3);
}

TEST_F(SwitchWidgets, AManualChoiceIsStoredAsManual) {
  module->BuildSwitchList(1, labels);
  const int line = LineOf(12, "S5");
  const int result = RunDialog(line, [&](TForm_Choose_Switch* d) {
    QTest::mouseClick(d->AA_CheckBox_Manual, Qt::LeftButton);
    QTest::mouseClick(d->AA_DipSwitch_Manual_Setting, Qt::LeftButton, {}, SwitchPoint(d->AA_DipSwitch_Manual_Setting, 0, true));
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(LineValue(line, "NBSWITCHPOS"), "4,3,3");
  EXPECT_EQ(LineValue(line, "DS_DESCRIPTION"), "Manual setting");
  EXPECT_EQ(StoredPending(12, "S5", "DW_NUMBER").toInt(), -1);
  EXPECT_EQ(StoredPending(12, "S5", "DW_POSITION").toInt(), 3);
}

TEST_F(SwitchWidgets, ABankWithoutManualSettingOpensWithoutItsManualPart) {
  module->BuildSwitchList(1, labels);
  const int line = LineOf(10, "SW1");
  const int result = RunDialog(line, [&](TForm_Choose_Switch* d) {
    EXPECT_EQ(d->height(), 400);
    EXPECT_FALSE(d->AA_CheckBox_Manual->isVisible());
    EXPECT_FALSE(d->AA_DipSwitch_Manual_Setting->isVisible());
    EXPECT_TRUE(d->DbHdrCtrlGrid_Switch_Auto->isEnabled());
    Grab(d, "choose_switch_plain");
    QTest::mouseClick(d->DbHdrCtrlGrid_Switch_Auto, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_Switch_Auto, 1));
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(LineValue(line, "NBSWITCHPOS"), "16,1,1");
  EXPECT_EQ(StoredPending(10, "SW1", "DW_NUMBER").toInt(), 2);
}

// The combinations with the keyboard alone, the keys through the dialog's window: the dialog opens
// with the keyboard on the list, Down goes to the next combination and Enter is OK; Escape there
// is CANCEL.
TEST_F(SwitchWidgets, TheKeyboardChoosesACombinationAndEnterConfirmsIt) {
  module->BuildSwitchList(1, labels);
  const int line = LineOf(10, "SW1");
  QString focused;
  int result = RunDialog(line, [&](TForm_Choose_Switch* d) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d, kWaitCeilingMs));
    focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
    d->DbHdrCtrlGrid_Switch_Auto->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d->windowHandle(), Qt::Key_Home);
    QTest::keyClick(d->windowHandle(), Qt::Key_Down);
    // Posted, and without a turn of the loop after it: the dialog is freed only once its loop
    // has returned.
    QTimer::singleShot(0, d, [d] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(d->windowHandle(), &press);
    });
    // A key that closes nothing must not hold the test: the dialog ends with a result of its own.
    QTimer::singleShot(kWaitCeilingMs, d, [d] { d->QDialog::done(5); });
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(focused, "DbHdrCtrlGrid_Switch_Auto") << "the dialog opens with the keyboard on the list";
  EXPECT_EQ(LineValue(line, "NBSWITCHPOS"), "16,1,1");
  EXPECT_EQ(StoredPending(10, "SW1", "DW_NUMBER").toInt(), 2);
  result = RunDialog(line, [&](TForm_Choose_Switch* d) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d, kWaitCeilingMs));
    d->DbHdrCtrlGrid_Switch_Auto->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d->windowHandle(), Qt::Key_Down);
    QTimer::singleShot(0, d, [d] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(d->windowHandle(), &press);
    });
    // A key that closes nothing must not hold the test: the dialog ends with a result of its own.
    QTimer::singleShot(kWaitCeilingMs, d, [d] { d->QDialog::done(5); });
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(StoredPending(10, "SW1", "DW_NUMBER").toInt(), 2) << "CANCEL keeps the choice made before";
}

TEST_F(SwitchWidgets, AnUnknownLineGivesAnEmptyDialogThatSavesNothing) {
  module->BuildSwitchList(1, labels);
  const int result = RunDialog(999, [&](TForm_Choose_Switch* d) {
    EXPECT_EQ(d->height(), 400);
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
  });
  EXPECT_EQ(result, 1);
}

TEST_F(SwitchWidgets, AHoldingLengthRuleOpensManualAndLocksTheListWhenUnticked) {
  // The length bank with manual setting allowed, in a drawing of 150 m: setting 2 holds.
  module->BuildSwitchList(1, labels);
  TMemTable* t = module->kbmMemTable_Switch;
  ASSERT_TRUE(t->Locate("DW_ID", LineOf(10, "SW5")));
  const int line = t->FieldByName("DW_ID")->AsInteger();
  t->Edit();
  t->FieldByName("DW_MANUAL_SETTING")->SetAsInteger(1);
  t->Post();
  const int result = RunDialog(line, [&](TForm_Choose_Switch* d) {
    EXPECT_TRUE(d->AA_CheckBox_Manual->isChecked());
    EXPECT_EQ(d->Lock.ImposedNumber(), 2);
    QTest::mouseClick(d->AA_CheckBox_Manual, Qt::LeftButton);
    EXPECT_FALSE(d->DbHdrCtrlGrid_Switch_Auto->isEnabled());
    EXPECT_EQ(d->Combinations()->FieldByName("DS_NUMBER")->AsInteger(), 2);
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(LineValue(line, "DS_DESCRIPTION"), "Piping over 60 m");
}

TEST_F(SwitchWidgets, TheExcludedCountSettingIsRefusedWithAWarning) {
  // An "OUIU" line of a unit with a threshold of 17 indoor units, in a drawing of 3.
  module->BuildSwitchList(1, labels);
  TMemTable* t = module->kbmMemTable_Switch;
  t->Append();
  t->FieldByName("SR_CODE")->SetAsString("OUIU");
  t->FieldByName("OU_CODE")->SetAsString("VRO-12KVL2");
  t->FieldByName("DW_CODE")->SetAsString("SW4");
  t->FieldByName("DW_ID")->SetAsInteger(99);
  t->FieldByName("DI_ID")->SetAsInteger(10);
  t->FieldByName("DW_MANUAL_SETTING")->SetAsInteger(0);
  t->FieldByName("DS_POSITION")->SetAsInteger(0);
  t->FieldByName("NBSWITCHPOS")->SetAsString("1,3,0");
  t->Post();
  MessageDialogAnswerer messages;
  const int result = RunDialog(99, [&](TForm_Choose_Switch* d) {
    EXPECT_EQ(d->Lock.ValueCandidate, 2);
    EXPECT_FALSE(d->Lock.ValueHolds);
    QTest::mouseClick(d->DbHdrCtrlGrid_Switch_Auto, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_Switch_Auto, 1));
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
    Flush();
    EXPECT_TRUE(d->isVisible());  // still open
    QTest::mouseClick(d->DbHdrCtrlGrid_Switch_Auto, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_Switch_Auto, 0));
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(messages.Texts, QStringList{"THIS SETTING IS NOT ALLOWED"});
  EXPECT_EQ(LineValue(99, "DS_DESCRIPTION"), "Standard");
}

// In French and in German the page's buttons and the dialog's refusal speak the language, the
// refusal's warning too.
TEST_F(SwitchWidgets, ThePageAndTheDialogSpeakTheUsersLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  // Scanned once per program: another test may have found them first.
  lang.ScanForLangFiles(SourcePath("resources/lang"));
  ASSERT_TRUE(lang.IndexOfLanguageID(1036) >= 0 && lang.IndexOfLanguageID(1031) >= 0);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    quint32 id;
    const char *previous, *next, *print, *refused;
  } cases[] = {{1036, "Page précédente", "Page suivante", "Imprimer les commutateurs", "CE RÉGLAGE N'EST PAS AUTORISÉ"},
               {1031, "Vorherige Seite", "Nächste Seite", "Schalter drucken", "DIESE EINSTELLUNG IST NICHT ZULÄSSIG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.print);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    TForm_Switch* page = OpenPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->AA_ButtonEx_Previous_Page->toolTip(), QString::fromUtf8(c.previous));
    EXPECT_EQ(page->AA_ButtonEx_Next_Page->toolTip(), QString::fromUtf8(c.next));
    EXPECT_EQ(page->AA_ButtonEx_Print_Switch->toolTip(), QString::fromUtf8(c.print));
    // The excluded "OUIU" setting of a unit with a threshold of 17 indoor units, in a drawing of 3.
    TMemTable* t = module->kbmMemTable_Switch;
    t->Append();
    t->FieldByName("SR_CODE")->SetAsString("OUIU");
    t->FieldByName("OU_CODE")->SetAsString("VRO-12KVL2");
    t->FieldByName("DW_CODE")->SetAsString("SW4");
    t->FieldByName("DW_ID")->SetAsInteger(99);
    t->FieldByName("DI_ID")->SetAsInteger(10);
    t->FieldByName("DW_MANUAL_SETTING")->SetAsInteger(0);
    t->FieldByName("DS_POSITION")->SetAsInteger(0);
    t->FieldByName("NBSWITCHPOS")->SetAsString("1,3,0");
    t->Post();
    MessageDialogAnswerer messages;
    QString shown;
    RunDialog(99, [&](TForm_Choose_Switch* d) {
      shown = d->Label_Not_Available->text();
      // The excluded setting is refused with the same words.
      QTest::mouseClick(d->DbHdrCtrlGrid_Switch_Auto, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_Switch_Auto, 1));
      QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton, {}, d->AA_Button_OK->rect().center());
      Flush();
      QTest::mouseClick(d->AA_Button_Cancel, Qt::LeftButton, {}, d->AA_Button_Cancel->rect().center());
    });
    EXPECT_EQ(shown, QString::fromUtf8(c.refused));
    EXPECT_EQ(messages.Texts, QStringList{QString::fromUtf8(c.refused)});
    delete Form_Switch.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace qvtest
