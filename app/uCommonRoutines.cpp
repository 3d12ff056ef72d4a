#include "app/uCommonRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Process.h"
#include "platform/data/TDataSet.h"

namespace {
const QString kInvalidChars = QStringLiteral("\\/:*?\"<>|");
}

void SplitModelCode(const QString& code, QString& prefix, QString& capacity, QString& rest) {
  prefix.clear();
  capacity.clear();
  rest.clear();
  const int dash = code.indexOf(u'-');
  if (dash < 0) return;
  prefix = code.left(dash);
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

std::unique_ptr<QFile> RecreateFileStream(const QString& fileName, QString* why) {
  if (fileName.isEmpty()) return nullptr;
  QFile::remove(fileName);
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (why) *why = file->errorString();
    return nullptr;
  }
  return file;
}

qint64 WriteTextToStream(QIODevice* stream, const QString& text) {
  if (!stream) return 0;
  const qint64 written = stream->write(text.toUtf8());
  return written < 0 ? 0 : written;
}

QString CsvValue(QString text) {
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
  for (const QString& c : columns) fields << table->FieldByName(c);
  for (table->First(); !table->Eof(); table->Next()) {
    QString line;
    for (TField* f : fields) line += CsvValue(f->Text());
    WriteTextToStream(stream, line + QStringLiteral("\r\n"));
  }
}

void ExportMemTableToCsv(TDataSet* table, const QString& fileName) {
  if (!table || fileName.isEmpty()) return;
  std::unique_ptr<QFile> stream = RecreateFileStream(fileName);
  WriteMemTableCsv(table, stream.get());
}

void OpenDocument(const QString& path, bool openFolderFirst) {
  // Quoted, so that blanks in the path keep it one argument.
  auto open = [](const QString& target) {
    ProcessMessages();
    TFichier fichier;
    ParseCommandLine(u'"' + target + u'"', fichier);
    RunProgram(fichier, runAlways);
  };
  if (openFolderFirst) open(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
  open(path);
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
  for (query->First(); !query->Eof(); query->Next())
    if (field->AsString() == value) return true;
  return false;
}

QString ForcePdfExtension(const QString& fileName) {
  return fileName.contains(QStringLiteral(".pdf")) ? fileName : fileName + QStringLiteral(".pdf");
}
