/*
 * Builds three popups for the electrical drawing pages: a grid of the drawing's units, a legend
 * and a help text. InitPopup receives the document as its owner, and what depends on the rest of
 * the program is asked through the functions in ElectricalDrawingServices, which are tested before
 * use where they are called here. In the grid popup, binding, edit hooks, selection and sizing all
 * work on the table held by DataSource_Data, so a table is bound before its fields are hooked and
 * before the popup is fitted. The legend and help popups measure wrapped texts and push what
 * follows down.
 */
#include "drawings/electrical/uElectricalPopups.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QTextBrowser>

#include <algorithm>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/ui/uControlFactory.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uSharedVariables.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"

// These pointers become null when the window is deleted, so callers can test them instead of
// tracking the popups' lifetime.
QPointer<TForm_Electrical_Drawing_2_Properties> Form_Electrical_Drawing_2_Properties;
QPointer<TForm_Electrical_Drawing_2_Legend> Form_Electrical_Drawing_2_Legend;
QPointer<TForm_Electrical_Drawing_2_Help> Form_Electrical_Drawing_2_Help;


namespace {

// The popups' texts wrap; their titles are bold on a taller line.
const TTextLook kText = TTextLook().Wrapped();
const TTextLook kTitle = TTextLook().Bolded().Wrapped();

// Appends a read-only column. Later code reaches columns by position, so the order of the calls
// matters: 1 is length, 2 height, 3 room, 4 unit text and 5 address.
TColumn* column(TAA_DBGrid* grid, const char* field, const QString& caption, int width, bool visible = true) {
  TColumn* c = grid->Columns().Add();
  c->SetFieldName(QString::fromLatin1(field));
  c->Title().SetCaption(caption);
  c->SetWidth(width);
  c->SetReadOnly(true);
  c->SetVisible(visible);
  return c;
}

// The designed width, or as wide as the column's title where it needs more: the title cell's
// edges and margins take 8 px.
int widthForTitle(TAA_DBGrid* grid, const TColumn* c, int designed) {
  // Attributes the title font leaves unset come from the viewport's font, so the measure matches
  // the drawn title. With a designed width of 30, a 40 px title gives 48, while a 20 px title
  // needs 28 and leaves 30.
  const QFontMetrics title(c->Title().Font().resolve(grid->viewport()->font()), grid->viewport());
  return std::max(designed, title.horizontalAdvance(c->Title().Caption()) + 8);
}

// A new pixmap has undefined contents, hence the transparent fill before drawing. The size of 36
// by 14 holds the symbol, which spans x 5 to 30 and y 2 to 12.
QPixmap linkSample(const QColor& colour) {
  QPixmap pixmap(36, 14);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  DrawLinkSymbol(p, colour);
  return pixmap;
}

}  // namespace

// Draws one horizontal line crossed by two slanted strokes, at fixed coordinates from the
// painter's origin. A caller that wants it elsewhere translates the painter first; the painter
// keeps the new pen afterwards.
void DrawLinkSymbol(QPainter& painter, const QColor& colour) {
  painter.setPen(QPen(colour, 1));
  painter.drawLine(5, 7, 30, 7);
  painter.drawLine(13, 12, 17, 2);
  painter.drawLine(18, 12, 22, 2);
}

// ---------------------------------------------------------------- properties

TForm_Electrical_Drawing_2_Properties::TForm_Electrical_Drawing_2_Properties(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName(QStringLiteral("Form_Electrical_Drawing_2_Properties"));
  SetCaption(TextOr("_Caption_Piping_Properties", "Properties"));
  SetIcon(QStringLiteral("ImageIdle_Key"));
  resize(360, 300);
  Panel_Grid = new TAA_PanelStd(this);
  Panel_Grid->setGeometry(8, 36, 344, 256);
  AA_DBGrid_Data = new TAA_DBGrid(Panel_Grid);
  AA_DBGrid_Data->setObjectName(QStringLiteral("AA_DBGrid_Data"));
  AA_DBGrid_Data->setGeometry(0, 0, 344, 254);
  DataSource_Data = new TDataSource(this);
  AA_DBGrid_Data->SetDataSource(DataSource_Data);
  // Inserting or reordering a column here means changing the numeric indexes in the constructor,
  // InitPopup and FitToRows as well.
  column(AA_DBGrid_Data, "DI_PICTURE", TextOr("_Col_Electrical_Unit", "UNIT"), 48);
  column(AA_DBGrid_Data, "FI_LENGTH", TextOr("_Col_Electrical_Length", "L (m)"), 30, false);
  column(AA_DBGrid_Data, "FI_HEIGHT", TextOr("_Col_Electrical_Height", "H (m)"), 30);
  column(AA_DBGrid_Data, "FI_DESC_2", TextOr("_Col_Room", "ROOM"), 55);
  column(AA_DBGrid_Data, "FI_DESC_1", TextOr("_Col_Electrical_Unit", "UNIT"), 140);
  column(AA_DBGrid_Data, "FI_ADDRESS", TextOr("_Col_Electrical_Address", "A"), 44);
  column(AA_DBGrid_Data, "DI_SELECTED", QStringLiteral("DI_SELECTED"), 10, false);
  column(AA_DBGrid_Data, "DI_READ_ONLY", QStringLiteral("DI_READ_ONLY"), 10, false);
  QFont title = AA_DBGrid_Data->font();
  title.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma")});
  AA_DBGrid_Data->SetTitleFont(title);
  TColumn* height = AA_DBGrid_Data->Columns()[2];
  height->SetWidth(widthForTitle(AA_DBGrid_Data, height, height->Width()));
  // A click marks the whole row, and the indicator column is dropped to save width. InitPopup
  // replaces row selection with cell editing for split systems.
  AA_DBGrid_Data->SetOptions((AA_DBGrid_Data->Options() | dgRowSelect) & ~TDBGridOptions(dgIndicator));
  // This timer has no timeout handler here: whether it is still running tells
  // AA_DBGrid_DataCellClick that a click follows another within 250 ms.
  Timer_Grid.setInterval(250);
  Timer_Grid.setSingleShot(true);
  Timer_Redraw_Grid.setInterval(100);
  Timer_Redraw_Grid.setSingleShot(true);
  connect(&Timer_Redraw_Grid, &QTimer::timeout, this, [this] { Timer_Redraw_GridTimer(); });
  AA_DBGrid_Data->OnCellClick = [this](TColumn*) { AA_DBGrid_DataCellClick(); };
}

TForm_Electrical_Drawing_2_Properties::~TForm_Electrical_Drawing_2_Properties() {
  // The global pointer is not yet null at this point of destruction, so it is cleared by hand, and
  // only when it refers to this window and not to a newer one.
  if (Form_Electrical_Drawing_2_Properties == this) Form_Electrical_Drawing_2_Properties = nullptr;
  // The hooks are removed while the data source still leads to the table: after the next line
  // HookLengthHeight would find no fields to clear. The table can outlive the popup.
  HookLengthHeight(false);
  DataSource_Data->SetDataSet(nullptr);
}

int TForm_Electrical_Drawing_2_Properties::InitPopup(QObject* owner) {
  // Set before the base class runs, so an override that reads document_, such as PlacePopup, finds
  // it if called from there. An owner of another type leaves it null, and no table is bound.
  document_ = dynamic_cast<TDrawingObject*>(owner);
  const int result = TForm_Ancestor_Popup::InitPopup(owner);
  if (document_ && document_->Document().DrawingType == 1) {
    AA_DBGrid_Data->Columns()[5]->SetVisible(false);  // no addresses on a piping drawing
    // The room column takes over the width of the hidden address column: 55 + 44 = 99.
    AA_DBGrid_Data->Columns()[3]->SetWidth(99);
  }
  const auto& propertiesOf = ElectricalDrawingServices().PropertiesOf;
  if (propertiesOf && document_) BindTable(propertiesOf(document_));
  // Must follow the binding, because hooking needs an active data set. Split systems let the user
  // type lengths and heights, so the length column appears and the grid edits cells instead of
  // selecting rows.
  if (IsSplitSystem()) {
    AA_DBGrid_Data->Columns()[1]->SetVisible(true);
    AA_DBGrid_Data->Columns()[1]->SetWidth(widthForTitle(AA_DBGrid_Data, AA_DBGrid_Data->Columns()[1], 30));
    HookLengthHeight(true);
    AA_DBGrid_Data->SetOptions((AA_DBGrid_Data->Options() & ~TDBGridOptions(dgRowSelect)) | dgEditing);
    // Columns are created read-only, so the two editable ones are opened here and the others stay
    // closed.
    for (const auto& c : AA_DBGrid_Data->Columns())
      c->SetReadOnly(c->FieldName() != QLatin1String("FI_HEIGHT") && c->FieldName() != QLatin1String("FI_LENGTH"));
    // Gives back the 30 px designed for the length column that has just appeared: 99 - 30 = 69.
    AA_DBGrid_Data->Columns()[3]->SetWidth(69);
  }
  FitToRows();
  return result;
}

void TForm_Electrical_Drawing_2_Properties::PlacePopup() {
  QWidget* main = UiMainWindow();
  const bool piping = document_ && document_->Document().DrawingType == 1;
  // The popup leaves its default place only on a piping drawing, and then only for a split system
  // or when the piping properties window is visible. That window is recognised by its object name,
  // so renaming it there would silently change the placement here.
  bool besidePipingProperties = false;
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Form_Piping_Drawing_Properties") && w->isVisible()) besidePipingProperties = true;
  if (!main || !piping || !(IsSplitSystem() || besidePipingProperties)) {
    TForm_Ancestor_Popup::PlacePopup();
    return;
  }
  const QWidget* close = main->findChild<QWidget*>(QStringLiteral("AA_Button_Close"));
  // Without a close button the main window's height stands in and cancels one of the two heights
  // in the sum below: a window 800 high with its top at 100 gives 100 + 800 - 180 = 720.
  const int closeTop = close ? close->y() : main->height();
  const QRect client = main->geometry();
  // Left, above the page's bottom controls: raised further when it would hide one of them.
  MoveClearOfButtons(client.left(), client.height() * 2 + client.top() - closeTop - 180);
}

// A null document gives false. This is the answer taken from the document alone, which
// IsSplitSystem uses when no SplitSystemMode function is set.
bool IsSplitSystemDrawing(const TDrawingObject* document) {
  return document && document->Document().DrawingType == 1 && document->Document().Bit8;
}

bool TForm_Electrical_Drawing_2_Properties::IsSplitSystem() const {
  if (!document_) return false;
  // An assigned function decides alone; the document's own type and flag are then not consulted.
  if (const auto& splitSystemMode = ElectricalDrawingServices().SplitSystemMode) return splitSystemMode(document_);
  return IsSplitSystemDrawing(document_);
}

// Installs or clears the change handlers of the two fields. Without an active data set it does
// nothing, and the handlers sit on the fields of one table, so binding another table calls for
// hooking again.
void TForm_Electrical_Drawing_2_Properties::HookLengthHeight(bool on) {
  TDataSet* data = DataSource_Data->DataSet();
  if (!data || !data->Active()) return;
  for (const char* name : {"FI_LENGTH", "FI_HEIGHT"}) {
    TField* field = data->FindField(QString::fromLatin1(name));
    // A table may lack either field; the other one is still hooked.
    if (!field) continue;
    if (!on) {
      field->OnChange = {};
      continue;
    }
    // The field belongs to the table and may change after the popup is gone, so the handler holds
    // a guarded pointer and tests it on each change. It also reads the data set at that moment
    // instead of remembering the table.
    QPointer<TForm_Electrical_Drawing_2_Properties> self = this;
    field->OnChange = [self](TField*) {
      if (!self || !self->document_) return;
      SyncLengthHeight(*self->document_, dynamic_cast<TMemTable*>(self->DataSource_Data->DataSet()));
    };
  }
}

void TForm_Electrical_Drawing_2_Properties::BindTable(TMemTable* table) { DataSource_Data->SetDataSet(table); }

// Replaces the rows through a function that returns the table to show. The work is handed to the
// grid's RefillAfterTyping, so the popup is held by a guarded pointer and tested when the work
// runs. Inside, the order is: remember the row, unhook, fill, bind, restore the row, hook.
void TForm_Electrical_Drawing_2_Properties::RefillRows(std::function<TMemTable*()> fill) {
  QPointer<TForm_Electrical_Drawing_2_Properties> self = this;
  AA_DBGrid_Data->RefillAfterTyping([self, fill = std::move(fill)] {
    if (!self || !fill) return;
    self->AA_DBGrid_Data->LockInput();
    // Unlocked and fitted to its rows whatever step fails.
    const auto done = qScopeGuard([self] {
      if (!self) return;
      self->AA_DBGrid_Data->UnlockInput();
      self->FitToRows();
    });
    // The user's row stays current: the next click or arrow starts where the user left it.
    TDataSet* shown = self->DataSource_Data->DataSet();
    // The row is remembered by its DI_ID, since record positions can differ after the refill. Zero
    // stands for no row to restore, as with an empty or closed table.
    const int current = shown && shown->Active() && !shown->IsEmpty() ? shown->FieldByName(QStringLiteral("DI_ID"))->AsInteger() : 0;
    // Filling writes the length and height fields; with the handlers still in place those writes
    // would start SyncLengthHeight on half-filled rows.
    self->HookLengthHeight(false);
    // A null result keeps the table already bound, and the handlers go back on it below.
    if (TMemTable* table = fill()) {
      self->BindTable(table);
      if (current && table->Active()) table->Locate(QStringLiteral("DI_ID"), current);
    }
    // Comes after the binding so that the handlers land on the table now shown.
    self->HookLengthHeight(true);
  });
}

// Sizes the popup from the inside out: unit column, then grid, panel and window width, then their
// heights. Widths only grow, so a refill with shorter texts does not narrow the window, while the
// height follows the number of rows both ways. No data set or a closed one counts as zero rows and
// leaves just the title line.
void TForm_Electrical_Drawing_2_Properties::FitToRows() {
  TDataSet* data = DataSource_Data->DataSet();
  const int rows = data && data->Active() ? data->RecordCount() : 0;
  // The unit's column as wide as its longest text, and the popup as wide as its columns: a
  // horizontal scroll bar would take a row's place.
  TColumn* units = AA_DBGrid_Data->Columns()[4];
  if (rows > 0 && data->FindField(units->FieldName())) {
    const QFontMetrics cell(AA_DBGrid_Data->font(), AA_DBGrid_Data->viewport());
    // Starting from the present width means the column can widen but not shrink; the 8 px added to
    // each text leave room for the cell's edges.
    int widest = units->Width();
    // The scan moves the current record, so its place is saved first and restored before the
    // controls are enabled again; the grid then does not follow the walk through the rows.
    TBookmark at = data->GetBookmark();
    data->DisableControls();
    for (data->First(); !data->Eof(); data->Next())
      widest = std::max(widest, cell.horizontalAdvance(data->FieldByName(units->FieldName())->AsString()) + 8);
    data->GotoBookmark(at);
    data->EnableControls();
    units->SetWidth(widest);
  }
  // The data grid's scroll bar follows the record number: it shows from the second row on.
  int columns = 2 * AA_DBGrid_Data->frameWidth() + AA_DBGrid_Data->GridLineWidth() +
                (rows > 1 ? AA_DBGrid_Data->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, AA_DBGrid_Data) : 0);
  // Hidden columns take no room, and each visible one also brings one grid line.
  for (const auto& c : AA_DBGrid_Data->Columns())
    if (c->GetVisible()) columns += c->Width() + AA_DBGrid_Data->GridLineWidth();
  // The same difference goes to grid, panel and window, which keeps the margins. Columns needing
  // 380 px in a grid of 344 add 36 to each, so a window of 360 becomes 396.
  if (const int more = columns - AA_DBGrid_Data->width(); more > 0) {
    AA_DBGrid_Data->resize(AA_DBGrid_Data->width() + more, AA_DBGrid_Data->height());
    Panel_Grid->resize(Panel_Grid->width() + more, Panel_Grid->height());
    resize(width() + more, height());
  }
  const int titleHeight = AA_DBGrid_Data->DefaultRowHeight() + 2;
  // Rows and title are each 2 px higher than the default row height. With a default of 16, five
  // rows give 5 * 18 + 18 = 108, the panel 110, and the window 36 + 110 + 6 = 152.
  const int gridHeight = rows * (AA_DBGrid_Data->DefaultRowHeight() + 2) + titleHeight;
  const int panelHeight = AA_DBGrid_Data->y() + gridHeight + 2;
  int formHeight = Panel_Grid->y() + panelHeight + 6;
  // Read before any change of height, because the resize keeps the top and moves the bottom.
  // QRect::bottom() is top + height - 1, hence the + 1 in the final move.
  const int bottom = geometry().bottom();
  const QWidget* main = UiMainWindow();
  // Without a main window the large number works as no limit.
  const int limit = main ? main->height() : 100000;
  if (formHeight > limit) {
    // As high as the main window, its top where it was.
    formHeight = limit;
    // Here the sizes are worked out from the window inwards: a limit of 700 gives a panel of 700 -
    // 36 - 6 = 658 and a grid of 656.
    Panel_Grid->resize(Panel_Grid->width(), formHeight - Panel_Grid->y() - 6);
    AA_DBGrid_Data->resize(AA_DBGrid_Data->width(), Panel_Grid->height() - AA_DBGrid_Data->y() - 2);
    resize(width(), formHeight);
    return;
  }
  Panel_Grid->resize(Panel_Grid->width(), panelHeight);
  AA_DBGrid_Data->resize(AA_DBGrid_Data->width(), gridHeight);
  resize(width(), formHeight);
  // The foot stays: the top moves by the change of height.
  if (isVisible()) move(x(), bottom - formHeight + 1);
}

void TForm_Electrical_Drawing_2_Properties::AA_DBGrid_DataCellClick() {
  // Read before the timer is restarted, otherwise each click would look like a second one. As
  // every click restarts the timer, a quick third click also selects by height.
  const bool second = Timer_Grid.isActive();
  SelectRows(second);
  Timer_Grid.start();
}

// Passes the table and the SelectUnit function to SelectPropertyRows. GridUpdating is true for the
// duration of that call, and the grid is repainted once at the end. Without a memory table bound,
// nothing happens.
void TForm_Electrical_Drawing_2_Properties::SelectRows(bool byHeight) {
  auto* table = dynamic_cast<TMemTable*>(DataSource_Data->DataSet());
  if (!table) return;
  GridUpdating = true;
  SelectPropertyRows(table, byHeight, ElectricalDrawingServices().SelectUnit);
  GridUpdating = false;
  AA_DBGrid_Data->update();
}

void TForm_Electrical_Drawing_2_Properties::Timer_Redraw_GridTimer() {
  Timer_Redraw_Grid.stop();
  // The delayed redraw also ends the updating state, so code that raises GridUpdating and starts
  // this timer need not lower it.
  GridUpdating = false;
  AA_DBGrid_Data->update();
}

// ---------------------------------------------------------------- legend

TForm_Electrical_Drawing_2_Legend::TForm_Electrical_Drawing_2_Legend(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName(QStringLiteral("Form_Electrical_Drawing_2_Legend"));
  SetCaption(TextOr("_Hint_Legend", "Legend"));
  SetIcon(QStringLiteral("ImageIdle_Legend"));
  resize(430, 470);
  RichEdit_Caution = new QTextBrowser(this);
  RichEdit_Caution->setObjectName(QStringLiteral("RichEdit_Caution"));
  RichEdit_Caution->setGeometry(10, 36, 410, 424);
  // Stays hidden until InitPopup finds a split system; the notice then takes the place of the
  // legend's labels.
  RichEdit_Caution->hide();
}

// Returns the first existing file, HTML before plain text, or an empty string when there is
// neither. The folder is joined without a separator, so it must end with one. Code DE tries
// Caution_RCS_Multi_DE.html, then the .txt file.
QString TForm_Electrical_Drawing_2_Legend::CautionFile(const QString& exeDir, const QString& languageCode) {
  // With no language chosen the program speaks English: so does the notice.
  const QString language = languageCode.isEmpty() ? QStringLiteral("EN") : languageCode;
  for (const char* ext : {".html", ".txt"}) {
    const QString file = exeDir + QStringLiteral("Caution_RCS_Multi_") + language + QString::fromLatin1(ext);
    if (QFileInfo(file).isFile()) return file;
  }
  return {};
}

// Fills the window either with the caution notice or with the legend. The labels are created here
// and not in the constructor, so it is meant to run once per window: a second run would add a
// second set.
int TForm_Electrical_Drawing_2_Legend::InitPopup(QObject* owner) {
  auto* document = dynamic_cast<TDrawingObject*>(owner);
  const int result = TForm_Ancestor_Popup::InitPopup(owner);
  const auto& splitSystemMode = ElectricalDrawingServices().SplitSystemMode;
  // Unlike the properties popup, this one does not fall back on the document's own flag: without a
  // SplitSystemMode function the ordinary legend is shown.
  if (document && splitSystemMode && splitSystemMode(document)) {
    RichEdit_Caution->show();
    // Without a Manager, or when no file is found, the notice area is shown empty.
    const QString file = Manager ? CautionFile(Manager->ExeDir, Manager->LanguageCode) : QString();
    QFile f(file);
    if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) {
      const QString content = QString::fromUtf8(f.readAll());
      if (file.endsWith(QLatin1String(".html"))) RichEdit_Caution->setHtml(content);
      else RichEdit_Caution->setPlainText(content);
    }
    return result;
  }
  // Each text at its designed place, moved down by what the texts above it took more than
  // designed, and as high as its wrapped lines: a longer translation pushes the rest down instead
  // of running into the next line.
  int shift = 0;
  // Takes the widgets of one row, and rows must be passed from top to bottom since shift adds up.
  // The neediest text sets the growth: a 14 px label that needs 28 moves the rows after it down by
  // 14. Pictures and texts without wrapping are only moved.
  const auto flow = [&shift](std::initializer_list<QWidget*> row) {
    int grow = 0;
    for (QWidget* w : row) {
      w->move(w->x(), w->y() + shift);
      if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
        grow = std::max(grow, label->heightForWidth(label->width()) - label->height());
    }
    for (QWidget* w : row)
      if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && grow > 0)
        label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
    shift += std::max(grow, 0);
  };
  // The program's bullet picture before each line of the descriptions.
  const QPixmap* bullet = IconBullet();
  // The top given is the designed one. The label gets the shift from flow, while the bullet is not
  // passed to flow and so adds the shift itself, before this line's own growth is counted.
  const auto line = [&](const char* name, const QString& text, int top, int height = 14) {
    auto* b = new QLabel(this);
    if (bullet) {
      b->setPixmap(*bullet);
      b->setGeometry(17, top + 2 + shift, bullet->width(), bullet->height());
    }
    // Added even when there is no bullet picture, so the list keeps one entry per line.
    Bullets << b;
    QLabel* label = NewLabel(this, name, text, QRect(30, top, 390, height), kText);
    flow({label});
    return label;
  };
  auto* rcs = new QLabel(this);
  rcs->setObjectName(QStringLiteral("Image_RCS_Link"));
  rcs->setPixmap(linkSample(QColor(128, 128, 128)));  // the drawing's grey of remote-control links
  // Designed coordinates again: the sample goes through flow together with its title, which keeps
  // the two level.
  rcs->setGeometry(380, 60, 36, 14);
  flow({NewLabel(this, "Label_Title_RCS_Legend", TextOr("_LibRCSLinkBox", "RCS link description"), QRect(40, 60, 340, 18),
                 kTitle),
        rcs});
  line("Label_RCS_Legend_1",
       TextOr("_LibRCSLinkDesc1", "Minimum recommended section (up to 500 m) : 2 x 0.75 mm² connected to earth at one point."),
       90);
  line("Label_RCS_Legend_2", TextOr("_LibRCSLinkDesc2", "Cable characteristics : non polar, twisted shielded pair of cable."),
       117);
  line("Label_MS_Connection_1",
       TextOr("_LibMSRCSDesc1", "One Remote Control Switch can control up to 16 Indoor Units as a maximum."), 131);
  line("Label_MS_Connection_2",
       TextOr("_LibMSRCSDesc2", "Two Remote Control Switch can be connected in the same unit or unit group."), 158);
  line("Label_MS_Connection_3", TextOr("_LibMSRCSDesc3", "The second one is a subsidiary remote control switch."), 185);
  auto* trellis = new QLabel(this);
  trellis->setObjectName(QStringLiteral("Image_Trellis_Legend_1"));
  trellis->setPixmap(linkSample(Qt::blue));
  trellis->setGeometry(380, 215, 36, 14);
  flow({NewLabel(this, "Label_Title_Trellis_Legend_1", TextOr("_LibCommLineBox", "Trellis2 communication line description"),
                 QRect(40, 215, 340, 18), kTitle),
        trellis});
  // Designed for two lines, so nothing below moves until the text needs more than 28 px.
  line("Label_Trellis_Legend_1",
       TextOr("_LibCommLineDesc1",
              "Minimum recommended section : 2 x 0.75 mm² connected to earth at one point. Shielding must be renewed every 300m."),
       240, 28);
  line("Label_Trellis_Legend_2", TextOr("_LibCommLineDesc2", "Transmitting wires : non polar, twisted shielded pair of cable."),
       280);
  line("Label_Trellis_Legend_3", TextOr("_LibGenDesc1", "Maximum Trellis2 communication line length is 1000 m."), 294);
  line("Label_Trellis_Legend_4", TextOr("_LibGenDesc2", "Maximum number of Outdoor Units is 64."), 308);
  line("Label_Trellis_Legend_5", TextOr("_LibGenDesc3", "Maximum number of Indoor Units is 160."), 322);
  const auto& centralControlCount = ElectricalDrawingServices().CentralControlCount;
  // Shows 0 when the owner is no drawing document or no counting function is set.
  const int css = document && centralControlCount ? centralControlCount(document) : 0;
  Label_Trellis_Legend_6 =
      line("Label_Trellis_Legend_6", TextOr("_LibGenDesc4", "Number of CSS :") + QLatin1Char(' ') + QString::number(css), 336);
  flow({NewLabel(this, "Label_Addresses", TextOr("_Lib_Electronic_Addresses", "Electronic addresses"), QRect(40, 366, 340, 18),
                 kTitle)});
  const struct {
    QString code;
    QString meaning;
  } addresses[] = {
      {TextOr("_Lib_Address_Code_IU1_OU0", "A1:0 =>"),
       TextOr("_Lib_Address_IU1_OU0", "Indoor unit address 1 : Outdoor unit address 0")},
      {TextOr("_Lib_Address_Code_IU2_OU0", "A2:0 =>"),
       TextOr("_Lib_Address_IU2_OU0", "Indoor unit address 2 : Outdoor unit address 0")},
      {TextOr("_Lib_Address_Code_IU1_OU1", "A1:1 =>"),
       TextOr("_Lib_Address_IU1_OU1", "Indoor unit address 1 : Outdoor unit address 1")},
      {TextOr("_Lib_Address_Code_IU2_OU1", "A2:1 =>"),
       TextOr("_Lib_Address_IU2_OU1", "Indoor unit address 2 : Outdoor unit address 1")},
      {QStringLiteral("..."), QString()}};
  // Advances by the designed 14 px alone, as flow adds the shift: the five rows are designed at
  // 386, 400, 414, 428 and 442.
  int top = 386;
  for (const auto& a : addresses) {
    // Code and meaning go through flow as one row, so a meaning that wraps also moves the next
    // code down.
    flow({NewLabel(this, "", a.code, QRect(30, top, 60, 14), kText), NewLabel(this, "", a.meaning, QRect(90, top, 330, 14), kText)});
    top += 14;
  }
  // The window grows by what the texts took more.
  if (shift > 0) resize(width(), height() + shift);
  return result;
}

// ---------------------------------------------------------------- help

TForm_Electrical_Drawing_2_Help::TForm_Electrical_Drawing_2_Help(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName(QStringLiteral("Form_Electrical_Drawing_2_Help"));
  SetCaption(TextOr("_Caption_Help", "HELP"));
  SetIcon(QStringLiteral("ImageIdle_Help"));
  resize(420, 330);
  NewLabel(this, "Label_Title_Drawing", TextOr("_Lib_Help_Electrical_Drawing", "Electrical drawing"), QRect(16, 40, 380, 18), kTitle);
  QLabel* drawing = NewLabel(this, "Label_Help_Drawing",
           TextOr("_Lib_Help_Electrical_Moves",
               "All these elements can be moved by a drag and drop action. Click an element to select it and drag it "
               "to move it; draw a rectangle around several elements to select them together; hold Ctrl while "
               "clicking to add an element to the selection or remove it; click an empty area to drop the "
               "selection. The order of the elements follows the RCS group number of the selection."),
           QRect(16, 62, 390, 110), kText);
  QLabel* propertiesTitle =
      NewLabel(this, "Label_Title_Properties", TextOr("_Lib_Help_Properties_Screen", "Properties screen"), QRect(16, 180, 380, 18), kTitle);
  QLabel* properties = NewLabel(this, "Label_Help_Properties",
           TextOr("_Lib_Help_Properties_Grid",
               "In the grid, selected elements are diplayed in white. A click on a row selects the element, in the "
               "grid and in the drawing, and selecting an element in the drawing marks its row; a double click "
               "selects all elements of the same height."),
           QRect(16, 202, 390, 90), kText);
  // A text that needs more lines than designed pushes what follows down and the popup grows.
  const int drawingBottom = std::max(drawing->y() + drawing->heightForWidth(drawing->width()), 172);
  drawing->resize(drawing->width(), drawingBottom - drawing->y());
  // 172 is the designed bottom, 62 + 110. A text needing 130 px ends at 192, so the title below
  // moves by 20, from 180 to 200; a shorter text keeps the designed bottom and moves nothing.
  const int pushed = drawingBottom - 172;
  propertiesTitle->move(propertiesTitle->x(), propertiesTitle->y() + pushed);
  properties->setGeometry(properties->x(), properties->y() + pushed, properties->width(),
                          std::max(properties->height(), properties->heightForWidth(properties->width())));
  // The 38 px are the designed foot margin: 202 + 90 + 38 = 330, the height set above. The window
  // therefore grows only when the texts took more than planned.
  resize(width(), std::max(height(), properties->geometry().bottom() + 1 + 38));
}

// moc's code for the classes of uElectricalPopups.h, compiled in this unit rather than a unit of its own.
#include "moc_uElectricalPopups.cpp"
