/*
 * Builds labels and buttons through the control factory and checks the geometry, font, colour,
 * caption and picture they end up with. Each test makes its own parent widget, so no control or
 * font setting carries over to the next. The label tests separate what a caller sets from what is
 * inherited or measured from the text; the button test separates fixed sizes from those left to a
 * picture.
 */
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"

TEST(ControlFactory, ALabelTakesOnlyTheLookItIsGiven) {
  // The labels are children of this stack widget: they inherit its font and are destroyed with it,
  // so the test deletes nothing.
  QWidget parent;
  QFont parentFont = parent.font();
  parentFont.setPixelSize(13);
  parent.setFont(parentFont);

  QLabel* plain = NewLabel(&parent, "Label_Plain", "plain", QRect(1, 2, 30, 14));
  EXPECT_EQ(plain->objectName(), "Label_Plain");
  EXPECT_EQ(plain->text(), "plain");
  EXPECT_EQ(plain->geometry(), QRect(1, 2, 30, 14));
  EXPECT_FALSE(plain->font().bold());
  EXPECT_FALSE(plain->wordWrap());
  // Compared with the parent's colour, not a fixed one, so the check holds under any desktop
  // theme.
  EXPECT_EQ(plain->palette().color(QPalette::WindowText), parent.palette().color(QPalette::WindowText));

  QLabel* styled = NewLabel(&parent, "Label_Styled", "styled", QRect(0, 0, 80, 20),
                            TTextLook().Bolded().Sized(16).Coloured(QColor(150, 150, 150)).Wrapped());
  EXPECT_TRUE(styled->font().bold());
  EXPECT_EQ(styled->font().pixelSize(), 16);
  EXPECT_EQ(styled->palette().color(QPalette::WindowText), QColor(150, 150, 150));
  EXPECT_TRUE(styled->wordWrap());

  // A label given no font keeps following its parent's.
  parentFont.setPixelSize(20);
  parent.setFont(parentFont);
  EXPECT_EQ(plain->font().pixelSize(), 20);
  // A size set on the label itself outranks the inherited one: the parent goes from 13 to 20
  // pixels and this label stays at 16.
  EXPECT_EQ(styled->font().pixelSize(), 16);
}

TEST(ControlFactory, FittedAndWrappedLabelsSizeToTheirText) {
  QWidget parent;
  QLabel* fitted = NewFittedLabel(&parent, "Label_Fitted", "ESTIMATED COOLING CAPACITY (W)", QPoint(16, 600));
  EXPECT_EQ(fitted->pos(), QPoint(16, 600));
  EXPECT_EQ(fitted->size(), fitted->sizeHint());

  const QString longText = "Minimum recommended section : 2 x 0.75 mm² connected to earth at one point.";
  QLabel* wrapped = NewWrappedLabel(&parent, "Label_Wrapped", longText, 12, 30, 120);
  EXPECT_EQ(wrapped->geometry().topLeft(), QPoint(12, 30));
  EXPECT_EQ(wrapped->width(), 120);
  EXPECT_TRUE(wrapped->wordWrap());
  EXPECT_GT(wrapped->height(), wrapped->fontMetrics().height());  // more than one line at this width
  // Empty text has no line to measure, yet the label must still come out 16 pixels high, not
  // collapse to nothing.
  EXPECT_EQ(NewWrappedLabel(&parent, "Label_Empty", QString(), 0, 0, 120)->height(), 16);
}

TEST(ControlFactory, PictureButtonsKeepTheirSizeAndPlaceTheirCaption) {
  QWidget parent;
  // Skins whose pictures carry their icon on the left write the caption beside it.
  const struct {
    int skin;
    bool beside;
  } cases[] = {{25, true}, {27, true}, {30, true}, {26, false}, {31, false}, {-1, false}};
  for (const auto& c : cases) {
    TAA_ButtonEx* b = NewPictureButton(&parent, "AA_Button", c.skin, QRect(5, 6, 130, 34), "NEXT");
    EXPECT_FALSE(b->AutoSize()) << c.skin;
    EXPECT_EQ(b->geometry(), QRect(5, 6, 130, 34)) << c.skin;
    EXPECT_EQ(b->Caption(), "NEXT");
    EXPECT_EQ(b->FontColor(), QColor(Qt::white));
    // Comparing two booleans checks both directions: skin 25 must be left-aligned with the offset,
    // while skin 26 must have neither.
    EXPECT_EQ(b->Alignment() == Qt::AlignLeft, c.beside) << c.skin;
    EXPECT_EQ(b->AlignmentOffset() == kSkinIconSize + 4, c.beside) << c.skin;
  }
  TAA_ButtonEx* styled = NewPictureButton(&parent, "AA_Button_Close", -1, QRect(0, 0, 130, 34), "CLOSE",
                                          TTextLook().Bolded().Sized(14).InFamily("Liberation Sans Narrow"));
  EXPECT_TRUE(styled->font().bold());
  EXPECT_EQ(styled->font().pixelSize(), 14);
  EXPECT_EQ(styled->font().family(), "Liberation Sans Narrow");

  TAA_ButtonEx* icon = NewIconButton(&parent, "AA_ButtonEx_Legend", "Legend", 11, QPoint(225, 540));
  // The caller gives only the corner; both sides come from kSkinIconSize.
  EXPECT_EQ(icon->geometry(), QRect(225, 540, kSkinIconSize, kSkinIconSize));
  EXPECT_FALSE(icon->AutoSize());
  EXPECT_EQ(icon->toolTip(), "Legend");
  // Compared by pointer: the button must show the very picture the resource form holds under that
  // name, not an equal copy.
  EXPECT_EQ(icon->CurrentPicture(), FormResource()->Picture("ImageIdle_" + SkinSetName(11)));

  // A button its page skins later takes its picture's size.
  TAA_ButtonEx* later = NewButton(&parent, "AA_ButtonEx_Detail", QRect(0, 0, 34, 34), "Click here to show detail.");
  EXPECT_TRUE(later->AutoSize());
  EXPECT_EQ(later->toolTip(), "Click here to show detail.");
  EXPECT_EQ(later->CurrentPicture(), nullptr);
  // The hint may be left out, and the tool tip then stays empty.
  EXPECT_TRUE(NewButton(&parent, "AA_Button_Next_Grouping", QRect(0, 0, 130, 36))->toolTip().isEmpty());
}
