// The road a new user walks, on the real main window with real clicks and keys: first run, a new
// project, six units by load in three rooms, their grouping, correction factors and outdoor unit,
// the controls, the piping drawing, the electrical drawings, the product description, the
// equipment list and its PDF, the commissioning, the switches, and the revision book printed from
// the project page into one PDF. At each step it checks what the user sees: the page's title, its grid holding the
// project's rows and NEXT leading on. One step is one function; kRoad lists them in order.
// The road walks in the desktop's language (LANG, LC_ALL): on a French or German desktop the
// first page speaks it before any language is chosen, the language is chosen on the welcome page
// and every text the road expects is the language file's; elsewhere it walks in English, no
// language chosen. ctest walks it three times: in English, French and German.
// QV_ROAD_SHOTS names a folder for a screenshot of every step.
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QSet>
#include <QScopeGuard>
#include <QDir>
#include <QLocale>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QBuffer>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QTest>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_GridEditors.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/ui/uMessage_Manager.h"
#include "Comp/ui/CaptionButton.h"
#include "canvas/AA_Label.h"
#include "app/pages/uProjectPages.h"
#include "selection/uDataModule_Selection.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/core/uCAD_Export.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/electrical/uForm_CAD_Export.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Quotation.h"
#include "documents/uForm_Commission.h"
#include "documents/uForm_Print_Revision.h"
#include "documents/uRevisionBookReports.h"
#include "app/uSections.h"
#include "app/uQ.h"
#include "app/uTextOr.h"
#include "documents/core/uDataModule_Print_Revision.h"
#include "drawings/core/uPowerSupplyReport.h"
#include "app/ui/uReportHeader.h"
#include "app/uDataModule_Project.h"
#include "platform/report/ppReport.h"
#include "documents/uForm_Product_Description.h"
#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "platform/sys/System.h"
#include "Comp/ui/ExRichEdit.h"
#include "Comp/ui/AA_StdControls.h"
#include "controls/ui/uForm_Switch.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "platform/report/ui/ppViewer.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Lokring_Menu.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/uDrawingObject.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "selection_ui/uForm_Selection_Choose_OU.h"
#include "selection_ui/uSelectionPages.h"
#include "tests/road/DialogGuard.h"
#include "tests/road/GridEntryTable.h"
#include "tests/road/TypedEntryTable.h"
#include "app/ui/uApplication.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/road/ProgramWindows.h"
#include "app/ui/uForm_Ancestor_Popup.h"
#include "tests/road/PageLayout.h"
#include "tests/road/PageTexts.h"
#include "tests/support/PageTimers.h"
#include "tests/road/RoadFixture.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"
#include "tests/drawings_ui/PipingView.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ProgramFolders.h"
#include "app/pages/uForm_Open_Project.h"
#include "app/pages/uForm_Dialogs.h"
#include "app/pages/uForm_Welcome.h"
#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "tests/support/Waits.h"
#include "app/uDataModule_Reference.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uDocuments.h"

namespace {

// A language the road walks in, when the desktop speaks it: its code and identifier as the
// welcome page's list gives them.
struct TRoadLanguage {
  const char* Code;
  quint32 Id;
  QLocale::Language Locale;
};
const TRoadLanguage kRoadLanguages[] = {{"FR", 1036, QLocale::French}, {"DE", 1031, QLocale::German}};

// The desktop's language among those the road walks in; none: English.
const TRoadLanguage* DesktopLanguage() {
  for (const TRoadLanguage& l : kRoadLanguages)
    if (QLocale::system().language() == l.Locale) return &l;
  return nullptr;
}

class Road : public qvtest::RoadFixture {
 protected:
  // A left click in the middle of a widget; check boxes and radio buttons on their mark.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not shown";
    const bool mark = w->inherits("QAbstractButton") && !w->inherits("TAA_ButtonEx");
    QTest::mouseClick(w, Qt::LeftButton, {}, mark ? QPoint(8, w->height() / 2) : w->rect().center());
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // Replaces the field's text, as the user selects it and types over it.
  static void type(QWidget* edit, const QString& text) {
    ASSERT_TRUE(edit);
    click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // Opens a lookup list and takes its first entry, as the user does with the keyboard.
  static void choose(QWidget* lookup) {
    click(lookup);
    QTest::keyClick(lookup, Qt::Key_Down);
    EXPECT_TRUE(qvtest::PageTimersFired());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : lookup, Qt::Key_Return);
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // NEXT, as the user presses it; then the step's entry messages have their turn.
  void next() {
    click(Form_Draw->AA_Button_Next);
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // The project taken from the list of the open-project page, as the user takes it: a click on
  // its row, then NEXT, which opens it on its project page.
  void takeProjectFromList() {
    arrivedAt(Form_Open_Project, "open-project");
    TAA_DBGrid* projects = Form_Open_Project->AA_DBGrid_Search;
    EXPECT_TRUE(QTest::qWaitFor([projects] { return gridRows(projects) >= 0; }, qvtest::kWaitCeilingMs)) << "the list is not filled";
    ASSERT_EQ(gridRows(projects), 1);
    qvtest::ClickGridCell(projects, projects->Columns()[0]->FieldName(), 1);
    EXPECT_TRUE(qvtest::PageTimersFired());
    next();
    arrivedAt(Form_Project, "project-again");
  }
  // What the user sees of the step: its title in the main window's header, NEXT shown.
  void arrivedAt(TForm_Main* page, const char* step) {
    ++stepNumber;
    SCOPED_TRACE(step);
    dialogs.Step = QString::fromLatin1(step);
    // A dialog closed on the way gives the activation back to the main window, as a window manager does.
    if (QApplication::activeWindow() != Form_Draw) {
      EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
    }
    ASSERT_EQ(Form_Draw->CurrentPage.data(), page)
        << "at " << (Form_Draw->CurrentPage ? Form_Draw->CurrentPage->metaObject()->className() : "no page")
        << "; messages: " << answerer.Texts.join(" | ").toStdString();
    // The title in the header band, or beside the step number; a skin of the first four styles
    // draws no title.
    const QString title = page->DisplayCaption;
    EXPECT_FALSE(title.isEmpty());
    const QLabel* header = Form_Draw->Label_Header_Title;
    const QLabel* stepLabel = Form_Draw->Label_TitleStep;
    EXPECT_TRUE(page->SkinStyle <= 4 || (header->isVisible() && header->text() == title) ||
                (stepLabel->isVisible() && stepLabel->text().contains(title, Qt::CaseInsensitive)))
        << "title \"" << title.toStdString() << "\" not shown (header \"" << header->text().toStdString() << "\" "
        << header->isVisible() << ", step \"" << stepLabel->text().toStdString() << "\" " << stepLabel->isVisible() << ")";
    // A progress window belongs to a run going on; none is left over a page that has arrived.
    if (qstrcmp(step, "product-description") != 0) {
      for (const QProgressDialog* progress : Form_Draw->findChildren<QProgressDialog*>())
        EXPECT_FALSE(progress->isVisible()) << "a progress window stays: " << progress->labelText().toStdString(); }
    shot(Form_Draw, step);
    checkLayout(page, step);
  }
  // The layout check on the page as the road fills it (its grids with the project's rows).
  static void checkLayout(TForm_Main* page, const char* step) {
    for (const QString& fault : qvtest::PageLayoutFaults(page)) ADD_FAILURE() << step << ": " << fault.toStdString();
  }
  // With QV_ROAD_SHOTS set, a screenshot of the window, numbered with the step.
  void shot(QWidget* window, const char* name) const {
    if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty()) {
      // A window just shown is on the screen once it is exposed and painted; grabbed before, the
      // screen shows what lies under it.
      if (window->isVisible()) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, qvtest::kWaitCeilingMs)) << name << ": the window is not shown";
        window->repaint();
      }
      QApplication::processEvents();
      QScreen* screen = window->screen();
      const QPixmap shot = screen ? screen->grabWindow(window->winId()) : QPixmap();
      (shot.isNull() ? window->grab() : shot)
          .save(QStringLiteral("%1/road-%2-%3.png").arg(shots).arg(stepNumber, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(name)));
    }
  }
  // A click on the line's cell, the text typed over it and Enter, as a user does.
  static void typeIntoCell(TAA_DBGrid* grid, int recNo, const char* field, const QString& text) {
    qvtest::UserClick(grid->viewport(), qvtest::GridCellPoint(grid, QString::fromLatin1(field), recNo));
    EXPECT_TRUE(qvtest::PageTimersFired());
    qvtest::UserType(grid, text);
    qvtest::UserWindowKey(grid, Qt::Key_Return);
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // Waits, as a user waits, until the grid takes input again (it refuses it while a change is
  // being applied).
  static void waitForGrid(TAA_DBGrid* grid) {
    EXPECT_TRUE(QTest::qWaitFor([grid] { return !grid->IsInputLocked(); }, qvtest::kWaitCeilingMs)) << "the grid stays locked";
  }
  // A click on the line's cell, its list opened (the click opens it) and the first entry taken
  // by keys.
  static void chooseInCell(TAA_DBGrid* grid, int recNo, const char* field, Qt::Key key = Qt::Key_Down) {
    waitForGrid(grid);
    qvtest::ClickGridCell(grid, QString::fromLatin1(field), recNo);
    EXPECT_TRUE(qvtest::PageTimersFired());
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
    ASSERT_TRUE(editor && editor->isVisible()) << field;
    EXPECT_EQ(grid->CurrentColumn()->FieldName(), field);
    if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible()) << field;
    if (editor->LookupList() && editor->LookupList()->isVisible()) {
      EXPECT_TRUE(qvtest::PageTimersFired());
      if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty())
        editor->LookupList()->grab().save(QStringLiteral("%1/list-%2.png").arg(shots, QString::fromLatin1(field)));
      for (const QString& fault : qvtest::LookupListFaults(editor->LookupList(), QString::fromLatin1(field)))
        ADD_FAILURE() << fault.toStdString();
    }
    QTest::keyClick(editor, key);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // What the grid shows in the field's column on each line it shows, by the line's IS_ID.
  static QMap<int, QString> shownColumn(TAA_DBGrid* grid, const char* field) {
    QMap<int, QString> shown;
    TGridDataLink* link = grid->DataLink();
    TDataSet* data = grid->GetDataSource()->DataSet();
    const int active = link->ActiveRecord();
    for (int row = 0; row < link->RecordCount(); ++row) {
      link->SetActiveRecord(row);
      shown[data->FieldByName("IS_ID")->AsInteger()] = data->FieldByName(QString::fromLatin1(field))->DisplayText();
    }
    link->SetActiveRecord(active);
    return shown;
  }
  // The faults of a list of the CAD export dialog as it shows: scrolled away from its first
  // column, or a reference or quantity (or their titles) not whole in view; one line a column.
  static QStringList cadListFaults(TAA_DBGrid* grid) {
    QStringList faults;
    const QString name = grid->objectName();
    if (grid->LeftColumn() != grid->IndicatorOffset() || grid->horizontalScrollBar()->value() != 0)
      faults << name + QStringLiteral(": opens scrolled to the right of its first column");
    const QRect view = grid->viewport()->rect();
    TGridDataLink* link = grid->DataLink();
    const int active = link->ActiveRecord();
    for (int column = 0; column < 2 && column < grid->Columns().Count(); ++column) {
      TColumn* c = grid->Columns()[column];
      const QString where = QStringLiteral("%1 column %2").arg(name).arg(column + 1);
      if (!c->GetVisible() || c->Width() <= 0) {
        faults << where + QStringLiteral(": not shown");
        continue;
      }
      QStringList cut;
      const QRect title = grid->GetCellBounds(grid->IndicatorOffset() + column, 0);
      const QFontMetrics titleFont(c->Title().Font().resolve(grid->viewport()->font()), grid->viewport());
      if (!view.contains(title) || CellTextShown(titleFont, title.adjusted(1, 1, -1, -1), c->Title().Caption(), 1, 0, true, 0, 0) !=
                                       c->Title().Caption())
        cut << QStringLiteral("its title \"%1\"").arg(c->Title().Caption());
      const QFontMetrics font(c->Font(), grid->viewport());
      const int rows = link->RecordCount();
      for (int row = 0; row < rows; ++row) {
        link->SetActiveRecord(row);
        const QString text = c->GetField() ? c->GetField()->DisplayText() : QString();
        const QRect cell = grid->GetCellBounds(grid->IndicatorOffset() + column, grid->TitleOffset() + row);
        if (!view.contains(cell) || CellTextShown(font, cell, text, 2, 0, true, 0, 0) != text) cut << QStringLiteral("\"%1\"").arg(text);
      }
      if (!cut.isEmpty())
        faults << QStringLiteral("%1: %2 of its %3 rows and title not whole in view: %4%5")
                      .arg(where)
                      .arg(cut.size())
                      .arg(rows)
                      .arg(cut.mid(0, 4).join(QStringLiteral(", ")), cut.size() > 4 ? QStringLiteral(", ...") : QString());
    }
    link->SetActiveRecord(active);
    return faults;
  }
  // The title of the grouping's check list model, as the catalogue gives it in the language.
  static QString templateTitle() {
    const QString code = DataModule_Selection->IBQ_Groups->FieldByName("GR_OU_CODE")->AsString();
    TMemTable* units = DataModule_Reference->kbmMemTable_Outdoor_Unit;
    if (!units->Locate("OU_CODE", code)) return {};
    QByteArray model = CommissionTemplate(units->FieldByName("TC_CODE")->AsString(), DocumentLanguageCode(), CommissionDocuments().first());
    QBuffer file(&model);
    QuaZip zip(&file);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("content.xml"))) return {};
    QuaZipFile content(&zip);
    if (!content.open(QIODevice::ReadOnly)) return {};
    // Its first paragraph.
    QXmlStreamReader xml(content.readAll());
    QString title;
    int depth = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && (xml.name() == u"p" || xml.name() == u"h")) ++depth;
      else if (xml.isEndElement() && (xml.name() == u"p" || xml.name() == u"h") && --depth == 0 && !title.trimmed().isEmpty()) break;
      else if (xml.isCharacters() && depth > 0) title += xml.text();
    }
    return title.trimmed();
  }
  // The heading of the road's product description as the catalogue gives it in the language.
  static QString descriptionHeading() {
    TQ_Reference q;
    q.SQL().SetText(QStringLiteral("SELECT BC_CONTENT FROM BLOCK_CONTENT WHERE BL_CODE = 'DESC_VRF' AND TL_LANGUAGE_CODE = :L"));
    q.ParamByName(QStringLiteral("L")).SetAsString(DocumentLanguageCode());
    q.Open();
    QTextDocument content;
    content.setHtml(q.IsEmpty() ? QString() : q.Fields()[0]->AsString());
    return content.toPlainText().trimmed().section(u'\n', 0, 0).trimmed();
  }
  // What a writer would not leave in a description: a unit after a value that is no number
  // ("does not exist m"), a space before a full stop or comma, a line of nothing but punctuation.
  // The text as the page shows it, or as the book prints it (print: its lines may break anywhere,
  // so only what no break makes).
  static QStringList descriptionFaults(const QString& text, bool printed = false) {
    static const QString units = QStringLiteral("(?:dB\\(A\\)|m³/h|m²|m³|mm|cm|m|kg|kWh|kW|W|V|A|Hz|dB|kPa|Pa|bar|°C|K|HP|l|%)");
    QStringList faults;
    for (const char* key : {"_Field_Value_Not_Exist", "_Field_Value_Not_Needed"}) {
      const QString word = TextOr(key, "");
      if (word.isEmpty()) continue;
      const QRegularExpression unitAfterWord(QRegularExpression::escape(word) + QStringLiteral("\\s+") + units +
                                             QStringLiteral("(?=$|[\\s.,;:!?)\\]])"),
                                             QRegularExpression::UseUnicodePropertiesOption);
      for (auto m = unitAfterWord.globalMatch(text); m.hasNext();)
        faults << QStringLiteral("a unit after a word: \"%1\"").arg(m.next().captured());
    }
    static const QRegularExpression lone(QStringLiteral("^\\s*[.,;:]+\\s*$"), QRegularExpression::MultilineOption);
    for (auto m = lone.globalMatch(text); m.hasNext();) faults << QStringLiteral("a line of only \"%1\"").arg(m.next().captured().trimmed());
    if (!printed) {
      static const QRegularExpression spaceBefore(QStringLiteral("\\S[ \\t]+[.,](?=\\s|$)"));
      for (auto m = spaceBefore.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        faults << QStringLiteral("a space before a full stop or comma: \"%1\"").arg(text.mid(std::max<qsizetype>(0, found.capturedStart() - 30), 32));
      }
    }
    return faults;
  }
  static bool nextLeadsOn() { return Form_Draw->AA_Button_Next->isVisible() && Form_Draw->AA_Button_Next->isEnabled(); }
  template <class T = QWidget>
  static T* control(const char* name) {
    return Form_Draw->findChild<T*>(QString::fromLatin1(name));
  }
  // The rows the grid shows, from its data set.
  static int gridRows(TAA_CustomDBGrid* grid) {
    TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->DataSet() : nullptr;
    return data && data->Active() ? data->RecordCount() : -1;
  }
  // A click on a menu's entry, the menu opened by the control before.
  static void clickMenuEntry(QMenu* menu, const QString& entry) {
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, qvtest::kWaitCeilingMs)) << entry.toStdString() << ": the menu is not shown";
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == entry) action = a;
    ASSERT_TRUE(action) << entry.toStdString() << " is not in the menu";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // A click on the grid's row that holds the code in the field.
  static void clickRowOf(TAA_DBGrid* grid, const char* field, const QString& code) {
    TDataSet* data = grid->GetDataSource()->DataSet();
    QStringList codes;
    for (data->First(); !data->Eof(); data->Next()) codes << data->FieldByName(QString::fromLatin1(field))->AsString().trimmed();
    const int row = codes.indexOf(code);
    ASSERT_GE(row, 0) << code.toStdString() << " is not offered: " << codes.join(',').toStdString();
    data->First();
    EXPECT_TRUE(qvtest::PageTimersFired());
    qvtest::ClickGridCell(grid, grid->Columns()[grid->Columns().Count() - 1]->FieldName(), row + 1);
    EXPECT_TRUE(qvtest::PageTimersFired());
  }
  // Clicks the button and answers the file dialog it opens as the user does: the path pasted over
  // the proposed name, then Enter (again while the name's completion list takes it). The
  // dialog's title; empty when none was shown. The keys go to the dialog's name field, not to
  // the application's focus, which stays in the main window until the window manager activates
  // the dialog (a busy machine): Enter there would leave the dialog open.
  QString answerFileDialog(QWidget* button, const QString& path, const char* shotName) {
    QString title;
    QTimer answer;
    answer.setInterval(50);
    int ticks = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // The path goes in at once, as pasted: typed key by key, the dialog reads each folder of it as
      // it comes and, once its list is loaded (a busy machine: half-way), selects what the name
      // so far matches and clears the name.
      const auto type = [&] {
        name->setFocus();
        name->selectAll();
        name->insert(path);
      };
      if (title.isEmpty()) {
        title = dialog->windowTitle();
        EXPECT_TRUE(name) << "the file dialog \"" << title.toStdString() << "\" has no name field";
        if (!name) return;
        shot(dialog, shotName);
        type();
      } else if (name && ++ticks % 40 == 0) {
        // Not taken: the user gives the name again.
        type();
      }
      // The name field's completion list may have opened over it as the path went in: the
      // field leaves Enter to the list then, so the user closes the list first.
      if (name && name->completer() && name->completer()->popup() && name->completer()->popup()->isVisible()) {
        QTest::keyClick(name->completer()->popup(), Qt::Key_Escape);
        return;
      }
      QTest::keyClick(name ? static_cast<QWidget*>(name) : dialog, Qt::Key_Return);
    });
    answer.start();
    click(button);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty() && !qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                    10000));
    answer.stop();
    return title;
  }
  // A text of the program as the user reads it in the language in use: in English the text
  // itself, as the road has always checked it; in another language the program's own
  // translation of it.
  static QString said(const char* key, const char* english) {
    return i18n::LangManager().LanguageID() == i18n::DefaultLanguageID ? QString::fromUtf8(english) : TextOr(key, english);
  }
  // The road language's own file, read once: its texts whatever language is in use.
  struct TLanguageFile {
    QHash<QString, QString> Constants;
    QHash<QString, QHash<QString, QString>> Properties;
  };
  const TLanguageFile& languageFile() {
    if (!languageFileRead_ && language) {
      languageFileRead_ = true;
      for (const i18n::TLanguageInfo& info : i18n::LangManager().Languages()) {
        i18n::TLanguageInfo read;
        if (info.ID == language->Id) i18n::ReadLangFile(info.FileName, &read, &languageFile_.Constants, &languageFile_.Properties);
      }
    }
    return languageFile_;
  }
  // A page's designed text ("Control.Property" of its section) as the road language's file gives it.
  QString fileText(const char* section, const char* entry) {
    return languageFile().Properties.value(QString::fromLatin1(section).toLower()).value(QString::fromLatin1(entry).toLower());
  }
  // A named text as the road language's file gives it.
  QString fileConstant(const char* key) { return languageFile().Constants.value(QString::fromLatin1(key).toLower()); }
  // Where the program stands between the steps.
  TAA_DBGrid* indoorGrid() const { return Form_Selection->AA_DBGrid_IU_Selection; }
  static TMemTable* indoorLines() { return DataModule_Selection->MemT_Selection; }

 public:
  // The road, one step a function, in the order a user walks it.
  void FirstRun() {
    // The manager reads its languages from beside the program, as when the program starts.
    {
      qvtest::ProgramFolders program(manager);
      manager->LoadLanguages();
    }
    ASSERT_TRUE(StartApplication({}));
    // What the program opens for the user is noted, never shown in a real viewer.
    sys::SetShellOpener([this](const QString& path) {
      opened << path;
      return true;
    });
    EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
    // The firm and its user.
    arrivedAt(Form_First_Run, "first-run");
    // No language is chosen yet: the first page speaks the desktop's.
    if (language) {
      EXPECT_EQ(i18n::LangManager().LanguageID(), language->Id) << "the first page is not in the desktop's language";
      const std::pair<QLabel*, const char*> texts[] = {{Form_First_Run->Label_Heading, "Label_Heading.Caption"},
                                                       {Form_First_Run->Label_Company, "Label_Company.Caption"}};
      for (const auto& [label, entry] : texts) {
        const QString expected = fileText("TForm_First_Run", entry);
        EXPECT_FALSE(expected.isEmpty()) << entry << " is not in the language file";
        EXPECT_EQ(label->text().toStdString(), expected.toStdString()) << entry;
      }
    }
    type(control("AA_DBEdit_Company"), "Cool Air");
    type(control("AA_DBEdit_Address"), "1 Main Street");
    type(control("AA_DBEdit_Postal_Code"), "75001");
    type(control("AA_DBEdit_City"), "Paris");
    choose(control("AA_DBLookupComboBox_Country"));
    type(control("AA_DBEdit_Name"), "Martin");
    choose(control("AA_DBLookupComboBox_TypeOfUser"));
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  void NewProject() {
    arrivedAt(Form_Welcome, "welcome");
    if (language) chooseLanguage();
    click(Form_Welcome->AA_Button_New_Project);
    arrivedAt(Form_Project, "project");
    type(Form_Project->AA_DBEdit_Project_Name, "Tower A");
    EXPECT_EQ(Form_Project->AA_DBEdit_Project_Name->text(), "Tower A");
    next();
  }
  // The road's language, chosen as the user chooses it on the welcome page: its row in the
  // language dialog, OK, and Yes to the question; the reference data are translated with it.
  void chooseLanguage() {
    qvtest::ProgramFolders program(manager);
    const QString code = QString::fromLatin1(language->Code);
    bool dialogSeen = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<TForm_Language*>(QApplication::activeModalWidget());
      if (!dialog || dialogSeen) return;
      dialogSeen = true;
      answer.stop();
      shot(dialog, "language");
      for (const QString& fault : qvtest::WindowLayoutFaults(dialog, QStringLiteral("TForm_Language")))
        ADD_FAILURE() << fault.toStdString();
      clickRowOf(dialog->AA_DBGrid_IU_Selection, "TL_LANGUAGE_CODE", code);
      EXPECT_TRUE(dialog->AA_CheckBox_Translate_Data->isChecked()) << "the reference data are translated too";
      // Only the click: waiting here for the pages' timers would free the closed dialog under its
      // own event loop, which then reports it cancelled.
      QTest::mouseClick(dialog->AA_Button_OK, Qt::LeftButton);
    });
    answer.start();
    answerer.Texts.clear();
    answerer.Default = [](TMessageForm& d) { d.done(d.Button(mrYes) ? mrYes : mrOk); };
    const auto answers = qScopeGuard([this] { answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk); });
    click(Form_Welcome->AA_Button_Choose_Language);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !QApplication::activeModalWidget(); }, 60000));
    answer.stop();
    ASSERT_TRUE(dialogSeen) << "the language dialog was not shown";
    EXPECT_EQ(answerer.Texts.size(), 1) << answerer.Texts.join(" | ").toStdString();
    EXPECT_EQ(manager->LanguageCode, code);
    EXPECT_EQ(i18n::LangManager().LanguageID(), language->Id);
    answerer.Texts.clear();
    arrivedAt(Form_Welcome, "welcome-in-language");
    EXPECT_EQ(Form_Welcome->AA_Button_New_Project->Caption().toStdString(),
              fileText("TForm_Welcome", "AA_Button_New_Project.Caption").toStdString());
  }
  // By load, one product line, and the three correction factors: clicked on this first visit,
  // they are kept.
  void SelectionType() {
    arrivedAt(Form_Selection_Type, "selection-type");
    EXPECT_EQ(Form_Draw->Label_Top_Left->text(), projectCaption()) << "the project caption";
    TForm_Selection_Type* page = Form_Selection_Type;
    click(page->AA_CheckBox_TessalySelection);
    click(page->AA_RadioButton_By_Load);
    EXPECT_TRUE(page->AA_RadioButton_By_Load->isChecked());
    EXPECT_TRUE(page->AA_CheckBox_TessalySelection->isChecked());
    for (TAA_DBCheckBox* box : factorSwitches()) {
      ASSERT_FALSE(box->isChecked()) << box->objectName().toStdString() << " is on before the click";
      click(box);
      EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString() << " did not take the click";
    }
    arrivedAt(Form_Selection_Type, "selection-type-chosen");
    next();
    TQ_User stored;
    stored.SQL().SetText(QStringLiteral("SELECT SE_USE_TEMPERATURE_CF, SE_USE_LENGTH_CF, SE_USE_DEFROSTING_CF FROM SELECTION"));
    stored.Open();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(stored.Fields()[i]->AsString().toStdString(), "1") << stored.Fields()[i]->FieldName().toStdString() << " is not kept";
  }
  static std::vector<TAA_DBCheckBox*> factorSwitches() {
    TForm_Selection_Type* page = Form_Selection_Type;
    return {page->AA_CheckBox_Temperature, page->AA_CheckBox_LengthAndHeight, page->AA_CheckBox_Defrosting};
  }
  // The grouping's first drawing, as the program names it.
  static QString drawingName() { return said("_cDrawing", "DRAWING") + QStringLiteral(" 1"); }
  // "TOWER A - REVISION 1" in the language in use.
  static QString projectCaption() { return (QStringLiteral("Tower A - ") + said("_Text_Revision", "Revision") + QStringLiteral(" 1")).toUpper(); }
  // Three rooms of two units, their loads typed in watts, type and range chosen by keys.
  void IndoorUnits() {
    arrivedAt(Form_Selection, "indoor-units");
    TAA_DBGrid* grid = indoorGrid();
    TMemTable* lines = indoorLines();
    EXPECT_EQ(gridRows(grid), 1) << "a new selection starts with one room";
    for (int room = 0; room < 3; ++room) {
      if (room > 0) {  // Ctrl+N adds a room
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(qvtest::PageTimersFired());
      }
      typeIntoCell(grid, lines->RecNo(), "RO_NUMBER_OF_IU", "2");
    }
    EXPECT_EQ(gridRows(grid), 6) << answerer.Texts.join(" | ").toStdString();
    for (int recNo = 1; recNo <= 6; ++recNo) {
      typeIntoCell(grid, recNo, "IS_TOTAL_COOLING_LOAD", "3000");
      typeIntoCell(grid, recNo, "IS_HEAT_LOAD", "3500");
    }
    // The rooms' names as the grid shows them: each room named on its first line.
    QStringList rooms;
    int loaded = 0;
    for (lines->First(); !lines->Eof(); lines->Next()) {
      if (!lines->FieldByName("Not_First_Room")->AsBoolean()) rooms << lines->FieldByName("RO_SHORT_NAME")->DisplayText();
      if (lines->FieldByName("IS_TOTAL_COOLING_LOAD")->AsFloat() == 3.0 && lines->FieldByName("IS_HEAT_LOAD")->AsFloat() == 3.5)
        ++loaded;
    }
    const QString room = said("_Text_Room", "Room");
    EXPECT_EQ(rooms, (QStringList{room + " 01", room + " 02", room + " 03"}));
    EXPECT_EQ(loaded, 6);
    arrivedAt(Form_Selection, "indoor-units-loads");
    // The project's name and revision in the caption.
    EXPECT_EQ(Form_Draw->Label_Top_Left->text(), projectCaption());
    for (int recNo = 1; recNo <= 6; ++recNo) {
      SCOPED_TRACE(recNo);
      chooseInCell(grid, recNo, "lkup_Picture");
      EXPECT_FALSE(lines->FieldByName("IS_IU_TYPE")->AsString().isEmpty());
      chooseInCell(grid, recNo, "lkup_Range_Load");
      EXPECT_FALSE(lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString().isEmpty());
    }
    arrivedAt(Form_Selection, "indoor-units-chosen");
    // Another type on the last line, and its range: every other line shows its own range still.
    lines->Last();
    const int lastLine = lines->FieldByName("IS_ID")->AsInteger();
    const QString firstType = lines->FieldByName("IS_IU_TYPE")->AsString(), firstRange = lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString();
    lines->First();
    const QMap<int, QString> ranges = shownColumn(grid, "lkup_Range_Load");
    EXPECT_EQ(ranges.size(), 6);
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) EXPECT_FALSE(it.value().isEmpty()) << "line " << it.key() << " shows no range";
    chooseInCell(grid, 6, "lkup_Picture");
    EXPECT_NE(lines->FieldByName("IS_IU_TYPE")->AsString(), firstType) << "the list offers one type";
    chooseInCell(grid, 6, "lkup_Range_Load");
    const auto rangesShown = [&](const char* when) {
      grid->viewport()->repaint();
      const QMap<int, QString> shown = shownColumn(grid, "lkup_Range_Load");
      for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        if (it.key() == lastLine) {
          EXPECT_FALSE(shown.value(it.key()).isEmpty()) << "the edited line shows no range " << when;
        } else {
          EXPECT_EQ(shown.value(it.key()).toStdString(), it.value().toStdString()) << "line " << it.key() << " " << when;
        }
      }
    };
    rangesShown("after another type's edit");
    // The edited line's range list open again, offering its type's ranges only.
    waitForGrid(grid);
    qvtest::ClickGridCell(grid, "lkup_Range_Load", 6);
    EXPECT_TRUE(qvtest::PageTimersFired());
    if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor()); editor && editor->isVisible()) {
      if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
      EXPECT_TRUE(editor->ListVisible());
      rangesShown("while another type's range list is open");
      if (editor->ListVisible()) QTest::keyClick(editor, Qt::Key_Escape);
    } else {
      ADD_FAILURE() << "the range's editor is not shown";
    }
    grid->HideEditor();
    arrivedAt(Form_Selection, "indoor-units-other-type");
    // The first line's range in its editor, from its start (its line has the lowest IS_ID).
    waitForGrid(grid);
    qvtest::ClickGridCell(grid, "lkup_Range_Load", 1);
    EXPECT_TRUE(qvtest::PageTimersFired());
    if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor()); editor && editor->isVisible()) {
      EXPECT_EQ(editor->text().toStdString(), ranges.first().toStdString());
      editor->repaint();
      EXPECT_EQ(editor->cursorPositionAt(QPoint(3, editor->height() / 2)), 0)
          << "the range's text starts left of its editor's edge: \"" << editor->text().toStdString() << "\"";
      if (editor->ListVisible()) QTest::keyClick(editor, Qt::Key_Escape);
    } else {
      ADD_FAILURE() << "the range's editor is not shown";
    }
    grid->HideEditor();
    // The last line back to the type and range of the others.
    chooseInCell(grid, 6, "lkup_Picture", Qt::Key_Up);
    if (lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString() != firstRange) chooseInCell(grid, 6, "lkup_Range_Load", Qt::Key_Up);
    EXPECT_EQ(lines->FieldByName("IS_IU_TYPE")->AsString().toStdString(), firstType.toStdString());
    EXPECT_EQ(lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString().toStdString(), firstRange.toStdString());
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // All six units in one group, by the GROUP BY menu.
  void Grouping() {
    arrivedAt(Form_Selection_Groups, "groupings");
    TAA_DBGrid* grid = Form_Selection_Groups->AA_DBGrid_IU_Groups;
    EXPECT_EQ(gridRows(grid), 6);
    click(Form_Selection_Groups->JvSpeedButton_Group);
    clickMenuEntry(Form_Selection_Groups->PopupMenu_Group_Selector, said("_Mnu_Group_All", "GROUP ALL"));
    TDataSet* data = grid->GetDataSource()->DataSet();
    QSet<int> groups;
    for (data->First(); !data->Eof(); data->Next()) groups << data->FieldByName("GR_ID")->AsInteger();
    EXPECT_EQ(groups.size(), 1) << answerer.Texts.join(" | ").toStdString();
    EXPECT_FALSE(groups.contains(0));
    // Its name, as the program gave it: the book and the check list print it.
    grouping = DataModule_Selection->IBQ_Groups->FieldByName("GR_SHORT_NAME")->AsString();
    EXPECT_FALSE(grouping.isEmpty());
    arrivedAt(Form_Selection_Groups, "groupings-grouped");
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The group's correction factors: the three chosen on the type page are on, and the piping's
  // longest run and height are typed, 40 m and 8 m.
  void CorrectionFactors() {
    arrivedAt(Form_Selection_Correction_Factors, "correction-factors");
    TForm_Selection_Correction_Factors* page = Form_Selection_Correction_Factors;
    EXPECT_EQ(gridRows(page->AA_DBGrid_Grouping), 1);
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{page->AA_CheckBox_Temperature, page->AA_CheckBox_Length_And_Height,
                                                                        page->AA_CheckBox_Defrosting})
      EXPECT_TRUE(box->isVisible() && box->isChecked()) << box->objectName().toStdString();
    type(page->JvSpinEdit_Piping_Max_Length, "40");
    type(page->JvSpinEdit_Piping_Max_Height, "8");
    QTest::keyClick(page->JvSpinEdit_Piping_Max_Height, Qt::Key_Tab);
    EXPECT_TRUE(qvtest::PageTimersFired());
    TDataSet* group = DataModule_Selection->IBQ_Groups;
    EXPECT_EQ(group->FieldByName("GR_PIPING_MAX_LENGTH")->AsFloat(), 40.0);
    EXPECT_EQ(group->FieldByName("GR_PIPING_MAX_HEIGHT")->AsFloat(), 8.0);
    arrivedAt(Form_Selection_Correction_Factors, "correction-factors-typed");
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The group's outdoor unit, calculated; its six units listed with the unit chosen for each.
  void OutdoorUnit() {
    arrivedAt(Form_Selection_Outdoor_Unit, "outdoor-unit");
    EXPECT_EQ(gridRows(Form_Selection_Outdoor_Unit->AA_DBGrid_Selection_Calculation_IU), 6);
    TMemTable* lines = indoorLines();
    for (lines->First(); !lines->Eof(); lines->Next())
      EXPECT_FALSE(lines->FieldByName("IS_IU_CODE")->AsString().isEmpty()) << "a line without its unit";
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // A wired controller for every room, chosen in its list.
  void DefaultControls() {
    arrivedAt(Form_Selection_Regulation, "default-controls");
    EXPECT_FALSE(Form_Draw->AA_Button_Next->isEnabled()) << "NEXT waits for a choice";
    const auto& block = Form_Selection_Regulation->Blocks[TForm_Selection_Regulation::Controllers];
    click(block.Yes);
    EXPECT_TRUE(block.Grid->isEnabled());
    clickRowOf(block.Grid, block.CodeField, "KBR-8");
    EXPECT_EQ(block.Chosen(), "KBR-8");
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The controls of each line, as the defaults gave them: one controller a room.
  void Controls() {
    arrivedAt(Form_Selection_Regulation_2, "controls");
    EXPECT_EQ(gridRows(Form_Selection_Regulation_2->AA_DBGrid_Regulation), 6);
    QStringList controllers;
    TMemTable* lines = indoorLines();
    for (lines->First(); !lines->Eof(); lines->Next()) controllers << lines->FieldByName("IS_RC_CODE")->AsString();
    EXPECT_EQ(controllers.count("KBR-8"), 3) << controllers.join(',').toStdString();
    // The detail button shows only with a message to open; none came on this road.
    EXPECT_TRUE(MessageManager()->LastMessage.isEmpty()) << MessageManager()->LastMessage.toStdString();
    EXPECT_FALSE(Form_Selection_Regulation_2->AA_ButtonEx_Detail->isVisible()) << "it would open an empty window";
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The drawing section's first page: the grouping with its first drawing, made on the first visit.
  void PipingMenu() {
    arrivedAt(Form_Piping_Drawing_Menu, "piping-menu");
    EXPECT_EQ(gridRows(Form_Piping_Drawing_Menu->AA_DBGrid_Grouping), 1);
    EXPECT_EQ(gridRows(Form_Piping_Drawing_Menu->AA_DBGrid_Drawing_Revision_Number), 1);
    EXPECT_EQ(Form_Piping_Drawing_Menu->DBEdit_Drawing_Name->text(), drawingName());
  }
  // Solder-free connections chosen for the drawing lead to their options page: the connector
  // with its picture, the flare and unit choices, the note and the site as pictures. The user
  // looks, goes back with PREVIOUS and keeps the brazed multikits, and the drawing stays brazed.
  void PressFitting() {
    TForm_Piping_Drawing_Menu* menu = Form_Piping_Drawing_Menu;
    ASSERT_TRUE(menu->RadioButton_Multikit->isChecked());
    click(menu->RadioButton_Lokring);
    EXPECT_TRUE(menu->RadioButton_Lokring->isChecked());
    EXPECT_TRUE(nextLeadsOn());
    next();
    arrivedAt(Form_Lokring_Menu, "press-fitting");
    TForm_Lokring_Menu* page = Form_Lokring_Menu;
    EXPECT_GE(page->ComboBox_Connector->count(), 1);
    EXPECT_FALSE(page->ComboBox_Connector->itemIcon(0).isNull()) << "the connector's picture";
    for (const QLabel* picture : {page->ImageLokringNote, page->ImageLokringSite}) {
      EXPECT_TRUE(picture->isVisible()) << picture->objectName().toStdString();
      EXPECT_FALSE(picture->pixmap().isNull()) << picture->objectName().toStdString();
    }
    EXPECT_FALSE(page->Label_Lokring_Advantage->text().trimmed().isEmpty());
    EXPECT_TRUE(page->RadioButton_Metric->isChecked() != page->RadioButton_Imperial->isChecked());
    EXPECT_TRUE(nextLeadsOn());
    click(Form_Draw->AA_Button_Previous);
    EXPECT_TRUE(qvtest::PageTimersFired());
    arrivedAt(Form_Piping_Drawing_Menu, "piping-menu-back");
    EXPECT_TRUE(menu->RadioButton_Lokring->isChecked()) << "the choice is kept while the user looks";
    // The picture under a choice selects it too.
    for (const QLabel* picture : {menu->Image_Multikit, menu->Image_Lokring, menu->Image_Vulkan})
      EXPECT_FALSE(picture->pixmap().isNull()) << picture->objectName().toStdString();
    click(menu->Image_Multikit);
    EXPECT_TRUE(menu->RadioButton_Multikit->isChecked());
    EXPECT_EQ(Datamodule_Drawing->IBQ_Drawing->FieldByName("DR_USE_LOKRING")->AsInteger(), 0);
  }
  // "Export to CAD File" opens the CAD export dialog on the grouping's products; SAVE TO FILE
  // copies their shipped blocks, from the CAD folder the program finds beside its own, into the
  // grouping's export folder with the list of codes and quantities, which is opened for the user
  // and whose folder is told; CLOSE comes back to the menu.
  void CadExport() {
    qvtest::ProgramFolders program(manager);
    const QString outdoor = DataModule_Selection->IBQ_Groups->FieldByName("GR_OU_CODE")->AsString();
    ASSERT_FALSE(outdoor.isEmpty());
    opened.clear();
    answerer.Texts.clear();
    bool dialogSeen = false, outdoorListed = false;
    TCadExportResult result;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TForm_CAD_Export*>(QApplication::activeModalWidget());
      if (!dialog || dialogSeen) return;
      dialogSeen = true;
      answer.stop();
      shot(dialog, "cad-export");
      // CLOSE and SAVE TO FILE side by side at the bottom; the progress shows only while exporting.
      EXPECT_TRUE(dialog->AA_Button_OK->isVisible() && dialog->AA_Button_Save_To_File->isVisible());
      EXPECT_FALSE(dialog->AA_Button_OK->geometry().intersects(dialog->AA_Button_Save_To_File->geometry()));
      EXPECT_GT(dialog->AA_Button_OK->y(), dialog->AA_DBGrid_OU->geometry().bottom());
      for (QWidget* w : {static_cast<QWidget*>(dialog->ProgressBar_Export), static_cast<QWidget*>(dialog->Label_Export),
                         static_cast<QWidget*>(dialog->AA_Button_Cancel)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
      // Each list at its first column, its references and quantities whole, once the dialog
      // has put the focus in its lists.
      EXPECT_TRUE(qvtest::TimersFired({&dialog->Timer_SetFocus}));
      for (TAA_DBGrid* list : {dialog->AA_DBGrid_OU, dialog->AA_DBGrid_IU, dialog->AA_DBGrid_CH, dialog->AA_DBGrid_DK})
        for (const QString& fault : cadListFaults(list)) ADD_FAILURE() << fault.toStdString();
      outdoorListed = dialog->kbmMemTable_OU->Locate("FI_CODE", outdoor);
      TMemTable* units = dialog->kbmMemTable_IU;
      int indoor = 0;
      for (units->First(); !units->Eof(); units->Next()) indoor += units->FieldByName("FI_QUANTITY")->AsInteger();
      EXPECT_EQ(indoor, 6) << "the grouping's six units";
      // The message that says where the files are stands over the dialog, which stays over the
      // main window meanwhile.
      const auto answer = UiServices().OnMessageDialogShown;
      UiServices().OnMessageDialogShown = [&](TMessageForm& message) {
        EXPECT_EQ(message.parentWidget(), dialog);
        answer(message);
      };
      click(dialog->AA_Button_Save_To_File);
      UiServices().OnMessageDialogShown = answer;
      result = dialog->LastResult;
      click(dialog->AA_Button_OK);
    });
    answer.start();
    click(Form_Piping_Drawing_Menu->AA_ButtonEx_Export_CAD);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !QApplication::activeModalWidget(); }, 30000));
    answer.stop();
    ASSERT_TRUE(dialogSeen) << "the CAD export dialog was not shown";
    EXPECT_EQ(result.Status, TCadExportResult::TStatus::Done) << answerer.Texts.join(" | ").toStdString();
    const QString folder = GetGroupFolder(nullptr, nullptr, nullptr, CadExportTitle());
    // Every product found its block; the only message says where the files are.
    EXPECT_EQ(answerer.Texts, QStringList{said("_Msg_CAD_Written", "The CAD blocks and their list are saved in:") + u'\n' + folder});
    EXPECT_TRUE(result.MissingFiles.isEmpty()) << result.MissingFiles.join(" | ").toStdString();
    EXPECT_EQ(result.ListFile,
              folder + GetRevisionFolderName() + u'_' + said("_Text_Export_CAD", "CAD Export").replace(u' ', u'_') + QStringLiteral(".txt"));
    QFile list(result.ListFile);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << result.ListFile.toStdString();
    const QStringList lines = QString::fromUtf8(list.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The outdoor unit first, when the dialog offers it (in French the KVL2 outdoor units are
    // not offered).
    if (outdoorListed) {
      EXPECT_EQ(lines.value(0).toStdString(), (outdoor + QStringLiteral(";1;")).toStdString()) << lines.join('|').toStdString();
    }
    int indoor = 0;
    for (const QString& line : lines.mid(outdoorListed ? 1 : 0)) indoor += line.section(u';', 1, 1).toInt();
    EXPECT_EQ(indoor, 6) << lines.join('|').toStdString();
    // Each listed product's block lies beside the list, a DXF file.
    for (const QString& line : lines) {
      const QString code = line.section(u';', 0, 0);
      const QStringList blocks = QDir(folder).entryList({CadTargetBaseName(code) + QStringLiteral(".*")}, QDir::Files);
      ASSERT_EQ(blocks.size(), 1) << code.toStdString();
      QFile block(folder + blocks[0]);
      ASSERT_TRUE(block.open(QIODevice::ReadOnly));
      EXPECT_TRUE(block.readAll().contains("EOF")) << blocks[0].toStdString();
    }
    EXPECT_EQ(opened.value(opened.size() - 1), result.ListFile) << opened.join(" | ").toStdString();
    opened.clear();
    arrivedAt(Form_Piping_Drawing_Menu, "piping-menu-cad-exported");
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // Until no calculation of the drawing runs or is due (what typed lengths started has ended).
  static bool DrawingAtRest(TForm_Piping_Drawing* page) {
    const TDrawingDocument& doc = page->Drawing->Document();
    return QTest::qWaitFor(
        [&] { return !doc.Busy() && !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive(); },
        qvtest::kWaitCeilingMs);
  }
  // The new drawing laid out from the grouping; the outdoor unit dragged one free column right.
  // On a desktop, where the window manager moves the keyboard between the main window and the
  // popups: the recommendations popup closed with its cross, a label given up with Escape,
  // figures typed field after field with Tab as the page's tip says while the drawing is
  // calculated after each, the popup closed again, one more figure. Each lands in its field, and
  // the program lives on when the popup hands the keyboard back.
  void typeLengthsAsOnADesktop(TForm_Piping_Drawing* page) {
    const auto keys = [](const QString& text) {
      for (QChar c : text) {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_TRUE(window) << "no window has the keyboard";
        QTest::keyClick(window, c.toLatin1());
      }
    };
    const auto key = [](Qt::Key k) {
      QWindow* window = QGuiApplication::focusWindow();
      ASSERT_TRUE(window) << "no window has the keyboard";
      QTest::keyClick(window, k);
    };
    const auto clickAt = [](QWidget* widget, QPoint at) {
      QWidget* window = widget->window();
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(widget->mapToGlobal(at)));
    };
    const auto settle = [page] { EXPECT_TRUE(DrawingAtRest(page)) << "the drawing's calculation does not end"; };
    const auto closePopup = [&] {
      if (!Form_Piping_Recommendation) return;
      clickAt(Form_Piping_Recommendation->CaptionButton_Close, Form_Piping_Recommendation->CaptionButton_Close->rect().center());
      EXPECT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation.isNull(); }, qvtest::kWaitCeilingMs));
      settle();
    };
    struct Place {
      QVariant cell;
      int slot;
    };
    const auto labelAt = [page](const Place& p) -> TAA_Label* {
      TAA_CellObject* cell = page->AA_DrawingManager_Pipe->FindCellByData(p.cell);
      return cell ? cell->Label(p.slot) : nullptr;
    };
    std::vector<Place> places;
    for (TAA_Label* l : page->AA_DrawingManager_Pipe->TabOrder())
      for (int i = 0; i < l->Cell()->LabelSlots(); ++i)
        if (l->Cell()->Label(i) == l) places.push_back({l->Cell()->Data, i});
    ASSERT_GE(places.size(), 6u);
    settle();
    closePopup();
    clickAt(page->AA_Drawing_Pipe, labelAt(places[1])->Bounds().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(places[1])->EditorOpen(); }, qvtest::kWaitCeilingMs));
    key(Qt::Key_Escape);
    settle();
    clickAt(page->AA_Drawing_Pipe, labelAt(places[0])->Bounds().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(places[0])->EditorOpen(); }, qvtest::kWaitCeilingMs));
    const QStringList typed = {"12", "3", "5", "1", "4"};
    for (const QString& value : typed) {
      keys(value);
      key(Qt::Key_Tab);
    }
    key(Qt::Key_Escape);
    settle();
    for (int i = 0; i < typed.size(); ++i)
      EXPECT_EQ(labelAt(places[static_cast<std::size_t>(i)])->Value(), typed[i]) << "field " << i;
    closePopup();
    clickAt(page->AA_Drawing_Pipe, labelAt(places[5])->Bounds().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(places[5])->EditorOpen(); }, qvtest::kWaitCeilingMs));
    keys("7");
    key(Qt::Key_Tab);
    settle();
    closePopup();
    EXPECT_EQ(labelAt(places[5])->Value(), "7");
    key(Qt::Key_Escape);
    settle();
    // Through the X server, as the window manager sees it: the keyboard put in the zoom box, the
    // recommendations reopened with their button and closed with their cross (the popup is freed as
    // it closes, and the window takes the keyboard back), then one more figure. The program lives on.
    const auto press = [&](QWidget* widget, QPoint at) {
      // Not waited for: under i3 one of these clicks does not always reach the program (the
      // window manager may take it).
      ASSERT_TRUE(qvtest::XClickAt(widget->mapToGlobal(at)));
      QTest::qWait(300);
    };
    press(page->Edit_Zoom, page->Edit_Zoom->rect().center());
    press(page->AA_ButtonEx_Prop, page->AA_ButtonEx_Prop->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation && Form_Piping_Recommendation->isVisible(); },
                                qvtest::kWaitCeilingMs))
        << "the recommendations button shows them";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Piping_Recommendation));
    press(Form_Piping_Recommendation->CaptionButton_Close, Form_Piping_Recommendation->CaptionButton_Close->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation.isNull(); }, qvtest::kWaitCeilingMs));
    QTest::qWait(500);
    clickAt(page->AA_Drawing_Pipe, labelAt(places[2])->Bounds().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelAt(places[2])->EditorOpen(); }, qvtest::kWaitCeilingMs));
    keys("8");
    key(Qt::Key_Tab);
    qvtest::Flush();
    settle();
    closePopup();
    EXPECT_EQ(labelAt(places[2])->Value(), "8");
    key(Qt::Key_Escape);
    settle();
    // The recommendations closed with their cross, a click where the cross was (the window's
    // frame once the popup is gone), then a click on a length label: its editor opens, the
    // figure typed and Tab store it, and the view stays on the drawing.
    const auto drawingInView = [page] { return qvtest::PipingDrawingInView(page); };
    // The properties button shows the recommendations with the properties (a first press closes
    // properties left open).
    if (!Form_Piping_Recommendation && Form_Piping_Drawing_Properties) press(page->AA_ButtonEx_Prop, page->AA_ButtonEx_Prop->rect().center());
    if (!Form_Piping_Recommendation) press(page->AA_ButtonEx_Prop, page->AA_ButtonEx_Prop->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation && Form_Piping_Recommendation->isVisible(); },
                                qvtest::kWaitCeilingMs));
    // The others first, each held by a guard: a popup closed by its cross is freed, and so may be
    // another that goes with it.
    QList<QPointer<TForm_Ancestor_Popup>> others;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* popup = qobject_cast<TForm_Ancestor_Popup*>(top); popup && popup != Form_Piping_Recommendation.data() && popup->isVisible())
        others << popup;
    for (const QPointer<TForm_Ancestor_Popup>& popup : others)
      if (popup && popup->isVisible()) press(popup->CaptionButton_Close, popup->CaptionButton_Close->rect().center());
    QWidget* cross = Form_Piping_Recommendation->CaptionButton_Close;
    const QPoint crossAt = cross->mapToGlobal(cross->rect().center());
    press(cross, cross->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_Piping_Recommendation.isNull(); }, qvtest::kWaitCeilingMs));
    ASSERT_TRUE(qvtest::XClickAt(crossAt));
    QTest::qWait(300);
    ASSERT_TRUE(drawingInView());
    press(page->AA_Drawing_Pipe, labelAt(places[0])->Bounds().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelAt(places[0])->EditorOpen(); }, qvtest::kWaitCeilingMs))
        << "the click on \"" << labelAt(places[0])->Caption().toStdString() << "\" after the cross opened no editor";
    keys("7");
    key(Qt::Key_Tab);
    settle();
    closePopup();
    EXPECT_EQ(labelAt(places[0])->Value(), "7");
    EXPECT_TRUE(drawingInView()) << "Tab threw the view off the drawing";
    key(Qt::Key_Escape);
    settle();
    // Scrolled to an empty part of the sheet, "Drawing fit" shows the drawing again.
    for (QScrollBar* bar : {page->ScrollBox_Drawing->horizontalScrollBar(), page->ScrollBox_Drawing->verticalScrollBar()})
      bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    if (!drawingInView()) {
      page->DrawingFit->trigger();
      settle();
      EXPECT_TRUE(drawingInView()) << "\"Drawing fit\" left the view on an empty part of the sheet";
    }
  }
  void PipingDrawing() {
    arrivedAt(Form_Piping_Drawing, "piping-drawing");
    TForm_Piping_Drawing* page = Form_Piping_Drawing;
    ASSERT_TRUE(page->Drawing);
    // A new drawing's first visit says how lengths are entered.
    EXPECT_TRUE(answerer.Texts.join('|').contains(said("_MsgInfo_PipingDrawing", "Click on length and height labels")))
        << answerer.Texts.join('|').toStdString();
    TAA_Drawing* sheet = page->AA_Drawing_Pipe;
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(page->Drawing->Document().Items()->RecordCount() > 6, true) << "the units, the outdoor unit and their pipes";
    if (QGuiApplication::platformName() == QLatin1String("xcb")) typeLengthsAsOnADesktop(page);
    // A unit's name lines under its picture stand clear of it.
    for (TAA_CellObject* c : sheet->Cells()) {
      const QRect picture = c->PictureArea().translated(c->Bounds().topLeft());
      if (c->ZoomedPicture().isNull() || c->ActiveGlyph()) continue;
      for (int i : {0, 1})
        if (const TAA_Label* label = c->Label(i); label && label->Visible && !label->Caption().isEmpty() &&
                                                  label->Top() > picture.top()) {
          EXPECT_GT(label->Top(), picture.bottom()) << "\"" << label->Caption().toStdString() << "\" covers its unit's picture"; }
    }
    TAA_CellObject* outdoor = nullptr;
    for (TAA_CellObject* c : sheet->Cells())
      if (!outdoor || c->GridY() < outdoor->GridY()) outdoor = c;
    ASSERT_TRUE(outdoor);
    const QVariant key = outdoor->Data;
    const int x = outdoor->GridX(), y = outdoor->GridY();
    int freeX = x + 1;
    const auto taken = [&](int cx) {
      for (TAA_CellObject* c : sheet->Cells())
        if (c->GridX() == cx && c->GridY() == y) return true;
      return false;
    };
    while (taken(freeX)) ++freeX;
    // A drawing refuses moves while it is calculated: the hand waits, as a user does, until the
    // last lengths typed have been calculated.
    ASSERT_TRUE(DrawingAtRest(page)) << "the drawing's calculation does not end";
    const QPoint start = outdoor->Bounds().center();
    const QPoint end = start + QPoint(int((freeX - x) * sheet->GridXSize * page->CellZoom()), 0);
    QTest::mousePress(sheet, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(sheet, start + (end - start) * i / 4);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, end);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          TAA_CellObject* at = page->AA_DrawingManager_Pipe->FindCellByData(key);
          return at && at->GridX() == freeX;
        },
        qvtest::kWaitCeilingMs));
    TAA_CellObject* moved = page->AA_DrawingManager_Pipe->FindCellByData(key);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GridX(), freeX);
    arrivedAt(Form_Piping_Drawing, "piping-drawing-moved");
    // The print setup's print shows the preview, called in the desktop's language.
    click(page->AA_ButtonEx_Print_Drawing);
    ASSERT_TRUE(Form_PrintSetup);
    click(Form_PrintSetup->AA_ButtonEx_Print);
    TppReport* drawingReport = DrawingReportOf(page->Drawing)->ppReport_Drawing;
    QWidget* preview = drawingReport->PreviewForm();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->windowTitle().endsWith(" - " + said("_Piping_Type_Drawing_Title", "PIPING DRAWING") + " - " +
                                                drawingName()))
        << preview->windowTitle().toStdString();
    shot(preview, "piping-print-preview");
    drawingReport->ClosePreview();
    click(page->AA_ButtonEx_Print_Drawing);  // closes the setup
    // In millimetres the sizes read with the desktop's decimal separator, never the other one.
    ASSERT_TRUE(page->RadioButton_inch->isChecked());
    click(page->RadioButton_mm);
    const auto sizeTexts = [sheet] {
      QStringList texts;
      for (TAA_CellObject* c : sheet->Cells())
        for (int i : {4, 5, 6})
          if (const TAA_Label* label = c->Label(i); label && label->Visible && !label->Value().isEmpty()) texts << label->Value();
      return texts;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sizeTexts().isEmpty() && !sizeTexts().join(' ').contains('"'); },
                                qvtest::kWaitCeilingMs))
        << sizeTexts().join(" | ").toStdString();
    const QString point = QLocale().decimalPoint(), other = point == "." ? "," : ".";
    bool decimals = false;
    for (const QString& size : sizeTexts()) {
      EXPECT_FALSE(size.contains(other)) << size.toStdString();
      decimals = decimals || size.contains(point);
    }
    EXPECT_TRUE(decimals) << "no size with decimals: " << sizeTexts().join(" | ").toStdString();
    shot(Form_Draw, "piping-drawing-mm");
    click(page->RadioButton_inch);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeTexts().join(' ').contains('"'); }, qvtest::kWaitCeilingMs));
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The control-system drawing, built from the grouping: its units and their controllers.
  void ControlSystem() {
    arrivedAt(Form_Electrical_Drawing_2, "control-system");
    // Nothing of the drawing page stays over this one.
    for (QWidget* w : Form_Piping_Drawing->FormControls()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2;
    ASSERT_TRUE(page->Document());
    EXPECT_GT(page->Document()->Document().Items()->RecordCount(), 6) << "six units, the outdoor unit and controllers";
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The power supply of the units, as a report the user pages through.
  void PowerSupply() {
    arrivedAt(Form_Electrical_Drawing_1, "power-supply");
    EXPECT_GT(Form_Electrical_Drawing_1->ppViewer_Main->PageCount(), 0);
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The descriptions of the grouping's product line: one document a row, the first one shown.
  void ProductDescription() {
    arrivedAt(Form_Product_Description, "product-description");
    TForm_Product_Description* page = Form_Product_Description;
    // The documents are built once the page is painted, the first one shown as it comes.
    const auto shownText = [page] { return page->ShownDocument ? page->ShownDocument->toPlainText().trimmed() : QString(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownText().isEmpty(); }, 20000))
        << "no document shown; messages: " << answerer.Texts.join(" | ").toStdString();
    EXPECT_TRUE(page->ShownDocument && page->ShownDocument->isVisible());
    EXPECT_FALSE(page->Label_No_Document->isVisible());
    EXPECT_EQ(gridRows(page->AA_DBGrid_Product_Description), page->DocumentControls.size());
    // The description the catalogue gives in the language, its values joined to its words.
    EXPECT_TRUE(shownText().startsWith(descriptionHeading())) << shownText().left(200).toStdString();
    for (const auto& document : page->DocumentControls)
      if (document.Control)
        for (const QString& fault : descriptionFaults(document.Control->toPlainText())) ADD_FAILURE() << fault.toStdString();
    arrivedAt(Form_Product_Description, "product-description-shown");
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The equipment list, printed to a PDF file as the print dialog offers.
  void EquipmentList() {
    arrivedAt(Form_Quotation, "equipment-list");
    TForm_Quotation* page = Form_Quotation;
    EXPECT_GT(page->ppViewer_Quantitative->PageCount(), 0);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("equipment-list.pdf");
    // The print dialog: "print to file" as a PDF, then Print.
    bool dialogSeen = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialogSeen = true;
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(pdf);
      // As chosen in the dialog (its own accept would read the choice back from its widgets).
      dialog->done(QDialog::Accepted);
    });
    answer.start();
    click(page->AA_ButtonEx_Print_Equipment_List);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pdf).size() > 0; }, qvtest::kWaitCeilingMs));
    answer.stop();
    EXPECT_TRUE(dialogSeen) << "the print dialog was not shown";
    const QString text = pdftools::Text(pdf);
    EXPECT_TRUE(text.contains("VRO 8KVL2")) << text.toStdString();
    EXPECT_EQ(text.count("QJX-1.5"), 1) << "one line for the six cassettes: " << text.toStdString();
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The grouping with its piping drawing and the drawing's refrigerant charge; the documents to
  // export and import offered.
  void Commission() {
    arrivedAt(Form_Commission, "commission");
    TForm_Commission* page = Form_Commission;
    EXPECT_TRUE(Form_Draw->AA_Button_Commission->Down()) << "its section is the one shown as current";
    EXPECT_EQ(gridRows(page->AA_DBGrid_Grouping), 1);
    EXPECT_EQ(gridRows(page->AA_DBGrid_Drawing_Revision_Number), 1);
    EXPECT_EQ(page->DBEdit_Drawing_Name->text(), drawingName());
    EXPECT_TRUE(page->Panel_Refrigerant->isVisible());
    EXPECT_FALSE(page->DBEdit_Total->text().isEmpty());
    for (QWidget* w : {page->AA_ButtonEx_CheckList_Export, page->AA_ButtonEx_CommissionReport_Export})
      EXPECT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();

    // The check list exported into a folder of the user's, as the save dialog is answered: the
    // catalogue's template merged with the project, opened for the user in the word processor.
    const QString exports = home.filePath(QStringLiteral("Exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    const QString checkList = exports + QStringLiteral("/tower-check-list.odt");
    opened.clear();
    EXPECT_EQ(answerFileDialog(page->AA_ButtonEx_CheckList_Export, checkList, "commission-export"),
              said("_Export_Checklist_Dialog_Title", "Export Checklist File As"));
    ASSERT_TRUE(QFileInfo(checkList).size() > 0) << "not exported; messages: " << answerer.Texts.join(" | ").toStdString();
    EXPECT_TRUE(opened.contains(checkList)) << opened.join(" | ").toStdString();
    arrivedAt(Form_Commission, "commission-exported");
    // Its text, as the word processor prints it.
    QString error;
    ASSERT_TRUE(ConvertDocumentsToPdf({checkList}, exports, &error)) << error.toStdString();
    const QString text = pdftools::Text(exports + QStringLiteral("/tower-check-list.pdf")).simplified();
    checkListModelTitle = templateTitle();
    EXPECT_FALSE(checkListModelTitle.isEmpty()) << "no check list model in the catalogue";
    for (const QString& expected : {checkListModelTitle, QStringLiteral("Cool Air"), QStringLiteral("TOWER A"), grouping,
                                    said("_Text_Revision", "Revision") + QStringLiteral(" 1")})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " not in the check list:\n" << text.toStdString();

    // Filled in, it comes back: the import's open dialog stores it in the grouping.
    answerer.Texts.clear();
    EXPECT_EQ(answerFileDialog(page->AA_ButtonEx_CheckList_Import, checkList, "commission-import"),
              said("_Import_Checklist_Dialog_Title", "Import Checklist File From"));
    EXPECT_EQ(answerer.Texts, QStringList{said("_MsgInfo_Import_CheckList_Ok", "Check List imported successfully.")});
    EXPECT_FALSE(DataModule_Selection->IBQ_Groups->FieldByName("GR_CHECKLIST")->AsBytes().isEmpty());
    opened.clear();
    EXPECT_TRUE(nextLeadsOn());
    next();
  }
  // The switches of each unit, as a report.
  void Switches() {
    arrivedAt(Form_Switch, "switches");
    EXPECT_GT(Form_Switch->ppViewer_Switch->PageCount(), 0);
  }
  // A multi-split grouping joins the revision as the selection stores a calculated one (its
  // outdoor unit and two indoor units of one combination); the project is taken again from the
  // list, the grouping chosen on the drawing section's first page, and its split-system piping,
  // control-system and power-supply pages each lead on with NEXT. The book prints them.
  void MultiSplitDrawings() {
    multiGrouping = QStringLiteral("Tower A multi");
    Exec(QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
                        "VALUES (900, '%1', 'RVO-40VUQ2', 900, 1)").arg(multiGrouping));
    Exec(QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) "
                        "SELECT 900, MAX(SE_ID), 'Room M', 2 FROM SELECTION"));
    for (int line : {901, 902})
      Exec(QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                          "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE, IS_COMBINATION_GROUP) "
                          "VALUES (%1, 900, 900, 'VUM1', 'RAI-20VUM1ZB1', 'MULTI', 2, 1, 1)").arg(line));
    click(Form_Draw->AA_Button_Project);
    arrivedAt(Form_Open_Project, "open-project-multi");
    TAA_DBGrid* projects = Form_Open_Project->AA_DBGrid_Search;
    ASSERT_EQ(gridRows(projects), 1);
    qvtest::ClickGridCell(projects, projects->Columns()[0]->FieldName(), 1);
    EXPECT_TRUE(qvtest::PageTimersFired());
    next();
    arrivedAt(Form_Project, "project-multi");
    click(Form_Draw->AA_Button_Piping_Drawing);
    arrivedAt(Form_Piping_Drawing_Menu, "piping-menu-multi");
    clickRowOf(Form_Piping_Drawing_Menu->AA_DBGrid_Grouping, "GR_SHORT_NAME", multiGrouping);
    EXPECT_EQ(DataModule_Selection->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 900);
    EXPECT_EQ(gridRows(Form_Piping_Drawing_Menu->AA_DBGrid_Drawing_Revision_Number), 1) << "its first drawing, made now";
    EXPECT_TRUE(nextLeadsOn());
    next();
    arrivedAt(Form_Piping_Drawing, "split-system-piping");
    TForm_Piping_Drawing* piping = Form_Piping_Drawing;
    EXPECT_TRUE(piping->Drawing->Document().Bit8) << "a split system's drawing";
    EXPECT_TRUE(piping->ScrollBox_Drawing_Multi->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !piping->Drawing->Document().Busy(); }, 20000));
    const QStringList before = answerer.Texts;
    next();
    const QString refused = said("_MsgErr1009", "Junction refused. The maximum number of junction is reached.");
    for (const QString& text : answerer.Texts.mid(before.size())) EXPECT_FALSE(text.contains(refused)) << text.toStdString();
    arrivedAt(Form_Electrical_Drawing_2, "split-system-control");
    EXPECT_GE(Form_Electrical_Drawing_2->Document()->Document().Items()->RecordCount(), 3) << "the outdoor unit and two units";
    next();
    arrivedAt(Form_Electrical_Drawing_1, "split-system-power");
    EXPECT_GT(Form_Electrical_Drawing_1->ppViewer_Main->PageCount(), 0);
    next();
    arrivedAt(Form_Product_Description, "split-system-description");
  }
  // Back on the project page by its section button, PRINT opens the revision book dialog; the
  // book made there (not handed to the printer manager) lands in the revision's folder as one
  // PDF and is opened for the user.
  void RevisionBook() {
    // The product documents come from the folder the program finds beside its own.
    qvtest::ProgramFolders program(manager);
    click(Form_Draw->AA_Button_Project);
    // The section opens on the projects; the project is taken again from the list.
    takeProjectFromList();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Form_Project->AA_DBEdit_Project_Name->text(), "Tower A");
    QString book;
    bool dialogSeen = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TForm_Print_Revision*>(QApplication::activeModalWidget());
      if (!dialog || dialogSeen) return;
      dialogSeen = true;
      answer.stop();
      shot(dialog, "revision-book");
      EXPECT_TRUE(dialog->AA_RadioButton_Project->isChecked());
      EXPECT_TRUE(dialog->AA_CheckBox_Export->isChecked()) << "the printer manager by default";
      // Every document, the appendix with the stored check list too.
      click(dialog->AA_RadioButton_Commission);
      click(dialog->Button_Select_All);
      EXPECT_TRUE(dialog->AA_CheckBox_Appendix->isChecked() && dialog->AA_CheckBox_Check_List->isChecked());
      shot(dialog, "revision-book-all");
      click(dialog->AA_CheckBox_Export);
      EXPECT_FALSE(dialog->AA_CheckBox_Export->isChecked());
      click(dialog->AA_Button_OK);
      book = dialog->LastBook;
      EXPECT_TRUE(dialog->Book.Failures.isEmpty()) << dialog->Book.Failures.join('\n').toStdString();
      EXPECT_TRUE(dialog->isVisible() && dialog->isEnabled()) << "PRINT leaves the dialog open";
      click(dialog->AA_Button_Cancel);
    });
    answer.start();
    click(Form_Project->AA_ButtonEx_Print_Revision);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !QApplication::activeModalWidget(); }, 60000));
    answer.stop();
    ASSERT_TRUE(dialogSeen) << "the revision book dialog was not shown";
    ASSERT_FALSE(book.isEmpty()) << "no book; messages: " << answerer.Texts.join(" | ").toStdString();
    EXPECT_EQ(book, GetRevisionFolder() + GetRevisionFolderName() + ".pdf");
    EXPECT_TRUE(book.startsWith(home.filePath("Documents/Quarvelon/WorkingDir/"))) << book.toStdString();
    EXPECT_EQ(opened, QStringList({QFileInfo(book).absolutePath(), book}))
        << "the book's folder and the book are opened for the user, and nothing else";
    // Where it is, told in the program's message whether a viewer showed it or not.
    EXPECT_TRUE(answerer.Texts.contains(said("_Msg_Book_Written", "The revision book is saved as:") + u'\n' + book))
        << answerer.Texts.join(" | ").toStdString();
    if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty())
      QFile::copy(book, shots + "/road-revision-book.pdf");
    // The cover, the contents (each title with the page its document starts on), a drawing page
    // and the equipment list, every page accounted for.
    const int pages = pdftools::Info(book, "Pages").toInt();
    const QString cover = pdftools::Text(book, 1, 1), contents = pdftools::Text(book, 2, 2);
    EXPECT_TRUE(cover.contains("TOWER A")) << cover.toStdString();
    EXPECT_TRUE(cover.contains("COOL AIR")) << cover.toStdString();
    EXPECT_TRUE(contents.contains(said("_Text_Contents", "CONTENTS"))) << contents.toStdString();
    // Each title (the grouping's as the user named it) with the page its document starts on.
    const QString piping = said("_Piping_Type_Drawing_Title", "PIPING DRAWING");
    const QString equipment = said("_Equipment_List_Title", "Equipment List");
    const QString description = said("_Product_Description_Title", "Product Description");
    QMap<QString, int> starts;
    for (const QString& title : {grouping, said("_Text_Selection", "SELECTION"), piping,
                                 said("_Regulation_Drawing_Type_Title", "CONTROL SYSTEM"),
                                 said("_Power_Supply_Drawing_Type_Title", "POWER SUPPLY"), equipment, description}) {
      const QRegularExpression row("^\\s*" + QRegularExpression::escape(title) + "\\s+(\\d+)\\s*$",
                                   QRegularExpression::MultilineOption);
      const QRegularExpressionMatch m = row.match(contents);
      EXPECT_TRUE(m.hasMatch()) << title.toStdString() << " not in the contents:\n" << contents.toStdString();
      if (m.hasMatch()) starts[title] = m.captured(1).toInt() + 2;  // after the cover and the contents
    }
    const QString drawing = pdftools::Text(book, starts.value(piping, 1), starts.value(piping, 1));
    // The drawing's header: the document, its grouping and drawing, the page as the contents say
    // in the book's language.
    for (const QString& part : {piping, grouping, drawingName(), pageNumber(starts.value(piping) - 2)})
      EXPECT_TRUE(drawing.contains(part)) << part.toStdString() << " not on the drawing's page:\n" << drawing.toStdString();
    const QString list = pdftools::Text(book, starts.value(equipment, 1), pages);
    EXPECT_TRUE(list.contains(said("_Report_Equipment_List", "EQUIPMENT LIST"))) << list.toStdString();
    EXPECT_TRUE(list.contains("VRO 8KVL2")) << list.toStdString();
    // The catalogue's description in the language, its values joined to its words.
    int descriptionEnd = pages;
    for (auto it = starts.cbegin(); it != starts.cend(); ++it)
      if (it.value() > starts.value(description) && it.value() - 1 < descriptionEnd) descriptionEnd = it.value() - 1;
    const QString described = pdftools::Text(book, starts.value(description, 1), descriptionEnd);
    EXPECT_TRUE(described.simplified().contains(descriptionHeading())) << described.toStdString();
    for (const QString& fault : descriptionFaults(described, true)) ADD_FAILURE() << "printed: " << fault.toStdString();
    // The stored check list at the end of the appendix, after its title page.
    const QString checkListTitle = said("_Text_Check_List", "CHECK LIST") + u' ' + grouping;
    const QRegularExpression listRow("^\\s*" + QRegularExpression::escape(checkListTitle) + "\\s+(\\d+)\\s*$",
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch listStart = listRow.match(contents);
    EXPECT_TRUE(listStart.hasMatch()) << "the check list is not in the contents:\n" << contents.toStdString();
    if (listStart.hasMatch()) {
      const int first = listStart.captured(1).toInt() + 2;
      EXPECT_TRUE(pdftools::Text(book, first, first).contains(checkListTitle));
      const QString stored = pdftools::Text(book, first + 1, pages).simplified();
      EXPECT_TRUE(stored.contains(checkListModelTitle) && stored.contains("TOWER A")) << stored.toStdString();
      starts["CHECK LIST"] = first;
    }
    int last = 0;
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) last = std::max(last, it.value());
    EXPECT_LE(last, pages);
    // The multi-split grouping's drawings under its own title, its piping drawing printed.
    if (!multiGrouping.isEmpty()) {
      const QString own = contents.mid(std::max<qsizetype>(0, contents.indexOf(multiGrouping)));
      EXPECT_TRUE(contents.contains(multiGrouping)) << contents.toStdString();
      for (const QString& title : {said("_Regulation_Drawing_Type_Title", "CONTROL SYSTEM"),
                                   said("_Power_Supply_Drawing_Type_Title", "POWER SUPPLY"), piping}) {
        const QRegularExpression row("^\\s*" + QRegularExpression::escape(title) + "\\s+(\\d+)\\s*$",
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = row.match(own);
        EXPECT_TRUE(m.hasMatch()) << title.toStdString() << " not under " << multiGrouping.toStdString() << ":\n" << own.toStdString();
        if (!m.hasMatch() || title != piping) continue;
        const int page = m.captured(1).toInt() + 2;
        const QString printed = pdftools::Text(book, page, std::min(page, pages));
        EXPECT_TRUE(printed.contains(piping) && printed.contains(multiGrouping)) << printed.toStdString();
      }
    }
    // In the road's language: every page laid out whole, and the book speaking it.
    if (language) {
      checkEveryStepPage(language->Code);
      checkBookInLanguage(book);
    }
  }
  // "Page n" as the book prints it in the language in use: a text of the language file.
  QString pageNumber(int page) {
    QString text = language ? fileConstant("_Report_Page_No") : QStringLiteral("Page %1");
    EXPECT_TRUE(text.contains(QStringLiteral("%1"))) << "the page number is no text of the language file";
    return text.replace(QStringLiteral("%1"), QString::number(page));
  }
  // On the English road, the same book in French and in German, the language chosen as on the
  // welcome page once the project is made (the catalogue's texts with it) and the project taken
  // again: no English text that the language translates is left in it. (The French and German
  // roads walk in their language from the start: their books are checked so as they print.)
  void BookInEachLanguage() {
    if (language) return;
    qvtest::ProgramFolders program(manager);
    const struct {
      const char* code;
      int id;
    } languages[] = {{"FR", 1036}, {"DE", 1031}};
    // English again afterwards, whatever happens on the way.
    const auto english = qScopeGuard([] {
      if (Form_Welcome) Form_Welcome->ChangeLanguage(QStringLiteral("EN"), int(i18n::DefaultLanguageID), true);
    });
    for (const auto& l : languages) {
      SCOPED_TRACE(l.code);
      Form_Welcome->ChangeLanguage(QString::fromLatin1(l.code), l.id, true);
      EXPECT_TRUE(qvtest::PageTimersFired());
      // The project list, as the welcome page's OPEN PROJECT opens it.
      Form_Welcome->OpenProjectClick();
      EXPECT_TRUE(qvtest::PageTimersFired());
      takeProjectFromList();
      if (HasFatalFailure()) return;
      checkEveryStepPage(l.code);
      if (Form_Draw->CurrentPage != Form_Project.data()) {
        ASSERT_TRUE(Form_Draw->SwitchToPage(Form_Project, false));
      }
      QString book;
      bool dialogSeen = false;
      QTimer answer;
      answer.setInterval(50);
      QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TForm_Print_Revision*>(QApplication::activeModalWidget());
        if (!dialog || dialogSeen) return;
        dialogSeen = true;
        answer.stop();
        click(dialog->AA_RadioButton_Commission);
        click(dialog->Button_Select_All);
        shot(dialog, (QByteArray("revision-book-") + l.code).constData());
        for (const QString& fault : qvtest::WindowLayoutFaults(dialog, QStringLiteral("TForm_Print_Revision")))
          ADD_FAILURE() << fault.toStdString();
        click(dialog->AA_CheckBox_Export);
        click(dialog->AA_Button_OK);
        book = dialog->LastBook;
        click(dialog->AA_Button_Cancel);
      });
      answer.start();
      click(Form_Project->AA_ButtonEx_Print_Revision);
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !QApplication::activeModalWidget(); }, 60000));
      answer.stop();
      ASSERT_FALSE(book.isEmpty()) << "no book; messages: " << answerer.Texts.join(" | ").toStdString();
      if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty())
        QFile::copy(book, shots + QStringLiteral("/road-revision-book-%1.pdf").arg(QString::fromLatin1(l.code)));
      checkBookInLanguage(book);
    }
  }
  // Every step's page with the road's project in the language in use, laid out whole; the
  // screenshots named with the language's code.
  void checkEveryStepPage(const QByteArray& code) {
    for (TStep* step : Manager->Sections->AllSteps()) {
      auto* page = qobject_cast<TForm_Main*>(step->Page());
      if (!page || page == Form_Draw->CurrentPage) continue;
      const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
      if (!Form_Draw->SwitchToPage(page, false) || Form_Draw->CurrentPage != page) continue;
      EXPECT_TRUE(qvtest::PageTimersFired());
      shot(Form_Draw, (code + '-' + name.toLatin1()).constData());
      checkLayout(page, (code + ' ' + name.toLatin1()).constData());
    }
  }
  // The book's own pages in the language in use: no English text that the language translates
  // is left in them; and each grouping's selection sheet and power supply printed alone, their
  // texts whole.
  void checkBookInLanguage(const QString& book) {
    // The appendix holds the user's stored documents as they were written.
    const QString contents = pdftools::Text(book, 2, 2);
    const QRegularExpression appendixRow("^\\s*" + QRegularExpression::escape(TextOr("_Text_Appendix", "APPENDIX")) + "\\s+(\\d+)\\s*$",
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch appendix = appendixRow.match(contents);
    EXPECT_TRUE(appendix.hasMatch()) << contents.toStdString();
    const int ownPages = appendix.hasMatch() ? appendix.captured(1).toInt() + 1 : pdftools::Info(book, "Pages").toInt();
    const QString text = pdftools::Run(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-l"), QString::number(ownPages), book, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    // The selection sheet and the power-supply page of each grouping, printed alone: their
    // texts whole in the language.
    const int revision = DataModule_Project->CurrentRevisionId();
    QTemporaryDir printed;
    for (const TBookGrouping& g : TDataModule_Print_Revision::LoadGroupings(revision)) {
      QObject owner;
      TppReport* sheet = NewSelectionReport(&owner, QStringLiteral("SELECTION"), g, revision);
      TPowerSupplyReport supply;
      supply.Printing = true;
      supply.Load(g.DrawingId, g.Name);
      TranslateReportLabelsNow(supply.ppReport_Main, TPowerSupplyReport::LabelKeys());
      const std::pair<const char*, TppReport*> reports[] = {{"selection", sheet}, {"power-supply", supply.ppReport_Main}};
      for (const auto& [name, report] : reports) {
        SetReportOutput(report, ppDevice::PDF, printed.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf")));
        EXPECT_TRUE(report->Print()) << name << ": " << report->LastError().toStdString();
        for (const QString& fault : qvtest::PrintedTextFaults(report, g.Name + u'/' + QString::fromLatin1(name)))
          ADD_FAILURE() << fault.toStdString();
      }
    }
    // What the user named (rooms, groupings, drawings, the project) is printed as typed.
    QString ownTexts = text;
    for (const char* sql : {"SELECT RO_SHORT_NAME FROM ROOM", "SELECT GR_SHORT_NAME FROM GROUPS",
                            "SELECT DR_SHORT_NAME FROM DRAWING", "SELECT RE_SHORT_LABEL FROM REVISION",
                            "SELECT CO_LONG_NAME FROM COMPANY"}) {
      TQ_User names;
      names.SQL().SetText(QString::fromLatin1(sql));
      names.Open();
      for (names.First(); !names.Eof(); names.Next())
        if (const QString n = names.Fields()[0]->AsString().trimmed(); !n.isEmpty())
          ownTexts.replace(n, QStringLiteral(" | "), Qt::CaseInsensitive);
    }
    const QMap<QString, QStringList> translated = qvtest::TranslatedEnglishTexts();
    EXPECT_GT(translated.size(), 300) << "the texts the language translates are not found";
    for (const QString& fault : qvtest::UntranslatedPrintedTexts(ownTexts, translated)) ADD_FAILURE() << fault.toStdString();
  }
  // Every column a user types in, in the grids of every page and of the popups the pages show,
  // on the project the road made: each value typed in every way a user reaches a cell and
  // confirmed in every way, read back from its field (GridEntryTable.h). So are the grids that
  // have rows only where the project gives them: the CAD export dialog's quantities and the unit
  // data of a split system's drawing. The windows the pages open are counted with their grids
  // and columns.
  void EveryGridTakesWhatIsTyped() {
    if (Form_Draw->CurrentPage == Form_Welcome.data()) {
      Form_Welcome->OpenProjectClick();
      EXPECT_TRUE(qvtest::PageTimersFired());
    }
    qvtest::TGridEntryCounts counts;
    QStringList faults;
    int pages = 0, popups = 0;
    // A question is answered Yes: the value typed goes through. A count changed on an early step
    // may reset what the later steps hold: they come first.
    answerer.Default = qvtest::MessageDialogAnswerer::Close(mrYes);
    const auto answers = qScopeGuard([this] { answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk); });
    // The grids that have rows once opened where the project gives them rows: the unit data
    // (lengths and heights) shown with the split-system drawing's properties, and the CAD export
    // dialog's lists, whose SAVE TO FILE hands their quantities over. Both are opened from the
    // press-fitted menu, whose grouping list holds the project's groupings.
    const auto rowsWhereTheProjectGivesThem = [&] {
      clickRowOf(Form_Piping_Drawing_Menu->AA_DBGrid_Grouping, "GR_SHORT_NAME", multiGrouping);
      qvtest::ProgramFolders program(manager);
      bool dialogSeen = false;
      QTimer answer;
      answer.setInterval(50);
      QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TForm_CAD_Export*>(QApplication::activeModalWidget());
        if (!dialog || dialogSeen) return;
        dialogSeen = true;
        answer.stop();
        EXPECT_TRUE(qvtest::TimersFired({&dialog->Timer_SetFocus}));
        qvtest::TConfirmingButton save;
        save.Press = [dialog] { qvtest::UserClick(dialog->AA_Button_Save_To_File); };
        ++popups;
        faults << qvtest::GridEntryFaults(QStringLiteral("TForm_CAD_Export"), qvtest::GridsOf({dialog}), save, answerer, counts);
        click(dialog->AA_Button_OK);
      });
      answer.start();
      click(Form_Piping_Drawing_Menu->AA_ButtonEx_Export_CAD);
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !QApplication::activeModalWidget(); }, 60000));
      answer.stop();
      EXPECT_TRUE(dialogSeen) << "the CAD export dialog was not shown";
      next();
      if (Form_Draw->CurrentPage == Form_Piping_Drawing.data() && Form_Piping_Drawing->Drawing->Document().Bit8) {
        TForm_Piping_Drawing* piping = Form_Piping_Drawing;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !piping->Drawing->Document().Busy(); }, 20000));
        if (!Form_Electrical_Drawing_2_Properties) click(piping->AA_ButtonEx_Prop);
        if (!Form_Electrical_Drawing_2_Properties) click(piping->AA_ButtonEx_Prop);  // the first closed what was open
        EXPECT_TRUE(QTest::qWaitFor([] { return Form_Electrical_Drawing_2_Properties && Form_Electrical_Drawing_2_Properties->isVisible(); },
                                    qvtest::kWaitCeilingMs))
            << "the split system's properties show no unit data";
        if (Form_Electrical_Drawing_2_Properties) {
          ++popups;
          // A length or height typed starts the drawing's calculation, whose end refills the list.
          TDrawingDocument* document = &piping->Drawing->Document();
          const auto calculated = [document] { return !document->TimerThreadCalc->isActive() && !document->IsBusy(false); };
          faults << qvtest::GridEntryFaults(QStringLiteral("TForm_Piping_Drawing (split system)>TForm_Electrical_Drawing_2_Properties"),
                                            qvtest::GridsOf({Form_Electrical_Drawing_2_Properties.data()}), {}, answerer, counts,
                                            calculated);
          // Again without waiting, as a user types on: each entry comes while the calculation
          // of the one before is pending or running, and its end refills the list.
          if (Form_Electrical_Drawing_2_Properties)
            faults << qvtest::GridEntryFaults(
                QStringLiteral("TForm_Piping_Drawing (split system, typed on)>TForm_Electrical_Drawing_2_Properties"),
                qvtest::GridsOf({Form_Electrical_Drawing_2_Properties.data()}), {}, answerer, counts);
          EXPECT_TRUE(QTest::qWaitFor(calculated, qvtest::kWaitCeilingMs));
        }
        if (Form_Electrical_Drawing_2_Properties) click(piping->AA_ButtonEx_Prop);
      } else {
        ADD_FAILURE() << "the split system's drawing was not reached";
      }
      // The pages below on the road's own grouping again.
      Form_Draw->SwitchToPage(Form_Piping_Drawing_Menu, false);
      EXPECT_TRUE(qvtest::PageTimersFired());
      if (Form_Draw->CurrentPage == Form_Piping_Drawing_Menu.data())
        clickRowOf(Form_Piping_Drawing_Menu->AA_DBGrid_Grouping, "GR_SHORT_NAME", grouping);
    };
    QList<TForm_Main*> all = qvtest::AllPages();
    std::reverse(all.begin(), all.end());
    for (TForm_Main* page : std::as_const(all)) {
      const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
      if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
      EXPECT_TRUE(qvtest::PageTimersFired());
      if (Form_Draw->CurrentPage != page) continue;
      ++pages;
      if (QApplication::activeWindow() != Form_Draw) {
        (void)qvtest::ShowActive(Form_Draw, 2000);
      }
      // NEXT hands the page's values over; on the last page, PREVIOUS.
      qvtest::TConfirmingButton button;
      button.Press = [] {
        TAA_ButtonEx* b = nextLeadsOn() ? Form_Draw->AA_Button_Next : Form_Draw->AA_Button_Previous;
        qvtest::UserClick(b);
      };
      button.ComeBack = [page] {
        if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
        EXPECT_TRUE(qvtest::PageTimersFired());
      };
      faults << qvtest::GridEntryFaults(name, qvtest::GridsOf(page->FormControls()), button, answerer, counts);
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TForm_Ancestor_Popup*>(top); popup && popup->isVisible()) {
          ++popups;
          faults << qvtest::GridEntryFaults(name + u'>' + QString::fromLatin1(popup->metaObject()->className()),
                                            qvtest::GridsOf({popup}), {}, answerer, counts);
        }
      if (page == Form_Piping_Drawing_Menu.data()) rowsWhereTheProjectGivesThem();
    }
    // The popups and dialogs made as their pages make them: their grids and typed columns.
    int windows = 0, windowGrids = 0, windowColumns = 0;
    for (const auto& [window, make] : qvtest::ReachableWindows()) {
      const std::unique_ptr<QWidget> made(make());
      ++windows;
      for (TAA_DBGrid* grid : qvtest::GridsOf({made.get()})) {
        ++windowGrids;
        windowColumns += int(qvtest::TypedColumns(grid).size());
      }
    }
    for (const QString& fault : std::as_const(faults)) ADD_FAILURE() << fault.toStdString();
    EXPECT_GT(counts.Columns, 0) << "no column taking typing was found";
    std::cout << "[ GRIDS    ] " << pages << " pages and " << popups << " popups shown: " << counts.Grids << " grids with rows, "
              << counts.Columns << " columns typed in, " << counts.Entries << " entries, " << counts.Refusals << " refused; "
              << windows << " windows made alone: " << windowGrids << " grids, " << windowColumns << " columns taking typing; "
              << faults.size() << " faults" << std::endl;
  }
  // The grid table's loads undid the grouping's calculation and controls, as the indoor-unit step
  // does with a changed load: the user calculates it again from its correction factors (the
  // outdoor unit chooser taken as it offers itself), and gives its rooms their controllers again.
  void ProjectFinishedAgain() {
    if (Form_Draw->CurrentPage == Form_Welcome.data()) {
      Form_Welcome->OpenProjectClick();
      EXPECT_TRUE(qvtest::PageTimersFired());
    }
    if (Form_Draw->CurrentPage == Form_Open_Project.data()) {
      takeProjectFromList();
      if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(Form_Draw->SwitchToPage(EnsureStepPage(Form_Selection_Correction_Factors), true));
    EXPECT_TRUE(qvtest::PageTimersFired());
    arrivedAt(Form_Selection_Correction_Factors, "correction-factors-again");
    clickRowOf(Form_Selection_Correction_Factors->AA_DBGrid_Grouping, "GR_SHORT_NAME", grouping);
    QTimer chooser;
    chooser.setInterval(50);
    QObject::connect(&chooser, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<TForm_Selection_Choose_OU*>(QApplication::activeModalWidget()))
        qvtest::UserClick(dialog->AA_Button_OK);
    });
    chooser.start();
    next();
    if (Form_Draw->CurrentPage == Form_Selection_Outdoor_Unit.data()) next();
    chooser.stop();
    arrivedAt(Form_Selection_Regulation, "default-controls-again");
    const auto& block = Form_Selection_Regulation->Blocks[TForm_Selection_Regulation::Controllers];
    click(block.Yes);
    clickRowOf(block.Grid, block.CodeField, "KBR-8");
    next();
    arrivedAt(Form_Selection_Regulation_2, "controls-again");
    EXPECT_EQ(Form_Selection_Regulation_2->CheckGroupingControls(), 0) << "a line without its controls";
  }
  // Every control outside the grids, typed into on the project the road made (TypedEntryTable.h):
  // what an empty project leaves shut or hidden is open here, the correction factors' temperatures
  // and limits, the press-fitted connector list, and whatever takes a value only with data. The
  // later steps come first (TypedEntryTable.h): every page is reached.
  void EveryControlTakesWhatIsTyped() {
    answerer.Default = qvtest::MessageDialogAnswerer::Close(mrYes);
    const auto answers = qScopeGuard([this] { answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk); });
    const qvtest::TTypedEntryCounts counts = qvtest::TypedEntryWalk(answerer, true, true, QStringLiteral("the road's project"));
    EXPECT_GT(counts.Controls, 31) << "no more controls than on an empty project: those it shuts were not reached";
  }
  // What a control refuses in its event handler is said as the program says it, from its start
  // to its end: the program's error dialog.
  void SetUp() override {
    RoadFixture::SetUp();
    previousBoundary = sys::SetErrorBoundary(&ShowException);
  }
  void TearDown() override {
    sys::SetErrorBoundary(previousBoundary);
    sys::SetShellOpener({});
    RoadFixture::TearDown();
  }
  sys::TErrorBoundary previousBoundary;
  int stepNumber = 0;
  QStringList opened;
  // The language the road walks in; none: English, none chosen.
  const TRoadLanguage* language = DesktopLanguage();
  TLanguageFile languageFile_;
  bool languageFileRead_ = false;
  // The grouping's name, as the program gave it.
  QString grouping;
  // The multi-split grouping's name.
  QString multiGrouping;
  // The title of the check list the catalogue gives in the language.
  QString checkListModelTitle;
  // Every dialog of the road answered in time, or the road fails naming it.
  qvtest::DialogGuard dialogs;
};

// The steps of the road in order; a later part of the road is one more step here.
using RoadStep = void (Road::*)();
const RoadStep kRoad[] = {&Road::FirstRun, &Road::NewProject, &Road::SelectionType, &Road::IndoorUnits,
                          &Road::Grouping, &Road::CorrectionFactors, &Road::OutdoorUnit, &Road::DefaultControls,
                          &Road::Controls, &Road::PipingMenu, &Road::PressFitting, &Road::CadExport, &Road::PipingDrawing,
                          &Road::ControlSystem, &Road::PowerSupply, &Road::ProductDescription,
                          &Road::EquipmentList, &Road::Commission, &Road::Switches, &Road::MultiSplitDrawings,
                          &Road::RevisionBook, &Road::BookInEachLanguage, &Road::EveryGridTakesWhatIsTyped,
                          &Road::ProjectFinishedAgain, &Road::EveryControlTakesWhatIsTyped};

TEST_F(Road, ANewUserWalksTheRoad) {
  for (RoadStep step : kRoad) {
    (this->*step)();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
