/*
 * Builds and runs the page that shows a grouping's piping drawing, either as a cell sheet or as a
 * graphic of objects; IsGraphicDrawing picks the branch for zoom, wheel, printing and entering.
 * FormCreate wires canvas, timers and document once; EnterPage loads a drawing, sets the zoom and
 * hooks the canvas; Save stops the calculation and commits; Leave unhooks and deletes the popups.
 * Cell edits reach the document on the next event turn, which may request a calculation, whose
 * result is then committed. The Updating flag tells the code's own changes of the controls from
 * the user's.
 */
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/core/uDrawingZoom.h"
#include "drawings/ui/uDrawingSplitter.h"

#include <cmath>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Registry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Parameters.h"
#include "app/uTextOr.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uSections.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "canvas/AA_Label.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/uDrawingObject.h"
#include "drawings/uDrawingWheel.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "drawings/ui/uPipingCellMenu.h"
#include "drawings/ui/uPipingDrawingEdits.h"
#include "drawings/ui/uPipingDrawingRules.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Selection.h"

const TPageClass TForm_Piping_Drawing::Class =
    PageClassOf<TForm_Piping_Drawing>("TForm_Piping_Drawing", 3, 15, 2, false, "Title_Drawing_Piping");
QPointer<TForm_Piping_Drawing> Form_Piping_Drawing;

// Gives null when there is no Manager, when the step has no page yet, and, through qobject_cast,
// when its page is not a TForm_Main. Callers have to test the result.
TForm_Main* PageOfStep(int stepId) {
  if (!Manager || !Manager->Sections) return nullptr;
  for (TStep* step : Manager->Sections->AllSteps())
    if (step->StepId == stepId && step->Page()) return qobject_cast<TForm_Main*>(step->Page());
  return nullptr;
}

namespace {
// Runs the message loop once, as the page's handlers do between steps.
void processMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }
}  // namespace

TForm_Piping_Drawing::TForm_Piping_Drawing(QWidget* parent) : TForm_Main(parent) {}

// The popups show the document, and the document is a child of this page that Qt deletes after
// this body, so the popups go first. Deleting one that is not open does nothing. GOManager has no
// Qt parent and is deleted by hand.
TForm_Piping_Drawing::~TForm_Piping_Drawing() {
  closeItemData();
  delete Form_Piping_Drawing_Legend.data();
  delete Form_Piping_Drawing_Properties.data();
  delete Form_Piping_Recommendation.data();
  delete Form_Technical_Data.data();
  delete GOManager;
}

void TForm_Piping_Drawing::FormCreate() {
  FormTexts().AddConstant(QStringLiteral("_Caption_Piping_Drawing"), QStringLiteral("PIPING DRAWING"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Main::FormCreate();
  SkinStyle = 7;
  SkinVariant = 10;
  // The drawing takes the whole window, as the control-system drawing does.
  SectionButtonsEnabled = false;

  AA_PanelStd_Control = new QFrame(this);
  AA_PanelStd_Control->setObjectName("AA_PanelStd_Control");
  AA_PanelStd_Control->setGeometry(29, 65, 900, 520);
  PageScroller_Bar = new QScrollArea(AA_PanelStd_Control);
  PageScroller_Bar->setObjectName("PageScroller_Bar");
  // One manager serves both the bar and the sheet, so its zoom and the handlers set in hookManager
  // apply to the two together.
  AA_DrawingManager_Pipe = new TAA_DrawingManager(this);
  AA_DrawingManager_Pipe->setObjectName("AA_DrawingManager_Pipe");
  AA_DrawingBar_Pipe = new TAA_DrawingBar(nullptr);
  AA_DrawingBar_Pipe->setObjectName("AA_DrawingBar_Pipe");
  AA_DrawingBar_Pipe->SetDrawingManager(AA_DrawingManager_Pipe);
  PageScroller_Bar->setWidget(AA_DrawingBar_Pipe);
  ScrollBox_Drawing = new QScrollArea(AA_PanelStd_Control);
  ScrollBox_Drawing->setObjectName("ScrollBox_Drawing");
  AA_Drawing_Pipe = new TAA_Drawing(nullptr);
  AA_Drawing_Pipe->setObjectName("AA_Drawing_Pipe");
  AA_Drawing_Pipe->SetDrawingManager(AA_DrawingManager_Pipe);
  ScrollBox_Drawing->setWidget(AA_Drawing_Pipe);
  ScrollBox_Drawing_Multi = new QScrollArea(AA_PanelStd_Control);
  ScrollBox_Drawing_Multi->setObjectName("ScrollBox_Drawing_Multi");
  ScrollBox_Drawing_Multi->hide();
  connect(ScrollBox_Drawing->horizontalScrollBar(), &QScrollBar::valueChanged, this, [] {});

  XiTrackBar_Zoom = new QSlider(Qt::Horizontal, this);
  XiTrackBar_Zoom->setObjectName("XiTrackBar_Zoom");
  // The slider counts in percent: 30 to 200 stands for zoom 0.3 to 2.0.
  XiTrackBar_Zoom->setRange(30, 200);
  XiTrackBar_Zoom->setSingleStep(1);
  XiTrackBar_Zoom->resize(150, 24);
  connect(XiTrackBar_Zoom, &QSlider::valueChanged, this, [this](int v) { TrackBarChange(v); });
  Edit_Zoom = new QLineEdit(this);
  Edit_Zoom->setObjectName("Edit_Zoom");
  Edit_Zoom->resize(50, 22);
  Edit_Zoom->setValidator(NewZoomValidator(Edit_Zoom));
  connect(Edit_Zoom, &QLineEdit::editingFinished, this, [this] { EditZoomDone(); });
  PopupMenu_Zoom = new QMenu(this);
  PopupMenu_Zoom->setObjectName("PopupMenu_Zoom");
  AutoDrawingFit = PopupMenu_Zoom->addAction("Auto drawing fit");
  AutoDrawingFit->setCheckable(true);
  DrawingFit = PopupMenu_Zoom->addAction("Drawing fit");
  SheetFit = PopupMenu_Zoom->addAction("Sheet fit");
  Zoom100 = PopupMenu_Zoom->addAction("100 %");
  Zoom200 = PopupMenu_Zoom->addAction("200 %");
  connect(PopupMenu_Zoom, &QMenu::triggered, this, [this](QAction* a) { MenuZoom(a); });
  JvSpeedButton_Zoom = new QToolButton(this);
  JvSpeedButton_Zoom->setObjectName("JvSpeedButton_Zoom");
  JvSpeedButton_Zoom->setMenu(PopupMenu_Zoom);
  JvSpeedButton_Zoom->setPopupMode(QToolButton::InstantPopup);
  JvSpeedButton_Zoom->setArrowType(Qt::DownArrow);

  DBRadioGroup_Diameter_Display = new QGroupBox("Diameter display in", this);
  DBRadioGroup_Diameter_Display->setObjectName("DBRadioGroup_Diameter_Display");
  DBRadioGroup_Diameter_Display->resize(140, 42);
  RadioButton_mm = new QRadioButton("mm", DBRadioGroup_Diameter_Display);
  RadioButton_mm->setObjectName("RadioButton_mm");
  RadioButton_mm->setGeometry(8, 18, 55, 20);
  RadioButton_inch = new QRadioButton("inch", DBRadioGroup_Diameter_Display);
  RadioButton_inch->setObjectName("RadioButton_inch");
  RadioButton_inch->setGeometry(70, 18, 60, 20);
  // EnterPage checks the buttons under Updating, so that showing a drawing's unit is not taken for
  // the user's choice. A change toggles both buttons, and just the one going on acts.
  connect(RadioButton_mm, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !Updating) SetDisplayUnit(0);
  });
  connect(RadioButton_inch, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !Updating) SetDisplayUnit(1);
  });

  AA_ButtonEx_Grid = NewIconButton(this, "AA_ButtonEx_Grid", "Show or hide grid", 9);
  AA_ButtonEx_Grid->SetToggle(true);
  AA_ButtonEx_Grid->OnClick = [this](QObject*) { GridClick(); };
  AA_ButtonEx_Prop = NewIconButton(this, "AA_ButtonEx_Prop", "Display length and height properties", 14);
  AA_ButtonEx_Prop->OnClick = [this](QObject*) { PropClick(); };
  AA_ButtonEx_TechData = NewIconButton(this, "AA_ButtonEx_TechData", "Technical data", 6);
  AA_ButtonEx_TechData->OnClick = [this](QObject*) { TechDataClick(); };
  AA_ButtonEx_Legend = NewIconButton(this, "AA_ButtonEx_Legend", "Legend", 11);
  AA_ButtonEx_Legend->OnClick = [this](QObject*) { LegendClick(); };
  AA_ButtonEx_Print_Drawing = NewIconButton(this, "AA_ButtonEx_Print_Drawing", "Print piping drawing", 10);
  AA_ButtonEx_Print_Drawing->OnClick = [this](QObject*) { PrintClick(); };
  AA_ButtonEx_Defer_Drawing_Calculation =
      NewIconButton(this, "AA_ButtonEx_Defer_Drawing_Calculation", UiGetText("_Hint_Defer_Calculation"), 7);
  // Each click flips it: a toggle that stays down would leave the deferral on for good.
  AA_ButtonEx_Defer_Drawing_Calculation->SetTwoState(true);
  AA_ButtonEx_Defer_Drawing_Calculation->OnClick = [this](QObject*) { DeferClick(); };
  // It takes the calculation indicator's place once a run has ended (ShowCalculationInProgress).
  SetControlTag(AA_ButtonEx_Defer_Drawing_Calculation, 2);
  AA_ButtonEx_Lokring = NewIconButton(this, "AA_ButtonEx_Lokring", "Vulkan Lokring", 23);
  AA_ButtonEx_Lokring->SetToggle(true);
  AA_ButtonEx_Lokring->OnClick = [this](QObject*) { DeferClick(); };
  SetControlTag(AA_ButtonEx_Lokring, 2);

  Image_Working = new QLabel(this);
  Image_Working->setObjectName("Image_Working");
  Image_Working->resize(32, 32);
  Label_Calculation_In_Progress =
      NewFittedLabel(this, "Label_Calculation_In_Progress", "Multikits and pipe size calculation ... ", QPoint());
  SetControlTag(Image_Working, 2);
  SetControlTag(Label_Calculation_In_Progress, 2);

  // The designed texts above, by their constants, renewed at every language change.
  const std::pair<QAction*, const char*> entries[] = {
      {AutoDrawingFit, "_Mnu_Auto_Drawing_Fit"}, {DrawingFit, "_Mnu_Drawing_Fit"}, {SheetFit, "_Mnu_Sheet_Fit"}};
  for (const auto& [action, key] : entries) FormTexts().Constant(action, QString::fromLatin1(key), action->text());
  FormTexts().Constant(DBRadioGroup_Diameter_Display, QStringLiteral("_Lib_Diameter_Display"));
  FormTexts().Constant(RadioButton_inch, QStringLiteral("_Lib_Inch"));
  FormTexts().AddConstant(QStringLiteral("_Lib_Calculation_In_Progress"), Label_Calculation_In_Progress->text(),
                          [this](const QString& text) {
                            Label_Calculation_In_Progress->setText(text);
                            Label_Calculation_In_Progress->adjustSize();
                          });
  const std::pair<QWidget*, const char*> hints[] = {{AA_ButtonEx_Grid, "_Hint_Show_Grid"},
                                                    {AA_ButtonEx_Prop, "_Hint_Length_Height_Properties"},
                                                    {AA_ButtonEx_TechData, "_Caption_Technical_Data"},
                                                    {AA_ButtonEx_Legend, "_Hint_Legend"},
                                                    {AA_ButtonEx_Print_Drawing, "_Hint_Print_Piping_Drawing"}};
  for (const auto& [control, key] : hints) {
    // The callback stays registered with the texts and could run after the button is gone, so it
    // holds a QPointer and tests it.
    QPointer<QWidget> target(control);
    FormTexts().AddConstant(QString::fromLatin1(key), control->toolTip(), [target](const QString& text) {
      if (target) target->setToolTip(text);
    });
  }

  Timer_Message = new QTimer(this);
  Timer_Message->setObjectName("Timer_Message");
  // Fires once, shortly after EnterPage has ended, so the legend and the first message come over a
  // page that is already shown. Leave refuses while it is still running.
  Timer_Message->setSingleShot(true);
  Timer_Message->setInterval(100);
  connect(Timer_Message, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { MessageTick(); }); });
  Timer_CheckMessage = new QTimer(this);
  Timer_CheckMessage->setObjectName("Timer_CheckMessage");
  // Repeats every second while the page is entered; each tick is one half of the warning button's
  // blink.
  Timer_CheckMessage->setInterval(1000);
  connect(Timer_CheckMessage, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { CheckMessageTick(); }); });
  Timer_TechData = new QTimer(this);
  Timer_TechData->setObjectName("Timer_TechData");
  Timer_TechData->setSingleShot(true);
  Timer_TechData->setInterval(5000);
  // The popup is opened by a toggle, so one that the user has opened in the meantime must be left
  // alone: a second toggle would close it.
  connect(Timer_TechData, &QTimer::timeout, this, [this] {
    if (!Form_Technical_Data) TechDataClick();
  });
  PopupMenu_Cell = new QMenu(this);
  PopupMenu_Cell->setObjectName("PopupMenu_Cell");

  Drawing = new TDrawingObject(this);
  Drawing->setObjectName("Drawing");
  // The document is no control to show: hosted with the page's controls, always hidden.
  SetTag(Drawing, 2);
  // The document reports back through these callbacks and knows nothing of the page: busy drives
  // the indicator, a result leads to a commit.
  Drawing->Document().OnCalculationBusy = [this](bool busy) { ShowCalculationInProgress(busy); };
  Drawing->Document().OnCalculationResult = [this](const QVariant&) { CommitDrawingCalc(); };
  // Each calculation request fits the drawing while the automatic fit is on, a deferred one too.
  // A request comes in the middle of a drop or a menu command: the fit, which lays the sheet out
  // again and lets events run, follows once that edit has finished.
  Drawing->Document().OnCalculationRequested = [this] {
    // FitQueued folds several requests made before the next event turn into one fit.
    if (!AutoFit || IsGraphicDrawing() || FitQueued) return;
    FitQueued = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the fit, so that a request made while it runs can queue another. The
      // conditions are tested again because the user may have set a zoom of his own in between.
      FitQueued = false;
      if (AutoFit && !IsGraphicDrawing()) ApplyCellZoom(true);
    });
  };
  Drawing->OnMenuClick = [this](const TCellMenuItem& item) { MenuClick(item); };
  // Through these the document can ask for the two warning popups, refill them and show them
  // without holding them itself.
  Drawing->Document().WarningPopups.PipingExists = [] { return !Form_Piping_Recommendation.isNull(); };
  Drawing->Document().WarningPopups.PropertiesExists = [] { return !Form_Piping_Drawing_Properties.isNull(); };
  Drawing->Document().WarningPopups.RefreshPiping = [this] {
    if (Form_Piping_Recommendation) Form_Piping_Recommendation->InitPopup(Drawing);
  };
  Drawing->Document().WarningPopups.RefreshProperties = [this] {
    if (Form_Piping_Drawing_Properties) Form_Piping_Drawing_Properties->InitPopup(Drawing);
  };
  // Shown after a run: an open popup is filled again with what the run found.
  Drawing->Document().WarningPopups.ShowPiping = [this] {
    if (!Form_Piping_Recommendation) {
      // A popup the user closed stays closed while the level is the same: closed at level 1, a run
      // that finds level 1 again opens nothing, while level 2 opens it. CheckMessageTick sets the
      // remembered level back to 0 when the recommendation has gone, and with 0 remembered a level
      // of 0 opens nothing.
      const quint8 level = Drawing->Document().RecommendationLevel;
      if (level == RecommendationClosedAt) return;
      RecommendationClosedAt = 0;
      TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Piping_Recommendation, false);
      if (TCaptionButton* close = Form_Piping_Recommendation ? Form_Piping_Recommendation->CaptionButton_Close : nullptr) {
        // Replaces the close button's handler so that the level is noted before the popup goes.
        // The handler holds the popup by a QPointer and so can test whether it still exists.
        close->OnClick = [this, popup = QPointer<TForm_Piping_Recommendation>(Form_Piping_Recommendation)](QObject*) {
          RecommendationClosedAt = Drawing->Document().RecommendationLevel;
          if (popup) popup->close();
        };
      }
      return;
    }
    Form_Piping_Recommendation->InitPopup(Drawing);
    Form_Piping_Recommendation->show();
  };
  Drawing->Document().WarningPopups.ShowProperties = [this] {
    if (!Form_Piping_Drawing_Properties) {
      TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Piping_Drawing_Properties, false);
      return;
    }
    Form_Piping_Drawing_Properties->InitPopup(Drawing);
    Form_Piping_Drawing_Properties->show();
  };
  Drawing->Document().WarningPopups.ProcessMessages = [] { processMessages(); };

  ItemDataTable = new TMemTable(this);
  ItemDataTable->setObjectName("MemT_Item_Data");
  GOManager = new TGO_Manager();
  GOPainter = new TGO_Painter(nullptr);
  GOPainter->setObjectName("GO_Painter");
  // A split-system drawing places its units by their ports: the mouse changes nothing on it.
  GOPainter->ReadOnly = true;
  // Manager and painter point at each other, so both links have to be set before the first drawing
  // is loaded.
  GOPainter->ObjectManager = GOManager;
  GOManager->Painter = GOPainter;
  ScrollBox_Drawing_Multi->setWidget(GOPainter);
  // The sheet under the cursor gets the wheel first; the viewport gets what falls beside it.
  for (QScrollArea* box : {ScrollBox_Drawing, ScrollBox_Drawing_Multi}) WatchDrawingWheel(box, this);
  // These two come last because they use the controls and the canvas made above.
  ResetZoom();
  FormResize();
}

bool TForm_Piping_Drawing::PageMouseWheel(QWheelEvent* event) {
  return ScrollDrawingByWheel(IsGraphicDrawing() ? ScrollBox_Drawing_Multi : ScrollBox_Drawing, event);
}

// A wheel event is swallowed just when the drawing scrolled by it; otherwise it goes on to the
// base class. The move and resize events below are looked at and passed on, so the widgets still
// get them.
bool TForm_Piping_Drawing::eventFilter(QObject* watched, QEvent* event) {
  if ((IsDrawingWheel(watched, event, ScrollBox_Drawing) || IsDrawingWheel(watched, event, ScrollBox_Drawing_Multi)) &&
      PageMouseWheel(static_cast<QWheelEvent*>(event))) {
    event->accept();
    return true;
  }
  if (Splitter && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    // The cut line follows the panel's place and the sheet's scroll and zoom.
    if (watched == AA_PanelStd_Control) PlaceCutLine();
    else if (watched == AA_Drawing_Pipe) Splitter->UpdatePosition();
  }
  return TForm_Main::eventFilter(watched, event);
}

int TForm_Piping_Drawing::AvailableWidth() const {
  const QWidget* main = Form_Draw ? static_cast<QWidget*>(Form_Draw) : this;
  return main->width();
}

// ---- zoom ----
double TForm_Piping_Drawing::CellZoom() const { return AA_DrawingManager_Pipe->Zoom(); }

// These are the right and bottom edges counted from the sheet's origin, not the box's size, so
// free space left of the drawing counts in a fit. A box from 100 that is 500 wide gives 599.
QSize TForm_Piping_Drawing::DrawingExtent() const {
  const QRect box = Drawing->GetDrawingExtent(true);
  return {box.right(), box.bottom()};
}

// Updating is set around the slider because its change would run TrackBarChange, which switches
// the automatic fit off again.
void TForm_Piping_Drawing::ResetZoom() {
  AutoFit = true;
  AutoDrawingFit->setChecked(true);
  Updating = true;
  XiTrackBar_Zoom->setValue(100);
  Updating = false;
  AA_DrawingManager_Pipe->SetZoom(1.0);
  GOZoom = 1.0;
}

// Lays the cell sheet out at the manager's zoom, or at one that fits the drawing. Callers that
// want a given zoom set it on the manager first, since it is read from there. The slider shows
// whole percents: zoom 0.625 sets it to 62, and as Updating is on, that rounding does not come
// back into the zoom.
void TForm_Piping_Drawing::ApplyCellZoom(bool fit) {
  Updating = true;
  auto restore = qScopeGuard([this] { Updating = false; });
  double zoom = ClampZoom(CellZoom());
  if (fit) {
    const QSize extent = DrawingExtent();
    // The room for the drawing leaves out the vertical scroll bar, so that the bar does not cover
    // the right edge once it appears.
    const int available = AvailableWidth() - 32 - ScrollBox_Drawing->verticalScrollBar()->sizeHint().width();
    // A drawing without any extent keeps the present zoom: there is nothing to fit.
    if (extent.width() > 0 || extent.height() > 0) zoom = FitCellZoom(zoom, available, extent.width(), extent.height());
  }
  XiTrackBar_Zoom->setValue(static_cast<int>(RoundHalfEven(zoom * 100)));
  Edit_Zoom->setText(ZoomText(zoom));
  processMessages();
  // Not painted while the sheet is laid out again; never hidden, which would move the keyboard
  // from the label being typed in to the next control of the page (the zoom box).
  AA_PanelStd_Control->setUpdatesEnabled(false);
  if (Drawing->DrawingManager()) {
    Drawing->SetZoom(zoom, false, true);
    Drawing->ApplyZoom();
  } else {  // nothing loaded yet: the sheet alone
    AA_DrawingManager_Pipe->SetZoom(zoom);
    // At zoom 0.5 the sheet is 1800 by 1344 pixels. The 3600 is the same width to which the cut
    // line's position is clamped.
    AA_Drawing_Pipe->resize(int(std::lround(3600 * zoom)), int(std::lround(2688 * zoom)));
  }
  AA_PanelStd_Control->setUpdatesEnabled(true);
}

// Does for the graphic drawing what ApplyCellZoom does for the sheet. The zoom is kept in GOZoom,
// which callers set beforehand. For a fit the objects are first laid out at zoom 1, since their
// sizes are measured from that layout.
void TForm_Piping_Drawing::ApplyGOZoom(bool fit) {
  Updating = true;
  auto restore = qScopeGuard([this] { Updating = false; });
  if (fit) {
    GOPainter->SetZoom(1.0);
    GOPainter->LayoutObjects();
    double right = 0, bottom = 0;
    for (const TGO* o : GOManager->Objects) {
      right = std::max(right, double(o->X + o->Width));
      bottom = std::max(bottom, double(o->Y + o->Height));
    }
    const QSize content{int(right), int(bottom)};
    const int available = AvailableWidth() - ScrollBox_Drawing_Multi->verticalScrollBar()->sizeHint().width() - 58;
    // The fit goes by the width, and the 1.0 keeps it from enlarging. With 900 pixels free,
    // content 1200 wide gives 0.75, while content 600 wide gives 1.5 and ends at 1.0. Without
    // objects both values are GOZoom, so the zoom stays and nothing is divided by zero.
    const double width = content.width() == 0 ? GOZoom : double(available) / content.width();
    const double height = content.height() == 0 ? GOZoom : 1.0;
    GOZoom = ClampZoom(std::min(width, height));
  }
  GOZoom = ClampZoom(GOZoom);
  XiTrackBar_Zoom->setValue(static_cast<int>(RoundHalfEven(GOZoom * 100)));
  Edit_Zoom->setText(ZoomText(GOZoom));
  // An unchanged zoom still needs a layout, because the objects can be new: EnterPage comes here
  // right after loading.
  if (GOPainter->Zoom != GOZoom)
    GOPainter->SetZoom(GOZoom);
  else
    GOPainter->LayoutObjects();
  GOPainter->update();
  processMessages();
}

// Runs also when code moves the slider, which the Updating test filters out. A move by the user
// ends the automatic fit, or the next calculation request would undo it. Position 75 becomes zoom
// 0.75.
void TForm_Piping_Drawing::TrackBarChange(int position) {
  if (Updating) return;
  AutoFit = false;
  AutoDrawingFit->setChecked(false);
  if (IsGraphicDrawing()) {
    GOZoom = position / 100.0;
    ApplyGOZoom(false);
  } else {
    AA_DrawingManager_Pipe->SetZoom(position / 100.0);
    ApplyCellZoom(false);
  }
  processMessages();
}

void TForm_Piping_Drawing::EditZoomDone() {
  if (Updating) return;
  AutoFit = false;
  AutoDrawingFit->setChecked(false);
  // A text that cannot be read leaves the zoom as it was, but the automatic fit is off all the
  // same.
  const std::optional<double> zoom = ParseZoomText(Edit_Zoom->text());
  if (zoom) {
    if (IsGraphicDrawing())
      GOZoom = *zoom;
    else
      AA_DrawingManager_Pipe->SetZoom(ClampZoom(*zoom));
  }
  ApplyZoom(false);
}

void TForm_Piping_Drawing::MenuZoom(QAction* action) {
  if (Updating || !action) return;
  // A fit shows the whole drawing: from its origin, wherever the view was scrolled.
  const auto fit = [this] {
    ApplyZoom(true);
    ShowDrawingFromOrigin(IsGraphicDrawing() ? ScrollBox_Drawing_Multi : ScrollBox_Drawing);
  };
  if (action == AutoDrawingFit) {
    // Qt has already switched the checkable entry when triggered arrives, so its state is the new
    // one. Switching it off keeps the present zoom.
    AutoFit = AutoDrawingFit->isChecked();
    if (AutoFit) fit();
    return;
  }
  // The other entries set the zoom once. With the automatic fit left on, the next calculation
  // request would replace it.
  AutoFit = false;
  AutoDrawingFit->setChecked(false);
  if (action == DrawingFit) {
    fit();
  } else if (action == SheetFit) {
    if (IsGraphicDrawing()) return;
    // A row is 112 pixels high at zoom 1: in a box 560 high, ten rows give 560 / 1120 = 0.5. The
    // lower bound of one row keeps the division from a zero.
    const int rows = std::max(1, AA_Drawing_Pipe->YCellsCount());
    AA_DrawingManager_Pipe->SetZoom(ClampZoom(double(ScrollBox_Drawing->height()) / (rows * 112)));
    ApplyCellZoom(false);
  } else if (action == Zoom100 || action == Zoom200) {
    const double z = action == Zoom100 ? 1.0 : 2.0;
    if (IsGraphicDrawing())
      GOZoom = z;
    else
      AA_DrawingManager_Pipe->SetZoom(z);
    ApplyZoom(false);
  }
}

// ---- entering and leaving ----
// Back from a later step, the grouping may no longer be the one whose lines' technology the menu
// handed over: another one can have been chosen since, and its drawing is the one loaded.
void TForm_Piping_Drawing::EnterBackward() {
  if (const QString code = TForm_Piping_Drawing_Menu::LinesTechnologyCode(); !code.isEmpty()) SetParam1(code);
  TForm_Main::EnterBackward();
}

// Prepares the page for the drawing the query stands on. The view, the scroll bars and the canvas
// hooks are set first, then the drawing is loaded, then unit and zoom are applied to it, because
// both work on the loaded content. The two message timers start last.
void TForm_Piping_Drawing::EnterPage() {
  TechnologyCode = GetParam1().toString();
  MessageShown = false;
  AA_Drawing_Pipe->SetShowGrid(Manager ? Manager->DisplayGrid : true);
  AA_ButtonEx_Grid->SetDown(AA_Drawing_Pipe->ShowGrid());
  if (DataModule_Selection) DataModule_Selection->OpenRevisionSelection();
  // A visit starts with calculations running, whatever the last one left, and the button and its
  // hint are set to match.
  Drawing->Document().SetCalculationDeferred(false);
  AA_ButtonEx_Defer_Drawing_Calculation->SetDown(false);
  AA_ButtonEx_Defer_Drawing_Calculation->setToolTip(UiGetText("_Hint_Defer_Calculation"));
  ResetZoom();
  const bool graphic = IsGraphicDrawing();
  ScrollBox_Drawing->setVisible(!graphic);
  PageScroller_Bar->setVisible(!graphic);
  ScrollBox_Drawing_Multi->setVisible(graphic);
  XiTrackBar_Zoom->setEnabled(!graphic);
  Edit_Zoom->setEnabled(!graphic);
  JvSpeedButton_Zoom->setEnabled(!graphic);
  AA_ButtonEx_Grid->setEnabled(!graphic);
  ScrollBox_Drawing->horizontalScrollBar()->setValue(0);
  ScrollBox_Drawing->verticalScrollBar()->setValue(0);
  ScrollBox_Drawing_Multi->horizontalScrollBar()->setValue(0);
  ScrollBox_Drawing_Multi->verticalScrollBar()->setValue(0);
  // The handlers write into cells, so they are set for the cell sheet and cleared for a graphic
  // drawing.
  hookManager(!graphic);

  int drawingId = 0;
  // The drawing's own diameter unit (the press-fitted options set it); the default without one.
  int unit = Manager ? Manager->DisplayUnit : 0;
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing->Active()) {
    TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
    // An edit still pending in the shared query is stored before the drawing is loaded.
    if (q->State() == dsEdit || q->State() == dsInsert) q->Post();
    if (!q->IsEmpty()) {
      drawingId = q->FieldByName("DR_ID")->AsInteger();
      // A stored 1 means inch and any other number counts as 0. An empty field keeps the program's
      // default taken above.
      if (!q->FieldByName("DR_DISPLAY_UNIT")->IsNull()) unit = q->FieldByName("DR_DISPLAY_UNIT")->AsInteger() == 1 ? 1 : 0;
    }
  }
  // Without a drawing row the id passed is 0. Both the cell manager and the object manager are
  // handed over, and the document gets its content for either kind of drawing here.
  Drawing->LoadDrawing(drawingId, AA_DrawingManager_Pipe, GOManager, GetParam0().toInt(), false, 1);
  Updating = true;
  RadioButton_inch->setChecked(unit == 1);
  RadioButton_mm->setChecked(unit != 1);
  Updating = false;
  Drawing->SetDiameterDisplay(unit);
  if (graphic) ApplyGOZoom(false);
  else ApplyCellZoom(AutoFit);

  const int documents = TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Technical_Data, true);
  // Just a result of 1 shows the button. The popup then also opens by itself after five seconds,
  // for one kind of technology and a drawing built on this visit.
  if (documents == 1) {
    SetControlTag(AA_ButtonEx_TechData, 0);
    if (IsKvrtCode(TechnologyCode) && Drawing->Document().BuiltNow) Timer_TechData->start();
  } else {
    SetControlTag(AA_ButtonEx_TechData, 2);
  }
  SetControlTag(AA_ButtonEx_Lokring, 2);
  Timer_Message->start();
  Timer_CheckMessage->start();
}

// The second half of entering, run once the page is up. A drawing built on this visit gets its
// legend, which closes by its own timer, and on a cell sheet an information message. For one
// technology the message starts with a sentence chosen by whether the first multikit's limit was
// raised.
void TForm_Piping_Drawing::MessageTick() {
  Timer_Message->stop();
  MessageShown = true;
  if (Drawing->Document().BuiltNow) {
    TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Piping_Drawing_Legend, false);
    if (Form_Piping_Drawing_Legend) Form_Piping_Drawing_Legend->Timer_Close->start();
    processMessages();
    if (!IsGraphicDrawing()) {
      QString text;
      const bool kvrt = IsKvrtCode(TechnologyCode);
      if (kvrt)
        text = UiGetText(FirstMultikitLimitRaised(&Drawing->Document()) ? "_MsgWarn_IU_Not_Exceeded"
                                                                         : "_MsgWarn_IU_Exceeded") +
               "\r\n\r\n";
      text += UiGetText("_MsgInfo_PipingDrawing");
      ShowMessageDialog(text, mtInformation, mbOK, 0, 1, -1, kvrt ? 0 : 3000);
    }
  }
  // A split system's lengths and heights are typed in the item data grid: it opens on every visit.
  if (IsGraphicDrawing() && PipingDrawingServices().OpenItemData) PipingDrawingServices().OpenItemData(this);
}

void TForm_Piping_Drawing::CheckMessageTick() {
  const quint8 recommendation = Drawing->Document().RecommendationLevel, rules = Drawing->Document().RuleWarningLevel;
  if (recommendation == 0) RecommendationClosedAt = 0;
  // A warning is pending while its level is above 0 and its popup is not open. BlinkOn then flips
  // at each tick, so the button changes picture every second; opening the popups or clearing the
  // levels brings back picture 14 at the next tick.
  const bool pending = (recommendation != 0 && !Form_Piping_Recommendation) ||
                       (rules != 0 && !Form_Piping_Drawing_Properties);
  BlinkOn = pending && !BlinkOn;
  SkinButton(AA_ButtonEx_Prop, BlinkOn ? 15 : 14);
  AA_ButtonEx_Prop->setProperty("blink", BlinkOn);
  if (TMessage_Manager* mm = MessageManager()) {
    // Level 2 in either warning puts up the message. In the other case an empty text is passed for
    // the same button, which takes the place of an earlier message.
    if (recommendation == 2 || rules == 2)
      mm->ShowMessage(UiGetText("_MsgWarn_ExceedePiping"), true, true, AA_ButtonEx_Prop,
                      2);  // the warning icon
    else
      mm->ShowMessage(QString(), true, true, AA_ButtonEx_Prop);
  }
}

bool TForm_Piping_Drawing::Leave(bool forward) {
  // The first message has not run yet. Leaving now would let MessageTick open its popup and dialog
  // over another page, so the caller has to try again.
  if (Timer_Message->isActive()) return false;
  if (!TForm_Main::Leave(forward)) return false;
  Drawing->Document().Deactivate();
  if (forward && Drawing->Document().Calculation.UnitsNotOnDrawing)
    ShowMessageDialog(UiGetText("_MsgWarn_IU_Not_On_Drawing"), mtWarning, mbOK, 0, 1, -1, 3000);
  // The timers stop before the popups are deleted: a late tick would count a deleted popup as a
  // pending warning or open the technical data again.
  Timer_CheckMessage->stop();
  Timer_TechData->stop();
  // The canvas lives on with the page, so its handlers are cleared until the next EnterPage sets
  // them.
  hookManager(false);
  delete Form_Technical_Data.data();
  delete Form_Piping_Recommendation.data();
  delete Form_Piping_Drawing_Properties.data();
  closeItemData();
  delete Form_Piping_Drawing_Legend.data();
  if (PipingDrawingServices().PrintSetup) PipingDrawingServices().PrintSetup(this, false);
  return true;
}

// The steps run from the drawing outwards: end the deferral, stop the calculation, let the base
// class save, commit the drawing row, then keep the settings. A false from one of the first checks
// returns at once, so nothing after it is written and the page stays.
bool TForm_Piping_Drawing::Save(bool forward) {
  Drawing->Document().SetCalculationDeferred(false);
  AA_ButtonEx_Defer_Drawing_Calculation->SetDown(false);
  AA_ButtonEx_Defer_Drawing_Calculation->setToolTip(UiGetText("_Hint_Defer_Calculation"));
  // A run that does not stop refuses the save, since its results could otherwise be written while
  // the row is being committed.
  if (!Drawing->Document().StopCalculation()) return false;
  if (!TForm_Main::Save(forward)) return false;
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing->Active() &&
      !PostAndCommitOrSay(Datamodule_Drawing->IBQ_Drawing, true))
    return false;
  if (Manager) {
    Manager->DisplayGrid = AA_Drawing_Pipe->ShowGrid();
    if (!WriteRegistryValue(QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromLatin1(ProductKey), "Display_Grid",
                            Manager->DisplayGrid ? 1 : 0, QString(), kindInteger))
      CoreServices().ShowError(TextOr("_MsgErr_Settings_Not_Saved",
                                      "Your settings could not be saved: the settings file could not be written whole. "
                                      "The earlier settings are kept."));
  }
  if (DataModule_Parameters) {
    TIBQuery* p = DataModule_Parameters->IBQuery_Parameters;
    try {
      if (!p->Active()) p->Open();
      // The row is found by its code and edited, or appended when there is none, so saving again
      // does not add a second one.
      if (p->Locate("PA_CODE", "displayunit"))
        p->Edit();
      else {
        p->Append();
        p->FieldByName("PA_CODE")->SetAsString("displayunit");
      }
      p->FieldByName("PA_INTEGER_1")->SetValue(RadioButton_inch->isChecked() ? 1 : 0);
      p->Post();
    } catch (...) {
      // The unit is a preference: the stored one stays, and the row is written once more below.
      if (p->State() == dsEdit || p->State() == dsInsert) {
        p->FieldByName("PA_INTEGER_1")->SetValue(1);
        p->Post();
      }
    }
    // EnterPage falls back on this value for a drawing without a unit of its own.
    if (Manager) Manager->DisplayUnit = p->FieldByName("PA_INTEGER_1")->AsInteger();
    p->Close();
    // A retaining commit keeps the transaction open for the other queries that use it.
    if (p->Transaction() && p->Transaction()->InTransaction()) p->Transaction()->CommitRetaining();
  }
  if (Manager) Manager->LoadDesignParameters();
  return true;
}

// Without a page for step 16 or a main window the click ends after the base class's part.
void TForm_Piping_Drawing::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (TForm_Main* next = PageOfStep(16); next && Form_Draw) Form_Draw->ShowPage(next, this, true);
}

// Places everything by the main window's size. With CLOSE at 700 the panel is 700 - 65 - 65 = 570
// high, of which the bar takes 124 and the sheet 446. The lower bounds of 200 and 300 keep the
// sizes positive in a very small window. The graphic view takes the whole panel, as it has no bar.
void TForm_Piping_Drawing::FormResize() {
  const QWidget* main = Form_Draw ? static_cast<QWidget*>(Form_Draw) : this;
  // The drawing stops a row above CLOSE, PREVIOUS and NEXT: the row holds the page's own controls.
  const int closeTop = Form_Draw && Form_Draw->AA_Button_Close ? Form_Draw->AA_Button_Close->y() : main->height() - 89;
  const int panelHeight = std::max(200, closeTop - 65 - 65);
  AA_PanelStd_Control->setGeometry(29, 65, std::max(300, main->width() - 2 * 29), panelHeight);
  const int barHeight = 124;
  PageScroller_Bar->setGeometry(0, 0, AA_PanelStd_Control->width(), barHeight);
  ScrollBox_Drawing->setGeometry(0, barHeight, AA_PanelStd_Control->width(), panelHeight - barHeight);
  ScrollBox_Drawing_Multi->setGeometry(0, 0, AA_PanelStd_Control->width(), panelHeight);
  const int y = AA_PanelStd_Control->geometry().bottom();
  // The section buttons are hidden here: the row starts under the drawing's left edge.
  Edit_Zoom->move(AA_PanelStd_Control->x() + 11, y + 19);
  JvSpeedButton_Zoom->setGeometry(Edit_Zoom->geometry().right() + 1, y + 19, 20, 22);
  XiTrackBar_Zoom->move(JvSpeedButton_Zoom->geometry().right() + 4, y + 8);
  DBRadioGroup_Diameter_Display->move(XiTrackBar_Zoom->geometry().right() + 11, y + 10);
  // Runs along the row: each shown button starts 11 pixels after the one before, and after the
  // loop x is the place for the deferral button and the indicator.
  int x = DBRadioGroup_Diameter_Display->geometry().right() + 11;
  for (TAA_ButtonEx* b : {AA_ButtonEx_Grid, AA_ButtonEx_Prop, AA_ButtonEx_TechData, AA_ButtonEx_Legend,
                          AA_ButtonEx_Print_Drawing, AA_ButtonEx_Lokring}) {
    if (ControlTag(b) == 2) continue;  // a hidden button leaves no gap
    b->move(x, y + 15);
    x = b->geometry().right() + 11;
  }
  // The deferral button and the calculation indicator take turns in one place, after the last
  // shown button, whatever the indicator's translated width.
  AA_ButtonEx_Defer_Drawing_Calculation->move(x, y + 15);
  Image_Working->move(x, y + 18);
  // A translation longer than the room left in the window takes two lines beside the picture.
  QLabel* label = Label_Calculation_In_Progress;
  const int left = Image_Working->geometry().right() + 4;
  // The text may reach to 29 pixels from the window's right edge, but gets at least 80 pixels so
  // that wrapping still has a usable width.
  const int room = std::max(80, main->width() - 29 - left);
  label->setWordWrap(false);
  QSize size = label->sizeHint();
  if (size.width() > room) {
    label->setWordWrap(true);
    size = QSize(room, label->heightForWidth(room));
  }
  // The text is centred on the 32 pixel picture: 16 high, it starts 8 pixels below the picture's
  // top; a text higher than the picture starts above it.
  label->setGeometry(left, y + 18 + (Image_Working->height() - size.height()) / 2, size.width(), size.height());
}

// ---- actions ----
void TForm_Piping_Drawing::GridClick() {
  // The sheet holds the state and the button copies it, so the two agree whatever the button did
  // by itself on the click. Save keeps the state in the settings.
  AA_Drawing_Pipe->SetShowGrid(!AA_Drawing_Pipe->ShowGrid());
  AA_ButtonEx_Grid->SetDown(AA_Drawing_Pipe->ShowGrid());
}

// The button has already changed when this runs, so Down is the new state. The hint names what the
// next click will do, which is the opposite of the state.
void TForm_Piping_Drawing::DeferClick() {
  auto* b = AA_ButtonEx_Defer_Drawing_Calculation;
  b->setToolTip(UiGetText(b->Down() ? "_Hint_Activate_Calculation" : "_Hint_Defer_Calculation"));
  Drawing->Document().SetCalculationDeferred(b->Down());
}

// One shared set of callbacks, made at the first call, through which the page reaches printing and
// the item data grid. A callback may be unset, so the page tests it before calling.
TPipingDrawingServices& PipingDrawingServices() {
  static TPipingDrawingServices services;
  return services;
}

// Null for a graphic drawing, and for a cell sheet until EnsureCutLine has made the line.
TDrawing_Splitter* TForm_Piping_Drawing::CutLine() const { return IsGraphicDrawing() ? nullptr : Splitter; }

void TForm_Piping_Drawing::PrintClick() {
  // Before the setup opens the sheet is fitted, so the whole drawing and its cut line show while
  // it is open; the click that closes it leaves the zoom.
  if (!IsGraphicDrawing()) {
    const auto& open = PipingDrawingServices().PrintSetupOpen;
    // MenuZoom also switches the automatic fit off, so a calculation request does not change the
    // zoom again while the setup is open.
    if (!(open && open())) MenuZoom(SheetFit);
    EnsureCutLine();
  }
  if (PipingDrawingServices().PrintSetup) PipingDrawingServices().PrintSetup(this, true);
}

// The pixel of position 0 in the widget that holds the line. mapTo takes in the sheet's scrolling,
// so the origin moves left, even below 0, as the user scrolls right. Before the line has a parent
// it is the sheet's margin alone.
int TForm_Piping_Drawing::CutLineOrigin() const {
  QWidget* parent = Splitter && Splitter->Line() ? Splitter->Line()->parentWidget() : nullptr;
  if (!parent) return AA_Drawing_Pipe->HMargin;
  return AA_Drawing_Pipe->mapTo(parent, QPoint(AA_Drawing_Pipe->HMargin, 0)).x();
}

// Made at the first print and kept for the page's life. The callbacks are set before PlaceCutLine,
// which already converts the position through them.
void TForm_Piping_Drawing::EnsureCutLine() {
  if (Splitter) return;
  Splitter = new TDrawing_Splitter(this);
  // The two conversions undo each other: with the origin at 100 and zoom 0.5, pixel 400 is
  // position (400 - 100) / 0.5 = 600, and 600 * 0.5 + 100 is 400 again. A zoom of 0 counts as 1,
  // which avoids the division.
  Splitter->OnPixelToPosition = [this](int pixel) {
    const double zoom = CellZoom();
    return zoom > 0 ? (pixel - CutLineOrigin()) / zoom : double(pixel - CutLineOrigin());
  };
  Splitter->OnPositionToPixel = [this](double position) {
    const double zoom = CellZoom();
    return int(RoundHalfEven(zoom > 0 ? position * zoom : position)) + CutLineOrigin();
  };
  // Looks the query up at the moment of storing, so the position goes to the drawing that is
  // current then.
  Splitter->OnStore = [](double position) {
    StoreCutPosition(Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr, position);
  };
  // On the widget that holds the drawing panel (the main window once the page is hosted).
  Splitter->Attach(AA_PanelStd_Control->parentWidget() ? AA_PanelStd_Control->parentWidget() : this);
  // The filters tell eventFilter of moves and sizes: the panel's when the window changes, the
  // sheet's when it is scrolled or zoomed.
  AA_PanelStd_Control->installEventFilter(this);
  AA_Drawing_Pipe->installEventFilter(this);
  PlaceCutLine();
}

// Puts the grips just outside the panel. For a panel at 65 that is 400 high, with grips of 20, the
// line is 406 high and the top grip starts at 45. The line then runs from 62 to 468, and the
// bottom grip starts at 465, right under the panel, with the 3 pixel overlaps at both ends.
void TForm_Piping_Drawing::PlaceCutLine() {
  if (!Splitter) return;
  const QRect panel = AA_PanelStd_Control->geometry();
  Splitter->SetHeight(panel.height() + Splitter->GripHeight + 6);
  Splitter->SetTop(panel.top() - Splitter->GripHeight);
  Splitter->UpdatePosition();
}

void TForm_Piping_Drawing::LegendClick() { TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Piping_Drawing_Legend, false); }

void TForm_Piping_Drawing::TechDataClick() {
  TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Technical_Data, false);
  // The toggle may just have closed the popup; the print callback is given to one that is open.
  if (Form_Technical_Data) Form_Technical_Data->OnPrintConnectionRecap = PipingDrawingServices().PrintConnectionRecap;
}

// Opens and closes three windows together: the properties, the item data and the recommendation.
// The properties popup decides: if the toggle closed it, the other two go as well.
void TForm_Piping_Drawing::PropClick() {
  TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Piping_Drawing_Properties, false);
  if (!Form_Piping_Drawing_Properties) {
    closeItemData();
    delete Form_Piping_Recommendation.data();
    return;
  }
  if (PipingDrawingServices().OpenItemData) PipingDrawingServices().OpenItemData(this);
  // Toggled just when it is absent, since a recommendation already open from a run would be closed
  // by the toggle.
  if (!Form_Piping_Recommendation) TForm_Ancestor_Popup::TogglePopup(Drawing, Form_Piping_Recommendation, false);
}

// Changes the display at once and leaves the row in edit; Save posts it. The test for an empty
// field is needed because an empty one reads as 0, so choosing mm would otherwise not be stored.
void TForm_Piping_Drawing::SetDisplayUnit(int unit) {
  processMessages();
  Drawing->SetDiameterDisplay(unit);
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing->Active() && !Datamodule_Drawing->IBQ_Drawing->IsEmpty()) {
    TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
    if (q->FieldByName("DR_DISPLAY_UNIT")->AsInteger() != unit || q->FieldByName("DR_DISPLAY_UNIT")->IsNull()) {
      if (q->State() == dsBrowse) q->Edit();
      q->FieldByName("DR_DISPLAY_UNIT")->SetValue(unit);
    }
  }
}

// Makes a finished run's results permanent. A failed commit is rolled back and reported, and the
// error ends here. The popup and the item data grid are refreshed in both cases, so they show what
// the document holds now.
void TForm_Piping_Drawing::CommitDrawingCalc() {
  if (!DataModule_Main) return;
  TIBTransaction* t = DataModule_Main->IBTransaction_User;
  try {
    if (t->InTransaction()) t->CommitRetaining();
  } catch (const std::exception&) {
    try {
      if (t->InTransaction()) t->RollbackRetaining();
    } catch (const std::exception&) {
      // The connection is gone; the message below says the calculation was not stored.
    }
    ShowMessageDialog(UiGetText("_MsgErr1012"), mtError, mbOK);
  }
  if (Form_Piping_Drawing_Properties) Form_Piping_Drawing_Properties->InitPopup(Drawing);
  if (PipingDrawingServices().RefreshItemData) PipingDrawingServices().RefreshItemData(this);
}

void TForm_Piping_Drawing::closeItemData() {
  if (PipingDrawingServices().CloseItemData) PipingDrawingServices().CloseItemData();
}

void TForm_Piping_Drawing::ShowCalculationInProgress(bool busy) {
  // By their tags, so that showing the page again shows the indicator only while a run goes on.
  // The deferral button takes the indicator's place between runs: the user defers while editing.
  SetControlTag(Image_Working, busy ? 0 : 2);
  SetControlTag(Label_Calculation_In_Progress, busy ? 0 : 2);
  SetControlTag(AA_ButtonEx_Defer_Drawing_Calculation, busy ? 2 : 0);
}

// Sets or clears the canvas's handlers as one group. A handler added below needs its line in the
// clearing part too, or it would stay active after Leave.
void TForm_Piping_Drawing::hookManager(bool on) {
  TAA_DrawingManager* m = AA_DrawingManager_Pipe;
  if (!on) {
    m->OnDragDropCanAccept = nullptr;
    m->OnDragDropped = nullptr;
    m->OnDataChanged = nullptr;
    m->OnPopupMenu = nullptr;
    m->OnTextChanged = nullptr;
    m->OnTextMoved = nullptr;
    return;
  }
  // The canvas asks about a place (a cell without data when free) and leaves the move to us.
  // The document decides by its tree rules; a refused drop changes nothing.
  m->OnDragDropCanAccept = [this](TAA_CellObject* dragged, TAA_CellObject* target, bool& accept) {
    accept = Drawing->CanAcceptDrop(dragged, target);
  };
  m->OnDragDropped = [this](TAA_CellObject* dragged, TAA_CellObject* target) {
    sys::RunInBoundary([&] {
      // The branch rules are checked just after a drop that DropCell took, as a refused one left
      // the tree as it was.
      if (Drawing->DropCell(dragged, target)) Drawing->Document().CheckBranchRules();
    });
  };
  m->OnDataChanged = [this](TAA_CellObject* cell, TAA_DataChangeType) { storeLater(cell); };
  m->OnPopupMenu = [this](TAA_CellObject* cell, const QPoint& pos) { CellPopup(cell, pos); };
  // Only a pipe length and height within the stored bounds, and the comment, are taken.
  m->OnTextChanged = [this](TAA_CellObject* cell, int index, const QString& text, bool& accept) {
    // While the document is read-only or saving, the edit is refused; otherwise LabelEditAccepted
    // judges the text by the label's index.
    accept = !Drawing->Document().ReadOnly && !Drawing->Document().Saving && LabelEditAccepted(index, text);
    if (!accept) return;
    // The typed text stands alone in label 10: the prefix and suffix belonged to the text it
    // replaces. An emptied label keeps them.
    if (index == 10 && !text.isEmpty()) {
      cell->GetLabel(10)->SetPrefix(QString());
      cell->GetLabel(10)->SetSuffix(QString());
    }
    // The lines whose drawings carry the charge keep an edited length or height at once.
    const TSeriesFlags& series = Drawing->Document().Series;
    storeLater(cell, series.KvlKdm || series.Kvrt);
  };
  // A label's new place goes into its row; nothing the calculation reads changed.
  m->OnTextMoved = [this](TAA_CellObject* cell, int) { storeLater(cell, false, false); };
}

// The canvas changes the cell after its event returns: the write-back follows on the next turn.
void TForm_Piping_Drawing::storeLater(TAA_CellObject* cell, bool saveNow, bool edited) {
  if (!cell || Drawing->Document().ReadOnly) return;
  const QVariant key = cell->Data;
  QTimer::singleShot(0, this, [this, key, saveNow, edited] {
    sys::RunInBoundary([&] {
      TAA_CellObject* c = AA_DrawingManager_Pipe->FindCellByData(key);
      if (!c || !Drawing->StoreCell(c, saveNow) || !edited) return;
      Drawing->Document().CheckBranchRules();
      Drawing->Document().RequestCalculation(false);
    });
  });
}


// A chosen entry goes through OnMenuClick, which FormCreate ties to MenuClick, so the command
// takes one path whichever submenu it comes from.
void TForm_Piping_Drawing::fillMenu(QMenu* menu, const QList<TCellMenuItem>& items) {
  FillCellMenu(menu, items, [this](const TCellMenuItem& item) {
    if (Drawing->OnMenuClick) Drawing->OnMenuClick(item);
  });
}

// No menu opens without a cell, on a read-only drawing, while the document is busy, or on a cell
// outside container kind 2. MenuCell is set first because popup returns at once: the choice comes
// later, and MenuClick reads the cell from there.
void TForm_Piping_Drawing::CellPopup(TAA_CellObject* cell, const QPoint& screenPos) {
  if (!cell || Drawing->Document().ReadOnly || Drawing->Document().Busy() || cell->ContainerKind() != 2) return;
  Drawing->MenuCell = cell;
  Drawing->BuildContextMenu(cell);
  PopupMenu_Cell->clear();
  fillMenu(PopupMenu_Cell, Drawing->PopupMenu);
  if (!Drawing->PopupMenu.isEmpty()) PopupMenu_Cell->popup(screenPos);
}

void TForm_Piping_Drawing::MenuClick(const TCellMenuItem& item) {
  TAA_CellObject* cell = Drawing->MenuCell;
  // The document may have dropped its menu cell between the opening of the menu and the choice;
  // the command is then ignored.
  if (!cell) return;
  RunCellMenuCommand(Drawing, cell, item);
}

// moc's code for the classes of uForm_Piping_Drawing.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Piping_Drawing.cpp"
