// Fishing: the spot, and the player's net from take-out to catch or cancel.
//
// The net's motion is a chain of tweens on the net object; the rests between
// stages are empty tweens on the net too, so stopping the net's tweens (a
// cancel) or destroying it ends the whole chain. Timeline from the throw:
// throw 1 s, pull start, stage one 0.5 s later for 1.25 s, stage two 0.5 s
// after that for 1.25 s: the catch lands 4.5 s after the throw.
#include <fmt/format.h>

#include "core/respawn_handler.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/fishing_spot.h"
#include "player/player.h"

namespace game {

namespace {

// Runs fishing from entering a spot to its respawn. FishingSpot::OnTriggerEnter gives the player
// the school marker as activeFishBiome and fires the Fish trigger; ThrowFishNet aims at that
// marker, and completion callbacks then lead through PullFishNetBack and two pullStage calls to
// catchFish. TakeOutFishNet has to run before the throw, because it sets fishnet, and the throw
// and the pull steps return early without it. catchFish moves the catch and starts the spot's
// respawn timer, while CancelFishing drops the net and clears the bar.
constexpr float kThrowSeconds = 0.8f;
constexpr float kThrowScaleSeconds = 0.5f;
// Longer than kThrowSeconds by 0.2 s, and it is the end of this blend that starts the pull, so the
// net rests at the target for that time.
constexpr float kBlendSeconds = 1.f;
constexpr float kPart1 = 0.5f;
constexpr float kPart2 = 2.5f;
// A sway out and a sway back take 0.625 s each, together the 1.25 s of one haul, so the net is
// upright again as the haul ends. Keep the two fractions in step when changing either.
constexpr float kSwaySeconds = kPart2 * 0.25f;
constexpr float kHaulSeconds = kPart2 * 0.5f;
constexpr float kNetScale = 15.f;
constexpr int kCatch = 3;
constexpr float kNetLinger = 0.1f;
// In degrees: the quaternion below needs the radians conversion, while setLocalEulerAngles takes
// the value as it is.
constexpr glm::vec3 kHeldNet{-90.f, 0.f, 0.f};

eng::TweenManager& tweens() { return eng::World::get().tweens(); }

// An empty tween on the net: `fn` runs after `seconds` unless the net's
// tweens are stopped or the net goes first.
void afterOnNet(eng::GameObject& net, float seconds, std::function<void()> fn) {
  tweens()
      .to(
          net, [] { return 0.f; }, [](float) {}, 1.f, seconds)
      .ease(eng::Ease::Linear)
      .onComplete(std::move(fn));
}

}  // namespace

// ---- the net -----------------------------------------------------------------------------

void Player::setNetBlend(int shape, float value) {
  // The net is looked up at each call, so a blend tween writes to whichever net fishnet holds at
  // that moment, and does nothing when there is none.
  if (eng::GameObject* net = fishnet.get())
    if (auto* mesh = net->getComponent<FishNet>()) mesh->SetBlendShapeWeight(shape, value);
}

void Player::TakeOutFishNet() {
  eng::World& world = gameObject().world();
  // A net left from an earlier throw has its tweens stopped before it goes. Their callbacks act
  // through the player and its fishnet field, so a surviving one would blend or pull the new net.
  if (eng::GameObject* old = fishnet.get()) {
    world.tweens().stopAll(*old);
    world.destroy(old);
  }
  fishnet = nullptr;
  if (fishNetPrefab) {
    eng::GameObject* hand = leftHand.get();
    const glm::vec3 at = hand ? hand->transform().position() : transform().position();
    const glm::quat held = glm::quat(glm::radians(kHeldNet));
    eng::GameObject* net = world.instantiate(*fishNetPrefab, at, held, hand ? hand : &gameObject());
    // Sets the pose relative to the parent, so the net sits the same way in the hand whichever way
    // the player faces.
    if (net) net->transform().setLocalEulerAngles(kHeldNet);
    fishnet = net;
  } else {
    // fishnet stays null here, so ThrowFishNet returns at once and no chain starts.
    eng::log::warn("Player: no fishNetPrefab; the fishing animation runs without a net");
  }
  if (eng::GameObject* bar = progressBarGO.get()) bar->setActive(true);
  if (eng::Image* icon = progressBarIcon.get()) icon->sprite = fishIcon;
  // The tween has to stop before the reset, or its next step would overwrite the zero.
  tweens().stop(barTween_);
  barValue_ = 0.f;
  if (eng::Image* fill = progressBar.get()) fill->fillAmount = 0.f;
}

void Player::ThrowFishNet() {
  eng::GameObject* net = fishnet.get();
  if (!net) return;
  // Detached from the hand, so that arm movement no longer carries the net while the tweens move
  // it.
  net->setParent(nullptr, true);
  TweenBar(0.f, 0.33f, kThrowSeconds);
  eng::TweenManager& tw = tweens();
  // Must come before the new tweens are made, since it would end those too.
  tw.stopAll(*net);
  const eng::GameObject* school = activeFishBiome.get();
  // Without a school the target is the net's own position, so it spreads and turns in place and
  // the chain still runs.
  const glm::vec3 target = school ? school->transform().position() : net->transform().position();
  eng::Transform& t = net->transform();
  tw.move(t, target, kThrowSeconds).ease(eng::Ease::OutSine);
  tw.scale(t, kNetScale, kThrowScaleSeconds).ease(eng::Ease::OutSine);
  // 510 degrees is one full turn and 150 more, hence the Beyond360 mode.
  tw.rotate(t, {0.f, 510.f, 0.f}, kThrowSeconds, eng::RotateMode::Beyond360).ease(eng::Ease::OutSine);
  eng::Ref<Player> self(this);
  // This tween is also the clock of the throw: it opens shape 1 from 0 to 100, and its completion
  // calls PullFishNetBack.
  tw.to(
        *net, [] { return 0.f; },
        [self](float v) {
          if (self) self->setNetBlend(1, v);
        },
        100.f, kBlendSeconds)
      .from(0.f)
      .ease(eng::Ease::Linear)
      .id("fishnet1")
      .onComplete([self] {
        if (self) self->PullFishNetBack();
      });
}

void Player::PullFishNetBack() {
  // The school disappears as the pull begins; FishingSpot::Respawn shows it again.
  if (eng::GameObject* school = activeFishBiome.get()) school->setActive(false);
  setTrigger("FishCatch");
  eng::GameObject* net = fishnet.get();
  if (!net) return;
  eng::TweenManager& tw = tweens();
  tw.stopAll(*net);
  eng::Transform& t = net->transform();
  tw.rotate(t, {0.f, 180.f, 0.f}, kPart1).ease(eng::Ease::InOutSine);
  TweenBar(0.33f, 0.5f, kPart1);
  // Relative, so the net rises by 1 from wherever the throw left it.
  tw.moveLocalAxis(t, eng::Axis::Y, 1.f, kPart1).relative().ease(eng::Ease::InOutSine);
  eng::Ref<Player> self(this);
  // Shape 0 rises while shape 1 falls over the same 0.5 s. Both are linear, so at 0.25 s each
  // stands at 50.
  tw.to(
        *net, [] { return 0.f; },
        [self](float v) {
          if (self) self->setNetBlend(0, v);
        },
        100.f, kPart1)
      .from(0.f)
      .ease(eng::Ease::Linear)
      .id("fishnet1");
  tw.to(
        *net, [] { return 100.f; },
        [self](float v) {
          if (self) self->setNetBlend(1, v);
        },
        0.f, kPart1)
      .from(100.f)
      .ease(eng::Ease::Linear)
      .id("fishnet2");
  // Waits as long as the lift, turn and blends above last, so stage one takes over when they are
  // due to end.
  afterOnNet(*net, kPart1, [self] {
    if (self) self->pullStage(1);
  });
}

// One of two hauls toward the hand. Stage 1 covers part of the way and, after a rest, calls stage
// 2, which goes all the way and ends in catchFish.
void Player::pullStage(int stage) {
  eng::GameObject* net = fishnet.get();
  if (!net) return;
  eng::TweenManager& tw = tweens();
  eng::Transform& t = net->transform();
  const bool first = stage == 1;
  // The callbacks run later, when the net may be gone, so they hold a reference and check it
  // instead of keeping the raw pointer.
  eng::ObjRef netRef(net);
  tw.rotate(t, {0.f, 180.f, 45.f}, kSwaySeconds)
      .ease(eng::Ease::InOutSine)
      .id(first ? "fishnet3" : "fishnet5")
      .onComplete([netRef] {
        if (eng::GameObject* n = netRef.get())
          tweens().rotate(n->transform(), {0.f, 180.f, 0.f}, kSwaySeconds).ease(eng::Ease::InOutSine);
      });
  const eng::GameObject* hand = leftHand.get();
  const glm::vec3 handAt = hand ? hand->transform().position() : transform().position();
  // Stage one goes 40% of the way: a net 10 units from the hand stops 6 units away. Both ends are
  // read once as the stage starts, so the haul does not follow a hand that moves meanwhile.
  const glm::vec3 end = first ? 0.4f * handAt + 0.6f * t.position() : handAt;
  eng::Ref<Player> self(this);
  tw.move(t, end, kHaulSeconds)
      .ease(eng::Ease::InOutSine)
      .id(first ? "fishnet4" : "fishnet6")
      .onStart([self, first] {
        // The bar continues where the pull start left it, at 0.5: stage one takes it to 0.75 and
        // stage two to 1. It stands still during the rest between them.
        if (self) self->TweenBar(first ? 0.5f : 0.75f, first ? 0.75f : 1.f, kHaulSeconds);
      })
      .onComplete([self, first, netRef] {
        if (!self) return;
        if (!first) {
          self->catchFish();
        } else if (eng::GameObject* n = netRef.get()) {
          afterOnNet(*n, kPart1, [self] {
            if (self) self->pullStage(2);
          });
        }
      });
}

void Player::catchFish() {
  eng::GameObject* school = activeFishBiome.get();
  InventorySystem* caught = school ? school->getComponent<InventorySystem>() : nullptr;
  if (caught) {
    if (FloatingTextSpawner* texts = FloatingTextSpawner::instance()) {
      // An empty container list or a container without an item gives an empty sprite name, and the
      // text still shows the amount.
      const InventoryItem* item = caught->containers.empty() ? nullptr : caught->containers.front().item;
      texts->SpawnFloatingText(item ? item->itemSpriteHD : std::string(), fmt::format("+{}", kCatch), 1.f);
    }
    InventorySystem* mine = InventoryUtil::playerInventory();
    if (!mine || !caught->transferAmount(*mine, kCatch))
      eng::log::warn(fmt::format("Player: the catch of {} from '{}' did not reach the player's inventory", kCatch,
                                 school->path()));
    else
      OnResourceTransfer();  // a school rarely empties, so its transfer alone would not run the mission check
  } else {
    eng::log::warn("Player: the school marker has no InventorySystem; nothing was caught");
  }
  tweens().stop(barTween_);
  barValue_ = 0.f;
  if (eng::Image* fill = progressBar.get()) fill->fillAmount = 0.f;
  if (eng::GameObject* bar = progressBarGO.get()) bar->setActive(false);
  // The marker is a child of the spot, so its parent is where the FishingSpot is found. The timer
  // starts whether or not the transfer succeeded.
  if (school && school->parent())
    if (auto* spot = school->parent()->getComponent<FishingSpot>()) spot->StartRespawnTimer();
  if (eng::GameObject* net = fishnet.get()) gameObject().world().destroy(net, kNetLinger);
}

// Can run at any stage, also without a net: the animator reset and the clearing of the bar happen
// either way.
void Player::CancelFishing() {
  eng::TweenManager& tw = tweens();
  if (eng::GameObject* net = fishnet.get()) {
    tw.stopAll(*net);
    for (const char* id : {"fishnet1", "fishnet2", "fishnet3", "fishnet4", "fishnet5"}) tw.stop(id);
    gameObject().world().destroy(net);
  }
  fishnet = nullptr;
  setTrigger("Reset");
  // The bar's own tween is stopped too, so a hidden bar stays at 0.
  tw.stop(barTween_);
  barValue_ = 0.f;
  if (eng::Image* fill = progressBar.get()) fill->fillAmount = 0.f;
  if (eng::GameObject* bar = progressBarGO.get()) bar->setActive(false);
}

// ---- the spot --------------------------------------------------------------------------------------

InventorySystem* FishingSpot::stock() const {
  // The stock belongs to the parent of the spot, so a spot without a parent has none and hasFish
  // is false.
  eng::GameObject* parent = gameObject().parent();
  return parent ? parent->getComponent<InventorySystem>() : nullptr;
}

// Found by position, so the school has to stay the spot's first child.
eng::GameObject* FishingSpot::marker() const { return gameObject().child(0); }

bool FishingSpot::hasFish() const {
  InventorySystem* s = stock();
  // Only the front container counts, the same one that Respawn resets.
  return s && !s->containers.empty() && s->containers.front().amount > 0;
}

void FishingSpot::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player) || !other.otherObject) return;
  if (!hasFish()) return;
  Player* p = other.otherObject->getComponent<Player>();
  if (!p) return;
  player = p;
  // Set before the animator trigger, so the throw already has its target when the animation
  // starts.
  p->activeFishBiome = marker();
  if (auto* a = p->animator.get()) a->SetTrigger("Fish");
}

void FishingSpot::OnTriggerExit(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player)) return;
  // Uses the player remembered on entry; where none was stored, as after a first visit to an empty
  // spot, nothing is cancelled.
  if (Player* p = player.get()) p->CancelFishing();
}

void FishingSpot::StartRespawnTimer() {
  // With the volume off, no one can start fishing here until Respawn turns it back on.
  if (auto* volume = gameObject().getComponent<eng::CapsuleCollider>()) volume->setEnabled(false);
  RespawnHandler* timer =
      RespawnHandler::Spawn(respawnHandlerPrefab, &gameObject(), respawnTime, respawnHandlersTransform.get());
  eng::Ref<FishingSpot> self(this);
  if (timer)
    timer->onRespawn.addListener([self] {
      if (self) self->Respawn();
    });
}

void FishingSpot::Respawn() {
  if (auto* volume = gameObject().getComponent<eng::CapsuleCollider>()) volume->setEnabled(true);
  if (eng::GameObject* m = marker()) m->setActive(true);
  if (InventorySystem* s = stock(); s && !s->containers.empty()) s->containers.front().reset();
}

void FishNet::SetBlendShapeWeight(int shape, float weight) {
  if (shape < 0) return;
  // Grows the list to fit, filling the gap with zeros: setting shape 1 on an empty list gives {0,
  // weight}. Negative shapes are turned away first, because the cast would make them huge.
  if (static_cast<std::size_t>(shape) >= blendShapeWeights.size()) blendShapeWeights.resize(shape + 1, 0.f);
  blendShapeWeights[shape] = weight;
}

float FishNet::GetBlendShapeWeight(int shape) const {
  // A shape that was never set reads as 0, the value the resize would give it.
  return shape >= 0 && static_cast<std::size_t>(shape) < blendShapeWeights.size() ? blendShapeWeights[shape] : 0.f;
}

// The strings are separate from the C++ names, so renaming a member does not rename its entry.
ISLE_COMPONENT(FishingSpot, eng::Component) {
  t.field("player", &FishingSpot::player);
  t.field("respawnHandlerPrefab", &FishingSpot::respawnHandlerPrefab);
  t.field("respawnHandlersTransform", &FishingSpot::respawnHandlersTransform);
  t.field("respawnTime", &FishingSpot::respawnTime);
  t.op("StartRespawnTimer", &FishingSpot::StartRespawnTimer);
  t.op("Respawn", &FishingSpot::Respawn);
}

ISLE_COMPONENT(FishNet, eng::Component) { t.field("blendShapeWeights", &FishNet::blendShapeWeights); }

}  // namespace game
