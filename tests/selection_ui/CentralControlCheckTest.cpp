// The indoor-unit step's check of a heat exchanger against the revision's central control and
// gateway: the type chosen in the grid's list with keys, judged by the controls rules.
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "app/uDataModule_Project.h"
#include "tests/selection_ui/IndoorStepFixture.h"
#include "tests/support/WindowActivation.h"

namespace {

using qvtest::IndoorStepTest;

class CentralControlCheckTest : public IndoorStepTest {
 protected:
  // Chooses the type in the current line's type list: F2, the list dropped with Alt+Down, its
  // rows walked down to the type, Return.
  void chooseType(const QString& type) {
    TAA_DBGrid* g = grid();
    g->SetSelectedIndex(ColumnByFieldName(g, "lkup_Picture")->Index());
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F2);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(g->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    // The grid drops a lookup's list by itself when its editor shows.
    if (!editor->ListVisible()) QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    qvtest::AwaitPopupKeyboard();  // the hand's keys come once the list has the keyboard
    ASSERT_TRUE(editor->ListVisible());
    TAA_jvPopupDataList* list = editor->LookupList();
    for (int i = 0; i < 40 && list->KeyText() != type; ++i) QTest::keyClick(editor, Qt::Key_Down);
    for (int i = 0; i < 40 && list->KeyText() != type; ++i) QTest::keyClick(editor, Qt::Key_Up);
    ASSERT_EQ(list->KeyText(), type);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(qvtest::TimersFired({&Form_Selection->Timer_Event_Change_IS_IU_CODE, &Form_Selection->Timer_SetFocus}));
  }
};

// One line of the control bus (or of a range whose heat exchangers stand alone) in the revision
// whose devices the case gives, on the central control or not; it becomes a heat exchanger.
TEST_F(CentralControlCheckTest, AHeatExchangerMustFitTheRevisionsCentralControlAndGateway) {
  const QString vorRefused =
      "VOR cannot be used because it is not compatible with GAVIT-S7 used in this revision number";
  const QString resetQuestion = "Warning ! If you choose this CCS, all revision RCS will be deleted.";
  struct Case {
    const char* devices;
    const char* category;
    int onCentral;
    int answer;  // to the question of the wired central control
    bool accepted;
    QString message;
  } cases[] = {
      {"RE_CCS_GATEWAY = 'GAVIT-S7'", "TRELLIS", 1, mrYes, false, vorRefused},
      {"RE_CCS_GATEWAY = 'GAVIT-S7'", "TRELLIS", 0, mrYes, true, ""},
      {"RE_CS_CODE = 'MVQ-5S', RE_CCS_GATEWAY = 'GAVIT-S7'", "TRELLIS", 1, mrYes, false, vorRefused},
      {"RE_CS_CODE = 'MVQ-5S', RE_CCS_GATEWAY = 'GAVIT-M2'", "TRELLIS", 1, mrYes, true, ""},
      {"RE_CS_CODE = 'QRN-W1'", "TRELLIS", 0, mrNo, false, resetQuestion},
      {"RE_CS_CODE = 'QRN-W1'", "TRELLIS", 0, mrYes, true, resetQuestion},
      {"RE_CS_CODE = 'QRN-W1'", "TRELLIS", 1, mrNo, true, ""},
      {"RE_CS_CODE = NULL", "TRELLIS", 1, mrYes, true, ""},
      // A heat exchanger of a range where it is no unit of the bus is not asked about.
      {"RE_CCS_GATEWAY = 'GAVIT-S7'", "VRF2PKVL", 1, mrYes, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.devices) + " " + c.category + (c.onCentral ? " on the CCS" : ""));
    TearDown();
    SetUp();
    answerYesNo = c.answer;
    DataModule_Project->OpenProject(1);
    qvtest::AppDbTest::Exec(user(), {QStringLiteral("UPDATE REVISION SET RE_DATE = '2026-01-05', %1 WHERE RE_ID = 1").arg(c.devices)});
    DataModule_Project->IBQuery_Revision->Close();
    DataModule_Project->IBQuery_Revision->Open();
    ASSERT_TRUE(DataModule_Project->IBQuery_Revision->Locate("RE_ID", 1));
    enter(2, 1,
          {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 1)",
           QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                          "IS_SS_CODE) VALUES (1, 1, 'QJX', '%1', %2)")
               .arg(c.category)
               .arg(c.onCentral),
           "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"});
    ASSERT_TRUE(goToRoomLine(0));
    const int before = dialogs.size();
    chooseType("VOR");
    const QStringList shown = dialogsSince(before);
    EXPECT_EQ(lines()->FieldByName("IS_IU_TYPE")->AsString(), c.accepted ? "VOR" : "QJX");
    if (c.message.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    } else {
      ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
      EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
    }
  }
}

}  // namespace
