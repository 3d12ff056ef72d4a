#pragma once
// The cut line of a piping drawing: where the printed drawing is cut over two pages. A vertical
// line with a handle above and below on the sheet; the user drags it sideways. Its position is
// in drawing coordinates (the sheet at zoom 1), so it stays on the same place at any zoom.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class TAA_DrawingContainer;

class TDrawing_Splitter : public QObject {
 public:
  static constexpr int HandleHeight = 20;
  explicit TDrawing_Splitter(QObject* owner = nullptr);
  ~TDrawing_Splitter() override;

  // Puts the line and its handles on the sheet (once) and follows the sheet's size and zoom.
  void SetHost(TAA_DrawingContainer* sheet);
  // The zoom of the sheet (screen pixels per drawing unit).
  std::function<double()> Zoom;

  double CutPosition() const { return position_; }
  // Stores the position; the line moves at the next Reposition.
  void SetCutPosition(double position) { position_ = position; }
  void Reposition();
  bool CutVisible() const { return visible_; }
  void SetCutVisible(bool visible);
  // The line's x on the sheet.
  int ScreenX() const;
  QWidget* Line() const { return line_; }
  QWidget* TopHandle() const { return top_; }
  QWidget* BottomHandle() const { return bottom_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double zoom() const;
  QPointer<TAA_DrawingContainer> sheet_;
  QPointer<QWidget> line_, top_, bottom_;
  double position_ = 0;
  bool visible_ = false;
  int dragOffset_ = -1;
};
