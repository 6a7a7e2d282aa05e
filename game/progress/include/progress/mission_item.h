#pragma once
// A component that can be the subject of a mission objective (its
// `relatedObject`) answers whether that objective is done.
//
// This header is deliberately free of includes so that any game folder can
// implement the interface without pulling in the progress library:
//
//   class InventorySystem : public eng::Component, public game::IMissionItem {
//    public:
//     bool completed(const game::MissionObjective& objective) const override;
//   };
//
// The mission system finds the answer by looking through the components of the
// objective's related object for the first one that implements this interface.
// Implementers must not change game state here: the check runs on every call
// of the mission hook and may run several times per frame.
namespace game {

struct MissionObjective;

class IMissionItem {
 public:
  virtual ~IMissionItem() = default;
  virtual bool completed(const MissionObjective& objective) const = 0;
  // A subject whose objective counts units done elsewhere (a production
  // crafter counting crafted units) answers true: the objective is then done
  // once its `counter` reaches its `amount`, and completed() is not asked.
  virtual bool countsUnits() const { return false; }
};

}  // namespace game
