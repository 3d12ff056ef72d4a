#include "documents/core/uMailing.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uTextOr.h"
#include "app/uManager.h"
#include "app/uPDF.h"
#include "app/uProjectFolders.h"
#include "platform/data/TDataSet.h"
#include "platform/sys/System.h"
#include "platform/sys/XmlGuard.h"

namespace {

// A value on one line of the data file: a ";" or a CR LF pair would break the line or the row.
QString dataValue(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u';', u' ');
  return text;
}

// The value as XML 1.0 can hold it: a control character (a vertical tab, a form feed pasted
// from another program) becomes a blank, a lone surrogate and the non-characters U+FFFE and
// U+FFFF go. Left in, they make a document no reader opens.
QString xmlText(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
      text += c;
      text += value.at(++i);
    } else if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
      continue;
    } else if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
      text += u' ';
    } else {
      text += c;
    }
  }
  return text;
}

// Whether the written text is well-formed XML: what every reader of the document asks first. The
// text is the program's own, written from a template read within the bounds of a real document's
// shape; the tree writes each element's namespaces on it again, so those bounds are not its own.
bool wellFormed(const QByteArray& xml) {
  QXmlStreamReader reader(xml);
  while (!reader.atEnd() && !reader.hasError()) reader.readNext();
  return !reader.hasError();
}

const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");

// The merge fields below the node, filled from the row (a field of an unknown column empties).
void fillFields(QDomNode node, const QStringList& columns, const QStringList& row) {
  QList<QDomElement> fields;
  const QDomNodeList found = node.toElement().elementsByTagNameNS(kText, QStringLiteral("database-display"));
  for (int i = 0; i < found.size(); ++i) fields << found.at(i).toElement();
  for (QDomElement& field : fields) {
    const int column = columns.indexOf(field.attributeNS(kText, QStringLiteral("column-name")));
    const QString value = column >= 0 && column < row.size() ? xmlText(row[column]) : QString();
    QDomNode parent = field.parentNode();
    parent.replaceChild(field.ownerDocument().createTextNode(value), field);
  }
}

// Qt's tree leaves out a text of white space alone; inside a paragraph such a text is the blank
// between two fields ("<field/> <field/>"). Each such run goes in as a mark the tree keeps, and
// comes back, once the tree is built, as the format's own space element (the one blank a run of
// white space stands for there) or, elsewhere, as the blank it was.
const QChar kBlankMark(0xFDD0);

QString markBlanks(const QByteArray& content) {
  static const QRegularExpression run(QStringLiteral(">(\\s+)<"));
  QString xml = QString::fromUtf8(content);
  xml.remove(kBlankMark);
  // From the root element on: before it, outside the document's tree, a mark has no place.
  static const QRegularExpression root(QStringLiteral("<[^?!]"));
  const qsizetype start = std::max<qsizetype>(0, xml.indexOf(root));
  QString out;
  out.reserve(xml.size());
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = run.globalMatch(xml, start); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(xml).mid(from, m.capturedStart(1) - from);
    out += kBlankMark;
    from = m.capturedEnd(1);
  }
  out += QStringView(xml).mid(from);
  return out;
}

void restoreBlanks(QDomNode node, bool inParagraph) {
  for (QDomNode child = node.firstChild(); !child.isNull();) {
    const QDomNode next = child.nextSibling();
    if (child.isText()) {
      QString text = child.nodeValue();
      if (text.contains(kBlankMark)) {
        if (text.count(kBlankMark) == text.size()) {
          // Between the document's parts, and at a paragraph's start, white space counts for nothing.
          if (!inParagraph || child.previousSibling().isNull()) node.removeChild(child);
          else node.replaceChild(child.ownerDocument().createElementNS(kText, QStringLiteral("text:s")), child);
        } else {
          child.setNodeValue(text.replace(kBlankMark, u' '));
        }
      }
    } else if (child.isElement()) {
      const bool paragraph = child.namespaceURI() == kText &&
                             (child.localName() == QLatin1String("p") || child.localName() == QLatin1String("h"));
      restoreBlanks(child, inParagraph || paragraph);
    }
    child = next;
  }
}

QString notReadable() { return TextOr("_MsgErr_Merge_Not_Readable", "the template's content is not readable"); }

// A part of the document other than its body (the styles, with the page headers and footers):
// its fields filled once, from the first row, as every page shows the same header.
QString fillPart(const QByteArray& part, const TMergeData& data, QString* error) {
  QDomDocument doc;
  if (!sys::IsWellFormedXml(part) || !doc.setContent(markBlanks(part), true)) {
    if (error) *error = notReadable();
    return QString();
  }
  restoreBlanks(doc, false);
  fillFields(doc.documentElement(), data.Columns, data.Rows.value(0));
  return doc.toString(-1);
}

QString fillContent(const QByteArray& content, const TMergeData& data, QString* error) {
  // Read within the bounds of a real document's shape before the whole tree is built from it.
  QDomDocument doc;
  if (!sys::IsWellFormedXml(content) || !doc.setContent(markBlanks(content), true)) {
    if (error) *error = notReadable();
    return QString();
  }
  restoreBlanks(doc, false);
  QDomElement body = doc.documentElement().firstChildElement(QStringLiteral("body"), kOffice);
  QDomElement text = body.firstChildElement(QStringLiteral("text"), kOffice);
  if (text.isNull()) {
    if (error) *error = TextOr("_MsgErr_Merge_Not_Text", "the template is not a text document");
    return QString();
  }
  // The body's paragraphs and tables, repeated for each row; declarations stay once, first.
  QList<QDomNode> original;
  for (QDomNode n = text.firstChild(); !n.isNull(); n = n.nextSibling())
    if (!n.localName().endsWith(QStringLiteral("-decls")) && n.localName() != QStringLiteral("forms"))
      original << n;
  // Copies of the unfilled body for the further rows, made before the first row fills it.
  QList<QList<QDomNode>> bodies{original};
  for (int r = 1; r < data.Rows.size(); ++r) {
    QList<QDomNode> copies;
    for (const QDomNode& n : original) copies << n.cloneNode(true);
    bodies << copies;
  }
  for (int r = 0; r < data.Rows.size(); ++r) {
    for (QDomNode copy : bodies[r]) {
      if (r > 0) copy = text.appendChild(copy);
      fillFields(copy, data.Columns, data.Rows[r]);
      if (copy.isElement() && copy.localName() == QStringLiteral("database-display") && copy.namespaceURI() == kText) {
        const int column = data.Columns.indexOf(copy.toElement().attributeNS(kText, QStringLiteral("column-name")));
        text.replaceChild(doc.createTextNode(column >= 0 ? xmlText(data.Rows[r].value(column)) : QString()), copy);
      }
    }
  }
  return doc.toString(-1);
}

}  // namespace

QString TMailing::DataFileName(const QString& outputFile) {
  return PrivateTempDir() + QFileInfo(outputFile).fileName() + QStringLiteral("_mailing.txt");
}

bool MergeOpenDocument(const QString& templateFile, const QString& outputFile, const TMergeData& data, QString* error) {
  auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  QuaZip in(templateFile);
  if (!in.open(QuaZip::mdUnzip))
    return fail(TextOr("_MsgErr_Merge_Cant_Open_Template", "cannot open the template %1").arg(templateFile));
  QList<QPair<QString, QByteArray>> entries;
  bool hasContent = false;
  for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
    QuaZipFile file(&in);
    if (!file.open(QIODevice::ReadOnly))
      return fail(TextOr("_MsgErr_Merge_Cant_Read_Template", "cannot read the template %1").arg(templateFile));
    const QString name = in.getCurrentFileName();
    QByteArray bytes = file.readAll();
    file.close();
    // The body repeats for each row; the styles hold the page headers and footers, whose
    // fields are filled too.
    const bool content = name == QLatin1String("content.xml");
    if (content || (name == QLatin1String("styles.xml") && bytes.contains("database-display"))) {
      const QString filled = content ? fillContent(bytes, data, error) : fillPart(bytes, data, error);
      if (filled.isEmpty()) return false;
      bytes = filled.toUtf8();
      if (!wellFormed(bytes))
        return fail(TextOr("_MsgErr_Merge_Not_Well_Formed", "the merged text is not a valid document"));
      hasContent = hasContent || content;
    }
    entries.append({name, bytes});
  }
  in.close();
  if (!hasContent) return fail(TextOr("_MsgErr_Merge_Not_OpenDocument", "%1 is not an OpenDocument text").arg(templateFile));
  // Made in memory, then written whole: an earlier document of that name stays until the new
  // one is on the disk.
  QBuffer zipped;
  {
    QuaZip out(&zipped);
    if (!out.open(QuaZip::mdCreate)) return fail(TextOr("_MsgErr_Merge_Cant_Write", "cannot write %1").arg(outputFile));
    // The type first and uncompressed: that is how readers recognise the document.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return (a.first == QLatin1String("mimetype")) > (b.first == QLatin1String("mimetype"));
    });
    for (const auto& [name, bytes] : entries) {
      QuaZipFile file(&out);
      const bool stored = name == QLatin1String("mimetype");
      if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, stored ? 0 : 8, stored ? 0 : 6) ||
          file.write(bytes) != bytes.size()) {
        out.close();
        return fail(TextOr("_MsgErr_Merge_Cant_Write", "cannot write %1").arg(outputFile));
      }
      file.close();
    }
    out.close();
    if (out.getZipError() != 0) return fail(TextOr("_MsgErr_Merge_Cant_Write", "cannot write %1").arg(outputFile));
  }
  QString why;
  if (!sys::WriteWholeFile(outputFile, {zipped.data()}, &why))
    return fail(NotWrittenText(outputFile, zipped.size(), why));
  return true;
}

void TMailing::Merge(const QString& templateFile, const QString& outputFile, TDataSet* data) {
  Produced = false;
  if (!data) return;
  if (!data->Active()) data->Open();
  if (data->IsEmpty()) return;
  const QString dataFile = DataFileName(outputFile);
  TMergeData merge;
  QList<TField*> columns;
  for (int i = 0; i < data->FieldCount(); ++i) {
    TField* field = data->Fields()[i];
    if (!field->Visible()) continue;
    if (field->DataType() == ftFloat) field->SetDisplayFormat(QStringLiteral("#0.00"));
    columns << field;
    merge.Columns << field->FieldName();
  }
  QByteArray text;
  for (const QString& name : merge.Columns) text += (name + u';').toUtf8();
  text += "\r\n";
  for (; !data->Eof(); data->Next()) {
    QStringList row;
    for (TField* field : columns) {
      row << dataValue(field->DisplayText());
      text += (row.last() + u';').toUtf8();
    }
    text += "\r\n";
    merge.Rows << row;
  }
  QString why;
  if (!sys::WriteWholeFile(dataFile, {text}, &why)) throw ECannot_Open_File(NotWrittenText(dataFile, text.size(), why));
  if (templateFile.isEmpty()) return;
  QString error;
  if (!MergeOpenDocument(templateFile, outputFile, merge, &error)) {
    WritePdfLog(QStringLiteral("mail merge of ") + templateFile + QStringLiteral(" failed : ") + error);
    CoreServices().ShowError(TextOr("_MsgErr_Merge_Failed", "The document could not be produced: %1").arg(error));
    return;
  }
  Produced = true;
  ShowDocumentToUser(outputFile);
}
