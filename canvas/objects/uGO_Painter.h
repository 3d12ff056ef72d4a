#pragma once
// The control that shows the objects of one TGO_Manager: lays them out at a zoom, paints them
// through a back buffer, lets the user select units (click, Ctrl-click, rubber band), drag
// them, toggle and edit their comment boxes, and exports the whole drawing as a vector picture
// (a QPicture to replay on a printer or PDF, or an SVG file) through TGO_Renderer, which paints
// the same objects without a widget.

#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Renderer.h"

#include <QImage>
#include <QPicture>
#include <QWidget>

#include <memory>

class QMenu;
class QTextEdit;

class TGO_Painter : public QWidget {
  Q_OBJECT
 public:
  explicit TGO_Painter(QWidget* owner = nullptr);
  ~TGO_Painter() override;

  TGO_Manager* ObjectManager = nullptr;  // not owned
  TExtended Zoom = 1;
  QList<TGO*> Selection;  // selected top-level objects, in selection order
  bool Dragging = false;
  QPoint LastMouse;
  QPoint BandStart, BandEnd;
  QImage BackBuffer;
  TExtended ExportScale = 1;
  QRect ExportClip;
  bool ExportMode = false;
  bool TransparentImages = false;
  int MaxY = 0, MaxX = 0, MinY = 999999999, MinX = 999999999;
  bool BandActive = false;
  bool ReadOnly = false;  // mouse interaction ignored
  QMenu* EntityMenu = nullptr;
  QWidget* CommentForm = nullptr;
  QTextEdit* CommentMemo = nullptr;
  TGO_Entity* CommentEntity = nullptr;

  void Assign(const TGO_Painter& source);
  void SetZoom(TExtended value);
  void LayoutObjects();
  // Paints the drawing on canvas; without one, the control repaints through its back buffer.
  void DrawObjects(QPainter* canvas = nullptr);
  // The whole drawing at zoom 1 times scale, as a picture the caller owns (replayable on a
  // printer, a PDF writer or any other device). With sharedPictures, the picture holds
  // stand-ins for the unit pictures, which sharedPictures collects (see uGO_SharedPictures.h).
  std::unique_ptr<QPicture> ExportMetafile(bool transparentImages, TExtended scale,
                                           TGO_SharedPictures* sharedPictures = nullptr);
  // The same drawing painted on an active painter (a report's page), in the picture's
  // coordinates; false when the painter is not active.
  bool ExportTo(QPainter& canvas, bool transparentImages, TExtended scale);
  // The same drawing written as an SVG file; false when the file cannot be written.
  bool ExportSvg(const QString& fileName, bool transparentImages, TExtended scale);
  void ClearSelection();
  // mode 0 rubber band, 1 mouse down, 2 mouse up, 3 double click.
  void PickObjects(int mode, Qt::KeyboardModifiers shift);
  bool DragSelection(int x, int y);
  void ToggleComment();
  void ShowEntityMenu();
  void EditComment(TGO_Entity* entity);
  void CommitComment();
  static void DrawRubberBand(QPainter& canvas, QPoint a, QPoint b);
  static bool IsPassiveObject(const TGO* object);

  // The view this control lays out for (zoom, export mode and scale).
  TGO_View View() const;
  // Background symbol first (the first unit of kind 4, else 5), then every other top-level object.
  void PaintDrawing(QPainter& canvas, TGO_View& view);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Zoom 1 and the control sized to the drawing, as an export leaves it.
  void prepareExport();
  TGO_Renderer renderer() const;
  void renderBackBuffer();
  void closeCommentEditor();
  int commentLineHeight() const;
  int memoLineCount() const;
  void growMemo();

  bool committing_ = false;
};
