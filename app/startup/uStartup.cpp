#include "app/startup/uStartup.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSessionManager>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ListTypeAhead.h"
#include "Comp/ui/AA_NumberBoxes.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"
#include "app/pages/uProjectPageServices.h"
#include "app/pages/uProjectPages.h"
#include "app/startup/uForm_Splash.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Parameters.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "app/uReportLayout.h"
#include "app/uStartupRegistry.h"
#include "app/uTranslation.h"
#include "app/ui/uApplication.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uLog.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uQtTranslations.h"
#include "app/ui/uSharedVariables.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uWaitCursor.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "controls/core/uDataModule_Switch.h"
#include "controls/uControlsPages.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "controls/ui/uForm_Switch.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Print_Revision.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawingItemsOfLine.h"
#include "drawings/electrical/uControlDrawing.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/electrical/uElectricalPages.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_CAD_Export.h"
#include "drawings/electrical/uElectricalServices.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/electrical/uLokringRecapReport.h"
#include "drawings/ui/uDrawingSplitter.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "drawings/ui/uPipingDrawingPages.h"
#include "platform/data/DB.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/FbClient.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/report/ppReport.h"
#include "platform/report/ui/ppPrint.h"
#include "platform/sys/DataHome.h"
#include "platform/sys/ShutdownWatcher.h"
#include "platform/sys/System.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionPages.h"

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
  // A translation cut short (the program was ended) is completed in the chosen language.
  if (CompleteInterruptedTranslation(Manager->LanguageCode)) return;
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
void wireSelectionServices() {
  TSelectionServices& services = SelectionServices();
  services.CurrentRevisionId = [] { return DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0; };
  services.ProjectLongLabel = [] { return DataModule_Project ? DataModule_Project->ProjectLongLabel() : QString(); };
  services.RevisionShortLabel = [] { return DataModule_Project ? DataModule_Project->RevisionShortLabel() : QString(); };
  services.SetLastUsedStep = [](int step, bool force) {
    if (DataModule_Project) DataModule_Project->SetLastUsedStep(step, force);
  };
  services.ClearLaterSteps = [] { CoreServices().ResetReachableSteps(); };
  // The revision's control fields were cleared in the database: the revision query reads them
  // again and stays on the same revision.
  services.RevisionChanged = [] {
    if (!DataModule_Project || !DataModule_Project->IBQuery_Revision->Active() ||
        DataModule_Project->IBQuery_Revision->State() != dsBrowse)
      return;
    const int revisionId = DataModule_Project->CurrentRevisionId();
    DataModule_Project->RefreshRevisions();
    if (revisionId > 0) DataModule_Project->IBQuery_Revision->Locate(QStringLiteral("RE_ID"), revisionId);
  };
  services.OpenProject = [](int projectId) {
    if (DataModule_Project) DataModule_Project->OpenProject(projectId);
  };
  services.SetProjectCaption = [](const QString& text, bool visible) {
    if (!Form_Draw) return;
    // The caption follows "PROJECT :"; both show by their tags, which a page switch applies.
    Form_Draw->SetProjectCaption(text, visible);
  };
  // The PDF tools log into the program log.
  SetPdfLogSink([](const QString& text) { WriteLogLine(text); });
  // The grouping folder names follow the selection's current grouping.
  SetCurrentGroupingSource([]() -> TDataSet* { return DataModule_Selection ? DataModule_Selection->IBQ_Groups : nullptr; });
  InstallDrawingItemUpdates();
}

void wireProjectPages() {
  TProjectPageServices& pages = ProjectPageServices();
  pages.UpdateProjectCaption = [](TProjectCaption page, const QString& nameEdit) {
    if (!DataModule_Selection) return;
    static const TCaptionPage captions[] = {TCaptionPage::Welcome, TCaptionPage::OpenProject, TCaptionPage::Project,
                                            TCaptionPage::EndOfProject};
    DataModule_Selection->UpdateProjectCaption(captions[int(page)], nameEdit);
  };
  pages.CloseSelection = [] {
    if (DataModule_Selection) DataModule_Selection->CloseSelection(false);
  };
  pages.ReloadSelectionData = [] {
    if (DataModule_Selection) DataModule_Selection->LoadData();
  };
  pages.StandAloneEdition = [] { return CCTP_Autonome && CCTP_Autonome->Active; };
  pages.OpenStandAloneProject = [](TForm_Ancestor* caller) {
    CCTP_Autonome->OpenStandAloneProject();
    Form_Draw->OpenPage(Form_Selection, caller, true);
  };
  pages.OpenSelectionType = [](TForm_Ancestor* caller) {
    TForm_Infos infos;
    Form_Draw->OpenPage(Form_Selection_Type, caller, true, &infos);
  };
  pages.PrintRevision = [](TForm_Ancestor* caller) { Form_Draw->ShowModalForm(Form_Print_Revision, caller); };
}

// The control-system page's popups read the page's document: its properties table, the units
// its manager selects, the split-system mode and the number of central controls.
void wireControlDrawing() {
  TElectricalDrawingServices& drawing = ElectricalDrawingServices();
  drawing.PropertiesOf = [](TDrawingObject* document) -> TMemTable* {
    if (!document) return nullptr;
    if (TForm_Piping_Drawing* piping = Form_Piping_Drawing.data(); piping && piping->Drawing == document)
      return piping->ItemDataTable;
    TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2.data();
    return page && page->Document() == document ? page->Properties() : nullptr;
  };
  drawing.SelectUnit = [](int id, bool selected) {
    // The units of the page that shows the grid: the piping page's when it is current.
    TForm_Piping_Drawing* piping = Form_Piping_Drawing.data();
    if (piping && Form_Draw && Form_Draw->CurrentPage.data() == piping) {
      piping->GOManager->SelectByIdentifier(id, selected);
      if (piping->GOPainter) piping->GOPainter->update();
      return;
    }
    TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2.data();
    if (!page || !page->GOManager()) return;
    page->GOManager()->SelectByIdentifier(id, selected);
    if (page->GOPainter()) page->GOPainter()->update();
  };
  drawing.SplitSystemMode = IsSplitSystemDrawing;
  drawing.CentralControlCount = [](TDrawingObject* document) {
    return document ? document->Document().NumberOfStations.toInt() : 0;
  };
  // The technical-data popup is made once to ask whether it has documents to show.
  drawing.HasTechnicalData = [](TDrawingObject* document) {
    return document && TForm_Ancestor_Popup::TogglePopup(document, Form_Technical_Data, true) == 1;
  };
  drawing.OpenTechnicalData = [](TDrawingObject* document, bool toggle) {
    if (document && (toggle || !Form_Technical_Data)) TForm_Ancestor_Popup::TogglePopup(document, Form_Technical_Data, false);
  };
  drawing.CloseTechnicalData = [] { delete Form_Technical_Data.data(); };
}

void showConnectionFailure(const QString& errorText) {
  const QString text = QString::fromLatin1(ProgramTitle) + u' ' + Manager->GetText(QStringLiteral("_MsgErr0002")) +
                       QStringLiteral("\r\n\r\n") + errorText;
  WriteLogLine(text);
  ShowMessageDialog(text, mtError, mbOK);
}

// The folder of the data home whose disk has no room left: the databases' or the engine's lock
// folder; empty while both have room.
QString fullDataFolder(const QString& dataDir) {
  constexpr qint64 kLeastFreeBytes = qint64(1) << 20;
  for (const QString& folder : {dataDir, qEnvironmentVariable("FIREBIRD_LOCK")}) {
    if (folder.isEmpty()) continue;
    const qint64 free = FreeDiskBytes(folder);
    if (free >= 0 && free < kLeastFreeBytes) return folder;
  }
  return QString();
}

// The database engine maps its lock files in the data home and dies on its first write there
// when the disk has no room left: a full disk is said before the engine is loaded.
bool dataDiskHasRoom(const QString& dataDir) {
  const QString folder = fullDataFolder(dataDir);
  if (folder.isEmpty()) return true;
  ShowLoggedMessage(TextOr("_MsgErr_Data_Disk_Full",
                           "The disk of %1 is full: the databases cannot be opened. Free some space on it and "
                           "start the program again.")
                        .replace(QStringLiteral("%1"), QDir::toNativeSeparators(QDir::cleanPath(folder))),
                    mtError);
  return false;
}

// "QUARVELON_REFERENCE = <file>" and the same for the user database, one a line.
QString databaseFiles() {
  QStringList lines;
  for (const TIBDatabase* database : {DataModule_Main->IBDatabase_Reference, DataModule_Main->IBDatabase_User})
    lines << database->DatabaseName() + QStringLiteral(" = ") + DatabaseFileLabel(database->DatabaseName());
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

void RegisterStartupObjects() {
  EnsureManager();
  TDataModule_Reference::Register();
  TDataModule_Parameters::Register();
  TDataModule_Identification::Register();
  TDataModule_Project::Register();
  TDataModule_Selection::Register();
  TDatamodule_Drawing::Register();
  TDataModule_Switch::Register();
  RegisterProjectPages();
  RegisterSelectionPages();
  RegisterControlsPages();
  RegisterControlsStepPage();
  RegisterSwitchPages();
  RegisterPipingDrawingPages();
  RegisterElectricalDrawingPages();
  RegisterDocumentPages();
  WireSeams();
}

void WireSeams() {
  InstallUserServices();
  // The data layer's messages to the user in the program's language.
  SetDataTexts(&TextOr);
  // A report's preview covers the main window.
  ppInstallReportUi([] { return Form_Draw ? Form_Draw->geometry() : QRect(); });
  // A print from a preview window that fails is said as the pages' own prints say it.
  ppSetPrintFailureNotice([](const TppProducer& report) { SayPrintFailure(report); });
  wireSelectionServices();
  wireProjectPages();
  WirePipingDrawingPrint();
  wireControlDrawing();
}

void WirePipingDrawingPrint() {
  TPipingDrawingServices& piping = PipingDrawingServices();
  TDrawingPrintServices& print = DrawingPrintServices();
  piping.PrintSetup = [](TForm_Piping_Drawing* page, bool toggle) {
    if (!toggle) {
      delete Form_PrintSetup.data();
      return;
    }
    if (page->Drawing) TForm_Ancestor_Popup::TogglePopup(page->Drawing, Form_PrintSetup, false);
  };
  piping.PrintSetupOpen = [] { return !Form_PrintSetup.isNull(); };
  print.CutLineOf = [](TDrawingObject* document) -> std::optional<TDrawingCutLine> {
    QPointer<TForm_Piping_Drawing> page = Form_Piping_Drawing.data();
    if (!page || page->Drawing != document || !page->CutLine()) return std::nullopt;
    QPointer<TDrawing_Splitter> line = page->CutLine();
    TDrawingCutLine cut;
    cut.SetCutPosition = [line](double position) {
      if (!line) return;
      line->SetPosition(position);
      line->UpdatePosition();
    };
    cut.CutPosition = [line] { return line ? line->Position() : 0.0; };
    cut.SetCutVisible = [line, page](bool visible) {
      if (page && visible) page->PlaceCutLine();
      if (line) line->SetVisible(visible);
    };
    // Half the drawing's right edge at zoom 1.
    cut.DefaultPosition = [page] { return page ? double(page->DrawingExtent().width() / 2) : 0.0; };
    return cut;
  };
  print.PanelHiddenWhilePrinting = [](TDrawingObject* document) -> QWidget* {
    TForm_Piping_Drawing* page = Form_Piping_Drawing.data();
    return page && page->Drawing == document ? page->AA_PanelStd_Control : nullptr;
  };
  piping.PrintConnectionRecap = [](TDrawingObject* document) {
    if (!PrintLokringRecap(document)) SayPrintFailure(*LokringRecapReportOf(document)->ppReport_Lokring_Recap);
  };
  // The item data popup of the piping page: its rows from the document's indoor units; a cell
  // drawing has its graphic objects built from the items first, as the control drawing does.
  auto fillItemData = [](TForm_Piping_Drawing* page) {
    if (!page->IsGraphicDrawing()) {
      page->GOManager->Clear();
      page->Drawing->BuildControlDrawing(false);
    }
    FillPropertiesTable(page->Drawing->Document(), page->ItemDataTable);
  };
  piping.OpenItemData = [fillItemData](TForm_Piping_Drawing* page) {
    if (!page || !page->Drawing || Form_Electrical_Drawing_2_Properties) return;
    fillItemData(page);
    TForm_Ancestor_Popup::TogglePopup(page->Drawing, Form_Electrical_Drawing_2_Properties, false);
  };
  piping.RefreshItemData = [fillItemData](TForm_Piping_Drawing* page) {
    TForm_Electrical_Drawing_2_Properties* popup = Form_Electrical_Drawing_2_Properties;
    if (!page || !page->Drawing || !popup) return;
    QPointer<TForm_Piping_Drawing> at = page;
    popup->RefillRows([fillItemData, at]() -> TMemTable* {
      if (!at || !at->Drawing) return nullptr;
      fillItemData(at);
      return at->ItemDataTable;
    });
  };
  piping.CloseItemData = [] { delete Form_Electrical_Drawing_2_Properties.data(); };
  piping.ShowCadExport = [](TForm_Ancestor* caller) {
    if (Form_Draw) Form_Draw->ShowModalForm(Form_CAD_Export, caller);
  };
  // The available-piping text of the legend is the piping page's own document's.
  print.ExtendedLengthOf = [](TDrawingObject& document) -> std::optional<bool> {
    TForm_Piping_Drawing* page = Form_Piping_Drawing.data();
    if (!page || page->Drawing != &document) return std::nullopt;
    return FirstMultikitLimitRaised(&document.Document());
  };
}

TStartupServices& StartupServices() {
  static TStartupServices services;
  return services;
}

const QStringList& StartupCreationOrder() { return creationOrder(); }

bool StartApplication(const QStringList& arguments) {
  // The splash, the main window's background and its pages' pictures are drawn and dropped one
  // after another: their memory is reused rather than faulted in afresh for each.
  sys::KeepFreedMemoryForReuse();
  creationOrder().clear();
  THourglass hourglass;
  TManager* manager = EnsureManager();
  RegisterStartupObjects();
  InstallQtTranslations();

  if (!dynamic_cast<THintStyle*>(QApplication::style())) QApplication::setStyle(new THintStyle);
  InstallListTypeAhead();
  InstallWholeNumberDoubleClick();

  if (!arguments.isEmpty() && !arguments.first().trimmed().isEmpty() && arguments.first() != u"debug")
    manager->DatabaseHost = arguments.first().trimmed();
  if (!dataDiskHasRoom(manager->DataDir)) return false;
  // The databases are attached while the windows are made. The client library puts its own
  // SIGTERM handler in place when it first connects: it would shut the engine down under the
  // starting program, so the watcher takes the signals back after each attachment.
  std::function<bool()> loadClient = StartupServices().LoadDatabaseClient;
  if (!loadClient) loadClient = [] { return ibx::LoadClientLibrary(); };
  TAttachAhead ahead(loadClient, manager->DatabaseHost, [] {
    if (sys::TShutdownWatcher* watcher = sys::TShutdownWatcher::Instance()) watcher->ClaimSignals();
  });

  // Skin pictures are drawn when a window first shows them, not here.
  Form_Draw = new TForm_Draw;
  made("TForm_Draw");
  new TForm_Splash;
  made("TForm_Splash");

  hourglass.Begin();
  Form_Splash->Start();
  processMessages();

  manager->ErrorText.clear();
  bool open = false;
  if (ahead.ClientLoaded()) {
    try {
      DataModule_Main = new TDataModule_Main(nullptr, true, &ahead);
      made("TDataModule_Main");
      open = true;
      // The client library puts its own SIGTERM handler in place when it first connects: it would
      // shut the engine down under the open window.
      if (sys::TShutdownWatcher* watcher = sys::TShutdownWatcher::Instance()) watcher->ClaimSignals();
    } catch (const std::exception& e) {
      manager->ErrorText += QString::fromUtf8(e.what());
    }
  } else {
    manager->ErrorText = QStringLiteral("Can't load ") + QString::fromLatin1(ibx::ClientLibraryName());
  }
  processMessages();
  if (sys::TShutdownWatcher::SignalReceived()) {
    // The system asked to end while the databases were opened (a server that did not answer):
    // nothing else is made, nothing is shown; RunApplication ends the program.
    WriteLogLine(QStringLiteral("Start-up stopped after the databases at the system's request"));
    return true;
  }
  open = open && manager->ErrorText.isEmpty();
  if (!open) showConnectionFailure(manager->ErrorText);
  SplashStep();
  if (!open) return false;

  int companies = 0;
  try {
    translateReferenceIfNeverDone();

    createStage(TStartupStage::ReferenceData);

    manager->LoadDesignParameters();
    processMessages();
    DataModule_Main->UpgradeUserDatabase(DataModule_Main->IBDatabase_User, manager->UserDatabaseVersion);
    processMessages();

    createStage(TStartupStage::UserData);

    companies = companyCount();
  } catch (const EIBError& e) {
    // A database that opens but is not what the program needs (another schema, damaged): the
    // same failure as a connection's, naming the files the user can look for.
    showConnectionFailure(e.Message() + QStringLiteral("\r\n\r\n") + databaseFiles());
    return false;
  }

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

  // The welcome page's version label and the end page's label move the window too, where those
  // pages exist by now.
  QList<QWidget*> surfaces;
  if (Form_Welcome) surfaces << Form_Welcome->Label_YBX_Version;
  if (Form_Project_End) surfaces << Form_Project_End->Label_End;
  Form_Draw->MakeDraggable(surfaces);
  QResizeEvent resize(Form_Draw->size(), Form_Draw->size());
  QApplication::sendEvent(Form_Draw, &resize);
  return true;
}

int RunApplication(const QStringList& arguments) {
  try {
    if (!StartApplication(arguments)) return 1;
    const sys::TShutdownWatcher* watcher = sys::TShutdownWatcher::Instance();
    if (watcher && (watcher->Ending() || sys::TShutdownWatcher::SignalReceived())) {
      // The system asked to end while the program was starting: nothing was shown or changed.
      WriteLogLine(QStringLiteral("Start-up ended at the system's request (%1)")
                       .arg(sys::TShutdownWatcher::ReasonText(watcher->LastReason())));
      return 0;
    }
    Form_Draw->show();
    WriteLogLine(QStringLiteral("Started: the main window is shown"));
    return QApplication::exec();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    QString text = QStringLiteral("Start-up failed");
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text += QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
      // What() is all the log line holds; the dialog below says the rest.
    }
    WriteLogLine(text);
    ShowException(error);
    return 1;
  }
}

void WatchSystemShutdown(sys::TShutdownWatcher& watcher) {
  using Reason = sys::TShutdownWatcher::Reason;
  QObject::connect(&watcher, &sys::TShutdownWatcher::closeRequested, qApp, [&watcher](Reason reason) {
    WriteLogLine(QStringLiteral("Closing at the system's request (%1)").arg(sys::TShutdownWatcher::ReasonText(reason)));
    // While start-up runs the main window is not shown yet: start-up stops before the message loop.
    // A message it shows meanwhile, or later (the fall-back to this computer's databases, a full
    // disk), gives way, so that nobody needs to answer it for the program to end.
    if (!Form_Draw || !Form_Draw->isVisible()) {
      if (!watcher.findChild<TDialogsGiveWay*>()) new TDialogsGiveWay(&watcher);
      return;
    }
    if (Form_Draw->CloseAtSystemRequest()) QCoreApplication::exit(0);
  });
  // The session manager asks before the session ends; the program keeps no session to restore.
  QObject::connect(
      qApp, &QGuiApplication::commitDataRequest, &watcher,
      [&watcher](QSessionManager& session) {
        session.setRestartHint(QSessionManager::RestartNever);
        watcher.RequestClose(Reason::SessionEnd);
      },
      Qt::DirectConnection);
}

void EndWhenConnectionLost() {
  SetConnectionLostEnd([] {
    WriteLogLine(QStringLiteral("Closing: the connection to the database server was lost"));
    if (!Form_Draw || !Form_Draw->isVisible() || Form_Draw->CloseAtSystemRequest()) QCoreApplication::exit(1);
  });
}

void EndWhenDiskFull() {
  SetDiskFullEnd(
      [] {
        WriteLogLine(QStringLiteral("Closing: the disk of the databases is full"));
        if (!Form_Draw || !Form_Draw->isVisible() || Form_Draw->CloseAtSystemRequest()) QCoreApplication::exit(1);
      },
      [] {
        const QString dataDir = EnsureManager()->DataDir;
        const QString full = fullDataFolder(dataDir);
        return full.isEmpty() ? dataDir : full;
      });
}

int RunDiskFullEnd() {
  const QString dataDir = EnsureManager()->DataDir;
  const QString full = fullDataFolder(dataDir);
  // Said, logged and ended as a full disk met by a database call (no end is set: nothing runs).
  SetDiskFullEnd(nullptr, nullptr);
  ShowException(std::make_exception_ptr(EIBDiskFull(full.isEmpty() ? dataDir : full)));
  return 1;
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
