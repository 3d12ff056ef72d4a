#include "app/uManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTime>

#include <memory>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "Comp/AA_Registry.h"
#include "app/uCoreServices.h"
#include "app/uProjectFolders.h"
#include "app/uTextConstants.h"
#include "app/uTextOr.h"
#include "platform/i18n/LangManager.h"
#include "platform/sys/DataHome.h"
#include "platform/sys/System.h"

TManager* Manager = nullptr;

TManager* EnsureManager() {
  if (!Manager) Manager = new TManager();
  return Manager;
}

const char* const ProductKey = "Software\\Veltora\\Quarvelon";
const char* const LocalesKey = "Software\\Veltora\\Quarvelon\\Locales";

namespace {

QString withSlash(const QString& dir) {
  if (dir.isEmpty()) return dir;
  return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString programDir() {
  // The manager exists before the application object; /proc gives the program file.
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!exe.isEmpty()) return QFileInfo(exe).absolutePath();
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

}  // namespace

// A line of the program's log (Quarvelon.log in the working folder), as the user interface
// writes it (WriteLogLine): the time, a tab and the text. The manager writes there itself while
// it is made, before any interface exists; a log that cannot be written stops nothing.
void WriteProgramLogIn(const QString& folder, const QString& text) {
  QFile file(folder + QStringLiteral("Quarvelon.log"));
  if (folder.isEmpty() ||
      !file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    qWarning().noquote() << text;
    return;
  }
  file.write((QTime::currentTime().toString(QStringLiteral("hh:mm:ss zzz")) + u'\t' + TAA_Log::OneLine(text) + u'\n').toUtf8());
}

TManager::TManager() { Init({}); }

TManager::TManager(const TManagerEnvironment& environment) { Init(environment); }

TManager::~TManager() = default;

void TManager::Init(const TManagerEnvironment& env) {
  desktopLocale_ = env.DesktopLocale;
  // Folders.
  FindProgramFolders(env.ExeDir);
  CurrentDir = withSlash(env.CurrentDir.isEmpty() ? QDir::currentPath() : env.CurrentDir);
  // The user's own temporary folder: files of a run (and the YBX files deleted at its end)
  // never meet another user's in the shared one.
  QString temp = env.TempDir;
  if (temp.isEmpty()) temp = PrivateTempDir();
  if (temp.isEmpty()) temp = QDir::tempPath();
  TempDir = withSlash(temp);

  // The language first: what the working folder's move has to say is said in it. What the
  // language files' reader says goes into the program's log, where support reads it, in the
  // working folder: lines said before that folder is settled wait for it.
  auto early = std::make_shared<QStringList>();
  i18n::LangManager().SetDefaultConstants(TextConstants(), TextConstantCount());
  i18n::SetLogSink([early](const QString& line) { early->append(line); });
  LoadLanguages();

  FindWorkingDir(env.DocumentsDir, env.DataHomeDir);
  // The working folder stays for the program's run.
  for (const QString& line : std::as_const(*early)) WriteProgramLogIn(WorkingDir, line);
  i18n::SetLogSink([folder = WorkingDir](const QString& line) { WriteProgramLogIn(folder, line); });

  DeleteTempFiles();

  const TFileVersion version{QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_RELEASE, QV_VERSION_BUILD};
  ExeVersion = FormatVersionText(version, 0);
  DisplayVersion = FormatVersionText(version, 1);

  Sections = std::make_unique<TMain_Sections>();
  for (int id = 1; id <= 8; ++id) Sections->Add()->SectionId = quint8(id);

}

void TManager::FindProgramFolders(const QString& exeDir) {
  ExeDir = withSlash(exeDir.isEmpty() ? programDir() : exeDir);
  InstallDir = ExeDir;
  const QString trimmed = ExeDir.chopped(1);  // without the trailing "/"
  const qsizetype slash = trimmed.lastIndexOf(u'/');
  if (slash >= 0 && trimmed.mid(slash + 1).compare(u"Bin", Qt::CaseInsensitive) == 0) InstallDir = trimmed.left(slash + 1);
  DataDir = InstallDir + QStringLiteral("Data/");
  ProductDescDir = InstallDir + QStringLiteral("ProductDesc/");
  UserManualDir = InstallDir + QStringLiteral("UserManual/");
  CADDir = InstallDir + QStringLiteral("CAD/");
  PDFDir = InstallDir + QStringLiteral("PDF/");
  PDFTKDir = PDFDir + QStringLiteral("PDFTK/");
}

void TManager::FindWorkingDir(const QString& documentsDir, const QString& dataHomeDir) {
  QString documents = documentsDir;
  if (documents.isEmpty()) documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
  const QString dataHome = dataHomeDir.isEmpty() ? sys::DataHome() : dataHomeDir;
  const QString oldDir = (ExeDir != CurrentDir ? CurrentDir : InstallDir) + QStringLiteral("WorkingDir/");
  // A new account has no documents folder yet: it is made with the working folder, as file
  // managers and office programs make it. When it cannot be made (a file in its place, no right
  // to write the home), the working folder goes into the program's data home, so that no
  // project file ever goes to an empty path or to whatever the current folder is.
  const QString inDocuments = withSlash(documents) + QStringLiteral("Quarvelon/WorkingDir/");
  const QString inDataHome = withSlash(dataHome) + QStringLiteral("WorkingDir/");
  QString newDir;
  QStringList failures;
  for (const QString& candidate : {inDocuments, inDataHome}) {
    QString why;
    if (sys::MakeFolder(candidate, &why)) {
      newDir = candidate;
      break;
    }
    failures << candidate + QStringLiteral(": ") + why;
  }
  if (!failures.isEmpty()) AA_Log().WriteMessage(QStringLiteral("working folder not made in ") + failures.join(QStringLiteral("; ")), 1, 1);
  // Started from the documents' Quarvelon folder, both candidates are one folder: moving it
  // onto itself would end by deleting it.
  const bool sameFolder = QFileInfo(oldDir).canonicalFilePath() == QFileInfo(newDir).canonicalFilePath();
  if (!newDir.isEmpty() && QFileInfo(oldDir).isDir() && !sameFolder) {
    if (CopyDirectory(oldDir, newDir, true)) {
      DeleteFolderFiles(oldDir, QString());
    } else {
      // Said while the manager is still being made: the text comes from the languages directly.
      QString text = i18n::LangManager().GetConstant(QStringLiteral("_MsgErr_Working_Folder_Copy"));
      CoreServices().ShowInformation(text.replace(QStringLiteral("%1"), oldDir).replace(QStringLiteral("%2"), newDir));
    }
  }
  if (!newDir.isEmpty())
    WorkingDir = newDir;
  else if (QFileInfo(oldDir).isDir())
    WorkingDir = oldDir;
  else
    WorkingDir = inDocuments;  // never empty: what cannot be made there is said when it is used
}

QString TextOr(const char* key, const char* fallback) {
  const QString text = Manager ? Manager->GetText(QString::fromLatin1(key)) : QString();
  return text.isEmpty() || text == QLatin1String(key) ? QString::fromUtf8(fallback) : text;
}

QString TManager::GetText(const QString& key) const {
  try {
    return i18n::LangManager().GetConstant(key);
  } catch (...) {
    // A key without text: the callers' fallback text shows.
    return QString();
  }
}

void TManager::ApplyLanguage() {
  if (LanguageAvailable) i18n::LangManager().SetLanguageID(quint32(LanguageID));
}

void TManager::LoadLanguages() {
  {
    TAA_Registry registry(sys::TRegistry::Access::Read);
    if (registry.OpenKeyReadOnly(QString::fromLatin1(LocalesKey))) {
      try {
        if (registry.ValueExists(QStringLiteral("LanguageCode")))
          LanguageCode = registry.ReadString(QStringLiteral("LanguageCode"));
        if (registry.ValueExists(QStringLiteral("LanguageID")))
          LanguageID = registry.ReadInteger(QStringLiteral("LanguageID"));
      } catch (const sys::ERegistryException&) {
        // a value of another kind: the field keeps its default
      }
    }
  }
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(ExeDir);
  // An installation fills "Locales" with the language its user chose; without one, the desktop's.
  if (LanguageCode.isEmpty()) {
    const int desktop = lang.IndexOfLocale(desktopLocale_);
    if (desktop >= 0) {
      LanguageID = qint32(lang.Languages()[desktop].ID);
      LanguageCode = QLocale::languageToCode(desktopLocale_.language()).toUpper();
    }
  }
  // The code and the identifier are saved as one change; an earlier version wrote the code first
  // and could be ended before the identifier, leaving the code of one language with the
  // identifier of another (or none): the identifier follows the code, the later of the two.
  if (!LanguageCode.isEmpty()) {
    const QLocale::Language language = QLocale::codeToLanguage(LanguageCode.toLower());
    const int index = language == QLocale::AnyLanguage ? -1 : lang.IndexOfLocale(QLocale(language));
    const quint32 id = index >= 0 ? lang.Languages()[index].ID : language == QLocale::English ? i18n::DefaultLanguageID : 0;
    // The primary language is the identifier's low ten bits.
    if (id != 0 && (quint32(LanguageID) & 0x3FF) != (id & 0x3FF)) LanguageID = qint32(id);
  }
  if (lang.IndexOfLanguageID(quint32(LanguageID)) >= 0) LanguageAvailable = true;
  ApplyLanguage();
}

void TManager::RefreshStepTitles() {
  for (TStep* step : Sections->AllSteps()) {
    if (!step->MadePage()) continue;
    CoreServices().RefreshPageCaption(step->MadePage());
    if (step->PageClass) step->Title = step->PageClass->GetTitle();
  }
}

void TManager::DeleteTempFiles() {
  if (TempDir.isEmpty()) return;
  QDir dir(TempDir);
  // With the documents a killed revision book left: the stored documents' copies and the word
  // processor's folders of a run.
  const QStringList patterns = {QStringLiteral("YBX*.tmp"),     QStringLiteral("YBX*.tmp.pdf"),
                                QStringLiteral("YBX*.tmp.pdf.pdf"), QStringLiteral("YBX*.tmp.doc"),
                                QStringLiteral("YBX*.tmp.odt"), QStringLiteral("YBX*.tmp.docx")};
  const QFileInfoList files = dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : files) {
    QFile file(f.absoluteFilePath());
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();  // a file that cannot be deleted is skipped
  }
  for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("YBXwp-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden))
    QDir(f.absoluteFilePath()).removeRecursively();
}

void TManager::ApplicationMinimize() {
  CoreServices().ClearMessages();
}
