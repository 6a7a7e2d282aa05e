/*
 * Keeps game objects and components in generation-checked slots, runs their lifecycle hooks and
 * steps the frame. A component attached to an active object gets Awake and OnEnable at once, waits
 * in a queue for Start, and then joins the hook lists that each frame walks. Ordinary destroys are
 * queued and carried out at the end of the frame, after the routines. Hooks may create, disable or
 * destroy objects while a walk is running, so walks go by index, removals leave gaps to be closed
 * later, and ids are looked up again after calls. Handles and the time functions reach the world
 * through one current-world pointer.
 */
#include "engine/world.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/registry_core.h"
#include "engine/scheduler.h"
#include "engine/tween.h"
#include "world_internal.h"

namespace eng {
namespace {

// Set by the constructor and put back by the destructor, so worlds nest like a stack.
World* gCurrent = nullptr;
// Shared by all worlds of the process; here it is only stored and read back.
int gTargetFrameRate = -1;

// Indexes both World::lists_ and each component's listPos_.
enum List { kFixed = 0, kUpdate = 1, kLate = 2 };

}  // namespace

namespace detail {
std::vector<std::function<void()>>& afterFirstLoadHooks() {
  // A local static is built on first use, so hooks can be added even during static initialisation,
  // whatever the order of the source files.
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
}  // namespace detail

// ---- handles ----------------------------------------------------------------
namespace detail {
// Ids are looked up in the current world, whichever world issued them; without a world they
// resolve to null.
GameObject* resolveObject(SlotId id) { return gCurrent ? WorldInternals::resolve(*gCurrent, id) : nullptr; }
Component* resolveComponent(SlotId id) { return gCurrent ? WorldInternals::resolveComponent(*gCurrent, id) : nullptr; }
SlotId idOf(const GameObject* o) { return o->id(); }
SlotId idOf(const Component* c) { return c->id(); }
}  // namespace detail

// ---- time accessors -----------------------------------------------------------
namespace Time {
// Inside a physics step this gives the fixed step, so the same code works in FixedUpdate and in
// Update.
float deltaTime() {
  const TimeState& t = World::get().time();
  return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float unscaledDeltaTime() { return World::get().time().unscaledDeltaTime; }
float fixedDeltaTime() { return World::get().time().fixedDeltaTime; }
float timeScale() { return World::get().time().timeScale; }
// Negative scales become 0, which stops scaled time and physics while unscaled time goes on.
void setTimeScale(float s) { World::get().time().timeScale = std::max(0.f, s); }
// Switches clocks like deltaTime(): fixed time within a physics step, frame time otherwise.
double time() {
  const TimeState& t = World::get().time();
  return t.inFixedStep ? t.fixedTime : t.time;
}
double unscaledTime() { return World::get().time().unscaledTime; }
double timeSinceLevelLoad() { return time() - World::get().time().levelLoadTime; }
double realtimeSinceStartup() { return World::get().time().unscaledTime; }
std::int64_t frameCount() { return World::get().time().frameCount; }
}  // namespace Time

namespace Application {
int targetFrameRate() { return gTargetFrameRate; }
void setTargetFrameRate(int fps) { gTargetFrameRate = fps; }
}  // namespace Application

// ---- construction -------------------------------------------------------------
World::World(WorldOptions options)
    : prefs_(options.prefs ? std::move(options.prefs) : Prefs::inMemory()),
      clock_(options.clock ? std::move(options.clock) : std::make_unique<SystemClock>()) {
  // Must be saved before this world takes over, so the destructor can hand back to it.
  previous_ = gCurrent;
  gCurrent = this;
  Random::seed(options.seed);
  scheduler_ = std::make_unique<Scheduler>(*this);
  tweens_ = std::make_unique<TweenManager>(*this);
  objects_.emplace_back();  // slot 0 is never used, so index 0 reads as none
  components_.emplace_back();
}

World::~World() {
  // Tear down while still current so OnDestroy hooks can use handles.
  World* saved = gCurrent;
  // Destroying an object runs hooks that look up handles, and those need this world to be the
  // current one.
  gCurrent = this;
  while (!roots_.empty()) destroyObjectNow(*roots_.back());
  // Tweens, scheduler and services go after the last object, because destroyObjectNow() calls into
  // all three.
  tweens_.reset();
  scheduler_.reset();
  services_.clear();
  if (prefs_) prefs_->flush();
  // If this world was current, the one before it takes over; if another one was, that one stays
  // current.
  gCurrent = (saved == this) ? previous_ : saved;
}

World* World::current() { return gCurrent; }

World& World::get() {
  if (!gCurrent) throw std::logic_error("no World exists: create an eng::World before using the engine");
  return *gCurrent;
}

void World::addAfterFirstSceneLoad(std::function<void()> fn) { detail::afterFirstLoadHooks().push_back(std::move(fn)); }

// ---- slots --------------------------------------------------------------------
GameObject* World::resolve(SlotId id) const {
  // A generation mismatch means the slot was freed since the id was issued. An id {5, 1} resolves
  // to null once slot 5 has moved on to generation 2, even if a new object lives there.
  if (id.index == 0 || id.index >= objects_.size()) return nullptr;
  const ObjSlot& s = objects_[id.index];
  return s.gen == id.gen ? s.obj.get() : nullptr;
}

// The slot only points at the component; the object's components_ list owns it.
Component* World::resolveComponent(SlotId id) const {
  if (id.index == 0 || id.index >= components_.size()) return nullptr;
  const CompSlot& s = components_[id.index];
  return s.gen == id.gen ? s.ptr : nullptr;
}

// Allocates and links the object but runs no hooks: whether it becomes active is up to the caller.
// The slot freed last is used first.
GameObject* World::newObject(std::string name, GameObject* parent, bool activeSelf) {
  std::uint32_t index;
  if (!freeObjects_.empty()) {
    index = freeObjects_.back();
    freeObjects_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(objects_.size());
    objects_.emplace_back();
  }
  // Taken after the table has grown, since growing may move the slots.
  ObjSlot& slot = objects_[index];
  slot.obj.reset(new GameObject(*this, SlotId{index, slot.gen}));
  GameObject* o = slot.obj.get();
  o->name = std::move(name);
  o->activeSelf_ = activeSelf;
  o->parent_ = parent;
  if (parent)
    parent->children_.push_back(o);
  else
    roots_.push_back(o);
  ++liveObjects_;
  return o;
}

void World::freeObject(GameObject* o) {
  SlotId id = o->id_;
  ObjSlot& slot = objects_[id.index];
  // Raised before the object is deleted, so handles to it already read null while its destructor
  // runs.
  ++slot.gen;
  // On overflow the counter skips 0.
  if (slot.gen == 0) slot.gen = 1;
  // Ownership leaves the slot first, so the destructor runs with the tables already consistent and
  // the slot marked free.
  auto owned = std::move(slot.obj);
  freeObjects_.push_back(id.index);
  --liveObjects_;
  owned.reset();
}

// Works like newObject(), but records the address only.
SlotId World::newComponentSlot(Component* c) {
  std::uint32_t index;
  if (!freeComponents_.empty()) {
    index = freeComponents_.back();
    freeComponents_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(components_.size());
    components_.emplace_back();
  }
  components_[index].ptr = c;
  return SlotId{index, components_[index].gen};
}

// ---- creation -----------------------------------------------------------------
GameObject* World::createObject(std::string name, GameObject* parent) {
  GameObject* o = newObject(std::move(name), parent, true);
  // Objects without a parent are treated as if under an active one.
  propagateActive(*o, parent ? parent->activeInHierarchy_ : true);
  return o;
}

// Nothing to propagate: Awake waits until the object is switched on.
GameObject* World::createInactive(std::string name, GameObject* parent) {
  return newObject(std::move(name), parent, false);
}

GameObject* World::createForLoad(std::string name, GameObject* parent, bool activeSelf) {
  // Kept out of the hierarchy's active state until activateLoaded().
  GameObject* o = newObject(std::move(name), parent, activeSelf);
  // While this is set, propagateActive() passes the object by, so no Awake runs in a half-built
  // tree.
  o->loading_ = true;
  return o;
}

void World::activateLoaded(const std::vector<GameObject*>& roots) {
  // Flags are cleared in all the trees before the first one is activated, so an Awake that
  // switches on an object in another loaded tree takes effect.
  std::function<void(GameObject&)> clear = [&](GameObject& o) {
    o.loading_ = false;
    for (GameObject* c : o.children_) clear(*c);
  };
  for (GameObject* r : roots) clear(*r);
  for (GameObject* r : roots) {
    if (!resolve(r->id_)) continue;
    propagateActive(*r, r->parent_ ? r->parent_->activeInHierarchy_ : true);
  }
}

void World::attachComponent(GameObject& o, std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = &o;
  // Owner and id are set before createComponent(), because Awake may already use them.
  raw->id_ = newComponentSlot(raw);
  o.components_.push_back(std::move(c));
  if (raw->type().hooks & kHookTrigger) {
    // The type's hook mask decides, whether or not the component is enabled. The change counter
    // lets a reader notice that the set of takers differs.
    ++o.triggerTakers_;
    ++triggerTakerChanges_;
  }
  if (o.activeInHierarchy_) createComponent(*raw);
}

void World::createComponent(Component& c) {
  if (c.awoken_) return;
  // Set before the call, so Awake runs once even if it triggers activation again. A disabled
  // component gets its Awake too, but does not go live.
  c.awoken_ = true;
  c.Awake();
  if (resolveComponent(c.id_) && c.enabled_ && c.object_->activeInHierarchy_) componentBecomesLive(c);
}

// ---- activation ---------------------------------------------------------------
void World::setObjectActive(GameObject& o, bool on) {
  if (o.activeSelf_ == on) return;
  o.activeSelf_ = on;
  // During loading the flag is only recorded; activateLoaded() applies it.
  if (o.loading_) return;
  propagateActive(o, o.parent_ ? o.parent_->activeInHierarchy_ : true);
}

// Brings the effective state in line with parentActive and the object's own flag, then does the
// same below. An object switched on under an inactive parent stays off.
void World::propagateActive(GameObject& o, bool parentActive) {
  if (o.loading_ || o.destroyPending_) return;
  const bool now = parentActive && o.activeSelf_;
  if (now == o.activeInHierarchy_) {
    if (!now) return;  // already off below here
    // This object is unchanged, but something below it may still need switching on, so the walk
    // goes on.
    for (std::size_t i = 0; i < o.children_.size(); ++i) propagateActive(*o.children_[i], true);
    return;
  }
  // Copied because a hook may delete the object; the copy can still be looked up then.
  const SlotId self = o.id_;
  o.activeInHierarchy_ = now;
  if (now) {
    const bool first = !o.created_;
    o.created_ = true;
    // The loop ends early if a hook switches the object off again.
    for (std::size_t i = 0; i < o.components_.size() && o.activeInHierarchy_; ++i) {
      Component& c = *o.components_[i];
      if (first || !c.awoken_)
        createComponent(c);
      else if (c.enabled_ && !c.live_)
        componentBecomesLive(c);
      if (!resolve(self)) return;
    }
  } else {
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      if (c.live_) componentStopsLive(c, true);
      if (!resolve(self)) return;
    }
    // Services hear of it once the object's components have stopped, and before its children are
    // handled.
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->objectDeactivated(o);
  }
  for (std::size_t i = 0; i < o.children_.size(); ++i) {
    // Passes the state as it is now, which a hook may have changed since it was set above.
    propagateActive(*o.children_[i], o.activeInHierarchy_);
    if (!resolve(self)) return;
  }
}

void World::setComponentEnabled(Component& c, bool on) {
  if (c.enabled_ == on) return;
  c.enabled_ = on;
  // On an inactive object, or before Awake, only the flag changes; it is read when the object is
  // activated.
  if (!c.object_->activeInHierarchy_ || !c.awoken_) return;
  if (on)
    componentBecomesLive(c);
  else if (c.live_)
    componentStopsLive(c, true);
}

// A component that has started goes straight back into its hook lists; a new one queues for Start
// first. startQueued_ keeps one that is switched off and on before its Start from being queued
// twice.
void World::componentBecomesLive(Component& c) {
  if (c.live_) return;
  c.live_ = true;
  if (c.started_) {
    const unsigned hooks = c.type_->hooks;
    if (hooks & kHookFixedUpdate) addToList(kFixed, c);
    if (hooks & kHookUpdate) addToList(kUpdate, c);
    if (hooks & kHookLateUpdate) addToList(kLate, c);
  } else if (!c.startQueued_) {
    c.startQueued_ = true;
    pendingStart_.push_back(&c);
  }
  // Called last, so a component that disables itself here is taken out of the lists or the queue's
  // reach properly.
  c.OnEnable();
}

void World::componentStopsLive(Component& c, bool callHook) {
  if (!c.live_) return;
  // Cleared first, so a nested call made from OnDisable returns at once. started_ is kept, so
  // Start does not run again later.
  c.live_ = false;
  for (int l = 0; l < 3; ++l)
    if (c.listPos_[l] >= 0) removeFromList(l, c);
  scheduler_->stopAll(c);
  if (callHook) c.OnDisable();
}

void World::runPendingStarts() {
  while (!pendingStart_.empty()) {
    // The queue is moved out because Start may add to it. Newcomers are handled by the next turn
    // of the outer loop, within the same call.
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& ref : batch) {
      Component* c = ref.get();
      if (!c) continue;
      // Cleared even if Start is skipped below, so a component that is off now can queue again
      // when it goes live.
      c->startQueued_ = false;
      if (!c->live_ || c->started_) continue;
      c->started_ = true;
      c->Start();
      if (!resolveComponent(c->id_) || !c->live_) continue;
      const unsigned hooks = c->type_->hooks;
      if (hooks & kHookFixedUpdate) addToList(kFixed, *c);
      if (hooks & kHookUpdate) addToList(kUpdate, *c);
      if (hooks & kHookLateUpdate) addToList(kLate, *c);
    }
  }
}

// ---- hook lists ---------------------------------------------------------------
void World::addToList(int list, Component& c) {
  // The position is stored with the component, so removal needs no search.
  auto& items = lists_[list].items;
  c.listPos_[list] = static_cast<int>(items.size());
  items.push_back(&c);
}

void World::removeFromList(int list, Component& c) {
  // Leaves a gap instead of erasing: a pass that is under way keeps its indices and skips the
  // null.
  lists_[list].items[static_cast<std::size_t>(c.listPos_[list])] = nullptr;
  c.listPos_[list] = -1;
  lists_[list].dirty = true;
}

// Closes the gaps and keeps the order: [A, null, B] becomes [A, B], and B's stored position
// changes from 2 to 1.
void World::compact(int list) {
  HookList& h = lists_[list];
  if (!h.dirty) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < h.items.size(); ++r) {
    Component* c = h.items[r];
    if (!c) continue;
    c->listPos_[list] = static_cast<int>(w);
    h.items[w++] = c;
  }
  h.items.resize(w);
  h.dirty = false;
}

template <class Fn>
void World::runList(int list, Fn fn) {
  // Components that go live during the pass wait for the next one; those that
  // leave are skipped at once.
  const std::size_t n = lists_[list].items.size();
  // The list is indexed afresh on each turn, since a hook may append to it and move its storage.
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = lists_[list].items[i];
    if (c) fn(*c);
  }
  compact(list);
}

// Counts list entries, so a component with both Update and LateUpdate counts twice. Gaps are left
// out.
std::size_t World::hookedComponents() const {
  std::size_t n = 0;
  for (const HookList& h : lists_)
    n += h.items.size() - static_cast<std::size_t>(std::count(h.items.begin(), h.items.end(), nullptr));
  return n;
}

// ---- the frame ----------------------------------------------------------------
void World::frame(double realDelta) {
  beginFrame(realDelta);
  runPhysicsSteps();   // 1. physics steps: FixedUpdate, physics world, triggers, step routines
  runUpdate();         // 2. Update, frame routines, tweens
  runLateUpdate();     // 3. LateUpdate
  if (draw_) draw_();  // 4. drawing (windowed only)
  runEndOfFrame();     // 5. end-of-frame routines,
  processDestroys();   //    deferred destroys,
  flushPrefs();        //    and the store's write-behind
}

void World::beginFrame(double realDelta) {
  if (realDelta < 0) realDelta = 0;
  time_.unscaledDeltaTime = static_cast<float>(realDelta);
  // The limit applies before the time scale: a frame of 0.5 s with a maximum of 0.1 and a scale of
  // 2 advances the world by 0.2 s, while unscaled time advances by 0.5.
  time_.deltaTime = std::min(static_cast<float>(realDelta), time_.maximumDeltaTime) * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += realDelta;
  ++time_.frameCount;
  // Runs before physics, so waiting components get Start before their first FixedUpdate.
  runPendingStarts();
}

void World::runPhysicsSteps() {
  lastPhysicsSeconds_ = 0.0;
  if (time_.timeScale <= 0.f) return;
  // The remainder carries over: with a step of 0.02, a frame of 0.05 s runs two steps and leaves
  // 0.01 for the next frame.
  physicsAccumulator_ += time_.deltaTime;
  // The tolerance keeps frame times like 1/50 s from losing a step to rounding.
  const double step = time_.fixedDeltaTime;
  if (physicsAccumulator_ < step - 1e-7) return;
  const auto started = std::chrono::steady_clock::now();
  while (physicsAccumulator_ >= step - 1e-7) {
    physicsAccumulator_ -= step;
    runPhysicsStep();
  }
  // The tolerance can let the last step take slightly more than was there, so the small negative
  // rest is dropped.
  if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
  lastPhysicsSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void World::runPhysicsStep() {
  // Switches the time functions to fixed time for hooks, services and step routines alike.
  time_.inFixedStep = true;
  time_.fixedTime += time_.fixedDeltaTime;
  runList(kFixed, [](Component& c) { c.FixedUpdate(); });
  // By index: a trigger report or hook may create a service (its first use),
  // which grows the list while it is walked.
  for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->physicsStep(time_.fixedDeltaTime);
  scheduler_->resumePhysicsStep();
  time_.inFixedStep = false;
}

void World::runUpdate() {
  // Catches components that went live during the physics steps, so they get Start before this
  // frame's Update.
  runPendingStarts();
  runList(kUpdate, [](Component& c) { c.Update(); });
  scheduler_->resumeFrame();
  // Tweens come last, so their values replace what Update wrote to the same property.
  tweens_->advance(time_.deltaTime, time_.unscaledDeltaTime);
}

void World::runLateUpdate() {
  runList(kLate, [](Component& c) { c.LateUpdate(); });
  // Services run after every LateUpdate, so interface layout works with the positions those hooks
  // left behind.
  for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->afterLateUpdate();
}

void World::runEndOfFrame() { scheduler_->resumeEndOfFrame(); }

void World::processDestroys() {
  // Delays that have run out join the ordinary queue and are carried out in this same call. They
  // count scaled time, so they stand still while the time scale is 0.
  if (!delayedDestroys_.empty()) {
    for (auto& d : delayedDestroys_)
      if (d.at <= time_.time + kTimeEpsilon) {
        destroyQueue_.push_back(d.target);
        // An emptied target marks the entry as moved, for the erase below.
        d.target = nullptr;
      }
    std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.target.id(); });
  }
  // OnDestroy may queue further destroys, so this repeats until both queues are empty. Components
  // go before objects in each round.
  while (!destroyComponentQueue_.empty() || !destroyQueue_.empty()) {
    auto comps = std::move(destroyComponentQueue_);
    destroyComponentQueue_.clear();
    for (auto& r : comps)
      if (Component* c = r.get()) destroyComponentNow(*c);
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    // The queue holds handles, so an object queued twice, or already gone along with its parent,
    // reads null and is skipped.
    for (auto& r : objs)
      if (GameObject* o = r.get()) destroyObjectNow(*o);
  }
}

void World::flushPrefs() {
  if (prefs_->dirty()) prefs_->flushInBackground();
}

// ---- destruction --------------------------------------------------------------
void World::destroy(GameObject* o, float delay) {
  if (!o) return;
  if (delay > 0.f)
    delayedDestroys_.push_back({o, time_.time + delay});
  else
    destroyQueue_.push_back(o);
}

// Only queues the component; it goes on working until the end of the frame.
void World::destroy(Component* c) {
  if (c) destroyComponentQueue_.push_back(c);
}

// Bypasses the queue, so the object and its subtree are gone on return and the caller's pointers
// to them are dead.
void World::destroyImmediate(GameObject* o) {
  if (o) destroyObjectNow(*o);
}

void World::destroyImmediate(Component* c) {
  if (c) destroyComponentNow(*c);
}

void World::destroyObjectNow(GameObject& o) {
  // Stops hooks of a subtree being destroyed from destroying any part of it a second time.
  if (o.destroyPending_) return;
  // Disable the whole subtree first (OnDisable), then OnDestroy top-down.
  if (o.activeInHierarchy_) {
    // The own flag is forced off just for the walk and then restored, so OnDestroy sees the value
    // the object had.
    const bool saved = o.activeSelf_;
    o.activeSelf_ = false;
    propagateActive(o, false);
    o.activeSelf_ = saved;
  }
  std::function<void(GameObject&)> mark = [&](GameObject& g) {
    g.destroyPending_ = true;
    for (GameObject* ch : g.children_) mark(*ch);
  };
  // The whole subtree is marked before the first OnDestroy, which keeps hooks from reactivating it
  // or freeing single components during the walk.
  mark(o);
  std::function<void(GameObject&)> notify = [&](GameObject& g) {
    for (std::size_t i = 0; i < g.components_.size(); ++i) {
      Component& c = *g.components_[i];
      // OnDestroy pairs with Awake: a component that was never awoken gets neither.
      if (c.awoken_) c.OnDestroy();
      scheduler_->forget(c);
    }
    tweens_->targetDestroyed(g.id_);
    for (std::size_t i = 0; i < g.children_.size(); ++i) notify(*g.children_[i]);
  };
  notify(o);
  for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->objectDeactivated(o);
  // Detach, then free the subtree bottom-up.
  auto& siblings = o.parent_ ? o.parent_->children_ : roots_;
  // Unlinked before anything is freed, so the parent's list never holds a dead pointer.
  std::erase(siblings, &o);
  o.parent_ = nullptr;
  std::function<void(GameObject&)> release = [&](GameObject& g) {
    auto kids = std::move(g.children_);
    for (GameObject* ch : kids) release(*ch);
    for (auto& c : g.components_) {
      CompSlot& s = components_[c->id_.index];
      s.ptr = nullptr;
      // Component handles go dead here, before the clear below runs the destructors.
      if (++s.gen == 0) s.gen = 1;
      freeComponents_.push_back(c->id_.index);
    }
    g.components_.clear();
    // One change per object is enough, however many takers it had.
    if (g.triggerTakers_ > 0) ++triggerTakerChanges_;
    g.triggerTakers_ = 0;
    freeObject(&g);
  };
  release(o);
}

void World::destroyComponentNow(Component& c) {
  GameObject& o = *c.object_;
  // When the owner is already being destroyed, the component is freed together with it.
  if (o.destroyPending_) return;
  if (c.live_) componentStopsLive(c, true);
  if (c.awoken_) c.OnDestroy();
  scheduler_->forget(c);
  CompSlot& s = components_[c.id_.index];
  s.ptr = nullptr;
  if (++s.gen == 0) s.gen = 1;
  freeComponents_.push_back(c.id_.index);
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
  // Erasing the owning pointer deletes the component, so its type is read for the trigger count
  // first.
  if (it != o.components_.end()) {
    if ((*it)->type().hooks & kHookTrigger) {
      --o.triggerTakers_;
      ++triggerTakerChanges_;
    }
    o.components_.erase(it);
  }
}

// ---- hierarchy ----------------------------------------------------------------
void World::reparent(GameObject& o, GameObject* newParent, bool keepWorldPose) {
  if (newParent == o.parent_) return;
  // Starts at the new parent itself, so parenting an object to itself is refused as well.
  for (GameObject* p = newParent; p; p = p->parent_)
    if (p == &o) {
      log::error("Cannot parent '{}' under its own descendant '{}'", o.path(), newParent->path());
      return;
    }
  // The world pose depends on the chain of parents, so it has to be read before the link changes.
  const glm::vec3 pos = o.transform_.position();
  const glm::quat rot = o.transform_.rotation();
  const glm::vec3 scale = o.transform_.lossyScale();
  auto& oldSiblings = o.parent_ ? o.parent_->children_ : roots_;
  std::erase(oldSiblings, &o);
  o.parent_ = newParent;
  (newParent ? newParent->children_ : roots_).push_back(&o);
  if (keepWorldPose) {
    o.transform_.setPosition(pos);
    o.transform_.setRotation(rot);
    const glm::vec3 ps = newParent ? newParent->transform_.lossyScale() : glm::vec3(1.f);
    // A world scale of 6 under a parent scaled by 2 becomes a local 3. On an axis where the
    // parent's scale is 0, the world value is used as it is.
    o.transform_.localScale = glm::vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                                        ps.z != 0 ? scale.z / ps.z : scale.z);
  }
  // Moving under an inactive parent switches the object off, and moving out may switch it on, with
  // the usual hooks.
  if (!o.loading_) propagateActive(o, newParent ? newParent->activeInHierarchy_ : true);
}

// The index counts positions after the object is taken out: moving A to 1 in [A, B, C] gives [B,
// A, C]. Anything past the end means last.
void World::setSiblingIndex(GameObject& o, std::size_t index) {
  auto& sib = o.parent_ ? o.parent_->children_ : roots_;
  std::erase(sib, &o);
  index = std::min(index, sib.size());
  sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(index), &o);
}

// ---- finding ------------------------------------------------------------------
namespace {
// Searches depth first, so a match deep under an early object wins over a later sibling. With
// activeOnly, an inactive object hides everything below it.
GameObject* findByName(const std::vector<GameObject*>& list, std::string_view name, bool activeOnly) {
  for (GameObject* o : list) {
    if (o->name == name && (!activeOnly || o->activeInHierarchy())) return o;
    if (activeOnly && !o->activeInHierarchy()) continue;
    if (GameObject* f = findByName(o->children(), name, activeOnly)) return f;
  }
  return nullptr;
}
void collectTag(const std::vector<GameObject*>& list, std::string_view tag, std::vector<GameObject*>& out) {
  for (GameObject* o : list) {
    if (!o->activeInHierarchy()) continue;
    if (o->tag == tag) out.push_back(o);
    collectTag(o->children(), tag, out);
  }
}
}  // namespace

GameObject* World::find(std::string_view nameOrPath) const {
  if (!nameOrPath.empty() && nameOrPath.front() == '/') {
    nameOrPath.remove_prefix(1);
    auto slash = nameOrPath.find('/');
    // Without a second slash the length is npos, so this takes the whole rest.
    std::string_view first = nameOrPath.substr(0, slash);
    for (GameObject* r : roots_) {
      if (r->name != first) continue;
      // "/Menu/Panel/Button" picks the root "Menu" and asks it for "Panel/Button". Roots may share
      // a name, so each is tried until one gives an active object.
      GameObject* o = slash == std::string_view::npos ? r : r->findChild(nameOrPath.substr(slash + 1));
      if (o && o->activeInHierarchy()) return o;
    }
    return nullptr;
  }
  return findByName(roots_, nameOrPath, true);
}

// Takes plain names only: a leading slash is compared as part of the name.
GameObject* World::findIncludingInactive(std::string_view name) const { return findByName(roots_, name, false); }

std::vector<GameObject*> World::findObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  collectTag(roots_, tag, out);
  return out;
}

// ---- triggers -----------------------------------------------------------------
void World::deliverTrigger(Component& c, int kind, const TriggerInfo& info) {
  // An earlier report may have switched the component off, and then it gets none of the three
  // calls, exit included.
  if (!c.live_) return;
  switch (kind) {
    case 0: c.OnTriggerEnter(info); break;
    case 1: c.OnTriggerStay(info); break;
    default: c.OnTriggerExit(info); break;
  }
}

// ---- application --------------------------------------------------------------
namespace {
template <class Fn>
void forEachLive(const std::vector<GameObject*>& list, Fn fn) {
  // Goes by index because a hook may add objects or components, and tests each component right
  // before its call, so one just disabled is skipped.
  for (std::size_t i = 0; i < list.size(); ++i) {
    GameObject* o = list[i];
    if (!o->activeInHierarchy()) continue;
    for (std::size_t k = 0; k < o->components().size(); ++k) {
      Component& c = *o->components()[k];
      if (c.isActiveAndEnabled() && (c.type().hooks & kHookApplication)) fn(c);
    }
    forEachLive(o->children(), fn);
  }
}
}  // namespace

void World::notifyPause(bool paused) {
  forEachLive(roots_, [&](Component& c) { c.OnApplicationPause(paused); });
  // Written after the hooks, so that what they stored on pausing is included.
  if (paused) prefs_->flush();
}

void World::notifyFocus(bool focused) {
  forEachLive(roots_, [&](Component& c) { c.OnApplicationFocus(focused); });
}

void World::notifyQuit() {
  forEachLive(roots_, [&](Component& c) { c.OnApplicationQuit(); });
  // Comes last for the same reason as in notifyPause().
  prefs_->flush();
}

// ---- scenes -------------------------------------------------------------------
bool World::loadSceneJson(std::string_view json, std::string_view fileName) {
  // The last argument is all that separates this from addSceneJson(), which passes false.
  return loadObjects(json, fileName, true);
}

bool World::addSceneJson(std::string_view json, std::string_view fileName) {
  return loadObjects(json, fileName, false);
}

}  // namespace eng
