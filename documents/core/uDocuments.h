#pragma once
// The text-block engine of the product description. A block is a rich text (HTML, as Qt reads
// it) of the reference database, per language, with placeholders "<#COLUMN>" for the values of
// a data row and "<#CODBLOCK_code>" for other blocks. A block may carry one SELECT run on the
// user database: its text is then repeated once per result row, each row carrying, beside the
// statement's columns, every column of the reference row its unit codes name. Blocks of some
// families get a fixed treatment of their rows first. No widgets: the result is a
// QTextDocument, or its HTML.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class QTextDocument;
class TIBDatabase;

// The rows of one block in memory: the statement's columns, then the lookup columns, values
// copied when the rows are read. Columns are found by name without regard to case.
struct TBlockRows {
  QStringList Columns;
  QList<QVariantList> Rows;

  int IndexOf(const QString& name) const;
  bool Has(const QString& name) const { return IndexOf(name) >= 0; }
  QVariant Value(int row, const QString& name) const;
  void SetValue(int row, const QString& name, const QVariant& value);
  // Adds an empty column (null in every row) unless one of that name exists; its index.
  int AddColumn(const QString& name);
};

// The language of the printed documents: the program's; English while none is chosen yet, as
// the interface then speaks.
QString DocumentLanguageCode();

// The product lines (IS_TECHNOLOGY_CATEGORY) of the revision's calculated groupings.
QStringList RevisionProductLines(int revisionId);
// The outdoor units (GR_OU_CODE) of the revision's calculated groupings.
QStringList RevisionOutdoorUnitCodes(int revisionId);
// One description block of the product lines: its code and the short names of the lines that
// call for it ("A / B" for a block several lines share).
struct TDescriptionBlock {
  QString Code, Names;
};
// The blocks of the lines in the lines' order (the catalogue's sort order); a block shared by
// several lines is listed once.
QList<TDescriptionBlock> DescriptionBlocksOf(const QStringList& productLines);

// The fixed treatments of the blocks' rows (by block code, see TDocuments::ApplyTreatment).
// Keeps the first row of each value of the column; rows whose value is null go.
void KeepFirstOfEachValue(TBlockRows& rows, const QString& column);
// Keeps the rows whose OU_AIR_PULSE_DIRECTION is the value; with lastOnly, only the last of them.
void KeepAirPulseDirection(TBlockRows& rows, int value, bool lastOnly);
// A missing minimum or maximum horse power takes the nominal one; the gas pipe of a 4, 5 or 6 HP
// unit of the lines whose TECHNO_CAT starts with C, I, N or U is 15.88 mm.
void CompleteIndoorUnitRanges(TBlockRows& rows);
// Adds iu_efficiency: the heat-recovery efficiency (percent) of the ventilation model in iu_code;
// a model the table lacks gets 0 and is reported through missing.
void AddVentilationEfficiency(TBlockRows& rows, const std::function<void(const QString& model)>& missing);
// The efficiency table of the ventilation models; -1 for a model it lacks.
int VentilationEfficiency(const QString& model);

// Whether a block's statement is one SELECT (comments and a closing ";" allowed): the only
// kind of statement the engine runs.
bool IsSingleSelect(const QString& sql);
// Whether the statement calls a generator or sequence (GEN_ID, NEXT VALUE FOR), which moves even
// in a read-only transaction; an unclosed comment or literal counts as a call.
bool CallsGenerator(const QString& sql);

class TDocuments : public QObject {
 public:
  // Works on the connections of DataModule_Main, or on the given databases. The reference rows
  // of the lookups are read at the first generation, and again by RefreshReferenceQueries.
  explicit TDocuments(QObject* owner = nullptr, TIBDatabase* reference = nullptr, TIBDatabase* user = nullptr);
  ~TDocuments() override;

  // Reads the reference tables of the lookups again (before every document).
  void RefreshReferenceQueries();

  // Context of a document, set by the caller.
  int ProjectID = 0;
  int RevisionID = 0;
  QString LanguageCode;
  // Units of the row being rendered, bound to OU_CODE and IU_CODE of nested blocks.
  QString OUCode;
  QString IUCode;
  // Deepest nesting of blocks; a deeper block, or one that embeds itself, is left out with a message.
  int MaxDepth = 12;
  // Most blocks one generation expands in all (the block itself included); the further ones are
  // left out with one message.
  int MaxExpansions = 2000;

  // Generates the block: its rich text as HTML (UTF-8) into result, the length of its plain
  // text into length. Reads cancel between steps: once set, the generation ends at the next
  // test with what was made so far (result unchanged when set before the start).
  void GenerateTextBlock(const QString& code, QByteArray& result, int& length, const bool& cancel);
  // The same as a document; null when cancel was set before the start.
  std::unique_ptr<QTextDocument> Generate(const QString& code, const bool& cancel);

  // The treatment of the block code's family, if any (AddMainPipeSizes reads the user database).
  void ApplyTreatment(const QString& code, TBlockRows& rows);
  void AddMainPipeSizes(TBlockRows& rows);
  // Copies a statement's result into rows with the lookup columns of its unit codes.
  void AddLookupColumns(TBlockRows& rows) const;

 private:
  struct TReference {
    QStringList Columns;
    QHash<QString, QVariantList> Rows;  // by key
  };
  std::unique_ptr<QTextDocument> generate(const QString& code, const bool& cancel, QStringList& chain);
  void renderRow(const QString& content, const TBlockRows* rows, int row, QTextDocument& out, bool& joinNext,
                 bool& hasContent, const bool& cancel, QStringList& chain);
  QString valueText(const TBlockRows& rows, int row, int column, bool& bold) const;
  bool readRows(const QString& code, const QString& sql, TBlockRows& rows);
  void report(const QString& code, const QString& text) const;
  TIBDatabase* referenceDb() const;
  TIBDatabase* userDb() const;

  TIBDatabase* m_reference;
  TIBDatabase* m_user;
  QHash<QString, TReference> m_tables;  // by table name
  bool m_loaded = false;
  int m_expansions = 0;
  bool m_expansionsReported = false;
  // Each block's statements and texts read in this generation, by code and language.
  QHash<QString, QList<std::pair<QString, QString>>> m_blockContents;
};
