#include "app/startup/uStartup.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QProxyStyle>
#include <QResizeEvent>

#include "app/pages/uProjectPages.h"
#include "app/startup/uForm_Splash.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Parameters.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTranslation.h"
#include "app/ui/uApplication.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uLog.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uSharedVariables.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uWaitCursor.h"
#include "controls/uControlsPages.h"
#include "documents/uDocumentPages.h"
#include "drawings/uDataModule_Drawing.h"
#include "drawings/uDrawingPages.h"
#include "platform/ibx/FbClient.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionPages.h"

TStartupModules StartupModules;
std::function<bool()> LoadDatabaseClient = [] { return ibx::LoadClientLibrary(); };

namespace {

QStringList& creationOrder() {
  static QStringList order;
  return order;
}

void made(const char* name) { creationOrder() << QString::fromLatin1(name); }

void processMessages() { QApplication::processEvents(); }

// Hints appear after 300 ms; Qt's tooltips already stay 10 s.
class THintStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 300;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

template <class Page>
void createPage(QPointer<Page>& variable, const char* name) {
  variable = TForm_Ancestor::CreateWithParams<Page>(qApp, nullptr);
  made(name);
  SplashStep();
}

// Ends the hourglass however start-up leaves.
struct THourglass {
  bool on = false;
  void Begin() {
    BeginWaitCursor();
    on = true;
  }
  ~THourglass() {
    if (on) EndWaitCursor();
  }
};

// The reference database is translated in place when a language is chosen and the 'LNG' row
// holds no state: it has never been brought into a language.
void translateReferenceIfNeverDone() {
  if (Manager->LanguageCode.isEmpty()) return;
  TIBTransaction* transaction = DataModule_Main->IBTransaction_Reference;
  TIBSQL q(DataModule_Main->IBDatabase_Reference);
  q.SetTransaction(transaction);
  q.SetSQL(QStringLiteral("SELECT TP_INTEGER_1 FROM TRANSLATION_PARAMETERS WHERE TP_CODE = 'LNG'"));
  if (!transaction->InTransaction()) transaction->StartTransaction();
  q.ExecQuery();
  const bool never = q.Eof() || q.Fields(0).Value().isNull();
  q.Close();
  if (!never) return;
  SetTranslationState(0);
  TranslateReferenceDatabase(Manager->LanguageCode);
}

int companyCount() {
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(transaction);
  q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM COMPANY"));
  if (!transaction->InTransaction()) transaction->StartTransaction();
  q.ExecQuery();
  const int count = q.Eof() ? 0 : q.Fields(0).Value().toInt();
  q.Close();
  processMessages();
  return count;
}

void optionalModule(const std::function<void()>& create, const char* name) {
  if (create) {
    create();
    made(name);
  }
  SplashStep();
}

// What the data layers tell the user goes through the message dialog and the main window.
void installUserHooks() {
  TSelectionServices& services = SelectionServices();
  services.ShowError = [](const QString& text) { ShowMessageDialog(text, mtError, mbOK); };
  services.ShowInformation = [](const QString& text) { ShowMessageDialog(text, mtInformation, mbOK); };
  services.SetProjectCaption = [](const QString& text, bool visible) {
    if (!Form_Draw) return;
    // The caption follows "PROJECT :"; both show by their tags, which a page switch applies.
    QLabel* label = Form_Draw->Label_Project;
    QLabel* caption = Form_Draw->Label_Top_Left;
    caption->setText(text);
    caption->adjustSize();
    caption->move(label->x() + label->fontMetrics().horizontalAdvance(label->text()) + 6, label->y());
    SetControlTag(label, visible ? 0 : 2);
    SetControlTag(caption, visible ? 0 : 2);
  };
  IdentificationShowError = [](const QString& text) { ShowMessageDialog(text, mtError, mbOK); };
  DrawingServices().ShowError = [](const QString& text) {
    ShowMessageDialog(text, mtError, mbOK);
    QCoreApplication::processEvents();
  };
  TranslationShowInformation = [](const QString& text) { ShowMessageDialog(text, mtInformation, mbOK); };
}

}  // namespace

void RegisterAllPages() {
  EnsureManager();
  RegisterProjectPages();
  RegisterSelectionPages();
  RegisterControlsPages();
  RegisterDrawingPages();
  RegisterDocumentPages();
}

const QStringList& StartupCreationOrder() { return creationOrder(); }

bool StartApplication(const QStringList& arguments) {
  creationOrder().clear();
  THourglass hourglass;
  TManager* manager = EnsureManager();
  RegisterAllPages();
  installUserHooks();

  if (!dynamic_cast<THintStyle*>(QApplication::style())) QApplication::setStyle(new THintStyle);

  FormResource();
  SkinManager();
  ResourceDataPicture("Image_VUN");
  Form_Draw = new TForm_Draw;
  made("TForm_Draw");
  new TForm_Splash;
  made("TForm_Splash");

  hourglass.Begin();
  Form_Splash->Start();
  processMessages();

  if (!arguments.isEmpty() && !arguments.first().trimmed().isEmpty() && arguments.first() != u"debug")
    manager->DatabaseHost = arguments.first().trimmed();

  manager->ErrorText.clear();
  bool open = false;
  if (LoadDatabaseClient()) {
    try {
      DataModule_Main = new TDataModule_Main(nullptr);
      made("TDataModule_Main");
      open = true;
    } catch (const std::exception& e) {
      manager->ErrorText += QString::fromUtf8(e.what());
    }
  } else {
    manager->ErrorText = QStringLiteral("Can't load ") + QString::fromLatin1(ibx::ClientLibraryName());
  }
  processMessages();
  open = open && manager->ErrorText.isEmpty();
  if (!open) {
    const QString text = QString::fromLatin1(ApplicationTitle) + u' ' + manager->GetText(QStringLiteral("_MsgErr0002")) +
                         QStringLiteral("\r\n\r\n") + manager->ErrorText;
    WriteLogLine(text);
    ShowMessageDialog(text, mtError, mbOK);
  }
  SplashStep();
  if (!open) return false;

  translateReferenceIfNeverDone();

  DataModule_Reference = new TDataModule_Reference(nullptr);
  made("TDataModule_Reference");
  SplashStep();
  DataModule_Parameters = new TDataModule_Parameters(nullptr);
  made("TDataModule_Parameters");
  SplashStep();

  manager->LoadDesignParameters();
  processMessages();
  DataModule_Main->UpgradeUserDatabase(DataModule_Main->IBDatabase_User, manager->UserDatabaseVersion);
  processMessages();

  DataModule_Identification = new TDataModule_Identification(nullptr);
  made("TDataModule_Identification");
  SplashStep();
  optionalModule(StartupModules.CreateProject, "TDataModule_Project");
  DataModule_Selection = new TDataModule_Selection(nullptr);
  made("TDataModule_Selection");
  SplashStep();
  if (StartupModules.CreateDrawing) {
    optionalModule(StartupModules.CreateDrawing, "TDatamodule_Drawing");
  } else {
    Datamodule_Drawing = new TDatamodule_Drawing(nullptr);
    made("TDatamodule_Drawing");
    SplashStep();
  }
  optionalModule(StartupModules.CreateSwitch, "TDataModule_Switch");

  const int companies = companyCount();

  CCTP_Autonome = new TCCTP_Autonome;
  made("TCCTP_Autonome");

  createPage(Form_Selection_Type, "TForm_Selection_Type");
  createPage(Form_Selection, "TForm_Selection");

  if (companies > 0 && CCTP_Autonome->Active) {
    CCTP_Autonome->OpenStandAloneProject();
    Form_Draw->OpenPage(Form_Selection, nullptr, true);
  } else if (companies <= 0) {
    Form_Draw->OpenPage(Form_First_Run, nullptr, true);
    made("TForm_First_Run");
  } else {
    Form_Draw->OpenPage(Form_Welcome, nullptr, true);
    made("TForm_Welcome");
  }

  createPage(Form_Open_Project, "TForm_Open_Project");
  createPage(Form_Project, "TForm_Project");
  createPage(Form_Selection_Groups, "TForm_Selection_Groups");
  createPage(Form_Selection_Correction_Factors, "TForm_Selection_Correction_Factors");
  createPage(Form_Selection_Outdoor_Unit, "TForm_Selection_Outdoor_Unit");
  createPage(Form_Selection_Regulation, "TForm_Selection_Regulation");
  createPage(Form_Selection_Regulation_2, "TForm_Selection_Regulation_2");
  createPage(Form_Piping_Drawing_Menu, "TForm_Piping_Drawing_Menu");
  createPage(Form_Lokring_Menu, "TForm_Lokring_Menu");
  createPage(Form_Piping_Drawing, "TForm_Piping_Drawing");
  createPage(Form_Electrical_Drawing_2, "TForm_Electrical_Drawing_2");
  createPage(Form_Electrical_Drawing_1, "TForm_Electrical_Drawing_1");
  createPage(Form_Product_Description, "TForm_Product_Description");
  createPage(Form_Quotation, "TForm_Quotation");
  createPage(Form_Lokring_Quotation, "TForm_Lokring_Quotation");
  createPage(Form_Commission, "TForm_Commission");
  createPage(Form_Switch, "TForm_Switch");
  createPage(Form_Project_End, "TForm_Project_End");

  Form_Splash->ProgressBar_Load->setValue(Form_Splash->ProgressBar_Load->maximum());
  processMessages();
  Form_Splash->WaitUntilCanClose();
  Form_Splash->close();
  processMessages();

  Form_Draw->MakeDraggable();
  QResizeEvent resize(Form_Draw->size(), Form_Draw->size());
  QApplication::sendEvent(Form_Draw, &resize);
  return true;
}

int RunApplication(const QStringList& arguments) {
  try {
    if (!StartApplication(arguments)) return 1;
    Form_Draw->show();
    return QApplication::exec();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    QString text = QStringLiteral("Start-up failed");
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text += QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    WriteLogLine(text);
    ShowException(error);
    return 1;
  }
}

void ShutDownApplication() {
  delete DataModule_Main;
  DataModule_Main = nullptr;
  if (Manager) Manager->DeleteTempFiles();
}

void FreeApplicationObjects() {
  if (Form_Splash) {
    delete Form_Splash;
    Form_Splash = nullptr;
  }
  auto freePage = [](auto& page) { delete page.data(); };
  freePage(Form_Welcome);
  freePage(Form_First_Run);
  freePage(Form_Open_Project);
  freePage(Form_Project);
  freePage(Form_Project_End);
  freePage(Form_Selection_Type);
  freePage(Form_Selection);
  freePage(Form_Selection_Groups);
  freePage(Form_Selection_Correction_Factors);
  freePage(Form_Selection_Outdoor_Unit);
  freePage(Form_Selection_Regulation);
  freePage(Form_Selection_Regulation_2);
  freePage(Form_Switch);
  freePage(Form_Piping_Drawing_Menu);
  freePage(Form_Lokring_Menu);
  freePage(Form_Piping_Drawing);
  freePage(Form_Electrical_Drawing_2);
  freePage(Form_Electrical_Drawing_1);
  freePage(Form_Product_Description);
  freePage(Form_Quotation);
  freePage(Form_Lokring_Quotation);
  freePage(Form_Commission);
  delete Form_Draw;
  Form_Draw = nullptr;
  delete CCTP_Autonome;
  CCTP_Autonome = nullptr;
  delete Datamodule_Drawing;
  Datamodule_Drawing = nullptr;
  delete DataModule_Selection;
  DataModule_Selection = nullptr;
  delete DataModule_Identification;
  DataModule_Identification = nullptr;
  delete DataModule_Parameters;
  DataModule_Parameters = nullptr;
  delete DataModule_Reference;
  DataModule_Reference = nullptr;
  delete DataModule_Main;
  DataModule_Main = nullptr;
  if (Manager) {
    for (TStep* step : Manager->Sections->AllSteps()) step->Current = step->Visited = false;
    Manager->Sections->SetCurrentSection(nullptr);
  }
}

QString DataHome() {
  const QString home = qEnvironmentVariable("QUARVELON_HOME");
  if (!home.isEmpty()) return QDir(home).absolutePath();
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir(base).absolutePath() + QStringLiteral("/Quarvelon");
}
