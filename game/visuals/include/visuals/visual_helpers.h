#pragma once
// Small presentation components the level's authors place on scene objects.
// Each does one visual job and keeps no saved state.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/tween.h"

namespace eng {
class Light;
class Model;
class Transform;
}  // namespace eng

namespace game {

// The helpers' own random numbers: presentation never draws from the game's
// sequence, so adding a flickering light to a scene changes no drop, loot
// or enemy of a seeded run. Seeded from the component's id.
class VisualRandom {
 public:
  void seed(std::uint32_t s) { state_ = s * 2654435761u + 0x9e3779b9u; }
  // Uniform in [min, max].
  float range(float min, float max);

 private:
  std::uint32_t state_ = 0x9e3779b9u;
};

// Faces the same way as the main camera, after each frame's updates.
class Billboard : public eng::Component {
 public:
  eng::Transform* cam = nullptr;  // the main camera's, taken before the first frame
  void Start() override;
  void LateUpdate() override;
};

// Puts identical animated objects out of step: the animation controller's
// float "Offset" takes a random value in [0, 1] before the first frame.
class CycleOffset : public eng::Component {
 public:
  void Start() override;
};

// Tweens its light's intensity to a random value of the intensity range
// over a random time of the delay range, step after step, while its object
// is active. Switched off, it stops after the current step; switched on, it
// starts again.
class FlickeringLight : public eng::Component {
 public:
  eng::Ref<eng::Light> flickeringLight;
  float intensityRange_x = 0.8f, intensityRange_y = 1.2f;
  float flickerDelayRange_x = 0.05f, flickerDelayRange_y = 0.2f;

  void OnEnable() override;
  // Steps taken so far (for tests and the inspector).
  int steps() const { return steps_; }

 private:
  void flicker();
  VisualRandom random_;
  int steps_ = 0;
  bool stepping_ = false;
};

// Scrolls its model's own material along v by 0.001 per frame (a per-frame
// speed, as authored content expects).
class UVAnimation : public eng::Component {
 public:
  eng::Model* mat = nullptr;  // the model whose material scrolls
  float vec2_x = 0.f, vec2_y = 0.f;
  void Start() override;
  void Update() override;
};

// Authored events switch objects on and off, and set their animators' bool
// "IsActive".
class ToggleActive : public eng::Component {
 public:
  std::vector<eng::ObjRef> objectsToToggle;
  std::vector<eng::ObjRef> objectsToAnimate;
  void ToggleObjects(bool isActive);
  void AnimateObjects(bool start);
};

// Keeps a far-off renderer off: every 0.5 to 1 s (at a random phase) the
// object's screen position decides whether its model draws. Off beyond 1500
// px left or right of the screen, 2500 px below or 500 px above it.
class HideOffScreen : public eng::Component {
 public:
  eng::Ref<eng::Model> renderer;
  void Start() override;

  // Whether a renderer at this screen position stays on (or comes back on)
  // when it is `on` now.
  static bool visibleAt(glm::vec2 screen, glm::vec2 screenSize, bool on);

 private:
  eng::Routine watch();
  VisualRandom random_;
};

// A copy named "Word (3)" is renamed "Word" before its first frame.
class HexaItem : public eng::Component {
 public:
  void Start() override;
};

// Merges the static models below it into one mesh before its first frame,
// when `combine` is set, drawn with the material of the first merged model;
// the merged models are switched off. Logs "<n> objects combined", or
// "Readable meshes not found!" when nothing below it can be merged.
class HexaContainer : public eng::Component {
 public:
  bool combine = false;
  void Start() override;
};

// Before its first frame, adds the engine's mesh combiner to its object with
// these three settings and has it merge the models below once.
class CombineChildrenMeshes : public eng::Component {
 public:
  bool createMultiMaterialMesh = false;
  bool deactivateCombinedChildren = false;
  bool deactivateCombinedChildrenMeshRenderers = true;
  void Start() override;
};

}  // namespace game
