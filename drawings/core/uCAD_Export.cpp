/*
 * Turns the equipment codes of a drawing's grouping into quantities, and copies the matching DXF
 * block files into an export folder beside a text list of codes and quantities. Reading from the
 * user database ends in a pure counting step, which can also run on lines built by hand. The
 * export takes its folders and callbacks from an options object and gathers every block file
 * before it writes anything. Its result records what was copied, missing, refused or failed,
 * together with a final status.
 */
#include "drawings/core/uCAD_Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

#include "Comp/AA_Fonctions.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uProjectFolders.h"
#include "app/uTextOr.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/System.h"

namespace {

// A line break inside a code would split its row in the list. Each character is replaced
// separately, so CR LF becomes two blanks. A ";" needs no care here because such codes are refused
// before the copying.
QString listValue(QString value) {
  value.replace(QLatin1String("\r"), QLatin1String(" "));
  value.replace(QLatin1String("\n"), QLatin1String(" "));
  return value;
}

}  // namespace

// Empty codes add nothing. Box groups go through a set, so three lines with box B and groups 1, 1
// and 2 count as two boxes, not three.
TCadQuantities CountCadQuantities(const QList<TCadLine>& lines, const QString& outdoorUnit) {
  TCadQuantities q;
  std::map<QString, std::set<int>> boxGroups;
  for (const TCadLine& line : lines) {
    if (!line.IndoorUnit.isEmpty()) ++q[TCadTable::IndoorUnit][line.IndoorUnit];
    if (!line.FreshAirKit.isEmpty()) ++q[TCadTable::FreshAirKit][line.FreshAirKit];
    if (!line.ChangeOverBox.isEmpty()) boxGroups[line.ChangeOverBox].insert(line.ChangeOverGroup);
  }
  for (const auto& [code, groups] : boxGroups) q[TCadTable::ChangeOverBox][code] += int(groups.size());
  if (!outdoorUnit.isEmpty()) ++q[TCadTable::OutdoorUnit][outdoorUnit];
  return q;
}

// Returns an empty map for an id of 0 or less, or without the data module. Codes are trimmed
// because they become map keys: a padded code would count as a product of its own, and one of
// blanks only would not count as empty.
TCadQuantities ReadCadQuantities(int drawingId) {
  QList<TCadLine> lines;
  QString outdoorUnit;
  if (drawingId <= 0 || !DataModule_Main) return {};
  TIBQuery query(nullptr);
  query.SetDatabase(DataModule_Main->IBDatabase_User);
  query.SetTransaction(DataModule_Main->IBTransaction_User);
  query.SQL().SetText(QStringLiteral(
      "SELECT I.IS_IU_CODE, I.IS_DK_CODE, I.IS_CH_CODE, I.IS_CHBOX_GROUP FROM INDOOR_UNIT_SELECTION I "
      "WHERE I.GR_ID = (SELECT D.GR_ID FROM DRAWING D WHERE D.DR_ID = :DR_ID)"));
  query.ParamByName(QStringLiteral("DR_ID")).SetAsInteger(drawingId);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    TCadLine line;
    line.IndoorUnit = query.FieldByName(QStringLiteral("IS_IU_CODE"))->AsString().trimmed();
    line.FreshAirKit = query.FieldByName(QStringLiteral("IS_DK_CODE"))->AsString().trimmed();
    line.ChangeOverBox = query.FieldByName(QStringLiteral("IS_CH_CODE"))->AsString().trimmed();
    line.ChangeOverGroup = query.FieldByName(QStringLiteral("IS_CHBOX_GROUP"))->AsInteger();
    lines << line;
  }
  query.Close();
  query.SQL().SetText(QStringLiteral(
      "SELECT G.GR_OU_CODE FROM GROUPS G WHERE G.GR_ID = (SELECT D.GR_ID FROM DRAWING D WHERE D.DR_ID = :DR_ID)"));
  query.ParamByName(QStringLiteral("DR_ID")).SetAsInteger(drawingId);
  query.Open();
  if (!query.Eof()) outdoorUnit = query.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString().trimmed();
  query.Close();
  return CountCadQuantities(lines, outdoorUnit);
}

QString CadTargetBaseName(const QString& code) {
  QString name = RemoveInvalidFileNameChars(code);
  // Separators go before the dots: in "/..A" the dots lead only once the slash is gone, and the
  // result is "A". A code with nothing left becomes "_", so the copy always has a base name.
  name.remove(QLatin1Char('/'));
  name.remove(QLatin1Char('\\'));
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  return name.isEmpty() ? QStringLiteral("_") : name;
}

QString FindBlockFile(const QString& cadDir, const QString& code) {
  if (code.isEmpty()) return {};
  const QString own = cadDir + code + QStringLiteral(".dxf");
  // Only a plain file name: a code holding a separator never reaches outside the folder.
  if (!code.contains(QLatin1Char('/')) && QFileInfo(own).isFile()) return own;
  QString series, size, rest;
  // With series "AB", size "25" and rest "X", the search accepts "AB_20-25 32_X.dxf": its middle
  // part "20-25 32" splits into 20, 25 and 32. A size of "2" would not match, since whole parts
  // are compared.
  SplitModelCode(code, series, size, rest);
  if (series.isEmpty() || size.isEmpty()) return {};
  const QString head = series + QLatin1Char('_');
  const QString tail = QLatin1Char('_') + rest + QStringLiteral(".dxf");
  const QStringList names = QDir(cadDir).entryList(QDir::Files, QDir::Unsorted);
  for (const QString& name : names) {
    // The length test stops head and tail from sharing a character: "AB_X.dxf" starts with "AB_"
    // and ends with "_X.dxf", but has 8 characters where 9 are needed. Without it the length
    // passed to mid would be -1, which Qt takes as "up to the end".
    if (name.size() < head.size() + tail.size() || !name.startsWith(head) || !name.endsWith(tail)) continue;
    const QString middle = name.mid(head.size(), name.size() - head.size() - tail.size());
    QString spaced = middle;
    spaced.replace(QLatin1Char(' '), QLatin1Char('-'));
    if (spaced.split(QLatin1Char('-'), Qt::SkipEmptyParts).contains(size)) return cadDir + name;
  }
  return {};
}

QString CadExportTitle() {
  QString title = TextOr("_Text_Export_CAD", "CAD Export");
  title.replace(QLatin1Char(' '), QLatin1Char('_'));
  return title;
}

TCadExportOptions CadExportOptionsFor(const QString& cadDir, TDataSet* project, TDataSet* revision, TDataSet* grouping) {
  TCadExportOptions options;
  options.CadDir = cadDir;
  const QString title = CadExportTitle();
  // The folder is made only when the export calls this, so an export with nothing to copy leaves
  // none behind. The lambda holds the dataset pointers, not their rows: they must stay valid until
  // then.
  options.MakeFolder = [=] { return GetGroupFolder(project, revision, grouping, title); };
  options.ListFileName = GetRevisionFolderName(project, revision) + QLatin1Char('_') + title + QStringLiteral(".txt");
  return options;
}

// MakeFolder must be set, as it is called without a test; the other callbacks may be empty.
// Products with quantity 0 are skipped silently.
TCadExportResult ExportCadBlocks(const QList<QList<TCadProduct>>& tables, const TCadExportOptions& options) {
  using TStatus = TCadExportResult::TStatus;
  TCadExportResult result;
  auto cancelled = [&] { return options.Cancelled && options.Cancelled(); };
  auto error = [&](const QString& m) { if (options.ShowError) options.ShowError(m); };
  auto information = [&](const QString& m) { if (options.ShowInformation) options.ShowInformation(m); };
  auto failure = [&](const QString& m) { options.ShowFailure ? options.ShowFailure(m) : error(m); };

  // Counting pass.
  int total = 0;
  // The total adds up quantities, not files: products with 3 and 2 give 5. A cancel only leaves
  // the loop and is asked about again further down, so Cancelled has to keep answering true.
  for (const auto& table : tables) {
    if (cancelled()) break;
    for (const TCadProduct& p : table)
      if (p.Quantity != 0) total += p.Quantity;
  }
  if (options.Progress) options.Progress(0, total);

  // Collecting pass.
  struct TFileRow {
    QString Code, FileName;
    int Number;
  };
  QList<TFileRow> files;
  for (const auto& table : tables) {
    if (cancelled()) break;
    for (const TCadProduct& p : table) {
      if (p.Quantity == 0) continue;
      // The list holds "CODE;N;": a code holding ";" would break its columns.
      if (p.Code.contains(QLatin1Char(';'))) {
        result.RefusedCodes << p.Code;
        error(TextOr("_MsgErr_Cad_List_Value", "The code \"%s\" holds \";\" and cannot be listed.").replace(QLatin1String("%s"), p.Code));
        continue;
      }
      const QString block = FindBlockFile(options.CadDir, p.Code);
      if (block.isEmpty()) {
        const QString candidate = options.CadDir + p.Code + QStringLiteral(".dxf");
        result.MissingFiles << candidate;
        error(TextOr("_MsgErr_File_Not_Found", "File %s not found.").replace(QLatin1String("%s"), candidate));
        continue;
      }
      files.append({p.Code, block, p.Quantity});
    }
  }
  // The last point where a cancel counts: once copying starts it runs to its end. Codes refused or
  // missing so far stay in the result.
  if (cancelled()) {
    result.Status = TStatus::Cancelled;
    return result;
  }
  if (files.isEmpty()) {
    result.Status = TStatus::NothingToExport;
    if (options.EndProgress) options.EndProgress();
    information(TextOr("_MsgInf_Export_CAD_Empty", "There is nothing to export."));
    return result;
  }
  if (options.Progress) options.Progress(total, total);

  try {
    // Only EFolderError becomes a status; any other exception passes through to the caller.
    result.Folder = options.MakeFolder();
  } catch (const EFolderError& e) {
    result.Status = TStatus::FolderFailed;
    result.Message = e.Message();
    result.Folder.clear();
    failure(result.Message);
    return result;
  }

  QString list;
  QString firstFailure;
  for (const TFileRow& f : files) {
    // The copy is named after the product code, not its source, so sizes sharing one series file
    // each get their own copy.
    const QString target = result.Folder + CadTargetBaseName(f.Code) + QLatin1Char('.') + QFileInfo(f.FileName).suffix();
    QString why;
    if (!ForceCopyFile(f.FileName, target, false, &why)) {
      result.FailedCopies << target;
      if (firstFailure.isEmpty()) firstFailure = NotWrittenText(target, QFileInfo(f.FileName).size(), why);
      continue;
    }
    result.Copied << target;
    // The row is added only after its copy succeeded. A block is copied once whatever its
    // quantity, which appears only here: 3 of "AB-25" give "AB-25;3;".
    list += listValue(f.Code) + QLatin1Char(';') + QString::number(f.Number) + QStringLiteral(";\r\n");
  }
  // Set before the outcome is known, so a failed export also names a list file; Status tells
  // whether this run wrote it.
  result.ListFile = result.Folder + CadTargetBaseName(options.ListFileName);
  // A list of only the copies that fitted would pass for the whole export: the earlier one stays.
  if (!result.FailedCopies.isEmpty()) {
    result.Status = TStatus::CopiesFailed;
    result.Message = TextOr("_MsgErr_Cad_Copies_Failed",
                            "The CAD export failed: %1 of %2 blocks were not written, so their list was not written "
                            "either; an earlier list was left as it was.")
                         .arg(result.FailedCopies.size())
                         .arg(files.size()) +
                     u'\n' + firstFailure;
    failure(result.Message);
    return result;
  }
  // Whole or not at all: a list cut short would pass for the export's whole list.
  QString why;
  const QByteArray bytes = list.toUtf8();
  // When the list fails, the blocks already copied stay in the folder and in Copied.
  if (!sys::WriteWholeFile(result.ListFile, {bytes}, &why)) {
    result.Status = TStatus::ListFailed;
    result.Message = NotWrittenText(result.ListFile, bytes.size(), why);
    failure(result.Message);
  }
  return result;
}
