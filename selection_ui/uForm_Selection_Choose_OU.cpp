/*
 * Shows outdoor units as cards in two columns, one per table handed in, and lets the user pick
 * one. The constructor builds both columns through one helper, and PrepareDialog later binds the
 * tables and fits the layout to their row counts. A click only remembers a table and a unit code.
 * OK finds that row again and sets IS_SELECTED to 1, and done posts or cancels the edit, so the
 * caller reads the answer from the tables themselves. Clicks on the controls inside a card arrive
 * through the event filter instead of the grid's own handlers.
 */
#include "selection_ui/uForm_Selection_Choose_OU.h"

#include <QApplication>

#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/AA_Graphics.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"

// A QPointer, so it turns null by itself once the dialog is destroyed.
QPointer<TForm_Selection_Choose_OU> Form_Selection_Choose_OU;

namespace {

// The least height of a card; makeColumn raises it when wrapped captions need more room.
constexpr int kPanelHeight = 222;
// From the cards' bottom to the dialog's: OK and CANCEL with their margins.
constexpr int kButtonRow = 66;
// Colour 3024829 of the card's title bar.
const QColor kTitleColour(189, 39, 46);
// Wider than the 317-pixel grid, so the bar reaches the card's right edge.
const QRect kTitleBar(0, 0, 400, 24);

// Sized in pixels because the labels and edits are placed by fixed pixel rectangles.
QFont narrowFont(int pixelSize, bool bold) {
  QFont f(QStringLiteral("Liberation Sans Narrow"));
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// Gives null when the parameter holds no object or one that is not a data set; callers must test
// for it.
TDataSet* tableParam(const QVariant& v) { return dynamic_cast<TDataSet*>(v.value<QObject*>()); }

}  // namespace

TForm_Selection_Choose_OU::TForm_Selection_Choose_OU(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_Selection_Choose_OU"));
  SetCaption(TextOr("_Caption_Choose_OU", "CHOOSE AN OUTDOOR UNIT"));
  resize(670, 582);
  setFont(narrowFont(13, false));
  const TTextLook heading = TTextLook().InFamily(QStringLiteral("Liberation Sans Narrow")).Sized(15).Bolded().Coloured(QColor(64, 64, 64));
  Label_COU = NewLabel(this, QStringLiteral("Label_COU"), TextOr("_Lib_Cooling_Outdoor_Unit", "COOLING OUTDOOR UNIT"),
                       QRect(20, 48, 300, 20), heading);
  Label_HOU = NewLabel(this, QStringLiteral("Label_HOU"), TextOr("_Lib_Heating_Outdoor_Unit", "HEATING OUTDOOR UNIT"),
                       QRect(352, 48, 300, 20), heading);
  // These must exist before makeColumn runs, because it connects each grid to its source.
  DataSource_Cooling_OU = new TDataSource(this);
  DataSource_Heating_OU = new TDataSource(this);

  const TCardColumn cooling = makeColumn(false);
  DbHdrCtrlGrid_OU = cooling.Grid;
  AA_DBEdit_OU_Code = cooling.Reference;
  Image_OU = cooling.Picture;
  // The maximum row crosses over: the cooling column shows the maximum heating capacity and the
  // heating column the maximum cooling capacity, hence the member names.
  Label_Max_Heating_Capacity = cooling.MaxCaption;
  AA_DBEdit_Max_Heating_Capacity = cooling.MaxValue;
  Label_Max_Heating_Capacity_kw = cooling.MaxUnit;
  const TCardColumn heating = makeColumn(true);
  DbHdrCtrlGrid_OU_Heat = heating.Grid;
  AA_DBEdit_OU_Code_Heat = heating.Reference;
  Image_OU_Heat = heating.Picture;
  Label_Max_Cooling_Capacity = heating.MaxCaption;
  AA_DBEdit_Max_Cooling_Capacity = heating.MaxValue;
  Label_Max_Cooling_Capacity_kw = heating.MaxUnit;

  // Both columns' cards as long as the longer, two of them one above the other, OK and CANCEL below.
  const int panel = std::max(DbHdrCtrlGrid_OU->PanelHeight(), DbHdrCtrlGrid_OU_Heat->PanelHeight());
  // Both grids get the same card height so that their rows line up. With 222-pixel cards each grid
  // is 444 high.
  for (TDbHdrCtrlGrid* g : {DbHdrCtrlGrid_OU, DbHdrCtrlGrid_OU_Heat}) {
    g->SetPanelHeight(panel);
    g->resize(g->width(), 2 * panel);
  }
  // Grid top, two cards and the button row: 72 + 444 + 66 gives 582.
  resize(width(), DbHdrCtrlGrid_OU->y() + DbHdrCtrlGrid_OU->height() + kButtonRow);
  DbHdrCtrlGrid_OU->OnClick = [this](QObject* sender) { DbHdrCtrlGrid_OUClick(sender); };
  DbHdrCtrlGrid_OU_Heat->OnClick = [this](QObject* sender) { DbHdrCtrlGrid_OU_HeatClick(sender); };
  // Marks the card first, since the OK handler returns without doing anything when no card is
  // marked.
  DbHdrCtrlGrid_OU->OnDblClick = [this](QObject* sender) {
    DbHdrCtrlGrid_OUClick(sender);
    AA_Button_OKClick(sender);
  };
  DbHdrCtrlGrid_OU_Heat->OnDblClick = [this](QObject* sender) {
    DbHdrCtrlGrid_OU_HeatClick(sender);
    AA_Button_OKClick(sender);
  };
  // The picture label is handed over for its geometry only; paintCard draws the picture on the
  // grid's canvas.
  DbHdrCtrlGrid_OU->OnPaintPanel = [this](TDbHdrCtrlGrid* g, int) { paintCard(g, Image_OU); };
  DbHdrCtrlGrid_OU_Heat->OnPaintPanel = [this](TDbHdrCtrlGrid* g, int) { paintCard(g, Image_OU_Heat); };
}

TForm_Selection_Choose_OU::~TForm_Selection_Choose_OU() {
  // The tables belong to the calculation: the controls let go of them first.
  DataSource_Cooling_OU->SetDataSet(nullptr);
  DataSource_Heating_OU->SetDataSet(nullptr);
}

// Builds one column and returns its controls for the constructor to store. Besides creating
// widgets it adds them to reacting_ or silent_, the lists that eventFilter uses to decide whether
// a click marks a card or is swallowed.
TForm_Selection_Choose_OU::TCardColumn TForm_Selection_Choose_OU::makeColumn(bool heating) {
  TCardColumn c;
  const QString suffix = heating ? QStringLiteral("_Heat") : QString();
  c.Source = heating ? DataSource_Heating_OU : DataSource_Cooling_OU;
  c.Grid = new TDbHdrCtrlGrid(this);
  c.Grid->setObjectName(QStringLiteral("DbHdrCtrlGrid_OU") + suffix);
  c.Grid->setGeometry(heating ? 343 : 12, 72, 317, 444);
  c.Grid->SetBorderSingle(false);
  c.Grid->SetPanelHeight(kPanelHeight);
  // The rows come from the caller; the grid must not add or remove any.
  c.Grid->SetAllowInsert(false);
  c.Grid->SetAllowDelete(false);
  c.Grid->SetColor(QColor(250, 250, 250));
  c.Grid->SetSelectedColor(QColor(237, 236, 232));
  c.Grid->SetDataSource(c.Source);

  // The controls are created without a parent and placed in the grid by InsertControl; the
  // isAncestorOf tests further down rely on that. They take no focus, as they only display values.
  auto edit = [&](const QString& name, const char* field, QRect geometry) {
    auto* e = new TAA_DBEdit;
    e->setObjectName(name);
    e->SetDataField(QLatin1String(field));
    e->SetReadOnly(true);
    e->setFrame(false);
    e->setGeometry(geometry);
    e->setFont(narrowFont(12, false));
    e->setFocusPolicy(Qt::NoFocus);
    c.Grid->InsertControl(e);
    return e;
  };
  auto label = [&](const QString& name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setFont(narrowFont(12, false));
    l->setGeometry(geometry);
    c.Grid->InsertControl(l);
    return l;
  };

  c.Reference = edit(QStringLiteral("AA_DBEdit_OU_Code") + suffix, "OU_REFERENCE", QRect(6, 2, 260, 20));
  c.Reference->setFont(narrowFont(14, true));
  c.Picture = label(QStringLiteral("Image_OU") + suffix, QString(), QRect(6, 30, 110, 185));
  reacting_ << c.Reference << c.Picture;

  // Rows: caption, field, unit and whether the row reacts to a click.
  struct Row {
    // The name serves twice, for the object names and for the translation key. A null field makes
    // a caption without a value, an empty unit leaves out the unit label, and "mm" also indents
    // the row.
    const char* name;
    const char* caption;
    const char* field;
    const char* unit;
    bool reacts, unitReacts;
  };
  // Each column lists its own kind of capacity first.
  const char* first = heating ? "OU_NOMINAL_HEATING_CAPACITY" : "OU_NOMINAL_COOLING_CAPACITY";
  const char* second = heating ? "OU_NOMINAL_COOLING_CAPACITY" : "OU_NOMINAL_HEATING_CAPACITY";
  const Row rows[] = {
      {heating ? "Nominal_Heating" : "Nominal_Cooling", heating ? "Nominal heating capacity" : "Nominal cooling capacity",
       first, "kW", true, heating},
      {heating ? "Nominal_Cooling" : "Nominal_Heating", heating ? "Nominal cooling capacity" : "Nominal heating capacity",
       second, "kW", true, true},
      {heating ? "Max_Cooling_Capacity" : "Max_Heating_Capacity",
       heating ? "Maximum cooling capacity" : "Maximum heating capacity",
       heating ? "OU_MAXIMUM_COOLING_CAPACITY" : "OU_MAXIMUM_HEATING_CAPACITY", "kW", true, true},
      {"Voltage", "Voltage", "OU_VOLTAGE", "", true, false},
      {"Dimensions", "Dimensions", nullptr, "", true, false},
      {"Height", "Height", "OU_HEIGHT", "mm", true, false},
      {"Width", "Width", "OU_LENGTH", "mm", true, false},
      {"Depth", "Depth", "OU_DEPTH", "mm", true, false},
      {"Weight", "Weight", "OU_WEIGHT", "kg", false, false},
  };
  int top = 30;
  for (const Row& r : rows) {
    const QString base = QLatin1String(r.name) + suffix;
    // The three measurements stand 10 pixels further in, under the "Dimensions" caption.
    const bool sub = r.field && QByteArray(r.unit) == "mm";
    // Built without the column suffix, so both columns share one translation, such as
    // "_Lib_Choose_OU_Height".
    const QByteArray key = QByteArray("_Lib_Choose_OU_") + r.name;
    QLabel* caption = label(QStringLiteral("Label_") + base, TextOr(key.constData(), r.caption), QRect(sub ? 132 : 122, top, sub ? 100 : 112, 19));
    (r.reacts ? reacting_ : silent_) << caption;
    // A caption too long for its line wraps onto a second one: its row grows, the rows below move
    // down, and the row's value and unit stand by its middle.
    int rowHeight = 20, valueTop = top;
    if (caption->fontMetrics().horizontalAdvance(caption->text()) > caption->width()) {
      caption->setWordWrap(true);
      caption->resize(caption->width(), 2 * caption->fontMetrics().height());
      rowHeight = caption->height() + 1;
      // With a font 15 pixels high, the caption becomes 30 high, the row takes 31, and the
      // 19-pixel value moves down by (30 - 19) / 2 = 5.
      valueTop = top + (caption->height() - 19) / 2;
    }
    if (r.field) {
      QString editName = QStringLiteral("AA_DBEdit_") + base;
      // The "Dimensions" row has no field and so makes no edit, which leaves its name free for the
      // height value.
      if (QByteArray(r.name) == "Height") editName = QStringLiteral("AA_DBEdit_Dimensions") + suffix;
      TAA_DBEdit* value = edit(editName, r.field, QRect(234, valueTop, 40, 19));
      value->setAlignment(Qt::AlignRight);
      (r.reacts ? reacting_ : silent_) << value;
      // Stays null for a row without a unit, such as the voltage.
      QLabel* unit = nullptr;
      if (*r.unit) {
        unit = label(QStringLiteral("Label_") + base + QStringLiteral("_Unit"), QLatin1String(r.unit), QRect(276, valueTop, 20, 19));
        // A space after the value: "31,50 kW", not "31,50kW".
        unit->move(value->geometry().right() + 1 + unit->fontMetrics().horizontalAdvance(u' '), valueTop);
        (r.unitReacts ? reacting_ : silent_) << unit;
      }
      // These three controls lose the column suffix. Their names stay distinct because each column
      // has a different maximum row. The row has the unit "kW", so the unit label exists here.
      if (QByteArray(r.name) == (heating ? "Max_Cooling_Capacity" : "Max_Heating_Capacity")) {
        caption->setObjectName(QStringLiteral("Label_") + QLatin1String(r.name));
        value->setObjectName(QStringLiteral("AA_DBEdit_") + QLatin1String(r.name));
        unit->setObjectName(QStringLiteral("Label_") + QLatin1String(r.name) + QStringLiteral("_kw"));
        c.MaxCaption = caption;
        c.MaxValue = value;
        c.MaxUnit = unit;
      }
    }
    top += rowHeight;
  }
  // Captions of two lines (French) lengthen the card: its last row stays inside it.
  c.Grid->SetPanelHeight(std::max(kPanelHeight, top + 8));
  // On the second call the lists also hold the first column's widgets; the ancestor test limits
  // the work to this grid's own.
  for (QWidget* w : reacting_ + silent_)
    if (c.Grid->isAncestorOf(w)) w->installEventFilter(this);
  // A card is chosen by a click: the pointer and a tip say so.
  const QString hint = Manager ? Manager->GetText(QStringLiteral("_Hint_Choose_OU")) : QString();
  for (QWidget* w : QList<QWidget*>{c.Grid} + reacting_)
    if (w == c.Grid || c.Grid->isAncestorOf(w)) {
      w->setCursor(Qt::PointingHandCursor);
      w->setToolTip(hint.isEmpty() ? TextOr("_Hint_Choose_OU", "Click the outdoor unit you want to use.") : hint);
    }
  return c;
}

void TForm_Selection_Choose_OU::FormCreate() {
  TForm_Ancestor_Modal::FormCreate();
  AA_Button_OK->SetEnabled(false);
}

// Runs after the base class, so its answer about the button is the one that stands: filled fields
// alone do not enable OK.
void TForm_Selection_Choose_OU::SetRequiredFieldsMissing(QObject* sender, bool missing) {
  TForm_Ancestor_Modal::SetRequiredFieldsMissing(sender, missing);
  // OK waits for a card.
  AA_Button_OK->SetEnabled(!missing && chosenTable_);
}

// Parameter 0 is the heating table and parameter 1 the cooling table, the order in which
// ShowChooseOutdoorUnitForm packs them.
void TForm_Selection_Choose_OU::PrepareDialog() {
  TForm_Ancestor_Modal::PrepareDialog();
  if (!IsParamEmpty(0)) HeatingTable = tableParam(GetParam(0));
  if (!IsParamEmpty(1)) CoolingTable = tableParam(GetParam(1));
  DataSource_Heating_OU->SetDataSet(HeatingTable);
  DataSource_Cooling_OU->SetDataSet(CoolingTable);
  // A null or closed table counts as 0 rows, so the First() calls below are reached only with an
  // open table.
  auto rows = [](TDataSet* t) { return t && t->Active() ? t->RecordCount() : 0; };
  const int heatingRows = rows(HeatingTable), coolingRows = rows(CoolingTable);

  // One card on each side needs half the grid height: 72 + 222 + 66 = 360. If either side has
  // another count, the height for two cards stays.
  if (heatingRows == 1 && coolingRows == 1) {
    for (TDbHdrCtrlGrid* g : {DbHdrCtrlGrid_OU, DbHdrCtrlGrid_OU_Heat}) g->resize(g->width(), g->PanelHeight());
    // Room under the cards for OK and CANCEL, as under two cards.
    resize(width(), DbHdrCtrlGrid_OU->y() + DbHdrCtrlGrid_OU->height() + kButtonRow);
  }
  if (coolingRows == 0)
    SetTag(DbHdrCtrlGrid_OU, 2);
  else
    CoolingTable->First();
  if (heatingRows == 0) {
    SetTag(DbHdrCtrlGrid_OU_Heat, 2);
    // Narrowed to 317 + 2 * 12 + 1 = 342, which leaves the heating grid, at x 343, outside the
    // dialog.
    resize(DbHdrCtrlGrid_OU->width() + 2 * DbHdrCtrlGrid_OU->x() + 1, height());
  } else {
    // Only heating units: their grid takes the left place and the dialog shrinks around it. The
    // left heading stays in view and gets a neutral title, while the heating heading, at x 352,
    // falls outside the new width.
    if (coolingRows == 0) {
      DbHdrCtrlGrid_OU_Heat->move(DbHdrCtrlGrid_OU->x(), DbHdrCtrlGrid_OU_Heat->y());
      // The grid has to be moved first, because its x enters the width: 12 gives 342, while the
      // old 343 would give 1004.
      resize(DbHdrCtrlGrid_OU_Heat->width() + 2 * DbHdrCtrlGrid_OU_Heat->x() + 1, height());
      const QString title = Manager ? Manager->GetText(QStringLiteral("_Title_Outdoor_Unit_Upper")) : QString();
      Label_COU->setText(title.isEmpty() ? QStringLiteral("OUTDOOR UNIT") : title);
      for (QWidget* w : {static_cast<QWidget*>(Label_Max_Cooling_Capacity),
                         static_cast<QWidget*>(Label_Max_Cooling_Capacity_kw),
                         static_cast<QWidget*>(AA_DBEdit_Max_Cooling_Capacity)}) {
        SetTag(w, 2);
        w->hide();
      }
    }
    HeatingTable->First();
  }
  SetRoundRegionInset(this, 19);
  AA_Button_OK->SetEnabled(chosenTable_ != nullptr);
}

void TForm_Selection_Choose_OU::FormResize() {
  // The base class places the buttons first; they are moved only when less than about 10 pixels
  // would be left between them.
  TForm_Ancestor_Modal::FormResize();
  // One column of cards is too narrow for the buttons' usual places.
  if (AA_Button_OK->geometry().right() + 10 > AA_Button_Cancel->x()) {
    AA_Button_OK->move(15, AA_Button_OK->y());
    AA_Button_Cancel->move(width() - AA_Button_Cancel->width() - 15, AA_Button_Cancel->y());
  }
  // The reference reads as part of its card's title bar.
  for (TAA_DBEdit* e : {AA_DBEdit_OU_Code, AA_DBEdit_OU_Code_Heat}) {
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, kTitleColour);
    pal.setColor(QPalette::Text, Qt::white);
    e->setPalette(pal);
  }
}

// Paints one card. The code is read from the table's current record, so the grid must have made
// the painted card's record current. The early returns leave a card with its title bar and empty
// picture box.
void TForm_Selection_Choose_OU::paintCard(TDbHdrCtrlGrid* grid, QLabel* picture) {
  QPainter* canvas = grid->Canvas();
  if (!canvas) return;
  canvas->fillRect(kTitleBar, kTitleColour);
  const QRect box = picture->geometry();
  canvas->fillRect(box, grid->Color());
  TDataSet* table = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
  // The marked card is framed in its title's colour.
  if (table && table == chosenTable_ && table->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString() == chosenCode_) {
    canvas->save();
    canvas->setPen(QPen(kTitleColour, 3));
    canvas->setBrush(Qt::NoBrush);
    // A 3-pixel pen reaches one pixel to each side of its line. On a panel 317 wide the lines run
    // at 1 and 315 and cover 0 to 2 and 314 to 316, so the whole frame stays inside the card.
    canvas->drawRect(QRect(1, 1, grid->PanelWidth() - 3, grid->PanelHeight() - 3));
    canvas->restore();
  }
  TMemTable* outdoor = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  if (!table || !outdoor || !outdoor->Active()) return;
  const QVariant code = table->FieldByName(QStringLiteral("GR_OU_CODE"))->Value();
  const QVariant data = outdoor->Lookup(QStringLiteral("OU_CODE"), code, QStringLiteral("OU_PICTURE"));
  // A unit without a picture, or not in the catalogue, shows an empty box.
  if (!data.isNull() && !data.toByteArray().isEmpty()) DrawPictureInRect(*canvas, data.toByteArray(), 0, box);
}

// Remembers the choice by unit code, not by position, so later moves of the current record do not
// change it. Nothing is written to the table yet, and a click on an empty column keeps the earlier
// choice.
void TForm_Selection_Choose_OU::mark(TDataSet* table) {
  if (!table || !table->Active() || table->IsEmpty()) return;
  chosenTable_ = table;
  chosenCode_ = table->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  AA_Button_OK->SetEnabled(true);
  // Both grids are repainted, since the frame may have to disappear from the other column.
  for (TDbHdrCtrlGrid* g : {DbHdrCtrlGrid_OU, DbHdrCtrlGrid_OU_Heat}) {
    g->update();
    g->Panel()->update();
  }
}

// Marks the current record, so the grid must already have moved to the clicked card.
void TForm_Selection_Choose_OU::DbHdrCtrlGrid_OUClick(QObject*) { mark(CoolingTable); }

void TForm_Selection_Choose_OU::DbHdrCtrlGrid_OU_HeatClick(QObject*) { mark(HeatingTable); }

// Finds the marked row again, as the current record may have changed since the click. If nothing
// is marked or the code is no longer found, the dialog stays open.
void TForm_Selection_Choose_OU::AA_Button_OKClick(QObject* sender) {
  TDataSet* table = chosenTable_;
  if (!table || !table->Active() || !table->Locate(QStringLiteral("GR_OU_CODE"), chosenCode_)) return;
  // A table already being edited is left in that state; Edit is called only from browsing. The
  // change is not posted here but in done.
  if (table->State() == dsBrowse) table->Edit();
  table->FieldByName(QStringLiteral("IS_SELECTED"))->SetAsInteger(1);
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

// Settles pending edits before closing. On OK the chosen table is posted and an edit in the other
// is cancelled; with any other result both are cancelled. Tables that are not being edited are
// passed over.
void TForm_Selection_Choose_OU::done(int result) {
  TDataSet* chosen = result == QDialog::Accepted ? chosenTable_ : nullptr;
  for (TDataSet* t : {CoolingTable, HeatingTable}) {
    if (!t || (t->State() != dsEdit && t->State() != dsInsert)) continue;
    // Only the confirmed card's mark is kept.
    if (t == chosen) t->Post();
    else t->Cancel();
  }
  // An accept without a marked card is ignored and the dialog stays open.
  if (result == QDialog::Accepted && !chosen) return;
  TForm_Ancestor_Modal::done(result);
}

// Handles the mouse for controls lying on the cards, which would otherwise keep the click from the
// grid. Other events, and other widgets, go on to the base class.
bool TForm_Selection_Choose_OU::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  const bool mouse = press || event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove;
  if (mouse) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && reacting_.contains(widget)) {
      const auto* mouseEvent = static_cast<QMouseEvent*>(event);
      // The press of a double click confirms; its double-click event then does nothing more.
      if (event->type() == QEvent::MouseButtonPress && mouseEvent->button() == Qt::LeftButton) {
        // Screen coordinates, so two presses can be compared even when they land on different
        // controls.
        const QPoint at = mouseEvent->globalPosition().toPoint();
        // Recognises a double click by time and distance. With an interval of 400 ms and a drag
        // distance of 10, a press 150 ms later and 3 right, 2 down counts as the second: 150 < 400
        // and 5 <= 10.
        const bool second = lastPress_.isValid() && lastPress_.elapsed() < QApplication::doubleClickInterval() &&
                            (at - lastPressAt_).manhattanLength() <= QApplication::startDragDistance();
        // Forgetting the time after a pair makes a quick third press count as a new first one.
        if (second) lastPress_.invalidate();
        else lastPress_.start();
        lastPressAt_ = at;
        // The grid made the card under the pointer current before the press came here.
        if (DbHdrCtrlGrid_OU->isAncestorOf(widget)) DbHdrCtrlGrid_OUClick(widget);
        else DbHdrCtrlGrid_OU_HeatClick(widget);
        // Comes after the marking above, so OK acts on the card just pressed.
        if (second) AA_Button_OKClick(widget);
      }
      // Releases, moves and other buttons are swallowed too, though only a left press marks a
      // card.
      return true;
    }
    // The weight row and the millimetre units do not react, nor pass the click to the card.
    if (widget && silent_.contains(widget)) return true;
  }
  return TForm_Ancestor_Modal::eventFilter(watched, event);
}

// Runs the choice for a caller that owns both tables, which must stay alive until it returns.
// After OK the chosen row has IS_SELECTED set to 1; after a cancel the dialog's edit is dropped.
// Without Form_Draw nothing is shown and the tables stay untouched.
void ShowChooseOutdoorUnitForm(TDataSet* heating, TDataSet* cooling) {
  if (!Form_Draw) return;
  TForm_Infos infos(TForm_Params{QVariant::fromValue<QObject*>(heating), QVariant::fromValue<QObject*>(cooling)});
  // A new dialog for every choice.
  Form_Selection_Choose_OU = nullptr;
  Form_Draw->ShowModalForm(Form_Selection_Choose_OU, nullptr, &infos);
  QApplication::processEvents();
}

// Makes the dialog reachable through the page services, so pages can open it without depending on
// this class. It has to run before the first such call.
void RegisterOutdoorUnitChooser() { FramePageServices().ChooseOutdoorUnit = ShowChooseOutdoorUnitForm; }

// moc's code for the classes of uForm_Selection_Choose_OU.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Choose_OU.cpp"
