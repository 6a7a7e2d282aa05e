/*
 * Runs the order board, whose slots each show an order, take payment for it and then rest until a
 * wall-clock time. OrderBoardPanel::refresh makes two passes over the active slots:
 * claimStoredOrder marks the offers already in use, then init shows a cooldown, a stored order or
 * a fresh draw. Actions on a slot change its stored keys first and then run init again, directly
 * or through ShowPanel, so the display follows from the keys. The orderItem mark inside each offer
 * is the state the slots share, and hold and releaseHeld keep it in step with currentOrderData.
 */
#include "trade/order_board.h"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "core/audio_manager.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/game_extensions.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "sdk/vorn_core.h"
#include "trade/rewarded_ads.h"

namespace game {
namespace {

constexpr eng::Color kEnoughColor = eng::Color::white();
constexpr eng::Color kShortColor{0.93f, 0.25f, 0.2f, 1.f};
// 0001-01-01 to 1970-01-01 in ticks.
constexpr std::int64_t kEpochTicks = 621'355'968'000'000'000;

void setActive(const eng::ObjRef& ref, bool on) {
  if (eng::GameObject* o = ref.get()) o->setActive(on);
}

// One container must cover the whole amount: for 10 items, containers of 7 and 5 fail although
// they add up to 12.
bool playerHolds(const InventoryItem* item, int amount) {
  InventorySystem* bag = InventoryUtil::playerInventory();
  if (!bag || !item) return false;
  for (const InventoryItemContainer& c : bag->containers)
    if (c.item == item && c.amount >= amount) return true;
  return false;
}

// The button of the order view: on the view itself or below it.
eng::Button* buttonOf(const eng::ObjRef& view) {
  eng::GameObject* o = view.get();
  return o ? o->getComponentInChildren<eng::Button>(true) : nullptr;
}

}  // namespace

bool OfferItemData::HasEnough() const { return playerHolds(offerItem, offerAmount); }

// ---- the board --------------------------------------------------------------------------

OrderBoardPanel* OrderBoardPanel::instance() { return eng::WorldInstance<OrderBoardPanel>::get(); }

eng::RectTransform* OrderBoardPanel::rect() {
  OrderBoardPanel* board = instance();
  return board ? board->gameObject().getComponent<eng::RectTransform>() : nullptr;
}

void OrderBoardPanel::Awake() { eng::WorldInstance<OrderBoardPanel>::claim(*this); }
void OrderBoardPanel::OnDestroy() { eng::WorldInstance<OrderBoardPanel>::release(*this); }

void OrderBoardPanel::ShowPanel(bool animate) {
  OrderBoardPanel* board = instance();
  if (!board) return;
  // A board without a rectangle cannot slide but is still refreshed.
  if (eng::RectTransform* r = rect(); r && animate) {
    eng::TweenManager& tw = board->gameObject().world().tweens();
    tw.stopAll(*r);
    eng::ui::anchorPosY(tw, *r, kShownY, kShowSeconds).ease(eng::Ease::OutBack);
  }
  board->refresh();
}

void OrderBoardPanel::HidePanel() {
  OrderBoardPanel* board = instance();
  eng::RectTransform* r = rect();
  if (!board || !r) return;
  eng::TweenManager& tw = board->gameObject().world().tweens();
  tw.stopAll(*r);
  eng::ui::anchorPosY(tw, *r, kHiddenY, kHideSeconds).ease(eng::Ease::InSine);
}

void OrderBoardPanel::refresh() {
  const std::vector<OrderItem*> all = slots();
  // Every stored order is marked before any slot draws: after a restart no
  // offer is marked yet, and a slot drawing first must not take the offer a
  // later slot shows.
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->claimStoredOrder(static_cast<int>(i));
  // Both passes use the same list and the same numbers, because a slot's number selects its stored
  // keys.
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->init(static_cast<int>(i));
}

std::vector<OrderItem*> OrderBoardPanel::slots() const {
  std::vector<OrderItem*> out;
  for (OrderItem* slot : gameObject().getComponentsInChildren<OrderItem>(false))
    if (slot->enabled()) out.push_back(slot);
  return out;
}

int OrderBoardPanel::finishedOffers() const { return eng::prefs().getInt(kFinishedOffersKey, 0); }
void OrderBoardPanel::setFinishedOffers(int value) { eng::prefs().setInt(kFinishedOffersKey, value); }

// Only the presence of the key counts, not its value. A stored index is looked up in whichever
// list this returns at that moment.
std::vector<OfferItemData>& OrderBoardPanel::drawPool() {
  return eng::prefs().hasKey(kPoolSwitchKey) ? offerListC : offerListB;
}

// Reads its own counter, not finishedOffers; onClick raises both. An amount of 0 still asks for
// one order.
bool OrderBoardPanel::completed(const MissionObjective& objective) const {
  return eng::prefs().getInt(kCompleteCountKey, 0) >= std::max(1, objective.amount);
}

// ---- a slot: stored keys ------------------------------------------------------------------

int OrderItem::offerPossibilityId() const { return eng::prefs().getInt(key(kIndexKey), id <= 3 ? id : -1); }
void OrderItem::setOfferPossibilityId(int index) { eng::prefs().setInt(key(kIndexKey), index); }
bool OrderItem::hasFirstOrderMark() const { return eng::prefs().hasKey(key(kFirstOrderKey)); }

std::int64_t OrderItem::storedCooldownEnd() const {
  const std::string text = eng::prefs().getString(key(kTimerKey), "");
  std::int64_t end = -1;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, end);
  // The number must fill the whole text: "123x", an empty string or a value too large for 64 bits
  // all give -1, which lies before any present time and so means no cooldown.
  if (text.empty() || ec != std::errc{} || ptr != last) return -1;
  return end;
}

std::int64_t OrderItem::nowTicks(const eng::WallClock& clock) {
  using namespace std::chrono;
  const eng::CalendarDate d = clock.localDate();
  // Treats the local date as a plain calendar day, so the day count has no time zone shift of its
  // own. For 2 January 1970, 01:00 local time, the sum is 1 * 86,400 + 3,600 = 90,000 seconds.
  const sys_days day{year{d.year} / month{static_cast<unsigned>(d.month)} / static_cast<unsigned>(d.day)};
  const std::int64_t seconds =
      static_cast<std::int64_t>(day.time_since_epoch().count()) * 86'400 + d.hour * 3'600 + d.minute * 60 + d.second;
  // The calendar has whole seconds; the fraction comes from the clock itself.
  const auto sinceEpoch = clock.now().time_since_epoch();
  // Rounding down keeps the fraction from 0 to below one second; a quarter of a second gives
  // 2,500,000 ticks.
  const auto fraction = sinceEpoch - floor<std::chrono::seconds>(sinceEpoch);
  const std::int64_t fractionTicks =
      duration_cast<duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(fraction).count();
  return kEpochTicks + seconds * kTicksPerSecond + fractionTicks;
}

// Negative input reads 00:00, and 125 seconds read 02:05.
std::string OrderItem::formatRemaining(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return fmt::format("{:02}:{:02}", (seconds / 60) % 60, seconds % 60);
}

// ---- a slot: which offer ------------------------------------------------------------------

OfferItemData* OrderItem::storedOrder(bool warn) {
  OrderBoardPanel* board = OrderBoardPanel::instance();
  if (!board) return nullptr;
  // A negative index is the normal request for a new draw, so it returns none without a warning.
  // Otherwise the first-order mark decides which list the index refers to.
  const int index = offerPossibilityId();
  if (index < 0) return nullptr;
  const bool first = hasFirstOrderMark();
  std::vector<OfferItemData>& list = first ? board->offerListA : board->drawPool();
  // The pointer leads into the board's vector, so the lists must not be resized while slots hold
  // offers.
  if (static_cast<std::size_t>(index) < list.size()) return &list[static_cast<std::size_t>(index)];
  // claimStoredOrder passes false because init looks up the same order right after it, and one
  // warning is enough.
  if (warn)
    eng::log::warn("OrderItem '{}': stored order {} of slot {} is outside its list of {} ({}); drawing a new one",
                   name(), index, id, list.size(), first ? "first orders" : "pool");
  return nullptr;
}

// Searches all three lists, since the held offer may be a first order or come from the pool used
// before the switch. Marks of other slots are left alone.
void OrderItem::releaseHeld() {
  OrderBoardPanel* board = OrderBoardPanel::instance();
  if (!board) return;
  for (auto* list : {&board->offerListA, &board->offerListB, &board->offerListC})
    for (OfferItemData& offer : *list)
      if (offer.orderItem.get() == this) offer.orderItem = nullptr;
}

// Releasing first keeps a slot to one offer at most; passing null leaves it with none.
void OrderItem::hold(OfferItemData* offer) {
  releaseHeld();
  currentOrderData = offer;
  if (offer) offer->orderItem = this;
}

void OrderItem::claimStoredOrder(int slotId) {
  id = slotId;
  // A cooling slot shows no order and so must not block one. Without a stored end the value is -1
  // and the check falls through.
  if (nowTicks(gameObject().world().clock()) < storedCooldownEnd()) return;
  if (OfferItemData* offer = storedOrder(false)) hold(offer);
}

void OrderItem::draw(OrderBoardPanel& board) {
  std::vector<OfferItemData>& pool = board.drawPool();
  std::vector<OfferItemData*> free;
  // Offers shown by other slots are passed over. Callers that give up an order release it first,
  // so that same offer may be drawn again.
  for (OfferItemData& offer : pool)
    if (!offer.orderItem) free.push_back(&offer);
  if (free.empty()) {
    eng::log::warn("OrderItem '{}': every offer of the {} pool ({}) is held by another slot; slot {} stays empty",
                   name(), eng::prefs().hasKey(OrderBoardPanel::kPoolSwitchKey) ? "C" : "B", pool.size(), id);
    // No index is stored here, so the next refresh tries to draw again.
    hold(nullptr);
    return;
  }
  GameExtensions::Shuffle(free);
  OfferItemData* chosen = free.front();
  hold(chosen);
  // The distance from the start of the vector is the index: the third offer gives 2. It is taken
  // from pool, not from free, whose order was shuffled.
  setOfferPossibilityId(static_cast<int>(chosen - pool.data()));
  // Without this, storedOrder would look up the new index among the first orders.
  eng::prefs().deleteKey(key(kFirstOrderKey));
}

// ---- a slot: refresh ------------------------------------------------------------------------

void OrderItem::init(int slotId) {
  id = slotId;
  // A refresh can arrive while the slot is cooling; a countdown left running would take a second
  // off the same counter alongside the new one.
  stopRoutine(showTimerCorutine);

  eng::Prefs& prefs = eng::prefs();
  const std::int64_t now = nowTicks(gameObject().world().clock());
  std::int64_t end = storedCooldownEnd();
  if (now < end) {
    // A negative cd counts as 0. With 600 the limit is 6,000,000,000 ticks, so a stored end two
    // hours away is cut to ten minutes from now.
    const std::int64_t longest = static_cast<std::int64_t>(std::max(cd, 0)) * kTicksPerSecond;
    if (end - now > longest) {
      eng::log::warn("OrderItem '{}': cooldown of slot {} ends {} s from now, beyond its {} s; cut to {} s", name(), id,
                     (end - now) / kTicksPerSecond, cd, cd);
      end = now + longest;
      prefs.setString(key(kTimerKey), std::to_string(end));
    }
  }
  // Tested again because the cut may have ended the wait: with cd 0 the end equals now and the
  // slot goes on to its order.
  if (now < end) {
    hold(nullptr);
    setActive(purchasePanel, false);
    setActive(timerPanel, true);
    // Partial seconds are dropped, so 90.7 seconds count down from 90.
    currentRemainingTime = (end - now) / kTicksPerSecond;
    showTimerCorutine = startRoutine(countdown());
    return;
  }
  setActive(purchasePanel, true);
  setActive(timerPanel, false);

  // Written on each refresh until an index is stored. Slots 0 to 3 thereby read their default
  // index from the first orders; from slot 4 on the draw below stores an index and removes the
  // mark again.
  if (!prefs.hasKey(key(kIndexKey))) prefs.setInt(key(kFirstOrderKey), 1);
  OrderBoardPanel* board = OrderBoardPanel::instance();
  if (!board) return;
  OfferItemData* offer = offerPossibilityId() >= 0 ? storedOrder(true) : nullptr;
  if (offer)
    hold(offer);
  else
    draw(*board);
  show();
}

// Handles a slot left empty by draw: no order means blank texts and icons, no checkmark and a
// disabled button.
void OrderItem::show() {
  const OfferItemData* order = currentOrderData;
  const bool enough = order && order->HasEnough();
  if (eng::Button* button = buttonOf(purchasePanel)) button->interactable = enough;
  setActive(checkmarkIcon, enough);
  if (eng::Text* give = itemToGiveText.get()) {
    give->color = enough ? kEnoughColor : kShortColor;
    give->setText(order ? std::to_string(order->offerAmount) : "");
  }
  if (eng::Text* get = itemToGetText.get()) get->setText(order ? std::to_string(order->rewardAmount) : "");
  if (eng::Image* icon = itemToGiveIcon.get())
    icon->sprite = order && order->offerItem ? order->offerItem->itemSprite : "";
  if (eng::Image* icon = itemToGetIcon.get())
    icon->sprite = order && order->rewardItem ? order->rewardItem->itemSprite : "";
}

eng::Routine OrderItem::countdown() {
  for (;;) {
    if (eng::Text* label = orderDurationText.get()) label->setText(formatRemaining(currentRemainingTime));
    // The bar fills as time passes: with cd 600 and 150 seconds left it stands at 0.75. A cd of 0
    // or less shows it full and avoids the division.
    if (eng::Image* fill = progressImage.get())
      fill->setFillAmount(cd > 0 ? 1.f - static_cast<float>(currentRemainingTime) / static_cast<float>(cd) : 1.f);
    co_await eng::WaitRealtime{1.f};
    // The counter may start at 0 when less than a second was left, so it can reach -1 here; hence
    // the test for 0 or below.
    if (--currentRemainingTime <= 0) {
      // The wall clock decides again: init shows an order, or starts another countdown if the
      // stored end is still ahead. Either way this routine is finished.
      init(id);
      co_return;
    }
  }
}

// ---- a slot: the player's actions -----------------------------------------------------------------

void OrderItem::onClick() {
  // Points at the offer in the board's list, so it stays usable for the payment; hold(nullptr)
  // below only clears the mark and currentOrderData.
  OfferItemData* order = currentOrderData;
  if (!order || !order->HasEnough()) return;
  if (AudioManager* audio = AudioManager::instance()) audio->PlaySFX(Sfx::RewardClaimed);
  eng::haptic(eng::HapticPulse::Light);
  OrderBoardPanel* board = OrderBoardPanel::instance();
  if (board) board->setFinishedOffers(board->finishedOffers() + 1);
  if (InventorySystem* bag = InventoryUtil::playerInventory()) {
    bag->addInventory(order->offerItem, -order->offerAmount);
    bag->addInventory(order->rewardItem, order->rewardAmount);
  }
  // Makes the slot draw a new order once the cooldown is over.
  setOfferPossibilityId(-1);
  hold(nullptr);
  eng::Prefs& prefs = eng::prefs();
  const std::int64_t end =
      nowTicks(gameObject().world().clock()) + static_cast<std::int64_t>(std::max(cd, 0)) * kTicksPerSecond;
  // Must be stored before ShowPanel, whose init reads it; with the index at -1 and no end stored,
  // the slot would draw its next order at once.
  prefs.setString(key(kTimerKey), std::to_string(end));
  prefs.deleteKey(key(kFirstOrderKey));
  // Refreshes the whole board without a slide, since the payment changed what the other slots can
  // afford.
  OrderBoardPanel::ShowPanel(false);

  const int count = prefs.getInt(OrderBoardPanel::kCompleteCountKey, 0) + 1;
  prefs.setInt(OrderBoardPanel::kCompleteCountKey, count);
  // Passes the running total, not an increase of one.
  QuestsController::AddQuestData("CompleteOffer", count, false);
  vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("OrderCompleteCount_{}", count), 0.f, {}});
  // Comes last because completed() reads the counter stored above.
  Missions::checkObjective();
}

// The old offer is released and its index dropped, so init draws instead of showing it again.
// Nothing is paid, no cooldown starts and no counter changes.
void OrderItem::onWatchADRefresh() {
  setOfferPossibilityId(-1);
  hold(nullptr);
  init(id);
}

void OrderItem::onWatchADSkipTimer() {
  RewardedAds::show(OrderBoardPanel::kSkipPlacement, [self = eng::Ref<OrderItem>(this)](bool success) {
    if (OrderItem* slot = self.get()) slot->RewardedResultAction(success);
  });
}

void OrderItem::RewardedResultAction(bool success) {
  // A failed request changes nothing, so the cooldown goes on.
  if (!success) return;
  setOfferPossibilityId(-1);
  hold(nullptr);
  eng::Prefs& prefs = eng::prefs();
  // Has to go before init, which would otherwise find the old end and resume the cooldown. init
  // also stops the countdown still running.
  prefs.deleteKey(key(kTimerKey));
  init(id);
  // Skips have their own counter and do not advance the completed orders that missions read.
  const int count = prefs.getInt(OrderBoardPanel::kSkipCountKey, 0) + 1;
  prefs.setInt(OrderBoardPanel::kSkipCountKey, count);
  vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("OrderSkipCount_{}", count), 0.f, {}});
}

// Gives the offer back to the pool, so a slot that no longer exists does not keep it from the
// others.
void OrderItem::OnDestroy() { releaseHeld(); }

// ---- registration -----------------------------------------------------------------------------------

ISLE_RECORD(OfferItemData) {
  r.field("offerItem", &OfferItemData::offerItem);
  r.field("offerAmount", &OfferItemData::offerAmount);
  r.field("rewardItem", &OfferItemData::rewardItem);
  r.field("rewardAmount", &OfferItemData::rewardAmount);
}

ISLE_COMPONENT(OrderBoardPanel, eng::Component) {
  t.field("offerListA", &OrderBoardPanel::offerListA);
  t.field("offerListB", &OrderBoardPanel::offerListB);
  t.field("offerListC", &OrderBoardPanel::offerListC);
}

ISLE_COMPONENT(OrderItem, eng::Component) {
  // init replaces this with the slot's place among the active ones, so an authored value does not
  // last.
  t.field("id", &OrderItem::id);
  t.field("purchasePanel", &OrderItem::purchasePanel);
  t.field("timerPanel", &OrderItem::timerPanel);
  t.field("progressImage", &OrderItem::progressImage);
  t.field("itemToGiveIcon", &OrderItem::itemToGiveIcon);
  t.field("itemToGetIcon", &OrderItem::itemToGetIcon);
  t.field("checkmarkIcon", &OrderItem::checkmarkIcon);
  t.field("itemToGiveText", &OrderItem::itemToGiveText);
  t.field("itemToGetText", &OrderItem::itemToGetText);
  t.field("orderDurationText", &OrderItem::orderDurationText);
  // Also limits cooldowns already stored: lowering it from 600 to 300 cuts one with 500 seconds
  // left to 300 at the next init.
  t.field("cd", &OrderItem::cd);
  t.op("onClick", &OrderItem::onClick);
  t.op("onWatchADRefresh", &OrderItem::onWatchADRefresh);
  t.op("onWatchADSkipTimer", &OrderItem::onWatchADSkipTimer);
}

}  // namespace game
