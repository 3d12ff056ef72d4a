/*
 * Converts between integer micrometres and millimetres or pixels, names the kinds of page number
 * and writes their texts, and turns report fonts and colours into Qt ones. Nothing here keeps
 * state apart from a constant table of font families, so the calls need no order.
 * ppPageKindFromName reads back what ppPageKindName writes, and TppFont::ToQFont, from which
 * ppText.cpp builds its measured fonts, looks its family up in that table.
 */
#include "platform/report/ppTypes.h"

#include <QHash>

// Rounds to the nearest micrometre: one screen pixel is 25400 / 96 = 264.58 and becomes 265, one
// printer pixel is 42.33 and becomes 42.
int ppToMicrons(double value, TppUnits units) {
  switch (units) {
    case TppUnits::utMillimeters: return int(qRound64(value * 1000.0));
    case TppUnits::utScreenPixels: return int(qRound64(value * ppMicronsPerInch / ppScreenDpi));
    case TppUnits::utPrinterPixels: return int(qRound64(value * ppMicronsPerInch / ppPrinterDpi));
  }
  return 0;
}

// Does not round, so a pixel count that went through ppToMicrons comes back slightly off: 265
// gives about 1.0016 screen pixels.
double ppFromMicrons(int microns, TppUnits units) {
  switch (units) {
    case TppUnits::utMillimeters: return microns / 1000.0;
    case TppUnits::utScreenPixels: return double(microns) * ppScreenDpi / ppMicronsPerInch;
    case TppUnits::utPrinterPixels: return double(microns) * ppPrinterDpi / ppMicronsPerInch;
  }
  return 0;
}

QString ppPageKindName(TppPageNumberKind kind) {
  switch (kind) {
    case TppPageNumberKind::vtPageNo: return QStringLiteral("vtPageNo");
    case TppPageNumberKind::vtPageNoDesc: return QStringLiteral("vtPageNoDesc");
    case TppPageNumberKind::vtPageSet: return QStringLiteral("vtPageSet");
    case TppPageNumberKind::vtPageSetDesc: return QStringLiteral("vtPageSetDesc");
    case TppPageNumberKind::vtPageCount: return QStringLiteral("vtPageCount");
    case TppPageNumberKind::pkNone: break;
  }
  return {};
}

// Tries each named kind without regard to case; pkNone has an empty name and is only the fallback.
TppPageNumberKind ppPageKindFromName(const QString& name) {
  for (auto k : {TppPageNumberKind::vtPageNo, TppPageNumberKind::vtPageNoDesc, TppPageNumberKind::vtPageSet,
                 TppPageNumberKind::vtPageSetDesc, TppPageNumberKind::vtPageCount})
    if (name.compare(ppPageKindName(k), Qt::CaseInsensitive) == 0) return k;
  return TppPageNumberKind::pkNone;
}

QString ppPageNumberText(TppPageNumberKind kind, int pageNo, int pageCount, const TppPageNumberTexts& texts) {
  const QString n = QString::number(pageNo), m = QString::number(pageCount);
  // Each number put in once, so that a translation holding "%2" in a number cannot move it.
  const auto fill = [&](const QString& pattern) {
    // One pass over the pattern, never over the output. Only the digit right after the percent
    // sign counts: with page 3, "%12" gives "32". Any other percent sign is copied as it stands.
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u'1' || pattern[i + 1] == u'2')) {
        out += pattern[++i] == u'1' ? n : m;
        continue;
      }
      out += pattern[i];
    }
    return out;
  };
  switch (kind) {
    case TppPageNumberKind::vtPageNo: return n;
    case TppPageNumberKind::vtPageNoDesc: return fill(texts.PageNo);
    case TppPageNumberKind::vtPageSet: return fill(texts.PageSet);
    case TppPageNumberKind::vtPageSetDesc: return fill(texts.PageSetDesc);
    case TppPageNumberKind::vtPageCount: return m;
    case TppPageNumberKind::pkNone: break;
  }
  return {};
}

QString ppSubstituteFontFamily(const QString& family) {
  static const QHash<QString, QString> map = {
      {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("arial narrow"), QStringLiteral("Liberation Sans Narrow")},
      {QStringLiteral("tahoma"), QStringLiteral("DejaVu Sans")},
      {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
      {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
  };
  // Only the lookup is trimmed and lowercased; a family missing from the table comes back exactly
  // as it was given.
  return map.value(family.trimmed().toLower(), family);
}

QFont TppFont::ToQFont() const {
  QFont f(ppSubstituteFontFamily(Name));
  // MeasureKey in ppText.cpp uses the same fallback of 10 points. The two must agree, or fonts of
  // different size would share one cache entry.
  f.setPointSizeF(Size > 0 ? Size : 10);
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

// Red sits in the lowest byte: 0x0000FF is red and 0xFF0000 is blue. The top byte is ignored.
QColor ppColorFromBGR(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
