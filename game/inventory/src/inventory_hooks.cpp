/*
 * Lets inventory code report counters, ask for a mission check and ask for a menu refresh without
 * knowing who listens. There is one callback per slot, shared by the whole program, and
 * registering replaces the previous one and raises the slot's serial. The Registration handed back
 * remembers slot and serial, and clears the callback only while that serial is still the newest. A
 * report to an empty slot does nothing.
 */
#include "inventory/inventory_hooks.h"

#include <utility>

namespace game {
namespace {

enum Slot { kCounters, kMission, kMenus, kSlotCount };

struct Hooks {
  InventoryHooks::CounterReport counters;
  InventoryHooks::Call mission;
  InventoryHooks::Call menus;
  unsigned serial[kSlotCount] = {};
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

void clearSlot(int slot) {
  Hooks& h = hooks();
  switch (slot) {
    case kCounters: h.counters = nullptr; break;
    case kMission: h.mission = nullptr; break;
    case kMenus: h.menus = nullptr; break;
    default: break;
  }
}

}  // namespace

InventoryHooks::Registration& InventoryHooks::Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    reset();
    // The moved-from registration gets slot -1 and turns inactive, so resetting it cannot clear
    // the callback that now belongs here.
    slot_ = std::exchange(o.slot_, -1);
    serial_ = o.serial_;
  }
  return *this;
}

void InventoryHooks::Registration::reset() {
  if (active()) clearSlot(slot_);
  slot_ = -1;
}

bool InventoryHooks::Registration::active() const {
  // If one receiver registers with serial 1 and another then takes the slot with serial 2, the
  // first is no longer active, and its reset leaves the second's callback in place.
  return slot_ >= 0 && slot_ < kSlotCount && hooks().serial[slot_] == serial_;
}

InventoryHooks::Registration InventoryHooks::onCounterReport(CounterReport fn) {
  hooks().counters = std::move(fn);
  return Registration(kCounters, ++hooks().serial[kCounters]);
}

InventoryHooks::Registration InventoryHooks::onMissionCheck(Call fn) {
  hooks().mission = std::move(fn);
  return Registration(kMission, ++hooks().serial[kMission]);
}

InventoryHooks::Registration InventoryHooks::onMenusSync(Call fn) {
  hooks().menus = std::move(fn);
  return Registration(kMenus, ++hooks().serial[kMenus]);
}

// Each call runs a copy, so a receiver may unregister from inside its call.
void InventoryHooks::reportCounter(const std::string& key, int value, bool add) {
  if (auto fn = hooks().counters) fn(key, value, add);
}

void InventoryHooks::checkMission() {
  if (auto fn = hooks().mission) fn();
}

void InventoryHooks::syncMenus() {
  if (auto fn = hooks().menus) fn();
}

}  // namespace game
