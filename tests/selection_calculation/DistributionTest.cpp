// Change-over box groups against an outdoor unit's addresses and the category's branches.

#include "Comp/AA_Fonctions.h"
#include "selection/uIU_CHGroup_Distribution.h"
#include "selection/uSelection_Exceptions.h"
#include "tests/selection_calculation/EngineFixture.h"

using qvtest::EngineTest;

TEST_F(EngineTest, DistributionAgainstTheOutdoorUnitsAddresses) {
  Load();
  // VRO-6KDM3: 8 indoor units, 2 of them on double addresses: 6 single addresses.
  struct Case {
    const char* unit;
    const char* descriptor;
    bool fits;
  } cases[] = {
      {"VRO-6KDM3", "6,6,1=3,2=3", true},       // 3 + 3 fill the 6 single addresses exactly
      {"VRO-6KDM3", "7,7,1=4,2=3", false},      // best 4, 3 left over for 2 double addresses
      {"VRO-6KDM3", "8,8,1=4,2=2,3=2", true},   // 4 + 2 exact
      {"VRO-6KDM3", "8,8,1=5,2=3", false},      // best 5, 3 left over for 2 double addresses
      {"VRO-6KDM3", "7,7,1=5,2=2", true},       // best 5, 2 left over fit the double addresses
      {"VRO-6KDM3", "5,0", true},               // no group
      {"VRO-6KDM3", "5", true},                 // no second comma
      {"VRO-99NONE", "2,2,1=2", false},         // unit unknown: no address at all
      {"VRO-99NONE", "2,0,", true},             // no group needs none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << " " << c.descriptor);
    TIU_CHGroup_Distribution d;
    EXPECT_EQ(d.CheckDistribution(c.unit, c.descriptor), c.fits);
  }
  TIU_CHGroup_Distribution d;
  EXPECT_FALSE(d.CheckDistribution("VRO-6KDM3", "7,7,1=4,2=3"));
  EXPECT_EQ(d.SingleAddressCount, 6);
  EXPECT_EQ(d.DoubleAddressCount, 2);
  EXPECT_EQ(d.BestSum, 4);
  EXPECT_FALSE(d.ExactFit);
  EXPECT_EQ(d.GroupCount, 2);
}

TEST_F(EngineTest, DistributionAgainstTheMainBranches) {
  // A negative value counts as 0: VRF2PKVRTH is given one here.
  Damage({"UPDATE TECHNOLOGY_CATEGORY SET TC_MAX_NB_BRANCH = -1 WHERE TC_CODE = 'VRF2PKVRTH'"});
  Load();
  // VRF3PKDM: 2 main branches; VRF2PKVRTH: -1 (counts as 0).
  struct Case {
    const char* category;
    const char* descriptor;
    int result, multi, branches;
  } cases[] = {
      {"VRF3PKDM", "6,5,1=3,2=2", 0, 2, 2},      // one unit outside the groups
      {"VRF3PKDM", "7,5,1=3,2=2", 2, 2, 2},      // two units outside
      {"VRF3PKDM", "6,6,1=3,2=2,3=1", 0, 2, 2},  // one single-unit group only
      {"VRF3PKDM", "7,7,1=3,2=2,3=1,4=1", 2, 2, 2},
      {"VRF3PKDM", "9,9,1=3,2=3,3=3", 1, 3, 2},  // three multi-unit groups
      {"VRF3PKDM", "4,3,1=2", 0, 1, 2},
      {"VRF2PKVRTH", "3,2,1=2", 1, 1, 0},
      {"NOSUCH", "3,2,1=2", 1, 1, 0},
      {"VRF3PKDM", "5,0", 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " " << c.descriptor);
    TIU_CHGroup_Distribution d;
    EXPECT_EQ(d.CheckBranches(c.category, c.descriptor), c.result);
    EXPECT_EQ(d.MultiGroupCount, c.multi);
    EXPECT_EQ(d.MaxBranches, c.branches);
  }
}

TEST_F(EngineTest, DistributionRefusesMalformedNumbersAndFormatsItsMessages) {
  Load();
  TIU_CHGroup_Distribution d;
  EXPECT_THROW(d.ParseDescriptor("x,2,1=2"), aa::EConvertError);
  EXPECT_THROW(d.ParseDescriptor("3,y,1=2"), aa::EConvertError);
  EXPECT_THROW(d.CheckBranches("VRF3PKDM", "3,2,1=a"), aa::EConvertError);
  EXPECT_THROW(d.CheckDistribution("VRO-6KDM3", "3,2,1"), aa::EConvertError);
  EXPECT_TRUE(d.ParseDescriptor("5,4,1=3,2=1"));
  EXPECT_EQ(d.UnitCount, 5);
  EXPECT_EQ(d.GroupedUnitCount, 4);
  EXPECT_EQ(d.GroupList, QStringList({"1=3", "2=1"}));

  EXPECT_EQ(QString(EIU_CHGroup_Distribution::ForBranches(1, 3, 2).what()),
            "You have selected 3 CH Boxes connected to more than 1 IU - Because the number of main branches is "
            "limited to 2, you will not be able to locate the units on the piping drawing - please make a new "
            "selection.");
  EXPECT_TRUE(EIU_CHGroup_Distribution::ForBranches(2, 2, 2).Message().endsWith(
      "limited to 2, you will not be able to locate the units on the piping drawing - please make a new selection.  "
      "You can add only one more IU or one more CH Box with one IU."));
  EXPECT_EQ(FormatIndexed("%1:d of %0:d, then %d", {7, 9}), "9 of 7, then 9");
}
