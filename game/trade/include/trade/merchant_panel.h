#pragma once
// The merchant's stand: the purchase panel, which sells fixed bundles of
// items for other items, and the plain chest panel beside it. The player
// opens and closes both by walking in and out of the volumes tagged
// "MerchantStand" and "MerchantChest" (the player's dispatch rows live in
// trade_reactions.cpp).
//
// Each PurchaseItem slot sells purchasePossibilityList[purchasePossibilityId]
// for ever: offers never run out or change. After the second purchase ever
// ("finishedPurchases" above 1) the objects in unlockPurchases appear, and
// their slots are numbered after the existing ones in hierarchy order.
#include <string>
#include <vector>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/types.h"

namespace eng {
class Image;
class RectTransform;
class Text;
}  // namespace eng

namespace game {

class InventoryItem;

struct PurchaseItemData {
  const InventoryItem* purchaseItem = nullptr;
  int purchaseAmount = 0;
  const InventoryItem* costItem = nullptr;
  int costAmount = 0;

  // One slot of the player's inventory holds costItem with at least costAmount.
  bool HasEnough() const;
};

class MerchantPanel : public eng::Component, public IMissionItem {
 public:
  static constexpr float kShownY = -1370.f;
  static constexpr float kHiddenY = 2500.f;
  static constexpr float kShowSeconds = 0.5f;
  static constexpr float kHideSeconds = 0.3f;
  static constexpr const char* kFinishedPurchasesKey = "finishedPurchases";

  std::vector<PurchaseItemData> purchasePossibilityList;
  std::vector<eng::ObjRef> unlockPurchases;  // extra offers, revealed after the second purchase

  // The panel of the current world (the first one created), or none.
  static MerchantPanel* instance();
  static eng::RectTransform* rect();

  // Slides in (when animate), reveals the extra offers once earned and
  // refreshes every active slot. Nothing without a panel.
  static void ShowPanel(bool animate);
  static void HidePanel();

  int finishedPurchases() const;
  void setFinishedPurchases(int value);
  // As a mission subject: done once the lifetime number of purchases
  // reaches the objective's amount (at least one).
  bool completed(const MissionObjective& objective) const override;

  void Awake() override;
  void OnDestroy() override;

 private:
  void refresh();
};

class PurchaseItem : public eng::Component {
 public:
  static constexpr const char* kOfferKey = "purchasePossibility_";

  int id = 0;
  eng::ObjRef purchasePanel;  // the slot's button object
  eng::ObjRef timerPanel;
  eng::Ref<eng::Image> progressImage;
  eng::Ref<eng::Image> itemToGiveIcon, itemToGetIcon;
  eng::Ref<eng::Text> itemToGiveText, itemToGetText;
  PurchaseItemData currentPurchaseData;

  // The slot's offer index: the stored int, or the slot id.
  int purchasePossibilityId() const;

  // Binds the slot to its offer and shows it; the price turns red while the
  // player cannot pay it. An index outside the offer list (a bad stored
  // value, or more slots than offers) leaves the slot showing nothing and
  // not buyable, with a warning naming it.
  void init(int slotId);
  // Buys the offer when the player can pay.
  void onClick();

  void Awake() override;

 private:
  bool bound_ = false;
  eng::Color priceColor_ = eng::Color::white();  // the authored colour of the price
};

class MerchantChestPanel : public eng::Component {
 public:
  static constexpr float kShownY = -1320.f;
  static constexpr float kHiddenY = 1500.f;

  static MerchantChestPanel* instance();
  static eng::RectTransform* rect();
  static void ShowPanel();
  static void HidePanel();

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace game
