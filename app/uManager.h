#pragma once
// The application manager: folders, database host, language, design defaults and
// limits, version texts, and the sections and steps of the work on a revision. One
// instance, the global Manager, exists before any form or data module.

#include <QLocale>
#include <QString>

#include <memory>

#include "app/uSections.h"

class TDataSet;

// Appends a line to the program's log (Quarvelon.log in the folder), readable by its owner only:
// the time, a tab and the text. Never raises; a log that cannot be written stops nothing.
void WriteProgramLogIn(const QString& folder, const QString& text);

// Where the manager finds its folders; empty members take the system's values.
struct TManagerEnvironment {
  QString ExeDir;        // folder of the program file
  QString CurrentDir;    // current folder at start
  QString TempDir;       // temporary folder
  QString DocumentsDir;  // user's documents folder
  QString DataHomeDir;   // the program's folder in the user's data home
  QLocale DesktopLocale = QLocale::system();  // the desktop's (LANG, LC_MESSAGES)
};

class TManager {
 public:
  TManager();
  explicit TManager(const TManagerEnvironment& environment);
  virtual ~TManager();
  TManager(const TManager&) = delete;
  TManager& operator=(const TManager&) = delete;

  // Folders, each ending with "/".
  QString ExeDir, CurrentDir, TempDir, InstallDir, DataDir, ProductDescDir, UserManualDir, CADDir, PDFDir,
      PDFTKDir, WorkingDir;

  QString DatabaseHost;  // empty: the local engine
  QString ErrorText;     // connection failures of start-up

  QString LanguageCode;  // "EN", "FR", ...; empty when not chosen
  qint32 LanguageID = 0;
  bool LanguageAvailable = false;

  QString ExeVersion;      // "007000.000200.000000.000000"
  QString DisplayVersion;  // "7.2.0.0"
  QString UserDatabaseVersion;

  double DefaultCoolIndoorTemp = 0, DefaultCoolOutdoorTemp = 0, DefaultHeatIndoorTemp = 0,
         DefaultHeatOutdoorTemp = 0;
  double CoolIndoorTemp = 0, CoolOutdoorTemp = 0, HeatIndoorTemp = 0, HeatOutdoorTemp = 0;
  double PipingMaxLength = 0, PipingMaxHeight = 0;
  bool SensibleCalc = false, TempCalc = false, PipingCalc = false, DefrostingCalc = false;
  bool ShowHeaderPrint = true;
  qint32 DisplayUnit = 1;
  bool DisplayGrid = true;
  qint32 MaxIndoorUnits = 64;
  qint32 MaxChBoxes = 64;
  double MaxOutdoorHorsePower = 70.2;

  std::unique_ptr<TMain_Sections> Sections;

  // Text of a named constant in the current language; empty for an unknown key.
  QString GetText(const QString& key) const;
  void ApplyLanguage();
  // The language chosen in the settings' "Locales" key; while none is chosen, the one of a
  // language file that speaks the desktop's language (its code from the desktop's locale), else
  // the built-in English.
  void LoadLanguages();
  // Design defaults, user settings and reference maxima; reads both databases through
  // DataModule_Main (and the parameter sources below when they are set).
  void LoadDesignParameters();
  void RefreshStepTitles();
  void DeleteTempFiles();
  void ApplicationMinimize();
  // Finds the working folder in the given folders (empty: the user's documents folder and the
  // program's data home) and moves an older one into it.
  void FindWorkingDir(const QString& documentsDir = QString(), const QString& dataHomeDir = QString());
  // The program's folders from the folder of its file (empty: the running program's): that folder,
  // the install folder (the one above when it is "bin", in any case) and the install folder's
  // Data/, ProductDesc/, UserManual/, CAD/, PDF/ and PDF/PDFTK/.
  void FindProgramFolders(const QString& exeDir = QString());

  // Reads the design defaults from a reference PARAMETERS data set and the user
  // settings from a user PARAMETERS data set (either may be null).
  void ReadParameters(TDataSet* referenceParameters, TDataSet* userParameters);
  // Reads the three reference maxima; database errors propagate.
  void ReadReferenceMaxima();

 private:
  void Init(const TManagerEnvironment& environment);
  QLocale desktopLocale_;
};


// Registry keys of the product under the current user.
extern const char* const ProductKey;
extern const char* const LocalesKey;

// The global manager; null until EnsureManager first runs.
extern TManager* Manager;
TManager* EnsureManager();

