#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/component.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "testing/harness.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// A fresh folder per test, removed afterwards.
class PrefsFile : public ::testing::Test {
 public:
  void SetUp() override {
    temp.emplace("isle-prefs");
    dir = temp->path();
    path = (dir / "prefs.db").string();
    eng::log::clearCaptured();
  }
  void TearDown() override { temp.reset(); }

  std::string readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void writeBytes(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Runs SQL on the file with a plain connection, as another program would.
  void sql(const std::string& p, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::vector<fs::path> movedAside() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
    return out;
  }

  std::optional<isletest::TempDir> temp;
  fs::path dir;
  std::string path;
};

TEST(Prefs, TypedValuesAndDefaults) {
  auto p = eng::Prefs::inMemory();
  EXPECT_FALSE(p->hasKey("a"));
  EXPECT_EQ(p->getInt("a", 7), 7);
  p->setInt("a", 3);
  p->setFloat("f", 2.5f);
  p->setString("s", "wood");
  EXPECT_EQ(p->getInt("a"), 3);
  EXPECT_FLOAT_EQ(p->getFloat("f"), 2.5f);
  EXPECT_EQ(p->getString("s"), "wood");
  // A key read as another type than it holds gives the default.
  EXPECT_EQ(p->getInt("s", -1), -1);
  EXPECT_FLOAT_EQ(p->getFloat("a", 9.f), 9.f);
  EXPECT_EQ(p->getString("a", "none"), "none");
  // Setting another type replaces the value.
  p->setString("a", "x");
  EXPECT_EQ(p->getInt("a", -2), -2);
  EXPECT_EQ(p->getString("a"), "x");
  p->deleteKey("a");
  EXPECT_FALSE(p->hasKey("a"));
  p->deleteAll();
  EXPECT_FALSE(p->hasKey("s"));
  EXPECT_FALSE(p->hasKey("f"));
}

TEST_F(PrefsFile, ValuesSurviveReopeningWithTheirTypes) {
  {
    auto p = eng::Prefs::openFile(path);
    p->setInt("coins", -42);
    p->setFloat("volume", 0.25f);
    p->setFloat("nan", std::nanf(""));
    p->setString("name", "岛 \"quoted\" '; DROP TABLE prefs; --");
    p->setString("empty", "");
    p->setInt("gone", 1);
    p->flush();
    p->deleteKey("gone");
  }  // destroying the store flushes the delete
  auto p = eng::Prefs::openFile(path);
  EXPECT_EQ(p->getInt("coins"), -42);
  EXPECT_FLOAT_EQ(p->getFloat("volume"), 0.25f);
  EXPECT_TRUE(std::isnan(p->getFloat("nan")));
  EXPECT_EQ(p->getString("name"), "岛 \"quoted\" '; DROP TABLE prefs; --");
  EXPECT_TRUE(p->hasKey("empty"));
  EXPECT_FALSE(p->hasKey("gone"));
  EXPECT_FALSE(p->dirty());
  EXPECT_TRUE(eng::log::capturedTexts(eng::LogLevel::Error).empty());
}

TEST_F(PrefsFile, ChangesReachTheFileOnlyWhenFlushedAndDeleteAllWipesIt) {
  auto p = eng::Prefs::openFile(path);
  p->setInt("a", 1);
  p->setInt("b", 2);
  EXPECT_TRUE(p->dirty());
  EXPECT_FALSE(eng::Prefs::openFile(path)->hasKey("a"));
  p->flush();
  EXPECT_FALSE(p->dirty());
  EXPECT_EQ(eng::Prefs::openFile(path)->getInt("b"), 2);
  p->deleteAll();
  p->setInt("c", 3);
  p->flush();
  auto q = eng::Prefs::openFile(path);
  EXPECT_FALSE(q->hasKey("a"));
  EXPECT_FALSE(q->hasKey("b"));
  EXPECT_EQ(q->getInt("c"), 3);
}

TEST_F(PrefsFile, ChangesOfKeysDeletedAndSetAgainReachTheFileAsTheirLastState) {
  auto p = eng::Prefs::openFile(path);
  p->setString("kept", "one");
  p->setInt("gone", 1);
  p->setInt("back", 1);
  p->flush();
  p->setString("kept", "two");
  p->setString("kept", "two");  // the same text again is no change
  p->deleteKey("gone");
  p->deleteKey("back");
  p->setFloat("back", 2.5f);
  p->setInt("fresh", 7);
  p->deleteKey("fresh");  // never written: nothing of it reaches the file
  p->flush();
  EXPECT_FALSE(p->dirty());
  auto q = eng::Prefs::openFile(path);
  EXPECT_EQ(q->getString("kept"), "two");
  EXPECT_FALSE(q->hasKey("gone"));
  EXPECT_EQ(q->getFloat("back"), 2.5f);
  EXPECT_FALSE(q->hasKey("fresh"));
}

// A string source: the text is asked for once per change, when the key is
// read or the store flushed, and is then an ordinary value.
TEST_F(PrefsFile, AStringSourceIsAskedOnceWhenReadOrFlushed) {
  auto p = eng::Prefs::openFile(path);
  std::string text = "first";
  int asked = 0;
  p->setStringSource("doc", [&] {
    ++asked;
    return std::string_view(text);
  });
  EXPECT_FALSE(p->hasKey("doc"));  // nothing owed yet
  p->sourceChanged("doc");
  p->sourceChanged("doc");
  EXPECT_TRUE(p->dirty());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(p->getString("doc"), "first");
  EXPECT_EQ(p->getString("doc"), "first");
  EXPECT_EQ(asked, 1);
  text = "second";
  p->sourceChanged("doc");
  p->setInt("other", 1);
  EXPECT_EQ(p->getInt("other"), 1);  // reading another key takes nothing
  EXPECT_EQ(asked, 1);
  p->flush();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(eng::Prefs::openFile(path)->getString("doc"), "second");

  // Deleting the key drops a text still owed; removing the source takes it.
  text = "third";
  p->sourceChanged("doc");
  p->deleteKey("doc");
  EXPECT_FALSE(p->hasKey("doc"));
  text = "fourth";
  p->sourceChanged("doc");
  p->removeStringSource("doc");
  EXPECT_EQ(asked, 3);
  p->sourceChanged("doc");  // no source any more: nothing happens
  EXPECT_EQ(p->getString("doc"), "fourth");
  p->flush();
  EXPECT_EQ(eng::Prefs::openFile(path)->getString("doc"), "fourth");
}

// The engine flushes at the end of a frame with changes, and at pause and quit.
struct PrefsWriter : eng::Component {
  void Update() override {
    if (writeInUpdate) gameObject().world().prefs().setInt("frame", ++frames);
  }
  bool writeInUpdate = true;
  int frames = 0;
};
ISLE_COMPONENT(PrefsWriter, eng::Component) {}

TEST_F(PrefsFile, TheWorldFlushesAtFrameEndPauseAndQuit) {
  isletest::TestWorldOptions o;
  o.prefs = eng::Prefs::openFile(path);
  isletest::TestWorld t(std::move(o));
  auto* w = t.world().createObject("Writer")->addComponent<PrefsWriter>();
  t.step(3);
  EXPECT_EQ(eng::Prefs::openFile(path)->getInt("frame"), 3);

  w->writeInUpdate = false;
  t.prefs().setInt("paused", 1);
  t.world().notifyPause(true);
  EXPECT_EQ(eng::Prefs::openFile(path)->getInt("paused"), 1);
  t.prefs().setInt("quit", 1);
  t.world().notifyQuit();
  EXPECT_EQ(eng::Prefs::openFile(path)->getInt("quit"), 1);
}

// Files the store must not use: each is reported, kept byte for byte under a
// new name, and a fresh store starts at the path.
struct BadFile {
  const char* name;
  std::function<void(PrefsFile&, const std::string&)> make;
  const char* reason;
  friend void PrintTo(const BadFile& f, std::ostream* os) { *os << f.name; }
};

class BadPrefsFiles : public PrefsFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadPrefsFiles, AreReportedAndMovedAsideNotOverwritten) {
  GetParam().make(*this, path);
  const std::string before = readBytes(path);

  auto p = eng::Prefs::openFile(path);
  EXPECT_FALSE(p->hasKey("coins"));
  p->setInt("coins", 5);
  p->flush();

  auto errors = eng::log::capturedTexts(eng::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr(path));
  EXPECT_THAT(errors[0], HasSubstr(GetParam().reason));
  // The file moves with its write-ahead log and index, if it had them.
  for (const fs::path& m : movedAside())
    EXPECT_THAT(m.filename().string(), ::testing::StartsWith("prefs.db.corrupt-1"));
  const std::string moved = (dir / "prefs.db.corrupt-1").string();
  ASSERT_TRUE(fs::exists(moved));
  EXPECT_EQ(readBytes(moved), before);
  EXPECT_EQ(eng::Prefs::openFile(path)->getInt("coins"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPrefsFiles,
    ::testing::Values(BadFile{"random_bytes",
                              [](PrefsFile& f, const std::string& p) {
                                std::string junk(8192, '\0');
                                std::mt19937 rng(7);
                                for (char& c : junk) c = static_cast<char>(rng());
                                f.writeBytes(p, junk);
                              },
                              "not a database"},
                      BadFile{"text_file",
                              [](PrefsFile& f, const std::string& p) { f.writeBytes(p, "coins=5\nname=me\n"); },
                              "not a database"},
                      BadFile{"another_programs_database",
                              [](PrefsFile& f, const std::string& p) {
                                f.sql(p,
                                      "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('a', 1);");
                              },
                              "not a preference store"},
                      BadFile{"foreign_tables_under_our_header",
                              [](PrefsFile& f, const std::string& p) {
                                f.sql(p, ("PRAGMA application_id = " + std::to_string(eng::Prefs::kFileApplicationId) +
                                          "; PRAGMA user_version = 1; CREATE TABLE scores(name TEXT, points INT);"
                                          " INSERT INTO scores VALUES('a', 1);")
                                             .c_str());
                              },
                              "no usable preference table"},
                      BadFile{"newer_format",
                              [](PrefsFile& f, const std::string& p) {
                                { eng::Prefs::openFile(p)->setInt("x", 1); }
                                f.sql(p, "PRAGMA user_version = 99;");
                              },
                              "unknown format version 99"},
                      BadFile{"damaged_pages",
                              [](PrefsFile& f, const std::string& p) {
                                {
                                  auto s = eng::Prefs::openFile(p);
                                  for (int i = 0; i < 2000; ++i)
                                    s->setString("key" + std::to_string(i), std::string(40, 'v'));
                                }
                                f.sql(p, "PRAGMA wal_checkpoint(TRUNCATE);");
                                std::string bytes = f.readBytes(p);
                                for (std::size_t i = 4096 + 100; i < bytes.size(); i += 4096)
                                  for (std::size_t k = 0; k < 64 && i + k < bytes.size(); ++k) bytes[i + k] = '\x5a';
                                f.writeBytes(p, bytes);
                              },
                              "moved it to"}),
    [](const auto& info) { return std::string(info.param.name); });

// While no file may grow (as on a full disk) the store still opens what is
// there, plays on it, retries at every flush and saves everything once it can.
TEST_F(PrefsFile, AFullDiskAtLaunchPlaysOnWhatIsStoredAndSavesOnceSpaceReturns) {
  {
    auto p = eng::Prefs::openFile(path);
    p->setInt("coins", 7);
    p->setString("name", "me");
  }
  struct FullDisk {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    FullDisk() {
      ::getrlimit(RLIMIT_FSIZE, &old);
      oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      rlimit none = old;
      none.rlim_cur = 0;
      ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() { lift(); }
    void lift() {
      ::setrlimit(RLIMIT_FSIZE, &old);
      ::signal(SIGXFSZ, oldHandler);
    }
  };
  std::unique_ptr<eng::Prefs> p;
  {
    FullDisk full;
    p = eng::Prefs::openFile(path);
    EXPECT_EQ(p->getInt("coins"), 7);
    EXPECT_EQ(p->getString("name"), "me");
    EXPECT_THAT(p->saveProblem(), HasSubstr(path));
    EXPECT_THAT(eng::log::capturedTexts(eng::LogLevel::Error),
                ::testing::ElementsAre(HasSubstr("playing on the 2 values read from it")));
    p->setInt("coins", 8);
    p->setInt("level", 2);
    for (int i = 0; i < 3; ++i) p->flush();
    EXPECT_TRUE(p->dirty());
    EXPECT_NE(p->saveProblem(), "");
  }
  p->flush();
  EXPECT_FALSE(p->dirty());
  EXPECT_EQ(p->saveProblem(), "");
  p.reset();
  auto again = eng::Prefs::openFile(path);
  EXPECT_EQ(again->getInt("coins"), 8);
  EXPECT_EQ(again->getInt("level"), 2);
  EXPECT_EQ(again->getString("name"), "me");
}

// The store the program plays on: frames hand their changes to a writer
// thread. Whatever was handed over, in whatever order, the file ends with the
// last state of every key; a flush returns once it is written.
TEST_F(PrefsFile, AStoreWrittenBehindEndsWithTheLastStateOfEveryKeyHandedOver) {
  {
    auto p = eng::Prefs::openFile(path);
    p->setInt("old", 1);
    p->setString("wiped", "x");
  }
  auto p = eng::Prefs::openFileWrittenBehind(path);
  EXPECT_EQ(p->getInt("old"), 1);  // read from the file
  std::string doc;
  p->setStringSource("doc", [&] { return std::string_view(doc); });
  std::string big(300000, 'a');
  std::mt19937 rng(5);
  for (int frame = 0; frame < 200; ++frame) {
    big[rng() % big.size()] = static_cast<char>('a' + rng() % 26);  // the same length, new bytes
    p->setString("big", big);
    p->setInt("frame", frame);
    doc = "doc " + std::to_string(frame);
    p->sourceChanged("doc");
    if (frame == 50) p->deleteAll();
    if (frame % 7 == 0) p->deleteKey("toggled");
    if (frame % 7 == 3) p->setFloat("toggled", static_cast<float>(frame));
    p->flushInBackground();
  }
  p->setInt("last", 1);
  p->flush();
  EXPECT_FALSE(p->dirty());
  EXPECT_EQ(eng::Prefs::openFile(path)->getInt("last"), 1);  // written when flush returned
  p->setInt("after", 2);
  p->flushInBackground();
  p.reset();  // writes what was handed over
  auto q = eng::Prefs::openFile(path);
  EXPECT_FALSE(q->hasKey("old"));
  EXPECT_FALSE(q->hasKey("wiped"));
  EXPECT_EQ(q->getString("big"), big);
  EXPECT_EQ(q->getInt("frame"), 199);
  EXPECT_EQ(q->getString("doc"), "doc 199");
  EXPECT_EQ(q->getFloat("toggled"), 199.f);  // deleted at frame 196, set again at 199
  EXPECT_EQ(q->getInt("after"), 2);
}

// A full disk with the store written behind: play goes on, every frame tries
// again, the problem is there to tell the player, and everything is saved
// once space returns.
TEST_F(PrefsFile, AStoreWrittenBehindKeepsTryingWhileTheDiskIsFull) {
  {
    auto p = eng::Prefs::openFile(path);
    p->setInt("coins", 7);
  }
  auto p = eng::Prefs::openFileWrittenBehind(path);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  rlimit none = old;
  none.rlim_cur = 0;
  ::setrlimit(RLIMIT_FSIZE, &none);
  std::string big(200000, 'z');  // more than the file's room: the write must grow it
  p->setString("big", big);
  p->setInt("coins", 8);
  for (int frame = 0; frame < 5; ++frame) p->flushInBackground();
  p->flush();
  const bool dirtyWhileFull = p->dirty();
  const std::string problem = p->saveProblem();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(dirtyWhileFull);
  EXPECT_THAT(problem, HasSubstr(path));
  p->flushInBackground();  // the next frame
  p->flush();
  EXPECT_FALSE(p->dirty());
  EXPECT_EQ(p->saveProblem(), "");
  p.reset();
  auto q = eng::Prefs::openFile(path);
  EXPECT_EQ(q->getInt("coins"), 8);
  EXPECT_EQ(q->getString("big"), big);
}

// The owner of a string source is asked for its text at the end of a frame;
// its code may ask the store about itself then (here: whether it can save)
// without waiting on the writer thread for ever.
TEST_F(PrefsFile, AStringSourceOfAStoreWrittenBehindMayAskTheStoreWhileItsTextIsTaken) {
  auto p = eng::Prefs::openFileWrittenBehind(path);
  std::string text;
  p->setStringSource("doc", [&] {
    static_cast<void>(p->dirty());
    text = p->saveProblem().empty() ? "saving" : "not saving";
    return std::string_view(text);
  });
  p->sourceChanged("doc");
  p->flushInBackground();
  p->sourceChanged("doc");
  p->flush();
  p.reset();
  EXPECT_EQ(eng::Prefs::openFile(path)->getString("doc"), "saving");
}

TEST_F(PrefsFile, AStoreThatIsASymbolicLinkIsNeitherReadNorWritten) {
  const std::string target = (dir / "elsewhere.db").string();
  { eng::Prefs::openFile(target)->setInt("coins", 3); }
  const std::string before = readBytes(target);
  fs::create_symlink(target, path);
  {
    auto p = eng::Prefs::openFile(path);
    EXPECT_FALSE(p->hasKey("coins"));
    p->setInt("coins", 9);
    p->flush();
  }
  EXPECT_THAT(eng::log::capturedTexts(eng::LogLevel::Error), ::testing::Contains(HasSubstr("symbolic link")));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(readBytes(target), before);
}

// Kills a writer at random moments, with the store writing in the frame and
// with it written behind by its own thread; every reopened file must hold
// exactly one frame's consistent set of values, and never an older frame
// than a reopen saw before.
TEST_F(PrefsFile, KillingTheWriterMidFlushNeverLeavesAHalfFrame) {
  constexpr int kKeys = 200;
  std::mt19937 rng(12345);
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "written behind" : "written in the frame");
    const std::string file = (dir / (behind ? "behind.db" : "inframe.db")).string();
    int lastSeen = 0;
    for (int round = 0; round < 40; ++round) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        eng::log::setConsole(false);
        auto p = behind ? eng::Prefs::openFileWrittenBehind(file) : eng::Prefs::openFile(file);
        for (int frame = p->getInt("frame") + 1;; ++frame) {
          p->setInt("frame", frame);
          for (int k = 0; k < kKeys; ++k)
            p->setString("k" + std::to_string(k), std::to_string(frame) + std::string(64, 'x'));
          p->flushInBackground();
          // Now and then a frame waits for the file, as a pause does.
          if (frame % 16 == 0) p->flush();
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);

      eng::log::clearCaptured();
      auto p = eng::Prefs::openFile(file);
      ASSERT_TRUE(eng::log::capturedTexts(eng::LogLevel::Error).empty()) << "round " << round;
      ASSERT_TRUE(movedAside().empty()) << "round " << round;
      const int frame = p->getInt("frame");
      ASSERT_GE(frame, lastSeen) << "a committed frame was lost in round " << round;
      lastSeen = frame;
      if (frame == 0) continue;
      const std::string expected = std::to_string(frame) + std::string(64, 'x');
      for (int k = 0; k < kKeys; ++k)
        ASSERT_EQ(p->getString("k" + std::to_string(k)), expected) << "key k" << k << " in round " << round;
    }
    EXPECT_GT(lastSeen, 0);
  }
}

// Records are kept as JSON of their fields in order.
struct SavedSpot {
  std::string name;
  glm::vec3 position{0.f};
  int visits = 0;
};
ISLE_RECORD(SavedSpot) {
  r.field("name", &SavedSpot::name).field("position", &SavedSpot::position).field("visits", &SavedSpot::visits);
}

TEST(PrefsRecords, JsonOfFieldsInOrderAndBadTextLeavesTheRecord) {
  SavedSpot s{"Dock", {1.5f, 0.f, -2.f}, 3};
  const std::string text = eng::toJsonText(s);
  EXPECT_EQ(text, R"({"name":"Dock","position":{"x":1.5,"y":0.0,"z":-2.0},"visits":3})");
  SavedSpot back;
  ASSERT_TRUE(eng::fromJsonText(text, back));
  EXPECT_EQ(back.name, "Dock");
  EXPECT_EQ(back.position, glm::vec3(1.5f, 0.f, -2.f));
  EXPECT_EQ(back.visits, 3);

  std::vector<SavedSpot> list{s, {"Mine", {}, 0}};
  std::vector<SavedSpot> listBack;
  ASSERT_TRUE(eng::fromJsonText(eng::toJsonText(list), listBack));
  ASSERT_EQ(listBack.size(), 2u);
  EXPECT_EQ(listBack[1].name, "Mine");

  std::string error;
  EXPECT_FALSE(eng::fromJsonText(R"({"name": "X", "visits": "many"})", back, &error));
  EXPECT_THAT(error, HasSubstr("visits"));
  EXPECT_EQ(back.name, "Dock");
  EXPECT_FALSE(eng::fromJsonText("{not json", back, &error));
  EXPECT_EQ(back.visits, 3);
}

}  // namespace
