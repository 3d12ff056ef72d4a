// The shared small routines: model codes, file names, text export and search.
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

#include "app/uCommonRoutines.h"
#include "platform/data/TMemTable.h"

namespace {

// The prefix is the text before the first dash, the capacity the digits and point after it, and
// the rest is kept whole, so VRO-30KVL2-1 gives VRO, 30 and KVL2-1. Under VOR the number is
// exchanged for another, as 802 for 2.0.
TEST(CommonRoutines, SplitModelCode) {
  const struct {
    const char* code;
    const char* prefix;
    const char* capacity;
    const char* rest;
  } cases[] = {
      {"VRO-10KVL2", "VRO", "10", "KVL2"},
      {"QJX-2.5KVL3", "QJX", "2.5", "KVL3"},
      {"VOR-802X", "VOR", "2.0", "X"},
      {"VOR-502", "VOR", "1.5", ""},
      {"VOR-1002D", "VOR", "2.5", "D"},
      {"VRO-802X", "VRO", "802", "X"},  // the VOR sizes only for VOR
      {"VRO-30KVL2-1", "VRO", "30", "KVL2-1"},
      {"VRO10KVL2", "", "", ""},
      {"", "", "", ""},
      {"ABC-", "ABC", "", ""},
  };
  for (const auto& c : cases) {
    // Starting from a filled value shows that all three outputs are overwritten, also for a code
    // without a dash, where they must come back empty.
    QString prefix = "junk", capacity = "junk", rest = "junk";
    SplitModelCode(c.code, prefix, capacity, rest);
    EXPECT_EQ(prefix, c.prefix) << c.code;
    EXPECT_EQ(capacity, c.capacity) << c.code;
    EXPECT_EQ(rest, c.rest) << c.code;
  }
}

TEST(CommonRoutines, FileNameCharacters) {
  for (QChar c : QString("\\/:*?\"<>|")) EXPECT_FALSE(IsValidFileNameChar(c)) << c.toLatin1();
  for (QChar c : QString("aZ09 -_.éß")) EXPECT_TRUE(IsValidFileNameChar(c));
  // Refused characters are dropped without a substitute, so "1/2" closes up to "12" while the
  // spaces stay.
  EXPECT_EQ(RemoveInvalidFileNameChars("Rev 1/2: \"A\" <b>|c*?\\"), "Rev 12 A bc");
  EXPECT_EQ(RemoveInvalidFileNameChars(""), "");
}

TEST(CommonRoutines, MemTableExportWritesTaggedFieldsWithoutLineBreaks) {
  TMemTable t;
  t.FieldDefs().Add("A", ftString, 50);
  t.FieldDefs().Add("HIDDEN", ftString, 50);
  t.FieldDefs().Add("N", ftInteger);
  t.CreateTable();
  // The tag selects what is exported: HIDDEN keeps its tag unset and its value must not appear in
  // the file.
  t.FieldByName("A")->SetTag(1);
  t.FieldByName("N")->SetTag(1);
  // A CR LF pair gives one space, a lone CR or LF one each. A semicolon inside a value also
  // becomes a space, since it would otherwise read as the end of the field.
  for (const auto& [a, n] : {std::pair<const char*, int>{"one\r\ntwo", 1}, {"x\ny\rz;w", 2}, {"", 3}}) {
    t.Append();
    t.FieldByName("A")->SetAsString(a);
    t.FieldByName("HIDDEN")->SetAsString("secret");
    t.FieldByName("N")->SetAsInteger(n);
    t.Post();
  }
  // The cursor stands on the last row, yet the export has to give all three rows from the first.
  t.Last();
  QTemporaryDir dir;
  const QString file = dir.filePath("list.txt");
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Leftover text longer than the export shows that the file is truncated and not just
    // overwritten from its start.
    old.write("old content that is longer than the new one...........................");
  }
  EXPECT_TRUE(ExportMemTableToCsv(&t, file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), "one two;1;\r\nx y z w;2;\r\n;3;\r\n");

  EXPECT_FALSE(ExportMemTableToCsv(nullptr, file));  // nothing, no crash
  EXPECT_FALSE(ExportMemTableToCsv(&t, ""));
  EXPECT_EQ(WriteTextToStream(nullptr, "x"), 0);
  QString why;
  // The folder does not exist, so opening fails and the reason handed back is the system's own
  // text for that error.
  EXPECT_FALSE(ExportMemTableToCsv(&t, dir.filePath("no/such/folder/x.txt"), &why));
  EXPECT_EQ(why, qt_error_string(ENOENT));
}

TEST(CommonRoutines, LocateInQueryIsExactAndCaseSensitive) {
  TMemTable t;
  t.FieldDefs().Add("CODE", ftString, 20);
  t.CreateTable();
  for (const char* code : {"abc", "ABC", "abcd"}) {
    t.Append();
    t.FieldByName("CODE")->SetAsString(code);
    t.Post();
  }
  EXPECT_TRUE(LocateInQuery(&t, "CODE", "ABC"));
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_TRUE(LocateInQuery(&t, "CODE", "abcd"));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_FALSE(LocateInQuery(&t, "CODE", "ab"));
  // A failed search leaves the cursor at the end, not on the record found before, so a caller has
  // to test the result before reading fields.
  EXPECT_TRUE(t.Eof());
  EXPECT_FALSE(LocateInQuery(nullptr, "CODE", "abc"));
}

}  // namespace

#include "Comp/AA_Registry.h"
#include "app/uTranslation.h"
#include "tests/support/TempSettings.h"

namespace {

// Settings of this process go to a temporary folder.
const auto* const settings = qvtest::TempSettings();

TEST(LanguageSettings, SavedUnderTheLocalesKey) {
  EXPECT_TRUE(SaveLanguageSettings("FR", 1036));
  QVariant code, id;
  ReadRegistryValue("HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon\\Locales", "LanguageCode", "", code);
  ReadRegistryValue("HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon\\Locales", "LanguageID", "", id);
  EXPECT_EQ(code.toString(), "FR");
  EXPECT_EQ(id.toInt(), 1036);
}

}  // namespace
