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

// SQL literal of a value of its type: numbers with ".", texts and dates quoted with
// quotes doubled. Null values have no literal (empty result).
QString Literal(const QVariant& value);

// Firebird refuses IN lists longer than this.
constexpr int MaxInListValues = 1500;

struct TRewrite {
  enum Outcome { Run, Skip, Failed, NotRewritten } Result = NotRewritten;
  QStringList Statements;  // Run: statements to run in one transaction, in order
  int SubSelects = 0;      // IN sub-selects found in the WHERE clause
};

// Runs one sub-select (text without its parentheses) and returns the first column of
// its rows; false when it cannot run.
using SubSelectRunner = std::function<bool(const QString& subSelect, QVariantList* values)>;

// Rewrites a DELETE or UPDATE (other statements: NotRewritten, nothing is run).
// Skip: an empty IN sub-select that every row must satisfy means no row can match.
TRewrite Rewrite(const QString& sql, const SubSelectRunner& run, int maxInList = MaxInListValues);

}  // namespace sqlrewrite
