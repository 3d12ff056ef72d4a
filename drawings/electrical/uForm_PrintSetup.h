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
#include "drawings/electrical/uElectricalServices.h"

class QLabel;
class QSlider;
class TAA_ButtonEx;
class TAA_CheckBox;
class TAA_RadioButton;
class TDataSet;
class TDrawingObject;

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
