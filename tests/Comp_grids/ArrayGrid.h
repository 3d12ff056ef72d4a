// A small grid over an array of texts, for driving the grid base with real events.
#pragma once

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "Comp/grids/AA_GridEditors.h"
#include "Comp/grids/AA_Grids.h"

class ArrayGrid : public TAA_CustomGrid {
 public:
  explicit ArrayGrid(QWidget* parent = nullptr, int cols = 5, int rows = 5) : TAA_CustomGrid(parent) {
    SetColumnCount(cols);
    SetRowCount(rows);
    data.assign(rows, std::vector<QString>(cols));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) data[r][c] = QStringLiteral("R%1C%2").arg(r).arg(c);
  }

  std::vector<std::vector<QString>> data;
  std::map<int, TEditStyle> styles;  // edit style per column
  QStringList pickItems{"Apple", "Banana", "Cherry"};
  int readOnlyColumn = -1;  // its cells may not be modified
  int maxLength = 0;         // of the cells' texts (0: none)
  std::function<bool(QChar)> acceptsKey;  // the characters the cells take (none: every one)
  bool pointToComma = false;  // the editor types a decimal point as a comma
  int editorMeasure = 0;  // a fixed font measure for the editor (0: the font's)
  int editButtonClicks = 0;
  std::vector<std::pair<int, int>> moves, rowMoves;  // moves seen by the hooks
  std::vector<TGridDrawState> drawStates;
  int drawnCells = 0;
  std::function<void()> onStore;  // runs before a text is stored
  QString original;                // the editor cell's text when the editor loaded it

  QString Text(int c, int r) const {
    return r < int(data.size()) && c < int(data[r].size()) ? data[r][c] : QString();
  }
  TInplaceEditList* List() const { return qobject_cast<TInplaceEditList*>(Editor()); }

  using TAA_CustomGrid::AdjustCount;
  using TAA_CustomGrid::MoveColumn;

 protected:
  void DrawCellContent(QPainter& p, int c, int r, const QRect& rect, TGridDrawState state) override {
    ++drawnCells;
    drawStates.push_back(state);
    p.drawText(rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, Text(c, r));
  }
  QString GetCellEditText(int c, int r) override {
    original = Text(c, r);
    return original;
  }
  void SetCellEditText(int c, int r, const QString& text) override {
    if (onStore) onStore();
    if (r < int(data.size()) && c < int(data[r].size())) data[r][c] = text;
  }
  int GetEditMaxLength() override { return CurrentColumn() == readOnlyColumn ? -1 : maxLength; }
  bool AcceptsEditKey(QChar key) override { return !acceptsKey || acceptsKey(key); }
  bool EditorPointToComma() const override { return pointToComma; }
  TEditStyle GetCellEditStyle(int c, int r) override {
    const auto it = styles.find(c);
    return it == styles.end() ? TEditStyle::Simple : it->second;
  }
  // Escape undoes the edit of the current cell, as the data grid does.
  void KeyDown(int& key, Qt::KeyboardModifiers shift) override {
    if (key == Qt::Key_Escape && EditorMode()) {
      const TGridCoord cell = EditorCell();
      HideEditor();
      if (cell.X >= 0) data[cell.Y][cell.X] = original;
      key = 0;
      return;
    }
    TAA_CustomGrid::KeyDown(key, shift);
  }
  void ColumnMovedHook(int from, int to) override { moves.emplace_back(from, to); }
  void RowMovedHook(int from, int to) override { rowMoves.emplace_back(from, to); }
  TInplaceEdit* CreateCellEditor() override;
};

// An editor whose font measure the test chooses.
class MeasuredEditor : public TInplaceEditList {
 public:
  MeasuredEditor(ArrayGrid* grid) : TInplaceEditList(grid), grid_(grid) {}
  int FontHeightMeasure() const override {
    return grid_->editorMeasure > 0 ? grid_->editorMeasure : TInplaceEditList::FontHeightMeasure();
  }

 private:
  ArrayGrid* grid_;
};

inline TInplaceEdit* ArrayGrid::CreateCellEditor() {
  auto* e = new MeasuredEditor(this);
  e->OnGetPickListItems = [this](int, int, QStringList& items) { items = pickItems; };
  e->OnEditButtonClick = [this](TAA_CustomGrid*) { ++editButtonClicks; };
  return e;
}
