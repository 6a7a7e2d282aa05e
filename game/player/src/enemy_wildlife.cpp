// Wildlife: the rabbit that runs from the player and the sea serpent that
// takes a drowned one.
#include <algorithm>

#include <fmt/format.h>

#include "core/ground_walker.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "player/enemy.h"

namespace game {

// ---- rabbit ---------------------------------------------------------------------------------

void Rabbit::Start() {
  // The trigger sits on a child object; the parent is the body that carries the animator, runs and
  // is destroyed.
  eng::GameObject* parent = gameObject().parent();
  if (!parent) {
    eng::log::warn(fmt::format("Rabbit '{}': no parent object to run with; it stays put", gameObject().path()));
    return;
  }
  animator = parent->getComponent<eng::Animator>();
}

void Rabbit::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player) || !other.otherObject) return;
  RunAway(*other.otherObject);
}

void Rabbit::RunAway(eng::GameObject& player) {
  eng::GameObject* body = gameObject().parent();
  // One flight per rabbit: later entries while it runs change nothing.
  if (!body || running_) return;
  running_ = true;
  if (eng::Animator* a = animator.get()) a->SetTrigger("Run");
  const glm::vec3 here = transform().position();
  glm::vec3 away = here - player.transform().position();
  // Flattened so that a difference in height neither tilts the run nor shortens it.
  away.y = 0.f;
  // A player standing exactly on the rabbit gives no direction: run along +x.
  away = glm::length(away) > 1e-5f ? glm::normalize(away) : glm::vec3(1.f, 0.f, 0.f);
  // The run keeps the body's own height. With the player at x 0, z 0 and the rabbit at x 3, z 4,
  // away is (0.6, 0, 0.8), and the goal lies kFlightDistance farther along it.
  const glm::vec3 goal(here.x + away.x * kFlightDistance, body->transform().position().y,
                       here.z + away.z * kFlightDistance);
  body->transform().lookAt(goal);
  eng::World& world = gameObject().world();
  eng::ObjRef bodyRef(body);
  // The callback looks the body up again, as something else may have destroyed it before the run
  // ends.
  world.tweens().move(body->transform(), goal, kFlightSeconds).ease(eng::Ease::Linear).onComplete([bodyRef] {
    if (eng::GameObject* b = bodyRef.get()) eng::World::get().destroy(b);
  });
}

// ---- sea serpent ------------------------------------------------------------------------------

void SeaSerpent::FixedUpdate() {
  const float dt = eng::Time::fixedDeltaTime();
  // A quarter turn about y points local +z along +x, the direction of the slide below.
  const glm::quat facing = glm::angleAxis(glm::radians(90.f), glm::vec3(0.f, 1.f, 0.f));
  // Turns by a share of the remaining angle each step, quickly at first and then slower. The clamp
  // keeps a long step from overshooting.
  transform().setRotation(glm::slerp(transform().rotation(), facing, std::clamp(dt * kTurnRate, 0.f, 1.f)));
  // The goal is set anew ahead of the current position, so the slide goes on while the serpent is
  // active. Player::FixedUpdate places it 9.5 units to the -x side, so it comes toward the drowned
  // player.
  easeToward(transform(), transform().position() + glm::vec3(kSlideStep, 0.f, 0.f), dt);
}

void SeaSerpent::Splash() {
  const eng::GameObject* at = splashPosition.get();
  splash(gameObject().world(), splashPrefab, at ? at->transform().position() : transform().position());
}

ISLE_COMPONENT(Rabbit, eng::Component) { t.field("animator", &Rabbit::animator); }

ISLE_COMPONENT(SeaSerpent, eng::Component) {
  t.field("splashPrefab", &SeaSerpent::splashPrefab);
  t.field("splashPosition", &SeaSerpent::splashPosition);
  t.op("Splash", &SeaSerpent::Splash);
}

}  // namespace game
