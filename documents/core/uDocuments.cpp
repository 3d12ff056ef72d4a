/*
 * Builds rich text from blocks kept in the reference database, each a SELECT with an HTML content
 * per language. Generate resets the run's counters and block cache; generate then reads the block,
 * readRows runs its statement on the user database and adds catalogue columns, ApplyTreatment
 * adjusts the rows of certain block codes, and renderRow puts the values in the HTML, calling
 * generate again for embedded blocks. ProjectID, RevisionID and LanguageCode are read during the
 * run, and OUCode and IUCode carry a row's codes to the embedded statements. The functions at the
 * end query a revision's product lines, outdoor units and description blocks.
 */
#include "documents/core/uDocuments.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <set>

#include "Comp/AA_Fonctions.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "app/uTextOr.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

namespace {

QString L(const char* text) { return QString::fromLatin1(text); }

// Marks text put in place of a placeholder: it is never searched for placeholders again.
constexpr int kValueProperty = QTextFormat::UserProperty + 58;

// The reference tables of the lookups and their key columns; the outdoor units also carry the
// largest height between change-over boxes of their unit.
struct TReferenceSource {
  const char* table;
  const char* key;
};
// RefreshReferenceQueries compares these names with the database's own, case-sensitively, and
// skips a table whose key column it does not find.
const TReferenceSource kSources[] = {
    {"INDOOR_UNIT", "IU_CODE"},        {"CHBOX", "CH_CODE"},
    {"REMOTE_CONTROL_SWITCH", "RC_CODE"}, {"CENTRAL_STATION_SYSTEM", "SS_CODE"},
    {"INDOOR_UNIT_TYPE", "IT_CODE"},   {"INFRARED_RECEIVER_TYPE", "IR_CODE"},
    {"OUTDOOR_UNIT", "OU_CODE"},
};

// Result columns that name a reference row, and the table of that row.
const std::pair<const char*, const char*> kLookups[] = {
    {"IS_IU_CODE", "INDOOR_UNIT"},
    {"GR_OU_CODE", "OUTDOOR_UNIT"},
    {"IS_RC_CODE", "REMOTE_CONTROL_SWITCH"},
    {"IS_CH_CODE", "CHBOX"},
    {"RE_CS_CODE", "CENTRAL_STATION_SYSTEM"},
    {"RE_CCS_GATEWAY", "CENTRAL_STATION_SYSTEM"},
    {"IS_IU_TYPE", "INDOOR_UNIT_TYPE"},
    {"IS_IR_CODE", "INFRARED_RECEIVER_TYPE"},
    {"IS_IR_CODE_PANEL", "INFRARED_RECEIVER_TYPE"},
};

// Block families with a treatment of their rows (exact codes).
const QStringList kScrollFamily = {"CALCVAL3",  "NCALCVAL3",  "QCALCVAL3",    "UCALCVAL3",   "ECALCVAL3",
                                   "CCALCVAL2", "NCALCVAL3Bis", "NCALCVAL3Ter"};
const QStringList kRegulationFamily = {"CALCVAL21Bis", "NCALCVAL21Bis", "QCALCVAL21Bis"};
// ApplyTreatment keeps direction 1 for the two "Up" lists and direction 0 for the two "Side"
// lists; the "Last" lists then keep a single row.
const QStringList kPulseUpFamily = {"CALCVAL22Bis", "NCALCVAL22Bis", "QCALCVAL22Bis"};
const QStringList kPulseUpLastFamily = {"CALCBLOCK22Bis", "NCALCBLOCK22Bis", "QCALCBLOCK22Bis"};
const QStringList kPulseSideFamily = {"CALCVAL22Ter", "NCALCVAL22Ter", "QCALCVAL22Ter"};
const QStringList kPulseSideLastFamily = {"CALCBLOCK22Ter", "NCALCBLOCK22Ter", "QCALCBLOCK22Ter"};
const QStringList kRangeFamily = {"PAR18", "NPAR18", "QPAR18", "UPAR18", "EPAR18", "CPAR18", "IPAR18", "MPAR18", "SPAR18"};
const QStringList kEfficiencyFamily = {"PAR18Quater",  "NPAR18Quater", "QPAR18Quater", "HPAR4",
                                       "UPAR18Quater", "EPAR18Quater", "CPAR18Quater", "IPAR18Quater",
                                       "MPAR18Quater", "SPAR18Quater"};
const QStringList kPipeFamily = {"PAR31", "NPAR31", "QPAR31", "UPAR31", "EPAR31", "CPAR31", "IPAR31", "MPAR31", "SPAR31"};

// Heat-recovery efficiency (percent) of the ventilation models of the catalogue's heat
// exchanger ranges: the plain, the off-bus ("X") and the direct-expansion ("D") versions.
const std::pair<const char*, int> kEfficiencies[] = {
    {"VOR-150KVL", 48},   {"VOR-150XKVL", 48},   {"VOR-150DKVL", 50},   {"VOR-250KVL", 52},
    {"VOR-250XKVL", 52},  {"VOR-250DKVL", 54},   {"VOR-350KVL", 55},    {"VOR-350XKVL", 55},
    {"VOR-350DKVL", 57},  {"VOR-500KVL", 60},    {"VOR-500XKVL", 60},   {"VOR-500DKVL", 62},
    {"VOR-502KVL", 64},   {"VOR-502XKVL", 64},   {"VOR-502DKVL", 66},   {"VOR-650KVL", 67},
    {"VOR-650XKVL", 67},  {"VOR-650DKVL", 69},   {"VOR-800KVL", 70},    {"VOR-800XKVL", 70},
    {"VOR-800DKVL", 72},  {"VOR-802KVL", 74},    {"VOR-802XKVL", 74},   {"VOR-802DKVL", 76},
    {"VOR-1000KVL", 75},  {"VOR-1000XKVL", 75},  {"VOR-1000DKVL", 77},  {"VOR-1002KVL", 78},
    {"VOR-1002XKVL", 78}, {"VOR-1002DKVL", 80},  {"VOR-1500KVL", 79},   {"VOR-1500XKVL", 79},
    {"VOR-1500DKVL", 81}, {"VOR-2000KVL", 81},   {"VOR-2000XKVL", 81},  {"VOR-2000DKVL", 83},
};

// A value as the text a placeholder shows: numbers in their shortest form with ".".
QString plainText(const QVariant& v) {
  // Lookups and duplicate checks compare this text too, so 4 held as an integer and 4.0 held as a
  // floating-point number are the same value, "4". Null and binary values give an empty text.
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    // Fifteen significant digits hide the binary rounding of a double: 15.88 reads "15.88",
    // without a tail of stray digits.
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray: return QString();
    default: return v.toString();
  }
}

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A read-only transaction on the database: block statements never write.
void makeReadOnly(TIBTransaction& t) {
  // With rec_version a row being changed by another transaction is read in its last committed
  // version, and nowait makes a lock conflict fail at once instead of waiting.
  t.Params() = QStringList{L("read"), L("read_committed"), L("rec_version"), L("nowait")};
}

// The rows of one statement, every column; a binary blob column is left out.
void readStatement(TIBSQL& q, QStringList& columns, QList<QVariantList>& rows) {
  q.ExecQuery();
  columns.clear();
  rows.clear();
  std::vector<bool> binary(q.FieldCount(), false);
  for (int i = 0; i < q.FieldCount(); ++i) columns << q.Fields(i).Name();
  for (; !q.Eof(); q.Next()) {
    QVariantList row;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const QVariant& v = q.Fields(i).Value();
      // A column is known as binary only from its values, so one row holding bytes is enough to
      // drop it. The removal waits until all rows are read, which keeps them the same length
      // meanwhile.
      if (v.typeId() == QMetaType::QByteArray) binary[i] = true;
      row << v;
    }
    rows << row;
  }
  q.Close();
  // Goes from the last column to the first so that the remaining indexes stay right: with columns
  // 1 and 3 binary, removing 3 first leaves 1 in its place.
  for (int i = int(binary.size()) - 1; i >= 0; --i) {
    if (!binary[i]) continue;
    columns.removeAt(i);
    for (QVariantList& r : rows) r.removeAt(i);
  }
}

bool hasValueMark(QTextDocument& doc, int position) {
  QTextCursor c(&doc);
  // A cursor's charFormat is that of the character before it, so the cursor goes one past the
  // position to read the mark of the character at it.
  c.setPosition(position + 1);
  return c.charFormat().property(kValueProperty).toBool();
}

// The units a block writes after a value's placeholder ("<#OU_WEIGHT> kg"): a unit belongs to a
// number, so it goes with a value that is a word or nothing.
const QRegularExpression& unitAfterValue() {
  // At least one blank must precede the unit, and a blank, punctuation or the end must follow it.
  // So " m" goes in " m." but not at the start of " model".
  static const QRegularExpression re(QStringLiteral(
      "^\\s+(?:dB\\(A\\)|m³/h|m²|m³|mm|cm|m|kg|kWh|kW|W|V|A|Hz|dB|kPa|Pa|bar|°C|K|HP|CV|PS|l|%)(?=$|[\\s.,;:!?)\\]])"));
  return re;
}

// QChar::isSpace also counts the paragraph separator as a blank; it is excluded here so that
// trimming blanks does not reach across a paragraph break.
bool isSpace(QChar c) { return c.isSpace() && c != QChar::ParagraphSeparator; }

// Joins a value just put in [start, end) of its paragraph to the words around it as a writer
// would: a value that is no number (a word, or nothing) keeps no unit after it; an empty value
// leaves one space between the words around it and none before punctuation; no space stands
// between a value and a full stop or comma after it. Positions in the document; the value's new
// end.
int joinValue(QTextDocument& doc, int start, int end) {
  const QTextBlock block = doc.findBlock(start);
  // A value with line breaks spreads over several paragraphs; the offsets below hold within one
  // paragraph only, so such a value is left as inserted.
  if (!block.isValid() || doc.findBlock(end) != block) return end;
  const int base = block.position();
  QString text = block.text();
  int s = start - base, e = end - base;
  const QString value = text.mid(s, e - s);
  QTextCursor c(&doc);
  // Removes the same range from the document and from the copy in text, so that offsets computed
  // on the copy still fit the document after each removal.
  const auto remove = [&](int from, int to) {
    c.setPosition(base + from);
    c.setPosition(base + to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    text.remove(from, to - from);
  };
  // The last character decides: "12.5" ends in a digit and keeps its " kg", while "does not exist"
  // loses the " m" after it. This comes before the blanks are handled, since it changes what
  // follows the value.
  if (value.isEmpty() || !value.back().isDigit()) {
    const QRegularExpressionMatch unit = unitAfterValue().match(QStringView(text).mid(e));
    if (unit.hasMatch()) remove(e, e + int(unit.capturedLength()));
  }
  // With an empty value, "Weight <#OU_WEIGHT> kg, net" has lost its unit and reads "Weight , net"
  // here; the blank before the comma goes, giving "Weight, net". Between two words the blank
  // before the value goes and the one after it stays. At the start of a paragraph the blanks after
  // it go.
  if (value.isEmpty()) {
    int before = s;
    while (before > 0 && isSpace(text[before - 1])) --before;
    const QChar next = e < text.size() ? text[e] : QChar();
    if (before < s && (next.isNull() || isSpace(next) || QStringLiteral(".,;:!?)").contains(next))) {
      remove(before, s);
      e = s = before;
    } else if (before == 0 && s == 0) {
      int after = e;
      while (after < text.size() && isSpace(text[after])) ++after;
      remove(e, after);
    }
  } else {
    int after = e;
    while (after < text.size() && isSpace(text[after])) ++after;
    // Only the full stop and the comma draw up to the value; a blank before other punctuation,
    // such as a colon, stays as the block wrote it.
    if (after > e && after < text.size() && (text[after] == u'.' || text[after] == u',')) remove(e, after);
  }
  // For a value with text the end has not moved, since the removals were all after it; for an
  // empty one it may lie before the original start, which renderRow allows for when it resumes its
  // search.
  return base + e;
}

// A paragraph holding only punctuation (a full stop left after what a block embedded) closes the
// paragraph before it; after a table, where it cannot, it goes.
void joinLonePunctuation(QTextDocument& doc) {
  static const QRegularExpression lone(QStringLiteral("^\\s*[.,;:!?]+\\s*$"));
  for (QTextBlock block = doc.begin(); block.isValid();) {
    // The next paragraph is taken before the edits below, which may remove the current one.
    const QTextBlock next = block.next();
    if (!lone.match(block.text()).hasMatch()) {
      block = next;
      continue;
    }
    const QTextBlock previous = block.previous();
    QTextCursor c(&doc);
    // Paragraphs inside a table are left alone: a cell may hold just a punctuation mark as its
    // whole text.
    const bool inTable = QTextCursor(block).currentTable() != nullptr;
    // Text can be joined only to a paragraph of the same frame outside a table; otherwise the
    // removal would reach over a table or frame boundary.
    if (!inTable && previous.isValid() && !QTextCursor(previous).currentTable() &&
        QTextCursor(previous).currentFrame() == QTextCursor(block).currentFrame()) {
      const QString punctuation = block.text().trimmed();
      // The paragraph's text and the break before it, then the punctuation after the words.
      c.setPosition(previous.position() + previous.length() - 1);
      // The selection runs from the previous paragraph's break to the end of this one's text, so
      // this paragraph's own break is kept and closes the joined one.
      c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
      c.removeSelectedText();
      QString words = previous.text();
      int keep = int(words.size());
      while (keep > 0 && isSpace(words[keep - 1])) --keep;
      // The blanks at the end of the words are selected and replaced by the punctuation: "The unit
      // " followed by a paragraph "." becomes "The unit.".
      c.setPosition(previous.position() + keep);
      c.setPosition(previous.position() + int(words.size()), QTextCursor::KeepAnchor);
      c.insertText(punctuation);
    } else if (!inTable && next.isValid()) {
      // Selecting up to the next paragraph's start takes the break too, so no empty line remains
      // after the table.
      c.setPosition(block.position());
      c.setPosition(next.position(), QTextCursor::KeepAnchor);
      c.removeSelectedText();
    } else if (!inTable) {
      // The document's last paragraph has no following one to merge with, so it is emptied rather
      // than removed.
      c.setPosition(block.position());
      c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
      c.removeSelectedText();
    }
    block = next;
  }
}

bool isBlockCode(const QString& code) {
  // Checks the text between "<#CODBLOCK_" and ">". An empty code, one over 20 characters or one
  // with blanks or other signs is not a block tag, and renderRow leaves the text as written.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,20}$"));
  return re.match(code).hasMatch();
}

}  // namespace

// ---- rows

int TBlockRows::IndexOf(const QString& name) const {
  // Names compare without regard to case, so the treatments may ask for "iu_code" and find
  // IU_CODE. Where a statement returns one name twice, the first column is the one found.
  for (int i = 0; i < Columns.size(); ++i)
    if (Columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// An unknown column or a row out of range gives an invalid value, which isNull and plainText treat
// as null, so callers need not check for the column first.
QVariant TBlockRows::Value(int row, const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 || row < 0 || row >= Rows.size() ? QVariant() : Rows[row].value(i);
}

// Writing to a column the rows do not have does nothing. CompleteIndoorUnitRanges relies on this:
// it sets the gas pipe size without asking whether the block selected that column.
void TBlockRows::SetValue(int row, const QString& name, const QVariant& value) {
  const int i = IndexOf(name);
  if (i >= 0 && row >= 0 && row < Rows.size()) Rows[row][i] = value;
}

// A column already present is returned with its values untouched. A new one goes at the end with a
// null in each row, so indexes obtained earlier stay valid and rows stay as long as Columns.
int TBlockRows::AddColumn(const QString& name) {
  const int found = IndexOf(name);
  if (found >= 0) return found;
  Columns << name;
  for (QVariantList& r : Rows) r << QVariant();
  return int(Columns.size()) - 1;
}

// ---- treatments

void KeepFirstOfEachValue(TBlockRows& rows, const QString& column) {
  // Rows with a null value are dropped, not grouped together, and without the column the result is
  // empty. The rows kept stay in the statement's order: values A, B, A, null leave the first A and
  // B.
  const int c = rows.IndexOf(column);
  QList<QVariantList> kept;
  QStringList seen;
  for (const QVariantList& r : rows.Rows) {
    const QVariant v = c < 0 ? QVariant() : r.value(c);
    if (isNull(v)) continue;
    const QString key = plainText(v);
    if (seen.contains(key)) continue;
    seen << key;
    kept << r;
  }
  rows.Rows = kept;
}

void KeepAirPulseDirection(TBlockRows& rows, int value, bool lastOnly) {
  const int c = rows.IndexOf(L("OU_AIR_PULSE_DIRECTION"));
  QList<QVariantList> kept;
  for (const QVariantList& r : rows.Rows) {
    const QVariant v = c < 0 ? QVariant() : r.value(c);
    bool ok = false;
    // The direction may be stored as a number or as text with blanks around it; a text that is no
    // whole number fails the conversion, and its row is dropped like a null one.
    const int n = plainText(v).trimmed().toInt(&ok);
    if (!isNull(v) && ok && n == value) kept << r;
  }
  // The last row in the statement's order, so the ORDER BY of the block decides which one is
  // shown.
  if (lastOnly && kept.size() > 1) kept = {kept.last()};
  rows.Rows = kept;
}

void CompleteIndoorUnitRanges(TBlockRows& rows) {
  for (int i = 0; i < rows.Rows.size(); ++i) {
    const QVariant nominal = rows.Value(i, L("IU_NOMINAL_HORSE_POWER"));
    // A missing bound takes the nominal power, so a unit with nominal 5 and no bounds reads as a
    // range from 5 to 5. A bound that is present is kept, and a column the block did not select is
    // not added.
    for (const char* bound : {"IU_MINIMUM_HORSE_POWER", "IU_MAXIMUM_HORSE_POWER"})
      if (rows.Has(L(bound)) && isNull(rows.Value(i, L(bound)))) rows.SetValue(i, L(bound), nominal);
    const QString techno = plainText(rows.Value(i, L("TECHNO_CAT")));
    const QChar letter = techno.isEmpty() ? QChar() : techno.at(0);
    // A null nominal power becomes -1, which matches none of the sizes tested below.
    const double hp = isNull(nominal) ? -1 : StrToFloatDotComma(plainText(nominal), true);
    // Both conditions must hold: the category text starts with C, I, N or U, and the power is
    // exactly 4, 5 or 6. Category "N1" with power 5 gets 15.88, replacing the size already there,
    // while power 4.5 keeps its own.
    if (QStringLiteral("CINU").contains(letter) && !letter.isNull() && (hp == 4 || hp == 5 || hp == 6))
      rows.SetValue(i, L("IU_GAZ_PIPE_SIZE_MM"), QStringLiteral("15.88"));
  }
}

// The whole model code must match, case included; -1 tells an unknown model from a real
// percentage.
int VentilationEfficiency(const QString& model) {
  for (const auto& [code, percent] : kEfficiencies)
    if (model == QLatin1String(code)) return percent;
  return -1;
}

void AddVentilationEfficiency(TBlockRows& rows, const std::function<void(const QString&)>& missing) {
  // AddColumn ignores case, so an IU_EFFICIENCY column returned by the statement would be reused
  // and its values overwritten.
  const int c = rows.AddColumn(L("iu_efficiency"));
  for (int i = 0; i < rows.Rows.size(); ++i) {
    const QString model = plainText(rows.Value(i, L("iu_code")));
    const int percent = VentilationEfficiency(model);
    // An unknown model shows 0 rather than -1, and the callback is called for each such row, so a
    // model on three rows is reported three times.
    rows.Rows[i][c] = double(std::max(percent, 0));
    if (percent < 0 && missing) missing(model);
  }
}

namespace {
// The statement without its comments and string literals, which may hold anything; false when
// a comment or literal is not closed.
bool bareStatement(const QString& sql, QString* bare) {
  bare->clear();
  for (int i = 0; i < sql.size(); ++i) {
    const QChar ch = sql[i];
    if (ch == u'-' && sql.mid(i, 2) == QLatin1String("--")) {
      while (i < sql.size() && sql[i] != u'\n') ++i;
      *bare += u' ';
    } else if (ch == u'/' && sql.mid(i, 2) == QLatin1String("/*")) {
      const int end = sql.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) return false;
      // Leaves the index on the closing slash; the loop's own increment then steps past it.
      i = end + 1;
      *bare += u' ';
    } else if (ch == u'\'' || ch == u'"') {
      // A doubled quote needs no special case: 'it''s' is read as two literals side by side, which
      // ends at the same place.
      const int end = sql.indexOf(ch, i + 1);
      if (end < 0) return false;
      i = end;
      *bare += QLatin1String(" x ");
    } else {
      *bare += ch;
    }
  }
  *bare = bare->trimmed();
  return true;
}
}  // namespace

bool IsSingleSelect(const QString& sql) {
  QString bare;
  // The tests below work on the bare text, so a semicolon in a literal or comment does not count
  // as a second statement, and a leading comment does not hide the SELECT.
  if (!bareStatement(sql, &bare)) return false;
  while (bare.endsWith(u';')) bare = bare.chopped(1).trimmed();
  // Semicolons at the end are already gone, so one that is left separates two statements: "SELECT
  // 1 FROM T;" passes and "SELECT 1 FROM T; DELETE FROM T" does not. A statement starting with
  // WITH is refused as well by the test below.
  if (bare.contains(u';')) return false;
  static const QRegularExpression select(QStringLiteral("^SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
  return select.match(bare).hasMatch();
}

bool CallsGenerator(const QString& sql) {
  QString bare;
  // A statement that cannot be read to its end counts as calling a generator, so that a caller
  // refusing generators refuses it too.
  if (!bareStatement(sql, &bare)) return true;
  static const QRegularExpression generator(QStringLiteral("\\bGEN_ID\\s*\\(|\\bNEXT\\s+VALUE\\s+FOR\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
  return generator.match(bare).hasMatch();
}

// ---- engine

TDocuments::TDocuments(QObject* owner, TIBDatabase* reference, TIBDatabase* user)
    : QObject(owner), m_reference(reference), m_user(user) {}

TDocuments::~TDocuments() = default;

TIBDatabase* TDocuments::referenceDb() const {
  // A database given to the constructor comes before the application's own; the result is null
  // when there is neither, which the callers test before use.
  return m_reference ? m_reference : (DataModule_Main ? DataModule_Main->IBDatabase_Reference : nullptr);
}

TIBDatabase* TDocuments::userDb() const {
  return m_user ? m_user : (DataModule_Main ? DataModule_Main->IBDatabase_User : nullptr);
}

void TDocuments::RefreshReferenceQueries() {
  m_tables.clear();
  // Set before the connection is checked: without a connection the tables stay empty and Generate
  // does not try again, until this method is called once more.
  m_loaded = true;
  TIBDatabase* db = referenceDb();
  if (!db || !db->Connected()) return;
  TIBTransaction t(db);
  makeReadOnly(t);
  // The columns looked up: texts (CHAR, VARCHAR, text blobs), small integers and integers without
  // a scale, floating-point numbers and Booleans. Binary blobs (pictures), dates and times, large
  // integers and scaled numbers are not.
  QHash<QString, QStringList> columns;
  {
    TIBSQL q(db);
    q.SetTransaction(&t);
    // System names are padded with blanks, hence the TRIM; without it the table and key names
    // would not match those in kSources.
    q.SetSQL(QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE F.RDB$FIELD_TYPE IN (14, 37, 40, 10, 11, 27, 23) "
        "OR (F.RDB$FIELD_TYPE IN (7, 8) AND COALESCE(F.RDB$FIELD_SCALE, 0) = 0) "
        "OR (F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 1) "
        "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION"));
    for (q.ExecQuery(); !q.Eof(); q.Next()) columns[q.Fields(0).AsString()] << q.Fields(1).AsString();
    q.Close();
  }
  for (const TReferenceSource& s : kSources) {
    const QStringList names = columns.value(L(s.table));
    if (!names.contains(L(s.key))) continue;
    // The alias T is needed for the outdoor units, whose added subquery refers to T.OU_CODE.
    // Columns are named one by one so that only the kinds chosen above are read.
    QString sql = QStringLiteral("SELECT T.") + names.join(QStringLiteral(", T.")) + QStringLiteral(" FROM ") + L(s.table) + QStringLiteral(" T");
    if (QLatin1String(s.table) == QLatin1String("OUTDOOR_UNIT"))
      sql.replace(QStringLiteral(" FROM "), QStringLiteral(", (SELECT MAX(M.MP_MAX_HEIGHT_BETWEEN_CHBOX) FROM MAX_PIPE_HEIGHT_CHBOX M "
                                                           "WHERE M.OU_CODE = T.OU_CODE) AS OU_MAX_HEIGHT_BTW_CHBOX FROM "));
    TIBSQL q(db);
    q.SetTransaction(&t);
    q.SetSQL(sql);
    TReference ref;
    QList<QVariantList> rows;
    readStatement(q, ref.Columns, rows);
    const int key = int(ref.Columns.indexOf(L(s.key)));
    // Rows are filed under the key's plain text, the same form AddLookupColumns uses to look a
    // code up.
    for (const QVariantList& r : rows) ref.Rows.insert(plainText(r[key]), r);
    m_tables.insert(L(s.table), ref);
  }
  t.Commit();
}

void TDocuments::AddLookupColumns(TBlockRows& rows) const {
  // The statement's own columns win over lookups of the same name, and the first key column
  // of a table over a later one (IS_IR_CODE before IS_IR_CODE_PANEL).
  for (const auto& [keyColumn, table] : kLookups) {
    const int key = rows.IndexOf(L(keyColumn));
    const auto found = m_tables.constFind(L(table));
    // A block that does not select the key column gets no lookup columns from that table, and its
    // placeholders for them stay unfilled.
    if (key < 0 || found == m_tables.constEnd()) continue;
    const TReference& ref = *found;
    QList<int> targets;
    // -1 marks a column the rows already have, which must not be overwritten. The other columns
    // are added even if no row finds a match, so their placeholders are still replaced, by the
    // text for an empty value.
    for (const QString& c : ref.Columns) targets << (rows.Has(c) ? -1 : rows.AddColumn(c));
    for (QVariantList& r : rows.Rows) {
      const auto source = ref.Rows.constFind(plainText(r.value(key)));
      // An unknown or null code leaves the new columns null for this row. A later key column of
      // the same table does not fill them, since by then the columns exist.
      if (source == ref.Rows.constEnd()) continue;
      for (int i = 0; i < targets.size(); ++i)
        if (targets[i] >= 0) r[targets[i]] = source->value(i);
    }
  }
}

void TDocuments::report(const QString& code, const QString& text) const {
  CoreServices().ShowInformation(QStringLiteral(" Block : ") + code + QStringLiteral(". ") + text);
}

bool TDocuments::readRows(const QString& code, const QString& sql, TBlockRows& rows) {
  // Emptied first, so that a refused statement does not leave the rows of an earlier call to the
  // caller.
  rows = {};
  if (!IsSingleSelect(sql)) {
    report(code, TextOr("_Msg_Block_Not_Select", "Only a single SELECT statement may fill a block."));
    return false;
  }
  // A generator moves even in a read-only transaction: the block would change the user database.
  if (CallsGenerator(sql)) {
    report(code, TextOr("_Msg_Block_Calls_Generator",
                        "A block's statement may not call a generator or sequence (GEN_ID, NEXT VALUE FOR)."));
    return false;
  }
  TIBDatabase* db = userDb();
  try {
    // Thrown inside the try, so a missing connection is reported with the block's code like an
    // error of the statement itself.
    if (!db || !db->Connected()) throw EIBClientError(QStringLiteral("The user database is not connected."));
    TIBTransaction t(db);
    makeReadOnly(t);
    TIBSQL q(db);
    q.SetTransaction(&t);
    q.SetSQL(sql);
    // Parameters are bound by name, in whatever order the statement uses them. OU_CODE and IU_CODE
    // take the codes last set by generate, which lets an embedded block select the data of the row
    // around it.
    for (int i = 0; i < q.ParamCount(); ++i) {
      TIBXSQLVAR& p = q.Params(i);
      const QString name = p.Name().toUpper();
      if (name == QLatin1String("PR_ID")) p.SetValue(ProjectID);
      else if (name == QLatin1String("RE_ID")) p.SetValue(RevisionID);
      else if (name == QLatin1String("OU_CODE")) p.SetValue(OUCode);
      else if (name == QLatin1String("IU_CODE")) p.SetValue(IUCode);
    }
    readStatement(q, rows.Columns, rows.Rows);
    t.Commit();
  } catch (const std::exception& e) {
    report(code, QString::fromStdString(e.what()));
    rows = {};
    return false;
  }
  // Works on the tables already in memory, after the transaction has ended. It must come before
  // ApplyTreatment, whose columns may come from these lookups.
  AddLookupColumns(rows);
  return true;
}

void TDocuments::ApplyTreatment(const QString& code, TBlockRows& rows) {
  // Codes are compared exactly, case included, and the first list that holds the code decides; the
  // rows of other blocks pass unchanged.
  if (kScrollFamily.contains(code)) KeepFirstOfEachValue(rows, L("OU_SCROLL_TYPE"));
  else if (kRegulationFamily.contains(code)) KeepFirstOfEachValue(rows, L("OU_E_REGULATION_MODULE_TYPE"));
  else if (kPulseUpFamily.contains(code)) KeepAirPulseDirection(rows, 1, false);
  else if (kPulseUpLastFamily.contains(code)) KeepAirPulseDirection(rows, 1, true);
  else if (kPulseSideFamily.contains(code)) KeepAirPulseDirection(rows, 0, false);
  else if (kPulseSideLastFamily.contains(code)) KeepAirPulseDirection(rows, 0, true);
  else if (kRangeFamily.contains(code)) CompleteIndoorUnitRanges(rows);
  else if (kEfficiencyFamily.contains(code))
    AddVentilationEfficiency(rows, [](const QString& model) {
      CoreServices().ShowInformation(model + QStringLiteral(" missing data efficiency."));
    });
  else if (kPipeFamily.contains(code)) AddMainPipeSizes(rows);
}

void TDocuments::AddMainPipeSizes(TBlockRows& rows) {
  static const char* const added[] = {"DI_LIQUID_PIPE_SIZE_MM",           "DI_LP_GAZ_PIPE_SIZE_MM",
                                      "DI_HP_GAZ_PIPE_SIZE_MM",           "OU_MAX_LEN_FROM_OU_TO_ALL_IU_CALC",
                                      "OU_MAX_LEN_BTW_OU_AND_FAR_IU_CALC", "OU_MAX_LEN_BTW_OU_AND_FAR_MK_CALC",
                                      "OU_MAX_LEN_BTW_IU_CALC"};
  // Added up front so that the SetValue calls below, which ignore unknown columns, take effect.
  for (const char* c : added) rows.AddColumn(L(c));
  TIBDatabase* db = userDb();
  for (int i = 0; i < rows.Rows.size(); ++i) {
    struct TItem {
      int id, parent, type;
      QVariant liquid, lowGas, highGas;
    };
    QList<TItem> items;
    if (db && db->Connected()) {
      TIBTransaction t(db);
      makeReadOnly(t);
      TIBSQL q(db);
      q.SetTransaction(&t);
      q.SetSQL(QStringLiteral("SELECT DI_ID, DI_PARENT, DI_TYPE, DI_LIQUID_PIPE_SIZE, DI_LP_GAZ_PIPE_SIZE, "
                              "DI_HP_GAZ_PIPE_SIZE FROM DRAWING_ITEMS WHERE DR_ID = :DR_ID ORDER BY DI_ID"));
      q.ParamByName(QStringLiteral("DR_ID")).SetValue(rows.Value(i, L("DR_ID")).toInt());
      QStringList columns;
      QList<QVariantList> found;
      readStatement(q, columns, found);
      t.Commit();
      for (const QVariantList& r : found)
        items << TItem{r[0].toInt(), isNull(r[1]) ? -1 : r[1].toInt(), r[2].toInt(), r[3], r[4], r[5]};
    }
    // From the outdoor unit down its first children to the first branch or unit: the main pipe.
    const TItem* main = nullptr;
    auto first = std::find_if(items.cbegin(), items.cend(), [](const TItem& it) { return it.type == 5; });
    // The items visited are remembered so that parent links forming a circle end the walk instead
    // of repeating it forever.
    std::set<int> visited;
    for (const TItem* current = first == items.cend() ? nullptr : &*first; current;) {
      visited.insert(current->id);
      // The items are in DI_ID order, so the child found is the one with the lowest id.
      auto child = std::find_if(items.cbegin(), items.cend(), [current](const TItem& it) { return it.parent == current->id; });
      if (child == items.cend() || visited.count(child->id)) break;
      // Items of other types are passed through. If item 1 of type 5 has child 2 of type 1, and
      // that has child 3 of type 2, the sizes come from item 3.
      if (child->type == 2 || child->type == 3 || child->type == 4 || child->type == 6) {
        main = &*child;
        break;
      }
      current = &*child;
    }
    // Sizes are turned into numbers, whether stored as number or text; null stays null, so the
    // placeholder shows nothing rather than 0.
    const auto sized = [](const QVariant& v) { return isNull(v) ? QVariant() : QVariant(StrToFloatDotComma(plainText(v), true)); };
    if (main) {
      rows.SetValue(i, L("DI_LIQUID_PIPE_SIZE_MM"), sized(main->liquid));
      rows.SetValue(i, L("DI_LP_GAZ_PIPE_SIZE_MM"), sized(main->lowGas));
      rows.SetValue(i, L("DI_HP_GAZ_PIPE_SIZE_MM"), sized(main->highGas));
    } else {
      // Without a drawing, or with one whose walk ends before a branch or unit, the outdoor unit's
      // own connection sizes stand in.
      rows.SetValue(i, L("DI_LIQUID_PIPE_SIZE_MM"), sized(rows.Value(i, L("OU_LIQUID_PIPE_SIZE_MM"))));
      rows.SetValue(i, L("DI_LP_GAZ_PIPE_SIZE_MM"), sized(rows.Value(i, L("OU_GAZ_PIPE_SIZE_LP_MM"))));
      rows.SetValue(i, L("DI_HP_GAZ_PIPE_SIZE_MM"), sized(rows.Value(i, L("OU_GAZ_PIPE_SIZE_HP_MM"))));
    }
    const int count = rows.Value(i, L("NB_IU")).toInt();
    const std::pair<const char*, int> limits[] = {{"OU_MAX_LEN_FROM_OU_TO_ALL_IU_CALC", 2},
                                                  {"OU_MAX_LEN_BTW_OU_AND_FAR_IU_CALC", 1},
                                                  {"OU_MAX_LEN_BTW_OU_AND_FAR_MK_CALC", 0},
                                                  {"OU_MAX_LEN_BTW_IU_CALC", 3}};
    // Each column takes the limit of its kind for the number of indoor units in NB_IU, or 0
    // without that column. A limit with no source column or no stored value stays null, and
    // valueText then shows "does not exist" in bold.
    for (const auto& [column, kind] : limits) {
      const char* source = OutdoorUnitLimitColumn(kind, count);
      const QString stored = source ? plainText(rows.Value(i, L(source))) : QString();
      const QString limit = stored.isEmpty() ? QString() : OutdoorUnitLimitOfText(kind, stored, count, 0);
      rows.SetValue(i, L(column), limit.isEmpty() ? QVariant() : QVariant(StrToFloatDotComma(limit, true)));
    }
  }
}

QString TDocuments::valueText(const TBlockRows& rows, int row, int column, bool& bold) const {
  bold = false;
  const QString name = rows.Columns[column];
  const QString text = plainText(rows.Rows[row].value(column));
  if (!text.isEmpty()) {
    // The order of the tests matters: a diameter column is handled here, before the general number
    // formatting, which would show it without the unit chosen for display.
    if (name.contains(QLatin1String("_MM"))) {
      // Without a Manager, unit 1 is assumed; for units other than 0 and 1 the stored text is
      // shown as it is.
      const int unit = Manager ? Manager->DisplayUnit : 1;
      if ((unit == 0 || unit == 1) && DataModule_Reference)
        return DataModule_Reference->PipeDiameterShown(text, unit, unit == 0);
      return text;
    }
    // Every number of the description reads as numbers are shown, whether the catalogue keeps it
    // as a number or in a text; a code or a name keeps what it holds ("QJX-1.5 KVL3").
    if (name.contains(QLatin1String("IU_NOMINAL_"), Qt::CaseInsensitive) && DataModule_Reference) {
      const bool kelda = plainText(rows.Value(row, L("TECHNO_CAT"))).startsWith(u'I');
      return FloatToStr(DataModule_Reference->GetValueForTechnology(text, kelda ? L("KELDA_VRF") : QString()));
    }
    const QVariant& value = rows.Rows[row].value(column);
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) return FloatToStr(value.toDouble());
    // A name containing one of these words marks a column whose digits belong to a code or name,
    // so its text is only trimmed.
    static const QRegularExpression naming(QStringLiteral("REFERENCE|CODE|NAME|LABEL|ULDO|TECHNO"),
                                           QRegularExpression::CaseInsensitiveOption);
    return name.contains(naming) ? text.trimmed() : LocalizeNumberText(text.trimmed());
  }
  // Reached only when the value is empty. The wording goes in bold, and as it ends in no digit,
  // joinValue also takes away the unit the block wrote after it.
  if (name.contains(QLatin1String("OU_MAX_LEN"), Qt::CaseInsensitive) ||
      name.contains(QLatin1String("OU_MAX_HEIGHT"), Qt::CaseInsensitive)) {
    bold = true;
    return TextOr("_Field_Value_Not_Exist", "does not exist");
  }
  if (name.contains(QLatin1String("OU_OIL"), Qt::CaseInsensitive)) {
    bold = true;
    return TextOr("_Field_Value_Not_Needed", "(NOT NEEDED)");
  }
  return QString();
}

void TDocuments::renderRow(const QString& content, const TBlockRows* rows, int row, QTextDocument& out,
                           bool& joinNext, bool& hasContent, const bool& cancel, QStringList& chain) {
  QTextDocument text;
  text.setHtml(content);
  if (rows) {
    for (int column = 0; column < rows->Columns.size(); ++column) {
      const QString tag = QStringLiteral("<#") + rows->Columns[column] + u'>';
      // The search ignores case, so "<#ou_weight>" is filled from OU_WEIGHT.
      QTextCursor at = text.find(tag, 0);
      if (at.isNull()) continue;
      bool bold = false;
      const QString value = valueText(*rows, row, column, bold);
      while (!at.isNull()) {
        // The flag is the caller's own variable, held by reference, and may change while events
        // are processed. Returning here leaves the output without this row.
        if (cancel) return;
        // A tag that came in with a value is data: if a name in the database reads "<#OU_CODE>",
        // it is shown as such and not replaced.
        if (hasValueMark(text, at.selectionStart())) {
          at = text.find(tag, at.selectionEnd());
          continue;
        }
        // The value takes the look of the tag, so a placeholder written in italics gives italic
        // text.
        QTextCharFormat format = at.charFormat();
        if (bold) format.setFontWeight(QFont::Bold);
        format.setProperty(kValueProperty, true);
        const int start = at.selectionStart();
        at.insertText(value, format);
        // The search goes on after the value as joinValue left it, since removing blanks shifts
        // the positions behind them.
        at = text.find(tag, joinValue(text, start, at.position()));
      }
    }
  }
  // Embedded blocks, each generated with the values this row left in OUCode and IUCode.
  const QString open = QStringLiteral("<#CODBLOCK_");
  int from = 0;
  for (QTextCursor at = text.find(open, from); !at.isNull(); at = text.find(open, from)) {
    if (cancel) return;
    const int start = at.selectionStart();
    const QTextCursor close = text.find(QStringLiteral(">"), at.selectionEnd());
    const QString code = close.isNull() ? QString()
                                        : [&] {
                                            QTextCursor c(&text);
                                            c.setPosition(at.selectionEnd());
                                            c.setPosition(close.selectionStart(), QTextCursor::KeepAnchor);
                                            return c.selectedText();
                                          }();
    if (hasValueMark(text, start) || close.isNull() || !isBlockCode(code)) {
      from = at.selectionEnd();  // not a tag: left as written
      continue;
    }
    // Events are processed around each embedded block so that a cancel from the user can arrive
    // during a long run.
    QCoreApplication::processEvents();
    std::unique_ptr<QTextDocument> inner = generate(code, cancel, chain);
    QCoreApplication::processEvents();
    QTextCursor tag(&text);
    tag.setPosition(start);
    tag.setPosition(close.selectionEnd(), QTextCursor::KeepAnchor);
    tag.removeSelectedText();
    // The inserted text keeps the marks of its values, so the search, which resumes at its start,
    // still skips tags inside them. An empty block just removes its tag.
    if (inner && !inner->isEmpty()) tag.insertFragment(QTextDocumentFragment(inner.get()));
    if (cancel) return;
    // What the block put in joins the words after it as a value does (its last paragraph).
    const int end = tag.position();
    // Spaces taken away before an empty block move what follows back.
    from = std::min(start, joinValue(text, std::max(start, text.findBlock(end).position()), end));
  }
  // The row's text after what the block made so far.
  QTextCursor end(&out);
  end.movePosition(QTextCursor::End);
  // Each row starts a new paragraph, except after a row that ended in the list marker.
  if (hasContent && !joinNext) end.insertBlock();
  if (!text.isEmpty()) end.insertFragment(QTextDocumentFragment(&text));
  hasContent = true;
  joinNext = false;
  // A row ending in the list marker runs on into the next one.
  if (!rows) return;
  end.movePosition(QTextCursor::End);
  const int stop = end.position();
  // The marker is looked for in the last five characters only, so a "|0" earlier in the row is
  // ordinary text.
  const QTextCursor marker = out.find(QStringLiteral("|0"), std::max(0, stop - 5));
  if (marker.isNull()) return;
  QTextCursor cut(&out);
  cut.setPosition(marker.selectionStart());
  cut.setPosition(stop, QTextCursor::KeepAnchor);
  // Rows "A|0", "B|0" and "C|0" become "A/ B/ C": the marker turns into a separator, and on the
  // last row it just goes. The last row is judged after ApplyTreatment, so rows dropped there
  // leave no trailing separator.
  const bool last = row >= rows->Rows.size() - 1;
  if (last) {
    cut.removeSelectedText();
  } else {
    cut.insertText(QStringLiteral("/ "));
    joinNext = true;
  }
}

std::unique_ptr<QTextDocument> TDocuments::generate(const QString& code, const bool& cancel, QStringList& chain) {
  QCoreApplication::processEvents();
  if (cancel) return nullptr;
  auto out = std::make_unique<QTextDocument>();
  // The chain holds the blocks now being generated, outermost first, so it also catches a block
  // that embeds itself through others. The same block twice side by side is allowed.
  if (chain.contains(code)) {
    report(code, TextOr("_Msg_Block_Embeds_Itself", "The block embeds itself; it is left out."));
    return out;
  }
  if (chain.size() >= MaxDepth) {
    report(code, TextOr("_Msg_Block_Too_Deep", "Blocks are nested too deeply; the block is left out."));
    return out;
  }
  // Each level may embed several blocks: the depth alone lets their number grow without bound.
  if (++m_expansions > MaxExpansions) {
    // The count covers the whole run, so once it is passed each further block would give the same
    // message; it is shown once.
    if (!m_expansionsReported)
      report(code, TextOr("_Msg_Block_Too_Many", "The blocks embed more than %1 blocks in all; the rest is left out.")
                       .replace(QStringLiteral("%1"), QString::number(MaxExpansions)));
    m_expansionsReported = true;
    return out;
  }
  chain << code;
  // Takes the code off the chain on every way out, errors included; otherwise a later block with
  // the same code would be taken for one embedding itself.
  const auto popChain = qScopeGuard([&chain] { chain.removeLast(); });

  // A block embedded many times (once a row of the block around it) is read once a generation.
  const QString key = code + u'\n' + LanguageCode;
  auto known = m_blockContents.constFind(key);
  // A copy, not a reference: embedded blocks add to m_blockContents while the loop below is still
  // going through these contents.
  QList<std::pair<QString, QString>> contents = known != m_blockContents.constEnd() ? *known : QList<std::pair<QString, QString>>();
  TIBDatabase* db = referenceDb();
  if (known == m_blockContents.constEnd() && db && db->Connected()) {
    try {
      TIBTransaction t(db);
      makeReadOnly(t);
      TIBSQL q(db);
      q.SetTransaction(&t);
      q.SetSQL(QStringLiteral("SELECT B.BL_SQL, C.BC_CONTENT FROM BLOCK B JOIN BLOCK_CONTENT C ON C.BL_CODE = B.BL_CODE "
                              "WHERE B.BL_CODE = :BL_CODE AND C.TL_LANGUAGE_CODE = :LANGUAGE"));
      q.ParamByName(QStringLiteral("BL_CODE")).SetValue(code);
      q.ParamByName(QStringLiteral("LANGUAGE")).SetValue(LanguageCode);
      for (q.ExecQuery(); !q.Eof(); q.Next())
        contents << std::pair{q.Fields(0).AsString(), QString::fromUtf8(q.Fields(1).AsBytes())};
      q.Close();
      t.Commit();
      // Stored only after a complete read, so a failed one is tried again at the next use. A block
      // without content in the language is stored as an empty list and not queried again.
      m_blockContents.insert(key, contents);
    } catch (const std::exception& e) {
      report(code, QString::fromStdString(e.what()));
      return out;
    }
  }
  bool joinNext = false, hasContent = false;
  for (const auto& [sql, content] : contents) {
    if (cancel) break;
    // Only a block without a statement renders once without data; a statement of blanks is run
    // (and refused) like any other.
    if (sql.isEmpty()) {
      renderRow(content, nullptr, -1, *out, joinNext, hasContent, cancel, chain);
      continue;
    }
    TBlockRows rows;
    // A statement refused or failing has been reported already; the block's other contents are
    // still rendered.
    if (!readRows(code, sql, rows)) continue;
    ApplyTreatment(code, rows);
    for (int r = 0; r < rows.Rows.size(); ++r) {
      if (cancel) break;
      // Set before the row is rendered, because the embedded blocks bind these codes in their own
      // statements. A row without these columns sets them to empty.
      OUCode = plainText(rows.Value(r, L("GR_OU_CODE")));
      IUCode = plainText(rows.Value(r, L("IS_IU_CODE")));
      renderRow(content, &rows, r, *out, joinNext, hasContent, cancel, chain);
    }
  }
  // Done on the finished block, when embedded tables and paragraphs are in place. After a cancel,
  // the document returned holds what was rendered up to then.
  joinLonePunctuation(*out);
  return out;
}

std::unique_ptr<QTextDocument> TDocuments::Generate(const QString& code, const bool& cancel) {
  // The catalogue tables are read on first use and kept from run to run, unlike the blocks; a
  // changed catalogue shows after RefreshReferenceQueries.
  if (!m_loaded) RefreshReferenceQueries();
  m_expansions = 0;
  m_expansionsReported = false;
  m_blockContents.clear();  // the blocks as they are now
  QStringList chain;
  return generate(code, cancel, chain);
}

void TDocuments::GenerateTextBlock(const QString& code, QByteArray& result, int& length, const bool& cancel) {
  std::unique_ptr<QTextDocument> doc = Generate(code, cancel);
  // A run cancelled before it began leaves result and length as the caller had them.
  if (!doc) return;
  result = doc->isEmpty() ? QByteArray() : doc->toHtml().toUtf8();
  // characterCount includes the final paragraph separator, so "abc" counts 4 and gives 3. This is
  // the length of the text, not of the HTML.
  length = doc->isEmpty() ? 0 : doc->characterCount() - 1;
}

QString DocumentLanguageCode() {
  const QString language = Manager ? Manager->LanguageCode : QString();
  return language.isEmpty() ? QStringLiteral("EN") : language;
}

QStringList RevisionProductLines(int revisionId) {
  TQ_User q;
  // Only calculated groupings count. The lines come in no set order; DescriptionBlocksOf sorts by
  // the catalogue's order itself.
  q.SQL().SetText(QStringLiteral(
      "SELECT DISTINCT IUS.IS_TECHNOLOGY_CATEGORY FROM INDOOR_UNIT_SELECTION IUS "
      "JOIN GROUPS GR ON GR.GR_ID = IUS.GR_ID JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
      "JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID "
      "WHERE SE.RE_ID = :RE_ID AND GR.GR_CALCULATED = 1 AND IUS.IS_TECHNOLOGY_CATEGORY IS NOT NULL"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  QStringList lines;
  for (q.First(); !q.Eof(); q.Next()) lines << q.FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString();
  return lines;
}

QStringList RevisionOutdoorUnitCodes(int revisionId) {
  TQ_User q;
  q.SQL().SetText(QStringLiteral(
      "SELECT DISTINCT GR.GR_OU_CODE FROM GROUPS GR, INDOOR_UNIT_SELECTION IUS, ROOM RO, SELECTION SE "
      "WHERE IUS.GR_ID = GR.GR_ID AND GR.GR_CALCULATED = 1 AND IUS.RO_ID = RO.RO_ID AND SE.SE_ID = RO.SE_ID "
      "AND SE.RE_ID = :RE_ID"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  QStringList codes;
  for (q.First(); !q.Eof(); q.Next()) codes << q.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  return codes;
}

QList<TDescriptionBlock> DescriptionBlocksOf(const QStringList& productLines) {
  QList<TDescriptionBlock> blocks;
  // An empty list would make "IN ()", which is not valid SQL.
  if (productLines.isEmpty()) return blocks;
  QStringList params;
  // Two product lines give ":TC0, :TC1"; the codes are bound as parameters, so quotes in them need
  // no escaping.
  for (int i = 0; i < productLines.size(); ++i) params << QStringLiteral(":TC%1").arg(i);
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral("SELECT D.BL_CODE, T.TC_SHORT_NAME FROM DOCUMENT D JOIN TECHNOLOGY_CATEGORY T "
                                 "ON T.TC_CODE = D.TC_CODE WHERE D.TC_CODE IN (") +
                  params.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY T.TC_SORT_ORDER, T.TC_CODE"));
  for (int i = 0; i < productLines.size(); ++i) q.ParamByName(QStringLiteral("TC%1").arg(i)).SetValue(productLines[i]);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const QString code = q.FieldByName(QStringLiteral("BL_CODE"))->AsString();
    const QString name = q.FieldByName(QStringLiteral("TC_SHORT_NAME"))->AsString();
    // Product lines sharing a block give one entry, at the place of the first in the catalogue's
    // order: lines A and C on one block and B on another give "A / C", then "B".
    auto seen = std::find_if(blocks.begin(), blocks.end(), [&code](const TDescriptionBlock& b) { return b.Code == code; });
    if (seen != blocks.end())
      seen->Names += QStringLiteral(" / ") + name;
    else
      blocks << TDescriptionBlock{code, name};
  }
  return blocks;
}
