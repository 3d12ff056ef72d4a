/*
 * Shows one dataset record per equal-height slot with a single live panel of real controls: the
 * panel sits over the current record's slot, and paintEvent fills the other slots with pictures of
 * that same panel taken while the link points at their records. Relayout works out header, scroll
 * bar and slot geometry, gives the link one buffer per slot and ends in RecordChanged, which also
 * answers the link's notifications and moves the panel. Header sections define the panel's width
 * and the horizontal place of bound controls. Keys from panel controls arrive through eventFilter,
 * the grid's own through keyPressEvent, and both meet in DoKey.
 */
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/AA_DBControls/internal/DBCtrlsShared.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <qdrawutil.h>

#include "Comp/AA_DBControls/AA_DBCtrls.h"
#include "Comp/grids/AA_Grids.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSet.h"

// ---- the data link ----

class TDbHdrCtrlGrid::Link : public TDataLink {
 public:
  explicit Link(TDbHdrCtrlGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_->RecordChanged(); }
  void DataSetChanged() override { grid_->RecordChanged(); }
  // A changed field value leaves the current row and the record count as they were, so a repaint
  // of the copies is enough and the panel need not be moved.
  void RecordChanged(TField*) override { grid_->update(); }

 private:
  // Not owned: the grid owns this link and detaches it from its source first thing in its
  // destructor.
  TDbHdrCtrlGrid* grid_;
};

// ---- sections, headers ----

// The header control of a header item: owner-drawn sections are painted by the item.
class THeaderControl : public QHeaderView {
 public:
  THeaderControl(TdhcgHeader* item, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), item_(item) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    // DeleteSection shortens the section list before the model loses its column, so for a moment
    // the view can know an index that has no section any more.
    TdhcgSection* section = logicalIndex < item_->SectionCount() ? item_->Section(logicalIndex) : nullptr;
    if (!section || !section->OwnerDraw()) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    // The view does not tell a section painter about the mouse, so the pressed state is worked out
    // from the live button state and pointer position.
    const bool pressed = (QApplication::mouseButtons() & Qt::LeftButton) &&
                         logicalIndexAt(mapFromGlobal(QCursor::pos())) == logicalIndex && underMouse();
    if (item_->OnDrawSection) {
      // The item's canvas is valid just while the handler runs; the guard clears it even if the
      // handler throws, so no pointer to a finished painter is left behind.
      item_->canvas_ = painter;
      const auto done = qScopeGuard([this] { item_->canvas_ = nullptr; });
      item_->OnDrawSection(const_cast<THeaderControl*>(this), section, rect, pressed);
    } else {
      painter->fillRect(rect, palette().brush(QPalette::Button));
    }
  }

 private:
  TdhcgHeader* item_;
};

// Margins are copied from the defaults at creation; a later change of a default reaches the
// section through the setters of TdhcgHeaders.
TdhcgSection::TdhcgSection(TdhcgHeader* header) : header_(header) {
  leftMargin_ = header->Headers()->DefaultLeftMargin();
  rightMargin_ = header->Headers()->DefaultRightMargin();
}

int TdhcgSection::Index() const { return header_->IndexOf(this); }

// Adds up the widths of the sections before this one: with widths 50, 80 and 40 the third section
// starts at 130. A section that is not in its header's list has index -1 and gets 0.
int TdhcgSection::Left() const {
  int left = 0;
  for (int i = 0; i < Index(); ++i) left += header_->Section(i)->Width();
  return left;
}

void TdhcgSection::SetText(const QString& text) {
  text_ = text;
  header_->Update(this);
}

void TdhcgSection::SetWidth(int width) {
  // A negative width becomes 0, as Left, the header view and the panel width are all built from
  // these numbers.
  width_ = std::max(0, width);
  header_->Update(this);
}

// Keeps a control bound to one section at most, by taking it away from the section that had it.
// Binding null also clears the caption, while binding a data control fills in its field name if
// the caption is still empty.
void TdhcgSection::SetControl(QWidget* control) {
  if (control) {
    if (TdhcgSection* other = header_->Headers()->SectionOf(control); other && other != this) {
      // The field is cleared directly and not by SetControl(nullptr), so the section that loses
      // the control keeps its caption.
      other->control_ = nullptr;
      other->header_->Update(other);
    }
  }
  control_ = control;
  if (!control) {
    text_.clear();
  } else if (text_.isEmpty()) {
    if (auto* data = dynamic_cast<TDBControlBase*>(control)) text_ = data->DataFieldName();
  }
  header_->Update(this);
}

void TdhcgSection::SetLeftMargin(int margin) {
  // A margin of -1 is allowed and puts the control's edge one pixel past the section's, for
  // instance over a neighbouring line.
  leftMargin_ = std::max(-1, margin);
  RepositionControl();
}

void TdhcgSection::SetOwnerDraw(bool on) {
  ownerDraw_ = on;
  header_->HeaderControl()->viewport()->update();
}

void TdhcgSection::SetRightMargin(int margin) {
  rightMargin_ = std::max(-1, margin);
  RepositionControl();
}

QString TdhcgSection::DisplayName() const {
  if (control_) return QStringLiteral("%1 (%2)").arg(control_->objectName(), text_);
  return text_;
}

// Sets just the horizontal extent; the control keeps its own y and height. A section at 100 with
// width 80 and margins 2 and 3 puts its control at x 102 with width 75. These are panel
// coordinates, which match the header's because PlaceContent gives both the same left edge.
void TdhcgSection::RepositionControl() {
  if (!control_) return;
  control_->setGeometry(Left() + leftMargin_, control_->y(), width_ - leftMargin_ - rightMargin_, control_->height());
}

TdhcgHeader::TdhcgHeader(TdhcgHeaders* headers, TDbHdrCtrlGrid* grid) : headers_(headers), grid_(grid) {
  model_ = new QStandardItemModel(0, 0, grid);
  control_ = new THeaderControl(this, grid);
  control_->setModel(model_);
  control_->setSectionsClickable(true);
  // A stretched last section would take a width other than the one stored in its section, and the
  // panel's width is computed from the stored widths.
  control_->setStretchLastSection(false);
  control_->setMinimumSectionSize(0);
  control_->show();
  // Handles a section resized by the user. Update resizes sections too and sets updating_
  // meanwhile; without that test each programmed resize would come back here, call Update again
  // and be reported through OnHeaderResize.
  QObject::connect(control_, &QHeaderView::sectionResized, grid, [this](int index, int, int size) {
    if (updating_ || index < 0 || index >= SectionCount()) return;
    TdhcgSection* section = Section(index);
    // Written directly because the view already has this size; Update then moves the controls of
    // this and the following sections and lays out the grid.
    section->width_ = size;
    Update(section);
    if (grid_->OnHeaderResize) grid_->OnHeaderResize(grid_, this, section);
    grid_->update();
  });
  QObject::connect(control_, &QHeaderView::sectionClicked, grid, [this](int index) {
    if (index >= 0 && index < SectionCount() && grid_->OnHeaderClick) grid_->OnHeaderClick(grid_, this, Section(index));
  });
}

// View and model are children of the grid but are deleted here, so that a header removed on its
// own takes them along. The header must therefore go before the grid deletes its children, which
// the grid's destructor sees to. The view goes before the model it shows.
TdhcgHeader::~TdhcgHeader() {
  delete control_;
  delete model_;
}

// The header owns the section. Update runs after the push so that the model gains its column and
// the new section is counted.
TdhcgSection* TdhcgHeader::AddSection() {
  sections_.push_back(std::make_unique<TdhcgSection>(this));
  Update();
  return sections_.back().get();
}

// The index must be valid, as it is not checked. The section is destroyed before Update drops the
// surplus column and moves the remaining controls.
void TdhcgHeader::DeleteSection(int index) {
  sections_.erase(sections_.begin() + index);
  Update();
}

int TdhcgHeader::IndexOf(const TdhcgSection* section) const {
  for (int i = 0; i < SectionCount(); ++i)
    if (sections_[i].get() == section) return i;
  return -1;
}

// Pushes section data to the model and view, then lays out the grid. With a section, that
// section's text and width are sent; with null, those of the whole header.
void TdhcgHeader::Update(TdhcgSection* section) {
  updating_ = true;
  const auto done = qScopeGuard([this] { updating_ = false; });
  if (model_->columnCount() != SectionCount()) model_->setColumnCount(SectionCount());
  // A section not in the list gives -1: the push loop then does nothing, and the controls are
  // repositioned from index 0.
  const int first = section ? IndexOf(section) : 0;
  const int last = section ? first : SectionCount() - 1;
  for (int i = first; i <= last && i >= 0; ++i) {
    model_->setHeaderData(i, Qt::Horizontal, sections_[i]->Text());
    control_->resizeSection(i, sections_[i]->Width());
  }
  // Later sections start where earlier ones end, so a new width in section 1 of 3 also moves the
  // control of section 2, while section 0 stays put.
  for (int i = std::max(0, first); i < SectionCount(); ++i) sections_[i]->RepositionControl();
  grid_->Relayout();
}

// Frees the headers without the Relayout that Clear does, since the grid is going away as well.
TdhcgHeaders::~TdhcgHeaders() { items_.clear(); }

TdhcgHeader* TdhcgHeaders::Add() {
  // The header is in the list before it gets its first section, because AddSection ends in
  // Relayout, which finds headers through this list.
  items_.push_back(std::make_unique<TdhcgHeader>(this, grid_));
  TdhcgHeader* header = items_.back().get();
  header->AddSection();
  return header;
}

void TdhcgHeaders::Delete(int index) {
  items_.erase(items_.begin() + index);
  grid_->Relayout();
}

void TdhcgHeaders::Clear() {
  items_.clear();
  grid_->Relayout();
}

// Besides setting the value for new sections, this overwrites the left margin of existing ones,
// including margins set individually. A default stops at 0, though a single section may have -1.
void TdhcgHeaders::SetDefaultLeftMargin(int margin) {
  defaultLeftMargin_ = std::max(0, margin);
  for (auto& h : items_)
    for (int i = 0; i < h->SectionCount(); ++i) h->Section(i)->SetLeftMargin(defaultLeftMargin_);
}

void TdhcgHeaders::SetDefaultRightMargin(int margin) {
  defaultRightMargin_ = std::max(0, margin);
  for (auto& h : items_)
    for (int i = 0; i < h->SectionCount(); ++i) h->Section(i)->SetRightMargin(defaultRightMargin_);
}

TdhcgSection* TdhcgHeaders::SectionOf(const QWidget* control) const {
  // Without this test a null control would match the first section that has none bound.
  if (!control) return nullptr;
  for (const auto& h : items_)
    for (int i = 0; i < h->SectionCount(); ++i)
      if (h->Section(i)->Control() == control) return h->Section(i);
  return nullptr;
}

// ---- the panel ----

TDbHdrCtrlPanel::TDbHdrCtrlPanel(TDbHdrCtrlGrid* grid) : QWidget(grid), grid_(grid) {
  setObjectName(QStringLiteral("DbHdrCtrlPanel"));
  // DrawPanelFrame fills the whole rectangle, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TDbHdrCtrlPanel::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      // Clicks on the panel's background are the grid's.
      event->ignore();
      return false;
    default:
      return QWidget::event(event);
  }
}

// Paints both the live panel and its copies. PaintCopy sets paintingRow_ to the row being
// rendered; at -1 this is an ordinary paint of the current row.
void TDbHdrCtrlPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool copy = grid_->paintingRow_ >= 0;
  const int row = copy ? grid_->paintingRow_ : grid_->currentIndex_;
  const bool selected = row == grid_->currentIndex_;
  grid_->DrawPanelFrame(p, rect(), selected);
  if (grid_->OnPaintPanel) {
    // The handler may change the painter's state; restoring it keeps the focus rectangle below
    // unaffected.
    p.save();
    p.setFont(grid_->font());
    p.setBrush(grid_->Color());
    grid_->canvas_ = &p;
    const auto done = qScopeGuard([this] { grid_->canvas_ = nullptr; });
    grid_->OnPaintPanel(grid_, row);
    p.restore();
  }
  // The rectangle appears while the grid itself has the focus, not while a control on the panel
  // has it, and is kept out of the copies.
  if (grid_->showFocus_ && grid_->hasFocus() && selected && !copy) {
    QRect r = rect();
    if (grid_->panelBorder_ == gbRaised) r.adjust(2, 2, -2, -2);
    else if (grid_->panelBorder_ == gbSingle) r.adjust(grid_->borderSingle_ ? 1 : 2, 1, -2, -2);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = r;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

// ---- the grid ----

TDbHdrCtrlGrid::TDbHdrCtrlGrid(QWidget* parent) : QWidget(parent) {
  link_ = std::make_unique<Link>(this);
  headers_ = std::make_unique<TdhcgHeaders>(this);
  color_ = QApplication::palette().color(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  panel_ = new TDbHdrCtrlPanel(this);
  panel_->hide();
  panel_->installEventFilter(this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  vbar_->setFocusPolicy(Qt::NoFocus);
  // A range of 0 to 4 stands for a rough position when record numbers are not available;
  // UpdateScrollBars uses the same values.
  vbar_->setRange(0, 4);
  vbar_->setPageStep(0);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  hbar_->setFocusPolicy(Qt::NoFocus);
  hbar_->setSingleStep(1);
  hbar_->hide();
  // User actions are listened for rather than value changes, so the bar can be set from the
  // dataset without being taken for a request to scroll.
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) { VerticalAction(action); });
  // VerticalAction ignores slider moves while the thumb is held, so the release has to trigger the
  // actual jump.
  connect(vbar_, &QScrollBar::sliderReleased, this, [this] { VerticalAction(QAbstractSlider::SliderMove); });
  connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) { HorizontalScrolled(value); });
  resize(320, 120);
  // A hidden widget gets its resize event when it is shown, so the first layout is done here.
  Relayout();
}

TDbHdrCtrlGrid::~TDbHdrCtrlGrid() {
  // Detached while panel and headers still exist, so that a notification caused by it finds a
  // whole grid.
  link_->SetDataSource(nullptr);
  // The headers delete views that are also children of this widget, so they must go before QWidget
  // deletes its children.
  headers_.reset();
}

TDataLink* TDbHdrCtrlGrid::DataLink() const { return link_.get(); }
TDataSource* TDbHdrCtrlGrid::DataSource() const { return link_->DataSource(); }

void TDbHdrCtrlGrid::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  // The link has the new source before the panel's controls get it, and RecordChanged comes last
  // to place, show or hide the panel by the new state.
  BindControls(panel_, source);
  RecordChanged();
}

// Binds the descendants of root but not root itself, which is why InsertControl treats the
// inserted control separately. The fixed flag is lifted for the change and set again just for a
// non-null source.
void TDbHdrCtrlGrid::BindControls(QWidget* root, TDataSource* source) {
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (auto* data = dynamic_cast<TDBControlBase*>(w)) {
      data->SetDataSourceFixed(false);
      data->SetDataSource(source);
      data->SetDataSourceFixed(source != nullptr);
    }
  }
}

void TDbHdrCtrlGrid::SetPanelHeight(int height) {
  // The height is a divisor in Relayout and SlotAt, so it must not fall below 1.
  panelHeight_ = std::clamp(height, 1, 65535);
  Relayout();
}

void TDbHdrCtrlGrid::SetPanelBorder(TDbHdrCtrlGridBorder border) {
  panelBorder_ = border;
  update();
  panel_->update();
}

void TDbHdrCtrlGrid::SetShowFocus(bool on) {
  showFocus_ = on;
  panel_->update();
}

void TDbHdrCtrlGrid::SetSelectedColor(const QColor& color) {
  selectedColor_ = color;
  // Remembers whether the selected colour differs from the normal one; while it does not, SetColor
  // lets it follow.
  selectedColorSet_ = color != color_;
  update();
  panel_->update();
}

void TDbHdrCtrlGrid::SetColor(const QColor& color) {
  // With both colours white, setting grey turns both grey. With yellow as selected colour, setting
  // grey leaves the yellow; setting yellow makes them equal, and from then on the selected colour
  // follows again.
  if (!selectedColorSet_) selectedColor_ = color;
  color_ = color;
  selectedColorSet_ = selectedColor_ != color_;
  update();
  panel_->update();
}

void TDbHdrCtrlGrid::SetBorderSingle(bool single) {
  borderSingle_ = single;
  Relayout();
}

// The bar over records 1 .. count with a page of the panels has nothing to scroll with one
// record or none, and is then not shown, as the platform's bar is not.
bool TDbHdrCtrlGrid::WantsVerticalBar() const {
  TDataSet* ds = link_ ? link_->DataSet() : nullptr;
  // An inactive link or an unsequenced dataset keeps the bar; hiding it takes an active, sequenced
  // dataset with at most one record.
  return !(link_ && link_->Active() && ds && ds->IsSequenced() && ds->RecordCount() <= 1);
}

// The area for headers and panels, inside border and scroll bars. It depends on whether the
// horizontal bar is shown, so Relayout settles that before calling it.
QRect TDbHdrCtrlGrid::ClientRect() const {
  const int b = borderSingle_ ? 1 : 0;
  QRect r = rect().adjusted(b, b, -b, -b);
  if (WantsVerticalBar()) r.setRight(r.right() - vbar_->sizeHint().width());
  // Asks for visibility relative to the grid, so the answer is also right while the grid itself is
  // still hidden.
  if (hbar_->isVisibleTo(this)) r.setBottom(r.bottom() - hbar_->sizeHint().height());
  return r;
}

// With the client top at 1, headers 20 high and panels 50 high, row 2 starts at y 121. hOffset_ is
// zero or negative and shifts the slot left when scrolled.
QRect TDbHdrCtrlGrid::SlotRect(int row) const {
  const QRect c = ClientRect();
  return QRect(c.left() + hOffset_, c.top() + headerHeight_ + row * panelHeight_, panelWidth_, panelHeight_);
}

void TDbHdrCtrlGrid::UpdateHeaderLayout() {
  int height = 0;
  // Stays -1 if no header has a section; the panel then keeps the width it had.
  int width = -1;
  for (int i = 0; i < headers_->Count(); ++i) {
    TdhcgHeader* h = headers_->Items(i);
    height += h->HeaderControl()->sizeHint().height();
    if (h->SectionCount() > 0) {
      TdhcgSection* last = h->Section(h->SectionCount() - 1);
      // The widest header decides: section totals of 200 and 260 give a panel width of 260, and
      // each header view is then resized to that.
      width = std::max(width, last->Left() + last->Width());
    }
  }
  headerHeight_ = height;
  if (width >= 0) {
    panelWidth_ = width;
    for (int i = 0; i < headers_->Count(); ++i) headers_->Items(i)->HeaderControl()->resize(width, headers_->Items(i)->HeaderControl()->sizeHint().height());
  }
}

void TDbHdrCtrlGrid::Relayout() {
  // Layout can be requested before the constructor has made the panel or after the destructor has
  // dropped the headers.
  if (!headers_ || !panel_) return;
  UpdateHeaderLayout();
  const int b = borderSingle_ ? 1 : 0;
  const int vbarWidth = vbar_->sizeHint().width();
  vbar_->setVisible(WantsVerticalBar());
  const int clientWidth = width() - 2 * b - (WantsVerticalBar() ? vbarWidth : 0);
  // Must come before ClientRect, which subtracts the height of this bar when it is shown.
  hbar_->setVisible(clientWidth < panelWidth_);
  const QRect c = ClientRect();
  vbar_->setGeometry(c.right() + 1, b, vbarWidth, c.height());
  if (hbar_->isVisibleTo(this)) hbar_->setGeometry(b, c.bottom() + 1, c.width(), hbar_->sizeHint().height());
  if (c.width() >= panelWidth_ && hOffset_ != 0) hOffset_ = 0;
  {
    // Otherwise setting range and value would call HorizontalScrolled in the middle of the layout.
    const QSignalBlocker blocker(hbar_);
    hbar_->setRange(0, std::max(0, panelWidth_ - c.width()));
    hbar_->setPageStep(std::max(1, c.width()));
    hbar_->setValue(-hOffset_);
  }
  // Whole panels that fit below the headers: height 300 with headers of 20 and panels of 60 gives
  // 280 / 60 = 4 and a strip of 40 pixels. At least one is kept even if it does not fit.
  const int count = std::max(1, (c.height() - headerHeight_) / panelHeight_);
  panelCount_ = count;
  // One record buffer per slot, so that a slot's row number is also the record's index in the
  // link.
  link_->SetBufferCount(panelCount_);
  PlaceContent();
  // No repaint requested here, as update follows.
  RecordChanged(false);
  update();
}

// Headers and panel get the same horizontal offset, which keeps each section above the control
// bound to it. The headers are stacked in list order.
void TDbHdrCtrlGrid::PlaceContent() {
  const QRect c = ClientRect();
  int y = c.top();
  for (int i = 0; i < headers_->Count(); ++i) {
    QHeaderView* h = headers_->Items(i)->HeaderControl();
    h->move(c.left() + hOffset_, y);
    y += h->height();
  }
  panel_->setGeometry(SlotRect(currentIndex_));
}

void TDbHdrCtrlGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TDbHdrCtrlGrid::RecordChanged(bool repaint) {
  if (!panel_) return;
  const int oldIndex = currentIndex_;
  const bool active = link_->Active();
  currentIndex_ = active ? link_->ActiveRecord() : 0;
  // An active but empty dataset still counts as one record, so its panel stays visible; 0 means
  // inactive and hides the panel.
  recordCount_ = active ? std::max(1, link_->RecordCount()) : 0;
  // A data control that has the focus inside the panel keeps it while the panel moves.
  QWidget* focused = QApplication::focusWidget();
  const bool focusInPanel = focused && panel_->isAncestorOf(focused);
  panel_->setGeometry(SlotRect(currentIndex_));
  // Skipped during a mouse selection, where mousePressEvent gives the focus to the control under
  // the pointer instead.
  if (currentIndex_ != oldIndex && focusInPanel && !selecting_ && focused != QApplication::focusWidget())
    focused->setFocus(Qt::OtherFocusReason);
  panel_->setVisible(recordCount_ > 0);
  UpdateScrollBars();
  panel_->update();
  if (repaint) update();
}

void TDbHdrCtrlGrid::UpdateScrollBars() {
  // A record count that shows or hides the bar changes the room the panels have.
  if (vbar_->isVisibleTo(this) != WantsVerticalBar()) {
    // Relayout comes back here through RecordChanged, but has by then set the bar's visibility to
    // the wanted one, so the test fails the second time.
    Relayout();
    return;
  }
  TDataSet* ds = link_->DataSet();
  // A signal raised by these setters could otherwise reach VerticalAction and move the dataset's
  // cursor.
  const QSignalBlocker blocker(vbar_);
  if (link_->Active() && ds && ds->IsSequenced()) {
    const int records = ds->RecordCount();
    vbar_->setRange(1, std::max(1, records));
    vbar_->setPageStep(panelCount_);
    // While a new record is being inserted the thumb stays where it was.
    if (ds->State() != dsInsert) {
      vbar_->setValue(std::max(1, ds->RecNo()));
      vbar_->setSliderPosition(std::max(1, ds->RecNo()));
    }
  } else {
    vbar_->setRange(0, 4);
    vbar_->setPageStep(0);
    int position = 0;
    // Without record numbers the thumb shows no more than what Bof and Eof tell.
    if (link_->Active() && ds) position = dbctrls::DataThumbPosition(ds->Bof(), ds->Eof());
    vbar_->setValue(position);
    vbar_->setSliderPosition(position);
  }
}

// Draws the background of the live panel, of copies and of slots without a record. For gbSingle
// the top line is left out, since the panel above already has a bottom line there, and the left
// line is left out when the grid's own border lies beside it.
void TDbHdrCtrlGrid::DrawPanelFrame(QPainter& p, const QRect& r, bool selected) const {
  p.fillRect(r, selected ? SelectedColor() : color_);
  switch (panelBorder_) {
    case gbRaised:
      qDrawShadeRect(&p, r, palette(), false, 1);
      break;
    case gbSingle: {
      p.save();
      p.setPen(palette().color(QPalette::WindowText));
      if (!borderSingle_) p.drawLine(r.topLeft(), r.bottomLeft());
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
      p.restore();
      break;
    }
    default:
      break;
  }
}

// Paints a record that is not current: the link is pointed at its row, the live panel is rendered
// into a pixmap, and the pixmap is drawn at the slot. paintingRow_ tells the panel's paintEvent
// which row it is drawing.
void TDbHdrCtrlGrid::PaintCopy(QPainter& p, int row) {
  const QRect slot = SlotRect(row);
  QPixmap pixmap(slot.size());
  link_->SetActiveRecord(row);
  paintingRow_ = row;
  SetDBControlPaintingCopy(true);
  QList<TDBControlBase*> controls;
  for (QWidget* w : panel_->findChildren<QWidget*>())
    if (auto* data = dynamic_cast<TDBControlBase*>(w)) controls << data;
  // Undoes the switch even if rendering throws. The link must return to currentIndex_, or the live
  // controls would go on working with the copied row.
  const auto done = qScopeGuard([&] {
    for (TDBControlBase* c : controls) c->PrepareCopy(false);
    SetDBControlPaintingCopy(false);
    paintingRow_ = -1;
    link_->SetActiveRecord(currentIndex_);
  });
  for (TDBControlBase* c : controls) c->PrepareCopy(true);
  // An empty region means the whole widget. This runs the panel's own paintEvent and then those of
  // its children.
  panel_->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  p.drawPixmap(slot.topLeft(), pixmap);
}

void TDbHdrCtrlGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect c = ClientRect();
  p.fillRect(rect(), color_);
  p.save();
  // A panel taller than the remaining room, or one scrolled sideways, must not paint over the
  // border and the scroll bar area.
  p.setClipRect(c.adjusted(0, headerHeight_, 0, 0));
  for (int row = 0; row < panelCount_; ++row) {
    const QRect slot = SlotRect(row);
    // With 4 slots, 2 records and current row 0, row 1 is a copy and rows 2 and 3 are empty
    // frames. Row 0 is skipped because the live panel widget covers it.
    if (!link_->Active() || row >= recordCount_) {
      DrawPanelFrame(p, slot, false);
    } else if (row != currentIndex_) {
      PaintCopy(p, row);
    }
  }
  p.restore();
  if (borderSingle_) {
    p.setPen(palette().color(QPalette::Mid));
    // A one pixel pen draws the right and bottom lines just outside the rectangle's size, so it is
    // made one smaller to stay within the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// ---- controls on the panel ----

namespace {
// Tells whether a control can be shown as a painted copy. Containers are checked recursively, so
// one unsuitable child rules out the whole container, while an empty one passes.
bool Replicatable(QWidget* control) {
  if (dynamic_cast<TDBControlBase*>(control)) return true;
  if (qobject_cast<QLabel*>(control)) return true;
  // Plain containers (panels, frames) are replicable when all they hold is.
  if (control->metaObject() == &QFrame::staticMetaObject || control->metaObject() == &QWidget::staticMetaObject) {
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!Replicatable(child)) return false;
    return true;
  }
  return false;
}
}  // namespace

void TDbHdrCtrlGrid::InsertControl(QWidget* control) {
  if (!control) return;
  // Tested before the control is touched, so a refused one keeps its parent and data source.
  if (!Replicatable(control)) throw EInvalidOperation(QStringLiteral("Control cannot be used in a DBCtrlGrid"));
  control->setParent(panel_);
  if (auto* data = dynamic_cast<TDBControlBase*>(control)) {
    data->SetDataSourceFixed(false);
    data->SetDataSource(DataSource());
    data->SetDataSourceFixed(DataSource() != nullptr);
  }
  BindControls(control, DataSource());
  WatchKeys(control);
  // Changing the parent hides a widget, so it has to be shown again.
  control->show();
}

// Takes a control and its children off the panel: data sources, event filters and section bindings
// are released. A control that is not on the panel is left alone.
void TDbHdrCtrlGrid::RemoveControl(QWidget* control) {
  if (!control || !panel_->isAncestorOf(control)) return;
  QList<QWidget*> all = control->findChildren<QWidget*>();
  all.prepend(control);
  for (QWidget* w : all) {
    if (auto* data = dynamic_cast<TDBControlBase*>(w)) {
      data->SetDataSourceFixed(false);
      data->SetDataSource(nullptr);
    }
    w->removeEventFilter(this);
    if (TdhcgSection* section = headers_->SectionOf(w)) section->SetControl(nullptr);
  }
  // From here on the control has no parent, so the caller is responsible for deleting it.
  control->setParent(nullptr);
}

// Key events go to the focused widget, which may be nested, so each descendant is watched. Just
// the children that exist now are covered, so a compound control should be complete when it is
// inserted.
void TDbHdrCtrlGrid::WatchKeys(QWidget* control) {
  control->installEventFilter(this);
  for (QWidget* child : control->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Walks the window's focus chain once round from the panel and collects the panel's controls that
// Tab can reach. Visibility is judged relative to the panel, so the list is also right while the
// panel is hidden. Widgets with a focus proxy are left out because the focus would land on the
// proxy.
QList<QWidget*> TDbHdrCtrlGrid::TabOrderList() const {
  QList<QWidget*> list;
  QWidget* w = panel_->nextInFocusChain();
  while (w && w != panel_ && !list.contains(w)) {
    if (panel_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(panel_) &&
        !w->focusProxy())
      list << w;
    w = w->nextInFocusChain();
  }
  return list;
}

void TDbHdrCtrlGrid::FocusFirstControl() {
  const QList<QWidget*> list = TabOrderList();
  // Marks the focus change as the grid's own; eventFilter would otherwise take the Tab reason for
  // the form's tabbing and send the focus out of the panel.
  movingFocus_ = true;
  const auto done = qScopeGuard([this] { movingFocus_ = false; });
  if (!list.isEmpty()) list.first()->setFocus(Qt::TabFocusReason);
}

void TDbHdrCtrlGrid::LeavePanelByTab(bool forward) {
  QWidget* focused = QApplication::focusWidget();
  // Called from a timer, so the focus may have moved elsewhere in the meantime.
  if (!focused || !panel_->isAncestorOf(focused)) return;
  if (!forward) {
    setFocus(Qt::BacktabFocusReason);
    return;
  }
  for (QWidget* w = focused->nextInFocusChain(); w && w != focused; w = w->nextInFocusChain()) {
    // Looks for the next Tab stop outside the grid but in the same window. If there is none, the
    // focus goes to the grid itself.
    if (w == this || isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
        w->window() != window())
      continue;
    w->setFocus(Qt::TabFocusReason);
    return;
  }
  setFocus(Qt::TabFocusReason);
}

void TDbHdrCtrlGrid::ToggleEditing() {
  QWidget* focused = QApplication::focusWidget();
  if (focused && panel_->isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
  else FocusFirstControl();
}

void TDbHdrCtrlGrid::CancelRecord() {
  if (TDataSet* ds = link_->DataSet(); ds && link_->Active()) ds->Cancel();
  setFocus(Qt::OtherFocusReason);
}

// Tab within the panel, going on to the neighbouring record at either end of the tab order.
void TDbHdrCtrlGrid::SelectNextPanelControl(bool forward) {
  QWidget* active = QApplication::focusWidget();
  if (!active || !panel_->isAncestorOf(active)) return;
  const QList<QWidget*> list = TabOrderList();
  if (list.isEmpty()) return;
  int index = list.indexOf(active);
  // The focused widget may be missing from the list, for instance a part of a compound control
  // that takes no Tab; counting then starts at the first.
  if (index < 0) index = 0;
  TDataSet* ds = link_->DataSet();
  // Outside the edit states the control gives up the focus before the record can move; if the move
  // throws, the handler below gives it back.
  if (!(ds && IsEditMode(ds->State()))) panel_->setFocus(Qt::OtherFocusReason);
  int next = index + (forward ? 1 : -1);
  const bool wrapped = next < 0 || next >= list.size();
  // With 3 controls, forward from index 2 gives 3, wraps to 0 and moves one record down; backward
  // from 0 gives -1, wraps to 2 and moves one record up.
  next = (next + list.size()) % list.size();
  // Handlers run during the move may delete the control, so it is held by a guarded pointer.
  QPointer<QWidget> target = list.at(next);
  if (wrapped) {
    try {
      MoveRecord(forward ? 1 : -1, false);
    } catch (...) {
      active->setFocus(Qt::OtherFocusReason);
      throw;
    }
  }
  // The move may have removed or disabled the target; the tab order is then read again and its
  // first or last control is taken, depending on the direction.
  if (!target || !(target->focusPolicy() & Qt::TabFocus) || !target->isEnabled()) {
    const QList<QWidget*> again = TabOrderList();
    if (again.isEmpty()) return;
    target = again.at(forward ? 0 : again.size() - 1);
  }
  movingFocus_ = true;
  const auto done = qScopeGuard([this] { movingFocus_ = false; });
  target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool TDbHdrCtrlGrid::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

// Returns true if the key is used up. Keys from a panel control have a small set of their own and
// otherwise stay with the control, so arrows and Home still edit text; keys on the grid itself
// navigate.
bool TDbHdrCtrlGrid::DoKey(QKeyEvent* event, bool fromControl, QWidget* control) {
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (fromControl) {
    auto* memo = qobject_cast<QPlainTextEdit*>(control);
    switch (event->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (ctrl) {
          // Ctrl+Tab leaves the grid from a card's field, as it leaves Qt's own views.
          const bool forward = event->key() == Qt::Key_Tab && !shift;
          if (QWidget* next = ControlPastView(this, forward)) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
          return true;
        }
        // A memo that takes Tab as text keeps it; otherwise Tab goes to the next control or
        // record.
        if (memo && !memo->tabChangesFocus()) return false;
        SelectNextPanelControl(event->key() == Qt::Key_Tab && !shift);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (memo) return false;  // a memo takes every key
        ToggleEditing();
        return true;
      case Qt::Key_Escape:
        // Nothing to cancel: the Escape is the window's (a dialog's Cancel).
        if (!ds || ds->State() == dsBrowse) return false;
        CancelRecord();
        return true;
      case Qt::Key_F2:
        ToggleEditing();
        return true;
      default:
        return false;
    }
  }
  // Cards with no control to edit are chosen, not edited: Space and F2 choose the current card as
  // a click does, and Enter is the window's (a dialog's OK).
  const bool chooseOnly = TabOrderList().isEmpty();
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Tab leaves the grid by Qt's own handling; Ctrl+Tab does too, as from any view.
      if (!ctrl) return false;
      if (QWidget* next = ControlPastView(this, event->key() == Qt::Key_Tab && !shift))
        next->setFocus(event->key() == Qt::Key_Tab && !shift ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Left unhandled, the key travels on to the window.
      if (chooseOnly) return false;
      ToggleEditing();
      return true;
    case Qt::Key_F2:
    case Qt::Key_Space:
      if (!chooseOnly) {
        if (event->key() == Qt::Key_Space) return false;
        ToggleEditing();
        return true;
      }
      if (recordCount_ > 0 && OnClick) OnClick(this);
      return true;
    case Qt::Key_Escape:
      if (!ds || ds->State() == dsBrowse) return false;
      CancelRecord();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
      MoveRecord(-1, false);
      return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
      MoveRecord(1, false);
      return true;
    case Qt::Key_PageUp:
      // A page is as many records as there are slots, and the current row is kept in place where
      // the data allow.
      MoveRecord(-link_->BufferCount(), true);
      return true;
    case Qt::Key_PageDown:
      MoveRecord(link_->BufferCount(), true);
      return true;
    case Qt::Key_Home:
      if (ds) {
        ds->CheckBrowseMode();
        ds->First();
      }
      return true;
    case Qt::Key_End:
      if (ds) {
        ds->CheckBrowseMode();
        ds->Last();
      }
      return true;
    case Qt::Key_Insert:
      // The key counts as handled even when inserting is not allowed.
      if (ds && allowInsert_ && ds->CanModify()) {
        if (ctrl) ds->Append();
        else ds->Insert();
        FocusFirstControl();
      }
      return true;
    case Qt::Key_Delete:
      // Deleting takes Ctrl; a plain Delete is left unhandled.
      if (!ctrl) return false;
      if (ds && allowDelete_ && ds->CanModify()) {
        ds->Delete();
        setFocus(Qt::OtherFocusReason);
      }
      return true;
    default:
      return false;
  }
}

void TDbHdrCtrlGrid::keyPressEvent(QKeyEvent* event) {
  // The handler sees the key before the grid acts on it, and accepting the event there does not
  // stop DoKey.
  if (OnKeyDown) OnKeyDown(this, event);
  if (DoKey(event, false, nullptr)) event->accept();
  else QWidget::keyPressEvent(event);
}

bool TDbHdrCtrlGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::ChildRemoved) {
    // A control deleted while bound: its section is unbound (the pointer is already cleared).
    for (int i = 0; i < headers_->Count(); ++i) headers_->Items(i)->Update();
    return false;
  }
  if (event->type() == QEvent::FocusIn && watched != panel_ && !movingFocus_) {
    // The form's tab order skips the panel's controls: Tab from the grid goes on past them,
    // Shift+Tab into them goes back to the grid.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && panel_->isAncestorOf(widget) && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
      // Deferred until the focus change in progress is finished, as moving the focus from within
      // its own event would interfere with it.
      QTimer::singleShot(0, this, [this, forward = reason == Qt::TabFocusReason] { LeavePanelByTab(forward); });
      return false;
    }
  }
  // The panel is excluded: a key it receives has bubbled up from a control and goes on to
  // keyPressEvent.
  if (event->type() == QEvent::KeyPress && watched != panel_) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && panel_->isAncestorOf(widget)) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (OnKeyDown) OnKeyDown(widget, key);
      if (DoKey(key, true, widget)) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Moves the cursor by a number of records. With keepPanels the highlighted slot stays and the
// records scroll beneath it, as paging and the scroll bar need; without it the panel walks from
// slot to slot, as the arrow keys need.
void TDbHdrCtrlGrid::MoveRecord(int distance, bool keepPanels) {
  if (!link_->Active() || distance == 0) return;
  TDataSet* ds = link_->DataSet();
  if (ds->State() == dsInsert) {
    // Runs before Modified is read, so that input still held in a control can count as a change.
    ds->UpdateRecord();
    if (ds->Modified()) ds->Post();
    else if (distance < 0 || !ds->Eof()) ds->Cancel();
    return;
  }
  ds->CheckBrowseMode();
  bool appendAtEnd = false;
  {
    // The inner block ends before Append below, so the controls are enabled again by then.
    TControlsDisabler disabler(ds);
    if (keepPanels) {
      // The link's window follows each of the two steps (it would otherwise follow only the
      // end position once the controls are enabled again), so the panels stay in place.
      auto step = [&](int by) {
        const int moved = ds->MoveBy(by);
        link_->SetBufferCount(link_->BufferCount());
        return moved;
      };
      if (distance > 0)
        step(distance - step(distance + link_->BufferCount() - link_->ActiveRecord() - 1));
      else
        step(distance - step(distance - link_->ActiveRecord()));
    } else {
      const int moved = ds->MoveBy(distance);
      // Stepping down from the last record asks for a new one. This happens just without
      // keepPanels, so the scroll bar does not append.
      appendAtEnd = distance == 1 && moved == 0 && ds->Eof();
    }
  }
  if (appendAtEnd && allowInsert_ && ds->CanModify()) ds->Append();
}

void TDbHdrCtrlGrid::VerticalAction(int action) {
  if (!link_->Active()) {
    // Puts the thumb back, as there is nothing to scroll.
    UpdateScrollBars();
    return;
  }
  TDataSet* ds = link_->DataSet();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      MoveRecord(-1, true);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      MoveRecord(1, true);
      break;
    case QAbstractSlider::SliderPageStepSub:
      MoveRecord(-link_->BufferCount(), true);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      MoveRecord(link_->BufferCount(), true);
      break;
    case QAbstractSlider::SliderToMinimum:
      ds->CheckBrowseMode();
      ds->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      ds->CheckBrowseMode();
      ds->Last();
      break;
    case QAbstractSlider::SliderMove: {
      // Returns without UpdateScrollBars, which would pull the thumb back to the current record
      // under the user's hand.
      if (vbar_->isSliderDown()) return;  // the thumb goes on moving
      const int p = vbar_->sliderPosition();
      ds->CheckBrowseMode();
      if (ds->IsSequenced()) {
        // With 100 records, a thumb at 40 goes to record 40; the two ends use First and Last.
        if (p <= 1) ds->First();
        else if (p >= ds->RecordCount()) ds->Last();
        else ds->SetRecNo(p);
      } else {
        // Without record numbers the helper gets the thumb position and two callbacks that page up
        // and down.
        dbctrls::MoveByDataThumb(
            p, ds, [this] { MoveRecord(-link_->BufferCount(), true); },
            [this] { MoveRecord(link_->BufferCount(), true); });
      }
      break;
    }
    default:
      break;
  }
  // The bar takes its value from the slider position after this signal returns, so setting the
  // position here replaces the bar's own step with the real record.
  UpdateScrollBars();
}

void TDbHdrCtrlGrid::HorizontalScrolled(int value) {
  const QRect c = ClientRect();
  // A panel 500 wide in a client width of 320 scrolls up to 180; a value of 50 gives an offset of
  // -50.
  hOffset_ = -std::clamp(value, 0, std::max(0, panelWidth_ - c.width()));
  PlaceContent();
  update();
}

// Gives the row under a point, or -1 on the headers, outside the client area or to the right of
// the panels. The strip below the last whole panel can give a row equal to panelCount_, so callers
// compare the result with the record count or the current row.
int TDbHdrCtrlGrid::SlotAt(const QPoint& pos) const {
  const QRect c = ClientRect();
  if (!c.contains(pos) || pos.y() < c.top() + headerHeight_) return -1;
  if (pos.x() - c.left() - hOffset_ >= panelWidth_) return -1;
  return (pos.y() - c.top() - headerHeight_) / panelHeight_;
}

void TDbHdrCtrlGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const int slot = SlotAt(event->position().toPoint());
  if (slot >= 0 && slot < recordCount_ && slot != currentIndex_ && link_->Active()) {
    TDataSet* ds = link_->DataSet();
    {
      // Tells RecordChanged not to hand the focus back to the old control while the panel moves.
      selecting_ = true;
      const auto done = qScopeGuard([this] { selecting_ = false; });
      ds->CheckBrowseMode();
      // Row numbers are consecutive records: from row 1, a press on row 3 moves by 2. The panel
      // must lie over the new slot before childAt is asked below.
      ds->MoveBy(slot - currentIndex_);
    }
    // The press goes on to the control that now lies under the pointer.
    const QPoint inPanel = panel_->mapFrom(this, event->position().toPoint());
    QWidget* target = panel_->childAt(inPanel);
    if (target) {
      // The grid received the press, so Qt also sends it the following moves and the release; they
      // are passed on to this control, which makes dragging in it work.
      mouseTarget_ = target;
      if (target->focusPolicy() & Qt::ClickFocus) target->setFocus(Qt::MouseFocusReason);
      QMouseEvent forwarded(event->type(), target->mapFrom(panel_, inPanel), event->scenePosition(), event->globalPosition(),
                            event->button(), event->buttons(), event->modifiers());
      QApplication::sendEvent(target, &forwarded);
      // A press handed to a control ends here, without OnClick.
      return;
    }
  }
  // Reached for the current slot and for blank places on a newly chosen one.
  if (slot >= 0 && slot < recordCount_) {
    setFocus(Qt::MouseFocusReason);
    panel_->update();
    if (OnClick) OnClick(this);
  }
}

void TDbHdrCtrlGrid::mouseMoveEvent(QMouseEvent* event) {
  if (mouseTarget_) {
    QMouseEvent forwarded(event->type(), mouseTarget_->mapFrom(this, event->position().toPoint()), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(mouseTarget_, &forwarded);
  }
}

void TDbHdrCtrlGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (QPointer<QWidget> target = mouseTarget_) {
    // Cleared before sending, since the handler may start a new press or delete the control; the
    // local guarded pointer keeps the target for this event.
    mouseTarget_ = nullptr;
    QMouseEvent forwarded(event->type(), target->mapFrom(this, event->position().toPoint()), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &forwarded);
  }
}

void TDbHdrCtrlGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first press of the double click has already made the slot current, so another row here
  // means the record did not change or the point is outside.
  if (SlotAt(event->position().toPoint()) == currentIndex_ && recordCount_ > 0 && OnDblClick) OnDblClick(this);
}

void TDbHdrCtrlGrid::wheelEvent(QWheelEvent* event) {
  // Accepted even when nothing moves, so that a scrolling parent does not scroll instead.
  event->accept();
  if (!link_->Active() || event->angleDelta().y() == 0) return;
  try {
    // One record per wheel event, whatever the size of the turn.
    link_->DataSet()->MoveBy(event->angleDelta().y() > 0 ? -1 : 1);
  } catch (...) {
    // a record that cannot be left keeps the cursor
  }
}

void TDbHdrCtrlGrid::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  QWidget::focusInEvent(event);
  // The focus rectangle is drawn by the panel, so it is the panel that has to be repainted.
  panel_->update();
}

void TDbHdrCtrlGrid::focusOutEvent(QFocusEvent* event) {
  focused_ = false;
  QWidget::focusOutEvent(event);
  panel_->update();
}

// moc's code for the classes of DbHdrCtrlGrid.h, compiled in this unit rather than a unit of its own.
#include "moc_DbHdrCtrlGrid.cpp"
