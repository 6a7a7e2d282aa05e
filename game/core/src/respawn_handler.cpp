/*
 * Waits out a delay, then for its target to be active, raises onRespawn and removes its own
 * object, so a timer fires at most once. Spawn builds the timer object and returns its handler.
 */
#include "core/respawn_handler.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace game {

void RespawnHandler::Start() { startRoutine(Run()); }

eng::Routine RespawnHandler::Run() {
  co_await eng::WaitSeconds{respawnTime};
  // An id without a live object means the target was destroyed, while no id means none was set.
  const bool hadTarget = static_cast<bool>(objectToRespawn.id());
  co_await eng::WaitUntil{[this, hadTarget] {
    eng::GameObject* o = objectToRespawn.get();
    // With respawnTime 30 and a target whose parent is switched on at 45 seconds, the event comes
    // at about 45.
    return o ? o->activeInHierarchy() : hadTarget;
  }};
  if (hadTarget && !objectToRespawn) {
    // The object was destroyed while we waited: there is nothing to bring back.
    eng::log::warn("RespawnHandler " + gameObject().path() + ": the object to respawn was destroyed; timer dropped");
  } else {
    onRespawn.invoke();
  }
  gameObject().world().destroy(&gameObject());
}

RespawnHandler* RespawnHandler::Spawn(const eng::Template* prefab, eng::GameObject* objectToRespawn, float respawnTime,
                                      eng::GameObject* parent) {
  eng::World& world = eng::World::get();
  if (!parent) {
    // The search covers inactive objects, or a switched-off holder would be missed and a second
    // one created.
    parent = world.findIncludingInactive(kDefaultParent);
    if (!parent) parent = world.createObject(kDefaultParent);
  }
  eng::GameObject* timer = prefab ? world.instantiate(*prefab, parent) : world.createObject("RespawnHandler", parent);
  RespawnHandler* handler = timer->getComponent<RespawnHandler>();
  if (!handler) handler = timer->addComponent<RespawnHandler>();
  handler->objectToRespawn = objectToRespawn;
  handler->respawnTime = respawnTime;
  return handler;
}

ISLE_COMPONENT(RespawnHandler, eng::Component) {
  t.field("objectToRespawn", &RespawnHandler::objectToRespawn);
  t.field("respawnTime", &RespawnHandler::respawnTime);
  t.field("onRespawn", &RespawnHandler::onRespawn);
}

}  // namespace game
