// The selection-type step and its two variant sub-dialogs, driven by mouse clicks on the started
// program.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uStartupRegistry.h"
#include "platform/i18n/LangManager.h"
#include "platform/sys/ShutdownWatcher.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "tests/selection_ui/SelectionUiFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"

#include <csignal>
#include <iostream>

namespace {

using qvtest::SelectionUiTest;
using qvtest::grabDir;


// Clicks the dialog's OK or CANCEL button after applying a change to it.
void answerVariant(std::function<void(TForm_Selection_Type_Variant*)> change, bool ok) {
  SelectionUiTest::onModal([change, ok](QWidget* w) {
    auto* dialog = qobject_cast<TForm_Selection_Type_Variant*>(w);
    if (!dialog) return;
    if (change) change(dialog);
    QTest::mouseClick(ok ? static_cast<QWidget*>(dialog->AA_Button_OK) : static_cast<QWidget*>(dialog->AA_Button_Cancel),
                      Qt::LeftButton);
  });
}

// The type page and the correction factors show the chosen language at once, the page made
// before the change included.
TEST_F(SelectionUiTest, TheSwitchesAndTitlesFollowTheLanguage) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  auto& lang = i18n::LangManager();
  ASSERT_GE(lang.ScanForLangFiles(QStringLiteral(QV_LANGUAGE_DIR)), 2);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const QList<QLabel*> fanLabels = page->Panel_Sensible->findChildren<QLabel*>();
  ASSERT_FALSE(fanLabels.isEmpty());
  // A later step's page made before the language changes (pages are made when first opened).
  ASSERT_TRUE(EnsureStepPage(Form_Selection_Correction_Factors));
  struct Case {
    quint32 id;
    const char *technologies, *fanSpeed, *sensible, *high;
  } cases[] = {{1036, "TECHNOLOGIES DISPONIBLES", "VITESSE DE VENTILATION", "Sensible uniquement", "Grande"},
               {1031, "VERFÜGBARE TECHNOLOGIEN", "LÜFTERSTUFE", "Nur sensible Last", "Hoch"},
               {i18n::DefaultLanguageID, "AVAILABLE TECHNOLOGIES", "FAN SPEED", "Use Sensible only", "High"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    EXPECT_EQ(page->Label_Technologies->text(), QString::fromUtf8(c.technologies));
    EXPECT_EQ(fanLabels.first()->text(), QString::fromUtf8(c.fanSpeed));
    EXPECT_EQ(page->AA_CheckBox_Sensible->text(), QString::fromUtf8(c.sensible));
    EXPECT_EQ(page->AA_RadioButton_Fan_High->text(), QString::fromUtf8(c.high));
    ASSERT_TRUE(Form_Selection_Correction_Factors);
    EXPECT_EQ(Form_Selection_Correction_Factors->AA_CheckBox_Sensible->text(), QString::fromUtf8(c.sensible));
    EXPECT_EQ(Form_Selection_Correction_Factors->AA_RadioButton_Fan_High->text(), QString::fromUtf8(c.high));
  }
}

// Without a language the product lines of a market are not offered: the page says why.
TEST_F(SelectionUiTest, WithoutALanguageThePageSaysWhyLinesAreMissing) {
  Manager->LanguageCode.clear();
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  EXPECT_TRUE(page->Label_No_Language->isVisible());
  EXPECT_FALSE(page->AA_CheckBox_QJSelection->isVisible());
  Form_Draw->grab().save(grabDir() + "/type-no-language.png");
  // Once a language is chosen the hint goes and its market's lines come.
  Manager->LanguageCode = QStringLiteral("EN");
  page->RefreshPage();
  EXPECT_FALSE(page->Label_No_Language->isVisible());
  EXPECT_TRUE(page->AA_CheckBox_QJSelection->isVisible());
}

TEST_F(SelectionUiTest, ANewRevisionGetsASelectionByReferenceWithHighFanSpeed) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  EXPECT_TRUE(page->AA_RadioButton_By_Reference->isChecked());
  EXPECT_TRUE(page->AA_RadioButton_Fan_High->isChecked());
  for (const TProductLineControls& line : page->ProductLines()) EXPECT_FALSE(line.CheckBox->isChecked());
  EXPECT_FALSE(page->AA_RadioButton_By_Load->isEnabled()) << "the mode follows the Tessaly box";
  Form_Draw->grab().save(grabDir() + "/type-new.png");

  // NEXT without a product line: refused, the row is stored all the same.
  next();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0], QStringLiteral("Choose a technology !"));
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);
  EXPECT_EQ(committed("SELECT SE_MODE FROM SELECTION WHERE RE_ID = 1").toInt(), 2);
  EXPECT_EQ(committed("SELECT SE_FAN_SPEED FROM SELECTION WHERE RE_ID = 1").toInt(), 1);
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 0);

  // A click on the Tessaly logo checks its box and enables the mode.
  click(control("Image_Logo_Tessaly"));
  EXPECT_TRUE(page->AA_CheckBox_TessalySelection->isChecked());
  EXPECT_TRUE(page->AA_RadioButton_By_Load->isEnabled());
  click(page->AA_RadioButton_By_Load);
  click(page->AA_RadioButton_Fan_Low);
  click(control("AA_CheckBox_Sensible"));
  next();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data());
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 1);
  EXPECT_EQ(committed("SELECT SE_MODE FROM SELECTION WHERE RE_ID = 1").toInt(), 1);
  EXPECT_EQ(committed("SELECT SE_FAN_SPEED FROM SELECTION WHERE RE_ID = 1").toInt(), 3);
  EXPECT_EQ(committed("SELECT SE_USE_SENSIBLE_CF FROM SELECTION WHERE RE_ID = 1").toString(), "1");
  // The switches became the user's defaults.
  EXPECT_EQ(committed("SELECT PA_INTEGER_1 FROM PARAMETERS WHERE PA_CODE = 'sensiblecalc'").toInt(), 1);
  EXPECT_EQ(committed("SELECT PA_INTEGER_1 FROM PARAMETERS WHERE PA_CODE = 'tempcalc'").toInt(), 0);
  EXPECT_TRUE(manager->SensibleCalc);
}

// SIGTERM while "Choose a technology !" waits for an answer: the message gives way, and so does the
// one that leaving the page for the close shows again; the program ends as at any system end,
// nobody answering anything, and the refused step stores nothing.
TEST_F(SelectionUiTest, SigtermWhileThePagesMessageIsOpenEndsTheProgram) {
  openTypePage();
  sys::TShutdownWatcher watcher;
  WatchSystemShutdown(watcher);
  QElapsedTimer sinceSignal;
  // Nobody answers: the first message sends the signal, once.
  answerer.Default = [&sinceSignal](TMessageForm&) {
    if (sinceSignal.isValid()) return;
    sinceSignal.start();
    ::raise(SIGTERM);
  };
  QTimer::singleShot(0, caseTimers(), [this] { next(); });
  // The end is not waited for beyond 10 s: the event loops are ended then, the test failed.
  bool stillRunning = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&stillRunning] {
    stillRunning = true;
    QCoreApplication::exit(99);
  });
  guard.start(10000);
  const int status = QApplication::exec();
  const qint64 ms = sinceSignal.elapsed();
  std::cout << "[ TIMING ] SIGTERM with the page's message open: the program ended " << ms << " ms later"
            << std::endl;
  EXPECT_FALSE(stillRunning) << "still running 10 s after the signal";
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(watcher.Ending());
  EXPECT_FALSE(Form_Draw->isVisible());
  ASSERT_FALSE(dialogs.isEmpty());
  for (const QString& text : std::as_const(dialogs)) EXPECT_EQ(text, QStringLiteral("Choose a technology !"));
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 0);
}

class StoredTemperaturesTest : public SelectionUiTest {
 protected:
  void SetUp() override {
    extraSql = {"INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS, SE_INDOOR_COOLING_TEMP, "
                "SE_OUTDOOR_COOLING_TEMP, SE_INDOOR_HEATING_TEMP, SE_OUTDOOR_HEATING_TEMP) "
                "VALUES (1, 1, 2, 2, 130, 26.5, 35, 20, -7.5)"};
    SelectionUiTest::SetUp();
  }
};

// On a German desktop the page's temperatures and piping limits read with a comma.
TEST_F(StoredTemperaturesTest, TemperaturesAndLimitsShowWithTheDesktopsSeparator) {
  const qvtest::ScopedLocale german("de_DE");
  const double keptLength = Manager->PipingMaxLength, keptHeight = Manager->PipingMaxHeight;
  const auto restore = qScopeGuard([&] {
    Manager->PipingMaxLength = keptLength;
    Manager->PipingMaxHeight = keptHeight;
  });
  Manager->PipingMaxLength = 62.5;
  Manager->PipingMaxHeight = 30.5;
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  const QString temperatures = page->Label_Temperatures->text();
  EXPECT_TRUE(temperatures.contains(QString::fromUtf8("26,5 °C / 35 °C"))) << temperatures.toStdString();
  EXPECT_TRUE(temperatures.contains(QString::fromUtf8("20 °C / -7,5 °C"))) << temperatures.toStdString();
  EXPECT_EQ(page->Label_Max_Len->text().toStdString(), "62,5");
  EXPECT_EQ(page->Label_Max_Height->text().toStdString(), "30,5");
}

class StoredSelectionTest : public SelectionUiTest {
 protected:
  void SetUp() override {
    extraSql = {"INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS) VALUES (1, 1, 2, 2, 130)"};
    SelectionUiTest::SetUp();
  }
};

TEST_F(StoredSelectionTest, BothVariantLinesShowCheckedAndSavingKeepsTheirBits) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  EXPECT_TRUE(Form_Draw->isVisible());
  EXPECT_TRUE(page->AA_CheckBox_SolvaneSelection->isVisible()) << page->AA_CheckBox_SolvaneSelection->parentWidget()->objectName().toStdString() << page->AA_CheckBox_SolvaneSelection->isHidden() << (page->AA_CheckBox_SolvaneSelection->parentWidget() == Form_Draw) << page->AA_CheckBox_SolvaneSelection->parentWidget()->isVisible() << page->AA_CheckBox_TessalySelection->isVisible() << page->AA_CheckBox_SolvaneSelection->parentWidget()->metaObject()->className() << (page->HostForm == Form_Draw);
  EXPECT_TRUE(page->AA_CheckBox_SolvaneSelection->isChecked());
  EXPECT_TRUE(page->AA_CheckBox_KELDASelection->isChecked());
  EXPECT_FALSE(page->AA_CheckBox_TessalySelection->isChecked());
  EXPECT_TRUE(page->AA_RadioButton_Fan_Medium->isChecked());
  Form_Draw->grab().save(grabDir() + "/type-stored.png");
  // Leaving backward stores the row without the product-line check.
  ASSERT_TRUE(page->Leave(false));
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 130);
  EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(StoredSelectionTest, TheVariantDialogsDecideTheBits) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  // Cancel in the first dialog: the page stays and nothing changes.
  answerVariant(nullptr, false);
  next();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 130);

  // The KELDA dialog shows the stored VRF variant; unchecking it leaves nothing chosen: Cancel.
  answerVariant(
      [](TForm_Selection_Type_Variant* d) {
        EXPECT_FALSE(d->CombinationBox->isChecked());
        EXPECT_FALSE(d->CombinationBox->isEnabled()) << "the combination option only shows its state";
        EXPECT_TRUE(d->VrfBox->isChecked());
        d->grab().save(grabDir() + "/type-kelda-dialog.png");
        QTest::mouseClick(d->Label_HP_VRF, Qt::LeftButton);  // the label toggles its box
        EXPECT_FALSE(d->VrfBox->isChecked());
      },
      true);
  next();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);

  // OK in both: KELDA VRF, and the centrifugal combination as stored plus its VRF variant.
  answerVariant(nullptr, true);
  // The centrifugal dialog follows the KELDA one, once that has closed.
  modals->Expect("TForm_Selection_Type_Centrifuge", [](QWidget* w) {
    auto* d = qobject_cast<TForm_Selection_Type_Centrifuge*>(w);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->CombinationBox->isChecked());
    QTest::mouseClick(d->VrfLogo, Qt::LeftButton);
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton);
  });
  next();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data());
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 128 | 2 | 1024);
}

TEST_F(SelectionUiTest, CheckingKeldaTheFirstTimeOffersItsVrfVariant) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  click(page->AA_CheckBox_KELDASelection);
  answerVariant([](TForm_Selection_Type_Variant* d) { EXPECT_TRUE(d->VrfBox->isChecked()); }, true);
  next();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data());
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 128);
}

class LinesInUseTest : public SelectionUiTest {
 protected:
  void SetUp() override {
    extraSql = {"INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS) VALUES (1, 1, 2, 1, 17)",
                "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
                "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, 'VRF2PKVL')"};
    SelectionUiTest::SetUp();
  }
};

TEST_F(LinesInUseTest, AProductLineWithLinesCannotBeUnchecked) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  ASSERT_TRUE(page->AA_CheckBox_TessalySelection->isChecked());
  click(page->AA_CheckBox_TessalySelection);
  EXPECT_TRUE(page->AA_CheckBox_TessalySelection->isChecked());
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0].startsWith("Some indoor units in the selection use this technology category."));
  // QJ has no line: it may go.
  click(page->AA_CheckBox_QJSelection);
  EXPECT_FALSE(page->AA_CheckBox_QJSelection->isChecked());
  EXPECT_EQ(dialogs.size(), 1);
}

// A double click on a product line's logo, through the window (press, release, double click,
// release), is one click on its box: a free line changes once, the line in use says its refusal
// once. In the variant dialog that NEXT then opens for KELDA, a double click on the VRF option's
// logo or label changes its box once; the combination option's stay as they are.
TEST_F(LinesInUseTest, ADoubleClickOnALogoIsOneClickOnItsBox) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  const qvtest::TDoubleClickSite site{"selection_ui/uForm_Selection_Type.cpp", "logo"};
  int logos = 0;
  for (const TProductLineControls& line : page->ProductLines()) {
    if (!line.Logo->isVisible()) continue;
    SCOPED_TRACE(testing::Message() << site.Wiring << " " << line.Logo->objectName().toStdString());
    ++logos;
    const bool before = line.CheckBox->isChecked();
    const bool inUse = line.Bits & 1;  // the Tessaly line holds the selection's line
    dialogs.clear();
    qvtest::UserDoubleClick(line.Logo);
    QApplication::processEvents();
    if (inUse) {
      EXPECT_TRUE(line.CheckBox->isChecked());
      EXPECT_EQ(dialogs.size(), 1) << dialogs.join(" | ").toStdString();
      EXPECT_TRUE(dialogs.value(0).startsWith("Some indoor units in the selection use this technology category."));
    } else {
      EXPECT_EQ(line.CheckBox->isChecked(), !before);
      EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(" | ").toStdString();
    }
  }
  EXPECT_GT(logos, 2);

  // KELDA checked: NEXT asks for its variant; every variant dialog is answered the same way.
  for (const TProductLineControls& line : page->ProductLines())
    if (line.CheckBox == page->AA_CheckBox_KELDASelection && !line.CheckBox->isChecked()) qvtest::UserClick(line.Logo);
  ASSERT_TRUE(page->AA_CheckBox_KELDASelection->isChecked());
  int variantDialogs = 0;
  std::function<void(QWidget*)> answer = [&](QWidget* w) {
    auto* d = qobject_cast<TForm_Selection_Type_Variant*>(w);
    if (!d) return;
    ++variantDialogs;
    const struct {
      qvtest::TDoubleClickSite site;
      QLabel* control;
      QCheckBox* box;
      bool changes;
    } rows[] = {{{"selection_ui/uForm_Selection_Type.cpp", "VrfLogo"}, d->VrfLogo, d->VrfBox, true},
                {{"selection_ui/uForm_Selection_Type.cpp", "Label_HP_VRF"}, d->Label_HP_VRF, d->VrfBox, true},
                {{"selection_ui/uForm_Selection_Type.cpp", "CombinationLogo"}, d->CombinationLogo, d->CombinationBox, false},
                {{"selection_ui/uForm_Selection_Type.cpp", "Label_HP"}, d->Label_HP, d->CombinationBox, false}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.site.Wiring);
      const bool before = row.box->isChecked();
      qvtest::UserDoubleClick(row.control);
      EXPECT_EQ(row.box->isChecked(), row.changes ? !before : before);
    }
    onModal(answer);  // a further variant dialog
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton);
  };
  onModal(answer);
  next();
  EXPECT_GT(variantDialogs, 0) << "NEXT asked for KELDA's variant";
}

TEST_F(LinesInUseTest, ALineHiddenInTheLanguageKeepsItsStoredBit) {
  // No product-line document in this language: only Tessaly is offered.
  Manager->LanguageCode = QStringLiteral("XX");
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  EXPECT_FALSE(page->AA_CheckBox_QJSelection->isVisible());
  EXPECT_FALSE(page->AA_CheckBox_SolvaneSelection->isVisible());
  next();
  EXPECT_EQ(committed("SELECT SE_SELECTION_TCS FROM SELECTION WHERE RE_ID = 1").toInt(), 17)
      << "the QJ bit stays although its box is hidden";
}

}  // namespace

// The indoor-unit step fails to open the first time (the database refuses the selection's first
// room): the type page stays, and its factor switches still take a click; the next NEXT stores them.
class FirstRoomRefusedTest : public SelectionUiTest {
 protected:
  void SetUp() override {
    extraSql = {"CREATE EXCEPTION ROOM_REFUSED 'The room is refused'", "CREATE GENERATOR ROOM_REFUSALS",
                "CREATE TRIGGER ROOM_REFUSED_ONCE FOR ROOM BEFORE INSERT AS BEGIN "
                "IF (GEN_ID(ROOM_REFUSALS, 1) = 1) THEN EXCEPTION ROOM_REFUSED; END"};
    SelectionUiTest::SetUp();
    // The switches start off, whatever an earlier test made the user's defaults.
    manager->SensibleCalc = manager->TempCalc = manager->PipingCalc = manager->DefrostingCalc = false;
  }
};

TEST_F(FirstRoomRefusedTest, TheFactorSwitchesTakeAClickAfterTheNextStepFailedToOpen) {
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  click(page->AA_CheckBox_TessalySelection);
  click(page->AA_RadioButton_By_Load);
  const QString step = Form_Draw->Label_TitleStep->text();
  next();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), page) << "the indoor-unit step opened";
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0].contains("The database refused a value")) << dialogs[0].toStdString();
  // The page shows its step and what was stored on leaving.
  EXPECT_EQ(Form_Draw->Label_TitleStep->text(), step);
  EXPECT_EQ(Form_Draw->windowTitle(), page->DisplayCaption);
  EXPECT_TRUE(page->AA_CheckBox_TessalySelection->isChecked());
  EXPECT_TRUE(page->AA_RadioButton_By_Load->isChecked());
  const TAA_DBCheckBox* const switches[] = {page->AA_CheckBox_Temperature, page->AA_CheckBox_LengthAndHeight,
                                            page->AA_CheckBox_Defrosting};
  for (const TAA_DBCheckBox* box : switches) {
    click(const_cast<TAA_DBCheckBox*>(box));
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString() << " did not take the click";
  }
  next();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data()) << dialogs.join('|').toStdString();
  for (const char* field : {"SE_USE_TEMPERATURE_CF", "SE_USE_LENGTH_CF", "SE_USE_DEFROSTING_CF"})
    EXPECT_EQ(committed(QStringLiteral("SELECT %1 FROM SELECTION WHERE RE_ID = 1").arg(QLatin1String(field))).toString(), "1")
        << field;
  EXPECT_EQ(committed("SELECT SE_MODE FROM SELECTION WHERE RE_ID = 1").toInt(), 1);
}
