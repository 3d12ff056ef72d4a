#include "platform/sys/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"

using sys::EIniFileException;
using sys::TIniFile;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  QString write(const QByteArray& content) {
    QFile f(path());
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path();
  }
  QByteArray content() {
    QFile f(path());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  QString path() const { return dir_.path() + "/Quarvelon.ini"; }
  QTemporaryDir dir_;
};

// Names compare without case; names and values are trimmed, CR LF or not.
TEST_F(IniFileTest, ReadsWithTheProfileRules) {
  TIniFile ini(write("; comment\r\n[Quarvelon]\r\n  Database_Host =  server 1 \r\nEmpty=\r\n"
                     "[Other]\nDATABASE_HOST=other\nnumber=0x1F\nbad=12a\n"));
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"QUARVELON", "DATABASE_HOST", "server 1"},
      {" quarvelon ", "database_host", "server 1"},
      {"Quarvelon", "Empty", ""},
      {"Quarvelon", "missing", "default"},
      {"missing", "DATABASE_HOST", "default"},
      {"other", "database_host", "other"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), QString::fromUtf8(c.expected)) << c.section << "/" << c.key;
  EXPECT_EQ(ini.ReadInteger("Other", "number", 7), 31);
  EXPECT_EQ(ini.ReadInteger("Other", "bad", 7), 7);
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_TRUE(ini.ValueExists("other", "NUMBER"));
  QStringList keys;
  ini.ReadSection("quarvelon", keys);
  EXPECT_EQ(keys, QStringList({"Database_Host", "Empty"}));
  ini.ReadSections(keys);
  EXPECT_EQ(keys, QStringList({"Quarvelon", "Other"}));
}

TEST_F(IniFileTest, WritesReplaceInPlaceAndAppendWhereTheyBelong) {
  TIniFile ini(write("[A]\r\nkey=1\r\n\r\n[B]\r\nx=2\r\n"));
  ini.WriteString("a", "KEY", "one");   // replaced, the file's spelling of the section kept
  ini.WriteString("A", "new", " two ");  // appended to its section, before the blank line
  ini.WriteInteger("C", "n", 3);         // a new section at the end
  EXPECT_EQ(content(), QByteArray("[A]\r\nKEY=one\r\nnew= two \r\n\r\n[B]\r\nx=2\r\n[C]\r\nn=3\r\n"));
  EXPECT_EQ(TIniFile(path()).ReadString("a", "new", ""), "two") << "read back trimmed, as every value";
  ini.DeleteKey("A", "key");
  ini.EraseSection("b");
  EXPECT_EQ(content(), QByteArray("[A]\r\nnew= two \r\n\r\n[C]\r\nn=3\r\n"));
}

TEST_F(IniFileTest, WritingToAMissingFileCreatesIt) {
  TIniFile ini(path());
  EXPECT_EQ(ini.ReadString("QUARVELON", "DATABASE_HOST", "none"), "none");
  ini.WriteString("QUARVELON", "DATABASE_HOST", "server");
  EXPECT_EQ(content(), QByteArray("[QUARVELON]\r\nDATABASE_HOST=server\r\n"));
}

// A line break, a "]" in a section or a "=" in a key would write other entries: refused,
// and the file is left as it was.
TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldChangeOtherEntries) {
  TIniFile ini(write("[A]\r\nk=1\r\n"));
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {{"A", "k", "x\r\n[B]"}, {"A", "k", "x\ny=2"}, {"A]", "k", "1"},
               {"A", "k=1", "2"},      {"A", "", "1"},       {"", "k", "1"}};
  for (const Case& c : cases) EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileException) << c.value;
  EXPECT_EQ(content(), QByteArray("[A]\r\nk=1\r\n"));
}

TEST_F(IniFileTest, AnUnwritableFileRaises) {
  TIniFile ini(dir_.path() + "/missing-folder/x.ini");
  EXPECT_THROW(ini.WriteString("A", "k", "1"), EIniFileException);
}

// A disk that takes only the first 4 KiB of the new file: the write raises with the file and the
// cause, and the earlier file stays whole, every key of it.
TEST_F(IniFileTest, ADiskThatTakesOnlyPartRaisesAndKeepsTheFile) {
  QByteArray earlier = "[QUARVELON]\r\nDATABASE_HOST=old\r\n[Sizes]\r\n";
  for (int i = 0; earlier.size() < 15800; ++i) earlier += "Key" + QByteArray::number(i) + "=some value of the key\r\n";
  TIniFile ini(write(earlier));
  try {
    const qvtest::TFileSizeLimit disk(4096);
    ASSERT_TRUE(disk.IsSet());
    ini.WriteString("QUARVELON", "DATABASE_HOST", "server");
    ADD_FAILURE() << "written without a word";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), "Unable to write to " + path() + ": " + qt_error_string(EFBIG));
  }
  EXPECT_EQ(content(), earlier);
  ini.WriteString("QUARVELON", "DATABASE_HOST", "server");
  EXPECT_EQ(ini.ReadString("QUARVELON", "DATABASE_HOST", ""), "server");
  EXPECT_EQ(content().size(), earlier.size() + 3);
}

}  // namespace
