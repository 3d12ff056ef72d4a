// The lookup combo box (bound to a lookup field and to a list source, with its drop-down list
// and the clear button) and the date picker.
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <functional>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "platform/data/TDataSet.h"
#include "tests/Comp_dbcontrols/DbControlsFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"

namespace {

class ComboTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    combo = new TAA_DBLookupComboBox(form.get());
    combo->setObjectName("AA_DBLookupComboBox_Country");
    combo->setGeometry(20, 20, 180, combo->height());
    combo->SetAA_DataSource(source.get());
    combo->SetAA_DataField("CU_CODE");
    combo->SetDataField("COUNTRY");
    combo->OnClick = [this](QObject*) { ++clicks; };
    combo->AA_OnClear = [this](QObject*) { ++clears; };
    after = new QLineEdit(form.get());
    after->setGeometry(20, 80, 100, 24);
  }
  TAA_DBLookupComboBox* combo = nullptr;
  QLineEdit* after = nullptr;
  int clicks = 0;
  int clears = 0;
};

TEST_F(ComboTest, FollowsTheRecordAndChoosesWithTheArrowKeys) {
  ShowForm();
  EXPECT_TRUE(combo->LookupMode());
  EXPECT_EQ(combo->Text(), "France");
  EXPECT_EQ(combo->KeyValue().toString(), "FR");
  EXPECT_EQ(combo->ListSource(), nullptr);  // the lookup field gives the list
  EXPECT_EQ(combo->KeyField(), "");
  people->Next();
  EXPECT_EQ(combo->Text(), "Germany");
  people->Next();
  EXPECT_EQ(combo->Text(), "");
  people->First();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(people->State(), dsEdit);
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  EXPECT_EQ(combo->Text(), "Germany");
  QTest::keyClick(combo, Qt::Key_Up);
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(F("CU_CODE")->AsString(), "BE");
  EXPECT_EQ(clicks, 3);
  // The tree-view behaviour: Tab steps through the list instead of leaving.
  combo->SetAA_TreeviewBehavior(true);
  QTest::keyClick(combo, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(F("CU_CODE")->AsString(), "FR");
  EXPECT_TRUE(combo->hasFocus());
  QTest::keyClick(combo, Qt::Key_Backtab, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(F("CU_CODE")->AsString(), "BE");
  combo->SetAA_TreeviewBehavior(false);
  QTest::keyClick(combo, Qt::Key_Return);  // Enter moves on
  EXPECT_TRUE(after->hasFocus());
  // Enter on the open list accepts its row, closes it and moves on as well.
  combo->setFocus();
  qvtest::UserKey(combo, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(combo->ListVisible());
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_FALSE(combo->ListVisible());
  EXPECT_EQ(F("CU_CODE")->AsString(), "FR");
  EXPECT_TRUE(after->hasFocus());
  EXPECT_THROW(combo->SetKeyField("CU_NAME"), EDatabaseError);  // the lookup field defines it
}

TEST_F(ComboTest, ClearButtonEmptiesTheKeyOnlyWhileEditing) {
  ShowForm();
  ASSERT_TRUE(combo->ClearButton()->isVisible());
  QTest::mouseClick(combo->ClearButton(), Qt::LeftButton);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(F("CU_CODE")->AsString(), "FR");  // browsing: nothing is cleared
  EXPECT_EQ(combo->Text(), "France");
  people->Edit();
  QTest::mouseClick(combo->ClearButton(), Qt::LeftButton);
  EXPECT_EQ(clears, 2);
  EXPECT_TRUE(F("CU_CODE")->IsNull());
  EXPECT_EQ(combo->Text(), "");
  EXPECT_EQ(clicks, 0);  // clearing is no choice
  // The text stops before the clear button; without it, before the drop-down button.
  EXPECT_EQ(combo->ClearButton()->geometry().right() + 1, combo->width() - 2 - combo->ButtonWidth());
  combo->SetAA_AllowClear(false);
  EXPECT_FALSE(combo->ClearButton()->isVisible());
  // The null-value shortcut clears the field too, putting a browsing record in edit.
  people->Cancel();
  combo->SetNullValueKey(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(people->State(), dsEdit);
  EXPECT_TRUE(F("CU_CODE")->IsNull());
}

TEST_F(ComboTest, DropDownListsTheRowsAndEnterAccepts) {
  ShowForm();
  combo->setFocus();
  Click(combo);
  ASSERT_TRUE(combo->ListVisible());
  TPopupDataList* list = combo->DataList();
  EXPECT_EQ(list->RowCount(), 3);  // three countries, fewer than the seven rows
  EXPECT_EQ(list->SelectedText(), "France");
  // Its rows are full: the three-position bar shows, though all the records are in view.
  QScrollBar* bar = list->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 4);
  if (const QString dir = qEnvironmentVariable("QV_TEST_PICTURES"); !dir.isEmpty()) list->grab().save(dir + "/drop-down.png");
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(people->State(), dsBrowse);  // the list moves, the record waits
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(combo->ListVisible());
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  EXPECT_EQ(clicks, 1);
  // Escape closes without choosing.
  qvtest::UserKey(combo, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(combo->ListVisible());
  QTest::keyClick(combo->DataList(), Qt::Key_Up);
  QTest::keyClick(combo->DataList(), Qt::Key_Escape);
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  // An empty list opens with seven rows.
  people->Cancel();
  countries->EmptyTable();
  Click(combo);
  EXPECT_EQ(combo->DataList()->RowCount(), 7);
  QTest::keyClick(combo->DataList(), Qt::Key_Escape);
}

// An open list closes on a press outside it without choosing, and the press reaches what it was
// aimed at: a button is clicked, an edit takes the focus and the keys typed next; a press on the
// box itself only closes the list. Every press goes through the window, as a user's.
TEST_F(ComboTest, APressOutsideTheOpenListClosesItAndReachesItsTarget) {
  auto* cancel = new QPushButton("Cancel", form.get());
  cancel->setGeometry(300, 20, 100, 28);
  int cancelled = 0;
  QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
  ShowForm();
  const struct {
    const char* name;
    std::function<void()> press;
    std::function<void()> check;
  } cases[] = {
      {"a button", [&] { qvtest::UserClick(cancel); }, [&] { EXPECT_EQ(cancelled, 1); }},
      {"an edit, then typing",
       [&] {
         qvtest::UserClick(after);
         qvtest::UserType(after, "abc");
       },
       [&] {
         EXPECT_TRUE(after->hasFocus());
         EXPECT_EQ(after->text(), "abc");
       }},
      {"the box itself", [&] { qvtest::UserClick(combo); },
       [&] {
         EXPECT_FALSE(combo->DataList()->isVisible());
         EXPECT_TRUE(combo->hasFocus());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::UserClick(combo);
    ASSERT_TRUE(combo->ListVisible());
    // The list's cursor moves to another country; closing from outside must not choose it.
    qvtest::UserWindowKey(combo, Qt::Key_Down);
    EXPECT_EQ(combo->DataList()->SelectedText(), "Germany");
    c.press();
    QApplication::processEvents();
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_FALSE(combo->DataList()->isVisible());
    c.check();
    EXPECT_EQ(F("CU_CODE")->AsString(), "FR");
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(clicks, 0);
  }
}

// Enter on the open list chooses the row and moves on to the next control; Escape closes it
// without a choice and stays.
TEST_F(ComboTest, EnterOnTheOpenListChoosesAndMovesToTheNextControl) {
  ShowForm();
  qvtest::UserClick(combo);
  ASSERT_TRUE(combo->ListVisible());
  qvtest::UserWindowKey(combo, Qt::Key_Down);
  qvtest::UserWindowKey(combo, Qt::Key_Return);
  EXPECT_FALSE(combo->ListVisible());
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(after->hasFocus());

  qvtest::UserClick(combo);
  ASSERT_TRUE(combo->ListVisible());
  qvtest::UserWindowKey(combo, Qt::Key_Up);
  qvtest::UserWindowKey(combo, Qt::Key_Escape);
  EXPECT_FALSE(combo->ListVisible());
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  EXPECT_TRUE(combo->hasFocus());
  EXPECT_TRUE(form->isVisible());
}

// A list opened anew starts a new search, however soon after the last one: the letters typed
// into a list closed before do not go before those typed now. Closed by Tab, Enter and a click
// elsewhere, then opened again at once, by a click or by Alt+Down.
TEST_F(ComboTest, AListOpenedAgainAtOnceSearchesOnlyWhatIsTypedNow) {
  ShowForm();
  const struct {
    const char* name;
    Qt::Key close;
    bool altDown;
  } cases[] = {{"Tab, then a click", Qt::Key_Tab, false},
               {"Enter, then a click", Qt::Key_Return, false},
               {"a click elsewhere, then Alt+Down", Qt::Key_unknown, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto open = [&] {
      if (c.altDown) {
        qvtest::UserClick(combo);
        if (combo->ListVisible()) qvtest::UserWindowKey(combo, Qt::Key_Escape);
        qvtest::UserWindowKey(combo, Qt::Key_Down, Qt::AltModifier);
      } else {
        qvtest::UserClick(combo);
      }
      ASSERT_TRUE(combo->ListVisible());
    };
    const auto leave = [&] {
      if (c.close == Qt::Key_unknown) qvtest::UserClick(after);
      else qvtest::UserWindowKey(combo, c.close);
      QApplication::processEvents();
      EXPECT_FALSE(combo->ListVisible());
    };
    open();
    qvtest::UserType(combo, "ge");
    leave();
    EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
    open();
    qvtest::UserType(combo, "be");
    leave();
    EXPECT_EQ(F("CU_CODE")->AsString(), "BE") << "\"be\" typed into the list opened again";
    people->Cancel();
  }
}

TEST_F(ComboTest, LongListScrollsWithItsThreePositionBar) {
  for (int i = 0; i < 9; ++i) AppendRow(countries.get(), {QStringLiteral("X%1").arg(i), QStringLiteral("Xland %1").arg(i), "XX"});
  ShowForm();
  combo->setFocus();
  qvtest::UserKey(combo, Qt::Key_Down, Qt::AltModifier);
  TPopupDataList* list = combo->DataList();
  ASSERT_TRUE(combo->ListVisible());
  EXPECT_EQ(list->RowCount(), 7);
  QScrollBar* bar = list->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 2);  // the window starts at the chosen row, France
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(bar->value(), 0);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar->value(), 4);
  EXPECT_EQ(list->KeyRow(), -1);  // scrolling shows other rows and chooses nothing
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(bar->value(), 2);
  list->SelectRow(6);  // the rows show the 5th to 11th countries
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(F("CU_CODE")->AsString(), "X7");
  if (const QString dir = qEnvironmentVariable("QV_TEST_PICTURES"); !dir.isEmpty()) {
    qvtest::UserKey(combo, Qt::Key_Down, Qt::AltModifier);
    combo->DataList()->grab().save(dir + "/drop-down-long.png");
    QTest::keyClick(combo->DataList(), Qt::Key_Escape);
  }
}

TEST_F(ComboTest, SearchWhileTypingAndBySearchField) {
  ShowForm();
  combo->setFocus();
  QTest::keyClicks(combo, "ge");
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  EXPECT_EQ(combo->TypedText(), "ge");
  QTest::keyClicks(combo, "x");  // no match: the choice and the text stay
  EXPECT_EQ(combo->TypedText(), "ge");
  EXPECT_EQ(F("CU_CODE")->AsString(), "DE");
  QTest::keyClick(combo, Qt::Key_Backspace);
  EXPECT_EQ(combo->TypedText(), "");
  // A second field of the list is searched when the shown one does not match.
  combo->SetAA_SearchField("CU_ISO");
  QTest::keyClicks(combo, "fra");
  EXPECT_EQ(F("CU_CODE")->AsString(), "FR");
  // A pause of more than two seconds starts a new text: a real interval, the combo reads the clock.
  QTest::qWait(2100);
  QTest::keyClicks(combo, "b");
  EXPECT_EQ(F("CU_CODE")->AsString(), "BE");
  EXPECT_EQ(combo->TypedText(), "b");
}

TEST_F(ComboTest, ThirtyThirdSearchCharacterChangesNothing) {
  countries->Append();
  countries->FieldByName("CU_CODE")->SetAsString("LONG");
  countries->FieldByName("CU_NAME")->SetAsString(QString(40, 'a'));
  countries->Post();
  ShowForm();
  combo->setFocus();
  QTest::keyClicks(combo, QString(32, 'a'));
  EXPECT_EQ(combo->TypedText().size(), 32);
  EXPECT_EQ(F("CU_CODE")->AsString(), "LONG");
  const int before = clicks;
  QTest::keyClicks(combo, "a");
  EXPECT_EQ(combo->TypedText().size(), 32);
  EXPECT_EQ(clicks, before);
}

TEST_F(ComboTest, UnboundBoxWithListSourceAndErrors) {
  auto* box = new TAA_DBLookupComboBox(form.get());
  box->move(20, 140);
  box->SetListSource(countrySource.get());
  box->SetKeyField("CU_CODE");
  box->SetListField("CU_ISO;CU_NAME");
  box->SetListFieldIndex(1);
  box->SetKeyValue("BE");
  EXPECT_EQ(box->Text(), "Belgium");
  QTest::mouseClick(box->ClearButton(), Qt::LeftButton);
  EXPECT_FALSE(box->KeyValue().isValid());
  EXPECT_EQ(box->Text(), "");
  EXPECT_THROW(box->SetListField("NO_SUCH"), EDatabaseError);
  // The list must not be fed by the data source.
  TMemTable detail;
  detail.FieldDefs().Add("CU_CODE", ftString, 10);
  detail.CreateTable();
  detail.SetMasterSource(source.get());
  detail.SetMasterFields("CU_CODE");
  TDataSource detailSource;
  detailSource.SetDataSet(&detail);
  auto* circular = new TAA_DBLookupComboBox(form.get());
  circular->SetDataSource(source.get());
  EXPECT_THROW(circular->SetListSource(&detailSource), EDatabaseError);
  circular->SetDataSource(nullptr);
}

class PickerTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    picker = new TAA_DBDateTimePicker(form.get());
    picker->setObjectName("AA_DBDateTimePicker_Day");
    picker->setGeometry(20, 20, 160, picker->height());
    picker->SetDataSource(source.get());
    picker->SetDataField("DAY");
    after = new QLineEdit(form.get());
    after->setGeometry(20, 80, 100, 24);
  }
  TAA_DBDateTimePicker* picker = nullptr;
  QLineEdit* after = nullptr;
};

// A new box and a new picker are the scroll-bar width + 81 pixels wide, their clear button
// included.
TEST(ChoiceControls, NewControlsAreTheScrollBarWidthAnd81Wide) {
  QWidget form;
  const int bar = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const TAA_DBLookupComboBox combo(&form);
  const TAA_DBDateTimePicker picker(&form);
  EXPECT_EQ(combo.width(), bar + 81);
  EXPECT_EQ(picker.width(), bar + 81);
}

TEST_F(PickerTest, ShowsTheFieldAndLooksEmptyForNoDate) {
  ShowForm();
  EXPECT_EQ(picker->date(), QDate(2026, 3, 4));
  EXPECT_FALSE(picker->ShowsNull());
  people->Next();  // a null date: empty, and the calendar starts at today
  EXPECT_TRUE(picker->ShowsNull());
  EXPECT_EQ(picker->date(), QDate::currentDate());
  EXPECT_TRUE(picker->findChild<QWidget*>("NullCover")->isVisible());
  people->Next();  // 31 December 1899 is a date while the null value is 0
  EXPECT_FALSE(picker->ShowsNull());
  picker->SetNullValue(1.0);
  EXPECT_TRUE(picker->ShowsNull());
  EXPECT_EQ(people->State(), dsBrowse);  // a new null value edits no record
  people->Prior();
  picker->SetNullValue(2.0);
  EXPECT_EQ(people->State(), dsBrowse);
  EXPECT_TRUE(F("DAY")->IsNull());
}

// The date shows in the desktop's regional format, as the printed footers' dates, the year in
// full; a desktop without one (the C locale) shows the day, the month and the year.
TEST_F(PickerTest, ShowsTheDateInTheDesktopsRegionalFormat) {
  const QLocale kept;
  const auto restore = qScopeGuard([&] { QLocale::setDefault(kept); });
  const struct {
    QLocale locale;
    const char* shown;
  } cases[] = {{QLocale(QLocale::German, QLocale::Germany), "04.03.2026"},
               {QLocale(QLocale::French, QLocale::France), "04/03/2026"},
               {QLocale(QLocale::English, QLocale::UnitedStates), "3/4/2026"},
               {QLocale(QLocale::English, QLocale::UnitedKingdom), "04/03/2026"},
               {QLocale::c(), "04/03/2026"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    auto* regional = new TAA_DBDateTimePicker(form.get());
    regional->setGeometry(20, 140, 160, regional->height());
    regional->SetDataSource(source.get());
    regional->SetDataField("DAY");
    regional->show();
    ShowForm();
    EXPECT_EQ(regional->date(), QDate(2026, 3, 4));
    EXPECT_EQ(regional->text().toStdString(), c.shown);
    // The day typed over in that format is the day stored.
    regional->setFocus();
    regional->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(regional, "05");
    after->setFocus();
    EXPECT_EQ(F("DAY")->AsDateTime().date(), QDate(2026, 3, 5));
    people->Cancel();
    delete regional;
  }
}

// A date typed as the picker shows it, in each desktop's format, with one- or two-digit days and
// months and the separators typed too, is the date stored: the edit steps to the next part by
// itself after a day or month that can take no more digit, and the separator typed then must not
// step once more. The picker is reached with Tab and left with Tab, through the window.
TEST_F(PickerTest, ADateTypedAsShownIsTheDateStored) {
  const struct {
    const char* locale;
    const char* typed;
    QDate stored;
  } cases[] = {
      {"fr_FR", "15/03/2024", {2024, 3, 15}}, {"fr_FR", "5/3/2024", {2024, 3, 5}},
      {"fr_FR", "1/12/2025", {2025, 12, 1}},  {"fr_FR", "31/1/2024", {2024, 1, 31}},
      {"fr_FR", "04/11/2023", {2023, 11, 4}}, {"de_DE", "15.03.2024", {2024, 3, 15}},
      {"de_DE", "5.3.2024", {2024, 3, 5}},    {"de_DE", "28.2.2025", {2025, 2, 28}},
      {"de_DE", "09.10.2026", {2026, 10, 9}}, {"en_US", "10/28/2026", {2026, 10, 28}},
      {"en_US", "3/5/2024", {2024, 3, 5}},    {"en_US", "12/1/2025", {2025, 12, 1}},
      {"en_US", "1/15/2024", {2024, 1, 15}},  {"en_US", "09/07/2024", {2024, 9, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
    const qvtest::ScopedLocale locale(c.locale);
    auto* regional = new TAA_DBDateTimePicker(form.get());
    const auto gone = qScopeGuard([regional] { delete regional; });
    regional->setGeometry(20, 140, 160, regional->height());
    regional->SetDataSource(source.get());
    regional->SetDataField("DAY");
    QWidget::setTabOrder(after, regional);
    regional->show();
    ShowForm();
    qvtest::UserWindowKey(after, Qt::Key_Tab, {}, after);
    ASSERT_TRUE(regional->hasFocus());
    qvtest::UserType(regional, QString::fromLatin1(c.typed));
    EXPECT_EQ(regional->date(), c.stored) << regional->text().toStdString();
    qvtest::UserWindowKey(regional, Qt::Key_Tab);
    EXPECT_FALSE(regional->hasFocus());
    EXPECT_EQ(F("DAY")->AsDateTime().date(), c.stored);
    people->Cancel();
  }
}

TEST_F(PickerTest, WritesTheDateTheUserPicks) {
  ShowForm();
  after->setFocus();
  picker->setFocus();
  picker->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClick(picker, Qt::Key_Up);
  EXPECT_EQ(picker->date(), QDate(2026, 3, 5));
  EXPECT_EQ(people->State(), dsEdit);
  after->setFocus();
  EXPECT_EQ(F("DAY")->AsDateTime().date(), QDate(2026, 3, 5));
  // A typed date that does not exist is refused: the control keeps a real date.
  picker->setFocus();
  picker->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(picker, "31");
  picker->setSelectedSection(QDateTimeEdit::MonthSection);
  QTest::keyClicks(picker, "02");
  after->setFocus();
  EXPECT_TRUE(picker->date().isValid());
  EXPECT_TRUE(F("DAY")->AsDateTime().date().isValid());
  EXPECT_NE(F("DAY")->AsDateTime().date(), QDate());
  people->Post();
}

TEST_F(PickerTest, ShowOnlySnapsBackWhileBrowsingAndClearEmpties) {
  ShowForm();
  picker->SetShowOnly(true);
  EXPECT_EQ(picker->focusPolicy(), Qt::ClickFocus);
  picker->setFocus();
  picker->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClick(picker, Qt::Key_Up);
  // The snap-back is queued: wait for it rather than for a fixed time, which a busy machine outruns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return picker->date() == QDate(2026, 3, 4); }, qvtest::kWaitCeilingMs));
  EXPECT_EQ(picker->date(), QDate(2026, 3, 4));
  EXPECT_EQ(people->State(), dsBrowse);
  people->Edit();
  EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(ControlColor(picker), QColor(Qt::white));
  QTest::mouseClick(picker->ClearButton(), Qt::LeftButton);
  EXPECT_TRUE(F("DAY")->IsNull());
  EXPECT_TRUE(picker->ShowsNull());
  people->Cancel();

  // Unbound: the clear button shows no date.
  auto* free = new TAA_DBDateTimePicker(form.get());
  free->move(20, 200);
  free->show();
  free->setDate(QDate(2025, 1, 1));
  EXPECT_FALSE(free->ShowsNull());
  QTest::mouseClick(free->ClearButton(), Qt::LeftButton);
  EXPECT_TRUE(free->ShowsNull());
  EXPECT_DOUBLE_EQ(free->DateTimeNumber(), 0.0);
}

}  // namespace

namespace {

// A long text stops before the clear button; the date picker of a null date looks empty.
TEST_F(ComboTest, LongTextStopsBeforeTheClearButton) {
  ASSERT_TRUE(countries->Locate("CU_CODE", "DE"));
  countries->Edit();
  countries->FieldByName("CU_NAME")->SetAsString("Allemagne, République fédérale d'Allemagne");
  countries->Post();
  combo->SetDataField("");
  combo->SetDataField("COUNTRY");
  auto* picker = new TAA_DBDateTimePicker(form.get());
  picker->setGeometry(20, 120, 160, picker->height());
  picker->SetDataSource(source.get());
  picker->SetDataField("DAY");
  people->Next();
  ShowForm();
  after->setFocus();
  const QImage image = form->grab().toImage();
  const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
  if (!dir.isEmpty()) image.save(dir + "/choice-controls.png");
  // Nothing of the text is painted under the clear button.
  const QRect clear = combo->ClearButton()->geometry().translated(combo->pos());
  int dark = 0;
  for (int x = clear.left(); x <= clear.right(); ++x)
    for (int y = clear.top() + 2; y < clear.bottom() - 1; ++y)
      if (image.pixelColor(x, y).lightness() < 60) ++dark;
  EXPECT_LT(dark, 20);  // the glyph's own few pixels
  EXPECT_TRUE(picker->ShowsNull());
}

}  // namespace
