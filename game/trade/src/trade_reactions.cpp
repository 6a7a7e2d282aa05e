// The player's reactions to the trade volumes: walking into the merchant's
// stand, its chest or the order board slides the matching panel in, walking
// out slides it away. The rows take the places the player's dispatch keeps
// for them (player_actions.h).
#include "player/player_actions.h"
#include "trade/merchant_panel.h"
#include "trade/order_board.h"

namespace game {
namespace {

const bool kTradeRows = [] {
  using R = PlayerReactions;
  using P = TriggerPhase;
  namespace O = ReactionOrder;
  R::add(P::Enter, "MerchantStand", O::kEnterMerchantStand,
         [](Player&, const eng::TriggerInfo&) { MerchantPanel::ShowPanel(true); });
  R::add(P::Enter, "OrderBoard", O::kEnterOrderBoard,
         [](Player&, const eng::TriggerInfo&) { OrderBoardPanel::ShowPanel(true); });
  R::add(P::Enter, "MerchantChest", O::kEnterMerchantChest,
         [](Player&, const eng::TriggerInfo&) { MerchantChestPanel::ShowPanel(); });
  R::add(P::Exit, "MerchantStand", O::kExitMerchantStand,
         [](Player&, const eng::TriggerInfo&) { MerchantPanel::HidePanel(); });
  R::add(P::Exit, "OrderBoard", O::kExitOrderBoard,
         [](Player&, const eng::TriggerInfo&) { OrderBoardPanel::HidePanel(); });
  R::add(P::Exit, "MerchantChest", O::kExitMerchantChest,
         [](Player&, const eng::TriggerInfo&) { MerchantChestPanel::HidePanel(); });
  return true;
}();

}  // namespace
}  // namespace game
