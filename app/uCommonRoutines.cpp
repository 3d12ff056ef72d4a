/*
 * Turns model codes, table rows and file paths into text, files and messages. The CSV path runs
 * from ExportMemTableToCsv through WriteMemTableCsv, which builds each line with CsvValue and
 * passes it to WriteTextToStream. The failure path runs from NotWrittenText to WriteFailureReason,
 * which looks at the disk when it is called, so its answer describes the disk then and not at the
 * moment of the write. The routines keep no state between calls, but those that walk a dataset
 * move its current row.
 */
#include "app/uCommonRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Process.h"
#include "app/uCoreServices.h"
#include "app/uTextOr.h"
#include "platform/data/TDataSet.h"
#include "platform/sys/System.h"

namespace {
// The set holds "/" and ":", so these checks suit bare file names, not whole paths:
// RemoveInvalidFileNameChars turns "a/b:c" into "abc".
const QString kInvalidChars = QStringLiteral("\\/:*?\"<>|");
}

void SplitModelCode(const QString& code, QString& prefix, QString& capacity, QString& rest) {
  prefix.clear();
  capacity.clear();
  rest.clear();
  const int dash = code.indexOf(u'-');
  if (dash < 0) return;
  prefix = code.left(dash);
  // For "VOR-802AB" dash is 3 and i runs from 4 to 7, so capacity is "802" (then "2.0") and rest
  // "AB". Only the first dash splits; later ones stay in rest.
  int i = dash + 1;
  while (i < code.size() && (code[i].isDigit() || code[i] == u'.')) ++i;
  capacity = code.mid(dash + 1, i - dash - 1);
  rest = code.mid(i);
  if (prefix == QLatin1String("VOR")) {
    if (capacity == QLatin1String("502")) capacity = QStringLiteral("1.5");
    else if (capacity == QLatin1String("802")) capacity = QStringLiteral("2.0");
    else if (capacity == QLatin1String("1002")) capacity = QStringLiteral("2.5");
  }
}

qint64 WriteTextToStream(QIODevice* stream, const QString& text) {
  if (!stream) return 0;
  // The count is in UTF-8 bytes, not characters. An error (-1) is returned as 0, which an empty
  // text gives as well.
  const qint64 written = stream->write(text.toUtf8());
  return written < 0 ? 0 : written;
}

QString CsvValue(QString text) {
  // The pair CR LF is replaced first, so that one line break gives one blank and not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
  // A ";" inside a value would start a column of its own: it becomes a blank too.
  text.replace(u';', u' ');
  return text + u';';
}

void WriteMemTableCsv(TDataSet* table, QIODevice* stream) {
  if (!table || !stream || !table->Active()) return;
  QStringList columns;
  for (TField* f : table->Fields())
    if (f->Tag() == 1) columns << f->FieldName();
  WriteMemTableCsv(table, stream, columns);
}

void WriteMemTableCsv(TDataSet* table, QIODevice* stream, const QStringList& columns) {
  if (!table || !stream || !table->Active()) return;
  QList<TField*> fields;
  // The names are resolved once, before the loop, and the order of this list is the order of the
  // columns.
  for (const QString& c : columns) fields << table->FieldByName(c);
  // The walk leaves the table past its last record; a caller that needs its current row has to
  // restore it.
  for (table->First(); !table->Eof(); table->Next()) {
    QString line;
    for (TField* f : fields) line += CsvValue(f->Text());
    WriteTextToStream(stream, line + QStringLiteral("\r\n"));
  }
}

bool ExportMemTableToCsv(TDataSet* table, const QString& fileName, QString* why) {
  if (!table || fileName.isEmpty()) return false;
  sys::TWholeFile file(fileName);
  // When Open fails no rows are written, but Commit still runs: its result and reason are what the
  // caller gets.
  if (file.Open()) WriteMemTableCsv(table, &file);
  return file.Commit(why);
}

bool OpenDocument(const QString& path, bool openFolderFirst) {
  // Quoted, so that blanks in the path keep it one argument.
  auto open = [](const QString& target) {
    ProcessMessages();
    TFichier fichier;
    ParseCommandLine(u'"' + target + u'"', fichier);
    return RunProgram(fichier, runAlways) != 0;
  };
  // The folder's outcome is ignored, since only the document's own decides the result.
  if (openFolderFirst) open(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
  return open(path);
}

void OpenSavedDocument(const QString& path, bool openFolderFirst) {
  if (OpenDocument(path, openFolderFirst)) return;
  CoreServices().ShowInformation(
      TextOr("_Msg_File_Not_Opened", "The desktop has no program to open this file. It is saved as:") + u'\n' +
      QDir::toNativeSeparators(path));
}

bool IsValidFileNameChar(QChar c) { return !kInvalidChars.contains(c); }

QString RemoveInvalidFileNameChars(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (QChar c : text)
    if (IsValidFileNameChar(c)) result += c;
  return result;
}

bool LocateInQuery(TDataSet* query, const QString& fieldName, const QString& value) {
  if (!query || !query->Active()) return false;
  TField* field = query->FieldByName(fieldName);
  // A match returns at once, leaving the query on the row found; without one the query ends past
  // its last row.
  for (query->First(); !query->Eof(); query->Next())
    if (field->AsString() == value) return true;
  return false;
}

QString ForcePdfExtension(const QString& fileName) {
  return fileName.contains(QStringLiteral(".pdf")) ? fileName : fileName + QStringLiteral(".pdf");
}

// The checks go from the specific cause to the general one and the first that holds answers, so
// their order decides which message the user reads.
QString WriteFailureReason(const QString& path, qint64 bytes) {
  auto withPath = [&path](const char* key, const char* fallback) {
    return TextOr(key, fallback).replace(QStringLiteral("%s"), QDir::toNativeSeparators(path));
  };
  const QFileInfo target(path);
  if (target.isDir()) return withPath("_MsgErr_Exchange_Is_Folder", "%s is a folder. Choose a file name.");
  // The folder is measured, not the file, which may not exist yet.
  const QByteArray folder = QFile::encodeName(target.absolutePath());
  struct statvfs disk {};
  const bool measured = ::statvfs(folder.constData(), &disk) == 0;
  // A read-only disk refuses everyone, whatever the rights: said as such.
  if (measured && (disk.f_flag & ST_RDONLY) != 0 && disk.f_blocks != 0)
    return withPath("_MsgErr_Exchange_Read_Only", "%s cannot be written: its disk is read-only.");
  // A folder of the system without storage (/proc, /sys) has no free space either: the right is
  // what is missing there, not the space.
  if (::access(folder.constData(), W_OK) != 0 ||
      (target.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0) || (measured && disk.f_blocks == 0))
    return withPath("_MsgErr_Exchange_Not_Allowed", "You are not allowed to write %s.");
  // Asks for 65536 bytes beyond the file itself: with bytes = 1000000, fewer than 1065536 free
  // bytes count as a full disk. The casts make the product 64-bit.
  if (measured && qint64(disk.f_bavail) * qint64(disk.f_frsize) < bytes + (1 << 16))
    return withPath("_MsgErr_Exchange_Disk_Full", "There is not enough free space on the disk to write %s.");
  return withPath("_MsgErr_Exchange_Cant_Write", "%s cannot be written.");
}

qint64 FreeDiskBytes(const QString& folder) {
  struct statvfs disk {};
  if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) return -1;
  return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

QString NotWrittenText(const QString& path, qint64 bytes, const QString& why) {
  const QString shown = QDir::toNativeSeparators(path);
  QString text = TextOr("_MsgErr_File_Not_Written", "%s was not written; a file of that name already there was left as it was.")
                     .replace(QStringLiteral("%s"), shown);
  const QString reason = WriteFailureReason(path, bytes);
  // The reason that names no cause adds nothing the system's words do not say better.
  const QString unknown = TextOr("_MsgErr_Exchange_Cant_Write", "%s cannot be written.").replace(QStringLiteral("%s"), shown);
  // Both sentences are built from the same key, fallback and path, so equality means that
  // WriteFailureReason found no cause. If one text changed without the other, the general sentence
  // would be shown in place of `why`.
  if (reason != unknown) text += u'\n' + reason;
  else if (!why.isEmpty()) text += u'\n' + why;
  return text;
}
