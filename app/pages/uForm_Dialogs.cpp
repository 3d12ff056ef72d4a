/*
 * Runs three modal dialogs: the company's details with its print background, the user's design
 * temperatures, and the choice of a language. The constructors lay out the controls, FormCreate
 * fills in texts and data, and done notes the outcome before the base class finishes the dialog.
 * The first two dialogs keep that outcome in closing_, by which Save decides whether to write; the
 * language dialog writes nothing itself and hands its choice back through SetResult. The
 * parameters query is shared, with rows found by PA_CODE: it is opened when needed, and
 * closeParameters closes it and commits after each use.
 */
#include "app/pages/uForm_Dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScopeGuard>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Graphics.h"
#include "Comp/AA_Registry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uPageControls.h"
#include "app/ui/uClick.h"
#include "app/ui/uControlFactory.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Parameters.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uUiServices.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

namespace {

// The picture file of the print background; empty when the user cancels.
QString choosePictureFile(QWidget* parent) {
  // A chooser set in UiServices takes the place of Qt's own file dialog.
  if (const auto& choose = UiServices().ChoosePictureFile) return choose(parent);
  return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                      QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.gif *.ico *.svg);;All files (*)"));
}

// Gives the first column of the first row, or a null QVariant when the query has no row. It starts
// the transaction when none is running and leaves it open afterwards.
QVariant firstValue(TIBDatabase* database, TIBTransaction* transaction, const QString& sql) {
  if (!transaction->InTransaction()) transaction->StartTransaction();
  TIBSQL q(database);
  q.SetTransaction(transaction);
  q.SetSQL(sql);
  q.ExecQuery();
  const QVariant value = q.Eof() ? QVariant() : q.Fields(0).Value();
  q.Close();
  return value;
}

// Closes the parameters query and commits its transaction when it runs.
void closeParameters() {
  DataModule_Parameters->IBQuery_Parameters->Close();
  if (DataModule_Parameters->IBTransaction_Parameters->InTransaction())
    DataModule_Parameters->IBTransaction_Parameters->Commit();
}

// Puts the PARAMETERS row of the code in edit mode, appending it when missing.
void editParameter(TIBQuery* parameters, const QString& code) {
  // The caller fills in the value and posts. An appended row gets its code at once, so that a
  // later Locate finds it instead of appending a second one.
  if (parameters->Locate(QStringLiteral("PA_CODE"), code)) {
    parameters->Edit();
  } else {
    parameters->Append();
    parameters->FieldByName(QStringLiteral("PA_CODE"))->SetAsString(code);
  }
}

}  // namespace

// ---- Company dialog ------------------------------------------------------------------------

TForm_Edit_Company::TForm_Edit_Company(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  DataModule = new TDataModule_Identification(this, false);
  DataSource_Company = new TDataSource(this);
  resize(680, 470);
  const int lx = 30, ex = 150, w = 200, h = 24;
  // Row tops are 38 apart from 70 down: row(0) is 70 and row(4), the country, is 222.
  auto row = [](int i) { return 70 + i * 38; };
  AA_DBEdit_Company = NewDBEdit(this, "AA_DBEdit_Company", DataSource_Company, "CO_LONG_NAME", {ex, row(0), w, h});
  AA_DBEdit_Address = NewDBEdit(this, "AA_DBEdit_Address", DataSource_Company, "CO_ADDRESS_LINE_1", {ex, row(1), w, h});
  AA_DBEdit_Postal_Code = NewDBEdit(this, "AA_DBEdit_Postal_Code", DataSource_Company, "CO_POSTAL_CODE", {ex, row(2), w, h});
  AA_DBEdit_City = NewDBEdit(this, "AA_DBEdit_City", DataSource_Company, "CO_CITY", {ex, row(3), w, h});
  AA_DBLookupComboBox_Country = NewDBLookup(this, "AA_DBLookupComboBox_Country", DataSource_Company, "country", {ex, row(4), w, h});
  const struct {
    const char* name;
    int row;
    const char* text;
  } labels[] = {{"Label_Company", 0, "Company*"}, {"Label_Address", 1, "Address*"}, {"Label_Postal_Code", 2, "Postal Code*"},
                {"Label_City", 3, "City*"}, {"Label_Country", 4, "Country*"}};
  for (const auto& l : labels) texts_.Caption(NewLabel(this, l.name, {lx, row(l.row) + 3, 115, 20}, true), QString::fromUtf8(l.text));
  texts_.Caption(NewLabel(this, "Label_Print_Background", {390, 55, 260, 20}, true), QStringLiteral("PRINT BACKGROUND"));
  Image_Print_Background = NewLabel(this, "Image_Print_Background", {390, 80, 260, 200});
  Image_Print_Background->setAlignment(Qt::AlignCenter);
  Image_Print_Background->setFrameShape(QFrame::Box);
  OnLeftClick(Image_Print_Background, [this] { ChooseLogoClick(); });
  // The whole width of the frame: the longest translation fits on two lines.
  Label_Click_Logo = NewLabel(this, "Label_Click_Logo", {392, 160, 256, 40});
  Label_Click_Logo->setAlignment(Qt::AlignCenter);
  Label_Click_Logo->setWordWrap(true);
  OnLeftClick(Label_Click_Logo, [this] { ChooseLogoClick(); });
  AA_ButtonEx_Clear_Logo = NewPictureButton(this, "AA_ButtonEx_Clear_Logo", 1, {618, 285, 32, 32});
  AA_CheckBox_Display_Veltora_Header_On_Print = new QCheckBox(this);
  AA_CheckBox_Display_Veltora_Header_On_Print->setObjectName(QStringLiteral("AA_CheckBox_Display_Veltora_Header_On_Print"));
  AA_CheckBox_Display_Veltora_Header_On_Print->setGeometry(lx, row(5) + 10, 330, 24);
  AA_CheckBox_Display_Veltora_Header_On_Print->setChecked(true);
  Label_Legal = NewLabel(this, "Label_Legal", {lx, row(6) + 6, 620, 20});
}

// The body runs before the base classes' destructors delete the remaining children, so the source
// goes while the edits and the data module it is tied to still stand.
TForm_Edit_Company::~TForm_Edit_Company() { delete DataSource_Company; }

void TForm_Edit_Company::FormCreate() {
  texts_.Add(QStringLiteral("Caption"), QStringLiteral("EDIT COMPANY"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Ancestor_Modal::FormCreate();
  texts_.Caption(Label_Click_Logo, QStringLiteral("Click here to choose a print background"));
  texts_.Hint(AA_ButtonEx_Clear_Logo, QStringLiteral("Clear print background"));
  texts_.Caption(AA_CheckBox_Display_Veltora_Header_On_Print, QStringLiteral("Display Veltora header on print"));
  texts_.Caption(Label_Legal, QString());
  AA_ButtonEx_Clear_Logo->OnClick = [this](QObject*) { ClearLogoClick(); };
  QObject::connect(AA_CheckBox_Display_Veltora_Header_On_Print, &QCheckBox::clicked, this, [this] { HeaderClick(); });
  TIBQuery* company = DataModule->IBQuery_Company;
  DataSource_Company->SetDataSet(company);
  company->Open();
  ShowLogo();
  // An empty result has no record to edit; the dialog then opens without one, and choosing a
  // picture changes nothing.
  if (!company->IsEmpty()) company->Edit();
  AA_CheckBox_Display_Veltora_Header_On_Print->setChecked(EnsureManager()->ShowHeaderPrint);
  // setChecked does not emit clicked, so the tag of the legal line is brought into step by hand.
  HeaderClick();
  // The label goes up last, since it lies within the frame and would otherwise be covered by it.
  Image_Print_Background->raise();
  Label_Click_Logo->raise();
  CheckRequiredFields(AA_DBEdit_Company);
}

void TForm_Edit_Company::ShowLogo() {
  QImage picture;
  // Reads the field of the current record, so a picture that was chosen but not yet posted shows
  // as well.
  const QByteArray data = DataModule->IBQuery_Company->IsEmpty()
                              ? QByteArray()
                              : DataModule->IBQuery_Company->FieldByName(QStringLiteral("CO_LOGO"))->AsBytes();
  if (!data.isEmpty() && LoadPictureFromBytes(picture, data) && !picture.isNull()) {
    // As it prints: at its own size, shrunk into the place only when larger.
    const QSize box = Image_Print_Background->size() - QSize(4, 4);
    // The place is 260 x 200 less 4 each way, so 256 x 196: a picture of 512 x 196 is shrunk to
    // 256 x 98, while one of 100 x 50 stays as it is.
    if (picture.width() > box.width() || picture.height() > box.height())
      picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image_Print_Background->setPixmap(QPixmap::fromImage(picture));
    SetControlTag(Label_Click_Logo, 2);
  } else {
    Image_Print_Background->clear();
    SetControlTag(Label_Click_Logo, 0);
  }
}

void TForm_Edit_Company::ChooseLogoClick() {
  const QString file = choosePictureFile(this);
  if (file.isEmpty()) return;
  QFile stream(file);
  QImage picture;
  // A file that is no readable picture is passed over silently.
  if (!stream.open(QIODevice::ReadOnly)) return;
  const QByteArray data = stream.readAll();
  // The bytes must decode before the record is touched. What gets stored is the file's own
  // content, not the decoded image.
  if (!LoadPictureFromBytes(picture, data) || picture.isNull()) return;
  TIBQuery* company = DataModule->IBQuery_Company;
  if (company->IsEmpty()) return;
  // Only a browsing record is put into edit mode; one already being edited goes on with its other
  // unposted changes. The picture is posted later, by Save.
  if (company->State() == dsBrowse) company->Edit();
  company->FieldByName(QStringLiteral("CO_LOGO"))->SetAsBytes(data);
  ShowLogo();
}

void TForm_Edit_Company::ClearLogoClick() {
  try {
    TIBQuery* company = DataModule->IBQuery_Company;
    if (!company->IsEmpty()) {
      if (company->State() == dsBrowse) company->Edit();
      company->FieldByName(QStringLiteral("CO_LOGO"))->Clear();
    }
  } catch (const std::exception&) {
    // clearing never bothers the user
  }
  // Stands outside the try, so the frame empties whether or not there was a record to change.
  Image_Print_Background->clear();
  SetControlTag(Label_Click_Logo, 0);
}

void TForm_Edit_Company::HeaderClick() {
  // By its tag, which the dialog's showing follows too.
  SetControlTag(Label_Legal, AA_CheckBox_Display_Veltora_Header_On_Print->isChecked() ? 2 : 0);
}

void TForm_Edit_Company::done(int result) {
  // Save reads closing_ to tell an accepted close from a cancelled one, so it must be set before
  // the base class's done runs.
  closing_ = result;
  TForm_Ancestor_Modal::done(result);
}

bool TForm_Edit_Company::Save(bool forward) {
  if (!TForm_Ancestor_Modal::Save(forward)) return false;
  TIBQuery* company = DataModule->IBQuery_Company;
  // Any close but an accepted one drops the unposted edits and still counts as a success.
  if (closing_ != QDialog::Accepted) {
    if (company->State() == dsEdit || company->State() == dsInsert) company->Cancel();
    return true;
  }
  if (company->State() == dsEdit || company->State() == dsInsert) company->Post();
  // The user transaction is committed before the parameters are opened; those have a transaction
  // of their own, which closeParameters commits.
  if (DataModule_Main->IBTransaction_User->InTransaction()) DataModule_Main->IBTransaction_User->Commit();
  const bool header = AA_CheckBox_Display_Veltora_Header_On_Print->isChecked();
  // Runs on every way out from here, an exception included: the parameters query does not stay
  // open, and the manager takes the new setting, which FormCreate reads the next time.
  auto finish = qScopeGuard([header] {
    closeParameters();
    EnsureManager()->ShowHeaderPrint = header;
  });
  TIBQuery* parameters = DataModule_Parameters->IBQuery_Parameters;
  if (!parameters->Active()) parameters->Open();
  editParameter(parameters, QStringLiteral("ShowHeaderPrint"));
  parameters->FieldByName(QStringLiteral("PA_INTEGER_1"))->SetAsInteger(header ? 1 : 0);
  parameters->Post();
  return true;
}

// ---- Design criteria -----------------------------------------------------------------------

QValidator::State TJvSpinEdit::validate(QString& input, int&) const {
  // Blank text or a lone sign may be the start of a number and is let stand; text such as 1x is
  // refused as it is typed.
  const QString text = input.trimmed();
  if (text.isEmpty() || text == u'-' || text == u'+') return QValidator::Intermediate;
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) return QValidator::Invalid;
  // A number out of range is only Intermediate, so that typing can pass through it: with a range
  // of 10 to 30, the 1 of 15 must be allowed. What is still out of range when editing ends goes to
  // fixup.
  return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// With a range of 10 to 30, 45 becomes 30 and 4 becomes 10; text that is no integer, such as a
// lone minus, gives way to the value held before.
void TJvSpinEdit::fixup(QString& input) const {
  bool ok = false;
  const int value = input.trimmed().toInt(&ok);
  input = QString::number(ok ? std::clamp(value, minimum(), maximum()) : this->value());
}

TForm_Parameters::TForm_Parameters(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  resize(560, 400);
  auto spin = [this](const char* name, int x, int y) {
    auto* edit = new TJvSpinEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(x, y, 70, 24);
    edit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    edit->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Typed text becomes the value only when editing ends or interpretText is called, which is why
    // Save calls it.
    edit->setKeyboardTracking(false);
    return edit;
  };
  const int defaultX = 250, userX = 390;
  const int rows[] = {130, 165, 240, 275};
  Label_In_Cool = NewLabel(this, "Label_In_Cool", {defaultX, rows[0] + 3, 60, 20});
  Label_Out_Cool = NewLabel(this, "Label_Out_Cool", {defaultX, rows[1] + 3, 60, 20});
  Label_In_Heat = NewLabel(this, "Label_In_Heat", {defaultX, rows[2] + 3, 60, 20});
  Label_Out_Heat = NewLabel(this, "Label_Out_Heat", {defaultX, rows[3] + 3, 60, 20});
  JvSpinEdit_Cooling_Indoor = spin("JvSpinEdit_Cooling_Indoor", userX, rows[0]);
  JvSpinEdit_Cooling_Outdoor = spin("JvSpinEdit_Cooling_Outdoor", userX, rows[1]);
  JvSpinEdit_Heating_Indoor = spin("JvSpinEdit_Heating_Indoor", userX, rows[2]);
  JvSpinEdit_Heating_Outdoor = spin("JvSpinEdit_Heating_Outdoor", userX, rows[3]);
  const struct {
    const char* name;
    QRect geometry;
    bool bold;
    const char* text;
  } labels[] = {{"Label_Heading", {30, 50, 400, 20}, true, "TEMPERATURE CORRECTION FACTOR"},
                // Two lines where a translation needs them.
                {"Label_Default_Values", {defaultX, 72, 130, 34}, true, "DEFAULT VALUES"},
                {"Label_User_Values", {userX, 72, 130, 34}, true, "USER VALUES"},
                {"Label_Cooling_Mode", {30, rows[0] - 22, 200, 20}, true, "COOLING MODE"},
                {"Label_Cooling_Indoor", {30, rows[0] + 3, 200, 20}, false, "Indoor (WB)"},
                {"Label_Cooling_Outdoor", {30, rows[1] + 3, 200, 20}, false, "Outdoor (DB)"},
                {"Label_Heating_Mode", {30, rows[2] - 22, 200, 20}, true, "HEATING MODE"},
                {"Label_Heating_Indoor", {30, rows[2] + 3, 200, 20}, false, "Indoor (DB)"},
                {"Label_Heating_Outdoor", {30, rows[3] + 3, 200, 20}, false, "Outdoor (WB)"}};
  for (const auto& l : labels) texts_.Caption(NewLabel(this, l.name, l.geometry, l.bold), QString::fromUtf8(l.text));
  for (const char* heading : {"Label_Default_Values", "Label_User_Values"}) {
    auto* label = findChild<QLabel*>(QLatin1String(heading));
    label->setWordWrap(true);
    // Bottom alignment keeps a one-line heading close above its column, while a wrapped one grows
    // upwards.
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  }
  for (int i = 0; i < 4; ++i) {
    NewLabel(this, qPrintable(QStringLiteral("Label_Unit_Default_%1").arg(i)), {defaultX + 62, rows[i] + 3, 30, 20})
        ->setText(QStringLiteral("°C"));
    NewLabel(this, qPrintable(QStringLiteral("Label_Unit_User_%1").arg(i)), {userX + 76, rows[i] + 3, 30, 20})
        ->setText(QStringLiteral("°C"));
  }
}

// Pairs each PA_CODE with its edit. Loading and saving both go by this list, and the defaults in
// FormCreate use the same keys: a code changed here alone would no longer find its stored row, and
// its default would come out as 0.
QList<QPair<QString, TJvSpinEdit*>> TForm_Parameters::edits() const {
  return {{QStringLiteral("heatindoortemp"), JvSpinEdit_Heating_Indoor},
          {QStringLiteral("heatOutdoortemp"), JvSpinEdit_Heating_Outdoor},
          {QStringLiteral("coolindoortemp"), JvSpinEdit_Cooling_Indoor},
          {QStringLiteral("coolOutdoortemp"), JvSpinEdit_Cooling_Outdoor}};
}

void TForm_Parameters::FormCreate() {
  texts_.Add(QStringLiteral("Caption"), QStringLiteral("MODIFY GLOBAL VALUES"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Ancestor_Modal::FormCreate();
  TManager* manager = EnsureManager();
  // The ranges of the reference correction-factor table (cooling mode 2, heating mode 1).
  const struct {
    TJvSpinEdit* edit;
    const char* column;
    int mode;
  } ranges[] = {{JvSpinEdit_Cooling_Indoor, "CT_INDOOR_TEMPERATURE", 2},
                {JvSpinEdit_Cooling_Outdoor, "CT_OUTDOOR_TEMPERATURE", 2},
                {JvSpinEdit_Heating_Indoor, "CT_INDOOR_TEMPERATURE", 1},
                {JvSpinEdit_Heating_Outdoor, "CT_OUTDOOR_TEMPERATURE", 1}};
  // Each edit takes the MIN and MAX of its column in one mode. The ranges must be set before the
  // values below, since setValue clamps to the range in force and would cut a negative temperature
  // to Qt's initial minimum of 0.
  for (const auto& r : ranges) {
    auto bound = [&r](const char* function) {
      const QVariant v = firstValue(DataModule_Main->IBDatabase_Reference, DataModule_Main->IBTransaction_Reference,
                                    QStringLiteral("SELECT %1(%2) FROM CF_TEMPERATURE WHERE CT_CH_MODE = %3")
                                        .arg(QString::fromLatin1(function), QString::fromLatin1(r.column))
                                        .arg(r.mode));
      // A null, as from a table without rows for the mode, becomes 0. Other bounds go to the
      // nearest whole degree, so -14.6 gives -15.
      return v.isNull() ? 0 : int(std::lround(v.toDouble()));
    };
    r.edit->setRange(bound("MIN"), bound("MAX"));
  }
  const QMap<QString, double> defaults = {{QStringLiteral("heatindoortemp"), manager->DefaultHeatIndoorTemp},
                                          {QStringLiteral("heatOutdoortemp"), manager->DefaultHeatOutdoorTemp},
                                          {QStringLiteral("coolindoortemp"), manager->DefaultCoolIndoorTemp},
                                          {QStringLiteral("coolOutdoortemp"), manager->DefaultCoolOutdoorTemp}};
  TIBQuery* parameters = DataModule_Parameters->IBQuery_Parameters;
  {
    // The guard ends with this inner block, so the query is closed and its transaction committed
    // as soon as the four values are read.
    auto finish = qScopeGuard([] { closeParameters(); });
    if (!parameters->Active()) parameters->Open();
    for (const auto& [code, edit] : edits()) {
      const bool found = parameters->Locate(QStringLiteral("PA_CODE"), code);
      // A stored value goes before the default. Halves round away from zero, 23.5 to 24 and -2.5
      // to -3, and setValue then holds the result within the range.
      edit->setValue(int(std::lround(found ? parameters->FieldByName(QStringLiteral("PA_NUMERIC_1"))->AsFloat()
                                           : defaults.value(code))));
    }
  }
  // These show the manager's defaults without the rounding to whole degrees that the edits need,
  // and whatever the user has stored.
  Label_In_Cool->setText(FloatToStr(manager->DefaultCoolIndoorTemp));
  Label_Out_Cool->setText(FloatToStr(manager->DefaultCoolOutdoorTemp));
  Label_In_Heat->setText(FloatToStr(manager->DefaultHeatIndoorTemp));
  Label_Out_Heat->setText(FloatToStr(manager->DefaultHeatOutdoorTemp));
}

void TForm_Parameters::done(int result) {
  closing_ = result;
  TForm_Ancestor_Modal::done(result);
}

bool TForm_Parameters::Save(bool forward) {
  if (!TForm_Ancestor_Modal::Save(forward)) return false;
  if (closing_ != QDialog::Accepted) return true;
  auto finish = qScopeGuard([] { closeParameters(); });
  TIBQuery* parameters = DataModule_Parameters->IBQuery_Parameters;
  if (!parameters->Active()) parameters->Open();
  // Each row is posted before the next Locate moves away from it. Unchanged values are written
  // too, so a default shown for want of a row becomes a stored row once the dialog is accepted.
  for (const auto& [code, edit] : edits()) {
    // Takes over text still being typed, through fixup when it is out of range; without this,
    // value() could give the number from before the typing.
    edit->interpretText();
    editParameter(parameters, code);
    parameters->FieldByName(QStringLiteral("PA_NUMERIC_1"))->SetAsFloat(edit->value());
    parameters->Post();
  }
  return true;
}

// ---- Language ------------------------------------------------------------------------------

TForm_Language::TForm_Language(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  resize(440, 380);
  IBQuery_Translation_Language = new TIBQuery(this);
  IBQuery_Translation_Language->setObjectName(QStringLiteral("IBQuery_Translation_Language"));
  IBQuery_Translation_Language->SetDatabase(DataModule_Main->IBDatabase_Reference);
  IBQuery_Translation_Language->SetTransaction(DataModule_Main->IBTransaction_Reference);
  IBQuery_Translation_Language->SQL().SetText(
      QStringLiteral("select * from Translation_Language\norder by tl_language_code"));
  DataSource_Language = new TDataSource(this);
  AA_DBGrid_IU_Selection = new TAA_DBGrid(this);
  AA_DBGrid_IU_Selection->setObjectName(QStringLiteral("AA_DBGrid_IU_Selection"));
  AA_DBGrid_IU_Selection->setGeometry(40, 50, 360, 220);
  AA_DBGrid_IU_Selection->SetOptions((AA_DBGrid_IU_Selection->Options() | dgRowSelect) & ~TDBGridOptions(dgIndicator));
  AA_DBGrid_IU_Selection->SetScrollBars(TScrollStyle::ssNone);
  AA_DBGrid_IU_Selection->SetDataSource(DataSource_Language);
  // The order counts: FormCreate titles column 0 as the code and column 1 as the language.
  for (const char* field : {"TL_LANGUAGE_CODE", "TL_LANGUAGE_LABEL"})
    AA_DBGrid_IU_Selection->Columns().Add()->SetFieldName(QString::fromLatin1(field));
  AA_CheckBox_Translate_Data = new QCheckBox(this);
  AA_CheckBox_Translate_Data->setObjectName(QStringLiteral("AA_CheckBox_Translate_Data"));
  AA_CheckBox_Translate_Data->setGeometry(40, 280, 360, 24);
  AA_CheckBox_Translate_Data->setChecked(true);
}

// The source goes first here as well, ahead of the query and the grid, which the base classes'
// destructors delete as children.
TForm_Language::~TForm_Language() { delete DataSource_Language; }

void TForm_Language::FormCreate() {
  texts_.Add(QStringLiteral("Caption"), QStringLiteral("CHOOSE A LANGUAGE"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Ancestor_Modal::FormCreate();
  texts_.Caption(AA_CheckBox_Translate_Data, QStringLiteral("also translate reference data"));
  texts_.Add(QStringLiteral("AA_DBGrid_IU_Selection.Columns[0].Title.Caption"), QStringLiteral("CODE"),
             [this](const QString& text) { AA_DBGrid_IU_Selection->Columns()[0]->Title().SetCaption(text); });
  texts_.Add(QStringLiteral("AA_DBGrid_IU_Selection.Columns[1].Title.Caption"), QStringLiteral("LANGUAGE"),
             [this](const QString& text) { AA_DBGrid_IU_Selection->Columns()[1]->Title().SetCaption(text); });
  ListTitles(AA_DBGrid_IU_Selection);
  QVariant code;
  ReadRegistryValue(QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromLatin1(LocalesKey), QStringLiteral("LanguageCode"),
                    QString(), code);
  // The list opens on the language in use: the stored one, else the program's, else English (the
  // texts shown while none is chosen).
  QString current = code.toString().trimmed();
  if (current.isEmpty() && Manager) current = Manager->LanguageCode;
  if (current.isEmpty()) current = QStringLiteral("EN");
  DataSource_Language->SetDataSet(IBQuery_Translation_Language);
  IBQuery_Translation_Language->Open();
  // A code that the table does not have puts the list on its first row, so it still opens on a
  // language when there is one.
  if (!IBQuery_Translation_Language->Locate(QStringLiteral("TL_LANGUAGE_CODE"), current))
    IBQuery_Translation_Language->First();
}

void TForm_Language::done(int result) {
  TIBQuery* languages = IBQuery_Translation_Language;
  // The choice is read while the query stands on the chosen row, and handed over before the base
  // class ends the dialog. After a cancel, or with an empty list, no result is set here.
  if (result == QDialog::Accepted && !languages->IsEmpty()) {
    // The results are told apart by position alone: 0 is the code, 1 the label, 2 the id and 3
    // whether reference data is translated too, so these numbers must stay in step with whoever
    // reads them.
    SetResult(0, languages->FieldByName(QStringLiteral("TL_LANGUAGE_CODE"))->AsString().trimmed());
    SetResult(1, languages->FieldByName(QStringLiteral("TL_LANGUAGE_LABEL"))->AsString().trimmed());
    SetResult(2, languages->FieldByName(QStringLiteral("TL_LANGUAGE_ID"))->AsInteger());
    SetResult(3, AA_CheckBox_Translate_Data->isChecked());
  }
  TForm_Ancestor_Modal::done(result);
}
