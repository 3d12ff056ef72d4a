#pragma once
// The popups of the control-system page: the units' properties grid (also used by the piping
// page of split systems), the legend and the help.

#include <QPointer>
#include <QTimer>

#include <functional>

#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "app/ui/uForm_Ancestor_Popup.h"
#include "drawings/electrical/uElectricalServices.h"

class QLabel;
class QColor;
class QPainter;
class QTextBrowser;
class TAA_DBGrid;
class TAA_PanelStd;
class TDataSource;
class TDrawingObject;
class TMemTable;

// A drawing in split-system mode: a piping drawing of the multi-split line, drawn with graphic
// objects (its lengths and heights are edited in the properties grid).
bool IsSplitSystemDrawing(const TDrawingObject* document);

class TForm_Electrical_Drawing_2_Properties : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Electrical_Drawing_2_Properties(QWidget* owner = nullptr);
  ~TForm_Electrical_Drawing_2_Properties() override;

  TAA_PanelStd* Panel_Grid = nullptr;
  TAA_DBGrid* AA_DBGrid_Data = nullptr;
  TDataSource* DataSource_Data = nullptr;
  QTimer Timer_Grid;         // 250 ms: the window of a second click
  QTimer Timer_Redraw_Grid;  // 100 ms
  bool GridUpdating = false;

  // Split-system mode (ElectricalDrawingServices): length and height are edited in the grid.
  bool IsSplitSystem() const;

  int InitPopup(QObject* owner) override;
  // A split-system piping drawing's units, or units shown beside the piping properties: at the
  // main window's left, above its CLOSE row; otherwise the base corner.
  void PlacePopup() override;
  void BindTable(TMemTable* table);
  // The rows filled again from the document (at its calculation's end): fill() fills and returns
  // the table to show. Run once the text typed in a cell is written, so what is typed stays.
  void RefillRows(std::function<TMemTable*()> fill);
  void FitToRows();
  // A click within 250 ms of the previous one selects by height; otherwise the clicked row.
  void AA_DBGrid_DataCellClick();
  void SelectRows(bool byHeight);
  void Timer_Redraw_GridTimer();
  // A change of length or height in the grid goes into the document and redraws it.
  void HookLengthHeight(bool on);

 private:
  QPointer<TDrawingObject> document_;
};

// The link sample of the control-system legends: a line from (5, 7) to (30, 7) crossed by two
// strokes, in the colour of the link.
void DrawLinkSymbol(QPainter& painter, const QColor& colour);

class TForm_Electrical_Drawing_2_Legend : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Electrical_Drawing_2_Legend(QWidget* owner = nullptr);
  QTextBrowser* RichEdit_Caution = nullptr;
  QList<QLabel*> Bullets;
  QLabel* Label_Trellis_Legend_6 = nullptr;
  // Split-system mode (ElectricalDrawingServices) shows only the safety notice.
  int InitPopup(QObject* owner) override;
  // The notice beside the program: "Caution_RCS_Multi_" + language + ".html" (or ".txt"); English
  // when no language is chosen.
  static QString CautionFile(const QString& exeDir, const QString& languageCode);
};

class TForm_Electrical_Drawing_2_Help : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_Electrical_Drawing_2_Help(QWidget* owner = nullptr);
  int InitPopup(QObject* owner) override { return TForm_Ancestor_Popup::InitPopup(owner); }
};

extern QPointer<TForm_Electrical_Drawing_2_Properties> Form_Electrical_Drawing_2_Properties;
extern QPointer<TForm_Electrical_Drawing_2_Legend> Form_Electrical_Drawing_2_Legend;
extern QPointer<TForm_Electrical_Drawing_2_Help> Form_Electrical_Drawing_2_Help;
