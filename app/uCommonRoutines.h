#pragma once
// Small routines shared by the pages: model codes, text export of an in-memory table,
// opening documents, file-name characters and a search in a query.

#include <QString>
#include <QStringList>

class QIODevice;
class TDataSet;
class TMemTable;

// Why a file of about `bytes` bytes cannot be written at the path, in the user's words: a folder
// in its place, no right to write there (a system folder without storage included), a disk
// without that much free space, else only that it cannot be written.
QString WriteFailureReason(const QString& path, qint64 bytes);
// The bytes free for the user on the folder's disk; -1 when it cannot be measured.
qint64 FreeDiskBytes(const QString& folder);
// For a message box: that the file (of about `bytes` bytes) was not written and an earlier file of
// its name was kept, then why: WriteFailureReason's cause when it finds one, else `why` (the
// system's words from the writer).
QString NotWrittenText(const QString& path, qint64 bytes, const QString& why);

// Splits "PRE-12.5REST" into "PRE", "12.5" and "REST"; without "-" all three are empty.
// The "VOR" sizes 502, 802 and 1002 read as 1.5, 2.0 and 2.5.
void SplitModelCode(const QString& code, QString& prefix, QString& capacity, QString& rest);

// Writes the text's bytes (UTF-8) without a terminator; the bytes written, 0 without a stream.
qint64 WriteTextToStream(QIODevice* stream, const QString& text);
// One line per record, from the first to the last: the text of every field tagged 1,
// line breaks and ";" turned into blanks, each followed by ";"; lines end with CR LF.
void WriteMemTableCsv(TDataSet* table, QIODevice* stream);
// The same with the named fields, in that order.
void WriteMemTableCsv(TDataSet* table, QIODevice* stream, const QStringList& columns);
// One value of such a line: line breaks and ";" turned into blanks, followed by ";".
QString CsvValue(QString text);
// Writes those lines into the file, whole or not at all (sys::TWholeFile); false with why in the
// system's words, the earlier file then as it was.
[[nodiscard]] bool ExportMemTableToCsv(TDataSet* table, const QString& fileName, QString* why = nullptr);

// Opens the document with its default program, optionally its folder first. False when the
// desktop could not hand the document itself to a program (none for its type).
bool OpenDocument(const QString& path, bool openFolderFirst);
// The same for a file the program just saved: when the desktop cannot open it, the user is told
// where it was saved.
void OpenSavedDocument(const QString& path, bool openFolderFirst);

// The name unchanged when it already contains ".pdf" (letter case counts: "a.PDF" gives "a.PDF.pdf"),
// else with ".pdf" added.
QString ForcePdfExtension(const QString& fileName);

bool IsValidFileNameChar(QChar c);
QString RemoveInvalidFileNameChars(const QString& text);

// Moves to the first row (from the first) whose field text equals the value exactly.
bool LocateInQuery(TDataSet* query, const QString& fieldName, const QString& value);
