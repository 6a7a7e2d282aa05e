/*
 * Turns raw bytes into text and pushes it through the readers of quest formulas, scenes, remote
 * values and stored JSON. Each target calls setUp first and then works on objects of its own,
 * while log settings, the JSON limit and the resource cache are shared by the whole process. Text
 * that a reader accepts is used once more, by running a frame, instantiating or writing it back.
 * Each target returns 0 whether the text was accepted or refused.
 */
#include "targets.h"

#include <glm/vec3.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_limits.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "progress/quest_formula.h"
#include "progress/quest_store.h"
#include "sdk/remote_config_manager.h"
#include "services/firebase.h"

namespace islefuzz {
namespace {

// The explicit size keeps zero bytes inside the input and needs no terminator after it.
std::string text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

void setUp() {
  // Every target calls setUp itself, so the flag turns repeated calls into no-ops.
  static bool done = false;
  if (done) return;
  done = true;
  eng::log::setConsole(false);
  eng::log::setCapture(false);
  eng::defaultJsonLimits().maxBytes = std::size_t{1} << 16;
}

int formula(const std::uint8_t* data, std::size_t size) {
  setUp();
  const std::string f = text(data, size);
  game::FormulaResult r = game::evaluateFormulaText(f);
  if (r.error) (void)game::formulaErrorLine(f, r.message);
  // As the quest store hands it over: names replaced by counter values.
  std::string replaced = f;
  for (std::string_view key : {"Wood", "WoodCollect", "Stone", "1", "e"}) {
    // Checked before each replacement because short keys grow the text: one "e" becomes the three
    // characters "-12". The last growth may still pass the limit, so the evaluator also meets
    // overlong text.
    if (replaced.size() > game::kMaxFormulaLength) break;
    game::replaceAll(replaced, key, "-12");
  }
  (void)game::evaluateFormulaText(replaced);
  return 0;
}

int loader(const std::uint8_t* data, std::size_t size) {
  setUp();
  const std::string json = text(data, size);
  eng::WorldOptions options;
  options.prefs = eng::Prefs::inMemory();
  eng::World world(std::move(options));
  if (world.loadSceneJson(json, "fuzz-scene.json")) world.frame(0.02);
  // Replaces the previous input; the bundled resources stay cached.
  eng::Resources::addMemory("Fuzz/Input", json);
  if (const eng::Template* t = eng::Resources::loadTemplate("Fuzz/Input")) world.instantiate(*t);
  (void)eng::Resources::loadAsset("Fuzz/Input");
  return 0;
}

int remoteValue(const std::uint8_t* data, std::size_t size) {
  setUp();
  const std::string value = text(data, size);
  const svc::RemoteConfigValue v(value);
  (void)v.longValue();
  (void)v.doubleValue();
  (void)v.booleanValue();
  for (vorn::RemoteVariableType type : {vorn::RemoteVariableType::Int, vorn::RemoteVariableType::Float,
                                        vorn::RemoteVariableType::String, vorn::RemoteVariableType::Bool}) {
    // Caught per type, so a refusal as Int still lets Float, String and Bool run. Other exceptions
    // leave the target.
    try {
      vorn::RemoteVariable variable("key", value, type);
      (void)variable.IntegerValue;
    } catch (const std::invalid_argument&) {
      // A value that is not of the declared type: refused, as documented.
    }
  }
  return 0;
}

int storedJson(const std::uint8_t* data, std::size_t size) {
  setUp();
  const std::string stored = text(data, size);
  glm::vec3 at(1.f);
  std::string error;
  if (eng::fromJsonText(stored, at, &error)) (void)eng::toJsonText(at);
  std::vector<glm::vec3> many;
  (void)eng::fromJsonText(stored, many, &error);
  game::QuestStore store;
  if (store.loadJson(stored, error)) (void)store.toJson();
  auto prefs = eng::Prefs::inMemory();
  prefs->setString("Value", stored);
  (void)eng::keepAside(*prefs, "Value", "Value.unreadable");
  return 0;
}

}  // namespace islefuzz
