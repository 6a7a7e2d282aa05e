// The bundled island on a disk that is full from launch: play goes on, the
// player is told once that progress cannot be saved yet, and once space
// returns everything is saved and the player is told so.
#include <signal.h>
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progress/objective_system.h"
#include "testing/island.h"
#include "testing/temp_dir.h"

namespace {

// No file may grow while this lives: every write of the store fails as on a
// full disk (the signal a write past the limit raises is ignored).
struct NoRoomToWrite {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  bool on = true;
  NoRoomToWrite() {
    ::getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoRoomToWrite() { lift(); }
  void lift() {
    if (!on) return;
    on = false;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
  }
};

// The texts of the toasts on screen now.
std::vector<std::string> toasts(eng::World& w) {
  std::vector<std::string> out;
  for (game::MessageCanvas* m : w.findObjectsOfType<game::MessageCanvas>())
    if (!m->gameObject().destroyed() && m->messageText) out.push_back(m->messageText->text);
  return out;
}

TEST(BundledSaveNotice, AFullDiskIsToldOnceAndSavingResumesWhenSpaceReturns) {
  vorn::ConsentInitializer::setScriptedAnswer(true);
  isletest::TempDir dir("isle-save-notice");
  const std::string file = (dir.path() / "prefs.sqlite").string();
  NoRoomToWrite full;
  isletest::TestWorldOptions o;
  o.prefs = eng::Prefs::openFile(file);
  isletest::TestWorld t(std::move(o));
  ASSERT_NE(isletest::openIsland(t), nullptr);
  ASSERT_NE(t.prefs().saveProblem(), "");
  game::SaveProblemNotice* notice = t.world().findObjectOfType<game::SaveProblemNotice>();
  ASSERT_NE(notice, nullptr);

  t.stepSeconds(2.5);
  EXPECT_THAT(toasts(t.world()), ::testing::Contains(notice->problemMessage));
  t.prefs().setInt("noticeTestCoins", 5);  // progress made while nothing can be saved
  t.stepSeconds(30.0);                     // the store keeps failing; the player is not told again
  EXPECT_THAT(toasts(t.world()), ::testing::Not(::testing::Contains(notice->problemMessage)));
  const auto told = t.logTexts();
  EXPECT_EQ(std::count_if(told.begin(), told.end(),
                          [](const std::string& l) { return l.find("SaveProblemNotice: telling") == 0; }),
            1);

  full.lift();
  t.stepSeconds(2.5);
  EXPECT_EQ(t.prefs().saveProblem(), "");
  EXPECT_THAT(toasts(t.world()), ::testing::Contains(notice->savedMessage));
  EXPECT_EQ(eng::Prefs::openFile(file)->getInt("noticeTestCoins"), 5);
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
}

}  // namespace
