#pragma once
// The cut line of a piping drawing: where the printed drawing is cut over two pages. A vertical
// line with a grip above and below the drawing panel; the user drags it sideways. Its position
// is in sheet pixels at zoom 1 (0 to 3600), so it stays on the same place at any zoom; its owner
// converts between that position and the pixels of the widget the line lies on. Releasing the
// mouse stores the position in the drawing's DRAWING row.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class TIBQuery;
class TDrawing_Splitter;

// The line or one of its two grips.
class TDrawing_SplitterPanel : public QWidget {
 public:
  TDrawing_SplitterPanel(TDrawing_Splitter* splitter, const char* name);
  bool TopGrip = false, BottomGrip = false;  // neither: the line
  // The panel's fill for the cut line's state (normal, hot, dragging).
  QColor FillColour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TDrawing_Splitter* splitter_;
};

class TDrawing_Splitter : public QObject {
 public:
  static constexpr int GripWidth = 10;
  static constexpr int LineWidth = 2;
  static constexpr double SheetWidth = 3600;  // the cell sheet at zoom 1
  explicit TDrawing_Splitter(QObject* owner = nullptr);
  ~TDrawing_Splitter() override;

  int GripHeight = 20;
  TDrawing_SplitterPanel* TopGrip() const { return top_; }
  TDrawing_SplitterPanel* BottomGrip() const { return bottom_; }
  TDrawing_SplitterPanel* Line() const { return line_; }

  // The owner's conversions between the parent's pixels and the position; without them the
  // pixel is the position.
  std::function<double(int pixel)> OnPixelToPosition;
  std::function<int(double position)> OnPositionToPixel;
  // Stores the position when the mouse is released (the page stores it in DR_SPLIT_X_1).
  std::function<void(double position)> OnStore;

  // Puts the panels without a parent yet on the parent.
  void Attach(QWidget* parent);
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  // The line runs from the top grip's bottom to the bottom grip's top, overlapping each by 3.
  void SetHeight(int height);
  void SetTop(int top);
  // Stores the position as it is: neither clamped nor shown until UpdatePosition.
  void SetPosition(double position) { position_ = position; }
  double Position() const { return position_; }
  void UpdatePosition();
  // The position of the pixel, clamped to the sheet; the panels move to it.
  void MoveToPixel(int pixel);
  int LeftPixel() const { return leftPixel_; }
  bool Dragging() const { return dragging_; }
  bool Hot() const { return hot_; }

 private:
  friend class TDrawing_SplitterPanel;
  void pressed(TDrawing_SplitterPanel* panel, int x);
  void moved(TDrawing_SplitterPanel* panel, int x);
  void released();
  void setHot(bool hot);
  void repaint();
  QPointer<TDrawing_SplitterPanel> top_, bottom_, line_;
  bool dragging_ = false, hot_ = false, moving_ = false, visible_ = false;
  int mouseDownOffset_ = 0;
  int height_ = 0, top_px_ = 0;
  int leftPixel_ = 0;
  double position_ = 0;
};

// Writes the cut position into DR_SPLIT_X_1 of the drawing row the query stands on, in a
// savepoint of its transaction: a failure leaves the row and the database as they were and raises.
void StoreCutPosition(TIBQuery* drawingRow, double position);
