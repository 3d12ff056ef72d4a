// The company and design-criteria dialogs of the welcome page.
#include <QApplication>
#include <QCheckBox>
#include <QScopeGuard>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/pages/uForm_Dialogs.h"
#include "app/pages/uForm_Welcome.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/ui/uUiServices.h"
#include "app/uDataModule_Parameters.h"
#include "tests/app_pages/PagesFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"

namespace {

// The tests open the welcome page's modal dialogs the way a user does and check what each one
// shows and stores. A handler is handed to WhenDialog before the click that opens the dialog,
// because that click returns only after the handler has closed the dialog. What was seen inside
// travels out through captured locals, and what was stored is read back from the database
// afterwards. Tests that need a picture replace the program-wide picture chooser, which the
// fixture puts back at the end.
class DialogsTest : public qvtest::PagesTest {
 protected:
  // The company is recorded before the program starts, so the dialogs have a row to show. The
  // assertion is fatal, and GoogleTest then skips the test body, so no test clicks buttons of a
  // page that is not current.
  void SetUp() override {
    PagesTest::SetUp();
    RecordCompany();
    Start();
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  }
  // The choosers set by the tests capture locals of the test body by reference. Those locals are
  // gone by now, so the original function has to be back before anything else can ask for a
  // picture.
  void TearDown() override {
    UiServices().ChoosePictureFile = saved;
    PagesTest::TearDown();
  }
  // Queries the reference database, not the user's one that Read looks into. Limits taken from
  // here follow the data instead of being written into the test.
  QVariant ReadReference(const QString& sql) { return qvtest::AppDbTest::Committed(reference(), sql); }
  // Filled when the fixture object is built, which GoogleTest does afresh for each test, so it
  // holds the function as it was before the test body replaced it.
  std::function<QString(QWidget*)> saved = UiServices().ChoosePictureFile;
};

TEST_F(DialogsTest, TheCompanyLogoIsLoadedClearedAndStoredWithTheHeaderChoice) {
  QTemporaryDir dir;
  const QString logo = dir.filePath("logo.png");
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(logo));
  const QString notAPicture = dir.filePath("notes.png");
  QFile text(notAPicture);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  // The file has a picture's extension but plain text inside, so accepting it by name alone would
  // fail the test.
  text.write("not a picture");
  text.close();
  QString chosen;
  // The variable is captured by reference: each assignment to it inside the handler decides which
  // file the next click on the label or frame receives.
  UiServices().ChoosePictureFile = [&chosen](QWidget*) { return chosen; };

  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    EXPECT_EQ(dialog->AA_DBEdit_Company->text(), "Firm");
    EXPECT_TRUE(dialog->Label_Click_Logo->isVisible()) << "no picture yet";
    EXPECT_FALSE(dialog->Label_Legal->isVisible());
    // A file that is no picture changes nothing, silently.
    chosen = notAPicture;
    Click(dialog->Label_Click_Logo);
    EXPECT_TRUE(dialog->Label_Click_Logo->isVisible());
    chosen = logo;
    Click(dialog->Label_Click_Logo);
    EXPECT_FALSE(dialog->Label_Click_Logo->isVisible());
    EXPECT_FALSE(dialog->Image_Print_Background->pixmap().isNull());
    Click(dialog->AA_ButtonEx_Clear_Logo);
    EXPECT_TRUE(dialog->Label_Click_Logo->isVisible());
    EXPECT_TRUE(dialog->Image_Print_Background->pixmap().isNull());
    // The chosen path is still the logo, so clicking the empty frame loads it again. This shows
    // that the frame asks for a picture just as the label does, and leaves a logo in place for OK
    // to store.
    Click(dialog->Image_Print_Background);
    EXPECT_FALSE(dialog->Label_Click_Logo->isVisible());
    Click(dialog->AA_CheckBox_Display_Veltora_Header_On_Print);
    EXPECT_TRUE(dialog->Label_Legal->isVisible()) << "the legal text shows while the header is off";
    Type(dialog->AA_DBEdit_City, "Lyon");
    Click(dialog->AA_Button_OK);
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  // A missing logo would give NULL, which toInt turns into 0, so a length above 0 proves that the
  // bytes reached the table. The same query after the cancelled dialog proves that clearing was
  // not stored.
  EXPECT_GT(Read("SELECT OCTET_LENGTH(CO_LOGO) FROM COMPANY").toInt(), 0);
  EXPECT_EQ(Read("SELECT CO_CITY FROM COMPANY").toString(), "Lyon");
  EXPECT_EQ(Read("SELECT PA_INTEGER_1 FROM PARAMETERS WHERE PA_CODE = 'ShowHeaderPrint'").toInt(), 0);
  EXPECT_FALSE(manager->ShowHeaderPrint);
  EXPECT_TRUE(DataModule_Identification->IBQuery_Company->Active()) << "the welcome page reopened it";

  // Clearing it again and cancelling stores nothing.
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    EXPECT_FALSE(dialog->Label_Click_Logo->isVisible()) << "the stored picture shows";
    Click(dialog->AA_ButtonEx_Clear_Logo);
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  EXPECT_GT(Read("SELECT OCTET_LENGTH(CO_LOGO) FROM COMPANY").toInt(), 0);
  // The first dialog left this field false in memory, so it is set back by hand. The PARAMETERS
  // row is not changed by this line.
  manager->ShowHeaderPrint = true;
}

// The dialog shows the logo as it prints: a small one at its own size, only one too large for
// the place shrunk into it, keeping its shape.
TEST_F(DialogsTest, TheCompanyLogoShowsAtItsOwnSizeAndOnlyShrinksIntoItsPlace) {
  QTemporaryDir dir;
  // Expected sizes come from one scale for both sides. 800x100 is limited by its width: 256 / 800
  // = 0.32, and 100 x 0.32 = 32. 50x400 is limited by its height: 196 / 400 = 0.49, and 50 x 0.49
  // = 24.5, shown as 24. 40x20 fits and is not enlarged.
  struct Case {
    const char* name;
    QSize picture;
    QSize shown;
  } cases[] = {
      {"small", {40, 20}, {40, 20}},
      {"too wide", {800, 100}, {256, 32}},
      {"too high", {50, 400}, {24, 196}},
  };
  QString chosen;
  UiServices().ChoosePictureFile = [&chosen](QWidget*) { return chosen; };
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      QImage picture(c.picture, QImage::Format_RGB32);
      picture.fill(Qt::blue);
      chosen = dir.filePath(QString::fromLatin1(c.name) + ".png");
      ASSERT_TRUE(picture.save(chosen));
      // The label is visible only while there is no picture, so the first case clicks the label
      // and the later ones click the frame, each picture replacing the one before. The casts give
      // both branches of the conditional one type.
      Click(dialog->Label_Click_Logo->isVisible() ? static_cast<QWidget*>(dialog->Label_Click_Logo)
                                                  : static_cast<QWidget*>(dialog->Image_Print_Background));
      EXPECT_EQ(dialog->Image_Print_Background->pixmap().size(), c.shown);
    }
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Welcome->AA_Button_EditCompany);
}

// Tab from the dialog's last box and a city typed through the window: the keyboard is on a field
// the user sees, and the city is in it, not in a field placed out of sight. Each dialog the
// welcome page opens, Tab all the way round.
TEST_F(DialogsTest, TabNeverTakesTheKeyboardOutOfSight) {
  QString typedInto;
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    // Two clicks put the keyboard on the box and leave its state as it was, so the Tab that
    // follows starts from there.
    Click(dialog->AA_CheckBox_Display_Veltora_Header_On_Print);
    Click(dialog->AA_CheckBox_Display_Veltora_Header_On_Print);
    qvtest::UserWindowKey(dialog, Qt::Key_Tab);
    qvtest::UserType(dialog, "Lyon");
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()); field && field->text().contains("Lyon"))
      typedInto = field->objectName();
    // The centre of the focused widget is translated into the dialog's coordinates and must lie
    // within its rectangle. A field placed beyond the edge can hold the focus and take text, so
    // looking at the text alone would not reveal it.
    EXPECT_TRUE(dialog->rect().contains(QRect(QApplication::focusWidget()->mapTo(dialog, QPoint(0, 0)),
                                              QApplication::focusWidget()->size()).center()))
        << QApplication::focusWidget()->objectName().toStdString() << " is out of sight";
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  EXPECT_FALSE(typedInto.isEmpty()) << "the city went nowhere the user sees";
  EXPECT_NE(typedInto, "Edit_Focus");

  const std::pair<const char*, TAA_ButtonEx* TForm_Welcome::*> dialogs[] = {
      {"company", &TForm_Welcome::AA_Button_EditCompany}, {"parameters", &TForm_Welcome::AA_Button_Parameters}};
  for (const auto& [name, button] : dialogs) {
    SCOPED_TRACE(name);
    QStringList outOfSight;
    // The handler is written for the dialogs' common base, which already has the Cancel button, so
    // one walk serves both. Going round more than once can note the same field repeatedly, hence
    // the removal of duplicates before the names are reported.
    WhenDialog<TForm_Ancestor_Modal>([&](TForm_Ancestor_Modal* dialog) {
      for (int i = 0; i < 40; ++i) {
        qvtest::UserWindowKey(dialog, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus) continue;
        const QRect place(focus->mapTo(dialog, QPoint(0, 0)), focus->size());
        if (!dialog->rect().contains(place.center()) || !focus->isVisible()) outOfSight << focus->objectName();
      }
      Click(dialog->AA_Button_Cancel);
    });
    Click(Form_Welcome->*button);
    outOfSight.removeDuplicates();
    EXPECT_TRUE(outOfSight.isEmpty()) << outOfSight.join(' ').toStdString();
  }
}

TEST_F(DialogsTest, TheCompanysCountryOffersNoClearButton) {
  // Set inside the handler and checked at the end: if the dialog never opened, the expectations in
  // the handler would not run and the test would otherwise pass without checking anything.
  bool shown = false;
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    shown = true;
    EXPECT_FALSE(dialog->AA_DBLookupComboBox_Country->Text().isEmpty());
    EXPECT_FALSE(dialog->AA_DBLookupComboBox_Country->ClearButton()->isVisible());
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  EXPECT_TRUE(shown);
}

// The country's list open, a click on CANCEL closes the list without a choice and reaches the
// button: the dialog ends and nothing is stored. Enter on the open list chooses and moves on to
// the next field; the dialog stays.
TEST_F(DialogsTest, TheCountrysOpenListGivesWayToAClickOnCancelAndEnterMovesOn) {
  const QString country = Read("SELECT CU_CODE FROM COMPANY").toString();
  bool cancelled = false;
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    TAA_DBLookupComboBox* box = dialog->AA_DBLookupComboBox_Country;
    qvtest::UserClick(box);
    ASSERT_TRUE(box->ListVisible());
    qvtest::UserWindowKey(box, Qt::Key_Down);
    // Closing may free the dialog, and a QPointer then becomes null instead of dangling. A freed
    // dialog and a hidden one both count as cancelled.
    QPointer<QDialog> open(dialog);
    qvtest::UserClick(dialog->AA_Button_Cancel);
    QApplication::processEvents();
    cancelled = !open || !open->isVisible();
    // If the click was lost, the dialog is closed here so that its modal loop ends and the test
    // reports a failure instead of waiting forever.
    if (open && open->isVisible()) open->reject();
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  EXPECT_TRUE(cancelled) << "the click on CANCEL was lost";
  EXPECT_EQ(Read("SELECT CU_CODE FROM COMPANY").toString(), country);

  bool movedOn = false, stayed = false;
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    TAA_DBLookupComboBox* box = dialog->AA_DBLookupComboBox_Country;
    qvtest::UserClick(box);
    ASSERT_TRUE(box->ListVisible());
    qvtest::UserWindowKey(box, Qt::Key_Down);
    qvtest::UserWindowKey(box, Qt::Key_Return);
    QApplication::processEvents();
    // The list must be closed, the box must have lost the keyboard, and the focus must be on
    // another widget of this same dialog. Both results are taken before reject, since closing the
    // dialog would change them.
    movedOn = !box->ListVisible() && !box->hasFocus() && dialog->focusWidget() && dialog->isAncestorOf(dialog->focusWidget());
    stayed = dialog->isVisible();
    dialog->reject();
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  EXPECT_TRUE(movedOn);
  EXPECT_TRUE(stayed);
}

// The print background's label and frame, in the dialog's window with its dragging in place: a
// click asks for a picture once, so does a double click; disabled, they ask nothing.
TEST_F(DialogsTest, TheBackgroundsLabelAndFrameAskForAPictureOncePerClick) {
  int asked = 0;
  UiServices().ChoosePictureFile = [&asked](QWidget*) {
    ++asked;
    return QString();
  };
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* dialog) {
    // Inside this handler the enumerator Click hides the fixture's Click function. That is why the
    // gestures go through the qvtest functions and the dialog is ended with reject rather than by
    // clicking Cancel.
    enum Gesture { Click, DoubleClick, ClickWhileDisabled };
    const struct {
      qvtest::TDoubleClickSite site;
      QWidget* control;
    } rows[] = {{{"app/pages/uForm_Dialogs.cpp", "Label_Click_Logo"}, dialog->Label_Click_Logo},
                {{"app/pages/uForm_Dialogs.cpp", "Image_Print_Background"}, dialog->Image_Print_Background}};
    for (const auto& [site, control] : rows) {
      for (const auto& [gesture, times] : {std::pair{Click, 1}, {DoubleClick, 1}, {ClickWhileDisabled, 0}}) {
        SCOPED_TRACE(std::string(site.Wiring) + " gesture " + std::to_string(gesture));
        // The count starts again for each gesture, so a double click that asked twice would show
        // as 2 against the expected 1 and not be mixed with earlier clicks.
        asked = 0;
        control->setEnabled(gesture != ClickWhileDisabled);
        // The frame is clicked beside the label that lies over its middle.
        const QPoint at = control == dialog->Image_Print_Background ? QPoint(20, 20) : QPoint();
        if (gesture == DoubleClick) qvtest::UserDoubleClick(control, at);
        else qvtest::UserClick(control, at);
        EXPECT_EQ(asked, times);
      }
      // The last gesture leaves the control disabled, so it is enabled again before the next row.
      control->setEnabled(true);
    }
    dialog->reject();
  });
  Click(Form_Welcome->AA_Button_EditCompany);
}

// Escape in any field or list of the welcome page's dialogs ends the dialog as Cancel does; a
// field with an unsaved change takes the first Escape to restore its text, the next one closes.
TEST_F(DialogsTest, EscapeInAnyFieldEndsTheDialogAsCancelDoes) {
  // Presses Escape in the control; false (and the dialog cancelled) when it stays open.
  const auto escapeCloses = [](QDialog* dialog, QWidget* control) {
    // The dialog counts as closed when it has been freed or is no longer the active modal window.
    // The pointer is tested first, so a freed dialog is never touched.
    QPointer<QDialog> open(dialog);
    qvtest::UserKey(control, Qt::Key_Escape);
    QApplication::processEvents();
    if (open && QApplication::activeModalWidget() == open) {
      open->reject();
      return false;
    }
    return true;
  };
  // The controls exist only once their dialog is open, so each row holds a function to find its
  // control rather than a pointer. The static_cast is unchecked: a row's button must open the very
  // dialog type its function casts to.
  const struct {
    const char* control;
    std::function<QWidget*(QDialog*)> find;
    TAA_ButtonEx* TForm_Welcome::*button;
  } cases[] = {
      {"company name", [](QDialog* d) { return static_cast<TForm_Edit_Company*>(d)->AA_DBEdit_Company; }, &TForm_Welcome::AA_Button_EditCompany},
      {"city", [](QDialog* d) { return static_cast<TForm_Edit_Company*>(d)->AA_DBEdit_City; }, &TForm_Welcome::AA_Button_EditCompany},
      {"country", [](QDialog* d) { return static_cast<TForm_Edit_Company*>(d)->AA_DBLookupComboBox_Country; }, &TForm_Welcome::AA_Button_EditCompany},
      {"header box", [](QDialog* d) { return static_cast<TForm_Edit_Company*>(d)->AA_CheckBox_Display_Veltora_Header_On_Print; }, &TForm_Welcome::AA_Button_EditCompany},
      {"language list", [](QDialog* d) { return static_cast<TForm_Language*>(d)->AA_DBGrid_IU_Selection; }, &TForm_Welcome::AA_Button_Choose_Language},
      {"translate box", [](QDialog* d) { return static_cast<TForm_Language*>(d)->AA_CheckBox_Translate_Data; }, &TForm_Welcome::AA_Button_Choose_Language},
      {"design temperature", [](QDialog* d) { return static_cast<TForm_Parameters*>(d)->JvSpinEdit_Cooling_Indoor; }, &TForm_Welcome::AA_Button_Parameters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    bool shown = false, closed = false;
    // Dies with this case: a timer no dialog's loop ran must not run in the next case's dialog.
    QObject thisCase;
    // The timer fires in the event loop of the dialog opened by the click below. With no modal
    // dialog open it returns early and the flag stays false, which fails the case.
    QTimer::singleShot(0, &thisCase, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      shown = true;
      closed = escapeCloses(dialog, c.find(dialog));
    });
    Click(Form_Welcome.data()->*c.button);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed) << "Escape left the dialog open";
  }

  // A typed change: the first Escape restores the name, the next one cancels; nothing is stored.
  const QString name = Read("SELECT CO_LONG_NAME FROM COMPANY").toString();
  bool restored = false, closed = false;
  WhenDialog<TForm_Edit_Company>([&](TForm_Edit_Company* shown) {
    // A first Escape that closed the dialog would free it.
    const QPointer<TForm_Edit_Company> dialog = shown;
    Type(dialog->AA_DBEdit_Company, "Other firm");
    qvtest::UserKey(dialog->AA_DBEdit_Company, Qt::Key_Escape);
    // The pointer is tested before any member is read. If the first Escape closed the dialog, both
    // flags stay false and the second Escape is not sent.
    restored = dialog && dialog->isVisible() && dialog->AA_DBEdit_Company->text() == name;
    if (dialog) closed = escapeCloses(dialog, dialog->AA_DBEdit_Company);
  });
  Click(Form_Welcome->AA_Button_EditCompany);
  EXPECT_TRUE(restored);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Read("SELECT CO_LONG_NAME FROM COMPANY").toString(), name);
}

TEST_F(DialogsTest, DesignCriteriaStayWithinTheCorrectionFactorRanges) {
  // Mode 2 supplies the upper limit for the cooling indoor value and mode 1 the lower limit for
  // the heating outdoor value. The test then types 99 and -60, and expects these two limits to be
  // stored instead.
  const int coolIndoorMax = ReadReference("SELECT MAX(CT_INDOOR_TEMPERATURE) FROM CF_TEMPERATURE WHERE CT_CH_MODE = 2").toInt();
  const int heatOutdoorMin = ReadReference("SELECT MIN(CT_OUTDOOR_TEMPERATURE) FROM CF_TEMPERATURE WHERE CT_CH_MODE = 1").toInt();
  const QString defaultCool = QString::number(manager->DefaultCoolIndoorTemp);
  // Cancel stores nothing.
  WhenDialog<TForm_Parameters>([&](TForm_Parameters* dialog) {
    Type(dialog->JvSpinEdit_Heating_Indoor, "21");
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Welcome->AA_Button_Parameters);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PARAMETERS WHERE PA_CODE LIKE '%temp'").toInt(), 0);

  WhenDialog<TForm_Parameters>([&](TForm_Parameters* dialog) {
    EXPECT_EQ(dialog->JvSpinEdit_Cooling_Indoor->maximum(), coolIndoorMax);
    EXPECT_EQ(dialog->Label_In_Cool->text(), defaultCool);
    Type(dialog->JvSpinEdit_Cooling_Indoor, "99");
    Key(dialog->JvSpinEdit_Cooling_Indoor, Qt::Key_Tab);
    EXPECT_EQ(dialog->JvSpinEdit_Cooling_Indoor->value(), coolIndoorMax) << "brought within the range when left";
    Type(dialog->JvSpinEdit_Heating_Outdoor, "-60");
    Click(dialog->AA_Button_OK);  // OK first lets the focused edit check its range
  });
  Click(Form_Welcome->AA_Button_Parameters);
  // Only two values were typed, yet four rows are expected: the first OK writes all the design
  // temperatures, not just the changed ones.
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PARAMETERS WHERE PA_CODE LIKE '%temp'").toInt(), 4) << "a first change makes the rows";
  EXPECT_EQ(Read("SELECT PA_NUMERIC_1 FROM PARAMETERS WHERE PA_CODE = 'coolindoortemp'").toInt(), coolIndoorMax);
  EXPECT_EQ(Read("SELECT PA_NUMERIC_1 FROM PARAMETERS WHERE PA_CODE = 'heatOutdoortemp'").toInt(), heatOutdoorMin);
  EXPECT_EQ(int(manager->CoolIndoorTemp), coolIndoorMax) << "the design values are read again";

  // A later change updates the rows; the default column keeps the reference values.
  WhenDialog<TForm_Parameters>([&](TForm_Parameters* dialog) {
    EXPECT_EQ(dialog->JvSpinEdit_Cooling_Indoor->value(), coolIndoorMax);
    EXPECT_EQ(dialog->Label_In_Cool->text(), defaultCool);
    // One below the maximum is stored as typed. The count staying at 4 afterwards shows that the
    // existing rows were updated and no second set was added.
    Type(dialog->JvSpinEdit_Cooling_Indoor, QString::number(coolIndoorMax - 1));
    Click(dialog->AA_Button_OK);
  });
  Click(Form_Welcome->AA_Button_Parameters);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PARAMETERS WHERE PA_CODE LIKE '%temp'").toInt(), 4);
  EXPECT_EQ(Read("SELECT PA_NUMERIC_1 FROM PARAMETERS WHERE PA_CODE = 'coolindoortemp'").toInt(), coolIndoorMax - 1);
}

// The reference's default temperatures read as the desktop writes numbers.
TEST_F(DialogsTest, DefaultTemperaturesShowWithTheDesktopsSeparator) {
  const double kept[] = {manager->DefaultCoolIndoorTemp, manager->DefaultCoolOutdoorTemp,
                         manager->DefaultHeatIndoorTemp, manager->DefaultHeatOutdoorTemp};
  // The guard restores the four defaults however the test is left, in the same order as they were
  // kept, so later tests do not see the values set below.
  const auto restore = qScopeGuard([&] {
    manager->DefaultCoolIndoorTemp = kept[0];
    manager->DefaultCoolOutdoorTemp = kept[1];
    manager->DefaultHeatIndoorTemp = kept[2];
    manager->DefaultHeatOutdoorTemp = kept[3];
  });
  // Two values have a fraction, to show the separator. The other two are whole, to show that
  // neither a separator nor a trailing zero is added: 35 must read "35".
  manager->DefaultCoolIndoorTemp = 26.5;
  manager->DefaultCoolOutdoorTemp = 35;
  manager->DefaultHeatIndoorTemp = 20;
  manager->DefaultHeatOutdoorTemp = -7.5;
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    // The locale is set before the dialog opens, because the labels are filled under it, and lasts
    // for one turn of the loop. Every name in the list except en_US is expected to write a decimal
    // comma, so 26.5 reads "26,5".
    const qvtest::ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    WhenDialog<TForm_Parameters>([&](TForm_Parameters* dialog) {
      EXPECT_EQ(dialog->Label_In_Cool->text().toStdString(), comma ? "26,5" : "26.5");
      EXPECT_EQ(dialog->Label_Out_Cool->text().toStdString(), "35");
      EXPECT_EQ(dialog->Label_In_Heat->text().toStdString(), "20");
      EXPECT_EQ(dialog->Label_Out_Heat->text().toStdString(), comma ? "-7,5" : "-7.5");
      Click(dialog->AA_Button_Cancel);
    });
    Click(Form_Welcome->AA_Button_Parameters);
  }
}

}  // namespace
