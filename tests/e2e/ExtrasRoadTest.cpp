// The extras as a player reaches them after playing the demo scene: what the
// scene unlocked is there to see, and what was seen there is kept in the
// global save when the game ends.
#include <gtest/gtest.h>

#include "e2e/ExtrasScripts.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

// A new game plays the demo scene through (it marks two pictures seen, one
// of them taller than the screen, and unlocks a replay scene and a piece of
// music); back at the title the CG gallery shows both pictures in the
// viewer, the tall one scrolled down and back, the scene replay plays the
// unlocked scene and returns to its grid, and the game quits from the
// title. The global save then holds both pictures seen and viewed, the
// replay scene unlocked and viewed and the music unlocked.
TEST(ExtrasRoad, TheScenesUnlocksShowInTheExtrasAndAreKept) {
  Install install;
  std::vector<Step> script = ToNewGame();
  script.push_back(ReadOn("the scene's end", [] { return Adventure() == nullptr; }));
  Append(script, DemoExtras());
  Append(script, QuitFromTheTitle());
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_EQ(o.Count(u"error"), 0u) << o.TraceTail(400);

  const GlobalSaveContents saved = ReadGlobalSave(install);
  ASSERT_EQ(saved.result, hr::Ok);
  // The scene's two backgrounds count as seen pictures too; only the
  // viewer marks pictures viewed.
  for (u32 n = 0; n < kCgBits; ++n) {
    const bool extras = n == kDemoSeenCgs[0] || n == kDemoSeenCgs[1];
    const bool background = n == lwfix::demo::kBgStreet || n == lwfix::demo::kBgInterior;
    EXPECT_EQ(CgBit(saved.record.cgSeen, n), extras || background) << n;
    EXPECT_EQ(CgBit(saved.record.cgViewed, n), extras) << n;
  }
  EXPECT_EQ(saved.record.replayUnlocked, 1u << kDemoReplayScene);
  EXPECT_EQ(saved.record.replayViewed, 1u << kDemoReplayScene);
  EXPECT_EQ(saved.record.musicUnlocked, 1u << kDemoMusic);
}

} // namespace
} // namespace e2e
