#pragma once
// One item of a cell-grid drawing: a light item (no window of its own) that its container
// lays out, paints, hit-tests and drags. It occupies one grid place, draws the pipe stubs
// of its four directions and either a picture or one of nine built-in vector glyphs, and
// carries up to twelve labels. Owned by its TAA_DrawingManager.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/uVO.h"

class QPainter;
class TAA_DrawingManager;
class TAA_DrawingContainer;
class TAA_Label;

// Pipe directions: 0 none, 1 north, 2 east, 3 south, 4 west.
enum : quint8 { PipeNone = 0, PipeNorth = 1, PipeEast = 2, PipeSouth = 3, PipeWest = 4 };
// A set of directions (bit n for direction n).
using TPipeSet = quint8;
constexpr TPipeSet PipeBit(int direction) { return static_cast<TPipeSet>(1u << direction); }

// The built-in glyphs, A to I.
enum class TCellGlyph { A, B, C, D, E, F, G, H, I };
// How a glyph-choice code draws: which glyph, turned by which angle about its pivot, then
// mirrored east-west (about the pivot's x) or north-south (about its y).
struct TGlyphChoice {
  TCellGlyph Glyph;
  long double Rotation;
  enum Mirror { None, EastWest, NorthSouth } Mirrored;
};
// The choice of a code of each family; nullopt for 0 and codes outside the table.
std::optional<TGlyphChoice> BranchGlyphChoice(int code);
std::optional<TGlyphChoice> ValveGlyphChoice(int code);
std::optional<TGlyphChoice> StopperGlyphChoice(int code);
std::optional<TGlyphChoice> HeaderGlyphChoice(int code);
// A fresh glyph (outline, pivot, half size, Transformed set).
TVO MakeCellGlyph(TCellGlyph glyph);

// The size a picture is fitted to (within 100 x 80) and whether it is resampled.
QSize FitPictureSize(QSize picture, bool* resample = nullptr);

class TAA_CellObject : public QObject {
 public:
  static constexpr int DefaultWidth = 150;
  static constexpr int DefaultHeight = 112;
  static constexpr int LabelCount = 12;

  explicit TAA_CellObject(TAA_DrawingManager* owner);
  ~TAA_CellObject() override;

  TAA_DrawingManager* Manager() const { return manager_; }

  // Copies pictures, container kind and place, owner data, labels, parent and Data;
  // pipes, colours, glyph codes, MainBranch and the stored picture are not copied.
  void Assign(const TAA_CellObject& source);

  // ---- place ----
  quint8 ContainerKind() const { return containerKind_; }
  // Moves the cell onto the manager's container of that kind (none: no parent).
  void SetContainerKind(quint8 kind);
  int GridX() const { return gridX_; }
  int GridY() const { return gridY_; }
  void SetGridX(int column);
  void SetGridY(int row);
  // The grid place without any layout (a drop target's place).
  void SetGridDirect(int column, int row) {
    gridX_ = column;
    gridY_ = row;
  }
  TAA_DrawingContainer* Parent() const { return parent_; }
  QRect Bounds() const { return bounds_; }
  int Left() const { return bounds_.left(); }
  int Top() const { return bounds_.top(); }
  int Width() const { return bounds_.width(); }
  int Height() const { return bounds_.height(); }
  // Moves/sizes the cell in its container and repositions its labels when it changed.
  void SetBounds(const QRect& bounds);
  bool Visible = true;

  // ---- owner data ----
  int ItemLength = 1;
  int ItemHeight = 1;
  bool OwnerFlag = false;
  int HeaderIndex = 0;
  int Multikit = 0;
  QVariant Data;  // the owner's key of the item; null: none
  int Tag = 0;

  // ---- pipes and glyphs ----
  quint8 InputPipe() const { return inputPipe_; }
  TPipeSet OutputPipes() const { return outputPipes_; }
  void SetInputPipe(quint8 direction);
  void SetOutputPipes(TPipeSet directions);
  bool HasPipe(int direction) const {
    return direction >= 1 && direction <= 4 && (inputPipe_ == direction || (outputPipes_ & PipeBit(direction)));
  }
  // Per-direction colours (index 1..4); an invalid colour is the manager's PipeColor.
  // Present only while the cell has a pipe.
  const std::optional<std::array<QColor, 5>>& PipeColors() const { return pipeColors_; }
  void SetPipeColor(int direction, const QColor& color);
  quint8 HeaderGlyph = 0;
  quint8 BranchGlyph = 0;
  quint8 ValveGlyph = 0;
  quint8 StopperGlyph = 0;
  bool MainBranch = false;

  // ---- picture ----
  // Stores the picture and fits it within 100 x 80; mask is the colour drawn transparent.
  void SetPicture(const QImage& picture, const QColor& mask = Qt::white);
  void RescalePicture(double zoom);
  const QImage& GetPictureBitmap() const { return stored_; }
  const QImage& FittedPicture() const { return fitted_; }
  const QImage& ZoomedPicture() const { return zoomed_; }
  // Where the zoomed picture is drawn, in the cell's coordinates: centred, its top at 31/112 of
  // the cell's height.
  QRect PictureArea() const;

  // ---- labels ----
  // The label of that index, creating the missing ones up to it (0..11).
  TAA_Label* GetLabel(int index);
  // The label of that index when it exists.
  TAA_Label* Label(int index) const;
  int LabelSlots() const { return static_cast<int>(labels_.size()); }
  void ClearLabels();
  void AssignLabels(const TAA_CellObject& source);
  void UpdateLabelPositions();
  void BringLabelsToFront();
  // The owner's answer to a label's new text (true when no handler refuses it).
  bool LabelTextChanged(TAA_Label* label, const QString& newText);
  void LabelMoved(TAA_Label* label);

  // ---- painting ----
  // Paints the cell in its own coordinates (origin at its top-left corner) on a device
  // scale times the screen's (1 for the screen, printer dpi / 96 for a printer).
  void Paint(QPainter& painter, double scale = 1.0);
  // The glyph drawn in place of a picture (none: nullptr), as the last paint chose it.
  const TVO* ActiveGlyph() const { return active_; }
  // The image shown under the mouse while the cell is dragged; hot spot in its middle.
  QPixmap GetDragImage();
  // Raises the manager's OnPopupMenu for a cell on the sheet; true: handled.
  bool CellContextPopup(const QPoint& screenPos);

  // The drag protocol's answer for the last drag that entered this cell.
  bool LastDragAnswer = true;

 private:
  friend class TAA_DrawingContainer;
  friend class TAA_DrawingManager;
  void chooseGlyph();
  QPoint glyphOffset() const;
  QColor glyphColor() const;
  void paintPipes(QPainter& p);
  void paintElbows(QPainter& p);

  TAA_DrawingManager* manager_;
  TAA_DrawingContainer* parent_ = nullptr;
  QRect bounds_{0, 0, DefaultWidth, DefaultHeight};
  quint8 containerKind_ = 0;
  int gridX_ = 0, gridY_ = 0;
  quint8 inputPipe_ = 0;
  TPipeSet outputPipes_ = 0;
  std::optional<std::array<QColor, 5>> pipeColors_;
  QImage stored_, fitted_, zoomed_;
  std::vector<std::unique_ptr<TAA_Label>> labels_;
  std::array<TVO, 9> glyphs_;
  // The code each glyph was last turned for (family x 16 + code; -1: none), so painting
  // does not turn it again.
  std::array<int, 9> glyphCode_{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  const TVO* active_ = nullptr;
  bool activeIsBranch_ = false, activeIsHeader_ = false;
};
