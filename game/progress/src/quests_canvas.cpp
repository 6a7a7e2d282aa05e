/*
 * Opens the quest board, fills it with a row for each visible quest and handles the presses on
 * those rows. show() creates the board from its template, then showClass() registers it, stops
 * game time and calls SetTab(), which rebuilds the whole list. Claiming a quest pays the reward,
 * sets its claimed flag and refreshes the board; starting one turns its showTarget text into
 * mission guidance and closes the board. Game time stands still from showClass() until hideClass()
 * finishes, so tweens and waits here run on unscaled time.
 */
#include "progress/quests_canvas.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/audio_manager.h"
#include "core/levelled.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "progress/screen_arrow.h"
#include "sdk/vorn_core.h"

namespace game {
namespace {

// The open board of the running world.
using OpenBoard = eng::WorldInstance<QuestsCanvas>;

bool listed(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void setActive(const eng::ObjRef& o, bool on) {
  if (eng::GameObject* g = o.get()) g->setActive(on);
}

// The stocked child of the same parent nearest to `from` (the object itself
// counts): guidance toward wood leads to the nearest tree that has some.
eng::GameObject* nearestStocked(eng::GameObject& of, const glm::vec3& from) {
  // An object at the root has no siblings to compare, so it is its own answer.
  eng::GameObject* parent = of.parent();
  if (!parent) return &of;
  eng::GameObject* best = nullptr;
  float bestDistance = 0.f;
  for (eng::GameObject* c : parent->children()) {
    if (!c->activeInHierarchy()) continue;
    const InventorySystem* inv = c->getComponent<InventorySystem>();
    // Empty stocks are passed over even when they are closer: with an empty tree at distance 2 and
    // a stocked one at 6, the one at 6 is chosen.
    if (!inv || inv->isEmpty()) continue;
    const float d = glm::distance(from, c->transform().position());
    // The comparison is strict, so of two equally near children the first in the list wins.
    if (!best || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // When no sibling has stock the named object is still returned, so the caller never has to
  // handle null.
  return best ? best : &of;
}

}  // namespace

// ---- the board ------------------------------------------------------------------

QuestsCanvas* QuestsCanvas::create() {
  const eng::Template* tmpl = eng::Resources::loadTemplate(kTemplatePath);
  if (!tmpl) {
    eng::log::error("QuestsCanvas: no template '{}' in the resources; the quest board cannot open", kTemplatePath);
    return nullptr;
  }
  eng::World& w = eng::World::get();
  eng::GameObject* o = w.instantiate(*tmpl);
  o->name = kObjectName;
  auto* board = o->getComponent<QuestsCanvas>();
  // The instance is removed at once so that a faulty template leaves no stray object in the world;
  // board is null here, and that is what the caller receives.
  if (!board) {
    eng::log::error("QuestsCanvas: template '{}' has no QuestsCanvas component", kTemplatePath);
    w.destroyImmediate(o);
  }
  return board;
}

QuestsCanvas* QuestsCanvas::show() {
  // A second press while the board is open (or closing) opens no second one.
  if (QuestsCanvas* open = current()) return open;
  // Game time is stopped in showClass(), not in create(), so a board that fails to load leaves the
  // game running.
  QuestsCanvas* board = create();
  return board ? board->showClass() : nullptr;
}

QuestsCanvas* QuestsCanvas::current() { return OpenBoard::get(); }

// Only reports the bad ids. They stay in the lists and simply match no row in SetTab().
void QuestsCanvas::Start() {
  // Authored tutorial ids that name no quest would never show an arrow.
  auto report = [](const std::vector<int>& ids, const char* type) {
    const auto& quests = QuestsController::Data().questsContainer.List;
    for (int id : ids)
      if (std::none_of(quests.begin(), quests.end(), [id](const QuestDefiniton& q) { return q.id == id; }))
        eng::log::error("QuestsCanvas: the {} tutorial arrow names quest {}, which is not in the quest list", type, id);
  };
  report(tutorialArrowQuestClaimIds, "Claim");
  report(tutorialArrowQuestShowIds, "Show");
}

QuestsCanvas* QuestsCanvas::showClass() {
  OpenBoard::set(*this);
  // The panel and the arrow are reset before SetTab() runs below, because that call may start a
  // tutorial that uses both.
  setActive(tutorialPanel, false);
  SetArrow2d(nullptr);
  // The body pops from 0.9 to full size. The tween must be unscaled, as the time scale drops to 0
  // a few lines further on.
  if (eng::RectTransform* body = insideBgr.get()) {
    body->transform().localScale = glm::vec3(0.9f);
    gameObject().world().tweens().scale(body->transform(), 1.f, 0.3f).ease(eng::Ease::OutBack).unscaled();
  }
  // Saved before the stop. In the other order prevTimeScale would hold 0, and closing the board
  // would leave the game frozen.
  prevTimeScale = eng::Time::timeScale();
  eng::Time::setTimeScale(0.f);
  SetTab(tabIndex);
  return this;
}

void QuestsCanvas::hideClass() {
  // The board stays registered while it shrinks, so a second close can still arrive; it must not
  // start a second tween or run finish twice.
  if (closing_) return;
  closing_ = true;
  // The tween ends 0.3 seconds later, so the callback looks the board up again through a reference
  // instead of trusting a raw this.
  eng::Ref<QuestsCanvas> self(this);
  auto finish = [self] {
    QuestsCanvas* board = self.get();
    if (!board) return;
    // Time resumes and the slot is released before the object goes, so the next show() builds a
    // new board instead of getting this one back.
    eng::Time::setTimeScale(board->prevTimeScale);
    OpenBoard::release(*board);
    board->gameObject().world().destroy(&board->gameObject());
  };
  // Without a body there is no tween to wait for, so the board closes immediately.
  if (eng::RectTransform* body = insideBgr.get())
    gameObject()
        .world()
        .tweens()
        .scale(body->transform(), 0.f, 0.3f)
        .ease(eng::Ease::InBack)
        .unscaled()
        .onComplete(finish);
  else
    finish();
}

// Reads the rows from the children of the list on each call, so there is no second list to keep in
// step with SetTab(). Inactive children and those without a QuestItem are left out.
std::vector<QuestItem*> QuestsCanvas::rows() const {
  std::vector<QuestItem*> out;
  if (eng::RectTransform* c = contents.get())
    for (eng::GameObject* child : c->gameObject().children())
      if (child->activeSelf())
        if (auto* row = child->getComponent<QuestItem>()) out.push_back(row);
  return out;
}

void QuestsCanvas::SetTab(int index) {
  tabIndex = index;
  eng::RectTransform* list = contents.get();
  if (!list) return;
  eng::World& w = gameObject().world();
  // Rows go at the end of the frame (a row's own press may be what refreshes);
  // switched off and detached now so the list is rebuilt at once.
  std::vector<eng::GameObject*> old = list->gameObject().children();
  // The loop runs over a copy, because detaching a child changes the list's own children.
  for (eng::GameObject* child : old) {
    child->setActive(false);
    child->setParent(nullptr, false);
    w.destroy(child);
  }
  // Only tab 0 has content. Any other index leaves the list emptied by the loop above.
  if (tabIndex != 0 || !questItemPrefab) return;
  QuestsController* qc = QuestsController::Instance();
  // At most one tutorial starts per fill, since the board has a single panel and a single arrow.
  // The first matching quest in list order gets it.
  bool tutorialStarted = false;
  for (QuestDefiniton& quest : QuestsController::Data().questsContainer.List) {
    if (!quest.IsVisible()) continue;
    eng::GameObject* o = w.instantiate(*questItemPrefab, &list->gameObject());
    auto* row = o->getComponent<QuestItem>();
    // Every row comes from the same template, so the fill stops at the first failure instead of
    // logging the same error for each quest.
    if (!row) {
      eng::log::error("QuestsCanvas: the row template '{}' has no QuestItem", questItemPrefab->path());
      w.destroyImmediate(o);
      return;
    }
    // The row keeps a pointer into the quest list, so that list must not be resized while rows
    // exist. init() also has to come before the tutorial checks, which read the button states it
    // sets.
    row->init(this, &quest, qc ? qc->getInventoryItemByName(quest.reward) : nullptr);
    if (tutorialStarted) continue;
    eng::GameObject* claim = row->claimButton.get();
    eng::GameObject* start = row->startButton.get();
    // Claim is tested before Show, so a quest in both lists gets the Claim arrow when it is
    // claimable. Show needs an active start button, which init() leaves on only for an unfinished
    // quest with a showTarget.
    if (listed(tutorialArrowQuestClaimIds, quest.id) && !GetTutorialArrowShown("Claim", quest.id) &&
        quest.GetState() == QuestState::CLAIMABLE && claim) {
      startRoutine(ShowTutorial(claim->getComponent<eng::Button>(), "Claim", quest.id));
      tutorialStarted = true;
    } else if (listed(tutorialArrowQuestShowIds, quest.id) && !GetTutorialArrowShown("Show", quest.id) && start &&
               start->activeSelf()) {
      startRoutine(ShowTutorial(start->getComponent<eng::Button>(), "Show", quest.id));
      tutorialStarted = true;
    }
  }
  eng::LayoutRebuilder::forceRebuild(*list);
}

bool QuestsCanvas::GetTutorialArrowShown(std::string_view type, int id) {
  // Type and id together form the key: "Claim" and 7 give "TutorialArrowShownClaim7", so a quest's
  // Claim and Show arrows are remembered separately.
  return eng::prefs().getInt(fmt::format("TutorialArrowShown{}{}", type, id), 0) == 1;
}

void QuestsCanvas::SetTutorialArrowShown(std::string_view type, int id) {
  eng::prefs().setInt(fmt::format("TutorialArrowShown{}{}", type, id), 1);
}

// The parameters are taken by value because the routine outlives the call that starts it.
eng::Routine QuestsCanvas::ShowTutorial(eng::Ref<eng::Button> button, std::string type, int questId) {
  // A wait on game time would not end while the board holds the time scale at 0.
  co_await eng::WaitRealtime{0.5f};
  eng::Button* b = button.get();
  eng::GameObject* panel = tutorialPanel.get();
  // A refresh during the wait may have destroyed the row. Leaving here also skips the shown flag,
  // so the arrow gets another chance on a later fill.
  if (!b || !panel) co_return;
  panel->setActive(true);
  // The button is moved under the panel for the tutorial, so its old parent is kept for the press
  // handler to put it back.
  eng::ObjRef parent(b->gameObject().parent());
  auto* rect = b->gameObject().getComponent<eng::RectTransform>();
  if (rect) rect->setParent(panel, true);
  eng::Ref<QuestsCanvas> self(this);
  // addListener() returns the id only after the lambda has been made. Sharing the int lets the
  // lambda's copy see the value assigned afterwards.
  auto id = std::make_shared<int>(0);
  *id = b->onClick.addListener([self, button, parent, id] {
    QuestsCanvas* board = self.get();
    eng::Button* pressed = button.get();
    if (!pressed) return;
    // The listener serves one press only; later presses run just the button's ordinary listeners.
    pressed->onClick.removeListener(*id);
    if (!board) return;
    board->SetArrow2d(nullptr);
    if (auto* r = pressed->gameObject().getComponent<eng::RectTransform>()) r->setParent(parent.get(), true);
    setActive(board->tutorialPanel, false);
  });
  SetArrow2d(rect);
  // The flag is set when the arrow appears, not when the button is pressed, so closing the board
  // without pressing still counts as shown.
  SetTutorialArrowShown(type, questId);
}

void QuestsCanvas::SetArrow2d(eng::RectTransform* rect) {
  // A null rect hides the arrow. The unscaled clock keeps it bouncing while the board stops time.
  if (eng::RectTransform* a = arrowRect.get()) pointScreenArrow(*a, rect, ArrowClock::Unscaled);
}

// ---- a row --------------------------------------------------------------------------

void QuestItem::init(QuestsCanvas* board, QuestDefiniton* quest, const InventoryItem* reward) {
  owner = board;
  definition = quest;
  rewardInventoryItem = reward;
  if (!quest) return;
  // The switch acts on the bar's parent, so the frame and the fill inside it appear and vanish
  // together.
  if (eng::Image* bar = progressBar.get())
    if (eng::GameObject* frame = bar->gameObject().parent()) frame->setActive(quest->showProgressBar);
  if (eng::Text* t = titleText.get()) t->setText(quest->title);
  if (eng::Image* i = rewardImage.get()) i->sprite = reward ? reward->itemSprite : std::string();
  if (eng::Text* t = rewardText.get()) t->setText(std::to_string(quest->rewardAmount));
  const int progress = quest->progress();
  if (eng::Text* t = progressText.get()) t->setText(fmt::format("{} / {}", progress, quest->goal));
  // The casts matter: 3 of 10 gives 0.3, where integer division would give 0. A goal of 0 or less
  // shows a full bar instead of dividing by zero.
  if (eng::Image* bar = progressBar.get())
    bar->setFillAmount(quest->goal > 0 ? static_cast<float>(progress) / static_cast<float>(quest->goal) : 1.f);
  // The claim and start buttons exclude each other. A claimable quest offers only the claim;
  // otherwise the start button appears if there is a target to show, reading HIDE once guidance
  // has started.
  if (quest->GetState() == QuestState::CLAIMABLE) {
    setActive(startButton, false);
    setActive(claimButton, true);
  } else {
    setActive(claimButton, false);
    if (!quest->showTarget.empty()) {
      setActive(startButton, true);
      setActive(showIndicator, !quest->isStarted);
      if (eng::Text* t = showText.get()) t->setText(quest->isStarted ? "HIDE" : "SHOW");
    } else {
      setActive(startButton, false);
    }
  }
  // Starts at zero size and grows in, unscaled because the board has stopped game time.
  transform().localScale = glm::vec3(0.f);
  gameObject().world().tweens().scale(transform(), 1.f, 0.3f).unscaled();
}

void QuestItem::OnClaimClick() {
  QuestDefiniton* quest = definition;
  // The state is read again on each press. A second press while the row is still shrinking finds
  // the quest COMPLETED and pays nothing.
  if (!quest || quest->GetState() != QuestState::CLAIMABLE) return;
  if (FloatingTextSpawner* ft = FloatingTextSpawner::instance()) {
    glm::vec2 at{0.f};
    if (eng::Image* i = rewardImage.get())
      if (auto* r = i->gameObject().getComponent<eng::RectTransform>()) {
        at = r->canvasPosition();
        // Moves the origin to the middle of the canvas: on a canvas of 1000 by 2000, the position
        // (500, 1000) becomes (0, 0).
        if (eng::Canvas* c = r->rootCanvas()) at -= c->canvasRect().size() * 0.5f;
      }
    ft->SpawnFloatingTextUI(rewardInventoryItem ? rewardInventoryItem->itemSprite : std::string(),
                            fmt::format("+{}", quest->rewardAmount), at.x, at.y, 2.f);
  }
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::RewardClaimed);
  eng::Haptics::get().pulse(eng::HapticPulse::Success);
  if (InventorySystem* bag = InventoryUtil::playerInventory(); bag && rewardInventoryItem)
    bag->addInventory(rewardInventoryItem, quest->rewardAmount);
  // The flag must be set before the recount below, or the badge would still include this quest.
  quest->setClaimed(true);
  if (QuestsController* qc = QuestsController::Instance()) qc->CheckClaimableCount();
  // The callback holds the board and not the row, and the refresh waits for the shrink to end
  // because it removes the row being animated.
  eng::Ref<QuestsCanvas> board = owner;
  gameObject().world().tweens().scale(transform(), 0.f, 0.3f).unscaled().onComplete([board] {
    if (QuestsCanvas* b = board.get()) b->Refresh();
  });
  // This key is separate from the claimed flag: quest 7 writes "quest_7" here, while isClaimed()
  // reads "Quest_7_Claimed".
  eng::prefs().setInt(fmt::format("quest_{}", quest->id), 1);
  vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("QuestClaimID_{}", quest->id), 0.f, {}});
  // Guidance toward this quest has reached its end with the claim.
  Missions::checkObjective();
}

void QuestItem::OnStartClick() {
  QuestDefiniton* quest = definition;
  MissionSystem* ms = Missions::instance();
  if (!quest || !ms) return;
  // The same button also ends guidance. That happens only if the current objective is guidance for
  // this very quest; in other cases the press goes on to set it up anew.
  if (MissionObjective* current = ms->currentObjective();
      current && current->relatedQuestDefiniton == quest && current->isGuidance() && quest->isStarted) {
    ms->removeGuidance();
    if (QuestsCanvas* b = owner.get()) b->Refresh();
    return;
  }
  if (quest->showTarget.empty()) return;
  const std::string& spec = quest->showTarget;
  // showTarget is "first" or "first,second". "Wood,Tree1" gives "Wood" and "Tree1"; with no comma,
  // npos makes substr() take the whole text. Spaces are not trimmed, so they count as part of a
  // name.
  const std::size_t comma = spec.find(',');
  const std::string first = spec.substr(0, comma);
  const std::string second = comma == std::string::npos ? std::string() : spec.substr(comma + 1);
  eng::World& w = gameObject().world();
  eng::GameObject* player = w.find("Player");
  const glm::vec3 from = player ? player->transform().position() : glm::vec3(0.f);

  MissionObjective objective;
  QuestsController* qc = QuestsController::Instance();
  // The first name is tried as an inventory item and only then as a world object, so an item wins
  // when both share a name. For an item, the second name is optional and gives the place to lead
  // to.
  if (const InventoryItem* item = qc ? qc->getInventoryItemByName(first) : nullptr) {
    objective.product = item;
    if (eng::GameObject* t = second.empty() ? nullptr : w.find(second)) {
      // An object with an inventory but no Levelled is treated as one of several sources, and its
      // nearest stocked sibling may take its place.
      if (t->getComponent<InventorySystem>() && !t->getComponent<Levelled>()) t = nearestStocked(*t, from);
      objective.cameraTarget = t;
    }
    objective.amount = quest->goal;
    objective.title = quest->title;
  } else if (eng::GameObject* o = w.find(first)) {
    objective.relatedObject = o;
    eng::GameObject* cam = second.empty() ? nullptr : w.find(second);
    // Without a second name the arrow leads to the object itself.
    objective.cameraTarget = cam ? cam : o;
    objective.showIndicator = true;
    objective.amount = 999999;
    objective.level = 999999;
    objective.title = quest->title;
  }
  // Both branches above copy the quest title, so an empty one is the sign that neither matched. A
  // quest therefore needs a title to be guided.
  if (objective.title.empty()) {
    eng::log::warn("QuestItem: quest {} shows \"{}\", which names no item or active object; nothing to guide to",
                   quest->id, spec);
    return;
  }
  // The old guidance goes only after the new target is known to exist, so a failed lookup leaves
  // the current one in place.
  ms->removeGuidance();
  // This link is how the next press on the same quest recognises its own guidance and removes it.
  objective.relatedQuestDefiniton = quest;
  ms->insertGuidance(std::move(objective));
  // Closing also gives back the time scale, so the player can follow the guidance at once.
  if (QuestsCanvas* b = owner.get()) b->hideClass();
}

// ---- registration ---------------------------------------------------------------------

ISLE_COMPONENT(QuestsCanvas, eng::Component) {
  using C = QuestsCanvas;
  t.field("insideBgr", &C::insideBgr);
  t.field("contents", &C::contents);
  t.field("questItemPrefab", &C::questItemPrefab);
  t.field("tutorialPanel", &C::tutorialPanel);
  t.field("arrowRect", &C::arrowRect);
  t.field("tutorialArrowQuestClaimIds", &C::tutorialArrowQuestClaimIds);
  t.field("tutorialArrowQuestShowIds", &C::tutorialArrowQuestShowIds);
  t.field("tabIndex", &C::tabIndex);
  t.field("prevTimeScale", &C::prevTimeScale);
  t.op("onCloseClick", &C::onCloseClick);
  t.op("Refresh", &C::Refresh);
  t.op("SetTab", &C::SetTab);
}

// definition and rewardInventoryItem are not registered as fields; init() sets them for each new
// row.
ISLE_COMPONENT(QuestItem, eng::Component) {
  using Q = QuestItem;
  t.field("owner", &Q::owner);
  t.field("selfRect", &Q::selfRect);
  t.field("titleText", &Q::titleText);
  t.field("progressText", &Q::progressText);
  t.field("rewardText", &Q::rewardText);
  t.field("showText", &Q::showText);
  t.field("rewardImage", &Q::rewardImage);
  t.field("progressBar", &Q::progressBar);
  t.field("startButton", &Q::startButton);
  t.field("showIndicator", &Q::showIndicator);
  t.field("claimButton", &Q::claimButton);
  t.op("OnStartClick", &Q::OnStartClick);
  t.op("OnClaimClick", &Q::OnClaimClick);
}

}  // namespace game
