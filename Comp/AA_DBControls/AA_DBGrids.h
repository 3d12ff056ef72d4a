// The data-aware grid base: one record per row through a data link that buffers only the
// visible records, one column per TColumn, cells drawn as text, check boxes or pictures, and
// multi-row selection by bookmarks. TAA_DBGrid (AA_DBGrid.h) is the grid the forms place.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Comp/grids/AA_Grids.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"

class QMenu;
class TAA_CustomDBGrid;
class TAA_DBGrid;
class TColumn;
class TDBGridColumns;
class TDBGridInplaceEdit;

enum class TAA_Checkbox_Style { aacsFlat, aacs3D, aacsFlatThin };
enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

enum TDBGridOption : unsigned {
  dgEditing = 1u << 0,
  dgAlwaysShowEditor = 1u << 1,
  dgTitles = 1u << 2,
  dgIndicator = 1u << 3,
  dgColumnResize = 1u << 4,
  dgColLines = 1u << 5,
  dgRowLines = 1u << 6,
  dgTabs = 1u << 7,
  dgRowSelect = 1u << 8,
  dgAlwaysShowSelection = 1u << 9,
  dgConfirmDelete = 1u << 10,
  dgCancelOnExit = 1u << 11,
  dgMultiSelect = 1u << 12,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

// Cell events.
using TDBGridClickEvent = std::function<void(TColumn* column)>;
using TAA_DBGridDropDown = std::function<void(TColumn* column)>;
using TDrawDataCellEvent = std::function<void(QObject* sender, QPainter& painter, const QRect& rect, TField* field,
                                              TGridDrawState state)>;
using TDrawColumnCellEvent = std::function<void(QObject* sender, QPainter& painter, const QRect& rect,
                                                int dataCol, TColumn* column, TGridDrawState state)>;

// The title of one column. Each value follows its default until it is assigned.
class TColumnTitle {
 public:
  explicit TColumnTitle(TColumn* column) : column_(column) {}
  QString Caption() const;
  void SetCaption(const QString& value);
  TAlignment Alignment() const { return alignment_.value_or(taLeftJustify); }
  void SetAlignment(TAlignment value);
  QColor Color() const;
  void SetColor(const QColor& value);
  QFont Font() const;
  void SetFont(const QFont& value);
  // The colour the title is written in (the font's colour).
  QColor FontColor() const;
  void SetFontColor(const QColor& value);
  bool CaptionAssigned() const { return caption_.has_value(); }
  bool FontAssigned() const { return font_.has_value(); }
  void Assign(const TColumnTitle& other);
  void RestoreDefaults();

 private:
  void Changed();
  TColumn* column_;
  std::optional<QString> caption_;
  std::optional<TAlignment> alignment_;
  std::optional<QColor> color_;
  std::optional<QFont> font_;
  std::optional<QColor> fontColor_;
};

class TColumn {
 public:
  explicit TColumn(TDBGridColumns* collection);
  ~TColumn();
  TColumn(const TColumn&) = delete;
  TColumn& operator=(const TColumn&) = delete;

  TDBGridColumns* Collection() const { return collection_; }
  TAA_CustomDBGrid* GetGrid() const;
  int Index() const;
  TField* GetField() const;  // bound by name on first use; null when the data set lacks it
  void SetField(TField* field);
  void ResetField() { fieldBound_ = false; field_ = nullptr; }

  TAA_Checkbox_Style AA_Checkbox_Style = TAA_Checkbox_Style::aacsFlatThin;
  int AA_DropDownWidth = 0;  // 0 the editor's width; -1 the editor's and its button's
  QString AA_Hint;

  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  TColumnButtonStyle ButtonStyle = TColumnButtonStyle::cbsAuto;
  QColor Color() const;
  void SetColor(const QColor& value);
  int DropDownRows = 7;
  bool Expanded = true;
  QString FieldName() const { return fieldName_; }
  void SetFieldName(const QString& value);
  QFont Font() const;
  void SetFont(const QFont& value);
  QStringList PickList;
  QPointer<QMenu> PopupMenu;
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  bool ReadOnlyAssigned() const { return readOnly_.has_value(); }
  TColumnTitle& Title() { return title_; }
  const TColumnTitle& Title() const { return title_; }
  int Width() const;
  void SetWidth(int value);
  bool WidthAssigned() const { return width_.has_value(); }
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  int DefaultWidth() const;
  bool AddedByUser() const { return addedByUser_; }

  // Copies what a column copies from another (not the AA_ values).
  void Assign(const TColumn& other);

 private:
  friend class TDBGridColumns;
  friend class TAA_CustomDBGrid;
  friend class TColumnTitle;
  void Changed(bool layout);

  TDBGridColumns* collection_;
  QString fieldName_;
  mutable TField* field_ = nullptr;
  mutable bool fieldBound_ = false;
  std::optional<TAlignment> alignment_;
  std::optional<QColor> color_;
  std::optional<QFont> font_;
  std::optional<bool> readOnly_;
  std::optional<int> width_;
  bool visible_ = true;
  bool addedByUser_ = true;
  TColumnTitle title_{this};
};

enum class TDBGridColumnsState { csDefault, csCustomized };

class TDBGridColumns {
 public:
  explicit TDBGridColumns(TAA_CustomDBGrid* grid) : grid_(grid) {}
  TAA_CustomDBGrid* Grid() const { return grid_; }
  int Count() const { return int(items_.size()); }
  TColumn* GetColumn(int index) const;  // raises for an index outside 0..count-1
  TColumn* operator[](int index) const { return GetColumn(index); }
  TColumn* Add();  // a column added by the user: the state becomes customised
  void Clear();
  void Delete(int index);
  void Move(int from, int to);
  TDBGridColumnsState State() const;
  // Removes every column and takes the grid's own ones from the fields (default state).
  void RebuildColumns();
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class TAA_CustomDBGrid;
  friend class TColumn;
  TColumn* AddInternal(bool byUser);
  void Changed();
  TAA_CustomDBGrid* grid_;
  std::vector<std::unique_ptr<TColumn>> items_;
};

// The grid's link to its data source: field map and the notifications that drive the grid.
class TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TAA_CustomDBGrid* grid) : grid_(grid) {}
  const std::vector<int>& FieldMap() const { return fieldMap_; }
  bool SparseMap() const { return sparseMap_; }
  bool Modified() const { return modified_; }
  void Modified(bool on);
  bool InUpdateData() const { return inUpdateData_; }
  void Reset();  // reloads the record's values into the editor
  int AddMapping(const QString& fieldName);
  void ClearMapping();
  // The data set's field for a column index of the map, or null.
  TField* MappedField(int index) const;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void FocusControl(TField* field) override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  friend class TAA_CustomDBGrid;
  TAA_CustomDBGrid* grid_;
  std::vector<int> fieldMap_;
  bool sparseMap_ = false;
  bool modified_ = false;
  bool inUpdateData_ = false;
};

// The selected rows of a multi-select grid, in the data set's bookmark order, each with the
// record number it had when it was selected.
class TBookmarkList {
 public:
  explicit TBookmarkList(TAA_CustomDBGrid* grid) : grid_(grid) {}
  void Clear();
  int GetCount() const { return int(items_.size()); }
  int Count() const { return GetCount(); }
  TBookmark GetItem(int index) const { return items_.at(index).first; }
  int RecNoAt(int index) const { return items_.at(index).second; }
  bool GetCurrentRowSelected() const;
  void SetCurrentRowSelected(bool value);
  bool Find(const TBookmark& item, int& index) const;
  bool IsSelected(const TBookmark& item) const;

 private:
  TDataSet* CheckedDataSet() const;
  TAA_CustomDBGrid* grid_;
  std::vector<std::pair<TBookmark, int>> items_;
  mutable TBookmark cacheItem_;
  mutable int cacheIndex_ = 0;
  mutable bool cacheFind_ = false;
};

// Writes a text into a rectangle: fill, margins, alignment (0 left, 1 right, 2 centre), vertical
// alignment (0 top, 1 centre, 2 bottom), word wrap (only in a rectangle two lines high or more)
// and shortening with "...". The painter's brush fills, its pen writes.
void DrawCellText(QPainter& canvas, const QRect& rect, const QString& text, bool fill, int leftMargin,
                  int rightMargin, int hAlign, int vAlign, bool wordWrap, bool shorten, int hInset, int vInset);
// The text DrawCellText shows, shortened, in the rectangle (a title cell's caption as drawn).
QString CellTextShown(const QFontMetrics& metrics, const QRect& rect, const QString& text, int leftMargin,
                      int rightMargin, bool wordWrap, int hInset, int vInset);
// Drops characters from the end, adding "...", until the text fits the size; gives the text
// taken and its measured height.
QString FitTextWithEllipsis(const QFontMetrics& metrics, const QString& text, int width, int height, int flags,
                            int* measuredHeight = nullptr);

class TAA_CustomDBGrid : public TAA_CustomGrid {
  Q_OBJECT
  friend class TGridDataLink;
  friend class TColumn;
  friend class TDBGridColumns;
  friend class TColumnTitle;
  friend class TBookmarkList;
  friend class TDBGridInplaceEdit;

 public:
  explicit TAA_CustomDBGrid(QWidget* parent = nullptr, bool isDataGrid = false);
  ~TAA_CustomDBGrid() override;

  TDataSource* GetDataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TGridDataLink* DataLink() { return &dataLink_; }
  TDBGridColumns& Columns() { return columns_; }
  TBookmarkList& SelectedRows() { return bookmarks_; }
  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // Editing on and a shown column that is not read-only.
  bool TakesTyping() const override;
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
  QFont TitleFont() const { return titleFont_; }
  void SetTitleFont(const QFont& font);
  QColor TitleFontColor() const;  // the button-text colour until set
  void SetTitleFontColor(const QColor& colour);
  int GetSelectedIndex() const;
  void SetSelectedIndex(int value);
  TField* GetSelectedField() const;
  TColumn* CurrentColumn() const;  // the column of the current cell, or null
  int IndicatorOffset() const { return indicatorOffset_; }
  int TitleOffset() const { return titleOffset_; }
  // Row of the grid that shows the current record.
  int CurrentRecordRow() const;
  // Lays the grid out again (columns, rows, title heights, attributes).
  void LayoutChanged();
  // Loading from a form description: with no stored columns over an open data set, one column
  // per field name, counted as the user's.
  void BeginLoad() { loading_ = true; }
  void Loaded();
  bool IsLoading() const { return loading_; }
  // Undoes the pending edit (reload when modified, else cancel).
  void CancelEdit();
  // Whether the cell's editor holds text the user typed that is not yet written into its field.
  bool HoldsTypedText() const { return dataLink_.Active() && dataLink_.Modified(); }
  // Refills the grid's data (a refresh that a calculation or a timer brings) now, or, while the
  // editor holds typed text, once that text is written, refused or undone: a refill under the
  // editor would replace what the user is typing with the field's old value. The record's
  // written values are posted before it runs. A refill asked while one waits replaces it.
  void RefillAfterTyping(std::function<void()> refill);
  // The waiting refill, run now when the typing has ended: a button that confirms takes the
  // refreshed data before it hands them over.
  void RunWaitingRefill();
  // The focus went to a control outside the grid and its editor: an untouched new record is
  // cancelled (dgCancelOnExit), else the pending edit is written to its field.
  void FocusLeftGrid();

  // The grid's events.
  TDBGridClickEvent OnCellClick, OnColEnter, OnColExit, OnTitleClick, OnEditButtonClick;
  // Asked, with the data set on the record, before a record joins the selected rows, whatever
  // adds it (a click, Ctrl or Shift with a click or an arrow, the program): false leaves it out.
  std::function<bool()> OnCanSelectRow;
  TAA_DBGridDropDown OnDropDown, OnCloseUp;
  TDrawDataCellEvent OnDrawDataCell;
  TDrawColumnCellEvent OnDrawColumnCell;
  TMovedEvent OnColumnMoved;

  // Glyph strips (drawn in code): the indicator glyphs and the check-box strip.
  static const QImage& IndicatorGlyph(int index);  // 0 arrow, 1 edit, 2 insert, 3 multi-dot, 4 multi-arrow
  static const QImage& CheckBoxStrip();            // 192 x 16: three sets of four glyphs

  // Input (overrides of the base's entry points).
  void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
  void KeyPress(QChar& key) override;
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void MoveToColumn(int col, int direction);

 protected:
  // Data grid hooks, in slot order.
  virtual void BuildFieldMap();
  virtual bool IsCellHighlighted(int dataCol, int dataRow, TGridDrawState state, const QString& text);
  virtual void LayoutChangedHook() {}
  virtual void LinkActiveChanged(bool active);
  virtual void ScrollRecords(int distance);
  virtual void ApplyColumnAttributes();
  // Draws a title cell's content (the data grid draws group bands here).
  virtual void DrawTitleCell(QPainter& painter, TColumn* column, QRect rect, TGridDrawState state);
  virtual void DrawIndicatorTitle(QPainter& painter, const QRect& rect, int inset) {}
  virtual void DrawCornerEdge(QPainter& painter, const QRect& rect);

  // Base hooks.
  TGridSizing GetSizingState(QPoint pos, const TGridDrawInfo& info) const override;
  TInplaceEdit* CreateCellEditor() override;
  bool CanShowEditor() const override;
  void EditorUpdated() override;
  void DrawCellContent(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
  bool AcceptsEditKey(QChar key) override;
  bool CanModifyCell() override;
  QString GetCellEditText(int col, int row) override;
  void SetCellEditText(int col, int row, const QString& text) override;
  int GetEditMaxLength() override;
  QString GetCellEditMask(int col, int row) override;
  TEditStyle GetCellEditStyle(int col, int row) override;
  void ColumnMovedHook(int fromIndex, int toIndex) override;
  void ColumnWidthsChanged() override;
  bool CanSelectCell(int col, int row) override;
  bool IsColumnHidden(int col) const override;
  void ScrollBarAction(Qt::Orientation bar, int action) override;
  void ScrollByRecords(int action);  // the vertical bar's action
  bool DoMouseWheel(int delta, Qt::KeyboardModifiers shift, QPoint pos) override;
  virtual void EditButtonClick();

  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // What the editing hooks share.
  TField* FieldOfColumn(TColumn* column) const { return column ? column->GetField() : nullptr; }
  TColumn* ColumnOfGridCol(int col) const;
  bool IsCheckBoxField(const TField* field) const;
  void UpdateRowCount();
  void UpdateActive();
  void UpdateScrollBar();
  void InvalidateEditor();
  void InvalidateTitles();
  int RecordRowCount() const;  // rows that fit below the titles
  void Scroll(int distance);
  void RecordChanged(TField* field);
  void EditingChanged();
  void UpdateData();
  void LinkActive(bool active);
  void DataChanged();
  // The editor's typed text is gone (written, refused or undone): a waiting refill runs.
  void TypingEnded();
  void runRefill(const std::function<void()>& refill);
  void ListRowsFollowRecord();
  void ClearSelection();
  bool AcquireLayoutLock();
  void EndLayout();
  void InternalLayout();
  void DeferLayout();
  void DrawCheckBox(QPainter& painter, const QRect& rect, TColumn* column, TField* field);
  bool DrawPictureCell(QPainter& painter, const QRect& rect, TField* field);
  void NextRow(bool select);
  void PriorRow(bool select);
  void Tab(bool goForward);
  void DoSelection(bool select, int direction);
  void ClearSelectionRows();
  void FlipCheckBox(TField* field);
  virtual bool TabPassesOver(TColumn* column) { return false; }
  int RecordNumberOfRow(int row) const;
  TAA_DBGrid* DataGrid() const;  // this grid when it is the data grid the forms place  // record number shown in a grid row, 0 for none
  void SetLayoutLockDepth(int value) { layoutLock_ = value; }

  TGridDataLink dataLink_{this};
  QPointer<TDataSource> dataSource_;
  TDBGridColumns columns_{this};
  std::vector<TColumn*> visibleColumns_;
  TBookmarkList bookmarks_{this};
  TDBGridOptions options_;
  bool readOnly_ = false;
  bool defaultDrawing_ = true;
  QFont titleFont_;
  QColor titleFontColor_;
  int titleOffset_ = 1, indicatorOffset_ = 1;
  int updateLock_ = 0, layoutLock_ = 0;
  bool layoutPending_ = false;
  bool layoutFromDataset_ = false;
  bool inColExit_ = false;
  bool selecting_ = false;
  TBookmark selectionAnchor_;
  QString editText_;
  QString pictureShown_;  // the picture the editor shows (it has no text), to see it change
  bool loading_ = false;
  bool inLayout_ = false;
  bool sizingOrMoving_ = false;
  qint64 lastLeftPressMs_ = 0;
  QPoint lastLeftPressPos_;
  std::function<void()> waitingRefill_;
};

// The variant whose properties a form description stores.
class TAA_DBGridCustom : public TAA_CustomDBGrid {
  Q_OBJECT
 public:
  using TAA_CustomDBGrid::TAA_CustomDBGrid;
};
