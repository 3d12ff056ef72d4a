/*
 * Runs the page on which rooms and their indoor units are entered, in one editable grid over the
 * data module's MemT_Selection table, one product line at a time. LoadTechnologyStep puts the
 * page's handlers on the table's fields and loads the lines; Leave gives the handlers back once
 * validation has passed and no move between product lines is under way. A cell edit runs from the
 * grid through a field's OnChange to a page method, which may ask before groupings are reset,
 * writes the dependent fields, or restores the value ColEnter kept. Guard flags shared with the
 * data module stop such writes from starting the handlers again. Larger edits (unit count,
 * deletion, combinations, range migration) change the database and the memory table together, then
 * refresh the grid, the totals and the NEXT button. A small tip window that closes itself
 * accompanies each switch of product line.
 */
#include "selection_ui/uForm_Selection.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>

#include <cmath>
#include <limits>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/AA_Fonctions.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "app/ui/uAbort.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uWaitCursor.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_KELDA.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "selection_ui/uForm_selection_Load_Calculation.h"
#include "selection_ui/uSelectionPageServices.h"
#include "selection_ui/uSelectionPages.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Selection::Class = PageClassOf<TForm_Selection>("TForm_Selection", 2, 7, 1, true, "Title_Selection");
// Both globals are QPointers and turn null when their widget is destroyed, so a test for null is
// enough before use.
QPointer<TForm_Selection> Form_Selection;
QPointer<TForm_TC_Info> Form_TC_Info;

namespace {

const QColor kBackground(237, 238, 240);
const QColor kAlternate(211, 212, 213);
const QColor kRoomTitle(210, 145, 122);
const QColor kTitle(189, 39, 46);

// The loads are held in kilowatts and shown in watts. These names drive the text conversion, the
// read-only state and the clearing of loads for heat exchangers, so a new load column has to be
// added here to take part in them.
const char* const kLoadFields[] = {"IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD"};
const char* const kRoomFields[] = {"RO_SHORT_NAME", "RO_FLOOR", "RO_NUMBER_OF_IU"};

void setLastUsedStep(int step, bool force) {
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(step, force);
}

// One grid column as the constructor creates it. A dropDownRows or dropDownWidth of 0 keeps the
// column's own default. The width is a starting value: ConfigureColumns sets another one for many
// columns, depending on product line and mode.
struct ColumnDef {
  const char* field;
  const char* caption;
  int width;
  int dropDownRows;
  int dropDownWidth;
};
// The order here is the order in the grid. The RO_ prefix matters: it gives a column the room
// title colour and keeps it out of the alternating row colours. The two IU RANGE columns stand for
// the same choice, and ConfigureColumns shows one of them at most.
const ColumnDef kColumns[] = {
    {"RO_SHORT_NAME", "ROOM", 105, 0, 0},
    {"RO_FLOOR", "FLOOR", 41, 0, 0},
    {"RO_NUMBER_OF_IU", "No of IU", 43, 0, 0},
    {"lkup_Orientation", "ORIENTATION", 65, 8, 0},
    {"IS_TOTAL_COOLING_LOAD", "TOTAL COOLING LOAD (W)", 70, 0, 0},
    {"IS_SENSIBLE_COOLING_LOAD", "SENSIBLE COOLING LOAD (W)", 70, 0, 0},
    {"IS_HEAT_LOAD", "HEATING LOAD (W)", 70, 0, 0},
    {"lkup_Picture", "IU TYPE", 65, 14, 0},
    {"lkup_Range_Load", "IU RANGE", 220, 5, 300},
    {"lkup_Range_Reference", "IU RANGE", 100, 5, 200},
    {"lkup_IU_Reference", "IU REFERENCE", 130, 8, 0},
    {"iu_nominal_cooling_capacity", "NOMINAL COOLING CAPACITY (KW)", 50, 0, 0},
    {"iu_nominal_heating_capacity", "NOMINAL HEATING CAPACITY (KW)", 50, 0, 0},
    {"IS_CHBOX_GROUP", "CH BOX GROUP", 37, 0, 0},
    {"lkup_CHBox", "CH BOX", 60, 5, 0},
    {"lkup_ou_code", "OUTDOOR UNIT", 40, 0, 0},
    {"lkup_GroupName", "GROUPING", 54, 0, 0},
};

// Returns null when the grid has no column for the field. The first match wins, so a field should
// have a single column.
TColumn* columnOf(TAA_DBGrid* grid, const QString& field) {
  for (const auto& c : grid->Columns())
    if (c->FieldName() == field) return c.get();
  return nullptr;
}

// Shows or hides a column, with a width and a read-only state when given.
void setColumn(TAA_DBGrid* grid, const char* field, bool visible, int width, int readOnly, const QString& caption = {}) {
  TColumn* c = columnOf(grid, QString::fromLatin1(field));
  if (!c) return;
  c->SetVisible(visible);
  // A width of 0 keeps the present width. For readOnly, 1 locks the column, 0 opens it and -1
  // leaves its state as it is; an empty caption keeps the title.
  if (width > 0) c->SetWidth(width);
  if (readOnly >= 0) c->SetReadOnly(readOnly == 1);
  if (!caption.isEmpty()) c->Title().SetCaption(caption);
}

TField* fld(TDataSet* ds, const char* name) { return ds->FieldByName(QString::fromLatin1(name)); }

bool isChBoxColumn(const TColumn* c) {
  return c->FieldName() == QLatin1String("lkup_CHBox") || c->FieldName() == QLatin1String("IS_CHBOX_GROUP");
}

// Runs one statement in the shared user transaction, starting it when none is open. With commit
// left false the change stays pending until a later commit, which lets several statements succeed
// or fail together. With commit true, CommitRetaining stores everything pending in that
// transaction, not this statement alone.
QList<QVariantList> userRows(const QString& sql, const QVariantMap& params, bool commit = false) {
  TIBTransaction* tr = DataModule_Main->IBTransaction_User;
  if (!tr->InTransaction()) tr->StartTransaction();
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(tr);
  q.SetSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.ParamByName(it.key()).SetValue(it.value());
  q.ExecQuery();
  QList<QVariantList> rows;
  // Rows are fetched only for a text that begins with SELECT in capitals and without a leading
  // blank; any other statement returns an empty list.
  if (sql.startsWith(QLatin1String("SELECT"))) {
    for (; !q.Eof(); q.Next()) {
      QVariantList row;
      for (int i = 0; i < q.FieldCount(); ++i) row << q.Fields(i).Value();
      rows << row;
    }
  }
  q.Close();
  if (commit) tr->CommitRetaining();
  return rows;
}

// The stand-alone specification edition has no project to go back to.
bool standAlone() { return CCTP_Autonome && CCTP_Autonome->Active; }

// Holds a flag for a scope.
struct Hold {
  bool& flag;
  // The earlier value is put back rather than false, so holds can nest: an inner hold on a flag
  // that is already set leaves it set for the outer one.
  bool was;
  explicit Hold(bool& f) : flag(f), was(f) { flag = true; }
  ~Hold() { flag = was; }
};

// The name of a unit type for its picture: the type's own hint text, else its name in the
// catalogue, else its code.
QString UnitTypeHint(const QString& type) {
  // The text key is built from the type code: type VOR is looked up as _Hint_IU_VOR.
  const QString key = QStringLiteral("_Hint_IU_") + type;
  QString hint = SelText(key.toLatin1().constData(), "");
  if (hint.isEmpty() && DataModule_Reference && DataModule_Reference->kbmMemTable_IU_Type->Active())
    hint = DataModule_Reference->kbmMemTable_IU_Type->Lookup(QStringLiteral("IT_CODE"), type, QStringLiteral("IT_SHORT_NAME"))
               .toString();
  return hint.isEmpty() ? type : hint;
}

}  // namespace

// The order in which product lines are visited by NEXT and PREVIOUS, searched for the first chosen
// one and validated. Each entry is one bit of the selection's set of chosen lines. The order is
// not numeric: with 2 and 4 both chosen, 4 comes before 2. The list is static, so the returned
// reference stays valid.
const std::vector<int>& ProductLineLoop() {
  static const std::vector<int> loop = {1, 4, 128, 16, 32, 64, 256, 512, 8, 2, 1024};
  return loop;
}

// On these lines the unit type and the unit count are edited in the grid, while ConfigureColumns
// locks them on the others. The change handlers for count, type, code and range return at once for
// any other bit.
bool IsVrfLine(int bit) { return bit == 1 || bit == 128 || bit == 1024; }

// Kilowatts to whole watts: 2.5 becomes 2500. A null load gives an empty text rather than 0, so an
// unset load stays visibly unset.
QString LoadToText(const QVariant& kilowatts) {
  if (!kilowatts.isValid() || kilowatts.isNull()) return QString();
  return QString::number(RoundHalfEven(kilowatts.toDouble() * 1000), 'f', 0);
}

// Watts to kilowatts, with any fraction of a watt cut off first: 2500 becomes 2.5. Text without a
// number gives null, and so does zero, which makes typing 0 the same as emptying the cell.
QVariant LoadFromText(const QString& watts) {
  const QVariant value = TypedNumber(watts);
  if (value.isNull()) return QVariant();
  const double whole = std::trunc(value.toDouble());
  if (whole == 0) return QVariant();
  return whole / 1000.0;
}

// The entry check in front of LoadFromText. Half a watt would be cut to 0 there and silently empty
// the cell, so a value that is not 0 but lies under 1 W is refused with the allowed range, whose
// lower end of 0.001 kW is that one watt. A plain 0 and an empty text pass and give null. Without
// a field the range check is skipped.
QVariant CheckedLoadFromText(TField* field, const QString& watts) {
  const QString t = watts.trimmed();
  if (t.isEmpty()) return QVariant();
  // Read with the user's separators; a power of ten too large or too small for a number is
  // refused by the field with its range, any other text that is no number as the separators say.
  static const QRegularExpression power(QStringLiteral(R"(^[+-]?[\d.,\s]*\d[\d.,\s]*[eE][+-]?\d+$)"));
  double value = 0;
  if (!ParseTypedNumber(t, &value)) {
    if (field && power.match(t).hasMatch()) (void)field->Convert(QVariant(t));
    value = TypedNumber(t).toDouble();
  }
  // Less than a watt is not a load: the text is refused rather than emptied.
  if (value != 0 && std::fabs(value) < 1 && field)
    field->RaiseOutOfRange(t, 0.001, field->HasBounds() ? field->MaxValue() : 1e308);
  return LoadFromText(t);
}

// Finds the unit of a new range that resembles the old one. For a code split into model AB, size
// 12 and suffix QXH, the prefixes tried are AB-12QXH, then AB-12QX, then AB-12, and the first one
// for which offered returns a code wins. An empty result means no counterpart, and the caller then
// leaves the line without a unit.
QString ClosestUnitCode(const QString& code, const std::function<QString(const QString& prefix)>& offered) {
  QString model, size, suffix;
  SplitModelCode(code, model, size, suffix);
  if (model.isEmpty()) return QString();
  if (model == QLatin1String("VOR")) {
    // The VOR sizes are written without their point: the size runs from the fifth character.
    const int end = suffix.isEmpty() ? code.size() : code.size() - suffix.size();
    // With a code of nine characters and a suffix of two, end is 7 and the size is the three
    // characters from position 4 to 6.
    size = code.mid(4, end - 4);
  }
  const QString base = model + u'-' + size;
  QStringList candidates;
  const int h = suffix.indexOf(u'H');
  if (h >= 0) candidates << base + suffix.left(h + 1);
  const int x = suffix.indexOf(u'X');
  if (x >= 0) candidates << base + suffix.left(x + 1);
  candidates << base;
  for (const QString& c : candidates) {
    const QString found = offered(c);
    if (!found.isEmpty()) return found;
  }
  return QString();
}

// The load of one unit out of a room's load: 10 kW over 3 units gives 3.333 each, so the lines may
// add up to slightly less or more than the room. With a factor of 0.8 each gets 2.667. No units
// gives 0 instead of a division by zero.
double RoomLoadShare(double roomKw, int units, double factor) {
  if (units <= 0) return 0;
  // Rounded to three decimals through their text, as the load is entered.
  return FormatFloatDot(QStringLiteral("#0.000"), factor * roomKw / units).toDouble();
}

// ---------------------------------------------------------------------------------------------

TForm_Selection::TForm_Selection(QWidget* parent) : TForm_Main(parent) {
  // A language applied again (every form made applies it) keeps the caption of the page's state.
  FormTexts().AddConstant(QStringLiteral("_Caption_Selection"), QStringLiteral("SELECTION"), [this](const QString& text) {
    // DisplayCaption is empty until stateCaption has run once, so before the first load the plain
    // title is shown. Later a change of language rebuilds the title with its mode. The plain title
    // is kept apart in baseCaption_ for that purpose.
    OriginalCaption = baseCaption_ = text;
    SetCaption(DisplayCaption.isEmpty() ? text : stateCaption());
  });
  Image_Logo = new QLabel(this);
  Image_Logo->setObjectName("Image_Logo");
  Image_Logo->setGeometry(340, 96, 110, 44);
  Label_TCS = NewLabel(this, "Label_TCS", QRect(215, 108, 120, 20));
  FormTexts().Constant(Label_TCS, QStringLiteral("_Lib_Current_Technology"), QStringLiteral("Current technology"));

  AA_DBGrid_IU_Selection = new TAA_DBGrid(this);
  TAA_DBGrid* g = AA_DBGrid_IU_Selection;
  g->setObjectName("AA_DBGrid_IU_Selection");
  g->setGeometry(215, 150, 765, 420);
  g->SetOptions(dgEditing | dgAlwaysShowEditor | dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                dgConfirmDelete | dgCancelOnExit);
  g->SetScrollBars(TScrollStyle::ssHorizontal);
  g->SetDefaultRowHeight(30);
  g->SetAA_TitleHeight(65);
  g->SetGridLineWidth(2);
  QPalette pal = g->palette();
  pal.setColor(QPalette::Base, kBackground);
  pal.setColor(QPalette::Window, kBackground);
  g->setPalette(pal);
  g->SetAA_Options(AA_EntreeEgalTab | AA_PointEgalVirgule | AA_SupprEffaceChampLookup | AA_AutoDropDown | AA_MouseWheel);
  for (const ColumnDef& d : kColumns) {
    TColumn* c = g->Columns().Add();
    c->SetFieldName(QString::fromLatin1(d.field));
    // The callback can run again whenever a language is applied, so it holds the grid by QPointer
    // and finds the column by field name each time. A grid or column that has gone is skipped.
    FormTexts().AddConstant(QStringLiteral("_Title_") + QLatin1String(d.field), QString::fromUtf8(d.caption),
                            [grid = QPointer<TAA_DBGrid>(g), field = QString::fromLatin1(d.field)](const QString& text) {
                              TColumn* column = grid ? columnOf(grid, field) : nullptr;
                              if (!column) return;
                              // The capacities' titles are the current line's (maximum or nominal).
                              const QString line = DataModule_Selection ? CapacityTitle(field, DataModule_Selection->CurrentTechnology) : QString();
                              column->Title().SetCaption(line.isEmpty() ? text : line);
                            });
    c->SetWidth(d.width);
    c->SetAlignment(taCenter);
    c->Title().SetAlignment(taCenter);
    if (d.dropDownRows) c->DropDownRows = d.dropDownRows;
    if (d.dropDownWidth) c->AA_DropDownWidth = d.dropDownWidth;
    const bool room = QByteArray(d.field).startsWith("RO_");
    c->Title().SetColor(room ? kRoomTitle : kTitle);
    c->Title().SetFontColor(Qt::white);
    if (QByteArray(d.field) == "RO_SHORT_NAME") {
      QFont f = g->font();
      f.setBold(true);
      c->SetFont(f);
    }
    if (QByteArray(d.field) == "IS_CHBOX_GROUP")
      c->AA_Hint = SelText("_Hint_CH_Box_Group",
                           "Put a number in case of Tessaly 3 pipes if IU is connected to a CH Box.\n"
                           "If the number is used once, it means the IU will be connected to its own CH Box.\n"
                           "If the number is repeated, it means the corresponding IU will be connected to the "
                           "same CH Box.");
  }
  // Key-field rules: the room title band, alternating rooms, the room cells of a room's other
  // lines, and the change-over-box cells of lines that take no box.
  TAA_DBGridKeyFields& rules = g->AA_KeyFields();
  {
    TAA_DBGridKeyField& r = rules.Add();
    r.Fields.clear();
    r.GroupTitle = true;
    r.Color = kRoomTitle;
    r.FontColor = Qt::white;
    for (const char* f : kRoomFields) r.AddEntry(QString::fromLatin1(f));
    // The band's caption is its rule's name.
    FormTexts().AddConstant(QStringLiteral("_Title_Room_Group"), QStringLiteral("ROOM"),
                            [grid = QPointer<TAA_DBGrid>(g), band = rules.Count() - 1](const QString& text) {
                              // The band's rule is found by the position it had when the callback
                              // was registered. Rules inserted or removed ahead of it would make
                              // the caption land on another rule.
                              if (!grid || band >= grid->AA_KeyFields().Count()) return;
                              grid->AA_KeyFields()[band].FieldName = text;
                              grid->viewport()->update();
                            });
  }
  // Room_Alternate holds 0 or 1 for each line, and one rule per value paints the line. The room
  // columns are left out because they keep the room title colour on every line.
  for (int alternate = 0; alternate < 2; ++alternate) {
    TAA_DBGridKeyField& r = rules.Add();
    r.Fields.clear();
    r.FieldName = QStringLiteral("Room_Alternate");
    r.KeyValue = QString::number(alternate);
    for (const ColumnDef& d : kColumns) {
      if (QByteArray(d.field).startsWith("RO_")) continue;
      TAA_Field& e = r.AddEntry(QString::fromLatin1(d.field));
      e.OwnsColor = true;
      e.Color = alternate ? kAlternate : kBackground;
      e.FontColor = Qt::black;
    }
  }
  {
    // Each line of a room carries the room's name, floor and count, but these are shown and
    // editable on the room's first line alone. The rule blanks and locks them on the others, so a
    // room value has a single place of entry.
    TAA_DBGridKeyField& r = rules.Add();
    r.Fields.clear();
    r.FieldName = QStringLiteral("Not_First_Room");
    r.KeyValue = QStringLiteral("True");
    for (const char* f : kRoomFields) {
      TAA_Field& e = r.AddEntry(QString::fromLatin1(f));
      e.OwnsColor = true;
      e.Color = kRoomTitle;
      e.ShowValue = false;
      e.ReadOnly = true;
    }
  }
  // Two separate rules, so that either condition is enough to blank and lock both box cells: a
  // range that takes no box, or a unit that is a heat exchanger.
  for (auto [field, value] : {std::pair{"FI_IS_CHBOX_TC", "False"}, {"FI_IS_HEAT_EXCHANGER", "True"}}) {
    TAA_DBGridKeyField& r = rules.Add();
    r.Fields.clear();
    r.FieldName = QString::fromLatin1(field);
    r.KeyValue = QString::fromLatin1(value);
    for (const char* f : {"IS_CHBOX_GROUP", "lkup_CHBox"}) {
      TAA_Field& e = r.AddEntry(QString::fromLatin1(f));
      e.ShowValue = false;
      e.ReadOnly = true;
      e.Color = QColor(0, 0, 0);  // background left alone
    }
  }
  g->OnColEnter = [this](TColumn* c) { ColEnter(c); };
  g->OnDropDown = [this](TColumn* column) { DropDown(column); };
  // The counterpart of DropDown: it removes the filters set for the open list and clears ListOpen.
  // Were ListOpen to stay set, IsBusy would remain true and the grid would swallow every key.
  g->OnCloseUp = [this](TColumn*) {
    dm()->ClearLookupFilters();
    ListOpen = false;
  };
  g->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); };
  g->OnKeyPress = [this](QObject*, QChar& key) {
    // A null character drops the typed key while a list, a dialog or a change handler is at work
    // on the line.
    if (IsBusy()) key = QChar();
  };
  g->OnShowHintAA = [this](TColumn* column, TGridCoord, QString& hint) {
    if (!column) return;
    const QString f = column->FieldName();
    if (f == QLatin1String("lkup_Picture")) {
      const QString type = fld(dm()->MemT_Selection, "IS_IU_TYPE")->AsString();
      if (!type.isEmpty()) hint = UnitTypeHint(type);
    }
    if ((f == QLatin1String("lkup_Range_Load") || f == QLatin1String("lkup_Range_Reference")) &&
        fld(dm()->MemT_Selection, "IS_IU_TYPE")->AsString() == QLatin1String("VOR"))
      hint = SelText("_MsgInfo_TRELLIS_VOR", "Choose the TRELLIS range for a VOR unit connected to its own outdoor unit.");
  };
  g->OnShowListHintAA = [this](TColumn* column, TGridCoord, const QString& value, QString& hint) {
    if (!column) return;
    if (column->FieldName() == QLatin1String("lkup_Picture") && !value.isEmpty()) {
      hint = UnitTypeHint(value);
    } else if (column->FieldName().startsWith(QLatin1String("lkup_Range")) &&
               fld(dm()->MemT_Selection, "IS_IU_TYPE")->AsString() == QLatin1String("VOR")) {
      static const QMap<QString, const char*> ranges = {
          {"VRF2PKVL", "_Hint_VOR_TC_KVL"}, {"VRF3PKDM", "_Hint_VOR_TC_KDM"}, {"TRELLIS", "_Hint_VOR_TC_Trellis"}};
      // The list names its rows by their shown text: the row's range code is looked up by it.
      TField* field = column->GetField();
      TDataSet* list = field ? field->LookupDataSet() : nullptr;
      const QString code =
          list && list->Active() && !value.isEmpty()
              ? list->Lookup(field->LookupResultField(), value, QStringLiteral("TC_CODE")).toString()
              : QString();
      if (ranges.contains(code)) hint = SelText(ranges[code], ranges[code]);
    }
  };
  g->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(g, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The items depend on the current product line and on the grid's current record, so they are
    // set up anew just before the menu opens.
    PopupMenu_GridPopup();
    PopupMenu_Grid->exec(AA_DBGrid_IU_Selection->mapToGlobal(pos));
  });

  PopupMenu_Grid = new QMenu(this);
  PopupMenu_Grid->setObjectName("PopupMenu_Grid");
  pm_Add_Room = PopupMenu_Grid->addAction(QString());
  FormTexts().Constant(pm_Add_Room, QStringLiteral("_Mnu_Add_Room"), QStringLiteral("Add a new room"));
  pm_Add_Room->setObjectName("pm_Add_Room");
  pm_Add_Room->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  pm_Combination_Selection = PopupMenu_Grid->addAction(QString());
  FormTexts().Constant(pm_Combination_Selection, QStringLiteral("_Mnu_Combination_Selection"), QStringLiteral("Combination selection"));
  pm_Combination_Selection->setObjectName("pm_Combination_Selection");
  pm_Separator1 = PopupMenu_Grid->addSeparator();
  pm_Load_Calculation = PopupMenu_Grid->addAction(QString());
  FormTexts().Constant(pm_Load_Calculation, QStringLiteral("_Mnu_Load_Calculation"), QStringLiteral("Room simple load calculation"));
  pm_Load_Calculation->setObjectName("pm_Load_Calculation");
  pm_Separator2 = PopupMenu_Grid->addSeparator();
  pm_Delete_Line = PopupMenu_Grid->addAction(QString());
  pm_Delete_Line->setObjectName("pm_Delete_Line");
  pm_Delete_Line->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(pm_Add_Room, &QAction::triggered, this, [this] {
    sys::RunInBoundary([this] {
      // Column 0 is selected afterwards, so that typing starts in the new room's first cell.
      AddRoom(dm()->CurrentTechnology);
      AA_DBGrid_IU_Selection->SetSelectedIndex(0);
    });
  });
  connect(pm_Combination_Selection, &QAction::triggered, this,
          [this] { sys::RunInBoundary([this] { OpenCombinationsDialog(false); }); });
  connect(pm_Load_Calculation, &QAction::triggered, this, [this] { sys::RunInBoundary([this] { LoadCalculationClick(); }); });
  connect(pm_Delete_Line, &QAction::triggered, this, [this] { sys::RunInBoundary([this] { DeleteLine(); }); });
  // The shortcuts work while the grid has the focus.
  for (QAction* a : {pm_Add_Room, pm_Delete_Line}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    g->addAction(a);
  }

  Panel_Sum = new QFrame(this);
  Panel_Sum->setObjectName("Panel_Sum");
  Panel_Sum->setGeometry(215, 572, 420, 26);
  QLabel* countTitle = NewLabel(Panel_Sum, "Label_Number_Of_IU_Title", QRect(4, 4, 70, 18));
  FormTexts().Constant(countTitle, QStringLiteral("_Lib_No_Of_IU"), QStringLiteral("No of IU :"));
  Label_Total_Number_Of_IU = NewLabel(Panel_Sum, "Label_Total_Number_Of_IU", QStringLiteral("0"), QRect(76, 4, 40, 18));
  Panel_Total_HP = new QFrame(Panel_Sum);
  Panel_Total_HP->setObjectName("Panel_Total_HP");
  Panel_Total_HP->setGeometry(130, 0, 280, 26);
  QLabel* powerTitle = NewLabel(Panel_Total_HP, "Label_Total_IU_Power_Title", QRect(4, 4, 110, 18));
  FormTexts().Constant(powerTitle, QStringLiteral("_Lib_Total_IU_Power"), QStringLiteral("Total IU Power :"));
  Label_Total_IU_Power = NewLabel(Panel_Total_HP, "Label_Total_IU_Power", QRect(116, 4, 60, 18));
  Label_PowerUnit = NewLabel(Panel_Total_HP, "Label_PowerUnit", QStringLiteral("HP"), QRect(180, 4, 40, 18));

  Timer_SetFocus.setInterval(100);
  Timer_SetFocus.setSingleShot(true);
  // Started at the end of LoadTechnologyStep. The delay of 100 ms lets the page switch finish
  // before the grid takes the focus; an invisible grid is left without it.
  connect(&Timer_SetFocus, &QTimer::timeout, this, [this] {
    sys::RunInBoundary([this] {
      Timer_SetFocus.stop();
      AA_DBGrid_IU_Selection->SetSelectedIndex(0);
      if (AA_DBGrid_IU_Selection->isVisible()) AA_DBGrid_IU_Selection->setFocus();
      const int bit = dm()->CurrentTechnology;
      // A packaged line without records has nothing to edit in the grid, so the combination dialog
      // is offered at once. EmptyLine was filled when the page was loaded.
      if (IsPackagedBit(bit) && EmptyLine.value(bit)) OpenCombinationsDialog(false);
    });
  });
  // A single shot of 1 ms moves ApplyUnitCodeChange out of the field's own change handler into the
  // event loop. The handler has returned by the time the question about groupings is asked and the
  // line is possibly posted or reloaded.
  Timer_Event_Change_IS_IU_CODE.setInterval(1);
  Timer_Event_Change_IS_IU_CODE.setSingleShot(true);
  DeferRecalculation(&Timer_Event_Change_IS_IU_CODE);
  connect(&Timer_Event_Change_IS_IU_CODE, &QTimer::timeout, this, [this] {
    sys::RunInBoundary([this] {
      Timer_Event_Change_IS_IU_CODE.stop();
      ApplyUnitCodeChange();
    });
  });
}

TForm_Selection::~TForm_Selection() {
  CloseTechnologyTip();
  // The base class deletes the grid after this part of the page is gone, and the grid closes its
  // editor as its data source goes: its handlers into the page must not run from there. The grid
  // is looked up among the live controls (the host may have freed it already).
  TAA_DBGrid* g = nullptr;
  // The stored pointer is compared, not dereferenced, until it has been found among the grids that
  // still exist.
  for (QWidget* control : FormControls()) {
    QList<TAA_DBGrid*> grids = control->findChildren<TAA_DBGrid*>();
    if (auto* own = qobject_cast<TAA_DBGrid*>(control)) grids << own;
    if (grids.contains(AA_DBGrid_IU_Selection)) g = AA_DBGrid_IU_Selection;
  }
  if (g) {
    g->OnColEnter = nullptr;
    g->OnDropDown = nullptr;
    g->OnCloseUp = nullptr;
    g->OnKeyDown = nullptr;
    g->OnKeyPress = nullptr;
    g->OnShowHintAA = nullptr;
    g->OnShowListHintAA = nullptr;
  }
}

TDataModule_Selection* TForm_Selection::dm() const { return DataModule_Selection; }

void TForm_Selection::FormCreate() {
  TForm_Main::FormCreate();
  // Skin style 5 of the step pages.
  SkinStyle = 6;
  SkinVariant = 5;
  SetGridTitleFont(AA_DBGrid_IU_Selection, QStringLiteral("Arial Narrow"));
  // The room and line titles keep their own colours.
  for (const auto& c : AA_DBGrid_IU_Selection->Columns()) c->Title().SetFontColor(Qt::white);
  if (dm()) {
    TIndexDefs& indexes = dm()->MemT_Selection->IndexDefs();
    // The table belongs to the data module and can outlive a page, so each index is added only
    // when its name is missing. Index 1 keeps the lines of a room together with the room's first
    // line on top, since false sorts before true; removing a room's last line relies on that
    // order.
    if (indexes.IndexOf(QStringLiteral("MemT_Selection_Index_0")) < 0)
      indexes.Add(QStringLiteral("MemT_Selection_Index_0"), QStringLiteral("IS_ID"));
    if (indexes.IndexOf(QStringLiteral("MemT_Selection_Index_1")) < 0)
      indexes.Add(QStringLiteral("MemT_Selection_Index_1"), QStringLiteral("RO_ID;Not_First_Room;IS_ID"));
  }
  SectionButtonsEnabled = !standAlone();
  // The text is kept in CombinationCaption because the popup replaces the item's text with another
  // one on some lines and needs the original to put back.
  FormTexts().AddConstant(QStringLiteral("_Mnu_Combination_Selection"), QStringLiteral("Combination selection"),
                          [this](const QString& text) { CombinationCaption = text; });
  FormTexts().AddConstant(QStringLiteral("_Mnu_Delete"), QStringLiteral("Delete"), [this](const QString& text) {
    DeleteCaption = text;
    if (pm_Delete_Line) pm_Delete_Line->setText(text);
  });
}

QString TForm_Selection::stateCaption() {
  // The page's own title: OriginalCaption may already hold the caption of the state.
  const QString base = baseCaption_.isEmpty() ? OriginalCaption : baseCaption_;
  if (ChosenBits & ~1)
    DisplayCaption = base;
  else
    DisplayCaption = base + QStringLiteral(" : ") +
                     (Mode == 1 ? SelText("Title_Selection_By_Load", "BY LOAD")
                                : SelText("Title_Selection_By_Reference", "BY REFERENCE"));
  return DisplayCaption;
}

// Coming from an earlier page closes the memory table, so that the lines are read again.
// EnterBackward passes false and keeps lines that are already loaded.
void TForm_Selection::EnterForward() {
  TForm_Main::EnterForward();
  LoadTechnologyStep(true);
}

void TForm_Selection::EnterBackward() {
  TForm_Main::EnterBackward();
  LoadTechnologyStep(false);
}

bool TForm_Selection::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  TMemTable* m = dm()->MemT_Selection;
  // A line still in edit state is posted, otherwise its last cell would be missing from what is
  // saved.
  if (m->Active() && IsEditMode(m->State())) m->Post();
  return true;
}

int TForm_Selection::NeighbourLine(int bit, int direction) const {
  const std::vector<int>& loop = ProductLineLoop();
  int at = -1;
  for (int i = 0; i < int(loop.size()); ++i)
    if (loop[i] == bit) at = i;
  if (at < 0) return 0;
  for (int i = at + direction; i >= 0 && i < int(loop.size()); i += direction)
    if (Chosen(loop[i])) return loop[i];
  return 0;
}

// Prepares the page on entry from either side, and the order counts. Mode and chosen lines come
// first because the caption, the load and the columns depend on them. The handlers are in place
// before lines are loaded and rooms added. The grid gets its data source near the end, after the
// passes over the product lines have moved the filter around.
void TForm_Selection::LoadTechnologyStep(bool reload) {
  TDataModule_Selection* d = dm();
  TIBQuery* sel = d->IBQ_Selection;
  if (!sel->Active()) {
    sel->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(SelectionServices().CurrentRevisionId());
    sel->Open();
  }
  // 1. The mode and the chosen lines.
  d->CurrentStep = 7;
  Mode = fld(sel, "SE_MODE")->AsInteger();
  ChosenBits = fld(sel, "SE_SELECTION_TCS")->AsInteger();
  // 2. The line shown last, when still chosen; else the first chosen one.
  if (LoadedTechnology && (LoadedTechnology & ChosenBits) == LoadedTechnology)
    d->CurrentTechnology = LoadedTechnology;
  else
    d->CurrentTechnology = 0;
  if (d->CurrentTechnology == 0)
    for (int bit : ProductLineLoop())
      if (Chosen(bit)) {
        d->CurrentTechnology = bit;
        break;
      }
  // 3.
  TMemTable* m = d->MemT_Selection;
  // Closing the table here is what makes step 6 load it again; a table that stays open and filled
  // is used as it is.
  if (reload) m->Close();
  PreviousEnabled = !standAlone();
  setLastUsedStep(7, false);
  d->ClearLineFilter();
  d->UpdateProjectCaption(TCaptionPage::Other);
  // 4. The caption.
  SetCaption(stateCaption());
  // 5.
  takeOverEvents();
  // 6.
  if (m->Active()) m->SetIndexName(QStringLiteral("MemT_Selection_Index_1"));
  if (!m->Active() || m->IsEmpty()) d->LoadSelection(Mode ? Mode : 2);
  // Set a second time because a table that LoadSelection has just opened was still closed at the
  // first assignment. A stored mode of 0 is loaded as mode 2.
  if (m->Active()) m->SetIndexName(QStringLiteral("MemT_Selection_Index_1"));
  d->ClearLookupFilters();
  // 7. Empty product lines.
  const int current = d->CurrentTechnology;
  // Switching first filters the table to that product line, so IsEmpty speaks of this line alone
  // and not of the whole selection.
  const auto ensureRoom = [this](int bit) {
    SwitchTechnology(bit);
    if (dm()->MemT_Selection->IsEmpty()) AddRoom(bit);
  };
  if (Chosen(1)) ensureRoom(1);
  if (Chosen(1024) && !Chosen(1) && !Chosen(128)) ensureRoom(1024);
  if (Chosen(128) && !Chosen(1)) ensureRoom(128);
  // Records which packaged lines are empty, for the dialog that Timer_SetFocus opens. Finding out
  // means switching to each of them, which is why the line meant to be shown is put back further
  // down.
  EmptyLine.clear();
  for (int bit : ProductLineLoop()) {
    if (!IsPackagedBit(bit) || !Chosen(bit)) continue;
    SwitchTechnology(bit);
    EmptyLine[bit] = dm()->MemT_Selection->IsEmpty();
  }
  // 8.
  if (m->Active()) m->First();
  d->AttachBeforeInsert();
  if (current) SwitchTechnology(current);
  ConfigureColumns(AA_DBGrid_IU_Selection, Mode);
  AA_DBGrid_IU_Selection->SetDataSource(d->DS_MemT_Selection);
  Timer_SetFocus.start();
  // The groupings step starts again from its first product line.
  if (Form_Selection_Groups) Form_Selection_Groups->CurrentBit = 0;
  // Entered during a page switch the page is not current yet, so the switches above left the
  // buttons alone: NEXT follows the line shown now.
  UpdateNavigation();
}

// Replaces the field handlers of the shared table with the page's own. For type, code and range
// the data module's handler runs first, then the page's. Each assignment here needs its
// counterpart in giveBackEvents, or a field would go on calling into a page that has been left.
void TForm_Selection::takeOverEvents() {
  TMemTable* m = dm()->MemT_Selection;
  fld(m, "RO_NUMBER_OF_IU")->OnChange = [this](TField* f) { ChangeUnitCount(f); };
  fld(m, "RO_SHORT_NAME")->OnChange = [this](TField* f) { RoomNameChange(f); };
  // Checks the name before it reaches the field: EAbort is thrown ahead of SetAsString, so a
  // refused name leaves the old value in place. The query leaves out the room itself, so that
  // entering its own name again is no duplicate. While the module loads lines the checks are
  // skipped.
  fld(m, "RO_SHORT_NAME")->OnSetText = [this](TField* f, const QString& text) {
    TDataModule_Selection* d = dm();
    if (!d->Loading) {
      const QString name = text.trimmed();
      if (name.isEmpty()) {
        ShowMessageDialog(SelText("_MsgErr1001", "You must enter the name of the room to continue."), mtError, mbOK, -1, 1,
                          mrYes, 0);
        throw EAbort();
      }
      const int se = fld(d->IBQ_Selection, "SE_ID")->AsInteger();
      const int room = fld(d->MemT_Selection, "RO_ID")->AsInteger();
      if (!userRows(QStringLiteral("SELECT FIRST 1 RO_ID FROM ROOM WHERE SE_ID = :SE_ID AND RO_SHORT_NAME = :NAME "
                                   "AND RO_ID <> :RO_ID"),
                    {{QStringLiteral("SE_ID"), se}, {QStringLiteral("NAME"), name}, {QStringLiteral("RO_ID"), room}})
               .isEmpty()) {
        ShowMessageDialog(SelText("_MsgErr1001_", "This room name is already used."), mtError, mbOK, -1, 1, mrYes, 0);
        throw EAbort();
      }
    }
    f->SetAsString(text);
  };
  fld(m, "RO_FLOOR")->OnChange = [this](TField* f) { RoomFloorChange(f); };
  fld(m, "IS_IU_TYPE")->OnChange = [this](TField* f) {
    dm()->MemT_SelectionIS_IU_TYPEChange(f);
    IS_IU_TYPEChange(f);
  };
  fld(m, "IS_IU_CODE")->OnChange = [this](TField* f) {
    dm()->MemT_SelectionIS_IU_CODEChange(f);
    IS_IU_CODEChange(f);
  };
  fld(m, "IS_TECHNOLOGY_CATEGORY")->OnChange = [this](TField* f) {
    dm()->MemT_SelectionIS_TECHNOLOGY_CATEGORYChange(f);
    IS_TECHNOLOGY_CATEGORYChange(f);
  };
  for (const char* name : kLoadFields) {
    TField* f = fld(m, name);
    f->OnChange = [this](TField* field) {
      if (field->FieldName() == QLatin1String("IS_HEAT_LOAD")) dm()->MemT_SelectionIS_HEAT_LOADChange(field);
      LoadChange(field);
    };
    // The three hooks belong together: typing 2500 stores 2.5 and shows 2500 again, and the limits
    // in range messages pass through the same conversion, so the user sees watts throughout.
    f->OnGetText = [](TField* field, QString& text, bool) { text = LoadToText(field->Value()); };
    f->OnSetText = [](TField* field, const QString& text) { field->SetValue(CheckedLoadFromText(field, text)); };
    f->OnBoundText = [](double kilowatts) { return LoadToText(kilowatts); };
    f->SetDisplayFormat(QStringLiteral("#0"));
  }
  fld(m, "IS_CHBOX_GROUP")->OnChange = [this](TField* f) { ChBoxGroupChange(f); };
  fld(m, "IS_CH_CODE")->OnChange = [this](TField* f) { ChBoxCodeChange(f); };
  // Moving to another line keeps the column, so ColEnter alone would not refresh the read-only
  // state, which depends on the line's type and boxes. Setting lineBeforeId_ to -1 makes the next
  // ColEnter record the values of the line now current.
  m->AfterScroll = [this](TDataSet*) {
    TColumn* c = AA_DBGrid_IU_Selection->CurrentColumn();
    if (c && QByteArray(c->FieldName().toLatin1()).contains("_LOAD")) UpdateLoadColumns();
    if (c && isChBoxColumn(c) && dm()->IsIdle() && !ListOpen) UpdateChBoxColumns();
    lineBeforeId_ = -1;
  };
  m->AfterPost = [this](TDataSet* ds) { dm()->MemT_SelectionAfterPost(ds); };
}

// Undoes takeOverEvents when the page is really left, because other pages work on the same table.
// The module's handlers return, the page's are removed, and the loads go back to kilowatts with
// two decimals in place of whole watts.
void TForm_Selection::giveBackEvents() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  fld(m, "IS_IU_TYPE")->OnChange = [d](TField* f) { d->MemT_SelectionIS_IU_TYPEChange(f); };
  fld(m, "IS_IU_CODE")->OnChange = [d](TField* f) { d->MemT_SelectionIS_IU_CODEChange(f); };
  fld(m, "IS_TECHNOLOGY_CATEGORY")->OnChange = [d](TField* f) { d->MemT_SelectionIS_TECHNOLOGY_CATEGORYChange(f); };
  fld(m, "IS_CHBOX_GROUP")->OnChange = [d](TField* f) { d->MemT_SelectionIS_CHBOX_GROUPChange(f); };
  fld(m, "IS_CH_CODE")->OnChange = [d](TField* f) { d->MemT_SelectionIS_CH_CODEChange(f); };
  for (const char* name : {"RO_NUMBER_OF_IU", "RO_SHORT_NAME", "RO_FLOOR"}) fld(m, name)->OnChange = nullptr;
  fld(m, "RO_SHORT_NAME")->OnSetText = nullptr;
  for (const char* name : kLoadFields) {
    TField* f = fld(m, name);
    f->OnChange = nullptr;
    f->OnGetText = nullptr;
    f->OnSetText = nullptr;
    f->SetDisplayFormat(QStringLiteral("#0.00"));
  }
  // The heating load keeps the module's own handler: it mirrors the column into the
  // calculation copy on the other pages too.
  fld(m, "IS_HEAT_LOAD")->OnChange = [d](TField* f) { d->MemT_SelectionIS_HEAT_LOADChange(f); };
  m->AfterScroll = nullptr;
  m->AfterPost = nullptr;
}

// Makes one product line current and brings filter, logo, columns, NEXT button, totals and tip in
// line with it. CurrentTechnology has to be set first, since ConfigureColumns and UpdateNextButton
// read it. LoadedTechnology lets a later entry return to the same line.
void TForm_Selection::SwitchTechnology(int bit) {
  TDataModule_Selection* d = dm();
  d->CurrentTechnology = bit;
  d->FilterByTechnology(bit);
  LoadedTechnology = bit;
  Panel_Sum->setVisible(true);
  if (bit == 1) Panel_Total_HP->setVisible(Mode != 1);
  if (bit == 128 || bit == 1024) Panel_Total_HP->setVisible(true);
  Image_Logo->setPixmap(ProductLineLogo(selui::LogoBitOf(bit), true));
  ConfigureColumns(AA_DBGrid_IU_Selection, Mode);
  selui::ShowChBoxColumns(AA_DBGrid_IU_Selection);
  AA_DBGrid_IU_Selection->raise();
  if (AA_DBGrid_IU_Selection->isVisible()) AA_DBGrid_IU_Selection->setFocus();
  AA_DBGrid_IU_Selection->SetSelectedIndex(0);
  UpdateNextButton(-1);
  ShowTotals();
  ShowTechnologyTip(bit);
}

// Sets NEXT according to whether the current product line has any record. Mode 1 can only enable
// the button, 0 can only disable it and -1 does either. AddRoom therefore passes 1 and DeleteLine
// 0. With the calculation table closed, no line counts as present.
void TForm_Selection::UpdateNextButton(int mode) {
  TDataModule_Selection* d = dm();
  const int bit = d->CurrentTechnology;
  if (!Chosen(bit)) return;
  TMemTable* calc = d->kbmMemTable_Calc_Selection;
  bool hasLine = false;
  if (calc->Active()) {
    // The calculation copy is asked with a filter of its own, so the filter, its state and the
    // position are saved and put back; other code may rely on them.
    const QString keptFilter = calc->Filter();
    const bool keptFiltered = calc->Filtered();
    const TBookmark mark = calc->GetBookmark();
    calc->SetFilter(QStringLiteral("FI_TCS=%1").arg(bit));
    calc->SetFiltered(true);
    hasLine = !calc->IsEmpty();
    calc->SetFilter(keptFilter);
    calc->SetFiltered(keptFiltered);
    try {
      calc->GotoBookmark(mark);
    } catch (...) {
      // The line filtered out: the cursor stays where the filter left it.
    }
  }
  if (!hasLine && mode <= 0) NextEnabled = false;
  if (hasLine && mode != 0) NextEnabled = true;
  // Navigation buttons belong to the page on display, so they are redrawn only when that is this
  // one.
  if (Form_Draw && Form_Draw->CurrentPage == this) UpdateNavigation();
}

void TForm_Selection::ShowTotals() {
  selui::ShowUnitTotals(dm(), Label_Total_Number_Of_IU, Label_Total_IU_Power, Label_PowerUnit);
}

// Ends a locked phase of the grid. The loop undoes however many DisableControls are pending, so a
// TControlsDisabler still in scope would lose its hold; callers close theirs first. The totals are
// refreshed even when nothing was locked.
void TForm_Selection::RefreshGrid() {
  TMemTable* m = dm()->MemT_Selection;
  if (AA_DBGrid_IU_Selection->IsInputLocked() || m->ControlsDisabled()) {
    AA_DBGrid_IU_Selection->UnlockInput();
    m->SetAutoCalcFields(true);
    if (m->Active()) m->Refresh();
    while (m->ControlsDisabled()) m->EnableControls();
  }
  ShowTotals();
}

// True while a list or the combination dialog is open, a change handler of the page or the module
// is running, or the module is not idle. KeyDown and OnKeyPress drop keys during that time. A new
// guard flag should be added here as well.
bool TForm_Selection::IsBusy() const {
  const TDataModule_Selection* d = dm();
  return ListOpen || ColEnterRunning || CombinationsOpen || UnitCountRunning || !d->IsIdle() || d->BatchUpdate ||
         guardType_ || guardCode_ || guardRange_ || guardLoad_ || guardRoom_ || d->Guard_RO_SHORT_NAME ||
         d->Guard_RO_FLOOR || d->Guard_RO_NUMBER_OF_IU || d->Guard_IS_IU_TYPE || d->Guard_IS_IU_CODE ||
         d->Guard_IS_TECHNOLOGY_CATEGORY || d->ChBoxGroupGuard || d->ChBoxCodeGuard;
}

void TForm_Selection::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  TDataModule_Selection* d = dm();
  const int current = d->CurrentTechnology;
  const int target = NeighbourLine(current, 1);
  if (target) {
    bool left = false;
    {
      // Marks this as a move between product lines within the page. Leave still validates, but
      // then keeps the handlers and the data source. The scope guard clears the mark on every way
      // out and resets Leaving, because the page itself stays open.
      LeavingLine[current] = true;
      const auto clear = qScopeGuard([this, current] {
        LeavingLine[current] = false;
        Leaving = false;
      });
      left = Leave(true);
    }
    if (!left) return;
    SwitchTechnology(target);
    // A line reached for the first time gets a starting point: a first room on 128 and 1024, the
    // combination dialog on a packaged line.
    if (d->MemT_Selection->IsEmpty()) {
      if (target == 128 || target == 1024)
        AddRoom(target);
      else if (IsPackagedBit(target))
        OpenCombinationsDialog(false);
    }
    return;
  }
  if (Chosen(1) || Chosen(128) || Chosen(1024))
    Form_Draw->OpenPage(Form_Selection_Groups, this, true);
  else
    Form_Draw->OpenPage(Form_Selection_Correction_Factors, this, true);
}

// Steps back through the chosen product lines without validating, and leaves the page only from
// the first of them.
void TForm_Selection::PreviousClick(QObject* sender) {
  const int before = NeighbourLine(dm()->CurrentTechnology, -1);
  if (before) {
    SwitchTechnology(before);
    return;
  }
  TForm_Main::PreviousClick(sender);
}

bool TForm_Selection::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  TDataModule_Selection* d = dm();
  bool ok = true;
  if (forward) {
    TControlsDisabler off(d->MemT_Selection);
    if (Mode == 1) {
      if (Chosen(1)) ok = d->ValidateSelection(TDataModule_Selection::ValidationCodeOf(1, Mode));
    } else {
      bool markerBefore = false;
      for (int bit : ProductLineLoop()) {
        if (!ok) break;
        const int code = TDataModule_Selection::ValidationCodeOf(bit, Mode);
        if (code >= 0 && Chosen(bit) && (bit == 1 || !markerBefore)) ok = d->ValidateSelection(code);
        markerBefore = markerBefore || LeavingLine.value(bit);
      }
    }
  }
  // A set mark means the user moves to another product line and stays on the page. Detaching the
  // grid and giving back the handlers then would leave the next line without its hooks.
  bool marker = false;
  for (bool v : LeavingLine) marker = marker || v;
  if (ok && !marker) {
    AA_DBGrid_IU_Selection->SetDataSource(nullptr);
    d->ClearLookupFilters();
    giveBackEvents();
  }
  if (ok && !marker) CloseTechnologyTip();
  // A refused departure ends here, so the page can be left by a later attempt.
  if (!ok) Leaving = false;
  return ok;
}

void TForm_Selection::AddRoom(int bit) {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  if (bit <= 0) return;
  // The line being edited is stored first, with what its cell editor holds: once the controls
  // are off the grid can no longer hand its text over.
  if (m->Active() && IsEditMode(m->State())) m->Post();
  {
    // Declared in an inner block so that the disabler is released before RefreshGrid below, which
    // undoes pending locks itself.
    std::unique_ptr<TControlsDisabler> off;
    if (bit != 2) {
      AA_DBGrid_IU_Selection->LockInput();
      off = std::make_unique<TControlsDisabler>(m);
    }
    const bool keptCalc = m->AutoCalcFields();
    if (bit != 2) m->SetAutoCalcFields(false);
    const auto restore = qScopeGuard([m, keptCalc] { m->SetAutoCalcFields(keptCalc); });
    setLastUsedStep(7, true);
    // The current room is handed to AppendRoom, with 0 standing for an empty table.
    const int room = m->Active() && !m->IsEmpty() ? fld(m, "RO_ID")->AsInteger() : 0;
    if (!d->IBQ_Room->Active()) {
      d->IBQ_Room->ParamByName(QStringLiteral("SE_ID")).SetValue(fld(d->IBQ_Selection, "SE_ID")->Value());
      d->IBQ_Room->Open();
    }
    d->AppendRoom(room, bit);
  }
  d->AttachBeforeInsert();
  RefreshGrid();
  UpdateNextButton(1);
}

// Brings the number of lines of a room to the typed count. The steps are: check the count, put the
// stored count back for the time of the question, ask when units would be lost, then write the
// count and the lines in one batch. UnitCountRunning keeps the writes to the count made here from
// starting the method again.
void TForm_Selection::ChangeUnitCount(TField* field) {
  TDataModule_Selection* d = dm();
  if (!IsVrfLine(d->CurrentTechnology) || !d->IsIdle() || UnitCountRunning) return;
  Hold running(UnitCountRunning);
  TMemTable* m = d->MemT_Selection;
  AA_DBGrid_IU_Selection->LockInput();
  BeginWaitCursor();
  const auto cursor = qScopeGuard([] { EndWaitCursor(); });
  m->DisableControls();
  m->SetAutoCalcFields(false);
  d->DetachBeforeInsert();
  // Declared last, so it runs first on every exit: the grid is refreshed and put back into edit
  // state while UnitCountRunning is still set and the wait cursor still shown.
  const auto finish = qScopeGuard([this, d, m] {
    d->AttachBeforeInsert();
    RefreshGrid();
    if (AA_DBGrid_IU_Selection->isVisible()) AA_DBGrid_IU_Selection->setFocus();
    if (m->Active() && m->State() == dsBrowse && !m->IsEmpty()) m->Edit();
  });

  // A count of 0 or less becomes 1, since a room keeps at least one line. The assignment raises
  // OnChange again, which UnitCountRunning turns away.
  int n = field->AsInteger();
  if (n <= 0) {
    n = 1;
    field->SetAsInteger(1);
  }
  const int room = fld(m, "RO_ID")->AsInteger();
  // The lines are counted in the database, not in the filtered memory table. This number is the
  // base for how many lines have to be made or removed.
  const int stored = userRows(QStringLiteral("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE RO_ID = :RO_ID"),
                              {{QStringLiteral("RO_ID"), room}})
                         .value(0)
                         .value(0)
                         .toInt();
  const QVariant storedCount =
      userRows(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = :RO_ID"), {{QStringLiteral("RO_ID"), room}})
          .value(0)
          .value(0);
  // Writes the count under the module's guard, so that the field's handlers take it for a program
  // write and not for the user's entry.
  const auto showCount = [d, m](int count) {
    if (!IsEditMode(m->State())) m->Edit();
    d->SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), d->Guard_RO_NUMBER_OF_IU, count, 3);
  };
  // The room's count as stored, its lines as they were.
  const auto restoreCount = [m, stored, showCount] {
    showCount(stored);
    m->Post();
  };
  // Every unit of a room is served by one outdoor unit at most: more than the catalogue's largest
  // takes is a mistyped count, refused before a line is made.
  const int most = Manager && Manager->MaxIndoorUnits > 0 ? Manager->MaxIndoorUnits : 64;
  // With the fallback limit of 64, a count of 64 is accepted and a mistyped 640 is refused, with
  // the old count shown again.
  if (n > most) {
    restoreCount();
    ShowMessageDialog(SelText("_MsgErr_Room_Unit_Count",
                              "A room takes 1 to %d indoor units: no outdoor unit takes more.")
                          .replace(QLatin1String("%d"), QString::number(most)),
                      mtError, mbOK);
    return;
  }
  // The new count is stored only together with the lines it stands for, in one commit: a count
  // committed alone (the question below and its reset commit) would disagree with the lines
  // should the program end before they are. Meanwhile the line keeps the stored count.
  showCount(storedCount.isNull() ? stored : storedCount.toInt());
  m->Post();
  bool confirmed = true;
  // Adding units leaves the existing groupings intact, so the question is asked only when the room
  // loses units and has groupings.
  if (n < stored && d->HasGroups(2, nullptr, 0, -1)) {
    const QString text = roomResetText();
    confirmed = d->ConfirmReset(1, 1, 7, text, room, Mode, nullptr, 0, 0, d->CurrentTechnology);
  }
  if (!confirmed) {
    restoreCount();
    return;
  }
  setLastUsedStep(7, true);
  if (!d->IBQ_Room->Active()) {
    d->IBQ_Room->ParamByName(QStringLiteral("SE_ID")).SetValue(fld(d->IBQ_Selection, "SE_ID")->Value());
    d->IBQ_Room->Open();
  }
  d->IBQ_Room->Refresh();
  // The confirmed reset reloaded the lines: back to the room's line that was edited.
  const int lineId = fld(m, "IS_ID")->AsInteger();
  if (fld(m, "RO_ID")->AsInteger() != room) m->Locate(QStringLiteral("RO_ID"), room);
  // The lines already match. Only the count is written again, because the stored one was put in
  // its place before the question.
  if (n == stored) {
    showCount(n);
    m->Post();
    m->Locate(QStringLiteral("RO_ID"), room);
    return;
  }
  // The count and the lines are made or removed as one piece of work: it shows how far it is,
  // and the system's request to end stops it with the room as it was.
  try {
    TSelectionSaveBatch batch(d);
    showCount(n);
    m->Post();
    TProgressScope progress(n > stored ? SelText("_Text_Room_Lines_Adding", "Adding the room's indoor units…")
                                       : SelText("_Text_Room_Lines_Removing", "Removing the room's indoor units…"),
                            std::abs(n - stored));
    if (n > stored) {
      // The lines are appended without a sort index. The scope guard sets the index again even
      // when an append throws, and the search for a room's last line needs it.
      m->SetIndexName(QString());
      const auto index = qScopeGuard([m] { m->SetIndexName(QStringLiteral("MemT_Selection_Index_1")); });
      // From 2 stored lines to a count of 4, i runs over 2 and 3 and two lines are added;
      // progress.Step gets 0 and 1.
      for (int i = stored; i < n; ++i) {
        progress.Step(i - stored);
        d->AppendRoomLine(room);
      }
    } else {
      // From 3 stored lines to a count of 1, i runs over 1 and 2 and two lines go.
      for (int i = n; i < stored; ++i) {
        progress.Step(i - n);
        // The room's last line.
        int last = 0;
        // The scan overwrites last with each line of the room and so ends on the final one in
        // index order. The room's first line sorts on top and, with a count of at least 1, is not
        // removed.
        for (m->First(); !m->Eof(); m->Next())
          if (fld(m, "RO_ID")->AsInteger() == room) last = fld(m, "IS_ID")->AsInteger();
        if (!last || !m->Locate(QStringLiteral("IS_ID"), last)) break;
        userRows(QStringLiteral("DELETE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = :IS_ID"), {{QStringLiteral("IS_ID"), last}});
        // The calculation copy has a record with the same IS_ID. It has to go with the line, or
        // UpdateNextButton would still count it.
        if (d->kbmMemTable_Calc_Selection->Locate(QStringLiteral("IS_ID"), last)) d->kbmMemTable_Calc_Selection->Delete();
        m->Delete();
      }
    }
    batch.Commit();
  } catch (...) {
    // The database took back the lines' work; the memory and the count follow it.
    reloadSelection(lineId);
    if (m->Locate(QStringLiteral("RO_ID"), room)) restoreCount();
    throw;
  }
  m->Locate(QStringLiteral("RO_ID"), room);
}

QString TForm_Selection::roomResetText() const {
  return SelText("_Text_Room", "Room") + QStringLiteral(" \"") + fld(dm()->MemT_Selection, "RO_SHORT_NAME")->AsString() +
         QStringLiteral("\" ") +
         SelText("_MsgConf_Reset_Group_Selection",
                 "is affected to at least one grouping.\nif you change indoor unit assignment in this room, all the "
                 "groupings of this room will be reset.\nThis includes outdoor and indoor unit selection and all "
                 "drawings. Do you want to continue ?");
}

// Reads the lines again from the database and returns to the given line. A lineId of 0 asks for no
// particular position.
void TForm_Selection::reloadSelection(int lineId) {
  TDataModule_Selection* d = dm();
  d->ClearLookupFilters();
  d->LoadSelection(Mode ? Mode : 2);
  d->ClearLookupFilters();
  if (lineId > 0) d->MemT_Selection->Locate(QStringLiteral("IS_ID"), lineId);
}

// The name and the floor are repeated on each line of a room, so a change on one line is copied to
// the others. A room of one unit needs no copy. The guard that belongs to the field is held during
// each write, so the copies do not set off further copies.
void TForm_Selection::copyRoomValue(const char* fieldName, const QVariant& value) {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  const int room = fld(m, "RO_ID")->AsInteger();
  if (fld(m, "RO_NUMBER_OF_IU")->AsInteger() <= 1) return;
  const int current = fld(m, "IS_ID")->AsInteger();
  if (IsEditMode(m->State())) m->Post();
  TControlsDisabler off(m);
  // The ids are collected before anything is written, because Locate and Post move the cursor the
  // scan depends on.
  QList<int> others;
  for (m->First(); !m->Eof(); m->Next())
    if (fld(m, "RO_ID")->AsInteger() == room && fld(m, "IS_ID")->AsInteger() != current)
      others << fld(m, "IS_ID")->AsInteger();
  bool& guard = QByteArray(fieldName) == "RO_FLOOR" ? d->Guard_RO_FLOOR : d->Guard_RO_SHORT_NAME;
  for (int id : others) {
    if (!m->Locate(QStringLiteral("IS_ID"), id)) continue;
    m->Edit();
    d->SetFieldGuarded(m, QString::fromLatin1(fieldName), guard, value, 1);
    m->Post();
  }
  m->Locate(QStringLiteral("IS_ID"), current);
}

void TForm_Selection::RoomNameChange(TField* field) {
  TDataModule_Selection* d = dm();
  // Loading, the copies made by copyRoomValue and an empty name are not treated as a renaming by
  // the user.
  if (d->Loading || guardRoom_ || d->Guard_RO_SHORT_NAME || field->AsString().isEmpty()) return;
  Hold g(guardRoom_);
  const QString name = field->AsString();
  copyRoomValue("RO_SHORT_NAME", name);
  // A room of the centrifugal combination is its grouping: the grouping takes the room's name.
  if (d->CurrentTechnology == BitOf(TTechnology::Wmb) && Form_Selection_Groups &&
      fld(d->MemT_Selection, "GR_ID")->AsInteger() > 0) {
    Form_Selection_Groups->RenameGroup(name);
    RefreshGrid();
  }
}

void TForm_Selection::RoomFloorChange(TField* field) {
  TDataModule_Selection* d = dm();
  if (d->Loading || guardRoom_ || d->Guard_RO_FLOOR) return;
  Hold g(guardRoom_);
  copyRoomValue("RO_FLOOR", field->Value());
}

// Gives the value the line had when ColEnter recorded it. A field that ColEnter does not record
// gives an invalid QVariant.
QVariant TForm_Selection::previousValue(const char* field) const {
  return lineBefore_.value(QString::fromLatin1(field));
}

// Only a linked heat exchanger is tested. Both the control code and the gateway code of the
// revision have to be compatible, while a missing module or an empty revision counts as
// compatible.
bool TForm_Selection::CheckControlsCompatibility() {
  TMemTable* m = dm()->MemT_Selection;
  if (!DataModule_Reference ||
      !DataModule_Reference->IsLinkedHeatExchanger(fld(m, "IS_IU_TYPE")->AsString(), m))
    return true;
  // Without the controls subsystem nothing refuses the line.
  const auto& compatible = SelectionPageServices().CentralControlCompatibility;
  if (!compatible || !DataModule_Project) return true;
  TDataSet* revision = DataModule_Project->IBQuery_Revision;
  if (!revision || !revision->Active() || revision->IsEmpty()) return true;
  return compatible(fld(revision, "RE_CS_CODE")->AsString()) && compatible(fld(revision, "RE_CCS_GATEWAY")->AsString());
}

// Handles a new unit type chosen by the user: ask about groupings, check the controls, then bring
// range, unit code and box in line with the type. A refusal puts back the type that ColEnter
// recorded.
void TForm_Selection::IS_IU_TYPEChange(TField* field) {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  // Values the page or the module write themselves (guarded) are no user's change.
  if (!IsVrfLine(d->CurrentTechnology) || !d->IsIdle() || guardType_ || d->Guard_IS_IU_TYPE) return;
  Hold g(guardType_);
  AA_DBGrid_IU_Selection->LockInput();
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Selection->UnlockInput(); });
  BeginWaitCursor();
  const auto cursor = qScopeGuard([] { EndWaitCursor(); });
  const TControlsDisabler linesOff(m);
  QString text;
  if (d->HasGroups(4, nullptr, 0, -1))
    text = SelText("_Text_IU", "This Indoor Unit") + u' ' +
           SelText("_MsgConf_Reset_IU_Selection",
                   "is affected to one grouping.\nif you change indoor unit assignment , the grouping of this IU will "
                   "be reset.\nThis include outdoor and indoor unit selection. Do you want to continue ?");
  // Without a grouping in the room there is nothing to reset (and no reload to run).
  bool accepted = !d->HasGroups(1, nullptr, 0, -1) ||
                  d->ConfirmReset(4, 1, 7, text, fld(m, "RO_ID")->AsInteger(), Mode, nullptr,
                                  fld(m, "IS_ID")->AsInteger(), 0, d->CurrentTechnology);
  if (accepted) accepted = CheckControlsCompatibility();
  if (!accepted) {
    // The old type is written under the module's guard, so putting it back does not count as
    // another change of type.
    d->SetFieldGuarded(m, QStringLiteral("IS_IU_TYPE"), d->Guard_IS_IU_TYPE, previousValue("IS_IU_TYPE"), 32);
    return;
  }
  setLastUsedStep(7, true);
  UpdateLoadColumns();
  const QString type = field->AsString();
  if (type.isEmpty()) {
    fld(m, "IS_TECHNOLOGY_CATEGORY")->Clear();
  } else {
    TIBQuery* ranges = (d->CurrentTechnology == 1 && Mode == 1) ? d->IBQ_lkup_Range_Load : d->IBQ_lkup_Range_Reference;
    if (!ranges->Active()) ranges->Open();
    ranges->SetFiltered(true);
    const QString category = fld(m, "IS_TECHNOLOGY_CATEGORY")->AsString();
    const bool offered = !category.isEmpty() && ranges->Locate(QStringLiteral("TC_CODE"), category);
    if (!offered && !category.isEmpty()) fld(m, "IS_TECHNOLOGY_CATEGORY")->Clear();
    if (fld(m, "IS_TECHNOLOGY_CATEGORY")->AsString().isEmpty() && (d->CurrentTechnology == 128 || d->CurrentTechnology == 1024)) {
      ranges->First();
      if (!ranges->Eof()) fld(m, "IS_TECHNOLOGY_CATEGORY")->SetValue(fld(ranges, "TC_CODE")->Value());
    }
    ranges->SetFiltered(false);
  }
  // The code was chosen for the old type, so it is emptied even when the range could be kept.
  fld(m, "IS_IU_CODE")->Clear();
  recheckLineChBoxGroup();
  // This type comes in pairs. A room with a single unit is raised to 2, and the new line, found as
  // the one that is not the room's first, gets the same type. Rooms that already have more units
  // stay as they are.
  if (type == QLatin1String("ZQD3") && fld(m, "RO_NUMBER_OF_IU")->AsInteger() == 1) {
    const int room = fld(m, "RO_ID")->AsInteger();
    m->Post();
    m->Edit();
    fld(m, "RO_NUMBER_OF_IU")->SetAsInteger(2);  // the count hook appends the room's second line
    if (m->Locate(QStringLiteral("RO_ID;Not_First_Room"), QVariantList{room, true})) {
      m->Edit();
      d->SetFieldGuarded(m, QStringLiteral("IS_IU_TYPE"), d->Guard_IS_IU_TYPE, QStringLiteral("ZQD3"), 1);
      m->Post();
    }
  }
}

// Notes what has to be restored and leaves the rest to the timer. The old code and power mode are
// copied now, because the recorded values may be replaced before ApplyUnitCodeChange runs. Codes
// written by a range change are ignored through guardRange_.
void TForm_Selection::IS_IU_CODEChange(TField*) {
  TDataModule_Selection* d = dm();
  if (!IsVrfLine(d->CurrentTechnology) || !d->IsIdle() || guardCode_ || d->UnitCodeGuard || d->Guard_IS_IU_CODE ||
      guardRange_)
    return;
  TMemTable* m = d->MemT_Selection;
  pendingCodeBefore_ = previousValue("IS_IU_CODE").toString();
  pendingPowerBefore_ = previousValue("IS_POWER_MODE").toString();
  pendingCodeWasEmpty_ = pendingCodeBefore_.isEmpty();
  pendingCodeEditing_ = IsEditMode(m->State());
  // Locked here and unlocked by ApplyUnitCodeChange, so the user cannot move to another line while
  // the change is pending.
  AA_DBGrid_IU_Selection->LockInput();
  Timer_Event_Change_IS_IU_CODE.start();
}

void TForm_Selection::ApplyUnitCodeChange() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  Hold g(guardCode_);
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Selection->UnlockInput(); });
  if (!m->Active() || m->IsEmpty()) return;
  QString text;
  if (d->HasGroups(2, nullptr, 0, -1))
    text = SelText("_Text_IU", "This Indoor Unit") + u' ' +
           SelText("_MsgConf_Reset_IU_Selection",
                   "is affected to one grouping.\nif you change indoor unit assignment , the grouping of this IU will "
                   "be reset.\nThis include outdoor and indoor unit selection. Do you want to continue ?");
  const int room = fld(m, "RO_ID")->AsInteger();
  // Without groupings in the room there is no question. For a line that had no unit before, the
  // reset is asked for the room and no line id is passed; for a replaced unit the id of its line
  // is.
  const bool confirmed =
      !d->HasGroups(1, nullptr, 0, -1) ||
      (pendingCodeEditing_ && pendingCodeWasEmpty_
           ? d->ConfirmReset(1, 1, 7, text, room, Mode, nullptr, 0, 0, d->CurrentTechnology)
           : d->ConfirmReset(4, 1, 7, text, room, Mode, nullptr, fld(m, "IS_ID")->AsInteger(), 0, d->CurrentTechnology));
  if (confirmed) {
    setLastUsedStep(7, true);
    if (Mode == 2) recheckLineChBoxGroup();
    ShowTotals();
  } else {
    if (!IsEditMode(m->State())) m->Edit();
    // Declined: code and power mode return together, since the power mode belongs to the unit that
    // was there before.
    d->SetFieldGuarded(m, QStringLiteral("IS_IU_CODE"), d->Guard_IS_IU_CODE, pendingCodeBefore_, 1);
    fld(m, "IS_POWER_MODE")->SetValue(pendingPowerBefore_.isEmpty() ? QVariant() : QVariant(pendingPowerBefore_));
  }
  // A confirmed reset may have posted the line. It is put back into edit state whatever the answer
  // was, so that entry can go on.
  if (!IsEditMode(m->State())) m->Edit();
}

// Handles a new range on the current line. It runs for a choice in the grid and also once per line
// from MigrateRange, where BatchUpdate is set and the unit and box questions have been answered
// beforehand.
void TForm_Selection::IS_TECHNOLOGY_CATEGORYChange(TField* field) {
  TDataModule_Selection* d = dm();
  if (!IsVrfLine(d->CurrentTechnology) || !d->IsIdle() || guardRange_ || d->Guard_IS_TECHNOLOGY_CATEGORY) return;
  Hold g(guardRange_);
  TMemTable* m = d->MemT_Selection;
  AA_DBGrid_IU_Selection->LockInput();
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Selection->UnlockInput(); });
  bool accepted = true;
  if (d->HasGroups(3, nullptr, 0, -1))
    accepted = d->ConfirmReset(2, 2, 7, QString(), 0, Mode, nullptr, 0, 0, d->CurrentTechnology);
  if (accepted) accepted = CheckControlsCompatibility();
  if (!accepted) {
    const QString before = previousValue("IS_TECHNOLOGY_CATEGORY").toString();
    d->SetFieldGuarded(m, QStringLiteral("IS_TECHNOLOGY_CATEGORY"), d->Guard_IS_TECHNOLOGY_CATEGORY, before, 1);
    // The combined type and range value has to go back with the range: type ZQD3 with range
    // TRELLIS reads ZQD3~TRELLIS.
    fld(m, "IS_IT_CODE_TC_CODE")->SetAsString(fld(m, "IS_IU_TYPE")->AsString() + u'~' + before);
    return;
  }
  setLastUsedStep(7, true);
  // The reset posted the line: the rest of the change edits it again.
  if (!IsEditMode(m->State())) m->Edit();
  const QString category = field->AsString();
  adjustChBoxAfterRangeChange(category);
  const QString code = fld(m, "IS_IU_CODE")->AsString();
  const int bit = d->CurrentTechnology;
  if ((Mode != 1 || bit == 128 || bit == 1024) && !code.isEmpty()) {
    // The units the line's own list offers now: its type, its new range, the market.
    TMemTable* refs = d->kbmMemTable_IU_Reference;
    const TFilterKeeper keptFilter(refs);
    // Switching the filter off and on makes it judge the units again with the line's new range.
    // TFilterKeeper restores the earlier state of the list when the block ends.
    refs->SetFiltered(false);
    refs->SetFiltered(true);
    // Returns the first listed code that starts with the prefix, as ClosestUnitCode expects. The
    // bookmark keeper puts the list back where it stood, as both helpers walk through it.
    const auto inRange = [refs](const QString& prefix) -> QString {
      const TBookmarkKeeper position(refs);
      for (refs->First(); !refs->Eof(); refs->Next()) {
        const QString c = fld(refs, "IU_CODE")->AsString();
        if (c.startsWith(prefix)) return c;
      }
      return QString();
    };
    // Offered means this very code: a longer code that starts with it is another unit.
    const auto offered = [refs](const QString& unit) {
      const TBookmarkKeeper position(refs);
      for (refs->First(); !refs->Eof(); refs->Next())
        if (fld(refs, "IU_CODE")->AsString() == unit) return true;
      return false;
    };
    if (!offered(code)) {
      // A migration asked once for all its lines; a single change asks here.
      const bool migrate =
          d->BatchUpdate ? MigrateCarry
                         : ShowMessageDialog(SelText("_MsgConf_Migrate_IU", "Do you also want migrate indoor unit ?"),
                                             mtConfirmation, mbYesNo, 0, 1, mrYes, 0) == mrYes;
      const QString closest = migrate ? ClosestUnitCode(code, inRange) : QString();
      // Written under the guard, so the code's change handler does not start its own question. An
      // empty result clears the unit. For a unit that was found, the module's handler is then
      // called directly.
      d->SetFieldGuarded(m, QStringLiteral("IS_IU_CODE"), d->Guard_IS_IU_CODE, closest, 1);
      if (!closest.isEmpty()) {
        // Keep the power mode of the unit with it.
        d->MemT_SelectionIS_IU_CODEChange(fld(m, "IS_IU_CODE"));
        // A line in a grouping now holds another unit, so its grouping is reset.
        if (fld(m, "GR_ID")->AsInteger() > 0)
          d->ResetGroup(1, fld(m, "RO_ID")->AsInteger(), fld(m, "IS_ID")->AsInteger());
      }
    }
    // While a type change is running the totals wait, because that change empties the unit code
    // right afterwards.
    if (!guardType_) ShowTotals();
  }
  if (!d->BatchUpdate) recheckLineChBoxGroup();
}

// Tests the line's box group again after its range or unit has changed, through the same check
// that a typed group number goes through. Lines without a group number, or with a range that uses
// no boxes, are passed over.
void TForm_Selection::recheckLineChBoxGroup() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  const int group = fld(m, "IS_CHBOX_GROUP")->AsInteger();
  const QString category = fld(m, "IS_TECHNOLOGY_CATEGORY")->AsString();
  if (group <= 0 || !DataModule_Reference || !DataModule_Reference->TechnologyUsesChBox(category)) return;
  // Only a box that no longer suits the group is worth a question.
  if (d->SmallestChBox(group, category) == fld(m, "IS_CH_CODE")->AsString()) return;
  d->CheckChBoxGroupChange(fld(m, "IS_CHBOX_GROUP"));
}

// Fits the line's box to a new range. A box the range still offers is kept. A line without a box
// loses its group number, if it has one. During a migration that carries the equipment over, a
// replacement is chosen from the new range.
void TForm_Selection::adjustChBoxAfterRangeChange(const QString& category) {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  TIBQuery* boxes = d->IBQ_lkup_CHBox;
  const QString box = fld(m, "IS_CH_CODE")->AsString();
  bool offered = false;
  if (!box.isEmpty()) {
    d->FilterChBoxes(category, 0, 0);
    offered = boxes->Locate(QStringLiteral("CH_CODE"), box);
    d->UnfilterChBoxes();
  }
  if (!offered && box.isEmpty()) {
    if (!fld(m, "IS_CHBOX_GROUP")->IsNull()) d->ClearLineChBox();
  } else if (!offered && d->BatchUpdate && MigrateCarry) {
    // The box of the new range that carries at least what the old box carried, else its largest.
    double oldCapacity = 0;
    if (DataModule_Reference) {
      const QVariant v = DataModule_Reference->kbmMemTable_ChBox->Lookup(QStringLiteral("CH_CODE"), box,
                                                                          QStringLiteral("CH_MAXIMUM_CAPACITY_OF_IU"));
      // An old box that is not in the catalogue counts as capacity 0, so the smallest new box is
      // then taken.
      oldCapacity = v.isValid() && !v.isNull() ? v.toDouble() : 0;
    }
    struct Box {
      QString code;
      double capacity;
      int units;
    };
    QList<Box> list;
    {
      const auto unfilter = qScopeGuard([d] { d->UnfilterChBoxes(); });
      d->FilterChBoxes(category, 1, 1.0);
      for (boxes->First(); !boxes->Eof(); boxes->Next())
        list << Box{fld(boxes, "CH_CODE")->AsString(), fld(boxes, "CH_MAXIMUM_CAPACITY_OF_IU")->AsFloat(),
                    fld(boxes, "CH_MAXIMUM_NUMBER_OF_IU")->AsInteger()};
    }
    // Sorted by capacity and, for equal capacity, by number of units, so the first match is the
    // smallest that suffices. With new boxes of 10, 16 and 20, an old capacity of 12 leads to 16,
    // and one of 25 to the largest, 20.
    std::stable_sort(list.begin(), list.end(), [](const Box& a, const Box& b) {
      return a.capacity != b.capacity ? a.capacity < b.capacity : a.units < b.units;
    });
    if (list.isEmpty()) {
      d->ClearLineChBox();
    } else {
      QString chosen = list.last().code;
      for (const Box& b : list)
        if (b.capacity >= oldCapacity) {
          chosen = b.code;
          break;
        }
      if (!IsEditMode(m->State())) m->Edit();
      // The box is set under ChBoxCodeGuard, so that no question about the box group comes up in
      // the middle of a migration. A line in a grouping has that grouping reset, as its box is a
      // different one.
      d->SetFieldGuarded(m, QStringLiteral("IS_CH_CODE"), d->ChBoxCodeGuard, chosen, 32);
      if (fld(m, "GR_ID")->AsInteger() > 0)
        d->ResetGroup(1, fld(m, "RO_ID")->AsInteger(), fld(m, "IS_ID")->AsInteger());
    }
  }
  // The box columns follow the lines' ranges (the cells of a line without boxes are locked by
  // the grid's key-field rule).
  selui::ShowChBoxColumns(AA_DBGrid_IU_Selection);
  UpdateChBoxColumns();
}

void TForm_Selection::UpdateChBoxColumns() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  TColumn* box = columnOf(AA_DBGrid_IU_Selection, QStringLiteral("lkup_CHBox"));
  if (!box || !box->GetVisible() || !m->Active() || m->IsEmpty()) return;
  // The line's box list opened as its drop-down filters it: no box to offer, nothing to enter.
  bool none = true;
  {
    // The filter of the drop-down list is applied just to see whether any box remains, and is
    // removed again on every way out. Both box columns are then locked or opened together.
    const auto unfilter = qScopeGuard([d] { d->UnfilterChBoxes(); });
    selui::FilterChBoxListForLine(Mode == 2);
    none = d->IBQ_lkup_CHBox->IsEmpty();
  }
  for (const char* f : {"IS_CHBOX_GROUP", "lkup_CHBox"})
    if (TColumn* c = columnOf(AA_DBGrid_IU_Selection, QString::fromLatin1(f))) c->SetReadOnly(none);
}

void TForm_Selection::LoadChange(TField* field) {
  TDataModule_Selection* d = dm();
  if (d->CurrentTechnology != 1 || !d->IsIdle() || guardLoad_) return;
  Hold g(guardLoad_);
  TMemTable* m = d->MemT_Selection;
  QString text;
  if (d->HasGroups(4, nullptr, 0, 1))
    text = SelText("_Text_IU", "This Indoor Unit") + u' ' +
           SelText("_MsgConf_Reset_IU_Selection_And_Drawing",
                   "is affected to one grouping.\nif you change indoor unit assignment , the grouping of this IU will "
                   "be reset.\nThis include outdoor and indoor unit selection and all drawings. Do you want to "
                   "continue ?");
  if (!text.isEmpty() && !d->ConfirmReset(2, 2, 7, text, 0, Mode, nullptr, 0, 0, 1)) {
    field->SetValue(previousValue(field->FieldName().toLatin1().constData()));
    return;
  }
  // A line has either a total or a sensible cooling load. Entering one empties the other, while
  // emptying one leaves the other alone, hence the tests for null.
  if (field->FieldName() == QLatin1String("IS_TOTAL_COOLING_LOAD") && !field->IsNull())
    fld(m, "IS_SENSIBLE_COOLING_LOAD")->Clear();
  if (field->FieldName() == QLatin1String("IS_SENSIBLE_COOLING_LOAD") && !field->IsNull())
    fld(m, "IS_TOTAL_COOLING_LOAD")->Clear();
  setLastUsedStep(7, true);
}

// A heat exchanger takes no loads of its own, so its load cells are emptied and locked; for any
// other type they are opened again. It has to run for each line entered, because the read-only
// state belongs to the column and not to the cell.
void TForm_Selection::UpdateLoadColumns() {
  TDataModule_Selection* d = dm();
  if (Mode != 1 || !d->IsIdle() || !d->MemT_Selection->Active() || d->MemT_Selection->IsEmpty()) return;
  TMemTable* m = d->MemT_Selection;
  const bool exchanger =
      DataModule_Reference && DataModule_Reference->IsHeatExchangerType(fld(m, "IS_IU_TYPE")->AsString());
  if (exchanger) {
    Hold g(guardLoad_);
    bool any = false;
    for (const char* f : kLoadFields) any = any || !fld(m, f)->IsNull();
    // The line goes into edit state only when there is a load to clear, so merely passing over a
    // heat exchanger does not alter it.
    if (any) {
      if (!IsEditMode(m->State())) m->Edit();
      for (const char* f : kLoadFields) fld(m, f)->Clear();
    }
  }
  // The column's present visibility and a width of 0 are passed, so that only the read-only state
  // changes.
  for (const char* f : kLoadFields) setColumn(AA_DBGrid_IU_Selection, f, columnOf(AA_DBGrid_IU_Selection, f)->GetVisible(), 0, exchanger ? 1 : 0);
}

// Runs when a cell is entered: it records the line's values for a later refusal, sends the user to
// the type first where a range needs one, refreshes the locks of load and box columns, and can
// fill an empty line. ColEnterRunning stops the calls that its own move to another column would
// cause.
void TForm_Selection::ColEnter(TColumn* column) {
  TDataModule_Selection* d = dm();
  if (!column || !d->IsIdle() || ListOpen || ColEnterRunning) return;
  Hold g(ColEnterRunning);
  TMemTable* m = d->MemT_Selection;
  if (!m->Active() || m->IsEmpty()) return;
  // The line's values as they are when a cell of it is entered: a declined change goes back to them.
  const int id = fld(m, "IS_ID")->AsInteger();
  // Recorded once per line, so going from cell to cell does not overwrite the values the line had
  // on entry. AfterScroll resets the id, which brings a fresh record when a line is visited again.
  if (id != lineBeforeId_) {
    lineBefore_.clear();
    for (const char* f : {"IS_IU_TYPE", "IS_IU_CODE", "IS_POWER_MODE", "IS_TECHNOLOGY_CATEGORY", "IS_HEAT_LOAD",
                          "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD"})
      lineBefore_[QString::fromLatin1(f)] = fld(m, f)->Value();
    lineBeforeId_ = id;
  }
  const QString f = column->FieldName();
  // The range list depends on the unit type. Without a type there is nothing sensible to choose,
  // and the cursor is sent to the type column instead.
  if (f.startsWith(QLatin1String("lkup_Range")) && fld(m, "IS_IU_TYPE")->AsString().isEmpty()) {
    for (int i = 0; i < AA_DBGrid_IU_Selection->Columns().Count(); ++i)
      if (AA_DBGrid_IU_Selection->Columns()[i]->FieldName() == QLatin1String("lkup_Picture"))
        AA_DBGrid_IU_Selection->SetSelectedIndex(i);
    return;
  }
  if (f.endsWith(QLatin1String("_LOAD"))) {
    UpdateLoadColumns();
    return;
  }
  if (isChBoxColumn(column)) {
    UpdateChBoxColumns();
    return;
  }
  if (f == QLatin1String("lkup_Orientation")) {
    // Entering the orientation of a line that has no type, unit or load fills it with the values
    // of the line before, which spares typing similar rooms again. A line that already has one of
    // these values is left alone, and a line is not copied onto itself.
    bool empty = fld(m, "IS_ORIENTATION")->IsNull() && fld(m, "IS_IU_TYPE")->IsNull() && fld(m, "IS_IU_CODE")->IsNull();
    for (const char* l : kLoadFields) empty = empty && fld(m, l)->IsNull();
    if (empty && d->PreviousLineId > 0 && d->PreviousLineId != id) {
      d->CopyStoredLineValues(d->PreviousLineId, d->PreviousRoomId);
      ShowTotals();
      AA_DBGrid_IU_Selection->ShowEditor();
    }
  }
}

// Prepares the list that is about to open. ListOpen is set first, so other handlers stand back;
// earlier filters are cleared, so that only this list is restricted. OnCloseUp undoes both.
void TForm_Selection::DropDown(TColumn* column) {
  TDataModule_Selection* d = dm();
  ListOpen = true;
  d->ClearLookupFilters();
  if (!column) return;
  const QString f = column->FieldName();
  if (f == QLatin1String("lkup_CHBox")) {
    // Boxes that carry the line's group; their capacity counts where the units are known.
    selui::FilterChBoxListForLine(Mode == 2);
    return;
  }
  static const QStringList filteredLists = {"lkup_Picture", "lkup_Range_Load", "lkup_Range_Reference",
                                            "lkup_IU_Reference"};
  if (!filteredLists.contains(f)) return;
  // The filter condition belongs to the list's own dataset and is merely switched on here. Lists
  // not named above open unfiltered.
  if (TField* field = column->GetField(); field && field->LookupDataSet()) field->LookupDataSet()->SetFiltered(true);
}

// Writes by the program, marked by a box guard or by a module that is not idle, get the module's
// plain handler. An entry by the user goes through the check instead, with the grid locked for
// that time. ChBoxCodeChange follows the same pattern for the box itself.
void TForm_Selection::ChBoxGroupChange(TField* field) {
  TDataModule_Selection* d = dm();
  if (d->ChBoxGroupGuard || d->ChBoxCodeGuard || !d->IsIdle()) {
    d->MemT_SelectionIS_CHBOX_GROUPChange(field);
    return;
  }
  AA_DBGrid_IU_Selection->LockInput();
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Selection->UnlockInput(); });
  d->CheckChBoxGroupChange(field);
}

void TForm_Selection::ChBoxCodeChange(TField* field) {
  TDataModule_Selection* d = dm();
  if (d->ChBoxCodeGuard || !d->IsIdle()) {
    d->MemT_SelectionIS_CH_CODEChange(field);
    return;
  }
  AA_DBGrid_IU_Selection->LockInput();
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Selection->UnlockInput(); });
  d->CheckChBoxCodeChange(field);
}

// Used after a deletion, with the numbers of the box groups that lost a line. One remaining line
// per group is enough to test the group; a group without lines is not found and is skipped, as is
// a text that is not a positive number. The cursor then returns to its line.
void TForm_Selection::RecheckChBoxGroups(const QStringList& groups) {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  if (groups.isEmpty() || !m->Active()) return;
  const int current = m->IsEmpty() ? 0 : fld(m, "IS_ID")->AsInteger();
  for (const QString& text : groups) {
    const int group = text.toInt();
    if (group > 0 && m->Locate(QStringLiteral("IS_CHBOX_GROUP"), group)) recheckLineChBoxGroup();
  }
  if (current > 0) m->Locate(QStringLiteral("IS_ID"), current);
}

// Handles the keys the grid should not treat on its own: the two menu shortcuts, and Enter at the
// end of the table, which appends a room. Setting key to 0 keeps the grid from acting on it.
void TForm_Selection::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (IsBusy()) {
    key = 0;
    return;
  }
  // The menu's shortcuts.
  if (shift == Qt::ControlModifier && (key == Qt::Key_N || key == Qt::Key_D)) {
    QAction* action = key == Qt::Key_N ? pm_Add_Room : pm_Delete_Line;
    key = 0;
    // The menu is set up first, because an item's visibility tells whether its action is allowed
    // on the current line. A hidden item does nothing through its shortcut either.
    PopupMenu_GridPopup();
    if (action->isVisible()) action->trigger();
    return;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  TMemTable* m = dm()->MemT_Selection;
  TColumn* current = AA_DBGrid_IU_Selection->CurrentColumn();
  if (!current || current->FieldName() == QLatin1String("RO_NUMBER_OF_IU")) return;
  if (current != AA_DBGrid_IU_Selection->LastEditableColumn()) return;
  if (IsEditMode(m->State())) m->Post();
  // Eof shows only after trying to go beyond the last line. If another line follows, the cursor
  // goes back and the grid handles Enter itself; otherwise a new room is added.
  m->Next();
  if (!m->Eof()) {
    m->Prior();
    return;
  }
  key = 0;
  AddRoom(dm()->CurrentTechnology);
  AA_DBGrid_IU_Selection->setFocus();
  AA_DBGrid_IU_Selection->SetSelectedIndex(0);
}

// Deletes what the current line stands for: the whole combination on a packaged line, a single
// unit on a room's later line, or the entire room on its first line. Pending edits are dropped,
// and a line still being inserted is left alone.
void TForm_Selection::DeleteLine() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  if (!m->Active() || m->IsEmpty() || fld(m, "RO_ID")->AsInteger() <= 0) return;
  if (m->State() == dsInsert) return;
  if (IsEditMode(m->State())) m->Cancel();
  const int bit = d->CurrentTechnology;
  const int room = fld(m, "RO_ID")->AsInteger();
  const int line = fld(m, "IS_ID")->AsInteger();
  QStringList chGroups;  // the box groups of the deleted lines
  const auto storedRoom = [](int roomId) {
    return !userRows(QStringLiteral("SELECT RO_ID FROM ROOM WHERE RO_ID = :RO_ID"), {{QStringLiteral("RO_ID"), roomId}})
                .isEmpty();
  };
  const auto deleteLineRows = [d, m, &chGroups](int id) {
    // The stored row goes first and then the record in memory. DeleteCurrentLine works on the
    // current record, so the line must be located before the call; it also collects the line's box
    // group for the recheck.
    userRows(QStringLiteral("DELETE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = :IS_ID"), {{QStringLiteral("IS_ID"), id}});
    if (m->Locate(QStringLiteral("IS_ID"), id)) d->DeleteCurrentLine(&chGroups);
  };
  const auto deleteRoomCopies = [](int roomId) {
    for (const char* t : {"LOAD_CALCULATION_3_ROOM", "LOAD_CALCULATION_2_ROOM", "LOAD_CALCULATION_1_ROOM"})
      userRows(QStringLiteral("DELETE FROM %1 WHERE RO_ID = :RO_ID").arg(QString::fromLatin1(t)),
               {{QStringLiteral("RO_ID"), roomId}}, true);
  };
  if (IsPackagedBit(bit)) {
    // The whole combination: every line of the line's grouping (the line alone without one).
    const int group = fld(m, "GR_ID")->AsInteger();
    if (group > 0 && d->HasGroups(5, nullptr, group, bit) &&
        !d->ConfirmReset(3, 0, 7, QString(), room, Mode, nullptr, line, group, bit))
      return;
    setLastUsedStep(7, true);
    // Line and room are collected as pairs beforehand, since the deletion changes the table being
    // scanned. With grouping 7, each line whose GR_ID is 7 is taken; without a grouping, just the
    // current line.
    QList<QPair<int, int>> lines;
    {
      TControlsDisabler off(m);
      for (m->First(); !m->Eof(); m->Next())
        if (group > 0 ? fld(m, "GR_ID")->AsInteger() == group : fld(m, "IS_ID")->AsInteger() == line)
          lines << qMakePair(fld(m, "IS_ID")->AsInteger(), fld(m, "RO_ID")->AsInteger());
    }
    {
      TControlsDisabler off(m);
      for (auto [id, roomId] : lines) {
        // A room that is no longer stored has no rows to delete, so only its line in memory is
        // removed.
        if (!storedRoom(roomId)) {
          if (m->Locate(QStringLiteral("IS_ID"), id)) d->DeleteCurrentLine(&chGroups);
          continue;
        }
        deleteRoomCopies(roomId);
        userRows(QStringLiteral("DELETE FROM INDOOR_UNIT_SELECTION WHERE RO_ID = :RO_ID AND %1")
                     .arg(group > 0 ? QStringLiteral("GR_ID = :ID") : QStringLiteral("IS_ID = :ID")),
                 {{QStringLiteral("RO_ID"), roomId}, {QStringLiteral("ID"), group > 0 ? group : id}});
        if (m->Locate(QStringLiteral("IS_ID"), id)) d->DeleteCurrentLine(&chGroups);
        // A room the combination made has nothing left to hold.
        userRows(QStringLiteral("DELETE FROM ROOM WHERE RO_ID = :RO_ID AND NOT EXISTS (SELECT 1 FROM "
                                "INDOOR_UNIT_SELECTION I WHERE I.RO_ID = :RO_ID)"),
                 {{QStringLiteral("RO_ID"), roomId}});
      }
      // Runs after the loop, when the groupings left without lines can be recognised, and before
      // the commit, so that both are stored together.
      d->DeleteOrphanGroups();
      DataModule_Main->IBTransaction_User->CommitRetaining();
    }
    reloadSelection(0);
    RefreshGrid();
    UpdateNextButton(0);
    return;
  }
  if (d->HasGroups(2, nullptr, 0, -1)) {
    const QString text = roomResetText();
    if (!d->ConfirmReset(1, 1, 7, text, room, Mode, nullptr, 0, 0, bit)) return;
  }
  setLastUsedStep(7, true);
  // Holding UnitCountRunning keeps the count written below from starting ChangeUnitCount, which
  // would add or remove lines itself.
  Hold running(UnitCountRunning);
  d->DetachBeforeInsert();
  const auto attach = qScopeGuard([d] { d->AttachBeforeInsert(); });
  // The room's count and its lines change as one piece of work, committed once.
  TSelectionSaveBatch batch(d);
  try {
    // A later line takes one unit off the room: a count of 3 becomes 2, and the count does not go
    // below 1. The room's first line takes the room and its remaining lines with it, in the other
    // branch.
    if (fld(m, "Not_First_Room")->AsBoolean()) {
      deleteLineRows(line);
      if (m->Locate(QStringLiteral("RO_ID;Not_First_Room"), QVariantList{room, false})) {
        const int count = std::max(1, fld(m, "RO_NUMBER_OF_IU")->AsInteger() - 1);
        m->Edit();
        d->SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), d->Guard_RO_NUMBER_OF_IU, count, 3);
        m->Post();
        if (fld(m, "IS_IU_TYPE")->AsString() == QLatin1String("ZQD3") && count == 1) {
          // A unit of this type comes in pairs.
          m->Edit();
          // Deleting one of the two brings the count to 1, which this type does not allow. The
          // count goes back to 2 and a fresh line of the same type is appended, so in effect the
          // deleted unit is replaced by an empty one.
          d->SetFieldGuarded(m, QStringLiteral("RO_NUMBER_OF_IU"), d->Guard_RO_NUMBER_OF_IU, 2, 3);
          m->Post();
          if (!d->IBQ_Room->Active()) {
            d->IBQ_Room->ParamByName(QStringLiteral("SE_ID")).SetValue(fld(d->IBQ_Selection, "SE_ID")->Value());
            d->IBQ_Room->Open();
          }
          d->IBQ_Room->Refresh();
          m->SetIndexName(QString());
          d->AppendRoomLine(room);
          m->Edit();
          d->SetFieldGuarded(m, QStringLiteral("IS_IU_TYPE"), d->Guard_IS_IU_TYPE, QStringLiteral("ZQD3"), 1);
          m->Post();
          m->SetIndexName(QStringLiteral("MemT_Selection_Index_1"));
        }
      }
    } else {
      deleteRoomCopies(room);
      QList<int> ids;
      {
        TControlsDisabler off(m);
        for (m->First(); !m->Eof(); m->Next())
          if (fld(m, "RO_ID")->AsInteger() == room) ids << fld(m, "IS_ID")->AsInteger();
      }
      for (int id : ids) deleteLineRows(id);
      // Lines of the room that another product line shows go with it.
      userRows(QStringLiteral("DELETE FROM INDOOR_UNIT_SELECTION WHERE RO_ID = :RO_ID"), {{QStringLiteral("RO_ID"), room}});
      userRows(QStringLiteral("DELETE FROM ROOM WHERE RO_ID = :RO_ID"), {{QStringLiteral("RO_ID"), room}});
    }
    batch.Commit();
  } catch (...) {
    // The database took the work back: the lines show what is stored.
    batch.Rollback();
    reloadSelection(line);
    throw;
  }
  // Done after the commit, when the remaining lines are final; a box may now be larger than its
  // group needs.
  RecheckChBoxGroups(chGroups);
  RefreshGrid();
  UpdateNextButton(0);
}

void TForm_Selection::OpenCombinationsDialog(bool requireColumn) {
  TDataModule_Selection* d = dm();
  const int bit = d->CurrentTechnology;
  // The dialog can be asked for by the timer, the menu and NEXT, so a second request is ignored
  // while one is open. Lines that are not packaged have no combinations.
  if (!IsPackagedBit(bit) || CombinationsOpen || !Form_Draw) return;
  if (requireColumn && !AA_DBGrid_IU_Selection->CurrentColumn()) return;
  Hold open(CombinationsOpen);
  TMemTable* m = d->MemT_Selection;
  if (m->Active() && IsEditMode(m->State())) m->Post();
  TForm_Infos infos(TForm_Params{QVariant(), bit});
  if (Form_Draw->ShowModalForm(Form_Selection_KELDA, this, &infos) != QDialog::Accepted) return;
  const QString outdoorUnit = infos.Result<QString>(0);
  if (outdoorUnit.isEmpty()) return;
  // The line is remembered before the combination is added, because the reload that follows builds
  // the table anew.
  CombinationLineId = m->Active() && !m->IsEmpty() ? fld(m, "IS_ID")->AsInteger() : 0;
  const QStringList added = d->ApplyCombination(outdoorUnit);
  // Without a line to come back to, the combination's first line is shown.
  reloadSelection(CombinationLineId > 0 ? CombinationLineId : added.value(0).toInt());
  EmptyLine[bit] = m->IsEmpty();
  UpdateNextButton(1);
  ShowTotals();
}

void TForm_Selection::LoadCalculationClick() {
  TDataModule_Selection* d = dm();
  const int bit = d->CurrentTechnology;
  if (bit != 1 && bit != 2 && bit != 4 && bit != 128 && bit != 1024) return;
  TMemTable* m = d->MemT_Selection;
  if (!m->Active() || m->IsEmpty() || fld(m, "RO_ID")->AsInteger() <= 0) return;
  AA_DBGrid_IU_Selection->LockInput();
  // RefreshGrid unlocks the grid and also refreshes lines and totals, on every way out and so
  // after a declined question too.
  const auto unlock = qScopeGuard([this] { RefreshGrid(); });
  if (d->HasGroups(2, nullptr, 0, -1) &&
      !d->ConfirmReset(1, 1, 7, roomResetText(), fld(m, "RO_ID")->AsInteger(), Mode, nullptr, 0, 0, bit))
    return;
  OpenLoadCalculation();
}

void TForm_Selection::OpenLoadCalculation() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  if (!Form_Draw || !m->Active() || m->IsEmpty()) return;
  const int room = fld(m, "RO_ID")->AsInteger();
  TControlsDisabler off(m);
  TBookmarkKeeper position(m);
  const bool keptCalc = m->AutoCalcFields();
  m->SetAutoCalcFields(false);
  const auto calcBack = qScopeGuard([m, keptCalc] { m->SetAutoCalcFields(keptCalc); });
  // Held so that the loads written below do not go through LoadChange, which would ask its
  // question line by line.
  Hold guard(guardLoad_);

  TForm_Infos infos(TForm_Params{room});
  // A total of -1 means that no value was returned. It is the starting value, so a load the dialog
  // leaves alone does not overwrite the lines.
  infos.Results = {QVariant::fromValue(TRoomLoadTotals{-1, -1})};
  if (Form_Draw->ShowModalForm(Form_selection_Load_Calculation, this, &infos) != QDialog::Accepted) return;
  if (d->CurrentTechnology != 1) return;
  const TRoomLoadTotals totals = infos.Result<TRoomLoadTotals>(0);
  // The first line of the room carries the valid unit count, which divides the loads.
  if (!m->Locate(QStringLiteral("RO_ID;Not_First_Room"), QVariantList{room, false})) return;
  const int units = fld(m, "RO_NUMBER_OF_IU")->AsInteger();
  if (units == 0) return;
  TIBQuery* sel = d->IBQ_Selection;
  // The project setting decides which cooling column is filled. With sensible loads the room's
  // cooling is multiplied by an average factor: 9 kW over 3 units with a factor of 0.8 gives 2.4
  // kW per line. Heating is divided without a factor.
  const bool sensible = fld(sel, "SE_USE_SENSIBLE_CF")->AsString() == QLatin1String("1");
  const double factor = sensible && DataModule_Reference
                            ? DataModule_Reference->GetAverageSensibleFactor(QStringLiteral("VRF2P"),
                                                                             fld(sel, "SE_FAN_SPEED")->AsInteger())
                            : 1.0;
  QList<int> ids;
  for (m->First(); !m->Eof(); m->Next())
    if (fld(m, "RO_ID")->AsInteger() == room) ids << fld(m, "IS_ID")->AsInteger();
  for (int id : ids) {
    if (!m->Locate(QStringLiteral("IS_ID"), id)) continue;
    m->Edit();
    if (totals.HeatingKw != -1) fld(m, "IS_HEAT_LOAD")->SetAsFloat(RoomLoadShare(totals.HeatingKw, units));
    if (totals.CoolingKw != -1) {
      TField* set = fld(m, sensible ? "IS_SENSIBLE_COOLING_LOAD" : "IS_TOTAL_COOLING_LOAD");
      TField* cleared = fld(m, sensible ? "IS_TOTAL_COOLING_LOAD" : "IS_SENSIBLE_COOLING_LOAD");
      set->SetAsFloat(RoomLoadShare(totals.CoolingKw, units, sensible ? factor : 1.0));
      cleared->Clear();
    }
    m->Post();
  }
  setLastUsedStep(7, true);
}

// Moves the lines that have the current line's range to another range, for the present product
// line. Two questions come first; then the range is set line by line, and the range hook carries
// unit and box along as answered.
void TForm_Selection::MigrateRange(const QString& target) {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  if (!m->Active() || m->IsEmpty()) return;
  const QString source = fld(m, "IS_TECHNOLOGY_CATEGORY")->AsString();
  if (source == target) return;
  const bool sourceBoxes = DataModule_Reference && DataModule_Reference->TechnologyUsesChBox(source);
  const bool targetBoxes = DataModule_Reference && DataModule_Reference->TechnologyUsesChBox(target);
  const int current = fld(m, "IS_ID")->AsInteger();
  // BatchUpdate tells the range hook to use MigrateCarry instead of asking for each line. The
  // drawings are kept when both ranges agree on using boxes.
  d->BatchUpdate = true;
  d->KeepDrawings = sourceBoxes == targetBoxes;
  // Clears each batch flag on every exit, a declined question included. A flag left set would
  // silence the questions of later single changes and keep IsBusy true.
  const auto done = qScopeGuard([this, d, m, current] {
    d->BatchUpdate = false;
    d->KeepDrawings = false;
    d->ChBoxGroupGuard = false;
    d->ChBoxCodeGuard = false;
    MigrateCarry = false;
    if (m->Active()) m->Locate(QStringLiteral("IS_ID"), current);
    RefreshGrid();
  });
  if (d->HasGroups(0, nullptr, 0, d->CurrentTechnology) &&
      ShowMessageDialog(SelText("_MsgConf_Erase_Group_Type", "Warning ! If you change the type of selection, all your "
                                                              "groupings will be deleted."),
                        mtConfirmation, mbYesNo, 0, 2, mrYes, 0) != mrYes)
    return;
  MigrateCarry = ShowMessageDialog(SelText("_MsgConf_Migrate_IU_CHBox", "Do you also want migrate indoor units and CH "
                                                                         "boxes ?"),
                                   mtConfirmation, mbYesNo, 0, 1, mrYes, 0) == mrYes;
  BeginWaitCursor();
  const auto cursor = qScopeGuard([] { EndWaitCursor(); });
  // The ids are collected first: setting the new range makes a line fail the very test that finds
  // it.
  QList<int> ids;
  {
    TControlsDisabler off(m);
    for (m->First(); !m->Eof(); m->Next())
      if (fld(m, "IS_TECHNOLOGY_CATEGORY")->AsString() == source) ids << fld(m, "IS_ID")->AsInteger();
  }
  // The category hook runs for each line; the box hooks stay off.
  d->ChBoxGroupGuard = true;
  d->ChBoxCodeGuard = true;
  for (int id : ids) {
    if (!m->Locate(QStringLiteral("IS_ID"), id)) continue;
    m->Edit();
    fld(m, "IS_TECHNOLOGY_CATEGORY")->SetAsString(target);
    if (!targetBoxes) {
      fld(m, "IS_CHBOX_GROUP")->Clear();
      fld(m, "IS_CH_CODE")->Clear();
    }
    m->Post();
  }
  // Resets of single lines closed the groupings.
  if (!d->IBQ_Groups->Active()) {
    d->RefreshGroups();
    d->RefreshGroupLookup();
  }
}

void TForm_Selection::PopupMenu_GridPopup() {
  TDataModule_Selection* d = dm();
  TMemTable* m = d->MemT_Selection;
  if (pm_Extra) {
    // The migration item is its sub-menu's own action.
    if (QMenu* sub = pm_Extra->menu<QMenu*>())
      delete sub;
    else
      delete pm_Extra;
    pm_Extra = nullptr;
  }
  const int bit = d->CurrentTechnology;
  const bool noLine = !m->Active() || m->IsEmpty() || fld(m, "IS_ID")->AsInteger() == 0;
  const bool vrf = IsVrfLine(bit);
  if (noLine) {
    pm_Combination_Selection->setVisible(!vrf);
    pm_Combination_Selection->setText(SelText("_Text_Add_Combination", "Add a new grouping"));
    pm_Add_Room->setVisible(vrf);
    for (QAction* a : {pm_Delete_Line, pm_Load_Calculation, pm_Separator1, pm_Separator2}) a->setVisible(false);
    return;
  }
  pm_Delete_Line->setVisible(true);
  if (vrf) {
    pm_Add_Room->setVisible(true);
    pm_Load_Calculation->setVisible(bit == 1 && Mode == 1);
    pm_Combination_Selection->setVisible(false);
    pm_Combination_Selection->setText(CombinationCaption);
    pm_Delete_Line->setText(DeleteCaption);
    if (bit == 1) {
      auto* migration = new QMenu(SelText("_Text_Migration", "Migration to..."), PopupMenu_Grid);
      migration->setObjectName("pm_Migration");
      pm_Extra = migration->menuAction();
      TIBQuery* ranges = Mode == 1 ? d->IBQ_lkup_Range_Load : d->IBQ_lkup_Range_Reference;
      if (!ranges->Active()) ranges->Open();
      ranges->SetFiltered(true);
      // The list can hold a range code more than once, so each code gets a single menu entry.
      QSet<QString> seen;
      for (ranges->First(); !ranges->Eof(); ranges->Next()) {
        const QString code = fld(ranges, "TC_CODE")->AsString();
        if (seen.contains(code)) continue;
        seen << code;
        QAction* a = migration->addAction(fld(ranges, "TC_SHORT_NAME")->AsString());
        a->setObjectName(code);
        connect(a, &QAction::triggered, this, [this, code] { sys::RunInBoundary([this, code] { MigrateRange(code); }); });
      }
      ranges->SetFiltered(false);
      PopupMenu_Grid->insertMenu(pm_Separator2, migration);
    }
  } else {
    pm_Add_Room->setVisible(false);
    pm_Load_Calculation->setVisible(false);
    pm_Combination_Selection->setVisible(true);
    pm_Combination_Selection->setText(SelText("_Text_Add_Combination", "Add a new grouping"));
    const QString group = fld(m, "lkup_GroupName")->AsString();
    // A named grouping puts its name into the delete item and adds the renaming item. Without a
    // name the plain delete text returns, since an earlier opening may have changed it.
    if (!group.isEmpty()) {
      const QString suffix = QStringLiteral(" : \"") + group + u'"';
      pm_Delete_Line->setText(SelText("_Text_Group_Clear_Group", "Clear Grouping") + suffix);
      pm_Extra = new QAction(SelText("_Text_Group_Rename_Group", "Rename") + suffix, PopupMenu_Grid);
      pm_Extra->setObjectName("pm_Rename_Group");
      connect(pm_Extra, &QAction::triggered, this, [this] {
        sys::RunInBoundary([this] {
          if (!Form_Selection_Groups) return;
          Form_Selection_Groups->RenameCurrentGroup();
          RefreshGrid();
        });
      });
      PopupMenu_Grid->insertAction(pm_Separator2, pm_Extra);
    } else {
      pm_Delete_Line->setText(DeleteCaption);
    }
  }
  pm_Separator1->setVisible(true);
  pm_Separator2->setVisible(true);
}

void TForm_Selection::FormResize() {
  if (!Form_Draw) return;
  TAA_DBGrid* g = AA_DBGrid_IU_Selection;
  // The current line's logo sits in the skin's technology frame, which leaves the grid the
  // whole height of the panel.
  selui::PlaceInTechnologyFrame(Label_TCS, Image_Logo);
  // With NEXT at a height of 600 the grid is 441 high and ends at 525, which leaves 75 for the
  // totals panel and the space above the button. The panel follows 2 pixels under the grid, so the
  // two have to be moved together.
  g->setGeometry(g->x(), 84, Form_Draw->width() - g->x() - 42, Form_Draw->AA_Button_Next->y() - 84 - 75);
  Panel_Sum->move(g->x(), g->y() + g->height() + 2);
}

// Returns an empty text for any field that is not one of the two capacities. The title callback in
// the constructor relies on this to fall back to the column's own caption.
QString TForm_Selection::CapacityTitle(const QString& field, int bit) {
  const bool maximum = bit == 2 || bit == 4 || bit == 16;
  if (field == QLatin1String("iu_nominal_heating_capacity"))
    return maximum ? SelText("_Title_Max_Heating_Cap", "MAXIMUM HEATING CAPACITY (kW)")
                   : SelText("_Title_Nominal_Heating_Cap", "NOMINAL HEATING CAPACITY (kW)");
  if (field == QLatin1String("iu_nominal_cooling_capacity"))
    return maximum ? SelText("_Title_Max_Cooling_Cap", "MAXIMUM COOLING CAPACITY (kW)")
                   : SelText("_Title_Nominal_Cooling_Cap", "NOMINAL COOLING CAPACITY (kW)");
  return {};
}

// Sets visibility, width and locks of the columns for the current product line and mode. It also
// serves the grid of the groupings step, where groupingsGrid adds the grouping column and narrows
// others. It reads CurrentTechnology, so the line must be switched first.
void TForm_Selection::ConfigureColumns(TAA_DBGrid* grid, int mode, bool groupingsGrid) {
  TDataModule_Selection* d = DataModule_Selection;
  if (!grid || !d) return;
  const int bit = d->CurrentTechnology;
  // The orientations' names are wider than their column.
  if (TColumn* c = columnOf(grid, QStringLiteral("lkup_Orientation"))) c->AA_DropDownWidth = 110;
  // A reference with its power mode's range.
  if (TColumn* c = columnOf(grid, QStringLiteral("lkup_IU_Reference"))) c->AA_DropDownWidth = 190;
  if (mode == 1 && bit == 1) {
    // The selection's setting decides which of the two cooling columns is shown; with the query
    // closed it is the total load.
    TIBQuery* sel = d->IBQ_Selection;
    const bool sensible = sel->Active() && fld(sel, "SE_USE_SENSIBLE_CF")->AsString() == QLatin1String("1");
    setColumn(grid, "IS_HEAT_LOAD", true, 55, 0);
    setColumn(grid, "IS_TOTAL_COOLING_LOAD", !sensible, 55, 0);
    setColumn(grid, "IS_SENSIBLE_COOLING_LOAD", sensible, 55, 0);
    // Wide enough for a range with its capacities on one line (the groupings grid has its
    // grouping column besides: there the columns fill its view at the window's default width).
    // Longer words for cooling and heating than the English ones widen it by what they take more.
    int longer = 0;
    if (TColumn* c = columnOf(grid, QStringLiteral("lkup_Range_Load"))) {
      const QFontMetrics fm(c->Font());
      longer = std::max(0, fm.horizontalAdvance(SelText("_Text_Cool", "Cool") + SelText("_Text_Heat", "Heat")) -
                               fm.horizontalAdvance(QStringLiteral("CoolHeat")));
    }
    setColumn(grid, "lkup_Range_Load", true, (groupingsGrid ? 228 : 290) + longer, 0);  // room for the orientation and change-over box titles
    for (const char* f : {"lkup_Range_Reference", "lkup_IU_Reference", "iu_nominal_cooling_capacity",
                          "iu_nominal_heating_capacity", "lkup_ou_code"})
      setColumn(grid, f, false, 0, 1);
    setColumn(grid, "lkup_GroupName", groupingsGrid, 0, 1);
    setColumn(grid, "RO_NUMBER_OF_IU", true, 0, 0);
    setColumn(grid, "lkup_Picture", true, 0, 0);
    return;
  }
  const bool vrf = IsVrfLine(bit);
  // On these lines the user picks range and unit in the grid. On the others the lines come from a
  // combination, so type, reference and count are locked, and the outdoor unit and the grouping
  // are shown instead.
  if (vrf) {
    setColumn(grid, "lkup_Range_Reference", true, 100, 0);
    setColumn(grid, "lkup_GroupName", groupingsGrid, 80, 1);
    setColumn(grid, "lkup_ou_code", false, 0, -1);
  } else {
    setColumn(grid, "lkup_Range_Reference", false, 0, 1);
    setColumn(grid, "lkup_GroupName", true, 70, 1);
    setColumn(grid, "lkup_ou_code", true, 70, 1);
  }
  setColumn(grid, "iu_nominal_heating_capacity", true, 80, 1, CapacityTitle(QStringLiteral("iu_nominal_heating_capacity"), bit));
  setColumn(grid, "iu_nominal_cooling_capacity", true, 80, 1, CapacityTitle(QStringLiteral("iu_nominal_cooling_capacity"), bit));
  setColumn(grid, "lkup_IU_Reference", true, groupingsGrid ? 125 : 150, vrf ? 0 : 1);
  for (const char* f : {"IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD", "lkup_Range_Load"})
    setColumn(grid, f, false, 0, 1);
  setColumn(grid, "RO_NUMBER_OF_IU", true, 0, vrf ? 0 : 1);
  setColumn(grid, "lkup_Picture", true, 0, vrf ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------

// Shown by the step on its own: the keyboard stays with the grid (a click closes the tip).
TForm_TC_Info::TForm_TC_Info()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
  setObjectName("Form_TC_Info");
  setProperty(kHintProperty, true);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The tip deletes itself when it closes, which is why it is held in a QPointer and not owned by
  // the page.
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(237, 238, 240));
  setPalette(pal);
  Image_Logo = new QLabel(this);
  Image_Logo->setObjectName("Image_Logo");
  Label_TC_Info = new QLabel(this);
  Label_TC_Info->setObjectName("Label_TC_Info");
  QFont f(QStringLiteral("Arial Narrow"));
  f.setBold(true);
  Label_TC_Info->setFont(f);
  // The labels let clicks through to the window, so a click on logo or text closes the tip as
  // well.
  for (QLabel* l : {Image_Logo, Label_TC_Info}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  TimerShow.setInterval(10);
  TimerShow.setSingleShot(true);
  // The tip closes by itself after five seconds, counted from the moment it is shown.
  TimerClose.setInterval(5000);
  TimerClose.setSingleShot(true);
  connect(&TimerShow, &QTimer::timeout, this, [this] { TimerShowTimer(); });
  connect(&TimerClose, &QTimer::timeout, this, [this] {
    TimerClose.stop();
    close();
  });
}

// Sizes and places the tip, then shows it. All of this happens before show, so the window does not
// jump on the screen.
void TForm_TC_Info::TimerShowTimer() {
  TimerShow.stop();
  const int logoBit = (Bit == 1024) ? 2 : (Bit == 128) ? 4 : Bit;
  Image_Logo->setPixmap(ProductLineLogo(logoBit, true));
  Image_Logo->adjustSize();
  Label_TC_Info->setText(SelText("_Caption_TC_Info", "Use right click to open a menu to manage data in the grid."));
  Label_TC_Info->adjustSize();
  // The wider of the two labels sets the width: a logo of 110 and a text of 300 give 324, with the
  // logo centred at 107 and the text starting at 12.
  const int width = std::max(Image_Logo->width(), Label_TC_Info->width()) + 24;
  Image_Logo->move((width - Image_Logo->width()) / 2, 10);
  Label_TC_Info->move(12, Image_Logo->y() + Image_Logo->height() + 8);
  resize(width, Label_TC_Info->y() + Label_TC_Info->height() + 12);
  if (Form_Draw) move(Form_Draw->geometry().center() - rect().center());
  // Never over the rows the user is working on: under the grid's last row when there is room in
  // the grid, else above the bottom bar.
  if (Form_Draw && Form_Selection && Form_Selection->AA_DBGrid_IU_Selection && Form_Selection->AA_DBGrid_IU_Selection->isVisible()) {
    TAA_DBGrid* grid = Form_Selection->AA_DBGrid_IU_Selection;
    QWidget* view = grid->viewport();
    const TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->DataSet() : nullptr;
    const int count = data && data->Active() ? data->RecordCount() : 0;
    int lastRowBottom = 0;
    // Walks the rows that hold data, bounded by the rows the grid has, and keeps the bottom of the
    // last one that has a visible cell. Without data it stays 0.
    for (int r = grid->TitleOffset(); r < grid->TitleOffset() + count && r < grid->RowCount(); ++r)
      if (const QRect cell = grid->GetCellBounds(grid->IndicatorOffset(), r); !cell.isEmpty()) lastRowBottom = cell.bottom();
    const QRect rows(view->mapToGlobal(QPoint(0, 0)), QSize(view->width(), lastRowBottom + 1));
    // At the foot of the grid, where rows come last; below the rows when they reach it.
    const int barTop = Form_Draw->AA_Button_Next->mapToGlobal(QPoint(0, 0)).y() - 4;
    // With the bar at 690, the grid's foot at 700 and a tip 80 high, foot is 602. Rows ending at
    // 500 leave room for it there. Rows ending at 650 do not, and the tip moves to 610, the
    // smaller of 658 and 610, so that it stays above the bar.
    const int foot = std::min(view->mapToGlobal(QPoint(0, view->height())).y(), barTop) - 8 - height();
    move(x(), foot > rows.bottom() ? foot : std::min(rows.bottom() + 8, barTop - height()));
  }
  show();
  TimerClose.start();
}

void TForm_TC_Info::mousePressEvent(QMouseEvent*) { close(); }

void TForm_TC_Info::closeEvent(QCloseEvent* event) {
  // Compared with this object first, because a newer tip may already have taken the global
  // pointer.
  if (Form_TC_Info == this) Form_TC_Info = nullptr;
  QWidget::closeEvent(event);
}

// Closes any earlier tip, so one exists at a time. The display waits for the timer, so when
// LoadTechnologyStep switches through several product lines in a row, the tips in between are
// normally replaced before they appear.
void ShowTechnologyTip(int bit) {
  CloseTechnologyTip();
  Form_TC_Info = new TForm_TC_Info;
  Form_TC_Info->Bit = bit;
  Form_TC_Info->TimerShow.start();
}

// Can be called at any time, also without a tip. The global pointer is cleared before close, so
// closeEvent finds nothing left to reset. Stopping both timers keeps a tip that has not appeared
// yet from showing itself afterwards.
void CloseTechnologyTip() {
  if (!Form_TC_Info) return;
  TForm_TC_Info* tip = Form_TC_Info;
  Form_TC_Info = nullptr;
  tip->TimerShow.stop();
  tip->TimerClose.stop();
  tip->close();
  // The deletion that close requests takes place later in the event loop, so the tip can still be
  // asked here. A second deleteLater on the same object has no further effect.
  if (!tip->isVisible()) tip->deleteLater();
}

// moc's code for the classes of uForm_Selection.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection.cpp"
