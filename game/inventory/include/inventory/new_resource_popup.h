#pragma once
// The banner that announces an item the first time it shows up in the
// inventory, once in the game's lifetime (the item's first-seen flag).
// Banners queue: the first in queueList() is on screen; the others wait,
// fully built with their banner rectangle hidden, in arrival order.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class CanvasGroup;
class Image;
class RectTransform;
class Text;
}  // namespace eng

namespace game {

class InventoryItem;

class NewResourcePopup : public eng::Component {
 public:
  static constexpr const char* kTemplatePath = "NewResourcePopup";
  static constexpr const char* kDiscoveredSuffix = " 被发现";

  eng::Ref<eng::RectTransform> bgrRect;
  eng::Ref<eng::Image> itemImage;
  eng::Ref<eng::CanvasGroup> canvasGroup;
  eng::Ref<eng::Text> messageText;
  eng::Ref<eng::RectTransform> rayRect;
  const InventoryItem* item = nullptr;
  float duration = 2.f;

  // Announces the item unless it was announced before (this run or earlier).
  static void show(const InventoryItem* item, float duration);
  // A copy of the "NewResourcePopup" template named "NewResourcePopup"; none
  // (reported) when the template is missing or carries no banner.
  static NewResourcePopup* create();
  // The current world's banners created and not yet finished; the first is
  // the one on screen.
  static std::vector<eng::Ref<NewResourcePopup>>& queueList();

  void prepare(const InventoryItem* item, float duration);
  void showClass();

  void Update() override;
  void OnDestroy() override;

 private:
  void finished();
};

}  // namespace game
