/*
 * Fits a child rectangle to the screen's safe area and keeps it fitted. Awake finds the rectangle
 * and makes the first fit through Update. Later updates compare the screen with the last seen
 * values, refit through ApplySafeArea on a difference and then tell the listeners.
 */
#include "visuals/canvas_helper.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace game {

std::vector<CanvasHelper*> CanvasHelper::helpers(eng::World& w) { return w.findObjectsOfType<CanvasHelper>(); }

void CanvasHelper::Awake() {
  canvas = gameObject().getComponent<eng::Canvas>();
  rectTransform = gameObject().getComponent<eng::RectTransform>();
  if (!safeAreaTransform) {
    // The loop does not stop at a match, so of several children with this name the last one is
    // taken.
    for (eng::GameObject* c : gameObject().children())
      if (c->name == "SafeArea") safeAreaTransform = c->getComponent<eng::RectTransform>();
  }
  if (!safeAreaTransform)
    eng::log::warn("CanvasHelper on {}: no safe-area rectangle (a child \"SafeArea\" with a RectTransform)",
                   gameObject().path());
  // The first pass records the screen and fits the rectangle without raising the event.
  Update();
}

void CanvasHelper::Update() {
  eng::World& w = gameObject().world();
  const glm::vec2 resolution = eng::ui::screenSize(w);
  const Orientation orientation = resolution.x > resolution.y ? Orientation::Landscape : Orientation::Portrait;
  const eng::Rect safe = eng::ui::safeArea(w);
  if (!screenChangeVarsInitialized) {
    lastOrientation = orientation;
    lastResolution = resolution;
    lastSafeArea = safe;
    screenChangeVarsInitialized = true;
    ApplySafeArea();
    return;
  }
  bool changed = false;
  if (orientation != lastOrientation) {
    lastOrientation = orientation;
    OrientationChanged();
    changed = true;
  }
  if (resolution != lastResolution) {
    lastResolution = resolution;
    ResolutionChanged();
    changed = true;
  }
  if (!(safe == lastSafeArea)) {
    lastSafeArea = safe;
    SafeAreaChanged();
    changed = true;
  }
  // Turning the screen can change all three values and refit three times, yet listeners hear of it
  // once, after the last fit.
  if (changed) OnResolutionOrOrientationChanged.invoke();
}

void CanvasHelper::ApplySafeArea() {
  eng::RectTransform* rt = safeAreaTransform.get();
  if (!rt) return;
  eng::World& w = gameObject().world();
  const glm::vec2 screen = eng::ui::screenSize(w);
  const eng::Rect safe = eng::ui::safeArea(w);
  // On a 1000 by 2000 screen with a safe area from (0, 100) to (1000, 1900), the anchors become
  // (0, 0.05) and (1, 0.95).
  rt->anchorMin = safe.min / screen;
  rt->anchorMax = safe.max / screen;
  rt->anchoredPosition = glm::vec2(0.f);
  rt->sizeDelta = glm::vec2(0.f);
}

void CanvasHelper::OrientationChanged() { ApplySafeArea(); }
void CanvasHelper::ResolutionChanged() { ApplySafeArea(); }
void CanvasHelper::SafeAreaChanged() { ApplySafeArea(); }

ISLE_COMPONENT(CanvasHelper, eng::Component) {
  t.field("safeAreaTransform", &CanvasHelper::safeAreaTransform);
  t.op("ApplySafeArea", &CanvasHelper::ApplySafeArea);
}

}  // namespace game
