#pragma once
// The drawing document on its canvas: TDrawingDocument with the cell sheet of a piping
// drawing (the page's drawing manager, or a sheet and manager of its own) and the graphic
// objects of the free-placement drawings (the page's manager and painter, or its own pair).
// A widget that is never shown: the sheet and painter it makes for itself are its children.

#include <QPointer>
#include <QWidget>

#include "drawings/uDrawingDocument.h"

class TAA_CellObject;
class TAA_DrawingContainer;
class TAA_DrawingManager;
class TGO_Manager;
class TGO_Painter;

class TDrawingObject : public QWidget, public TDrawingDocument {
 public:
  explicit TDrawingObject(QWidget* owner = nullptr);
  ~TDrawingObject() override;

  // The load: drawingManager and goManager are the page's (null: the document makes its own).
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

  // Rebuilds the cells of the piping drawing from the items memory table.
  void BuildPipingCells();
  // One unit symbol per outdoor unit, indoor unit and stopper on the sheet.
  void BuildMultiSplitDrawing();
  // The unit symbols of the control-system drawing (the least the control-system page needs
  // until its own drawing is built).
  void BuildControlDrawing(bool resetPositions);
  // The cell of an items row (its FI_BOOKMARK); null when none.
  TAA_CellObject* CellOfRow(int bookmark) const;

 protected:
  void PrepareCanvas() override;
  void BuildCanvasFromItems() override;
  void FinishCanvas() override;
  void EndCanvasLoad() override;
  void ForgetMenuCell() override { MenuCell = nullptr; }

 private:
  void loadCell(TAA_CellObject* cell);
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
