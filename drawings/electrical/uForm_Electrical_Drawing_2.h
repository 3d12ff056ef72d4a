#pragma once
// The control-system step: the grouping's regulation drawing as graphic objects joined by
// cables, with zoom, reset of the units' positions and the properties, legend, help,
// technical-data and print-setup popups.

#include <QPointer>
#include <QTimer>

#include <memory>

#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "app/ui/uForm_Ancestor.h"

class QLineEdit;
class QMenu;
class QScrollArea;
class QSlider;
class QToolButton;
class TAA_ButtonEx;
class TAA_DrawingManager;
class TAA_PanelStd;
class TDrawingObject;
class TGO_Manager;
class TGO_Painter;
class TMemTable;

class TForm_Electrical_Drawing_2 : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Electrical_Drawing_2(QWidget* parent = nullptr);
  ~TForm_Electrical_Drawing_2() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TAA_PanelStd* Panel_Control = nullptr;
  QScrollArea* ScrollBox_Drawing = nullptr;
  QToolButton* JvSpeedButton_Zoom = nullptr;
  QMenu* PopupMenu_Zoom = nullptr;
  QLineEdit* Edit_Zoom = nullptr;
  QSlider* XiTrackBar_Zoom = nullptr;
  TAA_ButtonEx* AA_ButtonEx_ResetPos = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Prop = nullptr;
  TAA_ButtonEx* AA_ButtonEx_TechData = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Legend = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Print_Drawing = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Help = nullptr;
  TAA_DrawingManager* AA_DrawingManager_Elec2 = nullptr;
  QTimer Timer_TechData;

  TDrawingObject* Document() const { return document_; }
  TGO_Manager* GOManager() const { return manager_.get(); }
  TGO_Painter* GOPainter() const { return painter_; }
  // The units' properties shown by the properties popup.
  TMemTable* Properties() const { return properties_.get(); }
  double Zoom = 1;
  bool Ready = false;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;
  void GoToPreviousStep() override;
  // Scrolls the drawing vertically by a quarter of the wheel's turn; true when it moved.
  bool PageMouseWheel(QWheelEvent* event) override;
  // Wheel turns over the drawing scroll with the page's step, not the scroll box's own.
  bool eventFilter(QObject* watched, QEvent* event) override;

  void RefreshPage();
  void GroupChanged();
  void RefreshDrawingList();
  // Loads the drawing (the drawing list's current one by default) and its properties table.
  void LoadCurrentDrawing(int drawingId = -1);
  void SelectionChanged(int identifier, bool selected);
  void SetZoomValue(double value);
  void ApplyZoom(bool fit);
  void Edit_ZoomExit();
  void AA_ButtonEx_ResetPosClick();
  void FreePopups();

 private:
  void openTechnicalData(bool toggle);
  QPointer<TDrawingObject> document_;
  std::unique_ptr<TGO_Manager> manager_;
  QPointer<TGO_Painter> painter_;
  std::unique_ptr<TMemTable> properties_;
};

extern QPointer<TForm_Electrical_Drawing_2> Form_Electrical_Drawing_2;
