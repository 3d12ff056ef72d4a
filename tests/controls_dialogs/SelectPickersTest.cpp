// The pickers of the revision's central control, gateway, optional central control, timer and
// screen over the catalogue, driven through their widgets while they run modally.
#include <QLabel>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Project.h"
#include "controls/ui/uForm_Selection_Select_CSS.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/i18n/LangManager.h"
#include "platform/ibx/IBQuery.h"
#include "tests/selection_dialogs/DialogFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"
#include "tests/support/ModalWatch.h"

namespace qvtest {
namespace {

// The revision's choices, none of them the first of its list.
const QStringList kRevisionChoices = {
    "UPDATE REVISION SET RE_CS_CODE = 'NORVA-W9', RE_CCS_GATEWAY = 'GAVIT-S7', RE_GAVIT_SMS = 'QRN-W1', "
    "RE_CCS_TI_CODE = 'TMR-W2', RE_CCS_SC_CODE = 'SCR-7', RE_NUMBER_OF_CSS = 1, RE_NB_CCS_GATEWAY = 2 "
    "WHERE RE_ID = 1"};
const char* const kRevisionRow =
    "SELECT RE_CS_CODE || '|' || RE_CCS_GATEWAY || '|' || RE_GAVIT_SMS || '|' || RE_CCS_TI_CODE || '|' || "
    "RE_CCS_SC_CODE FROM REVISION WHERE RE_ID = 1";
const char* const kRevisionChoicesText = "NORVA-W9|GAVIT-S7|QRN-W1|TMR-W2|SCR-7";

// One picker: which dialog, its parameter, the list it must show and the codes of that list.
enum class TPicker { Css, Timer, Screen };
struct TPickerCase {
  const char* name;
  TPicker picker;
  int kind;
  const char* caption;
  const char* codeField;
  const char* preselected;  // the revision's choice
  const char* other;        // another code of the list
  int otherRecNo;
};

const TPickerCase kPickers[] = {
    {"central-control", TPicker::Css, 1, "SELECT A CCS OR GATEWAY", "SS_CODE", "NORVA-W9", "QRN-W1", 3},
    {"gateway", TPicker::Css, 2, "SELECT A CCS OR GATEWAY", "SS_CODE", "GAVIT-S7", "GAVIT-M2", 1},
    {"optional-central-control", TPicker::Css, 3, "SELECT A CCS OR GATEWAY", "SS_CODE", "QRN-W1", "MVQ-5S", 1},
    {"timer", TPicker::Timer, 0, "SELECT A NEW CCS TIMER", "TI_CODE", "TMR-W2", "MVQ-5T", 1},
    {"screen", TPicker::Screen, 0, "SELECT A NEW CCS SCREEN", "SC_CODE", "SCR-7", "SCR-10", 1},
};

class SelectPickersTest : public DialogTest {
 protected:
  void SetUp() override {
    createModules = false;
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    Exec(userPath, kRevisionChoices);
  }
  void TearDown() override {
    DataModule_Project = nullptr;
    project.reset();
    DialogTest::TearDown();
  }
  // Reference changes first, then the modules and the open project, as start-up leaves them.
  void Start(const QStringList& referenceChanges = {}) {
    if (!referenceChanges.isEmpty()) Exec(refPath, referenceChanges);
    CreateModules();
    project = std::make_unique<TDataModule_Project>(nullptr, false);
    DataModule_Project = project.get();
    project->OpenProject(1);
    ASSERT_TRUE(project->IBQuery_Revision->Locate("RE_ID", 1));
  }

  TIBQuery* listOf(const TPickerCase& c) const {
    switch (c.picker) {
      case TPicker::Css: return TForm_Selection_Select_CSS::ListOfKind(c.kind);
      case TPicker::Timer: return sel->IBQ_lkup_Timer;
      case TPicker::Screen: return sel->IBQ_lkup_Screen;
    }
    return nullptr;
  }

  // Shows the picker modally; the steps run inside its modal loop and must close it.
  int Show(const TPickerCase& c, std::function<void(TForm_Select_Reference_List*)> steps) {
    return Show(c.picker, c.kind, std::move(steps));
  }
  int Show(TPicker picker, int kind, std::function<void(TForm_Select_Reference_List*)> steps) {
    ModalWatch modals;
    modals.Expect("TForm_Select_Reference_List", [steps](QWidget* w) {
      auto* dialog = static_cast<TForm_Select_Reference_List*>(w);
      Activate(dialog);
      steps(dialog);
    });
    infos = TForm_Infos(TForm_Params{kind});
    int result = -1;
    switch (picker) {
      case TPicker::Css: result = draw->ShowModalForm(Form_Selection_Select_CSS, nullptr, &infos); break;
      case TPicker::Timer: result = draw->ShowModalForm(Form_Selection_Select_Timer_CSS, nullptr, &infos); break;
      case TPicker::Screen: result = draw->ShowModalForm(Form_Selection_Select_Screen_CSS, nullptr, &infos); break;
    }
    EXPECT_TRUE(modals.Stray.isEmpty()) << modals.Stray.join(", ").toStdString();
    EXPECT_TRUE(modals.Unanswered().isEmpty()) << "the picker never showed";
    return result;
  }

  static QString current(TDataSet* list, const char* field) {
    return list && list->Active() && !list->IsEmpty() ? list->FieldByName(field)->AsString() : QString();
  }
  // The record the grid shows as its current row (counted from 1), 0 without one.
  static int shownRecNo(TAA_DBGrid* grid) {
    TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->DataSet() : nullptr;
    if (!data || !data->Active() || data->IsEmpty()) return 0;
    return grid->TAA_CustomGrid::CurrentRow() - grid->TitleOffset() + data->RecNo() - grid->DataLink()->ActiveRecord();
  }
  void expectRevisionUntouched() {
    EXPECT_EQ(committed(kRevisionRow).toString(), kRevisionChoicesText);
    EXPECT_EQ(Pending(kRevisionRow).toString(), kRevisionChoicesText);
    EXPECT_EQ(project->IBQuery_Revision->State(), dsBrowse);
  }

  std::unique_ptr<TDataModule_Project> project;
  TForm_Infos infos;
};

TEST_F(SelectPickersTest, EachPickerOpensOnTheRevisionsChoiceAndOkHandsBackTheClickedRow) {
  Start();
  for (const TPickerCase& c : kPickers) {
    SCOPED_TRACE(c.name);
    TIBQuery* list = listOf(c);
    const int result = Show(c, [&](TForm_Select_Reference_List* d) {
      EXPECT_EQ(d->Label_Title->text(), c.caption);
      EXPECT_EQ(d->size(), QSize(348, 324));
      EXPECT_EQ(d->Grid->GetDataSource()->DataSet(), list);
      EXPECT_EQ(current(list, c.codeField), c.preselected);
      EXPECT_EQ(shownRecNo(d->Grid), list->RecNo());
      EXPECT_TRUE(d->AA_Button_OK->Enabled());
      Grab(d, QStringLiteral("picker-%1").arg(c.name));
      ClickGridCell(d->Grid, d->Grid->Columns()[1]->FieldName(), c.otherRecNo);
      EXPECT_EQ(current(list, c.codeField), c.other);
      Click(d->AA_Button_OK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(infos.Result<QString>(0), c.other);
    // The caller reads the choice from the same list; nothing is written for it.
    EXPECT_EQ(current(list, c.codeField), c.other);
    expectRevisionUntouched();
  }
}

TEST_F(SelectPickersTest, CancelWritesNothingAndTheListKeepsTheRowTheUserMovedTo) {
  Start();
  for (const TPickerCase& c : kPickers) {
    SCOPED_TRACE(c.name);
    TIBQuery* list = listOf(c);
    QString movedTo;
    const int result = Show(c, [&](TForm_Select_Reference_List* d) {
      EXPECT_EQ(current(list, c.codeField), c.preselected);
      d->Grid->setFocus();
      QTest::keyClick(Focused(d), Qt::Key_Up);
      movedTo = current(list, c.codeField);
      EXPECT_NE(movedTo, c.preselected);
      Click(d->AA_Button_Cancel);
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(infos.Results.isEmpty());
    EXPECT_EQ(current(list, c.codeField), movedTo);
    expectRevisionUntouched();
  }
}

TEST_F(SelectPickersTest, EnterAndADoubleClickChooseTheCurrentRowAndEscapeCancels) {
  Start();
  const TPickerCase& gateway = kPickers[1];
  // Enter on the grid takes the row the keyboard moved to.
  int result = Show(gateway, [](TForm_Select_Reference_List* d) {
    d->Grid->setFocus();
    QTest::keyClick(Focused(d), Qt::Key_Down);
    QTest::keyClick(Focused(d), Qt::Key_Return);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(infos.Result<QString>(0), "QRN-G1");
  // Double clicks through the window (press, release, double click, release): on a row it takes
  // that row once, the first press moving there; on the titles it chooses nothing, and Escape
  // leaves. (The dialog may be gone when the gesture's last event has been delivered.)
  const struct {
    qvtest::TDoubleClickSite site;
    bool onRow;
    int accepted;
    const char* chosen;
  } doubleClicks[] = {{{"controls/ui/uForm_Selection_Select_CSS.cpp", "Grid"}, true, 1, "GAVIT-M2"},
                      {{"controls/ui/uForm_Selection_Select_CSS.cpp", "TForm_Select_Reference_List::eventFilter"}, false, 0, ""}};
  for (const auto& row : doubleClicks) {
    SCOPED_TRACE(row.site.Wiring);
    int accepted = 0;
    Show(gateway, [&row, &accepted](TForm_Select_Reference_List* d) {
      QObject::connect(d, &QDialog::accepted, [&accepted] { ++accepted; });
      TDataSet* data = d->Grid->GetDataSource()->DataSet();
      const int col = 1 + d->Grid->IndicatorOffset();
      const int line = row.onRow ? d->Grid->TitleOffset() + 1 - (data->RecNo() - d->Grid->DataLink()->ActiveRecord()) : 0;
      const QPointer<TForm_Select_Reference_List> dialog(d);
      qvtest::UserDoubleClick(d->Grid->viewport(), d->Grid->GetCellBounds(col, line).center());
      if (row.onRow || !dialog) return;
      EXPECT_TRUE(dialog->isVisible());
      dialog->Grid->setFocus();
      QTest::keyClick(Focused(dialog), Qt::Key_Escape);
    });
    EXPECT_EQ(accepted, row.accepted);
    if (row.onRow) {
      EXPECT_EQ(infos.Result<QString>(0), row.chosen);
    }
  }
  expectRevisionUntouched();
}

// A choice the list no longer holds, or none at all, leaves the list on its first row.
TEST_F(SelectPickersTest, AChoiceNoLongerInForceOrNoneLeavesTheFirstRow) {
  Exec(userPath, {"UPDATE REVISION SET RE_GAVIT_SMS = NULL, RE_CCS_SC_CODE = '' WHERE RE_ID = 1"});
  Start({"UPDATE CENTRAL_STATION_SYSTEM SET SS_REF_STATE = 1 WHERE SS_CODE IN ('NORVA-W9', 'GAVIT-S7')",
         "UPDATE TIMER SET TI_REF_STATE = 1 WHERE TI_CODE = 'TMR-W2'"});
  const struct {
    const char* name;
    TPicker picker;
    int kind;
    const char* codeField;
    const char* first;
  } cases[] = {
      {"central control out of force", TPicker::Css, 1, "SS_CODE", "MVQ-5S"},
      {"gateway out of force", TPicker::Css, 2, "SS_CODE", "GAVIT-M2"},
      {"no optional central control", TPicker::Css, 3, "SS_CODE", "MVQ-5S"},
      {"timer out of force", TPicker::Timer, 0, "TI_CODE", "MVQ-5T"},
      {"empty screen", TPicker::Screen, 0, "SC_CODE", "SCR-10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = Show(c.picker, c.kind, [&](TForm_Select_Reference_List* d) {
      TDataSet* list = d->Grid->GetDataSource()->DataSet();
      ASSERT_TRUE(list);
      EXPECT_EQ(list->RecNo(), 1);
      EXPECT_EQ(current(list, c.codeField), c.first);
      EXPECT_EQ(shownRecNo(d->Grid), 1);
      Click(d->AA_Button_OK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(infos.Result<QString>(0), c.first);
  }
  // The retired rows are not offered at all.
  EXPECT_FALSE(sel->IBQ_lkup_CCS->Locate("SS_CODE", "NORVA-W9"));
  EXPECT_FALSE(sel->IBQ_lkup_Timer->Locate("TI_CODE", "TMR-W2"));
}

TEST_F(SelectPickersTest, AnEmptyListOffersNoOk) {
  Start({"UPDATE TIMER SET TI_REF_STATE = 1"});
  // No timer in force: the list is empty, OK is off and Enter does not close.
  int result = Show(TPicker::Timer, 0, [](TForm_Select_Reference_List* d) {
    EXPECT_FALSE(d->HasRows());
    EXPECT_FALSE(d->AA_Button_OK->Enabled());
    Grab(d, QStringLiteral("picker-timer-empty"));
    Click(d->AA_Button_OK);
    QTest::keyClick(Focused(d), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    Click(d->AA_Button_Cancel);
  });
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(infos.Results.isEmpty());
  // A kind the central-control picker does not know shows no list.
  for (int kind : {0, 4}) {
    SCOPED_TRACE(kind);
    result = Show(TPicker::Css, kind, [](TForm_Select_Reference_List* d) {
      EXPECT_EQ(d->Grid->GetDataSource()->DataSet(), nullptr);
      EXPECT_FALSE(d->AA_Button_OK->Enabled());
      QTest::keyClick(Focused(d), Qt::Key_Return);
      EXPECT_TRUE(d->isVisible());
      QTest::keyClick(Focused(d), Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
  }
  expectRevisionUntouched();
}

// Without an open revision there is no choice to show: the first row.
TEST_F(SelectPickersTest, WithoutARevisionTheListStartsOnItsFirstRow) {
  Start();
  project->CloseProject();
  const int result = Show(TPicker::Css, 2, [](TForm_Select_Reference_List* d) {
    EXPECT_EQ(current(d->List(), "SS_CODE"), "GAVIT-M2");
    Click(d->AA_Button_Cancel);
  });
  EXPECT_EQ(result, 2);
}

// The captions and the column title follow the user's language.
TEST_F(SelectPickersTest, ThePickersSpeakTheUsersLanguage) {
  Start();
  i18n::TLanguageManager& lang = i18n::LangManager();
  lang.ScanForLangFiles(QStringLiteral(QV_LANGUAGE_DIR));
  ASSERT_TRUE(lang.SetLanguageID(1036));
  const auto english = qScopeGuard([&] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    TPicker picker;
    int kind;
    const char* caption;
  } cases[] = {{TPicker::Css, 2, "CHOISIR UNE CCS OU UNE PASSERELLE"},
               {TPicker::Timer, 0, "CHOISIR UN NOUVEAU PROGRAMMATEUR DE CCS"},
               {TPicker::Screen, 0, "CHOISIR UN NOUVEL ÉCRAN DE CCS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    Show(c.picker, c.kind, [&](TForm_Select_Reference_List* d) {
      EXPECT_EQ(d->Label_Title->text(), QString::fromUtf8(c.caption));
      EXPECT_EQ(d->Grid->Columns()[1]->Title().Caption(), QString::fromUtf8("RÉFÉRENCE"));
      Click(d->AA_Button_Cancel);
    });
  }
}

}  // namespace
}  // namespace qvtest
