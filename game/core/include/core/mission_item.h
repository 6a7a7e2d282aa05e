#pragma once
// A component that can be the subject of a mission objective (its
// `relatedObject`) answers whether that objective is done.
//
// It sits in the bottom layer, free of includes, so that every game folder
// (the inventory below the missions too) can implement it without depending
// on the progress library:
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
  // A subject whose objective counts units done elsewhere (an enemy or a
  // camp counting defeats, a production crafter counting crafted units)
  // answers true: the objective is then done once its `counter` reaches its
  // `amount`, and completed() is not asked. Such a subject wins over the
  // other mission items on its object (an enemy's loot inventory).
  virtual bool countsUnits() const { return false; }
  // Called while a counted objective about this subject is not done and has
  // no camera target: the subject may pick one (an enemy points the arrow at
  // the closest living enemy). The only hook allowed to touch the objective.
  virtual void leadTo(MissionObjective& objective) const {}
};

}  // namespace game
