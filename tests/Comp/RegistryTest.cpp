/*
 * Runs the registry helpers, the registry class and the ini file class against real storage, and
 * checks both what they return and what a second read then finds. The registry tests share one
 * settings store and mostly work under the same base key, so a value written by one test can be
 * seen by the next; they use subkeys of their own or delete a value before relying on its absence.
 * Tests that check logging point the shared log at a temporary file, make their calls, then reset
 * the file name before reading the lines back.
 */
#include "Comp/AA_Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_IniFile.h"
#include "tests/support/ShippedLanguages.h"
#include "Comp/AA_Log.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempSettings.h"

using namespace sys;

namespace {
// Initialised before main starts, so the temporary settings are in place before the first test
// touches the registry. The pointer itself is not used again; later code calls TempSettings()
// anew.
[[maybe_unused]] const auto* registered = qvtest::TempSettings();
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Veltora\\Quarvelon");

// Splitting looks at the text before the first backslash. A known root name is cut off, while an
// unknown one gives root 0 and leaves the text whole. With nothing before the backslash, or no
// backslash at all, the root falls back to HKEY_LOCAL_MACHINE and the path stays as given, its
// outer backslashes included.
TEST(Registry, RootKeyFromNameAndSplitKeyPath) {
  EXPECT_EQ(RootKeyFromName("HKEY_CURRENT_USER"), HKEY_CURRENT_USER);
  EXPECT_EQ(RootKeyFromName("HKEY_DYN_DATA"), HKEY_DYN_DATA);
  EXPECT_EQ(RootKeyFromName("HKEY_PERFORMANCE_DATA"), HKEY_PERFORMANCE_DATA);
  EXPECT_EQ(RootKeyFromName("hkey_current_user"), 0u);  // exact comparison
  struct Case {
    const char* text;
    HKEY root;
    const char* path;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Veltora", HKEY_CURRENT_USER, "Software\\Veltora"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE", HKEY_LOCAL_MACHINE, "SOFTWARE"},
      {"Software\\Veltora", 0, "Software\\Veltora"},  // an unknown root
      {"\\SOFTWARE\\Server\\Instances\\", HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Server\\Instances\\"},
      {"Software", HKEY_LOCAL_MACHINE, "Software"},  // no backslash
      {"", HKEY_LOCAL_MACHINE, ""},
  };
  for (const Case& c : cases) {
    const TKeyStruct k = SplitKeyPath(c.text);
    EXPECT_EQ(k.RootKey, c.root) << c.text;
    EXPECT_EQ(k.KeyPath, QString(c.path)) << c.text;
  }
  // Kinds 1 to 5 have a registry type; 0 and 6, the neighbours on either side of that range, must
  // both give REG_NONE.
  struct Kind {
    int kind, type;
  } kinds[] = {{1, REG_SZ}, {2, REG_EXPAND_SZ}, {3, REG_DWORD}, {4, REG_BINARY}, {5, REG_MULTI_SZ}, {0, REG_NONE}, {6, REG_NONE}};
  for (const Kind& k : kinds) EXPECT_EQ(RegDataTypeToValueType(k.kind), k.type) << k.kind;
}

TEST(Registry, WriteAndReadEveryKind) {
  // The value read may differ in form from the one written: the three bytes 0a ff 01 come back as
  // the text "hex:0a,ff,01".
  struct Case {
    const char* name;
    QVariant written;
    int kind;
    QVariant read;
  } cases[] = {
      {"LanguageCode", QStringLiteral("FR"), kindString, QStringLiteral("FR")},
      {"LanguageID", 1036, kindInteger, 1036},
      {"Blob", QByteArray("\x0a\xff\x01", 3), kindBinary, QStringLiteral("hex:0a,ff,01")},
      {"Multi", QStringLiteral("one"), kindMultiString, QVariant()},  // another kind reads as nothing
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(WriteRegistryValue(kKey + "\\Locales", c.name, c.written, QString(), c.kind)) << c.name;
    // Starts out valid so that the multi-string case proves the read resets its output instead of
    // leaving it alone.
    QVariant value = "stale";
    ReadRegistryValue(kKey + "\\Locales", c.name, QString(), value);
    EXPECT_EQ(value, c.read) << c.name;
  }
  EXPECT_FALSE(WriteRegistryValue(kKey, "x", 1, QString(), 7));       // an unknown kind writes nothing
  EXPECT_FALSE(WriteRegistryValue("NOWHERE\\x", "x", 1, QString(), 3)); // an unknown root writes nothing
  // Nothing may be found under "x", which shows that the refused kind 7 left no partial value
  // behind.
  QVariant value = "stale";
  ReadRegistryValue(kKey, "x", QString(), value);
  EXPECT_FALSE(value.isValid());
}

TEST(Registry, ReadingAMissingKeyGivesNothing) {
  QVariant value = 5;
  ReadRegistryValue(kKey + "\\Never\\Written", "Name", QString(), value);
  EXPECT_FALSE(value.isValid());
  ReadRegistryValue("UNKNOWN_ROOT\\x", "Name", QString(), value);
  EXPECT_FALSE(value.isValid());
}

TEST(Registry, LogTagDecidesWhetherALineIsLogged) {
  QTemporaryDir dir;
  AA_Log().SetFileName(dir.path() + "/log.txt");
  QVariant value;
  EXPECT_TRUE(WriteRegistryValue(kKey, "Tagged", 3, QStringLiteral("tag"), kindInteger));
  // Read without a tag, so it must leave no line. The five tagged calls around it are the ones
  // counted below.
  ReadRegistryValue(kKey, "Tagged", QString(), value);
  ReadRegistryValue(kKey, "Tagged", QStringLiteral("tag"), value);
  EXPECT_TRUE(WriteRegistryValue(kKey, "Blob", QByteArray("\x07\x08"), QStringLiteral("tag"), kindBinary));
  // An unknown root reads and writes nothing, and both still log their line.
  ReadRegistryValue("UNKNOWN_ROOT\\x", "Name", QStringLiteral("tag"), value);
  EXPECT_FALSE(WriteRegistryValue("UNKNOWN_ROOT\\x", "Name", "v", QStringLiteral("tag"), kindString));
  // Takes the log off the temporary file before it is read and before its folder is removed at the
  // end of the test.
  AA_Log().SetFileName(QString());
  QFile f(dir.path() + "/log.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  // Five lines ending in "\r\n", split at '\n', give five pieces that keep their '\r' and an empty
  // sixth after the last line end.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[0].endsWith("[Reg    ][Detail] [Write][Key] " + kKey.toUtf8() + " [Name] Tagged [Value] 3\r"));
  EXPECT_TRUE(lines[1].endsWith("[Read][Key] " + kKey.toUtf8() + " [Name] Tagged [Value] 3\r"));
  EXPECT_TRUE(lines[2].endsWith("[Name] Blob [Value] 7\r"));  // a binary value shows its first byte
  EXPECT_TRUE(lines[3].endsWith("[Read][Key] UNKNOWN_ROOT\\x [Name] Name [Value] \r"));
  EXPECT_TRUE(lines[4].endsWith("[Write][Key] UNKNOWN_ROOT\\x [Name] Name [Value] v\r"));
}

// A value the disk takes only part of is not reported as written, the earlier one still reads,
// and the failure is logged with its reason although the caller gave no log tag.
TEST(Registry, AValueTheDiskCutsIsLoggedAndTheEarlierOneKept) {
  ASSERT_TRUE(WriteRegistryValue(kKey + "\\Cut", "Name", QStringLiteral("Dupont"), QString(), kindString));
  // A settings file larger than the log's line, so that the log still fits.
  ASSERT_TRUE(WriteRegistryValue(kKey + "\\Cut", "Padding", QString(8000, 'p'), QString(), kindString));
  QTemporaryDir dir;
  AA_Log().SetFileName(dir.path() + "/log.txt");
  // Measured after the padding is stored, since the limit below is relative to the file as it
  // stands. Replacing "Dupont" by 500 characters adds 494, far more than the 64 bytes of room, so
  // the write has to fail.
  const qint64 size = QFileInfo(qvtest::TempSettings()->UserFile()).size();
  // Starts as true so that the false expected later can only come from the call.
  bool written = true;
  {
    // The limit lasts only for this block; the checks after it run with normal file sizes again.
    const qvtest::TFileSizeLimit disk(rlim_t(size + 64));
    ASSERT_TRUE(disk.IsSet());
    written = WriteRegistryValue(kKey + "\\Cut", "Name", QString(500, 'x'), QString(), kindString);
  }
  AA_Log().SetFileName(QString());
  EXPECT_FALSE(written);
  QVariant value;
  ReadRegistryValue(kKey + "\\Cut", "Name", QString(), value);
  EXPECT_EQ(value.toString(), "Dupont");
  QFile f(dir.path() + "/log.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray log = f.readAll();
  EXPECT_TRUE(log.contains("[Error  ]")) << log.constData();
  EXPECT_TRUE(log.contains("[Error] Failed to set data for 'Name': The settings file '" +
                           qvtest::TempSettings()->UserFile().toUtf8() +
                           "' was not written whole; the earlier file is kept"))
      << log.right(400).constData();
}

TEST(Registry, ReadDefaultStoresTheDefault) {
  TAA_Registry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Veltora\\Quarvelon"), true));
  // An earlier run or test may have stored the value, and the default is used only when it is
  // absent.
  reg.DeleteValue("Display_Grid");
  EXPECT_EQ(reg.ReadIntegerDefault("Display_Grid", 1), 1);
  // The plain read takes no default, so the 1 it returns must have been stored by the call before.
  EXPECT_EQ(reg.ReadInteger("Display_Grid"), 1);
  // A stored 0 is a value like another: it wins over the default of 1 and is not taken for a
  // missing one.
  reg.WriteInteger("Display_Grid", 0);
  EXPECT_EQ(reg.ReadIntegerDefault("Display_Grid", 1), 0);
  reg.DeleteValue("Name");
  EXPECT_EQ(reg.ReadStringDefault("Name", "Dupont"), "Dupont");
  EXPECT_EQ(reg.ReadString("Name"), "Dupont");
  // A store that cannot be written still answers with the default.
  TAA_Registry readOnly(TRegistry::Access::Read);
  ASSERT_TRUE(readOnly.OpenKey(QStringLiteral("Software\\Veltora\\Quarvelon"), true));
  EXPECT_EQ(readOnly.ReadIntegerDefault("NotThere", 4), 4);
  // With read access the default is returned but not stored, unlike the writable case above.
  EXPECT_FALSE(readOnly.ValueExists("NotThere"));
}

TEST(Registry, BinaryStreamAndMultiString) {
  TAA_Registry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Veltora\\Quarvelon\\Bin"), true));
  // Filled beforehand to show that reading a missing value returns 0 and also empties the buffer.
  QByteArray data = "stale";
  EXPECT_EQ(reg.ReadBinaryStream("none", data), 0);
  EXPECT_TRUE(data.isEmpty());
  reg.WriteData("bytes", QByteArray("\x01\x02\x03"), kindBinary);
  EXPECT_EQ(reg.ReadBinaryStream("bytes", data), 3);
  EXPECT_EQ(data, QByteArray("\x01\x02\x03"));
  // Text without a null character is stored as a list of one string.
  reg.WriteMultiString("multi", QStringLiteral("a"));
  EXPECT_EQ(reg.ReadMultiString("multi"), QStringList{"a"});
  // Each string ends with a null character; the last one closes "b" and does not add an empty
  // third entry.
  reg.WriteMultiString("multi2", QString("a") + QChar(0) + "b" + QChar(0));
  EXPECT_EQ(reg.ReadMultiString("multi2"), QStringList({"a", "b"}));
}

// The last two arguments are the start time and the time-out in milliseconds. The final case
// starts 10000 ms ago with a time-out of 5000, so its time is already used up.
TEST(Registry, WaitRegistryValue) {
  ASSERT_TRUE(WriteRegistryValue(kKey + "\\Wait", "State", QStringLiteral("busy"), QString(), kindString));
  ASSERT_TRUE(WriteRegistryValue(kKey + "\\Wait", "Count", 12, QString(), kindInteger));
  // A time-out of 0 reads once.
  EXPECT_FALSE(WaitRegistryValue(kKey + "\\Wait", "State", "done", 0, 0));
  EXPECT_TRUE(WaitRegistryValue(kKey + "\\Wait", "State", "busy", 0, 0));
  EXPECT_TRUE(WaitRegistryValue(kKey + "\\Wait", "Count", "12", 0, 0));  // an integer's decimal text
  EXPECT_FALSE(WaitRegistryValue(kKey + "\\Missing", "State", "", 0, 0));  // a missing key matches nothing
  EXPECT_FALSE(WaitRegistryValue("UNKNOWN\\x", "State", "", 0, 1000));
  // A value written while the wait runs (messages keep running) ends it.
  QTimer::singleShot(50, [] {
    // Runs from the event loop inside the wait below. If the wait stopped handling events, the
    // timer could not fire and the value would stay "busy".
    EXPECT_TRUE(WriteRegistryValue(kKey + "\\Wait", "State", QStringLiteral("done"), QString(), kindString));
  });
  const qint64 start = TickCountMs();
  EXPECT_TRUE(WaitRegistryValue(kKey + "\\Wait", "State", "done", 0, 5000));
  // The bound lies under the 5000 ms time-out, so passing it means the new value ended the wait.
  EXPECT_LT(TickCountMs() - start, 4000);
  // A start time in the past shortens the wait.
  EXPECT_FALSE(WaitRegistryValue(kKey + "\\Wait", "State", "never", TickCountMs() - 10000, 5000));
}

TEST(IniFile, CreatesItsFileAndFolders) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/Bin/deeper/Quarvelon.ini";
  {
    // Constructing the object is enough to make the missing folders and an empty file. The block
    // ends its life before the file is opened a second time.
    TAA_IniFile ini(name);
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_EQ(QFile(name).size(), 0);
    ini.WriteString("QUARVELON", "DATABASE_HOST", "server");
  }
  TAA_IniFile again(name);  // an existing file is kept
  // Sections and keys are found whatever their case, while ReadSection below gives the key back as
  // it was written.
  EXPECT_EQ(again.ReadString("quarvelon", "database_host", ""), "server");
  QStringList keys;
  again.ReadSection("Quarvelon", keys);
  EXPECT_EQ(keys, QStringList{"DATABASE_HOST"});
}

TEST(IniFile, FailsWithTheMessageWhenTheFileCannotBeMade) {
  QTemporaryDir dir;
  QFile blocker(dir.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString name = dir.path() + "/file/Quarvelon.ini";  // a file stands where the folder should be
  // In the language in use: English, then French and German from the shipped files.
  qvtest::ShippedLanguages languages;
  const struct {
    quint32 id;
    QString text;
  } cases[] = {{i18n::DefaultLanguageID, "The initialization file " + name + " cannot be created."},
               {1036, "Impossible de créer le fichier d'initialisation " + name},
               {1031, "Die Initialisierungsdatei " + name + " kann nicht erstellt werden."}};
  for (const auto& c : cases) {
    // Set before the constructor runs, because the message is expected in the language current at
    // the time of the failure.
    ASSERT_TRUE((*languages).SetLanguageID(c.id));
    try {
      TAA_IniFile ini(name);
      // FAIL also returns from the test, so the remaining languages are not tried.
      FAIL() << "no exception";
    } catch (const aa::EInOutError& e) {
      // The exception text is UTF-8 and must be decoded as such for the accented French message to
      // match.
      EXPECT_EQ(QString::fromUtf8(e.what()), c.text);
    }
  }
}

}  // namespace
