/*
 * Runs the modal dialog in which the user picks a combination of outdoor and indoor units for one
 * product line, then sets the units and rooms of its detail rows. The constructor lays out the
 * controls, FormCreate hooks the events, and PrepareDialog picks the line from the first parameter
 * and installs filters and a scroll handler on datasets owned by DataModule_Selection. From then
 * on, scrolling the combinations table rebuilds the detail through ShowCombinationDetail, and a
 * short timer settles the grid cursors afterwards. OK posts, validates and commits before the
 * dialog closes. Because those datasets outlive the dialog and their handlers point to it,
 * giveBack must detach them when it closes or is destroyed.
 */
#include "selection_ui/uForm_Selection_KELDA.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/AA_Graphics.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Reference.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uMarketExclusionFragments.h"
#include "selection/uSelection_Sql.h"
#include "selection_ui/uOutdoorUnitBox.h"

QPointer<TForm_Selection_KELDA> Form_Selection_KELDA;

namespace {

// Gives the three grids one common look. The indicator column is taken out of the default options
// here, so callers that need more options must add to Options() rather than replace it.
TAA_DBGrid* grid(QWidget* parent, const char* name, const QRect& place) {
  auto* g = new TAA_DBGrid(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setGeometry(place);
  g->SetAA_TitleHeight(40);
  g->SetDefaultRowHeight(18);
  g->SetGridLineWidth(2);
  g->SetAA_LineColor(Qt::white);
  g->SetAA_AlternateColor(QColor(0xD3, 0xD4, 0xD5));
  g->SetOptions(g->Options() & ~TDBGridOptions(dgIndicator));
  return g;
}

// How much wider than designed the dialog is: the combinations grid's unit and capacity columns.
constexpr int kWider = 50;

// Columns are appended, so the order of the calls is the column order. Timer_SetFocusTimer relies
// on it when it addresses the detail's columns 0 and 1 by index.
TColumn* column(TAA_DBGrid* g, const char* field, const QString& title, int width, bool readOnly) {
  TColumn* c = g->Columns().Add();
  c->SetFieldName(QString::fromLatin1(field));
  c->Title().SetCaption(title);
  c->Title().SetAlignment(taCenter);
  c->Title().SetColor(QColor(96, 96, 96));
  c->SetWidth(width);
  c->SetReadOnly(readOnly);
  return c;
}

// Puts one caption over several columns. With GroupTitle set, FieldName carries the caption text
// instead of the name of a data field, and Fields is emptied first so that only the listed columns
// belong to the group.
void groupTitle(TAA_DBGrid* g, const QString& title, const QStringList& fields) {
  TAA_DBGridKeyField& group = g->AA_KeyFields().Add();
  group.GroupTitle = true;
  group.FieldName = title;
  group.Fields.clear();
  for (const QString& f : fields) group.AddEntry(f);
  group.Color = QColor(189, 39, 46);
  group.FontColor = Qt::white;
}

// A rule on a field's value that colours some columns, hiding them when asked.
void colourRule(TAA_DBGrid* g, const char* field, const char* value, const QStringList& columns, const QColor& colour,
                bool hide = false) {
  // A rule goes into the same AA_KeyFields list as the group titles, but compares the field named
  // here with KeyValue. The value is text even for numeric fields, such as "1" for FI_ALT.
  TAA_DBGridKeyField& rule = g->AA_KeyFields().Add();
  rule.FieldName = QString::fromLatin1(field);
  rule.KeyValue = QString::fromLatin1(value);
  rule.Fields.clear();
  for (const QString& c : columns) {
    TAA_Field& e = rule.AddEntry(c);
    e.Color = colour;
    e.OwnsColor = true;
    e.ShowValue = !hide;
  }
}

// Ties a product line's bit to its caption (translation key and fallback text) and to the filter
// expression that PrepareDialog sets on the unit offer.
struct TLineTexts {
  int bit;
  const char* titleKey;
  const char* title;
  const char* exchangers;
};
// Each bit is a separate power of two. Bits 1, 128 and 1024 have no row, so a lookup for them
// finds nothing. The MULTI row is the one whose filter accepts two TC_CODE values.
const TLineTexts kLines[] = {
    {2, "_Title_Solvane_Combinations", "SOLVANE COMBINATIONS", "TC_CODE='WMB' AND IT_HEAT_EXCHANGER=1"},
    {4, "_Title_KELDA_Combinations", "KELDA COMBINATIONS", "TC_CODE='KELDA' AND IT_HEAT_EXCHANGER=1"},
    {8, "_Title_MULTI_Combinations", "MULTI COMBINATIONS", "(TC_CODE='MULTI' OR TC_CODE='MONO') AND IT_HEAT_EXCHANGER=1"},
    {16, "_Title_QJ_Combinations", "QJ COMBINATIONS", "TC_CODE='QJ' AND IT_HEAT_EXCHANGER=1"},
    {32, "_Title_DAVREL_Combinations", "DAVREL COMBINATIONS", "TC_CODE='DAVREL' AND IT_HEAT_EXCHANGER=1"},
    {64, "_Title_BRAVENTOL_Combinations", "BRAVENTOL COMBINATIONS", "TC_CODE='BRAVENTOL' AND IT_HEAT_EXCHANGER=1"},
    {256, "_Title_KORVALENTIS_Combinations", "KORVALENTIS COMBINATIONS", "TC_CODE='KORVALENTIS' AND IT_HEAT_EXCHANGER=1"},
    {512, "_Title_BRAVENTOLS_Combinations", "BRAVENTOL S COMBINATIONS", "TC_CODE='BRAVENTOLS' AND IT_HEAT_EXCHANGER=1"},
};

// Answers null for a bit without a row, so callers must test the result before reading its texts.
const TLineTexts* lineTexts(int bit) {
  for (const TLineTexts& l : kLines)
    if (l.bit == bit) return &l;
  return nullptr;
}

// The picture of an indoor-unit type (empty when the type has none).
QByteArray typePicture(const QString& typeCode) {
  TMemTable* types = DataModule_Reference ? DataModule_Reference->kbmMemTable_IU_Type : nullptr;
  // Painting can ask for a picture before the reference data is open, hence an empty answer here
  // rather than a lookup on a closed table.
  if (!types || !types->Active() || typeCode.isEmpty()) return {};
  return types->Lookup(QStringLiteral("IT_CODE"), typeCode, QStringLiteral("IT_PICTURE")).toByteArray();
}

// First half of the way from a unit to its picture: the unit code gives the type code here, and
// typePicture turns that into the image. An unknown or empty unit ends in an empty type and so in
// no picture.
QString unitType(const QString& unitCode) {
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Indoor_Unit : nullptr;
  if (!units || !units->Active() || unitCode.isEmpty()) return {};
  return units->Lookup(QStringLiteral("IU_CODE"), unitCode, QStringLiteral("IT_CODE")).toString();
}

// The unit's type picture in the left 50 pixels of a FI_LOOKUP_IU cell that holds a unit, except
// in the cell being edited.
void drawUnitPicture(TAA_DBGrid* grid, QPainter& painter, const QRect& rect, TColumn* column, TGridDrawState state,
                     const QString& typeCode) {
  if (!column || column->FieldName() != QLatin1String("FI_LOOKUP_IU")) return;
  // All three conditions must hold to skip the picture. A selected cell without focus, or with the
  // editor closed, still gets it; with the editor open the picture would be painted where the user
  // is typing.
  if ((state & gdSelected) && grid->hasFocus() && grid->EditorMode()) return;
  const QByteArray picture = typePicture(typeCode);
  if (picture.isEmpty()) return;
  DrawPictureInRect(painter, picture, 5, QRect(rect.left(), rect.top(), 50, rect.height()));
}

}  // namespace

// The small hint window of the legend button. It is created anew at each opening and deleted at
// each closing by the dialog's AA_ButtonEx_LegendClick.
TForm_Selection_KELDA_Legend::TForm_Selection_KELDA_Legend(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName(QStringLiteral("Form_Selection_KELDA_Legend"));
  SetCaption(TextOr("_Title_Hint", "HINT"));
  resize(271, 172);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  frame->setGeometry(6, 68, 258, 78);
  lbl_Control1Max = NewLabel(this, QStringLiteral("lbl_Control1Max"), QString(), QRect(11, 71, 248, 71), TTextLook().Wrapped());
  // The legend button's icon: the square at the left of its picture.
  if (const QPixmap* icon = FormResource()->Picture(QStringLiteral("ImageIdle_Legend"))) {
    Image_Icon->setPixmap(icon->copy(0, 0, kSkinIconSize, kSkinIconSize));
    Image_Icon->setGeometry(8, 31, kSkinIconSize, kSkinIconSize);
  }
  lbl_Control1Max->setText(TextOr("_Lib_Legend_Same_Room",
                               "If selected IU belong to the same room you must affect the same room number in the "
                               "\"select indoor units\" table."));
}

// Builds controls, columns and colour rules only; no dataset is touched here. Product-line
// differences, such as the visible position columns and the MULTI/MONO buttons, are applied later
// by PrepareDialog.
TForm_Selection_KELDA::TForm_Selection_KELDA(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_Selection_KELDA"));
  // The combinations grid as wide as the catalogue's longest outdoor unit and its capacities'
  // titles in every language; the indoor units' grids to its right.
  resize(919 + kWider, 742);
  Label_SelectOU =
      NewFittedLabel(this, "Label_SelectOU", TextOr("_Lib_Select_OU", "Select an outdoor unit"), QPoint(16, 40));
  AA_DBLkpCB_OU = NewOutdoorUnitBox(this);
  box()->setObjectName(QStringLiteral("AA_DBLkpCB_OU"));
  box()->setGeometry(11, 64, 234, 24);
  AA_RadioButton_MULTI = new QRadioButton(QStringLiteral("MULTI"), this);
  AA_RadioButton_MULTI->setObjectName(QStringLiteral("AA_RadioButton_MULTI"));
  AA_RadioButton_MULTI->move(272, 64);
  // Must agree with the outdoor type "VUQ" that PrepareDialog starts with, since the button state
  // is not read back from OutdoorType.
  AA_RadioButton_MULTI->setChecked(true);
  AA_RadioButton_MONO = new QRadioButton(QStringLiteral("MONO"), this);
  AA_RadioButton_MONO->setObjectName(QStringLiteral("AA_RadioButton_MONO"));
  AA_RadioButton_MONO->move(272, 88);
  Label_SelectComb =
      NewFittedLabel(this, "Label_SelectComb", TextOr("_Lib_Select_Comb", "Select a combination"), QPoint(16, 92));
  AA_DBGrid_Combination = grid(this, "AA_DBGrid_Combination", QRect(12, 116, 480 + kWider, 551));
  AA_DBGrid_Combination->SetOptions(AA_DBGrid_Combination->Options() | dgRowSelect);
  Label_SelectIU =
      NewFittedLabel(this, "Label_SelectIU", TextOr("_Lib_Select_IU", "Select indoor units"), QPoint(524 + kWider, 92));
  AA_DBGrid_Combination_Detail = grid(this, "AA_DBGrid_Combination_Detail", QRect(520 + kWider, 116, 385, 160));
  AA_DBGrid_Combination_Detail->SetOptions(AA_DBGrid_Combination_Detail->Options() | dgAlwaysShowEditor);
  SetTag(AA_DBGrid_Combination_Detail, 1);
  Label_HE = NewFittedLabel(this, "Label_HE", TextOr("_Lib_Heat_Exchanger", "Heat exchanger"), QPoint(524 + kWider, 296));
  AA_DBGrid_Combination_HeatExchanger = grid(this, "AA_DBGrid_Combination_HeatExchanger", QRect(520 + kWider, 320, 385, 120));
  SetTag(AA_DBGrid_Combination_HeatExchanger, 1);
  AA_ButtonEx_Legend = new TAA_ButtonEx(this);
  AA_ButtonEx_Legend->setObjectName(QStringLiteral("AA_ButtonEx_Legend"));
  AA_ButtonEx_Legend->setGeometry(878 + kWider, 81, 28, 28);
  // An icon: left to size itself, it would take the skin's whole picture on its first paint.
  AA_ButtonEx_Legend->SetAutoSize(false);
  AA_ButtonEx_Legend->setToolTip(TextOr("_Hint_Legend", "Legend"));
  Timer_SetFocus = new QTimer(this);
  Timer_SetFocus->setObjectName(QStringLiteral("Timer_SetFocus"));
  // The timer repeats by nature, but its handler stops it first, so each start() gives one run
  // about 10 ms later. Starting it again while it is pending restarts the wait, and several
  // scrolls in quick succession end in a single run.
  Timer_SetFocus->setInterval(10);

  AA_DBGrid_Combination->setToolTip(
      TextOr("_Hint_Combination_Grid",
          "Each line of the table is a combination of IU/OU. The OU capacities are in kW.\nThe colums \"IU "
          "combinations\" indicate the availables combinations of IU in HP, from mono (1) to quadri (4)."));
  column(AA_DBGrid_Combination, "FI_OUTDOOR_UNIT", TextOr("_Col_Outdoor_Unit", "OUTDOOR UNIT"), 104, true)
      ->SetFont([] {
        QFont f;
        f.setBold(true);
        return f;
      }());
  column(AA_DBGrid_Combination, "FI_OU_MAX_COOLING_CAPACITY", TextOr("_Col_Cool_Cap_kW", "COOL CAP (kW)"), 80, true);
  // Creates FI_1 to FI_6 for every line; PrepareDialog then hides FI_5 and FI_6 unless the line is
  // the multi-split one.
  for (int k = 1; k <= 6; ++k)
    column(AA_DBGrid_Combination, QStringLiteral("FI_%1").arg(k).toLatin1().constData(), QString::number(k), 40, true);
  column(AA_DBGrid_Combination, "FI_OU_MAX_HEATING_CAPACITY", TextOr("_Col_Heat_Cap_kW", "HEAT CAP (kW)"), 80, true);
  for (const auto& c : AA_DBGrid_Combination->Columns()) c->SetAlignment(taCenter);
  AA_DBGrid_Combination->SetReadOnly(true);

  column(AA_DBGrid_Combination_Detail, "FI_IU_HP", TextOr("_Col_IU_Power", "IU POWER"), 80, true)->SetFont([] {
    QFont f;
    f.setBold(true);
    return f;
  }());
  TColumn* units = column(AA_DBGrid_Combination_Detail, "FI_LOOKUP_IU", TextOr("_Col_IU_Reference", "IU REFERENCE"), 180, false);
  units->DropDownRows = 10;
  units->SetAlignment(taRightJustify);  // the type picture takes the cell's left
  column(AA_DBGrid_Combination_Detail, "FI_LOOKUP_ROOM", TextOr("_Col_Room", "ROOM"), 100, false);
  TColumn* exchangers = column(AA_DBGrid_Combination_HeatExchanger, "FI_LOOKUP_IU", TextOr("_Col_Reference", "REFERENCE"), 262, false);
  exchangers->DropDownRows = 10;
  exchangers->SetAlignment(taRightJustify);
  column(AA_DBGrid_Combination_HeatExchanger, "FI_LOOKUP_ROOM", TextOr("_Col_Room", "ROOM"), 100, false);

  const QStringList positions{"FI_1", "FI_2", "FI_3", "FI_4", "FI_5", "FI_6"};
  const QStringList unitCells{"FI_OUTDOOR_UNIT", "FI_OU_MAX_COOLING_CAPACITY", "FI_OU_MAX_HEATING_CAPACITY"};
  groupTitle(AA_DBGrid_Combination, TextOr("_Grp_IU_Combination", "IU COMBINATION"), positions);
  // FI_ALT switches the position columns between two backgrounds, grey for 0 and pale blue for 1,
  // independently of the FI_COLOR bands that colour the unit and capacity columns.
  colourRule(AA_DBGrid_Combination, "FI_ALT", "0", positions, QColor(0xD3, 0xD4, 0xD5));
  colourRule(AA_DBGrid_Combination, "FI_ALT", "1", positions, QColor(0xDB, 0xE1, 0xF0));
  const QColor bands[] = {QColor(0xFA, 0xFA, 0xFA), QColor(0xED, 0xEC, 0xE8), QColor(0xB1, 0xB2, 0xB5)};
  for (int band = 1; band <= 6; ++band) {
    // Integer division pairs the six FI_COLOR values on three colours: 1 and 2 give index 0, 3 and
    // 4 give 1, 5 and 6 give 2. Band 4, for example, has the colour of band 3, and being even it
    // also gets the rule below that hides the outdoor unit's code.
    const QColor colour = bands[(band - 1) / 2];
    colourRule(AA_DBGrid_Combination, QStringLiteral("FI_COLOR").toLatin1().constData(),
               QByteArray::number(band).constData(), unitCells, colour);
    // An outdoor unit's further combinations do not repeat its code.
    if (band % 2 == 0)
      colourRule(AA_DBGrid_Combination, "FI_COLOR", QByteArray::number(band).constData(), {"FI_OUTDOOR_UNIT"}, colour,
                 true);
  }
  groupTitle(AA_DBGrid_Combination_Detail, TextOr("_Grp_Combination", "COMBINATION"),
             {"FI_IU_HP", "FI_LOOKUP_IU", "FI_LOOKUP_ROOM"});
  groupTitle(AA_DBGrid_Combination_HeatExchanger, TextOr("_Grp_Heat_Exchanger", "HEAT EXCHANGER"),
             {"FI_LOOKUP_IU", "FI_LOOKUP_ROOM"});
}

// The grids and the outdoor unit box are detached from their data sources while they still exist,
// because the sources belong to the data module and live on.
TForm_Selection_KELDA::~TForm_Selection_KELDA() {
  // Does nothing when done() has already given the tables back; it matters for a dialog destroyed
  // without having been closed through done().
  giveBack();
  for (TAA_DBGrid* g : {AA_DBGrid_Combination, AA_DBGrid_Combination_Detail, AA_DBGrid_Combination_HeatExchanger})
    g->SetDataSource(nullptr);
  UnbindOutdoorUnitBox(AA_DBLkpCB_OU);
  // The pointer is null when the legend was closed before, and deleting null has no effect.
  delete Legend.data();
}

// Connects the controls to their handlers once the form exists. The handlers that read
// DataModule_Selection look it up when they run, so it need not be ready at this point.
void TForm_Selection_KELDA::FormCreate() {
  SkinButton(AA_ButtonEx_Legend, 11);
  // Placed again after skinning, so that the 28 by 28 square at the right edge is what stands
  // whatever size the skin gave the button.
  AA_ButtonEx_Legend->setGeometry(878 + kWider, 81, 28, 28);
  // Centres the dialog horizontally over the main window, one pixel to the right. With Form_Draw
  // at x 100 and 1169 wide and this dialog 969 wide, x is 100 + 1 + 200 / 2 = 201. A main window
  // narrower than the dialog makes the offset negative, and the dialog sticks out on both sides.
  if (Form_Draw) move(Form_Draw->x() + 1 + (Form_Draw->width() - width()) / 2, Form_Draw->y() - 1);
  TForm_Ancestor_Modal::FormCreate();
  SwapButtons = true;
  for (TAA_DBGrid* g : {AA_DBGrid_Combination, AA_DBGrid_Combination_Detail, AA_DBGrid_Combination_HeatExchanger}) {
    SetGridTitleFont(g, QStringLiteral("Arial Narrow"));
    g->Loaded();
  }
  AA_ButtonEx_Legend->OnClick = [this](QObject*) { AA_ButtonEx_LegendClick(); };
  // Qt does not support exceptions leaving a slot, so the handlers connected to Qt signals run
  // inside RunInBoundary.
  connect(Timer_SetFocus, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { Timer_SetFocusTimer(); }); });
  // Uses clicked rather than toggled: it fires on the user's action, not on setChecked, and not a
  // second time for the button that loses its check.
  connect(AA_RadioButton_MULTI, &QRadioButton::clicked, this,
          [this] { sys::RunInBoundary([this] { SetMultiOutdoorType(QStringLiteral("VUQ")); }); });
  connect(AA_RadioButton_MONO, &QRadioButton::clicked, this,
          [this] { sys::RunInBoundary([this] { SetMultiOutdoorType(QStringLiteral("VUN")); }); });
  // The lookup is filtered only while its list is open. OnCloseUp takes the filter off again,
  // because the query also serves cells outside the open list, whose units need not pass the
  // current row's filter.
  AA_DBGrid_Combination_Detail->OnDropDown = [](TColumn*) {
    DataModule_Selection->IBQ_lkup_Comb_IUREF->SetFiltered(true);
  };
  AA_DBGrid_Combination_Detail->OnCloseUp = [this](TColumn*) {
    DataModule_Selection->IBQ_lkup_Comb_IUREF->SetFiltered(false);
    Timer_SetFocus->start();
  };
  AA_DBGrid_Combination_HeatExchanger->OnCloseUp = [this](TColumn*) { Timer_SetFocus->start(); };
  // The list rows and the cells show the picture of the unit's type.
  AA_DBGrid_Combination_Detail->OnGetImageAA = [](QObject*, bool isEmpty, TField*& field, QImage& picture, int& margin) {
    if (isEmpty) return;
    const QString type = DataModule_Selection->IBQ_lkup_Comb_IUREF->FieldByName(QStringLiteral("IT_CODE"))->AsString();
    LoadPictureFromBytes(picture, typePicture(type));
    field = nullptr;
    margin = 40;
  };
  // Heat exchangers all show the picture of type "VOR", so no type is looked up here or in the
  // cell drawing below.
  AA_DBGrid_Combination_HeatExchanger->OnGetImageAA = [](QObject*, bool isEmpty, TField*&, QImage& picture, int& margin) {
    if (isEmpty) return;
    LoadPictureFromBytes(picture, typePicture(QStringLiteral("VOR")));
    margin = 40;
  };
  AA_DBGrid_Combination_Detail->OnDrawColumnCell = [this](QObject*, QPainter& p, const QRect& rect, int, TColumn* c,
                                                          TGridDrawState state) {
    const QString unit = DataModule_Selection->kbmMemTable_Combination_Detail->FieldByName(QStringLiteral("FI_IU_CODE"))->AsString();
    drawUnitPicture(AA_DBGrid_Combination_Detail, p, rect, c, state, unitType(unit));
  };
  AA_DBGrid_Combination_HeatExchanger->OnDrawColumnCell = [this](QObject*, QPainter& p, const QRect& rect, int,
                                                                 TColumn* c, TGridDrawState state) {
    const QString unit =
        DataModule_Selection->kbmMemTable_Combination_HeatExchanger->FieldByName(QStringLiteral("FI_IU_CODE"))->AsString();
    // Since the type is fixed, the unit code has to be tested here; otherwise a row without a
    // chosen exchanger would show the picture too.
    if (!unit.isEmpty()) drawUnitPicture(AA_DBGrid_Combination_HeatExchanger, p, rect, c, state, QStringLiteral("VOR"));
  };
  if (Manager) Manager->ApplyLanguage();
}

QWidget* TForm_Selection_KELDA::box() const { return OutdoorUnitBoxWidget(AA_DBLkpCB_OU); }

// Depends on Bit, so it is meaningful only after PrepareDialog has set it. giveBack uses the same
// bit to find the table whose handlers it must remove.
TMemTable* TForm_Selection_KELDA::table() const { return DataModule_Selection->CombinationTable(Bit); }

// Configures the dialog for one product line. Bit and OutdoorType are set first because the
// filters installed further down read them for each record they test.
void TForm_Selection_KELDA::PrepareDialog() {
  TForm_Ancestor_Modal::PrepareDialog();
  const int bit = GetParam1().toInt();
  // A missing or non-numeric parameter converts to 0 and, like a bit that is not a packaged line,
  // falls back to the Kelda line.
  Bit = bit > 0 && IsPackagedBit(bit) ? bit : BitOf(TTechnology::Kelda);
  OutdoorType = QStringLiteral("VUQ");
  const TLineTexts* texts = lineTexts(Bit);
  DisplayCaption = texts ? TextOr(texts->titleKey, texts->title) : QString();
  const bool multi = Bit == BitOf(TTechnology::Multi);
  // Up to six indoor positions are shown for the multi-split line and four for the others.
  for (const char* f : {"FI_5", "FI_6"}) ColumnByFieldName(AA_DBGrid_Combination, QString::fromLatin1(f))->SetVisible(multi);
  SetControlTag(Label_HE, multi ? 2 : 0, false);
  SetControlTag(AA_DBGrid_Combination_HeatExchanger, multi ? 2 : 0, false);
  SetControlTag(AA_RadioButton_MULTI, multi ? 0 : 2, false);
  SetControlTag(AA_RadioButton_MONO, multi ? 0 : 2, false);
  for (QWidget* w : {static_cast<QWidget*>(Label_HE), static_cast<QWidget*>(AA_DBGrid_Combination_HeatExchanger)})
    w->setVisible(!multi);
  for (QWidget* w : {AA_RadioButton_MULTI, AA_RadioButton_MONO}) w->setVisible(multi);

  TIBQuery* units = DataModule_Selection->IBQ_OU_KELDA_MULTI;
  if (!units->Active()) units->Open();
  // The handler has to be in place before the filter is switched on. Going through false first
  // forces a fresh pass over the records even if the query was already filtered.
  units->OnFilterRecord = [this](TDataSet* ds, bool& accept) { FilterOutdoorUnitList(ds, accept); };
  units->SetFiltered(false);
  units->SetFiltered(true);
  // Runs to the end of the query and back, so that the records have been read before the box is
  // bound to it.
  units->Last();
  units->First();
  BindOutdoorUnitBox(
      AA_DBLkpCB_OU, DataModule_Selection->DS_OU_KELDA_MULTI, [this] { AA_DBLkpCB_OUClick(); },
      [this] { AA_DBLkpCB_OUAA_OnClear(); });

  TMemTable* combinations = table();
  combinations->OnFilterRecord = [this](TDataSet* ds, bool& accept) { filterCombination(ds, accept); };
  // The handler is installed for every line but switched on only for multi-split, which must
  // separate MULTI from MONO units. The other lines show all their combinations until an outdoor
  // unit is chosen.
  combinations->SetFiltered(multi);
  combinations->AfterScroll = [this](TDataSet*) { ShowCombinationDetail(); };
  combinations->First();
  // Called directly as well, so that the detail is built even if First() finds the cursor already
  // on the first row and no scroll is reported.
  ShowCombinationDetail();
  TMemTable* offer = DataModule_Selection->kbmMemTable_IU_Reference_Selection_Process;
  // Limits the offered indoor-unit references to the heat exchangers of this line. A line without
  // texts gets an empty filter expression.
  offer->SetFilter(QString::fromLatin1(texts ? texts->exchangers : ""));
  offer->SetFiltered(true);
  AA_DBGrid_Combination->SetDataSource(DataModule_Selection->CombinationSources.value(Bit));
}

// A chosen outdoor unit takes precedence and must match exactly; only without one does the outdoor
// type count. On the multi-split line with "VUQ" set, a code that contains "VUQ" stays and one
// with "VUN" goes.
void TForm_Selection_KELDA::filterCombination(TDataSet* ds, bool& accept) {
  const QString unit = ds->FieldByName(QStringLiteral("FI_OUTDOOR_UNIT"))->AsString();
  if (!ChosenOutdoorUnit.isEmpty())
    accept = unit == ChosenOutdoorUnit;
  else
    // The multi-split line shows the units of the outdoor type chosen (MULTI or MONO).
    accept = Bit != BitOf(TTechnology::Multi) || unit.contains(OutdoorType);
}

// Decides which outdoor units the box lists. A unit must belong to the current line, on the
// multi-split line also contain the chosen outdoor type, and finally be offered on the market
// derived from the language and the company's country.
void TForm_Selection_KELDA::FilterOutdoorUnitList(TDataSet* ds, bool& accept) {
  const QString unit = ds->FieldByName(QStringLiteral("OU_CODE"))->AsString();
  accept = ds->FieldByName(QStringLiteral("TC_SELECTION"))->AsInteger() == Bit;
  if (accept && Bit == BitOf(TTechnology::Multi)) accept = unit.contains(OutdoorType);
  // Without a manager or an identification module the market test still runs, with empty language
  // and country codes.
  const QString language = Manager ? Manager->LanguageCode : QString();
  const QString country = DataModule_Identification ? DataModule_Identification->CompanyCountryCode() : QString();
  if (accept) accept = IsOutdoorUnitOfferedOnMarket(unit, IsSecondMarket(language, country));
}

// Serves every product line, not just multi-split. An empty unit means no unit is chosen. The
// filter is switched off and on so that filterCombination is applied again with the new value, and
// it is left on.
void TForm_Selection_KELDA::FilterMultiCombinations(const QString& outdoorUnit) {
  ChosenOutdoorUnit = outdoorUnit;
  TMemTable* t = table();
  t->SetFiltered(false);
  t->SetFiltered(true);
}

void TForm_Selection_KELDA::SetMultiOutdoorType(const QString& type) {
  // Clicking the button that is already checked changes nothing, so the chosen outdoor unit is
  // kept.
  if (type == OutdoorType) return;
  OutdoorType = type;
  TIBQuery* units = DataModule_Selection->IBQ_OU_KELDA_MULTI;
  units->SetFiltered(false);
  units->SetFiltered(true);
  units->Last();
  units->First();
  // A unit of the former type is no longer in the list, so the choice is dropped in the
  // combinations table and the box's key is emptied to match. OutdoorType must already hold the
  // new value, as refiltering reads it.
  AA_DBLkpCB_OUAA_OnClear();
  SetOutdoorUnitBoxKey(AA_DBLkpCB_OU, QVariant());
}

void TForm_Selection_KELDA::AA_DBLkpCB_OUClick() {
  const QString unit = OutdoorUnitBoxKey(AA_DBLkpCB_OU).toString();
  // An empty key leaves the current filter alone; clearing the box arrives through
  // AA_DBLkpCB_OUAA_OnClear instead.
  if (unit.isEmpty()) return;
  FilterMultiCombinations(unit);
  table()->First();
}

void TForm_Selection_KELDA::AA_DBLkpCB_OUAA_OnClear() {
  FilterMultiCombinations(QString());
  TMemTable* t = table();
  // On the multi-split line the filter stays on, because it still has to separate MULTI from MONO
  // units. On the other lines nothing is left to filter, so it is switched off and all
  // combinations come back.
  if (Bit != BitOf(TTechnology::Multi)) t->SetFiltered(false);
  t->First();
}

// Rebuilds the detail tables for the combination under the cursor and keeps the dialog's result in
// step with it. It runs on each scroll of the combinations table, and once directly from
// PrepareDialog.
void TForm_Selection_KELDA::ShowCombinationDetail() {
  // Building the detail may scroll the combinations table again; the flag ignores such nested
  // calls, and the scope guard resets it even if the build throws, without which later scrolls
  // would be ignored.
  if (Building) return;
  Building = true;
  const auto done = qScopeGuard([this] { Building = false; });
  DataModule_Selection->CurrentTechnology = Bit;
  OutdoorUnit = DataModule_Selection->BuildDetailOfCurrentCombination(Bit);
  // The outdoor unit is stored as result 0 at every change of row, so the OK handler does not have
  // to set it.
  SetResult(0, OutdoorUnit);
  AA_DBGrid_Combination_Detail->SetDataSource(DataModule_Selection->DS_Combination_Detail);
  AA_DBGrid_Combination_HeatExchanger->SetDataSource(DataModule_Selection->DS_Combination_HeatExchanger);
  // The cursor and focus are set later by the timer, once the grids have taken in the new rows,
  // instead of in the middle of a scroll event.
  Timer_SetFocus->start();
}

// Puts the cursors of the three grids where the user is to continue, then opens the legend the
// first time it runs.
void TForm_Selection_KELDA::Timer_SetFocusTimer() {
  Timer_SetFocus->stop();
  try {
    // The read-only power column takes the cursor only while it is editable: the detail starts
    // on it, the focus stays in the combinations and the heat exchangers start on their room.
    TColumn* power = AA_DBGrid_Combination_Detail->Columns()[0];
    power->SetReadOnly(false);
    {
      // Read-only again whatever step fails.
      const auto readOnly = qScopeGuard([power] { power->SetReadOnly(true); });
      // Going to column 1 and then back to 0 makes a real change of column even when the cursor
      // was already on 0.
      AA_DBGrid_Combination_Detail->SetSelectedIndex(1);
      AA_DBGrid_Combination_Detail->SetSelectedIndex(0);
      AA_DBGrid_Combination->setFocus();
    }
    AA_DBGrid_Combination_HeatExchanger->SetSelectedIndex(1);
  } catch (const std::exception&) {
    // a grid without rows keeps its focus as it is
  }
  AA_DBGrid_Combination_Detail->update();
  // LegendShown keeps the automatic opening to a single time per dialog; afterwards the legend
  // comes and goes only with its button.
  if (!LegendShown && !Legend) {
    LegendShown = true;
    AA_ButtonEx_LegendClick();
  }
}

// Works as a switch: an open legend is deleted and the method ends, otherwise a new one is
// created.
void TForm_Selection_KELDA::AA_ButtonEx_LegendClick() {
  if (Legend) {
    delete Legend.data();
    return;
  }
  // Also set when the user opens the legend by hand before the timer does, so that it does not pop
  // up again by itself after being closed.
  LegendShown = true;
  Legend = new TForm_Selection_KELDA_Legend(this);
  // A window of its own: its place is on the screen, under the dialog's detail grids.
  Legend->move(pos() + QPoint(580 + kWider, 450));
  Legend->show();
  Legend->raise();
}

// The order matters: edits still open in the two detail tables are posted first so that validation
// sees them, and the commit follows only a successful validation. When validation fails the dialog
// stays open with nothing committed here.
void TForm_Selection_KELDA::AA_Button_OKClick(QObject* sender) {
  for (TDataSet* t : {static_cast<TDataSet*>(DataModule_Selection->kbmMemTable_Combination_Detail),
                      static_cast<TDataSet*>(DataModule_Selection->kbmMemTable_Combination_HeatExchanger)})
    if (t->Active() && IsEditMode(t->State())) t->Post();
  if (!DataModule_Selection->ValidateCombinationDetail()) return;
  DataModule_Main->IBTransaction_User->CommitRetaining();
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

// The base class closes the dialog first. The tables are given back only if it is really hidden by
// then, since a dialog still on screen needs its filters and handlers.
void TForm_Selection_KELDA::done(int result) {
  TForm_Ancestor_Modal::done(result);
  if (!isVisible()) giveBack();
}

// Takes this dialog's handlers and filters off the shared datasets. The handlers capture this
// dialog, so one left behind would be called on a destroyed object at the next scroll or filter
// pass.
void TForm_Selection_KELDA::giveBack() {
  if (givenBack_ || !DataModule_Selection) return;
  // Both done() and the destructor come here; the flag makes the second call do nothing, so it
  // cannot disturb filters set on the same tables in the meantime.
  givenBack_ = true;
  TMemTable* combinations = table();
  if (combinations) {
    // Removed before the filter is switched off, because unfiltering can move the cursor and would
    // otherwise rebuild the detail of a dialog that is closing.
    combinations->AfterScroll = nullptr;
    combinations->SetFiltered(false);
    combinations->OnFilterRecord = nullptr;
    combinations->SetFilter(QString());
  }
  TMemTable* offer = DataModule_Selection->kbmMemTable_IU_Reference_Selection_Process;
  offer->SetFiltered(false);
  offer->SetFilter(QString());
  // A dialog never prepared finds the table without its fields: nothing to give back there.
  if (TField* unit = DataModule_Selection->kbmMemTable_Combination_HeatExchanger->FindField(QStringLiteral("FI_IU_CODE")))
    unit->OnChange = nullptr;
  // The query stays open; PrepareDialog opens it only when it is not active, so the next dialog
  // can use it as it is.
  TIBQuery* units = DataModule_Selection->IBQ_OU_KELDA_MULTI;
  units->SetFiltered(false);
  units->OnFilterRecord = nullptr;
}

// moc's code for the classes of uForm_Selection_KELDA.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_KELDA.cpp"
