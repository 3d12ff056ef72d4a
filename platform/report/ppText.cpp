#include "platform/report/ppText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QRegularExpression>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace {
QImage& ReferenceImage() {
  static QImage image = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    const int dpm = qRound(ppReferenceDpi / 0.0254);
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  return image;
}

struct Measure {
  QFont Font;
  std::unique_ptr<QFontMetricsF> Metrics;
  int LineHeight = 0;
  double AverageCharWidth = 0;  // reference pixels
};

// What a text's measures depend on: everything of its font but the colour (no size: 10 points).
struct MeasureKey {
  QString Name;
  double Size;
  bool Bold, Italic, Underline;
  explicit MeasureKey(const TppFont& f)
      : Name(f.Name), Size(f.Size > 0 ? f.Size : 10), Bold(f.Bold), Italic(f.Italic), Underline(f.Underline) {}
  bool operator==(const MeasureKey&) const = default;
};
size_t qHash(const MeasureKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.Name, k.Size, k.Bold, k.Italic, k.Underline);
}

const Measure& MeasureOf(const TppFont& f) {
  static QHash<MeasureKey, std::shared_ptr<Measure>> cache;
  static QMutex lock;
  // Texts come in runs of one font: the last one is found without looking it up.
  static std::optional<MeasureKey> lastKey;
  static const Measure* last = nullptr;
  QMutexLocker l(&lock);
  const MeasureKey key(f);
  if (last && *lastKey == key) return *last;
  auto it = cache.find(key);
  if (it == cache.end()) {
    auto m = std::make_shared<Measure>();
    m->Font = f.ToQFont();
    m->Metrics = std::make_unique<QFontMetricsF>(m->Font, &ReferenceImage());
    m->LineHeight = ppReferenceToMicrons(m->Metrics->lineSpacing());
    m->AverageCharWidth = m->Metrics->averageCharWidth();
    it = cache.insert(key, m);
  }
  lastKey = key;
  last = it->get();
  return **it;
}
}  // namespace

QPaintDevice* ppReferenceDevice() { return &ReferenceImage(); }

QFont ppFont(const TppFont& font) { return MeasureOf(font).Font; }

int ppLineHeight(const TppFont& font) { return MeasureOf(font).LineHeight; }

int ppTextWidth(const TppFont& font, const QString& text) {
  return ppReferenceToMicrons(MeasureOf(font).Metrics->horizontalAdvance(text));
}

namespace {
// Breaks a paragraph wider than the line at word boundaries (anywhere inside a word wider than
// the line); trailing spaces of a piece are dropped.
void BreakParagraph(const Measure& m, const QString& para, double width, QStringList& lines) {
  QTextLayout layout(para, m.Font, ppReferenceDevice());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    QString piece = para.mid(line.textStart(), line.textLength());
    while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
    lines.append(piece);
  }
  layout.endLayout();
}
}  // namespace

QStringList ppWrapText(const TppFont& font, const QString& text, int widthMicrons) {
  static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
  const QStringList paragraphs = text.split(lineEnds);
  if (widthMicrons <= 0) return paragraphs;
  const Measure& m = MeasureOf(font);
  const double width = ppMicronsToReference(widthMicrons);
  QStringList lines;
  for (const QString& para : paragraphs) {
    if (para.isEmpty()) {
      lines.append(para);
      continue;
    }
    // A paragraph far longer than the line is broken straight away: measuring it whole first
    // would shape all its text a second time. Should it still end as one line, it is measured
    // as any other, so the outcome never depends on this guess.
    if (para.size() * m.AverageCharWidth > 2 * width) {
      const qsizetype before = lines.size();
      BreakParagraph(m, para, width, lines);
      if (lines.size() - before > 1) continue;
      lines.resize(before);
    }
    if (m.Metrics->horizontalAdvance(para) <= width) lines.append(para);
    else BreakParagraph(m, para, width, lines);
  }
  return lines;
}
