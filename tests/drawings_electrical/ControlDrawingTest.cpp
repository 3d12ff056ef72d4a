// The control-system page offscreen on a loaded drawing: zoom typed and fitted, the reset of
// the units' positions after a confirmation, and the properties grid selecting by a click, by a
// second click (same height) and from the drawing.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QApplication>
#include <QWheelEvent>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/ui/uApplication.h"
#include "app/ui/uSharedVariables.h"
#include "app/ui/uUiServices.h"
#include "platform/data/DataSetGuards.h"
#include "canvas/objects/uGO_Entity.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/electrical/uElectricalServices.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "canvas/AA_DrawingManager.h"
#include "platform/i18n/LangManager.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TestManager.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/UserGestures.h"

TEST(ControlZoom, TypedAndFitted) {
  struct Case {
    const char* text;
    std::optional<double> zoom;
  } cases[] = {{"150%", 1.5}, {"150", 1.5}, {" 80 % ", 0.8}, {"20", 0.3}, {"500%", 2.0}, {"abc", std::nullopt},
               {"", std::nullopt}, {"1.5", std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<double> z = ParseZoomPercent(c.text);
    ASSERT_EQ(z.has_value(), c.zoom.has_value()) << c.text;
    if (z) { EXPECT_DOUBLE_EQ(*z, *c.zoom) << c.text; }
  }
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 2000, 500, 1), (1024 - 16 - 58) / 2000.0);  // wider than the window
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 300, 200, 0.5), 1);                           // small: exactly 1
  // No height: the current zoom stands in for 1; no width: for the quotient.
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 300, 0, 0.7), 0.7);
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 2000, 0, 0.7), (1024 - 16 - 58) / 2000.0);
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 0, 500, 0.7), 0.7);
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 0, 500, 1.5), 1);
  EXPECT_DOUBLE_EQ(FitZoom(1024, 16, 0, 0, 1.5), 1.5);
  EXPECT_EQ(ZoomText(1.5), "150%");
  EXPECT_EQ(ZoomText(0.3), "30%");
}

namespace {

class ControlPage : public qvtest::DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    // Items of drawing 1 made by a first load; the heights 2.5, 2.5 and 1 set on the indoor units.
    {
      TDrawingDocument doc;
      doc.LoadDrawing(1, 0, false, 1);
      doc.SaveItems();
    }
    Exec(dm->IBDatabase_User, {"UPDATE DRAWING_ITEMS SET DI_PIPING_HEIGHT = 2.5 WHERE DR_ID = 1 AND DI_TYPE = 6",
                    "UPDATE DRAWING_ITEMS SET DI_PIPING_HEIGHT = 1 WHERE DR_ID = 1 AND DI_TYPE = 6 AND DI_ID = "
                    "(SELECT MAX(DI_ID) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 6)"});
    dm->IBTransaction_User->Commit();
    page = TForm_Ancestor::CreateWithParams<TForm_Electrical_Drawing_2>(qApp, nullptr);
    Form_Electrical_Drawing_2 = page;
    page->resize(1000, 700);
    page->LoadCurrentDrawing(1);
    page->ApplyZoom(true);
    ElectricalDrawingServices().PropertiesOf = [this](TDrawingObject*) { return page->Properties(); };
    ElectricalDrawingServices().SelectUnit = [this](int id, bool selected) {
      page->GOManager()->SelectByIdentifier(id, selected);
    };
  }
  void TearDown() override {
    ElectricalDrawingServices().PropertiesOf = {};
    ElectricalDrawingServices().SelectUnit = {};
    ElectricalDrawingServices().SplitSystemMode = {};
    delete page.data();
    DrawingDocumentTest::TearDown();
  }
  QList<int> Selected() {
    QList<int> ids;
    TMemTable* t = page->Properties();
    TBookmarkKeeper keep(t);
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("DI_SELECTED")->AsBoolean()) ids << t->FieldByName("DI_ID")->AsInteger();
    return ids;
  }
  QList<int> SelectedInDrawing() {
    QList<int> ids;
    for (TGO* o : page->GOManager()->Objects)
      if (auto* e = dynamic_cast<TGO_Entity*>(o); e && e->Selected && e->Kind != 19) ids << e->Identifier;  // not comment boxes
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  QPointer<TForm_Electrical_Drawing_2> page;
};

}  // namespace

TEST_F(ControlPage, ItsCellManagerDragsNeitherCellsNorLabels) {
  ASSERT_TRUE(page->AA_DrawingManager_Elec2);
  EXPECT_FALSE(page->AA_DrawingManager_Elec2->EnableCellDrag());
  EXPECT_FALSE(page->AA_DrawingManager_Elec2->EnableLabelDrag);
}

TEST_F(ControlPage, ZoomEditTrackBarAndFit) {
  EXPECT_EQ(page->Properties()->RecordCount(), 3);
  EXPECT_LE(page->Zoom, 1.0);
  page->Edit_Zoom->setText("150%");
  page->Edit_ZoomExit();
  EXPECT_DOUBLE_EQ(page->Zoom, 1.5);
  EXPECT_EQ(page->XiTrackBar_Zoom->value(), 150);
  EXPECT_DOUBLE_EQ(double(page->GOPainter()->Zoom), 1.5);
  page->Edit_Zoom->setText("20");
  page->Edit_ZoomExit();
  EXPECT_DOUBLE_EQ(page->Zoom, 0.3);
  EXPECT_EQ(page->Edit_Zoom->text(), "30%");
  page->Edit_Zoom->setText("letters");
  page->Edit_ZoomExit();
  EXPECT_DOUBLE_EQ(page->Zoom, 0.3);
  EXPECT_EQ(page->Edit_Zoom->text(), "30%");  // shown again
  page->XiTrackBar_Zoom->setValue(120);
  EXPECT_DOUBLE_EQ(page->Zoom, 1.2);
  page->ApplyZoom(true);
  EXPECT_DOUBLE_EQ(page->Zoom, 1.0);  // a small drawing fits at exactly 1
  page->FormResize();
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) page->GOPainter()->grab().save(qEnvironmentVariable("QV_KEEP_PDF") + "/control_page.png");
}

// The track bar shows the zoom in hundredths, a half rounded to the even neighbour.
TEST_F(ControlPage, TrackBarRoundsHalvesToEven) {
  const struct {
    double zoom;
    int position;
  } cases[] = {{0.625, 62}, {0.375, 38}, {1.125, 112}, {1.5, 150}};
  for (const auto& c : cases) {
    page->SetZoomValue(c.zoom);
    page->ApplyZoom(false);
    EXPECT_EQ(page->XiTrackBar_Zoom->value(), c.position) << c.zoom;
    EXPECT_DOUBLE_EQ(page->Zoom, c.zoom) << "the track bar's echo leaves the zoom";
  }
}

// A zoom lets pending work run once the drawing is drawn at it.
TEST_F(ControlPage, AZoomLetsPendingWorkRun) {
  for (const bool fit : {false, true}) {
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    page->ApplyZoom(fit);
    EXPECT_TRUE(ran) << fit;
    QCoreApplication::processEvents();
  }
}

TEST_F(ControlPage, ResetPositionsOnlyAfterConfirmation) {
  TGO_Entity* unit = nullptr;
  for (TGO* o : page->GOManager()->Objects)
    if ((unit = dynamic_cast<TGO_Entity*>(o))) break;
  ASSERT_NE(unit, nullptr);
  const int id = unit->Identifier;
  auto place = [&]() -> QPointF {
    for (TGO* o : page->GOManager()->Objects)
      if (auto* e = dynamic_cast<TGO_Entity*>(o); e && e->Identifier == id) return {double(e->X), double(e->Y)};
    return {};
  };
  const QPointF automatic = place();
  unit->X += 400;
  const QPointF moved = place();
  services.Answers = {false};
  page->AA_ButtonEx_ResetPosClick();
  EXPECT_EQ(services.Questions.size(), 1);
  EXPECT_EQ(services.Questions.value(0), "Are you sure you want to reset units position ?");
  EXPECT_EQ(place(), moved);
  services.Answers = {true};
  page->AA_ButtonEx_ResetPosClick();
  EXPECT_EQ(place(), automatic);
}

// A double click on a row of the properties grid, through the window (press, release, double
// click, release), selects every unit of the row's height: the grid's second click within the
// popup's window.
TEST_F(ControlPage, ADoubleClickOnAPropertiesRowSelectsItsHeight) {
  const qvtest::TDoubleClickSite site{"drawings/electrical/uElectricalPopups.cpp",
                                      "TForm_Electrical_Drawing_2_Properties::AA_DBGrid_DataCellClick"};
  SCOPED_TRACE(site.Wiring);
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  ASSERT_NE(popup, nullptr);
  TMemTable* t = page->Properties();
  t->First();
  const int first = t->FieldByName("DI_ID")->AsInteger();
  t->Next();
  const int second = t->FieldByName("DI_ID")->AsInteger();
  t->First();
  TAA_DBGrid* grid = popup->AA_DBGrid_Data;
  qvtest::UserDoubleClick(grid->viewport(), qvtest::GridCellPoint(grid, grid->Columns()[2]->FieldName(), 1));
  EXPECT_EQ(Selected(), (QList<int>{first, second}));
  EXPECT_EQ(SelectedInDrawing(), (QList<int>{first, second}));
}

TEST_F(ControlPage, PropertiesGridSelectsByClickSecondClickAndDrawing) {
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  ASSERT_NE(popup, nullptr);
  TMemTable* t = page->Properties();
  EXPECT_EQ(popup->DataSource_Data->DataSet(), t);
  t->First();
  const int first = t->FieldByName("DI_ID")->AsInteger();
  t->Next();
  const int second = t->FieldByName("DI_ID")->AsInteger();
  t->Last();
  const int last = t->FieldByName("DI_ID")->AsInteger();

  // One click selects the row, in the grid and in the drawing.
  t->First();
  popup->AA_DBGrid_DataCellClick();
  EXPECT_EQ(Selected(), QList<int>{first});
  EXPECT_EQ(SelectedInDrawing(), QList<int>{first});
  EXPECT_EQ(t->FieldByName("DI_ID")->AsInteger(), first);  // back on the clicked row
  // A second click within 250 ms selects every unit of the same height (2.5).
  popup->AA_DBGrid_DataCellClick();
  EXPECT_EQ(Selected(), (QList<int>{first, second}));
  EXPECT_EQ(SelectedInDrawing(), (QList<int>{first, second}));
  // Once the window has passed, a click selects only the clicked row.
  popup->Timer_Grid.stop();
  t->Last();
  popup->AA_DBGrid_DataCellClick();
  EXPECT_EQ(Selected(), QList<int>{last});

  // A unit selected in the drawing marks its row and the grid is repainted 100 ms later.
  page->SelectionChanged(first, true);
  EXPECT_TRUE(popup->GridUpdating);
  EXPECT_TRUE(popup->Timer_Redraw_Grid.isActive());
  EXPECT_EQ(Selected(), (QList<int>{first, last}));
  EXPECT_TRUE(qvtest::TimersFired({&popup->Timer_Redraw_Grid}));
  EXPECT_FALSE(popup->GridUpdating);

  // Toggling again closes the popup.
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  EXPECT_TRUE(Form_Electrical_Drawing_2_Properties.isNull());
}

TEST_F(ControlPage, SplitSystemLengthAndHeightEditedIntoTheDocument) {
  ElectricalDrawingServices().SplitSystemMode = [](TDrawingObject*) { return true; };
  page->Document()->Document().Bit8 = true;  // a split system's lines
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  ASSERT_NE(popup, nullptr);
  auto& columns = popup->AA_DBGrid_Data->Columns();
  EXPECT_TRUE(columns[1]->GetVisible());
  // 30 px as designed, wider where its title needs it, as the height's column is.
  const QFontMetrics title(columns[1]->Title().Font().resolve(popup->AA_DBGrid_Data->viewport()->font()));
  for (const int c : {1, 2})
    EXPECT_EQ(columns[c]->Width(), std::max(30, title.horizontalAdvance(columns[c]->Title().Caption()) + 8)) << c;
  EXPECT_TRUE(popup->AA_DBGrid_Data->Options() & dgEditing);
  EXPECT_FALSE(popup->AA_DBGrid_Data->Options() & dgRowSelect);
  for (const auto& c : columns)
    EXPECT_EQ(c->ReadOnly(), c->FieldName() != "FI_LENGTH" && c->FieldName() != "FI_HEIGHT") << c->FieldName().toStdString();

  TMemTable* t = page->Properties();
  t->First();
  const int id = t->FieldByName("DI_ID")->AsInteger();
  t->Edit();
  t->FieldByName("FI_HEIGHT")->SetAsFloat(3.5);
  t->FieldByName("FI_LENGTH")->SetAsFloat(12);
  t->Post();
  // The unit's symbol and item row carry the new values at once.
  bool symbolSeen = false;
  for (TGO* o : page->GOManager()->Objects)
    if (auto* e = dynamic_cast<TGO_Entity*>(o); e && o->Identifier == id && e->Kind != 19) {
      symbolSeen = true;
      EXPECT_DOUBLE_EQ(double(e->ValueA), 12);
      EXPECT_DOUBLE_EQ(double(e->ValueB), 3.5);
    }
  EXPECT_TRUE(symbolSeen);
  TMemTable* items = page->Document()->Document().Items();
  ASSERT_TRUE(items->Locate("DI_ID", id));
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), 3.5);
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 12);

  // Saved with the drawing.
  page->Document()->Document().SaveItems();
  {
    TDrawingDocument reread;
    reread.LoadDrawing(1, 0, false, 1);
    ASSERT_TRUE(reread.Items()->Locate("DI_ID", id));
    EXPECT_DOUBLE_EQ(reread.Items()->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), 3.5);
    EXPECT_DOUBLE_EQ(reread.Items()->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 12);
  }

  // Closing the popup removes the hooks: later edits of the grid's table stay out of the document.
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  ASSERT_TRUE(Form_Electrical_Drawing_2_Properties.isNull());
  ASSERT_TRUE(t->Locate("DI_ID", id));
  t->Edit();
  t->FieldByName("FI_HEIGHT")->SetAsFloat(9);
  t->Post();
  ASSERT_TRUE(items->Locate("DI_ID", id));
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), 3.5);
}

// A split system's pipe typed into the properties grid as a user types it (a click on the cell,
// the keys, Return), with the program's own error dialog: a length or height past the pipe's
// bounds is refused once, in a message that names the range; the cell, the unit's row and the
// drawing keep the earlier value, nothing is saved, and a good value is taken at once after.
TEST_F(ControlPage, SplitSystemPipeTypedPastItsBoundsIsRefusedAndTheEarlierValueKept) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  qvtest::MessageDialogAnswerer dialogs;
  ElectricalDrawingServices().SplitSystemMode = [](TDrawingObject*) { return true; };
  page->Document()->Document().Bit8 = true;
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  ASSERT_NE(popup, nullptr);
  TAA_DBGrid* grid = popup->AA_DBGrid_Data;
  TMemTable* t = page->Properties();
  TMemTable* items = page->Document()->Document().Items();
  t->First();
  const int id = t->FieldByName("DI_ID")->AsInteger();
  ASSERT_TRUE(items->Locate("DI_ID", id));
  const double length = items->FieldByName("DI_PIPING_LENGTH")->AsFloat();
  const double height = items->FieldByName("DI_PIPING_HEIGHT")->AsFloat();
  const auto type = [&](const char* field, const QString& text) {
    ASSERT_TRUE(t->Locate("DI_ID", id));
    qvtest::UserClick(grid->viewport(), qvtest::GridCellPoint(grid, QString::fromLatin1(field), t->RecNo()));
    // F2 opens the cell's editor with its text; Backspace takes the text away.
    qvtest::UserWindowKey(grid, Qt::Key_F2);
    QApplication::processEvents();
    for (int i = 0; i < 24; ++i) qvtest::UserWindowKey(grid, Qt::Key_Backspace);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
    qvtest::UserType(focus, text);
    qvtest::UserWindowKey(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Return);
    QApplication::processEvents();
  };
  const struct {
    const char* field;
    const char* typed;
    const char* range;  // as the message names it
  } refused[] = {{"FI_LENGTH", "-40", "0 to 500"},      {"FI_LENGTH", "9999", "0 to 500"},
                 {"FI_LENGTH", "100000", "0 to 500"},   {"FI_HEIGHT", "-5000", "-100 to 100"},
                 {"FI_HEIGHT", "250", "-100 to 100"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    dialogs.Texts.clear();
    type(c.field, QString::fromLatin1(c.typed));
    ASSERT_EQ(dialogs.Texts.size(), 1) << dialogs.Texts.join('|').toStdString();
    EXPECT_TRUE(dialogs.Texts[0].contains(QLatin1String(c.range))) << dialogs.Texts[0].toStdString();
    ASSERT_TRUE(items->Locate("DI_ID", id));
    EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_LENGTH")->AsFloat(), length);
    EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), height);
    ASSERT_TRUE(t->Locate("DI_ID", id));
    EXPECT_DOUBLE_EQ(t->FieldByName("FI_LENGTH")->AsFloat(), length);
    EXPECT_DOUBLE_EQ(t->FieldByName("FI_HEIGHT")->AsFloat(), height);
  }
  {
    TDrawingDocument reread;
    reread.LoadDrawing(1, 0, false, 1);
    ASSERT_TRUE(reread.Items()->Locate("DI_ID", id));
    EXPECT_DOUBLE_EQ(reread.Items()->FieldByName("DI_PIPING_LENGTH")->AsFloat(), length);
    EXPECT_DOUBLE_EQ(reread.Items()->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), height);
  }
  dialogs.Texts.clear();
  type("FI_LENGTH", QStringLiteral("500"));
  type("FI_HEIGHT", QStringLiteral("-100"));
  EXPECT_TRUE(dialogs.Texts.isEmpty()) << dialogs.Texts.join('|').toStdString();
  ASSERT_TRUE(items->Locate("DI_ID", id));
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 500);
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), -100);
}

TEST_F(ControlPage, PropertiesReadOnlyOutsideSplitSystems) {
  page->AA_ButtonEx_Prop->OnClick(page->AA_ButtonEx_Prop);
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->AA_DBGrid_Data->Columns()[1]->GetVisible());
  EXPECT_TRUE(popup->AA_DBGrid_Data->Options() & dgRowSelect);
  TMemTable* t = page->Properties();
  t->First();
  const int id = t->FieldByName("DI_ID")->AsInteger();
  t->Edit();
  t->FieldByName("FI_HEIGHT")->SetAsFloat(7);
  t->Post();
  TMemTable* items = page->Document()->Document().Items();
  ASSERT_TRUE(items->Locate("DI_ID", id));
  EXPECT_DOUBLE_EQ(items->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), 2.5);
}

TEST_F(ControlPage, TheWheelScrollsTheDrawingByAQuarterOfItsTurn) {
  page->SetZoomValue(2);
  page->ApplyZoom(false);
  QScrollArea* box = page->ScrollBox_Drawing;
  page->show();
  box->parentWidget()->show();
  QApplication::processEvents();
  // A drawing taller than its box, whatever the fixture's units come to.
  if (box->widget()->height() < box->height() + 200) box->widget()->resize(box->widget()->width(), box->height() + 200);
  QApplication::processEvents();
  QScrollBar* bar = box->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100) << "the drawing is taller than its box";
  auto wheel = [](QWidget* target, int delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(target->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
    return e.isAccepted();
  };
  // Over the drawing itself and over the viewport beside it alike.
  EXPECT_TRUE(wheel(box->widget(), -120));
  EXPECT_EQ(bar->value(), 30) << "one notch moves 30 pixels, not the box's own three lines";
  wheel(box->viewport(), -360);
  EXPECT_EQ(bar->value(), 120);
  wheel(box->widget(), 120);
  EXPECT_EQ(bar->value(), 90);
  bar->setValue(0);
  wheel(box->widget(), 120);
  EXPECT_EQ(bar->value(), 0) << "at the top an upward turn moves nothing";
}

// Scrolled to the far end of a drawing taller than its box, "Drawing fit" from the zoom menu
// shows the drawing from its origin again: both scroll bars back at their start.
TEST_F(ControlPage, DrawingFitShowsTheDrawingFromItsOriginWhereverTheViewWas) {
  QScrollArea* box = page->ScrollBox_Drawing;
  page->show();
  box->parentWidget()->show();
  QApplication::processEvents();
  auto* fit = page->findChild<QAction*>(QStringLiteral("mmZoom_Drawing_Fit"));
  ASSERT_TRUE(fit);
  // A box lower and narrower than the drawing at its fitted zoom.
  fit->trigger();
  QApplication::processEvents();
  ASSERT_GT(box->widget()->height(), 60);
  box->resize(std::max(60, box->widget()->width() / 2), std::max(40, box->widget()->height() / 2));
  page->SetZoomValue(2);
  page->ApplyZoom(false);
  QApplication::processEvents();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);  // a second fit, from where the first one left the zoom
    for (QScrollBar* bar : {box->horizontalScrollBar(), box->verticalScrollBar()}) {
      bar->triggerAction(QAbstractSlider::SliderToMaximum);
      ASSERT_GT(bar->value(), 0) << "the drawing is larger than its box: " << box->widget()->width() << 'x'
                                 << box->widget()->height() << " in " << box->viewport()->width() << 'x' << box->viewport()->height();
    }
    fit->trigger();
    QApplication::processEvents();
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0) << "the fitted drawing is taller than its box";
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0) << "the view stays where it was scrolled";
  }
}

TEST(ControlLegend, SafetyNoticeShippedAsHtml) {
  const QString exeDir = QCoreApplication::applicationDirPath() + "/";
  for (const char* language : {"EN", "FR"}) {
    const QString file = TForm_Electrical_Drawing_2_Legend::CautionFile(exeDir, language);
    EXPECT_TRUE(file.endsWith(QStringLiteral("Caution_RCS_Multi_%1.html").arg(language))) << file.toStdString();
  }
  EXPECT_TRUE(TForm_Electrical_Drawing_2_Legend::CautionFile(exeDir, "XX").isEmpty());
  // With no language chosen the program speaks English, and so does its notice.
  EXPECT_TRUE(TForm_Electrical_Drawing_2_Legend::CautionFile(exeDir, QString()).endsWith(QStringLiteral("Caution_RCS_Multi_EN.html")))
      << TForm_Electrical_Drawing_2_Legend::CautionFile(exeDir, QString()).toStdString();
}

// The legend's two link samples: the remote-control link in the drawing's grey, the
// communication line in blue.
TEST(ControlLegend, LinkSamplesInTheirColours) {
  QPointer<TForm_Electrical_Drawing_2_Legend> legend = new TForm_Electrical_Drawing_2_Legend;
  legend->InitPopup(nullptr);
  const struct {
    const char* name;
    QRgb colour;
  } samples[] = {{"Image_RCS_Link", qRgb(128, 128, 128)}, {"Image_Trellis_Legend_1", qRgb(0, 0, 255)}};
  for (const auto& s : samples) {
    auto* image = legend->findChild<QLabel*>(QString::fromLatin1(s.name));
    ASSERT_TRUE(image) << s.name;
    const QImage picture = image->pixmap().toImage();
    EXPECT_EQ(picture.pixel(10, 7), s.colour) << s.name;
  }
  delete legend.data();
}

// Eleven bullets, the program's bullet picture, at left 17, each beside the first line of its
// description (a longer description pushes the next ones down).
TEST(ControlLegend, BulletsAreTheProgramsBulletAtTheirPlaces) {
  QPointer<TForm_Electrical_Drawing_2_Legend> legend = new TForm_Electrical_Drawing_2_Legend;
  legend->InitPopup(nullptr);
  const QPixmap* bullet = IconBullet();
  ASSERT_TRUE(bullet && !bullet->isNull());
  const char* const lines[] = {"Label_RCS_Legend_1",     "Label_RCS_Legend_2",     "Label_MS_Connection_1",
                               "Label_MS_Connection_2",  "Label_MS_Connection_3",  "Label_Trellis_Legend_1",
                               "Label_Trellis_Legend_2", "Label_Trellis_Legend_3", "Label_Trellis_Legend_4",
                               "Label_Trellis_Legend_5", "Label_Trellis_Legend_6"};
  ASSERT_EQ(legend->Bullets.size(), int(std::size(lines)));
  for (int i = 0; i < legend->Bullets.size(); ++i) {
    QLabel* b = legend->Bullets[i];
    auto* line = legend->findChild<QLabel*>(QString::fromLatin1(lines[i]));
    ASSERT_TRUE(line) << lines[i];
    EXPECT_EQ(b->pos(), QPoint(17, line->y() + 2)) << lines[i];
    EXPECT_EQ(b->pixmap().toImage(), bullet->toImage()) << i;
  }
  // The first one where it always stood: nothing above it is longer.
  EXPECT_EQ(legend->Bullets[0]->pos(), QPoint(17, 92));
  delete legend.data();
}

// Each popup of the page shows its icon in its title band, left of its title.
TEST(ControlPopupIcons, EachPopupHasItsIcon) {
  std::unique_ptr<TForm_Ancestor_Popup> popups[] = {std::make_unique<TForm_Electrical_Drawing_2_Properties>(),
                                                    std::make_unique<TForm_Electrical_Drawing_2_Legend>(),
                                                    std::make_unique<TForm_Electrical_Drawing_2_Help>()};
  for (const auto& popup : popups) {
    EXPECT_FALSE(popup->Image_Icon->pixmap().isNull()) << popup->objectName().toStdString();
    EXPECT_LT(popup->Image_Icon->geometry().right(), popup->Label_Title->x()) << popup->objectName().toStdString();
  }
}

// In French and German the page's button hints and the legend's address lines are translated.
TEST_F(ControlPage, HintsAndLegendSpeakTheUsersLanguage) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  const struct {
    quint32 id;
    const char *reset, *properties, *print, *help, *addresses, *address;
  } cases[] = {{1036, "Replacer les unités à leurs positions automatiques.", "Propriétés des unités",
                "Imprimer le schéma de régulation", "Aide", "Adresses électroniques",
                "Adresse de l'unité intérieure 1 : adresse de l'unité extérieure 0"},
               {1031, "Geräte wieder automatisch anordnen.", "Geräteeigenschaften", "Regelungsschema drucken", "Hilfe",
                "Elektronische Adressen", "Innengerät-Adresse 1 : Außengerät-Adresse 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    EXPECT_EQ(page->AA_ButtonEx_ResetPos->toolTip(), QString::fromUtf8(c.reset));
    EXPECT_EQ(page->AA_ButtonEx_Prop->toolTip(), QString::fromUtf8(c.properties));
    EXPECT_EQ(page->AA_ButtonEx_Print_Drawing->toolTip(), QString::fromUtf8(c.print));
    EXPECT_EQ(page->AA_ButtonEx_Help->toolTip(), QString::fromUtf8(c.help));
    QPointer<TForm_Electrical_Drawing_2_Legend> legend = new TForm_Electrical_Drawing_2_Legend;
    legend->InitPopup(nullptr);
    QStringList texts;
    for (QLabel* l : legend->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.addresses))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.address))) << texts.join(" | ").toStdString();
    delete legend.data();
  }
}

// The legend reads in each language: a description longer than its line wraps and pushes the
// lines below it down, none written over another, all inside the popup.
TEST(ControlLegend, ItsLinesStandApartInEachLanguage) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  for (const quint32 id : {i18n::DefaultLanguageID, 1036u, 1031u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE((*languages).SetLanguageID(id));
    QPointer<TForm_Electrical_Drawing_2_Legend> legend = new TForm_Electrical_Drawing_2_Legend;
    legend->InitPopup(nullptr);
    legend->show();
    QList<QLabel*> texts;
    for (QLabel* l : legend->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty() && l->parentWidget() == legend && l != legend->Label_Title) texts << l;
    ASSERT_GT(texts.size(), 20);
    for (QLabel* l : texts) {
      const std::string text = l->text().toStdString();
      if (l->wordWrap()) {
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << text;
      }
      EXPECT_TRUE(legend->rect().contains(l->geometry())) << text;
      for (QLabel* other : texts) {
        if (other != l) {
          EXPECT_FALSE(l->geometry().intersects(other->geometry())) << text << " | " << other->text().toStdString();
        }
      }
    }
    delete legend.data();
  }
}

// The properties grid's titles and the legend's address codes are looked up in each language,
// even where the words stay the same.
TEST_F(ControlPage, GridTitlesAndAddressCodesComeFromTheLanguageFiles) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  const struct {
    const char* key;
    int column;  // of the properties grid, -1 for a legend text
  } cases[] = {{"_Col_Electrical_Length", 1},       {"_Col_Electrical_Height", 2},
               {"_Col_Electrical_Address", 5},      {"_Lib_Address_Code_IU1_OU0", -1},
               {"_Lib_Address_Code_IU2_OU0", -1},   {"_Lib_Address_Code_IU1_OU1", -1},
               {"_Lib_Address_Code_IU2_OU1", -1}};
  for (const quint32 id : {1036u, 1031u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(lang.SetLanguageID(id));
    QPointer<TForm_Electrical_Drawing_2_Properties> properties = new TForm_Electrical_Drawing_2_Properties;
    QPointer<TForm_Electrical_Drawing_2_Legend> legend = new TForm_Electrical_Drawing_2_Legend;
    legend->InitPopup(nullptr);
    QStringList texts;
    for (QLabel* l : legend->findChildren<QLabel*>()) texts << l->text();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      const QString text = lang.GetConstant(QString::fromLatin1(c.key));
      ASSERT_FALSE(text.isEmpty()) << "not in the language file";
      if (c.column >= 0)
        EXPECT_EQ(properties->AA_DBGrid_Data->Columns()[c.column]->Title().Caption(), text);
      else
        EXPECT_TRUE(texts.contains(text)) << texts.join(" | ").toStdString();
    }
    delete legend.data();
    delete properties.data();
  }
}

// The units' properties of a split-system piping drawing, or opened while the piping properties
// popup is open, stand at the main window's left, above its CLOSE row; otherwise, and for the
// control-system drawing, in the base corner.
TEST_F(ControlPage, PropertiesOfASplitSystemPipingDrawingStandAtTheLeft) {
  QWidget main;
  main.setGeometry(100, 50, 1000, 700);
  auto* close = new QWidget(&main);
  close->setObjectName("AA_Button_Close");
  close->setGeometry(51, 639, 130, 34);
  QWidget* previous = UiMainWindow();
  SetUiMainWindow(&main);
  const auto restore = qScopeGuard([previous] {
    SetUiMainWindow(previous);
    ElectricalDrawingServices().SplitSystemMode = {};
  });
  TDrawingObject piping;
  piping.LoadDrawing(1, nullptr, nullptr, 0, false, 1);
  piping.Document().Deactivate();
  const struct {
    const char* name;
    TDrawingObject* document;
    bool split, pipingPropertiesOpen, atTheLeft;
  } cases[] = {{"split-system piping drawing", &piping, true, false, true},
               {"piping properties open", &piping, false, true, true},
               {"plain piping drawing", &piping, false, false, false},
               {"control-system drawing", page->Document(), true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ElectricalDrawingServices().SplitSystemMode = [&c](TDrawingObject*) { return c.split; };
    std::unique_ptr<QWidget> pipingProperties;
    if (c.pipingPropertiesOpen) {
      pipingProperties = std::make_unique<QWidget>();
      pipingProperties->setObjectName("Form_Piping_Drawing_Properties");
      pipingProperties->show();
    }
    QPointer<TForm_Electrical_Drawing_2_Properties> popup = new TForm_Electrical_Drawing_2_Properties;
    popup->InitPopup(c.document);
    popup->PlacePopup();
    if (c.atTheLeft) {
      EXPECT_EQ(popup->pos(), QPoint(100, 700 * 2 + 50 - popup->height() - 639 - 180));
    } else {
      EXPECT_EQ(popup->geometry().right(), main.geometry().right());
    }
    delete popup.data();
  }
}

// Sized to its rows, the properties popup keeps its foot where it stood; taller than the main
// window, it takes the window's height and its top stays.
TEST_F(ControlPage, PropertiesFitTheirRows) {
  QWidget main;
  main.setGeometry(0, 0, 1000, 700);
  QWidget* previous = UiMainWindow();
  SetUiMainWindow(&main);
  const auto restore = qScopeGuard([previous] { SetUiMainWindow(previous); });
  QPointer<TForm_Electrical_Drawing_2_Properties> popup = new TForm_Electrical_Drawing_2_Properties;
  popup->BindTable(page->Properties());
  popup->setGeometry(300, 200, 360, 400);
  popup->show();
  popup->FitToRows();
  EXPECT_LT(popup->height(), 400);
  EXPECT_EQ(popup->geometry().bottom(), 599) << "its foot stays";
  main.resize(1000, 60);
  popup->move(300, 200);
  popup->FitToRows();
  EXPECT_EQ(popup->height(), 60);
  EXPECT_EQ(popup->y(), 200) << "its top stays";
  EXPECT_LE(popup->AA_DBGrid_Data->geometry().bottom(), popup->Panel_Grid->height());
  delete popup.data();
}
