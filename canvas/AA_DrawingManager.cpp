/*
 * Shows cells and their labels on grid containers and turns mouse and key input into cell drags,
 * label edits and events for the owner. The manager owns the cells, while each container keeps
 * plain pointers to the cells and labels placed on it. A zoom runs from SetZoom through Relayout
 * to LayoutCell, and the repaint that follows goes through paintEvent to Render. A press becomes a
 * drag once the mouse has moved far enough; BeginCellDrag, dragOver and EndCellDrag then share one
 * DragState. Owner handlers may free cells in the middle of a drag, so the state has to be tested
 * again after they return.
 */
#include "canvas/AA_DrawingManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

#include "Comp/AA_Fonctions.h"

namespace {
const QColor kGridGrey(0xB1, 0xB2, 0xB5);

// Reading order of labels: rows more than 50 pixels apart by top, else by left.
bool readsBefore(const TAA_Label* a, const TAA_Label* b) {
  // With tops 0, 40 and 80, the first and second labels compare by left, and so do the second and
  // third, but the first and third compare by top. A difference of exactly 50 still counts as one
  // row.
  if (std::abs(a->Top() - b->Top()) > 50) return a->Top() < b->Top();
  return a->Left() < b->Left();
}

// A merge sort that stays within bounds whatever the comparison (reading order is not
// transitive across rows of labels).
void mergeSort(TAA_LabelList& list, TAA_LabelList& scratch, std::size_t from, std::size_t to) {
  // The range is half-open, and scratch must be at least as long as list, because both are indexed
  // with the same positions.
  if (to - from < 2) return;
  const std::size_t mid = from + (to - from) / 2;
  mergeSort(list, scratch, from, mid);
  mergeSort(list, scratch, mid, to);
  // The right half gives its label only when that label strictly reads before the left one, so
  // labels that compare equal keep their earlier order.
  std::size_t i = from, j = mid, k = from;
  while (i < mid && j < to) scratch[k++] = readsBefore(list[j], list[i]) ? list[j++] : list[i++];
  while (i < mid) scratch[k++] = list[i++];
  while (j < to) scratch[k++] = list[j++];
  std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(from), scratch.begin() + static_cast<std::ptrdiff_t>(to),
            list.begin() + static_cast<std::ptrdiff_t>(from));
}
}  // namespace

// ---------------------------------------------------------------- manager

struct TAA_DrawingManager::DragState {
  TAA_CellObject* Source = nullptr;
  // Null while the mouse is over an empty place or outside the containers; dragOver compares it
  // with the cell under the mouse to notice that a new cell was entered.
  TAA_CellObject* OverCell = nullptr;
  bool Answer = false;
  // Stays null when the cell has no drag image, so its users test it first.
  std::unique_ptr<QLabel> Image;
  QPoint HotSpot;
};

TAA_DrawingManager::TAA_DrawingManager(QObject* owner) : QObject(owner) {}

// Containers are not owned here. They lose their manager pointer, because a container destroyed
// later calls its manager whenever that pointer is set.
TAA_DrawingManager::~TAA_DrawingManager() {
  drag_.reset();
  tabList_.clear();
  cells_.clear();
  for (TAA_DrawingContainer* c : containers_)
    if (c) c->manager_ = nullptr;
}

// Without a handler, accept keeps the value the caller put in, so the caller's preset is the
// default answer.
void TAA_DrawingManager::DoDragDropCanAccept(TAA_CellObject* dragged, TAA_CellObject* target, bool& accept) {
  if (OnDragDropCanAccept) OnDragDropCanAccept(dragged, target, accept);
}
void TAA_DrawingManager::DoDragDropped(TAA_CellObject* dragged, TAA_CellObject* target) {
  if (OnDragDropped) OnDragDropped(dragged, target);
}
void TAA_DrawingManager::DoPopupMenu(TAA_CellObject* cell, const QPoint& screenPos) {
  if (OnPopupMenu) OnPopupMenu(cell, screenPos);
}
// As with the drag question, accept is left as the caller set it when nobody listens.
void TAA_DrawingManager::DoTextChanged(TAA_CellObject* cell, int textIndex, const QString& newText, bool& accept) {
  if (OnTextChanged) OnTextChanged(cell, textIndex, newText, accept);
}
void TAA_DrawingManager::DoTextMoved(TAA_CellObject* cell, int textIndex) {
  if (OnTextMoved) OnTextMoved(cell, textIndex);
}

void TAA_DrawingManager::RegisterContainer(TAA_DrawingContainer* container) {
  if (std::find(containers_.begin(), containers_.end(), container) == containers_.end())
    containers_.push_back(container);
}

// The slot is emptied rather than erased, so a loop over the containers keeps its position if one
// goes away. This is why loops over containers_ test for null. A container registered again goes
// to the end.
void TAA_DrawingManager::UnregisterContainer(TAA_DrawingContainer* container) {
  for (auto& c : containers_)
    if (c == container) c = nullptr;
}

TAA_DrawingContainer* TAA_DrawingManager::GetContainer(int kind) const {
  for (TAA_DrawingContainer* c : containers_)
    if (c && c->Kind() == kind) return c;
  return nullptr;
}

// The vector holds pointers to the cells, so the returned address stays valid when the vector
// grows, until the cell is freed.
TAA_CellObject* TAA_DrawingManager::NewCell(const QVariant& data) {
  cells_.push_back(std::make_unique<TAA_CellObject>(this));
  TAA_CellObject* cell = cells_.back().get();
  cell->Data = data;
  return cell;
}

// A linear search in order of creation; when several cells carry equal data, the oldest one wins.
TAA_CellObject* TAA_DrawingManager::FindCellByData(const QVariant& data) const {
  for (const auto& c : cells_)
    if (c->Data == data) return c.get();
  return nullptr;
}

void TAA_DrawingManager::FreeCellByData(const QVariant& data) {
  if (TAA_CellObject* cell = FindCellByData(data)) FreeCell(cell);
}

// Clears the references the manager itself keeps before the cell is destroyed. Null is accepted,
// and a cell not owned here is not deleted.
void TAA_DrawingManager::FreeCell(TAA_CellObject* cell) {
  if (!cell) return;
  // The tab list holds plain label pointers, and some could belong to this cell.
  tabList_.clear();
  if (drag_ && drag_->OverCell == cell) drag_->OverCell = nullptr;
  // Without its source the drag cannot go on. Resetting drag_ is also the signal by which dragOver
  // sees, after a handler returns, that the drag has ended.
  if (drag_ && drag_->Source == cell) {
    drag_.reset();
    QApplication::restoreOverrideCursor();
  }
  auto it = std::find_if(cells_.begin(), cells_.end(), [cell](const auto& c) { return c.get() == cell; });
  if (it != cells_.end()) cells_.erase(it);
}

bool TAA_DrawingManager::IsCellPlaceTaken(const TAA_CellObject* cell) const {
  if (!cell->Parent()) return false;
  for (const TAA_CellObject* other : cell->Parent()->Cells())
    if (other != cell && other->GridX() == cell->GridX() && other->GridY() == cell->GridY()) return true;
  return false;
}

// Tries places row by row from the top left, writing each candidate into the cell so that
// IsCellPlaceTaken can test it. A cell without container is left as it is.
void TAA_DrawingManager::PlaceCellInFreeSpot(TAA_CellObject* cell) {
  TAA_DrawingContainer* c = cell->Parent();
  if (!c) return;
  const int columns = c->XCellsCount(), rows = c->YCellsCount();
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      cell->gridX_ = column;
      cell->gridY_ = row;
      if (!IsCellPlaceTaken(cell)) return;
    }
  // Every place is taken, so one column is added. With 10 columns of 150 pixels and no margin the
  // width becomes 1650, XCellsCount gives 11, and the cell lands in column 10 of the top row.
  c->resize((columns + 1) * c->GridXSize + 2 * c->HMargin, c->height());
  cell->gridX_ = c->XCellsCount() - 1;
  cell->gridY_ = 0;
}

void TAA_DrawingManager::ClearCells() {
  tabList_.clear();
  drag_.reset();
  // The parent must be registered with this manager; a cell whose container is registered
  // elsewhere stays too.
  std::erase_if(cells_, [this](const auto& cell) {
    return cell->Parent() && std::find(containers_.begin(), containers_.end(), cell->Parent()) != containers_.end();
  });
}

// Exchanges place, container kind and container. Either cell may be without a container, in which
// case the other one ends up without.
void TAA_DrawingManager::SwapCells(TAA_CellObject* a, TAA_CellObject* b) {
  std::swap(a->gridX_, b->gridX_);
  std::swap(a->gridY_, b->gridY_);
  std::swap(a->containerKind_, b->containerKind_);
  TAA_DrawingContainer* pa = a->parent_;
  TAA_DrawingContainer* pb = b->parent_;
  if (pa != pb) {
    // Both cells leave their old lists while their bounds are still the old ones, so the areas
    // they vacate are repainted.
    if (pa) pa->removeCell(a);
    if (pb) pb->removeCell(b);
    a->parent_ = pb;
    b->parent_ = pa;
    if (pb) pb->addCell(a);
    if (pa) pa->addCell(b);
  }
  b->SetGridX(b->gridX_);
  b->SetGridY(b->gridY_);
  a->SetGridX(a->gridX_);
  a->SetGridY(a->gridY_);
  a->UpdateLabelPositions();
  b->UpdateLabelPositions();
}

void TAA_DrawingManager::BringLabelsToFront() {
  for (auto& c : cells_) c->BringLabelsToFront();
}

// Built afresh from all cells on each call. Labels of different containers are mixed and compared
// by their own container's coordinates.
TAA_LabelList TAA_DrawingManager::TabOrder() {
  TAA_LabelList list;
  for (auto& c : cells_)
    for (int i = 0; i < c->LabelSlots(); ++i) {
      TAA_Label* l = c->Label(i);
      if (l && l->Visible && !l->AA_ReadOnly && l->Parent()) list.push_back(l);
    }
  TAA_LabelList scratch(list.size());
  mergeSort(list, scratch, 0, list.size());
  return list;
}

// Wraps around at both ends: among three labels, forward from index 2 leads to 0 and backward from
// 0 leads to 2. Nothing happens if the current label is not in the tab order or is the only one.
void TAA_DrawingManager::FocusNextLabel(TAA_Label* current, bool backward) {
  tabList_ = TabOrder();
  const auto it = std::find(tabList_.begin(), tabList_.end(), current);
  if (it == tabList_.end()) return;
  const auto n = static_cast<std::ptrdiff_t>(tabList_.size());
  std::ptrdiff_t i = it - tabList_.begin();
  i = backward ? (i == 0 ? n - 1 : i - 1) : (i + 1 == n ? 0 : i + 1);
  TAA_Label* next = tabList_[static_cast<std::size_t>(i)];
  // The list is emptied before the editor opens, so no label pointers remain in it while other
  // code runs.
  tabList_.clear();
  if (next != current) next->OpenEditor();
}

// The layout runs even for an unchanged zoom; only the rescaling of pictures is saved then.
void TAA_DrawingManager::SetZoom(double zoom) {
  const bool changed = zoom != zoom_;
  zoom_ = zoom;
  Relayout(changed);
}

// Needs a registered sheet, since the grid size is kept there. At zoom 0.5 a grid place becomes 75
// x 56 pixels.
void TAA_DrawingManager::Relayout(bool rescale) {
  TAA_DrawingContainer* sheet = GetContainer(2);
  if (!sheet) return;
  sheet->GridXSize = RoundToInt(150 * zoom_);
  sheet->GridYSize = RoundToInt(112 * zoom_);
  // Only containers not already held back are remembered, so an outer caller that set BulkUpdate
  // itself finds it still set afterwards.
  std::vector<TAA_DrawingContainer*> held;
  for (TAA_DrawingContainer* c : containers_)
    if (c && !c->BulkUpdate) {
      c->BulkUpdate = true;
      held.push_back(c);
    }
  for (auto& cell : cells_) LayoutCell(sheet, cell.get(), rescale);
  for (TAA_DrawingContainer* c : held) {
    c->BulkUpdate = false;
    c->update();
  }
}

// Derives the bounds from the grid place: at zoom 1 without margins, place (2, 1) starts at pixel
// (300, 112). Relayout passes the sheet for every cell, so its grid size and margins apply to
// cells on other containers as well.
void TAA_DrawingManager::LayoutCell(TAA_DrawingContainer* sheet, TAA_CellObject* cell, bool rescale) {
  if (rescale) cell->RescalePicture(zoom_);
  QRect r = cell->bounds_;
  r.setSize(QSize(sheet->GridXSize, sheet->GridYSize));
  r.moveTo(sheet->GridXSize * cell->GridX() + sheet->HMargin, sheet->GridYSize * cell->GridY() + sheet->VMargin);
  if (r != cell->bounds_) {
    if (cell->parent_) {
      // Both the old and the new area need painting, or the cell's former image would stay on
      // screen.
      cell->parent_->Invalidate(cell->bounds_);
      cell->parent_->Invalidate(r);
    }
    cell->bounds_ = r;
  }
  for (int i = 0; i < cell->LabelSlots(); ++i) {
    TAA_Label* label = cell->Label(i);
    if (!label) continue;
    // The shown values are computed from the unzoomed ones each time, so rounding errors do not
    // add up over repeated zooming. A font size of 10 at zoom 1.5 is shown as 15.
    label->SetShownFontSize(RoundToInt(label->FontSize() * zoom_));
    label->XOffsetZoomed = RoundToInt(label->XOffset * zoom_);
    label->YOffsetZoomed = RoundToInt(label->YOffset * zoom_);
    label->UpdatePosition(true);
  }
}

// ---- dragging cells

TAA_CellObject* TAA_DrawingManager::DraggedCell() const { return drag_ ? drag_->Source : nullptr; }

bool TAA_DrawingManager::DragAccepted() const { return drag_ && drag_->Answer; }

TAA_DrawingContainer* TAA_DrawingManager::containerAt(const QPoint& globalPos) const {
  for (TAA_DrawingContainer* c : containers_) {
    if (!c || !c->isVisible()) continue;
    const QPoint local = c->mapFromGlobal(globalPos);
    if (!c->rect().contains(local)) continue;
    // Within a scroll area only the shown part counts.
    if (!c->VisibleArea().contains(local)) continue;
    return c;
  }
  return nullptr;
}

// Puts one override cursor on the application's stack. dragOver only changes it, and the end of
// the drag takes it off again.
void TAA_DrawingManager::BeginCellDrag(TAA_CellObject* cell, const QPoint& globalPos) {
  drag_ = std::make_unique<DragState>();
  drag_->Source = cell;
  QApplication::setOverrideCursor(QCursor(Qt::DragMoveCursor));
  const QPixmap image = cell->GetDragImage();
  if (!image.isNull()) {
    // A window of its own, without parent, can follow the mouse beyond the edges of the
    // containers.
    drag_->Image = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    drag_->Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    drag_->Image->setAttribute(Qt::WA_TranslucentBackground);
    drag_->Image->setPixmap(image);
    drag_->Image->resize(image.size());
    drag_->HotSpot = QPoint(image.width() / 2, image.height() / 2);
  }
  // Asks for an answer at once, so cursor and image are right before the next mouse move.
  dragOver(globalPos);
}

void TAA_DrawingManager::MoveCellDrag(const QPoint& globalPos) {
  if (drag_) dragOver(globalPos);
}

// Moves the image, finds what is under the mouse and refreshes Answer. The caller must have made
// sure that drag_ is set.
void TAA_DrawingManager::dragOver(const QPoint& globalPos) {
  // This reference dangles once a handler has ended the drag, so drag_ is tested after each
  // handler call before d is used again.
  DragState& d = *drag_;
  if (d.Image) {
    d.Image->move(globalPos - d.HotSpot);
    if (!d.Image->isVisible()) d.Image->show();
  }
  TAA_DrawingContainer* container = containerAt(globalPos);
  TAA_CellObject* cell = nullptr;
  QPoint local;
  if (container) {
    local = container->mapFromGlobal(globalPos);
    cell = container->CellAt(local);
  }
  if (cell) {
    // The owner is asked only when a new cell is entered; while the mouse stays on it, the answer
    // stored in the cell is used again.
    if (cell != d.OverCell) {
      d.OverCell = cell;
      if (cell == d.Source) {
        d.Answer = cell->LastDragAnswer;
      } else {
        // By default a cell from the sheet may not go onto a cell of the palette bar; the owner's
        // handler can overrule this either way.
        bool accept = !(d.Source->ContainerKind() == 2 && cell->ContainerKind() == 1);
        DoDragDropCanAccept(d.Source, cell, accept);
        if (!drag_) return;  // the handler freed the dragged cell
        cell->LastDragAnswer = accept;
        d.Answer = accept;
      }
    } else {
      d.Answer = cell->LastDragAnswer;
    }
  } else {
    // Forgetting the cell makes the owner be asked again if the mouse comes back to it. Empty
    // places have no stored answer, so there the question is put on every move.
    d.OverCell = nullptr;
    d.Answer = false;
    if (container) {
      // An empty place: the owner is asked about a temporary cell standing there.
      TAA_CellObject* place = placeCellAt(container, local);
      bool accept = true;
      DoDragDropCanAccept(d.Source, place, accept);
      FreeCell(place);
      if (!drag_) return;
      d.Answer = accept;
    }
  }
  QApplication::changeOverrideCursor(QCursor(d.Answer ? Qt::DragMoveCursor : Qt::ForbiddenCursor));
}

// While it exists, the temporary cell counts among the manager's cells and those of the container,
// and IsCellPlaceTaken sees it too. Handlers must not keep the pointer, since the callers free the
// cell right after the event.
TAA_CellObject* TAA_DrawingManager::placeCellAt(TAA_DrawingContainer* container, const QPoint& local) {
  TAA_CellObject* place = NewCell();
  place->containerKind_ = static_cast<quint8>(container->Kind());
  place->parent_ = container;
  container->addCell(place);
  // Without margins, point (320, 130) on a 150 x 112 grid gives place (2, 1).
  place->SetGridDirect((local.x() - container->HMargin) / container->GridXSize,
                       (local.y() - container->VMargin) / container->GridYSize);
  return place;
}

// Ends the drag, with a drop or as a cancel. Cancelling raises no event and ignores the position.
void TAA_DrawingManager::EndCellDrag(const QPoint& globalPos, bool drop) {
  if (!drag_) return;
  // Refreshes the answer for the point of release, which may differ from the last move.
  if (drop) dragOver(globalPos);
  if (!drag_) {
    QApplication::restoreOverrideCursor();
    return;
  }
  // The state is taken out of the manager first, so Dragging() is already false when the owner's
  // drop handler runs.
  std::unique_ptr<DragState> d = std::move(drag_);
  d->Image.reset();
  QApplication::restoreOverrideCursor();
  if (!drop || !d->Answer) return;
  TAA_DrawingContainer* container = containerAt(globalPos);
  if (d->OverCell) {
    // A cell dropped on itself raises no event.
    if (d->OverCell != d->Source && d->OverCell->LastDragAnswer) DoDragDropped(d->Source, d->OverCell);
  } else if (container) {
    const QPoint local = container->mapFromGlobal(globalPos);
    TAA_CellObject* place = placeCellAt(container, local);
    DoDragDropped(d->Source, place);
    FreeCell(place);
  }
}

// ---------------------------------------------------------------- containers

TAA_DrawingContainer::TAA_DrawingContainer(int kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  // Qt does not erase the background beforehand, because Render fills the area to be painted
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A click gives the sheet the keyboard. That lets Escape cancel a drag and takes the focus from
  // an open label editor, which then commits.
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(false);
}

// Any drag of the manager is cancelled while this container is still registered. Labels and cells
// are not owned, so only their pointers back to the container are cleared.
TAA_DrawingContainer::~TAA_DrawingContainer() {
  if (manager_) {
    if (manager_->Dragging()) manager_->EndCellDrag(QPoint(), false);
    manager_->UnregisterContainer(this);
  }
  for (TAA_Label* l : std::vector<TAA_Label*>(labels_)) l->parent_ = nullptr;
  for (TAA_CellObject* c : std::vector<TAA_CellObject*>(cells_)) c->parent_ = nullptr;
}

void TAA_DrawingContainer::SetDrawingManager(TAA_DrawingManager* manager) {
  if (manager == manager_) return;
  if (manager_) manager_->UnregisterContainer(this);
  manager_ = manager;
  if (manager_) manager_->RegisterContainer(this);
}

void TAA_DrawingContainer::SetShowGrid(bool on) {
  if (on == showGrid_) return;
  showGrid_ = on;
  update();
}

void TAA_DrawingContainer::SetShowMargin(bool on) {
  if (on == showMargin_) return;
  showMargin_ = on;
  update();
}

// A leftover strip counts as a column when it is wider than half a grid place. With 150 pixel
// columns and no margin, a width of 1000 gives 7 and a width of 960 gives 6.
int TAA_DrawingContainer::XCellsCount() const {
  const int span = width() - 2 * HMargin;
  return span / GridXSize + (span % GridXSize > GridXSize / 2 ? 1 : 0);
}

int TAA_DrawingContainer::YCellsCount() const {
  const int span = height() - 2 * VMargin;
  return span / GridYSize + (span % GridYSize > GridYSize / 2 ? 1 : 0);
}

void TAA_DrawingContainer::addCell(TAA_CellObject* cell) {
  cells_.push_back(cell);
  Invalidate(cell->Bounds());
}

void TAA_DrawingContainer::removeCell(TAA_CellObject* cell) {
  std::erase(cells_, cell);
  // Otherwise a later mouse move could start a drag with a cell that has left this container.
  if (pressedCell_ == cell) pressedCell_ = nullptr;
  Invalidate(cell->Bounds());
}

// A new label gets the highest z number and so lies on top.
void TAA_DrawingContainer::addLabel(TAA_Label* label) {
  label->slot_ = labels_.size();
  label->z_ = ++zCounter_;
  labels_.push_back(label);
  orderDirty_ = true;
}

// The last label moves into the gap, so removal takes the same time however many labels there are.
// The slot check keeps a label that is not listed here from displacing another.
void TAA_DrawingContainer::removeLabel(TAA_Label* label) {
  const std::size_t slot = label->slot_;
  if (slot < labels_.size() && labels_[slot] == label) {
    labels_[slot] = labels_.back();
    labels_[slot]->slot_ = slot;
    labels_.pop_back();
  }
  // The ordered list still contains the removed label and must not be used before it is rebuilt.
  orderDirty_ = true;
  if (pressedLabel_ == label) pressedLabel_ = nullptr;
}

void TAA_DrawingContainer::BringToFront(TAA_Label* label) {
  if (label->parent_ != this || label->z_ == zCounter_) return;
  label->z_ = ++zCounter_;
  orderDirty_ = true;
  Invalidate(label->Bounds());
}

// Sorts only after a change. The reference stays valid, but its contents change when labels are
// added, removed or raised and this is called again.
const std::vector<TAA_Label*>& TAA_DrawingContainer::Labels() const {
  if (orderDirty_) {
    ordered_ = labels_;
    std::sort(ordered_.begin(), ordered_.end(), [](const TAA_Label* a, const TAA_Label* b) { return a->z_ < b->z_; });
    orderDirty_ = false;
  }
  return ordered_;
}

void TAA_DrawingContainer::Invalidate(const QRect& area) {
  if (BulkUpdate) return;
  if (area.isNull())
    update();
  else
    update(area.adjusted(-1, -1, 1, 1));
}

QScrollArea* TAA_DrawingContainer::ScrollBox() const {
  QWidget* viewport = parentWidget();
  // QScrollArea puts its widget inside a viewport, so the scroll area is the grandparent.
  auto* box = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  return box && box->widget() == this ? box : nullptr;
}

QRect TAA_DrawingContainer::VisibleArea() const {
  // Scrolling moves the container to negative positions: at (-200, -100) the visible part begins
  // at (200, 100).
  if (QScrollArea* box = ScrollBox()) return QRect(-pos(), box->viewport()->size());
  return rect();
}

TAA_Label* TAA_DrawingContainer::LabelAt(const QPoint& pos) const {
  const std::vector<TAA_Label*>& labels = Labels();
  for (auto it = labels.rbegin(); it != labels.rend(); ++it)
    if ((*it)->Visible && (*it)->Bounds().contains(pos)) return *it;
  return nullptr;
}

TAA_CellObject* TAA_DrawingContainer::CellAt(const QPoint& pos) const {
  // Cells have no z number; the one added last counts as topmost, which matches the painting
  // order.
  for (auto it = cells_.rbegin(); it != cells_.rend(); ++it)
    if ((*it)->Visible && (*it)->Bounds().contains(pos)) return *it;
  return nullptr;
}

void TAA_DrawingContainer::paintLeaderLines(QPainter& p) {
  p.setPen(QPen(Qt::black, 1));
  for (const TAA_CellObject* cell : cells_) {
    const QPoint centre(RoundToInt(cell->Left() + cell->Width() / 2.0), RoundToInt(cell->Top() + cell->Height() / 2.0));
    for (int i = 0; i < cell->LabelSlots(); ++i) {
      const TAA_Label* l = cell->Label(i);
      if (!l || !l->Visible || !l->ShowRect || l->Parent() != this) continue;
      const QRect b = l->Bounds();
      // Picks the label side that faces the cell. With the centre at 75, a label from 100 on is
      // met at 100, one from 0 to 50 at 50, and one from 50 to 110 in its middle at 80.
      const int x = b.left() > centre.x() ? b.left() : (b.left() + b.width() < centre.x() ? b.left() + b.width()
                                                                                          : b.left() + b.width() / 2);
      const int y = b.top() > centre.y() ? b.top() : (b.top() + b.height() < centre.y() ? b.top() + b.height()
                                                                                         : b.top() + b.height() / 2);
      p.drawLine(centre, QPoint(x, y));
    }
  }
}

// Works in two stages: background, margin, grid and leader lines use a scaled painter, while cells
// and labels are only moved to their scaled place and get the scale as an argument. The caller's
// transform is kept throughout and put back at the end.
void TAA_DrawingContainer::Render(QPainter& painter, double scale, const TAA_RenderOptions& options,
                                  const QRect& clip) {
  const int W = width(), H = height();
  painter.save();
  painter.scale(scale, scale);
  painter.fillRect(clip.isNull() ? rect() : clip, BrushColor);
  if (options.Margin) {
    painter.setPen(QPen(kGridGrey, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(HMargin, VMargin, W - 2 * HMargin - 1, H - 2 * VMargin - 1);
    // Crop marks pointing outwards at each corner, along the rectangle's sides.
    const int l = HMargin, t = VMargin, r = W - HMargin, b = H - VMargin;
    // The marks keep 5 pixels clear at both ends, so a margin of 10 or less leaves them no length.
    // A margin of 30 gives marks from 5 to 25.
    if (VMargin > 10) {
      painter.drawLine(l, 5, l, t - 5);
      painter.drawLine(r, 5, r, t - 5);
      painter.drawLine(l, H - 5, l, b + 5);
      painter.drawLine(r, H - 5, r, b + 5);
    }
    if (HMargin > 10) {
      painter.drawLine(5, t, l - 5, t);
      painter.drawLine(W - 5, t, r + 5, t);
      painter.drawLine(5, b, l - 5, b);
      painter.drawLine(W - 5, b, r + 5, b);
    }
  }
  // The size test also prevents a division by zero in the loops.
  if (options.Grid && GridXSize > 0 && GridYSize > 0) {
    painter.setPen(QPen(kGridGrey, 1, Qt::DotLine));
    for (int i = 1; i <= (W - 2 * HMargin) / GridXSize; ++i) {
      const int x = HMargin + i * GridXSize;
      painter.drawLine(x, VMargin, x, H - VMargin);
    }
    for (int j = 1; j <= (H - 2 * VMargin) / GridYSize; ++j) {
      const int y = VMargin + j * GridYSize;
      painter.drawLine(HMargin, y, W - HMargin, y);
    }
  }
  // Drawn before the items, so that cells and labels cover the ends of the lines.
  paintLeaderLines(painter);
  painter.restore();

  // Widened by a pixel on each side, as in Invalidate, so that an item just touching the clip is
  // painted too.
  const QRect area = clip.isNull() ? rect() : clip.adjusted(-1, -1, 1, 1);
  const QTransform base = painter.transform();
  for (TAA_CellObject* cell : cells_) {
    if (!cell->Visible || !cell->Bounds().intersects(area)) continue;
    painter.setTransform(base);
    painter.translate(cell->Left() * scale, cell->Top() * scale);
    cell->Paint(painter, scale);
  }
  painter.setTransform(base);
  // Neighbouring labels mostly share font and colour, which are costly to set anew.
  const TAA_Label* previous = nullptr;
  for (const TAA_Label* label : Labels()) {
    // A label being edited is left out, since its editor stands in its place.
    if (!label->Visible || label->EditorOpen() || !label->Bounds().intersects(area)) continue;
    const bool sameStyle = previous && previous->shownFontSize_ == label->shownFontSize_ &&
                           previous->bold_ == label->bold_ && previous->underline_ == label->underline_ &&
                           previous->FontColor == label->FontColor && previous->family_ == label->family_;
    if (scale == 1.0) {
      // At the screen's scale the label is drawn in place, without changing the transform.
      label->paint(painter, scale, sameStyle, label->Bounds().topLeft());
    } else {
      painter.setTransform(base);
      painter.translate(label->Left() * scale, label->Top() * scale);
      label->paint(painter, scale, sameStyle);
    }
    // Only a painted label gets here; a skipped one has set no font or colour on the painter and
    // must not serve for the comparison.
    previous = label;
  }
  painter.setTransform(base);
}

void TAA_DrawingContainer::paintEvent(QPaintEvent* event) {
  if (PaintLocked) return;
  QPainter p(this);
  p.setClipRect(event->rect());
  Render(p, 1.0, {showGrid_, showMargin_}, event->rect());
}

void TAA_DrawingContainer::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  held_ |= event->button();
  if (event->button() != Qt::LeftButton) {
    // Another button matters only while a label is already pressed; it neither selects an item nor
    // starts a drag.
    if (pressedLabel_) pressedLabel_->MouseDown(event->button(), pos);
    return;
  }
  // Labels are tried before cells, so a label lying over a cell takes the press.
  pressedLabel_ = LabelAt(pos);
  pressedCell_ = nullptr;
  pressPos_ = pos;
  if (pressedLabel_) {
    pressedLabel_->MouseDown(Qt::LeftButton, pos);
    return;
  }
  TAA_CellObject* cell = CellAt(pos);
  if (cell && manager_ && manager_->EnableCellDrag()) pressedCell_ = cell;
}

void TAA_DrawingContainer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (manager_ && manager_->Dragging()) {
    manager_->MoveCellDrag(mapToGlobal(pos));
    return;
  }
  if (pressedLabel_) {
    pressedLabel_->MouseMove(pos);
    return;
  }
  // A small movement does not start a drag, so a slightly shaky click leaves the cell where it is.
  if (pressedCell_ && manager_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    TAA_CellObject* cell = pressedCell_;
    pressedCell_ = nullptr;
    manager_->BeginCellDrag(cell, mapToGlobal(pos));
  }
}

void TAA_DrawingContainer::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  held_ &= ~Qt::MouseButtons(event->button());
  if (manager_ && manager_->Dragging() && event->button() == Qt::LeftButton) {
    manager_->EndCellDrag(mapToGlobal(pos), true);
    return;
  }
  pressedCell_ = nullptr;
  if (TAA_Label* label = pressedLabel_) {
    // The label stays pressed until the last held button is released, so it receives the release
    // of each of them.
    if (!held_) pressedLabel_ = nullptr;
    label->MouseUp(event->button(), pos);
  }
}

void TAA_DrawingContainer::contextMenuEvent(QContextMenuEvent* event) {
  // Labels are not considered here: the cell under the point gets the menu even where a label
  // covers it.
  if (TAA_CellObject* cell = CellAt(event->pos())) {
    cell->CellContextPopup(event->globalPos());
    event->accept();
    return;
  }
  QWidget::contextMenuEvent(event);
}

void TAA_DrawingContainer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && manager_ && manager_->Dragging()) {
    manager_->EndCellDrag(QCursor::pos(), false);
    return;
  }
  QWidget::keyPressEvent(event);
}

TAA_DrawingBar::TAA_DrawingBar(QWidget* parent) : TAA_DrawingContainer(1, parent) { resize(10 * GridXSize, GridYSize); }

TAA_Drawing::TAA_Drawing(QWidget* parent) : TAA_DrawingContainer(2, parent) { resize(3600, 2688); }

// ---------------------------------------------------------------- label editor

TAA_LabelEditor::TAA_LabelEditor(TAA_Label* label, TAA_DrawingContainer* container)
    : QFrame(container), label_(label) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  const QFont font = label->Font();
  // The editor and the widths measured below use the label's own font, so the text keeps its size
  // when editing begins.
  setFont(font);
  const QFontMetrics metrics(font);
  prefix_ = new QLabel(label->OffsetOrigin == ooComment ? QString() : label->Prefix(), this);
  edit_ = new QPlainTextEdit(this);
  suffix_ = new QLabel(label->Suffix(), this);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab thus arrives as an ordinary key, which eventFilter uses to move to the next label.
  edit_->setTabChangesFocus(false);
  edit_->document()->setDocumentMargin(0);
  edit_->setPlainText(label->Value());
  // Undo cannot go back past the initial value, and Modified() reports only changes made after
  // opening.
  edit_->document()->clearUndoRedoStacks();
  edit_->document()->setModified(false);
  edit_->selectAll();

  const int prefixWidth = prefix_->text().isEmpty() ? 0 : metrics.horizontalAdvance(prefix_->text());
  // The prefix has its own field, so its width is taken off: a label 60 wide with a prefix of 20
  // gives an edit of 50. The edit is never created narrower than 20.
  const int editWidth = std::max(label->Width() - prefixWidth + 10, 20);
  const int editHeight = std::max(label->Height(), metrics.height()) + 4;
  prefix_->setGeometry(1, 2, prefixWidth, editHeight - 1);
  edit_->setGeometry(prefixWidth, 0, editWidth, editHeight);
  const int suffixWidth = suffix_->text().isEmpty() ? 0 : metrics.horizontalAdvance(suffix_->text());
  suffix_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  suffix_->setGeometry(edit_->x() + editWidth + 1, 0, suffixWidth, editHeight);
  resize(suffix_->x() + suffixWidth, editHeight + 1);
  move(label->Left() - 1, label->Top() - 2);
  edit_->installEventFilter(this);
}

// The closing flag stops a loss of focus during destruction from scheduling a commit. A detached
// editor no longer has a label to inform.
TAA_LabelEditor::~TAA_LabelEditor() {
  closing_ = true;
  // Freed by its sheet, not closed by its label: moving the keyboard to the sheet being freed
  // would leave the window a focus on a freed control.
  if (label_) label_->EditorFreed();
}

bool TAA_LabelEditor::Modified() const { return edit_->document()->isModified(); }

void TAA_LabelEditor::grow() {
  edit_->resize(edit_->width() + 30, edit_->height());
  suffix_->move(suffix_->x() + 30, suffix_->y());
  resize(width() + 30, height());
}

bool TAA_LabelEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || !label_) return QFrame::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter commits indirectly: moving the focus to the container triggers the FocusOut branch
    // below. The key is consumed, so it adds no line break.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      parentWidget()->setFocus(Qt::OtherFocusReason);
      return true;
    }
    // Escape gives the edit up: the label keeps its value and the sheet the keyboard.
    if (key->key() == Qt::Key_Escape) {
      edit_->document()->setModified(false);
      parentWidget()->setFocus(Qt::OtherFocusReason);
      return true;
    }
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      TAA_Label* label = label_;
      const bool backward = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      if (label->Cell() && label->Cell()->Manager()) label->Cell()->Manager()->FocusNextLabel(label, backward);
      // Consumed even when there is no manager to ask, so a tab character never gets into the text
      // this way.
      return true;
    }
    if (!key->text().isEmpty()) {
      const QFontMetrics metrics(edit_->font());
      // The key has not been inserted yet, so the line is measured as if its text stood at the
      // end. Growth stops once the whole editor is at least 100 wide: from 90 it goes to 120 and
      // stays there.
      const QString line = edit_->textCursor().block().text() + key->text();
      if (metrics.horizontalAdvance(line) >= edit_->width() && width() < 100) grow();
    }
    return false;
  }
  if (event->type() == QEvent::FocusOut && !closing_) {
    QWidget* now = QApplication::focusWidget();
    // Focus that moves within the editor is not the end of the edit. With no focus widget at all,
    // the edit is committed.
    if (now && (now == this || isAncestorOf(now))) return false;
    TAA_Label* label = label_;
    // Commit outside the focus change itself; the label may take the focus back.
    QTimer::singleShot(0, this, [label, this] {
      // The timer is bound to the editor and does not fire once it is destroyed; the comparison
      // covers an editor detached from its label in the meantime.
      if (label_ == label) label->EditorDeactivated();
    });
  }
  return QFrame::eventFilter(watched, event);
}
