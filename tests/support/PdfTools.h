#pragma once
// poppler's pdfinfo, pdftotext and pdftoppm on a written PDF.
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace pdftools {

inline QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString Info(const QString& pdf, const QString& field) {
  const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
  const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                              QRegularExpression::MultilineOption);
  return re.match(info).captured(1).trimmed();
}

inline QString Text(const QString& pdf) {
  return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// The text of the pages first to last (counted from 1).
inline QString Text(const QString& pdf, int first, int last) {
  return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(first),
                                           QStringLiteral("-l"), QString::number(last), pdf, QStringLiteral("-")});
}

// The words of a page (counted from 1) with their heights on paper in millimetres: the smaller
// side of each word's box, so that a word turned a quarter counts by its height too.
struct PrintedWord {
  QString Text;
  double HeightMm = 0;  // of its letters, upright or turned
  bool Upright = true;  // read from left to right (a longer word is wider than high)
  double LeftMm = 0, TopMm = 0;  // where its box begins on the page
  double WidthMm = 0, DepthMm = 0;  // its box across and down the page
};
inline QList<PrintedWord> Words(const QString& pdf, int page) {
  const QString html = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                         QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  QList<PrintedWord> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const double w = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double h = m.captured(4).toDouble() - m.captured(2).toDouble();
    words.append({m.captured(5), std::min(w, h) * 25.4 / 72, w >= h, m.captured(1).toDouble() * 25.4 / 72,
                  m.captured(2).toDouble() * 25.4 / 72, w * 25.4 / 72, h * 25.4 / 72});
  }
  return words;
}

// The first page as a PNG at dpi, beside the PDF (for a look at the page).
inline QString FirstPagePng(const QString& pdf, int dpi = 50) {
  QString base = pdf;
  base.chop(4);
  Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                   QStringLiteral("-singlefile"), pdf, base});
  return base + QStringLiteral(".png");
}

}  // namespace pdftools
