#pragma once
// Statements of the selection's cascades with their values as parameters, run in the user
// transaction: a failure raises, so that the cascade's transaction scope undoes all of it.
// Also the one routine that writes a value into an in-memory filter text.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TIBTransaction;

struct TSqlStatement {
  QString Text;
  QList<QPair<QString, QVariant>> Params;

  TSqlStatement() = default;
  explicit TSqlStatement(QString text) : Text(std::move(text)) {}
  // Adds a parameter (a null QVariant binds NULL); returns *this for chaining.
  TSqlStatement& Bind(const QString& name, const QVariant& value) {
    Params.append({name, value});
    return *this;
  }
  // Appends a condition with its own parameters.
  TSqlStatement& Append(const TSqlStatement& part) {
    Text += part.Text;
    Params += part.Params;
    return *this;
  }
};

// Runs the statement in the running user transaction (started when idle) and answers the rows
// affected; a failure raises EDatabaseError with the server's message.
int ExecUserStatement(const TSqlStatement& statement);
// The first column of the first row of a SELECT (an invalid QVariant without rows).
QVariant SelectUserValue(const TSqlStatement& statement);

// The condition that restricts lines (alias IUS) to one technology: " AND " and the line's
// category among the categories of the bit; bit 1 (the catalogue's own VRF range) the lines of
// no other technology; -1 nothing. Category codes are parameters named <prefix>0, <prefix>1...
TSqlStatement TechnologyCondition(int bit, const QString& prefix = QStringLiteral("TC"));

// A value written into a filter text of the memory tables: numbers as they are, texts between
// single quotes with every quote doubled, NULL as NULL.
QString FilterValue(const QVariant& value);

// The five statements that remove the drawings of a set of groupings, in order: their switch
// settings, their press-fitted piece lists, the items' parent links, the items, the drawings.
// groupCondition is a condition on DRAWING.GR_ID (e.g. "GR_ID = :GR_ID") with its parameters.
QList<TSqlStatement> DrawingCascade(const TSqlStatement& groupCondition);
// The first four only, for the drawings given by a condition on DRAWING_ITEMS.DR_ID's drawing.
QList<TSqlStatement> DrawingContentCascade(const TSqlStatement& drawingCondition);
