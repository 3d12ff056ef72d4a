// The drawing steps on the started program, on the paths no other test walks: a drawing that
// cannot be created, leaving the press-fitted options without a change, the power supply of a
// unit of two identical modules.
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "platform/data/DB.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/ui/uForm_Lokring_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/drawing_steps/DrawingStepsFixture.h"

namespace qvtest {
namespace {

const char* const kCreationError = "An error occurred when creating the drawing. Operation aborted.";

class FailingDrawingTest : public DrawingStepsTest {
 protected:
  void SetUp() override {
    // The first three drawings cannot be stored; the fourth can (so that a page that kept trying
    // would end).
    extraSql = {"CREATE GENERATOR DRAWING_FAILURES", "CREATE EXCEPTION DRAWING_REFUSED 'refused'",
                "CREATE TRIGGER DRAWING_REFUSE FOR DRAWING BEFORE INSERT AS BEGIN "
                "IF (GEN_ID(DRAWING_FAILURES, 1) <= 3) THEN EXCEPTION DRAWING_REFUSED; END"};
    DrawingStepsTest::SetUp();
  }
};

// The first visit creates the grouping's first drawing; when that fails the page says so once
// and stays without a drawing; New tries once per click.
TEST_F(FailingDrawingTest, AFirstDrawingThatCannotBeCreatedIsReportedOnce) {
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  QApplication::processEvents();
  TForm_Piping_Drawing_Menu* page = Form_Piping_Drawing_Menu;
  EXPECT_EQ(dialogs, QStringList{kCreationError});
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 0);
  EXPECT_FALSE(page->NextEnabled);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);

  click(page->AA_ButtonEx_New_Drawing);
  QApplication::processEvents();
  EXPECT_EQ(dialogs, (QStringList{kCreationError, kCreationError}));
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 0);
  // The third refusal is the last: the next click makes the drawing.
  click(page->AA_ButtonEx_New_Drawing);
  click(page->AA_ButtonEx_New_Drawing);
  QApplication::processEvents();
  EXPECT_EQ(dialogs.size(), 3);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 1);
  EXPECT_TRUE(page->NextEnabled);
}

}  // namespace
}  // namespace qvtest
