#pragma once
// A component that records every hook it receives, shared by the engine tests.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace enginetest {

// Every recorder appends "<object>.<hook>" to one journal.
std::vector<std::string>& journal();

class Recorder : public eng::Component {
 public:
  int value = 0;
  std::string label;
  eng::ObjRef other;
  std::vector<eng::ObjRef> others;

  void Awake() override { note("Awake"); }
  void OnEnable() override { note("OnEnable"); }
  void Start() override { note("Start"); }
  void FixedUpdate() override { note("FixedUpdate"); }
  void Update() override { note("Update"); }
  void LateUpdate() override { note("LateUpdate"); }
  void OnDisable() override { note("OnDisable"); }
  void OnDestroy() override { note("OnDestroy"); }
  void OnApplicationPause(bool p) override { note(p ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { note("Quit"); }

  void Bump() { ++value; }
  void Add(int n) { value += n; }
  void SetLabel(const std::string& s) { label = s; }

  void note(const char* hook) { journal().push_back(gameObject().name + "." + hook); }
};

// Only Awake: costs nothing per frame.
class Quiet : public eng::Component {
 public:
  int awakes = 0;
  void Awake() override { ++awakes; }
};

}  // namespace enginetest
