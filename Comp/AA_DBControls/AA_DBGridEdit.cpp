#include "Comp/AA_DBControls/AA_DBGridEdit.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QPainter>
#include <QScreen>
#include <QScopeGuard>
#include <QToolTip>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Graphics.h"
#include "Comp/grids/AA_GridEditors.h"
#include "platform/sys/ErrorBoundary.h"

TAA_jvPopupDataList::TAA_jvPopupDataList(QWidget* parent) : TAA_JvDBLookupList(parent) {
  MakeFocuslessPopup(this);
  SetIsPopup(true);
  // The pointer resting on a row, no button held, asks for the row's hint.
  viewport()->setMouseTracking(true);
  hide();
}

void TAA_jvPopupDataList::showEvent(QShowEvent* event) {
  typedText_.clear();
  TAA_JvDBLookupList::showEvent(event);
}

TDBGridInplaceEdit::TDBGridInplaceEdit(TAA_CustomDBGrid* grid)
    : TInplaceEditList(grid), lookupSource_(std::make_unique<TDataSource>()) {}

TDBGridInplaceEdit::~TDBGridInplaceEdit() {
  if (dataList_) dataList_->SetLookupSource(nullptr);
}

TAA_CustomDBGrid* TDBGridInplaceEdit::DBGrid() const { return static_cast<TAA_CustomDBGrid*>(grid_); }

void TDBGridInplaceEdit::LoadCellValue() {
  TInplaceEditList::LoadCellValue();
  TAA_CustomDBGrid* g = DBGrid();
  if (useDataList_) {
    if (!dataList_) {
      dataList_ = new TAA_jvPopupDataList(this);
      dataList_->OnListMouseUp = [this](QPoint global) { ListMouseReleased(global); };
      dataList_->OnListMouseMove = [this](QPoint pos) { ShowListHint(pos); };
      dataList_->OnRowsChanged = [this] { FitListToRows(); };
      dataList_->OnGetImage = [this](QObject*, bool isEmpty, QImage& picture, int& margin) {
        GetListImage(isEmpty, picture, margin);
      };
    }
    try {
      dataList_->SetItemHeight(g->GetRowHeight(g->TAA_CustomGrid::CurrentRow()));
    } catch (...) {
      // The list keeps its own row height.
    }
    SetActiveList(dataList_);
  }
  if (TColumn* c = g->CurrentColumn()) {
    setReadOnly(c->ReadOnly());
    setFont(c->Font());
  }
  // A value chosen from a list, or one that cannot be typed over, shows from its start as the
  // cell does: the cursor at its end would scroll a text longer than the cell to its end.
  if (useDataList_ || isReadOnly()) setCursorPosition(0);
}

void TDBGridInplaceEdit::DropDown() {
  TAA_CustomDBGrid* g = DBGrid();
  TColumn* column = g->CurrentColumn();
  if (!ActiveList() || !column) return;
  if (TAA_DBGrid* dg = g->DataGrid()) {
    const TAA_Field* entry = nullptr;
    try {
      entry = dg->FindKeyFieldEntry(column, false);
    } catch (...) {
      // No entry: the list drops down as for an editable column.
    }
    if (entry && entry->ReadOnly) return;
  }
  if (!ListVisible()) {
    if (ActiveList() == dataList_) {
      if (g->OnDropDown) g->OnDropDown(column);
      try {
        QPalette pal = dataList_->palette();
        // The cell's background, the column's font and its colour (the grid's): a rule's text
        // colour is the cell's, not the list's.
        pal.setColor(QPalette::Base, GetCellColours().Background);
        const QFont f = column->Font();
        pal.setColor(QPalette::Text, g->palette().color(QPalette::Text));
        dataList_->setPalette(pal);
        dataList_->setFont(f);
        dataList_->SetRowCount(column->DropDownRows);
        TField* field = column->GetField();
        lookupSource_->SetDataSet(field->LookupDataSet());
        dataList_->SetLookupField(field->LookupKeyFields());
        dataList_->SetLookupDisplay(field->LookupResultField());
        QString key;
        TDataSet* ds = g->DataLink()->DataSet();
        TField* keyField = ds ? ds->FindField(field->KeyFields()) : nullptr;
        if (keyField) key = keyField->IsNull() ? QString() : keyField->Text();
        dataList_->SetValueVariant(key.isEmpty() ? QVariant() : QVariant(key));
        dataList_->SetLookupSource(lookupSource_.get());
        if (!key.isEmpty()) dataList_->SetValueVariant(key);
      } catch (...) {
        // the list shows what it could take
      }
    } else if (ActiveList() == pickList_) {
      pickList_->clear();
      pickList_->addItems(column->PickList);
      pickListLoaded_ = true;
      SetDropDownRows(column->DropDownRows);
    }
    int chosen = column->AA_DropDownWidth > 0    ? column->AA_DropDownWidth
                 : column->AA_DropDownWidth == -1 ? width() + ButtonWidth()
                                                   : 0;
    // Opened at its rows' width: a list shown narrower and widened at once can be put back to its
    // first size by the window system's late answer to the showing.
    if (ActiveList() == dataList_) chosen = std::max(chosen > 0 ? chosen : width(), dataList_->WidthShowingRows());
    SetDropDownWidth(chosen);
  }
  TInplaceEditList::DropDown();
  FitListToRows();
}

// Wide enough for every row's text, as a pick list is; kept on the screen. Rows that change while
// the list is open (their texts follow a recalculation) widen it again.
void TDBGridInplaceEdit::RowsMayHaveChanged() {
  if (ActiveList() != dataList_ || !ListVisible()) return;
  dataList_->viewport()->update();
  FitListToRows();
}

void TDBGridInplaceEdit::FitListToRows() {
  if (ActiveList() != dataList_ || !ListVisible()) return;
  QRect place = dataList_->geometry();
  const int needed = dataList_->WidthShowingRows();
  if (needed <= place.width()) return;
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
  place.setWidth(screen.isEmpty() ? needed : std::min(needed, screen.width()));
  if (!screen.isEmpty() && place.right() > screen.right()) place.moveRight(screen.right());
  dataList_->setGeometry(place);
}


void TDBGridInplaceEdit::CloseUp(bool accept) {
  if (!ActiveList() || !ListVisible()) return;
  TAA_CustomDBGrid* g = DBGrid();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  tracking_ = pressed_ = passedToList_ = false;
  QVariant value;
  if (ActiveList() == dataList_) {
    value = dataList_->GetValueVariant();
  } else if (pickList_ && pickList_->currentItem() && pickList_->currentItem()->isSelected()) {
    value = pickList_->currentItem()->text();
  }
  ActiveList()->hide();
  listVisible_ = false;
  if (g->OnCloseUp) g->OnCloseUp(g->CurrentColumn());
  if (dataList_) {
    dataList_->SetLookupSource(nullptr);
    lookupSource_->SetDataSet(nullptr);
  }
  update();
  if (!accept) return;
  TColumn* column = g->CurrentColumn();
  TField* field = column ? column->GetField() : nullptr;
  if (!field) return;
  if (ActiveList() == dataList_) {
    try {
      TDataSet* ds = g->DataLink()->DataSet();
      TField* keyField = ds ? ds->FindField(field->KeyFields()) : nullptr;
      const QVariant chosen = value.isValid() ? value : QVariant();
      // The entry already chosen changes nothing: no edit, no change handler (which may reset what
      // depends on the cell).
      if (keyField && keyField->Value() == keyField->Convert(chosen)) {
        g->InvalidateEditor();
      } else if (keyField && keyField->CanModify() && g->DataLink()->Edit()) {
        keyField->SetValue(chosen);
        g->InvalidateEditor();
      }
    } catch (...) {
      // the cell keeps its value
    }
  } else if (value.isValid() && MayModify()) {
    field->SetText(value.toString());
    setText(value.toString());
    g->SetCellEditText(g->TAA_CustomGrid::CurrentColumn(), g->TAA_CustomGrid::CurrentRow(), value.toString());
  }
}

void TDBGridInplaceEdit::RaiseEditButtonClick() { DBGrid()->EditButtonClick(); }

void TDBGridInplaceEdit::ShowListHint(QPoint pos) {
  TAA_CustomDBGrid* g = DBGrid();
  TColumn* column = g->CurrentColumn();
  if (!column || !dataList_) return;
  TDataLink* link = dataList_->ListLink();
  const int row = pos.y() / std::max(1, dataList_->ItemHeight()) - (dataList_->EmptyItem() ? 1 : 0);
  const int old = link->ActiveRecord();
  link->SetActiveRecord(row);
  auto restore = qScopeGuard([&] { link->SetActiveRecord(old); });
  QString hint;
  TAA_DBGrid* dg = g->DataGrid();
  // A list of pictures names its row by the row's key: a picture has no text.
  TField* display = dataList_->DisplayField();
  const bool inList = display && row >= 0 && row < link->RecordCount();
  const bool picture = display && (display->DataType() == ftBlob || display->DataType() == ftGraphic);
  const QString value = !inList ? QString() : picture ? dataList_->KeyTextOfDataRow(row) : display->DisplayText();
  if (dg && dg->OnShowListHintAA) dg->OnShowListHintAA(column, g->CellAtPoint(x(), y()), value, hint);
  // A row wider than the screen lets the list be cut: its hint shows it whole.
  if (hint.isEmpty() && inList && !picture &&
      QFontMetrics(dataList_->font()).horizontalAdvance(value) + 5 > dataList_->viewport()->width())
    hint = value;
  if (hint != dataList_->toolTip() || hint.isEmpty()) {
    QToolTip::hideText();
    dataList_->setToolTip(hint);
    if (!hint.isEmpty()) QToolTip::showText(dataList_->viewport()->mapToGlobal(pos), hint, dataList_);
  }
}

void TDBGridInplaceEdit::GetListImage(bool isEmpty, QImage& picture, int& textMargin) {
  try {
    TAA_CustomDBGrid* g = DBGrid();
    TAA_DBGrid* dg = g->DataGrid();
    TField* field = nullptr;
    if (dg && dg->OnGetImageAA) dg->OnGetImageAA(dataList_, isEmpty, field, picture, textMargin);
    if (!field && !isEmpty) {
      TDataSet* lookup = lookupSource_->DataSet();
      field = lookup ? lookup->FindField(dataList_->LookupDisplay()) : nullptr;
    }
    if (!field || (field->DataType() != ftBlob && field->DataType() != ftGraphic)) return;
    QImage img;
    if (LoadPictureFromBytes(img, field->AsBytes())) picture = img;
    if (textMargin == 0) textMargin = width() - ButtonWidth();
  } catch (...) {
    // A picture that cannot be read shows none.
    picture = QImage();
  }
}

QByteArray TDBGridInplaceEdit::LookupPictureData() const {
  TAA_CustomDBGrid* g = DBGrid();
  if (!g->DataGrid()) return {};
  TColumn* c = g->CurrentColumn();
  TField* f = c ? c->GetField() : nullptr;
  if (!f || f->FieldKind() != fkLookup || !f->LookupDataSet()) return {};
  TField* result = f->LookupDataSet()->FindField(f->LookupResultField());
  if (!result || (result->DataType() != ftBlob && result->DataType() != ftGraphic)) return {};
  TDataSet* ds = g->DataLink()->DataSet();
  TField* key = ds ? ds->FindField(f->KeyFields()) : nullptr;
  if (!key || key->IsNull()) return {};
  const QVariant found = f->LookupDataSet()->Lookup(f->LookupKeyFields(), key->Text(), f->LookupResultField());
  return found.isValid() ? found.toByteArray() : QByteArray();
}

bool TDBGridInplaceEdit::IsPictureLookupFound() const {
  try {
    return !LookupPictureData().isEmpty();
  } catch (...) {
    // A picture that cannot be read counts as none.
    return false;
  }
}

void TDBGridInplaceEdit::DrawLookupPicture(QPainter& painter, const QRect& rect) {
  try {
    DrawPictureInRect(painter, LookupPictureData(), 0, rect);
  } catch (...) {
    // Painting: a picture that cannot be read shows none.
  }
}

bool TDBGridInplaceEdit::ButtonHidden() const {
  TAA_CustomDBGrid* g = DBGrid();
  TAA_DBGrid* dg = g->DataGrid();
  TField* f = g->GetSelectedField();
  if (!dg || !f) return false;
  for (const TAA_DBGridKeyField& rule : dg->AA_KeyFields())
    if (!rule.GroupTitle && rule.EntryFor(f->FieldName())) return rule.HideLookupButton;
  return false;
}

QPixmap TDBGridInplaceEdit::ButtonPicture() const {
  TAA_DBGrid* dg = DBGrid()->DataGrid();
  return dg ? dg->AA_DropDownButton() : QPixmap();
}

bool TDBGridInplaceEdit::event(QEvent* e) {
  bool result = false;
  if (!sys::RunInBoundary([&] { result = TInplaceEditList::event(e); })) return true;
  return result;
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent* event) {
  TInplaceEditList::focusOutEvent(event);
  QWidget* to = QApplication::focusWidget();
  if (to && (to == grid_ || grid_->isAncestorOf(to))) return;
  if (event->reason() == Qt::PopupFocusReason) return;
  DBGrid()->FocusLeftGrid();
}

// moc's code for the classes of AA_DBGridEdit.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DBGridEdit.cpp"
