#pragma once
// Short-lived feedback texts over the world and over the interface.
//
// FloatingTextSpawner is the scene-wide creator (instance(): the first one
// created; later ones neither replace it nor look up the player). The texts
// it creates are fire-and-forget: the spawner keeps no reference to them.
// Texts started close together in place and time stack upwards. FloatingText
// and FloatingTextUI only animate; a template removes its copy
// after the fade by setting removeWhenFaded (or by a component of its own).
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class Image;
class Template;
class Text;
}  // namespace eng

namespace game {

class FloatingTextSpawner : public eng::Component {
 public:
  const eng::Template* floatingTextWithSpritePrefab = nullptr;    // carries a FloatingText
  const eng::Template* floatingTextWithSpriteUIPrefab = nullptr;  // carries a FloatingTextUI
  const eng::Template* floatingTextPrefab = nullptr;              // carries a FloatingText, no sprite
  std::vector<std::string> spriteArr;                             // icons by type number
  std::vector<eng::ObjRef> buildingArr;                           // anchors by the same number
  float offset_x = 0.f, offset_y = 1.f, offset_z = 1.f;
  eng::ObjRef player;  // the object named "Player", looked up when created (and again while missing)
  float justTextColor_r = 1.f, justTextColor_g = 1.f, justTextColor_b = 1.f, justTextColor_a = 1.f;
  eng::ObjRef questCanvas;  // the open quest board, looked up on each interface spawn

  static FloatingTextSpawner* instance();

  void Awake() override;
  void OnDestroy() override;

  // Over the player: sprite and text for duration seconds.
  void SpawnFloatingText(const std::string& sprite, const std::string& text, float duration);
  // Over buildingArr[type] with spriteArr[type] and "+1".
  void SpawnFloatingText(int type);
  // Over the player: spriteArr[type] and no text.
  void SpawnFloatingIconOnPlayer(int type);
  // Over the player: text only, in the text-only colour.
  void SpawnJustFloatingText(const std::string& text);
  // Inside the open quest board ("QuestsCanvas(Clone)") at an anchored position.
  void SpawnFloatingTextUI(const std::string& sprite, const std::string& text, float pos_x, float pos_y,
                           float duration);

 private:
  glm::vec3 playerPoint();
  // A text starting where others of the same place have not yet risen a
  // line clear (a burst of pickups) starts above them instead of over them.
  glm::vec3 stacked(glm::vec3 at);
  struct Recent {
    eng::ObjRef text;
    glm::vec3 anchor{0.f};
    double time = 0.0;
  };
  std::vector<Recent> recent_;
  eng::GameObject* spawnWorld(const eng::Template* tmpl, const char* field, const glm::vec3& at,
                              const std::string* sprite, const std::string& text, const float* duration);
};

// A world text rising from where it was created. With a sprite it rises 1.5
// units and drifts sideways over duration, fading in its last 0.5 s; without
// one it rises 3 units over 3 s and fades from 2.5 s, whatever duration says.
// Runs on scaled time.
class FloatingText : public eng::Component {
 public:
  eng::Ref<eng::Image> sprRenderer;  // may be absent
  eng::Ref<eng::Text> text;
  float duration = 1.f;
  bool removeWhenFaded = false;  // destroy the object once the text has faded out

  void Start() override;
};

// An interface text rising 200 units over duration and fading in its last
// 0.5 s, on unscaled time (it plays while the quest board stops the game's
// time). Without an image it stays still.
class FloatingTextUI : public eng::Component {
 public:
  eng::Ref<eng::Image> image;  // may be absent
  eng::Ref<eng::Text> text;
  float duration = 1.f;
  bool removeWhenFaded = false;  // destroy the object once the text has faded out

  void Start() override;
};

}  // namespace game
