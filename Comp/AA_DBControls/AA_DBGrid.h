// The data grid the forms place: per-record rules that colour cells, hide their values or make
// them read-only, group-title bands, alternate rows, fixed data columns, keyboard and mouse
// options, hints per column and record, a balloon at a column title, an input lock and a corner
// menu that only reports actions.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>

#include "Comp/AA_DBControls/AA_DBGrids.h"

class TAA_JvDBLookupList;

enum TAA_DBGridOption : unsigned {
  AA_DesactiverLaSouris = 1u << 0,
  AA_SortieSurCtrlTab = 1u << 1,
  AA_EntreeEgalTab = 1u << 2,
  AA_PointEgalVirgule = 1u << 3,
  AA_SupprEffaceChampLookup = 1u << 4,
  AA_AutoDropDown = 1u << 5,
  AA_MouseWheel = 1u << 6,
  AA_NoCellHighlight = 1u << 7,
};
Q_DECLARE_FLAGS(TAA_DBGridOptions, TAA_DBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAA_DBGridOptions)

enum class TAA_DBGridAction {
  aaCopierLigne,
  aaToutCopier,
  aaExportExcel,
  aaExportWord,
  aaExportHTML,
  aaExportText,
  aaExportCSV,
  aaImprimer
};

enum class TTypeComparaison { tcAucun, tcEgal, tcSup, tcSupEgal, tcInf, tcInfEgal, tcDifferent };

// The system's info-background colour, the default of rule and entry colours.
QColor InfoBackgroundColor();

// One entry of a rule: what the rule does to one field's cells.
struct TAA_Field {
  bool OwnsColor = false;
  bool ShowValue = true;
  QString FieldName;
  QString DisplayText;
  bool ReadOnly = false;
  QColor Color = InfoBackgroundColor();  // black (0) leaves the background alone
  QColor FontColor;
  QString DisplayName() const { return FieldName; }
};

// A key-field rule: an equality or comparison test on the current record, or a group title.
class TAA_DBGridKeyField {
 public:
  std::vector<TAA_Field> Fields;
  QString FieldName;
  QString FieldNameComparaison;
  TTypeComparaison TypeComparaison = TTypeComparaison::tcAucun;
  QString KeyValue;
  bool ReadOnly = false;  // not consulted by the grid
  QColor Color = InfoBackgroundColor();
  QColor FontColor;
  bool HideLookupButton = false;
  bool GroupTitle = false;
  QString DisplayName() const;  // as the designer lists it
  const TAA_Field* EntryFor(const QString& fieldName) const;
  TAA_Field& AddEntry(const QString& fieldName);
};

class TAA_DBGridKeyFields {
 public:
  explicit TAA_DBGridKeyFields(TAA_DBGrid* grid = nullptr) : grid_(grid) {}
  // A new rule has one entry per column's field name (or per field of the data set).
  TAA_DBGridKeyField& Add();
  int Count() const { return int(items_.size()); }
  TAA_DBGridKeyField& operator[](int index) { return items_.at(index); }
  const TAA_DBGridKeyField& operator[](int index) const { return items_.at(index); }
  void Clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class TAA_DBGrid;
  TAA_DBGrid* grid_;
  std::vector<TAA_DBGridKeyField> items_;
};

using TColumnCellEvent = std::function<void(TColumn* column, TGridCoord cell, QString& hint)>;
using TListColumnCellEvent =
    std::function<void(TColumn* column, TGridCoord cell, const QString& listValue, QString& hint)>;
// sender (the list), the row is the empty item, field (in-out), picture (out), text margin (in-out).
using TGetImageEvent =
    std::function<void(QObject* sender, bool isEmpty, TField*& field, QImage& picture, int& textMargin)>;
using TAA_DBGridActionEvent = std::function<void(QObject* sender, TAA_DBGridAction action)>;
using TMouseDownEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

class TAA_DBGrid : public TAA_DBGridCustom {
  Q_OBJECT
 public:
  explicit TAA_DBGrid(QWidget* parent = nullptr);
  ~TAA_DBGrid() override;

  // Settings.
  QColor AA_ToolTip_Warning_Color{227, 188, 174};
  QColor AA_ToolTip_Error_Color{227, 188, 174};
  QColor AA_ToolTip_Info_Color{219, 225, 240};
  QPixmap AA_DropDownButton() const { return dropDownButton_; }
  void SetAA_DropDownButton(const QPixmap& picture);
  QColor AA_LineColor() const { return lineColor_; }
  void SetAA_LineColor(const QColor& value);
  QColor AA_FixedLineColor() const { return fixedLineColor_; }
  void SetAA_FixedLineColor(const QColor& value);
  int AA_TitleHeight() const { return titleHeight_; }
  void SetAA_TitleHeight(int value);
  QColor AA_AlternateColor() const { return alternateColor_; }
  void SetAA_AlternateColor(const QColor& value);  // black switches it off
  bool AlternateColorOn() const;
  TAA_DBGridOptions AA_Options() const { return aaOptions_; }
  void SetAA_Options(TAA_DBGridOptions value) { aaOptions_ = value; }
  TAA_DBGridKeyFields& AA_KeyFields() { return keyFields_; }
  void SetAA_KeyFields(const TAA_DBGridKeyFields& value);
  int AA_FixedCols() const;
  void SetAA_FixedCols(int value);
  bool AA_BorderShape() const { return borderShape_; }
  void SetAA_BorderShape(bool value);
  bool AA_GridMenu() const { return gridMenu_; }
  void SetAA_GridMenu(bool value);
  bool SuppressPaint = false;

  TMouseDownEvent OnMouseDownAA;
  TColumnCellEvent OnShowHintAA;
  TListColumnCellEvent OnShowListHintAA;
  TGetImageEvent OnGetImageAA;
  TAA_DBGridActionEvent OnActionAA;

  // Operations the pages use.
  void LockInput() { ++inputLock_; }
  void UnlockInput();
  bool IsInputLocked() const { return inputLock_ > 0; }
  TColumn* LastEditableColumn();
  void ClearSelectedRows();
  void ClearFieldValue(TField* field);
  // kind 1 information, 2 warning, 3 error. Only one balloon shows at a time per owner.
  void ShowTitleBalloon(QWidget* owner, const QString& text, int columnIndex, int kind, int style = 0);
  // The balloon's tip in grid coordinates: x -1 for a fixed column or one scrolled out of view.
  QPoint TitleBalloonPoint(int columnIndex) const;
  // The entry that applies to a column for the current record (the first or the last match).
  const TAA_Field* FindKeyFieldEntry(TColumn* column, bool first);
  // Equality rules only: whether a read-only entry matches for the field; the text of a hidden value.
  bool EqualityRuleReadOnly(TField* field);
  bool EqualityRuleEditText(TField* field, QString& text);
  bool HasGroupTitles() const;  // while one is, columns cannot be moved with the mouse
  bool CornerPressed() const { return cornerPressed_; }
  QMenu* GridPopupMenu() const { return popupMenu_; }
  QFrame* BorderFrame() const { return frame_; }
  void Loaded();  // the group-title note and the frame's pen and place

  // Called by the data grid base where the settings act.
  bool MouseChoosesRecordOnly() const { return aaOptions_ & AA_DesactiverLaSouris; }

  void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick) override;
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  bool DoMouseWheel(int delta, Qt::KeyboardModifiers shift, QPoint pos) override;

 protected:
  void LayoutChangedHook() override;
  void ApplyColumnAttributes() override;
  void DrawTitleCell(QPainter& painter, TColumn* column, QRect rect, TGridDrawState state) override;
  void DrawIndicatorTitle(QPainter& painter, const QRect& rect, int inset) override;
  void DrawCornerEdge(QPainter& painter, const QRect& rect) override;
  bool TabPassesOver(TColumn* column) override;
  void ColumnWidthsChanged() override;
  bool CanDropColumn(int origin, int& destination) override;
  bool CanStartColumnDrag(int& origin, QPoint pos) override;

  QColor LineColor() const override;
  QColor FixedLineColor() const override;
  TCellColours EditorCellColours() const override;
  bool AutoDropDownWanted() const override { return aaOptions_ & AA_AutoDropDown; }
  void EditorClearKey() override;
  bool EditorEnterActsAsTab() const override { return aaOptions_ & AA_EntreeEgalTab; }
  bool EditorPointToComma() const override;
  bool WantsTabKey() const override;

  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TAA_CustomDBGrid;
  friend class TDBGridInplaceEdit;
  bool RuleMatches(const TAA_DBGridKeyField& rule);
  void PlaceFrame();
  void ApplyFixedCols();
  void MoveOutOfFixedCols();
  void DrawGroupBands(QPainter& painter, TColumn* column, const QRect& rect);
  void CaptureHint();

  QPixmap dropDownButton_;
  QColor lineColor_{192, 192, 192};
  QColor fixedLineColor_{Qt::black};
  int titleHeight_ = 16;
  QColor alternateColor_{223, 223, 223};
  TAA_DBGridOptions aaOptions_ = AA_PointEgalVirgule | AA_MouseWheel;
  TAA_DBGridKeyFields keyFields_{this};
  int fixedColsKept_ = 0;
  bool borderShape_ = false;
  bool gridMenu_ = true;
  bool ctrlDown_ = false;
  bool cornerPressed_ = false;
  QMenu* popupMenu_ = nullptr;
  QPointer<QFrame> frame_;
  int hintColumn_ = -2;
  QString ownHint_ = QStringLiteral("#%HINT_CREATE%#");
  int inputLock_ = 0;
};

// The first column whose FieldName equals the name exactly (case included), or null.
TColumn* ColumnByFieldName(TAA_CustomDBGrid* grid, const QString& fieldName);
