// A list of the records of a lookup data set from which one is chosen by its key (held and
// compared as text), with an optional empty item, several display fields, pictures at the left
// of the rows and a search while typing. The data grid drops it down under its lookup cells.
// The list reads only the records of its visible rows (a data link with a buffer window).
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "platform/data/TDataSource.h"

class TAA_JvLookupControl;
class TLocateObject;

enum class TLookupListStyle { lsFixed, lsDelimited };

// sender, the row is the empty item, picture (out; the list draws and then drops it), text margin.
using TListGetImageEvent = std::function<void(QObject* sender, bool isEmpty, QImage& picture, int& textMargin)>;

class TAA_JvLookupControl : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TAA_JvLookupControl(QWidget* parent = nullptr);
  ~TAA_JvLookupControl() override;

  // Binding to the edited data set (optional).
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  QString DataField() const { return dataFieldName_; }
  void SetDataField(const QString& name);
  // The lookup data set.
  TDataSource* LookupSource() const;
  void SetLookupSource(TDataSource* source);
  QString LookupField() const;
  void SetLookupField(const QString& name);
  QString LookupDisplay() const { return lookupDisplay_; }
  void SetLookupDisplay(const QString& names);
  int LookupDisplayIndex() const { return lookupDisplayIndex_; }
  void SetLookupDisplayIndex(int value);
  QString LookupFormat() const { return lookupFormat_; }
  void SetLookupFormat(const QString& format);  // "%s" placeholders only
  QString DisplayEmpty() const { return displayEmpty_; }
  void SetDisplayEmpty(const QString& text);
  QString EmptyValue() const { return emptyValue_; }
  void SetEmptyValue(const QString& value);
  bool EmptyStrIsNull() const { return emptyStrIsNull_; }
  void SetEmptyStrIsNull(bool on);
  QColor EmptyItemColor() const { return emptyItemColor_; }
  void SetEmptyItemColor(const QColor& colour);
  QString FieldsDelimiter() const { return fieldsDelimiter_; }
  void SetFieldsDelimiter(const QString& text);
  TLookupListStyle ListStyle() const { return listStyle_; }
  void SetListStyle(TLookupListStyle style);
  bool IgnoreCase = true;
  bool IndexSwitch = true;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool IsPopup() const { return isPopup_; }
  void SetIsPopup(bool on) { isPopup_ = on; }

  QString KeyText() const { return keyText_; }
  QString ShownText() const { return shownText_; }
  QString TypedText() const { return typedText_; }
  bool ListActive() const { return listActive_; }
  bool LookupMode() const { return lookupMode_; }
  TField* DisplayField() const { return displayField_; }
  TField* ListKeyField() const { return keyListField_; }
  bool EmptyItem() const { return !displayEmpty_.isEmpty(); }
  // Sets the key from outside (writes it into the bound field when there is one).
  void AssignKeyText(const QString& text);
  // Milliseconds of the clock shared by every list's search; tests may replace it.
  static std::function<qint64()> TickCount;

  TListGetImageEvent OnGetImage;
  std::function<void(QObject*)> OnClick;
  std::function<void(QObject*)> OnDblClick;

 protected:
  class TLookupSourceLink;
  class TKeyDataLink;
  friend class TLookupSourceLink;
  friend class TKeyDataLink;

  virtual void ListLinkActiveChanged();
  virtual void ListLinkDataChanged();
  virtual void KeyValueChanged();
  virtual void DisplayValueChanged() {}
  virtual void UpdateDisplayEmpty(const QString&) {}
  virtual void SelectEmptyItem();
  void DataLinkActiveChanged();
  void DataLinkRecordChanged();
  void CheckNotCircular(TDataSource* data, TDataSource* lookup);
  void CheckNotLookupMode();
  void UpdateListFields();
  void ReadKeyFromField();
  bool CanModify() const;
  bool EditField();
  void WriteFieldValue(TField* field, const QString& text);
  void ChooseValue(const QString& keyText);
  bool LocateRecord(TField* field, const QString& text, bool exact);
  void SearchFor(const QString& text);
  void HandleSearchChar(QChar ch, int key);
  QString FieldText(TField* field) const;
  void SetShownTextFromCurrent();
  TDataSet* LookupDataSet() const;
  QStringList DisplayTexts() const;  // the display fields' texts of the current record
  QString FormatDisplayText() const;

  std::unique_ptr<TKeyDataLink> dataLink_;
  std::unique_ptr<TLookupSourceLink> lookupLink_;
  std::unique_ptr<TDataSource> internalSource_;
  std::unique_ptr<TLocateObject> locator_;
  QString dataFieldName_;
  QString lookupFieldName_;
  QString lookupDisplay_;
  int lookupDisplayIndex_ = 0;
  QString lookupFormat_;
  TField* dataField_ = nullptr;
  TField* keyField_ = nullptr;
  TField* keyListField_ = nullptr;
  TField* displayField_ = nullptr;
  std::vector<TField*> displayFields_;
  QString keyText_;
  QString shownText_;
  QString typedText_;
  QString displayEmpty_;
  QString emptyValue_;
  bool emptyStrIsNull_ = true;
  QColor emptyItemColor_;
  QString fieldsDelimiter_ = QStringLiteral(",");
  TLookupListStyle listStyle_ = TLookupListStyle::lsFixed;
  bool readOnly_ = false;
  bool listActive_ = false;
  bool lookupMode_ = false;
  bool isPopup_ = false;
  bool searching_ = false;  // the list itself moves the lookup data set
  static qint64 lastSearchTick_;
};

class TAA_JvDBLookupList : public TAA_JvLookupControl {
  Q_OBJECT
 public:
  explicit TAA_JvDBLookupList(QWidget* parent = nullptr);

  int ItemHeight() const;
  void SetItemHeight(int value);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int value);  // 1..50; the height follows
  void SetValueVariant(const QVariant& value);  // null: the empty value
  QVariant GetValueVariant() const;
  int DataRowCount() const { return rowCount_ - (EmptyItem() ? 1 : 0); }
  // Row of the chosen key among the rows shown (the empty item is row 0), or -1.
  int SelectedRow() const;
  // The key text of the record shown in a data row (0-based among data rows), or an empty text.
  QString KeyTextOfDataRow(int dataRow) const;
  int BorderHeight() const;
  void SetItemHeightFromGrid(int value) { SetItemHeight(value); }
  // The lookup link (the editor moves it to the row under the pointer for a row hint).
  TDataLink* ListLink() const;
  // The width at which every row in view shows its last column's text whole (with its picture
  // strip, the columns before it and the frame): a drop-down widens to it.
  int WidthShowingRows();

  // Handlers the grid's editor installs.
  std::function<void(QPoint globalPos)> OnListMouseUp;
  std::function<void(QPoint pos)> OnListMouseMove;
  // The rows' data changed while the list is shown.
  std::function<void()> OnRowsChanged;

 protected:
  void ListLinkDataChanged() override;
  void KeyValueChanged() override;
  void SelectEmptyItem() override;
  void UpdateDisplayEmpty(const QString& text) override;
  virtual void PaintItemText(QPainter& painter, const QRect& rect, bool isEmpty);
  void UpdateBufferCount();
  void UpdateScrollBar();
  void SnapHeight();
  void MoveSelection(int key);
  void ChooseRowAt(int y);
  void StopTracking();

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int, int) override {}

 private:
  void ScrollAction(int action);
  int itemHeight_ = 0;
  int rowCount_ = 7;
  bool tracking_ = false;
  QBasicTimer timer_;
  QPoint lastPos_;
  bool inSnap_ = false;
  bool measuringRows_ = false;
};
