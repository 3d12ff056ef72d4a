// The translation stand-in: built-in constants, language files chosen by identifier.
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "platform/i18n/LangManager.h"

namespace {

using i18n::TLanguageManager;

const i18n::TConstantEntry kDefaults[] = {
    {"_STEP", "STEP"},
    {"Title_Welcome", "Welcome"},
    {"_Empty", ""},
};

void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

class LangManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("French.lng"),
              "; French\n[Language]\nID=1036\nName=Fran\xc3\xa7" "ais\n"
              "[Constants]\n_step=\xc3\x89TAPE\nTwo_Lines=un\\ndeux \\\\ fin\n"
              "[TForm_Welcome]\nLabel_Title.Caption=Bienvenue\n");
    writeFile(dir.filePath("Broken.lng"), "[Constants]\n_STEP=no id\n");
    writeFile(dir.filePath("German.txt"), "[Language]\nID=1031\n");
    lang.SetDefaultConstants(kDefaults, 3);
  }
  QTemporaryDir dir;
  TLanguageManager lang;
};

TEST_F(LangManagerTest, BuiltInTextsAreFoundIgnoringCase) {
  EXPECT_EQ(lang.GetConstant("_STEP"), "STEP");
  EXPECT_EQ(lang.GetConstant("_step"), "STEP");
  EXPECT_EQ(lang.GetConstant("TITLE_WELCOME"), "Welcome");
  EXPECT_EQ(lang.GetConstant("_Empty"), "");
  EXPECT_EQ(lang.GetConstant("no such key"), "");
  EXPECT_TRUE(lang.HasConstant("_empty"));
  EXPECT_FALSE(lang.HasConstant("no such key"));
}

TEST_F(LangManagerTest, ScanFindsOnlyValidLanguageFilesOfTheMask) {
  EXPECT_EQ(lang.ScanForLangFiles(dir.path()), 1);
  ASSERT_EQ(lang.Languages().size(), 1);
  EXPECT_EQ(lang.Languages()[0].ID, 1036u);
  EXPECT_EQ(lang.Languages()[0].Name, QString::fromUtf8("Fran\xc3\xa7" "ais"));
  EXPECT_EQ(lang.IndexOfLanguageID(1036), 0);
  EXPECT_EQ(lang.IndexOfLanguageID(1031), -1);
  // A second scan adds nothing twice.
  EXPECT_EQ(lang.ScanForLangFiles(dir.path()), 0);
}

// A language whose file is gone (a folder scanned before was removed) takes the file another
// scan finds for it; one whose file is still there keeps it.
TEST_F(LangManagerTest, ALanguageWhoseFileIsGoneTakesTheOneFoundNext) {
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  writeFile(other.filePath("Francais.lng"), "[Language]\nID=1036\nName=Autre\n[Constants]\n_STEP=AUTRE\n");
  ASSERT_EQ(lang.ScanForLangFiles(dir.path()), 1);
  EXPECT_EQ(lang.ScanForLangFiles(other.path()), 0);
  EXPECT_EQ(lang.Languages()[0].FileName, dir.filePath("French.lng"));
  ASSERT_TRUE(QFile::remove(dir.filePath("French.lng")));
  EXPECT_EQ(lang.ScanForLangFiles(other.path()), 1);
  ASSERT_EQ(lang.Languages().size(), 1);
  ASSERT_TRUE(lang.SetLanguageID(1036));
  EXPECT_EQ(lang.GetConstant("_STEP"), "AUTRE");
}

TEST_F(LangManagerTest, SwitchingLanguageTranslatesAndFallsBackToBuiltIn) {
  lang.ScanForLangFiles(dir.path());
  int notified = 0;
  const int handle = lang.AddLanguageChangeListener([&] { ++notified; });

  EXPECT_FALSE(lang.SetLanguageID(1031));
  EXPECT_EQ(lang.LanguageID(), i18n::DefaultLanguageID);
  EXPECT_EQ(notified, 0);

  ASSERT_TRUE(lang.SetLanguageID(1036));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(lang.GetConstant("_STEP"), QString::fromUtf8("\xc3\x89TAPE"));
  EXPECT_EQ(lang.GetConstant("two_lines"), "un\ndeux \\ fin");
  EXPECT_EQ(lang.GetConstant("Title_Welcome"), "Welcome");  // not translated: built-in text
  EXPECT_EQ(lang.TranslateProperty("tform_welcome", "label_title.caption"), "Bienvenue");
  EXPECT_TRUE(lang.TranslateProperty("TForm_Welcome", "Other.Caption").isNull());

  ASSERT_TRUE(lang.SetLanguageID(i18n::DefaultLanguageID));
  EXPECT_EQ(lang.GetConstant("_STEP"), "STEP");
  EXPECT_TRUE(lang.TranslateProperty("TForm_Welcome", "Label_Title.Caption").isNull());

  lang.RemoveLanguageChangeListener(handle);
  lang.SetLanguageID(1036);
  EXPECT_EQ(notified, 2);
}

// Each form's creation chooses the language again: the file is read as it is then, however it
// was changed since (rewritten in place to the same size, twice within the file system's tick,
// replaced by a saved copy, removed), and the forms are told each time.
TEST_F(LangManagerTest, ChoosingTheLanguageAgainReadsItsFileAsItIsThen) {
  lang.ScanForLangFiles(dir.path());
  int notified = 0;
  lang.AddLanguageChangeListener([&] { ++notified; });
  const QString french = dir.filePath("French.lng");
  const QByteArray head = "[Language]\nID=1036\n[Constants]\n_step=";
  ASSERT_TRUE(lang.SetLanguageID(1036));
  ASSERT_TRUE(lang.SetLanguageID(1036));
  EXPECT_EQ(lang.GetConstant("_STEP"), QString::fromUtf8("\xc3\x89TAPE"));
  EXPECT_EQ(notified, 2);

  const struct {
    const char* change;
    std::function<void()> make;
    const char* text;
  } cases[] = {
      {"rewritten in place, same size", [&] { writeFile(french, head + "PASSE!"); }, "PASSE!"},
      {"again at once, same size", [&] { writeFile(french, head + "PASSE?"); }, "PASSE?"},
      {"replaced by a saved copy",
       [&] {
         writeFile(french + ".new", head + "PAS");
         ASSERT_TRUE(QFile::remove(french));
         ASSERT_TRUE(QFile::rename(french + ".new", french));
       },
       "PAS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    ASSERT_TRUE(lang.SetLanguageID(1036));
    EXPECT_EQ(lang.GetConstant("_STEP"), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(notified, 5);

  // Gone: the choice fails and the texts read last stay.
  ASSERT_TRUE(QFile::remove(french));
  EXPECT_FALSE(lang.SetLanguageID(1036));
  EXPECT_EQ(lang.GetConstant("_STEP"), "PAS");
  EXPECT_EQ(notified, 5);
}

TEST_F(LangManagerTest, ValuesAreTrimmedAndEmptyOnesFallBack) {
  writeFile(dir.filePath("Italian.lng"),
            "[Language]\nID = 1040 \n[Constants]\n_STEP =  PASSO  \r\nTitle_Welcome=\n_Tab= \\tx\\t \n"
            "[TForm_Welcome]\nLabel_Title.Caption=   \n");
  lang.ScanForLangFiles(dir.path());
  ASSERT_TRUE(lang.SetLanguageID(1040));
  EXPECT_EQ(lang.GetConstant("_STEP"), "PASSO");
  EXPECT_EQ(lang.GetConstant("Title_Welcome"), "Welcome");  // empty: the built-in text
  EXPECT_EQ(lang.GetConstant("_Tab"), "\tx\t");           // escapes keep wanted blanks
  EXPECT_TRUE(lang.TranslateProperty("TForm_Welcome", "Label_Title.Caption").isNull());
}

TEST_F(LangManagerTest, FilesInOtherEncodingsAreReadAsWritten) {
  QStringList logged;
  i18n::SetLogSink([&](const QString& line) { logged << line; });
  // Windows Western code page: e acute, euro sign; UTF-16 with its mark; UTF-8 with its mark.
  writeFile(dir.filePath("a.lng"), "[Language]\nID=1034\n[Constants]\n_STEP=\xc9TAPE \x80\n");
  const QString german = QString::fromUtf8("[Language]\nID=1031\n[Constants]\n_STEP=SCHRITT \xc3\xbc\n");
  QByteArray utf16("\xff\xfe");
  utf16.append(reinterpret_cast<const char*>(german.utf16()), german.size() * 2);
  writeFile(dir.filePath("b.lng"), utf16);
  writeFile(dir.filePath("c.lng"), "\xef\xbb\xbf[Language]\nID=1040\n[Constants]\n_STEP=PASSO \xc3\xa0\n");
  lang.ScanForLangFiles(dir.path());
  const struct {
    quint32 id;
    const char* text;
  } cases[] = {{1034, "\xc3\x89TAPE \xe2\x82\xac"}, {1031, "SCHRITT \xc3\xbc"}, {1040, "PASSO \xc3\xa0"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(lang.SetLanguageID(c.id)) << c.id;
    EXPECT_EQ(lang.GetConstant("_STEP"), QString::fromUtf8(c.text)) << c.id;
  }
  ASSERT_FALSE(logged.isEmpty());
  EXPECT_TRUE(logged[0].contains("a.lng")) << logged[0].toStdString();
  EXPECT_TRUE(logged.filter("b.lng").isEmpty() && logged.filter("c.lng").isEmpty());
  i18n::SetLogSink(nullptr);
}

// One bad byte in a UTF-8 file garbles only itself: the file's other letters read as written,
// and the log names the file.
TEST_F(LangManagerTest, ABadByteInAUtf8FileSpoilsOnlyItself) {
  QStringList logged;
  i18n::SetLogSink([&](const QString& line) { logged << line; });
  writeFile(dir.filePath("French.lng"),
            "[Language]\nID=1036\nName=Fran\xc3\xa7" "ais\n[Constants]\n_step=\xc3\x89TAPE\n"
            "Title_Welcome=Bienvenue \xe0 bord \xc3\xa0 vous\n");
  lang.ScanForLangFiles(dir.path());
  ASSERT_TRUE(lang.SetLanguageID(1036));
  EXPECT_EQ(lang.GetConstant("_STEP"), QString::fromUtf8("\xc3\x89TAPE"));
  EXPECT_EQ(lang.GetConstant("Title_Welcome"), QString::fromUtf8("Bienvenue \xef\xbf\xbd bord \xc3\xa0 vous"));
  EXPECT_EQ(lang.Languages().value(0).Name, QString::fromUtf8("Fran\xc3\xa7" "ais"));
  ASSERT_FALSE(logged.filter("French.lng").isEmpty());
  EXPECT_TRUE(logged.filter("French.lng")[0].contains("1 byte(s) that are not UTF-8")) << logged.join('\n').toStdString();
  i18n::SetLogSink(nullptr);
}

}  // namespace

// A language file far larger than any real one (a few hundred kilobytes) is not read: it would
// hold start-up for seconds or minutes. It is passed over as a damaged file is, so the program
// speaks English, and the log says why; one that grows past the bound after the scan is refused
// when chosen, keeping the language in use.
TEST_F(LangManagerTest, AnOversizedLanguageFileIsPassedOverWithALogLine) {
  QStringList logged;
  i18n::SetLogSink([&](const QString& line) { logged << line; });
  const QByteArray head = "[Language]\nID=1031\nName=Deutsch\n[Constants]\n_STEP=SCHRITT\n";
  const QByteArray padding(int(i18n::MaxLangFileBytes) + 1 - head.size(), ';');
  writeFile(dir.filePath("German.lng"), head + padding);
  EXPECT_EQ(lang.ScanForLangFiles(dir.path()), 1);  // French only
  EXPECT_EQ(lang.IndexOfLanguageID(1031), -1);
  EXPECT_FALSE(lang.SetLanguageID(1031));
  EXPECT_EQ(lang.GetConstant("_STEP"), "STEP");
  ASSERT_EQ(logged.filter("German.lng").size(), 1) << logged.join('\n').toStdString();
  EXPECT_TRUE(logged.filter("German.lng")[0].contains("too large")) << logged.join('\n').toStdString();

  // Exactly at the bound it is still read.
  writeFile(dir.filePath("German.lng"), head + padding.left(padding.size() - 1));
  EXPECT_EQ(lang.ScanForLangFiles(dir.path()), 1);
  ASSERT_TRUE(lang.SetLanguageID(1031));
  EXPECT_EQ(lang.GetConstant("_STEP"), "SCHRITT");

  // French grows past the bound after the scan: choosing it fails and German stays.
  QFile french(dir.filePath("French.lng"));
  ASSERT_TRUE(french.open(QIODevice::Append));
  french.write(padding + ";;");
  french.close();
  logged.clear();
  EXPECT_FALSE(lang.SetLanguageID(1036));
  EXPECT_EQ(lang.LanguageID(), 1031u);
  EXPECT_EQ(lang.GetConstant("_STEP"), "SCHRITT");
  EXPECT_EQ(logged.filter("French.lng").size(), 1) << logged.join('\n').toStdString();
  i18n::SetLogSink(nullptr);
}
