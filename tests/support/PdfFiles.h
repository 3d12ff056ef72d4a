#pragma once
// Small PDF files written byte by byte, so each case shows the structure it is about.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace qvtest {

// The body of object n: "n 0 obj ... endobj".
struct PdfObject {
  int Number;
  QByteArray Body;
};

// Objects, then a classic cross-reference table and a trailer; `extraTrailer` goes inside the
// trailer dictionary. Offsets are counted from the start of `prefix` (an earlier revision).
inline QByteArray ClassicPdf(const QList<PdfObject>& objects, const QByteArray& extraTrailer = {},
                             const QByteArray& prefix = "%PDF-1.4\n", int size = 0) {
  QByteArray pdf = prefix;
  QList<QPair<int, qsizetype>> offsets;
  int highest = 0;
  for (const PdfObject& o : objects) {
    offsets << qMakePair(o.Number, pdf.size());
    pdf += QByteArray::number(o.Number) + " 0 obj\n" + o.Body + "\nendobj\n";
    highest = qMax(highest, o.Number);
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n";
  // One subsection per object (they need not be consecutive).
  if (prefix == "%PDF-1.4\n") pdf += "0 1\n0000000000 65535 f \n";
  for (const auto& [number, offset] : offsets)
    pdf += "" + QByteArray::number(number) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(qMax(size, highest + 1)) + " " + extraTrailer + " >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// n pages with the text "Page k of <label>" on page k.
inline QList<PdfObject> PagesWithText(int pages, const QByteArray& label, QByteArray countValue = {}) {
  QList<PdfObject> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  QByteArray kids;
  for (int k = 0; k < pages; ++k) kids += QByteArray::number(10 + 2 * k) + " 0 R ";
  if (countValue.isEmpty()) countValue = QByteArray::number(pages);
  objects << PdfObject{2, "<< /Type /Pages /Kids [" + kids + "] /Count " + countValue + " >>"};
  objects << PdfObject{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int k = 0; k < pages; ++k) {
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (Page " + QByteArray::number(k + 1) + " of " + label + ") Tj ET";
    objects << PdfObject{10 + 2 * k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                                        QByteArray::number(11 + 2 * k) + " 0 R >>"};
    objects << PdfObject{11 + 2 * k, "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream"};
  }
  return objects;
}

inline bool WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace qvtest
