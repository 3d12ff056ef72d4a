#pragma once
// A small SQL tokenizer and the rewriting of the IN sub-selects of a DELETE or UPDATE:
// each sub-select runs on its own and its values take its place as literals, so the
// server never evaluates an IN sub-query row by row.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace sqlrewrite {

enum class TokenKind { Space, Comment, Word, QuotedName, String, Number, Parameter, Symbol, LParen, RParen };

struct Token {
  TokenKind Kind;
  QString Text;
  bool IsWord(const char* word) const;  // keyword test, ignoring case
};

QList<Token> Tokenize(const QString& sql);
QString Join(const QList<Token>& tokens, qsizetype from = 0, qsizetype to = -1);

enum class StatementKind { Select, Delete, Update, Other };
StatementKind KindOf(const QList<Token>& tokens);

// SQL literal of a value of its type: NULL for a null value, numbers with ".", texts and dates
// quoted with quotes doubled. Doubles keep every bit (the shortest text that reads back as the
// same double, with an exponent so that the server reads a double), dates and times are typed
// literals. The memory tables' filters use the same literals (but for doubles).
QString Literal(const QVariant& value);
inline const QString NullLiteral = QStringLiteral("NULL");

// The kind of a sub-select's column, as far as its literals differ.
enum class LiteralKind { Integer, Scaled, Double, Boolean, Date, Time, Timestamp, Text, Binary };
// Literal of a column value given its kind and the server's own text of it (value || ''),
// which alone is exact for scaled numbers (the column's digits) and times (every decimal of a
// second). Empty for null.
QString ExactLiteral(LiteralKind kind, const QVariant& value, const QString& serverText);

// Firebird refuses IN lists longer than this.
constexpr int MaxInListValues = 1500;

struct TRewrite {
  enum Outcome { Run, Skip, Failed, NotRewritten } Result = NotRewritten;
  QStringList Statements;  // Run: statements to run in one transaction, in order
  int SubSelects = 0;      // IN sub-selects found in the WHERE clause
};

// Runs one sub-select (text without its parentheses) and returns the literal of the first
// column of each row, in row order, an empty text for a null; false when it cannot run.
using SubSelectRunner = std::function<bool(const QString& subSelect, QStringList* literals)>;

// The IN sub-selects of the WHERE clause of a DELETE or UPDATE.
struct TInSubSelect {
  QString Text;             // without its parentheses
  // For "SELECT [DISTINCT] column FROM table ..." (one table, one column): their names as the
  // database stores them; empty otherwise.
  QString KeyTable, KeyColumn;
  bool Negated = false;     // NOT IN
  bool TopConjunct = false;  // every row that matches must satisfy it
};
struct TAnalysis {
  StatementKind Kind = StatementKind::Other;
  QString Target;  // the table deleted from or updated, as written
  QList<TInSubSelect> SubSelects;
  // The statement with every IN sub-select replaced by a parameter, "(:QV_KEY)": its plan tells
  // whether the literals would reach the rows through an index.
  QString WithParameters;
};
TAnalysis Analyze(const QString& sql);

// Rewrites a DELETE or UPDATE (other statements: NotRewritten, nothing is run).
// Skip: an empty IN sub-select that every row must satisfy means no row can match.
TRewrite Rewrite(const QString& sql, const SubSelectRunner& run, int maxInList = MaxInListValues);

}  // namespace sqlrewrite
