/*
 * Shared helpers for the selection pages: they build and style grid columns, paint grouping cells,
 * filter the change-over-box list and find step pages. Most take the grid, label or dataset they
 * work on from the caller, while the box, technology and step helpers also read the global modules
 * and forms and fall back to a hidden, empty or null result, or do nothing, when these are absent.
 * Columns are created by AddLineColumns and later found again by field name in ShowChBoxColumns,
 * so the field names must agree in both.
 */
#include "selection_ui/uSelectionUiCommon.h"
#include <QLabel>
#include <QPainter>

#include <limits>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "app/ui/uForm_Ancestor.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Draw.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"

namespace selui {

void ShowUnitTotals(TDataModule_Selection* selection, QLabel* count, QLabel* horsePower, QLabel* unit) {
  // The module delivers finished texts, so nothing is formatted here. All three labels must exist.
  const TDataModule_Selection::TUnitTotals totals = selection->UnitTotals();
  count->setText(totals.Count);
  horsePower->setText(totals.HorsePower);
  unit->setText(totals.Unit);
}

QString Text(const char* key, const char* fallback) { return TDataModule_Selection::Text(key, fallback); }

// "%g to %g" with 2 and 20 becomes "2 to 20". Markers left over once the values run out stay in
// the text as they are, and surplus values are ignored.
QString FormatG(const QString& text, std::initializer_list<double> values) {
  QString result;
  auto value = values.begin();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'g' && value != values.end()) {
      result += FloatToStr(*value++);
      // Steps over the "g"; the loop's own increment has covered only the "%".
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

TColumn* AddColumn(TAA_DBGrid* grid, const char* field, const QString& caption, int width, bool readOnly) {
  TColumn* c = grid->Columns().Add();
  c->SetFieldName(QString::fromLatin1(field));
  c->Title().SetCaption(caption);
  c->SetWidth(width);
  c->SetReadOnly(readOnly);
  return c;
}

void AddLineColumns(TAA_DBGrid* grid) {
  TAA_DBGrid* g = grid;
  AddColumn(g, "RO_SHORT_NAME", QStringLiteral("ROOM"), 110, true);
  AddColumn(g, "RO_FLOOR", QStringLiteral("FLOOR"), 45, true);
  AddColumn(g, "lkup_Orientation", QStringLiteral("ORIENTATION"), 80, true);
  // Outside the indoor-unit step the loads show in kW, as they are stored.
  AddColumn(g, "IS_TOTAL_COOLING_LOAD", QStringLiteral("TOTAL COOLING LOAD (kW)"), 60, true);
  AddColumn(g, "IS_SENSIBLE_COOLING_LOAD", QStringLiteral("SENSIBLE COOLING LOAD (kW)"), 60, true);
  AddColumn(g, "IS_HEAT_LOAD", QStringLiteral("HEATING LOAD (kW)"), 60, true);
  AddColumn(g, "lkup_Picture", QStringLiteral("IU TYPE"), 60, true);
  // Two columns share the caption IU RANGE but show different fields, so tell them apart by field
  // name and not by title.
  AddColumn(g, "lkup_Range_Load", QStringLiteral("IU RANGE"), 80, true);
  AddColumn(g, "lkup_Range_Reference", QStringLiteral("IU RANGE"), 80, true);
  AddColumn(g, "lkup_IU_Reference", QStringLiteral("IU REFERENCE"), 120, true);
  AddColumn(g, "iu_nominal_cooling_capacity", QStringLiteral("NOMINAL COOLING CAPACITY (kW)"), 70, true);
  AddColumn(g, "iu_nominal_heating_capacity", QStringLiteral("NOMINAL HEATING CAPACITY (kW)"), 70, true);
  AddColumn(g, "IS_CHBOX_GROUP", QStringLiteral("CH BOX GROUP"), 50, true);
  AddColumn(g, "lkup_CHBox", QStringLiteral("CH BOX"), 55, true);
}

void DrawGroupingCell(QObject*, QPainter& painter, const QRect& rect, int dataCol, TColumn* column,
                      TGridDrawState state) {
  // Only the first column gets special drawing; the others keep what the grid has painted.
  if (dataCol != 0 || !column) return;
  TField* field = column->GetField();
  // The grid's dataset stands on the row being drawn.
  TDataSet* groups = field ? field->DataSet() : nullptr;
  if (!groups || !groups->Active() || groups->IsEmpty()) return;
  const QColor red(0xBD, 0x27, 0x2E);
  const QString text = field->DisplayText();
  // A dataset without this field never turns red, yet its current row is still framed.
  TField* calculated = groups->FindField(S("GR_CALCULATED"));
  if (calculated && calculated->AsInteger() == 0) {
    // The text again, in red, over the cell's own background.
    painter.fillRect(rect, painter.brush());
    int align = Qt::AlignLeft;
    if (column->Alignment() == taRightJustify) align = Qt::AlignRight;
    else if (column->Alignment() == taCenter) align = Qt::AlignHCenter;
    // Saving and restoring keeps the red pen from leaking into the cells painted next.
    painter.save();
    painter.setPen(red);
    painter.drawText(rect.adjusted(2, 0, -2, 0), align | Qt::AlignVCenter, text);
    painter.restore();
  }
  if ((state & gdSelected) && !text.isEmpty()) {
    // The current grouping: a frame one pixel inside the cell.
    const QRect frame = rect.adjusted(1, 1, -1, -1);
    // Four filled strips, each one pixel thick. A cell of 100 by 20 at the origin gives a frame of
    // 98 by 18 from (1, 1), with its bottom strip at y = 18.
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), red);
    painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), red);
    painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), red);
    painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), red);
  }
}

void UseNarrowFont(TAA_DBGrid* grid) {
  // Works on copies of the grid's fonts and replaces only the families, so size and weight stay as
  // they were. The second family serves where the first is not installed.
  QFont font = grid->font();
  font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
  grid->setFont(font);
  QFont title = grid->TitleFont();
  title.setFamilies(font.families());
  grid->SetTitleFont(title);
}

void SetLineIndex(TDataSet* lines) {
  const QString name = QStringLiteral("MemT_Selection_Index_1");
  // A null dataset or one without this index is left in its present order.
  if (lines && lines->IndexDefs().Find(name)) lines->SetIndexName(name);
}

void ShowChBoxColumns(TAA_DBGrid* grid) {
  // Without the selection module both columns are hidden. Widths are set only on showing, so
  // hiding leaves them untouched.
  const bool shown = DataModule_Selection && DataModule_Selection->ChBoxColumnsVisible();
  if (TColumn* c = ColumnByFieldName(grid, QStringLiteral("lkup_CHBox"))) {
    c->SetVisible(shown);
    if (shown) c->SetWidth(55);
  }
  if (TColumn* c = ColumnByFieldName(grid, QStringLiteral("IS_CHBOX_GROUP"))) {
    c->SetVisible(shown);
    if (shown) c->SetWidth(40);
  }
}

void FilterChBoxListForLine(bool withCapacity) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return;
  TDataSet* line = sel->MemT_Selection;
  const QString category = line->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
  // A limit no box can meet: a category without boxes keeps it, and the filter then leaves the
  // list empty.
  int units = std::numeric_limits<int>::max();
  double capacity = 0;
  if (DataModule_Reference && DataModule_Reference->TechnologyUsesChBox(category)) {
    QVariant v;
    // A positive group number means the box serves several lines together, so units and capacity
    // come from the group. Otherwise the line counts as one unit with its own horse power.
    // Capacity stays 0 unless withCapacity is set.
    if (line->FieldByName(S("IS_CHBOX_GROUP"))->AsInteger() > 0) {
      sel->GetChBoxGroupInfo(1, -1, v);
      units = v.toInt();
      if (withCapacity) {
        sel->GetChBoxGroupInfo(2, -1, v);
        capacity = v.toDouble();
      }
    } else {
      units = 1;
      if (withCapacity) capacity = line->FieldByName(S("iu_selected_horse_power"))->AsFloat();
    }
  }
  sel->FilterChBoxes(category, units, capacity);
}

void PlaceInTechnologyFrame(QLabel* caption, QLabel* logo) {
  if (!Form_Draw || !Form_Draw->AA_Button_Commission) return;
  // The frame the skin draws: 7 px below the last section button, 16 px narrower, 80 high.
  const QRect last = Form_Draw->AA_Button_Commission->geometry();
  // QRect::bottom() is top + height - 1, hence the extra 1. A button at top 100, 200 wide and 40
  // high puts the frame at top 147, 184 wide. These are coordinates in the button's parent, so
  // caption and logo need a parent with the same origin.
  const QRect frame(last.left(), last.bottom() + 1 + 7, last.width() - 16, 80);
  caption->setGeometry(frame.left() + 8, frame.top() + 6, frame.width() - 16, 16);
  caption->setAlignment(Qt::AlignHCenter);
  QPalette onFrame = caption->palette();
  onFrame.setColor(QPalette::WindowText, QColor(237, 238, 240));
  caption->setPalette(onFrame);
  // Centres the logo by its present width, so it must be sized beforehand: 60 wide in a frame of
  // 184 starts 62 from the left.
  logo->move(frame.left() + (frame.width() - logo->width()) / 2, frame.top() + 26);
}

QString ProductLineName(int bit) {
  const TTechnologyInfo* info = TechnologyOfBit(bit);
  // An unknown bit gives an empty name.
  return info ? QString::fromLatin1(info->ShortName).toUpper() : QString();
}

TForm_Main* StepPage(int stepId) {
  if (!Manager) return nullptr;
  // The first step with this id decides; the cast gives null when it has no page or one of another
  // class.
  for (TStep* step : Manager->Sections->AllSteps())
    if (step->StepId == stepId) return qobject_cast<TForm_Main*>(step->Page());
  return nullptr;
}

}  // namespace selui
