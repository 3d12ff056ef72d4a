// The grid's in-place cell editors: a borderless edit floated over the current cell, and the
// variant with a button that raises an event or drops down a pick list. The pick list is a
// window that never takes the focus: the editor keeps it while the list is open.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include <functional>

#include "Comp/grids/AA_Grids.h"
#include "Comp/grids/AA_TextEntry.h"

class TPopupListbox;
class QAbstractScrollArea;

// Makes a list a drop-down that never takes the focus: a tool-tip window, which the window
// system never activates, so a click in the list leaves the focus in the editor; framed by a line.
void MakeFocuslessPopup(QAbstractScrollArea* list);

class TInplaceEdit : public TEntryLineEdit {
  Q_OBJECT
 public:
  explicit TInplaceEdit(TAA_CustomGrid* grid);

  TAA_CustomGrid* Grid() const { return grid_; }
  // Takes mask, text and maximum length of the grid's current cell; never selects the text.
  virtual void LoadCellValue();
  // Shows the editor over a cell (grid client coordinates); an empty rectangle hides it.
  void PlaceEditor(const QRect& cell, bool redraw);
  void CollapseSelection();  // caret at the end, nothing selected
  void RepaintWithCell();
  bool IsVisible() const { return isVisible(); }
  TCellColours GetCellColours() const;
  // Height that the font needs: the text height (the editor has no border).
  virtual int FontHeightMeasure() const;
  // Hides the editor, repainting it and its cell; the grid takes the focus if the editor had it.
  void HideEditorWindow();
  int CellTop() const { return cellTop_; }
  int CellHeight() const { return cellHeight_; }
  // A cell chosen from a list takes no typed text: it shows no caret.
  void SetCaretHidden(bool hidden);
  bool CaretHidden() const { return caretHidden_; }
  // The text is longer than the editor shows: its hint shows it whole.
  bool TextCut() const;

 protected:
  virtual int ButtonWidth() const { return 0; }  // room kept at the right end
  virtual bool IsPickListStyle() const { return false; }
  virtual bool FillsCell() const { return false; }  // a picture lookup takes the whole cell
  void UpdateFormattingRect();
  bool MayModify() const;
  void KeyToGrid(int key, Qt::KeyboardModifiers shift);
  // Pasted, dropped and input-method text meets the rules of typed keys: the grid's key-press
  // event, the characters the cell takes, its decimal point and its length.
  bool FilterEntry(QString& text, TEntrySpot spot) override;
  bool MayEnter() override { return MayModify(); }

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  virtual void DoDoubleClick();
  // Keys seen before the edit handles them; the key is consumed when it comes back as 0.
  virtual void EditKeyDown(int& key, Qt::KeyboardModifiers shift);
  virtual void EditKeyPress(QChar& key, bool& drop);

  TAA_CustomGrid* grid_;
  qint64 clickTime_ = 0;
  int cellTop_ = 0, cellHeight_ = 0;
  bool caretHidden_ = false;
};

class TInplaceEditList : public TInplaceEdit {
  Q_OBJECT
 public:
  explicit TInplaceEditList(TAA_CustomGrid* grid);
  ~TInplaceEditList() override;

  TEditStyle EditStyle() const { return editStyle_; }
  int DropDownRows() const { return dropDownRows_; }
  void SetDropDownRows(int value) { dropDownRows_ = value; }
  int DropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int value) { dropDownWidth_ = value; }
  int ButtonWidthValue() const { return buttonWidth_; }
  void SetButtonWidth(int value);
  bool ListVisible() const { return listVisible_; }
  QWidget* ActiveList() const { return activeList_; }
  TPopupListbox* GetPickListBox();  // created on first use
  QRect GetButtonRect() const;      // editor coordinates; empty without a button

  // Asked for the items of the current cell (column, row, items) when the pick list drops down.
  std::function<void(int col, int row, QStringList& items)> OnGetPickListItems;
  // The ellipsis button was used.
  std::function<void(TAA_CustomGrid* grid)> OnEditButtonClick;

  void LoadCellValue() override;
  virtual void DropDown();
  virtual void CloseUp(bool accept);
  virtual void HandleDropDownKeys(int& key, Qt::KeyboardModifiers shift);
  virtual void RaiseEditButtonClick();
  // Picture-valued lookups (the data grid's editor): the base finds none.
  virtual bool IsPictureLookupFound() const { return false; }

 protected:
  virtual void LoadPickList();
  void SetActiveList(QWidget* list) { activeList_ = list; }
  // Where the data grid's rules change the button: hidden, or drawn from a picture.
  virtual bool ButtonHidden() const { return false; }
  virtual QPixmap ButtonPicture() const { return {}; }
  virtual void DrawLookupPicture(QPainter& painter, const QRect& rect) {}
  void PaintEditor(QPainter& painter);
  // Placement of a dropped-down list: below the cell, or above it near the screen's bottom.
  void PlaceList(QWidget* list, int width, int height);
  void ListMouseReleased(QPoint globalPos);

  int ButtonWidth() const override;
  bool IsPickListStyle() const override { return editStyle_ == TEditStyle::PickList; }
  bool FillsCell() const override { return IsPictureLookupFound(); }
  bool event(QEvent* event) override;
  // While the list is open: a press anywhere else closes it without a choice and goes on to
  // where it was aimed (the list never takes the focus, so no focus change tells it).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void DoDoubleClick() override;

  friend class TPopupListbox;
  TEditStyle editStyle_ = TEditStyle::Simple;
  int buttonWidth_;
  TPopupListbox* pickList_ = nullptr;
  QWidget* activeList_ = nullptr;
  int dropDownRows_ = 0;
  int dropDownWidth_ = 0;
  bool listVisible_ = false;
  bool tracking_ = false;
  bool pressed_ = false;
  bool mouseInControl_ = false;
  bool pickListLoaded_ = false;
  bool passedToList_ = false;  // a button press went on into the open list
};

// The pick list: a bordered list window that is never activated, with a search while typing.
class TPopupListbox : public QListWidget {
  Q_OBJECT
 public:
  explicit TPopupListbox(TInplaceEditList* editor);

  QString SearchText() const { return searchText_; }
  // Milliseconds of a monotonic clock; tests may replace it.
  std::function<qint64()> TickCount;
  int ItemHeight() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TInplaceEditList* editor_;
  QString searchText_;
  qint64 lastKeyTick_ = 0;
  QElapsedTimer clock_;
};
