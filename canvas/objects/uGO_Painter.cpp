/*
 * Shows a drawing in a widget through a back buffer, lets the user select and drag units and edit
 * comments, and prepares exports. The mouse handlers store points in BandStart, BandEnd and
 * LastMouse, and PickObjects and DragSelection work from these. Changes to zoom or position are
 * followed by LayoutObjects and then a repaint request. The comment editor is a popup that stays
 * open after EditComment returns; its events come back through eventFilter, which has
 * CommitComment store the text.
 */
#include "canvas/objects/uGO_Painter.h"

#include "canvas/objects/uGO_Renderer.h"
#include "canvas/objects/uGO_Services.h"
#include "Comp/AA_Tolerance.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const ControlFontFamily = "DejaVu Sans";

}  // namespace

TGO_Painter::TGO_Painter(QWidget* owner) : QWidget(owner) {
  // The back buffer, the exports and the comment editor's measuring all start from this widget
  // font, so captions are measured alike.
  setFont(QFont(QString::fromLatin1(ControlFontFamily)));
  // Qt no longer erases the background before a paint, so paintEvent has to cover the whole
  // exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Opaque 32-bit buffer: what a 24-bit bitmap shows, in the format Qt paints fastest.
  BackBuffer = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
}

TGO_Painter::~TGO_Painter() = default;

TGO_View TGO_Painter::View() const {
  TGO_View view;
  view.Zoom = Zoom;
  view.ExportMode = ExportMode;
  view.ExportScale = ExportScale;
  view.ExportOrigin = ExportClip.topLeft();
  view.TransparentImages = TransparentImages;
  return view;
}

// Takes over the zoom and buffer size only; ObjectManager stays as it is, and the new buffer has
// no defined content until the next render.
void TGO_Painter::Assign(const TGO_Painter& source) {
  ClearSelection();
  Zoom = source.Zoom;
  BackBuffer = QImage(source.BackBuffer.size(), QImage::Format_RGB32);
}

void TGO_Painter::SetZoom(TExtended value) {
  if (value == Zoom) return;
  Zoom = value;
  BackBuffer = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  // Pixel places depend on the zoom, so they are worked out again before the repaint.
  LayoutObjects();
  update();
}

void TGO_Painter::LayoutObjects() {
  TGO_View view = View();
  TGO_Renderer::Layout(ObjectManager, view);
  // The view is a temporary, so the extents found by the layout are copied out; prepareExport
  // sizes the widget from them.
  MinX = view.MinX, MinY = view.MinY, MaxX = view.MaxX, MaxY = view.MaxY;
}

void TGO_Painter::PaintDrawing(QPainter& canvas, TGO_View& view) { TGO_Renderer::PaintDrawing(ObjectManager, canvas, view); }

void TGO_Painter::renderBackBuffer() {
  // Each side is at least 1 pixel, because QPainter cannot paint on a null image.
  if (BackBuffer.size() != size()) BackBuffer = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  const QWidget* parent = parentWidget();
  // Filling with the parent's background colour lets the drawing blend into its surroundings and
  // wipes the previous frame and rubber band.
  BackBuffer.fill(parent ? parent->palette().color(parent->backgroundRole()) : palette().color(QPalette::Window));
  QPainter canvas(&BackBuffer);
  canvas.setFont(font());
  TGO_View view = View();
  PaintDrawing(canvas, view);
  if (BandActive) DrawRubberBand(canvas, BandStart, BandEnd);
}

// Without a canvas this only schedules a repaint, and Qt merges several such requests into one.
// With a canvas it paints at once, without background or rubber band.
void TGO_Painter::DrawObjects(QPainter* canvas) {
  if (!canvas) {
    update();
    return;
  }
  canvas->setFont(font());
  TGO_View view = View();
  PaintDrawing(*canvas, view);
}

void TGO_Painter::paintEvent(QPaintEvent* event) {
  renderBackBuffer();
  QPainter target(this);
  const QRect clip = event->rect();
  // Copies from the origin to the far corner of the exposed area: a 20 x 10 clip at (100, 50) has
  // right 119 and bottom 59, so 120 x 60 pixels are copied.
  target.drawImage(QRect(0, 0, clip.right() + 1, clip.bottom() + 1), BackBuffer,
                   QRect(0, 0, clip.right() + 1, clip.bottom() + 1));
}

void TGO_Painter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  BackBuffer = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
}

void TGO_Painter::DrawRubberBand(QPainter& canvas, QPoint a, QPoint b) {
  canvas.save();
  QPen pen(Qt::blue, 1, Qt::DotLine);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  // The band may be drawn up or to the left, which gives a negative size until normalized swaps
  // the sides.
  canvas.drawRect(QRect(a, b).normalized());
  canvas.restore();
}

// ---------------------------------------------------------------------------------------------
// Export

void TGO_Painter::prepareExport() {
  // These settings stay after the export: the widget is left at zoom 1 and at the size of the
  // drawing.
  Zoom = 1;
  ExportMode = false;
  TransparentImages = false;
  LayoutObjects();
  // Has to follow LayoutObjects, which sets MaxX and MaxY for zoom 1.
  resize(std::max(0, MaxX), std::max(0, MaxY));
}

TGO_Renderer TGO_Painter::renderer() const {
  TGO_Renderer r;
  r.ObjectManager = ObjectManager;
  r.Font = font();
  return r;
}

bool TGO_Painter::ExportTo(QPainter& canvas, bool transparentImages, TExtended scale) {
  // Tested before prepareExport, so a refused call leaves zoom and widget size alone.
  if (!canvas.isActive()) return false;
  prepareExport();
  return renderer().ExportTo(canvas, transparentImages, scale);
}

std::unique_ptr<QPicture> TGO_Painter::ExportMetafile(bool transparentImages, TExtended scale,
                                                      TGO_SharedPictures* sharedPictures) {
  prepareExport();
  return renderer().ExportMetafile(transparentImages, scale, sharedPictures);
}

bool TGO_Painter::ExportSvg(const QString& fileName, bool transparentImages, TExtended scale) {
  prepareExport();
  return renderer().ExportSvg(fileName, transparentImages, scale);
}

// ---------------------------------------------------------------------------------------------
// Selection

bool TGO_Painter::IsPassiveObject(const TGO* object) {
  // Pictures, cables and lines do not react to the mouse, so a click on one reaches the unit
  // beneath it.
  return dynamic_cast<const TGO_Image*>(object) || dynamic_cast<const TGO_Cable*>(object) ||
         dynamic_cast<const TGO_Line*>(object);
}

// Each object is out of the list before its SetSelected runs, so the loop ends even if a handler
// changes the selection.
void TGO_Painter::ClearSelection() {
  // A freed object leaves the selection itself (TGO_Manager::ExtractObject).
  while (!Selection.isEmpty()) Selection.takeFirst()->SetSelected(false);
}

// The modes are 0 for a moving band, 1 for a press, 2 for a release and 3 for a double click. Both
// passes run from the newest object to the oldest, over a copy of the list.
void TGO_Painter::PickObjects(int mode, Qt::KeyboardModifiers shift) {
  if (!ObjectManager) return;
  const bool ctrl = shift & Qt::ControlModifier;
  const QPoint a = BandStart, b = BandEnd;
  const QList<TGO*> objects = ObjectManager->Objects;
  const quint64 revision = ObjectManager->Revision;
  // A selection handler of the page that rebuilds the drawing ends the pass.
  auto changed = [&] { return ObjectManager->Revision != revision; };

  // Pass 1: forget the picks; the topmost object under a click decides whether a click on an
  // unselected unit drops the rest of the selection.
  bool toggle = false, toggleFixed = false;
  for (qsizetype i = objects.size() - 1; i >= 0; --i) {
    TGO* object = objects[i];
    object->Picked = false;
    if (toggleFixed || (mode != 1 && mode != 3) || IsPassiveObject(object)) continue;
    if (object->IntersectsRect(a, b)) {
      // If the object hit is already selected, toggle stays false and the others keep their
      // selection, so that a group can be dragged together.
      toggle = !object->Selected;
      toggleFixed = true;
    }
  }

  // Pass 2.
  bool hit = false;
  for (qsizetype i = objects.size() - 1; i >= 0; --i) {
    TGO* object = objects[i];
    // A rebuilt drawing may have freed objects that are still in the copied list, so this test
    // comes before the next one is read.
    if (changed()) return;
    if (object->Picked || IsPassiveObject(object)) continue;
    if (object->IntersectsRect(a, b)) {
      TGO* target = object;
      if (!object->TopLevel) {
        target = object->Outermost();
        // A unit can be hit both itself and through its connector. Picked lets it count once;
        // otherwise a Ctrl release would switch it on and off again.
        if (IsPassiveObject(target) || target->Picked) continue;
      }
      target->Picked = true;
      auto* entity = dynamic_cast<TGO_Entity*>(target);
      if (mode == 3 && entity && entity->Visible && entity->Kind == 19) {
        EditComment(entity);
        return;
      }
      if (ctrl) {
        // Ctrl acts on the release alone, so a Ctrl press neither selects nor starts a drag.
        if (mode != 2) continue;
        target->SetSelected(!target->Selected);
      } else if (mode == 0 || (mode == 1 && !hit)) {
        // A moving band selects everything it touches, a press only the topmost unit.
        target->SetSelected(true);
      }
      if (target->Selected && !Selection.contains(target)) Selection.append(target);
      if (!target->Selected) Selection.removeAll(target);
      if (target->Selected && mode == 1) Dragging = true;
      hit = true;
    } else if (object->TopLevel && Selection.contains(object) && mode == 1 && !ctrl && toggle) {
      // With A and B selected, a plain press on an unselected C drops A and B here while C is
      // selected above.
      object->SetSelected(false);
      Selection.removeAll(object);
    }
  }
  // A plain press on an empty place clears the selection.
  if (mode == 1 && !ctrl && !hit && !changed()) ClearSelection();
}

// Moves the selected units together or not at all: if one would leave the area, none moves. Pixels
// are divided by the zoom, so 10 pixels at zoom 0.5 are 20 drawing units.
bool TGO_Painter::DragSelection(int x, int y) {
  if (Zoom <= 0) return false;
  const TExtended dx = (x - LastMouse.x()) / Zoom;
  const TExtended dy = (y - LastMouse.y()) / Zoom;
  // The limits assume a unit of 130 x 120, whatever its own size: a widget 800 wide at zoom 0.5
  // allows X up to 1600 - 130 = 1470.
  const TExtended xMax = width() / Zoom - 130;
  const TExtended yMax = height() / Zoom - 120;
  QList<TGO_Entity*> units;
  for (TGO* object : Selection)
    if (auto* entity = dynamic_cast<TGO_Entity*>(object)) units.append(entity);
  // At a zoom such as 30 % a unit brought back onto an edge lands a hair past it (-5e-15): the
  // limits hold within the tolerance, and the clamp below puts it on the edge.
  for (const TGO_Entity* unit : units)
    if (tol::Below(unit->X + dx, 0) || tol::Below(unit->Y + dy, 0) || tol::Exceeds(unit->X + dx, xMax) ||
        tol::Exceeds(unit->Y + dy, yMax))
      return false;
  bool moved = false;
  for (TGO_Entity* unit : units) {
    // std::clamp is undefined when its upper limit lies below the lower one, and an xMax a hair
    // under 0 can pass the tolerant test above, hence the max with 0.
    unit->X = std::clamp<TExtended>(unit->X + dx, 0, std::max<TExtended>(0, xMax));
    unit->Y = std::clamp<TExtended>(unit->Y + dy, 0, std::max<TExtended>(0, yMax));
    unit->Changed();
    moved = true;
  }
  if (moved) {
    LayoutObjects();
    DrawObjects();
  }
  return moved;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TGO_Painter::mousePressEvent(QMouseEvent* event) {
  if (ReadOnly || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
  // The band starts as a single point, so the press tests just the place under the pointer.
  LastMouse = BandStart = BandEnd = event->position().toPoint();
  PickObjects(1, event->modifiers());
  // A press that caught no selected unit starts a rubber band instead of a drag.
  if (!Dragging) BandActive = true;
  DrawObjects();
}

void TGO_Painter::mouseMoveEvent(QMouseEvent* event) {
  if (ReadOnly) return;
  const QPoint point = event->position().toPoint();
  if (event->buttons() & Qt::LeftButton) {
    BandEnd = point;
    if (!Dragging) {
      // The selection is rebuilt at every move, so units the band has left are dropped. With Ctrl
      // it is kept, and the release switches what the band then covers.
      if (!(event->modifiers() & Qt::ControlModifier)) ClearSelection();
      PickObjects(0, event->modifiers());
      DrawObjects();
    } else if (Zoom > 0) {
      DragSelection(point.x(), point.y());
    }
  }
  // Set last, because DragSelection measures from the previous point. It advances after a refused
  // move too, so that distance is not made up later.
  LastMouse = point;
}

void TGO_Painter::mouseReleaseEvent(QMouseEvent* event) {
  if (ReadOnly || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
  PickObjects(2, event->modifiers());
  // The menu opens without blocking, so the resets below run while it is still showing.
  if (event->button() == Qt::RightButton) ShowEntityMenu();
  Dragging = false;
  BandActive = false;
  DrawObjects();
}

void TGO_Painter::mouseDoubleClickEvent(QMouseEvent* event) {
  if (ReadOnly || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
  // Qt sends this event in place of the second press, so mode 1 does not run again; on a visible
  // comment box it opens the editor.
  PickObjects(3, Qt::NoModifier);
}

// ---------------------------------------------------------------------------------------------
// Comment boxes

void TGO_Painter::ShowEntityMenu() {
  delete EntityMenu;
  EntityMenu = nullptr;
  if (!ObjectManager) return;
  TGO_Entity* owner = nullptr;
  // The newest selected unit with a comment box supplies the check mark; without one there is no
  // menu.
  for (qsizetype i = ObjectManager->Objects.size() - 1; i >= 0 && !owner; --i) {
    auto* entity = dynamic_cast<TGO_Entity*>(ObjectManager->Objects[i]);
    if (entity && entity->Selected && entity->CommentBox) owner = entity;
  }
  if (!owner) return;
  EntityMenu = new QMenu(this);
  EntityMenu->setObjectName(QStringLiteral("EntityMenu"));
  QAction* item = EntityMenu->addAction(GO_Text(QStringLiteral("_MnuLibComment")).trimmed());
  item->setCheckable(true);
  item->setChecked(owner->CommentBox->Visible);
  connect(item, &QAction::triggered, this, [this] { ToggleComment(); });
  EntityMenu->popup(mapToGlobal(LastMouse));
}

// Each selected unit's comment is flipped on its own: with one shown and one hidden, the two
// change places.
void TGO_Painter::ToggleComment() {
  if (!ObjectManager) return;
  for (TGO* object : ObjectManager->Objects)
    if (auto* entity = dynamic_cast<TGO_Entity*>(object); entity && entity->Selected && entity->CommentBox)
      entity->CommentBox->Visible = !entity->CommentBox->Visible;
  DrawObjects();
}

int TGO_Painter::commentLineHeight() const {
  return CommentMemo ? QFontMetrics(CommentMemo->font()).height() + 4 : 0;
}

// Counts lines as wrapped on screen, not paragraphs: one wrapped into three lines plus an empty
// one give 4. A block not yet laid out counts as 1.
int TGO_Painter::memoLineCount() const {
  if (!CommentMemo) return 0;
  int lines = 0;
  for (QTextBlock block = CommentMemo->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  return lines;
}

void TGO_Painter::growMemo() {
  if (!CommentMemo || !CommentForm) return;
  const int wanted = commentLineHeight() * std::max(memoLineCount(), 2) + 10;
  // With a line height of 18, a third line wants 64 and the memo grows from 46. Back at two lines,
  // 64 is not below 46 + 10, so it keeps its height.
  if (CommentMemo->height() < wanted + 10) {
    CommentMemo->setFixedHeight(wanted);
    CommentForm->setFixedSize(CommentMemo->geometry().right() + 1, wanted + 1);
  }
}

void TGO_Painter::EditComment(TGO_Entity* entity) {
  // One editor at a time; a second request is ignored until the first has closed.
  if (CommentForm || !entity) return;
  CommentEntity = entity;
  CommentForm = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
  CommentForm->setObjectName(QStringLiteral("CommentForm"));
  CommentForm->setAutoFillBackground(true);
  QPalette palette = CommentForm->palette();
  palette.setColor(QPalette::Window, Qt::white);
  CommentForm->setPalette(palette);

  // The entity's text font, in bold for the form.
  QImage probe(1, 1, QImage::Format_RGB32);
  // This painter draws nothing: it only lets the entity choose its font for the current zoom,
  // which is then read back.
  QPainter measure(&probe);
  measure.setFont(font());
  TGO_View view = View();
  entity->SetEntityFont(measure, view);
  QFont memoFont = measure.font();
  measure.end();
  memoFont.setBold(true);
  CommentForm->setFont(memoFont);

  CommentMemo = new QTextEdit(CommentForm);
  CommentMemo->setObjectName(QStringLiteral("CommentMemo"));
  CommentMemo->setFont(memoFont);
  CommentMemo->setFrameShape(QFrame::NoFrame);
  CommentMemo->setTabChangesFocus(false);
  CommentMemo->setAcceptRichText(false);
  CommentMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QTextOption option = CommentMemo->document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  CommentMemo->document()->setDefaultTextOption(option);
  QString text = entity->Text1;
  // Entities keep CR LF between lines and the editor a plain LF; CommitComment turns it back.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  CommentMemo->setPlainText(text);
  CommentMemo->selectAll();
  // Marks the text as untouched, so closing without typing leaves the entity as it was.
  CommentMemo->document()->setModified(false);
  const int memoWidth = entity->PixelWidth + 10;
  CommentMemo->setGeometry(1, 0, memoWidth, 10);
  // The text has to wrap at its final width before its lines are counted, so the height of 10
  // above is only provisional.
  CommentMemo->document()->setTextWidth(memoWidth);
  const int memoHeight = commentLineHeight() * std::max(memoLineCount(), 2) + 10;
  CommentMemo->setFixedSize(memoWidth, memoHeight);
  CommentForm->setFixedSize(CommentMemo->geometry().right() + 1, memoHeight + 1);
  // A popup is a window of its own and needs screen coordinates.
  CommentForm->move(mapToGlobal(QPoint(entity->PixelX, entity->PixelY)));
  CommentForm->installEventFilter(this);
  CommentMemo->installEventFilter(this);
  CommentForm->show();
  CommentMemo->setFocus();
}

// Reached from Enter and from the form being hidden, deactivated or closed; committing_ keeps
// these from running it twice at once.
void TGO_Painter::CommitComment() {
  if (!CommentForm || committing_) return;
  committing_ = true;
  // The entity may have been deleted while the editor was open, so its address is looked up in
  // Objects before it is used.
  if (CommentMemo && CommentEntity && CommentMemo->document()->isModified() &&
      ObjectManager && ObjectManager->Objects.contains(CommentEntity)) {
    QString text = CommentMemo->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    CommentEntity->Text1 = text;
    // Turns pixels into drawing units: three lines of 18 at zoom 0.5 give (54 + 4) / 0.5 = 116.
    // The next line keeps at least 40, even for an empty text.
    const TExtended height = (memoLineCount() * commentLineHeight() + 4) / (Zoom > 0 ? Zoom : 1);
    CommentEntity->Height = std::max<TExtended>(40, height);
    CommentEntity->Changed();
    LayoutObjects();
  }
  closeCommentEditor();
  committing_ = false;
}

void TGO_Painter::closeCommentEditor() {
  if (!CommentForm) return;
  QWidget* form = CommentForm;
  // The fields are cleared and the filter removed before hide, whose Hide event would otherwise
  // lead back into CommitComment.
  CommentForm = nullptr;
  CommentMemo = nullptr;
  CommentEntity = nullptr;
  form->removeEventFilter(this);
  form->hide();
  // The call may come from an event of the form or its memo, so deletion waits until that event is
  // done.
  form->deleteLater();
  DrawObjects();
}

bool TGO_Painter::eventFilter(QObject* watched, QEvent* event) {
  if (CommentForm && watched == CommentForm &&
      (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Close)) {
    CommitComment();
    return false;
  }
  if (CommentMemo && watched == CommentMemo && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter finishes the edit instead of starting a new line, with or without Shift, as the
    // modifiers are not looked at.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      CommitComment();
      if (parentWidget()) parentWidget()->setFocus();
      // The key is used up here, so it does not reach the memo that is closing.
      return true;
    }
    // The memo grows once the key has changed its text.
    QMetaObject::invokeMethod(this, [this] { growMemo(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// moc's code for the classes of uGO_Painter.h, compiled in this unit rather than a unit of its own.
#include "moc_uGO_Painter.cpp"
