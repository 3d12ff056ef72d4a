#pragma once
// Project exchange files: a project with all its revisions, or one revision, travels between
// user databases as a database file of the user schema holding only those rows. TImportExport
// writes such a file (export), reads one into the user database under new keys (import),
// copies a project or revision inside the user database (duplicate), and runs the commands the
// project pages call (file choice, messages). No widget: the file dialogs are the user
// services' (TCoreServices::ChooseFile).
//
// Files are opened by this process's embedded engine, always on a copy in the user's private
// temporary folder; a file to import is checked first to be a database of the user schema with
// no code of its own (triggers, procedures, functions, packages, external tables).

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

class TDataSet;

// An exchange failure; its message is translated and shown as it stands.
class EExchangeError : public std::runtime_error {
 public:
  explicit EExchangeError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};
// A project import from a file without a project: "_MsgErr_No_Project_In_File".
class ENO_PROJECT_IN_FILE : public EExchangeError {
 public:
  ENO_PROJECT_IN_FILE();
};
// A file that is not a database of the program, or whose upgrade failed:
// "_MsgErr_File_Not_Database", a line break and the file's name.
class EFile_Not_Database : public EExchangeError {
 public:
  explicit EFile_Not_Database(const QString& fileName, const QString& reason = QString());
  QString Reason;  // for the log
};
// A file refused before anything of it is read: written by a newer version of the program, a
// version that cannot be read, rows that belong to no project or revision of the file. The
// message says why, a line break and the file's name.
class EFile_Refused : public EExchangeError {
 public:
  EFile_Refused(const QString& why, const QString& fileName, const QString& reason = QString());
  QString Reason;  // for the log
};
// A statement of the transfer failed: "_MsgErr_Export_Process_Failed" or
// "_MsgErr_Import_Process_Failed", a blank and the table's name.
class EProcess_Error : public EExchangeError {
 public:
  // cause: what the user can act on (the connection lost), on a line of its own.
  EProcess_Error(bool import, const QString& table, const QString& reason = QString(), const QString& cause = QString());
  QString Reason;  // the engine's message, for the log
};

// The format texts: the save dialog's filter line of each format.
extern const char* const ExchangeFormatCurrent;  // "Quarvelon (*.qpr)|*.qpr"
extern const char* const ExchangeFormatOld;      // "Quarvelon v1.0 (Old) (*.qpr)|*.qpr"
// The version row of an older-format file.
extern const char* const ExchangeOldVersion;     // "001000.000000.000000.000033"
// Filter index 1: the current format; 2: the older one.
QString FormatFromFilterIndex(int index);

enum class TExchangeOutcome {
  Nothing,    // no project or revision to work on, or a dialog cancelled: nothing shown
  Succeeded,
  Failed,     // the failure text was shown (with the error's text when there was one)
};

class TImportExport {
 public:
  enum Level { ProjectLevel = 0, RevisionLevel = 1 };
  enum Operation { ImportOperation = 0, ExportOperation = 1, DuplicateOperation = 2 };

  TImportExport();
  ~TImportExport();
  TImportExport(const TImportExport&) = delete;
  TImportExport& operator=(const TImportExport&) = delete;

  // The command of the project pages. project: a dataset whose current row gives PR_ID and
  // US_ID (the search list, or the current project); revision: one giving RE_ID (or null).
  // Import asks for a file and brings the project (level 0, for the project's user) or its
  // revisions (level 1, into the project) in; export asks where to write (silent: into the
  // project or revision folder under its folder name, no dialog and no success message);
  // duplicate copies inside the database. Tells the user the outcome; after a revision
  // import or duplicate the project module's revisions are refreshed.
  TExchangeOutcome Execute(TDataSet* project, TDataSet* revision, bool silent, int level, int operation);

  // ---- the transfer (no message shown; failures raise EExchangeError or return false) ----
  // Copies the format's template (Manager->DataDir + "USER_EMPTY" or "USER_EMPTY_10") onto
  // the file; an empty name gets a new private temporary name.
  bool CreateFileFromTemplate(QString& fileName, const QString& format);
  // Writes the version row and the rows of the project (level 0) or revision (level 1) key
  // into a file made from the template of the format.
  [[nodiscard]] bool Export(int level, int key, const QString& format, const QString& fileName);
  // Exports into a private temporary file and copies it onto the target.
  [[nodiscard]] bool ExportToFile(int level, int key, const QString& format, const QString& targetFileName);
  // Brings a file's project (level 0, parentKey the user key) or revisions (level 1,
  // parentKey the project key) into the user database under new keys, in one transaction of
  // it: committed on success, nothing left on failure. The chosen file is never opened: a
  // private copy is checked, upgraded and read.
  [[nodiscard]] bool Import(int level, int parentKey, bool duplicate, const QString& fileName);
  // Copies a project (parentKey: the user key) or revision (parentKey: the project key)
  // inside the user database: "_NameCopy" + " " + its label; a revision dated today.
  bool Duplicate(int level, int key, int parentKey);

  // New keys of the projects (level 0) or revisions (level 1) the last import or duplicate
  // made, in the order of their old keys.
  QList<int> ImportedKeys;
  // The file the last command worked on.
  QString FileName;
  // Dialog state kept between commands: the save dialog's format (1 current, 2 older) and
  // the open dialog's folder (the working folder until a file was chosen).
  int SaveFilterIndex = 1;
  QString OpenDirectory;

 private:
  bool importCopy(int level, int parentKey, bool duplicate, const QString& copy, const QString& shownName);
};
