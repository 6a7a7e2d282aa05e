#pragma once
// What the engine's own sources may ask of a World beyond its public face:
// resolving slot ids, delivering trigger reports, building scenes. The game
// never includes this header; World keeps these members private.
#include <cstdint>
#include <string>
#include <utility>

#include "engine/world.h"

namespace eng {

struct TriggerInfo;

class WorldInternals {
 public:
  static GameObject* resolve(const World& w, SlotId id) { return w.resolve(id); }
  static Component* resolveComponent(const World& w, SlotId id) { return w.resolveComponent(id); }
  static void deliverTrigger(World& w, Component& c, int kind, const TriggerInfo& info) {
    w.deliverTrigger(c, kind, info);
  }
  static std::uint64_t triggerTakerChanges(const World& w) { return w.triggerTakerChanges(); }
  static GameObject* createForLoad(World& w, std::string name, GameObject* parent, bool activeSelf) {
    return w.createForLoad(std::move(name), parent, activeSelf);
  }
};

}  // namespace eng
