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
#include "app/uStartupRegistry.h"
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
#include "drawings/uDrawingItemsOfLine.h"
#include "drawings/uDrawingPages.h"
#include "platform/ibx/FbClient.h"
#include "platform/sys/DataHome.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionPages.h"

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

// Makes a stage's registered objects in order, each a splash step (a slot too).
void createStage(TStartupStage stage) {
  for (TStartupEntry* entry : StartupRegistry().Stage(stage)) {
    if (entry->Create) {
      entry->Create();
      creationOrder() << entry->ClassName;
    }
    SplashStep();
  }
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

// What the data layers tell the user goes through the message dialog and the main window.
void installUserHooks() {
  InstallUserServices();
  TSelectionServices& services = SelectionServices();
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
}

}  // namespace

void RegisterStartupObjects() {
  EnsureManager();
  // The data modules of subsystems not written yet keep their place (and splash step) until
  // their own units register them.
  static const std::pair<const char*, int> laterModules[] = {
      {"TDataModule_Project", 20}, {"TDataModule_Switch", 50}};
  for (const auto& [name, rank] : laterModules)
    StartupRegistry().Add({QString::fromLatin1(name), TStartupStage::UserData, rank, {}, {}});
  TDataModule_Reference::Register();
  TDataModule_Parameters::Register();
  TDataModule_Identification::Register();
  TDataModule_Selection::Register();
  TDatamodule_Drawing::Register();
  InstallDrawingItemUpdates();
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
  RegisterStartupObjects();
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

  createStage(TStartupStage::ReferenceData);

  manager->LoadDesignParameters();
  processMessages();
  DataModule_Main->UpgradeUserDatabase(DataModule_Main->IBDatabase_User, manager->UserDatabaseVersion);
  processMessages();

  createStage(TStartupStage::UserData);

  const int companies = companyCount();

  CCTP_Autonome = new TCCTP_Autonome;
  made("TCCTP_Autonome");

  createStage(TStartupStage::BeforeFirstPage);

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

  createStage(TStartupStage::AfterFirstPage);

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
  StartupRegistry().Free({TStartupStage::BeforeFirstPage, TStartupStage::FirstOpen, TStartupStage::AfterFirstPage});
  delete Form_Draw;
  Form_Draw = nullptr;
  delete CCTP_Autonome;
  CCTP_Autonome = nullptr;
  StartupRegistry().Free({TStartupStage::ReferenceData, TStartupStage::UserData});
  delete DataModule_Main;
  DataModule_Main = nullptr;
  if (Manager) {
    for (TStep* step : Manager->Sections->AllSteps()) step->Current = step->Visited = false;
    Manager->Sections->SetCurrentSection(nullptr);
  }
}

QString DataHome() { return sys::DataHome(); }
