// The manager's design defaults, user settings and reference maxima read from databases.
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Comp/AA_Registry.h"
#include "app/uManager.h"
#include "platform/data/DB.h"
#include "tests/support/AppDbFixture.h"

namespace {

// Builds small reference and user databases from SQL text, has a manager load its design
// parameters from them, and compares the resulting fields with the rows put in. The reference
// PARAMETERS rows supply the defaults, the user PARAMETERS rows supply the user's own settings,
// and OUTDOOR_UNIT supplies the maxima. The fixture creates the manager first; a test then
// connects both databases and only after that calls LoadDesignParameters. The grid setting is the
// exception, as it comes from the registry.
const QByteArray kParameters =
    "CREATE TABLE PARAMETERS (PA_CODE VARCHAR(20) NOT NULL PRIMARY KEY, PA_SHORT_NAME VARCHAR(50),"
    " PA_INTEGER_1 INTEGER, PA_NUMERIC_1 DOUBLE PRECISION);\n";
const QByteArray kOutdoorUnit =
    "CREATE TABLE OUTDOOR_UNIT (OU_CODE VARCHAR(20), OU_MAXIMUM_NUMBER_OF_IU INTEGER,"
    " OU_MAXIMUM_NUMBER_OF_CHBOX INTEGER, OU_MAXIMUM_HORSE_POWER DOUBLE PRECISION);\n";
// Six different numbers, so a value loaded into the wrong field shows up as a mismatch.
const QByteArray kReferenceRows =
    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('coolindoortemp', 27);\n"
    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('coolOutdoortemp', 35);\n"
    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatindoortemp', 20);\n"
    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatOutdoortemp', -7);\n"
    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('pipingmaxLength', 100);\n"
    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('pipingmaxheight', 40);\n";

class ManagerDataTest : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    ASSERT_TRUE(folders.isValid());
    // Set before any QSettings object is made, so that on Unix the clear() below and the manager
    // work on a file in the temporary folder, not on the settings of whoever runs the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folders.filePath("settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folders.filePath("settings"));
    QSettings(QStringLiteral("Veltora"), QStringLiteral("Quarvelon")).clear();
    QDir().mkpath(folders.filePath("temp"));
    m = std::make_unique<TManager>(TManagerEnvironment{folders.filePath("exe"), folders.filePath("cur"),
                                                       folders.filePath("temp"), folders.filePath("docs"),
                                                       folders.filePath("data")});
  }
  // Both databases get a PARAMETERS table, so the same code can hold a different value in each;
  // OUTDOOR_UNIT goes into the reference one only.
  void open(const QByteArray& reference, const QByteArray& user) {
    Connect(dm->IBDatabase_Reference, CreateDatabaseFromSql("REF.FDB", kParameters + kOutdoorUnit + reference + "COMMIT;\n"));
    Connect(dm->IBDatabase_User, CreateDatabaseFromSql("USR.FDB", kParameters + user + "COMMIT;\n"));
  }
  // Declared before the manager, so it is destroyed after it and the folders outlive their user.
  QTemporaryDir folders;
  std::unique_ptr<TManager> m;
};

TEST_F(ManagerDataTest, FilledDatabasesGiveTheirValues) {
  open(kReferenceRows +
           "INSERT INTO OUTDOOR_UNIT VALUES ('A', 16, 8, 22.4);\n"
           "INSERT INTO OUTDOOR_UNIT VALUES ('B', 48, 12, 54.5);\n"
           "INSERT INTO OUTDOOR_UNIT VALUES ('C', NULL, NULL, NULL);\n",
       "INSERT INTO PARAMETERS (PA_CODE, PA_SHORT_NAME) VALUES ('version', '006000.000300.000020.000000');\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_INTEGER_1) VALUES ('ShowHeaderPrint', 0);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_INTEGER_1) VALUES ('sensiblecalc', 1);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_INTEGER_1) VALUES ('tempcalc', 2);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_INTEGER_1) VALUES ('pipingcalc', 0);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_INTEGER_1) VALUES ('defrostingcalc', 1);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('coolindoortemp', 25.5);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatOutdoortemp', -10);\n"
       "INSERT INTO PARAMETERS (PA_CODE, PA_INTEGER_1) VALUES ('displayunit', 2);\n");
  m->LoadDesignParameters();
  // The user row says 25.5, yet the default stays at the reference value 27; the user value lands
  // in CoolIndoorTemp.
  EXPECT_EQ(m->DefaultCoolIndoorTemp, 27);
  EXPECT_EQ(m->DefaultCoolOutdoorTemp, 35);
  EXPECT_EQ(m->DefaultHeatIndoorTemp, 20);
  EXPECT_EQ(m->DefaultHeatOutdoorTemp, -7);
  EXPECT_EQ(m->PipingMaxLength, 100);
  EXPECT_EQ(m->PipingMaxHeight, 40);
  EXPECT_EQ(m->UserDatabaseVersion, "006000.000300.000020.000000");
  EXPECT_FALSE(m->ShowHeaderPrint);
  EXPECT_TRUE(m->SensibleCalc);
  // The stored value is 2: a number other than 1 also counts as true.
  EXPECT_TRUE(m->TempCalc);
  EXPECT_FALSE(m->PipingCalc);
  EXPECT_TRUE(m->DefrostingCalc);
  EXPECT_EQ(m->CoolIndoorTemp, 25.5);
  EXPECT_EQ(m->CoolOutdoorTemp, 35);  // absent: the default
  EXPECT_EQ(m->HeatIndoorTemp, 20);
  EXPECT_EQ(m->HeatOutdoorTemp, -10);
  EXPECT_EQ(m->DisplayUnit, 2);
  // The largest value over the rows: 16, 48 and NULL give 48, so a NULL row does not spoil the
  // result.
  EXPECT_EQ(m->MaxIndoorUnits, 48);
  EXPECT_EQ(m->MaxChBoxes, 12);
  EXPECT_EQ(m->MaxOutdoorHorsePower, 54.5);
}

TEST_F(ManagerDataTest, EmptyTablesKeepDefaultsAndFallbacks) {
  // No rows, only NULLs and a maximum of 0 all have to end in the same fallback maxima.
  struct Case {
    const char* name;
    QByteArray units;
  } cases[] = {
      {"no outdoor unit", ""},
      {"only nulls", "INSERT INTO OUTDOOR_UNIT VALUES ('C', NULL, NULL, NULL);\n"},
      {"zeros", "INSERT INTO OUTDOOR_UNIT VALUES ('Z', 0, 0, 0);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both databases are closed before their files are removed, because open() creates them again
    // under the same names on each pass.
    dm->IBDatabase_Reference->Close();
    dm->IBDatabase_User->Close();
    QFile::remove(DataDir() + "REF.FDB");
    QFile::remove(DataDir() + "USR.FDB");
    open(c.units, "");
    // Values that no row supplies, set beforehand so that a load which overwrites a field despite
    // its missing row is noticed.
    m->UserDatabaseVersion = "kept";
    m->DefaultCoolIndoorTemp = 1.5;
    m->SensibleCalc = true;
    m->LoadDesignParameters();
    EXPECT_EQ(m->MaxIndoorUnits, 64);
    EXPECT_EQ(m->MaxChBoxes, 64);
    EXPECT_EQ(m->MaxOutdoorHorsePower, 70.2);
    EXPECT_EQ(m->UserDatabaseVersion, "kept");
    EXPECT_EQ(m->DefaultCoolIndoorTemp, 1.5);
    EXPECT_EQ(m->CoolIndoorTemp, 1.5);  // the default, as no user row exists
    EXPECT_TRUE(m->SensibleCalc);
    EXPECT_TRUE(m->ShowHeaderPrint);
    EXPECT_EQ(m->DisplayUnit, 1);
  }
}

TEST_F(ManagerDataTest, DisplayGridComesFromTheRegistryWrittenWithItsDefault) {
  open("", "");
  // Starts as the opposite of the expected result, so the true below can only come from the load.
  m->DisplayGrid = false;
  m->LoadDesignParameters();
  EXPECT_TRUE(m->DisplayGrid);
  TAA_Registry r;
  ASSERT_TRUE(r.OpenKey(ProductKey, true));
  EXPECT_EQ(r.ReadInteger("Display_Grid"), 1);  // the missing value was written
  // A stored 0 has to survive the next load: the default is written only where the value is
  // missing.
  r.WriteInteger("Display_Grid", 0);
  m->LoadDesignParameters();
  EXPECT_FALSE(m->DisplayGrid);
}

TEST_F(ManagerDataTest, MaximaErrorsReachTheCaller) {
  // Connected without open(), which would add OUTDOOR_UNIT. PARAMETERS exists but is empty, which
  // the load accepts, so the error comes from the query for the maxima and must not turn into the
  // fallbacks 64 and 70.2.
  Connect(dm->IBDatabase_Reference, CreateDatabaseFromSql("REF.FDB", kParameters));  // no OUTDOOR_UNIT
  Connect(dm->IBDatabase_User, CreateDatabaseFromSql("USR.FDB", kParameters));
  EXPECT_THROW(m->LoadDesignParameters(), EDatabaseError);
}

}  // namespace
