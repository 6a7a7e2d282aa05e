#pragma once
// The quest board: a modal panel opened from the quest button. It pauses the
// game (time scale 0) while it exists, lists the visible quests with their
// progress, pays claims, and starts or stops on-map guidance toward a
// quest's target by handing the mission system a temporary objective.
//
//   game::QuestsCanvas::show();   // what the quest button's press does
//
// The board exists only while open; everything it animates runs on unscaled
// time. Rows are rebuilt from scratch on every refresh.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Button;
class Image;
class RectTransform;
class Template;
class Text;
}  // namespace eng

namespace game {

class InventoryItem;
class QuestItem;
struct QuestDefiniton;

class QuestsCanvas : public eng::Component {
 public:
  static constexpr const char* kTemplatePath = "QuestsCanvas";
  static constexpr const char* kObjectName = "QuestsCanvas(Clone)";

  eng::Ref<eng::RectTransform> insideBgr;
  eng::Ref<eng::RectTransform> contents;
  const eng::Template* questItemPrefab = nullptr;
  eng::ObjRef tutorialPanel;
  eng::Ref<eng::RectTransform> arrowRect;
  std::vector<int> tutorialArrowQuestClaimIds;
  std::vector<int> tutorialArrowQuestShowIds;
  int tabIndex = 0;
  float prevTimeScale = 1.f;

  // Copies the template "QuestsCanvas"; none (an error line) without it.
  static QuestsCanvas* create();
  // create() and open it.
  static QuestsCanvas* show();
  // The open board, or none.
  static QuestsCanvas* current();

  QuestsCanvas* showClass();
  void hideClass();
  void onCloseClick() { hideClass(); }
  void SetTab(int index);
  void Refresh() { SetTab(tabIndex); }

  static bool GetTutorialArrowShown(std::string_view type, int id);
  static void SetTutorialArrowShown(std::string_view type, int id);
  eng::Routine ShowTutorial(eng::Ref<eng::Button> button, std::string type, int questId);
  void SetArrow2d(eng::RectTransform* rect);

  // The rows as built by the last SetTab.
  std::vector<QuestItem*> rows() const;

  void Start() override;

 private:
  bool closing_ = false;
};

class QuestItem : public eng::Component {
 public:
  eng::Ref<QuestsCanvas> owner;
  eng::Ref<eng::RectTransform> selfRect;
  eng::Ref<eng::Text> titleText;
  eng::Ref<eng::Text> progressText;
  eng::Ref<eng::Text> rewardText;
  eng::Ref<eng::Text> showText;
  eng::Ref<eng::Image> rewardImage;
  eng::Ref<eng::Image> progressBar;  // a filled image; its parent is the bar's frame
  eng::ObjRef startButton;
  eng::ObjRef showIndicator;
  eng::ObjRef claimButton;
  QuestDefiniton* definition = nullptr;  // points into QuestsController::Data()
  const InventoryItem* rewardInventoryItem = nullptr;

  void init(QuestsCanvas* board, QuestDefiniton* quest, const InventoryItem* reward);
  // The show/hide button: starts or stops guidance toward the quest's target.
  void OnStartClick();
  // The claim button (shown only for claimable quests).
  void OnClaimClick();
};

}  // namespace game
