// Data-aware control bases: an edit, a check box and a memo bound to one field, and the lookup
// controls (list box, its drop-down window and the combo box) that choose a key from a list
// data set. The program's own controls (AA_DBControls.h) derive from these.
#pragma once

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

#include "Comp/grids/AA_TextEntry.h"
#include "platform/data/TDataSource.h"

class TDataSet;
class TField;

using TNotifyEvent = std::function<void(QObject* sender)>;

// A control that the record grid may hold and paint as a copy of another record.
class TDBControlBase {
 public:
  virtual ~TDBControlBase() = default;
  // The control's main data link (the one the record grid binds), or none.
  virtual TDataLink* ControlDataLink() = 0;
  virtual TDataSource* DataSource() const = 0;
  virtual void SetDataSource(TDataSource* source) = 0;
  // The field the control shows (its DataField property).
  virtual QString DataFieldName() const = 0;
  // A record grid fixes the data source: setting another one is refused.
  bool DataSourceFixed() const { return dataSourceFixed_; }
  void SetDataSourceFixed(bool fixed) { dataSourceFixed_ = fixed; }
  // Called around painting the control as a copy of another record, for controls whose
  // shown value lives in child windows (the date picker).
  virtual void PrepareCopy(bool begin) {}

 protected:
  void CheckNotFixed() const;

 private:
  bool dataSourceFixed_ = false;
};

// True while a record grid paints its panel for a record other than the current one: the data
// controls then paint the field's value of that record, not their own text.
bool DBControlPaintingCopy();
void SetDBControlPaintingCopy(bool on);

// The colour helpers of the data controls: the window colour, a parent's brush colour, and the
// background colour of a control.
QColor WindowColor();
QColor ParentBrushColor(const QWidget* control);
QColor ControlColor(const QWidget* control);
void SetControlColor(QWidget* control, const QColor& color);

// Moves the focus to the next (or previous) control of the control's window in tab order.
void SelectNextControl(QWidget* control, bool forward = true);

// A control bound to one field of its data source through a field data link.
class TFieldControlBase : public TDBControlBase {
 public:
  TDataLink* ControlDataLink() override { return &dataLink_; }
  TDataSource* DataSource() const override { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* source) override;
  QString DataField() const { return dataLink_.FieldName(); }
  QString DataFieldName() const override { return DataField(); }
  bool ReadOnly() const { return dataLink_.ReadOnly(); }
  TField* Field() const { return dataLink_.Field(); }
  TFieldDataLink& DataLink() { return dataLink_; }

 protected:
  TFieldDataLink dataLink_;
};

// ---- Edit ----

class TCustomDBEdit : public TEntryLineEdit, public TFieldControlBase {
  Q_OBJECT
 public:
  explicit TCustomDBEdit(QWidget* parent = nullptr);
  ~TCustomDBEdit() override;

  void SetDataField(const QString& name);
  void SetReadOnly(bool readOnly);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length);

  // Raised on every change of the text (loading a record included).
  TNotifyEvent OnChange;
  TNotifyEvent OnEnter, OnExit;

  // Entry and exit handling; DoExit writes the pending value and raises when the field
  // refuses it, after taking the focus back.
  virtual void DoEnter();
  virtual void DoExit();

  // What enters the edit, however it comes (typed, an input method's text, pasted, dropped):
  // the characters the field takes and the subclass accepts, the maximum length and the
  // subclass's case rule.
  TEntryRules EntryRules() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // An input method's composition asks for the record in edit first, as typing does.
  void inputMethodEvent(QInputMethodEvent* event) override;
  // Text that passed the rules asks for the record in edit, and is refused with it.
  bool MayEnter() override { return dataLink_.Edit(); }
  // Whether the key needs the record in edit first (typing, deleting, cutting, pasting).
  static bool IsEditingKey(QKeyEvent* event);
  // A subclass's rules on entered characters: which it takes, and their case.
  virtual bool AcceptsEnteredChar(QChar ch) const { return true; }
  virtual QChar AdjustEnteredChar(QChar ch, bool atStart, QChar before) const { return ch; }
  virtual void EditingChange() {}

 private:
  void DataChange();
  void UpdateData();
  void ActiveChange();
  void ResetMaxLength();
  void LoadText();

  bool autoSelect_ = true;
  bool focused_ = false;
  bool loading_ = false;
  int maxLength_ = 0;
};

// ---- Check box ----

class TCustomDBCheckBox : public QCheckBox, public TFieldControlBase {
  Q_OBJECT
 public:
  explicit TCustomDBCheckBox(QWidget* parent = nullptr);
  ~TCustomDBCheckBox() override;

  void SetDataField(const QString& name);
  void SetReadOnly(bool readOnly) { dataLink_.SetReadOnly(readOnly); }
  // Lists of values separated by ";", compared without regard to case.
  QString ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const QString& values);
  QString ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(const QString& values);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool on) { allowGrayed_ = on; }

  TNotifyEvent OnClick, OnEnter, OnExit;

  virtual void DoEnter();
  virtual void DoExit();

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  Qt::CheckState FieldState() const;
  virtual void EditingChange() {}

 private:
  void DataChange();
  void UpdateData();

  QString valueChecked_ = QStringLiteral("True");
  QString valueUnchecked_ = QStringLiteral("False");
  bool allowGrayed_ = false;
};

// ---- Memo ----

class TCustomDBMemo : public TEntryTextEdit, public TFieldControlBase {
  Q_OBJECT
 public:
  explicit TCustomDBMemo(QWidget* parent = nullptr);
  ~TCustomDBMemo() override;

  void SetDataField(const QString& name);
  void SetReadOnly(bool readOnly);
  bool AutoDisplay() const { return autoDisplay_; }
  void SetAutoDisplay(bool on);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length) { maxLength_ = std::max(0, length); }
  // The length text may reach: MaxLength, else the size of a text field (0: none).
  int EntryLimit() const;
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool on) { wantReturns_ = on; }
  bool Loaded() const { return memoLoaded_; }
  QString Text() const { return toPlainText(); }
  void SetText(const QString& text);

  TNotifyEvent OnChange, OnEnter, OnExit, OnDblClick;

  // Loads a blob's text on demand (Enter, double click).
  virtual void LoadBlobText();
  virtual void DoEnter();
  virtual void DoExit();

  // What enters the memo, however it comes (typed, an input method's text, pasted, dropped,
  // its zoom window's text): the characters the field takes and the subclass accepts,
  // EntryLimit and the subclass's case rule.
  TEntryRules EntryRules() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // An input method's composition asks for the record in edit first, as typing does.
  void inputMethodEvent(QInputMethodEvent* event) override;
  // Text that passed the rules needs the text loaded and the record in edit.
  bool MayEnter() override;
  virtual bool AcceptsEnteredChar(QChar ch) const { return true; }
  virtual QChar AdjustEnteredChar(QChar ch, bool atStart, QChar before) const { return ch; }
  virtual void EditingChange() {}
  void UpdateReadOnly();

 private:
  void DataChange();
  void UpdateData();

  bool autoDisplay_ = true;
  bool memoLoaded_ = false;
  bool focused_ = false;
  bool loading_ = false;
  bool wantReturns_ = true;
  int maxLength_ = 0;
};

// ---- Lookup controls ----

class TCustomDBLookupControl;

class TDataSourceLink : public TDataLink {
 public:
  explicit TDataSourceLink(TCustomDBLookupControl* control) : control_(control) {}

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void FocusControl(TField* field) override;

 private:
  TCustomDBLookupControl* control_;
};

class TListSourceLink : public TDataLink {
 public:
  explicit TListSourceLink(TCustomDBLookupControl* control) : control_(control) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void LayoutChanged() override;

 private:
  TCustomDBLookupControl* control_;
};

class TCustomDBLookupControl : public QWidget, public TDBControlBase {
  Q_OBJECT
 public:
  explicit TCustomDBLookupControl(QWidget* parent = nullptr);
  ~TCustomDBLookupControl() override;

  TDataLink* ControlDataLink() override { return &dataLink_; }
  TDataSource* DataSource() const override { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* source) override;
  QString DataField() const { return dataFieldName_; }
  QString DataFieldName() const override { return DataField(); }
  void SetDataField(const QString& name);
  // Empty while the list comes from a lookup field.
  TDataSource* ListSource() const;
  void SetListSource(TDataSource* source);
  QString KeyField() const { return lookupMode_ ? QString() : keyFieldName_; }
  void SetKeyField(const QString& name);
  QString ListField() const { return listFieldName_; }
  void SetListField(const QString& names);
  int ListFieldIndex() const { return listFieldIndex_; }
  void SetListFieldIndex(int index);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  QKeySequence NullValueKey() const { return nullValueKey_; }
  void SetNullValueKey(const QKeySequence& key) { nullValueKey_ = key; }
  QVariant KeyValue() const { return keyValue_; }
  void SetKeyValue(const QVariant& value);
  const QString& TypedText() const { return typedText_; }

  // The field shown (data side) and the key field written; in lookup mode the key field is
  // the field the lookup field's key fields name.
  TField* Field() const { return dataField_; }
  TField* KeyFieldOfData() const { return keyField_; }
  TField* ListKeyField() const { return listKeyField_; }
  TField* ShownListField() const { return listField_; }
  bool LookupMode() const { return lookupMode_; }
  bool ListActive() const { return listActive_; }
  TDataSet* ListDataSet() const;
  TDataLink& DataLinkOfData() { return dataLink_; }

  TNotifyEvent OnClick, OnEnter, OnExit;

  // The operations of the lookup protocol.
  virtual bool IsModifiable() const;
  virtual void RefreshKeyDisplay() { update(); }
  virtual void ListDataChanged() { update(); }
  bool LocateCurrentKey();
  // Search while typing in the shown list field; true when the character was taken.
  virtual bool HandleSearchChar(QChar ch);
  virtual void ChooseKeyValue(const QVariant& value);
  virtual void BindDataField();
  virtual void BindListFields();
  // The data field's record changed: take its key.
  void DataLinkRecordChanged();

  // The tick shared by the searches of all lookup controls (ms).
  static qint64 SearchTick();

 protected:
  friend class TDataSourceLink;
  friend class TListSourceLink;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool HandleNullValueKey(QKeyEvent* event);
  QString FieldText(TField* field) const;
  // A locate of the first list record whose field starts with text (case ignored).
  bool LocatePrefix(const QString& fieldName, const QString& text);
  // One typed character searched in a field of the list: a new text after 2000 ms since
  // `tick`, at most 32 characters; a found record's key is chosen.
  void SearchByField(const QString& fieldName, QChar ch, qint64& tick);

  TDataSourceLink dataLink_{this};
  TListSourceLink listLink_{this};
  QString dataFieldName_, keyFieldName_, listFieldName_;
  int listFieldIndex_ = 0;
  bool readOnly_ = false;
  QKeySequence nullValueKey_;
  QVariant keyValue_;
  QString typedText_;
  TField* dataField_ = nullptr;
  TField* keyField_ = nullptr;
  TField* listKeyField_ = nullptr;
  TField* listField_ = nullptr;
  QList<TField*> listFields_;
  QString listKeyFieldName_;
  bool lookupMode_ = false;
  bool listActive_ = false;
  bool hasFocus_ = false;
  TDataSource* userListSource_ = nullptr;
  std::unique_ptr<TDataSource> lookupSource_;
  static qint64 s_searchTick;
};

class TCustomDBLookupListBox : public TCustomDBLookupControl {
  Q_OBJECT
 public:
  explicit TCustomDBLookupListBox(QWidget* parent = nullptr);

  int RowCount() const { return rowCount_; }
  void SetRowCount(int rows);  // 1..100; sets the list's buffer to that many rows
  int RowHeight() const;
  int BorderHeight() const;
  QString SelectedText() const;
  void SelectRow(int row);  // chooses the key of a visible row
  // Rows of the window that hold a record; the visible row of the current key (-1).
  int VisibleRecordCount() const;
  int KeyRow() const;

  TNotifyEvent OnDblClick;

  void RefreshKeyDisplay() override;
  void ListDataChanged() override;
  void BindListFields() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void SelectCurrent();
  void MoveList(int distance);
  virtual bool PopupMode() const { return false; }
  // The three-position scroll bar (top, middle, bottom), shown while the rows are full.
  void UpdateScrollBar();
  void ScrollAction(int action);
  int RowsWidth() const;

  int rowCount_ = 7;
  QScrollBar* scrollBar_ = nullptr;
  bool tracking_ = false;
  bool listMoving_ = false;
  QTimer trackTimer_;
  int trackDistance_ = 0;
};

// The drop-down list of the lookup combo box: a popup window that carries a second search
// field besides the shown list field.
class TPopupDataList : public TCustomDBLookupListBox {
  Q_OBJECT
 public:
  explicit TPopupDataList(QWidget* parent = nullptr);
  QString SearchField() const { return searchField_; }
  void SetSearchField(const QString& name) { searchField_ = name; }
  bool HandleSearchChar(QChar ch) override;

  // Raised when the popup ends: accept (Enter, a release on a row) or not.
  std::function<void(bool accept)> OnCloseRequest;

 protected:
  bool PopupMode() const override { return true; }
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QString searchField_;
  bool closing_ = false;
  friend class TCustomDBLookupComboBox;
};

enum TDropDownAlign { daLeft, daRight, daCenter };

class TCustomDBLookupComboBox : public TCustomDBLookupControl {
  Q_OBJECT
 public:
  explicit TCustomDBLookupComboBox(QWidget* parent = nullptr);
  ~TCustomDBLookupComboBox() override;

  int DropDownRows() const { return dropDownRows_; }
  void SetDropDownRows(int rows) { dropDownRows_ = rows; }
  int DropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int width) { dropDownWidth_ = width; }
  TDropDownAlign DropDownAlign() const { return dropDownAlign_; }
  void SetDropDownAlign(TDropDownAlign align) { dropDownAlign_ = align; }
  bool ListVisible() const { return listVisible_; }
  TPopupDataList* DataList() const { return dataList_; }
  // The text shown: the data field's display text in lookup mode, else the shown list
  // field's text of the key's record, else nothing.
  QString Text() const { return text_; }
  int ButtonWidth() const;

  TNotifyEvent OnDropDown, OnCloseUp;

  virtual void OpenDropDown();
  virtual void CloseDropDown(bool accept);
  void RefreshKeyDisplay() override;
  void ListDataChanged() override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The search field handed to the drop-down list before it is filled.
  virtual QString DropDownSearchField() const { return QString(); }
  // The text of the control when painted; the text area's right edge (exclusive).
  virtual int TextRight() const;
  // The window border's width on each side (none for the base).
  virtual int BorderWidth() const { return 0; }
  QRect ClientRect() const { return rect().adjusted(BorderWidth(), BorderWidth(), -BorderWidth(), -BorderWidth()); }
  void PaintText(QPainter& p, const QString& text, int right);
  virtual QString PaintedText() const;
  void UpdateHeight();

  int dropDownRows_ = 7;
  int dropDownWidth_ = 0;
  TDropDownAlign dropDownAlign_ = daLeft;
  bool listVisible_ = false;
  QString text_;
  Qt::Alignment textAlignment_ = Qt::AlignLeft;
  TPopupDataList* dataList_ = nullptr;
};

// Days since 30 December 1899 (the platform's date-time numbers) and back.
double DateTimeToNumber(const QDateTime& value);
QDateTime NumberToDateTime(double value);
