/*
 * Builds and runs the page where the user sets the press-fitted connection options of a grouping's
 * drawing. FormCreate makes the controls once; EnterPage binds them to the drawing query and hooks
 * the groupings' scroll, so that another grouping reopens the drawings through GroupingScroll. The
 * check boxes work on the row through DataSource_Drawing, the radio buttons write DR_DISPLAY_UNIT
 * themselves, and the connector box is read when Save runs. Edits stay pending in the query until
 * reopenDrawings or Save posts them. Leave takes the binding and the hook away, so EnterPage sets
 * them up again at the next visit.
 */
#include "drawings/ui/uForm_Lokring_Menu.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QUrl>

#include <initializer_list>
#include <iterator>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/ui/uClick.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uUiServices.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uPipingDrawingRules.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Selection.h"

const TPageClass TForm_Lokring_Menu::Class =
    PageClassOf<TForm_Lokring_Menu>("TForm_Lokring_Menu", 3, 14, 1, false, "Title_Lokring_Menu");
QPointer<TForm_Lokring_Menu> Form_Lokring_Menu;

namespace {
// The menu's labels wrap their text.
const TTextLook kWrapped = TTextLook().Wrapped();
// The box is bound to the data source alone. The source has no dataset until EnterPage gives it
// one, so the page can be built before a drawing is open.
TAA_DBCheckBox* check(QWidget* parent, const char* name, const QString& text, const char* field, TDataSource* source,
                      const QRect& r) {
  auto* c = new TAA_DBCheckBox(parent);
  c->setObjectName(name);
  c->setText(text);
  c->setGeometry(r);
  c->SetDataSource(source);
  c->SetDataField(field);
  return c;
}
const char* kSite = "https://www.vulkan-lokring.example/";
// The connectors' pictures, by the box's item index.
const char* const kConnectorPictures[] = {"ImageLokring_Connector_YT", "ImageLokring_Connector_YP"};
constexpr QSize kConnectorPictureSize(44, 22);
// The note's and the site's clickable pictures.
constexpr QSize kLinkPictureSize(44, 44);
}  // namespace

TForm_Lokring_Menu::TForm_Lokring_Menu(QWidget* parent) : TForm_Main(parent) {}

void TForm_Lokring_Menu::FormCreate() {
  FormTexts().AddConstant(QStringLiteral("Title_Lokring_Menu"), QStringLiteral("VULKAN LOKRING MENU"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Main::FormCreate();
  SkinStyle = 2;
  SkinVariant = 2;
  DataSource_Drawing = new TDataSource(this);
  // Held in a member so that another source can take its place. A missing module, a closed query
  // and an empty company table all give an empty code, which EnterPage passes on to
  // ConnectorItems.
  CompanyCountryCode = [] {
    TDataSet* company = DataModule_Identification ? DataModule_Identification->IBQuery_Company : nullptr;
    return company && company->Active() && !company->IsEmpty() ? company->FieldByName("CU_CODE")->AsString() : QString();
  };
  // In the tab right of the section buttons: the title on the skin's band, the options under it.
  const QRect band = NarrowTabTitleBand();
  const int left = band.left() + 9, width = band.width() - 18;
  Label_Lokring =
      NewLabel(this, "Label_Lokring", "VULKAN LOKRING tube connection", band.adjusted(9, 0, -9, 0), kWrapped);
  Label_Lokring->setWordWrap(false);
  StyleAsBandTitle(Label_Lokring);
  QLabel* connectorLabel = NewLabel(this, "Label_Connector", "Select default connector :", {left, 116, 200, 22}, kWrapped);
  ComboBox_Connector = new QComboBox(this);
  ComboBox_Connector->setObjectName("ComboBox_Connector");
  ComboBox_Connector->setGeometry(left + 204, 113, 180, 28);
  ComboBox_Connector->setIconSize(kConnectorPictureSize);
  ComboBox_Connector->addItems({"Loktube YT", "Loktube YP"});
  AA_DBCB_OUFlare = check(this, "AA_DBCB_OUFlare", "Outdoor Unit connection with Flare", "DR_OU_FLARE", DataSource_Drawing,
                          {left, 152, width, 22});
  AA_DBCB_IUFlare = check(this, "AA_DBCB_IUFlare", "Indoor Unit connection with Flare", "DR_IU_FLARE", DataSource_Drawing,
                          {left, 180, width, 22});
  AA_DBCB_ReplaceInch = check(this, "AA_DBCB_ReplaceInch", QString::fromUtf8("Replace 1\u2033 by 1\u2033" "1/8"), "DR_REPLACE_INCH",
                              DataSource_Drawing, {left, 208, width, 22});
  DBRadioGroup_Diameter_Unit = new QGroupBox("Diameter unit of piping", this);
  DBRadioGroup_Diameter_Unit->setObjectName("DBRadioGroup_Diameter_Unit");
  DBRadioGroup_Diameter_Unit->setGeometry(left, 244, 320, 52);
  RadioButton_Metric = new QRadioButton("Metric (mm)", DBRadioGroup_Diameter_Unit);
  RadioButton_Metric->setObjectName("RadioButton_Metric");
  RadioButton_Metric->setGeometry(10, 22, 140, 22);
  RadioButton_Imperial = new QRadioButton("Imperial (inch)", DBRadioGroup_Diameter_Unit);
  RadioButton_Imperial->setObjectName("RadioButton_Imperial");
  RadioButton_Imperial->setGeometry(160, 22, 150, 22);
  // Entering keeps EnterPage's own setting of the buttons from being written back. An equal unit
  // is skipped, so a click that changes nothing does not put the row into edit. The new value is
  // not posted here: reopenDrawings or Save does that.
  auto setUnit = [this](int unit) {
    if (Entering || !Datamodule_Drawing) return;
    TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
    if (!q->Active() || q->IsEmpty() || q->FieldByName("DR_DISPLAY_UNIT")->AsInteger() == unit) return;
    if (q->State() == dsBrowse) q->Edit();
    q->FieldByName("DR_DISPLAY_UNIT")->SetValue(unit);
  };
  connect(RadioButton_Metric, &QRadioButton::toggled, this, [setUnit](bool on) {
    if (on) sys::RunInBoundary([&] { setUnit(0); });
  });
  connect(RadioButton_Imperial, &QRadioButton::toggled, this, [setUnit](bool on) {
    if (on) sys::RunInBoundary([&] { setUnit(1); });
  });
  Label_Instruction = NewLabel(this, "Label_Instruction", "Instruction", {left, 314, width, 22}, kWrapped);
  OnLeftClick(Label_Instruction, [this] { OpenShippedDocument("LOKRING_ASSEMBLY_INSTRUCTIONS_"); });
  // The pictures of the note and the site, like the connectors', are drawn when the page is first
  // entered, not at start-up.
  ImageLokringNote = NewLabel(this, "ImageLokringNote", QString(), {{left, 344}, kLinkPictureSize});
  OnLeftClick(ImageLokringNote, [this] { OpenShippedDocument("VULKAN_LOKRING_"); });
  // Stays hidden and serves as the store of the address: the site picture reads its text when it
  // is clicked.
  PJHotLabel_LokringSite = NewLabel(this, "PJHotLabel_LokringSite", kSite, {0, 0, 0, 0}, kWrapped);
  PJHotLabel_LokringSite->hide();
  ImageLokringSite = NewLabel(this, "ImageLokringSite", QString(), {{left + 60, 344}, kLinkPictureSize});
  OnLeftClick(ImageLokringSite, [this] { QDesktopServices::openUrl(QUrl(PJHotLabel_LokringSite->text())); });
  AA_GroupBox_Advantage = new QGroupBox(this);
  AA_GroupBox_Advantage->setObjectName("AA_GroupBox_Advantage");
  // Beside the tab, under the logo, as the other steps show what goes with their choices.
  AA_GroupBox_Advantage->setGeometry(762, 140, 228, 200);
  Label_Lokring_Advantage =
      NewLabel(AA_GroupBox_Advantage, "Label_Lokring_Advantage", QString(), {8, 8, 212, 184}, kWrapped);
  Label_Lokring_Advantage->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  // The designed texts above, by their constants, renewed at every language change.
  const std::pair<QWidget*, const char*> captions[] = {{Label_Lokring, "_Lib_Lokring_Tube_Connection"},
                                                       {connectorLabel, "_Lib_Select_Default_Connector"},
                                                       {AA_DBCB_OUFlare, "_Lib_OU_Flare_Connection"},
                                                       {AA_DBCB_IUFlare, "_Lib_IU_Flare_Connection"},
                                                       {AA_DBCB_ReplaceInch, "_Lib_Replace_One_Inch"},
                                                       {DBRadioGroup_Diameter_Unit, "_Lib_Diameter_Unit"},
                                                       {RadioButton_Metric, "_Lib_Metric_mm"},
                                                       {RadioButton_Imperial, "_Lib_Imperial_Inch"}};
  for (const auto& [control, key] : captions) FormTexts().Constant(control, QString::fromLatin1(key));
}

// The technology handed on by NEXT is the current grouping's, also when it changed since the
// menu opened this page (back from a later step).
void TForm_Lokring_Menu::EnterBackward() {
  // Without a code for the current grouping, the parameter handed over earlier stays.
  if (const QString code = TForm_Piping_Drawing_Menu::LinesTechnologyCode(); !code.isEmpty()) SetParam1(code);
  TForm_Main::EnterBackward();
}

void TForm_Lokring_Menu::EnterPage() {
  // Holds for the whole entry, since checking a radio button below runs setUnit. The guard clears
  // it also when opening a query raises.
  Entering = true;
  auto done = qScopeGuard([this] { Entering = false; });
  if (DataModule_Selection) {
    DataModule_Selection->OpenRevisionSelection();
    TDataSet* s = DataModule_Selection->IBQ_Selection;
    SelectionMode = s->Active() && !s->IsEmpty() ? s->FieldByName("SE_MODE")->AsInteger() : 0;
  }
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(14, false);
  if (Datamodule_Drawing) DataSource_Drawing->SetDataSet(Datamodule_Drawing->IBQ_Drawing);
  if (DataModule_Selection) {
    // The hook is set before Open, so a scroll caused by opening reaches GroupingScroll. The
    // direct call below covers groupings that were already open and did not move.
    DataModule_Selection->IBQ_Groups->AfterScroll = [this](TDataSet*) { GroupingScroll(); };
    if (!DataModule_Selection->IBQ_Groups->Active()) DataModule_Selection->IBQ_Groups->Open();
  }
  GroupingScroll();
  TIBQuery* q = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  // Tested after GroupingScroll, which has reopened the drawings: an earlier look could be at the
  // previous grouping's row.
  const bool row = q && q->Active() && !q->IsEmpty();
  // A connector the box no longer offers (a German company's second one) shows as the first.
  const int stored = row ? q->FieldByName("DR_CONNECTOR_TYPE")->AsInteger() : 0;
  // A stored 1 selects the second entry; a 5 or a negative number falls back to the first, and
  // Save then stores the index shown.
  ComboBox_Connector->setCurrentIndex(stored >= 0 && stored < ComboBox_Connector->count() ? stored : 0);
  const QString country = CompanyCountryCode ? CompanyCountryCode() : QString();
  QStringList items;
  for (int i = 0; i < ComboBox_Connector->count(); ++i) items << ComboBox_Connector->itemText(i);
  // Just the number of kept items counts: surplus entries are taken off the end, so the kept ones
  // must be the leading ones for index and stored type to agree. With two items and one kept,
  // entry 1 goes and entry 0 is selected.
  const QStringList kept = ConnectorItems(Manager ? Manager->LanguageCode : QString(), country, items);
  if (kept.size() < items.size()) {
    while (ComboBox_Connector->count() > kept.size()) ComboBox_Connector->removeItem(ComboBox_Connector->count() - 1);
    ComboBox_Connector->setCurrentIndex(0);
  }
  // An icon is loaded once: later visits find it set and skip the lookup. A picture that is not
  // found leaves the entry with its text alone.
  for (int i = 0; i < ComboBox_Connector->count() && i < int(std::size(kConnectorPictures)); ++i)
    if (ComboBox_Connector->itemIcon(i).isNull())
      if (const QPixmap* picture = FormResource()->Picture(QString::fromLatin1(kConnectorPictures[i])))
        ComboBox_Connector->setItemIcon(i, QIcon(*picture));
  ShowResourcePicture(ImageLokringNote, QStringLiteral("ImageLokring_Note"));
  ShowResourcePicture(ImageLokringSite, QStringLiteral("ImageLokring_Site"));
  if (row) {
    const bool inch = q->FieldByName("DR_DISPLAY_UNIT")->AsInteger() == 1;
    RadioButton_Imperial->setChecked(inch);
    RadioButton_Metric->setChecked(!inch);
  }
  Label_Instruction->setText(UiGetText("_Data_LOKRING_Assembly"));
  Label_Lokring_Advantage->setText(UiGetText("_Text_Lokring_Advantage"));
}

// Posts a pending edit, reopens the drawings of the current grouping and goes back to the row that
// was current. Posting comes first because reopening the query would lose the edit. Without a
// grouping, id 0 is asked for.
void TForm_Lokring_Menu::reopenDrawings() {
  if (!Datamodule_Drawing || !DataModule_Selection) return;
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  try {
    if (q->Active() && (q->State() == dsEdit || q->State() == dsInsert)) q->Post();
    const int keep = q->Active() && !q->IsEmpty() ? q->FieldByName("DR_ID")->AsInteger() : 0;
    TDataSet* groups = DataModule_Selection->IBQ_Groups;
    Datamodule_Drawing->OpenDrawings(groups->Active() && !groups->IsEmpty() ? groups->FieldByName("GR_ID")->AsInteger() : 0, 1);
    // This matters when the grouping is the same, as in Save; after a scroll the old id need not
    // be in the new list.
    if (keep > 0) q->Locate("DR_ID", keep);
  } catch (...) {
    // A failure can leave the query closed, so NEXT and the options are brought into line with it
    // before the error goes on.
    showDrawingOptions();
    throw;
  }
  showDrawingOptions();
}

void TForm_Lokring_Menu::showDrawingOptions() {
  TIBQuery* q = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  NextEnabled = q && q->Active() && !q->IsEmpty();
  // The options are the drawing's: without one there is nothing to hold them.
  for (QWidget* option : std::initializer_list<QWidget*>{ComboBox_Connector, AA_DBCB_OUFlare, AA_DBCB_IUFlare,
                                                         AA_DBCB_ReplaceInch, DBRadioGroup_Diameter_Unit})
    option->setEnabled(NextEnabled);
  UpdateNavigation();
}

// Runs as the groupings' AfterScroll handler and directly from EnterPage. The selection is
// filtered and the outdoor unit table moved to the grouping's unit before the drawings are
// reopened.
void TForm_Lokring_Menu::GroupingScroll() {
  if (DataModule_Selection) {
    DataModule_Selection->FilterByCurrentGroup();
    DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
    TDataSet* groups = DataModule_Selection->IBQ_Groups;
    if (DataModule_Reference && groups->Active() && !groups->IsEmpty())
      DataModule_Reference->kbmMemTable_Outdoor_Unit->Locate("OU_CODE", groups->FieldByName("GR_OU_CODE")->AsString());
  }
  reopenDrawings();
}

bool TForm_Lokring_Menu::Leave(bool forward) {
  // A refusal comes before anything is undone, so the page stays bound and keeps following the
  // groupings.
  if (!TForm_Main::Leave(forward)) return false;
  if (Form_Draw) Form_Draw->CanLeaveFocusedControl();
  DataSource_Drawing->SetDataSet(nullptr);
  // The selection module outlives the visit: a hook left here would run this page's GroupingScroll
  // while another page is shown.
  if (DataModule_Selection) DataModule_Selection->IBQ_Groups->AfterScroll = nullptr;
  return true;
}

bool TForm_Lokring_Menu::Save(bool forward) {
  TIBQuery* q = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  if (q && q->Active() && !q->IsEmpty()) {
    const int type = std::max(0, ComboBox_Connector->currentIndex());
    // An empty type (an imported drawing) reads as 0, as the box shows it: no change.
    if (q->FieldByName("DR_CONNECTOR_TYPE")->AsInteger() != type) {
      if (q->State() == dsBrowse) q->Edit();
      q->FieldByName("DR_CONNECTOR_TYPE")->SetValue(type);
      TQ_User items;
      // Items of type 2 follow the connector, but just those holding the other of the two types.
      // Changing from 0 to 1 asks for DI_MULTIKIT = |1 - 1| = 0 and sets 1; changing from 1 to 0
      // asks for |0 - 1| = 1 and sets 0. Items with another value stay as they are.
      items.SQL().SetText("UPDATE DRAWING_ITEMS SET DI_MULTIKIT = :NEW_TYPE WHERE DR_ID = :DR_ID AND DI_TYPE = 2 "
                          "AND DI_MULTIKIT = :OTHER_TYPE");
      items.ParamByName("NEW_TYPE").SetValue(type);
      items.ParamByName("DR_ID").SetValue(q->FieldByName("DR_ID")->AsInteger());
      items.ParamByName("OTHER_TYPE").SetValue(std::abs(type - 1));
      items.ExecSQL();
    }
    // Called also when the connector did not change, since a check box or the unit can have left
    // an edit pending that has to be posted.
    reopenDrawings();
  }
  if (!TForm_Main::Save(forward)) return false;
  // With no open drawing query there is nothing to commit, and the page may be left.
  return !q || !q->Active() || PostAndCommitOrSay(q, true);
}

void TForm_Lokring_Menu::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  // The drawing page reads these two values in its EnterPage: the first as a number for
  // LoadDrawing, the second as the technology code, which EnterBackward may have renewed here.
  TForm_Infos infos(TForm_Params{GetParam0(), GetParam1()});
  if (Form_Draw) Form_Draw->OpenPage(Form_Piping_Drawing, this, true, &infos);
}

void TForm_Lokring_Menu::OpenShippedDocument(const QString& prefix) {
  // Without a Manager the search gets an empty folder and the language EN. If it finds no
  // document, the click does nothing.
  const QString file = FindShippedDocument(Manager ? Manager->PDFDir : QString(), prefix, Manager ? Manager->LanguageCode : "EN");
  if (!file.isEmpty()) OpenDocument(file, false);
}

// moc's code for the classes of uForm_Lokring_Menu.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Lokring_Menu.cpp"
