#pragma once
// A component that keeps a stored level: the levelled upgrades (a
// building's construction, the axe, the pickaxe). Code that sits below the
// buildings, such as the player with its tools, reads and sets a level
// through this base without knowing what keeps it; the buildings' upgrade
// component is the one implementation.
//
//   eng::Ref<game::Levelled> pickaxe;  // authored as the path of its object
//   if (game::Levelled* p = pickaxe.get()) p->storeLevel(1);
#include "engine/component.h"

namespace game {

class Levelled : public eng::Component {
 public:
  // The level as last loaded or set: -1 never set, 0 present but not built
  // or owned, 1 built or owned, higher after upgrades.
  virtual int level() const = 0;
  // Takes the stored level when one is stored; otherwise keeps the current one.
  virtual void loadLevel() = 0;
  // Sets the level and stores it, with everything storing a level brings
  // along (counters, the mission check).
  virtual void storeLevel(int level) = 0;
};

}  // namespace game
