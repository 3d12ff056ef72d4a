#include "app/uManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/uTextConstants.h"
#include "platform/i18n/LangManager.h"

TManager* Manager = nullptr;

std::function<void(const QString&)> ManagerShowInformation = [](const QString& text) { qInfo().noquote() << text; };
std::function<void()> ManagerClearMessages;
std::function<void(QObject*)> ManagerRefreshPageCaption;
std::function<TDataSet*()> ManagerReferenceParameters;
std::function<TDataSet*()> ManagerUserParameters;

TManager* EnsureManager() {
  if (!Manager) Manager = new TManager();
  return Manager;
}

QString FormatVersionText(int major, int minor, int release, int build) {
  auto group = [](int v) { return QStringLiteral("%1").arg(v, 6, 10, QLatin1Char('0')); };
  return group(major * 1000) + u'.' + group(minor * 100) + u'.' + group(release * 10) + u'.' + group(build);
}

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

// Copies a folder tree; false at the first file or folder that cannot be made.
bool copyTree(const QString& from, const QString& to) {
  QDir source(from);
  if (!QDir().mkpath(to)) return false;
  const QFileInfoList entries =
      source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& e : entries) {
    const QString target = QDir(to).filePath(e.fileName());
    if (e.isDir() && !e.isSymLink()) {
      if (!copyTree(e.absoluteFilePath(), target)) return false;
    } else {
      if (QFile::exists(target)) QFile::remove(target);
      if (!QFile::copy(e.absoluteFilePath(), target)) return false;
    }
  }
  return true;
}

}  // namespace

TManager::TManager() { Init({}); }

TManager::TManager(const TManagerEnvironment& environment) { Init(environment); }

TManager::~TManager() = default;

void TManager::Init(const TManagerEnvironment& env) {
  // Folders.
  ExeDir = withSlash(env.ExeDir.isEmpty() ? programDir() : env.ExeDir);
  CurrentDir = withSlash(env.CurrentDir.isEmpty() ? QDir::currentPath() : env.CurrentDir);
  TempDir = withSlash(env.TempDir.isEmpty() ? QDir::tempPath() : env.TempDir);
  InstallDir = ExeDir;
  {
    const QString trimmed = ExeDir.chopped(1);  // without the trailing "/"
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash >= 0 && trimmed.mid(slash + 1).compare(u"Bin", Qt::CaseInsensitive) == 0)
      InstallDir = trimmed.left(slash + 1);
  }
  DataDir = InstallDir + QStringLiteral("Data/");
  ProductDescDir = InstallDir + QStringLiteral("ProductDesc/");
  UserManualDir = InstallDir + QStringLiteral("UserManual/");
  CADDir = InstallDir + QStringLiteral("CAD/");
  PDFDir = InstallDir + QStringLiteral("PDF/");
  PDFTKDir = PDFDir + QStringLiteral("PDFTK/");

  QString documents = env.DocumentsDir;
  if (documents.isEmpty()) documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  MigrateWorkingDir(documents);

  DeleteTempFiles();

  ExeVersion = FormatVersionText(QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_RELEASE, QV_VERSION_BUILD);
  DisplayVersion = QStringLiteral("%1.%2.%3.%4")
                       .arg(QV_VERSION_MAJOR)
                       .arg(QV_VERSION_MINOR)
                       .arg(QV_VERSION_RELEASE)
                       .arg(QV_VERSION_BUILD);

  Sections = std::make_unique<TMain_Sections>();
  for (int id = 1; id <= 8; ++id) Sections->Add()->SectionId = quint8(id);

  i18n::LangManager().SetDefaultConstants(TextConstants(), TextConstantCount());
  LoadLanguages();
}

void TManager::MigrateWorkingDir(const QString& documentsDir) {
  const QString oldDir = (ExeDir != CurrentDir ? CurrentDir : InstallDir) + QStringLiteral("WorkingDir/");
  // Without a documents folder the new candidate is a relative name, as a bare "/"
  // prefix would point at the root folder.
  const QString base = documentsDir.isEmpty() ? QString() : withSlash(documentsDir);
  const QString newDir = base + QStringLiteral("Quarvelon/WorkingDir/");
  if (!QFileInfo(newDir).isDir()) QDir().mkdir(newDir);  // one level only: its parent must exist
  if (QFileInfo(newDir).isDir() && QFileInfo(oldDir).isDir()) {
    if (copyTree(oldDir, newDir)) {
      QDir(oldDir).removeRecursively();
    } else {
      ManagerShowInformation(QStringLiteral("A problem occurs during copy from old WorkingDir :\r\n") + oldDir +
                             QStringLiteral("\r\nto new WorkingDir :\r\n") + newDir +
                             QStringLiteral("\r\nPlease check your disk space and your access rights"));
    }
  }
  if (QFileInfo(newDir).isDir())
    WorkingDir = newDir;
  else if (QFileInfo(oldDir).isDir())
    WorkingDir = oldDir;
  else
    WorkingDir.clear();
}

QString TManager::GetText(const QString& key) const {
  try {
    return i18n::LangManager().GetConstant(key);
  } catch (...) {
    return QString();
  }
}

void TManager::ApplyLanguage() {
  if (LanguageAvailable) i18n::LangManager().SetLanguageID(quint32(LanguageID));
}

void TManager::LoadLanguages() {
  QSettings settings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon"));
  settings.beginGroup(QStringLiteral("Locales"));
  LanguageCode = settings.value(QStringLiteral("LanguageCode")).toString();
  LanguageID = settings.value(QStringLiteral("LanguageID"), 0).toInt();
  settings.endGroup();
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(ExeDir);
  if (lang.IndexOfLanguageID(quint32(LanguageID)) >= 0) LanguageAvailable = true;
  ApplyLanguage();
}

void TManager::RefreshStepTitles() {
  for (int s = 0; s < Sections->Count(); ++s) {
    TSteps& steps = Sections->GetItem(s)->Steps;
    for (int i = 0; i < steps.Count(); ++i) {
      TStep* step = steps.GetItem(i);
      if (!step->Page()) continue;
      if (ManagerRefreshPageCaption) ManagerRefreshPageCaption(step->Page());
      if (step->PageClass) step->Title = step->PageClass->GetTitle();
    }
  }
}

void TManager::DeleteTempFiles() {
  if (TempDir.isEmpty()) return;
  QDir dir(TempDir);
  const QStringList patterns = {QStringLiteral("YBX*.tmp"), QStringLiteral("YBX*.tmp.pdf"),
                                QStringLiteral("YBX*.tmp.pdf.pdf"), QStringLiteral("YBX*.tmp.doc")};
  const QFileInfoList files = dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : files) {
    QFile file(f.absoluteFilePath());
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();  // a file that cannot be deleted is skipped
  }
}

void TManager::ApplicationMinimize() {
  if (ManagerClearMessages) ManagerClearMessages();
}
