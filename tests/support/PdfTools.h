#pragma once
// poppler's pdfinfo, pdftotext and pdftoppm on a written PDF.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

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
