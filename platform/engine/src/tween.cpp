#include "engine/tween.h"

#include "engine/world.h"

namespace eng {

TweenManager::TweenManager(World& w) : world_(w) {}
TweenManager::~TweenManager() = default;
void TweenManager::advance(float, float) {}
bool TweenManager::isActive(TweenId) const { return false; }
void TweenManager::targetDestroyed(SlotId) {}
std::size_t TweenManager::activeCount() const { return 0; }

}  // namespace eng
