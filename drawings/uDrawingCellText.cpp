/*
 * Writes and reads a cell's tagged text: each part is looked up by its keyword, so parts may come
 * in another order and a missing one reads as empty.
 */
#include "drawings/uDrawingCellText.h"

#include <QStringList>

namespace {
// The content between "KEY(" and the first ")" after the keyword; empty when missing.
QString part(const QString& text, const char* keyword) {
  const QString key = QString::fromLatin1(keyword) + QLatin1Char('(');
  const int at = text.indexOf(key);
  if (at < 0) return {};
  const int close = text.indexOf(QLatin1Char(')'), at);
  if (close < 0) return {};
  return text.mid(at + key.size(), close - at - key.size());
}
}  // namespace

QString TCellText::BuildText() const {
  QString s = QStringLiteral("IP(%1)").arg(InputPipe);
  QStringList outs;
  for (int d = 0; d <= 4; ++d)
    if (OutputPipes & (1u << d)) outs << QString::number(d);
  // Bits 2 and 3 set give "OP(2~3)"; a cell without outputs gets no OP part at all.
  if (!outs.isEmpty()) s += QStringLiteral("OP(%1)").arg(outs.join(QLatin1Char('~')));
  s += QStringLiteral("LABELS(%1~%2~%3~%4)").arg(LabelText).arg(LabelX).arg(LabelY).arg(LabelVisible ? 1 : 0);
  return s;
}

bool TCellText::ParseText(const QString& raw) {
  const QString text = raw.trimmed();
  InputPipe = 0;
  OutputPipes = 0;
  bool ok = true;
  const QString ip = part(text, "IP");
  if (!ip.isEmpty()) {
    const int v = ip.toInt(&ok);
    if (!ok) return false;
    InputPipe = v & 0xFF;
  }
  const QString op = part(text, "OP");
  if (!op.isEmpty())
    for (const QString& item : op.split(QLatin1Char('~'))) {
      const int v = item.toInt(&ok);
      if (!ok) return false;
      // Directions above 7 are dropped, as they have no bit in the eight-bit set.
      if ((v & 0xFF) <= 7) OutputPipes |= static_cast<quint8>(1u << (v & 0xFF));
    }
  // With no LABELS part the split yields one empty string, so the label ends up empty, at 0, 0 and
  // hidden.
  const QStringList labels = part(text, "LABELS").split(QLatin1Char('~'));
  LabelText = labels.value(0);
  LabelX = labels.value(1).toInt();
  LabelY = labels.value(2).toInt();
  LabelVisible = labels.value(3) == QLatin1String("1");
  return true;
}

QString EmptyData2Text() { return QStringLiteral("RCSGRP(~)"); }
