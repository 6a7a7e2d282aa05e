/*
 * Points the resource loader at an empty, per-process temporary folder and registers JSON
 * templates in memory, so a started SDK finds what the test put there. The constructor switches
 * folders before it registers the application configuration, and shipped() still reads the real
 * files because it goes through the saved path. Templates have to be registered before startSdk()
 * loads the scene; the destructor puts the folder back and then deletes the temporary one.
 */
#include "services_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/registry.h"
#include "engine/resources.h"

namespace sdkservices {

ISLE_COMPONENT(HeldModule, vorn::BaseInitializer) {
  t.field("key", &HeldModule::key);
  t.field("finishOnStart", &HeldModule::finishOnStart);
}

ServicesSdkTest::ServicesSdkTest()
    : savedContent_(eng::Resources::contentDir()),
      empty_(std::filesystem::temp_directory_path() / ("isle_sdk_services_" + std::to_string(::getpid()))) {
  std::filesystem::create_directories(empty_ / "resources");
  eng::Resources::setContentDir(empty_.string());
  eng::Resources::clearCache();
  // The SDK object reports a missing application configuration; tests of the
  // service modules start from the shipped one.
  shipped("VornConfigs/AppConfiguration");
}

ServicesSdkTest::~ServicesSdkTest() {
  eng::Resources::setContentDir(savedContent_);
  eng::Resources::clearCache();
  // The error_code overload reports a failed delete through ec instead of throwing, which would
  // end the program from inside a destructor.
  std::error_code ec;
  std::filesystem::remove_all(empty_, ec);
}

// The fields text is pasted in unescaped as JSON members: "finishOnStart": true yields {"type":
// "HeldModule", "finishOnStart": true}. Without fields the comma is dropped too, as it would break
// the JSON.
void ServicesSdkTest::module(const std::string& name, const std::string& type, const std::string& fields) {
  resource("Initializers/" + name, R"({"object": {"name": ")" + name + R"(", "components": [{"type": ")" + type + "\"" +
                                       (fields.empty() ? "" : ", " + fields) + "}]}}");
}

void ServicesSdkTest::consent(bool finishAtOnce) {
  module("0_Consent", "HeldModule", std::string(R"("finishOnStart": )") + (finishAtOnce ? "true" : "false"));
}

void ServicesSdkTest::finishConsent() {
  auto* m = dynamic_cast<HeldModule*>(vorn::VornCore::Instance()->module(vorn::VornModuleKey::ConsentInitializer));
  ASSERT_NE(m, nullptr);
  m->finish();
}

void ServicesSdkTest::shipped(const std::string& path) {
  std::ifstream in(std::filesystem::path(savedContent_) / "resources" / (path + ".json"));
  ASSERT_TRUE(in) << "shipped resource " << path;
  std::stringstream text;
  text << in.rdbuf();
  resource(path, text.str());
}

void ServicesSdkTest::resource(const std::string& path, const std::string& json) {
  eng::Resources::addMemory(path, json);
}

vorn::VornCore* ServicesSdkTest::startSdk() {
  t.load(R"({"objects": [{"name": "VornSDK", "components": [{"type": "VornCore"}]}]})");
  return vorn::VornCore::Instance();
}

std::vector<std::string> ServicesSdkTest::linesStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : t.logTexts())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace sdkservices
