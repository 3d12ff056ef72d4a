// The structured texts of the drawing items: what each writer produces and what each reader
// makes of well-formed and damaged texts.
#include <gtest/gtest.h>

#include <QLocale>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "drawings/core/uTypeTc.h"

namespace {

struct CellCase {
  const char* name;
  const char* text;
  int input;
  std::vector<int> outputs;
  const char* label;
  int x, y;
  bool visible;
};

class CellParse : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellParse, ReadsTheFields) {
  const CellCase& c = GetParam();
  TDiDataCell cell;
  cell.ParseText(QString::fromUtf8(c.text));
  EXPECT_EQ(cell.InputPipe, c.input);
  std::bitset<8> outputs;
  for (int d : c.outputs) outputs.set(size_t(d));
  EXPECT_EQ(cell.OutputPipes, outputs);
  EXPECT_EQ(cell.LabelText, QString::fromUtf8(c.label));
  EXPECT_EQ(cell.LabelX, c.x);
  EXPECT_EQ(cell.LabelY, c.y);
  EXPECT_EQ(cell.LabelVisible, c.visible);
}

// The label part ends at the first ")", so "a)b~5~6~1" leaves the text a and no offsets. Its
// fields are split at "~": in "a~b~5~6~1" X comes from b, which reads as 0, and Y is 5. OP(258)
// keeps the low byte, 258 - 256 = 2. The case names become test names, for which GoogleTest wants
// unique names of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, CellParse,
    ::testing::Values(
        CellCase{"InputOnly", "IP(2)", 2, {}, "", 0, 0, false},
        CellCase{"Whole", "IP(4)OP(2~3)LABELS(RCS:A /IR: /Timer: /RS: /DK:~5~-3~1)", 4, {2, 3},
                 "RCS:A /IR: /Timer: /RS: /DK:", 5, -3, true},
        CellCase{"OutputsAnyOrder", "IP(1)OP(3~1)LABELS(~0~0~0)", 1, {1, 3}, "", 0, 0, false},
        CellCase{"OutputLowByte", "IP(0)OP(258)", 0, {2}, "", 0, 0, false},
        CellCase{"LabelWithParenthesis", "IP(1)LABELS(a)b~5~6~1)", 1, {}, "a", 0, 0, false},
        CellCase{"LabelWithTilde", "IP(1)LABELS(a~b~5~6~1)", 1, {}, "a", 0, 5, false},
        CellCase{"LowerCaseKeyword", "ip(3)LABELS(x~1~2~1)", 0, {}, "x", 1, 2, true},
        CellCase{"OffsetsNotNumbers", "IP(1)LABELS(t~a~~1)", 1, {}, "t", 0, 0, true},
        CellCase{"Surrounded", "  IP(3)  ", 3, {}, "", 0, 0, false},
        CellCase{"Empty", "", 0, {}, "", 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiDataCell, FreshFieldsAndRoundTrip) {
  TDiDataCell cell;
  // A fresh cell's label is visible, yet parsing a text without LABELS leaves it hidden, as the
  // InputOnly case shows.
  EXPECT_EQ(cell.BuildText(), "IP(0)LABELS(~0~0~1)");
  cell.InputPipe = 4;
  cell.OutputPipes.set(3).set(2).set(6);  // 6 is never written
  cell.LabelText = TDiDataCell::ControlsLine("A", "", "", "", "");
  cell.LabelX = 5;
  cell.LabelY = -3;
  EXPECT_EQ(cell.BuildText(), "IP(4)OP(2~3)LABELS(RCS:A /IR: /Timer: /RS: /DK:~5~-3~1)");
  TDiDataCell back;
  // The texts are compared, not the fields: back lacks output 6, which the text does not carry.
  back.ParseText(cell.BuildText());
  EXPECT_EQ(back.BuildText(), cell.BuildText());
}

TEST(DiDataCell, ReadFromACell) {
  TAA_DrawingManager manager;
  auto* cell = new TAA_CellObject(&manager);
  cell->SetInputPipe(3);
  cell->SetOutputPipes(PipeBit(1) | PipeBit(4));
  // Label 9 is where ReadFromCell finds the text, the two offsets and the visibility for the
  // LABELS part.
  TAA_Label* label = cell->GetLabel(9);
  label->SetValue("RCS:R1 /IR: /Timer: /RS: /DK:");
  label->XOffset = -7;
  label->YOffset = 12;
  label->Visible = false;
  TDiDataCell data;
  data.ReadFromCell(cell);
  EXPECT_EQ(data.BuildText(), "IP(3)OP(1~4)LABELS(RCS:R1 /IR: /Timer: /RS: /DK:~-7~12~0)");
}

TEST(DiDataCell, NonNumericPipesAreRefused) {
  // Pipe numbers are strict, also about an empty or blank entry, while label offsets that are no
  // numbers read as 0.
  for (const char* text : {"IP(x)", "IP(1)OP(2~~3)", "IP(1)OP(a)", "IP(1)OP( )"}) {
    SCOPED_TRACE(text);
    TDiDataCell cell;
    EXPECT_THROW(cell.ParseText(QString::fromLatin1(text)), EConvertError);
  }
  // What was read before the fault stays.
  TDiDataCell cell;
  // Input 3 and output 1 are stored before b raises the error, so a caller that catches it holds a
  // partly read cell.
  EXPECT_THROW(cell.ParseText("IP(3)OP(1~b)"), EConvertError);
  EXPECT_EQ(cell.InputPipe, 3);
  EXPECT_TRUE(cell.OutputPipes.test(1));
}

TEST(DiDataCell, LabelParts) {
  TDiDataCell cell;
  // A part runs up to the next " /", or to the end for the last one, so "kit 7" keeps its inner
  // blank.
  cell.LabelText = "RCS:R1 /IR: /Timer:T2 /RS: /DK:kit 7";
  EXPECT_EQ(cell.GetLabelPart("Timer:"), "T2");
  EXPECT_EQ(cell.GetLabelPart("IR:"), "");
  EXPECT_EQ(cell.GetLabelPart("RCS:"), "R1");
  EXPECT_EQ(cell.GetLabelPart("DK:"), "kit 7");
  EXPECT_EQ(cell.GetLabelPart("Gateway:"), "");
}

TEST(DiData2, BuildAndParse) {
  TDiData2 data;
  EXPECT_EQ(data.BuildText(), "RCSGRP(~)");
  data.ParseText("RCSGRP(A)");
  EXPECT_EQ(data.RcsGroup, "A");
  EXPECT_EQ(data.RcCode, "");
  data.ParseText("RCSGRP(3~RC-1)");
  EXPECT_EQ(data.BuildText(), "RCSGRP(3~RC-1)");
  // A text without the part, or with an empty one, changes nothing.
  data.ParseText("IP(2)");
  data.ParseText("RCSGRP()");
  EXPECT_EQ(data.RcsGroup, "3");
  EXPECT_EQ(data.RcCode, "RC-1");
}

TEST(TaggedTexts, ReadEntries) {
  // An entry's value runs from its tag to the next ";"; the empty entry in the middle is passed
  // over.
  const QString text = "#INDEX3;#X10.5;#Y7;;#CON_NB2;";
  EXPECT_EQ(TaggedInteger(text, "#INDEX"), 3);
  EXPECT_DOUBLE_EQ(TaggedDecimal(text, "#X"), 10.5);
  EXPECT_DOUBLE_EQ(TaggedDecimal(text, "#Y"), 7);
  EXPECT_EQ(TaggedInteger(text, "#CON_NB"), 2);
  EXPECT_DOUBLE_EQ(TaggedDecimal("#X10,5;", "#X"), 10.5);
  EXPECT_EQ(GetTaggedValue("#X10", "#X"), "");  // no ";" after it
  EXPECT_EQ(TaggedInteger("#X1;", "#INDEX"), 0);
  EXPECT_DOUBLE_EQ(TaggedDecimal("#Xabc;", "#X"), 0);
  EXPECT_TRUE(TaggedBoolean("#SHOWCOMMENT-1;", "#SHOWCOMMENT"));
  EXPECT_FALSE(TaggedBoolean("#SHOWCOMMENT0;", "#SHOWCOMMENT"));
  EXPECT_TRUE(TaggedBoolean("#SHOWCOMMENTtrue;", "#SHOWCOMMENT"));
  EXPECT_FALSE(TaggedBoolean("#SHOWCOMMENTmaybe;", "#SHOWCOMMENT"));
}

TEST(TaggedTexts, WritersAndACommentCutAt300) {
  // Holds the default locale of the moment, which is set back below. The checks in between are
  // non-fatal, so a failing one does not skip the restore.
  const QLocale kept;
  QLocale::setDefault(QLocale(QLocale::French));  // a comma locale changes nothing
  EXPECT_EQ(PlaceEntries(3, 120.5, 40) + CommentEntries(120.5, 162, true, "first floor"),
            "#INDEX3;#X120.5;#Y40;;#X_COMMENT120.5;#Y_COMMENT162;#SHOWCOMMENT-1;#COMMENTfirst floor;");
  EXPECT_EQ(AppendConnectionNumber(PlaceEntries(3, 120.5, 40), 2), "#INDEX3;#X120.5;#Y40;;#CON_NB2;");
  EXPECT_EQ(AppendConnectionNumber(QString(), 4), "#CON_NB4;");
  QLocale::setDefault(kept);

  // The cut at 300 comes before the removal of ";": 290 a, 2 semicolons and 8 b make 300, and 298
  // characters remain. Removing first would leave 10 b. A ";" kept in the comment would end the
  // entry early when it is read back.
  QString comment = QString(290, u'a') + ";;" + QString(28, u'b');  // 320 characters
  const QString text = CommentEntries(0, 0, false, comment);
  const QString stored = GetTaggedValue(text, "#COMMENT");
  EXPECT_EQ(stored, QString(290, u'a') + QString(8, u'b'));
  EXPECT_FALSE(TaggedBoolean(text, "#SHOWCOMMENT"));
}

}  // namespace
