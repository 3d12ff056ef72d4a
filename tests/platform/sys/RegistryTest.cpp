#include "platform/sys/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/KillAtCall.h"
#include "tests/support/TempSettings.h"

using namespace sys;

namespace {
[[maybe_unused]] const auto* registered = qvtest::TempSettings();
const QString kProduct = QStringLiteral("Software\\Veltora\\Quarvelon");

struct KindCase {
  const char* name;
  int type;
  QVariant value;
};

class RegistryTest : public ::testing::TestWithParam<KindCase> {};

// Every kind reads back with its kind and value after the file is read again from disk,
// including texts that look like a kind prefix.
TEST_P(RegistryTest, ValueKeepsItsKindThroughTheFile) {
  const KindCase& c = GetParam();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("\\Kinds"), true));
    ASSERT_TRUE(reg.PutData(QString::fromLatin1(c.name), c.value, c.type));
  }
  // A copy of the file under a new path is read from disk, not from the process's cache.
  QTemporaryDir copyDir;
  ASSERT_TRUE(QDir().mkpath(copyDir.path() + "/Veltora"));
  ASSERT_TRUE(QFile::copy(qvtest::TempSettings()->UserFile(), copyDir.path() + "/Veltora/Quarvelon.conf"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, copyDir.path());
  TRegistry reg(TRegistry::Access::Read);
  const bool opened = reg.OpenKeyReadOnly(kProduct + QStringLiteral("\\Kinds"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qvtest::TempSettings()->UserDir());
  ASSERT_TRUE(opened);
  const QString name = QString::fromLatin1(c.name);
  EXPECT_EQ(reg.GetDataType(name), c.type);
  switch (c.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: EXPECT_EQ(reg.ReadString(name), c.value.toString()); break;
    case REG_DWORD: EXPECT_EQ(reg.ReadInteger(name), c.value.toInt()); break;
    case REG_BINARY: EXPECT_EQ(reg.ReadBinaryData(name), c.value.toByteArray()); break;
    case REG_MULTI_SZ: EXPECT_EQ(reg.ReadMultiString(name), c.value.toStringList()); break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RegistryTest,
    ::testing::Values(KindCase{"text", REG_SZ, QStringLiteral("Jean, Dupont; =x")},
                      KindCase{"emptyText", REG_SZ, QString()},
                      KindCase{"prefixText", REG_SZ, QStringLiteral("dword:00000001")},
                      KindCase{"strText", REG_SZ, QStringLiteral("str:x")},
                      KindCase{"digits", REG_SZ, QStringLiteral("0407")},
                      KindCase{"expand", REG_EXPAND_SZ, QStringLiteral("%TEMP%\\x")},
                      KindCase{"integer", REG_DWORD, 1},
                      KindCase{"negative", REG_DWORD, -5},
                      KindCase{"binary", REG_BINARY, QByteArray("\x0a\xff\x00", 3)},
                      KindCase{"emptyBinary", REG_BINARY, QByteArray()},
                      KindCase{"multi", REG_MULTI_SZ, QStringList{"a", "b,c", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, ProductKeyIsTheTopOfTheUserSettings) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("software\\VELTORA\\Quarvelon\\Locales\\"), true));
    reg.WriteString(QStringLiteral("LanguageCode"), QStringLiteral("FR"));
    reg.WriteInteger(QStringLiteral("LanguageID"), 1036);
  }
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltora"), QStringLiteral("Quarvelon"));
  EXPECT_EQ(settings.value(QStringLiteral("Locales/LanguageCode")).toString(), QStringLiteral("FR"));
  EXPECT_TRUE(settings.contains(QStringLiteral("Locales/LanguageID")));
}

TEST(Registry, MissingValuesAndWrongKinds) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("\\Missing"), true));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("none")));
  EXPECT_EQ(reg.GetDataType(QStringLiteral("none")), REG_NONE);
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("none")), -1);
  EXPECT_EQ(reg.ReadString(QStringLiteral("none")), QString());
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("none")), ERegistryException);
  reg.WriteString(QStringLiteral("text"), QStringLiteral("1"));
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("text")), ERegistryException);
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("text")));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("text")));
}

TEST(Registry, OpeningWithoutCreationNeedsAnExistingKey) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKeyReadOnly(kProduct + QStringLiteral("\\NoSuchKey")));
  EXPECT_FALSE(reg.KeyExists(kProduct + QStringLiteral("\\NoSuchKey")));
  ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("\\NoSuchKey"), true));
  reg.WriteInteger(QStringLiteral("x"), 1);
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists(kProduct + QStringLiteral("\\NoSuchKey")));
  EXPECT_TRUE(reg.OpenKeyReadOnly(kProduct + QStringLiteral("\\NoSuchKey")));
}

TEST(Registry, ReadOnlyAccessRefusesWrites) {
  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKey(kProduct, true));
  EXPECT_FALSE(reg.PutData(QStringLiteral("x"), 1, REG_DWORD));
  try {
    reg.WriteInteger(QStringLiteral("x"), 1);
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'x'");
  }
}

// Values of the same length written one right after the other each read back at once: the
// settings are read again after each write even when the file's size and time look the same.
TEST(Registry, EachOfQuickSameLengthWritesReadsBack) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("\\Quick"), true));
  for (int i = 0; i < 40; ++i) {
    const QString value = i % 2 ? QStringLiteral("done") : QStringLiteral("busy");
    ASSERT_TRUE(reg.PutData(QStringLiteral("State"), value, REG_SZ));
    ASSERT_EQ(reg.ReadString(QStringLiteral("State")), value) << i;
  }
}

// The machine-wide roots live in the system-scope file, apart from the user's values.
TEST(Registry, OtherRootsAreApartFromTheCurrentUser) {
  {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Server\\Instances\\"), true));
    reg.WriteString(QStringLiteral("DefaultInstance"), QStringLiteral("/opt/server/"));
  }
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(QStringLiteral("SOFTWARE\\Server\\Instances"), true));
  EXPECT_FALSE(user.ValueExists(QStringLiteral("DefaultInstance")));
  TRegistry machine;
  machine.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(machine.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Server\\Instances")));
  EXPECT_EQ(machine.ReadString(QStringLiteral("DefaultInstance")), QStringLiteral("/opt/server/"));
  machine.RootKey = 0x1234;
  EXPECT_FALSE(machine.OpenKey(QStringLiteral("x"), true));
}

// A settings file the disk takes only part of: the write reports failure, the earlier file is
// back byte for byte and every earlier value still reads, in this process and a fresh read.
TEST(Registry, AWriteTheDiskCutsKeepsTheEarlierSettings) {
  const QString key = kProduct + QStringLiteral("\\Cut");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(QStringLiteral("LanguageCode"), QStringLiteral("FR"));
    reg.WriteString(QStringLiteral("Name"), QStringLiteral("Dupont"));
  }
  QFile file(qvtest::TempSettings()->UserFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  struct Step {
    const char* what;
    std::function<void(TRegistry&)> write;
  };
  const QByteArray big(40000, 'x');
  const std::vector<Step> steps{
      {"PutData", [&](TRegistry& reg) { EXPECT_FALSE(reg.PutData(QStringLiteral("Big"), big, REG_BINARY)); }},
      {"WriteString", [&](TRegistry& reg) {
         EXPECT_THROW(reg.WriteString(QStringLiteral("Big"), QString::fromLatin1(big)), ERegistryException);
       }}};
  // Room for part of the new file, and less room than the earlier file takes.
  for (const rlim_t room : {rlim_t(before.size() + 4096), rlim_t(before.size() - 10)})
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    SCOPED_TRACE(room);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    {
      qvtest::TFileSizeLimit limit(room);
      ASSERT_TRUE(limit.IsSet());
      step.write(reg);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Big")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanguageCode")), QStringLiteral("FR"));
    EXPECT_FALSE(reg.LastError().isEmpty());
    reg.CloseKey();
    // A copy under another path is read from disk, not from the process's cache.
    QTemporaryDir copyDir;
    ASSERT_TRUE(QFile::copy(file.fileName(), copyDir.path() + "/copy.conf"));
    QSettings fresh(copyDir.path() + "/copy.conf", QSettings::IniFormat);
    EXPECT_EQ(fresh.value(QStringLiteral("Cut/Name")).toString(), QStringLiteral("Dupont"));
    EXPECT_FALSE(fresh.contains(QStringLiteral("Cut/Big")));
    // Nor is the lost value written later by the next one to open the settings.
    {
      TRegistry next;
      ASSERT_TRUE(next.OpenKey(key, true));
      EXPECT_FALSE(next.ValueExists(QStringLiteral("Big")));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
  }
  // With room again the same value is written and the earlier ones stay.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  EXPECT_TRUE(reg.PutData(QStringLiteral("Big"), big, REG_BINARY));
  EXPECT_TRUE(reg.LastError().isEmpty());
  EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Big")), big);
  EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), QStringLiteral("Dupont"));
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Big")));
}

// A change ended by a kill at any of its steps leaves no work file in the temporary folder, and
// what it left beside the settings file goes with the next opening of the settings.
TEST(Registry, AChangeKilledAtAnyMomentLeavesNoWorkFilesBehind) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  const auto restoreTemp = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
  const QString key = kProduct + QStringLiteral("\\Killed");
  const QString settings = qvtest::TempSettings()->UserFile();
  const auto change = [&] {
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return 2;
    return reg.PutData(QStringLiteral("Value"), QStringLiteral("changed"), REG_SZ) ? 0 : 1;
  };
  const qvtest::TKillAtCall counted = qvtest::RunKilledAtCall(change, 0);
  ASSERT_TRUE(counted.Traced);
  ASSERT_EQ(counted.ExitCode, 0);
  ASSERT_GT(counted.Calls, 0);
  for (int n = 1; n <= counted.Calls; ++n) {
    SCOPED_TRACE(n);
    const qvtest::TKillAtCall killed = qvtest::RunKilledAtCall(change, n);
    ASSERT_TRUE(killed.Killed);
    {
      TRegistry next;  // as the next start does
      ASSERT_TRUE(next.OpenKey(key, true));
    }
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(settings + QStringLiteral(".work")));
  }
}

}  // namespace
