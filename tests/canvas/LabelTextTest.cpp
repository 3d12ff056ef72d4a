// Label texts: shaped once for their size and their screen glyphs, they must measure as the
// font's metrics measure them and paint as the painter paints the text itself, at every zoom.
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>

#include "tests/canvas/CanvasFixture.h"

namespace qvtest {
namespace {

struct Style {
  int size;
  bool bold, underline;
};

// Beyond plain references, the texts bring in kerning pairs and a possible ligature, spaces at
// either end, a tab, a line separator, a control character, Cyrillic beside right-to-left Arabic,
// and a zero-width space. The expected results split a text at the newline alone, so U+2028 stays
// within its line.
const QString kTexts[] = {
    QStringLiteral("12.5 m"),       QStringLiteral("VRO-54KVL2"),    QStringLiteral("6.35/12.7"),
    QStringLiteral("AV Wa To ffi"), QStringLiteral("L = 3 m  "),     QStringLiteral("  Ø 9.52 éü"),
    QStringLiteral("a\tb"),         QStringLiteral("one\u2028two"),  QStringLiteral("cut\u009Chere"),
    QStringLiteral("Office 3\n2nd floor"), QStringLiteral("\u041E\u0444\u0438\u0441 \u0645\u0643\u062A\u0628"),
    QStringLiteral("x\u200By")};
// Plain before bold and underlined of the same size: each is painted in its own font.
const Style kStyles[] = {{8, false, false}, {8, true, false}, {8, false, true}, {11, true, true}, {5, false, false}};

class LabelTextTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    // Labels that cross the right or bottom edge are pulled in, so the sheet gets room for all of
    // them: five styles two cells (300 pixels) wide, and twelve texts of one row each.
    sheet->resize(5 * 300, 12 * 112);
    int row = 0;
    for (const QString& text : kTexts) {
      int column = 0;
      for (const Style& s : kStyles) {
        // Every second column stays empty, so a long label has room to run past its own cell
        // before it meets the next.
        TAA_CellObject* cell = Place(2, column++ * 2, row);
        TAA_Label* label = cell->GetLabel(0);
        label->OffsetOrigin = ooTopLeft;
        label->Alignment = Qt::AlignLeft;
        label->SetFontSize(s.size);
        label->SetFontBold(s.bold);
        label->SetFontUnderline(s.underline);
        label->SetValue(text);
        // Called last, so that the place follows from the final text, font and origin.
        label->UpdatePosition(true);
        labels.push_back(label);
      }
      ++row;
    }
  }

  // The sheet painted with its labels drawn as the painter draws their text, line by line.
  QImage paintedAsText() {
    // The labels are hidden for this one paint, which leaves only what lies beneath them. They
    // must be made visible again, as the tests paint the same sheet afterwards.
    for (TAA_Label* l : labels) l->Visible = false;
    QImage image = Paint(sheet);
    for (TAA_Label* l : labels) l->Visible = true;
    QPainter p(&image);
    for (TAA_Label* l : labels) {
      p.fillRect(l->Bounds(), l->Color);
      p.setFont(l->Font());
      p.setPen(l->FontColor);
      const QFontMetrics metrics(l->Font());
      int y = l->Top();
      for (const QString& line : l->Caption().split(QLatin1Char('\n'))) {
        QStaticText text(line);
        text.setTextFormat(Qt::PlainText);
        p.drawStaticText(l->Left(), y, text);
        // Lines are one font height apart, the same step by which the width test expects a label's
        // height to grow.
        y += metrics.height();
      }
    }
    return image;
  }

  std::vector<TAA_Label*> labels;
};

TEST_F(LabelTextTest, WidthsAreTheFontMetricsAtEveryZoom) {
  for (const double zoom : {1.0, 0.5, 1.5}) {
    manager->SetZoom(zoom);
    for (const TAA_Label* l : labels) {
      const QFontMetrics metrics(l->Font());
      int width = 0;
      const QStringList lines = l->Caption().split(QLatin1Char('\n'));
      // The widest line sets the width of the label, while every line, even an empty one, counts
      // towards its height.
      for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
      EXPECT_EQ(l->Width(), width) << zoom << " " << l->Font().pixelSize() << " " << l->Caption().toStdString();
      EXPECT_EQ(l->Height(), metrics.height() * lines.size());
    }
  }
}

TEST_F(LabelTextTest, PaintedAsTheTextItselfAtEveryZoom) {
  for (const double zoom : {1.0, 0.5}) {
    manager->SetZoom(zoom);
    const QImage painted = Paint(sheet);
    const QImage expected = paintedAsText();
    ASSERT_EQ(painted.size(), expected.size());
    // Each label is compared first so that a failure names its text and style. The comparison of
    // the whole images then catches anything painted outside the labels' bounds.
    for (const TAA_Label* l : labels)
      EXPECT_EQ(painted.copy(l->Bounds()), expected.copy(l->Bounds()))
          << zoom << " " << l->Font().pixelSize() << (l->FontBold() ? " bold " : " ")
          << (l->FontUnderline() ? "underlined " : "") << l->Caption().toStdString();
    EXPECT_EQ(painted, expected) << zoom;
  }
}

TEST_F(LabelTextTest, NewTextAndUnderlineShowAtTheNextPaint) {
  TAA_Label* label = labels.front();
  // Painting before the change gives the label a chance to prepare its old text, so glyphs kept
  // from then would show up in the comparisons below.
  Paint(sheet);
  label->SetValue(QStringLiteral("99.5 m"));
  label->SetFontUnderline(true);
  EXPECT_EQ(Paint(sheet), paintedAsText());
  label->SetFontUnderline(false);
  EXPECT_EQ(Paint(sheet), paintedAsText());
}

}  // namespace
}  // namespace qvtest
