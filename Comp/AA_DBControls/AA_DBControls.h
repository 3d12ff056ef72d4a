// The data controls of the program's forms: edit, memo (with its zoom window), check box,
// lookup combo box and date picker. Beside the bases' data behaviour they add colours that
// follow the focus, Enter as Tab, a show-only mode driven by a second field link (StateLink),
// the label look, typed case, and the clear buttons of the choice controls.
#pragma once

#include "Comp/AA_ScrollStyle.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "Comp/AA_DBControls/AA_DBCtrls.h"

class QLabel;
class QFrame;
class QToolButton;
class TAA_ZipForm;

enum TCaseMode { cmNormal, cmProperCase, cmLowerCase, cmUpperCase };

// The case rule of entered characters: `atStart` when the character lands at the start of the
// text, `before` the character before it.
QChar ApplyCaseMode(TCaseMode mode, QChar ch, bool atStart, QChar before);

// The clear button's two glyphs side by side (normal, disabled), 24 x 11 pixels.
QPixmap ClearButtonGlyphs();

// ---- Edit and memo ----

// What the data edit and memo share: colours that follow the focus, Enter as Tab, the
// show-only mode driven by StateLink, the label look, and the case and the characters of
// entered text (typed, pasted, dropped or an input method's).
template <class Base>
class TAA_EditLook : public Base {
 public:
  explicit TAA_EditLook(QWidget* parent);
  ~TAA_EditLook() override;

  TCaseMode AA_CaseMode() const { return caseMode_; }
  void SetAA_CaseMode(TCaseMode mode) { caseMode_ = mode; }
  // The characters the control takes besides its field's rule (none: every one).
  void SetAA_AcceptedChars(std::function<bool(QChar)> accepts) { acceptedChars_ = std::move(accepts); }
  bool AA_CursorEndField() const { return cursorEndField_; }
  void SetAA_CursorEndField(bool on) { cursorEndField_ = on; }
  QColor AA_ColorOnFocus() const { return colorOnFocus_; }
  void SetAA_ColorOnFocus(const QColor& color) { colorOnFocus_ = color; }
  QColor AA_ColorNotOnFocus() const { return colorNotOnFocus_; }
  void SetAA_ColorNotOnFocus(const QColor& color) { colorNotOnFocus_ = color; }
  bool AA_EnterLikeTab() const { return enterLikeTab_; }
  void SetAA_EnterLikeTab(bool on) { enterLikeTab_ = on; }
  bool AA_ShowAsLabel() const { return showAsLabel_; }
  void SetAA_ShowAsLabel(bool on);
  bool AA_ShowOnly() const { return showOnly_; }
  void SetAA_ShowOnly(bool on);
  QString AA_DataField() const { return stateLink_.FieldName(); }
  TDataSource* AA_DataSource() const { return stateLink_.DataSource(); }
  // Also sets DataSource.
  void SetAA_DataSource(TDataSource* source);
  TCaseMode CharCase() const { return cmNormal; }
  TFieldDataLink& StateLink() { return stateLink_; }
  // True while the data source edits or inserts.
  bool DataSourceEditing() const;

  void EditingStateChanged();

 protected:
  // The colours of entry and exit (the edit changes them only when it has a data source).
  void EnterLook(bool needsDataSource);
  void ExitLook();
  // Enter as Tab; true when the key was taken.
  bool EnterMovesOn(QKeyEvent* event);
  bool AcceptsEnteredChar(QChar ch) const override { return !acceptedChars_ || acceptedChars_(ch); }
  QChar AdjustEnteredChar(QChar ch, bool atStart, QChar before) const override {
    return ApplyCaseMode(caseMode_, ch, atStart, before);
  }
  virtual void SetBorder(bool single) = 0;

  TFieldDataLink stateLink_;

 private:
  void SetLook(const QColor& color, bool readOnly, bool tabStop);

  TCaseMode caseMode_ = cmNormal;
  std::function<bool(QChar)> acceptedChars_;
  bool cursorEndField_ = true;
  QColor colorOnFocus_;
  QColor colorNotOnFocus_;
  bool enterLikeTab_ = true;
  bool showAsLabel_ = false;
  bool showOnly_ = false;
};

class TAA_DBEdit : public TAA_EditLook<TCustomDBEdit> {
  Q_OBJECT
 public:
  explicit TAA_DBEdit(QWidget* parent = nullptr);
  ~TAA_DBEdit() override;

  void SetAA_DataField(const QString& name) { stateLink_.SetFieldName(name); }
  bool AA_ShowIndicator() const { return showIndicator_; }
  void SetAA_ShowIndicator(bool on) { showIndicator_ = on; }
  int AA_IndicatorInterval() const { return indicatorInterval_; }
  void SetAA_IndicatorInterval(int ms) { indicatorInterval_ = ms; }

  void StartIndicator();
  void StopIndicator();
  void IndicatorTimer();
  void PaintIndicator(bool draw);
  // The arrow's window on the form while it is drawn (none otherwise).
  QWidget* IndicatorWidget() const;

  void DoEnter() override;
  void DoExit() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void SetBorder(bool single) override { setFrame(single); }

 private:
  bool showIndicator_ = false;
  int indicatorInterval_ = 500;
  bool indicatorPhaseDraw_ = false;
  QTimer indicatorTimer_;
  QPointer<QWidget> indicator_;
};

class TAA_DBMemo : public TAA_EditLook<TCustomDBMemo> {
  Q_OBJECT
 public:
  explicit TAA_DBMemo(QWidget* parent = nullptr);
  ~TAA_DBMemo() override;

  // Also sets DataField.
  void SetAA_DataField(const QString& name);
  bool AA_AllowMemoWindow() const { return allowMemoWindow_; }
  void SetAA_AllowMemoWindow(bool on) { allowMemoWindow_ = on; }
  bool AA_AutoTab() const { return autoTab_; }
  void SetAA_AutoTab(bool on) { autoTab_ = on; }
  // The scroll bars of the form description: the zoom window shows them, the memo none.
  TScrollStyle DesignScrollBars() const { return designScrollBars_; }
  void SetScrollBars(TScrollStyle style);
  TAA_ZipForm* ZoomForm() const { return zoomForm_; }

  void OpenZoomWindow();
  void ZoomWindowClosed();

  void DoEnter() override;
  void DoExit() override;

 protected:
  friend class TAA_ZipForm;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void SetBorder(bool single) override { setFrameShape(single ? QFrame::StyledPanel : QFrame::NoFrame); }

 private:
  bool allowMemoWindow_ = true;
  bool autoTab_ = false;
  bool zoomOpen_ = false;
  TScrollStyle designScrollBars_ = TScrollStyle::ssNone;
  QPointer<TAA_ZipForm> zoomForm_;
};

// The zoom window of a memo: a larger editor of the same text under the memo's entry rules,
// written back with OK.
class TAA_ZipForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAA_ZipForm(QWidget* parent = nullptr);

  QFrame* MemoPanel = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QFrame* StatusPanel = nullptr;
  QLabel* HintPanel = nullptr;
  QFrame* ButtonHolder = nullptr;
  QToolButton* OKButton = nullptr;
  QToolButton* CancelButton = nullptr;
  QPointer<TAA_DBMemo> EditedMemo;

  void OKButtonClick();
  void CancelButtonClick();
  // The close query: unbinds the memo and lets the form close.
  bool FormCloseQuery();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// ---- Check box ----

class TAA_DBCheckBox : public TCustomDBCheckBox {
  Q_OBJECT
 public:
  explicit TAA_DBCheckBox(QWidget* parent = nullptr);
  ~TAA_DBCheckBox() override;

  bool AA_EnterLikeTab() const { return enterLikeTab_; }
  void SetAA_EnterLikeTab(bool on) { enterLikeTab_ = on; }
  bool AA_ShowOnly() const { return showOnly_; }
  void SetAA_ShowOnly(bool on);
  QString AA_DataField() const { return stateLink_.FieldName(); }
  // Also sets DataField.
  void SetAA_DataField(const QString& name);
  TDataSource* AA_DataSource() const { return stateLink_.DataSource(); }
  void SetAA_DataSource(TDataSource* source);
  TFieldDataLink& StateLink() { return stateLink_; }

  void EditingStateChanged();
  void DoEnter() override;
  void DoExit() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetEditable(bool editable);

  bool enterLikeTab_ = true;
  bool showOnly_ = false;
  TFieldDataLink stateLink_;
};

// ---- Lookup combo box ----

class TAA_DBLookupComboBox : public TCustomDBLookupComboBox {
  Q_OBJECT
 public:
  explicit TAA_DBLookupComboBox(QWidget* parent = nullptr);
  ~TAA_DBLookupComboBox() override;

  bool AA_TreeviewBehavior() const { return treeviewBehavior_; }
  void SetAA_TreeviewBehavior(bool on) { treeviewBehavior_ = on; }
  QColor AA_ColorOnFocus() const { return colorOnFocus_; }
  void SetAA_ColorOnFocus(const QColor& color) { colorOnFocus_ = color; }
  QColor AA_ColorNotOnFocus() const { return colorNotOnFocus_; }
  void SetAA_ColorNotOnFocus(const QColor& color) { colorNotOnFocus_ = color; }
  bool AA_EnterLikeTab() const { return enterLikeTab_; }
  void SetAA_EnterLikeTab(bool on) { enterLikeTab_ = on; }
  bool AA_ShowOnly() const { return showOnly_; }
  void SetAA_ShowOnly(bool on);
  bool AA_AllowClear() const { return allowClear_; }
  void SetAA_AllowClear(bool on);
  QString AA_DataField() const { return stateLink_.FieldName(); }
  void SetAA_DataField(const QString& name) { stateLink_.SetFieldName(name); }
  TDataSource* AA_DataSource() const { return stateLink_.DataSource(); }
  void SetAA_DataSource(TDataSource* source);
  QString AA_SearchField() const { return searchField_; }
  void SetAA_SearchField(const QString& name) { searchField_ = name; }
  bool AA_BorderStyle() const { return borderSingle_; }  // true: single
  void SetAA_BorderStyle(bool single);
  TFieldDataLink& StateLink() { return stateLink_; }
  QToolButton* ClearButton() const { return clearButton_; }
  int BandWidth() const { return ButtonWidth() + 16; }

  TNotifyEvent AA_OnClear;

  void ClearButtonClick();
  void EditingStateChanged();
  bool HandleSearchChar(QChar ch) override;
  // After the form is built: opens a closed list data set whose connection is open.
  void Loaded();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QString DropDownSearchField() const override { return searchField_; }
  int TextRight() const override;
  int BorderWidth() const override { return borderSingle_ ? 2 : 0; }
  QString PaintedText() const override;

 private:
  void PlaceClearButton();
  void SetLook(const QColor& color, bool readOnly, bool tabStop);

  bool treeviewBehavior_ = false;
  QColor colorOnFocus_;
  QColor colorNotOnFocus_;
  bool enterLikeTab_ = true;
  bool showOnly_ = false;
  bool allowClear_ = true;
  bool borderSingle_ = true;
  QString searchField_;
  QToolButton* clearButton_ = nullptr;
  TFieldDataLink stateLink_;
  static qint64 s_searchFieldTick;
};

// ---- Date picker ----

class TAA_DBDateTimePicker : public QDateTimeEdit, public TDBControlBase {
  Q_OBJECT
 public:
  explicit TAA_DBDateTimePicker(QWidget* parent = nullptr);
  ~TAA_DBDateTimePicker() override;

  TDataLink* ControlDataLink() override { return &dataLink_; }
  TDataSource* DataSource() const override { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* source) override;
  QString DataField() const { return dataLink_.FieldName(); }
  QString DataFieldName() const override { return DataField(); }
  void SetDataField(const QString& name) { dataLink_.SetFieldName(name); }
  TField* Field() const { return dataLink_.Field(); }
  TFieldDataLink& DataLink() { return dataLink_; }
  bool ShowOnly() const { return showOnly_; }
  void SetShowOnly(bool on);
  bool AllowClear() const { return allowClear_; }
  void SetAllowClear(bool on);
  // The date that counts as no date, in days since 30 December 1899.
  double NullValue() const { return nullValue_; }
  void SetNullValue(double value);
  bool AA_TreeviewBehavior() const { return treeviewBehavior_; }
  void SetAA_TreeviewBehavior(bool on) { treeviewBehavior_ = on; }
  bool ShowsNull() const { return showsNull_; }
  QToolButton* ClearButton() const { return clearButton_; }
  // The shown date-time, as the platform's number.
  double DateTimeNumber() const { return DateTimeToNumber(dateTime()); }
  void SetDateTimeNumber(double value) { setDateTime(NumberToDateTime(value)); }

  TNotifyEvent OnChange, OnClick, OnEnter, OnExit;

  void LoadFromField();
  void WriteToField();
  void ReloadTimer();
  void ClearButtonClick();
  void EditingStateChanged();
  void PrepareCopy(bool begin) override;
  void DoEnter();
  void DoExit();

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UserChange();
  void UpdateNullCover();
  void PlaceClearButton();
  void ShowDateTime(const QDateTime& value);
  int DropDownButtonWidth() const;

  TFieldDataLink dataLink_;
  // A digit completed its section and the edit moved on to the next: the separator the user
  // types next is that same step, not another one.
  bool advancedByDigit_ = false;
  bool inKey_ = false;
  // A click placed the caret: the first digit typed starts the date at its first section.
  bool typeFromFirstSection_ = false;
  bool showOnly_ = false;
  bool allowClear_ = true;
  double nullValue_ = 0.0;
  bool treeviewBehavior_ = false;
  bool showsNull_ = false;
  bool inChange_ = false;
  bool loading_ = false;
  QTimer reloadTimer_;
  QToolButton* clearButton_ = nullptr;
  QWidget* nullCover_ = nullptr;
  QDateTime copySaved_;
  bool copyShowsNull_ = false;
};
