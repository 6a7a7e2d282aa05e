#pragma once
// The mission display: the banner at the top of the screen with the current
// objective's title, its celebration when an objective completes, the 3D
// arrow in the world that leads to the objective's target, a 2D pointer on
// the screen's edge while the target is off screen, and the overlay that
// highlights a button an objective asks the player to press.
//
// It lives on the mission system's object and registers as
// Missions::instanceUI when created. The banner runs on scaled time: while
// the quest board pauses the game the banner waits too.
#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/types.h"

namespace eng {
class Button;
class Image;
class RectTransform;
class Template;
class Text;
}  // namespace eng

namespace game {

class MissionSystem;
struct MissionObjective;

// The bob of the arrow: amplitude × sin(2π × t / period), 0 with a period
// of 0 or less.
struct BobCurve {
  float amplitude = 0.25f;
  float period = 1.f;
  float evaluate(float t) const;
};

class MissionSystemUI : public eng::Component {
 public:
  eng::Ref<eng::RectTransform> bgrMask;  // the banner's root
  eng::Ref<eng::Text> text;
  eng::Ref<eng::Text> textShadow;
  eng::ObjRef player;     // the scene object named "Player" when not authored
  eng::ObjRef camFollow;  // the camera's follow point; the player when not authored
  eng::ObjRef arrow;      // the 3D arrow; its first child is the arrow mesh
  const eng::Template* arrowIndicatorPrefab = nullptr;
  BobCurve arrowIndicatorCurve;
  eng::Ref<MissionSystem> missionSystem;
  float arrowLerp = 0.f;
  const eng::Template* achievementParticles = nullptr;
  eng::Ref<eng::Image> ornamentTop;
  eng::Ref<eng::Image> ornamentBottom;
  eng::Color textColor = eng::Color::white();
  eng::Color completedTextColor{0.55f, 1.f, 0.45f, 1.f};
  bool isOrnamentAnimating = false;
  float arrowLerpSpeed = 5.f;
  eng::ObjRef MissionCanvas;               // overlay for button objectives
  eng::ObjRef BgrPanel;                    // its dimming image; a highlighted button moves under it
  eng::Ref<eng::RectTransform> arrowRect;  // 2D arrow for buttons
  // The pointer on the screen's edge toward an off-screen target (its image
  // points up at rotation 0); hidden while the target is on screen.
  eng::Ref<eng::RectTransform> edgePointer;
  // Keeps the edge pointer this many canvas units inside the screen border.
  float edgeMargin = 90.f;
  // Where the banner settles (its anchored Y) after showing the first title.
  float bannerRestY = -250.f;

  void setTitle(const std::string& title, bool animate);
  void ShowPanel(const std::string& title, float delay, float duration);
  void OpenPanel(const std::string& title, float delay, float duration);
  void ClosePanel(float delay, float duration);
  void HideMissionUI();
  void ShowAchievementEffect();
  void SetArrow2d(eng::RectTransform* rect);
  // The button highlight of a button objective: the overlay shows, the
  // button moves above its dimming image with a one-shot handler that
  // completes the objective, and the 2D arrow points at it. Does nothing
  // when the button is already highlighted.
  void highlightButton(MissionObjective& objective, eng::Button& button);
  // Whether a button sits highlighted under BgrPanel.
  bool isHighlighted(const eng::Button& button) const;
  // Shows or hides the 3D arrow (hidden until the player can move).
  void showArrow(bool on);

  // The banner's title as shown (the label's text).
  const std::string& shownTitle() const;
  // Whether the edge pointer shows, and where the 3D arrow heads this frame.
  bool edgePointerShown() const;
  glm::vec3 arrowGoal() const { return goal_; }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void placeArrow(float dt);
  void placeEdgePointer();
  glm::vec3 goal_{0.f};
};

}  // namespace game
