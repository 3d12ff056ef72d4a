#pragma once
// Clicks on a data grid's cells as a user does, for the widget tests of any page or dialog.
#include <QTest>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "tests/support/Waits.h"

namespace qvtest {

// The middle of a grid cell in the grid's viewport: the column of the field, the record's row on
// screen (recNo counted from 1 as the data set counts them).
inline QPoint GridCellPoint(TAA_DBGrid* grid, const QString& field, int recNo) {
  TDataSet* data = grid->GetDataSource()->DataSet();
  const int col = ColumnByFieldName(grid, field)->Index() + grid->IndicatorOffset();
  const int row = grid->TitleOffset() + recNo - (data->RecNo() - grid->DataLink()->ActiveRecord());
  return grid->GetCellBounds(col, row).center();
}

// A click in the middle of a grid cell, once the grid takes clicks. While a change it deferred to
// a short timer of its page is still to run, the grid holds its input (the hourglass shows) and
// drops a click, which a user repeats: the test waits instead, or the cell would stay the one
// edited before.
inline void ClickGridCell(TAA_DBGrid* grid, const QString& field, int recNo) {
  EXPECT_TRUE(QTest::qWaitFor([grid] { return !grid->IsInputLocked(); }, kWaitCeilingMs))
      << "the grid still holds its input; the click on " << field.toStdString() << " would be lost";
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, GridCellPoint(grid, field, recNo));
}

}  // namespace qvtest
