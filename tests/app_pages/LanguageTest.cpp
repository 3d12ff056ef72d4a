// Changing the language from the welcome page: the question, the progress, the settings, the
// pages' texts and the reference data.
#include <QCheckBox>
#include <QDir>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSettings>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "platform/data/TMemTable.h"
#include "app/pages/uForm_Dialogs.h"
#include "app/uDataModule_Reference.h"
#include "tests/app_pages/PagesFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using Answerer = qvtest::MessageDialogAnswerer;

class LanguageTest : public qvtest::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    for (const QString& file : QDir(QV_LANGUAGE_DIR).entryList({"*.lng"})) {
      QFile::remove(manager->ExeDir + file);
      ASSERT_TRUE(QFile::copy(QString(QV_LANGUAGE_DIR "/") + file, manager->ExeDir + file));
    }
    RecordCompany();
    Start();
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  }
  void TearDown() override {
    for (const QString& file : QDir(QV_LANGUAGE_DIR).entryList({"*.lng"})) QFile::remove(manager->ExeDir + file);
    PagesTest::TearDown();
  }
  // Chooses the language of the code in the dialog (the list is ordered by code) with the arrow
  // keys, sets the reference-data box and presses OK.
  void ChooseLanguage(const QString& code, bool translateReference) {
    WhenDialog<TForm_Language>([=, this](TForm_Language* dialog) {
      TIBQuery* languages = dialog->IBQuery_Translation_Language;
      if (manager->LanguageCode.isEmpty()) {
        EXPECT_EQ(dialog->AA_DBGrid_IU_Selection->Columns()[1]->Title().Caption(), "LANGUAGE"); }
      EXPECT_TRUE(dialog->AA_CheckBox_Translate_Data->isChecked());
      Click(dialog->AA_DBGrid_IU_Selection);
      Key(dialog->AA_DBGrid_IU_Selection, Qt::Key_Home, Qt::ControlModifier);
      for (int i = 0; i < 5 && languages->FieldByName("TL_LANGUAGE_CODE")->AsString() != code; ++i)
        Key(dialog->AA_DBGrid_IU_Selection, Qt::Key_Down);
      EXPECT_EQ(languages->FieldByName("TL_LANGUAGE_CODE")->AsString(), code);
      if (dialog->AA_CheckBox_Translate_Data->isChecked() != translateReference) Click(dialog->AA_CheckBox_Translate_Data);
      Click(dialog->AA_Button_OK);
    });
    Click(Form_Welcome->AA_Button_Choose_Language);
  }
  QVariant Setting(const char* name) {
    QVariant value;
    ReadRegistryValue(QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromLatin1(LocalesKey), name, QString(), value);
    return value;
  }
  QVariant ReadReference(const QString& sql) { return qvtest::AppDbTest::Committed(reference(), sql); }
};

// The list opens on the language in use, English while none is chosen; Cancel changes nothing.
TEST_F(LanguageTest, TheListOpensOnTheLanguageInUse) {
  for (const char* inUse : {"", "FR"}) {
    SCOPED_TRACE(inUse);
    manager->LanguageCode = QString::fromLatin1(inUse);
    QString shown;
    WhenDialog<TForm_Language>([&](TForm_Language* dialog) {
      shown = dialog->IBQuery_Translation_Language->FieldByName("TL_LANGUAGE_CODE")->AsString().trimmed();
      qvtest::ExpectWhiteTitlesOnADarkBand(dialog->AA_DBGrid_IU_Selection);
      Click(dialog->AA_Button_Cancel);
    });
    Click(Form_Welcome->AA_Button_Choose_Language);
    EXPECT_EQ(shown, *inUse ? QString::fromLatin1(inUse) : QStringLiteral("EN"));
    EXPECT_TRUE(Setting("LanguageCode").isNull());
  }
}

TEST_F(LanguageTest, FrenchWithItsReferenceDataAfterTheQuestionAndWithProgress) {
  bool progressShown = false;
  QString progressText;
  // Dies with the test: a look the change never let through must not run after the test.
  QObject thisTest;
  answerer.Sequence = {[&](TMessageForm& question) {
    // Once the question is answered the change runs and lets messages through.
    QTimer::singleShot(0, &thisTest, [&] {
      progressShown = Form_Welcome->JvProgressDialog_Translation->isVisible();
      progressText = Form_Welcome->JvProgressDialog_Translation->labelText();
    });
    question.done(mrYes);
  }};
  ChooseLanguage("FR", true);
  ASSERT_EQ(answerer.Texts.size(), 1);
  EXPECT_EQ(answerer.Texts[0], "Confirm new language : Français ?");
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(progressText, "Translation in progress, please wait...");
  EXPECT_FALSE(Form_Welcome->JvProgressDialog_Translation->isVisible());

  EXPECT_EQ(Setting("LanguageCode").toString(), "FR");
  EXPECT_EQ(Setting("LanguageID").toInt(), 1036);
  EXPECT_EQ(manager->LanguageCode, "FR");
  // The pages, the main window and the named texts speak French.
  EXPECT_EQ(Form_Welcome->AA_Button_New_Project->Caption(), "NOUVEAU PROJET");
  EXPECT_EQ(Form_Draw->AA_Button_Close->Caption(), "FERMER");
  EXPECT_EQ(Form_Welcome->Caption(), "Bienvenue");
  EXPECT_EQ(Form_Draw->Label_Header_Title->text(), "Bienvenue");
  EXPECT_EQ(manager->GetText("_Text_Project"), "Projet");
  EXPECT_EQ(Form_Draw->PJHotLabel_About->text(), "à propos");
  EXPECT_EQ(Form_Draw->PJHotLabel_About->width(), Form_Draw->PJHotLabel_About->sizeHint().width());
  Click(Form_Welcome->AA_Button_New_Project);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Project.data());
  EXPECT_EQ(Form_Draw->Label_Header_Title->text(), "Projet") << "every step page's title follows";
  EXPECT_EQ(Form_Project->AA_DBEdit_Project_Name->text(), "Projet 1");
  EXPECT_EQ(Form_Project->AA_DBEdit_Label->text(), "Indice 1");
  EXPECT_EQ(Form_Project->AA_RadioButton_Status_Project->text(), "Devis");
  EXPECT_EQ(Form_Project->AA_ButtonEx_Delete_Project->toolTip(), "Supprimer le projet en cours");
  EXPECT_EQ(Form_Draw->AA_Button_Next->Caption(), "SUIVANT");
  // The reference data were translated and read again.
  EXPECT_EQ(ReadReference("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Germany'").toString(), "Allemagne");
  EXPECT_EQ(DataModule_Reference->kbmMemTable_Country->Lookup("CU_CODE", "Germany", "CU_COUNTRY").toString(), "Allemagne");
}

TEST_F(LanguageTest, GermanWithoutTheReferenceDataLeavesThemInEnglish) {
  answerer.Sequence = {Answerer::Close(mrYes)};
  ChooseLanguage("DE", false);
  EXPECT_EQ(Setting("LanguageCode").toString(), "DE");
  EXPECT_EQ(Form_Welcome->AA_Button_Choose_Language->Caption(), "SPRACHE WÄHLEN");
  EXPECT_EQ(ReadReference("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Germany'").toString(), "Germany");
  // And back to English.
  answerer.Shown = 0;
  answerer.Sequence = {Answerer::Close(mrYes)};
  ChooseLanguage("EN", false);
  EXPECT_EQ(Form_Welcome->AA_Button_Choose_Language->Caption(), "CHOOSE A LANGUAGE");
  EXPECT_EQ(manager->GetText("_Text_Project"), "Project");
}

// A settings file the disk takes only part of: the user is told in the language still in use,
// and the earlier settings, the pages' texts and the reference data stay as they were.
TEST_F(LanguageTest, ALanguageTheDiskCannotStoreIsSaidAndChangesNothing) {
  answerer.Sequence = {Answerer::Close(mrYes)};
  ChooseLanguage("DE", false);
  ASSERT_EQ(Setting("LanguageCode").toString(), "DE");
  const QString settingsFile =
      QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltora"), QStringLiteral("Quarvelon"))
          .fileName();
  const QByteArray before = [&] {
    QFile file(settingsFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  answerer.Shown = 0;
  answerer.Texts.clear();
  answerer.Sequence = {Answerer::Close(mrYes), Answerer::Close(mrOk)};
  {
    // Less room than the settings file needs: its new copy is cut.
    const qvtest::TFileSizeLimit disk(rlim_t(before.size() - 10));
    ASSERT_TRUE(disk.IsSet());
    ChooseLanguage("FR", false);
  }
  ASSERT_EQ(answerer.Texts.size(), 2);
  EXPECT_EQ(answerer.Texts[1],
            "Die neue Sprache konnte nicht gespeichert werden: Die Einstellungsdatei konnte nicht vollständig "
            "geschrieben werden. Die bisherigen Einstellungen bleiben erhalten.");
  EXPECT_FALSE(Form_Welcome->JvProgressDialog_Translation->isVisible());
  QFile file(settingsFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_EQ(Setting("LanguageCode").toString(), "DE");
  EXPECT_EQ(Setting("LanguageID").toInt(), 1031);
  EXPECT_EQ(manager->LanguageCode, "DE");
  EXPECT_EQ(Form_Welcome->AA_Button_Choose_Language->Caption(), "SPRACHE WÄHLEN");
}

TEST_F(LanguageTest, CancellingTheQuestionChangesNothing) {
  answerer.Sequence = {Answerer::Close(mrNo)};
  ChooseLanguage("FR", true);
  EXPECT_EQ(answerer.Shown, 1);
  EXPECT_TRUE(Setting("LanguageCode").isNull());
  EXPECT_EQ(Form_Welcome->AA_Button_New_Project->Caption(), "NEW PROJECT");
  EXPECT_EQ(ReadReference("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Germany'").toString(), "Germany");
}

}  // namespace
