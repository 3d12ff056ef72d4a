#pragma once
// A text of a drawing cell: a light item owned by its cell and shown on the cell's
// container, anchored to the cell by one of thirty origins plus a user offset that scales
// with the zoom. Editable labels open a small in-place editor on a click; labels on the
// sheet can be dragged, alone or with the labels of their group.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <vector>

class QPainter;
class TAA_CellObject;
class TAA_DrawingContainer;
class TAA_LabelEditor;

enum TAA_OffsetOrigin {
  ooCenter,
  ooTop,
  ooBottom,
  ooBelowTop,
  ooAboveBottom,
  ooAboveAboveBottom,
  ooTopLeft,
  ooTopLeftLeft,
  ooTopTopLeft,
  ooTopTopLeftLeft,
  ooTopRight,
  ooTopRightRight,
  ooTopTopRight,
  ooBelowTopLeft,
  ooBelowTopRight,
  ooMiddleUpLeft,
  ooMiddleUpLeftLeft,
  ooMiddleUpRight,
  ooMiddleUpRightRight,
  ooMiddleDownLeft,
  ooMiddleDownRight,
  ooBottomRight,
  ooBottomBottomRight,
  ooAboveBottomRight,
  ooBottomLeft,
  ooBottomLeftLeft,
  ooBottomBottomLeft,
  ooBottomBottomLeftLeft,
  ooInputPipe,
  ooComment
};

// The anchor (x, y) of a label of size labelSize on a cell of size cellSize, from the
// cell's top-left corner; gridX and inputPipe are the cell's.
QPoint OffsetOriginAnchor(TAA_OffsetOrigin origin, QSize cellSize, QSize labelSize, int gridX, int inputPipe);

class TAA_Label : public QObject {
 public:
  explicit TAA_Label(TAA_CellObject* cell, int textIndex);
  ~TAA_Label() override;

  TAA_CellObject* Cell() const { return cell_; }
  int TextIndex() const { return textIndex_; }

  // Copies origin, offsets, texts, ShowOnBar, font, colour and parent.
  void Assign(const TAA_Label& source);

  TAA_OffsetOrigin OffsetOrigin = ooCenter;
  int XOffset = 0, YOffset = 0;              // pixels at zoom 1
  int XOffsetZoomed = 0, YOffsetZoomed = 0;  // the same at the current zoom
  bool ShowRect = false;
  bool ShowOnBar = false;
  bool AA_ReadOnly = false;
  int AA_Group = 0;
  bool Visible = true;
  bool Transparent = false;
  QColor Color = Qt::white;  // background when not transparent
  QColor FontColor = Qt::black;
  Qt::Alignment Alignment = Qt::AlignHCenter;

  const QString& Prefix() const { return prefix_; }
  const QString& Suffix() const { return suffix_; }
  const QString& Value() const { return value_; }
  void SetPrefix(const QString& text);
  void SetSuffix(const QString& text);
  void SetValue(const QString& text);
  // Prefix + Value + Suffix, rebuilt when one of them changes (an editor that empties a "__"
  // value leaves the caption as it was).
  QString Caption() const { return captionHeld_ ? heldCaption_ : prefix_ + value_ + suffix_; }

  // Font size at zoom 1 (points); on a sheet the shown size is [size x zoom].
  int FontSize() const { return fontSize_; }
  void SetFontSize(int size);
  // The size the text is drawn in now (points).
  int ShownFontSize() const { return shownFontSize_; }
  void SetShownFontSize(int size);
  QString FontFamily() const { return family_; }
  void SetFontFamily(const QString& family);
  bool FontBold() const { return bold_; }
  void SetFontBold(bool bold);
  // Underlining leaves the label's size as it is.
  bool FontUnderline() const { return underline_; }
  void SetFontUnderline(bool underline);
  // The font drawn with (pixel size from the shown point size at 96 dpi).
  const QFont& Font() const { return font_; }

  // ---- place ----
  TAA_DrawingContainer* Parent() const { return parent_; }
  void SetParent(TAA_DrawingContainer* container);
  QRect Bounds() const { return bounds_; }
  int Left() const { return bounds_.left(); }
  int Top() const { return bounds_.top(); }
  int Width() const { return bounds_.width(); }
  int Height() const { return bounds_.height(); }
  void MoveTo(int left, int top);
  int HomeLeft = 0, HomeTop = 0;
  // Computes the home position from the cell and the offsets; with apply moves there.
  void UpdatePosition(bool apply);
  // Size from the text (auto size).
  void AdjustBounds();

  // ---- painting ----
  // Paints the label in its own coordinates on a device scale times the screen's.
  void Paint(QPainter& painter, double scale = 1.0) const;

  // ---- editing ----
  void OpenEditor();
  bool EditorOpen() const { return editor_ != nullptr; }
  TAA_LabelEditor* Editor() const { return editor_; }
  // Takes the editor's text; false when the owner refuses it (the change is undone).
  bool CommitEdit();
  // Called by the editor when it loses the focus: commits and closes, or keeps it open.
  void EditorDeactivated();
  void CloseEditor();
  // The editor freed with its sheet (a page freed while a label is typed in): only forgotten, as
  // the sheet being freed can take no focus.
  void EditorFreed() { editor_ = nullptr; }

  // ---- mouse (container coordinates) ----
  void MouseDown(Qt::MouseButton button, const QPoint& pos);
  void MouseMove(const QPoint& pos);
  void MouseUp(Qt::MouseButton button, const QPoint& pos);

 private:
  friend class TAA_DrawingContainer;
  friend class TAA_DrawingManager;
  void textChanged();
  void updateFont();
  // Paints at origin; with sameStyle the painter already holds this label's font and colour.
  void paint(QPainter& painter, double scale, bool sameStyle, QPoint origin = {}) const;
  // Moves by a drag step (in zoomed pixels).
  void shift(int dx, int dy);

  TAA_CellObject* cell_;
  int textIndex_;
  QString prefix_, suffix_, value_;
  QString heldCaption_;
  bool captionHeld_ = false;
  int fontSize_ = 8, shownFontSize_ = 8;
  QString family_;
  bool bold_ = false;
  bool underline_ = false;
  QFont font_;
  // A line of the caption shaped once, when its text or font changes: the shaping gives its
  // width and the glyphs painted on the screen. Not Drawable when drawing them could differ from
  // drawing the text (tabs, lines the layout breaks, an underline over fallback fonts): Text
  // is drawn then, as on printers, exports and scaled painters.
  struct Line {
    QList<QGlyphRun> Glyphs;
    QStaticText Text;
    int Width = 0;
    bool Drawable = false;
  };
  const std::vector<Line>& laidOutLines() const;
  mutable QString laidOut_;  // the caption lines_ hold
  mutable bool laidOutStale_ = true;  // the font changed since
  mutable std::vector<Line> lines_;
  int lineHeight_ = 0;
  TAA_DrawingContainer* parent_ = nullptr;
  std::size_t slot_ = 0;  // index in the container's label list
  qint64 z_ = 0;          // stacking order on the container
  QRect bounds_;
  TAA_LabelEditor* editor_ = nullptr;
  Qt::MouseButtons held_;
  QPoint pressInLabel_;
  bool moved_ = false;
};

// A list of labels that owns none (tab navigation).
using TAA_LabelList = std::vector<TAA_Label*>;
