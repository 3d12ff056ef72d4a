/*
 * Checks that one call to SetGridTitleFont restyles the grid's own title and the title of both
 * columns added beforehand: the family passed in, 11 pixels high, bold and white.
 */
#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/ui/uGridRoutines.h"

TEST(GridRoutines, SetGridTitleFontSetsTheGridAndEveryColumnTitle) {
  TAA_DBGrid grid;
  grid.Columns().Add()->SetFieldName("A");
  grid.Columns().Add()->SetFieldName("B");
  SetGridTitleFont(&grid, "Liberation Sans Narrow");
  for (const QFont& f : {grid.TitleFont(), grid.Columns()[0]->Title().Font(), grid.Columns()[1]->Title().Font()}) {
    EXPECT_EQ(f.family(), "Liberation Sans Narrow");
    EXPECT_EQ(f.pixelSize(), 11);
    EXPECT_TRUE(f.bold());
  }
  EXPECT_EQ(grid.TitleFontColor(), QColor(Qt::white));
  EXPECT_EQ(grid.Columns()[1]->Title().FontColor(), QColor(Qt::white));
  SetGridTitleFont(nullptr, "Liberation Sans");  // nothing without a grid
}
