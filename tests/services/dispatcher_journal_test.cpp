// The stand-ins' shared base: frame-delayed completions on the main thread,
// the per-service event journal and the settings file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/time.h"
#include "services/ad_mediation.h"
#include "services/journal.h"
#include "services/service_hub.h"
#include "services/settings.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// A save folder of its own for one test; the process-wide folder is cleared
// again afterwards so other tests keep their journals in memory.
class SaveFolder {
 public:
  // The process id keeps test processes running side by side out of each other's folders, and the
  // first remove_all clears what an earlier run may have left. Tests declare the folder before
  // their TestWorld, so it is set before the world starts and is still there when the world ends.
  explicit SaveFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("isle_services_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    svc::setSaveFolder(path_);
  }
  // The setting is cleared before the files go, so nothing is pointed at a deleted folder. The
  // error_code overload keeps a failed removal from throwing out of a destructor.
  ~SaveFolder() {
    svc::setSaveFolder({});
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the caller goes on to build a world.
  void write(const std::string& file, const std::string& text) const { std::ofstream(path_ / file) << text; }
  // A file that does not exist gives an empty list, since the first getline already fails.
  std::vector<std::string> lines(const std::string& file) const {
    std::ifstream in(path_ / file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

 private:
  fs::path path_;
};

TEST(MainThreadDispatcher, RunsEachCompletionAfterItsFramesAndSecondsInPostingOrder) {
  isletest::TestWorld t;
  svc::MainThreadDispatcher& d = svc::ServiceHub::get().dispatcher();
  std::vector<std::string> ran;
  // Builds a completion that notes its name and the frame it ran in. The pointer what is copied,
  // while ran and t are referred to and must outlive the posts.
  auto at = [&](const char* what) {
    return [&ran, &t, what] { ran.push_back(what + std::string("@") + std::to_string(t.world().time().frameCount)); };
  };
  // Posted before frame 1 runs.
  d.post({3, 0.0}, at("three"));
  d.post({0, 0.0}, at("zero"));
  d.post({1, 0.0}, at("one-a"));
  d.post({1, 0.0}, at("one-b"));
  // 0.1 s of unscaled time at 0.02 s frames: due in frame 5 although the
  // frame count alone would allow frame 1.
  d.post({1, 0.1}, at("tenth"));
  t.step(6);
  // The longest wait was posted first and still runs at frame 3, so posting order only settles
  // ties such as one-a and one-b. A wait of 0 frames posted before frame 1 runs in frame 1. For
  // the last one, 0.1 / 0.02 gives 5 frames.
  EXPECT_THAT(ran, ElementsAre("zero@1", "one-a@1", "one-b@1", "three@3", "tenth@5"));
  EXPECT_EQ(d.pending(), 0u);
}

TEST(MainThreadDispatcher, CompletionPostedWhileRunningWaitsForTheNextFrame) {
  isletest::TestWorld t;
  svc::MainThreadDispatcher& d = svc::ServiceHub::get().dispatcher();
  std::vector<std::int64_t> frames;
  // The function posts itself again with no delay. If the dispatcher took in new posts while
  // running the current ones, all three runs would fall in frame 1. It is captured by reference,
  // so it has to stay alive until the last run.
  std::function<void()> again = [&] {
    frames.push_back(t.world().time().frameCount);
    if (frames.size() < 3) d.post({0, 0.0}, again);
  };
  d.post({1, 0.0}, again);
  // Five frames leave two idle ones after the third run, which would expose a further repeat.
  t.step(5);
  EXPECT_THAT(frames, ElementsAre(1, 2, 3));
}

TEST(MainThreadDispatcher, SecondsRunOnUnscaledTimeWhileGameTimeIsFrozen) {
  isletest::TestWorld t;
  bool ran = false;
  eng::Time::setTimeScale(0.f);
  svc::ServiceHub::get().dispatcher().post({1, 0.5}, [&] { ran = true; });
  // Half a second at 0.02 s a frame is 25 frames: after 24 it must still wait, and the next frame
  // releases it. With the time scale at 0, scaled time would never get there.
  t.step(24);
  EXPECT_FALSE(ran);
  t.step(1);
  EXPECT_TRUE(ran);
  // The scale is set through a static call and not on this world, so the test puts it back itself.
  eng::Time::setTimeScale(1.f);
}

TEST(EventJournal, AppendsOneJsonLinePerEventToTheServiceFileInTheSaveFolder) {
  // The folder stands outside both inner blocks, so it outlives the two worlds and the file can be
  // read once both have ended.
  SaveFolder folder("journal");
  {
    isletest::TestWorld t;
    svc::AdMediation& ads = svc::AdMediation::instance();
    ads.setSdkKey("secret-sdk-key-123");
    ads.initialize();
    t.step(3);
    EXPECT_EQ(ads.journal().file(), folder.path() / "ad_mediation.jsonl");
  }
  // A second run appends to the same file.
  {
    isletest::TestWorld t;
    svc::AdMediation::instance().setVerboseLogging(true);
  }
  const std::vector<std::string> lines = folder.lines("ad_mediation.jsonl");
  // Three events come from the first world and one from the second. A journal that truncated its
  // file when opened would leave just one.
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> calls;
  for (const std::string& l : lines) {
    const nlohmann::json j = nlohmann::json::parse(l);
    calls.push_back(j.at("call"));
    EXPECT_TRUE(j.contains("frame") && j.contains("time")) << l;
    // The SDK key is a credential: never written out.
    EXPECT_THAT(l, ::testing::Not(HasSubstr("secret-sdk-key")));
  }
  EXPECT_THAT(calls, ElementsAre("setSdkKey", "initialize", "sdkInitialized", "setVerboseLogging"));
  // Index 2 is sdkInitialized, answered at frame 2 because this test keeps the default start
  // latency.
  EXPECT_EQ(nlohmann::json::parse(lines[2]).at("frame"), 2);
}

TEST(EventJournal, FieldsOfEveryKindReadBackAsTheyWereGivenInNameOrder) {
  SaveFolder folder("fields");
  isletest::TestWorld t;
  // Two steps move the world off frame 0, so the frame field is checked against a value that could
  // not be a mere default.
  t.step(2);
  svc::EventJournal j("fields");
  const nlohmann::json list = {1, "two", nullptr};
  // The text mixes characters that JSON must escape with a two-byte and a three-byte UTF-8
  // sequence. The line feed matters most: written raw, it would split the event over two lines and
  // break the one-line-per-event format that the size check below relies on.
  const std::string tricky = "quote \" slash \\ tab \t line \n bell \x07 cafe \xc3\xa9 snow \xe2\x98\x83";
  j.record("kinds", {{"flag", true},
                     {"count", -3},
                     {"big", std::uint64_t{18446744073709551615u}},
                     {"ratio", 0.25},
                     {"whole", 2.0},
                     {"text", tricky},
                     {"none", nullptr},
                     {"list", list},
                     {"time", "given"}});  // a caller's field wins over the world's
  const nlohmann::json e = j.entries().at(0);
  EXPECT_EQ(e["call"], "kinds");
  EXPECT_EQ(e["frame"], 2);
  EXPECT_EQ(e["flag"], true);
  EXPECT_EQ(e["count"], -3);
  // This is the largest unsigned 64-bit value. It fits neither a signed integer nor a double
  // exactly, so it reads back intact only if it is kept unsigned all the way.
  EXPECT_EQ(e["big"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(e["ratio"], 0.25);
  // A double without a fraction must keep its decimal point in the text, or 2.0 would read back as
  // the integer 2.
  EXPECT_TRUE(e["whole"].is_number_float());
  EXPECT_EQ(e["text"], tricky);
  EXPECT_TRUE(e["none"].is_null());
  EXPECT_EQ(e["list"], list);
  EXPECT_EQ(e["time"], "given");
  // The line in the file is the same object, its names in order.
  const std::vector<std::string> lines = folder.lines("fields.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]), e);
  // The name big was given third and call was passed apart from the fields, yet big stands first,
  // as it sorts ahead of call and count.
  EXPECT_EQ(lines[0].find("{\"big\":"), 0u);
}

TEST(EventJournal, InvalidUtf8IsReplacedAndTheLineStillReads) {
  isletest::TestWorld t;
  svc::EventJournal j("utf8");
  // A stray continuation byte, a sequence cut short by an ASCII letter, a
  // lone lead byte at the end.
  j.record("bad", {{"text", std::string_view("a\x80"
                                             "b\xe2\x98"
                                             "c\xc3")}});
  // Each broken sequence becomes one replacement character, U+FFFD, even the two-byte one cut
  // short. The literals are split because b and c are hex digits and would otherwise be read as
  // part of the escape before them.
  EXPECT_EQ(j.entries().at(0)["text"],
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd"
            "c\xef\xbf\xbd");
}

TEST(EventJournal, MemoryKeepsTheLatestEntriesWithinItsCountAndItsText) {
  isletest::TestWorld t;
  svc::EventJournal many("many");
  for (int i = 0; i < 5000; ++i) many.record("n", {{"i", i}});
  std::vector<nlohmann::json> kept = many.entries();
  ASSERT_EQ(kept.size(), svc::EventJournal::kMemoryLimit);
  // The oldest entries go first. The numbers run from 0 to 4999, so the first one kept is 5000
  // minus the limit.
  EXPECT_EQ(kept.front()["i"], 5000 - static_cast<int>(svc::EventJournal::kMemoryLimit));
  EXPECT_EQ(kept.back()["i"], 4999);

  // Long lines: as many of the latest as fit in the text, whole and in order.
  svc::EventJournal wide("wide");
  // A thousand of these lines come to over 3 million characters. The bounds below, more than 300
  // and fewer than 400 lines kept, put the text limit at very roughly a million.
  const std::string filler(3000, 'x');
  for (int i = 0; i < 1000; ++i) wide.record("n", {{"i", i}, {"filler", filler}});
  kept = wide.entries();
  ASSERT_GT(kept.size(), 300u);
  ASSERT_LT(kept.size(), 400u);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // Counts back from the newest entry: with 340 kept, k = 0 must hold 660 and k = 339 must hold
    // 999. A gap or a swapped pair would break the run.
    EXPECT_EQ(kept[k]["i"], 1000 - static_cast<int>(kept.size() - k));
    EXPECT_EQ(kept[k]["filler"], filler);
  }
}

TEST(EventJournal, WithoutASaveFolderEventsStayInMemory) {
  isletest::TestWorld t;
  svc::AdMediation& ads = svc::AdMediation::instance();
  ads.initialize();
  EXPECT_TRUE(ads.journal().file().empty());
  // No frame has run, so the start is recorded as a call but not yet as completed.
  EXPECT_THAT(ads.journal().calls(), ElementsAre("initialize"));
}

TEST(ServiceSettings, FileInTheSaveFolderConfiguresTheStandIns) {
  SaveFolder folder("settings");
  folder.write("services.json", R"({
    "ad_mediation": {"fillRate": 0.25, "loadLatency": {"frames": 7, "seconds": 1.5}, "networkName": "Gull"},
    "remote_config": {"values": {"InterstitialInterval": "30", "Level": 4}}
  })");
  isletest::TestWorld t;
  const svc::AdMediationConfig& c = svc::AdMediation::instance().config();
  EXPECT_DOUBLE_EQ(c.fillRate, 0.25);
  EXPECT_EQ(c.loadLatency.frames, 7);
  EXPECT_DOUBLE_EQ(c.loadLatency.seconds, 1.5);
  EXPECT_EQ(c.networkName, "Gull");
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());
}

TEST(ServiceSettings, MisfitFieldsAreReportedByFileAndFieldAndKeepTheirDefaults) {
  SaveFolder folder("badsettings");
  folder.write("services.json", R"({
    "ad_mediation": {"fillRate": 3, "autoClose": "yes", "showLatency": {"frames": -1}},
    "tracking_prompt": {"answer": "Maybe"}
  })");
  isletest::TestWorld t;
  const svc::AdMediationConfig& c = svc::AdMediation::instance().config();
  // A freshly built config supplies the expected values, so the test keeps working when a default
  // changes.
  const svc::AdMediationConfig defaults;
  EXPECT_DOUBLE_EQ(c.fillRate, defaults.fillRate);
  EXPECT_EQ(c.autoClose, defaults.autoClose);
  EXPECT_EQ(c.showLatency.frames, defaults.showLatency.frames);
  // One bad field does not stop the others from being checked: all four are reported. The order is
  // that of the reading code and not of the file, where autoClose stands before showLatency.
  EXPECT_THAT(
      t.logTexts(eng::LogLevel::Error),
      ElementsAre("[SERVICES] services.json: ad_mediation.fillRate: expected a chance from 0 to 1; the default stays",
                  "[SERVICES] services.json: ad_mediation.showLatency: expected frames as a whole number of at "
                  "least 0; the default stays",
                  "[SERVICES] services.json: ad_mediation.autoClose: expected true or false; the default stays",
                  "[SERVICES] services.json: tracking_prompt.answer: expected NotDetermined, Restricted, "
                  "Denied or Authorized; the default stays"));
}

TEST(ServiceSettings, UnreadableFileMeansDefaultsWithAnError) {
  struct Case {
    std::string text;
    const char* reason;
  };
  // The third text is well-formed JSON, but 1e400 is beyond the range of a double, about 1.8e308,
  // and that turns down the whole file. The last one is balanced too and fails on depth alone,
  // which a recursive reader without a limit could pay for with its stack.
  const Case cases[] = {
      {"{ not json", "does not read"},
      {"[1, 2]", "is not a JSON object"},
      {R"({"ad_mediation": {"fillRate": 1e400}})", "1e400"},
      {std::string(100'000, '[') + std::string(100'000, ']'), "nest deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The folder is made anew for each case and declared before the world, so each world starts
    // with exactly one broken file.
    SaveFolder folder("brokensettings");
    folder.write("services.json", c.text);
    isletest::TestWorld t;
    EXPECT_DOUBLE_EQ(svc::AdMediation::instance().config().fillRate, 1.0);
    // Exactly one error is expected, so a broken file must not also set off complaints about
    // single fields. The ASSERT guards the indexing below.
    ASSERT_EQ(t.logTexts(eng::LogLevel::Error).size(), 1u);
    EXPECT_THAT(t.logTexts(eng::LogLevel::Error)[0], HasSubstr("services.json"));
    EXPECT_THAT(t.logTexts(eng::LogLevel::Error)[0], HasSubstr(c.reason));
  }
}

}  // namespace
