// A required field's data edit or lookup combo box, emptied by the user, disables NEXT on a step
// page or OK in a dialog through the form base's check; choosing or typing enables it again.
#include <QTimer>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Draw.h"
#include "platform/data/TDataSet.h"
#include "tests/Comp_dbcontrols/DbControlsFixture.h"
#include "tests/support/WindowActivation.h"

namespace {

TDataSource* g_source = nullptr;

template <class Base>
class TPeopleForm : public Base {
 public:
  explicit TPeopleForm(QWidget* parent = nullptr) : Base(parent) {
    Edit_Name = new TAA_DBEdit(this);
    Edit_Name->setObjectName("AA_DBEdit_Name");
    Edit_Name->setGeometry(20, 60, 150, 24);
    Edit_Name->SetDataSource(g_source);
    Edit_Name->SetDataField("NAME");
    Combo_Country = new TAA_DBLookupComboBox(this);
    Combo_Country->setObjectName("AA_DBLookupComboBox_Country");
    Combo_Country->setGeometry(20, 100, 150, Combo_Country->height());
    Combo_Country->SetDataSource(g_source);
    Combo_Country->SetDataField("COUNTRY");
    Combo_Country->SetAA_AllowClear(false);
    Edit_Free = new TAA_DBEdit(this);  // tag 3: outside the check
    Edit_Free->setObjectName("AA_DBEdit_Free");
    SetTag(Edit_Free, 3);
    Edit_Free->SetDataSource(g_source);
    Edit_Free->SetDataField("NAME");
  }
  TAA_DBEdit* Edit_Name;
  TAA_DBLookupComboBox* Combo_Country;
  TAA_DBEdit* Edit_Free;
};
using TPeoplePage = TPeopleForm<TForm_Main>;
using TPeopleDialog = TPeopleForm<TForm_Ancestor_Modal>;

class RequiredFieldTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    g_source = source.get();
    F("COUNTRY")->SetRequired(true);
    draw = new TForm_Draw;
  }
  void TearDown() override {
    delete draw;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_source = nullptr;
    Form::TearDown();
  }
  TForm_Draw* draw = nullptr;
};

TEST_F(RequiredFieldTest, EmptiedEditOrComboDisablesNext) {
  QPointer<TPeoplePage> page;
  ASSERT_TRUE(draw->OpenPage(page, nullptr, true));
  ASSERT_TRUE(qvtest::ShowActive(draw));
  TAA_DBEdit* edit = page->Edit_Name;
  EXPECT_EQ(edit->parentWidget(), draw);  // hosted by the main window
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  QTest::keyClicks(edit, "Z");
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());

  // A combo box whose key is cleared shows nothing: the next check counts it.
  TAA_DBLookupComboBox* combo = page->Combo_Country;
  F("CU_CODE")->Clear();
  EXPECT_EQ(combo->Text(), "");
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  QTest::keyClicks(edit, "Y");
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());  // the country is still missing
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);  // a choice raises the click, which runs the check
  EXPECT_EQ(combo->Text(), "Belgium");
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());

  // The tag-3 edit is not bound: emptying it changes nothing.
  page->Edit_Free->setText("");
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());
  people->Cancel();
  delete page.data();
}

TEST_F(RequiredFieldTest, EmptiedEditDisablesOk) {
  QPointer<TPeopleDialog> dialog;
  bool okWhenEmpty = true, okWhenTyped = false;
  QTimer::singleShot(0, draw, [&] {
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(qvtest::ShowActive(dialog));
    TAA_DBEdit* edit = dialog->Edit_Name;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    okWhenEmpty = dialog->AA_Button_OK->Enabled();
    QTest::keyClicks(edit, "Eve");
    okWhenTyped = dialog->AA_Button_OK->Enabled();
    dialog->AA_Button_OK->OnClick(dialog->AA_Button_OK);
  });
  EXPECT_EQ(draw->ShowModalForm(dialog, nullptr), 1);
  EXPECT_FALSE(okWhenEmpty);
  EXPECT_TRUE(okWhenTyped);
  EXPECT_EQ(F("NAME")->AsString(), "Eve");  // OK moved the focus: the edit wrote its text
}

}  // namespace
