#pragma once
// The commissioning documents of a grouping, without widgets: the check list and the
// commissioning report, each kept whole in the grouping's row. A document starts as the
// catalogue's template of the grouping's product line and language, merged with the project's
// data; the user fills it in the word processor and imports it back. The commissioning page
// drives them with its dialogs; the revision book asks ProduceCommissionDocuments for the
// stored ones as files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/uPDF.h"

class QObject;
class TDataSet;
class TMemTable;

struct TCommissionDocument {
  const char* Column;          // in GROUPS
  const char* TemplateColumn;  // in TECHNO_CAT_DOCUMENT
  const char* LabelKey;        // the file-name label
  const char* LabelText;
  const char* ExportTitleKey;
  const char* ExportTitleText;
  const char* ImportTitleKey;
  const char* ImportTitleText;
  const char* ImportedKey;  // the confirmation after an import
  const char* ImportedText;
};

// The check list, then the commissioning report.
const QList<TCommissionDocument>& CommissionDocuments();
// The document kept in the grouping column, or null.
const TCommissionDocument* CommissionDocumentOf(const QString& column);

// The file extension of a document the word processor opens, by its first bytes: "odt" for an
// OpenDocument text, "docx" and "doc" for Word's two forms; empty for anything else.
QString WordDocumentExtension(const QByteArray& bytes);

// Whether the bytes are a whole word-processor document: a Word compound file whose tables name
// only sectors it has, or an archive whose every entry unpacks with its checksum and whose main
// text is well-formed. A file cut short is not.
bool IsWholeWordDocument(const QByteArray& bytes);
// The most an imported document may weigh: it is kept whole in the grouping's row.
constexpr qint64 MaxStoredDocumentBytes = qint64(50) << 20;
// The file to import as a stored document, read whole and checked through; empty with the
// reason in the user's words when it is a folder, missing, larger than MaxStoredDocumentBytes
// (refused before it is read), unreadable, not a word-processor document, or damaged or cut short.
QByteArray ReadDocumentToStore(const QString& fileName, QString* error);
// The same checks for a document that is printed, not stored.
QByteArray ReadWordDocument(const QString& fileName, QString* error);
// The merge record: one row of text columns named as the templates' merge fields.
TMemTable* CreateMergeFields(QObject* owner);
// Empties the record and fills its row with the company, the current user (the identification
// module's, else the project's), the revision's project and the revision, and the grouping's
// name. False when the revision is unknown (the record is then empty).
bool FillMergeFields(TMemTable* fields, int revisionId, const QString& groupName);

// The proposed name of a document: the company, project, revision and grouping names of the
// record, each cut to 20 characters, joined by "_", then "_" and the document's label; blanks
// become "_".
QString CommissionDocumentName(TDataSet* mergeFields, const TCommissionDocument& document);

// The catalogue's template of the document for the product line and language; empty when the
// catalogue has none.
QByteArray CommissionTemplate(const QString& technologyCode, const QString& languageCode,
                              const TCommissionDocument& document);

// Writes the document stored in the grouping row's column to the file; the file's extension is
// replaced by the stored document's own (the name written is returned). Empty when the
// grouping holds no such document or the file cannot be written (logged).
QString WriteStoredGroupDocument(TDataSet* grouping, const QString& column, const QString& fileName, QString* why = nullptr);

// The revision book's appendix: for each grouping of the revision (in the selection's order)
// and each of the columns (GR_CHECKLIST, GR_COMMISSION_REPORT) in that order, the stored
// document is written to the private temporary folder ("YBX", its name, ".tmp.", its extension) and, in
// PDF mode, printed to PDF and listed with the title "<document label> <grouping name>" (a
// document the word processor could not print is shown instead and not listed); without PDF mode
// it is shown to the user. Groupings without a stored document give nothing.
// No dialog is shown. Returns the documents written.
QStringList ProduceCommissionDocuments(int revisionId, const QStringList& columns, bool pdfMode,
                                       TTitledFileList* appendix);
// The same for one grouping row (GR_ID, GR_SHORT_NAME and the document columns) and one column,
// with the title given: the file written, or empty.
QString ProduceGroupDocument(TDataSet* grouping, int revisionId, const QString& column, const QString& title,
                             bool pdfMode, TTitledFileList* appendix);
