// Painter of the windows' backgrounds from the picture holder's pieces, and rounded windows.
#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPainter;

// A picture control: shows its picture at the top left, painted once per switch or resize.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}
  QPixmap Picture;
  // Draws Picture anew. Asked before the first paint after Invalidate(), so that changes coming in
  // a row (the window's resizes, then its first page) draw the picture once, when it is shown.
  std::function<void()> Redraw;
  // Set instead of Picture and Redraw: paints the picture straight onto the control in each
  // paint. For a picture the size of its window, which the window's own buffer holds already:
  // kept in a picture too, it would be held twice.
  std::function<void(QPainter&)> Paint;
  void Invalidate() {
    stale_ = true;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool stale_ = false;
};

// What the painter needs to know of the main window.
struct TSkinContext {
  // The current section's button, when a section with a current step exists (opens the tab).
  std::optional<QRect> CurrentSectionButton;
  // The last section button (the techno frame sits under it).
  QRect LastSectionButton{31, 439, 172, 60};
  // Width of the step label + " " + caption in the step label's font; empty without a current step.
  std::optional<int> TopTitleTextWidth;
  // Where the step's title band starts: after the project caption when the caption reaches it.
  int TopTitleLeft = 450;
  bool WelcomePageExists = false;
  // Bit i: the variant's i-th title band is left out, its block being hidden (an empty dark band
  // would read as a title missing).
  quint32 HiddenTitleBands = 0;
  // Where the page's own controls stand: the skin's logo is left out rather than half hidden.
  QList<QRect> TakenAreas;
};

// One piece of an element: a picture, or a skin picture's name, drawn when the piece is first used
// (start-up shows a few of the skin's elements).
class TSkinPiece {
 public:
  TSkinPiece& operator=(const QPixmap* picture) {
    picture_ = picture;
    name_.clear();
    return *this;
  }
  void SetName(const QString& name) {
    name_ = name;
    picture_ = nullptr;
  }
  // nullptr when the piece is absent.
  operator const QPixmap*() const;

 private:
  mutable QString name_;  // until drawn
  mutable const QPixmap* picture_ = nullptr;
};

// One nine-slice element; absent pieces draw nothing.
class T9Image {
 public:
  int AreaLeft = 0, AreaTop = 0, AreaWidth = 0, AreaHeight = 0;
  TSkinPiece TopLeft, TopMiddle, TopRight;
  TSkinPiece MiddleLeft, MiddleMiddle, MiddleRight;
  TSkinPiece BottomLeft, BottomMiddle, BottomRight;
  int BottomLeftHeight = 0, BottomMiddleHeight = 0, BottomRightHeight = 0;
  bool TabMode = false;

  void SetArea(int left, int top, int width, int height) {
    AreaLeft = left, AreaTop = top, AreaWidth = width, AreaHeight = height;
  }
  QRect Area() const { return QRect(AreaLeft, AreaTop, AreaWidth, AreaHeight); }
  int TopRowHeight() const;
  void Paint(QPainter& painter, const TSkinContext& context) const;
};

// One element or picture drawn by PaintBackground, for those who must know where things went.
struct TSkinPart {
  QString Name;
  QRect Area;
};

class TSkinManager {
 public:
  TSkinManager();
  T9Image OuterFrame, InnerFrame, TopBand, TopTitle, TabFrame, TitleBand, Panel, TechnoFrame, BottomIconBar,
      PopupTitleBand, PopupFrame, PopupBottomBand;

  // Repaints a form's background picture in the given skin; returns what was drawn, in order.
  std::vector<TSkinPart> PaintBackground(TImage* image, int style, int variant, int frameKind,
                                         const TSkinContext& context = {});
  // The same background drawn with `p` over an area of `size` from its top left.
  std::vector<TSkinPart> PaintBackground(QPainter& p, QSize size, int style, int variant, int frameKind,
                                         const TSkinContext& context = {});

 private:
  void Draw(QPainter& p, T9Image& element, const QString& name, const QRect& area, const TSkinContext& context,
            std::vector<TSkinPart>& parts);
  void DrawPicture(QPainter& p, const QString& name, QPoint at, std::vector<TSkinPart>& parts);
  void TitleOn(QPainter& p, const QRect& panel, int dy, const TSkinContext& context, std::vector<TSkinPart>& parts);
};

TSkinManager* SkinManager();

// The title band the skin draws in a step page's narrow tab (variants 2 to 4), dy below the first
// one (variant 3 draws them at 0, 164 and 298, variant 4 at 0 and 199); the same for every window.
QRect NarrowTabTitleBand(int dy = 0);
// A label that titles one of the skin's title bands: bold white text, its whole band's height.
void StyleAsBandTitle(QLabel* label);

// Window shapes: rounded rectangle (0, 0)-(w + 1, h) and the inset variant (1, 1)-(w + 2, h + 1).
void SetRoundRegion(QWidget* form, int diameter);
void SetRoundRegionInset(QWidget* form, int diameter);
