#pragma once
// Keeps a screen-space canvas's controls clear of a notch, rounded corners
// and a home bar.
//
// CanvasHelper sits on the canvas and fits `safeAreaTransform` (a child
// rectangle; the child named "SafeArea" unless authored) to the screen's
// safe area (engine/ui/screen.h): its anchors become the safe area's share
// of the screen, with no offsets. It fits again whenever the orientation,
// the resolution or the safe area changes, checked every frame (the front
// end sets them as it draws), and then raises
// `OnResolutionOrOrientationChanged`. Whatever must stay in reach (buttons
// in the corners) sits under that child; full-screen backgrounds stay
// beside it and still cover the whole screen.
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "engine/ui.h"

namespace game {

class CanvasHelper : public eng::Component {
 public:
  enum class Orientation { Portrait, Landscape };

  // Every live helper of the world.
  static std::vector<CanvasHelper*> helpers(eng::World& w);

  eng::Event<> OnResolutionOrOrientationChanged;
  bool screenChangeVarsInitialized = false;
  Orientation lastOrientation = Orientation::Portrait;
  glm::vec2 lastResolution{0.f};
  eng::Rect lastSafeArea;
  eng::Ref<eng::Canvas> canvas;
  eng::Ref<eng::RectTransform> rectTransform;
  eng::Ref<eng::RectTransform> safeAreaTransform;

  void Awake() override;
  void Update() override;

  void ApplySafeArea();
  void OrientationChanged();
  void ResolutionChanged();
  void SafeAreaChanged();
};

}  // namespace game
