/*
 * Holds the one journal that recorders share and registers the test components, so scene JSON and
 * authored events can set Recorder fields and call its operations by name.
 */
#include "recorder.h"

#include "engine/registry.h"

namespace enginetest {
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}
}  // namespace enginetest

using enginetest::Quiet;
using enginetest::Recorder;

ISLE_COMPONENT(Recorder, eng::Component) {
  t.field("value", &Recorder::value);
  t.field("label", &Recorder::label);
  t.field("other", &Recorder::other);
  t.field("others", &Recorder::others);
  t.op("Bump", &Recorder::Bump);
  t.op("Add", &Recorder::Add);
  t.op("SetLabel", &Recorder::SetLabel);
}

ISLE_COMPONENT(Quiet, eng::Component) {}
