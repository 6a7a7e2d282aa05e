/*
 * Implements small scene effects that mostly prepare themselves in Start and then run by one of
 * three means. Billboard and UVAnimation work every frame, FlickeringLight chains tweens through
 * their completion callbacks, and HideOffScreen loops in a routine. The mesh and name helpers do
 * their work once in Start, while ToggleActive acts only when called. Components that need chance
 * seed a VisualRandom from their id's index before drawing from it. The registrations at the end
 * expose the authored fields and callable operations.
 */
#include "visuals/visual_helpers.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/mesh_combiner.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

float VisualRandom::range(float min, float max) {
  // xorshift32: cheap, and plenty for flicker and culling phases.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits fit a float exactly, so unit is at least 0 and below 1. If they hold 8388608,
  // unit is 0.5 and range(0.5, 1) gives 0.75.
  const float unit = static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
  return min + (max - min) * unit;
}

// ---- Billboard ----------------------------------------------------------------------------

void Billboard::Start() {
  eng::Camera* c = eng::Camera::main(gameObject().world());
  cam = c ? &c->transform() : nullptr;
}

void Billboard::LateUpdate() {
  if (!cam) return;
  const glm::vec3 forward = cam->forward();
  // Normalizing a zero-length vector would give NaNs, so the old rotation is kept instead.
  if (glm::length(forward) < 1e-6f) return;
  // Copies the camera's direction rather than turning towards its position, so all billboards stay
  // parallel. The fixed up vector leaves out the camera's roll.
  transform().setRotation(glm::quatLookAtLH(glm::normalize(forward), glm::vec3(0.f, 1.f, 0.f)));
}

// ---- CycleOffset ----------------------------------------------------------------------------

void CycleOffset::Start() {
  VisualRandom r;
  r.seed(id().index);
  if (eng::Animator* a = gameObject().getComponent<eng::Animator>()) a->SetFloat("Offset", r.range(0.f, 1.f));
}

// ---- FlickeringLight ----------------------------------------------------------------------------

void FlickeringLight::OnEnable() {
  // Seeds only before the first step, so switching the light off and on continues the random
  // sequence instead of repeating it.
  if (steps_ == 0) random_.seed(id().index);
  if (!flickeringLight) flickeringLight = gameObject().getComponent<eng::Light>();
  // While a tween is still running, its completion carries the flicker on; starting another here
  // would put two chains on one light.
  if (!stepping_) flicker();
}

void FlickeringLight::flicker() {
  eng::Light* light = flickeringLight.get();
  if (!light) {
    // Cleared so that a later OnEnable can look for a light and try again.
    stepping_ = false;
    return;
  }
  stepping_ = true;
  ++steps_;
  // With the default ranges, a draw of 0.5 gives intensity 1.0, and a following draw of 0.25 gives
  // a step of 0.0875 s.
  const float to = random_.range(intensityRange_x, intensityRange_y);
  const float over = random_.range(flickerDelayRange_x, flickerDelayRange_y);
  gameObject()
      .world()
      .tweens()
      .to(
          *light, [light] { return light->intensity; }, [light](float v) { light->intensity = v; }, to, over)
      .onComplete([self = eng::Ref<FlickeringLight>(this)] {
        FlickeringLight* f = self.get();
        if (!f) return;
        // Must be cleared before the activity check: if the object is inactive the chain ends
        // here, and the next OnEnable may start a new one.
        f->stepping_ = false;
        if (f->gameObject().activeInHierarchy()) f->flicker();
      });
}

// ---- UVAnimation ----------------------------------------------------------------------------

void UVAnimation::Start() { mat = gameObject().getComponent<eng::Model>(); }

void UVAnimation::Update() {
  if (!mat) return;
  // Adds to the authored starting offset; 1000 updates move it by about 1, one full repeat of the
  // texture.
  vec2_y += 0.001f;
  mat->material.setTextureOffset("_BaseMap", {vec2_x, vec2_y});
}

// ---- ToggleActive ----------------------------------------------------------------------------

void ToggleActive::ToggleObjects(bool isActive) {
  for (eng::ObjRef& r : objectsToToggle)
    if (eng::GameObject* o = r.get()) o->setActive(isActive);
}

// Empty references and objects without an animator are skipped. A controller that has no
// "IsActive" parameter warns once and ignores the call.
void ToggleActive::AnimateObjects(bool start) {
  for (eng::ObjRef& r : objectsToAnimate)
    if (eng::GameObject* o = r.get())
      if (eng::Animator* a = o->getComponent<eng::Animator>()) a->SetBool("IsActive", start);
}

// ---- HideOffScreen ----------------------------------------------------------------------------

bool HideOffScreen::visibleAt(glm::vec2 p, glm::vec2 size, bool on) {
  // On a 1080 by 1920 screen a model stays on for x from -1500 to 2580 and y from -2500 to 2420.
  if (on) return !(p.x < -1500.f || p.y < -2500.f || p.x > size.x + 1500.f || p.y > size.y + 500.f);
  // Differs from the test above only at y of exactly -2500, where a model keeps whichever state it
  // has.
  return p.x >= -1500.f && p.y > -2500.f && p.x <= size.x + 1500.f && p.y <= size.y + 500.f;
}

void HideOffScreen::Start() {
  if (!renderer) renderer = gameObject().getComponent<eng::Model>();
  random_.seed(id().index);
  if (renderer) startRoutine(watch());
}

eng::Routine HideOffScreen::watch() {
  for (;;) {
    // Waits for the end of the frame so that the check sees where the object and camera ended up
    // after the updates.
    co_await eng::EndOfFrame{};
    eng::Model* model = renderer.get();
    if (!model) co_return;
    eng::World& w = gameObject().world();
    // Without a main camera the model keeps its present state until a later check.
    if (eng::Camera* cam = eng::Camera::main(w)) {
      const glm::vec3 p = cam->worldToScreenPoint(transform().position());
      const bool on = model->enabled();
      const bool show = visibleAt({p.x, p.y}, eng::ui::screenSize(w), on);
      if (show != on) model->setEnabled(show);
    }
    // A fresh random wait each round keeps many objects from checking in the same frame. A model
    // can be up to about a second late in switching, which the wide margins have to cover.
    co_await eng::WaitSeconds{random_.range(0.5f, 1.f)};
  }
}

// ---- HexaItem ----------------------------------------------------------------------------

void HexaItem::Start() {
  std::string& n = gameObject().name;
  // Cuts in place from the first space, not from the bracket, so "Red Hexa (3)" becomes "Red". A
  // name without a space is unchanged.
  if (const auto space = n.find(' '); space != std::string::npos) n.erase(space);
}

// ---- HexaContainer ----------------------------------------------------------------------------

void HexaContainer::Start() {
  if (!combine) return;
  // One material for the whole mesh; the merged models stop drawing.
  const eng::MeshCombineResult r = eng::combineChildMeshes(gameObject(), {});
  if (!r.mesh) {
    eng::log::info("Readable meshes not found!");
    return;
  }
  eng::log::info("{} objects combined", r.combined.size());
}

// ---- CombineChildrenMeshes ----------------------------------------------------------------------------

void CombineChildrenMeshes::Start() {
  // A combiner already on the object is reused, and its three settings are overwritten with this
  // component's.
  eng::MeshCombiner* c = gameObject().getComponent<eng::MeshCombiner>();
  if (!c) c = gameObject().addComponent<eng::MeshCombiner>();
  c->createMultiMaterialMesh = createMultiMaterialMesh;
  c->deactivateCombinedChildren = deactivateCombinedChildren;
  c->deactivateCombinedChildrenMeshRenderers = deactivateCombinedChildrenMeshRenderers;
  // Comes last so that the merge runs with the settings copied above.
  c->combineMeshes();
}

// ---- registration ----------------------------------------------------------------------------

ISLE_COMPONENT(Billboard, eng::Component) {}
ISLE_COMPONENT(CycleOffset, eng::Component) {}
ISLE_COMPONENT(FlickeringLight, eng::Component) {
  t.field("flickeringLight", &FlickeringLight::flickeringLight);
  t.field("intensityRange_x", &FlickeringLight::intensityRange_x);
  t.field("intensityRange_y", &FlickeringLight::intensityRange_y);
  t.field("flickerDelayRange_x", &FlickeringLight::flickerDelayRange_x);
  t.field("flickerDelayRange_y", &FlickeringLight::flickerDelayRange_y);
}
// The model is not registered as a field because Start looks it up and would replace an authored
// value.
ISLE_COMPONENT(UVAnimation, eng::Component) {
  t.field("vec2_x", &UVAnimation::vec2_x);
  t.field("vec2_y", &UVAnimation::vec2_y);
}
ISLE_COMPONENT(ToggleActive, eng::Component) {
  t.field("objectsToToggle", &ToggleActive::objectsToToggle);
  t.field("objectsToAnimate", &ToggleActive::objectsToAnimate);
  // Registered as operations so that authored events can call them by name.
  t.op("ToggleObjects", &ToggleActive::ToggleObjects);
  t.op("AnimateObjects", &ToggleActive::AnimateObjects);
}
ISLE_COMPONENT(HideOffScreen, eng::Component) { t.field("renderer", &HideOffScreen::renderer); }
ISLE_COMPONENT(HexaItem, eng::Component) {}
ISLE_COMPONENT(HexaContainer, eng::Component) { t.field("combine", &HexaContainer::combine); }
ISLE_COMPONENT(CombineChildrenMeshes, eng::Component) {
  t.field("createMultiMaterialMesh", &CombineChildrenMeshes::createMultiMaterialMesh);
  t.field("deactivateCombinedChildren", &CombineChildrenMeshes::deactivateCombinedChildren);
  t.field("deactivateCombinedChildrenMeshRenderers", &CombineChildrenMeshes::deactivateCombinedChildrenMeshRenderers);
}

}  // namespace game
