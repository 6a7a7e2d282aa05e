#pragma once
// The order board: a panel of order slots. Each slot asks for an amount of
// one item and pays an amount of another. A slot's first order is fixed
// (offerListA, by slot); once fulfilled the slot rests for its cooldown `cd`
// on the wall clock, then draws a new order at random from offerListB, or
// from offerListC once quest 250 has been claimed ("quest_250" stored). A
// rewarded advertisement ("OrderSkipAd") skips the cooldown.
//
// Everything a slot shows is derived from its stored keys at each init
// (slot id in decimal appended):
//   "offerPossibility_"  the order's index in its list; -1 draws anew at the
//                        next refresh; absent: the slot id for slots 0 to 3,
//                        -1 from slot 4 on
//   "caseA_"             present while the slot shows its first order
//   "offerItemTimer_"    cooldown end, 100-nanosecond ticks of the local
//                        clock in decimal
//
// The wall clock is outside input. A stored cooldown end that is not a
// number counts as no cooldown; one further ahead than the slot's `cd` from
// now (the clock was set back, or the value was tampered with) is cut to
// `cd` from now and stored so, so no slot waits longer than its `cd`. A
// stored index outside its list draws a new order. A clock moved forward
// ends a cooldown early, as it would on any device.
//
// Which slot holds which offer is kept in the offers themselves for the
// current run only; the board marks every stored order before any slot
// draws, so two slots never show the same offer.
#include <cstdint>
#include <string>
#include <vector>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/tween.h"

namespace eng {
class Image;
class RectTransform;
class Text;
class WallClock;
}  // namespace eng

namespace game {

class InventoryItem;
class OrderItem;

struct OfferItemData {
  eng::Ref<OrderItem> orderItem;  // the slot showing this offer in this run; never authored or saved
  const InventoryItem* offerItem = nullptr;
  int offerAmount = 0;
  const InventoryItem* rewardItem = nullptr;
  int rewardAmount = 0;

  // One slot of the player's inventory holds offerItem with at least
  // offerAmount.
  bool HasEnough() const;
};

class OrderBoardPanel : public eng::Component, public IMissionItem {
 public:
  static constexpr float kShownY = -1370.f;
  static constexpr float kHiddenY = 2500.f;
  static constexpr float kShowSeconds = 0.5f;
  static constexpr float kHideSeconds = 0.3f;
  static constexpr int kClaimedPoolQuest = 250;
  static constexpr const char* kFinishedOffersKey = "finishedOffers";
  static constexpr const char* kCompleteCountKey = "OrderCompleteCount";
  static constexpr const char* kSkipCountKey = "OrderSkipCount";
  static constexpr const char* kPoolSwitchKey = "quest_250";
  static constexpr const char* kSkipPlacement = "OrderSkipAd";

  std::vector<OfferItemData> offerListA;  // first orders, by slot
  std::vector<OfferItemData> offerListB;  // the pool before quest 250 is claimed
  std::vector<OfferItemData> offerListC;  // the pool after

  // The board of the current world (the first one created), or none.
  static OrderBoardPanel* instance();
  // Its rectangle, or none.
  static eng::RectTransform* rect();

  // Slides the board in (when animate) and refreshes every active slot,
  // numbering them in hierarchy order from 0. Nothing without a board.
  static void ShowPanel(bool animate);
  static void HidePanel();

  // Lifetime number of fulfilled orders ("finishedOffers").
  int finishedOffers() const;
  void setFinishedOffers(int value);

  // The pool draws come from now: C once quest 250 was claimed, else B.
  std::vector<OfferItemData>& drawPool();
  // As a mission subject: done once the lifetime count of completed orders
  // reaches the objective's amount (at least one).
  bool completed(const MissionObjective& objective) const override;

  // The active slots in hierarchy order.
  std::vector<OrderItem*> slots() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  void refresh();
};

class OrderItem : public eng::Component {
 public:
  static constexpr const char* kIndexKey = "offerPossibility_";
  static constexpr const char* kFirstOrderKey = "caseA_";
  static constexpr const char* kTimerKey = "offerItemTimer_";
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;

  int id = 0;
  eng::ObjRef purchasePanel;  // the order view; its button fulfils the order
  eng::ObjRef timerPanel;     // the cooldown view
  eng::Ref<eng::Image> progressImage;
  eng::Ref<eng::Image> itemToGiveIcon, itemToGetIcon;
  eng::ObjRef checkmarkIcon;
  eng::Ref<eng::Text> itemToGiveText, itemToGetText;
  eng::Ref<eng::Text> orderDurationText;
  // The order shown; its offer lives in one of the board's lists (none
  // while cooling down or before the first init).
  OfferItemData* currentOrderData = nullptr;
  eng::RoutineHandle showTimerCorutine;
  std::int64_t currentRemainingTime = 0;  // whole seconds
  int cd = 600;                           // cooldown of this slot, seconds

  // Refreshes the slot from its stored keys (see the header comment).
  void init(int slotId);
  // The order button: pays the order and starts the cooldown.
  void onClick();
  // Replaces the shown order with a new draw at once.
  void onWatchADRefresh();
  // Asks for a rewarded advertisement that skips the cooldown.
  void onWatchADSkipTimer();
  void RewardedResultAction(bool success);

  // The slot's stored order index (or its default).
  int offerPossibilityId() const;
  void setOfferPossibilityId(int index);
  bool hasFirstOrderMark() const;
  // The stored cooldown end in ticks; -1 when absent or not a number.
  std::int64_t storedCooldownEnd() const;
  // Marks the stored order of this slot as held, without showing anything,
  // so that draws of other slots pass it over.
  void claimStoredOrder(int slotId);

  // "mm:ss" of a number of seconds; hours are not shown (65 minutes read 05:00).
  static std::string formatRemaining(std::int64_t seconds);
  // Now in 100-nanosecond ticks of the local calendar time (counted from
  // the first day of year 1).
  static std::int64_t nowTicks(const eng::WallClock& clock);

  void OnDestroy() override;

 private:
  std::string key(const char* prefix) const { return prefix + std::to_string(id); }
  // The stored order's list and element, or none when the index does not
  // reach into its list (a warning names the slot).
  OfferItemData* storedOrder(bool warn);
  void draw(OrderBoardPanel& board);
  void hold(OfferItemData* offer);
  void releaseHeld();
  void show();
  eng::Routine countdown();
};

}  // namespace game
