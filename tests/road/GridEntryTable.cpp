// What is typed in a data grid's cell is what its field holds, however the cell is reached and
// however the value is confirmed.
#include "tests/road/GridEntryTable.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QTest>

#include <cmath>
#include <iostream>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_GridEditors.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "tests/support/GridClicks.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/PageTimers.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

// Click and Arrows type straight over the cell's text; DoubleClick and F2 put the user inside it,
// so the old text is deleted by hand before the new one goes in.
enum class Way { Click, Arrows, DoubleClick, F2 };
// The two button values need a `button.Press`; without one `enter` passes over them.
// WaitThenButton differs from Button by letting the page's timers fire before the press.
enum class Confirm { Tab, Enter, ClickOtherCell, Button, WaitThenButton };

const char* WayName(Way way) {
  switch (way) {
    case Way::Click: return "click, type over";
    case Way::Arrows: return "arrow keys, type over";
    case Way::DoubleClick: return "double click, type at the end";
    case Way::F2: return "F2, type at the end";
  }
  // The switch has no default, so a compiler that checks enum switches can point at a new way left
  // unnamed; this line answers for a value outside the enum.
  return "?";
}
const char* ConfirmName(Confirm confirm) {
  switch (confirm) {
    case Confirm::Tab: return "Tab";
    case Confirm::Enter: return "Enter";
    case Confirm::ClickOtherCell: return "a click on another cell";
    case Confirm::Button: return "the window's button at once";
    case Confirm::WaitThenButton: return "a wait, then the window's button";
  }
  return "?";
}

bool IsInteger(const TField* f) {
  return f->DataType() == ftInteger || f->DataType() == ftLargeint || f->DataType() == ftSmallint;
}
bool IsDecimal(const TField* f) { return f->DataType() == ftFloat || f->DataType() == ftBCD; }

// The field's bounds in the unit its cell shows (a load stored in kW and shown in W); without
// bounds, 0 to 1000.
void ShownBounds(const TField* f, double& low, double& high) {
  // These stay as they are for a field without bounds, so a caller gets a usable range without
  // testing HasBounds first.
  low = 0;
  high = 1000;
  if (!f->HasBounds()) return;
  // Puts a stored bound through the field's own text and reads the number back: a bound of 12
  // whose text is "12000" becomes 12000. The plain C reading comes first, then the user's locale,
  // which takes a decimal comma.
  const auto shown = [f](double v) {
    if (!f->OnBoundText) return v;
    bool ok = false;
    const QString text = f->OnBoundText(v);
    const double c = text.toDouble(&ok);
    return ok ? c : QLocale().toDouble(text);
  };
  low = shown(f->MinValue());
  high = shown(f->MaxValue());
}

// A number the cell shows whole: an integer field, or one shown through its own text (a load in
// whole watts) without a decimal separator.
bool IsWhole(const TField* f, const QString& shown) {
  // A decimal field shown as "1500" through OnGetText counts as whole, the same field shown as
  // "1.5" with a point locale does not. An empty text has no separator, so it counts as whole too.
  return IsInteger(f) || (f->OnGetText && !shown.contains(QLocale().decimalPoint()));
}

// Two values of the field's own kind and range, neither of them the one it holds.
QStringList ValidTexts(TField* f, TColumn* column, const QString& old) {
  QStringList texts;
  const QLocale locale;
  // A pick list overrides the field's type: the texts are its first two items other than the one
  // held.
  if (!column->PickList.isEmpty()) {
    for (const QString& item : std::as_const(column->PickList))
      if (item != old && texts.size() < 2) texts << item;
    return texts;
  }
  if (IsInteger(f) || IsDecimal(f)) {
    double low = 0, high = 0;
    const bool whole = IsWhole(f, old);
    ShownBounds(f, low, high);
    bool ok = false;
    // `ok` stays false for an empty or unreadable text; then no candidate is turned down for being
    // the held value.
    const double held = locale.toDouble(old, &ok);
    const auto inside = [&](double v) { return std::round(low + (high - low) * v); };
    // Small plain numbers come first, points inside the range serve fields whose bounds exclude
    // them. With bounds 10 to 50, the values 2, 3, 1 and 4 all fall out, and inside(0.1) = 14 and
    // inside(0.2) = 18 are typed.
    const std::vector<double> candidates = whole ? std::vector<double>{2, 3, 1, 4, inside(0.1), inside(0.2), std::ceil(low)}
                                                 : std::vector<double>{2.5, 1.75, 3.25, 0.5, 12.5, low + (high - low) / 4};
    for (const double v : candidates)
      if (v >= low - 1e-4 && v <= high + 1e-4 && !(ok && std::abs(v - held) < 1e-4) && texts.size() < 2) {
        const QString text = whole ? locale.toString(qlonglong(v)) : locale.toString(v, 'f', v == std::floor(v) ? 0 : 2);
        // Rounding can give the same number twice: with bounds 4 to 8, the candidate 4 and
        // inside(0.1) = round(4.4) are both 4, and the second text then comes from inside(0.2) =
        // 5.
        if (!texts.contains(text)) texts << text;
      }
    return texts;
  }
  if (f->DataType() == ftDate || f->DataType() == ftDateTime) {
    for (const QDate d : {QDate(2026, 11, 15), QDate(2027, 3, 9)}) {
      const QString text = locale.toString(d, QLocale::ShortFormat);
      if (text != old) texts << text;
    }
    return texts;
  }
  if (f->DataType() == ftString) {
    for (const QString& t : {QStringLiteral("Ab7"), QStringLiteral("Cd8")}) {
      // A field of size 2 gets "Ab" and "Cd". The two texts differ from their first letter, so
      // they stay distinct even at size 1. A size of 0 cuts nothing.
      const QString text = f->Size() > 0 ? t.left(f->Size()) : t;
      if (text != old && !texts.contains(text)) texts << text;
    }
  }
  return texts;
}

// A value beyond the field's bound, as the user would type it in the unit the cell shows.
QString OutOfRangeText(TField* f, const QString& shown) {
  // An empty result tells the caller there is no refusal to try for this column.
  if (!f->HasBounds() || !(IsInteger(f) || IsDecimal(f))) return {};
  double low = 0, high = 0;
  ShownBounds(f, low, high);
  // Doubles the upper bound, or adds 1 when it is small: 50 gives 100, 0.5 gives 1.5, 0 gives 1.
  // The step of at least 1 keeps the result above the bound when that is zero or negative.
  const double beyond = high + std::max(1.0, std::abs(high));
  if (beyond > 1e9) return {};
  return IsWhole(f, shown) ? QString::number(qlonglong(beyond)) : QLocale().toString(beyond, 'f', 1);
}

// The text typed is what the field holds: numbers compared as numbers, read with the user's
// separators.
bool Holds(TField* f, const QString& held, const QString& typed) {
  if (held == typed) return true;
  // Strings and dates must match to the letter; the tolerance below is for numbers, where "2.50"
  // typed and "2.5" held are the same entry. A text that does not read as a number does not match.
  if (!(IsInteger(f) || IsDecimal(f))) return false;
  const QLocale locale;
  bool a = false, b = false;
  const double x = locale.toDouble(held, &a), y = locale.toDouble(typed, &b);
  return a && b && std::abs(x - y) < 1e-4;
}

// Names a cell by field and record, not by its place on screen, so it stays good when the grid
// scrolls; CellPoint works out the place at each use. The grid is not owned.
struct TCell {
  TAA_DBGrid* Grid;
  QString Field;
  int Row;  // 1-based record number
};

// The cell's middle in the viewport; null when it is out of sight.
QPoint CellPoint(const TCell& cell) {
  // The grid must have a data source with a data set and a column for the field: none of them is
  // checked here.
  TDataSet* data = cell.Grid->GetDataSource()->DataSet();
  const int col = ColumnByFieldName(cell.Grid, cell.Field)->Index() + cell.Grid->IndicatorOffset();
  // The current record stands at line ActiveRecord of the grid, which gives the record on the
  // first line. With RecNo 12 at ActiveRecord 4 that is record 8, so record 10 lies 2 lines below
  // it, and the title offset is added.
  const int row = cell.Grid->TitleOffset() + cell.Row - (data->RecNo() - cell.Grid->DataLink()->ActiveRecord());
  const QRect bounds = cell.Grid->GetCellBounds(col, row);
  // A cell partly cut off still counts as in sight as long as its middle lies in the viewport,
  // since that is where the click goes.
  if (bounds.width() < 4 || bounds.height() < 4 || !cell.Grid->viewport()->rect().contains(bounds.center())) return {};
  return bounds.center();
}

// Returns false without sending a click when the cell is out of sight, so the caller can report it
// instead of typing elsewhere.
bool ClickCell(const TCell& cell) {
  const QPoint at = CellPoint(cell);
  if (at.isNull()) return false;
  UserClick(cell.Grid->viewport(), at);
  return true;
}

// The field's text in the row, read from its data set.
QString TextAt(TAA_DBGrid* grid, const QString& field, int row) {
  TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->DataSet() : nullptr;
  if (!data || !data->Active() || data->RecordCount() < row) return QStringLiteral("<no row %1>").arg(row);
  // Reading moves the data set: the row asked for becomes the current record and stays so
  // afterwards. The entries read their row first and so start from it.
  if (data->RecNo() != row) data->SetRecNo(row);
  TField* f = data->FindField(field);
  return f ? f->Text() : QStringLiteral("<no field>");
}

// A column of the same grid the user may click without changing anything: shown, no check box.
QString NeighbourField(TAA_DBGrid* grid, const QString& field) {
  // Takes the first column that qualifies; an empty answer means there is none. It serves the
  // click on another cell when the data set has a single record.
  for (const auto& c : grid->Columns()) {
    TField* f = c->GetField();
    if (!c->GetVisible() || !f || f->FieldName() == field || f->DataType() == ftSmallint || f->DataType() == ftBoolean) continue;
    return f->FieldName();
  }
  return {};
}

}  // namespace

QList<TAA_DBGrid*> GridsOf(const QList<QWidget*>& widgets) {
  QList<TAA_DBGrid*> grids;
  for (QWidget* w : widgets) {
    if (!w) continue;
    // The widget itself is tested first because findChildren looks at descendants only. A grid
    // under two of the widgets given is listed once.
    if (auto* g = qobject_cast<TAA_DBGrid*>(w); g && !grids.contains(g)) grids << g;
    for (TAA_DBGrid* g : w->findChildren<TAA_DBGrid*>())
      if (!grids.contains(g)) grids << g;
  }
  return grids;
}

QList<TTypedColumn> TypedColumns(TAA_DBGrid* grid) {
  QList<TTypedColumn> columns;
  // Any one of these settings closes the whole grid to typing, so its columns need no look.
  if (!(grid->Options() & dgEditing) || (grid->Options() & dgRowSelect) || grid->ReadOnly()) return columns;
  for (const auto& c : grid->Columns()) {
    TField* f = c->GetField();
    if (!c->GetVisible() || c->ReadOnly() || !f || f->ReadOnly() || f->FieldKind() != fkData) continue;
    switch (f->DataType()) {
      case ftSmallint:
      case ftBoolean:  // a check box
      case ftBlob:
      case ftMemo:
      case ftGraphic:
      case ftUnknown: continue;
      default: break;
    }
    // Asked last and apart from the ReadOnly flags: the grid can hold a field read-only by a rule
    // of its own.
    if (grid->EqualityRuleReadOnly(f)) continue;
    columns << TTypedColumn{grid, c.get(), f->FieldName()};
  }
  return columns;
}

// Faults are gathered, not thrown, so one bad cell does not hide the rest. For each visible grid
// with rows and typed columns, `enter` performs and judges a single entry, and the loops at the
// end choose the way, the confirmation and the value. The entries of a column build on each other,
// each starting from what the last one left in the field.
QStringList GridEntryFaults(const QString& window, const QList<TAA_DBGrid*>& grids, const TConfirmingButton& button,
                            MessageDialogAnswerer& answerer, TGridEntryCounts& counts, const std::function<bool()>& settled) {
  QStringList faults;
  for (TAA_DBGrid* grid : grids) {
    TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->DataSet() : nullptr;
    const QList<TTypedColumn> columns = TypedColumns(grid);
    // -1 marks a missing or closed data set in the log, apart from an open one with 0 rows. The
    // line is printed before the grid may be skipped, so the log shows the skipped ones too.
    const int rows = data && data->Active() ? data->RecordCount() : -1;
    QStringList names;
    for (const TTypedColumn& c : columns) names << c.Field;
    std::cout << "[ GRIDS    ] " << window.toStdString() << '/' << grid->objectName().toStdString() << ": "
              << (grid->isVisible() ? "shown, " : "hidden, ") << rows << " rows, " << grid->Columns().Count() << " columns, typed in: "
              << names.join(u' ').toStdString() << std::endl;
    if (!grid->isVisible() || rows < 1 || columns.isEmpty()) continue;
    ++counts.Grids;
    for (const TTypedColumn& column : columns) {
      ++counts.Columns;
      const QString where = window + u'/' + grid->objectName() + u'/' + column.Field;
      const int row = data->RecNo() > 0 ? data->RecNo() : 1;
      // The record next to the one typed in, so a single arrow key joins them: row 1 pairs with 2,
      // row 5 with 4. It is 0 when there is one record, which rules out the arrow way.
      const int other = data->RecordCount() >= 2 ? (row == 1 ? 2 : row - 1) : 0;
      const QString neighbour = NeighbourField(grid, column.Field);
      // One entry: the way in, the text, the confirmation; then what the field holds.
      const auto enter = [&](Way way, Confirm confirm, const QString& typed, bool refused) {
        // Combinations this window or grid cannot offer leave here, before anything is touched or
        // counted.
        if ((confirm == Confirm::Button || confirm == Confirm::WaitThenButton) && !button.Press) return;
        if (confirm == Confirm::ClickOtherCell && !other && neighbour.isEmpty()) return;
        if (way == Way::Arrows && !other) return;
        // The user's window is the active one, as a click on it makes it on a desktop (a dialog
        // closed on the way may have left none active here).
        if (QApplication::activeWindow() != grid->window()) {
          if (!qvtest::ShowActive(grid->window(), 2000)) QApplication::setActiveWindow(grid->window());
        }
        // A window still busy at the ceiling is reported, and the entry goes on all the same.
        const auto settle = [&](const char* when) {
          if (settled && !QTest::qWaitFor(settled, kWaitCeilingMs)) faults << where + QStringLiteral(": still busy %1").arg(QString::fromLatin1(when));
          Flush();
        };
        settle("before the entry");
        const TCell cell{grid, column.Field, row};
        const QString old = TextAt(grid, column.Field, row);
        // The answerer's count and texts run on over the whole walk; this mark separates the
        // messages of this entry from the earlier ones.
        const int shown = answerer.Shown;
        const QString what = where + QStringLiteral(": %1, %2, \"%3\"").arg(QString::fromLatin1(WayName(way)), QString::fromLatin1(ConfirmName(confirm)), typed);
        bool reached = true;
        switch (way) {
          case Way::Click: reached = ClickCell(cell); break;
          case Way::Arrows:
            // Clicks the neighbouring record in the same column, then steps once onto the row: up
            // from 2 to 1, down from 4 to 5.
            reached = ClickCell({grid, column.Field, other});
            if (reached) UserWindowKey(grid, other > row ? Qt::Key_Up : Qt::Key_Down);
            break;
          case Way::DoubleClick:
          case Way::F2: {
            const QPoint at = CellPoint(cell);
            reached = !at.isNull();
            if (!reached) break;
            if (way == Way::DoubleClick) {
              UserDoubleClick(grid->viewport(), at);
            } else {
              UserClick(grid->viewport(), at);
              UserWindowKey(grid, Qt::Key_F2);
            }
            // Editing at the end: the old text goes with Backspace, key by key.
            const qsizetype length = grid->Editor() && grid->Editor()->isVisible() ? grid->Editor()->text().size() : old.size();
            for (qsizetype i = 0; i < length; ++i) UserWindowKey(grid, Qt::Key_Backspace);
            break;
          }
        }
        // Leaves before typing, as the keys would land in whatever cell has the focus. Such an
        // entry is a fault and is not added to Entries.
        if (!reached) {
          faults << what + QStringLiteral(": the cell is out of sight");
          return;
        }
        UserType(grid, typed);
        switch (confirm) {
          case Confirm::Tab: UserWindowKey(grid, Qt::Key_Tab); break;
          case Confirm::Enter: UserWindowKey(grid, Qt::Key_Return); break;
          case Confirm::ClickOtherCell:
            // Prefers the same column in the other record; with a single record it clicks the
            // neighbouring column of the same row.
            if (!ClickCell(other ? TCell{grid, column.Field, other} : TCell{grid, neighbour, row}))
              faults << what + QStringLiteral(": the other cell is out of sight");
            break;
          case Confirm::WaitThenButton:
            if (!PageTimersFired()) faults << what + QStringLiteral(": the page's timers still run");
            [[fallthrough]];
          case Confirm::Button:
            button.Press();
            if (!PageTimersFired()) faults << what + QStringLiteral(": the page's timers still run");
            // Runs once the timers set off by the button have had their turn, so the grid is back
            // in sight for the next entry's click.
            if (button.ComeBack) button.ComeBack();
            break;
        }
        if (!PageTimersFired()) faults << what + QStringLiteral(": the page's timers still run");
        settle("after the entry");
        ++counts.Entries;
        const QString held = TextAt(grid, column.Field, row);
        const int said = answerer.Shown - shown;
        const QString messages = answerer.Texts.mid(shown).join(QStringLiteral(" | "));
        // A refusal needs both halves, the old value still held and exactly one message; each is
        // checked by itself, so one entry can give two faults.
        if (refused) {
          ++counts.Refusals;
          if (held != old) faults << what + QStringLiteral(": beyond the bound, yet \"%1\" is held (was \"%2\")").arg(held, old);
          if (said > 1) faults << what + QStringLiteral(": the refusal was said %1 times: %2").arg(said).arg(messages);
          if (said == 0) faults << what + QStringLiteral(": refused without a message");
          return;
        }
        if (Holds(data->FindField(column.Field), held, typed)) return;
        // A value picked as valid may still be turned down by the program: the old value kept and
        // one message said is counted as a refusal and logged, not a fault. The old value kept in
        // silence, or with several messages, goes on to the fault below.
        if (held == old && said == 1) {
          ++counts.Refusals;
          std::cout << "[ GRIDS    ] " << what.toStdString() << " refused: " << messages.toStdString() << std::endl;
          return;
        }
        faults << what + QStringLiteral(": \"%1\" is held (was \"%2\"), %3 messages %4").arg(held, old).arg(said).arg(messages);
      };
      TField* f = data->FindField(column.Field);
      QStringList values = ValidTexts(f, column.Column, TextAt(grid, column.Field, row));
      // With fewer than two values the entries could not alternate, and typing what is already
      // held would prove nothing; the column is reported and left.
      if (values.size() < 2) {
        faults << where + QStringLiteral(": no two values to type (%1)").arg(values.join(u'|'));
        continue;
      }
      int next = 0;
      // Each value differs from the one held before it: the two alternate.
      const auto value = [&] {
        const QString held = TextAt(grid, column.Field, row);
        QString v = values[next++ % 2];
        // After a refusal the turn can fall on the value still held. With "2" and "3", where "3"
        // was refused, the turn comes back to "2", which is held, so "3" is typed again.
        if (Holds(f, held, v)) v = values[next++ % 2];
        return v;
      };
      // Up to twelve entries. value() runs even for a combination `enter` then skips, which uses
      // up a turn; its check against the held text keeps the next value different.
      for (const Way way : {Way::Click, Way::Arrows, Way::DoubleClick, Way::F2})
        for (const Confirm confirm : {Confirm::Tab, Confirm::Enter, Confirm::ClickOtherCell}) enter(way, confirm, value(), false);
      for (const Confirm confirm : {Confirm::Button, Confirm::WaitThenButton}) enter(Way::Click, confirm, value(), false);
      // Back on the window after its button: the next click and type take their keys.
      if (button.Press) enter(Way::Click, Confirm::Enter, value(), false);
      if (const QString beyond = OutOfRangeText(f, TextAt(grid, column.Field, row)); !beyond.isEmpty()) {
        enter(Way::Click, Confirm::Enter, beyond, true);
        // The keyboard leaves the grid: the refusal is not said again.
        const int shown = answerer.Shown;
        // The count is marked after the refused entry and its one message, so any message that
        // comes with Ctrl+Tab shows as a repeat.
        UserWindowKey(grid, Qt::Key_Tab, Qt::ControlModifier);
        (void)PageTimersFired();
        if (answerer.Shown != shown)
          faults << where + QStringLiteral(": the refusal is said again as the keyboard leaves the grid: %1")
                                .arg(answerer.Texts.mid(shown).join(QStringLiteral(" | ")));
      }
      // A thousand typed with the user's thousands separator.
      double low = 0, high = 0;
      ShownBounds(f, low, high);
      // 1500 must lie within the bounds and not be held already. With an English locale the text
      // typed is "1,500" and the field must hold 1500; locales that group with a space, or with no
      // separator, are passed over.
      if ((IsInteger(f) || IsDecimal(f)) && f->HasBounds() && high >= 1500 && low <= 1500 && !Holds(f, TextAt(grid, column.Field, row), QStringLiteral("1500")) &&
          QLocale().groupSeparator().size() == 1 && !QLocale().groupSeparator().front().isSpace())
        enter(Way::Click, Confirm::Enter, QLocale().toString(1500), false);
    }
  }
  return faults;
}

}  // namespace qvtest
