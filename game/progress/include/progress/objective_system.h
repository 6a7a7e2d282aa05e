#pragma once
// The objective guide: a small banner with one line of an authored list of
// hints, stepped to the next line when told to (with a little celebration);
// its place in the list survives restarts under "currentObjectiveIndex".
// Beside it: a marker that removes itself once the guide has passed its
// step, and the message toast any code can show.
//
//   game::MessageCanvas::show("The door is locked: find its key", 2.5f);
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/types.h"

namespace eng {
class Image;
class RectTransform;
class CanvasGroup;
class Template;
class Text;
}  // namespace eng

namespace game {

class InventorySystem;
struct InventoryEventResult;

class ObjectiveSystem : public eng::Component {
 public:
  static constexpr const char* kIndexKey = "currentObjectiveIndex";
  static constexpr const char* kFirstStoneKey = "firstStoneCollected";

  eng::Ref<eng::Text> text;
  eng::Ref<eng::Text> textShadow;
  eng::Color textColor = eng::Color::white();
  eng::Color completedTextColor{0.55f, 1.f, 0.45f, 1.f};
  std::vector<std::string> objectives;  // the guide's lines
  int currentObjectiveIndex = 0;        // the authored start
  eng::ObjRef player;
  const eng::Template* achievementParticles = nullptr;
  eng::Ref<eng::Image> ornamentTop;
  eng::Ref<eng::Image> ornamentBottom;
  // The inventory whose first completed report is the first stone (authored
  // calls cannot carry the report, so the guide listens itself).
  eng::Ref<InventorySystem> firstStoneInventory;
  // The up-arrow key steps the guide (a tool for authoring the lines). Off
  // in the game: the arrows also walk, and a walk must not skip hints.
  bool debugStepKey = false;

  // The first guide created in this run, or none.
  static ObjectiveSystem* instance();
  static bool firstStoneCollected();
  static void setFirstStoneCollected(bool collected);

  void SetNewObjective();
  void onFirstStoneCollected(const InventoryEventResult& result);
  void ShowPanel(float delay, float duration);
  void OpenPanel(float delay, float duration);
  void ClosePanel(float delay, float duration);
  void HidePanel();
  void ShowAchievementEffect();
  // The line shown (or about to be shown).
  const std::string& currentLine() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void putLine();
};

// A marker of one step of the guide: removes itself once the guide's stored
// line has passed its index (its object stays).
class Objective : public eng::Component {
 public:
  int objectiveIndex = 0;
  std::vector<eng::ObjRef> cameraTargets;
  bool isCameraFocus = false;
  eng::ObjRef workbench;

  void Start() override;
};

// Tells the player once per run of the game, with a toast, that progress
// cannot be saved right now (a full disk, a folder that cannot be written),
// and says when it can be saved again. The store keeps retrying by itself;
// this only reads its state every `checkInterval` seconds of real time.
class SaveProblemNotice : public eng::Component {
 public:
  float checkInterval = 2.f;
  float duration = 4.f;
  std::string problemMessage =
      "Progress cannot be saved yet (is the device full?). Keep playing: it is saved as soon as it can be.";
  std::string savedMessage = "Progress is being saved again.";

  void Update() override;

 private:
  double nextCheck_ = 0.0;
};

// A toast: a text that drops in at the top, stays a while and fades away.
class MessageCanvas : public eng::Component {
 public:
  static constexpr const char* kTemplatePath = "MessageCanvas";

  eng::Ref<eng::RectTransform> textContainer;
  eng::Ref<eng::CanvasGroup> canvasGroup;
  eng::Ref<eng::Text> messageText;

  // Copies the template "MessageCanvas" (named "MessageCanvas"); none, with
  // an error line, without it.
  static MessageCanvas* create();
  // Shows a toast for `duration` seconds (scaled time); returns it.
  static MessageCanvas* show(const std::string& message, float duration = 2.f);
  // The same unless a toast is on screen already (for messages that every
  // strike or step would repeat); none when one was.
  static MessageCanvas* showIfClear(const std::string& message, float duration = 2.f);
};

}  // namespace game
