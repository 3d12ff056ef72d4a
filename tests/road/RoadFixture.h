#pragma once
// The program started as a user starts it: the real start-up over fresh databases behind the
// aliases of the process's Firebird root, hosted in the real main window (offscreen).
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/startup/uForm_Splash.h"
#include "app/startup/uStartup.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/TestManager.h"

namespace qvtest {

class RoadFixture : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    manager = TestManager();
    manager->LanguageCode.clear();
    manager->DatabaseHost.clear();
    SplashClock = {[this] { return clockNow += 1000; }, [](int) {}};
    aliasDir = RootDir() + QStringLiteral("/data/");
    QFile::remove(aliasDir + "REFERENCE.GDB");
    QFile::remove(aliasDir + "USER.GDB");
    ASSERT_TRUE(QFile::copy(CreateReferenceDatabase(), aliasDir + "REFERENCE.GDB"));
    ASSERT_TRUE(QFile::copy(CreateUserDatabase(), aliasDir + "USER.GDB"));
    i18n::LangManager().ScanForLangFiles(SourcePath(QStringLiteral("resources/lang")));
    // A fresh account's home has no documents folder: the working folder is found as the first
    // start finds it, the documents folder made with it.
    ASSERT_TRUE(home.isValid());
    savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Documents"))));
    savedWorkingDir = manager->WorkingDir;
    manager->FindWorkingDir();
    ASSERT_EQ(manager->WorkingDir, home.filePath(QStringLiteral("Documents/Quarvelon/WorkingDir/")));
    ASSERT_TRUE(QFileInfo(manager->WorkingDir).isDir());
  }
  void TearDown() override {
    SetLanguage(i18n::DefaultLanguageID);
    FreeApplicationObjects();
    ResetSplashClock();
    QFile::remove(aliasDir + "REFERENCE.GDB");
    QFile::remove(aliasDir + "USER.GDB");
    manager->WorkingDir = savedWorkingDir;
    qputenv("HOME", savedHome);
  }
  // Every form's designed texts and the step titles follow.
  static void SetLanguage(quint32 id) {
    i18n::LangManager().SetLanguageID(id);
    if (Manager) Manager->RefreshStepTitles();
  }
  QString user() const { return aliasDir + "USER.GDB"; }
  void Exec(const QString& sql) { AppDbTest::Exec(user(), {sql}); }

  TManager* manager = nullptr;
  qint64 clockNow = 0;
  QString aliasDir;
  // Inside the test process's own home, which the test main made.
  QTemporaryDir home{QDir::homePath() + QStringLiteral("/account-XXXXXX")};
  QByteArray savedHome;
  QString savedWorkingDir;
  MessageDialogAnswerer answerer{MessageDialogAnswerer::Close(mrOk)};
};

}  // namespace qvtest
