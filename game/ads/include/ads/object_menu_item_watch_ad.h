#pragma once
// A building-menu entry that pays a crafter's product for a rewarded ad:
// `crafter.rewardAmount` units of `crafter.product` when the ad network says
// it was earned. It is created beside the craft entries of every product
// recipe of a menu whose objectMenuItemWatchAdPrefab is set. The ad's
// placement is the name of the building's object above the entry, or
// "BuildingNotFound" when there is none.
#include "buildings/object_menu.h"
#include "engine/handle.h"

namespace eng {
class Text;
}

namespace game {

class Crafter;

class ObjectMenuItemWatchAd : public ObjectMenuItemUI {
 public:
  static constexpr const char* kNoBuilding = "BuildingNotFound";

  eng::Ref<eng::Text> rewardAmountText;
  eng::Ref<Crafter> crafter;

  ObjectMenuItemWatchAd* init(ObjectMenuUI* owner, Crafter* crafter);
  void onClick() override;
  void RewardedResultAction(bool result);
  // The placement sent with this entry's ad.
  std::string placement() const;
};

}  // namespace game
