#pragma once
// CAD block export without widgets: the quantities of a grouping's products, the block file of
// a product code (its own file, or a series file shared by several sizes), and the export that
// copies the block files into the grouping's export folder and writes the list of copies.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

// The four product tables of the dialog, in the order the export walks them.
enum class TCadTable { OutdoorUnit, IndoorUnit, ChangeOverBox, FreshAirKit };

// One indoor-unit line of the grouping, as far as the export counts it.
struct TCadLine {
  QString IndoorUnit;     // IS_IU_CODE
  QString FreshAirKit;    // IS_DK_CODE
  QString ChangeOverBox;  // IS_CH_CODE
  int ChangeOverGroup = 0;  // IS_CHBOX_GROUP
};

// Quantities by table and product code.
using TCadQuantities = std::map<TCadTable, std::map<QString, int>>;

// One per line for its indoor unit and fresh-air kit, one per distinct change-over-box group for
// each box code, one for the grouping's outdoor unit.
TCadQuantities CountCadQuantities(const QList<TCadLine>& lines, const QString& outdoorUnit);
// The same read from the user database for a drawing (its grouping's lines and outdoor unit).
TCadQuantities ReadCadQuantities(int drawingId);

// The block file of a product in the CAD folder (ending with "/"): code + ".dxf" when it exists,
// else the first file, in the folder's listing order, named series + "_" + sizes + "_" + rest +
// ".dxf" whose sizes (split at "-" and blanks) hold the code's size exactly. Empty when none.
// The folder is listed and the names compared as text: a code never acts as a pattern.
QString FindBlockFile(const QString& cadDir, const QString& code);

// The file name a product's copy gets in the export folder: the code with the characters a file
// name may not hold removed (so "/" or ".." in a code cannot lead out of the folder).
QString CadTargetBaseName(const QString& code);

struct TCadProduct {
  QString Code;
  int Quantity = 0;
};

// What an export did.
struct TCadExportResult {
  enum class TStatus { Done, Cancelled, NothingToExport, FolderFailed, CopiesFailed, ListFailed };
  TStatus Status = TStatus::Done;
  QStringList Copied;        // target paths, in the list's order
  QStringList MissingFiles;  // candidate paths (code + ".dxf") of products without a block file
  QStringList FailedCopies;  // target paths
  QStringList RefusedCodes;  // codes holding ";", which the list cannot hold
  QString Folder;            // the export folder (empty when none was made)
  QString ListFile;
  QString Message;           // the folder's, the copies' or the list's error
};

struct TCadExportOptions {
  QString CadDir;  // ends with "/"
  // Makes (when missing) and returns the export folder, ending with "/"; raises EFolderError.
  std::function<QString()> MakeFolder;
  QString ListFileName;  // the list's name inside the export folder
  std::function<bool()> Cancelled;  // asked between tables; null: never
  std::function<void(int position, int maximum)> Progress;
  // Messages: a missing block file ("File %s not found."), an empty export, a code holding ";"
  // (refused: the list could not hold it).
  std::function<void(const QString&)> ShowError;
  std::function<void(const QString&)> ShowInformation;
  // The export has ended with nothing to copy: the caller takes its progress away before the
  // message says so.
  std::function<void()> EndProgress;
  // What ended the export (an export folder, a block copy or a list that could not be made);
  // unset: ShowError.
  std::function<void(const QString&)> ShowFailure;
};

// Copies every product with a quantity (tables in the walk's order) and writes the list file:
// "CODE;N;" and CR LF per copy. A product without a block file is reported and left out. A copy
// that fails (a full disk, a refused file) keeps the earlier file of its name; the other copies are
// still made, but the export ends as a failure that counts them and says the first one's cause,
// and writes no list, so an earlier list stays whole. Nothing to export makes no folder.
TCadExportResult ExportCadBlocks(const QList<QList<TCadProduct>>& tables, const TCadExportOptions& options);

// The export folder's title: the translated "CAD Export" with blanks as "_".
QString CadExportTitle();

class TDataSet;
// Options for the grouping's export: the folder is the grouping's folder with the title as
// subfolder (inside the working folder, whatever the labels hold); the list is named after the
// revision's folder and the title. Null datasets stand for the current ones.
TCadExportOptions CadExportOptionsFor(const QString& cadDir, TDataSet* project = nullptr, TDataSet* revision = nullptr,
                                      TDataSet* grouping = nullptr);
