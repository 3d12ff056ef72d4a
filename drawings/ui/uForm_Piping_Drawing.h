#pragma once
// The piping drawing step page: hosts the drawing document of the current drawing row on the
// cell sheet (or as graphic objects for single and multi split lines), with its zoom, grid,
// diameter unit, calculation deferral and the three piping popups.

#include <QPointer>

#include <functional>

#include "app/ui/uForm_Ancestor.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;
class QAction;
class QFrame;
class TAA_ButtonEx;
class TAA_CellObject;
class TAA_Drawing;
class TAA_DrawingBar;
class TAA_DrawingManager;
class TDrawingObject;
class TDrawing_Splitter;
class TGO_Manager;
class TGO_Painter;
class TMemTable;
struct TCellMenuItem;
class TForm_Piping_Drawing;

// What the piping page takes from the print setup and the documents above it: set at start-up in
// one place (WireSeams); RegisterPipingDrawingPages lists the members as seams.
struct TPipingDrawingServices {
  // Opens or closes the print setup popup: the print button toggles it, leaving the page closes it.
  std::function<void(TForm_Piping_Drawing* page, bool toggle)> PrintSetup;
  // Whether the print setup popup is open: the print button fits the sheet only before opening it.
  std::function<bool()> PrintSetupOpen;
  // Prints a drawing's connection-piece recap; the technical data popup's recap row calls it.
  std::function<void(TDrawingObject* document)> PrintConnectionRecap;
  // Opens the CAD export dialog over the piping menu ("Export to CAD File").
  std::function<void(TForm_Ancestor* caller)> ShowCadExport;
  // The item data popup (the control-system page's unit grid) over the page's document, its rows
  // in the page's ItemDataTable: opened when closed, refilled when open, and closed.
  std::function<void(TForm_Piping_Drawing* page)> OpenItemData;
  std::function<void(TForm_Piping_Drawing* page)> RefreshItemData;
  std::function<void()> CloseItemData;
};
TPipingDrawingServices& PipingDrawingServices();

class TForm_Piping_Drawing : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Piping_Drawing(QWidget* parent = nullptr);
  ~TForm_Piping_Drawing() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  void FormCreate() override;
  void EnterBackward() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;
  void FormResize() override;
  // Scrolls the visible sheet vertically by a quarter of the wheel's turn; true when it moved.
  bool PageMouseWheel(QWheelEvent* event) override;
  // Wheel turns over either sheet scroll with the page's step, not the scroll box's own.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // ---- controls ----
  QFrame* AA_PanelStd_Control = nullptr;
  QScrollArea* ScrollBox_Drawing = nullptr;
  QScrollArea* ScrollBox_Drawing_Multi = nullptr;
  QScrollArea* PageScroller_Bar = nullptr;
  TAA_Drawing* AA_Drawing_Pipe = nullptr;
  TAA_DrawingBar* AA_DrawingBar_Pipe = nullptr;
  TAA_DrawingManager* AA_DrawingManager_Pipe = nullptr;
  QSlider* XiTrackBar_Zoom = nullptr;
  QLineEdit* Edit_Zoom = nullptr;
  QToolButton* JvSpeedButton_Zoom = nullptr;
  QMenu* PopupMenu_Zoom = nullptr;
  QAction *AutoDrawingFit = nullptr, *DrawingFit = nullptr, *SheetFit = nullptr, *Zoom100 = nullptr,
          *Zoom200 = nullptr;
  QGroupBox* DBRadioGroup_Diameter_Display = nullptr;
  QRadioButton *RadioButton_mm = nullptr, *RadioButton_inch = nullptr;
  TAA_ButtonEx *AA_ButtonEx_Grid = nullptr, *AA_ButtonEx_Prop = nullptr, *AA_ButtonEx_TechData = nullptr,
               *AA_ButtonEx_Legend = nullptr, *AA_ButtonEx_Print_Drawing = nullptr,
               *AA_ButtonEx_Defer_Drawing_Calculation = nullptr, *AA_ButtonEx_Lokring = nullptr;
  QLabel *Image_Working = nullptr, *Label_Calculation_In_Progress = nullptr;
  QTimer *Timer_Message = nullptr, *Timer_CheckMessage = nullptr, *Timer_TechData = nullptr;
  QMenu* PopupMenu_Cell = nullptr;

  // ---- printing ----
  // The cut line of a cell-sheet drawing (made at the first print click; the print setup
  // reaches it through CutLine()). It lies on the widget holding the drawing panel, its grips
  // above and below the panel; its conversions take the sheet's place there and the zoom.
  TDrawing_Splitter* Splitter = nullptr;
  void EnsureCutLine();
  void PlaceCutLine();
  // Where the sheet's position 0 lies on the cut line's widget.
  int CutLineOrigin() const;
  // The cut line for the print setup: null for a drawing of graphic objects.
  TDrawing_Splitter* CutLine() const;
  void PrintClick();

  // ---- state ----
  TDrawingObject* Drawing = nullptr;
  TGO_Manager* GOManager = nullptr;
  TGO_Painter* GOPainter = nullptr;
  // The indoor units shown by the item data popup, filled from the document when it opens.
  TMemTable* ItemDataTable = nullptr;
  QString TechnologyCode;
  double GOZoom = 1.0;
  bool AutoFit = true;
  bool Updating = false;
  bool FitQueued = false;  // a fit asked for by a calculation request waits for the event loop
  bool BlinkOn = false;
  // The recommendation level at which the user closed the recommendations popup (0: not closed):
  // the popup stays closed after the runs that follow while the level stays (the Prop button
  // blinks), and comes back when it changes.
  quint8 RecommendationClosedAt = 0;
  bool MessageShown = false;
  // The width the fitting works with: the main window's client width, or the page's without one.
  int AvailableWidth() const;
  bool IsGraphicDrawing() const { return TechnologyCode == "MULTI" || TechnologyCode == "MONO"; }

  // ---- zoom ----
  void ResetZoom();
  void ApplyCellZoom(bool fit);
  void ApplyGOZoom(bool fit);
  void ApplyZoom(bool fit) { IsGraphicDrawing() ? ApplyGOZoom(fit) : ApplyCellZoom(fit); }
  double CellZoom() const;
  // The sheet's cells' extent in pixels at zoom 1 (150 per column, 112 per row).
  QSize DrawingExtent() const;
  void TrackBarChange(int position);
  void EditZoomDone();
  void MenuZoom(QAction* action);

  // ---- actions ----
  void GridClick();
  void DeferClick();
  void LegendClick();
  void PropClick();
  void TechDataClick();
  void SetDisplayUnit(int unit);
  void ShowCalculationInProgress(bool busy);
  // Commits the calculation's writes (keeping the context); a failure rolls them back and says so.
  void CommitDrawingCalc();
  void CheckMessageTick();
  void MessageTick();
  // The cell menu of the document as a menu; a click goes to the menu action.
  void CellPopup(TAA_CellObject* cell, const QPoint& screenPos);
  void MenuClick(const TCellMenuItem& item);

 private:
  void closeItemData();
  void hookManager(bool on);
  // saveNow: the items are saved at once, not at the idle save.
  // edited: what the calculation reads may have changed (a label text), not only a label's place.
  void storeLater(TAA_CellObject* cell, bool saveNow = false, bool edited = true);
  void fillMenu(QMenu* menu, const QList<TCellMenuItem>& items);
};

extern QPointer<TForm_Piping_Drawing> Form_Piping_Drawing;

// The page of a registered step number; null when it has none.
TForm_Main* PageOfStep(int stepId);
