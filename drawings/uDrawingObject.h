#pragma once
// A view of a drawing document on its canvas: the cell sheet of a piping drawing (the page's
// drawing manager, or a sheet and manager of its own) and the graphic objects of the
// free-placement drawings (the page's manager and painter, or its own pair). The view owns its
// document or is handed one that other views (the printed drawing) show too; it hears of the
// document's changes as a TDrawingDocumentView. A widget that is never shown: the sheet and
// painter it makes for itself are its children.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

#include "canvas/AA_CellObject.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/core/uGraphicLayouts.h"
#include "platform/data/TMemTable.h"

class TAA_DrawingContainer;
class TAA_DrawingManager;
class TGO_Manager;

// The data of a cell-menu item: a reference row's bookmark (0 when none), the value chosen
// (kind, connector, kit code or pipe direction) and an integer.
struct TMenuData {
  int Bookmark = 0;
  QString Value;
  int Number = 0;
};

// A unit listed inside an owner-drawn menu entry (the units that may go under a change-over box).
struct TCellMenuUnit {
  QString Caption;  // two parts split at a line break
  QImage Picture;
};

// One item of the cell menu as the document builds it; the page turns it into its menu.
struct TCellMenuItem {
  QString Name;
  QString Caption;
  int Image = -1;  // index in ImageList_Menu; -1 none
  bool Enabled = true;
  bool Clickable = false;  // answers a click through OnMenuClick
  bool Checkable = false, Checked = false;  // a label toggle
  TMenuData Data;
  QList<TCellMenuItem> Items;
  // Drawn by the page itself: the caption (two lines at most) above the picture, and the units.
  bool OwnerDrawn = false;
  bool PlannedUnit = false;  // a planned unit's type: the lower base height
  QImage Picture;
  QList<TCellMenuUnit> Units;
  // The item of that name among this item and its sub-items; null when none.
  const TCellMenuItem* Find(const QString& name) const;
};

class TDrawingObject : public QWidget, public TDrawingDocumentView {
 public:
  // document null: the view makes a document of its own.
  explicit TDrawingObject(QWidget* owner = nullptr, std::shared_ptr<TDrawingDocument> document = {});
  ~TDrawingObject() override;

  TDrawingDocument& Document() const { return *document_; }
  const std::shared_ptr<TDrawingDocument>& SharedDocument() const { return document_; }

  // Loads the document: drawingManager and goManager are the page's (null: the view makes its own).
  void LoadDrawing(int drawingId, TAA_DrawingManager* drawingManager, TGO_Manager* goManager, int option,
                   bool readOnly, int drawingType);

  TAA_DrawingManager* DrawingManager() const { return drawingManager_; }
  TAA_DrawingContainer* Sheet() const { return sheet_; }
  TGO_Manager* GOManager() const { return goManager_; }
  TGO_Painter* GOPainter() const { return goPainter_; }
  bool OwnsGraphicObjects() const { return ownsGraphicObjects_; }
  // The sheet and manager the document made itself (null when it borrows the page's).
  TAA_DrawingManager* OwnDrawingManager() const { return ownManager_; }
  TAA_DrawingContainer* OwnSheet() const { return ownSheet_; }
  TAA_CellObject* MenuCell = nullptr;

  // Rebuilds the cells of the piping drawing from the items memory table: the palette's
  // templates (data value the item type), then one cell per placed row (data value its bookmark).
  void BuildPipingCells();
  // The twelve labels of a cell: texts, visibility, fonts, anchors, offsets, prefixes. With
  // resetPositions the row's label places go back to their defaults first (and the row is posted).
  void RefreshCellLabels(TAA_CellObject* cell, int itemType, bool resetPositions, int containerKind);
  // The glyph kinds and the picture of a cell drawn by glyph; the picture resource's name, empty
  // when the item type and pipes call for none.
  QString SetCellGlyph(TAA_CellObject* cell, int itemType);
  // A header's place in its chain (counter carries it from one header to the next); true when
  // the cell is a pipe inside a header chain (its header kind becomes 5).
  bool SetHeaderChainPosition(TAA_CellObject* cell, int itemType, int& counter);
  // Colours every pipe stub of the cell, input or output, but the excluded directions (bits of
  // 0..4); an invalid colour is the drawing's pipe colour.
  void ColorCellPipes(TAA_CellObject* cell, TPipeSet excluded, const QColor& colour);
  // The current items row's column of the label holds a text.
  bool ItemFieldHasText(int labelIndex) const;
  // ---- the drawings of graphic objects (uGraphicDrawings.cpp) ----
  // The control-system drawing: units on the grid of their heights (stored places win unless
  // resetPositions), their controllers, sensors, kits and comments, the remote-control group
  // links and the control line or, for packaged lines, the port cables.
  void BuildControlDrawing(bool resetPositions);
  // The split-system piping drawing of a multi-split grouping: the outdoor unit with its system
  // picture, the indoor units at their ports and the stoppers of the free ports.
  void BuildSplitPipingDrawing();
  // The name the load knows it by.
  void BuildMultiSplitDrawing() { BuildSplitPipingDrawing(); }
  // The pipe sizes, length and height of the current items row copied to its unit's object.
  void UpdateEntityTexts(int itemId);
  // A unit's piping length and height edited in a list: into its items row (marked dirty) and,
  // with repaint, onto its object, the drawing repainted. False when the unit has no row.
  bool ApplyLengthHeight(int itemId, double length, double height, bool repaint);
  // The current entity list row's length and height into its item (multi-split lines only),
  // then a calculation is requested. list: the list edited (the properties popup's table),
  // the document's own entity list when null.
  void ApplyEntityListRow(bool repaint, TDataSet* list = nullptr);
  // One row per unit object of the last build (DI_ID, FI_DESC_1, FI_DESC_2, FI_ADDRESS,
  // FI_HEIGHT, FI_LENGTH, DI_PICTURE, DI_SELECTED, DI_READ_ONLY); null before a build.
  TMemTable* EntityList() const { return entityList_.get(); }
  void NewEntityListTable();
  // The grid places of the last control-system build.
  TControlGrid ControlGrid;
  // Empties the grid places before a control-system build.
  void NewGridPlaceTable() { ControlGrid = TControlGrid(); }
  // Accessories met by the last control-system build.
  bool KitDrawn = false, RcsGroupDrawn = false, TimerMvq5t = false;
  // The cell of an items row (its FI_BOOKMARK); null when none.
  TAA_CellObject* CellOfRow(int bookmark) const;

  // ---- writing cells and graphic objects back ----
  // Writes the cell's place, pipes, parent and labels into its row (reached by its Data); with
  // saveNow the dirty rows are saved at once. False when the row cannot be reached or a save runs.
  bool StoreCell(TAA_CellObject* cell, bool saveNow);
  // Each object's place into DI_DATAS3 of its row; a comment box writes under its unit, found
  // by its identifier, whatever stands between them in the object list.
  void StoreGOPositions();
  // Every cell goes back to its row's container, place and parent (DI_TARGET, DI_X, DI_Y,
  // DI_PARENT): undoes moves made on the canvas that were not written back.
  void RestoreCellPlaces();

  // ---- zoom, label layout and rendering ----
  // The sheet's zoom (the drawing manager's); 1 without a sheet.
  double Zoom() const;
  // Stores the zoom (clamped to 0.3 .. 2 when asked) and, with apply, applies it; false when
  // it was already in force (then nothing changes).
  bool SetZoom(double zoom, bool apply, bool clamp);
  // The sheet at the zoom's size, the cells scaled, the pipes and labels laid out again.
  void ApplyZoom();
  // Pipe width for the zoom, and pipe length and height on one line, the sizes gas, high-pressure
  // gas, liquid in a row, for every cell of the sheet and the palette bar.
  void LayoutLabels();
  // The box around the sheet's cells: in grid units (150 x 112 a place) or in pixels (the cells
  // doubled in size for their labels); empty without cells.
  QRect GetDrawingExtent(bool gridUnits) const;
  // The drawn part of the sheet at the scale (not clamped), on the background, without grid or
  // margin; with restoreZoom the sheet goes back to its zoom, else it stays at the scale.
  QImage RenderBitmap(bool restoreZoom, const QColor& background, double scale);
  // Pipe sizes in millimetres (0) or inches (1): every cell's labels show the new unit.
  void SetDiameterDisplay(int unit);
  // The unit the labels are drawn in (the program's display unit).
  int DiameterDisplay() const;

  // ---- moves ----
  // The drop question and the drop of a dragged cell onto a sheet cell or a free place (a cell
  // without data); the moved cells take their rows' places, pipes, glyphs and labels.
  bool CanAcceptDrop(TAA_CellObject* dragged, TAA_CellObject* target);
  bool DropCell(TAA_CellObject* dragged, TAA_CellObject* target);
  // The cells of the rows take their places, parents and pipes; those in resetLabels also their
  // glyphs and default label places.
  void RefreshMovedCells(const QList<int>& bookmarks, const QList<int>& resetLabels);

  // ---- the cell menu ----
  bool CanJoinBranch(TAA_CellObject* cell, int maxMultikits, int maxBranches);
  static TMenuData NewMenuData() { return TMenuData(); }
  // The replacement and pipe-form items of a piping-drawing cell, into PopupMenu.
  void BuildCellMenu(TAA_CellObject* cell, const QString& headerCode, bool inHeader);
  QList<TCellMenuItem> PopupMenu;
  // The whole context menu of a sheet cell of a piping drawing, into PopupMenu: the item with
  // its label toggles, "Remove", then what may hang under the nearest branch item: the pipe,
  // multikit and header submenus, the change-over boxes and indoor units of the palette bar and
  // the stopper. Nothing for a busy or read-only document.
  void BuildContextMenu(TAA_CellObject* cell);
  std::function<void(const TCellMenuItem& item)> OnMenuClick;
  bool LabelHasValue(TAA_CellObject* cell, int index) const;
  // The free places (inside the sheet, no sheet cell) among the cell's four neighbours.
  int CountFreeNeighbours(TAA_CellObject* cell) const;
  // A pipe leaving the cell in the direction would land on a free place inside the sheet.
  bool CanAddPipeFromCell(int direction, TAA_CellObject* cell) const;
  // The company's country code and the language the menu's German rule reads (the identification
  // data and the manager by default).
  std::function<QString()> CompanyCountryCode;
  std::function<QString()> LanguageCode;

 protected:
  // ---- what the document tells its views ----
  void LoadStarted() override;
  void ItemsLoaded() override;
  void LoadFinished() override;
  void LoadEnded() override;
  void ResultsStarting() override;
  void ResultsApplied() override;
  void ItemResultApplied(const TSectionRow* row, int kind) override;
  void StorePositions() override { StoreGOPositions(); }

 private:
  // The planned-unit submenu: each horse power still available (within the header's room when
  // headerCapacity is not negative) with the unit types the selection offers at it.
  TCellMenuItem plannedUnitMenu(const TMoveSheet& sheet, qint64 headerCapacity) const;
  // The cell's place data from the current items row (span, pipes, parent, multikit flag).
  void loadCell(TAA_CellObject* cell);
  // The kind of the row of a bookmark; -1 when none.
  int kindAt(int bookmark);
  std::shared_ptr<TDrawingDocument> document_;
  // Empties the graphic-object manager, its pictures too.
  void clearGraphicObjects();
  std::unique_ptr<TMemTable> entityList_;
  int displayUnit_ = 0;
  TAA_DrawingManager* pendingManager_ = nullptr;
  TGO_Manager* pendingGOManager_ = nullptr;
  QPointer<TAA_DrawingManager> drawingManager_;
  QPointer<TAA_DrawingContainer> sheet_;
  TGO_Manager* goManager_ = nullptr;
  QPointer<TGO_Painter> goPainter_;
  bool ownsGraphicObjects_ = false;
  TAA_DrawingManager* ownManager_ = nullptr;
  TAA_DrawingContainer* ownSheet_ = nullptr;
  TGO_Manager* ownGOManager_ = nullptr;
  TGO_Painter* ownGOPainter_ = nullptr;
};
