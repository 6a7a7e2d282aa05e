/*
 * Puts the follow camera on this object at the zone offset when the player enters the volume.
 * Leaving calls ShowPOIClass with an empty argument and then restores the normal offset. Other
 * tags change nothing.
 */
#include "player/camera_trigger.h"

#include "core/world_names.h"
#include "engine/registry.h"

namespace game {

void CameraTrigger::Start() { cam = FollowCamera::main(); }

void CameraTrigger::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player)) return;
  if (FollowCamera* c = cam.get()) {
    c->followTransform = &gameObject();
    c->offset = FollowCamera::kZoneOffset;
  }
}

void CameraTrigger::OnTriggerExit(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player)) return;
  if (FollowCamera* c = cam.get()) {
    c->ShowPOIClass({});
    c->offset = FollowCamera::kNormalOffset;
  }
}

ISLE_COMPONENT(CameraTrigger, eng::Component) { t.field("cam", &CameraTrigger::cam); }

}  // namespace game
