// The dataset scope guards put back what they keep when their scope ends, an exception included.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/DataSetGuards.h"
#include "tests/platform/data/DataTestUtil.h"

using namespace datatest;

namespace {

// Runs body inside the guards' scope: normally, then by an exception that leaves it.
template <class Body>
void leaveBothWays(const Body& body) {
  // The plain run comes first and must leave the table as it found it, since the throwing run
  // starts from that same state.
  body(false);
  EXPECT_THROW(body(true), std::runtime_error);
}

}  // namespace

TEST(DataSetGuards, EveryKeeperRestoresWhenItsScopeEndsOrAnExceptionLeavesIt) {
  auto t = Fruits();
  t->IndexDefs().Add("BY_NAME", "NAME");
  t->SetFilter("GRP = 2");
  t->SetFiltered(true);
  ASSERT_TRUE(t->Locate("ID", 4));

  leaveBothWays([&](bool fail) {
    {
      // Guards are destroyed in reverse order: index, then filter, then position, with the
      // controls enabled last. The bookmark is thus restored once the original rows and order are
      // back.
      const TControlsDisabler controlsOff(t.get());
      const TBookmarkKeeper position(t.get());
      const TFilterKeeper filter(t.get());
      const TIndexKeeper index(t.get());
      EXPECT_TRUE(t->ControlsDisabled());
      t->SetFiltered(false);
      t->SetFilter(QString());
      t->SetIndexName("BY_NAME");
      t->Last();
      // The unknown field raises while all four guards are alive, so their destructors run during
      // unwinding.
      if (fail) t->FieldByName("NO_SUCH_FIELD");
    }
    EXPECT_FALSE(t->ControlsDisabled());
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->Filter(), "GRP = 2");
    EXPECT_EQ(t->IndexName(), QString());
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
  });
}

TEST(DataSetGuards, NestedDisablersEnableOnceEachAndReleaseEarly) {
  auto t = Fruits();
  TControlsDisabler outer(t.get());
  {
    const TControlsDisabler inner(t.get());
  }
  EXPECT_TRUE(t->ControlsDisabled()) << "the outer scope still holds the controls";
  outer.Release();
  EXPECT_FALSE(t->ControlsDisabled());
  outer.Release();  // a second release is no second EnableControls
  EXPECT_FALSE(t->ControlsDisabled());
}

TEST(DataSetGuards, ABookmarkOfAnEmptyOrDeletedRowLeavesTheCursorAlone) {
  auto empty = MakeTable({});
  { const TBookmarkKeeper position(empty.get()); }
  EXPECT_TRUE(empty->IsEmpty());

  auto t = Fruits();
  ASSERT_TRUE(t->Locate("ID", 3));
  {
    // Row 3 is gone when the keeper ends, so its bookmark has no row to return to and the cursor
    // stays on row 1, where First put it.
    const TBookmarkKeeper position(t.get());
    t->Delete();
    t->First();
  }
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
}
