/*
 * Shows the current group's control drawing as graphic objects in a scrolled, zoomable view, with
 * buttons for popups. TDrawingObject loads the drawing, TGO_Manager holds its objects and
 * TGO_Painter lays them out and draws them. FormCreate builds these three and must run before
 * RefreshPage, which follows the group list, loads the drawing, fits the zoom and installs the
 * handlers that Leave removes. Slider, edit field and menu all change Zoom and pass through
 * ApplyZoom, with Ready blocking calls back into it. The properties table mirrors the drawing and
 * is marked as objects are selected.
 */
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"

#include "drawings/core/uDrawingZoom.h"
#include "drawings/electrical/uElectricalServices.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

#include "Comp/AA_Fonctions.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uControlFactory.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/uDrawingObject.h"
#include "drawings/uDrawingWheel.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"
#include "app/uDataModule_Reference.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Electrical_Drawing_2::Class = PageClassOf<TForm_Electrical_Drawing_2>(
    "TForm_Electrical_Drawing_2", 4, 16, 0, true, "Title_Electrical_Drawing_Regulation");
QPointer<TForm_Electrical_Drawing_2> Form_Electrical_Drawing_2;


namespace {

constexpr int kStep = 16;
constexpr int kPipingDrawingMenuStep = 13;

// Gives 0 when the drawing list is missing, closed or empty, so callers can treat 0 as no drawing.
int currentDrawingId() {
  TDataSet* d = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  if (!d || !d->Active() || d->IsEmpty()) return 0;
  return d->FieldByName(QStringLiteral("DR_ID"))->AsInteger();
}

}  // namespace

TForm_Electrical_Drawing_2::TForm_Electrical_Drawing_2(QWidget* parent) : TForm_Main(parent) {
  setObjectName(QStringLiteral("Form_Electrical_Drawing_2"));
  Panel_Control = new TAA_PanelStd(this);
  Panel_Control->setObjectName(QStringLiteral("Panel_Control"));
  Panel_Control->setGeometry(29, 65, 900, 520);
  ScrollBox_Drawing = new QScrollArea(Panel_Control);
  ScrollBox_Drawing->setObjectName(QStringLiteral("ScrollBox_Drawing"));
  ScrollBox_Drawing->setGeometry(0, 0, 900, 520);
  ScrollBox_Drawing->setWidgetResizable(false);
  ScrollBox_Drawing->setBackgroundRole(QPalette::Base);
  Edit_Zoom = new QLineEdit(this);
  Edit_Zoom->setObjectName(QStringLiteral("Edit_Zoom"));
  Edit_Zoom->resize(50, 22);
  Edit_Zoom->setValidator(NewZoomValidator(Edit_Zoom));
  JvSpeedButton_Zoom = new QToolButton(this);
  JvSpeedButton_Zoom->setObjectName(QStringLiteral("JvSpeedButton_Zoom"));
  JvSpeedButton_Zoom->resize(22, 22);
  PopupMenu_Zoom = new QMenu(this);
  PopupMenu_Zoom->setObjectName(QStringLiteral("PopupMenu_Zoom"));
  // A fit shows the whole drawing: from its origin, wherever the view was scrolled.
  QAction* drawingFit = PopupMenu_Zoom->addAction(QStringLiteral("Drawing fit"), this, [this] {
    ApplyZoom(true);
    ShowDrawingFromOrigin(ScrollBox_Drawing);
  });
  drawingFit->setObjectName("mmZoom_Drawing_Fit");
  FormTexts().Constant(drawingFit, QStringLiteral("_Mnu_Drawing_Fit"), drawingFit->text());
  // The fixed entries set the factor themselves and pass false, so ApplyZoom keeps it instead of
  // working out a fit.
  PopupMenu_Zoom->addAction(QStringLiteral("100 %"), this, [this] {
    SetZoomValue(1);
    ApplyZoom(false);
  })->setObjectName("mmZoom_100");
  PopupMenu_Zoom->addAction(QStringLiteral("200 %"), this, [this] {
    SetZoomValue(2);
    ApplyZoom(false);
  })->setObjectName("mmZoom_Big");
  JvSpeedButton_Zoom->setMenu(PopupMenu_Zoom);
  JvSpeedButton_Zoom->setPopupMode(QToolButton::InstantPopup);
  XiTrackBar_Zoom = new QSlider(Qt::Horizontal, this);
  XiTrackBar_Zoom->setObjectName(QStringLiteral("XiTrackBar_Zoom"));
  // The slider counts in percent while Zoom is a factor: position 75 stands for 0.75.
  XiTrackBar_Zoom->setRange(30, 200);
  XiTrackBar_Zoom->resize(150, 24);
  AA_ButtonEx_ResetPos = NewIconButton(this, "AA_ButtonEx_ResetPos", QStringLiteral("Reset units position to automatic values."), 16);
  AA_ButtonEx_Prop = NewIconButton(this, "AA_ButtonEx_Prop", QStringLiteral("Units properties"), 14);
  AA_ButtonEx_TechData = NewIconButton(this, "AA_ButtonEx_TechData", QStringLiteral("Technical data"), 6);
  AA_ButtonEx_Legend = NewIconButton(this, "AA_ButtonEx_Legend", QStringLiteral("Legend"), 11);
  AA_ButtonEx_Print_Drawing = NewIconButton(this, "AA_ButtonEx_Print_Drawing", QStringLiteral("Print control drawing"), 10);
  AA_ButtonEx_Help = NewIconButton(this, "AA_ButtonEx_Help", QStringLiteral("Help"), 5);
  // The buttons' hints by their constants, renewed at every language change.
  const std::pair<QWidget*, const char*> hints[] = {{AA_ButtonEx_ResetPos, "_Hint_Reset_Units_Position"},
                                                    {AA_ButtonEx_Prop, "_Hint_Units_Properties"},
                                                    {AA_ButtonEx_TechData, "_Caption_Technical_Data"},
                                                    {AA_ButtonEx_Legend, "_Hint_Legend"},
                                                    {AA_ButtonEx_Print_Drawing, "_Hint_Print_Control_Drawing"},
                                                    {AA_ButtonEx_Help, "_Hint_Help"}};
  for (const auto& [control, key] : hints) {
    // FormTexts() keeps the callback for later language changes, when the button may already be
    // gone; the QPointer then reads null and the callback does nothing.
    QPointer<QWidget> target(control);
    FormTexts().AddConstant(QString::fromLatin1(key), control->toolTip(), [target](const QString& text) {
      if (target) target->setToolTip(text);
    });
  }
  AA_DrawingManager_Elec2 = new TAA_DrawingManager(this);
  AA_DrawingManager_Elec2->setObjectName(QStringLiteral("AA_DrawingManager_Elec2"));
  // The control-system drawing is made of graphic objects: nothing on a cell grid is dragged here.
  AA_DrawingManager_Elec2->SetEnableCellDrag(false);
  AA_DrawingManager_Elec2->EnableLabelDrag = false;
  // RefreshPage starts this single shot, so the technical data opens a moment after the page is
  // set up rather than in the middle of it.
  Timer_TechData.setInterval(100);
  Timer_TechData.setSingleShot(true);
  properties_ = std::make_unique<TMemTable>();
}

// The popups go first, because they were opened on the document and the print setup still uses it
// while closing. Painter and manager then drop their pointers to each other, so neither follows
// one to a deleted object. The manager itself, a unique_ptr member, lives until after this body
// and so outlasts the document. If FormCreate never ran, the pointers are null and the deletes do
// nothing.
TForm_Electrical_Drawing_2::~TForm_Electrical_Drawing_2() {
  FreePopups();
  if (painter_) painter_->ObjectManager = nullptr;
  if (manager_) manager_->Painter = nullptr;
  delete document_.data();
  delete painter_.data();
}

void TForm_Electrical_Drawing_2::FormCreate() {
  TForm_Main::FormCreate();
  SkinStyle = 7;
  SkinVariant = 10;
  SectionButtonsEnabled = false;
  document_ = new TDrawingObject(nullptr);
  // The slider starts at 100 to match a Zoom of 1, without sending a change signal.
  XiTrackBar_Zoom->blockSignals(true);
  XiTrackBar_Zoom->setValue(100);
  XiTrackBar_Zoom->blockSignals(false);
  Zoom = 1;
  manager_ = std::make_unique<TGO_Manager>();
  painter_ = new TGO_Painter();
  painter_->ObjectManager = manager_.get();
  manager_->Painter = painter_;
  // The scroll area takes ownership of the painter here, which is why the page holds it in a
  // QPointer: it reads null if the scroll area deletes it first.
  ScrollBox_Drawing->setWidget(painter_);
  WatchDrawingWheel(ScrollBox_Drawing, this);
  connect(XiTrackBar_Zoom, &QSlider::valueChanged, this, [this](int position) {
    // ApplyZoom moves the slider itself while Ready is false; without this test that move would
    // start a second ApplyZoom inside the first.
    if (!Ready) return;
    SetZoomValue(position / 100.0);
    ApplyZoom(false);
  });
  connect(Edit_Zoom, &QLineEdit::editingFinished, this, [this] { Edit_ZoomExit(); });
  // The inner lambda refers to the popup variable itself, not to its value at this moment, so each
  // click works on whatever popup is open by then, or on none.
  auto toggle = [this](auto& variable) {
    return [this, &variable](QObject*) { TForm_Ancestor_Popup::TogglePopup(document_.data(), variable, false); };
  };
  AA_ButtonEx_Prop->OnClick = toggle(Form_Electrical_Drawing_2_Properties);
  AA_ButtonEx_Legend->OnClick = toggle(Form_Electrical_Drawing_2_Legend);
  AA_ButtonEx_Help->OnClick = toggle(Form_Electrical_Drawing_2_Help);
  AA_ButtonEx_Print_Drawing->OnClick = toggle(Form_PrintSetup);
  AA_ButtonEx_ResetPos->OnClick = [this](QObject*) { AA_ButtonEx_ResetPosClick(); };
  AA_ButtonEx_TechData->OnClick = [this](QObject*) { openTechnicalData(true); };
  connect(&Timer_TechData, &QTimer::timeout, this, [this] {
    Timer_TechData.stop();
    openTechnicalData(false);
  });
  // Set last: until here the slider and edit handlers return at once, as the drawing parts are not
  // all in place.
  Ready = true;
}

// Places the controls from the size of Form_Draw and does nothing without it. A form 1000 wide
// with its close button at 700 gives a panel of 942 by 570 (1000 - 58, 700 - 130); the row of
// controls hangs below its foot at 635. The panel never gets smaller than 100 by 100.
void TForm_Electrical_Drawing_2::FormResize() {
  if (!Form_Draw) return;
  const int closeTop = Form_Draw->AA_Button_Close ? Form_Draw->AA_Button_Close->y() : Form_Draw->height() - 40;
  Panel_Control->setGeometry(29, 65, std::max(100, Form_Draw->width() - 2 * 29), std::max(100, closeTop - 65 - 65));
  ScrollBox_Drawing->setGeometry(0, 0, Panel_Control->width(), Panel_Control->height());
  // QRect::bottom() is the last row inside the rectangle, so one is added to get the first row
  // below it; right() is treated likewise further down.
  const int bottom = Panel_Control->geometry().bottom() + 1;
  Edit_Zoom->move(200, bottom + 19);
  JvSpeedButton_Zoom->move(Edit_Zoom->geometry().right() + 1, bottom + 19);
  XiTrackBar_Zoom->move(JvSpeedButton_Zoom->geometry().right() + 1 + 3, bottom + 8);
  int left = XiTrackBar_Zoom->geometry().right() + 1 + 10;
  for (TAA_ButtonEx* b : {AA_ButtonEx_ResetPos, AA_ButtonEx_Prop, AA_ButtonEx_TechData, AA_ButtonEx_Legend,
                          AA_ButtonEx_Print_Drawing, AA_ButtonEx_Help}) {
    if (b == AA_ButtonEx_TechData && b->property("qvHidden").toBool()) continue;  // leaves no gap
    b->move(left, bottom + 15);
    left += b->width() + 10;
  }
}

void TForm_Electrical_Drawing_2::EnterPage() {
  RefreshPage();
}

// The order matters: the group and drawing lists come first, since LoadCurrentDrawing takes its id
// from them, then the load, and then the fit, which measures the loaded objects.
void TForm_Electrical_Drawing_2::RefreshPage() {
  if (DataModule_Selection) {
    DataModule_Selection->OpenRevisionSelection();
    if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStep, false);
    DataModule_Selection->IBQ_Groups->AfterScroll = [this](TDataSet*) { GroupChanged(); };
    if (!DataModule_Selection->IBQ_Groups->Active()) DataModule_Selection->IBQ_Groups->Open();
    // Called directly as well, because a group list that was already open need not scroll and so
    // may not fire the handler.
    GroupChanged();
  }
  manager_->OnSelect = [this](int id, bool selected) { SelectionChanged(id, selected); };
  ScrollBox_Drawing->horizontalScrollBar()->setValue(0);
  ScrollBox_Drawing->verticalScrollBar()->setValue(0);
  // A pending edit of the drawing row is posted first, so that the load does not start from a row
  // still being edited.
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing->Active() &&
      (Datamodule_Drawing->IBQ_Drawing->State() == dsEdit || Datamodule_Drawing->IBQ_Drawing->State() == dsInsert))
    Datamodule_Drawing->IBQ_Drawing->Post();
  LoadCurrentDrawing();
  ApplyZoom(true);
  // The service is optional; when it is not set, the page acts as if the drawing had no technical
  // data.
  const auto& hasTechnicalData = ElectricalDrawingServices().HasTechnicalData;
  const bool techData = hasTechnicalData && hasTechnicalData(document_);
  // By its tag: the page switch that shows the page applies it.
  SetControlTag(AA_ButtonEx_TechData, techData ? 0 : 2);
  AA_ButtonEx_TechData->setProperty("qvHidden", !techData);
  if (techData) Timer_TechData.start();
  // Runs after qvHidden is set, because the layout reads that property to decide whether the
  // technical data button takes up space.
  FormResize();
}

// A negative id, the default, stands for the current drawing. An id of 0 is passed on as it is,
// and it is also what comes through when there is no current drawing. The properties table is
// refilled with each load, so it stays in step with the document.
void TForm_Electrical_Drawing_2::LoadCurrentDrawing(int drawingId) {
  document_->LoadDrawing(drawingId < 0 ? currentDrawingId() : drawingId, AA_DrawingManager_Elec2, manager_.get(), 0, false, 3);
  FillPropertiesTable(document_->Document(), properties_.get());
}

// Runs at each scroll of the group list while the page is entered, and once from RefreshPage. The
// filter is set before the caption and the drawing list are renewed.
void TForm_Electrical_Drawing_2::GroupChanged() {
  if (!DataModule_Selection) return;
  DataModule_Selection->FilterByCurrentGroup();
  DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
  RefreshDrawingList();
}

void TForm_Electrical_Drawing_2::RefreshDrawingList() {
  if (!Datamodule_Drawing || !DataModule_Selection) return;
  TIBQuery* list = Datamodule_Drawing->IBQ_Drawing;
  TControlsDisabler disabler(list);
  // Posted before OpenDrawings changes the list, so that an edit in progress is stored first.
  if (list->Active() && (list->State() == dsEdit || list->State() == dsInsert)) list->Post();
  TDataSet* groups = DataModule_Selection->IBQ_Groups;
  const int groupId = groups->Active() && !groups->IsEmpty() ? groups->FieldByName(QStringLiteral("GR_ID"))->AsInteger() : 0;
  // A pending group has no drawings to show yet: the list is opened for id 0 and the step is
  // marked through SetLastUsedStep, as is also done below when a group's list turns out empty.
  if (DataModule_Selection->IsGroupPending(true)) {
    if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStep, true);
    Datamodule_Drawing->OpenDrawings(0, 1);
  } else {
    // Read before the list is reopened, which may move the cursor. If drawing 42 was current and
    // is still listed, the page returns to 42 rather than to another row.
    const int remembered = currentDrawingId();
    Datamodule_Drawing->OpenDrawings(groupId, 1);
    if (list->IsEmpty() && DataModule_Project) DataModule_Project->SetLastUsedStep(kStep, true);
    if (remembered > 0) list->Locate(QStringLiteral("DR_ID"), remembered);
  }
  // The next step is offered when at least one drawing is listed.
  NextEnabled = list->Active() && !list->IsEmpty();
  UpdateNavigation();
}

// The row is marked in the table whether or not the popup is open. With a popup, GridUpdating is
// raised before the table changes, and the follow-up is left to the popup's timer.
void TForm_Electrical_Drawing_2::SelectionChanged(int identifier, bool selected) {
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  if (popup) popup->GridUpdating = true;
  MarkPropertyRow(properties_.get(), identifier, selected);
  if (popup) popup->Timer_Redraw_Grid.start();
}

void TForm_Electrical_Drawing_2::SetZoomValue(double value) { Zoom = ClampZoom(value); }

// Brings the slider, edit field, painter and scroll range into line with Zoom. With fit set it
// first works out a new Zoom from the drawing's extent; otherwise it applies the present one.
void TForm_Electrical_Drawing_2::ApplyZoom(bool fit) {
  // Keeps the slider's handler quiet during setValue below. Otherwise a Zoom of 0.756 would put
  // the slider on 76, and the handler would turn Zoom into 0.76.
  Ready = false;
  if (fit) {
    // The extent is measured at zoom 1, so that FitZoom gets MaxX and MaxY unscaled.
    painter_->SetZoom(1);
    painter_->LayoutObjects();
    // Without Form_Draw the width is rebuilt from the panel: 58 is the two side margins of 29 that
    // FormResize takes off.
    const int clientWidth = Form_Draw ? Form_Draw->width() : Panel_Control->width() + 58;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    Zoom = FitZoom(clientWidth, bar, painter_->MaxX, painter_->MaxY, Zoom);
  }
  XiTrackBar_Zoom->setValue(static_cast<int>(RoundHalfEven(Zoom * 100)));
  Edit_Zoom->setText(ZoomText(Zoom));
  // An unchanged zoom still needs a layout, since the objects may have just been rebuilt, as after
  // a reset of positions.
  if (painter_->Zoom != Zoom) painter_->SetZoom(Zoom);
  else painter_->LayoutObjects();
  // The scroll box scrolls over the drawing's extent, at least its own view.
  const QSize view = ScrollBox_Drawing->viewport()->size();
  // The scroll area does not resize its widget, so this size sets the scroll range. In a view 900
  // wide, a MaxX of 1000 gives 1020, and a MaxX of 500 gives 900.
  painter_->resize(std::max(painter_->MaxX + 20, view.width()), std::max(painter_->MaxY + 20, view.height()));
  painter_->DrawObjects();
  // Raised again before events are processed below, so that zoom input handled there is not
  // ignored.
  Ready = true;
  // The drawing shows at its zoom before the work goes on.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Text that does not parse leaves Zoom alone, and ApplyZoom then writes the current value back
// into the field.
void TForm_Electrical_Drawing_2::Edit_ZoomExit() {
  if (!Ready) return;
  if (std::optional<double> zoom = ParseZoomPercent(Edit_Zoom->text())) SetZoomValue(*zoom);
  ApplyZoom(false);
}

bool TForm_Electrical_Drawing_2::PageMouseWheel(QWheelEvent* event) {
  return ScrollDrawingByWheel(ScrollBox_Drawing, event);
}

bool TForm_Electrical_Drawing_2::eventFilter(QObject* watched, QEvent* event) {
  // The order of the tests matters: the cast to QWheelEvent is valid only once IsDrawingWheel has
  // accepted the event. A turn that scrolls nothing goes on to the base class.
  if (IsDrawingWheel(watched, event, ScrollBox_Drawing) && PageMouseWheel(static_cast<QWheelEvent*>(event))) {
    event->accept();
    return true;
  }
  return TForm_Main::eventFilter(watched, event);
}

void TForm_Electrical_Drawing_2::AA_ButtonEx_ResetPosClick() {
  if (!CoreServices().Confirm(TextOr("_MsgConf_Reset_Unit_Pos", "Are you sure you want to reset units position ?"),
                              TCoreServices::mkConfirmation, 1))
    return;
  TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
  if (popup) popup->GridUpdating = true;
  // Runs at every way out from here, exceptions included, so the popup's grid is not left in its
  // updating state.
  auto done = qScopeGuard([popup] {
    if (!popup) return;
    popup->GridUpdating = false;
    popup->FitToRows();
  });
  // The manager is emptied before the rebuild, so the new objects do not join the old ones. Zoom
  // is kept, and the table is filled again before the popup is bound to it.
  manager_->Clear();
  document_->BuildControlDrawing(true);
  ApplyZoom(false);
  FillPropertiesTable(document_->Document(), properties_.get());
  if (popup) popup->BindTable(properties_.get());
}

// The button passes true and the timer false. Nothing happens when the service is not set.
void TForm_Electrical_Drawing_2::openTechnicalData(bool toggle) {
  if (const auto& open = ElectricalDrawingServices().OpenTechnicalData) open(document_.data(), toggle);
}

void TForm_Electrical_Drawing_2::FreePopups() {
  // Stopped first, or a pending timeout could open the technical data again after it was closed.
  Timer_TechData.stop();
  if (const auto& close = ElectricalDrawingServices().CloseTechnicalData) close();
  delete Form_Electrical_Drawing_2_Properties.data();
  delete Form_Electrical_Drawing_2_Legend.data();
  delete Form_Electrical_Drawing_2_Help.data();
  // Deleting the print setup stores its paper size in the drawing row and hides the cut line, so
  // the document must still exist here. A popup that is not open is a null pointer, which delete
  // accepts.
  delete Form_PrintSetup.data();
}

bool TForm_Electrical_Drawing_2::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  document_->Document().KillCalculation();
  // The group list belongs to a shared data module and outlives this visit; a handler left on it
  // would keep calling a page that has been left. RefreshPage installs both handlers again.
  if (DataModule_Selection) DataModule_Selection->IBQ_Groups->AfterScroll = nullptr;
  manager_->OnSelect = nullptr;
  FreePopups();
  return true;
}

bool TForm_Electrical_Drawing_2::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  // Waits for a pending run as a drawing page does before it saves, and stores what the user
  // drew (units moved, comment boxes, items shown or hidden) into the rows it saves.
  document_->Document().StopCalculation();
  return true;
}

void TForm_Electrical_Drawing_2::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  Form_Draw->OpenPage(Form_Electrical_Drawing_1, this, true);
}

void TForm_Electrical_Drawing_2::GoToPreviousStep() {
  // A bus-only or multi-split line has no piping drawing page: back to the piping drawing menu.
  TDataSet* line = DataModule_Selection ? DataModule_Selection->MemT_Selection : nullptr;
  if (line && line->Active() && !line->IsEmpty() && DataModule_Reference &&
      (DataModule_Reference->IsTrellisRow(line) || DataModule_Reference->IsMultiRow(line)))
    if (TForm_Main* menu = selui::StepPage(kPipingDrawingMenuStep)) {
      Form_Draw->ShowPage(menu, this, false);
      return;
    }
  TForm_Main::GoToPreviousStep();
}

// moc's code for the classes of uForm_Electrical_Drawing_2.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Electrical_Drawing_2.cpp"
