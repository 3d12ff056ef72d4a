/*
 * Turns a QTextDocument into RTF in one pass over its frames, blocks and fragments. The body is
 * built first, in m_body, while the font and colour lists grow with what the fragments and cells
 * use; the head with their tables is put together afterwards and placed in front. Lengths go from
 * layout pixels to twips. Paragraph ends are left to the callers of writeBlock, since a cell's
 * last paragraph ends with \cell instead of \par.
 */
#include "documents/core/uRtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>

#include "platform/sys/System.h"

namespace {

// Twentieths of a point per pixel of the document's layout (96 dpi).
constexpr double kTwipsPerPixel = 15.0;

// Good for one conversion: a second Write would append the body to m_body again. The document is
// held by reference and must outlive the writer.
class TRtfWriter {
 public:
  explicit TRtfWriter(const QTextDocument& doc) : m_doc(doc) {
    m_fonts << m_doc.defaultFont().family();
    m_colors << QColor(Qt::black);
  }

  QByteArray Write() {
    writeFrame(m_doc.rootFrame(), false);
    QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i)
      head += "{\\f" + QByteArray::number(i) + "\\fnil " + escape(m_fonts[i]) + ";}";
    // The lone semicolon is an empty entry 0, which moves m_colors[0], black, to entry 1.
    head += "}\n{\\colortbl;";
    for (const QColor& c : m_colors)
      head += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
              QByteArray::number(c.blue()) + ";";
    head += "}\n\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n";
    return head + m_body + "}\n";
  }

 private:
  static QByteArray escape(const QString& text) {
    QByteArray out;
    for (const QChar ch : text) {
      const ushort u = ch.unicode();
      if (u == '\\' || u == '{' || u == '}') out += '\\' + QByteArray(1, char(u));
      else if (u == '\t') out += "\\tab ";
      else if (u == QChar::LineSeparator || u == '\n') out += "\\line ";
      else if (u == QChar::Nbsp) out += "\\~";
      else if (u >= 0x20 && u < 0x80) out += char(u);
      else if (u >= 0x80) out += "\\u" + QByteArray::number(u > 32767 ? int(u) - 65536 : int(u)) + "?";
    }
    return out;
  }

  int font(const QString& family) {
    if (family.isEmpty()) return 0;
    int i = int(m_fonts.indexOf(family));
    if (i < 0) {
      m_fonts << family;
      i = int(m_fonts.size()) - 1;
    }
    return i;
  }

  int color(const QColor& c) {
    int i = int(m_colors.indexOf(c));
    if (i < 0) {
      m_colors << c;
      i = int(m_colors.size()) - 1;
    }
    return i + 1;  // entry 0 is the automatic colour
  }

  // A QTextTable is itself a frame, so it is tried first; for other frames only the content is
  // written, with no mark of the frame.
  void writeFrame(QTextFrame* frame, bool inCell) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) writeTable(table);
        else writeFrame(child, inCell);
      } else if (it.currentBlock().isValid()) {
        writeBlock(it.currentBlock(), inCell);
        m_body += "\\par\n";
      }
    }
  }

  void writeBlock(const QTextBlock& block, bool inCell) {
    const QTextBlockFormat bf = block.blockFormat();
    // Resets paragraph and character settings, so nothing carries over from the paragraph before;
    // this also drops \intbl, which a cell's paragraph must state again.
    m_body += "\\pard\\plain";
    if (inCell) m_body += "\\intbl";
    switch (bf.alignment() & Qt::AlignHorizontal_Mask) {
      case Qt::AlignHCenter: m_body += "\\qc"; break;
      case Qt::AlignRight: m_body += "\\qr"; break;
      case Qt::AlignJustify: m_body += "\\qj"; break;
      default: break;
    }
    // Margin and indent levels add up: one level at an indent width of 40 pixels gives 600 twips.
    const double indent = bf.leftMargin() + bf.indent() * m_doc.indentWidth();
    if (indent > 0) m_body += "\\li" + QByteArray::number(qRound(indent * kTwipsPerPixel));
    if (bf.topMargin() > 0) m_body += "\\sb" + QByteArray::number(qRound(bf.topMargin() * kTwipsPerPixel));
    if (bf.bottomMargin() > 0) m_body += "\\sa" + QByteArray::number(qRound(bf.bottomMargin() * kTwipsPerPixel));
    // The \li written here follows the one above and replaces it; its minimum of 24 pixels, 360
    // twips, leaves room for the 284 the first line hangs back.
    if (block.textList()) {
      // A bullet before each item of a list.
      m_body += "\\fi-284\\li" + QByteArray::number(qRound(std::max(indent, 24.0) * kTwipsPerPixel)) + " \\bullet\\tab";
    }
    m_body += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat cf = fragment.charFormat();
      if (cf.isImageFormat()) {
        writeImage(cf.toImageFormat());
        continue;
      }
      m_body += '{';
      const QFont f = cf.font();
      m_body += "\\f" + QByteArray::number(font(cf.fontFamilies().toStringList().value(0, f.family())));
      // A font sized in pixels has no point size (-1), so the document's default stands in. \fs
      // counts half points: 10.5 becomes 21.
      const double points = f.pointSizeF() > 0 ? f.pointSizeF() : m_doc.defaultFont().pointSizeF();
      if (points > 0) m_body += "\\fs" + QByteArray::number(qRound(points * 2));
      if (f.bold()) m_body += "\\b";
      if (f.italic()) m_body += "\\i";
      if (f.underline()) m_body += "\\ul";
      if (cf.foreground().style() != Qt::NoBrush) m_body += "\\cf" + QByteArray::number(color(cf.foreground().color()));
      m_body += ' ' + escape(fragment.text()) + '}';
    }
  }

  void writeImage(const QTextImageFormat& format) {
    const QVariant resource = m_doc.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage image;
    if (resource.canConvert<QImage>()) image = resource.value<QImage>();
    if (image.isNull() && resource.canConvert<QPixmap>()) image = resource.value<QPixmap>().toImage();
    if (image.isNull()) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // A format without its own size takes the picture's. \picw and \pich hold the stored pixels,
    // the goal values the shown size in twips: 200 pixels give 3000.
    const double w = format.width() > 0 ? format.width() : image.width();
    const double h = format.height() > 0 ? format.height() : image.height();
    m_body += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
              QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qRound(w * kTwipsPerPixel)) +
              "\\pichgoal" + QByteArray::number(qRound(h * kTwipsPerPixel)) + "\n";
    const QByteArray hex = png.toHex();
    for (int i = 0; i < hex.size(); i += 128) m_body += hex.mid(i, 128) + '\n';
    m_body += '}';
  }

  void writeTable(QTextTable* table) {
    const QTextTableFormat tf = table->format();
    const bool borders = tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None;
    // Column widths from the table's constraints, else shared out over the printable width.
    const int total = 9638;  // twips between the page margins
    QList<int> rights;
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    int x = 0;
    for (int c = 0; c < table->columns(); ++c) {
      int w = total / std::max(1, table->columns());
      if (c < widths.size()) {
        const QTextLength& l = widths[c];
        if (l.type() == QTextLength::PercentageLength) w = qRound(total * l.rawValue() / 100.0);
        else if (l.type() == QTextLength::FixedLength) w = qRound(l.rawValue() * kTwipsPerPixel);
      }
      // \cellx wants a cell's right edge, not its width: three equal columns of 3212 give 3212,
      // 6424 and 9636.
      x += w;
      rights << x;
    }
    for (int r = 0; r < table->rows(); ++r) {
      m_body += "\\trowd\\trgaph70\\trleft0\n";
      // RTF wants the whole row defined before its first cell's text; shading and borders apply to
      // the \cellx that follows them.
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        const QBrush background = cell.format().background();
        if (background.style() != Qt::NoBrush) m_body += "\\clcbpat" + QByteArray::number(color(background.color()));
        if (borders) m_body += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        m_body += "\\cellx" + QByteArray::number(rights[c]) + '\n';
      }
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        bool first = true;
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
          if (!it.currentBlock().isValid()) continue;
          if (!first) m_body += "\\par\n";
          writeBlock(it.currentBlock(), true);
          first = false;
        }
        // Each \cellx needs its \cell, with a paragraph even when the loop wrote none.
        if (first) m_body += "\\pard\\plain\\intbl ";
        m_body += "\\cell\n";
      }
      m_body += "\\row\n";
    }
    m_body += "\\pard\\plain\n";
  }

  const QTextDocument& m_doc;
  QStringList m_fonts;
  QList<QColor> m_colors;
  QByteArray m_body;
};

}  // namespace

QByteArray DocumentToRtf(const QTextDocument& document) { return TRtfWriter(document).Write(); }

bool SaveDocumentAsRtf(const QTextDocument& document, const QString& fileName, QString* error) {
  return sys::WriteWholeFile(fileName, {DocumentToRtf(document)}, error);
}
