/*
 * Runs the on-screen guide that shows one objective line at a time, the short toasts, and the
 * notice about failing saves. The guide keeps its line index in the preferences: Start restores
 * it, and SetNewObjective advances and stores it, then closes the ornaments and opens them again
 * on the new line through delayed tweens. Callbacks that touch an object hold an eng::Ref and look
 * it up again, since it may be gone when they run. A stored flag lets the first completed stone
 * transfer advance the guide once. SaveProblemNotice polls the preferences and speaks through
 * MessageCanvas.
 */
#include "progress/objective_system.h"

#include <algorithm>

#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/inventory_records.h"
#include "inventory/inventory_system.h"

namespace game {
namespace {

// The first guide created in the running world.
using GuideSlot = eng::WorldInstance<ObjectiveSystem>;

// Passes null through, so one test covers both an unset reference and an object without a
// RectTransform.
eng::RectTransform* rectOf(eng::Component* c) {
  return c ? c->gameObject().getComponent<eng::RectTransform>() : nullptr;
}

// Id of the tweens that ShowPanel starts; those of OpenPanel, ClosePanel and HidePanel carry no
// id.
constexpr const char* kGuideTween = "ObjectiveGuide";

}  // namespace

// ---- the guide ------------------------------------------------------------------

ObjectiveSystem* ObjectiveSystem::instance() { return GuideSlot::get(); }

// A key that was never written reads as 0, so a new player counts as not having collected the
// stone.
bool ObjectiveSystem::firstStoneCollected() { return eng::prefs().getInt(kFirstStoneKey, 0) == 1; }
void ObjectiveSystem::setFirstStoneCollected(bool collected) { eng::prefs().setInt(kFirstStoneKey, collected ? 1 : 0); }

void ObjectiveSystem::Awake() { GuideSlot::claim(*this); }

void ObjectiveSystem::OnDestroy() { GuideSlot::release(*this); }

const std::string& ObjectiveSystem::currentLine() const {
  // Static, because the method returns a reference that must outlive the call when the index is
  // out of range.
  static const std::string none;
  if (currentObjectiveIndex < 0 || currentObjectiveIndex >= static_cast<int>(objectives.size())) return none;
  return objectives[static_cast<std::size_t>(currentObjectiveIndex)];
}

// The text and its shadow must show the same line, so both are written here; either may be unset.
void ObjectiveSystem::putLine() {
  if (eng::Text* t = text.get()) t->setText(currentLine());
  if (eng::Text* t = textShadow.get()) t->setText(currentLine());
}

void ObjectiveSystem::Start() {
  // A player assigned in the data wins; the search by name is only the fallback.
  if (!player) player = gameObject().world().find("Player");
  // The listener holds a Ref instead of this, as the inventory may still raise transfers after the
  // guide is destroyed.
  if (InventorySystem* inv = firstStoneInventory.get())
    inv->onTransfer.addListener([self = eng::Ref<ObjectiveSystem>(this)](const InventoryEventResult& r) {
      if (ObjectiveSystem* g = self.get()) g->onFirstStoneCollected(r);
    });
  // Must return before the code below: with no lines, last would be -1 and std::clamp with bounds
  // 0 and -1 is undefined.
  if (objectives.empty()) {
    eng::log::error("ObjectiveSystem '{}': no lines to show; the guide is switched off", gameObject().path());
    gameObject().setActive(false);
    return;
  }
  const int last = static_cast<int>(objectives.size()) - 1;
  eng::Prefs& p = eng::prefs();
  if (p.hasKey(kIndexKey)) {
    int stored = p.getInt(kIndexKey, 0);
    if (stored < 0 || stored > last) {
      eng::log::error("ObjectiveSystem '{}': the stored line {} under \"{}\" is outside its {} lines; line {} is shown",
                      gameObject().path(), stored, kIndexKey, objectives.size(), std::clamp(stored, 0, last));
      stored = std::clamp(stored, 0, last);
    }
    currentObjectiveIndex = stored;
    ShowPanel(0.5f, 0.3f);
  } else {
    // With nothing stored, the index set on the component is the starting line. It is not written
    // to the preferences here, so it applies again until the first advance.
    currentObjectiveIndex = std::clamp(currentObjectiveIndex, 0, last);
    putLine();
    ShowPanel(0.f, 0.3f);
  }
}

void ObjectiveSystem::Update() {
  if (debugStepKey && eng::Input::get().keyPressedThisFrame(eng::Key::Up)) SetNewObjective();
}

// Seen from the call, with shadow and ornaments present: the shadow pulses until 0.2 s, shrinks
// from 1.0 to 1.3, the ornaments close until 1.6, open from 1.8 to 2.1, and only then does the new
// line replace the old one.
void ObjectiveSystem::SetNewObjective() {
  // The cast comes before the subtraction, so an empty list gives -1 and ends here too, instead of
  // wrapping as an unsigned size would. On the last line the index stays as it is and the guide
  // goes inactive.
  if (currentObjectiveIndex >= static_cast<int>(objectives.size()) - 1) {
    gameObject().setActive(false);
    return;
  }
  ++currentObjectiveIndex;
  // Stored at once, not at the end of the animation, so an Objective starting meanwhile already
  // compares itself with the new index.
  eng::prefs().setInt(kIndexKey, currentObjectiveIndex);
  if (eng::Text* t = text.get()) t->setColor(completedTextColor);
  if (eng::Text* shadow = textShadow.get()) {
    eng::Ref<eng::Text> s(shadow);
    // Grows and shrinks back within 0.2 s, well before ClosePanel tweens the same scale at 1.0 s.
    gameObject().world().tweens().scale(shadow->transform(), 1.3f, 0.1f).ease(eng::Ease::Linear).onComplete([s] {
      if (eng::Text* sh = s.get())
        sh->gameObject().world().tweens().scale(sh->transform(), 1.f, 0.1f).ease(eng::Ease::Linear);
    });
  }
  // The two delays depend on each other: closing takes two steps of 0.3 s after its delay, ending
  // at 1.6 s, so opening must not begin earlier or both would move the ornaments at once.
  ClosePanel(1.f, 0.3f);
  OpenPanel(1.8f, 0.3f);
  ShowAchievementEffect();
}

void ObjectiveSystem::onFirstStoneCollected(const InventoryEventResult& result) {
  // Transfers that did not complete leave the flag alone, so a later one can still count.
  if (!result.completed || firstStoneCollected()) return;
  setFirstStoneCollected(true);
  SetNewObjective();
}

void ObjectiveSystem::ShowAchievementEffect() {
  eng::Haptics::get().pulse(eng::HapticPulse::Success);
  // The haptic pulse is given in any case; only the particles need a live player and a template.
  eng::GameObject* p = player.get();
  if (!p || !achievementParticles) return;
  eng::GameObject* fx = gameObject().world().instantiate(*achievementParticles, p);
  fx->transform().setPosition(p->transform().position());
}

// First appearance of the guide. With a delay of 0.5 and a duration of 0.3, the ornaments fade and
// slide from 0.5 to 0.8 s, the shadow grows until 1.1, and after a pause of 1.5 s the whole guide
// slides to -250 between 2.6 and 4.1 s.
void ObjectiveSystem::ShowPanel(float delay, float duration) {
  auto& tw = gameObject().world().tweens();
  eng::Ref<ObjectiveSystem> self(this);
  if (eng::Image* i = ornamentTop.get()) eng::ui::fade(tw, *i, 1.f, duration).delay(delay).id(kGuideTween);
  if (eng::Image* i = ornamentBottom.get()) eng::ui::fade(tw, *i, 1.f, duration).delay(delay).id(kGuideTween);
  if (eng::RectTransform* b = rectOf(ornamentBottom.get()))
    eng::ui::anchorPosY(tw, *b, -100.f, duration).delay(delay).ease(eng::Ease::OutSine).id(kGuideTween);
  auto reveal = [self, duration] {
    ObjectiveSystem* g = self.get();
    if (!g) return;
    if (eng::Text* t = g->text.get()) t->setColor(g->textColor);
    eng::Text* shadow = g->textShadow.get();
    // Without a shadow there is no scale tween to hang the next steps on, so the line is set
    // directly and the slide to -250 is left out.
    if (!shadow) {
      g->putLine();
      return;
    }
    g->gameObject()
        .world()
        .tweens()
        .scale(shadow->transform(), 1.f, duration)
        .ease(eng::Ease::OutSine)
        .id(kGuideTween)
        .onStart([self] {
          if (ObjectiveSystem* g = self.get()) g->putLine();
        })
        .onComplete([self, duration] {
          ObjectiveSystem* g = self.get();
          if (!g) return;
          if (auto* r = g->gameObject().getComponent<eng::RectTransform>())
            eng::ui::anchorPosY(g->gameObject().world().tweens(), *r, -250.f, 5.f * duration)
                .delay(5.f * duration)
                .ease(eng::Ease::InOutSine)
                .id(kGuideTween);
        });
  };
  // The top ornament's slide also serves as the clock: its end starts reveal.
  if (eng::RectTransform* t = rectOf(ornamentTop.get()))
    eng::ui::anchorPosY(tw, *t, 100.f, duration)
        .delay(delay)
        .ease(eng::Ease::OutSine)
        .id(kGuideTween)
        .onComplete(reveal);
  else
    reveal();
}

// Reopens a guide that ShowPanel has already brought in, so it neither fades the ornaments nor
// slides the whole guide.
void ObjectiveSystem::OpenPanel(float delay, float duration) {
  auto& tw = gameObject().world().tweens();
  eng::Ref<ObjectiveSystem> self(this);
  if (eng::RectTransform* b = rectOf(ornamentBottom.get()))
    eng::ui::anchorPosY(tw, *b, -100.f, duration).delay(delay).ease(eng::Ease::OutSine);
  auto reveal = [self, duration] {
    ObjectiveSystem* g = self.get();
    if (!g) return;
    if (eng::Text* t = g->text.get()) t->setColor(g->textColor);
    // The line is read when reveal runs, not when it was scheduled, so after two quick advances
    // the newest line is shown.
    g->putLine();
    if (eng::Text* shadow = g->textShadow.get())
      g->gameObject().world().tweens().scale(shadow->transform(), 1.f, duration).ease(eng::Ease::OutSine);
  };
  // Without a top ornament, a tween that changes nothing runs for the length of the delay and
  // stands in as the timer for reveal.
  if (eng::RectTransform* t = rectOf(ornamentTop.get()))
    eng::ui::anchorPosY(tw, *t, 100.f, duration).delay(delay).ease(eng::Ease::OutSine).onComplete(reveal);
  else
    tw.to(
          *this, [] { return 0.f; }, [](float) {}, 1.f, delay)
        .onComplete(reveal);
}

// Works in the reverse order of opening: the shadow shrinks to nothing first, and its end sends
// the ornaments to 30 and -30. Without a shadow the ornaments move at once.
void ObjectiveSystem::ClosePanel(float delay, float duration) {
  auto& tw = gameObject().world().tweens();
  eng::Ref<ObjectiveSystem> self(this);
  auto closeOrnaments = [self, duration] {
    ObjectiveSystem* g = self.get();
    if (!g) return;
    auto& tw = g->gameObject().world().tweens();
    if (eng::RectTransform* t = rectOf(g->ornamentTop.get()))
      eng::ui::anchorPosY(tw, *t, 30.f, duration).ease(eng::Ease::OutSine);
    if (eng::RectTransform* b = rectOf(g->ornamentBottom.get()))
      eng::ui::anchorPosY(tw, *b, -30.f, duration).ease(eng::Ease::OutSine);
  };
  if (eng::Text* shadow = textShadow.get())
    tw.scale(shadow->transform(), 0.f, duration).delay(delay).ease(eng::Ease::OutSine).onComplete(closeOrnaments);
  else
    closeOrnaments();
}

// Moves the ornaments to the same closed positions as ClosePanel but also fades them out.
// OpenPanel does not fade them back in; ShowPanel does.
void ObjectiveSystem::HidePanel() {
  auto& tw = gameObject().world().tweens();
  for (eng::Image* i : {ornamentTop.get(), ornamentBottom.get()}) {
    if (!i) continue;
    eng::ui::fade(tw, *i, 0.f, 0.3f).ease(eng::Ease::OutSine);
    if (auto* r = rectOf(i))
      eng::ui::anchorPosY(tw, *r, i == ornamentTop.get() ? 30.f : -30.f, 0.3f).ease(eng::Ease::OutSine);
  }
}

// ---- the step marker ----------------------------------------------------------------

void Objective::Start() {
  // Replaces whatever list of targets the data gave this component.
  cameraTargets = {workbench};
  // With 3 stored, markers 0 to 2 remove themselves and marker 3 stays, being the current step.
  if (objectiveIndex < eng::prefs().getInt(ObjectiveSystem::kIndexKey, 0)) gameObject().world().destroy(this);
}

// ---- the toast ----------------------------------------------------------------------

MessageCanvas* MessageCanvas::create() {
  const eng::Template* tmpl = eng::Resources::loadTemplate(kTemplatePath);
  if (!tmpl) {
    eng::log::error("MessageCanvas: no template '{}' in the resources; the message is not shown", kTemplatePath);
    return nullptr;
  }
  eng::World& w = eng::World::get();
  eng::GameObject* o = w.instantiate(*tmpl);
  o->name = "MessageCanvas";
  auto* toast = o->getComponent<MessageCanvas>();
  // The copy is useless without the component, so it is removed at once and the null toast is
  // returned below.
  if (!toast) {
    eng::log::error("MessageCanvas: template '{}' has no MessageCanvas component", kTemplatePath);
    w.destroyImmediate(o);
  }
  return toast;
}

// For a duration of 2 s the box slides in until 0.3 s, moves on from 2.05, and the toast fades
// from 2.3 to 2.8 s and is then destroyed. The returned pointer is therefore good only for that
// time, and null if create failed.
MessageCanvas* MessageCanvas::show(const std::string& message, float duration) {
  MessageCanvas* toast = create();
  if (!toast) return nullptr;
  if (eng::Text* t = toast->messageText.get()) t->setText(message);
  auto& tw = toast->gameObject().world().tweens();
  eng::RectTransform* box = toast->textContainer.get();
  if (box) {
    eng::Ref<eng::RectTransform> r(box);
    // Starts at an offset equal to the box's own height, so the distance follows the size of the
    // box.
    eng::ui::anchorPosY(tw, *box, -100.f, 0.3f).from(box->size().y).ease(eng::Ease::OutBack).onComplete([r, duration] {
      // The second slide leads the fade by 0.25 s; std::max keeps its delay from going negative
      // for shorter durations.
      if (eng::RectTransform* b = r.get())
        eng::ui::anchorPosY(b->gameObject().world().tweens(), *b, -150.f, 0.5f).delay(std::max(0.f, duration - 0.25f));
    });
  }
  eng::Ref<MessageCanvas> self(toast);
  auto done = [self] {
    if (MessageCanvas* m = self.get()) m->gameObject().world().destroy(&m->gameObject());
  };
  // Without a canvas group nothing can fade, so a timed destroy covers the same total of delay and
  // fade.
  if (eng::CanvasGroup* g = toast->canvasGroup.get())
    eng::ui::fade(tw, *g, 0.f, 0.5f).delay(0.3f + duration).onComplete(done);
  else
    toast->gameObject().world().destroy(&toast->gameObject(), 0.3f + duration + 0.5f);
  return toast;
}

// Null means either that another toast is still up or that show failed; the caller cannot tell
// which.
MessageCanvas* MessageCanvas::showIfClear(const std::string& message, float duration) {
  for (MessageCanvas* m : eng::World::get().findObjectsOfType<MessageCanvas>())
    if (!m->gameObject().destroyed()) return nullptr;
  return show(message, duration);
}

// ---- the notice that progress cannot be saved --------------------------------------

namespace {
// Whether this run told the player already, kept by the world so that a
// notice object made again (a scene loaded anew) does not tell again.
struct SaveNoticeState : eng::WorldService {
  explicit SaveNoticeState(eng::World&) {}
  // The flags are set in this order only: problemShown first, then recoveryShown, after which the
  // notice stays silent.
  bool problemShown = false;
  bool recoveryShown = false;
};
}  // namespace

void SaveProblemNotice::Update() {
  // Unscaled time keeps the checks running while the game's time is slowed or stopped.
  const double now = eng::Time::unscaledTime();
  if (now < nextCheck_) return;
  nextCheck_ = now + static_cast<double>(checkInterval);
  eng::World& w = gameObject().world();
  SaveNoticeState& state = w.service<SaveNoticeState>();
  // Once recovery has been told, a later failure is not announced again in this world.
  if (state.recoveryShown) return;
  const bool failing = !w.prefs().saveProblem().empty();
  if (failing && !state.problemShown) {
    // Set whether or not show manages to build a toast, so a missing template is not tried again
    // at each check.
    state.problemShown = true;
    eng::log::info("SaveProblemNotice: telling the player that progress cannot be saved ({})", w.prefs().saveProblem());
    MessageCanvas::show(problemMessage, duration);
  } else if (!failing && state.problemShown) {
    state.recoveryShown = true;
    MessageCanvas::show(savedMessage, duration);
  }
}

// ---- registration ---------------------------------------------------------------------

ISLE_COMPONENT(ObjectiveSystem, eng::Component) {
  using G = ObjectiveSystem;
  t.field("text", &G::text);
  t.field("textShadow", &G::textShadow);
  t.field("textColor", &G::textColor);
  t.field("completedTextColor", &G::completedTextColor);
  t.field("objectives", &G::objectives);
  t.field("currentObjectiveIndex", &G::currentObjectiveIndex);
  t.field("player", &G::player);
  t.field("achievementParticles", &G::achievementParticles);
  t.field("ornamentTop", &G::ornamentTop);
  t.field("ornamentBottom", &G::ornamentBottom);
  t.field("firstStoneInventory", &G::firstStoneInventory);
  t.field("debugStepKey", &G::debugStepKey);
  // The methods registered as ops take no arguments; the panel steps that need a delay and a
  // duration are left out.
  t.op("SetNewObjective", &G::SetNewObjective);
  t.op("HidePanel", &G::HidePanel);
  t.op("ShowAchievementEffect", &G::ShowAchievementEffect);
}

ISLE_COMPONENT(Objective, eng::Component) {
  using O = Objective;
  t.field("objectiveIndex", &O::objectiveIndex);
  t.field("cameraTargets", &O::cameraTargets);
  t.field("isCameraFocus", &O::isCameraFocus);
  t.field("workbench", &O::workbench);
}

ISLE_COMPONENT(MessageCanvas, eng::Component) {
  using M = MessageCanvas;
  t.field("textContainer", &M::textContainer);
  t.field("canvasGroup", &M::canvasGroup);
  t.field("messageText", &M::messageText);
}

ISLE_COMPONENT(SaveProblemNotice, eng::Component) {
  using N = SaveProblemNotice;
  t.field("checkInterval", &N::checkInterval);
  t.field("duration", &N::duration);
  t.field("problemMessage", &N::problemMessage);
  t.field("savedMessage", &N::savedMessage);
}

}  // namespace game
