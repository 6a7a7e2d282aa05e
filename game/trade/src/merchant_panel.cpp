/*
 * Sells item bundles from a sliding panel and moves the chest panel beside it.
 * MerchantPanel::ShowPanel numbers the active slots and has each PurchaseItem copy its offer from
 * the panel's list and show whether the player can pay. A click pays, raises the stored purchase
 * count and goes back through ShowPanel, so every active slot reflects the changed inventory. The
 * stored count also decides when the extra offers appear and when a mission objective is met.
 */
#include "trade/merchant_panel.h"

#include <algorithm>

#include "core/audio_manager.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"

namespace game {
namespace {

constexpr eng::Color kShortColor{0.85f, 0.2f, 0.15f, 1.f};

// Running tweens on the rectangle are stopped first, so that a hide right after a show does not
// leave two tweens pulling the same position.
void slide(eng::Component& panel, eng::RectTransform* r, float y, float seconds, eng::Ease ease) {
  if (!r) return;
  eng::TweenManager& tw = panel.gameObject().world().tweens();
  tw.stopAll(*r);
  eng::ui::anchorPosY(tw, *r, y, seconds).ease(ease);
}

eng::Button* buttonOf(const eng::ObjRef& view) {
  eng::GameObject* o = view.get();
  return o ? o->getComponentInChildren<eng::Button>(true) : nullptr;
}

}  // namespace

// Stacks are not added up: with a cost of 10, two containers of 6 do not pay, while one of 10
// does.
bool PurchaseItemData::HasEnough() const {
  InventorySystem* bag = InventoryUtil::playerInventory();
  if (!bag || !costItem) return false;
  for (const InventoryItemContainer& c : bag->containers)
    if (c.item == costItem && c.amount >= costAmount) return true;
  return false;
}

// ---- the purchase panel -------------------------------------------------------------------

MerchantPanel* MerchantPanel::instance() { return eng::WorldInstance<MerchantPanel>::get(); }

eng::RectTransform* MerchantPanel::rect() {
  MerchantPanel* panel = instance();
  return panel ? panel->gameObject().getComponent<eng::RectTransform>() : nullptr;
}

void MerchantPanel::Awake() { eng::WorldInstance<MerchantPanel>::claim(*this); }
void MerchantPanel::OnDestroy() { eng::WorldInstance<MerchantPanel>::release(*this); }

// With animate false the panel keeps its position and only its contents are renewed, as a purchase
// needs.
void MerchantPanel::ShowPanel(bool animate) {
  MerchantPanel* panel = instance();
  if (!panel) return;
  if (animate) slide(*panel, rect(), kShownY, kShowSeconds, eng::Ease::OutBack);
  panel->refresh();
}

void MerchantPanel::HidePanel() {
  if (MerchantPanel* panel = instance()) slide(*panel, rect(), kHiddenY, kHideSeconds, eng::Ease::InSine);
}

// The extras are activated before the slots are collected, so they are numbered and bound in the
// same pass. This repeats on each refresh because only the count is stored, not the activation. A
// disabled slot takes no number: if the middle one of three is disabled, the others become 0 and
// 1.
void MerchantPanel::refresh() {
  if (finishedPurchases() > 1)
    for (eng::ObjRef& o : unlockPurchases)
      if (eng::GameObject* extra = o.get()) extra->setActive(true);
  int i = 0;
  for (PurchaseItem* slot : gameObject().getComponentsInChildren<PurchaseItem>(false))
    if (slot->enabled()) slot->init(i++);
}

int MerchantPanel::finishedPurchases() const { return eng::prefs().getInt(kFinishedPurchasesKey, 0); }
void MerchantPanel::setFinishedPurchases(int value) { eng::prefs().setInt(kFinishedPurchasesKey, value); }

// An amount of 0 still asks for one purchase.
bool MerchantPanel::completed(const MissionObjective& objective) const {
  return finishedPurchases() >= std::max(1, objective.amount);
}

// ---- a purchase slot ---------------------------------------------------------------------------

void PurchaseItem::Awake() {
  // Must be read before init first recolours the text, or the red of an unaffordable price would
  // be kept as the normal colour.
  if (const eng::Text* price = itemToGiveText.get()) priceColor_ = price->color;
}

// Depends on id twice, for the key and for the default: slot 3 without a stored
// "purchasePossibility_3" sells offer 3.
int PurchaseItem::purchasePossibilityId() const { return eng::prefs().getInt(kOfferKey + std::to_string(id), id); }

void PurchaseItem::init(int slotId) {
  // Assigned before the index is looked up, which uses it.
  id = slotId;
  MerchantPanel* panel = MerchantPanel::instance();
  const int index = purchasePossibilityId();
  const std::size_t offers = panel ? panel->purchasePossibilityList.size() : 0;
  // With 4 offers, 0 to 3 bind and -1 or 4 do not. A missing panel counts as 0 offers, so bound_
  // also guarantees that panel can be dereferenced below.
  bound_ = index >= 0 && static_cast<std::size_t>(index) < offers;
  if (!bound_) {
    eng::log::warn("PurchaseItem '{}': slot {} names offer {}, but the merchant has {} offers; the slot sells nothing",
                   name(), id, index, offers);
    // Clears what an earlier init may have copied, so the icons below become empty too.
    currentPurchaseData = {};
  } else {
    currentPurchaseData = panel->purchasePossibilityList[static_cast<std::size_t>(index)];
  }
  const PurchaseItemData& offer = currentPurchaseData;
  const bool payable = bound_ && offer.HasEnough();
  if (eng::Button* button = buttonOf(purchasePanel)) button->interactable = payable;
  if (eng::Image* icon = itemToGiveIcon.get()) icon->sprite = offer.costItem ? offer.costItem->itemSprite : "";
  if (eng::Text* give = itemToGiveText.get()) {
    // An unbound slot shows no amount at all instead of the 0 in its cleared data.
    give->setText(bound_ ? std::to_string(offer.costAmount) : "");
    give->color = payable ? priceColor_ : kShortColor;
  }
  if (eng::Image* icon = itemToGetIcon.get()) icon->sprite = offer.purchaseItem ? offer.purchaseItem->itemSprite : "";
  if (eng::Text* get = itemToGetText.get()) get->setText(bound_ ? std::to_string(offer.purchaseAmount) : "");
}

void PurchaseItem::onClick() {
  // A copy, because ShowPanel below runs init on this slot and reassigns currentPurchaseData while
  // the offer is still needed for the quest entry.
  const PurchaseItemData offer = currentPurchaseData;
  // The price is checked again here, since the inventory may have changed after the last refresh
  // set the button.
  if (!bound_ || !offer.HasEnough()) return;
  if (AudioManager* audio = AudioManager::instance()) audio->PlaySFX(Sfx::RewardClaimed);
  eng::haptic(eng::HapticPulse::Light);
  // Raised before the refresh below, so the second purchase (1 becomes 2) reveals the extra offers
  // within the same click.
  if (MerchantPanel* panel = MerchantPanel::instance()) panel->setFinishedPurchases(panel->finishedPurchases() + 1);
  if (InventorySystem* bag = InventoryUtil::playerInventory()) {
    // The price is taken by adding a negative amount.
    bag->addInventory(offer.costItem, -offer.costAmount);
    bag->addInventory(offer.purchaseItem, offer.purchaseAmount);
  }
  MerchantPanel::ShowPanel(false);
  if (offer.purchaseItem)
    QuestsController::AddQuestData(offer.purchaseItem->name + "Purchase", offer.purchaseAmount, true);
  // Comes after the count is stored, because completed() reads it.
  Missions::checkObjective();
}

// ---- the chest panel -----------------------------------------------------------------------------

MerchantChestPanel* MerchantChestPanel::instance() { return eng::WorldInstance<MerchantChestPanel>::get(); }

eng::RectTransform* MerchantChestPanel::rect() {
  MerchantChestPanel* panel = instance();
  return panel ? panel->gameObject().getComponent<eng::RectTransform>() : nullptr;
}

void MerchantChestPanel::Awake() { eng::WorldInstance<MerchantChestPanel>::claim(*this); }
void MerchantChestPanel::OnDestroy() { eng::WorldInstance<MerchantChestPanel>::release(*this); }

// This panel has no slots to refresh, so showing it is only the slide, with the purchase panel's
// timing.
void MerchantChestPanel::ShowPanel() {
  if (MerchantChestPanel* panel = instance())
    slide(*panel, rect(), kShownY, MerchantPanel::kShowSeconds, eng::Ease::OutBack);
}

void MerchantChestPanel::HidePanel() {
  if (MerchantChestPanel* panel = instance())
    slide(*panel, rect(), kHiddenY, MerchantPanel::kHideSeconds, eng::Ease::InSine);
}

// ---- registration ----------------------------------------------------------------------------------

ISLE_RECORD(PurchaseItemData) {
  r.field("purchaseItem", &PurchaseItemData::purchaseItem);
  r.field("purchaseAmount", &PurchaseItemData::purchaseAmount);
  r.field("costItem", &PurchaseItemData::costItem);
  r.field("costAmount", &PurchaseItemData::costAmount);
}

ISLE_COMPONENT(MerchantPanel, eng::Component) {
  t.field("purchasePossibilityList", &MerchantPanel::purchasePossibilityList);
  t.field("unlockPurchases", &MerchantPanel::unlockPurchases);
}

ISLE_COMPONENT(PurchaseItem, eng::Component) {
  // An authored id lasts only until the first init, which replaces it with the slot's position
  // among the active ones.
  t.field("id", &PurchaseItem::id);
  t.field("purchasePanel", &PurchaseItem::purchasePanel);
  t.field("timerPanel", &PurchaseItem::timerPanel);
  t.field("progressImage", &PurchaseItem::progressImage);
  t.field("itemToGiveIcon", &PurchaseItem::itemToGiveIcon);
  t.field("itemToGetIcon", &PurchaseItem::itemToGetIcon);
  t.field("itemToGiveText", &PurchaseItem::itemToGiveText);
  t.field("itemToGetText", &PurchaseItem::itemToGetText);
  t.op("onClick", &PurchaseItem::onClick);
}

ISLE_COMPONENT(MerchantChestPanel, eng::Component) {}

}  // namespace game
