/*
 * Draws and stores the step where the user picks product lines, the selection mode and the
 * correction switches. The constructor builds the controls; RefreshPage then fills them from the
 * revision's selection row, which stays open for editing while the data-bound switches write into
 * it. The product lines travel as one bit mask: it is read into the check boxes, rebuilt by
 * SelectedBits and posted by Save. Two lines have a combination and a VRF bit, so NextClick opens
 * a variant dialog for them first and keeps its answer in page flags that SelectedBits reads.
 * Changes that would discard existing groupings ask for confirmation and are undone when declined.
 */
#include "selection_ui/uForm_Selection_Type.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Parameters.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "app/ui/uAbort.h"
#include "app/ui/uClick.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uForm_Selection.h"

const TPageClass TForm_Selection_Type::Class =
    PageClassOf<TForm_Selection_Type>("TForm_Selection_Type", 2, 6, 0, true, "Title_Type_Of_Selection");
// QPointer empties itself when its object is deleted, so these globals do not dangle once a page
// or dialog is gone. NextClick puts a newly created dialog into the latter two each time it asks
// for variants.
QPointer<TForm_Selection_Type> Form_Selection_Type;
QPointer<TForm_Selection_Type_KELDA> Form_Selection_Type_KELDA;
QPointer<TForm_Selection_Type_Centrifuge> Form_Selection_Type_Centrifuge;

QString SelText(const char* key, const char* fallback) { return TDataModule_Selection::Text(key, fallback); }

namespace {

// The look of one product-line logo. The bit is a single bit, since ProductLineLogo compares it
// for equality: a mask of two variants such as 4 | 128 = 132 would match no entry.
struct LogoStyle {
  int bit;
  const char* text;
  QColor colour;
};
// The two variants of a line have an entry each with the same text and colour, so either bit gives
// the same picture.
const LogoStyle kLogos[] = {
    {1, "TESSALY", QColor(189, 39, 46)},       {2, "CENTRIFUGAL", QColor(32, 96, 160)},
    {1024, "CENTRIFUGAL", QColor(32, 96, 160)}, {4, "KELDA", QColor(0, 130, 110)},
    {128, "KELDA", QColor(0, 130, 110)},       {16, "QJ", QColor(210, 120, 20)},
    {32, "DAVREL", QColor(110, 60, 150)},      {64, "BRAVENTOL", QColor(40, 120, 40)},
    {8, "MONO/MULTI", QColor(60, 60, 140)},    {256, "KORVALENTIS", QColor(150, 40, 100)},
    {512, "BRAVENTOL S", QColor(20, 100, 80)},
};

// Turns a checked box into the bits to store. For a line with two variants the box alone is not
// enough: the flags decide which bits count. With Bits 4 | 128 and just vrf set the result is 128;
// with both flags it is 132; with neither it is 0, so the checked line would add nothing to the
// mask.
int checkedBits(const TProductLineControls& line, bool combination, bool vrf) {
  switch (line.Bits) {
    case 2 | 1024:
    case 4 | 128: {
      // One mask serves both two-variant lines because their bits do not overlap: 2 | 1024 splits
      // into low 2 and high 1024, 4 | 128 into low 4 and high 128.
      const int low = line.Bits & (2 | 4), high = line.Bits & (128 | 1024);
      return (combination ? low : 0) | (vrf ? high : 0);
    }
    // A line with one bit has no variants, so the flags passed in are ignored.
    default:
      return line.Bits;
  }
}

// Makes a check box bound to a field that holds 1 or 0. It names the field but no data source: the
// constructor adds that afterwards, and RefreshPage supplies the data set behind it.
TAA_DBCheckBox* makeSwitch(QWidget* parent, const char* name, const QString& caption, const char* field, int y) {
  auto* box = new TAA_DBCheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setText(caption);
  box->SetDataField(QString::fromLatin1(field));
  box->SetValueChecked(QStringLiteral("1"));
  box->SetValueUnchecked(QStringLiteral("0"));
  box->setGeometry(226, y, 200, 22);
  return box;
}

// Whether the selection still holds lines of one of the product-line bits.
bool hasLinesOf(int bits) {
  // Without the data module there is nothing to ask, so the answer is no and the caller lets the
  // box be unchecked.
  if (!DataModule_Selection) return false;
  // Walks the single bits up to the mask's value and queries those that are set. For 132 it steps
  // through 1, 2, 4 and on to 128, but asks about 4 and 128 alone, stopping at the first that has
  // lines.
  for (int bit = 1; bit <= bits; bit <<= 1)
    if ((bits & bit) && DataModule_Selection->HasLinesOfTechnology(0, bit)) return true;
  return false;
}

}  // namespace

// Paints the logo instead of loading an image: a rounded frame with the line's name inside, in the
// line's colour or in grey when not coloured. UpdateLogos uses the grey form for an unchecked
// line.
QPixmap ProductLineLogo(int bit, bool coloured, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  const LogoStyle* style = nullptr;
  for (const LogoStyle& s : kLogos)
    if (s.bit == bit) style = &s;
  // A bit without an entry gives a fully transparent pixmap of the requested size, so the label
  // keeps its place without showing anything.
  if (!style) return pixmap;
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = coloured ? style->colour : QColor(170, 170, 170);
  p.setPen(QPen(c, 2));
  p.setBrush(coloured ? QColor(255, 255, 255) : QColor(235, 235, 235));
  p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 6, 6);
  QFont f(QStringLiteral("Liberation Sans Narrow"));
  f.setBold(true);
  // The text height follows the logo's height: a logo 44 pixels high gets 14-pixel letters.
  f.setPixelSize(size.height() / 3);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::fromLatin1(style->text));
  return pixmap;
}

// Builds the controls once and connects them. The revision's values are not read here but in
// RefreshPage, so a control added here that shows stored data needs a matching line there, and one
// in Save if it is not data-bound. The widgets have the page or one of its panels as parent, which
// deletes them with it.
TForm_Selection_Type::TForm_Selection_Type(QWidget* parent) : TForm_Main(parent) {
  // Its caption is its step's title (Title_Type_Of_Selection), which follows the language.
  DataSource_Selection = new TDataSource(this);

  // The titles stand on the skin's two title bands, clear of its rounded ends.
  Label_Technologies = NewLabel(this, "Label_Technologies", QStringLiteral("AVAILABLE TECHNOLOGIES"),
                                NarrowTabTitleBand().adjusted(9, 0, -9, 0));
  StyleAsBandTitle(Label_Technologies);
  texts_.Constant(Label_Technologies, QStringLiteral("_Lib_Available_Technologies"));
  // Without a language only the first line, which every market has, takes a place above it.
  Label_No_Language = NewLabel(this, "Label_No_Language",
                               QStringLiteral("No language is chosen: only the product lines sold everywhere are "
                                              "offered. Choose a language on the welcome page."),
                               QRect(226, 190, 500, 40), TTextLook().Wrapped());
  texts_.Constant(Label_No_Language, QStringLiteral("_Lib_No_Language"));
  SetTag(Label_No_Language, 2);

  // One row per product line. The box field points at the page's own member, so the loop can fill
  // that member and the entry in lines_ together. The codes are what offered() looks up for the
  // current language; an empty list means the line is offered in any language.
  struct Def {
    QCheckBox** box;
    const char* boxName;
    const char* logoName;
    const char* hint;
    int bits;
    QStringList codes;
  } defs[] = {
      {&AA_CheckBox_TessalySelection, "AA_CheckBox_TessalySelection", "Image_Logo_Tessaly", "TESSALY", 1, {}},
      {&AA_CheckBox_SolvaneSelection, "AA_CheckBox_SolvaneSelection", "Image_Logo_Solvane", "CENTRIFUGAL", 2 | 1024,
       {"XOJ", "OXK", "WMB", "WMB_VRF"}},
      {&AA_CheckBox_KELDASelection, "AA_CheckBox_KELDASelection", "Image_Logo_KELDA", "KELDA", 4 | 128,
       {"KELDA", "KELDA_VRF"}},
      {&AA_CheckBox_QJSelection, "AA_CheckBox_QJSelection", "Image_Logo_QJ", "QJ", 16, {"QJ"}},
      {&AA_CheckBox_DAVRELSelection, "AA_CheckBox_DAVRELSelection", "Image_Logo_DAVREL", "DAVREL", 32, {"DAVREL"}},
      {&AA_CheckBox_BRAVENTOLSelection, "AA_CheckBox_BRAVENTOLSelection", "Image_Logo_BRAVENTOL", "BRAVENTOL", 64,
       {"BRAVENTOL"}},
      {&AA_CheckBox_MULTISelection, "AA_CheckBox_MULTISelection", "Image_Logo_Multi", "MONO/MULTIZONE", 8,
       {"MULTI", "MONO"}},
      {&AA_CheckBox_KORVALENTISSelection, "AA_CheckBox_KORVALENTISSelection", "Image_Logo_KORVALENTIS", "KORVALENTIS",
       256, {"KORVALENTIS"}},
      {&AA_CheckBox_BRAVENTOLSSelection, "AA_CheckBox_BRAVENTOLSSelection", "Image_Logo_BRAVENTOLS", "BRAVENTOL S", 512,
       {"BRAVENTOLS"}},
  };
  // The product lines fill the panel's upper part, three to a row; the mode and the switches sit
  // below its second title.
  int place = 0;
  for (Def& d : defs) {
    // Three columns 172 apart and rows 46 apart. The fifth line has place 4, so column 1 and row
    // 1: x = 226 + 172 = 398 and y = 134 + 46 = 180.
    const int x = 226 + 172 * (place % 3), y = 134 + 46 * (place / 3);
    ++place;
    TProductLineControls line;
    line.Bits = d.bits;
    line.Codes = d.codes;
    // The same pointer goes to the named member and to lines_, so code that loops over the lines
    // and code that names one box act on the same widget.
    line.CheckBox = *d.box = new QCheckBox(this);
    line.CheckBox->setObjectName(QString::fromLatin1(d.boxName));
    line.CheckBox->setGeometry(x, y + 12, 20, 20);
    auto* logo = new QLabel(this);
    logo->setObjectName(QString::fromLatin1(d.logoName));
    logo->setToolTip(QString::fromLatin1(d.hint));
    logo->setGeometry(x + 26, y, 110, 44);
    // A click on the logo is a click on its box, once for a double click.
    QCheckBox* box = line.CheckBox;
    OnLeftClick(logo, [box] { box->click(); });
    line.Logo = logo;
    lines_.push_back(line);
  }
  // The centrifugal line shows only when it is offered.
  SetTag(AA_CheckBox_SolvaneSelection, 2);
  // Connected in a second pass, after lines_ has its full size, since adding entries can move the
  // earlier ones in memory. The handler keeps an index and looks the entry up at the click, so it
  // holds no address into the vector.
  for (const TProductLineControls& line : lines_) {
    QCheckBox* box = line.CheckBox;
    const int index = int(&line - lines_.data());
    connect(box, &QCheckBox::clicked, this, [this, index] { ProductLineClick(lines_[index]); });
  }

  // The second band heads the type of selection (by load or by reference) and its switches.
  Label_Selection_Type = NewLabel(this, "Label_Selection_Type", SelText("Title_Type_Of_Selection", "Type of selection"),
                                  NarrowTabTitleBand(199).adjusted(9, 0, -9, 0));
  StyleAsBandTitle(Label_Selection_Type);
  // The capitals come from the font, not from the text, so the title stays in capitals when its
  // wording changes with the language.
  QFont capitals = Label_Selection_Type->font();
  capitals.setCapitalization(QFont::AllUppercase);
  Label_Selection_Type->setFont(capitals);
  texts_.Constant(Label_Selection_Type, QStringLiteral("Title_Type_Of_Selection"));

  AA_RadioButton_By_Load = new QRadioButton(QStringLiteral("SELECTION IN RELATION TO LOAD CALCULATION"), this);
  texts_.Constant(AA_RadioButton_By_Load, QStringLiteral("_Lib_By_Load"));
  AA_RadioButton_By_Load->setObjectName("AA_RadioButton_By_Load");
  AA_RadioButton_By_Load->setGeometry(226, 312, 320, 22);
  AA_RadioButton_By_Reference = new QRadioButton(QStringLiteral("SELECTION BY INDOOR UNIT REFERENCE"), this);
  texts_.Constant(AA_RadioButton_By_Reference, QStringLiteral("_Lib_By_Reference"));
  AA_RadioButton_By_Reference->setObjectName("AA_RadioButton_By_Reference");
  AA_RadioButton_By_Reference->setGeometry(226, 338, 320, 22);
  auto* modes = new QButtonGroup(this);
  modes->addButton(AA_RadioButton_By_Load);
  modes->addButton(AA_RadioButton_By_Reference);
  // The clicked signal comes from the user or from click(), not from setChecked. RefreshPage and
  // the undo in ModeClick can therefore set these buttons without starting another mode change.
  for (QRadioButton* r : {AA_RadioButton_By_Load, AA_RadioButton_By_Reference})
    connect(r, &QRadioButton::clicked, this, [this, r] { ModeClick(r); });

  AA_CheckBox_Sensible = makeSwitch(this, "AA_CheckBox_Sensible", SelText("_Lib_Use_Sensible", "Use Sensible only"),
                                    "SE_USE_SENSIBLE_CF", 376);
  AA_CheckBox_Temperature = makeSwitch(this, "AA_CheckBox_Temperature", SelText("_Lib_Use_Temperature", "Use Temperature"),
                                       "SE_USE_TEMPERATURE_CF", 402);
  AA_CheckBox_LengthAndHeight = makeSwitch(this, "AA_CheckBox_LengthAndHeight",
                                           SelText("_Lib_Use_Length", "Use length and height"), "SE_USE_LENGTH_CF", 428);
  AA_CheckBox_Defrosting = makeSwitch(this, "AA_CheckBox_Defrosting", SelText("_Lib_Use_Defrosting", "Use Defrosting"),
                                      "SE_USE_DEFROSTING_CF", 454);
  for (TAA_DBCheckBox* box : {AA_CheckBox_Sensible, AA_CheckBox_Temperature, AA_CheckBox_LengthAndHeight, AA_CheckBox_Defrosting})
    box->SetDataSource(DataSource_Selection);
  texts_.Constant(AA_CheckBox_Sensible, QStringLiteral("_Lib_Use_Sensible"));
  texts_.Constant(AA_CheckBox_Temperature, QStringLiteral("_Lib_Use_Temperature"));
  texts_.Constant(AA_CheckBox_LengthAndHeight, QStringLiteral("_Lib_Use_Length"));
  texts_.Constant(AA_CheckBox_Defrosting, QStringLiteral("_Lib_Use_Defrosting"));
  // Two of the four switches need a reaction at once: sensible may discard groupings, and length
  // and height swaps the panels beside it. The other two have no handler here; their values are
  // taken up in Save.
  AA_CheckBox_Sensible->OnClick = [this](QObject*) { SensibleClick(); };
  AA_CheckBox_LengthAndHeight->OnClick = [this](QObject*) { LengthAndHeightClick(); };

  Panel_Sensible = new QFrame(this);
  Panel_Sensible->setObjectName("Panel_Sensible");
  Panel_Sensible->setFrameShape(QFrame::StyledPanel);
  Panel_Sensible->setGeometry(440, 376, 260, 70);
  // The panel's width: the title's length follows the language.
  QLabel* fanTitle = NewLabel(Panel_Sensible, QString(), QStringLiteral("FAN SPEED"), QRect(8, 4, 244, 16));
  texts_.Constant(fanTitle, QStringLiteral("_Lib_Fan_Speed"));
  AA_RadioButton_Fan_High = new QRadioButton(QStringLiteral("High"), Panel_Sensible);
  texts_.Constant(AA_RadioButton_Fan_High, QStringLiteral("_Lib_High"));
  AA_RadioButton_Fan_Medium = new QRadioButton(QStringLiteral("Medium"), Panel_Sensible);
  texts_.Constant(AA_RadioButton_Fan_Medium, QStringLiteral("_Lib_Medium"));
  AA_RadioButton_Fan_Low = new QRadioButton(QStringLiteral("Low"), Panel_Sensible);
  texts_.Constant(AA_RadioButton_Fan_Low, QStringLiteral("_Lib_Low"));
  int fx = 8;
  // The buttons start at 8, 92 and 176; the last ends at 256, just inside the panel's width of
  // 260. Sharing this panel as parent also makes them exclusive among themselves, apart from the
  // two mode buttons on the page.
  for (auto [r, name] : {std::pair{AA_RadioButton_Fan_High, "AA_RadioButton_Fan_High"},
                         {AA_RadioButton_Fan_Medium, "AA_RadioButton_Fan_Medium"},
                         {AA_RadioButton_Fan_Low, "AA_RadioButton_Fan_Low"}}) {
    r->setObjectName(QString::fromLatin1(name));
    r->setGeometry(fx, 34, 80, 22);
    fx += 84;
  }

  Panel_Temperature = new QFrame(this);
  Panel_Temperature->setObjectName("Panel_Temperature");
  Panel_Temperature->setFrameShape(QFrame::StyledPanel);
  Panel_Temperature->setGeometry(762, 140, 228, 130);
  auto* revTitle = new QLabel(QStringLiteral("REVISION NUMBER TEMPERATURES"), Panel_Temperature);
  texts_.Constant(revTitle, QStringLiteral("_Lib_Revision_Temperatures"));
  revTitle->move(8, 4);
  DBText_Revision = NewLabel(Panel_Temperature, "DBText_Revision", QRect(8, 22, 212, 18));
  Label_Temperatures = NewLabel(Panel_Temperature, "Label_Temperatures", QRect(8, 44, 212, 80));
  Label_Temperatures->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // This panel and the next have the same rectangle. LengthAndHeightClick gives one of them tag 0
  // and the other tag 2, so the two must keep being switched together.
  Panel_Length_And_Height_Checked = new QFrame(this);
  Panel_Length_And_Height_Checked->setObjectName("Panel_Length_And_Height_Checked");
  Panel_Length_And_Height_Checked->setGeometry(762, 290, 228, 60);
  QLabel* note = NewLabel(Panel_Length_And_Height_Checked, QString(),
                          QStringLiteral("Piping length and height will be given on the correction factors step."),
                          QRect(8, 4, 212, 50), TTextLook().Wrapped());
  texts_.Constant(note, QStringLiteral("_Lib_Length_Height_Later"));
  SetTag(Panel_Length_And_Height_Checked, 2);
  Panel_Length_And_Height_UnCkeched = new QFrame(this);
  Panel_Length_And_Height_UnCkeched->setObjectName("Panel_Length_And_Height_UnCkeched");
  Panel_Length_And_Height_UnCkeched->setGeometry(762, 290, 228, 60);
  QLabel* lenTitle = NewLabel(Panel_Length_And_Height_UnCkeched, QString(), QStringLiteral("Max length"), QRect(8, 6, 110, 18));
  texts_.Constant(lenTitle, QStringLiteral("_Lib_Max_Length"));
  Label_Max_Len = NewLabel(Panel_Length_And_Height_UnCkeched, "Label_Max_Len", QRect(120, 6, 60, 18));
  QLabel* heightTitle = NewLabel(Panel_Length_And_Height_UnCkeched, QString(), QStringLiteral("Max height"), QRect(8, 32, 110, 18));
  texts_.Constant(heightTitle, QStringLiteral("_Lib_Max_Height"));
  Label_Max_Height = NewLabel(Panel_Length_And_Height_UnCkeched, "Label_Max_Height", QRect(120, 32, 60, 18));
  // The unit labels stand at y = 6 and y = 32, level with the length and height rows above.
  for (int i = 0; i < 2; ++i) {
    auto* unit = new QLabel(QStringLiteral("m"), Panel_Length_And_Height_UnCkeched);
    unit->move(186, 6 + 26 * i);
  }
}

void TForm_Selection_Type::FormCreate() {
  TForm_Main::FormCreate();

  // Skin style 4 of the step pages.
  SkinStyle = 6;
  SkinVariant = 4;
}

void TForm_Selection_Type::EnterPage() {
  RefreshPage();
}

// Tells whether the market of the current language has the line: one document row for any of its
// codes is enough. For the codes KELDA and KELDA_VRF the condition becomes TC_CODE = :C0 OR
// TC_CODE = :C1, joined with the language.
bool TForm_Selection_Type::offered(const TProductLineControls& line) const {
  if (line.Codes.isEmpty()) return true;
  TQ_Reference q;
  QStringList conditions;
  // Just the placeholder names are put into the statement. The values are bound below under the
  // same numbering, so both loops must run over the same list.
  for (int i = 0; i < line.Codes.size(); ++i) conditions << QStringLiteral("TC_CODE = :C%1").arg(i);
  q.SQL().SetText(QStringLiteral("SELECT FIRST 1 1 FROM TECHNO_CAT_DOCUMENT WHERE (") + conditions.join(" OR ") +
                  QStringLiteral(") AND TL_LANGUAGE_CODE = :LANG"));
  for (int i = 0; i < line.Codes.size(); ++i) q.ParamByName(QStringLiteral("C%1").arg(i)).SetAsString(line.Codes[i]);
  q.ParamByName(QStringLiteral("LANG")).SetAsString(Manager ? Manager->LanguageCode : QString());
  q.Open();
  const bool found = !q.IsEmpty();
  q.Close();
  return found;
}

// Reloads the page from the current revision. LoadingPage is set for the whole run so that the
// click handlers that test it ignore changes made by loading; the guard clears it however the
// method ends. The offered state must be settled before the boxes are filled, because filling
// skips the lines tagged 2.
void TForm_Selection_Type::RefreshPage() {
  LoadingPage = true;
  const auto done = qScopeGuard([this] { LoadingPage = false; });
  TDataModule_Selection* dm = DataModule_Selection;
  // Cleared first because the branch for a new selection does not set them; otherwise the variants
  // of the revision shown before would remain.
  KeldaCombination = KeldaVrf = WmbCombination = WmbVrf = false;
  DataSource_Selection->SetDataSet(dm->IBQ_Selection);

  if (DataModule_Project) DataModule_Project->SetLastUsedStep(6, false);
  dm->ClearLineFilter();
  dm->UpdateProjectCaption(TCaptionPage::Other);

  SetControlTag(Label_No_Language, Manager && Manager->LanguageCode.isEmpty() ? 0 : 2);
  // Tag 2 marks a line as not offered in the current language, and the other methods test the
  // box's tag for it. Lines without codes are skipped and keep the tag they have.
  for (TProductLineControls& line : lines_) {
    if (line.Codes.isEmpty()) continue;
    const int tag = offered(line) ? 0 : 2;
    SetControlTag(line.CheckBox, tag);
    SetControlTag(line.Logo, tag);
  }

  TIBQuery* q = dm->IBQ_Selection;
  // The query is closed so that opening it again runs it with the revision id just set.
  q->Close();
  q->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(SelectionServices().CurrentRevisionId());
  q->Open();
  // A revision without a selection row gets a new one, in insert state and not stored until Save
  // posts it. The page starts it by reference, with high fan speed and no offered line checked.
  if (q->IsEmpty()) {
    q->Append();
    storedBits_ = 0;
    linesMode_ = 2;
    AA_RadioButton_By_Reference->setChecked(true);
    AA_RadioButton_Fan_High->setChecked(true);
    for (TProductLineControls& line : lines_)
      if (ControlTag(line.CheckBox) != 2) line.CheckBox->setChecked(false);
  } else {
    q->Edit();
    const int mode = q->FieldByName(QStringLiteral("SE_MODE"))->AsInteger();
    // linesMode_ is the mode the stored lines were made for, which can differ from the radio
    // button while a change is being confirmed. ModeClick compares against it.
    linesMode_ = mode;
    if (mode == 1) AA_RadioButton_By_Load->setChecked(true);
    if (mode == 2) AA_RadioButton_By_Reference->setChecked(true);
    switch (q->FieldByName(QStringLiteral("SE_FAN_SPEED"))->AsInteger()) {
      case 1: AA_RadioButton_Fan_High->setChecked(true); break;
      case 2: AA_RadioButton_Fan_Medium->setChecked(true); break;
      case 3: AA_RadioButton_Fan_Low->setChecked(true); break;
      default: break;
    }
    storedBits_ = q->FieldByName(QStringLiteral("SE_SELECTION_TCS"))->AsInteger();
    for (TProductLineControls& line : lines_) {
      if (ControlTag(line.CheckBox) == 2) continue;
      // Either variant bit is enough to check a two-variant box: stored bits 128 against the mask
      // 132 give 128, which is not zero. Which variant it was is kept in the flags below.
      line.CheckBox->setChecked(storedBits_ & line.Bits);
    }
    WmbCombination = storedBits_ & 2;
    WmbVrf = storedBits_ & 1024;
    KeldaCombination = storedBits_ & 4;
    KeldaVrf = storedBits_ & 128;
  }

  UpdateLogos();
  // A missing field or a null gives an empty text rather than 0 °C, so an unset temperature cannot
  // be mistaken for a real one.
  const auto temperature = [q](const char* field) {
    TField* f = q->FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? FloatToStr(f->AsFloat()) + QStringLiteral(" °C") : QString();
  };
  Label_Temperatures->setText(SelText("_Lib_Cooling_Mode", "COOLING MODE") + QStringLiteral("\n   ") +
                              temperature("SE_INDOOR_COOLING_TEMP") + QStringLiteral(" / ") +
                              temperature("SE_OUTDOOR_COOLING_TEMP") + QStringLiteral("\n") +
                              SelText("_Lib_Heating_Mode", "HEATING MODE") + QStringLiteral("\n   ") +
                              temperature("SE_INDOOR_HEATING_TEMP") + QStringLiteral(" / ") +
                              temperature("SE_OUTDOOR_HEATING_TEMP"));
  DBText_Revision->setText(DataModule_Project ? DataModule_Project->RevisionShortLabel() : QString());
  Label_Max_Len->setText(Manager ? FloatToStr(Manager->PipingMaxLength) : QString());
  Label_Max_Height->setText(Manager ? FloatToStr(Manager->PipingMaxHeight) : QString());
  // Called directly so that the right panel shows for the loaded row. It works here because this
  // handler, unlike the other click handlers, does not test LoadingPage.
  LengthAndHeightClick();
}

// Brings what depends on the boxes in line with them, after loading and after a click. The two
// modes can be chosen just while the TESSALY box is checked.
void TForm_Selection_Type::UpdateLogos() {
  if (Form_Selection) Form_Selection->LoadedTechnology = 0;
  const bool tessaly = AA_CheckBox_TessalySelection->isChecked();
  AA_RadioButton_By_Load->setEnabled(tessaly);
  AA_RadioButton_By_Reference->setEnabled(tessaly);
  for (TProductLineControls& line : lines_) {
    // ProductLineLogo needs a single bit, so the upper variant bit is taken off: 132 becomes 4 and
    // 1026 becomes 2. Lines with one bit are unchanged.
    const int bit = line.Bits & ~(128 | 1024);
    line.Logo->setPixmap(ProductLineLogo(bit, line.CheckBox->isChecked()));
  }
}

// Runs after the box has already changed, so an unchecked box here means the user has just
// unchecked it. If the selection still has indoor units of that line, the check is put back before
// the message; setChecked emits no clicked signal, so this does not call the handler again.
void TForm_Selection_Type::ProductLineClick(const TProductLineControls& line) {
  if (LoadingPage || Leaving) return;
  if (!line.CheckBox->isChecked() && hasLinesOf(line.Bits)) {
    line.CheckBox->setChecked(true);
    ShowMessageDialog(SelText("_MsgErr_CantuncheckTC", "Some indoor units in the selection use this technology "
                                                       "category. You can not unselect it."),
                      mtInformation, mbOK, -1, 1, mrYes, 0);
  }
  UpdateLogos();
}

// Changes between selection by load (1) and by reference (2). With groupings present the user must
// agree to lose them; without any, the lines are reset without a question. Clicking the mode
// already in force does nothing.
void TForm_Selection_Type::ModeClick(QRadioButton* clicked) {
  if (LoadingPage || Leaving) return;
  TDataModule_Selection* dm = DataModule_Selection;
  const int mode = clicked == AA_RadioButton_By_Load ? 1 : 2;
  if (mode == linesMode_) return;
  if (dm->HasGroups(0, nullptr, 0, 1)) {
    const QString text = SelText("_MsgConf_Erase_Group_Type",
                                 "Warning ! If you change the type of selection, all your groupings will be deleted.\n"
                                 "This include outdoor and indoor units selection and all drawings.\n"
                                 "You can duplicate this revision number to try different values.\n"
                                 "Do you want to continue ?");
    // When the user declines, the other button is checked again and linesMode_ stays as it was, so
    // a later click on the new mode asks once more.
    if (!dm->ConfirmReset(0, 0, 6, text, 0, mode, nullptr, 0, 0, 1)) {
      (mode == 1 ? AA_RadioButton_By_Reference : AA_RadioButton_By_Load)->setChecked(true);
      return;
    }
    linesMode_ = mode;
    return;
  }
  dm->ResetLinesOnModeChange(mode);
  linesMode_ = mode;
}

// Asks before a changed sensible switch discards the groupings. It matters just for a selection by
// load with TESSALY checked; in other cases, or without groupings, the new value stands without a
// question. The mode itself is passed on unchanged.
void TForm_Selection_Type::SensibleClick() {
  if (LoadingPage || Leaving || revertingSensible_) return;
  if (!AA_RadioButton_By_Load->isChecked() || !AA_CheckBox_TessalySelection->isChecked()) return;
  TDataModule_Selection* dm = DataModule_Selection;
  if (!dm->HasGroups(0, nullptr, 0, -1)) return;
  const QString text = SelText("_MsgConf_Erase_Group_Type",
                               "Warning ! If you change the type of selection, all your groupings will be deleted.\n"
                               "This include outdoor and indoor units selection and all drawings.\n"
                               "You can duplicate this revision number to try different values.\n"
                               "Do you want to continue ?");
  const int mode = dm->IBQ_Selection->FieldByName(QStringLiteral("SE_MODE"))->AsInteger();
  if (dm->ConfirmReset(0, 0, 6, text, 0, mode, nullptr, 0, 0, 1)) return;
  // Declined: the box goes back to what it was, without asking again.
  revertingSensible_ = true;
  const auto done = qScopeGuard([this] { revertingSensible_ = false; });
  // A click is used rather than setChecked so that the data-bound box goes through its usual click
  // handling. That brings control back into this method, where revertingSensible_ ends it at once;
  // without the flag the user would be asked again.
  AA_CheckBox_Sensible->click();
}

void TForm_Selection_Type::LengthAndHeightClick() {
  if (Leaving) return;
  const bool checked = AA_CheckBox_LengthAndHeight->isChecked();
  SetControlTag(Panel_Length_And_Height_Checked, checked ? 0 : 2);
  SetControlTag(Panel_Length_And_Height_UnCkeched, checked ? 2 : 0);
}

// Builds the mask to store. With TESSALY checked, KELDA checked and just KeldaVrf set, the result
// is 1 | 128 = 129. The flags must be current, so NextClick asks for the variants before it moves
// on.
int TForm_Selection_Type::SelectedBits() const {
  int bits = 0;
  for (const TProductLineControls& line : lines_) {
    // The KELDA flags are also passed for the lines with a single bit; checkedBits ignores them
    // there.
    const bool combination = line.Bits == (2 | 1024) ? WmbCombination : KeldaCombination;
    const bool vrf = line.Bits == (2 | 1024) ? WmbVrf : KeldaVrf;
    if (ControlTag(line.CheckBox) == 2) {
      // A line not offered in this language keeps what the revision stored for it.
      bits |= storedBits_ & line.Bits;
      continue;
    }
    if (line.CheckBox->isChecked()) bits |= checkedBits(line, combination, vrf);
  }
  return bits;
}

// Stores the page in two places: the revision's selection row, then the user's default parameters.
// If posting the row fails the method stops there, so the defaults keep their earlier values. With
// the query closed there is nothing to store, which counts as success.
bool TForm_Selection_Type::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  TDataModule_Selection* dm = DataModule_Selection;
  TIBQuery* q = dm->IBQ_Selection;
  if (!q->Active()) return true;
  if (q->State() == dsBrowse) q->Edit();
  if (AA_RadioButton_By_Load->isChecked()) q->FieldByName(QStringLiteral("SE_MODE"))->SetAsInteger(1);
  if (AA_RadioButton_By_Reference->isChecked()) q->FieldByName(QStringLiteral("SE_MODE"))->SetAsInteger(2);
  const int fan = AA_RadioButton_Fan_High->isChecked() ? 1 : AA_RadioButton_Fan_Medium->isChecked() ? 2
                : AA_RadioButton_Fan_Low->isChecked()  ? 3 : 0;
  // With no fan button checked the value is 0 and the field is left as it is; the same goes for
  // the mode when neither of its buttons is checked.
  if (fan) q->FieldByName(QStringLiteral("SE_FAN_SPEED"))->SetAsInteger(fan);
  q->FieldByName(QStringLiteral("SE_SELECTION_TCS"))->SetAsInteger(SelectedBits());
  const bool sensible = AA_CheckBox_Sensible->isChecked();
  // The switches are read before the row is posted, because the boxes are bound to that row. The
  // defaults written further down then match what the user saw. The order must match the codes
  // below: sensible, temperature, piping, defrosting.
  const bool switches[4] = {sensible, AA_CheckBox_Temperature->isChecked(), AA_CheckBox_LengthAndHeight->isChecked(),
                            AA_CheckBox_Defrosting->isChecked()};
  if (!PostAndCommitOrSay(q, true)) return false;
  // Refreshed from the row just stored, since SelectedBits falls back on it for lines that are not
  // offered.
  storedBits_ = q->FieldByName(QStringLiteral("SE_SELECTION_TCS"))->AsInteger();
  dm->ClearCoolingLoad(sensible);

  // The switches become the user's defaults for the next selections.
  if (DataModule_Parameters) {
    TIBQuery* p = DataModule_Parameters->IBQuery_Parameters;
    // Runs at the end of this block, also when an exception leaves it: the query is closed first,
    // then an open transaction is committed. Keeping it inside the block means the new defaults
    // are committed before the Manager loads the design parameters again.
    const auto commit = qScopeGuard([p] {
      p->Close();
      if (DataModule_Parameters->IBTransaction_Parameters->InTransaction())
        DataModule_Parameters->IBTransaction_Parameters->Commit();
    });
    if (!p->Active()) p->Open();
    const char* codes[4] = {"sensiblecalc", "tempcalc", "pipingcalc", "defrostingcalc"};
    for (int i = 0; i < 4; ++i) {
      const QString code = QString::fromLatin1(codes[i]);
      // A parameter that exists is edited and a missing one is added with its code, so the first
      // save creates the four rows and later ones reuse them.
      if (p->Locate(QStringLiteral("PA_CODE"), code)) {
        p->Edit();
      } else {
        p->Append();
        p->FieldByName(QStringLiteral("PA_CODE"))->SetAsString(code);
      }
      p->FieldByName(QStringLiteral("PA_INTEGER_1"))->SetAsInteger(switches[i] ? 1 : 0);
      p->Post();
    }
  }
  if (Manager) Manager->LoadDesignParameters();
  // The row stays in edit state while the page is shown.
  if (!Leaving && q->Active() && q->State() == dsBrowse) q->Edit();
  return true;
}

// Going forward needs at least one offered line checked; going back does not. Lines tagged 2 do
// not count even when their box is checked, as the user cannot see them to change them.
bool TForm_Selection_Type::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  bool anyChecked = false;
  for (const TProductLineControls& line : lines_)
    anyChecked = anyChecked || (ControlTag(line.CheckBox) != 2 && line.CheckBox->isChecked());
  if (forward && !anyChecked) {
    ShowMessageDialog(SelText("_MsgErr_MustChooseTC", "Choose a technology !"), mtError, mbOK, -1, 1, mrYes, 0);
    // The click handlers do nothing while Leaving is set, so a refused step has to clear it or the
    // page would stay on screen without reacting.
    Leaving = false;
    return false;
  }
  // Detaches the data-bound switches, so later changes to the query do not reach a page that has
  // been left. RefreshPage attaches them again.
  DataSource_Selection->SetDataSet(nullptr);
  return true;
}

// Asks for the variants of the two-variant lines before moving to the next step. Cancelling either
// dialog keeps the user on this page; an answer already given in the first stays in its flags. The
// current technology is reset to 0 before the selection page opens.
void TForm_Selection_Type::NextClick(QObject* sender) {
  TIBQuery* q = DataModule_Selection->IBQ_Selection;
  const int stored = q->Active() ? q->FieldByName(QStringLiteral("SE_SELECTION_TCS"))->AsInteger() : 0;
  const auto askVariants = [this, stored](auto& variable, bool& combination, bool& vrf) -> bool {
    using Dialog = std::remove_reference_t<decltype(*variable)>;
    // The dialog's type is taken from the pointer passed in, so one lambda serves both dialogs.
    // StoredBits must be set before the dialog is shown, because PrepareDialog fills the boxes
    // from it.
    variable = TForm_Ancestor::CreateWithParams<Dialog>(qApp, nullptr);
    variable->StoredBits = stored;
    const int result = Form_Draw->ShowModalForm(variable, this);
    // The dialog returns 100 plus the chosen bits, and anything lower means it was not confirmed.
    // For KELDA a result of 228 leaves 128: VRF yes, combination no. A result of 232 leaves 132,
    // which sets both.
    if (result < 100) return false;
    combination = (result - 100) & variable->CombinationBit;
    vrf = (result - 100) & variable->VrfBit;
    return true;
  };
  if (AA_CheckBox_KELDASelection->isVisible() && AA_CheckBox_KELDASelection->isChecked() &&
      !askVariants(Form_Selection_Type_KELDA, KeldaCombination, KeldaVrf))
    return;
  if (ControlTag(AA_CheckBox_SolvaneSelection) != 2 && AA_CheckBox_SolvaneSelection->isChecked() &&
      !askVariants(Form_Selection_Type_Centrifuge, WmbCombination, WmbVrf))
    return;
  TForm_Main::NextClick(sender);
  DataModule_Selection->CurrentTechnology = 0;
  Form_Draw->OpenPage(Form_Selection, this, true);
}

// ---------------------------------------------------------------------------------------------

TForm_Selection_Type_Variant::TForm_Selection_Type_Variant(QWidget* parent, int combinationBit, int vrfBit,
                                                           const QString& vrfLabel)
    : TForm_Ancestor_Modal(parent), CombinationBit(combinationBit), VrfBit(vrfBit) {
  SetCaption(QString());
  resize(420, 230);
  // Both options show the logo of the combination bit; the label beside each tells them apart.
  const int logoBit = combinationBit;
  CombinationBox = new QCheckBox(this);
  CombinationBox->setGeometry(30, 62, 20, 20);
  CombinationLogo = new QLabel(this);
  CombinationLogo->setGeometry(56, 50, 110, 44);
  CombinationLogo->setPixmap(ProductLineLogo(logoBit, true));
  Label_HP = new QLabel(SelText("_Lib_Combination", "Combination"), this);
  Label_HP->setObjectName("Label_HP");
  Label_HP->setGeometry(176, 62, 200, 20);
  VrfBox = new QCheckBox(this);
  VrfBox->setGeometry(30, 122, 20, 20);
  VrfLogo = new QLabel(this);
  VrfLogo->setGeometry(56, 110, 110, 44);
  VrfLogo->setPixmap(ProductLineLogo(logoBit, true));
  Label_HP_VRF = new QLabel(vrfLabel, this);
  Label_HP_VRF->setObjectName("Label_HP_VRF");
  Label_HP_VRF->setGeometry(176, 122, 200, 20);
  // A click on a logo or its label is a click on its box, once for a double click.
  OnLeftClick(CombinationLogo, [this] { CombinationBox->click(); });
  OnLeftClick(Label_HP, [this] { CombinationBox->click(); });
  OnLeftClick(VrfLogo, [this] { VrfBox->click(); });
  OnLeftClick(Label_HP_VRF, [this] { VrfBox->click(); });
  // The combination option only shows the stored state.
  for (QWidget* w : std::initializer_list<QWidget*>{CombinationBox, CombinationLogo, Label_HP}) w->setEnabled(false);
  // Unchecking the VRF option while the selection holds its lines is refused.
  connect(VrfBox, &QCheckBox::clicked, this, [this] {
    if (!VrfBox->isChecked() && DataModule_Selection &&
        hasLinesOf(VrfBit)) {
      VrfBox->setChecked(true);
      ShowMessageDialog(SelText("_MsgErr_CantuncheckTC", "Some indoor units in the selection use this technology "
                                                         "category. You can not unselect it."),
                        mtInformation, mbOK, -1, 1, mrYes, 0);
    }
  });
}

// Fills the boxes from StoredBits. VRF is also checked when neither variant is stored, which makes
// it the default for a newly chosen line: for KELDA, stored bits 0 check VRF alone, 4 checks the
// combination alone and 132 checks both.
void TForm_Selection_Type_Variant::PrepareDialog() {
  CombinationBox->setChecked(StoredBits & CombinationBit);
  VrfBox->setChecked((StoredBits & VrfBit) || !(StoredBits & (CombinationBit | VrfBit)));
}

// Packs the answer into the dialog's result, offset by 100 to keep it apart from the small
// standard results. Confirming with both boxes unchecked gives 2, which NextClick treats like a
// cancel, so a checked line cannot go on without a variant. Other results pass through unchanged.
void TForm_Selection_Type_Variant::done(int result) {
  if (result == QDialog::Accepted) {
    const int bits = (CombinationBox->isChecked() ? CombinationBit : 0) | (VrfBox->isChecked() ? VrfBit : 0);
    result = bits ? 100 + bits : 2;
    SetResult(0, bits);
  }
  TForm_Ancestor_Modal::done(result);
}

// Gives the shared dialog the bits 4 and 128, which must agree with the KELDA row in the page's
// constructor. The object names are set after the base has built the widgets and replace the
// base's lack of names for the boxes and logos.
TForm_Selection_Type_KELDA::TForm_Selection_Type_KELDA(QWidget* parent)
    : TForm_Selection_Type_Variant(parent, 4, 128, SelText("_Lib_Comfort_Premium", "Comfort / Premium")) {
  setObjectName("Form_Selection_Type_KELDA");
  CombinationBox->setObjectName("AA_CheckBox_KELDASelection");
  CombinationLogo->setObjectName("Image_Logo_KELDA");
  VrfBox->setObjectName("AA_CheckBox_KELDA_VRFSelection");
  VrfLogo->setObjectName("Image_Logo_KELDA_VRF");
  Label_Micro = NewFittedLabel(this, "Label_Micro", SelText("_Lib_Micro", "[set if needed]"), QPoint(176, 144));
}

// The same dialog with the bits 2 and 1024, matching the centrifugal row of the page. With VRF
// alone confirmed the result is 100 + 1024 = 1124.
TForm_Selection_Type_Centrifuge::TForm_Selection_Type_Centrifuge(QWidget* parent)
    : TForm_Selection_Type_Variant(parent, 2, 1024, SelText("_Lib_Centrifugal_VRF", "Centrifugal VRF")) {
  setObjectName("Form_Selection_Type_Centrifuge");
  CombinationBox->setObjectName("AA_CheckBox_WMBSelection");
  CombinationLogo->setObjectName("Image_Logo_WMB");
  VrfBox->setObjectName("AA_CheckBox_WMB_VRFSelection");
  VrfLogo->setObjectName("Image_Logo_WMB_VRF");
}

// moc's code for the classes of uForm_Selection_Type.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Type.cpp"
