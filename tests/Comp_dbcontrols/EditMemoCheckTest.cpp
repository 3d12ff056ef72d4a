// The data edit, memo (with its zoom window) and check box over an in-memory table, driven by
// key and mouse events.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "platform/data/TDataSet.h"
#include "tests/Comp_dbcontrols/DbControlsFixture.h"
#include "tests/support/Waits.h"

namespace {

// Two edits share one source, so both follow the same record. The name edit is created first,
// which in Qt also puts it first in the tab order: Tab or Enter in it leads to the other.
class EditTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    name = new TAA_DBEdit(form.get());
    name->setObjectName("AA_DBEdit_Name");
    name->setGeometry(40, 20, 150, 24);
    name->SetDataSource(source.get());
    name->SetDataField("NAME");
    other = new TAA_DBEdit(form.get());
    other->setObjectName("AA_DBEdit_Flag");
    other->setGeometry(40, 60, 150, 24);
    other->SetDataSource(source.get());
    other->SetDataField("FLAG");
  }
  TAA_DBEdit* name = nullptr;
  TAA_DBEdit* other = nullptr;
};

TEST_F(EditTest, FollowsTheRecordAndWritesOnExit) {
  ShowForm();
  EXPECT_EQ(name->text(), "Alice");
  EXPECT_EQ(name->maxLength(), 20);  // a text field's size
  people->Next();
  EXPECT_EQ(name->text(), "Bob");
  people->Last();
  EXPECT_EQ(name->text(), "Carol");
  EXPECT_EQ(other->text(), "7");

  name->setFocus();
  // The caret goes to the end first, so the letters extend the text: "Carol" and "ine" give
  // "Caroline".
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClicks(name, "ine");
  EXPECT_EQ(people->State(), dsEdit);  // typing put the record in edit
  EXPECT_EQ(F("NAME")->AsString(), "Carol");  // written only when the focus leaves
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(F("NAME")->AsString(), "Caroline");
  people->Post();
  // Moving away and back reloads the edit from the posted record, so the next check doesn't just
  // see the typed text.
  people->First();
  people->Last();
  EXPECT_EQ(name->text(), "Caroline");
}

TEST_F(EditTest, EscapeReloadsAndEnterMovesOn) {
  ShowForm();
  name->setFocus();
  QTest::keyClicks(name, "zz");
  // The focus hasn't left the edit, so the field still holds "Alice" and Escape can take the text
  // back from it.
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(name->text(), "Alice");
  EXPECT_EQ(name->selectedText(), "Alice");
  EXPECT_EQ(people->State(), dsEdit);  // the record stays in edit
  // Back to browse, so that the dsBrowse check below shows the refused letter didn't start an
  // edit.
  people->Cancel();
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_TRUE(other->hasFocus());
  // An integer field refuses letters; digits go in.
  QTest::keyClicks(other, "a");
  EXPECT_EQ(other->text(), "1");
  EXPECT_EQ(people->State(), dsBrowse);
  QTest::keyClick(other, Qt::Key_End);
  QTest::keyClicks(other, "2");
  EXPECT_EQ(other->text(), "12");
}

TEST_F(EditTest, RefusesEditsWhenReadOnly) {
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"control", [&] { name->SetReadOnly(true); }},
      {"field", [&] { F("NAME")->SetReadOnly(true); }},
      {"data set", [&] { people->SetReadOnly(true); }},
      {"show-only while browsing", [&] {
         // Show-only blocks typing here only because the data set is browsing; the other three
         // cases block it by a read-only flag.
         name->SetAA_DataSource(source.get());
         name->SetAA_DataField("NAME");
         name->SetAA_ShowOnly(true);
       }},
  };
  ShowForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, "x");
    // Backspace is tried as well as a letter, since deleting is also an edit and must neither
    // change the text nor put the record in edit.
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(name->text(), "Alice");
    EXPECT_EQ(people->State(), dsBrowse);
    other->setFocus();
    // Lifts the blocks of all four cases, whichever was set, so that the next case is refused by
    // its own block alone.
    name->SetReadOnly(false);
    name->SetAA_ShowOnly(false);
    F("NAME")->SetReadOnly(false);
    people->SetReadOnly(false);
  }
}

// Proper case changes only the typed letters that start a word. In "jean paul" the j and the p
// after the space go up; x typed before "ab" gives "Xab" with the old letters untouched; "Cd"
// typed after "ab" keeps its capital and gives "abCd".
TEST_F(EditTest, ProperCaseUppersWordStarts) {
  struct Case {
    TCaseMode mode;
    const char* start;
    int caret;
    const char* typed;
    const char* result;
  } cases[] = {
      {cmProperCase, "", 0, "jean paul", "Jean Paul"},
      {cmProperCase, "ab", 0, "x", "Xab"},
      {cmProperCase, "ab", 2, "Cd", "abCd"},
      {cmUpperCase, "", 0, "abc", "ABC"},
      {cmLowerCase, "", 0, "AbC", "abc"},
  };
  ShowForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    people->Edit();
    F("NAME")->SetAsString(c.start);
    name->SetAA_CaseMode(c.mode);
    name->setFocus();
    // Set after the focus, so that taking the focus can't move the caret away from the case's
    // position.
    name->setCursorPosition(c.caret);
    QTest::keyClicks(name, c.typed);
    EXPECT_EQ(name->text(), c.result);
    // Leaving the edit writes its text into the record while that is still in edit; Cancel then
    // drops it, and the next case starts from the stored row.
    other->setFocus();
    people->Cancel();
  }
}

TEST_F(EditTest, ShowOnlyFollowsTheDataSetState) {
  ShowForm();
  const QColor parentColour = ParentBrushColor(name);
  name->SetAA_DataSource(source.get());
  name->SetAA_DataField("NAME");
  name->SetAA_ShowOnly(true);
  EXPECT_TRUE(name->ReadOnly());
  EXPECT_EQ(ControlColor(name), parentColour);
  // With ClickFocus the mouse can still enter the edit, but Tab passes it by; StrongFocus below
  // accepts both.
  EXPECT_EQ(name->focusPolicy(), Qt::ClickFocus);
  // The control itself isn't touched here: the change of the data set's state alone must unlock it
  // and swap its colour.
  people->Edit();
  EXPECT_FALSE(name->ReadOnly());
  EXPECT_EQ(ControlColor(name), WindowColor());
  EXPECT_EQ(name->focusPolicy(), Qt::StrongFocus);
  people->Post();
  EXPECT_TRUE(name->ReadOnly());
  EXPECT_EQ(ControlColor(name), parentColour);
}

TEST_F(EditTest, FocusColoursAndTheLabelLook) {
  ShowForm();
  name->SetAA_ColorOnFocus(QColor(255, 255, 200));
  name->SetAA_ColorNotOnFocus(QColor(220, 220, 220));
  // The focus starts elsewhere, so the click on the name edit is a real focus change and applies
  // the colour.
  other->setFocus();
  Click(name);
  EXPECT_EQ(ControlColor(name), QColor(255, 255, 200));
  Click(other);
  EXPECT_EQ(ControlColor(name), QColor(220, 220, 220));
  name->SetAA_ShowAsLabel(true);
  EXPECT_FALSE(name->hasFrame());
  EXPECT_TRUE(name->ReadOnly());
  Click(name);
  EXPECT_EQ(ControlColor(name), ParentBrushColor(name));  // the label look ignores the focus colour
}

TEST_F(EditTest, IndicatorBlinksBesideTheFocusedEditOnAFormOnly) {
  ShowForm();
  name->SetAA_ShowIndicator(true);
  // A short interval keeps the waits for the blink phases brief.
  name->SetAA_IndicatorInterval(20);
  // The focus moves away and back so that the edit gains it with the indicator already switched
  // on.
  other->setFocus();
  name->setFocus();
  ASSERT_NE(name->IndicatorWidget(), nullptr);
  // The mark is placed in the form's coordinates. For the edit at (40, 20) it starts at (28, 25)
  // and is 11 wide, so it ends one pixel short of the edit's left side.
  EXPECT_EQ(name->IndicatorWidget()->geometry(), QRect(name->x() - 12, name->y() + 5, 11, 9));
  // Timers may run late on a busy machine: wait for each phase rather than for a fixed time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->IndicatorWidget() == nullptr; }, qvtest::kWaitCeilingMs))
      << "the erase phase";
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->IndicatorWidget() != nullptr; }, qvtest::kWaitCeilingMs))
      << "the draw phase";
  other->setFocus();
  EXPECT_EQ(name->IndicatorWidget(), nullptr);

  // On a panel (not a form) nothing is drawn.
  auto* panel = new QWidget(form.get());
  panel->setGeometry(0, 100, 300, 100);
  panel->show();
  auto* inner = new TAA_DBEdit(panel);
  inner->SetAA_ShowIndicator(true);
  // A child added to a parent that is already visible stays hidden until shown, and a hidden edit
  // can't take the focus, so the check below would prove nothing.
  inner->show();
  inner->setFocus();
  EXPECT_EQ(inner->IndicatorWidget(), nullptr);
}

TEST_F(EditTest, AFailingWriteBackKeepsTheFocus) {
  ShowForm();
  // The handler raises while the field is being set, which makes the write-back on exit fail for
  // this one value.
  F("NAME")->OnChange = [](TField* f) {
    if (f->AsString() == "bad") DatabaseError("refused");
  };
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "bad");
  // DoExit is called directly because Qt doesn't support exceptions passing through its event
  // handling, as they would on a real focus change.
  EXPECT_THROW(name->DoExit(), EDatabaseError);
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(name->selectedText(), "bad");
  // The edit still holds "bad", so the handler is removed before the form is torn down, where
  // another write-back could raise again.
  F("NAME")->OnChange = nullptr;
}

// The plain line edit, created after the memo, is the next stop in the tab order and shows where
// the focus goes. Enter is left to the memo by default, so that a test can check what the key does
// there.
class MemoTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    memo = new TAA_DBMemo(form.get());
    memo->setObjectName("AA_DBMemo_Note");
    memo->setGeometry(20, 20, 200, 80);
    memo->SetDataSource(source.get());
    memo->SetAA_DataField("NOTE");
    memo->SetAA_EnterLikeTab(false);
    after = new QLineEdit(form.get());
    after->setGeometry(20, 120, 100, 24);
  }
  TAA_DBMemo* memo = nullptr;
  QLineEdit* after = nullptr;
};

TEST_F(MemoTest, ShowsTheBlobOrItsLabelUntilLoaded) {
  ShowForm();
  EXPECT_EQ(memo->toPlainText(), "first note");
  // With automatic display off, the next record shows the field's name in brackets instead of its
  // text. The memo stays read-only until Enter loads the text, so the label can't be edited and
  // written back as the note.
  memo->SetAutoDisplay(false);
  people->Last();
  EXPECT_EQ(memo->toPlainText(), "(NOTE)");
  EXPECT_TRUE(memo->isReadOnly());
  memo->setFocus();
  QTest::keyClicks(memo, "x");
  EXPECT_EQ(memo->toPlainText(), "(NOTE)");
  QTest::keyClick(memo, Qt::Key_Return);  // loads the text
  EXPECT_EQ(memo->toPlainText(), "third");
  QTest::keyClick(memo, Qt::Key_End);
  QTest::keyClicks(memo, "!");
  after->setFocus();
  people->Post();
  EXPECT_EQ(F("NOTE")->AsString(), "third!");
}

TEST_F(MemoTest, MaxLengthRefusesLettersAndEnterButNotBackspace) {
  ShowForm();
  memo->SetMaxLength(500);
  people->Edit();
  // Fills the memo exactly to its limit through the field, so one more letter or a line break
  // would make 501.
  F("NOTE")->SetAsString(QString(500, 'a'));
  memo->setFocus();
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "b");
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->toPlainText().size(), 500);
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_EQ(memo->toPlainText().size(), 499);
  // The Backspace left 499 characters, so a line break would fit again: if Enter adds none now,
  // that is due to this setting and not to the length limit.
  memo->SetAA_EnterLikeTab(true);
  QTest::keyClick(memo, Qt::Key_Return);  // Enter moves on instead of breaking the line
  EXPECT_TRUE(after->hasFocus());
  EXPECT_FALSE(F("NOTE")->AsString().contains('\n'));
}

TEST_F(MemoTest, ZoomWindowEditsTheSameField) {
  ShowForm();
  // The window title takes the part of the tool tip after the bar.
  memo->setToolTip("Note|The revision's note");
  memo->SetAA_AutoTab(true);
  // A text edit is a scroll area, and its mouse events arrive at the viewport, so the double click
  // goes there.
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
  TAA_ZipForm* zoom = memo->ZoomForm();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->size(), QSize(400, 208));
  EXPECT_EQ(zoom->windowTitle(), "The revision's note");
  EXPECT_EQ(zoom->Memo->toPlainText(), "first note");
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
  EXPECT_EQ(memo->ZoomForm(), zoom);  // one window per memo
  zoom->Memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(zoom->Memo, " and more");
  // The pointer clears itself when the window is destroyed, so it can be checked after the raw
  // pointer has gone stale.
  QPointer<TAA_ZipForm> closed(zoom);
  QTest::mouseClick(zoom->OKButton, Qt::LeftButton);
  // The memo forgets the window at once, while the window object itself lives on until its
  // deferred delete is handled below.
  EXPECT_EQ(memo->ZoomForm(), nullptr);
  EXPECT_EQ(people->State(), dsEdit);
  EXPECT_EQ(F("NOTE")->AsString(), "first note and more");
  EXPECT_EQ(memo->toPlainText(), "first note and more");
  EXPECT_EQ(memo->textCursor().position(), 0);
  // Asks the form for its focus widget instead of calling hasFocus, which would also need the form
  // to be the active window again.
  EXPECT_EQ(form->focusWidget(), after);  // the focus moved on after the window closed
  // Deferred deletes are normally handled on return to the event loop, which the test doesn't
  // reach, so they are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(closed);

  // Cancel, and OK of a show-only memo while the data set browses, change nothing.
  people->Post();
  memo->SetAA_DataSource(source.get());
  memo->SetAA_ShowOnly(true);
  for (bool ok : {false, true}) {
    memo->OpenZoomWindow();
    zoom = memo->ZoomForm();
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->Memo->isReadOnly());
    // Setting text from code works even in a read-only memo, so OK has a real difference to turn
    // down.
    zoom->Memo->setPlainText("changed");
    QTest::mouseClick(ok ? zoom->OKButton : zoom->CancelButton, Qt::LeftButton);
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(F("NOTE")->AsString(), "first note and more");
  }
}

TEST_F(MemoTest, AMemoDestroyedWithItsZoomWindowOpenFreesIt) {
  ShowForm();
  memo->OpenZoomWindow();
  QPointer<TAA_ZipForm> zoom = memo->ZoomForm();
  ASSERT_TRUE(zoom);
  // The zoom window must go within this delete, as no deferred deletes are run before the check.
  // Qt also takes the memo off the form's child list, so the teardown doesn't delete it twice.
  delete memo;
  EXPECT_FALSE(zoom);
}

class CheckBoxTest : public dbctest::Form {};

// FLAG 1 ticks and 0 unticks; a value that matches neither, such as 7, or a null turns the box
// grey. The field is set while the record is in edit, and Cancel restores the row for the next
// case.
TEST_F(CheckBoxTest, StateFollowsTheFieldValue) {
  auto* box = new TAA_DBCheckBox(form.get());
  box->SetDataSource(source.get());
  struct Case {
    const char* field;
    QVariant value;
    Qt::CheckState state;
  } cases[] = {
      {"FLAG", 1, Qt::Checked},         {"FLAG", 0, Qt::Unchecked},       {"FLAG", 7, Qt::PartiallyChecked},
      {"FLAG", QVariant(), Qt::PartiallyChecked}, {"ACTIVE", true, Qt::Checked}, {"ACTIVE", false, Qt::Unchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
    box->SetAA_DataField(c.field);
    people->Edit();
    F(c.field)->SetValue(c.value);
    EXPECT_EQ(box->checkState(), c.state);
    people->Cancel();
  }
  // The semicolon separates several values that count as ticked; "y" matches the second one
  // regardless of case.
  box->SetValueChecked("yes;Y");
  box->SetAA_DataField("NAME");
  people->Edit();
  F("NAME")->SetAsString("y");
  EXPECT_EQ(box->checkState(), Qt::Checked);
  people->Cancel();
  // Without a field the box is unticked, not grey as it is for a null value.
  box->SetDataField("");
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

TEST_F(CheckBoxTest, ToggleWritesTheFirstValueAndReadOnlyRefuses) {
  auto* box = new TAA_DBCheckBox(form.get());
  box->setText("Flag");
  box->SetDataSource(source.get());
  box->SetAA_DataField("FLAG");
  auto* after = new QLineEdit(form.get());
  after->move(0, 100);
  ShowForm();
  people->Next();  // FLAG 0
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  Click(box);
  EXPECT_EQ(box->checkState(), Qt::Checked);
  EXPECT_EQ(people->State(), dsEdit);
  // The box hands its value to the field when the focus leaves, so the field is read only after
  // this.
  after->setFocus();
  EXPECT_EQ(F("FLAG")->AsString(), "1");
  people->Post();

  box->SetReadOnly(true);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(box->checkState(), Qt::Checked);
  EXPECT_EQ(people->State(), dsBrowse);

  // Show-only: read-only while browsing, editable while the record is edited.
  box->SetReadOnly(false);
  box->SetAA_DataSource(source.get());
  box->SetAA_ShowOnly(true);
  // The data set is browsing, so this click must be refused; the same click after Edit goes
  // through.
  Click(box);
  EXPECT_EQ(box->checkState(), Qt::Checked);
  people->Edit();
  Click(box);
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  QTest::keyClick(box, Qt::Key_Return);  // Enter moves on
  EXPECT_TRUE(after->hasFocus());
  EXPECT_EQ(F("FLAG")->AsString(), "0");
}

// The first Space and the first click on a box choose: a record's box ticks or unticks at once,
// an empty field's grey box ticks. Over a table without a record there is nothing to hold a tick:
// neither inserts a blank record (which would then be posted without its keys).
TEST_F(CheckBoxTest, TheFirstSpaceOrClickChoosesAndNoneInsertsARecordIntoAnEmptyTable) {
  auto* box = new TAA_DBCheckBox(form.get());
  box->setText("Flag");
  box->setGeometry(10, 10, 120, 22);
  box->SetDataSource(source.get());
  auto* after = new QLineEdit(form.get());
  after->move(0, 100);
  ShowForm();
  const auto choose = [&](bool click) {
    if (click) {
      // Sent to the window instead of the box, so Qt routes it like real input to the widget under
      // the point. The point is 8 pixels from the box's left edge, at half its height: (18, 21) on
      // the form.
      QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, box->mapTo(form.get(), QPoint(8, box->height() / 2)));
    } else {
      // The focus arrives as if by Tab, and the key then goes through the window to whichever
      // widget holds it.
      box->setFocus(Qt::TabFocusReason);
      QTest::keyClick(form->windowHandle(), Qt::Key_Space);
    }
  };
  struct Case {
    const char* field;
    int row;
    // Rows count from 1. Row 3 has a null ACTIVE and a FLAG of 7, so its box is grey for two
    // different reasons, and both must end up ticked.
    Qt::CheckState before, after;
  } cases[] = {{"FLAG", 1, Qt::Checked, Qt::Unchecked},          {"FLAG", 2, Qt::Unchecked, Qt::Checked},
               {"ACTIVE", 3, Qt::PartiallyChecked, Qt::Checked}, {"FLAG", 3, Qt::PartiallyChecked, Qt::Checked}};
  for (const bool click : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(click ? "click " : "Space ") + c.field + " row " + std::to_string(c.row));
      box->SetAA_DataField(c.field);
      people->SetRecNo(c.row);
      // A wrong starting state would make the result of the choice meaningless, so the test stops
      // here.
      ASSERT_EQ(box->checkState(), c.before);
      choose(click);
      EXPECT_EQ(box->checkState(), c.after);
      EXPECT_EQ(people->State(), dsEdit);
      // The focus leaves before Cancel, so whatever the box writes on exit is dropped too and the
      // next round finds the row as stored.
      after->setFocus();
      people->Cancel();
    }

  people->EmptyTable();
  box->SetAA_DataField("FLAG");
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "click on no record" : "Space on no record");
    const Qt::CheckState before = box->checkState();
    choose(click);
    // The first choice finds the box without the focus, this second one with it; neither may
    // change the box or the table.
    choose(click);
    EXPECT_EQ(box->checkState(), before);
    EXPECT_EQ(people->State(), dsBrowse) << "no blank record is inserted";
    // Leaving the box is also a moment when it writes to the field, so the record count is checked
    // only afterwards.
    after->setFocus();
    EXPECT_EQ(people->RecordCount(), 0);
  }
}

}  // namespace
