// The one instance of a component type per world: first wins with claim,
// last wins with set, tags keep separate slots, a destroyed instance reads
// as none and a later world never sees an earlier world's instance.
#include <gtest/gtest.h>

#include <memory>

#include "engine/registry.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "testing/harness.h"

namespace {

class InstanceProbe : public eng::Component {};
struct Spare;  // a second slot of the same type

using Probe = eng::WorldInstance<InstanceProbe>;
using SpareProbe = eng::WorldInstance<InstanceProbe, Spare>;

InstanceProbe* addProbe(isletest::TestWorld& t, const char* name) {
  return t.world().createObject(name)->addComponent<InstanceProbe>();
}

ISLE_COMPONENT(InstanceProbe, eng::Component) {}

TEST(WorldInstance, ClaimKeepsTheFirstAndReleaseOnlyByTheHolder) {
  isletest::TestWorld t;
  EXPECT_EQ(Probe::get(), nullptr);
  InstanceProbe* first = addProbe(t, "First");
  InstanceProbe* second = addProbe(t, "Second");
  EXPECT_TRUE(Probe::claim(*first));
  EXPECT_TRUE(Probe::claim(*first));  // claiming again is no refusal
  EXPECT_FALSE(Probe::claim(*second));
  EXPECT_EQ(Probe::get(), first);

  Probe::release(*second);
  EXPECT_EQ(Probe::get(), first);
  Probe::release(*first);
  EXPECT_EQ(Probe::get(), nullptr);
  EXPECT_TRUE(Probe::claim(*second));
  EXPECT_EQ(Probe::get(), second);
}

TEST(WorldInstance, SetReplacesClearEmptiesAndTagsAreSeparateSlots) {
  isletest::TestWorld t;
  InstanceProbe* a = addProbe(t, "A");
  InstanceProbe* b = addProbe(t, "B");
  Probe::set(*a);
  SpareProbe::set(*b);
  Probe::set(*b);
  EXPECT_EQ(Probe::get(), b);
  EXPECT_EQ(SpareProbe::get(), b);
  SpareProbe::clear();
  EXPECT_EQ(SpareProbe::get(), nullptr);
  EXPECT_EQ(Probe::get(), b);
}

TEST(WorldInstance, ADestroyedInstanceReadsAsNoneAndFreesTheSlot) {
  isletest::TestWorld t;
  InstanceProbe* first = addProbe(t, "First");
  ASSERT_TRUE(Probe::claim(*first));
  t.world().destroy(&first->gameObject());
  t.step(1);
  EXPECT_EQ(Probe::get(), nullptr);
  EXPECT_TRUE(Probe::claim(*addProbe(t, "Second")));
}

TEST(WorldInstance, ALaterWorldDoesNotSeeTheInstanceOfAnEarlierOne) {
  auto earlier = std::make_unique<isletest::TestWorld>();
  ASSERT_TRUE(Probe::claim(*addProbe(*earlier, "Probe")));
  earlier.reset();
  EXPECT_EQ(Probe::get(), nullptr);  // no world at all

  // The same objects in the same order take the same slots in the new world.
  isletest::TestWorld later;
  InstanceProbe* again = addProbe(later, "Probe");
  EXPECT_EQ(Probe::get(), nullptr);
  EXPECT_TRUE(Probe::claim(*again));
  EXPECT_EQ(Probe::get(), again);
}

}  // namespace
