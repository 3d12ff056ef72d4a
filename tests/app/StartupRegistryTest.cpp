// The start-up registry makes each stage's objects by rank, frees them last-made first, and
// lets a later module fill the slot kept for it.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/uStartupRegistry.h"

namespace {

TEST(StartupRegistry, StagesInRankOrderFreedInReverseAndSlotsFilledOnce) {
  TStartupRegistry registry;
  QStringList log;
  const auto entry = [&log](const char* name, TStartupStage stage, int rank) {
    const QString n = QString::fromLatin1(name);
    return TStartupEntry{n, stage, rank, [&log, n] { log << "make " + n; }, [&log, n] { log << "free " + n; }};
  };
  registry.Add(entry("C", TStartupStage::UserData, 30));
  registry.Add(entry("A", TStartupStage::ReferenceData, 10));
  registry.Add(entry("B", TStartupStage::UserData, 10));
  registry.Add({"Later", TStartupStage::UserData, 20, {}, {}});  // a slot
  registry.Add(entry("B", TStartupStage::UserData, 99));          // a second registration: ignored
  registry.Add(entry("Later", TStartupStage::UserData, 20));      // fills the slot

  QStringList order;
  for (TStartupStage stage : {TStartupStage::ReferenceData, TStartupStage::UserData})
    for (TStartupEntry* e : registry.Stage(stage)) {
      order << e->ClassName;
      e->Create();
    }
  EXPECT_EQ(order, QStringList({"A", "B", "Later", "C"}));
  log.clear();
  registry.Free({TStartupStage::UserData});
  EXPECT_EQ(log, QStringList({"free C", "free Later", "free B"}));
}

}  // namespace
