#pragma once
// The folders in which the program keeps a project's files (exchange files, the revision book,
// CAD exports): inside the working folder, named after the project, revision and grouping
// labels; and unique temporary files in the user's private temporary folder.

#include <QString>

#include <functional>
#include <stdexcept>

class TDataSet;

// A folder that cannot be made, or a name that would lead outside the working folder:
// CantCreateText of the folder and why.
class EFolderError : public std::runtime_error {
 public:
  explicit EFolderError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};

// "_MsgErr_Cant_Create : <path>", and on a line of its own why, when known (the system's words).
QString CantCreateText(const QString& path, const QString& why = QString());

// One folder name made from labels: blanks become "_", the characters file names may not hold
// (separators among them) and control characters go, trailing dots become "_"; never empty,
// never "." or "..".
QString SafeFolderName(const QString& text);

// The folder names: the labels cut to 50 characters each, joined by "_", made safe; a name of
// more than 180 bytes in UTF-8 is cut further, on character boundaries, and ends with "~" and a
// digest of the labels so that different labels keep different folders. A null
// dataset stands for the current one (the project module's project and revision; the grouping
// from the source set by SetCurrentGroupingSource).
QString GetProjectFolderName(TDataSet* project = nullptr);
QString GetRevisionFolderName(TDataSet* project = nullptr, TDataSet* revision = nullptr);
QString GetGroupFolderName(TDataSet* project = nullptr, TDataSet* revision = nullptr, TDataSet* grouping = nullptr);

// The folders, made with every missing parent; each ends with "/". A subfolder that is not
// blank is added (trimmed). Raises EFolderError.
QString GetProjectFolder(TDataSet* project = nullptr);
QString GetRevisionFolder(TDataSet* project = nullptr, TDataSet* revision = nullptr, const QString& subFolder = QString());
QString GetGroupFolder(TDataSet* project = nullptr, TDataSet* revision = nullptr, TDataSet* grouping = nullptr,
                       const QString& subFolder = QString());

// Where the current grouping comes from (the selection module sets it at start-up).
void SetCurrentGroupingSource(std::function<TDataSet*()> source);

// The user's private temporary folder (in the user's cache folder, readable by the user
// only), ending with "/"; made when missing. Empty when it cannot be made.
QString PrivateTempDir();
// That folder's path, made or not (for messages).
QString PrivateTempDirName();
// A new, unique, empty file there whose name starts with the prefix ("YBX"); lets the message
// loop run once. Empty on failure.
QString MakeTempFileName(const QString& prefix);
