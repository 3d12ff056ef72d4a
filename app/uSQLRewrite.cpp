#include "app/uSQLRewrite.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <QLocale>

#include <cmath>
#include <map>

namespace sqlrewrite {

bool Token::IsWord(const char* word) const {
  return Kind == TokenKind::Word && Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

namespace {
bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
}  // namespace

QList<Token> Tokenize(const QString& sql) {
  QList<Token> out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  auto push = [&](TokenKind kind, qsizetype from, qsizetype to) { out.append({kind, sql.mid(from, to - from)}); };
  while (i < n) {
    const QChar c = sql.at(i);
    const qsizetype start = i;
    if (c.isSpace()) {
      while (i < n && sql.at(i).isSpace()) ++i;
      push(TokenKind::Space, start, i);
    } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
      while (i < n && sql.at(i) != u'\n') ++i;
      push(TokenKind::Comment, start, i);
    } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
      push(TokenKind::Comment, start, i);
    } else if (c == u'\'' || c == u'"') {
      // Quoted text or name; a doubled quote stands for itself.
      ++i;
      while (i < n) {
        if (sql.at(i) == c) {
          if (i + 1 < n && sql.at(i + 1) == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(c == u'\'' ? TokenKind::String : TokenKind::QuotedName, start, i);
    } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql.at(i + 1).isDigit())) {
      while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.')) ++i;
      if (i < n && (sql.at(i) == u'e' || sql.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (sql.at(j) == u'+' || sql.at(j) == u'-')) ++j;
        if (j < n && sql.at(j).isDigit()) {
          i = j;
          while (i < n && sql.at(i).isDigit()) ++i;
        }
      }
      push(TokenKind::Number, start, i);
    } else if (isNameStart(c)) {
      while (i < n && isNameChar(sql.at(i))) ++i;
      push(TokenKind::Word, start, i);
    } else if (c == u':' && i + 1 < n && isNameStart(sql.at(i + 1))) {
      ++i;
      while (i < n && isNameChar(sql.at(i))) ++i;
      push(TokenKind::Parameter, start, i);
    } else if (c == u'(') {
      push(TokenKind::LParen, i, i + 1), ++i;
    } else if (c == u')') {
      push(TokenKind::RParen, i, i + 1), ++i;
    } else {
      push(TokenKind::Symbol, i, i + 1), ++i;
    }
  }
  return out;
}

QString Join(const QList<Token>& tokens, qsizetype from, qsizetype to) {
  if (to < 0 || to > tokens.size()) to = tokens.size();
  QString s;
  for (qsizetype i = from; i < to; ++i) s += tokens[i].Text;
  return s;
}

namespace {

bool significant(const Token& t) { return t.Kind != TokenKind::Space && t.Kind != TokenKind::Comment; }

qsizetype nextSignificant(const QList<Token>& t, qsizetype i) {
  for (++i; i < t.size(); ++i)
    if (significant(t[i])) return i;
  return -1;
}

qsizetype prevSignificant(const QList<Token>& t, qsizetype i) {
  for (--i; i >= 0; --i)
    if (significant(t[i])) return i;
  return -1;
}

// NOT that modifies the operator after it ("x NOT IN", "IS NOT NULL") rather than
// negating a condition.
bool isOperatorNot(const QList<Token>& t, qsizetype i) {
  const qsizetype next = nextSignificant(t, i);
  if (next < 0) return false;
  for (const char* w : {"IN", "NULL", "LIKE", "BETWEEN", "CONTAINING", "STARTING", "SIMILAR", "DISTINCT"})
    if (t[next].IsWord(w)) return true;
  return false;
}

qsizetype matchingParen(const QList<Token>& t, qsizetype open) {
  int depth = 0;
  for (qsizetype i = open; i < t.size(); ++i) {
    if (t[i].Kind == TokenKind::LParen) ++depth;
    if (t[i].Kind == TokenKind::RParen && --depth == 0) return i;
  }
  return -1;
}

struct SubSelect {
  qsizetype PredicateStart = 0;  // first token of "operand [NOT] IN (...)"
  qsizetype In = 0;              // the IN word
  qsizetype Open = 0, Close = 0;  // parentheses around the sub-select
  bool Negated = false;
  bool TopConjunct = false;  // every row that matches must satisfy this predicate
  QStringList Literals;
};

}  // namespace

StatementKind KindOf(const QList<Token>& tokens) {
  for (const Token& t : tokens) {
    if (!significant(t)) continue;
    if (t.IsWord("SELECT")) return StatementKind::Select;
    if (t.IsWord("DELETE")) return StatementKind::Delete;
    if (t.IsWord("UPDATE")) return StatementKind::Update;
    return StatementKind::Other;
  }
  return StatementKind::Other;
}

namespace {
QString quoted(QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; }

// A double as an expression that the server evaluates to the same bits: its odd integer
// mantissa (below 2^53, which the server reads exactly) times a power of two. A decimal text
// is not enough: the server's own conversion of 17 digits can miss the last bit.
QString doubleLiteral(double v) {
  if (!std::isfinite(v)) return QString();
  if (v == 0) return QStringLiteral("0e0");
  int exponent = 0;
  const double fraction = std::frexp(v, &exponent);
  qint64 mantissa = qint64(std::ldexp(fraction, 53));
  exponent -= 53;
  while ((mantissa & 1) == 0) {
    mantissa /= 2;
    ++exponent;
  }
  const QString m = QString::number(mantissa) + QStringLiteral("e0");
  if (exponent == 0) return m;
  return u'(' + m + QStringLiteral(" * POWER(2e0, ") + QString::number(exponent) + QStringLiteral("))");
}
}  // namespace

QString Literal(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return NullLiteral;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
      return doubleLiteral(value.toDouble());
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
      return QStringLiteral("DATE ") + quoted(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime:
      return QStringLiteral("TIME ") + quoted(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime:
      return QStringLiteral("TIMESTAMP ") + quoted(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case QMetaType::QByteArray:
      return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex().toUpper()) + u'\'';
    default:
      return quoted(value.toString());
  }
}

QString ExactLiteral(LiteralKind kind, const QVariant& value, const QString& serverText) {
  if (value.isNull() || !value.isValid()) return NullLiteral;
  switch (kind) {
    case LiteralKind::Integer:
    case LiteralKind::Scaled:
    case LiteralKind::Boolean:
      // The server's digits: a NUMERIC keeps its scale, so the comparison stays exact.
      return serverText.isEmpty() ? Literal(value) : serverText;
    case LiteralKind::Double:
      return doubleLiteral(value.toDouble());
    case LiteralKind::Date:
      return serverText.isEmpty() ? Literal(value) : QStringLiteral("DATE ") + quoted(serverText);
    case LiteralKind::Time:
      return serverText.isEmpty() ? Literal(value) : QStringLiteral("TIME ") + quoted(serverText);
    case LiteralKind::Timestamp:
      return serverText.isEmpty() ? Literal(value) : QStringLiteral("TIMESTAMP ") + quoted(serverText);
    case LiteralKind::Binary:
      return Literal(QVariant(value.toByteArray()));
    case LiteralKind::Text:
      return quoted(value.toString());
  }
  return QString();
}

namespace {

struct TParsed {
  QList<Token> t;
  StatementKind kind = StatementKind::Other;
  qsizetype where = -1, whereEnd = 0;
  bool setTargetInWhere = false;
  QList<SubSelect> subs;
};

TParsed parse(const QString& sql) {
  TParsed p;
  p.t = Tokenize(sql);
  const QList<Token>& t = p.t;
  p.kind = KindOf(t);
  p.whereEnd = t.size();
  if (p.kind != StatementKind::Delete && p.kind != StatementKind::Update) return p;

  // The WHERE clause at the statement's own level, and for an UPDATE its SET targets.
  qsizetype& where = p.where;
  qsizetype& whereEnd = p.whereEnd;
  QSet<QString> setTargets;
  {
    int depth = 0;
    bool inSet = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (t[i].Kind == TokenKind::LParen) ++depth;
      if (t[i].Kind == TokenKind::RParen) --depth;
      if (depth != 0 || t[i].Kind != TokenKind::Word) continue;
      if (where < 0) {
        if (t[i].IsWord("SET")) inSet = true;
        if (t[i].IsWord("WHERE")) {
          where = i;
          inSet = false;
        } else if (inSet) {
          const qsizetype next = nextSignificant(t, i);
          if (next >= 0 && t[next].Kind == TokenKind::Symbol && t[next].Text == u"=") setTargets.insert(t[i].Text.toUpper());
        }
      } else if (t[i].IsWord("PLAN") || t[i].IsWord("ORDER") || t[i].IsWord("ROWS") || t[i].IsWord("RETURNING")) {
        whereEnd = i;
        break;
      }
    }
  }
  if (where < 0) return p;

  // Whether the clause is a plain conjunction at its top level (no OR, no negation).
  bool conjunction = true;
  {
    int depth = 0;
    for (qsizetype i = where + 1; i < whereEnd; ++i) {
      if (t[i].Kind == TokenKind::LParen) ++depth;
      if (t[i].Kind == TokenKind::RParen) --depth;
      if (t[i].Kind == TokenKind::Word && setTargets.contains(t[i].Text.toUpper())) p.setTargetInWhere = true;
      if (depth == 0 && (t[i].IsWord("OR") || (t[i].IsWord("NOT") && !isOperatorNot(t, i)))) conjunction = false;
    }
  }

  int depth = 0;
  for (qsizetype i = where + 1; i < whereEnd; ++i) {
    if (t[i].Kind == TokenKind::RParen) --depth;
    if (t[i].Kind != TokenKind::LParen) continue;
    const qsizetype first = nextSignificant(t, i);
    const qsizetype in = prevSignificant(t, i);
    if (first < 0 || !t[first].IsWord("SELECT") || in < 0 || !t[in].IsWord("IN")) {
      ++depth;
      continue;
    }
    SubSelect s;
    s.Open = i;
    s.Close = matchingParen(t, i);
    if (s.Close < 0 || s.Close >= whereEnd) break;  // unbalanced: left to the server
    s.In = in;
    qsizetype operandEnd = in;
    const qsizetype beforeIn = prevSignificant(t, in);
    if (beforeIn >= 0 && t[beforeIn].IsWord("NOT")) {
      s.Negated = true;
      operandEnd = beforeIn;
    }
    // The operand reaches back to the nearest AND, OR, negation, WHERE or open parenthesis.
    int back = 0;
    qsizetype start = operandEnd;
    for (qsizetype j = operandEnd - 1; j > where; --j) {
      if (t[j].Kind == TokenKind::RParen) ++back;
      if (t[j].Kind == TokenKind::LParen && --back < 0) break;
      if (back == 0 && (t[j].IsWord("AND") || t[j].IsWord("OR") || (t[j].IsWord("NOT") && !isOperatorNot(t, j))))
        break;
      if (significant(t[j])) start = j;
    }
    s.PredicateStart = start;
    s.TopConjunct = conjunction && depth == 0 && !s.Negated;
    p.subs.append(s);
    i = s.Close;  // nested sub-selects belong to this one
  }
  return p;
}

// The statement with some token ranges replaced: first token -> (token after the range, text).
QString build(const QList<Token>& t, const std::map<qsizetype, std::pair<qsizetype, QString>>& r) {
  QString out;
  for (qsizetype i = 0; i < t.size();) {
    auto it = r.find(i);
    if (it != r.end()) {
      out += it->second.second;
      i = it->second.first;
    } else {
      out += t[i++].Text;
    }
  }
  return out;
}

// A name as the database stores it: unquoted names in upper case.
QString storedName(const Token& t) {
  if (t.Kind == TokenKind::QuotedName) return t.Text.mid(1, t.Text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return t.Text.toUpper();
}

// The table and column of "SELECT [DISTINCT] [alias.]column FROM table [alias] [WHERE ...]".
void simpleKey(const QString& subSelect, QString* table, QString* column) {
  QList<Token> t;
  for (const Token& k : Tokenize(subSelect))
    if (significant(k)) t.append(k);
  auto name = [&](qsizetype i) { return i < t.size() && (t[i].Kind == TokenKind::Word || t[i].Kind == TokenKind::QuotedName); };
  qsizetype i = 0;
  if (t.isEmpty() || !t[i++].IsWord("SELECT")) return;
  if (i < t.size() && (t[i].IsWord("DISTINCT") || t[i].IsWord("ALL"))) ++i;
  if (!name(i)) return;
  qsizetype col = i++;
  if (i + 1 < t.size() && t[i].Kind == TokenKind::Symbol && t[i].Text == u"." && name(i + 1)) {
    col = i + 1;
    i += 2;
  }
  if (i >= t.size() || !t[i++].IsWord("FROM") || !name(i)) return;
  const qsizetype tab = i++;
  if (name(i) && !t[i].IsWord("WHERE") && !t[i].IsWord("ORDER") && !t[i].IsWord("PLAN") && !t[i].IsWord("ROWS") &&
      !t[i].IsWord("GROUP") && !t[i].IsWord("UNION") && !t[i].IsWord("JOIN") && !t[i].IsWord("INNER") &&
      !t[i].IsWord("LEFT") && !t[i].IsWord("RIGHT") && !t[i].IsWord("FULL") && !t[i].IsWord("NATURAL") &&
      !t[i].IsWord("CROSS"))
    ++i;  // alias
  if (i < t.size() && !t[i].IsWord("WHERE")) return;
  // Nothing at the top level after it that joins, groups or adds rows.
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].Kind == TokenKind::LParen) ++depth;
    if (t[i].Kind == TokenKind::RParen) --depth;
    if (depth == 0 && (t[i].IsWord("UNION") || t[i].IsWord("GROUP") || t[i].IsWord("JOIN"))) return;
  }
  *table = storedName(t[tab]);
  *column = storedName(t[col]);
}

}  // namespace

TAnalysis Analyze(const QString& sql) {
  const TParsed p = parse(sql);
  TAnalysis a;
  a.Kind = p.kind;
  // DELETE FROM <target> ..., UPDATE <target> ...
  for (qsizetype i = 0; i < p.t.size(); ++i) {
    if (!p.t[i].IsWord("FROM") && !p.t[i].IsWord("UPDATE")) continue;
    const qsizetype name = nextSignificant(p.t, i);
    if (name >= 0 && (p.t[name].Kind == TokenKind::Word || p.t[name].Kind == TokenKind::QuotedName)) a.Target = p.t[name].Text;
    break;
  }
  std::map<qsizetype, std::pair<qsizetype, QString>> replace;
  for (const SubSelect& s : p.subs) {
    TInSubSelect in;
    in.Text = Join(p.t, s.Open + 1, s.Close).trimmed();
    in.Negated = s.Negated;
    in.TopConjunct = s.TopConjunct;
    simpleKey(in.Text, &in.KeyTable, &in.KeyColumn);
    a.SubSelects.append(in);
    replace[s.Open] = {s.Close + 1, QStringLiteral("(:QV_KEY)")};
  }
  a.WithParameters = build(p.t, replace);
  return a;
}

TRewrite Rewrite(const QString& sql, const SubSelectRunner& run, int maxInList) {
  TRewrite result;
  TParsed p = parse(sql);
  const QList<Token>& t = p.t;
  const StatementKind kind = p.kind;
  if (kind != StatementKind::Delete && kind != StatementKind::Update) return result;
  QList<SubSelect>& subs = p.subs;
  result.SubSelects = int(subs.size());
  if (subs.isEmpty()) {
    result.Result = TRewrite::Run;
    result.Statements << sql;
    return result;
  }

  bool anyValue = false, emptyConjunct = false;
  for (SubSelect& s : subs) {
    QStringList literals;
    if (!run(Join(t, s.Open + 1, s.Close).trimmed(), &literals)) {
      result.Result = TRewrite::Failed;
      return result;
    }
    QSet<QString> seen;
    bool hadNull = false;
    for (const QString& lit : literals) {
      const bool isNull = lit == NullLiteral;
      hadNull = hadNull || isNull;
      if (isNull || seen.contains(lit)) continue;
      seen.insert(lit);
      s.Literals.append(lit);
    }
    // A null leaves the predicate unknown for every row outside the list; that only equals
    // "false" where no negation can turn it round, so elsewhere the sub-select stays.
    if (hadNull && !s.TopConjunct) s.Literals.clear();
    if (s.Literals.isEmpty()) {
      if (s.TopConjunct) emptyConjunct = true;
    } else {
      anyValue = true;
    }
  }
  if (!anyValue) {
    // No row can satisfy an empty IN that every row must pass; other empty sub-selects
    // (NOT IN, alternatives) are left for the server to evaluate.
    if (emptyConjunct) {
      result.Result = TRewrite::Skip;
      return result;
    }
    result.Result = TRewrite::Run;
    result.Statements << sql;
    return result;
  }

  auto chunks = [maxInList](const QStringList& lits) {
    QList<QStringList> out;
    for (qsizetype i = 0; i < lits.size(); i += maxInList) out.append(lits.mid(i, maxInList));
    return out;
  };

  std::map<qsizetype, std::pair<qsizetype, QString>> replace;
  int split = -1;
  for (int k = 0; k < subs.size(); ++k) {
    const SubSelect& s = subs[k];
    if (s.Literals.isEmpty()) continue;
    if (s.Literals.size() <= maxInList) {
      replace[s.Open] = {s.Close + 1, u'(' + s.Literals.join(u',') + u')'};
      continue;
    }
    // A long list on a predicate every row must pass runs as one statement per part of
    // the list; an UPDATE qualifies only when it changes no column its condition reads.
    if (split < 0 && s.TopConjunct && !(kind == StatementKind::Update && p.setTargetInWhere)) {
      split = k;
      continue;
    }
    // Otherwise one predicate per part, joined so that the meaning is unchanged.
    const QString operand = Join(t, s.PredicateStart, s.Negated ? prevSignificant(t, s.In) : s.In).trimmed();
    QStringList parts;
    for (const QStringList& c : chunks(s.Literals))
      parts << operand + (s.Negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + c.join(u',') + u')';
    replace[s.PredicateStart] = {s.Close + 1,
                                 u'(' + parts.join(s.Negated ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + u')'};
  }

  result.Result = TRewrite::Run;
  if (split < 0) {
    result.Statements << build(t, replace);
  } else {
    const SubSelect& s = subs[split];
    for (const QStringList& c : chunks(s.Literals)) {
      auto r = replace;
      r[s.Open] = {s.Close + 1, u'(' + c.join(u',') + u')'};
      result.Statements << build(t, r);
    }
  }
  return result;
}

}  // namespace sqlrewrite
