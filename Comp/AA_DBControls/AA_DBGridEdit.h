// The data grid's cell editor: the grid base's editor with a button, plus the drop-down list of
// lookup cells, filled from the cell's lookup field and written back to its key field.
#pragma once

#include <memory>

#include "Comp/AA_DBControls/AA_DBLookupList.h"
#include "Comp/grids/AA_GridEditors.h"

class TAA_CustomDBGrid;
class TColumn;

// The lookup list as a popup window that never takes the focus from the editor.
class TAA_jvPopupDataList : public TAA_JvDBLookupList {
  Q_OBJECT
 public:
  explicit TAA_jvPopupDataList(QWidget* parent);

 protected:
  // Shown anew, the list starts a new search: letters typed before it last closed would go
  // before those typed now and find nothing.
  void showEvent(QShowEvent* event) override;
};

class TDBGridInplaceEdit : public TInplaceEditList {
  Q_OBJECT
 public:
  explicit TDBGridInplaceEdit(TAA_CustomDBGrid* grid);
  ~TDBGridInplaceEdit() override;

  bool UseDataList() const { return useDataList_; }
  void SetUseDataList(bool on) { useDataList_ = on; }
  TAA_jvPopupDataList* LookupList() const { return dataList_; }
  TDataSource* LookupDataSource() const { return lookupSource_.get(); }

  void LoadCellValue() override;
  void DropDown() override;
  void FitListToRows();
  // The rows of the open list may read otherwise: drawn again, the list widened for a longer one.
  void RowsMayHaveChanged();
  void CloseUp(bool accept) override;
  void RaiseEditButtonClick() override;
  bool IsPictureLookupFound() const override;
  // The hint of the list row under a point of the list (also run on every pointer move).
  void ShowListHint(QPoint pos);

 protected:
  bool ButtonHidden() const override;
  QPixmap ButtonPicture() const override;
  void DrawLookupPicture(QPainter& painter, const QRect& rect) override;
  bool event(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TAA_CustomDBGrid* DBGrid() const;
  void GetListImage(bool isEmpty, QImage& picture, int& textMargin);
  QByteArray LookupPictureData() const;

  TAA_jvPopupDataList* dataList_ = nullptr;
  bool useDataList_ = false;
  std::unique_ptr<TDataSource> lookupSource_;
};
