#pragma once
// The drawing print setup popup: the paper (A4 or A3), the cut of a piping drawing over two
// pages and the print quality; stores the paper and the cut choice in the drawing's row and
// prints the drawing report.

#include <QPointer>

#include <functional>
#include <optional>

#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "app/ui/uForm_Ancestor_Popup.h"

class QLabel;
class QSlider;
class TAA_ButtonEx;
class TAA_CheckBox;
class TAA_RadioButton;
class TDataSet;
class TDrawingObject;

// A drawing's movable cut line (the piping page's splitter). A document without one shows only
// the paper choice.
struct TDrawingCutLine {
  std::function<void(double)> SetCutPosition;  // and moves the line there
  std::function<double()> CutPosition;
  std::function<void(bool)> SetCutVisible;
  std::function<double()> DefaultPosition;  // where the line goes when the row holds none
};

class TForm_PrintSetup : public TForm_Ancestor_Popup {
  Q_OBJECT
 public:
  explicit TForm_PrintSetup(QWidget* owner = nullptr);
  ~TForm_PrintSetup() override;

  QLabel* Label_PaperSize = nullptr;
  TAA_RadioButton* AA_RadioButton_A4 = nullptr;
  TAA_RadioButton* AA_RadioButton_A3 = nullptr;
  QLabel* Label_Drawing = nullptr;
  TAA_CheckBox* AA_CheckBox_Display_Cut_Drawing = nullptr;
  QLabel* Label_PrintQuality = nullptr;
  QSlider* XiTrackBar_PrintQuality = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Print = nullptr;

  // The cut line of a document (null: none). The piping page sets it.
  static std::function<std::optional<TDrawingCutLine>(TDrawingObject*)> CutLineOf;
  // The drawing row the popup stores into (default: the drawing module's current DRAWING row).
  static std::function<TDataSet*()> DrawingRow;
  // Prints the document's drawing report with preview at a quality (default: PrintDrawingReport).
  static std::function<void(TDrawingObject*, int quality)> PrintHandler;
  // The control panel hidden while a document prints (the piping page's; null: none).
  static std::function<QWidget*(TDrawingObject*)> PanelHiddenWhilePrinting;

  int InitPopup(QObject* owner) override;
  void SaveSettings(bool closing);
  void PrintDrawing();

  QString Paper() const { return paper_; }
  QString PaperColumn() const { return paperColumn_; }
  QString CutPositionColumn() const { return cutPositionColumn_; }
  QString CutDisplayColumn() const { return cutDisplayColumn_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chooseColumns(int drawingType);
  TDataSet* row() const;
  QPointer<TDrawingObject> document_;
  std::optional<TDrawingCutLine> cutLine_;
  QString paper_ = QStringLiteral("A4");
  bool initialising_ = false;
  QString paperColumn_, cutPositionColumn_, cutDisplayColumn_;
};

extern QPointer<TForm_PrintSetup> Form_PrintSetup;
