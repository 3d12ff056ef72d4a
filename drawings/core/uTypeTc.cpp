/*
 * Writes and reads the compact texts stored with drawing items. Two grammars live here: parts such
 * as "IP(1)OP(2~3)", which the two data classes build and parse through partContent and takeItem,
 * and "#KEYvalue;" entries, which the Tagged functions read and write. Parsing a part consumes its
 * items from the left, so the order of the reads must equal the order in which BuildText writes
 * them. Unreadable pipe numbers raise an error, while unreadable tagged numbers and label offsets
 * fall back to 0.
 */
#include "drawings/core/uTypeTc.h"

#include <QLocale>
#include <QStringList>

namespace {

// The content of "keyword(" ... up to the first ")" at or after the keyword; empty when
// either is missing.
QString partContent(const QString& text, const QString& keyword) {
  // In "IP(1)OP(2~3)" the keyword "OP" is found at 5, the content starts at 8 and the ")" stands
  // at 11, which gives "2~3".
  const int at = text.indexOf(keyword + u'(');
  if (at < 0) return QString();
  const int close = text.indexOf(u')', at);
  if (close < 0) return QString();
  const int start = at + keyword.size() + 1;
  // Empty brackets give the same empty text as a missing part, so callers cannot tell the two
  // apart.
  return close > start ? text.mid(start, close - start) : QString();
}

// First item before "~"; the rest after it. With keepBlankRest an empty or blank text gives an
// empty item and stays as it is.
QString takeItem(QString& content, bool keepBlankRest) {
  // The blank content is not consumed here. The OP loop in ParseText still ends on it, because the
  // empty item it gets is not an integer and raises.
  if (keepBlankRest && content.trimmed().isEmpty()) return QString();
  const int tilde = content.indexOf(u'~');
  if (tilde < 0) {
    const QString item = content;
    // Clearing the content after the last item is what ends a loop that runs until nothing is
    // left.
    content.clear();
    return item;
  }
  const QString item = content.left(tilde);
  content = content.mid(tilde + 1);
  return item;
}

// Integer text as the platform reads it: leading blanks allowed, nothing after the digits.
bool readInteger(const QString& text, int& value) {
  int i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool ok = false;
  const int v = text.mid(i).toInt(&ok);
  // A failed read leaves the caller's value as it was, so callers test the result before using it.
  if (ok) value = v;
  return ok;
}

int toIntegerOrRaise(const QString& text) {
  int value = 0;
  if (!readInteger(text, value))
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}

QString decimalText(double value) {
  // Shortest general form, 15 significant digits, "." whatever the locale.
  return QLocale::c().toString(value, 'g', 15);
}

}  // namespace

// ---- TDiDataCell ----

QString TDiDataCell::BuildText() const {
  QString text = QStringLiteral("IP(%1)").arg(InputPipe);
  QStringList outputs;
  for (int d = 0; d <= 4; ++d)
    if (OutputPipes.test(size_t(d))) outputs << QString::number(d);
  if (!outputs.isEmpty()) text += QStringLiteral("OP(") + outputs.join(u'~') + u')';
  text += QStringLiteral("LABELS(%1~%2~%3~%4)")
              .arg(LabelText)
              .arg(LabelX)
              .arg(LabelY)
              .arg(LabelVisible ? 1 : 0);
  return text;
}

void TDiDataCell::ParseText(const QString& source) {
  // The pipes are reset first, so a text without IP or OP leaves no pipes from an earlier parse.
  InputPipe = 0;
  OutputPipes.reset();
  const QString text = source.trimmed();

  const QString ip = partContent(text, QStringLiteral("IP"));
  // Only the low byte is kept: 257 is stored as 1.
  if (!ip.isEmpty()) InputPipe = quint8(toIntegerOrRaise(ip) & 0xFF);

  QString op = partContent(text, QStringLiteral("OP"));
  while (!op.isEmpty()) {
    const int direction = toIntegerOrRaise(takeItem(op, true)) & 0xFF;
    // The set has eight bits, and setting a higher one would throw, so larger directions are
    // dropped. BuildText writes only 0 to 4, so 5 to 7 are read but do not come back in the text.
    if (direction <= 7) OutputPipes.set(size_t(direction));
  }

  QString labels = partContent(text, QStringLiteral("LABELS"));
  // Each call takes the next item, so text, x, y and flag must be read in this order. Without a
  // LABELS part the text is empty, the offsets are 0 and the label is hidden, although a new
  // object starts with it visible.
  LabelText = takeItem(labels, true);
  int value = 0;
  LabelX = readInteger(takeItem(labels, true), value) ? value : 0;
  value = 0;
  LabelY = readInteger(takeItem(labels, true), value) ? value : 0;
  LabelVisible = takeItem(labels, true) == QLatin1String("1");
}

QString TDiDataCell::GetLabelPart(const QString& key) const {
  const int at = LabelText.indexOf(key);
  if (at < 0) return QString();
  const int start = at + key.size();
  // For "RCS:A /IR:B" and the key "RCS:" the value runs from 4 to the slash at 6, and trimming "A
  // " gives "A".
  const int slash = LabelText.indexOf(u'/', start);
  return (slash < 0 ? LabelText.mid(start) : LabelText.mid(start, slash - start)).trimmed();
}

QString TDiDataCell::ControlsLine(const QString& rcs, const QString& ir, const QString& timer, const QString& rs,
                                  const QString& dk) {
  return QStringLiteral("RCS:") + rcs + QStringLiteral(" /IR:") + ir + QStringLiteral(" /Timer:") + timer +
         QStringLiteral(" /RS:") + rs + QStringLiteral(" /DK:") + dk;
}

// ---- TDiData2 ----

QString TDiData2::BuildText() const { return QStringLiteral("RCSGRP(") + RcsGroup + u'~' + RcCode + u')'; }

void TDiData2::ParseText(const QString& source) {
  QString content = partContent(source.trimmed(), QStringLiteral("RCSGRP"));
  // Two empty fields are written as "RCSGRP(~)", whose content is not empty, so reading it back
  // clears both fields, whereas "RCSGRP()" keeps them.
  if (content.isEmpty()) return;
  RcsGroup = takeItem(content, false);
  RcCode = takeItem(content, false);
}

// ---- DI_DATAS3 ----

QString GetTaggedValue(const QString& text, const QString& key) {
  // The search is for a plain substring, so "#X" also matches the start of "#X_COMMENT". The place
  // entries therefore have to stand before the comment block.
  const int at = text.indexOf(key);
  if (at < 0) return QString();
  const int start = at + key.size();
  const int end = text.indexOf(u';', start);
  return end < 0 ? QString() : text.mid(start, end - start);
}

int TaggedInteger(const QString& text, const QString& key) {
  int value = 0;
  return readInteger(GetTaggedValue(text, key), value) ? value : 0;
}

double TaggedDecimal(const QString& text, const QString& key) {
  QString value = GetTaggedValue(text, key).trimmed();
  // Only the first comma is turned into a point, and only when the value has no point: "1,5" reads
  // as 1.5.
  if (!value.contains(u'.')) {
    const int comma = value.indexOf(u',');
    if (comma >= 0) value[comma] = u'.';
  }
  bool ok = false;
  const double v = QLocale::c().toDouble(value, &ok);
  return ok ? v : 0;
}

bool TaggedBoolean(const QString& text, const QString& key) {
  const QString value = GetTaggedValue(text, key).trimmed();
  int number = 0;
  // The number is tried first, so the -1 that CommentEntries writes for a shown comment reads as
  // true.
  if (readInteger(value, number)) return number != 0;
  return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString TaggedEntry(const QString& key, int value) { return key + QString::number(value) + u';'; }
QString TaggedEntry(const QString& key, double value) { return key + decimalText(value) + u';'; }
QString TaggedEntry(const QString& key, const QString& value) { return key + value + u';'; }

QString PlaceEntries(int index, double x, double y) {
  return TaggedEntry(QStringLiteral("#INDEX"), index) + TaggedEntry(QStringLiteral("#X"), x) +
         TaggedEntry(QStringLiteral("#Y"), y);
}

QString CommentEntries(double x, double y, bool shown, const QString& comment) {
  // The cut comes before the removal, so 300 characters holding two ";" keep 298. A ";" left
  // inside would end the value early when it is read.
  QString kept = comment.left(300);
  kept.remove(u';');
  return QStringLiteral(";") + TaggedEntry(QStringLiteral("#X_COMMENT"), x) +
         TaggedEntry(QStringLiteral("#Y_COMMENT"), y) + TaggedEntry(QStringLiteral("#SHOWCOMMENT"), shown ? -1 : 0) +
         TaggedEntry(QStringLiteral("#COMMENT"), kept);
}

QString RemoveTaggedEntry(const QString& text, const QString& key) {
  const qsizetype at = text.indexOf(key);
  if (at < 0) return text;
  const qsizetype end = text.indexOf(u';', at + key.size());
  QString rest = text;
  // An entry without a closing ";" is removed up to the end of the text. Taking "#CON_NB5;" out of
  // "#INDEX1;;#CON_NB5;" leaves "#INDEX1;;", and the check after this drops the second ";".
  rest.remove(at, end < 0 ? text.size() - at : end + 1 - at);
  // The separator written before an appended last entry goes with it.
  if (at > 0 && at == rest.size() && rest.endsWith(u';')) rest.chop(1);
  return rest;
}

QString AppendConnectionNumber(const QString& text, int number) {
  const QString entry = TaggedEntry(QStringLiteral("#CON_NB"), number);
  return text.isEmpty() ? entry : text + u';' + entry;
}
