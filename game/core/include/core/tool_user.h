#pragma once
// What a striking or collecting object (the player) offers the gathering
// components: the level of its tools and where its pickaxe sparks. The
// gathering components look for the first component of the striker's
// object that implements this interface.
//
// A striker without one (a scripted event, a test stand-in without tools)
// strikes at tool level 1 and sparks at its own position.
#include <glm/glm.hpp>

namespace eng {
class GameObject;
}

namespace game {

enum class ToolKind { Axe = 0, Pickaxe = 1 };

class IToolUser {
 public:
  virtual ~IToolUser() = default;
  // The tool's current upgrade level (0: not owned).
  virtual int toolLevel(ToolKind tool) const = 0;
  // World position of the pickaxe's spark effect (the player's pickAxeSparkPoint).
  virtual glm::vec3 pickaxeSparkPosition() const = 0;
  // Takes the pickaxe found in the world (level 1, saved, pick-up animation).
  virtual void OnPickUpPickaxe() = 0;
};

// The first IToolUser among the object's components, or none.
IToolUser* toolUserOf(const eng::GameObject* object);
// Its tool level, or 1 without a tool user.
int toolLevelOf(const eng::GameObject* striker, ToolKind tool);

}  // namespace game
