/*
 * Supplies the dataset layer with text helpers, one ordering for values of mixed types, sorted
 * indexes and filter expressions. Indexes and filters both compare through CompareValues, so a
 * change there alters sorting, searching and filtering together. An index may queue new records
 * and merge them into its sorted rows later. A filter is parsed into a tree, bound to the fields
 * of a dataset and then evaluated through those fields; evaluated before binding, a field reads as
 * null.
 */
#include "platform/data/internal/DataImpl.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace dataimpl {

// Counts characters, not UTF-16 units: "a", an emoji and "b" take four units and count as three.
// The extra step of i passes over the second half of a pair; half a pair standing alone counts as
// one.
qsizetype TextLength(const QString& text) {
  qsizetype n = text.size();
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) --n, ++i;
  return n;
}

// Counts as TextLength does, so the cut never splits a surrogate pair. A limit beyond the text
// returns all of it, a limit of zero or less returns nothing.
QString TextLeft(const QString& text, qsizetype characters) {
  qsizetype i = 0;
  for (qsizetype kept = 0; i < text.size() && kept < characters; ++kept)
    i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
  return text.left(i);
}

QString Message(const char* key, const char* english, const QStringList& args) {
  // One pass over the translated text: a value that itself holds "%1" stays as it is.
  const QString pattern = DataText(key, english);
  QString out;
  out.reserve(pattern.size());
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    // Placeholders are a single digit from 1 to 9: "%12" is argument 1 followed by "2". One
    // without a matching argument is copied as plain text.
    if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit() &&
        pattern[i + 1] != QLatin1Char('0')) {
      const int n = pattern[i + 1].digitValue();
      if (n <= args.size()) {
        out += args[n - 1];
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

QString FieldMessage(const TField* field, const char* key, const char* english, const char* namedKey,
                     const char* namedEnglish, const QStringList& args) {
  // The label is put in front of the arguments, so in the named text it is %1 and what the plain
  // text calls %1 becomes %2.
  if (field && field->HasDisplayLabel()) return Message(namedKey, namedEnglish, QStringList{field->DisplayLabel()} + args);
  return Message(key, english, args);
}

bool IsNumeric(const QVariant& v, bool withBool) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return withBool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

namespace {

bool IsIntegral(const QVariant& v) {
  return IsNumeric(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool IsTemporal(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

// Brings dates, times and texts onto one scale. A date counts from midnight and a time is placed
// on 30 December 1899, so a bare time compares as earlier than a present-day date. An invalid
// result tells CompareValues to go on to its next rule.
QDateTime ToDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate:
      return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime:
      return v.toDateTime();
    case QMetaType::QString: {
      // A field without a dataset does the conversion, so the text is read by the same rules as a
      // date-time field applies.
      TField probe(nullptr, QString(), ftDateTime);
      try {
        return probe.Convert(v).toDateTime();
      } catch (const EDatabaseError&) {
        // Text that is no date reads as no date.
        return QDateTime();
      }
    }
    default:
      return QDateTime();
  }
}

// Uses only the less-than operator, so it serves numbers, dates and byte arrays alike.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN goes below every number and equals only NaN: index sorting needs a total order, and a
// NaN must not match every key.
int SignDouble(double a, double b) {
  const bool an = std::isnan(a), bn = std::isnan(b);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  return Sign(a, b);
}

}  // namespace

// Returns a negative number, zero or a positive number. The rules run from the strictest to the
// loosest: same stored type, null, numbers, number against text, dates, bytes and at last plain
// text. A pair that one rule can't convert falls through to the next.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
  // Two values of one of the stored types, as fields hold them: compared in place.
  const int sameType = a.typeId();
  if (sameType == b.typeId()) {
    switch (sameType) {
      case QMetaType::Int:
        return Sign(*static_cast<const int*>(a.constData()), *static_cast<const int*>(b.constData()));
      case QMetaType::LongLong:
        return Sign(*static_cast<const qlonglong*>(a.constData()), *static_cast<const qlonglong*>(b.constData()));
      case QMetaType::Double:
        return SignDouble(*static_cast<const double*>(a.constData()), *static_cast<const double*>(b.constData()));
      case QMetaType::QString:
        return QString::compare(*static_cast<const QString*>(a.constData()),
                                *static_cast<const QString*>(b.constData()),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
      default:
        break;
    }
  }
  const bool an = !a.isValid(), bn = !b.isValid();
  // Null sorts below every value and equals only null.
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  if (IsNumeric(a) && IsNumeric(b)) {
    // Whole numbers are compared as integers, because a double can't tell neighbours apart beyond
    // 2^53.
    if (IsIntegral(a) && IsIntegral(b)) return Sign(a.toLongLong(), b.toLongLong());
    return SignDouble(a.toDouble(), b.toDouble());
  }
  const int ta = a.typeId(), tb = b.typeId();
  if (ta == QMetaType::QString && tb == QMetaType::QString)  // the hot path of index searches
    return QString::compare(*static_cast<const QString*>(a.constData()), *static_cast<const QString*>(b.constData()),
                            caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
  // A text that reads as a number compares by value: 10 against "9" gives 1, where text order
  // would give -1. Other text falls through to the text comparison at the end.
  if (IsNumeric(a) != IsNumeric(b) && (ta == QMetaType::QString || tb == QMetaType::QString)) {
    double x = 0;
    const QVariant& text = ta == QMetaType::QString ? a : b;
    if (ParseNumber(text.toString(), &x)) {
      const double y = (ta == QMetaType::QString ? b : a).toDouble();
      // The text may be on either side; the operands are put back in the order of a and b, or the
      // sign would be reversed.
      return ta == QMetaType::QString ? SignDouble(x, y) : SignDouble(y, x);
    }
  }
  if (IsTemporal(a) || IsTemporal(b)) {
    const QDateTime x = ToDateTime(a), y = ToDateTime(b);
    // Both sides must be valid dates; otherwise the texts decide.
    if (x.isValid() && y.isValid()) return Sign(x, y);
  }
  if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray)
    return Sign(a.toByteArray(), b.toByteArray());
  return QString::compare(a.toString(), b.toString(),
                          caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// ---- Index ----

int Index::CompareRecords(const Record* a, const Record* b) const {
  const bool ci = options.testFlag(ixCaseInsensitive);
  const bool desc = options.testFlag(ixDescending);
  // Records are decoded as they enter the index (Insert, Build); callers outside it decode theirs.
  const std::vector<QVariant>& av = a->values;
  const std::vector<QVariant>& bv = b->values;
  for (int slot : keySlots) {
    int c = CompareValues(av[slot], bv[slot], ci);
    // The first differing key field decides, and a descending index turns only this result round,
    // not the tie-break below.
    if (c) return desc ? -c : c;
  }
  // The id settles equal keys, ascending even in a descending index. No two different records then
  // compare equal as long as ids differ, which lets Remove find the exact record by binary search.
  return Sign(a->id, b->id);
}

// Compares only as many leading key fields as there are values, so a search may give just the
// first part of a key. An empty list matches every record. The sign follows the index's direction,
// as LowerBound needs.
int Index::CompareKey(const Record* r, const QVariantList& values, KeyCompare how) const {
  const bool ci = how.caseInsensitive || options.testFlag(ixCaseInsensitive);
  const bool desc = options.testFlag(ixDescending);
  const int n = std::min<int>(int(values.size()), int(keySlots.size()));
  const std::vector<QVariant>& stored = r->Values();  // also asked of records outside the index
  for (int i = 0; i < n; ++i) {
    const QVariant& rv = stored[keySlots[i]];
    const QVariant& kv = values[i];
    int c;
    if (how.partial && rv.typeId() == QMetaType::QString && kv.typeId() == QMetaType::QString) {
      const QString& text = *static_cast<const QString*>(rv.constData());
      const QString& prefix = *static_cast<const QString*>(kv.constData());
      // The stored text is cut to the length of the search text: "Paris" against "Par" compares
      // "Par" with "Par" and matches. This applies to each text field of the key, not just the
      // last one.
      c = QStringView(text).left(prefix.size()).compare(prefix, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
      c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else
      c = CompareValues(rv, kv, ci);
    if (c) return desc ? -c : c;
  }
  return 0;
}

// Without calculated fields the record only joins the queue, so a run of inserts can share one
// merge. The index holds bare pointers and frees no record.
void Index::Insert(Record* r) {
  r->Values();  // decoded now: comparisons read the values directly
  if (usesCalcFields) {
    // A calculated key can change behind the index's back: place it now, as it is now.
    Settle();
    // The binary search needs complete, sorted rows, which is why the queue is settled first.
    m_rows.insert(std::upper_bound(m_rows.begin(), m_rows.end(), r, [this](auto a, auto b) { return Less(a, b); }), r);
    return;
  }
  m_pending.push_back(r);
}

// Const although it reorders the rows: the merge brings the stored order up to date without
// changing which records the index holds.
void Index::Settle() const {
  if (m_pending.empty()) return;
  MergePending(m_rows, m_pending, [this](const Record* a, const Record* b) { return Less(a, b); });
}

void Index::Remove(Record* r) {
  r->Values();  // compared below; one never decoded is in no index
  // The record may still be waiting in the queue, where the search below would not see it.
  Settle();
  // Finds the record only while its key is the one it was filed under; otherwise the linear search
  // below takes over.
  auto it = std::lower_bound(m_rows.begin(), m_rows.end(), r, [this](auto a, auto b) { return Less(a, b); });
  if (it != m_rows.end() && *it == r) {
    m_rows.erase(it);
    return;
  }
  // The key changed behind the index's back (a calculated key); find it the slow way.
  auto pos = std::find(m_rows.begin(), m_rows.end(), r);
  // A record that is in no row is passed over silently.
  if (pos != m_rows.end()) m_rows.erase(pos);
}

void Index::Clear() {
  m_rows.clear();
  m_pending.clear();
}

// Replaces the whole content, queue included, with a single sort. The record given as skip is left
// out; null leaves out none.
void Index::Build(const std::vector<TDataSet::TRecordPtr>& records, const Record* skip) {
  Clear();
  m_rows.reserve(records.size());
  for (const auto& r : records)
    if (r.get() != skip) {
      r->Values();  // decoded now: comparisons read the values directly
      m_rows.push_back(r.get());
    }
  std::sort(m_rows.begin(), m_rows.end(), [this](const Record* a, const Record* b) { return Less(a, b); });
}

// Gives the position of the first row not before the key: with 10, 20, 20, 30, the key 20 gives 1
// and 25 gives 3. The result equals the row count when every row comes before the key, so the
// caller must check both the position and the match.
std::size_t Index::LowerBound(const QVariantList& values, KeyCompare how) const {
  const std::vector<Record*>& rows = Rows();
  auto lo = std::partition_point(rows.begin(), rows.end(),
                                 [&](const Record* r) { return CompareKey(r, values, how) < 0; });
  return std::size_t(lo - rows.begin());
}

// ---- Filter expressions ----

struct FilterExpr::Node {
  // Or, And and Compare use both children, Not and IsNull only the left one, Constant and Field
  // neither.
  enum Kind { Or, And, Not, Compare, IsNull, Constant, Field } kind;
  QString op;       // Compare: = <> < > <= >=
  bool negate = false;  // IsNull: IS NOT NULL
  // Set for the word NULL, whose value stays invalid; it lets Test tell a written NULL from a
  // field that happens to be empty.
  bool nullLiteral = false;
  // Marks quoted text, so that the rules for an empty text and a closing '*' apply to what the
  // filter says and not to what a field contains.
  bool stringLiteral = false;
  QVariant value;   // Constant
  QString name;     // Field
  // Found by Bind and not owned; null until then.
  TField* field = nullptr;
  std::unique_ptr<Node> left, right;
};

namespace {

// A plain word leaves value invalid, while a name in square brackets sets it. That difference is
// what keeps [NULL] a field name.
struct Token {
  enum Type { End, Ident, Number, String, Op, LParen, RParen } type = End;
  QString text;
  QVariant value;
  int pos = 0;
};

// Recursive descent with one token of look-ahead. Each level calls the tighter one: OR, AND, NOT,
// comparison, operand. "A OR B AND NOT C = 1" is therefore read as A OR (B AND (NOT (C = 1))).
class Parser {
 public:
  // The first token is read here, so a malformed start already throws from the constructor.
  explicit Parser(const QString& text) : m_text(text) { Advance(); }

  std::unique_ptr<FilterExpr::Node> ParseAll() {
    auto node = ParseOr();
    // A complete expression must use up the text; "A = 1 B" stops here at B.
    if (m_tok.type != Token::End) Fail(QStringLiteral("unexpected '%1'").arg(m_tok.text));
    return node;
  }

 private:
  using Node = FilterExpr::Node;

  [[noreturn]] void Fail(const QString& what) const {
    DatabaseError(QStringLiteral("Filter expression \"%1\" is incorrect: %2 at position %3")
                      .arg(m_text, what).arg(m_tok.pos + 1));
  }

  bool IsKeyword(const char* word) const {
    return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }

  void Advance() {
    int i = m_pos;
    while (i < m_text.size() && m_text[i].isSpace()) ++i;
    // The fresh token has type End, which is what remains when only spaces are left, and it
    // carries no value over from the token before.
    m_tok = Token();
    m_tok.pos = i;
    if (i >= m_text.size()) {
      m_pos = i;
      return;
    }
    const QChar c = m_text[i];
    if (c.isLetter() || c == QLatin1Char('_')) {
      int j = i;
      // The point belongs to the word, so a dotted name is one field name.
      while (j < m_text.size() && (m_text[j].isLetterOrNumber() || m_text[j] == QLatin1Char('_') ||
                                   m_text[j] == QLatin1Char('.')))
        ++j;
      m_tok.type = Token::Ident;
      m_tok.text = m_text.mid(i, j - i);
      m_pos = j;
      return;
    }
    if (c == QLatin1Char('[')) {
      const int j = int(m_text.indexOf(QLatin1Char(']'), i + 1));
      if (j < 0) {
        m_pos = i;
        Fail(QStringLiteral("missing ']'"));
      }
      m_tok.type = Token::Ident;
      m_tok.text = m_text.mid(i + 1, j - i - 1).trimmed();
      m_tok.value = true;  // quoted name: never a keyword
      m_pos = j + 1;
      return;
    }
    // A minus is part of the number only when a digit or a point follows; the grammar has no
    // subtraction that could claim it.
    const bool negative = c == QLatin1Char('-') && i + 1 < m_text.size() &&
                          (m_text[i + 1].isDigit() || m_text[i + 1] == QLatin1Char('.'));
    if (negative || c.isDigit() || (c == QLatin1Char('.') && i + 1 < m_text.size() && m_text[i + 1].isDigit())) {
      int j = negative ? i + 1 : i;
      bool dot = false;
      while (j < m_text.size() && (m_text[j].isDigit() || (!dot && m_text[j] == QLatin1Char('.')))) {
        if (m_text[j] == QLatin1Char('.')) dot = true;
        ++j;
      }
      m_tok.type = Token::Number;
      m_tok.text = m_text.mid(i, j - i);
      if (dot) m_tok.value = m_tok.text.toDouble();
      else {
        bool ok = false;
        const qlonglong v = m_tok.text.toLongLong(&ok);
        // Whole numbers stay integers for exact comparison; one too long for 64 bits becomes a
        // double.
        m_tok.value = ok ? QVariant(v) : QVariant(m_tok.text.toDouble());
      }
      m_pos = j;
      return;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      QString s;
      int j = i + 1;
      for (;;) {
        if (j >= m_text.size()) {
          m_pos = i;
          Fail(QStringLiteral("unterminated text"));
        }
        if (m_text[j] == c) {
          // A doubled quote stands for one quote inside the text: 'it''s' gives it's. The other
          // kind of quote needs no doubling.
          if (j + 1 < m_text.size() && m_text[j + 1] == c) {
            s += c;
            j += 2;
            continue;
          }
          break;
        }
        s += m_text[j++];
      }
      m_tok.type = Token::String;
      m_tok.text = m_text.mid(i, j - i + 1);
      m_tok.value = s;
      m_pos = j + 1;
      return;
    }
    if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
      m_tok.type = c == QLatin1Char('(') ? Token::LParen : Token::RParen;
      m_tok.text = c;
      m_pos = i + 1;
      return;
    }
    // The two-character operators come first, or "<=" would be read as "<" followed by "=".
    for (const char* op : {"<>", "!=", "<=", ">=", "=", "<", ">"}) {
      const QLatin1String o(op);
      if (m_text.mid(i, o.size()) == o) {
        m_tok.type = Token::Op;
        // Both spellings of "not equal" become one, so Test has to know only "<>".
        m_tok.text = o == QLatin1String("!=") ? QStringLiteral("<>") : QString(o);
        m_pos = i + int(o.size());
        return;
      }
    }
    m_pos = i;
    m_tok.text = c;
    Fail(QStringLiteral("unexpected '%1'").arg(c));
  }

  std::unique_ptr<Node> Binary(Node::Kind kind, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }

  std::unique_ptr<Node> ParseOr() {
    auto node = ParseAnd();
    while (IsKeyword("OR")) {
      Advance();
      node = Binary(Node::Or, std::move(node), ParseAnd());
    }
    return node;
  }

  std::unique_ptr<Node> ParseAnd() {
    auto node = ParseNot();
    while (IsKeyword("AND")) {
      Advance();
      node = Binary(Node::And, std::move(node), ParseNot());
    }
    return node;
  }

  std::unique_ptr<Node> ParseNot() {
    // A bracketed [NOT] carries a value and goes on as a field name.
    if (IsKeyword("NOT") && !m_tok.value.isValid()) {
      Advance();
      return Binary(Node::Not, ParseNot(), nullptr);
    }
    return ParseComparison();
  }

  std::unique_ptr<Node> ParseComparison() {
    auto left = ParseOperand();
    // Takes at most one operator: in "A = B = C" the second one is left over and ends in an error.
    if (m_tok.type == Token::Op) {
      const QString op = m_tok.text;
      Advance();
      auto n = Binary(Node::Compare, std::move(left), ParseOperand());
      n->op = op;
      return n;
    }
    if (IsKeyword("IS")) {
      Advance();
      bool negate = false;
      if (IsKeyword("NOT")) {
        negate = true;
        Advance();
      }
      if (!IsKeyword("NULL")) Fail(QStringLiteral("NULL expected"));
      Advance();
      auto n = Binary(Node::IsNull, std::move(left), nullptr);
      n->negate = negate;
      return n;
    }
    return left;
  }

  std::unique_ptr<Node> ParseOperand() {
    auto n = std::make_unique<Node>();
    switch (m_tok.type) {
      case Token::LParen: {
        Advance();
        // Brackets start again at the loosest level, so a whole condition can stand as an operand;
        // Value then yields its truth.
        auto inner = ParseOr();
        if (m_tok.type != Token::RParen) Fail(QStringLiteral("')' expected"));
        Advance();
        return inner;
      }
      case Token::Number:
        n->kind = Node::Constant;
        n->value = m_tok.value;
        Advance();
        return n;
      case Token::String:
        n->kind = Node::Constant;
        n->value = m_tok.value;
        n->stringLiteral = true;
        Advance();
        return n;
      case Token::Ident:
        if (!m_tok.value.isValid()) {
          if (IsKeyword("NULL")) {
            n->kind = Node::Constant;
            n->nullLiteral = true;
            Advance();
            return n;
          }
          if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
            n->kind = Node::Constant;
            n->value = IsKeyword("TRUE");
            Advance();
            return n;
          }
          if (IsKeyword("AND") || IsKeyword("OR") || IsKeyword("NOT") || IsKeyword("IS"))
            Fail(QStringLiteral("unexpected '%1'").arg(m_tok.text));
        }
        n->kind = Node::Field;
        n->name = m_tok.text;
        Advance();
        return n;
      default:
        break;
    }
    if (m_tok.type == Token::End) Fail(QStringLiteral("unexpected end"));
    Fail(QStringLiteral("unexpected '%1'").arg(m_tok.text));
  }

  QString m_text;
  int m_pos = 0;
  Token m_tok;
};

void BindNode(FilterExpr::Node* n, TDataSet* ds) {
  if (!n) return;
  if (n->kind == FilterExpr::Node::Field) n->field = ds->FieldByName(n->name);
  BindNode(n->left.get(), ds);
  BindNode(n->right.get(), ds);
}

bool ReadsCalculatedField(const FilterExpr::Node* n) {
  if (!n) return false;
  // Lookup fields count as calculated too, and so does a field not yet bound, which is the
  // cautious answer.
  if (n->kind == FilterExpr::Node::Field && (!n->field || n->field->FieldKind() != fkData)) return true;
  return ReadsCalculatedField(n->left.get()) || ReadsCalculatedField(n->right.get());
}

// Declared ahead because Test and Value call each other.
QVariant Value(const FilterExpr::Node* n, TFilterOptions options);

// Gives the truth of a field or constant standing alone as a condition. Null is false; a text is
// true when it isn't empty, so even the text "0" is true.
bool Truth(const QVariant& v) {
  if (!v.isValid()) return false;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) return !v.toString().isEmpty();
  return v.toDouble() != 0.0;
}

bool Test(const FilterExpr::Node* n, TFilterOptions options) {
  using Node = FilterExpr::Node;
  switch (n->kind) {
    case Node::Or:
      return Test(n->left.get(), options) || Test(n->right.get(), options);
    case Node::And:
      return Test(n->left.get(), options) && Test(n->right.get(), options);
    case Node::Not:
      // There is no third, unknown state: on an empty field "F = 5" is false, so "NOT F = 5" is
      // true, although "F <> 5" is false as well.
      return !Test(n->left.get(), options);
    case Node::IsNull:
      // For IS NULL negate is false, so a missing value (false == false) gives true; for IS NOT
      // NULL a present value does (true == true).
      return Value(n->left.get(), options).isValid() == n->negate;
    case Node::Compare: {
      const Node* l = n->left.get();
      const Node* r = n->right.get();
      // "F = NULL" and "F <> NULL" test for a missing value.
      if (l->nullLiteral || r->nullLiteral) {
        // The side that isn't the literal is tested; order operators against NULL are false for
        // every record.
        const bool isNull = !Value(l->nullLiteral ? r : l, options).isValid();
        if (n->op == QLatin1String("=")) return isNull;
        if (n->op == QLatin1String("<>")) return !isNull;
        return false;
      }
      const QVariant lv = Value(l, options), rv = Value(r, options);
      // Empty texts are stored as null, so "F = ''" asks for an empty field.
      const Node* emptyLit = (r->stringLiteral && rv.toString().isEmpty()) ? r
                             : (l->stringLiteral && lv.toString().isEmpty()) ? l : nullptr;
      if (emptyLit && (n->op == QLatin1String("=") || n->op == QLatin1String("<>"))) {
        const QVariant& other = emptyLit == r ? lv : rv;
        // Null and empty text both count as empty here, which is why this test comes before the
        // one that rejects missing values.
        const bool empty = !other.isValid() || other.toString().isEmpty();
        return n->op == QLatin1String("=") ? empty : !empty;
      }
      // From here on a missing value satisfies no operator, not even "<>".
      if (!lv.isValid() || !rv.isValid()) return false;
      const bool ci = options.testFlag(foCaseInsensitive);
      // A text ending with '*' compares the leading characters only.
      if (!options.testFlag(foNoPartialCompare) && (n->op == QLatin1String("=") || n->op == QLatin1String("<>"))) {
        // Only a quoted literal can carry the '*', the right side being asked first. 'AB*' matches
        // "ABC", and '*' alone matches every value that isn't null. The other side is compared as
        // text, so this works on numbers too.
        const Node* lit = r->stringLiteral ? r : (l->stringLiteral ? l : nullptr);
        if (lit && lit->value.toString().endsWith(QLatin1Char('*'))) {
          const QString prefix = lit->value.toString().chopped(1);
          const QString other = (lit == r ? lv : rv).toString();
          const bool match = other.startsWith(prefix, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
          return n->op == QLatin1String("=") ? match : !match;
        }
      }
      const int c = CompareValues(lv, rv, ci);
      if (n->op == QLatin1String("=")) return c == 0;
      if (n->op == QLatin1String("<>")) return c != 0;
      if (n->op == QLatin1String("<")) return c < 0;
      if (n->op == QLatin1String(">")) return c > 0;
      if (n->op == QLatin1String("<=")) return c <= 0;
      return c >= 0;
    }
    case Node::Constant:
    case Node::Field:
      return Truth(Value(n, options));
  }
  return false;
}

QVariant Value(const FilterExpr::Node* n, TFilterOptions options) {
  using Node = FilterExpr::Node;
  switch (n->kind) {
    case Node::Constant:
      return n->value;
    case Node::Field:
      // Reads through the field on every call, so one bound tree can be evaluated record after
      // record.
      return n->field ? n->field->Value() : QVariant();
    default:
      return Test(n, options);
  }
}

}  // namespace

std::unique_ptr<FilterExpr> FilterExpr::Parse(const QString& text) {
  auto expr = std::make_unique<FilterExpr>();
  // A syntax error leaves as EDatabaseError with the position counted from 1, and the unfinished
  // expression is freed on the way.
  expr->m_root = Parser(text).ParseAll();
  return expr;
}

// Defined here because Node is a complete type only in this file, and destroying the tree needs
// that.
FilterExpr::~FilterExpr() = default;

void FilterExpr::Bind(TDataSet* dataSet) {
  // Should binding throw part-way, the expression goes on counting as one that reads calculated
  // fields.
  m_readsCalculated = true;
  BindNode(m_root.get(), dataSet);
  m_readsCalculated = ReadsCalculatedField(m_root.get());
}

// Values come through the fields that Bind found, so Bind must have run for the dataset in
// question first.
bool FilterExpr::Evaluate(TDataSet* dataSet, TFilterOptions options) const {
  return Test(m_root.get(), options);
}

}  // namespace dataimpl
