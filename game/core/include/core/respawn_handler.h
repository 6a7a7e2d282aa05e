#pragma once
// RespawnHandler: the timer object of everything that comes back (enemies,
// nodes, fishing spots, consumables). It waits `respawnTime` seconds, then
// until `objectToRespawn` is active in the scene (an object in a switched-off
// biome waits for its biome), raises onRespawn and destroys its own object.
//
// Timer objects live under a common parent that stays on (the object named
// "RespawnHandlers" or an authored parent), so they keep running while the
// object they wait for is switched off.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Template;
}

namespace game {

class RespawnHandler : public eng::Component {
 public:
  static constexpr const char* kDefaultParent = "RespawnHandlers";

  eng::ObjRef objectToRespawn;
  float respawnTime = 0.f;
  eng::Event<> onRespawn;

  void Start() override;

  // Places a timer from `prefab` (a plain timer object when none) under
  // `parent`, or under "RespawnHandlers" (created when missing), and sets it
  // up. Add onRespawn listeners before the next frame: the timer starts then.
  static RespawnHandler* Spawn(const eng::Template* prefab, eng::GameObject* objectToRespawn, float respawnTime,
                               eng::GameObject* parent = nullptr);

 private:
  eng::Routine Run();
};

}  // namespace game
