#pragma once
// Calls the inventory model makes into systems built on top of it: the
// progress counters, the mission check and the refresh of open building
// menus. Each hook has one receiver, registered by that system when it
// starts; until one registers, a call does nothing.
//
//   class QuestsController : public eng::Component {
//     game::InventoryHooks::Registration counters_;
//     void Awake() override {
//       counters_ = game::InventoryHooks::onCounterReport(
//           [this](const std::string& key, int value, bool add) { AddQuestData(key, value, add); });
//     }
//   };
//
// A registration ends when its token is destroyed or reset, so a receiver
// that goes away with its component never gets a call afterwards. A newer
// registration replaces an older one.
#include <functional>
#include <string>

namespace game {

class InventoryHooks {
 public:
  using CounterReport = std::function<void(const std::string& key, int value, bool add)>;
  using Call = std::function<void()>;

  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& o) noexcept : slot_(o.slot_), serial_(o.serial_) { o.slot_ = -1; }
    Registration& operator=(Registration&& o) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { reset(); }
    void reset();
    bool active() const;

   private:
    friend class InventoryHooks;
    Registration(int slot, unsigned serial) : slot_(slot), serial_(serial) {}
    int slot_ = -1;
    unsigned serial_ = 0;
  };

  // Progress counters: a report (key, value, add) with add = false to set.
  [[nodiscard]] static Registration onCounterReport(CounterReport fn);
  // The mission check, run after anything that might complete the current objective.
  [[nodiscard]] static Registration onMissionCheck(Call fn);
  // Refresh of every open building menu.
  [[nodiscard]] static Registration onMenusSync(Call fn);

  static void reportCounter(const std::string& key, int value, bool add);
  static void checkMission();
  static void syncMenus();
};

}  // namespace game
