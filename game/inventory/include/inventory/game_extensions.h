#pragma once
// Small list and hierarchy helpers.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/random.h"

namespace eng {
class GameObject;
}

namespace game {

class GameExtensions {
 public:
  // One element chosen with the engine's uniform integer range. The list
  // must not be empty.
  template <class T>
  static T& GetRandom(std::vector<T>& list) {
    return list[static_cast<std::size_t>(eng::Random::range(0, static_cast<int>(list.size())))];
  }
  template <class T>
  static const T& GetRandom(const std::vector<T>& list) {
    return list[static_cast<std::size_t>(eng::Random::range(0, static_cast<int>(list.size())))];
  }

  // In-place Fisher-Yates shuffle with one generator shared by every call.
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    std::size_t n = list.size();
    while (n > 1) {
      std::uniform_int_distribution<std::size_t> pick(0, n - 1);
      std::size_t k = pick(shuffleGenerator());
      --n;
      std::swap(list[k], list[n]);
    }
  }
  // Makes the shuffle order reproducible (tests, replays). By default the
  // generator is seeded from the system once per process.
  static void seedShuffle(std::uint64_t seed);

  // Destroys every child at the end of the frame and detaches them at once,
  // so the parent reports no children immediately.
  static void DestroyAllChildren(eng::GameObject& parent);
  static void DestroyAllChildrenImmediate(eng::GameObject& parent);
  // Mean world position of the children; the parent's own position when it
  // has none.
  static glm::vec3 GetGroupCenterPosition(const eng::GameObject& parent);

 private:
  static std::mt19937_64& shuffleGenerator();
};

}  // namespace game
