/*
 * Brings the user from a start without records to the welcome page, and from there to the project
 * pages and settings dialogs. The first-run page posts the company and its first user, stores that
 * user's name in the registry and then opens the welcome page, or hands over to the stand-alone
 * project. Preparing the welcome page lets go of the current project before anything else. Both
 * pages move on through Form_Draw and work on the shared queries of DataModule_Identification,
 * while the change-user dialog edits through a data module of its own and commits when it is
 * accepted.
 */
#include "app/pages/uForm_Welcome.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Registry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Dialogs.h"
#include "app/pages/uForm_Open_Project.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uPageControls.h"
#include "app/ui/uClick.h"
#include "app/ui/uControlFactory.h"
#include "app/pages/uProjectPageServices.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/uTranslation.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessageDialog.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

// The path carries its root as the first part; SplitKeyPath divides it into the root key and the
// path below it before the registry is opened.
const char* const CurrentUserKey = "HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon\\CurrentUser";

const TPageClass TForm_Welcome::Class = PageClassOf<TForm_Welcome>("TForm_Welcome", 1, 2, 0, true, "Title_Welcome");
// A QPointer turns null by itself when its page is destroyed, so it can be tested before use.
QPointer<TForm_Welcome> Form_Welcome;
const TPageClass TForm_First_Run::Class =
    PageClassOf<TForm_First_Run>("TForm_First_Run", 0, 1, 0, true, "Title_Welcome");
QPointer<TForm_First_Run> Form_First_Run;

// Brings the program back to having no project open: the lock goes first, then the user and
// reference transactions are ended, then the selection is closed. A data module that does not
// exist or a service that is not set is skipped, so it may be called at any stage of the start.
void ReleaseCurrentProject() {
  if (DataModule_Project) DataModule_Project->UnlockProject();
  // Commit, unlike CommitRetaining, ends the transaction and closes the datasets that run on it.
  // Whoever needs the reference data afterwards has to load them again, as ChangeLanguage does.
  if (DataModule_Main)
    for (TIBTransaction* transaction : {DataModule_Main->IBTransaction_User, DataModule_Main->IBTransaction_Reference})
      if (transaction->InTransaction()) transaction->Commit();
  if (ProjectPageServices().CloseSelection) ProjectPageServices().CloseSelection();
}

// Writes the name of the user on the current row of the shared user query. A failed write is shown
// to the user but not returned, so the caller goes on either way.
void StoreCurrentUser() {
  TIBQuery* users = DataModule_Identification ? DataModule_Identification->IBQuery_User : nullptr;
  // Without an open query and a row there is no name to store; the values already in the registry
  // stay as they are.
  if (!users || !users->Active() || users->IsEmpty()) return;
  // The name and the first name as one change: the next start never meets one user's name
  // with another's first name.
  const TKeyStruct key = SplitKeyPath(QString::fromLatin1(CurrentUserKey));
  TAA_Registry registry(sys::TRegistry::Access::All);
  registry.RootKey = key.RootKey;
  // The true lets OpenKey create the key on a first start. The values are put in one call, and
  // that call is made after the key has opened, so a failure of either step ends in the one
  // message below.
  const bool saved =
      registry.OpenKey(key.KeyPath, true) &&
      registry.PutValues({{QStringLiteral("Name"), users->FieldByName(QStringLiteral("US_NAME"))->AsString(), sys::REG_SZ},
                          {QStringLiteral("FirstName"), users->FieldByName(QStringLiteral("US_FIRST_NAME"))->AsString(),
                           sys::REG_SZ}});
  if (!saved)
    CoreServices().ShowError(TextOr("_MsgErr_Settings_Not_Saved",
                                    "Your settings could not be saved: the settings file could not be written whole. "
                                    "The earlier settings are kept."));
}

// ---- Welcome page --------------------------------------------------------------------------

TForm_Welcome::TForm_Welcome(QWidget* parent) : TForm_Main(parent) {
  // In the skin's two panels: the big one for a new project, the small one for an existing one.
  AA_Button_New_Project = NewPictureButton(this, "AA_Button_New_Project", 25, {218, 330, 160, 34});
  AA_Button_Open_Project = NewPictureButton(this, "AA_Button_Open_Project", 25, {374, 540, 160, 34});
  // Beside CLOSE, at its height (FormResize).
  AA_Button_EditCompany = NewPictureButton(this, "AA_Button_EditCompany", 27, {190, 620, 160, 34});
  AA_Button_Parameters = NewPictureButton(this, "AA_Button_Parameters", 30, {352, 620, 160, 34});
  AA_Button_Choose_Language = NewPictureButton(this, "AA_Button_Choose_Language", 28, {514, 620, 160, 34});
  AA_Button_User_Manual = NewPictureButton(this, "AA_Button_User_Manual", 29, {676, 620, 150, 34});
  // On the dark bottom band: light, as "about" beside it.
  Label_YBX_Version = NewLabel(this, "Label_YBX_Version", QString(), {40, 690, 200, 20},
                               TTextLook().Coloured(QColor(150, 150, 150)));
  // This place holds until the first FormResize, which ties the label to the lower right corner of
  // the window.
  PJHotLabel_License = NewLabel(this, "PJHotLabel_License", {754, 680, 200, 20});
  QFont link = PJHotLabel_License->font();
  link.setUnderline(true);
  PJHotLabel_License->setFont(link);
  OnLeftClick(PJHotLabel_License, [this] { LicenseClick(); });
  // The progress window is a window of its own, not a control of the page.
  JvProgressDialog_Translation = new QProgressDialog;
  JvProgressDialog_Translation->setObjectName(QStringLiteral("JvProgressDialog_Translation"));
  // A null button removes Cancel: the language change has no way to stop halfway.
  JvProgressDialog_Translation->setCancelButton(nullptr);
  JvProgressDialog_Translation->setWindowModality(Qt::ApplicationModal);
  JvProgressDialog_Translation->setRange(0, 100);
  // QProgressDialog by default waits some seconds before it appears; zero takes that wait away.
  JvProgressDialog_Translation->setMinimumDuration(0);
  // A new QProgressDialog starts a timer that would show it by itself. The reset stops that timer,
  // so the window stays hidden until ChangeLanguage shows it.
  JvProgressDialog_Translation->reset();
  JvProgressDialog_Translation->hide();
  Timer_Translation.setInterval(100);
  // The bar shows that work goes on, not how much is done: one step per 100 ms tick, so 100 steps
  // take about ten seconds. Ticks arrive only while events are processed, hence the processEvents
  // calls in ChangeLanguage. With the dialog as context object, the connection ends when the
  // dialog is destroyed.
  QObject::connect(&Timer_Translation, &QTimer::timeout, JvProgressDialog_Translation, [this] {
    const int next = JvProgressDialog_Translation->value() + 1;
    JvProgressDialog_Translation->setValue(next > JvProgressDialog_Translation->maximum() ? 0 : next);
  });
}

void TForm_Welcome::FormCreate() {
  SetCaption(ReadTitle());
  TForm_Main::FormCreate();
  SkinStyle = 3;
  SkinVariant = 0;
  // One chained assignment switches off all three: the user leaves this page through its own
  // buttons.
  SectionButtonsEnabled = PreviousEnabled = NextEnabled = false;
  // The four buttons beside CLOSE hold two lines of a long French or German caption.
  for (TAA_ButtonEx* button : {AA_Button_EditCompany, AA_Button_Parameters, AA_Button_Choose_Language, AA_Button_User_Manual}) {
    QFont font = button->font();
    font.setFamily(QStringLiteral("Liberation Sans Narrow"));
    font.setPixelSize(11);
    button->setFont(font);
  }
  texts_.Caption(AA_Button_New_Project, QStringLiteral("NEW PROJECT"));
  texts_.Caption(AA_Button_Open_Project, QStringLiteral("OPEN A PROJECT"));
  texts_.Caption(AA_Button_EditCompany, QStringLiteral("COMPANY DETAILS"));
  texts_.Caption(AA_Button_Parameters, QStringLiteral("MODIFY DESIGN CRITERIA"));
  texts_.Caption(AA_Button_Choose_Language, QStringLiteral("CHOOSE A LANGUAGE"));
  texts_.Caption(AA_Button_User_Manual, QStringLiteral("USER MANUAL"));
  texts_.Caption(PJHotLabel_License, QStringLiteral("License contract"));
  Label_YBX_Version->setText(QStringLiteral("v") + EnsureManager()->DisplayVersion);
  AA_Button_New_Project->OnClick = [this](QObject*) { NewProjectClick(); };
  AA_Button_Open_Project->OnClick = [this](QObject*) { OpenProjectClick(); };
  AA_Button_EditCompany->OnClick = [this](QObject*) { EditCompanyClick(); };
  AA_Button_Parameters->OnClick = [this](QObject*) { ParametersClick(); };
  AA_Button_Choose_Language->OnClick = [this](QObject*) { ChooseLanguageClick(); };
  // Opening the manual is one-shot: a double click opens it once.
  AA_Button_User_Manual->SetOneShot(true);
  AA_Button_User_Manual->OnClick = [this](QObject*) { UserManualClick(); };
}

void TForm_Welcome::EnterPage() {
  PreparePage();
}

// The release comes first, so the lock on a project that was open here is gone by the time the
// caption and the open button are brought up to date.
void TForm_Welcome::PreparePage() {
  ReleaseCurrentProject();
  UpdateProjectCaption(TProjectCaption::Welcome);
  UpdateOpenButton();
}

// Asked again whenever the page is prepared, so the button follows projects that were created or
// deleted since the last visit.
void TForm_Welcome::UpdateOpenButton() { AA_Button_Open_Project->SetEnabled(ProjectsExist()); }

// The four buttons keep the x positions from the constructor and take only their height from
// CLOSE. The licence label keeps its distance from the lower right corner: a window of 1024 by 720
// puts it at 754, 680, the place the constructor gave it.
void TForm_Welcome::FormResize() {
  // Without the main window there is nothing to measure against; the constructor's positions stay.
  if (!Form_Draw) return;
  const int top = Form_Draw->AA_Button_Close->y();
  for (TAA_ButtonEx* button :
       {AA_Button_EditCompany, AA_Button_Parameters, AA_Button_Choose_Language, AA_Button_User_Manual})
    button->move(button->x(), top);
  PJHotLabel_License->move(Form_Draw->width() - 270, Form_Draw->height() - 40);
}

// Hands the project page a single parameter, 1. The infos object lives on the stack, so its
// address is valid only until this method returns.
void TForm_Welcome::NewProjectClick() {
  Form_Draw->UpdateReachableSteps(true, 0);
  TForm_Infos infos(TForm_Params{1});
  Form_Draw->OpenPage(Form_Project, this, true, &infos);
}

void TForm_Welcome::OpenProjectClick() {
  TForm_Infos infos;
  // Marks the call as carrying no parameters, in contrast to NewProjectClick, which passes one.
  infos.HasParams = false;
  Form_Draw->OpenPage(Form_Open_Project, this, true, &infos);
}

// The empty QPointer tells ShowModalForm by its type which dialog to show. The dialog's result is
// not looked at: the query is reopened after a cancel too.
void TForm_Welcome::EditCompanyClick() {
  QPointer<TForm_Edit_Company> dialog;
  Form_Draw->ShowModalForm(dialog, this);
  // The dialog's commit closed the shared company query.
  TIBQuery* company = DataModule_Identification->IBQuery_Company;
  // Closing a dataset that is already closed does nothing, so the pair works whether or not the
  // dialog committed; the Open reads the company row afresh.
  company->Close();
  company->Open();
}

void TForm_Welcome::ParametersClick() {
  QPointer<TForm_Parameters> dialog;
  // The design parameters are read again only after the dialog was accepted; after a cancel the
  // loaded ones stay in use.
  if (Form_Draw->ShowModalForm(dialog, this) == QDialog::Accepted) EnsureManager()->LoadDesignParameters();
}

// Reads the dialog's answer by position: 0 the code, 1 the label, 2 the language id, 3 whether the
// reference data are translated too. The dialog has to fill its results in this order and with
// these types.
void TForm_Welcome::ChooseLanguageClick() {
  TForm_Infos infos;
  QPointer<TForm_Language> dialog;
  if (Form_Draw->ShowModalForm(dialog, this, &infos) != QDialog::Accepted) return;
  const QString code = infos.Result<QString>(0);
  const QString label = infos.Result<QString>(1);
  const int languageId = infos.Result<int>(2);
  const bool translate = infos.Result<bool>(3);
  // An answer without code or label, or with an id of zero or less, is dropped silently before
  // anything is asked or changed.
  if (code.isEmpty() || label.isEmpty() || languageId <= 0) return;
  QString question = EnsureManager()->GetText(QStringLiteral("_MsgConf_ChooseLanguage"));
  // The translated question carries %s where the language label belongs; a text without it is
  // shown unchanged.
  question.replace(QStringLiteral("%s"), label);
  if (ShowMessageDialog(question, mtConfirmation, mbYesNo) != mrYes) return;
  ChangeLanguage(code, languageId, translate);
}

// Saves the new language first, then loads its texts, and translates and reloads the reference
// data last, if asked to. The work runs in the user interface thread; the processEvents calls
// between the steps let the progress window paint and its timer tick, while its application
// modality keeps input away from the other windows.
void TForm_Welcome::ChangeLanguage(const QString& code, int languageId, bool translateReference) {
  TManager* manager = EnsureManager();
  // Runs on every way out, the early return included. The controls are refreshed last, so they
  // pick up whatever language is in force by then.
  auto done = qScopeGuard([this] {
    Timer_Translation.stop();
    JvProgressDialog_Translation->hide();
    RefreshControls(this);
    RefreshControls(Form_Draw);
  });
  JvProgressDialog_Translation->setLabelText(manager->GetText(QStringLiteral("_Info_Translation_in_progress")));
  JvProgressDialog_Translation->setValue(0);
  // The dialog's own centre is taken off the window's centre to get its top left corner. With a
  // window of 1024 by 720 at 0, 0 and a dialog of 300 by 100, that is 511 - 149 = 362 and 359 - 49
  // = 310.
  if (Form_Draw) JvProgressDialog_Translation->move(Form_Draw->geometry().center() - JvProgressDialog_Translation->rect().center());
  JvProgressDialog_Translation->show();
  Timer_Translation.start();
  // Lets the progress window paint before the first long step blocks the event loop.
  QApplication::processEvents();
  // The reference data follow the settings: a translation recorded as running before the settings
  // change makes the next start bring the data into the saved language (or back into the earlier
  // one) whenever the program is ended between the two.
  if (translateReference) SetTranslationState(1);
  if (!SaveLanguageSettings(code, languageId)) {
    // The earlier settings were kept, so the program stays in the earlier language.
    if (translateReference) SetTranslationState(0);
    // The guard would do this only after the return, which is too late here: the application-modal
    // progress window has to be gone before the message asks for a click.
    Timer_Translation.stop();
    JvProgressDialog_Translation->hide();
    ShowMessageDialog(manager->GetText(QStringLiteral("_MsgErr_Language_Not_Saved")), mtError, mbOK);
    return;
  }
  // The step titles are refreshed after the languages are loaded, so that they are taken from the
  // new texts.
  manager->LoadLanguages();
  manager->RefreshStepTitles();
  QApplication::processEvents();
  if (translateReference) {
    TranslateReferenceDatabase(code);
    QApplication::processEvents();
    // Ends the reference transaction, which closes its datasets, before LoadData reads the
    // translated rows. It also unlocks a project that is still held and closes the selection,
    // which is reloaded below if the service for it is set.
    ReleaseCurrentProject();
    if (DataModule_Reference) DataModule_Reference->LoadData();
    QApplication::processEvents();
    if (ProjectPageServices().ReloadSelectionData) ProjectPageServices().ReloadSelectionData();
  }
}

void TForm_Welcome::UserManualClick() {
  // Folder and file name are joined without a separator, so UserManualDir has to end with one.
  OpenDocument(ForcePdfExtension(EnsureManager()->UserManualDir + QStringLiteral("USER_MANUAL")), false);
}

// Looks for the licence in the given language, then for the English one, and returns an empty
// string when neither exists. With "FR" it tries LICENSE_FR and then LICENSE_EN; a lower-case "fr"
// fails the pattern and goes straight to the English file. The folder has to end with a separator.
QString TForm_Welcome::LicenseFile(const QString& folder, const QString& languageCode) {
  // The code comes from the settings: only a plain two-letter code may become part of a name.
  static const QRegularExpression twoCapitals(QStringLiteral("^[A-Z]{2}$"));
  if (twoCapitals.match(languageCode).hasMatch()) {
    const QString own = ForcePdfExtension(folder + QStringLiteral("LICENSE_") + languageCode);
    if (QFileInfo::exists(own)) return own;
  }
  const QString english = ForcePdfExtension(folder + QStringLiteral("LICENSE_EN"));
  return QFileInfo::exists(english) ? english : QString();
}

void TForm_Welcome::LicenseClick() {
  const QString file = LicenseFile(EnsureManager()->ExeDir, EnsureManager()->LanguageCode);
  // With no licence file at hand the click does nothing.
  if (!file.isEmpty()) OpenDocument(file, false);
}

// ---- First-run page ------------------------------------------------------------------------

namespace {

// Enter in the filtered field presses the window's NEXT while it is open, once per stroke: the
// repeats of an Enter held down from an earlier field press nothing. The window system flags a
// repeat only when it sees its release and its press together; a busy program sees them apart, a
// release and a press of the same instant.
class TEnterPressesNext : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning false lets the field handle the key as usual; returning true swallows it. A release
  // is always passed on, and its time is kept for judging the next press.
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (type == QEvent::KeyRelease) {
      lastRelease_ = key->timestamp();
      return false;
    }
    TAA_ButtonEx* next = Form_Draw ? Form_Draw->AA_Button_Next : nullptr;
    // While NEXT is hidden, disabled or without a handler, Enter keeps its ordinary meaning in the
    // field.
    if (!next || !next->isVisible() || !next->Enabled() || !next->OnClick) return false;
    // Swallows a repeat so that it neither presses NEXT nor moves the focus. After a release
    // stamped 5000, a press also stamped 5000 is a repeat, while one at 5120 is a new stroke. Zero
    // means that no release has been seen yet, so that first press is not compared.
    if (key->isAutoRepeat() || (lastRelease_ != 0 && key->timestamp() == lastRelease_)) return true;
    // NEXT's own handler is called, so Enter takes the same path as a click. The key counts as
    // used up afterwards, as the page may already have been left.
    next->OnClick(next);
    return true;
  }

 private:
  quint64 lastRelease_ = 0;
};

}  // namespace

TForm_First_Run::TForm_First_Run(QWidget* parent) : TForm_Main(parent) {
  DataSource_Company = new TDataSource(this);
  DataSource_User = new TDataSource(this);
  // The page's skin draws two panels, one above the other, each under a dark title bar: the
  // company goes into the upper one, the user into the lower one.
  Label_Heading = NewLabel(this, "Label_Heading", {102, 60, 700, 24}, true);
  Label_Company = NewTitleLabel(this, "Label_Company", {126, 112, 400, 22});
  Label_User = NewTitleLabel(this, "Label_User", {126, 284, 400, 22});
  Label_Mandatory = NewLabel(this, "Label_Mandatory", {102, 500, 400, 20});
  const int h = 24;
  // Company rows are 28 pixels apart: row 4 starts at 254 and its 24-pixel box ends at 278, just
  // above the user title at 284. Changing the step or adding a row means moving the lower block as
  // well.
  auto companyRow = [](int i) { return 142 + i * 28; };
  auto userRow = [](int i) { return 316 + i * 30; };
  AA_DBEdit_Company = NewDBEdit(this, "AA_DBEdit_Company", DataSource_Company, "CO_LONG_NAME", {242, companyRow(0), 380, h}, cmProperCase);
  AA_DBEdit_Address = NewDBEdit(this, "AA_DBEdit_Address", DataSource_Company, "CO_ADDRESS_LINE_1", {242, companyRow(1), 380, h});
  AA_DBEdit_Postal_Code = NewDBEdit(this, "AA_DBEdit_Postal_Code", DataSource_Company, "CO_POSTAL_CODE", {242, companyRow(2), 120, h});
  AA_DBEdit_City = NewDBEdit(this, "AA_DBEdit_City", DataSource_Company, "CO_CITY", {242, companyRow(3), 380, h}, cmProperCase);
  AA_DBLookupComboBox_Country = NewDBLookup(this, "AA_DBLookupComboBox_Country", DataSource_Company, "country", {242, companyRow(4), 250, h});
  AA_DBEdit_Name = NewDBEdit(this, "AA_DBEdit_Name", DataSource_User, "US_NAME", {217, userRow(0), 150, h}, cmProperCase);
  AA_DBEdit_First_Name = NewDBEdit(this, "AA_DBEdit_First_Name", DataSource_User, "US_FIRST_NAME", {217, userRow(1), 150, h}, cmProperCase);
  AA_DBEdit_JobTitle = NewDBEdit(this, "AA_DBEdit_JobTitle", DataSource_User, "US_JOB_TITLE", {217, userRow(2), 150, h});
  AA_DBLookupComboBox_TypeOfUser = NewDBLookup(this, "AA_DBLookupComboBox_TypeOfUser", DataSource_User, "typeofuser", {217, userRow(3), 150, h});
  AA_DBEdit_Phone_Number = NewDBEdit(this, "AA_DBEdit_Phone_Number", DataSource_User, "US_PHONE", {472, userRow(0), 150, h});
  AA_DBEdit_Fax_Number = NewDBEdit(this, "AA_DBEdit_Fax_Number", DataSource_User, "US_FAX", {472, userRow(1), 150, h});
  AA_DBEdit_Email = NewDBEdit(this, "AA_DBEdit_Email", DataSource_User, "US_EMAIL", {472, userRow(2), 150, h});
  // The page's last field: Enter there presses NEXT once it is open (elsewhere it moves on), so the
  // page every user must pass is passed with the keyboard alone (NEXT takes no focus).
  AA_DBEdit_Email->installEventFilter(new TEnterPressesNext(this));
  // Bold and the asterisk mark the same fields, as the note at the foot of the page promises;
  // change them together. The labels sit 3 pixels below the top of their row to line up with the
  // text in the boxes.
  const struct {
    const char* name;
    QRect geometry;
    bool bold;
    const char* text;
  } labels[] = {{"Label_Company_Name", {126, companyRow(0) + 3, 110, 20}, true, "Company*"},
                {"Label_Address", {126, companyRow(1) + 3, 110, 20}, true, "Address*"},
                {"Label_Postal_Code", {126, companyRow(2) + 3, 110, 20}, true, "Postal Code*"},
                {"Label_City", {126, companyRow(3) + 3, 110, 20}, true, "City*"},
                {"Label_Country", {126, companyRow(4) + 3, 110, 20}, true, "Country*"},
                {"Label_Name", {126, userRow(0) + 3, 88, 20}, true, "Surname*"},
                {"Label_First_Name", {126, userRow(1) + 3, 88, 20}, false, "First Name"},
                {"Label_JobTitle", {126, userRow(2) + 3, 88, 20}, false, "Job Title"},
                {"Label_TypeOfUser", {124, userRow(3) + 3, 92, 20}, true, "Type of user*"},
                {"Label_Phone_Number", {377, userRow(0) + 3, 92, 20}, false, "Phone Number"},
                {"Label_Fax_Number", {377, userRow(1) + 3, 92, 20}, false, "Fax Number"},
                {"Label_Email", {377, userRow(2) + 3, 92, 20}, false, "Email"}};
  for (const auto& l : labels) texts_.Caption(NewLabel(this, l.name, l.geometry, l.bold), QString::fromUtf8(l.text));
}

// The data sources were made with the page as their owner; freeing them here lets the edit boxes
// detach from them before the page's own controls are torn down.
TForm_First_Run::~TForm_First_Run() {
  delete DataSource_Company;
  delete DataSource_User;
}

void TForm_First_Run::FormCreate() {
  TForm_Main::FormCreate();
  SkinStyle = 2;
  SkinVariant = 1;
  SectionButtonsEnabled = PreviousEnabled = false;
  const QString invitation = QStringLiteral("Please record your company and its first user");
  // The caption is not a control, so it gets a setter of its own; OriginalCaption has to follow
  // it, or it would keep the text of an earlier language.
  texts_.Add(QStringLiteral("Caption"), invitation, [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  texts_.Caption(Label_Heading, invitation);
  texts_.Caption(Label_Company, QStringLiteral("COMPANY"));
  texts_.Caption(Label_User, QStringLiteral("USER"));
  texts_.Caption(Label_Mandatory, QStringLiteral("(*) Bold fields are mandatory"));
}

// Binding needs DataModule_Identification to exist; unbinding does not touch it.
void TForm_First_Run::bindSources(bool bound) {
  DataSource_Company->SetDataSet(bound ? DataModule_Identification->IBQuery_Company : nullptr);
  DataSource_User->SetDataSet(bound ? DataModule_Identification->IBQuery_User : nullptr);
}

// The sources are bound before the queries open. A query that is already open is left alone and
// keeps its current row.
void TForm_First_Run::EnterForward() {
  TForm_Main::EnterForward();
  bindSources(true);
  if (!DataModule_Identification->IBQuery_Company->Active()) DataModule_Identification->IBQuery_Company->Open();
  if (!DataModule_Identification->IBQuery_User->Active()) DataModule_Identification->IBQuery_User->Open();
  CheckRequiredFields(AA_DBEdit_Company);
}

bool TForm_First_Run::Leave(bool forward) {
  // When the base class refuses to leave, the sources stay bound and the page can still be used.
  if (!TForm_Main::Leave(forward)) return false;
  bindSources(false);
  return true;
}

// Stores what was entered and moves on. Company and user are posted and committed separately, on
// different transactions, so a failure with the user leaves the company stored. A record that is
// neither edited nor inserted is skipped.
void TForm_First_Run::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  TIBQuery* company = DataModule_Identification->IBQuery_Company;
  TIBQuery* users = DataModule_Identification->IBQuery_User;
  if (company->State() == dsEdit || company->State() == dsInsert) {
    company->Post();
    // CommitRetaining makes the change permanent and keeps the query open, so its row is still
    // there for the steps that follow.
    DataModule_Main->IBTransaction_User->CommitRetaining();
  }
  if (users->State() == dsEdit || users->State() == dsInsert) {
    // The field can be set only while the row is being edited or inserted, so this has to come
    // before Post.
    users->FieldByName(QStringLiteral("US_DEFAULT_USER"))->SetAsInteger(1);
    users->Post();
    DataModule_Identification->IBTransaction_User->CommitRetaining();
  }
  // Comes after the post and the retaining commit, because it reads the name from the user query's
  // current row.
  StoreCurrentUser();
  // The stand-alone edition goes to its project from here and does not open the welcome page. Both
  // services are callbacks that may be unset, so they are tested before they are called.
  if (ProjectPageServices().StandAloneEdition && ProjectPageServices().StandAloneEdition()) {
    if (ProjectPageServices().OpenStandAloneProject) ProjectPageServices().OpenStandAloneProject(this);
    return;
  }
  Form_Draw->OpenPage(Form_Welcome, this, true);
}

// ---- Change-user dialog --------------------------------------------------------------------

TForm_Change_User::TForm_Change_User(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  // The dialog's edits go through this module's query and transaction, apart from the shared user
  // query that the other pages read.
  DataModule = new TDataModule_Identification(this, false);
  DataSource_Users = new TDataSource(this);
  resize(640, 470);
  AA_DBGrid_Users = new TAA_DBGrid(this);
  AA_DBGrid_Users->setObjectName(QStringLiteral("AA_DBGrid_Users"));
  AA_DBGrid_Users->setGeometry(30, 50, 290, 340);
  // Selects whole rows and takes away the indicator column, leaving the other options as they
  // were; the record is edited in the boxes beside the list.
  AA_DBGrid_Users->SetOptions((AA_DBGrid_Users->Options() | dgRowSelect) & ~TDBGridOptions(dgIndicator));
  AA_DBGrid_Users->SetDataSource(DataSource_Users);
  // The order matters: FormCreate sets the titles by index, 0 for the name and 1 for the first
  // name.
  for (const char* field : {"US_NAME", "US_FIRST_NAME"}) AA_DBGrid_Users->Columns().Add()->SetFieldName(QString::fromLatin1(field));
  // The captions take the room between the list and the boxes: "Type d'utilisateur*" is the longest.
  const int lx = 330, ex = 470, w = 150, h = 24;
  // Rows are 36 pixels apart: row 0 starts at 60 and row 6 at 276. The boxes and the labels below
  // share this formula, which keeps them level.
  auto row = [](int i) { return 60 + i * 36; };
  AA_DBEdit_Name = NewDBEdit(this, "AA_DBEdit_Name", DataSource_Users, "US_NAME", {ex, row(0), w, h}, cmProperCase);
  AA_DBEdit_First_Name = NewDBEdit(this, "AA_DBEdit_First_Name", DataSource_Users, "US_FIRST_NAME", {ex, row(1), w, h}, cmProperCase);
  AA_DBEdit_Function = NewDBEdit(this, "AA_DBEdit_Function", DataSource_Users, "US_JOB_TITLE", {ex, row(2), w, h});
  AA_DBEdit_Phone_Number = NewDBEdit(this, "AA_DBEdit_Phone_Number", DataSource_Users, "US_PHONE", {ex, row(3), w, h});
  AA_DBEdit_Fax_Number = NewDBEdit(this, "AA_DBEdit_Fax_Number", DataSource_Users, "US_FAX", {ex, row(4), w, h});
  AA_DBEdit_Email = NewDBEdit(this, "AA_DBEdit_Email", DataSource_Users, "US_EMAIL", {ex, row(5), w, h});
  AA_DBLookupComboBox_TypeOfUser = NewDBLookup(this, "AA_DBLookupComboBox_TypeOfUser", DataSource_Users, "typeofuser", {ex, row(6), w, h});
  AA_ButtonEx_New_User = NewPictureButton(this, "AA_ButtonEx_New_User", 0, {30, 395, 32, 32});
  AA_ButtonEx_Delete_User = NewPictureButton(this, "AA_ButtonEx_Delete_User", 1, {70, 395, 32, 32});
  const struct {
    const char* name;
    int row;
    bool bold;
    const char* text;
  } labels[] = {{"Label_Name", 0, true, "Surname*"}, {"Label_First_Name", 1, false, "First Name"},
                {"Label_Function", 2, false, "Job Title"}, {"Label_Phone_Number", 3, false, "Phone Number"},
                {"Label_Fax_Number", 4, false, "Fax Number"}, {"Label_Email", 5, false, "Email"},
                {"Label_TypeOfUser", 6, true, "Type of user*"}};
  for (const auto& l : labels)
    texts_.Caption(NewLabel(this, l.name, {lx, row(l.row) + 3, ex - lx - 4, 20}, l.bold), QString::fromUtf8(l.text));
}

TForm_Change_User::~TForm_Change_User() { delete DataSource_Users; }

void TForm_Change_User::FormCreate() {
  SwapButtons = true;
  texts_.Add(QStringLiteral("Caption"), QStringLiteral("CHANGE USER"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  TForm_Ancestor_Modal::FormCreate();
  texts_.Hint(AA_ButtonEx_New_User, QStringLiteral("New user"));
  texts_.Hint(AA_ButtonEx_Delete_User, QStringLiteral("Delete selected user"));
  texts_.Add(QStringLiteral("AA_DBGrid_Users.Columns[0].Title.Caption"), QStringLiteral("NAME"),
             [this](const QString& text) { AA_DBGrid_Users->Columns()[0]->Title().SetCaption(text); });
  texts_.Add(QStringLiteral("AA_DBGrid_Users.Columns[1].Title.Caption"), QStringLiteral("FIRST NAME"),
             [this](const QString& text) { AA_DBGrid_Users->Columns()[1]->Title().SetCaption(text); });
  ListTitles(AA_DBGrid_Users);
  AA_ButtonEx_New_User->OnClick = [this](QObject*) { NewUserClick(); };
  AA_ButtonEx_Delete_User->OnClick = [this](QObject*) { DeleteUserClick(); };
  DataSource_Users->SetDataSet(DataModule->IBQuery_User);
  DataModule->IBQuery_User->Open();
  CheckRequiredFields(AA_DBEdit_Name);
}

// Posts a change that is still pending before it appends a row, so the user entered just before is
// kept. Nothing is committed here.
void TForm_Change_User::NewUserClick() {
  TIBQuery* users = DataModule->IBQuery_User;
  if (users->State() == dsEdit || users->State() == dsInsert) users->Post();
  // The keyboard goes to the name first: the list, which has it when the dialog opens, gives up
  // a new row left untouched when it loses it.
  AA_DBEdit_Name->setFocus();
  users->Append();
  CheckRequiredFields(AA_DBEdit_Name);
}

void TForm_Change_User::DeleteUserClick() {
  TIBQuery* users = DataModule->IBQuery_User;
  // Runs on every way out, so the required fields are checked against whichever row is current
  // after a cancel, a refusal or a delete.
  auto check = qScopeGuard([this] { CheckRequiredFields(AA_DBEdit_Name); });
  // A new row that was never posted is not in the database: cancelling removes it, with no
  // question and no delete.
  if (users->State() == dsInsert) {
    users->Cancel();
    return;
  }
  // Unsaved edits are dropped first, then the stored row itself goes through the confirmation and
  // the delete below.
  if (users->State() == dsEdit) users->Cancel();
  if (users->IsEmpty()) return;
  // Deleting a user cannot be undone: the user confirms first.
  if (ShowMessageDialog(EnsureManager()->GetText(QStringLiteral("_MsgConf_Delete_User")), mtConfirmation,
                        mbOKCancel) != mrOk)
    return;
  // The locked PROJECT row may refer to the user: the lock lets go around the delete.
  TDataModule_Project* project = DataModule_Project;
  // Remembered before unlocking, so that the lock is taken again only if it was held at the start.
  const bool locked = project && project->HoldsLock();
  if (locked) project->UnlockProject();
  // Takes the lock back even when the delete throws. Guards run in reverse order of their
  // declaration, so this happens before the required fields are checked.
  auto relock = qScopeGuard([project, locked] {
    if (locked) project->LockProject();
  });
  users->Delete();
  // Commits before the guard locks the project again, and keeps the list open. The deletion
  // therefore stands even if the dialog is cancelled later, as do changes posted earlier on the
  // same transaction.
  DataModule->IBTransaction_User->CommitRetaining();
}

// An accepted dialog returns 100 plus the chosen user's id: US_ID 7 gives 107. The offset keeps
// ids apart from QDialog's own codes 0 and 1, and a plain 1 means accepted with an empty list.
// Callers have to subtract 100.
void TForm_Change_User::done(int result) {
  // Keeps the code as it came in, because result may be replaced below and Save has to tell
  // accepted from cancelled.
  closing_ = result;
  if (result == QDialog::Accepted) {
    TIBQuery* users = DataModule->IBQuery_User;
    // Posted before the id is read, so a user still being entered is stored as well.
    if (users->State() == dsEdit || users->State() == dsInsert) users->Post();
    if (!users->IsEmpty()) result = 100 + users->FieldByName(QStringLiteral("US_ID"))->AsInteger();
  }
  TForm_Ancestor_Modal::done(result);
}

// Commits only when the dialog was accepted; otherwise this method leaves the transaction as it
// is. The full Commit closes the user query, which is why done reads the id before it hands over
// to the base class.
bool TForm_Change_User::Save(bool forward) {
  if (!TForm_Ancestor_Modal::Save(forward)) return false;
  if (closing_ == QDialog::Accepted && DataModule->IBTransaction_User->InTransaction())
    DataModule->IBTransaction_User->Commit();
  return true;
}
