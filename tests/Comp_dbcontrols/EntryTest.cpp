// Text entering the data edit, the memo and the memo's zoom window every way a user brings it:
// each limit of the control (length, the characters its field takes, the case rule) holds on
// every way, what does not fit is refused whole, and nothing is cut when it is stored.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>

#include <vector>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "platform/data/TDataSet.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/Comp_dbcontrols/DbControlsFixture.h"
#include "tests/support/EntryWays.h"
#include "tests/support/ShippedLanguages.h"

namespace {

using qvtest::EntryWay;
using qvtest::EntryWayName;

class EntryTest : public dbctest::Form {
 protected:
  void SetUp() override {
    Form::SetUp();
    name = new TAA_DBEdit(form.get());
    name->setGeometry(40, 20, 150, 24);
    name->SetDataSource(source.get());
    name->SetDataField("NAME");  // a text of 20
    flag = new TAA_DBEdit(form.get());
    flag->setGeometry(40, 60, 150, 24);
    flag->SetDataSource(source.get());
    flag->SetDataField("FLAG");  // an integer
    memo = new TAA_DBMemo(form.get());
    memo->setGeometry(40, 100, 200, 80);
    memo->SetDataSource(source.get());
    memo->SetAA_DataField("NOTE");  // "first note", 10 characters
    memo->SetAA_EnterLikeTab(false);
    memo->SetMaxLength(20);
    after = new QLineEdit(form.get());
    after->setGeometry(40, 200, 100, 24);
    ShowForm();
  }

  // Focuses the control with its caret at the end of its text.
  void FocusAtEnd(QWidget* control) {
    control->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(control)) line->end(false);
    if (auto* text = qobject_cast<QPlainTextEdit*>(control)) text->moveCursor(QTextCursor::End);
  }
  // The control a case names: 'n' the name edit, 'f' the integer edit, 'm' the memo.
  QWidget* Control(char which) const {
    return which == 'n' ? static_cast<QWidget*>(name) : which == 'f' ? static_cast<QWidget*>(flag) : memo;
  }
  static QString TextOf(QWidget* control) {
    if (auto* line = qobject_cast<QLineEdit*>(control)) return line->text();
    return static_cast<QPlainTextEdit*>(control)->toPlainText();
  }

  TAA_DBEdit* name = nullptr;
  TAA_DBEdit* flag = nullptr;
  TAA_DBMemo* memo = nullptr;
  QLineEdit* after = nullptr;
};

// What fits goes in every way, and puts the record in edit as typing does.
TEST_F(EntryTest, TextThatFitsEntersEveryWay) {
  const struct {
    const char* control;
    char which;
    const char* field;
    QString entered, result;
  } cases[] = {
      {"edit", 'n', "NAME", "Bob", "AliceBob"},
      {"integer edit", 'f', "FLAG", "23", "123"},
      {"memo", 'm', "NOTE", " is ok", "first note is ok"},
  };
  for (const auto& c : cases)
    for (const EntryWay way : qvtest::kEveryEntryWay) {
      SCOPED_TRACE(std::string(c.control) + ", " + EntryWayName(way));
      QWidget* control = Control(c.which);
      FocusAtEnd(control);
      qvtest::EnterText(control, way, c.entered);
      EXPECT_EQ(TextOf(control), c.result);
      EXPECT_EQ(people->State(), dsEdit);
      after->setFocus();
      EXPECT_EQ(F(c.field)->AsString(), c.result);
      people->Cancel();
    }
}

// What does not fit is refused whole where it is entered: no cut text, the record left alone.
// Typed key by key, the keys up to the limit go in and the rest are refused.
TEST_F(EntryTest, TextBeyondALimitIsRefusedWholeEveryWay) {
  const struct {
    const char* what;
    char which;
    QString entered;
    QString typedResult;  // key by key
    QString whole;        // in one go
  } cases[] = {
      {"longer than the text field", 'n', "abcdefghijklmnop", "Aliceabcdefghijklmno", "Alice"},
      {"longer than the memo's maximum", 'm', "0123456789X", "first note0123456789", "first note"},
      {"a letter in an integer", 'f', "2a3", "123", "1"},
  };
  for (const auto& c : cases)
    for (const EntryWay way : qvtest::kEveryEntryWay) {
      SCOPED_TRACE(std::string(c.what) + ", " + EntryWayName(way));
      QWidget* control = Control(c.which);
      FocusAtEnd(control);
      qvtest::EnterText(control, way, c.entered);
      const bool typed = way == EntryWay::Typed;
      EXPECT_EQ(TextOf(control), typed ? c.typedResult : c.whole);
      if (!typed) {
        EXPECT_EQ(people->State(), dsBrowse) << "a refused entry leaves the record alone";
      }
      after->setFocus();
      if (people->State() != dsBrowse) people->Cancel();
    }
}

// The case rule holds for each character however it comes: a dead key's letter at the start of
// a proper-case name, a pasted name of two words, upper and lower case.
TEST_F(EntryTest, TheCaseRuleHoldsEveryWay) {
  const struct {
    TCaseMode mode;
    QString start, entered, result;
  } cases[] = {
      {cmProperCase, "", QString::fromUtf8("ê"), QString::fromUtf8("Ê")},
      {cmProperCase, "", QString::fromUtf8("élise martin"), QString::fromUtf8("Élise Martin")},
      {cmProperCase, "Ann", QString::fromUtf8("ée"), QString::fromUtf8("Année")},
      {cmProperCase, "Jean ", QString::fromUtf8("éric"), QString::fromUtf8("Jean Éric")},
      {cmUpperCase, "F", QString::fromUtf8("ête"), QString::fromUtf8("FÊTE")},
      {cmLowerCase, "", QString::fromUtf8("ÉTÉ"), QString::fromUtf8("été")},
  };
  for (const auto& c : cases)
    for (const EntryWay way : qvtest::kEveryEntryWay) {
      SCOPED_TRACE(c.entered.toStdString() + ", " + EntryWayName(way));
      people->Edit();
      F("NAME")->SetAsString(c.start);
      name->SetAA_CaseMode(c.mode);
      FocusAtEnd(name);
      qvtest::EnterText(name, way, c.entered);
      EXPECT_EQ(name->text(), c.result);
      after->setFocus();
      people->Cancel();
    }
}

// A control's own character rule (a project name's) holds as the field's does.
TEST_F(EntryTest, TheControlsCharacterRuleHoldsEveryWay) {
  name->SetAA_AcceptedChars([](QChar ch) { return ch != u'/'; });
  for (const EntryWay way : qvtest::kEveryEntryWay) {
    SCOPED_TRACE(EntryWayName(way));
    FocusAtEnd(name);
    qvtest::EnterText(name, way, "a/b");
    EXPECT_EQ(name->text(), way == EntryWay::Typed ? "Aliceab" : "Alice");
    after->setFocus();
    if (people->State() != dsBrowse) people->Cancel();
  }
}

// The zoom window holds the memo's rules: what does not fit is refused there, so OK never
// writes beyond the limit.
TEST_F(EntryTest, TheZoomWindowHoldsTheMemosLimitEveryWay) {
  for (const EntryWay way : qvtest::kEveryEntryWay) {
    SCOPED_TRACE(EntryWayName(way));
    memo->OpenZoomWindow();
    TAA_ZipForm* zoom = memo->ZoomForm();
    ASSERT_NE(zoom, nullptr);
    FocusAtEnd(zoom->Memo);
    qvtest::EnterText(zoom->Memo, way, "0123456789X");
    EXPECT_EQ(zoom->Memo->toPlainText(), way == EntryWay::Typed ? "first note0123456789" : "first note");
    QTest::mouseClick(zoom->OKButton, Qt::LeftButton);
    EXPECT_LE(F("NOTE")->AsString().size(), 20);
    EXPECT_EQ(F("NOTE")->AsString(), way == EntryWay::Typed ? "first note0123456789" : "first note");
    if (people->State() != dsBrowse) people->Cancel();
  }
}

// A text longer than its field that reaches the field anyway (an edit whose maximum is larger
// than the field, a zoom window's text set without the user) is refused and said, never cut:
// the control keeps it for the user to shorten.
TEST_F(EntryTest, AFieldRefusesATextTooLongForItInsteadOfCuttingIt) {
  std::vector<QString> errors;
  const sys::TErrorBoundary previous = sys::SetErrorBoundary([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const EDatabaseError& e) {
      errors.push_back(e.Message());
    } catch (...) {
      errors.push_back("?");
    }
  });
  const auto restore = qScopeGuard([&] { sys::SetErrorBoundary(previous); });
  const QString tooLong(25, u'x');

  name->SetMaxLength(40);
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, tooLong);
  EXPECT_THROW(name->DoExit(), EDatabaseError);
  EXPECT_EQ(name->text(), tooLong) << "the edit keeps the text";
  EXPECT_EQ(F("NAME")->AsString(), "Alice");
  people->Cancel();
  after->setFocus();

  auto* nameMemo = new TAA_DBMemo(form.get());
  nameMemo->SetDataSource(source.get());
  nameMemo->SetAA_DataField("NAME");
  nameMemo->OpenZoomWindow();
  QPointer<TAA_ZipForm> zoom = nameMemo->ZoomForm();
  ASSERT_TRUE(zoom);
  zoom->Memo->setPlainText(tooLong);
  QTest::mouseClick(zoom->OKButton, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("25") && errors[0].contains("20")) << errors[0].toStdString();
  EXPECT_EQ(F("NAME")->AsString(), "Alice");
  ASSERT_TRUE(zoom) << "the window stays open with the text";
  EXPECT_EQ(zoom->Memo->toPlainText(), tooLong);
  QTest::mouseClick(zoom->CancelButton, Qt::LeftButton);
  people->Cancel();
}

// A number edit takes "1-2" key by key (each key may belong to a number); leaving it says why the
// text is refused in the user's language, and the edit keeps the text.
TEST_F(EntryTest, ATypedTextThatIsNoNumberIsRefusedInTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  const auto restore = qScopeGuard([] { SetDataTexts(nullptr); });
  SetDataTexts([](const char* key, const char* english) {
    const QString text = i18n::LangManager().GetConstant(QString::fromLatin1(key));
    return text.isEmpty() || text == QLatin1String(key) ? QString::fromUtf8(english) : text;
  });
  const struct {
    quint32 language;
    const char* typed;
    QString message;
  } cases[] = {
      {1036, "1-2", "« 1-2 » n'est pas un nombre entier valable."},
      {1031, "1-2", "„1-2“ ist keine gültige ganze Zahl."},
      {1036, "99999999999",
       "99999999999 n'est pas une valeur valable. Les valeurs permises vont de -2147483648 à 2147483647."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    flag->setFocus();
    flag->selectAll();
    QTest::keyClicks(flag, c.typed);
    ASSERT_EQ(flag->text(), c.typed) << "each key is one a number may hold";
    try {
      flag->DoExit();
      ADD_FAILURE() << "left with a text that is no number";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(flag->text(), c.typed) << "the edit keeps the text";
    people->Cancel();
    after->setFocus();
  }
}

}  // namespace
