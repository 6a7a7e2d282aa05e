/*
 * Forwards a component's calls to its owning object, and its routines and delayed operations to
 * the scheduler of that object's world. Apart from isActiveAndEnabled, these calls dereference the
 * owner, so the component must already belong to an object.
 */
#include "engine/component.h"

#include "engine/object.h"
#include "engine/scheduler.h"
#include "engine/world.h"

namespace eng {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name; }

void Component::setEnabled(bool on) { object_->world().setComponentEnabled(*this, on); }

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

RoutineHandle Component::startRoutine(Routine routine) {
  return object_->world().scheduler().start(*this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle& handle) {
  object_->world().scheduler().stop(handle);
  // The caller's handle is emptied too, so it no longer refers to the stopped routine.
  handle = {};
}

void Component::stopAllRoutines() { object_->world().scheduler().stopAll(*this); }

void Component::invoke(std::string_view op, float delay) {
  // The last argument is negative for a single call; invokeRepeating passes zero or more.
  object_->world().scheduler().invoke(*this, std::string(op), delay, -1.0);
}

void Component::invokeRepeating(std::string_view op, float delay, float rate) {
  // A rate that is not positive becomes 0, so it cannot be mistaken for the -1 of a single call.
  object_->world().scheduler().invoke(*this, std::string(op), delay, rate > 0 ? rate : 0.0);
}

void Component::cancelInvoke() { object_->world().scheduler().cancelInvoke(*this, {}); }
void Component::cancelInvoke(std::string_view op) { object_->world().scheduler().cancelInvoke(*this, op); }
bool Component::isInvoking(std::string_view op) const { return object_->world().scheduler().isInvoking(*this, op); }

}  // namespace eng
