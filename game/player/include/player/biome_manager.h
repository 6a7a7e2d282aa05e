#pragma once
// BiomeManager: switches the island, the mineshaft and the second dungeon on
// and off together with their lighting, the island's dust and the torch in
// the character's hand. The active biome is not stored here: the player's
// start-up and respawn pass the type stored by the last checkpoint.
#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class Light;
}

namespace game {

enum class BiomeType : int { Island = 0, Mineshaft = 1, SecondDungeon = 2 };

class BiomeManager : public eng::Component {
 public:
  // The first manager created; later ones do not replace it. Cleared when
  // that manager is destroyed.
  static BiomeManager* instance();

  eng::ObjRef island0;
  eng::ObjRef mineshaft1;
  eng::ObjRef secondDungeon2;
  eng::ObjRef dustMoles;  // ambient dust of the island
  eng::ObjRef torch;      // the torch object in the character's hand
  eng::Ref<eng::Light> directionalLight;

  void Awake() override;
  void OnDestroy() override;

  // 0 Island, 1 Mineshaft, 2 SecondDungeon; any other value changes nothing.
  void ChangeBiome(int type);
};

}  // namespace game
